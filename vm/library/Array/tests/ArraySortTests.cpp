// Array sort and sortOn against a model of their rules in Python (gen_sort_table.py): every
// combination of CASEINSENSITIVE, DESCENDING, UNIQUESORT, RETURNINDEXEDARRAY and NUMERIC over
// strings, numbers and undefined values; the keys in sorted order are compared, the order of
// equal keys is not.

#include "ArrayTestFixture.h"

#include <string>
#include <vector>

namespace pondrak::test {
namespace {

struct SortCase {
    const char* values;
    int32_t options;
    const char* expected;
};
const SortCase kSortCases[] = {
#define SORT_CASE(values, options, expected) { values, options, expected },
#include "SortTable.inc"
#undef SORT_CASE
};

struct SortOnCase {
    const char* records;
    const char* names;
    int32_t options;
    const char* expected;
};
const SortOnCase kSortOnCases[] = {
#define SORTON_CASE(records, names, options, expected) { records, names, options, expected },
#include "SortTable.inc"
#undef SORTON_CASE
};

constexpr int32_t kCaseInsensitive = 1;
constexpr int32_t kReturnIndexedArray = 8;

std::string lowered(std::string text, int32_t options)
{
    if (options & kCaseInsensitive) {
        for (char& c : text)
            c = char(tolower(c));
    }
    return text;
}

class ArraySortTest : public ArrayTestFixture {
protected:
    ArrayObject* arrayOfTokens(const std::string& line)
    {
        ArrayObject* array = arrayClass->newArray();
        for (const std::string& token : split(line, ','))
            array->append(value(token));
        return array;
    }

    ArrayObject* records(const std::string& line)
    {
        ArrayObject* array = arrayClass->newArray();
        for (const std::string& record : split(line, ',')) {
            std::vector<std::string> parts = split(record, '/');
            ScriptObject* object = newObject();
            if (parts[0] != "~")
                object->setAtomProperty(str("x"), value(parts[0]));
            if (parts[1] != "~")
                object->setAtomProperty(str("y"), value(parts[1]));
            array->append(object->toAtom());
        }
        return array;
    }

    // The fields sorted on, as the table shows them.
    std::string recordKey(Atom record, const std::vector<std::string>& names, int32_t options)
    {
        ScriptObject* object = atomToScriptObject(record);
        std::string key;
        for (size_t k = 0; k < names.size(); k++)
            key += (k ? "/" : "") + text(object->getAtomProperty(str(names[k].c_str())));
        return lowered(key, options);
    }
};

TEST_F(ArraySortTest, SortOptionBitsMatchTheModel)
{
    for (const SortCase& c : kSortCases) {
        ArrayObject* array = arrayOfTokens(c.values);
        std::string before = joined(array);
        Atom args[1] = { AvmCore::intToAtom(c.options) };
        Atom result = undefinedAtom;
        int32_t error = raised([&] { result = arrayClass->_sort(array->toAtom(), arrayClass->newArrayOf(args, 1)); });
        std::string got;
        if (error)
            got = error == 1034 ? "TypeError" : "error " + std::to_string(error);
        else if (result == AvmCore::intToAtom(0))
            got = "0";
        else if (c.options & kReturnIndexedArray && array->get_length() > 0) {
            // The indexes in sorted order, shown as the values they pick; the array is unchanged.
            ArrayObject* indexes = static_cast<ArrayObject*>(atomToScriptObject(result)->asArray());
            ASSERT_NE(indexes, nullptr) << c.values;
            EXPECT_EQ(joined(array), before) << c.values;
            for (uint32_t i = 0; i < indexes->get_length(); i++) {
                uint32_t index = uint32_t(core->atomToInt32(indexes->getUintProperty(i)));
                got += (i ? "," : "") + text(array->getUintProperty(index));
            }
        } else {
            EXPECT_EQ(result, array->toAtom()) << c.values;
            got = joined(array);
        }
        if (!error)
            got = lowered(got, c.options);
        EXPECT_EQ(got, c.expected) << c.values << " options " << c.options;
    }
}

TEST_F(ArraySortTest, SortOnFieldsMatchTheModel)
{
    for (const SortOnCase& c : kSortOnCases) {
        ArrayObject* array = records(c.records);
        std::vector<std::string> names = split(c.names, ',');
        Atom namesAtom;
        if (names.size() == 1) {
            namesAtom = str(names[0].c_str());
        } else {
            ArrayObject* list = arrayClass->newArray();
            for (const std::string& name : names)
                list->append(str(name.c_str()));
            namesAtom = list->toAtom();
        }
        Atom result = arrayClass->_sortOn(array->toAtom(), namesAtom, AvmCore::intToAtom(c.options));
        std::string got;
        if (result == AvmCore::intToAtom(0)) {
            got = "0";
        } else {
            for (uint32_t i = 0; i < array->get_length(); i++)
                got += (i ? "," : "") + recordKey(array->getUintProperty(i), names, c.options);
        }
        EXPECT_EQ(got, c.expected) << c.records << " on " << c.names << " options " << c.options;
    }
}

TEST_F(ArraySortTest, EdgeCasesOfTheSorter)
{
    // Holes go last and are deleted; undefined values stay before them.
    ArrayObject* a = arrayClass->newArray();
    a->setUintProperty(0, str("b"));
    a->setUintProperty(1, undefinedAtom);
    a->setUintProperty(2, str("a"));
    a->set_length(6);
    arrayClass->_sort(a->toAtom(), arrayClass->newArray());
    EXPECT_EQ(text(a->getUintProperty(0)), "a");
    EXPECT_EQ(text(a->getUintProperty(1)), "b");
    EXPECT_EQ(a->getUintProperty(2), undefinedAtom);
    EXPECT_TRUE(a->hasUintProperty(2));
    EXPECT_FALSE(a->hasUintProperty(3));
    EXPECT_EQ(a->get_length(), 6u);
    // A first argument that is neither a function nor a number: TypeError 1034, nothing written.
    ArrayObject* b = arrayOfTokens("2,1");
    Atom bad[1] = { str("x") };
    EXPECT_EQ(raised([&] { arrayClass->_sort(b->toAtom(), arrayClass->newArrayOf(bad, 1)); }), 1034);
    EXPECT_EQ(joined(b), "2,1");
    // An array of length 0 comes back as it is, even asked for indexes.
    ArrayObject* empty = arrayClass->newArray();
    Atom indexed[1] = { AvmCore::intToAtom(kReturnIndexedArray) };
    EXPECT_EQ(arrayClass->_sort(empty->toAtom(), arrayClass->newArrayOf(indexed, 1)), empty->toAtom());
    // A large sort runs in scratch memory and leaves every value.
    ArrayObject* large = arrayClass->newArray();
    for (int32_t i = 0; i < 5000; i++)
        large->append(AvmCore::intToAtom((i * 7919) % 5000));
    Atom numeric[1] = { AvmCore::intToAtom(16) };
    arrayClass->_sort(large->toAtom(), arrayClass->newArrayOf(numeric, 1));
    for (int32_t i = 0; i < 5000; i++)
        ASSERT_EQ(large->getUintProperty(uint32_t(i)), AvmCore::intToAtom(i));
}

} // namespace
} // namespace pondrak::test
