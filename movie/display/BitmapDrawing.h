#pragma once

#include "foundation/geometry/Geometry.h"
#include "movie/MovieStreamParser.h"

#include <cstdint>

namespace glimt::render {
class RenderNode;
}

namespace movie {

class BitmapPixelData;
class SObject;

// How BitmapData.draw places its source: the matrix (scale in pixels per pixel, translation
// in twips), the colour transform and blend mode (1 normal .. 14), the clip in the target's
// pixels, and the raster's antialias factor (1, 2, 4, 8 or 16) with its options.
struct DrawPlacement {
    foundation::MATRIX matrix;
    glimt::render::ColorTransform colorTransform { glimt::render::ColorTransform::identity() };
    uint8_t blendMode { 1 };
    foundation::SRECT clip;
    int32_t factor { 4 };
    bool smoothing { false };
    bool best { false };
    bool linear { false };
};

// A placement at the default antialias factor.
DrawPlacement drawPlacement(const foundation::MATRIX& matrix, const glimt::render::ColorTransform& colorTransform,
    int blendMode, const foundation::SRECT& clip, bool smoothing);

// Draws a display node and its subtree into the target with the software renderer. The
// subtree is drawn through stand-ins that carry render state of their own, so the nodes'
// own render state (and the frames the stage shows) stay as they were; the node's own
// matrix and colour transform are left out, its descendants' apply. The node's player counts
// the drawing as an off-screen rendering while it runs. The changed rectangle.
foundation::SRECT drawNodeInto(BitmapPixelData& target, SObject& node, const DrawPlacement& placement);
// Draws another bitmap's pixels into the target (a copy when nothing moves, scales, tints
// or clips them; a bitmap-filled rectangle otherwise). The changed rectangle.
foundation::SRECT drawBitmapInto(BitmapPixelData& target, const BitmapPixelData& source, const DrawPlacement& placement);

} // namespace movie
