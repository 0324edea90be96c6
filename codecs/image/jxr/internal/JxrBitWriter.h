#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace glimt::jxr {

// The encoder's bit writer for tile packets, most significant bit first: bits gather in a
// 64-bit word and leave it 32 at a time, so that a field costs a shift and an or. A packet is
// padded to a byte and then copied whole into the codestream.
class JxrBitWriter {
public:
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
            if (m_size == m_bytes.size())
                m_bytes.resize(m_bytes.size() * 2 + 64);
            m_bytes[m_size++] = uint8_t(m_word >> m_count);
        }
    }

    // The bytes of a finished packet.
    const uint8_t* data() const { return m_bytes.data(); }
    size_t size() const { return m_size; }

    void clear()
    {
        m_size = 0;
        m_word = 0;
        m_count = 0;
    }

private:
    void storeWord(uint32_t word)
    {
        if (m_size + 4 > m_bytes.size())
            m_bytes.resize(m_bytes.size() * 2 + 64);
        uint8_t bytes[4] = { uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word) };
        std::memcpy(m_bytes.data() + m_size, bytes, 4);
        m_size += 4;
    }

    std::vector<uint8_t> m_bytes;
    size_t m_size { 0 };
    uint64_t m_word { 0 };
    int m_count { 0 };
};

} // namespace glimt::jxr
