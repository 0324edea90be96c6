/*
 * Carries the view's raw pointer, touch and gesture input through a run of checks and on to the
 * mouse and touch dispatchers. Mouse moves, multiple clicks, releases and touches pass one shared
 * gate; presses and gestures make their own tests. A press sets the pending flag that a release
 * needs, and may start panning, which later moves continue and the release ends. Along the way the
 * legacy world, the drag and the button tracking are told before the dispatcher, and two of them
 * can rewrite the point it receives.
 */
#include "player/input/PointerEntries.h"

#include <algorithm>

namespace player::input {

namespace {

using foundation::SPOINT;
using foundation::SRECT;

} // namespace

// Quitting and pausing are tested first, so listenerTakes then never runs. The listener comes
// before the movieReady test and so sees input even while the movie is not ready. userActivity
// counts only input that passed everything.
bool PointerEntries::gateOpen(int kind, int32_t x, int32_t y, bool checkDebugger)
{
    if (m_host.quitting() || m_host.paused() || (checkDebugger && m_host.runningDebuggerScript()))
        return false;
    if (m_host.listenerTakes(kind, x, y) || !m_host.movieReady())
        return false;
    m_host.userActivity();
    return true;
}

bool PointerEntries::insideClient(SPOINT p) const
{
    // The far edges are exclusive: with a client of 0 to 100, x 99 is inside and x 100 is outside.
    SRECT client = m_host.clientRect();
    return p.x >= client.xmin && p.x < client.xmax && p.y >= client.ymin && p.y < client.ymax;
}

bool PointerEntries::mouseMove(int32_t x, int32_t y, bool force, bool movement)
{
    if (!gateOpen(1, x, y, true))
        return false;
    SPOINT point { x, y };
    // m_hasPointer lets the first move through even at (0, 0), which is also the initial stored
    // position.
    if (!force && m_hasPointer && point == m_mouse.pointerPosition())
        return false;
    m_hasPointer = true;
    m_mouse.setPointerPosition(point);
    // Outside the client the legacy world hears of moves only while a button is held (version 6 on).
    if (insideClient(point) || (m_host.contentVersion() >= 6 && m_mouse.anyButtonDown()))
        m_host.legacyMouseEvent(1);
    if (insideClient(point) && m_mouse.drag().node) {
        // Below version 8 a clamped drag also moves the point the rest of this input uses.
        SPOINT copy = point;
        m_mouse.dragMove(m_host.contentVersion() < 8 ? &point : &copy);
    }
    MouseInput kind = movement ? MouseInput::LockedMove : MouseInput::Move;
    bool reacted = false;
    if (m_panning) {
        SRECT client = m_host.clientRect();
        SRECT movie = m_host.movieDeviceRect();
        // Both limits include 0, so std::clamp gets a valid range and a movie smaller than the
        // client stays put. With the movie at 0 to 2000, the client at 0 to 500 and the pointer
        // going from 300 to 250, dx is 50 within 0 to 1500 and the pan rectangle becomes 50 to
        // 550.
        int32_t dx = std::clamp(
            m_panStart.x - point.x, std::min(movie.xmin - client.xmin, 0), std::max(movie.xmax - client.xmax, 0));
        int32_t dy = std::clamp(
            m_panStart.y - point.y, std::min(movie.ymin - client.ymin, 0), std::max(movie.ymax - client.ymax, 0));
        m_panRect = { client.xmin + dx, client.xmax + dx, client.ymin + dy, client.ymax + dy };
        m_host.panTo(m_panRect);
        // Restarting from this point makes the next move measure only its own step.
        m_panStart = point;
    } else {
        reacted = m_host.buttonPoint(&point, m_mouse.anyButtonDown(), 0);
    }
    // The |= does not short-circuit: the dispatcher runs even when buttonPoint has already
    // reacted.
    reacted |= m_mouse.dispatchMouseEvent(m_scene, kind, point.x, point.y, 0);
    m_host.pointerOver(m_mouse.overTarget(), point, m_mouse.anyButtonDown());
    return reacted;
}

bool PointerEntries::mouseDown(int32_t x, int32_t y, int32_t clickCount)
{
    if (m_host.quitting() || m_host.paused() || m_host.listenerTakes(3, x, y))
        return false;
    // From here the press counts as begun, even when a debugger-queued script then blocks it.
    struct PointerDownAtExit {
        // Runs as the function returns, so code called during the press still reads the old
        // pointerDown().
        bool& flag;
        ~PointerDownAtExit() { flag = true; }
    } atExit { m_pointerDown };
    if (m_host.runningDebuggerScript() || !m_host.movieReady())
        return false;
    m_host.userActivity();
    SPOINT point = m_host.mouseLocked() ? SPOINT { 0, 0 } : SPOINT { x, y };
    m_pressPending = true;
    // Set ahead of the calls below, so whatever they run finds the button down through
    // anyButtonDown().
    m_mouse.setButtonDown(0, true);
    m_host.legacyMouseEvent(3);
    bool reacted = m_host.buttonPoint(&point, true, clickCount);
    reacted |= m_mouse.dispatchMouseEvent(m_scene, MouseInput::Press, point.x, point.y, clickCount);
    m_host.pointerOver(m_mouse.overTarget(), point, true);
    if (!m_host.buttonUnderPointer() && !m_panRect.isEmpty()) {
        m_panStart = point;
        m_panning = true;
        m_host.trackingBegins();
    }
    return reacted;
}

bool PointerEntries::mouseUp(int32_t x, int32_t y, int32_t clickCount)
{
    // Comes before the gate, so tracking ends even when the release itself is then ignored.
    m_host.trackingEnds();
    if (!gateOpen(4, x, y, false) || !m_host.windowActive() || !m_pressPending)
        return false;
    struct PointerUpAtExit {
        bool& flag;
        ~PointerUpAtExit() { flag = false; }
    } atExit { m_pointerDown };
    m_pressPending = false;
    m_mouse.setButtonDown(0, false);
    SPOINT point = m_host.mouseLocked() ? SPOINT { 0, 0 } : SPOINT { x, y };
    m_host.legacyMouseEvent(4);
    // Unlike in mouseMove there is no client test: the drag follows the release anywhere, and a
    // clamped point is used in all versions.
    if (m_mouse.drag().node)
        m_mouse.dragMove(&point);
    // A release that ends panning is still dispatched, but skips button tracking, pointerOver and
    // pointerReleased.
    if (m_panning) {
        m_panning = false;
        return m_mouse.dispatchMouseEvent(m_scene, MouseInput::Release, point.x, point.y, clickCount);
    }
    bool reacted = m_host.buttonPoint(&point, false, clickCount);
    reacted |= m_mouse.dispatchMouseEvent(m_scene, MouseInput::Release, point.x, point.y, clickCount);
    m_host.pointerOver(m_mouse.overTarget(), point, false);
    m_host.pointerReleased(point);
    return reacted;
}

bool PointerEntries::multiClick(int32_t x, int32_t y, int32_t clickCount)
{
    m_host.trackingEnds();
    if (!gateOpen(10, x, y, false) || !m_host.windowActive())
        return false;
    if (clickCount != 2)
        return false;
    // The stored position is dispatched; x and y serve only the gate.
    SPOINT point = m_mouse.pointerPosition();
    return m_mouse.dispatchMouseEvent(m_scene, MouseInput::PlatformDoubleClick, point.x, point.y, 2);
}

bool PointerEntries::touch(TouchEventData& data)
{
    if (!(data.phase & 0x3F) || !m_host.hasTouchListeners())
        return false;
    bool pureMove = data.phase == kTouchMove;
    if (!gateOpen(20, static_cast<int32_t>(data.x), static_cast<int32_t>(data.y), pureMove))
        return false;
    SPOINT point { static_cast<int32_t>(data.x), static_cast<int32_t>(data.y) };
    // The drag moves before the event goes out. Clamping alters only the local point, so the event
    // keeps the coordinates in data.
    if ((data.phase & kTouchEnd) || (pureMove && insideClient(point)))
        m_touch.touchDragMove(data.touchPointID, &point);
    bool handled = m_touch.dispatchTouchEvent(m_scene, data);
    if (data.phase & (kTouchBegin | kTouchEnd))
        m_host.trackingEnds();
    return handled;
}

int32_t PointerEntries::cursorKind() const
{
    bool hidden = m_host.mouseHidden() || m_host.mouseLocked();
    if (m_host.forcedCursor())
        return hidden ? 0 : m_host.forcedCursor();
    if (hidden)
        return 0;
    // Over a button-like node the hand setting picks 2 or 1; elsewhere a pan rectangle gives 3.
    int32_t kind = m_host.buttonLikeUnderPointer() ? (m_host.useHandCursor() ? 2 : 1) : (m_panRect.isEmpty() ? 1 : 3);
    // What the pointer last pressed on decides last.
    if (m_host.focusOrigin() == 1)
        return 2;
    if (m_host.focusOrigin() == 2)
        return m_host.fullScreenWithoutKeyboard() ? 1 : 4;
    return kind;
}

// Asking has a side effect: one failed condition drops the request, so going back to full screen
// does not restore the lock until requestMouseLock(true) is called again.
bool PointerEntries::isMouseLocked()
{
    if (m_host.clientFullScreen() && m_host.mouseLockAllowed() && m_host.modalDepth() < 1 && m_lockRequested)
        return true;
    m_lockRequested = false;
    return false;
}

bool PointerEntries::gesture(const GestureEventData& data)
{
    if (!m_host.hasGestureListeners() || m_host.quitting() || m_host.paused() || !m_host.movieReady())
        return false;
    bool handled = m_touch.dispatchGestureEvent(m_scene, data);
    m_host.trackingEnds();
    return handled;
}

} // namespace player::input
