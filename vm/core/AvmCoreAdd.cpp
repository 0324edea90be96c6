#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Traits.h"

// The add operator: numbers add, strings and dates concatenate.

namespace pondrak {

namespace {

bool isNonNullString(Atom atom)
{
    return atomKind(atom) == kStringType && atom != nullStringAtom;
}

bool isNumber(Atom atom)
{
    return atomKind(atom) == kIntptrType || atomKind(atom) == kDoubleType;
}

constexpr int64_t kMaxIntAtom = (int64_t(1) << 53) - 1;
constexpr int64_t kMinIntAtom = -(int64_t(1) << 53);

} // namespace

Atom AvmCore::opAddFast(AvmCore* core, Atom a, Atom b)
{
    if (atomKind(a) == kIntptrType && atomKind(b) == kIntptrType) {
        int64_t sum = atomGetIntptr(a) + atomGetIntptr(b);
        if (sum >= kMinIntAtom && sum <= kMaxIntAtom)
            return (Atom(sum) << 3) | kIntptrType;
        return core->doubleToAtom(double(atomGetIntptr(a)) + double(atomGetIntptr(b)));
    }
    if (!isNumber(a) || !isNumber(b)) {
        bool concatenates = isNonNullString(a) || isNonNullString(b) || isObjectOfBuiltinType(a, BUILTIN_date)
            || isObjectOfBuiltinType(b, BUILTIN_date);
        if (!concatenates) {
            // FIXME: two XML or XMLList operands make a new XMLList once the XMLList class exists;
            // until then they add as their primitive values.
            a = core->toPrimitive(a);
            b = core->toPrimitive(b);
            concatenates = isNonNullString(a) || isNonNullString(b);
        }
        if (concatenates)
            return core->concatStrings(core->atomToString(a), core->atomToString(b))->toAtom();
    }
    return core->doubleToAtom(core->atomToNumber(a) + core->atomToNumber(b));
}

} // namespace pondrak
