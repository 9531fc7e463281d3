/*
 * Picks PulseAudio when it connects and SDL2 otherwise, and supplies the microsecond clock.
 */
#include "platform/media/output/AudioOutput.h"

#include "platform/media/output/PulseOutput.h"
#include "platform/media/output/SdlOutput.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

std::unique_ptr<AudioOutput> createAudioOutput(AudioFeed& feed, HeardAccount& account)
{
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    // Any other driver name still tries PulseAudio first.
    const bool sdlNamed = driver && (std::strcmp(driver, "disk") == 0 || std::strcmp(driver, "dummy") == 0);
    if (!sdlNamed) {
        if (auto pulse = PulseOutput::connect(feed, account))
            return pulse;
    }
    return std::make_unique<SdlOutput>(feed, account);
}

int64_t monotonicUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole microseconds, rounded down: 2 s and 5999 ns give 2000005.
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}
