/*
 * Drives the command side of a session from the profiler's end: encoded requests go in through the
 * fake transport, processCommands handles them, and flush makes the answers readable. Many tests
 * share the Peer fixture, which decodes whatever was sent since its last look and leaves out
 * spans, so that one request can be matched with one response. Other checks compare raw bytes, cut
 * requests into pieces, send malformed input, register a handler, or fill a TelemetryInputBuffer
 * directly with no session around it.
 */
#include "debug/telemetry/Telemetry.h"
#include "debug/telemetry/tests/TelemetryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace telemetry {
namespace {

using namespace telemetry::testing;

// A started session, the profiler's writer, and the records the session wrote after its
// opening three.
struct Peer {
    FakeTransport transport;
    FakeClock clock;
    Telemetry telemetry { &transport, clock };
    ProfilerSide profiler;
    StreamReader reader;
    // How far into transport.sent answers() has read. The fixture never clears that buffer, so
    // this offset alone separates new bytes from old.
    size_t consumed { 0 };

    Peer()
    {
        telemetry.start();
        // Takes the opening records out of the way. The reader still has to decode them, because
        // later records refer back to names and classes they introduced.
        answers();
    }
    void send(const std::vector<uint8_t>& bytes) { transport.receive(bytes); }
    void request(const std::string& method, const std::vector<Amf3Value>& params, const Amf3Value& id)
    {
        send(profiler.requestBytes(method, params, id));
    }
    // The values written since the last call.
    std::vector<Amf3Value> answers()
    {
        // Commands are processed before the flush, so that the responses they write are part of
        // the bytes collected below.
        telemetry.processCommands();
        telemetry.flush();
        std::vector<uint8_t> fresh(transport.sent.begin() + long(consumed), transport.sent.end());
        consumed = transport.sent.size();
        std::vector<Amf3Value> values;
        // The same reader decodes every byte in order, spans included; skipping some would shift
        // the string and class indexes that later records use.
        for (Amf3Value& value : reader.read(fresh)) {
            // Spans may accompany the handling of a command, and counting them would break the
            // tests that expect an exact number of values.
            if (classOf(value) != ".span")
                values.push_back(value);
        }
        return values;
    }
};

struct Answer {
    const char* method;
    std::vector<Amf3Value> params;
    int32_t id;
    Amf3Value result;
    int32_t errorCode; // 0: none
};

TEST(TelemetryCommands, BuiltInCommandsAnswerTheirRequests)
{
    // The order of the rows matters, since they all run on one session: 1024 is read before 256 is
    // set, and .rend.x is seen disabled through .rend.* before it is enabled by its own name. The
    // number 256 is refused although its value is whole, because the command wants an integer.
    const Answer cases[] = {
        { ".bufferLength.get", {}, 7, Amf3Value::integer(1024), 0 },
        { ".bufferLength.set", { Amf3Value::integer(256) }, 1, Amf3Value::boolean(true), 0 },
        { ".bufferLength.set", { Amf3Value::number(256) }, 1, Amf3Value::null(), -3 },
        { ".spanThreshold.set", { Amf3Value::number(2.5) }, 2, Amf3Value::null(), -3 },
        { ".spanThreshold.set", { Amf3Value::integer(20) }, 3, Amf3Value::boolean(true), 0 },
        { ".metric.disable", { Amf3Value::text(".rend.*") }, 4, Amf3Value::boolean(true), 0 },
        { ".metric.isEnabled", { Amf3Value::text(".rend.x") }, 5, Amf3Value::boolean(false), 0 },
        { ".metric.enable", { Amf3Value::text(".rend.x") }, 6, Amf3Value::boolean(true), 0 },
        { ".metric.isEnabled", { Amf3Value::text(".rend.x") }, 8, Amf3Value::boolean(true), 0 },
        { ".metric.enable", { Amf3Value::null() }, 9, Amf3Value::null(), -3 },
        { ".metric.enable", {}, 10, Amf3Value::null(), -3 },
        { ".no.such", {}, 11, Amf3Value::null(), -2 },
    };
    Peer peer;
    for (const Answer& c : cases) {
        peer.request(c.method, c.params, Amf3Value::integer(c.id));
        std::vector<Amf3Value> answers = peer.answers();
        ASSERT_EQ(answers.size(), 1u) << c.method << " " << c.id;
        const Amf3Value& response = answers[0];
        EXPECT_EQ(classOf(response), ".response");
        EXPECT_EQ(memberOf(response, "id")->asInt(), c.id);
        // A refused request still carries a result member, which is then null.
        EXPECT_TRUE(memberOf(response, "result")->equals(c.result)) << c.method << " " << c.id;
        const Amf3Value* error = memberOf(response, "error");
        if (!c.errorCode) {
            EXPECT_EQ(error->type(), kAmf3Null) << c.id;
            continue;
        }
        EXPECT_EQ(classOf(*error), ".error");
        EXPECT_EQ(memberOf(*error, "code")->asInt(), c.errorCode) << c.id;
        EXPECT_EQ(memberOf(*error, "message")->asText(), c.errorCode == -2 ? "Invalid method" : "Invalid parameters");
    }
    // The refused calls left no trace: 256 and 20 come from the rows that were answered with true.
    EXPECT_EQ(peer.telemetry.getBufferLength(), 256u);
    EXPECT_EQ(peer.telemetry.spanThreshold(), 20u);
}

TEST(TelemetryCommands, TheFirstInvalidMethodAnswerHasTheseBytes)
{
    Peer peer;
    peer.request(".no.such", {}, Amf3Value::integer(3));
    peer.telemetry.processCommands();
    // Set after the command ran and before the flush, so that spans shorter than this threshold
    // stay out of the bytes compared here.
    peer.telemetry.setSpanThreshold(1000000);
    size_t before = peer.transport.sent.size();
    peer.telemetry.flush();
    std::vector<uint8_t> sent(peer.transport.sent.begin() + long(before), peer.transport.sent.end());
    // 0A 33 opens an object with an inline class of three members, since 33 hex is 3 << 4 with the
    // low bits 3. The code -2 is the 29-bit integer FF FF FF FE, and 04 03 at the end is the
    // request's id.
    std::string expected = hexOf(bytesOf("0A 33 13 \".response\" 0D \"result\" 0B \"error\" 05 \"id\" 01 "
                                         "0A 33 0D \".error\" 09 \"code\" 0F \"message\" 09 \"data\" 04 FF FF FF FE 06 1D \"Invalid method\" 01 "
                                         "04 03"));
    // Only the head is compared, so records that follow the response do not matter.
    EXPECT_EQ(hexOf(sent).substr(0, expected.size()), expected);

    // The second answer refers to both classes and the message by index.
    peer.request(".no.such", {}, Amf3Value::integer(4));
    peer.telemetry.processCommands();
    before = peer.transport.sent.size();
    peer.telemetry.flush();
    std::vector<uint8_t> second(peer.transport.sent.begin() + long(before), peer.transport.sent.end());
    std::string secondHead = hexOf(second).substr(0, 8 * 3);
    // 05 is class index 1 shifted left by two, plus the low bit 1. Index 0 belongs to .value,
    // which the opening records defined.
    EXPECT_EQ(secondHead.substr(0, 5), "0A 05");
}

TEST(TelemetryCommands, RequestsWithoutAnIdGetNoAnswer)
{
    Peer peer;
    peer.request(".no.such", {}, Amf3Value());
    // Lacking an id silences the answer but not the command: the new length is in force below.
    peer.request(".bufferLength.set", { Amf3Value::integer(4096) }, Amf3Value());
    EXPECT_TRUE(peer.answers().empty());
    EXPECT_EQ(peer.telemetry.getBufferLength(), 4096u);
}

TEST(TelemetryCommands, RequestsSplitOverBlocksAreHandledWhenWhole)
{
    Peer peer;
    std::vector<uint8_t> bytes = peer.profiler.requestBytes(".bufferLength.get", {}, Amf3Value::integer(1));
    // A bare integer 5 ahead of the request. It is a complete value but no request, so it must be
    // passed over without an answer and without upsetting what follows.
    std::vector<uint8_t> lone = bytesOf("04 05");
    std::vector<uint8_t> stream = lone;
    stream.insert(stream.end(), bytes.begin(), bytes.end());
    // One byte a block: nothing is answered until the last byte arrives.
    for (size_t i = 0; i + 1 < stream.size(); ++i) {
        peer.send({ stream[i] });
        EXPECT_TRUE(peer.answers().empty()) << i;
    }
    peer.send({ stream.back() });
    std::vector<Amf3Value> answers = peer.answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(memberOf(answers[0], "result")->asInt(), 1024);
}

TEST(TelemetryCommands, ARequestLargerThanTheRingGrowsIt)
{
    Peer peer;
    std::string pattern(3000, 'a');
    std::vector<uint8_t> bytes = peer.profiler.requestBytes(".metric.isEnabled", { Amf3Value::text(pattern) }, Amf3Value::integer(2));
    // Neither piece is a whole request, and both arrive before answers() first processes commands,
    // so the input has to hold more than 3000 bytes at once.
    peer.send(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 1500));
    peer.send(std::vector<uint8_t>(bytes.begin() + 1500, bytes.end()));
    std::vector<Amf3Value> answers = peer.answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(memberOf(answers[0], "result")->asBool());
}

TEST(TelemetryCommands, MalformedInputStopsReadingButNotWriting)
{
    Peer peer;
    // A string reference to an index nobody sent.
    peer.send(bytesOf("06 08"));
    // A well-formed request after the bad reference stays unanswered, because reading does not
    // resume.
    peer.request(".bufferLength.get", {}, Amf3Value::integer(1));
    EXPECT_TRUE(peer.answers().empty());
    peer.telemetry.writeBoolMetric(".still", true);
    EXPECT_EQ(peer.answers().size(), 1u);
}

TEST(TelemetryCommands, HandlersRegisterOnceAndTheBuiltInNamesStayTaken)
{
    // Answers with the request's first parameter, so the reply shows that both the parameter and
    // the id went through the handler.
    struct Echo : TelemetryCommandHandler {
        bool handle(TelemetryCommandContext& context) override
        {
            context.replyResult(context.request().firstParameter());
            return true;
        }
    } echo;
    Peer peer;
    EXPECT_FALSE(peer.telemetry.registerCommandHandler(".metric.enable", &echo));
    EXPECT_TRUE(peer.telemetry.registerCommandHandler("echo", &echo));
    EXPECT_FALSE(peer.telemetry.registerCommandHandler("echo", &echo));
    peer.request("echo", { Amf3Value::text("hi") }, Amf3Value::integer(1));
    std::vector<Amf3Value> answers = peer.answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(memberOf(answers[0], "result")->asText(), "hi");
    EXPECT_TRUE(peer.telemetry.unregisterCommandHandler("echo"));
    EXPECT_FALSE(peer.telemetry.unregisterCommandHandler("echo"));
}

TEST(TelemetryInputBuffer, TheRingRefusesRequestsBeyondItsLimit)
{
    // The drain reads what it can, as the session does.
    struct ReadingDrain : TelemetryInputDrain {
        // Filled in after construction, since the buffer's constructor already needs the drain.
        TelemetryInputBuffer* input { nullptr };
        uint32_t largest { 0 };
        void drainInput() override
        {
            Amf3ClassObject* object = nullptr;
            // The string never completes, so no call may deliver a request, however much has
            // arrived.
            EXPECT_FALSE(input->readRequest(&object));
            largest = std::max(largest, input->capacity());
        }
    } drain;
    TestContext tables;
    TelemetryInputBuffer input(&tables.context, &drain, 1024);
    drain.input = &input;
    // A string that claims more bytes than ever arrive: the ring doubles while it fills, up to
    // its limit, and then fails.
    std::vector<uint8_t> head = bytesOf("0A 13 03 \"C\" 03 \"m\" 06 BF FF FF FF");
    input.append(head.data(), head.size());
    std::vector<uint8_t> block(1 << 20, 'x');
    for (int i = 0; i < 20 && !input.failed(); ++i)
        input.append(block.data(), block.size());
    // The peak is taken inside the drain, while the ring is still filling; after the failure only
    // the upper bound of the capacity is checked.
    EXPECT_EQ(drain.largest, TelemetryInputBuffer::kMaximumCapacity);
    EXPECT_TRUE(input.failed());
    EXPECT_LE(input.capacity(), TelemetryInputBuffer::kMaximumCapacity);
}

} // namespace
} // namespace telemetry
