#pragma once

// Native class types of the core library that the block binds; every native below raises
// error 1001 until its behaviour is built.

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ScriptObject.h"

#include <cstdint>

namespace pondrak {

class String;
class VTable;

class DateClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
    double parse(Atom s);
    double UTC(Atom year, Atom month, Atom date, Atom hours, Atom minutes, Atom seconds, Atom ms, Atom* rest,
        uint32_t restCount);
};

class DateObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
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
};

} // namespace pondrak
