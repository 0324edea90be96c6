#pragma once

// The native half of Date: the class object makes dates (new Date(...)) and answers the
// call form; a date holds one time value, milliseconds since 1970-01-01 UTC, NaN when invalid.

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"
#include "vm/core/ScriptObject.h"

#include <cstdint>

namespace pondrak {

class AvmCore;
class PrintWriter;
class String;
class Traits;
class VTable;

class DateObject;

class DateClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);

    // new Date(), new Date(value or text), new Date(year, month[, date, hours, ...]).
    Atom construct(int32_t argc, Atom* argv) override;
    // Date(...) ignores its arguments: the current time as text.
    Atom call(int32_t argc, Atom* argv) override;
    DateObject* newDate(double time);

    double parse(Atom s);
    double UTC(Atom year, Atom month, Atom date, Atom hours, Atom minutes, Atom seconds, Atom ms, Atom* rest,
        uint32_t restCount);
};

// A date converts as any object does: its valueOf and toString come from Date.prototype.
class DateObject : public PlainObject {
public:
    using PlainObject::PlainObject;
    DateObject(Traits* traits, double time)
        : PlainObject(traits)
        , m_time(time)
    {
    }
    static DateObject* create(Traits* traits, AvmCore* core, double time);

    double time() const { return m_time; }
    void printDebugName(PrintWriter& writer) const override;

    double valueOf();
    String* _toString(int32_t index);
    double _setTime(double value);
    double _get(int32_t index);
    double getUTCFullYear();
    double getUTCMonth();
    double getUTCDate();
    double getUTCDay();
    double getUTCHours();
    double getUTCMinutes();
    double getUTCSeconds();
    double getUTCMilliseconds();
    double getFullYear();
    double getMonth();
    double getDate();
    double getDay();
    double getHours();
    double getMinutes();
    double getSeconds();
    double getMilliseconds();
    double getTimezoneOffset();
    double getTime();
    double _setFullYear(Atom* rest, uint32_t restCount);
    double _setMonth(Atom* rest, uint32_t restCount);
    double _setDate(Atom* rest, uint32_t restCount);
    double _setHours(Atom* rest, uint32_t restCount);
    double _setMinutes(Atom* rest, uint32_t restCount);
    double _setSeconds(Atom* rest, uint32_t restCount);
    double _setMilliseconds(Atom* rest, uint32_t restCount);
    double _setUTCFullYear(Atom* rest, uint32_t restCount);
    double _setUTCMonth(Atom* rest, uint32_t restCount);
    double _setUTCDate(Atom* rest, uint32_t restCount);
    double _setUTCHours(Atom* rest, uint32_t restCount);
    double _setUTCMinutes(Atom* rest, uint32_t restCount);
    double _setUTCSeconds(Atom* rest, uint32_t restCount);
    double _setUTCMilliseconds(Atom* rest, uint32_t restCount);

private:
    // The setter of the fields from |index| on, in local time for positive indexes.
    double set(int index, Atom* values, uint32_t count);

    double m_time { 0 };
};

} // namespace pondrak
