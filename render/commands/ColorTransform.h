/*
 * Holds a colour transform as plain data with flags that calcFlags derives from the values.
 */
#pragma once

#include <cstdint>

namespace glimt::render {

// 8.8 multipliers (256 = 1.0) and added offsets, in the order alpha, red, green, blue.
struct ColorTransform {
    static constexpr int32_t hasMultipliers = 1;
    static constexpr int32_t hasOffsets = 2;

    // Not updated by itself: after changing a multiplier or offset call calcFlags, as operator==
    // compares header too.
    int32_t header;
    int16_t alphaMultiplier;
    int16_t alphaOffset;
    int16_t redMultiplier;
    int16_t redOffset;
    int16_t greenMultiplier;
    int16_t greenOffset;
    int16_t blueMultiplier;
    int16_t blueOffset;

    static ColorTransform identity() { return { 0, 256, 0, 256, 0, 256, 0, 256, 0 }; }
    bool isIdentity() const;
    void calcFlags();
    friend bool operator==(const ColorTransform&, const ColorTransform&) = default;
};

} // namespace glimt::render
