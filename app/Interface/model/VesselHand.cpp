/*
 * Pure decisions for a vessel being dragged, shaken, raised or lowered. Nothing is kept between
 * calls, so the caller passes each returned count or height back in on the next frame.
 */
#include "app/Interface/model/VesselHand.h"

#include <cmath>

namespace lab {

bool liftsVessel(double fromX, double fromY, double toX, double toY)
{
    return std::hypot(toX - fromX, toY - fromY) > kLiftDistance;
}

bool risesWhenCarried(const std::string& type)
{
    return type != "Funnel" && type != "TT";
}

bool isOverMenu(double y)
{
    return y < kMenuBottom;
}

ShakeStep shakeStep(double mixTime, double dx, double dy)
{
    // Negated so that a NaN distance counts as calm.
    if (!(std::fabs(dx) > kMixDistance || std::fabs(dy) > kMixDistance))
        return { 0, true, false };
    double shaken = mixTime + 1;
    return { shaken, false, shaken > 3 };
}

BodyStep raiseStep(double bodyY, double restY)
{
    double top = restY - 10;
    // With rest at 0 the body goes to -3, -6, -9 and -12, then a fifth call sets it to exactly
    // -10.
    if (bodyY > top)
        return { bodyY - 3, false };
    return { top, true };
}

BodyStep lowerStep(double bodyY, double restY)
{
    if (restY > bodyY)
        return { bodyY + 3, false };
    return { restY, true };
}

bool holdOpensZoom(double frames)
{
    return frames > kZoomHoldFrames;
}

} // namespace lab
