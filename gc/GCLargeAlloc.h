#pragma once

#include "gc/GCAlloc.h"

namespace grumel {

// Objects above 1968 bytes: each gets whole pages of its own, with a header that begins
// like a small-object block header 48 bytes before the object.
class GCLargeAlloc final : public GCAllocBase {
public:
    static constexpr size_t kLargestRequest = 0xFFFFEFCF;
    // Freed objects of at most so many pages, the last so many of them, keep their pages
    // for the next object of the same size, uncleared: a list or table that grows one step
    // at a time frees a block of about the size a later step asks for, and the page heap
    // would clear each block as it is freed where that object clears only what it does not
    // write itself.
    static constexpr size_t kRecycledPagesAtMost = 8;
    static constexpr size_t kRecycledBlocks = 4;

    GCLargeAlloc(GC* gc, int partition);
    ~GCLargeAlloc() override;

    void* alloc(size_t size, int flags);
    void free(void* item) override;
    // Gives the block of a dead object back: kept for reuse when it is small enough and
    // there is room, else to the page heap.
    void releaseBlock(LargeObjectHeader* header);
    size_t recycledBlocks() const { return m_recycledCount; }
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
    void* takeRecycled(size_t pages, bool zero);
    // The list of live objects is doubly linked: an explicit free unlinks in constant time.
    void link(LargeObjectHeader* header);
    void unlink(LargeObjectHeader* header);

    struct Recycled {
        void* block;
        size_t pages;
    };
    Recycled m_recycled[kRecycledBlocks] {};
    size_t m_recycledCount { 0 };
    LargeObjectHeader* m_first { nullptr };
    bool m_sweeping { false };
    uint64_t m_totalBytes { 0 };
    GC* m_gc;
    int m_partition;
};

} // namespace grumel
