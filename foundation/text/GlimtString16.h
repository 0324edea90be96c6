#pragma once

#include "foundation/text/String16Host.h"

#include <cstdint>

namespace foundation {

// An immutable string body of 16-bit units on a player's collector. Concatenation builds a rope node that
// points to its left part and shares its right part's units; the first read flattens the rope into one
// buffer. Legacy bodies hold code-page characters (one unit per character) instead of UTF-16.
class StringRep16 {
public:
    // A body of min(maxCount, units before the NUL) units; null units give an empty body.
    static StringRep16* create(String16Host* host, const uint16_t* units, uint32_t maxCount, bool legacy);
    // count units of rep from index; the range must lie inside rep.
    static StringRep16* StringRep16Substring(StringRep16* rep, int32_t index, int32_t count);
    // A rope node for a + b. A total length beyond 32 bits is a too-large request.
    static StringRep16* StringRep16Concat(StringRep16* a, StringRep16* b);

    virtual ~StringRep16();

    void flatten();
    const uint16_t* getBuffer();
    // 0 when equal; callers use the result only as equal or unequal.
    int compare(StringRep16* other);
    int compareChars(const uint16_t* units, bool legacy);
    // New texts the caller frees with systemFree; null for an empty body.
    char* newCString();
    char* newUTF8();
    double charCodeAt(int32_t i);
    // The interned lower-case form, or the body itself when it has no upper-case letter.
    StringRep16* getLowerCase();
    StringRep16* toLowerCase();
    StringRep16* toUpperCase();

    int32_t length() const { return m_length; }
    bool isLegacyEncoding() const { return m_legacyEncoding; }
    bool isFlat() const { return !m_prefix; }
    StringRep16* lowerCaseCache() const { return m_lowerCaseCache; }
    String16Host* host() const { return m_host; }
    const int32_t* numericValue() const { return m_numericValue; }
    // Takes a systemAlloc block that the body frees.
    void setNumericValue(int32_t* value);

private:
    enum class Case { Lower, Upper };

    StringRep16(String16Host* host, bool legacy);
    static StringRep16* allocate(String16Host* host, bool legacy);
    StringRep16* changeCase(Case target);
    const char* utf8();
    bool hasNonAsciiUnit();

    // FIXME: buffer, prefix and lowerCaseCache are stored through the collector's write barrier and traced
    // once bodies live on the collector; so is the host, which the collector then finds from the body's page.
    uint16_t* m_buffer { nullptr };
    StringRep16* m_prefix { nullptr };
    StringRep16* m_lowerCaseCache { nullptr };
    int32_t* m_numericValue { nullptr };
    char* m_utf8Cache { nullptr };
    int32_t m_length { 0 };
    bool m_legacyEncoding { false };
    String16Host* m_host;
};

// Unit memory for n units (the text and its NUL); a byte count beyond 32 bits is a too-large request.
uint16_t* allocString16Buffer(String16Host* host, uint64_t n);

// A handle to a body; never null: empty strings share the player's empty body. Copying shares the body.
class GlimtString16 {
public:
    explicit GlimtString16(String16Host* host)
        : m_rep(host->emptyBody())
    {
    }
    explicit GlimtString16(StringRep16* rep)
        : m_rep(rep)
    {
    }

    // UTF-8 text for version 6 and above, system-code-page text before.
    static GlimtString16 GlimtString16FromChars(String16Host* host, const char* text, int version);
    // The units GlimtString16FromChars makes of a non-empty text, without a body, ending at a NUL:
    // written into scratch when they fit, else into a new block the caller frees with systemFree
    // (so does a legacy conversion); count gets their number.
    static uint16_t* unitsOfChars(const char* text, int version, uint16_t* scratch, uint32_t scratchSize, uint32_t* count);
    static GlimtString16 GlimtString16FromUTF16(String16Host* host, const uint16_t* units, int version);
    static GlimtString16 GlimtString16FromUTF16N(
        String16Host* host, const uint16_t* units, uint32_t count, int version);

    void append(const GlimtString16& other);
    bool equals(const GlimtString16& other) const { return compare(other) == 0; }
    int compare(const GlimtString16& other) const { return m_rep->compare(other.m_rep); }
    GlimtString16 toUpperCase() const;
    // Units start..end-1; end -1 means the length.
    GlimtString16 substring(int32_t start, int32_t end) const;
    bool regionEquals(int32_t start, int32_t end, const GlimtString16& other) const;
    double charCodeAt(int32_t i) const { return m_rep->charCodeAt(i); }
    // True unless a unit differs from the byte (read as a signed character) at its position; the shorter of
    // the two decides how far they are compared.
    bool matchesAsciiPrefix(const char* text) const;
    // The position of unit from start, counted from start; -1 when absent or when it is the last unit.
    int32_t indexOfChar(uint16_t unit, int32_t start) const;

    int32_t length() const { return m_rep->length(); }
    bool isEmpty() const { return m_rep->length() == 0; }
    StringRep16* rep() const { return m_rep; }

private:
    GlimtString16 emptyString() const { return GlimtString16(m_rep->host()); }

    StringRep16* m_rep;
};

// Name identity of the legacy engine over two interned name bodies: the same body, or unless caseSensitive,
// bodies with the same interned lower-case form.
// FIXME: the legacy engine's atom form first replaces a named-value atom by the atom it binds.
bool legacyNamesEqual(const StringRep16* a, const StringRep16* b, bool caseSensitive);

// A growable array of units for building a string in steps; always NUL-terminated.
class StringBuffer16 {
public:
    explicit StringBuffer16(uint32_t capacity);
    ~StringBuffer16();
    StringBuffer16(const StringBuffer16&) = delete;
    StringBuffer16& operator=(const StringBuffer16&) = delete;

    void reserve(uint64_t n);
    void appendChar(uint16_t unit);
    void appendUnits(const uint16_t* units, uint32_t n);
    void appendString16(const GlimtString16& string);

    const uint16_t* units() const { return m_units; }
    uint32_t count() const { return m_count; }
    uint32_t capacity() const { return m_capacity; }

private:
    uint16_t* m_units;
    uint32_t m_capacity;
    uint32_t m_count { 0 };
};

} // namespace foundation
