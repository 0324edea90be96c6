/*
 * Keeps the joined groups of one engine instance and steers the flows that carry their traffic. An
 * incoming flow gets its kind from its metadata index; a join flow is accepted here and its
 * greeting selects the group, while other flows are handed to the neighbour or stream partner
 * behind the associated send flow. Later messages, writable calls and closings are dispatched by
 * kind, which also tells what type the flow's context pointer has. A repeating alarm weighs the
 * interested neighbours of all groups together and chokes those it does not select.
 */
#include "net/peer/groups/GroupManager.h"

#include "foundation/memory/CodecAllocation.h"
#include "net/peer/crypto/CryptoAdapter.h"
#include "net/peer/engine/FlowMetadata.h"
#include "net/peer/engine/RecvFlow.h"
#include "net/peer/engine/RtmfpInstance.h"
#include "net/peer/engine/SendFlow.h"
#include "net/peer/support/ObjectSnapshots.h"
#include "net/peer/groups/Group.h"
#include "net/peer/groups/GroupNeighbor.h"
#include "net/peer/groups/GroupWire.h"
#include "net/peer/groups/MulticastPartner.h"
#include "net/peer/support/Vlu.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace peer {

namespace {

// The receiving-side kind of a flow by its metadata index; 0 for an index that is not taken.
uint64_t receivingKindOf(uint64_t index)
{
    // Two indexes start in a provisional kind. Neighbour control arrives as a join, since its
    // greeting must be checked first, and stream control arrives unbound, with a neighbour rather
    // than a partner as its context.
    switch (index) {
    case GroupManager::StreamControlIndex:
        return GroupManager::StreamControlUnboundKind;
    case GroupManager::StreamFragmentIndex:
        return GroupManager::StreamFragmentKind;
    case GroupManager::ReplicationIndex:
        return GroupManager::ReplicationKind;
    case GroupManager::PostingControlIndex:
        return GroupManager::PostingControlKind;
    case GroupManager::PostingDataIndex:
        return GroupManager::PostingDataKind;
    case GroupManager::NeighborControlIndex:
        return GroupManager::JoinKind;
    case GroupManager::GroupMessageIndex:
        return GroupManager::GroupMessageKind;
    default:
        return 0;
    }
}

GroupNeighbor* neighborOf(void* context)
{
    return static_cast<GroupNeighbor*>(context);
}

// Flows of kinds 336 and 352 carry their stream partner as context.
MulticastPartner* partnerOf(void* context)
{
    return static_cast<MulticastPartner*>(context);
}

// Must be asked before a context is cast: the pointer is untyped, and treating a partner as a
// neighbour, or the reverse, is undefined behaviour.
bool isPartnerKind(uint64_t kind)
{
    return kind == GroupManager::StreamControlKind || kind == GroupManager::StreamFragmentKind;
}

} // namespace

GroupManager* GroupManager::of(RtmfpInstance* instance)
{
    if (!instance)
        return nullptr;
    // The cast relies on a GroupManager being the only kind of group layer ever installed on an
    // instance.
    if (GroupLayer* existing = instance->groupLayer())
        return static_cast<GroupManager*>(existing);
    RefPtr<GroupManager> manager = makeRef<GroupManager>(instance);
    // If either step fails, the local reference is the one that goes, and the manager's destructor
    // cancels an alarm already scheduled.
    if (!manager->initialise() || !instance->setGroupLayer(manager.get()))
        return nullptr;
    return manager.get();
}

Group* joinGroup(RtmfpInstance* instance, const char* keyText, const char* engineText, GroupEventListener* listener,
    void* attachment)
{
    if (!keyText || !listener)
        return nullptr;
    GroupManager* manager = GroupManager::of(instance);
    if (!manager)
        return nullptr;
    RefPtr<ByteBuffer> key = makeRef<ByteBuffer>();
    // The length counts the NUL, which makes it part of the key. Keys are compared by contents, so
    // a key without it would name a different group.
    key->append(keyText, uint32_t(std::strlen(keyText) + 1));
    RefPtr<ByteBuffer> text;
    if (engineText) {
        text = makeRef<ByteBuffer>();
        text->append(engineText, uint32_t(std::strlen(engineText) + 1));
    }
    return manager->join(key.get(), text.get(), listener, attachment);
}

GroupManager::GroupManager(RtmfpInstance* instance)
    : m_instance(instance)
    , m_flowOwners(makeRef<SortedMap>(pointerLess, pointerEqual))
    , m_groups(makeRef<SortedMap>(ByteBuffer::lessByHash, ByteBuffer::equalContents))
    , m_random(makeRef<LevelRandom>())
{
}

GroupManager::~GroupManager()
{
    if (m_chokeAlarm)
        m_chokeAlarm->cancel();
    RefCounted::release(m_chokeAlarm);
}

bool GroupManager::initialise()
{
    CryptoAdapter* crypto = m_instance->cryptoAdapter();
    uint8_t seed[8];
    // Both are needed before any join: the seed for the choke ranks, and the near address for
    // comparing with a greeting's target.
    if (!crypto->randomBytes(seed, sizeof seed) || !crypto->nearGroupAddress(&m_nearAddress))
        return false;
    // Packs the bytes with the first one highest: bytes 1 and 2 give 1, then 1 * 256 + 2 = 258.
    // The remainder below keeps the seed under the generator's maximum.
    uint64_t value = 0;
    for (uint8_t byte : seed)
        value = value << 8 | byte;
    m_random->setSeed(value % LevelRandom::max());
    // The manager lives as long as the instance and cancels the alarm when it goes.
    m_chokeAlarm = m_instance->scheduleAlarm(1000, kChokePeriod, [this](TaskAlarm*, uint64_t) { evaluateChokes(); });
    return m_chokeAlarm;
}

// Shares the upload slots out anew. Interested neighbours are sorted by transfer rate for the
// regular slots, the rest are shuffled by random rank for the random slots, and everybody outside
// the selection is choked, including neighbours that are not interested.
void GroupManager::evaluateChokes()
{
    RefPtr<GroupManager> keep = keepAlive(this);
    // One open group that still wants objects is enough to rank by what neighbours send us;
    // otherwise what we send them counts. The choice holds for the neighbours of all groups.
    bool wantsObjects = false;
    for (const RefPtr<Group>& group : valuesOf<Group>(*m_groups))
        wantsObjects |= !group->isClosed() && !group->wantsNoObjects();
    std::vector<RefPtr<GroupNeighbor>> neighbors = valuesOf<GroupNeighbor>(*m_flowOwners);
    std::vector<RefPtr<GroupNeighbor>> candidates;
    for (const RefPtr<GroupNeighbor>& neighbor : neighbors) {
        // Ranks are drawn before sorting, because a comparison that drew fresh numbers would give
        // the sort no consistent order.
        neighbor->setRandomRank(random());
        if (neighbor->flags() & GroupNeighbor::NeighborInterested)
            candidates.push_back(neighbor);
    }
    auto rateOf = [wantsObjects](const GroupNeighbor& neighbor) {
        return wantsObjects ? neighbor.replicationReceiveRate() : neighbor.replicationSendRate();
    };
    std::stable_sort(candidates.begin(), candidates.end(),
        [&](const RefPtr<GroupNeighbor>& a, const RefPtr<GroupNeighbor>& b) { return rateOf(*a) < rateOf(*b); });
    // If there were 3 regular and 1 random slots, 10 candidates would give regular = 3 and
    // selected = 4, the fourth being the lowest random rank among the other seven. With 2
    // candidates both values are 2 and the second sort has an empty range.
    size_t regular = std::min<size_t>(kRegularUnchokes, candidates.size());
    std::stable_sort(candidates.begin() + long(regular), candidates.end(),
        [](const RefPtr<GroupNeighbor>& a, const RefPtr<GroupNeighbor>& b) { return a->randomRank() < b->randomRank(); });
    size_t selected = std::min<size_t>(regular + kRandomUnchokes, candidates.size());
    for (const RefPtr<GroupNeighbor>& neighbor : neighbors) {
        bool chosen = std::any_of(candidates.begin(), candidates.begin() + long(selected),
            [&neighbor](const RefPtr<GroupNeighbor>& candidate) { return candidate.get() == neighbor.get(); });
        if (chosen)
            neighbor->unchoke();
        else
            neighbor->choke();
    }
    m_unchoked = uint32_t(selected);
}

// Null for a missing key, for a key already joined, and when the group cannot start. Joining twice
// does not return the existing group.
Group* GroupManager::join(ByteBuffer* key, ByteBuffer* engineText, GroupEventListener* listener, void* attachment)
{
    if (!key || findGroup(*key))
        return nullptr;
    RefPtr<Group> group = makeRef<Group>(m_instance, this, key, engineText, listener, attachment);
    if (!m_groups->put(group.get(), key))
        return nullptr;
    // The group is registered before it starts, so a failed start has to take it out again;
    // otherwise the key would stay occupied and later joins would be refused.
    if (!group->start()) {
        removeGroup(group.get(), *key);
        return nullptr;
    }
    return group.get();
}

void GroupManager::leaveAll()
{
    RefPtr<GroupManager> keep = keepAlive(this);
    // Walks a snapshot that holds references, so a group may leave m_groups while it closes
    // without upsetting the loop.
    for (const RefPtr<Group>& group : valuesOf<Group>(*m_groups))
        group->close();
}

void GroupManager::removeGroup(Group* group, const ByteBuffer& key)
{
    // Compares the group as well as the key, so a late call for an old group cannot remove a newer
    // one joined under the same key.
    if (m_groups->get(&key) == group)
        m_groups->remove(&key);
}

Group* GroupManager::findGroup(const ByteBuffer& key) const
{
    return static_cast<Group*>(m_groups->get(&key));
}

// With a related flow this opens a return flow and ignores the discriminator; without one the
// discriminator selects the peer. Null when the metadata cannot be made or the flow does not open.
SendFlow* GroupManager::openFlow(uint64_t index, RecvFlow* related, const uint8_t* discriminator, uint32_t length,
    uint32_t capacity, uint32_t priority, void* context)
{
    MetadataCodec* codec = m_instance->metadataCodec();
    FlowMetadata* metadata = nullptr;
    if (!codec->makeGroupReference(index, &metadata))
        return nullptr;
    SendFlow* flow = related ? m_instance->openReturnFlow(related, metadata, capacity, priority, context)
                             : m_instance->openFlowToDiscriminator(nullptr, 0, 0, discriminator, length, metadata, capacity, priority, context);
    // The metadata is released whether or not the flow opened, so this must stay ahead of any
    // return on failure.
    codec->release(metadata);
    // Without this the flow's writable and closed events would not reach the manager.
    if (flow)
        flow->setListener(this);
    return flow;
}

void GroupManager::addFlowOwner(GroupNeighbor* neighbor, SendFlow* flow)
{
    // The flow is the key and the neighbour the value, which lets ownerOf go from an associated
    // send flow back to its neighbour.
    m_flowOwners->put(neighbor, flow);
}

void GroupManager::removeFlowOwner(GroupNeighbor* neighbor, SendFlow* flow)
{
    // Removes the entry only while it still names this neighbour; a flow since registered to
    // another owner stays.
    if (flow && m_flowOwners->get(flow) == neighbor)
        m_flowOwners->remove(flow);
}

GroupNeighbor* GroupManager::ownerOf(SendFlow* flow) const
{
    return static_cast<GroupNeighbor*>(m_flowOwners->get(flow));
}

uint32_t GroupManager::random()
{
    return m_random->draw();
}

double GroupManager::randomUnit()
{
    // Converted before dividing, as integer division would turn every draw below the maximum into
    // 0.
    return double(random()) / double(randomMax());
}

void GroupManager::onRecvFlow(RecvFlow* flow)
{
    uint64_t index = 0;
    if (!m_instance->metadataCodec()->groupReference(flow->metadata(), &index))
        return;
    uint64_t kind = receivingKindOf(index);
    if (!kind)
        return;
    // Set before the flow is accepted or handed on, because onMessage and onRecvFlowClosed choose
    // their handler by it.
    flow->setKind(kind);
    if (kind == JoinKind) {
        // Accepted without a context, as no neighbour exists yet. If the flow closes in this
        // state, onRecvFlowClosed has nothing to notify.
        flow->accept(kJoinFlowCapacity, nullptr, ReceiveOrder::InSequence);
        return;
    }
    SendFlow* associated = flow->associatedSendFlow();
    if (!associated)
        return;
    // Listener and kind are checked before the context is used: only a stream control flow of this
    // manager is known to carry a partner there.
    if (kind == StreamFragmentKind) {
        // A partner's fragments come back on its control flow's association.
        if (associated->listener() == this && associated->kind() == StreamControlKind && associated->context())
            keepAlive(partnerOf(associated->context()))->takeFragmentFlow(flow);
        return;
    }
    GroupNeighbor* owner = ownerOf(associated);
    if (owner)
        owner->takeFlow(flow);
}

void GroupManager::onMessage(RecvFlow* flow, void* context, const uint8_t* bytes, uint32_t length, uint64_t, uint32_t)
{
    // Holds the manager until the dispatch returns, in case a handler drops the last other
    // reference to it.
    RefPtr<GroupManager> keep = keepAlive(this);
    switch (flow->kind()) {
    case JoinKind:
        onJoinMessage(flow, bytes, length);
        return;
    case ControlKind:
        if (context)
            neighborOf(context)->onControlMessage(bytes, length);
        return;
    case GroupMessageKind:
        if (context)
            neighborOf(context)->onGroupMessage(bytes, length);
        return;
    case ReplicationKind:
        if (context)
            neighborOf(context)->onReplicationMessage(bytes, length);
        return;
    case PostingControlKind:
        if (context)
            neighborOf(context)->onPostingControl(bytes, length);
        return;
    case PostingDataKind:
        if (context)
            neighborOf(context)->onPostingData(bytes, length);
        return;
    case StreamControlUnboundKind:
        if (context)
            neighborOf(context)->onStreamControlMessage(flow, bytes, length);
        return;
    case StreamControlKind:
        if (context)
            keepAlive(partnerOf(context))->onControlMessage(bytes, length);
        return;
    case StreamFragmentKind:
        if (context)
            keepAlive(partnerOf(context))->onFragmentMessage(bytes, length);
        return;
    default:
        return;
    }
}

void GroupManager::onJoinMessage(RecvFlow* flow, const uint8_t* bytes, uint32_t length)
{
    // The flow may be closed below, so a reference keeps it valid to the end of the call.
    RefPtr<RecvFlow> keepFlow = keepAlive(flow);
    Greeting greeting;
    bool readable = readGreeting(bytes, length, &greeting);
    // A greeting that names no target counts as addressed to this node. One that names another
    // node is still readable: the mismatch is passed to acceptNeighbor, which decides. A target
    // whose address cannot be derived makes the whole greeting unreadable.
    bool addressed = true;
    if (readable && greeting.target) {
        Uint256 targetAddress;
        readable = m_instance->cryptoAdapter()->groupAddressOf(greeting.target, greeting.targetLength, &targetAddress);
        addressed = readable && Uint256::equals(targetAddress, m_nearAddress);
    }
    RefPtr<Group> group;
    if (readable) {
        RefPtr<ByteBuffer> key = makeRef<ByteBuffer>();
        key->append(greeting.key, greeting.keyLength);
        group = keepAlive(findGroup(*key));
    }
    // The order matters: the proof is checked before acceptNeighbor, so a peer that fails it never
    // gets that far. An unreadable greeting or an unknown key leaves group null and ends here too.
    if (!group || !group->checkAuthorization(flow, greeting.proof, greeting.proofLength) || !group->acceptNeighbor(flow, addressed))
        flow->close();
}

void GroupManager::onRecvFlowClosed(RecvFlow* flow, void* context, int)
{
    if (!context)
        return;
    if (isPartnerKind(flow->kind())) {
        keepAlive(partnerOf(context))->close();
        return;
    }
    RefPtr<GroupNeighbor> neighbor = keepAlive(neighborOf(context));
    // Losing the control flow or a posting flow ends the neighbour. The other kinds only make it
    // drop that one flow or its replication state.
    switch (flow->kind()) {
    case ControlKind:
    case PostingControlKind:
    case PostingDataKind:
        neighbor->close();
        return;
    case GroupMessageKind:
        neighbor->forgetGroupMessageFlow(flow);
        return;
    case ReplicationKind:
        neighbor->onReplicationClosed();
        return;
    case StreamControlUnboundKind:
        neighbor->forgetStreamControlFlow(flow);
        return;
    default:
        return;
    }
}

bool GroupManager::onWritable(SendFlow* flow, void* context)
{
    // Partner flows get no writing done here, and testing them first keeps the neighbour cast
    // below valid.
    if (!context || isPartnerKind(flow->kind()))
        return false;
    RefPtr<GroupNeighbor> neighbor = keepAlive(neighborOf(context));
    if (flow->kind() == ControlKind)
        return neighbor->onControlWritable();
    if (flow->kind() == ReplicationKind)
        return neighbor->onReplicationWritable();
    return false;
}

void GroupManager::onSendFlowClosed(SendFlow* flow, void* context, uint64_t)
{
    if (!context)
        return;
    if (isPartnerKind(flow->kind())) {
        keepAlive(partnerOf(context))->close();
        return;
    }
    RefPtr<GroupNeighbor> neighbor = keepAlive(neighborOf(context));
    // Stricter than the receiving side: losing a group message or replication send flow also
    // closes the whole neighbour.
    switch (flow->kind()) {
    case ControlKind:
    case GroupMessageKind:
    case ReplicationKind:
    case PostingControlKind:
    case PostingDataKind:
        neighbor->close();
        return;
    default:
        return;
    }
}

} // namespace peer
