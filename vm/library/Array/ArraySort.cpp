// The sort natives of Array, which the vector classes share: arguments decoded into options
// and a comparator, the elements read once into rooted scratch memory, an iterative
// quicksort over a permutation, and the result written back once.

#include "vm/core/AvmCore.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Array/ArrayNatives.h"

#include <cmath>
#include <cstring>

namespace pondrak {

namespace {

// Option bits combine by addition, so 18 asks for a numeric, descending sort. Case folding and
// numeric comparison choose the comparator, descending swaps or negates its answer, and the unique
// and indexed bits are looked at after sorting, in run().
constexpr int32_t kCaseInsensitive = 1;
constexpr int32_t kDescending = 2;
constexpr int32_t kUniqueSort = 4;
constexpr int32_t kReturnIndexedArray = 8;
constexpr int32_t kNumeric = 16;

// Compatibility bits of the running content.
constexpr uint32_t kExactNumericCompareFlag = 0x40;
constexpr uint32_t kFractionalCompareFlag = 0x100;

// This is 2^28 - 1. A longer receiver comes back from run() unsorted and without an error.
constexpr uint32_t kMaxSortLength = 268435455;

// The Legacy variants serve content whose compatibility flags lack the matching bit. Fields
// remains in use for zero or several sort fields; for exactly one, run() replaces it with a string
// or number comparator.
enum class Comparator { Strings, StringsIgnoringCase, Numbers, NumbersLegacy, Function, FunctionLegacy, Fields };

struct Field {
    String* name;
    int32_t options;
};

bool isNumberAtom(Atom value)
{
    return atomKind(value) == kIntptrType || atomKind(value) == kDoubleType;
}

int32_t sign(double d)
{
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

// Sorts one receiver, once. run() loads the elements, moves those that take no part in the
// ordering behind the rest, sorts the permutation and then writes back or returns indexes. The
// field array is borrowed, so the caller must keep it alive until run() returns.
class ArraySorter {
public:
    ArraySorter(Toplevel* toplevel, ScriptObject* receiver, int32_t options, Comparator comparator, bool reversed,
        ScriptObject* compareFunction, const Field* fields, uint32_t fieldCount)
        : m_toplevel(toplevel)
        , m_core(toplevel->core())
        , m_receiver(receiver)
        , m_options(options)
        , m_comparator(comparator)
        , m_reversed(reversed)
        , m_function(compareFunction)
        , m_fields(fields)
        , m_fieldCount(fieldCount)
    {
    }

    Atom run(ClassClosure* arrayClass);

private:
    // Takes positions in the permutation, not element indexes. Descending order swaps the operands
    // instead of negating the result, because a legacy numeric result can be INT32_MIN, which has
    // no positive counterpart. A script compare function therefore sees its two arguments
    // exchanged.
    int32_t compare(uint32_t i, uint32_t j)
    {
        Atom a = m_keys[m_index[i]];
        Atom b = m_keys[m_index[j]];
        return m_reversed ? compareValues(b, a) : compareValues(a, b);
    }
    int32_t compareValues(Atom a, Atom b);
    int32_t compareStrings(Atom a, Atom b, bool ignoreCase);
    int32_t compareNumbers(Atom a, Atom b, bool legacy);
    int32_t compareByFunction(Atom a, Atom b, bool legacy);
    int32_t compareByFields(Atom a, Atom b);
    void swap(uint32_t i, uint32_t j) { std::swap(m_index[i], m_index[j]); }
    void quickSort(uint32_t lo, uint32_t hi);
    // Moves position i out of the sorted range, on into the hole region when the receiver
    // has no own element there.
    void moveOut(uint32_t i, uint32_t& count, uint32_t& holeStart);

    Toplevel* m_toplevel;
    AvmCore* m_core;
    ScriptObject* m_receiver;
    int32_t m_options;
    Comparator m_comparator;
    bool m_reversed;
    ScriptObject* m_function;
    const Field* m_fields;
    uint32_t m_fieldCount;
    // m_index[p] is the original index of the element now at position p. Sorting moves entries of
    // this array alone; m_values and m_keys stay addressed by original index.
    uint32_t* m_index { nullptr };
    Atom* m_values { nullptr };
    // What the comparator sees: the element itself, or its property value when sorting on a single
    // field. Keeping it apart from m_values lets the write-back store the elements and not their
    // keys.
    Atom* m_keys { nullptr };
};

int32_t ArraySorter::compareValues(Atom a, Atom b)
{
    switch (m_comparator) {
    case Comparator::Strings:
        return compareStrings(a, b, false);
    case Comparator::StringsIgnoringCase:
        return compareStrings(a, b, true);
    case Comparator::Numbers:
        return compareNumbers(a, b, false);
    case Comparator::NumbersLegacy:
        return compareNumbers(a, b, true);
    case Comparator::Function:
        return compareByFunction(a, b, false);
    case Comparator::FunctionLegacy:
        return compareByFunction(a, b, true);
    case Comparator::Fields:
        return compareByFields(a, b);
    }
    return 0;
}

int32_t ArraySorter::compareStrings(Atom a, Atom b, bool ignoreCase)
{
    // An empty key slot reads as null.
    String* x = m_core->atomToString(a ? a : nullObjectAtom);
    String* y = m_core->atomToString(b ? b : nullObjectAtom);
    if (ignoreCase) {
        x = x->toLowerCase();
        y = y->toLowerCase();
    }
    // The string of b is the receiver of compare here, so exchanging x and y would reverse every
    // string sort. The magnitude is dropped and the result is -1, 0 or 1.
    int32_t d = y->compare(x);
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

int32_t ArraySorter::compareNumbers(Atom a, Atom b, bool legacy)
{
    if (atomKind(a) == kIntptrType && atomKind(b) == kIntptrType) {
        // Both atoms carry the same tag, so it cancels in the subtraction and leaves eight times
        // the difference, cut to 32 bits: 3 against 1 gives 16. Callers may rely on the sign but
        // not on a range of -1 to 1. A difference of 2^28 wraps to a negative result, which the
        // exact comparator does not do.
        if (legacy)
            return int32_t(uint32_t(a - b));
        // The arithmetic shift drops the three tag bits and keeps the sign, and comparing instead
        // of subtracting cannot overflow.
        int64_t x = int64_t(a) >> 3;
        int64_t y = int64_t(b) >> 3;
        return x < y ? -1 : x > y ? 1 : 0;
    }
    double x = m_core->atomToNumber(a);
    double y = m_core->atomToNumber(b);
    double d = x - y;
    if (!std::isnan(d))
        return sign(d);
    // A NaN sorts after every number, and two NaNs count as equal.
    if (!std::isnan(y))
        return 1;
    return std::isnan(x) ? 0 : -1;
}

int32_t ArraySorter::compareByFunction(Atom a, Atom b, bool legacy)
{
    // Slot 0 is the this value, here the sorted receiver, and the count passed to call() leaves it
    // out.
    Atom argv[3] = { m_receiver->toAtom(), a, b };
    Atom result = m_function->call(2, argv);
    double d = m_core->atomToNumber(result);
    if (std::isnan(d))
        return 0;
    // Legacy content loses the fraction before the sign is taken: a result of 0.5 means equal
    // here, but greater with the fractional comparator.
    if (legacy)
        d = std::trunc(d);
    return sign(d);
}

// Compares field by field, and the first field that differs decides. Properties are read again on
// each comparison, so getters can run many times. With no fields at all, any two objects are
// equal.
int32_t ArraySorter::compareByFields(Atom a, Atom b)
{
    bool objectA = isObjectAtom(a);
    bool objectB = isObjectAtom(b);
    if (!objectA || !objectB) {
        // Objects come before other values, and two non-objects are equal. No field applies here,
        // so the direction comes from the options of the whole sort.
        int32_t r = objectA == objectB ? 0 : !objectB ? -1 : 1;
        return (m_options & kDescending) ? -r : r;
    }
    ScriptObject* x = atomToScriptObject(a);
    ScriptObject* y = atomToScriptObject(b);
    for (uint32_t k = 0; k < m_fieldCount; k++) {
        const Field& field = m_fields[k];
        Atom va = m_toplevel->getPublicProperty(a, field.name);
        Atom vb = m_toplevel->getPublicProperty(b, field.name);
        int32_t r = 0;
        if ((va == undefinedAtom) != (vb == undefinedAtom)) {
            // A defined value precedes an undefined one. The field's descending bit negates this
            // too, which puts undefined values first.
            r = vb == undefinedAtom ? -1 : 1;
        } else if (va == undefinedAtom) {
            // Both values read as undefined, so an object that has the property goes before one
            // that lacks it.
            bool hasA = x->hasAtomProperty(field.name->toAtom());
            bool hasB = y->hasAtomProperty(field.name->toAtom());
            r = hasA == hasB ? 0 : hasA ? -1 : 1;
        } else if (field.options & kNumeric) {
            double p = m_core->atomToNumber(va);
            double q = m_core->atomToNumber(vb);
            double d = p - q;
            if (!std::isnan(d))
                r = sign(d);
            else if (!std::isnan(q))
                r = 1;
            else if (!std::isnan(p))
                r = -1;
        } else {
            r = compareStrings(va, vb, field.options & kCaseInsensitive);
        }
        if (r)
            return (field.options & kDescending) ? -r : r;
    }
    return 0;
}

// Sorts positions lo to hi, both included, and is not stable: equal elements may change their
// relative order.
void ArraySorter::quickSort(uint32_t lo, uint32_t hi)
{
    struct Range {
        uint32_t lo, hi;
    };
    // The larger part is stacked and the smaller one, at most half the range, is sorted next.
    // Pending ranges thus grow with the logarithm of the length, about 28 for the longest sort,
    // and 33 entries suffice.
    Range stack[33];
    int32_t depth = 0;
    for (;;) {
        if (lo < hi && hi != 0xFFFFFFFFu) {
            uint32_t n = hi - lo + 1;
            if (n == 2) {
                if (compare(lo, lo + 1) > 0)
                    swap(lo, lo + 1);
            } else if (n == 3) {
                if (compare(lo, lo + 1) > 0)
                    swap(lo, lo + 1);
                // The first two are in order by now. If the third moves down, it must also be
                // checked against the first: 3,2,1 becomes 2,3,1, then 2,1,3, then 1,2,3.
                if (compare(lo + 1, lo + 2) > 0) {
                    swap(lo + 1, lo + 2);
                    if (compare(lo, lo + 1) > 0)
                        swap(lo, lo + 1);
                }
            } else {
                // The middle element is the pivot, so sorted input splits evenly. It waits at lo
                // during partitioning. Keys 5,1,4,2,3 become 4,1,5,2,3; exchanging 5 and 3 gives
                // 4,1,3,2,5; the scans then cross with j at 3 and i at 4, and the final swap
                // yields 2,1,3,4,5.
                swap(lo + n / 2, lo);
                uint32_t i = lo;
                uint32_t j = hi + 1;
                for (;;) {
                    // The bounds are tested before each comparison, so a script function with
                    // contradictory answers cannot lead a scan out of the range. Both scans pass
                    // over keys equal to the pivot, so a range of equal keys is finished after one
                    // pass.
                    do
                        i++;
                    while (i <= hi && compare(i, lo) <= 0);
                    do
                        j--;
                    while (j > lo && compare(j, lo) >= 0);
                    if (j < i)
                        break;
                    swap(i, j);
                }
                // The pivot takes its final position j. Entries between j and i compared equal to
                // it and belong to neither part.
                swap(lo, j);
                // Push the larger part, go on with the smaller one.
                uint32_t leftSize = j - lo;
                uint32_t rightSize = hi >= i ? hi - i + 1 : 0;
                // With j at 0 the left part is empty and j - 1 would wrap; the size of 0 keeps
                // this placeholder range from being sorted.
                Range left { lo, j ? j - 1 : 0 };
                Range right { i, hi };
                bool leftLarger = leftSize >= rightSize;
                Range larger = leftLarger ? left : right;
                Range smaller = leftLarger ? right : left;
                uint32_t largerSize = leftLarger ? leftSize : rightSize;
                uint32_t smallerSize = leftLarger ? rightSize : leftSize;
                if (largerSize >= 2 && depth < 33)
                    stack[depth++] = larger;
                if (smallerSize >= 2) {
                    lo = smaller.lo;
                    hi = smaller.hi;
                    continue;
                }
            }
        }
        if (depth == 0)
            return;
        Range next = stack[--depth];
        lo = next.lo;
        hi = next.hi;
    }
}

// Keeps three regions: positions below count get sorted, those up to holeStart hold present
// elements left out of the sort, and the rest are holes. For 5, hole, undefined, 7 the permutation
// ends as 0,3,2,1 with count 2 and holeStart 3. The entry swapped into position i was already
// examined, because run() scans downwards.
void ArraySorter::moveOut(uint32_t i, uint32_t& count, uint32_t& holeStart)
{
    count--;
    swap(i, count);
    if (!m_receiver->hasUintProperty(m_index[count])) {
        holeStart--;
        swap(count, holeStart);
    }
}

Atom ArraySorter::run(ClassClosure* arrayClass)
{
    uint32_t length = arrayLikeLength(m_toplevel, m_receiver);
    if (length == 0 || length > kMaxSortLength)
        return m_receiver->toAtom();
    grumel::GC* gc = m_core->gc();
    grumel::GC::ScratchMark mark;
    // The permutation, the values and the keys live in rooted scratch memory: the collector
    // sees the values there, and the catching exception frame gives it back on a throw.
    char* scratch = static_cast<char*>(gc->scratchAlloc(size_t(length) * (sizeof(uint32_t) + 2 * sizeof(Atom)), mark));
    // The wider atoms come first. With the 32-bit indexes in front, an odd length would misalign
    // them.
    m_values = reinterpret_cast<Atom*>(scratch);
    m_keys = m_values + length;
    m_index = reinterpret_cast<uint32_t*>(m_keys + length);
    // Property reads in the loop below can allocate or run script while the collector sees this
    // block, so the atom slots must not hold leftovers. The index part needs no clearing, as each
    // entry is set before it is read.
    std::memset(scratch, 0, size_t(length) * 2 * sizeof(Atom));
    bool singleField = m_comparator == Comparator::Fields && m_fieldCount == 1;
    bool numeric = m_comparator == Comparator::Numbers || m_comparator == Comparator::NumbersLegacy;
    uint32_t count = length;
    uint32_t holeStart = length;
    for (uint32_t i = length; i-- > 0;) {
        m_index[i] = i;
        Atom value = m_receiver->getUintProperty(i);
        m_values[i] = value;
        m_keys[i] = value;
        if (singleField) {
            // Reading the property here means one read per object, however many comparisons
            // follow. Non-objects have no such property and go behind the sorted range.
            if (isObjectAtom(value))
                m_keys[i] = m_toplevel->getPublicProperty(value, m_fields[0].name);
            else
                moveOut(i, count, holeStart);
            continue;
        }
        // A numeric sort rejects values such as undefined that convert to NaN, before the receiver
        // has been changed. A NaN that is already a number is accepted.
        if (numeric && !isNumberAtom(value) && std::isnan(m_core->atomToNumber(value))) {
            gc->scratchReleaseTo(mark);
            m_toplevel->throwTypeError(kCheckTypeFailedError, m_core->atomToErrorString(value),
                m_core->internConstantStringLatin1("Number"));
        }
        if (value == undefinedAtom)
            moveOut(i, count, holeStart);
    }
    if (singleField) {
        int32_t options = m_fields[0].options;
        // The key is now a plain value, so the field's own options select the comparator and
        // direction, as they would for sort().
        m_reversed = options & kDescending;
        if (options & kNumeric)
            m_comparator = (m_core->currentCompatibilityFlags() & kExactNumericCompareFlag) ? Comparator::Numbers
                                                                                              : Comparator::NumbersLegacy;
        else
            m_comparator = (options & kCaseInsensitive) ? Comparator::StringsIgnoringCase : Comparator::Strings;
    }
    if (count > 1)
        quickSort(0, count - 1);
    Atom result = m_receiver->toAtom();
    if (m_options & kUniqueSort) {
        // After sorting, equal elements are neighbours, so one pass finds them. It covers the
        // moved-out tail as well: 1, undefined, undefined sorted as strings answers 0. The
        // receiver is still untouched at this point.
        for (uint32_t j = 0; j + 1 < length; j++) {
            if (compare(j, j + 1) == 0) {
                gc->scratchReleaseTo(mark);
                return AvmCore::intToAtom(0);
            }
        }
    }
    if (m_options & kReturnIndexedArray) {
        // The cast requires callers, the vector classes included, to pass the Array class itself.
        // The receiver keeps its order; c, a, b gives 1, 2, 0.
        ArrayObject* indexes = static_cast<ArrayClass*>(arrayClass)->newArray(length);
        for (uint32_t j = 0; j < length; j++)
            indexes->append(AvmCore::uintToAtom(m_index[j]));
        result = indexes->toAtom();
    } else {
        // The values come from the scratch copy, so overwriting an element cannot lose one that is
        // still to be placed. Deleting the tail afterwards gathers the holes at the end.
        for (uint32_t j = 0; j < holeStart; j++)
            m_receiver->setUintProperty(j, m_values[m_index[j]]);
        for (uint32_t j = holeStart; j < length; j++)
            m_receiver->delUintProperty(j);
    }
    gc->scratchReleaseTo(mark);
    return result;
}

[[noreturn]] void throwNotConvertible(Toplevel* toplevel, Atom value, const char* type)
{
    AvmCore* core = toplevel->core();
    toplevel->throwTypeError(
        kCheckTypeFailedError, core->atomToErrorString(value), core->internConstantStringLatin1(type));
}

Comparator comparatorOfOptions(AvmCore* core, int32_t options)
{
    // Numeric wins when both bits are set, so 17 compares numbers. The descending bit is left to
    // the caller.
    if (options & kNumeric)
        return (core->currentCompatibilityFlags() & kExactNumericCompareFlag) ? Comparator::Numbers
                                                                            : Comparator::NumbersLegacy;
    return (options & kCaseInsensitive) ? Comparator::StringsIgnoringCase : Comparator::Strings;
}

} // namespace

Atom ArrayClass::sort(Toplevel* toplevel, ClassClosure* arrayClass, Atom o, ScriptObject* args)
{
    if (!isObjectAtom(o))
        return undefinedAtom;
    AvmCore* core = toplevel->core();
    uint32_t argc = args ? arrayLikeLength(toplevel, args) : 0;
    int32_t options = 0;
    Comparator comparator = Comparator::Strings;
    ScriptObject* function = nullptr;
    if (argc > 0) {
        Atom first = args->getUintProperty(0);
        if (isObjectAtom(first)) {
            function = atomToScriptObject(first);
            // Any one of the three makes the object acceptable as a compare function: a call
            // environment, a bound method, or the Function type.
            if (!function->callEnvironment() && !function->asBoundMethod()
                && !core->isOfType(first, core->builtinTraits().functionTraits))
                throwNotConvertible(toplevel, first, "Function");
            comparator = (core->currentCompatibilityFlags() & kFractionalCompareFlag) ? Comparator::Function
                                                                                    : Comparator::FunctionLegacy;
            if (argc > 1) {
                Atom second = args->getUintProperty(1);
                if (!isNumberAtom(second))
                    throwNotConvertible(toplevel, second, "Number");
                // Beside a compare function, the numeric and case bits have no effect, while
                // descending, unique and indexed still apply.
                options = core->atomToInt32(second);
            }
        } else if (isNumberAtom(first)) {
            options = core->atomToInt32(first);
            comparator = comparatorOfOptions(core, options);
        } else {
            // An argument that is present but neither object nor number, such as a string or an
            // explicit undefined, is an error and does not fall back to the default order.
            throwNotConvertible(toplevel, first, "Function");
        }
    }
    ArraySorter sorter(toplevel, atomToScriptObject(o), options, comparator, options & kDescending, function,
        nullptr, 0);
    return sorter.run(arrayClass);
}

Atom ArrayClass::_sort(Atom o, ArrayObject* args)
{
    return sort(toplevel(), this, o, args);
}

Atom ArrayClass::_sortOn(Atom o, Atom names, Atom options)
{
    if (!isObjectAtom(o))
        return undefinedAtom;
    Toplevel* toplevel = this->toplevel();
    AvmCore* core = toplevel->core();
    grumel::GC::ScratchMark mark;
    Field* fields = nullptr;
    uint32_t fieldCount = 0;
    int32_t sortOptions = 0;
    ArrayObject* nameArray = isObjectAtom(names) ? static_cast<ArrayObject*>(atomToScriptObject(names)->asArray()) : nullptr;
    if (atomKind(names) == kStringType && names != nullStringAtom) {
        sortOptions = core->atomToInt32(options);
        fields = static_cast<Field*>(core->gc()->scratchAlloc(sizeof(Field), mark));
        fields[0] = { core->internStringAtom(names), sortOptions };
        fieldCount = 1;
    } else if (nameArray) {
        fieldCount = nameArray->get_length();
        // Checked before the size multiplication below.
        if (fieldCount >= (1u << 28))
            grumel::GCHeap::abortObjectTooLarge();
        fields = static_cast<Field*>(core->gc()->scratchAlloc(sizeof(Field) * (fieldCount ? fieldCount : 1), mark));
        ArrayObject* optionArray
            = isObjectAtom(options) ? static_cast<ArrayObject*>(atomToScriptObject(options)->asArray()) : nullptr;
        // An options array counts only if it has one entry per name. With two names and three
        // options, every field gets 0. A single number applies to all fields.
        bool perField = optionArray && optionArray->get_length() == fieldCount;
        // The sort as a whole takes the first field's options, which decide about unique and
        // indexed results and the placing of non-objects.
        sortOptions = optionArray ? (perField && fieldCount ? core->atomToInt32(optionArray->getUintProperty(0)) : 0)
                                  : core->atomToInt32(options);
        for (uint32_t k = 0; k < fieldCount; k++) {
            String* name = core->internString(core->atomToString(nameArray->getUintProperty(k)));
            int32_t fieldOptions
                = optionArray ? (perField ? core->atomToInt32(optionArray->getUintProperty(k)) : 0) : sortOptions;
            fields[k] = { name, fieldOptions };
        }
    } else {
        // There are no fields to store, but the allocation sets the mark that is released at the
        // end.
        fields = static_cast<Field*>(core->gc()->scratchAlloc(sizeof(Field), mark));
    }
    // Reversal starts as false because each field applies its own descending bit; run() sets it
    // when there is a single field.
    ArraySorter sorter(toplevel, atomToScriptObject(o), sortOptions, Comparator::Fields, false, nullptr, fields,
        fieldCount);
    Atom result = sorter.run(this);
    // run() has released its own, later scratch block by now, so the marks are given back in
    // reverse order. The fields had to last until then.
    core->gc()->scratchReleaseTo(mark);
    return result;
}

} // namespace pondrak
