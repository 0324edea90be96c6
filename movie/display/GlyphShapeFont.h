#pragma once

#include "movie/FontCodeTable.h"
#include "text/fields/RichEditHost.h"

namespace movie {

struct SCharacter;

// A movie's font of glyph shapes with its layout table, as a field that embeds its fonts
// measures and draws with it: codes to glyphs through the code table, the advance, ascent,
// descent and kerning tables, and glyph outlines read from the shape records.
class GlyphShapeFont final : public textfields::ShapeFont {
public:
    explicit GlyphShapeFont(const SCharacter& font);

    // A font of glyph shapes that has the layout table a field needs.
    static bool canServe(const SCharacter& font);

    int32_t emSquare() const override;
    bool isSmallText() const override;
    int32_t ascent() const override;
    int32_t descent() const override;
    int32_t glyphFor(uint16_t code) const override;
    int32_t advance(int32_t glyph) const override;
    bool hasKerning() const override;
    int32_t kerning(uint16_t first, uint16_t second) const override;
    bool outline(int32_t glyph, std::vector<textfields::ShapeSegment>& out) const override;
    uint32_t contentHash() const override;

private:
    const SCharacter& m_font;
    FontCodeTable m_codes;
    // Computed on first use.
    mutable uint32_t m_contentHash { 0 };
};

// A hash of a font character's tag code and data (never 0): what stands for the font in the
// distance-field caches' keys.
uint32_t fontContentHash(const SCharacter& font);

} // namespace movie
