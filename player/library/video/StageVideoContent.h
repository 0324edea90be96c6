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

// The colour spaces of a stage video by name: each matrix (BT.601, BT.709, SMPTE 240M) in limited
// and in full range, in that order (StageVideo.colorSpaces and its "renderState" events).
constexpr uint32_t kStageVideoColorSpaceCount = 6;
const char* stageVideoColorSpaceName(uint32_t index);
// The name of a picture's colour space: its colour table's matrix and range (BT.601 without one).
const char* stageVideoColorSpaceOf(const glimt::video::VideoCodecHandle& picture);

// The view's entry of a StageVideo script object; null when its view or entry went.
StageVideoEntry* stageVideoEntryOf(PlayerAvmCore& core, pondrak::ScriptObject* stageVideo);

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
