/*
 * Static text keeps its glyphs as bit-packed records, and one walk decodes them for the queries
 * here: cells, characters, selection marking, hit tests and run information. The walk parses the
 * text's data afresh on each call and hands the visitor one reused glyph value whose font, colour,
 * height and baseline carry over from record to record. The visitors build on it by mapping glyph
 * cells through the glyph's matrix or turning glyph indexes into character codes. The walk shares
 * one piece of state with the selection functions, the flags held in the node's auxiliary data and
 * indexed by glyph number.
 */
#include "movie/display/StaticTextGlyphs.h"

#include "legacy/runtime/TextSnapshot.h"
#include "movie/FontCodeTable.h"
#include "movie/GlyphShapes.h"
#include "movie/MovieStreamParser.h"
#include "movie/SCharacter.h"
#include "movie/ScriptPlayer.h"
#include "movie/StaticTextLines.h"
#include "movie/display/GlyphShapeFont.h"
#include "movie/display/SObject.h"
#include "shared/movieformat/MovieTags.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace movie {

using glimt::render::Affine;

namespace {

using namespace static_text_record;

// How far from a glyph's centre a point may lie, on either axis, to count as near it: squares
// of larger distances would not fit the distances the callers keep.
constexpr int64_t kNearestReach = 32766;

// The divisor that turns a record's height into a scale. At height 240 an em of 1024 gives 240 /
// 1024 = 0.234375 twips per font unit.
double glyphEmOf(const SCharacter& font)
{
    return isGlyphShapeFont(font) ? double(glyphShapeEmSquare(font)) : 1024.0;
}

foundation::SPOINT mapToCaller(const Affine& map, double u, double v)
{
    // The clamp keeps the rounded value inside 32 bits, since 2e9 is below 2147483647, so a huge
    // scale or translation cannot overflow the casts.
    const double* m = map.m;
    return { int32_t(std::lround(std::clamp(m[0] * u + m[2] * v + m[4], -2e9, 2e9))),
        int32_t(std::lround(std::clamp(m[1] * u + m[3] * v + m[5], -2e9, 2e9))) };
}

// Maps a point back through the map; false when the map is singular.
bool mapFromCaller(const Affine& map, double x, double y, double& u, double& v)
{
    const double* m = map.m;
    double det = m[0] * m[3] - m[1] * m[2];
    // A record of height 0 has a scale of 0 and so a determinant of 0. Its glyphs can't be mapped
    // back, and a hit test never finds the point inside them.
    if (det == 0 || !std::isfinite(det))
        return false;
    // Undoes the translation first, then applies the inverse of the 2x2 part. With a scale of 2
    // and a translation of 10 on x, x = 30 gives dx = 20 and u = 2 * 20 / 4 = 10.
    double dx = x - m[4], dy = y - m[5];
    u = (m[3] * dx - m[2] * dy) / det;
    v = (m[0] * dy - m[1] * dx) / det;
    return true;
}

// The name run information gives a glyph's font, or false when its kind of font has none.
bool runFontName(const SCharacter& font, std::string& name)
{
    if (font.tagCode == MovieTag::DefineFont4) {
        name = font.typeData.fontName.empty() ? std::string("Builtin-Notdef") : font.typeData.fontName;
        return true;
    }
    if (font.tagCode != MovieTag::DefineFont && font.tagCode != MovieTag::DefineFont2 && font.tagCode != MovieTag::DefineFont3)
        return false;
    name = classicFontName(font);
    return true;
}

} // namespace

bool forEachStaticTextGlyph(SObject& node, const Affine* matrix, const StaticTextVisitor& visit)
{
    const SCharacter* text = node.character();
    if (!node.isType(CharacterType::Text) || !text || !text->data || text->dataLength <= 0)
        return false;
    MovieStreamParser parser;
    parser.attachData(text->data, 0, text->dataLength);
    foundation::MATRIX textMatrix;
    parser.getMatrix(textMatrix);
    // The text's own matrix applies first and the caller's or node's second, so with no matrix
    // given the results land in the space of the node's parent.
    Affine outer = Affine::of(textMatrix).then(matrix ? *matrix : Affine::of(node.matrix()));
    int glyphBits = parser.getByte();
    int advanceBits = parser.getByte();
    // Data that ends before both widths were read counts as a text without glyphs: the parser's
    // error makes the first pass of the loop return true.
    if (parser.hasError())
        glyphBits = advanceBits = 0;
    // Glyph indexes and advances are read into 32-bit values, so wider entries are refused.
    if (glyphBits > 32 || advanceBits > 32)
        return false;
    // Flags are only looked at while something is selected.
    const TextSelection* selection = node.aux().textSelection.get();
    const std::vector<uint8_t>* flags = nullptr;
    if (selection && std::any_of(selection->selected.begin(), selection->selected.end(), [](uint8_t flag) { return flag != 0; }))
        flags = &selection->selected;
    // Lives across all records: a record without a font, colour or offset goes on with the values,
    // and the pen, that the previous one left.
    StaticTextGlyph glyph;
    double scale = 0;
    int32_t penX = 0;
    while (true) {
        uint8_t recordFlags = parser.getByte();
        if (parser.hasError() || !recordFlags)
            return true;
        if (recordFlags & kHasFont) {
            const SCharacter* font = text->owner ? text->owner->findCharacter(parser.getWord()) : nullptr;
            if (!font || font->type != CharacterType::Font)
                return false;
            glyph.font = font;
        }
        if (recordFlags & kHasColor) {
            uint32_t red = parser.getByte(), green = parser.getByte(), blue = parser.getByte();
            uint32_t alpha = text->tagCode == MovieTag::DefineText2 ? parser.getByte() : 255;
            glyph.color = alpha << 24 | red << 16 | green << 8 | blue;
        }
        if (recordFlags & kHasXOffset)
            penX = parser.getSWord();
        if (recordFlags & kHasYOffset)
            glyph.baseline = parser.getSWord();
        // The height follows the colour and offsets in the data although the font flag announces
        // it, so this can't be merged with the font block above. Reading it earlier would misplace
        // every later field.
        if (recordFlags & kHasFont) {
            glyph.height = parser.getWord();
            scale = double(glyph.height) / glyphEmOf(*glyph.font);
        }
        int count = parser.getByte();
        // Every entry must be there: bits past the data would read as zeros.
        int64_t entryBytes = (int64_t(count) * (glyphBits + advanceBits) + 7) / 8;
        if (parser.hasError() || entryBytes > int64_t(text->dataLength) - parser.pos())
            return false;
        parser.initBits();
        glyph.indexInRun = 0;
        for (int i = 0; i < count; ++i) {
            glyph.glyphIndex = parser.getBits(glyphBits);
            glyph.advance = parser.getSBits(advanceBits);
            // Glyphs past the end of the flags count as unselected, so the flags may be shorter
            // than the text.
            glyph.selected = flags && glyph.glyphNumber < flags->size() && (*flags)[glyph.glyphNumber];
            // Takes a font point (u, v) to (scale * u + penX, scale * v + baseline) before the
            // outer matrix. The pen is used before this glyph's advance moves it.
            glyph.matrix = Affine { { scale, 0, 0, scale, double(penX), double(glyph.baseline) } }.then(outer);
            // A stop by the visitor gives the same false as unreadable data. Visitors that stop
            // early must keep their own result.
            if (!visit(glyph))
                return false;
            // The sum is formed in 64 bits, so extreme advances can't overflow a signed 32-bit
            // addition.
            penX = foundation::wrap32(int64_t(penX) + glyph.advance);
            ++glyph.glyphNumber;
            ++glyph.indexInRun;
        }
        // The next record starts on a byte boundary, so the bits left over from the last entry
        // must be dropped.
        parser.flushBits();
    }
}

bool staticGlyphCell(const SCharacter& font, uint32_t glyph, foundation::SRECT& cell)
{
    if (font.tagCode != MovieTag::DefineFont2 && font.tagCode != MovieTag::DefineFont3)
        return false;
    if (!GlyphShapeFont::canServe(font) || glyph >= font.typeData.glyphCount)
        return false;
    GlyphShapeFont shapes(font);
    int32_t advance = shapes.advance(int32_t(glyph));
    // An advance may be negative: -200 gives a cell from -200 to 0, which keeps xmin at or below
    // xmax. y grows downwards, hence the negated ascent.
    cell = { std::min(0, advance), std::max(0, advance), -shapes.ascent(), shapes.descent() };
    return true;
}

// Collects the units of the whole text first and cuts the range out afterwards. A glyph without a
// code therefore fails the call even when it lies outside start to end.
bool staticTextOf(SObject& node, uint32_t start, uint32_t end, const char16_t* separator, std::u16string& out)
{
    out.clear();
    // One unit per glyph, and whether the glyph's record starts a new line.
    std::u16string units;
    std::vector<bool> lineStarts;
    const SCharacter* codesOf = nullptr;
    FontCodeTable codes(nullptr);
    bool previousRun = false;
    int32_t previousBaseline = 0;
    bool readable = true;
    bool walked = forEachStaticTextGlyph(node, nullptr, [&](const StaticTextGlyph& glyph) {
        if (!glyph.font) {
            readable = false;
            return false;
        }
        char16_t code = 0;
        if (glyph.font->tagCode == MovieTag::DefineFont4) {
            code = char16_t(glyph.font->getCodeForGlyph(uint16_t(std::min<uint32_t>(glyph.glyphIndex, 0xFFFF))));
        } else {
            // The code table is replaced only when the font changes, so a run of glyphs in one
            // font shares it.
            if (codesOf != glyph.font) {
                codes = FontCodeTable(glyph.font);
                codesOf = glyph.font;
            }
            if (!codes.code(glyph.glyphIndex, code)) {
                readable = false;
                return false;
            }
        }
        bool newLine = false;
        if (glyph.indexInRun == 0) {
            // Only a record's first glyph can start a line. After a baseline of 400, a record of
            // height 240 starts one at 700, which is past 640, but not at 600. Records without
            // glyphs never reach the visitor, so they don't count as the previous one.
            newLine = previousRun && int64_t(glyph.baseline) > int64_t(previousBaseline) + glyph.height;
            previousRun = true;
            previousBaseline = glyph.baseline;
        }
        units.push_back(code);
        lineStarts.push_back(newLine);
        return true;
    });
    if (!walked || !readable)
        return false;
    uint32_t count = uint32_t(units.size());
    if (!count)
        return true;
    // After clamping the range holds at least one glyph: with 5 glyphs, start 9 and end 2 both
    // become 4.
    start = std::min(start, count - 1);
    end = std::max(std::min(end, count - 1), start);
    for (uint32_t i = start; i <= end; ++i) {
        // A line that starts at the range's first glyph gets no separator, so the result never
        // begins with one.
        if (separator && i > start && lineStarts[i])
            out += separator;
        out += units[i];
    }
    if (separator && end + 1 < count && lineStarts[end + 1])
        out += separator;
    return true;
}

bool setStaticTextSelected(SObject& node, int32_t length, int32_t first, int32_t last, bool value)
{
    // Must come before the flags are used: the indexes below are checked against length, which
    // relies on the flags holding that many entries.
    if (!node.ensureTextSelection(length))
        return false;
    if (first < 0 || first >= length || last < first || last >= length)
        return true;
    std::vector<uint8_t>& flags = node.ensureAuxiliaryData().textSelection->selected;
    bool changed = false;
    for (int32_t i = first; i <= last; ++i) {
        if (flags[size_t(i)] != uint8_t(value)) {
            flags[size_t(i)] = uint8_t(value);
            changed = true;
        }
    }
    // Setting flags to the value they already have causes no redraw.
    if (changed)
        node.markDirty(SObject::changedFlag);
    return true;
}

// Reads the flags alone, without walking the glyphs. A range that runs past the flags answers
// false rather than being clamped.
bool isStaticTextSelected(const SObject& node, int32_t first, int32_t last)
{
    const TextSelection* selection = node.aux().textSelection.get();
    if (!node.isType(CharacterType::Text) || !selection || first < 0 || last < first || size_t(last) >= selection->selected.size())
        return false;
    return std::any_of(selection->selected.begin() + first, selection->selected.begin() + last + 1, [](uint8_t flag) { return flag != 0; });
}

int32_t hitTestStaticText(SObject& node, int32_t x, int32_t y, int32_t baseIndex, int32_t* bestIndex, int64_t* bestDistance)
{
    int32_t result = -1;
    // The walk's answer is ignored on purpose: it is false both for a hit, which stops it, and for
    // bad data, and result tells a hit apart.
    forEachStaticTextGlyph(node, nullptr, [&](const StaticTextGlyph& glyph) {
        foundation::SRECT cell;
        if (!glyph.font || !staticGlyphCell(*glyph.font, glyph.glyphIndex, cell))
            return true;
        int32_t index = baseIndex + int32_t(glyph.glyphNumber);
        if (bestIndex && bestDistance) {
            foundation::SPOINT centre = mapToCaller(glyph.matrix, (cell.xmin + cell.xmax) / 2, (cell.ymin + cell.ymax) / 2);
            int64_t dx = int64_t(x) - centre.x, dy = int64_t(y) - centre.y;
            // At the reach on both axes the sum is 2 * 32766 * 32766 = 2147221512, which still
            // fits 31 bits. The strict comparison keeps the earlier glyph when two are equally
            // near.
            if (std::llabs(dx) <= kNearestReach && std::llabs(dy) <= kNearestReach && dx * dx + dy * dy < *bestDistance) {
                *bestDistance = dx * dx + dy * dy;
                *bestIndex = index;
            }
        }
        double u = 0, v = 0;
        // Testing in font units keeps the cell an upright box even when the text is rotated or
        // skewed. The edges belong to the cell, so of two touching cells the earlier glyph wins.
        if (mapFromCaller(glyph.matrix, x, y, u, v) && u >= cell.xmin && u <= cell.xmax && v >= cell.ymin && v <= cell.ymax) {
            result = index;
            return false;
        }
        return true;
    });
    return result;
}

bool staticTextRunInfo(SObject& node, uint32_t first, uint32_t last, std::vector<legacy::TextRunInfo>& runs)
{
    return forEachStaticTextGlyph(node, nullptr, [&](const StaticTextGlyph& glyph) {
        // Glyphs after last are skipped, not used to stop the walk, because a stop would make the
        // function report failure. Damage after the range therefore also gives false, with the
        // runs read so far left in the vector.
        if (glyph.glyphNumber < first || glyph.glyphNumber > last)
            return true;
        legacy::TextRunInfo run;
        run.hasFont = glyph.font && runFontName(*glyph.font, run.font);
        run.color = glyph.color;
        run.indexInRun = int32_t(glyph.indexInRun);
        run.height = glyph.height / 20.0;
        // The glyph's matrix as if its font had a 1024-unit em at the run's height.
        const double* m = glyph.matrix.m;
        // Takes the record's height back out of the scale. With an em of 1024 and height 240, 240
        // / 1024 * 1024 / 240 = 1, which leaves the text's and node's matrices alone.
        double perUnit = 1024.0 / double(glyph.height);
        run.a = m[0] * perUnit;
        run.b = m[1] * perUnit;
        run.c = m[2] * perUnit;
        run.d = m[3] * perUnit;
        run.tx = m[4] / 20;
        run.ty = m[5] / 20;
        run.selected = glyph.selected;
        foundation::SRECT cell;
        run.hasCell = glyph.font && staticGlyphCell(*glyph.font, glyph.glyphIndex, cell);
        if (run.hasCell) {
            // Runs from the pen's side below the baseline, along the bottom, then back along the
            // top. The corners are in font units, so they go through the unadjusted glyph matrix
            // and not through run.a to run.d.
            const double corners[4][2] = { { double(cell.xmin), double(cell.ymax) }, { double(cell.xmax), double(cell.ymax) },
                { double(cell.xmax), double(cell.ymin) }, { double(cell.xmin), double(cell.ymin) } };
            for (int k = 0; k < 4; ++k) {
                run.corners[2 * k] = (m[0] * corners[k][0] + m[2] * corners[k][1] + m[4]) / 20;
                run.corners[2 * k + 1] = (m[1] * corners[k][0] + m[3] * corners[k][1] + m[5]) / 20;
            }
        }
        runs.push_back(std::move(run));
        return true;
    });
}

} // namespace movie
