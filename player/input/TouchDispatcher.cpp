/*
 * Turns touch, stylus proximity and gesture records into events for the nodes under them. Each
 * touch point has its own state, made at touchBegin and erased at touchEnd, while hovering uses
 * one shared state; both feed the same over and out bookkeeping. Touch drags borrow the mouse
 * dispatcher's drag code by swapping a point's drag in and out around the call. The multitouch
 * settings at the end are separate and answer which input modes and gestures are on offer.
 */
#include "player/input/TouchDispatcher.h"

#include "player/input/internal/DispatchChains.h"

#include <cmath>

namespace player::input {

namespace {

using foundation::FloatPoint;
using foundation::SPOINT;

// The first matching bit wins, so an intent with both bits set is a pen.
const char* intentName(uint8_t intent)
{
    if (intent & 0x01)
        return "pen";
    if (intent & 0x02)
        return "eraser";
    return "unknown";
}

int32_t toDevice(float v)
{
    // Casting a float outside int32_t's range is undefined, so such values saturate. The negated
    // comparisons also catch NaN, which ends up as INT32_MIN. 2147483520 is the largest float
    // below 2 to the power 31.
    if (!(v > -2147483648.0f) || !(v < 2147483520.0f))
        return v > 0 ? INT32_MAX : INT32_MIN;
    return static_cast<int32_t>(v); // toward zero
}

// One set of names per form lets overOut and endRollOut serve both touch and proximity.
struct FormNames {
    const char* over;
    const char* out;
    const char* rollOver;
    const char* rollOut;
};
const FormNames kTouchNames { "touchOver", "touchOut", "touchRollOver", "touchRollOut" };
const FormNames kProximityNames { "proximityOver", "proximityOut", "proximityRollOver", "proximityRollOut" };

} // namespace

TouchDispatcher::TouchDispatcher(InputHost& host, InputListener& listener, MouseDispatcher& mouse)
    : m_host(host)
    , m_listener(listener)
    , m_mouse(mouse)
{
}

// The result points into m_points and must not be kept past the point's touchEnd, which erases the
// entry.
const TouchPointState* TouchDispatcher::touchPoint(int32_t id) const
{
    auto it = m_points.find(id);
    return it == m_points.end() ? nullptr : &it->second;
}

void TouchDispatcher::emitTouch(EventEmitter& emit, const char* type, const InputNodePtr& target,
    const InputNodePtr& related, bool bubbles, const TouchEventData& data)
{
    // Input is recorded even if prepare then declines the event.
    if (target && target->hasDisplayObject())
        m_host.recordUserInput();
    PointerEventRecord event;
    if (!emit.prepare(event, type, target, related, bubbles, { data.x, data.y }))
        return;
    event.touchPointID = data.touchPointID;
    event.isPrimaryTouchPoint = data.isPrimaryTouchPoint;
    event.sizeX = data.sizeX;
    event.sizeY = data.sizeY;
    event.pressure = data.pressure;
    event.timestamp = static_cast<uint32_t>(data.timestamp);
    event.touchIntent = intentName(data.intent);
    // Independent of the name: intent 0x05 is a pen whose touch point is cancelled.
    event.isTouchPointCanceled = data.intent & 0x04;
    event.eventFlag = data.eventFlag;
    // Samples go to the first event built from the record.
    event.samples = std::move(m_pendingSamples);
    // Leaves the moved-from container definitely empty, so later events of the same record carry
    // no samples.
    m_pendingSamples.clear();
    emit.send(event);
}

bool TouchDispatcher::dispatchTouchEvent(InputScene& scene, TouchEventData& data, bool* defaultPrevented)
{
    if (defaultPrevented)
        *defaultPrevented = false;
    if (m_host.paused())
        return false;
    // Kept for startTouchDrag, which is given no scene; the scene has to outlive any drag started
    // through it.
    m_scene = &scene;
    InputNodePtr hit = scene.hitTestTouch({ toDevice(data.x), toDevice(data.y) });
    if (hit && hit->suppressesPointer())
        return false;
    // The root stands in when nothing is hit. hit itself stays null, because overOut and
    // endRollOut must tell an empty spot from a real node.
    InputNodePtr under = hit ? hit : scene.rootNode();
    InputNodePtr target = under && under->hasDisplayObject() ? under : nullptr;
    if (!target)
        return false;
    // Taken only after the early returns, so a rejected record leaves the caller's samples in
    // place.
    m_pendingSamples = std::move(data.samples);
    data.samples.clear();

    EventEmitter emit(m_listener, m_host, scene);
    emit.buttonDown = m_mouse.anyButtonDown();
    // One record may carry several phases, handled in the fixed order below. Bits are cleared in
    // this copy only; data.phase stays whole for the touchMove test.
    uint8_t phases = data.phase;
    // Exits from here on go through this, so samples no event took cannot leak into the next
    // record.
    auto finish = [&](bool result) {
        if (defaultPrevented)
            *defaultPrevented = emit.lastPrevented();
        m_pendingSamples.clear();
        return result;
    };
    if (phases & kTouchBegin) {
        phases &= ~kTouchBegin;
        TouchPointState state;
        state.data = data;
        state.beginTarget = under;
        // Stored before touchBegin is sent, so its handler can already start a drag with this id.
        // A state left under the same id is replaced.
        m_points[data.touchPointID] = std::move(state);
        emitTouch(emit, "touchBegin", target, nullptr, true, data);
    }
    if (phases & kProximityBegin) {
        phases &= ~kProximityBegin;
        // There is a single hover state, whatever the touch point id; a new begin replaces it.
        m_proximity = std::make_unique<TouchPointState>();
        m_proximity->data = data;
        emitTouch(emit, "proximityBegin", target, nullptr, true, data);
    }
    if (phases & kProximityMove) {
        phases &= ~kProximityMove;
        // A move without a begin sends nothing, reports true and skips the record's remaining
        // phases.
        if (!m_proximity)
            return finish(true);
        emitTouch(emit, "proximityMove", target, nullptr, true, data);
        m_proximity->data = data;
        overOut(emit, *m_proximity, Form::Proximity, target, hit, data);
    }
    if (phases & kProximityEnd) {
        phases &= ~kProximityEnd;
        if (!m_proximity)
            return finish(true);
        emitTouch(emit, "proximityEnd", target, nullptr, true, data);
        // Needs the over target held in the state, so it comes before the reset.
        endRollOut(emit, *m_proximity, Form::Proximity, hit, data);
        m_proximity.reset();
    }
    if (phases & kTouchMove) {
        phases &= ~kTouchMove;
        auto it = m_points.find(data.touchPointID);
        if (it == m_points.end())
            return finish(true);
        // Refreshed even when no touchMove is sent, because withPointDrag takes the pointer
        // position from it.
        it->second.data = data;
        // A move that arrives with another phase sends no touchMove of its own.
        if (data.phase == kTouchMove)
            emitTouch(emit, "touchMove", target, nullptr, true, data);
        overOut(emit, it->second, Form::Touch, target, hit, data);
    }
    if (phases & kTouchEnd) {
        auto it = m_points.find(data.touchPointID);
        if (it == m_points.end())
            return finish(true);
        emitTouch(emit, "touchEnd", target, nullptr, true, data);
        InputNodePtr began = it->second.beginTarget.lock();
        // A tap needs the finger to lift over the node it began on, the root included, or over a
        // node tracked as a menu, wherever it began. under is not null here, so a begin target
        // that is gone cannot match.
        if ((under && under == began) || (hit && hit->trackAsMenu()))
            emitTouch(emit, "touchTap", target, nullptr, true, data);
        endRollOut(emit, it->second, Form::Touch, hit, data);
        // Discards the point's over target and drag along with it, which is why the roll-out is
        // sent first.
        m_points.erase(data.touchPointID);
    }
    return finish(emit.anyListener());
}

void TouchDispatcher::overOut(EventEmitter& emit, TouchPointState& point, Form form, const InputNodePtr& target,
    const InputNodePtr& hit, const TouchEventData& data)
{
    const FormNames& names = form == Form::Touch ? kTouchNames : kProximityNames;
    InputNodePtr over = point.overTarget.lock();
    std::vector<InputNodePtr> newChain = buildDispatchChain(target, m_host);
    std::vector<InputNodePtr> oldChain;
    // A node no longer on the stage gives an empty old chain: it still receives the out event, but
    // no roll-outs follow.
    if (over && over->isOnStage())
        oldChain = buildDispatchChain(over, m_host);
    trimChains(newChain, oldChain);

    // The out events: a stylus hovering over the node the primary touch leaves rolls out first.
    auto outEvents = [&](const InputNodePtr& related) {
        bool proximityToo = false;
        if (form == Form::Touch && data.isPrimaryTouchPoint && m_proximity && m_proximity->overTarget.lock() == over) {
            emitTouch(emit, "proximityOut", over, related, true, data);
            // Cleared so that the next proximityMove does not send the same out events again.
            m_proximity->overTarget.reset();
            proximityToo = true;
        }
        emitTouch(emit, names.out, over, related, true, data);
        for (const InputNodePtr& node : oldChain) {
            if (proximityToo)
                emitTouch(emit, "proximityRollOut", node, related, false, data);
            emitTouch(emit, names.rollOut, node, related, false, data);
        }
    };

    // Over an empty spot the old node is left and nothing is entered; the root standing in as
    // target gets no over event.
    if (!hit) {
        if (!over)
            return;
        outEvents(nullptr);
        point.overTarget.reset();
        return;
    }
    if (hit == over)
        return;
    if (over)
        outEvents(hit);
    // Updated between the out and over events, so handlers of the over events find the new node
    // already in place.
    point.overTarget = hit;
    if (!target)
        return;
    // Entering sends the roll-overs before the over event, while leaving sends the out event
    // before the roll-outs. The related node is the one just left.
    for (const InputNodePtr& node : newChain)
        emitTouch(emit, names.rollOver, node, over, false, data);
    emitTouch(emit, names.over, target, over, true, data);
}

void TouchDispatcher::endRollOut(
    EventEmitter& emit, TouchPointState& point, Form form, const InputNodePtr& hit, const TouchEventData& data)
{
    const FormNames& names = form == Form::Touch ? kTouchNames : kProximityNames;
    InputNodePtr over = point.overTarget.lock();
    // A point that never moved over a node has no over target and gets no out events.
    if (!over)
        return;
    emitTouch(emit, names.out, over, nullptr, true, data);
    // Nothing is entered, so the whole chain rolls out without trimming. The over target is not
    // cleared here, since both callers discard the state right after.
    for (const InputNodePtr& node : buildDispatchChain(over, m_host))
        emitTouch(emit, names.rollOut, node, hit, false, data);
}

bool TouchDispatcher::dispatchGestureEvent(InputScene& scene, const GestureEventData& data, bool* defaultPrevented)
{
    if (defaultPrevented)
        *defaultPrevented = false;
    if (m_host.paused())
        return false;
    // A continuing gesture stays with the node it started on, even when the position has left it.
    // Once that node is gone, the hit test picks a new one.
    InputNodePtr node = data.continuing ? m_gestureTarget.lock() : nullptr;
    if (!node) {
        if (!data.continuing)
            m_gestureTarget.reset();
        node = scene.hitTestTouch(data.position);
        if (!node)
            node = scene.rootNode();
        m_gestureTarget = node;
    }
    EventEmitter emit(m_listener, m_host, scene);
    emit.buttonDown = m_mouse.anyButtonDown();
    const struct {
        uint8_t bit;
        const char* name;
    } phases[]
        = { { kGestureBegin, "begin" }, { kGestureUpdate, "update" }, { kGestureEnd, "end" }, { kGestureAll, "all" } };
    // Sends one event for one phase. For press-and-tap, the offsets carry the tap's local
    // position; for transforms, they are the movement beside scale and rotation.
    auto send = [&](const char* phase) {
        if (node && node->hasDisplayObject())
            m_host.recordUserInput();
        PointerEventRecord event;
        FloatPoint at { static_cast<float>(data.position.x), static_cast<float>(data.position.y) };
        if (!emit.prepare(event, data.type.c_str(), node, nullptr, true, at))
            return;
        event.phase = phase;
        if (data.type == "gesturePressAndTap") {
            event.gestureClass = PointerEventRecord::GestureClass::PressAndTap;
            event.tapLocalX = data.offsetX;
            event.tapLocalY = data.offsetY;
        } else if (data.isTransform) {
            event.gestureClass = PointerEventRecord::GestureClass::Transform;
            event.scaleX = data.scaleX;
            event.scaleY = data.scaleY;
            event.rotation = data.rotation;
            event.offsetX = data.offsetX;
            event.offsetY = data.offsetY;
            event.velocity = data.velocity;
        } else {
            event.gestureClass = PointerEventRecord::GestureClass::Gesture;
        }
        emit.send(event);
    };
    // With none of the four low bits set, a single event goes out without a phase. Otherwise one
    // is sent per set bit, in table order, so a begin and end together arrive as begin, then end.
    if (!(data.phase & 0x0F)) {
        send(nullptr);
    } else {
        for (const auto& phase : phases) {
            if (data.phase & phase.bit)
                send(phase.name);
        }
    }
    if (defaultPrevented)
        *defaultPrevented = emit.lastPrevented();
    return emit.anyListener();
}

// Lends the mouse dispatcher a touch point's drag: saves the mouse's drag and position, puts in
// the point's, runs work, copies the resulting drag back to the point and restores the mouse. A
// mouse drag in progress therefore survives. work must not erase the point, because it is written
// to afterwards.
template <typename Work> void TouchDispatcher::withPointDrag(TouchPointState& point, Work work)
{
    DragState saved = m_mouse.drag();
    SPOINT savedPointer = m_mouse.pointerPosition();
    m_mouse.dragForUpdate() = point.drag;
    m_mouse.setPointerPosition({ toDevice(point.data.x), toDevice(point.data.y) });
    work();
    point.drag = m_mouse.drag();
    m_mouse.dragForUpdate() = saved;
    m_mouse.setPointerPosition(savedPointer);
}

void TouchDispatcher::startTouchDrag(int32_t touchPointID, const InputNodePtr& node, int lockCenter, int hasBounds,
    int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    auto it = m_points.find(touchPointID);
    // Needs a point that is still down and a scene from an earlier dispatchTouchEvent; otherwise
    // nothing starts.
    if (it == m_points.end() || !node || !m_scene)
        return;
    TouchPointState& point = it->second;
    withPointDrag(point, [&] { m_mouse.startDrag(*m_scene, node, lockCenter, hasBounds, left, top, right, bottom); });
}

bool TouchDispatcher::touchDragMove(int32_t touchPointID, SPOINT* p)
{
    auto it = m_points.find(touchPointID);
    // False means the point is unknown or drags nothing, and p is then left as it was.
    if (it == m_points.end() || !it->second.drag.node)
        return false;
    withPointDrag(it->second, [&] { m_mouse.dragMove(p); });
    return true;
}

void TouchDispatcher::stopTouchDrag(int32_t touchPointID)
{
    auto it = m_points.find(touchPointID);
    if (it == m_points.end())
        return;
    // The drop target is worked out while the node is still in the drag, so this has to precede
    // the reset.
    withPointDrag(it->second, [&] { m_mouse.updateDropTarget(); });
    it->second.drag.node.reset();
    it->second.drag.dragging = false;
}

int MultitouchSettings::supportedInputModes()
{
    // On this player the query also writes the process flags, which is why the method is not
    // const.
    if (m_player == Player::IOS) {
        m_processFlags = 3;
        return 3;
    }
    return m_platformMultitouch ? m_inputMode : 0;
}

bool MultitouchSettings::setInputMode(int mode)
{
    if (m_player == Player::Base && m_platformMultitouch) {
        m_inputMode = mode;
        // Only the two low bits are replaced; the other process flags stay.
        m_processFlags = (m_processFlags & ~3u) | static_cast<uint32_t>(mode & 3);
        return true;
    }
    // Mode 0 is always accepted. Others need a bit in common with the supported modes: on iOS,
    // where these are 3, mode 2 passes and mode 4 is refused.
    if (mode != 0 && !(mode & supportedInputModes()))
        return false;
    m_inputMode = mode;
    return true;
}

void MultitouchSettings::buildSupportedGestures()
{
    // A list once built or set by a caller is never overwritten. If neither branch below applies,
    // the flag stays false and a later call tries again.
    if (m_hasGestureList)
        return;
    if (m_player == Player::IOS) {
        m_gestures = { "gestureZoom", "gesturePan", "gestureRotate", "gestureTwoFingerTap", "gestureSwipe" };
        m_hasGestureList = true;
    } else if (m_platformMultitouch) {
        m_gestures = { "gestureSwipe", "gestureZoom", "gesturePan", "gestureRotate", "gestureTwoFingerTap",
            "gesturePressAndTap" };
        m_hasGestureList = true;
    }
}

std::vector<std::string> MultitouchSettings::supportedGestures()
{
    // Built on first demand, and only while the supported modes include bit 2; until then the
    // answer is an empty list.
    if (!m_hasGestureList && (supportedInputModes() & 2))
        buildSupportedGestures();
    return m_gestures;
}

void MultitouchSettings::setSupportedGestures(const std::vector<std::string>* gestures)
{
    m_gestures.clear();
    // Set even for null, so an empty list counts as chosen and the defaults are not built over it.
    m_hasGestureList = true;
    if (gestures)
        m_gestures = *gestures;
    m_processFlags |= 0x2;
}

int MultitouchSettings::maxTouchPoints() const
{
    if (m_player == Player::IOS)
        return m_pad ? 11 : 5;
    return m_platformMultitouch ? 5 : 0;
}

} // namespace player::input
