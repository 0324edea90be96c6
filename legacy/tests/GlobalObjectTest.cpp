/*
 * Checks the global object that the player builds for scripts: its builtin classes, the
 * capabilities and server string, the class registry and the hidden movie that hosts it. Small
 * player subclasses override one hook each to supply a security domain, platform facts or a host
 * movie, and the tests then read the result through script members. There is one global object per
 * security domain, so a test sets the domain before it asks for the object.
 */
#include "legacy/natives/NativeTable.h"

#include "LegacyTestPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace legacytest;

namespace {

// A player whose running code can switch security domains.
class DomainPlayer : public TestPlayer {
public:
    // Tests change m_domain directly between calls, which stands in for script of another domain
    // starting to run.
    int currentSecurityDomain() const override { return m_domain; }
    int m_domain { 0 };
};

} // namespace

TEST(LegacyGlobalObject, BuiltWithHiddenBuiltinEntries)
{
    TestPlayer player(8);
    ScriptObject* global = player.global();
    // The global object has no _global member of its own.
    EXPECT_EQ(player.member(global, "_global").getType(), kTypeUndefined);
    for (const char* name : { "Object", "Function" }) {
        ScriptObject* function = player.member(global, name).getObject();
        ASSERT_NE(function, nullptr) << name;
        EXPECT_EQ(function->extension()->nativeFunction, objectNatives) << name;
        // The native data slot holds a small integer here, not an address, so it is compared as a
        // number and must not be dereferenced.
        EXPECT_EQ(reinterpret_cast<intptr_t>(function->nativeData()), 9) << name;
        EXPECT_EQ(player.text(function->globalName), name);
    }
    // NaN is unequal to itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(player.member(global, "NaN").getNumber()));
    EXPECT_EQ(player.member(global, "Infinity").getNumber(), HUGE_VAL);
    ScriptVariableIterator walk(global, ScriptVariableIterator::Direction::Forward);
    int enumerable = 0;
    // Counts the entries that a script's enumeration would show. One builtin added without
    // kVarDontEnum makes the count 1 and fails the test.
    while (ScriptVariable* entry = walk.next())
        enumerable += (entry->getFlags() & kVarDontEnum) ? 0 : 1;
    EXPECT_EQ(enumerable, 0);
    EXPECT_FALSE(player.buildingGlobalObject());
}

TEST(LegacyGlobalObject, OnePerSecurityDomain)
{
    DomainPlayer player;
    ScriptObject* first = player.getGlobalObject(true);
    EXPECT_EQ(player.getGlobalObject(false), first);
    player.m_domain = 3;
    // With false the call only looks up and gives null for a domain that has no global object yet;
    // with true it makes one. The lookup therefore has to come before the creating call.
    EXPECT_EQ(player.getGlobalObject(false), nullptr);
    ScriptObject* other = player.getGlobalObject(true);
    EXPECT_NE(other, first);
    player.m_domain = 0;
    // Going back to domain 0 finds its first object again, so switching domains does not replace
    // what was built.
    EXPECT_EQ(player.getGlobalObject(true), first);
}

TEST(LegacyGlobalObject, BuiltinClasses)
{
    TestPlayer player(8);
    ScriptObject* global = player.global();
    ScriptObject* connection = player.callMember(global, "NetConnection", {}, true).getObject();
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->kind, kKindConnection);
    // Compares the raw word, so a value that merely converts to false, such as undefined, would
    // not pass.
    EXPECT_EQ(player.member(connection, "isConnected").word, kFalseWord);
    EXPECT_EQ(player.text(player.member(connection, "contentType")), "application/x-vdc");
    EXPECT_EQ(player.text(player.member(connection, "proxyType")), "none");
    EXPECT_EQ(reinterpret_cast<intptr_t>(player.member(connection, "farNonce").getObject()->nativeData()), 10);

    ScriptObject* capabilities = player.member(player.member(global, "System").getObject(), "capabilities").getObject();
    ASSERT_NE(capabilities, nullptr);
    EXPECT_EQ(player.member(capabilities, "Query").getType(), kTypeUndefined);
    EXPECT_EQ(player.text(player.member(capabilities, "version")), "IOS 33,1,1,345");
    EXPECT_EQ(player.member(capabilities, "screenResolutionX").getNumber(), 800);
    std::string server = player.text(player.member(capabilities, "serverString"));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The version text is percent-encoded in the server string: the space becomes %20 and each
    // comma %2C.
    EXPECT_EQ(server.rfind("A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=f&SP=f&SB=f&DEB=f&V=IOS%2033%2C1%2C1%2C345", 0), 0u)
        << server;
    EXPECT_NE(server.find("&PT=Desktop&"), std::string::npos);
    EXPECT_NE(server.find("&WD=t&"), std::string::npos);
    EXPECT_NE(server.find("&DP=72"), std::string::npos);

    ScriptObject* date = player.member(global, "Date").getObject();
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->extension()->nativeFunction, legacyDateNative);
    // The class and its prototype must point at each other, so that objects can find their class
    // through constructor.
    EXPECT_EQ(player.member(player.member(date, "prototype").getObject(), "constructor").getObject(), date);
}

TEST(LegacyGlobalObject, ServerStringCarriesThePlatformPart)
{
    class HostPlayer : public TestPlayer {
    public:
        std::string platformServerString(int) const override { return "&M=Some Maker&OS=Linux 6"; }
    } player;
    // The platform part lands between the version and PT. Its spaces become %20, but its & and =
    // stay, since they separate the fields; encoding them too would join the part into one value.
    player.buildServerString();
    EXPECT_NE(player.serverString().find("345&M=Some%20Maker&OS=Linux%206&PT="), std::string::npos)
        << player.serverString();
    // Leading spaces and letter case do not matter, but the whole word up to the colon does:
    // Printer: begins with print and is still refused.
    EXPECT_TRUE(isPrintCommand("  print:#bframe"));
    EXPECT_TRUE(isPrintCommand("PrintAsBitmap:x"));
    EXPECT_FALSE(isPrintCommand("Printer:"));
}

// The administrator's settings, TLS and the screen's density are the player's: they reach both
// System.capabilities and the server string; a player that tells nothing keeps the defaults.
TEST(LegacyGlobalObject, CapabilitiesTakeThePlayersFacts)
{
    class FactsPlayer : public TestPlayer {
    public:
        PlatformFacts platformFacts() const override { return facts; }
        PlatformFacts facts;
    };
    struct Case {
        bool avHardware;
        bool localFiles;
        bool tls;
        int dpi;
        const char* fragment;
    };
    // Each fragment is one unbroken run of text, so it fixes the order of the fields as well as
    // their values. WD and ML stay the same in both rows, as they do not depend on these facts.
    const Case cases[] = {
        { false, false, false, 72, "&AVD=f&LFD=f&WD=t&TLS=f&ML=5.1&DP=72" },
        { true, true, true, 96, "&AVD=t&LFD=t&WD=t&TLS=t&ML=5.1&DP=96" },
    };
    for (const Case& c : cases) {
        FactsPlayer player;
        // The values are matched by position, so their order must follow the fields of
        // PlatformFacts. They are set before the first call of global().
        player.facts = { c.avHardware, c.localFiles, c.tls, c.dpi };
        ScriptObject* capabilities = player.member(player.member(player.global(), "System").getObject(), "capabilities").getObject();
        ASSERT_NE(capabilities, nullptr);
        EXPECT_EQ(player.member(capabilities, "avHardwareDisable").isTrue(), c.avHardware);
        EXPECT_EQ(player.member(capabilities, "localFileReadDisable").isTrue(), c.localFiles);
        EXPECT_EQ(player.member(capabilities, "hasTLS").isTrue(), c.tls);
        EXPECT_EQ(player.member(capabilities, "screenDPI").getNumber(), c.dpi);
        std::string server = player.text(player.member(capabilities, "serverString"));
        EXPECT_NE(server.find(c.fragment), std::string::npos) << server;
    }
}

TEST(LegacyGlobalObject, ApplyGlobalClassAndRegistry)
{
    TestPlayer player(6);
    player.installPrimitiveClasses();
    ScriptObject* object = player.newScriptObject(0);
    // Applying a class by name gives the object both links to it: the constructor member and the
    // prototype.
    player.applyGlobalClassByName(object, "Boolean", true);
    ScriptObject* booleanClass = player.member(player.global(), "Boolean").getObject();
    EXPECT_EQ(player.member(object, "constructor").getObject(), booleanClass);
    EXPECT_EQ(object->getPrototype(), player.member(booleanClass, "prototype").getObject());
    ScriptObject* untouched = player.newScriptObject(0);
    player.applyGlobalClassByName(untouched, "Missing", true);
    // An unknown class name leaves the object with no members at all, not even an empty
    // constructor.
    EXPECT_EQ(untouched->used(), 0u);

    ScriptObject* symbolClass = player.newScriptFunction();
    EXPECT_TRUE(player.registerClass("Ball", symbolClass));
    EXPECT_EQ(player.registeredClass("BALL"), symbolClass); // version 6 names ignore case
    // Registering null removes the entry and still returns true. The name ball removes what was
    // stored as Ball, because case is ignored here.
    EXPECT_TRUE(player.registerClass("ball", nullptr));
    EXPECT_EQ(player.registeredClass("Ball"), nullptr);
}

namespace {

// A player with a display list: each domain's global object gets a hidden host movie.
class HostingPlayer : public DomainPlayer {
public:
    // Counts its calls, so a test can tell a reused host from a second one.
    ScriptThread* createHiddenMovie() override
    {
        ++hostsMade;
        return addLevel(kGlobalHostLevel);
    }
    int hostsMade { 0 };
};

} // namespace

TEST(LegacyGlobalObject, HiddenHostMovieCarriesTheDomain)
{
    HostingPlayer player;
    player.m_domain = 3;
    player.getGlobalObject(true);
    // The second request must find the existing global object; building again would raise
    // hostsMade to 2.
    player.getGlobalObject(true);
    EXPECT_EQ(player.hostsMade, 1);
    ScriptThread* host = player.globalHostMovie();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(player.levelTimeline(15999), host);
    // The host takes the domain that was current when the global object was made, here 3 and not
    // the default 0.
    EXPECT_EQ(player.timelineObject(host)->securityDomain, 3);

    TestPlayer plain; // no display list: the global object stands alone
    EXPECT_NE(plain.global(), nullptr);
    EXPECT_EQ(plain.globalHostMovie(), nullptr);
}
