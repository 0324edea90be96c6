#include "player/input/KeyRecord.h"

namespace player::input {

namespace {

int32_t specialKeyCode(int32_t id)
{
    switch (id) {
    case 1: return 37;
    case 2: return 39;
    case 3: return 36;
    case 4: return 35;
    case 5: return 45;
    case 6: return 46;
    case 7: return 12;
    case 8: return 8;
    case 13: return 13;
    case 14: return 38;
    case 15: return 40;
    case 16: return 33;
    case 17: return 34;
    case 18: return 9;
    case 19: return 27;
    case 22: return 19;
    case 23: return 20;
    case 24: return 144;
    case 25: return 145;
    case 32: return 32;
    case 56: return 91;
    case 57: return 92;
    case 58: return 93;
    case 101: return 16;
    case 102: return 17;
    case 103: return 15;
    case 104: return 18;
    default: break;
    }
    if (id >= 41 && id <= 55)
        return id + 71; // F1 to F15
    if (id >= 59 && id <= 90)
        return 0x1000000 + (id - 59); // the remote-control keys
    return -1;
}

// Characters 33 to 126 off the keypad: the key of the US layout that makes them.
int32_t characterKeyCode(int32_t c)
{
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 65;
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return c;
    switch (c) {
    case ')': return 48;
    case '!': return 49;
    case '@': return 50;
    case '#': return 51;
    case '$': return 52;
    case '%': return 53;
    case '^': return 54;
    case '&': return 55;
    case '*': return 56;
    case '(': return 57;
    case ';': case ':': return 186;
    case '=': case '+': return 187;
    case ',': case '<': return 188;
    case '-': case '_': return 189;
    case '.': case '>': return 190;
    case '/': case '?': return 191;
    case '`': case '~': return 192;
    case '[': case '{': return 219;
    case '\\': case '|': return 220;
    case ']': case '}': return 221;
    case '\'': case '"': return 222;
    default: return c;
    }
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
