#pragma once

#include "bitmap/SBitmapCore.h"
#include "render/software/RenderNode.h"

#include <memory>

namespace movie {

class SObject;
struct SCharacter;

// Draws a static text character (tags 11 and 33) of the node: every glyph of its records as the
// outline of its font's glyph shape, filled with the record's colour, at the record's height,
// through the text's matrix and the pen that each glyph's advance moves; glyphs the node's text
// selection marks get a highlight behind them. A text that asks for advanced anti-aliasing
// (its rendering settings or the movie's override), drawn upright at its size or larger, takes
// glyphs up to 256 device pixels high from distance fields instead, composed into pixels that
// pixels keeps between draws. Fonts that carry a font file (tag 91) and glyph indexes past a
// font's glyphs advance the pen without drawing. A text whose records or glyph offsets run past
// its data stops there and marks the player terminating. False when nothing was drawn.
bool drawStaticText(SObject& node, const SCharacter& text, const glimt::render::DrawRequest& request,
    glimt::render::NodeDrawing& out, std::unique_ptr<glimt::bitmap::SBitmapCore>& pixels);

} // namespace movie
