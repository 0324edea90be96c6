/*
 * Computes sizes, positions, alphas and per-frame steps for the layers, labels and flames in a
 * vessel. The functions hold no state, so the caller keeps the shown volume or alpha and passes it
 * back each frame until done is true. Heights are subtracted from y because upward is negative.
 */
#include "app/Interface/model/Layers.h"

#include "app/Interface/model/Motion.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace lab {

namespace {

constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();

} // namespace

double layerBaseWidth(bool testTube)
{
    return testTube ? kTubeLayerWidth : kLayerWidth;
}

double layerBodyHeight(double volume, double capacity)
{
    // NaN fails this test too, so the division only runs with a positive capacity; 50 in 200 gives
    // 21.25, drawn as 21.
    if (!(capacity > 0))
        return 0;
    double height = roundHalfUp(volume / capacity * kFullLayerHeight);
    return std::isfinite(height) ? height : 0;
}

double layerBodyWidth(double baseWidth, double glassRotation)
{
    // At -60 degrees the cosine is 0.5, so the fixed double width meets the formula without a
    // jump. A NaN rotation also ends here.
    if (!(glassRotation > -60))
        return 2 * baseWidth;
    return baseWidth / std::cos(glassRotation / 180 * std::numbers::pi);
}

LayerPieces stackLayerPieces(double bottomY, double bottomHeight, double middleHeight)
{
    double middleY = bottomY - bottomHeight;
    return { middleY, middleY - middleHeight };
}

bool layerTakesRoom(bool alive, double state)
{
    return alive && (state == 1 || state == 2 || state == 4);
}

double layerStackShare(bool alive, double state, double middleHeight, double mode)
{
    if (!layerTakesRoom(alive, state))
        return 0;
    return mode == 2 ? middleHeight : middleHeight / 2;
}

bool growthStarts(double target, double lastShown)
{
    return target - lastShown > kGrowthThreshold;
}

GrowthStep growthStep(double shown, double target)
{
    // Aiming 5 past the target lets growth finish instead of creeping closer forever: from 0 to 20
    // it shows 7.5, 12.75 and so on. A step may overshoot by less than 1.5, and the next call
    // returns the exact target with done set.
    if (target > shown)
        return { shown + (target + 5 - shown) * 0.3, false };
    return { target, true };
}

FadeStep fadeInStep(double alpha, FadeKind kind)
{
    // The last step may carry alpha slightly past 1; the following call brings it back to 1 and
    // reports done.
    if (alpha >= 1)
        return { 1, true };
    double step = kind == FadeKind::Mixing ? 0.03 : kind == FadeKind::Dissolved ? 0.006 : 0.04;
    return { alpha + step, false };
}

double dissolvedAlpha(double fullAlpha, double volume, double waterVolume, double solubility)
{
    double share = volume / waterVolume;
    double saturated = solubility / 100;
    // At solubility 36, a volume of 9 in 100 of water gives 0.09 / 0.36, a quarter of the full
    // alpha. With no water the share is infinite or NaN, the test fails and the full alpha is
    // used.
    if (share < saturated)
        return fullAlpha * (share / saturated);
    return fullAlpha;
}

SurfacePlace surfacePlace(double middleHeight, bool testTube)
{
    if (testTube)
        return { -14 - middleHeight, 0.3, false };
    return { -middleHeight, 1, true };
}

double gasTintAlpha(uint32_t colour)
{
    return colour == kWhite ? 0 : 0.2;
}

double liquidColourAlpha(double alpha, double secondAlpha)
{
    return secondAlpha == 1 ? alpha : secondAlpha;
}

double flameAlpha(double ignitionAlpha)
{
    return ignitionAlpha > 1 ? 1 : ignitionAlpha;
}

double labelNameSize(size_t nameLength)
{
    return nameLength < 10 ? 15 : 11;
}

double labelStateColour(double state, const double stateColours[4])
{
    for (int code = 1; code <= 4; ++code) {
        if (state == code)
            return stateColours[code - 1];
    }
    // NaN becomes 0 in toUint32, which is how an unknown state ends up black.
    return kNoNumber;
}

uint32_t labelTextColour(double colour)
{
    return toUint32(colour);
}

LabelStack stackLabels(const std::vector<double>& heights)
{
    LabelStack stack;
    for (double height : heights) {
        // The y is taken before this tag's height is added, so heights 20 and 25 give ys 0 and
        // -15, sum 35, board height 43 and board top -38.
        stack.ys.push_back(-stack.sum);
        stack.sum += height - 5;
    }
    if (stack.sum > 0) {
        stack.sizesBoard = true;
        stack.boardMiddleHeight = stack.sum + 8;
        stack.boardTopY = 5 - stack.boardMiddleHeight;
    }
    return stack;
}

FlameParticle flameParticle(double across, double tall, double opaque)
{
    // Rounding across * 8 gives 0 to 8, so the offsets -4 and 4 each cover half the input range of
    // the others.
    return { roundHalfUp(across * 8) - 4, roundHalfUp(tall * 20) / 20 + 0.9, opaque * 0.8 + 0.2 };
}

} // namespace lab
