// NetConnection over "rtmfp:" through the player: a peer-to-peer connection without a server,
// connected on its own thread and reported through the player's network messages, and
// NetStreams between two such connections over loopback UDP.

#include "codecs/video/VideoCodecHandle.h"
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/NetConnection.h"
#include "legacy/runtime/PeerLink.h"
#include "foundation/net/NetworkASync.h"
#include "gc/GCRootedMember.h"
#include "media/capture/CameraDevices.h"
#include "media/capture/MicrophoneDevices.h"
#include "net/connections/rtmp/MediaTag.h"
#include "net/peer/adapter/NetGroupHandle.h"
#include "net/peer/adapter/RtmfpConnectionAdapter.h"
#include "net/peer/adapter/tests/RtmfpTestServer.h"
#include "net/peer/groups/Group.h"
#include "net/peer/groups/GroupSpecifierBuilder.h"
#include "net/peer/groups/MulticastStream.h"
#include "net/peer/groups/MulticastStreamWire.h"
#include "net/peer/support/ByteBuffer.h"
#include "net/peer/support/Vlu.h"
#include "net/peer/tests/TurnTestServer.h"
#include "player/core/CorePlayer.h"
#include "player/core/DevicePermissions.h"
#include "player/globals/CTGlobals.h"
#include "player/script/LegacyCaptureHost.h"
#include "player/script/LegacyNetConnectionHost.h"
#include "player/script/LegacyNetStreamMedia.h"
#include "player/security/SecurityContext.h"
#include "player/tests/CameraPermission.h"
#include "player/tests/LegacyTestValues.h"
#include "player/tests/PublishedMediaChecks.h"
#include "player/library/media/CameraObject.h"
#include "player/library/media/MicrophoneObject.h"
#include "player/library/net/NetConnectionObject.h"
#include "player/library/net/GroupspecObject.h"
#include "player/library/net/NetGroupObject.h"
#include "player/library/net/NetStreamObject.h"
#include "player/library/net/NetStreamPlayback.h"
#include "player/library/net/PeerConnection.h"
#include "player/library/net/ResponderObject.h"
#include "player/script/PlayerToplevel.h"
#include "player/tests/ScriptCalls.h"
#include "player/tests/ScriptNetworkTest.h"
#include "player/tests/SinkSoundMix.h"
#include "player/tests/StreamFileTags.h"
#include "player/tests/ToneMeasures.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace player::testing {
namespace {

using api::display::ApiClass;
using pondrak::Atom;

// The loopback address of the port, as the adapter takes an address hint.
std::vector<uint8_t> loopbackAddress(uint16_t port)
{
    std::vector<uint8_t> raw(sizeof(sockaddr_in6));
    auto* address = reinterpret_cast<sockaddr_in*>(raw.data());
    address->sin_family = AF_INET;
    address->sin_port = htons(port);
    address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return raw;
}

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
        // The rooted members let go before the collector goes with the player.
        streams.clear();
        groups.clear();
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
        int32_t error = errorOf([&] {
            pondrak::String* value = read();
            result = value ? PlayerAvmCore::utf8(value) : "null";
        });
        return error ? "error " + std::to_string(error) : result;
    }

    // A connected "rtmfp:" connection.
    NetConnectionObject* peerConnection()
    {
        NetConnectionObject* made = connection();
        EXPECT_EQ(errorOf([&] { made->connect(text("rtmfp:")); }), 0) << lastMessage;
        EXPECT_TRUE(pumpUntil([&] { return made->get_connected(); }));
        return made;
    }
    std::string nearIdOf(NetConnectionObject* made)
    {
        return textOf([&] { return made->get_nearID(); });
    }
    // Tells the player's connection where the publisher's connection listens: without a server
    // to introduce peers, a LAN peer's address comes from elsewhere.
    void introduce(NetConnectionObject* player, NetConnectionObject* publisher)
    {
        player->peerLink()->adapter().addPeerAddressHint(
            nearIdOf(publisher), loopbackAddress(publisher->peerLink()->adapter().localPort(AF_INET)));
    }
    // A new NetStream of the connection whose statuses are traced, kept across script entries;
    // null when the constructor raised an error.
    NetStreamObject* stream(NetConnectionObject* owner, const std::string& peerID)
    {
        streams.push_back(std::make_unique<grumel::GCRootedMember<NetStreamObject>>(core->gc()));
        auto& kept = *streams.back();
        int32_t error = errorOf([&] {
            kept = static_cast<NetStreamObject*>(api::display::objectOfAtom(
                construct(ApiClass::NetStream, 2, owner->toAtom(), text(peerID.c_str())->toAtom())));
        });
        if (error)
            return nullptr;
        scripts.listen(core, kept.get(), "netStatus", "onNetStatus");
        return kept.get();
    }
    Atom construct(ApiClass id, int32_t argc, Atom first, Atom second)
    {
        Atom argv[] = { pondrak::nullObjectAtom, first, second };
        return core->events().apiClass(id)->construct(argc, argv);
    }
    // A direct publisher of "cam" on one peer connection and a stream of another connection
    // that plays it, both having heard the start; the subscriber is the stream the publisher's
    // connection made for that peer, which the publisher serves (null when none came).
    struct ServedPeer {
        NetConnectionObject* publishing { nullptr };
        NetConnectionObject* playing { nullptr };
        NetStreamObject* publisher { nullptr };
        NetStreamObject* player { nullptr };
        NetStreamObject* subscriber { nullptr };
    };
    ServedPeer servePeer()
    {
        NetConnectionObject* publishing = peerConnection();
        NetConnectionObject* playing = peerConnection();
        introduce(playing, publishing);
        return servePeerBetween(publishing, playing);
    }
    // The same between two connections whose peers can already find each other.
    ServedPeer servePeerBetween(NetConnectionObject* publishing, NetConnectionObject* playing)
    {
        ServedPeer served;
        served.publishing = publishing;
        served.playing = playing;
        std::string publisherID = nearIdOf(served.publishing);
        served.publisher = stream(served.publishing, "directConnections");
        EXPECT_EQ(errorOf([&] { served.publisher->publish(text("cam")); }), 0) << lastMessage;
        served.player = stream(served.playing, publisherID);
        Atom name = text("cam")->toAtom();
        platform.traceLines.clear();
        EXPECT_EQ(errorOf([&] { served.player->play(&name, 1); }), 0) << lastMessage;
        if (!pumpUntil([&] { return countOf("NetStream.Play.Start status Started playing cam") == 2; }))
            return served;
        EXPECT_EQ(errorOf([&] {
            served.subscriber
                = dynamic_cast<NetStreamObject*>(api::display::objectOfAtom(served.publisher->get_peerStreams()->getUintProperty(0)));
        }), 0) << lastMessage;
        return served;
    }
    // A client object whose method of the name is the test scripts' function.
    void setClient(NetStreamObject* target, const char* method, const char* function)
    {
        ASSERT_EQ(errorOf([&] {
            pondrak::Toplevel* toplevel = core->toplevel();
            Atom none[] = { pondrak::nullObjectAtom };
            Atom client = toplevel->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, none);
            toplevel->setPublicProperty(client, text(method), scripts.function(core, function)->toAtom());
            target->set_client(client);
        }),
            0)
            << lastMessage;
    }
    uint32_t lengthOf(const std::function<pondrak::ArrayObject*()>& read)
    {
        uint32_t length = 0;
        EXPECT_EQ(errorOf([&] { length = read()->get_length(); }), 0) << lastMessage;
        return length;
    }
    // The trace lines from the first with the text on.
    std::vector<std::string> linesFrom(const std::string& first)
    {
        auto found = std::find(platform.traceLines.begin(), platform.traceLines.end(), first);
        return std::vector<std::string>(found, platform.traceLines.end());
    }

    // A new NetGroup of the connection whose statuses are traced with their messages, kept
    // across script entries; null when the constructor raised an error (its number in
    // lastError).
    NetGroupObject* group(NetConnectionObject* owner, const char* specifier)
    {
        groups.push_back(std::make_unique<grumel::GCRootedMember<NetGroupObject>>(core->gc()));
        auto& kept = *groups.back();
        lastError = errorOf([&] {
            Atom cls = PlayerToplevel(*core).getDefinition(core->systemDomainEnv(), text("glimt.net.NetGroup"), 1065);
            Atom argv[] = { pondrak::nullObjectAtom, owner ? owner->toAtom() : pondrak::nullObjectAtom,
                specifier ? text(specifier)->toAtom() : pondrak::nullObjectAtom };
            kept = static_cast<NetGroupObject*>(api::display::objectOfAtom(api::display::objectOfAtom(cls)->construct(2, argv)));
        });
        if (lastError)
            return nullptr;
        scripts.listen(core, kept.get(), "netStatus", "onGroupStatus");
        return kept.get();
    }
    std::string result(const std::function<pondrak::String*()>& read) { return textOf(read); }
    size_t countOf(const std::string& line)
    {
        return size_t(std::count(platform.traceLines.begin(), platform.traceLines.end(), line));
    }
    // Two connected "rtmfp:" connections, the player's told where the publisher's listens, and a
    // direct publisher of "media" on the publisher's.
    struct PublishedMedia {
        NetConnectionObject* publishing { nullptr };
        NetConnectionObject* playing { nullptr };
        std::string publisherID;
        NetStreamObject* publisher { nullptr };
    };
    PublishedMedia publishMedia()
    {
        PublishedMedia made;
        made.publishing = peerConnection();
        made.playing = peerConnection();
        made.publisherID = nearIdOf(made.publishing);
        introduce(made.playing, made.publishing);
        made.publisher = stream(made.publishing, "directConnections");
        if (made.publisher)
            EXPECT_EQ(errorOf([&] { made.publisher->publish(text("media")); }), 0) << lastMessage;
        return made;
    }

    std::vector<std::unique_ptr<grumel::GCRootedMember<NetConnectionObject>>> connections;
    std::vector<std::unique_ptr<grumel::GCRootedMember<NetStreamObject>>> streams;
    std::vector<std::unique_ptr<grumel::GCRootedMember<NetGroupObject>>> groups;
    int32_t lastError { 0 };
};

// Routing, object replication and posting, then the separator.
const char* const kGroupSpecifier = "G:01000102010300";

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

    // Both hear a change of the system's network and stay; once closed, a connection hears
    // no more.
    platform.traceLines.clear();
    notifyNetConnectionsOfNetworkChange(*core);
    EXPECT_EQ(platform.traceLines,
        (std::vector<std::string> { "NetConnection.Connect.NetworkChange status undefined", "NetConnection.Connect.NetworkChange status undefined" }));
    EXPECT_TRUE(made->get_connected());
    EXPECT_EQ(textOf([&] { return made->get_nearID(); }), nearID);
    ASSERT_EQ(errorOf([&] { other->close(); }), 0);
    platform.traceLines.clear();
    notifyNetConnectionsOfNetworkChange(*core);
    EXPECT_EQ(platform.traceLines, std::vector<std::string> { "NetConnection.Connect.NetworkChange status undefined" });

    // A stream for a server is not built; close reports once and the session members check
    // again.
    EXPECT_EQ(errorOf([&] { construct(ApiClass::NetStream, 1, made->toAtom()); }), 1001);
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] { made->close(); }), 0);
    ASSERT_EQ(errorOf([&] { made->close(); }), 0);
    EXPECT_EQ(platform.traceLines, std::vector<std::string> { "NetConnection.Connect.Closed status undefined" });
    EXPECT_FALSE(made->get_connected());
    EXPECT_EQ(textOf([&] { return made->get_nearID(); }), "error 2126");
}

TEST_F(ScriptPeerConnections, ConnectingAgainEndsTheFirstConnection)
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

}

// A connection through the test server (this system's engine on a loopback port): the connect
// command's answer decides the connection, calls go both ways with their responders, and
// either end may close.
class ScriptPeerServerConnections : public ScriptPeerConnections {
protected:
    // A connection whose client has the server's methods, connecting to the test server.
    NetConnectionObject* connectToServer(const std::string& url)
    {
        NetConnectionObject* made = connection();
        EXPECT_EQ(errorOf([&] {
            Atom none[] = { pondrak::nullObjectAtom };
            Atom client = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, none);
            core->toplevel()->setPublicProperty(client, text("serverHello"), scripts.function(core, "onServerHello")->toAtom());
            core->toplevel()->setPublicProperty(client, text("serverAdd"), scripts.function(core, "onServerAdd")->toAtom());
            made->set_client(client);
        }), 0) << lastMessage;
        EXPECT_EQ(errorOf([&] { made->connect(text(url.c_str())); }), 0) << lastMessage;
        return made;
    }
    ResponderObject* responder()
    {
        responders.push_back(std::make_unique<grumel::GCRootedMember<ResponderObject>>(core->gc()));
        auto& kept = *responders.back();
        EXPECT_EQ(errorOf([&] {
            Atom argv[] = { pondrak::nullObjectAtom, scripts.function(core, "onResponderResult")->toAtom(),
                scripts.function(core, "onResponderStatus")->toAtom() };
            kept = static_cast<ResponderObject*>(api::display::objectOfAtom(core->events().apiClass(ApiClass::Responder)->construct(2, argv)));
        }), 0) << lastMessage;
        return kept.get();
    }
    void TearDown() override
    {
        responders.clear();
        ScriptPeerConnections::TearDown();
    }
    // A NetStream over a group with the server channel of a connection to the server, which
    // plays "relayed" and whose "greet" calls are traced; null when something failed on the way.
    NetStreamObject* playRelayedStream()
    {
        NetConnectionObject* made = connectToServer(server.url());
        if (!pumpUntil([&] { return made->get_connected(); }))
            return nullptr;
        peer::GroupSpecifierBuilder builder("a group the server feeds", 18);
        builder.setFlag(peer::GroupSpecifierBuilder::Flag::Multicast, true);
        builder.setFlag(peer::GroupSpecifierBuilder::Flag::ServerChannel, true);
        std::string specifier = builder.withAuthorizations();
        platform.traceLines.clear();
        NetStreamObject* player = stream(made, specifier);
        if (!player || !pumpUntil("NetStream.Connect.Success status undefined"))
            return nullptr;
        if (!server.waitForClients([](const std::vector<peer::testing::RtmfpTestServer::Client>& now) {
                return now.size() == 1 && now[0].groups.size() == 1;
            }))
            return nullptr;
        setClient(player, "greet", "onServerHello");
        Atom name = text("relayed")->toAtom();
        EXPECT_EQ(errorOf([&] { player->play(&name, 1); }), 0) << lastMessage;
        return player;
    }
    // The numbers of the relayed fragments the player's "greet" heard from the sender, in order.
    std::vector<int> heardFrom(const std::string& from)
    {
        std::vector<int> heard;
        std::string prefix = "serverHello " + from + " ";
        for (const std::string& line : platform.traceLines) {
            if (line.rfind(prefix, 0) == 0)
                heard.push_back(std::stoi(line.substr(prefix.size())));
        }
        return heard;
    }

    peer::testing::RtmfpTestServer server;
    std::vector<std::unique_ptr<grumel::GCRootedMember<ResponderObject>>> responders;
};

TEST_F(ScriptPeerServerConnections, ConnectsThroughTheServerAndCallsBothWays)
{
    NetConnectionObject* made = connectToServer(server.url());
    EXPECT_FALSE(made->get_connected());
    ASSERT_TRUE(pumpUntil("NetConnection.Connect.Success status undefined")) << platform.traceLines.size();
    EXPECT_TRUE(made->get_connected());
    EXPECT_EQ(textOf([&] { return made->get_protocol(); }), "rtmfp");
    EXPECT_EQ(textOf([&] { return made->get_uri(); }), server.url());
    // The connect command described the connection.
    std::vector<peer::testing::RtmfpTestServer::Client> clients = server.clients();
    ASSERT_EQ(clients.size(), 1u);
    const peer::testing::Amf0Value& description = clients[0].received[0].arguments[0];
    EXPECT_EQ(description.memberText("app"), "app");
    EXPECT_EQ(description.memberText("tcUrl"), server.url());
    // Both ends' identities and the session's nonces, as the server holds them.
    EXPECT_EQ(textOf([&] { return made->get_nearID(); }), clients[0].peerId);
    EXPECT_EQ(textOf([&] { return made->get_farID(); }), server.peerId());
    EXPECT_EQ(textOf([&] { return made->get_nearNonce(); }), server.sessionNonce(0, false));
    EXPECT_EQ(textOf([&] { return made->get_farNonce(); }), server.sessionNonce(0, true));
    EXPECT_EQ(textOf([&] { return made->get_nearNonce(); }).size(), 64u);

    // A call's result reaches its responder; a failed call its status function.
    platform.traceLines.clear();
    Atom hello = text("hello")->toAtom();
    ASSERT_EQ(errorOf([&] { made->call(text("echo"), responder(), &hello, 1); }), 0) << lastMessage;
    ASSERT_TRUE(pumpUntil("result hello"));
    ASSERT_EQ(errorOf([&] { made->call(text("fail"), responder(), nullptr, 0); }), 0) << lastMessage;
    ASSERT_TRUE(pumpUntil([&] { return platform.traceLines.size() == 2; }));
    EXPECT_EQ(platform.traceLines[1].rfind("status", 0), 0u) << platform.traceLines[1];

    // The server calls the client's methods; an answer goes back with the call's transaction.
    platform.traceLines.clear();
    server.callClient(0, "serverHello", 0, [](netconn::Amf0Output& out) {
        out.string("a");
        out.string("b");
    });
    ASSERT_TRUE(pumpUntil("serverHello a b"));
    server.callClient(0, "serverAdd", 9, [](netconn::Amf0Output& out) {
        out.number(2);
        out.number(3);
    });
    EXPECT_TRUE(pumpUntil([&] {
        peer::testing::RtmfpTestServer::Command last = server.lastCommand(0);
        return last.name == "_result" && last.transaction == 9 && !last.arguments.empty() && last.arguments[0].number == 5;
    }));

    // Closing reports once; the session members then ask for a connection again.
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] { made->close(); }), 0);
    EXPECT_EQ(platform.traceLines, std::vector<std::string> { "NetConnection.Connect.Closed status undefined" });
    EXPECT_FALSE(made->get_connected());
    EXPECT_EQ(textOf([&] { return made->get_farID(); }), "error 2126");
}

TEST_F(ScriptPeerServerConnections, TheServerEndsRejectsOrNeverAnswers)
{
    // The server ends an accepted connection.
    NetConnectionObject* made = connectToServer(server.url());
    ASSERT_TRUE(pumpUntil("NetConnection.Connect.Success status undefined"));
    platform.traceLines.clear();
    server.closeClient(0);
    ASSERT_TRUE(pumpUntil("NetConnection.Connect.Closed status undefined"));
    EXPECT_FALSE(made->get_connected());

    // A refused connect reports the refusal, then the end the server makes.
    server.setConnectAnswer(peer::testing::RtmfpTestServer::ConnectAnswer::Reject);
    platform.traceLines.clear();
    NetConnectionObject* refused = connectToServer(server.url());
    ASSERT_TRUE(pumpUntil("NetConnection.Connect.Rejected error undefined"));
    EXPECT_FALSE(refused->get_connected());
    server.closeClient(1);
    ASSERT_TRUE(pumpUntil("NetConnection.Connect.Closed status undefined"));
    EXPECT_EQ(platform.traceLines,
        (std::vector<std::string> { "NetConnection.Connect.Rejected error undefined", "NetConnection.Connect.Closed status undefined" }));

    // A server that ends the session before it answered: the connect failed.
    server.setConnectAnswer(peer::testing::RtmfpTestServer::ConnectAnswer::Ignore);
    platform.traceLines.clear();
    NetConnectionObject* unanswered = connectToServer(server.url());
    ASSERT_TRUE(server.waitForClients([](const std::vector<peer::testing::RtmfpTestServer::Client>& now) {
        return now.size() == 3 && !now[2].received.empty();
    }));
    server.closeClient(2);
    ASSERT_TRUE(pumpUntil("NetConnection.Connect.Failed error undefined"));
    EXPECT_FALSE(unanswered->get_connected());
}

// Two clients of one server: "setPeerInfo" told the server where each listens, and a stream
// that plays a peer ID reaches that peer through the server's introduction (a redirect to the
// peer's address, the hello forwarded to the peer), without any address given here.
TEST_F(ScriptPeerServerConnections, StreamsReachAPeerIdThroughTheServersIntroduction)
{
    NetConnectionObject* publishing = connectToServer(server.url());
    ASSERT_TRUE(pumpUntil([&] { return publishing->get_connected(); }));
    NetConnectionObject* playing = connectToServer(server.url());
    ASSERT_TRUE(pumpUntil([&] { return playing->get_connected(); }));
    // Each advertised its sockets' port with the host's addresses (none loopback).
    ASSERT_TRUE(pumpUntil([&] { return server.lastCommand(0).name == "setPeerInfo" && server.lastCommand(1).name == "setPeerInfo"; }));
    for (size_t i = 0; i < 2; ++i) {
        peer::RtmfpConnectionAdapter& adapter = (i ? playing : publishing)->peerLink()->adapter();
        for (const peer::testing::Amf0Value& address : server.lastCommand(i).arguments) {
            uint16_t port = adapter.localPort(address.text[0] == '[' ? AF_INET6 : AF_INET);
            EXPECT_EQ(address.text.substr(address.text.rfind(':') + 1), std::to_string(port)) << address.text;
            EXPECT_EQ(address.text.find("127.0.0.1"), std::string::npos) << address.text;
        }
    }
    EXPECT_EQ(server.introductions(), 0);
    ServedPeer served = servePeerBetween(publishing, playing);
    ASSERT_NE(served.subscriber, nullptr);
    EXPECT_GE(server.introductions(), 1);
    EXPECT_EQ(textOf([&] { return served.player->get_farID(); }), nearIdOf(publishing));
    EXPECT_EQ(textOf([&] { return served.subscriber->get_farID(); }), nearIdOf(playing));
}

// A data message of the handler's name and two texts, as a server's stream carries it.
peer::testing::RtmfpTestServer::StreamMessage dataMessage(const std::string& handler, const std::string& first, const std::string& second, uint32_t time)
{
    netconn::BigEndianBuffer bytes;
    netconn::Amf0Output out(bytes);
    out.string(handler);
    out.string(first);
    out.string(second);
    return { 18, time, std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.position()) };
}

// The server's own streams over the connection: "createStream" names each stream's id, the
// stream's commands go on a flow of its own that names the id, and what the server sends on the
// flow it opens in return reaches the stream: the statuses of a play, its script data at their
// time. A published stream's data reach the server, which relays them to a stream of another
// connection that plays the name. Closing sends the stream's last commands.
TEST_F(ScriptPeerServerConnections, TheServersStreamsPlayAndPublishOnFlowsOfTheirOwn)
{
    server.addRecording("rec", { dataMessage("greet", "recorded", "first", 0), dataMessage("greet", "recorded", "later", 200) });
    NetConnectionObject* made = connectToServer(server.url());
    ASSERT_TRUE(pumpUntil([&] { return made->get_connected(); }));
    NetStreamObject* player = stream(made, "connectToVDR");
    ASSERT_TRUE(player);
    EXPECT_EQ(player->peerRole(), NetStreamObject::PeerRole::None);
    setClient(player, "greet", "onServerHello");
    platform.traceLines.clear();
    Atom name = text("rec")->toAtom();
    ASSERT_EQ(errorOf([&] {
        player->set_bufferTime(0.2);
        player->play(&name, 1);
    }), 0) << lastMessage;
    // The stream plays its data at their time on the player's clock, which follows the real one.
    int32_t startTime = platform.time();
    auto started = std::chrono::steady_clock::now();
    auto playedUntil = [&](const std::string& line) {
        return pumpUntil([&] {
            platform.setTime(startTime + int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()));
            core->serviceNetStreams();
            return traced(line);
        });
    };
    ASSERT_TRUE(playedUntil("serverHello recorded later")) << ::testing::PrintToString(platform.traceLines);
    std::vector<std::string> played = linesFrom("NetStream.Play.Reset status Playing and resetting rec.");
    ASSERT_GE(played.size(), 4u);
    EXPECT_EQ(played[1], "NetStream.Play.Start status Started playing rec.");
    auto recorded = std::find(played.begin(), played.end(), "serverHello recorded first");
    EXPECT_LT(recorded, std::find(played.begin(), played.end(), "serverHello recorded later"));
    // The server made stream 1; its buffer length and play came on the stream's flow.
    std::vector<peer::testing::RtmfpTestServer::Client> clients = server.clients();
    ASSERT_EQ(clients.size(), 1u);
    std::vector<std::string> commands;
    // ("setPeerInfo" goes whenever the connection is accepted.)
    for (const peer::testing::RtmfpTestServer::Command& command : clients[0].received) {
        if (command.name != "setPeerInfo")
            commands.push_back(command.name + " " + std::to_string(command.streamId));
    }
    EXPECT_EQ(commands, (std::vector<std::string> { "connect 0", "createStream 0", "play 1" }));
    ASSERT_EQ(clients[0].streams.count(1), 1u);
    ASSERT_FALSE(clients[0].streams.at(1).sent.empty());
    EXPECT_EQ(clients[0].streams.at(1).sent[0].type, 4);
    EXPECT_EQ(clients[0].streams.at(1).sent[0].body, (std::vector<uint8_t> { 0, 3, 0, 0, 0, 1, 0, 0, 0, 200 }));

    // Publishing: a new stream id, the server's start status, then the stream's data relayed
    // to a stream of a second connection that plays the name.
    NetStreamObject* publisher = stream(made, "connectToVDR");
    ASSERT_TRUE(publisher);
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] { publisher->publish(text("live"), nullptr); }), 0) << lastMessage;
    ASSERT_TRUE(pumpUntil("NetStream.Publish.Start status live is now published."));
    NetConnectionObject* other = connectToServer(server.url());
    ASSERT_TRUE(pumpUntil([&] { return other->get_connected(); }));
    NetStreamObject* watcher = stream(other, "connectToVDR");
    ASSERT_TRUE(watcher);
    setClient(watcher, "greet", "onServerHello");
    Atom live = text("live")->toAtom();
    ASSERT_EQ(errorOf([&] { watcher->play(&live, 1); }), 0) << lastMessage;
    ASSERT_TRUE(pumpUntil("NetStream.Play.Start status Started playing live."));
    Atom greeting[] = { text("from")->toAtom(), text("publisher")->toAtom() };
    ASSERT_EQ(errorOf([&] { publisher->send(text("greet"), greeting, 2); }), 0) << lastMessage;
    ASSERT_TRUE(playedUntil("serverHello from publisher"));
    // A second publisher of the name is refused.
    NetStreamObject* second = stream(other, "connectToVDR");
    ASSERT_TRUE(second);
    ASSERT_EQ(errorOf([&] { second->publish(text("live"), nullptr); }), 0) << lastMessage;
    ASSERT_TRUE(pumpUntil("NetStream.Publish.BadName error live is not available."));

    // Closing the player sends "closeStream" on its flow and "deleteStream" of its id on the
    // connection's.
    ASSERT_EQ(errorOf([&] { player->close(); }), 0) << lastMessage;
    EXPECT_TRUE(server.waitForClients([](const std::vector<peer::testing::RtmfpTestServer::Client>& now) {
        const std::vector<peer::testing::RtmfpTestServer::Command>& received = now[0].received;
        auto named = [&](const char* name, uint32_t stream) {
            return std::any_of(received.begin(), received.end(), [&](const peer::testing::RtmfpTestServer::Command& command) {
                return command.name == name && command.streamId == stream
                    && (stream || (!command.arguments.empty() && command.arguments.back().number == 1));
            });
        };
        return named("closeStream", 1) && named("deleteStream", 0);
    }));
    // A closed stream plays again under a new id, on flows that name it.
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] { player->play(&name, 1); }), 0) << lastMessage;
    ASSERT_TRUE(pumpUntil("NetStream.Play.Start status Started playing rec."));
    EXPECT_EQ(server.lastCommand(0).name, "play");
    EXPECT_GT(server.lastCommand(0).streamId, 1u);
}

// A stream publishing to the server with a buffer time sends its pictures through a publish
// queue that the stream's flows pull: while the server acknowledges nothing the lag builds and
// the publisher hears "NetStream.Buffer.Full"; once it acknowledges again the queue drains and
// the publisher hears "NetStream.Buffer.Empty". Pictures still reach the server then.
TEST_F(ScriptPeerServerConnections, APublisherWithABufferTimeHearsItsQueueFillAndDrain)
{
    CameraPermission permission { "granted" };
    DevicePermissions::install(&permission);
    media::CameraDevices& devices = media::CameraDevices::instance();
    devices.clear();
    devices.scan(true);
    grumel::GCRootedMember<CameraObject> camera(core->gc());
    ASSERT_EQ(errorOf([&] {
        camera = static_cast<CameraClass*>(core->events().apiClass(ApiClass::Camera))->getCamera(nullptr);
        // Large pictures at the best quality fill a flow within a second.
        camera->setMode(640, 480, 30, false);
        camera->setQuality(0, 100);
    }), 0) << lastMessage;
    ASSERT_TRUE(camera.get());
    NetConnectionObject* made = connectToServer(server.url());
    ASSERT_TRUE(pumpUntil([&] { return made->get_connected(); }));
    NetStreamObject* publisher = stream(made, "connectToVDR");
    ASSERT_TRUE(publisher);
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] {
        publisher->set_bufferTime(1);
        publisher->attachCamera(camera->toAtom(), -1);
        publisher->publish(text("live"), nullptr);
    }), 0) << lastMessage;
    ASSERT_TRUE(pumpUntil("NetStream.Publish.Start status live is now published."));
    int32_t startTime = platform.time();
    auto started = std::chrono::steady_clock::now();
    const std::string full = "NetStream.Buffer.Full status undefined";
    const std::string empty = "NetStream.Buffer.Empty status undefined";
    // Whether the line came after the first report that the buffer is full.
    auto reportedAfterFull = [&](const std::string& line) {
        std::vector<std::string> reported = linesFrom(full);
        return std::find(reported.begin(), reported.end(), line) != reported.end();
    };
    auto publishUntil = [&](const std::string& line) {
        return pumpUntil([&] {
            platform.setTime(startTime + int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()));
            core->serviceCameras();
            core->serviceNetStreams();
            return reportedAfterFull(line);
        });
    };
    auto pictures = [&] {
        size_t count = 0;
        std::vector<peer::testing::RtmfpTestServer::Client> clients = server.clients();
        for (const peer::testing::RtmfpTestServer::StreamMessage& message : clients[0].streams[1].sent)
            count += message.type == 9;
        return count;
    };
    server.setSendLoss(1);
    ASSERT_TRUE(publishUntil(full)) << ::testing::PrintToString(platform.traceLines);
    size_t before = pictures();
    server.setSendLoss(0);
    ASSERT_TRUE(publishUntil(empty)) << ::testing::PrintToString(platform.traceLines);
    EXPECT_TRUE(pumpUntil([&] { return pictures() > before; }));
    ASSERT_EQ(errorOf([&] { publisher->attachCamera(pondrak::nullObjectAtom, -1); }), 0) << lastMessage;
    DevicePermissions::install(nullptr);
}

// A server that has no stream of the name, that refuses to make a stream, or never answers:
// the stream reports what the server said, or waits, and the connection's end ends it.
TEST_F(ScriptPeerServerConnections, AServersStreamReportsWhatTheServerRefuses)
{
    NetConnectionObject* made = connectToServer(server.url());
    ASSERT_TRUE(pumpUntil([&] { return made->get_connected(); }));
    struct Case {
        peer::testing::RtmfpTestServer::StreamAnswer answer;
        const char* reported;
    };
    const Case cases[] = {
        { peer::testing::RtmfpTestServer::StreamAnswer::Create, "NetStream.Play.StreamNotFound error Failed to play missing; stream not found." },
        { peer::testing::RtmfpTestServer::StreamAnswer::Fail, "NetStream.Play.Failed error undefined" },
    };
    Atom name = text("missing")->toAtom();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        server.setStreamAnswer(c.answer);
        NetStreamObject* player = stream(made, "connectToVDR");
        ASSERT_TRUE(player);
        platform.traceLines.clear();
        ASSERT_EQ(errorOf([&] { player->play(&name, 1); }), 0) << lastMessage;
        ASSERT_TRUE(pumpUntil(c.reported)) << (platform.traceLines.empty() ? "" : platform.traceLines.back());
    }
    server.setStreamAnswer(peer::testing::RtmfpTestServer::StreamAnswer::Ignore);
    NetStreamObject* waiting = stream(made, "connectToVDR");
    ASSERT_TRUE(waiting);
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] { waiting->play(&name, 1); }), 0) << lastMessage;
    server.closeClient(0);
    ASSERT_TRUE(pumpUntil("NetConnection.Connect.Closed status undefined"));
    EXPECT_EQ(platform.traceLines, std::vector<std::string> { "NetConnection.Connect.Closed status undefined" });
    // The stream outlives its connection: closing it sends nothing and raises nothing.
    EXPECT_EQ(errorOf([&] { waiting->close(); }), 0) << lastMessage;
}

// A NetGroup of a connection through a server whose specifier enables the server channel tells
// the server it joined: a control flow to the server whose first message holds the group's ID. The server answers each member with
// those that joined before it, and the member connects to them through the server's
// introduction, so that two members become neighbours and post to each other with no address
// given here. What else the server sends there (members only to note, other messages, short
// IDs) connects nobody and harms nothing.
TEST_F(ScriptPeerServerConnections, GroupsTellTheServerAndMeetTheMembersItNames)
{
    NetConnectionObject* first = connectToServer(server.url());
    ASSERT_TRUE(pumpUntil([&] { return first->get_connected(); }));
    NetConnectionObject* second = connectToServer(server.url());
    ASSERT_TRUE(pumpUntil([&] { return second->get_connected(); }));
    std::string firstID = nearIdOf(first);
    std::string secondID = nearIdOf(second);
    auto specifierOf = [](const char* name, bool serverChannel) {
        peer::GroupSpecifierBuilder builder(name, 18);
        builder.setFlag(peer::GroupSpecifierBuilder::Flag::Posting, true);
        builder.setFlag(peer::GroupSpecifierBuilder::Flag::ServerChannel, serverChannel);
        return builder.withAuthorizations();
    };
    // Without the specifier's server channel the server hears nothing of the group.
    std::string quiet = specifierOf("a quiet group", false);
    ASSERT_TRUE(group(first, quiet.c_str()));
    std::string shared = specifierOf("a group of the server", true);
    platform.traceLines.clear();
    NetGroupObject* a = group(first, shared.c_str());
    ASSERT_TRUE(a);
    ASSERT_TRUE(server.waitForClients([](const std::vector<peer::testing::RtmfpTestServer::Client>& now) {
        return now.size() == 2 && now[0].groups.size() == 1;
    }));
    NetGroupObject* b = group(second, shared.c_str());
    ASSERT_TRUE(b);
    ASSERT_TRUE(pumpUntil([&] {
        return traced("NetGroup.Neighbor.Connect undefined undefined " + firstID)
            && traced("NetGroup.Neighbor.Connect undefined undefined " + secondID);
    })) << ::testing::PrintToString(platform.traceLines);
    EXPECT_EQ(server.clients()[0].groups.size(), 1u);
    std::vector<peer::testing::RtmfpTestServer::Client> clients = server.clients();
    ASSERT_EQ(clients[1].groups.size(), 1u);
    EXPECT_EQ(clients[0].groups[0].id, clients[1].groups[0].id);
    EXPECT_EQ(clients[0].groups[0].id.size(), 64u);
    EXPECT_GE(server.introductions(), 1);
    std::string id = result([&] { return a->post(text("through the server")->toAtom()); });
    ASSERT_TRUE(pumpUntil("NetGroup.Posting.Notify through the server " + id + " undefined"));

    // A group of another specifier has another ID; the server's other messages connect nobody.
    std::string otherSpecifier = specifierOf("another group", true);
    NetGroupObject* other = group(first, otherSpecifier.c_str());
    ASSERT_TRUE(other);
    ASSERT_TRUE(server.waitForClients([](const std::vector<peer::testing::RtmfpTestServer::Client>& now) {
        return now[0].groups.size() == 2;
    }));
    EXPECT_NE(server.clients()[0].groups[1].id, clients[0].groups[0].id);
    std::vector<uint8_t> secondPeer;
    for (size_t i = 0; i < 64; i += 2)
        secondPeer.push_back(uint8_t(std::stoi(secondID.substr(i, 2), nullptr, 16)));
    std::vector<uint8_t> shortPeer(secondPeer.begin(), secondPeer.end() - 1);
    std::vector<std::vector<uint8_t>> messages = { {}, { 0x80 }, { 99, 1, 2 }, { 11 } };
    for (uint8_t type : { uint8_t(27), uint8_t(11) }) {
        messages.push_back({ type });
        messages.back().insert(messages.back().end(), shortPeer.begin(), shortPeer.end());
    }
    messages.push_back({ 27 });
    messages.back().insert(messages.back().end(), secondPeer.begin(), secondPeer.end());
    platform.traceLines.clear();
    for (const std::vector<uint8_t>& message : messages)
        server.tellGroupMember(0, message);
    std::string again = result([&] { return b->post(text("still here")->toAtom()); });
    ASSERT_TRUE(pumpUntil("NetGroup.Posting.Notify still here " + again + " undefined"));
    double neighbours = 0;
    ASSERT_EQ(errorOf([&] { neighbours = a->get_neighborCount(); }), 0);
    EXPECT_EQ(neighbours, 1);
    EXPECT_EQ(std::count_if(platform.traceLines.begin(), platform.traceLines.end(),
                  [](const std::string& line) { return line.rfind("NetGroup.Neighbor", 0) == 0; }),
        0);

    // A specifier's bootstrap peer is connected to through the server, which names nobody.
    server.setGroupIntroductions(false);
    peer::GroupSpecifierBuilder builder("a group with a bootstrap peer", 18);
    builder.setFlag(peer::GroupSpecifierBuilder::Flag::Posting, true);
    builder.addBootstrapPeer(firstID);
    std::string bootstrapped = builder.withAuthorizations();
    platform.traceLines.clear();
    ASSERT_TRUE(group(first, bootstrapped.c_str()));
    ASSERT_TRUE(group(second, bootstrapped.c_str()));
    ASSERT_TRUE(pumpUntil([&] {
        return traced("NetGroup.Neighbor.Connect undefined undefined " + firstID)
            && traced("NetGroup.Neighbor.Connect undefined undefined " + secondID);
    })) << ::testing::PrintToString(platform.traceLines);
}

// What a server relays of a multicast stream named "relayed": its descriptor, then one message
// per fragment: 0x20, then the fragment of a data message in the form of a stream's messages
// (type, time, body) calling "greet" with the sender's text and the fragment's number.
std::vector<uint8_t> relayedStreamDescriptor()
{
    peer::MulticastStreamDescriptor settings;
    settings.hasStreamId = true;
    settings.streamId.assign(peer::Group::kStreamIdLength, 7);
    peer::ByteBuffer descriptor;
    const std::string streamName = "relayed";
    EXPECT_TRUE(peer::appendDescriptorStart(reinterpret_cast<const uint8_t*>(streamName.data()), uint32_t(streamName.size()), &descriptor));
    EXPECT_TRUE(peer::appendDescriptorSettings(settings, &descriptor));
    return std::vector<uint8_t>(descriptor.data(), descriptor.data() + descriptor.length());
}

std::vector<uint8_t> relayedFragment(uint64_t number, const std::string& from = "relay")
{
    netconn::BigEndianBuffer body;
    netconn::Amf0Output out(body);
    out.string("greet");
    out.string(from);
    out.string(std::to_string(number));
    std::vector<uint8_t> message = { 18, 0, 0, uint8_t(number >> 8), uint8_t(number) };
    message.insert(message.end(), body.data(), body.data() + body.position());
    peer::ByteBuffer wire;
    uint8_t type = 0x20;
    EXPECT_TRUE(wire.append(&type, 1));
    EXPECT_TRUE(peer::appendMulticastFragment(peer::BeginsMessageFragment, number, 0, message.data(), uint32_t(message.size()), &wire));
    return std::vector<uint8_t>(wire.data(), wire.data() + wire.length());
}

// A type byte and a number, as the relay's messages and answers carry them.
std::vector<uint8_t> relayNumbered(uint8_t type, uint64_t number)
{
    std::vector<uint8_t> message(1 + peer::kVluMaxSize, type);
    message.resize(1 + peer::vluEncode(number, message.data() + 1));
    return message;
}

// The server feeds a group's member a multicast stream over a relay flow: the stream's
// descriptor first, then its fragments. A NetStream over the group that plays the stream's name
// hears its data, its figures count what the server sent, a fragment the server skipped is asked
// of it, a fragment sent twice is told back to the server ("-" and its number), and the server's
// request of the relay's figures is answered ("%" and the figures).
TEST_F(ScriptPeerServerConnections, TheServerRelaysAMulticastStreamToAMember)
{
    NetStreamObject* player = playRelayedStream();
    ASSERT_TRUE(player);
    std::vector<uint8_t> descriptor = relayedStreamDescriptor();
    server.relayToMember(0, descriptor);
    auto fragment = [](uint64_t number) { return relayedFragment(number); };
    auto numbered = relayNumbered;
    // The player starts with the newest fragment it hears of: the server keeps sending.
    uint64_t sent = 0;
    std::vector<int> heard;
    ASSERT_TRUE(pumpUntil([&] {
        server.relayToMember(0, fragment(++sent));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        heard = heardFrom("relay");
        return heard.size() >= 10;
    })) << ::testing::PrintToString(platform.traceLines);
    for (size_t i = 1; i < heard.size(); ++i)
        EXPECT_EQ(heard[i], heard[i - 1] + 1);
    // Figures of one multicastInfo, by name.
    auto figures = [&](std::initializer_list<const char*> names) {
        std::vector<double> values;
        EXPECT_EQ(errorOf([&] {
            Atom info = player->get_multicastInfo();
            for (const char* name : names)
                values.push_back(core->atomToNumber(core->toplevel()->getPublicProperty(info, text(name))));
        }), 0) << lastMessage;
        values.resize(names.size());
        return values;
    };
    // What came on the relay flow is data received from the server, at its rate, which the
    // stream's data rate includes.
    std::vector<double> received = figures({ "fragmentsReceivedFromServer", "receiveDataBytesPerSecondFromServer", "receiveDataBytesPerSecond" });
    EXPECT_GE(received[0], 10);
    EXPECT_GT(received[1], 0);
    EXPECT_GE(received[2], received[1]);

    // A fragment the server skipped but says it holds (0x22 and its number) is asked of it ("+"
    // and its number) when no partner has it, and once sent it is heard in its place.
    uint64_t skipped = ++sent;
    server.relayToMember(0, numbered(0x22, skipped));
    auto asked = [&](const std::vector<peer::testing::RtmfpTestServer::Client>& now) {
        const std::vector<std::vector<uint8_t>>& answers = now[0].relayAnswers;
        return std::find(answers.begin(), answers.end(), numbered(0x2b, skipped)) != answers.end();
    };
    ASSERT_TRUE(pumpUntil([&] {
        server.relayToMember(0, fragment(++sent));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return asked(server.clients());
    }));
    server.relayToMember(0, fragment(skipped));
    ASSERT_TRUE(pumpUntil("serverHello relay " + std::to_string(skipped)));
    // The request went on the flow back to the server: control sent to the server, at its rate,
    // which the stream's control rate includes.
    std::vector<double> toServer;
    ASSERT_TRUE(pumpUntil([&] {
        toServer = figures({ "sendControlBytesPerSecondToServer", "sendControlBytesPerSecond" });
        return toServer[0] > 0;
    }));
    EXPECT_GE(toServer[1], toServer[0]);

    // Messages of the relay that do not read, or of kinds it does not know, change nothing: the
    // stream goes on with the next fragment.
    const std::vector<std::vector<uint8_t>> garbled = { {}, { 0x80 }, { 0x20 }, { 0x20, 0xff, 0xff }, { 0x22 }, { 0x22, 0x80 },
        { 0x7f, 1, 2, 3 }, descriptor };
    for (const std::vector<uint8_t>& message : garbled)
        server.relayToMember(0, message);
    server.relayToMember(0, fragment(++sent));
    ASSERT_TRUE(pumpUntil("serverHello relay " + std::to_string(sent)));

    // The last fragment again, and a request of the figures.
    server.relayToMember(0, fragment(sent));
    server.relayToMember(0, { 0x25 });
    ASSERT_TRUE(server.waitForClients([&](const std::vector<peer::testing::RtmfpTestServer::Client>& now) {
        bool noticed = false, reported = false;
        for (const std::vector<uint8_t>& answer : now[0].relayAnswers) {
            noticed = noticed || answer == numbered(0x2d, sent);
            reported = reported || (!answer.empty() && answer[0] == 0x25);
        }
        return noticed && reported;
    }));
}

// A second relay flow the server opens for a stream it already relays is refused (closed at
// once): what comes on it reaches neither the player nor the stream's figures, and the first
// relay goes on feeding the stream. Once the server ends the first relay, a new relay of the
// stream is taken and feeds it.
TEST_F(ScriptPeerServerConnections, ASecondRelayOfAStreamIsRefusedWhileTheFirstFeedsIt)
{
    NetStreamObject* player = playRelayedStream();
    ASSERT_TRUE(player);
    std::vector<uint8_t> descriptor = relayedStreamDescriptor();
    server.relayToMember(0, descriptor);
    uint64_t sent = 0;
    ASSERT_TRUE(pumpUntil([&] {
        server.relayToMember(0, relayedFragment(++sent, "first"));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return heardFrom("first").size() >= 3;
    })) << ::testing::PrintToString(platform.traceLines);
    auto fromServer = [&] {
        double fragments = 0;
        EXPECT_EQ(errorOf([&] {
            fragments = core->atomToNumber(core->toplevel()->getPublicProperty(player->get_multicastInfo(), text("fragmentsReceivedFromServer")));
        }), 0) << lastMessage;
        return fragments;
    };

    // The second relay carries the next numbers first; the client closes it.
    server.relayToMember(0, descriptor, 1);
    for (uint64_t number = sent + 1; number <= sent + 3; ++number)
        server.relayToMember(0, relayedFragment(number, "second"), 1);
    ASSERT_TRUE(pumpUntil([&] { return !server.relayOpen(0, 1); }));
    EXPECT_TRUE(server.relayOpen(0, 0));
    for (uint64_t last = sent + 3; sent < last;)
        server.relayToMember(0, relayedFragment(++sent, "first"));
    ASSERT_TRUE(pumpUntil("serverHello first " + std::to_string(sent))) << ::testing::PrintToString(platform.traceLines);
    EXPECT_EQ(heardFrom("second"), std::vector<int> {});
    std::vector<int> first = heardFrom("first");
    for (size_t i = 1; i < first.size(); ++i)
        EXPECT_EQ(first[i], first[i - 1] + 1);
    EXPECT_EQ(fromServer(), double(sent));

    // While a relay feeds the stream, a fragment still missing 2 s before it is due is asked of
    // the server rather than of partners; once the server ends the relay it is asked of partners
    // to the end again. A third relay is taken in the first one's place.
    PeerConnectionLink* link = connections.back()->get()->peerLink();
    auto fetchMargin = [&] {
        uint32_t margin = 1;
        link->adapter().callOnProtocolThread([&] {
            peer::NetGroupHandle* handle = player->peerStream() ? player->peerStream()->group : nullptr;
            if (handle && handle->playedStream())
                margin = handle->playedStream()->fallbackFetchMargin();
        });
        return margin;
    };
    EXPECT_EQ(fetchMargin(), 2000u);
    server.endRelay(0, 0);
    EXPECT_TRUE(pumpUntil([&] { return fetchMargin() == 0; })) << fetchMargin();
    server.relayToMember(0, descriptor, 2);
    ASSERT_TRUE(pumpUntil([&] {
        server.relayToMember(0, relayedFragment(++sent, "third"), 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return !heardFrom("third").empty();
    })) << ::testing::PrintToString(platform.traceLines);
    EXPECT_TRUE(server.relayOpen(0, 2));
    EXPECT_EQ(fetchMargin(), 2000u);
}

TEST_F(ScriptPeerServerConnections, URLsWithoutAServerFailTheConnect)
{
    // No host to send hellos to, and a scheme with nothing after it.
    for (const char* url : { "rtmfp:/", " rtmfp:x", "rtmfp://127.0.0.1:0/app" }) {
        platform.traceLines.clear();
        NetConnectionObject* made = connectToServer(url);
        ASSERT_TRUE(pumpUntil("NetConnection.Connect.Failed error undefined")) << url;
        EXPECT_FALSE(made->get_connected()) << url;
    }
}

TEST_F(ScriptPeerConnections, StreamKindsFollowTheSecondArgumentOfTheConstructor)
{
    NetConnectionObject* made = peerConnection();
    struct Case {
        std::string peerID;
        int32_t error;
        NetStreamObject::PeerRole role;
    };
    const Case cases[] = {
        { "directConnections", 0, NetStreamObject::PeerRole::DirectPublisher },
        { std::string(64, 'a'), 0, NetStreamObject::PeerRole::Player },
        { std::string(64, 'F'), 0, NetStreamObject::PeerRole::Player },
        // Without a server nobody makes a server's stream; one over a group joins the group it
        // names.
        { "connectToVDR", 1001, NetStreamObject::PeerRole::None },
        { "LocalPublisher", 1001, NetStreamObject::PeerRole::None },
        { "G:010103", 0, NetStreamObject::PeerRole::Group },
        { "g:", 0, NetStreamObject::PeerRole::Group },
        // Anything else names no peer.
        { "peer", 2129, NetStreamObject::PeerRole::None },
        { std::string(63, 'a'), 2129, NetStreamObject::PeerRole::None },
        { std::string(63, 'a') + "g", 2129, NetStreamObject::PeerRole::None },
        { "", 2129, NetStreamObject::PeerRole::None },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peerID);
        int32_t error
            = errorOf([&] { construct(ApiClass::NetStream, 2, made->toAtom(), text(c.peerID.c_str())->toAtom()); });
        EXPECT_EQ(error, c.error) << lastMessage;
        if (c.error)
            continue;
        NetStreamObject* made2 = stream(made, c.peerID);
        ASSERT_TRUE(made2);
        EXPECT_EQ(made2->peerRole(), c.role);
    }
    // Publishing from a stream that plays a peer fails; an empty name is a bad one.
    NetStreamObject* player = stream(made, std::string(64, 'b'));
    NetStreamObject* publisher = stream(made, "directConnections");
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] { player->publish(text("x")); }), 0) << lastMessage;
    ASSERT_EQ(errorOf([&] { publisher->publish(text("")); }), 0) << lastMessage;
    ASSERT_EQ(errorOf([&] { publisher->publish(text("/cam")); }), 0) << lastMessage;
    ASSERT_EQ(errorOf([&] { publisher->publish(text("cam")); }), 0) << lastMessage;
    ASSERT_EQ(errorOf([&] { publisher->publish(nullptr); }), 0) << lastMessage;
    EXPECT_EQ(platform.traceLines,
        (std::vector<std::string> { "NetStream.Publish.Failed error undefined",
            "NetStream.Publish.BadName error undefined", "NetStream.Publish.Start status cam is now published.",
            "NetStream.Unpublish.Success status cam is now unpublished.",
            "NetStream.Publish.Start status cam is now published.",
            "NetStream.Unpublish.Success status cam is now unpublished." }));
}

TEST_F(ScriptPeerConnections, APeerPlaysADirectPublisherAndItsSendCallsReachTheClient)
{
    NetConnectionObject* publishing = peerConnection();
    NetConnectionObject* playing = peerConnection();
    std::string publisherID = nearIdOf(publishing);
    introduce(playing, publishing);

    NetStreamObject* publisher = stream(publishing, "directConnections");
    ASSERT_TRUE(publisher);
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] { publisher->publish(text("media")); }), 0) << lastMessage;
    EXPECT_EQ(
        platform.traceLines, std::vector<std::string> { "NetStream.Publish.Start status media is now published." });

    NetStreamObject* player = stream(playing, publisherID);
    ASSERT_TRUE(player);
    setClient(player, "onPeerHello", "onServerHello");
    platform.traceLines.clear();
    Atom name = text("media")->toAtom();
    ASSERT_EQ(errorOf([&] { player->play(&name, 1); }), 0) << lastMessage;
    // The publisher's connection makes a stream for the peer, its publisher serves it, and both
    // ends hear the start.
    ASSERT_TRUE(pumpUntil([&] { return platform.traceLines.size() >= 5; }));
    std::vector<std::string> publisherSide
        = { "NetStream.Connect.Success status undefined", "NetStream.Play.Reset status Playing and resetting media",
              "NetStream.Play.Start status Started playing media" };
    std::vector<std::string> playerSide = { "NetStream.Play.Reset status Playing and resetting media",
        "NetStream.Play.Start status Started playing media" };
    std::vector<std::string> expected = publisherSide;
    expected.insert(expected.end(), playerSide.begin(), playerSide.end());
    EXPECT_EQ(platform.traceLines, expected);
    EXPECT_EQ(lengthOf([&] { return publisher->get_peerStreams(); }), 1u);
    EXPECT_EQ(lengthOf([&] { return publishing->get_unconnectedPeerStreams(); }), 0u);
    EXPECT_EQ(textOf([&] { return player->get_farID(); }), publisherID);
    std::string playerNonce = textOf([&] { return player->get_nearNonce(); });
    EXPECT_EQ(playerNonce.size(), 64u);

    // send goes from the publisher to every peer that plays it, as a call of the client.
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] {
        Atom args[] = { text("hi")->toAtom(), pondrak::AvmCore::intToAtom(7) };
        publisher->send(text("onPeerHello"), args, 2);
        // Names of the stream's own operations are never calls.
        publisher->send(text("onStatus"), args, 2);
    }),
        0)
        << lastMessage;
    ASSERT_TRUE(pumpUntil("serverHello hi 7"));

    // A paused player is sent nothing until it resumes.
    ASSERT_EQ(errorOf([&] { player->pause(); }), 0) << lastMessage;
    auto sendHello = [&](const char* word) {
        ASSERT_EQ(errorOf([&] {
            Atom args[] = { text(word)->toAtom(), pondrak::AvmCore::intToAtom(1) };
            publisher->send(text("onPeerHello"), args, 2);
        }),
            0) << lastMessage;
    };
    auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    pumpUntil([&] { return std::chrono::steady_clock::now() > settle; });
    sendHello("paused");
    ASSERT_EQ(errorOf([&] { player->resume(); }), 0) << lastMessage;
    settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    pumpUntil([&] { return std::chrono::steady_clock::now() > settle; });
    sendHello("resumed");
    ASSERT_TRUE(pumpUntil("serverHello resumed 1"));
    EXPECT_FALSE(traced("serverHello paused 1"));

    // The player closes: it hears its stop, and the publisher's connection hears that the peer's
    // stream closed.
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] { player->close(); }), 0) << lastMessage;
    ASSERT_TRUE(pumpUntil("NetStream.Connect.Closed status undefined"));
    EXPECT_EQ(lengthOf([&] { return publisher->get_peerStreams(); }), 0u);
    EXPECT_EQ(lengthOf([&] { return publishing->get_unconnectedPeerStreams(); }), 0u);
    EXPECT_EQ(platform.traceLines,
        (std::vector<std::string> { "NetStream.Play.Stop status undefined", "NetStream.Connect.Closed status undefined" }));
}

// A viewer that plays a publisher again and again, each time on a new stream that it closes,
// leaves no stream records behind on either connection, and the publisher serves each play:
// the streams the peer opened are gone from the count of peers connected.
TEST_F(ScriptPeerConnections, APeerThatPlaysAndClosesAgainAndAgainLeavesNoRecordsBehind)
{
    PublishedMedia media = publishMedia();
    ASSERT_TRUE(media.publisher);
    NetConnectionObject* publishing = media.publishing;
    NetConnectionObject* playing = media.playing;
    Atom name = text("media")->toAtom();
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        NetStreamObject* player = stream(playing, media.publisherID);
        ASSERT_TRUE(player);
        platform.traceLines.clear();
        ASSERT_EQ(errorOf([&] { player->play(&name, 1); }), 0) << lastMessage;
        ASSERT_TRUE(pumpUntil([&] { return countOf("NetStream.Play.Start status Started playing media") == 2; }));
        EXPECT_EQ(playing->peerLink()->streamRecordCount(), 1u);
        EXPECT_EQ(publishing->peerLink()->streamRecordCount(), 2u) << "the publisher's and its peer's";
        platform.traceLines.clear();
        ASSERT_EQ(errorOf([&] { player->close(); }), 0) << lastMessage;
        ASSERT_TRUE(pumpUntil("NetStream.Connect.Closed status undefined"));
        EXPECT_EQ(platform.traceLines,
            (std::vector<std::string> { "NetStream.Play.Stop status undefined", "NetStream.Connect.Closed status undefined" }));
        EXPECT_EQ(playing->peerLink()->streamRecordCount(), 0u);
        EXPECT_EQ(publishing->peerLink()->streamRecordCount(), 1u);
        EXPECT_EQ(publishing->peerLink()->adapter().peerStreamCount(), 0);
    }
}

// play2 on a stream that plays a peer follows the options' transition as on a server's stream:
// a reset plays the name from the publisher, "stop" stops, a switch to an offset not after the
// stream's time fails here, and what the publisher does not know it drops.
TEST_F(ScriptPeerConnections, Play2OnAPeerStreamFollowsTheTransition)
{
    NetConnectionObject* publishing = peerConnection();
    NetConnectionObject* playing = peerConnection();
    std::string publisherID = nearIdOf(publishing);
    introduce(playing, publishing);
    NetStreamObject* publisher = stream(publishing, "directConnections");
    ASSERT_EQ(errorOf([&] { publisher->publish(text("media")); }), 0) << lastMessage;
    NetStreamObject* player = stream(playing, publisherID);
    auto options = [&](const char* transition, double offset) {
        Atom none[] = { pondrak::nullObjectAtom };
        Atom made = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, none);
        core->toplevel()->setPublicProperty(made, text("streamName"), text("media")->toAtom());
        if (transition)
            core->toplevel()->setPublicProperty(made, text("transition"), text(transition)->toAtom());
        if (offset >= 0)
            core->toplevel()->setPublicProperty(made, text("offset"), core->doubleToAtom(offset));
        return made;
    };
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] { player->play2(options(nullptr, -1)); }), 0) << lastMessage;
    ASSERT_TRUE(pumpUntil("NetStream.Play.Start status Started playing media")) << platform.traceLines.size();
    ASSERT_TRUE(pumpUntil([&] { return lengthOf([&] { return publisher->get_peerStreams(); }) == 1u; }));

    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] { player->play2(options("switch", 0)); }), 0) << lastMessage;
    EXPECT_EQ(platform.traceLines,
        std::vector<std::string> { "NetStream.Play.Failed error Switch offset is earlier than current stream time" });
    // Options that are no object, and transitions the publisher does not know, go to it and are
    // dropped there: the stream plays on.
    ASSERT_EQ(errorOf([&] {
        player->play2(core->doubleToAtom(3));
        player->play2(options("resume", -1));
        player->play2(options("swap", -1));
    }), 0) << lastMessage;
    auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    pumpUntil([&] { return std::chrono::steady_clock::now() > settle; });
    EXPECT_EQ(lengthOf([&] { return publisher->get_peerStreams(); }), 1u);

    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] { player->play2(options("stop", -1)); }), 0) << lastMessage;
    ASSERT_TRUE(pumpUntil([&] { return lengthOf([&] { return publisher->get_peerStreams(); }) == 0u; }));
    EXPECT_TRUE(pumpUntil("NetStream.Play.Stop status Stopped playing /media"));
}

TEST_F(ScriptPeerConnections, APublisherTurnsPeersAwayAndBadPlayArgumentsAreRefused)
{
    NetConnectionObject* publishing = peerConnection();
    NetConnectionObject* playing = peerConnection();
    std::string publisherID = nearIdOf(publishing);
    introduce(playing, publishing);
    NetStreamObject* publisher = stream(publishing, "directConnections");
    ASSERT_EQ(errorOf([&] { publisher->publish(text("/cam")); }), 0) << lastMessage;

    // The play command's start and length: only live (-1) or either (-2), and the whole stream.
    struct Case {
        std::vector<double> numbers;
        const char* status;
    };
    const Case cases[] = {
        { { 0 }, "NetConnection.Call.BadValue error undefined" },
        { { -1, 5 }, "NetConnection.Call.BadValue error undefined" },
        { { -3 }, "NetConnection.Call.BadValue error undefined" },
        { { -2, -1 }, "NetStream.Play.Start status Started playing cam" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numbers[0]);
        NetStreamObject* player = stream(playing, publisherID);
        platform.traceLines.clear();
        ASSERT_EQ(errorOf([&] {
            Atom args[] = { text("cam")->toAtom(), core->doubleToAtom(c.numbers[0]),
                c.numbers.size() > 1 ? core->doubleToAtom(c.numbers[1]) : pondrak::undefinedAtom };
            player->play(args, uint32_t(c.numbers.size() + 1));
        }),
            0)
            << lastMessage;
        ASSERT_TRUE(pumpUntil(c.status));
        ASSERT_EQ(errorOf([&] { player->close(); }), 0) << lastMessage;
    }

    // A publisher whose onPeerConnect answers false refuses the peer, which stays unconnected.
    setClient(publisher, "onPeerConnect", "refusePeer");
    NetStreamObject* player = stream(playing, publisherID);
    platform.traceLines.clear();
    Atom name = text("cam")->toAtom();
    ASSERT_EQ(errorOf([&] { player->play(&name, 1); }), 0) << lastMessage;
    ASSERT_TRUE(pumpUntil("NetStream.Play.Failed error undefined"));
    EXPECT_EQ(lengthOf([&] { return publisher->get_peerStreams(); }), 0u);
    EXPECT_EQ(lengthOf([&] { return publishing->get_unconnectedPeerStreams(); }), 1u);
    EXPECT_FALSE(traced("NetStream.Play.Start status Started playing cam"));
}

// The synthetic camera attached to a stream for direct connections: its pictures go to the peer
// that plays it as Spark video, which the peer's stream engine decodes.
TEST_F(ScriptPeerConnections, ADirectPublishersCameraPicturesDecodeAtThePeer)
{
    CameraPermission permission { "granted" };
    DevicePermissions::install(&permission);
    media::CameraDevices& devices = media::CameraDevices::instance();
    devices.clear();
    devices.scan(true);
    grumel::GCRootedMember<CameraObject> camera(core->gc());
    ASSERT_EQ(errorOf([&] { camera = static_cast<CameraClass*>(core->events().apiClass(ApiClass::Camera))->getCamera(nullptr); }), 0)
        << lastMessage;
    ASSERT_TRUE(camera.get());

    NetConnectionObject* publishing = peerConnection();
    NetConnectionObject* playing = peerConnection();
    std::string publisherID = nearIdOf(publishing);
    introduce(playing, publishing);
    NetStreamObject* publisher = stream(publishing, "directConnections");
    ASSERT_EQ(errorOf([&] {
        publisher->attachCamera(camera->toAtom(), -1);
        publisher->publish(text("cam"), nullptr);
    }),
        0) << lastMessage;
    NetStreamObject* player = stream(playing, publisherID);
    Atom name = text("cam")->toAtom();
    ASSERT_EQ(errorOf([&] { player->play(&name, 1); }), 0) << lastMessage;
    // The player's clock moves on while the stream waits for pictures, as a stream of a
    // server's does in its tests.
    EXPECT_TRUE(pumpUntil([&] {
        core->serviceCameras();
        media::NetStreamEngine& engine = player->playback()->engine();
        if (engine.isBuffering() || engine.bufferLength() > 200)
            platform.setTime(platform.time() + 40);
        core->serviceNetStreams();
        return player->playback()->picturesDecoded() >= 5;
    })) << player->playback()->picturesDecoded() << " pictures";
    EXPECT_TRUE(traced("NetStream.Play.Start status Started playing cam"));
    // Asking for pictures at a rate keeps them coming (the publisher takes only a Boolean as
    // the switch of its pictures).
    ASSERT_EQ(errorOf([&] { player->receiveVideoFPS(10); }), 0) << lastMessage;
    uint32_t before = player->playback()->picturesDecoded();
    EXPECT_TRUE(pumpUntil([&] {
        core->serviceCameras();
        platform.setTime(platform.time() + 40);
        core->serviceNetStreams();
        return player->playback()->picturesDecoded() >= before + 10;
    })) << player->playback()->picturesDecoded() - before << " pictures after receiveVideoFPS";
    ASSERT_EQ(errorOf([&] { publisher->attachCamera(pondrak::nullObjectAtom, -1); }), 0) << lastMessage;
    // The camera object goes with the player at teardown: the device stays listed until then.
    DevicePermissions::install(nullptr);
}

SinkSoundMix* s_peerMix = nullptr;

// The same, with a process mixer whose output the test keeps, both devices' permissions granted
// and the synthetic microphone (its 1 kHz tone) the one microphone.
class ScriptPeerSound : public ScriptPeerConnections {
protected:
    void SetUp() override
    {
        CTGlobals::setSoundMixFactory([](std::recursive_mutex& lock) -> std::unique_ptr<glimt::sound::SoundMix> {
            auto made = std::make_unique<SinkSoundMix>(lock);
            s_peerMix = made.get();
            return made;
        });
        ScriptPeerConnections::SetUp();
        DevicePermissions::install(&m_permission);
        media::MicrophoneDevices::instance().clear();
        media::MicrophoneDevices::instance().scan(true);
        m_startTime = platform.time();
        microphone = std::make_unique<grumel::GCRootedMember<MicrophoneObject>>(core->gc());
        EXPECT_EQ(errorOf([&] {
            *microphone = static_cast<MicrophoneClass*>(core->events().apiClass(ApiClass::Microphone))->getMicrophone(-1);
        }), 0) << lastMessage;
    }
    void TearDown() override
    {
        core->stopMicrophones();
        microphone.reset();
        ScriptPeerConnections::TearDown();
        DevicePermissions::install(nullptr);
        media::MicrophoneDevices::instance().clear();
        CTGlobals::setSoundMixFactory({});
        s_peerMix = nullptr;
    }
    // Sets the microphone's codec; Speex is kept from taking the steady tone for noise.
    void setCodec(const char* codec)
    {
        ASSERT_EQ(errorOf([&] {
            MicrophoneObject* mic = microphone->get();
            mic->set_codec(text(codec));
            mic->set_noiseSuppressionLevel(0);
            mic->set_enableVAD(false);
        }), 0) << lastMessage;
    }
    // The player's ticks for the time given while the microphone captures in real time: the left
    // channel of what the mixer played meanwhile.
    std::vector<int16_t> heardFor(std::chrono::milliseconds time)
    {
        auto until = std::chrono::steady_clock::now() + time;
        if (s_peerMix)
            s_peerMix->sink.clear();
        tickUntil([&] { return std::chrono::steady_clock::now() >= until; });
        std::vector<int16_t> left;
        for (size_t i = 0; s_peerMix && i < s_peerMix->sink.size(); i += 2)
            left.push_back(s_peerMix->sink[i]);
        return left;
    }
    // What the player heard in the first of up to eight windows of the time given that holds a
    // run of sound long enough for expectTone: on a busy machine the capture or the mixer can
    // miss a beat, which cuts the run of one window without saying anything of the stream.
    std::vector<int16_t> heardToneWithin(std::chrono::milliseconds time)
    {
        std::vector<int16_t> heard;
        for (int window = 0; window < 8; ++window) {
            heard = heardFor(time);
            if (soundRun(heard).second > 8192)
                break;
        }
        return heard;
    }
    // Player ticks until done() holds or a minute has passed; whether done() held. The player's
    // clock follows the real one, and the mixer plays its buffers as a device would, at 44.1 kHz
    // of the real clock.
    bool tickUntil(const std::function<bool()>& done)
    {
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            core->runNative([&] { foundation::serviceNetworkOperations(player->asyncHandle()); });
            player->processASyncMessages(1000);
            int64_t elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_started).count();
            platform.setTime(m_startTime + int32_t(elapsed));
            core->serviceNetStreams();
            if (alsoEachTick)
                alsoEachTick();
            // A mixer without output plays nothing: the loop ends.
            for (size_t played = 1; s_peerMix && played && m_framesPlayed < uint64_t(elapsed) * 441 / 10;) {
                size_t before = s_peerMix->sink.size();
                s_peerMix->pump(1);
                played = (s_peerMix->sink.size() - before) / 2;
                m_framesPlayed += played;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // The middle of the longest run of sound is the tone at 1 kHz, at the level given (0: any).
    void expectTone(const std::vector<int16_t>& heard, double level)
    {
        std::pair<size_t, size_t> run = soundRun(heard);
        ASSERT_GT(run.second, 8192u) << heard.size() << " samples, run at " << run.first;
        size_t middle = run.first + run.second / 2 - 4096;
        EXPECT_GT(powerAt(heard, middle, 8192, 1000), 100 * powerAt(heard, middle, 8192, 2500));
        if (level > 0)
            EXPECT_NEAR(rootMeanSquare(heard, middle, 8192), level, level / 4);
    }

    std::unique_ptr<grumel::GCRootedMember<MicrophoneObject>> microphone;
    // Run at every tick too, for what else the test keeps going (a legacy movie's connections).
    std::function<void()> alsoEachTick;

private:
    GrantedDevices m_permission;
    std::chrono::steady_clock::time_point m_started { std::chrono::steady_clock::now() };
    int32_t m_startTime { 0 };
    uint64_t m_framesPlayed { 0 };
};

// The synthetic microphone attached to a stream that publishes to peers: its packets go to the
// peer that plays it directly, in each codec, and to a member that plays it over a group; their
// stream engines decode them into the mixer, where the tone comes out at 1 kHz as loud as each
// codec keeps it (the levels of the microphone's own loopback, which ffmpeg's decoders agree
// with). Detached, the microphone stops capturing and the peers hear nothing more.
TEST_F(ScriptPeerSound, APublishedMicrophoneIsHeardByTheDirectPeerAndOverAGroup)
{
    ASSERT_TRUE(microphone->get());
    NetConnectionObject* publishing = peerConnection();
    NetConnectionObject* playing = peerConnection();
    std::string publisherID = nearIdOf(publishing);
    introduce(playing, publishing);
    introduce(publishing, playing);
    NetStreamObject* publisher = stream(publishing, "directConnections");
    ASSERT_EQ(errorOf([&] { publisher->publish(text("mic"), nullptr); }), 0) << lastMessage;
    Atom name = text("mic")->toAtom();
    for (const CodecToneLevel& c : kCodecToneLevels) {
        SCOPED_TRACE(c.codec);
        // Speex through a stream's decoder keeps the tone's frequency, but its level wanders
        // after the first 150 ms (between a third and the whole of it), unlike the microphone's
        // own loopback: only the frequency is checked.
        bool speex = std::string(c.codec) == "speex";
        setCodec(c.codec);
        platform.traceLines.clear();
        NetStreamObject* direct = stream(playing, publisherID);
        ASSERT_EQ(errorOf([&] {
            publisher->attachAudio(microphone->get()->toAtom());
            direct->play(&name, 1);
        }),
            0) << lastMessage;
        ASSERT_TRUE(tickUntil([&] { return traced("NetStream.Play.Start status Started playing mic"); }));
        heardFor(std::chrono::milliseconds(300));
        expectTone(heardToneWithin(std::chrono::milliseconds(700)), speex ? 0 : kCapturedToneLevel * c.level);
        ASSERT_EQ(errorOf([&] {
            direct->close();
            publisher->attachAudio(pondrak::nullObjectAtom);
        }),
            0) << lastMessage;
        EXPECT_FALSE(microphone->get()->instance()->core().isCapturing());
        heardFor(std::chrono::milliseconds(200));
        EXPECT_EQ(soundRun(heardFor(std::chrono::milliseconds(200))).second, 0u);
    }

    peer::GroupSpecifierBuilder builder("a microphone for the group", 18);
    builder.setFlag(peer::GroupSpecifierBuilder::Flag::Multicast, true);
    std::string specifier = builder.withAuthorizations();
    platform.traceLines.clear();
    NetStreamObject* groupPublisher = stream(publishing, specifier);
    NetStreamObject* member = stream(playing, specifier);
    ASSERT_TRUE(groupPublisher && member);
    ASSERT_TRUE(pumpUntil([&] { return countOf("NetStream.Connect.Success status undefined") == 2; }));
    NetGroupObject* watcher = group(playing, specifier.c_str());
    ASSERT_TRUE(watcher);
    ASSERT_EQ(errorOf([&] { watcher->addNeighbor(text(publisherID.c_str())); }), 0) << lastMessage;
    ASSERT_TRUE(pumpUntil([&] { return traced("NetGroup.Neighbor.Connect undefined undefined " + publisherID); }));
    setCodec("pcmu");
    ASSERT_EQ(errorOf([&] {
        groupPublisher->attachAudio(microphone->get()->toAtom());
        groupPublisher->publish(text("mic"), nullptr);
        member->play(&name, 1);
    }),
        0) << lastMessage;
    ASSERT_TRUE(tickUntil([&] { return traced("NetStream.MulticastStream.Reset status undefined"); }));
    heardFor(std::chrono::milliseconds(300));
    expectTone(heardToneWithin(std::chrono::milliseconds(700)), kCapturedToneLevel);
    ASSERT_EQ(errorOf([&] { groupPublisher->attachAudio(pondrak::nullObjectAtom); }), 0) << lastMessage;
}

// A clip ffmpeg makes of its test pattern (Spark pictures, 160x120 at 10 a second) and a
// 440 Hz tone (MP3), with what ffmpeg decodes of it: the luma of every picture and the sound at
// 44.1 kHz, mono.
struct FfmpegClip {
    static constexpr int32_t kWidth = 160;
    static constexpr int32_t kHeight = 120;

    bool make()
    {
        char folderTemplate[] = "/tmp/glimt-peer-clip-XXXXXX";
        if (!mkdtemp(folderTemplate))
            return false;
        folder = folderTemplate;
        std::string encoder = sparkEncoderName();
        if (encoder.empty())
            return false;
        std::string file = folder + "/clip.stream";
        std::string pictures = folder + "/pictures.yuv";
        std::string sound = folder + "/sound.raw";
        std::string make = "timeout 60 ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=10 -f lavfi"
                           " -i sine=frequency=440:sample_rate=22050 -t 2 -c:v " + encoder + " -g 10 -q:v 3 -c:a libmp3lame -ar 22050 -ac 1 -f "
            + encoder + " " + file;
        std::string decode = "timeout 60 ffmpeg -hide_banner -loglevel error -y -i " + file
            + " -map 0:v -fps_mode passthrough -f rawvideo -pix_fmt yuv420p " + pictures + " -map 0:a -f s16le -ac 1 -ar 44100 "
            + sound;
        if (std::system(make.c_str()) != 0 || std::system(decode.c_str()) != 0)
            return false;
        tags = fileTags(file);
        std::vector<uint8_t> planes = readFile(pictures);
        size_t frameBytes = size_t(kWidth) * kHeight * 3 / 2;
        for (size_t at = 0; at + frameBytes <= planes.size(); at += frameBytes)
            lumas.emplace_back(planes.begin() + ptrdiff_t(at), planes.begin() + ptrdiff_t(at) + kWidth * kHeight);
        std::vector<uint8_t> bytes = readFile(sound);
        samples.resize(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return !tags.empty() && lumas.size() == 20 && !samples.empty();
    }
    ~FfmpegClip()
    {
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }

    static std::vector<uint8_t> readFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
    }

    std::string folder;
    std::vector<std::unique_ptr<netconn::MediaTag>> tags;
    std::vector<std::vector<uint8_t>> lumas;
    std::vector<int16_t> samples;
};

// Keeps the luma of every picture a stream shows.
class ShownLumas final : public media::DecodedFrameConsumer {
public:
    void pictureShown(const glimt::video::VideoCodecHandle& picture) override
    {
        glimt::video::VideoPlanes planes;
        int32_t yStride = 0;
        int32_t uvStride = 0;
        int32_t aStride = 0;
        picture.getPlanes(planes, yStride, uvStride, aStride);
        if (!planes.y || picture.width != FfmpegClip::kWidth || picture.height != FfmpegClip::kHeight)
            return;
        std::vector<uint8_t> luma(size_t(picture.width) * size_t(picture.height));
        for (int32_t y = 0; y < picture.height; ++y)
            std::copy_n(planes.y + size_t(y) * size_t(yStride), picture.width, luma.begin() + ptrdiff_t(y) * picture.width);
        std::lock_guard<std::mutex> guard(lock);
        shown.push_back(std::move(luma));
    }
    std::mutex lock;
    std::vector<std::vector<uint8_t>> shown;
};

// What a player made of a clip it played: each picture shown is one of ffmpeg's, in the order
// of the file, and the mixer played the tone as ffmpeg decodes it.
void expectClipAsFfmpegDecodesIt(const FfmpegClip& clip, ShownLumas& lumas, const std::vector<int16_t>& heard)
{
    // Each picture shown is one of ffmpeg's, in the order of the file, from the first ones on;
    // at least half of them are shown (a live stream drops pictures that come too late to show,
    // which a loaded machine makes happen). The newest few of a live stream that stops wait in
    // its buffer for what would come next.
    std::lock_guard<std::mutex> guard(lumas.lock);
    ASSERT_GE(lumas.shown.size(), clip.lumas.size() / 2);
    int64_t first = -1;
    int64_t previous = -1;
    for (size_t i = 0; i < lumas.shown.size(); ++i) {
        int64_t best = -1;
        double bestPSNR = 0;
        for (size_t j = 0; j < clip.lumas.size(); ++j) {
            double psnr = lumaPSNR(lumas.shown[i], clip.lumas[j]);
            if (psnr > bestPSNR) {
                bestPSNR = psnr;
                best = int64_t(j);
            }
        }
        EXPECT_GE(bestPSNR, 40.0) << "picture " << i;
        EXPECT_GT(best, previous) << "picture " << i;
        previous = best;
        if (first < 0)
            first = best;
    }
    EXPECT_LE(first, 1);
    EXPECT_GE(previous, int64_t(clip.lumas.size()) - 3);

    // The tone: at most as long as ffmpeg's decoding and at least half of it (the stream may
    // start, run dry while its buffer fills and go on, and a live stream's sound that comes too
    // late on a loaded machine is dropped), at the same frequency and level.
    auto soundLength = [](const std::vector<int16_t>& samples) {
        size_t length = 0;
        std::vector<int16_t> rest = samples;
        for (std::pair<size_t, size_t> run = soundRun(rest); run.second > 0; run = soundRun(rest)) {
            length += run.second;
            std::fill(rest.begin() + ptrdiff_t(run.first), rest.begin() + ptrdiff_t(run.first + run.second), 0);
        }
        return length;
    };
    std::pair<size_t, size_t> ours = soundRun(heard);
    std::pair<size_t, size_t> theirs = soundRun(clip.samples);
    ASSERT_GT(theirs.second, 44100u);
    EXPECT_LE(double(soundLength(heard)), double(soundLength(clip.samples)) + 0.05 * double(theirs.second));
    EXPECT_GE(soundLength(heard), soundLength(clip.samples) / 2);
    ASSERT_GT(ours.second, 8192u);
    size_t middle = ours.first + ours.second / 2 - 4096;
    size_t theirMiddle = theirs.first + theirs.second / 2 - 4096;
    EXPECT_GT(powerAt(heard, middle, 8192, 440), 100 * powerAt(heard, middle, 8192, 1000));
    EXPECT_NEAR(rootMeanSquare(heard, middle, 8192), rootMeanSquare(clip.samples, theirMiddle, 8192),
        0.1 * rootMeanSquare(clip.samples, theirMiddle, 8192));
}

// A clip made by ffmpeg goes from one player's connection to the other's over a direct
// NetStream: the publisher's connection sends the file's messages, at the pace of their times,
// on the flow of the peer that plays its name, as it sends what its camera and microphone
// make. The player shows pictures that are ffmpeg's decoding of the same file, in order, and
// its mixer plays the tone at the level and length of ffmpeg's decoding.
TEST_F(ScriptPeerSound, ADirectStreamCarriesAClipThatDecodesAsFfmpegDecodesIt)
{
    FfmpegClip clip;
    if (!clip.make())
        GTEST_SKIP() << "ffmpeg could not make or decode the clip";
    NetConnectionObject* publishing = peerConnection();
    NetConnectionObject* playing = peerConnection();
    std::string publisherID = nearIdOf(publishing);
    introduce(playing, publishing);
    NetStreamObject* publisher = stream(publishing, "directConnections");
    NetStreamObject* player = stream(playing, publisherID);
    ASSERT_TRUE(publisher && player);
    auto lumas = std::make_shared<ShownLumas>();
    player->playback()->frameConsumers().add(lumas);
    Atom name = text("clip")->toAtom();
    ASSERT_EQ(errorOf([&] {
        publisher->publish(text("clip"), nullptr);
        player->set_bufferTime(0.5);
        player->play(&name, 1);
    }),
        0) << lastMessage;
    ASSERT_TRUE(tickUntil([&] { return traced("NetStream.Play.Start status Started playing clip"); }));
    NetStreamObject* subscriber = nullptr;
    ASSERT_EQ(errorOf([&] {
        pondrak::ArrayObject* peers = publisher->get_peerStreams();
        if (peers->get_length() == 1)
            subscriber = static_cast<NetStreamObject*>(api::display::objectOfAtom(peers->getUintProperty(0)));
    }),
        0) << lastMessage;
    ASSERT_TRUE(subscriber && subscriber->peerStream());

    heardFor(std::chrono::milliseconds(0));
    auto started = std::chrono::steady_clock::now();
    size_t sent = 0;
    uint32_t lastTime = clip.tags.back()->timestamp();
    ASSERT_TRUE(tickUntil([&] {
        auto elapsed = uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
        // A live source sends what it has made by now, a little ahead.
        while (sent < clip.tags.size() && clip.tags[sent]->timestamp() <= elapsed + 100) {
            const netconn::MediaTag& tag = *clip.tags[sent++];
            publishing->peerLink()->sendStreamMessage(
                subscriber->peerStream(), tag.type(), tag.timestamp(), std::vector<uint8_t>(tag.data(), tag.data() + tag.dataSize()));
        }
        return elapsed > lastTime + 1500;
    }));
    std::vector<int16_t> heard;
    for (size_t i = 0; s_peerMix && i < s_peerMix->sink.size(); i += 2)
        heard.push_back(s_peerMix->sink[i]);
    expectClipAsFfmpegDecodesIt(clip, *lumas, heard);
}

// The same clip as a recording of the test server, played by a server's stream of an "rtmfp:"
// connection: the server sends all of it at once on the flow it opens for the stream, and the
// stream plays it at the pace of its times.
TEST_F(ScriptPeerSound, AServersRecordedClipDecodesAsFfmpegDecodesIt)
{
    FfmpegClip clip;
    if (!clip.make())
        GTEST_SKIP() << "ffmpeg could not make or decode the clip";
    peer::testing::RtmfpTestServer server;
    std::vector<peer::testing::RtmfpTestServer::StreamMessage> recording;
    for (const std::unique_ptr<netconn::MediaTag>& tag : clip.tags)
        recording.push_back({ tag->type(), tag->timestamp(), std::vector<uint8_t>(tag->data(), tag->data() + tag->dataSize()) });
    server.addRecording("clip", std::move(recording));
    NetConnectionObject* made = connection();
    ASSERT_EQ(errorOf([&] { made->connect(text(server.url().c_str())); }), 0) << lastMessage;
    ASSERT_TRUE(tickUntil([&] { return made->get_connected(); }));
    NetStreamObject* player = stream(made, "connectToVDR");
    ASSERT_TRUE(player);
    auto lumas = std::make_shared<ShownLumas>();
    player->playback()->frameConsumers().add(lumas);
    heardFor(std::chrono::milliseconds(0));
    Atom name = text("clip")->toAtom();
    ASSERT_EQ(errorOf([&] {
        player->set_bufferTime(0.5);
        player->play(&name, 1);
    }),
        0) << lastMessage;
    ASSERT_TRUE(tickUntil([&] { return traced("NetStream.Play.Start status Started playing clip."); }));
    auto started = std::chrono::steady_clock::now();
    uint32_t lastTime = clip.tags.back()->timestamp();
    ASSERT_TRUE(tickUntil([&] {
        return std::chrono::steady_clock::now() - started > std::chrono::milliseconds(lastTime + 1500);
    }));
    std::vector<int16_t> heard;
    for (size_t i = 0; s_peerMix && i < s_peerMix->sink.size(); i += 2)
        heard.push_back(s_peerMix->sink[i]);
    expectClipAsFfmpegDecodesIt(clip, *lumas, heard);
}

// What a publisher grants the peer that plays it ("|RtmpSampleAccess" at the stream's start):
// nothing unless its onPeerConnect sets the subscriber's sampleAccess flags; BitmapData.draw of a
// Video showing the peer's stream is refused (2123) without the pictures' grant. The flags belong
// to streams that publish (2154 elsewhere); a stream over no group has no multicast settings
// (they read 0 and take nothing).
TEST_F(ScriptPeerConnections, SampleAccessIsWhatThePublisherGrantsItsPeer)
{
    NetConnectionObject* publishing = peerConnection();
    NetConnectionObject* playing = peerConnection();
    std::string publisherID = nearIdOf(publishing);
    introduce(playing, publishing);
    NetStreamObject* publisher = stream(publishing, "directConnections");
    ASSERT_TRUE(publisher);
    scripts.listen(core, publisher, "asyncError", "onAsyncError");
    ASSERT_EQ(errorOf([&] { publisher->publish(text("media")); }), 0) << lastMessage;
    bool flag = true;
    EXPECT_EQ(errorOf([&] { flag = publisher->get_videoSampleAccess(); }), 0) << lastMessage;
    EXPECT_FALSE(flag);
    EXPECT_EQ(errorOf([&] { publisher->set_audioSampleAccess(true); }), 0) << lastMessage;
    double window = -1;
    EXPECT_EQ(errorOf([&] { publisher->set_multicastWindowDuration(3); }), 0) << lastMessage;
    EXPECT_EQ(errorOf([&] { window = publisher->get_multicastWindowDuration(); }), 0) << lastMessage;
    EXPECT_EQ(window, 0);
    EXPECT_EQ(errorOf([&] { publisher->set_multicastAvailabilitySendToAll(true); }), 0) << lastMessage;
    EXPECT_EQ(errorOf([&] { flag = publisher->get_multicastAvailabilitySendToAll(); }), 0) << lastMessage;
    EXPECT_FALSE(flag);
    EXPECT_EQ(errorOf([&] { EXPECT_EQ(publisher->get_multicastInfo(), pondrak::nullObjectAtom); }), 0) << lastMessage;

    struct Case {
        const char* onPeerConnect;
        bool video;
        int32_t drawError;
    };
    const Case cases[] = { { nullptr, false, 2123 }, { "grantPictures", true, 0 } };
    for (const Case& c : cases) {
        if (c.onPeerConnect)
            setClient(publisher, "onPeerConnect", c.onPeerConnect);
        NetStreamObject* player = stream(playing, publisherID);
        ASSERT_TRUE(player);
        Atom name = text("media")->toAtom();
        platform.traceLines.clear();
        ASSERT_EQ(errorOf([&] { player->play(&name, 1); }), 0) << lastMessage;
        // Both ends hear the start: the publisher at once, the player over the peer's flow.
        ASSERT_TRUE(pumpUntil([&] { return countOf("NetStream.Play.Start status Started playing media") >= 2; }));
        // The grant travels ahead of the statuses on the same flow.
        EXPECT_EQ(player->videoAccessGranted(), c.video) << (c.onPeerConnect ? c.onPeerConnect : "none");
        EXPECT_FALSE(player->audioAccessGranted());
        EXPECT_EQ(errorOf([&] { player->get_audioSampleAccess(); }), 2154);
        EXPECT_EQ(errorOf([&] { drawVideoShowing(core, player->toAtom()); }), c.drawError) << lastMessage;
        ASSERT_EQ(errorOf([&] { player->close(); }), 0) << lastMessage;
    }
}

// The AMF0 bytes of a command's values: "true", "false", "null", "undefined", numbers, else
// strings; after one zero byte for an AMF3 command (type 17), or a byte of 1 for a malformed one
// (type 117 here, sent as 17).
std::vector<uint8_t> peerCommandBytes(uint8_t& type, const std::vector<std::string>& values)
{
    std::vector<uint8_t> bytes;
    if (type == 17 || type == 117)
        bytes.push_back(type == 17 ? 0 : 1);
    type = type == 117 ? 17 : type;
    for (const std::string& value : values) {
        char* end = nullptr;
        double number = std::strtod(value.c_str(), &end);
        if (value == "true" || value == "false") {
            bytes.insert(bytes.end(), { 0x01, uint8_t(value == "true") });
        } else if (value == "null") {
            bytes.push_back(0x05);
        } else if (value == "undefined") {
            bytes.push_back(0x06);
        } else if (!value.empty() && end && *end == 0) {
            uint64_t bits = 0;
            std::memcpy(&bits, &number, sizeof bits);
            bytes.push_back(0x00);
            for (int shift = 56; shift >= 0; shift -= 8)
                bytes.push_back(uint8_t(bits >> shift));
        } else {
            bytes.insert(bytes.end(), { 0x02, uint8_t(value.size() >> 8), uint8_t(value.size()) });
            bytes.insert(bytes.end(), value.begin(), value.end());
        }
    }
    return bytes;
}

// The player's own pause and resume, then pause wishes a peer sends in its commands: each is
// answered with the statuses of the subscriber's new state, whatever the name's case; a wish
// left out or undefined toggles, one that is no Boolean leaves the state as it was, and a
// receiveAudio that is no Boolean, or an AMF3 command without its zero byte, changes nothing.
TEST_F(ScriptPeerConnections, ASubscriberAnswersPauseWishesWithTheStatusesOfItsState)
{
    NetConnectionObject* publishing = peerConnection();
    NetConnectionObject* playing = peerConnection();
    std::string publisherID = nearIdOf(publishing);
    introduce(playing, publishing);
    NetStreamObject* publisher = stream(publishing, "directConnections");
    ASSERT_EQ(errorOf([&] { publisher->publish(text("cam")); }), 0) << lastMessage;
    NetStreamObject* player = stream(playing, publisherID);
    Atom name = text("cam")->toAtom();
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] { player->play(&name, 1); }), 0) << lastMessage;
    ASSERT_TRUE(pumpUntil([&] { return countOf("NetStream.Play.Start status Started playing cam") == 2; }));

    const std::string pausing = "NetStream.Pause.Notify status Pausing /cam";
    const std::vector<std::string> unpausing
        = { "NetStream.Unpause.Notify status Unpausing /cam", "NetStream.Play.Start status Started playing /cam" };
    // The statuses of pauses and plays the player heard since the last clearing.
    auto heard = [&] {
        std::vector<std::string> lines;
        for (const std::string& line : platform.traceLines) {
            if (line.rfind("NetStream.Pause", 0) == 0 || line.rfind("NetStream.Unpause", 0) == 0 || line.rfind("NetStream.Play", 0) == 0)
                lines.push_back(line);
        }
        return lines;
    };
    auto expectHeard = [&](const std::vector<std::string>& expected) {
        ASSERT_TRUE(pumpUntil([&] { return heard().size() >= expected.size(); })) << heard().size();
        EXPECT_EQ(heard(), expected);
        platform.traceLines.clear();
    };
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] { player->pause(); }), 0) << lastMessage;
    expectHeard({ pausing });
    ASSERT_EQ(errorOf([&] { player->resume(); }), 0) << lastMessage;
    expectHeard(unpausing);
    ASSERT_EQ(errorOf([&] { player->togglePause(); }), 0) << lastMessage;
    expectHeard({ pausing });
    ASSERT_EQ(errorOf([&] { player->togglePause(); }), 0) << lastMessage;
    expectHeard(unpausing);

    struct Command {
        uint8_t type;
        std::vector<std::string> values;
    };
    struct Row {
        std::vector<Command> commands;
        std::vector<std::string> heard;
    };
    const Row rows[] = {
        { { { 17, { "pause", "0", "null" } } }, { pausing } },
        { { { 20, { "PAUSE", "0", "null", "undefined" } } }, unpausing },
        { { { 17, { "pauseRaw", "0", "null", "true" } } }, { pausing } },
        { { { 17, { "pause", "0", "null", "5" } } }, { pausing } },
        { { { 17, { "receiveAudio", "0", "null", "7" } }, { 117, { "pause", "0", "null", "false" } }, { 17, { "PauseRaw", "0", "null", "false" } } },
            unpausing },
        { { { 17, { "pause", "0" } }, { 17, { "pause", "0", "null", "null" } } }, unpausing },
    };
    PeerConnectionLink* link = playing->peerLink();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.commands.back().values[0]);
        for (const Command& command : row.commands) {
            uint8_t type = command.type;
            std::vector<uint8_t> bytes = peerCommandBytes(type, command.values);
            link->sendStreamMessage(player->peerStream(), type, 0, bytes);
        }
        expectHeard(row.heard);
    }
    EXPECT_EQ(lengthOf([&] { return publisher->get_peerStreams(); }), 1u);
}

// A command of the peer that is none of a subscriber's own (play, pause ...) calls the handler of
// that name on the client of the stream serving the peer; the stream's own operations are never
// called for the peer while the stream is its own client.
TEST_F(ScriptPeerConnections, ASubscribersCommandsCallItsClientButNeverItsOperations)
{
    ServedPeer served = servePeer();
    ASSERT_TRUE(served.subscriber);
    NetStreamObject* subscriber = served.subscriber;
    NetStreamObject* publisher = served.publisher;
    auto command = [&](const std::vector<std::string>& values) {
        uint8_t type = 20;
        std::vector<uint8_t> bytes = peerCommandBytes(type, values);
        served.playing->peerLink()->sendStreamMessage(served.player->peerStream(), type, 0, bytes);
    };

    // Its own client: dispose, close and togglePause are the stream's, not the peer's.
    platform.traceLines.clear();
    for (const char* operation : { "dispose", "close", "togglePause", "dispatchEvent" })
        command({ operation, "0", "null" });
    command({ "pause", "0", "null", "true" });
    ASSERT_TRUE(pumpUntil("NetStream.Pause.Notify status Pausing /cam"));
    EXPECT_TRUE(subscriber->playback());
    EXPECT_EQ(lengthOf([&] { return publisher->get_peerStreams(); }), 1u);

    setClient(subscriber, "greet", "onServerHello");
    platform.traceLines.clear();
    command({ "greet", "0", "null", "hi", "3" });
    command({ "a/greet", "0", "null", "path", "4" });
    command({ "greet", "0", "null", "again", "5" });
    ASSERT_TRUE(pumpUntil("serverHello again 5"));
    EXPECT_EQ(platform.traceLines, (std::vector<std::string> { "serverHello hi 3", "serverHello again 5" }));
}

// The control events a publisher sends the stream that plays it: the end of its data plays out
// what the stream holds (reported as a flush once), a second end changes nothing, and a stream
// begin starts the stream anew, so that the next end is reported again.
TEST_F(ScriptPeerConnections, APeerStreamFollowsTheControlEventsOfItsPublisher)
{
    ServedPeer served = servePeer();
    ASSERT_TRUE(served.subscriber);
    NetConnectionObject* publishing = served.publishing;
    NetStreamObject* subscriber = served.subscriber;

    const std::string flush = "NetStream.Buffer.Flush status undefined";
    auto event = [&](uint8_t type) {
        std::vector<uint8_t> bytes = { 0, type, 0, 0, 0, 1 };
        publishing->peerLink()->sendStreamMessage(subscriber->peerStream(), 4, 0, bytes);
    };
    auto flushesReach = [&](size_t count) {
        // The stream reports at most every few tens of milliseconds of the player's clock.
        return pumpUntil([&] {
            platform.setTime(platform.time() + 40);
            core->serviceNetStreams();
            return countOf(flush) >= count;
        });
    };
    event(1);
    ASSERT_TRUE(flushesReach(1));
    // The stream plays out what it holds once; a stream dry while it does changes nothing.
    event(2);
    event(0);
    event(1);
    ASSERT_TRUE(flushesReach(2));
    EXPECT_EQ(countOf(flush), 2u);
}

// A new bufferTime of a stream that plays a peer's publisher: while it plays (the publisher
// began the stream for it) its buffer starts again from what arrives next and the sample access
// granted with the start is withdrawn, and the peer is told nothing; the value it has changes
// nothing. A stream that does not play, the publisher having refused it, tells the peer its
// buffer length (Set Buffer Length), which the stream serving that peer hears.
TEST_F(ScriptPeerConnections, ABufferTimeRestartsAPlayingPeerStreamAndIsToldByOneThatDoesNotPlay)
{
    NetConnectionObject* publishing = peerConnection();
    NetConnectionObject* playing = peerConnection();
    std::string publisherID = nearIdOf(publishing);
    introduce(playing, publishing);
    NetStreamObject* publisher = stream(publishing, "directConnections");
    ASSERT_EQ(errorOf([&] { publisher->publish(text("cam")); }), 0) << lastMessage;
    setClient(publisher, "onPeerConnect", "grantPictures");
    NetStreamObject* player = stream(playing, publisherID);
    ASSERT_TRUE(player);
    ASSERT_EQ(errorOf([&] { player->set_bufferTime(10); }), 0) << lastMessage;
    Atom name = text("cam")->toAtom();
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] { player->play(&name, 1); }), 0) << lastMessage;
    ASSERT_TRUE(pumpUntil([&] { return countOf("NetStream.Play.Start status Started playing cam") >= 2; }));
    NetStreamObject* subscriber = nullptr;
    ASSERT_EQ(errorOf([&] {
        subscriber = dynamic_cast<NetStreamObject*>(api::display::objectOfAtom(publisher->get_peerStreams()->getUintProperty(0)));
    }), 0) << lastMessage;
    ASSERT_TRUE(subscriber);
    ASSERT_TRUE(player->videoAccessGranted());
    media::NetStreamEngine& engine = player->playback()->engine();
    // An empty sound message stays in the buffer of 10 s until the clock reaches it.
    publishing->peerLink()->sendStreamMessage(subscriber->peerStream(), 8, 5000, {});
    ASSERT_TRUE(pumpUntil([&] { return engine.newestQueuedMs() > 0; }));
    uint32_t held = engine.newestQueuedMs();
    // A round trip over the stream's flow: what the player sent before has arrived.
    auto roundTrip = [&](bool pause, const char* heard) {
        platform.traceLines.clear();
        ASSERT_EQ(errorOf([&] { pause ? player->pause() : player->resume(); }), 0) << lastMessage;
        ASSERT_TRUE(pumpUntil(heard)) << heard;
    };
    int64_t told = subscriber->peerBufferLengthMs();

    ASSERT_EQ(errorOf([&] { player->set_bufferTime(10); }), 0) << lastMessage;
    EXPECT_EQ(engine.newestQueuedMs(), held);
    EXPECT_TRUE(player->videoAccessGranted());
    ASSERT_EQ(errorOf([&] { player->set_bufferTime(20); }), 0) << lastMessage;
    EXPECT_EQ(engine.newestQueuedMs(), 0u) << "the buffer starts again";
    EXPECT_FALSE(player->videoAccessGranted());
    EXPECT_EQ(player->get_bufferTime(), 20);
    roundTrip(true, "NetStream.Pause.Notify status Pausing /cam");
    EXPECT_EQ(subscriber->peerBufferLengthMs(), told) << "the playing stream tells its peer nothing";

    setClient(publisher, "onPeerConnect", "refusePeer");
    NetStreamObject* refused = stream(playing, publisherID);
    ASSERT_TRUE(refused);
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] { refused->play(&name, 1); }), 0) << lastMessage;
    ASSERT_TRUE(pumpUntil("NetStream.Play.Failed error undefined"));
    NetStreamObject* unserved = nullptr;
    ASSERT_EQ(errorOf([&] {
        pondrak::ArrayObject* list = publishing->get_unconnectedPeerStreams();
        ASSERT_EQ(list->get_length(), 1u);
        unserved = dynamic_cast<NetStreamObject*>(api::display::objectOfAtom(list->getUintProperty(0)));
    }), 0) << lastMessage;
    ASSERT_TRUE(unserved);
    ASSERT_EQ(errorOf([&] { refused->set_bufferTime(3); }), 0) << lastMessage;
    EXPECT_TRUE(pumpUntil([&] { return unserved->peerBufferLengthMs() == 3000; })) << unserved->peerBufferLengthMs();
    ASSERT_EQ(errorOf([&] { refused->close(); }), 0) << lastMessage;
    ASSERT_EQ(errorOf([&] { refused->set_bufferTime(4); }), 0) << lastMessage;
    EXPECT_EQ(refused->get_bufferTime(), 4);
}

// A peer's ping request is answered with its time and the event of an answer.
TEST(PeerStreamPing, TheAnswerCarriesTheTimeOfTheRequest)
{
    struct Case {
        std::vector<uint8_t> request;
        std::vector<uint8_t> answer;
    };
    const Case cases[] = {
        { { 0, 6, 1, 2, 3, 4 }, { 0, 7, 1, 2, 3, 4 } },
        { { 0, 6, 0xff, 0, 0x80, 9, 7, 7 }, { 0, 7, 0xff, 0, 0x80, 9 } },
    };
    for (const Case& c : cases) {
        netconn::MediaTag request(uint32_t(c.request.size()));
        request.append(c.request.data(), uint32_t(c.request.size()));
        request.setType(netconn::MessageType::UserControl);
        EXPECT_EQ(NetStreamObject::pingAnswer(request), c.answer);
    }
}

TEST_F(ScriptPeerConnections, PeersBeyondTheLimitAreRefusedAndMalformedMessagesAreDropped)
{
    NetConnectionObject* publishing = peerConnection();
    NetConnectionObject* playing = peerConnection();
    std::string publisherID = nearIdOf(publishing);
    introduce(playing, publishing);
    publishing->set_maxPeerConnections(1);
    NetStreamObject* publisher = stream(publishing, "directConnections");
    ASSERT_EQ(errorOf([&] { publisher->publish(text("cam")); }), 0) << lastMessage;
    NetStreamObject* first = stream(playing, publisherID);
    setClient(first, "onPeerHello", "onServerHello");
    platform.traceLines.clear();
    Atom name = text("cam")->toAtom();
    ASSERT_EQ(errorOf([&] { first->play(&name, 1); }), 0) << lastMessage;
    const std::string start = "NetStream.Play.Start status Started playing cam";
    ASSERT_TRUE(pumpUntil([&] { return countOf(start) == 2; }));

    // The second peer finds the connection full: no stream is made for it and nobody starts.
    NetStreamObject* second = stream(playing, publisherID);
    ASSERT_EQ(errorOf([&] { second->play(&name, 1); }), 0) << lastMessage;
    auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    pumpUntil([&] { return std::chrono::steady_clock::now() > settle; });
    EXPECT_EQ(countOf("NetStream.Connect.Success status undefined"), 1u);
    EXPECT_EQ(countOf(start), 2u);
    EXPECT_EQ(lengthOf([&] { return publishing->get_unconnectedPeerStreams(); }), 0u);

    // Bytes that are no AMF, or an AMF3 message without its leading zero, are dropped at either
    // end; the streams go on.
    PeerConnectionLink* link = playing->peerLink();
    const std::vector<std::vector<uint8_t>> malformed = {
        { 0x02, 0xff, 0xff, 'p' }, // a string running past the end
        { 0x11 }, // a switch to AMF3 with nothing after it
        { 0x03, 0x00 }, // an object cut short
        {},
    };
    for (const std::vector<uint8_t>& bytes : malformed) {
        for (uint8_t type : { 20, 18, 17, 15 })
            link->sendStreamMessage(first->peerStream(), type, 0, bytes);
    }
    ASSERT_EQ(errorOf([&] {
        Atom args[] = { text("still")->toAtom(), pondrak::AvmCore::intToAtom(1) };
        publisher->send(text("onPeerHello"), args, 2);
    }),
        0) << lastMessage;
    ASSERT_TRUE(pumpUntil("serverHello still 1"));
    EXPECT_EQ(lengthOf([&] { return publisher->get_peerStreams(); }), 1u);

    // Streams this end played and closed are no peers that connected to it: once their flows
    // ended, the count of those is still 0 (below it, the limit would let more peers in), and
    // the publisher counted its one peer gone once.
    ASSERT_EQ(errorOf([&] {
        first->close();
        second->close();
    }), 0) << lastMessage;
    ASSERT_TRUE(pumpUntil([&] { return lengthOf([&] { return publisher->get_peerStreams(); }) == 0; }));
    auto ended = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    pumpUntil([&] { return playing->peerLink()->adapter().peerStreamCount() != 0 || std::chrono::steady_clock::now() > ended; });
    EXPECT_EQ(playing->peerLink()->adapter().peerStreamCount(), 0);
    EXPECT_EQ(publishing->peerLink()->adapter().peerStreamCount(), 0);
}

TEST_F(ScriptPeerConnections, GroupsNeedAPeerToPeerConnectionAndAWellFormedSpecifier)
{
    EXPECT_FALSE(group(nullptr, kGroupSpecifier));
    EXPECT_EQ(lastError, 2007);
    NetConnectionObject* unconnected = connection();
    EXPECT_FALSE(group(unconnected, kGroupSpecifier));
    EXPECT_EQ(lastError, 2126);
    NetConnectionObject* local = connection();
    ASSERT_EQ(errorOf([&] { local->connect(nullptr); }), 0) << lastMessage;
    EXPECT_FALSE(group(local, kGroupSpecifier));
    EXPECT_EQ(lastError, 2129);
    EXPECT_EQ(lastMessage.find("G:01000102010300") != std::string::npos, true) << lastMessage;
    // A specifier the script class builds (with a name, routing and posting).
    std::string built;
    ASSERT_EQ(errorOf([&] {
        Atom cls = PlayerToplevel(*core).getDefinition(core->systemDomainEnv(), text("glimt.net.GroupSpecifier"), 1065);
        Atom argv[] = { pondrak::nullObjectAtom, text("group")->toAtom() };
        auto* spec = static_cast<GroupspecObject*>(api::display::objectOfAtom(api::display::objectOfAtom(cls)->construct(1, argv)));
        spec->set_routingEnabled(true);
        spec->set_postingEnabled(true);
        built = PlayerAvmCore::utf8(spec->groupspecWithAuthorizations());
    }),
        0) << lastMessage;

    NetConnectionObject* made = peerConnection();
    platform.traceLines.clear();
    for (const char* bad : { "G:010", "g:0100", "peers", "" })
        ASSERT_TRUE(group(made, bad)) << bad;
    ASSERT_TRUE(pumpUntil([&] { return countOf("NetGroup.Connect.Failed error undefined") == 4; }));
    // A group whose join failed answers what a group without a handle answers.
    NetGroupObject* failed = groups.back()->get();
    EXPECT_EQ(result([&] { return failed->post(text("x")->toAtom()); }), "null");
    EXPECT_EQ(result([&] { return failed->get_replicationStrategy(); }), "error");
    double count = -1;
    ASSERT_EQ(errorOf([&] { count = failed->get_neighborCount(); }), 0);
    EXPECT_EQ(count, 0);
    // The built specifier joins.
    ASSERT_TRUE(group(made, built.c_str())) << built;
    ASSERT_TRUE(pumpUntil([&] { return countOf("NetGroup.Connect.Success status undefined") == 1; })) << built;
}

TEST_F(ScriptPeerConnections, TwoMembersOfAGroupBecomeNeighboursPostRouteAndReplicate)
{
    NetConnectionObject* first = peerConnection();
    NetConnectionObject* second = peerConnection();
    std::string firstID = nearIdOf(first);
    std::string secondID = nearIdOf(second);
    introduce(second, first);
    introduce(first, second);
    platform.traceLines.clear();
    NetGroupObject* a = group(first, kGroupSpecifier);
    NetGroupObject* b = group(second, kGroupSpecifier);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(pumpUntil([&] { return countOf("NetGroup.Connect.Success status undefined") == 2; }));

    bool added = false;
    ASSERT_EQ(errorOf([&] { added = b->addNeighbor(text(firstID.c_str())); }), 0) << lastMessage;
    EXPECT_TRUE(added);
    // Each side hears of the other as its neighbour, by peer ID.
    ASSERT_TRUE(pumpUntil([&] {
        return traced("NetGroup.Neighbor.Connect undefined undefined " + firstID)
            && traced("NetGroup.Neighbor.Connect undefined undefined " + secondID);
    }));
    double neighbours = 0;
    ASSERT_EQ(errorOf([&] { neighbours = a->get_neighborCount(); }), 0);
    EXPECT_EQ(neighbours, 1);

    // A post reaches the other member with the identifier the poster got: the digest of the
    // message's bytes.
    std::string id = result([&] { return a->post(text("hello group")->toAtom()); });
    ASSERT_EQ(id.size(), 64u) << id;
    ASSERT_TRUE(pumpUntil("NetGroup.Posting.Notify hello group " + id + " undefined"));

    // Routing: to every neighbour, and to the member nearest to an address.
    EXPECT_EQ(result([&] { return b->sendToAllNeighbors(text("to all")->toAtom()); }), "sent");
    ASSERT_TRUE(pumpUntil("NetGroup.SendTo.Notify to all undefined undefined"));
    std::string firstAddress = result([&] { return b->convertPeerIDToGroupAddress(text(firstID.c_str())); });
    ASSERT_EQ(firstAddress.size(), 64u);
    EXPECT_EQ(result([&] { return a->convertPeerIDToGroupAddress(text(firstID.c_str())); }), firstAddress);
    EXPECT_EQ(result([&] { return b->sendToNearest(text("nearest")->toAtom(), text(firstAddress.c_str())); }), "sent");
    ASSERT_TRUE(pumpUntil("NetGroup.SendTo.Notify nearest undefined undefined"));
    // The groups' traffic: what b routed, a received.
    auto rate = [&](NetGroupObject* member, const char* name) {
        double value = -1;
        errorOf([&] {
            Atom info = member->get_info();
            value = core->atomToNumber(core->toplevel()->getPublicProperty(info, text(name)));
        });
        return value;
    };
    ASSERT_TRUE(pumpUntil([&] { return rate(b, "routingSendBytesPerSecond") > 0 && rate(a, "routingReceiveBytesPerSecond") > 0; }))
        << rate(b, "routingSendBytesPerSecond") << " " << rate(a, "routingReceiveBytesPerSecond");

    // Texts outside their choices change nothing, and a send mode in the wrong case is an error.
    struct Case {
        std::function<std::string()> run;
        std::string expected;
    };
    const Case cases[] = {
        { [&] { return result([&] { return b->get_receiveMode(); }); }, "exact" },
        { [&] { return result([&] { return b->sendToNeighbor(text("x")->toAtom(), text("nextincreasing")); }); }, "error" },
        { [&] { return result([&] { return b->sendToNeighbor(text("x")->toAtom(), nullptr); }); }, "error" },
        { [&] { return result([&] { return b->sendToNearest(text("x")->toAtom(), text("not hex")); }); }, "error" },
        { [&] {
             errorOf([&] { b->set_receiveMode(text("Nearest")); });
             return result([&] { return b->get_receiveMode(); });
         },
            "exact" },
        { [&] {
             errorOf([&] { b->set_receiveMode(text("nearest")); });
             return result([&] { return b->get_receiveMode(); });
         },
            "nearest" },
        { [&] {
             errorOf([&] { b->set_receiveMode(text("exact")); });
             return result([&] { return b->get_receiveMode(); });
         },
            "exact" },
        { [&] {
             errorOf([&] { b->set_replicationStrategy(text("fastest")); });
             return result([&] { return b->get_replicationStrategy(); });
         },
            "lowestFirst" },
        { [&] {
             errorOf([&] { b->set_replicationStrategy(text("rarestFirst")); });
             return result([&] { return b->get_replicationStrategy(); });
         },
            "rarestFirst" },
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(cases[i].run(), cases[i].expected) << "case " << i;

    // Object replication: the member that wants an object asks the one that has it, whose
    // script answers the request.
    scripts.listen(core, a, "netStatus", "onReplicationStatus");
    scripts.listen(core, b, "netStatus", "onReplicationStatus");
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] {
        a->addHaveObjects(0, 2);
        b->addWantObjects(1, 1);
    }),
        0) << lastMessage;
    const std::string request = "NetGroup.Replication.Request 1 ";
    auto requestLine = [&] {
        for (const std::string& line : platform.traceLines) {
            if (line.rfind(request, 0) == 0)
                return line;
        }
        return std::string();
    };
    ASSERT_TRUE(pumpUntil([&] { return !requestLine().empty(); })) << ::testing::PrintToString(platform.traceLines);
    int32_t requestID = std::stoi(requestLine().substr(request.size()));
    ASSERT_EQ(errorOf([&] { a->writeRequestedObject(requestID, text("object one")->toAtom()); }), 0) << lastMessage;
    ASSERT_TRUE(pumpUntil("NetGroup.Replication.Fetch.Result 1 undefined object one"))
        << ::testing::PrintToString(platform.traceLines);
    EXPECT_TRUE(traced("NetGroup.Replication.Fetch.SendNotify 1 undefined undefined"));

    // Closing drops what the group had not delivered and reports on the connection; the other
    // member loses its neighbour.
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] { a->close(); }), 0) << lastMessage;
    EXPECT_EQ(platform.traceLines, std::vector<std::string> { "NetGroup.Connect.Closed status undefined" });
    EXPECT_EQ(result([&] { return a->get_receiveMode(); }), "error 2154");
    EXPECT_TRUE(pondrak::isNullOrUndefined(a->get_info())) << "a closed group has no traffic to show";
    ASSERT_TRUE(pumpUntil([&] { return !linesFrom("NetGroup.Neighbor.Disconnect undefined undefined " + firstID).empty(); }))
        << ::testing::PrintToString(platform.traceLines);
}

TEST_F(ScriptPeerConnections, APostReachesEveryMemberOfAChainOnce)
{
    // a - b - c: c knows only b, b only a.
    NetConnectionObject* first = peerConnection();
    NetConnectionObject* middle = peerConnection();
    NetConnectionObject* last = peerConnection();
    introduce(middle, first);
    introduce(last, middle);
    platform.traceLines.clear();
    NetGroupObject* a = group(first, kGroupSpecifier);
    NetGroupObject* b = group(middle, kGroupSpecifier);
    NetGroupObject* c = group(last, kGroupSpecifier);
    ASSERT_TRUE(a && b && c);
    ASSERT_TRUE(pumpUntil([&] { return countOf("NetGroup.Connect.Success status undefined") == 3; }));
    ASSERT_EQ(errorOf([&] {
        EXPECT_TRUE(b->addNeighbor(text(nearIdOf(first).c_str())));
        EXPECT_TRUE(c->addNeighbor(text(nearIdOf(middle).c_str())));
    }),
        0) << lastMessage;
    double count = 0;
    ASSERT_TRUE(pumpUntil([&] {
        errorOf([&] { count = b->get_neighborCount(); });
        return count == 2;
    }));

    std::string fromA = result([&] { return a->post(text("from a")->toAtom()); });
    std::string fromC = result([&] { return c->post(text("from c")->toAtom()); });
    std::string lineA = "NetGroup.Posting.Notify from a " + fromA + " undefined";
    std::string lineC = "NetGroup.Posting.Notify from c " + fromC + " undefined";
    ASSERT_TRUE(pumpUntil([&] { return countOf(lineA) == 2 && countOf(lineC) == 2; }))
        << ::testing::PrintToString(platform.traceLines);
    // Time for any second copy to arrive: none does, and no member hears its own post.
    auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    pumpUntil([&] { return std::chrono::steady_clock::now() > settle; });
    EXPECT_EQ(countOf(lineA), 2u);
    EXPECT_EQ(countOf(lineC), 2u);
    // The same message posted again keeps its identifier.
    EXPECT_EQ(result([&] { return b->post(text("from a")->toAtom()); }), fromA);
}

// Two NetGroups of one connection on one group share it: the second joins at once, hears of the
// neighbours the group has, and each gets what the group receives; the group stays while either
// is open and leaves with the last.
TEST_F(ScriptPeerConnections, NetGroupsOfOneConnectionShareTheirGroup)
{
    NetConnectionObject* first = peerConnection();
    NetConnectionObject* second = peerConnection();
    std::string firstID = nearIdOf(first);
    std::string secondID = nearIdOf(second);
    introduce(second, first);
    introduce(first, second);
    platform.traceLines.clear();
    NetGroupObject* a = group(first, kGroupSpecifier);
    NetGroupObject* b = group(second, kGroupSpecifier);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(pumpUntil([&] { return countOf("NetGroup.Connect.Success status undefined") == 2; }));
    ASSERT_EQ(errorOf([&] { EXPECT_TRUE(b->addNeighbor(text(firstID.c_str()))); }), 0) << lastMessage;
    std::string secondAsNeighbour = "NetGroup.Neighbor.Connect undefined undefined " + secondID;
    ASSERT_TRUE(pumpUntil([&] { return traced(secondAsNeighbour); }));

    // The same specifier again, then one that differs only after the separator (an
    // authorization): both on the group the connection has.
    platform.traceLines.clear();
    NetGroupObject* again = group(first, kGroupSpecifier);
    NetGroupObject* plain = group(first, "G:0100010201030003170102");
    ASSERT_TRUE(again && plain);
    ASSERT_TRUE(pumpUntil([&] { return countOf("NetGroup.Connect.Success status undefined") == 2; }))
        << ::testing::PrintToString(platform.traceLines);
    EXPECT_EQ(countOf("NetGroup.Connect.Failed error undefined"), 0u);
    EXPECT_TRUE(pumpUntil([&] { return countOf(secondAsNeighbour) == 2; })) << ::testing::PrintToString(platform.traceLines);
    double neighbours = 0;
    ASSERT_EQ(errorOf([&] { neighbours = again->get_neighborCount(); }), 0);
    EXPECT_EQ(neighbours, 1);

    // A post reaches every NetGroup of the group.
    std::string id = result([&] { return b->post(text("to all of them")->toAtom()); });
    std::string posted = "NetGroup.Posting.Notify to all of them " + id + " undefined";
    ASSERT_TRUE(pumpUntil([&] { return countOf(posted) == 3; })) << ::testing::PrintToString(platform.traceLines);

    // Closing two leaves the group to the third.
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] {
        a->close();
        plain->close();
    }), 0) << lastMessage;
    id = result([&] { return b->post(text("after two closed")->toAtom()); });
    posted = "NetGroup.Posting.Notify after two closed " + id + " undefined";
    ASSERT_TRUE(pumpUntil([&] { return countOf(posted) == 1; })) << ::testing::PrintToString(platform.traceLines);
    ASSERT_EQ(errorOf([&] { neighbours = b->get_neighborCount(); }), 0);
    EXPECT_EQ(neighbours, 1);

    // The last one closed, the connection leaves the group: its neighbour loses it.
    ASSERT_EQ(errorOf([&] { again->close(); }), 0) << lastMessage;
    EXPECT_TRUE(pumpUntil([&] {
        errorOf([&] { neighbours = b->get_neighborCount(); });
        return neighbours == 0;
    }));
}

// A NetConnection that connects, joins a group with a NetGroup and a NetStream, meets a member
// that stays and closes, again and again: each round's link goes once the player purges its
// finished operations, so only the staying member's link and this round's are ever live, and
// the member that stays loses its neighbour every time.
TEST_F(ScriptPeerConnections, AConnectionThatJoinsAndClosesAgainAndAgainLeavesNoLinkBehind)
{
    auto liveLinks = [&] {
        player->globals().asyncManager()->purge(player->asyncHandle());
        size_t count = 0;
        foundation::ASyncManager::Iterator operations(*player->globals().asyncManager(), player->asyncHandle());
        while (foundation::NetworkASync* operation = operations.next())
            count += dynamic_cast<PeerConnectionLink*>(operation) != nullptr;
        return count;
    };
    peer::GroupSpecifierBuilder builder("a room joined again and again", 18);
    builder.setFlag(peer::GroupSpecifierBuilder::Flag::Multicast, true);
    builder.setFlag(peer::GroupSpecifierBuilder::Flag::Posting, true);
    std::string specifier = builder.withAuthorizations();
    NetConnectionObject* staying = peerConnection();
    std::string stayingID = nearIdOf(staying);
    NetGroupObject* host = group(staying, specifier.c_str());
    ASSERT_TRUE(host);
    NetConnectionObject* made = connection();
    for (int round = 0; round < 3; ++round) {
        platform.traceLines.clear();
        ASSERT_EQ(errorOf([&] { made->connect(text("rtmfp:")); }), 0) << lastMessage;
        ASSERT_TRUE(pumpUntil([&] { return made->get_connected(); })) << round;
        introduce(made, staying);
        NetGroupObject* member = group(made, specifier.c_str());
        NetStreamObject* over = stream(made, specifier);
        ASSERT_TRUE(member && over) << round;
        ASSERT_TRUE(pumpUntil([&] { return traced("NetStream.Connect.Success status undefined") && traced("NetGroup.Connect.Success status undefined"); }))
            << round;
        ASSERT_EQ(errorOf([&] { member->addNeighbor(text(stayingID.c_str())); }), 0) << lastMessage;
        ASSERT_TRUE(pumpUntil([&] { return traced("NetGroup.Neighbor.Connect undefined undefined " + stayingID); })) << round;
        EXPECT_EQ(liveLinks(), 2u) << round;

        ASSERT_EQ(errorOf([&] { made->close(); }), 0) << lastMessage;
        EXPECT_EQ(liveLinks(), 1u) << round;
        // What the script closes afterwards finds no connection and keeps nothing.
        ASSERT_EQ(errorOf([&] {
            member->close();
            over->close();
        }), 0) << lastMessage;
        double neighbours = -1;
        EXPECT_TRUE(pumpUntil([&] {
            errorOf([&] { neighbours = host->get_neighborCount(); });
            return neighbours == 0;
        })) << round;
    }
}

// A record queued for a NetGroup or a NetStream over a group that closed before the record was
// handled reaches no newer one made in its memory: the records below name the newer objects'
// addresses, as they would once the closed ones were collected and their memory reused, with
// the serials of the closed joins and streams. Records of the open ones all arrive.
TEST_F(ScriptPeerConnections, AGroupRecordReachesOnlyTheJoinAndStreamItWasQueuedFor)
{
    NetConnectionObject* made = peerConnection();
    peer::GroupSpecifierBuilder builder("records of closed members", 18);
    builder.setFlag(peer::GroupSpecifierBuilder::Flag::Multicast, true);
    builder.setFlag(peer::GroupSpecifierBuilder::Flag::Posting, true);
    std::string specifier = builder.withAuthorizations();
    platform.traceLines.clear();
    NetGroupObject* closedGroup = group(made, specifier.c_str());
    NetStreamObject* closedStream = stream(made, specifier);
    ASSERT_TRUE(closedGroup && closedStream);
    ASSERT_TRUE(pumpUntil([&] {
        return countOf("NetGroup.Connect.Success status undefined") == 1 && countOf("NetStream.Connect.Success status undefined") == 1;
    }));
    uint64_t closedJoin = closedGroup->joinSerial();
    uint64_t closedStreamSerial = closedStream->peerStream()->serial;
    ASSERT_EQ(errorOf([&] {
        closedGroup->close();
        closedStream->close();
    }), 0) << lastMessage;
    NetGroupObject* newerGroup = group(made, specifier.c_str());
    NetGroupObject* otherGroup = group(made, specifier.c_str());
    NetStreamObject* newerStream = stream(made, specifier);
    ASSERT_TRUE(newerGroup && otherGroup && newerStream);
    ASSERT_TRUE(pumpUntil([&] {
        return countOf("NetGroup.Connect.Success status undefined") == 3 && countOf("NetStream.Connect.Success status undefined") == 2;
    }));
    ASSERT_NE(newerGroup->joinSerial(), closedJoin);
    ASSERT_NE(newerStream->peerStream()->serial, closedStreamSerial);

    // Each record's peer ID (a group's) or level (a stream's status) names it in the trace.
    struct Queued {
        const char* name;
        int32_t kind;
        void* target;
        uint64_t groupSerial;
        uint64_t streamSerial;
        bool delivered;
    };
    const Queued records[] = {
        { "closedGroup", peer::NeighborKind, newerGroup, closedJoin, 0, false },
        { "closedGroupStatus", peer::StatusEventKind, newerGroup, closedJoin, 0, false },
        { "closedStream", peer::StatusEventKind, newerStream, 0, closedStreamSerial, false },
        { "noJoin", peer::NeighborKind, newerGroup, 0, 0, false },
        { "newerGroup", peer::NeighborKind, newerGroup, newerGroup->joinSerial(), 0, true },
        { "newerGroupStatus", peer::StatusEventKind, newerGroup, newerGroup->joinSerial(), 0, true },
        { "otherGroup", peer::NeighborKind, otherGroup, otherGroup->joinSerial(), 0, true },
        { "newerStream", peer::StatusEventKind, newerStream, 0, newerStream->peerStream()->serial, true },
    };
    platform.traceLines.clear();
    for (const Queued& queued : records) {
        auto* record = new peer::AdapterEventRecord;
        record->kind = queued.kind;
        record->target = queued.target;
        record->groupSerial = queued.groupSerial;
        record->streamSerial = queued.streamSerial;
        record->code = queued.kind == peer::NeighborKind ? "NetGroup.Neighbor.Connect" : "NetGroup.Connect.Success";
        record->level = queued.name;
        record->firstText = queued.name;
        made->peerLink()->queueEvent(record);
    }
    auto lineOf = [](const Queued& queued) {
        if (queued.kind == peer::NeighborKind)
            return std::string("NetGroup.Neighbor.Connect undefined undefined ") + queued.name;
        return std::string("NetGroup.Connect.Success ") + queued.name + " undefined";
    };
    // The records are handled in order: once the last is heard, all were.
    ASSERT_TRUE(pumpUntil(lineOf(records[std::size(records) - 1]))) << ::testing::PrintToString(platform.traceLines);
    for (const Queued& queued : records)
        EXPECT_EQ(countOf(lineOf(queued)), queued.delivered ? 1u : 0u) << queued.name;
}

// Members on one network find each other without a server or an introduction: a specifier with
// an IP multicast address and member updates makes each announce itself there (here on the
// loopback interface), and each becomes the other's neighbour at the address its announcements
// came from; a post then reaches the other member.
TEST_F(ScriptPeerConnections, MembersOnTheNetworkFindEachOtherByIPMulticastAndPost)
{
    NetConnectionObject* first = peerConnection();
    NetConnectionObject* second = peerConnection();
    for (NetConnectionObject* member : { first, second })
        member->peerLink()->adapter().setMulticastInterface(if_nametoindex("lo"));
    std::string firstID = nearIdOf(first);
    std::string secondID = nearIdOf(second);
    peer::GroupSpecifierBuilder builder("lan party", 18);
    builder.setFlag(peer::GroupSpecifierBuilder::Flag::Posting, true);
    builder.setFlag(peer::GroupSpecifierBuilder::Flag::IPMulticastMemberUpdates, true);
    peer::GroupspecPort port;
    port.present = true;
    port.truthy = true;
    port.number = peer::testing::freeUdpPort();
    ASSERT_EQ(builder.addIPMulticastAddress("239.255.82.10", port, nullptr), peer::GroupspecTextError::None);
    std::string specifier = builder.withAuthorizations();
    platform.traceLines.clear();
    NetGroupObject* a = group(first, specifier.c_str());
    NetGroupObject* b = group(second, specifier.c_str());
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(pumpUntil([&] { return countOf("NetGroup.Connect.Success status undefined") == 2; }));
    bool found = pumpUntil([&] {
        return traced("NetGroup.Neighbor.Connect undefined undefined " + firstID)
            && traced("NetGroup.Neighbor.Connect undefined undefined " + secondID);
    });
    if (!found && !traced("NetGroup.Neighbor.Connect undefined undefined " + firstID)
        && !traced("NetGroup.Neighbor.Connect undefined undefined " + secondID))
        GTEST_SKIP() << "multicast is not looped back on this host's loopback interface";
    ASSERT_TRUE(found) << ::testing::PrintToString(platform.traceLines);
    std::string id = result([&] { return a->post(text("found on the network")->toAtom()); });
    ASSERT_EQ(id.size(), 64u) << id;
    ASSERT_TRUE(pumpUntil("NetGroup.Posting.Notify found on the network " + id + " undefined"));
}

// Two players' NetStreams over one group: one publishes a name, the other plays it and gets
// what the publisher sends after it started; a NetGroup of the group hears the name published.
// Both streams read their multicast figures and settings from the group's stream.
TEST_F(ScriptPeerConnections, AStreamOverAGroupCarriesThePublishersSendsToThePlayer)
{
    NetConnectionObject* first = peerConnection();
    NetConnectionObject* second = peerConnection();
    std::string firstID = nearIdOf(first);
    introduce(second, first);
    introduce(first, second);
    peer::GroupSpecifierBuilder builder("a stream for the group", 18);
    builder.setFlag(peer::GroupSpecifierBuilder::Flag::Multicast, true);
    builder.setFlag(peer::GroupSpecifierBuilder::Flag::Posting, true);
    std::string specifier = builder.withAuthorizations();
    platform.traceLines.clear();
    NetStreamObject* publisher = stream(first, specifier);
    NetStreamObject* player = stream(second, specifier);
    ASSERT_TRUE(publisher && player);
    EXPECT_EQ(player->peerRole(), NetStreamObject::PeerRole::Group);
    NetGroupObject* watcher = group(second, specifier.c_str());
    ASSERT_TRUE(watcher);
    ASSERT_TRUE(pumpUntil([&] { return countOf("NetStream.Connect.Success status undefined") == 2; }));
    ASSERT_EQ(errorOf([&] { watcher->addNeighbor(text(firstID.c_str())); }), 0) << lastMessage;
    ASSERT_TRUE(pumpUntil([&] { return traced("NetGroup.Neighbor.Connect undefined undefined " + firstID); }));

    setClient(player, "onGroupHello", "onServerHello");
    ASSERT_EQ(errorOf([&] { publisher->publish(text("live")); }), 0) << lastMessage;
    Atom name = text("live")->toAtom();
    ASSERT_EQ(errorOf([&] { player->play(&name, 1); }), 0) << lastMessage;
    EXPECT_TRUE(traced("NetStream.Publish.Start status live is now published."));
    EXPECT_TRUE(traced("NetStream.Play.Reset status Playing and resetting live"));
    EXPECT_TRUE(traced("NetStream.Play.Start status Started playing live"));
    // The player starts with the newest message it hears of: the publisher keeps sending.
    int32_t sent = 0;
    std::vector<int32_t> heard;
    ASSERT_TRUE(pumpUntil([&] {
        EXPECT_EQ(errorOf([&] {
            Atom args[] = { text("hi")->toAtom(), pondrak::AvmCore::intToAtom(++sent) };
            publisher->send(text("onGroupHello"), args, 2);
        }),
            0) << lastMessage;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        heard.clear();
        for (const std::string& line : platform.traceLines) {
            if (line.rfind("serverHello hi ", 0) == 0)
                heard.push_back(std::stoi(line.substr(15)));
        }
        return heard.size() >= 20;
    })) << sent;
    EXPECT_EQ(countOf("NetStream.MulticastStream.Reset status undefined"), 1u);
    EXPECT_TRUE(pumpUntil("NetGroup.MulticastStream.PublishNotify undefined undefined undefined"));
    // Whatever arrived, arrived once and in order.
    for (size_t i = 1; i < heard.size(); ++i)
        EXPECT_EQ(heard[i], heard[i - 1] + 1);

    ASSERT_EQ(errorOf([&] {
        Atom info = player->get_multicastInfo();
        ASSERT_NE(info, pondrak::nullObjectAtom);
        std::string printed = PlayerAvmCore::utf8(core->atomToString(info));
        EXPECT_EQ(printed.rfind("sendDataBytesPerSecond=", 0), 0u) << printed;
        EXPECT_NE(publisher->get_multicastInfo(), pondrak::nullObjectAtom);
        // Seconds in, milliseconds kept: -1 is 0, 5000000 s the largest 32-bit number of them.
        player->set_multicastWindowDuration(-1);
        EXPECT_EQ(player->get_multicastWindowDuration(), 0);
        player->set_multicastWindowDuration(5000000);
        EXPECT_EQ(player->get_multicastWindowDuration(), 4294967.295);
        EXPECT_EQ(publisher->get_multicastPushNeighborLimit(), 4);
    }),
        0) << lastMessage;

    // The publisher stops: the NetGroup hears that the name is gone.
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] { publisher->publish(nullptr); }), 0) << lastMessage;
    EXPECT_TRUE(traced("NetStream.Unpublish.Success status live is now unpublished."));
    EXPECT_TRUE(pumpUntil("NetGroup.MulticastStream.UnpublishNotify undefined undefined undefined"));
    // Publishing again, it closes: it hears the name unpublished as it goes.
    ASSERT_EQ(errorOf([&] { publisher->publish(text("live")); }), 0) << lastMessage;
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] { publisher->close(); }), 0) << lastMessage;
    EXPECT_EQ(platform.traceLines, std::vector<std::string> { "NetStream.Unpublish.Success status live is now unpublished." });
}

// A stream over a group that the specifier does not let it play or publish hears so.
TEST_F(ScriptPeerConnections, AStreamOverAGroupWithoutMulticastNeitherPlaysNorPublishesBadNames)
{
    NetConnectionObject* made = peerConnection();
    platform.traceLines.clear();
    NetStreamObject* broken = stream(made, "G:zz");
    NetStreamObject* plain = stream(made, kGroupSpecifier);
    ASSERT_TRUE(broken && plain);
    ASSERT_TRUE(pumpUntil([&] { return traced("NetStream.Connect.Failed error undefined"); }));
    Atom name = text("x")->toAtom();
    ASSERT_EQ(errorOf([&] {
        broken->publish(text("x"));
        plain->play(&name, 1);
        plain->publish(text(""));
    }),
        0) << lastMessage;
    EXPECT_EQ(linesFrom("NetStream.Publish.BadName error undefined"),
        (std::vector<std::string> { "NetStream.Publish.BadName error undefined", "NetStream.Play.Failed error undefined",
            "NetStream.Publish.BadName error undefined" }));
}

// What a legacy movie's handlers heard, one line each: the handler and the info's code, or the
// arguments' texts.
std::vector<std::string> g_legacyPeerHeard;

// Handlers 0 to 2 hear codes and arguments; the publisher's (3) hears the description too.
void hearLegacyPeer(legacy::NativeCallInfo& call)
{
    static const char* const kNames[] = { "connection", "stream", "onPeerHello", "publisher" };
    std::string line = kNames[call.methodId];
    legacy::ScriptObject* info = call.argc ? call.args[0].getObject() : nullptr;
    legacy::ScriptAtom code;
    if (info && call.player->getMemberByName(info, "code", &code)) {
        line += " " + legacy::textOfValue(call.player, code);
        legacy::ScriptAtom description;
        if (call.methodId == 3 && call.player->getMemberByName(info, "description", &description))
            line += " " + legacy::textOfValue(call.player, description);
    } else {
        for (int32_t i = 0; i < call.argc; ++i)
            line += " " + legacy::textOfValue(call.player, call.args[i]);
    }
    g_legacyPeerHeard.push_back(line);
}

// Calls a native method of the legacy engine as its native table would.
legacy::ScriptAtom callLegacy(legacy::CorePlayer& engine, legacy::NativeFunction natives, int64_t method, legacy::ScriptObject* self,
    std::vector<legacy::ScriptAtom> args)
{
    legacy::NativeCallInfo info { &engine, nullptr, int32_t(args.size()), args.data(), false, legacy::ScriptAtom(), legacyObject(self),
        method, 0, nullptr };
    natives(info);
    return info.result;
}

bool legacyPeerHeard(const std::string& line)
{
    return std::find(g_legacyPeerHeard.begin(), g_legacyPeerHeard.end(), line) != g_legacyPeerHeard.end();
}

class LegacyPeerEngine final : public legacy::CorePlayer {
public:
    LegacyPeerEngine()
    {
        setContentVersion(10);
        setRootContentVersion(10);
    }
};

// A legacy movie beside the test's player: its engine on the player's connections, what its
// handlers heard cleared, and its natives called as the native table would.
class LegacyPeerMovie {
public:
    explicit LegacyPeerMovie(PlayerAvmCore& core)
        : m_host(core, core.security().contextForURL("app:/legacy.zkt"))
    {
        g_legacyPeerHeard.clear();
        engine.setNetConnectionHost(&m_host);
    }
    legacy::ScriptAtom call(legacy::NativeFunction natives, int64_t method, legacy::ScriptObject* self, std::vector<legacy::ScriptAtom> args)
    {
        return callLegacy(engine, natives, method, self, std::move(args));
    }

private:
    // The host outlives the engine's connections.
    LegacyNetConnectionHost m_host;

public:
    LegacyPeerEngine engine;
};

// A legacy movie's NetConnection to "rtmfp:" runs on the adapter the newer NetConnection runs
// on: it connects without a server and tells its peer ID, and its NetStream made with a newer
// movie's peer ID plays that movie's direct publisher: both ends hear the start, the
// publisher's sends reach the legacy stream's handlers, and the legacy stream's close reaches
// the publisher's connection.
TEST_F(ScriptPeerConnections, ALegacyMoviesStreamPlaysANewerMoviesDirectPublisher)
{
    LegacyPeerMovie movie(*core);
    legacy::CorePlayer& engine = movie.engine;
    auto call = [&](legacy::NativeFunction natives, int64_t method, legacy::ScriptObject* self, std::vector<legacy::ScriptAtom> args) {
        return movie.call(natives, method, self, std::move(args));
    };
    auto heard = legacyPeerHeard;
    // Both engines' network steps.
    auto stepUntil = [&](const std::function<bool()>& done) {
        return pumpUntil([&] {
            engine.pumpNetConnections();
            return done();
        });
    };

    legacy::ScriptObject* nc = engine.newScriptObject(0);
    call(legacy::netConnectionNatives, 200, nullptr, { legacyObject(nc) });
    nc->setVariableByName("onStatus", legacyObject(engine.newNativeFunction(hearLegacyPeer, 0)), 0);
    EXPECT_EQ(legacy::textOfValue(&engine, call(legacy::netConnectionNatives, 0, nc, { legacyText(engine, "rtmfp:") })), "true");
    ASSERT_TRUE(stepUntil([&] { return heard("connection NetConnection.Connect.Success"); }))
        << ::testing::PrintToString(g_legacyPeerHeard);
    std::string legacyID = legacy::textOfValue(&engine, call(legacy::netConnectionNatives, 7, nc, {}));
    EXPECT_EQ(legacyID.size(), 64u);
    EXPECT_EQ(legacy::textOfValue(&engine, call(legacy::netConnectionNatives, 6, nc, {})), "rtmfp");

    NetConnectionObject* publishing = peerConnection();
    std::string publisherID = nearIdOf(publishing);
    EXPECT_NE(publisherID, legacyID);
    NetStreamObject* publisher = stream(publishing, "directConnections");
    ASSERT_TRUE(publisher);
    ASSERT_EQ(errorOf([&] { publisher->publish(text("media")); }), 0) << lastMessage;
    // Without a server, the legacy connection learns where the publisher listens.
    legacy::NetConnection* legacyConnection = engine.netConnections().find(*nc);
    ASSERT_TRUE(legacyConnection && legacyConnection->peerLink());
    legacyConnection->peerLink()->adapter().addPeerAddressHint(
        publisherID, loopbackAddress(publishing->peerLink()->adapter().localPort(AF_INET)));

    legacy::ScriptObject* ns = engine.newScriptObject(0);
    call(legacy::netStreamNatives, 203, ns, { legacyObject(ns), legacyObject(nc), legacyText(engine, publisherID) });
    ASSERT_EQ(ns->kind, legacy::kKindNetStream);
    ns->setVariableByName("onStatus", legacyObject(engine.newNativeFunction(hearLegacyPeer, 1)), 0);
    ns->setVariableByName("onPeerHello", legacyObject(engine.newNativeFunction(hearLegacyPeer, 2)), 0);
    platform.traceLines.clear();
    legacy::ScriptAtom null;
    null.setNull();
    call(legacy::netStreamNatives, 202, ns, { legacyObject(ns), legacyText(engine, "play"), null, legacyText(engine, "media") });
    ASSERT_TRUE(stepUntil([&] { return heard("stream NetStream.Play.Start") && countOf("NetStream.Play.Start status Started playing media") == 1; }))
        << ::testing::PrintToString(g_legacyPeerHeard) << ::testing::PrintToString(platform.traceLines);
    EXPECT_TRUE(heard("stream NetStream.Play.Reset"));
    EXPECT_EQ(lengthOf([&] { return publisher->get_peerStreams(); }), 1u);
    EXPECT_EQ(legacy::textOfValue(&engine, call(legacy::netStreamNatives, 340, ns, {})), publisherID);
    EXPECT_EQ(legacy::textOfValue(&engine, call(legacy::netStreamNatives, 341, ns, {})).size(), 64u);

    ASSERT_EQ(errorOf([&] {
        Atom args[] = { text("hi")->toAtom(), pondrak::AvmCore::intToAtom(7) };
        publisher->send(text("onPeerHello"), args, 2);
    }),
        0)
        << lastMessage;
    ASSERT_TRUE(stepUntil([&] { return heard("onPeerHello hi 7"); })) << ::testing::PrintToString(g_legacyPeerHeard);

    // The legacy stream closes: the publisher's connection hears that the peer's stream closed.
    platform.traceLines.clear();
    call(legacy::netStreamNatives, 0, ns, {});
    ASSERT_TRUE(stepUntil([&] { return traced("NetStream.Connect.Closed status undefined"); }));
    EXPECT_EQ(lengthOf([&] { return publisher->get_peerStreams(); }), 0u);

    call(legacy::netConnectionNatives, 1, nc, {});
    EXPECT_TRUE(heard("connection NetConnection.Connect.Closed"));
    engine.pumpNetConnections();
}

void inertLegacyClass(legacy::NativeCallInfo&) { }

// What a legacy publisher's onPeerConnect answers the next peer, and what it was handed.
legacy::ScriptAtom g_legacyPeerAnswer;

void answerLegacyPeer(legacy::NativeCallInfo& call)
{
    legacy::ScriptObject* subscriber = call.argc ? call.args[0].getObject() : nullptr;
    g_legacyPeerHeard.push_back(subscriber && subscriber->kind == legacy::kKindNetStream ? "onPeerConnect NetStream" : "onPeerConnect other");
    call.result = g_legacyPeerAnswer;
}

// A legacy movie whose streams have media: the player's stream media host, a capture host of the
// synthetic camera or microphone on the given clock, and the capture classes its natives look
// for. The movie goes before its capture host.
class LegacyMediaMovie {
public:
    LegacyMediaMovie(PlayerAvmCore& core, bool camera, bool microphone, std::function<int32_t()> clock)
        : mediaHost(core, core.security().contextForURL("app:/legacy.zkt"))
        , capture(std::make_unique<LegacyCaptureHost>(camera, microphone, std::move(clock)))
        , movie(std::make_unique<LegacyPeerMovie>(core))
        , engine(&movie->engine)
    {
        engine->setNetStreamMediaHost(&mediaHost);
        engine->setCaptureHost(capture.get());
    }
    ~LegacyMediaMovie() { end(); }
    void end()
    {
        movie.reset();
        capture.reset();
    }
    legacy::ScriptAtom call(legacy::NativeFunction natives, int64_t method, legacy::ScriptObject* self, std::vector<legacy::ScriptAtom> args)
    {
        return movie->call(natives, method, self, std::move(args));
    }
    // The device object the natives' getter (200) gives, once the movie has the class of the name
    // ("Camera", "Microphone"); null when none.
    legacy::ScriptObject* device(const char* className, legacy::NativeFunction natives)
    {
        legacy::ScriptObject* deviceClass = engine->newNativeFunction(inertLegacyClass, 0);
        deviceClass->setVariableByName("prototype", legacyObject(engine->newScriptObject(0)), 0);
        engine->globalObject()->setVariableByName(className, legacyObject(deviceClass), 0);
        return call(natives, 200, nullptr, {}).getObject();
    }

    LegacyNetStreamMedia mediaHost;
    std::unique_ptr<LegacyCaptureHost> capture;
    std::unique_ptr<LegacyPeerMovie> movie;
    LegacyPeerEngine* engine;
};

// A legacy movie's stream made for direct connections publishes to a newer movie's stream that
// plays it by the legacy connection's peer ID: the legacy connection makes a stream for the peer
// and names it in "NetStream.Connect.Success"; onPeerConnect gets that stream, and only false
// refuses (a number accepts); both ends hear the start, the legacy publisher's sends and camera
// pictures reach the player, and its unpublish and the player's close reach the other end. Bad
// names, and publishing on a stream that plays a peer, are refused with the statuses of a
// direct publisher.
TEST_F(ScriptPeerConnections, ANewerMoviesStreamPlaysALegacyMoviesDirectPublisher)
{
    GrantedDevices permission;
    DevicePermissions::install(&permission);
    media::CameraDevices::instance().clear();
    LegacyMediaMovie movie(*core, true, false, [&] { return platform.time(); });
    LegacyPeerEngine* engine = movie.engine;
    auto call = [&](legacy::NativeFunction natives, int64_t method, legacy::ScriptObject* self, std::vector<legacy::ScriptAtom> args) {
        return movie.call(natives, method, self, std::move(args));
    };
    auto heard = legacyPeerHeard;
    auto stepUntil = [&](const std::function<bool()>& done) {
        return pumpUntil([&] {
            movie.capture->serviceCameras();
            engine->pumpNetConnections();
            return done();
        });
    };
    legacy::ScriptAtom null;
    null.setNull();
    auto streamCall = [&](legacy::ScriptObject* ns, const char* command, std::vector<legacy::ScriptAtom> args) {
        std::vector<legacy::ScriptAtom> all = { legacyObject(ns), legacyText(*engine, command), null };
        all.insert(all.end(), args.begin(), args.end());
        call(legacy::netStreamNatives, 202, ns, all);
    };
    legacy::ScriptObject* camera = movie.device("Camera", legacy::cameraNatives);
    ASSERT_TRUE(camera);

    legacy::ScriptObject* nc = engine->newScriptObject(0);
    call(legacy::netConnectionNatives, 200, nullptr, { legacyObject(nc) });
    nc->setVariableByName("onStatus", legacyObject(engine->newNativeFunction(hearLegacyPeer, 0)), 0);
    call(legacy::netConnectionNatives, 0, nc, { legacyText(*engine, "rtmfp:") });
    ASSERT_TRUE(stepUntil([&] { return heard("connection NetConnection.Connect.Success"); }));
    std::string legacyID = legacy::textOfValue(engine, call(legacy::netConnectionNatives, 7, nc, {}));
    legacy::ScriptObject* ns = engine->newScriptObject(0);
    call(legacy::netStreamNatives, 203, ns, { legacyObject(ns), legacyObject(nc), legacyText(*engine, "directConnections") });
    ASSERT_EQ(ns->kind, legacy::kKindNetStream);
    ns->setVariableByName("onStatus", legacyObject(engine->newNativeFunction(hearLegacyPeer, 3)), 0);
    ns->setVariableByName("onPeerConnect", legacyObject(engine->newNativeFunction(answerLegacyPeer, 0)), 0);

    // Names the publisher refuses, and a stream of a peer's, which plays and never publishes.
    NetConnectionObject* playing = peerConnection();
    legacy::ScriptObject* peerStream = engine->newScriptObject(0);
    call(legacy::netStreamNatives, 203, peerStream, { legacyObject(peerStream), legacyObject(nc), legacyText(*engine, nearIdOf(playing)) });
    peerStream->setVariableByName("onStatus", legacyObject(engine->newNativeFunction(hearLegacyPeer, 1)), 0);
    struct Refusal {
        legacy::ScriptObject* stream;
        legacy::ScriptAtom name;
        const char* status;
    };
    legacy::ScriptAtom number;
    number.initNumber(engine, 5);
    const Refusal refusals[] = { { ns, legacyText(*engine, ""), "publisher NetStream.Publish.BadName" },
        { ns, number, "publisher NetStream.Publish.BadName" }, { ns, legacy::ScriptAtom(), "publisher NetStream.Publish.BadName" },
        { peerStream, legacyText(*engine, "media"), "stream NetStream.Publish.Failed" } };
    for (const Refusal& refusal : refusals) {
        g_legacyPeerHeard.clear();
        streamCall(refusal.stream, "publish", { refusal.name });
        EXPECT_EQ(g_legacyPeerHeard, std::vector<std::string> { refusal.status }) << legacy::textOfValue(engine, refusal.name);
    }

    g_legacyPeerHeard.clear();
    call(legacy::netStreamNatives, 2, ns, { legacyObject(camera) });
    streamCall(ns, "publish", { legacyText(*engine, "media") });
    EXPECT_TRUE(heard("publisher NetStream.Publish.Start media is now published.")) << ::testing::PrintToString(g_legacyPeerHeard);
    EXPECT_TRUE(engine->raisedErrors().empty());

    // The player's connection learns where the legacy connection listens.
    legacy::NetConnection* legacyConnection = engine->netConnections().find(*nc);
    ASSERT_TRUE(legacyConnection && legacyConnection->peerLink());
    playing->peerLink()->adapter().addPeerAddressHint(legacyID, loopbackAddress(legacyConnection->peerLink()->adapter().localPort(AF_INET)));
    NetStreamObject* player = stream(playing, legacyID);
    ASSERT_TRUE(player);
    setClient(player, "onPeerHello", "onServerHello");
    Atom name = text("media")->toAtom();
    // Refused first, then taken by an answer that is no Boolean.
    g_legacyPeerAnswer.initBoolean(false);
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] { player->play(&name, 1); }), 0) << lastMessage;
    ASSERT_TRUE(stepUntil([&] { return traced("NetStream.Play.Failed error undefined"); }))
        << ::testing::PrintToString(g_legacyPeerHeard) << ::testing::PrintToString(platform.traceLines);
    EXPECT_TRUE(heard("connection NetStream.Connect.Success"));
    EXPECT_TRUE(heard("onPeerConnect NetStream"));
    g_legacyPeerAnswer.initNumber(engine, 0);
    ASSERT_EQ(errorOf([&] { player->play(&name, 1); }), 0) << lastMessage;
    ASSERT_TRUE(stepUntil([&] { return traced("NetStream.Play.Start status Started playing media"); }))
        << ::testing::PrintToString(g_legacyPeerHeard) << ::testing::PrintToString(platform.traceLines);
    EXPECT_TRUE(traced("NetStream.Play.Reset status Playing and resetting media"));
    EXPECT_TRUE(heard("publisher NetStream.Play.Reset Playing and resetting media"));
    EXPECT_TRUE(heard("publisher NetStream.Play.Start Started playing media"));
    EXPECT_EQ(textOf([&] { return player->get_farID(); }), legacyID);

    // Data, then the camera's pictures, which the player's engine decodes.
    call(legacy::netStreamNatives, 3, ns, { legacyText(*engine, "onPeerHello"), legacyText(*engine, "hi"), number });
    ASSERT_TRUE(stepUntil([&] { return traced("serverHello hi 5"); })) << ::testing::PrintToString(platform.traceLines);
    EXPECT_TRUE(stepUntil([&] {
        media::NetStreamEngine& playback = player->playback()->engine();
        if (playback.isBuffering() || playback.bufferLength() > 200)
            platform.setTime(platform.time() + 40);
        core->serviceNetStreams();
        return player->playback()->picturesDecoded() >= 3;
    })) << player->playback()->picturesDecoded() << " pictures";

    // The publisher gives the name up: the player hears so; then the player closes, and the
    // legacy connection hears that the peer's stream closed.
    g_legacyPeerHeard.clear();
    legacy::ScriptAtom no;
    no.initBoolean(false);
    streamCall(ns, "publish", { no });
    EXPECT_TRUE(heard("publisher NetStream.Unpublish.Success media is now unpublished."));
    ASSERT_TRUE(stepUntil([&] { return traced("NetStream.Play.UnpublishNotify status media is now unpublished."); }));
    ASSERT_EQ(errorOf([&] { player->close(); }), 0) << lastMessage;
    ASSERT_TRUE(stepUntil([&] { return heard("connection NetStream.Connect.Closed"); })) << ::testing::PrintToString(g_legacyPeerHeard);
    EXPECT_TRUE(engine->raisedErrors().empty());

    call(legacy::netStreamNatives, 2, ns, { null });
    call(legacy::netConnectionNatives, 1, nc, {});
    engine->pumpNetConnections();
    movie.end();
    DevicePermissions::install(nullptr);
    media::CameraDevices::instance().clear();
}

// A legacy movie's stream of an "rtmfp:" connection through a server publishes its camera's
// pictures on the stream's flows; with a buffer time through a publish queue, so that while the
// server acknowledges nothing the stream hears "NetStream.Buffer.Full", and once it does again
// "NetStream.Buffer.Empty".
TEST_F(ScriptPeerServerConnections, ALegacyMoviesServerStreamPublishesItsCameraThroughAQueue)
{
    GrantedDevices permission;
    DevicePermissions::install(&permission);
    media::CameraDevices::instance().clear();
    LegacyMediaMovie movie(*core, true, false, [&] { return platform.time(); });
    LegacyPeerEngine* engine = movie.engine;
    auto call = [&](legacy::NativeFunction natives, int64_t method, legacy::ScriptObject* self, std::vector<legacy::ScriptAtom> args) {
        return movie.call(natives, method, self, std::move(args));
    };
    int32_t startTime = platform.time();
    auto started = std::chrono::steady_clock::now();
    auto stepUntil = [&](const std::function<bool()>& done) {
        return pumpUntil([&] {
            platform.setTime(startTime + int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()));
            movie.capture->serviceCameras();
            engine->pumpNetConnections();
            return done();
        });
    };
    auto number = [&](double value) {
        legacy::ScriptAtom atom;
        atom.initNumber(engine, value);
        return atom;
    };
    legacy::ScriptObject* camera = movie.device("Camera", legacy::cameraNatives);
    ASSERT_TRUE(camera);
    // Large pictures at the best quality fill a flow within a second (setMode, setQuality).
    call(legacy::cameraNatives, 0, camera, { number(640), number(480), number(30) });
    call(legacy::cameraNatives, 1, camera, { number(0), number(100) });

    legacy::ScriptObject* nc = engine->newScriptObject(0);
    call(legacy::netConnectionNatives, 200, nullptr, { legacyObject(nc) });
    nc->setVariableByName("onStatus", legacyObject(engine->newNativeFunction(hearLegacyPeer, 0)), 0);
    call(legacy::netConnectionNatives, 0, nc, { legacyText(*engine, server.url().c_str()) });
    ASSERT_TRUE(stepUntil([&] { return legacyPeerHeard("connection NetConnection.Connect.Success"); }));
    legacy::ScriptObject* ns = engine->newScriptObject(0);
    call(legacy::netStreamNatives, 203, ns, { legacyObject(ns), legacyObject(nc) });
    ASSERT_EQ(ns->kind, legacy::kKindNetStream);
    ns->setVariableByName("onStatus", legacyObject(engine->newNativeFunction(hearLegacyPeer, 3)), 0);
    call(legacy::netStreamNatives, 4, ns, { number(1) });
    call(legacy::netStreamNatives, 2, ns, { legacyObject(camera) });
    legacy::ScriptAtom null;
    null.setNull();
    call(legacy::netStreamNatives, 202, ns, { legacyObject(ns), legacyText(*engine, "publish"), null, legacyText(*engine, "live") });
    ASSERT_TRUE(stepUntil([&] { return legacyPeerHeard("publisher NetStream.Publish.Start live is now published."); }))
        << ::testing::PrintToString(g_legacyPeerHeard);
    auto pictures = [&] {
        size_t count = 0;
        std::vector<peer::testing::RtmfpTestServer::Client> clients = server.clients();
        for (const auto& [id, served] : clients[0].streams) {
            for (const peer::testing::RtmfpTestServer::StreamMessage& message : served.sent)
                count += message.type == 9;
        }
        return count;
    };
    ASSERT_TRUE(stepUntil([&] { return pictures() > 0; }));
    // Whether the line came after the first report that the buffer is full.
    auto heardAfterFull = [&](const std::string& line) {
        auto full = std::find(g_legacyPeerHeard.begin(), g_legacyPeerHeard.end(), "publisher NetStream.Buffer.Full");
        return full != g_legacyPeerHeard.end() && std::find(full, g_legacyPeerHeard.end(), line) != g_legacyPeerHeard.end();
    };
    server.setSendLoss(1);
    ASSERT_TRUE(stepUntil([&] { return heardAfterFull("publisher NetStream.Buffer.Full"); })) << ::testing::PrintToString(g_legacyPeerHeard);
    size_t before = pictures();
    server.setSendLoss(0);
    ASSERT_TRUE(stepUntil([&] { return heardAfterFull("publisher NetStream.Buffer.Empty"); })) << ::testing::PrintToString(g_legacyPeerHeard);
    EXPECT_TRUE(stepUntil([&] { return pictures() > before; }));
    EXPECT_TRUE(engine->raisedErrors().empty());

    call(legacy::netStreamNatives, 2, ns, { null });
    call(legacy::netStreamNatives, 0, ns, {});
    call(legacy::netConnectionNatives, 1, nc, {});
    engine->pumpNetConnections();
    movie.end();
    DevicePermissions::install(nullptr);
    media::CameraDevices::instance().clear();
}

// The same legacy publisher with the synthetic microphone attached: a newer movie's stream that
// plays it by the legacy connection's peer ID decodes its sound into the mixer, where the 1 kHz
// tone comes out as loud as each codec keeps it (the levels the newer publisher's peers hear).
// Detached, the microphone stops capturing and the player hears nothing more.
TEST_F(ScriptPeerSound, ANewerMoviesStreamHearsALegacyMoviesDirectPublishersMicrophone)
{
    LegacyMediaMovie movie(*core, false, true, [&] { return platform.time(); });
    LegacyPeerEngine* engine = movie.engine;
    alsoEachTick = [&] { engine->pumpNetConnections(); };
    auto call = [&](legacy::NativeFunction natives, int64_t method, legacy::ScriptObject* self, std::vector<legacy::ScriptAtom> args) {
        return movie.call(natives, method, self, std::move(args));
    };
    legacy::ScriptAtom null;
    null.setNull();
    auto streamCall = [&](legacy::ScriptObject* ns, const char* command, legacy::ScriptAtom argument) {
        call(legacy::netStreamNatives, 202, ns, { legacyObject(ns), legacyText(*engine, command), null, argument });
    };
    legacy::ScriptObject* legacyMicrophone = movie.device("Microphone", legacy::microphoneNatives);
    ASSERT_TRUE(legacyMicrophone);

    legacy::ScriptObject* nc = engine->newScriptObject(0);
    call(legacy::netConnectionNatives, 200, nullptr, { legacyObject(nc) });
    nc->setVariableByName("onStatus", legacyObject(engine->newNativeFunction(hearLegacyPeer, 0)), 0);
    call(legacy::netConnectionNatives, 0, nc, { legacyText(*engine, "rtmfp:") });
    ASSERT_TRUE(tickUntil([&] { return legacyPeerHeard("connection NetConnection.Connect.Success"); }));
    std::string legacyID = legacy::textOfValue(engine, call(legacy::netConnectionNatives, 7, nc, {}));
    legacy::ScriptObject* ns = engine->newScriptObject(0);
    call(legacy::netStreamNatives, 203, ns, { legacyObject(ns), legacyObject(nc), legacyText(*engine, "directConnections") });
    ASSERT_EQ(ns->kind, legacy::kKindNetStream);
    ns->setVariableByName("onStatus", legacyObject(engine->newNativeFunction(hearLegacyPeer, 3)), 0);
    streamCall(ns, "publish", legacyText(*engine, "mic"));
    ASSERT_TRUE(legacyPeerHeard("publisher NetStream.Publish.Start mic is now published.")) << ::testing::PrintToString(g_legacyPeerHeard);

    NetConnectionObject* playing = peerConnection();
    legacy::NetConnection* legacyConnection = engine->netConnections().find(*nc);
    ASSERT_TRUE(legacyConnection && legacyConnection->peerLink());
    playing->peerLink()->adapter().addPeerAddressHint(legacyID, loopbackAddress(legacyConnection->peerLink()->adapter().localPort(AF_INET)));
    Atom name = text("mic")->toAtom();
    for (const CodecToneLevel& c : kCodecToneLevels) {
        SCOPED_TRACE(c.codec);
        // Speex keeps the tone's frequency but not its level through a stream's decoder.
        bool speex = std::string(c.codec) == "speex";
        call(legacy::microphoneNatives, 4, legacyMicrophone, { legacyText(*engine, c.codec) });
        std::string codec = legacy::textOfValue(engine, call(legacy::microphoneNatives, 109, legacyMicrophone, {}));
        std::transform(codec.begin(), codec.end(), codec.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
        ASSERT_EQ(codec, c.codec);
        call(legacy::netStreamNatives, 1, ns, { legacyObject(legacyMicrophone) });
        platform.traceLines.clear();
        NetStreamObject* player = stream(playing, legacyID);
        ASSERT_TRUE(player);
        ASSERT_EQ(errorOf([&] { player->play(&name, 1); }), 0) << lastMessage;
        ASSERT_TRUE(tickUntil([&] { return traced("NetStream.Play.Start status Started playing mic"); }))
            << ::testing::PrintToString(platform.traceLines) << ::testing::PrintToString(g_legacyPeerHeard);
        heardFor(std::chrono::milliseconds(300));
        expectTone(heardToneWithin(std::chrono::milliseconds(700)), speex ? 0 : kCapturedToneLevel * c.level);
        ASSERT_EQ(errorOf([&] { player->close(); }), 0) << lastMessage;
        call(legacy::netStreamNatives, 1, ns, { null });
        tickUntil([&] { return true; });
        EXPECT_FALSE(media::MicrophoneDevices::instance().find(0)->isCapturing());
        heardFor(std::chrono::milliseconds(200));
        EXPECT_EQ(soundRun(heardFor(std::chrono::milliseconds(200))).second, 0u);
    }
    EXPECT_TRUE(engine->raisedErrors().empty());

    call(legacy::netStreamNatives, 0, ns, {});
    call(legacy::netConnectionNatives, 1, nc, {});
    engine->pumpNetConnections();
    alsoEachTick = nullptr;
    movie.end();
}

// A legacy movie's NetStream made with a group specifier joins that group: it plays what a
// newer movie's stream publishes over the group (its sends reach the legacy object's handlers)
// and publishes a name the newer stream plays, refusing a bad name.
TEST_F(ScriptPeerConnections, ALegacyMoviesStreamOverAGroupPlaysAndPublishes)
{
    LegacyPeerMovie movie(*core);
    legacy::CorePlayer& engine = movie.engine;
    auto call = [&](legacy::NativeFunction natives, int64_t method, legacy::ScriptObject* self, std::vector<legacy::ScriptAtom> args) {
        return movie.call(natives, method, self, std::move(args));
    };
    auto stepUntil = [&](const std::function<bool()>& done) {
        return pumpUntil([&] {
            engine.pumpNetConnections();
            return done();
        });
    };
    legacy::ScriptAtom null;
    null.setNull();
    auto streamCall = [&](legacy::ScriptObject* ns, const char* command, legacy::ScriptAtom argument) {
        call(legacy::netStreamNatives, 202, ns, { legacyObject(ns), legacyText(engine, command), null, argument });
    };
    legacy::ScriptObject* nc = engine.newScriptObject(0);
    call(legacy::netConnectionNatives, 200, nullptr, { legacyObject(nc) });
    nc->setVariableByName("onStatus", legacyObject(engine.newNativeFunction(hearLegacyPeer, 0)), 0);
    call(legacy::netConnectionNatives, 0, nc, { legacyText(engine, "rtmfp:") });
    ASSERT_TRUE(stepUntil([&] { return legacyPeerHeard("connection NetConnection.Connect.Success"); }));
    std::string legacyID = legacy::textOfValue(&engine, call(legacy::netConnectionNatives, 7, nc, {}));
    legacy::NetConnection* legacyConnection = engine.netConnections().find(*nc);
    ASSERT_TRUE(legacyConnection && legacyConnection->peerLink());

    NetConnectionObject* newer = peerConnection();
    std::string newerID = nearIdOf(newer);
    legacyConnection->peerLink()->adapter().addPeerAddressHint(newerID, loopbackAddress(newer->peerLink()->adapter().localPort(AF_INET)));
    newer->peerLink()->adapter().addPeerAddressHint(legacyID, loopbackAddress(legacyConnection->peerLink()->adapter().localPort(AF_INET)));
    peer::GroupSpecifierBuilder builder("a group of both engines", 23);
    builder.setFlag(peer::GroupSpecifierBuilder::Flag::Multicast, true);
    std::string specifier = builder.withAuthorizations();
    platform.traceLines.clear();
    NetStreamObject* publisher = stream(newer, specifier);
    NetStreamObject* player = stream(newer, specifier);
    ASSERT_TRUE(publisher && player);
    legacy::ScriptObject* ns = engine.newScriptObject(0);
    call(legacy::netStreamNatives, 203, ns, { legacyObject(ns), legacyObject(nc), legacyText(engine, specifier) });
    ASSERT_EQ(ns->kind, legacy::kKindNetStream);
    ns->setVariableByName("onStatus", legacyObject(engine.newNativeFunction(hearLegacyPeer, 3)), 0);
    ns->setVariableByName("onPeerHello", legacyObject(engine.newNativeFunction(hearLegacyPeer, 2)), 0);
    NetGroupObject* watcher = group(newer, specifier.c_str());
    ASSERT_TRUE(watcher);
    ASSERT_TRUE(stepUntil([&] { return countOf("NetStream.Connect.Success status undefined") == 2; }));
    ASSERT_EQ(errorOf([&] { watcher->addNeighbor(text(legacyID.c_str())); }), 0) << lastMessage;
    ASSERT_TRUE(stepUntil([&] { return traced("NetGroup.Neighbor.Connect undefined undefined " + legacyID); }));

    streamCall(ns, "publish", legacyText(engine, ""));
    EXPECT_TRUE(legacyPeerHeard("publisher NetStream.Publish.BadName"));
    ASSERT_EQ(errorOf([&] { publisher->publish(text("live")); }), 0) << lastMessage;
    streamCall(ns, "play", legacyText(engine, "live"));
    EXPECT_TRUE(legacyPeerHeard("publisher NetStream.Play.Start Started playing live")) << ::testing::PrintToString(g_legacyPeerHeard);
    // The player starts with the newest message it hears of: the publisher keeps sending.
    int32_t sent = 0;
    ASSERT_TRUE(stepUntil([&] {
        EXPECT_EQ(errorOf([&] {
            Atom args[] = { text("hi")->toAtom(), pondrak::AvmCore::intToAtom(++sent) };
            publisher->send(text("onPeerHello"), args, 2);
        }),
            0) << lastMessage;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return std::any_of(g_legacyPeerHeard.begin(), g_legacyPeerHeard.end(),
            [](const std::string& line) { return line.rfind("onPeerHello hi ", 0) == 0; });
    })) << sent << ::testing::PrintToString(g_legacyPeerHeard);

    // The other way: the legacy stream publishes, the newer stream plays.
    streamCall(ns, "publish", legacyText(engine, "back"));
    EXPECT_TRUE(legacyPeerHeard("publisher NetStream.Publish.Start back is now published.")) << ::testing::PrintToString(g_legacyPeerHeard);
    setClient(player, "onPeerHello", "onServerHello");
    Atom name = text("back")->toAtom();
    ASSERT_EQ(errorOf([&] { player->play(&name, 1); }), 0) << lastMessage;
    ASSERT_TRUE(stepUntil([&] {
        call(legacy::netStreamNatives, 3, ns, { legacyText(engine, "onPeerHello"), legacyText(engine, "back"), legacyText(engine, "again") });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return traced("serverHello back again");
    })) << ::testing::PrintToString(platform.traceLines);
    legacy::ScriptAtom no;
    no.initBoolean(false);
    streamCall(ns, "publish", no);
    EXPECT_TRUE(legacyPeerHeard("publisher NetStream.Unpublish.Success back is now unpublished."));
    EXPECT_TRUE(engine.raisedErrors().empty());

    call(legacy::netStreamNatives, 0, ns, {});
    call(legacy::netConnectionNatives, 1, nc, {});
    engine.pumpNetConnections();
}

} // namespace
} // namespace player::testing
