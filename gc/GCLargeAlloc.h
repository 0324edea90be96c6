#pragma once

#include "gc/GCAlloc.h"

namespace grumel {

// Objects above 1968 bytes: each gets whole pages of its own, with a header that begins
// like a small-object block header 48 bytes before the object.
class GCLargeAlloc final : public GCAllocBase {
public:
    static constexpr size_t kLargestRequest = 0xFFFFEFCF;

    GCLargeAlloc(GC* gc, int partition);
    ~GCLargeAlloc() override;

    void* alloc(size_t size, int flags);
    void free(void* item) override;
    void clearMarks();
    void finalize();

    uint64_t totalBytes() const { return m_totalBytes; }
    bool isSweeping() const { return m_sweeping; }
    LargeObjectHeader* firstObject() const { return m_first; }

    static size_t pagesFor(size_t usableSize) { return (usableSize + kLargeObjectHeaderSize) / kGCBlockSize; }
    static void* objectOf(LargeObjectHeader* header)
    {
        return reinterpret_cast<char*>(header) + kLargeObjectHeaderSize;
    }

private:
    LargeObjectHeader* m_first { nullptr };
    bool m_sweeping { false };
    uint64_t m_totalBytes { 0 };
    GC* m_gc;
    int m_partition;
};

} // namespace grumel
