#pragma once

// The half of an "rtmfp:" net connection that every script engine shares: the connection
// thread that connects the adapter and runs its loop, the adapter records of the connection's
// streams, the queue of the streams' outgoing messages for the protocol thread, and the host's
// addresses. Each engine derives its link from this one and says how records, messages and
// peer streams reach its script thread (queueEvent, receiveMessage, peerStreamPending,
// peerStreamGone, peerInfoDue).

#include "net/connections/rtmp/PublishQueue.h"
#include "net/peer/adapter/RtmfpConnectionAdapter.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace peer {

// Whether the command names a connection without a server: "rtmfp:" in any case, nothing else.
bool isServerlessPeerURL(const std::string& command);

// The server an "rtmfp://host[:port]/app" URL names (an IPv6 host in brackets); the port is
// 1935 when the URL names none. False for a URL that names no host or a port outside 1..65535.
bool peerServerOfURL(const std::string& url, std::string* host, uint16_t* port);

// What the second argument of a NetStream's constructor asks for on a peer-to-peer connection:
// the server's stream ("connectToVDR"), the stream made for a peer that connects
// ("LocalPublisher"), a publisher to peers ("directConnections"), a stream over a group (a "G:"
// specifier), the stream of a peer (its ID: 64 hexadecimal digits), or nothing.
enum class PeerStreamKind { Server, LocalPublisher, DirectPublisher, Group, PeerId, Invalid };
PeerStreamKind peerStreamKindOf(const std::string& text);

// The connection data of the adapter's server session (its near nonce), read as the adapter
// reports its size and then copied. A size of 0 or less (-1: beyond what may be allocated)
// reads nothing; so does a copy that comes back shorter than the size reported.
std::vector<uint8_t> fetchConnectionData(const std::function<int32_t(uint8_t*, uint32_t)>& copy);

// Where a link's stream records live: by default the heap. A test hands out freed memory again
// at once, to show that nothing queued for a closed stream reaches a newer one in its place.
class StreamRecordMemory {
public:
    virtual ~StreamRecordMemory() = default;
    // Room for one AdapterStream, suitably aligned (script thread).
    virtual void* take() = 0;
    // The room of a freed record: on the protocol thread (mostly while the script thread waits
    // in closeStream), or on the script thread as the link goes.
    virtual void give(void* memory) = 0;
};

class AdapterLink : public AdapterTransport {
public:
    // The relay host is the "RTMFPTURNProxy" setting, empty for none.
    AdapterLink(uint32_t objectEncoding, std::string relayHost);
    // A derived link stops the thread in its own destructor: the thread calls its overrides.
    ~AdapterLink() override;
    AdapterLink(const AdapterLink&) = delete;
    AdapterLink& operator=(const AdapterLink&) = delete;

    RtmfpConnectionAdapter& adapter() { return m_adapter; }

    // Starts the connection thread: it connects the adapter and runs its loop; a connect that
    // fails queues "NetConnection.Connect.Failed". Whether the thread started.
    bool startThread(const std::string& url);
    // Closes the adapter and waits for its thread (script thread).
    void stopThread();

    // Streams (script thread). A new adapter record for a stream, with a serial of its own.
    AdapterStream* newStream();
    // The stream ends and the caller lets go of its record. On the protocol thread its flows
    // close, the messages still queued for it and its publish queue are dropped (what was queued
    // before the close goes out first while its flows take it at once), and the record is freed.
    // Without a protocol thread to take that at once, the record waits, closed, for the loop's
    // next work or its end; once the loop has ended it goes on the caller's thread.
    void closeStream(AdapterStream* stream);
    // The open stream of the serial (any thread), null once it closed: a report that a thread
    // queued with a stream's serial finds its stream by it, never a newer one.
    AdapterStream* openStream(uint64_t serial);
    // The serial of the stream a flow context belongs to; 0 for the connection's own.
    static uint64_t serialOf(const FlowSlot* context) { return context && context->owner ? context->owner->serial : 0; }
    // The records the link holds, open or closed and not yet freed.
    size_t streamRecordCount();
    // The memory of the stream records made from now on; it must outlive the link.
    void setRecordMemory(StreamRecordMemory* memory) { m_recordMemory = memory; }
    // Queues a message of the stream (type, timestamp, body) for its flow and wakes the output.
    void sendStreamMessage(AdapterStream* stream, uint8_t type, uint32_t timestamp, const std::vector<uint8_t>& body);
    // The same for a message already made (taken), its type, stream id and time set.
    void sendStreamTag(AdapterStream* stream, netconn::MediaTag* message);
    // Queues a message of the connection itself (a command to its server: stream 0, or a
    // command of a stream the server made) and wakes the output.
    void sendConnectionMessage(uint8_t type, uint32_t streamId, uint32_t timestamp, const std::vector<uint8_t>& body);
    // Publishing with a buffer time (script thread): the stream's audio and video flows pull the
    // queue's media whenever they have room, as an RTMP connection's writer pulls its chunk
    // streams, after the messages queued for the protocol thread. A queued message wakes the
    // output. Once removePublishQueue returns, nothing more is pulled from the queue.
    void addPublishQueue(AdapterStream* stream, std::shared_ptr<netconn::PublishQueue> queue);
    void removePublishQueue(const netconn::PublishQueue* queue);
    // The clock of the link's publish queues: milliseconds of the steady clock since the link was
    // made.
    std::shared_ptr<netconn::ConnectionClock> publishClock() const { return m_publishClock; }
    // A stream's peer ID (its target, or the far end's identity) and the nonces of its session,
    // read on the protocol thread; empty without them.
    enum class StreamText { FarId, NearNonce, FarNonce };
    std::string streamText(AdapterStream* stream, StreamText which);

    // AdapterTransport (connection thread).
    bool sendQueued() override;
    void sendMessage(netconn::MediaTag* message) override;
    void stopped() override { }
    AdapterStream* streamById(uint32_t id) override;
    std::vector<AdapterStream*> streams() override;
    std::vector<std::vector<uint8_t>> localAddresses(int family, uint16_t port) override;
    uint32_t objectEncoding() override { return m_objectEncoding; }
    std::string relayProxyHost() override { return m_relayHost; }
    FlowSlot* connectionContext() override { return &m_context; }

protected:
    void queueMessage(AdapterStream* stream, uint32_t streamId, uint8_t type, uint32_t timestamp, const std::vector<uint8_t>& body);
    void queueTag(std::unique_ptr<netconn::MediaTag> tag, AdapterStream* stream);
    // The connection's own flow context names the engine's connection object.
    void setConnectionObject(void* connection) { m_context.netConnection = connection; }

private:
    // Sends what the publish queues hold while their flows take it (protocol thread); whether
    // anything was sent.
    bool sendPublished();
    // Frees the records of every closed stream (protocol thread): first what names them in the
    // outgoing queue and the publish queues, then their flows.
    void releaseClosedStreams();

    struct RecordFree {
        StreamRecordMemory* memory { nullptr };
        void operator()(AdapterStream* stream) const;
    };
    using StreamRecord = std::unique_ptr<AdapterStream, RecordFree>;

    RtmfpConnectionAdapter m_adapter;
    // The adapter records of the streams, and those still open (shared with the protocol thread).
    std::mutex m_streamLock;
    std::list<StreamRecord> m_streamRecords;
    std::vector<AdapterStream*> m_openStreams;
    uint64_t m_lastSerial { 0 };
    StreamRecordMemory* m_recordMemory { nullptr };
    // Outgoing messages with their streams, oldest first (shared with the protocol thread).
    std::mutex m_outgoingLock;
    std::deque<std::pair<std::unique_ptr<netconn::MediaTag>, AdapterStream*>> m_outgoing;
    // The publish queues of streams, each with its two media sources (audio, video), which
    // hold a pulled message that its flow could not take yet (shared with the protocol thread).
    struct PublishedMedia;
    std::mutex m_publishedLock;
    std::vector<std::shared_ptr<PublishedMedia>> m_published;
    std::shared_ptr<netconn::ConnectionClock> m_publishClock;
    FlowSlot m_context;
    uint32_t m_objectEncoding;
    std::string m_relayHost;
    std::thread m_thread;
};

// One stream's way out for what it publishes to an "rtmfp:" server: its messages go on the
// stream's flows, straight or, with a buffer time, through a publish queue the flows pull.
class StreamPublishing final : public netconn::PublishQueueHost {
public:
    StreamPublishing(AdapterLink& link, AdapterStream* stream)
        : m_link(link)
        , m_stream(stream)
    {
    }
    std::shared_ptr<netconn::ConnectionClock> clock() const override { return m_link.publishClock(); }
    void addPublishQueue(std::shared_ptr<netconn::PublishQueue> queue) override { m_link.addPublishQueue(m_stream, std::move(queue)); }
    void removePublishQueue(const netconn::PublishQueue* queue) override { m_link.removePublishQueue(queue); }
    void send(netconn::MediaTag* message) override { m_link.sendStreamTag(m_stream, message); }
    const AdapterStream* stream() const { return m_stream; }

private:
    AdapterLink& m_link;
    AdapterStream* m_stream;
};

} // namespace peer
