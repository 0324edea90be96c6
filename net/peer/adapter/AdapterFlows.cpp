// The flows of the connection and its streams: opening them by message class, writing the
// transport's messages with their reliability, flow synchronisation, and what arrives: new
// flows, messages and the two control messages the adapter keeps for itself.
#include "net/peer/adapter/FlowBarrierSet.h"
#include "net/peer/adapter/RtmfpConnectionAdapter.h"
#include "net/peer/adapter/NetGroupHandle.h"

#include "net/connections/rtmp/MediaTag.h"
#include "net/peer/crypto/CryptoAdapter.h"
#include "net/peer/crypto/PeerCertificate.h"
#include "net/peer/engine/RecvFlow.h"
#include "net/peer/engine/RtmfpInstance.h"
#include "net/peer/engine/SendFlow.h"
#include "net/peer/engine/Session.h"
#include "net/peer/support/NetAddress.h"
#include "net/peer/support/ObjectSnapshots.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <netdb.h>
#include <sys/socket.h>

namespace peer {

namespace {

constexpr uint32_t kReceiveBuffer = 0xFFFC00;
constexpr uint32_t kUnlimitedCapacity = 0xFFFFFFFF;

// What a new send flow is opened with. parametersOf picks both values by message class; openFlow
// then raises the priority to 7 for the flow to the server, which belongs to no stream.
struct ClassFlowParameters {
    uint32_t priority;
    uint32_t capacity;
};

ClassFlowParameters parametersOf(int32_t messageClass)
{
    switch (messageClass) {
    case AudioClass:
        return { 6, 131072 };
    case VideoClass:
        return { 4, 131072 };
    case Class23:
        return { 3, 131072 };
    default:
        return { 5, kUnlimitedCapacity };
    }
}

// Most significant byte first: 00 00 01 02 reads as 258. There is no length check, so the caller
// must have made sure that four bytes are there.
uint32_t readU32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

void writeU32(uint8_t* out, uint32_t value)
{
    out[0] = uint8_t(value >> 24);
    out[1] = uint8_t(value >> 16);
    out[2] = uint8_t(value >> 8);
    out[3] = uint8_t(value);
}

// 64 hex digits as a peer ID; false for anything else.
bool peerIdBytes(const std::string& text, ByteBuffer* out)
{
    return text.size() == 2 * EndpointDiscriminator::kPeerIdSize && out->appendFromHex(text.c_str());
}

// Applied to periods that arrive in a message: 1000 becomes 5000 and 400000 becomes 300000.
uint32_t clampKeepalive(uint32_t ms)
{
    return std::clamp<uint32_t>(ms, 5000, 300000);
}

std::string hexText(const uint8_t* bytes, uint32_t n)
{
    ByteBuffer text;
    if (!text.appendHex(bytes, n))
        return std::string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.length());
}

// Counts the message classes that have a send flow. sendFlowSync needs at least two, and the close
// handlers take zero as a sign that the stream may be gone.
int32_t openSlotCount(const AdapterStream* stream)
{
    int32_t count = 0;
    for (const FlowSlot& slot : stream->slots)
        count += slot.flow ? 1 : 0;
    return count;
}

} // namespace

// Any type not listed falls into DataClass, so an unknown type still has a flow to travel on.
int32_t messageClassOf(uint8_t type)
{
    if (type == 8 || type == 40)
        return AudioClass;
    if (type == 9 || type == 41)
        return VideoClass;
    if (type == 23)
        return Class23;
    return DataClass;
}

// peer decides the route in openFlow: an empty text leaves it false, and the stream's flows then
// go back over the server's channel. A group specifier is no peer either.
void PeerTarget::setText(const std::string& value)
{
    text = value;
    peer = !text.empty() && !isGroupSpecifier();
}

bool PeerTarget::isGroupSpecifier() const
{
    return text.size() >= 2 && (text[0] == 'g' || text[0] == 'G') && text[1] == ':';
}

// A slot's address is the context handed to the engine with a flow. The callbacks get from the
// slot to its stream through owner, and a null owner marks a context that belongs to no stream.
AdapterStream::AdapterStream()
{
    for (FlowSlot& slot : slots)
        slot.owner = this;
}

// The references in slots and receivingFlows are not given up here; closeStreamFlowsNow drops
// those, so it has to run first.
AdapterStream::~AdapterStream()
{
    RefCounted::release(barriers);
    RefCounted::release(target.sessionAnchor);
}

// The list takes no reference of its own. The one reference to the flow belongs to the slot or to
// m_serverFlow, and whoever clears that pointer releases it.
void RtmfpConnectionAdapter::addOpenFlow(SendFlow* flow)
{
    m_openFlows.push_front(flow);
}

void RtmfpConnectionAdapter::removeOpenFlow(SendFlow* flow)
{
    auto found = std::find(m_openFlows.begin(), m_openFlows.end(), flow);
    if (found != m_openFlows.end())
        m_openFlows.erase(found);
}

// The result is inverted: true means failure. False comes with the flow in out, except while the
// adapter is closing, when out is null, so a caller has to test both. A stream has at most one
// flow per message class and the connection one to the server; a second request returns the flow
// already open.
bool RtmfpConnectionAdapter::openFlow(uint32_t streamId, int32_t messageClass, AdapterStream* stream, const std::string* url,
    SendFlow** out)
{
    *out = nullptr;
    if (m_state.load() == Closing)
        return false;
    if (messageClass < 0 || messageClass >= kMessageClasses || !m_instance)
        return true;
    FlowSlot* slot = nullptr;
    if (stream) {
        if (stream->target.closed)
            return true;
        if (stream->target.isGroupSpecifier())
            return true; // Streams carried by a group need the group registry, not built here.
        slot = &stream->slots[messageClass];
        if (!slot->owner)
            slot->owner = stream;
        if (slot->flow) {
            *out = slot->flow;
            return false;
        }
    } else if (m_serverFlow) {
        *out = m_serverFlow;
        return false;
    }
    ClassFlowParameters parameters = parametersOf(messageClass);
    if (!stream)
        parameters.priority = 7;
    RefPtr<FlowMetadata> metadata = makeRef<FlowMetadata>(streamId, 0);
    void* context = slot ? static_cast<void*>(slot) : static_cast<void*>(m_transport->connectionContext());
    SendFlow* flow = nullptr;
    if (stream) {
        // Three routes, in this order: a stream that a peer opened is answered on the session of
        // its anchor flow, a stream without a peer goes back over the server's channel, and
        // otherwise the target text is dialled as a peer ID. Without a server channel the second
        // route leaves flow null, which fails below.
        if (stream->target.sessionAnchor) {
            flow = m_instance->openReturnFlow(stream->target.sessionAnchor, metadata.get(), parameters.capacity,
                parameters.priority, context);
        } else if (!stream->target.peer) {
            if (m_serverChannel)
                flow = m_instance->openReturnFlow(m_serverChannel, metadata.get(), parameters.capacity, parameters.priority, context);
        } else {
            // onRecvFlowClosed clears sessionAnchor but leaves anchored set, so a stream that has
            // lost its anchor fails here instead of being dialled by its text.
            if (stream->target.anchored)
                return true;
            ByteBuffer id;
            if (!peerIdBytes(stream->target.text, &id))
                return true;
            RefPtr<EndpointDiscriminator> identity = makeRef<EndpointDiscriminator>();
            identity->setPeerIdBuffer(&id);
            std::vector<NetAddress*> addresses = candidateAddresses(stream->target.text);
            flow = m_instance->openFlowToPeer(addresses.data(), uint32_t(addresses.size()), 0, identity.get(), metadata.get(),
                parameters.capacity, parameters.priority, context);
            for (NetAddress* address : addresses)
                RefCounted::release(address);
        }
    } else {
        RefPtr<EndpointDiscriminator> identity = makeRef<EndpointDiscriminator>();
        const std::string& text = url ? *url : std::string();
        identity->setAncillary(text.data(), uint32_t(text.size()));
        addrinfo hints {};
        // With a socket type given, the resolver lists an address once instead of once per type.
        // The family stays open, so IPv4 and IPv6 entries can both come back.
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        std::string service = std::to_string(m_port ? m_port : 1935);
        // The lookup is synchronous and holds up the calling thread until the resolver answers.
        if (m_host.empty() || ::getaddrinfo(m_host.c_str(), service.c_str(), &hints, &found) || !found)
            return true;
        std::vector<NetAddress*> addresses;
        int count4 = 0, count6 = 0;
        for (addrinfo* entry = found; entry; entry = entry->ai_next) {
            int& count = entry->ai_family == AF_INET6 ? count6 : count4;
            // Up to six addresses of each family are kept: from eight IPv4 and two IPv6 entries,
            // six and two remain.
            if ((entry->ai_family != AF_INET && entry->ai_family != AF_INET6) || count >= 6)
                continue;
            auto* address = new NetAddress;
            if (address->setFromSockaddr(entry->ai_addr)) {
                addresses.push_back(address);
                ++count;
            } else {
                RefCounted::release(address);
            }
        }
        ::freeaddrinfo(found);
        flow = m_instance->openFlowToPeer(addresses.data(), uint32_t(addresses.size()), 0, identity.get(), metadata.get(),
            parameters.capacity, parameters.priority, context);
        for (NetAddress* address : addresses)
            RefCounted::release(address);
    }
    if (!flow)
        return true;
    flow->setContext(context);
    flow->requestWritable();
    if (slot) {
        // The slot is filled before the sync, because sendFlowSync counts filled slots. A stream's
        // first flow therefore sends nothing, and its second announces a count of two on both.
        slot->flow = flow;
        sendFlowSync(stream);
    } else {
        m_serverFlow = flow;
    }
    addOpenFlow(flow);
    *out = flow;
    return false;
}

// Tells whether a message may be given up after a time. The first body byte carries the audio
// format in its high four bits (0xB2 gives 11) and the video codec in its low four (0x27 gives 7).
// For a listed audio format, audioReliability 0 means yes, 1 means no, and any other value leaves
// it to reliabilityHint. Without a stream only audio can be partial.
bool isPartiallyReliable(int32_t messageClass, uint8_t firstByte, const AdapterStream* stream)
{
    if (messageClass == AudioClass) {
        int format = firstByte >> 4;
        bool speech = format == 4 || format == 5 || format == 6 || format == 7 || format == 8 || format == 11;
        return speech
            && (!stream || stream->audioReliability == 0 || (stream->audioReliability != 1 && stream->reliabilityHint == 0));
    }
    if (messageClass == VideoClass) {
        int codec = firstByte & 15;
        return (codec == 2 || codec == 7) && stream && stream->videoReliability == 0;
    }
    return stream && stream->dataReliability == 0;
}

// Fifteen bytes: type 4, a zero timestamp of four bytes, the code 0x0022, then the barrier number
// at offset 7 and the flow count at 11. onMessage reads the last two at body offsets 2 and 6,
// since its body starts after five bytes.
std::vector<uint8_t> buildFlowSyncMessage(uint32_t barrier, uint32_t flowCount)
{
    std::vector<uint8_t> message = { 4, 0, 0, 0, 0, 0x00, 0x22, 0, 0, 0, 0, 0, 0, 0, 0 };
    writeU32(message.data() + 7, barrier);
    writeU32(message.data() + 11, flowCount);
    return message;
}

void RtmfpConnectionAdapter::sendFlowSync(AdapterStream* stream)
{
    int32_t open = openSlotCount(stream);
    if (open < 2)
        return;
    // The counter moves once per sync, not per flow: all flows of the stream carry the same
    // number, by which the receiving end can join them.
    std::vector<uint8_t> message = buildFlowSyncMessage(m_flowSyncCounter++, uint32_t(open));
    MessageLimits reliable { -2, -2 };
    for (FlowSlot& slot : stream->slots) {
        if (slot.flow)
            slot.flow->write(message.data(), uint32_t(message.size()), &reliable);
    }
}

// The timestamp goes out unchanged here, while sendMessage subtracts a time base. The result is
// Sent or Dropped, never Later, so a refused group message is not offered again.
SendResult RtmfpConnectionAdapter::sendToGroup(netconn::MediaTag* message, NetGroupHandle& group)
{
    uint32_t size = message->dataSize();
    std::vector<uint8_t> wire(5 + size);
    wire[0] = message->type();
    writeU32(wire.data() + 1, message->timestamp());
    if (size)
        std::copy(message->data(), message->data() + size, wire.begin() + 5);
    return group.sendStreamMessage(wire.data(), uint32_t(wire.size())) ? SendResult::Sent : SendResult::Dropped;
}

SendResult RtmfpConnectionAdapter::sendMessage(netconn::MediaTag* message, AdapterStream* stream)
{
    if (!message)
        return SendResult::Dropped;
    if (stream && stream->group)
        return sendToGroup(message, *stream->group);
    int32_t messageClass = messageClassOf(message->type());
    // A sync goes out when sending switches between data and media, ahead of the message that
    // makes the switch: audio, audio, data gives one sync, before the data. m_lastMessageClass is
    // 1 after data and 2 after audio, video or class 23. It belongs to the adapter, so a message
    // of another stream also counts as the previous one.
    if (stream && ((messageClass == DataClass && m_lastMessageClass == 2) || (messageClass != DataClass && m_lastMessageClass == 1)))
        sendFlowSync(stream);
    m_lastMessageClass = messageClass == DataClass ? 1 : 2;
    SendFlow* flow = nullptr;
    if (openFlow(message->streamId(), messageClass, stream, nullptr, &flow) || !flow)
        return SendResult::Dropped;
    // A flow whose session is still opening (or whose buffer is full) takes the message later,
    // and says when it can.
    if (!flow->isWritable()) {
        // A closed flow will not become writable again, so answering Later would leave the message
        // waiting for nothing.
        if (!flow->isOpen())
            return SendResult::Dropped;
        flow->requestWritable();
        return SendResult::Later;
    }
    uint32_t size = message->dataSize();
    std::vector<uint8_t> wire(5 + size);
    wire[0] = message->type();
    // Stream timestamps are sent relative to the stream's start: with startTime 2 a message
    // stamped 4000 goes out as 2000. The subtraction is unsigned and wraps modulo 2^32.
    uint32_t base = stream ? uint32_t(int64_t(stream->startTime * 1000)) : m_transport->connectionTimeBase();
    writeU32(wire.data() + 1, message->timestamp() - base);
    if (size)
        std::copy(message->data(), message->data() + size, wire.begin() + 5);
    bool partial = isPartiallyReliable(messageClass, size ? message->data()[0] : 0, stream);
    MessageLimits limits { -2, -2 };
    if (partial) {
        // The time limit follows the session's measured timeout but does not fall below 1000: 400
        // is raised to 1000 and 2500 stays. A flow without a session yet gets 1000.
        uint32_t timeout = flow->session() ? Session::effectiveTimeout(flow->session()->erto()) : 1000;
        limits = { int32_t(std::max<uint32_t>(1000, timeout)), -1 };
    }
    if (flow->write(wire.data(), uint32_t(wire.size()), &limits))
        return SendResult::Sent;
    return flow->isOpen() ? SendResult::Later : SendResult::Dropped;
}

// Completes the set-up that needs a session, then lets the transport send. The result tells
// pumpOutput whether to call again, so sendQueued has to return false once it has nothing more to
// write.
bool RtmfpConnectionAdapter::onWritable(SendFlow* flow, void* context)
{
    m_connected = true;
    auto* slot = static_cast<FlowSlot*>(context);
    if (flow == m_serverFlow) {
        RefPtr<PeerCertificate> certificate(flow->farCertificate());
        if (certificate)
            m_farIdentity.fromCertificate(certificate.get());
    }
    // An empty nearNonce marks a stream whose nonces are still to be read, so this normally
    // happens once per stream. A context without an owner is the connection's own, and its session
    // gets the server's keepalive period and retransmission limit.
    if (slot && slot->owner && flow->session() && slot->owner->nearNonce.empty()) {
        setStreamNonces(slot->owner, flow->session());
    } else if (slot && !slot->owner && flow->session()) {
        flow->session()->setKeepalivePeriod(m_serverKeepalive);
        flow->session()->setRetransmissionLimit(120000);
    }
    return m_transport->sendQueued();
}

void RtmfpConnectionAdapter::pumpOutput()
{
    // With no open flow there is none to wait on for writability, so the transport gets one direct
    // turn.
    if (m_serverless || m_openFlows.empty()) {
        m_transport->sendQueued();
        return;
    }
    std::vector<SendFlow*> flows(m_openFlows.begin(), m_openFlows.end());
    for (SendFlow* flow : flows) {
        // onWritable can lead to this flow being closed and released, and the loop condition reads
        // it again afterwards.
        RefPtr<SendFlow> keep = keepAlive(flow);
        while (flow->isOpen() && flow->isWritable() && onWritable(flow, flow->context())) {
        }
    }
}

// Sorts a new incoming flow by what it answers. One opened in return for a stream's send flow
// joins that stream, one in return for the server flow belongs to the connection, and one that
// answers nothing is a stream opened by a peer, which waits in m_pending. A flow without
// NetConnection metadata is left unaccepted.
void RtmfpConnectionAdapter::onRecvFlow(RecvFlow* flow)
{
    const FlowMetadata* metadata = flow->metadata();
    uint64_t streamId = 0;
    if (!metadata || metadata->kind() != FlowMetadata::NetConnection || !metadata->number(&streamId))
        return;
    FlowSlot* context = nullptr;
    // The flag comes from the far end, so it is capped before the cast: 7 is taken as 2.
    ReceiveOrder order = ReceiveOrder(std::min<uint32_t>(metadata->flag(), 2));
    if (SendFlow* associated = flow->associatedSendFlow()) {
        context = static_cast<FlowSlot*>(associated->context());
        if (!context || !context->owner) {
            if (associated != m_serverFlow)
                return;
            // The first return flow with stream ID 0 becomes the channel over which openFlow later
            // opens streams that have no peer. Later ones are accepted but not stored.
            if (!m_serverChannel && streamId == 0) {
                RefCounted::retain(flow);
                m_serverChannel = flow;
            }
        }
        if (context && context->owner) {
            // This reference belongs to receivingFlows; dropReceivingFlow or closeStreamFlowsNow
            // gives it back.
            RefCounted::retain(flow);
            context->owner->receivingFlows.push_back(flow);
        }
    } else {
        {
            // The lock ends with this block because peerStreamPending may lead to
            // pendingPeerStreams, which takes the same non-recursive mutex.
            std::lock_guard<std::mutex> hold(m_pendingLock);
            RefCounted::retain(flow);
            m_pending.push_front({ uint32_t(streamId), flow, false });
        }
        // Held, and with a null context: attachPeerStream later supplies the stream's slot and the
        // order named by the metadata.
        flow->accept(kReceiveBuffer, context, ReceiveOrder::Held);
        m_transport->peerStreamPending();
        return;
    }
    flow->accept(kReceiveBuffer, context, order);
}

// A message is one type byte, a four-byte timestamp and the body. Two control messages are used up
// here, keepalive periods (0x29) and flow sync (0x22); the rest goes on to deliverStreamMessage.
void RtmfpConnectionAdapter::onMessage(RecvFlow* flow, void* context, const uint8_t* bytes, uint32_t length, uint64_t, uint32_t)
{
    const FlowMetadata* metadata = flow->metadata();
    uint64_t streamId = 0;
    if (length < 5 || !metadata || !metadata->number(&streamId))
        return;
    auto* slot = static_cast<FlowSlot*>(context);
    AdapterStream* owner = slot ? slot->owner : nullptr;
    if (owner) {
        // On a stream's flow the local ID replaces the one in the metadata, which the far end
        // chose. While the stream has no ID its messages are dropped.
        if (!owner->id)
            return;
        streamId = owner->id;
    }
    const uint8_t* body = bytes + 5;
    uint32_t bodyLength = length - 5;
    // Ten body bytes are the two-byte code and two 32-bit values. A shorter control message, or a
    // 0x29 on a stream's flow, is passed on like any other message.
    if (bytes[0] == 4 && bodyLength >= 2 && body[0] == 0) {
        if (body[1] == 0x29 && bodyLength >= 10 && !owner) {
            // The first value is for the session with the server and is kept so that onWritable
            // can apply it again; the second is for the whole instance. A body of 00 29 00 00 27
            // 10 00 00 00 00 gives 10000 and, raised to the minimum, 5000.
            m_serverKeepalive = clampKeepalive(readU32(body + 2));
            if (flow->session())
                flow->session()->setKeepalivePeriod(m_serverKeepalive);
            m_instance->setKeepalivePeriod(clampKeepalive(readU32(body + 6)));
            return;
        }
        if (body[1] == 0x22 && bodyLength >= 10) {
            // A flow without a stream slot finds its stream by the metadata's ID. A sync for an
            // unknown stream is still used up.
            AdapterStream* stream = owner ? owner : m_transport->streamById(uint32_t(streamId));
            if (stream) {
                if (!stream->barriers)
                    stream->barriers = new FlowBarrierSet;
                stream->barriers->join(flow, readU32(body + 2), int32_t(readU32(body + 6)));
            }
            return;
        }
    }
    deliverStreamMessage(bytes, length, uint32_t(streamId), slot, flow);
}

void RtmfpConnectionAdapter::deliverStreamMessage(
    const uint8_t* bytes, uint32_t length, uint32_t streamId, FlowSlot* slot, RecvFlow* flow)
{
    if (length < 5 || !m_transport)
        return;
    uint32_t bodyLength = length - 5;
    auto* tag = new netconn::MediaTag(bodyLength);
    // Null data is a failure only when there is a body; an empty message is valid and is
    // delivered.
    if (bodyLength && !tag->data()) {
        delete tag;
        return;
    }
    tag->setType(bytes[0]);
    tag->setStreamId(streamId);
    tag->setTimestamp(readU32(bytes + 1));
    tag->setDataSize(bodyLength);
    if (bodyLength)
        std::copy(bytes + 5, bytes + length, tag->data());
    // The tag is handed over here and not touched afterwards; it is deleted above only when it
    // could not be filled.
    m_transport->receiveMessage(tag, slot, flow);
}

void RtmfpConnectionAdapter::markPeerGone(AdapterStream* stream)
{
    // Both ends of a stream can close: the stream is reported gone once.
    if (stream->peerGone)
        return;
    // Both flags are set before peerStreamGone, so a close reached from inside that call stops at
    // the test above.
    stream->closed = true;
    stream->peerGone = true;
    // Only a stream a peer opened towards this end was counted; one this end opened was not.
    if (std::exchange(stream->countedPeer, false))
        --m_peerStreamCount;
    m_transport->peerStreamGone(stream);
}

void RtmfpConnectionAdapter::dropReceivingFlow(AdapterStream* stream, RecvFlow* flow)
{
    auto found = std::find(stream->receivingFlows.begin(), stream->receivingFlows.end(), flow);
    if (found != stream->receivingFlows.end()) {
        stream->receivingFlows.erase(found);
        RefCounted::release(flow);
    }
}

void RtmfpConnectionAdapter::onRecvFlowClosed(RecvFlow* flow, void* context, int)
{
    auto* slot = static_cast<FlowSlot*>(context);
    if (slot && slot->owner) {
        AdapterStream* stream = slot->owner;
        dropReceivingFlow(stream, flow);
        // The anchor holds a reference besides the one in receivingFlows, so it is released
        // separately.
        if (stream->target.sessionAnchor == flow) {
            stream->target.sessionAnchor = nullptr;
            RefCounted::release(flow);
        }
        // The peer counts as gone when a flow on the data slot closes and the stream has no send
        // flow left; losing an audio or video flow is not enough.
        if (slot == &stream->slots[DataClass] && !openSlotCount(stream))
            markPeerGone(stream);
    }
    if (flow == m_serverChannel) {
        m_serverChannel = nullptr;
        RefCounted::release(flow);
    }
    std::lock_guard<std::mutex> hold(m_pendingLock);
    // The record is only marked. It stays listed with its reference until removePendingRecord, so
    // attachPeerStream can still find the flow and see that it is closed.
    for (PendingPeerStream& record : m_pending) {
        if (record.flow == flow)
            record.closed = true;
    }
}

void RtmfpConnectionAdapter::onSendFlowClosed(SendFlow* flow, void* context, uint64_t)
{
    auto found = std::find(m_openFlows.begin(), m_openFlows.end(), flow);
    // Being listed means the flow's reference has not been given up yet. Code here that closes a
    // flow itself takes it off the list first, so a notice that follows ends here instead of
    // releasing twice.
    if (found == m_openFlows.end())
        return;
    m_openFlows.erase(found);
    auto* slot = static_cast<FlowSlot*>(context);
    if (slot && slot->owner) {
        AdapterStream* stream = slot->owner;
        // The data flow takes the stream's other flows with it. Each is cleared from its slot and
        // unlisted before close, so its own notice finds nothing to do.
        if (slot == &stream->slots[DataClass]) {
            for (int32_t c = 0; c < kMessageClasses; ++c) {
                FlowSlot& other = stream->slots[c];
                if (c == DataClass || !other.flow)
                    continue;
                SendFlow* otherFlow = other.flow;
                other.flow = nullptr;
                removeOpenFlow(otherFlow);
                otherFlow->close();
                RefCounted::release(otherFlow);
            }
        }
        slot->flow = nullptr;
        // While flows still arrive the stream is not gone; onRecvFlowClosed can report it later.
        if (!openSlotCount(stream) && stream->receivingFlows.empty())
            markPeerGone(stream);
    } else if (flow == m_serverFlow) {
        // Cleared before serverLost, so whatever that call reaches no longer finds the old flow or
        // identity.
        m_serverFlow = nullptr;
        m_farIdentity.clear();
        m_transport->serverLost();
    }
    RefCounted::release(flow);
}

bool RtmfpConnectionAdapter::openStreamFlowSync(AdapterStream* stream)
{
    bool failed = true;
    // The lambda writes to locals by reference, so callOnProtocolThread must have finished it
    // before returning. The getters below depend on the same. Starting with failed set makes a
    // call that did not run count as a failure.
    callOnProtocolThread([&] {
        SendFlow* flow = nullptr;
        failed = openFlow(stream->id, DataClass, stream, nullptr, &flow);
    });
    return !failed;
}

void RtmfpConnectionAdapter::closeStreamFlowsNow(AdapterStream* stream)
{
    // The stream's group handle closes and no longer names the stream; the stream keeps it, so
    // that its release frees it.
    if (NetGroupHandle* group = stream->group) {
        group->close();
        group->setStream(nullptr);
    }
    RefCounted::release(stream->barriers);
    stream->barriers = nullptr;
    // The anchor is a flow of the instance too: a closed stream holds none, so that nothing of
    // the instance outlives it through the stream.
    RefCounted::release(stream->target.sessionAnchor);
    stream->target.sessionAnchor = nullptr;
    // The engine may still hold the flows a while (a final fragment to send, a flow the far end
    // opens back on one): without a context they lead to no stream, whose record may be gone.
    for (RecvFlow* flow : stream->receivingFlows) {
        flow->setContext(nullptr);
        flow->close();
        RefCounted::release(flow);
    }
    stream->receivingFlows.clear();
    for (FlowSlot& slot : stream->slots) {
        SendFlow* flow = slot.flow;
        if (!flow)
            continue;
        slot.flow = nullptr;
        removeOpenFlow(flow);
        flow->setContext(nullptr);
        flow->close();
        RefCounted::release(flow);
    }
}

void RtmfpConnectionAdapter::releaseStream(AdapterStream* stream)
{
    // The group is taken out first, so closeStreamFlowsNow finds none and dropGroupHandle alone
    // deals with it.
    NetGroupHandle* group = std::exchange(stream->group, nullptr);
    closeStreamFlowsNow(stream);
    if (group)
        dropGroupHandle(group);
    stream->target.closed = true;
    stream->closed = true;
    // countedPeer is cleared with the decrement, so a stream already counted down by markPeerGone
    // is not counted down twice.
    if (std::exchange(stream->countedPeer, false))
        --m_peerStreamCount;
}

void RtmfpConnectionAdapter::closeStreamFlows(AdapterStream* stream)
{
    if (m_state.load() != Connected)
        return;
    kickOutput();
    callOnProtocolThread([&] { closeStreamFlowsNow(stream); });
}

void RtmfpConnectionAdapter::closeContextFlow(FlowSlot* context)
{
    if (m_state.load() != Connected)
        return;
    kickOutput();
    callOnProtocolThread([&] {
        // Read on the protocol thread, where the flow may have closed since the caller asked.
        SendFlow* flow = context->flow;
        if (!flow)
            return;
        context->flow = nullptr;
        removeOpenFlow(flow);
        flow->close();
        RefCounted::release(flow);
    });
}

void RtmfpConnectionAdapter::removePendingRecord(RecvFlow* flow)
{
    std::lock_guard<std::mutex> hold(m_pendingLock);
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->flow == flow) {
            // This may be the last reference, so the caller must not use the flow afterwards
            // unless it holds one of its own.
            RefCounted::release(it->flow);
            m_pending.erase(it);
            return;
        }
    }
}

std::vector<PendingPeerStream> RtmfpConnectionAdapter::pendingPeerStreams()
{
    // The copies carry plain pointers without references, so a flow may be gone by the time its
    // record is used; attachPeerStream checks for that.
    std::lock_guard<std::mutex> hold(m_pendingLock);
    return std::vector<PendingPeerStream>(m_pending.begin(), m_pending.end());
}

// Gives a waiting peer stream its local stream, or refuses it when stream is null, which closes
// the flow. Either way the pending record goes.
void RtmfpConnectionAdapter::attachPeerStream(AdapterStream* stream, PendingPeerStream* record)
{
    if (!record)
        return;
    RecvFlow* flow = record->flow;
    if (stream) {
        ++m_peerStreamCount;
        stream->countedPeer = true;
        stream->id = record->streamId;
        stream->slots[DataClass].netConnection = m_transport->connectionContext()->netConnection;
        stream->slots[DataClass].owner = stream;
    }
    callOnProtocolThread([&] {
        // The record may have gone with a close in the meantime: only a listed flow is touched.
        {
            std::lock_guard<std::mutex> hold(m_pendingLock);
            bool listed = false;
            // Only the pointer values are compared, so a flow that is already freed is not read.
            for (const PendingPeerStream& pending : m_pending)
                listed = listed || pending.flow == flow;
            if (!listed)
                return;
        }
        if (stream && flow->isOpen()) {
            // Two references are taken, one for receivingFlows and one for the anchor, because the
            // two are dropped independently.
            RefCounted::retain(flow);
            stream->receivingFlows.push_back(flow);
            RefCounted::retain(flow);
            RefCounted::release(stream->target.sessionAnchor);
            stream->target.sessionAnchor = flow;
            stream->target.anchored = true;
            stream->target.peer = true;
            RefPtr<PeerCertificate> certificate(flow->farCertificate());
            if (certificate)
                stream->target.farIdentity.fromCertificate(certificate.get());
            // The context is set before the order leaves Held, so a message let through by the
            // change already finds its stream.
            flow->setContext(&stream->slots[DataClass]);
            const FlowMetadata* metadata = flow->metadata();
            flow->setReceiveOrder(ReceiveOrder(std::min<uint32_t>(metadata ? metadata->flag() : 0, 2)));
            if (flow->session())
                setStreamNonces(stream, flow->session());
        } else {
            flow->close();
        }
        // Comes last, since it gives up the reference that kept the flow alive during this call.
        removePendingRecord(flow);
    });
}

std::string RtmfpConnectionAdapter::nearId()
{
    std::string result;
    callOnProtocolThread([&] {
        std::lock_guard<std::mutex> hold(m_peerIdLock);
        result = m_localPeerId;
    });
    return result;
}

std::string RtmfpConnectionAdapter::farId()
{
    std::string result;
    callOnProtocolThread([&] {
        // The text is copied on the protocol thread, because the identity can change there when
        // the server flow opens or closes.
        const char* text = m_farIdentity.peerIdText();
        result = text ? text : "";
    });
    return result;
}

// At most 64 nonce bytes, so at most 128 hex digits. No session gives an empty text, which for a
// stream's near nonce makes onWritable try again.
std::string RtmfpConnectionAdapter::nonceText(Session* session, bool near)
{
    if (!session)
        return std::string();
    uint8_t nonce[64];
    SessionCrypto* cipher = session->packetCipher();
    uint32_t n = near ? m_crypto->copyNearNonce(nonce, sizeof nonce, cipher) : m_crypto->copyFarNonce(nonce, sizeof nonce, cipher);
    return hexText(nonce, n);
}

void RtmfpConnectionAdapter::setStreamNonces(AdapterStream* stream, Session* session)
{
    stream->nearNonce = nonceText(session, true);
    stream->farNonce = nonceText(session, false);
}

std::string RtmfpConnectionAdapter::nearNonce()
{
    std::string result;
    callOnProtocolThread([&] { result = nonceText(m_serverFlow ? m_serverFlow->session() : nullptr, true); });
    return result;
}

std::string RtmfpConnectionAdapter::farNonce()
{
    std::string result;
    callOnProtocolThread([&] { result = nonceText(m_serverFlow ? m_serverFlow->session() : nullptr, false); });
    return result;
}

// Writes raw bytes into the caller's buffer, unlike nearNonce, which returns hex text. Zero means
// that there is no server session.
int32_t RtmfpConnectionAdapter::copyNearNonce(uint8_t* buffer, uint32_t size)
{
    int32_t result = 0;
    callOnProtocolThread([&] {
        if (m_serverFlow && m_serverFlow->session())
            result = int32_t(m_crypto->copyNearNonce(buffer, size, m_serverFlow->session()->packetCipher()));
    });
    return result;
}

} // namespace peer
