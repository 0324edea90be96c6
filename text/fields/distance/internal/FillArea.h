#pragma once

#include <algorithm>
#include <cstdint>

namespace textfields::distance {

// The device rectangle a glyph fill touches: the glyph's columns xMin to xMax - 1 (plus
// `extraColumns` on the right), rows yMin to yMax - 1, cut to the canvas whose (0, 0) stands for
// (originX, originY) and to the clip (half-open; an empty clip does not clip).
struct FillArea {
    int32_t xFrom, xTo, yFrom, yTo;

    static FillArea clipped(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax, int32_t extraColumns, int32_t width,
        int32_t height, int32_t originX, int32_t originY, int32_t clipXMin, int32_t clipYMin, int32_t clipXMax,
        int32_t clipYMax)
    {
        FillArea area { std::max(xMin, originX), std::min(xMax + extraColumns, originX + width), std::max(yMin, originY),
            std::min(yMax, originY + height) };
        if (clipXMin < clipXMax && clipYMin < clipYMax) {
            area.xFrom = std::max(area.xFrom, clipXMin);
            area.xTo = std::min(area.xTo, clipXMax);
            area.yFrom = std::max(area.yFrom, clipYMin);
            area.yTo = std::min(area.yTo, clipYMax);
        }
        return area;
    }
};

} // namespace textfields::distance
