// The peer-to-peer engine's readers of wire bytes: VLU numbers and counted lengths, options,
// flow metadata, addresses in their compact form, hex texts, endpoint certificates and
// discriminators, packets under a fixed key, the handshake's key components. Any bytes: nothing is read past the end, nothing crashes, and what decodes
// encodes back to the bytes it came from.
#include "foundation/memory/CodecAllocation.h"
#include "gc/GCHeap.h"
#include "net/peer/crypto/CryptoAdapter.h"
#include "net/peer/crypto/EndpointDiscriminator.h"
#include "net/peer/crypto/PeerCertificate.h"
#include "net/peer/crypto/SessionCrypto.h"
#include "net/peer/engine/FlowMetadata.h"
#include "net/peer/support/ByteBuffer.h"
#include "net/peer/support/NetAddress.h"
#include "net/peer/support/Vlu.h"
#include "net/peer/tests/EngineTestLink.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace peer;

static SessionCrypto* fixedKeySession;
// A static-key end that answers or completes a handshake with the fuzzer's key components, and an
// ephemeral-key end whose certificate (groups, no keys) it talks to, so the far key is the
// component's own.
static CryptoAdapter* staticEnd;
static CryptoAdapter* ephemeralEnd;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    grumel::GCHeap::init();
    static const uint8_t key[16] = { 'f', 'i', 'x', 'e', 'd', ' ', 'f', 'u', 'z', 'z', ' ', 'k', 'e', 'y', '!', '!' };
    fixedKeySession = new SessionCrypto;
    if (!fixedKeySession->setKeys(key, 0))
        std::abort();
    static peer::testing::SeededRandom random(64);
    staticEnd = CryptoAdapter::create(CryptoAdapter::KeyMode::Static, nullptr, &random);
    ephemeralEnd = CryptoAdapter::create(CryptoAdapter::KeyMode::Ephemeral, nullptr, &random);
    if (!staticEnd || !ephemeralEnd)
        std::abort();
    return 0;
}

// A session crypto the handshake handed out seals a packet within its room.
static void checkSessionCrypto(SessionCrypto* crypto)
{
    static const uint8_t packet[20] = { 0x09, 1, 2, 3 };
    uint8_t sealed[128];
    uint32_t length = 0;
    if (!staticEnd->encryptPacket(crypto, packet, sizeof packet, sealed, sizeof sealed, &length)
        || length > sizeof sealed)
        std::abort();
}

// The bytes as the initiator's key component reaching a responder, and as the responder's
// reaching an initiator: refused, or keys are derived and the session crypto works.
static void readKeyComponents(const uint8_t* data, uint32_t size)
{
    SessionCrypto* crypto = nullptr;
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    if (staticEnd->makeResponderKeyComponent(&ephemeralEnd->nearCertificate(), data, size, &crypto, &bytes, &length)) {
        if (!crypto)
            std::abort();
        checkSessionCrypto(crypto);
        cryptoFree(bytes);
        staticEnd->releaseSessionCrypto(crypto);
    }
    crypto = nullptr;
    if (!staticEnd->makeInitiatorKeyComponent(&ephemeralEnd->nearCertificate(), &crypto, &bytes, &length))
        std::abort();
    cryptoFree(bytes);
    if (staticEnd->completeInitiatorKeying(&ephemeralEnd->nearCertificate(), data, size, crypto))
        checkSessionCrypto(crypto);
    staticEnd->releaseSessionCrypto(crypto);
}

// Any bytes decrypt or are dropped within the output's room; the bytes sealed as a packet open
// again to themselves followed by padding.
static void readPacket(const uint8_t* data, uint32_t size)
{
    std::string out(size + 64, '\0');
    uint8_t* room = reinterpret_cast<uint8_t*>(out.data());
    uint32_t length = 0;
    if (fixedKeySession->decrypt(data, size, room, size, &length) && length > size)
        std::abort();
    std::string sealed(fixedKeySession->encryptedSize(size), '\0');
    uint8_t* sealedBytes = reinterpret_cast<uint8_t*>(sealed.data());
    if (!fixedKeySession->encrypt(data, size, sealedBytes, uint32_t(sealed.size()), &length)
        || !fixedKeySession->decrypt(sealedBytes, length, room, uint32_t(out.size()), &length)
        || length < size || (size && std::memcmp(room, data, size)))
        std::abort();
}

static void readOptions(const uint8_t* data, const uint8_t* end)
{
    for (const uint8_t* cursor = data; cursor < end;) {
        OptionView option;
        size_t size = readOption(cursor, end, &option);
        if (!size)
            return;
        if (option.value < cursor || option.value + option.valueLength > end)
            std::abort();
        cursor += size;
    }
}

// Received fields are never null, empty ones included.
static const uint8_t* nonNull(const uint8_t* bytes)
{
    static const uint8_t nothing = 0;
    return bytes ? bytes : &nothing;
}

// A certificate's keys lie within its first section; its identity names it.
static void readCertificate(const uint8_t* data, uint32_t size, PeerCertificate& certificate)
{
    if (!certificate.parse(data, size))
        return;
    const uint8_t* start = certificate.bytes().data();
    for (int32_t group : { 2, 5, 14 }) {
        uint32_t length = 0;
        const uint8_t* key = certificate.publicKey(group, &length);
        if (key && (key < start || key + length > start + certificate.firstSectionLength()))
            std::abort();
    }
    if (certificate.firstSectionLength() > size || certificate.commonGroup(&certificate, 2) > 14)
        std::abort();
    EndpointDiscriminator identity;
    const char* text = identity.fromCertificate(&certificate) ? identity.peerIdText() : nullptr;
    if (!text || std::strlen(text) != 64)
        std::abort();
}

// What a discriminator parses to encodes to bytes that parse to the same encoding.
static void readDiscriminator(const uint8_t* data, uint32_t size, const PeerCertificate& certificate)
{
    EndpointDiscriminator identity;
    if (!identity.parse(data, size))
        return;
    ByteBuffer once;
    ByteBuffer twice;
    EndpointDiscriminator again;
    if (!identity.encode(&once) || !again.parse(nonNull(once.data()), once.length()) || !again.encode(&twice) || !once.equals(&twice))
        std::abort();
    discriminatorMatchesCertificate(data, size, &certificate);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* end = data + size;
    uint64_t value;
    if (size_t read = vluDecode(data, &value, end)) {
        uint8_t again[kVluMaxSize];
        size_t written = vluEncode(value, again);
        if (written > read)
            std::abort();
    }
    readOptions(data, end);

    PeerCertificate certificate;
    readCertificate(nonNull(data), uint32_t(size), certificate);
    readDiscriminator(nonNull(data), uint32_t(size), certificate);
    readPacket(nonNull(data), uint32_t(size));
    readKeyComponents(nonNull(data), uint32_t(size));

    FlowMetadataCodec codec;
    FlowMetadata* metadata = nullptr;
    if (codec.decode(data, uint32_t(size), &metadata)) {
        uint8_t* bytes = nullptr;
        uint32_t length = 0;
        if (!codec.encode(metadata, &bytes, &length))
            std::abort();
        cryptoFree(bytes);
        codec.dispose(metadata);
    }

    NetAddress address;
    if (size_t read = address.decode(data, end)) {
        uint8_t wire[NetAddress::kWireSizeIPv6];
        char text[NetAddress::kTextSize];
        // The flags byte keeps only the family bit and the origin.
        if (address.encode(wire) != read || wire[0] != (data[0] & 0x83) || std::memcmp(wire + 1, data + 1, read - 1)
            || !address.toText(text, 0))
            std::abort();
    }

    std::string text(reinterpret_cast<const char*>(data), size);
    ByteBuffer buffer;
    buffer.appendFromHex(text.c_str());
    return 0;
}
