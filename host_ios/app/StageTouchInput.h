#pragma once

#include "platform/window/InputEvents.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The stage's touch input: fingers become three streams for the player: the first finger
// plays the mouse (with an optional hover decision), every finger gives touch points, and
// recognised gestures (two-finger tap, swipe, two-finger zoom, rotate and pan) give
// gesture events. Windowing code feeds it platform touches (or the pointer as one finger);
// timers are the owner's, so that tests can run them by hand.
namespace hostios {

struct ViewPoint {
    double x { 0 };
    double y { 0 };
};

// One platform touch as it stands now.
struct TouchSample {
    int64_t key { 0 };        // the platform's identity of the finger
    ViewPoint location;       // in view points
    double timestamp { 0 };   // seconds
    int tapCount { 1 };
};

struct TouchEventData {
    uint64_t timestamp { 0 }; // milliseconds since 1970
    int32_t id { 0 };
    bool primaryPoint { false };
    float x { 0 }, y { 0 };   // movie pixels
    float contactX { 1 }, contactY { 1 };
    float pressure { 1 };
    uint8_t stage { 0 };      // 3 began, 1 moved, 4 ended
};

enum GesturePhase : uint8_t {
    kGestureUpdate = 1,
    kGestureBegin = 2,
    kGestureEnd = 4,
    kGestureAll = 8,
};

struct GestureEvent {
    std::string type; // "gestureZoom", "gesturePan", "gestureRotate", "gestureTwoFingerTap", "gestureSwipe"
    uint8_t phase { 0 };
    int32_t x { 0 }, y { 0 };
    int32_t transform { 0 };
    float scaleX { 1 }, scaleY { 1 };
    float offsetX { 0 }, offsetY { 0 };
    float rotation { 0 };
    double velocity { 0 };
};

// Where the streams go (the player, through the entry bracket).
class StageInputSink {
public:
    enum MouseKind {
        MouseDown = 0,
        MouseUp = 1,
        MouseMove = 2,
    };
    virtual ~StageInputSink() = default;
    virtual void mouse(MouseKind, ViewPoint moviePoint) = 0;
    virtual void doubleClick(ViewPoint moviePoint) = 0;
    virtual void touch(const TouchEventData&) = 0;
    virtual void gesture(const GestureEvent&) = 0;
    // Whether the mouse finger waits 0.75 s for a hover decision (no delegate: never).
    virtual bool touchMayHover(int64_t) { return false; }
    virtual void touchDidHover(int64_t) { }
    // A desktop pointer: the mouse itself, where a finger only plays it.
    virtual void pointer(MouseKind kind, ViewPoint moviePoint) { mouse(kind, moviePoint); }
    // Keys by their code, and typed text (UTF-8), from a keyboard.
    virtual void key(bool down, int code, bool shift, bool control, bool alt) { }
    // A key with its name when it has no character (arrows, enter, function keys...), and where
    // it sits on the keyboard.
    virtual void namedKey(bool down, int code, platform::window::NamedKey named, platform::window::KeyLocation location,
        bool shift, bool control, bool alt)
    {
        (void)named;
        (void)location;
        key(down, code, shift, control, alt);
    }
    virtual void text(const std::string&) { }
    // An input method's composition: its text (empty ends it), the cursor and the selected
    // length in characters from its start.
    virtual void composition(const std::string& /*text*/, int /*cursor*/, int /*length*/) { }
    // The stage turning with the device: answers whether a listener cancelled the turn; the
    // second call comes once the stage stands in the new orientation.
    virtual bool orientationChanging(const std::string& before, const std::string& after) { return false; }
    virtual void orientationChanged(const std::string& before, const std::string& after) { }
    // The stage turned by the content's own request: newer content hears the turn announced
    // (it cannot cancel a turn it asked for) before the view turns; everyone hears it done.
    virtual void orientationWillBeSet(const std::string& before, const std::string& after) { }
};

class InputTimers {
public:
    virtual ~InputTimers() = default;
    virtual int schedule(double seconds, std::function<void()>) = 0;
    virtual void cancel(int timer) = 0;
};

class StageTouchInput {
public:
    static constexpr double kHoverDelay = 0.75;
    static constexpr double kTwoFingerTapWindow = 0.5;
    static constexpr double kSwipeLength = 64;
    static constexpr double kSwipeDrift = 32;
    static constexpr double kTransformStartDistance = 20;

    // toMovie turns view points into movie pixels; viewHeight flips y for the angles.
    StageTouchInput(StageInputSink&, InputTimers&, std::function<ViewPoint(ViewPoint)> toMovie,
        std::function<uint64_t()> nowMillis, double viewHeight);
    ~StageTouchInput();

    void touchesBegan(std::vector<TouchSample>);
    void touchesMoved(const std::vector<TouchSample>&);
    void touchesEnded(const std::vector<TouchSample>&);
    void touchesCancelled(const std::vector<TouchSample>& touches) { touchesEnded(touches); }

    size_t trackedFingers() const;

private:
    struct Finger;
    struct Transform;
    struct GestureState;

    Finger* fingerFor(int64_t key);
    TouchEventData touchData(const Finger&, uint8_t stage) const;
    ViewPoint moviePoint(ViewPoint) const;
    void checkForSwipe(Finger&);
    void updateTransformGesture();
    void endTransformGesture();
    void cancelTwoFingerTimer();
    void openTwoFingerTapWindow();
    void twoFingerTimerFired();

    StageInputSink& m_sink;
    InputTimers& m_timers;
    std::function<ViewPoint(ViewPoint)> m_toMovie;
    std::function<uint64_t()> m_now;
    double m_viewHeight;
    std::vector<std::unique_ptr<Finger>> m_fingers;
    Finger* m_mouseFinger { nullptr };
    int m_hoverTimer { -1 };
    int m_twoFingerTimer { -1 };
    int m_activeTouchCount { 0 };
    int m_currentTransformGesture { 0 };
    bool m_couldBeTwoFingerTapBegin { false };
    bool m_couldBeTwoFingerTapEnd { false };
    bool m_couldBeSwipe { false };
    ViewPoint m_twoFingerTap;
    std::unique_ptr<GestureState> m_gestures;
    int32_t m_nextId { 0 };
};

} // namespace hostios
