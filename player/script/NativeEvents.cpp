/*
 * Holds the table that ties each native event kind to its script class and constructor fields, and
 * the functions that read it. A caller with an input type name first gets its kind from
 * nativeEventKindOfInputType, then passes that kind to constructNativeEvent with the field values
 * in table order. The class and the number of values both come from the kind's row, so a change to
 * a row must be matched wherever values are filled in.
 */
#include "player/script/NativeEvents.h"

#include "api/display/EventSystem.h"
#include "player/script/PlayerAvmCore.h"

#include <cstring>
#include <initializer_list>
#include <iterator>

namespace player {

using api::display::ApiClass;

namespace {

// One row per kind, in the order of NativeEventKind.
const NativeEventKindInfo kKinds[] = {
    { NativeEventKind::Simple, ApiClass::Event, "Event", NativeDelivery::Chain, {} },
    { NativeEventKind::Throttle, ApiClass::ThrottleEvent, "ThrottleEvent", NativeDelivery::TargetOnly,
        { "state", "targetFrameRate" } },
    { NativeEventKind::Focus, ApiClass::FocusEvent, "FocusEvent", NativeDelivery::Chain,
        { "relatedObject", "shiftKey", "keyCode" } },
    { NativeEventKind::Mouse, ApiClass::MouseEvent, "MouseEvent", NativeDelivery::Chain,
        { "localX", "localY", "relatedObject", "ctrlKey", "altKey", "shiftKey", "buttonDown", "delta" } },
    { NativeEventKind::Touch, ApiClass::TouchEvent, "TouchEvent", NativeDelivery::Chain,
        { "touchPointID", "isPrimaryTouchPoint", "localX", "localY", "sizeX", "sizeY", "pressure", "relatedObject",
            "ctrlKey", "altKey", "shiftKey" } },
    { NativeEventKind::Gesture, ApiClass::GestureEvent, "GestureEvent", NativeDelivery::Chain,
        { "phase", "localX", "localY", "ctrlKey", "altKey", "shiftKey" } },
    { NativeEventKind::Keyboard, ApiClass::KeyboardEvent, "KeyboardEvent", NativeDelivery::Chain,
        { "charCode", "keyCode", "keyLocation", "ctrlKey", "altKey", "shiftKey" } },
    { NativeEventKind::SoftKeyboard, ApiClass::SoftKeyboardEvent, "SoftKeyboardEvent", NativeDelivery::Chain,
        { "relatedObject", "triggerType" } },
    { NativeEventKind::Text, ApiClass::TextEvent, "TextEvent", NativeDelivery::Chain, { "text" } },
    { NativeEventKind::Timer, ApiClass::TimerEvent, "TimerEvent", NativeDelivery::Chain, {} },
    { NativeEventKind::StageOrientation, ApiClass::StageOrientationEvent, "StageOrientationEvent",
        NativeDelivery::Chain, { "beforeOrientation", "afterOrientation" } },
    { NativeEventKind::FullScreen, ApiClass::FullScreenEvent, "FullScreenEvent", NativeDelivery::Chain,
        { "fullScreen", "interactive" } },
    { NativeEventKind::StageVideoAvailability, ApiClass::StageVideoAvailabilityEvent, "StageVideoAvailabilityEvent",
        NativeDelivery::Chain, { "availability" } },
    { NativeEventKind::TransformGesture, ApiClass::TransformGestureEvent, "TransformGestureEvent",
        NativeDelivery::Chain,
        { "phase", "localX", "localY", "scaleX", "scaleY", "rotation", "offsetX", "offsetY", "ctrlKey", "altKey",
            "shiftKey" } },
    { NativeEventKind::PressAndTapGesture, ApiClass::PressAndTapGestureEvent, "PressAndTapGestureEvent",
        NativeDelivery::Chain, { "phase", "localX", "localY", "tapLocalX", "tapLocalY", "ctrlKey", "altKey", "shiftKey" } },
};
// This checks the number of rows, not their order. A new kind needs its row at the same position
// as its enumerator, because lookups go by index.
static_assert(std::size(kKinds) == size_t(NativeEventKind::Count), "one row per native event kind");

bool startsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool isOneOf(const char* type, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (std::strcmp(type, name) == 0)
            return true;
    }
    return false;
}

} // namespace

const NativeEventKindInfo& nativeEventKindInfo(NativeEventKind kind)
{
    // The kind must be a real one: Count is one past the last row.
    return kKinds[uint32_t(kind)];
}

uint32_t nativeEventArgumentCount(NativeEventKind kind)
{
    const NativeEventKindInfo& info = nativeEventKindInfo(kind);
    uint32_t count = 0;
    // Entries a row leaves out are null, which ends the count: Focus names three fields and gives
    // 3, Simple names none and gives 0. The size test stops the walk for a row that fills all
    // twelve places.
    while (count < info.fields.size() && info.fields[count])
        ++count;
    return count;
}

// Matching is case-sensitive, type must not be null, and the first test that fits decides. Kinds
// such as TransformGesture are never answered here: any name starting with "gesture" gives
// Gesture, and a caller that wants the more specific kind has to choose it itself.
NativeEventKind nativeEventKindOfInputType(const char* type)
{
    // A prefix counts only at the start of the name, so "rightMouseDown" needs its own test
    // besides "mouse". "mouseFocusChange" passes the prefix test too, but carries the focus fields
    // and is singled out.
    if (startsWith(type, "mouse") || startsWith(type, "rightMouse") || startsWith(type, "middleMouse")
        || isOneOf(type,
            { "click", "doubleClick", "releaseOutside", "rollOver", "rollOut", "rightClick", "middleClick",
                "contextMenu" }))
        return std::strcmp(type, "mouseFocusChange") == 0 ? NativeEventKind::Focus : NativeEventKind::Mouse;
    if (startsWith(type, "touch") || startsWith(type, "proximity"))
        return NativeEventKind::Touch;
    if (startsWith(type, "gesture"))
        return NativeEventKind::Gesture;
    // "keyFocusChange" is the same exception among the key names, while "keyDown" gives Keyboard.
    if (startsWith(type, "key"))
        return std::strcmp(type, "keyFocusChange") == 0 ? NativeEventKind::Focus : NativeEventKind::Keyboard;
    if (startsWith(type, "focus"))
        return NativeEventKind::Focus;
    if (isOneOf(type, { "textInput", "link" }))
        return NativeEventKind::Text;
    return NativeEventKind::Simple;
}

// The values are not checked against the row: a Text event reads one and a Mouse event eight, in
// the order of the row's fields. The row's delivery is not applied here; it is left to whoever
// dispatches the event.
pondrak::ScriptObject* constructNativeEvent(PlayerAvmCore& core, NativeEventKind kind, pondrak::String* type,
    bool bubbles, bool cancelable, const pondrak::Atom* values, pondrak::ScriptObject* receiver)
{
    return core.events().newEventFor(receiver, type, bubbles, cancelable, nativeEventKindInfo(kind).eventClass, values,
        nativeEventArgumentCount(kind));
}

} // namespace player
