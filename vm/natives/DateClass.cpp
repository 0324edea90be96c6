/*
 * Builds the Date class object through the shared factory and routes the other Date natives to
 * throwNotImplemented. The name passed shows the kind of native: Date_static_ for those of
 * DateClass, Date_GS3_ for the plain instance methods, and Date_private_ for the instance methods
 * whose C++ names start with an underscore. No time value is read or changed on the way, so the
 * calls need no order among themselves.
 */
#include "vm/library/Date/DateNatives.h"

#include "vm/library/NativeClassFactory.h"
#include "vm/library/NotImplemented.h"

namespace pondrak {

ClassClosure* DateClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<DateClass>(cvtable);
}

// Takes an Atom, so the argument need not be a string, and no conversion of it runs before the
// throw.
double DateClass::parse(Atom s)
{
    throwNotImplemented("Date_static_parse");
}

// Seven components have parameters of their own, and further arguments arrive as the array rest
// with its length in restCount. None of them is converted to a number here.
double DateClass::UTC(
    Atom year, Atom month, Atom date, Atom hours, Atom minutes, Atom seconds, Atom ms, Atom* rest, uint32_t restCount)
{
    throwNotImplemented("Date_static_UTC");
}

double DateObject::valueOf()
{
    throwNotImplemented("Date_GS3_valueOf");
}

// The double underscore in the name passed is the separator followed by the method's own
// underscore. The index is not range-checked.
String* DateObject::_toString(int32_t index)
{
    throwNotImplemented("Date_private__toString");
}

// The value is neither stored nor returned, so the object's time is untouched.
double DateObject::_setTime(double value)
{
    throwNotImplemented("Date_private__setTime");
}

double DateObject::_get(int32_t index)
{
    throwNotImplemented("Date_private__get");
}

// The UTC getters and the local ones below differ in the name passed, so the error tells
// getUTCHours from getHours.
double DateObject::getUTCFullYear()
{
    throwNotImplemented("Date_GS3_getUTCFullYear");
}

double DateObject::getUTCMonth()
{
    throwNotImplemented("Date_GS3_getUTCMonth");
}

double DateObject::getUTCDate()
{
    throwNotImplemented("Date_GS3_getUTCDate");
}

double DateObject::getUTCDay()
{
    throwNotImplemented("Date_GS3_getUTCDay");
}

double DateObject::getUTCHours()
{
    throwNotImplemented("Date_GS3_getUTCHours");
}

double DateObject::getUTCMinutes()
{
    throwNotImplemented("Date_GS3_getUTCMinutes");
}

double DateObject::getUTCSeconds()
{
    throwNotImplemented("Date_GS3_getUTCSeconds");
}

double DateObject::getUTCMilliseconds()
{
    throwNotImplemented("Date_GS3_getUTCMilliseconds");
}

double DateObject::getFullYear()
{
    throwNotImplemented("Date_GS3_getFullYear");
}

double DateObject::getMonth()
{
    throwNotImplemented("Date_GS3_getMonth");
}

double DateObject::getDate()
{
    throwNotImplemented("Date_GS3_getDate");
}

double DateObject::getDay()
{
    throwNotImplemented("Date_GS3_getDay");
}

double DateObject::getHours()
{
    throwNotImplemented("Date_GS3_getHours");
}

double DateObject::getMinutes()
{
    throwNotImplemented("Date_GS3_getMinutes");
}

double DateObject::getSeconds()
{
    throwNotImplemented("Date_GS3_getSeconds");
}

double DateObject::getMilliseconds()
{
    throwNotImplemented("Date_GS3_getMilliseconds");
}

// Throws without consulting a time zone.
double DateObject::getTimezoneOffset()
{
    throwNotImplemented("Date_GS3_getTimezoneOffset");
}

double DateObject::getTime()
{
    throwNotImplemented("Date_GS3_getTime");
}

// The component setters take their arguments as an array and a count, which lets a script pass a
// varying number. With restCount at 0 the outcome is the same, as rest is not dereferenced.
double DateObject::_setFullYear(Atom* rest, uint32_t restCount)
{
    throwNotImplemented("Date_private__setFullYear");
}

double DateObject::_setMonth(Atom* rest, uint32_t restCount)
{
    throwNotImplemented("Date_private__setMonth");
}

double DateObject::_setDate(Atom* rest, uint32_t restCount)
{
    throwNotImplemented("Date_private__setDate");
}

double DateObject::_setHours(Atom* rest, uint32_t restCount)
{
    throwNotImplemented("Date_private__setHours");
}

double DateObject::_setMinutes(Atom* rest, uint32_t restCount)
{
    throwNotImplemented("Date_private__setMinutes");
}

double DateObject::_setSeconds(Atom* rest, uint32_t restCount)
{
    throwNotImplemented("Date_private__setSeconds");
}

double DateObject::_setMilliseconds(Atom* rest, uint32_t restCount)
{
    throwNotImplemented("Date_private__setMilliseconds");
}

// The UTC setters share the signature of the local ones, so only the name tells a mixed-up binding
// apart.
double DateObject::_setUTCFullYear(Atom* rest, uint32_t restCount)
{
    throwNotImplemented("Date_private__setUTCFullYear");
}

double DateObject::_setUTCMonth(Atom* rest, uint32_t restCount)
{
    throwNotImplemented("Date_private__setUTCMonth");
}

double DateObject::_setUTCDate(Atom* rest, uint32_t restCount)
{
    throwNotImplemented("Date_private__setUTCDate");
}

double DateObject::_setUTCHours(Atom* rest, uint32_t restCount)
{
    throwNotImplemented("Date_private__setUTCHours");
}

double DateObject::_setUTCMinutes(Atom* rest, uint32_t restCount)
{
    throwNotImplemented("Date_private__setUTCMinutes");
}

double DateObject::_setUTCSeconds(Atom* rest, uint32_t restCount)
{
    throwNotImplemented("Date_private__setUTCSeconds");
}

double DateObject::_setUTCMilliseconds(Atom* rest, uint32_t restCount)
{
    throwNotImplemented("Date_private__setUTCMilliseconds");
}

} // namespace pondrak
