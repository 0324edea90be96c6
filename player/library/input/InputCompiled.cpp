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

void player::setEventVariable(pondrak::ScriptObject* event, const char* name, pondrak::Atom value)
{
    pondrak::Binding binding = event->traits()->findAnyNamespace(name);
    if (binding.kind() == pondrak::BindingKind::Var)
        event->coerceAndSetSlotAtom(uint32_t(binding.index()), value);
}

pondrak::Atom player::eventVariable(pondrak::ScriptObject* event, const char* name)
{
    pondrak::Binding binding = event->traits()->findAnyNamespace(name);
    if (binding.kind() != pondrak::BindingKind::Var)
        return pondrak::undefinedAtom;
    return event->getSlotAtom(uint32_t(binding.index()));
}

pondrak::String* player::stringVariable(pondrak::ScriptObject* object, const char* name)
{
    pondrak::Atom value = eventVariable(object, name);
    bool text = pondrak::atomKind(value) == pondrak::kStringType && !pondrak::isNullOrUndefined(value);
    return text ? static_cast<pondrak::String*>(pondrak::atomPointer(value)) : nullptr;
}

namespace pondrak::playerlib {

using api::display::ApiClass;
using api::display::EventSystem;
using player::eventVariable;
using player::setEventVariable;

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
constexpr std::initializer_list<const char*> kFocusVariables = { "relatedObject", "shiftKey", "keyCode" };

} // namespace

ScriptObject* cloneWithVariables(
    ScriptObject* receiver, ApiClass cls, std::initializer_list<const char*> names, MethodEnv* env)
{
    EventSystem& events = eventsOf(env);
    ScriptObject* made = events.newEvent(
        events.eventType(receiver), events.eventBubbles(receiver), events.eventCancelable(receiver), cls);
    for (const char* name : names)
        setEventVariable(made, name, eventVariable(receiver, name));
    return made;
}

// --- glimt.events.MouseEvent

Atom glimt_events_MouseEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable, double localX,
    double localY, ScriptObject* relatedObject, bool ctrlKey, bool altKey, bool shiftKey, bool buttonDown,
    int32_t delta, MethodEnv* env)
{
    glimt_events_Event_iinit(receiver, type, bubbles, cancelable, env);
    AvmCore* core = env->toplevel()->core();
    setEventVariable(receiver, "localX", core->doubleToAtom(localX));
    setEventVariable(receiver, "localY", core->doubleToAtom(localY));
    // The stage point is the player's to fill; a script-made event has none.
    setEventVariable(receiver, "stageX", core->doubleToAtom(std::nan("")));
    setEventVariable(receiver, "stageY", core->doubleToAtom(std::nan("")));
    setEventVariable(receiver, "relatedObject", objectOrNull(relatedObject));
    setEventVariable(receiver, "ctrlKey", booleanAtom(ctrlKey));
    setEventVariable(receiver, "altKey", booleanAtom(altKey));
    setEventVariable(receiver, "shiftKey", booleanAtom(shiftKey));
    setEventVariable(receiver, "buttonDown", booleanAtom(buttonDown));
    setEventVariable(receiver, "delta", AvmCore::intToAtom(delta));
    setEventVariable(receiver, "clickCount", AvmCore::intToAtom(0));
    setEventVariable(receiver, "movementX", core->doubleToAtom(0.0));
    setEventVariable(receiver, "movementY", core->doubleToAtom(0.0));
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
    setEventVariable(receiver, "charCode", AvmCore::uintToAtom(charCodeValue));
    setEventVariable(receiver, "keyCode", AvmCore::uintToAtom(keyCodeValue));
    setEventVariable(receiver, "keyLocation", AvmCore::uintToAtom(keyLocationValue));
    setEventVariable(receiver, "ctrlKey", booleanAtom(ctrlKeyValue));
    setEventVariable(receiver, "altKey", booleanAtom(altKeyValue));
    setEventVariable(receiver, "shiftKey", booleanAtom(shiftKeyValue));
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
    ScriptObject* relatedObject, bool shiftKey, uint32_t keyCode, MethodEnv* env)
{
    glimt_events_Event_iinit(receiver, type, bubbles, cancelable, env);
    setEventVariable(receiver, "relatedObject", objectOrNull(relatedObject));
    setEventVariable(receiver, "shiftKey", booleanAtom(shiftKey));
    setEventVariable(receiver, "keyCode", AvmCore::uintToAtom(keyCode));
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
    setEventVariable(receiver, "beforeOrientation", stringOrNull(beforeOrientation));
    setEventVariable(receiver, "afterOrientation", stringOrNull(afterOrientation));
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
    setEventVariable(receiver, "state", stringOrNull(state));
    setEventVariable(receiver, "targetFrameRate", env->toplevel()->core()->doubleToAtom(targetFrameRate));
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
    setEventVariable(receiver, "relatedObject", objectOrNull(relatedObjectVal));
    setEventVariable(receiver, "triggerType", stringOrNull(triggerTypeVal));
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
    setEventVariable(receiver, "fullScreen", booleanAtom(fullScreen));
    setEventVariable(receiver, "interactive", booleanAtom(interactive));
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
