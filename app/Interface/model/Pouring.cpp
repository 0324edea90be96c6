#include "app/Interface/model/Pouring.h"

#include <cmath>

namespace lab {

double pourAngle(double sliderY)
{
    return sliderY * 1.1;
}

bool tiltPours(double rotation)
{
    return rotation < -80;
}

double pourRate(double rotation)
{
    return tiltPours(rotation) ? (-80 - rotation) / 50 : 0;
}

double mixedTemperature(double targetTemp, double targetMass, double addedTemp, double addedMass)
{
    if (!(addedMass > 0))
        return targetTemp;
    if (!(targetMass > 0))
        return addedTemp;
    return targetTemp + (addedTemp - targetTemp) * addedMass / (targetMass + addedMass);
}

EaseStep approachStep(double value, double goal)
{
    // Aiming 10 past the goal makes every step cross at least a third of the last 10 pixels,
    // so the motion reaches the 5-pixel band around the goal instead of creeping towards it.
    if (value < goal - 5)
        return { value + (goal + 10 - value) * 0.3, false };
    if (value > goal + 5)
        return { value - (value + 10 - goal) * 0.3, false };
    return { goal, true };
}

EaseStep pourLiftStep(double bodyY)
{
    if (bodyY > -150)
        return { bodyY - (bodyY + 160) * 0.3, false };
    return { -150, true };
}

EaseStep pourLowerStep(double bodyY)
{
    if (bodyY < 0)
        return { bodyY - (bodyY - 5) * 0.3, false };
    return { 0, true };
}

EaseStep springBackStep(double sliderY)
{
    if (sliderY < 0)
        return { sliderY + (4 - sliderY) * 0.3, false };
    return { 0, true };
}

} // namespace lab
