#pragma once

#include "bitmap/Canvas.h"
#include "foundation/geometry/Geometry.h"
#include "movie/MovieStreamParser.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace glimt::bitmap {
class MemoryCanvas;
class SBitmapCore;
}

namespace glimt::render {
class SurfaceFilter;
struct FilterRouteContext;
}

namespace movie {

class BitmapPixelData;

// How applying a filter to bitmap data ended.
enum class FilterOutcome : uint8_t { Applied, InvalidBitmap, Refused };

// The comparisons of threshold, in the order scripts name them: "<", ">", "==", "!=", "<=", ">=".
enum class ThresholdOperation : uint8_t { Less, Greater, Equal, NotEqual, LessOrEqual, GreaterOrEqual };

// A rectangle of a bitmap's stored pixels: 0xAARRGGBB words, premultiplied when transparent.
struct PixelRows {
    const uint32_t* first { nullptr };
    // Pixels from one row to the next.
    ptrdiff_t stride { 0 };
    int32_t width { 0 };
    int32_t height { 0 };
    bool transparent { false };

    const uint32_t* row(int32_t y) const { return first + y * stride; }
};

// What shows a bitmap's pixels (a Bitmap's node): told after every change of them, and
// when the bitmap is disposed.
class BitmapDataUser {
public:
    virtual ~BitmapDataUser() = default;
    virtual void bitmapChanged(BitmapPixelData& bitmap) = 0;
};

// The pixels of a bitmap and every operation on them, outside any script heap: both script
// engines' BitmapData objects hold one. A canvas of 32-bit pixels, premultiplied when the
// bitmap is transparent (canvas format 2), opaque otherwise (format 1). Colours that come in
// or go out are straight 0xAARRGGBB. A disposed bitmap has no canvas; the script classes
// refuse every operation on it but dispose (valid() is false).
class BitmapPixelData {
public:
    virtual ~BitmapPixelData();

    // The size rule of new bitmaps: both sides above 0, each at most 107,374,182, and fewer
    // than 536,870,912 pixels.
    static bool isSizeAllowed(int32_t width, int32_t height);
    // False when the size is not allowed or the memory cannot be had.
    bool create(int32_t width, int32_t height, bool transparent, uint32_t fillColor);
    // A copy of another bitmap's pixels.
    bool copyFrom(const BitmapPixelData& other);
    // Shows pixels another holder keeps (a displacement filter's map): changes are shared.
    // Transparent when the canvas is premultiplied (format 2).
    void sharePixels(std::shared_ptr<glimt::bitmap::MemoryCanvas> canvas);
    // The pixels of a movie's bitmap character, kept pending: the core (its header built, its
    // pixels decoded when first drawn or needed) stands for them until the first operation that
    // reads or writes pixels copies them into a canvas of this bitmap's own. A core whose alpha
    // only a full decode can tell is decoded now. False, leaving the bitmap as it was, for a
    // core without a size a bitmap may have.
    bool showCharacter(std::shared_ptr<glimt::bitmap::SBitmapCore> core);
    // The character's core while its pixels are pending, else null.
    const std::shared_ptr<glimt::bitmap::SBitmapCore>& pendingCore() const { return m_pending; }
    // Copies pending pixels into the bitmap's own canvas (every pixel operation does so first).
    void flushPendingBits() const;
    void dispose();
    bool valid() const { return m_canvas != nullptr || m_pending != nullptr; }

    int32_t width() const;
    int32_t height() const;
    bool transparent() const { return m_transparent; }
    foundation::SRECT bounds() const { return { 0, width(), 0, height() }; }

    uint32_t getPixel32(int32_t x, int32_t y) const;
    uint32_t getPixel(int32_t x, int32_t y) const { return getPixel32(x, y) & 0xFFFFFF; }
    void setPixel32(int32_t x, int32_t y, uint32_t color);
    // Keeps the alpha already there (a fully transparent pixel stays 0).
    void setPixel(int32_t x, int32_t y, uint32_t color);
    void fillRect(const foundation::SRECT& rect, uint32_t color);
    // The destination rectangle changed, empty when nothing was copied.
    foundation::SRECT copyPixels(BitmapPixelData& source, const foundation::SRECT& sourceRect,
        foundation::SPOINT destination, BitmapPixelData* alpha, foundation::SPOINT alphaPoint, bool mergeAlpha);

    // The rectangle a filter makes of a source rectangle (empty when an edge overflows).
    static foundation::SRECT filterRect(const foundation::SRECT& sourceRect, const glimt::render::SurfaceFilter& filter);
    // The filter run from the source's rectangle into this bitmap, its output placed so that
    // the source rectangle's corner lands on the destination point. InvalidBitmap when the
    // bounds or their placement overflow or the output is larger than a bitmap may be,
    // Refused when the filter refuses (its output misses this bitmap).
    FilterOutcome applyFilter(BitmapPixelData& source, const foundation::SRECT& sourceRect,
        foundation::SPOINT destination, glimt::render::SurfaceFilter& filter,
        const glimt::render::FilterRouteContext& context);

    // Moves the content right by dx and down by dy; what is uncovered keeps its pixels.
    void scroll(int32_t dx, int32_t dy);

    // --- Pixel maps and generators (BitmapDataOperations.cpp). Colours that come in are
    // already in the stored form where noted; rectangles are clipped here. Each operation
    // tells the users when it changed pixels.

    // The threshold test of the source's stored pixels (AND mask, unsigned) against the
    // threshold AND mask; passing pixels take the stored colour, others the source's pixel
    // with copySource. The count of pixels that passed.
    uint32_t threshold(BitmapPixelData& source, const foundation::SRECT& sourceRect, foundation::SPOINT destination,
        ThresholdOperation operation, uint32_t threshold, uint32_t storedColor, uint32_t mask, bool copySource);
    // Each straight source channel looked up in its table (a null table keeps the channel);
    // the four results summed into the destination pixel.
    void paletteMap(BitmapPixelData& source, const foundation::SRECT& sourceRect, foundation::SPOINT destination,
        const int32_t* const tables[4]);
    // Each straight channel mixed as (source x m + destination x (256 - m)) >> 8; the
    // multipliers in the order red, green, blue, alpha.
    void merge(BitmapPixelData& source, const foundation::SRECT& sourceRect, foundation::SPOINT destination,
        const uint32_t multipliers[4]);
    // One channel (1 red, 2 green, 4 blue, 8 alpha) of the source into one of this bitmap.
    void copyChannel(BitmapPixelData& source, const foundation::SRECT& sourceRect, foundation::SPOINT destination,
        uint32_t sourceChannel, uint32_t destinationChannel);
    // Random channel values between low and high of the minimal-standard generator.
    void noise(int32_t seed, uint32_t low, uint32_t high, uint32_t channels, bool grayScale);
    // Perlin noise over the whole bitmap; the offset arrays hold one value per octave.
    void perlinNoise(double baseX, double baseY, uint32_t octaves, int32_t seed, bool stitch, bool fractalNoise,
        uint32_t channels, bool grayScale, const double* offsetsX, const double* offsetsY);
    // Moves count pixels of the source area (or, from this bitmap onto itself, the fill
    // colour) in the order of a shift register started at seed; the next seed.
    uint32_t pixelDissolve(BitmapPixelData& source, const foundation::SRECT& sourceRect, foundation::SPOINT destination,
        uint32_t seed, uint32_t count, uint32_t storedFill);
    // True when every stored pixel (alpha made whole in opaque bitmaps) equals other's.
    bool samePixels(const BitmapPixelData& other) const;
    // Writes, into this transparent bitmap of the same size, the difference of a and b.
    void storeDifference(const BitmapPixelData& a, const BitmapPixelData& b);
    // The count of each straight channel value, red, green, blue, alpha, over the rectangle.
    void histogram(const foundation::SRECT& rect, double counts[4][256]) const;
    // The bounds of the pixels whose stored value AND mask is (or, without findColor, is
    // not) the stored colour; x, y, width, height (all 0 when none).
    void colorBounds(uint32_t mask, uint32_t storedColor, bool findColor, int32_t out[4]) const;
    // This bitmap placed at position against a point, a rectangle or another bitmap.
    bool hitTestPoint(foundation::SPOINT position, uint32_t threshold, foundation::SPOINT point) const;
    bool hitTestRect(foundation::SPOINT position, uint32_t threshold, const foundation::SRECT& rect) const;
    bool hitTestBitmap(foundation::SPOINT position, uint32_t threshold, const BitmapPixelData& other,
        foundation::SPOINT otherPosition, uint32_t otherThreshold) const;
    // A seed fill of the stored colour from (x, y) over the pixels equal to the one there;
    // the changed rectangle, empty when nothing changed.
    foundation::SRECT floodFill(int32_t x, int32_t y, uint32_t storedColor);
    void applyColorTransform(const foundation::SRECT& rect, const glimt::render::ColorTransform& transform);
    // Straight pixel values of a row segment, and a stored value from a straight one.
    void readStraight(int32_t x, int32_t y, int32_t count, uint32_t* out) const;
    void writeStraight(int32_t x, int32_t y, uint32_t value);
    // Tells the users of a change made through writeStraight.
    void changed() { notifyUsers(); }
    foundation::SRECT clipped(const foundation::SRECT& rect) const;
    // The stored pixels of a rectangle already clipped to the bitmap, for the encoders.
    PixelRows rows(const foundation::SRECT& rect) const;

    // The id the bitmap is reported to telemetry under, from 1; 0 when it is not reported.
    int32_t telemetryId() const { return m_telemetryId; }
    void setTelemetryId(int32_t id) { m_telemetryId = id; }

    // While locked, the users are told of changes once, at unlock.
    void setLocked(bool locked);
    bool locked() const { return m_locked; }

    glimt::bitmap::MemoryCanvas* canvas() const { return canvasNow().get(); }
    // The pixels, for a user that shows them: they stay while the user holds them.
    std::shared_ptr<glimt::bitmap::MemoryCanvas> sharedCanvas() const { return canvasNow(); }
    // Whether another holder keeps the pixels too (a Bitmap showing them, a filter's map), so
    // that a render may read them.
    bool arePixelsShared() const { return m_canvas.use_count() > 1; }
    // A user is held weakly and told of every change until it goes.
    void addUser(const std::shared_ptr<BitmapDataUser>& user);
    // The bytes of the pixels of the bitmap's own canvas (none while they are pending).
    size_t pixelBytes() const;

    // The stored pixel at a position inside the bitmap (the canvas stays locked for the
    // bitmap's life); rows follow each other at canvas()->getRowBytes().
    uint32_t* pixelAt(int32_t x, int32_t y) const;

    // A canvas request: size, canvas format and flags (View::createBitmapSurface).
    using SurfaceRequest
        = std::function<std::unique_ptr<glimt::bitmap::Canvas>(int32_t width, int32_t height, uint32_t format, uint32_t flags)>;
    // The bitmap's copy in a GPU surface, asked of request with the GPU-surface flag
    // (kCanvasFlagGPUSurface) in the bitmap's size and format: kept while the pixels have not
    // changed since and the surface holds them (its refresh pending clear), else made again
    // (pending pixels flushed first). Null, and not asked again until the pixels change, when
    // no canvas with a GPU side comes, or for a disposed bitmap.
    glimt::bitmap::Canvas* getGPUCopy(const SurfaceRequest& request);
    // GPU copies made since the bitmap was made.
    uint64_t gpuCopiesMade() const { return m_gpuCopiesMade; }

protected:
    // Told when the pixels this bitmap made itself came or went (create, copyFrom, dispose);
    // pixels shown from another holder (sharePixels) are not its own.
    virtual void ownPixelsChanged() { }

private:
    void notifyUsers();
    // The core no longer counts this bitmap among its users; the reference goes.
    static void releasePendingCore(std::shared_ptr<glimt::bitmap::SBitmapCore>& core);
    // The canvas, pending pixels copied into it first.
    const std::shared_ptr<glimt::bitmap::MemoryCanvas>& canvasNow() const
    {
        if (m_pending)
            flushPendingBits();
        return m_canvas;
    }

    // Set by a flush of pending pixels, which every accessor may start.
    mutable std::shared_ptr<glimt::bitmap::MemoryCanvas> m_canvas;
    mutable std::shared_ptr<glimt::bitmap::SBitmapCore> m_pending;
    std::vector<std::weak_ptr<BitmapDataUser>> m_users;
    bool m_transparent { true };
    bool m_locked { false };
    bool m_changedWhileLocked { false };
    int32_t m_telemetryId { 0 };
    std::unique_ptr<glimt::bitmap::Canvas> m_gpuCopy;
    // The copy is valid for the pixels of this generation (Canvas::pixelGeneration) of this canvas.
    bool m_gpuCopyValid { false };
    const glimt::bitmap::Canvas* m_gpuCopySource { nullptr };
    uint64_t m_gpuCopyGeneration { 0 };
    uint64_t m_gpuCopiesMade { 0 };
};

} // namespace movie
