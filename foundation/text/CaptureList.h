#pragma once

#include <cstddef>
#include <cstdint>

namespace foundation {

// One piece of text owned by the regular-expression text routines: bytes of the runtime
// allocator, not NUL-terminated.
class CapturedText {
public:
    CapturedText() = default;
    virtual ~CapturedText() { clear(); }
    CapturedText(const CapturedText&) = delete;
    CapturedText& operator=(const CapturedText&) = delete;

    // Frees the bytes and leaves the piece empty; the routines do so before they store a
    // new block into a result piece.
    void clear();

    static void* operator new(size_t size);
    static void operator delete(void* object);

    uint8_t* data { nullptr };
    int32_t length { 0 };
};

// The pieces captured by the regular-expression text routines, which fill it and grow it
// beyond its first 10 entries. Only the first count items are meaningful; null items are
// allowed among them. The list owns its pieces.
class CaptureList {
public:
    static constexpr uint32_t kInitialCapacity = 10;

    CaptureList();
    virtual ~CaptureList();
    CaptureList(const CaptureList&) = delete;
    CaptureList& operator=(const CaptureList&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* object);

    uint32_t count { 0 };
    uint32_t capacity { kInitialCapacity };
    CapturedText** items;
};

} // namespace foundation
