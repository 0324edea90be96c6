/*
 * Turns the character records of a buffer into positioned glyphs measured in pixels.
 * shapeParagraph cuts text into runs of equal script and bidi level, and a run passes through its
 * shaper's prepare step, the glyph mapping of mapRun, and the shaper's shape step on sub-runs of
 * like font and style. Prepare and mapping read characters from the field that mapping overwrites
 * with glyph indices, so this order is fixed. Steps may add or merge records, so they return a new
 * end that the caller must adopt. Failures are kept as a status in the buffer, and the main loops
 * stop once it is set.
 */
#include "text/fonts/layout/ParagraphShaping.h"

#include "text/fonts/engine/SfntFont.h"
#include "text/fonts/layout/FallbackFontTable.h"
#include "text/fonts/layout/LineLayout.h"
#include "text/fonts/layout/Shapers.h"
#include "text/fonts/layout/UnicodeProperties.h"

namespace fontengine {

namespace {

// Divisors are fixed point with 2048 as one, so 4096 halves the size: at 16 pixels (32768) U+2002
// becomes 16384, or 8 pixels. The divisor is read only when substitute is 0, so the 2048 beside
// U+00A0 has no effect.
struct SubstituteSpace {
    uint32_t character;
    uint32_t substitute;
    Fixed21_11 divisor;
};

// Spaces a font may lack, drawn as its space glyph with a width of their own: the advance of a
// substitute character, or the size divided by the divisor (0 gives no width).
constexpr SubstituteSpace kSubstituteSpaces[] = {
    { 0x00A0, 0x0020, 2048 }, { 0x2000, 0, 4096 }, { 0x2001, 0, 2048 }, { 0x2002, 0, 4096 }, { 0x2003, 0, 2048 },
    { 0x2004, 0, 6144 }, { 0x2005, 0, 8192 }, { 0x2006, 0, 12288 }, { 0x2007, 0x0030, 2048 }, { 0x2008, 0x002E, 2048 },
    { 0x2009, 0, 16384 }, { 0x200A, 0, 49152 }, { 0x200B, 0, 0 }, { 0x202F, 0, 16384 }, { 0x205F, 0, 10240 },
    { 0x3000, 0, 2048 },
};

// A failed lookup counts as a missing glyph, so callers need to test for 0 alone.
uint32_t mapCharacter(SfntFont* font, uint32_t codePoint)
{
    EngineStatus status = 0;
    uint32_t glyph = sfntMapCharacter(&status, font, codePoint);
    return status ? 0 : glyph;
}

// 1000 units at 16 pixels (32768) in a font of 2048 units per em give 16000, about 7.8 pixels. A
// zero unitsPerEm yields 0 instead of a division by zero.
Fixed21_11 scaled(int32_t fontUnits, Fixed21_11 size, int32_t unitsPerEm)
{
    return fontUnits && unitsPerEm ? fixed11MulDiv(fontUnits, size, unitsPerEm) : 0;
}

// Returns 1 when the record was mapped and 0 when it was left untouched, so that the same
// character can be tried in another font.
int32_t mapSingle(GlyphBuffer* buffer, int32_t i, SfntFont* font)
{
    uint32_t codePoint = uint32_t(buffer->glyph(i));
    uint32_t glyph = mapCharacter(font, codePoint);
    if (glyph) {
        buffer->setGlyph(i, int32_t(glyph));
        buffer->setKind(i, KindGlyph);
        return 1;
    }
    for (const SubstituteSpace& space : kSubstituteSpaces) {
        if (space.character != codePoint)
            continue;
        // Reached when the font has no glyph for the space itself. Without a plain space glyph
        // either, the font counts as lacking the character and the search goes on elsewhere.
        uint32_t spaceGlyph = mapCharacter(font, 0x20);
        if (!spaceGlyph)
            return 0;
        Fixed21_11 size = buffer->record(i).fontSize;
        Fixed21_11 width = 0;
        if (space.substitute) {
            uint32_t substitute = mapCharacter(font, space.substitute);
            EngineStatus status = 0;
            // U+2007 takes the advance of the digit 0 and U+2008 that of the full stop. If the
            // font lacks that character too, the width stays 0.
            if (substitute)
                width = scaled(int32_t(sfntGetAdvanceWidth(&status, font, substitute)), size, sfntGetUnitsPerEm(font));
        } else if (space.divisor) {
            width = fixed11Div(size, space.divisor);
        }
        buffer->setGlyph(i, int32_t(spaceGlyph));
        // The width is in pixels already, and this kind makes scaleRun pass the record over. As
        // KindGlyph it would be scaled a second time.
        buffer->setKind(i, KindSubstituteSpace);
        buffer->record(i).advance = width;
        buffer->record(i).trailingOffset = width;
        return 1;
    }
    return 0;
}

} // namespace

// Maps the cluster as a whole or not at all. Returns how many records it fills afterwards, or 0
// when the font cannot show all of it; the characters are then still in place for the next font.
int32_t mapClusterGlyphs(GlyphBuffer* buffer, int32_t first, int32_t end, SfntFont* font)
{
    if (!font || first >= end)
        return 0;
    int32_t count = end - first;
    if (count == 1)
        return mapSingle(buffer, first, font);
    // Glyphs are collected apart and written back once the whole cluster is known to map. Writing
    // them one by one would destroy characters that a later font still needs.
    uint32_t* glyphs = engineAllocArray<uint32_t>(buffer->allocator(), size_t(count));
    uint32_t* codePoints = engineAllocArray<uint32_t>(buffer->allocator(), size_t(count));
    if (!glyphs || !codePoints) {
        engineFree(buffer->allocator(), glyphs);
        engineFree(buffer->allocator(), codePoints);
        buffer->setStatus(0x064B1F01);
        return 0;
    }
    bool missing = false;
    bool variation = false;
    for (int32_t k = 0; k < count; ++k)
        codePoints[k] = uint32_t(buffer->glyph(first + k));
    for (int32_t k = 0; k < count; ++k) {
        // A selector is recognised directly after the first character; reading codePoints[1] is
        // fine because a count of 1 was handled above. If the font has no glyph for the pair, the
        // plain base glyph is used and the selector still disappears.
        if (k == 0 && unicodeIsVariationSelector(codePoints[1])) {
            EngineStatus status = 0;
            uint32_t glyph = sfntMapVariation(&status, font, codePoints[0], codePoints[1]);
            glyphs[0] = glyph && !status ? glyph : mapCharacter(font, codePoints[0]);
            variation = true;
            missing |= !glyphs[0];
            // Steps over the selector, so glyphs[1] is left unset. The write-back loop therefore
            // starts at 2 for such a cluster.
            ++k;
            continue;
        }
        glyphs[k] = mapCharacter(font, codePoints[k]);
        missing |= !glyphs[k];
    }
    int32_t result = 0;
    if (missing) {
        // A cluster the font lacks in parts may exist precomposed.
        int32_t composed = unicodeCompose(codePoints, count);
        // With e and U+0301 in a font that lacks the accent but has U+00E9, the two records become
        // one. A negative composed value means there is no such character.
        uint32_t glyph = composed >= 0 ? mapCharacter(font, uint32_t(composed)) : 0;
        if (glyph) {
            buffer->ligate(first, end, int32_t(glyph));
            buffer->setKind(first, KindGlyph);
            result = 1;
        }
    } else {
        // The later records are written before the base and its selector are merged, because the
        // merge moves them down by one and first + k would then miss its target.
        for (int32_t k = variation ? 2 : 1; k < count; ++k) {
            buffer->setGlyph(first + k, int32_t(glyphs[k]));
            buffer->setKind(first + k, KindGlyph);
        }
        if (variation)
            buffer->ligate(first, first + 2, int32_t(glyphs[0]));
        else
            buffer->setGlyph(first, int32_t(glyphs[0]));
        buffer->setKind(first, KindGlyph);
        // Base, selector and mark occupy three records before and two after.
        result = variation ? count - 1 : count;
    }
    engineFree(buffer->allocator(), glyphs);
    engineFree(buffer->allocator(), codePoints);
    return result;
}

// Tries the table's fonts in iterator order and stops at the first that maps the whole cluster.
// Returns the new record count, or 0 with the characters unchanged.
int32_t mapClusterWithFallback(GlyphBuffer* buffer, int32_t first, int32_t end, const FallbackFontTable* table)
{
    if (!table)
        return 0;
    EngineStatus status = 0;
    const GlyphRecord& record = buffer->record(first);
    // The payload of a text record is its language entry. For graphics and groups the same field
    // holds a box or a nested buffer, so this function must be given text.
    FallbackFontIterator* iterator = FallbackFontIterator::create(table, buffer->scriptCode(first), uint32_t(record.glyph),
        static_cast<const LanguageEntry*>(record.payload), record.element, &status);
    if (!iterator) {
        buffer->setStatus(status);
        return 0;
    }
    int32_t result = 0;
    while (iterator->hasNext() && !result) {
        SfntFont* font = iterator->next();
        if (!font)
            continue;
        result = mapClusterGlyphs(buffer, first, end, font);
        // Uses the count after mapping, since merged records no longer exist. The font set here is
        // the one that shaping and scaling use later.
        for (int32_t r = first; r < first + result; ++r) {
            buffer->setFont(r, font);
            buffer->record(r).flags |= FlagFallbackFont;
        }
    }
    FallbackFontIterator::destroy(iterator);
    return result;
}

namespace {

// Script and bidi level are not compared, because shapeParagraph has already cut its runs by them.
bool sameSubRun(const GlyphBuffer* buffer, int32_t a, int32_t b)
{
    const GlyphRecord& first = buffer->record(a);
    const GlyphRecord& second = buffer->record(b);
    const GlyphAttrs& firstAttrs = buffer->attrs(a);
    const GlyphAttrs& secondAttrs = buffer->attrs(b);
    return first.fontSize == second.fontSize && first.fontOrMetrics == second.fontOrMetrics && first.payload == second.payload
        && buffer->rotation(a) == buffer->rotation(b) && firstAttrs.baselineShift == secondAttrs.baselineShift
        && firstAttrs.alignmentBaseline == secondAttrs.alignmentBaseline && firstAttrs.dominantBaseline == secondAttrs.dominantBaseline;
}

// Vertical chains: a glyph the vertical positioning did not make a dependent of another keeps
// its own y placement and advance off, and hands them to the glyphs attached around it.
void settleVerticalChains(GlyphBuffer* buffer, int32_t first, int32_t end)
{
    // Runs before scaleRun, so the values moved around here are in font units.
    for (int32_t r = first; r < end; ++r) {
        if (!(buffer->record(r).flags2 & Flag2AdvanceFromMetrics))
            continue;
        int32_t placement = buffer->attrs(r).yPlacement;
        int32_t advance = buffer->attrs(r).yAdvance;
        if (!placement && !advance)
            continue;
        bool odd = buffer->bidiLevelOf(r) & 1;
        buffer->setYPlacement(r, 0);
        buffer->setYAdvance(r, 0);
        // The difference between advance and placement goes to the glyphs before r at odd levels
        // and to those after it at even levels. At an even level with advance 100 and placement
        // 30, an attached follower with advance 50 moves by 70 and the next one by 120.
        int32_t h = odd ? advance - placement : 0;
        // The attached flag on q ties it to q - 1, so q is tested before its predecessor is
        // touched. The forward walk below tests the follower itself.
        for (int32_t q = r; q > first && (buffer->cluster(q).word1 & ClusterAttached); --q) {
            int32_t p = q - 1;
            int32_t l = buffer->attrs(p).yAdvance;
            buffer->setYPlacement(p, buffer->attrs(p).yPlacement + h + (odd ? 0 : l));
            // Takes the advance down to 0; its amount lives on in the placement of this glyph or
            // of those further along the chain.
            buffer->setYAdvance(p, buffer->attrs(p).yAdvance - l);
            h += l;
        }
        int32_t j = odd ? 0 : advance - placement;
        for (int32_t q = r + 1; q < end && (buffer->cluster(q).word1 & ClusterAttached); ++q) {
            int32_t k = buffer->attrs(q).yAdvance;
            buffer->setYPlacement(q, buffer->attrs(q).yPlacement + (odd ? j + k : j));
            buffer->setYAdvance(q, buffer->attrs(q).yAdvance - k);
            j += k;
        }
    }
}

void scaleRun(GlyphBuffer* buffer, int32_t first, int32_t end)
{
    for (int32_t r = first; r < end; ++r) {
        // Must see a record once, as a second pass would scale pixels as if they were font units.
        // Substitute spaces already have their width in pixels.
        if (buffer->kind(r) == KindSubstituteSpace)
            continue;
        SfntFont* font = buffer->font(r);
        if (!font)
            continue;
        int32_t unitsPerEm = sfntGetUnitsPerEm(font);
        GlyphRecord& record = buffer->record(r);
        Fixed21_11 size = record.fontSize;
        const GlyphAttrs& attrs = buffer->attrs(r);
        // Taken out first, because the scaled results go back into the same fields.
        int32_t x = attrs.xPlacement;
        int32_t y = attrs.yPlacement;
        int32_t yAdvance = attrs.yAdvance;
        int32_t leading = attrs.leadingOffset;
        buffer->setPlacement(r, scaled(x, size, unitsPerEm), scaled(y, size, unitsPerEm), scaled(record.advance, size, unitsPerEm),
            scaled(yAdvance, size, unitsPerEm));
        buffer->setOffsets(r, scaled(leading, size, unitsPerEm), scaled(record.trailingOffset, size, unitsPerEm));
    }
}

void shapeGraphic(GlyphBuffer* buffer, int32_t i)
{
    const auto* box = static_cast<const int32_t*>(buffer->record(i).payload);
    if (!box)
        return;
    // The box is in pixels, as graphics do not go through scaleRun. If rotation leaves it
    // unchanged, left -100 and right 500 give a placement of 100, an advance of 600 and offsets of
    // 100 and 500.
    int32_t left = box[0], right = box[1], top = box[2], bottom = box[3];
    rotateBox(buffer->rotation(i), &left, &right, &top, &bottom);
    buffer->setXPlacement(i, -left);
    buffer->record(i).advance = right - left;
    buffer->setOffsets(i, -left, right);
}

void shapeGroup(GlyphBuffer* buffer, int32_t i, const FallbackFontTable* hostTable, Fixed21_11 resolution)
{
    auto* group = static_cast<GlyphBuffer*>(buffer->record(i).payload);
    if (!group)
        return;
    // The contents are shaped first because the width is summed from their finished advances.
    // Shaping can change the number of records, so count() is read again below.
    shapeParagraph(group, 0, group->count(), hostTable, resolution);
    const auto* style = static_cast<const int32_t*>(buffer->record(i).fontOrMetrics);
    int32_t width = 0;
    for (int32_t r = 0; r < group->count(); ++r) {
        const GlyphRecord& record = group->record(r);
        if (((record.flags >> 17) & 0x7F) != 2)
            width += group->attrs(r).spaceBefore + record.advance + record.justificationExtra;
    }
    int32_t leading = 0;
    int32_t trailing = width;
    // Rotations 1 and 3 size the group by two style values instead of its width: with style[6] 800
    // and style[7] -200 the offsets are 800 and 200, or 200 and 800, and the advance is 1000 both
    // times. Without a style they are 0. Rotation 2 puts the whole width on the leading side.
    switch (buffer->rotation(i)) {
    case 1:
        leading = style ? style[6] : 0;
        trailing = style ? -style[7] : 0;
        break;
    case 3:
        leading = style ? -style[7] : 0;
        trailing = style ? style[6] : 0;
        break;
    case 2:
        leading = width;
        trailing = 0;
        break;
    default:
        break;
    }
    buffer->setXPlacement(i, leading);
    buffer->record(i).advance = leading + trailing;
    buffer->setOffsets(i, leading, trailing);
}

// Maps each unmapped cluster of the run: the record's font, its own fallback table, the host's
// table, and at last each character alone in the record's font (glyph 0 when missing).
int32_t mapRun(GlyphBuffer* buffer, int32_t first, int32_t end, const FallbackFontTable* hostTable)
{
    int32_t i = first;
    while (i < end && !buffer->status()) {
        int32_t clusterEnd = buffer->nextClusterStart(i, end);
        // Clusters whose first record is mapped already are passed over.
        if (buffer->kind(i) != KindCharacter) {
            i = clusterEnd;
            continue;
        }
        int32_t before = clusterEnd - i;
        int32_t mapped = mapClusterGlyphs(buffer, i, clusterEnd, buffer->font(i));
        if (!mapped)
            mapped = mapClusterWithFallback(buffer, i, clusterEnd, static_cast<const FallbackFontTable*>(buffer->record(i).fallback));
        if (!mapped)
            mapped = mapClusterWithFallback(buffer, i, clusterEnd, hostTable);
        if (!mapped) {
            SfntFont* font = buffer->font(i);
            // No font covers the cluster, so it is taken apart and keeps its record count. Glyph 0
            // marks what is missing, and the kind changes all the same so that the records count
            // as mapped.
            for (int32_t r = i; r < clusterEnd; ++r) {
                buffer->setGlyph(r, font ? int32_t(mapCharacter(font, uint32_t(buffer->glyph(r)))) : 0);
                buffer->setKind(r, KindGlyph);
            }
            mapped = before;
        }
        // If a cluster of 3 records becomes 1, an end of 10 drops to 8 and i moves on by 1, to the
        // next cluster.
        end += mapped - before;
        i += mapped;
    }
    return end;
}

} // namespace

// Returns the end of the range after records were added or merged. Script codes and bidi levels
// must be set beforehand, since runs are cut by them.
int32_t shapeParagraph(GlyphBuffer* buffer, int32_t first, int32_t end, const FallbackFontTable* hostTable, Fixed21_11 hintedAdvanceResolution)
{
    int32_t i = first;
    while (i < end && !buffer->status()) {
        uint32_t kind = buffer->kind(i);
        if (kind == KindGraphic) {
            shapeGraphic(buffer, i);
            ++i;
            continue;
        }
        if (kind == KindGroup) {
            shapeGroup(buffer, i, hostTable, hintedAdvanceResolution);
            ++i;
            continue;
        }
        if (!buffer->isText(i)) {
            ++i;
            continue;
        }
        uint32_t script = buffer->scriptCode(i);
        uint32_t level = buffer->bidiLevelOf(i);
        int32_t runEnd = i + 1;
        while (runEnd < end && buffer->isText(runEnd) && buffer->scriptCode(runEnd) == script && buffer->bidiLevelOf(runEnd) == level)
            ++runEnd;
        const ShaperEntry& shaper = shaperEntry(shaperIndexForScript(script));
        int32_t preparedEnd = shaper.prepare(buffer, i, runEnd);
        int32_t mappedEnd = mapRun(buffer, i, preparedEnd, hostTable);
        // Covers prepare and mapping in one step: a run ending at 5 that grows to 6 and then
        // shrinks to 4 moves end by -1. It needs the old runEnd, so that is updated afterwards.
        end += mappedEnd - runEnd;
        runEnd = mappedEnd;
        int32_t sub = i;
        while (sub < runEnd && !buffer->status()) {
            int32_t subEnd = sub + 1;
            // Sub-runs can be cut only now, because fallback may have given neighbouring clusters
            // different fonts.
            while (subEnd < runEnd && sameSubRun(buffer, sub, subEnd))
                ++subEnd;
            // Without a font there is nothing to shape with; scaleRun skips such records as well.
            int32_t shapedEnd = buffer->font(sub) ? shaper.shape(buffer, sub, subEnd, hintedAdvanceResolution) : subEnd;
            settleVerticalChains(buffer, sub, shapedEnd);
            scaleRun(buffer, sub, shapedEnd);
            // A substitution that changes the record count shifts both the run and the whole
            // range, and sub continues behind the shaped part so that nothing is shaped twice.
            runEnd += shapedEnd - subEnd;
            end += shapedEnd - subEnd;
            sub = shapedEnd;
        }
        i = runEnd;
    }
    return end;
}

} // namespace fontengine
