/*
 * Adds two script values by sorting them on their atom tags: numbers are summed, strings and dates
 * are joined as text, two XML values go to an installed function, and what remains is reduced to
 * primitives first. Both entry points try the number case ahead of the rest, then share the
 * helpers for joining, XML and primitives. The XML function pointer is the one piece of state, and
 * it has to be set before two XML values are added.
 */
#include "vm/core/AddOperator.h"

#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Traits.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace pondrak {

namespace {

XMLListConcatenation s_xmlListConcatenation = nullptr;

constexpr uint32_t kXMLTypes = (1u << BUILTIN_xml) | (1u << BUILTIN_xmlList);

bool isNumberAtom(Atom atom)
{
    return atomKind(atom) == kIntptrType || atomKind(atom) == kDoubleType;
}

bool isNonNullString(Atom atom)
{
    // The null string atom is 2, so it carries the string tag yet is not a string here; the lower
    // bound sends it on to the later cases.
    return atomKind(atom) == kStringType && atom >= 4;
}

bool isDate(Atom atom)
{
    return AvmCore::isObjectOfBuiltinType(atom, BUILTIN_date);
}

bool bothXML(Atom a, Atom b)
{
    return AvmCore::isObjectOfBuiltinTypes(a, kXMLTypes) && AvmCore::isObjectOfBuiltinTypes(b, kXMLTypes);
}

double numberOf(AvmCore* core, Atom atom)
{
    if (atomKind(atom) == kIntptrType)
        return double(atomGetIntptr(atom));
    if (atomKind(atom) == kDoubleType)
        return AvmCore::atomToDouble(atom);
    return core->atomToNumber(atom);
}

// A sum as an atom: an integral value other than -0 within the integer atom range is an
// integer atom, anything else a double.
Atom boxSum(AvmCore* core, double sum)
{
    constexpr double kIntegerAtomLimit = 9007199254740992.0; // 2^53
    // 0.5 + 0.5 gives 1.0 and becomes the integer atom 1, while 0.1 + 0.2 stays a double. NaN
    // fails the first comparison; an infinity passes it but fails the range, so the cast to
    // int64_t never sees either. -0 stays a double because an integer has no signed zero.
    if (sum == std::trunc(sum) && sum >= -kIntegerAtomLimit && sum < kIntegerAtomLimit
        && !(sum == 0 && std::signbit(sum)))
        return core->int64ToAtom(int64_t(sum));
    return core->doubleToAtom(sum);
}

Atom concatenate(AvmCore* core, Atom a, Atom b)
{
    return core->concatStrings(core->atomToString(a), core->atomToString(b))->toAtom();
}

Atom concatenateXML(AvmCore* core, Atom a, Atom b)
{
    // XML values are made only by the E4X classes, which install the concatenation first.
    if (!s_xmlListConcatenation) {
        std::fputs("XML values exist without the E4X classes\n", stderr);
        std::abort();
    }
    return s_xmlListConcatenation(core, a, b);
}

// The last step of both forms: primitives of both sides, then concatenation when either is
// a string, else the numeric sum.
Atom addPrimitives(AvmCore* core, Atom a, Atom b)
{
    // Both sides are converted, left before right, before either is tested, so a string that comes
    // out of the right operand still turns the addition into a concatenation.
    Atom left = core->toPrimitive(a);
    Atom right = core->toPrimitive(b);
    if (isNonNullString(left) || isNonNullString(right))
        return concatenate(core, left, right);
    return boxSum(core, numberOf(core, left) + numberOf(core, right));
}

} // namespace

void setXMLListConcatenation(XMLListConcatenation concatenation)
{
    // One pointer serves every core in the process, and a later call replaces the earlier
    // function.
    s_xmlListConcatenation = concatenation;
}

Atom opAdd(AvmCore* core, Atom a, Atom b)
{
    if (isNumberAtom(a) && isNumberAtom(b))
        return boxSum(core, numberOf(core, a) + numberOf(core, b));
    if (isNonNullString(a) && isNonNullString(b))
        return core->concatStrings(static_cast<String*>(atomPointer(a)), static_cast<String*>(atomPointer(b)))
            ->toAtom();
    if ((isNonNullString(a) && !isNonNullString(b)) || isDate(a) || isDate(b))
        return concatenate(core, a, b);
    if (bothXML(a, b))
        return concatenateXML(core, a, b);
    return addPrimitives(core, a, b);
}

Atom opAddFast(AvmCore* core, Atom a, Atom b)
{
    // Dropping the three tag bits leaves 61-bit integers, so the sum of two cannot overflow 64
    // bits.
    if (atomKind(a) == kIntptrType && atomKind(b) == kIntptrType)
        return core->int64ToAtom(atomGetIntptr(a) + atomGetIntptr(b));
    if (!isNumberAtom(a) || !isNumberAtom(b)) {
        if (isNonNullString(a) || isNonNullString(b) || isDate(a) || isDate(b))
            return concatenate(core, a, b);
        if (bothXML(a, b))
            return concatenateXML(core, a, b);
        return addPrimitives(core, a, b);
    }
    // Reached with two numbers of which at least one is a double.
    return boxSum(core, numberOf(core, a) + numberOf(core, b));
}

} // namespace pondrak
