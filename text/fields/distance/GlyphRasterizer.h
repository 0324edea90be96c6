#pragma once

// The distance-field glyph rasteriser: a glyph outline (lines and quadratic curves) is
// normalised into a unit square once, placed for each use (transform, bitmap origin and size
// from the font size, scales, rotation, grid fit and position), and rasterised into coverage by
// a signed Euclidean distance computed in a narrow band around the outline, signed by the
// non-zero winding rule and mapped between two cut-off distances.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace textfields::distance {

class GlyphBitmap;

enum OutlineSegmentKind : int32_t { SegmentMove = 0, SegmentLine = 1, SegmentCurve = 2 };

// A segment: its end point, and for curves its control point.
struct OutlineSegment {
    int32_t kind;
    float x, y;
    float cx, cy;
};

// A glyph outline as read from a font: 1/1024 em units with y growing upwards.
struct GlyphOutline {
    int32_t kind { 0 };
    float bounds[4] { 0, 0, 0, 0 }; // x min, y min, x max, y max
    int32_t unitsPerEm { 1024 };
    uint32_t characterCode { 0 };
    int32_t contourCount { 0 };
    std::vector<OutlineSegment> segments;

    // Recomputes the bounds from every point, control points included.
    void computeBounds();
};

// The outline normalised into the unit square, centred with a margin; one allocation holds
// the header and the segments.
struct NormalizedOutline {
    static constexpr uint32_t kMagic = 0x494D5031;
    static constexpr int32_t kHeaderSize = 80;

    uint32_t magic;
    int32_t totalSize;
    int32_t headerSize;
    int32_t segmentCount;
    int32_t characterCode;
    float scale; // normalised units per outline unit
    float emSize;
    int32_t kind;
    float reserved;
    float offsetX, offsetY;
    float bounds[4];
    uint32_t reservedWords[5];

    OutlineSegment* segments() { return reinterpret_cast<OutlineSegment*>(reinterpret_cast<uint8_t*>(this) + headerSize); }
    const OutlineSegment* segments() const
    {
        return reinterpret_cast<const OutlineSegment*>(reinterpret_cast<const uint8_t*>(this) + headerSize);
    }

    // Null when the outline is null or memory fails.
    static NormalizedOutline* create(const GlyphOutline* outline);
    static void destroy(NormalizedOutline* outline);
};
static_assert(sizeof(NormalizedOutline) == NormalizedOutline::kHeaderSize);
static_assert(sizeof(OutlineSegment) == 20);

// What placing a glyph needs: its origin in the rasteriser's frame (device x, negated device y),
// its size in points at a resolution, the device pixels per point each way, a rotation about a
// centre, and the cut-offs.
struct GlyphPlaceParams {
    float x { 0 }, y { 0 };
    float size { 0 };
    float resolution { 72 };
    float scaleX { 1 }, scaleY { 1 };
    float centerX { 0 }, centerY { 0 };
    float angle { 0 };
    int32_t outputMode { 0 };
    int32_t gridFit { 0 }; // 0 none, 1 pixel, 2 subpixel, 3 ideographic stem fitting
    float outsideCutoff { -0.56f };
    float insideCutoff { 0.5f };
};

// The affine map from normalised units to bitmap pixels and the settings of one rasterisation.
struct GlyphRasterParams {
    float xx { 0 }, xy { 0 }, tx { 0 };
    float yx { 0 }, yy { 0 }, ty { 0 };
    int32_t outputMode { 0 };
    float outsideCutoff { 0 };
    float insideCutoff { 0 };
    int32_t gridFit { 0 };
    float pixelsPerUnit { 0 };
};

// Where a bitmap goes: its first column and row in the rasteriser's frame (y up: row 0 is the
// lowest row of the device rectangle) and its size.
struct GlyphPlacement {
    int32_t x0 { 0 }, y0 { 0 };
    uint16_t width { 0 }, height { 0 };
    int32_t fitted { 0 };
};

// Kept in a glyph bitmap's extra words so that the bitmap can be placed again.
struct GlyphPlacementRecord {
    static constexpr uint32_t kFitted = 1;
    static constexpr uint32_t kSubpixelRounding = 2 | 8;

    uint32_t words[12] {};
    uint32_t flags() const { return words[0]; }
    float value(int index) const;
    void setValue(int index, float value);
};

class GlyphRasterizer {
public:
    // Computes the transform and bitmap rectangle of a normalised outline. The version flag
    // (content version 9 and later) samples at pixel centres.
    static void place(const NormalizedOutline& outline, const GlyphPlaceParams& in, GlyphRasterParams& transform,
        GlyphPlacement& placement, GlyphPlacementRecord& record, bool versionFlag);
    // The same for an outline not yet normalised.
    static void placeOutline(const GlyphOutline& outline, const GlyphPlaceParams& in, GlyphRasterParams& transform,
        GlyphPlacement& placement, GlyphPlacementRecord& record, bool versionFlag);
    // The origin of an already rasterised bitmap at a new position.
    static void placeCached(const GlyphPlaceParams& in, const GlyphPlacementRecord& record, GlyphPlacement& placement,
        bool versionFlag);
    // Fills a coverage bitmap sized by place; it stays clear for a wrong record, failed stem
    // fitting or a failed allocation.
    static void rasterize(const NormalizedOutline* outline, const GlyphRasterParams& params, GlyphBitmap* bitmap);
    // The same into caller-owned coverage rows (row 0 lowest), for tools and tests.
    static void rasterizeInto(const NormalizedOutline* outline, const GlyphRasterParams& params, uint8_t* pixels,
        int32_t width, int32_t height);

    // Moves the horizontal and vertical stems of an outline already in bitmap pixels onto the
    // pixel grid; false when the outline has no points or starts without a move.
    static bool fitIdeographicStems(OutlineSegment* segments, int32_t segmentCount, float pixelsPerUnit);

    // The signed distance samples (positive inside) of an outline already in bitmap pixels,
    // before the mapping to coverage: +-1000 outside the band of half-width `band`.
    static void distanceField(const OutlineSegment* segments, int32_t segmentCount, float band, float* samples,
        int32_t width, int32_t height);
};

} // namespace textfields::distance
