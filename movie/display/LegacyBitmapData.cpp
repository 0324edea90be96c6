/*
 * Adapts the legacy engine's bitmap interface to BitmapPixelData, which does the pixel work on
 * m_pixels. An operation that takes a second bitmap first narrows it with of(), then hands both
 * pixel stores to the matching BitmapPixelData call or drawing helper. When the narrowing gives
 * null, the operation returns a neutral result and leaves this bitmap's pixels alone. Objects made
 * here start with one reference, which their receiver gives back through release().
 */
#include "movie/display/LegacyBitmapData.h"

#include "bitmap/Canvas.h"
#include "movie/display/BitmapContent.h"
#include "movie/display/BitmapDrawing.h"
#include "movie/display/BitmapPixels.h"
#include "render/software/SurfaceFilters.h"

#include <memory>
#include <new>
#include <utility>

namespace movie {

// Allocation does not throw, so running out of memory shows as null. The half-made object is
// deleted directly when its pixels fail, as nobody else holds it yet.
LegacyBitmapData* LegacyBitmapData::create(int32_t width, int32_t height, bool transparent, uint32_t fillColor)
{
    auto* made = new (std::nothrow) LegacyBitmapData();
    if (!made)
        return nullptr;
    if (!made->m_pixels.create(width, height, transparent, fillColor)) {
        delete made;
        return nullptr;
    }
    return made;
}

// A null argument gives null as well, since dynamic_cast passes null through; copyPixels relies on
// this for its optional alpha bitmap.
LegacyBitmapData* LegacyBitmapData::of(legacy::BitmapDataImpl* bitmap)
{
    return dynamic_cast<LegacyBitmapData*>(bitmap);
}

const LegacyBitmapData* LegacyBitmapData::of(const legacy::BitmapDataImpl* bitmap)
{
    return dynamic_cast<const LegacyBitmapData*>(bitmap);
}

// Only a MemoryCanvas qualifies; a null pointer or another kind of Canvas fails the cast before
// anything is allocated.
LegacyBitmapData* LegacyBitmapData::over(const std::shared_ptr<glimt::bitmap::Canvas>& pixels)
{
    auto canvas = std::dynamic_pointer_cast<glimt::bitmap::MemoryCanvas>(pixels);
    if (!canvas)
        return nullptr;
    auto* made = new (std::nothrow) LegacyBitmapData();
    if (made)
        made->m_pixels.sharePixels(std::move(canvas));
    return made;
}

// The count starts at 1, so a new object that gained no other holder goes from 1 to 0 here and is
// deleted. The caller must not touch the object after giving up its reference.
void LegacyBitmapData::release()
{
    if (--m_references <= 0)
        delete this;
}

uint32_t LegacyBitmapData::storedColor(uint32_t color) const
{
    // The namespace qualifier is needed: an unqualified name would find this one-argument member
    // and hide the free function.
    return movie::storedColor(color, m_pixels.transparent());
}

foundation::SRECT LegacyBitmapData::copyPixels(legacy::BitmapDataImpl& source, const foundation::SRECT& sourceRect,
    foundation::SPOINT destination, legacy::BitmapDataImpl* alpha, foundation::SPOINT alphaPoint, bool mergeAlpha,
    bool* madeTemporary)
{
    // The pixel data makes its own temporary copy of an overlapping rectangle.
    *madeTemporary = true;
    LegacyBitmapData* from = of(&source);
    if (!from)
        return foundation::SRECT::empty();
    // An alpha bitmap of another engine becomes null here, so the copy goes ahead as if none had
    // been given, whereas a foreign source stops it.
    LegacyBitmapData* alphaBitmap = of(alpha);
    return m_pixels.copyPixels(from->m_pixels, sourceRect, destination, alphaBitmap ? &alphaBitmap->m_pixels : nullptr,
        alphaPoint, mergeAlpha);
}

// The operation is cast by its numeric value, so reordering either enum alone would silently
// select a different comparison. A foreign source gives 0.
uint32_t LegacyBitmapData::threshold(legacy::BitmapDataImpl& source, const foundation::SRECT& sourceRect,
    foundation::SPOINT destination, legacy::BitmapThreshold operation, uint32_t threshold, uint32_t storedColor,
    uint32_t mask, bool copySource)
{
    LegacyBitmapData* from = of(&source);
    if (!from)
        return 0;
    // Both engines list the comparisons in the order scripts name them.
    return m_pixels.threshold(from->m_pixels, sourceRect, destination, static_cast<ThresholdOperation>(operation),
        threshold, storedColor, mask, copySource);
}

// A foreign source returns the seed unchanged, so a caller that feeds the result into its next
// call keeps its place.
uint32_t LegacyBitmapData::pixelDissolve(legacy::BitmapDataImpl& source, const foundation::SRECT& sourceRect,
    foundation::SPOINT destination, uint32_t seed, uint32_t count, uint32_t storedFill)
{
    LegacyBitmapData* from = of(&source);
    if (!from)
        return seed;
    return m_pixels.pixelDissolve(from->m_pixels, sourceRect, destination, seed, count, storedFill);
}

bool LegacyBitmapData::hitTestBitmap(foundation::SPOINT position, uint32_t threshold,
    const legacy::BitmapDataImpl& other, foundation::SPOINT otherPosition, uint32_t otherThreshold) const
{
    const LegacyBitmapData* with = of(&other);
    return with && m_pixels.hitTestBitmap(position, threshold, with->m_pixels, otherPosition, otherThreshold);
}

void LegacyBitmapData::paletteMap(legacy::BitmapDataImpl& source, const foundation::SRECT& sourceRect,
    foundation::SPOINT destination, const int32_t* const tables[4])
{
    if (LegacyBitmapData* from = of(&source))
        m_pixels.paletteMap(from->m_pixels, sourceRect, destination, tables);
}

void LegacyBitmapData::merge(legacy::BitmapDataImpl& source, const foundation::SRECT& sourceRect,
    foundation::SPOINT destination, const uint32_t multipliers[4])
{
    if (LegacyBitmapData* from = of(&source))
        m_pixels.merge(from->m_pixels, sourceRect, destination, multipliers);
}

void LegacyBitmapData::copyChannel(legacy::BitmapDataImpl& source, const foundation::SRECT& sourceRect,
    foundation::SPOINT destination, uint32_t sourceChannel, uint32_t destinationChannel)
{
    if (LegacyBitmapData* from = of(&source))
        m_pixels.copyChannel(from->m_pixels, sourceRect, destination, sourceChannel, destinationChannel);
}

bool LegacyBitmapData::applyFilter(legacy::BitmapDataImpl& source, const foundation::SRECT& sourceRect,
    foundation::SPOINT destination, const glimt::render::FilterRecord& filter,
    const glimt::render::FilterRouteContext& routes)
{
    LegacyBitmapData* from = of(&source);
    std::unique_ptr<glimt::render::SurfaceFilter> pixels = glimt::render::makeSurfaceFilter(filter);
    // Both pointers are dereferenced below, so an unusable source or a record that yields no
    // filter must end here. Outcomes other than Applied also report false.
    if (!from || !pixels)
        return false;
    return m_pixels.applyFilter(from->m_pixels, sourceRect, destination, *pixels, routes) == FilterOutcome::Applied;
}

void LegacyBitmapData::drawBitmap(const legacy::BitmapDataImpl& source, const foundation::MATRIX& matrix,
    const glimt::render::ColorTransform& colorTransform, int blendMode, const foundation::SRECT& clip, bool smoothing)
{
    const LegacyBitmapData* from = of(&source);
    if (!from)
        return;
    drawBitmapInto(m_pixels, from->m_pixels, drawPlacement(matrix, colorTransform, blendMode, clip, smoothing));
}

// The link is built from a BitmapSnapshot filled from the canvas, not from this object. It is
// retained before the copy, so a failed copy is undone with release(); on success that reference
// passes to the caller.
glimt::render::BitmapDataLink* LegacyBitmapData::newLink()
{
    if (!m_pixels.canvas())
        return nullptr;
    auto* snapshot = new (std::nothrow) BitmapSnapshot();
    if (!snapshot)
        return nullptr;
    snapshot->retain();
    if (!snapshot->copy(*m_pixels.canvas(), m_pixels.transparent())) {
        snapshot->release();
        return nullptr;
    }
    return snapshot;
}

// Hands out shared ownership of the canvas itself, unlike newLink() and clone(); over() can build
// another bitmap on the result.
std::shared_ptr<glimt::bitmap::Canvas> LegacyBitmapData::sharedPixels() const
{
    return m_pixels.sharedCanvas();
}

// The copy has its own count of one, however many holders the source has.
legacy::BitmapDataImpl* LegacyBitmapData::clone() const
{
    auto* copy = new (std::nothrow) LegacyBitmapData();
    if (!copy)
        return nullptr;
    if (!copy->m_pixels.copyFrom(m_pixels)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

bool LegacyBitmapData::samePixels(const legacy::BitmapDataImpl& other) const
{
    const LegacyBitmapData* with = of(&other);
    return with && m_pixels.samePixels(with->m_pixels);
}

// Null means either a foreign bitmap or a failed create(), and callers cannot tell which. The
// result takes this bitmap's size, not the other's, and starts transparent with fill 0 before the
// differences are stored.
legacy::BitmapDataImpl* LegacyBitmapData::difference(const legacy::BitmapDataImpl& other) const
{
    const LegacyBitmapData* with = of(&other);
    if (!with)
        return nullptr;
    LegacyBitmapData* made = create(width(), height(), true, 0);
    if (made)
        made->m_pixels.storeDifference(m_pixels, with->m_pixels);
    return made;
}

} // namespace movie
