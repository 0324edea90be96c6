/*
 * Decides which part of the movie the view shows and at what size the stage is reported. The zoom
 * calls edit a visible rectangle in twips (20 to a pixel) and the scale mode, then end in
 * updateStageTransform, which first settles the stage size and its resize events and then hands
 * the chosen source and client rectangles to the host's matrix computation. A full-screen source
 * rectangle takes precedence over the zoomed one.
 */
#include "player/input/StageTransform.h"

#include <algorithm>

namespace player::input {

namespace {

using foundation::MATRIX;
using foundation::SPOINT;
using foundation::SRECT;

int32_t width(const SRECT& r)
{
    return r.xmax - r.xmin;
}

int32_t height(const SRECT& r)
{
    return r.ymax - r.ymin;
}

// Keeps [low, high] of length 2 × half inside [frameLow, frameHigh] where it can: shifted right to the
// frame's start, then left to its end.
void clampRange(int32_t& low, int32_t& high, int32_t half, int32_t frameLow, int32_t frameHigh)
{
    // With half 50 and a frame of 0 to 200, the range -10 to 90 becomes 0 to 100.
    if (low < frameLow) {
        low = frameLow;
        high = low + 2 * half;
    }
    // Tested second, so a range longer than the frame ends at the frame's end and starts before
    // it: length 300 in 0 to 200 gives -100 to 200. The caller's intersect trims the excess.
    if (high > frameHigh) {
        high = frameHigh;
        low = high - 2 * half;
    }
}

} // namespace

// Without an inverse, one device pixel counts as one stage pixel: 550 becomes 11000 twips.
SRECT StageTransform::clientInStage() const
{
    SRECT client = m_host.clientRect();
    MATRIX inverse;
    if (!m_host.deviceMatrix().invert(inverse))
        return { client.xmin * 20, client.xmax * 20, client.ymin * 20, client.ymax * 20 };
    return inverse.transformRect(client);
}

void StageTransform::updateStageTransform(Then then)
{
    // Comes first, so flags or rectangles changed during the resize calls are the ones read below.
    notifyStageResize();
    if (!m_host.hasView())
        return;
    SRECT client = m_host.clientRect();
    bool best = m_host.bestQuality();
    // Up to content version 7 only the first flag can be set, by a movie of version 2 or later
    // without best quality. Above 7 the first means quality 0 and the second best quality.
    bool first = m_host.movieVersion() < 2 ? false : !best;
    bool second = false;
    if (m_host.contentVersion() > 7) {
        second = best;
        first = m_host.quality() == 0;
    }
    SRECT source = m_host.frameRect();
    uint32_t flags = m_stageFlags;
    if (m_host.isFullScreen() && !m_fullScreenSource.isEmpty()) {
        // noScale with the client's origin at the device origin.
        client = m_fullScreenSource;
        flags = 0x103;
    } else if (!m_visibleRect.isEmpty() && scaleMode() != NoScale) {
        source = m_visibleRect;
    }
    m_host.computeStageMatrix(source, client, m_host.quality(), flags, first, second);
    if (then == Then::Render)
        m_host.render();
    else if (then == Then::Invalidate)
        m_host.invalidate();
}

void StageTransform::notifyStageResize()
{
    if (!m_host.hasView())
        return;
    // A scaled stage in a version 9 or later movie reports the frame's own size, whatever the
    // view's, and sends no resize event: 11000 twips give 550.
    if (m_host.rootVersion() >= 9 && scaleMode() != NoScale) {
        SRECT frame = m_host.frameRect();
        m_stageWidth = width(frame) / 20;
        m_stageHeight = height(frame) / 20;
        m_host.updateDrag();
        return;
    }
    bool fullScreen = m_host.isFullScreen();
    SRECT view = fullScreen || m_host.contentScaleIsOne() ? m_host.clientRect() : m_host.unscaledClientRect();
    int32_t w = width(view);
    int32_t h = height(view);
    if (!(fullScreen && !m_fullScreenSource.isEmpty()))
        m_host.unscale(&w, &h);
    // A zero width or height never counts as the same, so such a size is announced each time.
    bool same = m_stageWidth && m_stageWidth == w && m_stageHeight && m_stageHeight == h;
    // Stored before the events go out: handlers read the new size, and a nested call that finds
    // the same nonzero size stops instead of recursing.
    m_stageWidth = w;
    m_stageHeight = h;
    m_host.updateDrag();
    if (same || m_host.clearing())
        return;
    ++m_resizeEvents;
    m_host.dispatchResize();
    m_host.broadcastStageResize();
}

void StageTransform::zoomBy(int32_t factor, const SPOINT* point)
{
    if (!m_host.hasView() || m_host.paused())
        return;
    m_visibleRect = clientInStage();
    SPOINT centre { (m_visibleRect.xmin + m_visibleRect.xmax) / 2, (m_visibleRect.ymin + m_visibleRect.ymax) / 2 };
    MATRIX inverse;
    if (point)
        centre = m_host.deviceMatrix().invert(inverse) ? inverse.transformPoint(*point) : *point;
    // The 0x8000 rounds the 16.16 product: 11000 by 0x8000 gives 5500. The 64-bit step is needed
    // because 20000 by 0x20000 already exceeds int32_t.
    int32_t w = static_cast<int32_t>((static_cast<int64_t>(width(m_visibleRect)) * factor + 0x8000) >> 16);
    int32_t h = static_cast<int32_t>((static_cast<int64_t>(height(m_visibleRect)) * factor + 0x8000) >> 16);
    setVisibleRect(w, h, centre);
}

void StageTransform::setVisibleRect(int32_t w, int32_t h, SPOINT centre)
{
    if (!m_host.hasView() || m_host.paused())
        return;
    // updateStageTransform ignores the visible rectangle under NoScale, so the mode has to change
    // for the zoom to show.
    if (scaleMode() == NoScale)
        setScaleMode(ShowAll);
    SRECT client = m_host.clientRect();
    // Twips are held against device pixels here, which limits zooming in to one twip per pixel: a
    // client 550 wide never shows less than 550 twips, or 27.5 stage pixels.
    w = std::max(w, width(client));
    h = std::max(h, height(client));
    SRECT visible { centre.x - w / 2, centre.x + w / 2, centre.y - h / 2, centre.y + h / 2 };
    SRECT frame = m_host.frameRect();
    clampRange(visible.xmin, visible.xmax, w / 2, frame.xmin, frame.xmax);
    clampRange(visible.ymin, visible.ymax, h / 2, frame.ymin, frame.ymax);
    visible = SRECT::intersect(visible, frame);
    // Both dimensions must cover the frame to fall back to the full view; if only one does, the
    // zoom stays.
    if (visible.isEmpty() || (w >= width(frame) && h >= height(frame))) {
        showAll();
        return;
    }
    m_visibleRect = visible;
    updateStageTransform(Then::Invalidate);
}

void StageTransform::showAll()
{
    if (m_host.paused())
        return;
    if (scaleMode() == NoScale)
        setScaleMode(ShowAll);
    // An empty rectangle makes updateStageTransform use the whole frame as its source.
    m_visibleRect = SRECT::empty();
    updateStageTransform(Then::Invalidate);
}

void StageTransform::zoom100()
{
    if (!m_host.hasView() || m_host.paused())
        return;
    // With the flag the scale mode stays and a visible rectangle of client size does the work, 550
    // pixels becoming 11000 twips; otherwise NoScale does it.
    if (m_stageFlags & kZoom100Flag) {
        SRECT client = m_host.clientRect();
        m_visibleRect = { 0, width(client) * 20, 0, height(client) * 20 };
    } else {
        m_visibleRect = SRECT::empty();
        setScaleMode(NoScale);
    }
    updateStageTransform(Then::Invalidate);
}

bool StageTransform::setFullScreenSourceRect(const SRECT& rect)
{
    SRECT stored = rect;
    if (!stored.isEmpty()) {
        // The origin stays and the far edge moves in: 100 to 4000 is cut to 100 to 2980.
        if (width(stored) >= kMaxFullScreenPixels)
            stored.xmax = stored.xmin + kMaxFullScreenPixels;
        if (height(stored) >= kMaxFullScreenPixels)
            stored.ymax = stored.ymin + kMaxFullScreenPixels;
    }
    // Compares the capped rectangle, so two oversized requests that shrink to the same one cause
    // no update.
    bool changed = !(stored == m_fullScreenSource);
    m_fullScreenSource = stored;
    if (m_host.isFullScreen() && changed) {
        updateStageTransform(Then::Invalidate);
        return true;
    }
    return m_host.isFullScreen();
}

} // namespace player::input
