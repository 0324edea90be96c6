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
    {
        int32_t length = array->getLength();
        m_count = length > 0 ? static_cast<uint32_t>(length) : 0;
        m_elements = std::make_unique<RCScriptAtom[]>(m_count);
        m_order.resize(m_count);
        for (uint32_t i = 0; i < m_count; ++i) {
            m_order[i] = i;
            ScriptAtom element;
            array->getElement(static_cast<int32_t>(i), &element);
            m_elements[i].set(element);
        }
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
    uint32_t m_count { 0 };
    std::unique_ptr<RCScriptAtom[]> m_elements;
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

void reverse(NativeCallInfo& call, ScriptObject* array)
{
    int32_t length = array->getLength();
    for (int32_t i = 0, j = length - 1; i < j; ++i, --j) {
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

} // namespace

void arrayNative(NativeCallInfo& call)
{
    ScriptObject* array = call.thisValue.getObject();
    if (!array)
        return;
    switch (call.methodId) {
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

} // namespace legacy
