/*
 * Turns decoded YUV frames, packed 24 or 32-bit rows and directly written pixels into 32-bit
 * bitmaps and gives one of them out as the sink's current picture. A frame plane takes rows
 * between lockFrame and unlockFrame, while a staging plane is written through the pointer from
 * lockForWriting and finished by unlock. takeCurrentFrameBitmap then picks the plane to show, a
 * staging plane before a selected frame plane. Planes and sink share the sink's recursive lock. A
 * plane that loses its bitmap while the sink still shows it passes the bitmap to the sink, so the
 * picture given out outlives a resize or the plane itself.
 */
#include "player/view/SoftwareVideo.h"

#include "bitmap/SBitmapCore.h"
#include "player/view/ViewVideo.h"

#include <algorithm>
#include <atomic>

namespace player {

namespace {

// Bytes held by bitmaps from allocateVideoBitmap until freeVideoBitmap takes them back. It is
// atomic because VideoFrameCrop allocates without taking a sink's lock, so that lock does not
// guard the counter.
std::atomic<size_t> s_accountedMemory { 0 };

size_t bitmapBytes(const glimt::bitmap::SBitmapCore& bitmap)
{
    return size_t(bitmap.rowBytes()) * size_t(bitmap.getHeight());
}

// Holds the sink's lock for a scope; the lock is recursive, so a plane's operation may run
// inside one of the sink's.
class SinkLock {
public:
    explicit SinkLock(const SoftwareVideoSink& sink)
        : m_lock(sink.lock())
    {
        m_lock.lock();
    }
    ~SinkLock() { m_lock.unlock(); }
    // A copy would unlock a second time in its destructor.
    SinkLock(const SinkLock&) = delete;
    SinkLock& operator=(const SinkLock&) = delete;

private:
    foundation::PlatformCriticalSection& m_lock;
};

// The pixels changed: a texture made from them is made again.
void markPixelsChanged(glimt::bitmap::SBitmapCore& bitmap)
{
    if (glimt::bitmap::BitmapTexture* texture = bitmap.texture())
        texture->markStale();
    bitmap.borderAnalysed = false;
}

} // namespace

// The bitmap is returned with its bits locked and stays so until freeVideoBitmap, which is why the
// planes use getBits without locking first. The caller owns it and must release it through
// freeVideoBitmap, or the memory count and the lock are left unbalanced. Null when the bits cannot
// be allocated; nothing is counted then.
glimt::bitmap::SBitmapCore* allocateVideoBitmap(int32_t width, int32_t height)
{
    auto bitmap = std::make_unique<glimt::bitmap::SBitmapCore>();
    if (!bitmap->allocBits(glimt::bitmap::kBitmapFormat32, width, height, nullptr, false, true))
        return nullptr;
    bitmap->lockBits(true);
    s_accountedMemory += bitmapBytes(*bitmap);
    return bitmap.release();
}

void freeVideoBitmap(glimt::bitmap::SBitmapCore* bitmap)
{
    if (!bitmap)
        return;
    // Subtracted while the bitmap still has its bits, with the same product that was added at
    // allocation: 2560 row bytes by 480 rows is 1228800 both times.
    s_accountedMemory -= bitmapBytes(*bitmap);
    bitmap->unlockBits();
    bitmap->freeBits(true);
    delete bitmap;
}

// --- VideoFrameCrop

glimt::bitmap::SBitmapCore* VideoFrameCrop::of(glimt::bitmap::SBitmapCore& frame, const foundation::SRECT& part)
{
    // The whole frame is returned as it is, without a copy. For a smaller part the result is the
    // crop's own bitmap, which the next call overwrites, or frees when the part's size differs. A
    // part that is empty or reaches outside the frame gives null.
    int32_t width = frame.getWidth();
    int32_t height = frame.getHeight();
    if (part.xmin == 0 && part.ymin == 0 && part.xmax == width && part.ymax == height)
        return &frame;
    if (part.isEmpty() || part.xmin < 0 || part.ymin < 0 || part.xmax > width || part.ymax > height
        || part.xmax <= part.xmin || part.ymax <= part.ymin || frame.format() != glimt::bitmap::kBitmapFormat32)
        return nullptr;
    int32_t cropWidth = part.xmax - part.xmin;
    int32_t cropHeight = part.ymax - part.ymin;
    // The bitmap is kept while the size stays the same, so panning at a fixed zoom allocates
    // nothing. If allocation fails m_bitmap is left null, and the next call tries again.
    if (!m_bitmap || m_bitmap->getWidth() != cropWidth || m_bitmap->getHeight() != cropHeight) {
        freeVideoBitmap(m_bitmap);
        m_bitmap = allocateVideoBitmap(cropWidth, cropHeight);
        if (!m_bitmap)
            return nullptr;
    }
    frame.lockBits(false);
    const uint8_t* from = frame.getBits();
    if (from) {
        // The source starts at the part's top left pixel and steps by the full frame's row bytes.
        // For a part from (480, 270) to (1440, 810) that is 270 rows down and 1920 bytes in, and
        // 960 by 540 pixels are copied.
        copyVideoRows(m_bitmap->getBits(), size_t(m_bitmap->rowBytes()),
            from + size_t(part.ymin) * size_t(frame.rowBytes()) + size_t(part.xmin) * 4, size_t(frame.rowBytes()),
            cropWidth, cropHeight, false);
    }
    frame.unlockBits();
    if (!from)
        return nullptr;
    m_bitmap->hasAlpha = frame.hasAlpha;
    markPixelsChanged(*m_bitmap);
    return m_bitmap;
}

// --- SoftwareVideoPlane

SoftwareVideoPlane::SoftwareVideoPlane(SoftwareVideoSink& sink, int32_t width, int32_t height)
    : m_sink(sink)
{
    resize(width, height);
}

SoftwareVideoPlane::~SoftwareVideoPlane()
{
    SinkLock hold(m_sink);
    dropBitmap();
}

size_t SoftwareVideoPlane::accountedMemory()
{
    return s_accountedMemory;
}

// Expects the sink's lock to be held. Whoever ends up with the bitmap, plane or sink, frees it
// once: adoptIfShown returning true means the sink has it now.
void SoftwareVideoPlane::dropBitmap()
{
    if (!m_bitmap)
        return;
    if (!m_sink.adoptIfShown(m_bitmap))
        freeVideoBitmap(m_bitmap);
    m_bitmap = nullptr;
}

// Returns whether the plane has the pixels its size needs; a plane with a zero side needs none and
// succeeds. Asking again for a size whose allocation failed returns false without another attempt.
// A change of size does not carry the old pixels over.
bool SoftwareVideoPlane::resize(int32_t width, int32_t height)
{
    SinkLock hold(m_sink);
    if (width == m_width && height == m_height)
        return m_bitmap || width <= 0 || height <= 0;
    dropBitmap();
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    if (m_width && m_height)
        m_bitmap = allocateVideoBitmap(m_width, m_height);
    return m_bitmap || !m_width || !m_height;
}

bool SoftwareVideoPlane::setFrameSize(int32_t width, int32_t height)
{
    return resize(width, height);
}

bool SoftwareVideoPlane::lockFrame(const void* frame, int32_t* width, int32_t* height, int32_t*)
{
    if (!frame)
        return false;
    // Rows are accepted only while the plane is pending: convertRows and the packed branch of
    // writeRows drop what arrives otherwise.
    lockPending();
    IVideoPlane::lockFrame(frame);
    if (width)
        *width = m_width;
    if (height)
        *height = m_height;
    return true;
}

void SoftwareVideoPlane::unlockFrame()
{
    IVideoPlane::unlockFrame();
    unpend();
}

// YUV blocks are converted for the given range of rows. Packed blocks are taken as a whole
// picture: the range is not used, so planeBlock must hold m_height rows without padding, and a
// width other than the plane's is ignored.
void SoftwareVideoPlane::writeRows(
    const void* planeBlock, int32_t firstRow, int32_t rowCount, int32_t width, int32_t, int32_t format)
{
    if (!planeBlock)
        return;
    switch (format) {
    case VideoRowsYuv420:
        convertRows(*static_cast<const DecodedVideoFrame*>(planeBlock), firstRow, rowCount);
        return;
    case VideoRows32Bit:
    case VideoRows24Bit: {
        SinkLock hold(m_sink);
        if (!m_pending || width != m_width)
            return;
        bool packed = format == VideoRows24Bit;
        // The stride follows from the pixel size: 640 pixels are 1920 bytes at 24 bits and 2560 at
        // 32.
        copyRows(static_cast<const uint8_t*>(planeBlock), size_t(width) * (packed ? 3 : 4), packed);
        m_converted = true;
        return;
    }
    default:
        return;
    }
}

void SoftwareVideoPlane::lockPending()
{
    SinkLock hold(m_sink);
    m_pending = true;
}

void SoftwareVideoPlane::unpend()
{
    SinkLock hold(m_sink);
    m_pending = false;
}

VideoRowsLock SoftwareVideoPlane::lockForWriting(const foundation::SRECT& rect)
{
    SinkLock hold(m_sink);
    // Direct writing ends a pending frame, so rows of it that arrive late do not overwrite what is
    // written here.
    m_pending = false;
    if (!m_bitmap)
        return {};
    markPixelsChanged(*m_bitmap);
    size_t rowBytes = size_t(m_bitmap->rowBytes());
    // The pointer is moved to the rectangle's top left corner; an empty rectangle means the
    // plane's origin. With 2560 row bytes, a corner at (16, 8) lies 8 * 2560 + 16 * 4 = 20544
    // bytes in.
    int32_t x = rect.isEmpty() ? 0 : std::clamp(rect.xmin, 0, m_width);
    int32_t y = rect.isEmpty() ? 0 : std::clamp(rect.ymin, 0, m_height);
    return { m_bitmap->getBits() + size_t(y) * rowBytes + size_t(x) * 4, rowBytes };
}

// The table is built again only when the matrix or the range differs from the last frame's. The
// reference holds until such a change, so it is used under the sink's lock.
const YuvConversionTable& SoftwareVideoPlane::tableFor(const DecodedVideoFrame& frame)
{
    YuvMatrix matrix = chooseYuvMatrix(frame.colorCoefficient, frame.limitedRange);
    if (!m_table || m_table->matrix() != matrix || m_table->isLimitedRange() != frame.limitedRange)
        m_table.emplace(matrix, frame.limitedRange);
    return *m_table;
}

void SoftwareVideoPlane::convertRows(const DecodedVideoFrame& frame, int32_t firstRow, int32_t rowCount)
{
    SinkLock hold(m_sink);
    firstRow = std::max(firstRow, 0);
    // Cut after firstRow is clamped, since the limit depends on it: in a plane of 480 rows, 16
    // rows from row 470 become 10.
    rowCount = std::min(rowCount, m_height - firstRow);
    if (!m_bitmap || !m_pending || rowCount <= 0)
        return;
    YuvConversion conversion { &tableFor(frame), frame.planes };
    // The frame is cut to the plane: columns and rows outside it are not converted.
    conversion.frame.width = std::min(conversion.frame.width, m_width);
    conversion.frame.height = std::min(conversion.frame.height, m_height);
    convertYuvFrame(m_sink.pool(), m_bitmap->getBits(), size_t(m_bitmap->rowBytes()), conversion, firstRow, rowCount);
    m_converted = true;
}

// Converts a whole frame in one call. The lock is not held across the three steps, so a clear from
// another thread in between ends the pending state and the frame is dropped.
void SoftwareVideoPlane::presentFrame(const DecodedVideoFrame* frame)
{
    if (!frame)
        return;
    lockPending();
    convertRows(*frame, 0, frame->planes.height);
    unpend();
}

void SoftwareVideoPlane::copyRows(const uint8_t* source, size_t sourceStride, bool source24Bit)
{
    SinkLock hold(m_sink);
    if (!m_bitmap)
        return;
    copyVideoRows(
        m_bitmap->getBits(), size_t(m_bitmap->rowBytes()), source, sourceStride, m_width, m_height, source24Bit);
}

// The pixels stay as they are unless the sink marks cleared planes. Ending the pending state keeps
// late rows of the old frame out.
void SoftwareVideoPlane::clear()
{
    SinkLock hold(m_sink);
    if (m_sink.marksClearedPlanes() && m_bitmap)
        markClearedPlane(m_bitmap->getBits(), size_t(m_bitmap->rowBytes()), m_width, m_height);
    m_cleared = true;
    m_frameTime = 0;
    m_pending = false;
}

void SoftwareVideoPlane::setFrameTime(double time)
{
    SinkLock hold(m_sink);
    m_frameTime = time;
}

glimt::bitmap::SBitmapCore* SoftwareVideoPlane::takeOutputBitmap()
{
    SinkLock hold(m_sink);
    // m_converted is used up here, so a texture is marked stale once per change and taking the
    // same picture again leaves it valid.
    if (m_converted && m_bitmap) {
        m_converted = false;
        markPixelsChanged(*m_bitmap);
    }
    return m_bitmap;
}

// --- SoftwareVideoSink

SoftwareVideoSink::SoftwareVideoSink(BackgroundWorkManager* pool, bool markCleared)
    : m_pool(pool)
    , m_markCleared(markCleared)
{
}

SoftwareVideoSink::~SoftwareVideoSink()
{
    SinkLock hold(*this);
    for (std::unique_ptr<SoftwareVideoPlane>& plane : m_framePlanes)
        plane.reset();
    for (std::unique_ptr<SoftwareVideoPlane>& plane : m_stagingPlanes)
        plane.reset();
    // Comes after the planes: resetting the plane whose bitmap is shown hands that bitmap to the
    // sink, and it would leak without this call.
    freeOwnedOutput();
}

// True passes ownership to the sink, and the caller must not free the bitmap. It happens when a
// plane is resized or destroyed while its bitmap is the one last taken.
bool SoftwareVideoSink::adoptIfShown(glimt::bitmap::SBitmapCore* bitmap)
{
    if (!bitmap || bitmap != m_output)
        return false;
    m_ownsOutput = true;
    return true;
}

// Frees the output only if a plane gave it up; otherwise the plane still owns it and the sink just
// forgets the pointer.
void SoftwareVideoSink::freeOwnedOutput()
{
    if (m_ownsOutput)
        freeVideoBitmap(m_output);
    m_output = nullptr;
    m_ownsOutput = false;
}

// Only records the size. The staging plane takes it on at the next lockForWriting.
void SoftwareVideoSink::setSize(int32_t width, int32_t height)
{
    SinkLock hold(*this);
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
}

// The first call makes the staging plane, and from then on takeCurrentFrameBitmap prefers it to
// the frame planes. The sink's lock is released on return, so the pointer is good only until the
// plane is resized or dropped. Without memory for the pixels the result is empty.
VideoRowsLock SoftwareVideoSink::lockForWriting(const foundation::SRECT& rect)
{
    SinkLock hold(*this);
    std::unique_ptr<SoftwareVideoPlane>& plane = m_stagingPlanes[m_stagingIndex];
    if (!plane) {
        plane = std::make_unique<SoftwareVideoPlane>(*this, m_width, m_height);
        ++m_stagingCount;
    }
    plane->resize(m_width, m_height);
    return plane->lockForWriting(rect);
}

// The plane marked its texture stale before the caller wrote, so a texture made during the writing
// could hold old pixels. Setting m_converted has it marked again.
void SoftwareVideoSink::unlock()
{
    SinkLock hold(*this);
    // What was written shows at the next take.
    if (SoftwareVideoPlane* plane = m_stagingPlanes[m_stagingIndex].get())
        plane->m_converted = true;
}

// Replaces the earlier pairs. Null clears them, and pairs beyond kMaxRectPairs are dropped.
void SoftwareVideoSink::setRectangles(const VideoRectPair* pairs, size_t count)
{
    SinkLock hold(*this);
    m_rectCount = pairs ? std::min(count, kMaxRectPairs) : 0;
    std::copy(pairs, pairs + m_rectCount, m_rects.begin());
}

size_t SoftwareVideoSink::rectangles(VideoRectPair* pairs, size_t capacity) const
{
    SinkLock hold(*this);
    size_t count = std::min(capacity, m_rectCount);
    std::copy(m_rects.begin(), m_rects.begin() + count, pairs);
    return count;
}

// The frame planes are shown again from the next take. A staging bitmap already given out stays
// alive in the sink until then.
void SoftwareVideoSink::dropStagingPlanes()
{
    SinkLock hold(*this);
    for (std::unique_ptr<SoftwareVideoPlane>& plane : m_stagingPlanes)
        plane.reset();
    m_stagingCount = 0;
    m_stagingIndex = 0;
    m_rectCount = 0;
}

glimt::bitmap::SBitmapCore* SoftwareVideoSink::takeCurrentFrameBitmap()
{
    SinkLock hold(*this);
    // Must come before m_output is replaced, or an adopted bitmap would leak. It also means that a
    // bitmap from an earlier take may be gone after this call.
    freeOwnedOutput();
    SoftwareVideoPlane* plane = nullptr;
    if (m_stagingCount)
        plane = m_stagingPlanes[m_stagingIndex].get();
    else if (m_currentFramePlane < kFramePlaneCount)
        plane = m_framePlanes[m_currentFramePlane].get();
    m_output = plane ? plane->takeOutputBitmap() : nullptr;
    return m_output;
}

// A plane that cannot be resized is replaced by a new one, which tries the allocation once more;
// pointers to the old plane are then invalid. The plane returned may still lack pixels, so callers
// check bitmap().
SoftwareVideoPlane* SoftwareVideoSink::ensureFramePlane(size_t index, int32_t width, int32_t height)
{
    if (index >= kFramePlaneCount)
        return nullptr;
    SinkLock hold(*this);
    std::unique_ptr<SoftwareVideoPlane>& plane = m_framePlanes[index];
    if (plane && plane->resize(width, height))
        return plane.get();
    plane = std::make_unique<SoftwareVideoPlane>(*this, width, height);
    return plane.get();
}

// A null plane, or one this sink does not hold, returns false and changes nothing. Otherwise the
// sink takes the plane's size, and a new size, such as 1280 by 720 becoming 1920 by 1080, counts
// as one placement change.
bool SoftwareVideoSink::selectFramePlane(const SoftwareVideoPlane* plane)
{
    SinkLock hold(*this);
    auto found = std::find_if(m_framePlanes.begin(), m_framePlanes.end(),
        [plane](const std::unique_ptr<SoftwareVideoPlane>& held) { return plane && held.get() == plane; });
    if (found == m_framePlanes.end())
        return false;
    m_currentFramePlane = size_t(found - m_framePlanes.begin());
    m_active = true;
    if (plane->width() != m_width || plane->height() != m_height) {
        m_width = plane->width();
        m_height = plane->height();
        ++m_placementChanges;
    }
    return true;
}

// The pixels are packed 32-bit rows without padding, so 320 by 240 reads 307200 bytes. Frame plane
// 0 is used, and a picture of the same size overwrites the bitmap already shown.
bool SoftwareVideoSink::showPicture(const uint8_t* pixels, int32_t width, int32_t height)
{
    if (!pixels || width <= 0 || height <= 0)
        return false;
    SoftwareVideoPlane* plane = ensureFramePlane(0, width, height);
    // Without memory for the plane's pixels the plane keeps showing nothing new.
    if (!plane || !plane->bitmap())
        return false;
    plane->lockPending();
    plane->writeRows(pixels, 0, height, width, height, VideoRows32Bit);
    plane->unpend();
    return selectFramePlane(plane);
}

// Gives up ownership without deleting the plane, which is then someone else's to delete. The plane
// keeps its reference to the sink and locks it when destroyed, so it must go before the sink does.
// If it was the selected plane, its slot is empty and the next take finds no frame plane.
void SoftwareVideoSink::forgetPlane(const SoftwareVideoPlane* plane)
{
    SinkLock hold(*this);
    for (std::unique_ptr<SoftwareVideoPlane>& held : m_framePlanes) {
        if (plane && held.get() == plane)
            (void)held.release();
    }
}

} // namespace player
