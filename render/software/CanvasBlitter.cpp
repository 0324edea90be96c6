/*
 * Copies, fills, recolours and scrolls rectangles of pixels held as 5-5-5 (format 0), opaque
 * 32-bit (1) or alpha-premultiplied ARGB (2). A copy first clips source, destination and optional
 * alpha rectangles to equal sizes, then locks the canvases, then converts row by row. Large copies
 * and colour transforms are cut into horizontal bands shared between workers and the calling
 * thread. The canvases stay locked until the workers have been waited for, because the bands write
 * straight into the locked bits.
 */
#include "render/software/CanvasBlitter.h"

#include "bitmap/VideoFrames.h"
#include "render/software/RColor.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace glimt::render {

namespace {

// Offsets added to an 8-bit channel before its low three bits are dropped. They stay below 8, the
// size of one 5-bit step, so dithering moves a channel up by one level at most.
constexpr int kBlitDither[4][4] = { { 7, 0, 5, 1 }, { 2, 6, 4, 3 }, { 4, 3, 7, 2 }, { 0, 6, 1, 5 } };

uint32_t expand5(uint32_t v)
{
    // Maps the ends of the range exactly: 0 stays 0 and 31 becomes 255, while 1 becomes 15.
    return v == 0 ? 0 : v * 8 + 7;
}

uint32_t expand555(uint16_t v)
{
    return 0xFF000000u | expand5((v >> 10) & 31) << 16 | expand5((v >> 5) & 31) << 8 | expand5(v & 31);
}

uint16_t quantise(uint32_t pixel, int32_t row, int32_t column)
{
    // The low two bits of the position pick the offset, so the pattern repeats each 4 pixels both
    // ways. A channel of 100 gives 107 >> 3 = 13 under offset 7 but 12 under offset 0.
    int d = kBlitDither[row & 3][column & 3];
    // Without the limit, 255 + 7 would give 32, which spills into the neighbouring field.
    uint32_t r = std::min<uint32_t>((((pixel >> 16) & 0xFF) + d) >> 3, 31);
    uint32_t g = std::min<uint32_t>((((pixel >> 8) & 0xFF) + d) >> 3, 31);
    uint32_t b = std::min<uint32_t>(((pixel & 0xFF) + d) >> 3, 31);
    return static_cast<uint16_t>(r << 10 | g << 5 | b);
}

// Source-over for premultiplied pixels, handling two channels per multiplication. The additions
// don't saturate: no channel of the source may exceed its alpha, or a carry would run into the
// next channel.
uint32_t sourceOverPixel(uint32_t s, uint32_t d)
{
    uint32_t a = s >> 24;
    if (a == 0)
        return d;
    if (a == 255)
        return s;
    // Using 256 rather than 255 turns the division into a shift. With alpha 128 the factor is 128,
    // so a destination channel of 200 contributes 100.
    uint32_t f = 256 - a;
    return ((s & 0x00FF00FF) + ((((d & 0x00FF00FF) * f) >> 8) & 0x00FF00FF))
        | ((s & 0xFF00FF00) + ((((d >> 8) & 0x00FF00FF) * f) & 0xFF00FF00));
}

int bytesPerPixel(uint32_t format)
{
    // Unknown formats yield 0, which scrollPixels takes as a reason to do nothing.
    return format == 0 ? 2 : format <= 2 ? 4 : 0;
}

// One row from a source format to a destination format; the row and the first column
// anchor the dither pattern of 5-5-5 destinations.
void convertRow(uint32_t destinationFormat, uint32_t sourceFormat, bool replace, uint8_t* to, const uint8_t* from,
    int32_t count, int32_t row, int32_t column)
{
    auto* to16 = reinterpret_cast<uint16_t*>(to);
    auto* to32 = reinterpret_cast<uint32_t*>(to);
    auto* from16 = reinterpret_cast<const uint16_t*>(from);
    auto* from32 = reinterpret_cast<const uint32_t*>(from);
    // Equal formats need no conversion, except ARGB onto ARGB, which blends unless replace is set.
    // The flag has no effect on the other pairs: ARGB onto 5-5-5 or opaque 32 blends either way.
    if (destinationFormat == sourceFormat && (sourceFormat != 2 || replace)) {
        std::memmove(to, from, static_cast<size_t>(count) * bytesPerPixel(sourceFormat));
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        // The key joins both formats into one number, so opaque 32 (1) from ARGB (2) is 1 * 3 + 2
        // = 5.
        switch (destinationFormat * 3 + sourceFormat) {
        case 1: // 5-5-5 from opaque 32
            to16[i] = quantise(from32[i], row, column + i);
            break;
        case 2: // 5-5-5 from ARGB: blended onto the expanded destination
            // A fully transparent source leaves the stored pixel alone; sending it through
            // expansion and dithering again could change its value.
            if (from32[i] >> 24)
                to16[i] = quantise(sourceOverPixel(from32[i], expand555(to16[i])), row, column + i);
            break;
        case 3: // opaque 32 from 5-5-5
        case 6: // ARGB from 5-5-5
            to32[i] = expand555(from16[i]);
            break;
        case 5: // opaque 32 from ARGB
            // The top byte of an opaque pixel may hold anything, so it is set to 255 before
            // blending; the result then keeps alpha 255.
            to32[i] = sourceOverPixel(from32[i], to32[i] | 0xFF000000u);
            break;
        case 7: // ARGB from opaque 32
            to32[i] = from32[i] | 0xFF000000u;
            break;
        case 8: // ARGB over ARGB
            to32[i] = sourceOverPixel(from32[i], to32[i]);
            break;
        default:
            break;
        }
    }
}

uint8_t* pixelAddress(bitmap::Canvas* canvas, int32_t x, int32_t y)
{
    uint8_t* bits = canvas->getBits();
    if (!bits)
        return nullptr;
    // Widened to 64 bits before multiplying, since row bytes times y can exceed 32 bits on a large
    // bitmap. The coordinates aren't checked here, so callers clip first.
    int64_t offset = int64_t(canvas->getRowBytes()) * y + int64_t(bytesPerPixel(canvas->format())) * x;
    return bits + offset;
}

// The rectangle clipped to {0..width, 0..height}, with saturating arithmetic.
foundation::SRECT clipTo(const foundation::SRECT& r, int32_t width, int32_t height)
{
    // A rectangle wholly outside comes back reversed, not empty: x 10..20 against width 5 gives
    // 10..5. Callers therefore test the result with isEmptyOrReversed.
    return { std::max(r.xmin, 0), std::min(r.xmax, width), std::max(r.ymin, 0), std::min(r.ymax, height) };
}

// Canvases take their lock rectangles as the bitmap store's own record.
bool lockCanvas(bitmap::Canvas* canvas, const foundation::SRECT& r)
{
    bitmap::SRECT rect { r.xmin, r.xmax, r.ymin, r.ymax };
    return canvas->lock(&rect);
}

bool isEmptyOrReversed(const foundation::SRECT& r)
{
    return r.isEmpty() || r.xmin >= r.xmax || r.ymin >= r.ymax;
}

} // namespace

// Clips on both sides while keeping the pixel pairing. Source x -10..50 in width 40, sent to x 5
// in width 30, first becomes 0..40 with its target at 15..55; the target is cut to 15..30 and the
// source to 0..15.
bool clipCopyRects(int32_t sourceWidth, int32_t sourceHeight, int32_t destinationWidth, int32_t destinationHeight,
    const foundation::SRECT& sourceRect, foundation::SPOINT destinationPoint, foundation::SRECT& sourceOut, foundation::SRECT& destinationOut)
{
    if (isEmptyOrReversed(sourceRect))
        return false;
    foundation::SRECT source = clipTo(sourceRect, sourceWidth, sourceHeight);
    if (isEmptyOrReversed(source))
        return false;
    auto saturate = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    // Whatever was cut from the left or top of the source pushes the target by the same amount, so
    // the remaining pixels land where they would have without clipping.
    int64_t x = int64_t(destinationPoint.x) + (source.xmin - sourceRect.xmin);
    int64_t y = int64_t(destinationPoint.y) + (source.ymin - sourceRect.ymin);
    foundation::SRECT destination { saturate(x), saturate(x + (source.xmax - source.xmin)), saturate(y),
        saturate(y + (source.ymax - source.ymin)) };
    foundation::SRECT clipped = clipTo(destination, destinationWidth, destinationHeight);
    if (isEmptyOrReversed(clipped))
        return false;
    // Each edge the destination lost is taken off the matching source edge.
    source.xmin += clipped.xmin - destination.xmin;
    source.ymin += clipped.ymin - destination.ymin;
    source.xmax -= destination.xmax - clipped.xmax;
    source.ymax -= destination.ymax - clipped.ymax;
    if (isEmptyOrReversed(source))
        return false;
    sourceOut = source;
    destinationOut = clipped;
    // Sizes can differ only if saturation shortened the target. The outputs are already written by
    // then, so they mean nothing after a false return.
    return source.xmax - source.xmin == clipped.xmax - clipped.xmin
        && source.ymax - source.ymin == clipped.ymax - clipped.ymin;
}

// Scales all four channels, so premultiplied pixels stay premultiplied. Only the top byte of each
// alpha pixel is read.
void multiplyByAlpha(uint32_t* row, const uint32_t* alphaRow, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        uint32_t a = alphaRow[i] >> 24;
        uint32_t p = row[i];
        // Full alpha must skip the multiply: 255 * 255 >> 8 is 254, which would darken opaque
        // areas slightly.
        if (a == 255)
            continue;
        if (a == 0) {
            row[i] = 0;
            continue;
        }
        row[i] = ((a * ((p >> 8) & 0x00FF00FF)) & 0xFF00FF00) | (((a * (p & 0x00FF00FF)) >> 8) & 0x00FF00FF);
    }
}

CanvasBlitter::CanvasBlitter(bitmap::Canvas* canvas)
    : m_canvas(canvas)
{
    // No lock is taken here; copyPixels locks a canvas source for the length of each copy.
    if (canvas) {
        m_width = canvas->width();
        m_height = canvas->height();
        m_format = canvas->format();
    }
}

CanvasBlitter::CanvasBlitter(bitmap::SBitmapCore* core)
    : m_core(core)
{
    if (!core)
        return;
    // Unlike a canvas, a core stays locked for the blitter's whole life and is unlocked in the
    // destructor, so it must outlive the blitter.
    core->lockBits(false);
    m_width = core->getWidth();
    m_height = core->getHeight();
    if (core->format() == bitmap::kBitmapFormat16)
        m_format = 0;
    else if (core->format() == bitmap::kBitmapFormat32)
        m_format = core->hasAlpha ? 2 : 1;
    else
        m_format = 3;
}

CanvasBlitter::~CanvasBlitter()
{
    if (m_core)
        m_core->unlockBits();
}

bool CanvasBlitter::sourceHasPixels() const
{
    if (m_canvas)
        return m_canvas->getBits() != nullptr;
    return m_core && m_core->getBits() != nullptr;
}

const uint8_t* CanvasBlitter::sourceRow(int32_t x, int32_t y) const
{
    if (m_canvas)
        return pixelAddress(m_canvas, x, y);
    // With no canvas the core is dereferenced unchecked; copyRows calls sourceHasPixels before it
    // gets here.
    uint8_t* bits = m_core->getBits();
    if (!bits)
        return nullptr;
    return bits + int64_t(m_core->rowBytes()) * y + int64_t(bytesPerPixel(m_format)) * x;
}

bool CanvasBlitter::copyPixels(bitmap::Canvas* destination, const foundation::SRECT& sourceRect, foundation::SPOINT destinationPoint,
    bitmap::Canvas* alpha, const foundation::SPOINT* alphaPoint, bool replace, foundation::SRECT* destinationOut, bitmap::BandWorkers* workers)
{
    m_lastBandCount = 0;
    if (!destination || m_format > 2 || destination->format() > 2)
        return false;
    // An alpha canvas counts only together with its point; with either one null the copy runs as a
    // plain one.
    bitmap::Canvas* alphaSource = alpha && alphaPoint ? alpha : nullptr;
    foundation::SRECT source, target;
    if (!clipCopyRects(m_width, m_height, destination->width(), destination->height(), sourceRect, destinationPoint,
            source, target))
        return false;
    foundation::SRECT alphaRect { 0, 0, 0, 0 };
    if (alphaSource) {
        // The alpha rectangle lies at the alpha point, moved as the source was; what it
        // lacks narrows the copy.
        int32_t ax = alphaPoint->x + (source.xmin - sourceRect.xmin);
        int32_t ay = alphaPoint->y + (source.ymin - sourceRect.ymin);
        foundation::SRECT wanted { ax, ax + (source.xmax - source.xmin), ay, ay + (source.ymax - source.ymin) };
        foundation::SRECT clipped = clipTo(wanted, alphaSource->width(), alphaSource->height());
        if (isEmptyOrReversed(clipped))
            return false;
        // The amounts missing from the alpha rectangle come off source and target alike, keeping
        // the three rectangles the same size.
        int32_t left = clipped.xmin - wanted.xmin, top = clipped.ymin - wanted.ymin;
        int32_t right = wanted.xmax - clipped.xmax, bottom = wanted.ymax - clipped.ymax;
        source = { source.xmin + left, source.xmax - right, source.ymin + top, source.ymax - bottom };
        target = { target.xmin + left, target.xmax - right, target.ymin + top, target.ymax - bottom };
        alphaRect = clipped;
    }
    // Reported before locking, so the caller's rectangle is set even when a lock then fails and
    // false is returned.
    if (destinationOut)
        *destinationOut = target;
    // Locks are taken in the order source, destination, alpha, and each failure releases those
    // already held.
    if (m_canvas && !lockCanvas(m_canvas, source))
        return false;
    if (!lockCanvas(destination, target)) {
        if (m_canvas)
            m_canvas->unlock(0);
        return false;
    }
    if (alphaSource && !lockCanvas(alphaSource, alphaRect)) {
        destination->unlock(0);
        if (m_canvas)
            m_canvas->unlock(0);
        return false;
    }
    int32_t rows = target.ymax - target.ymin;
    int bands = 0;
    if (workers && int64_t(target.xmax - target.xmin) * rows > kBandMinimumPixels)
        bands = workers->acquire(kMaxBandWorkers);
    // The calling thread takes one share itself, hence bands + 1. With 100 rows and 2 workers the
    // height is 33: workers get 0..33 and 33..66, the caller 66..100, including the leftover row.
    int32_t bandHeight = bands > 0 ? rows / (bands + 1) : 0;
    if (bands > 0 && bandHeight == 0) {
        workers->waitAll();
        bands = 0;
    }
    auto band = [&](int32_t from, int32_t to) {
        foundation::SRECT s { source.xmin, source.xmax, source.ymin + from, source.ymin + to };
        foundation::SRECT d { target.xmin, target.xmax, target.ymin + from, target.ymin + to };
        foundation::SRECT a { alphaRect.xmin, alphaRect.xmax, alphaRect.ymin + from, alphaRect.ymin + to };
        copyRows(destination, s, d, alphaSource, a, replace);
    };
    for (int i = 0; i < bands; ++i)
        workers->run(i, [&band, i, bandHeight] { band(i * bandHeight, (i + 1) * bandHeight); });
    band(bands * bandHeight, rows);
    // The wait must come before the unlocks and the return, because workers use the locked pixels
    // and hold a reference to the local band lambda.
    if (bands > 0)
        workers->waitAll();
    m_lastBandCount = bands;
    if (alphaSource)
        alphaSource->unlock(0);
    destination->unlock(0);
    if (m_canvas)
        m_canvas->unlock(0);
    return true;
}

void CanvasBlitter::copyRows(bitmap::Canvas* destination, const foundation::SRECT& sourceRect, const foundation::SRECT& destinationRect,
    bitmap::Canvas* alpha, const foundation::SRECT& alphaRect, bool replace)
{
    // With an alpha canvas the pixels pass through an ARGB scratch row, so from there on the
    // source counts as ARGB whatever its own format is.
    uint32_t sourceFormat = alpha ? 2 : m_format;
    uint32_t destinationFormat = destination->format();
    if (destinationFormat > 2 || sourceFormat > 2 || m_format > 2)
        return;
    int32_t width = destinationRect.xmax - destinationRect.xmin;
    int32_t rows = destinationRect.ymax - destinationRect.ymin;
    if (width <= 0 || rows <= 0 || !destination->getBits() || !sourceHasPixels())
        return;
    // Local to the call, so bands running at the same time don't share a scratch row.
    std::vector<uint32_t> scratch;
    if (alpha)
        scratch.resize(static_cast<size_t>(width) + 1);
    for (int32_t i = 0; i < rows; ++i) {
        // The dither follows the absolute destination row, not the row within the band, so the
        // pattern continues unbroken across band borders.
        int32_t y = destinationRect.ymin + i;
        uint8_t* to = pixelAddress(destination, destinationRect.xmin, y);
        const uint8_t* from = sourceRow(sourceRect.xmin, sourceRect.ymin + i);
        if (!to || !from)
            return;
        if (!alpha) {
            convertRow(destinationFormat, sourceFormat, replace, to, from, width, y, destinationRect.xmin);
            continue;
        }
        const uint8_t* alphaRow = pixelAddress(alpha, alphaRect.xmin, alphaRect.ymin + i);
        if (!alphaRow || alpha->format() == 0)
            return;
        // The source as ARGB, scaled by the alpha source, then into the destination.
        convertRow(2, m_format, true, reinterpret_cast<uint8_t*>(scratch.data()), from, width, y, destinationRect.xmin);
        multiplyByAlpha(scratch.data(), reinterpret_cast<const uint32_t*>(alphaRow), width);
        convertRow(destinationFormat, 2, replace, to, reinterpret_cast<const uint8_t*>(scratch.data()), width, y,
            destinationRect.xmin);
    }
}

void fillCanvasRect(bitmap::Canvas* canvas, const foundation::SRECT& rect, uint32_t colour)
{
    if (!canvas || rect.isEmpty())
        return;
    foundation::SRECT r = clipTo(rect, canvas->width(), canvas->height());
    if (isEmptyOrReversed(r) || (canvas->format() != 1 && canvas->format() != 2))
        return;
    if (!lockCanvas(canvas, r))
        return;
    for (int32_t y = r.ymin; y < r.ymax; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pixelAddress(canvas, r.xmin, y));
        if (!row)
            break;
        // The colour is stored as given, without blending or premultiplying; on an ARGB canvas it
        // should already be premultiplied.
        std::fill(row, row + (r.xmax - r.xmin), colour);
    }
    canvas->unlock(0);
}

// Works on bits the caller has already locked, and needs a non-null canvas.
void applyCanvasColourTransformBand(bitmap::Canvas* canvas, const foundation::SRECT& rect, const glimt::render::ColorTransform& transform)
{
    foundation::SRECT r = clipTo(rect, canvas->width(), canvas->height());
    if (isEmptyOrReversed(r) || (canvas->format() != 1 && canvas->format() != 2) || !canvas->getBits())
        return;
    int32_t width = r.xmax - r.xmin;
    bool colourIdentity = transform.redMultiplier == 256 && transform.greenMultiplier == 256
        && transform.blueMultiplier == 256 && transform.redOffset == 0 && transform.greenOffset == 0
        && transform.blueOffset == 0;
    // When only the alpha multiplier differs, premultiplied colour must shrink along with alpha,
    // so one factor scales all four channels. 256 leaves a pixel unchanged and 128 turns 200 into
    // 100.
    if (colourIdentity && transform.alphaOffset == 0) {
        uint32_t f = static_cast<uint32_t>(std::clamp<int32_t>(transform.alphaMultiplier, 0, 256));
        for (int32_t y = r.ymin; y < r.ymax; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(pixelAddress(canvas, r.xmin, y));
            for (int32_t x = 0; x < width; ++x) {
                uint32_t p = row[x];
                row[x] = ((f * ((p >> 8) & 0x00FF00FF)) & 0xFF00FF00) | (((f * (p & 0x00FF00FF)) >> 8) & 0x00FF00FF);
            }
        }
        return;
    }
    std::unique_ptr<ColourTable> table = buildColourTable(&transform, canvas->format() == 2, 13);
    if (!table)
        return;
    SpanPixel span[kSpanChunk];
    for (int32_t y = r.ymin; y < r.ymax; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pixelAddress(canvas, r.xmin, y));
        for (int32_t start = 0; start < width; start += kSpanChunk) {
            int32_t n = std::min(kSpanChunk, width - start);
            // Opaque canvases get alpha 255 before the table is applied, as their top byte carries
            // no alpha.
            for (int32_t i = 0; i < n; ++i)
                span[i] = SpanPixel::fromArgb(canvas->format() == 1 ? row[start + i] | 0xFF000000u : row[start + i]);
            applyColourTable(*table, span, n);
            for (int32_t i = 0; i < n; ++i)
                row[start + i] = span[i].toArgb();
        }
    }
}

void applyCanvasColourTransform(
    bitmap::Canvas* canvas, const foundation::SRECT& rect, const glimt::render::ColorTransform& transform, bitmap::BandWorkers* workers)
{
    if (!canvas || transform.isIdentity() || rect.isEmpty())
        return;
    foundation::SRECT r = clipTo(rect, canvas->width(), canvas->height());
    // One lock covers all the bands, which don't lock for themselves.
    if (isEmptyOrReversed(r) || !lockCanvas(canvas, r))
        return;
    int32_t rows = r.ymax - r.ymin;
    int bands = workers ? workers->acquire(CanvasBlitter::kMaxBandWorkers) : 0;
    int32_t bandRows = bands > 0 ? rows / (bands + 1) : 0;
    if (bands > 0 && bandRows == 0) {
        workers->waitAll();
        bands = 0;
    }
    for (int i = 0; i < bands; ++i) {
        foundation::SRECT band { r.xmin, r.xmax, r.ymin + i * bandRows, r.ymin + (i + 1) * bandRows };
        // The band rectangle is copied into the task because it dies with the loop pass; the
        // transform is only referenced, so it must last until waitAll.
        workers->run(i, [canvas, band, &transform] { applyCanvasColourTransformBand(canvas, band, transform); });
    }
    applyCanvasColourTransformBand(canvas, { r.xmin, r.xmax, r.ymin + bands * bandRows, r.ymax }, transform);
    if (bands > 0)
        workers->waitAll();
    canvas->unlock(0);
}

void scrollPixels(uint8_t* bits, int32_t rowBytes, int32_t width, int32_t height, int bytes, int32_t dx, int32_t dy)
{
    // Taken in 64 bits so that the absolute value of the smallest 32-bit shift doesn't overflow. A
    // result of zero or less means everything scrolls out of view and nothing is moved.
    int64_t keptColumns = int64_t(width) - std::abs(int64_t(dx));
    int64_t keptRows = int64_t(height) - std::abs(int64_t(dy));
    if (!bits || (dx == 0 && dy == 0) || keptColumns <= 0 || keptRows <= 0 || bytes == 0)
        return;
    // A shift of 3 in width 10 moves columns 0..6 to 3..9. The uncovered strip keeps its old
    // pixels.
    int32_t toColumn = dx > 0 ? dx : 0;
    int32_t fromColumn = dx < 0 ? -dx : 0;
    size_t length = static_cast<size_t>(keptColumns) * bytes;
    auto move = [&](int32_t toRow, int32_t fromRow) {
        // Source and target overlap within a row when dy is 0, which memmove permits.
        std::memmove(bits + int64_t(rowBytes) * toRow + int64_t(bytes) * toColumn,
            bits + int64_t(rowBytes) * fromRow + int64_t(bytes) * fromColumn, length);
    };
    // Rows move in the order that never reads a row already overwritten.
    if (dy < 0) {
        for (int32_t row = 0; row < keptRows; ++row)
            move(row, row - dy);
    } else {
        // Moving down starts at the bottom: with height 10 and dy 2, row 9 takes row 7 first and
        // row 2 takes row 0 last.
        for (int32_t row = height - 1; row >= dy; --row)
            move(row, row - dy);
    }
}

void scrollCanvas(bitmap::Canvas* canvas, int32_t dx, int32_t dy)
{
    if (!canvas || (dx == 0 && dy == 0) || !canvas->lock(nullptr))
        return;
    scrollPixels(canvas->getBits(), canvas->getRowBytes(), canvas->width(), canvas->height(),
        bytesPerPixel(canvas->format()), dx, dy);
    canvas->unlock(0);
}

} // namespace glimt::render
