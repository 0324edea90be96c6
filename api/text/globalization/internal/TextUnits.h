#pragma once

#include <cstdint>

namespace apitext {

// The units of a text before its first NUL, within length.
inline int32_t unitsBeforeNul(const char16_t* text, int32_t length)
{
    int32_t used = 0;
    while (used < length && text[used])
        ++used;
    return used;
}

} // namespace apitext
