// XMLSocket against a Python asyncio peer (xml_socket_peer.py, beside this test) that sends its
// messages split over several writes, two in one write, after byte-order marks, and past the
// receive limit, and that answers each message sent with the hex of its bytes.

#include "player/library/LibraryNatives.h"
#include "player/tests/ScriptNetworkTest.h"
#include "player/tests/XMLSocketPeer.h"
#include "vm/core/String.h"

#include "gc/GCRootedMember.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using api::display::ApiClass;

// Fixture for one live socket at a time: it loads the script whose listeners write each event to
// the platform trace, and the tests read the outcome from those trace lines while pumping the
// player.
class ScriptXMLSockets : public ScriptNetworkTest {
protected:
    ScriptXMLSockets()
        : ScriptNetworkTest("app:/xmlsockets.zkt")
    {
    }
    void TearDown() override
    {
        // The root is registered with the core's collector, so it is released before the base
        // class starts its own teardown.
        kept.reset();
        ScriptNetworkTest::TearDown();
    }
    // A new XMLSocket kept across script entries, its events traced.
    XMLSocketObject* socket()
    {
        // Slot 0 is the receiver and is not counted, hence an argument count of 0 with a
        // one-element array.
        pondrak::Atom argv[1] = { pondrak::nullObjectAtom };
        kept = std::make_unique<grumel::GCRootedMember<XMLSocketObject>>(core->gc());
        *kept = static_cast<XMLSocketObject*>(
            api::display::objectOfAtom(core->events().apiClass(ApiClass::XMLSocket)->construct(0, argv)));
        listen("data", "onDataEvent");
        for (const char* type : { "connect", "close" })
            listen(type, "onFileEvent");
        for (const char* type : { "ioError", "securityError" })
            listen(type, "onFileError");
        return kept->get();
    }
    void listen(const char* type, const char* listener)
    {
        core->events().addListener(kept->get(), core->internStringLatin1(type), scripts.function(core, listener), false, 0, false);
    }
    // The ASSERT macros only return from this helper, so a test goes on after a failed connection
    // and reports its own mismatches too.
    void connectTo(int port)
    {
        ASSERT_GT(port, 0);
        ASSERT_EQ(errorOf([&] { kept->get()->connect(text("127.0.0.1"), port); }), 0) << lastMessage;
        ASSERT_TRUE(pumpUntil("connect"));
    }
    // The "data" lines traced so far, in order.
    std::vector<std::string> dataLines() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : platform.traceLines) {
            // rfind with position 0 can match only at the start, which makes this a prefix test.
            if (line.rfind("data", 0) == 0)
                lines.push_back(line);
        }
        return lines;
    }
    // Pumps until count "data" lines came, then a little longer so that a stray one shows.
    std::vector<std::string> dataLinesAfter(size_t count)
    {
        // The result is ignored on purpose of the comparison: if the wait gives up, the lines
        // simply come back short and the caller's check fails with them.
        pumpUntil([&] { return dataLines().size() >= count; });
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
        pumpUntil([&] { return std::chrono::steady_clock::now() >= until; });
        return dataLines();
    }

    std::unique_ptr<grumel::GCRootedMember<XMLSocketObject>> kept;
};

TEST_F(ScriptXMLSockets, MessagesArriveWholeWhateverTheWritesThatCarriedThem)
{
    struct Case {
        const char* scenario;
        std::vector<std::string> lines;
    };
    // A byte-order mark is stripped and UTF-16 is converted, while two empty messages still give
    // two events with empty text.
    const Case cases[] = {
        { "split", { "data <a>split</a>" } },
        { "doubled", { "data <m>1</m>", "data <m>2</m>" } },
        { "bom", { "data <b>\xC3\xA9</b>" } },
        { "utf16", { "data A" } },
        { "empty", { "data ", "data " } },
    };
    for (const Case& c : cases) {
        // dataLines reads the whole trace, so lines from the previous case would be counted in
        // this one.
        platform.traceLines.clear();
        MessagePeer peer(c.scenario);
        socket();
        connectTo(peer.port);
        EXPECT_EQ(dataLinesAfter(c.lines.size()), c.lines) << c.scenario;
        EXPECT_EQ(errorOf([&] { kept->get()->close(); }), 0) << lastMessage;
    }
}

TEST_F(ScriptXMLSockets, AnUnfinishedMessageIsDroppedByCloseAndByConnect)
{
    // The peer plays one scenario per connection. A tail kept from a stale connection would be
    // joined to the next message, and the line would no longer read exactly "data <two/>".
    MessagePeer peer("stale fresh stale fresh");
    socket();
    connectTo(peer.port);
    ASSERT_EQ(dataLinesAfter(1), std::vector<std::string>({ "data <one/>" }));
    ASSERT_EQ(errorOf([&] { kept->get()->close(); }), 0) << lastMessage;
    connectTo(peer.port);
    ASSERT_EQ(dataLinesAfter(2), std::vector<std::string>({ "data <one/>", "data <two/>" }));
    connectTo(peer.port);
    ASSERT_EQ(dataLinesAfter(3).back(), "data <one/>");
    // A connect while connected, without close.
    connectTo(peer.port);
    EXPECT_EQ(dataLinesAfter(4).back(), "data <two/>");
    EXPECT_EQ(errorOf([&] { kept->get()->close(); }), 0) << lastMessage;
}

TEST_F(ScriptXMLSockets, AThrowingListenerDoesNotLoseTheMessagesAfterIt)
{
    MessagePeer peer("doubled");
    socket();
    // This listener is added beside the tracing one, so the first message is both traced and
    // thrown on; the second must still arrive.
    listen("data", "onEventThrow");
    connectTo(peer.port);
    EXPECT_EQ(dataLinesAfter(2), std::vector<std::string>({ "data <m>1</m>", "data <m>2</m>" }));
    EXPECT_EQ(errorOf([&] { kept->get()->close(); }), 0) << lastMessage;
}

TEST_F(ScriptXMLSockets, AMessagePastTheLimitClosesWithAnIOError)
{
    MessagePeer peer("huge");
    socket();
    connectTo(peer.port);
    EXPECT_TRUE(pumpUntil("ioError 2031"));
    // Starts as true so that a getter that fails to run cannot satisfy the check below.
    bool connected = true;
    EXPECT_EQ(errorOf([&] { connected = kept->get()->get_connected(); }), 0);
    EXPECT_FALSE(connected);
    EXPECT_TRUE(dataLines().empty());
}

TEST_F(ScriptXMLSockets, SendWritesEachTextAsOneZeroTerminatedMessage)
{
    MessagePeer peer("quiet");
    socket();
    connectTo(peer.port);
    struct Case {
        const char* what;
        std::function<pondrak::Atom()> value;
        const char* answer;
    };
    // Answers are the hex of the bytes received, terminator included: 12.5 goes out as its text,
    // 31 32 2e 35 00. The string "a\0b" is built with an explicit length of 3 and is cut at its
    // inner zero, leaving 61 00; empty text sends the terminator alone.
    const Case cases[] = {
        { "text", [&] { return text("x1")->toAtom(); }, "data 783100" },
        { "number", [&] { return core->doubleToAtom(12.5); }, "data 31322e3500" },
        { "text with a zero inside", [&] { return core->newStringUTF8(reinterpret_cast<const uint8_t*>("a\0b"), 3)->toAtom(); },
            "data 6100" },
        { "empty text", [&] { return text("")->toAtom(); }, "data 00" },
    };
    for (const Case& c : cases) {
        size_t before = dataLines().size();
        ASSERT_EQ(errorOf([&] { kept->get()->send(c.value()); }), 0) << c.what << ": " << lastMessage;
        std::vector<std::string> lines = dataLinesAfter(before + 1);
        // Exactly one new line is allowed, so a send that produced a second message would fail
        // here.
        ASSERT_EQ(lines.size(), before + 1) << c.what;
        EXPECT_EQ(lines.back(), c.answer) << c.what;
    }
    EXPECT_EQ(errorOf([&] { kept->get()->close(); }), 0) << lastMessage;
}

TEST_F(ScriptXMLSockets, BadCallsAnswerWithTheirErrors)
{
    struct Case {
        const char* what;
        std::function<void(XMLSocketObject*)> call;
        int32_t error;
    };
    // None of these sockets is connected, yet null and undefined give 1009 and 1010 rather than
    // 2002, so the argument is checked before the connection. The ports lie just outside the range
    // 0 to 65535.
    const Case cases[] = {
        { "send null", [](XMLSocketObject* s) { s->send(pondrak::nullObjectAtom); }, 1009 },
        { "send undefined", [](XMLSocketObject* s) { s->send(pondrak::undefinedAtom); }, 1010 },
        { "send without a connection", [&](XMLSocketObject* s) { s->send(text("a")->toAtom()); }, 2002 },
        { "close without a connection", [](XMLSocketObject* s) { s->close(); }, 2002 },
        { "port 65536", [&](XMLSocketObject* s) { s->connect(text("127.0.0.1"), 65536); }, 2003 },
        { "port -1", [&](XMLSocketObject* s) { s->connect(text("127.0.0.1"), -1); }, 2003 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { c.call(socket()); }), c.error) << c.what << ": " << lastMessage;
}

TEST_F(ScriptXMLSockets, TimeoutKeepsItsMinimumAndItsUnsignedBits)
{
    struct Case {
        int32_t set;
        int32_t read;
    };
    // Values below 250 are raised to it. The -1 is compared as unsigned, 4294967295, so it is
    // above the minimum and reads back unchanged.
    const Case cases[] = { { 0, 250 }, { 100, 250 }, { 250, 250 }, { 20000, 20000 }, { -1, -1 } };
    for (const Case& c : cases) {
        int32_t read = 0;
        ASSERT_EQ(errorOf([&] {
            XMLSocketObject* s = socket();
            // A new socket per case shows the default of 20000, unaffected by what the case before
            // has set.
            EXPECT_EQ(s->get_timeout(), 20000);
            s->set_timeout(c.set);
            read = s->get_timeout();
        }),
            0)
            << lastMessage;
        EXPECT_EQ(read, c.read) << c.set;
    }
}

} // namespace
} // namespace player::testing
