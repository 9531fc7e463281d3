#pragma once

#include "platform/media/OutputPolicy.h"
#include "platform/media/output/AudioOutput.h"
#include "platform/media/output/PulseLibrary.h"

#include <pulse/pulseaudio.h>

#include <memory>
#include <string>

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
    // Null unless libpulse loads and a server takes the connection: one
    // that is still connecting after a second (a busy machine) is kept, and
    // plays once it is ready.
    static std::unique_ptr<PulseOutput> connect(AudioFeed& feed, HeardAccount& account);
    ~PulseOutput() override;

    bool start(long rate) override;
    void stop() override;
    size_t framesAhead() const override;
    size_t framesBeforeSound() const override;
    void change(const std::function<void()>& change) override;
    void changeAndFlush(const std::function<void()>& change) override;
    void inspect(const std::function<void()>& look) override;
    int64_t nowUs() const override;
    void setVolume(int left, int right) override;

private:
    PulseOutput(AudioFeed& feed, HeardAccount& account);
    class Lock;

    bool connectContext();
    void makeStream();
    void dropStream();
    void dropContext();
    void serverLost();
    void streamLost();
    void giveBackUnheard();
    void cork();
    void carry(const OutputPolicy::Next& next);
    pa_time_event** timerFor(OutputPolicy::Act act);
    void disarm(pa_time_event*& timer);
    void writeWhatFits();
    void sendVolume();
    void closeForQuit();
    void waitUntil(const std::function<bool()>& done, int ms);
    void waitFor(pa_operation* operation, int ms);
    bool streamReady() const;
    void schedule(pa_time_event*& event, int ms, pa_time_event_cb_t callback);
    void unrefOperation(pa_operation* operation) const;

    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onWrite(pa_stream* stream, size_t bytes, void* self);
    static void onRetryWrite(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);
    static void onPolicyTimer(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);
    static void onTimingTick(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);
    static void onLatencyUpdate(pa_stream* stream, void* self);
    static void onOperationDone(pa_stream* stream, int success, void* self);
    static void onQuitStreamState(pa_stream* stream, void* self);
    static void onWaitTimeout(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);
    static void onConnectTimeout(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);

    AudioFeed& m_feed;
    HeardAccount& m_account;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_mainloop_api* m_api = nullptr;

    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    bool m_contextReady = false;
    bool m_connecting = true; // the first connection, which connect() waits for
    long m_streamRate = 0;
    long m_wantedRate = 0; // the rate start last asked for
    bool m_corked = false;
    bool m_feedHasMore = true; // the feed may give more without a change
    OutputPolicy m_policy{OutputPolicy::Kind::ServerStream};
    std::string m_refusal; // why the server last refused a stream
    // The volume last asked for, and the one the server's stream has (-1
    // until the stream is ready): whatever state the stream is in, the
    // one asked for reaches it as soon as it can take it.
    int m_left = 100;
    int m_right = 100;
    int m_streamLeft = -1;
    int m_streamRight = -1;
    bool m_waitTimedOut = false;
    pa_time_event* m_retryWrite = nullptr;
    pa_time_event* m_timingTick = nullptr;
    // The timers the policy arms.
    pa_time_event* m_closeTimer = nullptr;
    pa_time_event* m_reconnectTimer = nullptr;
    pa_time_event* m_retryTimer = nullptr;
};
