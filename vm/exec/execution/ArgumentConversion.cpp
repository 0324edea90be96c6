/*
 * Moves values between tagged atoms and raw 64-bit slots, choosing the form by the builtin type of
 * the declared traits, where null traits count as any type. On the way in, unboxReceiver fills a
 * slot without checking and coerceAndUnboxArgument converts or refuses a value; on the way out,
 * boxNativeResult puts the tag back. coerceArgumentAtom follows parallel rules but leaves an atom,
 * so a change to one coercion usually needs the same change in the other.
 */
#include "vm/exec/execution/ArgumentConversion.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Traits.h"
#include "vm/exec/execution/SaturatingConversions.h"
#include "vm/exec/interpreter/AtomArithmetic.h"

#include <cmath>
#include <cstring>

namespace pondrak {

namespace {

uint8_t builtinOf(Traits* type)
{
    return type ? type->builtinType() : uint8_t(BUILTIN_any);
}

uint64_t doubleBits(double value)
{
    // Copies the bit pattern rather than converting the number: 1.0 becomes 0x3FF0000000000000,
    // not 1.
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Whether the parameter type takes subtypes, or only objects of exactly its own type.
bool acceptsSubtypes(uint8_t builtin)
{
    switch (builtin) {
    case BUILTIN_math:
    case BUILTIN_methodClosure:
    case BUILTIN_qName:
    case BUILTIN_vector:
    case BUILTIN_vectorDouble:
    case BUILTIN_vectorInt:
    case BUILTIN_vectorUint:
    case BUILTIN_xml:
    case BUILTIN_xmlList:
        return false;
    default:
        return true;
    }
}

// ExactForSomeKinds is what the native slots ask for, Derived what the interpreter's coercion asks
// for.
enum class Match { Derived, ExactForSomeKinds };

// An object of a class type: its traits derive from the type; native parameters of some
// builtin kinds take only their exact type.
bool isObjectOfClass(Atom value, Traits* type, Match match)
{
    // The kind has to be tested before the cast below, since other atoms do not point to a
    // ScriptObject.
    if (!isObjectAtom(value))
        return false;
    Traits* traits = static_cast<ScriptObject*>(atomPointer(value))->traits();
    if (match == Match::ExactForSomeKinds && !acceptsSubtypes(type->builtinType()))
        return traits == type;
    return traits && traits->isSubtypeOf(type);
}

} // namespace

uint64_t unboxReceiver(Atom receiver, Traits* type)
{
    switch (builtinOf(type)) {
    case BUILTIN_any:
    case BUILTIN_object:
    case BUILTIN_void:
        return receiver;
    case BUILTIN_boolean:
        return receiver == trueAtom;
    case BUILTIN_int:
        // The cast through uint32_t keeps the upper half of the slot zero: -1 is stored as
        // 0x00000000FFFFFFFF, not sign-extended to 64 bits. The int and uint cases convert doubles
        // by different functions, so they cannot be merged.
        if (atomKind(receiver) == kIntptrType)
            return uint32_t(int32_t(atomGetIntptr(receiver)));
        return uint32_t(saturatingInt32(AvmCore::atomToDouble(receiver)));
    case BUILTIN_uint:
        if (atomKind(receiver) == kIntptrType)
            return uint32_t(atomGetIntptr(receiver));
        return uint32_t(AvmCore::doubleToInt32(AvmCore::atomToDouble(receiver)));
    case BUILTIN_number:
        if (atomKind(receiver) == kIntptrType)
            return doubleBits(double(atomGetIntptr(receiver)));
        return doubleBits(AvmCore::atomToDouble(receiver));
    default:
        return reinterpret_cast<uintptr_t>(atomPointer(receiver));
    }
}

bool coerceAndUnboxArgument(AvmCore* core, Atom value, Traits* type, uint64_t& slot)
{
    uint8_t builtin = builtinOf(type);
    switch (builtin) {
    case BUILTIN_any:
        slot = value;
        return true;
    // Values that already have the parameter's form take no conversion call.
    case BUILTIN_boolean:
        slot = atomKind(value) == kBooleanType ? value == trueAtom : core->atomToBoolean(value);
        return true;
    case BUILTIN_int:
    case BUILTIN_uint:
        // One case serves both types because only the low 32 bits count: -1 gives 0xFFFFFFFF,
        // which an int parameter reads as -1 and a uint parameter as 4294967295. A wider integer
        // atom is cut the same way, so 4294967301 gives 5.
        slot = atomKind(value) == kIntptrType ? uint32_t(atomGetIntptr(value)) : uint32_t(core->atomToInt32(value));
        return true;
    case BUILTIN_number:
        if (atomKind(value) == kIntptrType)
            slot = doubleBits(double(atomGetIntptr(value)));
        else if (atomKind(value) == kDoubleType)
            slot = doubleBits(AvmCore::atomToDouble(value));
        else
            slot = doubleBits(core->atomToNumber(value));
        return true;
    case BUILTIN_object:
        slot = value == undefinedAtom ? nullObjectAtom : value;
        return true;
    case BUILTIN_string:
        // Null and undefined become a null pointer here, not the strings "null" and "undefined".
        slot = isNullOrUndefined(value) ? 0 : reinterpret_cast<uintptr_t>(core->atomToString(value));
        return true;
    default:
        break;
    }
    // Any type that reaches this point accepts null and undefined, and both become a zero slot.
    // Testing this first leaves the checks below only real values.
    if (isNullOrUndefined(value)) {
        slot = 0;
        return true;
    }
    if (builtin == BUILTIN_namespace) {
        // The slot is written before the kind is checked, so its content means nothing when the
        // answer is false.
        slot = reinterpret_cast<uintptr_t>(atomPointer(value));
        return atomKind(value) == kNamespaceType;
    }
    if (builtin == BUILTIN_null || builtin == BUILTIN_void || !isObjectOfClass(value, type, Match::ExactForSomeKinds))
        return false;
    slot = reinterpret_cast<uintptr_t>(atomPointer(value));
    return true;
}

Atom boxNativeResult(AvmCore* core, Traits* returnType, uint64_t result)
{
    if (!returnType)
        return Atom(result);
    switch (returnType->builtinType()) {
    case BUILTIN_any:
    case BUILTIN_object:
    case BUILTIN_void:
        return Atom(result);
    case BUILTIN_number: {
        double value;
        std::memcpy(&value, &result, sizeof(value));
        return core->doubleToAtom(value);
    }
    case BUILTIN_boolean:
        // Tests the low 32 bits, while a compiled method defines only the low 8 of a Boolean
        // result. The raw register must therefore be narrowed first, as invokeCompiled does.
        return uint32_t(result) ? trueAtom : falseAtom;
    case BUILTIN_int:
        return AvmCore::intToAtom(int32_t(uint32_t(result)));
    case BUILTIN_uint:
        return AvmCore::uintToAtom(uint32_t(result));
    case BUILTIN_namespace:
        return Atom(result) | kNamespaceType;
    case BUILTIN_string:
        // Adding the tag with OR needs a pointer whose tag bits are clear. A null pointer becomes
        // the bare tag, which is a null of that kind.
        return Atom(result) | kStringType;
    default:
        return Atom(result) | kObjectType;
    }
}

Atom boxNativeNumberResult(AvmCore* core, double result)
{
    return core->doubleToAtom(result);
}

bool coerceArgumentAtom(AvmCore* core, Atom& value, Traits* type)
{
    switch (builtinOf(type)) {
    case BUILTIN_any:
        return true;
    case BUILTIN_boolean:
        if (atomKind(value) != kBooleanType)
            value = core->atomToBooleanAtom(value);
        return true;
    case BUILTIN_int:
        // An integer atom can hold more than 32 bits, so the test is on the range and not just on
        // the kind.
        if (!interp::isInt32Atom(value))
            value = AvmCore::intToAtom(core->atomToInt32(value));
        return true;
    case BUILTIN_uint:
        // Integers from 0 to 4294967295 stay as they are. -1 fails the test, converts to int32 -1
        // and is boxed as 4294967295, the same value the native slot would give.
        if (atomKind(value) != kIntptrType || atomGetIntptr(value) < 0 || atomGetIntptr(value) > int64_t(UINT32_MAX))
            value = AvmCore::uintToAtom(uint32_t(core->atomToInt32(value)));
        return true;
    case BUILTIN_number:
        // Integer atoms already count as Numbers here and are not turned into doubles, unlike in a
        // native slot, which needs the double's bits.
        if (atomKind(value) != kDoubleType && atomKind(value) != kIntptrType)
            value = core->numberAtom(value);
        return true;
    case BUILTIN_object:
        if (value == undefinedAtom)
            value = nullObjectAtom;
        return true;
    case BUILTIN_string:
        if (isNullOrUndefined(value))
            value = nullStringAtom;
        else if (atomKind(value) != kStringType)
            value = core->atomToString(value)->toAtom();
        return true;
    case BUILTIN_void:
        if (!isNullOrUndefined(value))
            return false;
        value = undefinedAtom;
        return true;
    case BUILTIN_namespace:
        if (isNullOrUndefined(value)) {
            value = nullObjectAtom;
            return true;
        }
        return atomKind(value) == kNamespaceType;
    default:
        if (isNullOrUndefined(value)) {
            value = nullObjectAtom;
            return true;
        }
        // Subtypes pass for every class type here, including kinds such as BUILTIN_xml for which
        // coerceAndUnboxArgument takes only the exact traits.
        return isObjectOfClass(value, type, Match::Derived);
    }
}

} // namespace pondrak
