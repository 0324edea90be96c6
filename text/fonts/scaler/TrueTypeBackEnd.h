#pragma once

// The TrueType back end of the glyph scaler: the size and transform set-up, the hinting
// programs around the glyph loader, the retries, and the finishing of outlines and bitmaps.

#include "text/fonts/scaler/GlyphScaler.h"
#include "text/fonts/scaler/EngineArray.h"
#include "text/fonts/scaler/TrueTypeGlyph.h"

namespace fontengine {

class TrueTypeHinter;

class TrueTypeBackEnd {
public:
    // Reads maxp and prepares the loader; null with the scaler's status set on failure.
    static TrueTypeBackEnd* open(GlyphScaler* scaler);
    void close();

    uint32_t glyphCount() const { return m_maxp.numGlyphs; }
    void markSettingsChanged() { m_settingsChanged = true; }
    int32_t glyphOutline(uint32_t glyph, const GlyphTransform& transform, GlyphOutline& outline);
    int32_t glyphBitmap(uint32_t glyph, const GlyphTransform& transform, GlyphBitmap& bitmap);

    // Whether the font's programs failed and hinting is off for it.
    bool isHintingDisabled() const;
    TrueTypeGlyphLoader& loader() { return m_loader; }

private:
    // Loads a glyph, hinted when asked and possible, and maps its points to device space with
    // the origin at (originX, originY); gives 0 or an engine status code.
    int32_t loadGlyph(uint32_t glyph, const GlyphTransform& transform, int32_t xMultiplier, Fixed16_16 originX,
        Fixed16_16 originY, Fixed16_16* advanceX, Fixed16_16* advanceY);
    void setSize(const GlyphTransform& transform, int32_t xMultiplier);
    void refitOversampledAxis();
    // The complexity check of the fractional-axis mode, and the retry it asks for.
    bool isTooComplex() const;
    bool loadAtDoubleSize(uint32_t glyph);
    void computeDarkening();
    // Moves every edge of the outline outward by the darkening amounts (16.16 points).
    void darkenContours(Fixed16_16 amountX, Fixed16_16 amountY);
    void finishPoints(Fixed16_16 originX, Fixed16_16 originY, bool gridFitted, Fixed16_16* advanceX, Fixed16_16* advanceY);

    GlyphScaler* m_scaler { nullptr };
    TTMaxp m_maxp {};
    Fixed16_16 m_defaultStemWidth { 0 };
    TrueTypeGlyphLoader m_loader;
    TrueTypeHinter* m_hinter { nullptr };
    int32_t m_setupError { 0 };
    bool m_settingsChanged { true };
    bool m_haveSize { false };
    Fixed16_16 m_lastMatrix[4] { 0, 0, 0, 0 };
    int32_t m_lastMultiplier { 0 };
    TransformDecomposition m_decomposition {};
    Fixed16_16 m_xScale { 0 };
    Fixed16_16 m_yScale { 0 };
    bool m_sheared { false };
    // Stem darkening and synthetic bold in pixels (16.16); the x amount is stored negated.
    Fixed16_16 m_darkenX { 0 };
    Fixed16_16 m_darkenYHinted { 0 };
    Fixed16_16 m_darkenYUnhinted { 0 };
    bool m_programRan { false };
    // 2 while the glyph in the loader was hinted at twice the size.
    int32_t m_multiplier { 1 };
    // Work space of the darkening walk: per contour its edge offsets and its point offsets.
    EngineArray<int32_t> m_darkening;
};

} // namespace fontengine
