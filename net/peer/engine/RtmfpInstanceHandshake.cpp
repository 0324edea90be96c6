/*
 * Answers the handshake for the whole instance, before a session exists to do it. An initiator
 * hello is met with a responder hello carrying a cookie and our certificate; nothing is stored
 * here, since the cookie vouches for the address when it returns in the initiator keying. That
 * keying passes through two posted steps, computeResponderKeying for the certificate, signature
 * and key work and acceptResponderKeying for the new session, with a KeyingRequestRecord carrying
 * the data between them. Hello responses and redirects belong to openings of our own and go to the
 * session their tag names.
 */
#include "net/peer/engine/RtmfpInstance.h"

#include "foundation/memory/CodecAllocation.h"
#include "net/peer/crypto/CryptoAdapter.h"
#include "net/peer/engine/Session.h"
#include "net/peer/engine/StartupSession.h"
#include "net/peer/support/ObjectSnapshots.h"
#include "net/peer/engine/internal/HandshakeRecords.h"
#include "net/peer/support/NetAddress.h"
#include "net/peer/support/Vlu.h"

#include <cstring>

namespace peer {

namespace {

// Cookies are good for the time step they were issued in and the next one.
constexpr uint64_t kCookieStep = 75;

// Low byte first whatever the machine's byte order: 0x1234 in 4 bytes gives 34 12 00 00. At most 8
// bytes fit the local array.
void appendLittleEndian(ByteBuffer* buffer, uint64_t value, int bytes)
{
    uint8_t encoded[8];
    for (int i = 0; i < bytes; ++i)
        encoded[i] = uint8_t(value >> (8 * i));
    buffer->append(encoded, uint32_t(bytes));
}

// A block from the crypto adapter adopted by a buffer, which frees it.
void adoptBlock(ByteBuffer* buffer, uint8_t* bytes, uint32_t length)
{
    if (bytes)
        buffer->attach(bytes, length, ByteBuffer::UseInPlace | ByteBuffer::TakeOwnership);
}

} // namespace

// The cookie is a hash over time step, address, port and secret, followed by the nonce, so it is
// checked by making it again. The age counts steps back: at tick 160 the step is 2, and age 1
// gives the cookie issued during ticks 75 to 149. The caller gets the reference, or null when the
// hash fails.
ByteBuffer* RtmfpInstance::makeCookie(const NetAddress& address, uint32_t age) const
{
    // In the first step there is no earlier one, and step - age would wrap around to a huge
    // number.
    uint64_t step = m_tick / kCookieStep;
    if (step < age)
        return nullptr;
    ByteBuffer input;
    appendLittleEndian(&input, step - age, 8);
    input.append(address.addressBytes(), uint32_t(address.addressLength()));
    appendLittleEndian(&input, address.port(), 4);
    input.append(m_cookieSecret, sizeof m_cookieSecret);
    uint8_t digest[CryptoAdapter::kHashLength];
    if (!m_crypto->sha256(input.data(), input.length(), digest))
        return nullptr;
    // The input holds a copy of the secret, which is wiped before the buffer goes.
    explicit_bzero(input.data(), input.length());
    auto* cookie = new ByteBuffer;
    cookie->append(digest, m_crypto->hashLength());
    cookie->append(m_cookieNonce, sizeof m_cookieNonce);
    return cookie;
}

// Compares just the nonce at the end, which depends on neither time nor address, so a cookie that
// has run out is still known as this instance's. Whether the hash part fits is for cookieMatches
// to say.
bool RtmfpInstance::isOwnCookie(const uint8_t* cookie, uint32_t length) const
{
    return cookie && length == m_crypto->hashLength() + kCookieNonceSize
        && !std::memcmp(cookie + m_crypto->hashLength(), m_cookieNonce, kCookieNonceSize);
}

bool RtmfpInstance::cookieMatches(const uint8_t* cookie, uint32_t length, const NetAddress& address, uint32_t age) const
{
    RefPtr<ByteBuffer> expected(makeCookie(address, age));
    return expected && expected->equalsBytes(cookie, length);
}

bool RtmfpInstance::onInitiatorHello(const uint8_t* discriminator, uint32_t discriminatorLength, const uint8_t* tag,
    uint32_t tagLength, const NetAddress& replyAddress, int32_t interfaceKey, bool forwarded)
{
    if (m_closing)
        return false;
    // A hello for another endpoint counts as handled. The listener hears of it unless it was
    // already forwarded once, in which case it is dropped.
    if (!m_crypto->matchesNearCertificate(discriminator, discriminatorLength)) {
        if (!forwarded) {
            uint8_t socketAddress[sizeof(sockaddr_in6)];
            size_t socketLength = sizeof socketAddress;
            replyAddress.copyToSockaddr(socketAddress, &socketLength);
            m_listener->onForeignHello(discriminator, discriminatorLength, tag, tagLength, socketAddress, interfaceKey);
        }
        return true;
    }
    RefPtr<ByteBuffer> cookie(makeCookie(replyAddress, 0));
    uint8_t* certificate = nullptr;
    uint32_t certificateLength = 0;
    if (!cookie || !m_crypto->copyNearCertificate(&certificate, &certificateLength))
        return false;
    // Adopted before the body is built, so that the early return below frees the certificate too.
    ByteBuffer ownedCertificate;
    adoptBlock(&ownedCertificate, certificate, certificateLength);
    ByteBuffer body;
    // Tag and cookie each have their length in front; the certificate has none and runs to the end
    // of the chunk.
    if (!appendVlu(&body, tagLength) || !body.append(tag, tagLength) || !appendVlu(&body, cookie->length())
        || !body.appendBuffer(cookie.get()) || !body.appendBuffer(&ownedCertificate))
        return false;
    // Interface keys are 2 or more, so -1 names none of them: a forwarded hello's reply goes to an
    // address that did not send to this interface.
    m_startup->send(StartupSession::kResponderHello, body.data(), body.length(), nullptr, 0, forwarded ? -1 : interfaceKey,
        replyAddress, StartupSession::StartupModeFlag);
    return true;
}

bool RtmfpInstance::onHelloResponse(const uint8_t* tag, uint32_t tagLength, const uint8_t* cookie, uint32_t cookieLength,
    const uint8_t* certificate, uint32_t certificateLength, const NetAddress& source, int32_t interfaceKey)
{
    if (Session* session = openingSessionByTag(tag, tagLength)) {
        // The session is held for the call, which may otherwise end with its last reference gone.
        RefPtr<Session> keep = keepAlive(session);
        return session->onHelloResponse(cookie, cookieLength, certificate, certificateLength, source, interfaceKey);
    }
    uint8_t socketAddress[sizeof(sockaddr_in6)];
    size_t socketLength = sizeof socketAddress;
    source.copyToSockaddr(socketAddress, &socketLength);
    m_listener->onUnknownTag(tag, tagLength, socketAddress);
    return false;
}

bool RtmfpInstance::onRedirect(const uint8_t* tag, uint32_t tagLength, const NetAddress& source, IndexList* addresses)
{
    if (Session* session = openingSessionByTag(tag, tagLength)) {
        RefPtr<Session> keep = keepAlive(session);
        return session->onRedirect(source, addresses);
    }
    uint8_t socketAddress[sizeof(sockaddr_in6)];
    size_t socketLength = sizeof socketAddress;
    source.copyToSockaddr(socketAddress, &socketLength);
    m_listener->onUnknownTag(tag, tagLength, socketAddress);
    return false;
}

bool RtmfpInstance::onInitiatorKeying(const uint8_t* chunk, uint32_t chunkLength, uint32_t initiatorSessionId,
    const uint8_t* cookie, uint32_t cookieLength, const uint8_t* certificate, uint32_t certificateLength,
    const uint8_t* component, uint32_t componentLength, const uint8_t* signature, uint32_t signatureLength,
    const NetAddress& source, int32_t interfaceKey)
{
    if (m_closing)
        return false;
    // The cookie is checked before any certificate work, so a keying from an unproven address
    // costs two hashes at most. The current step is tried first, then the one before.
    if (!cookieMatches(cookie, cookieLength, source, 0) && !cookieMatches(cookie, cookieLength, source, 1)) {
        if (!isOwnCookie(cookie, cookieLength))
            return false;
        // A stale cookie of ours: the initiator is told the current one for its address.
        RefPtr<ByteBuffer> current(makeCookie(source, 0));
        ByteBuffer body;
        if (current && appendVlu(&body, cookieLength) && body.append(cookie, cookieLength) && body.appendBuffer(current.get()))
            m_startup->send(StartupSession::kCookieChange, body.data(), body.length(), nullptr, initiatorSessionId, interfaceKey,
                source, StartupSession::StartupModeFlag);
        return false;
    }
    PeerCertificate* initiatorCertificate = m_crypto->parseCertificate(certificate, certificateLength);
    if (!initiatorCertificate)
        return false;
    auto record = makeRef<KeyingRequestRecord>(m_crypto);
    record->farCertificate = initiatorCertificate;
    // An initiator presenting our own certificate is a reflection of our own packets.
    if (!m_crypto->compareWithNearCertificate(initiatorCertificate))
        return false;
    // A repeat of the keying that made the bound session is answered by that session. Otherwise
    // the address may be taken over only by the same certificate; acceptResponderKeying then
    // closes the old session.
    if (Session* bound = sessionByAddress(source)) {
        if (bound->onRepeatedKeying(initiatorCertificate, initiatorSessionId, component, componentLength))
            return true;
        if (!m_crypto->sameCertificate(bound->farCertificate(), initiatorCertificate))
            return false;
    }
    // The step runs after this call has returned, so the record takes copies of what the pointers
    // show.
    record->initiatorId = initiatorSessionId;
    record->farAddress.copyFrom(&source);
    record->interfaceKey = interfaceKey;
    if (!record->initiatorComponent.append(component, componentLength) || !record->keyingChunk.append(chunk, chunkLength)
        || !record->signature.append(signature, signatureLength))
        return false;
    postStep(ContinuationStep::ComputeResponderKeying, record.get());
    return true;
}

void RtmfpInstance::computeResponderKeying(KeyingRequestRecord* record)
{
    PeerCertificate* certificate = record->farCertificate;
    const ByteBuffer& chunk = record->keyingChunk;
    uint8_t* component = nullptr;
    uint32_t componentLength = 0;
    SessionCrypto* crypto = nullptr;
    // The signature is the tail of the chunk and covers what lies before it: of a 500-byte chunk
    // with a 128-byte signature, the first 372 bytes are verified. Key agreement comes last, after
    // both checks have passed. On failure nothing more is posted and the keying is dropped.
    if (!m_crypto->acceptCertificate(certificate, 1)
        || !m_crypto->verifySignature(chunk.data(), chunk.length() - record->signature.length(), record->signature.data(),
            record->signature.length(), certificate)
        || !m_crypto->makeResponderKeyComponent(certificate, record->initiatorComponent.data(), record->initiatorComponent.length(),
            &crypto, &component, &componentLength))
        return;
    record->sessionCrypto = crypto;
    adoptBlock(&record->responderComponent, component, componentLength);
    postStep(ContinuationStep::AcceptResponderKeying, record);
}

void RtmfpInstance::acceptResponderKeying(KeyingRequestRecord* record)
{
    // The instance and its sessions may have changed while the step waited, so closing, the bound
    // session and its certificate are looked at again.
    if (m_closing)
        return;
    if (Session* bound = sessionByAddress(record->farAddress)) {
        RefPtr<Session> keep = keepAlive(bound);
        if (bound->onRepeatedKeying(record->farCertificate, record->initiatorId, record->initiatorComponent.data(),
                record->initiatorComponent.length()))
            return;
        if (!m_crypto->sameCertificate(bound->farCertificate(), record->farCertificate))
            return;
        bound->close(CloseKind::Abort);
    }
    // Both ends opening to each other at once: the end whose certificate orders higher takes the
    // other's keying and abandons its own opening.
    RefPtr<Session> ownOpening;
    if (Session* opening = findOpeningSession(record->farAddress)) {
        if (m_crypto->compareWithNearCertificate(record->farCertificate) <= 0)
            return;
        // An opening that has not sent its keying yet, or that goes to another certificate, is
        // left to run on.
        if (opening->state() == Session::KeyingSent && m_crypto->sameCertificate(opening->farCertificate(), record->farCertificate))
            ownOpening = keepAlive(opening);
    }
    Session* session = createSession();
    if (!session)
        return;
    RefPtr<Session> keep = keepAlive(session);
    session->openAsResponder(record);
    // Closed last, so that a failure to create the new session leaves our own opening in place.
    if (ownOpening)
        ownOpening->close(CloseKind::Abort);
}

} // namespace peer
