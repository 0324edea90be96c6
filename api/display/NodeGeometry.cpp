#include "api/display/NodeGeometry.h"

#include "movie/display/SObject.h"
#include "render/software/DisplayRenderer.h"

#include <cmath>

namespace api::display::NodeGeometry {

foundation::MATRIX concatenatedMatrix(const movie::SObject& node)
{
    foundation::MATRIX matrix = node.matrix();
    for (const movie::SObject* above = node.parent(); above; above = above->parent()) {
        foundation::MATRIX outer = above->matrix();
        matrix = matrix.concat(outer);
    }
    return matrix;
}

movie::ColorTransform concatenatedColorTransform(const movie::SObject& node)
{
    movie::ColorTransform transform = node.colorTransform();
    for (const movie::SObject* above = node.parent(); above; above = above->parent())
        transform = glimt::render::concatColourTransform(above->colorTransform(), transform);
    return transform;
}

foundation::SRECT pixelBounds(const movie::SObject& node)
{
    foundation::MATRIX parents;
    parents.setIdentity();
    if (const movie::SObject* parent = node.parent())
        parents = concatenatedMatrix(*parent);
    foundation::SRECT twips = node.getBounds(parents, false, false);
    if (twips.isEmpty())
        return twips;
    return { int32_t(std::floor(twips.xmin / 20.0)), int32_t(std::ceil(twips.xmax / 20.0)),
        int32_t(std::floor(twips.ymin / 20.0)), int32_t(std::ceil(twips.ymax / 20.0)) };
}

movie::ColorTransform colorTransformFromScript(const double multipliers[4], const double offsets[4])
{
    // Truncated toward zero and cut to the low 16 bits, as the node keeps them.
    auto low16 = [](double value) {
        if (!std::isfinite(value))
            return int16_t(0);
        return int16_t(uint16_t(int64_t(std::trunc(std::fmod(value, 4294967296.0)))));
    };
    movie::ColorTransform out = movie::ColorTransform::identity();
    out.redMultiplier = low16(multipliers[0] * 256);
    out.greenMultiplier = low16(multipliers[1] * 256);
    out.blueMultiplier = low16(multipliers[2] * 256);
    out.alphaMultiplier = low16(multipliers[3] * 256);
    out.redOffset = low16(offsets[0]);
    out.greenOffset = low16(offsets[1]);
    out.blueOffset = low16(offsets[2]);
    out.alphaOffset = low16(offsets[3]);
    out.calcFlags();
    return out;
}

} // namespace api::display::NodeGeometry
