/*
 * Compares atoms with each other, and tests them against types, by looking at the tag first and
 * following a pointer afterwards. equals() loops, converting one operand per round until the pair
 * can be compared directly, and hands pairs of one kind to equalsSameTag(). strictEquals() allows
 * no conversion beyond comparing integers and doubles by value, and lessThan() converts objects
 * once, left operand first. An atom below 4 counts as null whatever its tag, so the operators sort
 * those out before they read through a pointer. The small XML and QName tests near the end feed
 * the equality operators.
 */
#include "vm/core/AvmCore.h"
#include "vm/core/E4XNode.h"
#include "vm/core/Namespace.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Traits.h"

#include <cmath>

// The ==, === and < operators and the is-test over atoms of every kind.

namespace pondrak {

namespace {

bool isNumberKind(uintptr_t kind)
{
    return kind == kIntptrType || kind == kDoubleType;
}

Atom booleanAtom(bool value)
{
    return value ? trueAtom : falseAtom;
}

String* stringOf(Atom atom)
{
    return static_cast<String*>(atomPointer(atom));
}

// The address test comes first, so the same string needs no text comparison. Neither atom may be
// null, since equals() is called on the left one.
bool stringsEqual(Atom a, Atom b)
{
    return a == b || stringOf(a)->equals(stringOf(b));
}

bool isSimpleContentXML(Atom atom)
{
    E4XNode* node = AvmCore::atomToXMLNode(atom);
    return node && node->hasSimpleContent();
}

// The builtin types that accept an atom of each kind without further work, by tag.
constexpr uint32_t bit(uint8_t type)
{
    // The type must be below 32; a wider shift of a 32-bit value is undefined, which is why the
    // callers test the range first.
    return 1u << type;
}
// Indexed by atom kind, so the row order must follow the tag values. Row 0 stands for null and
// accepts nothing; isOfType() answers null before it gets here. A missing bit is not a refusal:
// int and uint, for instance, depend on the value and are decided in the switch of isOfType().
constexpr uint32_t kAcceptedByKind[8] = {
    0,
    bit(BUILTIN_object),
    bit(BUILTIN_object) | bit(BUILTIN_string),
    bit(BUILTIN_namespace) | bit(BUILTIN_object),
    bit(BUILTIN_void),
    bit(BUILTIN_boolean) | bit(BUILTIN_object),
    bit(BUILTIN_number) | bit(BUILTIN_object),
    bit(BUILTIN_number) | bit(BUILTIN_object),
};

} // namespace

Atom AvmCore::strictEquals(Atom a, Atom b)
{
    // Nulls may carry different tags, so they are matched here by range rather than by comparing
    // words: two nulls are equal, and null equals nothing else.
    if (a < 4 || b < 4)
        return booleanAtom(a < 4 && b < 4);
    uintptr_t kindA = atomKind(a);
    uintptr_t kindB = atomKind(b);
    if (kindA != kindB) {
        // An integer atom and a double atom can hold the same number, so 1 as an integer strictly
        // equals 1.0 as a double.
        if (isNumberKind(kindA) && isNumberKind(kindB))
            return booleanAtom(atomToNumber(a) == atomToNumber(b));
        return falseAtom;
    }
    switch (kindA) {
    case kObjectType: {
        if (a == b)
            return trueAtom;
        // Two XML objects are the same value when they wrap the same node, even if the wrapper
        // objects differ. If a is not XML, x is null and the answer is false.
        E4XNode* x = atomToXMLNode(a);
        return booleanAtom(x && x == atomToXMLNode(b));
    }
    case kStringType:
        return booleanAtom(stringsEqual(a, b));
    // Doubles are compared by value even when both atoms are the same word, because NaN must not
    // equal itself.
    case kDoubleType:
        return booleanAtom(atomToDouble(a) == atomToDouble(b));
    default:
        return booleanAtom(a == b);
    }
}

// Both atoms must have the same tag and must not be null, as the pointers are followed unchecked.
// equals() ensures this by rewriting nulls and answering them before the call.
Atom AvmCore::equalsSameTag(Atom a, Atom b)
{
    switch (atomKind(a)) {
    case kObjectType: {
        if (a == b)
            return trueAtom;
        E4XNode* x = atomToXMLNode(a);
        E4XNode* y = atomToXMLNode(b);
        if (x && y) {
            // Attributes, text and CDATA compare by their text with any node of simple content, so
            // an attribute holding 5 equals an element whose content is the text 5. Other pairs
            // are compared as trees by deepEquals().
            auto isLeaf = [](E4XNode* node) {
                int32_t kind = node->kind();
                return kind == kE4XAttribute || kind == kE4XText || kind == kE4XCData;
            };
            if ((isLeaf(x) && y->hasSimpleContent()) || (isLeaf(y) && x->hasSimpleContent()))
                return booleanAtom(atomToString(a)->equals(atomToString(b)));
            return booleanAtom(E4XNode::deepEquals(x, y));
        }
        QNameObject* p = atomToQName(a);
        QNameObject* q = atomToQName(b);
        if (p && q) {
            // Two null URIs match, while a null URI and a present one do not. The local names are
            // compared with == and not through equals().
            bool sameUri = p->uri() == q->uri() || (p->uri() && q->uri() && p->uri()->equals(q->uri()));
            return booleanAtom(sameUri && p->localName() == q->localName());
        }
        return falseAtom;
    }
    case kStringType:
        return booleanAtom(stringsEqual(a, b));
    case kNamespaceType:
        return booleanAtom(
            Namespace::equals(static_cast<Namespace*>(atomPointer(a)), static_cast<Namespace*>(atomPointer(b))));
    case kDoubleType:
        return booleanAtom(atomToDouble(a) == atomToDouble(b));
    default:
        return booleanAtom(a == b);
    }
}

// Each round either returns or replaces one operand by a simpler one and starts over. For true and
// the string "1", the first round turns true into 1, and the second finds two numeric operands and
// compares 1 with 1.
Atom AvmCore::equals(Atom a, Atom b)
{
    while (true) {
        // Bringing every null to a single atom lets the tests below use plain ==, and keeps a null
        // string from reaching equalsSameTag().
        if (a < 4)
            a = nullObjectAtom;
        if (b < 4)
            b = nullObjectAtom;
        // Lists take precedence over the rules for null and undefined below, so the list itself
        // decides what it equals. If just the right operand is a list, the operands are swapped.
        if (isXMLList(a))
            return atomToScriptObject(a)->xmlListEquals(b);
        if (isXMLList(b))
            return atomToScriptObject(b)->xmlListEquals(a);
        uintptr_t kindA = atomKind(a);
        uintptr_t kindB = atomKind(b);
        if (kindA == kindB) {
            if (a == nullObjectAtom || b == nullObjectAtom)
                return booleanAtom(a == b);
            return equalsSameTag(a, b);
        }
        bool nullA = a == nullObjectAtom;
        bool nullB = b == nullObjectAtom;
        if ((nullA && b == undefinedAtom) || (nullB && a == undefinedAtom))
            return trueAtom;
        // Null and undefined equal one another but nothing else, so they must leave here before a
        // number conversion could make them look like 0 or NaN.
        if (nullA || nullB || a == undefinedAtom || b == undefinedAtom)
            return falseAtom;
        bool numericA = isNumberKind(kindA) || kindA == kStringType;
        bool numericB = isNumberKind(kindB) || kindB == kStringType;
        if (numericA && numericB)
            return booleanAtom(atomToNumber(a) == atomToNumber(b));
        // This has to precede the conversions below: simple XML compares as text and not as a
        // number. An element with the content 5.0 therefore differs from the number 5, although
        // the string "5.0" equals it.
        if (isSimpleContentXML(a) || isSimpleContentXML(b))
            return booleanAtom(atomToString(a)->equals(atomToString(b)));
        if (kindA == kBooleanType) {
            a = intToAtom(a == trueAtom);
            continue;
        }
        if (kindB == kBooleanType) {
            b = intToAtom(b == trueAtom);
            continue;
        }
        if (numericA && kindB == kObjectType) {
            b = toPrimitive(b);
            continue;
        }
        if (numericB && kindA == kObjectType) {
            a = toPrimitive(a);
            continue;
        }
        return falseAtom;
    }
}

// Answers trueAtom, falseAtom, or undefinedAtom when a number is NaN. A caller deriving another
// relation by negation must treat the third answer separately.
Atom AvmCore::lessThan(Atom a, Atom b)
{
    // Both words carry the same tag in their low bits, so the signed order of the words is the
    // order of the integers and nothing needs unpacking.
    if (atomKind(a) == kIntptrType && atomKind(b) == kIntptrType)
        return booleanAtom(int64_t(a) < int64_t(b));
    // The left operand is converted before the right one; the order matters if a conversion runs
    // script code.
    if (atomKind(a) == kObjectType && a >= 4)
        a = toPrimitive(a);
    if (atomKind(b) == kObjectType && b >= 4)
        b = toPrimitive(b);
    // A null string skips the text comparison and is compared as a number.
    if (atomKind(a) == kStringType && atomKind(b) == kStringType && a >= 4 && b >= 4)
        return booleanAtom(stringOf(a)->compare(stringOf(b)) > 0); // compare answers the sign of b - a
    double x = atomToNumber(a);
    double y = atomToNumber(b);
    if (std::isnan(x) || std::isnan(y))
        return undefinedAtom;
    return booleanAtom(x < y);
}

// A null type stands for the untyped case and accepts every atom, null included. For other types a
// null atom matches just BUILTIN_null, so null is not an instance of an object type.
bool AvmCore::isOfType(Atom atom, Traits* type)
{
    if (!type)
        return true;
    uint8_t builtin = type->builtinType();
    uintptr_t kind = atom < 4 ? 0 : atomKind(atom);
    if (kind == 0)
        return builtin == BUILTIN_null;
    if (builtin < 32 && (kAcceptedByKind[kind] & bit(builtin)))
        return true;
    switch (kind) {
    case kDoubleType: {
        double value = atomToDouble(atom);
        // Doubles count as int or uint by value: 3.0 passes for both, 3.5 fails the trunc test,
        // and NaN fails the range comparisons.
        if (builtin == BUILTIN_uint)
            return value >= 0 && value <= 4294967295.0 && value == std::trunc(value);
        if (builtin == BUILTIN_int)
            return value >= -2147483648.0 && value <= 2147483647.0 && value == std::trunc(value);
        return false;
    }
    case kIntptrType: {
        int64_t value = atomGetIntptr(atom);
        // The cast keeps the low 32 bits, so the comparison holds exactly for values in the int
        // range.
        if (builtin == BUILTIN_int)
            return value == int32_t(value);
        if (builtin == BUILTIN_uint)
            return value >= 0 && value <= int64_t(UINT32_MAX);
        return false;
    }
    case kObjectType: {
        Traits* traits = static_cast<ScriptObject*>(atomPointer(atom))->traits();
        return traits && traits->isSubtypeOf(type);
    }
    default:
        return false;
    }
}

// Matches the exact builtin type; a subtype with another builtinType() is not accepted, unlike in
// isOfType().
bool AvmCore::isObjectOfBuiltinType(Atom atom, uint8_t type)
{
    if (atomKind(atom) != kObjectType || atom < 4)
        return false;
    Traits* traits = static_cast<ScriptObject*>(atomPointer(atom))->traits();
    return traits && traits->builtinType() == type;
}

// Each bit of typeMask stands for the builtin type of that number. Types from 32 up cannot be
// expressed in the mask and yield false.
bool AvmCore::isObjectOfBuiltinTypes(Atom atom, uint32_t typeMask)
{
    if (atomKind(atom) != kObjectType || atom < 4)
        return false;
    Traits* traits = static_cast<ScriptObject*>(atomPointer(atom))->traits();
    return traits && traits->builtinType() < 32 && (typeMask & bit(traits->builtinType()));
}

bool AvmCore::isXMLList(Atom atom)
{
    return isObjectOfBuiltinType(atom, BUILTIN_xmlList);
}

bool AvmCore::isXML(Atom atom)
{
    return isObjectOfBuiltinType(atom, BUILTIN_xml);
}

QNameObject* AvmCore::atomToQName(Atom atom)
{
    return isObjectOfBuiltinType(atom, BUILTIN_qName) ? static_cast<QNameObject*>(atomPointer(atom)) : nullptr;
}

// Gives null for an XMLList as well as for non-XML values, because isXML() matches BUILTIN_xml
// alone.
E4XNode* AvmCore::atomToXMLNode(Atom atom)
{
    return isXML(atom) ? atomToScriptObject(atom)->xmlNode() : nullptr;
}

bool AvmCore::isDictionary(Atom atom)
{
    if (atomKind(atom) != kObjectType || atom < 4)
        return false;
    Traits* traits = static_cast<ScriptObject*>(atomPointer(atom))->traits();
    return traits && traits->isDictionary();
}

} // namespace pondrak
