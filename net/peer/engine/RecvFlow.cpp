/*
 * Takes in one flow's fragments, rebuilds messages for the listener and writes the flow's
 * acknowledgements. onFragment() tracks sequence numbers in two parts: all up to m_cumulative are
 * settled, and m_received holds those that arrived beyond a gap. Payload goes through store() into
 * a buffer sorted by sequence, from which deliver() and tryRun() take finished messages; a whole
 * message that can go at once skips the buffer. offer() and accept() come first, since only an
 * open flow stores or delivers. The delivering methods hold a reference to the flow, as a listener
 * may drop it.
 */
#include "net/peer/engine/RecvFlow.h"

#include "net/peer/engine/FlowMetadata.h"
#include "net/peer/engine/SendFlow.h"
#include "net/peer/engine/Session.h"
#include "net/peer/support/ObjectSnapshots.h"
#include "net/peer/support/RangeSet.h"
#include "net/peer/support/Vlu.h"

#include <cstring>
#include <utility>

namespace peer {

namespace {

// Milliseconds a complete flow stays with its session, so that late repeats of its fragments still
// find it.
constexpr int32_t kCompleteLinger = 120000;
// Sequence numbers further ahead of the cumulative number than this, and fragments that would
// open more out-of-order ranges than this, are dropped unacknowledged: a sender cannot make the
// receiver keep unbounded state.
constexpr uint64_t kSequenceWindow = 65536;
constexpr int32_t kMaximumRanges = 1024;
// Past its capacity a receiver still takes the next fragment in sequence, up to this much more:
// a message larger than the capacity can then complete, one advertised block at a time.
constexpr uint64_t kInSequenceSlack = 16u << 20;
constexpr uint32_t kRangePairRoom = 2 * kVluMaxSize;

} // namespace

// One received fragment in the reassembly buffer. Fragments with consecutive numbers form runs;
// the run's ends know each other and its first fragment keeps the run's length.
class RecvFragment : public RefCounted {
public:
    ByteBuffer payload;
    uint64_t sequence { 0 };
    // first is kept right only on a run's last fragment, and last only on its first; those in
    // between go stale as the run grows.
    int32_t first { -1 };
    int32_t last { -1 };
    uint32_t runLength { 0 };
    bool begins { false };
    bool ends { false };
    bool abandoned { false };
    bool complete { false };
};

namespace {

int32_t bufferedSize(const void* item)
{
    return int32_t(static_cast<const RecvFragment*>(static_cast<const RefCounted*>(item))->payload.length());
}

} // namespace

RecvFlow::RecvFlow(Session* session, uint64_t flowId, SendFlow* associated, FlowMetadata* metadata, bool ownsMetadata)
    : Flow(session->instance())
    , m_metadata(metadata)
    , m_flowId(flowId)
    , m_received(new RangeSet)
    , m_buffer(new SizedList(bufferedSize, retainListItem, releaseListItem))
    , m_associated(associated)
    , m_flags(uint8_t(NewFlag | (ownsMetadata ? OwnsMetadata : 0)))
{
    setSession(session);
    RefCounted::retain(m_associated);
}

RecvFlow::~RecvFlow()
{
    // The alarm callbacks hold a bare this, so the alarms must be cancelled before the flow goes.
    for (TaskAlarm* alarm : { m_exceptionAlarm, m_lingerAlarm }) {
        if (alarm)
            alarm->cancel();
        RefCounted::release(alarm);
    }
    RefCounted::release(m_associated);
    RefCounted::release(m_received);
    RefCounted::release(m_buffer);
    if (m_metadata && (m_flags & OwnsMetadata))
        instance()->metadataCodec()->dispose(m_metadata);
}

RecvFragment* RecvFlow::fragmentAt(int32_t handle) const
{
    void* item = handle > 0 ? m_buffer->itemAt(handle) : nullptr;
    return item ? itemAs<RecvFragment>(item) : nullptr;
}

SendFlow* RecvFlow::associatedSendFlow() const
{
    return m_associated && m_associated->isOpen() ? m_associated : nullptr;
}

uint32_t RecvFlow::bufferedBytes() const
{
    return uint32_t(m_buffer->total());
}

void RecvFlow::offer()
{
    RefPtr<RecvFlow> keep = keepAlive(this);
    listener()->onRecvFlow(this);
    // A flow the listener did not accept is closed here, and its acks then carry the refusal
    // through writeAck().
    if (!isOpen())
        close();
}

bool RecvFlow::accept(uint32_t capacity, void* context, ReceiveOrder order)
{
    // The flag is cleared on acceptance, so a second call is refused and close() can tell an
    // accepted flow from a refused one.
    if (!(m_flags & NewFlag))
        return false;
    m_flags &= ~NewFlag;
    m_capacity = capacity;
    setContext(context);
    m_order = order;
    m_flags |= OpenFlag;
    return true;
}

bool RecvFlow::setReceiveOrder(ReceiveOrder order)
{
    if (!isOpen())
        return false;
    if (order != m_order) {
        m_order = order;
        // Messages held so far may be due under the new order. Posting the step keeps the listener
        // from being called inside this call.
        instance()->postStep(ContinuationStep::RecvFlowDeliver, this);
    }
    return true;
}

void RecvFlow::close()
{
    if (m_flags & ClosedFlag)
        return;
    bool accepted = !(m_flags & NewFlag);
    m_flags &= ~OpenFlag;
    m_flags |= ClosedFlag;
    m_exceptionCode = 0;
    Session* owner = session();
    // The alarm that repeats the exception is needed only for an accepted flow that still lacks
    // data and has an open session to send on.
    if (!accepted || isComplete() || !owner || owner->state() != Session::Open)
        return;
    m_flags &= ~SenderActiveAfterClose;
    m_exceptionAlarm = instance()->scheduleAlarm(0, int32_t(owner->erto()), [this](TaskAlarm* alarm, uint64_t now) { onExceptionAlarm(alarm); });
}

void RecvFlow::onExceptionAlarm(TaskAlarm* alarm)
{
    Session* owner = session();
    if (!owner || owner->state() != Session::Open || isComplete()) {
        alarm->cancel();
        return;
    }
    // Fragments that came since the last alarm had acks made urgent, and writeAck() puts the
    // exception in front of those. A separate chunk is sent only when the sender was quiet. With
    // an erto of 300 the next check is 600 ms away.
    if (m_flags & SenderActiveAfterClose) {
        m_flags &= ~SenderActiveAfterClose;
        alarm->setDue(instance()->now() + 2 * uint64_t(owner->erto()));
        return;
    }
    uint8_t body[2 * kVluMaxSize];
    size_t length = vluEncode(m_flowId, body);
    length += vluEncode(m_exceptionCode, body + length);
    owner->sendChunk(Session::FlowExceptionChunk, body, uint32_t(length));
    alarm->setDue(instance()->now() + 2 * uint64_t(owner->erto()));
    owner->armRetransmitTimer();
}

void RecvFlow::onAddressChanged()
{
    if (isOpen())
        listener()->onRecvFlowAddressChanged(this, context());
}

void RecvFlow::onSessionClosing()
{
    RefPtr<RecvFlow> keep = keepAlive(this);
    if (m_lingerAlarm)
        m_lingerAlarm->cancel();
    if (!isOpen())
        return;
    // Closing before the call means the listener finds the flow closed and no second end is
    // reported.
    close();
    listener()->onRecvFlowClosed(this, context(), InstanceListener::SessionClosed);
}

bool RecvFlow::onFragment(const uint8_t* payload, uint32_t length, uint8_t flags, uint64_t sequence, uint64_t forward, uint64_t now)
{
    RefPtr<RecvFlow> keep = keepAlive(this);
    Session* owner = session();
    // With a gap open, or at most one block advertised, the sender may be held up until it sees an
    // ack.
    if (!m_received->isEmpty() || m_blocksAdvertised <= 1)
        owner->makeAcksUrgent();
    if ((m_flags & FinalReceived) && sequence > m_finalSequence)
        return false;
    bool duplicate = sequence <= m_cumulative || m_received->contains(sequence);
    bool abandoned = flags & SendFragment::Abandon;
    bool final = flags & SendFragment::Final;
    if (duplicate) {
        // A repeat suggests that the earlier ack did not reach the sender.
        owner->makeAcksUrgent();
    } else {
        // An abandoned fragment that is not final is neither stored nor counted as received;
        // m_cumulative passes its number when forward does.
        bool stored = isOpen() && !(abandoned && !final);
        // With 10 cumulative and 12-13 received, 15 opens a range, while 14 extends one and 11 is
        // the next in sequence.
        bool opensRange = !m_received->contains(sequence - 1) && !m_received->contains(sequence + 1) && sequence != m_cumulative + 1;
        // With a capacity of 65536 and 65000 bytes held, a 1000-byte fragment is dropped unless it
        // is the next in sequence.
        uint64_t room = sequence == m_cumulative + 1 ? uint64_t(m_capacity) + kInSequenceSlack : m_capacity;
        // The subtraction cannot wrap, as numbers up to m_cumulative were sorted out as
        // duplicates.
        if (sequence - m_cumulative > kSequenceWindow || (opensRange && m_received->rangeCount() >= kMaximumRanges)
            || (stored && uint64_t(bufferedBytes()) + length > room))
            return false;
        int32_t hint = -1;
        // A fragment holding a whole message that would go as soon as it is stored is not
        // stored: it is passed from the packet once what comes before it has gone (as it
        // arrives, or in sequence with nothing held before it).
        bool whole = stored && !abandoned && !(flags & SendFragment::FragmentMask)
            && (m_order == ReceiveOrder::AsArrived || (m_order == ReceiveOrder::InSequence && !m_buffer->count()));
        if (!(abandoned && !final)) {
            m_received->addValue(sequence);
            recordProgress(length, 1, 0, uint32_t(now));
            if (stored && !whole)
                hint = store(payload, length, flags, sequence);
        }
        if (forward > m_cumulative) {
            // The sender has given up on what is missing up to forward. With 10 cumulative,
            // forward 15 and 12-13 received, 5 - 2 = 3 numbers count as lost: 11, 14 and 15.
            uint64_t missing = forward - m_cumulative;
            std::pair<uint64_t, uint64_t*> walk(forward, &missing);
            m_received->forEachRange(
                [](uint64_t first, uint64_t last, void* data) {
                    auto* walk = static_cast<std::pair<uint64_t, uint64_t*>*>(data);
                    uint64_t top = last < walk->first ? last : walk->first;
                    if (first <= top)
                        *walk->second -= top - first + 1;
                    return first <= walk->first;
                },
                &walk);
            if (missing)
                recordProgress(0, 0, missing, uint32_t(now));
            m_cumulative = forward;
        }
        // Ranges now covered must go first, so that the lowest one left can be tested for touching
        // m_cumulative. At 15 with 12-13 and 16-18 held, 12-13 is dropped and m_cumulative moves
        // to 18.
        if (m_received->lowest() <= m_cumulative && !m_received->isEmpty())
            m_received->remove(0, m_cumulative);
        if (!m_received->isEmpty() && m_received->lowest() == m_cumulative + 1) {
            m_cumulative = m_received->firstRange()->last;
            m_received->remove(0, m_cumulative);
        }
        if (final && !(m_flags & FinalReceived)) {
            m_flags |= FinalReceived;
            m_finalSequence = sequence;
            owner->makeAcksUrgent();
        }
        // No range left above m_cumulative means no gap remains before the final fragment. The
        // Complete flag makes the linger alarm and releaseUse() happen once.
        if (m_received->isEmpty() && (m_flags & FinalReceived) && !isComplete()) {
            m_flags |= Complete;
            m_lingerAlarm = instance()->scheduleAlarm(kCompleteLinger, 0, [this](TaskAlarm*, uint64_t) {
                RefPtr<RecvFlow> keep = keepAlive(this);
                if (Session* owner = session())
                    owner->removeRecvFlow(m_flowId, this);
            });
            owner->releaseUse();
        }
        // In sequence, the message goes at once only once every earlier one has arrived.
        if (whole && m_order == ReceiveOrder::InSequence && sequence > m_cumulative) {
            // The room check has already counted these bytes, since a whole message is also a
            // stored one.
            whole = false;
            hint = store(payload, length, flags, sequence);
        }
        // A closed flow keeps its numbers up to date but takes no payload; it only notes for
        // onExceptionAlarm() that the sender is still active.
        if (isOpen() && whole)
            deliverWhole(payload, length, sequence);
        else if (isOpen())
            deliver(hint);
        else if (m_flags & ClosedFlag)
            m_flags |= SenderActiveAfterClose;
    }
    // isOpen() is asked again because the listener may have closed the flow during delivery.
    if (!m_received->isEmpty() || !isOpen())
        owner->makeAcksUrgent();
    return true;
}

int32_t RecvFlow::store(const uint8_t* payload, uint32_t length, uint8_t flags, uint64_t sequence)
{
    auto* fragment = new RecvFragment;
    fragment->payload.append(payload, length);
    fragment->sequence = sequence;
    uint8_t control = flags & SendFragment::FragmentMask;
    fragment->abandoned = flags & SendFragment::Abandon;
    // An abandoned fragment counts as a message of its own, so it does not look for neighbours to
    // join; tryRun() removes it without telling the listener.
    fragment->begins = fragment->abandoned || control == 0 || control == SendFragment::FirstFragment;
    fragment->ends = fragment->abandoned || control == 0 || control == SendFragment::LastFragment;
    fragment->runLength = length;
    int32_t after = m_buffer->previous(IndexList::kHead);
    while (after > 0 && fragmentAt(after)->sequence > sequence)
        after = m_buffer->previous(after);
    int32_t handle = m_buffer->insertAfter(static_cast<RefCounted*>(fragment), after > 0 ? after : IndexList::kHead);
    RefCounted::release(fragment);
    if (handle < 0)
        return -1;
    fragment->first = fragment->last = handle;
    fragment->complete = fragment->begins && fragment->ends;
    // Joins two neighbouring runs by updating only their outer ends, whatever their length. If 5
    // begins a message, 7 ends it and 6 arrives last, 6 joins 5, then 7 joins both, and the head
    // at 5 becomes complete.
    auto join = [this](int32_t leftFirst, int32_t rightFirst) {
        RecvFragment* head = fragmentAt(leftFirst);
        RecvFragment* right = fragmentAt(rightFirst);
        RecvFragment* tail = fragmentAt(right->last);
        head->last = right->last;
        tail->first = leftFirst;
        head->runLength += right->runLength;
        head->complete = head->begins && tail->ends;
        return leftFirst;
    };
    int32_t runFirst = handle;
    RecvFragment* previous = fragmentAt(m_buffer->previous(handle));
    if (!fragment->begins && previous && previous->sequence + 1 == sequence)
        runFirst = join(previous->first, handle);
    RecvFragment* next = fragmentAt(m_buffer->next(handle));
    if (!fragment->ends && next && next->sequence == sequence + 1 && next->first == m_buffer->next(handle))
        runFirst = join(runFirst, m_buffer->next(handle));
    // The handle of a finished run becomes the hint for deliver(); -1 means that the message still
    // lacks a part.
    return fragmentAt(runFirst)->complete ? runFirst : -1;
}

void RecvFlow::discardRun(int32_t first, int32_t last)
{
    for (int32_t handle = first; handle > 0;) {
        int32_t following = handle == last ? -1 : m_buffer->next(handle);
        m_buffer->removeAt(handle);
        handle = following;
    }
}

// Takes out the run that starts at the handle, by delivering or discarding it. True means the
// buffer shrank, so the loops that call this until it fails come to an end.
bool RecvFlow::tryRun(int32_t first, bool)
{
    if (m_order == ReceiveOrder::Held)
        return false;
    RecvFragment* head = fragmentAt(first);
    if (!head || head->first != first)
        return false;
    int32_t lastHandle = head->last;
    RecvFragment* tail = fragmentAt(lastHandle);
    if (!head->complete) {
        // The number after the tail is already settled and did not join, so the run can never be
        // finished. With 9 cumulative an unfinished run 5-7 goes, but 8-9 stays, as 10 may still
        // continue it.
        if (tail->sequence < m_cumulative) {
            discardRun(first, lastHandle);
            return true;
        }
        return false;
    }
    if (head->sequence > m_cumulative && m_order != ReceiveOrder::AsArrived)
        return false;
    RefPtr<RecvFlow> keep = keepAlive(this);
    if (first == lastHandle) {
        RefPtr<RecvFragment> whole = keepAlive(head);
        // Removed before the listener runs, so a nested delivery cannot pass it on twice; the
        // reference keeps the payload alive meanwhile.
        m_buffer->removeAt(first);
        if (!whole->abandoned)
            listener()->onMessage(this, context(), whole->payload.data(), whole->payload.length(), whole->sequence, 1);
        return true;
    }
    ByteBuffer& scratch = instance()->scratch();
    if (!scratch.setLength(head->runLength))
        return false;
    // Copied out now, because the loop removes the head from the buffer and may free it.
    uint64_t firstSequence = head->sequence;
    uint32_t expected = head->runLength;
    uint32_t copied = 0;
    uint32_t count = 0;
    bool consistent = true;
    for (int32_t handle = first; handle > 0;) {
        RecvFragment* fragment = fragmentAt(handle);
        int32_t following = handle == lastHandle ? -1 : m_buffer->next(handle);
        uint32_t length = fragment->payload.length();
        // A run that does not fit its recorded length is still removed in full but not delivered,
        // and nothing is written past the scratch buffer.
        if (fragment->abandoned || length > expected - copied)
            consistent = false;
        else
            std::memcpy(scratch.data() + copied, fragment->payload.data(), length);
        copied += consistent ? length : 0;
        ++count;
        m_buffer->removeAt(handle);
        handle = following;
    }
    if (consistent && copied == expected)
        listener()->onMessage(this, context(), scratch.data(), expected, firstSequence, count);
    return true;
}

void RecvFlow::deliver(int32_t hint)
{
    RefPtr<RecvFlow> keep = keepAlive(this);
    while (isOpen() && m_buffer->count() && tryRun(m_buffer->next(IndexList::kHead), true)) {
    }
    // Under AsArrived the run just finished may lie behind an unfinished one at which the loop
    // stopped. The listener may have changed the buffer, so the handle is checked first.
    if (hint > 0 && isOpen() && m_buffer->isValid(hint))
        tryRun(hint, false);
    if (isOpen() && isComplete() && !m_buffer->count()) {
        close();
        listener()->onRecvFlowClosed(this, context(), InstanceListener::FinalDelivered);
    }
}

void RecvFlow::deliverWhole(const uint8_t* payload, uint32_t length, uint64_t sequence)
{
    RefPtr<RecvFlow> keep = keepAlive(this);
    // Finished messages at the front go before this one, and the listener may close the flow
    // during that.
    while (isOpen() && m_buffer->count() && tryRun(m_buffer->next(IndexList::kHead), true)) {
    }
    if (isOpen())
        listener()->onMessage(this, context(), payload, length, sequence, 1);
    if (isOpen() && isComplete() && !m_buffer->count()) {
        close();
        listener()->onRecvFlowClosed(this, context(), InstanceListener::FinalDelivered);
    }
}

void RecvFlow::runDeliver()
{
    RefPtr<RecvFlow> keep = keepAlive(this);
    uint32_t before = bufferedBytes();
    deliver(-1);
    Session* owner = session();
    // Delivery freed room, so an ack is scheduled to tell the sender of the larger window.
    if (owner && bufferedBytes() != before) {
        owner->makeAcksUrgent();
        owner->scheduleAck(this);
    }
}

bool RecvFlow::writeAck()
{
    RtmfpInstance* owner = instance();
    if (!isOpen() && !isComplete()) {
        if (!owner->beginChunk(Session::FlowExceptionChunk) || !owner->appendVluToChunk(m_flowId)
            || !owner->appendVluToChunk(m_exceptionCode)) {
            owner->dropChunk();
            return false;
        }
    }
    // Capacity in blocks of 1024 bytes, rounded up; above 0xfffffc00 adding 1023 would overflow 32
    // bits. 65536 gives 64 blocks, and with 10000 bytes held 9 are used and 55 advertised.
    uint32_t blocks = m_capacity > 0xfffffc00 ? 0x3fffff : (m_capacity + 1023) / 1024;
    uint32_t used = bufferedBytes() / 1024;
    // A full buffer still advertises one block, which lets the next fragment in sequence come and
    // finish a large message. Zero capacity or a full held flow advertises none.
    uint32_t advertised = blocks > used ? blocks - used : (!blocks || m_order == ReceiveOrder::Held ? 0 : 1);
    if (!owner->beginChunk(Session::RangeAckChunk) || !owner->appendVluToChunk(m_flowId) || !owner->appendVluToChunk(advertised)
        || !owner->appendVluToChunk(m_cumulative)) {
        owner->dropChunk();
        return false;
    }
    // As many ranges as the packet holds: fewer ranges still acknowledge correctly.
    uint64_t previous = m_cumulative;
    std::pair<RtmfpInstance*, uint64_t*> walk(owner, &previous);
    m_received->forEachRange(
        [](uint64_t first, uint64_t last, void* data) {
            auto* walk = static_cast<std::pair<RtmfpInstance*, uint64_t*>*>(data);
            RtmfpInstance* owner = walk->first;
            if (owner->payloadLimit() - owner->packetLength() < kRangePairRoom)
                return false;
            // At least one number is missing before each range, so the gap is sent less one. After
            // 10, the range 13-15 is written as 13 - 10 - 2 = 1 and 15 - 13 = 2.
            owner->appendVluToChunk(first - *walk->second - 2);
            owner->appendVluToChunk(last - first);
            *walk->second = last;
            return true;
        },
        &walk);
    // onFragment() reads this to hurry acks while the window is nearly shut.
    m_blocksAdvertised = advertised;
    return true;
}

} // namespace peer
