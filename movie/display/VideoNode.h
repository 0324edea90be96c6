#pragma once

#include "bitmap/SBitmapCore.h"
#include "bitmap/VideoFrames.h"
#include "foundation/geometry/Geometry.h"
#include "movie/display/VideoSurfaces.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace glimt::render {
struct DrawRequest;
class NodeDrawing;
}
namespace glimt::video {
struct VideoCodecHandle;
}

namespace movie {

struct SCharacter;

// A decoder's current 4:2:0 picture as the bitmap's frame drawing converts it, band by band,
// through the codec's own colour table; a picture of 32-bit pixels is copied.
class CodecHandleFrame final : public glimt::bitmap::VideoFrame {
public:
    explicit CodecHandleFrame(const glimt::video::VideoCodecHandle& handle)
        : m_handle(handle)
    {
    }
    int32_t width() const override;
    int32_t height() const override;
    int alphaKind() const override { return 0; }
    void convertRows(uint8_t* pixels, int32_t rowBytes, int32_t firstRow, int32_t rowCount) override;
    void release() override { }

private:
    const glimt::video::VideoCodecHandle& m_handle;
};

// Draws a video frame's bitmap stretched over bounds (node twips), its crop margins cut away
// and clipped to its edges; false when it has no pixels or nothing to cover. The drawing holds
// the bitmap, so a frame of another size may take the owner's place before the next drawing.
bool drawVideoFrameBitmap(const std::shared_ptr<glimt::bitmap::SBitmapCore>& frame, const foundation::SRECT& bounds,
    bool smoothing, const glimt::render::DrawRequest& request, glimt::render::NodeDrawing& out);

// The frame source of a node that shows an embedded video stream: the decoder of the stream's
// frames and the current frame composed into the node's bitmap (a decoder hands its frames to
// glimt::bitmap::drawVideoFrame). The node asks it for frames as its ratio moves.
class VideoFrameSource {
public:
    virtual ~VideoFrameSource() = default;

    virtual bool hasDecoder() const = 0;
    virtual bool isReady() const = 0;
    // Set when the source must start again (its decoder was lost or replaced).
    virtual bool resetRequested() const = 0;
    virtual void reset() = 0;
    // Whether decoding may start at this frame.
    virtual bool isKeyFrame(const uint8_t* data, int32_t size) const = 0;
    virtual bool decodeFrame(const uint8_t* data, int32_t size) = 0;
    // The current frame into the bitmap, with the bytes that took; false without a frame.
    virtual bool composeFrame(glimt::bitmap::SBitmapCore& bitmap, int64_t& bytes) = 0;
    // Busy while a frame is being decoded: the node then draws nothing.
    virtual bool isBusy() const = 0;
    virtual void clearBusy() = 0;
    // How the source decodes, as render-state events tell it ("Software,Sorenson,Sorenson,,"),
    // or null when it gives no description.
    virtual const char* decoderDescription() const { return nullptr; }
    // The current picture as a GPU sink takes it: null before the first, and for a source
    // whose pictures never take the GPU path (by default; screen video's are composed).
    virtual const glimt::video::VideoCodecHandle* gpuPicture() const { return nullptr; }

    // Shows the current picture, with the bytes that took: on the GPU path (a picture for the
    // sinks, a display in the GPU mode and a sink of the picture's size kept or made) the sink
    // takes it, the bitmap then showing it from the sink; otherwise it is composed into the
    // bitmap. A source that finds no sink stays with the bitmap from then on. False without a
    // picture shown.
    bool showFrame(VideoSurfaceDisplay* display, glimt::bitmap::SBitmapCore& bitmap, int64_t& bytes);
    const VideoSurfaces& surfaces() const { return m_surfaces; }

    int64_t byteTotal() const { return m_byteTotal; }
    void addBytes(int64_t bytes) { m_byteTotal += bytes; }

private:
    int64_t m_byteTotal { 0 };
    VideoSurfaces m_surfaces;
    // The GPU-path decision of the last picture; set until a picture decides otherwise.
    bool m_gpuPath { true };
};

// What a video node keeps: its frame source, the bitmap the frames are composed into (shared
// with the drawings that sample it) and the last frame handed to the decoder.
struct VideoNodeState {
    static constexpr uint16_t noFrame = 0xFFFF;

    std::shared_ptr<VideoFrameSource> source;
    std::shared_ptr<glimt::bitmap::SBitmapCore> bitmap { std::make_shared<glimt::bitmap::SBitmapCore>() };
    uint16_t decodedFrame { noFrame };
};

// The frames a node decodes to show a frame of the stream: the target is the nearest frame at
// or before the wanted one (taken modulo the frame count) that has data; decoding starts at
// the nearest frame before it that the decoder accepts as a start, or, when the last decoded
// frame lies before the target and no start comes first, right after the last decoded one.
// start is -1 when nothing is to be decoded (the target is shown already, or has no start);
// target is -1 when the stream has no frame to show.
struct VideoDecodePlan {
    int32_t start { -1 };
    int32_t target { -1 };
};
VideoDecodePlan planVideoDecode(const SCharacter& video, uint16_t wanted, uint16_t lastDecoded,
    const std::function<bool(const uint8_t* data, int32_t size)>& isStart);

// Hands the planned frames to the state's decoder in order, recording each as decoded.
void decodeVideoFrames(const SCharacter& video, uint16_t wanted, VideoNodeState& state);

} // namespace movie
