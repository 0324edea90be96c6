// The compiled methods of the core library's script Date.gs.

#include "abc/corelib.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Date/DateNatives.h"

#include "vm/library/NotImplemented.h"

#include <iterator>

namespace pondrak::corelib {

// Holds the entry points of the script class Date and the code that sets the class up. The
// instance methods, accessors and closures each end in throwNotImplemented with their own name,
// whereas Date_script_init and Date_cinit do real work. The script initializer creates the class
// from its class index with Object, and the class initializer sets the length constant and fills
// the prototype. The closures are not named there one by one: they are reached through consecutive
// method indexes matched with a table of names, so their order matters.
Atom Date_iinit(DateObject* receiver, Atom year, Atom month, Atom date, Atom hours, Atom minutes, Atom seconds, Atom ms,
    MethodEnv* env)
{
    // The string repeats the function's name, which tells a reader of the error which entry point
    // was reached. Control must not return from the call, as the function has no return statement
    // of its own.
    throwNotImplemented("Date_iinit");
}

// Takes its one value as an Atom and has no arguments array, unlike the other GS3 setters below.
double Date_GS3_setTime(DateObject* receiver, Atom t, MethodEnv* env)
{
    throwNotImplemented("Date_GS3_setTime");
}

String* Date_GS3_toString(DateObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Date_GS3_toString");
}

String* Date_GS3_toDateString(DateObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Date_GS3_toDateString");
}

String* Date_GS3_toTimeString(DateObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Date_GS3_toTimeString");
}

String* Date_GS3_toLocaleString(DateObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Date_GS3_toLocaleString");
}

String* Date_GS3_toLocaleDateString(DateObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Date_GS3_toLocaleDateString");
}

String* Date_GS3_toLocaleTimeString(DateObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Date_GS3_toLocaleTimeString");
}

String* Date_GS3_toUTCString(DateObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Date_GS3_toUTCString");
}

// The named parameters come with an argument array and its count. A count is what lets a setter
// tell an omitted argument from one passed explicitly as undefined: setFullYear(2000) and
// setFullYear(2000, undefined) both leave month without a usable value, but the counts are 1 and
// 2.
double Date_GS3_setFullYear(
    DateObject* receiver, Atom year, Atom month, Atom date, Atom* arguments, uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("Date_GS3_setFullYear");
}

double Date_GS3_setMonth(
    DateObject* receiver, Atom month, Atom date, Atom* arguments, uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("Date_GS3_setMonth");
}

double Date_GS3_setDate(DateObject* receiver, Atom date, Atom* arguments, uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("Date_GS3_setDate");
}

// The setter with the most named parameters, four of them, running from the hours down to the
// milliseconds; setMinutes, setSeconds and setMilliseconds each drop the leading one.
double Date_GS3_setHours(DateObject* receiver, Atom hours, Atom minutes, Atom seconds, Atom ms, Atom* arguments,
    uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("Date_GS3_setHours");
}

double Date_GS3_setMinutes(
    DateObject* receiver, Atom minutes, Atom seconds, Atom ms, Atom* arguments, uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("Date_GS3_setMinutes");
}

double Date_GS3_setSeconds(
    DateObject* receiver, Atom seconds, Atom ms, Atom* arguments, uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("Date_GS3_setSeconds");
}

double Date_GS3_setMilliseconds(DateObject* receiver, Atom ms, Atom* arguments, uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("Date_GS3_setMilliseconds");
}

// From here the UTC setters repeat the parameter lists of the local ones, so a change to one
// signature usually has a counterpart in the other group.
double Date_GS3_setUTCFullYear(
    DateObject* receiver, Atom year, Atom month, Atom date, Atom* arguments, uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("Date_GS3_setUTCFullYear");
}

double Date_GS3_setUTCMonth(
    DateObject* receiver, Atom month, Atom date, Atom* arguments, uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("Date_GS3_setUTCMonth");
}

double Date_GS3_setUTCDate(DateObject* receiver, Atom date, Atom* arguments, uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("Date_GS3_setUTCDate");
}

double Date_GS3_setUTCHours(DateObject* receiver, Atom hours, Atom minutes, Atom seconds, Atom ms, Atom* arguments,
    uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("Date_GS3_setUTCHours");
}

double Date_GS3_setUTCMinutes(
    DateObject* receiver, Atom minutes, Atom seconds, Atom ms, Atom* arguments, uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("Date_GS3_setUTCMinutes");
}

double Date_GS3_setUTCSeconds(
    DateObject* receiver, Atom seconds, Atom ms, Atom* arguments, uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("Date_GS3_setUTCSeconds");
}

double Date_GS3_setUTCMilliseconds(
    DateObject* receiver, Atom ms, Atom* arguments, uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("Date_GS3_setUTCMilliseconds");
}

// First of the property accessors. A getter returns a double, which unlike an integer can also
// hold NaN.
double Date_get_fullYear(DateObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Date_get_fullYear");
}

// Property setters receive a value already converted to double, with no argument array, since an
// assignment always carries exactly one value. The result type is Atom, not the double that the
// set methods return.
Atom Date_set_fullYear(DateObject* receiver, double value, MethodEnv* env)
{
    throwNotImplemented("Date_set_fullYear");
}

double Date_get_month(DateObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Date_get_month");
}

Atom Date_set_month(DateObject* receiver, double value, MethodEnv* env)
{
    throwNotImplemented("Date_set_month");
}

double Date_get_date(DateObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Date_get_date");
}

Atom Date_set_date(DateObject* receiver, double value, MethodEnv* env)
{
    throwNotImplemented("Date_set_date");
}

double Date_get_hours(DateObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Date_get_hours");
}

Atom Date_set_hours(DateObject* receiver, double value, MethodEnv* env)
{
    throwNotImplemented("Date_set_hours");
}

double Date_get_minutes(DateObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Date_get_minutes");
}

Atom Date_set_minutes(DateObject* receiver, double value, MethodEnv* env)
{
    throwNotImplemented("Date_set_minutes");
}

double Date_get_seconds(DateObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Date_get_seconds");
}

Atom Date_set_seconds(DateObject* receiver, double value, MethodEnv* env)
{
    throwNotImplemented("Date_set_seconds");
}

double Date_get_milliseconds(DateObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Date_get_milliseconds");
}

Atom Date_set_milliseconds(DateObject* receiver, double value, MethodEnv* env)
{
    throwNotImplemented("Date_set_milliseconds");
}

double Date_get_fullYearUTC(DateObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Date_get_fullYearUTC");
}

Atom Date_set_fullYearUTC(DateObject* receiver, double value, MethodEnv* env)
{
    throwNotImplemented("Date_set_fullYearUTC");
}

double Date_get_monthUTC(DateObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Date_get_monthUTC");
}

Atom Date_set_monthUTC(DateObject* receiver, double value, MethodEnv* env)
{
    throwNotImplemented("Date_set_monthUTC");
}

double Date_get_dateUTC(DateObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Date_get_dateUTC");
}

Atom Date_set_dateUTC(DateObject* receiver, double value, MethodEnv* env)
{
    throwNotImplemented("Date_set_dateUTC");
}

double Date_get_hoursUTC(DateObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Date_get_hoursUTC");
}

Atom Date_set_hoursUTC(DateObject* receiver, double value, MethodEnv* env)
{
    throwNotImplemented("Date_set_hoursUTC");
}

double Date_get_minutesUTC(DateObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Date_get_minutesUTC");
}

Atom Date_set_minutesUTC(DateObject* receiver, double value, MethodEnv* env)
{
    throwNotImplemented("Date_set_minutesUTC");
}

double Date_get_secondsUTC(DateObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Date_get_secondsUTC");
}

Atom Date_set_secondsUTC(DateObject* receiver, double value, MethodEnv* env)
{
    throwNotImplemented("Date_set_secondsUTC");
}

double Date_get_millisecondsUTC(DateObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Date_get_millisecondsUTC");
}

Atom Date_set_millisecondsUTC(DateObject* receiver, double value, MethodEnv* env)
{
    throwNotImplemented("Date_set_millisecondsUTC");
}

// The time property has a getter and a setter but no UTC twin, unlike the seven calendar and clock
// fields above.
double Date_get_time(DateObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Date_get_time");
}

Atom Date_set_time(DateObject* receiver, double value, MethodEnv* env)
{
    throwNotImplemented("Date_set_time");
}

// The day, its UTC form and the timezone offset have getters only; no setter function exists for
// these three.
double Date_get_day(DateObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Date_get_day");
}

double Date_get_dayUTC(DateObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Date_get_dayUTC");
}

double Date_get_timezoneOffset(DateObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Date_get_timezoneOffset");
}

// First of the 42 closures that Date_cinit puts on the prototype. Its method index is the base
// from which the others are counted, so it has to stay first in the run. The closures take the
// receiver as an Atom, because a function taken from a prototype can be called on a value that is
// not a Date.
double Date_closure_setTime(Atom receiver, Atom t, MethodEnv* env)
{
    throwNotImplemented("Date_closure_setTime");
}

// Returns an Atom, where getTime further down returns a plain double.
Atom Date_closure_valueOf(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Date_closure_valueOf");
}

String* Date_closure_toString(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Date_closure_toString");
}

String* Date_closure_toDateString(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Date_closure_toDateString");
}

String* Date_closure_toTimeString(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Date_closure_toTimeString");
}

String* Date_closure_toLocaleString(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Date_closure_toLocaleString");
}

String* Date_closure_toLocaleDateString(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Date_closure_toLocaleDateString");
}

String* Date_closure_toLocaleTimeString(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Date_closure_toLocaleTimeString");
}

String* Date_closure_toUTCString(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Date_closure_toUTCString");
}

// The only closure in the string group with a script argument, the key, and with an Atom instead
// of a String pointer as its result.
Atom Date_closure_toJSON(Atom receiver, String* key, MethodEnv* env)
{
    throwNotImplemented("Date_closure_toJSON");
}

double Date_closure_getUTCFullYear(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Date_closure_getUTCFullYear");
}

double Date_closure_getUTCMonth(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Date_closure_getUTCMonth");
}

double Date_closure_getUTCDate(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Date_closure_getUTCDate");
}

double Date_closure_getUTCDay(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Date_closure_getUTCDay");
}

double Date_closure_getUTCHours(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Date_closure_getUTCHours");
}

double Date_closure_getUTCMinutes(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Date_closure_getUTCMinutes");
}

double Date_closure_getUTCSeconds(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Date_closure_getUTCSeconds");
}

double Date_closure_getUTCMilliseconds(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Date_closure_getUTCMilliseconds");
}

double Date_closure_getFullYear(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Date_closure_getFullYear");
}

double Date_closure_getMonth(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Date_closure_getMonth");
}

double Date_closure_getDate(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Date_closure_getDate");
}

double Date_closure_getDay(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Date_closure_getDay");
}

double Date_closure_getHours(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Date_closure_getHours");
}

double Date_closure_getMinutes(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Date_closure_getMinutes");
}

double Date_closure_getSeconds(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Date_closure_getSeconds");
}

double Date_closure_getMilliseconds(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Date_closure_getMilliseconds");
}

double Date_closure_getTimezoneOffset(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Date_closure_getTimezoneOffset");
}

double Date_closure_getTime(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("Date_closure_getTime");
}

// The closure setters mirror the GS3 setters, argument array and count included, and differ from
// them in the receiver's type.
double Date_closure_setFullYear(
    Atom receiver, Atom year, Atom month, Atom date, Atom* arguments, uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("Date_closure_setFullYear");
}

double Date_closure_setMonth(
    Atom receiver, Atom month, Atom date, Atom* arguments, uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("Date_closure_setMonth");
}

double Date_closure_setDate(Atom receiver, Atom date, Atom* arguments, uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("Date_closure_setDate");
}

double Date_closure_setHours(Atom receiver, Atom hours, Atom minutes, Atom seconds, Atom ms, Atom* arguments,
    uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("Date_closure_setHours");
}

double Date_closure_setMinutes(
    Atom receiver, Atom minutes, Atom seconds, Atom ms, Atom* arguments, uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("Date_closure_setMinutes");
}

double Date_closure_setSeconds(
    Atom receiver, Atom seconds, Atom ms, Atom* arguments, uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("Date_closure_setSeconds");
}

double Date_closure_setMilliseconds(Atom receiver, Atom ms, Atom* arguments, uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("Date_closure_setMilliseconds");
}

double Date_closure_setUTCFullYear(
    Atom receiver, Atom year, Atom month, Atom date, Atom* arguments, uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("Date_closure_setUTCFullYear");
}

double Date_closure_setUTCMonth(
    Atom receiver, Atom month, Atom date, Atom* arguments, uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("Date_closure_setUTCMonth");
}

double Date_closure_setUTCDate(Atom receiver, Atom date, Atom* arguments, uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("Date_closure_setUTCDate");
}

double Date_closure_setUTCHours(Atom receiver, Atom hours, Atom minutes, Atom seconds, Atom ms, Atom* arguments,
    uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("Date_closure_setUTCHours");
}

double Date_closure_setUTCMinutes(
    Atom receiver, Atom minutes, Atom seconds, Atom ms, Atom* arguments, uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("Date_closure_setUTCMinutes");
}

double Date_closure_setUTCSeconds(
    Atom receiver, Atom seconds, Atom ms, Atom* arguments, uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("Date_closure_setUTCSeconds");
}

// Last closure of the run. Its index closes the range that the static_assert below measures, so a
// closure added after it needs both a new table entry and a new upper end in that check.
double Date_closure_setUTCMilliseconds(Atom receiver, Atom ms, Atom* arguments, uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("Date_closure_setUTCMilliseconds");
}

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
// Ties the table to the method indexes: last index minus first, plus one because both ends count,
// must equal the number of names, which is 42. Adding or dropping a name on one side alone stops
// the build. The check compares counts only, so two swapped names would still compile and each
// would be bound to the other's function; the order has to be kept by hand.
static_assert(methodIndex_Date_closure_setUTCMilliseconds - methodIndex_Date_closure_setTime + 1
    == std::size(kDatePrototypeFunctions));

} // namespace

// Class initializer: sets the class constant first, then binds the prototype functions by walking
// the name table and the method indexes in step, and finally handles enumeration for the finished
// prototype.
Atom Date_cinit(DateClass* receiver, MethodEnv* env)
{
    // Seven matches the number of script parameters that Date_iinit declares, from year to ms. The
    // integer is boxed as an Atom because script values are passed in that form.
    setClassConstant(env, receiver, "length", AvmCore::intToAtom(7));
    ScriptObject* prototype = receiver->prototypePtr();
    // Start of the index run. A name at position n in the table gets this index plus n: toString,
    // at position 2, gets the base plus 2, and setUTCMilliseconds, at position 41, gets the base
    // plus 41.
    uint32_t method = methodIndex_Date_closure_setTime;
    // The post-increment hands over the current index before advancing, so setTime gets the base
    // itself. The names must stay in the closures' index order, since nothing else in the loop
    // links a name to its function.
    for (const char* name : kDatePrototypeFunctions)
        installPrototypeFunction(env, prototype, name, method++);
    // Called after the loop, when all 42 functions are already on the prototype; a function
    // installed later would not be there for this call to see.
    dontEnumPrototype(prototype);
    // An initializer has no meaningful result, but its signature asks for an Atom, so it returns
    // undefined.
    return undefinedAtom;
}

// Script initializer: creates the Date class for the script object it receives. It installs no
// methods itself; that is the work of Date_cinit.
Atom Date_script_init(ScriptObject* receiver, MethodEnv* env)
{
    // Object is fetched by its builtin id, not by a name lookup, and has to be at hand before the
    // class is created, because the next call takes it as an argument.
    ClassClosure* object = builtinClassOf(env, BuiltinClassId::Object);
    // The class to create is chosen by classIndex_Date, a class index, which is a different
    // numbering from the method indexes used in Date_cinit.
    createScriptClass(env, receiver, classIndex_Date, object);
    return undefinedAtom;
}

} // namespace pondrak::corelib
