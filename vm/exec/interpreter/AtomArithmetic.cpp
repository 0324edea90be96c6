#include "vm/exec/interpreter/AtomArithmetic.h"

#include "vm/core/AvmCore.h"
#include "vm/core/String.h"

#include <cmath>

namespace pondrak::interp {

Atom add(AvmCore* core, Atom a, Atom b)
{
    if (bothIntAtoms(a, b)) {
        int64_t sum = atomGetIntptr(a) + atomGetIntptr(b);
        if (fitsIntAtom(sum))
            return intAtom(sum);
    } else if (bothDoubleAtoms(a, b)) {
        return core->doubleToAtom(doubleOf(a) + doubleOf(b));
    }
    return AvmCore::opAddFast(core, a, b);
}

Atom subtract(AvmCore* core, Atom a, Atom b)
{
    if (bothIntAtoms(a, b)) {
        int64_t difference = atomGetIntptr(a) - atomGetIntptr(b);
        if (fitsIntAtom(difference))
            return intAtom(difference);
    } else if (bothDoubleAtoms(a, b)) {
        return core->doubleToAtom(doubleOf(a) - doubleOf(b));
    }
    return core->doubleToAtom(core->atomToNumber(a) - core->atomToNumber(b));
}

Atom multiply(AvmCore* core, Atom a, Atom b)
{
    if (bothDoubleAtoms(a, b))
        return core->doubleToAtom(doubleOf(a) * doubleOf(b));
    return core->doubleToAtom(core->atomToNumber(a) * core->atomToNumber(b));
}

Atom divide(AvmCore* core, Atom a, Atom b)
{
    if (bothDoubleAtoms(a, b))
        return core->doubleToAtom(doubleOf(a) / doubleOf(b));
    return core->doubleToAtom(core->atomToNumber(a) / core->atomToNumber(b));
}

Atom modulo(AvmCore* core, Atom a, Atom b)
{
    if (bothIntAtoms(a, b) && atomGetIntptr(b) != 0) {
        int64_t dividend = atomGetIntptr(a);
        int64_t remainder = dividend % atomGetIntptr(b);
        // The remainder takes the dividend's sign, and a zero remainder of a negative
        // dividend is -0, which only a double holds.
        if (remainder == 0 && dividend < 0)
            return core->doubleToAtom(-0.0);
        return intAtom(remainder);
    }
    if (bothDoubleAtoms(a, b))
        return core->doubleToAtom(std::fmod(doubleOf(a), doubleOf(b)));
    return core->doubleToAtom(std::fmod(core->atomToNumber(a), core->atomToNumber(b)));
}

Atom negate(AvmCore* core, Atom value)
{
    // Integer 0 negates to -0 and the lowest integer's negation leaves the range: both are doubles.
    if (isIntAtom(value)) {
        int64_t integer = atomGetIntptr(value);
        if (integer != 0 && fitsIntAtom(-integer))
            return intAtom(-integer);
    }
    return core->doubleToAtom(-core->atomToNumber(value));
}

Atom incrementBy(AvmCore* core, Atom value, int32_t delta)
{
    if (isIntAtom(value)) {
        int64_t result = atomGetIntptr(value) + delta;
        if (fitsIntAtom(result))
            return intAtom(result);
    } else if (isDoubleAtom(value)) {
        return core->doubleToAtom(doubleOf(value) + delta);
    }
    return core->doubleToAtom(core->atomToNumber(value) + delta);
}

int32_t toInt32(AvmCore* core, Atom value)
{
    if (isIntAtom(value))
        return lowInt32(value);
    if (isDoubleAtom(value))
        return AvmCore::doubleToInt32(doubleOf(value));
    return core->atomToInt32(value);
}

static Atom wrappedInt(uint32_t bits)
{
    return intAtom(int32_t(bits));
}

Atom addInt(AvmCore* core, Atom a, Atom b)
{
    return wrappedInt(uint32_t(toInt32(core, a)) + uint32_t(toInt32(core, b)));
}

Atom subtractInt(AvmCore* core, Atom a, Atom b)
{
    return wrappedInt(uint32_t(toInt32(core, a)) - uint32_t(toInt32(core, b)));
}

Atom multiplyInt(AvmCore* core, Atom a, Atom b)
{
    return wrappedInt(uint32_t(toInt32(core, a)) * uint32_t(toInt32(core, b)));
}

Atom negateInt(AvmCore* core, Atom value)
{
    return wrappedInt(0u - uint32_t(toInt32(core, value)));
}

Atom incrementIntBy(AvmCore* core, Atom value, int32_t delta)
{
    return wrappedInt(uint32_t(toInt32(core, value)) + uint32_t(delta));
}

Atom bitwise(AvmCore* core, BitOp op, Atom a, Atom b)
{
    uint32_t left = uint32_t(toInt32(core, a));
    uint32_t right = uint32_t(toInt32(core, b));
    switch (op) {
    case BitOp::ShiftLeft:
        return wrappedInt(left << (right & 31));
    case BitOp::ShiftRight:
        return intAtom(int32_t(left) >> (right & 31));
    case BitOp::ShiftRightUnsigned:
        return intAtom(int64_t(left >> (right & 31)));
    case BitOp::And:
        return wrappedInt(left & right);
    case BitOp::Or:
        return wrappedInt(left | right);
    case BitOp::Xor:
        return wrappedInt(left ^ right);
    }
    return undefinedAtom;
}

Atom bitNot(AvmCore* core, Atom value)
{
    return wrappedInt(~uint32_t(toInt32(core, value)));
}

template <typename T> static bool compare(Relation relation, T left, T right)
{
    switch (relation) {
    case Relation::Less:
        return left < right;
    case Relation::LessOrEqual:
        return left <= right;
    case Relation::Greater:
        return left > right;
    case Relation::GreaterOrEqual:
        return left >= right;
    }
    return false;
}

bool holds(AvmCore* core, Relation relation, Atom a, Atom b)
{
    if (bothIntAtoms(a, b))
        return compare(relation, atomGetIntptr(a), atomGetIntptr(b));
    if (bothDoubleAtoms(a, b))
        return compare(relation, doubleOf(a), doubleOf(b));
    // The abstract relation answers undefined for NaN, which is neither true nor false, so
    // <= and >= test for false rather than negate a less-than.
    switch (relation) {
    case Relation::Less:
        return core->lessThan(a, b) == trueAtom;
    case Relation::LessOrEqual:
        return core->lessThan(b, a) == falseAtom;
    case Relation::Greater:
        return core->lessThan(b, a) == trueAtom;
    case Relation::GreaterOrEqual:
        return core->lessThan(a, b) == falseAtom;
    }
    return false;
}

bool looselyEqual(AvmCore* core, Atom a, Atom b)
{
    if (bothIntAtoms(a, b))
        return a == b;
    if (bothDoubleAtoms(a, b))
        return doubleOf(a) == doubleOf(b);
    return core->equals(a, b) == trueAtom;
}

bool strictlyEqual(AvmCore* core, Atom a, Atom b)
{
    if (bothIntAtoms(a, b))
        return a == b;
    if (bothDoubleAtoms(a, b))
        return doubleOf(a) == doubleOf(b);
    return core->strictEquals(a, b) == trueAtom;
}

bool truth(AvmCore* core, Atom value)
{
    if (atomKind(value) == kBooleanType)
        return value == trueAtom;
    if (isIntAtom(value))
        return atomGetIntptr(value) != 0;
    return core->atomToBoolean(value);
}

Atom convertToInt(AvmCore* core, Atom value)
{
    return intAtom(toInt32(core, value));
}

Atom convertToUint(AvmCore* core, Atom value)
{
    if (isIntAtom(value)) {
        int64_t integer = atomGetIntptr(value);
        if (integer >= 0 && integer <= int64_t(UINT32_MAX))
            return value;
    }
    return intAtom(int64_t(uint32_t(toInt32(core, value))));
}

Atom convertToNumber(AvmCore* core, Atom value)
{
    if (isDoubleAtom(value))
        return value;
    return core->numberAtom(value);
}

Atom convertToString(AvmCore* core, Atom value)
{
    return core->atomToString(value)->toAtom();
}

Atom coerceToString(AvmCore* core, Atom value)
{
    if (atomKind(value) == kStringType)
        return value;
    if (isNullOrUndefined(value))
        return nullStringAtom;
    return convertToString(core, value);
}

Atom signExtend(AvmCore* core, Atom value, int bits)
{
    int shift = 32 - bits;
    return intAtom(int32_t(uint32_t(toInt32(core, value)) << shift) >> shift);
}

} // namespace pondrak::interp
