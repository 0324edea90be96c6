#include "app/Interface/model/Board.h"

#include <cmath>
#include <cstdio>

namespace lab {

namespace {

const BoardButton kClose { "btnClose", "iDelete" };
const BoardButton kClear { "btnClear", "iClear" };
const BoardButton kTube { "btnTube", "iAddTube" };
const BoardButton kStore { "btnStore", "iStore" };
const BoardButton kLit { "btnLit", "iLit" };

} // namespace

BoardPage boardPage(const std::string& type)
{
    if (type == "Heater")
        return { "Heater", { kLit, kClose } };
    if (type == "TT")
        return { "TT", {} };
    if (type == "SteelStand" || type == "Tripod")
        return { type, { kClose } };
    if (type == "SteelRing")
        return { "SteelRing", {} };
    if (type == "Funnel" || type == "Watch" || type == "Bowl")
        return { "Funnel", { kClose, kClear } };
    if (type == "Dropper")
        return { "Dropper", { kClose } };
    return { "TT", {} };
}

std::vector<BoardButton> boardFrameButtons(int frame)
{
    if (frame == kBoardVesselFrame)
        return { kClear, kTube, kStore, kClose };
    if (frame == kBoardFunnelFrame)
        return { kClear, kTube, kClose };
    return {};
}

BoardFade boardFadeStep(double alpha, bool shown, bool visible)
{
    if (shown)
        return { alpha < 1 ? alpha + 0.1 : alpha, true, true };
    if (alpha > 0)
        alpha -= 0.1;
    if (alpha <= 0)
        return { alpha, false, false };
    return { alpha, visible, true };
}

double ringHeat(double ringY, double maxCap)
{
    double d = kRingHottestY - ringY;
    return std::floor(std::exp(d * d / -kRingHeatSpread) * maxCap + 0.5);
}

std::string ringHeatText(double ringY, double maxCap)
{
    double heat = ringHeat(ringY, maxCap);
    if (std::isnan(heat))
        return "NaN\u00B0C";
    if (std::isinf(heat))
        return heat > 0 ? "Infinity\u00B0C" : "-Infinity\u00B0C";
    char digits[40];
    std::snprintf(digits, sizeof digits, "%.0f", heat == 0 ? 0.0 : heat);
    return std::string(digits) + "\u00B0C";
}

RingReadout ringReadout(double standX, double standY, double ringX, double ringY, double scaleX, double scaleY)
{
    double y = ringY * scaleY + standY + 45;
    if (standX < kReadoutLeftEdge)
        return { standX + (ringX + 400) * scaleX, y, 2 };
    return { ringX * scaleX + standX, y, 1 };
}

LensMode lensMode(bool adding)
{
    if (adding)
        return { 8, 13, 4, -400, -200 };
    return { 2, 7, 2, -15, -150 };
}

bool lensShowsPicture(int frame)
{
    return frame == lensMode(false).restFrame || frame == lensMode(true).restFrame;
}

LensMatrix lensMatrix(bool adding, double drawingWidth, double drawingHeight)
{
    double f = lensMode(adding).scale;
    return { f, f, drawingWidth * f, (drawingHeight * 0.6 + 40) * f };
}

LensPoint lensPicturePlace(bool adding, double lensX, double lensY, double targetX, double targetY,
    double pictureWidth, double pictureHeight)
{
    LensMode mode = lensMode(adding);
    return { (lensX - targetX) * -2 - pictureWidth / 2 + mode.offsetX,
        (lensY - targetY) * -2 - pictureHeight / 2 + mode.offsetY };
}

} // namespace lab
