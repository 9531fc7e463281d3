/*
 * Chooses the output: PulseOutput::connect is tried first, and SdlOutput is made when that gives
 * null; only the exact names disk and dummy skip the try.
 */
#include "platform/media/AudioOutput.h"

#include "platform/media/PulseOutput.h"
#include "platform/media/SdlOutput.h"

#include <cstdlib>
#include <cstring>

std::unique_ptr<AudioOutput> createAudioOutput(AudioFeed& feed)
{
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    const bool sdlNamed = driver && (std::strcmp(driver, "disk") == 0 || std::strcmp(driver, "dummy") == 0);
    if (!sdlNamed) {
        if (auto pulse = PulseOutput::connect(feed))
            return pulse;
    }
    return std::make_unique<SdlOutput>(feed);
}
