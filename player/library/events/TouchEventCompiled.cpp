// The compiled methods of TouchEvent and GestureEvent: their plain fields are public
// variables; the stage position is the local one mapped through the target's node and its
// ancestors.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/core/CorePlayer.h"
#include "api/display/DisplayTree.h"
#include "api/display/EventSystem.h"
#include "api/display/NodeGeometry.h"
#include "movie/display/SObject.h"
#include "player/library/GeomSupport.h"
#include "player/library/input/InputEventFields.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/core/String.h"

namespace pondrak::playerlib {

using api::display::ApiClass;
using api::display::Field;

namespace {

void setBooleanProperty(ScriptObject* object, const char* name, bool value, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    toplevel->setPublicProperty(
        object->toAtom(), toplevel->core()->internConstantStringLatin1(name), booleanAtom(value));
}

void setModifierKeys(ScriptObject* event, bool ctrlKey, bool altKey, bool shiftKey, MethodEnv* env)
{
    setBooleanProperty(event, "ctrlKey", ctrlKey, env);
    setBooleanProperty(event, "altKey", altKey, env);
    setBooleanProperty(event, "shiftKey", shiftKey, env);
}

// The event's local position in whole twips (truncated), mapped from the target's space to
// the stage, in pixels; 0 when the target is not a display object with a node.
foundation::SPOINT stagePosition(ScriptObject* event, MethodEnv* env, const char* xName = "localX",
    const char* yName = "localY")
{
    api::display::EventSystem& events = eventsOf(env);
    ScriptObject* target = events.objectField(event, Field::EventTarget);
    if (!events.isInstanceOf(target, ApiClass::DisplayObject))
        return { 0, 0 };
    movie::SObject* node = api::display::DisplayTree(events).nodeOf(target);
    if (!node)
        return { 0, 0 };
    foundation::SPOINT local { AvmCore::doubleToInt32(numberProperty(event, xName, env) * 20),
        AvmCore::doubleToInt32(numberProperty(event, yName, env) * 20) };
    return api::display::NodeGeometry::concatenatedMatrix(*node).transformPoint(local);
}

} // namespace

// --- glimt.events.TouchEvent

Atom glimt_events_TouchEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable,
    int32_t touchPointID, bool isPrimaryTouchPoint, double localX, double localY, double sizeX, double sizeY,
    double pressure, ScriptObject* relatedObject, bool ctrlKey, bool altKey, bool shiftKey, MethodEnv* env)
{
    glimt_events_Event_iinit(receiver, type, bubbles, cancelable, env);
    Toplevel* toplevel = env->toplevel();
    toplevel->setPublicProperty(receiver->toAtom(), toplevel->core()->internConstantStringLatin1("touchPointID"),
        AvmCore::intToAtom(touchPointID));
    setBooleanProperty(receiver, "isPrimaryTouchPoint", isPrimaryTouchPoint, env);
    setNumberProperty(receiver, "localX", localX, env);
    setNumberProperty(receiver, "localY", localY, env);
    setNumberProperty(receiver, "sizeX", sizeX, env);
    setNumberProperty(receiver, "sizeY", sizeY, env);
    setNumberProperty(receiver, "pressure", pressure, env);
    toplevel->setPublicProperty(receiver->toAtom(), toplevel->core()->internConstantStringLatin1("relatedObject"),
        relatedObject ? relatedObject->toAtom() : nullObjectAtom);
    setModifierKeys(receiver, ctrlKey, altKey, shiftKey, env);
    return undefinedAtom;
}

double glimt_events_TouchEvent_get_stageX(ScriptObject* receiver, MethodEnv* env)
{
    return stagePosition(receiver, env).x / 20.0;
}

double glimt_events_TouchEvent_get_stageY(ScriptObject* receiver, MethodEnv* env)
{
    return stagePosition(receiver, env).y / 20.0;
}

// Asks for the stage to be drawn right after the dispatch of this event.
Atom glimt_events_TouchEvent_updateAfterEvent(ScriptObject*, MethodEnv* env)
{
    playerCore(env)->corePlayer().requestUpdateAfterEvent();
    return undefinedAtom;
}

uint32_t glimt_events_TouchEvent_getSamples(ScriptObject* receiver, Atom bufferAtom, bool append, MethodEnv* env)
{
    ScriptObject* buffer = api::display::objectOfAtom(bufferAtom);
    checkNotNull(buffer, "bytes", env);
    auto* bytes = dynamic_cast<ByteArrayObject*>(buffer);
    if (!bytes)
        env->toplevel()->throwArgumentError(kInvalidParameterError);
    if (!append) {
        bytes->set_length(0);
        bytes->set_position(0);
    }
    auto* samples = dynamic_cast<ArrayObject*>(api::display::objectOfAtom(pondrak::privateField(receiver, "_samples")));
    if (!samples)
        return 0;
    AvmCore* core = env->toplevel()->core();
    uint32_t count = samples->get_length() / 3 * 3;
    for (uint32_t i = 0; i < count; ++i)
        bytes->writeFloat(core->atomToNumber(samples->getUintProperty(i)));
    return count / 3;
}

bool glimt_events_TouchEvent_isToolButtonDown(ScriptObject* receiver, int32_t index, MethodEnv* env)
{
    // Only the low eight bits hold buttons: an index of 8 to 31 (after wrapping at 32) is up.
    uint32_t buttons = uint32_t(env->toplevel()->core()->atomToNumber(pondrak::privateField(receiver, "_toolButtons")))
        & 0xFFu;
    return (buttons >> (uint32_t(index) % 32)) & 1u;
}

// --- glimt.events.GestureEvent

Atom glimt_events_GestureEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable, String* phase,
    double localX, double localY, bool ctrlKey, bool altKey, bool shiftKey, MethodEnv* env)
{
    glimt_events_Event_iinit(receiver, type, bubbles, cancelable, env);
    Toplevel* toplevel = env->toplevel();
    toplevel->setPublicProperty(receiver->toAtom(), toplevel->core()->internConstantStringLatin1("phase"),
        phase ? phase->toAtom() : nullStringAtom);
    setNumberProperty(receiver, "localX", localX, env);
    setNumberProperty(receiver, "localY", localY, env);
    setModifierKeys(receiver, ctrlKey, altKey, shiftKey, env);
    return undefinedAtom;
}

double glimt_events_GestureEvent_get_stageX(ScriptObject* receiver, MethodEnv* env)
{
    return stagePosition(receiver, env).x / 20.0;
}

double glimt_events_GestureEvent_get_stageY(ScriptObject* receiver, MethodEnv* env)
{
    return stagePosition(receiver, env).y / 20.0;
}

Atom glimt_events_GestureEvent_updateAfterEvent(ScriptObject* receiver, MethodEnv* env)
{
    return glimt_events_TouchEvent_updateAfterEvent(receiver, env);
}

// --- glimt.events.TransformGestureEvent and PressAndTapGestureEvent

Atom glimt_events_TransformGestureEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable,
    String* phase, double localX, double localY, double scaleX, double scaleY, double rotation, double offsetX,
    double offsetY, bool ctrlKey, bool altKey, bool shiftKey, MethodEnv* env)
{
    glimt_events_GestureEvent_iinit(receiver, type, bubbles, cancelable, phase, localX, localY, ctrlKey, altKey,
        shiftKey, env);
    setNumberProperty(receiver, "scaleX", scaleX, env);
    setNumberProperty(receiver, "scaleY", scaleY, env);
    setNumberProperty(receiver, "rotation", rotation, env);
    setNumberProperty(receiver, "offsetX", offsetX, env);
    setNumberProperty(receiver, "offsetY", offsetY, env);
    setNumberProperty(receiver, "velocity", 0, env);
    return undefinedAtom;
}

Atom glimt_events_PressAndTapGestureEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable,
    String* phase, double localX, double localY, double tapLocalX, double tapLocalY, bool ctrlKey, bool altKey,
    bool shiftKey, MethodEnv* env)
{
    glimt_events_GestureEvent_iinit(receiver, type, bubbles, cancelable, phase, localX, localY, ctrlKey, altKey,
        shiftKey, env);
    setNumberProperty(receiver, "tapLocalX", tapLocalX, env);
    setNumberProperty(receiver, "tapLocalY", tapLocalY, env);
    return undefinedAtom;
}

double glimt_events_PressAndTapGestureEvent_get_tapStageX(ScriptObject* receiver, MethodEnv* env)
{
    return stagePosition(receiver, env, "tapLocalX", "tapLocalY").x / 20.0;
}

double glimt_events_PressAndTapGestureEvent_get_tapStageY(ScriptObject* receiver, MethodEnv* env)
{
    return stagePosition(receiver, env, "tapLocalX", "tapLocalY").y / 20.0;
}

} // namespace pondrak::playerlib
