#pragma once

namespace lab {

// A vessel in pouring position tilts with its slider: the slider's button runs from 0 (upright)
// down to -109, and the glass turns 1.1 degrees per pixel.
constexpr double kPourSliderBottom = -109;
double pourAngle(double sliderY);
// Past 80 degrees of tilt the vessel pours, at a rate in volume units per frame that grows with
// the tilt; a funnel standing over a vessel drains at a fixed rate.
bool tiltPours(double rotation);
double pourRate(double rotation);
constexpr double kFunnelDrainRate = 10.0 / 50;

// The temperature of a portion of mass targetMass at targetTemp after mass addedMass of the
// same substance at addedTemp joins it: the mass-weighted mean, so a colder addition cools it
// and no heat appears from nothing. A target without mass takes the addition's temperature.
double mixedTemperature(double targetTemp, double targetMass, double addedTemp, double addedMass);

// One frame of the motions that bring a vessel to its pouring position and back. Each eases a
// share of the way towards a point a little past its goal and stops on the goal once near it.
struct EaseStep {
    double value;
    bool done;
};
// A coordinate moving towards goal: 30% of the way to 10 past it, snapped within 5 of it.
EaseStep approachStep(double value, double goal);
// The body rising to -150 above the vessel's origin, and sinking back to 0.
EaseStep pourLiftStep(double bodyY);
EaseStep pourLowerStep(double bodyY);
// The released slider swinging back up to 0.
EaseStep springBackStep(double sliderY);

} // namespace lab
