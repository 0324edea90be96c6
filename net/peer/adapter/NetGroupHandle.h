#pragma once

// One NetGroup of a connection in the engine, or one NetStream over a group: this member's
// rights from its group specifier, and the group's happenings (told by the group's core, which
// handles of one group ID share) turned into event records for the script thread. A handle gets
// the neighbours and stream names its core knows as its initial state, right after its join
// succeeded. A stream's handle publishes a multicast stream of a name, or plays the streams of a
// name: it waits for one, attaches to the first whose message comes, and hands each whole
// message to the stream as a net stream message. Lives on the protocol thread; the adapter owns
// it until the script closes it or the adapter goes, so that a script-side pointer to a handle
// closed otherwise (with its connection) stays valid.

#include "net/peer/adapter/AdapterTransport.h"
#include "net/peer/groups/Group.h"
#include "net/peer/groups/MulticastStream.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace peer {

class MulticastStreamPublisher;
class NetGroupCore;
class RtmfpConnectionAdapter;
class TaskAlarm;
struct AdapterStream;
struct GroupJoinPlan;

// The six settings of a group stream by their selectors.
enum MulticastParameter : int32_t {
    PushNeighborLimitParameter = 0,
    WindowDurationParameter = 1,
    RelayMarginDurationParameter = 2,
    AvailabilityUpdatePeriodParameter = 3,
    FetchPeriodParameter = 4,
    AvailabilitySendToAllParameter = 5,
};

class NetGroupHandle final {
public:
    // Result codes of the routing operations.
    enum RouteResult : int32_t {
        Delivered = 1,
        Sent = 0,
        NoRoute = -1,
        RouteError = -2,
    };

    // A published stream's idle timeout and heartbeat; how long past the played stream's window
    // the handle waits for its next message before it waits for any stream of its name again.
    static constexpr uint32_t kPublishedIdleTimeout = 300000;
    static constexpr uint32_t kHeartbeatPeriod = 60000;
    static constexpr uint32_t kPlayIdleMargin = 5000;

    // The serial is the handle's own among those of its adapter.
    NetGroupHandle(RtmfpConnectionAdapter& adapter, void* owner, uint64_t serial);
    ~NetGroupHandle();
    NetGroupHandle(const NetGroupHandle&) = delete;
    NetGroupHandle& operator=(const NetGroupHandle&) = delete;

    // Opens the handle on the core with the rights of the plan's specifier.
    void attach(NetGroupCore& core, const GroupJoinPlan& plan);
    // Leaves the core (the group leaves with its last handle); nothing more is reported.
    void close();
    bool isOpen() const;
    void* owner() const { return m_owner; }
    uint64_t serial() const { return m_serial; }
    // A record for the owner, naming it by the handle's serial and, for a NetStream's handle,
    // its stream's serial.
    std::unique_ptr<AdapterEventRecord> newRecord(int32_t kind) const;
    Group* group() const;
    NetGroupCore* core() const { return m_core; }

    // The operations, each only with its right and while open.
    bool post(const std::vector<uint8_t>& message);
    // Range texts: both or neither (the whole ring).
    int32_t sendToNearest(const std::vector<uint8_t>& message, const std::string& address,
        const std::string* rangeStart, const std::string* rangeEnd);
    // 0 the next neighbour clockwise, 1 counter-clockwise, 2 all.
    int32_t sendToNeighbor(const std::vector<uint8_t>& message, int32_t which);
    // Connects to the peer as a neighbour (mode 0), and keeps it as an explicit member (1).
    bool addNeighbor(const std::string& peerIdText, int32_t mode);
    bool haveObjects(double first, double last, bool add);
    bool wantObjects(double first, double last, bool add);
    bool writeRequestedObject(int32_t requestId, const std::vector<uint8_t>& object);
    bool denyRequestedObject(int32_t requestId);
    // The group address of a peer ID (64 lower-case hex digits), empty for a bad ID.
    std::string groupAddressOf(const std::string& peerIdText) const;
    // The ends of the arc this member covers, empty when closed.
    std::string coverageText(bool from) const;

    // Group streams. The handle of a NetStream over the group: its messages go to the stream.
    void setStream(AdapterStream* stream) { m_stream = stream; }
    AdapterStream* stream() const { return m_stream; }
    // Stops playing and publishing, then publishes a new stream of the name; false without the
    // right to publish, on a closed handle or for an empty name.
    bool publish(const std::string& name);
    // Stops publishing and playing, then waits for a stream of the name (none only stops);
    // false when the group has no multicast streams or the handle is closed.
    bool play(const std::string* name);
    // Ends the published stream.
    void stopPublishing();
    // A message of the published stream: type, 32-bit timestamp, body.
    bool sendStreamMessage(const uint8_t* bytes, uint32_t length);
    // Seconds (and counts) as the script gives them; stored in milliseconds, and applied at once
    // to the stream published or played.
    double multicastParameter(int32_t selector) const;
    void setMulticastParameter(int32_t selector, double value);
    // False when the handle neither publishes nor plays.
    bool multicastInfo(MulticastInfo* out) const;
    bool isPublishing() const { return bool(m_publisher); }
    MulticastStream* playedStream() const { return m_played.get(); }
    const std::string& requestedName() const { return m_requestedName; }
    bool isWaiting() const { return m_hasRequestedName && !m_attached; }

    // What the core tells a stream's handle and a NetGroup's.
    void streamPublished(const std::string& name);
    void streamUnpublished(const std::string& name);
    // The core attaches a waiting handle to a stream of its name.
    void attachTo(MulticastStream* stream);
    void streamMessage(MulticastStream* stream, const uint8_t* bytes, uint32_t length);
    void streamGone(MulticastStream* stream);

    // What the core tells each of its handles (reported only while the handle is open).
    // The neighbours the core knows, once; a neighbour that joins before then comes with them.
    void deliverInitialState();
    void neighborConnected(const std::string& address, const std::string& peerId);
    void neighborDisconnected(const std::string& address, const std::string& peerId);
    void localCoverageChanged();
    void sendToReceived(const std::string& from, bool fromLocal, const uint8_t* bytes, uint32_t length);
    void fetchSent(uint64_t index);
    void fetchFailed(uint64_t index);
    void replicationRequested(uint64_t index, int32_t requestId);
    void fetchResult(uint64_t index, const uint8_t* bytes, uint32_t length);
    void postingReceived(const uint8_t* bytes, uint32_t length);
    // The core closed: the handle is closed without leaving it again.
    void coreClosed();

private:
    void queue(int32_t kind, const char* code, const std::string& first = std::string(),
        const std::string& second = std::string(), uint64_t index = 0, const uint8_t* bytes = nullptr,
        uint32_t length = 0, int32_t flag = 0, uint32_t requestId = 0);
    // Adds or removes the range of object indices (whole numbers, first not past last).
    bool updateObjects(double first, double last, bool add, void (Group::*update)(uint64_t, uint64_t, bool));
    // The peer key (the identity option of the peer ID) of a peer ID's hex text.
    static bool peerKeyOf(const std::string& peerIdText, ByteBuffer* out);

    void stopPlaying();
    void onPlayIdle(TaskAlarm* alarm);
    void forgetIdleAlarm();

    RtmfpConnectionAdapter& m_adapter;
    void* m_owner;
    uint64_t m_serial;
    NetGroupCore* m_core { nullptr };
    bool m_open { false };
    bool m_stateDelivered { false };
    bool m_mayPost { false };
    bool m_mayPublish { false };
    bool m_routing { false };
    bool m_replication { false };
    AdapterStream* m_stream { nullptr };
    RefPtr<MulticastStreamPublisher> m_publisher;
    RefPtr<MulticastStream> m_played;
    bool m_attached { false };
    bool m_attachmentChanged { false };
    bool m_hasRequestedName { false };
    std::string m_requestedName;
    MulticastSettings m_settings;
    TaskAlarm* m_playIdleAlarm { nullptr };
};

// The kinds of the event records of groups (the connection's statuses are StatusEventKind).
enum GroupEventKind : int32_t {
    FetchNoticeKind = 0,
    ReplicationRequestKind = 1,
    FetchResultKind = 2,
    // A NetStream's handle attached to a stream: its multicast reception starts anew.
    MulticastResetKind = 3,
    PostingKind = 4,
    SendToKind = 5,
    MulticastStreamNoticeKind = 7,
    LocalCoverageKind = 8,
    NeighborKind = 9,
};

// Object indices a script gives: whole numbers from 0 to 2^53 - 1.
bool objectIndexOf(double value, uint64_t* out);

} // namespace peer
