#pragma once

#include "render/software/Gradient.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace glimt::render {

// The colour table of one gradient: its stops under an interpolation (the low two bits of the
// spread-and-interpolation byte), 257 premultiplied entries, packed and as span pixels.
struct GradientRamp {
    GradientStops stops;
    uint8_t interpolation;
    std::array<uint32_t, kRampEntries> colours;
    std::array<SpanPixel, kRampEntries> pixels;

    void build(const GradientStops& rampStops, uint8_t rampInterpolation);
};

// The ramps of a raster's gradient fills, shared between the fills of equal gradients: a fill
// holds its ramp as long as it paints with it, and a ramp no fill holds any more is dropped.
// Gradients are equal when their stop counts, every stop's ratio and colour, and their
// interpolations are. Fills are built on the painting thread: the cache takes no lock.
class GradientRampCache {
public:
    // The ramp of an equal gradient that a fill still holds, else a new one.
    std::shared_ptr<const GradientRamp> acquire(const GradientStops& stops, uint8_t spread);
    // Ramps that fills hold now.
    size_t liveRamps() const;

    static uint32_t hash(const GradientStops& stops, uint8_t spread);

private:
    static constexpr size_t kBuckets = 15;
    std::vector<std::weak_ptr<GradientRamp>> m_buckets[kBuckets];
};

} // namespace glimt::render
