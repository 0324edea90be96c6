/*
 * Keeps the latest picture of a video or camera source as a bitmap and draws it stretched over a
 * box of fixed size. Decoded pictures first go to the GPU planes when there are some; a picture
 * they refuse, and every camera frame, is converted by show(). Each change of picture ends in
 * markNodeChanged(), so that the node is drawn again. The node is held weakly, and a picture may
 * still arrive after it is gone.
 */
#include "player/library/video/VideoContent.h"

#include "bitmap/VideoFrames.h"
#include "codecs/video/VideoCodecHandle.h"
#include "media/streams/StreamVideoDecoder.h"
#include "movie/display/SObject.h"
#include "movie/display/VideoNode.h"
#include "player/view/GLES2VideoSink.h"

#include <algorithm>

namespace player {

namespace {

constexpr int32_t kTwipsPerPixel = 20;

} // namespace

VideoContent::VideoContent(movie::SObject& node, int32_t width, int32_t height)
    : m_node(node.weak_from_this())
    , m_width(width)
    , m_height(height)
{
}

VideoContent::~VideoContent() = default;

void VideoContent::useGPUPictures(std::unique_ptr<GLES2VideoPictures> pictures) { m_gpuPictures = std::move(pictures); }

void VideoContent::setSmoothing(bool smoothing)
{
    // An unchanged value returns early, so setting it repeatedly causes no redraw.
    if (smoothing == m_smoothing)
        return;
    m_smoothing = smoothing;
    markNodeChanged();
}

void VideoContent::setDeblocking(int32_t deblocking)
{
    m_deblocking = std::clamp(deblocking, 0, kMaxDeblocking);
}

void VideoContent::clearPicture()
{
    m_picture.reset();
    m_pictureWidth = m_pictureHeight = 0;
    markNodeChanged();
}

void VideoContent::pictureShown(const glimt::video::VideoCodecHandle& picture)
{
    if (!picture.hasPicture())
        return;
    if (m_gpuPictures) {
        if (!m_picture || m_picture->getWidth() != picture.width || m_picture->getHeight() != picture.height)
            m_picture = std::make_shared<glimt::bitmap::SBitmapCore>();
        // The size is recorded only once the planes accept the picture; a refusal falls through to
        // the conversion, which records its own.
        if (m_gpuPictures->show(picture, *m_picture)) {
            m_pictureWidth = picture.width;
            m_pictureHeight = picture.height;
            markNodeChanged();
            return;
        }
    }
    movie::CodecHandleFrame frame(picture);
    show(frame);
}

void VideoContent::cameraFrame(const uint8_t* pixels, int32_t width, int32_t height)
{
    // An empty camera frame leaves the last picture standing instead of clearing it.
    if (!pixels || width <= 0 || height <= 0)
        return;
    glimt::bitmap::PixelRowsFrame frame(pixels, width, height);
    show(frame);
}

void VideoContent::show(glimt::bitmap::VideoFrame& frame)
{
    if (!m_picture || m_picture->getWidth() != frame.width() || m_picture->getHeight() != frame.height())
        m_picture = std::make_shared<glimt::bitmap::SBitmapCore>();
    // A picture converted here replaces one a plane held.
    m_picture->setDeferredPixels(nullptr);
    if (!glimt::bitmap::drawVideoFrame(*m_picture, {}, frame)) {
        // No memory for the pixels: nothing is shown rather than a picture half made.
        clearPicture();
        return;
    }
    m_pictureWidth = frame.width();
    m_pictureHeight = frame.height();
    markNodeChanged();
}

void VideoContent::markNodeChanged()
{
    if (std::shared_ptr<movie::SObject> node = m_node.lock(); node && !node->isDestroyed())
        node->markDirty(movie::SObject::changedFlag);
}

foundation::SRECT VideoContent::bounds() const
{
    // SRECT takes the x range first, then the y range, in twips: a 320 by 240 box gives 0, 6400,
    // 0, 4800.
    return { 0, m_width * kTwipsPerPixel, 0, m_height * kTwipsPerPixel };
}

bool VideoContent::draw(const glimt::render::DrawRequest& request, glimt::render::NodeDrawing& out)
{
    if (!m_picture)
        return false;
    return movie::drawVideoFrameBitmap(m_picture, bounds(), m_smoothing, request, out);
}

} // namespace player
