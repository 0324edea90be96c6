#pragma once

// The player's side of an "rtmfp:" net connection: the peer-to-peer connection adapter on a
// connection thread of its own, and the adapter's events delivered to the NetConnection on the
// main thread. So far a connection without a server ("rtmfp:" alone, directly or through the
// configured relay) is carried; streams and groups over it are not.

#include "foundation/net/NetworkASync.h"
#include "gc/GCRootedMember.h"
#include "net/peer/adapter/RtmfpConnectionAdapter.h"

#include <memory>
#include <string>
#include <thread>

class CorePlayer;

namespace player {

class NetConnectionObject;

// Whether the command names a connection without a server: "rtmfp:" in any case, nothing else.
bool isServerlessPeerURL(const std::string& command);

class PeerConnectionLink final : public foundation::NetworkASync, public peer::AdapterTransport {
public:
    // The relay host is the "RTMFPTURNProxy" setting, empty for none.
    PeerConnectionLink(::CorePlayer* player, NetConnectionObject& owner, uint32_t objectEncoding, std::string relayHost);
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

    // AdapterTransport (connection thread).
    void queueEvent(peer::AdapterEventRecord* record) override;
    void receiveMessage(netconn::MediaTag* message, peer::FlowSlot* context, peer::RecvFlow* flow) override;
    bool sendQueued() override { return false; }
    void sendMessage(netconn::MediaTag* message) override;
    void stopped() override { }
    std::vector<std::vector<uint8_t>> localAddresses(int family, uint16_t port) override;
    uint32_t objectEncoding() override { return m_objectEncoding; }
    std::string relayProxyHost() override { return m_relayHost; }
    // The version the player reports to scripts (Capabilities.version).
    std::string playerText() override { return "IOS 33,1,1,345"; }
    peer::FlowSlot* connectionContext() override { return &m_context; }

private:
    void deliver(const peer::AdapterEventRecord& record);

    peer::RtmfpConnectionAdapter m_adapter;
    peer::FlowSlot m_context;
    grumel::GCRootedMember<NetConnectionObject> m_owner;
    uint32_t m_objectEncoding;
    std::string m_relayHost;
    std::thread m_thread;
};

} // namespace player
