#pragma once

// One "rtmfp:" net connection: the protocol instance, its sockets and the protocol loop that
// runs on the connection's own thread, the only thread that touches the engine. The script
// thread reaches the engine through a synchronous call (it waits until the protocol thread ran
// the function) or a posted work item; results come back as event records and status events
// through the transport.

#include "net/peer/adapter/AdapterTransport.h"
#include "net/peer/adapter/ReadinessSet.h"
#include "net/peer/engine/FlowMetadata.h"
#include "net/peer/engine/InstanceHost.h"
#include "net/peer/support/RefCounted.h"
#include "net/peer/support/TurnClient.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace peer {

class CryptoAdapter;
class NetAddress;
class NetGroupCore;
class NetGroupHandle;
struct GroupJoinPlan;
class RandomSource;
class RtmfpInstance;
class Session;
class TaskAlarm;

// Who takes the datagrams of the multicast sockets: the groups of the connection.
class MulticastReceiver {
public:
    virtual ~MulticastReceiver() = default;
    virtual void multicastReceived(int32_t socketId, const uint8_t* bytes, uint32_t length, const NetAddress& source) = 0;
    // The socket was closed by the connection's final clean-up.
    virtual void multicastSocketClosed(int32_t socketId) { }
};

class RtmfpConnectionAdapter : public InstanceHost, public InstanceListener {
public:
    enum State : int32_t {
        New = 0,
        Connected = 1,
        Closing = 2,
        Stopped = 3,
    };
    // How long a script-thread caller waits for the protocol thread to take its call or to
    // stop; a call already running is always waited for.
    static constexpr int32_t kCallWaitMs = 10000;

    // The random source is for tests (a seeded identity); null reads the kernel's device.
    explicit RtmfpConnectionAdapter(RandomSource* random = nullptr);
    ~RtmfpConnectionAdapter() override;
    RtmfpConnectionAdapter(const RtmfpConnectionAdapter&) = delete;
    RtmfpConnectionAdapter& operator=(const RtmfpConnectionAdapter&) = delete;

    // Connection thread.
    void attach(AdapterTransport* transport) { m_transport = transport; }
    // 1 connected, 0 failed. A URL that is exactly "rtmfp:" (any case) connects without a server.
    int32_t connect(const std::string& host, uint16_t port, const std::string& url);
    // The protocol loop: 0 after an orderly stop, -1 when the wait failed.
    int32_t run();

    // Script thread. Waits for the loop to stop (at most kCallWaitMs once the close was asked);
    // during a connect, makes the connect fail.
    void close();
    // Any thread.
    void kickOutput();
    // Runs the function on the protocol thread and returns when it ran; false (nothing ran)
    // unless connected, or when the loop ended before taking it.
    bool callOnProtocolThread(const std::function<void()>& function);
    // Runs the function on the protocol thread later; dropped unless connected or closing.
    bool postWork(std::function<void()> function);
    // Runs the function on the protocol thread through a synchronous call. When no call is taken
    // (the connection is closing or closed), it is deferred: it runs with the loop's next work
    // or as the loop ends, or at once on the caller's thread once the loop has ended, so that
    // what it frees goes with the connection rather than with the adapter.
    void callOrDefer(std::function<void()> function);
    // The loop has ended, or will never run now that the thread that would run it is gone (the
    // connection thread, once joined): deferred work runs now, and from now on at once.
    void endDeferring() { runDeferred(true); }

    State state() const { return m_state.load(); }
    bool isServerless() const { return m_serverless; }
    // Whether a relay server is configured and resolved, and whether it granted an allocation.
    bool relayConfigured() const { return m_relayClient; }
    bool relayAllocated() const { return m_relayAllocated; }
    // The relayed address the server granted, as a socket address (protocol thread).
    bool relayedAddress(std::vector<uint8_t>* out);
    // The interface keys of the IPv4 and IPv6 sockets.
    int32_t interfaceKey(int32_t kind) const { return kind >= 1 && kind <= 3 ? m_interfaceKeys[kind - 1] : -1; }
    // The local port of the socket of a family, 0 when it is closed.
    uint16_t localPort(int family) const;
    // Set by a serverless connect and once the server session opens.
    bool isConnected() const { return m_connected.load(); }
    bool peerEventsEnabled() const { return m_peerEventsEnabled.load(); }

    // Identity and nonce queries (script thread, synchronous calls; empty when unavailable).
    std::string nearId();
    std::string farId();
    std::string nearNonce();
    std::string farNonce();
    // The server session's near nonce into the buffer; the size needed without one.
    int32_t copyNearNonce(uint8_t* buffer, uint32_t size);

    // Streams (script thread).
    // Opens the stream's data flow through a synchronous call; false when that failed.
    bool openStreamFlowSync(AdapterStream* stream);
    void closeStreamFlows(AdapterStream* stream);
    // Protocol thread: the stream is closed for good, before its record is freed. Its flows
    // close and keep no way back to the record, its group handle closes and is freed, and a
    // peer's stream no longer counts among the peers connected.
    void releaseStream(AdapterStream* stream);
    void closeContextFlow(FlowSlot* context);
    // Attaches a pending incoming peer stream to the stream (null refuses it); the record is
    // removed.
    void attachPeerStream(AdapterStream* stream, PendingPeerStream* record);
    // A snapshot of the pending incoming peer streams, newest first.
    std::vector<PendingPeerStream> pendingPeerStreams();
    // Candidate addresses for a peer that has no server to introduce it (a serverless
    // connection on a LAN): later flows to that peer ID try them.
    void addPeerAddressHint(const std::string& peerIdText, const std::vector<uint8_t>& socketAddress);

    // Groups (script thread; AdapterGroups.cpp). Each operation runs through a synchronous
    // call and answers its preset result (false, "", 0, "error") for a null or closed handle or
    // when not connected. The join queues "NetGroup.Connect.Success" or "NetGroup.Connect.Failed"
    // (a status record whose target is the owner) whatever its outcome; the handle, null on
    // failure, is the adapter's until the script closes it (closeGroup, or the stream's close
    // for a stream's handle) or the adapter goes: a handle closed otherwise (the connection
    // ended) stays valid, closed, while its core goes with the connection.
    // With a stream, the handle carries that NetStream over the group ("NetStream.Connect.Success"
    // or "NetStream.Connect.Failed"). The serial (0 when nothing ran) is the one the handle's
    // records carry, the failed join's status too: a record is for the owner only while the
    // owner's join has that serial.
    NetGroupHandle* connectGroup(
        const std::string& specifier, void* owner, AdapterStream* stream = nullptr, uint64_t* serial = nullptr);
    // Closes the handle and frees it: the caller forgets it. While the connection closes the
    // handle goes with the loop's end (callOrDefer), and once the loop has ended at once.
    void closeGroup(NetGroupHandle* handle);
    bool postToGroup(NetGroupHandle* handle, const std::vector<uint8_t>& message);
    // "sent", "no route" or "error".
    std::string sendToNearest(NetGroupHandle* handle, const std::vector<uint8_t>& message, const std::string& address);
    // Modes "nextIncreasing", "nextDecreasing", "allNeighbors"; any other gives "error" at once.
    std::string sendToNeighbor(NetGroupHandle* handle, const std::vector<uint8_t>& message, const std::string& mode);
    std::string groupReceiveMode(NetGroupHandle* handle);
    // "exact" or "nearest"; other texts change nothing.
    void setGroupReceiveMode(NetGroupHandle* handle, const std::string& mode);
    std::string groupReplicationStrategy(NetGroupHandle* handle);
    // "lowestFirst" or "rarestFirst"; other texts change nothing.
    void setGroupReplicationStrategy(NetGroupHandle* handle, const std::string& strategy);
    double groupEstimatedMemberCount(NetGroupHandle* handle);
    double groupNeighborCount(NetGroupHandle* handle);
    // The group's traffic in bytes per second: posting data and control sent, posting data and
    // control received, routing sent and received, object replication sent and received; all 0
    // when the group is not open.
    std::array<double, 8> groupRates(NetGroupHandle* handle);
    void updateHaveObjects(NetGroupHandle* handle, double first, double last, bool add);
    void updateWantObjects(NetGroupHandle* handle, double first, double last, bool add);
    void writeRequestedObject(NetGroupHandle* handle, int32_t requestId, const std::vector<uint8_t>& object);
    void denyRequestedObject(NetGroupHandle* handle, int32_t requestId);
    bool addNeighbor(NetGroupHandle* handle, const std::string& peerIdText);
    bool addMemberHint(NetGroupHandle* handle, const std::string& peerIdText);
    std::string convertPeerIdToGroupAddress(NetGroupHandle* handle, const std::string& peerIdText);
    std::string localCoverage(NetGroupHandle* handle, bool from);
    // Group streams (names kept to 64 characters). Playing none stops playing.
    bool publishToGroup(NetGroupHandle* handle, const std::string& name);
    void unpublishFromGroup(NetGroupHandle* handle);
    bool playFromGroup(NetGroupHandle* handle, const std::string* name);
    // The settings by selector (MulticastParameter), in the script's units; 0 without a handle.
    double multicastParameter(NetGroupHandle* handle, int32_t selector);
    void setMulticastParameter(NetGroupHandle* handle, int32_t selector, double value);
    bool multicastInfo(NetGroupHandle* handle, MulticastInfo* out);
    // Hands a message (type, 32-bit timestamp, body) to the stream's slot as one that came on a
    // flow (protocol thread).
    void deliverStreamMessage(const uint8_t* bytes, uint32_t length, uint32_t streamId, FlowSlot* slot, RecvFlow* flow);
    // The addresses a peer is tried at (protocol thread): the server's, else the hints; the
    // caller releases them.
    std::vector<NetAddress*> peerAddressHints(const std::string& peerIdText) { return candidateAddresses(peerIdText); }
    AdapterTransport* transport() const { return m_transport; }

    // Builds and sends the "setPeerInfo" command with the host's current addresses.
    void setPeerInfo();
    // The host's addresses changed (any thread): the relay asks for a new allocation, open
    // sessions are pinged from the new address, and 5 s after the first of a burst of changes
    // the transport hears that the peer information is due.
    void onNetworkChange();
    // The server accepted the connect command (script thread): peer events are enabled, as a
    // serverless connection's are at once.
    void serverAccepted();
    // The server said the addresses changed: every open session is pinged (synchronous call).
    void pingSessions();

    // IP multicast sockets for groups (protocol thread). Open gives the socket's id (from 4 on),
    // or -1 for no group, a source of another family, or a socket that cannot be bound or
    // joined. Its datagrams go to the owner, or without one to the connection's receiver.
    int32_t openMulticastSocket(
        const NetAddress* group, const NetAddress* source, int32_t kind, MulticastReceiver* owner = nullptr);
    void closeMulticastSocket(int32_t id);
    void sendToMulticast(const uint8_t* bytes, uint32_t length, const NetAddress* address);
    void setMulticastReceiver(MulticastReceiver* receiver) { m_multicastReceiver = receiver; }
    // The interface (by index) that multicast sockets join on and that datagrams to a multicast
    // address leave by; 0, the default, lets the system choose by its routes. Set before groups
    // join (tests keep their multicast on the loopback interface).
    void setMulticastInterface(uint32_t interfaceIndex) { m_multicastInterface = interfaceIndex; }
    size_t multicastSocketCount()
    {
        std::lock_guard<std::mutex> hold(m_multicastLock);
        return m_multicastSockets.size();
    }

    // Protocol thread (from the transport's sendQueued): the message written, dropped (no flow
    // can carry it), or to be offered again when its flow is writable.
    SendResult sendMessage(netconn::MediaTag* message, AdapterStream* stream);
    // A message of a stream over a group goes to the stream it publishes; dropped otherwise.
    SendResult sendToGroup(netconn::MediaTag* message, NetGroupHandle& group);
    // Protocol thread: opens (or finds) the flow of a class for a stream, or the server flow.
    // True on failure, as the transport expects.
    bool openFlow(uint32_t streamId, int32_t messageClass, AdapterStream* stream, const std::string* url, SendFlow** out);

    // Counters for tests and diagnostics.
    uint32_t flowSyncCounter() const { return m_flowSyncCounter; }
    uint32_t serverKeepalivePeriod() const { return m_serverKeepalive; }
    int32_t peerStreamCount() const { return m_peerStreamCount.load(); }
    size_t openFlowCount() const { return m_openFlows.size(); }
    // The group handles and group cores the adapter holds (protocol thread).
    size_t groupHandleCount() const { return m_groups.size(); }
    size_t groupCoreCount() const { return m_groupCores.size(); }
    RtmfpInstance* instance() const { return m_instance; }
    // The session with the server (protocol thread); none without a server flow.
    Session* serverSession() const;

    // InstanceHost.
    uint64_t now() override { return m_now; }
    void post(ContinuationStep step, RefCounted* record, RtmfpInstance* instance) override;
    void requestTransmit(int32_t interfaceKind) override;
    void send(const uint8_t* bytes, uint32_t length, const void* socketAddress, size_t addressLength,
        int32_t interfaceKind) override;
    void stop() override;

    // InstanceListener.
    void onRecvFlow(RecvFlow* flow) override;
    void onMessage(RecvFlow* flow, void* context, const uint8_t* bytes, uint32_t length, uint64_t firstSequence,
        uint32_t fragmentCount) override;
    void onRecvFlowClosed(RecvFlow* flow, void* context, int end) override;
    bool onWritable(SendFlow* flow, void* context) override;
    void onSendFlowClosed(SendFlow* flow, void* context, uint64_t reason) override;

private:
    struct WorkItem {
        // Kind 0: a continuation step of the instance; kind 1: a callback.
        int32_t kind { 0 };
        ContinuationStep step { ContinuationStep::Release };
        RefCounted* record { nullptr };
        std::function<void()> callback;
    };
    enum class CallState { Idle, Pending, Running, Done };
    // The relay proxy socket's side of the relay client.
    struct RelayListener : TurnListener {
        void allocated(TurnClient* client, void* context) override;
        void failed(TurnClient* client, void* context) override;
        void deliver(TurnClient* client, void* context, const uint8_t* bytes, uint32_t length, const void* source,
            size_t sourceLength, void* receiveContext) override;
        void send(TurnClient* client, void* context, const uint8_t* bytes, uint32_t length, const void* destination,
            size_t destinationLength) override;
        RtmfpConnectionAdapter* adapter { nullptr };
    };

    void noteAddressChange();
    // Reads the multicast socket of the readiness node; false when the node is none of them.
    bool readMulticastDatagram(const WatchNode* node);
    void closeMulticastSockets();
    // Closes a handle the script let go of and frees it (protocol thread).
    void dropGroupHandle(NetGroupHandle* handle);
    // Runs the group operation through a synchronous call when the handle is open.
    bool withOpenGroup(NetGroupHandle* handle, const std::function<void(NetGroupHandle&)>& operation);
    // The open core of the plan's group ID, or a new one that joined the group; null when the
    // engine makes no group.
    NetGroupCore* coreForJoin(const GroupJoinPlan& plan);
    bool setUpRelay(const std::string& host);
    void openRelaySocket();
    void readRelayDatagram();
    void closeRelay();
    void closeRequested();
    void releaseAll();
    bool takeWorkItem(WorkItem* out);
    void runWorkItem();
    void runPendingCall();
    void failPendingCall();
    // Runs the deferred work (protocol thread, or any thread once the loop has ended); ending,
    // later work runs at once from now on.
    void runDeferred(bool ending = false);
    void readDatagram(int fd, int32_t interfaceKey);
    void pumpOutput();
    bool openSocket(int family, WatchNode* node);
    void queueStatus(const char* code, const char* level);
    void markConnected();
    void sendFlowSync(AdapterStream* stream);
    void addOpenFlow(SendFlow* flow);
    void removeOpenFlow(SendFlow* flow);
    void closeStreamFlowsNow(AdapterStream* stream);
    void dropReceivingFlow(AdapterStream* stream, RecvFlow* flow);
    void markPeerGone(AdapterStream* stream);
    void removePendingRecord(RecvFlow* flow);
    std::vector<NetAddress*> candidateAddresses(const std::string& peerIdText);
    // A session's near or far nonce in hex; empty without a session.
    std::string nonceText(Session* session, bool near);
    void setStreamNonces(AdapterStream* stream, Session* session);

    AdapterTransport* m_transport { nullptr };
    RandomSource* m_random { nullptr };

    SendFlow* m_serverFlow { nullptr };
    EndpointDiscriminator m_farIdentity;
    RecvFlow* m_serverChannel { nullptr };
    std::list<SendFlow*> m_openFlows;
    std::string m_host;
    uint16_t m_port { 0 };

    std::mutex m_callLock;
    std::condition_variable m_callChanged;
    const std::function<void()>* m_pendingCall { nullptr };
    CallState m_callState { CallState::Idle };

    std::atomic<State> m_state { New };
    int32_t m_lastMessageClass { 0 };
    int32_t m_interfaceKeys[3] { -1, -1, -1 };
    bool m_transmitWanted[3] { false, false, false };
    std::atomic<bool> m_serverless { false };
    struct MulticastSocket {
        int fd { -1 };
        WatchNode node;
        int32_t id { 0 };
        int32_t kind { 0 };
        MulticastReceiver* owner { nullptr };
    };
    std::mutex m_multicastLock;
    std::vector<std::unique_ptr<MulticastSocket>> m_multicastSockets;
    int32_t m_nextMulticastId { 4 };
    MulticastReceiver* m_multicastReceiver { nullptr };
    std::atomic<uint32_t> m_multicastInterface { 0 };
    // One byte longer than the longest group datagram, so that a longer one shows.
    std::vector<uint8_t> m_multicastBuffer;

    // Runs from the first address change of a burst until the peer information is due.
    TaskAlarm* m_addressAlarm { nullptr };
    TurnClient* m_relayClient { nullptr };
    RelayListener m_relayListener;
    std::vector<std::vector<uint8_t>> m_relayAddresses;
    size_t m_relayCurrent { 0 };
    int m_relaySocket { -1 };
    bool m_relayAllocated { false };
    bool m_relayEverAllocated { false };
    std::atomic<bool> m_connected { false };
    std::atomic<bool> m_peerEventsEnabled { false };
    uint64_t m_now { 0 };

    RtmfpInstance* m_instance { nullptr };
    std::unique_ptr<CryptoAdapter> m_crypto;
    FlowMetadataCodec m_codec;
    std::string m_localPeerId;
    std::mutex m_peerIdLock;

    std::mutex m_workLock;
    std::deque<WorkItem> m_work;

    std::atomic<int32_t> m_peerStreamCount { 0 };
    // The cores of the groups joined (one is freed when its last handle closes, and every one
    // as the connection's loop ends), then the handles on them (protocol thread; the caller's of
    // deferred work once the loop has ended): the handles go first, leaving their cores.
    std::vector<std::unique_ptr<NetGroupCore>> m_groupCores;
    std::vector<std::unique_ptr<NetGroupHandle>> m_groups;
    // Work no protocol thread took (callOrDefer), and whether the loop has ended; deferred work
    // runs holding the lock, on whichever thread runs it.
    std::mutex m_deferredLock;
    std::vector<std::function<void()>> m_deferred;
    bool m_deferringEnded { false };
    // The serial of the last handle made (protocol thread).
    uint64_t m_lastGroupSerial { 0 };
    uint32_t m_serverKeepalive { 90000 };
    uint32_t m_flowSyncCounter { 0 };

    std::mutex m_pendingLock;
    std::deque<PendingPeerStream> m_pending;
    std::mutex m_hintLock;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> m_peerHints;

    std::mutex m_stopLock;
    bool m_abandoned { false };
    std::condition_variable m_stopChanged;

    int m_socket4 { -1 };
    int m_socket6 { -1 };
    SocketWatchSet m_readiness;
    WakePipe m_outputPipe;
    WakePipe m_closePipe;
    WakePipe m_workPipe;
    WakePipe m_callPipe;
    WatchNode m_closeNode;
    WatchNode m_node4;
    WatchNode m_node6;
    WatchNode m_relayNode;
    WatchNode m_workNode;
    WatchNode m_outputNode;
    WatchNode m_callNode;
};

// The "setPeerInfo" command: message type 20 (17 with one 0 byte first when the object encoding
// is 3 or more), the name, transaction 0, a null command object, then each address that is
// neither loopback nor link-local as "address:port" text. Addresses are socket addresses.
// Whether a message may be abandoned after its retransmission time: speech audio (Nellymoser,
// G.711, Speex) when the stream asks for partial audio or leaves it automatic with a zero
// reliability hint (and always without a stream); Sorenson and AVC video when the stream's video
// is partial; data when the stream's data is partial.
bool isPartiallyReliable(int32_t messageClass, uint8_t firstByte, const AdapterStream* stream);

// The flow synchronisation message: a user control message (type 4, timestamp 0) of event
// 0x0022 with the barrier number and the count of flows, big-endian.
std::vector<uint8_t> buildFlowSyncMessage(uint32_t barrier, uint32_t flowCount);

std::vector<uint8_t> buildPeerInfoCommand(const std::vector<std::vector<uint8_t>>& addresses, uint32_t objectEncoding,
    uint8_t* messageType);

} // namespace peer
