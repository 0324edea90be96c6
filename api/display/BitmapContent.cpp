/*
 * Turns a bitmap's shared pixels into a filled rectangle of a display node. Showing a bitmap, or
 * hearing that it changed, takes hold of its canvas, sets the stale flag and marks the node dirty.
 * The copying waits for draw, which refreshes m_drawn when stale and hands it to
 * drawBitmapRectangle. That builds two things from one matrix: the inverse that leads the fill
 * from device pixels back to bitmap pixels, and the corners of the polygon it fills.
 */
#include "api/display/BitmapContent.h"

#include "bitmap/Canvas.h"
#include "movie/display/SObject.h"
#include "render/software/RenderNode.h"

#include <cmath>
#include <cstring>

namespace api::display {

namespace {

constexpr int32_t kTwipsPerPixel = 20;

} // namespace

BitmapContent::BitmapContent(movie::SObject& node)
    : m_node(node.weak_from_this())
{
}

void BitmapContent::show(BitmapDataObject* bitmap)
{
    m_source = bitmap;
    if (bitmap) {
        // shared_from_this needs a shared_ptr to own this content already, so show cannot be given
        // a bitmap from the constructor.
        bitmap->addUser(shared_from_this());
        takePixelsOf(*bitmap);
    } else {
        m_pixels.reset();
        // A zero size makes bounds empty, and the missing canvas makes copyPixels refuse to draw.
        m_width = m_height = 0;
    }
    markNodeChanged();
}

void BitmapContent::bitmapChanged(BitmapDataObject& bitmap)
{
    // A bitmap shown before keeps this content among its users until it is told again.
    if (&bitmap != m_source)
        return;
    takePixelsOf(bitmap);
    markNodeChanged();
}

void BitmapContent::takePixelsOf(BitmapDataObject& bitmap)
{
    // A disposed bitmap keeps its size for the bounds and shows nothing.
    m_pixels = bitmap.sharedCanvas();
    m_opaque = !bitmap.transparent();
    if (m_pixels) {
        m_width = bitmap.width();
        m_height = bitmap.height();
    }
    // Several changes between two draws cost a single copy, made by the next draw.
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
    // The node is held weakly, so it may be gone by now; then there is nothing to mark.
    if (std::shared_ptr<movie::SObject> node = m_node.lock(); node && !node->isDestroyed())
        node->markDirty(movie::SObject::changedFlag);
}

foundation::SRECT BitmapContent::bounds() const
{
    if (m_width <= 0 || m_height <= 0)
        return foundation::SRECT::empty();
    // The order is left, right, top, bottom: 100 x 50 pixels give { 0, 2000, 0, 1000 }.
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
    // A failed copy leaves m_stale set, so the next draw tries again.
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
        if (!core.allocBits(glimt::bitmap::kBitmapFormat32, width, height, nullptr, false, true))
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
        // Each side steps by its own row length, since the two may pad their rows differently.
        auto* row = reinterpret_cast<uint32_t*>(to + size_t(y) * size_t(core.rowBytes()));
        std::memcpy(row, from + size_t(y) * size_t(pixels.getRowBytes()), size_t(width) * 4);
        if (opaque) {
            for (int32_t x = 0; x < width; ++x)
                row[x] |= 0xFF000000u;
        }
    }
    core.unlockBits();
    return true;
}

bool BitmapContent::draw(const glimt::render::DrawRequest& request, glimt::render::NodeDrawing& out)
{
    if (!copyPixels())
        return false;
    return drawBitmapRectangle(request, m_drawn, m_smoothing, m_snapping, out);
}

bool drawBitmapRectangle(const glimt::render::DrawRequest& request, glimt::bitmap::SBitmapCore& core, bool smoothing,
    PixelSnapping snapping, glimt::render::NodeDrawing& out)
{
    int32_t width = core.getWidth(), height = core.getHeight();
    // Bitmap pixels to device pixels: 20 twips a pixel, the node's matrix (twips to
    // sub-pixels), then sub-pixels to pixels.
    const foundation::MATRIX& m = request.matrix;
    // At least 1, as everything below divides by it.
    double factor = std::max(request.factor, 1);
    double a = m.getA() * kTwipsPerPixel / factor, b = m.getB() * kTwipsPerPixel / factor;
    double c = m.getC() * kTwipsPerPixel / factor, d = m.getD() * kTwipsPerPixel / factor;
    double tx = m.tx / factor, ty = m.ty / factor;
    // With a factor of 4, a matrix scale of 0.2 gives 0.2 * 20 / 4 = 1, one device pixel for each
    // bitmap pixel.
    bool unscaled = a == 1 && b == 0 && c == 0 && d == 1;
    // Snapping moves only the origin, 10.4 to 10 for example; scale and rotation stay as they are.
    // It must come before the inverse and the corners, which both use tx and ty.
    if (snapping == PixelSnapping::Always || (snapping == PixelSnapping::Auto && unscaled)) {
        tx = std::nearbyint(tx);
        ty = std::nearbyint(ty);
    }
    double det = a * d - b * c;
    // A matrix that flattens the bitmap to a line or a point has no inverse.
    if (det == 0 || !std::isfinite(det))
        return false;
    double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    // For a scale of 2 and tx = 10 this gives ia = 0.5 and an offset of -5, so device x 10 leads
    // back to bitmap x 0.
    double terms[6] = { ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty) };
    int32_t fixed[6];
    for (int i = 0; i < 6; i++) {
        // 16.16 fixed point: 0.5 becomes 32768. Values outside int32_t are refused, because
        // casting them would be undefined.
        double v = std::nearbyint(terms[i] * 65536.0);
        if (!std::isfinite(v) || v < -2147483648.0 || v > 2147483647.0)
            return false;
        fixed[i] = int32_t(v);
    }
    foundation::MATRIX inverse {};
    inverse.fixed = { fixed[0], fixed[1], fixed[2], fixed[3] };
    inverse.tx = fixed[4];
    inverse.ty = fixed[5];
    inverse.format = foundation::MATRIX::fixedFormat;

    // The matrix checks come before this, so a refused matrix adds no fill to out.
    glimt::render::RColor* fill = out.addFill();
    fill->setBitmap(request.hasColourTransform() ? &request.colourTransform : nullptr, &core, {}, inverse,
        glimt::render::kBitmapClipped, smoothing);
    // The rectangle's corners in sub-pixels, placed as the pixels are.
    auto corner = [&](double x, double y) {
        // Multiplying by factor undoes the division above: x = 3 with a = 1, tx = 10 and factor 4
        // lands on sub-pixel 52.
        return foundation::SPOINT { int32_t(std::lrint((a * x + c * y + tx) * factor)),
            int32_t(std::lrint((b * x + d * y + ty) * factor)) };
    };
    foundation::SPOINT corners[4]
        = { corner(0, 0), corner(width, 0), corner(width, height), corner(0, height) };
    glimt::render::EdgeBuilder& edges = out.edges(glimt::render::kEvenOdd);
    edges.setFill(fill);
    return edges.addPolygon(corners, 4);
}

} // namespace api::display
