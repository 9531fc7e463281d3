#pragma once

#include "platform/media/output/SharedLibrary.h"

#include <SDL2/SDL.h>

#include <string>

// Every SDL2 function the SDL output calls.
// clang-format off
#define QY_SDL2_FUNCTIONS(X)                                                                                       \
    X(SDL_SetHint)                                                                                                 \
    X(SDL_InitSubSystem)                                                                                           \
    X(SDL_QuitSubSystem)                                                                                           \
    X(SDL_GetError)                                                                                                \
    X(SDL_OpenAudioDevice)                                                                                         \
    X(SDL_CloseAudioDevice)                                                                                        \
    X(SDL_PauseAudioDevice)                                                                                        \
    X(SDL_LockAudioDevice)                                                                                         \
    X(SDL_UnlockAudioDevice)                                                                                       \
    X(SDL_GetAudioDeviceStatus)
// clang-format on

// SDL2's functions by their own names, for the output that derives from
// this. With QY_LOAD_SDL2 set (the build's default) the library is looked
// up at the first Load: most starts play through the sound server and never
// need SDL; linked in, its library and the dozen it pulls in (X11
// extensions, Wayland, DRM, ALSA) would be loaded, relocated and partly
// resident at every start.
struct SdlLibrary {
#if QY_LOAD_SDL2
    QY_SDL2_FUNCTIONS(QY_LOADED_FUNCTION)
#else
    QY_SDL2_FUNCTIONS(QY_LINKED_FUNCTION)
#endif

    // Loads the library on the first call and keeps it for the life of the
    // program; false when it cannot be loaded or lacks a function, with the
    // reason in error. Linked, always true.
    static bool Load(std::string& error);
};
