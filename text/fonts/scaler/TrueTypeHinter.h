#pragma once

// The hinting of the TrueType back end: the font program once, the control value program per
// size (with a snapshot of what it leaves), and the glyph programs the loader asks for.

#include "text/fonts/scaler/TrueTypeInterpreter.h"

namespace fontengine {

class TrueTypeHinter final : public TrueTypeHintingHook {
public:
    static TrueTypeHinter* create(EngineAllocator* allocator, SfntFont* font, TrueTypeGlyphLoader& loader);
    void destroy();

    // True once the font or control value program failed: the font is then drawn unhinted.
    bool isDisabled() const { return m_disabled; }
    // The size (pixels per em of the two axes, 16.16) and the anti-aliasing mode of the glyphs
    // to come; the control value program runs again before the next hinted glyph.
    void setSize(Fixed16_16 xScale, Fixed16_16 yScale, int32_t antialias, bool rotated);
    // Runs what is pending before a hinted glyph (font program, control value program) or
    // restores the per-size snapshot; 0 when glyphs may be hinted.
    int32_t prepare();
    int32_t runGlyphProgram(TTZone& zone, const uint8_t* program, uint32_t length, bool isComposite) override;

    // The flags the last glyph's programs left (TTResultFlags).
    uint32_t resultFlags() const { return m_resultFlags; }
    void clearResultFlags() { m_resultFlags = 0; }
    uint32_t mode() const { return m_mode; }
    int16_t xFactor() const { return m_xFactor; }

    TTGlobalState& global() { return m_global; }

private:
    bool allocateAreas();
    void releaseAreas();
    uint32_t runProgram(TTProgramKind kind, const uint8_t* program, uint32_t length, TTZone& glyph);
    void saveSnapshot();
    void restoreSnapshot();

    EngineAllocator* m_allocator { nullptr };
    SfntFont* m_font { nullptr };
    TrueTypeGlyphLoader* m_loader { nullptr };
    bool m_disabled { false };
    bool m_fontProgramPending { true };
    bool m_controlValueProgramPending { true };
    bool m_haveSnapshot { false };
    TTGlobalState m_global {};
    TTZone m_twilight {};
    AxisScale m_xScale, m_yScale;
    uint32_t m_mode { 0 };
    int16_t m_xFactor { 1 };
    int16_t m_yFactor { 1 };
    uint32_t m_resultFlags { 0 };
    TableWindow m_fpgmWindow, m_prepWindow;
    int16_t* m_cvtFUnits { nullptr };
    void* m_area { nullptr };
    // The snapshot after the control value program: storage, scaled CVT, default settings and
    // the twilight coordinates.
    int32_t* m_snapshotStorage { nullptr };
    int32_t* m_snapshotCvt { nullptr };
    int32_t* m_snapshotTwilight { nullptr };
    TTGraphicsSettings m_snapshotSettings {};
    int16_t m_snapshotSingleWidth { 0 };
};

} // namespace fontengine
