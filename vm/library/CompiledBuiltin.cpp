// The compiled methods of the core library's script Builtin.gs.

#include "abc/corelib.h"

#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinClasses.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/execution/AotCalls.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/Namespace/NamespaceNatives.h"
#include "vm/library/NotImplemented.h"
#include "vm/library/Number/NumberNatives.h"
#include "vm/library/Number/NumberScript.h"
#include "vm/library/Object/ObjectScript.h"
#include "vm/library/Vector/VectorNatives.h"

#include <cmath>

namespace pondrak::corelib {

namespace {

using Kind = NumberScript::Kind;

// Turns a 32-bit integer into the tagged word that script values travel in. An atom carries its
// kind beside its value, which atomKind reads back in Object_static_private_dontEnumPrototype, so
// a bare 1 is not the atom for one. The class initializers wrap their whole-number constants here
// or in uintToAtom, while doubles go to setClassConstant unwrapped.
Atom integer(int32_t value)
{
    return AvmCore::intToAtom(value);
}

// Reaches the object that carries Object's native helpers through the calling environment. The
// natives are members of this one object, so the value that a script call acts on is handed to
// them as the first argument, as in _hasOwnProperty(receiver, ...), and is not their C++ this.
ObjectClass& objectNatives(MethodEnv* env)
{
    return coreClassesOf(env).objectNatives();
}

// Builds a NumberScript by value for a single call, so the functions below keep no state between
// calls. It is built from Number's class object even when an int or uint function asks for it.
// Where the class matters, a Kind and a prototype atom are passed along to tell the three apart.
NumberScript numberScript(MethodEnv* env)
{
    return NumberScript(numberClassOf(env));
}

// The prototype functions of a numeric class, in the order its class initializer installs
// them.
struct NumericPrototype {
    // These are method indices, not function pointers. Number_cinit, int_cinit and uint_cinit fill
    // the struct by position, and the five fields share one type, so two indices in the wrong
    // order still compile and put a function under the wrong name. Reordering the fields means
    // reordering all three lists.
    uint32_t toString;
    uint32_t valueOf;
    uint32_t toExponential;
    uint32_t toPrecision;
    uint32_t toFixed;
};

// Serves Number, int and uint alike: the caller chooses the class object and the indices, and the
// names are fixed here. Five methods end up under six names, because toString is stored twice.
void installNumericPrototype(MethodEnv* env, ClassClosure* classObject, const NumericPrototype& functions)
{
    ScriptObject* prototype = classObject->prototypePtr();
    // The returned function object is kept so that it can be stored under a second name. Both
    // names start out with one object, so they compare equal in script, yet they are separate
    // properties: assigning a new function to one leaves the other as it was.
    FunctionObject* toString = installPrototypeFunction(env, prototype, "toString", functions.toString);
    // toLocaleString is the same function object.
    setPrototypeProperty(env, prototype, "toLocaleString", toString->toAtom());
    installPrototypeFunction(env, prototype, "valueOf", functions.valueOf);
    installPrototypeFunction(env, prototype, "toExponential", functions.toExponential);
    installPrototypeFunction(env, prototype, "toPrecision", functions.toPrecision);
    installPrototypeFunction(env, prototype, "toFixed", functions.toFixed);
    // Hiding comes after the last property is stored, so that all six names are present when it
    // runs. A function added to this class group belongs above this line.
    dontEnumPrototype(prototype);
}

// The class initializer of int and uint: their range and length, then the prototype
// functions.
Atom initIntegerClass(
    MethodEnv* env, ClassClosure* classObject, Atom minValue, Atom maxValue, const NumericPrototype& functions)
{
    // The bounds arrive as finished atoms because the two classes need different conversions. The
    // limits of int fit integer(), while the upper limit of uint, 4294967295, lies outside int32_t
    // and is converted with uintToAtom by the caller.
    setClassConstant(env, classObject, "MIN_VALUE", minValue);
    setClassConstant(env, classObject, "MAX_VALUE", maxValue);
    // A class's length is the number of arguments its constructor declares. It is 1 for both
    // classes, in line with the single value parameter of int_iinit and uint_iinit.
    setClassConstant(env, classObject, "length", integer(1));
    installNumericPrototype(env, classObject, functions);
    // A class initializer has no result of its own but still has to hand back an atom, so
    // undefined is returned. int_cinit and uint_cinit pass it straight on as their own return
    // value.
    return undefinedAtom;
}

// A prototype function and its name.
struct PrototypeFunction {
    // The name is held as a plain pointer with no copy made. The lists in this code are filled
    // with string literals, which live as long as the program, so the pointer stays valid however
    // short-lived the list itself is.
    const char* name;
    uint32_t methodIndex;
};

// Takes the list as a reference to an array, so the compiler works out its length: 2 for Namespace
// and Boolean, 13 for String, 20 for Array. Entries can be added to a list without changing a
// count elsewhere. The functions are not hidden here; the caller has to call dontEnumPrototype
// once its prototype is complete.
template <size_t count>
void installPrototypeFunctions(MethodEnv* env, ScriptObject* prototype, const PrototypeFunction (&functions)[count])
{
    // Installs in list order and drops the function object that each install returns. A function
    // that must appear under two names therefore cannot go through a list and is installed on its
    // own, as String_cinit does for the lower and upper case pairs.
    for (const PrototypeFunction& function : functions)
        installPrototypeFunction(env, prototype, function.name, function.methodIndex);
}

// The class initializer of Namespace and Boolean: their length, then their two prototype
// functions, hidden from for..in.
Atom initWrapperClass(MethodEnv* env, ClassClosure* classObject, Atom length, const PrototypeFunction (&functions)[2])
{
    // The callers write their two functions as a braced list, which becomes a temporary array that
    // lives until the call returns, long enough for the loop that reads it. The parameter's size
    // is fixed at 2: a longer list does not compile, and a shorter one would be filled up with a
    // null name and index 0.
    setClassConstant(env, classObject, "length", length);
    installPrototypeFunctions(env, classObject->prototypePtr(), functions);
    // Runs after both installs, since the two functions have to be on the prototype before they
    // can be hidden from enumeration.
    dontEnumPrototype(classObject->prototypePtr());
    return undefinedAtom;
}

// The prototype functions of the vector specialisations in the order their class
// initializers install them, each by its place after push among the specialisation's
// methods: the four declare them alike.
struct VectorFunction {
    // The property name, which is the same on the prototypes of the four specialisations; only the
    // method behind it differs.
    const char* name;
    // Distance from the specialisation's push method, so 0 for push itself. Adding it to the push
    // index of a specialisation gives the method index of this function in that specialisation.
    uint32_t offset;
};
// One table serves four classes by storing distances instead of indices, with int as the model. If
// int's push had index 500 and its join 503, join would be stored as 3, and a specialisation whose
// push is 700 would get method 703. The offsets come from the index constants and not from the
// position in the table, so moving an entry changes the order of installation but not the method
// that a name gets.
constexpr VectorFunction kVectorFunctions[] = {
    { "push", methodIndex_GS3_vec_Vector_int_closure_push - methodIndex_GS3_vec_Vector_int_closure_push },
    { "toString",
        methodIndex_GS3_vec_Vector_int_closure_toString - methodIndex_GS3_vec_Vector_int_closure_push },
    { "toLocaleString",
        methodIndex_GS3_vec_Vector_int_closure_toLocaleString - methodIndex_GS3_vec_Vector_int_closure_push },
    { "join", methodIndex_GS3_vec_Vector_int_closure_join - methodIndex_GS3_vec_Vector_int_closure_push },
    { "concat", methodIndex_GS3_vec_Vector_int_closure_concat - methodIndex_GS3_vec_Vector_int_closure_push },
    { "every", methodIndex_GS3_vec_Vector_int_closure_every - methodIndex_GS3_vec_Vector_int_closure_push },
    { "filter", methodIndex_GS3_vec_Vector_int_closure_filter - methodIndex_GS3_vec_Vector_int_closure_push },
    { "forEach", methodIndex_GS3_vec_Vector_int_closure_forEach - methodIndex_GS3_vec_Vector_int_closure_push },
    { "indexOf", methodIndex_GS3_vec_Vector_int_closure_indexOf - methodIndex_GS3_vec_Vector_int_closure_push },
    { "lastIndexOf",
        methodIndex_GS3_vec_Vector_int_closure_lastIndexOf - methodIndex_GS3_vec_Vector_int_closure_push },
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
// Compares the distance from push to unshift in the object specialisation with that in int. Should
// a method be inserted between the two in one class but not in the other, the distances differ and
// the build stops, instead of names being bound to neighbouring methods at run time.
static_assert(methodIndex_GS3_vec_Vector_object_closure_unshift - methodIndex_GS3_vec_Vector_object_closure_push
    == methodIndex_GS3_vec_Vector_int_closure_unshift - methodIndex_GS3_vec_Vector_int_closure_push);
// The probe for uint is sort: its distance from push has to equal the one in int, on which the
// table's offsets are based.
static_assert(methodIndex_GS3_vec_Vector_uint_closure_sort - methodIndex_GS3_vec_Vector_uint_closure_push
    == methodIndex_GS3_vec_Vector_int_closure_sort - methodIndex_GS3_vec_Vector_int_closure_push);
// The probe for double is map. Together the three checks tie each of the other specialisations to
// the int layout, which needs no check because the offsets are computed from it.
static_assert(methodIndex_GS3_vec_Vector_double_closure_map - methodIndex_GS3_vec_Vector_double_closure_push
    == methodIndex_GS3_vec_Vector_int_closure_map - methodIndex_GS3_vec_Vector_int_closure_push);

// The class initializer of a vector specialisation: its nineteen prototype functions,
// hidden from for..in.
Atom initVectorClass(MethodEnv* env, ClassClosure* classObject, uint32_t pushMethod)
{
    // The only thing that differs between specialisations is pushMethod, the index of that class's
    // own push. For the entry push the offset is 0, so pushMethod itself is installed; every other
    // name lands a fixed distance behind it. Passing the push index of another specialisation
    // would give this prototype functions meant for a different element type.
    for (const VectorFunction& function : kVectorFunctions)
        installPrototypeFunction(env, classObject->prototypePtr(), function.name, pushMethod + function.offset);
    // Placed after the loop, so that the whole set is hidden in one step and none of the functions
    // turns up when script enumerates a vector.
    dontEnumPrototype(classObject->prototypePtr());
    return undefinedAtom;
}

} // namespace

// Constructors elsewhere in this code that would only chain to this one, such as those of Class,
// Function, Number, int, uint and MethodClosure, return undefined directly and do not call it.
// Work added here would not reach them; they would have to be changed as well.
Atom Object_iinit(Atom receiver, MethodEnv* env)
{
    // The root of every constructor chain does nothing.
    return undefinedAtom;
}

// The receiver is the possible prototype and value is the object whose prototype chain is
// examined, not the other way round. The value is passed on as it came, without the string
// conversion that the two property queries below apply to their argument.
bool Object_GS3_isPrototypeOf(Atom receiver, Atom value, MethodEnv* env)
{
    return objectNatives(env)._isPrototypeOf(receiver, value);
}

// Property names are looked up as strings, so the name is converted before the native sees it.
// Asking for the number 1 and for the string "1" is therefore the same question.
bool Object_GS3_hasOwnProperty(Atom receiver, Atom name, MethodEnv* env)
{
    return objectNatives(env)._hasOwnProperty(receiver, coerceToString(env, name));
}

// Converts the name in the same way as Object_GS3_hasOwnProperty, so both queries agree on which
// property a given argument names. The flag it reads is the one that setPropertyIsEnumerable
// changes.
bool Object_GS3_propertyIsEnumerable(Atom receiver, Atom name, MethodEnv* env)
{
    return objectNatives(env)._propertyIsEnumerable(receiver, coerceToString(env, name));
}

// Lets script code reach the same hiding step that the class initializers here call directly from
// C++. Since the argument comes from script it can be any value, so it is checked before it is
// treated as an object.
Atom Object_static_private_dontEnumPrototype(ObjectClass* receiver, Atom proto, MethodEnv* env)
{
    // The kind test alone is not enough, because a null reference can carry the object kind as
    // well, hence the second condition. Undefined is reported with its own error; every other
    // rejected value, be it null or a non-object such as a number, gets the null error. The code
    // below relies on the throw leaving the function.
    if (atomKind(proto) != kObjectType || isNullOrUndefined(proto))
        env->toplevel()->throwTypeError(proto == undefinedAtom ? kConvertUndefinedError : kConvertNullError);
    // atomPointer only strips the tag, and the static_cast is not checked at run time. Both are
    // valid here because the test above let through nothing but non-null values of the object
    // kind.
    dontEnumPrototype(static_cast<ScriptObject*>(atomPointer(proto)));
    return undefinedAtom;
}

// Does no work: Object's prototype functions are put in place by Object_static_private_init, whose
// name differs only in the private part. Mixing up the two would leave the prototype without its
// functions.
Atom Object_static_init(ObjectClass* receiver, MethodEnv* env)
{
    return undefinedAtom;
}

// Installs Object's prototype functions. These are function objects, and Builtin_script_init
// creates Function's class after Object's, so the work is kept apart from Object_cinit and is done
// in a later call.
Atom Object_static_private_init(ObjectClass* receiver, MethodEnv* env)
{
    // The prototype is taken from the core classes and not from the receiver, as the other
    // initializers do with prototypePtr(). The receiver here is an ObjectClass, which Object_cinit
    // has to force into a ClassClosure with a reinterpret_cast.
    ScriptObject* prototype = coreClassesOf(env).objectPrototype();
    installPrototypeFunction(env, prototype, "hasOwnProperty", methodIndex_Object_closure_hasOwnProperty);
    installPrototypeFunction(env, prototype, "propertyIsEnumerable", methodIndex_Object_closure_propertyIsEnumerable);
    installPrototypeFunction(
        env, prototype, "setPropertyIsEnumerable", methodIndex_Object_closure_setPropertyIsEnumerable);
    installPrototypeFunction(env, prototype, "isPrototypeOf", methodIndex_Object_closure_isPrototypeOf);
    // Object has one method for both string conversions, and it is installed under the locale name
    // first. The result is kept for the next step, which stores the same object as toString. The
    // numeric classes do it the other way round, starting from toString.
    FunctionObject* toLocaleString
        = installPrototypeFunction(env, prototype, "toLocaleString", methodIndex_Object_closure_toLocaleString);
    // Stores the existing function object and makes no second one, so Object.prototype.toString
    // and Object.prototype.toLocaleString are equal until script replaces one of them.
    setPrototypeProperty(env, prototype, "toString", toLocaleString->toAtom());
    installPrototypeFunction(env, prototype, "valueOf", methodIndex_Object_closure_valueOf);
    // Nearly every object inherits from this prototype, and for..in also walks inherited
    // properties. Without this step, a loop over a plain object would list these seven names next
    // to the object's own. It has to follow the last install.
    dontEnumPrototype(prototype);
    return undefinedAtom;
}

// The functions with closure in their name are the bodies of prototype functions, which script can
// call on any value, so the receiver is an untyped atom. The ones with GS3 in their name are the
// methods of the class itself, and for most classes these take a receiver of the exact type.
// Object's take an atom in both forms, which allows the direct call.
bool Object_closure_hasOwnProperty(Atom receiver, Atom name, MethodEnv* env)
{
    // FIXME: through the receiver's dispatch table, so that class overrides apply, once
    // values reach their method environments there.
    return Object_GS3_hasOwnProperty(receiver, name, env);
}

bool Object_closure_propertyIsEnumerable(Atom receiver, Atom name, MethodEnv* env)
{
    // FIXME: through the receiver's dispatch table, as hasOwnProperty.
    return Object_GS3_propertyIsEnumerable(receiver, name, env);
}

// Calls the native directly, as there is no method of the class to go through. The name is already
// a String* and the flag a bool, so the caller has converted both by the time this runs; compare
// hasOwnProperty, which takes an atom and converts it on the way.
Atom Object_closure_setPropertyIsEnumerable(Atom receiver, String* name, bool enumerable, MethodEnv* env)
{
    objectNatives(env)._setPropertyIsEnumerable(receiver, name, enumerable);
    return undefinedAtom;
}

bool Object_closure_isPrototypeOf(Atom receiver, Atom value, MethodEnv* env)
{
    // FIXME: through the receiver's dispatch table, as hasOwnProperty.
    return Object_GS3_isPrototypeOf(receiver, value, env);
}

// Runs for both toString and toLocaleString, since Object_static_private_init stores one function
// object under the two names. A change here shows in both.
String* Object_closure_toLocaleString(Atom receiver, MethodEnv* env)
{
    return objectNatives(env)._toString(receiver);
}

// Hands back the same value and not a copy. When an object is converted to a primitive, this
// result is still an object, so the conversion has to go on to toString. Classes that wrap a
// primitive, such as Number, install a valueOf of their own on their prototype.
Atom Object_closure_valueOf(Atom receiver, MethodEnv* env)
{
    return receiver;
}

Atom Object_cinit(ObjectClass* receiver, MethodEnv* env)
{
    // The prototype functions come later, from Object._init, which the top level calls.
    // FIXME: Object's class object is the generic one until ObjectClass is a class object.
    setClassConstant(env, reinterpret_cast<ClassClosure*>(receiver), "length", integer(1));
    return undefinedAtom;
}

Atom Class_iinit(ClassClosure* receiver, MethodEnv* env)
{
    // Only Object's constructor, which does nothing.
    return undefinedAtom;
}

// Sets a constant and no prototype functions. Class is created before Function in the order of
// Builtin_script_init, so function objects could not be counted on at this point.
Atom Class_cinit(ClassClass* receiver, MethodEnv* env)
{
    setClassConstant(env, receiver, "length", integer(1));
    return undefinedAtom;
}

Atom Function_iinit(FunctionObject* receiver, MethodEnv* env)
{
    // Only Object's constructor, which does nothing.
    return undefinedAtom;
}

// Function objects can carry properties of their own, so handing out one shared instance would let
// a property set by one user appear for another. The functions returned here share a method body
// but are separate objects.
FunctionObject* Function_static_private_createEmptyFunction(FunctionClass* receiver, MethodEnv* env)
{
    // Each call makes a new function whose body returns undefined.
    return coreClassesOf(env).newFunction(methodIndex_Function_closure_emptyFunction);
}

// The body behind every function that createEmptyFunction hands out. It looks at neither the
// receiver nor any argument, so one method can serve all of them.
Atom Function_closure_emptyFunction(Atom receiver, MethodEnv* env)
{
    return undefinedAtom;
}

// The receiver is not passed on, so the text cannot depend on which function the method is called
// on, nor does a receiver that is not a function get checked here.
String* Function_closure_toString(Atom receiver, MethodEnv* env)
{
    return ObjectScript(env->toplevel()).functionToString();
}

// Function.call and Function.apply differ in how the arguments arrive. For f.call(o, 1, 2) they
// are already spread out: thisArg is o, rest holds 1 and 2, and restCount is 2. They are forwarded
// in place without building an array, and a restCount of 0 is simply a call without arguments. The
// receiver has to become a function first, which coerceToFunction takes care of.
Atom Function_closure_call(Atom receiver, Atom thisArg, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    // Applying the function to an array of the further arguments is calling it with them.
    return ObjectScript(env->toplevel()).coerceToFunction(receiver)->call(thisArg, rest, restCount);
}

// For f.apply(o, [1, 2]) the arguments come as one atom holding the array, which may also be any
// other value that script chose to pass. The receiver and the array are both handed over
// unchecked, so checking and unpacking belong to functionApply.
Atom Function_closure_apply(Atom receiver, Atom thisArg, Atom argArray, MethodEnv* env)
{
    return ObjectScript(env->toplevel()).functionApply(receiver, thisArg, argArray);
}

Atom Function_cinit(FunctionClass* receiver, MethodEnv* env)
{
    throwNotImplemented("Function_cinit");
}

Atom Namespace_iinit(Namespace* receiver, Atom prefix, Atom uri, MethodEnv* env)
{
    throwNotImplemented("Namespace_iinit");
}

String* Namespace_GS3_valueOf(Namespace* receiver, MethodEnv* env)
{
    throwNotImplemented("Namespace_GS3_valueOf");
}

String* Namespace_GS3_toString(Namespace* receiver, MethodEnv* env)
{
    throwNotImplemented("Namespace_GS3_toString");
}

Atom Namespace_closure_valueOf(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Namespace_closure_valueOf");
}

Atom Namespace_closure_toString(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Namespace_closure_toString");
}

Atom Namespace_cinit(NamespaceClass* receiver, MethodEnv* env)
{
    // The length is 2 because Namespace_iinit declares two parameters, prefix and uri. The two
    // functions are installed in the order written, valueOf before toString, which is the reverse
    // of Boolean's.
    return initWrapperClass(env, receiver, integer(2),
        { { "valueOf", methodIndex_Namespace_closure_valueOf },
            { "toString", methodIndex_Namespace_closure_toString } });
}

Atom Boolean_iinit(bool receiver, Atom value, MethodEnv* env)
{
    throwNotImplemented("Boolean_iinit");
}

// The receiver is already a plain bool here, not an atom, so no type check is needed. The result
// is one of two strings that the core holds ready, so nothing is allocated.
String* Boolean_GS3_toString(bool receiver, MethodEnv* env)
{
    return receiver ? env->toplevel()->core()->strings().true_ : env->toplevel()->core()->strings().false_;
}

bool Boolean_GS3_valueOf(bool receiver, MethodEnv* env)
{
    return receiver;
}

String* Boolean_closure_toString(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Boolean_closure_toString");
}

Atom Boolean_closure_valueOf(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Boolean_closure_valueOf");
}

Atom Boolean_cinit(BooleanClass* receiver, MethodEnv* env)
{
    // The length is 1, for the single value parameter of Boolean_iinit. The initializer takes care
    // of the hiding, so nothing has to follow this call.
    return initWrapperClass(env, receiver, integer(1),
        { { "toString", methodIndex_Boolean_closure_toString }, { "valueOf", methodIndex_Boolean_closure_valueOf } });
}

Atom Number_iinit(double receiver, Atom value, MethodEnv* env)
{
    // Conversion of the argument is the class object's construct; the constructor only
    // runs Object's, which does nothing.
    return undefinedAtom;
}

// The radix is left as an atom, so its conversion and range check are up to NumberScript.
// int_GS3_toString and uint_GS3_toString also come through here, so a change in this function
// changes how all three numeric classes print.
String* Number_GS3_toString(double receiver, Atom radix, MethodEnv* env)
{
    return numberScript(env).toString(receiver, radix);
}

// The receiver has been unboxed to a double before the call, so there is nothing left to convert.
// The prototype form, Number_closure_valueOf, gets an arbitrary atom and has to go through
// NumberScript.
double Number_GS3_valueOf(double receiver, MethodEnv* env)
{
    return receiver;
}

// Like toPrecision and toFixed below, this is the common end point for Number, int and uint: the
// integer versions widen their receiver and call it. The digit count p stays an atom, so a missing
// or odd argument is dealt with in one place, in NumberScript.
String* Number_GS3_toExponential(double receiver, Atom p, MethodEnv* env)
{
    return numberScript(env).toExponential(receiver, p);
}

String* Number_GS3_toPrecision(double receiver, Atom p, MethodEnv* env)
{
    return numberScript(env).toPrecision(receiver, p);
}

String* Number_GS3_toFixed(double receiver, Atom p, MethodEnv* env)
{
    return numberScript(env).toFixed(receiver, p);
}

String* Number_closure_toString(Atom receiver, Atom radix, MethodEnv* env)
{
    // Script can call this with a receiver that is no number at all, so NumberScript gets the raw
    // atom together with the class it was called for. The Kind and the prototype atom must name
    // the same class. NumberScript is built from Number's class object in each case and has no
    // other hint that int or uint was meant.
    return numberScript(env).prototypeToString(
        Kind::Number, receiver, prototypeAtomOf(env, BuiltinClassId::Number), radix);
}

// Returns an atom where Number_GS3_valueOf returns a double, because the receiver arrives as an
// atom and is judged by NumberScript. The Kind and prototype are paired in the same way as for
// toString.
Atom Number_closure_valueOf(Atom receiver, MethodEnv* env)
{
    return numberScript(env).prototypeValueOf(Kind::Number, receiver, prototypeAtomOf(env, BuiltinClassId::Number));
}

// Takes neither a Kind nor a prototype atom, unlike toString and valueOf. The int and uint
// versions make exactly the same call, so the outcome depends on the receiver and p and not on the
// prototype the function was installed on. The same holds for toPrecision and toFixed.
String* Number_closure_toExponential(Atom receiver, Atom p, MethodEnv* env)
{
    return numberScript(env).prototypeToExponential(receiver, p);
}

String* Number_closure_toPrecision(Atom receiver, Atom p, MethodEnv* env)
{
    return numberScript(env).prototypeToPrecision(receiver, p);
}

String* Number_closure_toFixed(Atom receiver, Atom p, MethodEnv* env)
{
    return numberScript(env).prototypeToFixed(receiver, p);
}

// Sets the constants first and installs the prototype functions last. The constants are properties
// of the class object itself, whereas the functions go on its prototype, so the hiding done at the
// end of installNumericPrototype does not touch the constants.
Atom Number_cinit(NumberClass* receiver, MethodEnv* env)
{
    setClassConstant(env, receiver, "length", integer(1));
    setClassConstant(env, receiver, "DTOSTR_FIXED", integer(1));
    setClassConstant(env, receiver, "DTOSTR_PRECISION", integer(2));
    setClassConstant(env, receiver, "DTOSTR_EXPONENTIAL", integer(3));
    // A NaN is unequal to every value, itself included, so script code cannot find one by
    // comparing with this constant and has to use isNaN.
    setClassConstant(env, receiver, "NaN", std::nan(""));
    // The INFINITY macro has type float. Widening it to double keeps it infinite, and the cast
    // makes sure that a double is what setClassConstant receives.
    setClassConstant(env, receiver, "NEGATIVE_INFINITY", -double(INFINITY));
    setClassConstant(env, receiver, "POSITIVE_INFINITY", double(INFINITY));
    // The largest finite double, written with 17 significant digits, which is enough to be read
    // back as exactly that value. There is little room above it: a literal such as 1.8e308 is
    // already out of range.
    setClassConstant(env, receiver, "MAX_VALUE", 1.7976931348623157e308);
    setMathConstants(env, receiver);
    // In the language, Number.MIN_VALUE is the smallest positive number and not the most negative
    // one, which is -MAX_VALUE. It is asked of a native at run time, unlike MAX_VALUE, which is a
    // literal here.
    setClassConstant(env, receiver, "MIN_VALUE", NumberClass::_minValue());
    // The five indices must stand in the field order of NumericPrototype: toString, valueOf,
    // toExponential, toPrecision, toFixed. They are all plain integers, so the compiler does not
    // notice a swap.
    installNumericPrototype(env, receiver,
        NumericPrototype { methodIndex_Number_closure_toString, methodIndex_Number_closure_valueOf,
            methodIndex_Number_closure_toExponential, methodIndex_Number_closure_toPrecision,
            methodIndex_Number_closure_toFixed });
    return undefinedAtom;
}

Atom int_iinit(int32_t receiver, Atom value, MethodEnv* env)
{
    // Conversion of the argument is the class object's construct; the constructor only
    // runs Object's, which does nothing.
    return undefinedAtom;
}

// Goes through Number's version, so that int has no number formatting of its own. The widening
// loses nothing, as a double holds every 32-bit integer exactly: -2147483648 becomes
// -2147483648.0.
String* int_GS3_toString(int32_t receiver, Atom radix, MethodEnv* env)
{
    return Number_GS3_toString(double(receiver), radix, env);
}

int32_t int_GS3_valueOf(int32_t receiver, MethodEnv* env)
{
    return receiver;
}

// Widened and passed on in the same way as toString, as are toPrecision and toFixed below. An int
// of 1234 is therefore formatted exactly as the Number 1234 is.
String* int_GS3_toExponential(int32_t receiver, Atom p, MethodEnv* env)
{
    return Number_GS3_toExponential(double(receiver), p, env);
}

String* int_GS3_toPrecision(int32_t receiver, Atom p, MethodEnv* env)
{
    return Number_GS3_toPrecision(double(receiver), p, env);
}

String* int_GS3_toFixed(int32_t receiver, Atom p, MethodEnv* env)
{
    return Number_GS3_toFixed(double(receiver), p, env);
}

String* int_closure_toString(Atom receiver, Atom radix, MethodEnv* env)
{
    // Kind::Int and the prototype of int go together here. The receiver is not known to be an int,
    // since script can take the function off the prototype and call it on something else, so the
    // decision is left to NumberScript.
    return numberScript(env).prototypeToString(Kind::Int, receiver, prototypeAtomOf(env, BuiltinClassId::Int), radix);
}

Atom int_closure_valueOf(Atom receiver, MethodEnv* env)
{
    // Uses the same pairing of Kind and prototype as int_closure_toString, so that both functions
    // judge a receiver by the same class.
    return numberScript(env).prototypeValueOf(Kind::Int, receiver, prototypeAtomOf(env, BuiltinClassId::Int));
}

// Identical in effect to Number_closure_toExponential. It exists as a method of its own because
// the prototype of int is given its own set of method indices in int_cinit.
String* int_closure_toExponential(Atom receiver, Atom p, MethodEnv* env)
{
    return numberScript(env).prototypeToExponential(receiver, p);
}

String* int_closure_toPrecision(Atom receiver, Atom p, MethodEnv* env)
{
    return numberScript(env).prototypeToPrecision(receiver, p);
}

String* int_closure_toFixed(Atom receiver, Atom p, MethodEnv* env)
{
    return numberScript(env).prototypeToFixed(receiver, p);
}

Atom int_cinit(IntClass* receiver, MethodEnv* env)
{
    // The lower bound is written as a subtraction because C++ has no negative literals: 2147483648
    // would be read first, and it does not fit in an int. With -2147483647 - 1 each step stays in
    // range and the result is -2147483648. The upper bound, 2147483647, fits as it is.
    return initIntegerClass(env, receiver, integer(-2147483647 - 1), integer(2147483647),
        NumericPrototype { methodIndex_int_closure_toString, methodIndex_int_closure_valueOf,
            methodIndex_int_closure_toExponential, methodIndex_int_closure_toPrecision,
            methodIndex_int_closure_toFixed });
}

Atom uint_iinit(uint32_t receiver, Atom value, MethodEnv* env)
{
    // Conversion of the argument is the class object's construct; the constructor only
    // runs Object's, which does nothing.
    return undefinedAtom;
}

// Converts straight from unsigned to double, which keeps large values positive: 4294967295 becomes
// 4294967295.0. A detour through int32_t, for instance to reuse int_GS3_toString, would turn the
// same bits into -1.
String* uint_GS3_toString(uint32_t receiver, Atom radix, MethodEnv* env)
{
    return Number_GS3_toString(double(receiver), radix, env);
}

uint32_t uint_GS3_valueOf(uint32_t receiver, MethodEnv* env)
{
    return receiver;
}

// Widened without passing through a signed type, for the same reason as in uint_GS3_toString. The
// two functions below follow the same path into Number's versions.
String* uint_GS3_toExponential(uint32_t receiver, Atom p, MethodEnv* env)
{
    return Number_GS3_toExponential(double(receiver), p, env);
}

String* uint_GS3_toPrecision(uint32_t receiver, Atom p, MethodEnv* env)
{
    return Number_GS3_toPrecision(double(receiver), p, env);
}

String* uint_GS3_toFixed(uint32_t receiver, Atom p, MethodEnv* env)
{
    return Number_GS3_toFixed(double(receiver), p, env);
}

String* uint_closure_toString(Atom receiver, Atom radix, MethodEnv* env)
{
    // The counterpart of int_closure_toString with Kind::Uint and the prototype of uint. Copying
    // one of these lines for another class means changing both arguments together.
    return numberScript(env).prototypeToString(Kind::Uint, receiver, prototypeAtomOf(env, BuiltinClassId::Uint), radix);
}

Atom uint_closure_valueOf(Atom receiver, MethodEnv* env)
{
    return numberScript(env).prototypeValueOf(Kind::Uint, receiver, prototypeAtomOf(env, BuiltinClassId::Uint));
}

// Calls NumberScript exactly as the Number and int versions do; the separate function only gives
// the prototype of uint a method index of its own.
String* uint_closure_toExponential(Atom receiver, Atom p, MethodEnv* env)
{
    return numberScript(env).prototypeToExponential(receiver, p);
}

String* uint_closure_toPrecision(Atom receiver, Atom p, MethodEnv* env)
{
    return numberScript(env).prototypeToPrecision(receiver, p);
}

String* uint_closure_toFixed(Atom receiver, Atom p, MethodEnv* env)
{
    return numberScript(env).prototypeToFixed(receiver, p);
}

Atom uint_cinit(UIntClass* receiver, MethodEnv* env)
{
    // The two bounds take different routes into atoms. Zero can use integer(), but that function
    // takes an int32_t, in which 4294967295 would turn into -1, so the upper bound goes through
    // uintToAtom, and the u suffix makes the literal unsigned from the start.
    return initIntegerClass(env, receiver, integer(0), AvmCore::uintToAtom(4294967295u),
        NumericPrototype { methodIndex_uint_closure_toString, methodIndex_uint_closure_valueOf,
            methodIndex_uint_closure_toExponential, methodIndex_uint_closure_toPrecision,
            methodIndex_uint_closure_toFixed });
}

Atom String_iinit(String* receiver, Atom value, MethodEnv* env)
{
    throwNotImplemented("String_iinit");
}

String* String_GS3_concat(String* receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("String_GS3_concat");
}

ArrayObject* String_GS3_match(String* receiver, Atom pattern, MethodEnv* env)
{
    throwNotImplemented("String_GS3_match");
}

String* String_GS3_replace(String* receiver, Atom pattern, Atom replacement, MethodEnv* env)
{
    throwNotImplemented("String_GS3_replace");
}

int32_t String_GS3_search(String* receiver, Atom pattern, MethodEnv* env)
{
    throwNotImplemented("String_GS3_search");
}

ArrayObject* String_GS3_split(String* receiver, Atom delimiter, Atom limit, MethodEnv* env)
{
    throwNotImplemented("String_GS3_split");
}

String* String_GS3_toLocaleLowerCase(String* receiver, MethodEnv* env)
{
    throwNotImplemented("String_GS3_toLocaleLowerCase");
}

String* String_GS3_toLocaleUpperCase(String* receiver, MethodEnv* env)
{
    throwNotImplemented("String_GS3_toLocaleUpperCase");
}

String* String_GS3_toString(String* receiver, MethodEnv* env)
{
    throwNotImplemented("String_GS3_toString");
}

String* String_GS3_valueOf(String* receiver, MethodEnv* env)
{
    throwNotImplemented("String_GS3_valueOf");
}

String* String_closure_fromCharCode(Atom receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("String_closure_fromCharCode");
}

int32_t String_closure_indexOf(Atom receiver, String* s, double i, MethodEnv* env)
{
    throwNotImplemented("String_closure_indexOf");
}

int32_t String_closure_lastIndexOf(Atom receiver, String* s, double i, MethodEnv* env)
{
    throwNotImplemented("String_closure_lastIndexOf");
}

String* String_closure_charAt(Atom receiver, double i, MethodEnv* env)
{
    throwNotImplemented("String_closure_charAt");
}

double String_closure_charCodeAt(Atom receiver, double i, MethodEnv* env)
{
    throwNotImplemented("String_closure_charCodeAt");
}

String* String_closure_concat(Atom receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("String_closure_concat");
}

int32_t String_closure_localeCompare(Atom receiver, Atom other, MethodEnv* env)
{
    throwNotImplemented("String_closure_localeCompare");
}

ArrayObject* String_closure_match(Atom receiver, Atom pattern, MethodEnv* env)
{
    throwNotImplemented("String_closure_match");
}

String* String_closure_replace(Atom receiver, Atom pattern, Atom replacement, MethodEnv* env)
{
    throwNotImplemented("String_closure_replace");
}

int32_t String_closure_search(Atom receiver, Atom pattern, MethodEnv* env)
{
    throwNotImplemented("String_closure_search");
}

String* String_closure_slice(Atom receiver, double start, double end, MethodEnv* env)
{
    throwNotImplemented("String_closure_slice");
}

ArrayObject* String_closure_split(Atom receiver, Atom delimiter, Atom limit, MethodEnv* env)
{
    throwNotImplemented("String_closure_split");
}

String* String_closure_substring(Atom receiver, double start, double end, MethodEnv* env)
{
    throwNotImplemented("String_closure_substring");
}

String* String_closure_substr(Atom receiver, double start, double length, MethodEnv* env)
{
    throwNotImplemented("String_closure_substr");
}

String* String_closure_toLowerCase(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("String_closure_toLowerCase");
}

String* String_closure_toUpperCase(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("String_closure_toUpperCase");
}

String* String_closure_toString(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("String_closure_toString");
}

Atom String_closure_valueOf(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("String_closure_valueOf");
}

Atom String_cinit(StringClass* receiver, MethodEnv* env)
{
    // The length is 1, for the single value parameter of String_iinit. This constant and
    // fromCharCode go on the class object; everything after them goes on the prototype.
    setClassConstant(env, receiver, "length", integer(1));
    // fromCharCode is a property of the class object that for..in lists.
    installPrototypeFunction(env, receiver, "fromCharCode", methodIndex_String_closure_fromCharCode);
    // From here on the target is the prototype. The hiding at the end is applied to this object
    // alone, which is why fromCharCode, stored on the class object just before, stays visible to
    // enumeration.
    ScriptObject* prototype = receiver->prototypePtr();
    // Holds the thirteen functions that appear under one name and come first in the order of
    // installation. The case conversions are left out because each is stored under two names and
    // needs the function object that the list version discards. Since toString and valueOf are
    // installed after them, those two stand apart as well.
    const PrototypeFunction functions[] = {
        { "indexOf", methodIndex_String_closure_indexOf },
        { "lastIndexOf", methodIndex_String_closure_lastIndexOf },
        { "charAt", methodIndex_String_closure_charAt },
        { "charCodeAt", methodIndex_String_closure_charCodeAt },
        { "concat", methodIndex_String_closure_concat },
        { "localeCompare", methodIndex_String_closure_localeCompare },
        { "match", methodIndex_String_closure_match },
        { "replace", methodIndex_String_closure_replace },
        { "search", methodIndex_String_closure_search },
        { "slice", methodIndex_String_closure_slice },
        { "split", methodIndex_String_closure_split },
        { "substring", methodIndex_String_closure_substring },
        { "substr", methodIndex_String_closure_substr },
    };
    // Each entry becomes a function object on the prototype, in the order of the list. The array
    // is a local, but it is only read during this call.
    installPrototypeFunctions(env, prototype, functions);
    // The locale variants are the same function objects as the plain ones.
    FunctionObject* lower
        = installPrototypeFunction(env, prototype, "toLocaleLowerCase", methodIndex_String_closure_toLowerCase);
    // Both names now lead to String_closure_toLowerCase. A lower-casing that really depends on the
    // locale would need a method of its own and a second install here.
    setPrototypeProperty(env, prototype, "toLowerCase", lower->toAtom());
    FunctionObject* upper
        = installPrototypeFunction(env, prototype, "toLocaleUpperCase", methodIndex_String_closure_toUpperCase);
    // The same sharing for upper case: the object was installed under the locale name, and the
    // plain name receives a reference to it.
    setPrototypeProperty(env, prototype, "toUpperCase", upper->toAtom());
    installPrototypeFunction(env, prototype, "toString", methodIndex_String_closure_toString);
    installPrototypeFunction(env, prototype, "valueOf", methodIndex_String_closure_valueOf);
    // Has to come after the thirteen listed functions and the six names stored one by one. A name
    // stored on the prototype below this line would not be present when the hiding runs.
    dontEnumPrototype(prototype);
    return undefinedAtom;
}

Atom Array_iinit(ArrayObject* receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("Array_iinit");
}

Atom Array_private_set_length(ArrayObject* receiver, Atom value, uint32_t fallback, MethodEnv* env)
{
    throwNotImplemented("Array_private_set_length");
}

String* Array_GS3_join(ArrayObject* receiver, Atom sep, MethodEnv* env)
{
    throwNotImplemented("Array_GS3_join");
}

ArrayObject* Array_GS3_reverse(ArrayObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Array_GS3_reverse");
}

ArrayObject* Array_GS3_concat(ArrayObject* receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("Array_GS3_concat");
}

Atom Array_GS3_shift(ArrayObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Array_GS3_shift");
}

ArrayObject* Array_GS3_slice(ArrayObject* receiver, Atom A, Atom B, MethodEnv* env)
{
    throwNotImplemented("Array_GS3_slice");
}

Atom Array_GS3_splice(ArrayObject* receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("Array_GS3_splice");
}

Atom Array_GS3_sort(ArrayObject* receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("Array_GS3_sort");
}

Atom Array_GS3_sortOn(ArrayObject* receiver, Atom names, Atom options, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("Array_GS3_sortOn");
}

int32_t Array_GS3_indexOf(ArrayObject* receiver, Atom searchElement, Atom fromIndex, MethodEnv* env)
{
    throwNotImplemented("Array_GS3_indexOf");
}

int32_t Array_GS3_lastIndexOf(ArrayObject* receiver, Atom searchElement, Atom fromIndex, MethodEnv* env)
{
    throwNotImplemented("Array_GS3_lastIndexOf");
}

bool Array_GS3_every(ArrayObject* receiver, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("Array_GS3_every");
}

ArrayObject* Array_GS3_filter(ArrayObject* receiver, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("Array_GS3_filter");
}

Atom Array_GS3_forEach(ArrayObject* receiver, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("Array_GS3_forEach");
}

ArrayObject* Array_GS3_map(ArrayObject* receiver, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("Array_GS3_map");
}

bool Array_GS3_some(ArrayObject* receiver, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("Array_GS3_some");
}

String* Array_static_private_join(ArrayClass* receiver, Atom o, Atom sep, MethodEnv* env)
{
    throwNotImplemented("Array_static_private_join");
}

String* Array_closure_join(Atom receiver, Atom sep, MethodEnv* env)
{
    throwNotImplemented("Array_closure_join");
}

Atom Array_closure_pop(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Array_closure_pop");
}

String* Array_closure_toString(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Array_closure_toString");
}

String* Array_closure_toLocaleString(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Array_closure_toLocaleString");
}

uint32_t Array_closure_push(Atom receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("Array_closure_push");
}

Atom Array_closure_reverse(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Array_closure_reverse");
}

ArrayObject* Array_closure_concat(Atom receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("Array_closure_concat");
}

Atom Array_closure_shift(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Array_closure_shift");
}

ArrayObject* Array_closure_slice(Atom receiver, Atom A, Atom B, MethodEnv* env)
{
    throwNotImplemented("Array_closure_slice");
}

uint32_t Array_closure_unshift(Atom receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("Array_closure_unshift");
}

Atom Array_closure_splice(Atom receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("Array_closure_splice");
}

Atom Array_closure_sort(Atom receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("Array_closure_sort");
}

Atom Array_closure_sortOn(Atom receiver, Atom names, Atom options, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("Array_closure_sortOn");
}

int32_t Array_closure_indexOf(Atom receiver, Atom searchElement, Atom fromIndex, MethodEnv* env)
{
    throwNotImplemented("Array_closure_indexOf");
}

int32_t Array_closure_lastIndexOf(Atom receiver, Atom searchElement, Atom fromIndex, MethodEnv* env)
{
    throwNotImplemented("Array_closure_lastIndexOf");
}

bool Array_closure_every(Atom receiver, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("Array_closure_every");
}

ArrayObject* Array_closure_filter(Atom receiver, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("Array_closure_filter");
}

Atom Array_closure_forEach(Atom receiver, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("Array_closure_forEach");
}

ArrayObject* Array_closure_map(Atom receiver, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("Array_closure_map");
}

bool Array_closure_some(Atom receiver, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("Array_closure_some");
}

Atom Array_cinit(ArrayClass* receiver, MethodEnv* env)
{
    // The option bits of the sort functions.
    setClassConstant(env, receiver, "CASEINSENSITIVE", AvmCore::uintToAtom(1));
    // Each option is a separate power of two, so script can combine them with a bitwise or and
    // each can be tested on its own: DESCENDING | NUMERIC is 2 + 16 = 18, which no other
    // combination gives. A further option would have to take an unused bit, starting at 32.
    setClassConstant(env, receiver, "DESCENDING", AvmCore::uintToAtom(2));
    setClassConstant(env, receiver, "UNIQUESORT", AvmCore::uintToAtom(4));
    setClassConstant(env, receiver, "RETURNINDEXEDARRAY", AvmCore::uintToAtom(8));
    setClassConstant(env, receiver, "NUMERIC", AvmCore::uintToAtom(16));
    // The length is 1 even though Array_iinit takes any number of arguments through rest. The
    // language lays down 1 for the Array constructor, so this is not a count of declared
    // parameters as it is for String or Number.
    setClassConstant(env, receiver, "length", integer(1));
    // Twenty functions, each under a single name, so the list covers the whole prototype. Unlike
    // Object and the numeric classes, Array gives toString and toLocaleString a method each, and
    // so script sees two different function objects.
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
    installPrototypeFunctions(env, receiver->prototypePtr(), functions);
    // Without this step, for..in over an array would list these function names along with the
    // indices. It follows the install so that all twenty are covered.
    dontEnumPrototype(receiver->prototypePtr());
    return undefinedAtom;
}

Atom GS3_vec_Vector_iinit(ObjectVectorObject* receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_iinit");
}

// There is nothing to set up for the unspecialised class. The prototype functions belong to the
// four specialisations, each of which installs its own set through initVectorClass, so both
// parameters are left unnamed.
Atom GS3_vec_Vector_cinit(VectorClass*, MethodEnv*)
{
    return undefinedAtom;
}

Atom GS3_vec_Vector_object_iinit(ObjectVectorObject* receiver, uint32_t length, bool fixed, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_iinit");
}

String* GS3_vec_Vector_object_GS3_toString(ObjectVectorObject* receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_GS3_toString");
}

String* GS3_vec_Vector_object_GS3_toLocaleString(ObjectVectorObject* receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_GS3_toLocaleString");
}

String* GS3_vec_Vector_object_GS3_join(ObjectVectorObject* receiver, String* separator, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_GS3_join");
}

Atom GS3_vec_Vector_object_private_concat(ObjectVectorObject* receiver, ArrayObject* items, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_private_concat");
}

bool GS3_vec_Vector_object_GS3_every(
    ObjectVectorObject* receiver, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_GS3_every");
}

Atom GS3_vec_Vector_object_GS3_forEach(
    ObjectVectorObject* receiver, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_GS3_forEach");
}

Atom GS3_vec_Vector_object_GS3_map(
    ObjectVectorObject* receiver, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_GS3_map");
}

bool GS3_vec_Vector_object_GS3_some(ObjectVectorObject* receiver, Atom callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_GS3_some");
}

Atom GS3_vec_Vector_object_private_slice(ObjectVectorObject* receiver, double start, double end, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_private_slice");
}

Atom GS3_vec_Vector_object_private_splice(
    ObjectVectorObject* receiver, Atom start, Atom deleteCount, ArrayObject* items, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_private_splice");
}

uint32_t GS3_vec_Vector_object_private_clamp(
    ObjectVectorObject* receiver, double value, uint32_t length, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_private_clamp");
}

ObjectVectorObject* GS3_vec_Vector_object_GS3_concat(
    ObjectVectorObject* receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_GS3_concat");
}

ObjectVectorObject* GS3_vec_Vector_object_GS3_filter(
    ObjectVectorObject* receiver, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_GS3_filter");
}

ObjectVectorObject* GS3_vec_Vector_object_GS3_reverse(ObjectVectorObject* receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_GS3_reverse");
}

ObjectVectorObject* GS3_vec_Vector_object_GS3_slice(
    ObjectVectorObject* receiver, double start, double end, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_GS3_slice");
}

ObjectVectorObject* GS3_vec_Vector_object_GS3_sort(ObjectVectorObject* receiver, Atom sortBehavior, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_GS3_sort");
}

ObjectVectorObject* GS3_vec_Vector_object_GS3_splice(
    ObjectVectorObject* receiver, double start, double deleteCount, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_GS3_splice");
}

double GS3_vec_Vector_object_GS3_indexOf(
    ObjectVectorObject* receiver, Atom searchElement, double fromIndex, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_GS3_indexOf");
}

double GS3_vec_Vector_object_GS3_lastIndexOf(
    ObjectVectorObject* receiver, Atom searchElement, double fromIndex, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_GS3_lastIndexOf");
}

ObjectVectorObject* GS3_vec_Vector_object_static_private_castToThisType(
    ObjectVectorClass* receiver, Atom value, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_static_private_castToThisType");
}

uint32_t GS3_vec_Vector_object_closure_push(Atom receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_closure_push");
}

Atom GS3_vec_Vector_object_closure_toString(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_closure_toString");
}

Atom GS3_vec_Vector_object_closure_toLocaleString(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_closure_toLocaleString");
}

Atom GS3_vec_Vector_object_closure_join(Atom receiver, Atom separator, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_closure_join");
}

Atom GS3_vec_Vector_object_closure_concat(Atom receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_closure_concat");
}

bool GS3_vec_Vector_object_closure_every(Atom receiver, Atom callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_closure_every");
}

bool GS3_vec_Vector_object_closure_some(Atom receiver, Atom callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_closure_some");
}

Atom GS3_vec_Vector_object_closure_forEach(Atom receiver, Atom callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_closure_forEach");
}

Atom GS3_vec_Vector_object_closure_filter(Atom receiver, Atom callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_closure_filter");
}

Atom GS3_vec_Vector_object_closure_map(Atom receiver, Atom callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_closure_map");
}

Atom GS3_vec_Vector_object_closure_indexOf(Atom receiver, Atom searchElement, Atom fromIndex, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_closure_indexOf");
}

Atom GS3_vec_Vector_object_closure_lastIndexOf(Atom receiver, Atom searchElement, Atom fromIndex, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_closure_lastIndexOf");
}

Atom GS3_vec_Vector_object_closure_pop(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_closure_pop");
}

Atom GS3_vec_Vector_object_closure_shift(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_closure_shift");
}

Atom GS3_vec_Vector_object_closure_reverse(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_closure_reverse");
}

Atom GS3_vec_Vector_object_closure_slice(Atom receiver, Atom start, Atom end, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_closure_slice");
}

Atom GS3_vec_Vector_object_closure_sort(Atom receiver, Atom comparefn, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_closure_sort");
}

Atom GS3_vec_Vector_object_closure_splice(
    Atom receiver, Atom start, Atom deleteCount, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_closure_splice");
}

Atom GS3_vec_Vector_object_closure_unshift(Atom receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_object_closure_unshift");
}

Atom GS3_vec_Vector_object_cinit(ObjectVectorClass* receiver, MethodEnv* env)
{
    // The push index of the object specialisation is the base to which the table's offsets are
    // added. It has to be the one of this very class; its layout is tied to that of int by the
    // unshift check next to the table.
    return initVectorClass(env, receiver, methodIndex_GS3_vec_Vector_object_closure_push);
}

Atom GS3_vec_Vector_int_iinit(IntVectorObject* receiver, uint32_t length, bool fixed, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_iinit");
}

String* GS3_vec_Vector_int_GS3_toString(IntVectorObject* receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_GS3_toString");
}

String* GS3_vec_Vector_int_GS3_toLocaleString(IntVectorObject* receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_GS3_toLocaleString");
}

String* GS3_vec_Vector_int_GS3_join(IntVectorObject* receiver, String* separator, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_GS3_join");
}

Atom GS3_vec_Vector_int_private_concat(IntVectorObject* receiver, ArrayObject* items, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_private_concat");
}

bool GS3_vec_Vector_int_GS3_every(
    IntVectorObject* receiver, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_GS3_every");
}

Atom GS3_vec_Vector_int_GS3_forEach(
    IntVectorObject* receiver, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_GS3_forEach");
}

Atom GS3_vec_Vector_int_GS3_map(
    IntVectorObject* receiver, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_GS3_map");
}

bool GS3_vec_Vector_int_GS3_some(IntVectorObject* receiver, Atom callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_GS3_some");
}

Atom GS3_vec_Vector_int_private_slice(IntVectorObject* receiver, double start, double end, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_private_slice");
}

Atom GS3_vec_Vector_int_private_splice(
    IntVectorObject* receiver, Atom start, Atom deleteCount, ArrayObject* items, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_private_splice");
}

uint32_t GS3_vec_Vector_int_private_clamp(IntVectorObject* receiver, double value, uint32_t length, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_private_clamp");
}

IntVectorObject* GS3_vec_Vector_int_GS3_concat(
    IntVectorObject* receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_GS3_concat");
}

IntVectorObject* GS3_vec_Vector_int_GS3_filter(
    IntVectorObject* receiver, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_GS3_filter");
}

IntVectorObject* GS3_vec_Vector_int_GS3_reverse(IntVectorObject* receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_GS3_reverse");
}

IntVectorObject* GS3_vec_Vector_int_GS3_slice(IntVectorObject* receiver, double start, double end, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_GS3_slice");
}

IntVectorObject* GS3_vec_Vector_int_GS3_sort(IntVectorObject* receiver, Atom sortBehavior, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_GS3_sort");
}

IntVectorObject* GS3_vec_Vector_int_GS3_splice(
    IntVectorObject* receiver, double start, double deleteCount, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_GS3_splice");
}

double GS3_vec_Vector_int_GS3_indexOf(
    IntVectorObject* receiver, int32_t searchElement, double fromIndex, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_GS3_indexOf");
}

double GS3_vec_Vector_int_GS3_lastIndexOf(
    IntVectorObject* receiver, int32_t searchElement, double fromIndex, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_GS3_lastIndexOf");
}

IntVectorObject* GS3_vec_Vector_int_static_private_castToThisType(
    IntVectorClass* receiver, Atom value, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_static_private_castToThisType");
}

uint32_t GS3_vec_Vector_int_closure_push(Atom receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_closure_push");
}

Atom GS3_vec_Vector_int_closure_toString(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_closure_toString");
}

Atom GS3_vec_Vector_int_closure_toLocaleString(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_closure_toLocaleString");
}

Atom GS3_vec_Vector_int_closure_join(Atom receiver, Atom separator, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_closure_join");
}

Atom GS3_vec_Vector_int_closure_concat(Atom receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_closure_concat");
}

bool GS3_vec_Vector_int_closure_every(Atom receiver, Atom callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_closure_every");
}

bool GS3_vec_Vector_int_closure_some(Atom receiver, Atom callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_closure_some");
}

Atom GS3_vec_Vector_int_closure_forEach(Atom receiver, Atom callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_closure_forEach");
}

Atom GS3_vec_Vector_int_closure_filter(Atom receiver, Atom callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_closure_filter");
}

Atom GS3_vec_Vector_int_closure_map(Atom receiver, Atom callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_closure_map");
}

Atom GS3_vec_Vector_int_closure_indexOf(Atom receiver, Atom searchElement, Atom fromIndex, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_closure_indexOf");
}

Atom GS3_vec_Vector_int_closure_lastIndexOf(Atom receiver, Atom searchElement, Atom fromIndex, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_closure_lastIndexOf");
}

Atom GS3_vec_Vector_int_closure_pop(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_closure_pop");
}

Atom GS3_vec_Vector_int_closure_shift(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_closure_shift");
}

Atom GS3_vec_Vector_int_closure_reverse(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_closure_reverse");
}

Atom GS3_vec_Vector_int_closure_slice(Atom receiver, Atom start, Atom end, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_closure_slice");
}

Atom GS3_vec_Vector_int_closure_sort(Atom receiver, Atom comparefn, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_closure_sort");
}

Atom GS3_vec_Vector_int_closure_splice(
    Atom receiver, Atom start, Atom deleteCount, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_closure_splice");
}

Atom GS3_vec_Vector_int_closure_unshift(Atom receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_int_closure_unshift");
}

Atom GS3_vec_Vector_int_cinit(IntVectorClass* receiver, MethodEnv* env)
{
    // The offsets were computed from this same push index, so adding them back yields exactly the
    // int methods that the table names.
    return initVectorClass(env, receiver, methodIndex_GS3_vec_Vector_int_closure_push);
}

Atom GS3_vec_Vector_uint_iinit(UIntVectorObject* receiver, uint32_t length, bool fixed, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_iinit");
}

String* GS3_vec_Vector_uint_GS3_toString(UIntVectorObject* receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_GS3_toString");
}

String* GS3_vec_Vector_uint_GS3_toLocaleString(UIntVectorObject* receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_GS3_toLocaleString");
}

String* GS3_vec_Vector_uint_GS3_join(UIntVectorObject* receiver, String* separator, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_GS3_join");
}

Atom GS3_vec_Vector_uint_private_concat(UIntVectorObject* receiver, ArrayObject* items, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_private_concat");
}

bool GS3_vec_Vector_uint_GS3_every(
    UIntVectorObject* receiver, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_GS3_every");
}

Atom GS3_vec_Vector_uint_GS3_forEach(
    UIntVectorObject* receiver, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_GS3_forEach");
}

Atom GS3_vec_Vector_uint_GS3_map(
    UIntVectorObject* receiver, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_GS3_map");
}

bool GS3_vec_Vector_uint_GS3_some(UIntVectorObject* receiver, Atom callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_GS3_some");
}

Atom GS3_vec_Vector_uint_private_slice(UIntVectorObject* receiver, double start, double end, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_private_slice");
}

Atom GS3_vec_Vector_uint_private_splice(
    UIntVectorObject* receiver, Atom start, Atom deleteCount, ArrayObject* items, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_private_splice");
}

uint32_t GS3_vec_Vector_uint_private_clamp(
    UIntVectorObject* receiver, double value, uint32_t length, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_private_clamp");
}

UIntVectorObject* GS3_vec_Vector_uint_GS3_concat(
    UIntVectorObject* receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_GS3_concat");
}

UIntVectorObject* GS3_vec_Vector_uint_GS3_filter(
    UIntVectorObject* receiver, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_GS3_filter");
}

UIntVectorObject* GS3_vec_Vector_uint_GS3_reverse(UIntVectorObject* receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_GS3_reverse");
}

UIntVectorObject* GS3_vec_Vector_uint_GS3_slice(
    UIntVectorObject* receiver, double start, double end, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_GS3_slice");
}

UIntVectorObject* GS3_vec_Vector_uint_GS3_sort(UIntVectorObject* receiver, Atom sortBehavior, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_GS3_sort");
}

UIntVectorObject* GS3_vec_Vector_uint_GS3_splice(
    UIntVectorObject* receiver, double start, double deleteCount, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_GS3_splice");
}

double GS3_vec_Vector_uint_GS3_indexOf(
    UIntVectorObject* receiver, uint32_t searchElement, double fromIndex, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_GS3_indexOf");
}

double GS3_vec_Vector_uint_GS3_lastIndexOf(
    UIntVectorObject* receiver, uint32_t searchElement, double fromIndex, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_GS3_lastIndexOf");
}

UIntVectorObject* GS3_vec_Vector_uint_static_private_castToThisType(
    UIntVectorClass* receiver, Atom value, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_static_private_castToThisType");
}

uint32_t GS3_vec_Vector_uint_closure_push(Atom receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_closure_push");
}

Atom GS3_vec_Vector_uint_closure_toString(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_closure_toString");
}

Atom GS3_vec_Vector_uint_closure_toLocaleString(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_closure_toLocaleString");
}

Atom GS3_vec_Vector_uint_closure_join(Atom receiver, Atom separator, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_closure_join");
}

Atom GS3_vec_Vector_uint_closure_concat(Atom receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_closure_concat");
}

bool GS3_vec_Vector_uint_closure_every(Atom receiver, Atom callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_closure_every");
}

bool GS3_vec_Vector_uint_closure_some(Atom receiver, Atom callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_closure_some");
}

Atom GS3_vec_Vector_uint_closure_forEach(Atom receiver, Atom callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_closure_forEach");
}

Atom GS3_vec_Vector_uint_closure_filter(Atom receiver, Atom callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_closure_filter");
}

Atom GS3_vec_Vector_uint_closure_map(Atom receiver, Atom callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_closure_map");
}

Atom GS3_vec_Vector_uint_closure_indexOf(Atom receiver, Atom searchElement, Atom fromIndex, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_closure_indexOf");
}

Atom GS3_vec_Vector_uint_closure_lastIndexOf(Atom receiver, Atom searchElement, Atom fromIndex, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_closure_lastIndexOf");
}

Atom GS3_vec_Vector_uint_closure_pop(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_closure_pop");
}

Atom GS3_vec_Vector_uint_closure_shift(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_closure_shift");
}

Atom GS3_vec_Vector_uint_closure_reverse(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_closure_reverse");
}

Atom GS3_vec_Vector_uint_closure_slice(Atom receiver, Atom start, Atom end, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_closure_slice");
}

Atom GS3_vec_Vector_uint_closure_sort(Atom receiver, Atom comparefn, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_closure_sort");
}

Atom GS3_vec_Vector_uint_closure_splice(
    Atom receiver, Atom start, Atom deleteCount, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_closure_splice");
}

Atom GS3_vec_Vector_uint_closure_unshift(Atom receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_uint_closure_unshift");
}

Atom GS3_vec_Vector_uint_cinit(UIntVectorClass* receiver, MethodEnv* env)
{
    // Takes the offsets measured on int and applies them from uint's own push onwards. This holds
    // as long as both classes declare their prototype functions in the same order, which the sort
    // check next to the table tests at compile time.
    return initVectorClass(env, receiver, methodIndex_GS3_vec_Vector_uint_closure_push);
}

Atom GS3_vec_Vector_double_iinit(DoubleVectorObject* receiver, uint32_t length, bool fixed, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_iinit");
}

String* GS3_vec_Vector_double_GS3_toString(DoubleVectorObject* receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_GS3_toString");
}

String* GS3_vec_Vector_double_GS3_toLocaleString(DoubleVectorObject* receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_GS3_toLocaleString");
}

String* GS3_vec_Vector_double_GS3_join(DoubleVectorObject* receiver, String* separator, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_GS3_join");
}

Atom GS3_vec_Vector_double_private_concat(DoubleVectorObject* receiver, ArrayObject* items, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_private_concat");
}

bool GS3_vec_Vector_double_GS3_every(
    DoubleVectorObject* receiver, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_GS3_every");
}

Atom GS3_vec_Vector_double_GS3_forEach(
    DoubleVectorObject* receiver, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_GS3_forEach");
}

Atom GS3_vec_Vector_double_GS3_map(
    DoubleVectorObject* receiver, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_GS3_map");
}

bool GS3_vec_Vector_double_GS3_some(DoubleVectorObject* receiver, Atom callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_GS3_some");
}

Atom GS3_vec_Vector_double_private_slice(DoubleVectorObject* receiver, double start, double end, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_private_slice");
}

Atom GS3_vec_Vector_double_private_splice(
    DoubleVectorObject* receiver, Atom start, Atom deleteCount, ArrayObject* items, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_private_splice");
}

uint32_t GS3_vec_Vector_double_private_clamp(
    DoubleVectorObject* receiver, double value, uint32_t length, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_private_clamp");
}

DoubleVectorObject* GS3_vec_Vector_double_GS3_concat(
    DoubleVectorObject* receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_GS3_concat");
}

DoubleVectorObject* GS3_vec_Vector_double_GS3_filter(
    DoubleVectorObject* receiver, FunctionObject* callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_GS3_filter");
}

DoubleVectorObject* GS3_vec_Vector_double_GS3_reverse(DoubleVectorObject* receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_GS3_reverse");
}

DoubleVectorObject* GS3_vec_Vector_double_GS3_slice(
    DoubleVectorObject* receiver, double start, double end, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_GS3_slice");
}

DoubleVectorObject* GS3_vec_Vector_double_GS3_sort(DoubleVectorObject* receiver, Atom sortBehavior, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_GS3_sort");
}

DoubleVectorObject* GS3_vec_Vector_double_GS3_splice(
    DoubleVectorObject* receiver, double start, double deleteCount, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_GS3_splice");
}

double GS3_vec_Vector_double_GS3_indexOf(
    DoubleVectorObject* receiver, double searchElement, double fromIndex, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_GS3_indexOf");
}

double GS3_vec_Vector_double_GS3_lastIndexOf(
    DoubleVectorObject* receiver, double searchElement, double fromIndex, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_GS3_lastIndexOf");
}

DoubleVectorObject* GS3_vec_Vector_double_static_private_castToThisType(
    DoubleVectorClass* receiver, Atom value, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_static_private_castToThisType");
}

uint32_t GS3_vec_Vector_double_closure_push(Atom receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_closure_push");
}

Atom GS3_vec_Vector_double_closure_toString(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_closure_toString");
}

Atom GS3_vec_Vector_double_closure_toLocaleString(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_closure_toLocaleString");
}

Atom GS3_vec_Vector_double_closure_join(Atom receiver, Atom separator, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_closure_join");
}

Atom GS3_vec_Vector_double_closure_concat(Atom receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_closure_concat");
}

bool GS3_vec_Vector_double_closure_every(Atom receiver, Atom callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_closure_every");
}

bool GS3_vec_Vector_double_closure_some(Atom receiver, Atom callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_closure_some");
}

Atom GS3_vec_Vector_double_closure_forEach(Atom receiver, Atom callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_closure_forEach");
}

Atom GS3_vec_Vector_double_closure_filter(Atom receiver, Atom callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_closure_filter");
}

Atom GS3_vec_Vector_double_closure_map(Atom receiver, Atom callback, Atom thisObject, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_closure_map");
}

Atom GS3_vec_Vector_double_closure_indexOf(Atom receiver, Atom searchElement, Atom fromIndex, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_closure_indexOf");
}

Atom GS3_vec_Vector_double_closure_lastIndexOf(Atom receiver, Atom searchElement, Atom fromIndex, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_closure_lastIndexOf");
}

Atom GS3_vec_Vector_double_closure_pop(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_closure_pop");
}

Atom GS3_vec_Vector_double_closure_shift(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_closure_shift");
}

Atom GS3_vec_Vector_double_closure_reverse(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_closure_reverse");
}

Atom GS3_vec_Vector_double_closure_slice(Atom receiver, Atom start, Atom end, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_closure_slice");
}

Atom GS3_vec_Vector_double_closure_sort(Atom receiver, Atom comparefn, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_closure_sort");
}

Atom GS3_vec_Vector_double_closure_splice(
    Atom receiver, Atom start, Atom deleteCount, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_closure_splice");
}

Atom GS3_vec_Vector_double_closure_unshift(Atom receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("GS3_vec_Vector_double_closure_unshift");
}

Atom GS3_vec_Vector_double_cinit(DoubleVectorClass* receiver, MethodEnv* env)
{
    // Same scheme as the other specialisations, with double's push as the base; here the map check
    // guards the layout. A fifth specialisation would need a call like this one, the same order of
    // declarations and a check of its own.
    return initVectorClass(env, receiver, methodIndex_GS3_vec_Vector_double_closure_push);
}

Atom MethodClosure_iinit(MethodClosure* receiver, MethodEnv* env)
{
    // Only Object's constructor, which does nothing: method closures are made natively.
    return undefinedAtom;
}

// The prototype comes from a static function that gets neither the receiver nor the environment,
// so the answer does not depend on which method closure is asked.
Atom MethodClosure_get_prototype(MethodClosure* receiver, MethodEnv* env)
{
    return ObjectScript::methodClosurePrototype();
}

Atom MethodClosure_set_prototype(MethodClosure* receiver, Atom p, MethodEnv* env)
{
    // No return statement follows, although the function is declared to return an atom. That is
    // valid only because this call does not come back. If setMethodClosurePrototype were changed
    // to return normally, control would run off the end of the function, which is undefined
    // behaviour in C++.
    ObjectScript(env->toplevel()).setMethodClosurePrototype(p);
}

// Sets no constants and installs no functions. The prototype property is answered by the getter
// and setter above, so it needs no setup either.
Atom MethodClosure_cinit(MethodClosureClass* receiver, MethodEnv* env)
{
    return undefinedAtom;
}

XMLObject* pondrak_describeType(ScriptObject* receiver, Atom value, uint32_t flags, MethodEnv* env)
{
    throwNotImplemented("pondrak_describeType");
}

Atom pondrak_internal_describeTraits(ScriptObject* receiver, XMLObject* x, Atom o, MethodEnv* env)
{
    throwNotImplemented("pondrak_internal_describeTraits");
}

Atom pondrak_internal_finish(ScriptObject* receiver, XMLObject* x, Atom o, MethodEnv* env)
{
    throwNotImplemented("pondrak_internal_finish");
}

Atom pondrak_internal_describeMetadata(ScriptObject* receiver, XMLObject* x, ArrayObject* a, MethodEnv* env)
{
    throwNotImplemented("pondrak_internal_describeMetadata");
}

Atom pondrak_internal_describeParams(ScriptObject* receiver, XMLObject* x, Atom o, MethodEnv* env)
{
    throwNotImplemented("pondrak_internal_describeParams");
}

namespace {

// The describeType templates, in the order the top level builds them, each from its text.
struct DescribeTemplate {
    // The name under which the finished XML object is stored on the script object.
    const char* slot;
    // The XML source, which is handed to the XML constructor as a string when Builtin_script_init
    // runs; until then a template is nothing but this text.
    const char* text;
};
// Twelve elements with neither attributes nor content. The order matters because the objects are
// built and stored one after another in this sequence.
constexpr DescribeTemplate kDescribeTemplates[] = {
    { "extendsXml", "<extendsClass/>" },
    { "implementsXml", "<implementsInterface/>" },
    { "constructorXml", "<constructor/>" },
    { "constantXml", "<constant/>" },
    { "variableXml", "<variable/>" },
    { "accessorXml", "<accessor/>" },
    { "methodXml", "<method/>" },
    { "parameterXml", "<parameter/>" },
    { "metadataXml", "<metadata/>" },
    { "argXml", "<arg/>" },
    { "typeXml", "<type/>" },
    { "factoryXml", "<factory/>" },
};

// Pairs the name of a describeType option with its bit, so that the whole set can be defined on
// the script object in one loop.
struct DescribeFlag {
    const char* name;
    // One single bit per option, so that options can be added up in the flags argument.
    uint32_t value;
};
// Eleven flags on the bits 1 to 1024 with no gaps, so every sum stands for exactly one choice of
// options: INCLUDE_BASES with INCLUDE_METHODS is 2 + 32 = 34. A new flag would take 2048, and the
// combined constant below would have to be changed by hand to include it.
constexpr DescribeFlag kDescribeFlags[] = {
    { "HIDE_NSURI_METHODS", 1 },
    { "INCLUDE_BASES", 2 },
    { "INCLUDE_INTERFACES", 4 },
    { "INCLUDE_VARIABLES", 8 },
    { "INCLUDE_ACCESSORS", 16 },
    { "INCLUDE_METHODS", 32 },
    { "INCLUDE_METADATA", 64 },
    { "INCLUDE_CONSTRUCTOR", 128 },
    { "INCLUDE_TRAITS", 256 },
    { "USE_ITRAITS", 512 },
    { "HIDE_OBJECT", 1024 },
};
// Every flag but USE_ITRAITS.
constexpr uint32_t kGlimt10Flags = 1535;

// The classes the top level creates after Object, in order, each over Object except
// MethodClosure, which extends Function.
constexpr uint32_t kTopLevelClasses[] = {
    classIndex_Class,
    classIndex_Function,
    classIndex_MethodClosure,
    classIndex_Namespace,
    classIndex_Boolean,
    classIndex_Number,
    classIndex_int,
    classIndex_uint,
    classIndex_String,
    classIndex_Array,
    classIndex_GS3_vec_Vector,
    classIndex_GS3_vec_Vector_object,
    classIndex_GS3_vec_Vector_int,
    classIndex_GS3_vec_Vector_uint,
    classIndex_GS3_vec_Vector_double,
};

// A public definition of another script, its script initialized first when it has not run.
Atom publicDefinition(MethodEnv* env, const char* name)
{
    // The core is needed twice in the next line, for the public namespace and for interning the
    // name.
    AvmCore* core = env->toplevel()->core();
    // Looks the name up in the public namespace only, so a definition of the same name in another
    // namespace is not what is asked for. The Multiname lives on the stack and is passed by
    // address, which is enough for a lookup that ends within this function.
    Multiname multiname(core->findPublicNamespace(), core->internConstantStringLatin1(name), true);
    // Works in two steps. findDefinition yields the object that holds the definition, not the
    // definition itself, and the property of the same name is then read from that object. This is
    // why name is used both in the Multiname and here.
    return getPublicProperty(env, env->findDefinition(&multiname)->toAtom(), name);
}

} // namespace

// Fills the script's global object, which is the receiver, in a fixed order: simple constants,
// then the classes, then the XML templates, and finally the combined flags. The classes have to
// come before the templates, because building XML objects runs code from another script, which may
// itself use Object, String and the others.
Atom Builtin_script_init(ScriptObject* receiver, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    // The namespace is an object and not a number, so it is turned into an atom before it is
    // stored.
    setClassConstant(env, receiver, "GS3", gs3Namespace(env)->toAtom());
    setClassConstant(env, receiver, "NaN", double(NAN));
    setClassConstant(env, receiver, "Infinity", double(INFINITY));
    // In this language undefined is an ordinary global name and not a keyword, so it has to be
    // defined like any other constant, with the undefined value as its content.
    setClassConstant(env, receiver, "undefined", undefinedAtom);
    // Each flag becomes a global constant with its own bit as an unsigned value. The loop only
    // needs numbers, so it does not depend on any class and can run before they are created.
    for (const DescribeFlag& flag : kDescribeFlags)
        setClassConstant(env, receiver, flag.name, AvmCore::uintToAtom(flag.value));

    // Object is the root of the class hierarchy, so it is the one class made with a null base. It
    // is created ahead of the loop because the loop needs it as the base of nearly everything
    // else.
    ClassClosure* object = createScriptClass(env, receiver, classIndex_Object, nullptr);
    // Stays null until the loop has created Function. MethodClosure reads it as its base, so
    // Function has to stand before MethodClosure in kTopLevelClasses; with the order reversed,
    // MethodClosure would be created without a base, like Object.
    ClassClosure* function = nullptr;
    // Traced through the start of the list: Class gets Object as its base; Function gets Object
    // too and is then remembered; MethodClosure gets the remembered Function; Namespace and all
    // later entries get Object again. A new class that extends something other than Object needs a
    // case of its own here.
    for (uint32_t classIndex : kTopLevelClasses) {
        ClassClosure* base = classIndex == classIndex_MethodClosure ? function : object;
        // The base must be a finished class object at this point, so a class can only follow its
        // base in the list.
        ClassClosure* made = createScriptClass(env, receiver, classIndex, base);
        // Function is the only class made in the loop that serves as a base later on, so it is the
        // only one whose pointer is kept.
        if (classIndex == classIndex_Function)
            function = made;
    }

    // The templates are XML objects: the first use of this script initializes XML's.
    Atom xmlClass = publicDefinition(env, "XML");
    // Each template is built once, when this script is initialized, and is then held by the global
    // object. Code that reads a slot gets a reference to that one object, so anyone adding
    // attributes or children has to work on a copy, or the change shows up in every later use.
    for (const DescribeTemplate& entry : kDescribeTemplates) {
        // The argument array follows the calling convention in which slot 0 is the receiver, here
        // the XML class itself, and the real arguments start at slot 1. The count passed below is
        // therefore 2, although the constructor gets a single argument, the source text.
        Atom text[2] = { xmlClass, core->internConstantStringLatin1(entry.text)->toAtom() };
        MethodFrame frame;
        // The call goes through the interface for compiled code, which expects a frame telling it
        // who is calling. The field can hold either of two kinds of pointer and is an integer for
        // that reason, hence the reinterpret_cast of the environment.
        frame.envOrCodeContext = reinterpret_cast<uintptr_t>(env);
        // Does the same as new XML(text) in script, and stores the result under the slot's name.
        // The frame and the argument array are locals of the loop body, so they last for the whole
        // call and are made afresh for the next template.
        setClassConstant(env, receiver, entry.slot, aotConstruct(&frame, xmlClass, 2, text));
    }
    // The value follows from the flag table: all eleven bits add up to 2047, and taking away
    // USE_ITRAITS, which is 512, leaves 1535. It is kept as a literal and not computed, so it has
    // to be adjusted together with the table.
    setClassConstant(env, receiver, "GLIMT10_FLAGS", AvmCore::uintToAtom(kGlimt10Flags));
    return undefinedAtom;
}

} // namespace pondrak::corelib
