#pragma once

#include "net/peer/engine/SessionBase.h"

#include <cstdint>

namespace peer {

class ByteBuffer;
class IndexList;

// The endpoint of session ID 0: it sends every packet that is not a session's data packet (the
// handshake chunks, and the single chunks sessions send outside their data: pings, closes,
// probes, exception reports) from one queue, and hands the handshake chunks of received
// startup packets to the instance.
class StartupSession : public SessionBase {
public:
    enum SendFlags : uint8_t {
        StartupModeFlag = 0x1,
        RawFlag = 0x2,
        EchoFlag = 0x4,
        NotSessionDataFlag = 0x8,
    };
    static constexpr uint8_t kInitiatorHello = 0x30;
    static constexpr uint8_t kInitiatorKeying = 0x38;
    static constexpr uint8_t kResponderHello = 0x70;
    static constexpr uint8_t kRedirect = 0x71;
    static constexpr uint8_t kResponderKeying = 0x78;
    static constexpr uint8_t kCookieChange = 0x79;

    explicit StartupSession(RtmfpInstance* instance);
    ~StartupSession() override;

    // An interface key below 0 queues the packet once per interface. A null endpoint means the
    // startup session itself (the default cipher).
    void send(uint8_t type, const uint8_t* body, uint32_t length, SessionBase* endpoint, uint32_t farSessionId,
        int32_t interfaceKey, const NetAddress& address, uint8_t flags, uint32_t echo = 0);
    bool isQueueEmpty() const;
    void clear();

    int transmit(int32_t interfaceKey, int32_t interfaceKind, uint32_t priority) override;
    SessionCrypto* outgoingCipher() override { return nullptr; }
    void onPacket(const NetAddress& source, uint32_t sessionId, int32_t interfaceKey) override;

private:
    bool readChunk(uint8_t type, const uint8_t* body, uint32_t length, const NetAddress& source, int32_t interfaceKey);

    IndexList* m_queue;
};

} // namespace peer
