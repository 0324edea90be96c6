/*
 * Locates a glyph's shape record by reading the font's offset table, and tells which fonts have
 * such records and at what scale. Positions are given relative to the movie's buffer, so the
 * font's data must lie inside the buffer of its owner.
 */
#include "movie/GlyphShapes.h"

#include "movie/SCharacter.h"
#include "movie/ScriptPlayer.h"
#include "shared/movieformat/MovieTags.h"

#include <climits>

namespace movie {

namespace {

// Versions 2 and 3 of the definition may have an offset table of 32-bit entries.
constexpr uint8_t kWideOffsets = 0x08;

} // namespace

bool isGlyphShapeFont(const SCharacter& font)
{
    return font.type == CharacterType::Font && font.tagCode != MovieTag::DefineFont4 && !font.typeData.isFont4;
}

int32_t glyphShapeEmSquare(const SCharacter& font)
{
    return font.tagCode == MovieTag::DefineFont3 ? 20480 : 1024;
}

bool glyphShapeRange(const SCharacter& font, uint32_t glyph, int32_t& start, int32_t& end)
{
    ScriptPlayer* movie = font.owner;
    if (!movie || !movie->movieData() || !font.data || font.dataLength <= 0)
        return false;
    int64_t base = font.data - movie->movieData();
    // Both results are 32-bit, so the end of the font's data has to fit before anything is
    // narrowed.
    if (base < 0 || base + font.dataLength > INT32_MAX)
        return false;
    bool wide = font.tagCode != MovieTag::DefineFont && (font.typeData.fontFlags & kWideOffsets);
    // Glyph 5 has its entry at byte 20 in a wide table, or at byte 10 in a narrow one.
    int64_t entry = int64_t(glyph) * (wide ? 4 : 2);
    if (entry + (wide ? 4 : 2) > font.dataLength)
        return false;
    const uint8_t* p = font.data + entry;
    int64_t offset = wide ? int64_t(int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24))
                          : int64_t(uint32_t(p[0]) | uint32_t(p[1]) << 8);
    // A wide entry with its top bit set has become negative and is refused here.
    if (offset < 0 || offset >= font.dataLength)
        return false;
    start = int32_t(base + offset);
    end = int32_t(base + font.dataLength);
    return true;
}

} // namespace movie
