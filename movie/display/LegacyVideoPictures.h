#pragma once

#include "legacy/runtime/VideoSources.h"
#include "movie/display/VideoNode.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace movie {

class SObject;

// The frame source of a legacy Video node that shows a camera or a NetStream
// (`legacy::VideoSource`): each picture the source tells of is copied into 32-bit rows at once
// (the source reuses its planes) and the node is marked changed; the node's next drawing composes
// the newest picture into its bitmap. Pictures that come between two drawings replace each other.
class LegacyVideoPictures final : public VideoFrameSource, public legacy::VideoViewer {
public:
    explicit LegacyVideoPictures(SObject& node);

    // The size of the newest picture; 0 by 0 before the first.
    int32_t pictureWidth() const { return m_width; }
    int32_t pictureHeight() const { return m_height; }
    // Forgets a picture not yet composed.
    void dropPending() { m_pending = false; }

    // legacy::VideoViewer
    void showPixels(const uint8_t* pixels, int32_t width, int32_t height) override;
    void showPicture(const glimt::video::VideoCodecHandle& picture) override;

    // VideoFrameSource: the node composes what came; there is nothing to decode.
    bool hasDecoder() const override { return true; }
    bool isReady() const override { return true; }
    bool resetRequested() const override { return false; }
    void reset() override { }
    bool isKeyFrame(const uint8_t*, int32_t) const override { return false; }
    bool decodeFrame(const uint8_t*, int32_t) override { return false; }
    bool composeFrame(glimt::bitmap::SBitmapCore& bitmap, int64_t& bytes) override;
    bool isBusy() const override { return false; }
    void clearBusy() override { }

private:
    void take(glimt::bitmap::VideoFrame& frame);
    void markNodeChanged();

    std::weak_ptr<SObject> m_node;
    std::vector<uint8_t> m_pixels;
    int32_t m_width { 0 };
    int32_t m_height { 0 };
    bool m_pending { false };
};

} // namespace movie
