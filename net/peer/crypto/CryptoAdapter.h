#pragma once

#include "net/peer/crypto/EndpointDiscriminator.h"
#include "net/peer/crypto/PeerCertificate.h"
#include "net/peer/support/ByteBuffer.h"

#include <cstdint>

namespace peer {

class RandomSource;
class SessionCrypto;
class Uint256;
struct OptionView;

// The engine's one cryptographic profile: certificates as option lists, endpoint discriminators
// naming a peer by the digest of its certificate's first section, Diffie-Hellman over MODP groups
// 2, 5 and 14 (a static group-2 key or ephemeral keys), keys derived with HMAC-SHA-256 and
// AES-128-CBC packets with negotiated HMACs and sequence numbers. The engine never touches a key,
// a certificate or a cipher except through it.
//
// Output blocks come from cryptoMalloc and belong to the caller, which frees them with cryptoFree
// (or adopts them into a ByteBuffer). An operation that fails hands out nothing.
//
// Not counted: its creator deletes it.
class CryptoAdapter {
public:
    enum class KeyMode { Static, Ephemeral };

    // Key component option types.
    enum ComponentOption : uint64_t {
        EphemeralKeyOption = 0x0d,
        ExtraRandomnessOption = 0x0e,
        HmacNegotiationOption = 0x1a,
        GroupSelectOption = 0x1d,
        SequenceNegotiationOption = 0x1e,
    };
    static constexpr uint32_t kExtraRandomness = 64;
    static constexpr uint32_t kStaticPrivateKeySize = 16;
    static constexpr uint32_t kHashLength = 32;

    // Null when the random source fails (or none can be opened): the adapter never runs on
    // guessable keys. The name is optional; the random source, when given, is retained.
    static CryptoAdapter* create(KeyMode mode, const char* name, RandomSource* random);
    virtual ~CryptoAdapter();

    CryptoAdapter(const CryptoAdapter&) = delete;
    CryptoAdapter& operator=(const CryptoAdapter&) = delete;

    // The key components of the handshake. The session crypto handed out carries the caller's
    // reference; release it with releaseSessionCrypto.
    virtual bool makeInitiatorKeyComponent(const PeerCertificate* far, SessionCrypto** outCrypto, uint8_t** outBytes,
        uint32_t* outLength);
    virtual bool makeResponderKeyComponent(const PeerCertificate* far, const uint8_t* initiatorComponent,
        uint32_t componentLength, SessionCrypto** outCrypto, uint8_t** outBytes, uint32_t* outLength);
    virtual bool completeInitiatorKeying(const PeerCertificate* far, const uint8_t* responderComponent,
        uint32_t componentLength, SessionCrypto* crypto);
    // min(capacity, 32) bytes of the session's exposed nonce; 32 without a destination, 0 without
    // a session.
    virtual uint32_t copyNearNonce(uint8_t* destination, uint32_t capacity, const SessionCrypto* crypto) const;
    virtual uint32_t copyFarNonce(uint8_t* destination, uint32_t capacity, const SessionCrypto* crypto) const;

    // A new certificate (the caller's reference) or null when the bytes do not parse.
    virtual PeerCertificate* parseCertificate(const uint8_t* bytes, uint32_t length);
    virtual PeerCertificate* certificateFromBuffer(const ByteBuffer* buffer);
    // Leaves the near certificate alone.
    virtual void releaseCertificate(PeerCertificate* certificate);
    virtual bool copyNearCertificate(uint8_t** outBytes, uint32_t* outLength) const;
    // The profile's signatures are stubs: the one byte 'X', accepted whatever they cover. They
    // authenticate nothing; the key agreement and the peer ID carry the trust.
    virtual bool sign(const uint8_t* data, uint32_t length, uint8_t** outBytes, uint32_t* outLength);
    virtual bool verifySignature(const uint8_t* data, uint32_t length, const uint8_t* signature, uint32_t signatureLength,
        const PeerCertificate* certificate);
    virtual bool acceptCertificate(const PeerCertificate* certificate, int role);
    // -1, 0 or 1: the near certificate's bytes against the other's; -1 without another.
    virtual int compareWithNearCertificate(const PeerCertificate* certificate) const;
    virtual bool sameCertificate(const PeerCertificate* a, const PeerCertificate* b) const;

    // Keyed with the default session key in both directions, made on first use and kept for the
    // adapter's life; null when it cannot be made.
    virtual SessionCrypto* defaultSessionCrypto();
    // Leaves the default session crypto alone.
    virtual void releaseSessionCrypto(SessionCrypto* crypto);
    virtual SessionCrypto* newSessionCrypto();
    // Null crypto selects the default session crypto. The output has room for
    // SessionCrypto::encryptedSize(length) bytes: checked here, never trusted.
    virtual bool encryptPacket(SessionCrypto* crypto, const uint8_t* packet, uint32_t length, uint8_t* out, uint32_t capacity,
        uint32_t* outLength);
    // False means drop the packet.
    virtual bool decryptPacket(SessionCrypto* crypto, const uint8_t* bytes, uint32_t length, uint8_t* out, uint32_t capacity,
        uint32_t* outLength);

    virtual bool randomBytes(void* destination, uint32_t length);
    uint32_t hashLength() const { return kHashLength; }
    virtual bool sha256(const void* data, uint32_t length, uint8_t* out) const;
    virtual bool hmacSha256(const void* key, uint32_t keyLength, const void* data, uint32_t length, uint8_t* out) const;

    // A null identity gives no bytes and true.
    virtual bool encodeIdentity(const EndpointDiscriminator* identity, uint8_t** outBytes, uint32_t* outLength) const;
    // One option 0x0f holding the peer ID of the certificate; null gives no bytes and true.
    virtual bool identityOfCertificate(const PeerCertificate* certificate, uint8_t** outBytes, uint32_t* outLength) const;
    virtual bool matchesNearCertificate(const uint8_t* identity, uint32_t length) const;
    virtual bool identityMatchesCertificate(const uint8_t* identity, uint32_t length, const PeerCertificate* certificate) const;
    // SHA-256 of the bytes as a ring position; false without bytes.
    virtual bool groupAddressOf(const uint8_t* bytes, uint32_t length, Uint256* out) const;
    virtual bool nearGroupAddress(Uint256* out) const;

    // 64 lowercase hex digits and a terminating zero.
    const char* nearPeerIdText() { return m_nearIdentity.peerIdText(); }
    const PeerCertificate& nearCertificate() const { return m_nearCertificate; }
    const EndpointDiscriminator& nearIdentity() const { return m_nearIdentity; }
    bool hasStaticKey() const { return m_staticPrivateKey.length(); }

protected:
    explicit CryptoAdapter(RandomSource* random);
    // Builds the near certificate and identity; false when the random source fails.
    bool buildNearCertificate(KeyMode mode, const char* name);

private:
    struct ComponentFields;

    // A new session crypto carrying the negotiation defaults.
    SessionCrypto* sessionCryptoWithDefaults();
    bool appendNegotiation(const SessionCrypto* crypto, ByteBuffer* component) const;
    // Random bytes appended as option 0x0e.
    bool appendExtraRandomness(ByteBuffer* component);
    // An ephemeral key pair for the group appended as option 0x0d.
    bool appendEphemeralKey(SessionCrypto* crypto, int32_t group, ByteBuffer* component);
    static bool readComponent(const uint8_t* bytes, uint32_t length, ComponentFields* out);
    static bool readComponentOption(const OptionView& option, ComponentFields* out);
    static bool certificateAcceptsGroup(const PeerCertificate* certificate, int32_t group);

    ByteBuffer m_staticPrivateKey;
    ByteBuffer m_nearCertificateBytes;
    RandomSource* m_random { nullptr };
    SessionCrypto* m_defaultSessionCrypto { nullptr };
    EndpointDiscriminator m_nearIdentity;
    PeerCertificate m_nearCertificate;
    // Ephemeral keys prefer the strongest group; both ends must list it.
    int32_t m_preferredGroup { 14 };
    bool m_longPrivateKeys { false };
    // HMACs and sequence numbers are asked of the far end and sent when it asks; a peer that
    // declines still gets a session with the checksum trailer.
    int32_t m_sendHmacMode { 0 };
    uint32_t m_hmacLength { 10 };
    int32_t m_receiveHmacMode { 1 };
    int32_t m_sendSequenceMode { 0 };
    int32_t m_receiveSequenceMode { 1 };
};

// Hands a copy of the bytes out as a cryptoMalloc block; no bytes give a null block and true.
bool handOutBlock(const void* bytes, uint32_t length, uint8_t** outBytes, uint32_t* outLength);

} // namespace peer
