#pragma once

#include "net/peer/engine/RtmfpInstance.h"
#include "net/peer/engine/SessionBase.h"
#include "net/peer/support/NetAddress.h"

#include <cstdint>

namespace peer {

class CookieChangeRecord;
class HelloResponseRecord;
class IndexList;
class KeyingRequestRecord;
class KeyingResponseRecord;
class PeerCertificate;
class RecvFlow;
class SendFlow;
class SendFragment;
class SizedList;
class U64Map;
class UniqueSortedSet;

// One session between the instance and a far endpoint: its state, far address and session ID,
// round-trip estimate and congestion window, its flows and its alarms. Made by the instance, which
// hands it the packets addressed to its near session ID and offers it transmit opportunities.
//
// Chunk processing is SessionReceive.cpp, transmission and congestion control
// SessionTransmit.cpp, the handshake steps SessionHandshake.cpp.
class Session : public SessionBase {
public:
    enum State : int32_t {
        New = -1,
        HelloSent = 1,
        KeyingSent = 2,
        Open = 3,
        Abandoned = 4,
        Closing = 5,
        Lingering = 6,
        Closed = 7,
    };
    // Session chunk types.
    enum ChunkType : uint8_t {
        PingChunk = 0x01,
        CloseRequestChunk = 0x0c,
        ForwardedHelloChunk = 0x0f,
        UserDataChunk = 0x10,
        NextUserDataChunk = 0x11,
        BufferProbeChunk = 0x18,
        PingReplyChunk = 0x41,
        CloseAckChunk = 0x4c,
        BitmapAckChunk = 0x50,
        RangeAckChunk = 0x51,
        FlowExceptionChunk = 0x5e,
    };
    static constexpr uint32_t kPriorities = 8;
    static constexpr uint32_t kOpeningLimit = 95000;
    static constexpr uint32_t kAttemptInterval = 1500;
    static constexpr uint32_t kRedirectLimit = 24;
    static constexpr uint32_t kEarlyPacketLimit = 12;
    static constexpr uint64_t kInitialWindow = 3072;

    explicit Session(RtmfpInstance* instance);
    ~Session() override;

    State state() const { return m_state; }
    uint32_t nearId() const { return m_nearId; }
    void setNearId(uint32_t id) { m_nearId = id; }
    uint32_t farId() const { return m_farId; }
    const NetAddress& farAddress() const { return m_farAddress; }
    int32_t interfaceKey() const { return m_interfaceKey; }
    bool isInitiator() const { return m_flags & Initiator; }
    bool keysEstablished() const { return m_flags & KeysEstablished; }
    const ByteBuffer* farDiscriminator() const { return m_farDiscriminator; }
    const ByteBuffer* openingTag() const { return m_openingTag; }
    PeerCertificate* farCertificate() const { return m_farCertificate; }
    SessionCrypto* packetCipher() const { return m_crypto; }
    uint32_t useCount() const { return m_useCount; }

    uint32_t srtt() const { return m_srtt; }
    uint32_t rttVariance() const { return m_rttVariance; }
    uint32_t mrto() const { return m_mrto; }
    uint32_t erto() const { return m_erto; }
    uint64_t congestionWindow() const { return m_cwnd; }
    uint64_t slowStartThreshold() const { return m_ssthresh; }
    uint64_t bytesInFlight() const;
    uint64_t packetSerial() const { return m_packetSerial; }
    uint32_t retransmissionLimit() const { return m_retransmissionLimit; }
    void setRetransmissionLimit(uint32_t ms) { m_retransmissionLimit = ms; }
    void setKeepalivePeriod(uint32_t ms);

    // SessionBase.
    int transmit(int32_t interfaceKey, int32_t interfaceKind, uint32_t priority) override;
    SessionCrypto* outgoingCipher() override;
    bool prepareHeader(bool isSessionData) override;
    void onPacket(const NetAddress& source, uint32_t sessionId, int32_t interfaceKey) override;
    void onEarlyPacket(const NetAddress& source, int32_t interfaceKey, const uint8_t* bytes, uint32_t length) override;

    // Lifecycle.
    void addUse();
    void releaseUse();
    void close(CloseKind kind);
    void detach(bool final);
    void setFarAddress(const NetAddress& address);
    void setInterface(int32_t interfaceKey);
    bool beginOpening(const ByteBuffer* farDiscriminator);
    bool attachSendFlow(SendFlow* flow, uint32_t* flowId);
    void detachSendFlow(SendFlow* flow, uint32_t flowId);
    void removeRecvFlow(uint64_t flowId, RecvFlow* flow);
    bool matchesAddress(const NetAddress& address) const;
    bool matchesDiscriminator(const ByteBuffer* discriminator) const;
    void notifyAddressChanged();
    void startOpenTimers();
    void sendChunk(uint8_t type, const uint8_t* body, uint32_t length);
    void sendPing();
    void setTimestamps(uint32_t ms);

    // Transmission and congestion control.
    void enqueueFlow(SendFlow* flow, uint32_t priority);
    void requeueFlows();
    void scheduleAck(RecvFlow* flow);
    void makeAcksUrgent() { m_flags |= AcksUrgent; }
    int32_t trackInFlight(SendFragment* fragment);
    void untrackInFlight(SendFragment* fragment);
    void armRetransmitTimer();
    void onRetransmitTimeout();
    void detectLoss(uint64_t highestSerialAcked, uint64_t flightBefore);
    void adjustCongestionWindow(uint64_t flightBefore, bool loss);
    bool isUncontended() const;
    void markTimeCriticalSent(uint64_t now);
    bool hasTimeCriticalSentAlarm() const { return m_timeCriticalSentAlarm; }
    // For tests of the window rules.
    void setWindowForTesting(uint64_t cwnd, uint64_t ssthresh) { m_cwnd = cwnd, m_ssthresh = ssthresh, m_ackedBytes = 0; }
    void setRttForTesting(uint32_t srtt, uint32_t rttVariance, uint32_t mrto, uint32_t erto);
    // The measured and effective retransmission timeouts of a round-trip estimate.
    static uint32_t measuredTimeout(uint32_t srtt, uint32_t rttVariance) { return srtt + 4 * rttVariance + 201; }
    static uint32_t effectiveTimeout(uint32_t mrto) { return mrto < 250 ? 250 : mrto; }
    void measureRtt(uint64_t now);

    // The handshake.
    bool sendHello(const NetAddress& address, int32_t delay);
    bool onRedirect(const NetAddress& source, IndexList* addresses);
    bool onHelloResponse(const uint8_t* cookie, uint32_t cookieLength, const uint8_t* certificate, uint32_t certificateLength,
        const NetAddress& source, int32_t interfaceKey);
    bool onRepeatedKeying(const PeerCertificate* certificate, uint32_t initiatorId, const uint8_t* component, uint32_t length);
    void openAsResponder(KeyingRequestRecord* record);
    void runHandshakeStep(ContinuationStep step, RefCounted* record);
    uint32_t triedAddressCount() const;
    bool isUnackedClockRunning() const { return m_flags & UnackedClockRunning; }
    uint64_t lastSendTime() const { return m_lastSendTime; }
    SendFlow* sendFlowById(uint64_t flowId) const;
    RecvFlow* recvFlowById(uint64_t flowId) const;
    // One chunk outside the data packets, through the startup session's queue.
    void sendChunkTo(uint8_t type, const uint8_t* body, uint32_t length, const NetAddress& address, int32_t interfaceKey);

private:
    enum Flags : uint16_t {
        KeysEstablished = 1 << 0,
        RttMeasured = 1 << 1,
        Initiator = 1 << 2,
        ClosingFlag = 1 << 3,
        Detached = 1 << 4,
        IndexedByAddress = 1 << 5,
        KeepalivePingOutstanding = 1 << 6,
        UnackedClockRunning = 1 << 7,
        AcksUrgent = 1 << 8,
        AckOwed = 1 << 9,
        LossRecovery = 1 << 10,
        KeyingResponseAwaited = 1 << 11,
        ReplaceDiscriminator = 1 << 12,
    };

    bool sendFlowData(uint32_t priority);
    bool sendAcks();
    void onRetransmitAlarm(TaskAlarm* alarm, uint64_t now);
    void onKeepaliveAlarm(TaskAlarm* alarm, uint64_t now);
    void onIdleAlarm(TaskAlarm* alarm);
    void onAckAlarm(TaskAlarm* alarm, uint64_t now);
    void startIdleAlarm();
    void noteTimeCritical(uint64_t now);
    void finishClosing();
    void cancelAlarm(TaskAlarm*& alarm);
    void cancelAllAlarms();
    void startAttempt(const NetAddress& address, int32_t delay, const ByteBuffer* keyingBody);
    void buildInitiatorKeying(HelloResponseRecord* record);
    void sendInitiatorKeying(HelloResponseRecord* record);
    void buildResponderKeying(KeyingRequestRecord* record);
    void sendResponderKeying(KeyingRequestRecord* record);
    void verifyResponderKeying(KeyingResponseRecord* record);
    void openAsInitiator(KeyingResponseRecord* record);
    void rebuildInitiatorKeying(CookieChangeRecord* record);
    void resendInitiatorKeying(CookieChangeRecord* record);
    bool appendInitiatorKeyingBody(const ByteBuffer& cookie, ByteBuffer* body);

    bool dispatchChunk(uint8_t type, const uint8_t* body, uint32_t length, const NetAddress& source, int32_t interfaceKey);
    bool replyPing(const uint8_t* body, uint32_t length);
    bool onPingReply(const uint8_t* body, uint32_t length, const NetAddress& source, int32_t interfaceKey);
    bool onCloseRequest(const NetAddress& source, int32_t interfaceKey);
    bool onCloseAck(const NetAddress& source, int32_t interfaceKey);
    bool onForwardedHello(const uint8_t* body, uint32_t length);
    bool onUserData(const uint8_t* body, uint32_t length, bool next, uint64_t now);
    bool deliverUserData(uint8_t flags, const uint8_t* cursor, const uint8_t* end, uint64_t now, uint64_t flowId,
        uint64_t sequence, uint64_t forward);
    bool onBufferProbe(const uint8_t* body, uint32_t length);
    bool onAck(uint8_t type, const uint8_t* body, uint32_t length);
    bool onFlowException(const uint8_t* body, uint32_t length);
    bool onKeyingResponse(const uint8_t* body, uint32_t length);
    bool onCookieChange(const uint8_t* body, uint32_t length);
    void sendMobilityProbe(const NetAddress& address, int32_t interfaceKey);
    bool checkMobilityReply(const uint8_t* body, uint32_t length, const NetAddress& source);
    bool mobilityDigest(uint64_t counter, const NetAddress& address, uint8_t* out) const;
    RecvFlow* createRecvFlow(uint8_t flags, const uint8_t*& cursor, const uint8_t* end, uint64_t flowId, bool* malformed);

    State m_state { New };
    uint32_t m_nearId { 0 };
    uint32_t m_farId { 0 };
    NetAddress m_farAddress;
    int32_t m_interfaceKey { -1 };
    uint32_t m_retransmissionLimit;
    uint32_t m_idleLimit;
    uint32_t m_closeLimit;
    uint32_t m_keepalivePeriod;
    uint32_t m_mrto { 3000 };
    uint32_t m_erto { 3000 };
    uint32_t m_rttVariance { 0 };
    uint32_t m_srtt { 200 };
    uint64_t m_cwnd { kInitialWindow };
    uint64_t m_ssthresh { 0x3fffffff };
    uint64_t m_ackedBytes { 0 };
    uint32_t m_dataPacketsSinceAck { 0 };
    uint32_t m_payloadLimit { 1195 };
    uint64_t m_lastSendTime;
    uint32_t m_lastSentTimestamp { 0xffffffff };
    uint32_t m_lastSentEcho { 0xffffffff };
    uint64_t m_lastProbeSent { 0 };
    uint64_t m_lastProbeAccepted { 0 };
    uint64_t m_farTimestampTime { 0 };
    uint32_t m_farTimestamp { 0 };
    bool m_hasFarTimestamp { false };
    uint32_t m_lastEchoTaken { 0xffffffff };
    uint32_t m_useCount { 0 };
    UniqueSortedSet* m_triedAddresses { nullptr };
    ByteBuffer* m_farDiscriminator { nullptr };
    ByteBuffer* m_openingTag { nullptr };
    ByteBuffer* m_nearComponent { nullptr };
    ByteBuffer* m_farComponent { nullptr };
    ByteBuffer* m_keyingChunk { nullptr };
    PeerCertificate* m_farCertificate { nullptr };
    SessionCrypto* m_crypto { nullptr };
    IndexList* m_earlyPackets { nullptr };
    uint64_t m_lastAckTime { 0 };
    TaskAlarm* m_ackAlarm { nullptr };
    TaskAlarm* m_retransmitAlarm { nullptr };
    uint64_t m_retransmitDeadline { 0 };
    uint64_t m_unackedSince { 0 };
    TaskAlarm* m_timeCriticalReceivedAlarm { nullptr };
    uint64_t m_timeCriticalReceivedTime { 0 };
    uint64_t m_timeCriticalReverseTime { 0 };
    TaskAlarm* m_timeCriticalSentAlarm { nullptr };
    uint64_t m_timeCriticalSentTime { 0 };
    TaskAlarm* m_idleAlarm { nullptr };
    TaskAlarm* m_keepaliveAlarm { nullptr };
    TaskAlarm* m_openingAlarm { nullptr };
    TaskAlarm* m_closeAlarm { nullptr };
    TaskAlarm* m_closeLimitAlarm { nullptr };
    // Hello and keying attempt alarms, cancelled when the session detaches.
    IndexList* m_attemptAlarms;
    ByteBuffer* m_cookie { nullptr };
    uint64_t m_packetSerial { 1 };
    IndexList* m_sendFlows;
    U64Map* m_recvFlows;
    // The receiving flow last looked up: most chunks of a packet, and of the packets after it,
    // are for the same flow. Forgotten whenever the map changes.
    mutable RecvFlow* m_lastRecvFlow { nullptr };
    mutable uint64_t m_lastRecvFlowId { 0 };
    UniqueSortedSet* m_flowsOwingAck;
    SizedList* m_inFlight;
    IndexList* m_readyFlows[kPriorities];
    bool m_keyingResponseProcessed { false };
    uint16_t m_flags { KeyingResponseAwaited };
    // Set while a packet is read: the user data chunk that a following 0x11 continues.
    bool m_hasPreviousData { false };
    uint64_t m_previousFlowId { 0 };
    uint64_t m_previousSequence { 0 };
    uint64_t m_previousForward { 0 };
    uint64_t m_highestSerialAcked { 0 };
};

} // namespace peer
