#pragma once

#include "gc/DeferredFree.h"

#include <cstddef>
#include <cstdint>

namespace grumel {

class FixedMalloc;

// The deferred FixedMalloc frees of one thread inside memory-protection scopes. Blocks
// are released only when no word of the thread's stack points into them, so native
// code may free a block that a caller further up still uses.
class MemProtectFreeList final : public DeferredFreeList {
public:
    static constexpr uint32_t kInitialCapacity = 1024;
    static constexpr uint32_t kSweepBytes = 100000;

    // Aborts with out of memory when the list or its first array cannot be had.
    static MemProtectFreeList* create(uintptr_t stackTop);
    static void destroy(MemProtectFreeList* list);

    void deferFree(void* pointer) override { add(pointer); }
    void add(void* pointer);
    void sweep();
    void flush();

    uint32_t count() const { return m_count; }
    uint32_t deferredBytes() const { return m_deferredBytes; }
    int nesting { 0 };

private:
    struct Entry {
        void* pointer;
        size_t size;
        uintptr_t allocator; // The FixedMalloc; bit 0 marks an entry still referenced.
    };

    MemProtectFreeList() = default;
    ~MemProtectFreeList() = default;
    void sortAndDropDuplicates();
    void freeNow(const Entry& entry);
    void markReferencedFrom(const uintptr_t* low, const uintptr_t* high);
    static void scanStack(void* stackPointer, void* argument);

    uintptr_t m_stackTop { 0 };
    uint32_t m_count { 0 };
    uint32_t m_capacity { 0 };
    uint32_t m_deferredBytes { 0 };
    Entry* m_entries { nullptr };
};

// While a thread is inside one, its FixedMalloc frees are deferred; the outermost scope
// carries them out when it ends.
class MemProtectScope {
public:
    // A stack top of 0 means the thread's own; entry points pass an address in their
    // own frame, so that only the stack below the entry is scanned.
    explicit MemProtectScope(uintptr_t stackTop = 0);
    ~MemProtectScope();
    MemProtectScope(const MemProtectScope&) = delete;
    MemProtectScope& operator=(const MemProtectScope&) = delete;

    // Frees are immediate between suspend and resume (the telemetry sampler sends data so).
    static DeferredFreeList* suspend();
    static void resume(DeferredFreeList* saved);
};

} // namespace grumel
