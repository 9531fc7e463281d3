/*
 * Translates hotkey numbers into X11 modifier bits and keysyms, and works out which modifier bits
 * are mere lock states. The functions keep no state, so the caller carries results between them:
 * the mask from lockModifiers is the locks argument of both lockVariants and matches. Both need
 * the same mask, or a press grabbed under some lock state would not match.
 */
#include "platform/desktop/hotkeys/HotkeysMatch.h"

#include <algorithm>

namespace HotkeysMatch {

namespace {

constexpr std::uint16_t AllModifiers = 0xff;
constexpr std::uint16_t NeverLocks = ShiftMask | ControlMask | Mod1Mask;

std::uint16_t modifiersHolding(const std::vector<std::uint8_t>& modifierMap, int keycodesPerModifier,
                               const std::vector<std::uint8_t>& keycodes)
{
    std::uint16_t mask = 0;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < keycodesPerModifier; ++i) {
            const std::size_t at = std::size_t(modifier * keycodesPerModifier + i);
            // A map shorter than 8 full rows ends the search with the bits found so far.
            if (at >= modifierMap.size())
                return mask;
            const std::uint8_t keycode = modifierMap[at];
            // Keycode 0 marks an unused slot in the map, so it must not count as a key.
            if (keycode != 0 && std::find(keycodes.begin(), keycodes.end(), keycode) != keycodes.end())
                mask |= std::uint16_t(1u << modifier);
        }
    }
    return mask;
}

} // namespace

int modifiersForKeys(int keys)
{
    // 0 passes and gives 0, no modifiers; 5 gives ControlMask | Mod1Mask, 0x0c.
    if (keys < 0 || keys > 7)
        return -1;
    int modifiers = 0;
    if (keys & 1)
        modifiers |= ControlMask;
    if (keys & 2)
        modifiers |= ShiftMask;
    if (keys & 4)
        modifiers |= Mod1Mask;
    return modifiers;
}

std::uint32_t keysymForKeyCode(int keyCode)
{
    // Latin letters and digits have keysyms equal to their lower-case
    // character codes.
    if (keyCode >= 'A' && keyCode <= 'Z')
        return std::uint32_t(keyCode - 'A' + 'a');
    if (keyCode >= '0' && keyCode <= '9')
        return std::uint32_t(keyCode);
    return 0;
}

std::uint16_t lockModifiers(const std::vector<std::uint8_t>& modifierMap, int keycodesPerModifier,
                            const std::vector<std::uint8_t>& numLockKeycodes,
                            const std::vector<std::uint8_t>& scrollLockKeycodes)
{
    const std::uint16_t found = modifiersHolding(modifierMap, keycodesPerModifier, numLockKeycodes) |
                                modifiersHolding(modifierMap, keycodesPerModifier, scrollLockKeycodes);
    return std::uint16_t((LockMask | found) & ~NeverLocks);
}

std::vector<std::uint16_t> lockVariants(std::uint16_t locks)
{
    std::vector<std::uint16_t> bits;
    for (std::uint16_t bit = 1; bit <= 0x80; bit <<= 1)
        if (locks & bit)
            bits.push_back(bit);
    std::vector<std::uint16_t> variants;
    // Each bit of pick switches one lock on or off: locks 0x12 gives 0, 0x02, 0x10, 0x12.
    for (unsigned pick = 0; pick < (1u << bits.size()); ++pick) {
        std::uint16_t variant = 0;
        for (std::size_t i = 0; i < bits.size(); ++i)
            if (pick & (1u << i))
                variant |= bits[i];
        variants.push_back(variant);
    }
    return variants;
}

bool matches(const Combination& combination, std::uint8_t keycode, std::uint16_t state, std::uint16_t locks)
{
    // With locks 0x12, state 0x11a leaves 0x08, which matches a combination on Mod1Mask alone.
    const std::uint16_t held = state & AllModifiers & ~locks;
    return keycode == combination.keycode && held == (combination.modifiers & ~locks);
}

} // namespace HotkeysMatch
