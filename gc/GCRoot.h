#pragma once

#include <cstddef>
#include <cstdint>

namespace grumel {

class GC;

// A registered range of memory outside the collector that is scanned conservatively
// for managed pointers, or a root object with an exact tracer of its own.
class GCRoot {
public:
    enum Flags : uintptr_t {
        StackMemory = 0x1, // The size comes from size(); scanned only in the final mark.
        ExactlyTraced = 0x2, // The collector calls gcTrace instead of scanning.
        FlagMask = 0x3,
    };
    enum class Extent { OwnAllocation, ExactTracer };

    // A root over the whole FixedMalloc allocation that holds the root object itself,
    // so that every field of a native object deriving from it is scanned. The object is
    // built with constructWithHint, which lets the lookup succeed during construction.
    explicit GCRoot(GC* gc);
    // A root over an explicit range; a null collector leaves it unregistered.
    GCRoot(GC* gc, const void* object, size_t size);
    // A root over its own allocation, flagged exactly traced for Extent::ExactTracer:
    // then its gcTrace marks its references instead of a scan.
    GCRoot(GC* gc, Extent extent);
    virtual bool gcTrace(GC* gc, size_t cursor) { return false; }
    virtual ~GCRoot();
    GCRoot(const GCRoot&) = delete;
    GCRoot& operator=(const GCRoot&) = delete;

    // Changes the range; pending mark-stack items of the old range are removed first.
    void set(const void* object, size_t size);

    // Roots made with new live in FixedMalloc, named as its hint while they are built.
    static void* operator new(size_t size);
    static void operator delete(void* object);
    static void* operator new(size_t, void* place) { return place; }

    GC* gc() const { return m_gc; }
    const void* object() const { return m_object; }
    size_t storedSize() const { return m_sizeAndFlags & ~uintptr_t(FlagMask); }
    bool isStackMemory() const { return m_sizeAndFlags & StackMemory; }
    bool isExactlyTraced() const { return m_sizeAndFlags & ExactlyTraced; }
    uintptr_t* sentinel() const { return m_sentinel; }
    void setSentinel(uintptr_t* sentinel) { m_sentinel = sentinel; }
    GCRoot* next() const { return m_next; }

protected:
    // For stack-memory roots: the current size of the range.
    GCRoot(GC* gc, const void* object, size_t size, uintptr_t flags);
    virtual size_t size() const { return storedSize(); }

private:
    friend class GC;
    void registerWith(GC* gc);
    void coverOwnAllocation();

    GC* m_gc { nullptr };
    GCRoot* m_next { nullptr };
    GCRoot* m_prev { nullptr };
    const void* m_object { nullptr };
    uintptr_t m_sizeAndFlags { 0 };
    uintptr_t* m_sentinel { nullptr };
};

// Told before and after every sweep and every zero-count reap of its collector.
class GCObserver {
public:
    explicit GCObserver(GC* gc);
    virtual ~GCObserver();
    GCObserver(const GCObserver&) = delete;
    GCObserver& operator=(const GCObserver&) = delete;

    virtual void beforeSweep() { }
    virtual void afterSweep() { }
    virtual void beforeReap() { }
    virtual void afterReap() { }
    // Told of each object a reap destroys. This one marks the observer as not listening, so
    // that reaps stop asking it: an override must not call it.
    virtual void beforeReapObject(void* object);

    GC* gc() const { return m_gc; }

private:
    friend class GC;
    GC* m_gc;
    GCObserver* m_next { nullptr };
    GCObserver* m_prev { nullptr };
    // Set once beforeReapObject is found not overridden.
    bool m_ignoresReapedObjects { false };
};

} // namespace grumel
