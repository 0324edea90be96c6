#pragma once

#include "shared/textformat/TextFormatRecord.h"

#include <cstdint>
#include <string>
#include <vector>

namespace textfields {

class RichEdit;
struct ECharFormat;
struct EParaFormat;

// The value behind a script TextFormat: character and paragraph properties in script units
// (pixels, points), each with a bit that says whether it is set. An unset property leaves a
// field's text as it is when the record is applied; read back from a range, a property whose
// values differ over the range stays unset.
struct TextFormatRecord {
    // The set bits are those of the legacy engine's text formats.
    using enum legacy::TextFormatRecord::SetBit;
    static constexpr uint32_t kAllBits = legacy::TextFormatRecord::kAllBits;
    // At most this many units of a font name are kept.
    static constexpr size_t maxFontLength = 64;

    enum Display : int32_t { DisplayBlock = 0, DisplayInline = 1, DisplayNone = 2, DisplayUnknown = 3 };

    std::vector<int32_t> tabStops;
    std::u16string font;
    int32_t size { 0 };
    uint32_t color { 0 };
    std::u16string url;
    std::u16string target;
    uint8_t bold { 0 };
    uint8_t italic { 0 };
    uint8_t underline { 0 };
    int32_t align { 0 };
    int32_t leftMargin { 0 };
    int32_t rightMargin { 0 };
    int32_t indent { 0 };
    int32_t blockIndent { 0 };
    int32_t leading { 0 };
    uint8_t bullet { 0 };
    uint32_t flags { 0 };
    int32_t display { DisplayBlock };
    uint8_t kerning { 0 };
    double letterSpacing { 0 };

    bool isSet(uint32_t bit) const { return flags & bit; }
    void setBit(uint32_t bit, bool on) { flags = on ? flags | bit : flags & ~bit; }

    // Stores the longest prefix free of '"', '<', '>', '\', DEL and control characters, at
    // most 64 units, and sets the font bit (also for an empty prefix).
    void setFont(const char16_t* units, size_t count);
    void setTabStops(const int32_t* stops, size_t count);

    // Sets every property that has one value over the characters [begin, end) of the field
    // (clamped to its text); a property met with two values stays unset.
    void fillFromRange(RichEdit& field, int64_t begin, int64_t end);
    // Every property set, from the field's default formats.
    void fillFromDefault(RichEdit& field);
    // Applies the set properties to each character of [begin, end) and lays the field out
    // again from the line before the range.
    void applyToRange(RichEdit& field, int64_t begin, int64_t end) const;
    // Merges the set properties into the field's default formats, which text set later takes.
    void applyAsDefault(RichEdit& field) const;

    // The set properties applied to one format (style sheets apply their styles this way).
    void applyToCharFormat(ECharFormat& format, int version, bool allowLargeText) const;
    void applyToParaFormat(EParaFormat& format) const;
};

} // namespace textfields
