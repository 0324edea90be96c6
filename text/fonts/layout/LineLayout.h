#pragma once

// Lines from an analysed and shaped glyph buffer: a greedy first-fit breaker over elastic line
// measures, with hanging clusters, a choice between a short stretched line and a long shrunk
// one made by the justifier's rules, and the per-cluster justification extras of the chosen
// line. Positions and widths are Fixed21_11.

#include "text/fonts/layout/JustifierRules.h"

namespace fontengine {

inline constexpr Fixed21_11 kUnlimitedWidth = 2147483647;

struct LineResult {
    int32_t contentEnd;
    int32_t lineEnd;
    Fixed21_11 naturalWidth;
    Fixed21_11 justifiedWidth;
    int32_t tabFlag;
    int32_t hyphenated;
};

enum TabAlignment : int32_t { TabNone = 0, TabStart = 1, TabCenter = 2, TabDecimal = 3, TabEnd = 4 };

struct TabStop {
    Fixed21_11 position; // from the line start
    int32_t alignment;
    const uint16_t* decimalToken;
    int32_t decimalLength;
};

// The tab stops of a block: the stop after a measured width (false when none applies), and
// whether a tab left with no room still takes one pixel.
struct TabStops {
    bool (*findTabStop)(TabStops* self, Fixed21_11 position, TabStop* out);
    bool (*zeroGapGetsOnePixel)(TabStops* self);
};

// Whether the decimal token occurs at a text index.
struct DecimalMatcher {
    bool (*matches)(DecimalMatcher* self, const uint16_t* token, int32_t length, int32_t textIndex);
};

// Hyphenated forms of the words of a text range, offered one hyphenation point at a time. A form
// is a small glyph buffer holding the shaped hyphenated word; first and count name the range of
// it that replaces the word's records.
struct SoftHyphenProvider {
    void* (*beginWords)(SoftHyphenProvider* self, EngineStatus* status, int32_t fromTextIndex, int32_t toTextIndex);
    bool (*hasNext)(SoftHyphenProvider* self, void* iterator);
    void (*advance)(SoftHyphenProvider* self, void* iterator);
    GlyphBuffer* (*currentForm)(SoftHyphenProvider* self, void* iterator, EngineStatus* status, int32_t* first, int32_t* count);
    void (*releaseForm)(SoftHyphenProvider* self, GlyphBuffer* form);
    void (*endWords)(SoftHyphenProvider* self, EngineStatus* status, void* iterator);
};

// Breaks the line that starts at start and fits width; returns the buffer's new end of text.
// The rules' line justification is set to none while the line's groups are laid out.
int32_t breakLine(GlyphBuffer* buffer, int32_t start, int32_t end, Fixed21_11 width, bool fitFirstCluster,
    JustifierRules* rules, LineResult* result, TabStops* tabStops = nullptr, DecimalMatcher* decimalMatcher = nullptr,
    SoftHyphenProvider* hyphenator = nullptr);

// The widths of [first, end) as the sum of its advances, space before and justification extras.
Fixed21_11 measureLine(const GlyphBuffer* buffer, int32_t first, int32_t end);

// Gives every item of [from, to) its vertical offset from the line's baseline table (recursing
// into groups against their own tables).
void alignBaselines(GlyphBuffer* buffer, int32_t from, int32_t to, const int32_t table[6]);
void computeBaselineTable(EngineStatus* status, SfntFont* font, Fixed21_11 size, uint32_t dominantIndex, bool vertical, int32_t table[6]);
void rotateBox(uint32_t rotation, int32_t* left, int32_t* right, int32_t* top, int32_t* bottom);

inline uint32_t quarterTurnSum(uint32_t a, uint32_t b)
{
    return (a + b) % 4;
}

} // namespace fontengine
