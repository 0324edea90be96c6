/*
 * Turns values into AMF0 bytes on the caller's buffer, a marker byte first and then the payload;
 * member names alone carry no marker. Nesting is not tracked, so the caller must write names and
 * values in order and close each object or ECMA array with endObject.
 */
#include "net/connections/Amf0Output.h"

#include "foundation/numeric/U29.h"

#include <algorithm>

namespace netconn {

void Amf0Output::name(std::string_view text)
{
    size_t length = std::min<size_t>(text.size(), 65535);
    m_buffer.writeU16(uint16_t(length));
    m_buffer.writeBytes(reinterpret_cast<const uint8_t*>(text.data()), int32_t(length));
}

void Amf0Output::number(double value)
{
    marker(Amf0Type::Number);
    m_buffer.writeDouble(value);
}

void Amf0Output::boolean(bool value)
{
    marker(Amf0Type::Boolean);
    m_buffer.writeU8(value ? 1 : 0);
}

void Amf0Output::string(std::string_view text)
{
    // 65535 bytes is the most a 16-bit length can tell, so name() never cuts a text sent from
    // here.
    if (text.size() < kLongStringFrom) {
        marker(Amf0Type::String);
        name(text);
        return;
    }
    // The buffer's lengths are 32-bit signed: a longer text cannot be held and writes nothing.
    if (text.size() > 0x7FFFFFF0)
        return;
    marker(Amf0Type::LongString);
    m_buffer.writeU32(uint32_t(text.size()));
    m_buffer.writeBytes(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

void Amf0Output::beginEcmaArray(uint32_t count)
{
    marker(Amf0Type::EcmaArray);
    m_buffer.writeU32(count);
}

void Amf0Output::endObject()
{
    // An empty name followed by the end marker: bytes 00 00 09.
    m_buffer.writeU16(0);
    marker(Amf0Type::ObjectEnd);
}

void Amf0Output::beginStrictArray(uint32_t count)
{
    marker(Amf0Type::StrictArray);
    m_buffer.writeU32(count);
}

void Amf0Output::amf3ByteArray(const uint8_t* bytes, uint32_t length)
{
    // AMF3 lengths are 29-bit integers holding length x 2 + 1 (the inline flag).
    constexpr uint32_t kAmf3ByteArray = 0x0C;
    // Keeps length * 2 + 1 within 29 bits, and refuses before the marker so no partial value is
    // left. Three bytes give the header 7.
    if (length >= (1u << 28))
        return;
    marker(Amf0Type::Amf3Value);
    m_buffer.writeU8(kAmf3ByteArray);
    uint8_t u29[4];
    m_buffer.writeBytes(u29, int32_t(foundation::encodeU29(length * 2 + 1, u29)));
    m_buffer.writeBytes(bytes, int32_t(length));
}

} // namespace netconn
