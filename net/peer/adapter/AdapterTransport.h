#pragma once

// What a peer-to-peer connection adapter needs of the net connection it carries, and what it
// keeps of each net stream: the narrow face of the player's connection and stream engines.

#include "net/peer/crypto/EndpointDiscriminator.h"
#include "net/peer/support/RefCounted.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace netconn {
class MediaTag;
}

namespace peer {

class FlowBarrierSet;
class NetGroupHandle;
class RecvFlow;
class SendFlow;
struct AdapterStream;

// Message classes: each has its own flow per stream.
enum MessageClass : int32_t {
    AudioClass = 0,
    VideoClass = 1,
    DataClass = 2,
    Class23 = 3,
};
constexpr int32_t kMessageClasses = 4;

// What became of a message given to the adapter.
enum class SendResult {
    Sent,
    Dropped,
    Later,
};

// The class of a message type.
int32_t messageClassOf(uint8_t type);

// A group stream's figures, in this order: the send data, send control, receive data and receive
// control rates; bytes and fragments pushed to peers, requested by peers, pushed from peers and
// requested from peers; the control rate to the server and the data rate from it, the bytes and
// fragments received from it; the data rate from IP multicast and its bytes and fragments.
// Rates in bytes per second.
using MulticastInfo = std::array<double, 19>;
// Places in MulticastInfo of the figures filled apart from the stream's own.
enum MulticastFigure : size_t {
    SendControlRateFigure = 1,
    ReceiveDataRateFigure = 2,
    ServerSendRateFigure = 12,
    ServerReceiveRateFigure = 13,
    ServerBytesFigure = 14,
    ServerFragmentsFigure = 15,
    IPMulticastReceiveRateFigure = 16,
    IPMulticastBytesFigure = 17,
    IPMulticastFragmentsFigure = 18,
};

// The user context of a flow: a stream's slot for one class, or the connection's own context
// (no owner) for the server flow and the flows the server opens towards this end.
struct FlowSlot {
    void* netConnection { nullptr };
    AdapterStream* owner { nullptr };
    SendFlow* flow { nullptr };
};

// Whom a stream talks to: a peer by its ID, a group by its specifier, or the server (empty).
struct PeerTarget {
    bool closed { false };
    bool peer { false };
    bool anchored { false };
    std::string text;
    // The flow from the peer on whose session further flows to it open (held).
    RecvFlow* sessionAnchor { nullptr };
    EndpointDiscriminator farIdentity;

    void setText(const std::string& target);
    bool isGroupSpecifier() const;
};

// The fields of a net stream the adapter reads and writes. Touched on the protocol thread only,
// except where said.
struct AdapterStream {
    AdapterStream();
    ~AdapterStream();
    AdapterStream(const AdapterStream&) = delete;
    AdapterStream& operator=(const AdapterStream&) = delete;

    uint32_t id { 0 };
    // The record's number on its link, never given twice (0 for none). Work queued for another
    // thread names a stream by it, not by the record's address: a closed stream's record is
    // freed, and a newer stream's record may take its memory.
    uint64_t serial { 0 };
    FlowSlot slots[kMessageClasses];
    std::vector<RecvFlow*> receivingFlows;
    PeerTarget target;
    bool closed { false };
    bool peerGone { false };
    // A peer's stream attached to this end counts among the peers connected until it is gone.
    bool countedPeer { false };
    FlowBarrierSet* barriers { nullptr };
    std::string nearNonce;
    std::string farNonce;
    // Reliability: audio 0 partial, 1 full, 2 automatic; video and data 0 partial, 1 full.
    int32_t audioReliability { 2 };
    uint8_t videoReliability { 1 };
    uint8_t dataReliability { 1 };
    int32_t reliabilityHint { 1 };
    double startTime { 0 };
    // The handle of a stream over a group: its messages go to the group's stream, not to flows.
    // Closed with the stream's flows (its messages are dropped then), it stays until the
    // stream's release frees it.
    NetGroupHandle* group { nullptr };
};

// An incoming flow a peer opened towards this end, waiting for a stream to attach it.
struct PendingPeerStream {
    uint32_t streamId { 0 };
    RecvFlow* flow { nullptr };
    bool closed { false };
};

// An event for the net connection or one of its groups or streams, consumed on the script
// thread. A group's record names its recipient by serial, not by the target's address: the
// NetGroup or NetStream may close, and a newer one take its memory, before the record is
// handled.
struct AdapterEventRecord {
    int32_t kind { 0 };
    void* target { nullptr };
    // The serial of the group handle that queued the record (0 for the connection's own), never
    // given to two handles of an adapter; for a NetStream's handle also the serial of its stream.
    uint64_t groupSerial { 0 };
    uint64_t streamSerial { 0 };
    void* second { nullptr };
    std::string code;
    std::string level;
    std::string firstText;
    std::string secondText;
    uint64_t index { 0 };
    uint32_t requestId { 0 };
    int32_t flag { 0 };
    std::vector<uint8_t> data;
};

enum AdapterEventKind : int32_t {
    StatusEventKind = 10,
    PeerEventsReadyKind = 11,
};

// The net connection and its transport, as the adapter sees them.
class AdapterTransport {
public:
    virtual ~AdapterTransport() = default;

    // A record for the script thread; the queue takes it.
    virtual void queueEvent(AdapterEventRecord* record) = 0;
    // A message from a flow (the tag is the transport's), with the flow's context.
    virtual void receiveMessage(netconn::MediaTag* message, FlowSlot* context, RecvFlow* flow) = 0;
    // Sends the next queued outgoing message through RtmfpConnectionAdapter::sendMessage
    // (keeping it at the head when the answer is Later); whether one was sent.
    virtual bool sendQueued() = 0;
    // Queues an outgoing message of the connection (takes it) and wakes the output.
    virtual void sendMessage(netconn::MediaTag* message) = 0;
    // The instance finished closing.
    virtual void stopped() = 0;
    // The host's addresses of a family (AF_INET, AF_INET6) as socket addresses, with the port.
    virtual std::vector<std::vector<uint8_t>> localAddresses(int family, uint16_t port) = 0;
    // The "RTMFPTURNProxy" setting, empty without a relay.
    virtual std::string relayProxyHost() { return std::string(); }
    // The relay server's port; 3478 but in tests.
    virtual uint16_t relayProxyPort() { return 3478; }
    // The relay server's addresses for the host, as UDP socket addresses in the resolver's
    // order, each with relayProxyPort(); a test may name servers of its own.
    virtual std::vector<std::vector<uint8_t>> relayAddresses(const std::string& host);
    // The protocol loop's clock in milliseconds: the steady clock, which a test may move on to
    // reach the end of a long timer without waiting for it.
    virtual uint64_t loopClock();
    // The player's name and version, for the relay client's software text.
    virtual std::string playerText() { return std::string(); }
    virtual uint32_t objectEncoding() { return 3; }
    // The net connection's clock for message timestamps, in milliseconds.
    virtual uint32_t currentTime() { return 0; }
    virtual uint32_t connectionTimeBase() { return 0; }
    // The stream with the id, looked up under the connection's stream lock; null when none.
    virtual AdapterStream* streamById(uint32_t id) { return nullptr; }
    // Every stream, for the close (under the stream lock).
    virtual std::vector<AdapterStream*> streams() { return {}; }
    // The net connection's own context record.
    virtual FlowSlot* connectionContext() = 0;
    // The server went away; the connection reports it.
    virtual void serverLost() { }
    // The addresses settled after a change: the connection sends "setPeerInfo" when it next
    // processes its events.
    virtual void peerInfoDue() { }
    // A peer opened a stream towards this end: a pending record waits to be attached or
    // refused (protocol thread).
    virtual void peerStreamPending() { }
    // The far end of the stream closed its last flow: the stream is closed, the peer gone
    // (protocol thread).
    virtual void peerStreamGone(AdapterStream* stream) { }
};

} // namespace peer
