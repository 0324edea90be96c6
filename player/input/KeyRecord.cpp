#include "player/input/KeyRecord.h"

namespace player::input {

namespace {

// Special-key identities with their key codes (left, right, home, end, insert, delete, clear, backspace,
// enter, up, down, page up, page down, tab, escape, pause, caps lock, num lock, scroll lock, space, the
// three system keys, shift, control, command, alt).
const struct {
    int32_t id;
    int32_t code;
} kSpecialKeys[] = { { 1, 37 }, { 2, 39 }, { 3, 36 }, { 4, 35 }, { 5, 45 }, { 6, 46 }, { 7, 12 }, { 8, 8 }, { 13, 13 },
    { 14, 38 }, { 15, 40 }, { 16, 33 }, { 17, 34 }, { 18, 9 }, { 19, 27 }, { 22, 19 }, { 23, 20 }, { 24, 144 },
    { 25, 145 }, { 32, 32 }, { 56, 91 }, { 57, 92 }, { 58, 93 }, { 101, 16 }, { 102, 17 }, { 103, 15 }, { 104, 18 } };

int32_t specialKeyCode(int32_t id)
{
    for (const auto& key : kSpecialKeys) {
        if (key.id == id)
            return key.code;
    }
    if (id >= 41 && id <= 55)
        return id + 71; // F1 to F15
    if (id >= 59 && id <= 90)
        return 0x1000000 + (id - 59); // the remote-control keys
    return -1;
}

// Punctuation off the keypad: the key of the US layout that makes it (shifted digits on their digit).
const struct {
    const char* characters;
    int32_t code;
} kPunctuationKeys[] = { { ")", 48 }, { "!", 49 }, { "@", 50 }, { "#", 51 }, { "$", 52 }, { "%", 53 }, { "^", 54 },
    { "&", 55 }, { "*", 56 }, { "(", 57 }, { ";:", 186 }, { "=+", 187 }, { ",<", 188 }, { "-_", 189 }, { ".>", 190 },
    { "/?", 191 }, { "`~", 192 }, { "[{", 219 }, { "\\|", 220 }, { "]}", 221 }, { "'\"", 222 } };

// Characters 33 to 126 off the keypad.
int32_t characterKeyCode(int32_t c)
{
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 65;
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return c;
    for (const auto& key : kPunctuationKeys) {
        for (const char* p = key.characters; *p; ++p) {
            if (*p == c)
                return key.code;
        }
    }
    return c;
}

} // namespace

int32_t GlimtKey::keyCode()
{
    if (cachedKeyCode != -1)
        return cachedKeyCode;
    int32_t code;
    if (special) {
        code = specialKeyCode(keyId);
        if (code == -1)
            return -1;
    } else if (numpad) {
        if (keyId >= '0' && keyId <= '9')
            code = keyId - '0' + 96;
        else if (keyId >= '*' && keyId <= '/')
            code = keyId - '*' + 106;
        else
            code = 0;
    } else if (keyId >= 33 && keyId <= 126) {
        code = characterKeyCode(keyId);
    } else {
        code = keyId;
    }
    cachedKeyCode = code;
    return code;
}

} // namespace player::input
