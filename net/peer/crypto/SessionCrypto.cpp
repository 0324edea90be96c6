#include "net/peer/crypto/SessionCrypto.h"

#include "net/peer/crypto/AesCipher.h"
#include "net/peer/crypto/DiffieHellman.h"
#include "net/peer/crypto/DiffieHellmanGroups.h"
#include "net/peer/crypto/Sha256.h"
#include "net/peer/support/RangeSet.h"
#include "net/peer/support/Vlu.h"

#include <cstring>

namespace peer {

namespace {

constexpr uint32_t kBlock = AesCipher::kBlockSize;
constexpr uint32_t kDigestSize = 32;
// Received sequence numbers below the newest by more than this close the gaps behind them.
constexpr uint64_t kReplayWindow = 32;
// The sequence number must read within the first block, before the checksum.
constexpr uint32_t kSequenceReach = 14;

// HMAC-SHA-256 of one message under one key, both buffers.
bool hmacOf(const uint8_t* key, uint32_t keyLength, const ByteBuffer* message, uint8_t* out)
{
    return hmacSha256OneShot(key, keyLength, message->data(), message->length(), out);
}

template<typename T>
void releaseField(T*& field)
{
    RefCounted::release(field);
    field = nullptr;
}

} // namespace

SessionCrypto::~SessionCrypto()
{
    releaseField(m_encryption);
    releaseField(m_decryption);
    releaseField(m_keyAgreement);
    releaseField(m_sendHmac);
    releaseField(m_receiveHmac);
    releaseField(m_receivedSequence);
    releaseField(m_nearNonce);
    releaseField(m_farNonce);
    explicit_bzero(m_exposedNearNonce, sizeof m_exposedNearNonce);
    explicit_bzero(m_exposedFarNonce, sizeof m_exposedFarNonce);
}

void SessionCrypto::setHmacModes(int32_t sendMode, uint32_t sendLength, int32_t receiveMode)
{
    m_sendHmacMode = sendMode;
    m_sendHmacLength = sendLength;
    m_receiveHmacMode = receiveMode;
}

void SessionCrypto::setSequenceModes(int32_t sendMode, int32_t receiveMode)
{
    m_sendSequenceMode = sendMode;
    m_receiveSequenceMode = receiveMode;
}

AesCipher* SessionCrypto::makeCipher()
{
    return new AesCipher;
}

bool SessionCrypto::ensureCiphers()
{
    if (!m_encryption)
        m_encryption = makeCipher();
    if (!m_decryption)
        m_decryption = makeCipher();
    return m_encryption && m_decryption;
}

bool SessionCrypto::setKeys(const uint8_t* key, int sizeCode)
{
    return ensureCiphers() && m_encryption->setKey(key, sizeCode, false) && m_decryption->setKey(key, sizeCode, true);
}

bool SessionCrypto::writeHmacOption(ByteBuffer* buffer) const
{
    uint8_t value[2] = {
        uint8_t((m_receiveHmacMode == Requested || m_receiveHmacMode == InUse ? AsksPeerToSend : 0)
            | (m_sendHmacMode == SendOnRequest ? SendsOnRequest : 0) | (m_sendHmacMode == SendAlways ? SendsAlways : 0)),
        uint8_t(m_sendHmacLength & 0x7f),
    };
    return appendOption(kHmacOption, value, sizeof value, buffer);
}

bool SessionCrypto::writeSequenceOption(ByteBuffer* buffer) const
{
    uint8_t value = uint8_t((m_receiveSequenceMode == Requested || m_receiveSequenceMode == InUse ? AsksPeerToSend : 0)
        | (m_sendSequenceMode == SendOnRequest ? SendsOnRequest : 0) | (m_sendSequenceMode == SendAlways ? SendsAlways : 0));
    return appendOption(kSequenceOption, &value, 1, buffer);
}

void SessionCrypto::startSendHmac()
{
    m_sendHmacMode = SendAlways;
    releaseField(m_sendHmac);
    m_sendHmac = new HmacSha256;
}

void SessionCrypto::startReceiveHmac(uint32_t length)
{
    m_receiveHmacLength = length;
    if (!length)
        return;
    m_receiveHmacMode = InUse;
    releaseField(m_receiveHmac);
    m_receiveHmac = new HmacSha256;
}

void SessionCrypto::startReceiveSequence()
{
    m_receiveSequenceMode = InUse;
    releaseField(m_receivedSequence);
    m_receivedSequence = new RangeSet;
}

bool SessionCrypto::takeHmacOffer(uint8_t flags, uint32_t length)
{
    bool farSends = flags & (SendsOnRequest | SendsAlways);
    bool weAsk = m_receiveHmacMode == Requested || m_receiveHmacMode == InUse;
    if ((!length || !farSends) && m_receiveHmacMode == InUse)
        return false;
    // A peer that sends only on request sends nothing we did not ask for.
    if (length && !(flags & SendsAlways) && !weAsk)
        length = 0;
    if (m_sendHmacLength && ((flags & AsksPeerToSend) || m_sendHmacMode == SendAlways)) {
        startSendHmac();
    } else {
        m_sendHmacLength = 0;
        m_sendHmacMode = SendNever;
    }
    startReceiveHmac(length);
    return true;
}

bool SessionCrypto::takeHmacAnswer(uint8_t flags, uint32_t length)
{
    if (!length && m_receiveHmacMode == InUse)
        return false;
    if (m_sendHmacLength && ((flags & AsksPeerToSend) || m_sendHmacMode == SendAlways))
        startSendHmac();
    else
        m_sendHmacLength = 0;
    startReceiveHmac(length);
    return true;
}

bool SessionCrypto::takeSequenceOffer(uint8_t flags)
{
    bool weAsk = m_receiveSequenceMode == Requested || m_receiveSequenceMode == InUse;
    if (!(flags & (SendsOnRequest | SendsAlways)) && m_receiveSequenceMode == InUse)
        return false;
    if ((flags & SendsAlways) || ((flags & SendsOnRequest) && weAsk))
        startReceiveSequence();
    else
        m_receiveSequenceMode = NotRequested;
    if (m_sendSequenceMode == SendOnRequest)
        m_sendSequenceMode = (flags & AsksPeerToSend) ? SendAlways : SendNever;
    return true;
}

bool SessionCrypto::takeSequenceAnswer(uint8_t flags)
{
    if (!(flags & SendsAlways) && m_receiveSequenceMode == InUse)
        return false;
    if ((flags & AsksPeerToSend) && m_sendSequenceMode == SendNever)
        return false;
    if (flags & SendsAlways)
        startReceiveSequence();
    m_sendSequenceMode = (m_sendSequenceMode == SendAlways || (flags & AsksPeerToSend)) ? SendAlways : SendNever;
    return true;
}

const DiffieHellmanGroup* SessionCrypto::startKeyAgreement(int32_t group)
{
    releaseField(m_keyAgreement);
    m_group = -1;
    const DiffieHellmanGroup* parameters = findDiffieHellmanGroup(group);
    if (!parameters)
        return nullptr;
    m_keyAgreement = new DiffieHellman;
    if (m_keyAgreement->setGenerator(kDiffieHellmanGenerator) && m_keyAgreement->setPrime(parameters->prime, parameters->primeLength))
        return parameters;
    releaseField(m_keyAgreement);
    return nullptr;
}

bool SessionCrypto::useStaticKey(int32_t group, const uint8_t* privateKey, uint32_t length)
{
    if (!startKeyAgreement(group) || !m_keyAgreement->setPrivateKey(privateKey, length)) {
        releaseField(m_keyAgreement);
        return false;
    }
    m_group = group;
    return true;
}

bool SessionCrypto::generateKey(int32_t group, bool doubleLength, RandomSource* source)
{
    const DiffieHellmanGroup* parameters = startKeyAgreement(group);
    uint32_t publicLength = 0;
    if (!parameters || !m_keyAgreement->generatePrivateKey(parameters->privateKeyLength * (doubleLength ? 2 : 1), source)
        || !m_keyAgreement->publicKey(&publicLength)) {
        releaseField(m_keyAgreement);
        return false;
    }
    m_group = group;
    return true;
}

const uint8_t* SessionCrypto::publicKey(uint32_t* length) const
{
    return m_keyAgreement ? m_keyAgreement->publicKey(length) : nullptr;
}

bool SessionCrypto::setNearNonce(const uint8_t* bytes, uint32_t length)
{
    releaseField(m_nearNonce);
    m_nearNonce = new ByteBuffer;
    return m_nearNonce->append(bytes, length);
}

bool SessionCrypto::setFarNonce(const uint8_t* bytes, uint32_t length)
{
    releaseField(m_farNonce);
    m_farNonce = new ByteBuffer;
    return m_farNonce->append(bytes, length);
}

bool SessionCrypto::keyDirections(const uint8_t* secret, uint32_t secretLength, int sizeCode)
{
    uint8_t a[kDigestSize];
    uint8_t b[kDigestSize];
    uint8_t encryptionKey[kDigestSize];
    uint8_t decryptionKey[kDigestSize];
    uint8_t hmacKey[kDigestSize];
    bool keyed = hmacSha256OneShot(m_farNonce->data(), m_farNonce->length(), m_nearNonce->data(), m_nearNonce->length(), a)
        && hmacSha256OneShot(m_nearNonce->data(), m_nearNonce->length(), m_farNonce->data(), m_farNonce->length(), b)
        && hmacSha256OneShot(secret, secretLength, a, sizeof a, encryptionKey)
        && hmacSha256OneShot(secret, secretLength, b, sizeof b, decryptionKey) && ensureCiphers()
        && m_encryption->setKey(encryptionKey, sizeCode, false) && m_decryption->setKey(decryptionKey, sizeCode, true);
    if (keyed && m_sendHmac) {
        keyed = hmacSha256OneShot(secret, secretLength, encryptionKey, sizeof encryptionKey, hmacKey)
            && m_sendHmac->setKey(hmacKey, sizeof hmacKey);
    }
    if (keyed && m_receiveHmac) {
        keyed = hmacSha256OneShot(secret, secretLength, decryptionKey, sizeof decryptionKey, hmacKey)
            && m_receiveHmac->setKey(hmacKey, sizeof hmacKey);
    }
    keyed = keyed && hmacOf(secret, secretLength, m_nearNonce, m_exposedNearNonce)
        && hmacOf(secret, secretLength, m_farNonce, m_exposedFarNonce);
    explicit_bzero(a, sizeof a);
    explicit_bzero(b, sizeof b);
    explicit_bzero(encryptionKey, sizeof encryptionKey);
    explicit_bzero(decryptionKey, sizeof decryptionKey);
    explicit_bzero(hmacKey, sizeof hmacKey);
    return keyed;
}

bool SessionCrypto::deriveKeys(const uint8_t* farPublicKey, uint32_t length, int sizeCode)
{
    if (!m_keyAgreement || !m_nearNonce || !m_farNonce)
        return false;
    uint32_t secretLength = 0;
    const uint8_t* secret = nullptr;
    if (m_keyAgreement->computeSharedSecret(farPublicKey, length))
        secret = m_keyAgreement->sharedSecret(&secretLength);
    bool keyed = secret && keyDirections(secret, secretLength, sizeCode);
    releaseField(m_keyAgreement);
    releaseField(m_nearNonce);
    releaseField(m_farNonce);
    return keyed;
}

uint32_t SessionCrypto::encryptedSize(uint32_t length) const
{
    uint64_t prefix = (sendsSequence() ? vluEncode(m_sendSequence, nullptr) : 0) + (sendsHmac() ? 0 : 2);
    uint64_t padded = (prefix + length + kBlock - 1) / kBlock * kBlock;
    uint64_t total = padded + (sendsHmac() ? m_sendHmacLength : 0);
    return total > UINT32_MAX ? UINT32_MAX : uint32_t(total);
}

bool SessionCrypto::encrypt(const uint8_t* packet, uint32_t length, uint8_t* out, uint32_t capacity, uint32_t* outLength)
{
    uint32_t size = encryptedSize(length);
    if (!out || (!packet && length) || size == UINT32_MAX || size > capacity || !m_encryption)
        return false;
    uint32_t hmacLength = sendsHmac() ? m_sendHmacLength : 0;
    uint32_t cipherLength = size - hmacLength;
    uint32_t prefix = sendsSequence() ? uint32_t(vluEncode(m_sendSequence, out)) : 0;
    uint32_t checksumAt = prefix;
    if (!hmacLength)
        prefix += 2;
    if (length)
        std::memmove(out + prefix, packet, length);
    std::memset(out + prefix + length, 0xff, cipherLength - prefix - length);
    if (!hmacLength) {
        uint16_t checksum = onesComplementChecksum(out + prefix, cipherLength - prefix);
        out[checksumAt] = uint8_t(checksum >> 8);
        out[checksumAt + 1] = uint8_t(checksum);
    }
    uint8_t iv[kBlock] = {};
    if (!m_encryption->cbcEncrypt(iv, out, cipherLength / kBlock, out))
        return false;
    if (hmacLength) {
        uint8_t tag[kDigestSize];
        m_sendHmac->restart();
        if (!m_sendHmac->update(out, cipherLength) || !m_sendHmac->finish(tag))
            return false;
        std::memcpy(out + cipherLength, tag, hmacLength);
    }
    if (sendsSequence())
        ++m_sendSequence;
    if (outLength)
        *outLength = size;
    return true;
}

bool SessionCrypto::decrypt(const uint8_t* bytes, uint32_t length, uint8_t* out, uint32_t capacity, uint32_t* outLength)
{
    uint32_t hmacLength = receivesHmac() ? m_receiveHmacLength : 0;
    if (!bytes || !out || !m_decryption || length < hmacLength + kBlock)
        return false;
    uint32_t cipherLength = length - hmacLength;
    if (cipherLength % kBlock || capacity < cipherLength)
        return false;
    if (hmacLength) {
        uint8_t tag[kDigestSize];
        m_receiveHmac->restart();
        if (!m_receiveHmac->update(bytes, cipherLength) || !m_receiveHmac->finish(tag)
            || !equalInConstantTime(tag, bytes + cipherLength, hmacLength))
            return false;
    }
    uint8_t iv[kBlock] = {};
    if (!m_decryption->cbcDecrypt(iv, bytes, 1, out))
        return false;
    uint64_t sequence = 0;
    uint32_t prefix = 0;
    if (receivesSequence()) {
        prefix = uint32_t(vluDecode(out, &sequence, out + kSequenceReach));
        if (!prefix || m_receivedSequence->contains(sequence))
            return false;
    }
    if (cipherLength > kBlock && !m_decryption->cbcDecrypt(iv, bytes + kBlock, cipherLength / kBlock - 1, out + kBlock))
        return false;
    if (!hmacLength) {
        uint16_t checksum = uint16_t(out[prefix] << 8 | out[prefix + 1]);
        prefix += 2;
        if (checksum != onesComplementChecksum(out + prefix, cipherLength - prefix))
            return false;
    }
    if (receivesSequence()) {
        m_receivedSequence->addValue(sequence);
        if (m_receivedSequence->rangeCount() >= 2 && sequence > kReplayWindow)
            m_receivedSequence->add(0, sequence - kReplayWindow);
    }
    std::memmove(out, out + prefix, cipherLength - prefix);
    if (outLength)
        *outLength = cipherLength - prefix;
    return true;
}

} // namespace peer
