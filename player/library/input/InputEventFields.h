#pragma once

// The public fields of the player library's input event classes (MouseEvent, KeyboardEvent,
// FocusEvent, StageOrientationEvent, ThrottleEvent), written by their constructors and by the
// player when it fills an event before dispatching it.

#include "vm/core/Atom.h"

namespace pondrak {
class ClassClosure;
class MethodEnv;
class ScriptObject;
}

namespace player {

// Writes a variable the object's class declares, coerced to its type; nothing when the class
// has no variable of that name.
void setEventVariable(pondrak::ScriptObject* event, const char* name, pondrak::Atom value);
pondrak::Atom eventVariable(pondrak::ScriptObject* event, const char* name);

} // namespace player

namespace pondrak::playerlib {

class ClassMaker;

// Makes the input event classes, over Event, in block order.
void makeInputClasses(ClassMaker& maker);

} // namespace pondrak::playerlib
