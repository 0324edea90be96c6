/*
 * Runs the link from this node to one other member of a group, from opening its control flows to
 * closing them. A link starts outward, through openControlFlow without an incoming flow, or from
 * the far end, through bindControlFlow, which then opens the flow back. The writable control flow
 * carries the greeting and, once the far end's flow is bound, the ready message; a control message
 * or further flow heard after that joins the link through tryJoin. A joined link trades member
 * lists, which feed the group's member records, and takes further flows. m_flags records this
 * progress.
 */
#include "net/peer/groups/GroupNeighbor.h"

#include "foundation/memory/CodecAllocation.h"
#include "net/peer/crypto/CryptoAdapter.h"
#include "net/peer/engine/RecvFlow.h"
#include "net/peer/engine/RtmfpInstance.h"
#include "net/peer/engine/SendFlow.h"
#include "net/peer/engine/Session.h"
#include "net/peer/support/ObjectSnapshots.h"
#include "net/peer/groups/Group.h"
#include "net/peer/groups/GroupManager.h"
#include "net/peer/groups/MulticastPartner.h"
#include "net/peer/groups/MulticastStream.h"
#include "net/peer/groups/GroupWire.h"
#include "net/peer/support/IndexList.h"
#include "net/peer/support/RangeSet.h"
#include "net/peer/support/SortedSet.h"
#include "net/peer/support/Vlu.h"

#include <sys/socket.h>
#include <vector>

namespace peer {

namespace {

constexpr uint32_t kPriorityControl = 3;
constexpr size_t kWireAddressRoom = NetAddress::kWireSizeIPv6;

// The set orders addresses by hash but decides equality by the address itself, so two addresses
// that share a hash can both be held.
RefPtr<UniqueSortedSet> makeAddressSet()
{
    return makeRef<UniqueSortedSet>(NetAddress::lessByHash, NetAddress::equalAddresses);
}

bool appendAddress(const NetAddress& address, ByteBuffer* out)
{
    // Room for the longer IPv6 form; encode returns the size really used, and only that many bytes
    // are appended.
    uint8_t wire[kWireAddressRoom];
    size_t size = address.encode(wire);
    return out->append(wire, uint32_t(size));
}

// Option 10: the addresses of the set, link-local ones left out.
bool appendAddressOption(UniqueSortedSet& set, ByteBuffer* out)
{
    // The value is built in a buffer of its own because appendOption needs its whole length. A set
    // with nothing to list still yields the option, with an empty value.
    RefPtr<ByteBuffer> value = makeRef<ByteBuffer>();
    for (const RefPtr<NetAddress>& address : snapshotOf<NetAddress>(set)) {
        if (!isLinkLocalAddress(*address) && !appendAddress(*address, value.get()))
            return false;
    }
    return appendOption(GroupNeighbor::AddressesOption, value->data(), value->length(), out);
}

} // namespace

// The group is held by a plain pointer and must outlive the neighbour, while the peer key is
// retained. The keepalive clock starts at creation, so the first keepalive is due 90 ticks later,
// not at once.
GroupNeighbor::GroupNeighbor(Group* group, ByteBuffer* peerKey)
    : m_group(group)
    , m_peerKey(keepAlive(peerKey))
    , m_neighborObjects(makeRef<RangeSet>())
    , m_requested(makeRef<RangeSet>())
    , m_pendingRequests(makeRef<IndexList>(retainListItem, releaseListItem))
    , m_groupMessageRecvs(makeRef<UniqueSortedSet>(pointerLess, pointerEqual))
    , m_postingsToAnnounce(makeRef<UniqueSortedSet>(pointerLess, pointerEqual))
    , m_unboundStreamControls(makeRef<UniqueSortedSet>(pointerLess, pointerEqual))
{
    group->instance()->cryptoAdapter()->groupAddressOf(peerKey->data(), peerKey->length(), &m_address);
    m_lastKeepaliveTick = tick();
    m_joinTick = m_lastKeepaliveTick;
}

GroupNeighbor::~GroupNeighbor()
{
    // The alarm's callback captures a bare this, so it must be cancelled before the object goes;
    // the reference is then released by hand because m_joinAlarm is not a RefPtr.
    if (m_joinAlarm)
        m_joinAlarm->cancel();
    RefCounted::release(m_joinAlarm);
}

uint64_t GroupNeighbor::tick() const
{
    return m_group->instance()->tick();
}

// Opens the outgoing control flow once. If it already exists, the call only asks for another
// writable callback, which lets onControlWritable go on with whatever step is still owed. On
// failure the neighbour is already closed when false returns.
bool GroupNeighbor::openControlFlow(RecvFlow* incoming)
{
    if (m_controlSend) {
        m_controlSend->requestWritable();
        return true;
    }
    GroupManager* manager = m_group->manager();
    SendFlow* flow = manager->openFlow(GroupManager::NeighborControlIndex, incoming, m_peerKey->data(), m_peerKey->length(),
        kFlowCapacity, kPriorityControl, this);
    if (!flow) {
        close();
        return false;
    }
    m_controlSend = RefPtr<SendFlow>(flow);
    // Without an incoming flow there is no flow to relate the new one to, so sessions are tried at
    // the addresses known for this member. Each hint gets its own call because the delay differs:
    // a relay address waits 5000 while the others start at once, which gives direct paths a head
    // start.
    if (!incoming) {
        if (GroupMemberRecord* record = m_group->findMember(m_peerKey.get(), false)) {
            for (const RefPtr<NetAddress>& hint : snapshotOf<NetAddress>(record->addressHints())) {
                NetAddress* one[] = { hint.get() };
                bool relay = hint->origin() == NetAddress::Relay;
                flow->openSessions(one, 1, relay ? kRelayHintDelay : 0, 0);
            }
        }
    }
    manager->addFlowOwner(this, flow);
    flow->setKind(GroupManager::ControlKind);
    // The neighbour cancels the alarm when it closes, so the alarm need not hold it.
    m_joinAlarm = m_group->instance()->scheduleAlarm(int32_t(kJoinLimit), 0, [this](TaskAlarm*, uint64_t) {
        // The limit applies to joining alone: a link that joined in time is left as it is when the
        // alarm fires.
        if (!isJoined())
            close();
    });
    flow->requestWritable();
    return true;
}

// Accepts one incoming control flow per link; a second one is refused and left untouched. The flow
// is stored before openControlFlow runs, so the writable callback finds m_controlRecv set and can
// send the ready message.
bool GroupNeighbor::bindControlFlow(RecvFlow* incoming)
{
    if (m_controlRecv || !incoming)
        return false;
    m_controlRecv = keepAlive(incoming);
    incoming->setContext(this);
    incoming->setKind(GroupManager::ControlKind);
    return openControlFlow(incoming);
}

// Moves the link to joined once the greeting has gone out and both control flows exist. Calling it
// again on a joined link just returns true, so message and flow handlers call it freely.
bool GroupNeighbor::tryJoin(bool allowed)
{
    if (isJoined())
        return true;
    if (!allowed || isClosed() || !(m_flags & GreetingSent) || !m_controlSend || !m_controlRecv)
        return false;
    // The group callback and the writes below may lead to close, so a reference is held until the
    // end.
    RefPtr<GroupNeighbor> keep = keepAlive(this);
    // The flag must be set before sendMemberList, because buildMemberList refuses a link that is
    // not joined.
    m_flags |= Joined;
    m_joinTick = tick();
    m_group->onNeighborJoined(this, m_peerKey.get());
    sendMemberList(false);
    // Replication is skipped only when the group neither wants nor holds objects; either one alone
    // is enough to open it.
    if (!m_group->wantsNoObjects() || !m_group->holdsNoObjects())
        openReplication();
    return true;
}

bool GroupNeighbor::writeControl(const ByteBuffer& message)
{
    return m_controlSend && m_controlSend->write(message.data(), message.length(), nullptr);
}

// Builds the greeting as the type byte followed by options: the group key, the proof when the
// group has an engine text, and the target's key when it is not empty. m_controlSend must be set.
// A false return makes onControlWritable close the link.
bool GroupNeighbor::sendGreeting()
{
    RefPtr<ByteBuffer> message = makeRef<ByteBuffer>();
    uint8_t type = Greeting;
    if (!message->append(&type, 1) || !appendOption(GroupKeyOption, m_group->key().data(), m_group->key().length(), message.get()))
        return false;
    if (const ByteBuffer* text = m_group->engineText()) {
        // The proof: the engine group text keys an HMAC over the far end's nonce, which the far
        // end holds as its near nonce.
        uint8_t nonce[256];
        uint32_t nonceLength = m_controlSend->copyFarNonce(nonce, sizeof nonce);
        uint8_t proof[CryptoAdapter::kHashLength];
        // Without a nonce, or with one longer than the buffer, no proof can be made, and the
        // greeting fails instead of going out without it.
        if (!nonceLength || nonceLength > sizeof nonce
            || !m_group->instance()->cryptoAdapter()->hmacSha256(text->data(), text->length(), nonce, nonceLength, proof)
            || !appendOption(JoinProofOption, proof, sizeof proof, message.get()))
            return false;
    }
    if (m_peerKey->length() && !appendOption(TargetOption, m_peerKey->data(), m_peerKey->length(), message.get()))
        return false;
    return writeControl(*message);
}

// Sends what the handshake still owes, each step once. On an outgoing link the first call sends
// the greeting and stops, as m_controlRecv is still null; when bindControlFlow later asks for
// writability again, the second call sends ready and the receive mode. It returns false on every
// path, so more work needs a new requestWritable.
bool GroupNeighbor::onControlWritable()
{
    RefPtr<GroupNeighbor> keep = keepAlive(this);
    if (isClosed())
        return false;
    if (!(m_flags & GreetingSent)) {
        if (!sendGreeting()) {
            close();
            return false;
        }
        m_flags |= GreetingSent;
    }
    if ((m_flags & ReadySent) || !m_controlRecv)
        return false;
    RefPtr<ByteBuffer> ready = makeRef<ByteBuffer>();
    uint8_t type = Ready;
    ready->append(&type, 1);
    writeControl(*ready);
    m_flags |= ReadySent;
    sendModeFlag();
    return false;
}

bool GroupNeighbor::sendModeFlag()
{
    RefPtr<ByteBuffer> message = makeRef<ByteBuffer>();
    uint8_t type = m_group->receiveMode() == Group::Nearest ? NearestModeMessage : ExactMode;
    return message->append(&type, 1) && writeControl(*message);
}

// Handles a message from the control receive flow. Messages that come before this node's greeting
// has gone out, or after closing, are dropped. Even an empty one may join the link and mark the
// member as heard; only then does the length matter.
void GroupNeighbor::onControlMessage(const uint8_t* bytes, uint32_t length)
{
    RefPtr<GroupNeighbor> keep = keepAlive(this);
    if (!(m_flags & GreetingSent) || isClosed())
        return;
    tryJoin(true);
    if (GroupMemberRecord* record = m_group->findMember(m_peerKey.get(), true))
        m_group->markHeard(record, tick());
    if (!length || !isJoined())
        return;
    // Ready has no case here, since its arrival has already had its effect through tryJoin above.
    switch (bytes[0]) {
    case MemberList:
        onMemberList(bytes + 1, bytes + length);
        return;
    case Keepalive:
        onKeepalive();
        return;
    case ExactMode:
        // Coverage is recomputed after the flag changes, so the group sees the neighbour's new
        // mode.
        m_flags &= ~NearestMode;
        m_group->recomputeCoverage();
        return;
    case NearestModeMessage:
        m_flags |= NearestMode;
        m_group->recomputeCoverage();
        return;
    default:
        return;
    }
}

// A keepalive prompts this node to decide whether the link is still worth having. For the first 45
// ticks after joining it is kept regardless; later it survives only if the group, choosing among
// its neighbours around this node's own address, still picks this one. If no choice can be made,
// kept stays false and the link closes.
void GroupNeighbor::onKeepalive()
{
    if (tick() < m_joinTick + kYoungTicks)
        return;
    std::vector<RefPtr<GroupMemberRecord>> wanted;
    bool kept = false;
    if (m_group->chooseMembers(&wanted, m_group->nearAddress(), Group::AmongNeighbors)) {
        for (const RefPtr<GroupMemberRecord>& record : wanted)
            kept |= record->neighbor() == this;
    }
    if (!kept)
        close();
}

// Meant to be called repeatedly; it sends once the interval has run out. With the last keepalive
// at tick 100, nothing goes before tick 190. The clock moves only after a successful write, so a
// failed one is tried again on the next call.
void GroupNeighbor::keepalive()
{
    if (!isJoined() || tick() < m_lastKeepaliveTick + kKeepaliveTicks)
        return;
    RefPtr<ByteBuffer> message = makeRef<ByteBuffer>();
    uint8_t type = Keepalive;
    if (message->append(&type, 1) && writeControl(*message))
        m_lastKeepaliveTick = tick();
}

void GroupNeighbor::dropIfOld()
{
    // Uses the same age limit as onKeepalive, so a link joined at tick 200 cannot be dropped here
    // before tick 245.
    if (isJoined() && tick() >= m_joinTick + kYoungTicks)
        close();
}

bool GroupNeighbor::sendMemberList(bool askForReply)
{
    RefPtr<ByteBuffer> message = makeRef<ByteBuffer>();
    return buildMemberList(askForReply, message.get()) && writeControl(*message);
}

// Writes a head of options ended by a zero byte, then one entry per chosen member: key length,
// key, age, address option and another zero byte. Members are chosen around the neighbour's
// address, not this node's. On false the buffer may hold part of a message, so it must not be
// sent.
bool GroupNeighbor::buildMemberList(bool askForReply, ByteBuffer* message)
{
    if (!isJoined() || !m_controlSend || !message)
        return false;
    std::vector<RefPtr<GroupMemberRecord>> chosen;
    if (!m_group->chooseMembers(&chosen, m_address, Group::ToConnect))
        return false;
    uint8_t type = MemberList;
    uint8_t terminator = 0;
    // From here built carries the first failure along: each later append is skipped once it is
    // false.
    bool built = message->append(&type, 1);
    if (askForReply)
        built = built && appendOption(ReplyWantedOption, nullptr, 0, message);
    if (m_group->isCrowded())
        built = built && appendOption(CrowdedOption, nullptr, 0, message);
    // Tells the neighbour the address at which this node sees it. The origin is set on a copy,
    // which leaves the session's own address unchanged.
    if (Session* session = m_controlSend->session()) {
        RefPtr<NetAddress> observed = makeRef<NetAddress>();
        observed->copyFrom(&session->farAddress());
        observed->setOrigin(NetAddress::Remote);
        RefPtr<ByteBuffer> wire = makeRef<ByteBuffer>();
        built = built && appendAddress(*observed, wire.get())
            && appendOption(ReportedAddressOption, wire->data(), wire->length(), message);
    }
    RefPtr<UniqueSortedSet> own = makeAddressSet();
    built = built && m_group->ownAddresses(own.get()) && appendAddressOption(*own, message) && message->append(&terminator, 1);
    uint64_t now = tick();
    // Times go out as ages, not ticks, since the two nodes' clocks are unrelated. A member heard
    // at tick 70 is sent as 30 when now is 100; a lastHeard ahead of now gives 0 instead of
    // wrapping round.
    for (const RefPtr<GroupMemberRecord>& record : chosen) {
        const ByteBuffer& key = record->peerKey();
        built = built && appendVlu(message, key.length()) && message->append(key.data(), key.length())
            && appendVlu(message, now >= record->lastHeard ? now - record->lastHeard : 0)
            && appendAddressOption(record->addressHints(), message) && message->append(&terminator, 1);
    }
    return built;
}

void GroupNeighbor::onMemberList(const uint8_t* bytes, const uint8_t* end)
{
    // The address the session really uses goes in first, so the neighbour's hints contain it even
    // if its own list leaves it out.
    RefPtr<UniqueSortedSet> addresses = makeAddressSet();
    if (Session* session = m_controlSend ? m_controlSend->session() : nullptr) {
        RefPtr<NetAddress> observed = makeRef<NetAddress>();
        observed->copyFrom(&session->farAddress());
        observed->setOrigin(NetAddress::Remote);
        addresses->insert(observed.get());
    }
    // The flag is cleared first because a list without the crowded option means the neighbour is
    // no longer crowded.
    m_flags &= ~Crowded;
    MemberListReader list(bytes, end);
    bool headRead = list.readHead(addresses.get());
    if (list.crowded())
        m_flags |= Crowded;
    // Like the crowded flag, a reported address is taken even if the rest of the head cannot be
    // read; the hints and entries below need a whole head.
    if (const NetAddress* reported = list.reportedAddress()) {
        m_reportedAddress.copyFrom(reported);
        m_reportedAddress.setOrigin(NetAddress::Remote);
        m_hasReportedAddress = true;
    }
    if (!headRead)
        return;
    if (GroupMemberRecord* record = m_group->findMember(m_peerKey.get(), true))
        record->setAddressHints(addresses.get(), list.listedAddresses());
    // Rounds up to whole ticks, so a lifetime of 1500 becomes 2 and not 1.
    uint64_t lifetimeTicks = (uint64_t(m_group->memberLifetime()) + 999) / 1000;
    uint64_t now = tick();
    const uint8_t* keyBytes = nullptr;
    uint32_t keyLength = 0;
    uint64_t age = 0;
    // Each entry gets a fresh set, so that one member's addresses do not mix with the next one's.
    for (RefPtr<UniqueSortedSet> hints = makeAddressSet(); list.nextEntry(&keyBytes, &keyLength, &age, hints.get()); hints = makeAddressSet()) {
        if (age > lifetimeTicks)
            continue;
        RefPtr<ByteBuffer> key = makeRef<ByteBuffer>();
        key->append(keyBytes, keyLength);
        GroupMemberRecord* record = m_group->findMember(key.get(), true);
        // A report older than this node's clock counts as heard at its start.
        uint64_t heard = now > age ? now - (age + 1) : 0;
        // With now at 100 and an age of 10, heard is 89; with now at 5 it is 0. The hints replace
        // the record's only if markHeard accepts the report and the entry brought at least one
        // address.
        if (record && m_group->markHeard(record, heard) && hints->size())
            record->setAddressHints(hints.get(), true);
    }
    RefPtr<GroupNeighbor> keep = keepAlive(this);
    // The answer does not ask for a reply itself, or two nodes would go on sending each other
    // lists without end.
    if (list.replyWanted())
        sendMemberList(false);
    m_group->onMemberListProcessed(this);
}

// Sorts a flow by the kind already set on it. Stream control and group message flows may be
// several and go into sets; replication and the two posting kinds have one slot each, and a
// further flow of such a kind is not accepted while the slot is taken.
void GroupNeighbor::takeFlow(RecvFlow* flow)
{
    // Only a joined link takes further flows.
    if (!flow || !tryJoin(true))
        return;
    if (flow->kind() == GroupManager::StreamControlUnboundKind) {
        if (flow->accept(kStreamControlCapacity, this, ReceiveOrder::InSequence))
            m_unboundStreamControls->insert(flow);
        return;
    }
    if (flow->kind() == GroupManager::GroupMessageKind) {
        if (flow->accept(kReceiveCapacity, this, ReceiveOrder::InSequence))
            m_groupMessageRecvs->insert(flow);
        return;
    }
    if (flow->kind() == GroupManager::ReplicationKind) {
        if (!m_replicationRecv && flow->accept(kReceiveCapacity, this, ReceiveOrder::InSequence)) {
            flow->setRateWindow(kReplicationGrace);
            m_replicationRecv = keepAlive(flow);
        }
        return;
    }
    RefPtr<RecvFlow>* slot = nullptr;
    ReceiveOrder order = ReceiveOrder::InSequence;
    if (flow->kind() == GroupManager::PostingControlKind) {
        slot = &m_postingControlRecv;
    } else if (flow->kind() == GroupManager::PostingDataKind) {
        slot = &m_postingDataRecv;
        // Posting data is delivered as it arrives, so its handler cannot rely on the order of
        // messages; the other kinds come in sequence.
        order = ReceiveOrder::AsArrived;
    }
    if (!slot || *slot)
        return;
    // The slot is filled only after accept succeeds, so a failed flow leaves it free for a later
    // one.
    if (flow->accept(kReceiveCapacity, this, order))
        *slot = keepAlive(flow);
}

// The flow is opened on the first message and kept for later ones. It is opened in relation to the
// incoming control flow, so that one must be present.
bool GroupNeighbor::sendGroupMessage(const uint8_t* bytes, uint32_t length, const MessageLimits* limits)
{
    if (!isJoined() || isClosed() || !m_controlRecv)
        return false;
    if (!m_groupMessageSend) {
        SendFlow* flow = m_group->manager()->openFlow(GroupManager::GroupMessageIndex, m_controlRecv.get(), nullptr, 0, kFlowCapacity,
            kGroupMessagePriority, this);
        if (!flow)
            return false;
        flow->setKind(GroupManager::GroupMessageKind);
        m_groupMessageSend = RefPtr<SendFlow>(flow);
    }
    return m_groupMessageSend->write(bytes, length, limits);
}

void GroupNeighbor::onGroupMessage(const uint8_t* bytes, uint32_t length)
{
    RefPtr<GroupNeighbor> keep = keepAlive(this);
    if (!isClosed())
        m_group->onGroupMessage(m_address, bytes, length);
}

// Takes the first message of a waiting stream control flow, the descriptor that names its stream,
// and hands the flow to that stream's partner for this neighbour.
void GroupNeighbor::onStreamControlMessage(RecvFlow* flow, const uint8_t* bytes, uint32_t length)
{
    RefPtr<GroupNeighbor> keep = keepAlive(this);
    // The waiting set may hold the last reference to the flow, so one is taken before the flow is
    // removed from it.
    RefPtr<RecvFlow> keepFlow = keepAlive(flow);
    m_unboundStreamControls->removeItem(flow);
    RefPtr<MulticastStream> stream;
    if (!isClosed())
        stream = keepAlive(m_group->streamForDescriptor(bytes, length));
    RefPtr<MulticastPartner> partner;
    if (stream && !stream->isClosed())
        partner = keepAlive(stream->partner(this, true));
    if (!partner) {
        // With no stream or partner to own it, the flow is closed. Its context is cleared first,
        // so the closing callback no longer leads to this neighbour.
        flow->setContext(nullptr);
        flow->close();
        return;
    }
    partner->bindControl(flow);
    partner->openControl();
}

void GroupNeighbor::forgetStreamControlFlow(RecvFlow* flow)
{
    m_unboundStreamControls->removeItem(flow);
}

int32_t GroupNeighbor::unboundStreamControlCount() const
{
    return m_unboundStreamControls->size();
}

void GroupNeighbor::forgetGroupMessageFlow(RecvFlow* flow)
{
    m_groupMessageRecvs->removeItem(flow);
}

double GroupNeighbor::routingSendRate() const
{
    return m_groupMessageSend ? m_groupMessageSend->byteRate() : 0;
}

// Adds up the flows the far end has opened for group messages, as there may be several; it is 0
// when there are none.
double GroupNeighbor::routingReceiveRate() const
{
    double sum = 0;
    for (const RefPtr<RecvFlow>& flow : snapshotOf<RecvFlow>(*m_groupMessageRecvs))
        sum += flow->byteRate();
    return sum;
}

// Ends the link and does its work once. The Joined flag stays set afterwards, so isJoined alone
// does not prove a link is live; sendGroupMessage tests both flags for this reason.
void GroupNeighbor::close()
{
    if (isClosed())
        return;
    RefPtr<GroupNeighbor> keep = keepAlive(this);
    bool hadJoined = isJoined();
    // Set before anything is torn down, so that a call back into close from the steps below
    // returns at once.
    m_flags |= Closed;
    if (m_joinAlarm) {
        m_joinAlarm->cancel();
        RefCounted::release(m_joinAlarm);
        m_joinAlarm = nullptr;
    }
    // Each flow is moved out of its member before it is closed, so code reached from the closing
    // finds no control flow to write to. The owner entry removed here is the one openControlFlow
    // added.
    if (RefPtr<SendFlow> flow = std::move(m_controlSend)) {
        m_group->manager()->removeFlowOwner(this, flow.get());
        flow->setContext(nullptr);
        flow->close();
    }
    if (RefPtr<RecvFlow> flow = std::move(m_controlRecv)) {
        flow->setContext(nullptr);
        flow->close();
    }
    if (RefPtr<SendFlow> flow = std::move(m_groupMessageSend)) {
        flow->setContext(nullptr);
        flow->close();
    }
    // Works on a snapshot, since closing a flow may lead to forgetGroupMessageFlow, which changes
    // the set.
    for (const RefPtr<RecvFlow>& flow : snapshotOf<RecvFlow>(*m_groupMessageRecvs)) {
        flow->setContext(nullptr);
        flow->close();
    }
    m_groupMessageRecvs->clear();
    closeReplication();
    closePosting();
    for (const RefPtr<RecvFlow>& flow : snapshotOf<RecvFlow>(*m_unboundStreamControls)) {
        flow->setContext(nullptr);
        flow->close();
    }
    m_unboundStreamControls->clear();
    // The group is told last, when the flows are gone, and learns whether the link had ever
    // joined.
    m_group->onNeighborClosed(this, m_peerKey.get(), hadJoined);
}

} // namespace peer
