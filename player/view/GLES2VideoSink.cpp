#include "player/view/GLES2VideoSink.h"

#include "player/view/GLDisplayContext.h"

namespace player {

GLES2VideoSink::GLES2VideoSink(BackgroundWorkManager* pool, DisplayFinder display)
    : m_display(std::move(display))
    , m_software(pool, false)
{
}

GLES2VideoSink::~GLES2VideoSink() = default;

VideoRowsLock GLES2VideoSink::lockForWriting(const foundation::SRECT& rect)
{
    // Rows written for the renderer go to the software sink's staging planes, which then show.
    m_onPlane = false;
    return m_software.lockForWriting(rect);
}

bool GLES2VideoSink::showPicture(const uint8_t* pixels, int32_t width, int32_t height)
{
    if (!pixels || width <= 0 || height <= 0)
        return false;
    GLDisplayContext* display = m_display ? m_display() : nullptr;
    if (display) {
        const uint64_t group = display->shareGroup();
        if (!m_plane || m_planeGroup != group || m_plane->planeWidth() != width || m_plane->planeHeight() != height) {
            m_plane = display->createVideoPlane(
                GLDisplayContext::kVideoPlaneSurface, width, height, GLES2VideoPlane::Locking::Own);
            m_planeGroup = group;
        }
        if (m_plane && m_plane->lockFrame(pixels)) {
            m_plane->writeRows(pixels, 0, height, width, height, VideoRows32Bit);
            m_plane->unlockFrame();
            m_onPlane = true;
            m_readBack = false;
            ++m_picturesOnPlane;
            return true;
        }
    }
    // No GL display, or no plane for the picture: it shows through the software sink.
    m_plane.reset();
    m_onPlane = false;
    return m_software.showPicture(pixels, width, height);
}

GLES2VideoPlane* GLES2VideoSink::planeFor(uint64_t shareGroup) const
{
    return m_onPlane && m_plane && m_planeGroup == shareGroup ? m_plane.get() : nullptr;
}

glimt::bitmap::SBitmapCore* GLES2VideoSink::takeCurrentFrameBitmap()
{
    if (m_onPlane && !m_readBack && m_plane) {
        // Read once a picture; a plane that cannot be read leaves the software sink's last.
        if (m_plane->readPixels(m_words)
            && m_software.showPicture(reinterpret_cast<const uint8_t*>(m_words.data()), m_plane->planeWidth(),
                m_plane->planeHeight()))
            ++m_picturesReadBack;
        m_readBack = true;
    }
    return m_software.takeCurrentFrameBitmap();
}

} // namespace player
