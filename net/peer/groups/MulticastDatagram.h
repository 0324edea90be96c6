#pragma once

// The datagrams a group sends and takes over local IP multicast, outside any session: an option
// list padded with zero bytes to whole AES blocks, encrypted with AES-128-CBC under an all-zero
// IV, followed by the first 8 bytes of an HMAC-SHA-256 over the ciphertext. Both keys come from
// the group specifier (the AES key from the digest of its hashed prefix, the HMAC key from that
// prefix's text), so only those who know the specifier read or forge them. Members announce
// themselves with them, so that others on the network find them without a server; a sender on
// the network may also carry multicast stream fragments in them.

#include "net/peer/crypto/AesCipher.h"
#include "net/peer/crypto/Sha256.h"

#include <cstdint>
#include <vector>

namespace peer {

class MulticastDatagramCipher {
public:
    static constexpr uint32_t kMaxDatagram = 8192;
    static constexpr uint32_t kTrailerLength = 8;
    static constexpr uint32_t kKeyLength = 16;

    // digest: the SHA-256 of the specifier's hashed prefix (its first 16 bytes key AES-128);
    // text: that prefix's characters, which key the HMAC. False when a key is refused.
    bool setKeys(const uint8_t* digest, const uint8_t* text, uint32_t length);
    bool hasKeys() const { return m_keyed; }

    // The datagram of the plaintext option list: padded, encrypted, the trailer appended. False
    // without keys or when it would pass the longest datagram.
    bool seal(const uint8_t* plaintext, uint32_t length, std::vector<uint8_t>& datagram);
    // The plaintext of a datagram (its padding included). False, and the datagram is to be
    // dropped, for a length that is not 8 more than whole blocks or above the longest, a trailer
    // that does not match (compared in constant time), or no keys.
    bool open(const uint8_t* datagram, uint32_t length, std::vector<uint8_t>& plaintext);

private:
    bool tagOf(const uint8_t* ciphertext, uint32_t length, uint8_t* tag);

    RefPtr<AesCipher> m_encrypt { makeRef<AesCipher>() };
    RefPtr<AesCipher> m_decrypt { makeRef<AesCipher>() };
    RefPtr<HmacSha256> m_hmac { makeRef<HmacSha256>() };
    bool m_keyed { false };
};

// A span of a datagram's plaintext.
struct MulticastDatagramValue {
    const uint8_t* bytes;
    uint32_t length;
};

// What a datagram's options say. The spans point into the plaintext read.
struct MulticastDatagramContents {
    enum OptionType : uint64_t {
        StreamIdOption = 0x01,
        FragmentOption = 0x0d,
        AnnouncementOption = 0x1a,
        ConnectPeerOption = 0x1b,
        StreamDescriptorOption = 0x21,
        AnswerRequestOption = 0x2a,
    };

    // The stream the fragments belong to (the last such option counts).
    bool hasStreamId { false };
    MulticastDatagramValue streamId {};
    std::vector<MulticastDatagramValue> fragments;
    // Peer IDs (raw bytes) of members announcing themselves, and of peers to connect to.
    std::vector<MulticastDatagramValue> announcedPeers;
    std::vector<MulticastDatagramValue> peersToConnect;
    std::vector<MulticastDatagramValue> streamDescriptors;
    bool answerRequested { false };
};

// Reads the options of a plaintext up to the first malformed one (those before it count); other
// option types are ignored, and zero padding reads as empty options.
void readMulticastDatagram(const uint8_t* plaintext, uint32_t length, MulticastDatagramContents* out);

// The plaintext of a member's announcement: its peer ID, and the request that members answer
// with their own when answerRequested.
std::vector<uint8_t> multicastAnnouncement(const uint8_t* peerId, uint32_t peerIdLength, bool answerRequested);

} // namespace peer
