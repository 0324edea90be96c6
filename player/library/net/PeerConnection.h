#pragma once

// The player's side of an "rtmfp:" net connection: the peer-to-peer connection adapter on a
// connection thread of its own, and the adapter's events delivered to the NetConnection on the
// main thread. A connection without a server ("rtmfp:" alone, directly or through the
// configured relay) is carried, with the streams of its NetStreams to and from peers: the shared
// link (peer::AdapterLink, which the legacy engine's connections use too) owns each stream's
// adapter record and queues the streams' outgoing messages for the protocol thread; what arrives
// goes to the NetConnection on the main thread. A connection through a server
// ("rtmfp://host/app") carries the connection's commands on the server flow. NetGroups, and NetStreams
// over a group, reach the adapter's group handles through the same link.

#include "foundation/net/NetworkASync.h"
#include "gc/GCRootedMember.h"
#include "net/peer/adapter/AdapterLink.h"
#include "player/library/net/RtmpConnection.h"

#include <functional>
#include <memory>
#include <string>

class CorePlayer;

namespace player {

class NetConnectionObject;

using peer::isServerlessPeerURL;

class PeerConnectionLink final : public foundation::NetworkASync, public peer::AdapterLink, public ServerCommandChannel {
public:
    // The relay host is the "RTMFPTURNProxy" setting, empty for none.
    PeerConnectionLink(
        ::CorePlayer* player, NetConnectionObject& owner, uint32_t objectEncoding, std::string relayHost);
    ~PeerConnectionLink() override;

    // Starts the connection thread: it connects the adapter and runs its loop. Whether the
    // thread started.
    bool start(const std::string& url);
    // Closes the connection and waits for its thread (main thread). The owner hears nothing
    // more.
    void stop();

    // NetworkASync: the player going away stops the connection.
    void abort() override { stop(); }
    void onCancel() override { stop(); }

    // AdapterTransport (connection thread).
    void queueEvent(peer::AdapterEventRecord* record) override;
    void receiveMessage(netconn::MediaTag* message, peer::FlowSlot* context, peer::RecvFlow* flow) override;
    void peerStreamPending() override;
    void peerStreamGone(peer::AdapterStream* stream) override;
    void serverLost() override;

    // ServerCommandChannel (main thread): a command to the server goes on the server flow.
    void sendCommand(uint32_t streamId = 0, netconn::MessageType type = netconn::MessageType::Amf0Command) override;
    // Sends "setPeerInfo" from the main thread.
    void peerInfoDue() override;
    // The version the player reports to scripts (Capabilities.version).
    std::string playerText() override { return "IOS 33,1,1,345"; }

private:
    void deliver(const peer::AdapterEventRecord& record);
    // Runs the function on the main thread with the owner, unless the owner has gone.
    void toOwner(std::function<void(NetConnectionObject&)> work);

    grumel::GCRootedMember<NetConnectionObject> m_owner;
};

} // namespace player
