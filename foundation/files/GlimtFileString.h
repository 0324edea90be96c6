#pragma once

#include <cstdint>

namespace foundation {

// A file or directory path. It keeps the form it was given (UTF-8, or the system code page) as the
// authoritative one and converts lazily into the others (system code page, UTF-8, UTF-16), caching each
// conversion until the path changes. Blocks come from the runtime allocator.
class GlimtFileString {
public:
    GlimtFileString();
    GlimtFileString(const GlimtFileString& other) { copyFrom(other); }
    ~GlimtFileString() { clear(); }
    GlimtFileString& operator=(const GlimtFileString& other) { return assign(other); }

    static GlimtFileString GlimtFileStringUTF8(const char* text);

    // The setters copy the text first, so a path may be set from its own buffer.
    void setUTF8(const char* text);
    void setUTF16(const uint16_t* units);
    void setEmpty();
    // Sets the text in the encoding of the authoritative form.
    void setKeepingForm(const char* text);
    void clear();
    void copyFrom(const GlimtFileString& other);
    GlimtFileString& assign(const GlimtFileString& other);

    const char* getUTF8() const;
    const char* getPlatform() const;
    const uint16_t* getUTF16() const;
    bool isUTF8() const { return m_isUTF8; }

    bool equals(const GlimtFileString& other) const;
    bool isEmpty() const;

    // a + b in UTF-8 (inUTF8) or in the system code page; the result's only form is the joined one.
    static GlimtFileString concat(const GlimtFileString& a, const GlimtFileString& b, bool inUTF8);
    void append(const GlimtFileString& other);
    void prepend(const GlimtFileString& other);
    // Appends c unless the path already ends with it; false when nothing was appended or c <= 0.
    bool appendCharIfMissing(int c);
    void appendPathComponent(const GlimtFileString& other);
    void appendPathComponentUTF8(const char* text);
    void appendPathComponentUTF8Alt(const char* text);
    // Cuts the path at its last '/' and puts the part after it in out (when given). False, with the path
    // unchanged and out a copy of it, when there is no '/'.
    bool splitLastComponent(GlimtFileString* out);

private:
    const char* authoritativeForm() const { return m_isUTF8 ? getUTF8() : getPlatform(); }

    mutable char* m_platform { nullptr };
    mutable char* m_utf8 { nullptr };
    mutable uint16_t* m_utf16 { nullptr };
    bool m_isUTF8 { true };
};

} // namespace foundation
