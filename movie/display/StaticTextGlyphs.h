#pragma once

#include "foundation/geometry/Geometry.h"
#include "render/software/Affine.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace legacy {
struct TextRunInfo;
}

namespace movie {

class SObject;
struct SCharacter;

// One glyph of a static text as the glyph walk hands it over.
struct StaticTextGlyph {
    // The font its record names; null before the first record that names one.
    const SCharacter* font { nullptr };
    uint32_t color { 0xFF000000 }; // 0xAARRGGBB
    uint32_t glyphIndex { 0 };
    // The glyph's position in the whole text, and in its record, from 0.
    uint32_t glyphNumber { 0 };
    uint32_t indexInRun { 0 };
    // The record's height and baseline, twips.
    uint32_t height { 0 };
    int32_t baseline { 0 };
    int32_t advance { 0 };
    // Font units to the caller's space: the glyph scale and pen, the text's matrix, then the
    // caller's matrix (the node's own when the caller gives none).
    glimt::render::Affine matrix {};
    bool selected { false };
};

// Answers true to go on with the next glyph.
using StaticTextVisitor = std::function<bool(const StaticTextGlyph&)>;

// Walks every glyph of a static text node in record order. False when the node shows no static
// text, a record names a character that is no font, the glyph data runs out, or the visitor
// stopped the walk; true when the records end normally.
bool forEachStaticTextGlyph(SObject& node, const glimt::render::Affine* matrix, const StaticTextVisitor& visit);

// The box a glyph occupies in font units: from the pen to its advance, from the font's ascent
// above the baseline to its descent below. Only fonts of glyph shapes with a layout table have
// cells.
bool staticGlyphCell(const SCharacter& font, uint32_t glyph, foundation::SRECT& cell);

// The characters of glyphs start to end (inclusive, clamped to the text) of a static text
// node, one unit per glyph. With a separator, a record whose baseline lies lower than the
// previous record's by more than its own height starts a new line, marked by the separator
// between two glyphs of the range or after the range's last glyph. False (and no text) when the
// node shows no static text, a record before the first font has glyphs, or a glyph has no code
// in its font.
bool staticTextOf(SObject& node, uint32_t start, uint32_t end, const char16_t* separator, std::u16string& out);

// Sets the selection flags first to last (inclusive) of a node whose text counts length
// glyphs; a range outside the text changes nothing. A change redraws the node.
bool setStaticTextSelected(SObject& node, int32_t length, int32_t first, int32_t last, bool value);
// Whether any glyph first to last is selected.
bool isStaticTextSelected(const SObject& node, int32_t first, int32_t last);

// The glyph whose cell holds the point (twips of the node's parent): baseIndex plus its glyph
// number, or -1. With bestIndex and bestDistance, each glyph whose cell centre lies within
// 32766 twips on both axes and nearer than bestDistance (squared twips) becomes the best.
int32_t hitTestStaticText(SObject& node, int32_t x, int32_t y, int32_t baseIndex, int32_t* bestIndex, int64_t* bestDistance);

// Appends the run information of glyphs first to last (inclusive) in the node's parent space.
// False when the node shows no static text or its glyphs cannot be read.
bool staticTextRunInfo(SObject& node, uint32_t first, uint32_t last, std::vector<legacy::TextRunInfo>& runs);

} // namespace movie
