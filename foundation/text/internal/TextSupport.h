#pragma once

#include <cstdint>
#include <cstring>

namespace foundation {

// Helpers shared by the text classes of the foundation.

namespace textsupport {

// A size that cannot be represented: the heap's too-large abort, which unwinds to the thread's entry frame
// (or ends the process without one).
[[noreturn]] void abortTooLargeRequest();

// A length whose terminator no longer fits: the heap's out-of-memory abort, or the end of the process when
// there is no heap.
[[noreturn]] void abortOutOfMemory();

// The legacy engine's NaN.
// FIXME: use the shared numeric utilities once they exist.
inline double legacyNaN()
{
    uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline bool isHighSurrogate(uint32_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}
inline bool isLowSurrogate(uint32_t u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Zero-filled block of count elements of size bytes from the runtime allocator; a byte size above 32 bits
// is a too-large request.
void* allocZeroed(uint64_t count, uint64_t size);

// A new unit array of the UTF-16 text in bytes, which need not be aligned for units, up to its zero unit;
// each unit byte-swapped when swap is set.
uint16_t* unitsFromBytes(const char* bytes, bool swap);

template <typename T> T* allocArray(uint64_t count)
{
    return static_cast<T*>(allocZeroed(count, sizeof(T)));
}

} // namespace textsupport

} // namespace foundation
