#pragma once

#include <cstdint>

namespace lab {

// The number ruler's bar: a whole number picked by sliding the bar to the left, one unit of
// value per graduation. After the release the bar glides on at a decaying speed, then eases
// onto the nearest graduation by a seventh of the distance per frame.
struct NumberRuler {
    static constexpr double kUnit = 34.3;
    // The bar's left travel limit is this much right of its width.
    static constexpr double kTravelMargin = 25;

    enum class Frame { Moving, AtLimit, Settled };

    double x = 0;
    double width = 0;
    double glide = 0; // units per frame

    // The value at the bar's position, rounded halves upwards.
    static double valueAt(double x);
    static double positionOf(double value) { return value * -kUnit; }
    double leftLimit() const { return kTravelMargin - width; }

    // The release: a flick (a last step larger than 3 units after more than 4 moves) glides on
    // at that step per frame; anything else does not glide.
    static bool isFlick(double lastStep, uint32_t moves);

    // One frame after the release: back on a limit the bar crossed (and done), a glide step, a
    // snap step, or settled within 0.4 of a graduation.
    Frame step();
};

} // namespace lab
