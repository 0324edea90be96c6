/*
 * Checks the text that a GroupSpecifierBuilder produces at three levels: single hex numbers and
 * options, whole specifiers against table rows, and a round trip through parseGroupSpecifier. A
 * text is "G:", then length-prefixed hex options that define the group, then a 00 separator, then
 * addresses, peers and, when asked for, authorizations. The table tests take their rows from
 * GroupSpecifierBuilderCases.h, while the smaller cases spell out their expected hex in place.
 */
#include "net/peer/groups/GroupSpecifierBuilder.h"
#include "net/peer/groups/GroupSpecifier.h"
#include "net/peer/groups/tests/GroupSpecifierBuilderCases.h"
#include "net/peer/support/IndexList.h"
#include "net/peer/support/SortedSet.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace peer {
namespace {

using Flag = GroupSpecifierBuilder::Flag;
using PasswordKind = GroupSpecifierBuilder::PasswordKind;

using peer::testing::BuilderAddressCase;
using peer::testing::BuilderTextCase;

GroupspecPort builderPortOf(bool given, double number)
{
    // Only a given port other than 0 sets the second member, so (true, 0) becomes { true, false, 0
    // } and (true, 80) becomes { true, true, 80 }. The IPv6 case that passes port 0 beside ":80"
    // depends on that difference.
    return { given, given && number != 0, number };
}

TEST(GroupSpecifierBuilder, NumbersAndOptionsAreWrittenAsLowerCaseHex)
{
    struct Case {
        uint64_t value;
        const char* hex;
    };
    // Seven bits go into each byte, highest group first, and each byte but the last carries 0x80.
    // So 200 is 1 * 128 + 72, written 81 48, and 16384 is 128 * 128, the first value to need three
    // bytes.
    const Case vlus[] = { { 0, "00" }, { 127, "7f" }, { 128, "8100" }, { 200, "8148" }, { 16384, "818000" } };
    for (const Case& c : vlus)
        EXPECT_EQ(groupspecVlu(c.value), c.hex) << c.value;
    // The length counts the type byte as well as the value: the single byte 61 gives length 02,
    // and an empty value still gives 01. The long case below has 254 hex digits, which are 127
    // bytes, and the type makes 128.
    EXPECT_EQ(groupspecOption(0x0e, "61"), "020e61");
    EXPECT_EQ(groupspecOption(0x7f, groupspecVlu(2)), "027f02");
    EXPECT_EQ(groupspecOption(0x00, ""), "0100");
    // A body of 128 bytes takes a two-byte length.
    EXPECT_EQ(groupspecOption(0x0b, std::string(254, 'a')).substr(0, 6), "81000b");
    // The zero byte has to come out as two digits, or the bytes after it would shift.
    const uint8_t bytes[] = { 0x00, 0xab, 0xff };
    EXPECT_EQ(groupspecHex(bytes, sizeof bytes), "00abff");
}

TEST(GroupSpecifierBuilder, TextsMatchTheTableWrittenWithHashlib)
{
    for (const BuilderTextCase& c : peer::testing::builderTextCases()) {
        GroupSpecifierBuilder builder(c.name, c.contentVersion);
        for (Flag flag : c.flags)
            builder.setFlag(flag, true);
        // A null in the row means no password or salt at all, and the builder is told so by a null
        // pointer. The strings give the other rows something to point at; the "" made for a null
        // is not passed on.
        std::string publish = c.publishPassword ? c.publishPassword : "";
        std::string publishSalt = c.publishSalt ? c.publishSalt : "";
        std::string posting = c.postingPassword ? c.postingPassword : "";
        std::string postingSalt = c.postingSalt ? c.postingSalt : "";
        builder.setPassword(
            PasswordKind::Publish, c.publishPassword ? &publish : nullptr, c.publishSalt ? &publishSalt : nullptr);
        builder.setPassword(
            PasswordKind::Posting, c.postingPassword ? &posting : nullptr, c.postingSalt ? &postingSalt : nullptr);
        // A row can ask for 0 explicitly, so only a negative value leaves the minimum version
        // untouched.
        if (c.minVersion >= 0)
            builder.setMinVersion(c.minVersion);
        EXPECT_EQ(builder.withoutAuthorizations(), c.without) << c.name;
        EXPECT_EQ(builder.withAuthorizations(), c.with) << c.name;
        // Writing both texts must leave the flags as they were set.
        for (Flag flag : c.flags)
            EXPECT_TRUE(builder.flag(flag)) << c.name;
    }
}

TEST(GroupSpecifierBuilder, MulticastAddressesMatchInetPton)
{
    for (const BuilderAddressCase& c : peer::testing::builderAddressCases()) {
        std::string source = c.source ? c.source : "";
        GroupspecTextResult result
            = groupspecIPMulticastOption(c.address, builderPortOf(c.portGiven, c.port), c.source ? &source : nullptr);
        // The hex is compared on refused rows too, so a row also fixes what the result holds
        // beside its error.
        EXPECT_EQ(result.error, c.error) << c.address;
        EXPECT_EQ(result.hex, c.option) << c.address;
    }
}

TEST(GroupSpecifierBuilder, IPv6TextsFollowTheirTokenRules)
{
    struct Case {
        const char* address;
        bool portGiven;
        double port;
        GroupspecTextError error;
    };
    const GroupspecTextError ok = GroupspecTextError::None;
    const GroupspecTextError argument = GroupspecTextError::Argument;
    const GroupspecTextError range = GroupspecTextError::Range;
    // The kind of error depends on what is wrong: numbers too large, too many groups or a second
    // "::" give Range, while a missing or doubled port and a misplaced quad give Argument.
    const Case cases[] = {
        { "ff0e::1", false, 0, argument }, // an IPv6 address needs a port
        { "[ff0e::1]:80", true, 80, argument }, // ...but only one
        { "[ff0e::1]:80", true, 0, ok }, // a port of 0 counts as none given
        { "[ff0e::1::2]:80", false, 0, range }, // two "::"
        { "[ff0e::10000]:80", false, 0, range }, // a group above ffff
        { "[ff0e::100000000]:80", false, 0, range }, // ...however long
        { "[1:2:3:4:5:6:7:8:9]:80", false, 0, range }, // more than eight groups
        { "[1:2:3:4:5:1.2.3.4]:80", false, 0, argument }, // a quad after five groups
        { "[1.2.3.4]:80", false, 0, argument }, // a quad before any colon
        { "[::1]:80:81", false, 0, argument }, // a second port
        { "!!!", true, 80, argument }, // no tokens
    };
    for (const Case& c : cases)
        EXPECT_EQ(groupspecIPv6Hex(c.address, builderPortOf(c.portGiven, c.port)).error, c.error) << c.address;
}

TEST(GroupSpecifierBuilder, ARefusedAddressAddsNothing)
{
    GroupSpecifierBuilder builder("a", 17);
    EXPECT_EQ(builder.addIPMulticastAddress("300.1.1.1:80", {}, nullptr), GroupspecTextError::Range);
    EXPECT_EQ(builder.addIPMulticastAddress("abc", {}, nullptr), GroupspecTextError::InvalidAddress);
    // 020e61 is the option for the name "a" and 00 is the separator. Both refusals must leave
    // exactly this text, so that a builder stays usable after an error.
    EXPECT_EQ(builder.withoutAuthorizations(), "G:020e6100");
    EXPECT_EQ(builder.addIPMulticastAddress("224.0.0.255:30000", {}, nullptr), GroupspecTextError::None);
    // The address goes after the separator and so does not change the group ID. Length 07 counts
    // the type 0a, the four address bytes e0 00 00 ff and the port, 30000 = 0x7530.
    EXPECT_EQ(builder.withoutAuthorizations(), "G:020e6100070ae00000ff7530");
}

// What the builder writes, the engine's reader takes: capabilities, passwords proved by the
// authorizations, addresses and peers after the separator.
TEST(GroupSpecifierBuilder, TheEnginesReaderTakesWhatItWrites)
{
    GroupSpecifierBuilder builder("bench", 30);
    builder.setFlag(Flag::Multicast, true);
    builder.setFlag(Flag::Posting, true);
    builder.setFlag(Flag::Routing, true);
    std::string publish = "publish secret";
    std::string posting = "post secret";
    std::string salt = "pepper";
    builder.setPassword(PasswordKind::Publish, &publish, &salt);
    // This salt holds a two-byte UTF-8 character. The posting right checked below is granted only
    // if the builder and the reader hash the same bytes.
    std::string postingSalt = "s\xc3\xa4lt";
    builder.setPassword(PasswordKind::Posting, &posting, &postingSalt);
    EXPECT_EQ(builder.addIPMulticastAddress("239.1.2.3:30000", {}, nullptr), GroupspecTextError::None);
    EXPECT_EQ(builder.addIPMulticastAddress("[ff0e::1]:30001", {}, nullptr), GroupspecTextError::None);
    builder.addBootstrapPeer(std::string(64, 'a'));
    // The bytes not listed are zero. A fixed value keeps the specifier the same on every run,
    // which makeUnique() would not.
    const uint8_t unique[32] = { 1, 2, 3 };
    builder.setUniqueBytes(unique, sizeof unique);

    GroupSpecifier member;
    // ASSERT ends the test here on failure, because the checks below would otherwise read a
    // specifier that was not filled in.
    ASSERT_TRUE(parseGroupSpecifier(builder.withAuthorizations().c_str(), &member));
    EXPECT_EQ(member.version(), 2u);
    EXPECT_TRUE(member.has(GroupSpecifier::Multicast));
    EXPECT_TRUE(member.has(GroupSpecifier::Posting));
    EXPECT_TRUE(member.has(GroupSpecifier::Routing));
    EXPECT_FALSE(member.has(GroupSpecifier::ObjectReplication));
    EXPECT_TRUE(member.hasPublishPassword());
    EXPECT_TRUE(member.hasPostingPassword());
    EXPECT_TRUE(member.mayPublish());
    EXPECT_TRUE(member.mayPost());
    EXPECT_EQ(member.multicastAddresses().count(), 2);
    EXPECT_EQ(member.bootstrapPeers().size(), 1);

    // Without the authorizations the hashes remain, and so the member may do neither.
    GroupSpecifier outsider;
    ASSERT_TRUE(parseGroupSpecifier(builder.withoutAuthorizations().c_str(), &outsider));
    EXPECT_TRUE(outsider.hasPublishPassword());
    EXPECT_FALSE(outsider.mayPublish());
    EXPECT_FALSE(outsider.mayPost());
    // Both name the same group.
    uint8_t memberId[32];
    uint8_t outsiderId[32];
    // The two texts differ only after the separator, which the hash does not cover. Each specifier
    // is given the text it was parsed from.
    ASSERT_TRUE(member.groupId(builder.withAuthorizations().c_str(), memberId));
    ASSERT_TRUE(outsider.groupId(builder.withoutAuthorizations().c_str(), outsiderId));
    EXPECT_EQ(std::string(memberId, memberId + 32), std::string(outsiderId, outsiderId + 32));
}

TEST(GroupSpecifierBuilder, UniqueSuffixesDifferAndReplaceEachOther)
{
    // Both builders have the same name and content version, so a difference between their texts
    // can come only from makeUnique().
    GroupSpecifierBuilder first("a", 17);
    GroupSpecifierBuilder second("a", 17);
    ASSERT_TRUE(first.makeUnique());
    ASSERT_TRUE(second.makeUnique());
    std::string text = first.withoutAuthorizations();
    EXPECT_NE(text, second.withoutAuthorizations());
    // "G:", the name, one option of 32 bytes (length 0x21, type 0e), the separator.
    EXPECT_EQ(text.size(), 2 + 6 + 4 + 64 + 2);
    // The name option ends at character 8: two for "G:" and six for 020e61. Length 0x21 is 33, the
    // type byte and 32 unique bytes.
    EXPECT_EQ(text.substr(8, 4), "210e");
    // A second call has to replace the option; appending another would grow the text from 78
    // characters to 146.
    ASSERT_TRUE(first.makeUnique());
    EXPECT_EQ(first.withoutAuthorizations().size(), text.size());
}

TEST(GroupSpecifierBuilder, PasswordsAppearOnlyAsAuthorizations)
{
    GroupSpecifierBuilder builder("a", 17);
    std::string password = "hunter2";
    builder.setPassword(PasswordKind::Posting, &password, nullptr);
    std::string passwordHex = groupspecHex(password.data(), password.size());
    // The search covers the hex form, since that is how the password would appear in a specifier.
    EXPECT_EQ(builder.withoutAuthorizations().find(passwordHex), std::string::npos);
    // "hunter2" is seven bytes and the type 17 makes eight, hence the length 08.
    EXPECT_EQ(builder.authorizations(), "0817" + passwordHex);
    EXPECT_EQ(GroupSpecifierBuilder::encodeAuthorization(PasswordKind::Posting, password), builder.authorizations());
    // An empty password drops both options.
    std::string empty;
    // The hash goes along with the authorization, so the text ends at the separator as if no
    // password had ever been set.
    builder.setPassword(PasswordKind::Posting, &empty, nullptr);
    EXPECT_EQ(builder.withAuthorizations(), "G:020e6100");
}

} // namespace
} // namespace peer
