#pragma once

#include "net/peer/support/ByteBuffer.h"
#include "net/peer/support/RefCounted.h"
#include "net/peer/support/Uint256.h"

#include <cstdint>
#include <vector>

namespace peer {

class CountedRangeSet;
class Group;
class GroupManager;
class GroupNeighbor;
class ObjectRequest;
class RangeSet;
class IndexList;
class MetadataCodec;
class MulticastStream;
class MulticastStreamPublisher;
class MulticastStreamSubscriber;
struct MessageLimits;
class NetAddress;
class PeerCertificate;
class PostingRecord;
class RecvFlow;
class RtmfpInstance;
class SortedMap;
class TaskAlarm;
class UniqueSortedSet;

// One member of a group this node has heard of.
class GroupMemberRecord : public RefCounted {
public:
    enum Flags : uint8_t {
        JoinedNeighbor = 0x1,
        Heard = 0x2,
        AddedExplicitly = 0x4,
        HintOnly = 0x8,
    };
    static constexpr uint64_t kInitialBackoff = 64;
    static constexpr uint64_t kLongestBackoff = 900;

    GroupMemberRecord(ByteBuffer* peerKey, const Uint256& address, uint64_t tick);
    ~GroupMemberRecord() override;

    const ByteBuffer& peerKey() const { return *m_peerKey; }
    const Uint256& address() const { return m_address; }
    GroupNeighbor* neighbor() const { return m_neighbor.get(); }
    void setNeighbor(GroupNeighbor* neighbor);
    UniqueSortedSet& addressHints() const { return *m_addressHints; }
    // Empties the hints first when replacing; merges the set's addresses in.
    void setAddressHints(UniqueSortedSet* set, bool replace);
    // In backoff: no neighbour, a failed attempt, and its backoff not yet over.
    bool isInBackoff(uint64_t tick) const;

    uint64_t lastHeard { 0 };
    uint64_t neighborSince { 0 };
    uint64_t lastAttempt { 0 };
    uint64_t backoff { kInitialBackoff };
    uint8_t flags { 0 };

private:
    RefPtr<ByteBuffer> m_peerKey;
    Uint256 m_address;
    RefPtr<GroupNeighbor> m_neighbor;
    RefPtr<UniqueSortedSet> m_addressHints;
};

// How a group reports to its owner. Every call carries the group and the attachment it was given.
class GroupEventListener {
public:
    virtual ~GroupEventListener() = default;
    virtual void onGroupClosed(Group*, void* attachment) { }
    virtual void onNeighborJoined(Group*, void* attachment, const Uint256& address, PeerCertificate* certificate) { }
    virtual void onNeighborLeft(Group*, void* attachment, const Uint256& address, PeerCertificate* certificate) { }
    virtual void onCoverageChanged(Group*, void* attachment) { }
    // A message routed to this node: handed over by the neighbour at the address (near for a local
    // delivery).
    virtual void onRoutedMessage(Group*, void* attachment, const Uint256& from, bool fromLocal, const uint8_t* bytes,
        uint32_t length)
    {
    }
    // Whether to fetch a wanted object from a neighbour now.
    virtual bool onFetchStart(Group*, void* attachment, uint64_t index) { return true; }
    virtual void onFetchFailed(Group*, void* attachment, uint64_t index) { }
    // A neighbour asks for a held object; the owner answers later through the handle
    // (Group::writeRequestedObject or Group::denyRequest). The default refuses.
    virtual void onObjectRequest(Group* group, void* attachment, uint64_t index, int32_t handle);
    // A fetched object; false makes it wanted again.
    virtual bool onFetchResult(Group*, void* attachment, uint64_t index, const uint8_t* bytes, uint32_t length) { return true; }
    // Whether to take a posted message; the default takes those under 16385 bytes.
    virtual bool onPosting(Group*, void* attachment, const uint8_t* bytes, uint32_t length) { return length < 16385; }

    // A stream a neighbour told of; the owner starts it (MulticastStreamSubscriber::start) or
    // closes it. The default closes it.
    virtual void onStreamKnown(Group*, void* attachment, MulticastStreamSubscriber* stream);
    // The stream calls carry the stream and the context its owner gave it. A whole message of a
    // played stream, with the number of its first fragment and its fragment count.
    virtual void onStreamMessage(MulticastStream*, void* context, const uint8_t* bytes, uint32_t length,
        uint64_t firstFragment, uint32_t fragmentCount)
    {
    }
    // A played stream ended (0) or fell silent (1).
    virtual void onStreamGone(MulticastStream*, void* context, int reason) { }
    virtual void onStreamFragmentArrived(MulticastStream*, void* context, uint64_t sequence) { }
    // No partner could supply the fragment in time: a fallback source may.
    virtual void onStreamFragmentRequest(MulticastStreamSubscriber*, void* context, uint64_t sequence) { }
};

// One joined peer-to-peer group: the members this node knows of on the ring of group addresses,
// the neighbours it links to and the choice of them, the periodic evaluation and member expiry,
// and the arc of the ring for which it takes messages addressed to the nearest member.
class Group : public RefCounted {
public:
    enum ReceiveMode : uint32_t {
        Exact = 0,
        Nearest = 1,
    };
    enum ChoiceMode : int {
        // Members to connect to.
        ToConnect = 0,
        // Among the joined neighbours.
        AmongNeighbors = 1,
    };
    static constexpr uint32_t kEvaluationPeriod = 15000;
    static constexpr uint32_t kExpiryPeriod = 16381;
    static constexpr uint32_t kDefaultMemberLifetime = 3600000;
    static constexpr uint32_t kTargetNeighbors = 6;
    static constexpr uint64_t kStaleTicks = 300;

    Group(RtmfpInstance* instance, GroupManager* manager, ByteBuffer* key, ByteBuffer* engineText, GroupEventListener* listener,
        void* attachment);
    ~Group() override;

    bool start();
    void leave();
    void close();
    bool isClosed() const { return m_closed; }

    RtmfpInstance* instance() const { return m_instance; }
    GroupManager* manager() const { return m_manager; }
    GroupEventListener* listener() const { return m_listener; }
    // The owner that goes before the group: from now on the group tells nobody of its
    // neighbours, coverage, messages or streams (a closed group's neighbours and streams may
    // still end after its owner is gone).
    void forgetListener()
    {
        m_listener = nullptr;
        m_attachment = nullptr;
    }
    void* attachment() const { return m_attachment; }
    void setAttachment(void* attachment) { m_attachment = attachment; }
    const ByteBuffer& key() const { return *m_key; }
    const ByteBuffer* engineText() const { return m_engineText.get(); }
    MetadataCodec* metadataCodec() const { return m_codec; }
    void setMetadataCodec(MetadataCodec* codec) { m_codec = codec; }
    Uint256 nearAddress() const;
    uint32_t receiveMode() const { return m_receiveMode; }
    void setReceiveMode(uint32_t mode);
    uint32_t memberLifetime() const { return m_memberLifetime; }
    void setMemberLifetime(uint32_t ms) { m_memberLifetime = ms; }
    bool isCrowded() const { return m_crowded; }
    int32_t neighborCount() const;
    double estimatedMemberCount() const;
    const Uint256& coverageFrom() const { return m_coverageFrom; }
    const Uint256& coverageTo() const { return m_coverageTo; }
    void addOwnAddress(const void* socketAddress, int origin);
    bool ownAddresses(UniqueSortedSet* out) const;
    SortedMap& members() const { return *m_members; }
    SortedMap& neighbors() const { return *m_neighbors; }
    // The joined neighbours in clockwise order from near.
    std::vector<RefPtr<GroupNeighbor>> ring() const;
    uint64_t memberListsProcessed() const { return m_memberListsProcessed; }

    // Members and neighbours.
    GroupMemberRecord* findMember(const ByteBuffer* peerKey, bool create);
    bool markHeard(GroupMemberRecord* record, uint64_t tick);
    void onNeighborJoined(GroupNeighbor* neighbor, const ByteBuffer* peerKey);
    void onNeighborClosed(GroupNeighbor* neighbor, const ByteBuffer* peerKey, bool hadJoined);
    bool ensureNeighbor(const ByteBuffer* peerKey);
    bool acceptNeighbor(RecvFlow* incoming, bool addressed);
    bool checkAuthorization(RecvFlow* incoming, const uint8_t* proof, uint32_t length) const;
    // Mode 0 connects, 1 connects and keeps the member explicitly, 2 only notes the addresses.
    bool addPeer(const ByteBuffer* peerKey, NetAddress* const* addresses, uint32_t count, int mode);
    bool chooseMembers(std::vector<RefPtr<GroupMemberRecord>>* out, const Uint256& centre, ChoiceMode mode);
    void onMemberListProcessed(GroupNeighbor* neighbor);
    void recomputeCoverage();

    // The periodic work, also run by tests.
    void evaluate();
    void expireMembers();

    // Routing: to the member nearest to a ring address within an arc, or to ring neighbours.
    enum class NeighborChoice : int {
        Successor = 0,
        Predecessor = 1,
        All = 2,
    };
    // 0 sent to a neighbour, 1 delivered here, -1 no member qualifies, -2 closed or the send failed.
    int sendToNearest(const Uint256& destination, const Uint256& rangeStart, const Uint256& rangeEnd, const uint8_t* message,
        uint32_t length, const MessageLimits* limits);
    int sendToNeighbor(NeighborChoice which, const uint8_t* message, uint32_t length, const MessageLimits* limits);
    void onGroupMessage(const Uint256& from, const uint8_t* message, uint32_t length);
    double routingSendRate() const;
    double routingReceiveRate() const;

    // Object replication: the member-wide sets of wanted, held and requested objects.
    enum ReplicationStrategy : uint32_t {
        LowestFirst = 0,
        HighestFirst = 1,
        RarestFirst = 2,
    };
    static constexpr uint64_t kAvailabilityRefresh = 10000;
    void updateWanted(uint64_t first, uint64_t last, bool add);
    void updateHeld(uint64_t first, uint64_t last, bool add);
    bool wantsNoObjects() const;
    bool holdsNoObjects() const;
    const RangeSet& wantedObjects() const { return *m_wanted; }
    const RangeSet& heldObjects() const { return *m_held; }
    RangeSet& requestedObjects() const { return *m_requested; }
    void serveRequest(ObjectRequest* request);
    void denyRequest(int32_t handle);
    void writeRequestedObject(int32_t handle, const uint8_t* bytes, uint32_t length);
    void deliverObject(uint64_t index, const uint8_t* bytes, uint32_t length);
    void fetchFailed(uint64_t index, GroupNeighbor* neighbor);
    void refreshAvailability();
    uint32_t replicationStrategy() const { return m_strategy; }
    void setReplicationStrategy(uint32_t strategy);
    // The index to ask for among the candidates, by the strategy.
    uint64_t chooseObject(const RangeSet& candidates) const;
    uint64_t availabilityRefreshes() const { return m_availabilityRefreshes; }
    double replicationSendRate() const;
    double replicationReceiveRate() const;

    // Posting: every member gets each posted message once.
    static constexpr uint32_t kFetchDelay = 350;
    static constexpr uint32_t kAnnounceJitter = 100;
    static constexpr uint64_t kPostingLifetime = 300000;
    bool post(const uint8_t* message, uint32_t length, bool storeOnly);
    bool receivePosting(const uint8_t* message, uint32_t length, GroupNeighbor* source, bool storeOnly);
    PostingRecord* findPosting(const ByteBuffer* postingId, bool create);
    PostingRecord* findPostingById(const uint8_t* bytes, uint32_t length, bool create);
    void queuePostingFetch(PostingRecord* record);
    void fetchPosting(PostingRecord* record, uint64_t now);
    int32_t postingCount() const;
    // Bytes per second of the neighbours' posting flows.
    double postingDataSendRate() const;
    double postingControlSendRate() const;
    double postingDataReceiveRate() const;
    double postingControlReceiveRate() const;

    // Multicast streams, by stream ID.
    static constexpr uint32_t kStreamIdLength = 32;
    // A new stream published by this node under a fresh random ID, with the metadata (a net
    // stream's name) in its descriptor.
    MulticastStreamPublisher* publishStream(const uint8_t* metadata, uint32_t length);
    // The stream a descriptor names, subscribing to it when it is new; either end.
    MulticastStream* streamForDescriptor(const uint8_t* descriptor, uint32_t length);
    // The same, answering only a played stream.
    MulticastStreamSubscriber* subscribeStream(const uint8_t* descriptor, uint32_t length);
    MulticastStreamSubscriber* findStream(const uint8_t* id, uint32_t length) const;
    void removeStream(MulticastStream* stream, const ByteBuffer& id);
    int32_t streamCount() const;

private:
    void connectWanted();
    void closeStreams();
    std::vector<RefPtr<MulticastStream>> streams() const;
    void answerRequest(int32_t handle, const uint8_t* bytes, uint32_t length, bool refuse);
    void onFetchAlarm(TaskAlarm* alarm, uint64_t now);
    void onAnnounceAlarm(TaskAlarm* alarm);
    void onPostingExpiryAlarm(TaskAlarm* alarm, uint64_t now);
    void stopPosting();
    double sumOverNeighbors(double (GroupNeighbor::*rate)() const) const;
    void ringInsert(GroupNeighbor* neighbor);
    void ringRemove(GroupNeighbor* neighbor);
    uint64_t tick() const;

    RtmfpInstance* m_instance;
    GroupManager* m_manager;
    GroupEventListener* m_listener;
    void* m_attachment;
    RefPtr<ByteBuffer> m_key;
    RefPtr<ByteBuffer> m_engineText;
    MetadataCodec* m_codec;
    RefPtr<SortedMap> m_neighbors;
    RefPtr<SortedMap> m_members;
    RefPtr<IndexList> m_ring;
    RefPtr<UniqueSortedSet> m_ownAddresses;
    uint64_t m_lastEvaluation;
    uint64_t m_memberListsProcessed { 0 };
    uint32_t m_memberLifetime { kDefaultMemberLifetime };
    bool m_closed { false };
    bool m_crowded { false };
    uint32_t m_receiveMode { Nearest };
    Uint256 m_coverageFrom;
    Uint256 m_coverageTo;
    TaskAlarm* m_evaluationAlarm { nullptr };
    RefPtr<RangeSet> m_wanted;
    RefPtr<RangeSet> m_held;
    RefPtr<RangeSet> m_requested;
    RefPtr<IndexList> m_pendingRequests;
    uint32_t m_strategy { LowestFirst };
    uint64_t m_lastAvailabilityRefresh { 0 };
    uint64_t m_availabilityRefreshes { 0 };
    RefPtr<CountedRangeSet> m_availability;
    RefPtr<SortedMap> m_streams;
    RefPtr<SortedMap> m_postings;
    RefPtr<IndexList> m_fetchQueue;
    RefPtr<IndexList> m_fetchRotation;
    RefPtr<IndexList> m_announceRotation;
    RefPtr<IndexList> m_postingExpiry;
    TaskAlarm* m_fetchAlarm { nullptr };
    TaskAlarm* m_announceAlarm { nullptr };
    TaskAlarm* m_postingExpiryAlarm { nullptr };
};

} // namespace peer
