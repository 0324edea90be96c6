/*
 * Turns glyph outlines into coverage by way of a unit square. An outline is normalised once;
 * placing it then yields an affine transform, an integer bitmap rectangle and a record from which
 * the rectangle can be worked out again without the outline. Rasterising copies the normalised
 * segments through that transform, optionally fits stems, flattens curves to polylines and fills
 * one float sample per pixel. Distances go in first as negative values and the winding pass then
 * flips those inside, so the two passes cannot be swapped. The transform is relative to the placed
 * rectangle, so it has to be used with a bitmap of that size.
 */
#include "text/fields/distance/GlyphRasterizer.h"

#include "text/fields/distance/GlyphCache.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace textfields::distance {

namespace {

// Samples that no band reaches keep this magnitude, so after signing they lie beyond ordinary
// cut-offs and map to 0 outside or 255 inside.
constexpr float kOutsideEveryBand = 1000.0f;
// Placements beyond this many pixels from the origin are refused rather than converted.
constexpr float kPlacementLimit = 1.0e8f;

struct Point {
    float x, y;
};

// A normalised coordinate is the outline coordinate times scale plus the offset; emSize is the
// length of one em in normalised units.
struct Normalization {
    float scale;
    float offsetX, offsetY;
    float emSize;
};

// Centres the bounds in a square 1.4 times their longer side. Bounds of 0 to 700 by 0 to 1000 give
// a side of 1400, so x runs from 0.25 to 0.75 and y from about 0.143 to 0.857.
Normalization normalizationOf(const GlyphOutline& outline)
{
    float w = outline.bounds[2] - outline.bounds[0];
    float h = outline.bounds[3] - outline.bounds[1];
    float extent = std::max(w, h);
    // An empty box has no extent, so a fixed side keeps the division below defined.
    float side = extent > 0 ? extent * 1.4f : 1.4f;
    Normalization n;
    n.scale = 1.0f / side;
    n.offsetX = n.scale * ((side - w) / 2 - outline.bounds[0]);
    n.offsetY = n.scale * ((side - h) / 2 - outline.bounds[1]);
    n.emSize = static_cast<float>(outline.unitsPerEm) * n.scale;
    return n;
}

// The transform of a glyph whose normalised units map to m pixels across and o up, and the
// bitmap rectangle that holds its unit square.
void placeTransform(float m, float o, float offsetX, float offsetY, const GlyphPlaceParams& in, bool subpixel,
    bool versionFlag, GlyphRasterParams& t, GlyphPlacement& placement)
{
    // Cleared first, so that every early return below leaves an empty rectangle.
    placement = GlyphPlacement();
    t.xx = t.xy = t.yx = t.yy = t.tx = t.ty = 0;
    // Unrotated, the outline's own origin, which normalises to the offset, lands exactly on (in.x,
    // in.y).
    if (in.angle == 0) {
        t.xx = m;
        t.yy = o;
        t.tx = in.x - m * offsetX;
        t.ty = in.y - o * offsetY;
    } else if (m != 0 && o != 0) {
        // k and l below are the vector from the rotation centre to the image of normalised (0, 0).
        // It is turned by the angle and added back to the centre. A zero scale skips this branch
        // and leaves the transform all zero.
        float s = std::sin(in.angle);
        float c = std::cos(in.angle);
        t.xx = m * c;
        t.xy = -o * s;
        t.yx = m * s;
        t.yy = o * c;
        float k = -(in.centerX - in.x) - m * offsetX;
        float l = -(in.centerY - in.y) - o * offsetY;
        t.tx = in.x + (in.centerX - in.x) + k * c - l * s;
        t.ty = in.y + k * s + (in.centerY - in.y) + l * c;
    }
    // After this shift sample i stands for the position i + 0.5, the middle of its pixel.
    if (versionFlag) {
        t.tx -= 0.5f;
        t.ty -= 0.5f;
    }
    // The four candidates are the images of the unit square's corners relative to the translation,
    // so the extents hold for any rotation or mirrored scale.
    float xLo = std::min({ 0.0f, t.xx, t.xy, t.xx + t.xy });
    float xHi = std::max({ 0.0f, t.xx, t.xy, t.xx + t.xy });
    float yLo = std::min({ 0.0f, t.yx, t.yy, t.yx + t.yy });
    float yHi = std::max({ 0.0f, t.yx, t.yy, t.yx + t.yy });
    // A transform out of any drawable range (or not a number) gives an empty placement.
    for (float v : { t.tx + xLo, t.tx + xHi, t.ty + yLo, t.ty + yHi }) {
        if (!(std::fabs(v) < kPlacementLimit))
            return;
    }
    // An extent of 20.4 gives 21 columns normally and 22 with subpixel rounding, whose origin may
    // leave a larger fraction at the left. A zero extent gives no columns.
    float width = xLo < xHi ? std::floor(xHi - xLo + (subpixel ? 1.6666666f : 1.0f)) : 0;
    float height = yLo < yHi ? std::floor(yHi - yLo + 1.0f) : 0;
    // The size fields have 16 bits, so a larger value would not survive the conversion.
    if (width > 65535 || height > 65535)
        return;
    // Plain rounding leaves the left edge within half a pixel of column 0; subpixel rounding
    // leaves it between -1/6 and 5/6.
    placement.x0 = static_cast<int32_t>(std::floor(t.tx + xLo + (subpixel ? 0.16666667f : 0.5f)));
    placement.y0 = static_cast<int32_t>(std::floor(t.ty + yLo + 0.5f));
    placement.width = static_cast<uint16_t>(width);
    placement.height = static_cast<uint16_t>(height);
    // Makes the transform relative to the bitmap. With xLo 0 and plain rounding, a tx of 10.3
    // gives x0 = 10 and leaves 0.3, while 10.6 gives x0 = 11 and leaves -0.4.
    t.tx -= static_cast<float>(placement.x0);
    t.ty -= static_cast<float>(placement.y0);
}

// Shared by both placing entry points: derives the pixel scales, places the unit square, then
// fills the raster settings and the record.
void placeNormalized(const Normalization& n, const GlyphPlaceParams& in, GlyphRasterParams& t, GlyphPlacement& placement,
    GlyphPlacementRecord& record, bool versionFlag)
{
    // Pixels per normalised unit. Size 12 at resolution 144 is 24 pixels per em, so an emSize of
    // 0.7 gives about 34.3. A zero emSize gives scale 0 and therefore an empty rectangle.
    float k = n.emSize != 0 ? in.size * (in.resolution / 72.0f) / n.emSize : 0;
    float m = k * in.scaleX;
    float o = k * in.scaleY;
    bool rotated = in.angle != 0;
    bool fitted = !rotated && (in.gridFit == 1 || in.gridFit == 2);
    bool subpixel = !rotated && in.gridFit == 2;
    placeTransform(m, o, n.offsetX, n.offsetY, in, subpixel, versionFlag, t, placement);
    // Stem fitting wants the origin on a whole pixel. The shift comes after placing, so the
    // rectangle stays where it was and only the outline moves inside it: an in.x of 10.3 moves it
    // by -0.3.
    if (!rotated && in.gridFit == 3) {
        t.tx = t.tx - in.x + std::floor(in.x + 0.5f);
        t.ty = t.ty - in.y + std::floor(in.y + 0.5f);
    }
    placement.fitted = fitted ? 1 : 0;
    t.outputMode = in.outputMode;
    t.outsideCutoff = in.outsideCutoff;
    t.insideCutoff = in.insideCutoff;
    t.gridFit = rotated ? 0 : in.gridFit;
    t.pixelsPerUnit = k;
    // placeCached reads word 0 and words 3 to 6 back by index, so those positions have to agree
    // with it. Words 1 and 2 stay zero.
    record = GlyphPlacementRecord();
    record.words[0] = (fitted ? GlyphPlacementRecord::kFitted : 0) | (subpixel ? GlyphPlacementRecord::kSubpixelRounding : 0);
    record.setValue(3, n.offsetX);
    record.setValue(4, n.offsetY);
    record.setValue(5, m);
    record.setValue(6, o);
    record.setValue(7, o);
    record.setValue(8, m * n.scale);
    record.setValue(9, o * n.scale);
    record.setValue(10, o * n.scale);
    record.setValue(11, m * n.scale);
}

// The x range [lo, hi] where lo <= coefficient * x + constant <= hi, intersected into the range
// given; false when it is empty.
bool narrowRange(float coefficient, float constant, float lo, float hi, float& from, float& to)
{
    // With no dependence on x the condition holds for the whole row or for none of it, and
    // dividing would be undefined.
    if (coefficient == 0)
        return constant >= lo && constant <= hi;
    float a = (lo - constant) / coefficient;
    float b = (hi - constant) / coefficient;
    // A negative coefficient swaps the two ends, hence the min and max.
    from = std::max(from, std::min(a, b));
    to = std::min(to, std::max(a, b));
    return from <= to;
}

// First sample at or above lo, clipped to [0, limit].
int32_t firstSample(float lo, int32_t limit)
{
    // The negated test also sends a NaN to 0. Clipping before the cast keeps the conversion within
    // the integer range.
    if (!(lo > 0))
        return 0;
    return lo >= static_cast<float>(limit) ? limit : static_cast<int32_t>(std::ceil(lo));
}

// One past the last sample below hi (half-open), clipped to [0, limit].
int32_t endSample(float hi, int32_t limit)
{
    if (!(hi > 0))
        return 0;
    // A bound of 5.2 ends at 6, so sample 5 is included; a bound of exactly 5 ends at 5 and leaves
    // sample 5 out.
    return hi >= static_cast<float>(limit) ? limit : static_cast<int32_t>(std::ceil(hi));
}

// One past the last sample at or below hi (closed), clipped to [0, limit].
int32_t endSampleClosed(float hi, int32_t limit)
{
    if (!(hi >= 0))
        return 0;
    // Here a bound of exactly 5 gives 6, so sample 5 is included.
    return hi >= static_cast<float>(limit) ? limit : static_cast<int32_t>(std::floor(hi)) + 1;
}

// The curves flattened into closed polylines, one per contour.
void flatten(const OutlineSegment* segments, int32_t count, std::vector<std::vector<Point>>& contours)
{
    Point current { 0, 0 };
    // Repeats the first point at the end unless it is already there. The winding sums rely on
    // closed contours; a lone point has no edge and is left alone.
    auto close = [&contours]() {
        if (contours.empty() || contours.back().size() < 2)
            return;
        std::vector<Point>& contour = contours.back();
        if (contour.back().x != contour.front().x || contour.back().y != contour.front().y)
            contour.push_back(contour.front());
    };
    for (int32_t i = 0; i < count; ++i) {
        const OutlineSegment& s = segments[i];
        Point end { s.x, s.y };
        // A drawing segment that comes before any move starts a contour at the origin, the initial
        // value of current.
        if (s.kind == SegmentMove || contours.empty()) {
            close();
            contours.emplace_back();
            if (s.kind == SegmentMove) {
                contours.back().push_back(end);
                current = end;
                continue;
            }
            contours.back().push_back(current);
        }
        // Taken only after the possible emplace_back above, which can move the contours and would
        // leave an earlier reference dangling.
        std::vector<Point>& contour = contours.back();
        if (s.kind == SegmentCurve) {
            Point p1 { s.cx, s.cy };
            // Distance of the control point from the middle of the chord; the curve itself strays
            // at most half as far from the chord.
            float deviation = std::hypot(p1.x - (current.x + end.x) / 2, p1.y - (current.y + end.y) / 2);
            // A deviation beyond any drawable glyph (or not a number) is capped, so that a
            // hostile control point cannot ask for billions of pieces.
            if (!(deviation < 1.0e6f))
                deviation = 1.0e6f;
            // Splitting into n pieces divides that error by n squared, so this count keeps it
            // below 0.1 pixel. A deviation of 0.1 gives 1 piece, 0.5 gives 2, 5 gives 6, and the
            // cap gives 2237.
            float pieces = std::floor(std::sqrt(5.0f * deviation)) + 1;
            int32_t n = static_cast<int32_t>(pieces);
            if (n == 2) {
                // The curve's point at t = 1/2, written out directly.
                contour.push_back({ ((current.x + end.x) / 2 + p1.x) / 2, ((current.y + end.y) / 2 + p1.y) / 2 });
            } else if (n > 2) {
                float step = 1.0f / static_cast<float>(n);
                float t = step;
                for (int32_t k = 1; k < n; ++k, t += step) {
                    float u = 1 - t;
                    contour.push_back({ u * u * current.x + 2 * t * u * p1.x + t * t * end.x,
                        u * u * current.y + 2 * t * u * p1.y + t * t * end.y });
                }
            }
        }
        // The end point is stored as given rather than evaluated from the summed t, so
        // neighbouring segments meet exactly.
        contour.push_back(end);
        current = end;
    }
    close();
}

// Covers the rectangle that reaches band to either side of the segment. Each row's column range is
// solved from two linear conditions, and a sample only rises towards zero, so the nearest segment
// wins whatever the drawing order.
void drawSegmentBand(Point p, Point q, float band, float* samples, int32_t width, int32_t height)
{
    float dx = q.x - p.x;
    float dy = q.y - p.y;
    float length = std::hypot(dx, dy);
    // A segment without length has no direction to divide by.
    if (!(length > 0))
        return;
    float ux = dx / length, uy = dy / length;
    float nx = dy / length, ny = -dx / length;
    float yLo = std::min({ p.y + band * ny, p.y - band * ny, q.y + band * ny, q.y - band * ny });
    float yHi = std::max({ p.y + band * ny, p.y - band * ny, q.y + band * ny, q.y - band * ny });
    int32_t rowEnd = endSample(yHi, height);
    for (int32_t j = firstSample(yLo, height); j < rowEnd; ++j) {
        float ry = static_cast<float>(j) - p.y;
        float from = -std::numeric_limits<float>::max();
        float to = std::numeric_limits<float>::max();
        // Along the segment 0 <= t <= length, across it |d| <= band, both linear in x.
        if (!narrowRange(ux, uy * ry - ux * p.x, 0, length, from, to) || !narrowRange(nx, ny * ry - nx * p.x, -band, band, from, to))
            continue;
        int32_t columnEnd = endSampleClosed(to, width);
        int32_t i = firstSample(from, width);
        // The signed distance at the first column is the normal's dot product with the vector from
        // p; each step to the right adds nx, so no further products are needed.
        float d = nx * (static_cast<float>(i) - p.x) + ny * ry;
        float* row = samples + static_cast<size_t>(j) * static_cast<size_t>(width);
        for (; i < columnEnd; ++i, d += nx)
            row[i] = std::max(row[i], -std::fabs(d));
    }
}

// Fills the wedge that the bands of two segments leave open on the outside of a corner. Samples
// near the square's corners can lie farther than band, but they still carry their true distance to
// the vertex.
void drawVertexSquare(Point p, float band, float* samples, int32_t width, int32_t height)
{
    int32_t rowEnd = endSample(p.y + band, height);
    int32_t columnEnd = endSample(p.x + band, width);
    int32_t columnStart = firstSample(p.x - band, width);
    for (int32_t j = firstSample(p.y - band, height); j < rowEnd; ++j) {
        float ry = static_cast<float>(j) - p.y;
        float* row = samples + static_cast<size_t>(j) * static_cast<size_t>(width);
        for (int32_t i = columnStart; i < columnEnd; ++i) {
            float rx = static_cast<float>(i) - p.x;
            row[i] = std::max(row[i], -std::sqrt(rx * rx + ry * ry));
        }
    }
}

// Vertices exactly on a sample row are nudged up, so that a row never passes through one.
Point nudged(Point p)
{
    // The shift depends on the point alone, so both segments sharing a vertex see the same height:
    // 3 becomes 3.001 for each.
    if (std::fabs(p.y - std::round(p.y)) < 1e-8f)
        p.y += 0.001f;
    return p;
}

// Records at each row crossing the change in winding number, then sums the changes from left to
// right. Samples with a non-zero sum are inside and become positive.
void signInside(const std::vector<std::vector<Point>>& contours, float* samples, int32_t width, int32_t height)
{
    std::vector<int8_t> crossings(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    for (const std::vector<Point>& contour : contours) {
        for (size_t k = 1; k < contour.size(); ++k) {
            Point a = nudged(contour[k - 1]);
            Point b = nudged(contour[k]);
            float yMin = std::min(a.y, b.y);
            float yMax = std::max(a.y, b.y);
            // Equal floors mean that no sample row lies between the ends, as with 2.3 and 2.9. It
            // also keeps b.y - a.y away from zero in the division below.
            if (!(yMax >= 0) || std::floor(yMin) == std::floor(yMax))
                continue;
            // Upward and downward edges cancel, so a hole drawn the opposite way round brings the
            // sum back to zero.
            int8_t direction = b.y > a.y ? 1 : -1;
            // An edge from y 1.4 to 4.2 crosses rows 2, 3 and 4.
            int32_t rowEnd = endSampleClosed(yMax, height);
            // Rows j with floor(yMin) < j <= yMax.
            for (int32_t j = firstSample(std::floor(yMin) + 1, height); j < rowEnd; ++j) {
                float x = a.x + (static_cast<float>(j) - a.y) * (b.x - a.x) / (b.y - a.y);
                // A crossing counts for the samples to its right; one left of every sample
                // counts for the whole row.
                int32_t column = !(x >= 0) ? 0 : x >= static_cast<float>(width) ? width : static_cast<int32_t>(std::floor(x)) + 1;
                // A crossing to the right of the last sample changes nothing in this row.
                if (column < width)
                    crossings[static_cast<size_t>(j) * static_cast<size_t>(width) + static_cast<size_t>(column)] += direction;
            }
        }
    }
    for (int32_t j = 0; j < height; ++j) {
        int8_t winding = 0;
        size_t base = static_cast<size_t>(j) * static_cast<size_t>(width);
        for (int32_t i = 0; i < width; ++i) {
            winding = static_cast<int8_t>(winding + crossings[base + static_cast<size_t>(i)]);
            if (winding != 0)
                samples[base + static_cast<size_t>(i)] = std::fabs(samples[base + static_cast<size_t>(i)]);
        }
    }
}

} // namespace

void GlyphOutline::computeBounds()
{
    // Lets the first point set the box by itself, so that a glyph lying away from the origin does
    // not include it. Without segments the bounds are all zero.
    bool any = false;
    float b[4] = { 0, 0, 0, 0 };
    auto grow = [&](float x, float y) {
        if (!any) {
            b[0] = b[2] = x;
            b[1] = b[3] = y;
            any = true;
            return;
        }
        b[0] = std::min(b[0], x);
        b[1] = std::min(b[1], y);
        b[2] = std::max(b[2], x);
        b[3] = std::max(b[3], y);
    };
    for (const OutlineSegment& s : segments) {
        grow(s.x, s.y);
        if (s.kind == SegmentCurve)
            grow(s.cx, s.cy);
    }
    std::memcpy(bounds, b, sizeof(b));
}

// Copies and normalises the outline into one block that the caller frees with destroy.
NormalizedOutline* NormalizedOutline::create(const GlyphOutline* outline)
{
    if (!outline)
        return nullptr;
    size_t count = outline->segments.size();
    // Keeps the total within the 32-bit size field and the multiplication from overflowing.
    if (count > (static_cast<size_t>(INT32_MAX) - kHeaderSize) / sizeof(OutlineSegment))
        return nullptr;
    size_t total = kHeaderSize + count * sizeof(OutlineSegment);
    // Zeroed memory also sets the reserved fields, which are not assigned below.
    auto* record = static_cast<NormalizedOutline*>(std::calloc(1, total));
    if (!record)
        return nullptr;
    Normalization n = normalizationOf(*outline);
    record->magic = kMagic;
    record->totalSize = static_cast<int32_t>(total);
    record->headerSize = kHeaderSize;
    record->segmentCount = static_cast<int32_t>(count);
    record->characterCode = static_cast<int32_t>(outline->characterCode);
    record->scale = n.scale;
    record->emSize = n.emSize;
    record->kind = outline->kind;
    record->offsetX = n.offsetX;
    record->offsetY = n.offsetY;
    for (int i = 0; i < 4; ++i)
        record->bounds[i] = outline->bounds[i] * n.scale + (i % 2 == 0 ? n.offsetX : n.offsetY);
    // segments() adds headerSize to the record's address, so that field has to be set before this
    // call.
    OutlineSegment* to = record->segments();
    for (size_t i = 0; i < count; ++i) {
        OutlineSegment s = outline->segments[i];
        s.x = s.x * n.scale + n.offsetX;
        s.y = s.y * n.scale + n.offsetY;
        s.cx = s.cx * n.scale + n.offsetX;
        s.cy = s.cy * n.scale + n.offsetY;
        to[i] = s;
    }
    return record;
}

// The segments share the record's allocation, so this one call frees both; null is accepted.
void NormalizedOutline::destroy(NormalizedOutline* outline)
{
    std::free(outline);
}

// Copies the word's bits rather than converting its number. The index is not checked and has to be
// 0 to 11.
float GlyphPlacementRecord::value(int index) const
{
    float v;
    std::memcpy(&v, &words[index], sizeof(v));
    return v;
}

void GlyphPlacementRecord::setValue(int index, float value)
{
    std::memcpy(&words[index], &value, sizeof(value));
}

// Uses the normalisation stored in the record, so the transform matches the segments stored with
// it.
void GlyphRasterizer::place(const NormalizedOutline& outline, const GlyphPlaceParams& in, GlyphRasterParams& transform,
    GlyphPlacement& placement, GlyphPlacementRecord& record, bool versionFlag)
{
    Normalization n { outline.scale, outline.offsetX, outline.offsetY, outline.emSize };
    placeNormalized(n, in, transform, placement, record, versionFlag);
}

// Computes the same normalisation that create stores, so an unchanged outline is placed
// identically before and after it is normalised.
void GlyphRasterizer::placeOutline(const GlyphOutline& outline, const GlyphPlaceParams& in, GlyphRasterParams& transform,
    GlyphPlacement& placement, GlyphPlacementRecord& record, bool versionFlag)
{
    placeNormalized(normalizationOf(outline), in, transform, placement, record, versionFlag);
}

// Scales and offsets come from the record, while position, centre and angle come from the
// parameters; their size, scales and grid fit are ignored. The transform is discarded.
void GlyphRasterizer::placeCached(const GlyphPlaceParams& in, const GlyphPlacementRecord& record, GlyphPlacement& placement,
    bool versionFlag)
{
    GlyphRasterParams t;
    bool subpixel = (record.flags() & GlyphPlacementRecord::kSubpixelRounding) != 0;
    placeTransform(record.value(5), record.value(6), record.value(3), record.value(4), in, subpixel, versionFlag, t, placement);
    placement.fitted = (record.flags() & GlyphPlacementRecord::kFitted) ? 1 : 0;
}

void GlyphRasterizer::distanceField(const OutlineSegment* segments, int32_t segmentCount, float band, float* samples,
    int32_t width, int32_t height)
{
    // Each sample starts far outside, and the drawing below only raises it towards zero.
    std::fill(samples, samples + static_cast<size_t>(width) * static_cast<size_t>(height), -kOutsideEveryBand);
    std::vector<std::vector<Point>> contours;
    flatten(segments, segmentCount, contours);
    if (band > 0) {
        for (const std::vector<Point>& contour : contours) {
            for (size_t k = 1; k < contour.size(); ++k) {
                drawSegmentBand(contour[k - 1], contour[k], band, samples, width, height);
                // A repeated point would draw the same square twice. The closed contour brings its
                // first vertex round again as the last one, so that corner is covered too.
                if (contour[k].x != contour[k - 1].x || contour[k].y != contour[k - 1].y)
                    drawVertexSquare(contour[k], band, samples, width, height);
            }
        }
    }
    // Has to come last: drawing keeps the larger of two negative values, which would fail on
    // samples already made positive.
    signInside(contours, samples, width, height);
}

void GlyphRasterizer::rasterizeInto(const NormalizedOutline* outline, const GlyphRasterParams& params, uint8_t* pixels,
    int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return;
    size_t sampleCount = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Cleared before the remaining checks, so that returning early leaves blank coverage.
    std::memset(pixels, 0, sampleCount);
    if (!outline || outline->magic != NormalizedOutline::kMagic)
        return;
    // Works on a copy, because the normalised outline is constant and may be placed again with
    // another transform.
    std::vector<OutlineSegment> placed(outline->segments(), outline->segments() + outline->segmentCount);
    for (OutlineSegment& s : placed) {
        float x = s.x, y = s.y, cx = s.cx, cy = s.cy;
        s.x = params.xx * x + params.xy * y + params.tx;
        s.y = params.yx * x + params.yy * y + params.ty;
        s.cx = params.xx * cx + params.xy * cy + params.tx;
        s.cy = params.yx * cx + params.yy * cy + params.ty;
    }
    // Fitting aligns stems to whole pixels, so it needs coordinates already in bitmap pixels.
    if (params.gridFit == 3 && !fitIdeographicStems(placed.data(), static_cast<int32_t>(placed.size()), params.pixelsPerUnit))
        return;
    std::vector<float> samples(sampleCount);
    // The larger cut-off decides the width: -0.56 and 0.5 give a band of 0.56, so a sample left
    // undrawn lies beyond both.
    float band = std::max(std::fabs(params.outsideCutoff), std::fabs(params.insideCutoff));
    distanceField(placed.data(), static_cast<int32_t>(placed.size()), band, samples.data(), width, height);
    float outside = params.outsideCutoff;
    float inside = params.insideCutoff;
    for (size_t i = 0; i < sampleCount; ++i) {
        // With those cut-offs a sample exactly on the outline gives 0.56 / 1.06 * 255, floored to
        // 134. The middle case needs outside below inside, so its divisor is not zero.
        float v = samples[i];
        if (v < outside)
            pixels[i] = 0;
        else if (v < inside)
            pixels[i] = static_cast<uint8_t>(std::floor((v - outside) / (inside - outside) * 255.0f));
        else
            pixels[i] = 255;
    }
}

// Bitmaps with one byte per pixel have rows of exactly width bytes, the packing rasterizeInto
// writes; null and colour bitmaps are left untouched.
void GlyphRasterizer::rasterize(const NormalizedOutline* outline, const GlyphRasterParams& params, GlyphBitmap* bitmap)
{
    if (!bitmap || bitmap->isColour())
        return;
    rasterizeInto(outline, params, bitmap->pixels(), bitmap->width(), bitmap->height());
}

} // namespace textfields::distance
