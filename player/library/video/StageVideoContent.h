#pragma once

#include "media/streams/DecodedFrameConsumers.h"
#include "player/library/media/CameraObject.h"
#include "player/view/SoftwareVideo.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pondrak {
class ScriptObject;
}

namespace player {

class PlayerAvmCore;
struct StageVideoEntry;

// The name of a colour-space index: 0 to 6 the matrices and RGB ("BT.601", "BT.709", "SMP240M",
// "USFCC", "Custom", "Unknown", "RGB"), 16 to 20 the first five in full range; null for 21, which
// has no name, and "Unknown" for every other index.
const char* stageVideoColorSpaceName(uint32_t index);
// The colour-space indexes a stage video's plane supports, in the order StageVideo.colorSpaces
// lists them: each matrix (BT.601, BT.709, SMPTE 240M, FCC) in limited and then in full range.
constexpr uint32_t kStageVideoColorSpaces[] = { 0, 16, 1, 17, 2, 18, 3, 19 };
// The name of a picture's colour space: its colour table's matrix and range (BT.601 without one).
const char* stageVideoColorSpaceOf(const glimt::video::VideoCodecHandle& picture);

// The view's entry of a StageVideo script object; null when its view or entry went.
StageVideoEntry* stageVideoEntryOf(PlayerAvmCore& core, pondrak::ScriptObject* stageVideo);
// The StageVideo's plane lets go of what fed it: its content goes (the picture with it) and the
// plane leaves the display context at the next frame's attachment.
void dropStageVideoContent(PlayerAvmCore& core, pondrak::ScriptObject* stageVideo);

// What a StageVideo's plane shows: the pictures of the stream or camera attached to it, each
// written whole into the view's video sink for stage video (a software sink's frame plane, or in
// GPU modes a GL plane), which the view shows beneath the display list (the front plane that no
// hardware plane took). The view's entry of the StageVideo
// holds it, so that it lives as long as the plane it feeds; the stream or camera holds it weakly.
class StageVideoContent final : public media::DecodedFrameConsumer,
                                public CameraFrameConsumer,
                                public std::enable_shared_from_this<StageVideoContent> {
public:
    // Pictures shown through a software sink of the pool.
    explicit StageVideoContent(BackgroundWorkManager* pool);
    // Pictures shown through the sink given (View::createStageVideoSink).
    explicit StageVideoContent(std::unique_ptr<VideoSink> sink);

    VideoSink* sink() { return m_sink.get(); }
    // The size of the picture shown; 0 by 0 before the first.
    int32_t pictureWidth() const { return m_pictureWidth; }
    int32_t pictureHeight() const { return m_pictureHeight; }

    // media::DecodedFrameConsumer
    void pictureShown(const glimt::video::VideoCodecHandle& picture) override;
    // CameraFrameConsumer
    void cameraFrame(const uint8_t* pixels, int32_t width, int32_t height) override;
    // Rows of 32-bit pixels, width * 4 bytes apart, become the plane's picture.
    void showPicture(const uint8_t* pixels, int32_t width, int32_t height);

private:

    std::unique_ptr<VideoSink> m_sink;
    // A stream's picture converted into 32-bit pixels before it is written into the plane.
    std::vector<uint8_t> m_converted;
    int32_t m_pictureWidth { 0 };
    int32_t m_pictureHeight { 0 };
};

} // namespace player
