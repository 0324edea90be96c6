/*
 * Reads one incoming packet for a session: onPacket walks its chunks, dispatchChunk picks a
 * handler, and a handler that returns false stops the rest of the packet. Handlers update the
 * flows or the session's state, while onPacket settles acknowledgement scheduling and loss
 * detection once, after the last chunk. Startup packets take their own branch, where the keying
 * handlers post their further work to the instance as continuation steps. The mobility functions
 * at the end let an open session move to a new far address after a probe sent there has come back
 * with a matching digest.
 */
#include "net/peer/crypto/CryptoAdapter.h"
#include "net/peer/engine/FlowMetadata.h"
#include "net/peer/engine/GroupLayer.h"
#include "net/peer/engine/RecvFlow.h"
#include "net/peer/engine/SendFlow.h"
#include "net/peer/engine/Session.h"
#include "net/peer/engine/StartupSession.h"
#include "net/peer/support/ObjectSnapshots.h"
#include "net/peer/engine/internal/HandshakeRecords.h"
#include "net/peer/support/SortedSet.h"
#include "net/peer/support/Vlu.h"

#include <cstring>

namespace peer {

namespace {

constexpr uint64_t kMetadataOption = 0;
constexpr uint64_t kReturnAssociationOption = 10;
// An option type below this that createRecvFlow does not know gets the flow refused, while types
// from here up are skipped: 8191 refuses, 8192 does not.
constexpr uint64_t kFirstIgnoredOption = 8192;
// How many ticks old an echoed probe may be: at tick 500 a counter of 368 is still taken, 367 is
// not.
constexpr uint64_t kProbeReach = 132;
// One zero byte and eight counter bytes come first in a probe; the digest starts at this offset.
constexpr uint32_t kProbeCounterEnd = 9;

// A decoded size of zero means failure and leaves the cursor where it was; otherwise the cursor
// ends up just past the number.
bool readVlu(const uint8_t*& cursor, const uint8_t* end, uint64_t* out)
{
    size_t size = vluDecode(cursor, out, end);
    cursor += size;
    return size;
}

// Least significant byte first: 01 02 00 00 gives 0x0201. The caller must already know that four
// bytes are there.
uint32_t readSessionId(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

} // namespace

void Session::onPacket(const NetAddress& source, uint32_t, int32_t interfaceKey)
{
    // A close chunk can detach the session halfway through the packet, so this reference holds it
    // until the function returns.
    RefPtr<Session> keep = keepAlive(this);
    RtmfpInstance* owner = instance();
    uint64_t now = owner->now();
    uint32_t mode = owner->packetFlags() & RtmfpInstance::ModeMask;
    // Must be read before acknowledgements are applied: adjustCongestionWindow compares it with
    // the flight afterwards to learn how many bytes left it.
    uint64_t flightBefore = bytesInFlight();
    bool startup = mode == RtmfpInstance::StartupMode;
    // Outside startup a packet has to bear the other side's mark, so an initiator takes only the
    // responder's and a packet of its own that comes back is dropped.
    if (!startup && mode != (isInitiator() ? RtmfpInstance::ResponderMark : RtmfpInstance::InitiatorMark))
        return;
    measureRtt(now);
    noteTimeCritical(now);
    // A next-data chunk borrows its flow and sequence from the data chunk before it, which must be
    // in the same packet, so nothing carries over from an earlier one.
    m_hasPreviousData = false;
    // onAck passes this field's address to the flows, and detectLoss reads the result after the
    // loop.
    m_highestSerialAcked = 0;
    bool carriedData = false;
    bool carriedAcks = false;
    bool clean = false;
    for (;;) {
        uint8_t type = 0;
        uint32_t length = 0;
        const uint8_t* body = owner->nextChunk(&type, &length);
        if (!body) {
            // Only a packet read to its proper end may set off a mobility probe. Leaving the loop
            // because a handler failed keeps this false.
            clean = type == 0 || type == 0xff;
            break;
        }
        // Keying chunks count only when they come from the far address the session is dealing
        // with. Other chunk types in a startup packet are passed over.
        if (startup) {
            bool going = true;
            if (type == StartupSession::kResponderKeying)
                going = source.equals(&m_farAddress) && onKeyingResponse(body, length);
            else if (type == StartupSession::kCookieChange)
                going = source.equals(&m_farAddress) && onCookieChange(body, length);
            if (!going)
                break;
            continue;
        }
        if (type == NextUserDataChunk && !m_hasPreviousData)
            break;
        if (type == UserDataChunk || type == NextUserDataChunk)
            carriedData = true;
        if (type == BitmapAckChunk || type == RangeAckChunk)
            carriedAcks = true;
        // The two carried flags are set before this call, so the settling below also runs for a
        // packet whose data or acknowledgement chunk failed.
        if (!dispatchChunk(type, body, length, source, interfaceKey))
            break;
    }
    // A packet from a new address or interface does not move the session by itself, it only causes
    // a probe to be sent there. The tick comparison allows one probe per tick value, however many
    // such packets arrive.
    if (clean && m_state == Open && (m_flags & IndexedByAddress) && (!source.equals(&m_farAddress) || interfaceKey != m_interfaceKey)
        && owner->tick() > m_lastProbeSent) {
        m_lastProbeSent = owner->tick();
        sendMobilityProbe(source, interfaceKey);
    }
    // The first data packet just marks an acknowledgement as owed and leaves it to the delay
    // alarm. If another data packet comes while flows are still waiting, the acknowledgement
    // becomes urgent, so about every second packet is answered without delay.
    if (carriedData) {
        if ((m_flags & AckOwed) && !(m_flags & AcksUrgent) && m_flowsOwingAck->size()) {
            m_flags |= AcksUrgent;
            scheduleAck(nullptr);
        }
        m_flags |= AckOwed;
    }
    if (carriedAcks) {
        m_dataPacketsSinceAck = 0;
        m_flags &= ~KeepalivePingOutstanding;
        detectLoss(m_highestSerialAcked, flightBefore);
        // Has to follow detectLoss, which arms the retransmit timer and thereby starts this clock;
        // cleared earlier, it would be left running although the far side has just answered.
        m_flags &= ~UnackedClockRunning;
    }
}

bool Session::dispatchChunk(uint8_t type, const uint8_t* body, uint32_t length, const NetAddress& source, int32_t interfaceKey)
{
    uint64_t now = instance()->now();
    switch (type) {
    case PingChunk:
        return replyPing(body, length);
    case PingReplyChunk:
        return onPingReply(body, length, source, interfaceKey);
    case CloseRequestChunk:
        return onCloseRequest(source, interfaceKey);
    case CloseAckChunk:
        return onCloseAck(source, interfaceKey);
    case ForwardedHelloChunk:
        return onForwardedHello(body, length);
    case UserDataChunk:
        return onUserData(body, length, false, now);
    case NextUserDataChunk:
        return onUserData(body, length, true, now);
    case BufferProbeChunk:
        return onBufferProbe(body, length);
    case BitmapAckChunk:
    case RangeAckChunk:
        return onAck(type, body, length);
    case FlowExceptionChunk:
        return onFlowException(body, length);
    // Unknown types are skipped, and the chunks after them are still read.
    default:
        return true;
    }
}

// The body goes back unchanged, which is what lets the sender of a ping recognise its own probe in
// the reply.
bool Session::replyPing(const uint8_t* body, uint32_t length)
{
    if (m_state != Open)
        return false;
    sendChunk(PingReplyChunk, body, length);
    return true;
}

bool Session::onPingReply(const uint8_t* body, uint32_t length, const NetAddress& source, int32_t interfaceKey)
{
    // Any reply shows that the far side is there, so this comes before the state check and before
    // the body is looked at.
    m_flags &= ~(KeepalivePingOutstanding | UnackedClockRunning);
    if (m_state != Open)
        return false;
    // sendMobilityProbe leaves the first byte zero, so other bodies are not its replies. The
    // keepalive ping from onRetransmitAlarm has an empty body and ends here.
    if (!length || body[0] != 0)
        return true;
    // The session moves only once the digest has matched for this source. Address and interface
    // change together, since later packets are sent with both.
    if (checkMobilityReply(body, length, source)) {
        setFarAddress(source);
        setInterface(interfaceKey);
        instance()->postStep(ContinuationStep::NotifyAddressChanged, this);
    }
    return true;
}

// The request must come over the session's present address and interface, so one arriving from
// elsewhere cannot end it.
bool Session::onCloseRequest(const NetAddress& source, int32_t interfaceKey)
{
    if (!keysEstablished() || interfaceKey != m_interfaceKey || !source.equals(&m_farAddress))
        return false;
    close(CloseKind::FarRequested);
    sendChunk(CloseAckChunk, nullptr, 0);
    return true;
}

bool Session::onCloseAck(const NetAddress& source, int32_t interfaceKey)
{
    if (!keysEstablished() || interfaceKey != m_interfaceKey || !source.equals(&m_farAddress))
        return false;
    // With a close already begun here this is the awaited answer, and the session is finished.
    // Without one, the acknowledgement itself starts the close.
    if (m_flags & ClosingFlag) {
        m_state = Closed;
        detach(true);
    } else {
        close(CloseKind::FarAcknowledged);
    }
    return true;
}

// The body holds a counted discriminator, a compact reply address and then bytes that run to the
// end. Outside the open state the chunk is skipped and the packet goes on, whereas a malformed one
// stops it.
bool Session::onForwardedHello(const uint8_t* body, uint32_t length)
{
    if (m_state != Open)
        return true;
    const uint8_t* end = body + length;
    uint32_t discriminatorLength = 0;
    size_t size = vluDecodeCounted(body, &discriminatorLength, end);
    if (!size)
        return false;
    const uint8_t* discriminator = body + size;
    const uint8_t* cursor = discriminator + discriminatorLength;
    // The reply address in the compact form: a flags byte (bit 7: IPv6), address, port.
    NetAddress reply;
    // The discriminator may fill the whole chunk, in which case there is no address to decode and
    // the chunk fails.
    size_t addressSize = cursor < end ? reply.decode(cursor, end) : 0;
    if (!addressSize)
        return false;
    reply.setOrigin(NetAddress::Unknown);
    cursor += addressSize;
    return instance()->onInitiatorHello(discriminator, discriminatorLength, cursor, uint32_t(end - cursor), reply, -1, true);
}

bool Session::onUserData(const uint8_t* body, uint32_t length, bool next, uint64_t now)
{
    if (m_state != Open || !length)
        return false;
    const uint8_t* cursor = body;
    const uint8_t* end = body + length;
    uint8_t flags = *cursor++;
    // These values serve a next-data chunk, which leaves the three numbers out: same flow,
    // sequence one higher, same forward value. onPacket has already checked that a data chunk came
    // before it.
    uint64_t flowId = m_previousFlowId;
    uint64_t sequence = m_previousSequence + 1;
    uint64_t forward = m_previousForward;
    if (!next) {
        uint64_t offset = 0;
        // The forward value travels as a distance back from the sequence: sequence 20 with offset
        // 5 gives 15. An offset above the sequence would wrap below zero and is refused.
        if (!readVlu(cursor, end, &flowId) || !readVlu(cursor, end, &sequence) || !readVlu(cursor, end, &offset) || offset > sequence)
            return false;
        forward = sequence - offset;
    }
    // Stored before delivery, so a following next-data chunk counts on from here even if this
    // fragment is dropped.
    m_hasPreviousData = true;
    m_previousFlowId = flowId;
    m_previousSequence = sequence;
    m_previousForward = forward;
    return deliverUserData(flags, cursor, end, now, flowId, sequence, forward);
}

// Sets up the flow for an id not seen before, moving the caller's cursor past the options. Null
// with malformed set stops the packet; null without it drops just this fragment. A refused flow is
// still stored and then closed instead of offered.
RecvFlow* Session::createRecvFlow(uint8_t flags, const uint8_t*& cursor, const uint8_t* end, uint64_t flowId, bool* malformed)
{
    const uint8_t* metadata = nullptr;
    uint32_t metadataLength = 0;
    bool hasAssociation = false;
    uint64_t association = 0;
    bool notUnderstood = false;
    if (flags & SendFragment::OptionsPresent) {
        for (;;) {
            OptionView option;
            size_t size = cursor < end ? readOption(cursor, end, &option) : 0;
            // An option of zero length ends the list. Running out of bytes before it, or an option
            // with a length but no type, makes the chunk malformed.
            if (!size || (option.length && !option.hasType)) {
                *malformed = true;
                return nullptr;
            }
            cursor += size;
            if (!option.length)
                break;
            if (option.type == kMetadataOption) {
                metadata = option.value;
                metadataLength = option.valueLength;
            } else if (option.type == kReturnAssociationOption) {
                // An association value that cannot be read counts as an option not understood:
                // parsing goes on, but the flow is refused.
                hasAssociation = vluDecode(option.value, &association, option.value + option.valueLength);
                notUnderstood |= !hasAssociation;
            } else if (option.type < kFirstIgnoredOption) {
                notUnderstood = true;
            }
        }
    }
    RtmfpInstance* owner = instance();
    MetadataCodec* codec = owner->metadataCodec();
    FlowMetadata* decoded = nullptr;
    // The codec is asked only if every option was understood and metadata is present. Otherwise
    // decoded stays null and the group and kind checks below do not apply.
    bool rejected = notUnderstood || !metadata || !codec->decode(metadata, metadataLength, &decoded);
    InstanceListener* listener = owner->listener();
    SendFlow* associated = nullptr;
    // Flows between group members belong to the group manager; without one they are refused.
    // The server's group flows go to the listener of the flow they return to, and are refused
    // without one.
    uint64_t groupIndex = 0;
    if (decoded && codec->groupReference(decoded, &groupIndex)) {
        if (GroupLayer* groups = owner->groupLayer())
            listener = groups;
        else
            rejected = true;
    } else if (decoded && decoded->kind() != FlowMetadata::NetConnection && !hasAssociation) {
        rejected = true;
    }
    // Comes last on purpose: a usable association replaces the listener chosen above, also for a
    // group flow. One that names a missing or closed send flow refuses the new flow.
    if (hasAssociation) {
        associated = sendFlowById(association);
        if (!associated || !associated->isOpen())
            rejected = true;
        else
            listener = associated->listener();
    }
    auto* flow = new RecvFlow(this, flowId, rejected ? nullptr : associated, decoded, decoded);
    flow->setListener(listener);
    m_lastRecvFlow = nullptr;
    if (!m_recvFlows->put(flow, flowId)) {
        RefCounted::release(flow);
        return nullptr;
    }
    // Gives up the reference from new; from here on the table keeps the flow alive.
    RefCounted::release(flow);
    addUse();
    if (rejected)
        flow->close();
    else
        flow->offer();
    // Makes scheduleAck ask for a transmit turn at once, so the first fragment of a flow does not
    // wait for the delay alarm.
    m_flags |= AcksUrgent;
    // Looked up afresh because, should close or offer have taken the flow out of the table, the
    // caller then gets null and not a dangling pointer.
    return recvFlowById(flowId);
}

// Finds or creates the flow and hands it what follows the options. Both branches must leave the
// cursor behind the option list, or its bytes would be delivered as data.
bool Session::deliverUserData(uint8_t flags, const uint8_t* cursor, const uint8_t* end, uint64_t now, uint64_t flowId,
    uint64_t sequence, uint64_t forward)
{
    RefPtr<RecvFlow> flow;
    if (RecvFlow* existing = recvFlowById(flowId)) {
        flow = keepAlive(existing);
        if (flags & SendFragment::OptionsPresent) {
            // The options ride in every packet until acknowledged: skip them.
            for (;;) {
                OptionView option;
                size_t size = cursor < end ? readOption(cursor, end, &option) : 0;
                if (!size)
                    return false;
                cursor += size;
                if (!option.length)
                    break;
            }
        }
    } else {
        bool malformed = false;
        RecvFlow* created = createRecvFlow(flags, cursor, end, flowId, &malformed);
        if (malformed)
            return false;
        if (!created)
            return true;
        flow = keepAlive(created);
    }
    if (flow->onFragment(cursor, uint32_t(end - cursor), flags, sequence, forward, now))
        scheduleAck(flow.get());
    return true;
}

bool Session::onBufferProbe(const uint8_t* body, uint32_t length)
{
    uint64_t flowId = 0;
    const uint8_t* cursor = body;
    if (!readVlu(cursor, body + length, &flowId))
        return false;
    if (RecvFlow* flow = recvFlowById(flowId)) {
        // Set before scheduleAck, which would otherwise only start the delay alarm. A probe for an
        // unknown flow is ignored.
        m_flags |= AcksUrgent;
        scheduleAck(flow);
    }
    return true;
}

bool Session::onAck(uint8_t type, const uint8_t* body, uint32_t length)
{
    if (m_state != Open)
        return false;
    const uint8_t* cursor = body;
    const uint8_t* end = body + length;
    uint64_t flowId = 0, blocks = 0, cumulative = 0;
    if (!readVlu(cursor, end, &flowId) || !readVlu(cursor, end, &blocks) || !readVlu(cursor, end, &cumulative))
        return false;
    SendFlow* flow = sendFlowById(flowId);
    // The flow may already be gone; its acknowledgement is skipped and the packet goes on.
    if (!flow)
        return true;
    RefPtr<SendFlow> keep = keepAlive(flow);
    // The far side states its free buffer in blocks of 1024 bytes, so 3 means 3072. A count too
    // large to multiply becomes the maximum instead of wrapping to a small number.
    uint64_t available = blocks > UINT64_MAX / 1024 ? UINT64_MAX : blocks * 1024;
    return flow->onAck(type, available, cumulative, cursor, end, &m_highestSerialAcked);
}

bool Session::onFlowException(const uint8_t* body, uint32_t length)
{
    if (m_state != Open)
        return false;
    const uint8_t* cursor = body;
    const uint8_t* end = body + length;
    uint64_t flowId = 0, code = 0;
    if (!readVlu(cursor, end, &flowId) || !readVlu(cursor, end, &code))
        return false;
    if (SendFlow* flow = sendFlowById(flowId)) {
        // Held so that the flow outlives the call even if handling the exception removes it from
        // the session.
        RefPtr<SendFlow> keep = keepAlive(flow);
        flow->onException(code);
    }
    return true;
}

bool Session::onKeyingResponse(const uint8_t* body, uint32_t length)
{
    if (m_state != KeyingSent || length <= 3 || length < 4)
        return false;
    const uint8_t* end = body + length;
    uint32_t componentLength = 0;
    size_t size = vluDecodeCounted(body + 4, &componentLength, end);
    if (!size)
        return false;
    const uint8_t* component = body + 4 + size;
    const uint8_t* signature = component + componentLength;
    auto record = makeRef<KeyingResponseRecord>();
    record->setSession(this);
    // keyingHead spans everything before the signature: with a 2-byte count and a 128-byte
    // component that is 4 + 2 + 128 = 134 bytes. The component is also stored on its own.
    if (!record->keyingHead.append(body, uint32_t(signature - body)) || !record->component.append(component, componentLength)
        || !record->signature.append(signature, uint32_t(end - signature)))
        return false;
    // Set after the buffers are filled, so a failed append leaves the session as it was.
    m_farId = readSessionId(body);
    instance()->postStep(ContinuationStep::VerifyResponderKeying, record.get());
    // While the signature is being verified, a cookie change is refused because this flag is gone.
    m_flags &= ~KeyingResponseAwaited;
    return true;
}

bool Session::onCookieChange(const uint8_t* body, uint32_t length)
{
    if (m_state != KeyingSent || !(m_flags & KeyingResponseAwaited) || !m_keyingChunk)
        return false;
    const uint8_t* end = body + length;
    uint32_t oldLength = 0;
    size_t size = vluDecodeCounted(body, &oldLength, end);
    // Only a change of the cookie this session sent: anyone else's would make it drop a good one.
    if (!size || !m_cookie || !m_cookie->equalsBytes(body + size, oldLength))
        return false;
    // Whatever follows the old cookie is the new one; it has no count of its own.
    const uint8_t* cookie = body + size + oldLength;
    auto record = makeRef<CookieChangeRecord>();
    record->setSession(this);
    if (!record->cookie.append(cookie, uint32_t(end - cookie)))
        return false;
    // The keying chunk belongs to the old cookie and is rebuilt by the posted step. Clearing the
    // flag and the chunk also makes a repeated cookie change fail in the meantime.
    m_flags &= ~KeyingResponseAwaited;
    RefCounted::release(m_keyingChunk);
    m_keyingChunk = nullptr;
    instance()->postStep(ContinuationStep::RebuildInitiatorKeying, record.get());
    return true;
}

// Hashes the counter, the socket address and the instance's cookie secret, so a digest fits one
// counter and one address and can be recomputed on return without storing the probe. The output
// needs room for kHashLength bytes.
bool Session::mobilityDigest(uint64_t counter, const NetAddress& address, uint8_t* out) const
{
    ByteBuffer input;
    uint8_t head[kProbeCounterEnd] = {};
    // Least significant byte first, starting at byte 1: 258 gives 02 01 and six zeros. The two
    // functions below use the same layout.
    for (int i = 0; i < 8; ++i)
        head[1 + i] = uint8_t(counter >> (8 * i));
    uint8_t socketAddress[sizeof(sockaddr_in6)] = {};
    size_t socketLength = sizeof socketAddress;
    CryptoAdapter* crypto = instance()->cryptoAdapter();
    return address.copyToSockaddr(socketAddress, &socketLength) && input.append(head, sizeof head)
        && input.append(socketAddress, uint32_t(socketLength))
        && input.append(instance()->cookieSecret(), RtmfpInstance::kCookieSecretSize)
        && crypto->sha256(input.data(), input.length(), out);
}

void Session::sendMobilityProbe(const NetAddress& address, int32_t interfaceKey)
{
    uint8_t probe[kProbeCounterEnd + CryptoAdapter::kHashLength] = {};
    uint64_t counter = instance()->tick();
    for (int i = 0; i < 8; ++i)
        probe[1 + i] = uint8_t(counter >> (8 * i));
    // If the address cannot be converted or the hash fails, no probe goes out.
    if (mobilityDigest(counter, address, probe + kProbeCounterEnd))
        sendChunkTo(PingChunk, probe, sizeof probe, address, interfaceKey);
}

// The digest is recomputed for the address the reply came from, so a reply from any other address
// than the probed one does not match.
bool Session::checkMobilityReply(const uint8_t* body, uint32_t length, const NetAddress& source)
{
    if (length != kProbeCounterEnd + CryptoAdapter::kHashLength)
        return false;
    uint64_t counter = 0;
    for (int i = 0; i < 8; ++i)
        counter |= uint64_t(body[1 + i]) << (8 * i);
    uint64_t tick = instance()->tick();
    // Refuses counters that are too old, already used or ahead of the clock. At tick 500 with 400
    // accepted last, 401 to 500 pass.
    if (counter + kProbeReach < tick || counter <= m_lastProbeAccepted || counter > tick)
        return false;
    uint8_t digest[CryptoAdapter::kHashLength];
    if (!mobilityDigest(counter, source, digest))
        return false;
    // Gathers differences over the whole digest without stopping at the first, so the time taken
    // does not show how many bytes matched.
    uint8_t difference = 0;
    for (uint32_t i = 0; i < sizeof digest; ++i)
        difference |= digest[i] ^ body[kProbeCounterEnd + i];
    if (difference)
        return false;
    // Advanced only after a full match; a reply with a wrong digest cannot use up counters.
    m_lastProbeAccepted = counter;
    return true;
}

} // namespace peer
