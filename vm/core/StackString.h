#pragma once

#include <cstdint>

namespace pondrak {

class String;

// The number of units before the first zero unit (0 for null); 2^31 or more aborts as a
// too-large object.
int32_t utf16Length(const char16_t* units);

// A NUL-terminated UTF-8 copy of a string for the length of one native call. The copy
// lives in the string's collector and is freed by the destructor.
class StackUTF8String {
public:
    explicit StackUTF8String(String* string);
    ~StackUTF8String();
    StackUTF8String(const StackUTF8String&) = delete;
    StackUTF8String& operator=(const StackUTF8String&) = delete;

    const char* c_str() const { return m_data; }
    int32_t length() const { return m_length; }

private:
    char* m_data;
    int32_t m_length;
};

// A zero-terminated UTF-16 copy of a string for the length of one native call.
class StackUTF16String {
public:
    explicit StackUTF16String(String* string);
    ~StackUTF16String();
    StackUTF16String(const StackUTF16String&) = delete;
    StackUTF16String& operator=(const StackUTF16String&) = delete;

    const char16_t* c_str() const { return m_data; }
    int32_t length() const { return m_length; }

private:
    char16_t* m_data;
    int32_t m_length;
};

// A UTF-8 copy that also converts positions between string positions and byte offsets. A
// cursor remembers the last conversion, so increasing requests cost linear time in all.
// Positions count one per UTF-8 sequence, or, for Utf16Units, two for a four-byte one
// (the surrogate pair of the string), so that they are the string's own indexes.
class IndexedUTF8String : public StackUTF8String {
public:
    enum class Positions { Characters, Utf16Units };
    explicit IndexedUTF8String(String* string, Positions positions = Positions::Characters);

    int32_t toByteIndex(int32_t charIndex);
    int32_t toCharIndex(int32_t byteIndex);

private:
    int32_t m_cursorChar { 0 };
    int32_t m_cursorByte { 0 };
    bool m_allAscii;
    bool m_utf16Units;
};

} // namespace pondrak
