/*
 * Turns raw touches into three parallel streams for the sink: touch events for each finger, mouse
 * events for the first one, and gestures. touchesBegan, touchesMoved and touchesEnded share the
 * finger list and a set of "could be" flags that rule gestures out as the fingers move or time
 * passes. Two-finger movement is measured by Transform, and GestureState decides what it amounts
 * to and which phase to report. Distances are taken in view coordinates, and points are mapped to
 * the movie only when sent. Both timers call back into the object, so they must be cancelled
 * before it goes.
 */
#include "host_ios/app/StageTouchInput.h"

#include <algorithm>
#include <cmath>

namespace hostios {

namespace {

constexpr double kDegreesPerRadian = 57.29577951471995;

double distance(ViewPoint a, ViewPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

ViewPoint midpoint(ViewPoint a, ViewPoint b) { return { (a.x + b.x) / 2, (a.y + b.y) / 2 }; }

} // namespace

// One finger on the glass. The key is the caller's and finds the finger again; the id is our own
// running number, the one the sink sees. The initial values stay fixed, since swipes and
// transforms are measured against them.
struct StageTouchInput::Finger {
    int64_t key;
    int32_t id;
    ViewPoint initialPoint;
    double initialTimestamp;
    TouchSample current;
    bool isMouse { false };
    bool isTransformGestureInput { false };

    double motionDistance() const { return distance(initialPoint, current.location); }
};

// Two fingers against their start.
struct StageTouchInput::Transform {
    float rotation { 0 };
    float scale { 1 };
    ViewPoint translation;
    float zoomDistance { 0 };
    float absoluteTranslation { 0 };

    Transform() = default;
    Transform(const Finger& a, const Finger& b, double viewHeight)
    {
        // The direction from the fingers' midpoint to p, in degrees, with y flipped to point up.
        // Straight up is 0 and right is 90, so a finger moving from above the other to its right
        // gives a rotation of +90.
        auto angle = [viewHeight](ViewPoint p, ViewPoint q) {
            double yp = viewHeight - p.y;
            double yq = viewHeight - q.y;
            return std::atan2(p.x - (p.x + q.x) / 2, yp - (yp + yq) / 2) * kDegreesPerRadian;
        };
        rotation = static_cast<float>(
            angle(a.current.location, b.current.location) - angle(a.initialPoint, b.initialPoint));
        double start = distance(a.initialPoint, b.initialPoint);
        double now = distance(a.current.location, b.current.location);
        // Fingers that started on the same point have no ratio, so the scale stays 1. From 100
        // apart to 150 apart gives a scale of 1.5 and a zoom distance of 50.
        scale = start > 0 ? static_cast<float>(now / start) : 1;
        zoomDistance = static_cast<float>(now - start);
        // The first finger's sign picks the direction, and the larger movement that way counts: -5
        // and -12 give -12, while 5 and -8 give 5.
        auto axis = [](double d0, double d1) { return d0 < 0 ? std::min(d0, d1) : std::max(d0, d1); };
        translation = { axis(a.current.location.x - a.initialPoint.x, b.current.location.x - b.initialPoint.x),
            axis(a.current.location.y - a.initialPoint.y, b.current.location.y - b.initialPoint.y) };
        absoluteTranslation = static_cast<float>(std::hypot(translation.x, translation.y));
    }
};

// Which transform gestures are under way: 1 zoom, 2 rotate, 4 pan.
struct StageTouchInput::GestureState {
    int current { 0 };
    int previous { 0 };
    Transform currentTransform;
    Transform previousTransform;
    bool ended { false };

    void begin()
    {
        currentTransform = previousTransform = Transform();
        current = previous = 0;
        ended = false;
    }

    void add(const Transform& t)
    {
        previousTransform = currentTransform;
        currentTransform = t;
        // A bit that is in current but not yet in previous marks a gesture starting with this
        // transform; stage relies on that to tell begin from update.
        previous = current;
        // Pan excludes zoom and rotation; zoom and rotation may run together.
        if (current == 4)
            return;
        if (!(current & 2) && std::fabs(t.rotation) > 6)
            current |= 2;
        // Pan is considered only if neither rotation nor zoom has begun, this very step included.
        // A rotation of 2, a zoom distance of 10 and a translation of 25 make a pan, and it stays
        // one until begin resets the state.
        if (!(current & 1) && std::fabs(t.zoomDistance) > 16)
            current |= 1;
        else if (current == 0 && t.absoluteTranslation > 20)
            current = 4;
    }

    uint8_t stage(int bit) const
    {
        if (ended)
            return kGestureEnd;
        return (previous & bit) ? kGestureUpdate : kGestureBegin;
    }

    bool zoom(float& value, uint8_t& phase) const
    {
        if (!(current & 1))
            return false;
        phase = stage(1);
        // Sends the step since the last transform, not the total: going from 1.2 to 1.25 gives
        // 1.05. A step without change is dropped, except at the beginning and the end, which the
        // receiver needs to pair up.
        value = ended ? 1 : currentTransform.scale - previousTransform.scale + 1;
        return ended || value != 1 || phase == kGestureBegin;
    }

    bool rotation(float& value, uint8_t& phase) const
    {
        if (!(current & 2))
            return false;
        phase = stage(2);
        value = ended ? 0 : currentTransform.rotation - previousTransform.rotation;
        return ended || value != 0 || phase == kGestureBegin;
    }

    bool pan(ViewPoint& value, uint8_t& phase) const
    {
        if (!(current & 4))
            return false;
        phase = stage(4);
        // Unlike zoom and rotation, the end event carries the last step too and not a neutral
        // value.
        value = { currentTransform.translation.x - previousTransform.translation.x,
            currentTransform.translation.y - previousTransform.translation.y };
        return phase == kGestureBegin || ended || value.x != 0 || value.y != 0;
    }
};

StageTouchInput::StageTouchInput(StageInputSink& sink, InputTimers& timers, std::function<ViewPoint(ViewPoint)> toMovie,
    std::function<uint64_t()> nowMillis, double viewHeight)
    : m_sink(sink)
    , m_timers(timers)
    , m_toMovie(std::move(toMovie))
    , m_now(std::move(nowMillis))
    , m_viewHeight(viewHeight)
    , m_gestures(std::make_unique<GestureState>())
{
}

// The scheduled callbacks capture this, so neither may outlive the object.
StageTouchInput::~StageTouchInput()
{
    if (m_hoverTimer >= 0)
        m_timers.cancel(m_hoverTimer);
    cancelTwoFingerTimer();
}

size_t StageTouchInput::trackedFingers() const { return m_fingers.size(); }

StageTouchInput::Finger* StageTouchInput::fingerFor(int64_t key)
{
    for (auto& finger : m_fingers) {
        if (finger->key == key)
            return finger.get();
    }
    return nullptr;
}

ViewPoint StageTouchInput::moviePoint(ViewPoint p) const { return m_toMovie ? m_toMovie(p) : p; }

TouchEventData StageTouchInput::touchData(const Finger& finger, uint8_t stage) const
{
    TouchEventData data;
    data.id = finger.id;
    ViewPoint p = moviePoint(finger.current.location);
    data.x = static_cast<float>(p.x);
    data.y = static_cast<float>(p.y);
    data.primaryPoint = finger.isMouse;
    data.timestamp = m_now ? m_now() : 0;
    data.stage = stage;
    return data;
}

// -1 stands for no timer, so this may be called at any time.
void StageTouchInput::cancelTwoFingerTimer()
{
    if (m_twoFingerTimer >= 0)
        m_timers.cancel(m_twoFingerTimer);
    m_twoFingerTimer = -1;
}

void StageTouchInput::openTwoFingerTapWindow()
{
    cancelTwoFingerTimer();
    m_twoFingerTimer = m_timers.schedule(kTwoFingerTapWindow, [this] { twoFingerTimerFired(); });
}

// The fingers were too slow, so both halves of the two-finger tap are ruled out.
void StageTouchInput::twoFingerTimerFired()
{
    m_twoFingerTimer = -1;
    m_couldBeTwoFingerTapBegin = false;
    m_couldBeTwoFingerTapEnd = false;
}

void StageTouchInput::touchesBegan(std::vector<TouchSample> touches)
{
    // The earliest touch must come first, because it becomes the mouse finger and gets the lowest
    // id. Touches with equal times keep their given order.
    std::stable_sort(touches.begin(), touches.end(),
        [](const TouchSample& a, const TouchSample& b) { return a.timestamp < b.timestamp; });
    for (const TouchSample& touch : touches) {
        if (fingerFor(touch.key))
            continue;
        auto finger = std::make_unique<Finger>();
        finger->key = touch.key;
        finger->id = m_nextId++;
        finger->initialPoint = touch.location;
        finger->initialTimestamp = touch.timestamp;
        finger->current = touch;
        // Only a finger that lands on an empty glass drives the mouse. If it lifts while another
        // stays, the next finger down does not take over.
        finger->isMouse = m_fingers.empty();
        Finger* f = finger.get();
        m_fingers.push_back(std::move(finger));
        if (f->isMouse) {
            m_mouseFinger = f;
            // If the sink may want a hover, MouseDown is held back. When the timer fires first,
            // the touch becomes a hover, and clearing m_mouseFinger ends its mouse events; when
            // the finger lifts first, touchesEnded sends the missing MouseDown.
            if (m_sink.touchMayHover(f->key)) {
                m_hoverTimer = m_timers.schedule(kHoverDelay, [this] {
                    m_hoverTimer = -1;
                    if (m_mouseFinger)
                        m_sink.touchDidHover(m_mouseFinger->key);
                    m_mouseFinger = nullptr;
                });
            } else {
                m_sink.mouse(StageInputSink::MouseDown, moviePoint(f->current.location));
            }
        }
        m_sink.touch(touchData(*f, 3));
    }
    if (m_fingers.size() == 1) {
        m_couldBeTwoFingerTapBegin = true;
        m_couldBeSwipe = true;
        openTwoFingerTapWindow();
    } else {
        cancelTwoFingerTimer();
        m_couldBeTwoFingerTapBegin = false;
        // Exactly two fingers can still make a tap; a third one rules it out. A second finger also
        // ends the chance of a swipe.
        m_couldBeTwoFingerTapEnd = m_fingers.size() == 2;
        m_couldBeSwipe = false;
    }
    m_activeTouchCount += static_cast<int>(touches.size());
}

void StageTouchInput::checkForSwipe(Finger& finger)
{
    double dx = finger.current.location.x - finger.initialPoint.x;
    double dy = finger.current.location.y - finger.initialPoint.y;
    double elapsed = finger.current.timestamp - finger.initialTimestamp;
    GestureEvent event;
    // A swipe must be long on one axis and nearly straight on the other, so a diagonal movement
    // matches neither branch.
    if (std::fabs(dx) >= kSwipeLength && std::fabs(dy) <= kSwipeDrift) {
        event.offsetX = dx > 0 ? 1 : -1;
        event.velocity = dx / elapsed;
    } else if (std::fabs(dy) >= kSwipeLength && std::fabs(dx) <= kSwipeDrift) {
        event.offsetY = dy > 0 ? 1 : -1;
        event.velocity = dy / elapsed;
    } else {
        return;
    }
    // The offset of 1 or -1 already tells the direction, so the velocity is sent as a magnitude.
    event.velocity = std::fabs(event.velocity);
    m_couldBeTwoFingerTapBegin = false;
    cancelTwoFingerTimer();
    m_currentTransformGesture = 8;
    event.type = "gestureSwipe";
    event.transform = 1;
    ViewPoint p = moviePoint({ std::trunc(finger.initialPoint.x), std::trunc(finger.initialPoint.y) });
    event.x = static_cast<int32_t>(p.x);
    event.y = static_cast<int32_t>(p.y);
    event.phase = kGestureAll;
    m_sink.gesture(event);
    // One swipe per touch: the flag is set again only when touchesBegan ends with a single finger.
    m_couldBeSwipe = false;
    m_currentTransformGesture = 0;
}

void StageTouchInput::touchesMoved(const std::vector<TouchSample>& touches)
{
    bool transformInput = false;
    for (const TouchSample& touch : touches) {
        Finger* finger = fingerFor(touch.key);
        if (!finger)
            continue;
        finger->current = touch;
        if (finger == m_mouseFinger) {
            m_sink.mouse(StageInputSink::MouseMove, moviePoint(touch.location));
            if (m_couldBeSwipe)
                checkForSwipe(*finger);
        }
        m_sink.touch(touchData(*finger, 1));
        transformInput |= finger->isTransformGestureInput;
    }
    if (m_fingers.size() != 2)
        return;
    if (transformInput) {
        updateTransformGesture();
        return;
    }
    // Small tremors of two resting fingers do not start a transform; either one has to leave its
    // start by more than the limit. begin resets to a neutral transform, so the first update is
    // compared with the fingers' starting points.
    if (m_currentTransformGesture == 0
        && (m_fingers[0]->motionDistance() > kTransformStartDistance
            || m_fingers[1]->motionDistance() > kTransformStartDistance)) {
        m_gestures->begin();
        updateTransformGesture();
        m_fingers[0]->isTransformGestureInput = true;
        m_fingers[1]->isTransformGestureInput = true;
    }
}

void StageTouchInput::updateTransformGesture()
{
    if (m_fingers.size() < 2)
        return;
    const Finger& a = *m_fingers[0];
    const Finger& b = *m_fingers[1];
    m_gestures->add(Transform(a, b, m_viewHeight));
    // One record serves the three dispatches: later events carry the earlier fields too.
    GestureEvent event;
    event.transform = 1;
    event.phase = kGestureUpdate;
    // Uses the starting points, so the gesture's position stays the same for its whole length.
    ViewPoint middle = midpoint(a.initialPoint, b.initialPoint);
    ViewPoint p = moviePoint({ std::trunc(middle.x), std::trunc(middle.y) });
    event.x = static_cast<int32_t>(p.x);
    event.y = static_cast<int32_t>(p.y);
    float value;
    uint8_t phase;
    if (m_gestures->zoom(value, phase)) {
        event.type = "gestureZoom";
        event.scaleX = event.scaleY = value;
        event.phase = phase;
        m_sink.gesture(event);
    }
    if (m_gestures->rotation(value, phase)) {
        event.type = "gestureRotate";
        event.rotation = value;
        event.phase = phase;
        m_sink.gesture(event);
    }
    ViewPoint offset;
    if (m_gestures->pan(offset, phase)) {
        event.type = "gesturePan";
        event.offsetX = static_cast<float>(offset.x);
        event.offsetY = static_cast<float>(offset.y);
        event.phase = phase;
        m_sink.gesture(event);
    }
}

void StageTouchInput::endTransformGesture()
{
    // Set before the update, so that whichever gestures are under way report their end. The flags
    // are then cleared on all fingers, which keeps the second finger's lift from ending the
    // gesture again, and no two-finger tap can follow.
    m_gestures->ended = true;
    updateTransformGesture();
    for (auto& finger : m_fingers)
        finger->isTransformGestureInput = false;
    m_currentTransformGesture = 0;
    m_couldBeTwoFingerTapBegin = false;
    m_couldBeTwoFingerTapEnd = false;
}

void StageTouchInput::touchesEnded(const std::vector<TouchSample>& touches)
{
    if (m_activeTouchCount < 1)
        return;
    m_activeTouchCount -= static_cast<int>(touches.size());
    // The finger lifted before the hover delay ran out, so it was an ordinary press: MouseDown
    // goes out now, ahead of the MouseUp below.
    if (m_hoverTimer >= 0) {
        if (m_mouseFinger)
            m_sink.mouse(StageInputSink::MouseDown, moviePoint(m_mouseFinger->current.location));
        m_timers.cancel(m_hoverTimer);
        m_hoverTimer = -1;
    }
    // The first finger lifts before a second one came, so this can't become a two-finger tap.
    if (m_couldBeTwoFingerTapBegin) {
        cancelTwoFingerTimer();
        m_couldBeTwoFingerTapBegin = false;
    } else if (m_fingers.size() == 2) {
        // Must be taken before the loop below erases the fingers. The window opened here limits
        // how long the second finger may stay behind the first.
        m_twoFingerTap = midpoint(m_fingers[0]->initialPoint, m_fingers[1]->initialPoint);
        m_couldBeTwoFingerTapEnd = true;
        openTwoFingerTapWindow();
    }
    for (const TouchSample& touch : touches) {
        Finger* finger = fingerFor(touch.key);
        if (!finger)
            continue;
        finger->current = touch;
        if (finger == m_mouseFinger) {
            m_sink.mouse(StageInputSink::MouseUp, moviePoint(touch.location));
            if (touch.tapCount == 2)
                m_sink.doubleClick(moviePoint(touch.location));
            // Cleared before the finger is erased, or the pointer would dangle.
            m_mouseFinger = nullptr;
        }
        // Has to run while the lifted finger is still in the list, because updateTransformGesture
        // does nothing with fewer than two.
        if (finger->isTransformGestureInput)
            endTransformGesture();
        else if (m_currentTransformGesture == 8)
            m_currentTransformGesture = 0;
        m_sink.touch(touchData(*finger, 4));
        m_fingers.erase(std::find_if(m_fingers.begin(), m_fingers.end(), [&](auto& f) { return f.get() == finger; }));
    }
    // Reached with the flag still set only if both fingers lifted within the window and no
    // transform ended in between.
    if (m_couldBeTwoFingerTapEnd && m_fingers.empty()) {
        cancelTwoFingerTimer();
        m_couldBeTwoFingerTapEnd = false;
        GestureEvent tap;
        tap.type = "gestureTwoFingerTap";
        tap.phase = kGestureAll;
        ViewPoint p = moviePoint({ std::trunc(m_twoFingerTap.x), std::trunc(m_twoFingerTap.y) });
        tap.x = static_cast<int32_t>(p.x);
        tap.y = static_cast<int32_t>(p.y);
        m_sink.gesture(tap);
    }
    // With no active touches left, any finger still listed is dropped, so the next touch starts
    // from an empty list and becomes the mouse finger.
    if (m_activeTouchCount < 1) {
        m_activeTouchCount = 0;
        m_fingers.clear();
        m_mouseFinger = nullptr;
    }
}

} // namespace hostios
