/*
 * Gives equal gradients one shared ramp and builds a new one when no live match exists. acquire
 * picks a bucket by hash, sweeps out its expired entries, then compares stops in full before
 * building. The buckets hold weak references, so the pointer handed to the caller is what keeps a
 * ramp alive.
 */
#include "render/software/GradientRampCache.h"

#include <algorithm>

namespace glimt::render {

namespace {

bool sameGradient(const GradientRamp& ramp, const GradientStops& stops, uint8_t interpolation)
{
    if (ramp.interpolation != interpolation || ramp.stops.count != stops.count)
        return false;
    // Only the stops in use are compared; array slots past count may differ.
    for (uint8_t i = 0; i < stops.count; ++i) {
        if (ramp.stops.ratios[i] != stops.ratios[i] || ramp.stops.colours[i] != stops.colours[i])
            return false;
    }
    return true;
}

} // namespace

void GradientRamp::build(const GradientStops& rampStops, uint8_t rampInterpolation)
{
    stops = rampStops;
    interpolation = rampInterpolation;
    buildGradientRamp(stops, colours.data(), interpolation);
    std::transform(colours.begin(), colours.end(), pixels.begin(), SpanPixel::fromArgb);
}

uint32_t GradientRampCache::hash(const GradientStops& stops, uint8_t spread)
{
    // Only the count, interpolation and end colours are mixed in, so gradients differing in a
    // middle stop collide and sameGradient must tell them apart.
    uint32_t ends = stops.count ? stops.colours[0] ^ stops.colours[stops.count - 1] : 0;
    return ((uint32_t(stops.count) << 26) + (uint32_t(spread) << 30)) | (ends & 0x3FFFFFFF);
}

std::shared_ptr<const GradientRamp> GradientRampCache::acquire(const GradientStops& stops, uint8_t spread)
{
    // The spread bits are dropped because the table does not depend on them: reflecting and
    // repeating fills can share a ramp.
    uint8_t interpolation = spread & 3;
    std::vector<std::weak_ptr<GradientRamp>>& bucket = m_buckets[hash(stops, interpolation) % kBuckets];
    // Ramps no fill holds any more leave the bucket as it is searched.
    bucket.erase(std::remove_if(bucket.begin(), bucket.end(), [](const auto& entry) { return entry.expired(); }),
        bucket.end());
    for (const std::weak_ptr<GradientRamp>& entry : bucket) {
        std::shared_ptr<GradientRamp> ramp = entry.lock();
        if (ramp && sameGradient(*ramp, stops, interpolation))
            return ramp;
    }
    auto ramp = std::make_shared<GradientRamp>();
    ramp->build(stops, interpolation);
    bucket.push_back(ramp);
    return ramp;
}

size_t GradientRampCache::liveRamps() const
{
    size_t count = 0;
    for (const auto& bucket : m_buckets) {
        // Expired entries may remain in buckets not searched lately, so they are skipped here.
        for (const std::weak_ptr<GradientRamp>& entry : bucket)
            count += !entry.expired();
    }
    return count;
}

} // namespace glimt::render
