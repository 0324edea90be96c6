/*
 * Maps one random draw, passed in by the caller, to a clip's starting frame, tilt, width or shade.
 */
#include "app/Interface/model/EffectLooks.h"

#include "app/Interface/model/Motion.h"

namespace lab {

double randomFrame(double r, double span, double first)
{
    return roundHalfUp(r * span) + first;
}

double centredDraw(double r, double range)
{
    return r * range - range / 2;
}

double smokeWidth(double r)
{
    return r * 0.5 + 0.5;
}

double starWidth(double r)
{
    return 0.5 - r * 0.5;
}

double starAlpha(double r)
{
    return r * 0.8 + 0.2;
}

double burstWidth(double r)
{
    return 1 - 2 * r;
}

double precipitateAspect(double r)
{
    return r * 0.2 + 0.9;
}

double narrowedWidth(double scaleX)
{
    // The step is taken whole, so the last one may end below the limit: 1.51 gives 1.48.
    return scaleX > kNarrowLimit ? scaleX - kNarrowStep : scaleX;
}

} // namespace lab
