/*
 * Maps points from stage or device space into a node's local space, in twips. convert climbs from
 * the node towards the root, multiplying matrices into one local-to-outer product, and then
 * applies the inverse of that product to the point. A node placed in 3D ends the climb early,
 * since its unprojection stands in for everything above it. The integer entry point wraps the same
 * walk with rounding and clamping, while parentToStageMatrix makes a similar climb from the parent
 * and returns the forward matrix.
 */
#include "player/input/GlobalToLocal.h"

#include <cmath>
#include <cstdint>

namespace player::input {

namespace {

using foundation::FloatPoint;
using foundation::MATRIX;
using foundation::SPOINT;

// Display trees are far shallower; the bound keeps a cyclic tree from hanging input.
constexpr int kMaxDepth = 100000;

// The matrix that applies first, then second (concat converts its operands in place: copies).
MATRIX then(MATRIX first, MATRIX second)
{
    return first.concat(second);
}

FloatPoint apply(const MATRIX& matrix, FloatPoint p)
{
    MATRIX m = matrix;
    m.convertToFloat();
    return m.transformPointFloat(p);
}

// The shared walk: the point in float twips, stage (or device) to local.
void convert(const InputNode& node, const InputScene* scene, FloatPoint* point, bool fromDevice, int apiLevel)
{
    MATRIX gathered;
    gathered.setIdentity();
    bool walk = node.isOnDisplayList() || apiLevel >= 9;
    const InputNode* current = &node;
    InputNodePtr keep;
    for (int depth = 0; walk && current && depth < kMaxDepth; ++depth) {
        InputNodePtr parent = current->parentNode();
        if (!parent)
            break; // the root's own matrix is not part of the walk
        // gathered covers only the steps below current here, so its inverse leads from the plane
        // of current down to the node.
        if (current->has3DTransform()) {
            FloatPoint stage = *point;
            MATRIX inverseDevice;
            if (fromDevice && scene && scene->deviceMatrix().invert(inverseDevice))
                stage = apply(inverseDevice, stage);
            // unproject works in pixels of 20 twips: a stage x of 250 goes in as 12.5, and an
            // answer of 12.52 becomes 250.4, rounded to 250.
            FloatPoint inPlane = current->unproject({ stage.x / 20.0f, stage.y / 20.0f });
            FloatPoint twips { std::round(inPlane.x * 20.0f), std::round(inPlane.y * 20.0f) };
            MATRIX inverse;
            if (gathered.invert(inverse))
                *point = apply(inverse, twips);
            return;
        }
        MATRIX surface;
        if (current->ownSurfaceMatrix(&surface))
            gathered = then(gathered, surface);
        gathered = then(gathered, current->matrix());
        // keep owns the node behind the raw pointer current, which could otherwise dangle once
        // parent goes out of scope.
        keep = parent;
        current = keep.get();
    }
    if (fromDevice && scene)
        gathered = then(gathered, scene->deviceMatrix());
    MATRIX inverse;
    if (!gathered.invert(inverse))
        return;
    *point = apply(inverse, *point);
}

} // namespace

void globalToLocalFloat(
    const InputNode& node, const InputScene* scene, FloatPoint* point, bool fromDevice, int apiLevel)
{
    convert(node, scene, point, fromDevice, apiLevel);
}

void globalToLocal(const InputNode& node, const InputScene* scene, SPOINT* point, bool fromDevice, int apiLevel)
{
    FloatPoint p { static_cast<float>(point->x), static_cast<float>(point->y) };
    convert(node, scene, &p, fromDevice, apiLevel);
    auto toTwips = [](float v) {
        // The negated comparison is also true for NaN, which therefore becomes INT32_MIN instead
        // of reaching lround.
        if (!(v > -2147483648.0f))
            return INT32_MIN;
        // 2147483520 is the largest float below 2^31, so anything smaller fits an int32_t after
        // rounding.
        if (!(v < 2147483520.0f))
            return INT32_MAX;
        return static_cast<int32_t>(std::lround(v));
    };
    *point = { toTwips(p.x), toTwips(p.y) };
}

FloatPoint deviceToStage(const InputScene& scene, FloatPoint device)
{
    MATRIX inverse;
    if (!scene.deviceMatrix().invert(inverse))
        return device;
    return apply(inverse, device);
}

MATRIX parentToStageMatrix(const InputNode& node, const InputScene* scene, bool withDevice)
{
    MATRIX m;
    m.setIdentity();
    InputNodePtr current = node.parentNode();
    for (int depth = 0; current && depth < kMaxDepth; ++depth) {
        InputNodePtr parent = current->parentNode();
        if (!parent)
            break;
        m = then(m, current->matrix());
        current = parent;
    }
    if (withDevice && scene)
        m = then(m, scene->deviceMatrix());
    return m;
}

} // namespace player::input
