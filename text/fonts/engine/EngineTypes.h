#pragma once

// The shared pieces of the font engine: the first-error status cell, the allocator every
// engine object takes its memory from, the two fixed-point types with their arithmetic and
// the bounded byte-string helpers.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace fontengine {

// 0 means no error; otherwise the code of the first error recorded since the cell was cleared.
// A code is (site << 16) | (module << 8) | kind.
using EngineStatus = int32_t;

using Fixed16_16 = int32_t;
using Fixed21_11 = int32_t;
using Fixed2_30 = int32_t;

// Error kinds (low byte of a code).
enum EngineErrorKind : int32_t {
    ErrorOutOfMemory = 0x01,
    ErrorIndexRange = 0x02,
    ErrorInvalidArgument = 0x03,
    ErrorUnsupportedFormat = 0x04,
    ErrorMissingTable = 0x05,
    ErrorReadOutOfRange = 0x06,
    ErrorMalformedFont = 0x07,
    ErrorOutputBuffer = 0x0E,
    ErrorLimitExceeded = 0x0F,
    ErrorCoordinateRange = 0x11,
};

inline constexpr int32_t errorKind(int32_t code) { return code & 0xFF; }

// Stores the code when the cell exists and holds no error: the first error wins.
inline void setFirstError(EngineStatus* cell, int32_t code)
{
    if (cell && *cell == 0)
        *cell = code;
}

// The memory of the engine. The first four members are its operations; each gets the record
// itself as self. query answers settings for keys 0 to 3 (0 for any other key).
struct EngineAllocator {
    void* (*alloc)(EngineAllocator* self, size_t size);
    void* (*realloc)(EngineAllocator* self, void* pointer, size_t size);
    void (*free)(EngineAllocator* self, void* pointer);
    int32_t (*query)(EngineAllocator* self, int32_t key);
};

// An allocator over the process heap, for hosts and tests that have no heap of their own.
EngineAllocator* plainEngineAllocator();

// The process heap with a ceiling: a request above `limit` bytes fails as an exhausted heap
// would. It records the largest request, so a caller can see what one glyph cost.
struct BoundedEngineAllocator : EngineAllocator {
    explicit BoundedEngineAllocator(size_t limit);
    size_t limit;
    size_t largestRequest { 0 };
};

// Allocation helpers for engine objects: construct in memory from the allocator, or give null.
template<typename T, typename... Args>
T* engineNew(EngineAllocator* allocator, Args&&... args)
{
    void* memory = allocator->alloc(allocator, sizeof(T));
    if (!memory)
        return nullptr;
    return new (memory) T(std::forward<Args>(args)...);
}

template<typename T>
void engineDelete(EngineAllocator* allocator, T* object)
{
    if (!object)
        return;
    object->~T();
    allocator->free(allocator, object);
}

// Zero-filled memory for count elements of a plain type, or null.
template<typename T>
T* engineAllocArray(EngineAllocator* allocator, size_t count)
{
    if (count > SIZE_MAX / sizeof(T))
        return nullptr;
    size_t size = count * sizeof(T);
    auto* memory = static_cast<T*>(allocator->alloc(allocator, size ? size : 1));
    if (memory) {
        auto* bytes = reinterpret_cast<unsigned char*>(memory);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = 0;
    }
    return memory;
}

inline void engineFree(EngineAllocator* allocator, void* pointer)
{
    if (pointer)
        allocator->free(allocator, pointer);
}

// Fixed-point arithmetic. Products and quotients round to nearest with halves toward positive
// infinity and saturate to the 32-bit range; division by zero gives the extreme of the
// dividend's sign.
Fixed16_16 fixedMul(int32_t a, int32_t b);
Fixed16_16 fixedDiv(int32_t a, int32_t b);
int32_t fixedMulDiv(int32_t a, int32_t b, int32_t c);
Fixed21_11 fixed11Mul(int32_t a, int32_t b);
Fixed21_11 fixed11Div(int32_t a, int32_t b);
int32_t fixed11MulDiv(int32_t a, int32_t b, int32_t c);

// A Fixed21_11 value to an integer, halves rounded toward positive infinity.
inline int32_t fixed11Round(Fixed21_11 value) { return static_cast<int32_t>((static_cast<int64_t>(value) + 0x400) >> 11); }

// The integer font-unit value of k/2048 em.
inline int32_t emFraction2048(int32_t unitsPerEm, int32_t k)
{
    return fixed11Round(fixed11Mul(static_cast<int32_t>(static_cast<uint32_t>(unitsPerEm) << 11), k));
}

// Bounded byte strings.
size_t boundedStrLen(const char* text, size_t maximum);
int boundedCompare(const char* first, size_t firstLength, const char* second, size_t secondLength);
int boundedCopy(void* destination, size_t destinationSize, const void* source, size_t count);

// Four characters as an OpenType tag, the first in the most significant byte.
inline constexpr uint32_t makeTag(char a, char b, char c, char d)
{
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d));
}

} // namespace fontengine
