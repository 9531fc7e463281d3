#pragma once

#include <memory>
#include <vector>

class HotkeyService;
struct PlannedHotkey;

// Hotkeys through the desktop's global shortcuts portal
// (org.freedesktop.portal.GlobalShortcuts on the session bus), for Wayland,
// where a client cannot grab keys. Null when the application does not run
// on Wayland.
//
// The portal binds a session's shortcuts once, all together, so the first
// registration opens one session and binds every planned hotkey in one
// request, waiting at most 5 seconds for the desktop's answers. Each
// registration then gets its id (33001, 33002, ... per call, as on X11) if
// the desktop bound its keys, else 0: also when the portal or its interface
// is missing, when the desktop refuses (one line on stderr) and when it does
// not answer in time (one line on stderr). An Activated signal of a bound
// shortcut raises its receiver's feedback event with the id and 0.
std::unique_ptr<HotkeyService> createPortalHotkeys(std::vector<PlannedHotkey> planned);
