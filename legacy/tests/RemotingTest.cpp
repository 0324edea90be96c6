// A legacy NetConnection connected to an HTTP gateway: the calls and headers of a step go out as
// one AMF0 remoting envelope through the request queue, and the gateway's answers reach the
// responders, the connection's own methods, its "onStatus" and System's. The envelopes are
// compared with bytes worked out by hand from the format.
#include "ClipTestTree.h"

#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/NetConnection.h"
#include "legacy/runtime/RemotingBatch.h"
#include "legacy/runtime/URLLoadQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace legacytest;

namespace {

enum : int64_t { kConnect = 0, kClose = 1, kCall = 2, kAddHeader = 3, kInitialise = 200 };

class GatewayMovieHost : public NetConnectionHost {
public:
    std::string movieURL() const override { return "http://example.com/lab/movie.zkt"; }
    bool mayConnect(const std::string&) override { return true; }
};

// A transport that keeps the loads it starts for the test to answer.
class GatewayTransport : public URLLoadTransport {
public:
    bool start(const URLLoadRequest& request, URLLoadEvents& events) override
    {
        started.push_back(request);
        loads.push_back(&events);
        return true;
    }
    void close(URLLoadEvents&) override { }
    bool send(const URLLoadRequest&) override { return true; }
    void askPermission(const std::string&, std::function<void(bool)> decided) override { decided(true); }
    bool securityCommand(SecurityCommand, const std::vector<std::string>&) override { return false; }

    std::vector<URLLoadRequest> started;
    std::vector<URLLoadEvents*> loads;
};

std::vector<std::string> g_heard;

// Each handler writes its name, then its arguments' texts (an info object by level and code).
void hear(NativeCallInfo& call)
{
    static const char* const kNames[] = { "client.onStatus", "responder.onResult", "responder.onStatus", "System.onStatus",
        "client.serverHello", "client.Credentials" };
    std::string line = kNames[call.methodId];
    for (int32_t i = 0; i < call.argc; ++i) {
        ScriptObject* info = call.args[i].getObject();
        ScriptAtom code, level;
        if (info && call.player->getMemberByName(info, "code", &code)) {
            call.player->getMemberByName(info, "level", &level);
            line += " " + textOfValue(call.player, level) + ":" + textOfValue(call.player, code);
            ScriptAtom description;
            if (call.player->getMemberByName(info, "description", &description) && description.getType() != kTypeUndefined)
                line += " [" + textOfValue(call.player, description) + "]";
        } else {
            line += " " + textOfValue(call.player, call.args[i]);
        }
    }
    g_heard.push_back(line);
}

std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string unhex(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out += char(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

struct LegacyRemoting : ::testing::Test {
    LegacyRemoting()
    {
        player.setNetConnectionHost(&host);
        player.setURLTransport(&transport);
        g_heard.clear();
        client = player.newScriptObject(0);
        player.invoke(netConnectionNatives, kInitialise, ScriptAtom(), { player.object(client) });
        client->setVariableByName("onStatus", handler(0), 0);
        client->setVariableByName("serverHello", handler(4), 0);
        ScriptObject* system = player.newScriptObject(0);
        system->setVariableByName("onStatus", handler(3), 0);
        player.global()->setVariableByName("System", player.object(system), 0);
    }
    ~LegacyRemoting() override
    {
        player.setURLTransport(nullptr);
        player.setNetConnectionHost(nullptr);
    }
    ScriptAtom handler(int64_t index) { return player.object(player.newNativeFunction(hear, index)); }
    ScriptObject* responder(bool hearsStatus)
    {
        ScriptObject* made = player.newScriptObject(0);
        made->setVariableByName("onResult", handler(1), 0);
        if (hearsStatus)
            made->setVariableByName("onStatus", handler(2), 0);
        return made;
    }
    ScriptAtom call(int64_t method, std::vector<ScriptAtom> args = {})
    {
        return player.invoke(netConnectionNatives, method, player.object(client), std::move(args));
    }
    // The network step and the URL step of one frame.
    void step()
    {
        player.pumpNetConnections();
        player.processURLRequests();
    }
    // The gateway answers the newest request with the envelope.
    void answer(const std::string& envelope, int status = 200)
    {
        URLLoadEvents& load = *transport.loads.back();
        load.loadOpened(int64_t(envelope.size()));
        load.loadStatus(status);
        load.loadData(reinterpret_cast<const uint8_t*>(envelope.data()), envelope.size());
        load.loadCompleted();
    }

    TestPlayer player { 8 };
    GatewayMovieHost host;
    GatewayTransport transport;
    ScriptObject* client { nullptr };
};

// AMF0 pieces, by hand: the numbers 1, 2 and 3, a strict array of 1 and 2, the text "x".
const std::string kOne = "003ff0000000000000";
const std::string kTwo = "004000000000000000";
const std::string kArrayOneTwo = "0a00000002" + kOne + kTwo;

// Calls of one step travel in one POST; a header added before the first send goes with every
// later request; a call of the next step goes in a new POST.
TEST_F(LegacyRemoting, CallsOfAStepTravelInOneEnvelope)
{
    EXPECT_EQ(player.raisedErrors().size(), 0u);
    EXPECT_EQ(textOfValue(&player, call(kConnect, { player.string("http:gateway.php") })), "true");
    EXPECT_TRUE(g_heard.empty());
    call(kAddHeader, { player.string("Credentials"), player.boolean(false), player.string("x") });
    ScriptAtom null;
    null.setNull();
    call(kCall, { player.string("svc.add"), player.object(responder(true)), player.number(1), player.number(2) });
    call(kCall, { player.string("svc.log"), null });
    step();
    ASSERT_EQ(transport.started.size(), 1u);
    const URLLoadRequest& first = transport.started[0];
    EXPECT_EQ(first.url, "http://example.com/lab/gateway.php");
    EXPECT_EQ(first.method, URLLoadRequest::Method::Post);
    EXPECT_EQ(first.contentType, "application/x-amf");
    // Version 0, one header (name, must-understand 0, length 4, the text "x"), two bodies.
    std::string header = "000b" + hex("Credentials") + "00" + "00000004" + "02000178";
    std::string addBody = "0007" + hex("svc.add") + "0002" + hex("/1") + "00000017" + kArrayOneTwo;
    std::string logBody = "0007" + hex("svc.log") + "0001" + hex("/") + "00000005" + "0a00000000";
    EXPECT_EQ(hex(first.body), "0000" "0001" + header + "0002" + addBody + logBody);

    call(kCall, { player.string("svc.more") });
    step();
    ASSERT_EQ(transport.started.size(), 2u);
    std::string moreBody = "0008" + hex("svc.more") + "0001" + hex("/") + "00000005" + "0a00000000";
    EXPECT_EQ(hex(transport.started[1].body), "0000" "0001" + header + "0001" + moreBody);
    // A step without calls sends nothing.
    step();
    EXPECT_EQ(transport.started.size(), 2u);
}

// An undefined value removes a header of the same name in any letter case.
TEST_F(LegacyRemoting, AnUndefinedHeaderValueRemovesTheHeader)
{
    call(kConnect, { player.string("http://example.com/gateway") });
    call(kAddHeader, { player.string("Credentials"), player.boolean(true), player.number(1) });
    call(kAddHeader, { player.string("CREDENTIALS"), player.boolean(false), ScriptAtom() });
    call(kCall, { player.string("svc.ping") });
    step();
    ASSERT_EQ(transport.started.size(), 1u);
    EXPECT_EQ(hex(transport.started[0].body).substr(0, 12), "000000000001");
}

// Answers by target path: "/1/onResult" reaches the responder of call 1, which is then let go
// of; "/2/onStatus" with an error level on a responder without onStatus goes to the client, and a
// plain name is a method of the client with the array's elements as its arguments.
TEST_F(LegacyRemoting, AnswersReachTheirResponders)
{
    call(kConnect, { player.string("http://example.com/gateway") });
    call(kCall, { player.string("svc.add"), player.object(responder(true)), player.number(1), player.number(2) });
    call(kCall, { player.string("svc.fail"), player.object(responder(false)) });
    step();
    NetConnection* connection = player.netConnections().find(*client);
    ASSERT_NE(connection, nullptr);
    EXPECT_NE(connection->responderObject(1), nullptr);
    // An error info object: {level: "error", code: "Bad"}.
    std::string errorInfo = "03" "0005" + hex("level") + "02" "0005" + hex("error") + "0004" + hex("code") + "02" "0003" + hex("Bad")
        + "000009";
    std::string response = "0000" "0000" "0003"
        + ("000b" + hex("/1/onResult") + "0004" + hex("null") + "ffffffff" + "0040" "08000000000000")
        + ("000b" + hex("/2/onStatus") + "0004" + hex("null") + "ffffffff" + errorInfo)
        + ("000b" + hex("serverHello") + "0000" + "ffffffff" + kArrayOneTwo);
    answer(unhex(response));
    EXPECT_EQ(g_heard, (std::vector<std::string> { "responder.onResult 3", "client.onStatus error:Bad", "client.serverHello 1 2" }));
    EXPECT_EQ(connection->responderObject(1), nullptr);
    EXPECT_EQ(connection->responderObject(2), nullptr);
}

// A call counts its responder: one the script let go of still hears its answer after a reap.
TEST_F(LegacyRemoting, AResponderOnlyTheCallHoldsOutlivesAReap)
{
    call(kConnect, { player.string("http://example.com/gateway") });
    ScriptObject* made = responder(true);
    // Held by a variable and let go of: nothing else counts it.
    player.global()->setVariableByName("pending", player.object(made), 0);
    call(kCall, { player.string("svc.add"), player.object(made), player.number(1), player.number(2) });
    player.global()->deleteVariable(player.rep("pending"));
    step();
    player.reapZeroCount();
    std::string response = "0000" "0000" "0001" + ("000b" + hex("/1/onResult") + "0004" + hex("null") + "ffffffff" + "0040" "08000000000000");
    answer(unhex(response));
    EXPECT_EQ(g_heard, (std::vector<std::string> { "responder.onResult 3" }));
}

// What goes wrong: a newer envelope version, a body cut short, an HTTP error, a refusal; an error
// the client does not hear goes to System. Closing sends what is queued and reports the close.
TEST_F(LegacyRemoting, FailuresAreReportedAsStatuses)
{
    call(kConnect, { player.string("http://example.com/gateway") });
    auto callAndStep = [&] {
        call(kCall, { player.string("svc.x"), player.object(responder(false)) });
        step();
    };
    callAndStep();
    answer(unhex("0003" "0000" "0000" "00"));
    callAndStep();
    answer(unhex("0000" "0000" "0001" "0005" + hex("/3/on") + "0000" "00000009" "0040"));
    callAndStep();
    transport.loads.back()->loadStatus(500);
    transport.loads.back()->loadFailed(500);
    callAndStep();
    transport.loads.back()->loadRefused();
    client->deleteVariable(player.intern("onStatus").getStringRep());
    callAndStep();
    transport.loads.back()->loadFailed(0);
    EXPECT_EQ(g_heard, (std::vector<std::string> {
                           "client.onStatus error:NetConnection.Call.BadVersion []",
                           "client.onStatus error:Client.Data.UnderFlow []",
                           "client.onStatus error:NetConnection.Call.Failed [HTTP: Status 500]",
                           "client.onStatus error:NetConnection.Call.Prohibited",
                           "System.onStatus error:NetConnection.Call.Failed [HTTP: Failed]",
                       }));

    g_heard.clear();
    client->setVariableByName("onStatus", handler(0), 0);
    call(kCall, { player.string("svc.last") });
    call(kClose);
    step();
    EXPECT_EQ(transport.started.size(), 6u);
    EXPECT_EQ(g_heard, (std::vector<std::string> { "client.onStatus status: []" }));
}

} // namespace
