/*
 * Runs the hotkey matching functions on hand-made keycodes, state masks and modifier maps, with no
 * display connection. The first suite feeds one combination, Alt+X, through a table of key events
 * and checks which bits of the state count. The lock tests then follow where the ignored bits come
 * from: lockModifiers reads them out of a modifier map, and lockVariants spreads them into all
 * their on/off mixes. The last two tests cover the translation of toolkit modifier flags and key
 * codes into X masks and keysyms.
 */
#include "platform/desktop/hotkeys/HotkeysMatch.h"

#include "tests/unit/CaseName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

using namespace HotkeysMatch;

namespace {

// Keycodes of a usual PC keyboard map, as Xvfb has it.
constexpr std::uint8_t KeyX = 53, KeyZ = 52, KeyNumLock = 77, KeyScrollLock = 78;
// Bit 8, just above the eight modifier bits 0 to 7 of an X event's state. A held button sets it,
// so a plain comparison of the state would miss the hotkey.
constexpr std::uint16_t Button1 = 1 << 8;
// Caps Lock, and Num Lock on Mod2 as in the usual map.
constexpr std::uint16_t UsualLocks = LockMask | Mod2Mask;

struct MatchRow {
    const char* what;
    std::uint8_t keycode;
    std::uint16_t state;
    // The bits to disregard in this row. The state Mod1Mask | Mod2Mask matches under UsualLocks,
    // but not when LockMask is the only lock, since Mod2 is then a modifier the user really held.
    std::uint16_t locks;
    bool matches;
};

// Found by GoogleTest through the argument's namespace; without it a failing row would be printed
// as raw bytes.
void PrintTo(const MatchRow& row, std::ostream* os)
{
    *os << row.what;
}

class HotkeyMatch : public ::testing::TestWithParam<MatchRow> {};

TEST_P(HotkeyMatch, AltXIsMatchedWhateverTheLocks)
{
    const MatchRow& row = GetParam();
    const Combination altX{KeyX, Mod1Mask};
    EXPECT_EQ(matches(altX, row.keycode, row.state, row.locks), row.matches) << row.what;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HotkeyMatch,
    ::testing::Values(MatchRow{"Alt+X", KeyX, Mod1Mask, UsualLocks, true},
                      MatchRow{"Alt+X with Num Lock on", KeyX, Mod1Mask | Mod2Mask, UsualLocks, true},
                      MatchRow{"Alt+X with Caps Lock on", KeyX, Mod1Mask | LockMask, UsualLocks, true},
                      MatchRow{"Alt+X with both locks on", KeyX, Mod1Mask | LockMask | Mod2Mask, UsualLocks, true},
                      MatchRow{"Alt+X with Scroll Lock on Mod5", KeyX, Mod1Mask | Mod5Mask, UsualLocks | Mod5Mask,
                               true},
                      MatchRow{"Alt+X while a mouse button is held", KeyX, Mod1Mask | Button1, UsualLocks, true},
                      MatchRow{"X alone", KeyX, 0, UsualLocks, false},
                      MatchRow{"X with Num Lock only", KeyX, Mod2Mask, UsualLocks, false},
                      MatchRow{"Alt+Shift+X", KeyX, Mod1Mask | ShiftMask, UsualLocks, false},
                      MatchRow{"Ctrl+Alt+X", KeyX, Mod1Mask | ControlMask, UsualLocks, false},
                      MatchRow{"Alt+Super+X", KeyX, Mod1Mask | Mod4Mask, UsualLocks, false},
                      MatchRow{"Mod2 is no lock on this map", KeyX, Mod1Mask | Mod2Mask, LockMask, false},
                      MatchRow{"Alt+Z", KeyZ, Mod1Mask, UsualLocks, false}),
    caseName<MatchRow>);

// A modifier map with two keycodes per modifier, Shift row first.
std::vector<std::uint8_t> mapWith(int modifier, std::uint8_t keycode)
{
    // Eight modifiers of two keycodes each; 0 marks an empty slot.
    std::vector<std::uint8_t> map(16, 0);
    map[0] = 50; // Shift_L
    map[2] = 66; // Caps_Lock on Lock
    map[4] = 37; // Control_L
    map[6] = 64; // Alt_L on Mod1
    // Fills the second slot of the row and so leaves the usual key in the first: modifier 4 (Mod2)
    // goes to index 9.
    map[std::size_t(modifier * 2 + 1)] = keycode;
    return map;
}

TEST(HotkeyLocks, FoundWhereTheMapPutsThem)
{
    EXPECT_EQ(lockModifiers(mapWith(4, KeyNumLock), 2, {KeyNumLock}, {KeyScrollLock}), LockMask | Mod2Mask);
    EXPECT_EQ(lockModifiers(mapWith(7, KeyScrollLock), 2, {KeyNumLock}, {KeyScrollLock}), LockMask | Mod5Mask);
    EXPECT_EQ(lockModifiers(mapWith(5, KeyNumLock), 2, {KeyNumLock}, {}), LockMask | Mod3Mask);
    // Num Lock with no modifier, and a keyboard without Num Lock at all.
    EXPECT_EQ(lockModifiers(mapWith(4, 0), 2, {KeyNumLock}, {KeyScrollLock}), LockMask);
    EXPECT_EQ(lockModifiers(mapWith(4, KeyNumLock), 2, {}, {}), LockMask);
}

TEST(HotkeyLocks, NeverHideShiftControlOrAlt)
{
    // Row 3 is Mod1, which Alt_L holds as well. Were it counted as a lock, Alt would be ignored
    // and X alone could fire Alt+X.
    EXPECT_EQ(lockModifiers(mapWith(3, KeyNumLock), 2, {KeyNumLock}, {}), LockMask);
    EXPECT_EQ(lockModifiers(mapWith(0, KeyScrollLock), 2, {}, {KeyScrollLock}), LockMask);
}

TEST(HotkeyLocks, AVariantForEveryLockState)
{
    std::vector<std::uint16_t> variants = lockVariants(LockMask | Mod2Mask);
    // The order of the variants is left open, so they are sorted before comparing.
    std::sort(variants.begin(), variants.end());
    EXPECT_EQ(variants, (std::vector<std::uint16_t>{0, LockMask, Mod2Mask, LockMask | Mod2Mask}));
    EXPECT_EQ(lockVariants(LockMask | Mod2Mask | Mod5Mask).size(), 8u);
    EXPECT_EQ(lockVariants(0), std::vector<std::uint16_t>{0});
}

TEST(HotkeyKeys, ModifiersOfTheToolkitKeyState)
{
    EXPECT_EQ(modifiersForKeys(4), Mod1Mask);
    EXPECT_EQ(modifiersForKeys(0), 0);
    EXPECT_EQ(modifiersForKeys(1 + 2 + 4), ControlMask | ShiftMask | Mod1Mask);
    // 1, 2 and 4 are the known flags; another bit, or a negative number, gives -1 instead of a
    // partial mask.
    EXPECT_EQ(modifiersForKeys(8), -1);
    EXPECT_EQ(modifiersForKeys(-1), -1);
}

TEST(HotkeyKeys, LettersAndDigitsOnly)
{
    EXPECT_EQ(keysymForKeyCode(0x43), 0x63u); // 'C' is the key that types "c"
    EXPECT_EQ(keysymForKeyCode(0x58), 0x78u);
    EXPECT_EQ(keysymForKeyCode(0x5A), 0x7au);
    EXPECT_EQ(keysymForKeyCode('7'), 0x37u);
    // The input is a key code, not a character: 0x43 gives 0x63, but 0x63 itself names no letter
    // key.
    EXPECT_EQ(keysymForKeyCode('c'), 0u);
    EXPECT_EQ(keysymForKeyCode(0), 0u);
}

} // namespace
