// A group's IP multicast datagrams: sealed and opened as OpenSSL does the same steps, the
// lengths and trailers that are dropped, and the options read from them.

#include "net/peer/groups/MulticastDatagram.h"
#include "net/peer/tests/MulticastDatagramReference.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace peer {
namespace {

const std::string kPrefix = "G:0101010c0e1a6e6577732d726f6f6d";

struct KeyedCipher {
    testing::ReferenceMulticastKeys keys { testing::referenceMulticastKeys(kPrefix) };
    MulticastDatagramCipher cipher;
    KeyedCipher()
    {
        EXPECT_TRUE(cipher.setKeys(keys.digest, reinterpret_cast<const uint8_t*>(kPrefix.data()), uint32_t(kPrefix.size())));
    }
};

std::vector<uint8_t> peerIdBytes()
{
    std::vector<uint8_t> id(32);
    for (size_t i = 0; i < id.size(); ++i)
        id[i] = uint8_t(0xa0 + i);
    return id;
}

TEST(MulticastDatagram, AnAnnouncementSealsAsOpenSSLReadsIt)
{
    KeyedCipher keyed;
    std::vector<uint8_t> id = peerIdBytes();
    std::vector<uint8_t> plaintext = multicastAnnouncement(id.data(), uint32_t(id.size()), true);
    // Option 0x1a with the 32-byte peer ID, then the empty option 0x2a asking for answers.
    std::vector<uint8_t> expected = { 0x21, 0x1a };
    expected.insert(expected.end(), id.begin(), id.end());
    expected.insert(expected.end(), { 0x01, 0x2a });
    ASSERT_EQ(plaintext, expected);
    EXPECT_EQ(multicastAnnouncement(id.data(), uint32_t(id.size()), false).size(), 34u);

    std::vector<uint8_t> datagram;
    ASSERT_TRUE(keyed.cipher.seal(plaintext.data(), uint32_t(plaintext.size()), datagram));
    // 36 bytes padded to 48, and the trailer.
    ASSERT_EQ(datagram.size(), 56u);
    std::vector<uint8_t> padded = expected;
    padded.resize(48, 0);
    EXPECT_EQ(testing::referenceOpen(keyed.keys, datagram), padded);
    EXPECT_EQ(datagram, testing::referenceSeal(keyed.keys, expected));

    // And back: what OpenSSL seals opens here, padding and all.
    std::vector<uint8_t> opened;
    ASSERT_TRUE(keyed.cipher.open(datagram.data(), uint32_t(datagram.size()), opened));
    EXPECT_EQ(opened, padded);
    MulticastDatagramContents contents;
    readMulticastDatagram(opened.data(), uint32_t(opened.size()), &contents);
    ASSERT_EQ(contents.announcedPeers.size(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(contents.announcedPeers[0].bytes, contents.announcedPeers[0].bytes + 32), id);
    EXPECT_TRUE(contents.answerRequested);
}

TEST(MulticastDatagram, LengthsAndTrailersThatAreDropped)
{
    KeyedCipher keyed;
    struct Case {
        const char* what;
        size_t length;
        bool opens;
    };
    const Case cases[] = {
        { "the trailer alone", 8, true },
        { "one block and the trailer", 24, true },
        { "a byte short", 23, false },
        { "a byte over", 25, false },
        { "shorter than the trailer", 7, false },
        { "the longest", 8184, true },
        { "past the longest", 8200, false },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> plaintext(c.length >= 8 ? (c.length - 8) / 16 * 16 : 0, 0);
        std::vector<uint8_t> datagram = testing::referenceSeal(keyed.keys, plaintext);
        datagram.resize(c.length, 0);
        if (c.length >= 8 && (c.length - 8) % 16 == 0) {
            // A well-formed length gets its right trailer back.
            std::vector<uint8_t> trailer = testing::referenceTrailer(keyed.keys, datagram.data(), c.length - 8);
            std::copy(trailer.begin(), trailer.end(), datagram.end() - 8);
        }
        std::vector<uint8_t> opened;
        EXPECT_EQ(keyed.cipher.open(datagram.data(), uint32_t(datagram.size()), opened), c.opens) << c.what;
    }
    // A bit changed anywhere, or another group's keys, and the trailer no longer matches.
    std::vector<uint8_t> id = peerIdBytes();
    std::vector<uint8_t> good = testing::referenceSeal(keyed.keys, multicastAnnouncement(id.data(), 32, false));
    for (size_t at : { size_t(0), size_t(20), good.size() - 1 }) {
        std::vector<uint8_t> changed = good;
        changed[at] ^= 0x10;
        std::vector<uint8_t> opened;
        EXPECT_FALSE(keyed.cipher.open(changed.data(), uint32_t(changed.size()), opened)) << at;
    }
    testing::ReferenceMulticastKeys other = testing::referenceMulticastKeys(kPrefix + "00");
    std::vector<uint8_t> foreign = testing::referenceSeal(other, multicastAnnouncement(id.data(), 32, false));
    std::vector<uint8_t> opened;
    EXPECT_FALSE(keyed.cipher.open(foreign.data(), uint32_t(foreign.size()), opened));
    // Without keys nothing seals or opens.
    MulticastDatagramCipher unkeyed;
    EXPECT_FALSE(unkeyed.open(good.data(), uint32_t(good.size()), opened));
    EXPECT_FALSE(unkeyed.seal(id.data(), 32, opened));
    // Nothing seals past the longest datagram: 511 blocks and the trailer.
    std::vector<uint8_t> large(8177, 1);
    EXPECT_FALSE(keyed.cipher.seal(large.data(), uint32_t(large.size()), opened));
    EXPECT_TRUE(keyed.cipher.seal(large.data(), 8176, opened));
    EXPECT_EQ(opened.size(), 8184u);
}

TEST(MulticastDatagram, OptionsAreReadUpToTheFirstMalformedOne)
{
    // Stream ID 0xaa then 0xbb (the last counts), two fragments, an unknown option, a peer to
    // connect to, a descriptor, the answer request, zero padding; then an option whose length
    // runs past the end, after which nothing counts.
    const std::vector<uint8_t> options = {
        0x02, 0x01, 0xaa, //
        0x03, 0x0d, 0x10, 0x11, //
        0x02, 0x01, 0xbb, //
        0x02, 0x0d, 0x12, //
        0x02, 0x77, 0x00, //
        0x03, 0x1b, 0x01, 0x02, //
        0x02, 0x21, 0x05, //
        0x01, 0x2a, //
        0x00, 0x00, //
        0x09, 0x1a, 0x01, //
    };
    MulticastDatagramContents contents;
    readMulticastDatagram(options.data(), uint32_t(options.size()), &contents);
    ASSERT_TRUE(contents.hasStreamId);
    ASSERT_EQ(contents.streamId.length, 1u);
    EXPECT_EQ(contents.streamId.bytes[0], 0xbb);
    ASSERT_EQ(contents.fragments.size(), 2u);
    EXPECT_EQ(contents.fragments[0].length, 2u);
    EXPECT_EQ(contents.fragments[1].bytes[0], 0x12);
    ASSERT_EQ(contents.peersToConnect.size(), 1u);
    EXPECT_EQ(contents.peersToConnect[0].length, 2u);
    EXPECT_EQ(contents.streamDescriptors.size(), 1u);
    EXPECT_TRUE(contents.answerRequested);
    EXPECT_TRUE(contents.announcedPeers.empty());

    // Fragments without a stream ID stay fragments without one (the receiver drops them).
    const std::vector<uint8_t> orphan = { 0x02, 0x0d, 0x01 };
    MulticastDatagramContents orphaned;
    readMulticastDatagram(orphan.data(), uint32_t(orphan.size()), &orphaned);
    EXPECT_FALSE(orphaned.hasStreamId);
    EXPECT_EQ(orphaned.fragments.size(), 1u);
}

} // namespace
} // namespace peer
