/*
 * Turns C++ numbers into atoms and atoms back into strings, numbers, integers and booleans. An
 * integer atom holds its value above a three-bit tag, while a double lives in a
 * collector-allocated cell whose address is tagged. Each conversion switches on the atom's kind,
 * and those to strings and numbers deal with the null atoms, the values below 4, before following
 * a pointer. Objects and namespaces reach a number by being replaced with a simpler value and
 * converted again. The string factories at the end swap byte order and concatenate.
 */
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "vm/core/AvmCore.h"
#include "vm/core/MathUtilsStrings.h"
#include "vm/core/Namespace.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"

#include <cmath>
#include <cstring>

// Boxing of numbers into atoms and the conversions of atoms to strings, numbers,
// integers and booleans.

namespace pondrak {

namespace {

// Integers in this range convert to double exactly, so an integer atom never holds a value that
// atomToNumber would round.
constexpr int64_t kMaxIntAtom = (int64_t(1) << 53) - 1;
constexpr int64_t kMinIntAtom = -(int64_t(1) << 53);

// Does no range check: callers pass a 32-bit value or test fitsIntAtom first. The value 5 becomes
// 5 << 3, which is 40, with the tag in the low bits.
Atom makeIntAtom(int64_t value)
{
    return (Atom(value) << 3) | kIntptrType;
}

bool fitsIntAtom(int64_t value)
{
    return value >= kMinIntAtom && value <= kMaxIntAtom;
}

// Truncation toward zero with saturation; NaN gives 0.
int32_t saturatingInt32(double x)
{
    if (std::isnan(x))
        return 0;
    // The limits are tested before the cast because converting an out-of-range double to int32_t
    // is undefined in C++.
    if (x >= 2147483647.0)
        return INT32_MAX;
    if (x <= -2147483648.0)
        return INT32_MIN;
    return int32_t(x);
}

ScriptObject* objectOf(Atom atom)
{
    return static_cast<ScriptObject*>(atomPointer(atom));
}

} // namespace

// Boxing.

Atom AvmCore::doubleToAtom(double value)
{
    // An integral value in int32 range becomes an integer atom, so 3.0 needs no allocation. NaN
    // and fractions fail the comparison, and 2147483648.0 saturates to 2147483647 and fails it
    // too. Negative zero is boxed, because an integer atom would lose its sign.
    int32_t integer = saturatingInt32(value);
    if (double(integer) == value && !(integer == 0 && std::signbit(value)))
        return makeIntAtom(integer);
    return allocDoubleAtom(value);
}

Atom AvmCore::allocDoubleAtom(double value)
{
    auto* cell = static_cast<double*>(gc()->alloc(sizeof(double), 0));
    *cell = value;
    // The tag shares the word with the address, so the cell's low three bits must be zero.
    return reinterpret_cast<Atom>(cell) | kDoubleType;
}

Atom AvmCore::intToAtom(int32_t value)
{
    return makeIntAtom(value);
}

Atom AvmCore::uintToAtom(uint32_t value)
{
    // Widening to int64_t first keeps 4294967295 positive.
    return makeIntAtom(value);
}

Atom AvmCore::int64ToAtom(int64_t value)
{
    // Integers from 2^31 up to the limit stay integer atoms here, while doubleToAtom boxes the
    // same numbers. Equal numbers can therefore have different atoms, and comparing the bits is
    // not enough.
    return fitsIntAtom(value) ? makeIntAtom(value) : doubleToAtom(double(value));
}

// The atom must already be a number, since any kind but double is read as an integer payload.
// Adding 1 to 2^53 - 1 leaves the integer range and gives a boxed double.
Atom AvmCore::incrementAtom(Atom atom, int32_t delta)
{
    if (atomKind(atom) == kDoubleType)
        return doubleToAtom(atomToDouble(atom) + delta);
    return int64ToAtom(atomGetIntptr(atom) + delta);
}

Atom AvmCore::addIntToAtom(Atom atom, uint32_t delta)
{
    int32_t value;
    switch (atomKind(atom)) {
    case kDoubleType:
        value = saturatingInt32(atomToDouble(atom));
        break;
    case kIntptrType:
    case kBooleanType:
        value = int32_t(uint32_t(atomGetIntptr(atom)));
        break;
    default:
        value = atomToInt32(atom);
        break;
    }
    // The sum is taken unsigned so that it wraps instead of overflowing: 2147483647 plus 1 gives
    // -2147483648. A negative step can be passed as its unsigned bits.
    return makeIntAtom(int32_t(uint32_t(value) + delta));
}

// Conversions to strings.

String* AvmCore::numberToString(Atom atom)
{
    if (atomKind(atom) == kIntptrType)
        return int64ToString(this, atomGetIntptr(atom), 10, false);
    return doubleToString(atomToDouble(atom));
}

String* AvmCore::atomToString(Atom atom)
{
    // Null atoms carry an object, string or similar tag without a pointer, so they must leave
    // before the switch dereferences one.
    if (atom < 4)
        return m_strings.null;
    switch (atomKind(atom)) {
    case kObjectType:
        return objectOf(atom)->toString();
    case kStringType:
        return static_cast<String*>(atomPointer(atom));
    case kNamespaceType:
        return static_cast<Namespace*>(atomPointer(atom))->uri();
    case kSpecialType:
        return m_strings.undefined;
    case kBooleanType:
        return booleanString(atom);
    default:
        return numberToString(atom);
    }
}

String* AvmCore::atomToInternedString(Atom atom)
{
    // The bound keeps the null string atom away from internStringAtom, which dereferences its
    // pointer at once; it falls through to atomToString instead.
    if (atom >= 4 && atomKind(atom) == kStringType)
        return internStringAtom(atom);
    if (atomKind(atom) == kIntptrType) {
        int64_t value = atomGetIntptr(atom);
        if (value == int32_t(value))
            return internInt(int32_t(value));
    }
    String* string = atomToString(atom);
    return string->isInterned() ? string : internString(string);
}

String* AvmCore::internStringAtom(Atom atom)
{
    auto* string = static_cast<String*>(atomPointer(atom));
    return string->isInterned() ? string : internString(string);
}

String* AvmCore::atomToStringOrNull(Atom atom)
{
    // Null and undefined give a null pointer here, where atomToString would give their names as
    // text.
    return isNullOrUndefined(atom) ? nullptr : atomToString(atom);
}

String* AvmCore::doubleToString(double value)
{
    return formatNumber(this, kFormatDefault, 15, value);
}

String* AvmCore::internDouble(double value)
{
    // The same test as in doubleToAtom, so 3.0 and the integer 3 both get their string from
    // internInt.
    int32_t integer = saturatingInt32(value);
    if (double(integer) == value && !(integer == 0 && std::signbit(value)))
        return internInt(integer);
    return internString(doubleToString(value));
}

String* AvmCore::intToString(int32_t value)
{
    return int32ToString(this, value, false);
}

String* AvmCore::uintToString(uint32_t value)
{
    return int32ToString(this, int32_t(value), true);
}

// Conversions to numbers.

double AvmCore::atomToNumber(Atom atom)
{
    // Objects and namespaces only replace atom and go round again, so a default value that is a
    // string is then parsed as one. Null counts as 0, and undefined reaches the last default and
    // gives NaN.
    while (true) {
        switch (atomKind(atom)) {
        case kDoubleType:
            return atomToDouble(atom);
        case kIntptrType:
            return double(atomGetIntptr(atom));
        default:
            break;
        }
        if (atom < 4)
            return 0;
        switch (atomKind(atom)) {
        case kObjectType:
            atom = objectOf(atom)->defaultValue();
            continue;
        case kStringType:
            return static_cast<String*>(atomPointer(atom))->toNumber();
        case kNamespaceType:
            atom = static_cast<Namespace*>(atomPointer(atom))->uri()->toAtom();
            continue;
        case kBooleanType:
            return atom == trueAtom ? 1 : 0;
        default:
            return atomToDouble(m_nanAtom);
        }
    }
}

// Follows the same steps as atomToNumber but keeps the result an atom: a number comes back as it
// is, without a new box.
Atom AvmCore::numberAtom(Atom atom)
{
    while (true) {
        switch (atomKind(atom)) {
        case kDoubleType:
        case kIntptrType:
            return atom;
        default:
            break;
        }
        if (atom < 4)
            return makeIntAtom(0);
        switch (atomKind(atom)) {
        case kObjectType:
            atom = objectOf(atom)->defaultValue();
            continue;
        case kStringType:
            return doubleToAtom(static_cast<String*>(atomPointer(atom))->toNumber());
        case kNamespaceType:
            atom = static_cast<Namespace*>(atomPointer(atom))->uri()->toAtom();
            continue;
        case kBooleanType:
            return makeIntAtom(atom == trueAtom ? 1 : 0);
        default:
            return m_nanAtom;
        }
    }
}

int32_t AvmCore::atomToInt32(Atom atom)
{
    uintptr_t kind = atomKind(atom);
    // Integer atoms can be wider than 32 bits; the cast keeps the low 32, so 4294967301 gives 5,
    // as doubleToInt32 does for the same value.
    if (kind == kIntptrType || kind == kBooleanType)
        return int32_t(uint32_t(atomGetIntptr(atom)));
    return doubleToInt32(atomToNumber(atom));
}

int32_t AvmCore::doubleToInt32(double value)
{
    int32_t integer = saturatingInt32(value);
    // A result strictly between the limits is the exact truncation. At a limit the value may have
    // been saturated, so it is worked out again modulo 2^32 below.
    if (integer != INT32_MAX && integer != INT32_MIN)
        return integer;
    if (std::isnan(value) || std::isinf(value) || value == 0)
        return 0;
    // Flooring the magnitude and restoring the sign afterwards truncates toward zero for negative
    // values too.
    double magnitude = std::floor(std::fabs(value));
    if (magnitude > 4294967295.0)
        magnitude = std::fmod(magnitude, 4294967296.0);
    double wrapped = value < 0 ? -magnitude : magnitude;
    // Folds the remainder into the signed range, which also keeps the final cast defined:
    // 3000000000 becomes -1294967296, and -2147483649 becomes 2147483647.
    if (wrapped >= 2147483648.0)
        wrapped -= 4294967296.0;
    else if (wrapped < -2147483648.0)
        wrapped += 4294967296.0;
    return int32_t(wrapped);
}

bool AvmCore::atomToBoolean(Atom atom)
{
    switch (atomKind(atom)) {
    case kIntptrType:
    case kBooleanType:
        // With a zero payload only the tag is left, which is at most 7, so this is true for a
        // nonzero integer and for true.
        return atom > 7;
    case kDoubleType: {
        double value = atomToDouble(atom);
        return !(value == 0 || std::isnan(value));
    }
    default:
        break;
    }
    if (isNullOrUndefined(atom))
        return false;
    if (atomKind(atom) == kStringType)
        return static_cast<String*>(atomPointer(atom))->length() > 0;
    // Objects and namespaces are true whatever they contain; no default value is asked for.
    return true;
}

Atom AvmCore::toPrimitive(Atom atom)
{
    return isObjectAtom(atom) ? objectOf(atom)->defaultValue() : atom;
}

String* AvmCore::typeofAtom(Atom atom)
{
    if (atom < 4)
        return m_strings.object;
    switch (atomKind(atom)) {
    case kObjectType:
        if (isObjectOfBuiltinTypes(atom, (1u << BUILTIN_xml) | (1u << BUILTIN_xmlList)))
            return m_strings.xml;
        // The function traits may still be unset, in which case a function is reported as an
        // object.
        if (m_builtinTraits.functionTraits && isOfType(atom, m_builtinTraits.functionTraits))
            return m_strings.function;
        return m_strings.object;
    case kStringType:
        return m_strings.string;
    case kNamespaceType:
        return m_strings.object;
    case kSpecialType:
        return m_strings.undefined;
    case kBooleanType:
        return m_strings.boolean;
    default:
        return m_strings.number;
    }
}

// String factories.

String* AvmCore::cStringToString(const char* text)
{
    if (!text)
        return emptyString();
    return newStringUTF8(reinterpret_cast<const uint8_t*>(text));
}

String* AvmCore::newStringUTF16WithOrder(bool nativeOrder, const char16_t* units, int32_t length)
{
    if (nativeOrder)
        return newStringUTF16(units, length);
    if (!units)
        return emptyString();
    // A negative length means the text ends at a zero unit, which reads as zero in either byte
    // order.
    if (length < 0)
        for (length = 0; units[length]; length++) { }
    if (length == 0)
        return emptyString();
    constexpr int32_t kOnStack = 2000;
    char16_t local[kOnStack];
    grumel::GC::ScratchMark mark { gc(), nullptr };
    char16_t* swapped = local;
    if (length > kOnStack)
        swapped = static_cast<char16_t*>(gc()->scratchAlloc(size_t(length) * sizeof(char16_t), mark));
    // Swaps the two bytes of each unit, so 0x4100 becomes 0x0041; the source units are left
    // untouched.
    for (int32_t i = 0; i < length; i++)
        swapped[i] = char16_t((units[i] >> 8) | (units[i] << 8));
    // The string has to be made before the scratch memory is released, since swapped may point
    // into it.
    String* string = newStringUTF16(swapped, length);
    if (swapped != local)
        gc()->scratchReleaseTo(mark);
    return string;
}

String* AvmCore::concatStrings(String* left, String* right)
{
    // A null pointer on either side contributes the text for null, not an empty string.
    return String::concatStrings(left ? left : m_strings.null, right ? right : m_strings.null);
}

} // namespace pondrak
