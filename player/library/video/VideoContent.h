#pragma once

#include "bitmap/SBitmapCore.h"
#include "bitmap/VideoFrames.h"
#include "media/streams/DecodedFrameConsumers.h"
#include "movie/display/DisplayHost.h"
#include "player/library/media/CameraObject.h"

#include <cstdint>
#include <memory>

namespace movie {
class SObject;
}

namespace player {

class GLES2VideoPictures;

// What a Video's node draws: the last picture of the source attached to it, converted into
// 32-bit pixels when it is decoded and stretched over the Video's box (width x height pixels)
// when the node is drawn. The box, the smoothing and deblocking settings and the picture stay
// with the node whatever source comes and goes; clear() drops the picture.
class VideoContent final : public movie::NodeContent,
                           public media::DecodedFrameConsumer,
                           public CameraFrameConsumer,
                           public std::enable_shared_from_this<VideoContent> {
public:
    static constexpr int32_t kDefaultWidth = 320;
    static constexpr int32_t kDefaultHeight = 240;
    static constexpr int32_t kMaxDeblocking = 7;

    VideoContent(movie::SObject& node, int32_t width, int32_t height);
    ~VideoContent() override;

    // In "gpu" and "direct" render modes decoded pictures go through GPU video planes
    // (View::createVideoPictures): the node's bitmap takes each as deferred pixels, which the
    // GL drawing samples where they are; pictures the planes do not take are converted here.
    void useGPUPictures(std::unique_ptr<GLES2VideoPictures> pictures);
    GLES2VideoPictures* gpuPictures() const { return m_gpuPictures.get(); }

    // The Video's node; null once it went.
    std::shared_ptr<movie::SObject> node() const { return m_node.lock(); }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    bool smoothing() const { return m_smoothing; }
    void setSmoothing(bool smoothing);
    int32_t deblocking() const { return m_deblocking; }
    // Clamped to 0 .. 7.
    void setDeblocking(int32_t deblocking);

    // The size of the picture shown; 0 by 0 before the first and after clear().
    int32_t pictureWidth() const { return m_pictureWidth; }
    int32_t pictureHeight() const { return m_pictureHeight; }
    bool hasPicture() const { return m_picture != nullptr; }
    void clearPicture();

    // movie::NodeContent
    foundation::SRECT bounds() const override;
    bool draw(const glimt::render::DrawRequest& request, glimt::render::NodeDrawing& out) override;
    // media::DecodedFrameConsumer
    void pictureShown(const glimt::video::VideoCodecHandle& picture) override;
    // CameraFrameConsumer
    void cameraFrame(const uint8_t* pixels, int32_t width, int32_t height) override;

private:
    void show(glimt::bitmap::VideoFrame& frame);
    void markNodeChanged();

    std::weak_ptr<movie::SObject> m_node;
    int32_t m_width;
    int32_t m_height;
    bool m_smoothing { false };
    int32_t m_deblocking { 0 };
    std::unique_ptr<GLES2VideoPictures> m_gpuPictures;
    // The picture as the raster samples it. A picture of another size gets a new bitmap: a
    // drawing made before holds the old one until it is made again.
    std::shared_ptr<glimt::bitmap::SBitmapCore> m_picture;
    int32_t m_pictureWidth { 0 };
    int32_t m_pictureHeight { 0 };
};

} // namespace player
