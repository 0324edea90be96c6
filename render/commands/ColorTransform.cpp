/*
 * Works out which parts of a colour transform differ from identity.
 */
#include "render/commands/ColorTransform.h"

namespace glimt::render {

bool ColorTransform::isIdentity() const
{
    // The copy's flags are recomputed, as the stored header may be stale.
    ColorTransform probe = *this;
    probe.calcFlags();
    return probe.header == 0;
}

void ColorTransform::calcFlags()
{
    header = 0;
    if (alphaMultiplier != 256 || redMultiplier != 256 || greenMultiplier != 256 || blueMultiplier != 256)
        header |= hasMultipliers;
    if (alphaOffset || redOffset || greenOffset || blueOffset)
        header |= hasOffsets;
}

} // namespace glimt::render
