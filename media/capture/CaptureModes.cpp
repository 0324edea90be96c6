/*
 * Limits a capture request to what is supported and picks the offered mode that comes closest to
 * it. Selection is by elimination: passes alternate between frame rate and picture area, each
 * drops the modes that score too badly, and the last pass picks the best of the rest. Lower scores
 * are better, and 0 is a full match.
 */
#include "media/capture/CaptureModes.h"

#include <algorithm>
#include <cmath>

namespace media {

namespace {

constexpr int32_t kMaxSide = 1920;
constexpr double kMaxFps = 60;
constexpr int32_t kPasses = 4;
// A pass keeps the modes scoring no worse than its best, or than these floors in the first two
// passes, so that one measure cannot throw out modes only a little worse in it.
constexpr double kRateFloor = 20;
constexpr double kAreaFloor = 58;
constexpr double kScoreSlack = 0.001;

int64_t areaOf(int32_t width, int32_t height)
{
    return int64_t(width) * int64_t(height);
}

double rateScore(const CaptureMode& mode, const CaptureMode& request)
{
    // With 30 wanted, 15 frames score 50 and 60 frames score 0, as a faster mode costs nothing.
    // The lower bound of 1 avoids a division by zero.
    double ratio = double(mode.fps) * 100 / double(std::max(request.fps, 1));
    return ratio < 100 ? 100 - ratio : 0;
}

// 0 for the requested area, rising faster for smaller areas than for larger ones.
double areaScore(const CaptureMode& mode, const CaptureMode& request)
{
    // Only the part of the mode that has the requested shape counts: for a 640x480 request,
    // 1280x720 is measured as 960x720.
    FittedSize fitted = fitToAspect(mode, request);
    int64_t wanted = areaOf(request.width, request.height);
    // The area as a percentage of the wanted one: 100 scores 0, 120 scores 20, 200 scores 125 and
    // 50 scores 83.
    double d = double(areaOf(fitted.width, fitted.height)) * 100 / double(wanted > 0 ? wanted : 1);
    if (d >= 100 && d <= 133)
        return d - 100;
    if (d >= 75 && d < 100)
        return d - 41;
    if (d > 74)
        return d - 75;
    return 133 - d;
}

} // namespace

CaptureRequest clampCaptureRequest(int32_t width, int32_t height, bool favourArea, double fps)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    // Written as a negation so that NaN becomes 0 too, not just negative rates.
    if (!(fps >= 0))
        fps = 0;
    // Scaling keeps the shape: 3840x2160 becomes 1920x1080. The height is checked afterwards, so
    // 1080x3840 becomes 540x1920.
    if (width > kMaxSide) {
        height = int32_t(float(height) * float(kMaxSide) / float(width));
        width = kMaxSide;
    }
    if (height > kMaxSide) {
        width = int32_t(float(width) * float(kMaxSide) / float(height));
        height = kMaxSide;
    }
    fps = std::min(fps, kMaxFps);
    CaptureRequest request;
    // Scaling can cut a side to 0, as with 4000x1, so the minimum is applied again. The mode gets
    // a whole rate, 30 for 29.97, while the request keeps the fraction.
    request.mode = { std::max(width, 1), std::max(height, 1), int32_t(fps + 0.5), favourArea };
    request.fps = fps;
    return request;
}

FittedSize fitToAspect(const CaptureMode& mode, const CaptureMode& request)
{
    if (mode.height <= 0 || request.height <= 0)
        return { mode.width, mode.height };
    float wanted = float(request.width) / float(request.height);
    float offered = float(mode.width) / float(mode.height);
    // A mode that is too narrow keeps its width and loses height: 640x480 for a 16:9 request gives
    // 640x360.
    if (offered < wanted)
        return { mode.width, int32_t(float(mode.width) / wanted + 0.5f) };
    if (offered > wanted)
        return { int32_t(wanted * float(mode.height) + 0.5f), mode.height };
    return { mode.width, mode.height };
}

int32_t selectCaptureMode(const std::vector<CaptureMode>& modes, const CaptureMode& request)
{
    if (modes.empty())
        return -1;
    std::vector<bool> excluded(modes.size(), false);
    int32_t chosen = -1;
    for (int32_t pass = 0; pass < kPasses; ++pass) {
        // Passes 0 and 2 judge by rate, or by area when the request favours it; passes 1 and 3 use
        // the other measure.
        bool byRate = (pass & 1) == int32_t(request.favourArea);
        auto score = [&](const CaptureMode& mode) { return byRate ? rateScore(mode, request) : areaScore(mode, request); };
        int32_t best = -1;
        double bestScore = 0;
        for (size_t i = 0; i < modes.size(); ++i) {
            if (excluded[i])
                continue;
            double s = score(modes[i]);
            // Equal scores go to the smaller picture, and with equal areas the earlier mode stays.
            bool better = best < 0 || s < bestScore
                || (s == bestScore && areaOf(modes[i].width, modes[i].height) < areaOf(modes[size_t(best)].width, modes[size_t(best)].height));
            if (better) {
                best = int32_t(i);
                bestScore = s;
            }
        }
        if (pass == kPasses - 1) {
            chosen = best;
            break;
        }
        if (best < 0)
            continue;
        // The best mode never exceeds its own threshold, so each pass leaves at least one.
        double threshold = bestScore;
        // With 30 frames wanted, the rate floor of 20 keeps modes from 24 frames up even if
        // another offers the full 30.
        if (pass < 2)
            threshold = std::max(threshold, byRate ? kRateFloor : kAreaFloor);
        for (size_t i = 0; i < modes.size(); ++i) {
            if (!excluded[i] && score(modes[i]) > threshold + kScoreSlack)
                excluded[i] = true;
        }
    }
    return chosen >= 0 ? chosen : 0;
}

} // namespace media
