#pragma once

#include "net/peer/engine/GroupLayer.h"
#include "net/peer/engine/InstanceHost.h"
#include "net/peer/support/RefCounted.h"
#include "net/peer/support/SortedSet.h"
#include "net/peer/support/Uint256.h"

#include <cstdint>

namespace peer {

class ByteBuffer;
class Group;
class GroupEventListener;
class GroupNeighbor;
class RecvFlow;
class RtmfpInstance;
class SendFlow;
class SortedMap;
class TaskAlarm;

// The root of the group layer of one instance: the joined groups by key, the listener of every
// flow of the group protocol (classified by its metadata index into a flow kind), the opener of
// outgoing group flows, the node's position on the ring and the group layer's random numbers.
class GroupManager : public GroupLayer {
public:
    // Metadata indices of group flows.
    enum FlowIndex : uint64_t {
        StreamControlIndex = 17,
        StreamFragmentIndex = 18,
        ReplicationIndex = 21,
        PostingControlIndex = 24,
        PostingDataIndex = 25,
        NeighborControlIndex = 28,
        GroupMessageIndex = 29,
    };
    // Flow kinds: what a flow of the group protocol is for, on each side.
    enum FlowKind : uint64_t {
        JoinKind = 256,
        ControlKind = 272,
        GroupMessageKind = 288,
        ReplicationKind = 304,
        StreamControlUnboundKind = 320,
        StreamControlKind = 336,
        StreamFragmentKind = 352,
        PostingControlKind = 368,
        PostingDataKind = 384,
    };
    static constexpr uint32_t kJoinFlowCapacity = 130048;

    // The instance's manager, made and installed on first use; null while the instance closes or
    // when it cannot be made.
    static GroupManager* of(RtmfpInstance* instance);

    explicit GroupManager(RtmfpInstance* instance);
    ~GroupManager() override;
    // Seeds the generator, finds the near address and starts the choke evaluation; false when
    // any of them fails.
    bool initialise();

    RtmfpInstance* instance() const { return m_instance; }
    const Uint256& nearAddress() const { return m_nearAddress; }
    Group* join(ByteBuffer* key, ByteBuffer* engineText, GroupEventListener* listener, void* attachment);
    void leaveAll() override;
    void removeGroup(Group* group, const ByteBuffer& key);
    Group* findGroup(const ByteBuffer& key) const;
    SendFlow* openFlow(uint64_t index, RecvFlow* related, const uint8_t* discriminator, uint32_t length, uint32_t capacity,
        uint32_t priority, void* context);
    void addFlowOwner(GroupNeighbor* neighbor, SendFlow* flow);
    void removeFlowOwner(GroupNeighbor* neighbor, SendFlow* flow);
    GroupNeighbor* ownerOf(SendFlow* flow) const;

    uint32_t random();
    static constexpr uint32_t randomMax() { return LevelRandom::max(); }
    double randomUnit();
    // Every 10 s the interested neighbours that may fetch this node's objects: the three with the
    // slowest replication (incoming when some group still wants objects, else outgoing) and one
    // more at random; the others are choked.
    static constexpr uint32_t kRegularUnchokes = 3;
    static constexpr uint32_t kRandomUnchokes = 1;
    static constexpr int32_t kChokePeriod = 10000;
    void evaluateChokes();
    uint32_t unchokedCount() const { return m_unchoked; }
    // Tests make the group layer's choices repeat.
    void setRandomSeed(uint64_t seed) { m_random->setSeed(seed); }

    // InstanceListener.
    void onRecvFlow(RecvFlow* flow) override;
    void onMessage(RecvFlow* flow, void* context, const uint8_t* bytes, uint32_t length, uint64_t firstSequence,
        uint32_t fragmentCount) override;
    void onRecvFlowClosed(RecvFlow* flow, void* context, int end) override;
    bool onWritable(SendFlow* flow, void* context) override;
    void onSendFlowClosed(SendFlow* flow, void* context, uint64_t reason) override;

private:
    void onJoinMessage(RecvFlow* flow, const uint8_t* bytes, uint32_t length);

    RtmfpInstance* m_instance;
    Uint256 m_nearAddress;
    RefPtr<SortedMap> m_flowOwners;
    RefPtr<SortedMap> m_groups;
    RefPtr<LevelRandom> m_random;
    TaskAlarm* m_chokeAlarm { nullptr };
    uint32_t m_unchoked { 0 };
};

// Joins the group named by the NUL-terminated key text on the instance (the engine group text,
// when given, keys the proof that joining members send). Null while the instance closes, without
// a key or listener, or when the group is already joined.
Group* joinGroup(RtmfpInstance* instance, const char* keyText, const char* engineText, GroupEventListener* listener,
    void* attachment);

} // namespace peer
