#include "player/view/GLES2VideoSink.h"

#include "codecs/video/ColorTable.h"
#include "codecs/video/VideoCodecHandle.h"
#include "player/view/GLDisplayContext.h"

namespace player {

bool glVideoPictureOf(const glimt::video::VideoCodecHandle& decoded, GLVideoPicture& picture)
{
    const glimt::video::VideoPlanes& planes = decoded.planes;
    // Interleaved chroma (U right after V) is one plane of pairs, which the conversion's
    // separate chroma textures cannot take.
    if (!decoded.hasPicture() || !decoded.colorTable || decoded.argb || !planes.y || !planes.u || !planes.v || planes.a
        || planes.u == planes.v + 1)
        return false;
    for (uint32_t i = 0; i < glimt::render::VideoFrameUploader::kTableEntries; ++i)
        picture.table[i] = decoded.colorTable->entry(int32_t(i));
    picture.planes
        = { decoded.width, decoded.height, planes.y, planes.u, planes.v, decoded.lumaStride, decoded.chromaStride };
    return true;
}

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

GLES2VideoPlane* GLES2VideoSink::planeForPicture(int32_t width, int32_t height)
{
    GLDisplayContext* display = m_display ? m_display() : nullptr;
    if (!display) {
        m_plane.reset();
        return nullptr;
    }
    const uint64_t group = display->shareGroup();
    if (m_plane && m_planeGroup == group && m_plane->planeWidth() == width && m_plane->planeHeight() == height)
        return m_plane.get();
    m_plane.reset();
    if (m_refused && m_refusedGroup == group && m_refusedWidth == width && m_refusedHeight == height)
        return nullptr;
    m_plane
        = display->createVideoPlane(GLDisplayContext::kVideoPlaneSurface, width, height, GLES2VideoPlane::Locking::Own);
    ++m_planeRequests;
    m_planeGroup = group;
    m_refused = !m_plane;
    m_refusedGroup = group;
    m_refusedWidth = width;
    m_refusedHeight = height;
    return m_plane.get();
}

void GLES2VideoSink::pictureOnPlane()
{
    m_onPlane = true;
    m_readBack = false;
    ++m_picturesOnPlane;
}

bool GLES2VideoSink::showPicture(const uint8_t* pixels, int32_t width, int32_t height)
{
    if (!pixels || width <= 0 || height <= 0)
        return false;
    GLES2VideoPlane* plane = planeForPicture(width, height);
    if (plane && plane->lockFrame(pixels)) {
        plane->writeRows(pixels, 0, height, width, height, VideoRows32Bit);
        plane->unlockFrame();
        pictureOnPlane();
        return true;
    }
    // No GL display, or no plane for the picture: it shows through the software sink.
    m_plane.reset();
    m_onPlane = false;
    return m_software.showPicture(pixels, width, height);
}

bool GLES2VideoSink::showPlanes(const uint32_t* table, const glimt::render::VideoFramePlanes& planes)
{
    if (!table || !planes.y || planes.width <= 0 || planes.height <= 0)
        return false;
    GLES2VideoPlane* plane = planeForPicture(planes.width, planes.height);
    if (!plane || !plane->lockFrame(planes.y))
        return false;
    const bool converted = plane->writePlanes(table, planes);
    plane->unlockFrame();
    // A plane GL refused may hold part of the picture: the caller's converted picture replaces it.
    if (!converted)
        return false;
    pictureOnPlane();
    ++m_picturesConvertedInGL;
    return true;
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
