#pragma once

#include "vm/core/Atom.h"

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

inline Atom booleanAtom(bool value)
{
    return value ? trueAtom : falseAtom;
}

// The low 32 bits of an integer atom as int32.
inline int32_t lowInt32(Atom atom)
{
    return int32_t(uint32_t(atomGetIntptr(atom)));
}

Atom add(AvmCore* core, Atom a, Atom b);
Atom subtract(AvmCore* core, Atom a, Atom b);
Atom multiply(AvmCore* core, Atom a, Atom b);
Atom divide(AvmCore* core, Atom a, Atom b);
Atom modulo(AvmCore* core, Atom a, Atom b);
Atom negate(AvmCore* core, Atom value);
// increment and decrement (delta 1 or -1).
Atom incrementBy(AvmCore* core, Atom value, int32_t delta);

// Integer-typed arithmetic: int32 results that wrap modulo 2^32.
int32_t toInt32(AvmCore* core, Atom value);
Atom addInt(AvmCore* core, Atom a, Atom b);
Atom subtractInt(AvmCore* core, Atom a, Atom b);
Atom multiplyInt(AvmCore* core, Atom a, Atom b);
Atom negateInt(AvmCore* core, Atom value);
Atom incrementIntBy(AvmCore* core, Atom value, int32_t delta);

enum class BitOp : uint8_t { ShiftLeft, ShiftRight, ShiftRightUnsigned, And, Or, Xor };
Atom bitwise(AvmCore* core, BitOp op, Atom a, Atom b);
Atom bitNot(AvmCore* core, Atom value);

// The relations of the comparison opcodes and conditional branches; each answers false when
// the operands do not compare (a NaN on either side).
enum class Relation : uint8_t { Less, LessOrEqual, Greater, GreaterOrEqual };
bool holds(AvmCore* core, Relation relation, Atom a, Atom b);
bool looselyEqual(AvmCore* core, Atom a, Atom b);
bool strictlyEqual(AvmCore* core, Atom a, Atom b);
// iftrue, iffalse and not: booleans and integers without a call.
bool truth(AvmCore* core, Atom value);

// Conversions of the convert and coerce opcodes.
Atom convertToInt(AvmCore* core, Atom value);
Atom convertToUint(AvmCore* core, Atom value);
Atom convertToNumber(AvmCore* core, Atom value);
Atom convertToString(AvmCore* core, Atom value);
Atom coerceToString(AvmCore* core, Atom value);
// sxi1, sxi8, sxi16: the low bits of ToInt32 sign-extended.
Atom signExtend(AvmCore* core, Atom value, int bits);

} // namespace interp
} // namespace pondrak
