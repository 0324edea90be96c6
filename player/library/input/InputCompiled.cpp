// The compiled methods of the player library's input event classes: their fields are public
// variables, written by the constructors from their arguments.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/core/CorePlayer.h"
#include "api/display/EventSystem.h"
#include "player/library/LibrarySupport.h"
#include "player/library/input/InputEventFields.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"
#include "vm/core/Traits.h"

#include <cmath>

namespace pondrak::playerlib {

using api::display::ApiClass;
using api::display::EventSystem;

namespace {

Atom objectOrNull(ScriptObject* object)
{
    return object ? object->toAtom() : nullObjectAtom;
}

Atom stringOrNull(String* text)
{
    return text ? text->toAtom() : nullStringAtom;
}

constexpr std::initializer_list<const char*> kMouseVariables = { "localX", "localY", "stageX", "stageY",
    "relatedObject", "ctrlKey", "altKey", "shiftKey", "buttonDown", "delta", "clickCount", "movementX", "movementY" };
constexpr std::initializer_list<const char*> kKeyboardVariables
    = { "charCode", "keyCode", "keyLocation", "ctrlKey", "altKey", "shiftKey" };
constexpr std::initializer_list<const char*> kFocusVariables = { "relatedObject", "shiftKey", "keyCode", "direction" };

} // namespace

ScriptObject* cloneWithVariables(
    ScriptObject* receiver, ApiClass cls, std::initializer_list<const char*> names, MethodEnv* env)
{
    EventSystem& events = eventsOf(env);
    ScriptObject* made = events.newEvent(
        events.eventType(receiver), events.eventBubbles(receiver), events.eventCancelable(receiver), cls);
    for (const char* name : names)
        pondrak::setPrivateField(made, name, pondrak::privateField(receiver, name));
    return made;
}

// --- glimt.events.MouseEvent

Atom glimt_events_MouseEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable, double localX,
    double localY, ScriptObject* relatedObject, bool ctrlKey, bool altKey, bool shiftKey, bool buttonDown,
    int32_t delta, MethodEnv* env)
{
    glimt_events_Event_iinit(receiver, type, bubbles, cancelable, env);
    AvmCore* core = env->toplevel()->core();
    pondrak::setPrivateField(receiver, "localX", core->doubleToAtom(localX));
    pondrak::setPrivateField(receiver, "localY", core->doubleToAtom(localY));
    // The stage point is the player's to fill; a script-made event has none.
    pondrak::setPrivateField(receiver, "stageX", core->doubleToAtom(std::nan("")));
    pondrak::setPrivateField(receiver, "stageY", core->doubleToAtom(std::nan("")));
    pondrak::setPrivateField(receiver, "relatedObject", objectOrNull(relatedObject));
    pondrak::setPrivateField(receiver, "ctrlKey", booleanAtom(ctrlKey));
    pondrak::setPrivateField(receiver, "altKey", booleanAtom(altKey));
    pondrak::setPrivateField(receiver, "shiftKey", booleanAtom(shiftKey));
    pondrak::setPrivateField(receiver, "buttonDown", booleanAtom(buttonDown));
    pondrak::setPrivateField(receiver, "delta", AvmCore::intToAtom(delta));
    pondrak::setPrivateField(receiver, "clickCount", AvmCore::intToAtom(0));
    pondrak::setPrivateField(receiver, "movementX", core->doubleToAtom(0.0));
    pondrak::setPrivateField(receiver, "movementY", core->doubleToAtom(0.0));
    return undefinedAtom;
}

ScriptObject* glimt_events_MouseEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    return cloneWithVariables(receiver, ApiClass::MouseEvent, kMouseVariables, env);
}

// Asks for the stage to be drawn right after the dispatch of this event.
Atom glimt_events_MouseEvent_updateAfterEvent(ScriptObject*, MethodEnv* env)
{
    playerCore(env)->corePlayer().requestUpdateAfterEvent();
    return undefinedAtom;
}

// --- glimt.events.KeyboardEvent

Atom glimt_events_KeyboardEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable,
    uint32_t charCodeValue, uint32_t keyCodeValue, uint32_t keyLocationValue, bool ctrlKeyValue, bool altKeyValue,
    bool shiftKeyValue, MethodEnv* env)
{
    glimt_events_Event_iinit(receiver, type, bubbles, cancelable, env);
    pondrak::setPrivateField(receiver, "charCode", AvmCore::uintToAtom(charCodeValue));
    pondrak::setPrivateField(receiver, "keyCode", AvmCore::uintToAtom(keyCodeValue));
    pondrak::setPrivateField(receiver, "keyLocation", AvmCore::uintToAtom(keyLocationValue));
    pondrak::setPrivateField(receiver, "ctrlKey", booleanAtom(ctrlKeyValue));
    pondrak::setPrivateField(receiver, "altKey", booleanAtom(altKeyValue));
    pondrak::setPrivateField(receiver, "shiftKey", booleanAtom(shiftKeyValue));
    return undefinedAtom;
}

ScriptObject* glimt_events_KeyboardEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    return cloneWithVariables(receiver, ApiClass::KeyboardEvent, kKeyboardVariables, env);
}

// Asks for the stage to be drawn right after the dispatch of this event.
Atom glimt_events_KeyboardEvent_updateAfterEvent(ScriptObject*, MethodEnv* env)
{
    playerCore(env)->corePlayer().requestUpdateAfterEvent();
    return undefinedAtom;
}

// --- glimt.events.FocusEvent

Atom glimt_events_FocusEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable,
    ScriptObject* relatedObject, bool shiftKey, uint32_t keyCode, String* direction, MethodEnv* env)
{
    glimt_events_Event_iinit(receiver, type, bubbles, cancelable, env);
    pondrak::setPrivateField(receiver, "relatedObject", objectOrNull(relatedObject));
    pondrak::setPrivateField(receiver, "shiftKey", booleanAtom(shiftKey));
    pondrak::setPrivateField(receiver, "keyCode", AvmCore::uintToAtom(keyCode));
    pondrak::setPrivateField(receiver, "direction", stringOrNull(direction));
    return undefinedAtom;
}

ScriptObject* glimt_events_FocusEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    return cloneWithVariables(receiver, ApiClass::FocusEvent, kFocusVariables, env);
}

// --- glimt.events.StageOrientationEvent

Atom glimt_events_StageOrientationEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable,
    String* beforeOrientation, String* afterOrientation, MethodEnv* env)
{
    glimt_events_Event_iinit(receiver, type, bubbles, cancelable, env);
    pondrak::setPrivateField(receiver, "beforeOrientation", stringOrNull(beforeOrientation));
    pondrak::setPrivateField(receiver, "afterOrientation", stringOrNull(afterOrientation));
    return undefinedAtom;
}

ScriptObject* glimt_events_StageOrientationEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    return cloneWithVariables(
        receiver, ApiClass::StageOrientationEvent, { "beforeOrientation", "afterOrientation" }, env);
}

// --- glimt.events.ThrottleEvent

Atom glimt_events_ThrottleEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable,
    String* state, double targetFrameRate, MethodEnv* env)
{
    glimt_events_Event_iinit(receiver, type, bubbles, cancelable, env);
    pondrak::setPrivateField(receiver, "state", stringOrNull(state));
    pondrak::setPrivateField(receiver, "targetFrameRate", env->toplevel()->core()->doubleToAtom(targetFrameRate));
    return undefinedAtom;
}

ScriptObject* glimt_events_ThrottleEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    return cloneWithVariables(receiver, ApiClass::ThrottleEvent, { "state", "targetFrameRate" }, env);
}

// --- glimt.events.SoftKeyboardEvent

Atom glimt_events_SoftKeyboardEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable,
    ScriptObject* relatedObjectVal, String* triggerTypeVal, MethodEnv* env)
{
    glimt_events_Event_iinit(receiver, type, bubbles, cancelable, env);
    pondrak::setPrivateField(receiver, "relatedObject", objectOrNull(relatedObjectVal));
    pondrak::setPrivateField(receiver, "triggerType", stringOrNull(triggerTypeVal));
    return undefinedAtom;
}

ScriptObject* glimt_events_SoftKeyboardEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    return cloneWithVariables(receiver, ApiClass::SoftKeyboardEvent, { "relatedObject", "triggerType" }, env);
}

// --- glimt.events.FullScreenEvent

Atom glimt_events_FullScreenEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable,
    bool fullScreen, bool interactive, MethodEnv* env)
{
    glimt_events_Event_iinit(receiver, type, bubbles, cancelable, env);
    pondrak::setPrivateField(receiver, "fullScreen", booleanAtom(fullScreen));
    pondrak::setPrivateField(receiver, "interactive", booleanAtom(interactive));
    return undefinedAtom;
}

ScriptObject* glimt_events_FullScreenEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    return cloneWithVariables(receiver, ApiClass::FullScreenEvent, { "fullScreen", "interactive" }, env);
}

void makeInputClasses(ClassMaker& maker)
{
    ClassClosure* event = maker.made(classIndex_glimt_events_Event);
    maker.make(classIndex_glimt_events_MouseEvent, event, ApiClass::MouseEvent);
    maker.make(classIndex_glimt_events_KeyboardEvent, event, ApiClass::KeyboardEvent);
    maker.make(classIndex_glimt_events_FocusEvent, event, ApiClass::FocusEvent);
    maker.make(classIndex_glimt_events_StageOrientationEvent, event, ApiClass::StageOrientationEvent);
    maker.make(classIndex_glimt_events_ThrottleEvent, event, ApiClass::ThrottleEvent);
    maker.make(classIndex_glimt_events_SoftKeyboardEvent, event, ApiClass::SoftKeyboardEvent);
    maker.make(classIndex_glimt_events_FullScreenEvent, event, ApiClass::FullScreenEvent);
}

} // namespace pondrak::playerlib
