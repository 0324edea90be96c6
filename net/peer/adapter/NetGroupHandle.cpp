/*
 * Gives one holder its own view of a group that several may share through a NetGroupCore. Outgoing
 * calls check that the group is open and, where needed, the permissions and specifier flags copied
 * in attach(), then go to the engine group. Happenings told by the core become event records that
 * queue() hands to the adapter's transport, while stream messages go through deliverStreamMessage.
 * A handle publishes or plays at most one multicast stream, and starting one ends the other.
 * attach() has to come first; close() cuts the tie to the core.
 */
#include "net/peer/adapter/NetGroupHandle.h"

#include "net/peer/adapter/AdapterTransport.h"
#include "net/peer/adapter/NetGroupCore.h"
#include "net/peer/adapter/RtmfpConnectionAdapter.h"
#include "net/peer/crypto/CryptoAdapter.h"
#include "net/peer/crypto/EndpointDiscriminator.h"
#include "net/peer/engine/RecvFlow.h"
#include "net/peer/engine/RtmfpInstance.h"
#include "net/peer/engine/SendFlow.h"
#include "net/peer/groups/GroupJoinPlan.h"
#include "net/peer/groups/GroupManager.h"
#include "net/peer/groups/MulticastStreamEnds.h"
#include "net/peer/support/NetAddress.h"
#include "net/peer/support/ObjectSnapshots.h"
#include "net/peer/support/Vlu.h"

#include <algorithm>
#include <cmath>

namespace peer {

// Takes a script number as an object index only when it is a whole number from 0 to 2^53 - 1, the
// range in which a double still tells neighbouring integers apart. So 3.0 gives 3, while 3.5, -1
// and 2^53 are refused and leave *out untouched.
bool objectIndexOf(double value, uint64_t* out)
{
    // The negated comparison also refuses NaN, for which value < 0 would be false. Infinity fails
    // the upper bound.
    if (!(value >= 0) || value > 9007199254740991.0 || std::floor(value) != value)
        return false;
    *out = uint64_t(value);
    return true;
}

// The owner is only carried along as the target of event records; the handle is not attached to a
// core yet, so isOpen() is false until attach().
NetGroupHandle::NetGroupHandle(RtmfpConnectionAdapter& adapter, void* owner, uint64_t serial)
    : m_adapter(adapter)
    , m_owner(owner)
    , m_serial(serial)
{
}

// The fields common to the handle's records. A stream serial of 0 means that no m_stream was set
// when the record was made.
std::unique_ptr<AdapterEventRecord> NetGroupHandle::newRecord(int32_t kind) const
{
    auto record = std::make_unique<AdapterEventRecord>();
    record->kind = kind;
    record->target = m_owner;
    record->groupSerial = m_serial;
    record->streamSerial = m_stream ? m_stream->serial : 0;
    return record;
}

NetGroupHandle::~NetGroupHandle()
{
    // Harmless after an earlier close(): m_core is null by then, so the handle is not removed from
    // the core twice.
    close();
}

// Everything is set before the core learns of the handle, since queue() drops whatever is told
// while m_open is false. The permissions are copies, so the plan need not outlive the call.
void NetGroupHandle::attach(NetGroupCore& core, const GroupJoinPlan& plan)
{
    m_core = &core;
    m_open = true;
    m_mayPost = plan.mayPost;
    m_mayPublish = plan.mayPublish;
    m_routing = plan.specifier.has(GroupSpecifier::Routing);
    m_replication = plan.specifier.has(GroupSpecifier::ObjectReplication);
    core.addHandle(this);
}

void NetGroupHandle::close()
{
    // Publishing and playing end while m_core is still set: stopPlaying() needs it to take the
    // handle off the core's lists.
    stopPublishing();
    stopPlaying();
    forgetIdleAlarm();
    m_open = false;
    // m_core is cleared before removeHandle(), because removing the last handle makes the group
    // leave. A close() reached again from there finds no core and does nothing more to it.
    NetGroupCore* core = m_core;
    m_core = nullptr;
    if (core)
        core->removeHandle(this);
}

// The core can close before the handle does, so both are asked. True also means that group() is
// not null, which the methods below rely on when they use it unchecked.
bool NetGroupHandle::isOpen() const
{
    return m_open && m_core && !m_core->isClosed();
}

Group* NetGroupHandle::group() const
{
    return m_core ? m_core->group() : nullptr;
}

bool NetGroupHandle::post(const std::vector<uint8_t>& message)
{
    if (!isOpen() || !m_mayPost)
        return false;
    return group()->post(message.data(), uint32_t(message.size()), false);
}

int32_t NetGroupHandle::sendToNearest(const std::vector<uint8_t>& message, const std::string& address,
    const std::string* rangeStart, const std::string* rangeEnd)
{
    Uint256 start;
    Uint256 end;
    // Either both ends of the range are given or neither; a single one is an error.
    if (!rangeStart != !rangeEnd)
        return RouteError;
    if (rangeStart) {
        if (!parseGroupAddressText(rangeStart->c_str(), &start) || !parseGroupAddressText(rangeEnd->c_str(), &end))
            return RouteError;
    } else {
        // The whole ring: from 0 to 2^256 - 1.
        Uint256 zero;
        Uint256 one;
        uint8_t oneBytes[Uint256::kBytes] = {};
        oneBytes[Uint256::kBytes - 1] = 1;
        one.setBytes(oneBytes);
        // 0 - 1 wraps round to 2^256 - 1, all bits set, while start keeps its initial zero.
        Uint256::subtract(zero, one, end);
    }
    Uint256 destination;
    if (!parseGroupAddressText(address.c_str(), &destination))
        return RouteError;
    // Checked after the texts are parsed, but with the same result: RouteError does not tell a
    // malformed address from a closed group or one without routing.
    if (!isOpen() || !m_routing)
        return RouteError;
    MessageLimits reliable { -2, -2 };
    return group()->sendToNearest(destination, start, end, message.data(), uint32_t(message.size()), &reliable);
}

int32_t NetGroupHandle::sendToNeighbor(const std::vector<uint8_t>& message, int32_t which)
{
    // The range is checked before the cast, so only 0, 1 and 2 become a NeighborChoice.
    if (!isOpen() || !m_routing || which < 0 || which > 2)
        return RouteError;
    MessageLimits reliable { -2, -2 };
    return group()->sendToNeighbor(Group::NeighborChoice(which), message.data(), uint32_t(message.size()), &reliable);
}

// Turns a peer ID text into the option form that addPeer() and the crypto adapter's
// groupAddressOf() are given. The text must have exactly two hex digits for each byte of the ID.
// The bytes are parsed into a local buffer, so a bad text adds nothing to *out.
bool NetGroupHandle::peerKeyOf(const std::string& peerIdText, ByteBuffer* out)
{
    ByteBuffer id;
    if (peerIdText.size() != 2 * EndpointDiscriminator::kPeerIdSize || !id.appendFromHex(peerIdText.c_str()))
        return false;
    return appendOption(EndpointDiscriminator::PeerIdOption, id.data(), id.length(), out);
}

bool NetGroupHandle::addNeighbor(const std::string& peerIdText, int32_t mode)
{
    RefPtr<ByteBuffer> key = makeRef<ByteBuffer>();
    if (!isOpen() || !peerKeyOf(peerIdText, key.get()))
        return false;
    // Without a server to introduce the peer, the addresses the connection knows for it are
    // where its sessions open.
    std::vector<NetAddress*> addresses = m_adapter.peerAddressHints(peerIdText);
    // The hints are pointers whose references this method has to give back, so the result is kept
    // until the loop has released them, whether or not the peer was added. With no hints the count
    // is 0 and the peer ID alone is passed.
    bool added = group()->addPeer(key.get(), addresses.data(), uint32_t(addresses.size()), mode);
    for (NetAddress* address : addresses)
        RefCounted::release(address);
    return added;
}

bool NetGroupHandle::haveObjects(double first, double last, bool add)
{
    return updateObjects(first, last, add, &Group::updateHeld);
}

bool NetGroupHandle::wantObjects(double first, double last, bool add)
{
    return updateObjects(first, last, add, &Group::updateWanted);
}

// Shared by haveObjects() and wantObjects(), which differ only in the Group method they pass. Both
// ends must be valid indexes in order: 4 to 9 and 4 to 4 go through, 9 to 4 is refused before the
// engine sees it.
bool NetGroupHandle::updateObjects(double first, double last, bool add, void (Group::*update)(uint64_t, uint64_t, bool))
{
    uint64_t from = 0;
    uint64_t to = 0;
    if (!isOpen() || !m_replication || !objectIndexOf(first, &from) || !objectIndexOf(last, &to) || from > to)
        return false;
    (group()->*update)(from, to, add);
    return true;
}

// The request ID is the one replicationRequested() put into its record. True says only that the
// object was handed to the group, not that a request of that ID was still waiting.
bool NetGroupHandle::writeRequestedObject(int32_t requestId, const std::vector<uint8_t>& object)
{
    if (!isOpen() || !m_replication)
        return false;
    group()->writeRequestedObject(requestId, object.data(), uint32_t(object.size()));
    return true;
}

bool NetGroupHandle::denyRequestedObject(int32_t requestId)
{
    if (!isOpen() || !m_replication)
        return false;
    group()->denyRequest(requestId);
    return true;
}

// Works on a closed handle too, since it needs only the connection's instance and its crypto
// adapter. A malformed peer ID or a missing instance gives an empty text.
std::string NetGroupHandle::groupAddressOf(const std::string& peerIdText) const
{
    ByteBuffer key;
    Uint256 address;
    RtmfpInstance* instance = m_adapter.instance();
    if (!instance || !peerKeyOf(peerIdText, &key)
        || !instance->cryptoAdapter()->groupAddressOf(key.data(), key.length(), &address))
        return std::string();
    return groupAddressText(address);
}

std::string NetGroupHandle::coverageText(bool from) const
{
    if (!isOpen())
        return std::string();
    return groupAddressText(from ? group()->coverageFrom() : group()->coverageTo());
}

// The way of the handle's events to the transport. Nothing is queued once the handle is closed or
// while the adapter has no transport, so callers need not check. The bytes are copied into the
// record and need to live only for the call.
void NetGroupHandle::queue(int32_t kind, const char* code, const std::string& first, const std::string& second,
    uint64_t index, const uint8_t* bytes, uint32_t length, int32_t flag, uint32_t requestId)
{
    if (!m_open || !m_adapter.transport())
        return;
    std::unique_ptr<AdapterEventRecord> record = newRecord(kind);
    // Some records have no code, and a std::string must not be assigned a null pointer.
    record->code = code ? code : "";
    record->level = "status";
    record->firstText = first;
    record->secondText = second;
    record->index = index;
    record->requestId = requestId;
    record->flag = flag;
    if (bytes)
        record->data.assign(bytes, bytes + length);
    // The record leaves its unique_ptr here; the handle does not touch it afterwards.
    m_adapter.transport()->queueEvent(record.release());
}

// Tells the handle once what the group already holds: neighbours first, then stream names. Without
// a core the flag stays clear, so a later call can still deliver it.
void NetGroupHandle::deliverInitialState()
{
    if (m_stateDelivered || !m_core)
        return;
    // Set before the loops: streamPublished() comes back here while the flag is clear, so setting
    // it later would recurse without end as soon as one stream is known.
    m_stateDelivered = true;
    for (const auto& [address, peerId] : m_core->neighbors())
        queue(NeighborKind, "NetGroup.Neighbor.Connect", peerId, address);
    for (const std::string& name : m_core->streamNames())
        streamPublished(name);
}

// The core's side of closing. References are dropped without calling the core back, and m_core
// stays set so that the later close() still removes the handle from it.
void NetGroupHandle::coreClosed()
{
    m_open = false;
    m_publisher = RefPtr<MulticastStreamPublisher>();
    m_played = RefPtr<MulticastStream>();
    m_attached = false;
    forgetIdleAlarm();
}

bool NetGroupHandle::publish(const std::string& name)
{
    // What was published or played ends even when the new name is then refused.
    stopPublishing();
    stopPlaying();
    if (!m_mayPublish || !isOpen() || name.empty())
        return false;
    MulticastStreamPublisher* publisher
        = group()->publishStream(reinterpret_cast<const uint8_t*>(name.data()), uint32_t(name.size()));
    if (!publisher)
        return false;
    m_publisher = keepAlive(publisher);
    publisher->setIdleTimeout(kPublishedIdleTimeout);
    publisher->setHeartbeat(kHeartbeatPeriod, true);
    // m_settings holds what the script set or, after playing, the settings attachTo() copied from
    // the played stream; the new stream starts with them.
    publisher->applySettings(m_settings);
    publisher->descriptor();
    return true;
}

void NetGroupHandle::stopPublishing()
{
    // The member is emptied before end() runs, so code reached from there finds no publisher to
    // end again.
    RefPtr<MulticastStreamPublisher> publisher = std::move(m_publisher);
    // Players hear the end of the stream rather than its silence.
    if (publisher)
        publisher->end();
}

bool NetGroupHandle::sendStreamMessage(const uint8_t* bytes, uint32_t length)
{
    return m_publisher && isOpen() && m_publisher->publish(bytes, length);
}

// Notes the name and waits; no stream is attached on return, since the core attaches one when a
// message of that name arrives. A null name only stops what ran, and still gives true when the
// group is open and has multicast enabled.
bool NetGroupHandle::play(const std::string* name)
{
    stopPublishing();
    // The old alarm goes first: firing later, it would detach the handle and make it wait again in
    // the middle of the new play.
    forgetIdleAlarm();
    stopPlaying();
    m_hasRequestedName = false;
    m_requestedName.clear();
    if (!isOpen() || !m_core->multicastEnabled())
        return false;
    if (name) {
        m_requestedName = *name;
        // A flag of its own, because an empty m_requestedName cannot tell an empty name from none.
        m_hasRequestedName = true;
        m_core->waitForStream(this);
    }
    return true;
}

void NetGroupHandle::stopPlaying()
{
    if (m_core)
        m_core->detachHandle(this);
    m_played = RefPtr<MulticastStream>();
    m_attached = false;
    // The next stream attached begins with a reset record, even if it is the one just left.
    m_attachmentChanged = true;
}

void NetGroupHandle::attachTo(MulticastStream* stream)
{
    // After an idle pause m_played still names the stream, so attaching it again brings neither a
    // reset nor a copy of its settings. A different stream replaces m_settings, including values
    // the script set before.
    if (m_played.get() != stream) {
        m_attachmentChanged = true;
        m_played = keepAlive(stream);
        m_settings = stream->settings();
    }
    m_attached = true;
}

void NetGroupHandle::streamMessage(MulticastStream* stream, const uint8_t* bytes, uint32_t length)
{
    if (!m_open || stream != m_played.get())
        return;
    // The reset is queued ahead of the first message of a newly attached stream, so that the
    // receiver can tell where the new stream begins.
    if (m_attachmentChanged) {
        m_attachmentChanged = false;
        if (m_stream)
            queue(MulticastResetKind, nullptr);
    }
    // The first byte chooses the slot, and an empty message counts as class 0. Without m_stream
    // the message goes nowhere, but it still pushes the idle alarm back.
    if (m_stream)
        m_adapter.deliverStreamMessage(bytes, length, m_stream->id, &m_stream->slots[messageClassOf(length ? bytes[0] : 0)], nullptr);
    // Silence is measured from the latest message: the stream's window plus a margin. The window
    // is widened to 64 bits before the addition, so a window near the 32-bit limit does not wrap
    // to a short delay.
    int32_t delay = int32_t(MulticastStream::timeSpan(uint64_t(stream->settings().windowDuration) + kPlayIdleMargin));
    if (m_playIdleAlarm) {
        m_playIdleAlarm->reschedule(delay);
        return;
    }
    // One alarm serves the whole play and is rescheduled by later messages. Its task holds a bare
    // this, so it must be cancelled before the handle goes, as close() does.
    if (RtmfpInstance* instance = m_adapter.instance())
        m_playIdleAlarm = instance->scheduleAlarm(delay, 0, [this](TaskAlarm* alarm, uint64_t) { onPlayIdle(alarm); });
}

void NetGroupHandle::onPlayIdle(TaskAlarm* alarm)
{
    // Only the alarm now held counts; one already replaced or forgotten is ignored.
    if (alarm != m_playIdleAlarm)
        return;
    forgetIdleAlarm();
    // The stream stays known: its next message attaches the handle again without a new reset.
    if (!m_open || !m_core)
        return;
    // Detaching comes before waiting, since detachHandle() also takes the handle off the waiting
    // list and would undo a wait made first. m_played is kept on purpose.
    m_core->detachHandle(this);
    m_attached = false;
    m_core->waitForStream(this);
}

void NetGroupHandle::forgetIdleAlarm()
{
    if (!m_playIdleAlarm)
        return;
    // Cancelled first, then the handle's own reference is released. The null pointer lets the next
    // stream message schedule a fresh alarm.
    m_playIdleAlarm->cancel();
    RefCounted::release(m_playIdleAlarm);
    m_playIdleAlarm = nullptr;
}

// Unlike an idle pause, this drops the stream, so whichever stream next takes the requested name
// starts with a reset. Word of a stream the handle no longer plays is ignored.
void NetGroupHandle::streamGone(MulticastStream* stream)
{
    if (stream != m_played.get())
        return;
    m_attachmentChanged = true;
    m_played = RefPtr<MulticastStream>();
    m_attached = false;
    forgetIdleAlarm();
    if (m_open && m_hasRequestedName && m_core)
        m_core->waitForStream(this);
}

void NetGroupHandle::streamPublished(const std::string& name)
{
    // The initial state lists the stream names known, so no separate notice is queued for this
    // one.
    if (!m_stateDelivered) {
        deliverInitialState();
        return;
    }
    if (!m_stream)
        queue(MulticastStreamNoticeKind, "NetGroup.MulticastStream.PublishNotify", name);
}

void NetGroupHandle::streamUnpublished(const std::string& name)
{
    if (!m_stream)
        queue(MulticastStreamNoticeKind, "NetGroup.MulticastStream.UnpublishNotify", name);
}

namespace {

// A count or a time the script gives, as a 32-bit number: negative and NaN give 0, the rest
// is cut at the largest.
uint32_t clampedSetting(double value)
{
    if (!(value > 0))
        return 0;
    // Converting a double beyond the range of uint32_t is undefined, so the top is cut before the
    // cast. Fractions are dropped: 2.9 gives 2.
    return value >= 4294967295.0 ? UINT32_MAX : uint32_t(value);
}

} // namespace

// Durations are kept in milliseconds and given in seconds, so a windowDuration of 1500 reads as
// 1.5. The values come from m_settings, so they can be read with no stream active; an unknown
// selector gives 0.
double NetGroupHandle::multicastParameter(int32_t selector) const
{
    switch (selector) {
    case PushNeighborLimitParameter:
        return m_settings.pushNeighborLimit;
    case WindowDurationParameter:
        return m_settings.windowDuration / 1000.0;
    case RelayMarginDurationParameter:
        return m_settings.relayMarginDuration / 1000.0;
    case AvailabilityUpdatePeriodParameter:
        return m_settings.availabilityUpdatePeriod / 1000.0;
    case FetchPeriodParameter:
        return m_settings.fetchPeriod / 1000.0;
    case AvailabilitySendToAllParameter:
        return m_settings.availabilitySendToAll ? 1 : 0;
    default:
        return 0;
    }
}

// The reverse of multicastParameter(): 0.25 s is stored as 250 ms, and a negative or NaN duration
// as 0. An unknown selector returns before the active stream is touched.
void NetGroupHandle::setMulticastParameter(int32_t selector, double value)
{
    switch (selector) {
    case PushNeighborLimitParameter:
        m_settings.pushNeighborLimit = clampedSetting(value);
        break;
    case WindowDurationParameter:
        m_settings.windowDuration = clampedSetting(value * 1000);
        break;
    case RelayMarginDurationParameter:
        m_settings.relayMarginDuration = clampedSetting(value * 1000);
        break;
    case AvailabilityUpdatePeriodParameter:
        m_settings.availabilityUpdatePeriod = clampedSetting(value * 1000);
        break;
    case FetchPeriodParameter:
        m_settings.fetchPeriod = clampedSetting(value * 1000);
        break;
    case AvailabilitySendToAllParameter:
        m_settings.availabilitySendToAll = value != 0;
        break;
    default:
        return;
    }
    // publish() and play() each stop the other, so at most one of the two is set. With neither,
    // the values wait in m_settings for the next publish(). The cast gives both branches one
    // pointer type.
    MulticastStream* active = m_publisher ? static_cast<MulticastStream*>(m_publisher.get()) : m_played.get();
    if (active)
        active->applySettings(m_settings);
}

// Gives false and leaves *out alone when nothing is published or played. Otherwise the engine's
// rates and counters come first, and the server relay and IP multicast add to them. With a peer
// data rate of 5000, a relay of 3000 and IP multicast of 2000, the data receive rate is 10000,
// while the two sources also show their 3000 and 2000 separately.
bool NetGroupHandle::multicastInfo(MulticastInfo* out) const
{
    const MulticastStream* active = m_publisher ? static_cast<const MulticastStream*>(m_publisher.get()) : m_played.get();
    if (!active)
        return false;
    MulticastRates rates = active->rates();
    // The list below is positional: its order must match the figure indexes of MulticastInfo. The
    // trailing zeros stay for a stream with neither a relay nor IP multicast.
    const MulticastCounters& counters = active->counters();
    *out = { rates.fragmentSend, rates.controlSend, rates.fragmentReceive, rates.controlReceive,
        double(counters.bytesPushedToPeers), double(counters.fragmentsPushedToPeers), double(counters.bytesRequestedByPeers),
        double(counters.fragmentsRequestedByPeers), double(counters.bytesPushedFromPeers), double(counters.fragmentsPushedFromPeers),
        double(counters.bytesRequestedFromPeers), double(counters.fragmentsRequestedFromPeers), 0, 0, 0, 0, 0, 0, 0 };
    // What the server relayed: the rates of the relay flow and of the flow back to the server
    // (each also counted in the stream's data received and control sent), its data messages and
    // their bytes.
    if (const StreamFlowRecord* relay = m_core ? m_core->serverRelay(active) : nullptr) {
        // Either flow of a relay may be absent, and then counts as a rate of 0.
        double toServer = relay->returnFlow() ? relay->returnFlow()->byteRate() : 0;
        double fromServer = relay->relayFlow() ? relay->relayFlow()->byteRate() : 0;
        (*out)[ServerSendRateFigure] = toServer;
        (*out)[SendControlRateFigure] += toServer;
        (*out)[ServerReceiveRateFigure] = fromServer;
        (*out)[ReceiveDataRateFigure] += fromServer;
        (*out)[ServerBytesFigure] = double(relay->dataBytesReceived);
        (*out)[ServerFragmentsFigure] = double(relay->dataMessagesReceived);
    }
    // What reached a played stream by IP multicast is data received too.
    const GroupFlowMeter* meter = m_core ? m_core->multicastMeter(active) : nullptr;
    RtmfpInstance* instance = m_adapter.instance();
    // Still a success: the peer and relay figures are filled in, and the IP multicast ones stay 0.
    if (!meter || !instance)
        return true;
    double rate = meter->rate(uint32_t(instance->now()));
    (*out)[ReceiveDataRateFigure] += rate;
    (*out)[IPMulticastReceiveRateFigure] = rate;
    (*out)[IPMulticastBytesFigure] = double(meter->bytes);
    (*out)[IPMulticastFragmentsFigure] = double(meter->fragments);
    return true;
}

void NetGroupHandle::neighborConnected(const std::string& address, const std::string& peerId)
{
    // The initial state, due now, holds the new neighbour.
    if (!m_stateDelivered) {
        deliverInitialState();
        return;
    }
    queue(NeighborKind, "NetGroup.Neighbor.Connect", peerId, address);
}

void NetGroupHandle::neighborDisconnected(const std::string& address, const std::string& peerId)
{
    // The arguments come address first, but neighbour records hold the peer ID as first text and
    // the address as second, as for Connect.
    queue(NeighborKind, "NetGroup.Neighbor.Disconnect", peerId, address);
}

void NetGroupHandle::localCoverageChanged()
{
    queue(LocalCoverageKind, "NetGroup.LocalCoverage.Notify");
}

void NetGroupHandle::sendToReceived(const std::string& from, bool fromLocal, const uint8_t* bytes, uint32_t length)
{
    // The flag carries fromLocal as 1 or 0, and the sender's text is the first text.
    queue(SendToKind, "NetGroup.SendTo.Notify", from, std::string(), 0, bytes, length, fromLocal ? 1 : 0);
}

void NetGroupHandle::fetchSent(uint64_t index)
{
    // Shares its record kind with fetchFailed(); only the code tells the two apart.
    queue(FetchNoticeKind, "NetGroup.Replication.Fetch.SendNotify", std::string(), std::string(), index);
}

void NetGroupHandle::fetchFailed(uint64_t index)
{
    queue(FetchNoticeKind, "NetGroup.Replication.Fetch.Failed", std::string(), std::string(), index);
}

void NetGroupHandle::replicationRequested(uint64_t index, int32_t requestId)
{
    // The holder answers with this ID through writeRequestedObject() or denyRequestedObject(). The
    // cast keeps the bits, so an ID of -1 would travel as 4294967295.
    queue(ReplicationRequestKind, "NetGroup.Replication.Request", std::string(), std::string(), index, nullptr, 0, 0,
        uint32_t(requestId));
}

void NetGroupHandle::fetchResult(uint64_t index, const uint8_t* bytes, uint32_t length)
{
    queue(FetchResultKind, "NetGroup.Replication.Fetch.Result", std::string(), std::string(), index, bytes, length);
}

void NetGroupHandle::postingReceived(const uint8_t* bytes, uint32_t length)
{
    queue(PostingKind, "NetGroup.Posting.Notify", std::string(), std::string(), 0, bytes, length);
}

} // namespace peer
