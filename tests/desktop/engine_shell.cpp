// Drives the media engine line by line from standard input, as the player
// would, so that a desktop test can play songs on the session's sound server,
// stop that server, and read what the engine said meanwhile. Every line it
// prints starts with the monotonic time in seconds (sound_probe's clock).
//
//   open PATH      Open; prints "T open 1" or "T open 0"
//   play MS        Play(MS), MS -1 for where the song stands
//   resume         Play from the position, as 继续 does
//   pause          TogglePause
//   volume L R     SetVolume(L, R)
//   position       prints "T position MS LENGTH"
//   note TEXT      writes "T TEXT" into the trace (with --trace)
//   quit           ends the program (the engine is destroyed first)
//
// Between commands it ticks every TICK ms (the first argument, 1000 by
// default, as the player's clock), reading the position and the length as
// the player does; "T tick MS LENGTH" is printed at each tick, and
// "T end MS" at the first tick that finds the song at its end, which is
// where the player would move on to the next song.
//
//   engine_shell [TICK] [--trace FILE]
//
// With --trace, every event the output reports to the engine's account of
// what was heard is written to FILE as it happens, with the monotonic time
// in microseconds, in the words of the timing traces that the media tests
// replay (tests/media/traces): "T run RATE", "T wrote FRAMES", "T timing
// QUEUED SINK TRANSPORT TAKEN PLAYING", "T cork", "T uncork", "T lost"
// followed by "T resume FRAME" (the song's frame the engine plays on from),
// and "T song I SECONDS RATE" at each open. So a trace is what the real
// driver did, not a copy of it.

#include "platform/media/MediaEngine.h"
#include "platform/media/Mp3Decoder.h"
#include "platform/media/output/AudioOutput.h"

#include <poll.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Writes the account's events down as a timing trace.
class TraceWriter final : public HeardWitness {
public:
    explicit TraceWriter(std::FILE* file) : m_file(file) {}
    ~TraceWriter() override { std::fclose(m_file); }

    void song(int index, const std::string& path)
    {
        const auto decoder = Mp3Decoder::open(path);
        if (decoder) {
            line(monotonicUs(), "song %d %.3f %ld", index, double(decoder->lengthFrames()) / decoder->rate(),
                 decoder->rate());
        }
        m_runFrom = 0;
        m_runWritten = 0;
    }
    void note(const std::string& text) { line(monotonicUs(), "%s", text.c_str()); }
    void done() { line(monotonicUs(), "done"); }
    void run(long rate, int64_t nowUs) override
    {
        m_runWritten = 0;
        line(nowUs, "run %ld", rate);
    }
    void wrote(int64_t frames, int64_t nowUs) override
    {
        if (frames <= 0)
            return;
        m_runWritten += frames;
        line(nowUs, "wrote %" PRId64, frames);
    }
    void timing(const StreamTiming& t, int64_t nowUs) override
    {
        line(nowUs, "timing %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " %d", t.queued, t.sinkUs, t.transportUs,
             t.takenAtUs, t.playing ? 1 : 0);
    }
    void corked(int64_t nowUs) override { line(nowUs, "cork"); }
    void uncorked(int64_t nowUs) override { line(nowUs, "uncork"); }
    // The engine goes back by what was left unheard and plays on from there.
    void lost(int64_t nowUs, int64_t unheard) override
    {
        line(nowUs, "lost");
        m_runFrom += m_runWritten - unheard;
        m_runWritten = 0;
        line(nowUs, "resume %" PRId64, m_runFrom);
    }

private:
    void line(int64_t atUs, const char* format, ...) __attribute__((format(printf, 3, 4)))
    {
        std::fprintf(m_file, "%" PRId64 " ", atUs);
        va_list args;
        va_start(args, format);
        std::vfprintf(m_file, format, args);
        va_end(args);
        std::fputc('\n', m_file);
        std::fflush(m_file);
    }

    std::FILE* m_file;
    // The song's frame the current run began at, and what it was written.
    int64_t m_runFrom = 0;
    int64_t m_runWritten = 0;
};

double now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

void say(const std::string& what)
{
    std::printf("%.4f %s\n", now(), what.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    int tickMs = 1000;
    std::unique_ptr<TraceWriter> trace;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--trace") == 0 && i + 1 < argc) {
            std::FILE* file = std::fopen(argv[++i], "w");
            if (!file) {
                std::perror(argv[i]);
                return 1;
            }
            trace = std::make_unique<TraceWriter>(file);
        } else {
            tickMs = std::atoi(argv[i]);
        }
    }
    auto engine = std::make_unique<MediaEngine>([&](AudioFeed& feed, HeardAccount& account) {
        account.setWitness(trace.get());
        return createAudioOutput(feed, account);
    });
    int songs = 0;
    bool ended = false;
    double nextTick = now() + tickMs / 1000.0;
    // Standard input is read by hand: a buffered stream could hold lines
    // that poll no longer sees.
    std::string pending;
    bool open = true;
    for (;;) {
        const size_t newline = pending.find('\n');
        if (newline == std::string::npos && !open)
            break;
        const int wait = std::max(0, static_cast<int>((nextTick - now()) * 1000));
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (newline == std::string::npos && poll(&in, 1, wait) > 0) {
            char chunk[4096];
            const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
            if (got <= 0)
                open = false;
            else
                pending.append(chunk, static_cast<size_t>(got));
            continue;
        }
        if (newline != std::string::npos) {
            const std::string line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            std::istringstream words(line);
            std::string command;
            words >> command;
            if (command == "open") {
                std::string path;
                std::getline(words >> std::ws, path);
                ended = false;
                if (trace)
                    trace->song(songs++, path);
                say(std::string("open ") + (engine->Open(path) ? "1" : "0"));
            } else if (command == "play") {
                int ms = -1;
                words >> ms;
                ended = false;
                say(std::string("play ") + (engine->Play(ms) ? "1" : "0"));
            } else if (command == "resume") {
                ended = false;
                say(std::string("resume ") + (engine->Play(engine->GetPosition()) ? "1" : "0"));
            } else if (command == "pause") {
                say(std::string("pause ") + (engine->TogglePause() ? "1" : "0"));
            } else if (command == "volume") {
                int left = 0, right = 0;
                words >> left >> right;
                say(std::string("volume ") + (engine->SetVolume(left, right) ? "1" : "0"));
            } else if (command == "position") {
                say("position " + std::to_string(engine->GetPosition()) + " " + std::to_string(engine->GetLength()));
            } else if (command == "note") {
                std::string text;
                std::getline(words >> std::ws, text);
                if (trace)
                    trace->note(text);
            } else if (command == "quit") {
                break;
            } else if (!command.empty()) {
                say("unknown " + command);
            }
            continue;
        }
        nextTick += tickMs / 1000.0;
        const int position = engine->GetPosition();
        const int length = engine->GetLength();
        say("tick " + std::to_string(position) + " " + std::to_string(length));
        if (!ended && position >= 0 && position == length && !engine->IsPaused()) {
            ended = true;
            say("end " + std::to_string(position));
        }
    }
    engine.reset();
    if (trace)
        trace->done();
    say("quit");
    return 0;
}
