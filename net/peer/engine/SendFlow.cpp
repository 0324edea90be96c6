/*
 * Carries the messages of one outgoing flow. Until it has a session, openSessions and startOpening
 * find or open candidates, and onAnnouncement narrows them down until bindSession settles on one.
 * After that, write cuts messages into numbered fragments and queues them, requestSending puts the
 * flow in line at the session, and writeFragments turns the queue into chunks in the instance's
 * packet work area. A fragment stays queued until onAck covers it or it is abandoned, and giveBack
 * makes it sendable again. After close, the flow is complete once the queue is empty. Fragment
 * memory is recycled per thread.
 */
#include "net/peer/engine/SendFlow.h"

#include "net/peer/engine/RecvFlow.h"
#include "net/peer/engine/Session.h"
#include "net/peer/support/ObjectSnapshots.h"
#include "net/peer/support/NetAddress.h"
#include "net/peer/support/SortedSet.h"
#include "net/peer/support/Vlu.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#if defined(GLIMT_SANITIZE)
#include <sanitizer/asan_interface.h>
#endif

namespace peer {

namespace {

constexpr int32_t kCompletionLinger = 130000;
// Bounds for the wait between buffer probes, in milliseconds; onProbeAlarm moves from the floor
// towards the ceiling.
constexpr uint32_t kProbeFloor = 1000;
constexpr uint32_t kProbeCeiling = 60000;
constexpr uint64_t kReturnAssociationOption = 10;

// The queue holds its items as RefCounted pointers, so the cast goes back through RefCounted
// before it comes down to SendFragment. The sum of these sizes is what queuedBytes reports.
int32_t queuedSize(const void* item)
{
    return int32_t(static_cast<const SendFragment*>(static_cast<const RefCounted*>(item))->length());
}

SendFragment* fragmentOf(void* item)
{
    return itemAs<SendFragment>(item);
}

// A held body lies where its holder kept it, often long before (a stream's fragment that a
// partner fetches seconds after it arrived, out of the caches by then): its lines are asked for
// as the message is queued, so that they are on their way when the packet is built after the
// rest of the datagrams at hand, instead of being waited for one after the other by the copy
// into the packet.
void prefetchHeldBody(const uint8_t* body, uint32_t length)
{
    constexpr uint32_t kLine = 64;
    for (uint32_t offset = 0; offset < length; offset += kLine)
        __builtin_prefetch(body + offset);
    // The body need not start on a line boundary, so its last byte can lie one line beyond the
    // last step: 64 bytes starting at byte 60 of a line touch two lines, but the loop asks for
    // one. The length must not be 0.
    __builtin_prefetch(body + length - 1);
}

} // namespace

namespace {

// Where the fragment's tag, and then its bytes, begin in its memory.
constexpr size_t kTagOffset = (sizeof(SendFragment) + alignof(MessageTag) - 1) / alignof(MessageTag) * alignof(MessageTag);
// Taken up only in a fragment that has its own tag; with a shared tag the payload starts at
// kTagOffset itself.
constexpr size_t kOwnTagRoom = sizeof(MessageTag);

} // namespace

namespace {

// Small fragments (a fragment whose body lies with its holder, a control message) are made and
// let go of by the thousand a second, in bursts as acknowledgements come: their memory, of one
// size for all of them, is kept on the thread that let them go for the next ones, instead of
// going back to the system allocator's lists each time. Each block starts with its size, so
// that letting go of one knows whether it is a small one.
constexpr size_t kSmallFragmentBytes = 256;
// A limit for each thread: 1024 blocks of 16 + 256 bytes are 272 KiB at most.
constexpr size_t kKeptSmallFragments = 1024;
// More than the size needs, so that the object behind the header keeps a 16-byte alignment when
// the block has one.
constexpr size_t kFragmentHeader = 16;

// Kept blocks are poisoned for the address sanitizer: a fragment used after it went is still
// reported.
void markKept(void* block)
{
#if defined(GLIMT_SANITIZE)
    ASAN_POISON_MEMORY_REGION(block, kFragmentHeader + kSmallFragmentBytes);
#else
    (void)block;
#endif
}

// Must come before the block is written or freed, since the header with its size is poisoned along
// with the rest.
void markTaken(void* block)
{
#if defined(GLIMT_SANITIZE)
    ASAN_UNPOISON_MEMORY_REGION(block, kFragmentHeader + kSmallFragmentBytes);
#else
    (void)block;
#endif
}

// The blocks in the list are raw memory with no living fragment in them, so they are freed without
// a destructor call.
struct KeptSmallFragments {
    ~KeptSmallFragments();
    std::vector<void*> blocks;
};

// Set once the thread's kept blocks went (fragments let go of later, as the thread ends, go
// straight back).
thread_local bool t_keptFragmentsGone = false;
// The flag above is a plain bool without a destructor, so it can still be read while the thread
// ends and after this list is gone.
thread_local KeptSmallFragments t_keptFragments;

KeptSmallFragments::~KeptSmallFragments()
{
    t_keptFragmentsGone = true;
    for (void* block : blocks) {
        markTaken(block);
        foundation::PeerObject::operator delete(block);
    }
}

} // namespace

// Rounds small requests up to one size so that any kept block fits any of them: 200 bytes in all
// take a 256-byte block, while 1300 get a block of exactly that size from the allocator. The size
// goes into the header for operator delete, and the caller gets the address behind it.
void* SendFragment::operator new(size_t size, Room room)
{
    size_t bytes = std::max(size + room.bytes, kSmallFragmentBytes);
    void* block = nullptr;
    if (bytes == kSmallFragmentBytes && !t_keptFragmentsGone && !t_keptFragments.blocks.empty()) {
        block = t_keptFragments.blocks.back();
        t_keptFragments.blocks.pop_back();
        markTaken(block);
    } else {
        block = foundation::PeerObject::operator new(kFragmentHeader + bytes);
    }
    *static_cast<size_t*>(block) = bytes;
    return static_cast<uint8_t*>(block) + kFragmentHeader;
}

// The language calls this form when the constructor throws after the matching operator new; the
// room is not needed, as the header knows the size.
void SendFragment::operator delete(void* object, Room)
{
    SendFragment::operator delete(object);
}

// The block joins the list of the thread that deletes it, whichever thread made it. Larger blocks,
// and small ones beyond the limit, go back to the allocator.
void SendFragment::operator delete(void* object)
{
    if (!object)
        return;
    void* block = static_cast<uint8_t*>(object) - kFragmentHeader;
    if (*static_cast<size_t*>(block) == kSmallFragmentBytes && !t_keptFragmentsGone) {
        std::vector<void*>& kept = t_keptFragments.blocks;
        if (kept.size() < kKeptSmallFragments) {
            // Room for the full list is made at the first block, so later ones are added without
            // moving the vector.
            if (kept.capacity() < kKeptSmallFragments)
                kept.reserve(kKeptSmallFragments);
            kept.push_back(block);
            markKept(block);
            return;
        }
    }
    foundation::PeerObject::operator delete(block);
}

// The serial, not firstSentAt, tells whether a fragment was sent; writeOne sets the real time at
// the first sending. For a fragment with its own tag, make passes null here and fills the tag in
// afterwards.
SendFragment::SendFragment(SendFlow* flow, uint64_t sequence, MessageTag* tag, uint8_t flags, uint64_t now)
    : sequence(sequence)
    , flow(flow)
    , tag(tag)
    , queuedAt(now)
    , firstSentAt(now - 1)
    , flags(flags)
{
    RefCounted::retain(tag);
}

// Lays out one allocation: the object, its own tag when none is passed in, then the payload bytes.
// The room leaves out sizeof(SendFragment), which operator new adds itself. The caller gets a
// reference and must release it after queueing the fragment.
SendFragment* SendFragment::make(SendFlow* flow, uint64_t sequence, MessageTag* tag, uint8_t flags, uint64_t now, uint32_t payloadLength)
{
    size_t tagRoom = tag ? 0 : kOwnTagRoom;
    auto* fragment = new (Room { kTagOffset - sizeof(SendFragment) + tagRoom + payloadLength }) SendFragment(flow, sequence, tag, flags, now);
    uint8_t* memory = reinterpret_cast<uint8_t*>(fragment);
    if (!tag) {
        fragment->tag = ::new (memory + kTagOffset) MessageTag();
        fragment->m_ownTag = true;
    }
    // Attached without ownership: the bytes belong to the fragment's own block and go with it.
    if (payloadLength)
        fragment->payload.attach(memory + kTagOffset + tagRoom, payloadLength, ByteBuffer::UseInPlace);
    return fragment;
}

// The body is not copied, so the bytes must stay valid and unchanged for as long as the holder
// lives. The new holder is retained before the old one is released, which keeps it alive when both
// are the same.
void SendFragment::holdBody(const uint8_t* bytes, uint32_t bodyLength, RefCounted* holder)
{
    RefCounted::retain(holder);
    RefCounted::release(m_bodyHolder);
    m_bodyHolder = holder;
    heldBody = bytes;
    heldLength = bodyLength;
}

SendFragment::~SendFragment()
{
    RefCounted::release(m_bodyHolder);
    // The own tag was built in place inside the fragment's block, so its destructor is called by
    // hand and no memory is freed for it.
    if (m_ownTag)
        tag->~MessageTag();
    else
        RefCounted::release(tag);
}

// Either the discriminator or the set of tried addresses is created, not both. Which of them
// exists decides later how startOpening works: one session for the discriminator, or one for each
// address. A priority out of range is lowered to the highest valid one.
SendFlow::SendFlow(RtmfpInstance* instance, void* context, const uint8_t* discriminator, uint32_t discriminatorLength,
    uint32_t capacity, uint32_t priority)
    : Flow(instance)
    , m_openingSessions(new UniqueSortedSet(pointerLess, pointerEqual))
    , m_capacity(capacity)
    , m_priority(priority < Session::kPriorities ? priority : Session::kPriorities - 1)
    , m_queue(new SizedList(queuedSize, retainListItem, releaseListItem))
{
    setContext(context);
    if (discriminator && discriminatorLength)
        m_farDiscriminator = copyBytes(discriminator, discriminatorLength);
    else
        m_triedAddresses = new UniqueSortedSet(NetAddress::lessByHash, NetAddress::equalAddresses);
}

SendFlow::~SendFlow()
{
    // The alarms' tasks hold a plain pointer to this flow, so they are cancelled before anything
    // else goes.
    for (TaskAlarm* alarm : { m_probeAlarm, m_completeAlarm }) {
        if (alarm)
            alarm->cancel();
        RefCounted::release(alarm);
    }
    // The session tracks fragments in flight and must let go of them before the queue is released.
    if (Session* owner = session()) {
        for (const RefPtr<SendFragment>& fragment : snapshotOf<SendFragment>(*m_queue))
            owner->untrackInFlight(fragment.get());
    }
    RefCounted::release(m_farDiscriminator);
    RefCounted::release(m_options);
    RefCounted::release(m_triedAddresses);
    RefCounted::release(m_openingSessions);
    RefCounted::release(m_queue);
}

uint32_t SendFlow::queuedBytes() const
{
    return uint32_t(m_queue->total());
}

int32_t SendFlow::queuedFragments() const
{
    return m_queue->count();
}

// Options can be added just until the first fragment has its number, because write has by then
// measured its fragments with the options in mind.
bool SendFlow::addOption(uint64_t type, const uint8_t* bytes, uint32_t length)
{
    if (m_nextSequence > 1)
        return false;
    if (!m_options)
        m_options = new ByteBuffer;
    return appendOption(type, bytes, length, m_options);
}

// Ties this flow to a received one by sending that flow's ID as an option. Both must run over the
// same session, so it is refused when the received flow's session is not open or this flow is
// bound to another.
bool SendFlow::setReturnAssociation(RecvFlow* flow)
{
    Session* owner = flow ? flow->session() : nullptr;
    if (!owner || owner->state() != Session::Open || (session() && session() != owner) || m_nextSequence > 1)
        return false;
    uint8_t id[kVluMaxSize];
    return addOption(kReturnAssociationOption, id, uint32_t(vluEncode(flow->flowId(), id)));
}

bool SendFlow::write(const uint8_t* bytes, uint32_t length, const MessageLimits* limits)
{
    return write(bytes, length, nullptr, 0, limits);
}

bool SendFlow::write(const uint8_t* head, uint32_t headLength, const uint8_t* body, uint32_t bodyLength, const MessageLimits* limits)
{
    return write(head, headLength, body, bodyLength, nullptr, limits);
}

// Fails without queueing anything when the flow or session is not open, a length comes without its
// bytes, or the two lengths overflow together. The capacity is not checked here: it steers
// isWritable, and a writer that ignores it can queue more.
bool SendFlow::write(const uint8_t* head, uint32_t headLength, const uint8_t* body, uint32_t bodyLength, RefCounted* bodyHolder,
    const MessageLimits* limits)
{
    Session* owner = session();
    uint32_t length = 0;
    if (!isOpen() || !owner || owner->state() != Session::Open || (!head && headLength) || (!body && bodyLength)
        || __builtin_add_overflow(headLength, bodyLength, &length))
        return false;
    // Options travel in front of the payload with a one-byte end mark, so options of 5 bytes take
    // 6 from the room.
    uint32_t room = kFragmentRoom - (m_options ? m_options->length() + 1 : 0);
    // A message of one fragment keeps its tag in that fragment.
    RefPtr<MessageTag> shared = length > room ? makeRef<MessageTag>() : RefPtr<MessageTag>();
    uint64_t now = instance()->now();
    uint32_t offset = 0;
    // Runs at least once, so that an empty message still becomes a fragment. With room for 1000, a
    // message of 2500 bytes gives 1000 first, 1000 middle and 500 last; a message that fits in one
    // piece keeps flags 0.
    do {
        uint32_t piece = length - offset < room ? length - offset : room;
        uint8_t flags = 0;
        if (piece < length) {
            if (!offset)
                flags = SendFragment::FirstFragment;
            else if (offset + piece == length)
                flags = SendFragment::LastFragment;
            else
                flags = SendFragment::MiddleFragment;
        }
        // A message of one fragment takes only its head into the fragment's memory when the
        // body's holder keeps the rest.
        bool holdsBody = bodyHolder && bodyLength && piece == length;
        SendFragment* fragment = SendFragment::make(this, m_nextSequence++, shared.get(), flags, now, holdsBody ? headLength : piece);
        MessageTag* tag = fragment->tag;
        // Fragments of one message share the tag, so the limits are set with the first of them.
        if (limits && !tag->hasLimits) {
            tag->startLimit = limits->start;
            tag->finishLimit = limits->finish;
            tag->hasLimits = true;
        }
        // The piece is copied from the head, the body, or the end of one and the start of the
        // other.
        uint8_t* into = fragment->payload.data();
        // With a head of 10, a body of 1990 and room for 1000, the first piece takes 10 bytes from
        // the head and 990 from the body; the second starts at body offset 1000 + 0 - 10 = 990.
        uint32_t fromHead = offset < headLength ? std::min(headLength - offset, piece) : 0;
        if (fromHead)
            std::memcpy(into, head + offset, fromHead);
        if (holdsBody) {
            fragment->holdBody(body, bodyLength, bodyHolder);
            prefetchHeldBody(body, bodyLength);
        } else if (piece > fromHead)
            std::memcpy(into + fromHead, body + (offset + fromHead - headLength), piece - fromHead);
        m_queue->append(static_cast<RefCounted*>(fragment));
        // The queue took its own reference when the fragment was appended.
        RefCounted::release(fragment);
        offset += piece;
    } while (offset < length);
    requestSending();
    return true;
}

// The queue counts sent but unacknowledged fragments too, so a flow becomes writable again as
// acknowledgements remove them.
bool SendFlow::isWritable() const
{
    Session* owner = session();
    return owner && owner->state() == Session::Open && isOpen() && queuedBytes() < m_capacity;
}

void SendFlow::requestWritable()
{
    m_flags |= WritableWanted;
    notifyWritable();
}

// Marks the flow as one whose end must be reported: closeWithNotification tells the listener just
// when this flag is set. The returned pointer carries no new reference.
SendFlow* SendFlow::handOver()
{
    if (!isOpen())
        return nullptr;
    m_flags |= HandedOver;
    return this;
}

// Marks tags and removes nothing; writeFragments deals with the fragments when it next reaches
// them. As the tag belongs to the message, one old fragment gives up the whole message. An age of
// 0 or less gives up everything queued.
void SendFlow::abandonOlderThan(int32_t age)
{
    uint64_t now = instance()->now();
    for (int32_t handle = m_queue->next(IndexList::kHead); handle > 0; handle = m_queue->next(handle)) {
        SendFragment* fragment = fragmentOf(m_queue->itemAt(handle));
        if (age <= 0 || now - fragment->queuedAt > uint64_t(age))
            abandonTag(fragment->tag);
    }
}

void SendFlow::abandonTag(MessageTag* tag)
{
    tag->abandoned = true;
}

// Besides room in the far buffer, two cases let the flow line up: a buffer of 0, so that
// writeFragments can start probing, and a received exception, after which what remains goes out
// without payload.
void SendFlow::requestSending()
{
    Session* owner = session();
    if (owner && (m_outstanding < m_farBuffer || !m_farBuffer || exceptionReceived()))
        owner->enqueueFlow(this, m_priority);
}

// A fragment that was sent (serial not 0) is held to the finish limit from its first sending, any
// other to the start limit from its queueing. With a start limit of 200 and queued at 1000, it is
// still good at 1200 and expired at 1201. Expiry is noted in the tag, so the rest of the message
// follows.
bool SendFlow::isExpired(SendFragment* fragment, uint64_t now)
{
    MessageTag* tag = fragment->tag;
    if (tag->abandoned)
        return true;
    if (!tag->hasLimits)
        return false;
    bool expired = fragment->serial
        ? tag->finishLimit != MessageTag::kNoLimit && int64_t(now - fragment->firstSentAt) > tag->finishLimit
        : tag->startLimit != MessageTag::kNoLimit && int64_t(now - fragment->queuedAt) > tag->startLimit;
    if (expired)
        tag->abandoned = true;
    return expired;
}

// Fills the current packet from the queue's head on. PacketFull means that not even one chunk of
// this flow fitted; DataWritten that at least one did, even if more is waiting.
SendFlow::WriteResult SendFlow::writeFragments()
{
    Session* owner = session();
    if (!owner)
        return NothingToSend;
    uint64_t now = instance()->now();
    if (m_outstanding >= m_farBuffer && !exceptionReceived()) {
        // The far end has no buffer left, and without a probe both sides could wait for each
        // other. A delay of 0 sends the first probe as soon as alarms run.
        if (!m_farBuffer && !m_probeAlarm && !isComplete() && owner->state() == Session::Open) {
            m_probeInterval = 0;
            m_probeAlarm = instance()->scheduleAlarm(0, 0, [this](TaskAlarm* alarm, uint64_t) { onProbeAlarm(alarm); });
        }
        return NothingToSend;
    }
    bool atHead = true;
    bool wroteAny = false;
    uint64_t previous = 0;
    RefPtr<SendFragment> abandonedHead;
    int32_t handle = m_queue->next(IndexList::kHead);
    // The queue's head run of fragments in flight is passed over at once: it is only ever
    // skipped. Its recorded end is trusted while that fragment is still queued where it was.
    SendFragment* runEnd = m_flightRunEnd > 0 ? fragmentOf(m_queue->itemAt(m_flightRunEnd)) : nullptr;
    if (runEnd && runEnd->sequence == m_flightRunSequence && runEnd->inFlightHandle > 0) {
        handle = m_queue->next(m_flightRunEnd);
        atHead = false;
    } else {
        m_flightRunEnd = 0;
    }
    // True while every fragment passed so far is in flight. The first expired one ends the run, so
    // that later calls look at it again.
    bool inRun = true;
    auto extendRun = [&](int32_t at, SendFragment* fragment) {
        if (inRun) {
            m_flightRunEnd = at;
            m_flightRunSequence = fragment->sequence;
        }
    };
    while (handle > 0) {
        SendFragment* fragment = fragmentOf(m_queue->itemAt(handle));
        int32_t following = m_queue->next(handle);
        if (fragment->inFlightHandle > 0) {
            extendRun(handle, fragment);
            atHead = false;
            handle = following;
            continue;
        }
        if (isExpired(fragment, now)) {
            inRun = false;
            // The flag keeps an abandoned fragment from being counted again on later passes.
            if (!(fragment->flags & SendFragment::Abandon)) {
                fragment->flags |= SendFragment::Abandon;
                recordProgress(0, 0, 1, uint32_t(now));
            }
            // With the forward number at 4 and fragments 5, 6 and 7 expired at the head, it moves
            // to 7, and 5 and 6 leave the queue. Behind a fragment that is still wanted the number
            // must not move, as it tells the receiver to stop waiting for everything up to it.
            if (atHead) {
                if (fragment->sequence > m_forward)
                    m_forward = fragment->sequence;
                // Only the last of a run of abandoned fragments at the head stays, to carry the
                // new forward sequence number.
                if (abandonedHead)
                    m_queue->removeAt(m_queue->find(static_cast<RefCounted*>(abandonedHead.get())));
                abandonedHead = keepAlive(fragment);
            }
            handle = following;
            continue;
        }
        atHead = false;
        if (!writeOne(fragment, &wroteAny, &previous))
            return wroteAny ? DataWritten : PacketFull;
        extendRun(handle, fragment);
        handle = following;
    }
    // A data chunk would have carried the new forward number already. With none written, the last
    // abandoned fragment goes out without payload to bring it across.
    if (!wroteAny && abandonedHead && !writeOne(abandonedHead.get(), &wroteAny, &previous))
        return PacketFull;
    return wroteAny ? DataWritten : NothingToSend;
}

// Writes one fragment as one chunk and books it as in flight. It either succeeds whole or drops
// the chunk, leaving the packet as it was before, so the caller can simply stop at the first
// failure.
bool SendFlow::writeOne(SendFragment* fragment, bool* wroteAny, uint64_t* previous)
{
    RtmfpInstance* owner = instance();
    Session* carrier = session();
    // A fragment that directly follows the previous one in this packet takes the short chunk
    // without flow ID, sequence number and forward offset. After 8, fragment 9 is short; 10 needs
    // the full form when 9 was skipped.
    bool next = *wroteAny && fragment->sequence == *previous + 1;
    uint8_t flags = fragment->flags & (SendFragment::FragmentMask | SendFragment::Abandon | SendFragment::Final);
    // Sent with the flow's first chunk in each packet until onAck drops the options.
    bool withOptions = m_options && !*wroteAny;
    if (withOptions)
        flags |= SendFragment::OptionsPresent;
    if (!owner->beginChunk(next ? Session::NextUserDataChunk : Session::UserDataChunk))
        return false;
    bool written = owner->appendToChunk(&flags, 1);
    if (!next) {
        // The distance back to the forward number: 1 for fragment 8 when everything up to 7 is
        // settled, and 0 for the abandoned fragment 7 itself.
        uint64_t offset = fragment->sequence > m_forward ? fragment->sequence - m_forward : 0;
        written = written && owner->appendVluToChunk(m_flowId) && owner->appendVluToChunk(fragment->sequence)
            && owner->appendVluToChunk(offset);
    }
    if (withOptions)
        written = written && owner->appendToChunk(m_options->data(), m_options->length()) && owner->appendVluToChunk(0);
    bool abandoned = flags & SendFragment::Abandon;
    if (!abandoned)
        written = written && owner->appendToChunk(fragment->payload.data(), fragment->payload.length())
            && (!fragment->heldLength || owner->appendToChunk(fragment->heldBody, fragment->heldLength));
    if (!written) {
        owner->dropChunk();
        return false;
    }
    // The in-flight list charges the chunk's size: it must be known before the fragment joins.
    fragment->chunkSize = owner->chunkLength();
    if (carrier->trackInFlight(fragment) < 0) {
        owner->dropChunk();
        return false;
    }
    // The charge is remembered, not worked out again later, because the fragment may be abandoned
    // while in flight and the same amount must come off m_outstanding. An abandoned fragment takes
    // no far buffer and costs 0.
    fragment->charge = abandoned ? 0 : fragment->length();
    if (!fragment->serial)
        fragment->firstSentAt = owner->now();
    fragment->serial = carrier->packetSerial();
    fragment->nackCount = 0;
    ++fragment->transmissions;
    m_outstanding += fragment->charge;
    *wroteAny = true;
    *previous = fragment->sequence;
    return true;
}

// Removes the queued fragments from first to last, both included, and adds them to the caller's
// totals. It relies on the queue being in sequence order and stops at the first number beyond the
// range. A fragment given back from flight counts too, since its earlier sending arrived after
// all.
void SendFlow::acknowledge(uint64_t first, uint64_t last, uint64_t* highestSerial, uint64_t* bytes, uint64_t* count)
{
    Session* carrier = session();
    for (int32_t handle = m_queue->next(IndexList::kHead); handle > 0;) {
        SendFragment* fragment = fragmentOf(m_queue->itemAt(handle));
        int32_t following = m_queue->next(handle);
        if (fragment->sequence > last)
            break;
        if (fragment->sequence >= first) {
            if (fragment->serial > *highestSerial)
                *highestSerial = fragment->serial;
            if (fragment->inFlightHandle > 0) {
                // Taking off no more than is there keeps the unsigned count from wrapping.
                m_outstanding -= fragment->charge < m_outstanding ? fragment->charge : m_outstanding;
                carrier->untrackInFlight(fragment);
            }
            *bytes += fragment->length();
            ++*count;
            m_queue->removeAt(handle);
        }
        handle = following;
    }
}

// An acknowledgement for a number not yet given out is refused before it changes anything. The
// cumulative number settles everything up to it; the body then names what arrived beyond the first
// gap.
bool SendFlow::onAck(uint8_t type, uint64_t bufferAvailable, uint64_t cumulative, const uint8_t* body, const uint8_t* end,
    uint64_t* highestSerial)
{
    if (cumulative >= m_nextSequence)
        return false;
    RefPtr<SendFlow> keep = keepAlive(this);
    // The far end has seen a chunk of this flow, so it knows the options and they need not be sent
    // again.
    RefCounted::release(m_options);
    m_options = nullptr;
    m_farBuffer = bufferAvailable;
    if (bufferAvailable && m_probeAlarm) {
        m_probeAlarm->cancel();
        RefCounted::release(m_probeAlarm);
        m_probeAlarm = nullptr;
    }
    if (cumulative > m_forward)
        m_forward = cumulative;
    uint64_t bytes = 0;
    uint64_t count = 0;
    acknowledge(0, cumulative, highestSerial, &bytes, &count);
    uint64_t lastQueued = m_nextSequence - 1;
    if (type == Session::BitmapAckChunk) {
        // Fragment cumulative + 1 is missing by definition, so the first bit stands for cumulative
        // + 2, lowest bit first. After cumulative 10, a byte of 0x05 acknowledges 12 and 14, and
        // 0xff covers 12 to 19 in one go.
        for (uint64_t base = cumulative + 2; body < end && base <= lastQueued; ++body, base += 8) {
            if (*body == 0xff) {
                acknowledge(base, base + 7, highestSerial, &bytes, &count);
                continue;
            }
            for (int bit = 0; bit < 8; ++bit) {
                if (*body & (1 << bit))
                    acknowledge(base + bit, base + bit, highestSerial, &bytes, &count);
            }
        }
    } else {
        // Each pair gives the missing and the received fragments, both less one. After cumulative
        // 10, the pair 0, 2 means 11 is missing and 12 to 14 arrived; a following 1, 0 means 15
        // and 16 are missing and 17 arrived.
        uint64_t previous = cumulative;
        while (body < end && previous < lastQueued) {
            uint64_t holes = 0, received = 0;
            size_t size = vluDecode(body, &holes, end);
            size_t second = size ? vluDecode(body + size, &received, end) : 0;
            if (!second)
                break;
            body += size + second;
            uint64_t first = previous + holes + 2;
            // Numbers so large that the sums wrap end the reading; ranges already taken stand.
            if (first < previous || first + received < first)
                break;
            acknowledge(first, first + received, highestSerial, &bytes, &count);
            previous = first + received;
        }
    }
    recordProgress(bytes, count, 0, uint32_t(instance()->now()));
    notifyWritable();
    checkComplete();
    requestSending();
    return true;
}

// Complete means closed with nothing left in the queue. The flow stays attached for the linger
// time, but its use of the session is given back at once, so a finished flow does not keep the
// session busy.
void SendFlow::checkComplete()
{
    Session* owner = session();
    if (isOpen() || isComplete() || !owner || owner->state() != Session::Open || m_queue->count())
        return;
    m_flags |= Complete;
    m_completeAlarm = instance()->scheduleAlarm(kCompletionLinger, 0, [this](TaskAlarm*, uint64_t) {
        RefPtr<SendFlow> keep = keepAlive(this);
        if (Session* owner = session())
            owner->detachSendFlow(this, m_flowId);
    });
    owner->releaseUse();
}

// The far end wants no more of this flow. The listener gets the code here, and HandedOver is
// cleared so that a later closeWithNotification does not report the end again. What is queued is
// abandoned, including any ending that close has just added; later calls do nothing.
void SendFlow::onException(uint64_t code)
{
    if (exceptionReceived())
        return;
    RefPtr<SendFlow> keep = keepAlive(this);
    m_flags |= ExceptionReceived;
    if (isOpen()) {
        close();
        listener()->onSendFlowClosed(this, context(), code);
        m_flags &= ~HandedOver;
    }
    for (int32_t handle = m_queue->next(IndexList::kHead); handle > 0; handle = m_queue->next(handle))
        abandonTag(fragmentOf(m_queue->itemAt(handle))->tag);
}

void SendFlow::giveBack(SendFragment* fragment)
{
    // A fragment back from flight inside the head run ends the run before it.
    if (fragment->sequence <= m_flightRunSequence)
        rewindSendCursor();
    // The charge is set to 0 after it is taken off, so it cannot be taken off twice; the next
    // sending sets it anew.
    m_outstanding -= fragment->charge < m_outstanding ? fragment->charge : m_outstanding;
    fragment->charge = 0;
    requestSending();
}

// Without a session, the flow leaves its openings and the waiting list. With an open session and
// something written, the far end must learn of the end, so the flow stays attached until
// checkComplete. In the remaining cases it detaches at once.
void SendFlow::close()
{
    if (!isOpen())
        return;
    RefPtr<SendFlow> keep = keepAlive(this);
    m_flags &= ~OpenFlag;
    Session* owner = session();
    if (!owner) {
        releaseOpeningSessions();
        instance()->removeWaitingFlow(this);
        return;
    }
    if (owner->state() == Session::Open && m_nextSequence > 1) {
        // The final mark goes on the newest fragment if that is still queued and unsent. Otherwise
        // an empty one is made for it: with 9 already sent, fragment 10 carries the mark.
        auto* last = m_queue->count() ? fragmentOf(m_queue->last()) : nullptr;
        if (last && !last->serial && last->sequence == m_nextSequence - 1) {
            last->flags |= SendFragment::Final;
        } else {
            auto* ending = SendFragment::make(this, m_nextSequence++, nullptr, SendFragment::Abandon | SendFragment::Final,
                instance()->now(), 0);
            m_queue->append(static_cast<RefCounted*>(ending));
            RefCounted::release(ending);
        }
        requestSending();
        return;
    }
    owner->detachSendFlow(this, m_flowId);
    owner->releaseUse();
}

void SendFlow::closeWithNotification()
{
    RefPtr<SendFlow> keep = keepAlive(this);
    close();
    // The flag is cleared before the listener is called, so a call back into this method reports
    // nothing more.
    if (m_flags & HandedOver) {
        m_flags &= ~HandedOver;
        listener()->onSendFlowClosed(this, context(), 0);
    }
}

// Not a ratio: 1 when nothing is queued or something has been delivered, 0 when fragments wait and
// none got through.
double SendFlow::deliveryFigure() const
{
    if (!m_queue->count())
        return 1.0;
    return deliveredCount() ? 1.0 : 0.0;
}

void SendFlow::onAddressChanged()
{
    if (isOpen())
        listener()->onSendFlowAddressChanged(this, context());
}

// WritablePending allows one posted step at a time, however many acknowledgements arrive before it
// runs.
void SendFlow::notifyWritable()
{
    if (!(m_flags & WritableWanted) || (m_flags & WritablePending) || !isWritable())
        return;
    m_flags |= WritablePending;
    instance()->postStep(ContinuationStep::SendFlowWritable, this);
}

// Asks the listener for more until it wants no more, the flow is full or closed, or a call wrote
// nothing. The pending flag falls at the end, so a requestWritable from inside the listener posts
// no second step.
void SendFlow::runWritable()
{
    RefPtr<SendFlow> keep = keepAlive(this);
    while ((m_flags & WritableWanted) && isWritable()) {
        uint32_t before = queuedBytes();
        bool wanted = listener()->onWritable(this, context());
        if (!wanted)
            m_flags &= ~WritableWanted;
        // A listener that wrote nothing is asked again at the next acknowledgement, not now.
        if (queuedBytes() == before)
            break;
    }
    m_flags &= ~WritablePending;
}

// Sends a probe and sets the same alarm again for the next one. It ends itself once the buffer has
// opened or the flow no longer needs it.
void SendFlow::onProbeAlarm(TaskAlarm* alarm)
{
    RefPtr<SendFlow> keep = keepAlive(this);
    Session* owner = session();
    if (m_farBuffer || !owner || owner->state() != Session::Open || isComplete() || exceptionReceived()) {
        alarm->cancel();
        if (alarm == m_probeAlarm) {
            RefCounted::release(m_probeAlarm);
            m_probeAlarm = nullptr;
        }
        return;
    }
    uint8_t body[kVluMaxSize];
    owner->sendChunk(Session::BufferProbeChunk, body, uint32_t(vluEncode(m_flowId, body)));
    // The waits grow as 1000, 1414, 1999, 2826 and so on up to 60000. They are also raised to the
    // session's erto: with 3000 there, the first wait is 3000 and the next 4242.
    if (m_probeInterval < kProbeFloor)
        m_probeInterval = kProbeFloor;
    else
        m_probeInterval = uint32_t(m_probeInterval * 1.414) < kProbeCeiling ? uint32_t(m_probeInterval * 1.414) : kProbeCeiling;
    if (m_probeInterval < owner->erto())
        m_probeInterval = owner->erto();
    alarm->setDue(instance()->now() + m_probeInterval);
}

// Opening sessions for a flow that has none yet.

void SendFlow::openSessions(NetAddress* const* addresses, uint32_t count, int32_t delay, int32_t increment)
{
    if (session())
        return;
    // A session that already leads to the far end is used directly, without a handshake.
    if (Session* existing = instance()->findSession(m_farDiscriminator, addresses, count)) {
        bindSession(existing);
        return;
    }
    startOpening(addresses, count, delay, increment);
}

// Without a discriminator each new address gets an opening of its own; with one, a single opening
// sends its hellos to all addresses. Either way this flow counts as one use of each opening it
// joins, however often it is called.
void SendFlow::startOpening(NetAddress* const* addresses, uint32_t count, int32_t delay, int32_t increment)
{
    RtmfpInstance* owner = instance();
    auto join = [this](Session* opening) {
        if (m_openingSessions->contains(static_cast<RefCounted*>(opening)))
            return;
        m_openingSessions->insert(static_cast<RefCounted*>(opening));
        opening->addUse();
    };
    if (!m_farDiscriminator) {
        for (uint32_t i = 0; i < count; ++i) {
            NetAddress* address = addresses[i];
            if (!address || m_triedAddresses->contains(address))
                continue;
            auto* tried = new NetAddress;
            tried->copyFrom(address);
            m_triedAddresses->insert(tried);
            RefCounted::release(tried);
            // An opening already under way to this address is shared. It sends no hello here and
            // takes no delay: with an increment of 500, only addresses with new openings go out at
            // 0, 500, 1000.
            Session* opening = owner->findOpeningSession(*address);
            if (!opening) {
                opening = owner->createSession();
                if (!opening)
                    return;
                opening->beginOpening(nullptr);
                opening->sendHello(*address, delay);
                delay += increment;
            }
            join(opening);
        }
        return;
    }
    Session* opening = owner->findOpeningByDiscriminator(m_farDiscriminator);
    if (!opening) {
        opening = owner->createSession();
        if (!opening)
            return;
        opening->beginOpening(m_farDiscriminator);
    }
    join(opening);
    for (uint32_t i = 0; i < count; ++i) {
        if (!addresses[i])
            continue;
        opening->sendHello(*addresses[i], delay);
        delay += increment;
    }
}

// Called as sessions make progress, so that a waiting flow can settle on one. A flow is concerned
// when it waits for the session, or when the discriminator or address is one it asked for.
void SendFlow::onAnnouncement(Session* announced, Session* existing, const ByteBuffer* discriminator, const NetAddress& farAddress)
{
    if (session() || !isOpen())
        return;
    auto matchesFlow = [this](Session* candidate) {
        return m_openingSessions->contains(static_cast<RefCounted*>(candidate))
            || (m_farDiscriminator && candidate->matchesDiscriminator(m_farDiscriminator));
    };
    bool concerns = matchesFlow(announced) || (m_farDiscriminator && discriminator && m_farDiscriminator->equals(discriminator))
        || (m_triedAddresses && m_triedAddresses->contains(&farAddress));
    if (!concerns)
        return;
    RefPtr<SendFlow> keep = keepAlive(this);
    Session* chosen = announced;
    // The existing session is preferred while the announced one is not open yet and the existing
    // one is at least as far as sending its keying.
    if (existing && matchesFlow(existing) && announced->state() != Session::Open
        && (existing->state() == Session::KeyingSent || existing->state() == Session::Open))
        chosen = existing;
    if (chosen->state() == Session::Open) {
        bindSession(chosen);
        return;
    }
    RefPtr<Session> keepChosen = keepAlive(chosen);
    // The use of the chosen session is taken before the others are given up, so the flow is not
    // left without an opening in between.
    if (!m_openingSessions->contains(static_cast<RefCounted*>(chosen))) {
        m_openingSessions->insert(static_cast<RefCounted*>(chosen));
        chosen->addUse();
    }
    // A snapshot is walked because the set shrinks inside the loop.
    for (const RefPtr<Session>& opening : snapshotOf<Session>(*m_openingSessions)) {
        if (opening.get() == chosen)
            continue;
        m_openingSessions->removeItem(static_cast<RefCounted*>(opening.get()));
        opening->releaseUse();
    }
}

// Once the last opening is gone, no session can come of this flow any more, so it closes and
// reports it.
void SendFlow::forgetOpeningSession(Session* opening)
{
    if (session() || !m_openingSessions->removeItem(static_cast<RefCounted*>(opening)))
        return;
    if (!m_openingSessions->size())
        closeWithNotification();
}

void SendFlow::releaseOpeningSessions()
{
    for (const RefPtr<Session>& opening : snapshotOf<Session>(*m_openingSessions)) {
        // Removed from the set before the use is given back, so that forgetOpeningSession would
        // find nothing to do if it were called from there.
        m_openingSessions->removeItem(static_cast<RefCounted*>(opening.get()));
        opening->releaseUse();
    }
}

// The use of the carrier is taken first: it may be one of the openings released below and could
// lose its last use there. If the session refuses the flow, closing it gives that use back. On
// success the flow has its ID, and the search state is no longer needed.
void SendFlow::bindSession(Session* carrier)
{
    RefPtr<SendFlow> keep = keepAlive(this);
    carrier->addUse();
    setSession(carrier);
    if (!carrier->attachSendFlow(this, &m_flowId)) {
        closeWithNotification();
        return;
    }
    releaseOpeningSessions();
    RefCounted::release(m_triedAddresses);
    m_triedAddresses = nullptr;
    instance()->removeWaitingFlow(this);
    notifyWritable();
}

} // namespace peer
