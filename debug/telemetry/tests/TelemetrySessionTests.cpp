/*
 * Checks what a session writes and when it writes it, using a fake transport that records the
 * bytes and a fake clock that the tests move by hand. The Session fixture starts the session,
 * flushes the opening records and remembers their size, so a test can compare just the bytes that
 * come after. Tests that decode records instead read the stream from its first byte, since later
 * records refer to strings and classes defined in the opening; their own records therefore begin
 * at index 3. The cases cover encoding, flush timing, span thresholds, filtering, closing and
 * memory accounting.
 */
#include "debug/telemetry/Telemetry.h"
#include "debug/telemetry/tests/TelemetryTestSupport.h"

#include <gtest/gtest.h>

namespace telemetry {
namespace {

using namespace telemetry::testing;

struct Session {
    FakeTransport transport;
    FakeClock clock;
    Telemetry telemetry { &transport, clock };

    // What the session has handed to the transport so far, after a flush.
    std::vector<uint8_t> flushed()
    {
        telemetry.flush();
        return transport.sent;
    }
    // Needs start() of this fixture first; when the session is started directly, openingSize stays
    // 0 and the opening is included.
    std::vector<uint8_t> afterOpening()
    {
        std::vector<uint8_t> all = flushed();
        return std::vector<uint8_t>(all.begin() + long(openingSize), all.end());
    }
    void start()
    {
        telemetry.start();
        openingSize = flushed().size();
    }
    size_t openingSize { 0 };
};

TEST(TelemetrySession, OpensWithVersionMetaAndDateRecords)
{
    Session session;
    session.clock.date = 1.0;
    session.telemetry.start();
    EXPECT_EQ(session.transport.connects, 1);
    // Nothing reaches the transport before the buffer fills or a flush is due.
    EXPECT_TRUE(session.transport.sent.empty());
    // 0A 23 defines the class .value inline with two members, and the later 0A 01 refers to it as
    // class index 0. The date is the clock's 1.0, whose double starts with 3F F0.
    std::vector<uint8_t> expected = bytesOf("0A 23 0D \".value\" 09 \"name\" 0B \"value\" 06 19 \".tlm.version\" 06 07 \"3,2\" "
                                            "0A 01 06 13 \".tlm.meta\" 05 00 00 00 00 00 00 00 00 "
                                            "0A 01 06 13 \".tlm.date\" 05 3F F0 00 00 00 00 00 00");
    EXPECT_EQ(hexOf(session.flushed()), hexOf(expected));
}

TEST(TelemetrySession, NamesAndClassesAreSentOnceAndTheFirstSpanReusesMemberNames)
{
    Session session;
    session.start();
    session.telemetry.writeStringMetric(".tlm.version", "x");
    session.clock.microseconds += 10;
    session.telemetry.writeSpan(".s", 0, true, FilterMode::Cached);
    std::string bytes = hexOf(session.afterOpening());
    // 06 06 is a string reference to index 3. The table holds .value, name, value and then
    // .tlm.version, so the repeated name costs two bytes.
    EXPECT_EQ(bytes.substr(0, hexOf(bytesOf("0A 01 06 06 06 03 \"x\"")).size()), hexOf(bytesOf("0A 01 06 06 06 03 \"x\"")));
    // The span's class is new, but its first member is the reference 02, index 1, which is the
    // member name already sent with .value.
    std::string span = hexOf(bytesOf("0A 33 0B \".span\" 02 09 \"span\" 0B \"delta\" 06 05 \".s\""));
    EXPECT_NE(bytes.find(span), std::string::npos) << bytes;
}

TEST(TelemetrySession, StoppedSessionsAnswerNothing)
{
    Session session;
    EXPECT_EQ(session.telemetry.getBufferLength(), 0u);
    EXPECT_FALSE(session.telemetry.isMetricEnabled(".a", FilterMode::Cached));
    // Before the start, writes and ticks are dropped rather than kept: nothing has been sent when
    // the session opens.
    session.telemetry.writeBoolMetric(".a", true);
    session.telemetry.tick();
    EXPECT_TRUE(session.transport.sent.empty());
    session.start();
    EXPECT_EQ(session.telemetry.getBufferLength(), 1024u);
    EXPECT_TRUE(session.telemetry.isMetricEnabled(".a", FilterMode::Cached));
    session.telemetry.stop();
    EXPECT_EQ(session.transport.closes, 1);
    EXPECT_EQ(session.telemetry.getBufferLength(), 0u);
}

TEST(TelemetrySession, TicksFlushOncePerIntervalUnlessTheBufferIsSmall)
{
    Session session;
    session.telemetry.start();
    int flushes = session.transport.flushes;
    // Twenty ticks cover 500 milliseconds, half the interval, so none of them may flush.
    for (int i = 0; i < 20; ++i) {
        session.clock.advanceMilliseconds(25);
        session.telemetry.tick();
    }
    EXPECT_EQ(session.transport.flushes, flushes);
    EXPECT_TRUE(session.transport.sent.empty());

    // The first tick a second after the last flush flushes, with the transmit time first.
    session.clock.advanceMilliseconds(500);
    session.transport.transmitTime = 42;
    session.telemetry.tick();
    EXPECT_EQ(session.transport.flushes, flushes + 1);
    StreamReader reader;
    std::vector<Amf3Value> records = reader.read(session.transport.sent);
    // Three opening records and the transmit time, all delivered by this one flush.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(memberOf(records[3], "name")->asText(), ".tlm.txtime");
    EXPECT_EQ(memberOf(records[3], "value")->asInt(), 42);

    // It flushes also with nothing pending, and writes no transmit time of 0.
    size_t sent = session.transport.sent.size();
    session.clock.advanceMilliseconds(1000);
    session.telemetry.tick();
    EXPECT_EQ(session.transport.flushes, flushes + 2);
    EXPECT_EQ(session.transport.sent.size(), sent);

    struct Case {
        uint32_t length;
        bool flushesAtOnce;
    };
    // The limit lies between 256 and 257: up to 256 a tick sends a pending record after a single
    // millisecond, while from 257 on it waits for the interval.
    for (Case c : { Case { 256, true }, Case { 257, false }, Case { 100, true } }) {
        session.telemetry.setBufferLength(c.length);
        int before = session.transport.flushes;
        session.telemetry.writeBoolMetric(".b", true);
        session.clock.advanceMilliseconds(1);
        session.telemetry.tick();
        EXPECT_EQ(session.transport.flushes - before, c.flushesAtOnce ? 1 : 0) << c.length;
        // Sends the record that the 257 case leaves waiting, so that the next case starts with an
        // empty buffer.
        session.telemetry.flush();
    }
}

TEST(TelemetrySession, SpansNeedTheThresholdAndTimesCarryDeltas)
{
    Session session;
    session.start();
    Telemetry& telemetry = session.telemetry;
    uint64_t start = telemetry.now();
    session.clock.microseconds += 4;
    // Four microseconds fall short of the default threshold, so nothing is written. The delta base
    // must not move either: the forced span below still reports a delta of 4, not 0.
    telemetry.writeSpan(".short", start, false, FilterMode::Cached);
    telemetry.writeSpan(".forced", start, true, FilterMode::Cached);
    session.clock.microseconds += 300;
    telemetry.writeTime(".t1");
    session.clock.microseconds += 300;
    telemetry.writeTime(".t2");
    session.clock.microseconds += 10;
    // Measured from the start: 4 + 300 + 300 + 10 = 614. Its delta is only the 10 since .t2.
    telemetry.writeSpan(".long", start, false, FilterMode::Cached);

    StreamReader reader;
    std::vector<Amf3Value> records = reader.read(session.flushed());
    ASSERT_EQ(records.size(), 3u + 4u);
    struct Expected {
        const char* className;
        const char* name;
        // -1 marks a record of the .time class, for which no span is compared.
        int32_t span;
        int32_t delta;
    };
    // The session clock starts at the session's start; the forced span's delta counts from 0.
    const Expected expected[] = {
        { ".span", ".forced", 4, 4 },
        { ".time", ".t1", -1, 300 },
        { ".time", ".t2", -1, 300 },
        { ".span", ".long", 614, 10 },
    };
    for (size_t i = 0; i < 4; ++i) {
        const Amf3Value& record = records[3 + i];
        EXPECT_EQ(classOf(record), expected[i].className);
        EXPECT_EQ(memberOf(record, "name")->asText(), expected[i].name);
        if (expected[i].span >= 0)
            EXPECT_EQ(memberOf(record, "span")->asInt(), expected[i].span) << expected[i].name;
        EXPECT_EQ(memberOf(record, "delta")->asInt(), expected[i].delta) << expected[i].name;
    }
}

TEST(TelemetrySession, EmittersWriteTheirValues)
{
    Session session;
    session.start();
    Telemetry& telemetry = session.telemetry;
    const uint8_t bytes[3] = { 1, 2, 3 };
    const uint32_t values[2] = { 7, 8 };
    TelemetryRect rect(1, 2, 3, 4);
    // One below the smallest 29-bit integer, so it is written as a double, marker 05, instead of
    // an integer, marker 04.
    telemetry.writeIntMetric(".i", -268435457);
    telemetry.writeObjectMetric(".o", nullptr, FilterMode::Cached);
    telemetry.writeBytesMetric(".b", bytes, 3);
    telemetry.writeUintArrayMetric(".u", values, 2);
    telemetry.writeObjectMetric(".r", &rect, FilterMode::Uncached);
    telemetry.writeStringSpan(".s", 0, "v", true, FilterMode::Cached);
    std::string written = hexOf(session.afterOpening());
    // Lengths are shifted left by one with the low bit set: 07 for three bytes, 05 for two vector
    // items. The null object becomes the single byte 01. The text ends at the span's name, so its
    // time fields are not compared.
    std::string expected = hexOf(bytesOf("0A 01 06 05 \".i\" 05 C1 B0 00 00 01 00 00 00 "
                                         "0A 01 06 05 \".o\" 01 "
                                         "0A 01 06 05 \".b\" 0C 07 01 02 03 "
                                         "0A 01 06 05 \".u\" 0E 05 01 00 00 00 07 00 00 00 08 "
                                         "0A 01 06 05 \".r\" 0A 43 0B \".rect\" 09 \"xmin\" 09 \"xmax\" 09 \"ymin\" 09 \"ymax\" "
                                         "04 01 04 02 04 03 04 04 "
                                         "0A 43 15 \".spanValue\" 02 09 \"span\" 0B \"delta\" 04 06 05 \".s\""));
    EXPECT_EQ(written.substr(0, expected.size()), expected);
}

TEST(TelemetrySession, FilteredNamesAndNestedRecordsWriteNothing)
{
    Session session;
    session.start();
    Telemetry& telemetry = session.telemetry;
    telemetry.setMetricEnabled(".rend.*", false);
    telemetry.writeBoolMetric(".rend.paintbits", true);
    // Forcing a span lifts the threshold but not the filter, so this one is dropped as well.
    telemetry.writeSpan(".rend.calc", 0, true, FilterMode::Uncached);
    EXPECT_TRUE(session.afterOpening().empty());
    EXPECT_FALSE(telemetry.isMetricEnabled(".rend.x", FilterMode::Uncached));

    // An object whose writing emits another record: the inner record is dropped.
    struct Noisy : Amf3ClassObject {
        Telemetry* telemetry;
        Amf3StaticTraits traits { "N", {} };
        const Amf3Traits* classDescription() const override { return &traits; }
        void writeSealedMembers(Amf3Output&) const override { telemetry->writeBoolMetric(".inner", true); }
    } noisy;
    // Has to be set before the write below, because the member has no initial value.
    noisy.telemetry = &telemetry;
    telemetry.writeObjectMetric(".outer", &noisy, FilterMode::Cached);
    StreamReader reader;
    std::vector<Amf3Value> records = reader.read(session.flushed());
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(memberOf(records[3], "name")->asText(), ".outer");
}

TEST(TelemetrySession, ResponsesOnlyAndAClosedConnectionStopsTheSession)
{
    Session session;
    session.start();
    TelemetryRect notAResponse(0, 0, 0, 0);
    // A rectangle is not of the response class, so it is refused and no bytes appear.
    session.telemetry.writeResponse(&notAResponse);
    EXPECT_TRUE(session.afterOpening().empty());

    // A transport that reports its close from inside a send: the session stops once the send
    // is over, not underneath it.
    session.transport.onSend = [&] { session.transport.listener->closed(); };
    // With 256 bytes of buffer, the string of 600 forces a send during writeStringMetric itself,
    // and so the close arrives while that write is still on the stack.
    session.telemetry.setBufferLength(256);
    std::string big(600, 'x');
    session.telemetry.writeStringMetric(".big", big);
    EXPECT_FALSE(session.telemetry.isActive());
    session.telemetry.writeBoolMetric(".after", true);
    // The close is carried out once, and the later write neither sends nor closes again.
    EXPECT_EQ(session.transport.closes, 1);
}

TEST(TelemetrySession, SpanScopesCountThemselvesAndWriteWhenTheyClose)
{
    Session session;
    session.start();
    Telemetry& telemetry = session.telemetry;
    {
        TelemetrySpan outer(&telemetry, ".outer", true);
        TelemetryMetricSpan count(&telemetry, ".count", 9u, true);
        TelemetryIntSpan key(&telemetry, ".key", -1, true);
        TelemetryValueSpan text(&telemetry, ".text", "t", true);
        // Each of the four scopes counts as open from its construction, whatever kind of value it
        // carries.
        EXPECT_EQ(telemetry.openSpans(), 4u);
        session.clock.microseconds += 7;
    }
    EXPECT_EQ(telemetry.openSpans(), 0u);
    // One close too many leaves the count at 0; being unsigned, it would otherwise wrap to a huge
    // number.
    telemetry.spanClosed();
    EXPECT_EQ(telemetry.openSpans(), 0u);
    StreamReader reader;
    std::vector<Amf3Value> records = reader.read(session.flushed());
    ASSERT_EQ(records.size(), 7u);
    // The scopes are destroyed in reverse order of declaration, so the text comes first and the
    // outer span last. All of them last 7 microseconds.
    EXPECT_EQ(memberOf(records[3], "value")->asText(), "t");
    EXPECT_EQ(memberOf(records[4], "value")->asInt(), -1);
    EXPECT_EQ(memberOf(records[5], "value")->asInt(), 9);
    EXPECT_EQ(classOf(records[6]), ".span");
    EXPECT_EQ(memberOf(records[6], "span")->asInt(), 7);
    // A span made while the session is stopped writes nothing.
    telemetry.stop();
    { TelemetrySpan stopped(&telemetry, ".stopped", true); }
    EXPECT_EQ(telemetry.openSpans(), 0u);
}

TEST(TelemetrySession, MemoryUsedAddsTheBuffersTablesAndTransport)
{
    Session session;
    session.start();
    uint64_t transport = 0;
    uint64_t used = session.telemetry.memoryUsed(&transport);
    EXPECT_EQ(transport, 100u);
    // A lower bound of 2720 bytes, not an exact size, so tables that take more room than this do
    // not fail the test.
    EXPECT_GT(used, 1024u + 1024u + 160 + 100 + 6 * 18 + 304);
}

} // namespace
} // namespace telemetry
