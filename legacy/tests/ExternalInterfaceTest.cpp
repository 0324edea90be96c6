/*
 * Calls the ExternalInterface natives by method number and checks the text conversions, the
 * answers when the host page gives none, and the life of registered callbacks. externalCall()
 * builds the call by hand, with an optional target timeline that the callback then belongs to.
 * BridgePlayer stands between the natives and the host page and records the scripts and names it
 * is given, so the tests can tell which calls got that far.
 */
#include "LegacyTestPlayer.h"

#include "legacy/natives/NativeTable.h"
#include "legacy/runtime/ExternalInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace legacytest;

namespace {

// One input and its expected results from methods 5, 6 and 7, in that order.
struct TextCase {
    const char* text;
    const char* escaped;
    const char* unescaped;
    const char* quoted;
};

const TextCase kTextCases[] = {
#include "data/ExternalInterfaceCases.inc"
};

// A player whose content runs in a chosen security domain and whose host page records what it is asked.
class BridgePlayer : public TestPlayer {
public:
    int currentSecurityDomain() const override { return domain; }
    bool evaluateInHostPage(const std::string& script, std::string*) override
    {
        evaluated.push_back(script);
        // False tells the caller that the page evaluated nothing; the script is still recorded.
        return false;
    }
    void registerHostCallbackName(const std::string& name) override { registered.push_back(name); }

    int domain { 0 };
    std::vector<std::string> evaluated;
    std::vector<std::string> registered;
};

// The host's request comes back prefixed, so the answer shows the callback ran.
void answerRequest(NativeCallInfo& call)
{
    std::string text = "answer:" + static_cast<TestPlayer*>(call.player)->text(call.args[0]);
    call.result.initString(call.player, text.c_str(), 10);
}

ScriptAtom externalCall(TestPlayer& player, int64_t method, std::vector<ScriptAtom> args, ScriptThread* target = nullptr)
{
    // The call points into args, so the vector has to live until the native returns.
    NativeCallInfo call { &player, target, static_cast<int32_t>(args.size()), args.data(), false, ScriptAtom(),
        ScriptAtom(), method, 0, nullptr };
    externalInterfaceNatives(call);
    return call.result;
}

} // namespace

TEST(LegacyExternalInterface, EscapeUnescapeAndQuoteMatchPython)
{
    TestPlayer player;
    for (const TextCase& c : kTextCases) {
        EXPECT_EQ(player.text(externalCall(player, 5, { player.string(c.text) })), c.escaped) << c.text;
        EXPECT_EQ(player.text(externalCall(player, 6, { player.string(c.text) })), c.unescaped) << c.text;
        EXPECT_EQ(player.text(externalCall(player, 7, { player.string(c.text) })), c.quoted) << c.text;
    }
    // Without an argument these three answer an empty string, not null.
    for (int64_t method : { 5, 6, 7 }) {
        ScriptAtom result = externalCall(player, method, {});
        EXPECT_EQ(result.getType(), kTypeString) << method;
        EXPECT_EQ(player.text(result), "") << method;
    }
}

// This platform has no host page: nothing comes back from it and no host is available.
TEST(LegacyExternalInterface, NoHostPageAnswersNullAndFalse)
{
    BridgePlayer player;
    EXPECT_EQ(externalCall(player, 3, { player.string("document.title") }).getType(), kTypeNull);
    EXPECT_EQ(externalCall(player, 4, { player.string("<invoke name=\"f\"/>") }).getType(), kTypeNull);
    EXPECT_EQ(externalCall(player, 3, { player.string("") }).getType(), kTypeNull);
    EXPECT_EQ(externalCall(player, 8, {}).word, kFalseWord);
    EXPECT_EQ(externalCall(player, 100, {}).word, kFalseWord);
    EXPECT_EQ(externalCall(player, 1, {}).getType(), kTypeNull);
    // Empty text is not handed to the host at all; the bridge is installed once.
    EXPECT_EQ(player.evaluated.size(), 2u);
    // The bridge counts as installed even though the page answered false, so the second call
    // doesn't send the script again: two earlier scripts and this one make three.
    externalCall(player, 0, {});
    externalCall(player, 0, {});
    ASSERT_EQ(player.evaluated.size(), 3u);
    EXPECT_EQ(player.evaluated.back(), ExternalInterface::bridgeScript());
    EXPECT_TRUE(player.externalInterfaceState().bridgeInstalled);
    EXPECT_TRUE(player.raisedErrors().empty());
}

TEST(LegacyExternalInterface, CallbacksReplaceWithinADomainAndAreRefusedAcrossDomains)
{
    BridgePlayer player;
    ScriptAtom first = player.object(player.newNativeFunction(answerRequest, 0));
    ScriptAtom second = player.object(player.newNativeFunction(answerRequest, 0));
    EXPECT_TRUE(externalCall(player, 2, { player.string("ping"), first }).isTrue());
    EXPECT_TRUE(externalCall(player, 2, { player.string("ping"), second }).isTrue());
    ExternalInterfaceState& state = player.externalInterfaceState();
    // Registering a name again keeps one active entry and moves the old one to the replaced list,
    // while the host is told the name both times.
    EXPECT_EQ(state.active.size(), 1u);
    EXPECT_EQ(state.replaced.size(), 1u);
    EXPECT_EQ(player.registered, (std::vector<std::string> { "ping", "ping" }));
    // The name now belongs to domain 0, so the same name from domain 1 is refused and the active
    // entry stays.
    player.domain = 1;
    EXPECT_EQ(externalCall(player, 2, { player.string("ping"), first }).word, kFalseWord);
    EXPECT_EQ(state.active.size(), 1u);
    // Bad arguments: no function, an empty name, one argument.
    EXPECT_EQ(externalCall(player, 2, { player.string("other"), player.number(1) }).word, kFalseWord);
    EXPECT_EQ(externalCall(player, 2, { player.string(""), first }).word, kFalseWord);
    EXPECT_EQ(externalCall(player, 2, { player.string("other") }).word, kFalseWord);

    // The player still reports domain 1, yet the callback registered under domain 0 runs: the
    // domain stopped a registration but doesn't stop the host's call.
    auto answer = ExternalInterface::invokeCallback(&player, "ping", "<request/>");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, "answer:<request/>");
    EXPECT_FALSE(ExternalInterface::invokeCallback(&player, "missing", "").has_value());
    // The call from outside must leave the operand stack as it found it.
    EXPECT_EQ(player.operandStack().depth(), 0u);
}

TEST(LegacyExternalInterface, ATimelineGoingAwayTakesItsCallbacks)
{
    BridgePlayer player;
    TestClip* root = player.addLevel(0);
    TestClip* clip = root->addChild("holder");
    ScriptAtom function = player.object(player.newNativeFunction(answerRequest, 0));
    EXPECT_TRUE(externalCall(player, 2, { player.string("fromClip"), function }, clip).isTrue());
    EXPECT_TRUE(externalCall(player, 2, { player.string("fromRoot"), function }, root).isTrue());
    // Both entries share one function, so what decides is the timeline each was registered from:
    // the clip's goes and the root's stays.
    static_cast<ScriptClipObject*>(player.timelineObject(clip))->detach(false);
    ASSERT_EQ(player.externalInterfaceState().active.size(), 1u);
    EXPECT_EQ(player.externalInterfaceState().active[0]->name(), "fromRoot");
}
