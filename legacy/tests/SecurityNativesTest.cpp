// Class 12 (security settings) over a stand-in URL loading that records the commands: methods 0-2
// and their arguments as text (objects converted, a policy file named by the first alone), other
// methods ignored, and the "not built" error of a player without URL loading.
#include "LegacyTestPlayer.h"

#include "legacy/natives/NativeTable.h"
#include "legacy/runtime/URLLoadQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace legacytest;

namespace {

// Refuses every load, send and permission and keeps just the security commands, in the order they
// come.
struct RecordingTransport : URLLoadTransport {
    bool start(const URLLoadRequest&, URLLoadEvents&) override { return false; }
    void close(URLLoadEvents&) override {}
    bool send(const URLLoadRequest&) override { return false; }
    void askPermission(const std::string&, std::function<void(bool)> decided) override { decided(false); }
    bool securityCommand(SecurityCommand command, const std::vector<std::string>& arguments) override
    {
        commands.emplace_back(command, arguments);
        // The answer depends on the arguments, so a test can tell that the class hands the
        // transport's own result back to the script.
        return !arguments.empty();
    }

    std::vector<std::pair<SecurityCommand, std::vector<std::string>>> commands;
};

struct SecurityNatives : ::testing::Test {
    SecurityNatives()
        : player(8)
    {
        // The first test makes a String object through the global object, so the classes have to
        // be installed before its body runs.
        player.installPrimitiveClasses();
        player.setURLTransport(&transport);
    }
    // Takes the transport away from the player before either member is destroyed.
    ~SecurityNatives() override { player.setURLTransport(nullptr); }

    // Calls the class by method number. args is this function's own copy, so the pointer given to
    // the native stays valid for the whole call.
    ScriptAtom call(int64_t methodId, std::vector<ScriptAtom> args)
    {
        NativeCallInfo info { &player, nullptr, static_cast<int32_t>(args.size()), args.data(), false, ScriptAtom(),
            ScriptAtom(), methodId, 0, nullptr };
        securityNatives(info);
        return info.result;
    }

    // Declared ahead of the player, so it is built first and destroyed last.
    RecordingTransport transport;
    TestPlayer player;
};

TEST_F(SecurityNatives, CommandsTakeTheirArgumentsAsText)
{
    // An object rather than a plain string, to show that its text is what gets sent.
    ScriptAtom wrapped = player.callMember(player.global(), "String", { player.string("wrapped.example") }, true);
    struct Case {
        const char* label;
        int64_t method;
        std::vector<ScriptAtom> args;
        SecurityCommand command;
        std::vector<std::string> arguments;
        bool result;
    };
    // The results follow RecordingTransport: true with an argument, false without. Method 2 drops
    // its second argument, so two go in and one arrives.
    const Case cases[] = {
        { "allowDomain", 0, { player.string("a.example"), player.string("*") }, SecurityCommand::AllowDomain,
            { "a.example", "*" }, true },
        { "allowDomain without arguments", 0, {}, SecurityCommand::AllowDomain, {}, false },
        { "allowInsecureDomain, number and object", 1, { player.number(7), wrapped }, SecurityCommand::AllowInsecureDomain,
            { "7", "wrapped.example" }, true },
        { "loadPolicyFile, the first alone", 2,
            { player.string("http://b.example/crossdomain.xml"), player.string("ignored") }, SecurityCommand::LoadPolicyFile,
            { "http://b.example/crossdomain.xml" }, true },
        { "loadPolicyFile without arguments", 2, {}, SecurityCommand::LoadPolicyFile, {}, false },
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the count of one below belongs to this call alone.
        transport.commands.clear();
        ScriptAtom result = call(c.method, c.args);
        ASSERT_EQ(transport.commands.size(), 1u) << c.label;
        EXPECT_EQ(transport.commands[0].first, c.command) << c.label;
        EXPECT_EQ(transport.commands[0].second, c.arguments) << c.label;
        ASSERT_EQ(result.getType(), kTypeBoolean) << c.label;
        EXPECT_EQ(result.isTrue(), c.result) << c.label;
    }
    // Numbers past the three commands do nothing.
    transport.commands.clear();
    // Values on both sides of the range 0 to 2: such a call sends no command and raises no error.
    for (int64_t method : { int64_t(-1), int64_t(3), int64_t(12) })
        call(method, { player.string("a.example") });
    EXPECT_TRUE(transport.commands.empty());
    EXPECT_TRUE(player.raisedErrors().empty());
}

TEST_F(SecurityNatives, WithoutTheSandboxTheClassIsNotBuilt)
{
    // The fixture gave the player a transport, so it is removed here; the call then raises an
    // error that names the class.
    player.setURLTransport(nullptr);
    call(0, { player.string("a.example") });
    ASSERT_EQ(player.raisedErrors().size(), 1u);
    EXPECT_EQ(player.raisedErrors().back().number, 1001);
    EXPECT_EQ(player.raisedErrors().back().name, "Security");
}

} // namespace
