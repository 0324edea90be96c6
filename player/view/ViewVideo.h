#pragma once

#include "foundation/geometry/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace player {

class VideoSink;

// The pieces of the view's stage video and software video output that do not depend on a
// decoder or a display context: where a StageVideo's viewport lands on the device, the order
// in which planes are attached, the YUV conversion table a frame asks for, the software plane's
// row copies and its debug marker, and the names of legacy button states.

// A StageVideo's viewport in stage pixels.
struct StageViewport {
    double left { 0 };
    double top { 0 };
    double right { 0 };
    double bottom { 0 };
};

// The viewport through the display list's device matrix (which maps twips, so its coefficients
// are taken times 20): the rounded bounding box of the four corners; empty without area or when
// hidden; unset (xmin 0x7FFFFFF) when a corner lands on the unset marker.
foundation::SRECT viewportToDeviceRect(
    const foundation::MATRIX& deviceMatrix, const StageViewport& viewport, bool visible);

// A StageVideo's pan or zoom pair.
struct StageVideoPoint {
    double x { 0 };
    double y { 0 };
};

// One StageVideo as the per-frame update attaches it.
struct StageVideoEntry {
    StageViewport viewport;
    // Which part of the magnified video shows: -1 its left (top) edge, 1 its right (bottom) edge.
    StageVideoPoint pan { 0, 0 };
    // The magnification, at least 1 in each direction.
    StageVideoPoint zoom { 1, 1 };
    bool visible { true };
    int32_t depth { 0 };
    bool hasPlane { false };
    // The sink through which its frames are shown, when a decoder gave one; not owned.
    VideoSink* sink { nullptr };
    // What feeds the sink with the pictures of the stream or camera attached (the player
    // library's stage video content, which owns the sink), kept as long as the entry.
    std::shared_ptr<void> source;
    foundation::SRECT deviceRect { foundation::SRECT::empty() };
    int32_t orderIndex { -1 };
};

// The part of a width x height video frame that a StageVideo shows: (width / zoom.x,
// height / zoom.y) pixels, at least one each way, moved by the pan from the frame's left (top)
// edge at -1 through the centre at 0 to its right (bottom) edge at 1.
foundation::SRECT videoSourceRect(int32_t width, int32_t height, StageVideoPoint pan, StageVideoPoint zoom);

// The display context's video planes as the update uses them.
class VideoPlaneTarget {
public:
    virtual ~VideoPlaneTarget() = default;
    // Attaches the entry's plane to hardware plane k; false when the hardware does not take it.
    virtual bool attach(size_t entry, size_t k) = 0;
    virtual void detach(size_t k) = 0;
};

struct StageVideoUpdate {
    // The entry drawn through the software path (the front plane no hardware took), or -1.
    int32_t firstVideoPlane { -1 };
    size_t attachedCount { 0 };
};

// The per-frame attachment: device rectangles in list order, planes sorted by depth (equal depths
// keep list order), attached in that order unless hardware planes are disabled, the rest of the
// previously attached indexes detached.
StageVideoUpdate updateStageVideoPlanes(std::vector<StageVideoEntry>& entries, const foundation::MATRIX& deviceMatrix,
    VideoPlaneTarget& target, bool disableHardwarePlanes, size_t planeCount);

// The conversion table a frame's colour matrix coefficient asks for.
enum class YuvMatrix { BT601, BT709, SMPTE240M };
YuvMatrix chooseYuvMatrix(double coefficient, bool limitedRange);

// Copies rows into a 32-bit bitmap: whole 4-byte pixels, or 3-byte pixels expanded into the
// 4-byte slots with the fourth byte left as it was.
void copyVideoRows(uint8_t* destination, size_t destinationRowBytes, const uint8_t* source, size_t sourceStride,
    int32_t width, int32_t height, bool source24Bit);
// The marker of a plane cleared while hardware planes are disabled: rows 1 to 4 get four pixels
// FF 00 00 FF from pixel 1 and from pixel width - 5.
void markClearedPlane(uint8_t* pixels, size_t rowBytes, int32_t width, int32_t height);

// The frame label of a legacy button state code ("_up", "_over", "_down"), or null.
const char* buttonStateName(int32_t state, bool upWhenSixteen);
bool isButtonStateCode(int32_t state);

} // namespace player
