#pragma once

#include <cstdint>
#include <cstring>

namespace glimt::video::spark {

// Reads a Sorenson Spark picture most significant bit first. A read that would pass the end sets
// the sticky error to 4, returns 0 and does not advance; the first error stays until taken.
class SparkBitstream {
public:
    void attach(const uint8_t* data, int32_t length)
    {
        m_data = data;
        m_totalBits = static_cast<int64_t>(length) * 8;
        m_position = 0;
        m_error = 0;
    }

    int64_t remainingBits() const { return m_totalBits - m_position; }
    // The position in bits, for a caller that reads a run of codes with its own copy of it
    // (peek32At) and gives it back (seek) before any other read.
    int64_t position() const { return m_position; }
    int64_t totalBits() const { return m_totalBits; }
    void seek(int64_t position) { m_position = position; }

    // The next 32 bits without consuming them; bits past the end read as 0.
    uint32_t peek32() const { return peek32At(m_position); }

    // The 32 bits from position (within the data or at its end); bits past the end read as 0.
    uint32_t peek32At(int64_t position) const
    {
        uint32_t value = 0;
        int64_t byte = position >> 3;
        int64_t totalBytes = m_totalBits >> 3;
        if (byte + 8 <= totalBytes) {
            // Eight bytes as one big-endian word: one load where the compiler would otherwise
            // assemble them byte by byte on every read.
            uint64_t window;
            std::memcpy(&window, m_data + byte, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            window = __builtin_bswap64(window);
#endif
            return static_cast<uint32_t>(window >> (32 - (position & 7)));
        }
        for (int k = 0; k < 5; ++k) {
            uint32_t next = byte + k < totalBytes ? m_data[byte + k] : 0;
            if (k < 4)
                value = value << 8 | next;
            else
                value = (value << (position & 7)) | (next >> (8 - (position & 7)));
        }
        return value;
    }

    uint32_t readBits(int count)
    {
        if (count > remainingBits()) {
            fail(4);
            return 0;
        }
        uint32_t value = peek32() >> (32 - count);
        m_position += count;
        return value;
    }
    bool readBit() { return readBits(1) != 0; }
    void skip(int count) { m_position += count; }

    void fail(uint32_t code)
    {
        if (!m_error)
            m_error = code;
    }
    bool hasError() const { return m_error != 0; }
    uint32_t takeError()
    {
        uint32_t error = m_error;
        m_error = 0;
        return error;
    }

private:
    const uint8_t* m_data { nullptr };
    int64_t m_totalBits { 0 };
    int64_t m_position { 0 };
    uint32_t m_error { 0 };
};

} // namespace glimt::video::spark
