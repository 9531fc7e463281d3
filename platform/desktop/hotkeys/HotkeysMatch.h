#pragma once

#include <cstdint>
#include <vector>

// The rules of X11 hotkeys that need no X server: which modifiers a grab
// takes, which lock variants it must cover, and whether a key press is the
// registered combination.
namespace HotkeysMatch {

// Modifier bits of the core X protocol, as in a key event's state.
enum : std::uint16_t {
    ShiftMask = 1 << 0,
    LockMask = 1 << 1,
    ControlMask = 1 << 2,
    Mod1Mask = 1 << 3,
    Mod2Mask = 1 << 4,
    Mod3Mask = 1 << 5,
    Mod4Mask = 1 << 6,
    Mod5Mask = 1 << 7,
};

struct Combination {
    std::uint8_t keycode = 0;
    std::uint16_t modifiers = 0;
};

// The X modifiers for the toolkit's key state (1 Ctrl, 2 Shift, 4 Alt, and
// their sums); -1 for any other value.
int modifiersForKeys(int keys);

// The keysym of a key code given as an upper-case ASCII letter or digit
// (0x43 'C' is the key that types "c"); 0 for anything else.
std::uint32_t keysymForKeyCode(int keyCode);

// The modifiers that only say a lock is on: Caps Lock always, and the
// modifiers that the keyboard map puts Num Lock and Scroll Lock on. The map
// is the server's modifier mapping: 8 rows of keycodesPerModifier keycodes,
// Shift first. Shift, Control and Alt (Mod1) never count as locks, even on
// a map that puts a lock key there, so a lock can never hide them.
std::uint16_t lockModifiers(const std::vector<std::uint8_t>& modifierMap, int keycodesPerModifier,
                            const std::vector<std::uint8_t>& numLockKeycodes,
                            const std::vector<std::uint8_t>& scrollLockKeycodes);

// Every combination of the lock bits, none first: a grab is exact, so one
// is needed per lock state for a key to work whatever the locks are.
std::vector<std::uint16_t> lockVariants(std::uint16_t locks);

// Whether a key press (its keycode and state) is the combination: the lock
// bits and the pointer buttons in the state are ignored, every other
// modifier must be exactly as registered.
bool matches(const Combination& combination, std::uint8_t keycode, std::uint16_t state, std::uint16_t locks);

} // namespace HotkeysMatch
