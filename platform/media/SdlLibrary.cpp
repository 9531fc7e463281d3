/*
 * Fills a table of SDL2 function pointers at run time: bindOnce runs bindAll on the first call,
 * and later callers get the same table or the same error.
 */
#include "platform/media/SdlLibrary.h"

#include "platform/media/SharedLibrary.h"

namespace {

bool bindAll(SharedLibrary& library, SdlLibrary& f)
{
    // The chain stops at the first name not found, so the error tells of that one.
    return library.bind("SDL_SetHint", f.SetHint)
        && library.bind("SDL_InitSubSystem", f.InitSubSystem)
        && library.bind("SDL_QuitSubSystem", f.QuitSubSystem)
        && library.bind("SDL_GetError", f.GetError)
        && library.bind("SDL_OpenAudioDevice", f.OpenAudioDevice)
        && library.bind("SDL_CloseAudioDevice", f.CloseAudioDevice)
        && library.bind("SDL_PauseAudioDevice", f.PauseAudioDevice)
        && library.bind("SDL_LockAudioDevice", f.LockAudioDevice)
        && library.bind("SDL_UnlockAudioDevice", f.UnlockAudioDevice)
        && library.bind("SDL_GetAudioDeviceStatus", f.GetAudioDeviceStatus);
}

} // namespace

const SdlLibrary* LoadSdlLibrary(std::string& error)
{
    return bindOnce("libSDL2-2.0.so.0", "SDL2", bindAll, error);
}
