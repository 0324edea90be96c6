/*
 * Keeps a chain of half-size copies below a bitmap and reads smoothed pixels out of a core.
 * makeSmallerLevel only sets up a level's header; the pixels come when the level's cache item is
 * told to rebuild, which runs rebuildLevel against the nearest larger level that has pixels.
 * updateLevels repeats that for a changed rectangle down the chain. Each core owns the next
 * smaller level and a level points back to the larger one, so a chain is taken down from its small
 * end. sampleSmooth locks a core and chooses between the bilinear and the area filter for one
 * point.
 */
#include "bitmap/BitmapCacheItem.h"
#include "bitmap/SBitmapCore.h"
#include "bitmap/internal/Expand5To8.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace glimt::bitmap {

bool canPurgeBitmap(const SBitmapCore& bitmap);

namespace {

// The cache item of one mip level: purging frees the level's pixels, the next use builds
// them again from the level above. Levels of a core without a cache still get an item so
// that a lock rebuilds them; such an item is never listed.
class MipLevelCacheItem final : public BitmapCacheItem {
public:
    MipLevelCacheItem(BitmapCacheBase* cache, SBitmapCore& level)
        : BitmapCacheItem(cache, SBitmapCore::kMipLevelCategory)
        , m_level(level)
    {
    }
    // The cache is handed a bare pointer to the item, so the item has to leave it before its
    // memory goes.
    ~MipLevelCacheItem() override { removeFromCache(); }

    int32_t byteSize() const override
    {
        return static_cast<int32_t>(static_cast<int64_t>(m_level.rowBytes()) * m_level.getHeight());
    }
    bool canPurge() const override { return canPurgeBitmap(m_level); }
    void purge() override { m_level.freeBits(false); }
    void rebuild() override
    {
        // Work done for a rebuild can lock this same level, as rebuildReducedLossless does; the
        // flag ends a nested call at once instead of starting over.
        if (m_rebuilding)
            return;
        m_rebuilding = true;
        m_level.rebuildLevel(nullptr);
        m_rebuilding = false;
    }
    void addToCache() override
    {
        if (cache)
            cache->add(this);
    }
    void removeFromCache() override
    {
        if (cache)
            cache->remove(this);
    }

private:
    SBitmapCore& m_level;
    bool m_rebuilding { false };
};

// Reads one pixel of a row into wide lanes; x counts pixels, not bytes. An 8-bit pixel without a
// palette gives an empty pixel. Every format but 8 and 16 bits is read as a 32-bit word, so the
// callers check the format first.
WidePixel sourcePixel(const uint8_t* row, int32_t x, uint32_t format, const uint32_t* palette)
{
    switch (format) {
    case kBitmapFormat8:
        // Word 0 of a palette holds the number of colours, so colour 5 is in word 6.
        return palette ? WidePixel::fromArgb(palette[row[x] + 1]) : WidePixel {};
    case kBitmapFormat16: {
        // The low byte comes first. Blue, green and red take five bits each from the bottom:
        // 0x7C00 has 31 in red and nothing else. The top bit is ignored and the pixel is opaque.
        uint16_t word = static_cast<uint16_t>(row[2 * x] | (row[2 * x + 1] << 8));
        return { kExpand5To8[word & 31], kExpand5To8[(word >> 5) & 31], kExpand5To8[(word >> 10) & 31], 255 };
    }
    default:
        return WidePixel::fromArgb(reinterpret_cast<const uint32_t*>(row)[x]);
    }
}

// The fraction's top 8 bits of a 16.16 value.
uint32_t fractionBits(int64_t value) { return static_cast<uint32_t>(value >> 8) & 0xFF; }

} // namespace

// Averages 2 x 2 source pixels into each 32-bit destination pixel. The rectangle counts
// destination pixels: pixel (3, 1) takes columns 6 and 7 of rows 2 and 3. Source and destination
// may be one buffer with one row size, as in rebuildLevel, because a store never lands on a pixel
// that is still to be read.
void downsampleRows2x2(const uint8_t* source, int32_t sourceRowBytes, uint32_t sourceFormat, uint8_t* destination,
    int32_t destinationRowBytes, const PixelRect& rect, const uint32_t* palette)
{
    if (sourceFormat < kBitmapFormat8 || sourceFormat > kBitmapFormat32)
        return;
    for (int32_t r = rect.ymin; r < rect.ymax; ++r) {
        const uint8_t* upper = source + static_cast<int64_t>(2 * r) * sourceRowBytes;
        const uint8_t* lower = upper + sourceRowBytes;
        auto* out = reinterpret_cast<uint32_t*>(destination + static_cast<int64_t>(r) * destinationRowBytes);
        for (int32_t j = rect.xmin; j < rect.xmax; ++j) {
            WidePixel p[4] = { sourcePixel(upper, 2 * j, sourceFormat, palette),
                sourcePixel(upper, 2 * j + 1, sourceFormat, palette), sourcePixel(lower, 2 * j, sourceFormat, palette),
                sourcePixel(lower, 2 * j + 1, sourceFormat, palette) };
            // The sum of four lanes, at most 1020, is formed in int and the shift rounds down: 1,
            // 2, 2 and 2 give 1.
            auto average = [&](uint16_t WidePixel::*lane) {
                return static_cast<uint16_t>((p[0].*lane + p[1].*lane + p[2].*lane + p[3].*lane) >> 2);
            };
            out[j] = WidePixel { average(&WidePixel::blue), average(&WidePixel::green), average(&WidePixel::red),
                average(&WidePixel::alpha) }
                         .toArgb();
        }
    }
}

// Returns the next smaller level, making it on first use; this core keeps ownership. Null means
// that the chain ends here.
SBitmapCore* SBitmapCore::makeSmallerLevel()
{
    if (noMipmap || m_canvasView)
        return nullptr;
    if (m_smallerLevel)
        return m_smallerLevel.get();
    int32_t width = getWidth();
    int32_t height = getHeight();
    uint32_t format = this->format();
    // Odd or one-pixel sides end the chain, so a level pixel stands for exactly 2 x 2 pixels of
    // the level above: 96 x 40 gives 48 x 20, 24 x 10 and 12 x 5, then stops.
    if (width < 2 || height < 2 || (width & 1) || (height & 1) || format < kBitmapFormat8 || format > kBitmapFormat32)
        return nullptr;
    auto level = std::make_unique<SBitmapCore>();
    level->setHeader(kBitmapFormat32, width / 2, height / 2, 4 * (width / 2));
    level->hasAlpha = hasAlpha;
    level->borderTransparent = borderTransparent;
    level->borderAnalysed = borderAnalysed;
    BitmapCacheBase* cache = m_cacheItem ? m_cacheItem->cache : nullptr;
    level->setCacheItem(std::make_unique<MipLevelCacheItem>(cache, *level));
    setSmallerLevel(std::move(level));
    return m_smallerLevel.get();
}

// The recursion reaches the smallest level first, so a level goes only after the ones that read
// from it.
void SBitmapCore::destroySmallerLevels()
{
    if (!m_smallerLevel)
        return;
    m_smallerLevel->destroySmallerLevels();
    releaseSmallerLevel();
}

// Recomputes the given rectangle of this level, or the whole level for null; a core without a
// larger level is left alone. There is no result to test: a caller that needs the pixels checks
// hasPixelMemory afterwards, as the stepping code below does.
void SBitmapCore::rebuildLevel(const PixelRect* rect)
{
    SBitmapCore* larger = m_nextLargerLevel;
    if (!larger)
        return;
    markContentChanged();
    int32_t width = getWidth();
    int32_t height = getHeight();
    PixelRect region { 0, width, 0, height };
    // The far edges grow by one because updateLevels rounds them down. Changed columns 3 up to 5
    // (5 excluded) arrive as 1 up to 2; the extra one brings in level column 2, which covers
    // source column 4.
    if (rect)
        region = { std::max(rect->xmin, 0), std::min(width, rect->xmax + 1), std::max(rect->ymin, 0),
            std::min(height, rect->ymax + 1) };
    if (region.xmin >= region.xmax || region.ymin >= region.ymax) {
        if (m_cacheItem && hasPixelMemory())
            m_cacheItem->addToCache();
        return;
    }

    // The nearest larger level that has pixels, or the top core, and the factor from it.
    SBitmapCore* source = larger;
    // Each level without pixels that is passed over doubles the factor: with two empty levels
    // above this one, the third is the source and the factor is 8.
    int32_t factor = 2;
    while (!source->hasPixels() && source->m_nextLargerLevel) {
        source = source->m_nextLargerLevel;
        factor *= 2;
    }
    if (!source->hasPixels() && !source->m_nextLargerLevel && factor < 16 && rebuildReduced(*source, factor)) {
        // Decoded at this level's size from the movie record: the full-size pixels are not made.
        if (m_cacheItem)
            m_cacheItem->addToCache();
        return;
    }
    if (!source->hasPixels() && factor >= 16) {
        // Reducing from the full-size pixels in one go is long: build the level three
        // halvings below them first and reduce from there.
        SBitmapCore* step = source;
        // A factor of 16 or more puts this level at least four steps below the top core, so the
        // three steps down exist. With factor 32 the step stands at one eighth and a factor of 4
        // remains. If the step ends up without pixels, the top core stays the source.
        for (int i = 0; i < 3; ++i)
            step = step->m_smallerLevel.get();
        step->rebuildLevel(nullptr);
        if (step->hasPixelMemory()) {
            source = step;
            factor /= 8;
        }
    }

    // The lock makes the source's pixels available and holds them while they are read, so each way
    // out from here has to unlock.
    source->lockBits(false);
    const uint8_t* sourceBits = source->getBits();
    if (!sourceBits) {
        source->unlockBits();
        return;
    }
    if (!hasPixelMemory()) {
        // The lock count belongs to whoever holds this level, so it is carried across the
        // allocation on both outcomes. The border flags are carried over too, while the alpha flag
        // is taken afresh from the source.
        int32_t locks = m_lockCount;
        bool sourceAlpha = source->hasAlpha;
        bool transparentBorder = borderTransparent, analysed = borderAnalysed;
        if (!allocBits(kBitmapFormat32, width, height, nullptr, true, false)) {
            m_lockCount = locks;
            source->unlockBits();
            return;
        }
        m_lockCount = locks;
        hasAlpha = sourceAlpha;
        borderTransparent = transparentBorder;
        borderAnalysed = analysed;
        // Whole rows: a new level has nothing outside the region worth keeping.
        region = { 0, width, 0, height };
    }

    uint8_t* target = m_pixelMemory.get();
    int32_t targetRowBytes = rowBytes();
    uint32_t sourceFormat = source->format();
    const uint32_t* palette = source->m_palette;
    int32_t sourceRowBytes = source->rowBytes();
    if (factor == 2 && sourceFormat == kBitmapFormat32) {
        downsampleRows2x2(sourceBits, sourceRowBytes, sourceFormat, target, targetRowBytes, region, palette);
    } else {
        // Each level row takes factor source rows, halved through a scratch buffer until
        // one row remains.
        int32_t columns = (region.xmax - region.xmin) * factor;
        // For factor 4 and a region 10 pixels wide, columns is 40 and the scratch holds 2 rows of
        // 40 words. The first pass leaves 20 x 2 pixels, the next halves them in place to 10 x 1,
        // and those 10 go into the level's row.
        std::vector<uint32_t> scratch(static_cast<size_t>(columns) * factor / 2);
        int32_t scratchRowBytes = 4 * columns;
        int32_t bytesPerPixel = bitsPerPixelOfFormat(sourceFormat) / 8;
        for (int32_t r = region.ymin; r < region.ymax; ++r) {
            // The scratch rows start at the region's first column.
            const uint8_t* rows = sourceBits + static_cast<int64_t>(r) * factor * sourceRowBytes
                + static_cast<int64_t>(region.xmin) * factor * bytesPerPixel;
            PixelRect first { 0, columns / 2, 0, factor / 2 };
            downsampleRows2x2(rows, sourceRowBytes, sourceFormat, reinterpret_cast<uint8_t*>(scratch.data()),
                scratchRowBytes, first, palette);
            int32_t remaining = factor / 2;
            int32_t span = columns / 2;
            while (remaining > 1) {
                PixelRect next { 0, span / 2, 0, remaining / 2 };
                downsampleRows2x2(reinterpret_cast<const uint8_t*>(scratch.data()), scratchRowBytes, kBitmapFormat32,
                    reinterpret_cast<uint8_t*>(scratch.data()), scratchRowBytes, next, nullptr);
                remaining /= 2;
                span /= 2;
            }
            std::copy(scratch.begin(), scratch.begin() + span,
                reinterpret_cast<uint32_t*>(target + static_cast<int64_t>(r) * targetRowBytes) + region.xmin);
        }
    }
    source->unlockBits();
    // The pixel memory may be new, and texelOf and other users of a lock read through the locked
    // pointer, so it has to follow.
    if (m_lockCount)
        m_lockedBits.set(m_pixelMemory.get());
    if (m_cacheItem)
        m_cacheItem->addToCache();
}

// The rectangle is in this core's pixels. Levels without pixels are not built here, but the
// rectangle is halved for them too, so that it fits the next level that is.
void SBitmapCore::updateLevels(const PixelRect& rect)
{
    PixelRect halved = rect;
    for (SBitmapCore* level = m_smallerLevel.get(); level; level = level->m_smallerLevel.get()) {
        halved = { halved.xmin / 2, halved.xmax / 2, halved.ymin / 2, halved.ymax / 2 };
        if (level->hasPixelMemory())
            level->rebuildLevel(&halved);
    }
}

// The caller holds a lock and keeps x and y inside the bitmap; neither is checked. Other formats,
// and 8-bit pixels without a palette, read as an empty pixel.
WidePixel SBitmapCore::texelOf(int32_t x, int32_t y) const
{
    const uint8_t* row = m_lockedBits.get() + static_cast<int64_t>(y) * m_rowBytes.get();
    uint32_t format = m_format.get();
    if (format < kBitmapFormat8 || format > kBitmapFormat32 || (format == kBitmapFormat8 && !m_palette))
        return {};
    return sourcePixel(row, x, format, m_palette);
}

// Mixes the four pixels around a 16.16 position: x of 0x18000 lies in column 1 with fraction 128
// of 256, so columns 1 and 2 count equally. Past an edge the edge pixel is used twice.
void SBitmapCore::sampleBilinear(int32_t x, int32_t y, WidePixel& out) const
{
    int32_t width = getWidth(), height = getHeight();
    int32_t x0 = std::clamp(x >> 16, 0, width - 1);
    int32_t y0 = std::clamp(y >> 16, 0, height - 1);
    int32_t x1 = x0 == width - 1 || x < 0 ? x0 : x0 + 1;
    int32_t y1 = y0 == height - 1 || y < 0 ? y0 : y0 + 1;
    uint32_t fx = fractionBits(x), fy = fractionBits(y);
    uint32_t w00 = (256 - fy) * (256 - fx) / 256;
    uint32_t w01 = (256 - fy) * fx / 256;
    uint32_t w10 = (256 - fx) * fy / 256;
    // The last weight takes what rounding dropped, so the four always add up to 256 and an even
    // colour keeps its exact value. Fractions 128 and 64 give 96, 96, 32 and 32.
    uint32_t w11 = 256 - w00 - w01 - w10;
    WidePixel p00 = texelOf(x0, y0), p01 = texelOf(x1, y0), p10 = texelOf(x0, y1), p11 = texelOf(x1, y1);
    auto mix = [&](uint16_t WidePixel::*lane) {
        return static_cast<uint16_t>((w00 * (p00.*lane) + w01 * (p01.*lane) + w10 * (p10.*lane) + w11 * (p11.*lane)) / 256);
    };
    out = { mix(&WidePixel::blue), mix(&WidePixel::green), mix(&WidePixel::red), mix(&WidePixel::alpha) };
}

// Averages the pixels under a box from (x, y) to (x + stepX, y + stepY), weighted by coverage.
// From x 1.25 with a step of 2 the box ends at 3.25, and columns 1, 2 and 3 get shares of 191, 256
// and 64. Unless translucent is set, pixels with alpha 0 are left out, so they do not thin the
// colour.
void SBitmapCore::sampleArea(int32_t x, int32_t y, int64_t stepX, int64_t stepY, bool translucent, WidePixel& out) const
{
    int32_t width = getWidth(), height = getHeight();
    int64_t endX = int64_t(x) + stepX, endY = int64_t(y) + stepY;
    int32_t firstColumn = x >> 16, lastColumn = static_cast<int32_t>(endX >> 16);
    int32_t firstRow = y >> 16, lastRow = static_cast<int32_t>(endY >> 16);
    uint64_t weights = 0, sums[4] = {};
    bool counted = false;
    for (int32_t row = std::max(firstRow, 0); row <= std::min(lastRow, height - 1); ++row) {
        uint32_t rowShare = row == firstRow ? 255 - fractionBits(y) : row == lastRow ? fractionBits(endY) : 256;
        for (int32_t column = std::max(firstColumn, 0); column <= std::min(lastColumn, width - 1); ++column) {
            uint32_t columnShare
                = column == firstColumn ? 255 - fractionBits(x) : column == lastColumn ? fractionBits(endX) : 256;
            uint32_t weight = columnShare * rowShare / 256;
            WidePixel p = texelOf(column, row);
            if (!translucent && p.alpha == 0)
                continue;
            counted = true;
            weights += weight;
            sums[0] += uint64_t(weight) * p.blue;
            sums[1] += uint64_t(weight) * p.green;
            sums[2] += uint64_t(weight) * p.red;
            sums[3] += uint64_t(weight) * p.alpha;
        }
    }
    // No weight means that the box missed the bitmap, covered too little, or met only pixels that
    // were left out. A translucent sample that did meet pixels becomes empty; otherwise the
    // nearest pixel stands in.
    if (weights == 0) {
        if (counted && translucent) {
            out = {};
            return;
        }
        out = texelOf(std::clamp(x >> 16, 0, width - 1), std::clamp(y >> 16, 0, height - 1));
        return;
    }
    // A plain division: a truncated reciprocal would turn opaque averages into alpha 254.
    auto lane = [&](uint64_t sum) { return static_cast<uint16_t>(std::min<uint64_t>(sum / weights, 255)); };
    out = { lane(sums[0]), lane(sums[1]), lane(sums[2]), lane(sums[3]) };
}

// Samples one point under its own lock. An empty bitmap, or one whose pixels cannot be had, gives
// opaque black.
void SBitmapCore::sampleSmooth(int32_t x, int32_t y, WidePixel& out, const SmoothSamplingContext& context)
{
    SBitmapCore& core = *context.core;
    if (core.getWidth() <= 0 || core.getHeight() <= 0) {
        out = { 0, 0, 0, 255 };
        return;
    }
    core.lockBits(false);
    if (!core.getBits()) {
        core.unlockBits();
        out = { 0, 0, 0, 255 };
        return;
    }
    // Steps are 16.16, so 0x10000 is one source pixel. At a step of two pixels the bilinear filter
    // would skip some pixels between samples; the area filter takes them all in.
    int64_t stepX = std::max(std::llabs(context.xStepX), std::llabs(context.xStepY));
    int64_t stepY = std::max(std::llabs(context.yStepX), std::llabs(context.yStepY));
    if ((context.translucent && core.borderTransparent) || (stepX <= 0x10000 && stepY <= 0x10000))
        core.sampleBilinear(x, y, out);
    else
        core.sampleArea(x, y, stepX, stepY, context.translucent, out);
    core.unlockBits();
}

} // namespace glimt::bitmap
