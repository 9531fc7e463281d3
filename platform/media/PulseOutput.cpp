#include "platform/media/PulseOutput.h"

#include "platform/media/VolumeCurve.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kName = "青柚MP3播放器";

// The server holds two seconds ahead and asks for more a quarter of that at
// a time, so both sleep long; a switch flushes it and costs nothing heard.
constexpr pa_usec_t kBufferUsec = 2 * PA_USEC_PER_SEC;
constexpr pa_usec_t kRequestUsec = 500 * PA_USEC_PER_MSEC;
// Playback starts as soon as this much is written after a start or flush.
constexpr pa_usec_t kPrebufUsec = 20 * PA_USEC_PER_MSEC;
// While the feed's song is still decoding after a seek, ask again this soon.
constexpr int kRetryWriteMs = 5;
// What the server still holds once a song counts as heard: a sink's own
// latency can keep a few ms in hand after the stream has run dry. It is
// also what a lost or closed stream may have held without anything going
// back to the song.
constexpr pa_usec_t kSinkSlackUsec = 50 * PA_USEC_PER_MSEC;
// Between attempts to reach a server that went away, or to make a stream
// that the server refused.
constexpr int kReconnectMs = 100;
// While a stream plays, the server is asked for its timing this often. A
// server that goes away may stop playing a while before its connection
// closes; what it played is counted only up to its last answer, so at
// most this much is heard again when it is back.
constexpr int kTimingMs = 200;
// How long quitting waits for the server to drop what it holds.
constexpr int kQuitFlushMs = 300;
// A stream corked this long is closed: even corked, the server and the
// stream's timing updates keep waking for it.
constexpr int kIdleCloseMs = 3000;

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

void PulseOutput::forget(pa_operation* operation) const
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

std::unique_ptr<PulseOutput> PulseOutput::connect(AudioFeed& feed)
{
    std::string error;
    if (!Load(error)) {
        std::fprintf(stderr, "qingyou-player: %s; playing through SDL\n", error.c_str());
        return nullptr;
    }
    std::unique_ptr<PulseOutput> output(new PulseOutput(feed));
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
        if (!output->m_contextReady)
            return nullptr; // the destructor stops the loop once unlocked
    }
    return output;
}

PulseOutput::PulseOutput(AudioFeed& feed) : m_feed(feed)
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
        flushAndWait();
        dropStream();
        dropContext();
        if (m_retryWrite)
            m_api->time_free(m_retryWrite);
        if (m_streamRetry)
            m_api->time_free(m_streamRetry);
        if (m_reconnect)
            m_api->time_free(m_reconnect);
        if (m_idleClose)
            m_api->time_free(m_idleClose);
    }
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

bool PulseOutput::start(long rate)
{
    Lock lock(*this);
    m_wantedRate = rate;
    if (!m_contextReady) {
        if (!m_reportedMissing)
            std::fprintf(stderr, "qingyou-player: no audio output (the sound server does not answer); waiting for it\n");
        m_reportedMissing = true;
        return false;
    }
    if (m_stream && m_streamRate != rate)
        dropStream();
    if (!m_stream) {
        if (!m_streamRetry)
            makeStream();
        return true;
    }
    if (m_idleClose) {
        m_api->time_free(m_idleClose);
        m_idleClose = nullptr;
    }
    if (m_corked) {
        forget(pa_stream_cork(m_stream, 0, nullptr, nullptr));
        m_corked = false;
        if (m_written > m_playedBefore)
            m_runStartedAt = pa_rtclock_now();
        if (streamReady())
            schedule(m_timingTick, kTimingMs, &PulseOutput::onTimingTick);
    }
    m_more = true;
    writeWhatFits();
    return true;
}

void PulseOutput::stop()
{
    Lock lock(*this);
    m_wantedRate = 0;
    if (m_stream && !m_corked && streamReady()) {
        forget(pa_stream_cork(m_stream, 1, nullptr, nullptr));
        m_corked = true;
        if (m_runStartedAt != 0) {
            const auto couldPlay = static_cast<int64_t>((pa_rtclock_now() - m_runStartedAt) * m_streamRate / PA_USEC_PER_SEC);
            m_playedBefore = std::min(m_written, m_playedBefore + couldPlay);
            m_runStartedAt = 0;
        }
        schedule(m_idleClose, kIdleCloseMs, &PulseOutput::onIdleClose);
    }
}

void PulseOutput::withFeedLocked(const std::function<void()>& change, bool flush)
{
    Lock lock(*this);
    change();
    if (flush && streamReady()) {
        forget(pa_stream_flush(m_stream, nullptr, nullptr));
        forget(pa_stream_update_timing_info(m_stream, nullptr, nullptr));
        startRun();
    }
    m_more = true;
    writeWhatFits();
}

int64_t PulseOutput::unheardFrames()
{
    Lock lock(*this);
    return queryUnheard();
}

// Only the server's own account says that a song was heard: its stream has
// taken the last frame and holds no more than a sink's own latency. While
// no stream plays (the server is gone, or the stream is still being made)
// nothing can have been heard, however long that lasts.
bool PulseOutput::allHeard()
{
    Lock lock(*this);
    if (!m_stream)
        return m_wantedRate == 0 && !m_lost;
    if (!streamReady() || m_more || !couldAllBeHeard())
        return false;
    const int64_t unheard = queryUnheard();
    if (unheard >= 0 && unheard <= slackFrames())
        return true;
    // A sink that renders far ahead reports that much latency even after
    // the stream ran dry. Then the server's timing, taken after the last
    // write, says when its queue for the stream was empty and how much the
    // sink still held: the last frame sounds once that much has passed.
    const pa_timing_info* timing = pa_stream_get_timing_info(m_stream);
    if (timing && !timing->write_index_corrupt && !timing->read_index_corrupt) {
        const pa_usec_t now = pa_rtclock_now();
        const pa_usec_t age = pa_timeval_age(&timing->timestamp);
        const int64_t queued = (timing->write_index - timing->read_index) / 4;
        if (age < now - m_lastWriteAt && queued <= slackFrames()) {
            const pa_usec_t heardBy = now - age + timing->sink_usec + timing->transport_usec;
            if (m_heardBy == 0 || heardBy < m_heardBy)
                m_heardBy = heardBy;
        }
    }
    return m_heardBy != 0 && pa_rtclock_now() >= m_heardBy;
}

// A null sink with nobody recording renders far ahead in blocks, and then
// and again its reports say that the stream was played before it could have
// been. Frames cannot all have sounded before they could have played in
// real time from when the stream began to take them: before that, nothing
// counts as heard.
bool PulseOutput::couldAllBeHeard() const
{
    const int64_t toPlay = m_written - m_playedBefore;
    if (toPlay <= 0)
        return true;
    if (m_runStartedAt == 0)
        return false;
    const pa_usec_t duration = static_cast<pa_usec_t>(toPlay) * PA_USEC_PER_SEC / static_cast<pa_usec_t>(m_streamRate);
    return pa_rtclock_now() + kSinkSlackUsec >= m_runStartedAt + duration;
}

// The server holds two seconds itself and asks for half a second at a
// time, so about 1.5 s at 44.1 kHz covers each request with a second to
// spare; after a flush it takes what is ready and asks again while the rest
// decodes.
size_t PulseOutput::framesAhead() const
{
    return size_t(1) << 16;
}

void PulseOutput::setVolume(int left, int right)
{
    Lock lock(*this);
    m_left = left;
    m_right = right;
    sendVolume();
}

void PulseOutput::poll()
{
    Lock lock(*this);
    if (m_lost && !m_reportedMissing && m_wantedRate != 0) {
        std::fprintf(stderr, "qingyou-player: the sound server went away; waiting for it to come back\n");
        m_reportedMissing = true;
    }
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
    const pa_sample_spec spec {PA_SAMPLE_S16NE, static_cast<uint32_t>(m_wantedRate), 2};
    pa_proplist* properties = makeProperties();
    m_stream = pa_stream_new_with_proplist(m_context, kName, &spec, nullptr, properties);
    pa_proplist_free(properties);
    if (!m_stream)
        return;
    pa_stream_set_state_callback(m_stream, &PulseOutput::onStreamState, this);
    pa_stream_set_write_callback(m_stream, &PulseOutput::onWrite, this);
    pa_buffer_attr buffer;
    buffer.maxlength = static_cast<uint32_t>(-1);
    buffer.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kBufferUsec, &spec));
    buffer.prebuf = static_cast<uint32_t>(pa_usec_to_bytes(kPrebufUsec, &spec));
    buffer.minreq = static_cast<uint32_t>(pa_usec_to_bytes(kRequestUsec, &spec));
    buffer.fragsize = static_cast<uint32_t>(-1);
    const pa_cvolume volume = volumeOf(m_left, m_right);
    m_streamLeft = m_streamRight = -1;
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE
                                                      | PA_STREAM_NOT_MONOTONIC);
    if (pa_stream_connect_playback(m_stream, nullptr, &buffer, flags, &volume, nullptr) < 0) {
        dropStream();
        return;
    }
    m_streamRate = m_wantedRate;
    m_corked = false;
    m_more = true;
    startRun();
}

// A new stream or a flush: nothing of what this run writes is held or has
// played yet.
void PulseOutput::startRun()
{
    m_written = 0;
    m_lastUnheard = 0;
    m_writtenAtRead = 0;
    m_lastUnheardAt = pa_rtclock_now();
    m_heardBy = 0;
    m_playedBefore = 0;
    m_runStartedAt = 0;
}

void PulseOutput::dropStream()
{
    if (!m_stream)
        return;
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
    m_streamRate = 0;
    m_streamLeft = m_streamRight = -1;
    if (m_idleClose) {
        m_api->time_free(m_idleClose);
        m_idleClose = nullptr;
    }
    if (m_timingTick) {
        m_api->time_free(m_timingTick);
        m_timingTick = nullptr;
    }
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
void PulseOutput::lose()
{
    if (!m_lost)
        m_reportedMissing = false;
    giveBackUnheard();
    m_lost = true;
    dropStream();
    dropContext();
    schedule(m_reconnect, kReconnectMs, &PulseOutput::onReconnect);
}

// The server is there but the stream failed: refused when it was made (no
// sink to play on, a sink that went away meanwhile) or ended by the server.
// The song goes back to what was heard and a new stream is tried soon.
void PulseOutput::loseStream()
{
    const bool everReady = m_streamLeft >= 0;
    if (!everReady && !m_reportedRefused) {
        std::fprintf(stderr, "qingyou-player: the sound server did not take the stream (%s); trying again\n",
                     pa_strerror(pa_context_errno(m_context)));
        m_reportedRefused = true;
    }
    giveBackUnheard();
    m_lost = true;
    m_reportedMissing = true; // the server is there: no line that it went away
    dropStream();
    schedule(m_streamRetry, kReconnectMs, &PulseOutput::onStreamRetry);
}

// What the stream held when it was lost, worked out from the last latency
// read: what it held then, plus what was written since, less what the
// server has played since (nothing while corked).
void PulseOutput::giveBackUnheard()
{
    if (!m_stream || m_streamRate == 0)
        return;
    const int64_t held = m_lastUnheard + (m_written - m_writtenAtRead);
    const pa_usec_t playedUntil = std::min(pa_rtclock_now(), m_lastAnswer);
    const double playedUsec = m_corked ? 0.0 : double(playedUntil) - double(m_lastUnheardAt);
    const int64_t played = static_cast<int64_t>(playedUsec * m_streamRate / PA_USEC_PER_SEC);
    const int64_t unheard = std::clamp<int64_t>(held - played, 0, m_written);
    if (unheard > slackFrames())
        m_feed.outputLost(unheard);
}

int64_t PulseOutput::slackFrames() const
{
    return static_cast<int64_t>(kSinkSlackUsec * m_streamRate / PA_USEC_PER_SEC);
}

// Quitting: the server drops what it holds before the stream goes, so
// nothing of the song is heard once the player has ended.
void PulseOutput::flushAndWait()
{
    if (!streamReady())
        return;
    forget(pa_stream_cork(m_stream, 1, nullptr, nullptr));
    pa_operation* flush = pa_stream_flush(m_stream, &PulseOutput::onOperationDone, this);
    if (!flush)
        return;
    pa_time_event* timeout = nullptr;
    m_waitTimedOut = false;
    schedule(timeout, kQuitFlushMs, &PulseOutput::onWaitTimeout);
    while (pa_operation_get_state(flush) == PA_OPERATION_RUNNING && !m_waitTimedOut)
        pa_threaded_mainloop_wait(m_loop);
    m_api->time_free(timeout);
    pa_operation_unref(flush);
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
        const size_t frames = m_feed.feed(static_cast<int16_t*>(data), bytes / 4, more);
        if (frames == 0) {
            pa_stream_cancel_write(m_stream);
            break;
        }
        pa_stream_write(m_stream, data, frames * 4, nullptr, 0, PA_SEEK_RELATIVE);
        m_written += static_cast<int64_t>(frames);
        m_lastWriteAt = pa_rtclock_now();
        if (m_runStartedAt == 0 && !m_corked)
            m_runStartedAt = m_lastWriteAt;
        m_heardBy = 0;
        writable -= frames * 4;
        if (!more || frames * 4 < bytes)
            break;
    }
    if (!more && m_more) {
        // The last frames may be fewer than the prebuffer: play them anyway.
        forget(pa_stream_trigger(m_stream, nullptr, nullptr));
    }
    m_more = more;
    // A fresh reading after every write keeps what a loss gives back exact.
    queryUnheard();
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
    forget(pa_context_set_sink_input_volume(m_context, pa_stream_get_index(m_stream), &volume, nullptr, nullptr));
    m_streamLeft = m_left;
    m_streamRight = m_right;
}

bool PulseOutput::streamReady() const
{
    return m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY;
}

int64_t PulseOutput::queryUnheard()
{
    if (!streamReady())
        return 0;
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(m_stream, &latency, &negative) < 0)
        return -1;
    m_lastUnheard = negative ? 0 : static_cast<int64_t>(latency * m_streamRate / PA_USEC_PER_SEC);
    m_writtenAtRead = m_written;
    m_lastUnheardAt = pa_rtclock_now();
    return m_lastUnheard;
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
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        output->m_contextReady = true;
        output->m_reportedMissing = false;
        if (output->m_wantedRate != 0)
            output->makeStream();
        else
            output->m_lost = false;
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        output->m_contextReady = false;
        if (!output->m_connecting)
            output->lose();
        break;
    default:
        return;
    }
    output->m_connecting = false;
    pa_threaded_mainloop_signal(output->m_loop, 0);
}

void PulseOutput::onStreamState(pa_stream* stream, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        output->m_lastUnheardAt = output->m_lastAnswer = pa_rtclock_now();
        output->schedule(output->m_timingTick, kTimingMs, &PulseOutput::onTimingTick);
        output->m_lost = false;
        output->m_reportedRefused = false;
        // Not every server takes the volume given at connect (PipeWire's
        // leaves the stream at its own), so it is sent again once ready.
        output->m_streamLeft = output->m_streamRight = -1;
        output->sendVolume();
        if (output->m_wantedRate == 0) {
            // Stopped while the stream was being made.
            output->forget(pa_stream_cork(stream, 1, nullptr, nullptr));
            output->m_corked = true;
            output->schedule(output->m_idleClose, kIdleCloseMs, &PulseOutput::onIdleClose);
        }
        output->writeWhatFits();
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        // Our own disconnects clear this callback first, so the server ended it.
        if (output->m_context && pa_context_get_state(output->m_context) == PA_CONTEXT_READY)
            output->loseStream();
        else
            output->lose();
        break;
    default:
        break;
    }
}

void PulseOutput::onWrite(pa_stream*, size_t, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    output->m_lastAnswer = pa_rtclock_now();
    output->writeWhatFits();
}

void PulseOutput::onTimingTick(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    api->time_free(event);
    output->m_timingTick = nullptr;
    if (!output->streamReady() || output->m_corked)
        return;
    output->forget(pa_stream_update_timing_info(output->m_stream, &PulseOutput::onTimingAnswer, output));
    output->schedule(output->m_timingTick, kTimingMs, &PulseOutput::onTimingTick);
}

void PulseOutput::onTimingAnswer(pa_stream*, int success, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    if (success)
        output->m_lastAnswer = pa_rtclock_now();
}

void PulseOutput::onRetryWrite(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    api->time_free(event);
    output->m_retryWrite = nullptr;
    output->writeWhatFits();
}

void PulseOutput::onReconnect(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    api->time_free(event);
    output->m_reconnect = nullptr;
    if (output->m_context)
        return;
    if (!output->connectContext())
        output->schedule(output->m_reconnect, kReconnectMs, &PulseOutput::onReconnect);
}

// Corked for a while: the stream goes, and what it held unheard goes back
// to the feed, as when the server goes away; the next start makes a new one.
void PulseOutput::onIdleClose(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    api->time_free(event);
    output->m_idleClose = nullptr;
    if (!output->m_stream || !output->m_corked || output->m_wantedRate != 0)
        return;
    const int64_t unheard = output->queryUnheard();
    // A song heard to its end keeps its end: the few frames a sink holds
    // in hand do not go back to it.
    if (unheard > output->slackFrames() || (unheard < 0 && output->m_lastUnheard > output->slackFrames()))
        output->m_feed.outputLost(unheard < 0 ? output->m_lastUnheard : unheard);
    output->dropStream();
}

void PulseOutput::onStreamRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    api->time_free(event);
    output->m_streamRetry = nullptr;
    if (!output->m_stream && output->m_contextReady && output->m_wantedRate != 0)
        output->makeStream();
}

void PulseOutput::onOperationDone(pa_stream*, int, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    pa_threaded_mainloop_signal(output->m_loop, 0);
}

void PulseOutput::onWaitTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    output->m_waitTimedOut = true;
    pa_threaded_mainloop_signal(output->m_loop, 0);
}

void PulseOutput::onConnectTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    output->m_connecting = false;
    pa_threaded_mainloop_signal(output->m_loop, 0);
}
