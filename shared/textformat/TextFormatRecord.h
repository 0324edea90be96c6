#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace foundation {
class String16Host;
class StringRep16;
}

namespace legacy {

// The character format of the classic text engine, as far as text formats read and write it.
struct ECharFormat {
    // The font name in the legacy encoding (content below version 6) and in UTF-8.
    std::string fontLegacyName;
    std::string fontName;
    // The link target keeps at most 31 characters.
    std::string target;
    std::string url;
    uint32_t flags { 0 }; // 1 bold, 2 italic, 8 underline, 0x100 kerning
    uint32_t color { 0xFF000000 }; // alpha in the top byte
    int32_t height { -240 }; // negative: minus the size in twips
    int32_t letterSpacing { 0 }; // twips
    bool metricsStale { false };

    bool operator==(const ECharFormat& other) const
    {
        return fontLegacyName == other.fontLegacyName && fontName == other.fontName && target == other.target
            && url == other.url && flags == other.flags && color == other.color && height == other.height
            && letterSpacing == other.letterSpacing;
    }
};

// The paragraph format of the classic text engine; lengths in twips.
struct EParaFormat {
    std::vector<int32_t> tabStops;
    uint32_t align { 0 };
    int32_t leftMargin { 0 };
    int32_t rightMargin { 0 };
    int32_t indent { 0 };
    int32_t leading { 0 };
    int32_t blockIndent { 0 };
    bool bullet { false };

    bool operator==(const EParaFormat& other) const
    {
        return tabStops == other.tabStops && align == other.align && leftMargin == other.leftMargin
            && rightMargin == other.rightMargin && indent == other.indent && leading == other.leading
            && blockIndent == other.blockIndent && bullet == other.bullet;
    }
};

// What text formats need of a classic text field: its characters' format indices, its format tables,
// its default formats and its layout. The text field engine implements it.
class TextFormatField {
public:
    virtual ~TextFormatField() = default;
    virtual int32_t textLength() const = 0;
    virtual int contentVersion() const = 0;
    // The format indices of character i (0 <= i < textLength).
    virtual int32_t charFormatIndex(int32_t i) const = 0;
    virtual int32_t paraFormatIndex(int32_t i) const = 0;
    // The format of an index, or null when it does not resolve.
    virtual const ECharFormat* charFormat(int32_t index) const = 0;
    virtual const EParaFormat* paraFormat(int32_t index) const = 0;
    // Enters a format in the table (an equal entry is reused) and answers its index.
    virtual int32_t addCharFormat(const ECharFormat& format) = 0;
    virtual int32_t addParaFormat(const EParaFormat& format) = 0;
    virtual void setFormatIndices(int32_t i, int32_t charIndex, int32_t paraIndex) = 0;
    // Drops the cached layout of the lines holding characters first..last and lays the field out again
    // by the rules of its content version.
    virtual void relayout(int32_t first, int32_t last) = 0;
    virtual ECharFormat& defaultCharFormat() = 0;
    virtual EParaFormat& defaultParaFormat() = 0;
    virtual void markFormatsChanged() = 0;
    // Whether the running code may use text above 127 pixels.
    virtual bool allowsLargeText() const = 0;
};

// The value behind a script TextFormat: optional character and paragraph properties, each with a set
// bit, in script units (pixels).
class TextFormatRecord {
public:
    enum SetBit : uint32_t {
        kFont = 0x1,
        kSize = 0x2,
        kColor = 0x4,
        kBold = 0x8,
        kItalic = 0x10,
        kUnderline = 0x20,
        kUrl = 0x40,
        kTarget = 0x80,
        kAlign = 0x100,
        kLeftMargin = 0x200,
        kRightMargin = 0x400,
        kIndent = 0x800,
        kLeading = 0x1000,
        kBlockIndent = 0x2000,
        kTabStops = 0x4000,
        kBullet = 0x8000,
        kKerning = 0x20000,
        kLetterSpacing = 0x40000,
    };
    static constexpr uint32_t kAllBits = 0x6FFFF;

    explicit TextFormatRecord(foundation::String16Host* player);
    ~TextFormatRecord();
    TextFormatRecord(const TextFormatRecord&) = delete;
    TextFormatRecord& operator=(const TextFormatRecord&) = delete;

    void setTabStops(const int32_t* stops, int32_t count);
    void setAlignByName(const char* name);
    void setFontName(const uint16_t* units);

    void gatherFromRange(const TextFormatField& field, int32_t begin, int32_t end);
    void setFromFieldDefaults(TextFormatField& field);
    void applyToCharFormat(ECharFormat& format, int version, bool allowLargeText) const;
    void applyToParaFormat(EParaFormat& format) const;
    void applyToRange(TextFormatField& field, int32_t begin, int32_t end) const;
    void applyToFieldDefaults(TextFormatField& field) const;

    int32_t* tabStops { nullptr };
    int32_t tabStopCount { 0 };
    // The player whose strings the record's texts are.
    foundation::String16Host* player;
    foundation::StringRep16* font;
    int32_t size { 0 };
    uint32_t color { 0 };
    foundation::StringRep16* url;
    foundation::StringRep16* target;
    uint8_t bold { 0 };
    uint8_t italic { 0 };
    uint8_t underline { 0 };
    uint32_t align { 0 };
    int32_t leftMargin { 0 };
    int32_t rightMargin { 0 };
    int32_t indent { 0 };
    int32_t blockIndent { 0 };
    int32_t leading { 0 };
    uint8_t bullet { 0 };
    uint32_t flags { 0 };
    int32_t display { 0 };
    uint8_t kerning { 0 };
    double letterSpacing { 0 };

private:
    void mergeCharFormat(const ECharFormat& format, int version, uint32_t& mixed);
    void mergeParaFormat(const EParaFormat& format, uint32_t& mixed);
    void readCharFormat(const ECharFormat& format, int version);
    void readParaFormat(const EParaFormat& format);
};

} // namespace legacy
