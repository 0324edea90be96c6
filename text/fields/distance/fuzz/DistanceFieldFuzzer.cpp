// Feeds any bytes to the distance-field rasteriser as an outline and its placement: the first
// bytes choose the size, scales, rotation, grid fit, cut-offs and sampling, the rest are
// segments (a kind byte and 16-bit coordinates in 1/1024 em, some far out of range). The
// outline is normalised, placed, placed again as a cached bitmap, stem-fitted and rasterised.
#include "text/fields/distance/GlyphRasterizer.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Bitmaps beyond this side are not rasterised here, so that every input runs quickly.
constexpr int32_t kLargestSide = 192;
constexpr size_t kHeaderBytes = 10;
constexpr size_t kSegmentBytes = 9;

float coordinate(const uint8_t* p)
{
    int16_t value;
    std::memcpy(&value, p, sizeof(value));
    // Values above 30000 stand for far-away or non-numeric coordinates.
    if (value > 30000)
        return value & 1 ? std::nanf("") : 3.0e9f;
    return static_cast<float>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace textfields::distance;
    if (size < kHeaderBytes)
        return 0;
    GlyphPlaceParams params;
    params.size = 1.0f + data[0] % 120;
    params.scaleX = 0.25f + (data[1] % 16) * 0.25f;
    params.scaleY = 0.25f + (data[2] % 16) * 0.25f;
    params.angle = data[3] < 128 ? 0 : (data[3] - 128) * 0.05f;
    params.gridFit = data[4] % 4;
    params.outsideCutoff = -static_cast<float>(data[5]) / 64.0f;
    params.insideCutoff = static_cast<float>(static_cast<int8_t>(data[6])) / 64.0f;
    params.x = params.centerX = static_cast<float>(static_cast<int8_t>(data[7])) / 4.0f;
    params.y = params.centerY = static_cast<float>(static_cast<int8_t>(data[8])) / 4.0f;
    bool versionFlag = data[9] & 1;

    GlyphOutline outline;
    for (size_t at = kHeaderBytes; at + kSegmentBytes <= size; at += kSegmentBytes) {
        const uint8_t* p = data + at;
        outline.segments.push_back({ p[0] % 3, coordinate(p + 1), coordinate(p + 3), coordinate(p + 5), coordinate(p + 7) });
    }
    outline.computeBounds();
    NormalizedOutline* normalized = NormalizedOutline::create(&outline);
    if (!normalized)
        return 0;
    GlyphRasterParams transform;
    GlyphPlacement placement;
    GlyphPlacementRecord record;
    GlyphRasterizer::place(*normalized, params, transform, placement, record, versionFlag);
    GlyphPlacement again;
    GlyphRasterizer::placeCached(params, record, again, versionFlag);
    if (placement.width > 0 && placement.height > 0 && placement.width <= kLargestSide && placement.height <= kLargestSide) {
        std::vector<uint8_t> pixels(static_cast<size_t>(placement.width) * placement.height);
        GlyphRasterizer::rasterizeInto(normalized, transform, pixels.data(), placement.width, placement.height);
    }
    // Stem fitting straight on the raw coordinates, as if they were pixels.
    std::vector<OutlineSegment> raw = outline.segments;
    GlyphRasterizer::fitIdeographicStems(raw.data(), static_cast<int32_t>(raw.size()), params.size);
    NormalizedOutline::destroy(normalized);
    return 0;
}
