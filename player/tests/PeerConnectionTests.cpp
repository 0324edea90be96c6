// NetConnection over "rtmfp:" through the player: a peer-to-peer connection without a server,
// connected on its own thread and reported through the player's network messages.

#include "gc/GCRootedMember.h"
#include "player/core/CorePlayer.h"
#include "player/library/net/NetConnectionObject.h"
#include "player/tests/ScriptNetworkTest.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using api::display::ApiClass;
using pondrak::Atom;

class ScriptPeerConnections : public ScriptNetworkTest {
protected:
    ScriptPeerConnections()
        : ScriptNetworkTest("app:/peers.zkt")
    {
    }
    void TearDown() override
    {
        for (auto& kept : connections) {
            if (NetConnectionObject* made = kept->get())
                errorOf([&] { made->close(); });
        }
        connections.clear();
        ScriptNetworkTest::TearDown();
    }
    Atom construct(ApiClass id, int32_t argc = 0, Atom first = pondrak::nullObjectAtom)
    {
        Atom argv[] = { pondrak::nullObjectAtom, first };
        return core->events().apiClass(id)->construct(argc, argv);
    }
    // A new connection whose statuses are traced, kept across script entries.
    NetConnectionObject* connection()
    {
        connections.push_back(std::make_unique<grumel::GCRootedMember<NetConnectionObject>>(core->gc()));
        auto& kept = *connections.back();
        EXPECT_EQ(errorOf([&] { kept = static_cast<NetConnectionObject*>(api::display::objectOfAtom(construct(ApiClass::NetConnection))); }), 0)
            << lastMessage;
        scripts.listen(core, kept.get(), "netStatus", "onNetStatus");
        return kept.get();
    }
    std::string textOf(const std::function<pondrak::String*()>& read)
    {
        std::string result;
        int32_t error = errorOf([&] { result = PlayerAvmCore::utf8(read()); });
        return error ? "error " + std::to_string(error) : result;
    }

    std::vector<std::unique_ptr<grumel::GCRootedMember<NetConnectionObject>>> connections;
};

TEST_F(ScriptPeerConnections, ServerlessConnectReportsSuccessFromItsThreadWithAPeerID)
{
    NetConnectionObject* made = connection();
    ASSERT_EQ(errorOf([&] { made->connect(text("RTMFP:")); }), 0) << lastMessage;
    // Connected when the status arrives, not during the call.
    EXPECT_FALSE(made->get_connected());
    ASSERT_TRUE(pumpUntil("NetConnection.Connect.Success status undefined"));
    EXPECT_EQ(platform.traceLines, std::vector<std::string> { "NetConnection.Connect.Success status undefined" });
    EXPECT_TRUE(made->get_connected());
    EXPECT_TRUE(made->isPeerToPeer());
    EXPECT_EQ(textOf([&] { return made->get_uri(); }), "RTMFP:");
    std::string nearID = textOf([&] { return made->get_nearID(); });
    ASSERT_EQ(nearID.size(), 64u) << nearID;
    EXPECT_EQ(nearID.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Nothing of a server: no far end, no nonces.
    EXPECT_EQ(textOf([&] { return made->get_farID(); }), "");
    EXPECT_EQ(textOf([&] { return made->get_nearNonce(); }), "");
    EXPECT_EQ(textOf([&] { return made->get_farNonce(); }), "");

    // Each connection is its own endpoint.
    NetConnectionObject* other = connection();
    ASSERT_EQ(errorOf([&] { other->connect(text("rtmfp:")); }), 0) << lastMessage;
    ASSERT_TRUE(pumpUntil([&] { return other->get_connected(); }));
    std::string otherID = textOf([&] { return other->get_nearID(); });
    EXPECT_EQ(otherID.size(), 64u);
    EXPECT_NE(otherID, nearID);

    // Streams over it are not built; close reports once and the session members check again.
    EXPECT_EQ(errorOf([&] { construct(ApiClass::NetStream, 1, made->toAtom()); }), 1001);
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] { made->close(); }), 0);
    ASSERT_EQ(errorOf([&] { made->close(); }), 0);
    EXPECT_EQ(platform.traceLines, std::vector<std::string> { "NetConnection.Connect.Closed status undefined" });
    EXPECT_FALSE(made->get_connected());
    EXPECT_EQ(textOf([&] { return made->get_nearID(); }), "error 2126");
}

TEST_F(ScriptPeerConnections, ConnectingAgainEndsTheFirstConnectionAndServerURLsAreNotBuilt)
{
    NetConnectionObject* made = connection();
    ASSERT_EQ(errorOf([&] { made->connect(text("rtmfp:")); }), 0) << lastMessage;
    ASSERT_TRUE(pumpUntil([&] { return made->get_connected(); }));
    std::string first = textOf([&] { return made->get_nearID(); });
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] { made->connect(text("rtmfp:")); }), 0) << lastMessage;
    ASSERT_TRUE(pumpUntil("NetConnection.Connect.Success status undefined"));
    EXPECT_EQ(platform.traceLines,
        (std::vector<std::string> { "NetConnection.Connect.Closed status undefined", "NetConnection.Connect.Success status undefined" }));
    EXPECT_NE(textOf([&] { return made->get_nearID(); }), first);

    // A connection without a server from a null command closes the peer connection too.
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] { made->connect(nullptr); }), 0) << lastMessage;
    EXPECT_FALSE(made->isPeerToPeer());
    EXPECT_TRUE(made->isServerless());

    NetConnectionObject* server = connection();
    for (const char* url : { "rtmfp://example.com/app", "rtmfp:/", " rtmfp:x" })
        EXPECT_EQ(errorOf([&] { server->connect(text(url)); }), 1001) << url;
    EXPECT_FALSE(server->get_connected());
}

} // namespace
} // namespace player::testing
