#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace glimt::jxr {

// The encoder's bit writer for tile packets, most significant bit first: bits gather in a
// 64-bit word and leave it 32 at a time, so that a field costs a shift and an or. A packet is
// padded to a byte and then copied whole into the codestream.
class JxrBitWriter {
public:
    JxrBitWriter() = default;
    ~JxrBitWriter() { std::free(m_bytes); }
    JxrBitWriter(const JxrBitWriter&) = delete;
    JxrBitWriter& operator=(const JxrBitWriter&) = delete;
    JxrBitWriter(JxrBitWriter&& other) noexcept
        : m_bytes(std::exchange(other.m_bytes, nullptr))
        , m_capacity(std::exchange(other.m_capacity, 0))
        , m_size(std::exchange(other.m_size, 0))
        , m_word(other.m_word)
        , m_count(other.m_count)
        , m_failed(other.m_failed)
    {
    }
    JxrBitWriter& operator=(JxrBitWriter&&) = delete;

    // Writes the low `n` bits of `value` (n from 0 to 32).
    void putBits(uint32_t value, int n)
    {
        if (n <= 0)
            return;
        uint64_t bits = n == 32 ? value : value & ((1u << n) - 1);
        m_word = (m_word << n) | bits;
        m_count += n;
        if (m_count >= 32) {
            m_count -= 32;
            storeWord(uint32_t(m_word >> m_count));
        }
    }

    void putBit(uint32_t bit) { putBits(bit ? 1 : 0, 1); }

    // Zero bits up to the next byte boundary, and every whole byte into the buffer.
    void finishPacket()
    {
        putBits(0, (8 - m_count % 8) % 8);
        while (m_count >= 8) {
            m_count -= 8;
            if (m_size == m_capacity && !grow())
                return;
            m_bytes[m_size++] = uint8_t(m_word >> m_count);
        }
    }

    // The bytes of a finished packet.
    const uint8_t* data() const { return m_bytes; }
    // True once the buffer could not grow: the packet lost bytes.
    bool failed() const { return m_failed; }
    size_t size() const { return m_size; }

    void clear()
    {
        m_failed = false;
        m_size = 0;
        m_word = 0;
        m_count = 0;
    }

private:
    void storeWord(uint32_t word)
    {
        if (m_size + 4 > m_capacity && !grow())
            return;
        uint8_t bytes[4] = { uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word) };
        std::memcpy(m_bytes + m_size, bytes, 4);
        m_size += 4;
    }

    // Doubles the buffer, its new bytes left unset (they are written before they are read).
    // When it cannot, the packet is marked failed and writing starts over in what there is.
    bool grow()
    {
        size_t capacity = m_capacity * 2 + 4096;
        auto* grown = static_cast<uint8_t*>(std::realloc(m_bytes, capacity));
        if (!grown) {
            m_failed = true;
            m_size = 0;
            return m_capacity >= 4;
        }
        m_bytes = grown;
        m_capacity = capacity;
        return true;
    }

    uint8_t* m_bytes { nullptr };
    size_t m_capacity { 0 };
    size_t m_size { 0 };
    uint64_t m_word { 0 };
    int m_count { 0 };
    bool m_failed { false };
};

} // namespace glimt::jxr
