/*
 * Converts and compares values for compiled code, which passes them as atoms or as plain numbers.
 * Many conversions first test the atom's kind and answer from its bits, and only go to the core
 * for the rest. Members with a frame reach the core or toplevel through its environment; members
 * without one use the active core, so they must run on a thread that has entered it. Comparison
 * results come back as 1 or 0 rather than as Boolean atoms.
 */
#include "vm/exec/execution/AotConversions.h"

#include "vm/core/AvmCore.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Multiname.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/core/XMLText.h"
#include "vm/exec/execution/LateBinding.h"
#include "vm/exec/execution/SaturatingConversions.h"
#include "vm/exec/execution/ScriptErrors.h"

#include <cmath>

namespace pondrak {

// Tries the frame's environment, then that environment's toplevel, then its core. A null at any of
// these steps, a null frame included, leads to the active core, which is why members without a
// frame can pass null.
AvmCore* aotCoreOf(MethodFrame* frame)
{
    MethodEnv* env = frame ? frame->env() : nullptr;
    Toplevel* toplevel = env ? env->toplevel() : nullptr;
    if (toplevel && toplevel->core())
        return toplevel->core();
    // Frames without an environment belong to the host, which runs on the thread that
    // entered the core's collector: the active core is that core.
    return AvmCore::getActiveCore();
}

Toplevel* aotToplevelOf(MethodFrame* frame)
{
    MethodEnv* env = frame ? frame->env() : nullptr;
    return env ? env->toplevel() : AvmCore::threadToplevel();
}

ScriptObject* aotObjectOrNull(Atom value)
{
    // The kind alone is not enough: a null object atom has the object kind too, but its value is
    // below 4.
    return atomKind(value) == kObjectType && value >= 4 ? static_cast<ScriptObject*>(atomPointer(value)) : nullptr;
}

Atom aotToPrimitive(MethodFrame* frame, Atom value)
{
    return aotCoreOf(frame)->toPrimitive(value);
}

double aotToNumber(MethodFrame* frame, Atom value)
{
    if (atomKind(value) == kIntptrType)
        return double(atomGetIntptr(value));
    return aotCoreOf(frame)->atomToNumber(value);
}

int32_t aotToInt32(MethodFrame* frame, Atom value)
{
    // An integer atom holds its value in its own bits, so no core is needed; the cast keeps the
    // low 32 bits.
    if (atomKind(value) == kIntptrType)
        return int32_t(atomGetIntptr(value));
    return aotCoreOf(frame)->atomToInt32(value);
}

uint32_t aotToUint32(MethodFrame* frame, Atom value)
{
    // The signed and unsigned results are the same 32 bits, so the cast completes the conversion:
    // -1 becomes 4294967295.
    return uint32_t(aotToInt32(frame, value));
}

int32_t aotToBoolean(MethodFrame* frame, Atom value)
{
    if (atomKind(value) == kBooleanType)
        return value == trueAtom;
    return aotCoreOf(frame)->atomToBoolean(value);
}

int32_t aotDoubleToBoolean(double value)
{
    // Comparing with 0 covers -0 as well, but NaN is unequal to everything and needs its own test.
    return !(value == 0 || std::isnan(value));
}

int32_t aotDoubleToInt32(double value)
{
    return AvmCore::doubleToInt32(value);
}

uint32_t aotDoubleToUint32(double value)
{
    // Unlike aotDoubleToInt32, this does not wrap: 4294967297.0 gives 4294967295 here and 1 there.
    return saturatingUint32(value);
}

int32_t aotNumberAtomToInt(Atom value)
{
    // This test comes before the kind is looked at, so such a value never reaches atomToDouble,
    // which expects a number.
    if (value < 4)
        return 0;
    if (atomKind(value) == kIntptrType)
        return int32_t(atomGetIntptr(value));
    // An out-of-range double stops at the nearest limit: 3000000000.0 gives 2147483647.
    return saturatingInt32(AvmCore::atomToDouble(value));
}

uint32_t aotNumberAtomToUint(Atom value)
{
    if (atomKind(value) == kIntptrType)
        return uint32_t(atomGetIntptr(value));
    return saturatingUint32(AvmCore::atomToDouble(value));
}

double aotNumberAtomToDouble(Atom value)
{
    if (atomKind(value) == kIntptrType)
        return double(atomGetIntptr(value));
    return AvmCore::atomToDouble(value);
}

Atom aotUintToAtom(MethodFrame*, uint32_t value)
{
    return AvmCore::uintToAtom(value);
}

Atom aotBoxDouble(AvmCore* core, double value)
{
    return core->doubleToAtom(value);
}

Atom aotUndefinedToNull(Atom value)
{
    return value == undefinedAtom ? nullObjectAtom : value;
}

void* aotAtomToPointer(Atom value)
{
    return atomPointer(value);
}

void* aotAtomToObject(Atom value)
{
    return atomPointer(value);
}

int32_t aotAtomIsTrue(Atom value)
{
    return value == trueAtom;
}

String* aotCoerceString(MethodFrame* frame, Atom value)
{
    // Null and undefined must be caught here, because aotConvertString would turn them into the
    // texts "null" and "undefined".
    if (isNullOrUndefined(value))
        return nullptr;
    return aotConvertString(frame, value);
}

String* aotConvertString(MethodFrame* frame, Atom value)
{
    // A string atom is returned as the same String without a copy. The null string atom fails the
    // second test and is left to the core.
    if (atomKind(value) == kStringType && value >= 4)
        return static_cast<String*>(atomPointer(value));
    return aotCoreOf(frame)->atomToString(value);
}

String* aotTypeOf(MethodFrame* frame, Atom value)
{
    return aotCoreOf(frame)->typeofAtom(value);
}

String* aotConcatStrings(MethodFrame* frame, String* a, String* b)
{
    return aotCoreOf(frame)->concatStrings(a, b);
}

int32_t aotStringEquals(String* a, String* b)
{
    return String::equalsNullSafe(a, b);
}

int32_t aotEquals(MethodFrame* frame, Atom a, Atom b)
{
    // The core answers with an atom, and compiled code needs 1 or 0.
    return aotCoreOf(frame)->equals(a, b) == trueAtom;
}

int32_t aotStrictEquals(Atom a, Atom b)
{
    return aotCoreOf(nullptr)->strictEquals(a, b) == trueAtom;
}

int32_t aotLessEquals(Atom a, Atom b)
{
    // For NaN, lessThan answers neither trueAtom nor falseAtom. Testing for falseAtom therefore
    // gives 0, where testing for "not true" would give 1.
    return aotCoreOf(nullptr)->lessThan(b, a) == falseAtom;
}

int32_t aotGreaterEquals(Atom a, Atom b)
{
    // The operands keep their order here: 3 >= 3 asks whether 3 < 3, gets falseAtom and answers 1.
    return aotCoreOf(nullptr)->lessThan(a, b) == falseAtom;
}

int32_t aotIn(MethodFrame* frame, Atom name, Atom object)
{
    return aotToplevelOf(frame)->inOperator(name, object) == trueAtom;
}

int32_t aotInstanceOf(MethodFrame* frame, Atom value, Atom type)
{
    return aotToplevelOf(frame)->instanceOf(value, type) == trueAtom;
}

String* aotToXMLString(MethodFrame* frame, Atom value)
{
    AvmCore* core = aotCoreOf(frame);
    // XML and XMLList values give their markup, through their toXMLString.
    if (AvmCore::isXML(value) || AvmCore::isXMLList(value)) {
        // The array holds just the receiver, so the argument count passed below is 0.
        Atom argv[1] = { value };
        Multiname name(core->findPublicNamespace(), core->internConstantStringLatin1("toXMLString"));
        return aotConvertString(frame, atomToScriptObject(value)->callProperty(name, 0, argv));
    }
    return escapeElementValue(core, aotConvertString(frame, value), false);
}

Namespace* aotCoerceNamespacePointer(MethodEnv* env, Atom value)
{
    return static_cast<Namespace*>(atomPointer(aotCoerceNamespace(env, value)));
}

namespace {

// The instance type of a class object; any other value, null and undefined too, raises
// TypeError 1041.
Traits* instanceTypeOfClass(MethodFrame* frame, Atom type)
{
    Toplevel* toplevel = aotToplevelOf(frame);
    if (!aotObjectOrNull(type))
        toplevel->throwTypeError(kIsTypeNotClassError);
    return toplevel->instanceTraitsOfClass(type);
}

} // namespace

int32_t aotIsTypeLate(MethodFrame* frame, Atom value, Atom type)
{
    // The type is resolved before the value is tested, so a type that is not a class raises its
    // error whatever the value is.
    return aotCoreOf(frame)->isOfType(value, instanceTypeOfClass(frame, type));
}

Atom aotAsTypeLate(MethodFrame* frame, Atom value, Atom type)
{
    // Shares the check and the error of aotIsTypeLate; a value that fails gives the null object
    // atom, even when it was undefined.
    return aotIsTypeLate(frame, value, type) ? value : nullObjectAtom;
}

} // namespace pondrak
