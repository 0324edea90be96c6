/*
 * Composes and drains a byte queue held in one contiguous system allocation. The put methods end
 * in putBytes, which makes room through reserve before it copies and advances the length, while
 * consume takes bytes off the front. Growth replaces the block, so a pointer from data() does not
 * survive an append that needs more room.
 */
#include "debug/debugger/DataRecorder.h"

#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"

#include <cstring>

namespace debugger {

DataRecorder::DataRecorder()
    : m_data(static_cast<uint8_t*>(grumel::systemAlloc(kInitialCapacity)))
    , m_capacity(kInitialCapacity)
{
    std::memset(m_data, 0, size_t(m_capacity));
}

DataRecorder::~DataRecorder()
{
    grumel::systemFree(m_data);
}

void DataRecorder::reserve(size_t n)
{
    if (uint64_t(m_length) + n <= uint64_t(m_capacity))
        return;
    // With 1000 bytes in use and a capacity of 1024, asking for 100 gives 100 + 2000 + 8192 =
    // 10292. The sum is 64-bit so that the limit is tested before narrowing to int32_t.
    uint64_t grown = uint64_t(n) + 2 * uint64_t(m_length) + 8192;
    if (grown > uint64_t(INT32_MAX))
        grumel::GCHeap::abortObjectTooLarge();
    auto* block = static_cast<uint8_t*>(grumel::systemAlloc(size_t(grown)));
    // Copies the whole old capacity, not just the bytes in use, so together with the memset every
    // byte of the new block is initialised.
    std::memcpy(block, m_data, size_t(m_capacity));
    std::memset(block + m_capacity, 0, size_t(grown) - size_t(m_capacity));
    grumel::systemFree(m_data);
    m_data = block;
    m_capacity = int32_t(grown);
}

// The source must not lie inside this buffer, since reserve may free the old block before the
// copy.
void DataRecorder::putBytes(const void* bytes, size_t n)
{
    if (!n)
        return;
    reserve(n);
    std::memcpy(m_data + m_length, bytes, n);
    m_length += int32_t(n);
}

void DataRecorder::putU8(uint8_t value)
{
    putBytes(&value, 1);
}

void DataRecorder::putU16(uint16_t value)
{
    uint8_t bytes[2] = { uint8_t(value), uint8_t(value >> 8) };
    putBytes(bytes, 2);
}

void DataRecorder::putU32(uint32_t value)
{
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
    putBytes(bytes, 4);
}

void DataRecorder::putU64(uint64_t value)
{
    putU32(uint32_t(value));
    putU32(uint32_t(value >> 32));
}

void DataRecorder::putDouble(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Going through putU64 keeps the byte order independent of the host.
    putU64(bits);
}

void DataRecorder::putCString(const char* text)
{
    if (text)
        putBytes(text, std::strlen(text));
    putU8(0);
}

void DataRecorder::putString(const std::string& text)
{
    // A text with an inner 0 byte would end early at the other side; send what it would read.
    putCString(text.c_str());
}

void DataRecorder::consume(size_t n)
{
    if (n >= size_t(m_length)) {
        m_length = 0;
        return;
    }
    m_length -= int32_t(n);
    // The ranges can overlap, hence memmove. With 10 bytes held and 4 consumed, the 6 left move to
    // the start.
    std::memmove(m_data, m_data + n, size_t(m_length));
}

void DataRecorder::reset()
{
    std::memset(m_data, 0, size_t(m_capacity));
    m_length = 0;
}

} // namespace debugger
