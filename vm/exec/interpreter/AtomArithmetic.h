#pragma once

#include "vm/core/Atom.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace pondrak {

class AvmCore;

// The value operations of the interpreter's arithmetic, bitwise, comparison and conversion
// opcodes. Each keeps the cases of two integer atoms or two double atoms free of conversion
// calls and hands everything else to the core's conversions.
namespace interp {

constexpr int64_t kMaxIntAtom = (int64_t(1) << 53) - 1;
constexpr int64_t kMinIntAtom = -(int64_t(1) << 53);

inline bool isIntAtom(Atom atom)
{
    return atomKind(atom) == kIntptrType;
}

inline bool isDoubleAtom(Atom atom)
{
    return atomKind(atom) == kDoubleType;
}

inline bool bothIntAtoms(Atom a, Atom b)
{
    return ((a ^ kIntptrType) & kAtomTagMask) == 0 && ((b ^ kIntptrType) & kAtomTagMask) == 0;
}

// Whether the atom is an integer atom whose value fits 32 bits, in one comparison: less its tag
// and moved by 2^31, such an atom is the value's offset shifted left by 3, which the rotation
// brings back below 2^32; another tag rotates into the top bits, and a value out of range
// leaves bits above 32.
inline bool isInt32Atom(Atom atom)
{
    uint64_t offset = uint64_t(atom) - kIntptrType + (uint64_t(1) << 34);
    return std::rotr(offset, 3) < (uint64_t(1) << 32);
}

inline bool bothDoubleAtoms(Atom a, Atom b)
{
    return (a & b & kAtomTagMask) == kDoubleType;
}

inline double doubleOf(Atom atom)
{
    return *static_cast<const double*>(atomPointer(atom));
}

inline bool fitsIntAtom(int64_t value)
{
    return value >= kMinIntAtom && value <= kMaxIntAtom;
}

inline Atom intAtom(int64_t value)
{
    return (Atom(value) << 3) | kIntptrType;
}

// Whether an atom computed from integer atoms with the integer tag kept (their values shifted
// left by 3, the tag in the low bits) holds a value in the integer atoms' range: moved by 2^56,
// such an atom lies below 2^57.
inline bool isIntAtomInRange(Atom atom)
{
    return (uint64_t(atom) + (uint64_t(1) << 56)) >> 57 == 0;
}

// The sum and the difference of two integer atoms, computed on the atoms themselves (the tags
// cancel but one): false, with nothing stored, when the value is past the integer atoms' range.
// Their values fit 54 bits, so the atoms' arithmetic never wraps.
inline bool addIntAtoms(Atom a, Atom b, Atom& sum)
{
    Atom result = a + b - kIntptrType;
    if (!isIntAtomInRange(result))
        return false;
    sum = result;
    return true;
}

inline bool subtractIntAtoms(Atom a, Atom b, Atom& difference)
{
    Atom result = a - b + kIntptrType;
    if (!isIntAtomInRange(result))
        return false;
    difference = result;
    return true;
}

inline Atom booleanAtom(bool value)
{
    return value ? trueAtom : falseAtom;
}

// The low 32 bits of an integer atom as int32.
inline int32_t lowInt32(Atom atom)
{
    return int32_t(uint32_t(atomGetIntptr(atom)));
}

// The out-of-line halves: conversions and boxing through the core.
double numberOfOther(AvmCore* core, Atom value);
Atom boxOtherDouble(AvmCore* core, double value);
Atom addOther(AvmCore* core, Atom a, Atom b);
bool truthOfOther(AvmCore* core, Atom value);

// ToNumber, without a call for integer and double atoms.
inline double numberOf(AvmCore* core, Atom value)
{
    if (isIntAtom(value))
        return double(atomGetIntptr(value));
    if (isDoubleAtom(value))
        return doubleOf(value);
    return numberOfOther(core, value);
}

// A number as an atom: an integer atom for int32 values other than -0, else a new double.
inline Atom boxNumber(AvmCore* core, double value)
{
    if (value >= -2147483648.0 && value <= 2147483647.0) {
        auto integer = int32_t(value);
        if (double(integer) == value && (integer != 0 || !std::signbit(value)))
            return intAtom(integer);
    }
    return boxOtherDouble(core, value);
}

inline Atom add(AvmCore* core, Atom a, Atom b)
{
    if (bothIntAtoms(a, b)) {
        int64_t sum = atomGetIntptr(a) + atomGetIntptr(b);
        if (fitsIntAtom(sum))
            return intAtom(sum);
    } else if (bothDoubleAtoms(a, b)) {
        return boxNumber(core, doubleOf(a) + doubleOf(b));
    }
    return addOther(core, a, b);
}

inline Atom subtract(AvmCore* core, Atom a, Atom b)
{
    if (bothIntAtoms(a, b)) {
        int64_t difference = atomGetIntptr(a) - atomGetIntptr(b);
        if (fitsIntAtom(difference))
            return intAtom(difference);
    }
    return boxNumber(core, numberOf(core, a) - numberOf(core, b));
}

inline Atom multiply(AvmCore* core, Atom a, Atom b)
{
    return boxNumber(core, numberOf(core, a) * numberOf(core, b));
}

inline Atom divide(AvmCore* core, Atom a, Atom b)
{
    return boxNumber(core, numberOf(core, a) / numberOf(core, b));
}

[[gnu::always_inline]] inline Atom modulo(AvmCore* core, Atom a, Atom b)
{
    if (bothIntAtoms(a, b) && atomGetIntptr(b) != 0) {
        int64_t dividend = atomGetIntptr(a);
        int64_t divisor = atomGetIntptr(b);
        // A 32-bit division costs a fraction of a 64-bit one. A divisor of -1 stays out of it:
        // the lowest int32 divided by it overflows.
        bool narrow = dividend == int32_t(dividend) && divisor == int32_t(divisor) && divisor != -1;
        int64_t remainder = narrow ? int32_t(dividend) % int32_t(divisor) : dividend % divisor;
        // The remainder takes the dividend's sign, and a zero remainder of a negative
        // dividend is -0, which only a double holds.
        if (remainder != 0 || dividend >= 0)
            return intAtom(remainder);
    }
    return boxNumber(core, std::fmod(numberOf(core, a), numberOf(core, b)));
}

inline Atom negate(AvmCore* core, Atom value)
{
    // Integer 0 negates to -0 and the lowest integer's negation leaves the range: both are doubles.
    if (isIntAtom(value)) {
        int64_t integer = atomGetIntptr(value);
        if (integer != 0 && fitsIntAtom(-integer))
            return intAtom(-integer);
    }
    return boxNumber(core, -numberOf(core, value));
}

// increment and decrement (delta 1 or -1).
inline Atom incrementBy(AvmCore* core, Atom value, int32_t delta)
{
    if (isIntAtom(value)) {
        int64_t result = atomGetIntptr(value) + delta;
        if (fitsIntAtom(result))
            return intAtom(result);
    }
    return boxNumber(core, numberOf(core, value) + delta);
}

// Integer-typed arithmetic: int32 results that wrap modulo 2^32.
int32_t toInt32OfOther(AvmCore* core, Atom value);
inline int32_t toInt32(AvmCore* core, Atom value)
{
    if (isIntAtom(value))
        return lowInt32(value);
    return toInt32OfOther(core, value);
}
// The integer atom of 32 bits read as int32. Inline: typed arithmetic runs in every loop.
inline Atom wrappedInt(uint32_t bits)
{
    return intAtom(int32_t(bits));
}

inline Atom addInt(AvmCore* core, Atom a, Atom b)
{
    return wrappedInt(uint32_t(toInt32(core, a)) + uint32_t(toInt32(core, b)));
}

inline Atom subtractInt(AvmCore* core, Atom a, Atom b)
{
    return wrappedInt(uint32_t(toInt32(core, a)) - uint32_t(toInt32(core, b)));
}

inline Atom multiplyInt(AvmCore* core, Atom a, Atom b)
{
    return wrappedInt(uint32_t(toInt32(core, a)) * uint32_t(toInt32(core, b)));
}

inline Atom negateInt(AvmCore* core, Atom value)
{
    return wrappedInt(0u - uint32_t(toInt32(core, value)));
}

inline Atom incrementIntBy(AvmCore* core, Atom value, int32_t delta)
{
    return wrappedInt(uint32_t(toInt32(core, value)) + uint32_t(delta));
}

enum class BitOp : uint8_t { ShiftLeft, ShiftRight, ShiftRightUnsigned, And, Or, Xor };
Atom bitwise(AvmCore* core, BitOp op, Atom a, Atom b);
Atom bitNot(AvmCore* core, Atom value);

// The relations of the comparison opcodes and conditional branches; each answers false when
// the operands do not compare (a NaN on either side).
enum class Relation : uint8_t { Less, LessOrEqual, Greater, GreaterOrEqual };
bool holdsForOther(AvmCore* core, Relation relation, Atom a, Atom b);
bool looselyEqualOther(AvmCore* core, Atom a, Atom b);
bool strictlyEqualOther(AvmCore* core, Atom a, Atom b);

template <typename T> inline bool compare(Relation relation, T left, T right)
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

inline bool holds(AvmCore* core, Relation relation, Atom a, Atom b)
{
    if (bothIntAtoms(a, b))
        return compare(relation, atomGetIntptr(a), atomGetIntptr(b));
    if (bothDoubleAtoms(a, b))
        return compare(relation, doubleOf(a), doubleOf(b));
    return holdsForOther(core, relation, a, b);
}

// Two integer atoms or two double atoms compare the same way under both equalities.
inline bool equalAs(AvmCore* core, bool strict, Atom a, Atom b)
{
    if (bothIntAtoms(a, b))
        return a == b;
    if (bothDoubleAtoms(a, b))
        return doubleOf(a) == doubleOf(b);
    return strict ? strictlyEqualOther(core, a, b) : looselyEqualOther(core, a, b);
}

inline bool looselyEqual(AvmCore* core, Atom a, Atom b)
{
    return equalAs(core, false, a, b);
}

inline bool strictlyEqual(AvmCore* core, Atom a, Atom b)
{
    return equalAs(core, true, a, b);
}

// iftrue, iffalse and not: booleans and integers without a call.
inline bool truth(AvmCore* core, Atom value)
{
    if (atomKind(value) == kBooleanType)
        return value == trueAtom;
    if (isIntAtom(value))
        return atomGetIntptr(value) != 0;
    return truthOfOther(core, value);
}

// Conversions of the convert and coerce opcodes.
inline Atom convertToInt(AvmCore* core, Atom value)
{
    return intAtom(toInt32(core, value));
}
Atom convertToUint(AvmCore* core, Atom value);
Atom convertToNumber(AvmCore* core, Atom value);
Atom convertToString(AvmCore* core, Atom value);
Atom coerceToString(AvmCore* core, Atom value);
// sxi1, sxi8, sxi16: the low bits of ToInt32 sign-extended.
Atom signExtend(AvmCore* core, Atom value, int bits);

} // namespace interp
} // namespace pondrak
