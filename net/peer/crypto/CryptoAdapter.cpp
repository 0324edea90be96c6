/*
 * Builds the near certificate once, then agrees session keys with a far peer and runs packets
 * through them. The initiator makes a key component and keeps its session crypto; the responder
 * reads that component, derives its keys and returns a component of its own, with which the
 * initiator completes the same crypto. Each component also serves, byte for byte, as its sender's
 * nonce, so both sides must see identical bytes. Packets given no session crypto use a shared
 * default one. Byte results are handed out as blocks that the receiver frees with cryptoFree.
 */
#include "net/peer/crypto/CryptoAdapter.h"

#include "foundation/memory/CodecAllocation.h"
#include "net/peer/crypto/DiffieHellman.h"
#include "net/peer/crypto/DiffieHellmanGroups.h"
#include "net/peer/crypto/SessionCrypto.h"
#include "net/peer/crypto/Sha256.h"
#include "net/peer/support/RandomSource.h"
#include "net/peer/support/Uint256.h"
#include "net/peer/support/Vlu.h"

#include <cstring>

namespace peer {

namespace {

// The sixteen ASCII bytes the published crypto profile of the protocol (RFC 7425) fixes as the
// key of startup packets, before any session keys exist.
constexpr uint8_t kDefaultSessionKey[16] = {
    0x41, 0x64, 0x6f, 0x62, 0x65, 0x20, 0x53, 0x79, 0x73, 0x74, 0x65, 0x6d, 0x73, 0x20, 0x30, 0x32,
};
constexpr uint8_t kStubSignature = 0x58;
constexpr int32_t kStaticGroup = 2;
constexpr int kAes128 = 0;
// These bounds apply only to an HMAC option whose flags say that its sender sends HMACs; otherwise
// the length must be 0.
constexpr uint32_t kMinimumHmacLength = 4;
constexpr uint32_t kMaximumHmacLength = 32;

// Releases a session crypto on every exit unless it was handed on.
struct PendingCrypto {
    SessionCrypto* crypto;
    ~PendingCrypto() { RefCounted::release(crypto); }
    // Leaves null behind, so the destructor no longer drops the reference that now belongs to the
    // receiver.
    SessionCrypto* handOver() { return std::exchange(crypto, nullptr); }
};

} // namespace

// What one key component said. A group of -1 means that no option named a group. publicKey points
// into the component's own bytes, so those must outlive this struct.
struct CryptoAdapter::ComponentFields {
    int32_t group { -1 };
    const uint8_t* publicKey { nullptr };
    uint32_t publicKeyLength { 0 };
    bool hasHmac { false };
    uint8_t hmacFlags { 0 };
    uint32_t hmacLength { 0 };
    bool hasSequence { false };
    uint8_t sequenceFlags { 0 };
};

// Copies bytes into a new block that the caller owns. Both outputs are cleared before anything
// else can fail, so after a false return with valid output pointers they hold null and 0.
bool handOutBlock(const void* bytes, uint32_t length, uint8_t** outBytes, uint32_t* outLength)
{
    if (!outBytes || !outLength)
        return false;
    *outBytes = nullptr;
    *outLength = 0;
    // Empty input succeeds with a null block, and is tested before bytes so that a null pointer
    // with length 0 is accepted; encodeIdentity relies on this for a null identity.
    if (!length)
        return true;
    if (!bytes)
        return false;
    auto* block = static_cast<uint8_t*>(cryptoMalloc(length));
    if (!block)
        return false;
    std::memcpy(block, bytes, length);
    *outBytes = block;
    *outLength = length;
    return true;
}

CryptoAdapter* CryptoAdapter::create(KeyMode mode, const char* name, RandomSource* random)
{
    // On either path the adapter ends up with one reference of its own, which its destructor
    // releases. A caller that passes a source keeps its own reference.
    if (random)
        RefCounted::retain(random);
    else
        random = new RandomSource;
    auto* adapter = new CryptoAdapter(random);
    if (adapter->buildNearCertificate(mode, name))
        return adapter;
    delete adapter;
    return nullptr;
}

CryptoAdapter::CryptoAdapter(RandomSource* random)
    : m_random(random)
{
}

CryptoAdapter::~CryptoAdapter()
{
    RefCounted::release(m_defaultSessionCrypto);
    // explicit_bzero is used because the compiler may drop a plain memset on memory that is about
    // to be freed.
    if (m_staticPrivateKey.length())
        explicit_bzero(m_staticPrivateKey.data(), m_staticPrivateKey.length());
    RefCounted::release(m_random);
}

// Appends the options that depend on the mode, then the optional name, and finally parses the
// finished bytes. The identity is taken from the parsed certificate, so parsing has to come first.
// A false return leaves a partly built adapter, which create deletes.
bool CryptoAdapter::buildNearCertificate(KeyMode mode, const char* name)
{
    if (!m_random || !m_random->isAvailable())
        return false;
    ByteBuffer& certificate = m_nearCertificateBytes;
    if (mode == KeyMode::Ephemeral) {
        uint8_t randomness[kExtraRandomness];
        if (!appendOption(PeerCertificate::AncillaryMarkerOption, nullptr, 0, &certificate)
            || !m_random->fill(randomness, sizeof randomness)
            || !appendOption(ExtraRandomnessOption, randomness, sizeof randomness, &certificate))
            return false;
        // Writes one option per group, each with a one-byte value. These are the groups a far peer
        // may pick for an ephemeral key.
        for (uint8_t group : { 2, 5, 14 }) {
            if (!appendOption(PeerCertificate::SupportedGroupOption, &group, 1, &certificate))
                return false;
        }
    } else {
        uint8_t privateKey[kStaticPrivateKeySize];
        if (!m_random->fill(privateKey, sizeof privateKey) || !m_staticPrivateKey.append(privateKey, sizeof privateKey))
            return false;
        // The member buffer now has its own copy, so the one on the stack is cleared.
        explicit_bzero(privateKey, sizeof privateKey);
        const DiffieHellmanGroup* group = findDiffieHellmanGroup(kStaticGroup);
        RefPtr<DiffieHellman> agreement = makeRef<DiffieHellman>();
        uint32_t publicLength = 0;
        const uint8_t* publicKey = nullptr;
        // publicKey stays null if any of these steps fails, and the check below turns that into a
        // false return.
        if (agreement->setGenerator(kDiffieHellmanGenerator) && agreement->setPrime(group->prime, group->primeLength)
            && agreement->setPrivateKey(m_staticPrivateKey.data(), m_staticPrivateKey.length()))
            publicKey = agreement->publicKey(&publicLength);
        // The option's value is the group number as a variable-length integer, followed directly
        // by the public key.
        ByteBuffer value;
        if (!publicKey || !appendVlu(&value, kStaticGroup) || !value.append(publicKey, publicLength)
            || !appendOption(PeerCertificate::PublicKeyOption, value.data(), value.length(), &certificate))
            return false;
    }
    if (name && !appendOption(PeerCertificate::NameOption, name, uint32_t(std::strlen(name)), &certificate))
        return false;
    return m_nearCertificate.parseBuffer(&certificate) && m_nearIdentity.fromCertificate(&m_nearCertificate);
}

SessionCrypto* CryptoAdapter::sessionCryptoWithDefaults()
{
    auto* crypto = newSessionCrypto();
    // Never sending gives length 0; otherwise an unset length of 0 becomes 10. Both suit
    // readComponentOption on the far side, which wants 0 from a peer that doesn't send and 4 to 32
    // from one that does.
    uint32_t hmacLength = m_sendHmacMode == SessionCrypto::SendNever ? 0 : (m_hmacLength ? m_hmacLength : 10);
    crypto->setHmacModes(m_sendHmacMode, hmacLength, m_receiveHmacMode);
    crypto->setSequenceModes(m_sendSequenceMode, m_receiveSequenceMode);
    return crypto;
}

// Writes the modes the crypto holds at the time of the call, so the responder must take the
// initiator's offers before calling this.
bool CryptoAdapter::appendNegotiation(const SessionCrypto* crypto, ByteBuffer* component) const
{
    return crypto->writeHmacOption(component) && crypto->writeSequenceOption(component);
}

// Used with a static key, where no fresh public key varies the component. Since the component is
// also the nonce, these bytes make it differ from one session to the next.
bool CryptoAdapter::appendExtraRandomness(ByteBuffer* component)
{
    uint8_t randomness[kExtraRandomness];
    return m_random->fill(randomness, sizeof randomness)
        && appendOption(ExtraRandomnessOption, randomness, sizeof randomness, component);
}

bool CryptoAdapter::appendEphemeralKey(SessionCrypto* crypto, int32_t group, ByteBuffer* component)
{
    uint32_t publicLength = 0;
    const uint8_t* publicKey = nullptr;
    if (crypto->generateKey(group, m_longPrivateKeys, m_random))
        publicKey = crypto->publicKey(&publicLength);
    // Same layout as the certificate's public key option: for group 14 the value is the byte 14
    // and then the key. readComponentOption splits it again after the group number.
    ByteBuffer value;
    return publicKey && appendVlu(&value, uint64_t(group)) && value.append(publicKey, publicLength)
        && appendOption(EphemeralKeyOption, value.data(), value.length(), component);
}

bool CryptoAdapter::certificateAcceptsGroup(const PeerCertificate* certificate, int32_t group)
{
    return certificate && certificate->supportsGroup(group);
}

bool CryptoAdapter::readComponent(const uint8_t* bytes, uint32_t length, ComponentFields* out)
{
    *out = {};
    // An empty component is valid and leaves the defaults. The responder then refuses it because
    // the group is still -1.
    if (!length)
        return true;
    if (!bytes)
        return false;
    return forEachOption(bytes, bytes + length, [out](const OptionView& option) { return readComponentOption(option, out); });
}

// Takes one option into the fields and returns false if it is malformed. An option of a type not
// handled here is passed over and counts as success.
bool CryptoAdapter::readComponentOption(const OptionView& option, ComponentFields* out)
{
    const uint8_t* valueEnd = option.value + option.valueLength;
    if (option.type == EphemeralKeyOption || option.type == GroupSelectOption) {
        uint64_t group = 0;
        size_t groupSize = vluDecode(option.value, &group, valueEnd);
        // A group may be named only once, by either of the two option types, so a second one is
        // refused. The range test comes before the narrowing cast, so a huge number can't wrap
        // into a known group.
        if (out->group != -1 || !groupSize || group > INT32_MAX || !findDiffieHellmanGroup(int32_t(group)))
            return false;
        out->group = int32_t(group);
        if (option.type == EphemeralKeyOption) {
            out->publicKey = option.value + groupSize;
            // The key is whatever follows the group number: a 129-byte value whose group takes one
            // byte leaves a 128-byte key. A group select option sets no key at all.
            out->publicKeyLength = option.valueLength - uint32_t(groupSize);
        }
    } else if (option.type == HmacNegotiationOption) {
        uint64_t hmacLength = 0;
        // The value is one flags byte followed by the length as a variable-length integer.
        if (!option.valueLength || !vluDecode(option.value + 1, &hmacLength, valueEnd))
            return false;
        uint8_t flags = option.value[0];
        bool sends = flags & (SessionCrypto::SendsOnRequest | SessionCrypto::SendsAlways);
        // With a sending flag set, a length of 10 passes while 3 and 33 are refused; with neither
        // flag set, only 0 passes.
        if (sends ? hmacLength < kMinimumHmacLength || hmacLength > kMaximumHmacLength : hmacLength != 0)
            return false;
        out->hasHmac = true;
        out->hmacFlags = flags;
        out->hmacLength = uint32_t(hmacLength);
    } else if (option.type == SequenceNegotiationOption) {
        if (!option.valueLength)
            return false;
        out->hasSequence = true;
        out->sequenceFlags = option.value[0];
    }
    return true;
}

// Starts a session. On success the caller owns both the block and the session crypto, and must
// keep the crypto for completeInitiatorKeying, because it holds the near private key and nonce. On
// failure outCrypto is left untouched.
bool CryptoAdapter::makeInitiatorKeyComponent(const PeerCertificate* far, SessionCrypto** outCrypto, uint8_t** outBytes,
    uint32_t* outLength)
{
    if (!far || !outCrypto || !outBytes || !outLength)
        return false;
    PendingCrypto pending { sessionCryptoWithDefaults() };
    SessionCrypto* crypto = pending.crypto;
    ByteBuffer component;
    if (hasStaticKey()) {
        // A far certificate that carries public keys must have one for the static group; one
        // without them only has to list the group as supported.
        bool farAccepts = far->hasPublicKeys() ? bool(far->publicKey(kStaticGroup, nullptr)) : far->supportsGroup(kStaticGroup);
        uint8_t group = kStaticGroup;
        if (!farAccepts || !appendOption(GroupSelectOption, &group, 1, &component) || !appendExtraRandomness(&component)
            || !crypto->useStaticKey(kStaticGroup, m_staticPrivateKey.data(), m_staticPrivateKey.length()))
            return false;
    } else {
        // A negative result means that the two certificates share no group.
        int32_t group = m_nearCertificate.commonGroup(far, m_preferredGroup);
        if (group < 0 || !appendEphemeralKey(crypto, group, &component))
            return false;
    }
    // The nonce is the whole component, so nothing may be appended after this point.
    if (!appendNegotiation(crypto, &component) || !crypto->setNearNonce(component.data(), component.length()))
        return false;
    // The last step that can fail. The crypto is handed over only after it, so the caller never
    // gets a crypto without its component.
    if (!handOutBlock(component.data(), component.length(), outBytes, outLength))
        return false;
    *outCrypto = pending.handOver();
    return true;
}

// Answers an initiator's component and derives the keys in the same call, so the crypto handed out
// is already keyed. The order matters: take the offers, write the answer, add the near key or
// randomness, set the nonce, then derive.
bool CryptoAdapter::makeResponderKeyComponent(const PeerCertificate* far, const uint8_t* initiatorComponent,
    uint32_t componentLength, SessionCrypto** outCrypto, uint8_t** outBytes, uint32_t* outLength)
{
    if (!far || !outCrypto || !outBytes || !outLength)
        return false;
    PendingCrypto pending { sessionCryptoWithDefaults() };
    SessionCrypto* crypto = pending.crypto;
    ComponentFields fields;
    if (!crypto->setFarNonce(initiatorComponent, componentLength) || !readComponent(initiatorComponent, componentLength, &fields))
        return false;
    // The initiator chose the group, so it is checked against both certificates before any key
    // work.
    if (fields.group < 0 || !certificateAcceptsGroup(&m_nearCertificate, fields.group) || !certificateAcceptsGroup(far, fields.group))
        return false;
    // A component that only selects a group brings no key, so the far certificate has to supply
    // one.
    if (!fields.publicKey && !far->hasPublicKeys())
        return false;
    if ((fields.hasHmac && !crypto->takeHmacOffer(fields.hmacFlags, fields.hmacLength))
        || (fields.hasSequence && !crypto->takeSequenceOffer(fields.sequenceFlags)))
        return false;
    ByteBuffer component;
    if (!appendNegotiation(crypto, &component))
        return false;
    const uint8_t* farKey = fields.publicKey;
    uint32_t farKeyLength = fields.publicKeyLength;
    // A key from the certificate takes precedence over one in the component. If the certificate
    // has public keys but none for this group, the null result is refused below instead of falling
    // back to the component's key.
    if (far->hasPublicKeys())
        farKey = far->publicKey(fields.group, &farKeyLength);
    if (!farKey || !farKeyLength)
        return false;
    if (hasStaticKey()) {
        if (!crypto->useStaticKey(fields.group, m_staticPrivateKey.data(), m_staticPrivateKey.length())
            || !appendExtraRandomness(&component))
            return false;
    } else if (!appendEphemeralKey(crypto, fields.group, &component)) {
        return false;
    }
    // The far nonce was set at the start and the near one is set here, so both are in place when
    // deriveKeys runs.
    if (!crypto->setNearNonce(component.data(), component.length()) || !crypto->deriveKeys(farKey, farKeyLength, kAes128))
        return false;
    if (!handOutBlock(component.data(), component.length(), outBytes, outLength))
        return false;
    *outCrypto = pending.handOver();
    return true;
}

// Finishes the crypto that makeInitiatorKeyComponent handed out, using the responder's component.
// The crypto stays the caller's: it is not released here, even on failure.
bool CryptoAdapter::completeInitiatorKeying(const PeerCertificate* far, const uint8_t* responderComponent,
    uint32_t componentLength, SessionCrypto* crypto)
{
    ComponentFields fields;
    if (!far || !crypto || !readComponent(responderComponent, componentLength, &fields))
        return false;
    if ((fields.hasHmac && !crypto->takeHmacAnswer(fields.hmacFlags, fields.hmacLength))
        || (fields.hasSequence && !crypto->takeSequenceAnswer(fields.sequenceFlags)))
        return false;
    const uint8_t* farKey = fields.publicKey;
    uint32_t farKeyLength = fields.publicKeyLength;
    if (far->hasPublicKeys())
        farKey = far->publicKey(crypto->group(), &farKeyLength);
    if (!farKey || !farKeyLength)
        return false;
    return crypto->setFarNonce(responderComponent, componentLength) && crypto->deriveKeys(farKey, farKeyLength, kAes128);
}

namespace {

// Returns the number of bytes copied. A null destination asks for the full size, kNonceSize; a
// smaller capacity gets just the leading bytes and the smaller count. A null crypto gives 0 before
// the nonce pointer is used, which lets both callers pass a null nonce with it.
uint32_t copyNonce(const uint8_t* nonce, uint8_t* destination, uint32_t capacity, const SessionCrypto* crypto)
{
    if (!crypto)
        return 0;
    if (!destination)
        return SessionCrypto::kNonceSize;
    uint32_t n = capacity < SessionCrypto::kNonceSize ? capacity : SessionCrypto::kNonceSize;
    std::memcpy(destination, nonce, n);
    return n;
}

} // namespace

uint32_t CryptoAdapter::copyNearNonce(uint8_t* destination, uint32_t capacity, const SessionCrypto* crypto) const
{
    return copyNonce(crypto ? crypto->exposedNearNonce() : nullptr, destination, capacity, crypto);
}

uint32_t CryptoAdapter::copyFarNonce(uint8_t* destination, uint32_t capacity, const SessionCrypto* crypto) const
{
    return copyNonce(crypto ? crypto->exposedFarNonce() : nullptr, destination, capacity, crypto);
}

// The caller owns the result and gives it back through releaseCertificate. Bytes that don't parse
// give null.
PeerCertificate* CryptoAdapter::parseCertificate(const uint8_t* bytes, uint32_t length)
{
    auto* certificate = new PeerCertificate;
    if (certificate->parse(bytes, length))
        return certificate;
    RefCounted::release(certificate);
    return nullptr;
}

PeerCertificate* CryptoAdapter::certificateFromBuffer(const ByteBuffer* buffer)
{
    return buffer ? parseCertificate(buffer->data(), buffer->length()) : nullptr;
}

void CryptoAdapter::releaseCertificate(PeerCertificate* certificate)
{
    // The near certificate is a member of the adapter, not a separate heap object, so releasing it
    // here would upset its lifetime. Callers can pass it like any other certificate.
    if (certificate != &m_nearCertificate)
        RefCounted::release(certificate);
}

bool CryptoAdapter::copyNearCertificate(uint8_t** outBytes, uint32_t* outLength) const
{
    return handOutBlock(m_nearCertificateBytes.data(), m_nearCertificateBytes.length(), outBytes, outLength);
}

bool CryptoAdapter::sign(const uint8_t*, uint32_t, uint8_t** outBytes, uint32_t* outLength)
{
    return handOutBlock(&kStubSignature, 1, outBytes, outLength);
}

bool CryptoAdapter::verifySignature(const uint8_t*, uint32_t, const uint8_t*, uint32_t, const PeerCertificate*)
{
    return true;
}

bool CryptoAdapter::acceptCertificate(const PeerCertificate*, int)
{
    return true;
}

int CryptoAdapter::compareWithNearCertificate(const PeerCertificate* certificate) const
{
    // Null gives -1, which a caller can't tell apart from a certificate that orders that way.
    return certificate ? m_nearCertificate.bytes().compare(&certificate->bytes()) : -1;
}

bool CryptoAdapter::sameCertificate(const PeerCertificate* a, const PeerCertificate* b) const
{
    // Two null certificates don't count as the same.
    return a && b && a->bytes().compare(&b->bytes()) == 0;
}

// Created on first use and then shared. The adapter keeps the only reference it makes, so callers
// borrow the pointer and it is valid no longer than the adapter.
SessionCrypto* CryptoAdapter::defaultSessionCrypto()
{
    if (m_defaultSessionCrypto)
        return m_defaultSessionCrypto;
    SessionCrypto* crypto = newSessionCrypto();
    // The crypto is stored only once it has its key, so after a failure the next call tries again
    // with a new one.
    if (!crypto->setKeys(kDefaultSessionKey, kAes128)) {
        RefCounted::release(crypto);
        return nullptr;
    }
    m_defaultSessionCrypto = crypto;
    return crypto;
}

void CryptoAdapter::releaseSessionCrypto(SessionCrypto* crypto)
{
    // The shared default is skipped because its reference belongs to the destructor; dropping it
    // here would leave the member dangling.
    if (crypto != m_defaultSessionCrypto)
        RefCounted::release(crypto);
}

SessionCrypto* CryptoAdapter::newSessionCrypto()
{
    return new SessionCrypto;
}

bool CryptoAdapter::encryptPacket(SessionCrypto* crypto, const uint8_t* packet, uint32_t length, uint8_t* out,
    uint32_t capacity, uint32_t* outLength)
{
    // A null crypto selects the default one, for packets sent before a session has keys;
    // decryptPacket follows the same rule.
    if (!crypto)
        crypto = defaultSessionCrypto();
    return crypto && crypto->encrypt(packet, length, out, capacity, outLength);
}

bool CryptoAdapter::decryptPacket(SessionCrypto* crypto, const uint8_t* bytes, uint32_t length, uint8_t* out,
    uint32_t capacity, uint32_t* outLength)
{
    if (!crypto)
        crypto = defaultSessionCrypto();
    return crypto && crypto->decrypt(bytes, length, out, capacity, outLength);
}

bool CryptoAdapter::randomBytes(void* destination, uint32_t length)
{
    return destination && m_random->fill(destination, length);
}

bool CryptoAdapter::sha256(const void* data, uint32_t length, uint8_t* out) const
{
    return sha256OneShot(data, length, out);
}

bool CryptoAdapter::hmacSha256(const void* key, uint32_t keyLength, const void* data, uint32_t length, uint8_t* out) const
{
    return hmacSha256OneShot(key, keyLength, data, length, out);
}

bool CryptoAdapter::encodeIdentity(const EndpointDiscriminator* identity, uint8_t** outBytes, uint32_t* outLength) const
{
    if (!identity)
        return handOutBlock(nullptr, 0, outBytes, outLength);
    ByteBuffer encoded;
    return identity->encode(&encoded) && handOutBlock(encoded.data(), encoded.length(), outBytes, outLength);
}

// The identity is a peer id option holding the SHA-256 of the certificate's first section only, so
// bytes after that section don't change it. A null certificate succeeds with an empty identity.
bool CryptoAdapter::identityOfCertificate(const PeerCertificate* certificate, uint8_t** outBytes, uint32_t* outLength) const
{
    if (!certificate)
        return handOutBlock(nullptr, 0, outBytes, outLength);
    uint8_t peerId[kHashLength];
    ByteBuffer identity;
    return sha256OneShot(certificate->bytes().data(), certificate->firstSectionLength(), peerId)
        && appendOption(EndpointDiscriminator::PeerIdOption, peerId, sizeof peerId, &identity)
        && handOutBlock(identity.data(), identity.length(), outBytes, outLength);
}

bool CryptoAdapter::matchesNearCertificate(const uint8_t* identity, uint32_t length) const
{
    return identityMatchesCertificate(identity, length, &m_nearCertificate);
}

bool CryptoAdapter::identityMatchesCertificate(const uint8_t* identity, uint32_t length, const PeerCertificate* certificate) const
{
    return discriminatorMatchesCertificate(identity, length, certificate);
}

// The address is the SHA-256 of the bytes as given, so they must be the full encoded identity,
// option header included, to match what nearGroupAddress computes.
bool CryptoAdapter::groupAddressOf(const uint8_t* bytes, uint32_t length, Uint256* out) const
{
    uint8_t digest[kHashLength];
    if (!bytes || !out || !sha256OneShot(bytes, length, digest))
        return false;
    out->setBytes(digest);
    return true;
}

// Hashes twice: first the certificate into an encoded identity, then that identity into the
// address.
bool CryptoAdapter::nearGroupAddress(Uint256* out) const
{
    uint8_t* identity = nullptr;
    uint32_t length = 0;
    if (!identityOfCertificate(&m_nearCertificate, &identity, &length))
        return false;
    bool found = groupAddressOf(identity, length, out);
    // Freed whether or not the hash succeeded. The early return above needs no free, since a
    // failed call hands out no block.
    cryptoFree(identity);
    return found;
}

} // namespace peer
