#include "net/peer/engine/RtmfpInstance.h"

#include "foundation/memory/CodecAllocation.h"
#include "net/peer/crypto/CryptoAdapter.h"
#include "net/peer/crypto/EndpointDiscriminator.h"
#include "net/peer/engine/FlowMetadata.h"
#include "net/peer/engine/GroupLayer.h"
#include "net/peer/engine/RecvFlow.h"
#include "net/peer/engine/SendFlow.h"
#include "net/peer/engine/Session.h"
#include "net/peer/engine/StartupSession.h"
#include "net/peer/engine/TransmitInterface.h"
#include "net/peer/support/ObjectSnapshots.h"
#include "net/peer/engine/internal/HandshakeRecords.h"
#include "net/peer/support/NetAddress.h"
#include "net/peer/support/SortedSet.h"
#include "net/peer/support/Vlu.h"

#include <cstring>

namespace peer {

namespace {

constexpr int32_t kTickPeriod = 1000;
constexpr int32_t kIdleProbePeriod = 5000;
constexpr int32_t kLongestWait = 5000;
constexpr uint32_t kDefaultRetransmissionLimit = 120000;
constexpr uint32_t kDefaultKeepalivePeriod = 3600000;
// Room the builder keeps before the chunks for the flags, timestamp and echo.
constexpr uint32_t kHeaderRoom = 8;
// Room after the chunks for the cipher's padding and sequence number.
constexpr uint32_t kTrailerRoom = 32;
constexpr uint32_t kOutputCapacity = RtmfpInstance::kPacketBufferSize - 4;

uint32_t readLittleEndian(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

Session* sessionOf(RefCounted* value)
{
    return static_cast<Session*>(value);
}

} // namespace

// The instance's alarm list: its clock is the host's, and a change may move the host's wake-up.
class RtmfpInstance::InstanceAlarmList : public AlarmList {
public:
    explicit InstanceAlarmList(RtmfpInstance* instance)
        : m_instance(instance)
    {
    }
    uint64_t now() const override { return m_instance->now(); }
    void onChanged() override { m_instance->onAlarmsChanged(); }

private:
    RtmfpInstance* m_instance;
};

RtmfpInstance* RtmfpInstance::create(InstanceHost* host, InstanceListener* listener, CryptoAdapter* crypto, MetadataCodec* codec)
{
    if (!host || !listener || !crypto || !codec)
        return nullptr;
    auto* instance = new RtmfpInstance(host, listener, crypto, codec);
    if (instance->initialise())
        return instance;
    RefCounted::release(instance);
    return nullptr;
}

RtmfpInstance::RtmfpInstance(InstanceHost* host, InstanceListener* listener, CryptoAdapter* crypto, MetadataCodec* codec)
    : m_host(host)
    , m_listener(listener)
    , m_crypto(crypto)
    , m_codec(codec)
    , m_interfaces(new IndexList(retainListItem, releaseListItem))
    , m_sessions(new U64Map)
    , m_openingByTag(new SortedMap(ByteBuffer::lessByHash, ByteBuffer::equalContents))
    , m_openingByDiscriminator(new SortedMap(ByteBuffer::lessByHash, ByteBuffer::equalContents))
    , m_waitingFlows(new UniqueSortedSet(pointerLess, pointerEqual))
    , m_sessionsByAddress(new SortedMap(NetAddress::lessByHash, NetAddress::equalAddresses))
    , m_sessionsByDiscriminator(new SortedMap(ByteBuffer::lessByHash, ByteBuffer::equalContents))
    , m_alarms(new InstanceAlarmList(this))
{
}

bool RtmfpInstance::initialise()
{
    m_startup = new StartupSession(this);
    if (!m_crypto->randomBytes(m_cookieSecret, sizeof m_cookieSecret) || !m_crypto->randomBytes(m_cookieNonce, sizeof m_cookieNonce))
        return false;
    m_lastTransmit = now() - 1;
    m_tickAlarm = scheduleAlarm(kTickPeriod, kTickPeriod, [this](TaskAlarm*, uint64_t) { ++m_tick; });
    m_idleProbeAlarm = scheduleAlarm(int32_t(m_idleLimit), kIdleProbePeriod, [this](TaskAlarm* alarm, uint64_t now) { onIdleProbe(alarm, now); });
    return m_tickAlarm && m_idleProbeAlarm;
}

RtmfpInstance::~RtmfpInstance()
{
    // No stop step is posted from here: the host would hand it back to a dead instance.
    m_closeReported = true;
    // Not through close(): it pins the instance, which must not happen once it is dying.
    if (!m_closing)
        closeSessions(CloseKind::Abort);
    for (TaskAlarm* alarm : { m_tickAlarm, m_idleProbeAlarm }) {
        if (alarm)
            alarm->cancel();
        RefCounted::release(alarm);
    }
    RefCounted::release(m_groupLayer);
    if (m_startup)
        m_startup->clear();
    RefCounted::release(m_startup);
    RefCounted::release(m_waitingFlows);
    RefCounted::release(m_openingByTag);
    RefCounted::release(m_openingByDiscriminator);
    RefCounted::release(m_sessionsByAddress);
    RefCounted::release(m_sessionsByDiscriminator);
    RefCounted::release(m_sessions);
    RefCounted::release(m_interfaces);
    RefCounted::release(m_alarms);
    explicit_bzero(m_cookieSecret, sizeof m_cookieSecret);
}

void RtmfpInstance::setRetransmissionLimit(uint32_t ms)
{
    m_retransmissionLimit = ms ? ms : kDefaultRetransmissionLimit;
}

void RtmfpInstance::setKeepalivePeriod(uint32_t ms)
{
    m_keepalivePeriod = ms ? ms : kDefaultKeepalivePeriod;
}

AlarmList& RtmfpInstance::alarms()
{
    return *m_alarms;
}

TaskAlarm* RtmfpInstance::scheduleAlarm(int32_t delay, int32_t period, TaskAlarm::Task task)
{
    if (!task)
        return nullptr;
    auto* alarm = new TaskAlarm(std::move(task));
    if (m_alarms->start(alarm, delay, period))
        return alarm;
    RefCounted::release(alarm);
    return nullptr;
}

void RtmfpInstance::onAlarmsChanged()
{
    uint64_t due = 0;
    if (!m_waiting || !m_alarms->nextDue(&due) || !timeBefore(due, m_plannedWake))
        return;
    m_plannedWake = due;
    m_host->wake();
}

int32_t RtmfpInstance::beginWait(bool waiting)
{
    m_waiting = waiting;
    int32_t wait = m_alarms->timeUntilNext(kLongestWait);
    if (waiting) {
        uint64_t due = 0;
        m_plannedWake = m_alarms->nextDue(&due) ? due : now() + kLongestWait;
    }
    return wait;
}

void RtmfpInstance::endWait()
{
    m_waiting = false;
    RefPtr<RtmfpInstance> keep = keepAlive(this);
    m_alarms->runDue();
}

void RtmfpInstance::onIdleProbe(TaskAlarm* alarm, uint64_t now)
{
    uint64_t quietUntil = m_lastTransmit + m_idleLimit;
    if (timeBefore(now, quietUntil)) {
        alarm->setDue(quietUntil);
        return;
    }
    Session* chosen = nullptr;
    for (const RefPtr<Session>& session : valuesOf<Session>(*m_sessionsByAddress)) {
        if (session->isUnackedClockRunning())
            continue;
        if (!chosen || timeBefore(session->lastSendTime(), chosen->lastSendTime()))
            chosen = session.get();
    }
    if (chosen)
        chosen->sendPing();
}

void RtmfpInstance::postStep(ContinuationStep step, RefCounted* record)
{
    RefCounted::retain(record);
    m_host->post(step, record, this);
}

void RtmfpInstance::runStep(ContinuationStep step, RefCounted* record)
{
    RefPtr<RtmfpInstance> keep = keepAlive(this);
    switch (step) {
    case ContinuationStep::ComputeResponderKeying:
        computeResponderKeying(static_cast<KeyingRequestRecord*>(record));
        break;
    case ContinuationStep::AcceptResponderKeying:
        acceptResponderKeying(static_cast<KeyingRequestRecord*>(record));
        break;
    case ContinuationStep::BuildInitiatorKeying:
    case ContinuationStep::SendInitiatorKeying:
    case ContinuationStep::BuildResponderKeying:
    case ContinuationStep::SendResponderKeying:
    case ContinuationStep::VerifyResponderKeying:
    case ContinuationStep::OpenAsInitiator:
    case ContinuationStep::RebuildInitiatorKeying:
    case ContinuationStep::ResendInitiatorKeying:
        if (Session* session = static_cast<HandshakeRecord*>(record)->session)
            session->runHandshakeStep(step, record);
        break;
    case ContinuationStep::SendFlowWritable:
        static_cast<SendFlow*>(record)->runWritable();
        break;
    case ContinuationStep::RecvFlowDeliver:
        static_cast<RecvFlow*>(record)->runDeliver();
        break;
    case ContinuationStep::Stop:
        m_host->stop();
        break;
    case ContinuationStep::NotifyAddressChanged:
        static_cast<Session*>(record)->notifyAddressChanged();
        break;
    case ContinuationStep::Release:
        break;
    }
    // The reference postStep took for the step.
    RefCounted::release(record);
}

void RtmfpInstance::close(CloseKind kind)
{
    RefPtr<RtmfpInstance> keep = keepAlive(this);
    closeSessions(kind);
    checkClosed();
}

void RtmfpInstance::closeSessions(CloseKind kind)
{
    m_closing = true;
    if (m_groupLayer)
        m_groupLayer->leaveAll();
    for (const RefPtr<Session>& session : valuesOf<Session>(*m_sessions))
        session->close(kind);
}

void RtmfpInstance::checkClosed()
{
    if (!m_closing || m_closeReported || m_sessions->size() || !m_startup->isQueueEmpty())
        return;
    m_closeReported = true;
    postStep(ContinuationStep::Stop, nullptr);
}

// Groups.

bool RtmfpInstance::setGroupLayer(GroupLayer* layer)
{
    if (!layer || m_groupLayer || m_closing)
        return false;
    RefCounted::retain(layer);
    m_groupLayer = layer;
    return true;
}

// Interfaces.

int32_t RtmfpInstance::addInterface(int32_t kind)
{
    auto* transmitInterface = new TransmitInterface(this, kind);
    int32_t key = m_interfaces->append(transmitInterface);
    RefCounted::release(transmitInterface);
    return key;
}

bool RtmfpInstance::hasInterface(int32_t interfaceKey) const
{
    return interfaceKey > 0 && m_interfaces->itemAt(interfaceKey);
}

int32_t RtmfpInstance::interfaceKind(int32_t interfaceKey) const
{
    void* item = interfaceKey > 0 ? m_interfaces->itemAt(interfaceKey) : nullptr;
    return item ? itemAs<TransmitInterface>(item)->kind() : -1;
}

bool RtmfpInstance::requestTransmit(SessionBase* sender, uint32_t priority, int32_t interfaceKey)
{
    void* item = interfaceKey > 0 ? m_interfaces->itemAt(interfaceKey) : nullptr;
    return item && itemAs<TransmitInterface>(item)->request(sender, priority);
}

bool RtmfpInstance::serviceInterface(int32_t interfaceKey)
{
    void* item = interfaceKey > 0 ? m_interfaces->itemAt(interfaceKey) : nullptr;
    if (!item)
        return false;
    RefPtr<RtmfpInstance> keep = keepAlive(this);
    int result = itemAs<TransmitInterface>(item)->service(interfaceKey);
    if (result != SessionBase::NothingSent)
        m_lastTransmit = now();
    return result == SessionBase::SentWantsMore;
}

void RtmfpInstance::forEachInterface(const std::function<bool(int32_t key)>& visit) const
{
    for (int32_t handle = m_interfaces->next(IndexList::kHead); handle > 0; handle = m_interfaces->next(handle)) {
        if (!visit(handle))
            return;
    }
}

bool RtmfpInstance::sendDatagram(const NetAddress& destination, int32_t interfaceKey)
{
    uint8_t socketAddress[sizeof(sockaddr_in6)];
    size_t length = sizeof socketAddress;
    if (!destination.copyToSockaddr(socketAddress, &length))
        return false;
    m_host->send(m_output, m_outputLength, socketAddress, length, interfaceKind(interfaceKey));
    return true;
}

// Sessions and indexes.

Session* RtmfpInstance::createSession()
{
    if (m_closing)
        return nullptr;
    // Near session IDs are random, so an off-path sender cannot guess one from the order in
    // which sessions were made.
    uint32_t id = 0;
    for (int attempt = 0; attempt < 64 && !id; ++attempt) {
        if (!m_crypto->randomBytes(&id, sizeof id))
            return nullptr;
        if (m_sessions->get(id))
            id = 0;
    }
    if (!id)
        return nullptr;
    auto* session = new Session(this);
    session->setNearId(id);
    bool inserted = m_sessions->put(session, id);
    if (inserted)
        m_sessionsById[id] = session;
    RefCounted::release(session);
    return inserted ? session : nullptr;
}

Session* RtmfpInstance::sessionById(uint32_t id) const
{
    auto found = m_sessionsById.find(id);
    return found != m_sessionsById.end() ? found->second : nullptr;
}

void RtmfpInstance::removeSession(uint32_t nearId)
{
    m_sessionsById.erase(nearId);
    m_sessions->remove(nearId);
    checkClosed();
}

int32_t RtmfpInstance::sessionCount() const
{
    return m_sessions->size();
}

void RtmfpInstance::pingOpenSessions()
{
    for (const RefPtr<Session>& session : valuesOf<Session>(*m_sessions)) {
        if (session->state() == Session::Open)
            session->sendPing();
    }
}

ByteBuffer* RtmfpInstance::newTag(Session* session)
{
    if (!session)
        return nullptr;
    uint8_t tag[kTagSize];
    for (;;) {
        if (!m_crypto->randomBytes(tag, sizeof tag))
            return nullptr;
        if (!openingSessionByTag(tag, sizeof tag))
            break;
    }
    ByteBuffer* key = copyBytes(tag, sizeof tag);
    if (!m_openingByTag->put(session, key)) {
        RefCounted::release(key);
        return nullptr;
    }
    return key;
}

Session* RtmfpInstance::openingSessionByTag(const uint8_t* tag, uint32_t length) const
{
    ByteBuffer key(tag, length, ByteBuffer::UseInPlace);
    return sessionOf(m_openingByTag->get(&key));
}

Session* RtmfpInstance::findOpeningSession(const NetAddress& address) const
{
    for (const RefPtr<Session>& session : valuesOf<Session>(*m_openingByTag)) {
        if (session->matchesAddress(address))
            return session.get();
    }
    return nullptr;
}

namespace {

// Removes the key's entry when it maps to the session, or whatever it maps to without one.
void removeMapping(SortedMap* map, Session* session, const void* key)
{
    if (!key)
        return;
    RefCounted* value = map->get(key);
    if (value && (!session || value == session))
        map->remove(key);
}

} // namespace

void RtmfpInstance::removeTag(Session* session, const ByteBuffer* tag)
{
    removeMapping(m_openingByTag, session, tag);
}

bool RtmfpInstance::bindAddress(Session* session, const NetAddress& address)
{
    auto* key = new NetAddress;
    key->copyFrom(&address);
    bool bound = m_sessionsByAddress->put(session, key);
    RefCounted::release(key);
    return bound;
}

void RtmfpInstance::unbindAddress(Session* session, const NetAddress& address)
{
    removeMapping(m_sessionsByAddress, session, &address);
}

Session* RtmfpInstance::sessionByAddress(const NetAddress& address) const
{
    return sessionOf(m_sessionsByAddress->get(&address));
}

bool RtmfpInstance::putOpeningByDiscriminator(Session* session, const ByteBuffer* discriminator)
{
    if (!discriminator)
        return false;
    ByteBuffer* key = copyBytes(discriminator->data(), discriminator->length());
    bool put = m_openingByDiscriminator->put(session, key);
    RefCounted::release(key);
    return put;
}

Session* RtmfpInstance::findOpeningByDiscriminator(const ByteBuffer* discriminator) const
{
    return discriminator ? sessionOf(m_openingByDiscriminator->get(discriminator)) : nullptr;
}

void RtmfpInstance::removeOpeningByDiscriminator(Session* session, const ByteBuffer* discriminator)
{
    removeMapping(m_openingByDiscriminator, session, discriminator);
}

bool RtmfpInstance::indexSessionByDiscriminator(Session* session, const ByteBuffer* discriminator)
{
    if (!session || !discriminator)
        return false;
    auto* set = static_cast<UniqueSortedSet*>(m_sessionsByDiscriminator->get(discriminator));
    if (!set) {
        set = new UniqueSortedSet(pointerLess, pointerEqual);
        ByteBuffer* key = copyBytes(discriminator->data(), discriminator->length());
        bool put = m_sessionsByDiscriminator->put(set, key);
        RefCounted::release(key);
        RefCounted::release(set);
        if (!put)
            return false;
    }
    return set->insert(session);
}

void RtmfpInstance::unindexSessionByDiscriminator(Session* session, const ByteBuffer* discriminator)
{
    if (!discriminator)
        return;
    auto* set = static_cast<UniqueSortedSet*>(m_sessionsByDiscriminator->get(discriminator));
    if (!set)
        return;
    set->removeItem(session);
    if (!set->size())
        m_sessionsByDiscriminator->remove(discriminator);
}

Session* RtmfpInstance::findSessionByDiscriminator(const ByteBuffer* discriminator) const
{
    auto* set = discriminator ? static_cast<UniqueSortedSet*>(m_sessionsByDiscriminator->get(discriminator)) : nullptr;
    return set ? itemAs<Session>(set->first()) : nullptr;
}

Session* RtmfpInstance::findSession(const ByteBuffer* discriminator, NetAddress* const* addresses, uint32_t count) const
{
    if (discriminator)
        return findSessionByDiscriminator(discriminator);
    for (uint32_t i = 0; addresses && i < count; ++i) {
        if (Session* session = addresses[i] ? sessionByAddress(*addresses[i]) : nullptr)
            return session;
    }
    return nullptr;
}

// Flows.

SendFlow* RtmfpInstance::openFlowToPeer(NetAddress* const* addresses, uint32_t count, int32_t stagger,
    const EndpointDiscriminator* peer, const FlowMetadata* metadata, uint32_t capacity, uint32_t priority, void* context)
{
    uint8_t* discriminator = nullptr;
    uint32_t length = 0;
    if (!m_crypto->encodeIdentity(peer, &discriminator, &length))
        return nullptr;
    ByteBuffer owned;
    if (discriminator)
        owned.attach(discriminator, length, ByteBuffer::UseInPlace | ByteBuffer::TakeOwnership);
    return openFlow(addresses, count, stagger, discriminator, length, metadata, capacity, priority, context);
}

SendFlow* RtmfpInstance::openFlowToDiscriminator(NetAddress* const* addresses, uint32_t count, int32_t stagger,
    const uint8_t* discriminator, uint32_t length, const FlowMetadata* metadata, uint32_t capacity, uint32_t priority, void* context)
{
    if (!discriminator || !length)
        return nullptr;
    return openFlow(addresses, count, stagger, discriminator, length, metadata, capacity, priority, context);
}

SendFlow* RtmfpInstance::openFlow(NetAddress* const* addresses, uint32_t count, int32_t stagger, const uint8_t* discriminator,
    uint32_t length, const FlowMetadata* metadata, uint32_t capacity, uint32_t priority, void* context)
{
    if (m_closing || (count && !addresses))
        return nullptr;
    auto* flow = new SendFlow(this, context, discriminator, length, capacity, priority);
    if (!attachFlowMetadata(metadata, flow)) {
        RefCounted::release(flow);
        return nullptr;
    }
    addWaitingFlow(flow);
    flow->openSessions(addresses, count, 0, stagger);
    if (!flow->handOver()) {
        RefCounted::release(flow);
        return nullptr;
    }
    return flow;
}

SendFlow* RtmfpInstance::openReturnFlow(RecvFlow* related, const FlowMetadata* metadata, uint32_t capacity, uint32_t priority,
    void* context)
{
    if (m_closing || !related || related->instance() != this || !related->session() || related->session()->state() != Session::Open)
        return nullptr;
    auto* flow = new SendFlow(this, context, nullptr, 0, capacity, priority);
    if (!attachFlowMetadata(metadata, flow) || !flow->setReturnAssociation(related)) {
        RefCounted::release(flow);
        return nullptr;
    }
    flow->bindSession(related->session());
    if (!flow->handOver()) {
        RefCounted::release(flow);
        return nullptr;
    }
    return flow;
}

bool RtmfpInstance::attachFlowMetadata(const FlowMetadata* metadata, SendFlow* flow)
{
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    if (metadata && !m_codec->encode(metadata, &bytes, &length))
        return false;
    bool attached = length <= kMaximumMetadata && flow->addOption(0, bytes, length);
    cryptoFree(bytes);
    return attached;
}

void RtmfpInstance::addWaitingFlow(SendFlow* flow)
{
    m_waitingFlows->insert(flow);
}

void RtmfpInstance::removeWaitingFlow(SendFlow* flow)
{
    m_waitingFlows->removeItem(flow);
}

void RtmfpInstance::withdrawSession(Session* session)
{
    for (const RefPtr<SendFlow>& flow : snapshotOf<SendFlow>(*m_waitingFlows))
        flow->forgetOpeningSession(session);
}

void RtmfpInstance::announceSession(Session* session, Session* existing, const ByteBuffer* discriminator, const NetAddress& farAddress)
{
    for (const RefPtr<SendFlow>& flow : snapshotOf<SendFlow>(*m_waitingFlows))
        flow->onAnnouncement(session, existing, discriminator, farAddress);
}

// Packet framing.

void RtmfpInstance::receivePacket(const uint8_t* bytes, uint32_t length, const NetAddress& source, int32_t interfaceKey)
{
    if (!bytes || length < 4) {
        ++m_drops.shortDatagrams;
        return;
    }
    uint8_t header[12] = {};
    std::memcpy(header, bytes, length < 12 ? length : 12);
    uint32_t sessionId = readLittleEndian(header) ^ readLittleEndian(header + 4) ^ readLittleEndian(header + 8);
    RefPtr<SessionBase> endpoint;
    if (!sessionId)
        endpoint = keepAlive<SessionBase>(m_startup);
    else if (Session* session = sessionById(sessionId))
        endpoint = keepAlive<SessionBase>(session);
    if (!endpoint) {
        ++m_drops.unknownSessions;
        return;
    }
    uint32_t plainLength = 0;
    if (!m_crypto->decryptPacket(endpoint->outgoingCipher(), bytes + 4, length - 4, m_plain, sizeof m_plain, &plainLength)) {
        ++m_drops.undecryptable;
        endpoint->onEarlyPacket(source, interfaceKey, bytes, length);
        return;
    }
    uint32_t position = 1;
    bool headerFits = plainLength > 0;
    if (headerFits) {
        m_packetFlags = m_plain[0];
        if (m_packetFlags & TimestampPresent) {
            headerFits = plainLength >= position + 2;
            if (headerFits)
                m_receivedTimestamp = uint32_t(m_plain[position] << 8 | m_plain[position + 1]);
            position += 2;
        }
        if (headerFits && (m_packetFlags & TimestampEchoPresent)) {
            headerFits = plainLength >= position + 2;
            if (headerFits)
                m_timestampEcho = uint32_t(m_plain[position] << 8 | m_plain[position + 1]);
            position += 2;
        }
    }
    if (!headerFits) {
        ++m_drops.badHeaders;
        return;
    }
    m_building = false;
    m_cursor = position;
    m_length = plainLength - position;
    m_chunkPosition = 0;
    endpoint->onPacket(source, sessionId, interfaceKey);
}

const uint8_t* RtmfpInstance::nextChunk(uint8_t* type, uint32_t* length)
{
    *type = 0;
    *length = 0;
    if (m_building || m_length - m_chunkPosition < 3 || m_chunkPosition > m_length)
        return nullptr;
    const uint8_t* chunk = m_plain + m_cursor + m_chunkPosition;
    *type = chunk[0];
    *length = uint32_t(chunk[1] << 8 | chunk[2]);
    if (*type == 0xff)
        return nullptr;
    if (m_length - m_chunkPosition - 3 < *length) {
        m_chunkPosition = m_length;
        return nullptr;
    }
    m_chunkPosition += 3 + *length;
    return chunk + 3;
}

void RtmfpInstance::beginPacket(uint32_t payloadLimit, bool startup)
{
    m_packetFlags = startup ? (TimestampPresent | StartupMode) : TimestampPresent;
    m_cursor = kHeaderRoom;
    m_length = 0;
    m_chunkPosition = 0;
    m_building = true;
    uint32_t limit = startup ? kStartupPayloadLimit : payloadLimit;
    uint32_t room = kPacketBufferSize - kHeaderRoom - kTrailerRoom;
    m_payloadLimit = limit < room ? limit : room;
}

bool RtmfpInstance::beginChunk(uint32_t type)
{
    if (type > 255 || !m_building || m_length + 3 > m_payloadLimit)
        return false;
    m_chunkPosition = m_length;
    uint8_t* chunk = m_plain + m_cursor + m_length;
    chunk[0] = uint8_t(type);
    chunk[1] = 0;
    chunk[2] = 0;
    m_length += 3;
    return true;
}

bool RtmfpInstance::appendRaw(const void* bytes, uint32_t n)
{
    if ((!bytes && n) || !m_building || n > m_payloadLimit - m_length)
        return false;
    if (n)
        std::memcpy(m_plain + m_cursor + m_length, bytes, n);
    m_length += n;
    return true;
}

bool RtmfpInstance::appendToChunk(const void* bytes, uint32_t n)
{
    if (!appendRaw(bytes, n))
        return false;
    uint32_t body = chunkLength();
    m_plain[m_cursor + m_chunkPosition + 1] = uint8_t(body >> 8);
    m_plain[m_cursor + m_chunkPosition + 2] = uint8_t(body);
    return true;
}

bool RtmfpInstance::appendVluToChunk(uint64_t value)
{
    uint8_t encoded[kVluMaxSize];
    return appendToChunk(encoded, uint32_t(vluEncode(value, encoded)));
}

bool RtmfpInstance::dropChunk()
{
    if (!m_building)
        return false;
    m_length = m_chunkPosition;
    return true;
}

bool RtmfpInstance::prepend(const uint8_t* bytes, uint32_t n)
{
    if (m_cursor < n)
        return false;
    m_cursor -= n;
    m_length += n;
    std::memcpy(m_plain + m_cursor, bytes, n);
    return true;
}

bool RtmfpInstance::finishPacket(SessionCrypto* cipher, uint32_t farSessionId)
{
    if (!m_building)
        return false;
    if (m_packetFlags & TimestampEchoPresent) {
        uint8_t echo[2] = { uint8_t(m_timestampEcho >> 8), uint8_t(m_timestampEcho) };
        prepend(echo, 2);
    }
    if (m_packetFlags & TimestampPresent) {
        uint32_t timestamp = uint32_t(now() / 4);
        uint8_t stamp[2] = { uint8_t(timestamp >> 8), uint8_t(timestamp) };
        prepend(stamp, 2);
    }
    uint8_t flags = uint8_t(m_packetFlags);
    prepend(&flags, 1);
    m_building = false;
    uint32_t cipherLength = 0;
    if (!m_crypto->encryptPacket(cipher, m_plain + m_cursor, m_length, m_output + 4, kOutputCapacity, &cipherLength))
        return false;
    m_outputLength = cipherLength + 4;
    if (m_outputLength <= 11)
        std::memset(m_output + m_outputLength, 0, 8);
    for (int i = 0; i < 4; ++i)
        m_output[i] = uint8_t(farSessionId >> (8 * i)) ^ m_output[4 + i] ^ m_output[8 + i];
    return true;
}

} // namespace peer
