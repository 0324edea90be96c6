#pragma once

#include "foundation/net/PeerRandomSource.h"

#include <cstdint>
#include <utility>

namespace peer {

// The base of every object of the peer-to-peer engine. A new object holds one reference, its
// creator's; the last release destroys it. Counts are plain integers: every engine object
// belongs to the protocol thread.
class RefCounted : public foundation::PeerObject {
public:
    // Null does nothing.
    static void retain(RefCounted* object)
    {
        if (object)
            ++object->m_referenceCount;
    }
    // Null does nothing; the object is destroyed when its count reaches exactly 0.
    static void release(RefCounted* object);
    // The object while it still has a reference after this release; null when this release
    // destroyed it or when its count was already 0 or below (then nothing happens). Callers that
    // pinned an object around a callback learn from it whether the object survived.
    static RefCounted* releaseChecked(RefCounted* object);
};

// An owning pointer for C++ callers: adopts the reference it is given and releases it at the
// end. Engine objects themselves keep plain pointers, as the ownership convention says.
template<typename T>
class RefPtr {
public:
    RefPtr() = default;
    explicit RefPtr(T* adopted)
        : m_object(adopted)
    {
    }
    RefPtr(const RefPtr& other)
        : m_object(other.m_object)
    {
        RefCounted::retain(m_object);
    }
    RefPtr(RefPtr&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    RefPtr& operator=(RefPtr other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~RefPtr() { RefCounted::release(m_object); }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object; }
    // Hands the reference to the caller.
    T* leak() { return std::exchange(m_object, nullptr); }

private:
    T* m_object { nullptr };
};

// A new object of T whose first reference the pointer owns.
template<typename T, typename... Args>
RefPtr<T> makeRef(Args&&... args)
{
    return RefPtr<T>(new T(std::forward<Args>(args)...));
}

} // namespace peer
