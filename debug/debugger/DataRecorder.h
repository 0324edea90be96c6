#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace debugger {

// The growable byte buffer in which the player composes its messages to the debugger and in
// which the connection gathers the debugger's frames. Every put appends at the end, integers
// little-endian. The buffer never shrinks: reset keeps the allocation.
class DataRecorder {
public:
    static constexpr int32_t kInitialCapacity = 1024;

    DataRecorder();
    virtual ~DataRecorder();
    DataRecorder(const DataRecorder&) = delete;
    DataRecorder& operator=(const DataRecorder&) = delete;

    // Room for n more bytes. Growth takes n + twice the bytes in use + 8192, so that a run of
    // small appends reallocates rarely; a capacity past the signed 32-bit range stops the process.
    void reserve(size_t n);
    void putU8(uint8_t value);
    void putU16(uint16_t value);
    void putU32(uint32_t value);
    void putU64(uint64_t value);
    // The 64 bits of the double as a u64.
    void putDouble(double value);
    void putBytes(const void* bytes, size_t n);
    // The text and its 0 byte; null gives one 0 byte.
    void putCString(const char* text);
    // UTF-8 text and its 0 byte; an empty text gives one 0 byte.
    void putString(const std::string& text);
    // A frame header: the body length and the message type.
    void putHeader(uint32_t bodyLength, uint32_t type)
    {
        putU32(bodyLength);
        putU32(type);
    }
    // Removes the first n bytes (all when n is past the end), moving the rest to the start.
    void consume(size_t n);
    // Zeros the whole capacity and empties the buffer.
    void reset();

    const uint8_t* data() const { return m_data; }
    int32_t length() const { return m_length; }
    int32_t capacity() const { return m_capacity; }

private:
    uint8_t* m_data;
    int32_t m_capacity;
    int32_t m_length { 0 };
};

} // namespace debugger
