#pragma once

// The public fields of the player library's input event classes (MouseEvent, KeyboardEvent,
// FocusEvent, StageOrientationEvent, ThrottleEvent), written by their constructors and by the
// player when it fills an event before dispatching it.

#include "api/display/EventSystem.h"
#include "vm/core/Atom.h"

#include <initializer_list>

namespace pondrak {
class ClassClosure;
class MethodEnv;
class ScriptObject;
class String;
}

namespace player {

// Writes a variable the object's class declares, coerced to its type; nothing when the class
// has no variable of that name.
void setEventVariable(pondrak::ScriptObject* event, const char* name, pondrak::Atom value);
pondrak::Atom eventVariable(pondrak::ScriptObject* event, const char* name);
// A String variable's value; null for null (or for a variable of another type).
pondrak::String* stringVariable(pondrak::ScriptObject* object, const char* name);

} // namespace player

namespace pondrak::playerlib {

class ClassMaker;

// Makes the input event classes, over Event, in block order.
void makeInputClasses(ClassMaker& maker);

// A new event of the class with the receiver's type, bubbles and cancelable, and the named
// variables copied over: the clone of an event whose fields are public variables.
ScriptObject* cloneWithVariables(
    ScriptObject* receiver, api::display::ApiClass cls, std::initializer_list<const char*> names, MethodEnv* env);

} // namespace pondrak::playerlib
