#pragma once

#include "render/software/SpanPixel.h"

#include <algorithm>
#include <cstdint>

namespace glimt::render {

// Up to 16 colour stops: ratios 0-255 ascending, colours straight (not premultiplied)
// alpha << 24 | red << 16 | green << 8 | blue.
struct GradientStops {
    uint8_t count;
    uint8_t ratios[16];
    uint32_t colours[16];
};

// Stops from the legacy drawing interface: alphas in percent.
GradientStops makeGradientStops(int n, const int* ratios, const uint32_t* colours, const double* alphas);

constexpr int kRampEntries = 257;
// Interpolation bits of the spread-and-interpolation byte.
constexpr uint8_t kGradientLinearLight = 1;
// Spread bits.
constexpr uint8_t kSpreadPad = 0;
constexpr uint8_t kSpreadReflect = 4;
constexpr uint8_t kSpreadRepeat = 8;

enum GradientType : int32_t { kGradientLinear = 16, kGradientRadial = 18, kGradientFocal = 19 };

// 257 premultiplied entries, byte 0 blue to byte 3 alpha.
void buildGradientRamp(const GradientStops& stops, uint32_t* ramp, uint8_t interpolation);
// Four floats red, green, blue, alpha per entry.
void buildGradientRampFloat(const GradientStops& stops, float* ramp, uint8_t interpolation);
// The ramp index of an integer position after the spread mode (its spread bits), for loops
// that choose the mode once.
template <uint8_t Spread>
inline int32_t spreadIndexOf(int32_t index)
{
    if constexpr (Spread == kSpreadReflect) {
        if (index & 0x100)
            index ^= 0xFF;
        return index & 0xFF;
    } else if constexpr (Spread == kSpreadRepeat) {
        return index & 0xFF;
    } else {
        return std::clamp(index, 0, 256);
    }
}

// The ramp index of an integer position after the spread mode.
inline int32_t spreadIndex(int32_t index, uint8_t spread)
{
    switch (spread & 0x0C) {
    case kSpreadReflect:
        return spreadIndexOf<kSpreadReflect>(index);
    case kSpreadRepeat:
        return spreadIndexOf<kSpreadRepeat>(index);
    default:
        return spreadIndexOf<kSpreadPad>(index);
    }
}
// The ramp index (before spread) of a point in gradient space, units of 2^22 per half-width.
int32_t gradientIndex(int32_t type, int32_t focal, int32_t u, int32_t v);
// The parameter t of the focal formula (radial gradients with focal value 0).
double focalParameter(int32_t focal, int32_t u, int32_t v);

} // namespace glimt::render
