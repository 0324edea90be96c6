#include "net/peer/groups/MulticastStreamEnds.h"

#include "net/peer/engine/RtmfpInstance.h"
#include "net/peer/groups/Group.h"
#include "net/peer/groups/MulticastPartner.h"
#include "net/peer/groups/MulticastStreamWire.h"
#include "net/peer/support/ObjectSnapshots.h"
#include "net/peer/support/RangeSet.h"
#include "net/peer/support/Vlu.h"

#include <algorithm>
#include <vector>

namespace peer {

MulticastStreamSubscriber::MulticastStreamSubscriber(Group* group)
    : MulticastStream(group)
    , m_metadata(makeRef<ByteBuffer>())
{
}

MulticastStreamSubscriber::~MulticastStreamSubscriber()
{
    forget(m_idleAlarm);
}

bool MulticastStreamSubscriber::parseDescriptor(const uint8_t* bytes, uint32_t length)
{
    MulticastStreamDescriptor settings;
    if (!parseMulticastStreamDescriptor(bytes, length, &settings))
        return false;
    // The metadata of a group stream is its name as raw bytes.
    if (settings.hasMetadata) {
        m_metadata = makeRef<ByteBuffer>();
        m_metadata->append(settings.metadata.data(), uint32_t(settings.metadata.size()));
        m_hasMetadata = true;
    }
    ByteBuffer& descriptor = descriptorBuffer();
    descriptor.setLength(0);
    descriptor.append(bytes, length);
    markDescriptorComplete();
    applyDescriptorSettings(settings);
    if (settings.hasStreamId)
        setStreamId(settings.streamId.data(), uint32_t(settings.streamId.size()));
    return settings.hasStreamId;
}

bool MulticastStreamSubscriber::start(void* userContext, ReceiveOrder order)
{
    if (!m_waiting || isClosed())
        return false;
    setUserContext(userContext);
    m_order = order;
    setAttached(true);
    m_waiting = false;
    return true;
}

int MulticastStreamSubscriber::takeFragment(const uint8_t* bytes, uint32_t length, uint64_t* sequence)
{
    MulticastFragmentView fragment;
    if (!isAttached() || !readMulticastFragment(bytes, length, &fragment))
        return -1;
    if (sequence)
        *sequence = fragment.sequence;
    return onFragment(nullptr, fragment.flags, fragment.sequence, fragment.toFollow, fragment.data, fragment.length);
}

void MulticastStreamSubscriber::noteAvailable(uint64_t sequence)
{
    if (!isAttached())
        return;
    takeAvailability(nullptr, { { sequence, sequence } });
}

void MulticastStreamSubscriber::setIdleTimeout(uint32_t ms)
{
    MulticastStream::setIdleTimeout(ms);
    restart(m_idleAlarm);
}

void MulticastStreamSubscriber::restartIdleWatch()
{
    if (isClosed())
        return;
    if (m_idleAlarm) {
        m_idleAlarm->reschedule(int32_t(timeSpan(idleTimeout())));
        return;
    }
    if (!idleTimeout())
        return;
    touchLastNewFragment();
    m_idleAlarm = group()->instance()->scheduleAlarm(int32_t(timeSpan(idleTimeout())), kIdleCheckPeriod,
        [this](TaskAlarm* alarm, uint64_t now) {
            RefPtr<MulticastStream> keep = keepAlive(static_cast<MulticastStream*>(this));
            onIdleAlarm(alarm, now);
        });
}

void MulticastStreamSubscriber::onIdleAlarm(TaskAlarm* alarm, uint64_t now)
{
    if (alarm != m_idleAlarm)
        return;
    if (isClosed() || !idleTimeout()) {
        forget(m_idleAlarm);
        return;
    }
    uint64_t due = lastNewFragment() + timeSpan(idleTimeout());
    if (timeBefore(now, due)) {
        alarm->setDue(due);
        return;
    }
    end(Silent);
}

void MulticastStreamSubscriber::end(EndReason reason)
{
    RefPtr<MulticastStream> keep = keepAlive(static_cast<MulticastStream*>(this));
    if (isAttached()) {
        setAttached(false);
        m_waiting = false;
        if (group()->listener())
            group()->listener()->onStreamGone(this, userContext(), reason);
    }
    if (reason == EndOfStream)
        restartIdleWatch();
    else
        close();
}

void MulticastStreamSubscriber::stopAlarms()
{
    forget(m_idleAlarm);
    MulticastStream::stopAlarms();
}

void MulticastStreamSubscriber::close()
{
    if (isClosed())
        return;
    RefPtr<MulticastStream> keep = keepAlive(static_cast<MulticastStream*>(this));
    setClosed();
    setAttached(false);
    m_waiting = false;
    forget(m_idleAlarm);
    // The stream ID stays taken for a while, so that partners still announcing it do not make
    // this member subscribe again at once.
    closePartners();
    closeLater();
}

void MulticastStreamSubscriber::fixStartPoint(uint64_t lowest)
{
    m_startFixed = true;
    if (lowest >= 2)
        dropBelow(lowest - 1);
}

void MulticastStreamSubscriber::takeAvailability(MulticastPartner* partner, const MulticastNumberRanges::Ranges& ranges)
{
    // A new subscriber starts at the newest fragment: one below it when that one was told too,
    // so a message the newest ends can be read whole. A number not told is held by no partner
    // known (a publisher resuming after a pause tells its newest fragment alone): waiting for it
    // would hold every message back until the window passed it.
    if (!m_startFixed && !ranges.empty()) {
        const auto& newest = ranges.back();
        fixStartPoint(newest.second);
        if (newest.first == newest.second && nextToDeliver() < newest.second)
            setNextToDeliver(newest.second);
    }
    MulticastStream::takeAvailability(partner, ranges);
}

void MulticastStreamSubscriber::deliver(MulticastFragment* fragment)
{
    if (m_endReached || !isAttached())
        return;
    RefPtr<MulticastStream> keep = keepAlive(static_cast<MulticastStream*>(this));
    if (!m_startFixed && !records().empty())
        fixStartPoint(records().lowest());
    if (m_order == AsCompleted && fragment && fragment->isHeld())
        assemble(fragment->sequence(), false);
    while (!m_endReached && isAttached()) {
        uint64_t next = nextToDeliver();
        MulticastFragment* record = this->fragment(next, false);
        if (!record || !record->isHeld())
            return;
        uint64_t after = 0;
        if (!(record->flags() & BeginsMessageFragment)) {
            // A piece of a message whose start is gone: passed with the pieces it says follow.
            after = saturatingAdd(next, saturatingAdd(record->toFollow(), 1));
        } else {
            uint64_t count = assemble(next, m_order == AsCompleted);
            if (!count)
                return;
            after = saturatingAdd(next, count);
        }
        // The highest number there is has no number after it.
        if (after == next)
            return;
        setNextToDeliver(after);
    }
}

uint64_t MulticastStreamSubscriber::assemble(uint64_t sequence, bool onlyCount)
{
    MulticastFragment* given = fragment(sequence, false);
    if (!given || !given->isHeld())
        return 0;
    // No message is longer than the records kept, and none ends past the highest number.
    if (given->toFollow() >= kRecordWindow || sequence > UINT64_MAX - kRecordWindow)
        return 0;
    // The last piece is looked at first: most messages are incomplete only because it is missing,
    // and a walk over every piece on each arrival would cost the square of the message's size.
    uint64_t last = sequence + given->toFollow();
    MulticastFragment* lastPiece = fragment(last, false);
    if (!lastPiece || !lastPiece->isHeld() || lastPiece->toFollow())
        return 0;
    uint64_t first = sequence;
    for (MulticastFragment* piece = given; !(piece->flags() & BeginsMessageFragment);) {
        if (!first || sequence - first >= kRecordWindow)
            return 0;
        piece = fragment(--first, false);
        if (!piece || !piece->isHeld() || piece->toFollow() != last - first)
            return 0;
    }
    uint64_t total = 0;
    for (uint64_t number = sequence + 1; number <= last; ++number) {
        MulticastFragment* piece = fragment(number, false);
        if (!piece || !piece->isHeld() || piece->toFollow() != last - number)
            return 0;
    }
    uint64_t count = last - first + 1;
    if (onlyCount)
        return count;
    bool ends = false;
    for (uint64_t number = first; number <= last; ++number) {
        MulticastFragment* piece = fragment(number, false);
        total += piece->data().length();
        ends |= piece->flags() & EndOfStreamFragment;
    }
    MulticastFragment* head = fragment(first, false);
    bool silent = (head->flags() & NotDeliveredFragment) || total > UINT32_MAX || (ends && !total);
    if (!m_deliveredSpanValid) {
        m_deliveredLowest = first;
        m_deliveredHighest = last;
        m_deliveredSpanValid = true;
    }
    m_deliveredLowest = std::min(m_deliveredLowest, first);
    m_deliveredHighest = std::max(m_deliveredHighest, last);
    m_fragmentsDelivered += count;
    m_endReached |= ends;
    if (!silent && group()->listener())
        passMessage(first, last, total);
    if (m_endReached)
        end(EndOfStream);
    return count;
}

void MulticastStreamSubscriber::passMessage(uint64_t first, uint64_t last, uint64_t total)
{
    uint32_t count = uint32_t(last - first + 1);
    // Pieces that arrived in order lie one after the other in one slab: the message is passed
    // where it lies. The first piece keeps the slab (and so the bytes) while the listener reads,
    // whatever it does to the stream.
    RefPtr<MulticastFragment> head = keepAlive(fragment(first, false));
    const uint8_t* start = nullptr;
    const uint8_t* end = nullptr;
    bool inPlace = head->slab();
    for (uint64_t number = first; number <= last && inPlace; ++number) {
        MulticastFragment* piece = fragment(number, false);
        const ByteBuffer& data = piece->data();
        if (!data.length())
            continue;
        inPlace = piece->slab() == head->slab() && (!start || data.data() == end);
        if (!start)
            start = data.data();
        end = data.data() + data.length();
    }
    if (inPlace) {
        group()->listener()->onStreamMessage(this, userContext(), start, uint32_t(total), first, count);
        return;
    }
    // Taken out while the listener reads it: a message it causes uses memory of its own.
    std::vector<uint8_t> message = std::move(m_joined);
    message.clear();
    message.reserve(size_t(total));
    for (uint64_t number = first; number <= last; ++number) {
        const ByteBuffer& data = fragment(number, false)->data();
        message.insert(message.end(), data.data(), data.data() + data.length());
    }
    group()->listener()->onStreamMessage(this, userContext(), message.data(), uint32_t(message.size()), first, count);
    m_joined = std::move(message);
}

MulticastStreamPublisher::MulticastStreamPublisher(Group* group)
    : MulticastStream(group)
    , m_lastPublication(group->instance()->now())
{
    setAttached(true);
    setReceiveFromPeersDisabled(true);
    setPushNeighborLimit(MulticastStreamDescriptor::kPushNeighborLimit);
    uint8_t marker = MulticastStreamDescriptor::kMarker;
    descriptorBuffer().append(&marker, 1);
}

MulticastStreamPublisher::~MulticastStreamPublisher()
{
    forget(m_heartbeatAlarm);
}

bool MulticastStreamPublisher::setStreamId(const ByteBuffer& id)
{
    if (streamId())
        return false;
    MulticastStream::setStreamId(id.data(), id.length());
    return true;
}

bool MulticastStreamPublisher::addMetadata(const uint8_t* bytes, uint32_t length)
{
    ByteBuffer& descriptor = descriptorBuffer();
    uint32_t old = descriptor.length();
    if (appendOption(MulticastStreamDescriptor::MetadataOption, bytes, length, &descriptor))
        return true;
    descriptor.setLength(old);
    return false;
}

bool MulticastStreamPublisher::publishFragment(uint8_t flags, uint64_t toFollow, const uint8_t* bytes, uint32_t length)
{
    if (onFragment(nullptr, flags, m_nextFragment, toFollow, bytes, length) != 0)
        return false;
    ++m_nextFragment;
    return true;
}

bool MulticastStreamPublisher::publish(const uint8_t* bytes, uint32_t length)
{
    if (!isAttached() || (length && !bytes))
        return false;
    RefPtr<MulticastStream> keep = keepAlive(static_cast<MulticastStream*>(this));
    ensurePartners();
    std::vector<uint32_t> pieces = multicastPieceSizes(length);
    uint32_t offset = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        uint8_t flags = uint8_t((i == 0 ? BeginsMessageFragment : 0) | (i + 1 < pieces.size() ? MoreFragmentsFollow : 0));
        if (!publishFragment(flags, pieces.size() - 1 - i, bytes + offset, pieces[i]))
            return false;
        offset += pieces[i];
    }
    m_published = true;
    m_lastPublication = now();
    if (m_heartbeatPeriod && !m_heartbeatAlarm)
        setHeartbeat(m_heartbeatPeriod, m_heartbeatMarker);
    return true;
}

void MulticastStreamPublisher::setHeartbeat(uint32_t period, bool marker)
{
    m_heartbeatPeriod = period;
    m_heartbeatMarker = marker;
    if (m_heartbeatAlarm) {
        if (period)
            m_heartbeatAlarm->reschedule(0);
        else
            forget(m_heartbeatAlarm);
        return;
    }
    if (!period || !m_published || isClosed())
        return;
    m_heartbeatAlarm = group()->instance()->scheduleAlarm(int32_t(timeSpan(period)), kHeartbeatCheckPeriod,
        [this](TaskAlarm* alarm, uint64_t now) {
            RefPtr<MulticastStream> keep = keepAlive(static_cast<MulticastStream*>(this));
            onHeartbeatAlarm(alarm, now);
        });
}

void MulticastStreamPublisher::onHeartbeatAlarm(TaskAlarm* alarm, uint64_t now)
{
    if (alarm != m_heartbeatAlarm)
        return;
    if (isClosed() || !isAttached() || !m_heartbeatPeriod) {
        forget(m_heartbeatAlarm);
        return;
    }
    uint64_t due = m_lastPublication + timeSpan(m_heartbeatPeriod);
    if (timeBefore(now, due)) {
        alarm->setDue(due);
        return;
    }
    uint8_t flags = uint8_t(BeginsMessageFragment | (m_heartbeatMarker ? NotDeliveredFragment : 0));
    publishFragment(flags, 0, nullptr, 0);
    m_lastPublication = now;
    if (alarm == m_heartbeatAlarm)
        alarm->setDue(now + timeSpan(m_heartbeatPeriod));
}

void MulticastStreamPublisher::end()
{
    forget(m_heartbeatAlarm);
    if (!isAttached())
        return;
    RefPtr<MulticastStream> keep = keepAlive(static_cast<MulticastStream*>(this));
    publishFragment(uint8_t(BeginsMessageFragment | EndOfStreamFragment), 0, nullptr, 0);
    setAttached(false);
    closeLater();
}

void MulticastStreamPublisher::stopAlarms()
{
    forget(m_heartbeatAlarm);
    MulticastStream::stopAlarms();
}

void MulticastStreamPublisher::takeAvailability(MulticastPartner* partner, const MulticastNumberRanges::Ranges& ranges)
{
    if (!ranges.empty() && ranges.back().second < m_nextFragment) {
        MulticastStream::takeAvailability(partner, ranges);
        return;
    }
    // A partner claiming numbers this node has not published yet gets nothing pushed until it
    // asks again.
    if (partner)
        partner->clearTheirPushMask();
}

void MulticastStreamPublisher::deliver(MulticastFragment* fragment)
{
    if (fragment)
        setNextToDeliver(fragment->sequence());
}

} // namespace peer
