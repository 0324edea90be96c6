// Socket against a Python echo peer on a free loopback port (socket_echo_peer.py, beside this
// test): the connect checks, the typed writes echoed back through the readers, partial reads,
// and the connect, socketData, close and ioError events.

#include "player/library/LibraryNatives.h"
#include "player/security/SecurityContext.h"
#include "player/tests/ScriptNetworkTest.h"
#include "vm/core/String.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include "gc/GCRootedMember.h"
#include "tests/support/LoopbackPort.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace player::testing {
namespace {

using api::display::ApiClass;

// The echo peer: started by the constructor, which reads its port and process; ended and reaped
// by the destructor, since a peer that no client reached would wait out its time for one.
class EchoPeer {
public:
    explicit EchoPeer(const std::string& arguments = "")
    {
        // Started by exec, the peer is popen's own child: its process stays ours until reaped.
        std::string command = "exec " + std::string(GLIMT_TEST_PYTHON) + " " + GLIMT_PLAYER_TEST_DIR + "/socket_echo_peer.py " + arguments;
        m_pipe = popen(command.c_str(), "r");
        char line[32] = {};
        if (m_pipe && std::fgets(line, sizeof line, m_pipe) && std::sscanf(line, "%d %d", &port, &m_process) != 2)
            m_process = 0;
    }
    ~EchoPeer()
    {
        if (m_process > 0)
            ::kill(m_process, SIGTERM);
        if (m_pipe)
            pclose(m_pipe);
    }
    int port { 0 };

private:
    FILE* m_pipe { nullptr };
    int m_process { 0 };
};

class ScriptSockets : public ScriptNetworkTest {
protected:
    explicit ScriptSockets(const char* movieUrl = "app:/sockets.zkt")
        : ScriptNetworkTest(movieUrl)
    {
    }
    void TearDown() override
    {
        kept.reset();
        ScriptNetworkTest::TearDown();
    }
    // A new Socket kept across script entries; within a script entry.
    SocketObject* socket(const char* listener = "onFileEvent")
    {
        pondrak::Atom argv[1] = { pondrak::nullObjectAtom };
        kept = std::make_unique<grumel::GCRootedMember<SocketObject>>(core->gc());
        *kept = static_cast<SocketObject*>(
            api::display::objectOfAtom(core->events().apiClass(ApiClass::Socket)->construct(0, argv)));
        for (const char* type : { "connect", "socketData", "close" })
            core->events().addListener(kept->get(), core->internStringLatin1(type), scripts.function(core, listener), false, 0, false);
        for (const char* type : { "ioError", "securityError" })
            core->events().addListener(kept->get(), core->internStringLatin1(type), scripts.function(core, "onFileError"), false, 0, false);
        return kept->get();
    }

    std::unique_ptr<grumel::GCRootedMember<SocketObject>> kept;
};

TEST_F(ScriptSockets, ConnectChecksAndAnInvalidSocketAnswerWithTheirErrors)
{
    struct Case {
        const char* what;
        std::function<void(SocketObject*)> call;
        int32_t error;
    };
    const Case cases[] = {
        { "port 65536", [&](SocketObject* s) { s->internalConnect(text("127.0.0.1"), 65536); }, 2003 },
        { "port -1", [&](SocketObject* s) { s->internalConnect(text("127.0.0.1"), -1); }, 2003 },
        { "close of a fresh socket", [](SocketObject* s) { s->internalClose(); }, 2002 },
        { "read without a connection", [](SocketObject* s) { s->readInt(); }, 2002 },
        { "write without a connection", [](SocketObject* s) { s->writeInt(1); }, 2002 },
        { "bytesAvailable without a connection", [](SocketObject* s) { s->get_bytesAvailable(); }, 2002 },
        { "flush without a connection", [](SocketObject* s) { s->flush(); }, 2002 },
        { "null value before the link test", [](SocketObject* s) { s->writeUTF(nullptr); }, 2007 },
        { "null charSet before the link test", [](SocketObject* s) { s->readMultiByte(1, nullptr); }, 2007 },
        { "bad endian", [&](SocketObject* s) { s->set_endian(text("middle")); }, 2008 },
        { "bad object encoding", [](SocketObject* s) { s->set_objectEncoding(1); }, 2008 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { c.call(socket()); }), c.error) << c.what << ": " << lastMessage;
    // Port 65535 passes the checks; close right after connect finds the link.
    EXPECT_EQ(errorOf([&] {
        SocketObject* s = socket();
        s->internalConnect(text("127.0.0.1"), 65535);
        s->internalClose();
    }),
        0)
        << lastMessage;
}

TEST_F(ScriptSockets, TypedWritesComeBackFromTheEchoPeer)
{
    EchoPeer peer;
    ASSERT_GT(peer.port, 0);
    ASSERT_EQ(errorOf([&] { socket()->internalConnect(text("127.0.0.1"), peer.port); }), 0) << lastMessage;
    ASSERT_TRUE(pumpUntil("connect"));
    SocketObject* s = kept->get();
    // Content after version 12 hears output progress.
    player->setContentVersion(13);
    scripts.listen(core, s, "outputProgress", "onDescribedEvent");
    bool connected = false;
    ASSERT_EQ(errorOf([&] {
        connected = s->get_connected();
        s->writeBoolean(true);
        s->writeByte(-2);
        s->writeShort(0x12345);
        s->writeInt(-3);
        s->writeUnsignedInt(0xCAFEBABE);
        s->writeFloat(2.5);
        s->writeDouble(-0.125);
        s->writeUTF(text("echo"));
        s->set_endian(text("littleEndian"));
        s->writeInt(0x01020304);
        s->writeObject(core->intToAtom(7));
        s->flush();
    }),
        0)
        << lastMessage;
    EXPECT_TRUE(connected);
    const uint32_t expected = 1 + 1 + 2 + 4 + 4 + 4 + 8 + 6 + 4 + 2;
    uint32_t available = 0;
    for (int round = 0; round < 3000 && available < expected; ++round) {
        ASSERT_TRUE(pumpUntil("socketData"));
        errorOf([&] { available = s->get_bytesAvailable(); });
    }
    ASSERT_EQ(available, expected);
    // What was written went out: nothing is pending of the bytes written so far.
    EXPECT_TRUE(traced("[OutputProgressEvent type=\"outputProgress\" bubbles=false cancelable=false eventPhase=2 bytesPending=0 bytesTotal="
        + std::to_string(expected) + "]"))
        << ::testing::PrintToString(platform.traceLines);
    bool flag = false;
    int32_t byte = 0, shortValue = 0, intValue = 0, little = 0;
    uint32_t unsignedValue = 0;
    double floatValue = 0, doubleValue = 0;
    std::string utf, object;
    ASSERT_EQ(errorOf([&] {
        s->set_endian(text("bigEndian"));
        flag = s->readBoolean();
        byte = s->readByte();
        shortValue = s->readShort();
        intValue = s->readInt();
        unsignedValue = s->readUnsignedInt();
        floatValue = s->readFloat();
        doubleValue = s->readDouble();
        utf = PlayerAvmCore::utf8(s->readUTF());
        s->set_endian(text("littleEndian"));
        little = s->readInt();
        object = PlayerAvmCore::utf8(core->atomToString(s->readObject()));
    }),
        0)
        << lastMessage;
    EXPECT_TRUE(flag);
    EXPECT_EQ(byte, -2);
    EXPECT_EQ(shortValue, 0x2345);
    EXPECT_EQ(intValue, -3);
    EXPECT_EQ(unsignedValue, 0xCAFEBABEu);
    EXPECT_EQ(floatValue, 2.5);
    EXPECT_EQ(doubleValue, -0.125);
    EXPECT_EQ(utf, "echo");
    EXPECT_EQ(little, 0x01020304);
    EXPECT_EQ(object, "7");

    // Three bytes there, four asked: EOFError 2030, and nothing is consumed. Content of version 12
    // hears no output progress.
    player->setContentVersion(12);
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] {
        s->writeByte(1);
        s->writeByte(2);
        s->writeByte(3);
        s->flush();
    }),
        0);
    available = 0;
    for (int round = 0; round < 3000 && available < 3; ++round) {
        core->runNative([&] { foundation::serviceNetworkOperations(player->asyncHandle()); });
        errorOf([&] { available = s->get_bytesAvailable(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(available, 3u);
    EXPECT_TRUE(std::none_of(platform.traceLines.begin(), platform.traceLines.end(),
        [](const std::string& line) { return line.find("outputProgress") != std::string::npos; }))
        << ::testing::PrintToString(platform.traceLines);
    EXPECT_EQ(errorOf([&] { s->readInt(); }), 2030);
    uint32_t first = 0;
    ASSERT_EQ(errorOf([&] {
        available = s->get_bytesAvailable();
        first = s->readUnsignedByte();
    }),
        0);
    EXPECT_EQ(available, 3u);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(errorOf([&] { s->internalClose(); }), 0);
}

TEST_F(ScriptSockets, APeerThatClosesSendsCloseAndAClosedPortAnIOError)
{
    {
        EchoPeer peer("close-after 2");
        ASSERT_GT(peer.port, 0);
        ASSERT_EQ(errorOf([&] {
            SocketObject* s = socket();
            s->internalConnect(text("127.0.0.1"), peer.port);
        }),
            0)
            << lastMessage;
        ASSERT_TRUE(pumpUntil("connect"));
        ASSERT_EQ(errorOf([&] {
            kept->get()->writeShort(9);
            kept->get()->flush();
        }),
            0);
        EXPECT_TRUE(pumpUntil("close"));
        bool connected = true;
        EXPECT_EQ(errorOf([&] { connected = kept->get()->get_connected(); }), 0);
        EXPECT_FALSE(connected);
    }
    glimt::testing::RefusingLoopbackPort closed;
    ASSERT_NE(closed.port(), 0);
    ASSERT_EQ(errorOf([&] { socket()->internalConnect(text("127.0.0.1"), closed.port()); }), 0) << lastMessage;
    EXPECT_TRUE(pumpUntil("ioError 2031"));
}

// A connection attempt that neither connects nor fails ends at its time-out (at least 250 ms,
// on the player's clock): application content hears "ioError" 2031. An attempt that connects
// stops its timer, and nothing follows at the time-out.
TEST_F(ScriptSockets, AnAttemptThatHangsEndsAtItsTimeout)
{
    // A listener with a full accept queue: the kernel drops further connection requests, so
    // the next attempt hangs.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    int hanging = ntohs(address.sin_port);
    std::vector<int> fillers;
    for (int i = 0; i < 2; ++i) {
        int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(filler);
    }
    auto connect = [&](int port, uint32_t timeout) {
        ASSERT_EQ(errorOf([&] {
            SocketObject* s = socket();
            s->set_timeout(timeout);
            pondrak::Toplevel* toplevel = core->toplevel();
            pondrak::Atom argv[] = { s->toAtom(), text("127.0.0.1")->toAtom(), core->intToAtom(port) };
            toplevel->callFunction(toplevel->getPublicProperty(s->toAtom(), text("connect")), 2, argv);
        }),
            0)
            << lastMessage;
    };
    // The player's clock moves on by steps of 50 ms, the timers and the network served at each.
    auto advance = [&](int32_t milliseconds) {
        int32_t end = platform.time() + milliseconds;
        while (platform.time() < end) {
            platform.setTime(platform.time() + 50);
            core->runNative([&] { core->runIntervalTimers(); });
            pumpUntil([] { return true; });
        }
    };

    connect(hanging, 100);
    advance(200);
    EXPECT_FALSE(traced("ioError 2031")) << "the timeout is at least 250 ms";
    advance(100);
    EXPECT_TRUE(traced("ioError 2031"));
    EXPECT_FALSE(traced("connect"));

    EchoPeer peer;
    ASSERT_GT(peer.port, 0);
    platform.traceLines.clear();
    connect(peer.port, 250);
    ASSERT_TRUE(pumpUntil("connect"));
    advance(600);
    EXPECT_FALSE(traced("ioError 2031"));
    // Closed here, so that the peer ends at once.
    EXPECT_EQ(errorOf([&] { kept->get()->internalClose(); }), 0) << lastMessage;
    for (int filler : fillers)
        ::close(filler);
    ::close(listener);
}

// A movie of the local-with-file sandbox may not use sockets.
class LocalFileSockets : public ScriptSockets {
protected:
    LocalFileSockets()
        : ScriptSockets("file:///tmp/glimt-sockets.zkt")
    {
    }
};

TEST_F(LocalFileSockets, AConnectIsRefusedWith2010)
{
    EchoPeer peer;
    ASSERT_GT(peer.port, 0);
    EXPECT_EQ(errorOf([&] { socket()->internalConnect(text("127.0.0.1"), peer.port); }), 2010);
    EXPECT_NE(lastMessage.find("not permitted to use sockets"), std::string::npos) << lastMessage;
    // The checks before it still come first.
    EXPECT_EQ(errorOf([&] { socket()->internalConnect(text("127.0.0.1"), 70000); }), 2003);
}

// A host that lets content use no network at all.
class SocketsOffHost final : public neturl::SecurityHost {
public:
    neturl::AllowNetworking allowNetworking() const override { return neturl::AllowNetworking::None; }
};

class SocketsWithoutNetworking : public ScriptSockets {
protected:
    SocketsWithoutNetworking()
        : ScriptSockets("http://lab.example/sockets.zkt")
    {
    }
    void beforeMovie() override { core->setSecurity(std::make_unique<PlayerSecurity>(&host)); }
    SocketsOffHost host;
};

TEST_F(SocketsWithoutNetworking, AConnectIsRefusedWith2146NamingTheCall)
{
    // Before the port check, even for a port out of range.
    for (int32_t port : { 80, 70000 }) {
        EXPECT_EQ(errorOf([&] { socket()->internalConnect(text("127.0.0.1"), port); }), 2146) << port;
        EXPECT_NE(lastMessage.find("cannot call Socket.connect because the HTML/container parameter allowNetworking has the value none"),
            std::string::npos)
            << lastMessage;
    }
}

} // namespace
} // namespace player::testing
