// Drives the media engine the way the player does, for bench/engine:
//   play FILE [POLL_MS]   Open, Play, poll GetPosition until the end; prints
//                         the resident memory a second in and at the end
//   open FILE COUNT [cold]
//                         Open the file COUNT times; prints each Open's ms,
//                         the length it gave then, and how long after the
//                         Open the length was exact; cold: the file is
//                         dropped from the page cache before each Open
//   press FILE COUNT [cold]
//                         Open and Play COUNT times; prints how long after
//                         the Open began the output's clock said sound was
//                         heard, and how long the Open took
//   pause FILE SECONDS    play 2 s, pause for SECONDS polling once a second
//                         as the player's timer does; prints the CPU seconds
//                         the paused player used
//   decode FILE           decode the whole file, no output; prints frames

#include "bench/ResidentMemory.h"
#include "platform/media/MediaPlaybackService.h"
#include "platform/media/Mp3Decoder.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

int play(const std::string& path, int pollMs)
{
    auto engine = createMediaPlaybackService();
    if (!engine->Open(path) || !engine->Play(0))
        return 1;
    const auto start = std::chrono::steady_clock::now();
    long early = -1;
    while (engine->GetPosition() != engine->GetLength()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
        if (early < 0 && std::chrono::steady_clock::now() - start > std::chrono::seconds(1))
            early = residentKiB();
    }
    std::printf("rss_early_kib %ld\nrss_end_kib %ld\nlength_ms %d\n", early, residentKiB(), engine->GetLength());
    return 0;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int pause(const std::string& path, int seconds)
{
    auto engine = createMediaPlaybackService();
    if (!engine->Open(path) || !engine->Play(0))
        return 1;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    if (!engine->TogglePause())
        return 1;
    const double before = cpuSeconds();
    for (int i = 0; i < seconds; ++i) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        engine->GetPosition();
        engine->GetLength();
    }
    std::printf("paused_cpu_s %.4f position_ms %d\n", cpuSeconds() - before, engine->GetPosition());
    return 0;
}

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Drops the file's pages from the page cache, so that the next read comes
// from the disk.
void dropFromCache(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// The exact length, from a decoder that scans the whole file.
int exactLengthMs(const std::string& path)
{
    const auto decoder = Mp3Decoder::open(path);
    return decoder ? int(decoder->lengthFrames() * 1000 / decoder->rate()) : -1;
}

int openTimes(const std::string& path, int count, bool cold)
{
    auto engine = createMediaPlaybackService();
    const int exact = exactLengthMs(path);
    for (int i = 0; i < count; ++i) {
        if (cold)
            dropFromCache(path);
        const auto start = Clock::now();
        const bool opened = engine->Open(path);
        const double took = msSince(start);
        if (!opened)
            return 1;
        const int length = engine->GetLength();
        while (std::abs(engine->GetLength() - exact) > 1 && msSince(start) < 30000)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::printf("open_ms %.2f length_ms %d exact_after_ms %.1f exact_ms %d\n", took, length, msSince(start), exact);
    }
    return 0;
}

int press(const std::string& path, int count, bool cold)
{
    auto engine = createMediaPlaybackService();
    for (int i = 0; i < count; ++i) {
        if (cold)
            dropFromCache(path);
        const auto start = Clock::now();
        if (!engine->Open(path))
            return 1;
        const double opened = msSince(start);
        if (!engine->Play(0))
            return 1;
        while (engine->GetPosition() <= 0 && msSince(start) < 10000)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::printf("heard_ms %.1f open_ms %.2f\n", msSince(start), opened);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return 0;
}

int decode(const std::string& path)
{
    auto decoder = Mp3Decoder::open(path);
    if (!decoder)
        return 1;
    std::vector<int16_t> buffer(2 * 4096);
    long long frames = 0;
    while (const size_t got = decoder->read(buffer.data(), 4096))
        frames += static_cast<long long>(got);
    std::printf("frames %lld rate %ld\n", frames, decoder->rate());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 2 ? argv[1] : "";
    if (mode == "play")
        return play(argv[2], argc > 3 ? std::atoi(argv[3]) : 1000);
    if (mode == "open" && argc > 3)
        return openTimes(argv[2], std::atoi(argv[3]), argc > 4 && std::string(argv[4]) == "cold");
    if (mode == "press" && argc > 3)
        return press(argv[2], std::atoi(argv[3]), argc > 4 && std::string(argv[4]) == "cold");
    if (mode == "pause" && argc > 3)
        return pause(argv[2], std::atoi(argv[3]));
    if (mode == "decode")
        return decode(argv[2]);
    std::fprintf(stderr, "usage: qy-engine-driver play FILE [POLL_MS] | open FILE COUNT [cold]"
                         " | press FILE COUNT [cold] | pause FILE SECONDS | decode FILE\n");
    return 2;
}
