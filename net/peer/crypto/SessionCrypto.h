#pragma once

#include "net/peer/support/ByteBuffer.h"

#include <cstdint>

namespace peer {

class AesCipher;
class DiffieHellman;
struct DiffieHellmanGroup;
class HmacSha256;
class RandomSource;
class RangeSet;

// The cryptographic state of one session: the AES ciphers of both directions, the key agreement
// until the keys are derived, the negotiated packet authentication (an HMAC trailer or a
// plaintext checksum), the optional per-packet sequence numbers with their replay window, and the
// session nonces.
//
// A packet on the wire is AES-CBC with a zero IV over: the send sequence number as a VLU (while
// sequence numbers are sent), a big-endian ones' complement checksum of what follows (while no
// HMAC is sent), the packet, and 0xff padding to a whole block; then, while an HMAC is sent, the
// first send-HMAC-length bytes of HMAC-SHA-256 over the ciphertext.
class SessionCrypto : public RefCounted {
public:
    // What this end does about HMACs or sequence numbers it sends.
    enum SendMode : int32_t {
        SendOnRequest = 0,
        SendAlways = 1,
        SendNever = 2,
    };
    // What this end asks for and expects on receipt.
    enum ReceiveMode : int32_t {
        NotRequested = 0,
        Requested = 1,
        InUse = 2,
    };
    // Negotiation flags of the two options.
    enum NegotiationFlags : uint8_t {
        AsksPeerToSend = 0x01,
        SendsOnRequest = 0x02,
        SendsAlways = 0x04,
    };
    static constexpr uint64_t kHmacOption = 0x1a;
    static constexpr uint64_t kSequenceOption = 0x1e;
    static constexpr uint32_t kNonceSize = 32;

    SessionCrypto() = default;
    ~SessionCrypto() override;

    // Negotiation defaults, set by the object's creator before the handshake.
    void setHmacModes(int32_t sendMode, uint32_t sendLength, int32_t receiveMode);
    void setSequenceModes(int32_t sendMode, int32_t receiveMode);

    bool ensureCiphers();
    // Both directions keyed with the same key (size code 0, 1, 2: 128, 192, 256 bits).
    bool setKeys(const uint8_t* key, int sizeCode);

    bool writeHmacOption(ByteBuffer* buffer) const;
    bool writeSequenceOption(ByteBuffer* buffer) const;
    // False ends the handshake: the two ends cannot agree.
    bool takeHmacOffer(uint8_t flags, uint32_t length);
    bool takeHmacAnswer(uint8_t flags, uint32_t length);
    bool takeSequenceOffer(uint8_t flags);
    bool takeSequenceAnswer(uint8_t flags);

    bool useStaticKey(int32_t group, const uint8_t* privateKey, uint32_t length);
    // A fresh key pair for the group, the private key twice the group's length when asked.
    bool generateKey(int32_t group, bool doubleLength, RandomSource* source);
    int32_t group() const { return m_group; }
    // The key agreement's public key, null without one.
    const uint8_t* publicKey(uint32_t* length) const;

    bool setNearNonce(const uint8_t* bytes, uint32_t length);
    bool setFarNonce(const uint8_t* bytes, uint32_t length);
    // Needs the key agreement and both nonces; afterwards all three are dropped.
    bool deriveKeys(const uint8_t* farPublicKey, uint32_t length, int sizeCode);
    const uint8_t* exposedNearNonce() const { return m_exposedNearNonce; }
    const uint8_t* exposedFarNonce() const { return m_exposedFarNonce; }

    // The bytes encrypt writes for a packet of the length.
    uint32_t encryptedSize(uint32_t length) const;
    // False when the output has less room than encryptedSize, or the ciphers are missing.
    bool encrypt(const uint8_t* packet, uint32_t length, uint8_t* out, uint32_t capacity, uint32_t* outLength);
    // False (drop the packet) for a bad length, HMAC, checksum or a replayed sequence number, or
    // an output with less room than the ciphertext. The output keeps the padding: the packet
    // reader stops at it.
    bool decrypt(const uint8_t* bytes, uint32_t length, uint8_t* out, uint32_t capacity, uint32_t* outLength);

    int32_t sendHmacMode() const { return m_sendHmacMode; }
    uint32_t sendHmacLength() const { return m_sendHmacLength; }
    int32_t receiveHmacMode() const { return m_receiveHmacMode; }
    uint32_t receiveHmacLength() const { return m_receiveHmacLength; }
    int32_t sendSequenceMode() const { return m_sendSequenceMode; }
    int32_t receiveSequenceMode() const { return m_receiveSequenceMode; }

protected:
    virtual AesCipher* makeCipher();

private:
    bool sendsHmac() const { return m_sendHmac && m_sendHmacLength; }
    bool receivesHmac() const { return m_receiveHmac && m_receiveHmacLength; }
    bool sendsSequence() const { return m_sendSequenceMode == SendAlways; }
    bool receivesSequence() const { return m_receiveSequenceMode == InUse && m_receivedSequence; }
    // A new key agreement over the group, without keys yet; null for an unknown group.
    const DiffieHellmanGroup* startKeyAgreement(int32_t group);
    void startSendHmac();
    void startReceiveHmac(uint32_t length);
    void startReceiveSequence();
    bool keyDirections(const uint8_t* secret, uint32_t secretLength, int sizeCode);

    AesCipher* m_encryption { nullptr };
    AesCipher* m_decryption { nullptr };
    DiffieHellman* m_keyAgreement { nullptr };
    int32_t m_group { -1 };
    HmacSha256* m_sendHmac { nullptr };
    int32_t m_sendHmacMode { SendOnRequest };
    uint32_t m_sendHmacLength { 0 };
    HmacSha256* m_receiveHmac { nullptr };
    int32_t m_receiveHmacMode { NotRequested };
    uint32_t m_receiveHmacLength { 0 };
    int32_t m_sendSequenceMode { SendOnRequest };
    uint64_t m_sendSequence { 0 };
    int32_t m_receiveSequenceMode { NotRequested };
    RangeSet* m_receivedSequence { nullptr };
    ByteBuffer* m_nearNonce { nullptr };
    ByteBuffer* m_farNonce { nullptr };
    uint8_t m_exposedNearNonce[kNonceSize] {};
    uint8_t m_exposedFarNonce[kNonceSize] {};
};

} // namespace peer
