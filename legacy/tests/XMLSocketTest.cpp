// Class 400, the legacy XMLSocket, over a transport the test drives and a clock it sets: what connect
// accepts, the time-outs that decide when a failure is heard, the messages cut from what arrives
// under each content version, what send writes, and closing.
#include "LegacyTestPlayer.h"

#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/XMLSocket.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace legacytest;

namespace {

// What the socket objects heard, one line per call: the event and its arguments' texts.
std::vector<std::string> g_heard;
const char* const kEvents[] = { "onConnect", "onData", "onClose" };

void hear(NativeCallInfo& call)
{
    std::string line = kEvents[call.methodId];
    for (int32_t i = 0; i < call.argc; ++i)
        line += " " + textOfValue(call.player, call.args[i]);
    g_heard.push_back(line);
}

// One attempt the test drives: what was written, whether it is connected and whether it was closed.
class DrivenChannel : public XMLSocketChannel {
public:
    explicit DrivenChannel(XMLSocketEvents& heardBy)
        : events(&heardBy)
    {
    }
    bool connected() const override { return isConnected && !closed; }
    void write(const std::string& bytes) override { written += bytes; }
    void close() override { closed = true; }

    XMLSocketEvents* events;
    bool isConnected { false };
    bool closed { false };
    std::string written;
};

// The player's side of the sockets: hosts it refuses, the attempts it opened (their channels stay
// readable after their connection let go of them) and permissions decided at once when asked.
class DrivenTransport : public XMLSocketTransport {
public:
    std::string movieHost() const override { return "movie.example"; }
    bool mayReach(const std::string& host) const override { return host != "barred.example"; }
    std::unique_ptr<XMLSocketChannel> open(const std::string& host, int32_t port, XMLSocketEvents& events) override
    {
        opened.push_back(host + ":" + std::to_string(port));
        if (host == "unlisted.example")
            return nullptr;
        auto channel = std::make_unique<DrivenChannel>(events);
        channels.push_back(channel.get());
        if (refuseAtOnce)
            events.socketAllowed(false);
        return channel;
    }
    DrivenChannel& last() { return *channels.back(); }
    // The last attempt allowed and connected.
    void connectLast()
    {
        last().events->socketAllowed(true);
        last().isConnected = true;
        last().events->socketConnected(true);
    }

    bool refuseAtOnce { false };
    std::vector<std::string> opened;
    std::vector<DrivenChannel*> channels;
};

class ClockPlayer : public TestPlayer {
public:
    explicit ClockPlayer(int version = 10)
        : TestPlayer(version)
    {
        setXMLSocketTransport(&transport);
        g_heard.clear();
    }
    ~ClockPlayer() override { setXMLSocketTransport(nullptr); }
    int64_t playerTimeMs() const override { return now; }

    // A socket object that hears its events.
    ScriptObject* socket()
    {
        ScriptObject* made = newScriptObject(0);
        for (int64_t i = 0; i < 3; ++i)
            made->setVariableByName(kEvents[i], object(newNativeFunction(hear, i)), 0);
        return made;
    }
    ScriptAtom connect(ScriptObject* self, std::vector<ScriptAtom> args) { return invoke(xmlSocketNatives, 0, object(self), std::move(args)); }
    // Moves the clock on and runs the tick's pump.
    void advance(int64_t ms)
    {
        now += ms;
        pumpXMLSockets();
    }

    DrivenTransport transport;
    int64_t now { 1000 };
};

TEST(LegacyXMLSocket, ConnectChecksItsArgumentsAndTheHost)
{
    struct Case {
        const char* name;
        std::vector<const char*> host;
        double port;
        bool started;
        const char* opened;
    };
    const Case cases[] = {
        { "named host", { "lab.example" }, 1024, true, "lab.example:1024" },
        { "null host: the movie's domain", { nullptr }, 1024, true, "movie.example:1024" },
        { "empty host: the movie's domain", { "" }, 80, true, "movie.example:80" },
        { "highest port", { "lab.example" }, 65535, true, "lab.example:65535" },
        { "port 65536", { "lab.example" }, 65536, false, nullptr },
        { "port 0", { "lab.example" }, 0, false, nullptr },
        { "negative port", { "lab.example" }, -80, false, nullptr },
        { "port NaN", { "lab.example" }, std::nan(""), false, nullptr },
        { "host the sandbox refuses", { "barred.example" }, 1024, false, nullptr },
        { "one argument", {}, 1024, false, nullptr },
    };
    for (const Case& c : cases) {
        ClockPlayer player;
        ScriptObject* self = player.socket();
        std::vector<ScriptAtom> args;
        if (!c.host.empty())
            args = { c.host[0] ? player.string(c.host[0]) : ScriptAtom(), player.number(c.port) };
        else
            args = { player.number(c.port) };
        EXPECT_EQ(player.connect(self, args).isTrue(), c.started) << c.name;
        if (c.opened)
            EXPECT_EQ(player.transport.opened, std::vector<std::string> { c.opened }) << c.name;
        else
            EXPECT_TRUE(player.transport.opened.empty()) << c.name;
        EXPECT_EQ(self->kind, c.started ? kKindXMLSocketPending : kKindObject) << c.name;
    }
    // An object that holds other native data is no socket.
    ClockPlayer player;
    ScriptObject* taken = player.socket();
    taken->kind = kKindLoadVars;
    EXPECT_FALSE(player.connect(taken, { player.string("lab.example"), player.number(1024) }).isTrue());
    EXPECT_TRUE(player.raisedErrors().empty());
}

TEST(LegacyXMLSocket, WithoutThePlayersSocketsConnectIsReportedNotBuilt)
{
    TestPlayer player;
    ScriptObject* self = player.newScriptObject(0);
    player.invoke(xmlSocketNatives, 0, player.object(self), { player.string("lab.example"), player.number(1024) });
    ASSERT_EQ(player.raisedErrors().size(), 1u);
    EXPECT_EQ(player.raisedErrors()[0].number, 1001);
    EXPECT_EQ(player.raisedErrors()[0].name, "XMLSocket.connect");
    // Sending and closing without a socket do nothing.
    player.invoke(xmlSocketNatives, 1, player.object(self), { player.string("x") });
    player.invoke(xmlSocketNatives, 2, player.object(self));
    EXPECT_EQ(player.raisedErrors().size(), 1u);
}

// A success is heard at once; a failure (refused permission, refused connection) only once the
// object's "timeout" has passed, limited to 250..600000 ms (20000 without one); a host the player's
// socket host list leaves out at once.
TEST(LegacyXMLSocket, FailuresAreHeardWhenTheTimeOutExpires)
{
    struct Case {
        const char* name;
        const char* timeout;
        int64_t expiresAfter;
    };
    const Case cases[] = {
        { "no timeout", nullptr, 20000 },
        { "100 raised to 250", "100", 250 },
        { "ten million lowered to 600000", "10000000", 600000 },
        { "3000", "3000", 3000 },
    };
    for (const Case& c : cases) {
        ClockPlayer player;
        ScriptObject* self = player.socket();
        if (c.timeout)
            self->setVariableByName("timeout", player.string(c.timeout), 0);
        ASSERT_TRUE(player.connect(self, { player.string("lab.example"), player.number(1024) }).isTrue());
        player.transport.last().events->socketAllowed(true);
        EXPECT_EQ(self->kind, kKindXMLSocket);
        player.transport.last().events->socketConnected(false);
        player.advance(c.expiresAfter);
        EXPECT_TRUE(g_heard.empty()) << c.name;
        player.advance(1);
        EXPECT_EQ(g_heard, std::vector<std::string> { "onConnect false" }) << c.name;
        EXPECT_TRUE(player.transport.last().closed) << c.name;
        EXPECT_EQ(player.xmlSockets().pendingConnects(), 0u) << c.name;
    }

    ClockPlayer player;
    ScriptObject* self = player.socket();
    player.connect(self, { player.string("lab.example"), player.number(1024) });
    player.transport.connectLast();
    EXPECT_EQ(g_heard, std::vector<std::string> { "onConnect true" });
    player.advance(30000);
    EXPECT_EQ(g_heard.size(), 1u);

    // A refused permission, whether decided at once or later: the object is plain again.
    for (bool atOnce : { true, false }) {
        g_heard.clear();
        player.transport.refuseAtOnce = atOnce;
        ScriptObject* refused = player.socket();
        ASSERT_TRUE(player.connect(refused, { player.string("lab.example"), player.number(1024) }).isTrue());
        if (!atOnce)
            player.transport.last().events->socketAllowed(false);
        EXPECT_EQ(refused->kind, kKindObject);
        EXPECT_TRUE(player.transport.last().closed);
        EXPECT_TRUE(g_heard.empty());
        player.advance(20001);
        EXPECT_EQ(g_heard, std::vector<std::string> { "onConnect false" }) << atOnce;
    }
    player.transport.refuseAtOnce = false;

    // An attempt that never answers times out, and what comes afterwards is not heard.
    g_heard.clear();
    ScriptObject* silent = player.socket();
    player.connect(silent, { player.string("lab.example"), player.number(1024) });
    DrivenChannel& waiting = player.transport.last();
    player.advance(20001);
    EXPECT_EQ(g_heard, std::vector<std::string> { "onConnect false" });
    EXPECT_TRUE(waiting.closed);

    g_heard.clear();
    ScriptObject* unlisted = player.socket();
    EXPECT_TRUE(player.connect(unlisted, { player.string("unlisted.example"), player.number(1024) }).isTrue());
    EXPECT_EQ(g_heard, std::vector<std::string> { "onConnect false" });
    EXPECT_EQ(player.xmlSockets().pendingConnects(), 0u);
}

// Messages end at each zero byte, whatever the reads that carried them; from content version 6 a
// byte-order mark selects UTF-16, below it the bytes are the text.
TEST(LegacyXMLSocket, MessagesAreCutAtZeroBytesAndDecodedByVersion)
{
    struct Case {
        int version;
        std::vector<std::string> reads;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        { 10, { std::string("a\0b\0", 4) }, { "onData a", "onData b" } },
        { 10, { "<lab", std::string("/>\0", 3) }, { "onData <lab/>" } },
        { 10, { std::string("\xFF\xFE" "A\0", 4) }, { "onData A" } },
        { 10, { std::string("\xFE\xFF\x30\x42\0", 5) }, { "onData \xE3\x81\x82" } },
        { 5, { std::string("\xFF\xFE" "A\0", 4) }, { "onData \xFF\xFE" "A" } },
        { 10, { std::string("caf\xC3\xA9\0", 6) }, { "onData caf\xC3\xA9" } },
        { 10, { std::string("\0\0", 2) }, { "onData ", "onData " } },
        { 10, { "unfinished" }, {} },
    };
    for (const Case& c : cases) {
        ClockPlayer player(c.version);
        ScriptObject* self = player.socket();
        player.connect(self, { player.string("lab.example"), player.number(1024) });
        player.transport.connectLast();
        g_heard.clear();
        for (const std::string& read : c.reads)
            player.transport.last().events->socketData(reinterpret_cast<const uint8_t*>(read.data()), read.size());
        EXPECT_EQ(g_heard, c.heard) << c.version << " " << c.reads[0];
    }
}

TEST(LegacyXMLSocket, SendWritesOneZeroTerminatedMessageOfItsArguments)
{
    ClockPlayer player;
    ScriptObject* self = player.socket();
    // Nothing is written before the socket is connected.
    player.invoke(xmlSocketNatives, 1, player.object(self), { player.string("early") });
    player.connect(self, { player.string("lab.example"), player.number(1024) });
    player.invoke(xmlSocketNatives, 1, player.object(self), { player.string("early") });
    player.transport.connectLast();
    player.invoke(xmlSocketNatives, 1, player.object(self), { player.string("x"), player.number(1) });
    player.invoke(xmlSocketNatives, 1, player.object(self), {});
    player.invoke(xmlSocketNatives, 1, player.object(self), { player.string("<a b=\"c\"/>") });
    EXPECT_EQ(player.transport.last().written, std::string("x1\0\0<a b=\"c\"/>\0", 15));
}

// close lets the socket go quietly; the peer closing is heard; a handler that closes ends the
// delivery of what is left; a message past the limit ends the connection.
TEST(LegacyXMLSocket, ClosingEndsWhatTheObjectHears)
{
    ClockPlayer player;
    ScriptObject* self = player.socket();
    player.connect(self, { player.string("lab.example"), player.number(1024) });
    player.transport.connectLast();
    DrivenChannel& first = player.transport.last();
    XMLSocketEvents* events = first.events;
    g_heard.clear();
    events->socketClosed();
    EXPECT_EQ(g_heard, std::vector<std::string> { "onClose" });

    g_heard.clear();
    player.invoke(xmlSocketNatives, 2, player.object(self));
    EXPECT_TRUE(first.closed);
    events->socketData(reinterpret_cast<const uint8_t*>("late\0"), 5);
    events->socketClosed();
    EXPECT_TRUE(g_heard.empty());
    EXPECT_EQ(self->kind, kKindXMLSocket);
    player.advance(1);

    // An attempt still waiting for the server's permission is no socket yet: close leaves it.
    player.connect(self, { player.string("lab.example"), player.number(1024) });
    player.invoke(xmlSocketNatives, 2, player.object(self));
    EXPECT_FALSE(player.transport.last().closed);
    player.transport.connectLast();
    EXPECT_EQ(g_heard, std::vector<std::string> { "onConnect true" });
    player.invoke(xmlSocketNatives, 2, player.object(self));
    EXPECT_TRUE(player.transport.last().closed);

    // A handler of the first message closes the socket: the second is not delivered.
    player.connect(self, { player.string("lab.example"), player.number(1024) });
    player.transport.connectLast();
    g_heard.clear();
    self->setVariableByName("onData", player.object(player.newNativeFunction([](NativeCallInfo& call) {
        g_heard.push_back("closing");
        NativeCallInfo close { call.player, nullptr, 0, nullptr, false, ScriptAtom(), call.thisValue, 2, 0, nullptr };
        xmlSocketNatives(close);
    }, 0)), 0);
    player.transport.last().events->socketData(reinterpret_cast<const uint8_t*>("one\0two\0"), 8);
    EXPECT_EQ(g_heard, std::vector<std::string> { "closing" });
    EXPECT_TRUE(player.transport.last().closed);
}

TEST(LegacyXMLSocket, AMessagePastTheLimitEndsTheConnection)
{
    ClockPlayer player;
    ScriptObject* self = player.socket();
    player.connect(self, { player.string("lab.example"), player.number(1024) });
    player.transport.connectLast();
    g_heard.clear();
    std::string block(1 << 20, 'x');
    DrivenChannel& channel = player.transport.last();
    for (int i = 0; i < 16; ++i)
        channel.events->socketData(reinterpret_cast<const uint8_t*>(block.data()), block.size());
    EXPECT_TRUE(g_heard.empty());
    channel.events->socketData(reinterpret_cast<const uint8_t*>("y"), 1);
    EXPECT_EQ(g_heard, std::vector<std::string> { "onClose" });
    EXPECT_TRUE(channel.closed);
}

} // namespace
