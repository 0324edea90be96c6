#include "movie/display/BitmapContent.h"

#include "bitmap/Canvas.h"
#include "movie/display/SObject.h"
#include "render/software/RenderNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace movie {

namespace {

constexpr int32_t kTwipsPerPixel = 20;

} // namespace

bool BitmapSnapshot::copy(const glimt::bitmap::Canvas& canvas, bool transparent)
{
    auto& source = const_cast<glimt::bitmap::Canvas&>(canvas);
    int32_t width = source.width(), height = source.height();
    if (!m_core->allocBits(glimt::bitmap::kBitmapFormat32, width, height, nullptr, false, true))
        return false;
    if (!source.lock(nullptr))
        return false;
    m_core->lockBits(true);
    for (int32_t y = 0; y < height; ++y) {
        const auto* from = reinterpret_cast<const uint32_t*>(source.getBits() + static_cast<ptrdiff_t>(source.getRowBytes()) * y);
        auto* to = reinterpret_cast<uint32_t*>(m_core->getBits() + static_cast<ptrdiff_t>(m_core->rowBytes()) * y);
        for (int32_t x = 0; x < width; ++x)
            to[x] = transparent ? from[x] : from[x] | 0xFF000000u;
    }
    m_core->unlockBits();
    source.unlock(0);
    return true;
}

void BitmapSnapshot::release()
{
    if (--m_count <= 0)
        delete this;
}

BitmapContent::BitmapContent(SObject& node)
    : m_node(node.weak_from_this())
{
}

void BitmapContent::show(BitmapPixelData* bitmap)
{
    m_source = bitmap;
    if (bitmap) {
        bitmap->addUser(shared_from_this());
        takePixelsOf(*bitmap);
    } else {
        m_pixels.reset();
        m_character.reset();
        m_width = m_height = 0;
    }
    markNodeChanged();
}

void BitmapContent::bitmapChanged(BitmapPixelData& bitmap)
{
    // A bitmap shown before keeps this content among its users until it is told again.
    if (&bitmap != m_source)
        return;
    takePixelsOf(bitmap);
    markNodeChanged();
}

void BitmapContent::takePixelsOf(BitmapPixelData& bitmap)
{
    m_opaque = !bitmap.transparent();
    m_stale = true;
    // Pending pixels are not copied here: the character's core is drawn as it is.
    m_character = bitmap.pendingCore();
    if (m_character) {
        m_pixels.reset();
        m_width = bitmap.width();
        m_height = bitmap.height();
        return;
    }
    // A disposed bitmap keeps its size for the bounds and shows nothing.
    m_pixels = bitmap.sharedCanvas();
    if (m_pixels) {
        m_width = bitmap.width();
        m_height = bitmap.height();
    }
    m_stale = true;
}

void BitmapContent::setSmoothing(bool smoothing)
{
    if (smoothing == m_smoothing)
        return;
    m_smoothing = smoothing;
    markNodeChanged();
}

void BitmapContent::setPixelSnapping(PixelSnapping snapping)
{
    if (snapping == m_snapping)
        return;
    m_snapping = snapping;
    markNodeChanged();
}

void BitmapContent::markNodeChanged()
{
    if (std::shared_ptr<SObject> node = m_node.lock(); node && !node->isDestroyed())
        node->markDirty(SObject::changedFlag);
}

foundation::SRECT BitmapContent::bounds() const
{
    if (m_width <= 0 || m_height <= 0)
        return foundation::SRECT::empty();
    return { 0, m_width * kTwipsPerPixel, 0, m_height * kTwipsPerPixel };
}

// The raster samples a bitmap of its own: the shown pixels are copied into it when they
// changed (opaque bitmaps with their alpha made whole).
bool BitmapContent::copyPixels()
{
    if (!m_pixels || m_width <= 0 || m_height <= 0)
        return false;
    if (!m_stale)
        return true;
    if (!copyCanvasIntoCore(*m_pixels, m_opaque, m_drawn))
        return false;
    m_stale = false;
    return true;
}

bool copyCanvasIntoCore(const glimt::bitmap::MemoryCanvas& pixels, bool opaque, glimt::bitmap::SBitmapCore& core)
{
    int32_t width = pixels.width(), height = pixels.height();
    if (core.getWidth() != width || core.getHeight() != height) {
        // reset forgets the pixel memory without freeing it.
        core.freeBits(true);
        core.reset(true);
        if (!core.allocBits(glimt::bitmap::kBitmapFormat32, width, height, nullptr, false, false))
            return false;
    }
    core.hasAlpha = !opaque;
    core.lockBits(true);
    uint8_t* to = core.getBits();
    const uint8_t* from = const_cast<glimt::bitmap::MemoryCanvas&>(pixels).getBits();
    if (!to || !from) {
        core.unlockBits();
        return false;
    }
    for (int32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(to + size_t(y) * size_t(core.rowBytes()));
        std::memcpy(row, from + size_t(y) * size_t(pixels.getRowBytes()), size_t(width) * 4);
        if (opaque) {
            for (int32_t x = 0; x < width; ++x)
                row[x] |= 0xFF000000u;
        }
    }
    core.unlockBits();
    // Mip levels made for drawing the bitmap small follow the new pixels.
    core.updateLevels({ 0, width, 0, height });
    return true;
}

bool BitmapContent::draw(const glimt::render::DrawRequest& request, glimt::render::NodeDrawing& out)
{
    if (m_character) {
        // Decoded now when never drawn before (or let go by the bitmap cache); a tag that does
        // not decode draws nothing.
        m_character->fetchBits();
        if (!m_character->hasPixels() || m_width <= 0 || m_height <= 0)
            return false;
        return glimt::render::drawBitmapRectangle(
            request, m_character.get(), m_width, m_height, m_smoothing, m_snapping, out);
    }
    if (!copyPixels())
        return false;
    return glimt::render::drawBitmapRectangle(request, &m_drawn, m_width, m_height, m_smoothing, m_snapping, out);
}

} // namespace movie
