#pragma once

#include "vm/core/ScriptValueObject.h"

#include <cstdint>

namespace grumel {
class GC;
}

namespace pondrak {

class PrintWriter;
class StringCore;

// The immutable string of the script VM. It holds 8-bit (Latin-1) units when every
// character fits, else UTF-16 units, and either owns a collector buffer (dynamic), points
// at characters that live elsewhere (static), or shares a window of another string's
// buffer (dependent). Appends write in place into spare capacity when no other string
// can see those units; substrings never copy.
class String : public ScriptValueObject {
public:
    // Width requests of the creation functions.
    enum Width : int32_t {
        kAutoWidth = -1,
        k8Bit = 0,
        k16Bit = 1,
    };
    enum class Storage { Copy, Static };
    enum class Decoding { Lenient, Strict };

    // Bits of the flags word.
    enum Flags : uint32_t {
        kWidthBit = 0x1,
        kKindMask = 0x6,
        kDynamic = 0x0,
        kStatic = 0x2,
        kDependent = 0x4,
        kSevenBit = 0x8,
        kInterned = 0x10,
        kNotInteger = 0x20,
        kNotIndex = 0x40,
        kIntegerCached = 0x80,
        kIndexCached = 0x100,
        kCharsLeftShift = 9,
    };
    static constexpr uint32_t kMaxCharsLeft = 0x7FFFFF;
    // Spare units a copying append gives the result at most.
    static constexpr int32_t kMaxAppendHeadroom = 4194303;
    // Integer names cache values below this.
    static constexpr uint32_t kIntegerLimit = 1u << 28;
    // A string's units, and their bytes, stay below this.
    static constexpr int64_t kLengthLimit = int64_t(1) << 31;

    // Creation.
    static String* createDynamic(
        grumel::GC* gc, const void* data, int32_t length, int32_t width, bool sevenBit, int32_t extra = 0);
    static String* createLatin1(StringCore* core, const char* bytes, int32_t length = -1, int32_t width = kAutoWidth,
        Storage storage = Storage::Copy);
    static String* createUTF8(StringCore* core, const uint8_t* bytes, int32_t length = -1, int32_t width = kAutoWidth,
        Storage storage = Storage::Copy, Decoding decoding = Decoding::Lenient);
    static String* createUTF16(StringCore* core, const char16_t* units, int32_t length = -1, int32_t width = kAutoWidth,
        Storage storage = Storage::Copy, Decoding decoding = Decoding::Lenient);

    // Editing: each returns a string and leaves the receiver's characters alone.
    static String* concatStrings(String* left, String* right);
    String* append(String* other);
    String* appendChars(const void* units, int32_t count, int32_t width);
    String* appendLatin1(const char* bytes, int32_t count = -1);
    String* substring(int32_t start, int32_t end);
    String* substr(int32_t start, int32_t length);
    String* slice(int32_t start, int32_t end);

    // Buffer management.
    void copyToOwnBuffer();
    void releaseLargeMaster();
    void detachFromRange(const void* base, size_t size);
    String* getMaster() const { return isDependent() ? master() : nullptr; }

    // Hashing and numeric names.
    int32_t hashCode() const;
    Atom toIntegerAtom();
    bool toArrayIndex(uint32_t& value);
    double toNumber() const;
    String* copyToCore(StringCore* core) const;
    void print(PrintWriter& writer) const;

    // Comparison.
    int32_t compare(const String* other, int32_t start = 0, int32_t length = 0) const;
    bool equals(const String* other) const;
    static bool equalsNullSafe(const String* a, const String* b);
    bool equalsLatin1(const char* bytes, int32_t length = -1) const;
    bool equalsUTF16(const char16_t* units, int32_t count) const;

    // Access and search; -1 means not found.
    uint32_t charAt(int32_t index) const { return is8Bit() ? latin1Chars()[index] : utf16Chars()[index]; }
    int32_t indexOf(const String* other, int32_t start = 0) const;
    int32_t lastIndexOf(const String* other, int32_t start = INT32_MAX) const;
    int32_t indexOfLatin1(const char* bytes, int32_t count, int32_t start, int32_t end) const;
    int32_t indexOfCharCode(uint32_t unit, int32_t start, int32_t end) const;
    bool matchesLatin1(const char* bytes, int32_t count, int32_t start) const;
    bool matchesLatin1IgnoreCase(const char* bytes, int32_t count, int32_t start) const;
    bool isWhitespace() const;

    // Case mapping of single units.
    String* toUpperCase();
    String* toLowerCase();
    String* changeCase(uint16_t (*mapping)(uint16_t));

    // Natives of the script class String.
    int32_t get_length() const { return length(); }
    int32_t _indexOf(const String* other, int32_t start) const { return indexOf(other, start); }
    int32_t indexOf(const String* other, double position) const;
    int32_t _lastIndexOf(const String* other, int32_t start) const { return lastIndexOf(other, start); }
    int32_t lastIndexOf(const String* other, double position) const;
    String* charAt(double position) const;
    double charCodeAt(double position) const;
    int32_t localeCompare(Atom other);
    String* _slice(int32_t start, int32_t end) { return slice(start, end); }
    String* slice(double start, double end);
    String* _substring(int32_t start, int32_t end);
    String* substring(double start, double end);
    String* _substr(int32_t start, int32_t length);
    String* substr(double start, double length);

    // The index clamping of the natives: negative indices count from the end.
    static int32_t clampIndex(int32_t index, int32_t length);
    static int32_t clampIndex(double index, int32_t length);

    // State.
    int32_t length() const { return m_length; }
    bool isEmpty() const { return m_length == 0; }
    int32_t width() const { return int32_t(m_flags & kWidthBit); }
    bool is8Bit() const { return !(m_flags & kWidthBit); }
    bool is16Bit() const { return m_flags & kWidthBit; }
    uint32_t kind() const { return m_flags & kKindMask; }
    bool isDynamic() const { return kind() == kDynamic; }
    bool isStatic() const { return kind() == kStatic; }
    bool isDependent() const { return kind() == kDependent; }
    bool isSevenBit() const { return m_flags & kSevenBit; }
    void setSevenBit() { m_flags |= kSevenBit; }
    bool isInterned() const { return m_flags & kInterned; }
    void setInterned() { m_flags |= kInterned; }
    uint32_t flags() const { return m_flags; }
    int32_t charsLeft() const { return int32_t(m_flags >> kCharsLeftShift); }

    // The units; only one of the two matches the width.
    const uint8_t* latin1Chars() const { return static_cast<const uint8_t*>(chars()); }
    const char16_t* utf16Chars() const { return static_cast<const char16_t*>(chars()); }
    const void* chars() const;

    // ScriptValueObject.
    ~String() override;
    bool gcTrace(grumel::GC* gc, size_t cursor) override;
    Atom toAtom() const override { return reinterpret_cast<Atom>(this) | kStringType; }
    size_t bytesUsed() const override;
    void reportDependentAllocations() override { }

    // The core of the collector that holds the string, or null.
    StringCore* core() const;

private:
    String(const void* buffer, int32_t length, uint32_t flags);
    String(String* master, uintptr_t byteOffset, int32_t length, uint32_t flags);
    // A dynamic copy of units of one width in another, each unit widened or narrowed.
    static String* createConverted(
        grumel::GC* gc, const void* units, int32_t length, int32_t fromWidth, int32_t toWidth, bool sevenBit);
    static String* createStatic(grumel::GC* gc, const void* buffer, int32_t length, uint32_t flags);
    static String* sharedString(StringCore* core, uint32_t unit, int32_t length);
    String* master() const { return reinterpret_cast<String*>(m_extra); }
    String* masterOrSelf() { return isDependent() ? master() : this; }
    void setCharsLeft(uint32_t left);
    int32_t appendSpare(int32_t count, int32_t appendedWidth);
    void adoptBuffer(void* buffer, uint32_t kindAndFlags);
    bool matchesLatin1At(const char* bytes, int32_t count, int32_t start, bool ignoreCase) const;

    // Dynamic and static strings: the address of the first unit. Dependent strings: the
    // byte offset of the first unit within the master's buffer.
    uintptr_t m_buffer;
    // Dependent strings: the master, a counted reference. Others: the cached integer
    // or array index value.
    uintptr_t m_extra;
    int32_t m_length;
    uint32_t m_flags;
};

// The string hash over raw data, equal to the hash of a String of the same units.
int32_t hashLatin1(const char* bytes, int32_t length);
int32_t hashUTF16(const char16_t* units, int32_t count);
int32_t hashUint(uint32_t value);

// The length of a NUL-terminated byte string (0 for null); 2^31 or more aborts as a
// too-large object.
int32_t checkedStrlen(const char* text);

} // namespace pondrak
