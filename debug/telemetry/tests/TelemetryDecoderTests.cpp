/*
 * Writes one session containing many kinds of values, then has a separate Python decoder print the
 * captured bytes and compares its output line by line. Because that decoder shares no code with
 * the writer, an encoding mistake cannot be hidden by a matching mistake in the reader. The stream
 * goes to the script through a temporary file, and its JSON lines come back through a pipe.
 */
#include "debug/telemetry/Telemetry.h"
#include "debug/telemetry/tests/TelemetryTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace telemetry {
namespace {

using namespace telemetry::testing;

// The lines amf3_decode.py (an AMF3 decoder of its own, beside this test) prints for a stream.
std::vector<std::string> decodedByPython(const std::vector<uint8_t>& stream)
{
    // An array rather than a pointer to a literal, because mkstemp writes the chosen name over the
    // X characters.
    char path[] = "/tmp/telemetry-stream-XXXXXX";
    int descriptor = mkstemp(path);
    // EXPECT is used throughout, since gtest's ASSERT macros return without a value and do not
    // compile in a function that returns one.
    EXPECT_GE(descriptor, 0);
    EXPECT_EQ(write(descriptor, stream.data(), stream.size()), ssize_t(stream.size()));
    close(descriptor);
    std::string command = testing::pythonCommand(std::string("amf3_decode.py ") + path);
    std::vector<std::string> lines;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        // A line of more than 4095 characters would come back from fgets in several pieces and be
        // counted as several lines.
        char line[4096];
        while (fgets(line, sizeof line, pipe)) {
            std::string text(line);
            if (!text.empty() && text.back() == '\n')
                text.pop_back();
            lines.push_back(text);
        }
        // pclose waits for the script and yields its exit status, so a decoder that stops with an
        // error fails the test even if it printed some lines.
        EXPECT_EQ(pclose(pipe), 0);
    }
    // Removed only after pclose, because the script opens the file by its path while it runs.
    unlink(path);
    return lines;
}

TEST(TelemetryStream, AnIndependentDecoderReadsACapturedSession)
{
    FakeTransport transport;
    FakeClock clock;
    clock.date = 1765700000000.0;
    Telemetry telemetry(&transport, clock);
    telemetry.start();

    // Gives the recorded array a context of its own, apart from the tables of the session under
    // test.
    TestContext scratch;
    // These handles stay in scope past the flush, so the raw pointers taken with get() remain
    // valid while the values are written.
    Amf3Ref<Amf3RecordedArray> array(new Amf3RecordedArray(&scratch.context, Amf3RecordedArray::Kind::Array));
    array->appendDense(Amf3Value::integer(1));
    array->appendDense(Amf3Value::text("a"));
    array->appendNamed("x", Amf3Value::boolean(true));
    Amf3Ref<Amf3Dictionary> dictionary(new Amf3Dictionary(1, true));
    dictionary->set(Amf3Value::text("k"), Amf3Value::number(0.5));
    Amf3Ref<Amf3Date> date(new Amf3Date(1e16));
    Amf3Ref<Amf3VectorDouble> doubles(new Amf3VectorDouble(2, false));
    doubles->set(0, -1.5);
    doubles->set(1, NAN);
    Amf3Ref<Amf3Xml> xml(new Amf3Xml("<a>é</a>", true));
    TelemetryRect rect(-1, 2, -3, 4);
    const uint8_t bytes[2] = { 0xAB, 0x01 };
    const uint32_t uints[2] = { 0, 4294967295u };

    // The lowest value a 29-bit AMF3 integer can hold, -2^28. The next line's 2^28 is one above
    // the highest, so it travels as a double and the decoder prints 268435456.0.
    telemetry.writeIntMetric(".int", -268435456);
    telemetry.writeUintMetric(".uint", 268435456);
    telemetry.writeUint64Metric(".u64", uint64_t(1) << 40);
    telemetry.writeInt64Metric(".i64", -5);
    telemetry.writeBoolMetric(".bool", false);
    // Repeats the name .int with a value of another type, so the name is sent as a string
    // reference that the decoder has to resolve.
    telemetry.writeStringMetric(".int", "again");
    telemetry.writeBytesMetric(".bytes", bytes, 2);
    telemetry.writeUintArrayMetric(".uints", uints, 2);
    telemetry.writeObjectMetric(".rect", &rect, FilterMode::Cached);
    telemetry.writeValueMetric(".array", Amf3Value::object(array.get()), FilterMode::Uncached);
    telemetry.writeValueMetric(".dict", Amf3Value::object(dictionary.get()), FilterMode::Uncached);
    telemetry.writeValueMetric(".date", Amf3Value::object(date.get()), FilterMode::Uncached);
    telemetry.writeValueMetric(".doubles", Amf3Value::object(doubles.get()), FilterMode::Uncached);
    telemetry.writeValueMetric(".xml", Amf3Value::object(xml.get()), FilterMode::Uncached);
    // The fake clock moves only when told to. The time record therefore has a delta of 40, and the
    // span, started at 0 and written 10 later, has a length of 50 and a delta of 10.
    clock.microseconds += 40;
    telemetry.writeTime(".time");
    clock.microseconds += 10;
    telemetry.writeIntSpan(".span", 0, -7, true, FilterMode::Cached);
    telemetry.flush();

    const char* expected[] = {
        R"({"$class":".value","name":".tlm.version","value":"3,2"})",
        R"({"$class":".value","name":".tlm.meta","value":0.0})",
        R"({"$class":".value","name":".tlm.date","value":1765700000000.0})",
        R"({"$class":".value","name":".int","value":-268435456})",
        R"({"$class":".value","name":".uint","value":268435456.0})",
        R"({"$class":".value","name":".u64","value":1099511627776.0})",
        R"({"$class":".value","name":".i64","value":-5})",
        R"({"$class":".value","name":".bool","value":false})",
        R"({"$class":".value","name":".int","value":"again"})",
        R"({"$class":".value","name":".bytes","value":{"$bytes":"ab01"}})",
        R"({"$class":".value","name":".uints","value":{"$vector":"uint","fixed":true,"items":[0,4294967295]}})",
        R"({"$class":".value","name":".rect","value":{"$class":".rect","xmax":2,"xmin":-1,"ymax":4,"ymin":-3}})",
        R"({"$class":".value","name":".array","value":{"$assoc":{"x":true},"$dense":[1,"a"]}})",
        R"({"$class":".value","name":".dict","value":{"$dict":[["k",0.5]],"weak":true}})",
        R"({"$class":".value","name":".date","value":{"$date":1e+16}})",
        R"({"$class":".value","name":".doubles","value":{"$vector":"double","fixed":false,"items":[-1.5,{"$double":"nan"}]}})",
        R"({"$class":".value","name":".xml","value":{"$xml":"<a>\u00e9</a>","document":true}})",
        R"({"$class":".time","delta":40,"name":".time"})",
        R"({"$class":".spanValue","delta":10,"name":".span","span":50,"value":-7})",
    };
    // If the script cannot be run, no lines come back and the size check below stops the test
    // before any line is compared.
    std::vector<std::string> lines = decodedByPython(transport.sent);
    ASSERT_EQ(lines.size(), std::size(expected));
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << i;
}

} // namespace
} // namespace telemetry
