/*
 * Hand-written AMF3 byte strings are fed to the reader, and the tests check the value, the error
 * code and how many objects get destroyed. Most tests are tables of cases, each run with a fresh
 * TestContext so that reference tables do not carry over. The later tests cover object lifetime
 * through cycles and roll back, the choice of class for an object, and a round trip through the
 * writer. In the byte strings, quoted parts stand for the characters themselves.
 */
#include "debug/telemetry/Amf3Composites.h"
#include "debug/telemetry/TelemetryCommands.h"
#include "debug/telemetry/tests/Amf3TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace telemetry {
namespace {

using testing::BytesInput;
using testing::bytesOf;
using testing::CaptureOutput;
using testing::hexOf;
using testing::TestContext;

// An error of 0 means the read must succeed. The same four FF bytes give -1 as a signed 29-bit
// integer and 536870911, which is 2^29 - 1, as an unsigned one. The bytes 81 00 carry seven bits
// each: 1 * 128 + 0 = 128.
TEST(Amf3Input, ScalarsReadAsTheirMarkersSay)
{
    struct Case {
        const char* bytes;
        std::function<bool(Amf3Input&, double*)> read;
        double expected;
        uint32_t error;
    };
    const Case cases[] = {
        { "04 FF FF FF FF", [](Amf3Input& i, double* v) { int32_t x; bool ok = i.readInt(&x); *v = x; return ok; }, -1, 0 },
        { "04 FF FF FF FF", [](Amf3Input& i, double* v) { uint32_t x; bool ok = i.readUint(&x); *v = x; return ok; }, 536870911, 0 },
        { "05 40 0F 33 33 33 33 33 33", [](Amf3Input& i, double* v) { int32_t x; bool ok = i.readInt(&x); *v = x; return ok; }, 3, 0 },
        { "05 7F F8 00 00 00 00 00 00", [](Amf3Input& i, double* v) { int32_t x; bool ok = i.readInt(&x); *v = x; return ok; }, 0, 0 },
        { "05 C1 E0 00 00 00 00 00 00", [](Amf3Input& i, double* v) { uint32_t x; bool ok = i.readUint(&x); *v = x; return ok; }, 0, 0 },
        { "04 81 00", [](Amf3Input& i, double* v) { uint32_t x; bool ok = i.readUint(&x); *v = x; return ok; }, 128, 0 },
        { "04 81", [](Amf3Input& i, double* v) { uint32_t x; bool ok = i.readUint(&x); *v = x; return ok; }, 0, kAmf3NotEnoughBytes },
        { "", [](Amf3Input& i, double* v) { bool x; return i.readBool(&x); }, 0, kAmf3NotEnoughBytes },
        { "04 01", [](Amf3Input& i, double* v) { return i.readDouble(v); }, 0, kAmf3Malformed },
        { "03", [](Amf3Input& i, double* v) { bool x; bool ok = i.readBool(&x); *v = x; return ok; }, 1, 0 },
        { "12", [](Amf3Input& i, double* v) { Amf3Value x; return i.readValue(&x); }, 0, kAmf3Malformed },
    };
    for (const Case& c : cases) {
        TestContext test;
        BytesInput input(&test.context, bytesOf(c.bytes));
        double value = 0;
        bool ok = c.read(input, &value);
        EXPECT_EQ(ok, c.error == 0) << c.bytes;
        EXPECT_EQ(input.error(), c.error) << c.bytes;
        // After a failed read the value means nothing, so it is compared only on success.
        if (ok)
            EXPECT_EQ(value, c.expected) << c.bytes;
    }
}

// Lengths and counts are held against the bytes present before they are believed. A length is sent
// shifted left with the low bit set: 07 announces 3 characters where 2 follow, and 09 announces 4
// bytes where 2 follow. With the low bit clear, the rest is an index into what was read before.
TEST(Amf3Input, StringsAndReferencesAreCheckedAgainstWhatArrived)
{
    struct Case {
        const char* bytes;
        uint32_t error;
        const char* what;
    };
    const Case cases[] = {
        { "06 02", kAmf3Malformed, "a string reference beyond the list" },
        { "06 01 06 03 \"a\" 06 00", 0, "the empty string takes no index" },
        { "06 07 \"ab\"", kAmf3NotEnoughBytes, "a string longer than the bytes present" },
        { "0C 09 01 02", kAmf3NotEnoughBytes, "a byte array longer than the bytes present" },
        { "0D 07 00 00 00 00 01 00 00 00", kAmf3NotEnoughBytes, "a number vector longer than the bytes present" },
        { "11 07 00 04 01 04 02", kAmf3NotEnoughBytes, "a dictionary of 3 entries with 5 bytes after its header" },
        { "10 BF FF FF FF 00 01", kAmf3NotEnoughBytes, "an object vector counting more elements than bytes" },
        { "0A 2B FF FF FF FF", kAmf3NotEnoughBytes, "a class with more member names than bytes" },
        { "0A 07 03 \"E\"", kAmf3Malformed, "an externalizable class" },
        { "0A 00", kAmf3Malformed, "an object reference to nothing" },
        { "0A 05", kAmf3Malformed, "a class reference to nothing" },
        { "09 01 03 \"s\" 01 01", 0, "an array with an empty dense part" },
        { "09 01 08 00", kAmf3Malformed, "an array whose first name is a date" },
    };
    for (const Case& c : cases) {
        TestContext test;
        BytesInput input(&test.context, bytesOf(c.bytes));
        // Reads values until the bytes or the reader give out, so a case expecting 0 must be
        // consumed to its end.
        while (input.available() > 0 && !input.error()) {
            Amf3Value value;
            input.readValue(&value);
        }
        EXPECT_EQ(input.error(), c.error) << c.what;
    }
    TestContext test;
    BytesInput input(&test.context, bytesOf("06 01 06 03 \"a\" 06 00"));
    Amf3Value value;
    // The third value is a reference to index 0. It gives "a" only because the empty string read
    // first was not numbered.
    ASSERT_TRUE(input.readValue(&value) && input.readValue(&value) && input.readValue(&value));
    EXPECT_EQ(value.asText(), "a");
}

// Testing the limit and one more pins it from both sides: a change of the limit's meaning by one
// level breaks one of the two.
TEST(Amf3Input, DeeplyNestedValuesAreRefused)
{
    // Arrays of one dense value each, nested one level deeper than the reader follows, and one
    // level less.
    for (size_t depth : { Amf3Input::kMaximumDepth + 1, Amf3Input::kMaximumDepth }) {
        std::vector<uint8_t> bytes;
        // One level is an array marker, a count of one dense value, and the empty name that ends
        // the named part. The next level is that dense value.
        for (size_t i = 0; i < depth; ++i)
            bytes.insert(bytes.end(), { 0x09, 0x03, 0x01 });
        // A null forms the innermost value, so the depth counts the arrays alone.
        bytes.push_back(0x01);
        TestContext test;
        BytesInput input(&test.context, bytes);
        Amf3Value value;
        EXPECT_EQ(input.readValue(&value), depth == Amf3Input::kMaximumDepth) << depth;
        EXPECT_EQ(input.error(), depth == Amf3Input::kMaximumDepth ? kAmf3NoError : kAmf3Malformed) << depth;
    }
}

// A registered class whose instances count their destructions and hold whatever member "m"
// refers to.
int s_destroyed = 0;
// The member owns a reference to what it holds, which is how bytes naming an earlier object build
// a cycle. The counter is shared, so each test that checks it sets it to zero first.
struct Counted : Amf3ClassObject {
    static const Amf3StaticTraits& traits()
    {
        static const Amf3StaticTraits description("Counted", { "m" }, [](Amf3Context*) -> Amf3Object* { return new Counted(); });
        return description;
    }
    ~Counted() override { ++s_destroyed; }
    const Amf3Traits* classDescription() const override { return &traits(); }
    void writeSealedMembers(Amf3Output& output) const override { output.writeValue(member); }
    bool readSealedMember(Amf3Input& input, const std::string& name) override { return name == "m" && input.readValue(&member); }
    Amf3Value member;
};

// Plain reference counting would never free these groups, because a member keeps the count above
// zero. The count of destructions must match the number of objects exactly: fewer would be a leak,
// more a double destruction. An object enters the reader's table before its members are read, so
// 0A 00 inside the first object can refer to that object itself.
TEST(Amf3Input, ObjectCyclesFromTheWireAreFreedOnceWithTheirLastOutsideReference)
{
    struct Case {
        const char* bytes;
        int objects;
        const char* what;
    };
    const Case cases[] = {
        { "0A 13 0F \"Counted\" 03 \"m\" 0A 00", 1, "an object holding itself" },
        { "0A 13 0F \"Counted\" 03 \"m\" 0A 01 0A 00", 2, "two objects holding each other" },
        { "0A 13 0F \"Counted\" 03 \"m\" 0A 01 0A 01 0A 02", 3, "a chain whose last holds itself" },
        { "0A 13 0F \"Counted\" 03 \"m\" 0A 01 04 05", 2, "no cycle" },
        { "0A 13 0F \"Counted\" 03 \"m\" 09 03 01 0A 00", 1, "an array member holding the object" },
    };
    for (const Case& c : cases) {
        s_destroyed = 0;
        TestContext test;
        test.registry.registerClass(&Counted::traits());
        BytesInput input(&test.context, bytesOf(c.bytes));
        Amf3ClassObject* object = nullptr;
        ASSERT_TRUE(input.readObject(&object)) << c.what << " " << input.error();
        ASSERT_NE(dynamic_cast<Counted*>(object), nullptr) << c.what;
        // The reader's table holds the objects as well. Once it lets go, the reference from
        // readObject() is the only one from outside, and nothing may be destroyed yet.
        test.readReferences.clearObjects();
        EXPECT_EQ(s_destroyed, 0) << c.what;
        // A reference taken and dropped from outside keeps the group alive meanwhile.
        object->addRef();
        // This release leaves one outside reference, so the group must survive, although the
        // references within the cycle are also counted.
        object->release();
        EXPECT_EQ(s_destroyed, 0) << c.what;
        // Now only references from within the group remain, and the whole group must go at once.
        object->release();
        EXPECT_EQ(s_destroyed, c.objects) << c.what;
    }
}

// Two reads share one context. The first completes and leaves a cycle of two objects; the second
// fails halfway, and its object may be freed only by the roll back.
TEST(Amf3Input, AFailedReadInsideACycleReleasesEverythingOnRollBack)
{
    s_destroyed = 0;
    TestContext test;
    test.registry.registerClass(&Counted::traits());
    // The second object holds the first and then runs out of bytes.
    BytesInput input(&test.context, bytesOf("0A 13 0F \"Counted\" 03 \"m\" 0A 01 0A 00 04"));
    // A non-null start value lets the later check prove that a failed readObject() sets the
    // pointer to null.
    Amf3ClassObject* object = reinterpret_cast<Amf3ClassObject*>(1);
    Amf3Value value;
    EXPECT_TRUE(input.readValue(&value));
    // Both holders must let go, the value here and the reader's table next, before the two objects
    // can be destroyed.
    value.destroy();
    test.readReferences.clearObjects();
    EXPECT_EQ(s_destroyed, 2);
    // An object whose array member holds the object and then runs out of bytes.
    test.readReferences.mark();
    // 0A 01 takes its class from the description read by the first input, so descriptions must
    // outlast clearObjects(). The array announces two values, but only the reference to the
    // enclosing object is there.
    BytesInput truncated(&test.context, bytesOf("0A 01 09 05 01 0A 00"));
    EXPECT_FALSE(truncated.readObject(&object));
    EXPECT_EQ(truncated.error(), kAmf3NotEnoughBytes);
    EXPECT_EQ(object, nullptr);
    // The count is still 2: the half-read object stays alive in the table after the failure, and
    // rollBack() brings it to 3.
    EXPECT_EQ(s_destroyed, 2);
    test.readReferences.rollBack();
    EXPECT_EQ(s_destroyed, 3);
}

// Only the request class is registered, so the first object becomes a TelemetryRequest and the
// second, of class "G", a generic object. The request's values follow in the order its names were
// listed: the text ".m", an array with the single dense value 9, and the integer 7.
TEST(Amf3Input, UnregisteredClassesReadAsGenericObjectsAndRegisteredOnesAsTheirClass)
{
    TestContext test;
    test.registry.registerClass(&requestTraits());
    BytesInput input(&test.context,
                     bytesOf("0A 33 11 \".request\" 0D \"method\" 0D \"params\" 05 \"id\" 06 05 \".m\" 09 03 01 04 09 04 07 "
                             "0A 1B 03 \"G\" 03 \"a\" 04 01 03 \"d\" 02 01"));
    Amf3ClassObject* object = nullptr;
    ASSERT_TRUE(input.readObject(&object));
    // readObject() hands over one reference, which the Amf3Ref takes on and releases at the end of
    // the test.
    Amf3Ref<Amf3ClassObject> request(object);
    auto* typed = dynamic_cast<TelemetryRequest*>(object);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(*typed->method(), ".m");
    EXPECT_EQ(typed->id(), 7);
    EXPECT_EQ(typed->firstParameter().asInt(), 9);
    ASSERT_TRUE(input.readObject(&object));
    Amf3Ref<Amf3ClassObject> generic(object);
    auto* plain = dynamic_cast<Amf3GenericObject*>(object);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->member("a")->asInt(), 1);
    EXPECT_EQ(plain->dynamicCount(), 1u);
    // The name "d" arrived as a dynamic member: it is counted by dynamicCount(), but member() does
    // not find it.
    EXPECT_EQ(plain->member("d"), nullptr);
}

// Values written, read back and written again give the same bytes.
TEST(Amf3Input, WhatTheWriterWritesReadsBackToTheSameBytes)
{
    TestContext source;
    // The object keeps a pointer to this description, so the description is declared first and
    // outlives it.
    Amf3StaticTraits point("P", { "x", "y" });
    Amf3Ref<Amf3GenericObject> object(new Amf3GenericObject(&point));
    object->setMember(0, Amf3Value::text("x-value"));
    Amf3Ref<Amf3Dictionary> dictionary(new Amf3Dictionary(0, true));
    // The dictionary holds the object, and the next line makes the object hold the dictionary, so
    // the writer has to express a cycle as a reference.
    dictionary->set(Amf3Value::text("k"), Amf3Value::object(object.get()));
    object->setMember(1, Amf3Value::object(dictionary.get()));
    Amf3Ref<Amf3RecordedArray> array(new Amf3RecordedArray(&source.context, Amf3RecordedArray::Kind::Array));
    array->appendDense(Amf3Value::object(object.get()));
    array->appendDense(Amf3Value::number(-0.25));
    array->appendNamed("n", Amf3Value::integer(-5));
    Amf3Ref<Amf3VectorObject> vector(new Amf3VectorObject(&source.context, 0, true));
    Amf3Ref<Amf3Xml> xml(new Amf3Xml("<x/>", true));
    Amf3Ref<Amf3VectorUint> uints(new Amf3VectorUint(1, false));
    uints->set(0, 0xFFFFFFFF);
    // The list mixes shared and edge values: the object comes again inside the array, the text
    // "x-value" is also a member, and -268435456 is -2^28, the lowest 29-bit signed integer.
    const Amf3Value values[] = {
        Amf3Value::object(object.get()), Amf3Value::object(array.get()), Amf3Value::object(vector.get()),
        Amf3Value::object(xml.get()),    Amf3Value::object(uints.get()), Amf3Value::text("x-value"),
        Amf3Value::boolean(false),       Amf3Value::integer(-268435456),
    };
    CaptureOutput first(&source.context);
    for (const Amf3Value& value : values)
        first.writeValue(value);

    // A second context keeps the copy independent: its tables are built from the bytes alone, not
    // from what the first writer left behind.
    TestContext middle;
    BytesInput input(&middle.context, first.bytes);
    CaptureOutput second(&middle.context);
    // Like every stream reader, this one forgets objects after each top-level value, as the
    // writer does.
    uint32_t copied = 0;
    while (second.transcode(input, 1) == 1) {
        ++copied;
        middle.readReferences.clearObjects();
    }
    EXPECT_EQ(copied, 8u);
    // After the eight values the ninth attempt finds no bytes, so this error marks the normal end
    // of the input.
    EXPECT_EQ(input.error(), kAmf3NotEnoughBytes);
    EXPECT_EQ(hexOf(second.bytes), hexOf(first.bytes));
    // The object and the dictionary hold each other; the test parts them.
    object->setMember(1, Amf3Value::null());
}

} // namespace
} // namespace telemetry
