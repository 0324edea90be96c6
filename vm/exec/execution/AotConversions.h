#pragma once

// The conversion and operator members of the functions that compiled code calls. Compiled
// code keeps int, uint, Boolean and Number values unboxed and moves between those forms and
// atoms through these. Members that need the core take the caller's method frame first.

#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {

class AvmCore;
class MethodEnv;
class Namespace;
class ScriptObject;
class String;
class Toplevel;
struct MethodFrame;

// The core that runs the caller of a member.
AvmCore* aotCoreOf(MethodFrame* frame);
// The toplevel of the caller's environment; a frame without one (a host frame) answers the
// toplevel of the calling thread.
Toplevel* aotToplevelOf(MethodFrame* frame);
// The object of a non-null object atom, else null.
ScriptObject* aotObjectOrNull(Atom value);

Atom aotToPrimitive(MethodFrame* frame, Atom value);
double aotToNumber(MethodFrame* frame, Atom value);
int32_t aotToInt32(MethodFrame* frame, Atom value);
uint32_t aotToUint32(MethodFrame* frame, Atom value);
int32_t aotToBoolean(MethodFrame* frame, Atom value);

// 1 for every double other than 0, -0 and NaN.
int32_t aotDoubleToBoolean(double value);
// ToInt32: modulo 2^32.
int32_t aotDoubleToInt32(double value);
// Truncation toward zero with saturation; NaN gives 0.
uint32_t aotDoubleToUint32(double value);
// Values below 4 give 0; an integer atom its value; a double truncated with saturation.
int32_t aotNumberAtomToInt(Atom value);
uint32_t aotNumberAtomToUint(Atom value);
double aotNumberAtomToDouble(Atom value);

Atom aotUintToAtom(MethodFrame* frame, uint32_t value);
// An integer atom when the value is an int32 other than -0, else a new double.
Atom aotBoxDouble(AvmCore* core, double value);
Atom aotUndefinedToNull(Atom value);
void* aotAtomToPointer(Atom value);
void* aotAtomToObject(Atom value);
// 1 for the true atom only.
int32_t aotAtomIsTrue(Atom value);

// null and undefined give the null string.
String* aotCoerceString(MethodFrame* frame, Atom value);
// ToString: "null" and "undefined" for those values.
String* aotConvertString(MethodFrame* frame, Atom value);
String* aotTypeOf(MethodFrame* frame, Atom value);
// A null string counts as "null".
String* aotConcatStrings(MethodFrame* frame, String* a, String* b);

int32_t aotStringEquals(String* a, String* b);
int32_t aotEquals(MethodFrame* frame, Atom a, Atom b);
int32_t aotStrictEquals(Atom a, Atom b);
// a <= b as "b < a is false": false when either side is NaN.
int32_t aotLessEquals(Atom a, Atom b);
int32_t aotGreaterEquals(Atom a, Atom b);

// The in operator: whether the object (or its prototype chain) has the name.
int32_t aotIn(MethodFrame* frame, Atom name, Atom object);
// The instanceof operator: whether the type's prototype is on the value's prototype chain;
// TypeError 1040 when the type is neither a class nor a function.
int32_t aotInstanceOf(MethodFrame* frame, Atom value, Atom type);
// A value as element content (the esc_xelem instruction): XML and XMLList values give their
// markup (toXMLString), any other value its string with "&", "<", ">" escaped.
String* aotToXMLString(MethodFrame* frame, Atom value);

// The namespace check of compiled code (null, undefined and namespaces pass; TypeError 1034
// otherwise), answering the namespace's pointer, null for null and undefined.
Namespace* aotCoerceNamespacePointer(MethodEnv* env, Atom value);

// The is and as operators with a type known only at run time: the type value must be a
// class object (TypeError 1041 otherwise). is answers whether the value is of the class's
// instance type; as answers the value when it is, else null.
int32_t aotIsTypeLate(MethodFrame* frame, Atom value, Atom type);
Atom aotAsTypeLate(MethodFrame* frame, Atom value, Atom type);

} // namespace pondrak
