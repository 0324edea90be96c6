/*
 * Feeds certificates written as hex to PeerCertificate and checks what it reports: the bytes it
 * keeps, its name, its markers, its keys and the groups it supports. The included table supplies
 * the expected values, and each of its certificates is also turned into an EndpointDiscriminator
 * to compare the peer id. The group-choice cases pick table rows by index, so reordering the table
 * changes what they compare.
 */
#include "net/peer/crypto/PeerCertificate.h"

#include "PeerTestSupport.h"
#include "net/peer/crypto/EndpointDiscriminator.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace peer {
namespace {

using testing::fromHex;
using testing::parseHexInto;
using testing::toHex;

// A null name means the certificate carries none, while an empty string means a name that is
// present but empty. An entry of keys must be an empty string, not null, where there is no key,
// because the test dereferences it.
struct CertificateRow {
    const char* what;
    const char* certificate;
    uint32_t firstSectionLength;
    const char* name;
    // Value 1 expects the ancillary marker and 2 expects public keys; 4 << i lists the group at
    // index i, so 4, 8 and 16 go with groups 2, 5 and 14.
    uint8_t flags;
    const char* keys[3];
    const char* peerId;
};

const CertificateRow certificateRows[] = {
#include "CertificateTable.inc"
};

std::string keyOf(const PeerCertificate& certificate, int32_t group)
{
    uint32_t length = 0;
    const uint8_t* key = certificate.publicKey(group, &length);
    return key ? toHex(key, length) : "";
}

TEST(PeerCertificate, ReadsCertificatesOfTheTable)
{
    static const int32_t groups[] = { 2, 5, 14 };
    for (const CertificateRow& row : certificateRows) {
        SCOPED_TRACE(row.what);
        PeerCertificate certificate;
        ASSERT_TRUE(parseHexInto(certificate, row.certificate));
        EXPECT_EQ(toHex(certificate.bytes().data(), certificate.bytes().length()), row.certificate);
        EXPECT_EQ(certificate.firstSectionLength(), row.firstSectionLength);
        if (row.name) {
            ASSERT_TRUE(certificate.name());
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(certificate.name()->data())), row.name);
            // The stored length counts the terminating zero, so a name of six letters has length
            // 7.
            EXPECT_EQ(certificate.name()->length(), std::string(row.name).size() + 1);
        } else {
            EXPECT_FALSE(certificate.name());
        }
        EXPECT_EQ(certificate.hasAncillaryMarker(), bool(row.flags & 1));
        EXPECT_EQ(certificate.hasPublicKeys(), bool(row.flags & 2));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(keyOf(certificate, groups[i]), row.keys[i]) << groups[i];
            // With static keys a group is accepted by its key, else by its listing.
            bool supported = certificate.hasPublicKeys() ? *row.keys[i] : bool(row.flags & (4 << i));
            EXPECT_EQ(certificate.supportsGroup(groups[i]), supported) << groups[i];
        }
        EXPECT_FALSE(certificate.supportsGroup(3));
        // commonGroup returns -1 when nothing matches, so -1 must not pass as a supported group.
        EXPECT_FALSE(certificate.supportsGroup(-1));

        EndpointDiscriminator identity;
        ASSERT_TRUE(identity.fromCertificate(&certificate));
        ASSERT_TRUE(identity.peerIdText());
        EXPECT_EQ(std::string(identity.peerIdText()), row.peerId);
        EXPECT_EQ(bool(identity.ancillary()), bool(row.flags & 1));
        if (identity.ancillary())
            EXPECT_EQ(identity.ancillary()->length(), 0u);
        // A name that is present but empty leaves the identity without a name.
        EXPECT_EQ(bool(identity.name()), row.name && *row.name);
    }
}

TEST(PeerCertificate, RefusesLengthsPastTheEnd)
{
    struct Case {
        const char* certificate;
        bool group2Listed; // what was read before the fault stays
    };
    // In the second case 02 15 02 is a whole section of length 2 that lists group 2; the next
    // section also claims two bytes, but only one is left. The parse fails, yet group 2 stays
    // listed.
    static const Case cases[] = {
        { "05000102", false },
        { "0215020215", true },
        { "021502" "81", true },
        { "80", false },
        { "ffffffffff7f", false },
        { "8f8f8f8f8f8f8f8f8f8f8f01", false },
    };
    for (const Case& c : cases) {
        PeerCertificate certificate;
        EXPECT_FALSE(parseHexInto(certificate, c.certificate)) << c.certificate;
        EXPECT_EQ(certificate.supportsGroup(2), c.group2Listed) << c.certificate;
    }
    PeerCertificate certificate;
    EXPECT_FALSE(certificate.parse(nullptr, 0));
    EXPECT_FALSE(certificate.parseBuffer(nullptr));
}

TEST(PeerCertificate, ParsingAgainStartsAfresh)
{
    PeerCertificate certificate;
    ASSERT_TRUE(parseHexInto(certificate, "0700736572766572010a02150e"));
    ASSERT_TRUE(certificate.name());
    // The first section length includes its own length byte: 02 plus two bytes gives 3. Nothing of
    // the earlier name, marker or group 14 may survive the second parse.
    ASSERT_TRUE(parseHexInto(certificate, "021d02"));
    EXPECT_FALSE(certificate.name());
    EXPECT_FALSE(certificate.hasAncillaryMarker());
    EXPECT_FALSE(certificate.supportsGroup(14));
    EXPECT_EQ(certificate.firstSectionLength(), 3u);
}

TEST(PeerCertificate, ChoosesACommonGroup)
{
    const std::string listed2And14 = "02150202150e";
    const std::string keys5And14 = certificateRows[5].certificate;
    const std::string keyOf2 = certificateRows[1].certificate;
    const std::string listedAll = certificateRows[3].certificate;
    struct Case {
        std::string near;
        std::string far;
        int32_t preferred;
        int32_t group;
    };
    // The preferred group wins when both ends support it, otherwise the highest one they share.
    // With 2 and 14 against all three, preferring 5 gives 14, because the near end lacks 5. An
    // empty certificate parses but shares nothing.
    const Case cases[] = {
        { listed2And14, keys5And14, 2, 14 },
        { listed2And14, listedAll, 2, 2 },
        { listed2And14, listedAll, 5, 14 },
        { listedAll, keys5And14, 5, 5 },
        { listedAll, keys5And14, 7, 14 },
        { listedAll, keyOf2, 14, 2 },
        { keys5And14, keyOf2, 2, -1 },
        { "021d02", listedAll, 2, -1 },
        { "", listedAll, 2, -1 },
    };
    for (const Case& c : cases) {
        PeerCertificate near, far;
        ASSERT_TRUE(parseHexInto(near, c.near));
        ASSERT_TRUE(parseHexInto(far, c.far));
        EXPECT_EQ(near.commonGroup(&far, c.preferred), c.group) << c.near << " / " << c.far << " preferring " << c.preferred;
        EXPECT_EQ(far.commonGroup(&near, c.preferred), c.group) << "either way";
    }
    PeerCertificate any;
    EXPECT_EQ(any.commonGroup(nullptr, 2), -1);
}

} // namespace
} // namespace peer
