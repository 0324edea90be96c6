// The compiled methods of the core library's script Date.gs.

#include "abc/corelib.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Date/DateNatives.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace pondrak::corelib {

namespace {

// The prototype functions in the order the class initializer installs them, which is the
// order the class declares them in from setTime.
constexpr const char* kDatePrototypeFunctions[] = {
    "setTime",
    "valueOf",
    "toString",
    "toDateString",
    "toTimeString",
    "toLocaleString",
    "toLocaleDateString",
    "toLocaleTimeString",
    "toUTCString",
    "toJSON",
    "getUTCFullYear",
    "getUTCMonth",
    "getUTCDate",
    "getUTCDay",
    "getUTCHours",
    "getUTCMinutes",
    "getUTCSeconds",
    "getUTCMilliseconds",
    "getFullYear",
    "getMonth",
    "getDate",
    "getDay",
    "getHours",
    "getMinutes",
    "getSeconds",
    "getMilliseconds",
    "getTimezoneOffset",
    "getTime",
    "setFullYear",
    "setMonth",
    "setDate",
    "setHours",
    "setMinutes",
    "setSeconds",
    "setMilliseconds",
    "setUTCFullYear",
    "setUTCMonth",
    "setUTCDate",
    "setUTCHours",
    "setUTCMinutes",
    "setUTCSeconds",
    "setUTCMilliseconds",
};
// The class initializer pairs names with method indices by position, so the two must have the same
// length: 42 names here, and 42 indices from setTime to setUTCMilliseconds. The check compares
// only the counts. Two names swapped in the table still compile, and each then installs the
// other's function, so a new entry has to go at the place its closure has in the class.
static_assert(methodIndex_Date_closure_setUTCMilliseconds - methodIndex_Date_closure_setTime + 1
    == std::size(kDatePrototypeFunctions));

// The receiver of a prototype function as a date: TypeError 1034 for anything else.
DateObject* dateOf(MethodEnv* env, Atom receiver)
{
    // The tag is tested first because atomToScriptObject only makes sense for an atom that holds
    // an object. The dynamic_cast then accepts a DateObject or anything derived from it and
    // answers null for other objects, which fall through to the same error as numbers and strings.
    if (isObjectAtom(receiver)) {
        if (auto* date = dynamic_cast<DateObject*>(atomToScriptObject(receiver)))
            return date;
    }
    AvmCore* core = env->toplevel()->core();
    // No return follows, so this function relies on throwTypeError not coming back. Callers use
    // the result without a null check for the same reason. The two strings are the arguments of
    // the message: the offending value, then the expected type.
    env->toplevel()->throwTypeError(
        kCheckTypeFailedError, core->atomToErrorString(receiver), core->newConstantStringLatin1("Date"));
}

// A GS3 method of the date called through its dispatch table, so that a subclass's override
// answers: argv[0] is the receiver, the arguments follow.
Atom callGS3(MethodEnv* env, DateObject* date, const char* name, int32_t argc, Atom* argv)
{
    // Through the date's dispatch table, so that a subclass's override is the one called.
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    // The name is looked up in the GS3 namespace rather than among public names, so the call
    // reaches the class's method and not the prototype function of the same name. Every caller
    // here passes a string literal, mostly one that a macro made from a method name.
    Multiname method(gs3Namespace(env), core->internConstantStringLatin1(name), true);
    // The receiver reaches callProperty as an atom of its own. The callers here do not store the
    // date in argv[0]; they only keep that slot free in front of the arguments.
    Atom receiver = date->toAtom();
    VTable* vtable = toplevel->vtableOf(receiver);
    // argc counts the arguments without the receiver slot, so argv holds argc + 1 atoms. Setting
    // month to 5 arrives as argc 1 with the 5 in argv[1]. The binding is searched in the date's
    // own type, which for a subclass instance is the subclass. An override may answer any kind of
    // value, so callers that must return a number or a string convert the result themselves.
    return toplevel->callProperty(
        receiver, method, argc, argv, vtable, toplevel->getBindingForCall(date->traits(), method));
}

// The form for methods without arguments, used by the property getters, the text closures and
// toJSON. Reading fullYear, for example, runs Date_get_fullYear, which calls getFullYear through
// here and converts the answer to a number.
Atom callGS3(MethodEnv* env, DateObject* date, const char* name)
{
    Atom argv[1];
    // The count is 0 although the array has one element: the receiver slot is never counted.
    return callGS3(env, date, name, 0, argv);
}

// The same with the arguments a function received, as apply would pass them.
double applyGS3(MethodEnv* env, DateObject* date, const char* name, const Atom* arguments, uint32_t count)
{
    // One slot more than the arguments, for the receiver. The count is widened before the addition
    // so that the sum is made in size_t and not in 32 bits.
    std::vector<Atom> argv(size_t(count) + 1);
    // The caller has already stepped over the receiver in its arguments area, so arguments[0] is
    // the first real argument and lands in argv[1]. For setHours called with 10 and 30, count is
    // 2, argv has 3 slots, and slots 1 and 2 hold 10 and 30. With no arguments nothing is copied
    // and the method is called with a count of 0.
    std::copy(arguments, arguments + count, argv.begin() + 1);
    // The built-in set methods answer a double, but an override can answer something else. The
    // conversion gives the closure the number its signature promises.
    return env->toplevel()->core()->atomToNumber(callGS3(env, date, name, int32_t(count), argv.data()));
}

// Turns the answer of a text method into the String the text closures must return, since an
// override reached through callGS3 is not bound to answer a string.
String* textOf(MethodEnv* env, Atom value)
{
    return env->toplevel()->core()->atomToString(value);
}

} // namespace

// Runs as the class's static initializer: it gives the class object its length and fills the
// prototype that date instances inherit from. The closures installed here take any receiver and
// check it with dateOf, unlike the GS3 methods, which get a DateObject from the start.
Atom Date_cinit(DateClass* receiver, MethodEnv* env)
{
    // Seven matches the number of arguments that Date_iinit declares, from the year down to the
    // milliseconds.
    setClassConstant(env, receiver, "length", AvmCore::intToAtom(7));
    ScriptObject* prototype = receiver->prototypePtr();
    // Start of a run of consecutive method indices that advances in step with the name table:
    // valueOf, the second name, gets this index plus 1, and toJSON, the tenth, gets it plus 9.
    uint32_t method = methodIndex_Date_closure_setTime;
    for (const char* name : kDatePrototypeFunctions)
        installPrototypeFunction(env, prototype, name, method++);
    // Comes after the loop, so that the prototype already holds all of its functions when it is
    // handed over.
    dontEnumPrototype(prototype);
    return undefinedAtom;
}

// The initializer of the script that defines Date. The receiver is the script's global object,
// where the new class belongs.
Atom Date_script_init(ScriptObject* receiver, MethodEnv* env)
{
    // The base class object has to be at hand before the class is created, because Date extends
    // Object directly.
    ClassClosure* object = builtinClassOf(env, BuiltinClassId::Object);
    createScriptClass(env, receiver, classIndex_Date, object);
    return undefinedAtom;
}

} // namespace pondrak::corelib

namespace pondrak::corelib {

// The seven arguments are unnamed because nothing here reads them. They stay in the signature,
// which has to match the method's declaration, and a change to how a date is built from its
// arguments does not belong in this body.
Atom Date_iinit(DateObject*, Atom, Atom, Atom, Atom, Atom, Atom, Atom, MethodEnv*)
{
    // The class object's construct made the date; Object's constructor does nothing.
    return undefinedAtom;
}

// Unlike the set methods generated below, this one takes exactly one value and converts it to a
// number before the native sees it. The others hand over the raw atoms and their count, as their
// trailing arguments may be absent.
double Date_GS3_setTime(DateObject* receiver, Atom t, MethodEnv* env)
{
    return receiver->_setTime(env->toplevel()->core()->atomToNumber(t));
}

// The text forms, each a layout of _toString.
#define GLIMT_DATE_TEXT_FORMS(X)                                                                                       \
    X(toString, 0)                                                                                                     \
    X(toDateString, 1)                                                                                                 \
    X(toTimeString, 2)                                                                                                 \
    X(toLocaleString, 3)                                                                                               \
    X(toLocaleDateString, 4)                                                                                           \
    X(toLocaleTimeString, 5)                                                                                           \
    X(toUTCString, 6)
// Makes one GS3 text method per entry. The number picks the layout, so toUTCString becomes a call
// of _toString(6). The numbers must agree with the layouts that _toString knows; the environment
// is not needed.
#define GLIMT_DATE_TEXT_FORM(name, form)                                                                               \
    String* Date_GS3_##name(DateObject* receiver, MethodEnv*)                                                          \
    {                                                                                                                  \
        return receiver->_toString(form);                                                                              \
    }
// Expands to seven methods, which are what callGS3 finds for a date whose class does not override
// them.
GLIMT_DATE_TEXT_FORMS(GLIMT_DATE_TEXT_FORM)
#undef GLIMT_DATE_TEXT_FORM

// The set methods forward exactly the arguments the caller passed: an omitted argument is
// absent for the native, not undefined. A compiled body's arguments area holds the receiver
// first, then the argumentsCount arguments.
#define GLIMT_DATE_SET_METHOD(name, ...)                                                                               \
    double Date_GS3_##name(DateObject* receiver, __VA_ARGS__, Atom* arguments, uint32_t argumentsCount, MethodEnv*)    \
    {                                                                                                                  \
        return receiver->_##name(arguments + 1, argumentsCount);                                                       \
    }
#define GLIMT_DATE_SET_METHODS(X)                                                                                      \
    X(setFullYear, Atom, Atom, Atom)                                                                                   \
    X(setMonth, Atom, Atom)                                                                                            \
    X(setDate, Atom)                                                                                                   \
    X(setHours, Atom, Atom, Atom, Atom)                                                                                \
    X(setMinutes, Atom, Atom, Atom)                                                                                    \
    X(setSeconds, Atom, Atom)                                                                                          \
    X(setMilliseconds, Atom)                                                                                           \
    X(setUTCFullYear, Atom, Atom, Atom)                                                                                \
    X(setUTCMonth, Atom, Atom)                                                                                         \
    X(setUTCDate, Atom)                                                                                                \
    X(setUTCHours, Atom, Atom, Atom, Atom)                                                                             \
    X(setUTCMinutes, Atom, Atom, Atom)                                                                                 \
    X(setUTCSeconds, Atom, Atom)                                                                                       \
    X(setUTCMilliseconds, Atom)
GLIMT_DATE_SET_METHODS(GLIMT_DATE_SET_METHOD)
#undef GLIMT_DATE_SET_METHOD

// The accessors: a getter reads its getter native through the dispatch table; a setter calls
// its GS3 set method the same way with the one value.
#define GLIMT_DATE_ACCESSORS(X)                                                                                        \
    X(fullYear, getFullYear, setFullYear)                                                                              \
    X(month, getMonth, setMonth)                                                                                       \
    X(date, getDate, setDate)                                                                                          \
    X(hours, getHours, setHours)                                                                                       \
    X(minutes, getMinutes, setMinutes)                                                                                 \
    X(seconds, getSeconds, setSeconds)                                                                                 \
    X(milliseconds, getMilliseconds, setMilliseconds)                                                                  \
    X(fullYearUTC, getUTCFullYear, setUTCFullYear)                                                                     \
    X(monthUTC, getUTCMonth, setUTCMonth)                                                                              \
    X(dateUTC, getUTCDate, setUTCDate)                                                                                 \
    X(hoursUTC, getUTCHours, setUTCHours)                                                                              \
    X(minutesUTC, getUTCMinutes, setUTCMinutes)                                                                        \
    X(secondsUTC, getUTCSeconds, setUTCSeconds)                                                                        \
    X(millisecondsUTC, getUTCMilliseconds, setUTCMilliseconds)                                                         \
    X(time, getTime, setTime)
#define GLIMT_DATE_GETTER(name, getter)                                                                                \
    double Date_get_##name(DateObject* receiver, MethodEnv* env)                                                       \
    {                                                                                                                  \
        return env->toplevel()->core()->atomToNumber(callGS3(env, receiver, #getter));                                 \
    }
#define GLIMT_DATE_ACCESSOR_GETTER(name, getter, setter) GLIMT_DATE_GETTER(name, getter)
#define GLIMT_DATE_ACCESSOR_SETTER(name, getter, setter)                                                               \
    Atom Date_set_##name(DateObject* receiver, double value, MethodEnv* env)                                           \
    {                                                                                                                  \
        Atom argv[2] = { undefinedAtom, env->toplevel()->core()->doubleToAtom(value) };                                \
        callGS3(env, receiver, #setter, 1, argv);                                                                      \
        return undefinedAtom;                                                                                          \
    }
GLIMT_DATE_ACCESSORS(GLIMT_DATE_ACCESSOR_GETTER)
GLIMT_DATE_ACCESSORS(GLIMT_DATE_ACCESSOR_SETTER)
#undef GLIMT_DATE_ACCESSOR_GETTER
#undef GLIMT_DATE_ACCESSOR_SETTER

#define GLIMT_DATE_READ_ONLY(X)                                                                                        \
    X(day, getDay)                                                                                                     \
    X(dayUTC, getUTCDay)                                                                                               \
    X(timezoneOffset, getTimezoneOffset)
GLIMT_DATE_READ_ONLY(GLIMT_DATE_GETTER)
#undef GLIMT_DATE_GETTER

// The prototype functions: the receiver coerced to Date, then the native or the GS3 method.
double Date_closure_setTime(Atom receiver, Atom t, MethodEnv* env)
{
    // Calls the native directly, so an override of setTime in a subclass is not consulted here,
    // whereas assigning the time property does go through the dispatch table. Since C++17 the
    // object expression is evaluated before the argument, so a receiver that is not a date throws
    // before t is converted, a step that can run script code when t is an object.
    return dateOf(env, receiver)->_setTime(env->toplevel()->core()->atomToNumber(t));
}

Atom Date_closure_valueOf(Atom receiver, MethodEnv* env)
{
    // The native answers a plain double, which is boxed because this function's declared result is
    // untyped. It too bypasses the dispatch table.
    return env->toplevel()->core()->doubleToAtom(dateOf(env, receiver)->valueOf());
}

// Written by hand because it differs from the other text closures: it uses layout 0 of the native
// directly, while they call the GS3 method. In a subclass that overrides toString, this function
// still gives the built-in text, but toJSON gives the override's.
String* Date_closure_toString(Atom receiver, MethodEnv* env)
{
    return dateOf(env, receiver)->_toString(0);
}

// The layout number is not used in this expansion. The GS3 method that the call reaches chooses
// the layout, or an override ignores it altogether. The receiver is checked by dateOf before
// anything is called.
#define GLIMT_DATE_TEXT_CLOSURE(name, form)                                                                            \
    String* Date_closure_##name(Atom receiver, MethodEnv* env)                                                         \
    {                                                                                                                  \
        return textOf(env, callGS3(env, dateOf(env, receiver), #name));                                                \
    }
// The same entries as GLIMT_DATE_TEXT_FORMS without toString, whose closure is defined above;
// including it would define that function twice. A new text form has to be added to both lists and
// to the name table of the prototype.
#define GLIMT_DATE_TEXT_CLOSURES(X)                                                                                    \
    X(toDateString, 1)                                                                                                 \
    X(toTimeString, 2)                                                                                                 \
    X(toLocaleString, 3)                                                                                               \
    X(toLocaleDateString, 4)                                                                                           \
    X(toLocaleTimeString, 5)                                                                                           \
    X(toUTCString, 6)
GLIMT_DATE_TEXT_CLOSURES(GLIMT_DATE_TEXT_CLOSURE)
#undef GLIMT_DATE_TEXT_CLOSURE

Atom Date_closure_toJSON(Atom receiver, String*, MethodEnv* env)
{
    // The key is ignored: the text is toString's, not an ISO form.
    return callGS3(env, dateOf(env, receiver), "toString");
}

// Each name serves twice: as the suffix of the closure and as the member function of DateObject it
// calls. An entry therefore needs a member of exactly that name that takes no arguments and
// answers something convertible to double.
#define GLIMT_DATE_GETTER_CLOSURES(X)                                                                                  \
    X(getUTCFullYear)                                                                                                  \
    X(getUTCMonth)                                                                                                     \
    X(getUTCDate)                                                                                                      \
    X(getUTCDay)                                                                                                       \
    X(getUTCHours)                                                                                                     \
    X(getUTCMinutes)                                                                                                   \
    X(getUTCSeconds)                                                                                                   \
    X(getUTCMilliseconds)                                                                                              \
    X(getFullYear)                                                                                                     \
    X(getMonth)                                                                                                        \
    X(getDate)                                                                                                         \
    X(getDay)                                                                                                          \
    X(getHours)                                                                                                        \
    X(getMinutes)                                                                                                      \
    X(getSeconds)                                                                                                      \
    X(getMilliseconds)                                                                                                 \
    X(getTimezoneOffset)                                                                                               \
    X(getTime)
// These closures call the C++ member on the checked date and not callGS3, so a script override of
// getMonth, for example, is seen by the month property but not by this prototype function. The set
// closures below differ: they do go through the dispatch table.
#define GLIMT_DATE_GETTER_CLOSURE(name)                                                                                \
    double Date_closure_##name(Atom receiver, MethodEnv* env)                                                          \
    {                                                                                                                  \
        return dateOf(env, receiver)->name();                                                                          \
    }
// Expands to 18 closures. With the 6 text closures, the 14 set closures below and the four written
// by hand (setTime, valueOf, toString and toJSON), that makes the 42 functions the prototype table
// names.
GLIMT_DATE_GETTER_CLOSURES(GLIMT_DATE_GETTER_CLOSURE)
#undef GLIMT_DATE_GETTER_CLOSURE

#define GLIMT_DATE_SET_CLOSURE(name, ...)                                                                              \
    double Date_closure_##name(Atom receiver, __VA_ARGS__, Atom* arguments, uint32_t argumentsCount, MethodEnv* env)   \
    {                                                                                                                  \
        return applyGS3(env, dateOf(env, receiver), #name, arguments + 1, argumentsCount);                             \
    }
GLIMT_DATE_SET_METHODS(GLIMT_DATE_SET_CLOSURE)
#undef GLIMT_DATE_SET_CLOSURE

} // namespace pondrak::corelib
