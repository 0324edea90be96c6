#include "render/software/SurfaceFilters.h"

#include "bitmap/ShaderInterpreter.h"

#include "bitmap/VideoFrames.h"
#include "foundation/geometry/Geometry.h"
#include "render/software/BlurPass.h"
#include "render/software/CanvasBlitter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>

namespace glimt::render {

namespace {

// --- The list's bytes

class ByteReader {
public:
    ByteReader(const uint8_t* bytes, size_t length)
        : m_bytes(bytes)
        , m_length(length)
    {
    }
    bool failed() const { return m_failed; }
    uint8_t byte()
    {
        if (m_at >= m_length) {
            m_failed = true;
            return 0;
        }
        return m_bytes[m_at++];
    }
    uint32_t word(int bytes)
    {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= uint32_t(byte()) << (8 * i);
        return value;
    }
    // Red, green, blue and alpha bytes as 0xAARRGGBB.
    uint32_t colour()
    {
        uint32_t red = byte(), green = byte(), blue = byte(), alpha = byte();
        return alpha << 24 | red << 16 | green << 8 | blue;
    }
    double fixed16() { return int32_t(word(4)) / 65536.0; }
    // Blur sizes are unsigned.
    double unsignedFixed16() { return word(4) / 65536.0; }
    bool atEnd() const { return m_at >= m_length; }
    size_t position() const { return m_at; }
    // Strengths: 8.8 fixed point, unsigned (up to 255).
    int32_t fixed8() { return int32_t(word(2)); }
    float single()
    {
        uint32_t bits = word(4);
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }

private:
    const uint8_t* m_bytes;
    size_t m_length;
    size_t m_at { 0 };
    bool m_failed { false };
};

class ByteWriter {
public:
    void byte(uint32_t value) { m_bytes.push_back(uint8_t(value)); }
    void word(uint32_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            byte(value >> (8 * i));
    }
    void colour(uint32_t argb)
    {
        byte(argb >> 16);
        byte(argb >> 8);
        byte(argb);
        byte(argb >> 24);
    }
    void fixed16(double value)
    {
        double scaled = std::nearbyint(value * 65536.0);
        word(uint32_t(int32_t(std::isfinite(scaled) ? std::clamp(scaled, -2147483648.0, 2147483647.0) : 0)), 4);
    }
    void unsignedFixed16(double value)
    {
        double scaled = std::nearbyint(value * 65536.0);
        word(uint32_t(std::isfinite(scaled) ? std::clamp(scaled, 0.0, 4294967295.0) : 0), 4);
    }
    void fixed8(int32_t value) { word(uint32_t(std::clamp(value, 0, 65535)), 2); }
    void single(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        word(bits, 4);
    }
    std::vector<uint8_t>& bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// The blur, angle, distance and strength every shadow-like filter carries, and its flag byte
// (four bits of passes with an on-top flag, five without).
void readShadowSettings(ByteReader& in, FilterRecord& f, bool withAngle, bool withOnTop)
{
    f.blurX = in.unsignedFixed16();
    f.blurY = in.unsignedFixed16();
    if (withAngle) {
        f.angle = in.fixed16();
        f.distance = in.fixed16();
    } else {
        f.angle = 0;
        f.distance = 0;
    }
    f.strength = in.fixed8();
    uint8_t flags = in.byte();
    f.inner = flags & 0x80;
    f.knockout = flags & 0x40;
    f.compositeSource = flags & 0x20;
    f.onTop = withOnTop && (flags & 0x10);
    f.passes = withOnTop ? flags & 0x0F : flags & 0x1F;
}

void writeShadowSettings(ByteWriter& out, const FilterRecord& f, bool withAngle, bool withOnTop)
{
    out.unsignedFixed16(f.blurX);
    out.unsignedFixed16(f.blurY);
    if (withAngle) {
        out.fixed16(f.angle);
        out.fixed16(f.distance);
    }
    out.fixed8(f.strength);
    uint32_t flags = (f.inner ? 0x80 : 0) | (f.knockout ? 0x40 : 0) | (f.compositeSource ? 0x20 : 0);
    if (withOnTop)
        flags |= (f.onTop ? 0x10 : 0) | uint32_t(std::clamp(f.passes, 0, 15));
    else
        flags |= uint32_t(std::clamp(f.passes, 0, 31));
    out.byte(flags);
}

// --- Pixels: premultiplied 0xAARRGGBB words

uint32_t channel(uint32_t pixel, int shift)
{
    return (pixel >> shift) & 0xFF;
}

// Blur sizes run from 0 to 255; not a number is 0.
double clampedBlur(double blur)
{
    return std::isnan(blur) ? 0.0 : std::clamp(blur, 0.0, 255.0);
}

uint32_t* rowOf(uint8_t* pixels, int32_t rowBytes, int32_t y)
{
    return reinterpret_cast<uint32_t*>(pixels + size_t(y) * size_t(rowBytes));
}

// Whether a filter cuts its rows into bands always or only above kBandThreshold pixels.
enum class BandSplit { AboveThreshold, Always };
constexpr int64_t kBandThreshold = 4000;
constexpr int kMaxFilterWorkers = 15;
// A convolution record holds each side of its kernel in a byte.
constexpr int32_t kConvolutionSideLimit = 255;

// Runs band(firstRow, endRow) over rows 0 to height: one band for each idle worker taken,
// from the top, and the last, to the bottom, on the calling thread. Bands write only their
// own rows.
void runInBands(bitmap::BandWorkers* workers, int32_t width, int32_t height, BandSplit split,
    const std::function<void(int32_t, int32_t)>& band)
{
    int bands = 0;
    if (workers && height > 1 && (split == BandSplit::Always || int64_t(width) * height > kBandThreshold))
        bands = workers->acquire(kMaxFilterWorkers);
    int32_t bandRows = bands > 0 ? height / (bands + 1) : 0;
    if (bands > 0 && bandRows == 0) {
        workers->waitAll();
        bands = 0;
    }
    for (int i = 0; i < bands; ++i)
        workers->run(i, [&band, i, bandRows] { band(i * bandRows, (i + 1) * bandRows); });
    band(bands * bandRows, height);
    if (bands > 0)
        workers->waitAll();
}

// How far quality box passes of a blur read on each side, and the run length from which the
// blur is no longer held to half the run (computeBlurPass): the same weights in any longer run.
void blurLocalReach(double blur, int32_t quality, int64_t& reach, int64_t& span)
{
    reach = 0;
    span = 0;
    if (quality < 1 || !(blur > 1.00001))
        return;
    double b = std::min(blur, 254.0);
    reach = int64_t(quality) * (int64_t(b * 0.5 - 0.5) + 1);
    span = 2 * int64_t(std::ceil(b)) + 2;
}

// --- Rectangles of the canvas routes

bool hasArea(const foundation::SRECT& r)
{
    return !r.isEmpty() && r.xmax > r.xmin && r.ymax > r.ymin;
}

bitmap::SRECT canvasRect(const foundation::SRECT& r)
{
    return { r.xmin, r.xmax, r.ymin, r.ymax };
}

foundation::SRECT movedBy(const foundation::SRECT& r, int32_t dx, int32_t dy)
{
    return { r.xmin + dx, r.xmax + dx, r.ymin + dy, r.ymax + dy };
}

// The rectangle grown by the four extensions; false when an edge does not fit in 32 bits.
bool growRect(
    const foundation::SRECT& r, int64_t left, int64_t right, int64_t top, int64_t bottom, foundation::SRECT& out)
{
    int64_t edges[4]
        = { int64_t(r.xmin) - left, int64_t(r.xmax) + right, int64_t(r.ymin) - top, int64_t(r.ymax) + bottom };
    for (int64_t edge : edges) {
        if (edge < INT32_MIN || edge > INT32_MAX)
            return false;
    }
    out = { int32_t(edges[0]), int32_t(edges[1]), int32_t(edges[2]), int32_t(edges[3]) };
    return true;
}

// count pixels of a locked canvas's row from (x, y), premultiplied (an opaque canvas's alpha
// byte is forced).
void readCanvasRow(const bitmap::Canvas& canvas, int32_t x, int32_t y, int32_t count, uint32_t* out)
{
    const uint32_t* row = reinterpret_cast<const uint32_t*>(canvas.getBits() + ptrdiff_t(canvas.getRowBytes()) * y) + x;
    std::memcpy(out, row, size_t(count) * 4);
    if (canvas.format() == bitmap::kCanvasFormatOpaque32) {
        for (int32_t i = 0; i < count; ++i)
            out[i] |= 0xFF000000u;
    }
}

// Where a filter run through a buffer takes its pixels and puts its output: the buffer covers
// buffer (source coordinates) and starts with the source's pixels inside readable, the rest
// transparent; after run, the part written of the buffer lands in the destination with its
// top-left at (left, top), clipped to the destination.
struct FilterBufferPlan {
    foundation::SRECT readable;
    foundation::SRECT buffer;
    foundation::SRECT written;
    int64_t left { 0 };
    int64_t top { 0 };
};

bool filterThroughBuffer(bitmap::Canvas* source, bitmap::Canvas* destination, const FilterBufferPlan& plan,
    const std::function<void(uint32_t* pixels, int32_t width, int32_t height)>& run)
{
    const foundation::SRECT& b = plan.buffer;
    int64_t width = int64_t(b.xmax) - b.xmin;
    int64_t height = int64_t(b.ymax) - b.ymin;
    if (width <= 0 || height <= 0 || width * height > int64_t(INT32_MAX) / 4)
        return false;
    if (!source->lock(nullptr))
        return false;
    if (!destination->lock(nullptr)) {
        source->unlock(0);
        return false;
    }
    // Read into a buffer of its own first, so a canvas filtered onto itself reads what was there.
    std::vector<uint32_t> pixels;
    // Memory refused is a refused filter: no C++ exception may reach the script frames.
    try {
        pixels.assign(size_t(width) * size_t(height), 0);
    } catch (const std::bad_alloc&) {
        destination->unlock(0);
        source->unlock(0);
        return false;
    }
    foundation::SRECT from = foundation::SRECT::intersect(
        foundation::SRECT::intersect(plan.readable, b), { 0, source->width(), 0, source->height() });
    for (int32_t y = from.ymin; hasArea(from) && y < from.ymax; ++y)
        readCanvasRow(*source, from.xmin, y, from.xmax - from.xmin,
            &pixels[size_t(y - b.ymin) * size_t(width) + size_t(from.xmin - b.xmin)]);
    run(pixels.data(), int32_t(width), int32_t(height));
    const foundation::SRECT& w = plan.written;
    bool destinationOpaque = destination->format() == bitmap::kCanvasFormatOpaque32;
    int64_t writtenWidth = int64_t(w.xmax) - w.xmin, writtenHeight = int64_t(w.ymax) - w.ymin;
    int64_t firstY = std::max<int64_t>(plan.top, 0),
            endY = std::min<int64_t>(plan.top + writtenHeight, destination->height());
    int64_t firstX = std::max<int64_t>(plan.left, 0),
            endX = std::min<int64_t>(plan.left + writtenWidth, destination->width());
    for (int64_t y = firstY; y < endY && firstX < endX; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(destination->getBits() + ptrdiff_t(destination->getRowBytes()) * y);
        const uint32_t* out = &pixels[size_t(y - plan.top + w.ymin - b.ymin) * size_t(width)];
        out += size_t(firstX - plan.left + w.xmin - b.xmin);
        std::memcpy(row + firstX, out, size_t(endX - firstX) * 4);
        for (int64_t x = firstX; destinationOpaque && x < endX; ++x)
            row[x] |= 0xFF000000u;
    }
    destination->unlock(0);
    source->unlock(0);
    return true;
}

// The buffer of a filter's output for a source rectangle (its bounds), written whole where the
// output's top-left lands: the destination rectangle less the offset of those bounds.
bool planOutputBuffer(const SurfaceFilter& filter, const foundation::SRECT& sourceRect,
    const foundation::SRECT& destinationRect, const foundation::SRECT& clip, FilterScale scale, FilterBufferPlan& plan)
{
    foundation::SRECT output;
    if (!hasArea(sourceRect) || !filter.computeBounds(clip, sourceRect, output, 1, scale) || !hasArea(output))
        return false;
    plan.buffer = output;
    plan.written = output;
    plan.left = int64_t(destinationRect.xmin) - (int64_t(output.xmin) - sourceRect.xmin);
    plan.top = int64_t(destinationRect.ymin) - (int64_t(output.ymin) - sourceRect.ymin);
    return true;
}

// Quality box passes over the rows, then the columns, each box sized from its blur to 1/64
// pixel (see BlurPass.h).
class BlurFilter final : public SurfaceFilter {
public:
    BlurFilter(const FilterRecord& record, FilterScale scale)
        : m_rawBlurX(clampedBlur(record.blurX))
        , m_rawBlurY(clampedBlur(record.blurY))
        , m_blurX(effectiveBlur(m_rawBlurX, scale.x))
        , m_blurY(effectiveBlur(m_rawBlurY, scale.y))
        , m_quality(std::clamp(record.passes, 0, 31))
    {
    }
    int32_t outset() const override { return std::max(extension(m_blurX), extension(m_blurY)); }
    bool localReach(FilterScale, LocalReach& out) const override
    {
        blurLocalReach(m_blurX, m_quality, out.x, out.spanX);
        blurLocalReach(m_blurY, m_quality, out.y, out.spanY);
        return true;
    }
    void apply(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height) override
    {
        if (m_quality == 0 || (m_blurX <= 1.00001 && m_blurY <= 1.00001))
            return;
        blurPixelsInPlace(pixels, rowBytes, width, height, m_blurX, m_blurY, m_quality);
    }
    bool computeBounds(const foundation::SRECT&, const foundation::SRECT& source, foundation::SRECT& out,
        int32_t multiplier, FilterScale scale) const override
    {
        int64_t ex = int64_t(extension(effectiveBlur(m_rawBlurX, scale.x))) * multiplier;
        int64_t ey = int64_t(extension(effectiveBlur(m_rawBlurY, scale.y))) * multiplier;
        return growRect(source, ex, ex, ey, ey, out);
    }
    bool applyToCanvas(bitmap::Canvas* source, const foundation::SRECT& sourceRect, bitmap::Canvas* destination,
        const foundation::SRECT& destinationRect, const foundation::SRECT& clip, FilterScale scale,
        const FilterRouteContext& context) override;

private:
    // How far the passes spread a pixel on each side.
    int32_t extension(double blur) const { return int32_t(std::lrint(blur * filterQualityReach(m_quality) + 1)) >> 1; }
    bool blurRect(bitmap::Canvas* source, const foundation::SRECT& sourceRect, bitmap::Canvas* destination,
        foundation::SPOINT point, FilterScale scale) const;

    double m_rawBlurX;
    double m_rawBlurY;
    double m_blurX;
    double m_blurY;
    int32_t m_quality;
};

// A replacing copy; from a canvas onto itself through a copy of the source rectangle, so that
// overlapping rectangles read what was there before.
void copyReplacing(
    bitmap::Canvas* source, const foundation::SRECT& rect, bitmap::Canvas* destination, foundation::SPOINT point)
{
    if (source != destination || (rect.xmin == point.x && rect.ymin == point.y)) {
        if (source != destination)
            CanvasBlitter(source).copyPixels(destination, rect, point, nullptr, nullptr, true);
        return;
    }
    foundation::SRECT from, to;
    if (!clipCopyRects(
            source->width(), source->height(), destination->width(), destination->height(), rect, point, from, to))
        return;
    bitmap::MemoryCanvas copy(nullptr, from.xmax - from.xmin, from.ymax - from.ymin, source->format());
    if (!copy.hasSurface())
        return;
    CanvasBlitter(source).copyPixels(&copy, from, { 0, 0 }, nullptr, nullptr, true);
    CanvasBlitter(&copy).copyPixels(
        destination, { 0, copy.width(), 0, copy.height() }, { to.xmin, to.ymin }, nullptr, nullptr, true);
}

bool BlurFilter::blurRect(bitmap::Canvas* source, const foundation::SRECT& sourceRect, bitmap::Canvas* destination,
    foundation::SPOINT point, FilterScale scale) const
{
    foundation::SRECT from, to;
    if (!clipCopyRects(source->width(), source->height(), destination->width(), destination->height(), sourceRect,
            point, from, to))
        return false;
    uint32_t format = destination->format();
    if (format != bitmap::kCanvasFormatOpaque32 && format != bitmap::kCanvasFormatPremultiplied32)
        return false;
    double blurX = effectiveBlur(m_rawBlurX, scale.x);
    double blurY = effectiveBlur(m_rawBlurY, scale.y);
    if (m_quality == 0 || (blurX <= 1.00001 && blurY <= 1.00001)) {
        copyReplacing(source, from, destination, { to.xmin, to.ymin });
        return true;
    }
    int32_t width = to.xmax - to.xmin;
    int32_t height = to.ymax - to.ymin;
    // The passes read the destination's format: another format is converted first.
    std::unique_ptr<bitmap::MemoryCanvas> converted;
    if (source->format() != format) {
        converted = std::make_unique<bitmap::MemoryCanvas>(nullptr, width, height, format);
        if (!converted->hasSurface()
            || !CanvasBlitter(source).copyPixels(converted.get(), from, { 0, 0 }, nullptr, nullptr, true))
            return false;
        source = converted.get();
        from = { 0, width, 0, height };
    }
    bitmap::SRECT sourceLock = canvasRect(from);
    bitmap::SRECT destinationLock = canvasRect(to);
    if (!source->lock(&sourceLock))
        return false;
    if (!destination->lock(&destinationLock)) {
        source->unlock(0);
        return false;
    }
    const uint8_t* sourcePixels
        = source->getBits() + ptrdiff_t(source->getRowBytes()) * from.ymin + ptrdiff_t(from.xmin) * 4;
    uint8_t* destinationPixels
        = destination->getBits() + ptrdiff_t(destination->getRowBytes()) * to.ymin + ptrdiff_t(to.xmin) * 4;
    // Rows are blurred into the temporary's columns, then its rows (the source's columns)
    // back into the destination's rows. Without the temporary the destination keeps what it
    // had.
    std::unique_ptr<uint32_t[]> temporary(new (std::nothrow) uint32_t[size_t(width) * size_t(height)]);
    if (temporary) {
        uint8_t* columns = reinterpret_cast<uint8_t*>(temporary.get());
        ptrdiff_t columnBytes = ptrdiff_t(height) * 4;
        blurAxisPass(
            sourcePixels, source->getRowBytes(), columns, columnBytes, width, height, m_quality, std::max(blurX, 1.0));
        blurAxisPass(columns, columnBytes, destinationPixels, destination->getRowBytes(), height, width, m_quality,
            std::max(blurY, 1.0));
    }
    destination->unlock(0);
    source->unlock(0);
    return true;
}

bool BlurFilter::applyToCanvas(bitmap::Canvas* source, const foundation::SRECT& sourceRect, bitmap::Canvas* destination,
    const foundation::SRECT& destinationRect, const foundation::SRECT& clip, FilterScale scale,
    const FilterRouteContext& context)
{
    if (!source || !destination || !hasArea(sourceRect) || destinationRect.isEmpty())
        return false;
    double blurX = effectiveBlur(m_rawBlurX, scale.x);
    double blurY = effectiveBlur(m_rawBlurY, scale.y);
    int32_t ex = extension(blurX);
    int32_t ey = extension(blurY);
    // Where the output's top-left lands, and the part of the destination it covers.
    foundation::SRECT output = movedBy(destinationRect, ex, ey);
    foundation::SRECT whole { 0, destination->width(), 0, destination->height() };
    foundation::SRECT covered = foundation::SRECT::intersect(output, whole);
    if (!hasArea(covered))
        return false;
    int32_t outputWidth = output.xmax - output.xmin;
    int32_t outputHeight = output.ymax - output.ymin;
    // The source area that lands on the output, and that area with the windows' reach.
    foundation::SRECT area { sourceRect.xmin - ex, sourceRect.xmin - ex + outputWidth, sourceRect.ymin - ey,
        sourceRect.ymin - ey + outputHeight };
    foundation::SRECT reached { area.xmin - ex - 1, area.xmax + ex + 1, area.ymin - ey - 1, area.ymax + ey + 1 };

    // In place when the output covers the whole destination and, for newer content, the
    // blur fits in half the output and the output would not rather be cut into bands.
    bool inPlace = covered == whole;
    if (inPlace && context.contentVersion >= 10) {
        int64_t sourceArea = int64_t(sourceRect.xmax - sourceRect.xmin) * (sourceRect.ymax - sourceRect.ymin);
        bool inside = output.xmin >= 0 && output.ymin >= 0 && output.xmax <= whole.xmax && output.ymax <= whole.ymax;
        bool banded = context.multiCore && sourceArea > 4000 && inside
            && m_rawBlurY * scale.y
                <= double(sourceRect.ymax - sourceRect.ymin) / double(std::max(context.idleWorkers, 0) + 1);
        inPlace = blurX <= outputWidth / 2.0 && blurY <= outputHeight / 2.0 && !banded;
    }
    if (inPlace) {
        foundation::SRECT outside[4];
        int count = rectSubtract(clip, area, outside);
        for (int i = 0; i < count; ++i) {
            foundation::SRECT cleared = movedBy(outside[i], output.xmin - area.xmin, output.ymin - area.ymin);
            bitmap::SRECT clearing = canvasRect(cleared);
            if (hasArea(cleared))
                destination->clearRect(&clearing);
        }
        copyReplacing(source, area, destination, { output.xmin, output.ymin });
        blurRect(destination, covered, destination, { covered.xmin, covered.ymin }, scale);
        return true;
    }

    // Through a temporary of the reached area: what lies outside clip stays transparent.
    int64_t temporaryWidth = int64_t(reached.xmax) - reached.xmin;
    int64_t temporaryHeight = int64_t(reached.ymax) - reached.ymin;
    if (temporaryWidth <= 0 || temporaryHeight <= 0 || temporaryWidth > INT32_MAX / 32
        || temporaryWidth * temporaryHeight > int64_t(INT32_MAX) / 4)
        return false;
    std::unique_ptr<bitmap::MemoryCanvas> temporary;
    try {
        temporary = std::make_unique<bitmap::MemoryCanvas>(
            nullptr, int32_t(temporaryWidth), int32_t(temporaryHeight), destination->format());
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!temporary->hasSurface())
        return false;
    foundation::SRECT valid = foundation::SRECT::intersect(reached, clip);
    if (hasArea(valid)) {
        CanvasBlitter(source).copyPixels(
            temporary.get(), valid, { valid.xmin - reached.xmin, valid.ymin - reached.ymin }, nullptr, nullptr, true);
    }
    foundation::SRECT all { 0, int32_t(temporaryWidth), 0, int32_t(temporaryHeight) };
    blurRect(temporary.get(), all, temporary.get(), { 0, 0 }, scale);
    foundation::SRECT inner { ex + 1, int32_t(temporaryWidth) - ex - 1, ey + 1, int32_t(temporaryHeight) - ey - 1 };
    CanvasBlitter(temporary.get()).copyPixels(destination, inner, { output.xmin, output.ymin }, nullptr, nullptr, true);
    return true;
}

// Colour matrices: each straight channel (colour un-premultiplied) becomes a row of the
// matrix times (red, green, blue, alpha) plus the row's offset. A matrix that only scales
// alpha by at most 1 scales the stored bytes with one multiply per channel pair; one whose
// rows keep every sum within 32 bits runs in integers with 11 fraction bits (truncating);
// any other in doubles (rounding to nearest).
class ColorMatrixFilter final : public SurfaceFilter {
public:
    explicit ColorMatrixFilter(const FilterRecord& record)
        : m_matrix(record.matrix)
        , m_route(colorMatrixRouteOf(record.matrix))
    {
        if (m_route == ColorMatrixRoute::Integer) {
            for (size_t i = 0; i < 20; ++i)
                m_integer[i] = int32_t(std::lrintf(m_matrix[i] * 2048));
        }
        uint32_t opaque = 0xFF000000u | offsetByte(4) << 16 | offsetByte(9) << 8 | offsetByte(14);
        m_transparentResult = foundation::scalePixelByAlpha(opaque, offsetByte(19));
    }
    int32_t outset() const override { return 0; }
    // Each pixel from itself alone.
    bool localReach(FilterScale, LocalReach& out) const override
    {
        out = {};
        return true;
    }
    void apply(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height) override
    {
        applyInBands(pixels, rowBytes, width, height, nullptr);
    }
    void applyInBands(
        uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height, bitmap::BandWorkers* workers) override
    {
        runInBands(workers, width, height, BandSplit::AboveThreshold, [&](int32_t firstRow, int32_t endRow) {
            for (int32_t y = firstRow; y < endRow; ++y) {
                uint32_t* row = rowOf(pixels, rowBytes, y);
                for (int32_t x = 0; x < width; ++x)
                    row[x] = map(row[x]);
            }
        });
    }

private:
    uint32_t offsetByte(size_t index) const { return uint32_t(std::clamp(roundedOrZero(m_matrix[index]), 0L, 255L)); }
    static long roundedOrZero(double value) { return std::isnan(value) ? 0 : std::lrint(std::clamp(value, -1e9, 1e9)); }

    uint32_t map(uint32_t stored) const
    {
        if (m_route == ColorMatrixRoute::AlphaOnly) {
            uint32_t f = uint32_t(m_matrix[18] * 256);
            return (((stored & 0x00FF00FFu) * f >> 8) & 0x00FF00FFu)
                | (((stored >> 8) & 0x00FF00FFu) * f & 0xFF00FF00u);
        }
        if (stored == 0)
            return m_transparentResult;
        uint32_t s = foundation::unpremultiplyPixel(stored);
        int32_t in[4]
            = { int32_t(channel(s, 16)), int32_t(channel(s, 8)), int32_t(channel(s, 0)), int32_t(channel(s, 24)) };
        uint32_t out[4];
        for (size_t r = 0; r < 4; ++r) {
            if (m_route == ColorMatrixRoute::Integer) {
                const int32_t* k = &m_integer[r * 5];
                int32_t c = k[0] * in[0] + k[1] * in[1] + k[2] * in[2] + k[3] * in[3] + k[4];
                out[r] = c < 0 ? 0 : c < 0x80000 ? uint32_t(c >> 11) : 255;
                continue;
            }
            const float* m = &m_matrix[r * 5];
            double c = double(m[0]) * in[0] + double(m[1]) * in[1] + double(m[2]) * in[2] + double(m[3]) * in[3] + m[4];
            out[r] = uint32_t(std::clamp(roundedOrZero(c), 0L, 255L));
        }
        uint32_t opaque = 0xFF000000u | out[0] << 16 | out[1] << 8 | out[2];
        return out[3] == 255 ? opaque : foundation::scalePixelByAlpha(opaque, out[3]);
    }

    std::array<float, 20> m_matrix;
    ColorMatrixRoute m_route;
    std::array<int32_t, 20> m_integer {};
    uint32_t m_transparentResult { 0 };
};

uint32_t premultipliedPixel(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha)
{
    auto scale = [&](uint32_t value) { return (value * alpha + 127) / 255; };
    return alpha << 24 | scale(red) << 16 | scale(green) << 8 | scale(blue);
}

// A straight 0xAARRGGBB colour, premultiplied.
uint32_t premultipliedColour(uint32_t argb)
{
    return premultipliedPixel(channel(argb, 16), channel(argb, 8), channel(argb, 0), channel(argb, 24));
}

} // namespace

std::array<uint32_t, 256> gradientFilterRamp(const FilterRecord& f)
{
    std::array<uint32_t, 256> ramp {};
    size_t stops = std::min(f.ratios.size(), f.gradientColours.size());
    if (stops == 0)
        return ramp;
    for (int32_t i = 0; i < 256; ++i) {
        size_t next = 0;
        while (next < stops && f.ratios[next] < i)
            ++next;
        uint32_t colour;
        if (next == 0 || next == stops) {
            colour = f.gradientColours[next == 0 ? 0 : stops - 1];
        } else {
            int32_t from = f.ratios[next - 1], to = f.ratios[next];
            double t = to > from ? double(i - from) / (to - from) : 1.0;
            colour = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                double a = channel(f.gradientColours[next - 1], shift), b = channel(f.gradientColours[next], shift);
                colour |= uint32_t(std::lround(a + (b - a) * t)) << shift;
            }
        }
        ramp[size_t(i)] = premultipliedColour(colour);
    }
    return ramp;
}

namespace {

// e over d in premultiplied form, the destination's lanes scaled by 256 - e's alpha.
uint32_t effectOver(uint32_t e, uint32_t d)
{
    uint32_t keep = 256 - (e >> 24);
    uint32_t low = ((d & 0x00FF00FFu) * keep >> 8) & 0x00FF00FFu;
    uint32_t high = ((d >> 8) & 0x00FF00FFu) * keep & 0xFF00FF00u;
    return (low | high) + e;
}

// Drop shadows, glows, bevels and their gradient forms: the object's alpha (its complement
// for inner shadows and glows) in a byte plane with margins, blurred by the box passes,
// sampled bilinearly at the sub-pixel offset (bevels on both sides, the difference choosing
// highlight or shadow), turned into a colour (the strength scaling one colour, or indexing
// the gradient's ramp) and composited with the object as the inner, knockout, hideObject
// and full flags say. The output pixel (x, y) lies over the object pixel (x, y): the pixels
// hold the object with room for the effect around it.
class ShadowFamilyFilter final : public SurfaceFilter {
public:
    ShadowFamilyFilter(const FilterRecord& record, FilterScale scale)
        : m_record(record)
        , m_blurX(effectiveBlur(clampedBlur(record.blurX), scale.x))
        , m_blurY(effectiveBlur(clampedBlur(record.blurY), scale.y))
        , m_quality(std::clamp(record.passes, 0, 31))
        , m_offset(shadowOffsetOf(record.angle, record.distance, scale.x, scale.y))
    {
        // Strengths are 8.8 fixed point of at most 255.996; the products with a mask value then
        // stay within 32 bits.
        m_record.strength = std::clamp(record.strength, 0, 65535);
        m_bevel = record.kind == FilterKind::Bevel || record.kind == FilterKind::GradientBevel;
        m_twoColour = record.kind == FilterKind::Bevel || record.kind == FilterKind::GradientGlow
            || record.kind == FilterKind::GradientBevel;
        if (record.kind == FilterKind::GradientGlow || record.kind == FilterKind::GradientBevel)
            m_ramp = gradientFilterRamp(record);
        m_c1 = foundation::scalePixelByAlpha(record.colour | 0xFF000000u, record.colour >> 24);
        m_c2 = foundation::scalePixelByAlpha(record.shadowColour | 0xFF000000u, record.shadowColour >> 24);
        float reach = filterQualityReach(m_quality);
        m_marginX = int32_t(std::lrint((m_blurX * reach + 1) * 0.5));
        m_marginY = int32_t(std::lrint((m_blurY * reach + 1) * 0.5));
    }
    int32_t outset() const override
    {
        // Inner effects stay within the object.
        if (m_record.inner)
            return 0;
        int64_t x = int64_t(m_marginX) + std::abs(int64_t(m_offset.ix));
        int64_t y = int64_t(m_marginY) + std::abs(int64_t(m_offset.iy));
        return int32_t(std::min<int64_t>(std::max(x, y), INT32_MAX));
    }
    // The blurred plane around the pixel moved by the offset (both ways for bevels), one more
    // for its sub-pixel mix; the plane's blur weighs alike in runs of its span.
    bool localReach(FilterScale, LocalReach& out) const override
    {
        blurLocalReach(m_blurX, m_quality, out.x, out.spanX);
        blurLocalReach(m_blurY, m_quality, out.y, out.spanY);
        out.x += 2 * std::abs(int64_t(m_offset.ix)) + 2;
        out.y += 2 * std::abs(int64_t(m_offset.iy)) + 2;
        return true;
    }
    void apply(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height) override
    {
        applyInBands(pixels, rowBytes, width, height, nullptr);
    }
    void applyInBands(
        uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height, bitmap::BandWorkers* workers) override
    {
        if (width <= 0 || height <= 0)
            return;
        // The object as it was: the effect is composited with it.
        std::vector<uint32_t> object(size_t(width) * size_t(height));
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(&object[size_t(y) * size_t(width)], rowOf(pixels, rowBytes, y), size_t(width) * 4);
        std::vector<uint8_t> plane;
        int32_t planeWidth = 0, originX = 0, originY = 0;
        if (!blurredPlane(object, width, height, plane, planeWidth, originX, originY, workers))
            return;
        const ShadowOffset& o = m_offset;
        int32_t fx = o.fx, fy = o.fy;
        int32_t wb = ((256 - fx) * fy) >> 8, wc = ((256 - fy) * fx) >> 8, wd = ((256 - fy) * (256 - fx)) >> 8;
        int32_t wa = 256 - wb - wc - wd;
        int32_t planeHeight = int32_t(plane.size() / size_t(planeWidth));
        auto sample = [&](int64_t x, int64_t y, int32_t w00, int32_t w10, int32_t w01, int32_t w11) -> int32_t {
            if (x < 0 || y < 0 || x + 1 >= planeWidth || y + 1 >= planeHeight)
                return 0;
            const uint8_t* top = &plane[size_t(y) * size_t(planeWidth) + size_t(x)];
            const uint8_t* bottom = top + planeWidth;
            if (top[0] == top[1] && top[0] == bottom[0] && top[0] == bottom[1])
                return top[0];
            return (w00 * top[0] + w10 * top[1] + w01 * bottom[0] + w11 * bottom[1]) >> 8;
        };
        // The plane is shared and only read: each band samples it for its own rows.
        bool objectOnTop = !m_record.knockout && !m_record.inner && m_record.compositeSource && !m_record.onTop;
        runInBands(workers, width, height, BandSplit::AboveThreshold, [&](int32_t firstRow, int32_t endRow) {
            for (int32_t j = firstRow; j < endRow; ++j) {
                uint32_t* row = rowOf(pixels, rowBytes, j);
                const uint32_t* objectRow = &object[size_t(j) * size_t(width)];
                int32_t previous = INT32_MIN;
                uint32_t e = 0;
                for (int32_t i = 0; i < width; ++i) {
                    int64_t x = int64_t(originX) + i, y = int64_t(originY) + j;
                    int32_t v;
                    if (!m_bevel) {
                        v = sample(x, y, wa, wb, wc, wd);
                    } else {
                        int32_t s1
                            = sample(x + o.ix + std::abs(o.ix) + 1, y + o.iy + std::abs(o.iy) + 1, wd, wc, wb, wa);
                        int32_t s2 = sample(x + std::abs(o.ix) - o.ix, y + std::abs(o.iy) - o.iy, wa, wb, wc, wd);
                        v = s1 - s2;
                    }
                    if (v != previous) {
                        e = effectColour(v);
                        previous = v;
                    }
                    row[i] = composite(e, row[i], objectRow[i]);
                }
                // The object on top of its outer shadow or glow.
                if (objectOnTop) {
                    for (int32_t i = 0; i < width; ++i)
                        row[i] = effectOver(objectRow[i], row[i]);
                }
            }
        });
    }

private:
    // The plane of the object's alpha with margins for the blur and the offset, blurred;
    // origin is the plane position that holds the object pixel one left of and one above
    // output pixel (0, 0) moved back by the offset.
    bool blurredPlane(const std::vector<uint32_t>& object, int32_t width, int32_t height, std::vector<uint8_t>& plane,
        int32_t& planeWidth, int32_t& originX, int32_t& originY, bitmap::BandWorkers* workers) const
    {
        ShadowPlaneLayout layout;
        if (!shadowPlaneLayoutOf(m_offset, m_bevel, width, height, m_marginX, m_marginY, m_blurY, layout))
            return false;
        const int64_t w = layout.width, h = layout.height, px0 = layout.x0, py0 = layout.y0;
        const int64_t mx = layout.marginX, my = layout.marginY;
        bool invert = m_record.inner && !m_twoColour;
        plane.assign(size_t(w * h), invert ? 0xFF : 0x00);
        // The object's alpha where the plane covers the object.
        int64_t x0 = std::max<int64_t>(px0, 0), x1 = std::min<int64_t>(px0 + w, width);
        for (int64_t y = std::max<int64_t>(py0, 0); y < std::min<int64_t>(py0 + h, height) && x0 < x1; ++y) {
            // Indexed from the first covered pixel: the plane may start right of the object.
            uint8_t* out = &plane[size_t((y - py0) * w + (x0 - px0))];
            const uint32_t* in = &object[size_t(y) * size_t(width) + size_t(x0)];
            for (int64_t x = 0; x < x1 - x0; ++x)
                out[x] = uint8_t(invert ? 255 - (in[x] >> 24) : in[x] >> 24);
        }
        // Quality 0 leaves the plane as it is (a pass of no quality writes nothing).
        if ((m_blurX > 1.00001 || m_blurY > 1.00001) && m_quality >= 1) {
            // Each row of a pass is blurred alone and lands in its own column: bands of rows over
            // the workers write what one thread writes.
            std::vector<uint8_t> transposed(plane.size());
            runInBands(workers, int32_t(w), int32_t(h), BandSplit::AboveThreshold, [&](int32_t first, int32_t end) {
                blurAlphaPass(plane.data() + int64_t(first) * w, w, transposed.data() + first, h, int32_t(w),
                    end - first, m_quality, m_blurX);
            });
            runInBands(workers, int32_t(h), int32_t(w), BandSplit::AboveThreshold, [&](int32_t first, int32_t end) {
                blurAlphaPass(transposed.data() + int64_t(first) * h, h, plane.data() + first, w, int32_t(h),
                    end - first, m_quality, m_blurY);
            });
        }
        planeWidth = int32_t(w);
        originX = int32_t(mx);
        originY = int32_t(my);
        return true;
    }

    uint32_t effectColour(int32_t v) const
    {
        int32_t strength = m_record.strength;
        switch (m_record.kind) {
        case FilterKind::GradientGlow:
            return m_ramp[size_t(std::clamp((strength * v) >> 8, 0, 255))];
        case FilterKind::GradientBevel:
            return m_ramp[size_t(std::clamp((((strength * v) >> 8) + 256) / 2, 0, 255))];
        default:
            if (v >= 0)
                return foundation::scalePixelByAlpha(m_c1, uint32_t(std::min((strength * v) >> 8, 255)));
            return foundation::scalePixelByAlpha(m_c2, uint32_t(std::min((strength * -v) >> 8, 255)));
        }
    }

    // The output pixel from the effect colour, what the output holds now (the object) and
    // the object pixel under it.
    uint32_t composite(uint32_t e, uint32_t d, uint32_t o) const
    {
        const FilterRecord& r = m_record;
        if (!r.inner && !r.knockout)
            return m_twoColour && r.onTop ? effectOver(e, d) : e;
        if (!r.inner)
            return m_twoColour && r.onTop ? e : foundation::scalePixelByAlpha(e, 255 - (o >> 24));
        if (!r.compositeSource || r.knockout)
            return foundation::scalePixelByAlpha(e, o >> 24);
        if ((d >> 24) == 255)
            return effectOver(e, d);
        uint32_t u = foundation::unpremultiplyPixel(d) | 0xFF000000u;
        return foundation::scalePixelByAlpha(effectOver(e, u), d >> 24);
    }


    FilterRecord m_record;
    double m_blurX;
    double m_blurY;
    int32_t m_quality;
    ShadowOffset m_offset;
    bool m_bevel { false };
    // Bevel and the gradient filters: drawn over the object when full, never inverted.
    bool m_twoColour { false };
    std::array<uint32_t, 256> m_ramp {};
    uint32_t m_c1 { 0 };
    uint32_t m_c2 { 0 };
    int32_t m_marginX { 0 };
    int32_t m_marginY { 0 };
};

// Convolutions: each output channel is the weighted sum of the straight (un-premultiplied)
// channels under the kernel (its centre at column matrixX / 2, row matrixY / 2, not mirrored),
// times the divisor's reciprocal, plus the bias less 0.499, rounded: an exact mean stays that
// value. Beyond the readable pixels the edge pixels repeat (clamp) or the filter's straight
// colour counts. With preserveAlpha the alpha is the centre pixel's, else the sum of alphas.
// Script setters keep the sizes within 15; a movie record may give up to 255 of each, and the
// whole kernel it gives is used, element (column, row) at row x matrixX + column.
class ConvolutionFilter final : public SurfaceFilter {
public:
    explicit ConvolutionFilter(const FilterRecord& record)
        : m_columns(std::clamp(record.matrixX, 0, kConvolutionSideLimit))
        , m_rows(std::clamp(record.matrixY, 0, kConvolutionSideLimit))
        , m_bias(std::isfinite(record.bias) ? record.bias - 0.499f : -0.499f)
        , m_preserveAlpha(record.preserveAlpha)
        , m_clamp(record.clamp)
        , m_colour(record.colour)
    {
        // A divisor of 0 (or not a number) would make every colour infinite: it divides by 1.
        m_reciprocal = std::isfinite(record.divisor) && record.divisor != 0 ? 1.0f / record.divisor : 1.0f;
        for (int32_t row = 0; row < m_rows; ++row) {
            for (int32_t column = 0; column < m_columns; ++column) {
                size_t index = size_t(row) * size_t(m_columns) + size_t(column);
                float weight = index < record.kernel.size() ? record.kernel[index] : 0.0f;
                if (std::isfinite(weight) && weight != 0)
                    m_taps.push_back({ column, row, weight });
            }
        }
    }
    // The kernel spreads each pixel by half its size: the output covers the source grown by
    // matrixX / 2 on the left and right and matrixY / 2 at the top and bottom, pixels staying
    // where they were.
    int32_t outset() const override { return std::max(m_columns >> 1, m_rows >> 1); }
    // The kernel around the pixel: its centre at matrixX / 2, matrixY / 2.
    bool localReach(FilterScale, LocalReach& out) const override
    {
        out = {};
        out.x = std::max(m_columns >> 1, m_columns - 1 - (m_columns >> 1));
        out.y = std::max(m_rows >> 1, m_rows - 1 - (m_rows >> 1));
        return true;
    }
    bool computeBounds(const foundation::SRECT&, const foundation::SRECT& source, foundation::SRECT& out,
        int32_t multiplier, FilterScale) const override
    {
        int64_t ex = int64_t(m_columns >> 1) * multiplier, ey = int64_t(m_rows >> 1) * multiplier;
        return growRect(source, ex, ex, ey, ey, out);
    }
    // Every output pixel sums the source around it within clip: beyond clip the edge pixels
    // repeat (clamp) or the filter's colour shows, also outside the source rectangle.
    bool applyToCanvas(bitmap::Canvas* source, const foundation::SRECT& sourceRect, bitmap::Canvas* destination,
        const foundation::SRECT& destinationRect, const foundation::SRECT& clip, FilterScale scale,
        const FilterRouteContext& context) override
    {
        if (m_columns == 0 || m_rows == 0)
            return SurfaceFilter::applyToCanvas(source, sourceRect, destination, destinationRect, clip, scale, context);
        FilterBufferPlan plan;
        if (!source || !destination || !planOutputBuffer(*this, sourceRect, destinationRect, clip, scale, plan))
            return false;
        uint32_t format = destination->format();
        if (format != bitmap::kCanvasFormatOpaque32 && format != bitmap::kCanvasFormatPremultiplied32)
            return false;
        // The output with the kernel's reach around it, each pixel read as the sums read it; the
        // sums over the reach then never meet the buffer's edge.
        int32_t left = m_columns >> 1, top = m_rows >> 1;
        if (!growRect(plan.written, left, m_columns - 1 - left, top, m_rows - 1 - top, plan.buffer))
            return false;
        plan.readable = clip;
        foundation::SRECT valid = foundation::SRECT::intersect(clip, { 0, source->width(), 0, source->height() });
        foundation::SRECT inBuffer = foundation::SRECT::intersect(valid, plan.buffer);
        if (hasArea(inBuffer))
            inBuffer = movedBy(inBuffer, -plan.buffer.xmin, -plan.buffer.ymin);
        else
            inBuffer = foundation::SRECT::empty();
        bool opaque = format == bitmap::kCanvasFormatOpaque32;
        return filterThroughBuffer(source, destination, plan, [&](uint32_t* pixels, int32_t width, int32_t height) {
            convolve(reinterpret_cast<uint8_t*>(pixels), width * 4, width, height, context.workers, inBuffer, opaque);
        });
    }
    void apply(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height) override
    {
        applyInBands(pixels, rowBytes, width, height, nullptr);
    }
    void applyInBands(
        uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height, bitmap::BandWorkers* workers) override
    {
        convolve(pixels, rowBytes, width, height, workers, { 0, width, 0, height }, false);
    }

private:
    struct Tap {
        int32_t column;
        int32_t row;
        float weight;
    };

    // The pixels convolved in place; only those inside valid are read, the rest lie beyond the
    // edge. An opaque output keeps its colour channels whatever its alpha.
    void convolve(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height, bitmap::BandWorkers* workers,
        const foundation::SRECT& valid, bool opaqueOutput)
    {
        if (width <= 0 || height <= 0 || m_columns == 0 || m_rows == 0)
            return;
        // The straight channels with a border as wide as the kernel's reach on each side, so
        // that the sums never test an edge.
        int32_t left = m_columns / 2, top = m_rows / 2;
        int32_t paddedWidth = width + m_columns - 1, paddedHeight = height + m_rows - 1;
        // Made in bands too, all of it before any pixel is written.
        std::vector<uint32_t> straight(size_t(paddedWidth) * size_t(paddedHeight));
        bool readable = hasArea(valid);
        auto straighten = [&](int32_t firstRow, int32_t endRow) {
            for (int32_t y = firstRow; y < endRow; ++y) {
                int32_t fromY = readable ? std::clamp(y - top, valid.ymin, valid.ymax - 1) : 0;
                bool rowInside = y - top >= valid.ymin && y - top < valid.ymax;
                for (int32_t x = 0; x < paddedWidth; ++x) {
                    int32_t fromX = x - left;
                    bool inside = readable && rowInside && fromX >= valid.xmin && fromX < valid.xmax;
                    uint32_t& lane = straight[size_t(y) * size_t(paddedWidth) + size_t(x)];
                    if (inside || (m_clamp && readable)) {
                        int32_t clampedX = std::clamp(fromX, valid.xmin, valid.xmax - 1);
                        lane = foundation::unpremultiplyPixel(rowOf(pixels, rowBytes, fromY)[clampedX]);
                    } else {
                        lane = m_colour;
                    }
                }
            }
        };
        runInBands(workers, paddedWidth, paddedHeight, BandSplit::AboveThreshold, straighten);
        auto byte = [](float value) -> uint32_t {
            if (!(value > 0))
                return 0;
            return value >= 255 ? 255 : uint32_t(std::clamp(std::lrintf(value), 0L, 255L));
        };
        runInBands(workers, width, height, BandSplit::AboveThreshold, [&](int32_t firstRow, int32_t endRow) {
            for (int32_t y = firstRow; y < endRow; ++y) {
                uint32_t* row = rowOf(pixels, rowBytes, y);
                for (int32_t x = 0; x < width; ++x) {
                    float sum[4] = { 0, 0, 0, 0 };
                    for (const Tap& tap : m_taps) {
                        uint32_t p = straight[size_t(y + tap.row) * size_t(paddedWidth) + size_t(x + tap.column)];
                        sum[0] += tap.weight * float(channel(p, 16));
                        sum[1] += tap.weight * float(channel(p, 8));
                        sum[2] += tap.weight * float(channel(p, 0));
                        sum[3] += tap.weight * float(channel(p, 24));
                    }
                    uint32_t opaque = 0xFF000000u | byte(m_bias + m_reciprocal * sum[0]) << 16
                        | byte(m_bias + m_reciprocal * sum[1]) << 8 | byte(m_bias + m_reciprocal * sum[2]);
                    if (opaqueOutput) {
                        row[x] = opaque;
                        continue;
                    }
                    uint32_t alpha = m_preserveAlpha
                        ? channel(straight[size_t(y + top) * size_t(paddedWidth) + size_t(x + left)], 24)
                        : byte(m_bias + m_reciprocal * sum[3]);
                    row[x] = alpha == 255 ? opaque : foundation::scalePixelByAlpha(opaque, alpha);
                }
            }
        });
    }

    int32_t m_columns;
    int32_t m_rows;
    float m_bias;
    bool m_preserveAlpha;
    bool m_clamp;
    uint32_t m_colour;
    float m_reciprocal { 1 };
    std::vector<Tap> m_taps;
};

} // namespace

// The shift of the channel a selector picks in an 0xAARRGGBB word; -1 for a selector that
// is none of the four single channels (that axis does not move).
int displacementChannelShift(uint32_t component)
{
    switch (component) {
    case kChannelRed:
        return 16;
    case kChannelGreen:
        return 8;
    case kChannelBlue:
        return 0;
    case kChannelAlpha:
        return 24;
    default:
        return -1;
    }
}
// The map point at the device scale, whole pixels.
int64_t displacementPointAtScale(int32_t point, double scale)
{
    return scale == 1 ? point : int64_t(std::trunc(std::clamp(scale * point, -4e9, 4e9)));
}
// The map drawn at the device scale, trunc(scale x size + 0.99) a side, each pixel the
// map's pixel under its centre (the map stretched by (size + 1) / map size, unsmoothed).
static std::shared_ptr<bitmap::Canvas> scaledDisplacementMap(
    const std::shared_ptr<bitmap::Canvas>& original, FilterScale scale)
{
    bitmap::Canvas& map = *original;
    auto side = [](double factor, int32_t size) {
        double scaled = std::trunc(factor * size + 0.99);
        return std::isfinite(scaled) ? int32_t(std::clamp(scaled, 0.0, 8191.0)) : 0;
    };
    int32_t width = side(scale.x, map.width()), height = side(scale.y, map.height());
    if (width == map.width() && height == map.height())
        return original;
    auto copy = std::make_shared<bitmap::MemoryCanvas>(nullptr, width, height, map.format());
    if (width <= 0 || height <= 0 || !copy->lock(nullptr))
        return nullptr;
    if (!map.lock(nullptr)) {
        copy->unlock(0);
        return nullptr;
    }
    for (int32_t y = 0; y < height; ++y) {
        int32_t fromY = std::min(int32_t((y + 0.5) * map.height() / (height + 1)), map.height() - 1);
        for (int32_t x = 0; x < width; ++x) {
            int32_t fromX = std::min(int32_t((x + 0.5) * map.width() / (width + 1)), map.width() - 1);
            rowOf(copy->getBits(), copy->getRowBytes(), y)[x]
                = rowOf(map.getBits(), map.getRowBytes(), fromY)[fromX];
        }
    }
    map.unlock(0);
    copy->unlock(0);
    return copy;
}
// A scale as the 1/256 pixels a full channel swing of 256 moves by (8 fraction bits).
int64_t displacementFactorOf(double scale)
{
    double factor = double(scale) * 256;
    return std::isfinite(factor) ? int64_t(std::trunc(std::clamp(factor, -2147483648.0, 2147483647.0))) : 0;
}

std::shared_ptr<bitmap::Canvas> displacementMapAtScale(const std::shared_ptr<bitmap::Canvas>& map, FilterScale scale)
{
    if (!map || (scale.x == 1 && scale.y == 1))
        return map;
    return scaledDisplacementMap(map, scale);
}

uint32_t straightDisplacementMapPixel(const bitmap::Canvas& map, int32_t x, int32_t y)
{
    uint32_t pixel = rowOf(map.getBits(), map.getRowBytes(), y)[x];
    if (map.format() == bitmap::kCanvasFormatOpaque32)
        return pixel | 0xFF000000u;
    return foundation::unpremultiplyPixel(pixel);
}

namespace {

// Displacement maps: each pixel is taken from the source moved by the map's pixel over it
// (the map's top-left at the map point): a channel value v moves it by (v - 128) x scale /
// 256 pixels in 8-bit fixed point, the fraction mixing four source pixels. Pixels the map
// does not cover stay where they are; where the move leaves the source the mode decides.
class DisplacementMapFilter final : public SurfaceFilter {
public:
    DisplacementMapFilter(const FilterRecord& record, FilterScale scale)
        : m_record(record)
        , m_scale(scale)
        , m_map(record.displacement.map)
    {
    }
    int32_t outset() const override { return 0; }
    // Pixels move within the source: the output is the source, except that the colour mode
    // shows its colour around it as far as the map can move a pixel, and a source rectangle
    // short of clip reaches that far into clip.
    bool computeBounds(const foundation::SRECT& clip, const foundation::SRECT& source, foundation::SRECT& out,
        int32_t multiplier, FilterScale scale) const override
    {
        out = source;
        bool colourMode = m_record.displacement.mode == DisplacementMode::Color;
        if (!colourMode && source == clip)
            return true;
        std::pair<int32_t, int32_t> largest = largestMoves();
        auto reach = [multiplier](double factor, float mapScale, int32_t most) {
            double moved = factor * double(mapScale) * most * 0.00390625;
            if (!std::isfinite(moved))
                return int64_t(INT32_MAX);
            return int64_t(std::fabs(std::trunc(std::clamp(moved, -4e9, 4e9)))) * multiplier;
        };
        int64_t ex = reach(scale.x, m_record.displacement.scaleX, largest.first);
        int64_t ey = reach(scale.y, m_record.displacement.scaleY, largest.second);
        if (!growRect(source, ex, ex, ey, ey, out))
            return false;
        if (!colourMode)
            out = foundation::SRECT::intersect(out, clip);
        return true;
    }
    // The map lies at the map point in the source's coordinates; pixels are read from anywhere
    // in clip (wrapping and clamping at its edges), and in the colour mode what lies outside
    // clip shows the colour.
    bool applyToCanvas(bitmap::Canvas* source, const foundation::SRECT& sourceRect, bitmap::Canvas* destination,
        const foundation::SRECT& destinationRect, const foundation::SRECT& clip, FilterScale scale,
        const FilterRouteContext& context) override
    {
        FilterBufferPlan plan;
        if (!source || !destination || !hasArea(clip)
            || !planOutputBuffer(*this, sourceRect, destinationRect, clip, scale, plan))
            return false;
        plan.readable = clip;
        int64_t clipWidth = int64_t(clip.xmax) - clip.xmin, clipHeight = int64_t(clip.ymax) - clip.ymin;
        if (clipWidth * clipHeight > int64_t(INT32_MAX) / 4)
            return false;
        foundation::SRECT valid = foundation::SRECT::intersect(clip, { 0, source->width(), 0, source->height() });
        return filterThroughBuffer(source, destination, plan, [&](uint32_t* pixels, int32_t width, int32_t height) {
            if (m_record.displacement.mode == DisplacementMode::Color)
                fillOutside(pixels, width, height, movedBy(valid, -plan.buffer.xmin, -plan.buffer.ymin));
            // The source is read whole within clip (it stays locked while the buffer is filtered).
            std::vector<uint32_t> clipped(size_t(clipWidth) * size_t(clipHeight), 0);
            for (int32_t y = valid.ymin; hasArea(valid) && y < valid.ymax; ++y)
                readCanvasRow(*source, valid.xmin, y, valid.xmax - valid.xmin,
                    &clipped[size_t(y - clip.ymin) * size_t(clipWidth) + size_t(valid.xmin - clip.xmin)]);
            int64_t originX = int64_t(clip.xmin) - plan.buffer.xmin, originY = int64_t(clip.ymin) - plan.buffer.ymin;
            displace(reinterpret_cast<uint8_t*>(pixels), width * 4, width, height, context.workers,
                { clipped.data(), int32_t(clipWidth), int32_t(clipHeight), originX, originY,
                    { 0, int32_t(clipWidth), 0, int32_t(clipHeight) } });
        });
    }
    void apply(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height) override
    {
        applyInBands(pixels, rowBytes, width, height, nullptr);
    }
    void applyInBands(
        uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height, bitmap::BandWorkers* workers) override
    {
        applyInCache(pixels, rowBytes, width, height, { 0, width, 0, height }, m_scale, workers);
    }
    // On the renderer's cache the input is the clip: moves wrap and clamp at its edges, the map
    // lies at the map point from its corner, and in the colour mode the margin the bounds added
    // around it shows the colour. A run over part of the cache holds only part of the input:
    // the clip keeps its place and size, and reads beyond what the part holds give 0 (only in
    // output pixels nearer the part's edges than the largest move, which the caller drops).
    void applyInCache(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height, const foundation::SRECT& input,
        FilterScale, bitmap::BandWorkers* workers) override
    {
        foundation::SRECT held = foundation::SRECT::intersect(input, { 0, width, 0, height });
        int64_t clipWidth = int64_t(input.xmax) - input.xmin, clipHeight = int64_t(input.ymax) - input.ymin;
        if (width <= 0 || height <= 0 || !hasArea(held) || clipWidth > INT32_MAX || clipHeight > INT32_MAX)
            return;
        int32_t heldWidth = held.xmax - held.xmin, heldHeight = held.ymax - held.ymin;
        std::vector<uint32_t> source(size_t(heldWidth) * size_t(heldHeight));
        for (int32_t y = 0; y < heldHeight; ++y)
            std::memcpy(&source[size_t(y) * size_t(heldWidth)], rowOf(pixels, rowBytes, held.ymin + y) + held.xmin,
                size_t(heldWidth) * 4);
        if (m_record.displacement.mode == DisplacementMode::Color) {
            for (int32_t y = 0; y < height; ++y)
                fillOutside(rowOf(pixels, rowBytes, y), width, 1, movedBy(input, 0, -y));
        }
        displace(pixels, rowBytes, width, height, workers,
            { source.data(), int32_t(clipWidth), int32_t(clipHeight), input.xmin, input.ymin,
                movedBy(held, -input.xmin, -input.ymin) });
    }
    // A move reaches at most the largest channel distance times the scale, in whole pixels
    // rounded out, and one more pixel for the neighbours its fraction mixes in. A wrapping
    // move reaches across the clip; and once the map's pixels changed, every output pixel may
    // have: both run whole.
    bool localReach(FilterScale, LocalReach& out) const override
    {
        const DisplacementSettings& d = m_record.displacement;
        bitmap::Canvas* map = d.map.get();
        if (d.mode == DisplacementMode::Wrap || (map && map->pixelGeneration() != m_ranOnGeneration))
            return false;
        std::pair<int32_t, int32_t> largest = largestMoves();
        auto reach = [](double scale, int32_t most) {
            int64_t factor = displacementFactorOf(scale);
            return ((factor < 0 ? -factor : factor) * most >> 16) + 2;
        };
        out = { reach(m_scale.x * d.scaleX, largest.first), reach(m_scale.y * d.scaleY, largest.second), 0, 0 };
        return true;
    }

private:
    // Where a displacement reads: its clip's size and where the clip's top-left lies in the
    // output, and the pixels held of it (the rectangle held, in the clip's coordinates), row by
    // row.
    struct ClipPixels {
        const uint32_t* pixels;
        int32_t width;
        int32_t height;
        int64_t originX;
        int64_t originY;
        foundation::SRECT held;
    };

    // The colour mode's colour over every pixel of a width x height block outside valid.
    void fillOutside(uint32_t* pixels, int32_t width, int32_t height, const foundation::SRECT& valid) const
    {
        uint32_t colour = foundation::scalePixelByAlpha(
            m_record.displacement.color | 0xFF000000u, m_record.displacement.color >> 24);
        for (int32_t j = 0; j < height; ++j) {
            for (int32_t i = 0; i < width; ++i) {
                if (!hasArea(valid) || i < valid.xmin || i >= valid.xmax || j < valid.ymin || j >= valid.ymax)
                    pixels[size_t(j) * size_t(width) + size_t(i)] = colour;
            }
        }
    }

    // The largest distance from 128 of the map's x and y channels (straight values), measured
    // again once the map's pixels changed (the pass is made again when the settings change).
    std::pair<int32_t, int32_t> largestMoves() const
    {
        bitmap::Canvas* map = m_record.displacement.map.get();
        if (m_measured && (!map || map->pixelGeneration() == m_measuredGeneration))
            return m_largest;
        m_measured = true;
        m_largest = { 0, 0 };
        if (!map || !map->lock(nullptr))
            return m_largest;
        m_measuredGeneration = map->pixelGeneration();
        int shiftX = displacementChannelShift(m_record.displacement.componentX);
        int shiftY = displacementChannelShift(m_record.displacement.componentY);
        for (int32_t y = 0; y < map->height(); ++y) {
            for (int32_t x = 0; x < map->width(); ++x) {
                uint32_t pixel = straightDisplacementMapPixel(*map, x, y);
                if (shiftX >= 0)
                    m_largest.first = std::max(m_largest.first, std::abs(int32_t(channel(pixel, shiftX)) - 128));
                if (shiftY >= 0)
                    m_largest.second = std::max(m_largest.second, std::abs(int32_t(channel(pixel, shiftY)) - 128));
            }
        }
        map->unlock(0);
        return m_largest;
    }

    // Every pixel under the map (its top-left at the map point from the clip's corner) moves by
    // its channels' distances from 128 times the scales, in 1/256 pixels: the whole part picks
    // the clip's pixel, the fraction mixes it with its right, lower and lower-right neighbours.
    // Output pixel (x, y) is the clip's (x - originX, y - originY); pixels off the map keep what
    // the output holds.
    void displace(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height, bitmap::BandWorkers* workers,
        const ClipPixels& clip)
    {
        if (const std::shared_ptr<bitmap::Canvas>& original = m_record.displacement.map)
            m_ranOnGeneration = original->pixelGeneration();
        bitmap::Canvas* map = mapToRead();
        if (!map || width <= 0 || height <= 0 || clip.width <= 0 || clip.height <= 0 || !map->lock(nullptr))
            return;
        const DisplacementSettings& d = m_record.displacement;
        int64_t kx = displacementFactorOf(m_scale.x * d.scaleX), ky = displacementFactorOf(m_scale.y * d.scaleY);
        int shiftX = displacementChannelShift(d.componentX), shiftY = displacementChannelShift(d.componentY);
        uint32_t colour = foundation::scalePixelByAlpha(d.color | 0xFF000000u, d.color >> 24);
        int32_t mapWidth = map->width(), mapHeight = map->height();
        const int64_t clipWidth = clip.width, clipHeight = clip.height;
        const int64_t mapPointX = clip.originX + displacementPointAtScale(d.mapPointX, m_scale.x);
        const int64_t mapPointY = clip.originY + displacementPointAtScale(d.mapPointY, m_scale.y);
        auto fetch = [&](int64_t x, int64_t y) -> uint32_t {
            switch (d.mode) {
            case DisplacementMode::Wrap:
                x = ((x % clipWidth) + clipWidth) % clipWidth;
                y = ((y % clipHeight) + clipHeight) % clipHeight;
                break;
            case DisplacementMode::Color:
                if (x < 0 || y < 0 || x >= clipWidth || y >= clipHeight)
                    return colour;
                break;
            default:
                x = std::clamp<int64_t>(x, 0, clipWidth - 1);
                y = std::clamp<int64_t>(y, 0, clipHeight - 1);
                break;
            }
            if (x < clip.held.xmin || x >= clip.held.xmax || y < clip.held.ymin || y >= clip.held.ymax)
                return 0u;
            return clip.pixels[size_t(y - clip.held.ymin) * size_t(clip.held.xmax - clip.held.xmin)
                + size_t(x - clip.held.xmin)];
        };
        // Always in bands: every band reads the clip's copy and the locked map.
        runInBands(workers, width, height, BandSplit::Always, [&](int32_t firstRow, int32_t endRow) {
            for (int32_t y = firstRow; y < endRow; ++y) {
                uint32_t* row = rowOf(pixels, rowBytes, y);
                int64_t mapY = y - mapPointY;
                if (mapY < 0 || mapY >= mapHeight)
                    continue;
                for (int32_t x = 0; x < width; ++x) {
                    int64_t mapX = x - mapPointX;
                    if (mapX < 0 || mapX >= mapWidth)
                        continue;
                    uint32_t m = straightDisplacementMapPixel(*map, int32_t(mapX), int32_t(mapY));
                    int64_t dx = shiftX < 0 ? 0 : ((int64_t(channel(m, shiftX)) - 128) * kx) >> 8;
                    int64_t dy = shiftY < 0 ? 0 : ((int64_t(channel(m, shiftY)) - 128) * ky) >> 8;
                    int64_t atX = x - clip.originX, atY = y - clip.originY;
                    int64_t fromX = atX + (dx >> 8), fromY = atY + (dy >> 8);
                    if (d.mode == DisplacementMode::Ignore) {
                        if (fromX < 0 || fromX >= clipWidth)
                            fromX = atX;
                        if (fromY < 0 || fromY >= clipHeight)
                            fromY = atY;
                    }
                    uint32_t fx = uint32_t(dx & 0xFF), fy = uint32_t(dy & 0xFF);
                    uint32_t p00 = fetch(fromX, fromY);
                    if (!fx && !fy) {
                        row[x] = p00;
                        continue;
                    }
                    uint32_t p10 = fetch(fromX + 1, fromY), p01 = fetch(fromX, fromY + 1);
                    uint32_t p11 = fetch(fromX + 1, fromY + 1);
                    uint32_t w00 = ((256 - fy) * (256 - fx)) >> 8, w10 = ((256 - fy) * fx) >> 8;
                    uint32_t w01 = (fy * (256 - fx)) >> 8, w11 = (fy * fx) >> 8;
                    uint32_t out = 0;
                    for (int shift = 0; shift < 32; shift += 8) {
                        uint32_t c = w00 * channel(p00, shift) + w10 * channel(p10, shift) + w01 * channel(p01, shift)
                            + w11 * channel(p11, shift);
                        out |= ((c >> 8) & 0xFF) << shift;
                    }
                    row[x] = out;
                }
            }
        });
        map->unlock(0);
    }

    // The map displace reads. At a device scale the map is resampled to cover the scaled
    // object, and its moves are scaled with it (the largest move is still measured on the map
    // itself); the copy is kept from pass to pass and made again once the map's pixels changed.
    bitmap::Canvas* mapToRead()
    {
        const std::shared_ptr<bitmap::Canvas>& original = m_record.displacement.map;
        if (!original || (m_scale.x == 1 && m_scale.y == 1))
            return original.get();
        if (!m_map || m_map == original || m_mapGeneration != original->pixelGeneration()) {
            m_map = displacementMapAtScale(original, m_scale);
            m_mapGeneration = original->pixelGeneration();
        }
        return m_map.get();
    }
    FilterRecord m_record;
    FilterScale m_scale;
    // The map displace reads: the record's, or its copy at the device scale made when the
    // record's pixels were at m_mapGeneration.
    std::shared_ptr<bitmap::Canvas> m_map;
    uint64_t m_mapGeneration { 0 };
    mutable bool m_measured { false };
    mutable uint64_t m_measuredGeneration { 0 };
    mutable std::pair<int32_t, int32_t> m_largest { 0, 0 };
    // The map's pixels as the last run read them: a run over part of the cache needs the same.
    uint64_t m_ranOnGeneration { 0 };
};

// Shader filters: the program runs over every pixel of the output, sampling the input as
// texture 1, which is the input with a transparent border of one pixel (so that linear sampling
// at the edges fades out); output pixel centres are its coordinates, and sampling at the same
// coordinates reads the same input pixel.
class ShaderSurfaceFilter final : public SurfaceFilter {
public:
    explicit ShaderSurfaceFilter(const FilterRecord& record)
        : m_program(record.program)
        , m_extension(record.extension)
    {
    }
    int32_t outset() const override
    {
        int32_t reach = *std::max_element(m_extension.begin(), m_extension.end());
        return std::clamp(reach, 0, 1024);
    }
    // From bitmap data the program runs over the output area (the destination rectangle moved
    // by the left and top extensions, within the destination) with the whole source canvas,
    // bordered, as texture 1: the pixel at destination column X has the coordinate X - left +
    // 0.5, and rows likewise, which reads the source pixel X - left.
    bool applyToCanvas(bitmap::Canvas* source, const foundation::SRECT&, bitmap::Canvas* destination,
        const foundation::SRECT& destinationRect, const foundation::SRECT&, FilterScale,
        const FilterRouteContext& context) override
    {
        if (!source || !destination || !m_program)
            return false;
        auto formatOk = [](uint32_t format) {
            return format == bitmap::kCanvasFormatOpaque32 || format == bitmap::kCanvasFormatPremultiplied32;
        };
        if (!formatOk(source->format()) || !formatOk(destination->format()))
            return false;
        int32_t left = m_extension[0], top = m_extension[2];
        foundation::SRECT moved;
        if (!growRect(destinationRect, -int64_t(left), int64_t(left), -int64_t(top), int64_t(top), moved))
            return false;
        foundation::SRECT area
            = foundation::SRECT::intersect(moved, { 0, destination->width(), 0, destination->height() });
        if (!hasArea(area))
            return true;
        int32_t width = source->width(), height = source->height();
        if (width > kLargestTexture - 2 || height > kLargestTexture - 2 || area.xmax - area.xmin > kLargestTexture
            || area.ymax - area.ymin > kLargestTexture)
            return false;
        if (!source->lock(nullptr))
            return false;
        const int32_t paddedWidth = width + 2;
        std::vector<uint32_t> padded;
        try {
            padded.assign(size_t(paddedWidth) * size_t(height + 2), 0);
        } catch (const std::bad_alloc&) {
            source->unlock(0);
            return false;
        }
        for (int32_t y = 0; y < height; ++y)
            readCanvasRow(*source, 0, y, width, &padded[size_t(y + 1) * size_t(paddedWidth) + 1]);
        source->unlock(0);
        if (!destination->lock(nullptr))
            return false;
        int32_t rowBytes = destination->getRowBytes();
        bitmap::ShaderTextureTable textures {};
        textures[0] = { int16_t(area.xmax - area.xmin), int16_t(area.ymax - area.ymin),
            bitmap::ShaderTexture::formatWord(bitmap::ShaderPixelKind::Bytes, 4, uint32_t(rowBytes)),
            destination->getBits() + ptrdiff_t(rowBytes) * area.ymin + ptrdiff_t(area.xmin) * 4 };
        textures[1] = { int16_t(paddedWidth), int16_t(height + 2),
            bitmap::ShaderTexture::formatWord(bitmap::ShaderPixelKind::Bytes, 4, uint32_t(paddedWidth) * 4),
            reinterpret_cast<uint8_t*>(padded.data()) };
        runOverRows(textures, float(int64_t(area.xmin) - left), float(int64_t(area.ymin) - top), area.xmax - area.xmin,
            area.ymax - area.ymin, context.workers);
        destination->unlock(0);
        return true;
    }
    // The output reaches as far as the extension says on each side.
    bool computeBounds(const foundation::SRECT&, const foundation::SRECT& source, foundation::SRECT& out,
        int32_t multiplier, FilterScale) const override
    {
        return growRect(source, int64_t(m_extension[0]) * multiplier, int64_t(m_extension[1]) * multiplier,
            int64_t(m_extension[2]) * multiplier, int64_t(m_extension[3]) * multiplier, out);
    }
    void apply(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height) override
    {
        applyInCache(pixels, rowBytes, width, height, { 0, width, 0, height }, {}, nullptr);
    }
    // On the renderer's cache the program runs over the whole output with the input, bordered,
    // as texture 1, its coordinates counted from the input's corner: the output pixel at column
    // X has the coordinate X - input.xmin + 0.5, and rows likewise, as on bitmap data.
    void applyInCache(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height, const foundation::SRECT& input,
        FilterScale, bitmap::BandWorkers* workers) override
    {
        // Texture sizes are 16-bit: a larger surface is left as it is.
        constexpr int32_t kLargest = kLargestTexture - 2;
        if (!m_program || width <= 0 || height <= 0 || width > kLargest || height > kLargest || rowBytes < width * 4
            || !hasArea(input))
            return;
        int64_t inputWidth = int64_t(input.xmax) - input.xmin, inputHeight = int64_t(input.ymax) - input.ymin;
        if (inputWidth > kLargest || inputHeight > kLargest)
            return;
        // What of the input lies in the output is copied; the rest of it reads as transparent.
        foundation::SRECT held = foundation::SRECT::intersect(input, { 0, width, 0, height });
        const int32_t paddedWidth = int32_t(inputWidth) + 2;
        std::vector<uint32_t> padded(size_t(paddedWidth) * size_t(inputHeight + 2), 0);
        for (int32_t y = held.ymin; hasArea(held) && y < held.ymax; ++y) {
            std::memcpy(&padded[size_t(y - input.ymin + 1) * size_t(paddedWidth) + size_t(held.xmin - input.xmin + 1)],
                rowOf(pixels, rowBytes, y) + held.xmin, size_t(held.xmax - held.xmin) * 4);
        }
        bitmap::ShaderTextureTable textures {};
        textures[0] = { int16_t(width), int16_t(height),
            bitmap::ShaderTexture::formatWord(bitmap::ShaderPixelKind::Bytes, 4, uint32_t(rowBytes)), pixels };
        textures[1] = { int16_t(paddedWidth), int16_t(inputHeight + 2),
            bitmap::ShaderTexture::formatWord(bitmap::ShaderPixelKind::Bytes, 4, uint32_t(paddedWidth) * 4),
            reinterpret_cast<uint8_t*>(padded.data()) };
        runOverRows(textures, -float(input.xmin), -float(input.ymin), width, height, workers);
    }

private:
    // Runs the program over the output (texture 0) whose first pixel has the coordinates
    // (x0, y0), texture 1 bordered by one pixel. Above 4,000 pixels the rows are cut into bands
    // over the idle workers, each band with an interpreter of its own writing only its rows: a
    // pixel depends on nothing but its coordinates, so the bytes are those of one thread.
    void runOverRows(const bitmap::ShaderTextureTable& textures, float x0, float y0, int32_t width, int32_t height,
        bitmap::BandWorkers* workers) const
    {
        runInBands(workers, width, height, BandSplit::AboveThreshold, [&](int32_t firstRow, int32_t endRow) {
            if (endRow <= firstRow)
                return;
            bitmap::ShaderTextureTable band = textures;
            band[0].height = int16_t(endRow - firstRow);
            band[0].pixels += ptrdiff_t(band[0].rowStride()) * firstRow;
            auto interpreter = bitmap::createShaderInterpreters(nullptr, m_program, band, false);
            if (!interpreter)
                return;
            // The border moves the input one pixel right and down.
            interpreter->slot(1).offsetX = 0.5f;
            interpreter->slot(1).offsetY = 0.5f;
            interpreter->runPlaced(x0, y0 + float(firstRow), width, endRow - firstRow);
        });
    }

    // Texture sides are 16-bit.
    static constexpr int32_t kLargestTexture = 32767;

    std::shared_ptr<const bitmap::ShaderProgram> m_program;
    std::array<int32_t, 4> m_extension;
};

// A kind this build does not know leaves its input as it is.
class PassThroughFilter final : public SurfaceFilter {
public:
    int32_t outset() const override { return 0; }
    void apply(uint8_t*, int32_t, int32_t, int32_t) override { }
};

} // namespace

bool readFilterList(const uint8_t* bytes, size_t length, std::vector<FilterRecord>& out, size_t* consumed)
{
    ByteReader in(bytes, length);
    int count = in.byte();
    for (int i = 0; i < count && !in.failed(); ++i) {
        // A count larger than the data holds ends the list where the data ends.
        if (in.atEnd())
            break;
        uint8_t kind = in.byte();
        // A kind this reader does not know is one byte long: the next byte is the next kind.
        if (kind > uint8_t(FilterKind::GradientBevel))
            continue;
        FilterRecord f;
        f.kind = FilterKind(kind);
        switch (f.kind) {
        case FilterKind::DropShadow:
            f.colour = in.colour();
            readShadowSettings(in, f, true, false);
            break;
        case FilterKind::Blur: {
            f.blurX = in.unsignedFixed16();
            f.blurY = in.unsignedFixed16();
            f.passes = in.byte() >> 3;
            break;
        }
        case FilterKind::Glow:
            f.colour = in.colour();
            readShadowSettings(in, f, false, false);
            break;
        case FilterKind::Bevel:
            // The highlight colour comes first, then the shadow colour.
            f.colour = in.colour();
            f.shadowColour = in.colour();
            readShadowSettings(in, f, true, true);
            break;
        case FilterKind::GradientGlow:
        case FilterKind::GradientBevel: {
            int stops = in.byte();
            for (int s = 0; s < stops; ++s)
                f.gradientColours.push_back(in.colour());
            for (int s = 0; s < stops; ++s)
                f.ratios.push_back(in.byte());
            readShadowSettings(in, f, true, true);
            break;
        }
        case FilterKind::Convolution: {
            f.matrixX = in.byte();
            f.matrixY = in.byte();
            f.divisor = in.single();
            f.bias = in.single();
            f.kernel.resize(size_t(f.matrixX) * size_t(f.matrixY));
            for (float& element : f.kernel)
                element = in.single();
            f.colour = in.colour();
            uint8_t flags = in.byte();
            f.clamp = flags & 0x02;
            f.preserveAlpha = flags & 0x01;
            break;
        }
        case FilterKind::ColorMatrix:
            for (float& value : f.matrix)
                value = in.single();
            break;
        case FilterKind::DisplacementMap:
        case FilterKind::Shader:
            break;
        }
        // A record cut short is kept, completed with zeros.
        out.push_back(std::move(f));
    }
    if (consumed)
        *consumed = in.position();
    return !in.failed();
}

std::vector<uint8_t> writeFilterList(const std::vector<FilterRecord>& filters)
{
    // Displacement maps and shader programs cannot be carried: their filters are left out.
    std::vector<const FilterRecord*> carried;
    for (const FilterRecord& f : filters) {
        if (f.kind <= FilterKind::GradientBevel && carried.size() < 255)
            carried.push_back(&f);
    }
    ByteWriter out;
    out.byte(uint32_t(carried.size()));
    for (const FilterRecord* carriedFilter : carried) {
        const FilterRecord& f = *carriedFilter;
        out.byte(uint32_t(f.kind));
        switch (f.kind) {
        case FilterKind::DropShadow:
            out.colour(f.colour);
            writeShadowSettings(out, f, true, false);
            break;
        case FilterKind::Blur:
            out.unsignedFixed16(f.blurX);
            out.unsignedFixed16(f.blurY);
            out.byte(uint32_t(std::clamp(f.passes, 0, 31)) << 3);
            break;
        case FilterKind::Glow:
            out.colour(f.colour);
            writeShadowSettings(out, f, false, false);
            break;
        case FilterKind::Bevel:
            out.colour(f.colour);
            out.colour(f.shadowColour);
            writeShadowSettings(out, f, true, true);
            break;
        case FilterKind::GradientGlow:
        case FilterKind::GradientBevel: {
            size_t stops = std::min<size_t>({ f.gradientColours.size(), f.ratios.size(), 16 });
            out.byte(uint32_t(stops));
            for (size_t s = 0; s < stops; ++s)
                out.colour(f.gradientColours[s]);
            for (size_t s = 0; s < stops; ++s)
                out.byte(f.ratios[s]);
            writeShadowSettings(out, f, true, true);
            break;
        }
        case FilterKind::Convolution: {
            int32_t columns = std::clamp(f.matrixX, 0, kConvolutionSideLimit);
            int32_t rows = std::clamp(f.matrixY, 0, kConvolutionSideLimit);
            out.byte(uint32_t(columns));
            out.byte(uint32_t(rows));
            out.single(f.divisor);
            out.single(f.bias);
            // The top left columns x rows of the kernel, row by row at the kernel's own width.
            for (int32_t row = 0; row < rows; ++row) {
                for (int32_t column = 0; column < columns; ++column) {
                    size_t k = size_t(row) * size_t(f.matrixX) + size_t(column);
                    out.single(k < f.kernel.size() ? f.kernel[k] : 0.0f);
                }
            }
            out.colour(f.colour);
            out.byte((f.clamp ? 0x02 : 0) | (f.preserveAlpha ? 0x01 : 0));
            break;
        }
        case FilterKind::ColorMatrix:
            for (float value : f.matrix)
                out.single(value);
            break;
        case FilterKind::DisplacementMap:
        case FilterKind::Shader:
            break;
        }
    }
    return std::move(out.bytes());
}

bool shadowPlaneLayoutOf(const ShadowOffset& o, bool bevel, int64_t width, int64_t height, int64_t blurMarginX,
    int64_t blurMarginY, double blurY, ShadowPlaneLayout& layout)
{
    int64_t ax0, ay0, ax1, ay1;
    if (bevel) {
        ax0 = -std::abs(int64_t(o.ix));
        ay0 = -std::abs(int64_t(o.iy));
        ax1 = width + std::abs(int64_t(o.ix));
        ay1 = height + std::abs(int64_t(o.iy));
    } else {
        ax0 = -int64_t(o.ix);
        ay0 = -int64_t(o.iy);
        ax1 = ax0 + width;
        ay1 = ay0 + height;
    }
    int64_t mx = std::max<int64_t>(blurMarginX + 1, 0), my = std::max<int64_t>(blurMarginY + 1, 0);
    int64_t w = ax1 - ax0 + 2 * mx + 1, h = ay1 - ay0 + 2 * my + 1;
    // A plane too short for the vertical blur is made taller.
    if ((h >> 1) < blurY) {
        int64_t k = std::lrint(blurY - double(h >> 1));
        my += k;
        h += 2 * k;
    }
    // The plane must be a size a bitmap may have: sides below 8192 and fewer than 2^24 bytes.
    // A bevel's plane spans both of its offsets, so a hostile distance would otherwise ask for
    // planes of tens of millions of bytes, each blurred quality times along both axes.
    constexpr int64_t kPlaneSideLimit = 8191;
    constexpr int64_t kPlaneAreaLimit = int64_t(1) << 24;
    if (w <= 0 || h <= 0 || w > kPlaneSideLimit || h > kPlaneSideLimit || w * h >= kPlaneAreaLimit)
        return false;
    layout = { ax0 - mx - 1, ay0 - my - 1, mx, my, w, h };
    return true;
}

ShadowOffset shadowOffsetOf(double angle, double distance, double scaleX, double scaleY)
{
    double d = std::isnan(distance) ? 0.0 : distance;
    double phi = std::isnan(angle) ? 1.57079632 : angle + 1.57079632;
    double gx = scaleX * d * std::sin(phi), gy = scaleY * d * std::cos(phi);
    double length = std::sqrt(gx * gx + gy * gy);
    double theta = std::atan2(gx, gy);
    // Offsets beyond the range of 32-bit fixed point are held at its edge.
    auto fixed = [](double value) { return int32_t(std::isnan(value) ? 0 : std::lrint(std::clamp(value, -2e9, 2e9))); };
    int32_t ux = fixed(std::sin(theta) * length * 256 + 65536);
    int32_t uy = fixed(65536 - std::cos(theta) * length * 256);
    return { ux / 256 - 256, uy / 256 - 256, ux - (ux / 256) * 256, uy - (uy / 256) * 256 };
}

ColorMatrixRoute colorMatrixRouteOf(const std::array<float, 20>& m)
{
    bool coloursKept = m[0] == 1 && m[6] == 1 && m[12] == 1;
    for (size_t i = 0; i < 15 && coloursKept; ++i) {
        if (i != 0 && i != 6 && i != 12 && m[i] != 0)
            coloursKept = false;
    }
    if (coloursKept && m[15] == 0 && m[16] == 0 && m[17] == 0 && m[19] == 0 && m[18] >= 0 && m[18] <= 1)
        return ColorMatrixRoute::AlphaOnly;
    // Integer sums must stay within 32 bits: every row's positive and negative parts are
    // bounded in 11-bit fixed point.
    for (size_t row = 0; row < 4; ++row) {
        float positive = 0, negative = 0;
        for (size_t i = 0; i < 4; ++i) {
            float value = m[row * 5 + i];
            (value > 0 ? positive : negative) += value;
        }
        float offset = m[row * 5 + 4];
        float p = 2048 * positive + 4 * std::max(offset, 0.0f);
        float n = 2048 * negative + 4 * std::min(offset, 0.0f);
        if (!(p <= 32000) || !(n >= -32000))
            return ColorMatrixRoute::Float;
    }
    return ColorMatrixRoute::Integer;
}

int rectSubtract(const foundation::SRECT& a, const foundation::SRECT& b, foundation::SRECT out[4])
{
    bool touches = !a.isEmpty() && b.xmin <= a.xmax && a.xmin <= b.xmax && b.ymin <= a.ymax && a.ymin <= b.ymax;
    if (!hasArea(b) || !touches) {
        out[0] = b;
        return 1;
    }
    int count = 0;
    if (b.xmin < a.xmin)
        out[count++] = { b.xmin, a.xmin, b.ymin, b.ymax };
    if (a.xmax < b.xmax)
        out[count++] = { a.xmax, b.xmax, b.ymin, b.ymax };
    int32_t left = std::max(a.xmin, b.xmin);
    int32_t right = std::min(a.xmax, b.xmax);
    if (b.ymin < a.ymin)
        out[count++] = { left, right, b.ymin, a.ymin };
    if (a.ymax < b.ymax)
        out[count++] = { left, right, a.ymax, b.ymax };
    return count;
}

bool SurfaceFilter::computeBounds(const foundation::SRECT&, const foundation::SRECT& source, foundation::SRECT& out,
    int32_t multiplier, FilterScale) const
{
    int64_t reach = int64_t(std::clamp(outset(), 0, 1024)) * multiplier;
    return growRect(source, reach, reach, reach, reach, out);
}

bool SurfaceFilter::applyToCanvas(bitmap::Canvas* source, const foundation::SRECT& sourceRect,
    bitmap::Canvas* destination, const foundation::SRECT& destinationRect, const foundation::SRECT& clip,
    FilterScale scale, const FilterRouteContext& context)
{
    return applyThroughOutputBuffer(
        *this, source, sourceRect, destination, destinationRect, clip, scale, -1, -1, context.workers);
}

bool applyThroughOutputBuffer(SurfaceFilter& filter, bitmap::Canvas* source, const foundation::SRECT& sourceRect,
    bitmap::Canvas* destination, const foundation::SRECT& destinationRect, const foundation::SRECT& clip,
    FilterScale scale, int64_t reachX, int64_t reachY, bitmap::BandWorkers* workers)
{
    FilterBufferPlan plan;
    if (!source || !destination || !planOutputBuffer(filter, sourceRect, destinationRect, clip, scale, plan))
        return false;
    if (reachX >= 0 && reachY >= 0) {
        // Only the output that lands on the destination is made, from the object around it.
        const foundation::SRECT output = plan.written;
        int64_t x0 = std::max<int64_t>(output.xmin, output.xmin - plan.left);
        int64_t y0 = std::max<int64_t>(output.ymin, output.ymin - plan.top);
        int64_t x1 = std::min<int64_t>(output.xmax, output.xmin - plan.left + destination->width());
        int64_t y1 = std::min<int64_t>(output.ymax, output.ymin - plan.top + destination->height());
        if (x0 >= x1 || y0 >= y1)
            return true;
        plan.left += x0 - output.xmin;
        plan.top += y0 - output.ymin;
        plan.written = { int32_t(x0), int32_t(x1), int32_t(y0), int32_t(y1) };
        plan.buffer = { int32_t(std::max<int64_t>(x0 - reachX, output.xmin)),
            int32_t(std::min<int64_t>(x1 + reachX, output.xmax)), int32_t(std::max<int64_t>(y0 - reachY, output.ymin)),
            int32_t(std::min<int64_t>(y1 + reachY, output.ymax)) };
    }
    // The source's pixels inside its rectangle and clip; the rest reads as transparent.
    plan.readable = foundation::SRECT::intersect(sourceRect, clip);
    return filterThroughBuffer(
        source, destination, plan, [&filter, workers](uint32_t* pixels, int32_t width, int32_t height) {
            filter.applyInBands(reinterpret_cast<uint8_t*>(pixels), width * 4, width, height, workers);
        });
}

std::vector<foundation::SRECT> filterChainStages(
    const std::vector<SurfaceFilter*>& filters, const foundation::SRECT& input, FilterScale scale)
{
    // Hostile settings may reach far: each filter grows its stage by at most this much a side.
    static constexpr int64_t kLargestReach = 1024;
    std::vector<foundation::SRECT> stages;
    foundation::SRECT current = input;
    for (SurfaceFilter* filter : filters) {
        foundation::SRECT out = current;
        if (filter && !filter->computeBounds(current, current, out, 1, scale))
            break;
        auto held = [](int64_t reach) { return std::clamp(reach, -kLargestReach, kLargestReach); };
        if (!growRect(current, held(int64_t(current.xmin) - out.xmin), held(int64_t(out.xmax) - current.xmax),
                held(int64_t(current.ymin) - out.ymin), held(int64_t(out.ymax) - current.ymax), out)
            || !hasArea(out))
            break;
        stages.push_back(out);
        current = out;
    }
    return stages;
}

FilterChainReach filterChainReach(
    const std::vector<SurfaceFilter*>& filters, int32_t width, int32_t height, FilterScale scale)
{
    const foundation::SRECT input { 0, width, 0, height };
    foundation::SRECT covered = input;
    for (const foundation::SRECT& stage : filterChainStages(filters, input, scale))
        covered = foundation::rectUnion(covered, stage);
    return { -int64_t(covered.xmin), int64_t(covered.xmax) - width, -int64_t(covered.ymin),
        int64_t(covered.ymax) - height };
}

foundation::SRECT filterChainInput(
    const std::vector<SurfaceFilter*>& filters, int32_t width, int32_t height, FilterScale scale)
{
    // Each filter's reach does not depend on the size of what it filters, so a probe of the
    // cache's own size gives it.
    FilterChainReach reach = filterChainReach(filters, width, height, scale);
    int64_t edges[4] = { reach.left, int64_t(width) - reach.right, reach.top, int64_t(height) - reach.bottom };
    if (edges[0] >= edges[1] || edges[2] >= edges[3])
        return foundation::SRECT::empty();
    return { int32_t(edges[0]), int32_t(edges[1]), int32_t(edges[2]), int32_t(edges[3]) };
}

void applyFilterStage(SurfaceFilter& filter, uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height,
    const foundation::SRECT& input, const foundation::SRECT& stage, FilterScale scale, bitmap::BandWorkers* workers)
{
    const foundation::SRECT whole { 0, width, 0, height };
    foundation::SRECT area = foundation::SRECT::intersect(stage, whole);
    if (hasArea(area)) {
        // A stage that lies partly inside its input (a shader's negative extensions) still
        // reads the whole input: the filter runs over both, and what lies outside the stage
        // is cleared below.
        foundation::SRECT run = area;
        if (hasArea(input))
            run = foundation::SRECT::intersect(foundation::rectUnion(area, input), whole);
        filter.applyInCache(pixels + ptrdiff_t(rowBytes) * run.ymin + ptrdiff_t(run.xmin) * 4, rowBytes,
            run.xmax - run.xmin, run.ymax - run.ymin, movedBy(input, -run.xmin, -run.ymin), scale, workers);
    }
    foundation::SRECT outside[4] = { whole };
    int count = hasArea(area) ? rectSubtract(area, whole, outside) : 1;
    for (int i = 0; i < count; ++i) {
        for (int32_t y = outside[i].ymin; y < outside[i].ymax; ++y)
            std::fill(rowOf(pixels, rowBytes, y) + outside[i].xmin, rowOf(pixels, rowBytes, y) + outside[i].xmax, 0u);
    }
}

std::unique_ptr<SurfaceFilter> makeFilterPass(const FilterRecord& record, FilterScale scale)
{
    switch (record.kind) {
    case FilterKind::Blur:
        return std::make_unique<BlurFilter>(record, scale);
    case FilterKind::ColorMatrix:
        return std::make_unique<ColorMatrixFilter>(record);
    case FilterKind::DropShadow:
    case FilterKind::Glow:
    case FilterKind::GradientGlow:
    case FilterKind::Bevel:
    case FilterKind::GradientBevel:
        return std::make_unique<ShadowFamilyFilter>(record, scale);
    case FilterKind::Convolution:
        return std::make_unique<ConvolutionFilter>(record);
    case FilterKind::DisplacementMap:
        return std::make_unique<DisplacementMapFilter>(record, scale);
    case FilterKind::Shader:
        return std::make_unique<ShaderSurfaceFilter>(record);
    }
    return std::make_unique<PassThroughFilter>();
}

} // namespace glimt::render
