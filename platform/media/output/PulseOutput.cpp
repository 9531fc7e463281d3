#include "platform/media/output/PulseOutput.h"

#include "platform/media/VolumeCurve.h"
#include "platform/media/output/PulseStreamParameters.h"
#include "platform/media/output/PulseTiming.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kName = "青柚MP3播放器";

constexpr pa_usec_t kBufferUsec = PulseStreamParameters::kBufferUs;
constexpr pa_usec_t kRequestUsec = PulseStreamParameters::kRequestUs;
constexpr pa_usec_t kPrebufUsec = PulseStreamParameters::kPrebufUs;
// While the feed's song is still decoding after a seek, ask again this soon.
constexpr int kRetryWriteMs = 5;
constexpr int kTimingMs = PulseStreamParameters::kTimingMs;
// How long quitting waits for the server to drop what it holds, and to
// delete the stream; a busy server can take a while, and sound after the
// player ended is worse.
constexpr int kQuitFlushMs = 1000;

pa_proplist* makeProperties()
{
    pa_proplist* properties = PulseLibrary::pa_proplist_new();
    PulseLibrary::pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, kName);
    PulseLibrary::pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "cn.qingyou.Player");
    PulseLibrary::pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "cn.qingyou.Player");
    PulseLibrary::pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
    return properties;
}

pa_cvolume volumeOf(int left, int right)
{
    pa_cvolume volume;
    volume.channels = 2;
    volume.values[0] = PulseLibrary::pa_sw_volume_from_linear(gainForVolume(left));
    volume.values[1] = PulseLibrary::pa_sw_volume_from_linear(gainForVolume(right));
    return volume;
}

} // namespace

// An operation whose answer nobody waits for.
void PulseOutput::unrefOperation(pa_operation* operation) const
{
    if (operation)
        pa_operation_unref(operation);
}

// The main loop's lock for the GUI thread's calls.
class PulseOutput::Lock {
public:
    explicit Lock(const PulseOutput& output) : m_loop(output.m_loop) { pa_threaded_mainloop_lock(m_loop); }
    ~Lock() { pa_threaded_mainloop_unlock(m_loop); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};

std::unique_ptr<PulseOutput> PulseOutput::connect(AudioFeed& feed, HeardAccount& account)
{
    std::string error;
    if (!Load(error)) {
        std::fprintf(stderr, "qingyou-player: %s; playing through SDL\n", error.c_str());
        return nullptr;
    }
    std::unique_ptr<PulseOutput> output(new PulseOutput(feed, account));
    if (!output->m_loop)
        return nullptr;
    {
        Lock lock(*output);
        if (!output->connectContext())
            return nullptr;
        pa_time_event* timeout = nullptr;
        output->schedule(timeout, 1000, &PulseOutput::onConnectTimeout);
        pa_threaded_mainloop_start(output->m_loop);
        while (output->m_connecting)
            pa_threaded_mainloop_wait(output->m_loop);
        output->m_api->time_free(timeout);
        // A server that refused or went away leaves SDL to play; one that is
        // still answering the connection is only slow. The destructor stops
        // the loop once unlocked.
        const bool stillTrying = PA_CONTEXT_IS_GOOD(pa_context_get_state(output->m_context));
        if (!output->m_contextReady && !stillTrying)
            return nullptr;
        output->m_connecting = false;
    }
    return output;
}

PulseOutput::PulseOutput(AudioFeed& feed, HeardAccount& account) : m_feed(feed), m_account(account)
{
    m_loop = pa_threaded_mainloop_new();
    if (m_loop)
        m_api = pa_threaded_mainloop_get_api(m_loop);
}

PulseOutput::~PulseOutput()
{
    if (!m_loop)
        return;
    {
        Lock lock(*this);
        closeForQuit();
        dropContext();
        for (pa_time_event** timer : {&m_retryWrite, &m_closeTimer, &m_reconnectTimer, &m_retryTimer})
            disarm(*timer);
    }
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

bool PulseOutput::start(long rate)
{
    Lock lock(*this);
    m_wantedRate = rate;
    carry(m_policy.started(m_contextReady));
    if (!m_contextReady)
        return false;
    if (m_stream && OutputPolicy::needsNewStream(m_streamRate, rate))
        dropStream();
    if (!m_stream) {
        if (!m_retryTimer)
            makeStream();
        return true;
    }
    disarm(m_closeTimer);
    if (m_corked) {
        unrefOperation(pa_stream_cork(m_stream, 0, nullptr, nullptr));
        unrefOperation(pa_stream_update_timing_info(m_stream, nullptr, nullptr));
        m_corked = false;
        m_account.uncorked(nowUs());
        if (streamReady())
            schedule(m_timingTick, kTimingMs, &PulseOutput::onTimingTick);
    }
    m_feedHasMore = true;
    writeWhatFits();
    return true;
}

void PulseOutput::stop()
{
    Lock lock(*this);
    carry(m_policy.stopped());
}

void PulseOutput::change(const std::function<void()>& change)
{
    Lock lock(*this);
    change();
    m_feedHasMore = true;
    writeWhatFits();
}

void PulseOutput::changeAndFlush(const std::function<void()>& change)
{
    Lock lock(*this);
    change();
    if (streamReady()) {
        unrefOperation(pa_stream_flush(m_stream, nullptr, nullptr));
        unrefOperation(pa_stream_update_timing_info(m_stream, nullptr, nullptr));
        m_account.beginRun(m_streamRate, true, nowUs());
        if (m_corked)
            m_account.corked(nowUs());
    }
    m_feedHasMore = true;
    writeWhatFits();
}

void PulseOutput::inspect(const std::function<void()>& look)
{
    Lock lock(*this);
    look();
}

int64_t PulseOutput::nowUs() const
{
    return static_cast<int64_t>(pa_rtclock_now());
}

// The server holds two seconds itself and asks for half a second at a
// time, so about 1.5 s at 44.1 kHz covers each request with a second to
// spare; after a flush it takes what is ready and asks again while the rest
// decodes.
size_t PulseOutput::framesAhead() const
{
    return size_t(1) << 16;
}

// The server takes what is ready and asks again, and decoding runs many
// times faster than real time: a few hundred ms is enough to start on, and
// a busy machine starts the song sooner.
size_t PulseOutput::framesBeforeSound() const
{
    return size_t(1) << 14;
}

void PulseOutput::setVolume(int left, int right)
{
    Lock lock(*this);
    m_left = left;
    m_right = right;
    sendVolume();
}

bool PulseOutput::connectContext()
{
    pa_proplist* properties = makeProperties();
    m_context = pa_context_new_with_proplist(m_api, kName, properties);
    pa_proplist_free(properties);
    if (!m_context)
        return false;
    pa_context_set_state_callback(m_context, &PulseOutput::onContextState, this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        dropContext();
        return false;
    }
    return true;
}

void PulseOutput::makeStream()
{
    const pa_sample_spec spec{PA_SAMPLE_S16NE, static_cast<uint32_t>(m_wantedRate), 2};
    pa_proplist* properties = makeProperties();
    m_stream = pa_stream_new_with_proplist(m_context, kName, &spec, nullptr, properties);
    pa_proplist_free(properties);
    if (!m_stream)
        return;
    pa_stream_set_state_callback(m_stream, &PulseOutput::onStreamState, this);
    pa_stream_set_write_callback(m_stream, &PulseOutput::onWrite, this);
    pa_stream_set_latency_update_callback(m_stream, &PulseOutput::onLatencyUpdate, this);
    pa_buffer_attr buffer;
    buffer.maxlength = static_cast<uint32_t>(-1);
    buffer.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kBufferUsec, &spec));
    buffer.prebuf = static_cast<uint32_t>(pa_usec_to_bytes(kPrebufUsec, &spec));
    buffer.minreq = static_cast<uint32_t>(pa_usec_to_bytes(kRequestUsec, &spec));
    buffer.fragsize = static_cast<uint32_t>(-1);
    const pa_cvolume volume = volumeOf(m_left, m_right);
    m_streamLeft = m_streamRight = -1;
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                      PA_STREAM_NOT_MONOTONIC);
    if (pa_stream_connect_playback(m_stream, nullptr, &buffer, flags, &volume, nullptr) < 0) {
        dropStream();
        return;
    }
    m_streamRate = m_wantedRate;
    m_corked = false;
    m_feedHasMore = true;
}

void PulseOutput::dropStream()
{
    if (!m_stream)
        return;
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
    pa_stream_set_latency_update_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
    m_streamRate = 0;
    m_streamLeft = m_streamRight = -1;
    disarm(m_closeTimer);
    disarm(m_timingTick);
}

void PulseOutput::dropContext()
{
    if (!m_context)
        return;
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
    m_contextReady = false;
}

// The server went away: what its stream held was never heard. The feed is
// told, so that it plays on from what was heard once a server is back.
void PulseOutput::serverLost()
{
    giveBackUnheard();
    dropStream();
    dropContext();
    carry(m_policy.lost(false));
}

// The server is there but the stream failed: refused when it was made (no
// sink to play on, a sink that went away meanwhile) or ended by the server.
// The song goes back to what was heard and a new stream is tried soon.
void PulseOutput::streamLost()
{
    const bool everReady = m_streamLeft >= 0;
    m_refusal = pa_strerror(pa_context_errno(m_context));
    giveBackUnheard();
    dropStream();
    carry(everReady ? m_policy.lost(true) : m_policy.refused());
}

// The stream is going: what it held unheard goes back to the song, which
// plays on from there on the next stream.
void PulseOutput::giveBackUnheard()
{
    if (m_stream)
        m_feed.outputLost(m_account.lost(nowUs()));
}

// Corks the stream: the server keeps what it holds, to sound at the uncork.
void PulseOutput::cork()
{
    if (!m_stream || m_corked || !streamReady())
        return;
    unrefOperation(pa_stream_cork(m_stream, 1, nullptr, nullptr));
    m_corked = true;
    m_account.corked(nowUs());
}

// Carries out what the policy answered: the step now, the timer for the
// step later, the line for the user.
void PulseOutput::carry(const OutputPolicy::Next& next)
{
    switch (next.notice) {
    case OutputPolicy::Notice::NoServer:
        std::fprintf(stderr, "qingyou-player: no audio output (the sound server does not answer); waiting for it\n");
        break;
    case OutputPolicy::Notice::ServerGone:
        std::fprintf(stderr, "qingyou-player: the sound server went away; waiting for it to come back\n");
        break;
    case OutputPolicy::Notice::StreamRefused:
        std::fprintf(stderr, "qingyou-player: the sound server did not take the stream (%s); trying again\n",
                     m_refusal.c_str());
        break;
    default: break;
    }
    switch (next.now) {
    case OutputPolicy::Act::Stop: cork(); break;
    case OutputPolicy::Act::Close:
        giveBackUnheard();
        dropStream();
        break;
    case OutputPolicy::Act::Reconnect:
        if (!m_context && !connectContext())
            carry(m_policy.lost(false));
        break;
    case OutputPolicy::Act::Retry:
        if (!m_stream && m_contextReady)
            makeStream();
        break;
    default: break;
    }
    if (pa_time_event** timer = timerFor(next.later))
        schedule(*timer, next.afterMs, &PulseOutput::onPolicyTimer);
}

pa_time_event** PulseOutput::timerFor(OutputPolicy::Act act)
{
    switch (act) {
    case OutputPolicy::Act::Close: return &m_closeTimer;
    case OutputPolicy::Act::Reconnect: return &m_reconnectTimer;
    case OutputPolicy::Act::Retry: return &m_retryTimer;
    default: return nullptr;
    }
}

void PulseOutput::disarm(pa_time_event*& timer)
{
    if (timer)
        m_api->time_free(timer);
    timer = nullptr;
}

// Quitting: the server drops what it holds before the stream goes, so
// nothing of the song is heard once the player has ended. Then the stream is
// deleted, and the connection closes only once the server says it is gone.
// A corked stream's last blocks of this process's shared memory stay in the
// server's queues; torn down together with the connection, PulseAudio 16
// can free them on the sink's thread while its main thread turns the closing
// connection's blocks into copies, which corrupts its counts of them and
// aborts the server soon after (where a recorder of the monitor takes the
// blocks the sink passes on at full volume).
void PulseOutput::closeForQuit()
{
    if (!streamReady()) {
        dropStream();
        return;
    }
    unrefOperation(pa_stream_cork(m_stream, 1, nullptr, nullptr));
    waitFor(pa_stream_flush(m_stream, &PulseOutput::onOperationDone, this), kQuitFlushMs);
    pa_stream* stream = m_stream;
    pa_stream_ref(stream);
    dropStream();
    pa_stream_set_state_callback(stream, &PulseOutput::onQuitStreamState, this);
    waitUntil([&] { return pa_stream_get_state(stream) != PA_STREAM_READY; }, kQuitFlushMs);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_unref(stream);
}

// Waits on the main loop, its lock held, until done says so or ms have passed.
void PulseOutput::waitUntil(const std::function<bool()>& done, int ms)
{
    pa_time_event* timeout = nullptr;
    m_waitTimedOut = false;
    schedule(timeout, ms, &PulseOutput::onWaitTimeout);
    while (!done() && !m_waitTimedOut)
        pa_threaded_mainloop_wait(m_loop);
    m_api->time_free(timeout);
}

void PulseOutput::waitFor(pa_operation* operation, int ms)
{
    if (!operation)
        return;
    waitUntil([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, ms);
    pa_operation_unref(operation);
}

void PulseOutput::writeWhatFits()
{
    if (!streamReady())
        return;
    size_t writable = pa_stream_writable_size(m_stream);
    if (writable == static_cast<size_t>(-1))
        return;
    bool more = true;
    while (writable >= 4) {
        void* data = nullptr;
        size_t bytes = writable;
        if (pa_stream_begin_write(m_stream, &data, &bytes) < 0 || !data)
            break;
        bytes = std::min(bytes, writable) & ~size_t(3);
        const size_t frames = m_feed.feed(static_cast<int16_t*>(data), bytes / 4, m_streamRate, more);
        if (frames == 0) {
            pa_stream_cancel_write(m_stream);
            break;
        }
        pa_stream_write(m_stream, data, frames * 4, nullptr, 0, PA_SEEK_RELATIVE);
        m_account.wrote(static_cast<int64_t>(frames), nowUs());
        writable -= frames * 4;
        if (!more || frames * 4 < bytes)
            break;
    }
    if (!more && m_feedHasMore) {
        // The last frames may be fewer than the prebuffer: play them anyway.
        unrefOperation(pa_stream_trigger(m_stream, nullptr, nullptr));
    }
    m_feedHasMore = more;
    // The song is still being decoded after a seek: come back for it soon.
    if (more && writable >= 4 && !m_retryWrite)
        schedule(m_retryWrite, kRetryWriteMs, &PulseOutput::onRetryWrite);
}

// The stream takes the volume asked for when it is made; one asked for
// while it is being made, or while it plays, is sent once it is ready. The
// same volume is not sent again, so the one the user set for the stream in
// the desktop's sound settings stands until the player's volume changes.
void PulseOutput::sendVolume()
{
    if (!m_context || !streamReady())
        return;
    if (m_left == m_streamLeft && m_right == m_streamRight)
        return;
    const pa_cvolume volume = volumeOf(m_left, m_right);
    unrefOperation(
        pa_context_set_sink_input_volume(m_context, pa_stream_get_index(m_stream), &volume, nullptr, nullptr));
    m_streamLeft = m_left;
    m_streamRight = m_right;
}

bool PulseOutput::streamReady() const
{
    return m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY;
}

void PulseOutput::schedule(pa_time_event*& event, int ms, pa_time_event_cb_t callback)
{
    struct timeval when;
    pa_timeval_add(pa_gettimeofday(&when), pa_usec_t(ms) * PA_USEC_PER_MSEC);
    if (event)
        m_api->time_restart(event, &when);
    else
        event = m_api->time_new(m_api, &when, callback, this);
}

void PulseOutput::onContextState(pa_context* context, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    switch (output->pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        output->m_contextReady = true;
        if (output->m_policy.wanted())
            output->makeStream();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        output->m_contextReady = false;
        if (!output->m_connecting)
            output->serverLost();
        break;
    default: return;
    }
    output->m_connecting = false;
    output->pa_threaded_mainloop_signal(output->m_loop, 0);
}

void PulseOutput::onStreamState(pa_stream* stream, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    switch (output->pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        output->m_account.beginRun(output->m_streamRate, true, output->nowUs());
        output->schedule(output->m_timingTick, kTimingMs, &PulseOutput::onTimingTick);
        output->carry(output->m_policy.ready());
        // Not every server takes the volume given at connect (PipeWire's
        // leaves the stream at its own), so it is sent again once ready.
        output->m_streamLeft = output->m_streamRight = -1;
        output->sendVolume();
        if (!output->m_policy.wanted()) {
            // Stopped while the stream was being made.
            output->carry(output->m_policy.stopped());
        }
        output->writeWhatFits();
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        // Our own disconnects clear this callback first, so the server ended it.
        if (output->m_context && output->pa_context_get_state(output->m_context) == PA_CONTEXT_READY)
            output->streamLost();
        else
            output->serverLost();
        break;
    default: break;
    }
}

void PulseOutput::onWrite(pa_stream*, size_t, void* self)
{
    static_cast<PulseOutput*>(self)->writeWhatFits();
}

void PulseOutput::onTimingTick(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    api->time_free(event);
    output->m_timingTick = nullptr;
    if (!output->streamReady() || output->m_corked)
        return;
    output->unrefOperation(output->pa_stream_update_timing_info(output->m_stream, nullptr, nullptr));
    output->schedule(output->m_timingTick, kTimingMs, &PulseOutput::onTimingTick);
}

// Every timing answer, asked for or automatic, goes to the account. The
// write index counts this process's writes as they are made and the read
// index is the server's as it took the answer, so their difference is what
// the server holds of everything written.
void PulseOutput::onLatencyUpdate(pa_stream* stream, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    const pa_timing_info* info = output->pa_stream_get_timing_info(stream);
    if (!info || info->write_index_corrupt || info->read_index_corrupt)
        return;
    const int64_t now = output->nowUs();
    StreamTiming timing;
    timing.queued = (info->write_index - info->read_index) / 4;
    timing.sinkUs = static_cast<int64_t>(info->sink_usec);
    timing.transportUs = static_cast<int64_t>(info->transport_usec);
    timing.takenAtUs = now - static_cast<int64_t>(output->pa_timeval_age(&info->timestamp));
    timing.playing = info->playing != 0;
    output->m_account.timing(fromPulseAnswer(timing, output->m_account.written(), output->m_streamRate), now);
    // The song was handed out to its end and all of it was heard: the
    // policy says what follows, whatever the player does meanwhile.
    if (!output->m_feedHasMore && !output->m_corked && output->m_account.playedOut(now))
        output->carry(output->m_policy.heardToEnd());
}

void PulseOutput::onRetryWrite(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    api->time_free(event);
    output->m_retryWrite = nullptr;
    output->writeWhatFits();
}

void PulseOutput::onPolicyTimer(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    for (const auto act : {OutputPolicy::Act::Close, OutputPolicy::Act::Reconnect, OutputPolicy::Act::Retry}) {
        pa_time_event** timer = output->timerFor(act);
        if (*timer != event)
            continue;
        api->time_free(event);
        *timer = nullptr;
        output->carry(output->m_policy.timerCame(act));
        return;
    }
}

void PulseOutput::onOperationDone(pa_stream*, int, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    output->pa_threaded_mainloop_signal(output->m_loop, 0);
}

void PulseOutput::onQuitStreamState(pa_stream*, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    output->pa_threaded_mainloop_signal(output->m_loop, 0);
}

void PulseOutput::onWaitTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    output->m_waitTimedOut = true;
    output->pa_threaded_mainloop_signal(output->m_loop, 0);
}

void PulseOutput::onConnectTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    output->m_connecting = false;
    output->pa_threaded_mainloop_signal(output->m_loop, 0);
}
