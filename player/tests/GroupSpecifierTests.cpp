// GroupSpecifier as scripts use it: the texts of the table written with Python's hashlib and
// inet_pton (net/peer/groups/tests/make_group_specifier_builder_table.py), the errors of its
// checks, the class's encoders, unique suffixes, and passwords kept out of toString.

#include "movie/ScriptPlayer.h"
#include "net/peer/groups/GroupSpecifier.h"
#include "net/peer/groups/GroupSpecifierBuilder.h"
#include "net/peer/groups/tests/GroupSpecifierBuilderCases.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerToplevel.h"
#include "player/security/SecurityContext.h"
#include "player/tests/ScriptCallTest.h"
#include "vm/core/ClassClosure.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using pondrak::Atom;
using Flag = peer::GroupSpecifierBuilder::Flag;
using peer::GroupspecTextError;

using peer::testing::BuilderAddressCase;
using peer::testing::BuilderTextCase;

const char* groupspecFlagProperty(Flag flag)
{
    switch (flag) {
    case Flag::Routing:
        return "routingEnabled";
    case Flag::Multicast:
        return "multicastEnabled";
    case Flag::ObjectReplication:
        return "objectReplicationEnabled";
    case Flag::Posting:
        return "postingEnabled";
    case Flag::ServerChannel:
        return "serverChannelEnabled";
    case Flag::PeerToPeerDisabled:
        return "peerToPeerDisabled";
    case Flag::IPMulticastMemberUpdates:
        return "ipMulticastMemberUpdatesEnabled";
    }
    return "";
}

// A root movie gives the calls a security context, whose content version picks the first
// specifier version.
class ScriptGroupSpecifiers : public ScriptCallTest {
protected:
    void SetUp() override
    {
        ScriptCallTest::SetUp();
        context.player = player;
        context.bytecode = core;
        movie = std::make_unique<movie::ScriptPlayer>(&context);
        movie->setRoot(true);
        movie->setRequestUrl("http://lab.example/groups.zkt");
        player->addTimeline(movie.get());
    }
    void TearDown() override
    {
        player->removeTimeline(movie.get());
        ScriptCallTest::TearDown();
        movie.reset();
    }
    Atom specifierClass()
    {
        return PlayerToplevel(*core).getDefinition(
            core->systemDomainEnv(), core->internStringLatin1("glimt.net.GroupSpecifier"), 1065);
    }
    Atom specifier(Atom name)
    {
        Atom cls = specifierClass();
        Arguments argv = arguments(cls, { name });
        return api::display::objectOfAtom(cls)->construct(argv.count, argv.values);
    }
    Atom port(const BuilderAddressCase& c)
    {
        return c.portGiven ? core->doubleToAtom(c.port) : pondrak::nullObjectAtom;
    }

    movie::PlayerContext context {};
    std::unique_ptr<movie::ScriptPlayer> movie;
};

TEST_F(ScriptGroupSpecifiers, TextsMatchTheTableWrittenWithHashlib)
{
    for (const BuilderTextCase& c : peer::testing::builderTextCases()) {
        EXPECT_EQ(errorOf([&] {
            Atom spec = specifier(text(c.name));
            for (Flag flag : c.flags) {
                set(spec, groupspecFlagProperty(flag), pondrak::trueAtom);
                EXPECT_TRUE(boolean(get(spec, groupspecFlagProperty(flag)))) << c.name;
            }
            if (c.publishPassword)
                call(spec, "setPublishPassword", { text(c.publishPassword), text(c.publishSalt) });
            if (c.postingPassword)
                call(spec, "setPostingPassword", { text(c.postingPassword), text(c.postingSalt) });
            // The version the row's content would start at, set here whatever this player's is.
            int32_t version = c.minVersion >= 0 ? c.minVersion : (c.contentVersion <= 17 ? 1 : 2);
            set(spec, "minGroupspecVersion", core->intToAtom(version));
            EXPECT_EQ(number(get(spec, "minGroupspecVersion")), version < 1 ? 1 : version) << c.name;
            EXPECT_EQ(string(call(spec, "groupspecWithoutAuthorizations")), c.without) << c.name;
            EXPECT_EQ(string(call(spec, "groupspecWithAuthorizations")), c.with) << c.name;
            EXPECT_EQ(string(call(spec, "authorizations")), std::string(c.with).substr(std::string(c.without).size()))
                << c.name;
            // Printing leaves the passwords out.
            EXPECT_EQ(string(call(spec, "toString")), c.without) << c.name;
        }),
            0)
            << c.name << ": " << lastMessage;
    }
}

TEST_F(ScriptGroupSpecifiers, MulticastAddressesMatchInetPtonAndRefuseWithTheirErrors)
{
    for (const BuilderAddressCase& c : peer::testing::builderAddressCases()) {
        // The class's encoder, then the same option added to a specifier.
        std::string encoded;
        std::string added;
        int32_t error = errorOf([&] {
            encoded = string(
                call(specifierClass(), "encodeIPMulticastAddressSpec", { text(c.address), port(c), text(c.source) }));
            Atom spec = specifier(text("a"));
            set(spec, "minGroupspecVersion", core->intToAtom(1));
            call(spec, "addIPMulticastAddress", { text(c.address), port(c), text(c.source) });
            added = string(call(spec, "groupspecWithoutAuthorizations"));
        });
        if (c.error == GroupspecTextError::None) {
            EXPECT_EQ(error, 0) << c.address << ": " << lastMessage;
            EXPECT_EQ(encoded, c.option) << c.address;
            EXPECT_EQ(added, "G:020e6100" + std::string(c.option)) << c.address;
            continue;
        }
        const char* expected = c.error == GroupspecTextError::Range ? "RangeError"
            : c.error == GroupspecTextError::InvalidAddress         ? "ArgumentError: Invalid address"
                                                                    : "ArgumentError";
        // No number: the errors carry only their class and message.
        EXPECT_EQ(error, -1) << c.address;
        EXPECT_EQ(lastMessage.rfind(expected, 0), 0u) << c.address << ": " << lastMessage;
    }
}

TEST_F(ScriptGroupSpecifiers, ChecksAndEncodersAnswerAsTheClassSays)
{
    // An empty or missing name: ArgumentError with its message and no number.
    for (const char* name : { "", static_cast<const char*>(nullptr) }) {
        EXPECT_EQ(errorOf([&] { specifier(text(name)); }), -1);
        EXPECT_NE(lastMessage.find("ArgumentError: Name can not be empty"), std::string::npos) << lastMessage;
    }
    EXPECT_EQ(errorOf([&] {
        Atom cls = specifierClass();
        EXPECT_EQ(number(get(cls, "maxSupportedGroupspecVersion")), 2);
        EXPECT_EQ(string(call(cls, "encodePostingAuthorization", { text("ab") })), "03176162");
        EXPECT_EQ(string(call(cls, "encodePublishAuthorization", { text("ab") })), "03156162");
        EXPECT_EQ(string(call(cls, "encodeBootstrapPeerIDSpec", { text("00ff") })), "030b00ff");
        Atom spec = specifier(text("a"));
        EXPECT_EQ(
            number(get(spec, "minGroupspecVersion")), core->callerSecurityContext()->contentVersion() <= 17 ? 1 : 2);
        set(spec, "minGroupspecVersion", core->intToAtom(-5));
        EXPECT_EQ(number(get(spec, "minGroupspecVersion")), 1);
        EXPECT_EQ(string(call(spec, "groupspecWithoutAuthorizations")), "G:020e6100");
        call(spec, "addBootstrapPeer", { text("00ff") });
        EXPECT_EQ(string(call(spec, "groupspecWithoutAuthorizations")), "G:020e6100030b00ff");
        // Setting a flag off again drops its option; a null password drops both of its kind.
        set(spec, "routingEnabled", pondrak::trueAtom);
        set(spec, "routingEnabled", pondrak::falseAtom);
        EXPECT_FALSE(boolean(get(spec, "routingEnabled")));
        call(spec, "setPostingPassword", { text("p") });
        call(spec, "setPostingPassword", {});
        EXPECT_EQ(string(call(spec, "groupspecWithAuthorizations")), "G:020e6100030b00ff");
    }),
        0)
        << lastMessage;
    EXPECT_EQ(errorOf([&] { call(specifier(text("a")), "addBootstrapPeer", { pondrak::nullObjectAtom }); }), 2007);
    EXPECT_EQ(
        errorOf([&] { call(specifierClass(), "encodePostingAuthorization", { pondrak::nullObjectAtom }); }), 2007);
}

// Two unique specifiers of one name differ in 32 random bytes, and the engine's reader takes
// them (a group named by it can be joined).
TEST_F(ScriptGroupSpecifiers, UniqueSuffixesAreRandomAndReadable)
{
    std::string first;
    std::string second;
    EXPECT_EQ(errorOf([&] {
        Atom a = specifier(text("lab"));
        Atom b = specifier(text("lab"));
        call(a, "makeUnique");
        call(b, "makeUnique");
        first = string(call(a, "groupspecWithAuthorizations"));
        second = string(call(b, "groupspecWithAuthorizations"));
    }),
        0)
        << lastMessage;
    EXPECT_NE(first, second);
    EXPECT_EQ(first.size(), second.size());
    peer::GroupSpecifier parsed;
    EXPECT_TRUE(peer::parseGroupSpecifier(first.c_str(), &parsed)) << first;
}

} // namespace
} // namespace player::testing
