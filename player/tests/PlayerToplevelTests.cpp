#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerToplevel.h"
#include "player/tests/PlayerTestSupport.h"
#include "vm/core/Namespace.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"

#include <gtest/gtest.h>

#include <functional>

namespace player::testing {
namespace {

using pondrak::embed::Report;
using pondrak::embed::Status;

std::string text(pondrak::String* string)
{
    pondrak::StackUTF8String copy(string);
    return std::string(copy.c_str(), size_t(copy.length()));
}

class PlayerToplevelChecks : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
        ASSERT_NE(player, nullptr);
        Report failure;
        core = PlayerAvmCore::create(*player, GetParam(), failure);
        ASSERT_NE(core, nullptr) << failure.message;
    }
    void TearDown() override { destroyCTPlayer(player); }

    Sandbox sandbox;
    GlobalsOwner owner;
    TestPlatform platform;
    CorePlayer* player { nullptr };
    PlayerAvmCore* core { nullptr };
};

TEST_P(PlayerToplevelChecks, ChecksThrowTheirErrors)
{
    const bool debugging = GetParam();
    const EnumEntry qualities[] = { { "low", 0 }, { "high", 2 }, { nullptr, 0 } };
    struct Case {
        const char* what;
        std::function<void(PlayerToplevel&)> check;
        int32_t errorNumber;
        const char* withDebugger;
    };
    const Case cases[] = {
        { "null argument", [](PlayerToplevel& t) { t.checkNullArgument(nullptr, "listener"); }, 2007,
            "TypeError: Error #2007: Parameter listener must be non-null." },
        { "negative", [](PlayerToplevel& t) { t.checkNonNegative(-3, "index"); }, 2027,
            "RangeError: Error #2027: Parameter index must be a non-negative number; got -3." },
        { "too few arguments", [](PlayerToplevel& t) { t.checkArgumentCount(1, 2); }, 2001,
            "ArgumentError: Error #2001: Too few arguments were specified; got 1, 2 expected." },
        { "enumeration",
            [&](PlayerToplevel& t) { t.lookupEnumArgument(qualities, "quality", core->internStringLatin1("medium")); },
            2008, "ArgumentError: Error #2008: Parameter quality must be one of the accepted values." },
        { "null enumeration string", [&](PlayerToplevel& t) { t.lookupEnumArgument(qualities, "quality", nullptr); },
            2007, "TypeError: Error #2007: Parameter quality must be non-null." },
        { "value without text", [&](PlayerToplevel& t) { t.enumValueToString(qualities, "quality", 1); }, 2008,
            "ArgumentError: Error #2008: Parameter quality must be one of the accepted values." },
        { "blend mode", [&](PlayerToplevel& t) { t.blendModeFromString(core->internStringLatin1("bogus")); }, 2008,
            "ArgumentError: Error #2008: Parameter blendMode must be one of the accepted values." },
    };
    for (const Case& c : cases) {
        Report report = core->runNative([&] {
            PlayerToplevel toplevel(*core);
            c.check(toplevel);
        });
        EXPECT_EQ(report.status, Status::Uncaught) << c.what;
        EXPECT_EQ(report.errorNumber, c.errorNumber) << c.what;
        if (debugging) {
            EXPECT_EQ(report.message, c.withDebugger) << c.what;
        } else {
            // Without a debugger a message is the number alone.
            std::string expected = std::string(c.withDebugger, std::string(c.withDebugger).find(':')) + ": Error #"
                + std::to_string(c.errorNumber);
            EXPECT_EQ(report.message, expected) << c.what;
        }
    }
}

TEST_P(PlayerToplevelChecks, LookupsAnswerTheirValues)
{
    const EnumEntry qualities[] = { { "low", 0 }, { "high", 2 }, { nullptr, 0 } };
    const PlayerStringEnumEntry modes[] = { { 97, 1 }, { 98, 2 }, { 99, 3 }, { 0, 0 } };
    int32_t quality = -1, mode = -1, layer = -1, normal = -1;
    std::string name;
    std::vector<std::pair<std::string, std::string>> splits;
    Report report = core->runNative([&] {
        PlayerToplevel toplevel(*core);
        quality = toplevel.lookupEnumArgument(qualities, "quality", core->internStringLatin1("high"));
        // A string that is not interned yet still finds its player string.
        mode = toplevel.lookupEnumArgumentByString(modes, "renderMode", core->newStringLatin1("gpu"));
        layer = toplevel.blendModeFromString(core->internStringLatin1("layer"));
        normal = toplevel.blendModeFromString(core->internStringLatin1("normal"));
        name = text(toplevel.enumValueToString(qualities, "quality", 2));
        for (const char* qualified : { "glimt.display::Sprite", "glimt.display.Sprite", "Sprite", "a::b.C" }) {
            pondrak::Namespace* ns = nullptr;
            pondrak::String* local = nullptr;
            toplevel.splitQualifiedName(core->internStringLatin1(qualified), ns, local);
            splits.emplace_back(text(ns->uri()), text(local));
        }
    });
    ASSERT_TRUE(report.completed()) << report.message;
    EXPECT_EQ(quality, 2);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(layer, 2);
    EXPECT_EQ(normal, 1);
    EXPECT_EQ(name, "high");
    const std::vector<std::pair<std::string, std::string>> expected { { "glimt.display", "Sprite" },
        { "glimt.display", "Sprite" }, { "", "Sprite" }, { "a", "b.C" } };
    EXPECT_EQ(splits, expected);
}

TEST_P(PlayerToplevelChecks, FormattingReplacesOnlyKnownArguments)
{
    std::string formatted;
    Report report = core->runNative(
        [&] { formatted = text(core->formatErrorMessage(2044, { core->internStringLatin1("IOErrorEvent") })); });
    ASSERT_TRUE(report.completed()) << report.message;
    EXPECT_EQ(formatted, GetParam() ? "Error #2044: Unhandled IOErrorEvent:." : "Error #2044");
}

INSTANTIATE_TEST_SUITE_P(PlayerDebugger, PlayerToplevelChecks, ::testing::Bool());

} // namespace
} // namespace player::testing
