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
    // to come, for snapshot slot 0 (normal) or 1 (the double-size retry); the control value
    // program runs again before the next hinted glyph when the slot's size changed.
    void setSize(Fixed16_16 xScale, Fixed16_16 yScale, int32_t antialias, bool rotated, int slot = 0);
    // Runs what is pending before a hinted glyph (font program, control value program) or
    // restores the per-size snapshot; 0 when glyphs may be hinted.
    int32_t prepare();
    // Marks both snapshot slots for a new control value program (new settings or transform).
    void invalidateSnapshots();
    uint16_t programsPpem() const { return m_global.ppem; }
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
    // The snapshot after the control value program, per slot: storage, scaled CVT, default
    // settings and the twilight coordinates, with the size it was taken at.
    struct Snapshot {
        int32_t* storage { nullptr };
        int32_t* cvt { nullptr };
        int32_t* twilight { nullptr };
        TTGraphicsSettings settings {};
        int16_t singleWidth { 0 };
        bool valid { false };
        bool pending { true };
        Fixed16_16 xScale { 0 }, yScale { 0 };
        int32_t antialias { -1 };
    };
    Snapshot m_snapshots[2];
    int m_slot { 0 };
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
};

} // namespace fontengine
