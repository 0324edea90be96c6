/*
 * Row types for the tables of expected results that the distance field tests loop over, with the
 * tables pulled in after the types they are built from.
 */
#pragma once

#include <cstdint>

namespace textfields::distance::testing {

struct NumpyCase {
    const char* name;
    const int32_t* outline; // kind, x, y, control x, control y per segment
    int32_t segmentCount;
    float size, x, y, scaleX, scaleY, angle;
    int32_t gridFit;
    float outsideCutoff, insideCutoff;
    bool versionFlag;
    int32_t x0, y0, width, height;
    // Row-major, width * height bytes, row 0 at y0.
    const uint8_t* coverage;
};

struct FreeTypeCase {
    uint32_t character;
    int32_t pixelSize;
    float outsideCutoff, insideCutoff;
    int32_t left, top, width, rows;
    // Row-major, but the first row is the top one.
    const uint8_t* coverage;
    double psnrFloor;
};

struct HashCase {
    const char* bytes;
    int32_t length;
    uint32_t hash;
};

struct BlendCase {
    uint32_t under, color, coverage, expected;
};

#include "text/fields/distance/tests/DistanceReference.inc"

} // namespace textfields::distance::testing
