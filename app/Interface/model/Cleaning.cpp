#include "app/Interface/model/Cleaning.h"

namespace lab {

WipeBounds wipeBounds(double spongeX, double spongeY)
{
    return { spongeX, spongeY, kWipeRange, 0 };
}

WipeStep wipeStep(double spongeX, double pressSpongeX, double pointerX, double lastPointerX)
{
    if (!(spongeX > pressSpongeX))
        return { false, 0 };
    return { true, pointerX - lastPointerX };
}

bool releaseStartsSweep(double pointerX, double lastPointerX)
{
    return pointerX > lastPointerX;
}

SweepFrame sweepFrame(double swept, double brushX)
{
    double step = (kSweepTarget - swept) * kSweepEase;
    double total = swept + step;
    return { step, total, brushX + (kSweepTarget - brushX) * kSweepEase, total > kSweepEnd };
}

} // namespace lab
