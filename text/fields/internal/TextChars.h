#pragma once

#include <cstdint>

namespace textfields {

// A line end: a line feed ends a paragraph, a carriage return is a soft break.
inline bool isLineEnd(uint16_t c)
{
    return c == 10 || c == 13;
}

// The halves of a surrogate pair: carets and selections never stand between them.
inline bool isHighSurrogate(uint16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

inline bool isLowSurrogate(uint16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The spaces that layout keeps at the end of a line.
inline bool isTrailingSpace(uint16_t c)
{
    return c == 32 || c == 160;
}

// ASCII letters compared without regard to case.
inline bool equalsNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a);
        unsigned char y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return false;
        if (!x)
            return true;
    }
}

} // namespace textfields
