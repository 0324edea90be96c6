#include "player/view/GLES2VideoSink.h"

#include "codecs/video/ColorTable.h"
#include "codecs/video/VideoCodecHandle.h"
#include "player/view/GLDisplayContext.h"

#include <cstring>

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

GLVideoPlaneSlot::GLVideoPlaneSlot(GLDisplayFinder display, GLES2VideoPlane::Locking locking)
    : m_display(std::move(display))
    , m_locking(locking)
{
}

GLES2VideoPlane* GLVideoPlaneSlot::planeFor(int32_t width, int32_t height)
{
    GLDisplayContext* display = m_display ? m_display() : nullptr;
    if (!display) {
        m_plane.reset();
        return nullptr;
    }
    const uint64_t group = display->shareGroup();
    if (m_plane && m_group == group && m_plane->planeWidth() == width && m_plane->planeHeight() == height)
        return m_plane.get();
    m_plane.reset();
    if (m_refused && m_refusedGroup == group && m_refusedWidth == width && m_refusedHeight == height)
        return nullptr;
    m_plane = display->createVideoPlane(GLDisplayContext::kVideoPlaneSurface, width, height, m_locking);
    ++m_requests;
    m_group = group;
    m_refused = !m_plane;
    m_refusedGroup = group;
    m_refusedWidth = width;
    m_refusedHeight = height;
    return m_plane.get();
}

GLES2VideoSink::GLES2VideoSink(BackgroundWorkManager* pool, DisplayFinder display)
    : m_slot(std::move(display), GLES2VideoPlane::Locking::Own)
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
    GLES2VideoPlane* plane = m_slot.planeFor(width, height);
    if (plane && plane->lockFrame(pixels)) {
        plane->writeRows(pixels, 0, height, width, height, VideoRows32Bit);
        plane->unlockFrame();
        pictureOnPlane();
        return true;
    }
    // No GL display, or no plane for the picture: it shows through the software sink.
    m_slot.reset();
    m_onPlane = false;
    return m_software.showPicture(pixels, width, height);
}

namespace {

// Converts the decoder's planes into the slot's plane through the plane's frame lock; false
// without a plane or when GL refused (the plane may then hold part of the picture, which the
// caller's own conversion replaces).
bool writePlanesToSlot(GLVideoPlaneSlot& slot, const uint32_t* table, const glimt::render::VideoFramePlanes& planes)
{
    if (!table || !planes.y || planes.width <= 0 || planes.height <= 0)
        return false;
    GLES2VideoPlane* plane = slot.planeFor(planes.width, planes.height);
    if (!plane || !plane->lockFrame(planes.y))
        return false;
    const bool converted = plane->writePlanes(table, planes);
    plane->unlockFrame();
    return converted;
}

// A picture on a plane as a bitmap's deferred pixels: the plane's texture while it holds that
// picture, read back into the bitmap's memory when the processor needs them.
class PlanePicture final : public glimt::bitmap::DeferredPixels {
public:
    PlanePicture(std::shared_ptr<GLES2VideoPlane> plane, uint64_t shareGroup, std::shared_ptr<uint64_t> readBacks)
        : m_plane(std::move(plane))
        , m_group(shareGroup)
        , m_picture(m_plane->picturesConverted())
        , m_readBacks(std::move(readBacks))
    {
    }
    bool makePixels(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height) override
    {
        if (!holdsPicture() || width != m_plane->planeWidth() || height != m_plane->planeHeight() || !m_plane->readPixels(m_words))
            return false;
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(pixels + ptrdiff_t(y) * rowBytes, m_words.data() + size_t(y) * size_t(width), size_t(width) * 4);
        ++*m_readBacks;
        return true;
    }
    uint32_t glTexture(uint64_t shareGroup) const override
    {
        return shareGroup && shareGroup == m_group && holdsPicture() ? m_plane->texture() : 0;
    }

private:
    // The plane shows another picture once a later one was converted into it.
    bool holdsPicture() const { return m_plane->picturesConverted() == m_picture; }

    std::shared_ptr<GLES2VideoPlane> m_plane;
    uint64_t m_group;
    uint64_t m_picture;
    std::shared_ptr<uint64_t> m_readBacks;
    std::vector<uint32_t> m_words;
};

} // namespace

bool GLES2VideoSink::showPlanes(const uint32_t* table, const glimt::render::VideoFramePlanes& planes)
{
    if (!writePlanesToSlot(m_slot, table, planes))
        return false;
    pictureOnPlane();
    ++m_picturesConvertedInGL;
    return true;
}

GLES2VideoPlane* GLES2VideoSink::planeFor(uint64_t shareGroup) const
{
    return m_onPlane && m_slot.plane() && m_slot.shareGroup() == shareGroup ? m_slot.plane().get() : nullptr;
}

glimt::bitmap::SBitmapCore* GLES2VideoSink::takeCurrentFrameBitmap()
{
    if (const std::shared_ptr<GLES2VideoPlane>& plane = m_slot.plane(); m_onPlane && !m_readBack && plane) {
        // Read once a picture; a plane that cannot be read leaves the software sink's last.
        if (plane->readPixels(m_words)
            && m_software.showPicture(
                reinterpret_cast<const uint8_t*>(m_words.data()), plane->planeWidth(), plane->planeHeight()))
            ++m_picturesReadBack;
        m_readBack = true;
    }
    return m_software.takeCurrentFrameBitmap();
}

GLES2VideoPictures::GLES2VideoPictures(GLDisplayFinder display)
    : m_slot(std::move(display), GLES2VideoPlane::Locking::Base)
{
}

bool GLES2VideoPictures::show(const glimt::video::VideoCodecHandle& decoded, glimt::bitmap::SBitmapCore& bitmap)
{
    GLVideoPicture picture;
    if (!glVideoPictureOf(decoded, picture) || !writePlanesToSlot(m_slot, picture.table, picture.planes))
        return false;
    const int32_t width = picture.planes.width, height = picture.planes.height;
    if (bitmap.format() != glimt::bitmap::kBitmapFormat32 || bitmap.getWidth() != width || bitmap.getHeight() != height
        || bitmap.canvasView() || !bitmap.hasPixelMemory()) {
        bitmap.freeBits(true);
        if (!bitmap.allocBits(glimt::bitmap::kBitmapFormat32, width, height, nullptr, false, false))
            return false;
    }
    bitmap.hasAlpha = false;
    bitmap.cropInsets = {};
    bitmap.setDeferredPixels(std::make_shared<PlanePicture>(m_slot.plane(), m_slot.shareGroup(), m_picturesReadBack));
    ++m_picturesOnPlane;
    return true;
}

} // namespace player
