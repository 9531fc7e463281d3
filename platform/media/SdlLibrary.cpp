#include "platform/media/SdlLibrary.h"

#include "platform/media/SharedLibrary.h"

namespace {

BoundLibrary<SdlLibrary> load()
{
    BoundLibrary<SdlLibrary> loaded;
    SharedLibrary library("libSDL2-2.0.so.0", "SDL2");
    SdlLibrary& f = loaded.functions;
    loaded.ok = library.bind("SDL_SetHint", f.SetHint)
        && library.bind("SDL_InitSubSystem", f.InitSubSystem)
        && library.bind("SDL_QuitSubSystem", f.QuitSubSystem)
        && library.bind("SDL_GetError", f.GetError)
        && library.bind("SDL_OpenAudioDevice", f.OpenAudioDevice)
        && library.bind("SDL_CloseAudioDevice", f.CloseAudioDevice)
        && library.bind("SDL_PauseAudioDevice", f.PauseAudioDevice)
        && library.bind("SDL_LockAudioDevice", f.LockAudioDevice)
        && library.bind("SDL_UnlockAudioDevice", f.UnlockAudioDevice)
        && library.bind("SDL_GetAudioDeviceStatus", f.GetAudioDeviceStatus);
    loaded.error = library.error();
    return loaded;
}

} // namespace

const SdlLibrary* LoadSdlLibrary(std::string& error)
{
    static const BoundLibrary<SdlLibrary> loaded = load();
    return loaded.get(error);
}
