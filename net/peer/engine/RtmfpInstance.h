#pragma once

#include "net/peer/engine/InstanceHost.h"
#include "net/peer/support/Alarm.h"
#include "net/peer/support/ByteBuffer.h"

#include <cstdint>
#include <functional>
#include <unordered_map>

namespace peer {

class CryptoAdapter;
class EndpointDiscriminator;
class FlowMetadata;
class IndexList;
class KeyingRequestRecord;
class MetadataCodec;
class NetAddress;
class PeerCertificate;
class RecvFlow;
class SendFlow;
class Session;
class SessionBase;
class SessionCrypto;
class SortedMap;
class StartupSession;
class TransmitInterface;
class GroupLayer;
class U64Map;
class UniqueSortedSet;

enum class CloseKind {
    Normal,
    Abort,
    FarRequested,
    FarAcknowledged,
};

// An alarm that runs a function; the function gets the alarm and the time it fired.
class TaskAlarm : public Alarm {
public:
    using Task = std::function<void(TaskAlarm*, uint64_t now)>;
    explicit TaskAlarm(Task task)
        : m_task(std::move(task))
    {
    }
    void onFire(uint64_t now) override { m_task(this, now); }

private:
    Task m_task;
};

// One endpoint of the peer-to-peer protocol: what the sessions of one connection share. The
// transmit interfaces, the session table keyed by near session ID, the indexes of opening and
// open sessions, the startup session (session ID 0, which carries the handshake), the one packet
// work area in which every packet is read and built, the alarms, and the cookie secret.
//
// It reaches the world only through its InstanceHost and reports to its InstanceListener; it is
// driven on one thread and locks nothing.
class RtmfpInstance : public RefCounted {
public:
    static constexpr uint32_t kPacketBufferSize = 8192;
    static constexpr uint32_t kStartupPayloadLimit = 5000;
    static constexpr uint32_t kTagSize = 16;
    static constexpr uint32_t kCookieSecretSize = 64;
    static constexpr uint32_t kCookieNonceSize = 32;
    static constexpr uint32_t kMaximumMetadata = 512;

    // Packet header flags.
    enum PacketFlags : uint32_t {
        ModeMask = 0x03,
        StartupMode = 0x03,
        InitiatorMark = 0x01,
        ResponderMark = 0x02,
        TimestampEchoPresent = 0x04,
        TimestampPresent = 0x08,
        TimeCriticalReverse = 0x40,
        TimeCritical = 0x80,
    };

    // Null when a collaborator is missing or the random source fails: there is no instance on
    // guessable cookies or session IDs.
    static RtmfpInstance* create(InstanceHost* host, InstanceListener* listener, CryptoAdapter* crypto, MetadataCodec* codec);
    ~RtmfpInstance() override;

    // 0 restores the default (120000 and 3600000 ms); sessions made later take the new values.
    void setRetransmissionLimit(uint32_t ms);
    void setKeepalivePeriod(uint32_t ms);

    InstanceHost* host() const { return m_host; }
    InstanceListener* listener() const { return m_listener; }
    CryptoAdapter* cryptoAdapter() const { return m_crypto; }
    MetadataCodec* metadataCodec() const { return m_codec; }
    uint64_t now() const { return m_host->now(); }
    uint64_t tick() const { return m_tick; }
    bool isClosing() const { return m_closing; }
    const uint8_t* cookieSecret() const { return m_cookieSecret; }
    ByteBuffer& scratch() { return m_scratch; }
    SessionCrypto* defaultCipher() const { return nullptr; }

    // A new alarm on the instance's list (the caller's reference); null for an empty task.
    TaskAlarm* scheduleAlarm(int32_t delay, int32_t period, TaskAlarm::Task task);
    AlarmList& alarms();

    // The host loop: the time to sleep (at most 5000 ms), then alarms that came due.
    int32_t beginWait(bool waiting);
    void endWait();
    void receivePacket(const uint8_t* bytes, uint32_t length, const NetAddress& source, int32_t interfaceKey);
    // True while senders are still queued on the interface.
    bool serviceInterface(int32_t interfaceKey);
    void runStep(ContinuationStep step, RefCounted* record);
    // The instance holds the record until the step has run.
    void postStep(ContinuationStep step, RefCounted* record);
    void close(CloseKind kind);
    void checkClosed();

    // Interfaces; keys are 2 or more.
    int32_t addInterface(int32_t kind);
    bool hasInterface(int32_t interfaceKey) const;
    int32_t interfaceKind(int32_t interfaceKey) const;
    bool requestTransmit(SessionBase* sender, uint32_t priority, int32_t interfaceKey);
    // Every interface key, in order, while visit returns true.
    void forEachInterface(const std::function<bool(int32_t key)>& visit) const;
    bool sendDatagram(const NetAddress& destination, int32_t interfaceKey);

    // Sessions and indexes.
    Session* createSession();
    Session* sessionById(uint32_t id) const;
    void removeSession(uint32_t nearId);
    void pingOpenSessions();
    int32_t sessionCount() const;
    // A new 16-byte tag recorded for the session (the caller's reference); null on failure.
    ByteBuffer* newTag(Session* session);
    Session* findOpeningSession(const NetAddress& address) const;
    Session* openingSessionByTag(const uint8_t* tag, uint32_t length) const;
    void removeTag(Session* session, const ByteBuffer* tag);
    bool bindAddress(Session* session, const NetAddress& address);
    void unbindAddress(Session* session, const NetAddress& address);
    Session* sessionByAddress(const NetAddress& address) const;
    bool putOpeningByDiscriminator(Session* session, const ByteBuffer* discriminator);
    Session* findOpeningByDiscriminator(const ByteBuffer* discriminator) const;
    void removeOpeningByDiscriminator(Session* session, const ByteBuffer* discriminator);
    bool indexSessionByDiscriminator(Session* session, const ByteBuffer* discriminator);
    void unindexSessionByDiscriminator(Session* session, const ByteBuffer* discriminator);
    Session* findSessionByDiscriminator(const ByteBuffer* discriminator) const;
    Session* findSession(const ByteBuffer* discriminator, NetAddress* const* addresses, uint32_t count) const;

    // Flows. Each returns the new flow with the caller's reference, or null.
    SendFlow* openFlowToPeer(NetAddress* const* addresses, uint32_t count, int32_t stagger, const EndpointDiscriminator* peer,
        const FlowMetadata* metadata, uint32_t capacity, uint32_t priority, void* context);
    SendFlow* openFlowToDiscriminator(NetAddress* const* addresses, uint32_t count, int32_t stagger, const uint8_t* discriminator,
        uint32_t length, const FlowMetadata* metadata, uint32_t capacity, uint32_t priority, void* context);
    SendFlow* openReturnFlow(RecvFlow* related, const FlowMetadata* metadata, uint32_t capacity, uint32_t priority, void* context);

    // The group layer, none until the first group is joined. Installing one is refused while
    // closing and when there is one; the instance holds it.
    GroupLayer* groupLayer() const { return m_groupLayer; }
    bool setGroupLayer(GroupLayer* layer);
    bool attachFlowMetadata(const FlowMetadata* metadata, SendFlow* flow);
    void addWaitingFlow(SendFlow* flow);
    void removeWaitingFlow(SendFlow* flow);
    void withdrawSession(Session* session);
    void announceSession(Session* session, Session* existing, const ByteBuffer* discriminator, const NetAddress& farAddress);

    // Time-critical bookkeeping of the sessions.
    uint64_t& timeCriticalSenders() { return m_timeCriticalSenders; }
    uint64_t& timeCriticalReceivers() { return m_timeCriticalReceivers; }

    // The packet work area: reading.
    uint32_t packetFlags() const { return m_packetFlags; }
    void setPacketFlags(uint32_t flags) { m_packetFlags = flags; }
    uint32_t receivedTimestamp() const { return m_receivedTimestamp; }
    uint32_t timestampEcho() const { return m_timestampEcho; }
    void setTimestampEcho(uint32_t echo) { m_timestampEcho = echo; }
    // The body of the next chunk, or null: at the end (type 0) or when the chunk runs past the
    // packet (type and length still reported).
    const uint8_t* nextChunk(uint8_t* type, uint32_t* length);
    // The packet work area: building.
    void beginPacket(uint32_t payloadLimit, bool startup);
    bool beginChunk(uint32_t type);
    bool appendToChunk(const void* bytes, uint32_t n);
    bool appendVluToChunk(uint64_t value);
    bool appendRaw(const void* bytes, uint32_t n);
    uint32_t chunkLength() const { return m_length - m_chunkPosition - 3; }
    uint32_t packetLength() const { return m_length; }
    uint32_t payloadLimit() const { return m_payloadLimit; }
    bool dropChunk();
    bool finishPacket(SessionCrypto* cipher, uint32_t farSessionId);
    const uint8_t* outputPacket() const { return m_output; }
    uint32_t outputLength() const { return m_outputLength; }

    // The handshake as the instance sees it.
    ByteBuffer* makeCookie(const NetAddress& address, uint32_t age) const;
    bool isOwnCookie(const uint8_t* cookie, uint32_t length) const;
    bool onInitiatorHello(const uint8_t* discriminator, uint32_t discriminatorLength, const uint8_t* tag, uint32_t tagLength,
        const NetAddress& replyAddress, int32_t interfaceKey, bool forwarded);
    bool onHelloResponse(const uint8_t* tag, uint32_t tagLength, const uint8_t* cookie, uint32_t cookieLength,
        const uint8_t* certificate, uint32_t certificateLength, const NetAddress& source, int32_t interfaceKey);
    bool onRedirect(const uint8_t* tag, uint32_t tagLength, const NetAddress& source, IndexList* addresses);
    bool onInitiatorKeying(const uint8_t* chunk, uint32_t chunkLength, uint32_t initiatorSessionId, const uint8_t* cookie,
        uint32_t cookieLength, const uint8_t* certificate, uint32_t certificateLength, const uint8_t* component,
        uint32_t componentLength, const uint8_t* signature, uint32_t signatureLength, const NetAddress& source,
        int32_t interfaceKey);

    StartupSession* startup() const { return m_startup; }

    // Hostile input dropped, by kind; for tests and statistics.
    struct DropCounts {
        uint64_t shortDatagrams;
        uint64_t unknownSessions;
        uint64_t undecryptable;
        uint64_t badHeaders;
    };
    const DropCounts& dropCounts() const { return m_drops; }

    uint32_t retransmissionLimit() const { return m_retransmissionLimit; }
    uint32_t idleLimit() const { return m_sessionIdleLimit; }
    uint32_t closeLimit() const { return m_closeLimit; }
    uint32_t keepalivePeriod() const { return m_keepalivePeriod; }

private:
    class InstanceAlarmList;

    RtmfpInstance(InstanceHost* host, InstanceListener* listener, CryptoAdapter* crypto, MetadataCodec* codec);
    bool initialise();
    void onAlarmsChanged();
    void onIdleProbe(TaskAlarm* alarm, uint64_t now);
    bool prepend(const uint8_t* bytes, uint32_t n);
    void closeSessions(CloseKind kind);
    SendFlow* openFlow(NetAddress* const* addresses, uint32_t count, int32_t stagger, const uint8_t* discriminator, uint32_t length,
        const FlowMetadata* metadata, uint32_t capacity, uint32_t priority, void* context);
    void computeResponderKeying(KeyingRequestRecord* record);
    void acceptResponderKeying(KeyingRequestRecord* record);
    bool cookieMatches(const uint8_t* cookie, uint32_t length, const NetAddress& address, uint32_t age) const;

    InstanceHost* m_host;
    InstanceListener* m_listener;
    CryptoAdapter* m_crypto;
    MetadataCodec* m_codec;
    IndexList* m_interfaces;
    U64Map* m_sessions;
    // The same sessions by near ID for the receive path, which looks one up for every datagram:
    // a hash finds it in a probe or two where the ordered map walked its levels from node to
    // node. Borrowed: the ordered map holds them, and both lose a session together.
    std::unordered_map<uint32_t, Session*> m_sessionsById;
    SortedMap* m_openingByTag;
    SortedMap* m_openingByDiscriminator;
    UniqueSortedSet* m_waitingFlows;
    SortedMap* m_sessionsByAddress;
    SortedMap* m_sessionsByDiscriminator;
    InstanceAlarmList* m_alarms;
    StartupSession* m_startup { nullptr };
    TaskAlarm* m_tickAlarm { nullptr };
    TaskAlarm* m_idleProbeAlarm { nullptr };
    GroupLayer* m_groupLayer { nullptr };
    uint8_t m_cookieSecret[kCookieSecretSize] {};
    uint8_t m_cookieNonce[kCookieNonceSize] {};
    uint64_t m_tick { 0 };
    uint64_t m_timeCriticalSenders { 0 };
    uint64_t m_timeCriticalReceivers { 0 };

    uint32_t m_packetFlags { 0 };
    uint32_t m_receivedTimestamp { 0 };
    uint32_t m_timestampEcho { 0 };
    uint8_t m_plain[kPacketBufferSize] {};
    uint32_t m_cursor { 0 };
    uint32_t m_length { 0 };
    uint32_t m_payloadLimit { 0 };
    uint32_t m_chunkPosition { 0 };
    bool m_building { false };
    uint8_t m_output[kPacketBufferSize + 16] {};
    uint32_t m_outputLength { 0 };
    ByteBuffer m_scratch;

    uint64_t m_lastTransmit { 0 };
    uint32_t m_idleLimit { 3600000 };
    uint32_t m_retransmissionLimit { 120000 };
    uint32_t m_sessionIdleLimit { 300000 };
    uint32_t m_closeLimit { 90000 };
    uint32_t m_keepalivePeriod { 3600000 };
    bool m_waiting { false };
    uint64_t m_plannedWake { 0 };
    bool m_closing { false };
    bool m_closeReported { false };
    DropCounts m_drops {};
};

} // namespace peer
