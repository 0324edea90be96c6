#pragma once

// A byte buffer in network byte order: the writer grows as it writes, the reader records a read
// past the end in a sticky flag so that a decoder reads a whole unit and checks once.

#include <cstdint>
#include <memory>

namespace netconn {

class BigEndianBuffer {
public:
    // String forms of writeString and readString: a 16-bit or a 32-bit length before the bytes.
    static constexpr int kShortString = 2;
    static constexpr int kLongString = 12;

    // A writer: owns its bytes, starts empty.
    BigEndianBuffer() = default;
    // A reader over bytes it does not own.
    BigEndianBuffer(const uint8_t* data, int32_t size);
    ~BigEndianBuffer();

    BigEndianBuffer(const BigEndianBuffer&) = delete;
    BigEndianBuffer& operator=(const BigEndianBuffer&) = delete;

    // Room for n more bytes at the position; false (and the buffer as it was) when memory runs out.
    bool ensure(int32_t n);

    bool writeU8(uint8_t value);
    bool writeU16(uint16_t value);
    bool writeU32(uint32_t value);
    bool writeDouble(double value);
    // kShortString or kLongString; any other kind writes nothing. No terminating zero.
    bool writeString(const char* text, int kind);
    bool writeBytes(const uint8_t* bytes, int32_t n);

    // A tag record whose header endTag writes once its content is known: the short form is one
    // 16-bit word id x 64 | length (length below 63), the long form id x 64 + 63 and a 32-bit length.
    enum class TagForm { Short, Long };
    bool beginTag(int16_t id, TagForm);
    void endTag();

    // Reads past the end set overrun, still advance the position and give 0.
    uint8_t readU8();
    uint16_t readU16();
    uint32_t readU32();
    double readDouble();
    // A new NUL-terminated copy (empty on overrun, null only when memory runs out); kShortString
    // reads a 16-bit length, any other kind a 32-bit one.
    std::unique_ptr<char[]> readString(int kind);
    // The tag id, or -1 on overrun; length receives the content length.
    int32_t readTagHeader(int32_t& length);

    bool overrun() const { return m_overrun; }
    const uint8_t* data() const { return m_data; }
    int32_t position() const { return m_position; }
    int32_t capacity() const { return m_capacity; }
    void setPosition(int32_t position) { m_position = position; }

private:
    // The bytes of a read of n at the position, or null after marking the overrun.
    const uint8_t* take(int32_t n);

    bool m_overrun { false };
    bool m_ownsBuffer { true };
    uint8_t* m_data { nullptr };
    int32_t m_position { 0 };
    int32_t m_capacity { 0 };
    int16_t m_tagId { 0 };
    int32_t m_tagStart { 0 };
    bool m_tagLong { false };
};

} // namespace netconn
