#pragma once

#include "platform/media/AudioOutput.h"

#include <pulse/pulseaudio.h>

#include <memory>

// The output through a PulseAudio server (PipeWire serves the same protocol
// through pipewire-pulse): one playback stream with a large server-side
// buffer, so that neither the server nor the player wakes often. A switch or
// a seek flushes that buffer, so the new sound is the next one heard; a
// pause corks the stream, so the server keeps what was not yet heard and
// plays it on at the resume. A stream corked for a few seconds is closed, so
// a paused or stopped player costs the server nothing. Volume is the
// stream's own volume in the server, heard at once however much is
// buffered. If the server goes away, the output says so to the feed and
// connects again by itself, ten times a second, until a server answers.
//
// Its own thread runs libpulse's main loop; the feed, the stream's callbacks
// and the reconnection run there. The GUI thread takes the main loop's lock
// for every call, and every field below is guarded by that lock.
class PulseOutput final : public AudioOutput {
public:
    // Null unless a server answers now (within a second).
    static std::unique_ptr<PulseOutput> connect(AudioFeed& feed);
    ~PulseOutput() override;

    bool start(long rate) override;
    void stop() override;
    bool keepsQueue() const override { return true; }
    void withFeedLocked(const std::function<void()>& change, bool flush) override;
    int64_t unheardFrames() override;
    bool allHeard() override;
    void setVolume(int left, int right) override;
    void poll() override;

private:
    explicit PulseOutput(AudioFeed& feed);
    class Lock;

    bool connectContext();
    void makeStream();
    void dropStream();
    void dropContext();
    void lose();
    void writeWhatFits();
    void sendVolume();
    bool streamReady() const;
    int64_t queryUnheard();
    void schedule(pa_time_event*& event, int ms, pa_time_event_cb_t callback);

    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onWrite(pa_stream* stream, size_t bytes, void* self);
    static void onUnderflow(pa_stream* stream, void* self);
    static void onRetryWrite(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);
    static void onReconnect(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);
    static void onIdleClose(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);
    static void onConnectTimeout(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);

    AudioFeed& m_feed;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_mainloop_api* m_api = nullptr;

    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    bool m_contextReady = false;
    bool m_connecting = true;      // the first connection, which connect() waits for
    long m_streamRate = 0;
    long m_wantedRate = 0;         // what start asked for; 0 while stopped
    bool m_corked = false;
    bool m_more = true;            // the feed may give more without a kick
    bool m_underflow = false;      // the server ran dry since the last write
    bool m_lost = false;           // the server went away and has not answered since
    bool m_reportedMissing = false;
    int64_t m_lastUnheard = 0;     // the last latency read, in frames
    pa_usec_t m_lastUnheardAt = 0; // when it was read
    pa_usec_t m_lastFrameAt = 0;   // when the feed last said nothing would follow
    int m_left = 100;
    int m_right = 100;
    pa_time_event* m_retryWrite = nullptr;
    pa_time_event* m_reconnect = nullptr;
    pa_time_event* m_idleClose = nullptr;
};
