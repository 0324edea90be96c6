/*
 * Checks how an endpoint discriminator is encoded, parsed, turned into peer ID text and matched
 * against certificates. Its wire form is a run of options, each a length, a type and a value,
 * where the length counts the type as well: type 0f holds the peer ID, 00 the name and 0a the
 * ancillary data. The helpers render results as hex, keeping an absent field apart from an empty
 * one. The matching test derives its peer IDs from parsed certificates, so it relies on the
 * parsing and conversion that the other tests cover.
 */
#include "net/peer/crypto/EndpointDiscriminator.h"

#include "PeerTestSupport.h"
#include "net/peer/crypto/PeerCertificate.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace peer {
namespace {

using testing::fromHex;
using testing::parseHexInto;
using testing::toHex;

// A refusal gives a word that is not hex, because the empty string is already the valid encoding
// of an identity with no fields.
std::string encodedHex(const EndpointDiscriminator& identity)
{
    ByteBuffer out;
    if (!identity.encode(&out))
        return "refused";
    return toHex(out.data(), out.length());
}

// "none" means no buffer at all; a field that is present but empty gives "".
std::string hexOf(const ByteBuffer* buffer)
{
    return buffer ? toHex(buffer->data(), buffer->length()) : "none";
}

const std::string peerIdHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

TEST(EndpointDiscriminator, EncodesPresentFieldsInOrder)
{
    std::vector<uint8_t> peerId = fromHex(peerIdHex);
    EndpointDiscriminator identity;
    EXPECT_EQ(encodedHex(identity), "");
    ASSERT_TRUE(identity.setAncillary("rtmfp://h", 9));
    ASSERT_TRUE(identity.setName("ab"));
    ASSERT_TRUE(identity.setPeerId(peerId.data(), uint32_t(peerId.size())));
    // The fields were set in reverse, yet come out as peer ID, name, ancillary. 0x21 is 33: one
    // type byte and 32 bytes of ID. The name "ab" takes length 3, and the 9 ancillary characters
    // take length 0x0a.
    const std::string all = "210f" + peerIdHex + "03006162" + "0a0a72746d66703a2f2f68";
    EXPECT_EQ(encodedHex(identity), all);

    EndpointDiscriminator back;
    ASSERT_TRUE(parseHexInto(back, all));
    EXPECT_EQ(hexOf(back.peerId()), peerIdHex);
    // The stored name ends in a zero byte that the encoding leaves out.
    EXPECT_EQ(hexOf(back.name()), "616200");
    EXPECT_EQ(hexOf(back.ancillary()), "72746d66703a2f2f68");
    EXPECT_EQ(encodedHex(back), all);

    EndpointDiscriminator onlyName;
    ASSERT_TRUE(onlyName.setName("ab"));
    EXPECT_EQ(encodedHex(onlyName), "03006162");
    // A null name removes the field, whereas empty ancillary data stays present and encodes as a
    // bare type, 010a.
    ASSERT_TRUE(onlyName.setName(nullptr));
    ASSERT_TRUE(onlyName.setAncillary("", 0));
    EXPECT_EQ(encodedHex(onlyName), "010a");
    EXPECT_FALSE(onlyName.encode(nullptr));

    // A bounded buffer without room keeps what it held.
    uint8_t memory[8] = { 0x55 };
    ByteBuffer small(memory, 1, ByteBuffer::UseInPlace | ByteBuffer::Bounded);
    EXPECT_FALSE(identity.encode(&small));
    EXPECT_EQ(small.length(), 1u);
}

TEST(EndpointDiscriminator, ParsesOptions)
{
    struct Case {
        const char* bytes;
        bool parsed;
        const char* peerId;
        const char* name;
        const char* ancillary;
    };
    // A zero length and the unknown type 7f are passed over, and of two names the last wins.
    // 0a0a6868 promises 10 bytes but has 3, so it fails. A name read before a cut-off length stays
    // set although the parse fails, while an option holding only the unfinished type 80 is
    // ignored.
    static const Case cases[] = {
        { "", true, "none", "none", "none" },
        { "150f000102030405060708090a0b0c0d0e0f10111213", true, "000102030405060708090a0b0c0d0e0f10111213", "none", "none" },
        { "00" "010f" "0100" "010a", true, "", "00", "" },
        { "047f616263" "0200ff" "00", true, "none", "ff00", "none" },
        { "03006162" "03006364", true, "none", "636400", "none" },
        { "0a0a6868", false, "none", "none", "none" },
        { "03006162" "80", false, "none", "616200", "none" },
        { "0180", true, "none", "none", "none" },
    };
    for (const Case& c : cases) {
        EndpointDiscriminator identity;
        // Old ancillary data is set first to show that parsing clears earlier fields, even when it
        // fails.
        ASSERT_TRUE(identity.setAncillary("old", 3));
        EXPECT_EQ(parseHexInto(identity, c.bytes), c.parsed) << c.bytes;
        EXPECT_EQ(hexOf(identity.peerId()), c.peerId) << c.bytes;
        EXPECT_EQ(hexOf(identity.name()), c.name) << c.bytes;
        EXPECT_EQ(hexOf(identity.ancillary()), c.ancillary) << c.bytes;
    }
    EndpointDiscriminator identity;
    EXPECT_FALSE(identity.parse(nullptr, 0));
}

TEST(EndpointDiscriminator, CachesThePeerIdText)
{
    PeerCertificate certificate;
    ASSERT_TRUE(parseHexInto(certificate, "02150202150e"));
    EndpointDiscriminator identity;
    EXPECT_FALSE(identity.peerIdText());
    EXPECT_FALSE(identity.fromCertificate(nullptr));
    ASSERT_TRUE(identity.fromCertificate(&certificate));
    const char* text = identity.peerIdText();
    ASSERT_TRUE(text);
    EXPECT_EQ(std::string(text).size(), 64u);
    // Both sides are char pointers, so this compares addresses, not text: the second call must
    // return the same cached string.
    EXPECT_EQ(identity.peerIdText(), text) << "made once";

    std::vector<uint8_t> peerId = fromHex(peerIdHex);
    // Replacing the peer ID must also discard the cached text, or the old certificate's digits
    // would come back here.
    ASSERT_TRUE(identity.setPeerId(peerId.data(), uint32_t(peerId.size())));
    EXPECT_EQ(std::string(identity.peerIdText()), peerIdHex);
    ByteBuffer copy(peerId.data(), 4, 0);
    ASSERT_TRUE(identity.setPeerIdBuffer(&copy));
    EXPECT_EQ(std::string(identity.peerIdText()), "00010203");
    ASSERT_TRUE(identity.setPeerIdBuffer(nullptr));
    EXPECT_FALSE(identity.peerId());
    EXPECT_FALSE(identity.peerIdText());
}

TEST(EndpointDiscriminator, MatchesCertificates)
{
    // "server" with the ancillary marker; "server" without it; no name, marker only; static key.
    const std::string namedWithMarker = "0700736572766572010a02150e";
    const std::string namedPlain = "070073657276657202150e";
    const std::string markerOnly = "010a02150e";
    const std::string unnamed = "02150e";
    // Builds the peer ID option a certificate's owner would have; the fixed 21 prefix is right
    // only for a 32-byte ID.
    auto peerIdOption = [](const std::string& certificate) {
        PeerCertificate parsed;
        parseHexInto(parsed, certificate);
        EndpointDiscriminator identity;
        identity.fromCertificate(&parsed);
        return "210f" + hexOf(identity.peerId());
    };
    struct Case {
        std::string identity;
        std::string certificate;
        bool matches;
    };
    // Without a peer ID, each field the identity names must be in the certificate, but extra ones
    // there do no harm: "server" alone matches with or without the marker, while "server" plus
    // marker needs both. An empty identity matches nothing. A name with an explicit trailing zero
    // is refused, and so is a fitting name followed by a truncated option.
    const Case cases[] = {
        { peerIdOption(unnamed), unnamed, true },
        { peerIdOption(unnamed), namedPlain, false },
        // The peer ID decides alone when present.
        { peerIdOption(namedPlain) + "0700626f67757321", namedPlain, true },
        { "0f0f" + peerIdHex.substr(0, 28), unnamed, false },
        { "080073657276657200", namedPlain, false },
        { "0700736572766572", namedPlain, true },
        { "0700736572766572", namedWithMarker, true },
        { "0700736572766572010a", namedPlain, false },
        { "0700736572766572010a", namedWithMarker, true },
        { "0700736572766573", namedPlain, false },
        { "0700736572766572", unnamed, false },
        { "010a", markerOnly, true },
        { "010a", namedWithMarker, true },
        { "010a", unnamed, false },
        { "", markerOnly, false },
        { "0700736572766572" "09", namedPlain, false },
    };
    for (const Case& c : cases) {
        PeerCertificate certificate;
        ASSERT_TRUE(parseHexInto(certificate, c.certificate));
        std::vector<uint8_t> bytes = fromHex(c.identity);
        // An empty vector may return a null data pointer, which is tested separately below, so the
        // empty identity borrows the address of a real byte and keeps length 0.
        static const uint8_t nothing = 0;
        EXPECT_EQ(discriminatorMatchesCertificate(bytes.empty() ? &nothing : bytes.data(), uint32_t(bytes.size()), &certificate), c.matches)
            << c.identity << " against " << c.certificate;
    }
    PeerCertificate certificate;
    EXPECT_FALSE(discriminatorMatchesCertificate(nullptr, 0, &certificate));
    EXPECT_FALSE(discriminatorMatchesCertificate(reinterpret_cast<const uint8_t*>(""), 0, nullptr));
}

} // namespace
} // namespace peer
