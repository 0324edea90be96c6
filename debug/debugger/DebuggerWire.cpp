#include "debug/debugger/DebuggerWire.h"

#include <cstring>

namespace debugger {

uint64_t MessageReader::readLittleEndian(size_t size)
{
    if (m_failed || m_length - m_position < size) {
        m_failed = true;
        return 0;
    }
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value |= uint64_t(m_bytes[m_position + i]) << (8 * i);
    m_position += size;
    return value;
}

double MessageReader::readDouble()
{
    uint64_t bits = readU64();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::optional<std::string> MessageReader::readString()
{
    if (m_failed)
        return std::nullopt;
    const void* end = std::memchr(m_bytes + m_position, 0, m_length - m_position);
    if (!end) {
        m_failed = true;
        return std::nullopt;
    }
    size_t size = size_t(static_cast<const uint8_t*>(end) - (m_bytes + m_position));
    std::string text(reinterpret_cast<const char*>(m_bytes + m_position), size);
    m_position += size + 1;
    return text;
}

bool MessageReader::skip(size_t n)
{
    if (m_failed || m_length - m_position < n) {
        m_failed = true;
        return false;
    }
    m_position += n;
    return true;
}

bool FrameAssembler::append(const uint8_t* bytes, size_t length, const FrameSink& sink)
{
    if (m_broken)
        return false;
    m_buffer.putBytes(bytes, length);
    while (m_buffer.length() >= 4) {
        MessageReader header(m_buffer.data(), 4);
        uint32_t bodyLength = header.readU32();
        if (bodyLength > kMaximumFrameBody) {
            m_broken = true;
            m_buffer.reset();
            return false;
        }
        uint64_t frameLength = uint64_t(bodyLength) + 8;
        if (uint64_t(m_buffer.length()) < frameLength)
            return true;
        std::vector<uint8_t> frame(m_buffer.data() + 4, m_buffer.data() + frameLength);
        m_buffer.consume(size_t(frameLength));
        sink(std::move(frame));
    }
    return true;
}

} // namespace debugger
