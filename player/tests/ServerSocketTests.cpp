// ServerSocket: the state and argument errors of bind, listen and close, and a listener on a
// system-chosen loopback port accepting a Python client (server_socket_client.py, beside this
// test) whose bytes the accepted Socket reads and echoes back.

#include "player/library/net/ServerSocketObject.h"
#include "player/library/net/SocketObject.h"
#include "player/tests/ScriptNetworkTest.h"

#include "gc/GCRootedMember.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace player::testing {
namespace {

using api::display::ApiClass;

// Runs the ServerSocket tests as application content, from an app: address. server() makes a
// ServerSocket and roots it in kept, and the tests call its native methods inside errorOf, whose
// result is 0 when nothing was thrown.
class ScriptServerSockets : public ScriptNetworkTest {
protected:
    ScriptServerSockets()
        : ScriptNetworkTest("app:/servers.zkt")
    {
    }
    void TearDown() override
    {
        // The root belongs to the core's collector, so it goes before the base class tears down;
        // left to the destructor, it would go only afterwards.
        kept.reset();
        ScriptNetworkTest::TearDown();
    }
    // A new ServerSocket kept across script entries, its events traced; within a script entry.
    ServerSocketObject* server()
    {
        // Assigning a new root destroys the previous one, so a test that calls server() in a loop
        // keeps only the latest socket rooted.
        kept = std::make_unique<grumel::GCRootedMember<ServerSocketObject>>(core->gc());
        // Slot 0 is the receiver, which the argument count leaves out: a count of 0 still needs
        // this one-element array.
        pondrak::Atom argv[1] = { pondrak::nullObjectAtom };
        *kept = static_cast<ServerSocketObject*>(
            api::display::objectOfAtom(core->events().apiClass(ApiClass::ServerSocket)->construct(0, argv)));
        core->events().addListener(kept->get(), text("connect"), scripts.function(core, "onServerConnect"), false, 0, false);
        core->events().addListener(kept->get(), text("close"), scripts.function(core, "onFileEvent"), false, 0, false);
        return kept->get();
    }

    std::unique_ptr<grumel::GCRootedMember<ServerSocketObject>> kept;
};

TEST_F(ScriptServerSockets, StateAndArgumentErrorsAnswerWithTheirNumbers)
{
    struct Case {
        const char* what;
        // Runs until its first throwing call. Any setup calls before the one under test therefore
        // have to succeed.
        std::function<void(ServerSocketObject*)> call;
        int32_t error;
    };
    const Case cases[] = {
        { "port above 65535", [&](ServerSocketObject* s) { s->internalBind(65536, text("127.0.0.1")); }, 2003 },
        { "negative port", [&](ServerSocketObject* s) { s->internalBind(-1, text("127.0.0.1")); }, 2003 },
        { "a host name", [&](ServerSocketObject* s) { s->internalBind(0, text("localhost")); }, 2004 },
        { "not an address", [&](ServerSocketObject* s) { s->internalBind(0, text("1.2.3.4.5")); }, 2004 },
        { "an address of another machine", [&](ServerSocketObject* s) { s->internalBind(0, text("192.0.2.1")); }, 2002 },
        { "listen before bind", [](ServerSocketObject* s) { s->internalListen(0); }, 2002 },
        { "close before bind", [](ServerSocketObject* s) { s->internalClose(); }, 2002 },
        { "second bind", [&](ServerSocketObject* s) {
             s->internalBind(0, text("127.0.0.1"));
             s->internalBind(0, text("127.0.0.1"));
         }, 2002 },
        { "bind after close", [&](ServerSocketObject* s) {
             s->internalBind(0, text("127.0.0.1"));
             s->internalClose();
             // Closing is final: a closed socket can't be bound again.
             s->internalBind(0, text("127.0.0.1"));
         }, 2002 },
        { "close twice", [&](ServerSocketObject* s) {
             s->internalBind(0, text("127.0.0.1"));
             s->internalClose();
             s->internalClose();
         }, 2002 },
        { "negative backlog", [&](ServerSocketObject* s) {
             s->internalBind(0, text("127.0.0.1"));
             // The bind comes first because listening unbound would answer 2002 before the backlog
             // mattered.
             s->internalListen(-1);
         }, 2006 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { c.call(server()); }), c.error) << c.what << ": " << lastMessage;
    // Checked once after the loop, this covers every case, including the two that close a bound
    // socket successfully.
    EXPECT_FALSE(traced("close")) << "close() sends no event";
}

TEST_F(ScriptServerSockets, BoundSocketReportsItsAddressAndTheWildcardForAnEmptyOne)
{
    struct Case {
        const char* address;
        const char* expected;
    };
    // The empty address binds the IPv4 wildcard. The last row needs a machine with IPv6 loopback.
    const Case cases[] = { { "127.0.0.1", "127.0.0.1" }, { "", "0.0.0.0" }, { "::1", "::1" } };
    for (const Case& c : cases) {
        std::string address;
        int32_t port = 0;
        // Each flag starts at the opposite of what is expected, so one that is never written fails
        // its check.
        bool bound = false, listening = false, afterClose = true;
        ASSERT_EQ(errorOf([&] {
            ServerSocketObject* s = server();
            s->internalBind(0, text(c.address));
            s->internalListen(0);
            bound = s->internalBound();
            listening = s->internalListening();
            // Address and port are read before the close, which resets them to null and 0.
            address = PlayerAvmCore::utf8(s->get_localAddress());
            port = s->get_localPort();
            s->internalClose();
            afterClose = s->internalBound() || s->internalListening() || s->get_localAddress() || s->get_localPort();
        }),
            0)
            << c.address << ": " << lastMessage;
        EXPECT_TRUE(bound && listening) << c.address;
        EXPECT_EQ(address, c.expected);
        EXPECT_GT(port, 0) << c.address;
        EXPECT_FALSE(afterClose) << c.address;
    }
}

TEST_F(ScriptServerSockets, AcceptedClientIsEchoedThroughTheConnectEventsSocket)
{
    int32_t port = 0;
    ASSERT_EQ(errorOf([&] {
        ServerSocketObject* s = server();
        s->internalBind(0, text("127.0.0.1"));
        s->internalListen(4);
        port = s->get_localPort();
    }),
        0)
        << lastMessage;
    ASSERT_GT(port, 0);

    std::string command = std::string(GLIMT_TEST_PYTHON) + " " + GLIMT_PLAYER_TEST_DIR + "/server_socket_client.py "
        + std::to_string(port) + " greetings";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    // Written by the reader thread and polled by the test thread. The answer string is not atomic,
    // so it is read only after the join.
    std::atomic<bool> answered { false };
    std::string answer;
    // fgets blocks until the client prints a line or exits, while this thread has to keep pumping
    // events for the echo to happen. The flag is set on end of file too, leaving the answer empty.
    std::thread reader([&] {
        char line[64] = {};
        if (std::fgets(line, sizeof line, pipe))
            answer = line;
        answered = true;
    });

    ASSERT_TRUE(pumpUntil([&] { return traced("connect"); }));
    // Rooted because the socket is used across several separate script entries.
    grumel::GCRootedMember<SocketObject> accepted(core->gc());
    core->runNative([&] { accepted = dynamic_cast<SocketObject*>(scripts.function(core, "acceptedSocket")); });
    ASSERT_NE(accepted.get(), nullptr);
    bool connected = false;
    ASSERT_EQ(errorOf([&] { connected = accepted->get_connected(); }), 0) << lastMessage;
    EXPECT_TRUE(connected);

    std::string received;
    // TCP may deliver the nine bytes of "greetings" in pieces, so each turn appends what is
    // available, for example 4 and then 5.
    ASSERT_TRUE(pumpUntil([&] {
        errorOf([&] {
            uint32_t available = accepted->get_bytesAvailable();
            if (available)
                received += PlayerAvmCore::utf8(accepted->readUTFBytes(available));
        });
        return received.size() >= 9;
    }));
    EXPECT_EQ(received, "greetings");
    ASSERT_EQ(errorOf([&] {
        accepted->writeUTFBytes(text(received.c_str()));
        accepted->flush();
    }),
        0)
        << lastMessage;
    bool finished = pumpUntil([&] { return answered.load(); });
    // Without an answer in time, closing the accepted socket ends the connection the client may be
    // waiting on, so that the join below can return.
    if (!finished)
        errorOf([&] { accepted->internalClose(); });
    // The join precedes pclose because the thread reads from the pipe.
    reader.join();
    pclose(pipe);
    EXPECT_EQ(answer, "greetings\n");
    EXPECT_EQ(errorOf([&] { kept->get()->internalClose(); }), 0) << lastMessage;
    EXPECT_FALSE(traced("close"));
}

// Content of another sandbox may not make one.
class RemoteServerSockets : public ScriptNetworkTest {
protected:
    // The http address puts this content outside the application sandbox, the one difference from
    // the fixture above that matters here.
    RemoteServerSockets()
        : ScriptNetworkTest("http://example.com/servers.zkt")
    {
    }
};

TEST_F(RemoteServerSockets, ConstructionOutsideTheApplicationSandboxIsASecurityError)
{
    pondrak::Atom argv[1] = { pondrak::nullObjectAtom };
    // The constructor itself throws, so no socket object is needed to see the error.
    EXPECT_EQ(errorOf([&] { core->events().apiClass(ApiClass::ServerSocket)->construct(0, argv); }), 3205) << lastMessage;
}

} // namespace
} // namespace player::testing
