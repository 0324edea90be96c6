#pragma once

#include <cstddef>
#include <cstdint>

namespace glimt::jxr {

// The byte store under everything the JPEG XR code reads or writes: either a growable
// owned buffer (starting at 64 KiB) or a borrowed read-only byte range. On top of the byte
// position it keeps one bit buffer, most significant bit first: the encoder writes bits into
// it and the decoder reads bits from it. Reading past the end yields 0xFF bytes, never a read
// outside the borrowed range.
class JxrStream {
public:
    JxrStream() = default;
    // A read-only stream over the caller's bytes (borrowed, not copied).
    JxrStream(const uint8_t* bytes, size_t length);
    ~JxrStream();
    JxrStream(const JxrStream&) = delete;
    JxrStream& operator=(const JxrStream&) = delete;

    static constexpr int32_t initialCapacity = 65536;

    // Byte level.
    int32_t write(const uint8_t* bytes, int32_t n);
    // Makes room for `needed` bytes; false when the buffer cannot grow.
    bool reserve(int32_t needed);
    // Moves to a byte (whence 0 start, 1 current, 2 from the end); an owned buffer grows to
    // hold it, or -6 when it cannot; a borrowed one stops at its last byte.
    int32_t seek(int64_t offset, int whence);

    // Bit writer.
    void putBit(uint32_t bit);
    void putBits(uint32_t value, int n);
    void putByte(uint8_t byte);
    void putUInt16(uint32_t value);
    void putUInt32(uint32_t value);
    void putVLWEsc(uint64_t value);
    void padToByte();
    void flushBits();
    void endHeader();
    void resetWriter();
    // Appends the bytes of another stream (or a range) at the current bit position; false,
    // with nothing appended, when the buffer cannot grow to hold them.
    bool appendStream(const JxrStream& source);
    bool appendBytes(const uint8_t* bytes, int32_t count);

    // Bit reader.
    void resetReader();
    void alignReader();
    void rewindReader();
    void seekCoded(uint64_t offset);
    // The bit readers run for every coefficient: inline, with whole bytes pulled in out of line.
    uint32_t getBit()
    {
        if (m_readCount == 0)
            pullBytes(1);
        --m_readCount;
        return uint32_t(m_readBits >> m_readCount) & 1;
    }
    uint32_t getBits(int n) // n up to 32
    {
        if (n <= 0)
            return 0;
        if (m_readCount < n)
            pullBytes(n);
        m_readCount -= n;
        return uint32_t((m_readBits >> m_readCount) & ((uint64_t(1) << n) - 1));
    }
    uint32_t getUInt32() { return getBits(32); }
    uint64_t getVLWEsc();
    uint32_t getQPIndex(int sets, int32_t& error);
    uint32_t peekBits(int n)
    {
        if (m_readCount < n)
            pullBytes(n);
        return uint32_t((m_readBits >> (m_readCount - n)) & ((uint64_t(1) << n) - 1));
    }
    // Passes over n bits that a peekBits of at least n has just brought in.
    void skipBits(int n) { m_readCount -= n; }
    // Takes the reading position of another reader over borrowed bytes: a second reader of the
    // same data.
    void copyReader(const JxrStream& other);

    const uint8_t* data() const { return m_borrowed ? m_borrowed : m_buffer; }
    int32_t size() const { return m_size; }
    int32_t position() const { return m_position; }
    int64_t byteCount() const { return m_byteCount; }
    bool isBorrowed() const { return m_borrowed != nullptr; }
    // True once the reader has asked for bytes past the end of the data.
    bool readPastEnd() const { return m_readPastEnd; }

private:
    uint8_t nextByte();
    // Pulls whole bytes into the read bits until at least n are unread.
    void pullBytes(int n);
    void storePendingByte();

    const uint8_t* m_borrowed { nullptr };
    uint8_t* m_buffer { nullptr };
    int32_t m_size { 0 };
    int32_t m_position { 0 };
    int32_t m_capacity { 0 };
    // Writing: the pending byte, filled from bit 7 down, and the bits already in it (0..8;
    // 8 is a full byte not yet stored). Reading: whole bytes are pulled into m_readBits and
    // m_readCount bits of it are still unread.
    uint8_t m_bitBuffer { 0 };
    int32_t m_bitCount { 0 };
    uint64_t m_readBits { 0 };
    int32_t m_readCount { 0 };
    int64_t m_byteCount { 0 };
    bool m_readPastEnd { false };
};

} // namespace glimt::jxr
