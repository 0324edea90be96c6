/*
 * Builds an endpoint discriminator from a certificate, from an option list or field by field,
 * writes it back as options and tests it against a certificate. Each field is an optional buffer
 * owned by the object, and a null pointer means the field is absent. Matching parses the received
 * bytes into one discriminator, derives a second from the certificate and compares the two.
 * Parsing and deriving both start by clearing the old fields.
 */
#include "net/peer/crypto/EndpointDiscriminator.h"

#include "net/peer/crypto/PeerCertificate.h"
#include "net/peer/crypto/Sha256.h"
#include "net/peer/support/Vlu.h"

#include <cstring>

namespace peer {

namespace {

// Replaces the field with a new buffer holding the bytes (and a zero after them when asked);
// null bytes leave no field.
bool replaceField(ByteBuffer*& field, const void* bytes, uint32_t length, bool terminate)
{
    // The old buffer goes before the new bytes are read, so they must not point into it.
    RefCounted::release(field);
    field = nullptr;
    // Null bytes mean an absent field, while non-null bytes of length 0 give a field that is
    // present but empty.
    if (!bytes)
        return true;
    field = new ByteBuffer;
    static const uint8_t terminator = 0;
    if (field->append(bytes, length) && (!terminate || field->append(&terminator, 1)))
        return true;
    RefCounted::release(field);
    field = nullptr;
    return false;
}

// An absent field equals nothing, not even another absent one.
bool buffersEqual(const ByteBuffer* a, const ByteBuffer* b)
{
    return a && b && a->length() == b->length() && a->equals(b);
}

} // namespace

EndpointDiscriminator::~EndpointDiscriminator()
{
    clear();
}

// The text is derived from the peer ID, so both go together; otherwise peerIdText would keep
// returning the old ID's digits.
void EndpointDiscriminator::dropPeerId()
{
    RefCounted::release(m_peerId);
    RefCounted::release(m_peerIdText);
    m_peerId = nullptr;
    m_peerIdText = nullptr;
}

void EndpointDiscriminator::clear()
{
    dropPeerId();
    RefCounted::release(m_name);
    RefCounted::release(m_ancillary);
    m_name = nullptr;
    m_ancillary = nullptr;
}

bool EndpointDiscriminator::setPeerIdBuffer(const ByteBuffer* buffer)
{
    dropPeerId();
    return !buffer || replaceField(m_peerId, buffer->data(), buffer->length(), false);
}

bool EndpointDiscriminator::setPeerId(const void* bytes, uint32_t length)
{
    dropPeerId();
    return replaceField(m_peerId, bytes, length, false);
}

bool EndpointDiscriminator::setName(const char* text)
{
    // The stored length counts the terminating zero: "ab" is kept as 3 bytes.
    return replaceField(m_name, text, text ? uint32_t(std::strlen(text)) : 0, true);
}

bool EndpointDiscriminator::setAncillary(const void* bytes, uint32_t length)
{
    return replaceField(m_ancillary, bytes, length, false);
}

bool EndpointDiscriminator::fromCertificate(const PeerCertificate* certificate)
{
    clear();
    if (!certificate)
        return false;
    uint8_t digest[kPeerIdSize];
    if (!sha256OneShot(certificate->bytes().data(), certificate->firstSectionLength(), digest))
        return false;
    if (!setPeerId(digest, sizeof digest))
        return false;
    // The marker carries no data, so a non-null pointer with length 0 records an ancillary field
    // that is present and empty.
    static const uint8_t empty = 0;
    if (certificate->hasAncillaryMarker() && !setAncillary(&empty, 0))
        return false;
    const ByteBuffer* name = certificate->name();
    // The certificate's name carries its terminating zero already.
    if (name && name->length() > 1)
        return replaceField(m_name, name->data(), name->length(), false);
    return true;
}

bool EndpointDiscriminator::parse(const uint8_t* bytes, uint32_t length)
{
    clear();
    if (!bytes)
        return false;
    // Other option types are passed over. When a type repeats, the last one wins, because each
    // setter replaces its field. A failure can leave fields read earlier in place.
    return forEachOption(bytes, bytes + length, [this](const OptionView& option) {
        if (option.type == PeerIdOption)
            return setPeerId(option.value, option.valueLength);
        if (option.type == AncillaryOption)
            return setAncillary(option.value, option.valueLength);
        if (option.type == NameOption)
            return replaceField(m_name, option.value, option.valueLength, true);
        return true;
    });
}

bool EndpointDiscriminator::encode(ByteBuffer* out) const
{
    if (!out)
        return false;
    uint32_t old = out->length();
    // The stored name ends in a zero that is not sent, hence length - 1: "ab" goes out as 2 bytes.
    bool written = (!m_peerId || appendOption(PeerIdOption, m_peerId->data(), m_peerId->length(), out))
        && (!m_name || appendOption(NameOption, m_name->data(), m_name->length() - 1, out))
        && (!m_ancillary || appendOption(AncillaryOption, m_ancillary->data(), m_ancillary->length(), out));
    // Cuts off options already appended, so a failed call leaves the caller's earlier content as
    // it was.
    if (!written)
        out->setLength(old);
    return written;
}

const char* EndpointDiscriminator::peerIdText()
{
    if (!m_peerId)
        return nullptr;
    // Made on first use and kept until the peer ID changes or is cleared, which also ends the life
    // of the returned pointer. A 32-byte ID takes 65 bytes here.
    if (!m_peerIdText) {
        m_peerIdText = new ByteBuffer;
        static const uint8_t terminator = 0;
        if (!m_peerIdText->appendHex(m_peerId) || !m_peerIdText->append(&terminator, 1)) {
            RefCounted::release(m_peerIdText);
            m_peerIdText = nullptr;
            return nullptr;
        }
    }
    return reinterpret_cast<const char*>(m_peerIdText->data());
}

bool discriminatorMatchesCertificate(const uint8_t* bytes, uint32_t length, const PeerCertificate* certificate)
{
    EndpointDiscriminator identity;
    EndpointDiscriminator own;
    if (!identity.parse(bytes, length) || !own.fromCertificate(certificate))
        return false;
    // The most specific field decides: with a peer ID present, the name and ancillary fields are
    // not looked at.
    if (identity.peerId())
        return buffersEqual(identity.peerId(), own.peerId());
    // Both names are stored with their terminating zero, so the lengths compare alike. A
    // certificate without a name matches no named identity.
    if (identity.name()) {
        if (!buffersEqual(identity.name(), own.name()))
            return false;
        return !identity.ancillary() || certificate->hasAncillaryMarker();
    }
    // An identity with none of the three fields matches no certificate.
    return identity.ancillary() && certificate->hasAncillaryMarker();
}

} // namespace peer
