/*
 * Makes short-lived, zero-terminated copies of script strings in UTF-8 or UTF-16 and maps
 * positions between characters and UTF-8 bytes. The constructors measure the result, allocate it
 * in the string's own collector and convert; the destructors free it. Null and empty strings share
 * one static buffer, so c_str() is never null for them. The indexed variant walks the finished
 * copy from a cursor that both conversions share and move.
 */
#include "vm/core/StackString.h"

#include "foundation/text/TextEncoding.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "vm/core/String.h"
#include "vm/core/UnicodeUtils.h"

#include <cstring>

namespace pondrak {

namespace {

// The text of every null or empty string; never freed.
char16_t s_emptyText[1] = { 0 };

void* allocCopy(const String* string, int64_t bytes)
{
    // Callers compute the size in 64 bits, so a long string reaches this test without wrapping:
    // 2^30 UTF-16 units need 2^31 + 2 bytes and abort here.
    if (bytes >= (int64_t(1) << 31))
        grumel::GCHeap::abortObjectTooLarge();
    return grumel::collectorOf(string)->alloc(size_t(bytes), 0);
}

void freeCopy(const void* data)
{
    // The shared empty text is static storage and must not reach the collector's free.
    if (data != s_emptyText)
        grumel::GC::freeObject(const_cast<void*>(data));
}

// Bytes of the UTF-8 sequence a lead byte starts.
int32_t sequenceLength(uint8_t lead)
{
    if (lead < 0x80)
        return 1;
    // The lead's low six bits grow with the length: 0xC3 gives 0x03 and 2 bytes, 0xE2 gives 0x22
    // and 3, 0xF0 gives 0x30 and 4.
    uint8_t low = lead & 0x3F;
    return low < 0x20 ? 2 : low < 0x30 ? 3 : low < 0x38 ? 4 : low < 0x3C ? 5 : 6;
}

} // namespace

int32_t utf16Length(const char16_t* units)
{
    static_assert(sizeof(char16_t) == sizeof(uint16_t));
    if (!units)
        return 0;
    return foundation::utf16Length(reinterpret_cast<const uint16_t*>(units));
}

StackUTF8String::StackUTF8String(String* string)
    : m_data(reinterpret_cast<char*>(s_emptyText))
    , m_length(0)
{
    if (!string || string->isEmpty())
        return;
    int32_t length = string->length();
    if (string->is16Bit()) {
        // The first call has no output and only measures; a negative answer leaves an empty copy.
        int32_t bytes = utf16ToUtf8(string->utf16Chars(), length, nullptr, 0);
        m_length = bytes < 0 ? 0 : bytes;
        m_data = static_cast<char*>(allocCopy(string, int64_t(m_length) + 1));
        utf16ToUtf8(string->utf16Chars(), length, reinterpret_cast<uint8_t*>(m_data), m_length);
        m_data[m_length] = 0;
        return;
    }
    const uint8_t* units = string->latin1Chars();
    int64_t expanding = 0;
    if (!string->isSevenBit()) {
        // The top bit is 1 just for units from 0x80 up, and each of those takes one byte more in
        // UTF-8.
        for (int32_t i = 0; i < length; i++)
            expanding += units[i] >> 7;
        // The scan found only ASCII; noting it on the string spares later copies the scan.
        if (!expanding)
            string->setSevenBit();
    }
    int64_t total = int64_t(length) + expanding;
    m_data = static_cast<char*>(allocCopy(string, total + 1));
    m_length = int32_t(total);
    if (!expanding) {
        std::memcpy(m_data, units, size_t(length));
    } else {
        char* out = m_data;
        for (int32_t i = 0; i < length; i++) {
            // A unit from 0x80 up becomes two bytes: 0xE9 gives 0xC3 0xA9.
            uint8_t b = units[i];
            if (b < 0x80) {
                *out++ = char(b);
                continue;
            }
            *out++ = char(0xC0 | (b >> 6));
            *out++ = char(0x80 | (b & 0x3F));
        }
    }
    m_data[m_length] = 0;
}

StackUTF8String::~StackUTF8String()
{
    freeCopy(m_data);
}

StackUTF16String::StackUTF16String(String* string)
    : m_data(s_emptyText)
    , m_length(0)
{
    if (!string || string->isEmpty())
        return;
    m_length = string->length();
    m_data = static_cast<char16_t*>(allocCopy(string, (int64_t(m_length) + 1) * 2));
    if (string->is16Bit()) {
        std::memcpy(m_data, string->utf16Chars(), size_t(m_length) * 2);
    } else {
        const uint8_t* units = string->latin1Chars();
        for (int32_t i = 0; i < m_length; i++)
            m_data[i] = units[i];
    }
    m_data[m_length] = 0;
}

StackUTF16String::~StackUTF16String()
{
    freeCopy(m_data);
}

IndexedUTF8String::IndexedUTF8String(String* string)
    : StackUTF8String(string)
    , m_allAscii(length() == (string ? string->length() : 0))
{
}

int32_t IndexedUTF8String::toByteIndex(int32_t charIndex)
{
    if (charIndex <= 0 || charIndex >= length() || m_allAscii)
        return charIndex;
    // The cursor only moves forward, so an earlier position starts again from the beginning.
    if (charIndex < m_cursorChar)
        m_cursorChar = m_cursorByte = 0;
    auto* bytes = reinterpret_cast<const uint8_t*>(c_str());
    int32_t byte = m_cursorByte;
    // In the bytes 61 C3 A9 62, character 2 is reached by steps of 1 and 2 and lies at byte 3.
    for (int32_t i = m_cursorChar; i < charIndex && byte < length(); i++)
        byte += sequenceLength(bytes[byte]);
    m_cursorChar = charIndex;
    m_cursorByte = byte;
    return byte;
}

int32_t IndexedUTF8String::toCharIndex(int32_t byteIndex)
{
    if (byteIndex <= 0 || m_allAscii)
        return byteIndex;
    if (byteIndex < m_cursorByte)
        m_cursorChar = m_cursorByte = 0;
    auto* bytes = reinterpret_cast<const uint8_t*>(c_str());
    int32_t position = m_cursorByte;
    int32_t count = m_cursorChar;
    // Counts the sequences that start before byteIndex: in the bytes 61 C3 A9 62, byte 3 gives 2.
    while (position < length() && position < byteIndex) {
        position += sequenceLength(bytes[position]);
        count++;
    }
    m_cursorChar = count;
    m_cursorByte = byteIndex;
    return count;
}

} // namespace pondrak
