/*
 * Gives counted access to pixel memory, either a canvas's own or a rectangle of another canvas.
 * The first lock clips the requested rectangle and asks the subclass to map its pixels through
 * lockPixels; later locks only raise the count, and the last unlock calls unlockPixels. One spin
 * lock shared by all canvases guards this bookkeeping, but not the reading and writing of pixels
 * between lock and unlock.
 */
#include "bitmap/Canvas.h"

#include "bitmap/BitmapCacheItem.h"
#include "bitmap/SBitmapCore.h"

#include <atomic>
#include <cstring>
#include <thread>

namespace glimt::bitmap {

namespace {

// One spin lock for the lock counts and lock rectangles of every canvas.
std::atomic_flag s_canvasSpinLock = ATOMIC_FLAG_INIT;

// Not recursive, and held while lockPixels and unlockPixels run: an override that called lock or
// unlock on any canvas would spin forever.
class CanvasSpinLockScope {
public:
    CanvasSpinLockScope()
    {
        while (s_canvasSpinLock.test_and_set(std::memory_order_acquire))
            std::this_thread::yield();
    }
    ~CanvasSpinLockScope() { s_canvasSpinLock.clear(std::memory_order_release); }
};

// Canvases are created on the main thread; the counter is not synchronised.
int32_t s_nextCanvasIdentity = 0;

SRECT wholeRect(int32_t width, int32_t height) { return { 0, width, 0, height }; }

} // namespace

int bitmapFormatBitsPerPixel(uint32_t format)
{
    static const int8_t bitsPerPixel[3] = { 16, 32, 32 };
    return bitsPerPixel[format];
}

Canvas::Canvas(View* owner, int32_t width, int32_t height, uint32_t format, uint32_t flags)
    : m_identity(s_nextCanvasIdentity++)
    , m_height(height)
    , m_width(width)
    , m_format(format)
    , m_owner(owner)
    , m_flags(flags)
    , m_bits(nullptr)
    , m_rowBytes(0)
    , m_bitsEnd(nullptr)
{
}

// Defined here, where the accounting item's type is complete, as its owning pointer needs to
// delete it.
Canvas::~Canvas() = default;

uint64_t Canvas::getByteSize() const
{
    return static_cast<uint64_t>(static_cast<int64_t>(m_height.get()) * m_rowBytes.get());
}

void Canvas::setAccountingItem(std::unique_ptr<BitmapCacheItem> item) { m_accountingItem = std::move(item); }

bool Canvas::lockPixels() { return m_bits.get() != nullptr; }

bool Canvas::lock(const SRECT* rect)
{
    CanvasSpinLockScope scope;
    // A nested lock ignores its rectangle; the one from the first lock stays in force.
    if (m_lockCount != 0) {
        ++m_lockCount;
        return true;
    }
    // On a canvas 100 wide and 50 high, x from -10 to 40 and y from 20 to 80 become 0 to 40 and 20
    // to 50.
    if (rect) {
        m_lockRect = *rect;
        if (m_lockRect.xmin < 0)
            m_lockRect.xmin = 0;
        if (m_lockRect.ymin < 0)
            m_lockRect.ymin = 0;
        if (m_lockRect.xmax > m_width.get())
            m_lockRect.xmax = m_width.get();
        if (m_lockRect.ymax > m_height.get())
            m_lockRect.ymax = m_height.get();
    } else {
        m_lockRect = wholeRect(m_width.get(), m_height.get());
    }
    if (m_lockRect.xmin >= m_lockRect.xmax || m_lockRect.ymin >= m_lockRect.ymax)
        return false;
    if (!lockPixels())
        return false;
    m_lockCount = 1;
    return true;
}

void Canvas::unlock(int argument)
{
    CanvasSpinLockScope scope;
    // Unmaps before the count drops, so getBits still answers inside unlockPixels.
    if (m_lockCount == 1)
        unlockPixels(argument);
    --m_lockCount;
}

uint8_t* Canvas::getBits() const { return m_lockCount > 0 ? m_bits.get() : nullptr; }

bool Canvas::describeBitmap(SBitmapCore& core)
{
    if (!lock(nullptr))
        return false;
    core.describeCanvasPixels(m_format.get() != kCanvasFormat555 ? kBitmapFormat32 : kBitmapFormat16, getBits(),
        m_rowBytes.get());
    unlock(0);
    return true;
}

void Canvas::clearRect(const SRECT* rect)
{
    if (!lock(rect))
        return;
    uint8_t* bits = getBits();
    int bitsPerPixel = bitmapFormatBitsPerPixel(m_format.get());
    if (bits && bitsPerPixel >= 8) {
        // If the canvas was already locked, this is the outer lock's rectangle, so the requested
        // one has to be applied again. The clear never reaches outside the outer lock.
        SRECT area = m_lockRect;
        if (rect) {
            area.xmin = std::max(area.xmin, rect->xmin);
            area.xmax = std::min(area.xmax, rect->xmax);
            area.ymin = std::max(area.ymin, rect->ymin);
            area.ymax = std::min(area.ymax, rect->ymax);
        }
        int bytesPerPixel = bitsPerPixel / 8;
        int32_t rowBytes = m_rowBytes.get();
        // The bits start at the canvas's first pixel, not at the locked rectangle. The width test
        // keeps a negative width from becoming a huge size.
        for (int32_t y = area.ymin; y < area.ymax && area.xmin < area.xmax; ++y)
            std::memset(bits + static_cast<int64_t>(y) * rowBytes + area.xmin * bytesPerPixel, 0,
                static_cast<size_t>(area.xmax - area.xmin) * bytesPerPixel);
    }
    unlock(0);
}

MemoryCanvas::MemoryCanvas(View* owner, int32_t width, int32_t height, uint32_t format)
    : Canvas(owner, width, height, format, kCanvasFlagCpuSurface)
{
    if (width <= 0 || height <= 0)
        return;
    // Rounds rows up to 4 bytes: 3 pixels of 16 bits take 6 bytes and get a row of 8.
    int32_t rowBytes = ((width * bitmapFormatBitsPerPixel(format) / 8) + 3) & ~3;
    m_memory.assign(static_cast<size_t>(rowBytes) * height, 0);
    setRowBytes(rowBytes);
    setBits(m_memory.data());
    setBitsEnd(m_memory.data() + m_memory.size());
}

bool MemoryCanvas::lockPixels()
{
    ++lockPixelsCalls;
    return Canvas::lockPixels();
}

void MemoryCanvas::unlockPixels(int) { ++unlockPixelsCalls; }

namespace {

int32_t subWidth(const Canvas& parent, const SRECT* rect) { return rect ? rect->xmax - rect->xmin : parent.width(); }
int32_t subHeight(const Canvas& parent, const SRECT* rect) { return rect ? rect->ymax - rect->ymin : parent.height(); }

} // namespace

SubCanvas::SubCanvas(Canvas& parent, const SRECT* rect)
    : Canvas(parent.owner(), subWidth(parent, rect), subHeight(parent, rect), parent.format(), kCanvasFlagCpuSurface)
    , m_parent(parent)
{
    // The parent is locked here and not in lockPixels, which runs under the spin lock that this
    // call takes.
    m_parentLocked = m_parent.lock(nullptr);
    m_rect = rect ? *rect : wholeRect(width(), height());
}

SubCanvas::~SubCanvas()
{
    if (m_parentLocked)
        m_parent.unlock(0);
}

bool SubCanvas::lockPixels()
{
    int32_t rowBytes = m_parent.getRowBytes();
    setRowBytes(rowBytes);
    uint8_t* base = m_parent.lockCount() >= 1 ? m_parent.getBits() : nullptr;
    // With 400 bytes per row and 32-bit pixels, a view starting at x 10, y 5 begins 2040 bytes
    // into the parent.
    int64_t offset = static_cast<int64_t>(m_rect.ymin) * rowBytes
        + static_cast<int64_t>(m_rect.xmin) * bitmapFormatBitsPerPixel(format()) / 8;
    setBits(base ? base + offset : nullptr);
    // Succeeds even when the parent has no bits to give, so users of a view must test getBits for
    // null, as clearRect does.
    return true;
}

} // namespace glimt::bitmap
