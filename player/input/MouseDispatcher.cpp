/*
 * Turns one pointer input at a time into script events, and moves a dragged node under the
 * pointer. dispatchMouseEvent hit tests the scene, then passes the node found to the press,
 * release or over/out step for that kind of input. A press leaves its node in the button's state,
 * and the later release compares against it to decide whether a click happened; the click time and
 * last clicked node carry over from one click to the next. Dragging keeps separate state:
 * startDrag fills it, dragMove moves the node and its anchor, and stopDrag settles the drop target
 * before letting go.
 */
#include "player/input/MouseDispatcher.h"

#include "player/input/GlobalToLocal.h"
#include "player/input/internal/DispatchChains.h"

#include <algorithm>
#include <cstdint>

namespace player::input {

namespace {

using foundation::FloatPoint;
using foundation::MATRIX;
using foundation::SPOINT;
using foundation::SRECT;

// A click counts as the second of a double click within this many milliseconds; a move or a
// re-evaluation forgets a click older than kClickForgetMs.
constexpr int32_t kDoubleClickMs = 499;
constexpr int32_t kClickForgetMs = 501;

// Twips of a drag bound: the unbounded marker stays reserved.
int32_t boundTwips(int32_t pixels)
{
    // The product is formed in 64 bits because 200,000,000 pixels would give 4,000,000,000 twips,
    // beyond int32_t. An ordinary 100 pixels becomes 2000.
    int64_t twips = static_cast<int64_t>(pixels) * 20;
    return static_cast<int32_t>(std::clamp<int64_t>(twips, -(SRECT::emptyValue - 1), SRECT::emptyValue - 1));
}

// Drag arithmetic subtracts in 64 bits and comes back through here, so extreme coordinates stick
// at the int32_t limits instead of wrapping.
int32_t saturate(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

SPOINT translationOf(const InputNode& node)
{
    MATRIX m = node.matrix();
    return { m.tx, m.ty };
}

} // namespace

SRECT dragBoundsFromPixels(int hasBounds, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // Any value but 1 means an unbounded drag. The empty rectangle is what dragMove tests to skip
    // its clamping.
    if (hasBounds != 1)
        return SRECT::empty();
    // Edges may arrive in either order: left 100 and right 20 give xmin 400 and xmax 2000.
    // dragMove depends on this, since std::clamp requires its low limit not to exceed its high
    // one.
    int32_t l = boundTwips(left), t = boundTwips(top), r = boundTwips(right), b = boundTwips(bottom);
    return { std::min(l, r), std::max(l, r), std::min(t, b), std::max(t, b) };
}

MouseDispatcher::MouseDispatcher(InputHost& host, InputListener& listener)
    : m_host(host)
    , m_listener(listener)
{
}

void MouseDispatcher::saveRollChain(std::vector<InputNodePtr> chain)
{
    // The chain replaces any earlier one and is kept through weak references. updateOverOut uses
    // it at most once, when the node last under the pointer has gone or left the stage.
    m_savedRollChain.clear();
    for (const InputNodePtr& node : chain)
        m_savedRollChain.push_back(node);
}

bool MouseDispatcher::dispatchMouseEvent(
    InputScene& scene, MouseInput kind, int32_t x, int32_t y, int32_t clickCount, bool* defaultPrevented)
{
    if (defaultPrevented)
        *defaultPrevented = false;
    // While the host is paused nothing is sent and no button, click or over state changes. The
    // output flag has already been set to false, so early returns leave it defined; later only the
    // three press kinds write it.
    if (m_host.paused())
        return false;
    InputNodePtr hit;
    // Leave skips the hit test, so hit stays null and updateOverOut treats the pointer as being
    // over nothing.
    if (kind != MouseInput::Leave) {
        hit = scene.hitTest({ x, y });
        if (hit && hit->suppressesPointer())
            return false;
    }
    // With nothing hit, the root node stands in, so presses and releases on empty stage still have
    // a node to compare. hit itself stays null, which lets updateOverOut tell the empty stage from
    // a real node.
    InputNodePtr under = hit ? hit : scene.rootNode();
    InputNodePtr target = under && under->hasDisplayObject() ? under : nullptr;
    int k = static_cast<int>(kind);
    if (k < 1 || k > 11)
        return false;

    EventEmitter emit(m_listener, m_host, scene);
    emit.buttonDown = anyButtonDown();
    FloatPoint point { static_cast<float>(x), static_cast<float>(y) };
    switch (kind) {
    case MouseInput::Press:
        pressButton(emit, m_primary, under, "mouseDown", clickCount, point);
        if (defaultPrevented)
            *defaultPrevented = emit.lastPrevented();
        break;
    case MouseInput::SecondaryPress:
        pressButton(emit, m_secondary, under, "rightMouseDown", clickCount, point);
        if (defaultPrevented)
            *defaultPrevented = emit.lastPrevented();
        break;
    case MouseInput::MiddlePress:
        pressButton(emit, m_middle, under, "middleMouseDown", clickCount, point);
        if (defaultPrevented)
            *defaultPrevented = emit.lastPrevented();
        break;
    case MouseInput::Release:
        releasePrimary(emit, under, hit, clickCount, point);
        break;
    case MouseInput::SecondaryRelease:
        releaseOther(emit, m_secondary, under, false, clickCount, point);
        break;
    case MouseInput::MiddleRelease:
        releaseOther(emit, m_middle, under, true, clickCount, point);
        break;
    case MouseInput::PlatformDoubleClick:
        // Both halves of the click memory are dropped, so the next self-timed release starts a new
        // sequence instead of pairing with this double click.
        emit.emit("doubleClick", target, nullptr, true, point, 2);
        m_lastClickTime = 0;
        m_primary.lastClick.reset();
        break;
    case MouseInput::Move:
    case MouseInput::Reevaluate:
    case MouseInput::Leave:
    case MouseInput::LockedMove: {
        // A click time of 0 means that no timed click is pending. A remembered click 501 ms old or
        // older is forgotten together with its node.
        if (m_lastClickTime && !m_primary.lastClick.expired()
            && m_host.timerMilliseconds() - m_lastClickTime >= kClickForgetMs) {
            m_lastClickTime = 0;
            m_primary.lastClick.reset();
        }
        // Reevaluate and Leave send no mouseMove and keep a recent click time; they only bring the
        // over target up to date.
        if (kind == MouseInput::Move || kind == MouseInput::LockedMove) {
            PointerEventRecord event;
            if (emit.prepare(event, "mouseMove", target, nullptr, true, point)) {
                if (kind == MouseInput::LockedMove) {
                    event.movementX = x;
                    event.movementY = y;
                }
                m_host.recordUserInput();
                emit.send(event);
            }
            // Any move between two presses prevents a timed double click.
            m_lastClickTime = 0;
        }
        updateOverOut(emit, target, hit, point);
        break;
    }
    }
    return emit.anyListener();
}

void MouseDispatcher::pressButton(EventEmitter& emit, ButtonTargets& button, const InputNodePtr& under,
    const char* type, int32_t clickCount, FloatPoint point)
{
    button.press = under;
    // A platform count of 2 or more is believed only if the last click was on the same node. A
    // count of 2 over B after a click on A is sent as 1, and A is forgotten so that the release
    // cannot count it either.
    if (clickCount >= 2 && button.lastClick.lock() != under) {
        button.lastClick.reset();
        clickCount = 1;
    }
    emit.emit(type, under && under->hasDisplayObject() ? under : nullptr, nullptr, true, point, clickCount);
}

void MouseDispatcher::releasePrimary(
    EventEmitter& emit, const InputNodePtr& under, const InputNodePtr& hit, int32_t clickCount, FloatPoint point)
{
    InputNodePtr pressed = m_primary.press.lock();
    InputNodePtr lastClick = m_primary.lastClick.lock();
    InputNodePtr target = under && under->hasDisplayObject() ? under : nullptr;
    bool menuHit = hit && hit->trackAsMenu();
    int32_t count = 0;
    // A count of -1 asks for timing here, measured from release to release. With double clicks
    // enabled, releases on one node at 1000 and 1400 ms are 400 apart, so the second gets count 2.
    // The time then goes to 0, so a third at 1600 ms starts a new pair instead of making another
    // double click.
    if (clickCount == -1) {
        if (under && (under == pressed || menuHit)) {
            int32_t now = m_host.timerMilliseconds();
            if (under != lastClick) {
                m_lastClickTime = now;
                m_primary.lastClick = under;
            } else if (now - m_lastClickTime <= kDoubleClickMs && lastClick->doubleClickEnabled()) {
                m_lastClickTime = 0;
                m_primary.lastClick.reset();
                count = 2;
            } else {
                m_lastClickTime = now;
            }
        } else {
            m_lastClickTime = 0;
            m_primary.lastClick.reset();
        }
    } else if (under && under == pressed) {
        // With a supplied count, the release must land on the pressed node or the count stays 0.
        // Repeats need the same last clicked node; a count of 3 is passed on with mouseUp but
        // yields a plain click below, because only exactly 2 makes a double click.
        count = clickCount >= 2 ? (under == lastClick ? clickCount : 1) : clickCount;
    }
    emit.emit("mouseUp", target, nullptr, true, point, count);
    // From content version 16 the pressed node also hears of a release that landed elsewhere,
    // after mouseUp and before any click.
    if (m_host.contentVersion() >= 16 && pressed && pressed->hasDisplayObject() && pressed != target)
        emit.emit("releaseOutside", pressed, nullptr, true, point);
    // A click normally needs press and release on the same node. A node tracked as a menu accepts
    // the release even when the press began on another node.
    bool clicked = under && target && (under == pressed || (hit && hit == under && menuHit));
    if (clicked) {
        bool doubleClick = count == 2 && under->doubleClickEnabled();
        emit.emit(doubleClick ? "doubleClick" : "click", target, nullptr, true, point);
        m_primary.lastClick = under;
    }
    m_primary.press.reset();
}

void MouseDispatcher::releaseOther(EventEmitter& emit, ButtonTargets& button, const InputNodePtr& under, bool middle,
    int32_t clickCount, FloatPoint point)
{
    InputNodePtr pressed = button.press.lock();
    InputNodePtr lastClick = button.lastClick.lock();
    InputNodePtr target = under && under->hasDisplayObject() ? under : nullptr;
    // These buttons have no timing of their own, so -1 counts as a single click, and repeats come
    // only from the supplied count.
    int32_t given = clickCount == -1 ? 1 : clickCount;
    int32_t count = 0;
    if (under && under == pressed)
        count = given >= 2 ? (under == lastClick ? given : 1) : given;
    emit.emit(middle ? "middleMouseUp" : "rightMouseUp", target, nullptr, true, point, count);
    if (under && under == pressed) {
        emit.emit(middle ? "middleClick" : "rightClick", target, nullptr, true, point);
        button.lastClick = under;
    }
    // The secondary press target stays until the next secondary press replaces it.
    if (middle)
        button.press.reset();
}

void MouseDispatcher::updateOverOut(
    EventEmitter& emit, const InputNodePtr& target, const InputNodePtr& hit, FloatPoint point)
{
    InputNodePtr over = m_overTarget.lock();
    std::vector<InputNodePtr> newChain = buildDispatchChain(target, m_host);
    std::vector<InputNodePtr> oldChain;
    // A node still on stage gives its current chain. Otherwise the chain stored by saveRollChain
    // takes its place, without the nodes that have since been destroyed. Either way the stored
    // chain is cleared, so it cannot affect a later move.
    if (over && over->isOnStage()) {
        oldChain = buildDispatchChain(over, m_host);
        m_savedRollChain.clear();
    } else if (!m_savedRollChain.empty()) {
        for (const InputNodeRef& ref : m_savedRollChain) {
            if (InputNodePtr node = ref.lock())
                oldChain.push_back(node);
        }
        m_savedRollChain.clear();
    }
    trimChains(newChain, oldChain);
    // Content version decides the order in two cases: rollOut when the pointer leaves for nothing,
    // and rollOver when it passes from one node to another. Below 10 those walk the chain from
    // back to front; the other two cases walk it from the front in every version.
    bool newerOrder = m_host.contentVersion() >= 10;
    auto rollEach = [&](const std::vector<InputNodePtr>& chain, const char* type, const InputNodePtr& related,
                        bool innermostFirst) {
        if (innermostFirst) {
            for (const InputNodePtr& node : chain)
                emit.emit(type, node, related, false, point);
        } else {
            for (auto it = chain.rbegin(); it != chain.rend(); ++it)
                emit.emit(type, *it, related, false, point);
        }
    };

    if (!hit) {
        if (!over)
            return;
        // In each branch the over target is updated before any event goes out, so a listener that
        // causes another dispatch finds the new state and does not repeat the same change.
        m_overTarget.reset();
        emit.emit("mouseOut", over, nullptr, true, point);
        rollEach(oldChain, "rollOut", nullptr, newerOrder);
        return;
    }
    if (!over) {
        m_overTarget = hit;
        if (!target)
            return;
        rollEach(newChain, "rollOver", nullptr, true);
        emit.emit("mouseOver", target, nullptr, true, point);
        return;
    }
    // Movement within one node sends no over or out events.
    if (hit == over)
        return;
    m_overTarget = hit;
    emit.emit("mouseOut", over, hit, true, point);
    rollEach(oldChain, "rollOut", hit, true);
    if (!target)
        return;
    rollEach(newChain, "rollOver", over, newerOrder);
    emit.emit("mouseOver", target, over, true, point);
}

void MouseDispatcher::startDrag(InputScene& scene, const InputNodePtr& node, int lockCenter, int hasBounds,
    int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (!node)
        return;
    m_drag.node = node;
    m_drag.dragging = true;
    m_dragScene = &scene;
    m_drag.anchor = m_pointerPosition;
    // Other flag bits of the node are kept. The lock-center bit is explicitly cleared when not
    // requested, so a setting from an earlier drag cannot linger.
    uint32_t flags = node->dragFlags() | kDraggedFlag;
    flags = lockCenter == 1 ? (flags | kLockCenterFlag) : (flags & ~kLockCenterFlag);
    node->setDragFlags(flags);
    m_drag.bounds = dragBoundsFromPixels(hasBounds, left, top, right, bottom);
}

void MouseDispatcher::stopDrag()
{
    if (!m_drag.node)
        return;
    // This must come before the node is released, because updateDropTarget returns at once when
    // there is no dragged node.
    updateDropTarget();
    m_drag.node.reset();
    m_drag.dragging = false;
}

void MouseDispatcher::dragMove(SPOINT* point)
{
    if (m_host.paused() || !m_drag.node)
        return;
    InputNodePtr node = m_drag.node;
    if (!node->isOnDisplayList()) {
        m_drag.node.reset();
        return;
    }
    // FIXME: nodes placed in 3D move through their 3D matrix; until the display list keeps 3D
    // transforms, every node moves in its parent's plane.
    MATRIX toStage = parentToStageMatrix(*node, m_dragScene, true);
    MATRIX fromStage;
    // A parent scaled to zero, for example, has no inverse, so a stage position cannot be mapped
    // back. The node and the anchor then stay as they were.
    if (!toStage.invert(fromStage))
        return;
    // With the center locked, the node's origin goes straight to the pointer. Otherwise it moves
    // by the pointer's travel since the anchor: under an identity matrix, anchor x 1000, pointer
    // 1200 and node 500 give a difference of -200 and a new position of 700. The delta transform
    // leaves out translation, as suits a distance.
    bool lockCenter = node->dragFlags() & kLockCenterFlag;
    SPOINT current = translationOf(*node);
    SPOINT position;
    if (lockCenter) {
        position = fromStage.transformPoint(*point);
    } else {
        SPOINT moved = fromStage.deltaTransformPoint(
            { saturate(int64_t(m_drag.anchor.x) - point->x), saturate(int64_t(m_drag.anchor.y) - point->y) });
        position = { saturate(int64_t(current.x) - moved.x), saturate(int64_t(current.y) - moved.y) };
    }
    const SRECT& bounds = m_drag.bounds;
    if (!bounds.isEmpty()) {
        SPOINT clamped { std::clamp(position.x, bounds.xmin, bounds.xmax),
            std::clamp(position.y, bounds.ymin, bounds.ymax) };
        if (clamped != position) {
            position = clamped;
            // The anchor never runs ahead of a clamped node.
            if (lockCenter) {
                *point = toStage.transformPoint(position);
            } else {
                // The caller's point is rewritten to match the distance actually moved. If xmax is
                // 600 in the example above, the node stops at 600, back is -100 and the point
                // becomes 1100 rather than 1200. The pointer must then return below 1100 before
                // the node moves back.
                SPOINT back = toStage.deltaTransformPoint(
                    { saturate(int64_t(current.x) - position.x), saturate(int64_t(current.y) - position.y) });
                *point = { saturate(int64_t(m_drag.anchor.x) - back.x), saturate(int64_t(m_drag.anchor.y) - back.y) };
            }
        }
    }
    node->setTranslation(position);
    m_drag.anchor = *point;
    updateDropTarget();
}

void MouseDispatcher::updateDropTarget()
{
    if (m_host.paused() || !m_drag.node || !m_dragScene)
        return;
    InputNodePtr node = m_drag.node;
    uint32_t flags = node->dragFlags();
    // The dragged node lies under the pointer itself, so its hit-testable bit is taken off for the
    // test to find what is beneath. The saved flags are put back right after, before the result is
    // stored; with nothing beneath, the node gets a null target and an empty path.
    node->setDragFlags(flags & ~kHitTestableFlag);
    InputNodePtr hit = m_dragScene->hitTest(m_pointerPosition);
    node->setDragFlags(flags);
    node->setDropTarget(hit, hit ? hit->legacyTargetPath() : std::string());
}

} // namespace player::input
