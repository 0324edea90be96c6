// The legacy engine's XMLSocket through the player: connects of a legacy movie checked by the
// player's sandbox and socket policy, made over the player's TCP connections to the Python asyncio
// peer of the XML socket tests (xml_socket_peer.py), whose news the player's network pump brings to
// the legacy object; a refused connection heard when the object's time-out expires.

#include "foundation/net/SocketConnection.h"
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/XMLSocket.h"
#include "net/url/security/SecurityContext.h"
#include "player/script/LegacyXMLSocketTransport.h"
#include "player/security/SecurityContext.h"
#include "player/security/PolicyFileLoads.h"
#include "player/tests/LegacyTestValues.h"
#include "player/tests/PolicyTestServer.h"
#include "player/tests/ScriptPlayerTest.h"
#include "player/tests/XMLSocketPeer.h"
#include "tests/support/LoopbackPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace player::testing {
namespace {

using legacy::NativeCallInfo;
using legacy::ScriptAtom;
using legacy::ScriptObject;

// What the socket objects heard, one line per call: the event and its arguments' texts.
std::vector<std::string> g_socketHeard;
const char* const kSocketEvents[] = { "onConnect", "onData", "onClose" };

void hearSocket(NativeCallInfo& call)
{
    std::string line = kSocketEvents[call.methodId];
    for (int32_t i = 0; i < call.argc; ++i)
        line += " " + legacy::textOfValue(call.player, call.args[i]);
    g_socketHeard.push_back(line);
}

// The legacy engine of a movie of content version 10, without a display list.
class SocketEngine final : public legacy::CorePlayer {
public:
    SocketEngine()
    {
        setContentVersion(10);
        setRootContentVersion(10);
    }
};

class PlayerLegacyXMLSockets : public ScriptPlayerTest {
public:
    explicit PlayerLegacyXMLSockets(const char* movieUrl = "app:/legacy.zkt")
        : m_movieUrl(movieUrl)
    {
    }
    void SetUp() override
    {
        ScriptPlayerTest::SetUp();
        g_socketHeard.clear();
        transport = std::make_unique<LegacyXMLSocketTransport>(*core, core->security().contextForURL(m_movieUrl));
        engine = std::make_unique<SocketEngine>();
        engine->setXMLSocketTransport(transport.get());
    }
    void TearDown() override
    {
        // The engine's sockets go before the transport.
        engine.reset();
        transport.reset();
        ScriptPlayerTest::TearDown();
    }

    // A socket object that hears its events.
    ScriptObject* socket()
    {
        ScriptObject* made = engine->newScriptObject(0);
        for (int64_t i = 0; i < 3; ++i)
            made->setVariableByName(kSocketEvents[i], object(engine->newNativeFunction(hearSocket, i)), 0);
        return made;
    }
    ScriptAtom text(const std::string& value) { return legacyText(*engine, value); }
    ScriptAtom object(ScriptObject* value) { return legacyObject(value); }
    // A call of the XMLSocket natives (class 400) on the object.
    bool socketCall(int64_t method, ScriptObject* self, std::vector<ScriptAtom> args)
    {
        NativeCallInfo call { engine.get(), nullptr, static_cast<int32_t>(args.size()), args.data(), false,
            ScriptAtom(), object(self), method, 0, nullptr };
        legacy::xmlSocketNatives(call);
        return call.result.isTrue();
    }
    // The player's network pump and the engine's time-out pump, until the condition holds or ten
    // seconds passed.
    bool pumpUntil(const std::function<bool()>& done)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (done())
                return true;
            core->runNative([&] { foundation::serviceNetworkOperations(player->asyncHandle()); });
            engine->pumpXMLSockets();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    bool pumpUntilHeard(size_t count)
    {
        return pumpUntil([&] { return g_socketHeard.size() >= count; });
    }

    std::unique_ptr<LegacyXMLSocketTransport> transport;
    std::unique_ptr<SocketEngine> engine;

private:
    const char* m_movieUrl;
};

// Messages of each scenario arrive whole, two in one write apart, after a UTF-16 mark decoded; what
// send writes reaches the peer as one message, which it answers with the hex of its bytes.
TEST_F(PlayerLegacyXMLSockets, MessagesArriveAndSendsReachThePeer)
{
    struct Case {
        const char* scenario;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        { "split", { "onData <a>split</a>" } },
        { "doubled", { "onData <m>1</m>", "onData <m>2</m>" } },
        { "utf16", { "onData A" } },
    };
    for (const Case& c : cases) {
        MessagePeer peer(c.scenario);
        ASSERT_GT(peer.port, 0);
        g_socketHeard.clear();
        ScriptObject* self = socket();
        ASSERT_TRUE(socketCall(0, self, { text("127.0.0.1"), engine->newNumberAtom(peer.port) }));
        ASSERT_TRUE(pumpUntilHeard(1 + c.heard.size())) << c.scenario;
        std::vector<std::string> expected { "onConnect true" };
        expected.insert(expected.end(), c.heard.begin(), c.heard.end());
        EXPECT_EQ(g_socketHeard, expected) << c.scenario;

        g_socketHeard.clear();
        socketCall(1, self, { text("x"), engine->newNumberAtom(1) });
        ASSERT_TRUE(pumpUntilHeard(1)) << c.scenario;
        EXPECT_EQ(g_socketHeard, std::vector<std::string> { "onData 783100" }) << c.scenario;
        socketCall(2, self, {});
        EXPECT_EQ(self->kind, legacy::kKindXMLSocket);
    }
    EXPECT_TRUE(engine->raisedErrors().empty());
}

// A connection the peer's system refuses is heard only once the object's time-out (250 ms, the
// least it may be) expired; the socket's own failure comes well before.
TEST_F(PlayerLegacyXMLSockets, ARefusedConnectionIsHeardWhenTheTimeOutExpires)
{
    glimt::testing::RefusingLoopbackPort refusing;
    int port = refusing.port();
    ASSERT_GT(port, 0);
    ScriptObject* self = socket();
    self->setVariableByName("timeout", engine->newNumberAtom(10), 0);
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(socketCall(0, self, { text("127.0.0.1"), engine->newNumberAtom(port) }));
    ASSERT_TRUE(pumpUntilHeard(1));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
    EXPECT_EQ(g_socketHeard, std::vector<std::string> { "onConnect false" });
    EXPECT_EQ(engine->xmlSockets().pendingConnects(), 0u);
}

// A remote legacy movie's sockets under the socket policy files of their host, against the Python
// policy servers of the socket policy tests.
class PlayerLegacyPolicySockets : public PlayerLegacyXMLSockets {
public:
    PlayerLegacyPolicySockets()
        : PlayerLegacyXMLSockets("http://lab.example/legacy.zkt")
    {
    }
    // The network, the time-outs and the policy files' frame step, until the socket heard its
    // connect's result.
    bool pumpWithPolicies()
    {
        return pumpUntil([&] {
            core->runNative([&] { core->policyFiles()->onFrame(); });
            return !g_socketHeard.empty();
        });
    }
};

// The socket goes to the address whose policy file granted it, never to whatever its name gives
// at the connect: the host's realm remembers an address (from an earlier policy connection) other
// than the one its name now gives. When nothing answers at that address the name is looked up
// again, and the socket goes where the new policy connection went.
TEST_F(PlayerLegacyPolicySockets, TheSocketGoesToTheAddressItsPolicyCameFrom)
{
    struct Case {
        const char* what;
        const char* remembered;
        const char* peer; // the address of the peer, at the same port as elsewhere
        std::vector<std::string> policyAddresses;
    };
    const Case cases[] = {
        { "the remembered address answers", "127.0.0.2", "127.0.0.2", { "127.0.0.2" } },
        { "the remembered address is stale", "127.0.0.3", "127.0.0.1", { "127.0.0.3", "127.0.0.1" } },
    };
    for (const Case& c : cases) {
        g_socketHeard.clear();
        PolicyTestServer peer(std::string(c.peer) + " echo");
        ASSERT_GT(peer.port, 0) << c.what;
        // Every address's policy server grants every port, at the one port standing in for 843.
        // The first server's port is free on its address only: when another program holds it on
        // a later address, the servers start again on a new port.
        std::vector<std::unique_ptr<PolicyTestServer>> masters;
        int policyPort = 0;
        for (int attempt = 0; attempt < 5 && masters.size() < c.policyAddresses.size(); ++attempt) {
            masters.clear();
            policyPort = 0;
            for (const std::string& address : c.policyAddresses) {
                std::string where = policyPort ? address + ":" + std::to_string(policyPort) : address;
                masters.push_back(std::make_unique<PolicyTestServer>(where + " grant lab.example '*'"));
                policyPort = masters.front()->port;
                if (policyPort <= 0 || masters.back()->port != policyPort) {
                    masters.pop_back();
                    break;
                }
            }
        }
        ASSERT_EQ(masters.size(), c.policyAddresses.size()) << c.what << ": no port free on every address";
        core->policyFiles()->redirectSocketPolicyPort(843, policyPort);
        neturl::IPAddress remembered;
        remembered.parse(c.remembered, false);
        core->security().contextTable()->getRemoteDomainForHost("localhost")->setAddress(remembered);

        ScriptObject* self = socket();
        ASSERT_TRUE(socketCall(0, self, { text("localhost"), engine->newNumberAtom(peer.port) })) << c.what;
        ASSERT_TRUE(pumpWithPolicies()) << c.what;
        EXPECT_EQ(g_socketHeard, std::vector<std::string> { "onConnect true" }) << c.what;
        socketCall(2, self, {});
    }
}

} // namespace
} // namespace player::testing
