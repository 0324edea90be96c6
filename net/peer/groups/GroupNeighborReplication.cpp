/*
 * Trades numbered objects with one neighbour over a single flow each way, in the manner of choke
 * and interest protocols. Both sides tell which objects they have, and from that each derives
 * whether the other is interesting. Requests go out only while this side is interested and the
 * neighbour has unchoked it, and the replies feed the group and trigger further requests. Incoming
 * requests wait in a list and are served one at a time as the send flow becomes writable. On
 * closing, the receive flow may linger for objects already requested, and whatever does not come
 * is handed back to the group.
 */
#include "net/peer/engine/RecvFlow.h"
#include "net/peer/engine/RtmfpInstance.h"
#include "net/peer/engine/SendFlow.h"
#include "net/peer/groups/Group.h"
#include "net/peer/groups/GroupManager.h"
#include "net/peer/groups/GroupNeighbor.h"
#include "net/peer/groups/IndexSet.h"
#include "net/peer/support/IndexList.h"
#include "net/peer/support/ObjectSnapshots.h"
#include "net/peer/support/RangeSet.h"
#include "net/peer/support/Vlu.h"

namespace peer {

namespace {

constexpr uint32_t kReplicationPriority = 0;
// A closing neighbour's replication flow stays while it still delivers at least this.
constexpr double kSlowestUsefulRate = 128;

// Puts an index in its variable-length form, the start of each Request, Refusal and ObjectData
// body. For ObjectData the object's bytes follow directly after it.
RefPtr<ByteBuffer> numberBody(uint64_t number)
{
    RefPtr<ByteBuffer> body = makeRef<ByteBuffer>();
    appendVlu(body.get(), number);
    return body;
}

} // namespace

// The request holds its neighbour while the neighbour's pending list holds the request. That
// circle lasts until the request is taken off the list or the list is cleared.
ObjectRequest::ObjectRequest(GroupNeighbor* neighbor, uint64_t index)
    : m_neighbor(keepAlive(neighbor))
    , m_index(index)
{
}

ObjectRequest::~ObjectRequest() = default;

// Never opens the flow itself: without one it returns false and the message is dropped, so callers
// that need a flow call openReplication first.
bool GroupNeighbor::writeReplication(uint8_t type, const ByteBuffer* body)
{
    if (!m_replicationSend)
        return false;
    RefPtr<ByteBuffer> message = makeRef<ByteBuffer>();
    message->append(&type, 1);
    if (body)
        message->appendBuffer(body);
    return m_replicationSend->write(message->data(), message->length(), nullptr);
}

// Returns true only when this call opened the flow, so false also covers a flow that was open
// already.
bool GroupNeighbor::openReplication()
{
    if (m_replicationSend || isClosed() || !m_controlRecv)
        return false;
    SendFlow* flow = m_group->manager()->openFlow(GroupManager::ReplicationIndex, m_controlRecv.get(), nullptr, 0, kFlowCapacity,
        kReplicationPriority, this);
    if (!flow)
        return false;
    flow->setKind(GroupManager::ReplicationKind);
    m_replicationSend = RefPtr<SendFlow>(flow);
    // The first message carries the whole held set, which gives later Have and HaveNoLonger
    // changes something to build on.
    RefPtr<ByteBuffer> held = makeRef<ByteBuffer>();
    appendIndexSet(m_group->heldObjects(), held.get());
    writeReplication(Have, held.get());
    // Interest is stated even when there is none, so the flag and what the neighbour was told
    // agree from the start.
    bool interested = isInteresting();
    m_flags = uint16_t(interested ? m_flags | Interested : m_flags & ~Interested);
    writeReplication(interested ? InterestedMessage : NotInterested, nullptr);
    return true;
}

void GroupNeighbor::announceHave(uint64_t first, uint64_t last, bool added)
{
    // Opening the flow sends the full held set, so the single change is not sent as well. The
    // group's set must therefore already contain the change when this is called.
    if (!m_replicationSend) {
        openReplication();
        return;
    }
    RefPtr<ByteBuffer> change = makeRef<ByteBuffer>();
    if (appendIndexChange(first, last, change.get()))
        writeReplication(added ? Have : HaveNoLonger, change.get());
}

bool GroupNeighbor::isInteresting() const
{
    // The test works on a copy, so neither the neighbour's set nor the group's is altered.
    RefPtr<RangeSet> common = makeRef<RangeSet>();
    common->addAll(m_neighborObjects.get());
    common->intersectWith(&m_group->wantedObjects());
    return !common->isEmpty();
}

void GroupNeighbor::updateInterest(bool interested)
{
    if (interested == bool(m_flags & Interested))
        return;
    if (!m_replicationSend)
        openReplication();
    writeReplication(interested ? InterestedMessage : NotInterested, nullptr);
    m_flags = uint16_t(interested ? m_flags | Interested : m_flags & ~Interested);
}

// The argument is the value that the caller's change could lead to. A neighbour whose flag already
// has that value cannot be affected and is spared the set comparison.
void GroupNeighbor::reevaluateInterest(bool current)
{
    if (!m_replicationSend) {
        openReplication();
        return;
    }
    if (bool(m_flags & Interested) != current)
        updateInterest(isInteresting());
}

void GroupNeighbor::unchoke()
{
    if (m_flags & UnchokedByUs)
        return;
    // The flow has to exist before Unchoke can be written. If it is already open this call does
    // nothing.
    openReplication();
    writeReplication(Unchoke, nullptr);
    m_flags |= UnchokedByUs;
    m_refusals = 0;
}

void GroupNeighbor::choke()
{
    if (!(m_flags & UnchokedByUs))
        return;
    // Choke is written ahead of the refusals, so the neighbour is told to stop asking before it
    // learns that its waiting requests have failed.
    writeReplication(Choke, nullptr);
    m_flags &= ~UnchokedByUs;
    for (const RefPtr<ObjectRequest>& request : snapshotOf<ObjectRequest>(*m_pendingRequests)) {
        // The mark shows anyone still holding the request that it has had its reply.
        request->answered = true;
        writeReplication(Refusal, numberBody(request->index()).get());
    }
    m_pendingRequests->clear();
}

void GroupNeighbor::requestObjects()
{
    RefPtr<GroupNeighbor> keep = keepAlive(this);
    auto mayRequest = [this] {
        return (m_flags & UnchokedByNeighbor) && (m_flags & Interested) && !isClosed() && m_replicationSend
            && !m_group->isClosed() && m_requested->valueCount() <= kMostRequestsOutstanding;
    };
    if (!mayRequest())
        return;
    m_group->refreshAvailability();
    // What remains is wanted, not yet requested from anyone, and present at this neighbour. With 1
    // to 10 wanted, 3 to 5 requested and a neighbour having 4 to 8, the candidates are 6 to 8.
    RefPtr<RangeSet> candidates = makeRef<RangeSet>();
    candidates->addAll(&m_group->wantedObjects());
    candidates->subtract(&m_group->requestedObjects());
    candidates->intersectWith(m_neighborObjects.get());
    // The conditions are tested again on each pass, because the listener called below may close
    // the group or the neighbour, and each request adds to the outstanding count.
    while (!candidates->isEmpty() && mayRequest()) {
        uint64_t index = m_group->chooseObject(*candidates);
        // Taking the index out first guarantees that the loop ends, whether the object is
        // requested, declined or fails to be written.
        candidates->removeValue(index);
        GroupEventListener* listener = m_group->listener();
        if (listener && !listener->onFetchStart(m_group, m_group->attachment(), index)) {
            // Not fetched now means not wanted any more.
            m_group->updateWanted(index, index, false);
            continue;
        }
        // An index is recorded only once its request is written. The neighbour's set matches
        // replies to requests, and the group's set keeps other neighbours from asking for the same
        // object.
        if (writeReplication(Request, numberBody(index).get())) {
            m_requested->addValue(index);
            m_group->requestedObjects().addValue(index);
        }
    }
}

// Answers the request being served. Asking for another writable call is what brings the next
// pending request forward.
void GroupNeighbor::sendObject(uint64_t index, const uint8_t* bytes, uint32_t length)
{
    RefPtr<ByteBuffer> body = numberBody(index);
    body->append(bytes, length);
    if (writeReplication(ObjectData, body.get()))
        m_replicationSend->requestWritable();
    m_flags &= ~Serving;
}

// The counter is compared before it is raised: with a limit of two, the first two refusals compare
// 0 and 1 and pass, and the third compares 2 and chokes. Choking a neighbour that is already
// choked does nothing.
void GroupNeighbor::refuseRequest(uint64_t index)
{
    writeReplication(Refusal, numberBody(index).get());
    // More than two refusals since the last unchoke: the neighbour keeps asking for what this
    // node will not give, and is choked.
    if (m_refusals++ >= kRefusalsBeforeChoke)
        choke();
    m_flags &= ~Serving;
    if (m_replicationSend)
        m_replicationSend->requestWritable();
}

void GroupNeighbor::onReplicationMessage(const uint8_t* bytes, uint32_t length)
{
    RefPtr<GroupNeighbor> keep = keepAlive(this);
    // A closed neighbour still takes the answers to its requests while its replication flow
    // lingers; nothing else.
    if (!length || (isClosed() && bytes[0] != ObjectData && bytes[0] != Refusal))
        return;
    const uint8_t* body = bytes + 1;
    const uint8_t* end = bytes + length;
    uint64_t index = 0;
    switch (bytes[0]) {
    case Have:
    case HaveNoLonger: {
        RefPtr<RangeSet> change = makeRef<RangeSet>();
        // A set that cannot be read is dropped whole, before anything has changed.
        if (!readIndexSet(body, end, change.get()))
            return;
        bool added = bytes[0] == Have;
        if (added)
            m_neighborObjects->addAll(change.get());
        else
            m_neighborObjects->subtract(change.get());
        // New objects can only create interest and lost ones can only end it. A Have from a
        // neighbour that is already interesting therefore needs no new comparison.
        bool interested = m_flags & Interested;
        if (added != interested)
            updateInterest(isInteresting());
        requestObjects();
        return;
    }
    case InterestedMessage:
        m_flags |= NeighborInterested;
        return;
    case NotInterested:
        m_flags &= ~NeighborInterested;
        return;
    case Choke:
        // Requests already sent stay in the requested set, since data or a refusal may still
        // arrive for them.
        m_flags &= ~UnchokedByNeighbor;
        return;
    case Unchoke:
        m_flags |= UnchokedByNeighbor;
        requestObjects();
        return;
    default:
        break;
    }
    // The types below start with an index. A size of zero means none could be read, and otherwise
    // it tells where the object's bytes begin.
    size_t size = vluDecode(body, &index, end);
    if (!size)
        return;
    switch (bytes[0]) {
    case ObjectData:
        // Data nobody asked this neighbour for is ignored, as is a second copy, because the first
        // one removed the index.
        if (!m_requested->contains(index))
            return;
        m_requested->removeValue(index);
        m_group->deliverObject(index, body + size, uint32_t(end - body - size));
        requestObjects();
        return;
    case Refusal:
        if (!m_requested->contains(index))
            return;
        m_requested->removeValue(index);
        m_group->fetchFailed(index, this);
        return;
    case Request:
        if (!(m_flags & UnchokedByUs)) {
            refuseRequest(index);
            return;
        }
        m_pendingRequests->append(makeRef<ObjectRequest>(this, index).get());
        // While a request is being served, its answer will ask for the writable call, so none is
        // needed here.
        if (!(m_flags & Serving) && m_replicationSend)
            m_replicationSend->requestWritable();
        return;
    default:
        return;
    }
}

bool GroupNeighbor::onReplicationWritable()
{
    RefPtr<GroupNeighbor> keep = keepAlive(this);
    if (!m_pendingRequests->count()) {
        m_flags &= ~Serving;
        return false;
    }
    RefPtr<ObjectRequest> request = keepAlive(itemAs<ObjectRequest>(m_pendingRequests->first()));
    // The request leaves the list before it is served, so a choke during serving does not refuse
    // it a second time. The local reference keeps it alive from here on.
    m_pendingRequests->removeFirst();
    m_flags |= Serving;
    m_group->serveRequest(request.get());
    // The group may answer during the call or later. Until it does, Serving stays set and no other
    // request is started; sendObject or refuseRequest clears it.
    if (!request->answered)
        return false;
    m_flags &= ~Serving;
    return true;
}

void GroupNeighbor::handBackRequests()
{
    RefPtr<RangeSet> outstanding = makeRef<RangeSet>();
    // The set is copied and emptied before the group hears of any failure, since its reaction may
    // reach this neighbour again. Clearing the unchoke flag keeps the same objects from being
    // requested here once more.
    outstanding->addAll(m_requested.get());
    m_requested->clear();
    m_flags &= ~UnchokedByNeighbor;
    outstanding->forEachValue(
        [](uint64_t index, void* data) {
            auto* self = static_cast<GroupNeighbor*>(data);
            self->m_group->fetchFailed(index, nullptr);
            return true;
        },
        this);
}

void GroupNeighbor::onReplicationClosed()
{
    RefPtr<GroupNeighbor> keep = keepAlive(this);
    // The receive flow is gone already, so its member is emptied before close, leaving
    // closeReplication nothing to wait on.
    m_replicationRecv = RefPtr<RecvFlow>();
    close();
    handBackRequests();
}

void GroupNeighbor::closeReplication()
{
    if (RefPtr<SendFlow> flow = std::move(m_replicationSend)) {
        flow->setContext(nullptr);
        flow->close();
    }
    m_pendingRequests->clear();
    RefPtr<RecvFlow> receiving = m_replicationRecv;
    if (!receiving || !receiving->isOpen())
        return;
    // With nothing outstanding there is no reason to linger, so the receive flow closes at once.
    if (m_requested->isEmpty()) {
        receiving->setContext(nullptr);
        receiving->close();
        m_replicationRecv = RefPtr<RecvFlow>();
        return;
    }
    // Objects still on their way may keep coming for a while.
    // The alarm holds the closed neighbour, whose flow still names it, until it ends; the
    // neighbour does not hold the alarm, so nothing keeps the two alive but the alarm list.
    RefPtr<GroupNeighbor> self = keepAlive(this);
    RefCounted::release(m_group->instance()->scheduleAlarm(int32_t(kReplicationGrace), 0, [self](TaskAlarm* alarm, uint64_t) {
        self->onReplicationGrace(alarm);
    }));
}

void GroupNeighbor::onReplicationGrace(TaskAlarm* alarm)
{
    RefPtr<GroupNeighbor> keep = keepAlive(this);
    RecvFlow* flow = m_replicationRecv.get();
    // The flow earns another period only if it is open, still owes objects and is fast enough. A
    // rate of 128 stays and 127 does not.
    if (flow && flow->isOpen() && !m_requested->isEmpty() && flow->byteRate() >= kSlowestUsefulRate) {
        alarm->reschedule(int32_t(kReplicationGrace));
        return;
    }
    if (flow) {
        flow->setContext(nullptr);
        flow->close();
    }
    m_replicationRecv = RefPtr<RecvFlow>();
    // Objects that did not arrive return to the group, which can then get them elsewhere.
    // Cancelling the alarm afterwards ends its hold on this neighbour.
    handBackRequests();
    alarm->cancel();
}

double GroupNeighbor::replicationSendRate() const
{
    return m_replicationSend ? m_replicationSend->byteRate() : 0;
}

// A closed neighbour can still report a rate here while its receive flow lingers.
double GroupNeighbor::replicationReceiveRate() const
{
    return m_replicationRecv ? m_replicationRecv->byteRate() : 0;
}

} // namespace peer
