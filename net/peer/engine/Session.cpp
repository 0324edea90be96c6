/*
 * Carries a session from its opening attempt through its open period to teardown, along with the
 * timers that drive those changes. Opening starts in beginOpening() under a time limit, and once
 * the session is open, the idle and keepalive alarms decide whether it closes or pings the far
 * end. close() settles the new state, drops fragments in flight and empties the flow tables, then
 * finishClosing() either waits on an alarm or detaches at once. Alarm callbacks hold a bare
 * pointer to the session, so alarms must be cancelled before it goes, and callbacks that may close
 * or detach it keep a reference while they run.
 */
#include "net/peer/engine/Session.h"

#include "net/peer/crypto/CryptoAdapter.h"
#include "net/peer/crypto/PeerCertificate.h"
#include "net/peer/crypto/SessionCrypto.h"
#include "net/peer/engine/RecvFlow.h"
#include "net/peer/engine/SendFlow.h"
#include "net/peer/engine/StartupSession.h"
#include "net/peer/support/ObjectSnapshots.h"
#include "net/peer/support/SortedSet.h"

namespace peer {

namespace {

constexpr int32_t kIdlePeriod = 5000;
constexpr int32_t kKeepalivePeriodicCheck = 5000;
constexpr int32_t kLingerTime = 19000;
constexpr int32_t kCloseRequestPeriod = 5000;

// In-flight accounting charges every fragment at least 64 bytes.
int32_t inFlightSize(const void* item)
{
    // The cast back from void* goes through RefCounted because list items are stored as RefCounted
    // pointers. A 20-byte chunk counts as 52 and is raised to 64; a 1000-byte chunk counts as
    // 1032.
    const auto* fragment = static_cast<const SendFragment*>(static_cast<const RefCounted*>(item));
    int32_t size = int32_t(fragment->chunkSize) + 32;
    return size < 64 ? 64 : size;
}

} // namespace

// The lists built with the retain and release callbacks hold a reference to their items. The set
// of flows owing an acknowledgement is given comparison functions only.
Session::Session(RtmfpInstance* instance)
    : SessionBase(instance)
    , m_retransmissionLimit(instance->retransmissionLimit())
    , m_idleLimit(instance->idleLimit())
    , m_closeLimit(instance->closeLimit())
    , m_keepalivePeriod(instance->keepalivePeriod())
    , m_lastSendTime(instance->now() - 1)
    , m_timeCriticalReverseTime(instance->now() - 1600)
    , m_attemptAlarms(new IndexList(retainListItem, releaseListItem))
    , m_sendFlows(new IndexList(retainListItem, releaseListItem))
    , m_recvFlows(new U64Map)
    , m_flowsOwingAck(new UniqueSortedSet(pointerLess, pointerEqual))
    , m_inFlight(new SizedList(inFlightSize, retainListItem, releaseListItem))
{
    for (IndexList*& ready : m_readyFlows)
        ready = new IndexList(retainListItem, releaseListItem);
}

Session::~Session()
{
    // Alarms go first, since their callbacks would otherwise reach a session whose members are
    // already released.
    cancelAllAlarms();
    RefCounted::release(m_attemptAlarms);
    RefCounted::release(m_triedAddresses);
    RefCounted::release(m_farDiscriminator);
    RefCounted::release(m_openingTag);
    RefCounted::release(m_nearComponent);
    RefCounted::release(m_farComponent);
    RefCounted::release(m_keyingChunk);
    RefCounted::release(m_cookie);
    // The certificate and the session crypto go back through the adapter, not through RefCounted.
    CryptoAdapter* crypto = instance()->cryptoAdapter();
    crypto->releaseCertificate(m_farCertificate);
    crypto->releaseSessionCrypto(m_crypto);
    RefCounted::release(m_earlyPackets);
    RefCounted::release(m_sendFlows);
    RefCounted::release(m_recvFlows);
    RefCounted::release(m_flowsOwingAck);
    RefCounted::release(m_inFlight);
    for (IndexList* ready : m_readyFlows)
        RefCounted::release(ready);
}

// Takes the member by reference and nulls it, so other code can test the pointer to learn whether
// an alarm is set. A null alarm is left as it is.
void Session::cancelAlarm(TaskAlarm*& alarm)
{
    if (!alarm)
        return;
    alarm->cancel();
    RefCounted::release(alarm);
    alarm = nullptr;
}

void Session::cancelAllAlarms()
{
    for (TaskAlarm** alarm : { &m_ackAlarm, &m_retransmitAlarm, &m_timeCriticalReceivedAlarm, &m_timeCriticalSentAlarm,
             &m_idleAlarm, &m_keepaliveAlarm, &m_openingAlarm, &m_closeAlarm, &m_closeLimitAlarm }) {
        // The instance's counts of time-critical senders and receivers must drop while the member
        // still points at its alarm, because cancelAlarm() nulls it. The second test matters when
        // both pointers are null: they compare equal, yet nothing was counted.
        if (*alarm == m_timeCriticalSentAlarm && *alarm)
            --instance()->timeCriticalSenders();
        if (*alarm == m_timeCriticalReceivedAlarm && *alarm)
            --instance()->timeCriticalReceivers();
        cancelAlarm(*alarm);
    }
    // Walks a snapshot, so a change to the list during a cancel cannot upset the loop.
    for (const RefPtr<TaskAlarm>& attempt : snapshotOf<TaskAlarm>(*m_attemptAlarms))
        attempt->cancel();
    m_attemptAlarms->clear();
}

uint64_t Session::bytesInFlight() const
{
    return uint64_t(m_inFlight->total());
}

SessionCrypto* Session::outgoingCipher()
{
    // Null until the keys are established, even if a crypto object already exists.
    return keysEstablished() ? m_crypto : nullptr;
}

SendFlow* Session::sendFlowById(uint64_t flowId) const
{
    // A flow id is the flow's handle in m_sendFlows, a 32-bit signed number. Without the upper
    // bound, id 5000000000 would be cut down to 705032704 by the cast and could find an unrelated
    // flow.
    if (flowId < 2 || flowId > INT32_MAX)
        return nullptr;
    void* item = m_sendFlows->itemAt(int32_t(flowId));
    return item ? itemAs<SendFlow>(item) : nullptr;
}

RecvFlow* Session::recvFlowById(uint64_t flowId) const
{
    // Remembers the last flow found, so a run of lookups for one flow skips the map. A miss stores
    // null, which sends the next lookup back to the map, so a flow added later is still found.
    // Code that removes a flow must clear m_lastRecvFlow.
    if (m_lastRecvFlow && m_lastRecvFlowId == flowId)
        return m_lastRecvFlow;
    auto* flow = static_cast<RecvFlow*>(m_recvFlows->get(flowId));
    m_lastRecvFlow = flow;
    m_lastRecvFlowId = flowId;
    return flow;
}

void Session::setKeepalivePeriod(uint32_t ms)
{
    // Making the alarm due now does not force a ping: onKeepaliveAlarm() works out its target
    // again with the new period and may simply postpone itself.
    m_keepalivePeriod = ms;
    if (m_keepaliveAlarm)
        m_keepaliveAlarm->setDue(instance()->now());
}

void Session::setRttForTesting(uint32_t srtt, uint32_t rttVariance, uint32_t mrto, uint32_t erto)
{
    m_srtt = srtt;
    m_rttVariance = rttVariance;
    m_mrto = mrto;
    m_erto = erto;
}

void Session::onEarlyPacket(const NetAddress&, int32_t, const uint8_t* bytes, uint32_t length)
{
    // Packets are kept only while in KeyingSent. Each is copied, and once the limit is passed the
    // oldest are dropped in favour of the newest.
    if (m_state != KeyingSent)
        return;
    if (!m_earlyPackets)
        m_earlyPackets = new IndexList(retainListItem, releaseListItem);
    ByteBuffer* copy = copyBytes(bytes, length);
    m_earlyPackets->append(copy);
    // The list holds its own reference by now, so the one from copyBytes() is given up.
    RefCounted::release(copy);
    while (m_earlyPackets->count() > int32_t(kEarlyPacketLimit))
        m_earlyPackets->removeFirst();
}

void Session::addUse()
{
    ++m_useCount;
    cancelAlarm(m_idleAlarm);
}

void Session::releaseUse()
{
    // Returns if the count is already zero, without wrapping it below zero, or if other uses
    // remain. Past this line the last use has just ended: an open session starts its idle time,
    // one still in HelloSent is aborted, and other states are left alone.
    if (!m_useCount || --m_useCount)
        return;
    if (m_state == Open)
        startIdleAlarm();
    else if (m_state == HelloSent)
        close(CloseKind::Abort);
}

void Session::startIdleAlarm()
{
    // Restarting replaces the earlier alarm, so the idle limit counts from the latest call. The
    // callback checks state and use count again before it closes the session.
    cancelAlarm(m_idleAlarm);
    m_idleAlarm = instance()->scheduleAlarm(int32_t(m_idleLimit), kIdlePeriod, [this](TaskAlarm* alarm, uint64_t) {
        RefPtr<Session> keep = keepAlive(this);
        if (m_state == Open && m_useCount < 1)
            close(CloseKind::Normal);
        else
            alarm->cancel();
    });
}

void Session::startOpenTimers()
{
    startIdleAlarm();
    cancelAlarm(m_keepaliveAlarm);
    m_keepaliveAlarm = instance()->scheduleAlarm(int32_t(m_keepalivePeriod), kKeepalivePeriodicCheck,
        [this](TaskAlarm* alarm, uint64_t now) { onKeepaliveAlarm(alarm, now); });
    // Announcing comes last, so that a use added during the announcement cancels the idle alarm
    // armed above.
    instance()->announceSession(this, nullptr, m_farDiscriminator, m_farAddress);
}

void Session::onKeepaliveAlarm(TaskAlarm* alarm, uint64_t now)
{
    RefPtr<Session> keep = keepAlive(this);
    if (m_state != Open) {
        alarm->cancel();
        return;
    }
    // The quiet time runs from the last send, or from now while a retransmit alarm is pending,
    // which puts the ping off. With a period of 10000, a last send at 4000 and the alarm firing at
    // 9000, the target is 14000 and the alarm moves there; if nothing is sent by then, the ping
    // goes out.
    uint64_t target = (m_retransmitAlarm ? now : m_lastSendTime) + m_keepalivePeriod;
    if (timeBefore(now, target)) {
        alarm->setDue(target);
        return;
    }
    sendPing();
}

void Session::sendPing()
{
    sendChunk(PingChunk, nullptr, 0);
    m_flags |= KeepalivePingOutstanding;
    armRetransmitTimer();
}

void Session::sendChunk(uint8_t type, const uint8_t* body, uint32_t length)
{
    sendChunkTo(type, body, length, m_farAddress, m_interfaceKey);
}

void Session::sendChunkTo(uint8_t type, const uint8_t* body, uint32_t length, const NetAddress& address, int32_t interfaceKey)
{
    // A negative interface key means there is no interface to send on, and the chunk is silently
    // dropped.
    if (interfaceKey < 0)
        return;
    instance()->startup()->send(type, body, length, this, m_farId, interfaceKey, address, 0);
}

void Session::close(CloseKind kind)
{
    // Once closing has begun, only an abort gets through again, which lets it cut short a session
    // that is Closing or Lingering.
    if ((m_flags & ClosingFlag) && kind != CloseKind::Abort)
        return;
    RefPtr<Session> keep = keepAlive(this);
    RtmfpInstance* owner = instance();
    State old = m_state;
    m_flags |= ClosingFlag;
    // Takes the session out of the lookups but keeps its near id, which is given up in the final
    // detach.
    detach(false);
    switch (kind) {
    case CloseKind::FarAcknowledged:
        m_state = Closed;
        break;
    case CloseKind::FarRequested:
        m_state = Lingering;
        break;
    case CloseKind::Normal:
        m_state = Closing;
        break;
    case CloseKind::Abort:
        // An opening that never completed is abandoned without telling the far end. From Open or
        // Closing a close acknowledgement is sent first; from Lingering the session just becomes
        // Closed.
        if (old == New || old == HelloSent || old == KeyingSent) {
            m_state = Abandoned;
            break;
        }
        if (old == Open || old == Closing)
            sendChunk(CloseAckChunk, nullptr, 0);
        m_state = Closed;
        break;
    }
    cancelAlarm(m_retransmitAlarm);
    cancelAlarm(m_ackAlarm);
    cancelAlarm(m_openingAlarm);
    // Fragments can outlive this list, so their handles into it are reset before it is cleared.
    // The flows' send cursors are rewound too, as the run of fragments in flight they describe is
    // gone.
    for (const RefPtr<SendFragment>& fragment : snapshotOf<SendFragment>(*m_inFlight)) {
        fragment->inFlightHandle = -1;
        fragment->flow->rewindSendCursor();
    }
    m_inFlight->clear();
    for (const RefPtr<RecvFlow>& flow : snapshotOf<RecvFlow>(*m_flowsOwingAck))
        flow->setOwesAck(false);
    m_flowsOwingAck->clear();
    owner->withdrawSession(this);
    for (const RefPtr<RecvFlow>& flow : valuesOf<RecvFlow>(*m_recvFlows))
        flow->onSessionClosing();
    m_recvFlows->clear();
    m_lastRecvFlow = nullptr;
    for (const RefPtr<SendFlow>& flow : snapshotOf<SendFlow>(*m_sendFlows)) {
        // The handle is looked up afresh because notifying an earlier flow may have removed this
        // one. The flow leaves the list before it is notified, and the snapshot keeps it alive
        // meanwhile.
        int32_t handle = m_sendFlows->find(static_cast<RefCounted*>(flow.get()));
        if (handle > 0)
            m_sendFlows->removeAt(handle);
        flow->closeWithNotification();
    }
    for (IndexList* ready : m_readyFlows)
        ready->clear();
    finishClosing();
}

// Lingering waits kLingerTime before the final detach. Closing repeats its request until the state
// changes or the close limit runs out: with a limit of 12000, requests go at about 0, 5000 and
// 10000, and the session ends at 12000. Closed and Abandoned detach at once.
void Session::finishClosing()
{
    if (m_state == Lingering) {
        cancelAlarm(m_closeLimitAlarm);
        m_closeLimitAlarm = instance()->scheduleAlarm(kLingerTime, 0, [this](TaskAlarm*, uint64_t) {
            RefPtr<Session> keep = keepAlive(this);
            m_state = Closed;
            detach(true);
        });
        return;
    }
    if (m_state == Closing) {
        cancelAlarm(m_closeAlarm);
        m_closeAlarm = instance()->scheduleAlarm(0, kCloseRequestPeriod, [this](TaskAlarm* alarm, uint64_t) {
            if (m_state == Closing)
                sendChunk(CloseRequestChunk, nullptr, 0);
            else
                alarm->cancel();
        });
        cancelAlarm(m_closeLimitAlarm);
        m_closeLimitAlarm = instance()->scheduleAlarm(int32_t(m_closeLimit), 0, [this](TaskAlarm*, uint64_t) {
            RefPtr<Session> keep = keepAlive(this);
            m_state = Closed;
            detach(true);
        });
        return;
    }
    detach(true);
}

// Works in two stages. With final false it stops the keepalive and idle alarms and removes the
// lookups, and may run more than once. With final true it also cancels the remaining alarms and
// removes the session from the instance; the Detached flag turns later calls into no-ops.
void Session::detach(bool final)
{
    if (m_flags & Detached)
        return;
    RefPtr<Session> keep = keepAlive(this);
    RtmfpInstance* owner = instance();
    cancelAlarm(m_keepaliveAlarm);
    cancelAlarm(m_idleAlarm);
    owner->removeTag(this, m_openingTag);
    if (m_flags & IndexedByAddress)
        owner->unbindAddress(this, m_farAddress);
    owner->removeOpeningByDiscriminator(this, m_farDiscriminator);
    owner->unindexSessionByDiscriminator(this, m_farDiscriminator);
    if (!final)
        return;
    m_flags |= Detached;
    cancelAllAlarms();
    // The id is saved and the member zeroed first, so the session already has no near id while it
    // is being removed.
    uint32_t id = m_nearId;
    m_nearId = 0;
    owner->removeSession(id);
}

void Session::setFarAddress(const NetAddress& address)
{
    if (m_farAddress.equals(&address))
        return;
    // Must come before the copy below, since the old address is the key to unbind.
    if (m_flags & IndexedByAddress)
        instance()->unbindAddress(this, m_farAddress);
    m_farAddress.copyFrom(&address);
    m_flags |= IndexedByAddress;
    if (m_state == Open)
        instance()->bindAddress(this, m_farAddress);
    // Round trip times measured to the old address say nothing about the new one.
    m_flags &= ~RttMeasured;
}

void Session::setInterface(int32_t interfaceKey)
{
    if (interfaceKey == m_interfaceKey)
        return;
    m_interfaceKey = interfaceKey;
    m_flags &= ~RttMeasured;
    // Asks for transmission at every priority, highest first, so data waiting on the old interface
    // gets its turn on the new one.
    for (int priority = int(kPriorities) - 1; priority >= 0; --priority)
        instance()->requestTransmit(this, uint32_t(priority), interfaceKey);
}

// Works once per session, because it needs the New state and leaves it straight away. Without a
// tag it returns false before the address set and the time limit are set up. A null or empty
// discriminator is allowed; the session is then not registered under one.
bool Session::beginOpening(const ByteBuffer* farDiscriminator)
{
    if (m_state != New)
        return false;
    RtmfpInstance* owner = instance();
    m_state = HelloSent;
    m_flags |= Initiator;
    m_openingTag = owner->newTag(this);
    if (!m_openingTag)
        return false;
    if (farDiscriminator && farDiscriminator->length()) {
        m_farDiscriminator = copyBytes(farDiscriminator->data(), farDiscriminator->length());
        owner->putOpeningByDiscriminator(this, m_farDiscriminator);
    }
    m_triedAddresses = new UniqueSortedSet(NetAddress::lessByHash, NetAddress::equalAddresses);
    m_openingAlarm = owner->scheduleAlarm(int32_t(kOpeningLimit), 0, [this](TaskAlarm*, uint64_t) {
        RefPtr<Session> keep = keepAlive(this);
        // The limit covers the whole opening, so the state is tested: a session that has since
        // opened or begun closing is left alone.
        if (m_state == New || m_state == HelloSent || m_state == KeyingSent)
            close(CloseKind::Abort);
    });
    return true;
}

// The list handle becomes the flow id that sendFlowById() later looks up. A negative handle means
// the flow was not added, and flowId is left untouched.
bool Session::attachSendFlow(SendFlow* flow, uint32_t* flowId)
{
    int32_t handle = m_sendFlows->append(static_cast<RefCounted*>(flow));
    if (handle < 0)
        return false;
    *flowId = uint32_t(handle);
    return true;
}

void Session::detachSendFlow(SendFlow* flow, uint32_t flowId)
{
    // Comparing the flow as well as the id keeps a stale id from removing another flow that now
    // has the same handle.
    if (sendFlowById(flowId) == flow)
        m_sendFlows->removeAt(int32_t(flowId));
}

void Session::removeRecvFlow(uint64_t flowId, RecvFlow* flow)
{
    // This lookup also puts the flow in the one-entry cache, which must be cleared after the
    // removal or the next lookup would return the removed flow.
    if (recvFlowById(flowId) == flow) {
        m_recvFlows->remove(flowId);
        m_lastRecvFlow = nullptr;
    }
}

bool Session::matchesAddress(const NetAddress& address) const
{
    // In KeyingSent just the far address counts. In other states an address matches if it is among
    // those tried, and nothing matches before that set exists.
    if (m_state == KeyingSent)
        return m_farAddress.equals(&address);
    return m_triedAddresses && m_triedAddresses->contains(&address);
}

bool Session::matchesDiscriminator(const ByteBuffer* discriminator) const
{
    // False until the far end's certificate is known, as the discriminator is checked against it.
    return m_farCertificate && discriminator
        && instance()->cryptoAdapter()->identityMatchesCertificate(discriminator->data(), discriminator->length(), m_farCertificate);
}

uint32_t Session::triedAddressCount() const
{
    return m_triedAddresses ? uint32_t(m_triedAddresses->size()) : 0;
}

void Session::notifyAddressChanged()
{
    if (m_state != Open)
        return;
    // Both loops run over snapshots, so a flow may leave the session while it handles the change.
    for (const RefPtr<SendFlow>& flow : snapshotOf<SendFlow>(*m_sendFlows))
        flow->onAddressChanged();
    for (const RefPtr<RecvFlow>& flow : valuesOf<RecvFlow>(*m_recvFlows))
        flow->onAddressChanged();
}

} // namespace peer
