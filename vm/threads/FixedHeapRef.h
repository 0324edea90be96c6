#pragma once

// Objects shared between isolates live outside every collected heap and are kept alive by an
// atomic reference count: FixedHeapRCObject is their base, FixedHeapRef one counted reference.

#include <atomic>
#include <cstdint>
#include <utility>

namespace pondrak {

class FixedHeapRCObject {
public:
    FixedHeapRCObject() = default;
    FixedHeapRCObject(const FixedHeapRCObject&) = delete;
    FixedHeapRCObject& operator=(const FixedHeapRCObject&) = delete;

    void incrementRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // The thread that drops the last reference destroys the object.
    void decrementRef()
    {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            destroy();
    }
    int32_t refCount() const { return m_refCount.load(std::memory_order_acquire); }

protected:
    virtual ~FixedHeapRCObject() = default;
    virtual void destroy() { delete this; }

private:
    std::atomic<int32_t> m_refCount { 0 };
};

template <typename T> class FixedHeapRef {
public:
    FixedHeapRef() = default;
    explicit FixedHeapRef(T* object) { set(object); }
    FixedHeapRef(const FixedHeapRef& other) { set(other.m_object); }
    FixedHeapRef(FixedHeapRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) { }
    ~FixedHeapRef() { release(); }
    FixedHeapRef& operator=(const FixedHeapRef& other)
    {
        set(other.m_object);
        return *this;
    }
    FixedHeapRef& operator=(FixedHeapRef&& other) noexcept
    {
        if (this != &other) {
            release();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }
    FixedHeapRef& operator=(T* object)
    {
        set(object);
        return *this;
    }

    // Takes the new reference before dropping the old one, so that storing the same object is safe.
    void set(T* object)
    {
        if (object)
            object->incrementRef();
        T* old = std::exchange(m_object, object);
        if (old)
            old->decrementRef();
    }
    void release() { set(nullptr); }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object { nullptr };
};

} // namespace pondrak
