#pragma once

#include "gc/GC.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace pondrak::testing {

// A growing list of atoms or managed pointers that a test keeps across allocations, in rooted
// memory of its collector: scanned and pinned as the stack is, so neither a collection nor a
// zero-count reap frees what it holds. A std::vector's storage is memory the collector does not
// see, and the collector's stress mode frees such values at the next allocation.
// The list goes before its collector does.
template <typename T> class RootedValues {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) == sizeof(void*), "an atom or a pointer");

public:
    explicit RootedValues(grumel::GC* gc, size_t capacity = 16)
        : m_gc(gc)
    {
        reserve(capacity);
    }
    ~RootedValues() { m_gc->freeRootedMemory(m_values); }
    RootedValues(const RootedValues&) = delete;
    RootedValues& operator=(const RootedValues&) = delete;

    void push_back(T value)
    {
        if (m_count == m_capacity)
            reserve(m_capacity * 2);
        m_values[m_count++] = value;
    }
    void clear()
    {
        std::memset(static_cast<void*>(m_values), 0, m_count * sizeof(T));
        m_count = 0;
    }

    size_t size() const { return m_count; }
    T& operator[](size_t index) { return m_values[index]; }
    T operator[](size_t index) const { return m_values[index]; }
    T* data() { return m_values; }
    T* begin() { return m_values; }
    T* end() { return m_values + m_count; }
    const T* begin() const { return m_values; }
    const T* end() const { return m_values + m_count; }

private:
    // The new memory is rooted before the old is let go, so the values stay seen throughout.
    void reserve(size_t capacity)
    {
        if (capacity < 1)
            capacity = 1;
        auto* values = static_cast<T*>(m_gc->allocRootedMemory(capacity * sizeof(T)));
        if (m_values) {
            std::memcpy(static_cast<void*>(values), m_values, m_count * sizeof(T));
            m_gc->freeRootedMemory(m_values);
        }
        m_values = values;
        m_capacity = capacity;
    }

    grumel::GC* m_gc;
    T* m_values { nullptr };
    size_t m_count { 0 };
    size_t m_capacity { 0 };
};

} // namespace pondrak::testing
