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
// registration opens one session, under the same name at every start, with
// every planned hotkey, and asks the desktop to bind them only when it does
// not hold them all with keys already. Nothing waits for the portal: each
// registration of a planned hotkey gets its id at once (33001, 33002, ...
// per call, as on X11; 0 without a session bus or for keys not planned),
// and its keys work once, and while, the desktop holds its shortcut. The
// exchange runs as the portal answers, within 5 seconds; when the portal
// or its interface is missing, the keys stay off without a word; when the
// desktop refuses, does not answer in time or leaves the bus, one line on
// stderr says so. One line on stderr also names the hotkeys the desktop
// left without keys or put on other keys; on Plasma, whose portal describes
// the keys asked for rather than those held, the keys are read from
// kglobalaccel. An Activated signal of a bound shortcut raises its
// receiver's feedback event with the id and 0. When the portal leaves the
// bus later, the hotkeys are off (one line); when its name gets an owner
// again, the session is made anew and the keys are bound again.
std::unique_ptr<HotkeyService> createPortalHotkeys(std::vector<PlannedHotkey> planned);
