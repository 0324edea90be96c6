#pragma once

#include "net/peer/crypto/CryptoAdapter.h"
#include "net/peer/crypto/SessionCrypto.h"
#include "net/peer/engine/Session.h"
#include "net/peer/support/ByteBuffer.h"
#include "net/peer/support/NetAddress.h"

#include <cstdint>

namespace peer {

// What the handshake carries from one continuation step to the next. Each record holds its
// session (when it has one yet) and releases what it still owns when it dies.
class HandshakeRecord : public RefCounted {
public:
    ~HandshakeRecord() override { RefCounted::release(session); }
    void setSession(Session* owner)
    {
        RefCounted::retain(owner);
        RefCounted::release(session);
        session = owner;
    }

    Session* session { nullptr };
};

// An initiator's received responder hello, through building and sending its keying.
class HelloResponseRecord : public HandshakeRecord {
public:
    explicit HelloResponseRecord(CryptoAdapter* crypto)
        : crypto(crypto)
    {
    }
    ~HelloResponseRecord() override { crypto->releaseCertificate(farCertificate); }

    NetAddress farAddress;
    int32_t interfaceKey { -1 };
    ByteBuffer cookie;
    ByteBuffer component;
    ByteBuffer keyingBody;
    CryptoAdapter* crypto;
    PeerCertificate* farCertificate { nullptr };
};

// A responder's accepted initiator keying, through computing and sending its answer.
class KeyingRequestRecord : public HandshakeRecord {
public:
    explicit KeyingRequestRecord(CryptoAdapter* crypto)
        : crypto(crypto)
    {
    }
    ~KeyingRequestRecord() override
    {
        crypto->releaseCertificate(farCertificate);
        crypto->releaseSessionCrypto(sessionCrypto);
    }

    uint32_t initiatorId { 0 };
    PeerCertificate* farCertificate { nullptr };
    ByteBuffer initiatorComponent;
    ByteBuffer keyingChunk;
    ByteBuffer signature;
    NetAddress farAddress;
    int32_t interfaceKey { -1 };
    SessionCrypto* sessionCrypto { nullptr };
    ByteBuffer responderComponent;
    ByteBuffer responderBody;
    CryptoAdapter* crypto;
};

// An initiator's received responder keying, through verification and opening.
class KeyingResponseRecord : public HandshakeRecord {
public:
    ByteBuffer keyingHead;
    ByteBuffer component;
    ByteBuffer signature;
};

// A responder's cookie change, through rebuilding and resending the initiator keying.
class CookieChangeRecord : public HandshakeRecord {
public:
    ByteBuffer cookie;
    ByteBuffer keyingBody;
};

} // namespace peer
