// The AMF 3 writer and reader against byte strings written by hand from the format's tables:
// every marker, the U29 boundaries, the three reference tables, cycles, and the errors of
// malformed streams (with the position the reader reached).

#include "SerializationFixture.h"

#include "gc/GC.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Namespace.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/Date/DateNatives.h"
#include "vm/library/Dictionary/DictionaryNatives.h"
#include "vm/library/Serialization/Amf3Reader.h"
#include "vm/library/Serialization/Amf3Writer.h"
#include "vm/library/Vector/VectorNatives.h"

#include <cmath>
#include <functional>

namespace pondrak::test {
namespace {

// Checks the AMF 3 writer and reader by encoding values built here, comparing the bytes, and
// decoding bytes to look at the values or errors that result. Most tests go through the fixture's
// encode and decode; the U29 test drives writer and reader directly, and the byte-order test goes
// through ByteArray's own writeObject and readObject. The helper methods build the values that the
// case tables and tests need. Shared objects and cycles are checked by identity of atoms,
// malformed streams by error number and stop position.
class Amf3Test : public SerializationFixture {
public:
    Atom newDate(double time)
    {
        return static_cast<DateClass*>(toplevel->builtinClass(BuiltinClassId::Date))->newDate(time)->toAtom();
    }
    ByteArrayObject* newByteArray()
    {
        return static_cast<ByteArrayObject*>(toplevel->builtinClass(BuiltinClassId::ByteArray)->constructObject());
    }
    DictionaryObject* newDictionary(bool weakKeys)
    {
        auto* made = static_cast<DictionaryObject*>(toplevel->builtinClass(BuiltinClassId::Dictionary)->constructObject());
        made->init(weakKeys);
        return made;
    }
    // Fills indexes from 0 without gaps, so the writer puts every value in the dense part, unless
    // a value is one it leaves out.
    Atom arrayOf(std::initializer_list<Atom> values)
    {
        ArrayObject* array = newArray();
        uint32_t i = 0;
        for (Atom value : values)
            array->setUintProperty(i++, value);
        return array->toAtom();
    }
    // A value the writer leaves out of objects and arrays, used to make gaps.
    Atom function() { return toplevel->coreClasses().createEmptyFunction(); }
};

// There is no field for the value read back, as in the AMF0 table: the test encodes it again and
// expects the same bytes.
struct MarkerCase {
    const char* what;
    std::function<Atom(Amf3Test&)> make;
    const char* bytes;
};

TEST_F(Amf3Test, EveryMarkerWritesTheBytesOfTheFormatAndReadsBack)
{
    // A U29 carries 7 bits in each of its first three bytes, with the high bit set when more
    // follow, and 8 bits in a fourth. 0x80 becomes 81 00. Integers use it as 29-bit signed
    // numbers, so 268435455 is the largest under marker 04 and 268435456 goes out as a double
    // under 05. Lengths are shifted left by one with the low bit set to mean that the body
    // follows: "a" has 03, and the two UTF-8 bytes of e acute have 05.
    const MarkerCase cases[] = {
        { "undefined", [](Amf3Test&) { return undefinedAtom; }, "00" },
        { "null", [](Amf3Test&) { return nullObjectAtom; }, "01" },
        { "false", [](Amf3Test&) { return falseAtom; }, "02" },
        { "true", [](Amf3Test&) { return trueAtom; }, "03" },
        { "0", [](Amf3Test&) { return AvmCore::intToAtom(0); }, "04 00" },
        { "0x7F", [](Amf3Test&) { return AvmCore::intToAtom(0x7F); }, "04 7F" },
        { "0x80", [](Amf3Test&) { return AvmCore::intToAtom(0x80); }, "04 81 00" },
        { "0x3FFF", [](Amf3Test&) { return AvmCore::intToAtom(0x3FFF); }, "04 FF 7F" },
        { "0x4000", [](Amf3Test&) { return AvmCore::intToAtom(0x4000); }, "04 81 80 00" },
        { "0x1FFFFF", [](Amf3Test&) { return AvmCore::intToAtom(0x1FFFFF); }, "04 FF FF 7F" },
        { "0x200000", [](Amf3Test&) { return AvmCore::intToAtom(0x200000); }, "04 80 C0 80 00" },
        { "268435455", [](Amf3Test&) { return AvmCore::intToAtom(268435455); }, "04 BF FF FF FF" },
        { "-1", [](Amf3Test&) { return AvmCore::intToAtom(-1); }, "04 FF FF FF FF" },
        { "-268435456", [](Amf3Test&) { return AvmCore::intToAtom(-268435456); }, "04 C0 80 80 00" },
        { "268435456", [](Amf3Test&) { return AvmCore::intToAtom(268435456); }, "05 41 B0 00 00 00 00 00 00" },
        { "1.5", [](Amf3Test& t) { return t.core->doubleToAtom(1.5); }, "05 3F F8 00 00 00 00 00 00" },
        { "empty string", [](Amf3Test& t) { return t.str(""); }, "06 01" },
        { "a", [](Amf3Test& t) { return t.str("a"); }, "06 03 61" },
        { "e acute", [](Amf3Test& t) { return t.str("\xC3\xA9"); }, "06 05 C3 A9" },
        { "Date 0", [](Amf3Test& t) { return t.newDate(0); }, "08 01 00 00 00 00 00 00 00 00" },
        { "invalid Date", [](Amf3Test& t) { return t.newDate(NAN); }, "08 01 7F F8 00 00 00 00 00 00" },
        { "[1, 2]", [](Amf3Test& t) { return t.arrayOf({ AvmCore::intToAtom(1), AvmCore::intToAtom(2) }); },
            "09 05 01 04 01 04 02" },
        { "{a: 1}",
            [](Amf3Test& t) {
                // In the bytes, 0B announces an object in full with its traits in full, dynamic
                // and without sealed names. 01 is the empty class name, 03 61 04 01 the member,
                // and the last 01 the empty name that ends the members.
                ScriptObject* o = t.newObject();
                o->setAtomProperty(t.name("a"), AvmCore::intToAtom(1));
                return o->toAtom();
            },
            "0A 0B 01 03 61 04 01 01" },
        { "ByteArray 1 2 3",
            [](Amf3Test& t) {
                ByteArrayObject* b = t.newByteArray();
                for (int i = 1; i <= 3; ++i)
                    b->writeByte(i);
                return b->toAtom();
            },
            "0C 07 01 02 03" },
        { "empty ByteArray", [](Amf3Test& t) { return t.newByteArray()->toAtom(); }, "0C 01" },
        { "Vector.<int> 1 -1",
            [](Amf3Test& t) {
                // Elements are four plain bytes each, not U29s and without markers, so -1 is FF FF
                // FF FF. The 00 after the count says the vector is not fixed.
                auto* cls = static_cast<IntVectorClass*>(t.toplevel->builtinClass(BuiltinClassId::VectorInt));
                IntVectorObject* v = cls->newVector(2, false);
                v->setUintProperty(0, AvmCore::intToAtom(1));
                v->setUintProperty(1, AvmCore::intToAtom(-1));
                return v->toAtom();
            },
            "0D 05 00 00 00 00 01 FF FF FF FF" },
        { "fixed Vector.<uint> 7",
            [](Amf3Test& t) {
                // The same layout with the fixed flag set: 01 after the count.
                auto* cls = static_cast<UIntVectorClass*>(t.toplevel->builtinClass(BuiltinClassId::VectorUint));
                UIntVectorObject* v = cls->newVector(1, true);
                v->setUintProperty(0, AvmCore::intToAtom(7));
                return v->toAtom();
            },
            "0E 03 01 00 00 00 07" },
        { "Vector.<Number> 0.5",
            [](Amf3Test& t) {
                auto* cls = static_cast<DoubleVectorClass*>(t.toplevel->builtinClass(BuiltinClassId::VectorDouble));
                DoubleVectorObject* v = cls->newVector(1, false);
                v->setUintProperty(0, t.core->doubleToAtom(0.5));
                return v->toAtom();
            },
            "0F 03 00 3F E0 00 00 00 00 00 00" },
        { "Vector.<*> 1",
            [](Amf3Test& t) {
                // This kind names its element type after the flag, here "*" as 03 2A, and each
                // element carries a marker of its own.
                auto* cls = static_cast<ObjectVectorClass*>(t.toplevel->builtinClass(BuiltinClassId::VectorObject));
                ObjectVectorObject* v = cls->newVector(1, false);
                v->setUintProperty(0, AvmCore::intToAtom(1));
                return v->toAtom();
            },
            "10 03 00 03 2A 04 01" },
        { "Dictionary {5: v}",
            [](Amf3Test& t) {
                // The int key 5 goes out as the string "5" (06 03 35). The 00 after the count says
                // the keys are not weak.
                DictionaryObject* d = t.newDictionary(false);
                d->setAtomProperty(AvmCore::intToAtom(5), t.str("v"));
                return d->toAtom();
            },
            "11 03 00 06 03 35 06 03 76" },
    };
    for (const MarkerCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> expected = hex(c.bytes);
        // Checked on its own before decoding, so that a writer and a reader with the same mistake
        // cannot hide it from each other.
        EXPECT_EQ(encode(c.make(*this)), expected);
        // Read back, the value writes the same bytes again.
        int32_t error = 0;
        Atom read = decode(expected, error);
        ASSERT_EQ(error, 0);
        EXPECT_EQ(encode(read), expected);
    }
}

TEST_F(Amf3Test, ReadValuesKeepTheirKinds)
{
    // Looks at the values themselves, which encoding them again cannot fully do. The 29 bits of FF
    // FF FF FF are all ones, so the top one extends the sign and gives -1; in BF FF FF FF the top
    // bit is clear and the number stays positive.
    EXPECT_EQ(decode(hex("04 FF FF FF FF")), AvmCore::intToAtom(-1));
    EXPECT_EQ(decode(hex("04 BF FF FF FF")), AvmCore::intToAtom(268435455));
    EXPECT_EQ(text(decode(hex("06 05 C3 A9"))), "\xE9");
    Atom date = decode(hex("08 01 42 6D 1A 94 A2 00 00 00"));
    ASSERT_NE(dynamic_cast<DateObject*>(objectOf(date)), nullptr);
    EXPECT_EQ(static_cast<DateObject*>(objectOf(date))->time(), 1e12);
    // Times beyond the range of dates are invalid; others are cut toward zero.
    EXPECT_TRUE(std::isnan(static_cast<DateObject*>(objectOf(decode(hex("08 01 43 3F 00 00 00 00 00 00"))))->time()));
    // The bytes hold -1.5: cut toward zero it is -1, where rounding down would give -2. The time
    // in the line before is about 8.7e15, past the 8.64e15 milliseconds a date can hold.
    EXPECT_EQ(static_cast<DateObject*>(objectOf(decode(hex("08 01 BF F8 00 00 00 00 00 00"))))->time(), -1.0);
    // A byte array read back keeps its position at 0.
    auto* bytes = dynamic_cast<ByteArrayObject*>(objectOf(decode(hex("0C 07 01 02 03"))));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes->get_position(), 0u);
    EXPECT_EQ(bytes->get_length(), 3u);
    // The fixed flag is not visible in the elements, so it is checked apart from them.
    auto* fixed = dynamic_cast<UIntVectorObject*>(objectOf(decode(hex("0E 03 01 00 00 00 07"))));
    ASSERT_NE(fixed, nullptr);
    EXPECT_TRUE(fixed->get_fixed());
    EXPECT_EQ(fixed->elementAt(0), 7u);
}

TEST_F(Amf3Test, U29BoundariesAndTheLimit)
{
    struct Case {
        uint32_t value;
        const char* bytes;
    };
    // The values lie on both sides of each change of length. For 0x200000 the first three bytes
    // carry 0, 0x40 and 0, each with the high bit set, and the last carries 0, which gives 80 C0
    // 80 00. 0x1FFFFFFF fills all 29 bits.
    const Case cases[] = {
        { 0, "00" },
        { 0x7F, "7F" },
        { 0x80, "81 00" },
        { 0x3FFF, "FF 7F" },
        { 0x4000, "81 80 00" },
        { 0x1FFFFF, "FF FF 7F" },
        { 0x200000, "80 C0 80 00" },
        { 0x1FFFFFFF, "FF FF FF FF" },
    };
    for (const Case& c : cases) {
        bytes::ByteStore store;
        serialization::ByteStoreOutput output(store);
        serialization::Amf3Writer writer(output, toplevel);
        ASSERT_EQ(raised([&] { writer.writeU29(c.value); }), 0);
        std::vector<uint8_t> written(store.data(), store.data() + store.length());
        EXPECT_EQ(written, hex(c.bytes)) << c.value;
        // The input reads the store that the output has just filled, so the position must go back
        // to the start first.
        store.setPosition(0);
        serialization::ByteStoreInput input(store);
        serialization::Amf3Reader reader(input, toplevel);
        uint32_t read = 0;
        ASSERT_EQ(raised([&] { read = reader.readU29(); }), 0);
        EXPECT_EQ(read, c.value);
    }
    bytes::ByteStore store;
    serialization::ByteStoreOutput output(store);
    serialization::Amf3Writer writer(output, toplevel);
    EXPECT_EQ(raised([&] { writer.writeU29(0x20000000); }), 2006);
    // The value is refused before its first byte is written, so no half number is left in the
    // output.
    EXPECT_EQ(store.length(), 0u);
}

// Strings, objects and traits are numbered separately, each from 0 in order of first appearance. A
// reference is the index shifted left by one with the low bit clear, so 06 00 is string 0 and 0A
// 02 is object 1.
TEST_F(Amf3Test, ReferenceTablesOfStringsObjectsAndTraits)
{
    // The same string twice: its body, then reference 0; the empty string is never entered.
    EXPECT_EQ(encode(arrayOf({ str("x"), str(""), str("x") })), hex("09 07 01 06 03 78 06 01 06 00"));
    // The same object twice: the array is object 0, the object 1.
    ScriptObject* shared = newObject();
    EXPECT_EQ(encode(arrayOf({ shared->toAtom(), shared->toAtom() })), hex("09 05 01 0A 0B 01 01 0A 02"));
    // Two objects of one class: the second refers to the traits 0.
    EXPECT_EQ(encode(arrayOf({ newObject()->toAtom(), newObject()->toAtom() })), hex("09 05 01 0A 0B 01 01 0A 01 01"));
    // Names of dynamic members share the string table with values.
    ScriptObject* named = newObject();
    named->setAtomProperty(name("k"), str("k"));
    // The name "k" is written as 03 6B and becomes string 0, so the value "k" is just 06 00.
    EXPECT_EQ(encode(named->toAtom()), hex("0A 0B 01 03 6B 06 00 01"));
    // Read back, the references give the same objects.
    Atom read = decode(hex("09 05 01 0A 0B 01 01 0A 02"));
    EXPECT_EQ(objectOf(read)->getUintProperty(0), objectOf(read)->getUintProperty(1));
}

// A vector of a class carries its element type by the class's alias and comes back as the
// vector class of the class registered for it; without an alias, or with a name no class is
// registered for, it comes back as Vector.<Object>.
TEST_F(Amf3Test, VectorsOfAClassKeepTheirElementTypeByAlias)
{
    auto* vectors = static_cast<VectorClass*>(toplevel->builtinClass(BuiltinClassId::Vector));
    ClassClosure* dateClass = toplevel->builtinClass(BuiltinClassId::Date);
    ClassClosure* arrayClass = toplevel->builtinClass(BuiltinClassId::Array);
    ClassClosure* vectorOfObject = vectors->typedClass(toplevel->builtinClass(BuiltinClassId::Object));
    // Date gets an alias and Array does not, which gives the two cases compared below.
    toplevel->registerClassAlias(core->newStringLatin1("when"), dateClass);
    auto vectorOf = [&](ClassClosure* elementClass, Atom element) {
        auto* cls = static_cast<ObjectVectorClass*>(vectors->typedClass(elementClass));
        ObjectVectorObject* vector = cls->newVector(1, true);
        vector->setUintProperty(0, element);
        return vector->toAtom();
    };
    // Gives null when the value read is not an object vector, so a wrong kind fails the comparison
    // instead of crashing the test.
    auto classOfRead = [&](const std::vector<uint8_t>& bytes) -> ClassClosure* {
        auto* vector = dynamic_cast<ObjectVectorObject*>(objectOf(decode(bytes)));
        return vector ? vector->vectorClass() : nullptr;
    };

    std::vector<uint8_t> dates = encode(vectorOf(dateClass, newDate(0)));
    // After the count come 01 for fixed, "when" as 09 77 68 65 6E, and then the date with its own
    // marker.
    EXPECT_EQ(dates, hex("10 03 01 09 77 68 65 6E 08 01 00 00 00 00 00 00 00 00"));
    // Classes are compared by pointer, so typedClass must give the same class for the same element
    // type on each call, whether the reader or the test asks.
    EXPECT_EQ(classOfRead(dates), vectors->typedClass(dateClass));
    auto* readDates = static_cast<ObjectVectorObject*>(objectOf(decode(dates)));
    EXPECT_TRUE(readDates->get_fixed());
    EXPECT_EQ(readDates->get_length(), 1u);

    std::vector<uint8_t> arrays = encode(vectorOf(arrayClass, newArray()->toAtom()));
    // With no alias the type name is empty, the 01 after the fixed flag. The last three bytes are
    // the empty array.
    EXPECT_EQ(arrays, hex("10 03 01 01 09 01 01"));
    EXPECT_EQ(classOfRead(arrays), vectorOfObject);

    // Names no class is registered for, and the numeric classes, whose vectors have markers
    // of their own, read as Vector.<Object>; "*" as Vector.<*>.
    toplevel->registerClassAlias(core->newStringLatin1("i"), toplevel->builtinClass(BuiltinClassId::Int));
    // The type name in these bytes is "nope", in the next line "i", which is registered but for a
    // numeric class.
    EXPECT_EQ(classOfRead(hex("10 03 00 09 6E 6F 70 65 04 01")), vectorOfObject);
    EXPECT_EQ(classOfRead(hex("10 03 00 03 69 04 01")), vectorOfObject);
    EXPECT_EQ(classOfRead(hex("10 03 00 03 2A 04 01")), toplevel->builtinClass(BuiltinClassId::VectorObject));
    // An element of another type than the vector's raises the coercion's error.
    int32_t error = 0;
    // The type is "when", so a vector of dates, and its one element is the string "s".
    decode(hex("10 03 00 09 77 68 65 6E 06 03 73"), error);
    EXPECT_EQ(error, kCheckTypeFailedError);
}

// The reader makes vector classes on demand; the Vector class keeps them through collections
// that see no stack.
TEST_F(Amf3Test, VectorClassesOfAClassOutliveCollections)
{
    auto* vectors = static_cast<VectorClass*>(toplevel->builtinClass(BuiltinClassId::Vector));
    ClassClosure* dateClass = toplevel->builtinClass(BuiltinClassId::Date);
    // The result is dropped so that the test keeps no pointer to the class; what holds it has to
    // be the Vector class.
    vectors->typedClass(dateClass);
    core->gc()->collect(false, true);
    auto* again = dynamic_cast<ObjectVectorClass*>(vectors->typedClass(dateClass));
    ASSERT_NE(again, nullptr);
    // Also compares the element type, because a non-null pointer alone would not show that the
    // class is still the right one.
    EXPECT_EQ(again->elementType(), dateClass->instanceTraits());
}

TEST_F(Amf3Test, CyclesComeBackAsCycles)
{
    ScriptObject* node = newObject();
    node->setAtomProperty(name("self"), node->toAtom());
    std::vector<uint8_t> bytes = encode(node->toAtom());
    // The object gets index 0 before its members are written, so the member refers to it as 0A 00.
    // If it were entered after them, the writer would descend into the same object again.
    EXPECT_EQ(bytes, hex("0A 0B 01 09 73 65 6C 66 0A 00 01"));
    Atom read = decode(bytes);
    EXPECT_EQ(get(read, "self"), read);

    // A ring through an array and an object.
    ArrayObject* ring = newArray();
    ScriptObject* member = newObject();
    member->setAtomProperty(name("back"), ring->toAtom());
    ring->setUintProperty(0, member->toAtom());
    // The array is still being read when the reference back to it arrives, so the reader too must
    // enter an object in its table before reading what it holds.
    Atom readRing = decode(encode(ring->toAtom()));
    Atom readMember = objectOf(readRing)->getUintProperty(0);
    EXPECT_EQ(get(readMember, "back"), readRing);
}

TEST_F(Amf3Test, ArraysSplitIntoDenseAndNamedParts)
{
    // A function at index 2 of five elements: the dense part is 0 and 1, index 3 and 4 go by
    // name, the function not at all; named members come with them.
    ArrayObject* array = newArray();
    for (uint32_t i = 0; i < 5; ++i)
        array->setUintProperty(i, i == 2 ? function() : AvmCore::intToAtom(int32_t(i)));
    array->setAtomProperty(name("n"), trueAtom);
    // 05 announces two dense values. The named part comes first, with "3", "4" and "n", and ends
    // at the empty name 01; then follow the dense values 0 and 1.
    EXPECT_EQ(encode(array->toAtom()), hex("09 05 03 33 04 03 03 34 04 04 03 6E 03 01 04 00 04 01"));
    Atom read = decode(encode(array->toAtom()));
    // The element travelled under the name "4" and is found again as index 4, so the reader turns
    // such names back into indexes. Index 2 stays a hole, not an undefined element.
    EXPECT_EQ(objectOf(read)->getUintProperty(4), AvmCore::intToAtom(4));
    EXPECT_FALSE(objectOf(read)->hasUintProperty(2));
    EXPECT_EQ(get(read, "n"), trueAtom);
    // An array without index 0 sends everything by name.
    ArrayObject* sparse = newArray();
    sparse->setUintProperty(1, AvmCore::intToAtom(9));
    // The dense count is 0, so the bytes stop at the empty name that ends the named part.
    EXPECT_EQ(encode(sparse->toAtom()), hex("09 01 03 31 04 09 01"));
    // Functions of dynamic objects are left out.
    ScriptObject* object = newObject();
    object->setAtomProperty(name("f"), function());
    EXPECT_EQ(encode(object->toAtom()), hex("0A 0B 01 01"));
    // An element named "" is left out as an object's member of that name is: written, its
    // empty name would end the named part and the reader would take its value and the
    // members after it for the dense part.
    ArrayObject* emptyName = newArray();
    emptyName->setUintProperty(0, AvmCore::intToAtom(7));
    emptyName->setAtomProperty(name(""), trueAtom);
    emptyName->setAtomProperty(name("n"), falseAtom);
    // Between the count and the ending 01 there is just "n" with false, so the 04 07 after it is
    // read as element 0.
    EXPECT_EQ(encode(emptyName->toAtom()), hex("09 03 03 6E 02 01 04 07"));
    Atom back = decode(encode(emptyName->toAtom()));
    EXPECT_EQ(objectOf(back)->getUintProperty(0), AvmCore::intToAtom(7));
    EXPECT_EQ(get(back, "n"), falseAtom);
}

TEST_F(Amf3Test, DictionariesKeepTheirKeys)
{
    DictionaryObject* dictionary = newDictionary(false);
    ScriptObject* key = newObject();
    dictionary->setAtomProperty(key->toAtom(), str("object"));
    dictionary->setAtomProperty(AvmCore::intToAtom(5), str("five"));
    Atom read = decode(encode(dictionary->toAtom()));
    auto* back = dynamic_cast<DictionaryObject*>(objectOf(read));
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->hasWeakKeys());
    // Weak keys come back weak (a key object read back would be held by nothing else).
    DictionaryObject* weak = newDictionary(true);
    weak->setAtomProperty(AvmCore::intToAtom(5), str("five"));
    auto* weakBack = dynamic_cast<DictionaryObject*>(objectOf(decode(encode(weak->toAtom()))));
    ASSERT_NE(weakBack, nullptr);
    EXPECT_TRUE(weakBack->hasWeakKeys());
    // The int 5 and the string "5" must find the same entry, since the key was written as a
    // string.
    EXPECT_EQ(text(back->getAtomProperty(AvmCore::intToAtom(5))), "five");
    EXPECT_EQ(text(back->getAtomProperty(name("5"))), "five");
    int32_t keys = 0;
    // The key object read back is a new one that the test has no pointer to, so listing the names
    // is the way to reach it.
    for (int32_t i = back->nextNameIndex(0); i > 0; i = back->nextNameIndex(i)) {
        Atom k = back->nextName(i);
        if (isObjectAtom(k))
            EXPECT_EQ(text(back->getAtomProperty(k)), "object");
        ++keys;
    }
    // Counting the entries guards the check inside the loop, which would be skipped without notice
    // if the object key were missing.
    EXPECT_EQ(keys, 2);
    // A Number key is written, but reading it back is refused.
    DictionaryObject* numbers = newDictionary(false);
    numbers->setAtomProperty(core->doubleToAtom(1.5), trueAtom);
    EXPECT_EQ(encode(numbers->toAtom()), hex("11 03 00 05 3F F8 00 00 00 00 00 00 03"));
    int32_t error = 0;
    decode(hex("11 03 00 05 3F F8 00 00 00 00 00 00 03"), error);
    EXPECT_EQ(error, 2004);
}

TEST_F(Amf3Test, DoublesAreBigEndianWhateverTheByteArraysOrder)
{
    ByteArrayObject* bytes = newByteArray();
    // In the array's own order 0.5 would end in E0 3F; the bytes below begin with 3F E0, so the
    // setting must not reach the values writeObject encodes.
    bytes->set_endian(core->internStringLatin1("littleEndian"));
    ScriptObject* object = newObject();
    object->setAtomProperty(name("d"), core->doubleToAtom(0.5));
    ASSERT_EQ(raised([&] { bytes->writeObject(object->toAtom()); }), 0);
    std::vector<uint8_t> written(bytes->store().data(), bytes->store().data() + bytes->get_length());
    EXPECT_EQ(written, hex("0A 0B 01 03 64 05 3F E0 00 00 00 00 00 00 01"));
    // Writing left the position behind the object, so reading starts from the front again.
    bytes->set_position(0);
    Atom read = undefinedAtom;
    ASSERT_EQ(raised([&] { read = bytes->readObject(); }), 0);
    EXPECT_EQ(core->atomToNumber(get(read, "d")), 0.5);
    // Object encoding 0 is AMF0, which the VM's own toplevel does not have.
    bytes->set_objectEncoding(0);
    EXPECT_EQ(raised([&] { bytes->writeObject(trueAtom); }), 1508);
    EXPECT_EQ(raised([&] { bytes->readObject(); }), 1508);
}

TEST_F(Amf3Test, MalformedStreamsRaiseTheirErrorsWhereTheReaderStopped)
{
    struct Case {
        const char* what;
        const char* bytes;
        int32_t error;
        uint32_t position;
    };
    // The positions show how far each check lets the reader go. A double cut short stops at 1,
    // because all eight bytes must be there before any is taken, while a U29 is taken byte by byte
    // and stops at 2. The huge counts stop right behind the count and the flag or name that goes
    // with it, before any element. In 0A 05 the bits mean an object in full with a reference to
    // traits 1, and no traits exist yet.
    const Case cases[] = {
        { "no data", "", 2030, 0 },
        { "marker above 0x13", "14", 2006, 1 },
        { "marker 0x12", "12", 2004, 1 },
        { "marker 0x13", "13", 2004, 1 },
        { "a U29 cut short", "04 81", 2030, 2 },
        { "a double cut short", "05 3F F8", 2030, 1 },
        { "a string longer than the data", "06 05 61", 2030, 2 },
        { "a 256 MiB string claimed", "06 FF FF FF FF", 2030, 5 },
        { "a 2^28 element array claimed", "09 FF FF FF FF", 2030, 5 },
        { "a 256 MiB byte array claimed", "0C FF FF FF FF", 2030, 5 },
        { "a 2^28 element vector claimed", "0D FF FF FF FF 00", 2030, 6 },
        { "a 2^28 entry dictionary claimed", "11 FF FF FF FF 00", 2030, 6 },
        { "2^25 sealed names claimed", "0A FF FF FF F3 01", 2030, 6 },
        { "a string reference beyond the table", "06 02", 2006, 2 },
        { "an object reference beyond the table", "0A 00", 2006, 2 },
        { "a traits reference beyond the table", "0A 05", 2006, 2 },
        { "a date reference beyond the table", "08 02", 2006, 2 },
        { "externalizable traits of a class that is not", "0A 07 01", 2173, 3 },
        { "a dictionary key that is neither a string nor an object", "11 03 00 03 03", 2004, 4 },
        { "an array whose values end early", "09 05 01 04 01", 2030, 5 },
    };
    for (const Case& c : cases) {
        int32_t error = 0;
        uint32_t position = 0;
        decode(hex(c.bytes), error, &position);
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(position, c.position) << c.what;
    }
}

TEST_F(Amf3Test, NestingDeeperThanTheLimitIsRefused)
{
    std::vector<uint8_t> deep;
    // Each level is three bytes: an array, a dense count of one, and an empty named part. Its
    // single element is the next array.
    for (uint32_t i = 0; i < serialization::kMaxNesting + 10; ++i) {
        deep.push_back(0x09);
        deep.push_back(0x03);
        deep.push_back(0x01);
    }
    // A null as the innermost element makes the stream complete, so the depth is the one thing
    // that can raise an error.
    deep.push_back(0x01);
    int32_t error = 0;
    decode(deep, error);
    EXPECT_EQ(error, 1023);

    // The same depth for the writer. The chain is built from the outside in by a loop, so that
    // making the test value needs no recursion.
    ArrayObject* outer = newArray();
    ArrayObject* inner = outer;
    for (uint32_t i = 0; i < serialization::kMaxNesting + 10; ++i) {
        ArrayObject* next = newArray();
        inner->setUintProperty(0, next->toAtom());
        inner = next;
    }
    encode(outer->toAtom(), error);
    EXPECT_EQ(error, 1023);
}

TEST_F(Amf3Test, NamespacesAreRefused)
{
    int32_t error = 0;
    std::vector<uint8_t> written = encode(core->findPublicNamespace()->toAtom(), error);
    EXPECT_EQ(error, 2004);
    // The refusal comes before a marker is written, so the output stays empty.
    EXPECT_TRUE(written.empty());
}

} // namespace
} // namespace pondrak::test
