/*
 * Holds a bitmap's 32-bit pixels in one of two forms: a memory canvas kept locked so its words can
 * be addressed directly, or a movie character's core that stays pending, giving size and
 * transparency until flushPendingBits copies its pixels into a canvas. Transparent bitmaps store
 * premultiplied colour, so reads and writes convert. The methods that alter pixels finish in
 * notifyUsers, which marks the canvas changed and tells the users, or remembers to do so while the
 * bitmap is locked. sharePixels alone swaps the canvas without telling them.
 */
#include "movie/display/BitmapPixelData.h"

#include "bitmap/Canvas.h"
#include "bitmap/GPUCompositing.h"
#include "bitmap/SBitmapCore.h"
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

// A core still pending counts this bitmap as a user, so the count has to be given back here.
BitmapPixelData::~BitmapPixelData()
{
    releasePendingCore(m_pending);
}

// Both sides must be positive, and the product is taken in 64 bits because two allowed sides can
// overflow 32. The pixel limit is exclusive: 16384 x 32768 is exactly 536870912 and is refused,
// 16383 x 32768 passes.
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
    // The new canvas is built and locked in a local first, so a refusal up to this point leaves
    // the old pixels or pending core in place.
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
    releasePendingCore(m_pending);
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
    if (!other.canvas() || !create(other.width(), other.height(), other.transparent(), 0))
        return false;
    // Rows are copied one at a time, since pixelAt steps by each canvas's own row bytes and the
    // two need not match.
    for (int32_t y = 0; y < height(); ++y)
        std::memcpy(pixelAt(0, y), other.pixelAt(0, y), size_t(width()) * 4);
    // The notice sent from within create came while the pixels were still blank; users need
    // another now that the copied rows are in.
    notifyUsers();
    return true;
}

// Takes a canvas that others may hold too. Null leaves the bitmap without pixels and not
// transparent. The canvas is not locked here, though pixelAt reads its bits without locking, and
// users are not told.
void BitmapPixelData::sharePixels(std::shared_ptr<glimt::bitmap::MemoryCanvas> canvas)
{
    releasePendingCore(m_pending);
    // The format is read before the move below empties the pointer.
    m_transparent = canvas && canvas->format() == 2;
    m_canvas = std::move(canvas);
}

// Puts the bitmap into its pending form: the canvas goes and the core answers for size and
// transparency. A null core or a refused size returns false with the bitmap unchanged.
bool BitmapPixelData::showCharacter(std::shared_ptr<glimt::bitmap::SBitmapCore> core)
{
    if (!core || !isSizeAllowed(core->getWidth(), core->getHeight()))
        return false;
    // Only a full decode tells whether a GIF has alpha: the bitmap's form must not change later.
    if (core->alphaProvisional && !core->hasPixels()) {
        core->lockBits(false);
        core->unlockBits();
    }
    bool hadPixels = m_canvas != nullptr;
    if (m_canvas)
        m_canvas->unlock(0);
    m_canvas.reset();
    // The old core is let go before the new one is counted; if both are the same core, the
    // argument keeps it alive in between.
    releasePendingCore(m_pending);
    core->addUser();
    m_pending = std::move(core);
    m_transparent = m_pending->hasAlpha;
    if (hadPixels)
        ownPixelsChanged();
    notifyUsers();
    return true;
}

// Undoes one addUser and clears the caller's pointer, so a second call does nothing and the count
// cannot drop twice. An empty pointer is accepted, which lets callers skip the test.
void BitmapPixelData::releasePendingCore(std::shared_ptr<glimt::bitmap::SBitmapCore>& core)
{
    if (!core)
        return;
    core->removeUser();
    core.reset();
}

// Turns the pending core into a canvas of the bitmap's own. It is const because reading can call
// for it, yet it replaces members and tells the users. Clearing m_pending before the work makes a
// nested call return at once.
void BitmapPixelData::flushPendingBits() const
{
    if (!m_pending)
        return;
    // The core stays alive until its pixels are copied; the bitmap no longer counts as its user.
    std::shared_ptr<glimt::bitmap::SBitmapCore> core = m_pending;
    releasePendingCore(m_pending);
    // The size comes from the core: with m_pending cleared and no canvas yet, width() and height()
    // would give 0.
    int32_t width = core->getWidth(), height = core->getHeight();
    std::shared_ptr<glimt::bitmap::MemoryCanvas> canvas;
    try {
        canvas = std::make_shared<glimt::bitmap::MemoryCanvas>(nullptr, width, height,
            m_transparent ? glimt::bitmap::kCanvasFormatPremultiplied32 : glimt::bitmap::kCanvasFormatOpaque32);
    } catch (const std::bad_alloc&) {
        canvas.reset();
    }
    auto* self = const_cast<BitmapPixelData*>(this);
    // Memory refused leaves the bitmap without pixels (an invalid bitmap from now on).
    if (canvas && canvas->lock(nullptr)) {
        // The pixels as stored (premultiplied), decoded now when the character was never drawn
        // or the cache let them go; an opaque bitmap's alpha made whole. A tag that does not
        // decode leaves them clear.
        core->lockBits(false);
        const bool decoded = core->hasPixels();
        // Only a core already in 32-bit words can be copied by whole rows; other formats are
        // converted pixel by pixel through readPixel.
        const bool words = decoded && core->format() == glimt::bitmap::kBitmapFormat32 && core->getBits();
        for (int32_t y = 0; decoded && y < height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(canvas->getBits() + size_t(y) * size_t(canvas->getRowBytes()));
            if (words) {
                std::memcpy(row, core->getBits() + size_t(y) * size_t(core->rowBytes()), size_t(width) * 4);
            } else {
                for (int32_t x = 0; x < width; ++x) {
                    glimt::bitmap::WidePixel pixel {};
                    core->readPixel(x, y, pixel);
                    row[x] = pixel.toArgb();
                }
            }
            if (!m_transparent) {
                for (int32_t x = 0; x < width; ++x)
                    row[x] |= 0xFF000000u;
            }
        }
        core->unlockBits();
        // The canvas is installed before the users are told, so that they find the pixels when
        // they look.
        m_canvas = std::move(canvas);
    }
    self->ownPixelsChanged();
    self->notifyUsers();
}

// Returns a cached GPU-side copy of the canvas, made anew when the canvas or its pixel generation
// differs, or when the copy reports a refresh pending. Null means there is no copy to use.
glimt::bitmap::Canvas* BitmapPixelData::getGPUCopy(const SurfaceRequest& request)
{
    const glimt::bitmap::MemoryCanvas* main = canvas();
    if (m_gpuCopyValid && m_gpuCopySource == main && main && m_gpuCopyGeneration == main->pixelGeneration()) {
        glimt::bitmap::IGPUCompositing* copy = m_gpuCopy ? m_gpuCopy->getGPUCompositing() : nullptr;
        if (!copy)
            return nullptr;
        if (!copy->refreshPending())
            return m_gpuCopy.get();
    }
    m_gpuCopy.reset();
    // The attempt is recorded before it can fail, so a failure is remembered as well: later calls
    // return null without another request until the canvas or its generation changes.
    m_gpuCopyValid = true;
    m_gpuCopySource = main;
    m_gpuCopyGeneration = main ? main->pixelGeneration() : 0;
    if (!main || !request)
        return nullptr;
    const int32_t w = main->width(), h = main->height();
    std::unique_ptr<glimt::bitmap::Canvas> made = request(w, h, main->format(), glimt::bitmap::kCanvasFlagGPUSurface);
    glimt::bitmap::IGPUCompositing* compositing = made ? made->getGPUCompositing() : nullptr;
    if (!compositing)
        return nullptr;
    compositing->copyFromCanvas(*canvas(), { 0, w, 0, h }, 0, 0);
    compositing->markCurrent(0);
    m_gpuCopy = std::move(made);
    ++m_gpuCopiesMade;
    return m_gpuCopy.get();
}

// Drops pixels, pending core and GPU copy, after which the size is 0 and getPixel32 returns 0. The
// users stay in the list and are told, or told at unlocking if the bitmap is locked.
void BitmapPixelData::dispose()
{
    m_gpuCopy.reset();
    m_gpuCopyValid = false;
    m_gpuCopySource = nullptr;
    // Balances the lock taken when the canvas was installed; a shared canvas can outlive this
    // bitmap's pointer to it.
    if (m_canvas)
        m_canvas->unlock(0);
    m_canvas.reset();
    releasePendingCore(m_pending);
    ownPixelsChanged();
    notifyUsers();
}

void BitmapPixelData::setLocked(bool locked)
{
    m_locked = locked;
    // Any number of changes made under the lock become one notice: three setPixel calls, then
    // unlocking, tell each user once. The flag is cleared before the users run, so a change they
    // make under a new lock is recorded afresh.
    if (!locked && std::exchange(m_changedWhileLocked, false))
        notifyUsers();
}

// Users are held weakly, so being listed does not keep one alive; entries whose user is gone are
// swept out here. Duplicates are not looked for: a user added twice is told twice.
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
    // The second bound matters because addUser, called by a user being told, may also remove
    // expired entries and shorten the list.
    for (size_t i = 0; i < count && i < m_users.size(); ++i) {
        if (std::shared_ptr<BitmapDataUser> user = m_users[i].lock())
            user->bitmapChanged(*this);
    }
}

// A pending core answers from its own size, so asking for the width does not force a decode.
int32_t BitmapPixelData::width() const
{
    if (m_pending)
        return m_pending->getWidth();
    return m_canvas ? m_canvas->width() : 0;
}

int32_t BitmapPixelData::height() const
{
    if (m_pending)
        return m_pending->getHeight();
    return m_canvas ? m_canvas->height() : 0;
}

// Counts canvas pixels only, at 4 bytes each: 100 x 50 gives 20000. A pending bitmap counts 0, and
// row padding and the GPU copy are left out.
size_t BitmapPixelData::pixelBytes() const
{
    return m_canvas ? size_t(m_canvas->width()) * size_t(m_canvas->height()) * 4 : 0;
}

// The canvas stays locked for the bitmap's life: its pixels are always addressable.
uint32_t* BitmapPixelData::pixelAt(int32_t x, int32_t y) const
{
    // The row is found in bytes, the column in 32-bit words: with 400 bytes a row, x 3 and y 2 lie
    // 2 * 400 + 3 * 4 = 812 bytes in. Nothing is checked here; callers must have a canvas and
    // coordinates inside it.
    uint8_t* row = canvasNow()->getBits() + size_t(y) * size_t(canvasNow()->getRowBytes());
    return reinterpret_cast<uint32_t*>(row) + x;
}

uint32_t BitmapPixelData::getPixel32(int32_t x, int32_t y) const
{
    if (!canvasNow() || x < 0 || y < 0 || x >= width() || y >= height())
        return 0;
    uint32_t pixel = *pixelAt(x, y);
    return m_transparent ? unpremultiplyPixel(pixel) : (pixel | 0xFF000000u);
}

void BitmapPixelData::setPixel32(int32_t x, int32_t y, uint32_t color)
{
    if (!canvasNow() || x < 0 || y < 0 || x >= width() || y >= height())
        return;
    *pixelAt(x, y) = storedColor(color, m_transparent);
    notifyUsers();
}

// Sets the colour and keeps the pixel's alpha; the top byte of the given colour is ignored. In a
// transparent bitmap the colour is made opaque and then scaled by the stored alpha, which keeps
// the pixel premultiplied.
void BitmapPixelData::setPixel(int32_t x, int32_t y, uint32_t color)
{
    if (!canvasNow() || x < 0 || y < 0 || x >= width() || y >= height())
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
    if (!canvasNow() || rect.isEmpty())
        return;
    glimt::render::fillCanvasRect(canvasNow().get(), rect, storedColor(color, m_transparent));
    notifyUsers();
}

void BitmapPixelData::scroll(int32_t dx, int32_t dy)
{
    if (!canvasNow())
        return;
    glimt::render::scrollCanvas(canvasNow().get(), dx, dy);
    notifyUsers();
}

// Returns the part of this bitmap that changed, empty when nothing did or the blitter failed;
// users are told only when it is not empty.
foundation::SRECT BitmapPixelData::copyPixels(BitmapPixelData& source, const foundation::SRECT& sourceRect,
    foundation::SPOINT destination, BitmapPixelData* alpha, foundation::SPOINT alphaPoint, bool mergeAlpha)
{
    foundation::SRECT changed = foundation::SRECT::empty();
    if (!canvasNow() || !source.valid())
        return changed;
    // Only a transparent alpha bitmap with pixels takes part.
    glimt::bitmap::Canvas* alphaCanvas = alpha && alpha->valid() && alpha->transparent() ? alpha->canvas() : nullptr;
    // A copy within one bitmap whose destination starts after the source's top-left corner
    // reads from a copy of the rectangle: rows copied first would be read again otherwise.
    BitmapPixelData* from = &source;
    foundation::SRECT fromRect = sourceRect;
    std::unique_ptr<glimt::bitmap::MemoryCanvas> temporary;
    // Copying rows 0 to 9 down to y 1 would write row 0 over row 1 before row 1 is read. The right
    // and bottom edges count as inside, so a copy landing just beyond the rectangle goes through
    // the temporary as well.
    bool overlapsAhead = &source == this && destination.x >= sourceRect.xmin && destination.x <= sourceRect.xmax
        && destination.y >= sourceRect.ymin && destination.y <= sourceRect.ymax
        && (destination.y > sourceRect.ymin || (destination.y == sourceRect.ymin && destination.x > sourceRect.xmin));
    if (overlapsAhead && sourceRect.xmax > sourceRect.xmin && sourceRect.ymax > sourceRect.ymin) {
        temporary = std::make_unique<glimt::bitmap::MemoryCanvas>(nullptr, sourceRect.xmax - sourceRect.xmin,
            sourceRect.ymax - sourceRect.ymin, canvasNow()->format());
        glimt::render::CanvasBlitter copier(canvasNow().get());
        copier.copyPixels(temporary.get(), sourceRect, { 0, 0 }, nullptr, nullptr, true);
        // The temporary starts at the rectangle's corner, so the rectangle is moved to the origin:
        // {10, 30, 5, 25} becomes {0, 20, 0, 20}. Destination and alpha point stay as given.
        fromRect = { 0, sourceRect.xmax - sourceRect.xmin, 0, sourceRect.ymax - sourceRect.ymin };
        from = nullptr;
    }
    glimt::render::CanvasBlitter blitter(from ? from->canvas() : static_cast<glimt::bitmap::Canvas*>(temporary.get()));
    foundation::SPOINT alphaAt = alphaPoint;
    if (!blitter.copyPixels(canvasNow().get(), fromRect, destination, alphaCanvas, alphaCanvas ? &alphaAt : nullptr,
            !mergeAlpha, &changed))
        changed.setEmpty();
    if (!changed.isEmpty())
        notifyUsers();
    return changed;
}

// Tells how large an area the filter's result takes for a rectangle, without touching pixels. An
// empty rectangle comes back as it is; a filter that cannot say gives an empty one.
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
    if (!canvasNow() || !source.valid())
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
    // These sums are made in 64 bits and checked against the 32-bit range before the casts below,
    // which would otherwise cut them silently.
    int64_t edges[] = { dx, dy, width, height, left, top, left + width, top + height, left + dx, top + dy,
        left + dx + width, top + dy + height };
    for (int64_t edge : edges) {
        if (edge < INT32_MIN || edge > INT32_MAX)
            return FilterOutcome::InvalidBitmap;
    }
    if (!isSizeAllowed(int32_t(width), int32_t(height)))
        return FilterOutcome::InvalidBitmap;
    // With a source xmin of 10 and an output xmin of 6, dx is -4; a destination x of 50 gives left
    // 46 and an applied xmin of 42, which the filter moves back to 46.
    foundation::SRECT applied { int32_t(left + dx), int32_t(left + dx + width), int32_t(top + dy),
        int32_t(top + dy + height) };
    if (!filter.applyToCanvas(source.canvasNow().get(), sourceRect, canvasNow().get(), applied, clip, {}, context))
        return FilterOutcome::Refused;
    notifyUsers();
    return FilterOutcome::Applied;
}

} // namespace movie
