#pragma once

#include "net/peer/support/ByteBuffer.h"

#include <cstdint>

namespace peer {

// An endpoint certificate and what was read from it. The certificate is an option list; the
// options before the first empty option (a section marker) form its first section, over which
// the peer ID is computed. That section may hold a name, the ancillary marker, the Diffie-Hellman
// groups the endpoint accepts and its static public keys for them.
class PeerCertificate : public RefCounted {
public:
    enum OptionType : uint64_t {
        NameOption = 0,
        AncillaryMarkerOption = 10,
        SupportedGroupOption = 21,
        PublicKeyOption = 29,
    };

    PeerCertificate() = default;
    ~PeerCertificate() override;

    // False for null bytes or a length that runs past the end; the fields then describe what
    // was read before the fault.
    bool parse(const uint8_t* bytes, uint32_t length);
    bool parseBuffer(const ByteBuffer* buffer);

    const ByteBuffer& bytes() const { return m_bytes; }
    uint32_t firstSectionLength() const { return m_firstSectionLength; }
    // The name with a terminating zero, or null.
    const ByteBuffer* name() const { return m_name; }
    bool hasAncillaryMarker() const { return m_flags & AncillaryMarkerSeen; }
    bool hasPublicKeys() const { return m_flags & PublicKeysPresent; }

    // A pointer into the certificate's bytes, or null when it holds no key for the group.
    const uint8_t* publicKey(int32_t group, uint32_t* outLength) const;
    bool supportsGroup(int32_t group) const;
    // The preferred group when both accept it, else 14, 5, 2 in that order; -1 for none.
    int32_t commonGroup(const PeerCertificate* other, int32_t preferred) const;

private:
    enum Flags : uint8_t {
        AncillaryMarkerSeen = 1,
        PublicKeysPresent = 2,
        SupportsGroup2 = 4,
        SupportsGroup5 = 8,
        SupportsGroup14 = 16,
    };
    struct KeySlot {
        uint32_t offset;
        uint32_t length;
    };

    void reset();
    bool readField(uint64_t type, uint32_t valueOffset, uint32_t valueLength);

    ByteBuffer m_bytes;
    uint32_t m_firstSectionLength { 0 };
    ByteBuffer* m_name { nullptr };
    // Groups 2, 5 and 14, in that order.
    KeySlot m_keys[3] {};
    uint8_t m_flags { 0 };
};

} // namespace peer
