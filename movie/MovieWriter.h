#pragma once

#include "foundation/geometry/Geometry.h"

#include <cstddef>
#include <cstdint>

namespace movie {

// Writes a small uncompressed movie in memory: a growable byte buffer with a bit writer and
// one open tag at a time. An image or a sound load becomes such a movie around its data, which
// the movie's own parser then reads as if it had been downloaded. A failed allocation makes
// every later write a no-op: the movie comes out short and its parser rejects it.
class MovieWriter {
public:
    MovieWriter() = default;
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // Room for n more bytes: double while at most 64 KB, then 64 KB steps, at least 256, and
    // n + 1 KB more when that is still short.
    bool reserve(size_t n);
    void putByte(uint8_t value);
    void putU16(uint32_t value);
    void putU32(uint32_t value);
    void putBytes(const uint8_t* bytes, size_t count);
    // The low n bits of value, most significant first.
    void putBits(uint32_t value, int n);
    // Emits a pending partial byte, its unused low bits zero.
    void flushBits();
    // 5 bits of field width (the largest coordinate's bit length plus a sign bit, at least 15),
    // then the four coordinates.
    void putRect(const foundation::SRECT& rect);
    // A 16-bit placeholder; for the long form the caller writes the 32-bit one next.
    void beginTag(int code, bool longForm);
    // The header of the open tag, with its length, over the placeholder.
    void finishTag();
    // One straight-edge shape record along one axis; a step beyond 0x7FFF is split.
    void putStraightEdge(int32_t delta, bool vertical);
    // A bitmap fill matrix of scale 20 on both axes: one image pixel per twip unit of 1/20.
    void putBitmapFillMatrix();

    // Overwrites bytes already written.
    void patchU16(size_t offset, uint32_t value);
    void patchU32(size_t offset, uint32_t value);

    const uint8_t* data() const { return m_buf; }
    size_t length() const { return m_len; }
    bool failed() const { return m_failed; }
    // Starts again on the same buffer.
    void rewind();

    // The bit length of a non-negative value (0 for 0).
    static int bitLength(uint32_t value);

private:
    int32_t m_bitsFree { 8 };
    uint32_t m_bitAccum { 0 };
    uint8_t* m_buf { nullptr };
    size_t m_len { 0 };
    size_t m_capacity { 0 };
    int m_tagCode { 0 };
    size_t m_tagStart { 0 };
    bool m_longForm { false };
    bool m_failed { false };
};

// A fixed window over a byte stream: writes that do not fit in the free space are dropped
// whole; peeks copy without consuming; reads wrap at the capacity.
class RingBuffer {
public:
    explicit RingBuffer(int32_t capacity);
    ~RingBuffer();
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    int32_t unread() const { return m_count; }
    int32_t freeSpace() const { return m_capacity - m_count; }
    bool write(const uint8_t* bytes, int32_t count);
    // Copies count bytes from offset past the read position; false when fewer are unread.
    bool peek(uint8_t* out, int32_t offset, int32_t count) const;
    bool read(uint8_t* out, int32_t count, bool consume);
    void consume(int32_t count);

private:
    uint8_t* m_data;
    int32_t m_capacity;
    // The first unread byte's index, and how many are unread after it (wrapping).
    int32_t m_readPos { 0 };
    int32_t m_count { 0 };
};

} // namespace movie
