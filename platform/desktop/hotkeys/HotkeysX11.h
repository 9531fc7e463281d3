#pragma once

#include <memory>

class HotkeyService;

// Hotkeys grabbed on the root window of Qt's own X connection; null when
// the application does not run on X11 (offscreen, Wayland).
std::unique_ptr<HotkeyService> createX11Hotkeys();
