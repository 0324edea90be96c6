#include "movie/display/BitmapPixelData.h"

#include "bitmap/Canvas.h"
#include "movie/display/BitmapPixels.h"
#include "render/software/CanvasBlitter.h"
#include "render/software/RenderNode.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace movie {

bool BitmapPixelData::isSizeAllowed(int32_t width, int32_t height)
{
    constexpr int32_t kMaxSide = 107374182;
    constexpr int64_t kMaxPixels = 536870912;
    // The canvas computes a row's bits in 32-bit arithmetic: wider rows would overflow it.
    constexpr int32_t kMaxCanvasWidth = INT32_MAX / 32;
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width <= kMaxCanvasWidth
        && int64_t(width) * int64_t(height) < kMaxPixels;
}

bool BitmapPixelData::create(int32_t width, int32_t height, bool transparent, uint32_t fillColor)
{
    if (!isSizeAllowed(width, height))
        return false;
    std::shared_ptr<glimt::bitmap::MemoryCanvas> canvas;
    // Memory refused is a refused bitmap: no C++ exception may reach the script frames.
    try {
        canvas = std::make_shared<glimt::bitmap::MemoryCanvas>(nullptr, width, height,
            transparent ? glimt::bitmap::kCanvasFormatPremultiplied32 : glimt::bitmap::kCanvasFormatOpaque32);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!canvas->lock(nullptr))
        return false;
    m_canvas = std::move(canvas);
    m_transparent = transparent;
    ownPixelsChanged();
    // New pixels are clear: a fill stored as 0 (any fully transparent colour) leaves them so.
    if (storedColor(fillColor, transparent) == 0) {
        notifyUsers();
        return true;
    }
    // The fill tells the users.
    fillRect(bounds(), fillColor);
    return true;
}

bool BitmapPixelData::copyFrom(const BitmapPixelData& other)
{
    if (!other.valid() || !create(other.width(), other.height(), other.transparent(), 0))
        return false;
    for (int32_t y = 0; y < height(); ++y)
        std::memcpy(pixelAt(0, y), other.pixelAt(0, y), size_t(width()) * 4);
    notifyUsers();
    return true;
}

void BitmapPixelData::sharePixels(std::shared_ptr<glimt::bitmap::MemoryCanvas> canvas)
{
    m_transparent = canvas && canvas->format() == 2;
    m_canvas = std::move(canvas);
}

void BitmapPixelData::dispose()
{
    if (m_canvas)
        m_canvas->unlock(0);
    m_canvas.reset();
    ownPixelsChanged();
    notifyUsers();
}

void BitmapPixelData::setLocked(bool locked)
{
    m_locked = locked;
    if (!locked && std::exchange(m_changedWhileLocked, false))
        notifyUsers();
}

void BitmapPixelData::addUser(const std::shared_ptr<BitmapDataUser>& user)
{
    std::erase_if(m_users, [](const std::weak_ptr<BitmapDataUser>& entry) { return entry.expired(); });
    m_users.push_back(user);
}

void BitmapPixelData::notifyUsers()
{
    // Copies made from the pixels are stale now, locked or not.
    if (m_canvas)
        m_canvas->notePixelsChanged();
    if (m_users.empty())
        return;
    if (m_locked) {
        m_changedWhileLocked = true;
        return;
    }
    // A user told may add users; the list is walked by index over what it held.
    size_t count = m_users.size();
    for (size_t i = 0; i < count && i < m_users.size(); ++i) {
        if (std::shared_ptr<BitmapDataUser> user = m_users[i].lock())
            user->bitmapChanged(*this);
    }
}

int32_t BitmapPixelData::width() const
{
    return m_canvas ? m_canvas->width() : 0;
}

int32_t BitmapPixelData::height() const
{
    return m_canvas ? m_canvas->height() : 0;
}

size_t BitmapPixelData::pixelBytes() const
{
    return size_t(width()) * size_t(height()) * 4;
}

// The canvas stays locked for the bitmap's life: its pixels are always addressable.
uint32_t* BitmapPixelData::pixelAt(int32_t x, int32_t y) const
{
    uint8_t* row = m_canvas->getBits() + size_t(y) * size_t(m_canvas->getRowBytes());
    return reinterpret_cast<uint32_t*>(row) + x;
}

uint32_t BitmapPixelData::getPixel32(int32_t x, int32_t y) const
{
    if (!m_canvas || x < 0 || y < 0 || x >= width() || y >= height())
        return 0;
    uint32_t pixel = *pixelAt(x, y);
    return m_transparent ? unpremultiplyPixel(pixel) : (pixel | 0xFF000000u);
}

void BitmapPixelData::setPixel32(int32_t x, int32_t y, uint32_t color)
{
    if (!m_canvas || x < 0 || y < 0 || x >= width() || y >= height())
        return;
    *pixelAt(x, y) = storedColor(color, m_transparent);
    notifyUsers();
}

void BitmapPixelData::setPixel(int32_t x, int32_t y, uint32_t color)
{
    if (!m_canvas || x < 0 || y < 0 || x >= width() || y >= height())
        return;
    uint32_t* pixel = pixelAt(x, y);
    if (!m_transparent)
        *pixel = color | 0xFF000000u;
    else
        *pixel = scalePixelByAlpha((color & 0xFFFFFF) | 0xFF000000u, *pixel >> 24);
    notifyUsers();
}

void BitmapPixelData::fillRect(const foundation::SRECT& rect, uint32_t color)
{
    if (!m_canvas || rect.isEmpty())
        return;
    glimt::render::fillCanvasRect(m_canvas.get(), rect, storedColor(color, m_transparent));
    notifyUsers();
}

void BitmapPixelData::scroll(int32_t dx, int32_t dy)
{
    if (!m_canvas)
        return;
    glimt::render::scrollCanvas(m_canvas.get(), dx, dy);
    notifyUsers();
}

foundation::SRECT BitmapPixelData::copyPixels(BitmapPixelData& source, const foundation::SRECT& sourceRect,
    foundation::SPOINT destination, BitmapPixelData* alpha, foundation::SPOINT alphaPoint, bool mergeAlpha)
{
    foundation::SRECT changed = foundation::SRECT::empty();
    if (!m_canvas || !source.valid())
        return changed;
    // Only a transparent alpha bitmap with pixels takes part.
    glimt::bitmap::Canvas* alphaCanvas = alpha && alpha->valid() && alpha->transparent() ? alpha->canvas() : nullptr;
    // A copy within one bitmap whose destination starts after the source's top-left corner
    // reads from a copy of the rectangle: rows copied first would be read again otherwise.
    BitmapPixelData* from = &source;
    foundation::SRECT fromRect = sourceRect;
    std::unique_ptr<glimt::bitmap::MemoryCanvas> temporary;
    bool overlapsAhead = &source == this && destination.x >= sourceRect.xmin && destination.x <= sourceRect.xmax
        && destination.y >= sourceRect.ymin && destination.y <= sourceRect.ymax
        && (destination.y > sourceRect.ymin || (destination.y == sourceRect.ymin && destination.x > sourceRect.xmin));
    if (overlapsAhead && sourceRect.xmax > sourceRect.xmin && sourceRect.ymax > sourceRect.ymin) {
        temporary = std::make_unique<glimt::bitmap::MemoryCanvas>(nullptr, sourceRect.xmax - sourceRect.xmin,
            sourceRect.ymax - sourceRect.ymin, m_canvas->format());
        glimt::render::CanvasBlitter copier(m_canvas.get());
        copier.copyPixels(temporary.get(), sourceRect, { 0, 0 }, nullptr, nullptr, true);
        fromRect = { 0, sourceRect.xmax - sourceRect.xmin, 0, sourceRect.ymax - sourceRect.ymin };
        from = nullptr;
    }
    glimt::render::CanvasBlitter blitter(from ? from->canvas() : static_cast<glimt::bitmap::Canvas*>(temporary.get()));
    foundation::SPOINT alphaAt = alphaPoint;
    if (!blitter.copyPixels(m_canvas.get(), fromRect, destination, alphaCanvas, alphaCanvas ? &alphaAt : nullptr,
            !mergeAlpha, &changed))
        changed.setEmpty();
    if (!changed.isEmpty())
        notifyUsers();
    return changed;
}

foundation::SRECT BitmapPixelData::filterRect(const foundation::SRECT& sourceRect, const glimt::render::SurfaceFilter& filter)
{
    if (sourceRect.isEmpty())
        return sourceRect;
    foundation::SRECT output;
    if (!filter.computeBounds(sourceRect, sourceRect, output, 1, {}))
        return foundation::SRECT::empty();
    return output;
}

FilterOutcome BitmapPixelData::applyFilter(BitmapPixelData& source, const foundation::SRECT& sourceRect,
    foundation::SPOINT destination, glimt::render::SurfaceFilter& filter,
    const glimt::render::FilterRouteContext& context)
{
    if (!m_canvas || !source.valid())
        return FilterOutcome::InvalidBitmap;
    foundation::SRECT clip = source.bounds();
    foundation::SRECT output;
    if (!filter.computeBounds(clip, sourceRect, output, 1, {}))
        return FilterOutcome::InvalidBitmap;
    // The output's offset from the source rectangle places it at the destination point; the
    // filter is handed that place moved once more by the offset, which it takes off again.
    int64_t dx = int64_t(output.xmin) - sourceRect.xmin;
    int64_t dy = int64_t(output.ymin) - sourceRect.ymin;
    int64_t width = int64_t(output.xmax) - output.xmin;
    int64_t height = int64_t(output.ymax) - output.ymin;
    int64_t left = destination.x + dx;
    int64_t top = destination.y + dy;
    int64_t edges[] = { dx, dy, width, height, left, top, left + width, top + height, left + dx, top + dy,
        left + dx + width, top + dy + height };
    for (int64_t edge : edges) {
        if (edge < INT32_MIN || edge > INT32_MAX)
            return FilterOutcome::InvalidBitmap;
    }
    if (!isSizeAllowed(int32_t(width), int32_t(height)))
        return FilterOutcome::InvalidBitmap;
    foundation::SRECT applied { int32_t(left + dx), int32_t(left + dx + width), int32_t(top + dy),
        int32_t(top + dy + height) };
    if (!filter.applyToCanvas(source.m_canvas.get(), sourceRect, m_canvas.get(), applied, clip, {}, context))
        return FilterOutcome::Refused;
    notifyUsers();
    return FilterOutcome::Applied;
}

} // namespace movie
