#pragma once

#include <SDL2/SDL.h>

#include <string>

// The SDL2 functions the SDL output calls, looked up in the library at run
// time. Most starts play through the sound server and never need SDL; linked
// in, its library and the dozen it pulls in (X11 extensions, Wayland, DRM,
// ALSA) would be loaded, relocated and partly resident at every start.
struct SdlLibrary {
    decltype(&SDL_SetHint) SetHint;
    decltype(&SDL_InitSubSystem) InitSubSystem;
    decltype(&SDL_QuitSubSystem) QuitSubSystem;
    decltype(&SDL_GetError) GetError;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
    decltype(&SDL_LockAudioDevice) LockAudioDevice;
    decltype(&SDL_UnlockAudioDevice) UnlockAudioDevice;
    decltype(&SDL_GetAudioDeviceStatus) GetAudioDeviceStatus;
};

// The library, loaded on the first call and kept for the life of the
// program; nullptr when it cannot be loaded or lacks a function, with the
// reason in error.
const SdlLibrary* LoadSdlLibrary(std::string& error);
