// DatagramSocket: the state and argument errors of bind, connect, send and close, and datagrams
// exchanged with a Python peer on loopback (datagram_echo_peer.py, beside this test), which
// answers each one with "echo:" and its bytes; bound, connected, and a datagram too long for
// the network, which arrives as an "ioError" rather than a thrown error.

#include "player/library/net/DatagramSocketObject.h"
#include "player/tests/ScriptNetworkTest.h"
#include "tests/support/ServerProcess.h"

#include "gc/GCRootedMember.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace player::testing {
namespace {

using api::display::ApiClass;

// Runs the socket calls inside script entries and reads the outcome from the platform's trace
// lines. A test opens its socket through socket() inside errorOf, then reaches the same one
// through kept in later entries.
class ScriptDatagramSockets : public ScriptNetworkTest {
protected:
    ScriptDatagramSockets()
        : ScriptNetworkTest("app:/datagrams.zkt")
    {
    }
    void TearDown() override
    {
        // The root was made from the core's collector, so it is dropped before the base fixture
        // takes its own state down.
        kept.reset();
        ScriptNetworkTest::TearDown();
    }
    // A new DatagramSocket kept across script entries, its events traced; within a script entry.
    DatagramSocketObject* socket()
    {
        // Each call replaces the root, so kept holds only the newest socket and an earlier one is
        // no longer held by this fixture.
        kept = std::make_unique<grumel::GCRootedMember<DatagramSocketObject>>(core->gc());
        // The single slot is the receiver's place and is not counted, hence zero arguments with an
        // array of one.
        pondrak::Atom argv[1] = { pondrak::nullObjectAtom };
        *kept = static_cast<DatagramSocketObject*>(
            api::display::objectOfAtom(core->events().apiClass(ApiClass::DatagramSocket)->construct(0, argv)));
        // The handlers differ in what they trace: "data" leaves a line describing the whole event,
        // "ioError" one with its error number.
        core->events().addListener(kept->get(), text("data"), scripts.function(core, "onDescribedEvent"), false, 0, false);
        core->events().addListener(kept->get(), text("ioError"), scripts.function(core, "onFileError"), false, 0, false);
        core->events().addListener(kept->get(), text("close"), scripts.function(core, "onFileEvent"), false, 0, false);
        return kept->get();
    }
    // A ByteArray holding the text, or the count of bytes given.
    pondrak::Atom bytesOf(const std::string& content)
    {
        auto* bytes = static_cast<pondrak::ByteArrayObject*>(
            core->toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray)->constructObject());
        bytes->store().write(content.data(), uint32_t(content.size()));
        return bytes->toAtom();
    }
    // Finds the earliest trace line starting with the prefix and leaves found untouched when there
    // is none. An older event of the same type hides a newer one unless the trace is cleared in
    // between.
    bool tracedPrefix(const std::string& prefix, std::string* found = nullptr) const
    {
        for (const std::string& line : platform.traceLines) {
            if (line.compare(0, prefix.size(), prefix) == 0) {
                if (found)
                    *found = line;
                return true;
            }
        }
        return false;
    }

    // Null until socket() has run, so a test must call that before it uses kept directly.
    std::unique_ptr<grumel::GCRootedMember<DatagramSocketObject>> kept;
};

TEST_F(ScriptDatagramSockets, StateAndArgumentErrorsAnswerWithTheirNumbers)
{
    struct Case {
        const char* what;
        std::function<void(DatagramSocketObject*)> call;
        int32_t error;
    };
    // Where a case takes several calls, the earlier ones must succeed and the last one gives the
    // number. In "send past the end", offset 1 plus length 4 reaches 5 in an array of 4 bytes,
    // hence 2006.
    const Case cases[] = {
        { "bind a port above 65535", [&](DatagramSocketObject* s) { s->bind(65536, text("127.0.0.1")); }, 2003 },
        { "bind a host name", [&](DatagramSocketObject* s) { s->bind(0, text("localhost")); }, 2004 },
        { "bind an address of another machine", [&](DatagramSocketObject* s) { s->bind(0, text("192.0.2.1")); }, 2002 },
        { "bind twice", [&](DatagramSocketObject* s) {
             // Port 0 lets the system pick a free port, so the first bind does not depend on which
             // ports are in use.
             s->bind(0, text("127.0.0.1"));
             s->bind(0, text("127.0.0.1"));
         }, 2002 },
        { "bind after close", [&](DatagramSocketObject* s) {
             s->bind(0, text("127.0.0.1"));
             s->close();
             s->bind(0, text("127.0.0.1"));
         }, 2002 },
        { "close before bind", [](DatagramSocketObject* s) { s->close(); }, 2002 },
        { "connect to port 0", [&](DatagramSocketObject* s) { s->connect(text("127.0.0.1"), 0); }, 2003 },
        { "connect to 0.0.0.0", [&](DatagramSocketObject* s) { s->connect(text("0.0.0.0"), 9); }, 2004 },
        { "connect to ::", [&](DatagramSocketObject* s) { s->connect(text("::"), 9); }, 2004 },
        { "connect to a host name", [&](DatagramSocketObject* s) { s->connect(text("localhost"), 9); }, 2004 },
        { "connect to IPv6 when bound to IPv4", [&](DatagramSocketObject* s) {
             // The bind settles the address family. "::1" is a valid address, so the refusal is
             // the state error 2002 and not the address error 2004.
             s->bind(0, text("0.0.0.0"));
             s->connect(text("::1"), 9);
         }, 2002 },
        { "send null", [&](DatagramSocketObject* s) { s->send(pondrak::nullObjectAtom, 0, 0, text("127.0.0.1"), 9); }, 2007 },
        { "send past the end", [&](DatagramSocketObject* s) { s->send(bytesOf("abcd"), 1, 4, text("127.0.0.1"), 9); }, 2006 },
        { "send without an address", [&](DatagramSocketObject* s) { s->send(bytesOf("abcd"), 0, 0, nullptr, 9); }, 2004 },
        { "send to port 0", [&](DatagramSocketObject* s) { s->send(bytesOf("abcd"), 0, 0, text("127.0.0.1"), 0); }, 2003 },
        { "send to an address when connected", [&](DatagramSocketObject* s) {
             // No bind comes first and nothing needs to listen on port 9: connecting a datagram
             // socket only fixes its peer. The expected 3225 comes from the send.
             s->connect(text("127.0.0.1"), 9);
             s->send(bytesOf("abcd"), 0, 0, text("127.0.0.1"), 9);
         }, 3225 },
    };
    // Every case gets a fresh socket, created inside errorOf because construction needs a script
    // entry; state left by one case cannot reach the next.
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { c.call(socket()); }), c.error) << c.what << ": " << lastMessage;
    // An offset past the end leaves nothing to send, which is no error.
    EXPECT_EQ(errorOf([&] { socket()->send(bytesOf("abcd"), 10, 0, nullptr, 0); }), 0) << lastMessage;
    EXPECT_FALSE(traced("close")) << "close() sends no event";
}

TEST_F(ScriptDatagramSockets, DatagramsGoToThePeerAndItsAnswersArriveAsDataEvents)
{
    glimt::testing::ServerProcess peer(std::string(GLIMT_TEST_PYTHON) + " " + GLIMT_PLAYER_TEST_DIR + "/datagram_echo_peer.py");
    int peerPort = peer.readPortAndProcessId();
    ASSERT_GT(peerPort, 0);

    // Filled inside the script entry, where the getters may run, and checked after it.
    int32_t localPort = 0;
    std::string localAddress;
    ASSERT_EQ(errorOf([&] {
        DatagramSocketObject* s = socket();
        s->bind(0, text("127.0.0.1"));
        // Asked for once: the answer in the connected part below arrives without another call.
        s->receive();
        localPort = s->get_localPort();
        localAddress = PlayerAvmCore::utf8(s->get_localAddress());
        // Length 0 means everything from the offset on, so all 11 bytes go out.
        s->send(bytesOf("hello, peer"), 0, 0, text("127.0.0.1"), peerPort);
    }),
        0)
        << lastMessage;
    EXPECT_EQ(localAddress, "127.0.0.1");
    std::string line;
    // The peer prints the sender's port for a datagram it receives. Stopping here on failure keeps
    // std::stoi from throwing on an empty line.
    ASSERT_TRUE(peer.readLine(line));
    EXPECT_EQ(std::stoi(line), localPort) << "the peer heard the datagram from the bound port";

    std::string event;
    ASSERT_TRUE(pumpUntil([&] { return tracedPrefix("[DatagramSocketDataEvent", &event); }));
    // Source and destination are seen from the answer: it comes from the peer's port to the port
    // the system chose at bind.
    std::string expected = "[DatagramSocketDataEvent type=\"data\" bubbles=false cancelable=false eventPhase=2 srcAddress=\"127.0.0.1\" srcPort="
        + std::to_string(peerPort) + " dstAddress=\"127.0.0.1\" dstPort=" + std::to_string(localPort)
        + " data=echo:hello, peer]";
    EXPECT_EQ(event, expected);

    // Connected: the datagram goes without an address, and the answer still arrives.
    platform.traceLines.clear();
    std::string remote;
    int32_t remotePort = 0;
    ASSERT_EQ(errorOf([&] {
        DatagramSocketObject* s = kept->get();
        s->connect(text("127.0.0.1"), peerPort);
        EXPECT_TRUE(s->get_connected());
        remote = PlayerAvmCore::utf8(s->get_remoteAddress());
        remotePort = s->get_remotePort();
        // Once connected, the address must be null, as naming one gives 3225; unconnected, a null
        // address gives 2004.
        s->send(bytesOf("again"), 0, 0, nullptr, 0);
    }),
        0)
        << lastMessage;
    EXPECT_EQ(remote, "127.0.0.1");
    EXPECT_EQ(remotePort, peerPort);
    // This waits for the new answer only because the trace was cleared; otherwise the first event
    // would match at once.
    ASSERT_TRUE(pumpUntil([&] { return tracedPrefix("[DatagramSocketDataEvent", &event); }));
    EXPECT_NE(event.find("data=echo:again]"), std::string::npos) << event;

    // Too long for any network: an "ioError" after the call, not a thrown error.
    ASSERT_EQ(errorOf([&] { kept->get()->send(bytesOf(std::string(70000, 'x')), 0, 0, nullptr, 0); }), 0) << lastMessage;
    // 70000 bytes exceed the 65535 that UDP's 16-bit length field can express. The call itself
    // returns without error, and the failure shows up only once events are pumped.
    EXPECT_TRUE(pumpUntil("ioError 3224"));

    // After close() the getters still answer instead of throwing: not bound, and a null local
    // address.
    ASSERT_EQ(errorOf([&] {
        kept->get()->close();
        EXPECT_FALSE(kept->get()->get_bound());
        EXPECT_EQ(kept->get()->get_localAddress(), nullptr);
    }),
        0)
        << lastMessage;
    EXPECT_FALSE(traced("close"));
}

} // namespace
} // namespace player::testing
