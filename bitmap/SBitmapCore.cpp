/*
 * Holds one bitmap's header, palette and pixels, and reads single pixels through a method pointer
 * chosen by format. Pixels live in the core's own memory, in a canvas it merely views, or behind a
 * frame source. For its own memory, a lock fetches missing pixels through the cache item and
 * publishes them in m_lockedBits; getBits and the row-based readers use that pointer until the
 * last unlock clears it. Freeing pixels keeps format, width and height, so a cache item can bring
 * them back. While a decode runs, frees and texture releases are noted in flags instead of being
 * carried out.
 */
#include "bitmap/SBitmapCore.h"

#include "bitmap/BitmapCache.h"
#include "bitmap/BitmapCacheItem.h"
#include "bitmap/Canvas.h"
#include "bitmap/internal/Expand5To8.h"

#include <cstdlib>
#include <cstring>

namespace glimt::bitmap {

int bitsPerPixelOfFormat(uint32_t format)
{
    static const int bitsPerPixel[7] = { 1, 2, 4, 8, 16, 32, 32 };
    return format < 7 ? bitsPerPixel[format] : 0;
}

// Rows of the core's own memory are padded to a multiple of 4 bytes. A 1-bit row 33 pixels wide
// needs 5 bytes and gets ((33 + 31) >> 3) & ~3 = 8. Unknown formats give 0, which makes allocBits
// refuse them.
int32_t SBitmapCore::rowBytesFor(uint32_t format, int32_t width)
{
    switch (format) {
    case kBitmapFormat1:
        return ((width + 31) >> 3) & ~3;
    case kBitmapFormat2:
        return ((width + 15) >> 2) & ~3;
    case kBitmapFormat4:
        return ((width + 7) >> 1) & ~3;
    case kBitmapFormat8:
        return (width + 3) & ~3;
    case kBitmapFormat16:
        return (2 * width + 3) & ~3;
    case kBitmapFormat32:
    case kBitmapFormatFrameSource:
        return 4 * width;
    default:
        return 0;
    }
}

SBitmapCore::SBitmapCore()
    : m_pixelMemory(nullptr)
    , m_lockedBits(nullptr)
    , m_format(0)
    , m_width(0)
    , m_height(0)
    , m_rowBytes(0)
    , m_reader(&SBitmapCore::readEmpty)
{
    reset(true);
}

SBitmapCore::~SBitmapCore()
{
    // Outstanding handles outlive the core: release(true) clears their core pointer, and never
    // deletes the core that is already being destroyed here.
    if (m_handle)
        m_handle->release(true);
    freeBits(true);
    releaseSmallerLevel();
    if (m_texture)
        m_texture->release(m_gpuRenderer, 0);
    m_texture.reset();
    m_cacheItem.reset();
}

// The counter is shared by all bitmaps, so no two changes get the same stamp, even in different
// cores. Stamps handed out start at 1.
void SBitmapCore::markContentChanged()
{
    static std::atomic<uint64_t> s_contentStamps { 0 };
    m_contentStamp.store(s_contentStamps.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_release);
}

// Pixel and palette pointers are forgotten here, not freed; a caller that still owns that memory
// has to call freeBits first. With forgetHandle false, existing handles keep pointing at this
// core.
void SBitmapCore::reset(bool forgetHandle)
{
    markContentChanged();
    if (forgetHandle)
        m_handle = nullptr;
    m_pixelMemory.set(nullptr);
    m_lockedBits.set(nullptr);
    m_palette = nullptr;
    m_rowBytes.set(0);
    m_lockCount = 0;
    m_width.set(0);
    m_height.set(0);
    m_frameSource.reset();
    m_deferredPixels.reset();
    // The core owns its smaller level and its cache item: forgetting them destroys them
    // (the item leaves the cache), so that nothing listed points at a bitmap that moved on.
    releaseSmallerLevel();
    m_nextLargerLevel = nullptr;
    m_cacheItem.reset();
    hasAlpha = false;
    m_canvasView = false;
    characterRemoved = false;
    alphaProvisional = false;
    noMipmap = false;
    decodedWithJpegTables = false;
    m_userCount = 0;
    releaseTime = 0;
    m_texture.reset();
    m_gpuRenderer = nullptr;
    source = BitmapSourceHolder {};
    cropInsets = CropInsets {};
}

SBitmapCore::PixelReader SBitmapCore::readerFor(uint32_t format)
{
    switch (format) {
    case kBitmapFormat1:
        return &SBitmapCore::readIndexed1;
    case kBitmapFormat2:
        return &SBitmapCore::readIndexed2;
    case kBitmapFormat4:
        return &SBitmapCore::readIndexed4;
    case kBitmapFormat8:
        return &SBitmapCore::readIndexed8;
    case kBitmapFormat16:
        return &SBitmapCore::read16;
    case kBitmapFormat32:
        return &SBitmapCore::read32;
    case kBitmapFormatFrameSource:
        return &SBitmapCore::readFrameSource;
    default:
        return &SBitmapCore::readEmpty;
    }
}

void SBitmapCore::setFormat(uint32_t format)
{
    m_format.set(format);
    m_reader = readerFor(format);
}

void SBitmapCore::setHeader(uint32_t format, int32_t width, int32_t height, int32_t rowBytes)
{
    m_format.set(format);
    m_width.set(width);
    m_height.set(height);
    m_rowBytes.set(rowBytes);
    // An empty bitmap has no pixel to clamp coordinates to, so it gets the reader that touches no
    // memory.
    m_reader = width && height ? readerFor(format) : &SBitmapCore::readEmpty;
    markContentChanged();
}

bool SBitmapCore::allocBits(
    uint32_t format, int32_t width, int32_t height, const uint32_t* palette, bool alignRows32, bool noMipmap)
{
    markContentChanged();
    m_pixelMemory.set(nullptr);
    m_lockedBits.set(nullptr);
    m_palette = nullptr;
    m_lockCount = 0;
    m_deferredPixels.reset();

    hasAlpha = false;
    if (palette) {
        // Word 0 of a palette is its entry count and the ARGB entries follow from word 1. The
        // count is capped at 256, and one entry whose alpha is not 0xFF is enough to set hasAlpha.
        uint32_t count = palette[0] > 256 ? 256 : palette[0];
        for (uint32_t i = 0; i < count; ++i) {
            if ((palette[i + 1] >> 24) != 0xFF)
                hasAlpha = true;
        }
    }
    m_canvasView = false;
    alphaProvisional = false;
    this->noMipmap = noMipmap;

    m_format.set(format);
    m_reader = width && height ? readerFor(format) : &SBitmapCore::readEmpty;
    m_width.set(width);
    m_height.set(height);

    int32_t rowBytes = rowBytesFor(format, width);
    if (alignRows32)
        rowBytes = (rowBytes + 31) & ~31;
    m_rowBytes.set(rowBytes);

    // A frame source supplies its pixels itself, so this format succeeds without any pixel memory.
    if (format == kBitmapFormatFrameSource)
        return true;
    if (format <= kBitmapFormat8 && palette) {
        m_palette = static_cast<uint32_t*>(std::calloc(kPaletteWords, sizeof(uint32_t)));
        if (!m_palette)
            return false;
        uint32_t count = palette[0] > 256 ? 256 : palette[0];
        m_palette[0] = count;
        std::memcpy(m_palette + 1, palette + 1, count * sizeof(uint32_t));
    }
    // Negative widths or heights make the product negative, which the unsigned test refuses.
    int64_t size = static_cast<int64_t>(rowBytes) * height;
    // The 64-bit product matters: 40000 x 40000 at 32 bits is 160000 * 40000 = 6400000000 bytes,
    // which would wrap to a plausible 2105032704 in 32 bits. A zero size fails as well. On failure
    // the new format and dimensions stay set, so callers must check the result.
    if (size <= 0 || size > 2147483647)
        return false;
    m_pixelMemory.set(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1)));
    releaseTexture(m_gpuRenderer, 0);
    return m_pixelMemory.get() != nullptr;
}

// Allocates for the storage size, then shows only width by height of it. The row stride stays that
// of the storage: a 10-pixel-wide view of 16-pixel-wide 32-bit storage still steps at least 64
// bytes per row.
bool SBitmapCore::allocBitsWithStorage(uint32_t format, int32_t width, int32_t height, int32_t storageWidth,
    int32_t storageHeight, const uint32_t* palette, bool alignRows32, bool noMipmap)
{
    bool allocated = allocBits(format, storageWidth, storageHeight, palette, alignRows32, noMipmap);
    m_width.set(width);
    m_height.set(height);
    return allocated;
}

void SBitmapCore::lockBits(bool forWrite) { lockPixels(forWrite, true); }

// Locks for reading without running the deferred maker, so the memory may not hold the final
// pixels yet.
void SBitmapCore::lockBitsLeavingDeferred() { lockPixels(false, false); }

void SBitmapCore::lockPixels(bool forWrite, bool makeDeferred)
{
    if (forWrite)
        markContentChanged();
    // Canvas views are not lock-counted, as their bits stay published for as long as the view
    // lasts. A write just marks the texture stale instead of releasing it.
    if (m_canvasView) {
        if (forWrite && m_texture)
            m_texture->markStale();
        return;
    }
    if (forWrite)
        borderAnalysed = false;
    if (m_format.get() == kBitmapFormatFrameSource)
        return;
    // A nested lock can reuse the published pointer. If the pixels were freed in the meantime the
    // pointer is null, and the code below fetches them again although the count is already above
    // zero.
    if (m_lockCount++ != 0 && m_lockedBits.get()) {
        if (makeDeferred)
            makeDeferredPixels();
        return;
    }
    if (forWrite)
        releaseTexture(m_gpuRenderer, 0);
    fetchBits();
    m_lockedBits.set(m_pixelMemory.get());
    if (makeDeferred)
        makeDeferredPixels();
}

void SBitmapCore::setDeferredPixels(std::shared_ptr<DeferredPixels> deferred)
{
    markContentChanged();
    destroySmallerLevels();
    m_deferredPixels = std::move(deferred);
}

// Runs the pending maker at most once, writing straight into the pixel memory. If there is no
// memory, the maker is dropped without running.
void SBitmapCore::makeDeferredPixels()
{
    if (!m_deferredPixels)
        return;
    // Forgotten first: a maker that locks the core does not come back here.
    std::shared_ptr<DeferredPixels> deferred = std::move(m_deferredPixels);
    m_deferredPixels.reset();
    if (uint8_t* pixels = m_pixelMemory.get())
        deferred->makePixels(pixels, m_rowBytes.get(), m_width.get(), m_height.get());
}

// Must pair with a lock, and skips the same two kinds of bitmap that locking does not count. Only
// the step from 1 to 0 withdraws the pointer; the pixel memory itself stays.
void SBitmapCore::unlockBits()
{
    if (m_canvasView || m_format.get() == kBitmapFormatFrameSource)
        return;
    if (m_lockCount-- == 1)
        m_lockedBits.set(nullptr);
}

// Needs a lock to be held: fetchBits publishes the pointer only when the lock count is not zero,
// so an unlocked caller gets null even if the pixels are in memory.
uint8_t* SBitmapCore::getBits()
{
    if (m_format.get() != kBitmapFormatFrameSource && !m_lockedBits.get())
        fetchBits();
    return m_lockedBits.get();
}

const uint32_t* SBitmapCore::getPalette()
{
    if (m_format.get() != kBitmapFormatFrameSource && !m_lockedBits.get())
        fetchBits();
    return m_palette;
}

// Tries the cache item twice. If the first rebuild leaves no pixels, it waits out any queued
// decode, purges the cache by the item's size to make room, and rebuilds again. If that fails too,
// the pointer stays null and the row-based readers return opaque black.
void SBitmapCore::fetchBits()
{
    if (!m_pixelMemory.get() && m_cacheItem) {
        m_cacheItem->rebuild();
        if (!m_pixelMemory.get()) {
            {
                // A wake-up may come before the decode ends (another bitmap's job finishing, or
                // none at all): only the cleared flag says the pixels are there.
                std::unique_lock<std::recursive_mutex> lock(mutex);
                condition.wait(lock, [this] { return !decodeQueued; });
            }
            if (auto* cache = dynamic_cast<BitmapCache*>(m_cacheItem->cache))
                cache->purgeBytes(static_cast<uint32_t>(m_cacheItem->byteSize()));
            m_cacheItem->rebuild();
        }
    }
    if (!m_canvasView && m_lockCount != 0)
        m_lockedBits.set(m_pixelMemory.get());
}

void SBitmapCore::freePalette()
{
    std::free(m_palette);
    m_palette = nullptr;
}

void SBitmapCore::freeBits(bool alsoSmallerLevels)
{
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        // The decoder may be writing to this memory, so the request and its argument are recorded
        // and nothing is freed now.
        if (decodeRunning) {
            deferredFree = true;
            deferredFreeArgument = alsoSmallerLevels;
            return;
        }
    }
    markContentChanged();
    if (m_texture)
        m_texture->release(m_gpuRenderer, 0);
    m_frameSource.reset();
    m_deferredPixels.reset();
    freePalette();
    // A canvas view's pixels belong to the canvas, and attachCanvas has already dropped the
    // smaller levels.
    if (m_canvasView)
        return;
    if (uint8_t* memory = m_pixelMemory.get()) {
        if (m_cacheItem)
            m_cacheItem->removeFromCache();
        // The lock count is left alone, so a holder that calls getBits again gets the pixels
        // fetched and published anew.
        m_lockedBits.set(nullptr);
        m_rowBytes.set(0);
        std::free(memory);
        m_pixelMemory.set(nullptr);
    }
    if (alsoSmallerLevels)
        releaseSmallerLevel();
}

void SBitmapCore::releaseTexture(void* renderer, int argument)
{
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        if (decodeRunning) {
            deferredTextureRelease = true;
            return;
        }
    }
    if (m_texture)
        m_texture->release(renderer, argument);
    if (renderer != m_gpuRenderer && m_gpuRenderer)
        m_gpuRenderer = nullptr;
}

void SBitmapCore::setCacheItem(std::unique_ptr<BitmapCacheItem> item) { m_cacheItem = std::move(item); }

// Each level owns the next smaller one, while the link back to the larger is a plain pointer. It
// is cleared before the level is let go.
void SBitmapCore::releaseSmallerLevel()
{
    if (m_smallerLevel)
        m_smallerLevel->m_nextLargerLevel = nullptr;
    m_smallerLevel.reset();
}

void SBitmapCore::setSmallerLevel(std::unique_ptr<SBitmapCore> level)
{
    releaseSmallerLevel();
    m_smallerLevel = std::move(level);
    if (m_smallerLevel)
        m_smallerLevel->m_nextLargerLevel = this;
}

void SBitmapCore::attachCanvas(Canvas* canvas, int32_t width, int32_t height)
{
    markContentChanged();
    noMipmap = true;
    releaseSmallerLevel();
    m_nextLargerLevel = nullptr;
    // A canvas's pixels are not ours: forget, do not free.
    m_pixelMemory.set(nullptr);
    freePalette();
    m_width.set(width);
    m_height.set(height);
    // The view counts as permanently locked; lock and unlock return early for it and never change
    // this.
    m_lockCount = 1;
    m_canvasView = true;
    if (m_texture)
        m_texture->release(m_gpuRenderer, 0);
    m_texture.reset();
    m_gpuRenderer = nullptr;
    m_cacheItem.reset();
    if (canvas) {
        hasAlpha = canvas->format() == kCanvasFormatPremultiplied32;
        canvas->describeBitmap(*this);
        return;
    }
    // Without a canvas the view has a size but no bits, so reads find no row and return opaque
    // black.
    m_format.set(kBitmapFormat32);
    hasAlpha = false;
    m_lockedBits.set(nullptr);
    m_rowBytes.set(0);
    m_reader = width && height ? &SBitmapCore::read32 : &SBitmapCore::readEmpty;
}

// The bits go into m_lockedBits alone. m_pixelMemory stays null, which keeps freeBits from freeing
// memory the canvas owns.
void SBitmapCore::describeCanvasPixels(uint32_t format, uint8_t* bits, int32_t rowBytes)
{
    markContentChanged();
    setFormat(format);
    m_lockedBits.set(bits);
    m_rowBytes.set(rowBytes);
}

// Records whether all four edges have zero alpha, so that read32 can answer edge reads without
// touching memory. Only 32-bit bitmaps of up to 0x40000 pixels are scanned: 512 x 512 is, 512 x
// 513 is not. The early returns leave borderAnalysed false, so a later call tries again.
void SBitmapCore::analyseBorder()
{
    if (borderAnalysed)
        return;
    borderTransparent = false;
    if (m_format.get() != kBitmapFormat32)
        return;
    int32_t width = m_width.get();
    int32_t height = m_height.get();
    if (static_cast<int64_t>(width) * height > 0x40000)
        return;
    lockBits(false);
    const uint8_t* bits = getBits();
    if (!bits || width <= 0 || height <= 0) {
        unlockBits();
        return;
    }
    int32_t rowBytes = m_rowBytes.get();
    auto alphaAt = [&](int32_t x, int32_t y) { return bits[static_cast<int64_t>(y) * rowBytes + 4 * x + 3]; };
    borderTransparent = true;
    borderAnalysed = true;
    for (int32_t x = 0; x < width && borderTransparent; ++x) {
        if (alphaAt(x, 0) || alphaAt(x, height - 1))
            borderTransparent = false;
    }
    for (int32_t y = 0; y < height && borderTransparent; ++y) {
        if (alphaAt(0, y) || alphaAt(width - 1, y))
            borderTransparent = false;
    }
    unlockBits();
}

SBitmapCoreHandle* SBitmapCore::acquireHandle()
{
    // The count starts at 1 for the core's own reference, so the first caller's handle brings it
    // to 2.
    if (!m_handle)
        m_handle = new SBitmapCoreHandle { this, 1 };
    ++m_handle->count;
    return m_handle;
}

void SBitmapCoreHandle::release(bool clear)
{
    int32_t was = count--;
    if (was > 1) {
        // Going from 2 to 1 leaves only the core's own reference; if the movie has dropped the
        // character, nobody needs the pixels any more.
        if (was == 2 && core && core->characterRemoved)
            core->freeBits(false);
        if (clear)
            core = nullptr;
        return;
    }
    SBitmapCore* owned = core;
    // Unlinking first keeps the core's destructor from releasing this handle a second time. The
    // last release deletes the core, unless clear says the core is the one calling.
    if (owned)
        owned->m_handle = nullptr;
    delete this;
    if (owned && !clear)
        delete owned;
}

void SBitmapCore::setFrameSource(std::shared_ptr<FrameSource> source)
{
    if (source == m_frameSource)
        return;
    markContentChanged();
    m_frameSource = std::move(source);
}

void SBitmapCore::clampToBitmap(int32_t& x, int32_t& y) const
{
    int32_t width = m_width.get();
    int32_t height = m_height.get();
    // The upper bound is applied before the lower, so a width of 0 turns x into -1 and then 0,
    // never leaving it negative.
    if (x >= width)
        x = width - 1;
    if (y >= height)
        y = height - 1;
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
}

// Changes x and y to the clamped position, which callers then use to index the row. Returns null
// when no bits are published, which includes a core that is not locked.
const uint8_t* SBitmapCore::rowForRead(int32_t& x, int32_t& y)
{
    clampToBitmap(x, y);
    if (!m_pixelMemory.get() && !m_canvasView)
        fetchBits();
    uint8_t* bits = m_lockedBits.get();
    return bits ? bits + static_cast<int64_t>(y) * m_rowBytes.get() : nullptr;
}

void SBitmapCore::readPaletteEntry(uint32_t index, WidePixel& out) const { out = WidePixel::fromArgb(m_palette[index + 1]); }

void SBitmapCore::readEmpty(int32_t, int32_t, WidePixel& out) { out = { 0, 0, 0, 255 }; }

void SBitmapCore::readIndexed1(int32_t x, int32_t y, WidePixel& out)
{
    const uint8_t* row = rowForRead(x, y);
    if (!row)
        return readEmpty(x, y, out);
    // The leftmost pixel sits in the highest bits. For x = 10 that is byte 1, shifted right by 7 -
    // 2 = 5; the 2-bit and 4-bit readers follow the same order.
    readPaletteEntry((row[x >> 3] >> (7 - (x & 7))) & 1, out);
}

void SBitmapCore::readIndexed2(int32_t x, int32_t y, WidePixel& out)
{
    const uint8_t* row = rowForRead(x, y);
    if (!row)
        return readEmpty(x, y, out);
    readPaletteEntry((row[x >> 2] >> (6 - 2 * (x & 3))) & 3, out);
}

void SBitmapCore::readIndexed4(int32_t x, int32_t y, WidePixel& out)
{
    const uint8_t* row = rowForRead(x, y);
    if (!row)
        return readEmpty(x, y, out);
    readPaletteEntry((row[x >> 1] >> (x & 1 ? 0 : 4)) & 15, out);
}

void SBitmapCore::readIndexed8(int32_t x, int32_t y, WidePixel& out)
{
    const uint8_t* row = rowForRead(x, y);
    if (!row)
        return readEmpty(x, y, out);
    readPaletteEntry(row[x], out);
}

void SBitmapCore::read16(int32_t x, int32_t y, WidePixel& out)
{
    const uint8_t* row = rowForRead(x, y);
    if (!row)
        return readEmpty(x, y, out);
    // The word is stored low byte first, with the first channel in its lowest 5 bits. The top bit
    // is ignored and alpha is always 255.
    uint16_t word = static_cast<uint16_t>(row[2 * x] | (row[2 * x + 1] << 8));
    out = { kExpand5To8[word & 31], kExpand5To8[(word >> 5) & 31], kExpand5To8[(word >> 10) & 31], 255 };
}

void SBitmapCore::read32(int32_t x, int32_t y, WidePixel& out)
{
    if (borderTransparent) {
        int32_t width = m_width.get();
        int32_t height = m_height.get();
        // Positions outside the bitmap count as border too, since clamping would land them on an
        // edge pixel.
        if (x < 1 || x >= width - 1 || y < 1 || y >= height - 1) {
            out = { 0, 0, 0, 0 };
            return;
        }
    }
    const uint8_t* row = rowForRead(x, y);
    if (!row)
        return readEmpty(x, y, out);
    const uint8_t* pixel = row + 4 * x;
    out = { pixel[0], pixel[1], pixel[2], pixel[3] };
}

void SBitmapCore::readFrameSource(int32_t x, int32_t y, WidePixel& out)
{
    // A missing frame source reads as fully transparent, unlike missing pixel memory, which reads
    // as opaque black.
    if (!m_frameSource) {
        out = { 0, 0, 0, 0 };
        return;
    }
    clampToBitmap(x, y);
    out = WidePixel::fromArgb(m_frameSource->pixelAt(x, y));
}

} // namespace glimt::bitmap
