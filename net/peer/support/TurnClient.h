#pragma once

// A small TURN client (RFC 5766 over RFC 5389 messages, UDP): one allocation on a relay server,
// kept alive with refreshes; datagrams for peers go out in Send indications, Data indications
// come back unwrapped, and anything from the server that is not a STUN message passes through.
// No authentication, permissions or channels; error responses are ignored.

#include "net/peer/support/Alarm.h"
#include "net/peer/support/ByteBuffer.h"
#include "net/peer/support/NetAddress.h"
#include "net/peer/support/RefCounted.h"

#include <cstddef>
#include <cstdint>

namespace peer {

class RandomSource;
class TurnClient;

// The relay socket's side: where the client's datagrams go and what it reports.
class TurnListener {
public:
    virtual ~TurnListener() = default;
    virtual void allocated(TurnClient* client, void* context) = 0;
    // No success response within the timeout: the allocation is gone.
    virtual void failed(TurnClient* client, void* context) = 0;
    // A datagram for the engine: a Data indication's payload (from the peer), or a server
    // datagram that is no STUN message (from where it came).
    virtual void deliver(TurnClient* client, void* context, const uint8_t* bytes, uint32_t length, const void* source,
        size_t sourceLength, void* receiveContext)
        = 0;
    virtual void send(TurnClient* client, void* context, const uint8_t* bytes, uint32_t length, const void* destination,
        size_t destinationLength)
        = 0;
};

class TurnClient : public RefCounted {
public:
    static constexpr uint32_t kMagicCookie = 0x2112A442;
    static constexpr int32_t kRequestPeriodMs = 5000;
    static constexpr int32_t kTimeoutMs = 39000;
    static constexpr uint32_t kSoftwareLimit = 1024;
    static constexpr uint32_t kDataLimit = 0xFFFC;
    enum MessageType : uint16_t {
        AllocateRequest = 0x0003,
        RefreshRequest = 0x0004,
        SendIndication = 0x0016,
        DataIndication = 0x0017,
        AllocateSuccess = 0x0103,
        RefreshSuccess = 0x0104,
    };
    enum Attribute : uint16_t {
        ErrorCode = 0x0009,
        Lifetime = 0x000D,
        XorPeerAddress = 0x0012,
        Data = 0x0013,
        XorRelayedAddress = 0x0016,
        RequestedAddressFamily = 0x0017,
        RequestedTransport = 0x0019,
        Software = 0x8022,
    };

    // The alarms go on the list (the engine's), the transaction numbers start from random
    // bytes of the source. A source that fails leaves the counter at 0.
    TurnClient(AlarmList* alarms, RandomSource* random, TurnListener* listener, void* context);
    ~TurnClient() override;

    // Null removes the text; one of more than 1024 bytes is refused.
    bool setSoftwareText(const char* text);
    // Releases any allocation, then (with an address) asks the server for one every 5 s until
    // it answers. Family AF_INET or AF_INET6: the family of the relayed address asked for.
    bool start(const void* serverAddress, int family);
    void receive(const uint8_t* bytes, uint32_t length, const void* source, size_t sourceLength, void* receiveContext);
    bool sendToPeer(const uint8_t* bytes, uint32_t length, const void* peerAddress);
    bool relayedAddress(void* out, size_t* length) const;
    // Cancels the alarms and drops the allocation (telling the server with LIFETIME 0).
    void stop();
    void close();

    bool isAllocated() const { return m_allocated; }
    const NetAddress* serverAddress() const { return m_server.get(); }
    // Due time of the next request, for tests; 0 when none is scheduled.
    uint64_t nextRequestDue() const { return m_refresh ? m_refresh->due() : 0; }

private:
    static void onRefreshAlarm(CallbackAlarm* alarm, uint64_t now, void* self);
    static void onTimeoutAlarm(CallbackAlarm* alarm, uint64_t now, void* self);
    void sendRequest();
    void timedOut();
    // A message header with the next transaction ID; the length is filled by finish.
    void beginMessage(ByteBuffer* out, uint16_t type);
    static void appendAttribute(ByteBuffer* out, uint16_t type, const void* value, uint32_t length);
    static void finishMessage(ByteBuffer* out);
    void sendToServer(const ByteBuffer& message);
    void cancelAlarm(CallbackAlarm*& alarm);

    AlarmList* m_alarms;
    TurnListener* m_listener;
    void* m_context;
    int m_family;
    RefPtr<NetAddress> m_server;
    RefPtr<NetAddress> m_relayed;
    CallbackAlarm* m_refresh { nullptr };
    CallbackAlarm* m_timeout { nullptr };
    uint64_t m_transaction { 0 };
    ByteBuffer* m_software { nullptr };
    bool m_closed { false };
    bool m_allocated { false };
};

} // namespace peer
