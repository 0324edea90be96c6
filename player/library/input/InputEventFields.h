#pragma once

// The public fields of the player library's input event classes (MouseEvent, KeyboardEvent,
// FocusEvent, StageOrientationEvent, ThrottleEvent), written by their constructors and by the
// player when it fills an event before dispatching it (through vm/library/ScriptFields.h).

#include "api/display/EventSystem.h"
#include "vm/core/Atom.h"
#include "vm/library/ScriptFields.h"

#include <initializer_list>

namespace pondrak {
class ClassClosure;
class MethodEnv;
class ScriptObject;
class String;
}

namespace pondrak::playerlib {

class ClassMaker;

// Makes the input event classes, over Event, in block order.
void makeInputClasses(ClassMaker& maker);

// A new event of the class with the receiver's type, bubbles and cancelable, and the named
// variables copied over: the clone of an event whose fields are public variables.
ScriptObject* cloneWithVariables(
    ScriptObject* receiver, api::display::ApiClass cls, std::initializer_list<const char*> names, MethodEnv* env);

} // namespace pondrak::playerlib
