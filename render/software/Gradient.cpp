/*
 * Turns colour stops into 257-entry ramps, packed or float, and maps points in gradient space to
 * ramp positions. Both ramp builders take the same path: the stops are unpacked into channels,
 * walkRamp picks the two stops around an entry, and a callback blends them, encodes linear light
 * back to sRGB and multiplies by alpha. The position functions work apart from the ramps and give
 * an index to which the spread mode has not yet been applied.
 */
#include "render/software/Gradient.h"

#include "foundation/geometry/Geometry.h"

#include <algorithm>
#include <cmath>

namespace glimt::render {

namespace {

// The sRGB transfer curve on values from 0 to 1: a straight segment near black, a power curve
// above it. srgbEncode is its inverse.
double srgbDecode(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double srgbEncode(double c)
{
    return c <= 0.003130805 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

struct StopChannels {
    double channel[4]; // alpha, red, green, blue
};

// The stop colours as channel values, decoded into linear light when asked.
void stopChannels(const GradientStops& stops, uint8_t interpolation, bool truncate, StopChannels* out)
{
    bool linear = (interpolation & 3) == kGradientLinearLight;
    for (int i = 0; i < stops.count; ++i) {
        uint32_t c = stops.colours[i];
        out[i].channel[0] = c >> 24;
        // Only the colour channels are decoded; alpha is a coverage value and stays linear.
        for (int k = 1; k < 4; ++k) {
            double v = (c >> (24 - 8 * k)) & 0xFF;
            if (linear) {
                v = 255.0 * srgbDecode(v / 255.0);
                // The packed ramp blends in integers, so its decoded channels are cut to whole
                // values; the float ramp keeps the fraction.
                if (truncate)
                    v = std::floor(v);
            }
            out[i].channel[k] = v;
        }
    }
}

// Finds the stops around entry i; returns the interpolated channels.
template <typename Interpolate>
void walkRamp(const GradientStops& stops, const StopChannels* channels, Interpolate interpolate)
{
    int count = std::clamp<int>(stops.count, 1, 16);
    for (int i = 0; i < kRampEntries; ++i) {
        int next = 0;
        // Stops at the first ratio not below i. With ratios 0, 128 and 255, entry 100 blends the
        // first two stops, while entry 256 passes them all and takes the last colour. Of two stops
        // sharing a ratio, the entry at that ratio gets the first one's colour and the next entry
        // starts from the second, which makes a hard edge.
        while (next < count && stops.ratios[next] < i)
            ++next;
        if (next == 0) {
            interpolate(i, channels[0], channels[0], 0, 0, 0);
        } else if (next == count) {
            interpolate(i, channels[count - 1], channels[count - 1], 0, 0, 0);
        } else {
            interpolate(i, channels[next - 1], channels[next], stops.ratios[next - 1], stops.ratios[next], 1);
        }
    }
}

} // namespace

GradientStops makeGradientStops(int n, const int* ratios, const uint32_t* colours, const double* alphas)
{
    GradientStops stops {};
    // With n of zero or less the count is still 1 and the loop copies nothing, leaving a single
    // transparent stop.
    stops.count = static_cast<uint8_t>(std::clamp(n, 1, 16));
    for (int i = 0; i < stops.count && i < n; ++i) {
        stops.ratios[i] = static_cast<uint8_t>(std::clamp(ratios[i], 0, 255));
        double alpha = std::clamp(alphas[i], 0.0, 100.0);
        // The percentage is cut, not rounded: 50 gives 127. Any top byte in the given colour is
        // replaced.
        stops.colours[i] = (static_cast<uint32_t>(alpha / 100.0 * 255.0) << 24) | (colours[i] & 0xFFFFFF);
    }
    return stops;
}

void buildGradientRamp(const GradientStops& stops, uint32_t* ramp, uint8_t interpolation)
{
    if (stops.count == 0) {
        std::fill(ramp, ramp + kRampEntries, 0u);
        return;
    }
    bool linear = (interpolation & 3) == kGradientLinearLight;
    StopChannels channels[16];
    stopChannels(stops, interpolation, true, channels);
    walkRamp(stops, channels, [&](int i, const StopChannels& c0, const StopChannels& c1, int r0, int r1, int between) {
        int32_t v[4];
        for (int k = 0; k < 4; ++k) {
            int32_t a = static_cast<int32_t>(c0.channel[k]);
            int32_t b = static_cast<int32_t>(c1.channel[k]);
            // Weights by distance in integers: channels 10 and 20 at ratios 0 and 100 give (10 *
            // 75 + 20 * 25) / 100 = 12 at entry 25.
            v[k] = (!between || r1 == r0) ? a : (a * (r1 - i) + b * (i - r0)) / (r1 - r0);
            // Encoding comes after the blend, so that the mixing itself happens in linear light.
            if (linear && k > 0)
                v[k] = static_cast<int32_t>(255.0 * srgbEncode(v[k] / 255.0));
            v[k] = std::clamp(v[k], 0, 255);
        }
        uint32_t alpha = v[0];
        if (alpha == 0) {
            ramp[i] = 0;
            return;
        }
        // Premultiplies with a shift in place of a division by 255: alpha 128 and channel 200 give
        // 129 * 200 >> 8 = 100. A channel of 255 comes out equal to alpha, so no colour exceeds
        // its alpha.
        if (alpha != 255) {
            for (int k = 1; k < 4; ++k)
                v[k] = ((alpha + 1) * v[k]) >> 8;
        }
        ramp[i] = alpha << 24 | static_cast<uint32_t>(v[1]) << 16 | static_cast<uint32_t>(v[2]) << 8 | v[3];
    });
}

void buildGradientRampFloat(const GradientStops& stops, float* ramp, uint8_t interpolation)
{
    if (stops.count == 0) {
        std::fill(ramp, ramp + 4 * kRampEntries, 0.0f);
        return;
    }
    bool linear = (interpolation & 3) == kGradientLinearLight;
    StopChannels channels[16];
    stopChannels(stops, interpolation, false, channels);
    walkRamp(stops, channels, [&](int i, const StopChannels& c0, const StopChannels& c1, int r0, int r1, int between) {
        double v[4];
        for (int k = 0; k < 4; ++k) {
            v[k] = (!between || r1 == r0) ? c0.channel[k]
                                          : (c0.channel[k] * (r1 - i) + c1.channel[k] * (i - r0)) / (r1 - r0);
            if (linear && k > 0)
                v[k] = 255.0 * srgbEncode(v[k] / 255.0);
        }
        float* entry = ramp + 4 * i;
        double alpha = v[0];
        // The two ends are set apart because (alpha + 1) / 255 would give slightly more than 1 at
        // alpha 255 and more than 0 at alpha 0.
        double scale = alpha == 255 ? 1.0 : alpha == 0 ? 0.0 : (alpha + 1) * (1.0 / 255.0);
        entry[0] = static_cast<float>(v[1] * scale);
        entry[1] = static_cast<float>(v[2] * scale);
        entry[2] = static_cast<float>(v[3] * scale);
        entry[3] = static_cast<float>(alpha);
    });
}

double focalParameter(int32_t focal, int32_t u, int32_t v)
{
    // Keeping f within 250/256 of the centre keeps 1 - f * f above zero for the division below.
    double f = std::clamp(focal, -250, 250) / 256.0;
    if (focal < -250)
        f = -0.9765625;
    double e = u * (1.0 / 4194304.0) - f;
    double w = v * (1.0 / 4194304.0);
    double big = 1.0 / (1.0 - f * f);
    double g = f * e * big;
    // The larger root of the focal quadratic: 0 at the focus and 1 on the circle. With focal 128,
    // u = 4194304 and v = 0, f and e are both 0.5, g is 1/3 and the root 2/3, so t is 1. With
    // focal 0 it is the plain distance from the centre.
    return g + std::sqrt((w * w + e * e) * big + g * g);
}

int32_t gradientIndex(int32_t type, int32_t focal, int32_t u, int32_t v)
{
    switch (type) {
    case kGradientLinear:
        // Shifts u from -2^22..2^22 to 0..256, with the centre at 128. The radial case uses one
        // bit less of shift, as its distance runs from 0 at the centre to 256 at the edge.
        return (u >> 15) + 128;
    case kGradientRadial:
        return static_cast<int32_t>(std::min<uint32_t>(foundation::pointLength({ u, v }) >> 14, 0x7FFFFFFF));
    default: {
        double t = focalParameter(focal, u, v) * 256.0;
        // Written as a negation so that a NaN also takes this branch; converting either a NaN or a
        // value too large for int32_t would be undefined.
        if (!(t < 2147483647.0))
            return 0x7FFFFFFF;
        return static_cast<int32_t>(std::nearbyint(t));
    }
    }
}

} // namespace glimt::render
