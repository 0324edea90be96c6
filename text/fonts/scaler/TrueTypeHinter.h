#pragma once

// The hinting of the TrueType back end: the font program once, the control value program per
// size (with a snapshot of what it leaves), and the glyph programs the loader asks for.

#include "text/fonts/scaler/TrueTypeGlyph.h"

namespace fontengine {

class TrueTypeHinter final : public TrueTypeHintingHook {
public:
    static TrueTypeHinter* create(EngineAllocator* allocator, SfntFont* font, TrueTypeGlyphLoader& loader);
    void destroy();

    // True once the font or control value program failed: the font is then drawn unhinted.
    bool isDisabled() const { return m_disabled; }
    void setSize(Fixed16_16 xScale, Fixed16_16 yScale);
    // Runs what is pending before a hinted glyph (font program, control value program); 0 when
    // glyphs may be hinted.
    int32_t prepare();
    int32_t runGlyphProgram(TTZone& zone, const uint8_t* program, uint32_t length, bool isComposite) override;

private:
    EngineAllocator* m_allocator { nullptr };
    SfntFont* m_font { nullptr };
    TrueTypeGlyphLoader* m_loader { nullptr };
    bool m_disabled { true };
};

} // namespace fontengine
