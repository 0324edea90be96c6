/*
 * Copies each incoming video picture into a packed buffer of four bytes per pixel and gives the
 * newest one to the node's next drawing. Both entry points wrap their input as a frame for take,
 * which sets the pending mark that composeFrame consumes.
 */
#include "movie/display/LegacyVideoPictures.h"

#include "bitmap/VideoFrames.h"
#include "codecs/video/VideoCodecHandle.h"
#include "movie/display/SObject.h"

namespace movie {

LegacyVideoPictures::LegacyVideoPictures(SObject& node)
    : m_node(node.weak_from_this())
{
}

void LegacyVideoPictures::showPixels(const uint8_t* pixels, int32_t width, int32_t height)
{
    if (!pixels || width <= 0 || height <= 0)
        return;
    glimt::bitmap::PixelRowsFrame frame(pixels, width, height);
    take(frame);
}

void LegacyVideoPictures::showPicture(const glimt::video::VideoCodecHandle& picture)
{
    if (!picture.hasPicture())
        return;
    CodecHandleFrame frame(picture);
    take(frame);
}

void LegacyVideoPictures::take(glimt::bitmap::VideoFrame& frame)
{
    m_width = frame.width();
    m_height = frame.height();
    m_pixels.resize(size_t(m_width) * size_t(m_height) * 4);
    frame.convertRows(m_pixels.data(), m_width * 4, 0, m_height);
    m_pending = true;
    markNodeChanged();
}

bool LegacyVideoPictures::composeFrame(glimt::bitmap::SBitmapCore& bitmap, int64_t& bytes)
{
    if (!m_pending)
        return false;
    // Cleared before drawing, so a picture that fails to draw is not tried again; composing waits
    // for another one.
    m_pending = false;
    glimt::bitmap::PixelRowsFrame frame(m_pixels.data(), m_width, m_height);
    if (!glimt::bitmap::drawVideoFrame(bitmap, {}, frame))
        return false;
    bytes = int64_t(m_pixels.size());
    return true;
}

void LegacyVideoPictures::markNodeChanged()
{
    // The weak reference lets a picture arrive after the node has gone.
    if (std::shared_ptr<SObject> node = m_node.lock(); node && !node->isDestroyed())
        node->markDirty(SObject::changedFlag);
}

} // namespace movie
