/*
 * Carries one stream's messages to and from one neighbour and remembers what each side told the
 * other. Incoming control messages update the neighbour's ranges, push mask and window start,
 * which holds, wantsPush and sendAvailability then consult for the stream. The control flow must
 * be open before availability, masks or requests go out, and the neighbour's control flow must be
 * bound before fragments do. Closing is final: it ends the flows and takes the partner out of the
 * stream's records.
 */
#include "net/peer/groups/MulticastPartner.h"

#include "net/peer/engine/RecvFlow.h"
#include "net/peer/engine/SendFlow.h"
#include "net/peer/groups/Group.h"
#include "net/peer/groups/GroupManager.h"
#include "net/peer/groups/GroupNeighbor.h"
#include "net/peer/groups/MulticastStream.h"
#include "net/peer/groups/MulticastStreamWire.h"
#include "net/peer/support/BitArray.h"
#include "net/peer/support/ByteBuffer.h"
#include "net/peer/support/ObjectSnapshots.h"
#include "net/peer/support/RangeSet.h"

#include <algorithm>

namespace peer {

namespace {

// Sequence numbers fall into eight classes by their remainder, one mask bit for each.
constexpr uint32_t kPushRequestBits = 8;

// A flow not opened yet counts as zero, so the stream can add up the rates of all its partners
// without asking which flows exist.
double rateOf(const Flow* flow)
{
    return flow ? flow->byteRate() : 0;
}

void closeFlow(Flow* flow)
{
    if (!flow)
        return;
    // Cleared before closing, so that the flow no longer names the partner, which may be gone
    // before the flow is.
    flow->setContext(nullptr);
    flow->close();
}

} // namespace

// The partner holds a reference to the stream, whose partner map holds one back; close breaks that
// circle through forgetPartner.
MulticastPartner::MulticastPartner(MulticastStream* stream, GroupNeighbor* neighbor)
    : m_stream(keepAlive(stream))
    , m_neighbor(keepAlive(neighbor))
    , m_slot(stream->takePartnerSlot())
    , m_pushRequestMask(makeRef<BitArray>(kPushRequestBits))
    , m_recordedAvailability(std::make_unique<MulticastNumberRanges>())
{
}

MulticastPartner::~MulticastPartner()
{
    // Its bits left the stream's records when it closed.
    m_stream->releasePartnerSlot(m_slot);
}

bool MulticastPartner::openControl()
{
    if (m_controlSend)
        return true;
    if (m_closed || !m_neighbor->controlRecvFlow())
        return false;
    // Fetched before the flow is opened: a stream without an ID yet has no descriptor, and no flow
    // is then left open lacking its first message.
    const ByteBuffer* descriptor = m_stream->descriptor();
    if (!descriptor)
        return false;
    GroupManager* manager = m_stream->group()->manager();
    SendFlow* flow = manager->openFlow(GroupManager::StreamControlIndex, m_neighbor->controlRecvFlow(), nullptr, 0,
        kControlCapacity, kPriority, this);
    if (!flow)
        return false;
    m_controlSend = RefPtr<SendFlow>(flow);
    flow->setKind(GroupManager::StreamControlKind);
    flow->setRateWindow(m_stream->partnerRateWindow());
    // When only this write fails, the flow is already stored; the stream closes the partner on
    // false, and the flow with it.
    return flow->write(descriptor->data(), descriptor->length(), nullptr);
}

void MulticastPartner::bindControl(RecvFlow* flow)
{
    if (!flow)
        return;
    // Binding the flow already bound changes nothing, while a different one, or one that comes
    // after close, is closed.
    if (m_controlRecv || m_closed) {
        if (flow != m_controlRecv.get())
            closeFlow(flow);
        return;
    }
    m_controlRecv = keepAlive(flow);
    flow->setKind(GroupManager::StreamControlKind);
    flow->setContext(this);
    flow->setRateWindow(m_stream->partnerRateWindow());
}

void MulticastPartner::takeFragmentFlow(RecvFlow* flow)
{
    if (!flow || m_fragmentRecv || m_closed || m_stream->isClosed())
        return;
    // Arrival order will do, since each fragment carries its own sequence number and a lost one
    // then does not hold up those behind it.
    if (!flow->accept(kFragmentReceiveCapacity, this, ReceiveOrder::AsArrived))
        return;
    flow->setKind(GroupManager::StreamFragmentKind);
    flow->setRateWindow(m_stream->partnerRateWindow());
    m_fragmentRecv = keepAlive(flow);
}

void MulticastPartner::close()
{
    if (m_closed)
        return;
    // Forgetting the partner drops the stream's reference, which may be the last one.
    RefPtr<MulticastPartner> keep = keepAlive(this);
    // Set before the flows close, so that a call coming back in returns at once. The flow pointers
    // stay set afterwards, which is why the send methods test this flag as well as the pointer.
    m_closed = true;
    closeFlow(m_controlSend.get());
    closeFlow(m_controlRecv.get());
    closeFlow(m_fragmentSend.get());
    closeFlow(m_fragmentRecv.get());
    m_stream->forgetPartner(this);
}

void MulticastPartner::onControlMessage(const uint8_t* bytes, uint32_t length)
{
    if (m_closed || !length)
        return;
    // Handling a message can end in the stream closing this partner, so it is kept alive until the
    // call returns.
    RefPtr<MulticastPartner> keep = keepAlive(this);
    const uint8_t* body = bytes + 1;
    uint32_t bodyLength = length - 1;
    switch (bytes[0]) {
    case AvailabilityMessage:
        // A body that does not read leaves nothing known, and the stream is not told.
        if (!readAvailability(body, bodyLength, &m_theirRanges))
            m_theirRanges.clear();
        if (m_theirRanges.empty())
            return;
        m_stream->takeAvailability(this, m_theirRanges);
        return;
    case PushMaskMessage:
        // Each mask replaces the one before; an empty body withdraws every request, and wantsPush
        // then refuses all numbers.
        m_theirPushMask = bodyLength ? makeRef<BitArray>(body, bodyLength) : RefPtr<BitArray>();
        return;
    case WindowStartMessage: {
        uint64_t start = 0;
        if (!readControlNumber(body, bodyLength, &start))
            return;
        // Stored before the availability goes out, because sendAvailability cuts the ranges at
        // this start.
        m_theirWindowStart = start;
        // What was sent last may have been above the old start only: send it anew.
        m_availabilityVersionSent = 0;
        m_stream->sendAvailability(this);
        return;
    }
    case FetchRequestMessage: {
        uint64_t number = 0;
        if (!readControlNumber(body, bodyLength, &number))
            return;
        // Looks up without creating, so a request for an unknown number makes no record. A number
        // not held gets no reply, and the counters below move only once the flow took the
        // fragment.
        MulticastFragment* record = m_stream->fragment(number, false);
        if (!record || !record->isHeld() || !sendFragment(record))
            return;
        m_stream->counters().bytesRequestedByPeers += record->data().length();
        ++m_stream->counters().fragmentsRequestedByPeers;
        return;
    }
    default:
        return;
    }
}

void MulticastPartner::onFragmentMessage(const uint8_t* bytes, uint32_t length)
{
    MulticastFragmentView fragment;
    if (m_closed || !readMulticastFragment(bytes, length, &fragment))
        return;
    RefPtr<MulticastPartner> keep = keepAlive(this);
    m_stream->onFragment(this, fragment.flags, fragment.sequence, fragment.toFollow, fragment.data, fragment.length);
}

bool MulticastPartner::writeControl(const uint8_t* bytes, uint32_t length, int32_t startLimit)
{
    if (!m_controlSend || m_closed)
        return false;
    MessageLimits limits { startLimit, -1 };
    // A negative limit means the message waits as long as it must, as masks and availability do;
    // only fetch requests give a limit.
    return m_controlSend->write(bytes, length, startLimit >= 0 ? &limits : nullptr);
}

bool MulticastPartner::sendAvailability(const std::vector<std::pair<uint64_t, uint64_t>>& held, uint64_t version)
{
    // With version 7 sent, another call with 7 sends nothing and one with 8 goes out.
    if (!m_controlSend || m_closed || version <= m_availabilityVersionSent)
        return false;
    // The stream's one message buffer, emptied by this call: it has to be filled and written
    // before anything else asks for it.
    ByteBuffer& message = m_stream->outgoingMessage();
    if (!appendAvailability(held, m_theirWindowStart, &message) || !writeControl(message.data(), message.length(), -1))
        return false;
    // Recorded only after a successful write, so a failed one is tried again with the same
    // version.
    m_availabilityVersionSent = version;
    return true;
}

bool MulticastPartner::sendFragment(MulticastFragment* fragment)
{
    if (m_closed || !m_controlRecv || !fragment || !fragment->isHeld())
        return false;
    // Opened with the first fragment, in answer to the neighbour's control flow, so a partner
    // never sent one costs no fragment flow.
    if (!m_fragmentSend) {
        SendFlow* flow = m_stream->group()->manager()->openFlow(GroupManager::StreamFragmentIndex, m_controlRecv.get(), nullptr, 0,
            kFragmentCapacity, kPriority, this);
        if (!flow)
            return false;
        m_fragmentSend = RefPtr<SendFlow>(flow);
        flow->setKind(GroupManager::StreamFragmentKind);
        flow->setRateWindow(m_stream->partnerRateWindow());
    }
    // The header is written before the data where the data lies: the flow copies the header,
    // and the data too unless the data lies in a slab, which the flow then retains and sends
    // the data from.
    uint8_t head[kMulticastFragmentHeadSize];
    uint32_t headLength = writeMulticastFragmentHead(fragment->flags(), fragment->sequence(), fragment->toFollow(), head);
    MulticastFragmentData data = fragment->data();
    // A fragment is sent once: abandoned when it cannot start in time. The end of a stream is
    // sent without limits.
    MessageLimits limits { int32_t(kFragmentStartLimit + m_fragmentSend->sessionSrtt()), -1 };
    // A smoothed round trip of 80 makes the start limit 1080.
    bool ends = fragment->flags() & EndOfStreamFragment;
    return m_fragmentSend->write(head, headLength, data.data(), data.length(), fragment->slab(), ends ? nullptr : &limits);
}

bool MulticastPartner::requestFragment(MulticastFragment* fragment, int32_t startLimit)
{
    if (!fragment)
        return false;
    uint8_t message[kControlNumberSize];
    // The write comes first: it fails without a control flow, so the time-out below can use the
    // flow unchecked.
    if (!writeControl(message, writeControlNumber(FetchRequestMessage, fragment->sequence(), message), startLimit))
        return false;
    // The time the request may wait to start, plus twice the session's MRTO: a limit of 500 and an
    // MRTO of 300 give 1100. The cap keeps the doubled part within half of INT32_MAX.
    int32_t timeout = startLimit + 2 * int32_t(std::min<uint32_t>(m_controlSend->sessionMrto(), INT32_MAX / 4));
    return fragment->startFetch(this, timeout);
}

bool MulticastPartner::holds(uint64_t sequence) const
{
    // A fragment pushed on arrival is mostly above everything the neighbour told.
    if (m_theirRanges.empty() || sequence > m_theirRanges.back().second)
        return false;
    // The first range ending at or above the number holds it when it starts at or below it.
    auto range = std::lower_bound(m_theirRanges.begin(), m_theirRanges.end(), sequence,
        [](const std::pair<uint64_t, uint64_t>& held, uint64_t number) { return held.second < number; });
    // With ranges 1-4 and 8-9, number 6 finds 8-9, which starts too late, so it is not held; 9
    // finds the same range and is.
    return range != m_theirRanges.end() && range->first <= sequence;
}

bool MulticastPartner::wantsPush(uint64_t sequence) const
{
    // The mask first: a neighbour asks for a few residue classes, and most numbers end there.
    if (sequence < m_theirWindowStart || !m_theirPushMask || !m_theirPushMask->bitCount())
        return false;
    // The class count is the length of the neighbour's own mask, which need not be 8 and was
    // checked for zero above, before the division. With 8 bits, number 21 tests bit 5.
    return m_theirPushMask->test(sequence % m_theirPushMask->bitCount()) && !holds(sequence);
}

bool MulticastPartner::setPushBit(uint64_t value)
{
    // A counter of 13 asks for bit 5. If that class was asked for already, the false sends the
    // stream's alarm on to its next partner.
    uint64_t bit = value % kPushRequestBits;
    if (!m_controlSend || m_pushRequestMask->test(bit))
        return false;
    m_pushRequestMask->set(bit, true);
    return sendPushMask();
}

// The stream calls this when the neighbour pushed a fragment already held, so that one class is no
// longer pushed by two partners.
void MulticastPartner::clearPushBit(uint64_t sequence)
{
    uint64_t bit = sequence % kPushRequestBits;
    if (!m_pushRequestMask->test(bit))
        return;
    m_pushRequestMask->set(bit, false);
    sendPushMask();
}

bool MulticastPartner::sendPushMask()
{
    // The whole mask goes out on every change, since the receiver replaces its copy instead of
    // merging.
    ByteBuffer& message = m_stream->outgoingMessage();
    return appendPushMask(*m_pushRequestMask, &message) && writeControl(message.data(), message.length(), -1);
}

void MulticastPartner::clearTheirPushMask()
{
    m_theirPushMask = RefPtr<BitArray>();
}

uint32_t MulticastPartner::fetchRtt() const
{
    // Without a control flow the large value fails the stream's deadline test for any window up to
    // 131072, so no fetch is tried here.
    return m_controlSend ? m_controlSend->sessionSrtt() : kNoRtt;
}

double MulticastPartner::fragmentSendRate() const
{
    return rateOf(m_fragmentSend.get());
}

double MulticastPartner::controlSendRate() const
{
    return rateOf(m_controlSend.get());
}

double MulticastPartner::fragmentReceiveRate() const
{
    return rateOf(m_fragmentRecv.get());
}

double MulticastPartner::controlReceiveRate() const
{
    return rateOf(m_controlRecv.get());
}

} // namespace peer
