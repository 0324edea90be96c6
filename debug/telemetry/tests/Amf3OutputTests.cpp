/*
 * Checks, byte for byte, what the AMF3 writer sends for scalars, strings, objects and composites,
 * along with the output buffer, byte arrays and dictionary keys beside it. Values go through a
 * `CaptureOutput`, whose bytes are turned to hex and compared with spelled-out expectations. What
 * a writer sends depends on the reference tables in its context: strings and class descriptions
 * persist across records, while objects are forgotten after each complete value. Tests therefore
 * either take a fresh context through `written` or keep one context on purpose to see references
 * appear. The order of writes within a test decides the expected indices.
 */
#include "debug/telemetry/Amf3Composites.h"
#include "debug/telemetry/tests/Amf3TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace telemetry {
namespace {

using testing::bytesOf;
using testing::CaptureOutput;
using testing::hexOf;
using testing::TestContext;

// Runs one write against empty reference tables, so no string, class or object sent by an earlier
// call can turn into a reference here. The context is declared before the output that points to
// it, and the hex text is built before both go away.
std::string written(const std::function<void(Amf3Output&)>& write)
{
    TestContext test;
    CaptureOutput output(&test.context);
    write(output);
    return hexOf(output.bytes);
}

TEST(Amf3Output, ScalarsKeepToTheIntegerRangeAndFallBackToDoubles)
{
    // The write is kept as a function, not run while the table is built, because each row needs a
    // writer of its own.
    struct Case {
        const char* name;
        std::function<void(Amf3Output&)> write;
        const char* bytes;
    };
    // An integer travels in 29 bits, so the signed range is -268435456 to 268435455 and a value
    // outside it becomes a double with marker 05. That holds for unsigned input too: 2^28 fits a
    // uint32_t but still goes out as a double. The first three bytes carry seven bits each with
    // the high bit meaning "more follows", and a fourth carries eight. So 127 is 7F, 128 is 81 00,
    // and 2097152 (2^21) needs four bytes, 80 C0 80 00. Negative numbers wrap in two's complement
    // and take four bytes.
    const Case cases[] = {
        { "int 268435455", [](Amf3Output& o) { o.writeInt(268435455); }, "04 BF FF FF FF" },
        { "int 268435456", [](Amf3Output& o) { o.writeInt(268435456); }, "05 41 B0 00 00 00 00 00 00" },
        { "int -1", [](Amf3Output& o) { o.writeInt(-1); }, "04 FF FF FF FF" },
        { "int -268435456", [](Amf3Output& o) { o.writeInt(-268435456); }, "04 C0 80 80 00" },
        { "int -268435457", [](Amf3Output& o) { o.writeInt(-268435457); }, "05 C1 B0 00 00 01 00 00 00" },
        { "uint 2^28", [](Amf3Output& o) { o.writeUint(1u << 28); }, "05 41 B0 00 00 00 00 00 00" },
        { "uint 127", [](Amf3Output& o) { o.writeUint(127); }, "04 7F" },
        { "uint 128", [](Amf3Output& o) { o.writeUint(128); }, "04 81 00" },
        { "uint 16383", [](Amf3Output& o) { o.writeUint(16383); }, "04 FF 7F" },
        { "uint 16384", [](Amf3Output& o) { o.writeUint(16384); }, "04 81 80 00" },
        { "uint 2097152", [](Amf3Output& o) { o.writeUint(2097152); }, "04 80 C0 80 00" },
        { "uint64 2^40", [](Amf3Output& o) { o.writeUint64(uint64_t(1) << 40); }, "05 42 70 00 00 00 00 00 00" },
        { "int64 -2^28", [](Amf3Output& o) { o.writeInt64(-(int64_t(1) << 28)); }, "04 C0 80 80 00" },
        { "double 0.5", [](Amf3Output& o) { o.writeDouble(0.5); }, "05 3F E0 00 00 00 00 00 00" },
        { "true", [](Amf3Output& o) { o.writeBool(true); }, "03" },
        { "false", [](Amf3Output& o) { o.writeBool(false); }, "02" },
        { "absent text", [](Amf3Output& o) { o.writeText(nullptr); }, "01" },
        { "empty text", [](Amf3Output& o) { o.writeText(std::string()); }, "06 01" },
        { "undefined value", [](Amf3Output& o) { o.writeValue(Amf3Value::undefined()); }, "01" },
        { "empty value", [](Amf3Output& o) { o.writeValue(Amf3Value()); }, "01" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(written(c.write), c.bytes) << c.name;
}

// An inline string has the header length * 2 + 1, so "ab" starts with 05; a repeat has index * 2.
// "ab" is index 0 and gives 00. "cd" is index 1 and gives 02; had the empty string been entered in
// the table, it would be 04. `writeStringBody` leaves out the 06 marker, which is why the last
// reference stands alone.
TEST(Amf3Output, StringsAreSentOnceAndTheEmptyStringNeverTakesAnIndex)
{
    std::string bytes = written([](Amf3Output& o) {
        o.writeText(std::string("ab"));
        o.writeText(std::string());
        o.writeText(std::string("cd"));
        o.writeText(std::string("ab"));
        o.writeStringBody("cd");
    });
    EXPECT_EQ(bytes, hexOf(bytesOf("06 05 \"ab\" 06 01 06 05 \"cd\" 06 00 02")));
}

TEST(Amf3Output, ClassesAreDescribedOnceAndObjectsOncePerRecord)
{
    // The member order given here fixes both the indices `setMember` takes and the order of names
    // and values in the output.
    Amf3StaticTraits point("P", { "x", "y" });
    TestContext test;
    CaptureOutput output(&test.context);
    Amf3Ref<Amf3GenericObject> a(new Amf3GenericObject(&point));
    a->setMember(0, Amf3Value::integer(1));
    a->setMember(1, Amf3Value::integer(2));
    Amf3Ref<Amf3GenericObject> pair(new Amf3GenericObject(&point));
    pair->setMember(0, Amf3Value::object(a.get()));
    pair->setMember(1, Amf3Value::object(a.get()));

    // 23 is an inline object with an inline class of two members: 2 * 16 + 3. The nested object
    // starts with 01, an inline object whose class is reference 0. The second member is 02, object
    // reference 1, because `pair` itself took index 0 before its members were written.
    output.writeObject(pair.get());
    EXPECT_EQ(hexOf(output.bytes), hexOf(bytesOf("0A 23 03 \"P\" 03 \"x\" 03 \"y\" 0A 01 04 01 04 02 0A 02")));
    // Only the captured bytes are dropped. The tables in the context stay, and the next write
    // depends on that.
    output.bytes.clear();
    // The next record describes the class by reference and sends the object in full again.
    output.writeObject(a.get());
    EXPECT_EQ(hexOf(output.bytes), "0A 01 04 01 04 02");
    // Two `writeObject` calls make two values; the objects nested in the first are not counted.
    EXPECT_EQ(output.valuesWritten(), 2u);
}

TEST(Amf3Output, DynamicObjectsEndTheirMembersWithTheEmptyName)
{
    Amf3StaticTraits bag("B", {});
    struct DynamicTraits : Amf3StaticTraits {
        using Amf3StaticTraits::Amf3StaticTraits;
        // This flag adds 8 to the class header: with no fixed members it is 0B, 8 + 3, rather than
        // 03. It also tells a reader to expect name and value pairs up to the empty name, the
        // closing 01.
        bool isDynamic() const override { return true; }
    } dynamicBag("D", {});
    Amf3Ref<Amf3GenericObject> object(new Amf3GenericObject(&dynamicBag));
    object->addDynamicMember("k", Amf3Value::boolean(true));
    EXPECT_EQ(written([&](Amf3Output& o) { o.writeObject(object.get()); }), hexOf(bytesOf("0A 0B 03 \"D\" 03 \"k\" 03 01")));
}

TEST(Amf3Output, CompositesCarryTheirLengthsAndElements)
{
    // This context serves the holders built here. The writer in each case has another one, made by
    // `written`, so the same holder can be written by several cases and still start at index 0.
    TestContext test;
    Amf3Ref<Amf3Date> date(new Amf3Date(1.0));
    Amf3Ref<Amf3Xml> xml(new Amf3Xml("<a/>", false));
    Amf3Ref<Amf3VectorInt> ints(new Amf3VectorInt(2, true));
    ints->set(0, -1);
    ints->set(1, 2);
    Amf3Ref<Amf3VectorDouble> doubles(new Amf3VectorDouble(1, false));
    doubles->set(0, 1.0);
    uint8_t raw[3] = { 1, 2, 3 };
    Amf3Ref<Amf3ByteArray> wrapped(new Amf3ByteArray(&test.context, raw, sizeof raw));
    Amf3Ref<Amf3Dictionary> dictionary(new Amf3Dictionary(1, false));
    dictionary->set(Amf3Value::integer(5), Amf3Value::text("v"));
    Amf3Ref<Amf3VectorObject> objects(new Amf3VectorObject(&test.context, 1, false));

    struct Case {
        const char* name;
        std::function<void(Amf3Output&)> write;
        const char* bytes;
    };
    // Counts and lengths are sent as n * 2 + 1: two ints give 05, three raw bytes 07, the four
    // characters of the xml 09. In the vectors the next byte is the fixed flag, 01 or 00, and int
    // elements are four plain big-endian bytes instead of the variable-length form. The object
    // vector declares length 1 but holds no recorded value, so its output ends after the type name
    // "*".
    const Case cases[] = {
        { "date", [&](Amf3Output& o) { o.writeDate(date.get()); }, "08 01 3F F0 00 00 00 00 00 00" },
        { "date twice in one array", [&](Amf3Output& o) {
              // The array takes the writer's own context rather than the outer one. It is entered
              // as object 0 before its elements, so the date becomes object 1 and its second
              // appearance is the reference 08 02.
              Amf3Ref<Amf3RecordedArray> array(new Amf3RecordedArray(o.outputContext(), Amf3RecordedArray::Kind::Array));
              array->appendDense(Amf3Value::object(date.get()));
              array->appendDense(Amf3Value::object(date.get()));
              o.writeArray(array.get());
          }, "09 05 01 08 01 3F F0 00 00 00 00 00 00 08 02" },
        { "xml", [&](Amf3Output& o) { o.writeXml(xml.get()); }, "0B 09 3C 61 2F 3E" },
        { "int vector", [&](Amf3Output& o) { o.writeVectorInt(ints.get()); }, "0D 05 01 FF FF FF FF 00 00 00 02" },
        { "double vector", [&](Amf3Output& o) { o.writeVectorDouble(doubles.get()); }, "0F 03 00 3F F0 00 00 00 00 00 00" },
        { "byte array over caller memory", [&](Amf3Output& o) { o.writeByteArray(wrapped.get()); }, "0C 07 01 02 03" },
        { "dictionary", [&](Amf3Output& o) { o.writeDictionary(dictionary.get()); }, "11 03 00 04 05 06 03 76" },
        { "object vector of an empty holder", [&](Amf3Output& o) { o.writeVectorObject(objects.get()); }, "10 03 00 03 2A" },
        { "absent composite", [&](Amf3Output& o) { o.writeDate(nullptr); }, "01" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(written(c.write), c.bytes) << c.name;
}

TEST(Amf3Output, ARecordedArrayReplaysItsValues)
{
    TestContext test;
    Amf3Ref<Amf3RecordedArray> array(new Amf3RecordedArray(&test.context, Amf3RecordedArray::Kind::Array));
    // Dense and named values may be recorded in any order, but the format puts named ones first.
    // The output is therefore the dense count (05 for two), then "x" with its value, the empty
    // name 01, and only then 1 and "a".
    array->appendDense(Amf3Value::integer(1));
    array->appendDense(Amf3Value::text("a"));
    array->appendNamed("x", Amf3Value::boolean(true));
    CaptureOutput output(&test.context);
    output.writeArray(array.get());
    EXPECT_EQ(hexOf(output.bytes), "09 05 03 78 03 01 04 01 06 03 61");
    // Written again in a later record, the strings it sent are references.
    output.bytes.clear();
    // The array is sent in full because objects were forgotten after the first value. The strings
    // were not: "x" went out first and is reference 00, "a" is 02.
    output.writeArray(array.get());
    EXPECT_EQ(hexOf(output.bytes), "09 05 00 03 01 04 01 06 02");

    // The name cursor starts at the first name even though the array has been written twice, and
    // gives null once the names run out.
    const std::string* name = array->nextRecordedName();
    ASSERT_TRUE(name);
    EXPECT_EQ(*name, "x");
    EXPECT_EQ(array->nextRecordedName(), nullptr);
    EXPECT_EQ(array->denseValue(1).asText(), "a");
}

TEST(Amf3Output, ByteArraysGrowUnlessTheyWrapCallerMemory)
{
    TestContext test;
    uint8_t raw[2] = { 0, 0 };
    Amf3ByteArray wrapped(&test.context, raw, sizeof raw);
    const uint8_t three[3] = { 7, 8, 9 };
    // Three bytes do not fit the two wrapped ones. The write is dropped whole, not cut to fit: the
    // first byte is still 0 and the length still 2.
    wrapped.write(three, 3);
    EXPECT_EQ(raw[0], 0);
    EXPECT_EQ(wrapped.length(), 2u);
    Amf3ByteArray growable(&test.context);
    for (int i = 0; i < 100; ++i)
        growable.write(three, 3);
    EXPECT_EQ(growable.length(), 300u);
    // 100 writes of 3 bytes end at index 299, which holds the last byte of the pattern, 9.
    EXPECT_EQ(growable.data()[299], 9);
}

// Keeps only the size of each write, since these tests are about where the buffer cuts its output
// and not about the content.
struct SinkRecord : Amf3OutputSink {
    void write(const uint8_t* bytes, size_t length) override { writes.push_back(length); }
    std::vector<size_t> writes;
};

TEST(TelemetryOutputBuffer, FullBuffersGoToTheSinkAndLargeWritesPassStraightThrough)
{
    TestContext test;
    SinkRecord sink;
    TelemetryOutputBuffer buffer(&test.context, &sink, 1024);
    std::vector<uint8_t> bytes(2000, 0x55);
    buffer.write(bytes.data(), 10);
    // 2000 bytes exceed the capacity of 1024, so they bypass the buffer. The 10 pending bytes must
    // leave first or the stream would be out of order.
    buffer.write(bytes.data(), 2000);
    EXPECT_EQ(sink.writes, (std::vector<size_t> { 10, 2000 }));
    EXPECT_EQ(buffer.pending(), 0u);

    buffer.write(bytes.data(), 1000);
    // 1000 + 100 would pass 1024, so the 1000 are sent and the 100 wait.
    buffer.write(bytes.data(), 100);
    EXPECT_EQ(sink.writes.back(), 1000u);
    EXPECT_EQ(buffer.pending(), 100u);
}

TEST(TelemetryOutputBuffer, SetLengthClampsTheCapacityAndKeepsPendingBytes)
{
    struct Case {
        uint32_t length;
        uint32_t capacity;
    };
    // Capacity is held between 256 and 1048576, while the requested length is reported back as
    // given, even 0 or 5000000.
    const Case cases[] = { { 100, 256 }, { 256, 256 }, { 5000000, 1048576 }, { 4096, 4096 }, { 0, 256 } };
    for (const Case& c : cases) {
        TestContext test;
        SinkRecord sink;
        TelemetryOutputBuffer buffer(&test.context, &sink, 1024);
        buffer.setLength(c.length);
        EXPECT_EQ(buffer.capacity(), c.capacity) << c.length;
        EXPECT_EQ(buffer.requestedLength(), c.length);
    }
    TestContext test;
    SinkRecord sink;
    TelemetryOutputBuffer buffer(&test.context, &sink, 1024);
    std::vector<uint8_t> bytes(600, 1);
    buffer.write(bytes.data(), 100);
    // Growing must move the 100 pending bytes over without sending them; together with the next
    // 500 they later leave as one write of 600.
    buffer.setLength(2048);
    EXPECT_EQ(buffer.pending(), 100u);
    EXPECT_TRUE(sink.writes.empty());
    buffer.write(bytes.data(), 500);
    // Shrinking below what is pending sends it first.
    buffer.setLength(300);
    EXPECT_EQ(sink.writes, (std::vector<size_t> { 600 }));
    EXPECT_EQ(buffer.capacity(), 300u);
}

TEST(Amf3Value, DictionaryKeysHashAlikeButStayApart)
{
    Amf3Dictionary dictionary(0, false);
    // Equal hashes put both keys in the same probe path, so only the comparison of the keys keeps
    // 1 and "1" apart.
    EXPECT_EQ(Amf3Value::integer(1).hash(), Amf3Value::text("1").hash());
    dictionary.set(Amf3Value::integer(1), Amf3Value::boolean(true));
    dictionary.set(Amf3Value::text("1"), Amf3Value::boolean(false));
    EXPECT_EQ(dictionary.count(), 2u);
    dictionary.set(Amf3Value::undefined(), Amf3Value::integer(1));
    // Null and undefined are one key: the second set replaces the first value, the count rises
    // only to 3, and the lookup by undefined finds 2.
    dictionary.set(Amf3Value::null(), Amf3Value::integer(2));
    EXPECT_EQ(dictionary.count(), 3u);
    EXPECT_EQ(dictionary.get(Amf3Value::undefined()).asInt(), 2);
    dictionary.set(Amf3Value::number(NAN), Amf3Value::integer(3));
    // NaN is not equal to itself, so an entry stored under it cannot be found again.
    EXPECT_FALSE(dictionary.has(Amf3Value::number(NAN)));
    EXPECT_TRUE(dictionary.remove(Amf3Value::text("1")));
    EXPECT_FALSE(dictionary.has(Amf3Value::text("1")));
    // Growing keeps every entry reachable.
    for (int i = 0; i < 300; ++i)
        dictionary.set(Amf3Value::integer(100 + i), Amf3Value::integer(i));
    EXPECT_EQ(dictionary.get(Amf3Value::integer(399)).asInt(), 299);

    Amf3Value text = Amf3Value::text("abc");
    Amf3Value copy = text;
    // Destroying one value must leave its copy with readable text.
    text.destroy();
    EXPECT_EQ(copy.asText(), "abc");
}

} // namespace
} // namespace telemetry
