/*
 * Queues outgoing single-chunk packets and writes them out one per transmit call, and splits
 * received startup-mode packets into chunks whose fields go to the instance. The queue joins the
 * two halves of sending: send() appends a packet and requests transmission, and transmit() later
 * takes out the oldest packet bound for the calling interface and builds it through the instance.
 * Receiving bypasses the queue: onPacket() pulls chunks from the instance, and readChunk() checks
 * each one's framing before passing it on.
 */
#include "net/peer/engine/StartupSession.h"

#include "net/peer/engine/RtmfpInstance.h"
#include "net/peer/support/ObjectSnapshots.h"
#include "net/peer/support/NetAddress.h"
#include "net/peer/support/Vlu.h"

namespace peer {

namespace {

constexpr uint32_t kStartupPriority = 3;

// One queued packet of the startup session: a single chunk, its endpoint and its destination.
class StartupPacket : public RefCounted {
public:
    ~StartupPacket() override { RefCounted::release(endpoint); }

    // Retained by send() and released by the destructor, so the session lives at least as long as
    // its queued packet.
    SessionBase* endpoint { nullptr };
    uint32_t farSessionId { 0 };
    int32_t interfaceKey { 0 };
    uint8_t type { 0 };
    uint32_t echo { 0 };
    uint8_t flags { 0 };
    NetAddress destination;
    ByteBuffer payload;
};

// A VLU-counted field of a chunk body; false when it does not fit.
bool readCounted(const uint8_t*& cursor, const uint8_t* end, const uint8_t** field, uint32_t* length)
{
    // The field is a pointer into the chunk body, valid only as long as that body. For bytes 03 61
    // 62 63, size is 1 and the length 3, so the field starts at offset 1 and the cursor ends at
    // offset 4.
    size_t size = vluDecodeCounted(cursor, length, end);
    if (!size)
        return false;
    *field = cursor + size;
    cursor = *field + *length;
    return true;
}

} // namespace

StartupSession::StartupSession(RtmfpInstance* instance)
    : SessionBase(instance)
    , m_queue(new IndexList(retainListItem, releaseListItem))
{
}

StartupSession::~StartupSession()
{
    RefCounted::release(m_queue);
}

// Transmit requests already made are not withdrawn; a later transmit() finds no packet and answers
// NothingSent.
void StartupSession::clear()
{
    m_queue->clear();
}

bool StartupSession::isQueueEmpty() const
{
    return !m_queue->count();
}

void StartupSession::send(uint8_t type, const uint8_t* body, uint32_t length, SessionBase* endpoint, uint32_t farSessionId,
    int32_t interfaceKey, const NetAddress& address, uint8_t flags, uint32_t echo)
{
    // Each interface gets its own packet with a concrete key, because transmit() matches packets
    // to interfaces by exact key.
    if (interfaceKey < 0) {
        instance()->forEachInterface([&](int32_t key) {
            send(type, body, length, endpoint, farSessionId, key, address, flags, echo);
            return true;
        });
        return;
    }
    auto* packet = new StartupPacket;
    RefCounted::retain(endpoint);
    packet->endpoint = endpoint;
    packet->farSessionId = farSessionId;
    packet->interfaceKey = interfaceKey;
    packet->type = type;
    packet->echo = echo;
    packet->flags = flags;
    packet->destination.copyFrom(&address);
    bool queued = packet->payload.append(body, length) && m_queue->append(packet) > 0;
    // The list now holds its own reference, so this drops the creating one; a packet that could
    // not be queued is freed here.
    RefCounted::release(packet);
    if (queued)
        instance()->requestTransmit(this, kStartupPriority, interfaceKey);
}

int StartupSession::transmit(int32_t interfaceKey, int32_t, uint32_t)
{
    RtmfpInstance* owner = instance();
    RefPtr<StartupPacket> packet;
    // Oldest first. Packets for other existing interfaces stay in place, while those whose
    // interface is gone are dropped, since no transmit call would take them and the queue would
    // never become empty.
    for (int32_t handle = m_queue->next(IndexList::kHead); handle > 0;) {
        auto* candidate = itemAs<StartupPacket>(m_queue->itemAt(handle));
        if (!owner->hasInterface(candidate->interfaceKey)) {
            m_queue->removeAt(handle);
            // The removed handle can't be stepped from, so the walk starts over at the head.
            handle = m_queue->next(IndexList::kHead);
            continue;
        }
        if (candidate->interfaceKey == interfaceKey) {
            // The reference must be taken before the removal, which gives up the list's own.
            packet = keepAlive(candidate);
            m_queue->removeAt(handle);
            break;
        }
        handle = m_queue->next(handle);
    }
    if (!packet)
        return NothingSent;
    SessionBase* endpoint = packet->endpoint ? packet->endpoint : this;
    owner->beginPacket(RtmfpInstance::kStartupPayloadLimit, packet->flags & StartupModeFlag);
    if (packet->flags & EchoFlag) {
        owner->setPacketFlags(owner->packetFlags() | RtmfpInstance::TimestampEchoPresent);
        owner->setTimestampEcho(packet->echo);
    }
    const ByteBuffer& payload = packet->payload;
    // A raw payload is written as it stands, without a chunk header, and the packet's type is then
    // ignored.
    bool built = (packet->flags & RawFlag)
        ? owner->appendRaw(payload.data(), payload.length())
        : owner->beginChunk(packet->type) && owner->appendToChunk(payload.data(), payload.length());
    // The payload goes in before the header is prepared and the packet finished. If a step fails,
    // the later ones are skipped and the packet is gone, as it has already left the queue.
    if (built && endpoint->prepareHeader(!(packet->flags & NotSessionDataFlag))
        && owner->finishPacket(endpoint->outgoingCipher(), packet->farSessionId))
        owner->sendDatagram(packet->destination, interfaceKey);
    if (owner->isClosing() && isQueueEmpty())
        owner->checkClosed();
    // The whole queue counts, not just this interface's share. With one packet left for interface
    // 2, a call for interface 1 answers SentWantsMore; its next call then finds nothing and
    // answers NothingSent.
    return isQueueEmpty() ? SentAndDone : SentWantsMore;
}

void StartupSession::onPacket(const NetAddress& source, uint32_t, int32_t interfaceKey)
{
    RtmfpInstance* owner = instance();
    if ((owner->packetFlags() & RtmfpInstance::ModeMask) != RtmfpInstance::StartupMode)
        return;
    for (;;) {
        uint8_t type = 0;
        uint32_t length = 0;
        const uint8_t* body = owner->nextChunk(&type, &length);
        // A false result abandons the remaining chunks of the packet, not just the current one.
        if (!body || !readChunk(type, body, length, source, interfaceKey))
            return;
    }
}

bool StartupSession::readChunk(uint8_t type, const uint8_t* body, uint32_t length, const NetAddress& source, int32_t interfaceKey)
{
    RtmfpInstance* owner = instance();
    const uint8_t* cursor = body;
    const uint8_t* end = body + length;
    switch (type) {
    case kInitiatorHello: {
        const uint8_t* discriminator = nullptr;
        uint32_t discriminatorLength = 0;
        if (!readCounted(cursor, end, &discriminator, &discriminatorLength))
            return false;
        return owner->onInitiatorHello(discriminator, discriminatorLength, cursor, uint32_t(end - cursor), source, interfaceKey, false);
    }
    case kInitiatorKeying: {
        if (length < 4)
            return false;
        // Little-endian: bytes 01 02 00 00 give 0x0201, or 513. Zero is refused, being the session
        // ID of the startup endpoint itself.
        uint32_t initiatorId = uint32_t(body[0]) | uint32_t(body[1]) << 8 | uint32_t(body[2]) << 16 | uint32_t(body[3]) << 24;
        if (!initiatorId)
            return false;
        cursor += 4;
        const uint8_t *cookie, *certificate, *component;
        uint32_t cookieLength, certificateLength, componentLength;
        if (!readCounted(cursor, end, &cookie, &cookieLength) || !readCounted(cursor, end, &certificate, &certificateLength)
            || !readCounted(cursor, end, &component, &componentLength))
            return false;
        // The handler gets the whole body as well as its parts; whatever follows the three counted
        // fields is passed on as the tail.
        return owner->onInitiatorKeying(body, length, initiatorId, cookie, cookieLength, certificate, certificateLength, component,
            componentLength, cursor, uint32_t(end - cursor), source, interfaceKey);
    }
    case kResponderHello: {
        const uint8_t *tag, *cookie;
        uint32_t tagLength, cookieLength;
        if (!readCounted(cursor, end, &tag, &tagLength) || !readCounted(cursor, end, &cookie, &cookieLength))
            return false;
        return owner->onHelloResponse(tag, tagLength, cookie, cookieLength, cursor, uint32_t(end - cursor), source, interfaceKey);
    }
    case kRedirect: {
        const uint8_t* tag;
        uint32_t tagLength;
        if (!readCounted(cursor, end, &tag, &tagLength))
            return false;
        IndexList addresses(retainListItem, releaseListItem);
        while (cursor < end) {
            auto* address = new NetAddress;
            size_t size = address->decode(cursor, end);
            // Set after decoding, so the origin is Unknown whatever decode() left there.
            address->setOrigin(NetAddress::Unknown);
            bool kept = size && addresses.append(address) > 0;
            RefCounted::release(address);
            // One undecodable address rejects the whole redirect, including the addresses already
            // read.
            if (!kept)
                return false;
            cursor += size;
        }
        return owner->onRedirect(tag, tagLength, source, &addresses);
    }
    default:
        // Other chunk types are skipped, and reading goes on with the next chunk.
        return true;
    }
}

} // namespace peer
