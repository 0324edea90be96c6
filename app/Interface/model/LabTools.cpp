/*
 * Works out the connecting tube's ends, angle and length, and what one step of a dropper or spoon
 * gesture does. Nothing is stored: callers pass the current numbers in and apply the returned
 * action or value themselves. For the tube, two tubeEnd results feed both tubeRotation and
 * tubeLength.
 */
#include "app/Interface/model/LabTools.h"
#include "app/Interface/model/Motion.h"

#include <algorithm>
#include <cmath>

namespace lab {

namespace {

constexpr double kPi = 3.141592653589793;

} // namespace

TubePoint tubeEnd(const TubeVessel& vessel, double tubeX, double tubeY, double r)
{
    double ox = vessel.stopperShown ? vessel.artScaleX * 114 * r : 0;
    double oy = vessel.stopperShown ? vessel.artScaleY * 25 * r : 0;
    return { ox + (vessel.x - tubeX) + vessel.artX * r,
        oy + (vessel.y - tubeY) - vessel.artScaleX * 230 * r + vessel.artY * r };
}

double tubeRotation(TubePoint from, TubePoint to, double previous)
{
    double dx = to.x - from.x;
    double dy = to.y - from.y;
    if (dx == 0 || dy == 0 || std::isnan(dx) || std::isnan(dy))
        return previous;
    // With y growing downward, a target at dx 10, dy -10 gives atan -45 and so 45 degrees; at dx
    // 10, dy 10 it gives 135.
    double turn = std::atan(dx / dy) / kPi * 180;
    return dy < 0 ? -turn : 180 - turn;
}

double tubeLength(TubePoint from, TubePoint to, double r)
{
    return std::hypot(from.y - to.y, from.x - to.x) / r;
}

double transferableMass(double wanted, double held)
{
    // The negated comparisons also catch NaN, which a plain <= 0 test would let through.
    if (!(wanted > 0) || !(held > 0))
        return 0;
    return std::min(wanted, held);
}

DropperSqueeze dropperSqueeze(bool full, double dropperY, double stageY)
{
    using Action = DropperSqueeze::Action;
    // This must come before the int casts below, since casting NaN to int is undefined.
    if (!std::isfinite(dropperY) || !std::isfinite(stageY))
        return {};
    if (full) {
        // A touch 40 above the dropper's y gives act 0 and frame 17; act 11 gives frame 28, and 12
        // or more releases.
        double act = roundHalfUp((stageY - (dropperY - 40)) / 7);
        if (act > 11)
            return { Action::Release, 28 };
        return { Action::Frame, int(std::max(act, 0.0)) + 17 };
    }
    double act = roundHalfUp((dropperY + 30 - stageY) * 0.125);
    if (act > 12)
        return { Action::TakeUp, 13 };
    return { Action::Frame, int(std::max(act, 1.0)) };
}

SpoonTurn spoonTurn(double stepDegrees, double heldVolume)
{
    using Action = SpoonTurn::Action;
    if (!std::isfinite(stepDegrees) || std::isnan(heldVolume))
        return {};
    if (stepDegrees > 0 && heldVolume < 5)
        return { Action::Scoop, stepDegrees / 30 };
    // A step of -15 pours a share of 0.5; -30 or beyond pours everything.
    if (stepDegrees < 0 && heldVolume > 0)
        return { Action::Pour, std::min(stepDegrees / -30, 1.0) };
    return {};
}

double spoonArtRotation(double current, double stepDegrees)
{
    double turned = current + (std::isfinite(stepDegrees) ? stepDegrees * 1.3 : 0);
    if (std::isnan(turned))
        turned = 0;
    return std::clamp(turned, -30.0, 90.0);
}

} // namespace lab
