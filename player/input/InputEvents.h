#pragma once

#include "player/input/InputTree.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace player::input {

// Modifier keys as events report them.
struct Modifiers {
    bool ctrlKey { false }; // Control or Command
    bool altKey { false };
    bool shiftKey { false };
    bool commandKey { false };
    bool controlKey { false };
};

// One pointer, touch or gesture event for the script side to build and propagate. Events never
// cancel. The script-side event objects belong to the event interface; it receives these records.
struct PointerEventRecord {
    const char* type { nullptr };
    InputNodePtr target;
    // Null, or the related object (already cleared across inaccessible security contexts).
    InputNodePtr relatedObject;
    bool relatedObjectInaccessible { false };
    bool bubbles { true };
    double stageX { 0 };
    double stageY { 0 };
    // The point in the target's space in pixels.
    double localX { 0 };
    double localY { 0 };
    Modifiers modifiers;
    bool buttonDown { false };
    int32_t clickCount { 0 };
    int32_t delta { 0 };
    double movementX { 0 };
    double movementY { 0 };

    // Touch events.
    int32_t touchPointID { 0 };
    bool isPrimaryTouchPoint { false };
    double sizeX { 0 };
    double sizeY { 0 };
    double pressure { 0 };
    uint32_t timestamp { 0 };
    const char* touchIntent { nullptr };
    bool isTouchPointCanceled { false };
    uint8_t eventFlag { 0 };
    std::vector<float> samples;

    // Gesture events: "begin", "update", "end", "all" or null.
    const char* phase { nullptr };
    enum class GestureClass { None, Gesture, Transform, PressAndTap } gestureClass { GestureClass::None };
    double scaleX { 1 };
    double scaleY { 1 };
    double rotation { 0 };
    double offsetX { 0 };
    double offsetY { 0 };
    double tapLocalX { 0 };
    double tapLocalY { 0 };
    double velocity { 0 };
};

// The narrow face of the event interface that input dispatches through.
class InputListener {
public:
    virtual ~InputListener() = default;
    // Whether a listener for the type exists on the target's propagation chain; the record is built
    // only then.
    virtual bool hasListener(const char* type, const InputNode& target) const
    {
        (void)type;
        (void)target;
        return true;
    }
    // Builds and propagates the event; answers whether it found a listener and whether its default was
    // prevented. A script error escaping a listener is the listener's to report; it never comes back.
    virtual bool dispatchPointerEvent(const PointerEventRecord& event, bool* defaultPrevented) = 0;
};

// What dispatch asks of the player around it.
class InputHost {
public:
    virtual ~InputHost() = default;
    virtual bool paused() const { return false; }
    // The running content version.
    virtual int contentVersion() const { return 10; }
    // The lowest content API level loaded so far (content version 10 gives 9).
    virtual int apiLevel() const { return 9; }
    // getTimer milliseconds.
    virtual int32_t timerMilliseconds() const = 0;
    virtual Modifiers modifiers() const { return Modifiers(); }
    virtual bool mouseLocked() const { return false; }
    // Whether code of one security context may reach objects of the other.
    virtual bool canAccess(int fromContext, int toContext) const { return fromContext == toContext; }
    // The native application's time of the last user input, in seconds.
    virtual void recordUserInput() { }
};

} // namespace player::input
