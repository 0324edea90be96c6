/*
 * Carries out the value operations that the header's inline versions pass on: operands of other or
 * mixed kinds, and integer sums past the integer atoms' range. Conversions, comparisons and boxing
 * go to the core. The bitwise operations reduce their operands to 32 bits with toInt32, then box
 * the result as an integer atom.
 */
#include "vm/exec/interpreter/AtomArithmetic.h"

#include "vm/core/AddOperator.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"

#include <cmath>

namespace pondrak::interp {

double numberOfOther(AvmCore* core, Atom value)
{
    return core->atomToNumber(value);
}

Atom boxOtherDouble(AvmCore* core, double value)
{
    return core->allocDoubleAtom(value);
}

Atom addOther(AvmCore* core, Atom a, Atom b)
{
    return opAddFast(core, a, b);
}

bool truthOfOther(AvmCore* core, Atom value)
{
    return core->atomToBoolean(value);
}

int32_t toInt32OfOther(AvmCore* core, Atom value)
{
    if (isDoubleAtom(value))
        return AvmCore::doubleToInt32(doubleOf(value));
    return core->atomToInt32(value);
}

Atom bitwise(AvmCore* core, BitOp op, Atom a, Atom b)
{
    uint32_t left = uint32_t(toInt32(core, a));
    uint32_t right = uint32_t(toInt32(core, b));
    switch (op) {
    case BitOp::ShiftLeft:
        // Only the low five bits of the count matter, so 33 shifts by 1; C++ leaves shifts by 32
        // or more undefined.
        return wrappedInt(left << (right & 31));
    case BitOp::ShiftRight:
        return intAtom(int32_t(left) >> (right & 31));
    case BitOp::ShiftRightUnsigned:
        // Widening before boxing keeps the result unsigned: -1 shifted by 0 gives 4294967295,
        // where wrappedInt would give -1.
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

bool holdsForOther(AvmCore* core, Relation relation, Atom a, Atom b)
{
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

bool looselyEqualOther(AvmCore* core, Atom a, Atom b)
{
    return core->equals(a, b) == trueAtom;
}

bool strictlyEqualOther(AvmCore* core, Atom a, Atom b)
{
    return core->strictEquals(a, b) == trueAtom;
}

Atom convertToUint(AvmCore* core, Atom value)
{
    if (isIntAtom(value)) {
        int64_t integer = atomGetIntptr(value);
        if (integer >= 0 && integer <= int64_t(UINT32_MAX))
            return value;
    }
    // Takes the value modulo 2^32, so integer -1 becomes 4294967295 and 2^32 + 5 becomes 5.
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
    // Null and undefined become the null string here, whereas convertToString passes them to the
    // core.
    if (isNullOrUndefined(value))
        return nullStringAtom;
    return convertToString(core, value);
}

Atom signExtend(AvmCore* core, Atom value, int bits)
{
    // With 8 bits, 0xFF moves up to 0xFF000000 and the signed shift brings it down as -1. bits
    // must be 1 to 32 to keep the shift count valid.
    int shift = 32 - bits;
    return intAtom(int32_t(uint32_t(toInt32(core, value)) << shift) >> shift);
}

} // namespace pondrak::interp
