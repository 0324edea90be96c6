// A legacy NetConnection connected to a remoting gateway through the player: the calls of a step
// posted by the engine's request queue through the player's URL streams to the gateway written
// from the envelope's wire format (tests/remoting_gateway.py, which refuses an envelope whose
// lengths are wrong), and its answers reaching the responders and the connection's methods.

#include "host_ios/net/tests/PeerProcess.h"
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "player/script/LegacyNetConnectionHost.h"
#include "player/script/LegacyURLTransport.h"
#include "player/security/SecurityContext.h"
#include "player/tests/LegacyTestValues.h"
#include "player/tests/ScriptPlayerTest.h"
#include "player/tests/TestURLStreams.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace player::testing {
namespace {

using legacy::NativeCallInfo;
using legacy::ScriptAtom;
using legacy::ScriptObject;

std::vector<std::string> g_remotingHeard;
const char* const kHandlers[] = { "client.onStatus", "responder.onResult", "client.serverHello" };

// A line per call: the handler, then its arguments' texts (an info object by its code).
void hearRemoting(NativeCallInfo& call)
{
    std::string line = kHandlers[call.methodId];
    for (int32_t i = 0; i < call.argc; ++i) {
        ScriptObject* info = call.args[i].getObject();
        ScriptAtom code;
        if (info && call.player->getMemberByName(info, "code", &code)) {
            line += " " + legacy::textOfValue(call.player, code);
            continue;
        }
        if (info && info->kind == legacy::kKindArray) {
            for (int32_t e = 0; e < info->presentLength(); ++e) {
                ScriptAtom element;
                info->getElement(e, &element);
                line += " " + legacy::textOfValue(call.player, element);
            }
            continue;
        }
        line += " " + legacy::textOfValue(call.player, call.args[i]);
    }
    g_remotingHeard.push_back(line);
}

class RemotingEngine final : public legacy::CorePlayer {
public:
    RemotingEngine()
    {
        setContentVersion(8);
        setRootContentVersion(8);
    }
};

class PlayerLegacyRemoting : public ScriptPlayerTest {
public:
    void SetUp() override
    {
        gateway = std::make_unique<PeerProcess>(
            std::vector<std::string> { GLIMT_TEST_PYTHON, std::string(GLIMT_PLAYER_TEST_DIR) + "/remoting_gateway.py" }, "PORT ");
        if (gateway->port() <= 0)
            GTEST_SKIP() << "the remoting gateway (python3) could not start";
        ScriptPlayerTest::SetUp();
        urlStreams.install(*player);
        g_remotingHeard.clear();
        SecurityContext& movie = core->security().contextForURL("app:/legacy.zkt");
        transport = std::make_unique<LegacyURLTransport>(*core, movie);
        host = std::make_unique<LegacyNetConnectionHost>(*core, movie);
        engine = std::make_unique<RemotingEngine>();
        engine->setURLTransport(transport.get());
        engine->setNetConnectionHost(host.get());
        client = engine->newScriptObject(0);
        natives(200, ScriptAtom(), { legacyObject(client) });
        client->setVariableByName("onStatus", handler(0), 0);
        client->setVariableByName("serverHello", handler(2), 0);
    }
    void TearDown() override
    {
        if (gateway->port() > 0) {
            // The engine's loads go before the transport, the transport before the streams' host.
            engine.reset();
            transport.reset();
            host.reset();
            urlStreams.remove(*core);
            ScriptPlayerTest::TearDown();
        }
        gateway.reset();
    }
    ScriptAtom handler(int64_t index) { return legacyObject(engine->newNativeFunction(hearRemoting, index)); }
    ScriptAtom natives(int64_t method, const ScriptAtom& self, std::vector<ScriptAtom> args)
    {
        NativeCallInfo call { engine.get(), nullptr, static_cast<int32_t>(args.size()), args.data(), false, ScriptAtom(), self,
            method, 0, nullptr };
        legacy::netConnectionNatives(call);
        return call.result;
    }
    void call(const char* name, bool withResponder, std::vector<ScriptAtom> args = {})
    {
        ScriptAtom responder;
        responder.setNull();
        if (withResponder) {
            ScriptObject* made = engine->newScriptObject(0);
            made->setVariableByName("onResult", handler(1), 0);
            responder = legacyObject(made);
        }
        args.insert(args.begin(), { legacyText(*engine, name), responder });
        natives(2, legacyObject(client), std::move(args));
    }
    // The engine's network and URL steps and the player's, until count lines were heard or ten
    // seconds passed.
    void runUntilHeard(size_t count)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (g_remotingHeard.size() < count && std::chrono::steady_clock::now() < deadline) {
            engine->pumpNetConnections();
            engine->processURLRequests();
            urlStreams.step(*player);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    std::string gatewayURL() const { return "http://127.0.0.1:" + std::to_string(gateway->port()) + "/gateway"; }

    std::unique_ptr<PeerProcess> gateway;
    TestURLStreams urlStreams;
    std::unique_ptr<LegacyURLTransport> transport;
    std::unique_ptr<LegacyNetConnectionHost> host;
    std::unique_ptr<legacy::CorePlayer> engine;
    ScriptObject* client { nullptr };
};

// Two calls of a step go in one envelope, with the header added before them; the gateway's
// answers reach the responders and the connection's methods; a call of a later step goes in an
// envelope of its own with the same header, as the gateway's history shows; an error the
// gateway reports reaches the connection's onStatus.
TEST_F(PlayerLegacyRemoting, CallsReachTheGatewayAndItsAnswersTheirHandlers)
{
    ScriptAtom connected = natives(0, legacyObject(client), { legacyText(*engine, gatewayURL()) });
    EXPECT_TRUE(connected.isTrue());
    ScriptAtom mustUnderstand;
    mustUnderstand.initBoolean(true);
    natives(3, legacyObject(client), { legacyText(*engine, "Locale"), mustUnderstand, legacyText(*engine, "en") });
    call("add", true, { engine->newNumberAtom(2), engine->newNumberAtom(3) });
    call("callClient", true, { engine->newNumberAtom(1), engine->newNumberAtom(2) });
    runUntilHeard(3);
    EXPECT_EQ(g_remotingHeard, (std::vector<std::string> { "responder.onResult 5", "client.serverHello 1 2", "responder.onResult called" }));

    g_remotingHeard.clear();
    call("history", true);
    runUntilHeard(1);
    EXPECT_EQ(g_remotingHeard, (std::vector<std::string> { "responder.onResult /gateway v0 headers=Locale! bodies=2" }));

    g_remotingHeard.clear();
    call("fail", true);
    runUntilHeard(1);
    EXPECT_EQ(g_remotingHeard, (std::vector<std::string> { "client.onStatus Gateway.Refused" }));
    EXPECT_TRUE(engine->raisedErrors().empty());
}

// An HTTP error of the gateway is a failed call; a path the gateway does not serve too.
TEST_F(PlayerLegacyRemoting, AnHTTPErrorIsAFailedCall)
{
    natives(0, legacyObject(client), { legacyText(*engine, gatewayURL()) });
    call("status500", true);
    runUntilHeard(1);
    EXPECT_EQ(g_remotingHeard, (std::vector<std::string> { "client.onStatus NetConnection.Call.Failed" }));
}

} // namespace
} // namespace player::testing
