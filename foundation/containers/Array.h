#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace foundation {

// A growable native array of plain elements (pointers, as a rule); not the script class of
// the same name. Its storage comes from the system allocator.
void* arrayAllocateStorage(uint64_t bytes);
void arrayFreeStorage(void* storage);

template <typename T> class Array {
    static_assert(std::is_trivially_copyable_v<T>, "Array moves its elements as bytes");

public:
    // bulkCopy carries the whole old block over on growth; otherwise only the used entries.
    explicit Array(bool bulkCopy = false)
        : m_bulkCopy(bulkCopy)
    {
    }
    virtual ~Array() { arrayFreeStorage(m_items); }

    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;

    // Sets the count to n, growing the capacity first when it is smaller: to n from an
    // empty array, else to the smallest multiple of twice the capacity above n. Owners
    // reserve room with resize(8) followed by resize(0).
    void resize(uint32_t n)
    {
        if (m_capacity < n)
            growTo(m_capacity ? (n / (2 * static_cast<uint64_t>(m_capacity)) + 1) * 2 * m_capacity : n);
        m_count = n;
    }

    T& operator[](uint32_t index) { return m_items[index]; }
    const T& operator[](uint32_t index) const { return m_items[index]; }
    uint32_t count() const { return m_count; }
    uint32_t capacity() const { return m_capacity; }

private:
    void growTo(uint64_t capacity)
    {
        T* items = static_cast<T*>(arrayAllocateStorage(capacity * sizeof(T)));
        if (m_items) {
            if (m_bulkCopy)
                std::memcpy(items, m_items, m_capacity * sizeof(T));
            else
                for (uint32_t i = 0; i < m_count; ++i)
                    items[i] = m_items[i];
        }
        arrayFreeStorage(m_items);
        m_items = items;
        m_capacity = static_cast<uint32_t>(capacity);
    }

    T* m_items { nullptr };
    uint32_t m_count { 0 };
    uint32_t m_capacity { 0 };
    bool m_bulkCopy;
};

} // namespace foundation
