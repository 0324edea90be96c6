#pragma once

#include "net/peer/support/ByteBuffer.h"
#include "net/peer/support/NetAddress.h"
#include "net/peer/support/RefCounted.h"
#include "net/peer/support/Uint256.h"

#include <cstdint>

namespace peer {

class Group;
class GroupNeighbor;
class IndexList;
class PostingRecord;
class RangeSet;
struct MessageLimits;
class RecvFlow;
class SendFlow;
class TaskAlarm;
class UniqueSortedSet;

// A neighbour's request for one of this node's objects, waiting for the owner's answer.
class ObjectRequest : public RefCounted {
public:
    ObjectRequest(GroupNeighbor* neighbor, uint64_t index);
    ~ObjectRequest() override;
    GroupNeighbor* neighbor() const { return m_neighbor.get(); }
    uint64_t index() const { return m_index; }
    bool answered { false };

private:
    RefPtr<GroupNeighbor> m_neighbor;
    uint64_t m_index;
};

// The link between this node and one other member of a group: its control flows and the control
// protocol that runs on them (greeting and join, member lists, keepalives, receive mode).
class GroupNeighbor : public RefCounted {
public:
    enum Flags : uint16_t {
        Joined = 0x001,
        Closed = 0x002,
        GreetingSent = 0x004,
        ReadySent = 0x008,
        Crowded = 0x010,
        NearestMode = 0x020,
        Interested = 0x040,
        NeighborInterested = 0x080,
        UnchokedByUs = 0x100,
        UnchokedByNeighbor = 0x200,
        Serving = 0x400,
    };
    // Control messages: the first byte.
    enum ControlMessage : uint8_t {
        Greeting = 0x01,
        Ready = 0x02,
        MemberList = 0x0a,
        Keepalive = 0x0c,
        ExactMode = 0x0e,
        NearestModeMessage = 0x0f,
    };
    // Options of the greeting and of member lists.
    enum Option : uint64_t {
        GroupKeyOption = 0,
        JoinProofOption = 1,
        TargetOption = 3,
        ReplyWantedOption = 0,
        AddressesOption = 10,
        ReportedAddressOption = 13,
        CrowdedOption = 15,
    };
    static constexpr uint32_t kFlowCapacity = 65536;
    static constexpr uint32_t kJoinLimit = 120000;
    static constexpr uint64_t kKeepaliveTicks = 90;
    static constexpr uint64_t kYoungTicks = 45;
    static constexpr int32_t kRelayHintDelay = 5000;

    GroupNeighbor(Group* group, ByteBuffer* peerKey);
    ~GroupNeighbor() override;

    Group* group() const { return m_group; }
    const ByteBuffer& peerKey() const { return *m_peerKey; }
    const Uint256& address() const { return m_address; }
    uint16_t flags() const { return m_flags; }
    bool isJoined() const { return m_flags & Joined; }
    bool isClosed() const { return m_flags & Closed; }
    SendFlow* controlSendFlow() const { return m_controlSend.get(); }
    RecvFlow* controlRecvFlow() const { return m_controlRecv.get(); }
    const NetAddress& reportedAddress() const { return m_reportedAddress; }
    bool hasReportedAddress() const { return m_hasReportedAddress; }
    uint64_t joinTick() const { return m_joinTick; }
    uint64_t lastKeepaliveTick() const { return m_lastKeepaliveTick; }

    bool openControlFlow(RecvFlow* incoming);
    bool bindControlFlow(RecvFlow* incoming);
    bool tryJoin(bool allowed);
    bool sendMemberList(bool askForReply);
    // The member list this node sends the neighbour: the members chosen around its address.
    bool buildMemberList(bool askForReply, ByteBuffer* out);
    bool sendModeFlag();
    void keepalive();
    void dropIfOld();
    void close();

    // From the group manager: a flow the far end opened in return on this link, and the control
    // flows' work.
    void takeFlow(RecvFlow* flow);
    bool onControlWritable();
    void onControlMessage(const uint8_t* bytes, uint32_t length);

    // Routing: group messages go on a flow of their own; the far end may open several.
    static constexpr uint32_t kGroupMessagePriority = 2;
    bool sendGroupMessage(const uint8_t* bytes, uint32_t length, const MessageLimits* limits);
    void onGroupMessage(const uint8_t* bytes, uint32_t length);
    void forgetGroupMessageFlow(RecvFlow* flow);
    double routingSendRate() const;
    double routingReceiveRate() const;

    // Object replication. Messages: the first byte.
    enum ReplicationMessage : uint8_t {
        Have = 0x10,
        HaveNoLonger = 0x11,
        InterestedMessage = 0x14,
        NotInterested = 0x15,
        Choke = 0x16,
        Unchoke = 0x17,
        ObjectData = 0x18,
        Refusal = 0x19,
        Request = 0x1a,
    };
    static constexpr uint64_t kMostRequestsOutstanding = 3;
    static constexpr int32_t kRefusalsBeforeChoke = 2;
    static constexpr uint32_t kReplicationGrace = 30000;
    bool openReplication();
    void announceHave(uint64_t first, uint64_t last, bool added);
    bool isInteresting() const;
    void updateInterest(bool interested);
    void reevaluateInterest(bool current);
    void unchoke();
    void choke();
    void requestObjects();
    void sendObject(uint64_t index, const uint8_t* bytes, uint32_t length);
    void refuseRequest(uint64_t index);
    void onReplicationMessage(const uint8_t* bytes, uint32_t length);
    bool onReplicationWritable();
    // The replication receive flow ended: the requests still out go back to the group.
    void onReplicationClosed();
    const RangeSet& neighborObjects() const { return *m_neighborObjects; }
    const RangeSet& requestedObjects() const { return *m_requested; }
    int32_t refusalCount() const { return m_refusals; }
    uint32_t randomRank() const { return m_randomRank; }
    void setRandomRank(uint32_t rank) { m_randomRank = rank; }
    SendFlow* replicationSendFlow() const { return m_replicationSend.get(); }
    RecvFlow* replicationRecvFlow() const { return m_replicationRecv.get(); }
    double replicationSendRate() const;
    double replicationReceiveRate() const;

    // Multicast streams: a control flow the neighbour opens for a stream waits here until its
    // first message, the stream's descriptor, binds it to the stream's partner.
    static constexpr uint32_t kStreamControlCapacity = 130048;
    void onStreamControlMessage(RecvFlow* flow, const uint8_t* bytes, uint32_t length);
    void forgetStreamControlFlow(RecvFlow* flow);
    int32_t unboundStreamControlCount() const;

    // Posting. Posting control messages: the first byte.
    enum PostingMessage : uint8_t {
        PostingHeld = 0x30,
        PostingFetch = 0x3a,
        PostingNotHeld = 0x3e,
        PostingNotNow = 0x39,
    };
    static constexpr uint32_t kReceiveCapacity = 16776192;
    static constexpr int32_t kFetchStartLimit = 5000;
    static constexpr uint32_t kFetchTimeout = 10000;
    void queuePostingAnnounce(PostingRecord* record);
    // Pushes small held messages and announces the IDs of larger ones; how many went.
    int32_t announcePostings();
    bool fetchPosting(PostingRecord* record);
    void onPostingControl(const uint8_t* bytes, uint32_t length);
    void onPostingData(const uint8_t* bytes, uint32_t length);
    int32_t postingsToAnnounce() const;
    double postingDataSendRate() const;
    double postingControlSendRate() const;
    double postingDataReceiveRate() const;
    double postingControlReceiveRate() const;

private:
    bool sendGreeting();
    bool writeControl(const ByteBuffer& message);
    void onMemberList(const uint8_t* bytes, const uint8_t* end);
    void onKeepalive();
    uint64_t tick() const;
    SendFlow* openPostingFlow(RefPtr<SendFlow>& flow, uint64_t index, uint64_t kind);
    bool writeReplication(uint8_t type, const ByteBuffer* body);
    void closeReplication();
    void onReplicationGrace(TaskAlarm* alarm);
    void handBackRequests();
    void closePosting();

    Group* m_group;
    RefPtr<ByteBuffer> m_peerKey;
    Uint256 m_address;
    RefPtr<SendFlow> m_controlSend;
    RefPtr<RecvFlow> m_controlRecv;
    uint64_t m_lastKeepaliveTick;
    uint64_t m_joinTick;
    NetAddress m_reportedAddress;
    bool m_hasReportedAddress { false };
    uint16_t m_flags { 0 };
    TaskAlarm* m_joinAlarm { nullptr };
    RefPtr<SendFlow> m_replicationSend;
    RefPtr<RecvFlow> m_replicationRecv;
    RefPtr<RangeSet> m_neighborObjects;
    RefPtr<RangeSet> m_requested;
    RefPtr<IndexList> m_pendingRequests;
    uint32_t m_randomRank { 0xffffffff };
    int32_t m_refusals { 0 };
    RefPtr<SendFlow> m_groupMessageSend;
    RefPtr<UniqueSortedSet> m_groupMessageRecvs;
    RefPtr<SendFlow> m_postingControlSend;
    RefPtr<RecvFlow> m_postingControlRecv;
    RefPtr<SendFlow> m_postingDataSend;
    RefPtr<RecvFlow> m_postingDataRecv;
    RefPtr<UniqueSortedSet> m_postingsToAnnounce;
    RefPtr<UniqueSortedSet> m_unboundStreamControls;
};

} // namespace peer
