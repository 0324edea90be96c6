#pragma once

#include <cstdint>

namespace player::input {

// One key stroke as the platform reports it.
struct GlimtKey {
    GlimtKey() = default;
    // packed: the flag byte in bits 0-7, the down byte in bits 8-15, keyLocation in the high 32 bits.
    GlimtKey(
        int32_t keyId, bool special, bool shift, bool second, bool third, bool fourth, bool numpad, uint64_t packed)
        : keyId(keyId)
        , special(special)
        , shift(shift)
        , secondModifier(second)
        , thirdModifier(third)
        , noTextInput(fourth)
        , numpad(numpad)
        , flag(packed & 0xFF)
        , down((packed >> 8) & 0xFF)
        , keyLocation(static_cast<int32_t>(packed >> 32))
    {
    }

    // The script key code, computed once (an unknown special identity gives -1, not kept).
    int32_t keyCode();

    int32_t keyId { 0 };
    int32_t cachedKeyCode { -1 };
    bool special { false };
    bool shift { false };
    bool secondModifier { false };
    bool thirdModifier { false };
    // Set by the platform: the press produces no text input.
    bool noTextInput { false };
    bool numpad { false };
    bool flag { false };
    bool down { false };
    int32_t keyLocation { 0 };
    // The security context of the text field that had focus at key down (0: none).
    int securityContext { 0 };
};

// Special-key identities the player acts on.
enum SpecialKey : int32_t {
    kKeyLeft = 1,
    kKeyRight = 2,
    kKeyDelete = 6,
    kKeyBackspace = 8,
    kKeyClear = 7,
    kKeyCut = 9,
    kKeyCopy = 10,
    kKeyPaste = 11,
    kKeySelectAll = 12,
    kKeyEnter = 13,
    kKeyUp = 14,
    kKeyDown = 15,
    kKeyTab = 18,
    kKeyEscape = 19,
    kKeySpace = 32,
    kKeyMenu = 77,
    kKeyBack = 81,
};

} // namespace player::input
