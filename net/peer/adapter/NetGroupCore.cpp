/*
 * Keeps one membership of a peer group and shares it among the handles that use it: what the group
 * reports comes in through the on… callbacks and is passed on to the handles. Streams enter by
 * three ways, from partners, from the server's relays and from IP multicast datagrams, and meet in
 * m_played, which decides who receives a stream's messages. m_relays holds the server flows that
 * feed some of those streams, together with the figures reported back to the server. Calls into
 * the group, a stream or a handle can come back into this object, so lists are copied or emptied
 * before they are walked and the closed state is tested again afterwards. Closing ends streams
 * first, then multicast, then the server's flows, and the group last.
 */
#include "net/peer/adapter/NetGroupCore.h"

#include "net/peer/adapter/NetGroupHandle.h"
#include "net/peer/adapter/RtmfpConnectionAdapter.h"
#include "net/peer/crypto/CryptoAdapter.h"
#include "net/peer/crypto/EndpointDiscriminator.h"
#include "net/peer/engine/FlowMetadata.h"
#include "net/peer/engine/RecvFlow.h"
#include "net/peer/engine/RtmfpInstance.h"
#include "net/peer/engine/SendFlow.h"
#include "net/peer/engine/Session.h"
#include "net/peer/groups/GroupJoinPlan.h"
#include "net/peer/groups/GroupManager.h"
#include "net/peer/groups/MulticastStreamEnds.h"
#include "net/peer/support/IndexList.h"
#include "net/peer/support/NetAddress.h"
#include "net/peer/support/ObjectSnapshots.h"
#include "net/peer/support/Vlu.h"

#include <sys/socket.h>

#include <algorithm>
#include <utility>

namespace peer {

// Gives the address as hex text, two digits for each byte. The text is also the key of
// m_neighbors, so joining and leaving must both build it here. If the hex cannot be appended, the
// result is an empty string.
std::string groupAddressText(const Uint256& address)
{
    uint8_t bytes[Uint256::kBytes];
    address.getBytes(bytes);
    ByteBuffer text;
    if (!text.appendHex(bytes, sizeof bytes))
        return std::string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.length());
}

namespace {

// What the flows a core closed report once they end: nothing, since the core may be gone by
// then (a closed core is freed). One for every connection; it keeps no state.
InstanceListener& endedFlowListener()
{
    static InstanceListener quiet;
    return quiet;
}

} // namespace

// Closes a flow of the server's channel or relays; whatever it reports afterwards reaches no
// core, and its context (a relay's record) is not handed on.
void NetGroupCore::letFlowGo(Flow* flow)
{
    // The listener is replaced before the flow is closed, so that anything close() itself reports
    // already goes to the quiet one. The caller's reference to the flow is untouched and still has
    // to be released where one is held.
    flow->setListener(&endedFlowListener());
    flow->setContext(nullptr);
    flow->close();
}

NetGroupCore::NetGroupCore(RtmfpConnectionAdapter& adapter, std::string key, bool routing, bool posting, bool multicast)
    : m_adapter(adapter)
    , m_key(std::move(key))
    , m_routing(routing)
    , m_posting(posting)
    , m_multicast(multicast)
{
}

// close() returns at once when it has already run, so destroying a core that was closed earlier
// does nothing twice.
NetGroupCore::~NetGroupCore()
{
    close();
}

// The core passes itself as the listener, so the group can call back from here on until close()
// makes it forget the listener. On failure m_group stays empty, and close() then skips the group's
// part.
bool NetGroupCore::join(const char* keyText, const char* engineText)
{
    Group* group = joinGroup(m_adapter.instance(), keyText, engineText, this, this);
    if (!group)
        return false;
    m_group = keepAlive(group);
    return true;
}

// Adding the same handle twice leaves one entry, so it is told of each event once and a single
// removeHandle() is enough to take it out.
void NetGroupCore::addHandle(NetGroupHandle* handle)
{
    if (std::find(m_handles.begin(), m_handles.end(), handle) == m_handles.end())
        m_handles.push_back(handle);
}

// Taking out the last handle closes the core. An unknown handle returns early, so a stray call on
// an empty list does not trigger that close.
void NetGroupCore::removeHandle(NetGroupHandle* handle)
{
    auto found = std::find(m_handles.begin(), m_handles.end(), handle);
    if (found == m_handles.end())
        return;
    // detachHandle() touches the waiting list and the played streams but not m_handles, so the
    // iterator found above is still valid for the erase.
    detachHandle(handle);
    m_handles.erase(found);
    if (m_handles.empty())
        close();
}

void NetGroupCore::close()
{
    if (m_closed)
        return;
    // Set before anything is torn down: a handle that calls back into close() returns at once, and
    // streamGone() sees it and does not announce names as unpublished one by one.
    m_closed = true;
    // streamGone() erases from m_played, so the streams are copied out before the loop that ends
    // them.
    std::vector<MulticastStream*> played;
    for (const auto& [stream, record] : m_played)
        played.push_back(stream);
    // Streams end while the relays' return flows are still open, which lets endRelay() send the
    // server its last report. closeServerChannel() below then ends any relay that is left.
    for (MulticastStream* stream : played)
        streamGone(stream);
    m_waiting.clear();
    for (NetGroupHandle* handle : handles())
        handle->coreClosed();
    m_handles.clear();
    m_neighbors.clear();
    closeMulticast();
    closeServerChannel();
    // The reference moves into a local, which keeps the group alive through close() and
    // forgetListener() although the member has already given it up.
    RefPtr<Group> group = std::move(m_group);
    if (!group)
        return;
    group->close();
    // The group may outlive its core (its alarms and streams hold it): what it still tells
    // goes nowhere.
    group->forgetListener();
}

namespace {

// The option of the server's join message that holds the group's ID, and the server's
// messages on its return flow: a member to connect to, a member only to note.
constexpr uint64_t kGroupIdOption = 0x15;
constexpr uint64_t kServerConnectPeer = 11;
constexpr uint64_t kServerNotePeer = 27;
constexpr uint32_t kServerChannelCapacity = 65536;
constexpr uint32_t kServerChannelPriority = 3;
constexpr uint32_t kServerReturnCapacity = 130048;
// A server's relay of a stream: a fragment (0x20), a number it holds (0x22), a request of the
// relay's figures (0x25); this end's request of a fragment ("+") within its limits.
constexpr uint64_t kRelayFragment = 0x20;
constexpr uint64_t kRelayAvailable = 0x22;
// Used in both directions: the server sends it as the type of its request, and sendRelayReport()
// puts it first in the answer.
constexpr uint8_t kRelayReport = 0x25;
constexpr uint8_t kRelayRequest = 0x2b;
constexpr int32_t kRelayRequestLimit = 2000;
constexpr uint32_t kRelayFetchMargin = 2000;

} // namespace

// Builds the message that joins the group at the server: the byte 0x01, then option 0x15 with the
// binary group ID. The key must be exactly two hex digits for each ID byte; a wrong length, a bad
// digit or a failed append gives an empty vector, which openServerChannel() takes as a reason to
// open nothing.
std::vector<uint8_t> NetGroupCore::serverJoinMessage(const std::string& key)
{
    ByteBuffer id;
    ByteBuffer message;
    uint8_t first = 0x01;
    if (key.size() != 2 * Uint256::kBytes || !id.appendFromHex(key.c_str()) || !message.append(&first, 1)
        || !appendOption(kGroupIdOption, id.data(), id.length(), &message))
        return {};
    return std::vector<uint8_t>(message.data(), message.data() + message.length());
}

// Opens the channel at most once, as a return flow on the server's own flow, and sends the join
// message as its first message. It can be called again at any time: it does nothing while the
// channel is open, not wanted, or the session or instance is missing.
void NetGroupCore::openServerChannel(RecvFlow* serverChannel)
{
    RtmfpInstance* instance = m_adapter.instance();
    if (isClosed() || !m_serverChannelWanted || m_serverChannel || !serverChannel || !serverChannel->session() || !instance)
        return;
    std::vector<uint8_t> message = serverJoinMessage(m_key);
    if (message.empty())
        return;
    RefPtr<FlowMetadata> metadata = makeRef<FlowMetadata>();
    metadata->setKind(FlowMetadata::GroupControl);
    SendFlow* flow = instance->openReturnFlow(serverChannel, metadata.get(), kServerChannelCapacity, kServerChannelPriority, nullptr);
    if (!flow)
        return;
    MessageLimits reliable { -2, -2 };
    // The flow counts as opened only if it runs on the server's session, takes the listener and
    // accepts the join message. Otherwise it is closed and the reference from openReturnFlow() is
    // given back.
    if (flow->session() != serverChannel->session() || !flow->setListener(&m_serverListener)
        || !flow->write(message.data(), uint32_t(message.size()), &reliable)) {
        letFlowGo(flow);
        RefCounted::release(flow);
        return;
    }
    // The member takes over the reference that openReturnFlow() returned; closeServerChannel()
    // releases it.
    m_serverChannel = flow;
    // A group joined before the server's session opened lists the server's address now.
    listServerAddress(flow->session());
}

// Does nothing until there are both a session and a group, so it may be called from either side,
// whichever comes up first.
void NetGroupCore::listServerAddress(Session* server)
{
    sockaddr_storage address {};
    size_t length = sizeof(address);
    if (server && m_group && server->farAddress().copyToSockaddr(&address, &length))
        m_group->addOwnAddress(&address, NetAddress::Relay);
}

void NetGroupCore::serverFlowOffered(RecvFlow* flow)
{
    // The server's first control flow, and its relays of streams; a later control flow is
    // refused.
    const FlowMetadata* metadata = flow->metadata();
    if (m_closed || !metadata)
        return;
    if (metadata->kind() == FlowMetadata::GroupControl && !m_serverReturn) {
        flow->accept(kServerReturnCapacity, nullptr, ReceiveOrder::InSequence);
        // m_serverReturn is a plain pointer, so its reference is counted by hand. It is released
        // once, either in serverFlowClosed() or in closeServerChannel(), and both clear the member
        // first.
        RefCounted::retain(flow);
        m_serverReturn = flow;
    } else if (metadata->kind() == FlowMetadata::RelayData) {
        flow->accept(kServerReturnCapacity, nullptr, ReceiveOrder::InSequence);
        // Which stream the relay feeds is not known yet. The flow waits here until relayMessage()
        // gets its first message, and serverFlowClosed() drops it if it ends before that.
        m_pendingRelays.push_back(keepAlive(flow));
    }
}

// Splits the server's messages by flow: those on the control flow are handled here and the rest go
// to relayMessage(). A control message is a type number followed by a peer ID. For example, a
// first byte of 11 decodes as type 11 with one byte read, and what follows goes to connectPeer()
// in mode 0; type 27 goes there in mode 2. Other types are ignored.
void NetGroupCore::serverMessage(RecvFlow* flow, const uint8_t* bytes, uint32_t length)
{
    if (flow != m_serverReturn) {
        relayMessage(flow, bytes, length);
        return;
    }
    uint64_t type = 0;
    // A closed core reads zero bytes, which falls into the same early return as a number that
    // cannot be decoded.
    size_t read = m_closed ? 0 : vluDecode(bytes, &type, bytes + length);
    if (!read)
        return;
    if (type == kServerConnectPeer)
        connectPeer(bytes + read, length - uint32_t(read), 0);
    else if (type == kServerNotePeer)
        connectPeer(bytes + read, length - uint32_t(read), 2);
}

void NetGroupCore::serverFlowClosed(RecvFlow* flow)
{
    std::erase_if(m_pendingRelays, [flow](const RefPtr<RecvFlow>& pending) { return pending.get() == flow; });
    for (const auto& [stream, record] : m_relays) {
        if (record->relayFlow() == flow) {
            // endRelay() erases the entry this loop stands on, so the loop must stop right after
            // it.
            endRelay(stream);
            break;
        }
    }
    if (flow != m_serverReturn)
        return;
    m_serverReturn = nullptr;
    RefCounted::release(flow);
}

void NetGroupCore::serverSendFlowClosed(SendFlow* flow)
{
    // A relay whose flow back to the server went: what is missing is fetched from partners only.
    for (const auto& [stream, record] : m_relays) {
        // Just the margin changes here. The relay stays in m_relays and goes on feeding the
        // stream, since its own flow from the server may still be open.
        if (record->returnFlow() == flow)
            stream->setFallbackFetchMargin(0);
    }
}

// A relay's record always holds the played stream it feeds.
MulticastStream* NetGroupCore::relayedStream(const StreamFlowRecord& record)
{
    return static_cast<MulticastStream*>(record.stream());
}

StreamFlowRecord* NetGroupCore::relayOfFlow(const RecvFlow* flow) const
{
    for (const auto& [stream, record] : m_relays) {
        if (record->relayFlow() == flow)
            return record.get();
    }
    return nullptr;
}

const StreamFlowRecord* NetGroupCore::serverRelay(const MulticastStream* stream) const
{
    // The map is keyed by non-const pointers. The cast serves the lookup alone; the stream is not
    // changed.
    auto found = m_relays.find(const_cast<MulticastStream*>(stream));
    return found == m_relays.end() ? nullptr : found->second.get();
}

// A relay flow goes through two stages. Its first message names the stream and turns the waiting
// flow into a record in m_relays; later messages start with a type number and are fragments, notes
// of available numbers, or requests for a report. For example, the bytes 22 05 give type 0x22 with
// one byte read, and the body 05 becomes noteAvailable(5).
void NetGroupCore::relayMessage(RecvFlow* flow, const uint8_t* bytes, uint32_t length)
{
    if (m_closed)
        return;
    StreamFlowRecord* record = relayOfFlow(flow);
    if (!record) {
        auto pending = std::find_if(m_pendingRelays.begin(), m_pendingRelays.end(),
            [flow](const RefPtr<RecvFlow>& candidate) { return candidate.get() == flow; });
        if (pending == m_pendingRelays.end())
            return;
        // The flow leaves the waiting list before the group is called, because subscribing can
        // call back and change that list. This local reference keeps the flow alive until it is
        // recorded or let go.
        RefPtr<RecvFlow> held = std::move(*pending);
        m_pendingRelays.erase(pending);
        // The first message is the descriptor of the stream the server feeds.
        MulticastStreamSubscriber* stream = isClosed() ? nullptr : m_group->subscribeStream(bytes, length);
        // Subscribing can close the core, so that is tested again. A stream that already has a
        // relay keeps it, and the second flow is let go.
        if (!stream || isClosed() || m_relays.count(stream)) {
            letFlowGo(flow);
            return;
        }
        m_relays[stream] = RefPtr<StreamFlowRecord>(new StreamFlowRecord(this, stream, flow));
        // The descriptor had to come first, hence the ordered start. Fragments carry their own
        // sequence numbers, so from here a missing one need not hold back those behind it.
        flow->setReceiveOrder(ReceiveOrder::AsArrived);
        // A fragment still missing this long before it is due is asked of the server.
        stream->setFallbackFetchMargin(kRelayFetchMargin);
        return;
    }
    uint64_t type = 0;
    size_t read = vluDecode(bytes, &type, bytes + length);
    MulticastStreamSubscriber* stream = relayedStream(*record)->asSubscriber();
    if (!read || !stream)
        return;
    // Taking a fragment can deliver messages, and a handle may then end the stream and erase its
    // relay. This reference keeps the record valid for the counting that follows.
    RefPtr<StreamFlowRecord> keep(keepAlive(record));
    const uint8_t* body = bytes + read;
    uint32_t bodyLength = length - uint32_t(read);
    if (type == kRelayFragment) {
        uint64_t sequence = 0;
        // The result decides what is counted: 0 adds to the data figures of the report, 1 sends a
        // notice with the sequence number, and other values do neither. The bytes counted are
        // those of the body, without the type number.
        int taken = stream->takeFragment(body, bodyLength, &sequence);
        if (taken == 0) {
            ++record->dataMessagesReceived;
            record->dataBytesReceived += bodyLength;
        } else if (taken == 1) {
            record->sendFragmentNotice(sequence);
        }
    } else if (type == kRelayAvailable) {
        uint64_t sequence = 0;
        if (vluDecode(body, &sequence, body + bodyLength))
            stream->noteAvailable(sequence);
    } else if (type == kRelayReport) {
        sendRelayReport(*record);
    }
}

// Opens the relay's flow back to the server when it is first needed and reuses it afterwards. True
// means that record->returnFlow() can be written to.
bool NetGroupCore::openReturnFlow(StreamFlowRecord* record)
{
    RtmfpInstance* instance = m_adapter.instance();
    RecvFlow* relay = record ? record->relayFlow() : nullptr;
    // This test comes before the one for a closed core, so that endRelay() can still send its last
    // report over an open flow while the core closes.
    if (relay && record->returnFlow())
        return true;
    if (m_closed || !instance || !relay || !relay->session())
        return false;
    RefPtr<FlowMetadata> metadata = makeRef<FlowMetadata>();
    metadata->setKind(FlowMetadata::RelayControl);
    SendFlow* flow = instance->openReturnFlow(relay, metadata.get(), kServerChannelCapacity, kServerChannelPriority, record);
    if (!flow)
        return false;
    if (flow->session() != relay->session() || !flow->setListener(&m_serverListener)) {
        letFlowGo(flow);
        RefCounted::release(flow);
        return false;
    }
    record->setReturnFlow(flow);
    // The record holds the flow from here on, so the reference from openReturnFlow() is given
    // back.
    RefCounted::release(flow);
    return true;
}

// Asks the server for one fragment that a relayed stream lacks. The message is 0x2b and the
// sequence number in variable length, so sequence 5 goes out as the two bytes 2b 05. Streams
// without a relay are ignored.
void NetGroupCore::onStreamFragmentRequest(MulticastStreamSubscriber* stream, void*, uint64_t sequence)
{
    auto found = m_relays.find(stream);
    if (found == m_relays.end())
        return;
    StreamFlowRecord& record = *found->second;
    uint8_t message[1 + kVluMaxSize] = { kRelayRequest };
    size_t size = vluEncode(sequence, message + 1);
    MessageLimits limits { kRelayRequestLimit, kRelayRequestLimit };
    // When the request cannot be sent, the margin drops to 0 and the stream no longer turns to the
    // server but keeps to its partners.
    if (!openReturnFlow(&record) || !record.returnFlow()->write(message, uint32_t(1 + size), &limits))
        stream->setFallbackFetchMargin(0);
}

// Sends the relay's figures as numbered options behind the marker byte. It is used both to answer
// the server's request and as the last word in endRelay().
bool NetGroupCore::sendRelayReport(StreamFlowRecord& record)
{
    MulticastStream* stream = relayedStream(record);
    if (!openReturnFlow(&record))
        return false;
    const MulticastCounters& counters = stream->counters();
    ByteBuffer report;
    uint8_t marker = kRelayReport;
    bool written = report.append(&marker, 1);
    // A failed append makes written false and it stays false, so the options after it are skipped
    // and an incomplete report is not sent.
    auto option = [&](uint64_t type, uint64_t value) {
        uint8_t number[kVluMaxSize];
        size_t size = vluEncode(value, number);
        written = written && appendOption(type, number, uint32_t(size), &report);
    };
    // The multicast figures are present only while m_played holds the stream. When streamGone()
    // ends the relay, the entry has already been erased and options 13 and 14 are left out.
    if (const GroupFlowMeter* meter = multicastMeter(stream)) {
        option(13, meter->fragments);
        option(14, meter->bytes);
    }
    // The position in this array is the option number on the wire: highestFragment goes out as
    // option 0, dataMessagesReceived as 3 and bytesRequestedFromPeers as 12. Inserting or
    // reordering entries would change what the server reads, and a fourteenth would collide with
    // option 13 above.
    const uint64_t figures[] = { record.highestFragment, record.fragmentsReceived, record.bytesReceived,
        record.dataMessagesReceived, record.dataBytesReceived, counters.fragmentsPushedToPeers, counters.bytesPushedToPeers,
        counters.fragmentsRequestedByPeers, counters.bytesRequestedByPeers, counters.fragmentsPushedFromPeers,
        counters.bytesPushedFromPeers, counters.fragmentsRequestedFromPeers, counters.bytesRequestedFromPeers };
    for (uint64_t i = 0; i < std::size(figures); ++i)
        option(i, figures[i]);
    MessageLimits reliable { -2, -2 };
    return written && record.returnFlow()->write(report.data(), report.length(), &reliable);
}

// Ends the relay of a stream but not the stream itself, which goes on with its partners. A stream
// without a relay is left as it is, so callers need not check first.
void NetGroupCore::endRelay(MulticastStream* stream)
{
    auto found = m_relays.find(stream);
    if (found == m_relays.end())
        return;
    RefPtr<StreamFlowRecord> record = std::move(found->second);
    // The report must go before the flows are closed below. It is sent only if a return flow is
    // already open; none is opened just to say goodbye.
    if (record->returnFlow())
        sendRelayReport(*record);
    m_relays.erase(found);
    // With no relay left, what is missing is fetched from partners until it is due.
    stream->setFallbackFetchMargin(0);
    if (RecvFlow* relay = record->relayFlow())
        letFlowGo(relay);
    if (SendFlow* back = record->returnFlow())
        letFlowGo(back);
}

// Copies the peer IDs out of the plan, so they can wait after the plan is gone. They are contacted
// now if the adapter already has peer events enabled, and otherwise when
// connectWaitingBootstrapPeers() is called.
void NetGroupCore::connectBootstrapPeers(const GroupJoinPlan& plan)
{
    for (const RefPtr<ByteBuffer>& peer : snapshotOf<ByteBuffer>(plan.specifier.bootstrapPeers()))
        m_bootstrapPeers.emplace_back(peer->data(), peer->data() + peer->length());
    if (m_adapter.peerEventsEnabled())
        connectWaitingBootstrapPeers();
}

void NetGroupCore::connectWaitingBootstrapPeers()
{
    std::vector<std::vector<uint8_t>> peers = std::move(m_bootstrapPeers);
    // A moved-from vector has no guaranteed content, so it is cleared explicitly. Peers added
    // during the loop below then start a fresh list.
    m_bootstrapPeers.clear();
    for (const std::vector<uint8_t>& peer : peers) {
        if (isClosed())
            return;
        // The neighbour count is read anew for each peer, so the mode changes from 0 to 2 as soon
        // as the group has reached the limit, even in the middle of the list.
        connectPeer(peer.data(), uint32_t(peer.size()), m_group->neighborCount() < kBootstrapNeighborLimit ? 0 : 2);
    }
}

// Adds one member by its peer ID, with the server's address as the only one to reach it at;
// without a server session it therefore fails. Mode 0 is used for a member to connect to and mode
// 2 for one only to note. An ID of any length but kPeerIdSize is refused, which also filters
// malformed server messages.
bool NetGroupCore::connectPeer(const uint8_t* peerId, uint32_t length, int mode)
{
    Session* server = m_adapter.serverSession();
    if (m_closed || !m_group || !server || length != EndpointDiscriminator::kPeerIdSize)
        return false;
    RefPtr<ByteBuffer> key = makeRef<ByteBuffer>();
    if (!appendOption(EndpointDiscriminator::PeerIdOption, peerId, length, key.get()))
        return false;
    auto* address = new NetAddress;
    address->copyFrom(&server->farAddress());
    bool added = m_group->addPeer(key.get(), &address, 1, mode);
    // The reference from new is given back whether or not the group took the peer.
    RefCounted::release(address);
    return added;
}

void NetGroupCore::closeServerChannel()
{
    // endRelay() erases from m_relays, so the streams are collected first and ended in a second
    // loop.
    std::vector<MulticastStream*> relayed;
    for (const auto& [stream, record] : m_relays)
        relayed.push_back(stream);
    for (MulticastStream* stream : relayed)
        endRelay(stream);
    for (const RefPtr<RecvFlow>& pending : std::exchange(m_pendingRelays, {}))
        letFlowGo(pending.get());
    // The member is emptied before the flow is closed, so nothing that runs during the close can
    // find it or release it a second time.
    if (SendFlow* flow = std::exchange(m_serverChannel, nullptr)) {
        letFlowGo(flow);
        RefCounted::release(flow);
    }
    if (RecvFlow* flow = std::exchange(m_serverReturn, nullptr)) {
        letFlowGo(flow);
        RefCounted::release(flow);
    }
}

// Several played streams can carry the same name. Each name is listed once, which is what lets
// onStreamKnown() and streamGone() tell when a name first appears and when it is really gone.
std::vector<std::string> NetGroupCore::streamNames() const
{
    std::vector<std::string> names;
    for (const auto& [stream, record] : m_played) {
        if (std::find(names.begin(), names.end(), record->name) == names.end())
            names.push_back(record->name);
    }
    return names;
}

// Puts a handle in line for a stream by name. It is attached in onStreamMessage() when a stream of
// that name delivers a message, not when the stream becomes known.
void NetGroupCore::waitForStream(NetGroupHandle* handle)
{
    if (!m_closed && std::find(m_waiting.begin(), m_waiting.end(), handle) == m_waiting.end())
        m_waiting.push_back(handle);
}

// Stops all stream delivery to the handle but leaves it in m_handles, so it still hears of
// neighbours, postings and the rest.
void NetGroupCore::detachHandle(NetGroupHandle* handle)
{
    std::erase(m_waiting, handle);
    for (const auto& [stream, record] : m_played)
        std::erase(record->handles, handle);
}

// Starts playing a stream the group has found; its metadata is the name under which handles ask
// for it. A stream without a name, or one found while multicast is off, is closed at once. One
// that is already played is left running.
void NetGroupCore::onStreamKnown(Group*, void*, MulticastStreamSubscriber* stream)
{
    if (isClosed() || !m_multicast || !stream->hasMetadata()) {
        stream->close();
        return;
    }
    const ByteBuffer& metadata = stream->metadata();
    std::string name(reinterpret_cast<const char*>(metadata.data()), metadata.length());
    if (m_played.count(stream))
        return;
    std::vector<std::string> known = streamNames();
    // Decided before the stream is put into m_played. Afterwards streamNames() would contain the
    // name in every case.
    bool newName = std::find(known.begin(), known.end(), name) == known.end();
    auto record = std::make_unique<PlayedStream>();
    record->stream = keepAlive(stream);
    record->name = name;
    RtmfpInstance* instance = m_adapter.instance();
    record->multicastMeter = makeRef<GroupFlowMeter>(instance ? uint32_t(instance->now()) : 0);
    PlayedStream* context = record.get();
    // The record has to be in the map before start(), because messages that arrive during the
    // start are looked up there and compared with this context.
    m_played.emplace(stream, std::move(record));
    stream->start(context, MulticastStreamSubscriber::InOrder);
    // Starting may already have ended the stream, in which case its name is not announced. The
    // local copy of the name is used below because the record may be gone by then.
    if (!stream->isAttached() || !newName)
        return;
    for (NetGroupHandle* handle : handles())
        handle->streamPublished(name);
}

const GroupFlowMeter* NetGroupCore::multicastMeter(const MulticastStream* stream) const
{
    auto found = m_played.find(const_cast<MulticastStream*>(stream));
    return found == m_played.end() ? nullptr : found->second->multicastMeter.get();
}

void NetGroupCore::onStreamMessage(MulticastStream* stream, void* context, const uint8_t* bytes, uint32_t length,
    uint64_t firstFragment, uint32_t fragmentCount)
{
    auto found = m_played.find(stream);
    // A message counts only if its context is the record now held for the stream. One meant for an
    // earlier record, or for a stream already removed, is dropped.
    if (found == m_played.end() || found->second.get() != context)
        return;
    PlayedStream& record = *found->second;
    auto relay = m_relays.find(stream);
    if (relay != m_relays.end() && fragmentCount) {
        StreamFlowRecord& fed = *relay->second;
        fed.fragmentsReceived += fragmentCount;
        fed.bytesReceived += length;
        // The last fragment of the message: with firstFragment 10 and fragmentCount 3 it is 12.
        // The test for a nonzero count above keeps the subtraction from wrapping when both are 0.
        fed.highestFragment = std::max(fed.highestFragment, firstFragment + fragmentCount - 1);
    }
    // The loop runs over a copy because m_waiting shrinks inside it. If two streams share the
    // name, the first to deliver a message gets the handle, since it no longer waits after that.
    for (NetGroupHandle* handle : std::vector<NetGroupHandle*>(m_waiting)) {
        if (handle->requestedName() != record.name)
            continue;
        std::erase(m_waiting, handle);
        record.handles.push_back(handle);
        handle->attachTo(stream);
    }
    // A copy: a handle told may close and leave the set.
    for (NetGroupHandle* handle : std::vector<NetGroupHandle*>(record.handles))
        handle->streamMessage(stream, bytes, length);
}

void NetGroupCore::onStreamGone(MulticastStream* stream, void*, int)
{
    streamGone(stream);
}

// Ends a played stream, whether the group reports it or close() asks for it. A second call for the
// same stream finds no entry and returns.
void NetGroupCore::streamGone(MulticastStream* stream)
{
    auto found = m_played.find(stream);
    if (found == m_played.end())
        return;
    // The record leaves m_played first, so nothing called below finds the stream there.
    // detachHandle() no longer reaches this record either, so a handle that detaches while being
    // told does not alter the list being walked.
    std::unique_ptr<PlayedStream> record = std::move(found->second);
    m_played.erase(found);
    endRelay(stream);
    for (NetGroupHandle* handle : record->handles)
        handle->streamGone(stream);
    // The context points to the record, which is freed at the end of this method.
    record->stream->setUserContext(nullptr);
    std::vector<std::string> names = streamNames();
    // The name is withdrawn only with its last stream: if two streams named "a" are played and one
    // ends, "a" is still in names and the handles hear nothing.
    if (m_closed || std::find(names.begin(), names.end(), record->name) != names.end())
        return;
    for (NetGroupHandle* handle : handles())
        handle->streamUnpublished(record->name);
}

void NetGroupCore::onGroupClosed(Group*, void*)
{
    for (NetGroupHandle* handle : handles())
        handle->coreClosed();
}

// Returns the address text and peer ID of a neighbour and updates m_neighbors to match: joining
// stores the entry, leaving reads it and then erases it. The peer ID is empty if neither the
// certificate nor an earlier entry gives one.
std::pair<std::string, std::string> NetGroupCore::neighborRecord(
    const Uint256& address, PeerCertificate* certificate, bool joined)
{
    // A neighbour that leaves may have lost its certificate with its flows: its peer ID is the
    // one kept when it joined.
    EndpointDiscriminator identity;
    const char* known = certificate && identity.fromCertificate(certificate) ? identity.peerIdText() : nullptr;
    std::string addressText = groupAddressText(address);
    std::string peerId = known ? known : "";
    auto found = m_neighbors.find(addressText);
    if (peerId.empty() && found != m_neighbors.end())
        peerId = found->second;
    if (joined)
        m_neighbors[addressText] = peerId;
    else if (found != m_neighbors.end())
        m_neighbors.erase(found);
    return { addressText, peerId };
}

void NetGroupCore::onNeighborJoined(Group*, void*, const Uint256& address, PeerCertificate* certificate)
{
    auto [addressText, peerId] = neighborRecord(address, certificate, true);
    for (NetGroupHandle* handle : handles())
        handle->neighborConnected(addressText, peerId);
}

void NetGroupCore::onNeighborLeft(Group*, void*, const Uint256& address, PeerCertificate* certificate)
{
    auto [addressText, peerId] = neighborRecord(address, certificate, false);
    for (NetGroupHandle* handle : handles())
        handle->neighborDisconnected(addressText, peerId);
}

void NetGroupCore::onCoverageChanged(Group*, void*)
{
    for (NetGroupHandle* handle : handles())
        handle->localCoverageChanged();
}

void NetGroupCore::onRoutedMessage(
    Group*, void*, const Uint256& from, bool fromLocal, const uint8_t* bytes, uint32_t length)
{
    if (!m_routing)
        return;
    std::string fromText = groupAddressText(from);
    for (NetGroupHandle* handle : handles())
        handle->sendToReceived(fromText, fromLocal, bytes, length);
}

bool NetGroupCore::onFetchStart(Group*, void*, uint64_t index)
{
    for (NetGroupHandle* handle : handles())
        handle->fetchSent(index);
    return true;
}

void NetGroupCore::onFetchFailed(Group*, void*, uint64_t index)
{
    for (NetGroupHandle* handle : handles())
        handle->fetchFailed(index);
}

void NetGroupCore::onObjectRequest(Group*, void*, uint64_t index, int32_t requestId)
{
    for (NetGroupHandle* handle : handles())
        handle->replicationRequested(index, requestId);
}

bool NetGroupCore::onFetchResult(Group*, void*, uint64_t index, const uint8_t* bytes, uint32_t length)
{
    for (NetGroupHandle* handle : handles())
        handle->fetchResult(index, bytes, length);
    return true;
}

bool NetGroupCore::onPosting(Group*, void*, const uint8_t* bytes, uint32_t length)
{
    // The largest posting passed on is 16384 bytes. False is also returned when posting is off for
    // this group, and the handles are not told.
    if (!m_posting || length >= 16385)
        return false;
    for (NetGroupHandle* handle : handles())
        handle->postingReceived(bytes, length);
    return true;
}

// Listens on the plan's multicast addresses that are not open yet. It may run again for a later
// plan of the same group: the keys and the member-update setting come from the first plan, and an
// address already listed gets no second socket.
void NetGroupCore::addMulticastAddresses(const GroupJoinPlan& plan)
{
    if (isClosed())
        return;
    const GroupSpecifier& specifier = plan.specifier;
    if (!m_multicastCipher.hasKeys()) {
        m_multicastCipher.setKeys(plan.prefixDigest, reinterpret_cast<const uint8_t*>(plan.hashedPrefix.data()),
            uint32_t(plan.hashedPrefix.size()));
        m_memberUpdates = specifier.has(GroupSpecifier::IPMulticastMemberUpdates);
    }
    bool added = false;
    IndexList& list = specifier.multicastAddresses();
    for (int32_t h = list.next(IndexList::kHead); h > 0; h = list.next(h)) {
        auto* spec = static_cast<MulticastAddressSpec*>(static_cast<RefCounted*>(list.itemAt(h)));
        bool known = std::any_of(m_multicastAddresses.begin(), m_multicastAddresses.end(),
            [spec](const ListenedAddress& listened) { return listened.spec->equals(spec); });
        if (known)
            continue;
        ListenedAddress listened { keepAlive(spec) };
        listened.socketId = m_adapter.openMulticastSocket(
            &spec->groupAddress(), spec->sourceAddress(), spec->sourceAddress() ? 2 : 1, this);
        m_multicastAddresses.push_back(listened);
        added = true;
    }
    if (added && m_memberUpdates) {
        // A new address starts a burst of two announcements that ask for answers. The first goes
        // out after a random delay of 20 to 79, so members that join together do not all send at
        // once.
        m_burstCount = 2;
        scheduleAnnouncement(int32_t(20 + randomNumber() % 60));
    }
}

// Gives 0 when there is no crypto adapter, and the delays computed from it then take their lowest
// value.
uint32_t NetGroupCore::randomNumber()
{
    uint32_t number = 0;
    RtmfpInstance* instance = m_adapter.instance();
    if (instance && instance->cryptoAdapter())
        instance->cryptoAdapter()->randomBytes(&number, sizeof number);
    return number;
}

// There is one announcement alarm for the core's whole life: it is created on first use and moved
// afterwards, so two timetables never run side by side.
void NetGroupCore::scheduleAnnouncement(int32_t delay)
{
    if (m_announcementAlarm) {
        m_announcementAlarm->reschedule(delay);
        return;
    }
    RtmfpInstance* instance = m_adapter.instance();
    if (instance)
        m_announcementAlarm = instance->scheduleAlarm(delay, 1000, [this](TaskAlarm* alarm, uint64_t) { sendAnnouncement(alarm); });
}

// Sends this member's peer ID to the group's multicast addresses and sets the time of the next
// announcement. With m_burstCount at 2, the first run asks for answers and comes back after 1000,
// the second asks and brings the count to 0, and later ones follow at 25000 to 29999 without
// asking. If the peer ID is not available, the count is kept and the burst is tried again after
// 1000.
void NetGroupCore::sendAnnouncement(TaskAlarm* alarm)
{
    if (isClosed())
        return;
    RtmfpInstance* instance = m_adapter.instance();
    const char* nearPeerId = instance && instance->cryptoAdapter() ? instance->cryptoAdapter()->nearPeerIdText() : nullptr;
    ByteBuffer peerId;
    // Read before the count goes down, so that the last datagram of the burst still asks for
    // answers.
    bool asking = m_burstCount > 0;
    std::vector<uint8_t> datagram;
    if (nearPeerId && peerId.appendFromHex(nearPeerId)) {
        std::vector<uint8_t> plaintext = multicastAnnouncement(peerId.data(), peerId.length(), asking);
        if (asking)
            --m_burstCount;
        if (!plaintext.empty() && m_multicastCipher.seal(plaintext.data(), uint32_t(plaintext.size()), datagram)) {
            // Source-specific addresses are only listened to.
            for (const ListenedAddress& listened : m_multicastAddresses) {
                if (!listened.spec->sourceAddress())
                    m_adapter.sendToMulticast(datagram.data(), uint32_t(datagram.size()), &listened.spec->groupAddress());
            }
            m_suppressionCount = 0;
        }
    }
    alarm->reschedule(m_burstCount > 0 ? 1000 : int32_t(25000 + randomNumber() % 5000));
}

// Returns false if the announced peer is this member itself, or if there is no crypto adapter to
// tell; multicastReceived() then treats the datagram as its own. True means the peer was handed to
// the group, whatever the group made of it.
bool NetGroupCore::contactAnnouncedMember(const MulticastDatagramValue& peerId, const NetAddress& source)
{
    RtmfpInstance* instance = m_adapter.instance();
    if (!instance || !instance->cryptoAdapter())
        return false;
    CryptoAdapter& crypto = *instance->cryptoAdapter();
    RefPtr<ByteBuffer> identity = makeRef<ByteBuffer>();
    Uint256 address;
    Uint256 own;
    bool hashed = appendOption(EndpointDiscriminator::PeerIdOption, peerId.bytes, peerId.length, identity.get())
        && crypto.groupAddressOf(identity->data(), identity->length(), &address);
    // Multicast can bring a member's own datagrams back, so the address derived from the announced
    // ID is compared with this member's own.
    if (hashed && crypto.nearGroupAddress(&own) && Uint256::equals(address, own))
        return false;
    // The datagram came from the member's own socket: the one address to reach it at.
    RefPtr<NetAddress> hint = makeRef<NetAddress>();
    hint->copyFrom(&source);
    NetAddress* hints[] = { hint.get() };
    // The first kAnnouncedNeighborLimit contacts use mode 0 and later ones mode 2. The counter
    // stands for contacts made so far, not for neighbours now present.
    int mode = m_announcedContacts < kAnnouncedNeighborLimit ? 0 : 2;
    if (mode == 0)
        ++m_announcedContacts;
    m_group->addPeer(identity.get(), hints, 1, mode);
    return true;
}

// Handles one datagram from a multicast socket: members announced in it are contacted, the next
// announcement is moved, and the streams in it are taken. A datagram the group's keys do not open
// is dropped.
void NetGroupCore::multicastReceived(int32_t, const uint8_t* bytes, uint32_t length, const NetAddress& source)
{
    if (isClosed() || !m_multicastCipher.open(bytes, length, m_plaintext))
        return;
    MulticastDatagramContents contents;
    readMulticastDatagram(m_plaintext.data(), uint32_t(m_plaintext.size()), &contents);
    bool fromThisMember = false;
    if (m_memberUpdates) {
        for (const MulticastDatagramValue& peerId : contents.announcedPeers) {
            if (!contactAnnouncedMember(peerId, source)) {
                fromThisMember = true;
                continue;
            }
            // An announcement heard from another member puts this one's own off to between 15000
            // and 29999, so a busy group stays quiet. After a request was answered, the first five
            // heard only count down from 5 and leave the alarm alone, as they would otherwise
            // postpone the answer. During a burst nothing is put off.
            if (m_suppressionCount > 0)
                --m_suppressionCount;
            else if (m_burstCount == 0 && m_announcementAlarm)
                m_announcementAlarm->reschedule(int32_t(15000 + randomNumber() % 15000));
        }
    }
    // Answers come after a random 125 to 499, which spreads the members' replies. A member does
    // not answer its own request, and one still in its burst sends soon anyway.
    if (contents.answerRequested && !fromThisMember && m_announcementAlarm && m_burstCount == 0) {
        m_announcementAlarm->reschedule(int32_t(125 + randomNumber() % 375));
        m_suppressionCount = 5;
    }
    takeMulticastStreams(contents);
}

// Descriptors are handled before fragments, so a datagram that both names a new stream and carries
// its data can be used at once. No further streams are subscribed once kMulticastStreamLimit are
// played.
void NetGroupCore::takeMulticastStreams(const MulticastDatagramContents& contents)
{
    for (const MulticastDatagramValue& descriptor : contents.streamDescriptors) {
        if (isClosed() || !m_multicast || m_played.size() >= kMulticastStreamLimit)
            break;
        m_group->subscribeStream(descriptor.bytes, descriptor.length);
    }
    // Fragments of a datagram that names no stream, or a stream this member does not play, are
    // dropped.
    if (isClosed() || !contents.hasStreamId || contents.fragments.empty())
        return;
    // Held by reference, because delivering a fragment can end the stream while the loop still
    // needs it.
    RefPtr<MulticastStreamSubscriber> stream = keepAlive(m_group->findStream(contents.streamId.bytes, contents.streamId.length));
    if (!stream)
        return;
    RtmfpInstance* instance = m_adapter.instance();
    for (const MulticastDatagramValue& fragment : contents.fragments) {
        // Delivery may end the stream: what is left of the datagram then counts for nobody.
        auto played = m_played.find(stream.get());
        if (played == m_played.end())
            return;
        // The meter is taken before the fragment and held by its own reference, since the record
        // that owns it may be erased during delivery. The fragment is counted whatever
        // takeFragment() returns.
        RefPtr<GroupFlowMeter> meter = played->second->multicastMeter;
        stream->takeFragment(fragment.bytes, fragment.length, nullptr);
        if (meter && instance)
            meter->count(fragment.length, uint32_t(instance->now()));
    }
}

// Copies the descriptors out of the plan and leaves subscribing to an alarm, so the streams and
// their callbacks start outside this call.
void NetGroupCore::addStreamDescriptors(const GroupJoinPlan& plan)
{
    UniqueSortedSet& descriptors = plan.specifier.streamDescriptors();
    RtmfpInstance* instance = m_adapter.instance();
    if (isClosed() || !instance || descriptors.size() == 0)
        return;
    for (const RefPtr<ByteBuffer>& descriptor : snapshotOf<ByteBuffer>(descriptors))
        m_pendingDescriptors.emplace_back(descriptor->data(), descriptor->data() + descriptor->length());
    if (m_descriptorAlarm)
        return;
    m_descriptorAlarm = instance->scheduleAlarm(0, 0, [this](TaskAlarm* alarm, uint64_t) {
        alarm->cancel();
        subscribePendingDescriptors();
    });
}

// The list is emptied first, and the closed state is tested for each descriptor, because
// subscribing to one stream can call back and close the core before the next.
void NetGroupCore::subscribePendingDescriptors()
{
    std::vector<std::vector<uint8_t>> descriptors = std::move(m_pendingDescriptors);
    m_pendingDescriptors.clear();
    for (const std::vector<uint8_t>& descriptor : descriptors) {
        if (isClosed())
            return;
        // A stream the specifier names is fetched from partners only, never from a server.
        if (MulticastStreamSubscriber* stream = m_group->subscribeStream(descriptor.data(), uint32_t(descriptor.size())))
            stream->setFallbackFetchMargin(0);
    }
}

// With the ID at -1, closeMulticast() does not close the socket again. The entry itself stays, so
// the address still counts as known in addMulticastAddresses().
void NetGroupCore::multicastSocketClosed(int32_t socketId)
{
    for (ListenedAddress& listened : m_multicastAddresses) {
        if (listened.socketId == socketId)
            listened.socketId = -1;
    }
}

// Closes the sockets still open and stops both alarms. Their callbacks hold a plain pointer to
// this core, so they must be cancelled before it is destroyed.
void NetGroupCore::closeMulticast()
{
    for (ListenedAddress& listened : m_multicastAddresses) {
        if (listened.socketId >= 0)
            m_adapter.closeMulticastSocket(listened.socketId);
        listened.socketId = -1;
    }
    m_multicastAddresses.clear();
    // Going through the addresses of the two members lets one loop cancel each alarm, release its
    // reference and clear the pointer.
    for (TaskAlarm** alarm : { &m_announcementAlarm, &m_descriptorAlarm }) {
        if (!*alarm)
            continue;
        (*alarm)->cancel();
        RefCounted::release(*alarm);
        *alarm = nullptr;
    }
    m_pendingDescriptors.clear();
}

} // namespace peer
