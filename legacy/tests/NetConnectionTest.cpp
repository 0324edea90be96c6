// The legacy NetConnection (class 2100): connect URLs completed against the movie's, the null
// connection, and a connection to nginx's RTMP module through the transport of net/connections:
// the connect answered, a call's result reaching its responder, close, and a server nobody
// listens on.
#include "ClipTestTree.h"

#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/NetConnection.h"
#include "host_ios/net/tests/PeerProcess.h"
#include "net/connections/tests/DiscoveryResponder.h"
#include "net/peer/adapter/tests/RtmfpTestServer.h"
#include "net/connections/tests/RtmpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace legacytest;

namespace {

enum : int64_t { kConnect = 0, kClose = 1, kCall = 2, kProxyType = 4, kUsingTLS = 5, kProtocol = 6, kNearID = 7,
    kFarID = 8, kNearNonce = 9, kFarNonce = 10, kInitialise = 200 };

// A movie served from example.com, whose security layer lets it reach any server.
class NetConnectionMovieHost : public NetConnectionHost {
public:
    std::string movieURL() const override { return url; }
    bool mayConnect(const std::string& server) override
    {
        asked.push_back(server);
        return allowed;
    }
    netconn::TransportOpener transportOpener() override { return opener; }
    std::vector<foundation::SocketAddress> proxyDiscoveryTargets() override { return discoveryTargets; }

    std::string url { "http://example.com/lab/movie.zkt" };
    bool allowed { true };
    std::vector<std::string> asked;
    netconn::TransportOpener opener;
    std::vector<foundation::SocketAddress> discoveryTargets;
};

// What the connection's handlers heard, one line each: the handler and the info's code, or the
// result's text.
std::vector<std::string> g_netHeard;

void hearNetEvent(NativeCallInfo& call)
{
    static const char* const kNames[] = { "onStatus", "onResult", "responder.onStatus", "System.onStatus", "serverHello" };
    std::string line = kNames[call.methodId];
    ScriptAtom code;
    ScriptObject* info = call.argc ? call.args[0].getObject() : nullptr;
    if (info && call.player->getMemberByName(info, "code", &code))
        line += " " + textOfValue(call.player, code);
    else if (call.argc)
        line += " " + textOfValue(call.player, call.args[0]);
    g_netHeard.push_back(line);
}

struct LegacyNetConnection : ::testing::Test {
    LegacyNetConnection()
    {
        player.setNetConnectionHost(&host);
        g_netHeard.clear();
    }
    ~LegacyNetConnection() override { player.setNetConnectionHost(nullptr); }

    ScriptObject* connection()
    {
        ScriptObject* made = player.newScriptObject(0);
        player.invoke(netConnectionNatives, kInitialise, ScriptAtom(), { player.object(made) });
        made->setVariableByName("onStatus", player.object(player.newNativeFunction(hearNetEvent, 0)), 0);
        return made;
    }
    ScriptObject* responder(bool hearsStatus)
    {
        ScriptObject* made = player.newScriptObject(0);
        made->setVariableByName("onResult", player.object(player.newNativeFunction(hearNetEvent, 1)), 0);
        if (hearsStatus)
            made->setVariableByName("onStatus", player.object(player.newNativeFunction(hearNetEvent, 2)), 0);
        return made;
    }
    ScriptAtom call(ScriptObject* self, int64_t method, std::vector<ScriptAtom> args = {})
    {
        return player.invoke(netConnectionNatives, method, player.object(self), std::move(args));
    }
    std::string text(const ScriptAtom& value)
    {
        if (value.getType() == kTypeUndefined)
            return "undefined";
        return textOfValue(&player, value);
    }
    // Runs the network step until the handlers heard count lines (or 10 s passed).
    // Network steps until done() holds or ten seconds pass; whether it holds.
    bool pumpUntil(const std::function<bool()>& done)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < until) {
            player.pumpNetConnections();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    bool stepUntilHeard(size_t count)
    {
        return pumpUntil([count] { return g_netHeard.size() >= count; });
    }

    TestPlayer player;
    NetConnectionMovieHost host;
};

// Connect URLs completed against the movie's URL, as the connection engine completes them.
TEST(LegacyNetConnectionURLs, ConnectURLsAreCompletedAgainstTheMovies)
{
    struct Case {
        const char* url;
        const char* base;
        const char* completed;
    };
    const Case cases[] = {
        { "rtmp://media.example.org/vod", "http://example.com/m/movie.zkt", "rtmp://media.example.org/vod" },
        { "rtmp:/vod/clip", "http://example.com/m/movie.zkt", "rtmp://example.com/vod/clip" },
        { "rtmp::1936/app", "http://example.com/m/movie.zkt", "rtmp://example.com:1936/app" },
        { "  RTMPT:/app", "http://example.com:8080/m/movie.zkt", "rtmpt://example.com/app" },
        { "rtmp:app", "http://example.com/m/movie.zkt", nullptr },
        { "rtmp:", "http://example.com/m/movie.zkt", nullptr },
        { "http:gateway.php", "http://example.com/m/movie.zkt", "http://example.com/m/gateway.php" },
        { "gateway.php", "http://example.com/m/movie.zkt", "http://example.com/m/gateway.php" },
        { "rtmp:/app", "file:///home/lab/movie.zkt", "rtmp://localhost/app" },
        { "http:gateway.php", "file:///home/lab/movie.zkt", nullptr },
    };
    for (const Case& c : cases) {
        std::string completed;
        bool resolved = resolveConnectURL(c.url, c.base, &completed);
        EXPECT_EQ(resolved, c.completed != nullptr) << c.url << " against " << c.base;
        if (c.completed && resolved)
            EXPECT_EQ(completed, c.completed) << c.url << " against " << c.base;
    }
}

// connect(null) is connected at once; the getters of a connection without a transport answer
// nothing; close reports the close; a URL that names no server fails at once; the peer-to-peer
// identity of a connection to a server is not built.
TEST_F(LegacyNetConnection, NullConnectionsAndURLsThatFail)
{
    ScriptObject* local = connection();
    EXPECT_EQ(local->kind, kKindConnection);
    EXPECT_EQ(text(player.member(local, "contentType")), "application/x-vdc");
    EXPECT_EQ(text(call(local, kConnect)), "undefined");
    ScriptAtom null;
    null.setNull();
    EXPECT_EQ(text(call(local, kConnect, { null })), "true");
    EXPECT_EQ(text(player.member(local, "isConnected")), "true");
    EXPECT_EQ(text(player.member(local, "uri")), "null");
    EXPECT_EQ(text(call(local, kProtocol)), "undefined");
    call(local, kClose);
    EXPECT_EQ(text(player.member(local, "isConnected")), "false");
    EXPECT_EQ(g_netHeard, (std::vector<std::string> { "onStatus NetConnection.Connect.Success", "onStatus NetConnection.Connect.Closed" }));

    g_netHeard.clear();
    ScriptObject* nowhere = connection();
    EXPECT_EQ(text(call(nowhere, kConnect, { player.string("rtmp:app") })), "false");
    host.allowed = false;
    EXPECT_EQ(text(call(nowhere, kConnect, { player.string("rtmp:/app") })), "false");
    EXPECT_EQ(host.asked, (std::vector<std::string> { "rtmp://example.com/app" }));
    EXPECT_EQ(g_netHeard, (std::vector<std::string> { "onStatus NetConnection.Connect.Failed", "onStatus NetConnection.Connect.Failed" }));
    EXPECT_TRUE(player.raisedErrors().empty());
    call(nowhere, kNearID);
    ASSERT_EQ(player.raisedErrors().size(), 1u);
    EXPECT_EQ(player.raisedErrors()[0].number, 1001);
    // An object that is not a net connection does not connect.
    ScriptObject* plain = player.newScriptObject(0);
    EXPECT_EQ(text(call(plain, kConnect, { player.string("rtmp://127.0.0.1/live") })), "undefined");
}

// Against nginx: the connect is answered with "NetConnection.Connect.Success"; a call of
// createStream with a responder gets the new stream's id through onResult; the getters tell the
// transport; close reports "NetConnection.Connect.Closed". A connection to a port nobody
// listens on ends in "NetConnection.Connect.Failed", which System.onStatus hears when the
// object has no onStatus.
TEST_F(LegacyNetConnection, ConnectsToNginxCallsItAndCloses)
{
    if (!netconn::testing::RtmpServer::isInstalled())
        GTEST_SKIP() << "nginx with its RTMP module is not installed";
    netconn::testing::RtmpServer server;
    ASSERT_TRUE(server.start()) << server.error();
    ScriptObject* made = connection();
    std::string url = "rtmp://127.0.0.1:" + std::to_string(server.port()) + "/live";
    EXPECT_EQ(text(call(made, kConnect, { player.string(url.c_str()) })), "true");
    EXPECT_EQ(text(player.member(made, "isConnected")), "false");
    ASSERT_TRUE(stepUntilHeard(1));
    EXPECT_EQ(g_netHeard[0], "onStatus NetConnection.Connect.Success");
    EXPECT_EQ(text(player.member(made, "isConnected")), "true");
    EXPECT_EQ(text(call(made, kProtocol)), "rtmp");
    EXPECT_EQ(text(call(made, kProxyType)), "none");
    EXPECT_EQ(text(call(made, kUsingTLS)), "false");

    call(made, kCall, { player.string("createStream"), player.object(responder(true)) });
    ASSERT_TRUE(stepUntilHeard(2));
    EXPECT_EQ(g_netHeard[1], "onResult 1");
    call(made, kClose);
    EXPECT_EQ(g_netHeard.back(), "onStatus NetConnection.Connect.Closed");
    EXPECT_EQ(text(player.member(made, "isConnected")), "false");
    player.pumpNetConnections();
    EXPECT_EQ(player.netConnections().size(), 0u);

    g_netHeard.clear();
    ScriptObject* system = player.member(player.globalObject(), "System").getObject();
    ASSERT_NE(system, nullptr);
    system->setVariableByName("onStatus", player.object(player.newNativeFunction(hearNetEvent, 3)), 0);
    ScriptObject* deaf = player.newScriptObject(0);
    player.invoke(netConnectionNatives, kInitialise, ScriptAtom(), { player.object(deaf) });
    glimt::testing::RefusingLoopbackPort refusing;
    std::string closed = "rtmp://127.0.0.1:" + std::to_string(refusing.port()) + "/live";
    EXPECT_EQ(text(call(deaf, kConnect, { player.string(closed.c_str()) })), "true");
    ASSERT_TRUE(stepUntilHeard(1));
    EXPECT_EQ(g_netHeard[0], "System.onStatus NetConnection.Connect.Failed");
}

// With "gpadZone" set a proxy on the local network is looked for first (here a discovery service
// on loopback): the one it names carries the connection, and the object's "gpadInfo" names the
// proxy. Without an answer and with "gpadOnly" the
// connection fails without trying the server.
TEST_F(LegacyNetConnection, ADiscoveredProxyCarriesTheConnectionAndIsNamed)
{
    if (!netconn::testing::RtmpServer::isInstalled())
        GTEST_SKIP() << "nginx with its RTMP module is not installed";
    netconn::testing::RtmpServer server;
    ASSERT_TRUE(server.start()) << server.error();
    using Answers = netconn::testing::DiscoveryResponder::Answers;
    struct Case {
        bool answering;
        Answers answers;
        bool only;
        const char* heard;
        const char* proxyIp;
    };
    // A host that answers with another request's transaction id names no proxy.
    const Case cases[] = {
        { true, Answers::ToTheRequest, false, "onStatus NetConnection.Connect.Success", "127.0.0.1" },
        { false, Answers::ToTheRequest, true, "onStatus NetConnection.Connect.Failed", nullptr },
        { true, Answers::ToAnotherRequest, true, "onStatus NetConnection.Connect.Failed", nullptr },
    };
    for (const Case& c : cases) {
        g_netHeard.clear();
        netconn::testing::DiscoveryResponder responder(
            c.answering ? "127.0.0.1:" + std::to_string(server.port()) : "", c.answers);
        host.discoveryTargets = { responder.target() };
        std::vector<std::string> attempts;
        host.opener = [&](const netconn::TransportAttempt& attempt) {
            attempts.push_back(attempt.host + ":" + std::to_string(attempt.port));
            return netconn::openSocketTransport(attempt);
        };
        ScriptObject* made = connection();
        made->setVariableByName("gpadZone", player.number(7), 0);
        made->setVariableByName("gpadWait", player.number(300), 0);
        if (c.only)
            made->setVariableByName("gpadOnly", player.boolean(true), 0);
        // The server named is nobody: only the proxy's address reaches nginx.
        EXPECT_EQ(text(call(made, kConnect, { player.string("rtmp://media.lan/live") })), "true");
        ASSERT_TRUE(stepUntilHeard(1)) << c.heard;
        EXPECT_EQ(g_netHeard[0], c.heard);
        EXPECT_GT(responder.requests(), 0);
        ScriptAtom info = player.member(made, "gpadInfo");
        if (c.proxyIp) {
            ASSERT_EQ(info.getType(), kTypeObject);
            EXPECT_EQ(text(player.member(info.getObject(), "ip")), c.proxyIp);
            EXPECT_EQ(text(player.member(info.getObject(), "port")), std::to_string(server.port()));
            EXPECT_EQ(attempts, std::vector<std::string>({ "127.0.0.1:" + std::to_string(server.port()) }));
        } else {
            EXPECT_EQ(text(info), "undefined");
            EXPECT_TRUE(attempts.empty());
        }
        call(made, kClose);
        player.pumpNetConnections();
    }
    host.opener = nullptr;
    host.discoveryTargets.clear();
}

void addServerNumbers(NativeCallInfo& call)
{
    double sum = 0;
    for (int32_t i = 0; i < call.argc; ++i)
        sum += call.player->toNumber(call.args[i]);
    call.result = call.player->newNumberAtom(sum);
}

// Against a Python peer written from the wire format (net/connections/tests/rtmp_peer.py): the
// connect command carries connect's further arguments; the server's call of the object's method
// runs it, one that expects an answer gets the method's result, and one of a path (a/b) is
// refused with "NetConnection.Call.Failed" however the object's members are named: a server
// calls the connection object's own methods alone. A call's result reaches its responder; a
// failed call goes to the responder's onStatus, or without one to the connection's.
TEST_F(LegacyNetConnection, ServerCallsReachOnlyTheObjectsMethodsAndAreAnswered)
{
    PeerProcess peer({ "/usr/bin/python3", std::string(GLIMT_RTMP_PEER_DIR) + "/rtmp_peer.py", "accept" }, "PORT ");
    ASSERT_GT(peer.port(), 0);
    ScriptObject* made = connection();
    made->setVariableByName("serverHello", player.object(player.newNativeFunction(hearNetEvent, 4)), 0);
    made->setVariableByName("serverAdd", player.object(player.newNativeFunction(addServerNumbers, 0)), 0);
    ScriptObject* a = player.newScriptObject(0);
    a->setVariableByName("b", player.object(player.newNativeFunction(hearNetEvent, 4)), 0);
    made->setVariableByName("a", player.object(a), 0);
    std::string url = "rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/app";
    EXPECT_EQ(text(call(made, kConnect, { player.string(url.c_str()), player.string("first"), player.number(7) })), "true");
    ASSERT_TRUE(stepUntilHeard(2));
    EXPECT_EQ(g_netHeard[0], "onStatus NetConnection.Connect.Success");
    EXPECT_EQ(g_netHeard[1], "serverHello hi");

    call(made, kCall, { player.string("echo"), player.object(responder(true)), player.string("back") });
    ASSERT_TRUE(stepUntilHeard(3));
    EXPECT_EQ(g_netHeard[2], "onResult back");
    call(made, kCall, { player.string("fail"), player.object(responder(true)) });
    ASSERT_TRUE(stepUntilHeard(4));
    EXPECT_EQ(g_netHeard[3], "responder.onStatus Call.Failed");
    call(made, kCall, { player.string("fail"), player.object(responder(false)) });
    ASSERT_TRUE(stepUntilHeard(5));
    EXPECT_EQ(g_netHeard[4], "onStatus Call.Failed");
    call(made, kCall, { player.string("whoami"), player.object(responder(true)) });
    ASSERT_TRUE(stepUntilHeard(6));
    EXPECT_EQ(g_netHeard[5], "onResult pong 16909060; 7 _result 5; 8 _error NetConnection.Call.Failed");
}

// A server that refuses the connect: the object hears the server's own info, is not connected,
// and hears the close when the server ends the connection (not a failure: the server answered).
TEST_F(LegacyNetConnection, ARefusedConnectReportsTheServersInfoThenTheClose)
{
    PeerProcess peer({ "/usr/bin/python3", std::string(GLIMT_RTMP_PEER_DIR) + "/rtmp_peer.py", "reject" }, "PORT ");
    ASSERT_GT(peer.port(), 0);
    ScriptObject* made = connection();
    std::string url = "rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/app";
    EXPECT_EQ(text(call(made, kConnect, { player.string(url.c_str()) })), "true");
    ASSERT_TRUE(stepUntilHeard(2));
    EXPECT_EQ(g_netHeard, (std::vector<std::string> { "onStatus NetConnection.Connect.Rejected", "onStatus NetConnection.Connect.Closed" }));
    EXPECT_EQ(text(player.member(made, "isConnected")), "false");
}

} // namespace

namespace {

// "rtmfp:" alone (in any case) connects without a server: the success comes from the
// connection's thread, the getters tell a peer-to-peer connection with a 64-digit peer ID and no
// server session, and close reports the close.
TEST_F(LegacyNetConnection, ServerlessPeerToPeerConnectSucceedsAndTellsItsPeerID)
{
    ScriptObject* peers = connection();
    EXPECT_EQ(text(call(peers, kConnect, { player.string("RTMFP:") })), "true");
    EXPECT_EQ(text(player.member(peers, "uri")), "RTMFP:");
    ASSERT_TRUE(stepUntilHeard(1));
    EXPECT_EQ(g_netHeard, (std::vector<std::string> { "onStatus NetConnection.Connect.Success" }));
    EXPECT_TRUE(host.asked.empty());
    EXPECT_EQ(text(player.member(peers, "isConnected")), "true");
    std::string nearID = text(call(peers, kNearID));
    EXPECT_EQ(nearID.size(), 64u) << nearID;
    EXPECT_EQ(nearID.find_first_not_of("0123456789abcdef"), std::string::npos) << nearID;
    struct Getter {
        int64_t method;
        const char* expected;
    };
    const Getter getters[] = { { kFarID, "" }, { kNearNonce, "" }, { kFarNonce, "" }, { kProtocol, "rtmfp" },
        { kProxyType, "none" }, { kUsingTLS, "false" } };
    for (const Getter& getter : getters)
        EXPECT_EQ(text(call(peers, getter.method)), getter.expected) << getter.method;
    EXPECT_TRUE(player.raisedErrors().empty());

    // A second connection has an identity of its own.
    ScriptObject* other = connection();
    EXPECT_EQ(text(call(other, kConnect, { player.string("rtmfp:") })), "true");
    ASSERT_TRUE(stepUntilHeard(2));
    EXPECT_NE(text(call(other, kNearID)), nearID);

    call(peers, kClose);
    EXPECT_EQ(text(player.member(peers, "isConnected")), "false");
    EXPECT_EQ(g_netHeard.back(), "onStatus NetConnection.Connect.Closed");
    call(other, kClose);
    player.pumpNetConnections();
}

// "rtmfp:" URLs that are not the serverless one: a server's connects through it; one that names
// no server fails as any such URL does.
TEST_F(LegacyNetConnection, PeerToPeerURLsOtherThanServerlessConnectToAServerOrFail)
{
    struct Case {
        const char* url;
        const char* result;
        const char* heard;
        int32_t error;
    };
    const Case cases[] = {
        { "rtmfp://127.0.0.1:1/app", "true", nullptr, 0 },
        { "rtmfp://127.0.0.1:0/app", "false", "onStatus NetConnection.Connect.Failed", 0 },
        { "rtmfp:app", "false", "onStatus NetConnection.Connect.Failed", 0 },
        { " rtmfp:", "false", "onStatus NetConnection.Connect.Failed", 0 },
        { "rtmfp:x", "false", "onStatus NetConnection.Connect.Failed", 0 },
    };
    for (const Case& c : cases) {
        g_netHeard.clear();
        size_t errors = player.raisedErrors().size();
        ScriptObject* made = connection();
        EXPECT_EQ(text(call(made, kConnect, { player.string(c.url) })), c.result) << c.url;
        EXPECT_EQ(g_netHeard, c.heard ? std::vector<std::string> { c.heard } : std::vector<std::string> {}) << c.url;
        ASSERT_EQ(player.raisedErrors().size() - errors, c.error ? 1u : 0u) << c.url;
        if (c.error)
            EXPECT_EQ(player.raisedErrors()[errors].number, c.error) << c.url;
        call(made, kClose);
    }
}

// Through the test server (this system's engine on a loopback port): the connect command's
// answer decides the connection, calls go both ways, the identities and nonces are the
// session's, and the server may refuse or end the connection.
TEST_F(LegacyNetConnection, PeerToPeerConnectionsThroughAServer)
{
    peer::testing::RtmfpTestServer server;
    ScriptObject* made = connection();
    made->setVariableByName("serverHello", player.object(player.newNativeFunction(hearNetEvent, 4)), 0);
    made->setVariableByName("serverAdd", player.object(player.newNativeFunction(addServerNumbers, 0)), 0);
    EXPECT_EQ(text(call(made, kConnect, { player.string(server.url().c_str()), player.string("first") })), "true");
    ASSERT_TRUE(stepUntilHeard(1));
    EXPECT_EQ(g_netHeard, (std::vector<std::string> { "onStatus NetConnection.Connect.Success" }));
    EXPECT_EQ(text(player.member(made, "isConnected")), "true");
    // Once accepted, the connection tells the server where it listens.
    pumpUntil([&] { return server.lastCommand(0).name == "setPeerInfo"; });
    EXPECT_EQ(server.lastCommand(0).name, "setPeerInfo");
    std::vector<peer::testing::RtmfpTestServer::Client> clients = server.clients();
    ASSERT_EQ(clients.size(), 1u);
    ASSERT_EQ(clients[0].received[0].arguments.size(), 2u);
    EXPECT_EQ(clients[0].received[0].arguments[0].memberText("tcUrl"), server.url());
    EXPECT_EQ(clients[0].received[0].arguments[1].text, "first");
    struct Getter {
        int64_t method;
        std::string expected;
    };
    const Getter getters[] = { { kNearID, clients[0].peerId }, { kFarID, server.peerId() },
        { kNearNonce, server.sessionNonce(0, false) }, { kFarNonce, server.sessionNonce(0, true) }, { kProtocol, "rtmfp" } };
    for (const Getter& getter : getters)
        EXPECT_EQ(text(call(made, getter.method)), getter.expected) << getter.method;

    call(made, kCall, { player.string("echo"), player.object(responder(true)), player.string("back") });
    ASSERT_TRUE(stepUntilHeard(2));
    EXPECT_EQ(g_netHeard[1], "onResult back");
    call(made, kCall, { player.string("fail"), player.object(responder(true)) });
    ASSERT_TRUE(stepUntilHeard(3));
    EXPECT_EQ(g_netHeard[2], "responder.onStatus NetConnection.Call.Failed");
    server.callClient(0, "serverHello", 0, [](netconn::Amf0Output& out) { out.string("hi"); });
    ASSERT_TRUE(stepUntilHeard(4));
    EXPECT_EQ(g_netHeard[3], "serverHello hi");
    server.callClient(0, "serverAdd", 4, [](netconn::Amf0Output& out) {
        out.number(2);
        out.number(3);
    });
    // The answer goes out from the connection's network step.
    auto answered = [&] {
        peer::testing::RtmfpTestServer::Command last = server.lastCommand(0);
        return last.name == "_result" && last.transaction == 4 && !last.arguments.empty() && last.arguments[0].number == 5;
    };
    EXPECT_TRUE(pumpUntil(answered));

    // The server ends the connection.
    server.closeClient(0);
    ASSERT_TRUE(stepUntilHeard(5));
    EXPECT_EQ(g_netHeard[4], "onStatus NetConnection.Connect.Closed");
    EXPECT_EQ(text(player.member(made, "isConnected")), "false");

    // A refusal, then the server's end; a server that ends the session before it answered
    // fails the connect.
    g_netHeard.clear();
    server.setConnectAnswer(peer::testing::RtmfpTestServer::ConnectAnswer::Reject);
    ScriptObject* refused = connection();
    EXPECT_EQ(text(call(refused, kConnect, { player.string(server.url().c_str()) })), "true");
    ASSERT_TRUE(stepUntilHeard(1));
    server.closeClient(1);
    ASSERT_TRUE(stepUntilHeard(2));
    EXPECT_EQ(g_netHeard, (std::vector<std::string> { "onStatus NetConnection.Connect.Rejected", "onStatus NetConnection.Connect.Closed" }));
    g_netHeard.clear();
    server.setConnectAnswer(peer::testing::RtmfpTestServer::ConnectAnswer::Ignore);
    ScriptObject* unanswered = connection();
    EXPECT_EQ(text(call(unanswered, kConnect, { player.string(server.url().c_str()) })), "true");
    ASSERT_TRUE(server.waitForClients([](const std::vector<peer::testing::RtmfpTestServer::Client>& now) {
        return now.size() == 3 && !now[2].received.empty();
    }));
    server.closeClient(2);
    ASSERT_TRUE(stepUntilHeard(1));
    EXPECT_EQ(g_netHeard, (std::vector<std::string> { "onStatus NetConnection.Connect.Failed" }));

    // The script's close of a connected one.
    g_netHeard.clear();
    server.setConnectAnswer(peer::testing::RtmfpTestServer::ConnectAnswer::Accept);
    ScriptObject* closing = connection();
    EXPECT_EQ(text(call(closing, kConnect, { player.string(server.url().c_str()) })), "true");
    ASSERT_TRUE(stepUntilHeard(1));
    call(closing, kClose);
    EXPECT_EQ(g_netHeard, (std::vector<std::string> { "onStatus NetConnection.Connect.Success", "onStatus NetConnection.Connect.Closed" }));
    EXPECT_TRUE(player.raisedErrors().empty());
}

} // namespace
