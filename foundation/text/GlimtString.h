#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace foundation {

// The player's growable 8-bit string: URLs, headers, file names, log lines and legacy text. The bytes are
// UTF-8 or system-code-page text as the caller decides. A string has no buffer (after clear), the shared
// empty text (after assigning null or empty text) or a block of its own that holds the text and a NUL.
// Memory comes from the runtime allocator.
class GlimtString {
public:
    GlimtString() = default;
    explicit GlimtString(const char* text);
    GlimtString(const GlimtString& other) { copyFrom(other); }
    GlimtString(GlimtString&& other) noexcept;
    ~GlimtString() { clear(); }

    GlimtString& operator=(const GlimtString& other) { return assign(other); }
    GlimtString& operator=(GlimtString&& other) noexcept;

    // No text and room for n bytes; a negative n is a too-large request.
    static GlimtString GlimtStringReserved(int32_t n);

    void assignChars(const char* text, int32_t n);
    GlimtString& assignCString(const char* text);
    void copyFrom(const GlimtString& other);
    GlimtString& assign(const GlimtString& other);
    void clear();

    void appendChar(char c);
    void appendChars(const char* text, size_t n);
    void appendCString(const char* text);
    void appendInt(int64_t value, int radix = 10);
    void appendIntPadded(int64_t value, int width);
    void appendThreeChars(const char* p);
    void appendNumber(double d);
    void appendHexByte(uint8_t b);
    void appendUrlEncoded(const char* text, int version, bool spaceAsPlus, bool toCodePage);
    void appendFormatV(const char* format, va_list arguments);
    void appendFormat(const char* format, ...);
    void format(const char* format, ...);

    void truncate(int32_t n);
    GlimtString substring(int32_t start, int32_t last) const;
    double charCodeAt(int32_t i) const;
    void toUpperCase();
    void toLowerCase();
    bool equals(const GlimtString& other) const;
    bool equalsCString(const char* text) const;
    bool lessThan(const GlimtString& other) const;
    // A new NUL-terminated text the caller frees with systemFree, or null for an empty string.
    char* percentEncodedCopy(bool strict) const;

    // Null when the string has no buffer.
    const char* buffer() const { return m_buffer; }
    // The text, or "" when there is no buffer.
    const char* text() const { return m_buffer ? m_buffer : ""; }
    int32_t length() const { return m_length; }
    int32_t capacity() const { return m_capacity; }
    bool isEmpty() const { return m_length == 0; }
    bool hasSharedEmptyText() const;

private:
    void reserveFor(int64_t lengthToFit);
    void setSharedEmpty();

    char* m_buffer { nullptr };
    int32_t m_length { 0 };
    int32_t m_capacity { 0 };
};

} // namespace foundation
