#include "vm/library/Number/NumberScript.h"

#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/library/Errors/ErrorScript.h"
#include "vm/library/NativeToplevel.h"
#include "vm/library/Number/NumberNatives.h"

#include <cmath>

namespace pondrak {

namespace {

// The mode argument of Number's _convert.
constexpr int32_t DTOSTR_FIXED = 1;
constexpr int32_t DTOSTR_PRECISION = 2;
constexpr int32_t DTOSTR_EXPONENTIAL = 3;

const char* className(NumberScript::Kind kind)
{
    switch (kind) {
    case NumberScript::Kind::Number:
        return "Number";
    case NumberScript::Kind::Int:
        return "int";
    case NumberScript::Kind::Uint:
        return "uint";
    default:
        return "Boolean";
    }
}

bool holdsExactly(Atom value, double low, double high)
{
    if (atomKind(value) == kIntptrType) {
        double integer = double(atomGetIntptr(value));
        return integer >= low && integer <= high;
    }
    if (atomKind(value) != kDoubleType || isNullOrUndefined(value))
        return false;
    double number = AvmCore::atomToDouble(value);
    return number >= low && number <= high && std::trunc(number) == number && !std::signbit(number);
}

} // namespace

double NumberScript::toNumber(Atom value)
{
    return m_numberClass->toplevel()->core()->atomToNumber(value);
}

String* NumberScript::toString(double receiver, Atom radix)
{
    AvmCore* core = m_numberClass->toplevel()->core();
    return m_numberClass->_numberToString(receiver, core->atomToInt32(radix));
}

String* NumberScript::toExponential(double receiver, Atom digits)
{
    AvmCore* core = m_numberClass->toplevel()->core();
    return m_numberClass->_convert(receiver, core->atomToInt32(digits), DTOSTR_EXPONENTIAL);
}

String* NumberScript::toPrecision(double receiver, Atom digits)
{
    AvmCore* core = m_numberClass->toplevel()->core();
    if (isNullOrUndefined(digits))
        return m_numberClass->_numberToString(receiver, 10);
    return m_numberClass->_convert(receiver, core->atomToInt32(digits), DTOSTR_PRECISION);
}

String* NumberScript::toFixed(double receiver, Atom digits)
{
    AvmCore* core = m_numberClass->toplevel()->core();
    return m_numberClass->_convert(receiver, core->atomToInt32(digits), DTOSTR_FIXED);
}

bool NumberScript::isOfKind(Kind kind, Atom value)
{
    switch (kind) {
    case Kind::Number:
        return (atomKind(value) == kIntptrType || atomKind(value) == kDoubleType) && !isNullOrUndefined(value);
    case Kind::Int:
        return holdsExactly(value, -2147483648.0, 2147483647.0);
    case Kind::Uint:
        return holdsExactly(value, 0.0, 4294967295.0);
    default:
        return atomKind(value) == kBooleanType;
    }
}

void NumberScript::throwIncompatible(Kind kind, const char* method)
{
    Toplevel* toplevel = m_numberClass->toplevel();
    AvmCore* core = toplevel->core();
    String* name = core->concatStrings(
        core->newConstantStringLatin1(className(kind)), core->newConstantStringLatin1(".prototype."));
    Atom rest[1] = { core->concatStrings(name, core->newConstantStringLatin1(method))->toAtom() };
    throwErrorOfType(
        toplevel, toplevel->builtinClass(BuiltinClassId::TypeError), kIncompatibleReceiverError, rest, 1);
}

String* NumberScript::prototypeToString(Kind kind, Atom receiver, Atom prototype, Atom radix)
{
    AvmCore* core = m_numberClass->toplevel()->core();
    if (receiver == prototype)
        return core->newConstantStringLatin1(kind == Kind::Boolean ? "false" : "0");
    if (!isOfKind(kind, receiver))
        throwIncompatible(kind, "toString");
    if (kind == Kind::Boolean)
        return core->newConstantStringLatin1(core->atomToBoolean(receiver) ? "true" : "false");
    return toString(toNumber(receiver), radix);
}

Atom NumberScript::prototypeValueOf(Kind kind, Atom receiver, Atom prototype)
{
    if (receiver == prototype)
        return kind == Kind::Boolean ? falseAtom : AvmCore::intToAtom(0);
    if (!isOfKind(kind, receiver))
        throwIncompatible(kind, "valueOf");
    return receiver;
}

String* NumberScript::prototypeToExponential(Atom receiver, Atom digits)
{
    return toExponential(toNumber(receiver), digits);
}

String* NumberScript::prototypeToPrecision(Atom receiver, Atom digits)
{
    return toPrecision(toNumber(receiver), digits);
}

String* NumberScript::prototypeToFixed(Atom receiver, Atom digits)
{
    return toFixed(toNumber(receiver), digits);
}

} // namespace pondrak
