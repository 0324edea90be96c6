#pragma once

#include <atomic>
#include <cstdint>

namespace foundation {

// A native object whose reference count is shared between threads: the count changes
// only by atomic operations, and the release that takes it to zero destroys the object
// through its virtual destructor.
class FixedHeapRCObject {
public:
    virtual ~FixedHeapRCObject() = default;

    void incRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // Destroys the object when this was the last reference.
    void decRef()
    {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    uint32_t refCount() const { return m_refCount.load(std::memory_order_relaxed); }

private:
    std::atomic<uint32_t> m_refCount { 0 };
};

// An owning handle of a FixedHeapRCObject: holds one reference while it points at one.
template <typename T> class FixedHeapRef {
public:
    FixedHeapRef() = default;
    explicit FixedHeapRef(T* object) { assign(object); }
    FixedHeapRef(const FixedHeapRef& other) { assign(other.m_object); }
    FixedHeapRef& operator=(const FixedHeapRef& other)
    {
        if (this != &other) {
            T* previous = m_object;
            assign(other.m_object);
            release(previous);
        }
        return *this;
    }
    virtual ~FixedHeapRef()
    {
        // The field is cleared before the release, which may run the object's destructor.
        T* object = m_object;
        m_object = nullptr;
        release(object);
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object; }

private:
    void assign(T* object)
    {
        m_object = object;
        if (object)
            object->incRef();
    }
    static void release(T* object)
    {
        if (object)
            object->decRef();
    }

    T* m_object { nullptr };
};

} // namespace foundation
