/*
 * Brings an embedded video stream's frames to the screen. planVideoDecode picks the run of frames
 * to decode, and decodeVideoFrames feeds that run to the frame source and records how far it got.
 * showFrame then passes the source's current picture to a GPU sink or has it composed into the
 * bitmap. CodecHandleFrame supplies the pixel rows when a picture is converted in software.
 */
#include "movie/display/VideoNode.h"

#include <cstring>

#include "movie/SCharacter.h"
#include "codecs/video/VideoCodecHandle.h"

namespace movie {

bool VideoFrameSource::showFrame(VideoSurfaceDisplay* display, glimt::bitmap::SBitmapCore& bitmap, int64_t& bytes)
{
    const glimt::video::VideoCodecHandle* picture = gpuPicture();
    int32_t width = picture ? picture->width : 0;
    int32_t height = picture ? picture->height : 0;
    // No stage video shows an embedded stream's node and no hardware decoder serves it here: the
    // decision stays what it was.
    if (picture)
        m_gpuPath = decideGpuPath(false, HardwareDecoderMode::None, width, height, 0, 0, m_gpuPath);
    // Without a picture the GPU argument is false, so setUp releases the sinks and returns false.
    // The picture is therefore never null where it is dereferenced below.
    if (m_surfaces.setUp(display, picture && m_gpuPath, false, width, height, false, false)) {
        // The picture's memory is the sink's.
        bytes = 0;
        return m_surfaces.deliver(*picture, bitmap);
    }
    return composeFrame(bitmap, bytes);
}

int32_t CodecHandleFrame::width() const
{
    return m_handle.width;
}

int32_t CodecHandleFrame::height() const
{
    return m_handle.height;
}

void CodecHandleFrame::convertRows(uint8_t* pixels, int32_t rowBytes, int32_t firstRow, int32_t rowCount)
{
    // A picture of 32-bit pixels is copied as it is.
    if (m_handle.argb) {
        for (int32_t row = firstRow; row < firstRow + rowCount && row < m_handle.height; ++row) {
            // The pixels pointer stands for row 0 of the whole target, not of the band, so the
            // absolute row number offsets both sides.
            std::memcpy(pixels + static_cast<ptrdiff_t>(row) * rowBytes,
                m_handle.argb + static_cast<ptrdiff_t>(row) * m_handle.argbStride, size_t(m_handle.width) * 4);
        }
        return;
    }
    // Row by row, so that a band may start on either row of a chroma pair.
    for (int32_t row = firstRow; row < firstRow + rowCount && row < m_handle.height; ++row) {
        glimt::video::VideoPlanes planes = m_handle.planes;
        planes.y += static_cast<ptrdiff_t>(row) * m_handle.lumaStride;
        // Two luma rows share one chroma row: rows 4 and 5 both read chroma row 2.
        planes.u += static_cast<ptrdiff_t>(row / 2) * m_handle.chromaStride;
        planes.v += static_cast<ptrdiff_t>(row / 2) * m_handle.chromaStride;
        glimt::video::PixelTarget target { glimt::video::PixelTarget::formatArgb32, static_cast<uint32_t>(m_handle.width), 1,
            0, rowBytes, pixels + static_cast<ptrdiff_t>(row) * rowBytes };
        m_handle.convertPlanes(m_handle.width, 1, planes, m_handle.lumaStride, m_handle.chromaStride, 0, target);
    }
}

namespace {

// Gives null for a frame that is absent, has no bytes or has a size of zero or less, so callers
// treat these as the same gap.
const std::pair<const uint8_t*, int32_t>* frameData(const SCharacter& video, int32_t index)
{
    auto found = video.typeData.videoFrames.find(static_cast<uint16_t>(index));
    if (found == video.typeData.videoFrames.end() || !found->second.first || found->second.second <= 0)
        return nullptr;
    return &found->second;
}

} // namespace

VideoDecodePlan planVideoDecode(const SCharacter& video, uint16_t wanted, uint16_t lastDecoded,
    const std::function<bool(const uint8_t* data, int32_t size)>& isStart)
{
    VideoDecodePlan plan;
    uint16_t count = video.typeData.videoFrameCount;
    if (!count)
        return plan;
    // With 10 frames, wanted 23 becomes 3; if frame 3 has no data, the search falls back to 2,
    // then 1, then 0.
    int32_t target = wanted % count;
    while (target >= 0 && !frameData(video, target))
        --target;
    if (target < 0)
        return plan;
    plan.target = target;
    // The noFrame mark cannot match here: the count is at most 65535, so the target is at most
    // 65534.
    if (target == lastDecoded)
        return plan;
    bool lastBefore = lastDecoded != VideoNodeState::noFrame && lastDecoded < target;
    // With target 7 and frame 4 decoded last, the search tries 7 and 6 as starts and goes on from
    // 5 if neither is one. With frame 9 decoded last, it must find a real start at or below 7.
    for (int32_t frame = target; frame >= 0; --frame) {
        if (lastBefore && frame == lastDecoded + 1) {
            // Going on from the last decoded frame is nearer than any start.
            for (int32_t next = frame; next <= target; ++next) {
                // The frame after the last decoded one may be a gap. The target itself has data,
                // so this loop finds a start.
                if (frameData(video, next)) {
                    plan.start = next;
                    break;
                }
            }
            return plan;
        }
        const auto* data = frameData(video, frame);
        if (data && isStart(data->first, data->second)) {
            plan.start = frame;
            return plan;
        }
    }
    return plan;
}

void decodeVideoFrames(const SCharacter& video, uint16_t wanted, VideoNodeState& state)
{
    if (!state.source)
        return;
    VideoFrameSource& source = *state.source;
    VideoDecodePlan plan = planVideoDecode(video, wanted, state.decodedFrame,
        [&source](const uint8_t* data, int32_t size) { return source.isKeyFrame(data, size); });
    // A negative start also covers a stream without a target.
    if (plan.start < 0)
        return;
    for (int32_t frame = plan.start; frame <= plan.target; ++frame) {
        const auto* data = frameData(video, frame);
        if (!data)
            continue;
        source.decodeFrame(data->first, data->second);
        // Recorded frame by frame, so the next plan can go on from here: after 7, a wish for 8
        // needs only frame 8.
        state.decodedFrame = static_cast<uint16_t>(frame);
    }
}

} // namespace movie
