#pragma once

// AMF0 values written as bytes: the markers and payload forms every AMF0 message of a stream
// or connection is made of, big endian, onto a growable buffer. What goes into the values is
// the caller's; this writes their form.

#include "net/connections/BigEndianBuffer.h"

#include <cstdint>
#include <string_view>

namespace netconn {

enum class Amf0Type : uint8_t {
    Number = 0,
    Boolean = 1,
    String = 2,
    Object = 3,
    MovieClip = 4,
    Null = 5,
    Undefined = 6,
    Reference = 7,
    EcmaArray = 8,
    ObjectEnd = 9,
    StrictArray = 10,
    Date = 11,
    LongString = 12,
    Unsupported = 13,
    RecordSet = 14,
    XmlDocument = 15,
    TypedObject = 16,
    Amf3Value = 17,
};

class Amf0Output {
public:
    // Texts of this many bytes or more take the long-string form.
    static constexpr size_t kLongStringFrom = 65536;

    explicit Amf0Output(BigEndianBuffer& buffer)
        : m_buffer(buffer)
    {
    }

    // A member name: a 16-bit length and the bytes, no marker; cut to 65535 bytes.
    void name(std::string_view text);
    void number(double value);
    void boolean(bool value);
    // The short form below 65536 bytes, else the long one.
    void string(std::string_view text);
    void null() { marker(Amf0Type::Null); }
    void beginObject() { marker(Amf0Type::Object); }
    void beginEcmaArray(uint32_t count);
    // The empty name and the end marker, closing an object or an ECMA array.
    void endObject();
    // The count is followed by that many values without names and no end.
    void beginStrictArray(uint32_t count);
    // An AMF3 byte array behind the switch marker.
    void amf3ByteArray(const uint8_t* bytes, uint32_t length);

    void numberMember(std::string_view member, double value)
    {
        name(member);
        number(value);
    }
    void stringMember(std::string_view member, std::string_view text)
    {
        name(member);
        string(text);
    }

private:
    void marker(Amf0Type type) { m_buffer.writeU8(uint8_t(type)); }

    BigEndianBuffer& m_buffer;
};

} // namespace netconn
