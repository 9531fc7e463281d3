#include "platform/media/SdlLibrary.h"

#include <dlfcn.h>

namespace {

struct Loaded {
    SdlLibrary functions {};
    std::string error;
    bool ok = false;
};

template <typename Function>
bool bind(void* library, const char* name, Function& function, std::string& error)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function)
        error = std::string("SDL2 has no ") + name;
    return function != nullptr;
}

Loaded load()
{
    Loaded loaded;
    // Never closed: SDL's audio threads may outlive any one output.
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        loaded.error = std::string("SDL2 cannot be loaded: ") + (why ? why : "unknown error");
        return loaded;
    }
    SdlLibrary& f = loaded.functions;
    loaded.ok = bind(library, "SDL_SetHint", f.SetHint, loaded.error)
        && bind(library, "SDL_InitSubSystem", f.InitSubSystem, loaded.error)
        && bind(library, "SDL_QuitSubSystem", f.QuitSubSystem, loaded.error)
        && bind(library, "SDL_GetError", f.GetError, loaded.error)
        && bind(library, "SDL_OpenAudioDevice", f.OpenAudioDevice, loaded.error)
        && bind(library, "SDL_CloseAudioDevice", f.CloseAudioDevice, loaded.error)
        && bind(library, "SDL_PauseAudioDevice", f.PauseAudioDevice, loaded.error)
        && bind(library, "SDL_LockAudioDevice", f.LockAudioDevice, loaded.error)
        && bind(library, "SDL_UnlockAudioDevice", f.UnlockAudioDevice, loaded.error)
        && bind(library, "SDL_GetAudioDeviceStatus", f.GetAudioDeviceStatus, loaded.error);
    return loaded;
}

} // namespace

const SdlLibrary* LoadSdlLibrary(std::string& error)
{
    static const Loaded loaded = load();
    if (!loaded.ok) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.functions;
}
