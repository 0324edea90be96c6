#pragma once

#include "net/peer/support/ByteBuffer.h"
#include "net/peer/support/NetAddress.h"
#include "net/peer/support/RefCounted.h"
#include "net/peer/support/Uint256.h"

#include <cstdint>

namespace peer {

class Group;
class PostingRecord;
struct MessageLimits;
class RecvFlow;
class SendFlow;
class TaskAlarm;
class UniqueSortedSet;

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
    static constexpr int32_t kMaxAddresses = 8;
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
    RefPtr<SendFlow> m_groupMessageSend;
    RefPtr<UniqueSortedSet> m_groupMessageRecvs;
    RefPtr<SendFlow> m_postingControlSend;
    RefPtr<RecvFlow> m_postingControlRecv;
    RefPtr<SendFlow> m_postingDataSend;
    RefPtr<RecvFlow> m_postingDataRecv;
    RefPtr<UniqueSortedSet> m_postingsToAnnounce;
};

// Member lists on the wire: IPv6 link-local addresses (fe80::/10) are never announced.
bool isLinkLocalAddress(const NetAddress& address);

} // namespace peer
