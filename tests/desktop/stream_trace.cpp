// Plays test tones on the session's sound server the way the player's
// output does (one stream with a two-second buffer, a flush between songs
// of one rate, a new stream for another rate, timing asked for every 200 ms)
// and prints every event of the stream with the monotonic time in
// microseconds, in the words of the engine's accounting:
//
//   T run RATE              a new stream, or a flush: nothing of it written yet
//   T wrote FRAMES          frames written to the stream
//   T timing QUEUED SINK TRANSPORT TAKEN PLAYING
//                           a timing answer: frames queued in the server for the
//                           stream, the sink's and the transport's latency (us),
//                           when the server took it, whether it was playing
//   T cork | T uncork       the stream was corked or let go on
//   T song I SECONDS RATE   song I (a tone of 400 + 200 * I Hz) starts
//   T lost                  the stream or its server went away
//   T resume FRAME          the song plays on from this frame on the next
//                           stream, which the account of what was heard
//                           names as the frame heard at the loss
//   T suspended 0|1         the stream's sink was suspended or resumed
//   T moved SINK            the stream was moved to another sink
//   T command TEXT | T command-done STATUS
//                           a --at command started and ended
//
//   stream_trace [--pause-at S --pause-for S] [--switch-at S] [--at S COMMAND]...
//                SECONDS@RATE...
//
// Each song plays to its end, and the next starts half a second after the
// server says the last frame has played; with --switch-at the next starts
// S seconds into the song before, as a press of 下一首 does. Each --at runs
// COMMAND (with sh) S seconds after the first song starts, beside the
// stream: a server stopped and started again, a sink suspended, the stream
// moved. When the stream or its server goes away, the tracer connects
// again ten times a second and plays the song on from the frame the
// account of what was heard names, as the player's output does. A
// sound_probe recording of the monitor beside it gives what was really
// heard, in the same clock.

#include "platform/media/HeardAccount.h"
#include "platform/media/output/PulseStreamParameters.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Song {
    double seconds;
    unsigned rate;
};

struct State {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    unsigned rate = 0;
    int song = -1;
    double phase = 0;
    long long frames = 0;  // frames of the song still to write
    long long runFrom = 0; // the song's frame the current run began at
    long long runWritten = 0;
    bool lost = false;
    bool reconnecting = false; // a failed attempt to reach the server is no new loss
    bool corked = false;
    // Fed what the tracer prints, as the output feeds the player's, to
    // name the frame heard when the stream goes away.
    HeardAccount account;
};

struct Command {
    double at;
    std::string text;
};

std::mutex sayLock;

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...)
{
    std::lock_guard lock(sayLock);
    std::printf("%llu ", static_cast<unsigned long long>(pa_rtclock_now()));
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf("\n");
    std::fflush(stdout);
}

void write(State& s)
{
    if (!s.stream || pa_stream_get_state(s.stream) != PA_STREAM_READY || s.frames <= 0)
        return;
    size_t bytes = pa_stream_writable_size(s.stream);
    if (bytes == static_cast<size_t>(-1) || bytes < 4)
        return;
    std::vector<int16_t> data(bytes / 2);
    const size_t frames = std::min<long long>(bytes / 4, s.frames);
    const double step = 2 * M_PI * (400.0 + 200.0 * s.song) / s.rate;
    for (size_t i = 0; i < frames; ++i) {
        const auto v = static_cast<int16_t>(8000 * std::sin(s.phase));
        s.phase += step;
        data[2 * i] = data[2 * i + 1] = v;
    }
    pa_stream_write(s.stream, data.data(), frames * 4, nullptr, 0, PA_SEEK_RELATIVE);
    s.frames -= static_cast<long long>(frames);
    s.runWritten += static_cast<long long>(frames);
    s.account.wrote(static_cast<int64_t>(frames), static_cast<int64_t>(pa_rtclock_now()));
    say("wrote %zu", frames);
    if (s.frames == 0)
        pa_operation_unref(pa_stream_trigger(s.stream, nullptr, nullptr));
}

void onTiming(pa_stream* stream, void* self)
{
    auto& s = *static_cast<State*>(self);
    const pa_timing_info* t = pa_stream_get_timing_info(stream);
    if (!t || t->write_index_corrupt || t->read_index_corrupt)
        return;
    const pa_usec_t now = pa_rtclock_now();
    const pa_usec_t taken = now - pa_timeval_age(&t->timestamp);
    StreamTiming timing;
    timing.queued = (t->write_index - t->read_index) / 4;
    timing.sinkUs = static_cast<int64_t>(t->sink_usec);
    timing.transportUs = static_cast<int64_t>(t->transport_usec);
    timing.takenAtUs = static_cast<int64_t>(taken);
    timing.playing = t->playing != 0;
    s.account.timing(timing, static_cast<int64_t>(now));
    say("timing %lld %llu %llu %llu %d", static_cast<long long>((t->write_index - t->read_index) / 4),
        static_cast<unsigned long long>(t->sink_usec), static_cast<unsigned long long>(t->transport_usec),
        static_cast<unsigned long long>(taken), t->playing);
}

void lose(State& s)
{
    if (s.lost)
        return;
    s.lost = true;
    if (!s.reconnecting)
        say("lost");
}

void onWrite(pa_stream*, size_t, void* self)
{
    write(*static_cast<State*>(self));
}

void onStreamState(pa_stream* stream, void* self)
{
    auto& s = *static_cast<State*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) {
        s.account.beginRun(s.rate, true, static_cast<int64_t>(pa_rtclock_now()));
        s.runWritten = 0;
        say("run %u", s.rate);
        write(s);
    }
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
        lose(s);
    pa_threaded_mainloop_signal(s.loop, 0);
}

void onSuspended(pa_stream* stream, void*)
{
    say("suspended %d", pa_stream_is_suspended(stream));
}

void onMoved(pa_stream* stream, void*)
{
    say("moved %s", pa_stream_get_device_name(stream));
}

void onContextState(pa_context* context, void* self)
{
    auto& s = *static_cast<State*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
        lose(s);
    pa_threaded_mainloop_signal(s.loop, 0);
}

void makeStream(State& s)
{
    const pa_sample_spec spec{PA_SAMPLE_S16NE, s.rate, 2};
    s.stream = pa_stream_new(s.context, "stream_trace", &spec, nullptr);
    pa_stream_set_state_callback(s.stream, onStreamState, &s);
    pa_stream_set_write_callback(s.stream, onWrite, &s);
    pa_stream_set_latency_update_callback(s.stream, onTiming, &s);
    pa_stream_set_suspended_callback(s.stream, onSuspended, &s);
    pa_stream_set_moved_callback(s.stream, onMoved, &s);
    pa_buffer_attr buffer;
    buffer.maxlength = static_cast<uint32_t>(-1);
    buffer.tlength = static_cast<uint32_t>(pa_usec_to_bytes(PulseStreamParameters::kBufferUs, &spec));
    buffer.prebuf = static_cast<uint32_t>(pa_usec_to_bytes(PulseStreamParameters::kPrebufUs, &spec));
    buffer.minreq = static_cast<uint32_t>(pa_usec_to_bytes(PulseStreamParameters::kRequestUs, &spec));
    buffer.fragsize = static_cast<uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                      PA_STREAM_NOT_MONOTONIC);
    pa_stream_connect_playback(s.stream, nullptr, &buffer, flags, nullptr, nullptr);
}

void onTick(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self)
{
    auto& s = *static_cast<State*>(self);
    if (s.stream && pa_stream_get_state(s.stream) == PA_STREAM_READY && !s.corked)
        pa_operation_unref(pa_stream_update_timing_info(s.stream, nullptr, nullptr));
    struct timeval when;
    pa_timeval_add(pa_gettimeofday(&when), PulseStreamParameters::kTimingMs * PA_USEC_PER_MSEC);
    api->time_restart(event, &when);
}

void sleepLocked(State& s, double seconds)
{
    pa_threaded_mainloop_unlock(s.loop);
    timespec ts{static_cast<time_t>(seconds), static_cast<long>((seconds - std::floor(seconds)) * 1e9)};
    nanosleep(&ts, nullptr);
    pa_threaded_mainloop_lock(s.loop);
}

bool connectContext(State& s)
{
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(s.loop);
    s.context = pa_context_new(api, "stream_trace");
    pa_context_set_state_callback(s.context, onContextState, &s);
    pa_context_connect(s.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    while (pa_context_get_state(s.context) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(s.context)))
            return false;
        pa_threaded_mainloop_wait(s.loop);
    }
    return true;
}

void dropStream(State& s)
{
    if (!s.stream)
        return;
    pa_stream_set_state_callback(s.stream, nullptr, nullptr);
    pa_stream_disconnect(s.stream);
    pa_stream_unref(s.stream);
    s.stream = nullptr;
}

// The stream or its server went away: what the account says was heard is
// where the song plays on, on a new stream, once a server takes one.
bool recover(State& s)
{
    const int64_t now = static_cast<int64_t>(pa_rtclock_now());
    const long long resume = s.runFrom + s.runWritten - s.account.lost(now);
    say("resume %lld", resume);
    s.frames += s.runFrom + s.runWritten - resume;
    s.runFrom = resume;
    s.runWritten = 0;
    s.phase = 2 * M_PI * (400.0 + 200.0 * s.song) / s.rate * static_cast<double>(resume);
    dropStream(s);
    const bool serverThere = s.context && pa_context_get_state(s.context) == PA_CONTEXT_READY;
    s.lost = false;
    if (!serverThere) {
        s.reconnecting = true;
        for (int tries = 0;; ++tries) {
            if (s.context) {
                pa_context_set_state_callback(s.context, nullptr, nullptr);
                pa_context_disconnect(s.context);
                pa_context_unref(s.context);
                s.context = nullptr;
            }
            s.lost = false;
            if (connectContext(s))
                break;
            if (tries == 600)
                return false;
            sleepLocked(s, 0.1);
        }
        s.reconnecting = false;
    }
    s.lost = false;
    makeStream(s);
    return true;
}

// The last frame has played when the server holds none of the stream and
// its sink's latency, as of an answer taken after the last write, has passed.
// A stream that goes away meanwhile is made again and played on.
bool waitPlayed(State& s)
{
    for (int i = 0; i < 4000; ++i) {
        if (s.lost && !recover(s))
            return false;
        const pa_timing_info* t = s.stream ? pa_stream_get_timing_info(s.stream) : nullptr;
        // PipeWire's sink leaves a few ms queued once it ran dry.
        if (s.frames == 0 && t && !t->write_index_corrupt && !t->read_index_corrupt &&
            pa_stream_get_state(s.stream) == PA_STREAM_READY &&
            (t->write_index == t->read_index || (!t->playing && t->write_index - t->read_index < 4 * 2048))) {
            sleepLocked(s, (t->sink_usec + t->transport_usec) / 1e6);
            return !s.lost || recover(s);
        }
        sleepLocked(s, 0.01);
    }
    return true;
}

// Runs each command at its time after start, beside the stream.
void runCommands(std::vector<Command> commands, std::chrono::steady_clock::time_point start)
{
    std::sort(commands.begin(), commands.end(), [](const Command& a, const Command& b) { return a.at < b.at; });
    for (const Command& c : commands) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(std::llround(c.at * 1e6)));
        say("command %s", c.text.c_str());
        const int status = std::system(c.text.c_str());
        say("command-done %d", status);
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<Song> songs;
    double pauseAt = -1;
    double pauseFor = 0;
    double switchAt = -1;
    std::vector<Command> commands;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--at") == 0 && i + 2 < argc) {
            commands.push_back({std::atof(argv[i + 1]), argv[i + 2]});
            i += 2;
            continue;
        }
        if (std::strcmp(argv[i], "--switch-at") == 0 && i + 1 < argc) {
            switchAt = std::atof(argv[++i]);
            continue;
        }
        if (std::strcmp(argv[i], "--pause-at") == 0 && i + 1 < argc) {
            pauseAt = std::atof(argv[++i]);
            continue;
        }
        if (std::strcmp(argv[i], "--pause-for") == 0 && i + 1 < argc) {
            pauseFor = std::atof(argv[++i]);
            continue;
        }
        Song song{};
        if (std::sscanf(argv[i], "%lf@%u", &song.seconds, &song.rate) != 2) {
            std::fprintf(stderr, "usage: stream_trace [--pause-at S --pause-for S] [--switch-at S] [--at S COMMAND]... "
                                 "SECONDS@RATE...\n");
            return 2;
        }
        songs.push_back(song);
    }
    State s;
    s.loop = pa_threaded_mainloop_new();
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(s.loop);
    pa_threaded_mainloop_lock(s.loop);
    pa_threaded_mainloop_start(s.loop);
    if (!connectContext(s)) {
        std::fprintf(stderr, "stream_trace: no sound server\n");
        return 1;
    }
    struct timeval when;
    pa_timeval_add(pa_gettimeofday(&when), PulseStreamParameters::kTimingMs * PA_USEC_PER_MSEC);
    api->time_new(api, &when, onTick, &s);
    std::thread commandRunner;
    bool ok = true;
    for (size_t i = 0; i < songs.size() && ok; ++i) {
        s.song = static_cast<int>(i);
        s.phase = 0;
        s.frames = std::llround(songs[i].seconds * songs[i].rate);
        s.runFrom = 0;
        say("song %zu %.3f %u", i, songs[i].seconds, songs[i].rate);
        if (i == 0 && !commands.empty())
            commandRunner = std::thread(runCommands, commands, std::chrono::steady_clock::now());
        if (s.stream && s.rate == songs[i].rate && !s.lost) {
            pa_operation_unref(pa_stream_flush(s.stream, nullptr, nullptr));
            pa_operation_unref(pa_stream_update_timing_info(s.stream, nullptr, nullptr));
            s.account.beginRun(s.rate, true, static_cast<int64_t>(pa_rtclock_now()));
            s.runWritten = 0;
            say("run %u", s.rate);
            write(s);
        } else {
            dropStream(s);
            s.rate = songs[i].rate;
            if (!s.lost)
                makeStream(s);
        }
        if (pauseAt >= 0) {
            sleepLocked(s, pauseAt);
            pa_operation_unref(pa_stream_cork(s.stream, 1, nullptr, nullptr));
            s.corked = true;
            s.account.corked(static_cast<int64_t>(pa_rtclock_now()));
            say("cork");
            sleepLocked(s, pauseFor);
            pa_operation_unref(pa_stream_cork(s.stream, 0, nullptr, nullptr));
            pa_operation_unref(pa_stream_update_timing_info(s.stream, nullptr, nullptr));
            s.corked = false;
            s.account.uncorked(static_cast<int64_t>(pa_rtclock_now()));
            say("uncork");
        }
        if (switchAt >= 0 && i + 1 < songs.size()) {
            sleepLocked(s, switchAt);
            continue;
        }
        ok = waitPlayed(s);
        sleepLocked(s, 0.5);
    }
    pa_threaded_mainloop_unlock(s.loop);
    if (commandRunner.joinable())
        commandRunner.join();
    say("done");
    pa_threaded_mainloop_stop(s.loop);
    return 0;
}
