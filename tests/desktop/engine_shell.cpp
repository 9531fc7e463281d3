// Drives the media engine line by line from standard input, as the player
// would, so that a desktop test can play songs on the session's sound server,
// stop that server, and read what the engine said meanwhile. Every line it
// prints starts with the monotonic time in seconds (sound_probe's clock).
//
//   open PATH      Open; prints "T open 1" or "T open 0"
//   play MS        Play(MS), MS -1 for where the song stands
//   pause          TogglePause
//   volume L R     SetVolume(L, R)
//   position       prints "T position MS LENGTH"
//   quit           ends the program (the engine is destroyed first)
//
// Between commands it ticks every TICK ms (the first argument, 1000 by
// default, as the player's clock), reading the position and the length as
// the player does; "T tick MS LENGTH" is printed at each tick, and
// "T end MS" at the first tick that finds the song at its end, which is
// where the player would move on to the next song.

#include "platform/media/MediaPlaybackService.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>

namespace {

double now()
{
    timespec ts {};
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
    const int tickMs = argc > 1 ? std::atoi(argv[1]) : 1000;
    auto engine = createMediaPlaybackService();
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
        pollfd in {STDIN_FILENO, POLLIN, 0};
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
                say(std::string("open ") + (engine->Open(path) ? "1" : "0"));
            } else if (command == "play") {
                int ms = -1;
                words >> ms;
                ended = false;
                say(std::string("play ") + (engine->Play(ms) ? "1" : "0"));
            } else if (command == "pause") {
                say(std::string("pause ") + (engine->TogglePause() ? "1" : "0"));
            } else if (command == "volume") {
                int left = 0, right = 0;
                words >> left >> right;
                say(std::string("volume ") + (engine->SetVolume(left, right) ? "1" : "0"));
            } else if (command == "position") {
                say("position " + std::to_string(engine->GetPosition()) + " " + std::to_string(engine->GetLength()));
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
    say("quit");
    return 0;
}
