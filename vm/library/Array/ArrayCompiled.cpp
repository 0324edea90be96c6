// The compiled methods of Array.

#include "abc/corelib.h"

#include "vm/core/AvmCore.h"
#include "vm/core/GlobalFunctions.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/MethodEnv.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/internal/PrototypeFunctions.h"

#include <cmath>

namespace pondrak::corelib {

namespace {

Toplevel* toplevelOf(MethodEnv* env)
{
    return env->toplevel();
}

// The arguments of a call as one new array.
ArrayObject* argumentArray(MethodEnv* env, Atom* rest, uint32_t restCount)
{
    return arrayClassOf(env)->newArrayOf(rest, restCount);
}

// Natives report "no array" as a null pointer. It has to become the null atom here, since toAtom
// needs an object to be called on.
Atom arrayOrNull(ArrayObject* array)
{
    return array ? array->toAtom() : nullObjectAtom;
}

// The value coerced to Array: null and undefined give null, anything else that is not an
// array raises TypeError 1034.
ArrayObject* coerceToArray(MethodEnv* env, Atom value)
{
    if (isNullOrUndefined(value))
        return nullptr;
    if (isObjectAtom(value)) {
        // Subclasses of Array pass as well, because asArray is asked rather than the exact type.
        // An object that is no array falls through to the error below.
        if (ScriptObject* array = atomToScriptObject(value)->asArray())
            return static_cast<ArrayObject*>(array);
    }
    // Reached by primitives and by objects that are not arrays. The throw does not come back, so
    // no value is returned after it.
    AvmCore* core = toplevelOf(env)->core();
    toplevelOf(env)->throwTypeError(
        kCheckTypeFailedError, core->atomToErrorString(value), core->internConstantStringLatin1("Array"));
}

// Unlike coerceToArray, this gives back an array or raises. The coercion yields null just for null
// and undefined, so the test below only has to pick between their two errors.
ArrayObject* receiverArray(MethodEnv* env, Atom receiver)
{
    ArrayObject* array = coerceToArray(env, receiver);
    if (!array)
        toplevelOf(env)->throwTypeError(receiver == undefinedAtom ? kConvertUndefinedError : kConvertNullError);
    return array;
}

double toNumber(MethodEnv* env, Atom value)
{
    return toplevelOf(env)->core()->atomToNumber(value);
}

int32_t toInt(MethodEnv* env, Atom value)
{
    return toplevelOf(env)->core()->atomToInt32(value);
}

// A uint by the script is test: an integer value from 0 to 2^32 - 1.
bool isUintValue(Atom value)
{
    if (atomKind(value) == kIntptrType) {
        // An integer atom carries its value above three tag bits. The signed shift keeps the sign,
        // so -1 stays -1 and fails the range test.
        int64_t v = int64_t(value) >> 3;
        return v >= 0 && v <= int64_t(0xFFFFFFFF);
    }
    if (atomKind(value) == kDoubleType) {
        double d = AvmCore::atomToDouble(value);
        // NaN fails the first comparison, 4294967296 the second, and 1.5 the comparison with its
        // truncated value.
        return d >= 0 && d <= 4294967295.0 && d == std::trunc(d);
    }
    return false;
}

// The generic join of Array's _join: "," for an undefined separator, the elements that are
// neither null nor undefined converted to strings.
String* joinValue(MethodEnv* env, Atom target, Atom separator)
{
    Toplevel* toplevel = toplevelOf(env);
    AvmCore* core = toplevel->core();
    // The separator is converted before the length is read, so whatever its conversion does comes
    // first.
    String* text = separator == undefinedAtom ? core->cachedChar(',') : core->atomToString(separator);
    Atom length = toplevel->getPublicProperty(target, core->internConstantStringLatin1("length"));
    // The length goes through a number and an int32 to uint32: 2.7 becomes 2, a missing length
    // becomes 0, and -1 becomes 4294967295.
    uint32_t n = uint32_t(core->atomToInt32(core->numberAtom(length)));
    // Objects are joined through their element reads. A primitive such as a string has none, so
    // the loop below looks each index up as a public property by its name.
    if (isObjectAtom(target))
        return joinArrayLike(toplevel, atomToScriptObject(target), text, n);
    String* result = core->emptyString();
    for (uint32_t i = 0; i < n; i++) {
        Atom element = toplevel->getPublicProperty(target, core->internUint(i));
        if (!isNullOrUndefined(element))
            result = core->concatStrings(result, core->atomToString(element));
        // The separator depends on the position, not on the element, so a null element still holds
        // its place: 1, null, 2 joins to "1,,2".
        if (i + 1 < n)
            result = core->concatStrings(result, text);
    }
    return result;
}

// Works like joinValue with a fixed comma, but takes arrays alone as receiver and converts each
// element through its own toLocaleString method.
String* toLocaleText(MethodEnv* env, Atom receiver)
{
    ArrayObject* array = receiverArray(env, receiver);
    Toplevel* toplevel = toplevelOf(env);
    AvmCore* core = toplevel->core();
    String* result = core->emptyString();
    // The count is fixed before the loop. An element's toLocaleString may run script that changes
    // the array; the loop still makes n rounds and reads what is there by then.
    uint32_t n = array->get_length();
    for (uint32_t i = 0; i < n; i++) {
        Atom element = array->getUintProperty(i);
        if (!isNullOrUndefined(element))
            result = core->concatStrings(result, localeStringOf(toplevel, element));
        if (i + 1 < n)
            result = core->concatStrings(result, core->cachedChar(','));
    }
    return result;
}

// The prototype push: generic over any object with a length.
uint32_t genericPush(MethodEnv* env, Atom receiver, Atom* rest, uint32_t restCount)
{
    Toplevel* toplevel = toplevelOf(env);
    AvmCore* core = toplevel->core();
    // An exact Array appends to its own storage: its length is its field, read by nothing a
    // script can see, so the generic reads and writes of "length" are left out.
    if (isObjectAtom(receiver)) {
        if (ScriptObject* array = atomToScriptObject(receiver)->asArray()) {
            // A subclass has traits of its own and fails this test, so its length is read and
            // written as a property below.
            if (array->traits() == core->builtinTraits().arrayTraits)
                return static_cast<ArrayObject*>(array)->push(rest, restCount);
        }
    }
    String* lengthName = core->internConstantStringLatin1("length");
    Atom length = toplevel->getPublicProperty(receiver, lengthName);
    uint32_t n = uint32_t(core->atomToInt32(core->numberAtom(length)));
    // A primitive receiver cannot hold elements, so nothing is stored for it, yet its length is
    // still read before and written after.
    if (isObjectAtom(receiver)) {
        ScriptObject* target = atomToScriptObject(receiver);
        for (uint32_t i = 0; i < restCount; i++)
            target->setUintProperty(n + i, rest[i]);
    }
    uint32_t total = uint32_t(uint64_t(n) + restCount);
    toplevel->setPublicProperty(receiver, lengthName, AvmCore::uintToAtom(total));
    return total;
}

// The prototype unshift on an object that is not an array.
uint32_t genericUnshift(MethodEnv* env, Atom receiver, Atom* rest, uint32_t restCount)
{
    // Elements move up by restCount through property operations, then the new values fill the
    // front and the length is written last.
    Toplevel* toplevel = toplevelOf(env);
    AvmCore* core = toplevel->core();
    String* lengthName = core->internConstantStringLatin1("length");
    uint32_t n = uint32_t(core->atomToInt32(core->numberAtom(toplevel->getPublicProperty(receiver, lengthName))));
    if (isObjectAtom(receiver)) {
        ScriptObject* target = atomToScriptObject(receiver);
        // Going from the top keeps a value from being overwritten before it is moved. With n = 3
        // and two new values, index 2 goes to 4, then 1 to 3, then 0 to 2.
        for (uint32_t j = n; j > 0; j--) {
            Atom source = core->internUint(j - 1)->toAtom();
            // A missing source index deletes the target instead of storing undefined there, so a
            // hole stays a hole after the move.
            if (toplevel->inOperator(source, receiver) == trueAtom)
                target->setUintProperty(j + restCount - 1, target->getUintProperty(j - 1));
            else
                target->delUintProperty(j + restCount - 1);
        }
        for (uint32_t i = 0; i < restCount; i++)
            target->setUintProperty(i, rest[i]);
    }
    uint32_t total = uint32_t(uint64_t(n) + restCount);
    toplevel->setPublicProperty(receiver, lengthName, AvmCore::uintToAtom(total));
    return total;
}

} // namespace

// A single numeric argument is a length and any other argument list is the contents: 5 gives five
// empty places, while "5" or the pair 5, 6 gives elements.
Atom Array_iinit(ArrayObject* receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    if (restCount == 1 && (atomKind(rest[0]) == kIntptrType || atomKind(rest[0]) == kDoubleType)) {
        double d = toNumber(env, rest[0]);
        auto u = uint32_t(AvmCore::doubleToInt32(d));
        // The value must survive the round trip through uint32. -1 comes back as 4294967295 and
        // 2.5 as 2, so both raise the range error, as does NaN, which equals nothing. 4294967295
        // comes back unchanged and is accepted.
        if (double(u) != d) {
            AvmCore* core = toplevelOf(env)->core();
            toplevelOf(env)->throwRangeError(kArrayIndexNotIntegerError, core->doubleToString(d));
        }
        receiver->set_length(u);
        return undefinedAtom;
    }
    // An empty argument list ends here with length 0, as the loop then has nothing to store.
    receiver->set_length(restCount);
    for (uint32_t i = 0; i < restCount; i++)
        receiver->setUintProperty(i, rest[i]);
    return undefinedAtom;
}

// The new length arrives twice: p1 is the value as an atom, which decides whether it is
// acceptable, and p2 is a uint that is used when p1 is not one and no error is raised.
Atom Array_private_set_length(ArrayObject* receiver, Atom p1, uint32_t p2, MethodEnv* env)
{
    AvmCore* core = toplevelOf(env)->core();
    if (isUintValue(p1)) {
        // The int32 step loses nothing: 4294967295 becomes -1 and the cast turns it back.
        receiver->set_length(uint32_t(core->atomToInt32(p1)));
        return undefinedAtom;
    }
    // Content that has the fix of bug 661330 refuses lengths that are no uint.
    if (hasBugFix(core->currentCompatibilityFlags(), 661330))
        toplevelOf(env)->throwRangeError(kInvalidArrayLengthError, core->atomToErrorString(p1));
    receiver->set_length(p2);
    return undefinedAtom;
}

String* Array_GS3_join(ArrayObject* receiver, Atom p1, MethodEnv* env)
{
    return joinValue(env, receiver->toAtom(), p1);
}

ArrayObject* Array_GS3_reverse(ArrayObject* receiver, MethodEnv* env)
{
    // _reverse works in place and hands back the atom it was given, here an array, so the coercion
    // does not raise.
    return coerceToArray(env, arrayClassOf(env)->_reverse(receiver->toAtom()));
}

ArrayObject* Array_GS3_concat(ArrayObject* receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    return arrayClassOf(env)->_concat(receiver->toAtom(), argumentArray(env, rest, restCount));
}

Atom Array_GS3_shift(ArrayObject* receiver, MethodEnv* env)
{
    return arrayClassOf(env)->_shift(receiver->toAtom());
}

ArrayObject* Array_GS3_slice(ArrayObject* receiver, Atom p1, Atom p2, MethodEnv* env)
{
    // The bounds stay floating-point numbers because _slice clamps them itself. A bound of 1e10
    // thus means the end of the array and is not wrapped to 32 bits first.
    return arrayClassOf(env)->_slice(receiver->toAtom(), toNumber(env, p1), toNumber(env, p2));
}

Atom Array_GS3_splice(ArrayObject* receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    // Without arguments the result is undefined. _splice would report this case as a null array,
    // which would reach the script as null.
    if (restCount == 0)
        return undefinedAtom;
    return arrayOrNull(arrayClassOf(env)->_splice(receiver->toAtom(), argumentArray(env, rest, restCount)));
}

Atom Array_GS3_sort(ArrayObject* receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    return arrayClassOf(env)->_sort(receiver->toAtom(), argumentArray(env, rest, restCount));
}

Atom Array_GS3_sortOn(ArrayObject* receiver, Atom p1, Atom p2, Atom*, uint32_t, MethodEnv* env)
{
    // Arguments after the first two are accepted and dropped.
    return arrayClassOf(env)->_sortOn(receiver->toAtom(), p1, p2);
}

int32_t Array_GS3_indexOf(ArrayObject* receiver, Atom p1, Atom p2, MethodEnv* env)
{
    // The start position is converted to int32 here, and _indexOf then clamps it to the array,
    // with negative positions counting from the end.
    return arrayClassOf(env)->_indexOf(receiver->toAtom(), p1, toInt(env, p2));
}

int32_t Array_GS3_lastIndexOf(ArrayObject* receiver, Atom p1, Atom p2, MethodEnv* env)
{
    return arrayClassOf(env)->_lastIndexOf(receiver->toAtom(), p1, toInt(env, p2));
}

bool Array_GS3_every(ArrayObject* receiver, FunctionObject* p1, Atom p2, MethodEnv* env)
{
    return arrayClassOf(env)->_every(receiver->toAtom(), p1, p2);
}

ArrayObject* Array_GS3_filter(ArrayObject* receiver, FunctionObject* p1, Atom p2, MethodEnv* env)
{
    return arrayClassOf(env)->_filter(receiver->toAtom(), p1, p2);
}

Atom Array_GS3_forEach(ArrayObject* receiver, FunctionObject* p1, Atom p2, MethodEnv* env)
{
    // Whether the walk ran to its end is of no interest to the caller, so the script sees
    // undefined.
    arrayClassOf(env)->_forEach(receiver->toAtom(), p1, p2);
    return undefinedAtom;
}

ArrayObject* Array_GS3_map(ArrayObject* receiver, FunctionObject* p1, Atom p2, MethodEnv* env)
{
    return arrayClassOf(env)->_map(receiver->toAtom(), p1, p2);
}

bool Array_GS3_some(ArrayObject* receiver, FunctionObject* p1, Atom p2, MethodEnv* env)
{
    return arrayClassOf(env)->_some(receiver->toAtom(), p1, p2);
}

String* Array_static_private_join(ArrayClass*, Atom p1, Atom p2, MethodEnv* env)
{
    // The static form takes the array-like as its first argument and shares joinValue with the
    // instance method and the prototype function.
    return joinValue(env, p1, p2);
}

// The prototype functions: the receiver is whatever the call supplies.

String* Array_closure_join(Atom receiver, Atom p1, MethodEnv* env)
{
    return joinValue(env, receiver, p1);
}

Atom Array_closure_pop(Atom receiver, MethodEnv* env)
{
    // A receiver that is not an object is answered with undefined by _pop, not with an error.
    return arrayClassOf(env)->_pop(receiver);
}

String* Array_closure_toString(Atom receiver, MethodEnv* env)
{
    // A receiver that is neither null, undefined nor an array raises TypeError here. Null and
    // undefined pass the coercion and go on to joinValue as the null atom.
    ArrayObject* array = coerceToArray(env, receiver);
    return joinValue(env, arrayOrNull(array), toplevelOf(env)->core()->cachedChar(',')->toAtom());
}

String* Array_closure_toLocaleString(Atom receiver, MethodEnv* env)
{
    return toLocaleText(env, receiver);
}

uint32_t Array_closure_push(Atom receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    return genericPush(env, receiver, rest, restCount);
}

Atom Array_closure_reverse(Atom receiver, MethodEnv* env)
{
    return arrayClassOf(env)->_reverse(receiver);
}

ArrayObject* Array_closure_concat(Atom receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    return arrayClassOf(env)->_concat(receiver, argumentArray(env, rest, restCount));
}

Atom Array_closure_shift(Atom receiver, MethodEnv* env)
{
    return arrayClassOf(env)->_shift(receiver);
}

ArrayObject* Array_closure_slice(Atom receiver, Atom p1, Atom p2, MethodEnv* env)
{
    // A receiver that is no object gives a null result, but the two bounds are converted before
    // that is found out.
    return arrayClassOf(env)->_slice(receiver, toNumber(env, p1), toNumber(env, p2));
}

uint32_t Array_closure_unshift(Atom receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    // Subclass instances count as arrays here and go to _unshift, which has an element-wise path
    // for them. Other receivers, primitives included, go to genericUnshift, which tests for holes
    // with the in operator.
    if (isObjectAtom(receiver) && atomToScriptObject(receiver)->asArray())
        return arrayClassOf(env)->_unshift(receiver, argumentArray(env, rest, restCount));
    return genericUnshift(env, receiver, rest, restCount);
}

Atom Array_closure_splice(Atom receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    if (restCount == 0)
        return undefinedAtom;
    return arrayOrNull(arrayClassOf(env)->_splice(receiver, argumentArray(env, rest, restCount)));
}

Atom Array_closure_sort(Atom receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    return arrayClassOf(env)->_sort(receiver, argumentArray(env, rest, restCount));
}

Atom Array_closure_sortOn(Atom receiver, Atom p1, Atom p2, Atom*, uint32_t, MethodEnv* env)
{
    return arrayClassOf(env)->_sortOn(receiver, p1, p2);
}

int32_t Array_closure_indexOf(Atom receiver, Atom p1, Atom p2, MethodEnv* env)
{
    return arrayClassOf(env)->_indexOf(receiver, p1, toInt(env, p2));
}

int32_t Array_closure_lastIndexOf(Atom receiver, Atom p1, Atom p2, MethodEnv* env)
{
    return arrayClassOf(env)->_lastIndexOf(receiver, p1, toInt(env, p2));
}

bool Array_closure_every(Atom receiver, FunctionObject* p1, Atom p2, MethodEnv* env)
{
    return arrayClassOf(env)->_every(receiver, p1, p2);
}

ArrayObject* Array_closure_filter(Atom receiver, FunctionObject* p1, Atom p2, MethodEnv* env)
{
    return arrayClassOf(env)->_filter(receiver, p1, p2);
}

Atom Array_closure_forEach(Atom receiver, FunctionObject* p1, Atom p2, MethodEnv* env)
{
    arrayClassOf(env)->_forEach(receiver, p1, p2);
    // The callback's results are dropped here as in the instance method.
    return undefinedAtom;
}

ArrayObject* Array_closure_map(Atom receiver, FunctionObject* p1, Atom p2, MethodEnv* env)
{
    return arrayClassOf(env)->_map(receiver, p1, p2);
}

bool Array_closure_some(Atom receiver, FunctionObject* p1, Atom p2, MethodEnv* env)
{
    return arrayClassOf(env)->_some(receiver, p1, p2);
}


Atom Array_cinit(ArrayClass* receiver, MethodEnv* env)
{
    // The option bits of the sort functions.
    setClassConstant(env, receiver, "CASEINSENSITIVE", AvmCore::uintToAtom(1));
    // Each option is a bit of its own, so options can be added or combined with a bitwise or:
    // DESCENDING with NUMERIC is 18.
    setClassConstant(env, receiver, "DESCENDING", AvmCore::uintToAtom(2));
    setClassConstant(env, receiver, "UNIQUESORT", AvmCore::uintToAtom(4));
    setClassConstant(env, receiver, "RETURNINDEXEDARRAY", AvmCore::uintToAtom(8));
    setClassConstant(env, receiver, "NUMERIC", AvmCore::uintToAtom(16));
    // This is the length of the class object itself and has nothing to do with the length of an
    // instance.
    setClassConstant(env, receiver, "length", integer(1));
    // Each row ties a property name to the index of the method that serves it. A prototype
    // function added above needs a row here to be reachable from the prototype.
    const PrototypeFunction functions[] = {
        { "join", methodIndex_Array_closure_join },
        { "pop", methodIndex_Array_closure_pop },
        { "toString", methodIndex_Array_closure_toString },
        { "toLocaleString", methodIndex_Array_closure_toLocaleString },
        { "push", methodIndex_Array_closure_push },
        { "reverse", methodIndex_Array_closure_reverse },
        { "concat", methodIndex_Array_closure_concat },
        { "shift", methodIndex_Array_closure_shift },
        { "slice", methodIndex_Array_closure_slice },
        { "unshift", methodIndex_Array_closure_unshift },
        { "splice", methodIndex_Array_closure_splice },
        { "sort", methodIndex_Array_closure_sort },
        { "sortOn", methodIndex_Array_closure_sortOn },
        { "indexOf", methodIndex_Array_closure_indexOf },
        { "lastIndexOf", methodIndex_Array_closure_lastIndexOf },
        { "every", methodIndex_Array_closure_every },
        { "filter", methodIndex_Array_closure_filter },
        { "forEach", methodIndex_Array_closure_forEach },
        { "map", methodIndex_Array_closure_map },
        { "some", methodIndex_Array_closure_some },
    };
    // The functions go onto the prototype before dontEnumPrototype is run on it, so that it finds
    // them there.
    installPrototypeFunctions(env, receiver->prototypePtr(), functions);
    dontEnumPrototype(receiver->prototypePtr());
    return undefinedAtom;
}

} // namespace pondrak::corelib
