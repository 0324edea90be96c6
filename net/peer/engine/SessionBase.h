#pragma once

#include "net/peer/support/RefCounted.h"

#include <cstdint>

namespace peer {

class NetAddress;
class RtmfpInstance;
class SessionCrypto;

// Whatever the instance sends for and delivers packets to: sessions and the startup session.
class SessionBase : public RefCounted {
public:
    // What a transmit opportunity gave.
    enum TransmitResult : int {
        NothingSent = 0,
        SentAndDone = 1,
        SentWantsMore = 2,
    };

    explicit SessionBase(RtmfpInstance* instance)
        : m_instance(instance)
    {
    }

    RtmfpInstance* instance() const { return m_instance; }

    virtual int transmit(int32_t interfaceKey, int32_t interfaceKind, uint32_t priority) = 0;
    // The cipher outgoing packets use and received ones are decrypted with; null selects the
    // default session key.
    virtual SessionCrypto* outgoingCipher() = 0;
    virtual bool prepareHeader(bool isSessionData) { return true; }
    // A decrypted packet whose chunks wait in the instance's work area.
    virtual void onPacket(const NetAddress& source, uint32_t sessionId, int32_t interfaceKey) = 0;
    // A datagram that did not decrypt.
    virtual void onEarlyPacket(const NetAddress& source, int32_t interfaceKey, const uint8_t* bytes, uint32_t length) { }

private:
    // Borrowed: the instance outlives its sessions' use of it.
    RtmfpInstance* m_instance;
};

} // namespace peer
