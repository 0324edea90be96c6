/*
 * Keeps elements in one block that grows through the allocator's realloc and is freed by release
 * or the destructor. init must come before the first growth, since growing uses the allocator. A
 * failed growth or a bad index to insert or remove leaves the contents and count as they were and
 * reports to the status cell.
 */
#pragma once

// A growable array of plain elements whose memory comes from an EngineAllocator and whose
// failures are recorded in a status cell.

#include "text/fonts/engine/EngineTypes.h"

#include <cstring>
#include <type_traits>

namespace fontengine {

template<typename T>
class EngineArray {
    // Elements are moved as raw bytes by realloc and memmove, so no constructor or destructor runs
    // for them.
    static_assert(std::is_trivially_copyable_v<T>);

public:
    EngineArray() = default;
    EngineArray(const EngineArray&) = delete;
    EngineArray& operator=(const EngineArray&) = delete;
    ~EngineArray() { release(); }

    void init(EngineAllocator* allocator, EngineStatus* status)
    {
        m_allocator = allocator;
        m_status = status;
    }

    uint32_t count() const { return m_count; }
    T* data() { return m_buffer; }
    const T* data() const { return m_buffer; }

    // Grows the buffer to exactly n elements and sets the count to n.
    bool reserve(uint32_t n)
    {
        // A smaller n only lowers the count and keeps the memory. Elements gained by a larger n
        // are not initialised, so write them before reading.
        if (n > m_capacity && !grow(n))
            return false;
        m_count = n;
        return true;
    }

    // Growth may move the buffer, so pointers from data() and references to elements do not
    // survive it.
    bool append(const T& value)
    {
        if (m_count == m_capacity && !grow(m_capacity + growthStep))
            return false;
        m_buffer[m_count++] = value;
        return true;
    }

    // An index equal to the count appends. With 5 elements and index 2, the last three move up one
    // slot.
    bool insert(uint32_t index, const T& value)
    {
        if (index > m_count) {
            setFirstError(m_status, 0x00D62B02);
            return false;
        }
        if (m_count == m_capacity && !grow(m_capacity + growthStep))
            return false;
        std::memmove(m_buffer + index + 1, m_buffer + index, (m_count - index) * sizeof(T));
        m_buffer[index] = value;
        ++m_count;
        return true;
    }

    void remove(uint32_t index)
    {
        if (index >= m_count) {
            setFirstError(m_status, 0x00F72B02);
            return;
        }
        std::memmove(m_buffer + index, m_buffer + index + 1, (m_count - index - 1) * sizeof(T));
        --m_count;
    }

    // A bad index still yields a usable reference, the first element or a zeroed fallback, so
    // callers must look at the status to notice it.
    T& at(uint32_t index)
    {
        if (index >= m_count) {
            setFirstError(m_status, 0x00982B02);
            static T fallback {};
            fallback = T {};
            return m_count ? m_buffer[0] : fallback;
        }
        return m_buffer[index];
    }

    // Unchecked, unlike at: the index must be below the count.
    T& operator[](uint32_t index) { return m_buffer[index]; }
    const T& operator[](uint32_t index) const { return m_buffer[index]; }

    // Keeps the buffer for reuse.
    void clear() { m_count = 0; }

    void release()
    {
        if (m_buffer)
            m_allocator->free(m_allocator, m_buffer);
        m_buffer = nullptr;
        m_count = m_capacity = 0;
    }

private:
    static constexpr uint32_t growthStep = 10;

    bool grow(uint32_t capacity)
    {
        // The result is tested before m_buffer changes, so on failure the array still holds its
        // old block.
        void* grown = m_allocator->realloc(m_allocator, m_buffer, size_t(capacity) * sizeof(T));
        if (!grown) {
            setFirstError(m_status, 0x00642B01);
            return false;
        }
        m_buffer = static_cast<T*>(grown);
        m_capacity = capacity;
        return true;
    }

    EngineAllocator* m_allocator { nullptr };
    EngineStatus* m_status { nullptr };
    T* m_buffer { nullptr };
    uint32_t m_count { 0 };
    uint32_t m_capacity { 0 };
};

} // namespace fontengine
