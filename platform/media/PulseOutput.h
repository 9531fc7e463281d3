#pragma once

#include "platform/media/AudioOutput.h"
#include "platform/media/PulseLibrary.h"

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
//
// libpulse is loaded at the first connect (unless the build links it);
// where it cannot be, connect says so on stderr and fails, and the SDL
// output plays instead.
class PulseOutput final : public AudioOutput, private PulseLibrary {
public:
    // Null unless libpulse loads and a server answers now (within a second).
    static std::unique_ptr<PulseOutput> connect(AudioFeed& feed);
    ~PulseOutput() override;

    bool start(long rate) override;
    void stop() override;
    bool keepsQueue() const override { return true; }
    size_t framesAhead() const override;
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
    void startRun();
    void dropStream();
    void dropContext();
    void lose();
    void loseStream();
    void giveBackUnheard();
    int64_t slackFrames() const;
    bool couldAllBeHeard() const;
    void writeWhatFits();
    void sendVolume();
    void flushAndWait();
    bool streamReady() const;
    int64_t queryUnheard();
    void schedule(pa_time_event*& event, int ms, pa_time_event_cb_t callback);
    void forget(pa_operation* operation) const;

    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onWrite(pa_stream* stream, size_t bytes, void* self);
    static void onRetryWrite(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);
    static void onStreamRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);
    static void onReconnect(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);
    static void onTimingTick(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);
    static void onTimingAnswer(pa_stream* stream, int success, void* self);
    static void onOperationDone(pa_stream* stream, int success, void* self);
    static void onWaitTimeout(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);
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
    bool m_lost = false;           // the stream or the server went away; no stream has played since
    bool m_reportedMissing = false;
    bool m_reportedRefused = false; // said once that the server would not take the stream
    int64_t m_written = 0;         // frames written to the stream since it was made or flushed
    int64_t m_lastUnheard = 0;     // the last latency read, in frames
    int64_t m_writtenAtRead = 0;   // m_written when it was read
    pa_usec_t m_lastUnheardAt = 0; // when it was read
    // The volume last asked for, and the one the server's stream has (-1
    // until the stream is ready): whatever state the stream is in, the
    // one asked for reaches it as soon as it can take it.
    int m_left = 100;
    int m_right = 100;
    int m_streamLeft = -1;
    int m_streamRight = -1;
    bool m_waitTimedOut = false;
    pa_usec_t m_lastWriteAt = 0;   // when frames were last written
    // When the last frame written sounds, by the first timing taken after
    // that write that found the server's queue empty; 0 before.
    pa_usec_t m_heardBy = 0;
    // The real-time floor under what the server reports: frames of this run
    // that could already have played before the last pause, and when the
    // stream began (or went on) taking the rest; 0 while it has not.
    int64_t m_playedBefore = 0;
    pa_usec_t m_runStartedAt = 0;
    pa_time_event* m_retryWrite = nullptr;
    pa_time_event* m_streamRetry = nullptr;
    pa_time_event* m_timingTick = nullptr;
    pa_usec_t m_lastAnswer = 0;    // when the server last answered about the stream
    pa_time_event* m_reconnect = nullptr;
    pa_time_event* m_idleClose = nullptr;
};
