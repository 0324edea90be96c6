// The Array natives against a table Node.js wrote (gen_array_table.js): runs of push, pop,
// shift, unshift, splice, concat, slice, indexOf, lastIndexOf, reverse, length writes, element
// stores and deletes, over dense and sparse arrays; then storage rules Node cannot show.

#include "ArrayTestFixture.h"

#include "gc/GCRoot.h"

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace pondrak::test {
namespace {

struct TableCase {
    const char* ops;
    const char* expected;
};
const TableCase kTable[] = {
#include "ArrayTable.inc"
};

class ArrayNativesTest : public ArrayTestFixture {
protected:
    Atom value(const std::string& text)
    {
        bool number = !text.empty() && (isdigit(text[0]) || (text[0] == '-' && text.size() > 1));
        if (number)
            return AvmCore::intToAtom(std::stoi(text));
        return core->internStringLatin1(text.c_str())->toAtom();
    }

    ArrayObject* arguments(const std::vector<std::string>& args)
    {
        ArrayObject* list = arrayClass->newArray();
        for (const std::string& arg : args)
            list->append(value(arg));
        return list;
    }

    // The values are made in frames of their own, which have left the stack when the
    // collector looks at it: only the array holds them.
    __attribute__((noinline)) Atom elementText(uint32_t index)
    {
        return String::createLatin1(core, ("element " + std::to_string(index)).c_str())->toAtom();
    }
    __attribute__((noinline)) ArrayObject* arrayOfTexts()
    {
        Atom values[] = { elementText(0), elementText(1) };
        return arrayClass->newArrayOf(values, 2);
    }
    __attribute__((noinline)) grumel::GCWeakRef* weakRefOfElement(ArrayObject* array, uint32_t index)
    {
        return core->gc()->getWeakRef(atomPointer(array->getUintProperty(index)));
    }
    __attribute__((noinline)) void storeText(ArrayObject* array, uint32_t index)
    {
        Atom value = elementText(index);
        array->push(&value, 1);
    }

    // Runs the operations on the new array a; the table's form of the result.
    std::string run(const std::string& ops, ArrayObject* a)
    {
        std::string result;
        std::stringstream steps(ops);
        std::string step;
        while (std::getline(steps, step, ';')) {
            std::stringstream words(step);
            std::string name, word;
            words >> name;
            std::vector<std::string> args;
            while (words >> word)
                args.push_back(word);
            // On the stack, where the collector sees them.
            Atom values[16] = {};
            uint32_t count = 0;
            for (const std::string& arg : args) {
                if (count < 16)
                    values[count++] = value(arg);
            }
            Atom o = a->toAtom();
            result.clear();
            if (name == "push")
                result = std::to_string(a->push(values, count));
            else if (name == "pop")
                result = text(arrayClass->_pop(o));
            else if (name == "shift")
                result = text(arrayClass->_shift(o));
            else if (name == "unshift")
                result = std::to_string(arrayClass->_unshift(o, arguments(args)));
            else if (name == "splice")
                result = joined(arrayClass->_splice(o, arguments(args)));
            else if (name == "concat")
                result = joined(arrayClass->_concat(o, arguments(args)));
            else if (name == "slice")
                result = joined(arrayClass->_slice(o, std::stod(args[0]), std::stod(args[1])));
            else if (name == "indexOf")
                result = std::to_string(arrayClass->_indexOf(o, values[0], std::stoi(args[1])));
            else if (name == "lastIndexOf")
                result = std::to_string(arrayClass->_lastIndexOf(o, values[0], std::stoi(args[1])));
            else if (name == "reverse")
                arrayClass->_reverse(o);
            else if (name == "len")
                a->set_length(uint32_t(std::stoul(args[0])));
            else if (name == "set")
                a->setUintProperty(uint32_t(std::stoul(args[0])), values[1]);
            else if (name == "del")
                a->delUintProperty(uint32_t(std::stoul(args[0])));
            else
                ADD_FAILURE() << "unknown operation " << name;
        }
        std::string shown = joined(a);
        if (a->get_length() > 64) {
            ArrayObject* head = arrayClass->_slice(a->toAtom(), 0, 3);
            ArrayObject* tail = arrayClass->_slice(a->toAtom(), -2, 4294967295.0);
            shown = joined(head) + "..." + joined(tail);
        }
        return shown + "#" + std::to_string(a->get_length()) + "=" + result;
    }

};

// Each run starts from an array whose elements have a block of their own and from one whose
// first elements lie in the array's own memory.
TEST_F(ArrayNativesTest, OperationsMatchNode)
{
    for (const TableCase& c : kTable) {
        EXPECT_EQ(run(c.ops, arrayClass->newArray()), c.expected) << c.ops;
        EXPECT_EQ(run(c.ops, arrayClass->newArrayOf(nullptr, 0)), c.expected) << c.ops << " (in the array's memory)";
    }
}

// Elements in the array's own memory are marked with it, values stored while an incremental
// collection marks included, and the zero-count reap of the array releases what they hold.
TEST_F(ArrayNativesTest, ElementsInTheArraysOwnMemoryAreMarkedAndReleasedWithIt)
{
    grumel::GC* gc = core->gc();
    ArrayObject* array = arrayOfTexts();
    // A count keeps it from the zero-count reap, the root from the collections.
    array->incrementRef();
    grumel::GCRoot root(gc, &array, sizeof(array));
    gc->startIncrementalMark();
    for (int slice = 0; slice < 8; slice++)
        gc->incrementalMarkSlice();
    storeText(array, 2);
    storeText(array, 3);
    grumel::GCWeakRef* elements[4];
    for (uint32_t i = 0; i < 4; ++i)
        elements[i] = weakRefOfElement(array, i);
    // The collection that ends the marking sees no stack: the array alone holds the values.
    gc->collect(false, true);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_NE(elements[i]->get(), nullptr) << i;
    gc->collect(true, true);
    ASSERT_EQ(array->get_length(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(text(array->getUintProperty(i)), "element " + std::to_string(i));
    array->decrementRef();

    // An object held among uncounted values, wherever it stands, is released with the array
    // (-1 marks its place among integers, booleans, undefined and a double).
    const std::vector<std::vector<int>> mixes = { { -1 }, { 1, -1 }, { -1, 2, 3 }, { 4, 5, 6, -1 }, { 7, -1, 8, 9 } };
    for (const std::vector<int>& mix : mixes) {
        ScriptObject* member = newObject();
        Atom held[4];
        for (size_t i = 0; i < mix.size(); ++i) {
            const Atom others[] = { core->intToAtom(mix[i]), trueAtom, undefinedAtom, core->doubleToAtom(0.5) };
            held[i] = mix[i] < 0 ? member->toAtom() : others[mix[i] % 4];
        }
        ArrayObject* holder = arrayClass->newArrayOf(held, uint32_t(mix.size()));
        grumel::GCWeakRef* gone[] = { gc->getWeakRef(holder), gc->getWeakRef(member) };
        member = nullptr;
        holder = nullptr;
        std::fill(std::begin(held), std::end(held), Atom(0));
        gc->zeroCountTable().reap(false);
        for (grumel::GCWeakRef* ref : gone)
            EXPECT_EQ(ref->get(), nullptr) << "the object at " << (std::find(mix.begin(), mix.end(), -1) - mix.begin()) << " of " << mix.size();
    }
}

TEST_F(ArrayNativesTest, StorageMovesBetweenWindowAndTable)
{
    ArrayObject* a = arrayClass->newArray();
    // An empty window takes any start index: no holes are stored before it.
    a->setUintProperty(40, AvmCore::intToAtom(1));
    EXPECT_TRUE(a->isDense());
    EXPECT_EQ(a->firstIndex(), 40);
    EXPECT_EQ(a->denseLength(), 1u);
    EXPECT_EQ(a->get_length(), 41u);
    // Index 0 with index 100: too thin for a window of 101 entries.
    ArrayObject* b = arrayClass->newArray();
    b->setUintProperty(0, AvmCore::intToAtom(1));
    b->setUintProperty(100, AvmCore::intToAtom(2));
    EXPECT_FALSE(b->isDense());
    EXPECT_EQ(b->get_length(), 101u);
    EXPECT_EQ(b->getUintProperty(100), AvmCore::intToAtom(2));
    // 2^32 - 1 is stored but never counts in the length; 2^32 - 2 sets the length to 2^32 - 1.
    ArrayObject* c = arrayClass->newArray();
    c->setUintProperty(0xFFFFFFFFu, AvmCore::intToAtom(7));
    EXPECT_EQ(c->get_length(), 0u);
    EXPECT_EQ(c->getUintProperty(0xFFFFFFFFu), AvmCore::intToAtom(7));
    c->setUintProperty(0xFFFFFFFEu, AvmCore::intToAtom(8));
    EXPECT_EQ(c->get_length(), 0xFFFFFFFFu);
    // Setting the length of a sparse array to 0 drops the elements, keeps other properties.
    Atom name = core->internConstantStringLatin1("name")->toAtom();
    b->setAtomProperty(name, AvmCore::intToAtom(3));
    b->set_length(0);
    EXPECT_EQ(b->getUintProperty(0), undefinedAtom);
    EXPECT_EQ(b->getAtomProperty(name), AvmCore::intToAtom(3));
    // Names that are not canonical indexes are ordinary properties.
    ArrayObject* d = arrayClass->newArray();
    d->setAtomProperty(core->internConstantStringLatin1("01")->toAtom(), AvmCore::intToAtom(1));
    EXPECT_EQ(d->get_length(), 0u);
    d->setAtomProperty(core->internConstantStringLatin1("2")->toAtom(), AvmCore::intToAtom(1));
    EXPECT_EQ(d->get_length(), 3u);
}

TEST_F(ArrayNativesTest, EnumerationListsWindowElementsFirstWithoutHoles)
{
    ArrayObject* a = arrayClass->newArray();
    a->setUintProperty(0, AvmCore::intToAtom(10));
    a->setUintProperty(2, AvmCore::intToAtom(12));
    a->setAtomProperty(core->internConstantStringLatin1("x")->toAtom(), AvmCore::intToAtom(1));
    std::vector<std::string> names;
    for (int32_t i = a->nextNameIndex(0); i > 0; i = a->nextNameIndex(i))
        names.push_back(text(a->nextName(i)));
    EXPECT_EQ(names, (std::vector<std::string> { "0", "2", "x" }));
}

TEST_F(ArrayNativesTest, RestrictedArraysHideTheirElements)
{
    RestrictedArrayObject* a = RestrictedArrayObject::create(arrayClass);
    Atom values[2] = { AvmCore::intToAtom(1), AvmCore::intToAtom(2) };
    // push works on the hidden window and counts in the length.
    EXPECT_EQ(a->push(values, 2), 2u);
    EXPECT_EQ(a->get_length(), 2u);
    EXPECT_EQ(a->getUintProperty(0), undefinedAtom);
    EXPECT_FALSE(a->hasUintProperty(0));
    EXPECT_EQ(raised([&] { a->setUintProperty(0, values[0]); }), 1056);
    // A splice that deletes raises ReferenceError 1069; one that only inserts is allowed.
    ArrayObject* deleting = arrayClass->newArrayOf(values, 2);
    EXPECT_EQ(raised([&] { arrayClass->_splice(a->toAtom(), deleting); }), 1069);
    EXPECT_EQ(a->pop(), AvmCore::intToAtom(2));
    a->set_length(10);
    EXPECT_EQ(a->get_length(), 1u);
}

TEST_F(ArrayNativesTest, StringsOfArraysComeFromTheirPrototype)
{
    Atom values[3] = { AvmCore::intToAtom(1), nullObjectAtom, str("x") };
    ArrayObject* a = arrayClass->newArrayOf(values, 3);
    EXPECT_EQ(utf8(a->toString()), "1,,x");
    EXPECT_EQ(utf8(core->atomToString(a->toAtom())), "1,,x");
}

} // namespace
} // namespace pondrak::test
