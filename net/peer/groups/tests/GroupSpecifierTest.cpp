/*
 * Feeds specifier texts to parseGroupSpecifier and checks what it accepts, which options it keeps
 * and which rights it grants. Many inputs are assembled by specifierOf from type and value pairs,
 * with hexOf turning bytes into text, while the reference rows come from an included table. The 00
 * separator matters throughout: options before it define the group and enter its ID, whereas
 * addresses, peers and proofs may also follow it. The last two tests cover the separate helpers
 * for peer-to-peer mode and group address text.
 */
#include "net/peer/crypto/Sha256.h"
#include "net/peer/groups/GroupSpecifier.h"
#include "net/peer/support/IndexList.h"
#include "net/peer/support/SortedSet.h"
#include "net/peer/support/Vlu.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace peer {
namespace {

std::string hexOf(const uint8_t* bytes, size_t n)
{
    RefPtr<ByteBuffer> text = makeRef<ByteBuffer>();
    text->appendHex(bytes, uint32_t(n));
    // The string takes its own copy of the characters before text releases the buffer on return.
    return std::string(reinterpret_cast<const char*>(text->data()), text->length());
}

// "G:" and the hex of the options, each a type and its value.
std::string specifierOf(const std::vector<std::pair<uint64_t, std::vector<uint8_t>>>& options, const std::string& tail = "")
{
    RefPtr<ByteBuffer> bytes = makeRef<ByteBuffer>();
    // appendOption works out the length itself, so this helper can produce wrong values but not
    // wrong lengths. Cases that need a wrong length are written as raw text.
    for (const auto& [type, value] : options)
        appendOption(type, value.data(), uint32_t(value.size()), bytes.get());
    // The tail is added as it is, so a caller supplies the separator. Options to go after it come
    // from a second specifierOf() call whose "G:" is dropped with substr(2).
    return "G:" + hexOf(bytes->data(), bytes->length()) + tail;
}

// One reference row: prefixLength and groupId fix how much of the text is hashed and the result in
// lower-case hex, and the two rights are those that the text's own proofs grant.
struct TableCase {
    const char* name;
    const char* text;
    uint32_t prefixLength;
    const char* groupId;
    bool mayPublish;
    bool mayPost;
};

const TableCase kTable[] = {
#include "GroupSpecifierTable.inc"
};

// Group IDs and rights against texts built and hashed by a script: the ID covers the text up to
// the separator exactly as written (so hex letter case matters, and authorizations after the
// separator change nothing), version 2 hashes twice, and passwords grant only with their proof.
TEST(GroupSpecifier, GroupIdsAndRightsMatchTheReference)
{
    for (const TableCase& c : kTable) {
        GroupSpecifier specifier;
        ASSERT_TRUE(parseGroupSpecifier(c.text, &specifier)) << c.name;
        EXPECT_EQ(specifier.hashedPrefixLength(), c.prefixLength) << c.name;
        uint8_t id[32];
        // The ID is a hash over the characters as written, so groupId() has to be given the same
        // text that was parsed.
        ASSERT_TRUE(specifier.groupId(c.text, id)) << c.name;
        EXPECT_EQ(hexOf(id, 32), c.groupId) << c.name;
        EXPECT_EQ(specifier.mayPublish(), c.mayPublish) << c.name;
        EXPECT_EQ(specifier.mayPost(), c.mayPost) << c.name;
    }
}

TEST(GroupSpecifier, RefusesWhatIsNotAWellFormedSpecifier)
{
    // One byte short of the 32 that a password hash takes.
    std::vector<uint8_t> shortHash(31, 7);
    struct Case {
        const char* what;
        std::string text;
    };
    // In 0501 the length asks for five bytes and one is left. In 0180 the type byte 80 announces a
    // further byte that the option does not have, and the version value 81 fails in the same way.
    // The port bytes 03 ff are 1023, refused on both sides of the separator because address
    // options are read on both. An IPv4 group and port take six bytes, so a seventh alone cannot
    // be a source address.
    const Case cases[] = {
        { "a lower-case prefix", "g:0100" },
        { "no prefix", "0100" },
        { "an empty text", "" },
        { "an odd hex digit count", "G:010" },
        { "a character that is not hex", "G:01zz" },
        { "an option running past the end", "G:0501" },
        { "a type that does not read", "G:0180" },
        { "version 3", specifierOf({ { 0x03, {} }, { 0x7f, { 3 } } }) },
        { "a version that does not read", specifierOf({ { 0x7f, { 0x81 } } }) },
        { "a multicast port of 1023", specifierOf({ { 0x0a, { 224, 0, 0, 255, 0x03, 0xff } } }) },
        { "a multicast address of 7 bytes", specifierOf({ { 0x0a, { 224, 0, 0, 255, 0x07, 0xd0, 1 } } }) },
        { "a multicast port of 1023 after the separator", specifierOf({ { 0x03, {} } }, "00" + specifierOf({ { 0x0a, { 224, 0, 0, 255, 0x03, 0xff } } }).substr(2)) },
        { "a publish hash of 31 bytes", specifierOf({ { 0x01, {} }, { 0x05, shortHash } }) },
        { "a posting hash of 31 bytes", specifierOf({ { 0x03, {} }, { 0x07, shortHash } }) },
    };
    for (const Case& c : cases) {
        GroupSpecifier specifier;
        EXPECT_FALSE(parseGroupSpecifier(c.text.c_str(), &specifier)) << c.what;
    }
    GroupSpecifier specifier;
    EXPECT_FALSE(parseGroupSpecifier(nullptr, &specifier));
    // A defining option after the separator is not read at all, so a bad one there does not
    // matter; a password hash after it neither.
    std::string defining = specifierOf({ { 0x03, {} } }) + "00";
    // The same 31-byte hash is refused when it stands before the separator, as the cases above
    // show.
    std::string ignored = defining + specifierOf({ { 0x05, shortHash }, { 0x7f, { 9 } } }).substr(2);
    EXPECT_TRUE(parseGroupSpecifier(ignored.c_str(), &specifier));
    // With the 7f option unread, the version stays at its default of 1.
    EXPECT_EQ(specifier.version(), 1u);
    EXPECT_FALSE(specifier.hasPublishPassword());
}

// A password option of exactly 32 bytes is all hash and no salt: it never grants, even for the
// proof whose digest it holds.
TEST(GroupSpecifier, APasswordWithoutSaltNeverGrants)
{
    const std::vector<uint8_t> proof = { 's', 'e', 'c', 'r', 'e', 't' };
    std::vector<uint8_t> hash(32);
    // The digest is taken over the proof alone, so a reader that merely compared hashes would
    // grant the right. The refusal below therefore has to come from the missing salt.
    ASSERT_TRUE(sha256OneShot(proof.data(), proof.size(), hash.data()));
    // 05 is the publish hash option, before the separator, and 15 is the proof for it, after the
    // separator.
    std::string text = specifierOf({ { 0x01, {} }, { 0x05, hash } }, "00" + specifierOf({ { 0x15, proof } }).substr(2));
    GroupSpecifier specifier;
    ASSERT_TRUE(parseGroupSpecifier(text.c_str(), &specifier));
    EXPECT_TRUE(specifier.hasPublishPassword());
    // The first 32 bytes of the option are the hash, which leaves nothing for the salt.
    EXPECT_EQ(specifier.publishSalt().length(), 0u);
    EXPECT_FALSE(specifier.mayPublish());
}

TEST(GroupSpecifier, CapabilitiesPeersDescriptorsAndAddresses)
{
    const std::vector<uint8_t> peerA(32, 0xaa);
    const std::vector<uint8_t> peerB(32, 0xbb);
    const std::vector<uint8_t> descriptor = { 0x21, 0x01, 0x00 };
    // Four address bytes and a big-endian port, 07 d0 = 2000. oneSource adds the four bytes of a
    // source address.
    const std::vector<uint8_t> anySource = { 239, 1, 2, 3, 0x07, 0xd0 };
    const std::vector<uint8_t> oneSource = { 239, 1, 2, 3, 0x07, 0xd0, 10, 0, 0, 1 };
    // Sixteen address bytes for ff0e::1 and then the port 04 00 = 1024, the first one above the
    // refused 1023.
    std::vector<uint8_t> ipv6(18, 0);
    ipv6[0] = 0xff;
    ipv6[1] = 0x0e;
    ipv6[15] = 1;
    ipv6[16] = 0x04;
    ipv6[17] = 0x00;
    // The descriptor stands here twice and peerA on both sides of the separator, yet each is kept
    // once, which gives the one descriptor and two peers expected below. The three addresses all
    // differ and all stay, the last of them read from after the separator.
    std::string text = specifierOf({ { 0x00, {} }, { 0x0c, {} }, { 0x0d, {} }, { 0x1b, {} }, { 0x21, descriptor }, { 0x21, descriptor },
                                       { 0x0b, peerA }, { 0x0a, anySource }, { 0x0a, oneSource } },
        "00" + specifierOf({ { 0x0b, peerB }, { 0x0b, peerA }, { 0x0a, ipv6 }, { 0x0c, {} } }).substr(2));
    GroupSpecifier specifier;
    ASSERT_TRUE(parseGroupSpecifier(text.c_str(), &specifier));
    // The flags are compared as a whole, so an extra flag fails the test just as a missing one
    // does.
    EXPECT_EQ(specifier.flags(),
        uint32_t(GroupSpecifier::Routing | GroupSpecifier::ServerChannel | GroupSpecifier::PeerToPeerDisabled
            | GroupSpecifier::IPMulticastMemberUpdates));
    EXPECT_EQ(specifier.bootstrapPeers().size(), 2);
    EXPECT_EQ(specifier.streamDescriptors().size(), 1);
    ASSERT_EQ(specifier.multicastAddresses().count(), 3);
    std::vector<MulticastAddressSpec*> specs;
    // The walk starts from kHead and ends at the first handle that is not positive. The raw
    // pointers take no reference, so specifier has to outlive specs.
    for (int32_t h = specifier.multicastAddresses().next(IndexList::kHead); h > 0; h = specifier.multicastAddresses().next(h))
        specs.push_back(static_cast<MulticastAddressSpec*>(static_cast<RefCounted*>(specifier.multicastAddresses().itemAt(h))));
    // The list keeps the order of the text, so index 0 is anySource, 1 is oneSource and 2 is the
    // IPv6 address.
    EXPECT_EQ(specs[0]->groupAddress().port(), 2000);
    EXPECT_EQ(specs[0]->sourceAddress(), nullptr);
    ASSERT_NE(specs[1]->sourceAddress(), nullptr);
    EXPECT_EQ(specs[1]->sourceAddress()->addressBytes()[0], 10);
    EXPECT_EQ(specs[2]->groupAddress().port(), 1024);
    EXPECT_EQ(specs[2]->groupAddress().addressLength(), 16u);
    // The same group address and port with and without a source are two specs; the one without
    // orders first.
    EXPECT_FALSE(specs[0]->equals(specs[1]));
    // Both directions are checked because sorting needs a strict order: two unequal specs must not
    // each come before the other.
    EXPECT_TRUE(MulticastAddressSpec::less(specs[0], specs[1]));
    EXPECT_FALSE(MulticastAddressSpec::less(specs[1], specs[0]));
    MulticastAddressSpec again;
    ASSERT_TRUE(parseMulticastAddress(oneSource.data(), uint32_t(oneSource.size()), &again));
    EXPECT_TRUE(again.equals(specs[1]));
    // Parsing assigns neither a registry handle nor a socket, so both are still -1.
    EXPECT_EQ(again.registryHandle(), -1);
    EXPECT_EQ(again.socketId(), -1);
}

TEST(GroupSpecifier, PeerToPeerMode)
{
    struct Case {
        const char* text;
        int mode;
    };
    // 2 means that option 0d stands before the separator, 1 that the text reads without it, and 0
    // that the text does not read. In 010300010d the 00 ends the part that counts before 0d is
    // reached. In 0100000501 the broken 0501 lies after the separator and does not matter, while
    // in G:0501 it gives 0.
    const Case cases[] = {
        { "G:010d", 2 },
        { "G:0100", 1 },
        { "G:010300010d", 1 },
        { "G:010d00", 2 },
        { "G:", 1 },
        { "G:0100000501", 1 },
        { "G:0501", 0 },
        { "g:010d", 0 },
        { "X:010d", 0 },
        { "G:01z", 0 },
        { "", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(groupspecPeerToPeerMode(c.text), c.mode) << c.text;
    EXPECT_EQ(groupspecPeerToPeerMode(nullptr), 0);
}

TEST(GroupSpecifier, GroupAddressTexts)
{
    struct Case {
        const char* text;
        bool parses;
        const char* bytes;
    };
    const std::string full(64, 'f');
    // Digits fill the address from the left and the rest is zero, so "1" gives a first byte of 10
    // and not a last byte of 01. Upper case reads like lower case, and an empty text gives the
    // zero address.
    const Case cases[] = {
        { "0123456789abcdefABCDEF", true, "0123456789abcdefabcdef000000000000000000000000000000000000000000" },
        { "1", true, "1000000000000000000000000000000000000000000000000000000000000000" },
        { "", true, "0000000000000000000000000000000000000000000000000000000000000000" },
        { "00ff", true, "00ff000000000000000000000000000000000000000000000000000000000000" },
        { "12g4", false, "" },
        { "12 4", false, "" },
    };
    for (const Case& c : cases) {
        Uint256 value;
        ASSERT_EQ(parseGroupAddressText(c.text, &value), c.parses) << c.text;
        if (!c.parses)
            continue;
        uint8_t bytes[32];
        value.getBytes(bytes);
        EXPECT_EQ(hexOf(bytes, 32), c.bytes) << c.text;
    }
    // Digits past the 64th are not read.
    Uint256 value;
    // The 64 digits of full come first, so the "zz" that would refuse a shorter text is not
    // reached.
    EXPECT_TRUE(parseGroupAddressText((full + "zz").c_str(), &value));
    EXPECT_FALSE(parseGroupAddressText(nullptr, &value));
}

} // namespace
} // namespace peer
