// Roots, rooted and scratch memory, and weak references.

#include "gc/FixedMalloc.h"
#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "gc/SystemAlloc.h"
#include "gc/internal/HeapAccess.h"

#include <new>

namespace grumel {

// Roots.

GCRoot::GCRoot(GC* gc)
{
    // The extent is settled before the root joins the collector's list, so the list does not
    // receive a root whose range is still unset.
    coverOwnAllocation();
    registerWith(gc);
}

// Widens the root from its own address to the whole FixedMalloc allocation around it, so members
// that a derived class adds are covered too. If there is no allocator, or it does not know the
// address, the extent stays as it was.
void GCRoot::coverOwnAllocation()
{
    void* start = nullptr;
    size_t size = 0;
    if (FixedMalloc* allocator = FixedMalloc::instance(); allocator && allocator->findAllocation(this, start, size)) {
        m_object = start;
        // Size and flags share one word. The bits under FlagMask are cut from the size and the
        // flags already there are kept, which is why the Extent constructor can set ExactlyTraced
        // before calling this.
        m_sizeAndFlags = (size & ~uintptr_t(FlagMask)) | (m_sizeAndFlags & FlagMask);
    }
}

GCRoot::GCRoot(GC* gc, const void* object, size_t size)
    : m_object(object)
    , m_sizeAndFlags(size & ~uintptr_t(FlagMask))
{
    registerWith(gc);
}

GCRoot::GCRoot(GC* gc, Extent extent)
    : m_sizeAndFlags(extent == Extent::ExactTracer ? uintptr_t(ExactlyTraced) : 0)
{
    coverOwnAllocation();
    registerWith(gc);
}

GCRoot::GCRoot(GC* gc, const void* object, size_t size, uintptr_t flags)
    : m_object(object)
    , m_sizeAndFlags((size & ~uintptr_t(FlagMask)) | (flags & FlagMask))
{
    registerWith(gc);
}

void* GCRoot::operator new(size_t size)
{
    return FixedMalloc::instance()->allocWithHint(size);
}

void GCRoot::operator delete(void* object)
{
    // The hint is cleared while the block is still allocated; after the free the address may
    // already belong to something else.
    FixedMalloc* allocator = FixedMalloc::instance();
    allocator->clearHint(object);
    allocator->free(object);
}

// With a null collector the root joins no list, and the destructor and set() then skip their
// collector work.
void GCRoot::registerWith(GC* gc)
{
    if (gc)
        gc->addRoot(this);
}

GCRoot::~GCRoot()
{
    // The order matters: items are removed while m_gc is still set, the extent is emptied, and
    // removeRoot() comes last because it clears m_gc. Any derived part is already destroyed here,
    // so a virtual size() call reaches the base version.
    if (m_gc) {
        m_gc->removeRootItems(this);
        m_object = nullptr;
        m_sizeAndFlags &= FlagMask;
        m_gc->removeRoot(this);
    }
}

void GCRoot::set(const void* object, size_t size)
{
    // Items made for the old extent are removed before the extent changes. The flags survive, but
    // the sentinel belonged to the old range and is dropped.
    if (m_gc)
        m_gc->removeRootItems(this);
    m_object = object;
    m_sizeAndFlags = (size & ~uintptr_t(FlagMask)) | (m_sizeAndFlags & FlagMask);
    m_sentinel = nullptr;
}

void GC::addRoot(GCRoot* root)
{
    SpinLockHolder locker(m_rootListLock);
    root->m_gc = this;
    root->m_prev = nullptr;
    root->m_next = m_roots;
    if (m_roots)
        m_roots->m_prev = root;
    m_roots = root;
}

void GC::removeRoot(GCRoot* root)
{
    SpinLockHolder locker(m_rootListLock);
    // A root with no predecessor that is not the head either is in no list, and the head is left
    // alone.
    if (root->m_prev)
        root->m_prev->m_next = root->m_next;
    else if (m_roots == root)
        m_roots = root->m_next;
    if (root->m_next)
        root->m_next->m_prev = root->m_prev;
    root->m_next = root->m_prev = nullptr;
    root->m_gc = nullptr;
}

// Rooted memory: blocks of the system allocator scanned as stack-memory roots, whose
// first word names their root.

class RootedMemoryRoot final : public GCRoot {
public:
    RootedMemoryRoot(GC* gc, void* start, size_t size)
        : GCRoot(gc, start, size, StackMemory)
        , m_start(start)
        , m_size(size)
    {
    }
    // A segment of the scratch area, or a rooted stack, is scanned up to its top when the top
    // lies in it: what lies above was released.
    size_t size() const override
    {
        // The top is read through the pointer at each call. For a 4096-byte segment, a top 256
        // bytes in gives 256 and a top at the start gives 0. A top in another segment gives the
        // full 4096, as for an older segment further down the scratch stack.
        if (m_scratchTop) {
            auto* start = static_cast<char*>(m_start);
            char* top = *m_scratchTop;
            if (top >= start && top <= start + m_size)
                return size_t(top - start);
        }
        return m_size;
    }
    void* start() const { return m_start; }
    void setSize(size_t size) { m_size = size; }
    void setScratchTop(char* const* top) { m_scratchTop = top; }

    RootedMemoryRoot* previousRooted { nullptr };
    RootedMemoryRoot* nextRooted { nullptr };

private:
    void* m_start;
    size_t m_size;
    char* const* m_scratchTop { nullptr };
};

namespace {

// Valid only for pointers returned by allocRootedMemory(), since it reads the word 8 bytes before
// them.
RootedMemoryRoot* rootOfRootedMemory(void* memory)
{
    return *reinterpret_cast<RootedMemoryRoot**>(static_cast<char*>(memory) - 8);
}

} // namespace

void* GC::allocRootedMemory(size_t size)
{
    // The second test is the tighter one: 4294967286 bytes pass and one more aborts. The first
    // catches sizes so large that adding 8 would wrap around.
    if (size > (uint64_t(1) << 32) - 9 || size + 8 > (uint64_t(1) << 32) - 2)
        abortObjectTooLarge();
    // Zeroed memory is requested because the block is a root from now on and may be scanned before
    // the caller has written to it.
    auto* block = static_cast<char*>(systemAlloc(size + 8, kSystemAllocZero));
    auto* root = new RootedMemoryRoot(this, block + 8, size);
    *reinterpret_cast<RootedMemoryRoot**>(block) = root;
    linkRootedMemory(root);
    return block + 8;
}

void* GC::allocRootedStack(size_t size, char* const* top)
{
    void* memory = allocRootedMemory(size);
    // Only the address of the top is stored, so the variable it points to must live as long as the
    // stack memory does.
    rootOfRootedMemory(memory)->setScratchTop(top);
    return memory;
}

// This list is separate from the one addRoot() keeps and takes no lock of its own.
// pinRootedMemory() walks it.
void GC::linkRootedMemory(RootedMemoryRoot* root)
{
    root->nextRooted = static_cast<RootedMemoryRoot*>(m_rootedMemory);
    if (root->nextRooted)
        root->nextRooted->previousRooted = root;
    m_rootedMemory = root;
}

void GC::unlinkRootedMemory(RootedMemoryRoot* root)
{
    // No predecessor is taken to mean the head, so unlike removeRoot() this must only be given a
    // root that is linked.
    if (root->previousRooted)
        root->previousRooted->nextRooted = root->nextRooted;
    else
        m_rootedMemory = root->nextRooted;
    if (root->nextRooted)
        root->nextRooted->previousRooted = root->previousRooted;
}

void GC::freeRootedMemory(void* memory)
{
    if (!memory)
        return;
    char* block = static_cast<char*>(memory) - 8;
    auto* root = *reinterpret_cast<RootedMemoryRoot**>(block);
    // The root is unlinked and deleted before its block is freed, so no registered root covers
    // freed memory.
    unlinkRootedMemory(root);
    delete root;
    systemFree(block);
}

void GC::pinRootedMemory()
{
    // Using size() limits the pinning to the part in use: released scratch memory and the parked
    // spare pin nothing.
    for (auto* root = static_cast<RootedMemoryRoot*>(m_rootedMemory); root; root = root->nextRooted)
        m_zeroCountTable.pinRange(root->start(), root->size());
}

// Scratch memory: last-in first-out blocks of rooted memory.

void GC::pushScratchSegment(size_t size)
{
    ScratchSegment* segment = m_spareScratch;
    if (segment && size_t(segment->end - segment->start) >= size) {
        m_spareScratch = nullptr;
        // Parking the spare set its size to 0, so the full size must be restored before it holds
        // data again. A spare that is too small stays parked while a new segment is made.
        rootOfRootedMemory(segment->start)->setSize(size_t(segment->end - segment->start));
    } else {
        segment = static_cast<ScratchSegment*>(systemAlloc(sizeof(ScratchSegment)));
        segment->start = static_cast<char*>(allocRootedMemory(size));
        segment->end = segment->start + size;
        rootOfRootedMemory(segment->start)->setScratchTop(&m_scratchTop);
    }
    segment->previous = m_scratch;
    m_scratch = segment;
    m_scratchTop = segment->start;
}

void GC::freeScratchSegment(ScratchSegment* segment)
{
    freeRootedMemory(segment->start);
    systemFree(segment);
}

void* GC::scratchAllocInNewSegment(size_t size, ScratchMark& mark)
{
    // The mark is taken before a segment may be pushed, so releasing to it also drops a segment
    // pushed for this very block.
    mark = { this, m_scratchTop };
    if (size > (uint64_t(1) << 32) - 8)
        abortObjectTooLarge();
    // Sizes are rounded up to 8 bytes, so 13 takes 16 and the top stays aligned. A block that does
    // not fit leaves the rest of the current segment unused, and one above kScratchSegmentSize
    // gets a segment of its own size.
    size = (size + 7) & ~size_t(7);
    if (!m_scratch || size > size_t(m_scratch->end - m_scratchTop))
        pushScratchSegment(size > kScratchSegmentSize ? size : kScratchSegmentSize);
    void* memory = m_scratchTop;
    m_scratchTop += size;
    return memory;
}

void GC::scratchReleaseSegments(const ScratchMark& releasedMark)
{
    // The mark may lie in the memory released here (a frame keeps its own mark).
    const ScratchMark mark = releasedMark;
    // Segments are popped until one contains the mark, both ends included. With a mark in the
    // oldest of three, the newest is popped first and then the middle one, and at most one of the
    // two stays as the spare.
    while (m_scratch && !(mark.top >= m_scratch->start && mark.top <= m_scratch->end)) {
        ScratchSegment* segment = m_scratch;
        m_scratch = segment->previous;
        // The spare waits scanned as empty; a larger one replaces it.
        if (m_spareScratch && m_spareScratch->end - m_spareScratch->start >= segment->end - segment->start) {
            freeScratchSegment(segment);
            continue;
        }
        if (m_spareScratch)
            freeScratchSegment(m_spareScratch);
        rootOfRootedMemory(segment->start)->setSize(0);
        m_spareScratch = segment;
    }
    m_scratchTop = mark.top;
}

// Running a function with the collector released and the caller's stack as a root.

struct StackRootedCall {
    GC* gc;
    void (*function)(void*);
    void* data;
};

void callStackRootedThunk(void* stackPointer, void* argument);

void callStackRootedThunk(void* stackPointer, void* argument)
{
    auto* call = static_cast<StackRootedCall*>(argument);
    GC* gc = call->gc;
    // The range runs from the stack pointer, rounded down to 8 bytes, to the top of the thread's
    // stack, so it takes in the caller's frames and the registers saved below them.
    uintptr_t start = reinterpret_cast<uintptr_t>(stackPointer) & ~uintptr_t(7);
    size_t size = threadStackTop() - start;
    RootedMemoryRoot root(gc, reinterpret_cast<void*>(start), size);
    // The stack is rooted before the lock is given up, so a collection on another thread during
    // the call still sees it. The lock is retaken before unlinking because the rooted list has no
    // lock, and the root's destructor then runs with it held.
    gc->linkRootedMemory(&root);
    GCEnterScope* scope = gc->enterScope();
    gc->unlockForThread(false, nullptr);
    call->function(call->data);
    gc->lockForThread(scope, false, false);
    gc->unlinkRootedMemory(&root);
}

void GC::callWithStackRooted(void (*function)(void* data), void* data)
{
    StackRootedCall call { this, function, data };
    // Saving the registers first puts pointers held only there into the scanned stack. The call
    // record can live in this frame because the function has returned before this does.
    callWithRegistersSaved(callStackRootedThunk, &call);
}

// Weak references.

GCWeakRef* GC::getWeakRef(const void* object)
{
    // An object has at most one weak reference, found through the table, so repeated calls return
    // the same one.
    if (auto* existing = static_cast<GCWeakRef*>(const_cast<void*>(m_weakRefTable.get(object))))
        return existing;
    uint8_t& bits = objectBitsOf(object);
    // An object the running sweep is about to reclaim gets the shared empty reference.
    if (m_collecting && !(bits & BitMarked))
        return m_emptyWeakRef;
    auto* weakRef = static_cast<GCWeakRef*>(alloc(sizeof(GCWeakRef), 0));
    weakRef->referent() = const_cast<void*>(object);
    m_weakRefTable.put(object, weakRef);
    // The object's bit mirrors its table entry and is taken back when the entry is removed. Only
    // objects in small blocks have the flag in a block header as well.
    objectBitsOf(object) |= BitHasWeakRef;
    if (!isLargeObject(object))
        static_cast<GCBlock*>(blockHeaderOf(object))->flags |= GCBlock::HasWeakRef;
    return weakRef;
}

void GC::clearWeakRef(const void* object, bool allowShrink)
{
    auto* weakRef = static_cast<GCWeakRef*>(const_cast<void*>(m_weakRefTable.remove(object, allowShrink)));
    if (!weakRef)
        return;
    // The reference object itself stays allocated; its holders read null from get() from now on.
    weakRef->referent() = nullptr;
    objectBitsOf(object) &= uint8_t(~BitHasWeakRef);
}

void* GCWeakRef::get() const
{
    void* referent = m_referent;
    if (!referent)
        return nullptr;
    // The collector is found from the referent's address, hence the null test first. Anything
    // marked here is traced when sweep() drains the mark stack after the observers.
    GC* gc = collectorOf(referent);
    // Read by a presweep observer, a referent the marking did not reach survives this
    // collection.
    if (gc->m_collecting && gc->m_presweepRunning)
        gc->markPointer(referent);
    return referent;
}

} // namespace grumel
