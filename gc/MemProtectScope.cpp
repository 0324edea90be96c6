/*
 * Holds back FixedMalloc frees while a scope is open and carries them out once the stack no longer
 * refers to the blocks. The outermost scope installs a list as the heap's record, and nested
 * scopes only raise its nesting count. When the list fills up or enough bytes gather, a sweep
 * sorts it, scans the stack and frees what was not found. The end of the outermost scope frees the
 * remainder without a scan. Each real free runs with the record detached, or it would be deferred
 * again.
 */
#include "gc/MemProtectScope.h"

#include "gc/FixedMalloc.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"
#include "gc/internal/HeapAccess.h"
#include "gc/internal/Sanitizer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace grumel {

MemProtectFreeList* MemProtectFreeList::create(uintptr_t stackTop)
{
    void* memory = systemAlloc(sizeof(MemProtectFreeList), kSystemAllocCanFail);
    auto* entries = static_cast<Entry*>(systemAlloc(kInitialCapacity * sizeof(Entry), kSystemAllocCanFail));
    if (!memory || !entries)
        abortOutOfMemory();
    auto* list = new (memory) MemProtectFreeList();
    list->m_stackTop = stackTop ? stackTop : threadStackTop();
    list->m_capacity = kInitialCapacity;
    list->m_entries = entries;
    return list;
}

void MemProtectFreeList::destroy(MemProtectFreeList* list)
{
    systemFree(list->m_entries);
    list->~MemProtectFreeList();
    systemFree(list);
}

void MemProtectFreeList::add(void* pointer)
{
    // Sweeping comes before growing: the array doubles, from 1024 to 2048 at first, only if the
    // sweep left it full.
    if (m_count >= m_capacity || m_deferredBytes >= kSweepBytes) {
        GC* gc = threadCurrentCollector();
        TelemetrySpan span(".memprotect.Sweep", gc && gc->isOwnedByCurrentThread() ? gc->telemetry() : nullptr);
        sweep();
    }
    FixedMalloc* allocator = FixedMalloc::instance();
    // The size is taken now, while the block is still allocated, because the scan needs it to
    // recognise pointers into the middle.
    size_t size = allocator->size(pointer);
    if (m_count >= m_capacity) {
        auto* entries = static_cast<Entry*>(systemAlloc(size_t(m_capacity) * 2 * sizeof(Entry), kSystemAllocCanFail));
        if (!entries) {
            // The deferred blocks may be in use; freeing them is unsafe and keeping them
            // has no room: stop.
            std::fprintf(stderr, "memory protection: no room for deferred frees\n");
            std::abort();
        }
        std::copy(m_entries, m_entries + m_count, entries);
        systemFree(m_entries);
        m_entries = entries;
        m_capacity *= 2;
    }
    m_entries[m_count++] = { pointer, size, reinterpret_cast<uintptr_t>(allocator) };
    m_deferredBytes += uint32_t(size);
}

// The binary search in markReferencedFrom() needs this order, and dropping duplicates keeps a
// block from being freed twice.
void MemProtectFreeList::sortAndDropDuplicates()
{
    std::sort(m_entries, m_entries + m_count, [](const Entry& a, const Entry& b) { return a.pointer < b.pointer; });
    Entry* end = std::unique(
        m_entries, m_entries + m_count, [](const Entry& a, const Entry& b) { return a.pointer == b.pointer; });
    m_count = uint32_t(end - m_entries);
}

void MemProtectFreeList::freeNow(const Entry& entry)
{
    // The real free must not come back here.
    GCHeap* heap = GCHeap::instance();
    DeferredFreeList* saved = heap->memProtectRecord();
    heap->setMemProtectRecord(nullptr);
    reinterpret_cast<FixedMalloc*>(entry.allocator & ~uintptr_t(1))->free(entry.pointer);
    heap->setMemProtectRecord(saved);
}

GC_NO_SANITIZE void MemProtectFreeList::markReferencedFrom(const uintptr_t* low, const uintptr_t* high)
{
    for (const uintptr_t* word = low; word < high; word++) {
        // Any word may be a pointer. For a block at 0x1000 of size 0x40, the value 0x1020 marks
        // it, while 0x1040 is one past the end and does not.
        uintptr_t value = *word;
        // The last entry starting at or below the value.
        Entry* found = std::upper_bound(m_entries, m_entries + m_count, value,
            [](uintptr_t v, const Entry& entry) { return v < reinterpret_cast<uintptr_t>(entry.pointer); });
        if (found == m_entries)
            continue;
        Entry& entry = found[-1];
        if (value < reinterpret_cast<uintptr_t>(entry.pointer) + entry.size)
            entry.allocator |= 1;
    }
}

void MemProtectFreeList::scanStack(void* stackPointer, void* argument)
{
    auto* list = static_cast<MemProtectFreeList*>(argument);
    auto* low = reinterpret_cast<const uintptr_t*>(reinterpret_cast<uintptr_t>(stackPointer) & ~uintptr_t(7));
    list->markReferencedFrom(low, reinterpret_cast<const uintptr_t*>(list->m_stackTop & ~uintptr_t(7)));
}

void MemProtectFreeList::sweep()
{
    sortAndDropDuplicates();
    // Registers are saved to the stack first, so a block referenced only from a register is found
    // as well.
    callWithRegistersSaved(scanStack, this);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_count; i++) {
        Entry entry = m_entries[i];
        // Marked entries lose their mark and move to the front, so the next sweep starts with
        // clean allocator pointers.
        if (entry.allocator & 1) {
            entry.allocator &= ~uintptr_t(1);
            m_entries[kept++] = entry;
        } else {
            freeNow(entry);
        }
    }
    m_count = kept;
    // Kept blocks no longer count towards the threshold. Otherwise 100000 bytes of blocks still in
    // use would cause a sweep on every add.
    m_deferredBytes = 0;
}

void MemProtectFreeList::flush()
{
    // A block deferred twice is freed once.
    sortAndDropDuplicates();
    for (uint32_t i = 0; i < m_count; i++)
        freeNow(m_entries[i]);
    m_count = 0;
    m_deferredBytes = 0;
}

MemProtectScope::MemProtectScope(uintptr_t stackTop)
{
    GCHeap* heap = GCHeap::instance();
    auto* list = static_cast<MemProtectFreeList*>(heap->memProtectRecord());
    // Only the scope that creates the list decides the stack top; a nested scope's argument is
    // ignored.
    if (!list) {
        list = MemProtectFreeList::create(stackTop);
        heap->setMemProtectRecord(list);
    }
    list->nesting++;
}

MemProtectScope::~MemProtectScope()
{
    GCHeap* heap = GCHeap::instance();
    if (!heap)
        return;
    auto* list = static_cast<MemProtectFreeList*>(heap->memProtectRecord());
    if (!list || --list->nesting > 0)
        return;
    // The list is detached before it is flushed and destroyed, so no later free can reach it.
    heap->setMemProtectRecord(nullptr);
    list->flush();
    MemProtectFreeList::destroy(list);
}

DeferredFreeList* MemProtectScope::suspend()
{
    GCHeap* heap = GCHeap::instance();
    DeferredFreeList* saved = heap->memProtectRecord();
    // The list keeps its entries and nesting count, and the caller must hand the result to
    // resume(). A scope opened in between finds no record and works with a list of its own.
    heap->setMemProtectRecord(nullptr);
    return saved;
}

void MemProtectScope::resume(DeferredFreeList* saved)
{
    GCHeap::instance()->setMemProtectRecord(saved);
}

} // namespace grumel
