// The compiled methods of the vector classes.

#include "abc/corelib.h"

#include "vm/core/AvmCore.h"
#include "vm/core/GlobalFunctions.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Vector/VectorNatives.h"
#include "vm/library/internal/PrototypeFunctions.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace pondrak::corelib {

namespace {

// The compiled methods of the four vector kinds are one set of templates over the element
// kind; the list below writes out each kind's functions under the names the block binds.

template <typename Kind> using Vector = TypedVectorObject<Kind>;

// The general template has no body, so a new element kind needs its own specialisation here before
// vectorClassOf can be used with it.
template <typename Kind> BuiltinClassId classIdOf();
template <> BuiltinClassId classIdOf<IntVectorKind>() { return BuiltinClassId::VectorInt; }
template <> BuiltinClassId classIdOf<UIntVectorKind>() { return BuiltinClassId::VectorUint; }
template <> BuiltinClassId classIdOf<DoubleVectorKind>() { return BuiltinClassId::VectorDouble; }
template <> BuiltinClassId classIdOf<ObjectVectorKind>() { return BuiltinClassId::VectorObject; }

// The cast is unchecked. It relies on classIdOf pairing each kind with the builtin class of that
// same kind.
template <typename Kind> TypedVectorClass<Kind>* vectorClassOf(MethodEnv* env)
{
    return static_cast<TypedVectorClass<Kind>*>(builtinClassOf(env, classIdOf<Kind>()));
}

// The value coerced to the vector kind: null and undefined give null, a vector of the kind
// passes, anything else raises TypeError 1034.
template <typename Kind> typename Kind::Object* castToVector(MethodEnv* env, Atom value)
{
    if (isNullOrUndefined(value))
        return nullptr;
    if (isObjectAtom(value)) {
        // The test is on the C++ type, not on the script class. Vectors of all non-numeric element
        // types are ObjectVectorObject, so a Vector.<T> passes where the object kind is asked for,
        // whatever its T, while an int vector does not.
        if (auto* vector = dynamic_cast<typename Kind::Object*>(atomToScriptObject(value)))
            return vector;
    }
    AvmCore* core = coreOf(env);
    // The message names the instance type of the kind's builtin class, which for the object kind
    // is that of Vector.<*>, not of a particular Vector.<T>.
    Traits* type = vectorClassOf<Kind>(env)->instanceTraits();
    env->toplevel()->throwTypeError(kCheckTypeFailedError, core->atomToErrorString(value), core->traitsToErrorString(type));
}

// The way in for the prototype functions, whose receiver can be any value. Where castToVector lets
// null and undefined through as a null pointer, they raise an error here, so callers may use the
// result without a test of their own.
template <typename Kind> typename Kind::Object* receiverVector(MethodEnv* env, Atom receiver)
{
    auto* vector = castToVector<Kind>(env, receiver);
    if (!vector)
        env->toplevel()->throwTypeError(kConvertNullError);
    return vector;
}

// The shared templates answer an Atom, while the typed methods must return a vector pointer. This
// turns one into the other and would raise a TypeError if the value were no vector of the kind.
template <typename Kind> typename Kind::Object* coerceResult(MethodEnv* env, Atom value)
{
    return castToVector<Kind>(env, value);
}

// A callback value coerced to Function: null and undefined give null.
ScriptObject* callbackOf(MethodEnv* env, Atom value)
{
    if (isNullOrUndefined(value))
        return nullptr;
    if (isObjectAtom(value)) {
        ScriptObject* object = atomToScriptObject(value);
        // An object counts as a function when it has a call environment or is a bound method; any
        // other object gets the same TypeError as a number or a string.
        if (object->callEnvironment() || object->asBoundMethod())
            return object;
    }
    AvmCore* core = coreOf(env);
    env->toplevel()->throwTypeError(
        kCheckTypeFailedError, core->atomToErrorString(value), core->internConstantStringLatin1("Function"));
}

// A "this" argument that was left out reaches the prototype functions as undefined, and the
// iteration gets null in its place.
Atom nullForUndefined(Atom value)
{
    return value == undefinedAtom ? nullObjectAtom : value;
}

// A position argument turned into an index from 0 to length.
uint32_t clampPosition(double value, uint32_t length)
{
    // A negative position counts back from the end. With length 5, -2 gives 3, and -7 gives -2,
    // which is raised to 0. The fraction goes after the addition: -0.5 gives 4.5 and so 4.
    if (value < 0) {
        double p = length + value;
        return p < 0 ? 0 : uint32_t(AvmCore::doubleToInt32(p));
    }
    // Catches positive infinity and other large values before the conversion to an integer. A
    // value equal to length passes on and gives length as well.
    if (value > length)
        return length;
    // NaN fails both comparisons above and arrives here. It stands for the start, which is what
    // gives an undefined start position the meaning of 0.
    if (std::isnan(value))
        return 0;
    return uint32_t(AvmCore::doubleToInt32(value));
}

// Joins the elements with the separator between them, none after the last, so an empty vector
// gives the empty string. The length is read once: elements that a conversion to string appends on
// the way are not joined.
template <typename Kind> String* joinVector(MethodEnv* env, Vector<Kind>* vector, String* separator)
{
    AvmCore* core = coreOf(env);
    // A null separator means the text "null", not a comma. Callers that want the comma as default
    // must pass it, as the toString functions and the prototype join do.
    if (!separator)
        separator = core->internConstantStringLatin1("null");
    uint32_t n = vector->get_length();
    String* text = core->emptyString();
    for (uint32_t i = 0; i < n; i++) {
        text = core->concatStrings(text, core->atomToString(vector->elementAtom(i)));
        if (i + 1 < n)
            text = core->concatStrings(text, separator);
    }
    return text;
}

// Like joinVector, but each element is converted by localeStringOf and the separator is fixed to a
// comma.
template <typename Kind> String* localeJoinVector(MethodEnv* env, Vector<Kind>* vector)
{
    AvmCore* core = coreOf(env);
    uint32_t n = vector->get_length();
    String* text = core->emptyString();
    for (uint32_t i = 0; i < n; i++) {
        Atom element = vector->elementAtom(i);
        // A null element adds no text but keeps its comma: a, null, b gives "a,,b". joinVector has
        // no such test and hands null to atomToString.
        if (!isNullOrUndefined(element))
            text = core->concatStrings(text, localeStringOf(env->toplevel(), element));
        if (i + 1 < n)
            text = core->concatStrings(text, core->cachedChar(','));
    }
    return text;
}

// Object elements are compared as atoms with strict equality, going through Kind::toAtom so that
// an empty slot counts as null. Numeric elements use the C++ comparison, so NaN in a double vector
// is never found.
template <typename Kind> bool sameElement(AvmCore* core, typename Kind::Element a, typename Kind::Element b)
{
    if constexpr (std::is_same_v<Kind, ObjectVectorKind>)
        return core->strictEquals(Kind::toAtom(core, a), Kind::toAtom(core, b)) == trueAtom;
    else
        return a == b;
}

template <typename Kind> double indexOfVector(MethodEnv* env, Vector<Kind>* vector, typename Kind::Element search, double from)
{
    AvmCore* core = coreOf(env);
    // A start at or past the end gives the length itself, the loop does not run and the answer is
    // -1. With five elements, -2 starts the search at index 3.
    uint32_t i = clampPosition(from, vector->get_length());
    for (; i < vector->get_length(); i++) {
        if (sameElement<Kind>(core, vector->elementAt(i), search))
            return i;
    }
    return -1;
}

template <typename Kind> double lastIndexOfVector(MethodEnv* env, Vector<Kind>* vector, typename Kind::Element search, double from)
{
    AvmCore* core = coreOf(env);
    // Signed, because the loop ends by stepping below zero.
    auto i = int32_t(clampPosition(from, vector->get_length()));
    // The clamped position may be the length, one past the last element, so it moves back by one.
    // For an empty vector this makes i -1 and the loop is skipped. A start of -9 on five elements
    // clamps to 0, so element 0 is still compared.
    if (uint32_t(i) == vector->get_length())
        i--;
    for (; i >= 0; i--) {
        if (sameElement<Kind>(core, vector->elementAt(uint32_t(i)), search))
            return i;
    }
    return -1;
}

template <typename Kind> Atom sliceVector(MethodEnv* env, Vector<Kind>* vector, double start, double end)
{
    uint32_t a = clampPosition(start, vector->get_length());
    // The end is never before the start, so b - a cannot wrap around as an unsigned number. On
    // five elements, start 4 and end 2 give a = 4 and b = 4, an empty slice.
    uint32_t b = std::max(a, clampPosition(end, vector->get_length()));
    auto* result = vector->newThisType();
    // Inserts b - a elements at 0 of the new empty vector, read from the receiver starting at a.
    // Both have the same class, so the helper copies the list directly without converting
    // elements.
    result->_spliceHelper(0, b - a, 0, vector->toAtom(), a);
    return result->toAtom();
}

template <typename Kind> Atom spliceVector(MethodEnv* env, Vector<Kind>* vector, Atom start, Atom deleteCount, ArrayObject* items)
{
    AvmCore* core = coreOf(env);
    uint32_t p = clampPosition(core->atomToNumber(start), vector->get_length());
    // The delete count is clamped to what follows the start. With five elements and start 3, two
    // remain: a count of 4 becomes 2, and a count of -1 counts back from those two and becomes 1.
    uint32_t d = clampPosition(core->atomToNumber(deleteCount), vector->get_length() - p);
    auto* result = vector->newThisType();
    // The removed elements are copied out before the receiver changes; after the second call they
    // would be gone.
    result->_spliceHelper(0, d, 0, vector->toAtom(), p);
    // Comes before the receiver is touched, so a missing item array raises the error with the
    // vector still whole.
    if (!items)
        env->toplevel()->throwTypeError(kConvertNullError);
    // Deletes and inserts in one step. The items come from an Array, so the helper converts each
    // of them to the element type.
    vector->_spliceHelper(p, items->get_length(), d, items->toAtom(), 0);
    return result->toAtom();
}

template <typename Kind> Atom concatVector(MethodEnv* env, Vector<Kind>* vector, ArrayObject* items)
{
    // The result starts as a copy of the receiver, which itself stays unchanged.
    auto* result = vector->newThisType();
    result->_spliceHelper(0, vector->get_length(), 0, vector->toAtom(), 0);
    if (!items)
        env->toplevel()->throwTypeError(kConvertNullError);
    // Without the fix of bug 504525 each argument goes in at the receiver's length, so that
    // later arguments land before earlier ones.
    bool inOrder = hasBugFix(coreOf(env)->currentCompatibilityFlags(), 504525);
    uint32_t m = items->get_length();
    for (uint32_t j = 0; j < m; j++) {
        // Each argument must be a vector of the same kind: unlike Array's concat, a single value
        // or an Array is not appended but raises a TypeError.
        auto* other = castToVector<Kind>(env, items->getUintProperty(j));
        // Receiver [1] with the arguments [2] and [3]: in order, the insert positions are 1 and 2
        // and the result is 1, 2, 3. Otherwise both go in at 1, which gives 1, 3, 2.
        uint32_t at = inOrder ? result->get_length() : vector->get_length();
        if (!other)
            env->toplevel()->throwTypeError(kConvertNullError);
        result->_spliceHelper(at, other->get_length(), 0, other->toAtom(), 0);
    }
    return result->toAtom();
}

// The method map: the mapping runs in any case; without the fix of bug 574600 the method
// answers undefined.
template <typename Kind> Atom mapVector(MethodEnv* env, Vector<Kind>* vector, FunctionObject* callback, Atom thisObject)
{
    Atom result = vector->_map(callback, thisObject);
    return hasBugFix(coreOf(env)->currentCompatibilityFlags(), 574600) ? result : undefinedAtom;
}

// Wraps a raw argument list into a script Array, the form in which concatVector, spliceVector and
// ArrayClass::sort take their arguments.
ArrayObject* restArgumentArray(MethodEnv* env, Atom* rest, uint32_t restCount)
{
    return arrayClassOf(env)->newArrayOf(rest, restCount);
}

// Sorts in place with the Array algorithm. The argument is passed on as a list of one even when it
// is undefined. The typed sort method ignores the answer and returns its receiver, while the
// prototype function returns what ArrayClass::sort answers.
template <typename Kind> Atom sortVector(MethodEnv* env, Vector<Kind>* vector, Atom argument)
{
    return ArrayClass::sort(env->toplevel(), arrayClassOf(env), vector->toAtom(), restArgumentArray(env, &argument, 1));
}

// The search value of the prototype indexOf and lastIndexOf, converted for the kind.
template <typename Kind> typename Kind::Element searchValue(MethodEnv* env, Atom value)
{
    // Converts by kind only, without the element type of a Vector.<T>. In the object kind
    // undefined becomes null, so a search for undefined finds a null element.
    return Kind::convert(coreOf(env), value);
}

double numberOf(MethodEnv* env, Atom value)
{
    return coreOf(env)->atomToNumber(value);
}

// spliceVector takes its positions as atoms. The typed splice has doubles, and the prototype
// splice converts its arguments to numbers first, so both box them here.
Atom boxed(MethodEnv* env, double value)
{
    return coreOf(env)->doubleToAtom(value);
}

// One kind's compiled methods under the names the block binds.
#define GLIMT_VECTOR_KINDS(X) X(GS3_vec_Vector_int) X(GS3_vec_Vector_uint) X(GS3_vec_Vector_double) X(GS3_vec_Vector_object)

using GS3_vec_Vector_int_Kind = IntVectorKind;
using GS3_vec_Vector_uint_Kind = UIntVectorKind;
using GS3_vec_Vector_double_Kind = DoubleVectorKind;
using GS3_vec_Vector_object_Kind = ObjectVectorKind;

} // namespace

// Two families share the templates above. The GS3 and private functions have a typed receiver; the
// closure functions accept any value and pass it through receiverVector first. The families differ
// in places: the GS3 map obeys the compatibility flag through mapVector, while the closure map
// answers the mapped vector directly. The iinit function ignores length and fixed, since
// TypedVectorClass::construct applies them. A comment inside the macro would have to respect the
// line continuations.
#define GLIMT_VECTOR_METHODS(Name) \
Atom Name##_iinit(Name##_Kind::Object*, uint32_t, bool, MethodEnv*) { return undefinedAtom; } \
String* Name##_GS3_toString(Name##_Kind::Object* receiver, MethodEnv* env) { return joinVector<Name##_Kind>(env, receiver, coreOf(env)->cachedChar(',')); } \
String* Name##_GS3_toLocaleString(Name##_Kind::Object* receiver, MethodEnv* env) { return localeJoinVector<Name##_Kind>(env, receiver); } \
String* Name##_GS3_join(Name##_Kind::Object* receiver, String* p1, MethodEnv* env) { return joinVector<Name##_Kind>(env, receiver, p1); } \
Atom Name##_private_concat(Name##_Kind::Object* receiver, ArrayObject* p1, MethodEnv* env) { return concatVector<Name##_Kind>(env, receiver, p1); } \
bool Name##_GS3_every(Name##_Kind::Object* receiver, FunctionObject* p1, Atom p2, MethodEnv* env) { return vectorClassOf<Name##_Kind>(env)->_every(receiver->toAtom(), p1, p2); } \
Atom Name##_GS3_forEach(Name##_Kind::Object* receiver, FunctionObject* p1, Atom p2, MethodEnv* env) { vectorClassOf<Name##_Kind>(env)->_forEach(receiver->toAtom(), p1, p2); return undefinedAtom; } \
Atom Name##_GS3_map(Name##_Kind::Object* receiver, FunctionObject* p1, Atom p2, MethodEnv* env) { return mapVector<Name##_Kind>(env, receiver, p1, p2); } \
bool Name##_GS3_some(Name##_Kind::Object* receiver, Atom p1, Atom p2, MethodEnv* env) { return vectorClassOf<Name##_Kind>(env)->_some(receiver->toAtom(), reinterpret_cast<FunctionObject*>(callbackOf(env, p1)), p2); } \
Atom Name##_private_slice(Name##_Kind::Object* receiver, double p1, double p2, MethodEnv* env) { return sliceVector<Name##_Kind>(env, receiver, p1, p2); } \
Atom Name##_private_splice(Name##_Kind::Object* receiver, Atom p1, Atom p2, ArrayObject* p3, MethodEnv* env) { return spliceVector<Name##_Kind>(env, receiver, p1, p2, p3); } \
uint32_t Name##_private_clamp(Name##_Kind::Object*, double p1, uint32_t p2, MethodEnv*) { return clampPosition(p1, p2); } \
Name##_Kind::Object* Name##_GS3_concat(Name##_Kind::Object* receiver, Atom* rest, uint32_t restCount, MethodEnv* env) { return coerceResult<Name##_Kind>(env, concatVector<Name##_Kind>(env, receiver, restArgumentArray(env, rest, restCount))); } \
Name##_Kind::Object* Name##_GS3_filter(Name##_Kind::Object* receiver, FunctionObject* p1, Atom p2, MethodEnv* env) { return coerceResult<Name##_Kind>(env, receiver->_filter(p1, p2)); } \
Name##_Kind::Object* Name##_GS3_reverse(Name##_Kind::Object* receiver, MethodEnv*) { receiver->_reverse(); return receiver; } \
Name##_Kind::Object* Name##_GS3_slice(Name##_Kind::Object* receiver, double p1, double p2, MethodEnv* env) { return coerceResult<Name##_Kind>(env, sliceVector<Name##_Kind>(env, receiver, p1, p2)); } \
Name##_Kind::Object* Name##_GS3_sort(Name##_Kind::Object* receiver, Atom p1, MethodEnv* env) { sortVector<Name##_Kind>(env, receiver, p1); return receiver; } \
Name##_Kind::Object* Name##_GS3_splice(Name##_Kind::Object* receiver, double p1, double p2, Atom* rest, uint32_t restCount, MethodEnv* env) { return coerceResult<Name##_Kind>(env, spliceVector<Name##_Kind>(env, receiver, boxed(env, p1), boxed(env, p2), restArgumentArray(env, rest, restCount))); } \
double Name##_GS3_indexOf(Name##_Kind::Object* receiver, Name##_Kind::Element p1, double p2, MethodEnv* env) { return indexOfVector<Name##_Kind>(env, receiver, Name##_Kind::convert(coreOf(env), Name##_Kind::toAtom(coreOf(env), p1)), p2); } \
double Name##_GS3_lastIndexOf(Name##_Kind::Object* receiver, Name##_Kind::Element p1, double p2, MethodEnv* env) { return lastIndexOfVector<Name##_Kind>(env, receiver, Name##_Kind::convert(coreOf(env), Name##_Kind::toAtom(coreOf(env), p1)), p2); } \
Name##_Kind::Object* Name##_static_private_castToThisType(Name##_Kind::Class*, Atom p1, MethodEnv* env) { return castToVector<Name##_Kind>(env, p1); } \
uint32_t Name##_closure_push(Atom receiver, Atom* rest, uint32_t restCount, MethodEnv* env) { return receiverVector<Name##_Kind>(env, receiver)->push(rest, restCount); } \
Atom Name##_closure_toString(Atom receiver, MethodEnv* env) { return joinVector<Name##_Kind>(env, receiverVector<Name##_Kind>(env, receiver), coreOf(env)->cachedChar(','))->toAtom(); } \
Atom Name##_closure_toLocaleString(Atom receiver, MethodEnv* env) { return localeJoinVector<Name##_Kind>(env, receiverVector<Name##_Kind>(env, receiver))->toAtom(); } \
Atom Name##_closure_join(Atom receiver, Atom p1, MethodEnv* env) { return joinVector<Name##_Kind>(env, receiverVector<Name##_Kind>(env, receiver), isNullOrUndefined(p1) ? coreOf(env)->cachedChar(',') : coreOf(env)->atomToString(p1))->toAtom(); } \
Atom Name##_closure_concat(Atom receiver, Atom* rest, uint32_t restCount, MethodEnv* env) { return concatVector<Name##_Kind>(env, receiverVector<Name##_Kind>(env, receiver), restArgumentArray(env, rest, restCount)); } \
bool Name##_closure_every(Atom receiver, Atom p1, Atom p2, MethodEnv* env) { return ArrayClass::iterate(env->toplevel(), ArrayClass::Iteration::Every, receiverVector<Name##_Kind>(env, receiver)->toAtom(), callbackOf(env, p1), nullForUndefined(p2)); } \
bool Name##_closure_some(Atom receiver, Atom p1, Atom p2, MethodEnv* env) { return ArrayClass::iterate(env->toplevel(), ArrayClass::Iteration::Some, receiverVector<Name##_Kind>(env, receiver)->toAtom(), callbackOf(env, p1), nullForUndefined(p2)); } \
Atom Name##_closure_forEach(Atom receiver, Atom p1, Atom p2, MethodEnv* env) { ArrayClass::iterate(env->toplevel(), ArrayClass::Iteration::ForEach, receiverVector<Name##_Kind>(env, receiver)->toAtom(), callbackOf(env, p1), nullForUndefined(p2)); return undefinedAtom; } \
Atom Name##_closure_filter(Atom receiver, Atom p1, Atom p2, MethodEnv* env) { return receiverVector<Name##_Kind>(env, receiver)->_filter(reinterpret_cast<FunctionObject*>(callbackOf(env, p1)), nullForUndefined(p2)); } \
Atom Name##_closure_map(Atom receiver, Atom p1, Atom p2, MethodEnv* env) { return receiverVector<Name##_Kind>(env, receiver)->_map(reinterpret_cast<FunctionObject*>(callbackOf(env, p1)), nullForUndefined(p2)); } \
Atom Name##_closure_indexOf(Atom receiver, Atom p1, Atom p2, MethodEnv* env) { return boxed(env, indexOfVector<Name##_Kind>(env, receiverVector<Name##_Kind>(env, receiver), searchValue<Name##_Kind>(env, p1), numberOf(env, p2))); } \
Atom Name##_closure_lastIndexOf(Atom receiver, Atom p1, Atom p2, MethodEnv* env) { return boxed(env, lastIndexOfVector<Name##_Kind>(env, receiverVector<Name##_Kind>(env, receiver), searchValue<Name##_Kind>(env, p1), isNullOrUndefined(p2) ? INFINITY : numberOf(env, p2))); } \
Atom Name##_closure_pop(Atom receiver, MethodEnv* env) { return Name##_Kind::toAtom(coreOf(env), receiverVector<Name##_Kind>(env, receiver)->pop()); } \
Atom Name##_closure_shift(Atom receiver, MethodEnv* env) { return Name##_Kind::toAtom(coreOf(env), receiverVector<Name##_Kind>(env, receiver)->shift()); } \
Atom Name##_closure_reverse(Atom receiver, MethodEnv* env) { auto* vector = receiverVector<Name##_Kind>(env, receiver); vector->_reverse(); return vector->toAtom(); } \
Atom Name##_closure_slice(Atom receiver, Atom p1, Atom p2, MethodEnv* env) { return sliceVector<Name##_Kind>(env, receiverVector<Name##_Kind>(env, receiver), isNullOrUndefined(p1) ? 0 : numberOf(env, p1), isNullOrUndefined(p2) ? 2147483647 : numberOf(env, p2)); } \
Atom Name##_closure_sort(Atom receiver, Atom p1, MethodEnv* env) { return sortVector<Name##_Kind>(env, receiverVector<Name##_Kind>(env, receiver), p1); } \
Atom Name##_closure_splice(Atom receiver, Atom p1, Atom p2, Atom* rest, uint32_t restCount, MethodEnv* env) { return spliceVector<Name##_Kind>(env, receiverVector<Name##_Kind>(env, receiver), boxed(env, numberOf(env, p1)), boxed(env, numberOf(env, p2)), restArgumentArray(env, rest, restCount)); } \
Atom Name##_closure_unshift(Atom receiver, Atom* rest, uint32_t restCount, MethodEnv* env) { return AvmCore::uintToAtom(receiverVector<Name##_Kind>(env, receiver)->unshift(rest, restCount)); }

// Writes out the functions of the four kinds; each name in the list needs a matching _Kind alias.
// Missing arguments of the closure functions are settled before the templates run: slice takes
// 2147483647 as its end, which is clamped to the length, and lastIndexOf takes infinity, so it
// starts at the last element. Converted to a number, undefined would be NaN there and the search
// would begin at 0. For indexOf that is the wanted start, so it has no such test.
GLIMT_VECTOR_KINDS(GLIMT_VECTOR_METHODS)

namespace {


// The prototype functions of the vector specialisations in the order their class
// initializers install them, each by its place after push among the specialisation's
// methods: the four declare them alike.
struct VectorFunction {
    const char* name;
    // Distance from the push method of the same kind. Adding it to that kind's push index gives
    // the method to install.
    uint32_t offset;
};
// The distances are measured on the int vector, push itself being 0, and used for all four kinds.
// A function added to the compiled methods needs a row here to appear on the prototypes.
constexpr VectorFunction kVectorFunctions[] = {
    { "push", methodIndex_GS3_vec_Vector_int_closure_push - methodIndex_GS3_vec_Vector_int_closure_push },
    { "toString", methodIndex_GS3_vec_Vector_int_closure_toString - methodIndex_GS3_vec_Vector_int_closure_push },
    { "toLocaleString",
        methodIndex_GS3_vec_Vector_int_closure_toLocaleString - methodIndex_GS3_vec_Vector_int_closure_push },
    { "join", methodIndex_GS3_vec_Vector_int_closure_join - methodIndex_GS3_vec_Vector_int_closure_push },
    { "concat", methodIndex_GS3_vec_Vector_int_closure_concat - methodIndex_GS3_vec_Vector_int_closure_push },
    { "every", methodIndex_GS3_vec_Vector_int_closure_every - methodIndex_GS3_vec_Vector_int_closure_push },
    { "filter", methodIndex_GS3_vec_Vector_int_closure_filter - methodIndex_GS3_vec_Vector_int_closure_push },
    { "forEach", methodIndex_GS3_vec_Vector_int_closure_forEach - methodIndex_GS3_vec_Vector_int_closure_push },
    { "indexOf", methodIndex_GS3_vec_Vector_int_closure_indexOf - methodIndex_GS3_vec_Vector_int_closure_push },
    { "lastIndexOf", methodIndex_GS3_vec_Vector_int_closure_lastIndexOf - methodIndex_GS3_vec_Vector_int_closure_push },
    { "map", methodIndex_GS3_vec_Vector_int_closure_map - methodIndex_GS3_vec_Vector_int_closure_push },
    { "pop", methodIndex_GS3_vec_Vector_int_closure_pop - methodIndex_GS3_vec_Vector_int_closure_push },
    { "reverse", methodIndex_GS3_vec_Vector_int_closure_reverse - methodIndex_GS3_vec_Vector_int_closure_push },
    { "shift", methodIndex_GS3_vec_Vector_int_closure_shift - methodIndex_GS3_vec_Vector_int_closure_push },
    { "slice", methodIndex_GS3_vec_Vector_int_closure_slice - methodIndex_GS3_vec_Vector_int_closure_push },
    { "some", methodIndex_GS3_vec_Vector_int_closure_some - methodIndex_GS3_vec_Vector_int_closure_push },
    { "sort", methodIndex_GS3_vec_Vector_int_closure_sort - methodIndex_GS3_vec_Vector_int_closure_push },
    { "splice", methodIndex_GS3_vec_Vector_int_closure_splice - methodIndex_GS3_vec_Vector_int_closure_push },
    { "unshift", methodIndex_GS3_vec_Vector_int_closure_unshift - methodIndex_GS3_vec_Vector_int_closure_push },
};
// The table holds only int distances, so one distance of each other kind is compared with it at
// compile time. Where they differ the build stops; otherwise a name would be installed with the
// index of some other method.
static_assert(methodIndex_GS3_vec_Vector_object_closure_unshift - methodIndex_GS3_vec_Vector_object_closure_push
    == methodIndex_GS3_vec_Vector_int_closure_unshift - methodIndex_GS3_vec_Vector_int_closure_push);
static_assert(methodIndex_GS3_vec_Vector_uint_closure_sort - methodIndex_GS3_vec_Vector_uint_closure_push
    == methodIndex_GS3_vec_Vector_int_closure_sort - methodIndex_GS3_vec_Vector_int_closure_push);
static_assert(methodIndex_GS3_vec_Vector_double_closure_map - methodIndex_GS3_vec_Vector_double_closure_push
    == methodIndex_GS3_vec_Vector_int_closure_map - methodIndex_GS3_vec_Vector_int_closure_push);

// The class initializer of a vector specialisation: its nineteen prototype functions,
// hidden from for..in.
Atom initVectorClass(MethodEnv* env, ClassClosure* classObject, uint32_t pushMethod)
{
    // pushMethod belongs to the class being set up, so the same row leads to a different method
    // for each kind.
    for (const VectorFunction& function : kVectorFunctions)
        installPrototypeFunction(env, classObject->prototypePtr(), function.name, pushMethod + function.offset);
    // Follows the loop, when the functions are already on the prototype.
    dontEnumPrototype(classObject->prototypePtr());
    return undefinedAtom;
}

} // namespace

// An instance of the unparameterised Vector needs no set-up here; VectorClass::construct raises an
// error for a direct construction anyway.
Atom GS3_vec_Vector_iinit(ObjectVectorObject*, MethodEnv*)
{
    return undefinedAtom;
}

// The unparameterised class gets no prototype functions. They are installed on the four
// specialisations below.
Atom GS3_vec_Vector_cinit(VectorClass*, MethodEnv*)
{
    return undefinedAtom;
}

// Also serves each Vector.<T> that VectorClass::typedClass makes, because those classes take over
// the prototype of Vector.<*>.
Atom GS3_vec_Vector_object_cinit(ObjectVectorClass* receiver, MethodEnv* env)
{
    return initVectorClass(env, receiver, methodIndex_GS3_vec_Vector_object_closure_push);
}

// Each numeric kind has a prototype and closures of its own, since a closure accepts only
// receivers of its kind. The push index must therefore match the class in the signature.
Atom GS3_vec_Vector_int_cinit(IntVectorClass* receiver, MethodEnv* env)
{
    return initVectorClass(env, receiver, methodIndex_GS3_vec_Vector_int_closure_push);
}

Atom GS3_vec_Vector_uint_cinit(UIntVectorClass* receiver, MethodEnv* env)
{
    return initVectorClass(env, receiver, methodIndex_GS3_vec_Vector_uint_closure_push);
}

Atom GS3_vec_Vector_double_cinit(DoubleVectorClass* receiver, MethodEnv* env)
{
    return initVectorClass(env, receiver, methodIndex_GS3_vec_Vector_double_closure_push);
}

} // namespace pondrak::corelib
