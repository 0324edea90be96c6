#pragma once

#include "net/peer/support/ByteBuffer.h"

#include <cstdint>

namespace peer {

class PeerCertificate;

// Names an endpoint in hellos: by its peer ID (the SHA-256 digest of its certificate's first
// section), and optionally by a name and an ancillary value. On the wire it is an option list.
class EndpointDiscriminator : public RefCounted {
public:
    enum OptionType : uint64_t {
        NameOption = 0x00,
        AncillaryOption = 0x0a,
        PeerIdOption = 0x0f,
    };
    static constexpr uint32_t kPeerIdSize = 32;

    EndpointDiscriminator() = default;
    ~EndpointDiscriminator() override;

    void clear();
    // Each drops the field (and for the peer ID its cached text) and keeps a copy of what is
    // given; null gives no field.
    bool setPeerIdBuffer(const ByteBuffer* buffer);
    bool setPeerId(const void* bytes, uint32_t length);
    // Kept with its terminating zero.
    bool setName(const char* text);
    bool setAncillary(const void* bytes, uint32_t length);

    // Everything cleared, then the peer ID of the certificate, an empty ancillary value when it
    // carries the ancillary marker, and its name when not empty. False without a certificate.
    bool fromCertificate(const PeerCertificate* certificate);

    // False for null bytes or an option running past the end. Empty options and unknown types
    // are skipped; a name gains a terminating zero.
    bool parse(const uint8_t* bytes, uint32_t length);
    // Appends peer ID, name (without its zero) and ancillary value, those present, as options.
    // On failure the buffer keeps its former length.
    bool encode(ByteBuffer* out) const;

    // The peer ID as 64 lowercase hex digits and a terminating zero, made on first request;
    // null without a peer ID.
    const char* peerIdText();

    const ByteBuffer* peerId() const { return m_peerId; }
    const ByteBuffer* name() const { return m_name; }
    const ByteBuffer* ancillary() const { return m_ancillary; }

private:
    void dropPeerId();

    ByteBuffer* m_peerId { nullptr };
    ByteBuffer* m_peerIdText { nullptr };
    ByteBuffer* m_name { nullptr };
    ByteBuffer* m_ancillary { nullptr };
};

// Whether the discriminator bytes name the endpoint of the certificate: by peer ID when they
// hold one; else by name, also asking for the ancillary marker when they carry an ancillary value;
// else by the ancillary marker alone. Bytes that do not parse match nothing.
bool discriminatorMatchesCertificate(const uint8_t* bytes, uint32_t length, const PeerCertificate* certificate);

} // namespace peer
