// NetConnection to a remoting gateway over HTTP, through the player's URL streams, against a
// gateway written from the envelope's wire format (tests/remoting_gateway.py, which refuses an
// envelope whose lengths are wrong). Call results reach traced Responders, statuses a traced
// "netStatus" listener, the gateway's calls and headers the client's methods.

#include "gc/GCRootedMember.h"
#include "host_ios/net/tests/PeerProcess.h"
#include "player/library/net/NetConnectionObject.h"
#include "player/library/net/ResponderObject.h"
#include "player/tests/ScriptNetworkTest.h"
#include "player/tests/TestURLStreams.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace player::testing {
namespace {

using api::display::ApiClass;
using pondrak::Atom;

class ScriptRemoting : public ScriptNetworkTest {
protected:
    explicit ScriptRemoting(const char* movieUrl = "app:/remoting.zkt", std::vector<std::string> gatewayArguments = {})
        : ScriptNetworkTest(movieUrl)
        , m_gatewayArguments(std::move(gatewayArguments))
    {
    }
    // A gateway of its own for each test: its history starts empty.
    void SetUp() override
    {
        std::vector<std::string> command { GLIMT_TEST_PYTHON, std::string(GLIMT_PLAYER_TEST_DIR) + "/remoting_gateway.py" };
        command.insert(command.end(), m_gatewayArguments.begin(), m_gatewayArguments.end());
        m_gateway = std::make_unique<PeerProcess>(command, "PORT ");
        if (m_gateway->port() <= 0)
            GTEST_SKIP() << "the remoting gateway (python3) could not start";
        ScriptNetworkTest::SetUp();
        player->setContentVersion(30);
        urlStreams.install(*player);
    }
    void TearDown() override
    {
        if (m_gateway->port() > 0) {
            responderKept.reset();
            connectionKept.reset();
            urlStreams.remove(*core);
            ScriptNetworkTest::TearDown();
        }
        m_gateway.reset();
    }

    std::string gateway(const char* path = "/gateway")
    {
        return "http://127.0.0.1:" + std::to_string(m_gateway->port()) + path;
    }

    // A new connection whose statuses are traced, its client holding the gateway's methods.
    NetConnectionObject* connection(uint32_t objectEncoding = 3)
    {
        connectionKept = std::make_unique<grumel::GCRootedMember<NetConnectionObject>>(core->gc());
        EXPECT_EQ(errorOf([&] {
            Atom none[] = { pondrak::nullObjectAtom };
            *connectionKept = static_cast<NetConnectionObject*>(
                api::display::objectOfAtom(core->events().apiClass(ApiClass::NetConnection)->construct(0, none)));
            Atom client = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, none);
            core->toplevel()->setPublicProperty(client, text("serverHello"), scripts.function(core, "onServerHello")->toAtom());
            connectionKept->get()->set_client(client);
            connectionKept->get()->set_objectEncoding(objectEncoding);
        }), 0) << lastMessage;
        scripts.listen(core, connectionKept->get(), "netStatus", "onNetStatus");
        return connectionKept->get();
    }
    // A new responder with the traced result function and, when asked, the status function.
    ResponderObject* responder(bool withStatus = true)
    {
        responderKept = std::make_unique<grumel::GCRootedMember<ResponderObject>>(core->gc());
        EXPECT_EQ(errorOf([&] {
            Atom argv[] = { pondrak::nullObjectAtom, scripts.function(core, "onResponderResult")->toAtom(),
                withStatus ? scripts.function(core, "onResponderStatusCode")->toAtom() : pondrak::nullObjectAtom };
            *responderKept = static_cast<ResponderObject*>(
                api::display::objectOfAtom(core->events().apiClass(ApiClass::Responder)->construct(2, argv)));
        }), 0) << lastMessage;
        return responderKept->get();
    }
    void call(NetConnectionObject* made, const char* name, bool withResponder, std::vector<Atom> args = {}, bool withStatus = true)
    {
        ResponderObject* to = withResponder ? responder(withStatus) : nullptr;
        EXPECT_EQ(errorOf([&] { made->call(text(name), to, args.data(), uint32_t(args.size())); }), 0) << lastMessage;
    }
    // Ticks (which post the batch) and URL steps until the line was traced, or ten seconds
    // pass.
    bool tickUntilTraced(const std::string& line)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!traced(line) && std::chrono::steady_clock::now() < deadline) {
            core->serviceNetStreams();
            urlStreams.step(*player);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return traced(line);
    }
    std::string lines() const
    {
        std::string all;
        for (const std::string& line : platform.traceLines)
            all += line + "\n";
        return all;
    }
    Atom number(double value) { return core->doubleToAtom(value); }

    std::vector<std::string> m_gatewayArguments;
    std::unique_ptr<PeerProcess> m_gateway;
    TestURLStreams urlStreams;
    std::unique_ptr<grumel::GCRootedMember<NetConnectionObject>> connectionKept;
    std::unique_ptr<grumel::GCRootedMember<ResponderObject>> responderKept;
};

TEST_F(ScriptRemoting, CallsOfOneFrameTravelInOneEnvelopeAndHeadersStay)
{
    NetConnectionObject* made = connection();
    ASSERT_EQ(errorOf([&] { made->connect(text(gateway().c_str()), nullptr, 0); }), 0) << lastMessage;
    // A gateway connection is not a connected one, and says nothing when it is made.
    EXPECT_FALSE(made->get_connected());
    EXPECT_TRUE(platform.traceLines.empty()) << lines();
    ASSERT_EQ(errorOf([&] { made->addHeader(text("Locale"), true, text("fr")->toAtom()); }), 0) << lastMessage;
    call(made, "echo", true, { number(1), text("two")->toAtom() });
    call(made, "add", true, { number(2), number(3) });
    call(made, "note", false);
    ASSERT_TRUE(tickUntilTraced("result 5")) << lines();
    EXPECT_TRUE(traced("result 1,two")) << lines();
    // The next frame's call goes in an envelope of its own, with the same header; a header
    // removed in other letters is gone from the one after.
    call(made, "history", true);
    ASSERT_TRUE(tickUntilTraced("result /gateway v3 headers=Locale! bodies=3")) << lines();
    ASSERT_EQ(errorOf([&] { made->addHeader(text("LOCALE"), false, pondrak::undefinedAtom); }), 0) << lastMessage;
    call(made, "history", true);
    ASSERT_TRUE(tickUntilTraced("result /gateway v3 headers=Locale! bodies=3,/gateway v3 headers=Locale! bodies=1")) << lines();
    call(made, "history", true);
    EXPECT_TRUE(tickUntilTraced(
        "result /gateway v3 headers=Locale! bodies=3,/gateway v3 headers=Locale! bodies=1,/gateway v3 headers= bodies=1"))
        << lines();
}

TEST_F(ScriptRemoting, AnswersReachResponderClientAndConnection)
{
    NetConnectionObject* made = connection();
    ASSERT_EQ(errorOf([&] { made->connect(text(gateway().c_str()), nullptr, 0); }), 0) << lastMessage;
    struct Case {
        const char* method;
        bool responder;
        bool withStatus;
        std::vector<std::string> trace;
    };
    const Case cases[] = {
        // A status goes to the responder's status function...
        { "fail", true, true, { "status Gateway.Refused no" } },
        // ...and an error status without one to the connection.
        { "fail", true, false, { "Gateway.Refused error no" } },
        // The gateway calls a method of the client with the array's elements as arguments.
        { "callClient", true, true, { "serverHello 7 8", "result called" } },
        // A status for the client alone is the connection's event.
        { "clientStatus", false, true, { "Gateway.Told status undefined" } },
    };
    for (const Case& c : cases) {
        platform.traceLines.clear();
        call(made, c.method, c.responder, { number(7), number(8) }, c.withStatus);
        ASSERT_TRUE(tickUntilTraced(c.trace.back())) << c.method << "\n" << lines();
        EXPECT_EQ(platform.traceLines, c.trace) << c.method;
    }
}

TEST_F(ScriptRemoting, BrokenAnswersAndFailedRequestsEndInTheirStatuses)
{
    struct Case {
        const char* method;
        uint32_t objectEncoding;
        const char* path;
        std::vector<std::string> trace;
    };
    const Case cases[] = {
        { "badVersion", 0, "/gateway", { "NetConnection.Call.BadVersion error undefined" } },
        // Version 3 is what a connection encoding AMF 3 expects.
        { "badVersion", 3, "/gateway", { "result bad" } },
        { "truncated", 3, "/gateway", { "Client.Data.UnderFlow error undefined" } },
        { "strict", 3, "/gateway", { "Client.Header.MustUnderstand error Unknown", "result strict" } },
        { "status500", 3, "/gateway", { "NetConnection.Call.Failed error HTTP: Status 500" } },
        { "echo", 3, "/nowhere", { "NetConnection.Call.Failed error HTTP: Status 404" } },
    };
    for (const Case& c : cases) {
        NetConnectionObject* made = connection(c.objectEncoding);
        ASSERT_EQ(errorOf([&] { made->connect(text(gateway(c.path).c_str()), nullptr, 0); }), 0) << lastMessage;
        platform.traceLines.clear();
        call(made, c.method, true);
        ASSERT_TRUE(tickUntilTraced(c.trace.back())) << c.method << "\n" << lines();
        EXPECT_EQ(platform.traceLines, c.trace) << c.method;
    }
    // A gateway nobody answers: no status number.
    NetConnectionObject* made = connection();
    std::string closed;
    {
        PeerProcess probe({ GLIMT_TEST_PYTHON, std::string(GLIMT_PLAYER_TEST_DIR) + "/remoting_gateway.py" }, "PORT ");
        closed = "http://127.0.0.1:" + std::to_string(probe.port()) + "/gateway";
    }
    ASSERT_EQ(errorOf([&] { made->connect(text(closed.c_str()), nullptr, 0); }), 0) << lastMessage;
    platform.traceLines.clear();
    call(made, "echo", true);
    EXPECT_TRUE(tickUntilTraced("NetConnection.Call.Failed error HTTP: Failed")) << lines();
}

// A client method of a must-understand header's name takes it; without one the header is
// refused and the bodies still come.
TEST_F(ScriptRemoting, MustUnderstandHeadersGoToTheClientsMethod)
{
    NetConnectionObject* made = connection();
    ASSERT_EQ(errorOf([&] {
        Atom client = made->get_client();
        core->toplevel()->setPublicProperty(client, text("Unknown"), scripts.function(core, "onServerHeader")->toAtom());
        made->connect(text(gateway().c_str()), nullptr, 0);
    }), 0) << lastMessage;
    call(made, "strict", true);
    ASSERT_TRUE(tickUntilTraced("result strict")) << lines();
    EXPECT_EQ(platform.traceLines, (std::vector<std::string> { "header x", "result strict" }));
}

// A connection that is its own client: the gateway's bodies and headers never run the
// connection's operations (close, call, connect ...); such a must-understand header is refused
// as one no handler took. The connection stays open: each later call is still answered.
TEST_F(ScriptRemoting, TheGatewayNeverRunsTheOperationsOfAConnectionThatIsItsOwnClient)
{
    NetConnectionObject* made = connection();
    ASSERT_EQ(errorOf([&] {
        made->set_client(made->toAtom());
        made->connect(text(gateway().c_str()), nullptr, 0);
    }), 0) << lastMessage;
    struct Case {
        const char* method;
        const char* name;
        std::vector<std::string> trace;
    };
    const Case cases[] = {
        { "callNamed", "close", { "result called" } },
        { "callNamed", "call", { "result called" } },
        { "callNamed", "addHeader", { "result called" } },
        { "headerNamed", "close", { "Client.Header.MustUnderstand error close", "result called" } },
        { "headerNamed", "connect", { "Client.Header.MustUnderstand error connect", "result called" } },
    };
    for (const Case& c : cases) {
        platform.traceLines.clear();
        call(made, c.method, true, { text(c.name)->toAtom() });
        ASSERT_TRUE(tickUntilTraced(c.trace.back())) << c.name << "\n" << lines();
        EXPECT_EQ(platform.traceLines, c.trace) << c.name;
    }
}

// The gateway's headers move later calls to another URL of the same server, add a session to the
// URL and make every later envelope carry credentials.
TEST_F(ScriptRemoting, GatewayHeadersChangeTheURLAndThePersistentHeaders)
{
    NetConnectionObject* made = connection();
    ASSERT_EQ(errorOf([&] { made->connect(text(gateway().c_str()), nullptr, 0); }), 0) << lastMessage;
    call(made, "session", true);
    ASSERT_TRUE(tickUntilTraced("result session")) << lines();
    call(made, "header", true, { text("Credentials")->toAtom() });
    ASSERT_TRUE(tickUntilTraced("result password=pw,userid=lab")) << lines();
    call(made, "move", true);
    ASSERT_TRUE(tickUntilTraced("result moved")) << lines();
    call(made, "echo", true, { text("here")->toAtom() });
    ASSERT_TRUE(tickUntilTraced("result here")) << lines();
    call(made, "history", true);
    EXPECT_TRUE(tickUntilTraced("result /gateway v3 headers= bodies=1,/gateway?session=42 v3 headers=Credentials bodies=1,"
                                "/gateway?session=42 v3 headers=Credentials bodies=1,/moved v3 headers=Credentials bodies=1"))
        << lines();
}

// Calls queued when the connection closes still go, and their answers reach the responders.
// Closing reports "NetConnection.Connect.Closed", then the last envelope's closing status: level
// "status" with an empty code, description and details.
TEST_F(ScriptRemoting, CloseSendsQueuedCallsWhoseAnswersStillArrive)
{
    NetConnectionObject* made = connection();
    ASSERT_EQ(errorOf([&] { made->connect(text(gateway().c_str()), nullptr, 0); }), 0) << lastMessage;
    call(made, "add", true, { number(20), number(22) });
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] { made->close(); }), 0) << lastMessage;
    EXPECT_FALSE(made->isRemoting());
    EXPECT_EQ(platform.traceLines, (std::vector<std::string> { "NetConnection.Connect.Closed status undefined", " status " }));
    EXPECT_TRUE(tickUntilTraced("result 42")) << lines();
    // Connecting again ends the first connection the same way; closing a closed one says nothing.
    ASSERT_EQ(errorOf([&] { made->connect(text(gateway().c_str()), nullptr, 0); }), 0) << lastMessage;
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] { made->connect(text(gateway().c_str()), nullptr, 0); }), 0) << lastMessage;
    EXPECT_EQ(platform.traceLines, (std::vector<std::string> { "NetConnection.Connect.Closed status undefined", " status " }));
    ASSERT_EQ(errorOf([&] { made->close(); }), 0) << lastMessage;
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] { made->close(); }), 0) << lastMessage;
    EXPECT_TRUE(platform.traceLines.empty()) << lines();
    // A closed connection queues nothing.
    platform.traceLines.clear();
    call(made, "add", true, { number(1), number(1) });
    for (int i = 0; i < 20; ++i) {
        core->serviceNetStreams();
        urlStreams.step(*player);
    }
    EXPECT_TRUE(platform.traceLines.empty()) << lines();
}

// A movie of another server (localhost) calls the gateway on 127.0.0.1: the gateway's policy
// file decides. Each case has a player and a gateway of its own, since a player reads a
// server's policy file once.
struct GatewayPolicyCase {
    const char* what;
    const char* policy; // null: no policy file
    bool granted;
};
const GatewayPolicyCase kGatewayPolicyCases[] = {
    { "NoPolicyFile", nullptr, false },
    { "AnotherDomain", "<cross-domain-policy><allow-access-from domain=\"example.org\"/></cross-domain-policy>", false },
    { "TheMoviesDomain", "<cross-domain-policy><allow-access-from domain=\"localhost\"/></cross-domain-policy>", true },
    { "Everyone", "<cross-domain-policy><allow-access-from domain=\"*\"/></cross-domain-policy>", true },
};

std::string gatewayPolicyFolder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/glimt-gateway-policy-XXXXXX";
        return std::string(mkdtemp(pattern) ? pattern : "/tmp");
    }();
    return folder;
}

class ScriptRemotingElsewhere : public ScriptRemoting, public ::testing::WithParamInterface<GatewayPolicyCase> {
protected:
    ScriptRemotingElsewhere()
        : ScriptRemoting("http://localhost:9/remoting.zkt",
            { gatewayPolicyFolder() + "/" + GetParam().what + ".xml", gatewayPolicyFolder() + "/" + GetParam().what + ".log" })
    {
        std::filesystem::remove(m_gatewayArguments[0]);
        std::filesystem::remove(m_gatewayArguments[1]);
        if (GetParam().policy)
            std::ofstream(m_gatewayArguments[0]) << GetParam().policy;
    }
    std::string requests() const
    {
        std::ifstream in(m_gatewayArguments[1]);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_P(ScriptRemotingElsewhere, TheGatewaysPolicyFileDecides)
{
    const GatewayPolicyCase& c = GetParam();
    NetConnectionObject* made = connection();
    ASSERT_EQ(errorOf([&] { made->connect(text(gateway().c_str()), nullptr, 0); }), 0) << lastMessage;
    platform.traceLines.clear();
    call(made, "add", true, { number(1), number(2) });
    std::string ending = c.granted ? "result 3" : "NetConnection.Call.Prohibited error undefined";
    ASSERT_TRUE(tickUntilTraced(ending)) << lines() << requests();
    EXPECT_EQ(platform.traceLines, std::vector<std::string> { ending });
    EXPECT_EQ(requests().rfind("GET /crossdomain.xml\n", 0), 0u) << requests();
    EXPECT_EQ(requests().find("POST /gateway") != std::string::npos, c.granted) << requests();
}

INSTANTIATE_TEST_SUITE_P(Policies, ScriptRemotingElsewhere, ::testing::ValuesIn(kGatewayPolicyCases),
    [](const ::testing::TestParamInfo<GatewayPolicyCase>& info) { return std::string(info.param.what); });

} // namespace
} // namespace player::testing
