#include "foundation/memory/CodecAllocation.h"
#include "net/peer/crypto/CryptoAdapter.h"
#include "net/peer/crypto/PeerCertificate.h"
#include "net/peer/crypto/SessionCrypto.h"
#include "net/peer/engine/Session.h"
#include "net/peer/engine/StartupSession.h"
#include "net/peer/support/ObjectSnapshots.h"
#include "net/peer/engine/internal/HandshakeRecords.h"
#include "net/peer/support/SortedSet.h"
#include "net/peer/support/Vlu.h"

namespace peer {

namespace {

void appendSessionId(ByteBuffer* buffer, uint32_t id)
{
    uint8_t bytes[4] = { uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24) };
    buffer->append(bytes, 4);
}

bool appendCounted(ByteBuffer* buffer, const uint8_t* bytes, uint32_t length)
{
    return appendVlu(buffer, length) && buffer->append(bytes, length);
}

// A block from the crypto adapter: its bytes appended, then freed.
bool appendBlock(ByteBuffer* buffer, uint8_t* bytes, uint32_t length)
{
    bool appended = buffer->append(bytes, length);
    cryptoFree(bytes);
    return appended;
}

void replaceBuffer(ByteBuffer*& field, const ByteBuffer& value)
{
    RefCounted::release(field);
    field = copyBytes(value.data(), value.length());
}

} // namespace

void Session::runHandshakeStep(ContinuationStep step, RefCounted* record)
{
    RefPtr<Session> keep = keepAlive(this);
    switch (step) {
    case ContinuationStep::BuildInitiatorKeying:
        buildInitiatorKeying(static_cast<HelloResponseRecord*>(record));
        break;
    case ContinuationStep::SendInitiatorKeying:
        sendInitiatorKeying(static_cast<HelloResponseRecord*>(record));
        break;
    case ContinuationStep::BuildResponderKeying:
        buildResponderKeying(static_cast<KeyingRequestRecord*>(record));
        break;
    case ContinuationStep::SendResponderKeying:
        sendResponderKeying(static_cast<KeyingRequestRecord*>(record));
        break;
    case ContinuationStep::VerifyResponderKeying:
        verifyResponderKeying(static_cast<KeyingResponseRecord*>(record));
        break;
    case ContinuationStep::OpenAsInitiator:
        openAsInitiator(static_cast<KeyingResponseRecord*>(record));
        break;
    case ContinuationStep::RebuildInitiatorKeying:
        rebuildInitiatorKeying(static_cast<CookieChangeRecord*>(record));
        break;
    case ContinuationStep::ResendInitiatorKeying:
        resendInitiatorKeying(static_cast<CookieChangeRecord*>(record));
        break;
    default:
        break;
    }
}

// Hellos and keying chunks are repeated after 1500, 3000, 4500 ... ms until the state moves on.
void Session::startAttempt(const NetAddress& address, int32_t delay, const ByteBuffer* keyingBody)
{
    RefPtr<NetAddress> target = makeRef<NetAddress>();
    target->copyFrom(&address);
    RefPtr<ByteBuffer> body;
    if (keyingBody)
        body = keepAlive(const_cast<ByteBuffer*>(keyingBody));
    uint32_t count = 0;
    TaskAlarm* alarm = instance()->scheduleAlarm(delay, int32_t(kAttemptInterval),
        [this, target, body, count](TaskAlarm* alarm, uint64_t now) mutable {
            RefPtr<Session> keep = keepAlive(this);
            StartupSession* startup = instance()->startup();
            if (!body) {
                if (m_state != HelloSent) {
                    alarm->cancel();
                    return;
                }
                ByteBuffer hello;
                uint32_t length = m_farDiscriminator ? m_farDiscriminator->length() : 0;
                appendCounted(&hello, m_farDiscriminator ? m_farDiscriminator->data() : nullptr, length);
                hello.appendBuffer(m_openingTag);
                startup->send(StartupSession::kInitiatorHello, hello.data(), hello.length(), nullptr, 0, -1, *target,
                    StartupSession::StartupModeFlag);
            } else {
                if (m_state != KeyingSent || m_keyingChunk != body.get()) {
                    alarm->cancel();
                    return;
                }
                startup->send(StartupSession::kInitiatorKeying, body->data(), body->length(), nullptr, 0, m_interfaceKey, *target,
                    StartupSession::StartupModeFlag);
            }
            ++count;
            alarm->setDue(now + uint64_t(count) * kAttemptInterval);
        });
    if (!alarm)
        return;
    m_attemptAlarms->append(alarm);
    RefCounted::release(alarm);
}

bool Session::sendHello(const NetAddress& address, int32_t delay)
{
    if (m_state != HelloSent || !m_triedAddresses || m_triedAddresses->contains(&address))
        return false;
    auto* tried = new NetAddress;
    tried->copyFrom(&address);
    m_triedAddresses->insert(tried);
    RefCounted::release(tried);
    startAttempt(address, delay, nullptr);
    return true;
}

bool Session::onRedirect(const NetAddress& source, IndexList* addresses)
{
    if (m_state != HelloSent)
        return false;
    if ((!addresses || !addresses->count()) && triedAddressCount() < kRedirectLimit)
        sendHello(source, 0);
    for (int32_t handle = addresses ? addresses->next(IndexList::kHead) : 0; handle > 0; handle = addresses->next(handle)) {
        if (triedAddressCount() >= kRedirectLimit)
            break;
        sendHello(*itemAs<NetAddress>(addresses->itemAt(handle)), 0);
    }
    return true;
}

bool Session::onHelloResponse(const uint8_t* cookie, uint32_t cookieLength, const uint8_t* certificate, uint32_t certificateLength,
    const NetAddress& source, int32_t interfaceKey)
{
    if (m_state != HelloSent)
        return false;
    CryptoAdapter* crypto = instance()->cryptoAdapter();
    auto record = makeRef<HelloResponseRecord>(crypto);
    record->farCertificate = crypto->parseCertificate(certificate, certificateLength);
    if (!record->farCertificate)
        return false;
    if (m_farDiscriminator) {
        uint8_t* identity = nullptr;
        uint32_t identityLength = 0;
        bool same = crypto->identityOfCertificate(record->farCertificate, &identity, &identityLength)
            && m_farDiscriminator->equalsBytes(identity, identityLength);
        cryptoFree(identity);
        if (!same) {
            if (!crypto->identityMatchesCertificate(m_farDiscriminator->data(), m_farDiscriminator->length(), record->farCertificate))
                return false;
            m_flags |= ReplaceDiscriminator;
        }
    }
    record->setSession(this);
    record->farAddress.copyFrom(&source);
    record->interfaceKey = interfaceKey;
    if (!record->cookie.append(cookie, cookieLength))
        return false;
    instance()->postStep(ContinuationStep::BuildInitiatorKeying, record.get());
    return true;
}

bool Session::appendInitiatorKeyingBody(const ByteBuffer& cookie, ByteBuffer* body)
{
    CryptoAdapter* crypto = instance()->cryptoAdapter();
    uint8_t* certificate = nullptr;
    uint32_t certificateLength = 0;
    if (!m_nearComponent || !crypto->copyNearCertificate(&certificate, &certificateLength))
        return false;
    appendSessionId(body, m_nearId);
    bool built = appendCounted(body, cookie.data(), cookie.length()) && appendVlu(body, certificateLength)
        && appendBlock(body, certificate, certificateLength) && appendCounted(body, m_nearComponent->data(), m_nearComponent->length());
    uint8_t* signature = nullptr;
    uint32_t signatureLength = 0;
    return built && crypto->sign(body->data(), body->length(), &signature, &signatureLength)
        && appendBlock(body, signature, signatureLength);
}

void Session::buildInitiatorKeying(HelloResponseRecord* record)
{
    if (m_state != HelloSent || m_crypto)
        return;
    CryptoAdapter* crypto = instance()->cryptoAdapter();
    SessionCrypto* sessionCrypto = nullptr;
    uint8_t* component = nullptr;
    uint32_t componentLength = 0;
    if (!crypto->acceptCertificate(record->farCertificate, 0)
        || !crypto->makeInitiatorKeyComponent(record->farCertificate, &sessionCrypto, &component, &componentLength))
        return;
    appendBlock(&record->component, component, componentLength);
    replaceBuffer(m_nearComponent, record->component);
    if (!appendInitiatorKeyingBody(record->cookie, &record->keyingBody)) {
        crypto->releaseSessionCrypto(sessionCrypto);
        return;
    }
    m_crypto = sessionCrypto;
    instance()->postStep(ContinuationStep::SendInitiatorKeying, record);
}

void Session::sendInitiatorKeying(HelloResponseRecord* record)
{
    if (m_state != HelloSent)
        return;
    RtmfpInstance* owner = instance();
    CryptoAdapter* crypto = owner->cryptoAdapter();
    setFarAddress(record->farAddress);
    setInterface(record->interfaceKey);
    replaceBuffer(m_keyingChunk, record->keyingBody);
    replaceBuffer(m_cookie, record->cookie);
    crypto->releaseCertificate(m_farCertificate);
    m_farCertificate = std::exchange(record->farCertificate, nullptr);
    Session* existing = nullptr;
    bool lookUp = !m_farDiscriminator || (m_flags & ReplaceDiscriminator);
    if (m_flags & ReplaceDiscriminator) {
        owner->removeOpeningByDiscriminator(this, m_farDiscriminator);
        RefCounted::release(m_farDiscriminator);
        m_farDiscriminator = nullptr;
    }
    if (lookUp) {
        uint8_t* identity = nullptr;
        uint32_t identityLength = 0;
        if (!crypto->identityOfCertificate(m_farCertificate, &identity, &identityLength) || !identity)
            return;
        m_farDiscriminator = copyBytes(identity, identityLength);
        cryptoFree(identity);
        existing = owner->findSessionByDiscriminator(m_farDiscriminator);
        if (!existing)
            existing = owner->findOpeningByDiscriminator(m_farDiscriminator);
        if (!existing)
            owner->putOpeningByDiscriminator(this, m_farDiscriminator);
    }
    RefPtr<Session> keepExisting = existing ? keepAlive(existing) : RefPtr<Session>();
    addUse();
    owner->announceSession(this, existing, m_farDiscriminator, m_farAddress);
    releaseUse();
    if (m_state != HelloSent)
        return;
    m_state = KeyingSent;
    startAttempt(m_farAddress, 0, m_keyingChunk);
}

void Session::verifyResponderKeying(KeyingResponseRecord* record)
{
    if (m_keyingResponseProcessed || m_state != KeyingSent || !m_nearComponent)
        return;
    CryptoAdapter* crypto = instance()->cryptoAdapter();
    ByteBuffer covered;
    covered.appendBuffer(&record->keyingHead);
    covered.appendBuffer(m_nearComponent);
    if (!crypto->verifySignature(covered.data(), covered.length(), record->signature.data(), record->signature.length(), m_farCertificate)
        || !crypto->completeInitiatorKeying(m_farCertificate, record->component.data(), record->component.length(), m_crypto))
        return;
    m_keyingResponseProcessed = true;
    instance()->postStep(ContinuationStep::OpenAsInitiator, record);
}

void Session::openAsInitiator(KeyingResponseRecord* record)
{
    if (m_state != KeyingSent)
        return;
    RtmfpInstance* owner = instance();
    replaceBuffer(m_farComponent, record->component);
    m_flags |= KeysEstablished;
    m_state = Open;
    owner->bindAddress(this, m_farAddress);
    m_flags |= IndexedByAddress;
    owner->indexSessionByDiscriminator(this, m_farDiscriminator);
    owner->removeTag(this, m_openingTag);
    RefCounted::release(m_openingTag);
    m_openingTag = nullptr;
    owner->removeOpeningByDiscriminator(this, m_farDiscriminator);
    cancelAlarm(m_openingAlarm);
    startOpenTimers();
    if (!m_earlyPackets)
        return;
    RefPtr<IndexList> early(std::exchange(m_earlyPackets, nullptr));
    for (const RefPtr<ByteBuffer>& packet : snapshotOf<ByteBuffer>(*early))
        owner->receivePacket(packet->data(), packet->length(), m_farAddress, m_interfaceKey);
}

void Session::rebuildInitiatorKeying(CookieChangeRecord* record)
{
    if (m_state != KeyingSent || m_keyingResponseProcessed || m_keyingChunk || !m_nearComponent || m_farComponent)
        return;
    if (!appendInitiatorKeyingBody(record->cookie, &record->keyingBody))
        return;
    replaceBuffer(m_cookie, record->cookie);
    instance()->postStep(ContinuationStep::ResendInitiatorKeying, record);
}

void Session::resendInitiatorKeying(CookieChangeRecord* record)
{
    if (m_state != KeyingSent)
        return;
    replaceBuffer(m_keyingChunk, record->keyingBody);
    m_flags |= KeyingResponseAwaited;
    startAttempt(m_farAddress, 0, m_keyingChunk);
}

void Session::openAsResponder(KeyingRequestRecord* record)
{
    if (m_state != New)
        return;
    RtmfpInstance* owner = instance();
    CryptoAdapter* crypto = owner->cryptoAdapter();
    uint8_t* identity = nullptr;
    uint32_t identityLength = 0;
    if (!crypto->identityOfCertificate(record->farCertificate, &identity, &identityLength) || !identity)
        return;
    record->setSession(this);
    m_state = Open;
    m_flags &= ~Initiator;
    m_farId = record->initiatorId;
    setFarAddress(record->farAddress);
    setInterface(record->interfaceKey);
    RefCounted::release(m_farDiscriminator);
    m_farDiscriminator = copyBytes(identity, identityLength);
    cryptoFree(identity);
    owner->indexSessionByDiscriminator(this, m_farDiscriminator);
    replaceBuffer(m_nearComponent, record->responderComponent);
    replaceBuffer(m_farComponent, record->initiatorComponent);
    m_farCertificate = std::exchange(record->farCertificate, nullptr);
    m_crypto = std::exchange(record->sessionCrypto, nullptr);
    m_flags |= KeysEstablished;
    owner->postStep(ContinuationStep::BuildResponderKeying, record);
    startOpenTimers();
}

void Session::buildResponderKeying(KeyingRequestRecord* record)
{
    CryptoAdapter* crypto = instance()->cryptoAdapter();
    ByteBuffer& body = record->responderBody;
    appendSessionId(&body, m_nearId);
    appendCounted(&body, record->responderComponent.data(), record->responderComponent.length());
    ByteBuffer covered;
    covered.appendBuffer(&body);
    covered.appendBuffer(&record->initiatorComponent);
    uint8_t* signature = nullptr;
    uint32_t signatureLength = 0;
    if (!crypto->sign(covered.data(), covered.length(), &signature, &signatureLength) || !appendBlock(&body, signature, signatureLength))
        return;
    instance()->postStep(ContinuationStep::SendResponderKeying, record);
}

void Session::sendResponderKeying(KeyingRequestRecord* record)
{
    if (m_state != Open)
        return;
    replaceBuffer(m_keyingChunk, record->responderBody);
    instance()->startup()->send(StartupSession::kResponderKeying, m_keyingChunk->data(), m_keyingChunk->length(), nullptr, m_farId,
        m_interfaceKey, m_farAddress, StartupSession::StartupModeFlag);
}

bool Session::onRepeatedKeying(const PeerCertificate* certificate, uint32_t initiatorId, const uint8_t* component, uint32_t length)
{
    if (m_state != Open || isInitiator() || m_farId != initiatorId || !m_farComponent || !m_farComponent->equalsBytes(component, length)
        || !instance()->cryptoAdapter()->sameCertificate(m_farCertificate, certificate))
        return false;
    if (m_keyingChunk)
        instance()->startup()->send(StartupSession::kResponderKeying, m_keyingChunk->data(), m_keyingChunk->length(), nullptr,
            m_farId, m_interfaceKey, m_farAddress, StartupSession::StartupModeFlag);
    return true;
}

} // namespace peer
