#pragma once

// The player's side of an "rtmfp:" net connection: the peer-to-peer connection adapter on a
// connection thread of its own, and the adapter's events delivered to the NetConnection on the
// main thread. A connection without a server ("rtmfp:" alone, directly or through the
// configured relay) is carried, with the streams of its NetStreams to and from peers: the link
// owns each stream's adapter record and queues the streams' outgoing messages for the protocol
// thread; what arrives goes to the NetConnection on the main thread. NetGroups, and NetStreams
// over a group, reach the adapter's group handles through the same link.

#include "foundation/net/NetworkASync.h"
#include "gc/GCRootedMember.h"
#include "net/peer/adapter/RtmfpConnectionAdapter.h"

#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CorePlayer;

namespace player {

class NetConnectionObject;

// Whether the command names a connection without a server: "rtmfp:" in any case, nothing else.
bool isServerlessPeerURL(const std::string& command);

class PeerConnectionLink final : public foundation::NetworkASync, public peer::AdapterTransport {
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
    peer::RtmfpConnectionAdapter& adapter() { return m_adapter; }

    // NetworkASync: the player going away stops the connection.
    void abort() override { stop(); }
    void onCancel() override { stop(); }

    // Streams (main thread). A new adapter record for a stream: it lives as long as the link,
    // since the protocol thread may name it in a late callback.
    peer::AdapterStream* newStream();
    // The stream ends: its flows close and nothing more is routed to it.
    void closeStream(peer::AdapterStream* stream);
    // Queues a message of the stream (type, timestamp, body) for its flow and wakes the output.
    void sendStreamMessage(
        peer::AdapterStream* stream, uint8_t type, uint32_t timestamp, const std::vector<uint8_t>& body);

    // AdapterTransport (connection thread).
    void queueEvent(peer::AdapterEventRecord* record) override;
    void receiveMessage(netconn::MediaTag* message, peer::FlowSlot* context, peer::RecvFlow* flow) override;
    bool sendQueued() override;
    void sendMessage(netconn::MediaTag* message) override;
    void stopped() override { }
    peer::AdapterStream* streamById(uint32_t id) override;
    std::vector<peer::AdapterStream*> streams() override;
    void peerStreamPending() override;
    void peerStreamGone(peer::AdapterStream* stream) override;
    std::vector<std::vector<uint8_t>> localAddresses(int family, uint16_t port) override;
    uint32_t objectEncoding() override { return m_objectEncoding; }
    // Sends "setPeerInfo" from the main thread.
    void peerInfoDue() override;
    std::string relayProxyHost() override { return m_relayHost; }
    // The version the player reports to scripts (Capabilities.version).
    std::string playerText() override { return "IOS 33,1,1,345"; }
    peer::FlowSlot* connectionContext() override { return &m_context; }

private:
    void deliver(const peer::AdapterEventRecord& record);
    // Runs the function on the main thread with the owner, unless the owner has gone.
    void toOwner(std::function<void(NetConnectionObject&)> work);

    peer::RtmfpConnectionAdapter m_adapter;
    // The adapter records of the streams, and those still open (shared with the protocol thread).
    std::mutex m_streamLock;
    std::list<std::unique_ptr<peer::AdapterStream>> m_streamRecords;
    std::vector<peer::AdapterStream*> m_openStreams;
    // Outgoing messages with their streams, oldest first (shared with the protocol thread).
    std::mutex m_outgoingLock;
    std::deque<std::pair<std::unique_ptr<netconn::MediaTag>, peer::AdapterStream*>> m_outgoing;
    peer::FlowSlot m_context;
    grumel::GCRootedMember<NetConnectionObject> m_owner;
    uint32_t m_objectEncoding;
    std::string m_relayHost;
    std::thread m_thread;
};

} // namespace player
