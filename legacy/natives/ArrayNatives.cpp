#include "legacy/natives/ArrayNatives.h"

#include "foundation/text/GlimtString16.h"
#include "legacy/core/ScriptObject.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace legacy {

namespace {

// The longest text a string holds, in UTF-16 units.
constexpr uint64_t kLongestText = 0x7FFFFFFE;

// Elements [begin, end) of an object held by counted references, so that the calls and stores made
// while they are in use cannot free them. Missing elements are copied as undefined.
class ElementCopy {
public:
    ElementCopy(ScriptObject* array, int32_t begin, int32_t end)
        : m_count(end > begin ? static_cast<uint32_t>(end - begin) : 0)
        , m_values(std::make_unique<RCScriptAtom[]>(m_count))
    {
        for (uint32_t i = 0; i < m_count; ++i) {
            ScriptAtom element;
            array->getElement(begin + static_cast<int32_t>(i), &element);
            m_values[i].set(element);
        }
    }

    uint32_t size() const { return m_count; }
    const ScriptAtom& operator[](uint32_t i) const { return m_values[i]; }

private:
    uint32_t m_count;
    std::unique_ptr<RCScriptAtom[]> m_values;
};

struct SortField {
    foundation::StringRep16* name;
    uint32_t options;
};

// One sort or sortOn call: a copy of the elements, an index array that the quicksort permutes, and
// the comparison the call asked for.
class ArraySorter {
public:
    ArraySorter(CorePlayer* player, ScriptObject* array, ScriptObject* compareFunction, uint32_t options,
        std::vector<SortField> fields, bool sortOn)
        : m_player(player)
        , m_array(array)
        , m_compareFunction(compareFunction)
        , m_options(options)
        , m_fields(std::move(fields))
        , m_sortOn(sortOn)
        // A length a script set far beyond the last element would have the copy and the index array
        // take that much memory: the holes past the last element stay where they are.
        , m_elements(array, 0, array->presentLength())
        , m_count(m_elements.size())
    {
        m_order.resize(m_count);
        for (uint32_t i = 0; i < m_count; ++i)
            m_order[i] = i;
    }

    ScriptAtom run(bool descending)
    {
        quicksort();
        if (descending)
            std::reverse(m_order.begin(), m_order.end());
        ScriptAtom result;
        if (m_options & kSortUnique) {
            for (uint32_t k = 1; k < m_count; ++k) {
                if (!compareBuiltIn(element(k - 1), element(k))) {
                    result.initInt(0, m_player);
                    return result;
                }
            }
        }
        if (m_options & kSortReturnIndexes) {
            ScriptObject* indexes = m_player->newScriptArray(m_count);
            for (uint32_t k = 0; k < m_count; ++k) {
                ScriptAtom index;
                index.initInt(m_order[k], m_player);
                indexes->pushElement(index, 0);
            }
            result.initObject(indexes);
            return result;
        }
        for (uint32_t k = 0; k < m_count; ++k) {
            if (m_order[k] != k)
                m_array->setElement(static_cast<int32_t>(k), element(k));
        }
        result.initObject(m_array);
        return result;
    }

private:
    const ScriptAtom& element(uint32_t position) const { return m_elements[m_order[position]]; }

    int compareValues(const ScriptAtom& a, const ScriptAtom& b, uint32_t options)
    {
        int result = 0;
        if ((options & kSortNumeric) && a.isNumber() && b.isNumber()) {
            double x = a.getNumber();
            double y = b.getNumber();
            result = x > y ? 1 : (x < y ? -1 : 0);
        } else {
            foundation::GlimtString16 left = m_player->toStringRep(a);
            foundation::GlimtString16 right = m_player->toStringRep(b);
            foundation::StringRep16* l = left.rep();
            foundation::StringRep16* r = right.rep();
            if (options & kSortCaseInsensitive) {
                l = l->toUpperCase();
                r = r->toUpperCase();
            }
            const uint16_t* lu = l->getBuffer();
            const uint16_t* ru = r->getBuffer();
            int32_t n = std::min(l->length(), r->length());
            int32_t i = 0;
            while (i < n && lu[i] == ru[i])
                ++i;
            int lc = i < l->length() ? lu[i] : 0;
            int rc = i < r->length() ? ru[i] : 0;
            result = lc - rc;
        }
        return (options & kSortDescending) ? -result : result;
    }

    // The built-in rule; sortOn compares objects field by field.
    int compareBuiltIn(const ScriptAtom& a, const ScriptAtom& b)
    {
        if (!m_sortOn)
            return compareValues(a, b, m_options);
        ScriptObject* left = m_player->toScriptObject(a);
        ScriptObject* right = m_player->toScriptObject(b);
        if (!left || !right || a.getType() != kTypeObject || b.getType() != kTypeObject)
            return compareValues(a, b, m_fields.empty() ? m_options : m_fields[0].options);
        for (const SortField& field : m_fields) {
            ScriptVariable* l = left->lookupVariable(field.name);
            ScriptVariable* r = right->lookupVariable(field.name);
            if (!l && !r)
                continue;
            int result = compareValues(l ? l->value : ScriptAtom(), r ? r->value : ScriptAtom(), field.options);
            if (result)
                return result;
        }
        return 0;
    }

    double compare(const ScriptAtom& a, const ScriptAtom& b)
    {
        if (!m_compareFunction)
            return compareBuiltIn(a, b);
        GlimtScriptStack& stack = m_player->operandStack();
        uint32_t depthBefore = stack.depth();
        stack.push(b);
        stack.push(a);
        if (m_player->callMethod(nullptr, nullptr, ScriptAtom(), 2, false, m_compareFunction))
            m_player->endScriptCall();
        ScriptAtom result = stack.depth() > depthBefore ? stack.pop() : ScriptAtom();
        stack.popMany(stack.depth() - depthBefore);
        return m_player->toNumber(result);
    }

    void swap(uint32_t i, uint32_t j) { std::swap(m_order[i], m_order[j]); }

    // The partition scheme of the legacy sort; the loop takes the larger side so the stack of
    // pending ranges stays logarithmic even for sorted input.
    void quicksort()
    {
        if (m_count < 2)
            return;
        std::vector<std::pair<int64_t, int64_t>> pending { { 0, int64_t(m_count) - 1 } };
        while (!pending.empty()) {
            auto [lo, hi] = pending.back();
            pending.pop_back();
            while (lo < hi) {
                if (m_player->scriptAborted())
                    return;
                if (hi == lo + 1) {
                    if (compare(element(uint32_t(lo)), element(uint32_t(hi))) > 0)
                        swap(uint32_t(lo), uint32_t(hi));
                    break;
                }
                ScriptAtom pivot = element(uint32_t(lo));
                int64_t i = lo + 1;
                int64_t j = hi;
                for (;;) {
                    while (i < j && compare(pivot, element(uint32_t(i))) > 0)
                        ++i;
                    while (j > lo && compare(pivot, element(uint32_t(j))) <= 0)
                        --j;
                    if (i >= j)
                        break;
                    swap(uint32_t(i), uint32_t(j));
                }
                if (lo != j)
                    swap(uint32_t(lo), uint32_t(j));
                if (j - lo < hi - j) {
                    pending.emplace_back(j + 1, hi);
                    hi = j - 1;
                } else {
                    pending.emplace_back(lo, j - 1);
                    lo = j + 1;
                }
            }
        }
    }

    CorePlayer* m_player;
    ScriptObject* m_array;
    ScriptObject* m_compareFunction;
    uint32_t m_options;
    std::vector<SortField> m_fields;
    bool m_sortOn;
    ElementCopy m_elements;
    uint32_t m_count;
    std::vector<uint32_t> m_order;
};

void sort(NativeCallInfo& call, ScriptObject* array)
{
    CorePlayer* player = call.player;
    ScriptObject* compareFunction = nullptr;
    uint32_t options = 0;
    if (call.argc >= 1) {
        int type = call.args[0].getType();
        if (type == kTypeObject)
            compareFunction = call.args[0].getObject();
        else if (call.args[0].isNumber())
            options = static_cast<uint32_t>(player->toInteger(call.args[0]));
        else
            return;
    }
    if (call.argc >= 2 && call.args[1].isNumber())
        options = static_cast<uint32_t>(player->toInteger(call.args[1]));
    bool descending = options & kSortDescending;
    options &= ~uint32_t(kSortDescending);
    ArraySorter sorter(player, array, compareFunction, options, {}, false);
    call.result = sorter.run(descending);
}

void sortOn(NativeCallInfo& call, ScriptObject* array)
{
    CorePlayer* player = call.player;
    if (call.argc < 1)
        return;
    std::vector<SortField> fields;
    uint32_t options = 0;
    bool descending = false;
    ScriptObject* names = call.args[0].getObject();
    ScriptObject* perField = call.argc >= 2 ? call.args[1].getObject() : nullptr;
    if (names) {
        if (names->kind != kKindArray)
            return;
        int32_t count = names->getLength();
        for (int32_t i = 0; i < count; ++i) {
            ScriptAtom name;
            names->getElement(i, &name);
            fields.push_back(SortField { player->toName(name).getStringRep(), 0 });
        }
    } else if (call.args[0].getType() != kTypeClip) {
        fields.push_back(SortField { player->toName(call.args[0]).getStringRep(), 0 });
    } else {
        return;
    }
    if (perField && perField->kind == kKindArray && perField->getLength() == static_cast<int32_t>(fields.size())) {
        for (size_t i = 0; i < fields.size(); ++i) {
            ScriptAtom value;
            perField->getElement(static_cast<int32_t>(i), &value);
            fields[i].options = static_cast<uint32_t>(player->toInteger(value));
        }
        options = fields.empty() ? 0 : fields[0].options & ~uint32_t(kSortDescending);
    } else if (call.argc >= 2 && call.args[1].isNumber()) {
        options = static_cast<uint32_t>(player->toInteger(call.args[1]));
        descending = options & kSortDescending;
        options &= ~uint32_t(kSortDescending);
        for (SortField& field : fields)
            field.options = options;
    }
    ArraySorter sorter(player, array, nullptr, options, std::move(fields), true);
    call.result = sorter.run(descending);
}

bool argumentGiven(const NativeCallInfo& call, int32_t index)
{
    return call.argc > index && call.args[index].getType() != kTypeUndefined;
}

// A start or end argument: a negative value counts back from the length; the result lies in 0..length.
int32_t rangeBound(CorePlayer* player, const ScriptAtom& value, int32_t length)
{
    int64_t bound = player->toInteger(value);
    if (bound < 0)
        return static_cast<int32_t>(std::max<int64_t>(bound + length, 0));
    return static_cast<int32_t>(std::min<int64_t>(bound, length));
}

void copyElements(ScriptObject* target, ScriptObject* source, int32_t begin, int32_t end)
{
    // Stores that run no script cannot change the source between the reads, so it is read a run at a
    // time (runs keep the copy small however long the range).
    if (target->appendElementsOf(source, begin, end) >= 0)
        return;
    if (target->storesRunNoScript()) {
        // Room ahead only behind elements: past holes the stores may go to the table.
        int32_t length = target->getLength();
        if (length == target->presentLength())
            target->reserveElements(static_cast<int32_t>(std::min<int64_t>(int64_t(length) + end - begin, INT32_MAX)));
        constexpr int32_t kRun = 4096;
        std::vector<ScriptAtom> values;
        for (int32_t first = begin; first < end;) {
            int32_t last = first + std::min(end - first, kRun);
            values.clear();
            source->readElements(first, last, values);
            target->appendElements(values.data(), static_cast<int32_t>(values.size()));
            first = last;
        }
        return;
    }
    for (int32_t i = begin; i < end; ++i) {
        ScriptAtom element;
        source->getElement(i, &element);
        target->pushElement(element, 0);
    }
}

// Appends the elements [begin, end) of source to target. The holes past the last element present stay
// holes of the target, which only takes their length: a length a script set far beyond the elements
// adds no walk.
void appendElements(ScriptObject* target, ScriptObject* source, int32_t begin, int32_t end)
{
    if (end <= begin)
        return;
    int32_t copyEnd = std::clamp(source->presentLength(), begin, end);
    copyElements(target, source, begin, copyEnd);
    if (copyEnd < end) {
        int64_t length = int64_t(target->getLength()) + (end - copyEnd);
        target->setLength(static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX)), true);
    }
}

void construct(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    ScriptObject* self = call.thisValue.getObject();
    ScriptObject* array = nullptr;
    if (call.construct && self && self->canAttachNativeData()) {
        array = self;
        array->kind = kKindArray;
        array->useElementVector();
    } else {
        array = player->newScriptArray(0);
    }
    call.result.initObject(array);
    if (call.argc == 1 && call.args[0].isNumber()) {
        array->setLength(player->toInteger(call.args[0]), true);
        return;
    }
    array->setLength(0, true);
    for (int32_t i = 0; i < call.argc; ++i)
        array->pushElement(call.args[i], 0);
}

void concat(NativeCallInfo& call, ScriptObject* self)
{
    ScriptObject* array = call.player->newScriptArray(0);
    call.result.initObject(array);
    // Room for the elements present: the holes past them take no slot.
    int64_t total = self->presentLength();
    for (int32_t i = 0; i < call.argc; ++i) {
        ScriptObject* argument = call.args[i].getObject();
        total += argument && argument->kind == kKindArray ? argument->presentLength() : 1;
    }
    array->reserveElements(static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX)));
    appendElements(array, self, 0, self->getLength());
    for (int32_t i = 0; i < call.argc; ++i) {
        ScriptObject* argument = call.args[i].getObject();
        if (argument && argument->kind == kKindArray)
            appendElements(array, argument, 0, argument->getLength());
        else
            array->pushElement(call.args[i], 0);
    }
}

void slice(NativeCallInfo& call, ScriptObject* self)
{
    CorePlayer* player = call.player;
    int32_t length = std::max(self->getLength(), 0);
    int32_t start = argumentGiven(call, 0) ? rangeBound(player, call.args[0], length) : 0;
    int32_t end = argumentGiven(call, 1) ? rangeBound(player, call.args[1], length) : length;
    ScriptObject* array = player->newScriptArray(0);
    call.result.initObject(array);
    appendElements(array, self, start, end);
}

void appendUnits(std::vector<uint16_t>& units, const foundation::GlimtString16& text)
{
    const uint16_t* buffer = text.rep()->getBuffer();
    units.insert(units.end(), buffer, buffer + text.length());
}

// The texts are gathered in one buffer: appending string to string would copy the text so far
// for every element. Only the elements present are read: the holes past the last one all read
// undefined, so their share of the text is one block repeated, and a length a script set far beyond
// the elements adds no walk and interns no index names.
void join(NativeCallInfo& call, ScriptObject* self)
{
    CorePlayer* player = call.player;
    foundation::GlimtString16 separator = call.methodId == kArrayJoin && call.argc >= 1
        ? player->toStringRep(call.args[0])
        : player->toStringRep(player->intern(","));
    std::vector<uint16_t> units;
    int32_t length = self->getLength();
    int32_t present = std::clamp(self->presentLength(), 0, std::max(length, 0));
    for (int32_t i = 0; i < present; ++i) {
        if (i > 0)
            appendUnits(units, separator);
        ScriptAtom element;
        self->getElement(i, &element);
        appendUnits(units, player->toStringRep(element));
    }
    if (length > present) {
        foundation::GlimtString16 hole = player->toStringRep(ScriptAtom());
        uint64_t holes = uint64_t(length - present);
        uint64_t total = units.size() + holes * uint64_t(separator.length() + hole.length());
        if (present == 0)
            total -= uint64_t(separator.length());
        // A text longer than a string can hold is refused as every oversized text is, before any of it
        // is built.
        if (total > kLongestText)
            foundation::allocString16Buffer(player, total + 1);
        units.reserve(static_cast<size_t>(total));
        if (present == 0) {
            appendUnits(units, hole);
            --holes;
        }
        size_t blockBegin = units.size();
        if (holes > 0) {
            appendUnits(units, separator);
            appendUnits(units, hole);
        }
        size_t block = units.size() - blockBegin;
        // Doubling copies: the repeated block fills the rest in a logarithmic number of copies.
        for (uint64_t done = 1; done < holes && block;) {
            size_t copied = static_cast<size_t>(std::min(done, holes - done)) * block;
            size_t end = units.size();
            units.resize(end + copied);
            std::copy_n(units.begin() + static_cast<std::ptrdiff_t>(blockBegin), copied,
                units.begin() + static_cast<std::ptrdiff_t>(end));
            done += copied / block;
        }
    }
    int version = player->calcContentVersion();
    call.result.initStringRep(foundation::GlimtString16::GlimtString16FromUTF16N(player, units.data(),
        static_cast<uint32_t>(units.size()), version));
}

void splice(NativeCallInfo& call, ScriptObject* self)
{
    CorePlayer* player = call.player;
    if (!argumentGiven(call, 0))
        return;
    int32_t length = std::max(self->getLength(), 0);
    int32_t start = rangeBound(player, call.args[0], length);
    int32_t count = length - start;
    if (call.argc >= 2) {
        if (call.args[1].getType() == kTypeUndefined)
            return;
        int32_t asked = player->toInteger(call.args[1]);
        if (asked < 0)
            return;
        count = std::min(asked, count);
    }
    ScriptObject* removed = player->newScriptArray(0);
    call.result.initObject(removed);
    appendElements(removed, self, start, start + count);
    int32_t inserted = std::max(call.argc - 2, 0);
    if (self->replaceElements(start, count, inserted ? call.args + 2 : nullptr, inserted))
        return;
    // The elements after the range move by the difference in place, the far end first when they move up,
    // so that only that difference is deleted or created.
    ElementMoves moves = ElementMoves::plan(start, count, inserted, length, self->presentLength());
    self->walkElementMoves(moves);
    for (int32_t i = 0; i < inserted; ++i)
        self->setElement(start + i, call.args[2 + i]);
    self->setLength(moves.newLength, true);
}

// Pairs are swapped from both ends. A pair whose two indexes both lie past the last element present is
// two holes, which stay holes: a length a script set far beyond the elements adds no walk.
void reverse(NativeCallInfo& call, ScriptObject* array)
{
    int32_t length = array->getLength();
    int32_t pairs = std::min(array->presentLength(), length / 2);
    for (int32_t i = 0; i < pairs; ++i) {
        int32_t j = length - 1 - i;
        RCScriptAtom left;
        RCScriptAtom right;
        ScriptAtom value;
        array->getElement(i, &value);
        left.set(value);
        array->getElement(j, &value);
        right.set(value);
        array->setElement(i, right);
        array->setElement(j, left);
    }
    call.result.initObject(array);
}

// The methods other than push, out of line: the frame their work needs is not set up for each push.
[[gnu::noinline]] void otherArrayMethod(NativeCallInfo& call)
{
    if (call.methodId == kArrayConstructor) {
        construct(call);
        return;
    }
    ScriptObject* array = call.thisValue.getObject();
    if (!array)
        return;
    CorePlayer* player = call.player;
    switch (call.methodId) {
    case kArrayPop:
        array->popElement(&call.result);
        break;
    case kArrayConcat:
        concat(call, array);
        break;
    case kArrayShift: {
        RCScriptAtom first;
        ScriptAtom element;
        if (!array->getElement(0, &element))
            break;
        first.set(element);
        if (!array->replaceElements(0, 1, nullptr, 0))
            array->shiftElements(-1);
        call.result = first;
        break;
    }
    case kArrayUnshift:
        if (!array->replaceElements(0, 0, call.args, call.argc)) {
            array->shiftElements(call.argc);
            for (int32_t i = 0; i < call.argc; ++i)
                array->setElement(i, call.args[i]);
        }
        call.result.initInt(array->getLength(), player);
        break;
    case kArraySlice:
        slice(call, array);
        break;
    case kArrayJoin:
    case kArrayToString:
        join(call, array);
        break;
    case kArraySplice:
        splice(call, array);
        break;
    case kArraySort:
        sort(call, array);
        break;
    case kArraySortOn:
        sortOn(call, array);
        break;
    case kArrayReverse:
        reverse(call, array);
        break;
    default:
        break;
    }
}

} // namespace

void arrayNative(NativeCallInfo& call)
{
    if (call.methodId != kArrayPush) {
        otherArrayMethod(call);
        return;
    }
    if (ScriptObject* array = call.thisValue.getObject())
        call.result.initInt(array->appendElements(call.args, call.argc), call.player);
}

} // namespace legacy
