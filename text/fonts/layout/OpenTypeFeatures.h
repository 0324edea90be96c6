#pragma once

// Which OpenType features act on which glyphs of a shaped run, decided from the typographic
// attributes the text carries (case, digits, ligature level, kerning, East Asian variants);
// the run's GSUB features, glyph advances from the font's metrics, kern-table fallback and
// GPOS features.

#include "text/fonts/layout/GlyphBuffer.h"

namespace fontengine {

enum class FeatureFilterKind : uint8_t {
    None,
    CaseUpper,
    Title,
    Vertical,
    CaseCode,
    DigitCase,
    DigitWidth,
    SlashedZero,
    Variant,
    Width,
    ProportionalKana,
    Italic,
    Kana,
    Alternates,
    Ligature,
    Kerning,
    // The shaper's class of every glyph (flags2 bits 20..27) equals the value.
    ShapingClass,
};

struct FeatureFilterRecord {
    FeatureFilterKind kind;
    uint8_t value;
    uint8_t group;
    uint8_t attributeValue;
};

struct RunAttributes {
    uint32_t words[2];
};

// A shaper's extra features: fills at most room tags and records (through selectFeatures) and
// returns how many it added.
using ShaperFeatureProvider = uint32_t (*)(const RunAttributes& attributes, uint32_t* tags, FeatureFilterRecord* records, uint32_t room);

inline constexpr uint32_t kCommonGsubFeatureCount = 36;
inline constexpr uint32_t kCommonGposFeatureCount = 6;
inline constexpr uint32_t kMaxShaperGsubFeatures = 7;
inline constexpr uint32_t kMaxShaperGposFeatures = 3;

void collectRunAttributes(const GlyphBuffer* buffer, int32_t first, int32_t end, RunAttributes* attributes);
// Copies the tags and records; a feature whose attribute test the run fails gets tag 0.
void selectFeatures(const RunAttributes& attributes, uint32_t* tagDestination, uint32_t tagSize,
    FeatureFilterRecord* recordDestination, uint32_t recordSize, const uint32_t* tags, const FeatureFilterRecord* records, uint32_t count);
void setGlyphAdvances(GlyphBuffer* buffer, int32_t first, int32_t end, SfntFont* font, Fixed21_11 hintedAdvanceResolution);
void markKerningPairs(GlyphBuffer* buffer, int32_t first, int32_t end);
// Characters of records shown in symbol fonts become the codes the font's map answers for.
void remapSymbolCharacters(GlyphBuffer* buffer, int32_t first, int32_t end);
// Case conversion of text records: 1 uppercase (case code 2), 2 lowercase (code 0), 3 caps and
// small caps (code 3 on the letters that changed). Returns the new end.
enum TypographicCaseMode : int32_t { CaseNone = 0, CaseUppercase = 1, CaseLowercase = 2, CaseCapsAndSmallCaps = 3 };
int32_t applyTypographicCase(GlyphBuffer* buffer, int32_t first, int32_t end, int32_t mode);
int32_t applyOpenTypeFeatures(GlyphBuffer* buffer, int32_t first, int32_t end, Fixed21_11 hintedAdvanceResolution,
    uint32_t scriptTag, ShaperFeatureProvider shaperGsub, uint32_t gsubCount, ShaperFeatureProvider shaperGpos, uint32_t gposCount);

// The common feature lists, in the order they are requested.
const uint32_t* commonGsubFeatures(const FeatureFilterRecord** records);
const uint32_t* commonGposFeatures(const FeatureFilterRecord** records);

} // namespace fontengine
