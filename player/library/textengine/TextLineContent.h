#pragma once

// What a text line's display node draws of its own: the glyphs of the line's program, each in
// its font, size, colour and turn, drawn through the classic text device into device pixels and
// shown as one bitmap-filled rectangle.

#include "bitmap/SBitmapCore.h"
#include "foundation/geometry/Geometry.h"
#include "movie/display/DisplayHost.h"
#include "text/fields/TextDevice.h"
#include "text/fonts/engine/EngineTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace fontengine {
struct GlyphProgram;
struct SfntFont;
}

namespace movie {
class SObject;
struct OutlineFont;
}

namespace player {

class TextLineObject;

// A point of a run of a line turned by the run's quarter turns counter-clockwise and moved to the
// run's origin; y grows upward, as the glyph program gives it.
void rotatePointForLine(uint32_t rotation, fontengine::Fixed21_11 x, fontengine::Fixed21_11 y, fontengine::Fixed21_11 originX,
    fontengine::Fixed21_11 originY, fontengine::Fixed21_11* outX, fontengine::Fixed21_11* outY);

class TextLineContent final : public movie::NodeContent {
public:
    // One glyph as the line shows it: its pen in the line's pixels (y growing downward), its
    // size in pixels, its colour (alpha in the top byte) and its quarter turns counter-clockwise.
    struct Glyph {
        fontengine::SfntFont* font;
        uint32_t glyph;
        double size;
        double x;
        double y;
        uint32_t color;
        uint32_t turns;
    };

    explicit TextLineContent(movie::SObject& node);

    ~TextLineContent() override;
    TextLineContent(const TextLineContent&) = delete;
    TextLineContent& operator=(const TextLineContent&) = delete;

    // The glyphs of the line's program; the ink box (twips) grows by each glyph's font box, the
    // logical box is the line's. A line without a program shows nothing. The program is held
    // (it never changes; the line may make a new one or go away meanwhile) and replayed only
    // when the glyphs or the ink are first asked for: many lines are made to be measured and
    // never drawn.
    void showLine(const TextLineObject& line);
    void clear();

    const std::vector<Glyph>& glyphs() const;
    // The ink box in twips; empty for a line without glyphs.
    foundation::SRECT inkBounds() const;

    foundation::SRECT bounds() const override;
    bool draw(const glimt::render::DrawRequest& request, glimt::render::NodeDrawing& out) override;

private:
    void markNodeChanged();
    // Replays the held program into the glyph list and the ink box, once per line shown.
    void collectGlyphs() const;
    void releaseProgram() const;

    std::weak_ptr<movie::SObject> m_node;
    // The line's program as shown, held until its glyphs are collected.
    mutable const fontengine::GlyphProgram* m_program { nullptr };
    uint32_t m_lineRotation { 0 };
    // The movie fonts the glyphs may be drawn in, kept while the line shows them.
    std::vector<std::shared_ptr<movie::OutlineFont>> m_embeddedFonts;
    mutable std::vector<Glyph> m_glyphs;
    mutable foundation::SRECT m_ink { foundation::SRECT::empty() };
    foundation::SRECT m_logical { foundation::SRECT::empty() };
    textfields::TextDevice m_device;
    std::vector<uint32_t> m_pixels;
    std::vector<textfields::TextDevice::PlacedGlyph> m_run;
    std::unique_ptr<glimt::bitmap::SBitmapCore> m_bitmap;
};

} // namespace player
