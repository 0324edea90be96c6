#pragma once

#include <cstddef>
#include <cstdint>

namespace glimt::jxr {

class JxrImage;

// The overlap filter: lifting operators across the boundaries of 4x4 units, bit-exact integer
// arithmetic, forward (encoder) and inverse (decoder) forms that undo each other exactly.
enum class JxrOverlapDirection { Forward, Inverse };

// The rows of a plane as a filter or a stage of the reconstruction reaches them: a whole plane
// (ring 0), or a ring of `ring` macroblock rows of `rowsPerMacroblock` rows each, in which
// row y lives in macroblock row y / rowsPerMacroblock modulo the ring.
struct JxrRows {
    int32_t* base;
    size_t stride;
    uint32_t rowsPerMacroblock;
    uint32_t ring;

    int32_t* row(uint32_t y) const
    {
        if (!ring)
            return base + size_t(y) * stride;
        uint32_t slot = (y / rowsPerMacroblock) % ring;
        return base + (size_t(slot) * rowsPerMacroblock + y % rowsPerMacroblock) * stride;
    }
};

// Filters a width x height window of a plane (row stride in values) whose units are 4 values
// wide and high: the sample plane of a channel, or the grid of the 4x4 lowpass arrays of its
// macroblocks. The window's edges are treated as image edges; width and height are multiples
// of 4.
void overlapPlane(JxrOverlapDirection, int32_t* plane, size_t stride, uint32_t width, uint32_t height);

// Filters the grid of the lowpass values of subsampled chroma (2x2 values a macroblock for
// 4:2:0, two stacked 2x2 units for 4:2:2), with its corner rule. Width and height are even.
void overlapChromaLowpass(JxrOverlapDirection, int32_t* grid, size_t stride, uint32_t width, uint32_t height);

// Filters a channel's whole plane whose macroblocks are macroblockWidth x macroblockHeight
// values (samples, or lowpass values with `chromaLowpass` for subsampled chroma): as one
// window, or, with hard tiles, each tile as a window of its own.
void overlapImagePlane(JxrOverlapDirection, const JxrImage& image, int32_t* plane, size_t stride,
    uint32_t macroblockWidth, uint32_t macroblockHeight, bool chromaLowpass);

// Filters only the row groups (the operators' windows along the vertical axis) whose first row
// lies in [from, to), with the placement of overlapImagePlane: a plane filtered a few rows at
// a time, each call taking the groups whose rows have all arrived, gives the same values.
void overlapImageRows(JxrOverlapDirection, const JxrImage& image, const JxrRows& rows, uint32_t macroblockWidth,
    uint32_t macroblockHeight, bool chromaLowpass, uint32_t from, uint32_t to);

// The operators themselves, for the tests: a 4x4 window in raster order, four values along an
// edge, a 2x2 chroma window and two chroma values.
void overlap4x4(JxrOverlapDirection, int32_t* window);
void overlap4(JxrOverlapDirection, int32_t& a, int32_t& b, int32_t& c, int32_t& d);
void overlap2x2(JxrOverlapDirection, int32_t& a, int32_t& b, int32_t& c, int32_t& d);
void overlap2(JxrOverlapDirection, int32_t& a, int32_t& b);

} // namespace glimt::jxr
