#pragma once

// A legacy NetConnection's "rtmfp:" connection: the peer-to-peer adapter on the shared link
// (peer::AdapterLink, which the newer engine's NetConnection uses too). What the protocol
// thread reports (status records, the messages of the connection's streams and of its server,
// peers that open a stream towards this end, streams whose peer went, the peer information
// falling due, the server flow's end) waits in
// the link's queue until the connection's network step takes it on the main thread.

#include "net/connections/rtmp/MediaTag.h"
#include "net/peer/adapter/AdapterLink.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace legacy {

// One report of the protocol thread.
struct PeerDelivery {
    enum class Kind { Record, Message, PeersPending, PeerGone, PeerInfoDue, ServerLost };
    Kind kind { Kind::Record };
    std::unique_ptr<peer::AdapterEventRecord> record;
    std::unique_ptr<netconn::MediaTag> message;
    // The serial of the stream a message or a peer's leaving belongs to (0 for the server's
    // messages): the stream may close, and its record go, before the report is taken.
    uint64_t streamSerial { 0 };
};

class PeerLink final : public peer::AdapterLink {
public:
    // Legacy connections write AMF0 (object encoding 0); the relay host is the player's
    // "RTMFPTURNProxy" setting, empty for none.
    explicit PeerLink(std::string relayHost);
    ~PeerLink() override;

    // The reports queued since the last call, oldest first (main thread).
    std::deque<PeerDelivery> takeDeliveries();

    // AdapterTransport (connection thread).
    void queueEvent(peer::AdapterEventRecord* record) override;
    void receiveMessage(netconn::MediaTag* message, peer::FlowSlot* context, peer::RecvFlow* flow) override;
    void peerStreamPending() override;
    void peerStreamGone(peer::AdapterStream* stream) override;
    void peerInfoDue() override;
    void serverLost() override;

private:
    void deliver(PeerDelivery delivery);

    std::mutex m_lock;
    std::deque<PeerDelivery> m_deliveries;
};

} // namespace legacy
