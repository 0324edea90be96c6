#pragma once

#include "foundation/geometry/Geometry.h"
#include "render/commands/ColorTransform.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace glimt::bitmap {
class Canvas;
}

namespace glimt::render {
class BitmapDataLink;
struct FilterRecord;
struct FilterRouteContext;
}

namespace legacy {

// The comparisons of threshold, in the order scripts name them: "<", ">", "==", "!=", "<=", ">=".
enum class BitmapThreshold : uint8_t { Less, Greater, Equal, NotEqual, LessOrEqual, GreaterOrEqual };

// The bitmap engine object behind a legacy BitmapData object: a canvas of 32-bit pixels,
// premultiplied when transparent. The player implements it over its bitmap engine (the one the
// newer script classes use); the legacy natives read arguments, call it and answer result codes.
// Rectangles and points are in pixels; "stored" colours are in the canvas's own form (see
// storedColor), others straight 0xAARRGGBB. Operations clip their rectangles themselves and tell
// the bitmap's observers of the pixels they change.
class BitmapDataImpl {
public:
    // The script object's reference is dropped (its finalizer); the engine frees what no one holds.
    virtual void release() = 0;
    // A disposed bitmap has no pixels; every native but dispose leaves its result at -1 on it.
    virtual bool disposed() const = 0;
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    virtual bool transparent() const = 0;
    // A straight colour in the stored form: premultiplied by its alpha in a transparent bitmap,
    // made opaque in an opaque one.
    virtual uint32_t storedColor(uint32_t color) const = 0;

    virtual uint32_t getPixel32(int32_t x, int32_t y) const = 0;
    virtual void setPixel32(int32_t x, int32_t y, uint32_t color) = 0;
    // Keeps the alpha already there.
    virtual void setPixel(int32_t x, int32_t y, uint32_t color) = 0;
    virtual void fillRect(const foundation::SRECT& rect, uint32_t color) = 0;
    // The destination rectangle changed, empty when nothing was copied. The engine copies through
    // a temporary surface when source and destination overlap in the same bitmap; false in
    // *madeTemporary when it could not make one (nothing is copied then).
    virtual foundation::SRECT copyPixels(BitmapDataImpl& source, const foundation::SRECT& sourceRect,
        foundation::SPOINT destination, BitmapDataImpl* alpha, foundation::SPOINT alphaPoint, bool mergeAlpha,
        bool* madeTemporary) = 0;
    virtual void scroll(int32_t dx, int32_t dy) = 0;
    virtual uint32_t threshold(BitmapDataImpl& source, const foundation::SRECT& sourceRect,
        foundation::SPOINT destination, BitmapThreshold operation, uint32_t threshold, uint32_t storedColor,
        uint32_t mask, bool copySource) = 0;
    // The next seed.
    virtual uint32_t pixelDissolve(BitmapDataImpl& source, const foundation::SRECT& sourceRect,
        foundation::SPOINT destination, uint32_t seed, uint32_t count, uint32_t storedFill) = 0;
    // The changed rectangle, empty when nothing changed.
    virtual foundation::SRECT floodFill(int32_t x, int32_t y, uint32_t storedColor) = 0;
    // x, y, width, height of the matching pixels (all 0 when none).
    virtual void colorBounds(uint32_t mask, uint32_t storedColor, bool findColor, int32_t out[4]) const = 0;
    virtual void perlinNoise(double baseX, double baseY, uint32_t octaves, int32_t seed, bool stitch,
        bool fractalNoise, uint32_t channels, bool grayScale, const double* offsetsX, const double* offsetsY) = 0;
    virtual void applyColorTransform(const foundation::SRECT& rect, const glimt::render::ColorTransform& transform) = 0;
    virtual bool hitTestPoint(foundation::SPOINT position, uint32_t threshold, foundation::SPOINT point) const = 0;
    virtual bool hitTestRect(foundation::SPOINT position, uint32_t threshold, const foundation::SRECT& rect) const = 0;
    virtual bool hitTestBitmap(foundation::SPOINT position, uint32_t threshold, const BitmapDataImpl& other,
        foundation::SPOINT otherPosition, uint32_t otherThreshold) const = 0;
    // A null table keeps its channel (red, green, blue, alpha).
    virtual void paletteMap(BitmapDataImpl& source, const foundation::SRECT& sourceRect,
        foundation::SPOINT destination, const int32_t* const tables[4]) = 0;
    // Multipliers red, green, blue, alpha, each 0..256.
    virtual void merge(BitmapDataImpl& source, const foundation::SRECT& sourceRect, foundation::SPOINT destination,
        const uint32_t multipliers[4]) = 0;
    virtual void noise(int32_t seed, uint32_t low, uint32_t high, uint32_t channels, bool grayScale) = 0;
    virtual void copyChannel(BitmapDataImpl& source, const foundation::SRECT& sourceRect,
        foundation::SPOINT destination, uint32_t sourceChannel, uint32_t destinationChannel) = 0;
    // The filter run over the source's rectangle into this bitmap at the destination, its rows cut
    // into bands over the routes' workers where the filter allows it; false when the output would be
    // larger than a bitmap may be or the filter cannot run.
    virtual bool applyFilter(BitmapDataImpl& source, const foundation::SRECT& sourceRect,
        foundation::SPOINT destination, const glimt::render::FilterRecord& filter,
        const glimt::render::FilterRouteContext& routes) = 0;
    // Draws the source bitmap through the matrix (translation in twips) and colour transform with the
    // blend mode (1 normal), clipped to the rectangle.
    virtual void drawBitmap(const BitmapDataImpl& source, const foundation::MATRIX& matrix,
        const glimt::render::ColorTransform& colorTransform, int blendMode, const foundation::SRECT& clip,
        bool smoothing) = 0;
    // A new link through which a drawing samples this bitmap's pixels; the caller holds one reference.
    virtual glimt::render::BitmapDataLink* newLink() = 0;
    // The pixels themselves, for a holder that shares them (a displacement filter's map): null when
    // disposed or when the engine cannot share them.
    virtual std::shared_ptr<glimt::bitmap::Canvas> sharedPixels() const { return nullptr; }
    // A new engine object with a copy of the pixels (null when it cannot be made).
    virtual BitmapDataImpl* clone() const = 0;
    virtual void dispose() = 0;
    virtual bool samePixels(const BitmapDataImpl& other) const = 0;
    // A new transparent bitmap of the difference of this one and other (same size), or null.
    virtual BitmapDataImpl* difference(const BitmapDataImpl& other) const = 0;

protected:
    ~BitmapDataImpl() = default;
};

// Lends a filter over bitmap data the player's band workers for one run (the player implements it;
// without one every band runs on the calling thread).
class FilterBandHost {
public:
    virtual ~FilterBandHost() = default;
    // Calls run once with the routes of the player's workers; they are all given back before this
    // returns.
    virtual void runFilter(const std::function<void(const glimt::render::FilterRouteContext&)>& run) = 0;
};

} // namespace legacy
