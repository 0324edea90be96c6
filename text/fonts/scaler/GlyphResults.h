#pragma once

// The records a glyph scaler fills for its caller, and the callback interface its two path
// consumers (the path sink and the scan converter) share.

#include "text/fonts/engine/EngineTypes.h"

#include <algorithm>

namespace fontengine {

enum PathCode : int32_t { PathMove = 1, PathLine = 2, PathQuadratic = 3, PathCubic = 4 };

enum CurveMode : int32_t { CurveNative = 0, CurveQuadratics = 1, CurveCubics = 2, CurveLines = 3 };

struct PathPoint {
    Fixed16_16 x;
    Fixed16_16 y;
};

inline bool operator==(PathPoint a, PathPoint b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(PathPoint a, PathPoint b) { return !(a == b); }

// A glyph's path in device coordinates: records of one PathCode word and its points (two words
// each). A move starts a contour and the previous one closes back to its start.
struct GlyphOutline {
    Fixed16_16 xMin, yMin, xMax, yMax;
    Fixed16_16 advanceX, advanceY;
    uint32_t moveCount, lineCount, quadraticCount, cubicCount;
    uint32_t wordCount;
    uint32_t capacity; // bytes
    int32_t* path; // the caller's; grown through the scaler's output allocator
};

// Coverage rows in increasing device y from top: one byte per pixel (gray), per sample
// (subpixel) or one bit per pixel, most significant first (monochrome).
struct GlyphBitmap {
    int32_t width, height;
    int32_t left, top;
    Fixed16_16 advanceX, advanceY;
    int32_t rowBytes;
    uint32_t capacity; // bytes
    uint8_t* buffer; // the caller's; grown through the scaler's output allocator
};

// The consumer of device-space path operations. Points are 16.16 device coordinates.
class PathCallbacks {
public:
    virtual ~PathCallbacks() = default;
    virtual void move(PathPoint to) = 0;
    virtual void line(PathPoint to) = 0;
    virtual void quadratic(PathPoint control, PathPoint to) = 0;
    virtual void cubic(PathPoint control1, PathPoint control2, PathPoint to) = 0;
    // The signed area the darkening walk accumulates (twice the area, 16.16 squared / 65536).
    void addArea(int64_t area) { m_signedArea += area; }
    int64_t signedArea() const { return m_signedArea; }

protected:
    int64_t m_signedArea { 0 };
};

// Curve conversions shared by the path sink and the scan converter.
void quadToCubic(PathPoint p0, PathPoint control, PathPoint p2, PathPoint* control1, PathPoint* control2);
// Splits a cubic into at most 15 quadratics; gives the count. Controls and ends go to the arrays.
int cubicToQuadratics(PathPoint p0, PathPoint c1, PathPoint c2, PathPoint p3, PathPoint controls[15], PathPoint ends[15]);
// Emits lines through the consumer's line operation; false when the recursion passes 10 levels.
bool flattenCubic(PathCallbacks& consumer, PathPoint p0, PathPoint c1, PathPoint c2, PathPoint p3, int depth = 0);

// Fixed-point helpers of the scaler.
int32_t mulFixed2_30(Fixed16_16 a, Fixed2_30 b);
Fixed2_30 divToFixed2_30(int32_t a, int32_t b);
int32_t divide64By32(int64_t a, int32_t b);
Fixed2_30 sqrtFixed2_30(Fixed2_30 a);
Fixed16_16 sqrt32_32(uint64_t a);
inline int32_t floorToMultipleOf3(int32_t v) { return v >= 0 ? v / 3 * 3 : -((-v + 2) / 3 * 3); }
inline int32_t ceilToMultipleOf3(int32_t v) { return v >= 0 ? (v + 2) / 3 * 3 : -((-v) / 3 * 3); }

} // namespace fontengine
