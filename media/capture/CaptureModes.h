#pragma once

// The capture modes a camera offers and the choice among them for a requested size and frame
// rate: the mode closest in frame rate and in area (fitted to the request's aspect ratio),
// narrowed over four passes that alternate between the two measures.

#include <cstdint>
#include <vector>

namespace media {

struct CaptureMode {
    int32_t width { 0 };
    int32_t height { 0 };
    int32_t fps { 0 };
    // In a request: whether area counts for more than frame rate. 0 in offered modes.
    bool favourArea { false };
};

// A request's size and rate as they are asked of the platform: sides below 2 become 1, a side
// above 1920 is brought to 1920 keeping the aspect ratio, the rate is 0 to 60.
struct CaptureRequest {
    CaptureMode mode;
    // The rate asked for, clamped, before rounding.
    double fps { 0 };
};
CaptureRequest clampCaptureRequest(int32_t width, int32_t height, bool favourArea, double fps);

struct FittedSize {
    int32_t width;
    int32_t height;
};
// The mode's size cut to the request's aspect ratio (the longer side shortened).
FittedSize fitToAspect(const CaptureMode& mode, const CaptureMode& request);

// The index of the mode chosen for the request; -1 for an empty list.
int32_t selectCaptureMode(const std::vector<CaptureMode>& modes, const CaptureMode& request);

} // namespace media
