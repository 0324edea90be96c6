#pragma once

#include "bitmap/GuardedField.h"
#include "bitmap/WidePixel.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace glimt::codecs {
struct ByteStreamParser;
}

namespace glimt::bitmap {

class BitmapCacheItem;
class Canvas;
class SBitmapCore;

enum BitmapFormat : uint32_t {
    kBitmapFormat1 = 0,
    kBitmapFormat2 = 1,
    kBitmapFormat4 = 2,
    kBitmapFormat8 = 3,
    kBitmapFormat16 = 4,
    kBitmapFormat32 = 5,
    kBitmapFormatFrameSource = 6,
};

// Bits per pixel of a bitmap format, 0 for numbers outside 0 to 6.
int bitsPerPixelOfFormat(uint32_t format);

// The colour table of the indexed formats: word 0 the number of valid entries (at most
// 256), words 1 to 256 the entries 0xAARRGGBB; entries past the count are 0.
constexpr size_t kPaletteWords = 257;

// The GPU copy of a bitmap's pixels, made by the GPU renderer.
class BitmapTexture {
public:
    virtual ~BitmapTexture() = default;
    // Gives back the texture's data held for the renderer.
    virtual void release(void* renderer, int argument) = 0;
    // The pixels behind the texture changed.
    virtual void markStale() = 0;
};

// The supplier of the pixels of a format 6 bitmap (a video decoder, a camera).
class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual uint32_t pixelAt(int32_t x, int32_t y) const = 0;
};

// Pixels of a core that are held elsewhere until the processor needs them (a video picture
// converted on the GPU): the core keeps memory of its size, filled only when it is locked for
// the processor, so that a drawing that samples the pixels where they are held never has them
// made in memory.
class DeferredPixels {
public:
    virtual ~DeferredPixels() = default;
    // Writes the pixels (32-bit words, rows rowBytes apart, top first) into the core's memory;
    // false when they cannot be had, and the memory keeps what it held.
    virtual bool makePixels(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height) = 0;
    // The GL texture holding the pixels (texels the bytes B, G, R, A of the words, rows top
    // first) for GL contexts of that share group, or 0 when none holds them there.
    virtual uint32_t glTexture(uint64_t shareGroup) const = 0;
};

// The loaded movie's data and, within it, the whole defining tag of a bitmap character
// (header included); kept so that the pixels can be decoded again after a purge.
struct BitmapSourceHolder {
    std::shared_ptr<const std::vector<uint8_t>> buffer;
    const uint8_t* address { nullptr };
    uint32_t length { 0 };
};

// The visible part of a video frame is {left, width - right, top, height - bottom}; all 0
// for other bitmaps.
struct CropInsets {
    int32_t left { 0 };
    int32_t right { 0 };
    int32_t top { 0 };
    int32_t bottom { 0 };
};

// A rectangle of pixels: columns xmin up to xmax and rows ymin up to ymax, the ends excluded.
struct PixelRect {
    int32_t xmin;
    int32_t xmax;
    int32_t ymin;
    int32_t ymax;
};

// What the smoothed sampler reads: whether the fill blends with what lies under it, the
// core sampled, and the sampling steps in 16.16 bitmap pixels per screen pixel (change of
// x and y along a screen row, then along a screen column).
struct SmoothSamplingContext {
    bool translucent;
    SBitmapCore* core;
    int32_t xStepX;
    int32_t yStepX;
    int32_t xStepY;
    int32_t yStepY;
};

// Halves rows of a 8, 16 or 32-bit source by 2 x 2 averaging into 32-bit 0xAARRGGBB
// destination pixels: destination pixel (j, r) of the rectangle averages source pixels
// (2j, 2r) to (2j + 1, 2r + 1), rows counted from the source address. Sources of fewer than
// 8 bits per pixel produce nothing.
void downsampleRows2x2(const uint8_t* source, int32_t sourceRowBytes, uint32_t sourceFormat, uint8_t* destination,
    int32_t destinationRowBytes, const PixelRect& rect, const uint32_t* palette);

// The shared reference through which several users keep one core; the core keeps one
// count itself.
struct SBitmapCoreHandle {
    SBitmapCore* core;
    int32_t count;

    // Drops one count. At the last one the handle is freed and, unless clear, the core is
    // destroyed; with clear the handle forgets its core.
    void release(bool clear);
};

// Pixels in one of seven formats with the readers that every consumer uses. Pixels may
// be owned, borrowed from a Canvas, rebuilt on demand by the cache item after the bitmap
// cache dropped them, or supplied by a frame source.
class SBitmapCore {
public:
    SBitmapCore();
    virtual ~SBitmapCore();
    SBitmapCore(const SBitmapCore&) = delete;
    SBitmapCore& operator=(const SBitmapCore&) = delete;

    static int32_t rowBytesFor(uint32_t format, int32_t width);

    void reset(bool forgetHandle);
    // palette: a colour table (count word then entries) or null. False, without pixel
    // memory, for a size of 0 or above 2147483647 bytes or a failed allocation.
    bool allocBits(uint32_t format, int32_t width, int32_t height, const uint32_t* palette, bool alignRows32,
        bool noMipmap);
    bool allocBitsWithStorage(uint32_t format, int32_t width, int32_t height, int32_t storageWidth,
        int32_t storageHeight, const uint32_t* palette, bool alignRows32, bool noMipmap);
    void setFormat(uint32_t format);

    // A lock for the processor makes deferred pixels first.
    void lockBits(bool forWrite);
    // A read lock that leaves deferred pixels where they are held: for a fill that a painter
    // may sample there. Whoever reads the pixels later calls makeDeferredPixels first.
    void lockBitsLeavingDeferred();
    void unlockBits();
    uint8_t* getBits();
    const uint32_t* getPalette();
    void fetchBits();
    void freeBits(bool alsoSmallerLevels);
    void releaseTexture(void* renderer, int argument);

    virtual int32_t getWidth() const { return m_width.get(); }
    virtual int32_t getHeight() const { return m_height.get(); }
    uint32_t format() const { return m_format.get(); }
    int32_t rowBytes() const { return m_rowBytes.get(); }
    bool hasPixelMemory() const { return m_pixelMemory.get() != nullptr; }
    // The has-pixels test of the decoders: own memory or a canvas's.
    bool hasPixels() const { return m_canvasView || hasPixelMemory(); }

    void readPixel(int32_t x, int32_t y, WidePixel& out) { (this->*m_reader)(x, y, out); }

    void attachCanvas(Canvas* canvas, int32_t width, int32_t height);
    // Called by Canvas::describeBitmap.
    void describeCanvasPixels(uint32_t format, uint8_t* bits, int32_t rowBytes);
    void analyseBorder();

    SBitmapCoreHandle* acquireHandle();
    void setFrameSource(std::shared_ptr<FrameSource> source);
    // The pixels of a core that has memory of its size are now the deferred ones: the content
    // changes and the smaller levels go (they are made again from the new pixels when
    // sampled). Null drops pixels not made yet. Allocating or freeing the pixels drops them.
    void setDeferredPixels(std::shared_ptr<DeferredPixels> deferred);
    DeferredPixels* deferredPixels() const { return m_deferredPixels.get(); }
    // Writes the deferred pixels into the memory and forgets them; nothing without any.
    void makeDeferredPixels();

    // The item that rebuilds the pixels and accounts them in the bitmap cache; owned.
    void setCacheItem(std::unique_ptr<BitmapCacheItem> item);
    BitmapCacheItem* cacheItem() const { return m_cacheItem.get(); }
    void setTexture(std::unique_ptr<BitmapTexture> texture) { m_texture = std::move(texture); }
    // A number that changes whenever the pixels may have changed (a write lock, an allocation,
    // a free, a level rebuilt, a canvas or frame source attached), taken from one sequence for
    // the whole process so that no two cores, nor one core before and after a change, share
    // it: a copy of the pixels kept elsewhere (a GPU texture) is still theirs while it holds.
    uint64_t contentStamp() const { return m_contentStamp.load(std::memory_order_acquire); }
    void markContentChanged();
    BitmapTexture* texture() const { return m_texture.get(); }
    void setSmallerLevel(std::unique_ptr<SBitmapCore> level);
    SBitmapCore* smallerLevel() const { return m_smallerLevel.get(); }
    // A reference that keeps the smaller level alive (its pixels too) after the chain lets
    // it go: fills that sample a level hold it so.
    std::shared_ptr<SBitmapCore> sharedSmallerLevel() const { return m_smallerLevel; }

    // Mip levels: each smaller level is a 32-bit core of half the width and height whose
    // pixels are 2 x 2 averages of the level above, built when first sampled and accounted
    // in the bitmap cache (category 2) beside the top core's own item.
    static constexpr int32_t kMipLevelCategory = 2;
    // The next smaller level, made (without pixels) on first request; null for a core with
    // the no-mipmap flag or an odd or too small width or height.
    SBitmapCore* makeSmallerLevel();
    SBitmapCore* largerLevel() const { return m_nextLargerLevel; }
    void destroySmallerLevels();
    // Recomputes this level's pixels from the nearest larger level that has pixels: the
    // whole level, or the rectangle grown by one pixel to the right and below.
    void rebuildLevel(const PixelRect* rect);
    // The pixels of rect (in this core's pixels) changed: every smaller level that has
    // pixels is rebuilt for its share of the rectangle; the others wait for their next use.
    void updateLevels(const PixelRect& rect);
    // Decodes the top core's movie record straight into this level at 1 / factor of its size
    // (2, 4 or 8), without the full-size pixels: lossless records reduced a group of rows at
    // a time, JPEG records by the decoder's reduced scale (with their alpha plane reduced the
    // same way). False for other records, sizes that do not divide, or damaged data.
    bool rebuildReduced(const SBitmapCore& top, int32_t factor);
    // Smoothed sample at (x, y) (16.16): bilinear when enlarging or shrinking mildly (or for
    // a translucent fill over a bitmap with a transparent border), else the average of the
    // area one screen pixel covers.
    static void sampleSmooth(int32_t x, int32_t y, WidePixel& out, const SmoothSamplingContext& context);

    // Sets the guarded header fields and the reader of the format without touching pixels
    // (header-only builds).
    void setHeader(uint32_t format, int32_t width, int32_t height, int32_t rowBytes);

    int32_t lockCount() const { return m_lockCount; }
    void setLockCount(int32_t count) { m_lockCount = count; }
    int32_t userCount() const { return m_userCount; }
    void addUser() { ++m_userCount; }
    void removeUser() { --m_userCount; }

    BitmapSourceHolder source;
    CropInsets cropInsets;

    bool hasAlpha = false;
    bool canvasView() const { return m_canvasView; }
    bool characterRemoved = false;
    bool alphaProvisional = false;
    bool noMipmap = false;
    bool decodedWithJpegTables = false;
    bool borderTransparent = false;
    bool borderAnalysed = false;
    uint32_t releaseTime = 0;

    // Background decode: the flags below are under the mutex; the condition is broadcast
    // whenever decode queued and decode running clear.
    std::recursive_mutex mutex;
    std::condition_variable_any condition;
    bool decodeQueued = false;
    bool decodeRunning = false;
    bool deferredFree = false;
    bool deferredFreeArgument = false;
    bool deferredTextureRelease = false;

    // Test hook: a stray write to the plain width.
    void corruptWidthForTesting(int32_t width) { m_width.corruptForTesting(width); }

private:
    friend struct SBitmapCoreHandle;
    bool rebuildReducedLossless(codecs::ByteStreamParser& parser, int32_t factor, bool withAlpha);
    bool rebuildReducedJpeg(codecs::ByteStreamParser& parser, int32_t factor, int32_t code);
    using PixelReader = void (SBitmapCore::*)(int32_t, int32_t, WidePixel&);
    static PixelReader readerFor(uint32_t format);

    void readEmpty(int32_t x, int32_t y, WidePixel& out);
    void readIndexed1(int32_t x, int32_t y, WidePixel& out);
    void readIndexed2(int32_t x, int32_t y, WidePixel& out);
    void readIndexed4(int32_t x, int32_t y, WidePixel& out);
    void readIndexed8(int32_t x, int32_t y, WidePixel& out);
    void read16(int32_t x, int32_t y, WidePixel& out);
    void read32(int32_t x, int32_t y, WidePixel& out);
    void readFrameSource(int32_t x, int32_t y, WidePixel& out);
    // The edge pixels repeat outward.
    void clampToBitmap(int32_t& x, int32_t& y) const;
    // Clamps (x, y) into the bitmap and returns its row, fetching pixels when needed.
    const uint8_t* rowForRead(int32_t& x, int32_t& y);
    void readPaletteEntry(uint32_t index, WidePixel& out) const;
    // Lets the smaller level go; a level still held elsewhere no longer reaches this core.
    void releaseSmallerLevel();
    // The pixel at (x, y), both inside, of a format 3, 4 or 5 core whose pixels are locked;
    // other formats read as all zero.
    WidePixel texelOf(int32_t x, int32_t y) const;
    void sampleBilinear(int32_t x, int32_t y, WidePixel& out) const;
    void sampleArea(int32_t x, int32_t y, int64_t stepX, int64_t stepY, bool translucent, WidePixel& out) const;
    void freePalette();
    void lockPixels(bool forWrite, bool makeDeferred);

    std::unique_ptr<BitmapTexture> m_texture;
    void* m_gpuRenderer { nullptr };
    std::atomic<uint64_t> m_contentStamp { 0 };
    Guarded<uint8_t*> m_pixelMemory;
    Guarded<uint8_t*> m_lockedBits;
    uint32_t* m_palette { nullptr };
    Guarded<uint32_t> m_format;
    Guarded<int32_t> m_width;
    Guarded<int32_t> m_height;
    Guarded<int32_t> m_rowBytes;
    int32_t m_lockCount { 0 };
    int32_t m_userCount { 0 };
    std::unique_ptr<BitmapCacheItem> m_cacheItem;
    SBitmapCore* m_nextLargerLevel { nullptr };
    bool m_canvasView { false };
    // Shared with the fills that sample it; a level let go forgets its larger level.
    std::shared_ptr<SBitmapCore> m_smallerLevel;
    SBitmapCoreHandle* m_handle { nullptr };
    std::shared_ptr<FrameSource> m_frameSource;
    std::shared_ptr<DeferredPixels> m_deferredPixels;
    PixelReader m_reader;
};

} // namespace glimt::bitmap
