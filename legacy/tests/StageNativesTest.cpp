/*
 * Calls the stage natives by method number on a test stage and checks what they return, what they
 * write to the stage and when they refuse. The test stage keeps its state in plain fields that a
 * test sets or inspects directly. The test player hands that stage out, records host commands and
 * reports a security domain. Player and stage live through a whole test, so each call sees what
 * the earlier ones left and the order of the steps matters.
 */
#include "LegacyTestPlayer.h"

#include "legacy/natives/NativeTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace legacytest;

namespace {

class TestStage : public LegacyStage {
public:
    uint32_t stageFlags() const override { return flags; }
    // Counts each write, even one that stores the value already held. An unchanged count therefore
    // proves that the native skipped the write.
    void setStageFlags(uint32_t value) override
    {
        flags = value;
        ++transformUpdates;
    }
    int32_t stageWidth() const override { return 550; }
    int32_t stageHeight() const override { return 400; }
    bool showMenu() const override { return menu; }
    void setShowMenu(bool show) override { menu = show; }
    bool hasPlatformWindow() const override { return window; }
    bool isFullScreen() const override { return fullScreen; }
    bool fullScreenSupported() const override { return true; }
    // Records the request but leaves fullScreen as it is, so a test decides by itself when the
    // stage counts as full screen.
    void requestFullScreen(bool enter) override { requests.push_back(enter); }
    void viewSize(double* width, double* height) const override
    {
        *width = 1024;
        *height = 768;
    }
    void contentScale(double* x, double* y) const override
    {
        *x = 2;
        *y = 2;
    }
    int orientationMode() const override { return orientation; }

    uint32_t flags { 0 };
    int transformUpdates { 0 };
    bool menu { true };
    bool window { true };
    bool fullScreen { false };
    int orientation { 0 };
    std::vector<bool> requests;
};

class StagePlayer : public TestPlayer {
public:
    // Ignores the thread. Clearing withStage is how a test takes the stage away from the natives.
    LegacyStage* stageOf(ScriptThread*) override { return withStage ? &stage : nullptr; }
    // Joins command and argument with one space, which gives entries such as "VQCommand:showmenu
    // false".
    void sendHostCommand(const char* command, const char* argument) override
    {
        commands.push_back(std::string(command) + " " + argument);
    }
    int currentSecurityDomain() const override { return domain; }

    TestStage stage;
    bool withStage { true };
    int domain { 0 };
    std::vector<std::string> commands;
};

ScriptAtom stageCall(StagePlayer& player, int64_t method, std::vector<ScriptAtom> args = {})
{
    return player.invoke(stageNatives, method, ScriptAtom(), std::move(args));
}

} // namespace

TEST(LegacyStageNatives, ScaleModeAndAlignment)
{
    // A row writes text through one method and reads it back through another, both on the same
    // player, so a row also sees the state left by the row before it.
    struct Case {
        int64_t setter;
        const char* text;
        int64_t getter;
        const char* readBack;
    };
    // Letter case does not matter on input, and reading gives one fixed spelling. The unknown word
    // "fit" follows "noscale" yet reads "showAll", so it resets the mode instead of being ignored.
    // Alignment is gathered letter by letter and written in the order L, T, R, B: "bLtR" gives
    // "LTRB", "BR" gives "RB", and "xyz" gives nothing. The last scale row must stay "noBorder"
    // for the check after the loop.
    const Case cases[] = {
        { 2, "EXACTFIT", 1, "exactFit" },
        { 2, "noscale", 1, "noScale" },
        { 2, "fit", 1, "showAll" },
        { 2, "noBorder", 1, "noBorder" },
        { 4, "tl", 3, "LT" },
        { 4, "BR", 3, "RB" },
        { 4, "xyz", 3, "" },
        { 4, "bLtR", 3, "LTRB" },
    };
    StagePlayer player;
    for (const Case& c : cases) {
        stageCall(player, c.setter, { player.string(c.text) });
        EXPECT_EQ(player.text(stageCall(player, c.getter)), c.readBack) << c.text;
    }
    // Alignment changes keep the scale mode.
    EXPECT_EQ(player.text(stageCall(player, 1)), "noBorder");
    EXPECT_EQ(stageCall(player, 5).getNumber(), 550);
    EXPECT_EQ(stageCall(player, 7).getNumber(), 400);
    // Setting what is already set does not recompute the stage.
    int updates = player.stage.transformUpdates;
    // The capitals differ from the stored spelling, so the native has to compare the resulting
    // mode and not the text.
    stageCall(player, 2, { player.string("NOBORDER") });
    EXPECT_EQ(player.stage.transformUpdates, updates);
}

TEST(LegacyStageNatives, OtherSecurityDomainsReadButDoNotChange)
{
    StagePlayer player;
    // With domain 4 instead of the default 0, the three setters below must have no effect, while
    // the getters still answer.
    player.domain = 4;
    stageCall(player, 2, { player.string("noScale") });
    stageCall(player, 10, { player.boolean(false) });
    stageCall(player, 12, { player.string("fullScreen") });
    // "showAll" is how the initial flags of 0 read, so the refused "noScale" left no trace.
    EXPECT_EQ(player.text(stageCall(player, 1)), "showAll");
    EXPECT_TRUE(stageCall(player, 9).isTrue());
    EXPECT_TRUE(player.stage.requests.empty());
    // Without a stage nothing answers.
    player.withStage = false;
    // The type is checked because a missing stage has to give undefined and not a width of 0.
    EXPECT_EQ(stageCall(player, 5).getType(), kTypeUndefined);
}

TEST(LegacyStageNatives, MenuDisplayStateAndFullScreen)
{
    StagePlayer player;
    stageCall(player, 10, { player.boolean(true) });
    EXPECT_TRUE(player.commands.empty()); // unchanged: no host command
    stageCall(player, 10, { player.boolean(false) });
    // Comparing the whole list shows that the two calls sent one command between them.
    EXPECT_EQ(player.commands, (std::vector<std::string> { "VQCommand:showmenu false" }));
    // Comparing the raw word demands the boolean false itself; undefined would not pass.
    EXPECT_EQ(stageCall(player, 9).word, kFalseWord);

    EXPECT_EQ(player.text(stageCall(player, 11)), "normal");
    stageCall(player, 12, { player.string("FULLSCREEN") });
    stageCall(player, 12, { player.string("normal") });
    stageCall(player, 12, { player.string("other") });
    // "FULLSCREEN" asks to enter and "normal" asks to leave, although the stage was not full
    // screen. "other" adds no request.
    EXPECT_EQ(player.stage.requests, (std::vector<bool> { true, false }));
    player.setFullScreenAllowed(false);
    stageCall(player, 12, { player.string("fullScreen") });
    EXPECT_EQ(player.stage.requests.size(), 2u);
    // Method 106 still answers true although full screen was just disallowed. It turns false
    // below, once the window is gone.
    EXPECT_TRUE(stageCall(player, 106).isTrue());
    player.stage.window = false;
    EXPECT_EQ(stageCall(player, 11).getType(), kTypeUndefined);
    EXPECT_EQ(stageCall(player, 106).word, kFalseWord);

    // The view is 1024 × 768 device pixels at scale 2.
    struct SizeCase {
        int orientation;
        double first;
        double second;
    };
    // Scaling gives 1024 / 2 = 512 and 768 / 2 = 384. Orientations 0 and 2 report the shorter side
    // first, orientation 1 the longer. The window is still absent here, so the sizes do not depend
    // on it.
    const SizeCase sizes[] = { { 0, 384, 512 }, { 1, 512, 384 }, { 2, 384, 512 } };
    for (const SizeCase& c : sizes) {
        player.stage.orientation = c.orientation;
        EXPECT_EQ(stageCall(player, 102).getNumber(), c.first) << c.orientation;
        EXPECT_EQ(stageCall(player, 104).getNumber(), c.second) << c.orientation;
    }
    // 3 lies outside the orientations 0 to 2 in the table and gives undefined instead of a size.
    player.stage.orientation = 3;
    EXPECT_EQ(stageCall(player, 102).getType(), kTypeUndefined);
}

TEST(LegacyStageNatives, FullScreenSourceRectangle)
{
    StagePlayer player;
    EXPECT_EQ(stageCall(player, 100).getType(), kTypeNull);
    // Builds the argument from x, y, width and height, whereas the getter's object is read through
    // edges such as xMin and xMax.
    auto rectangle = [&](double x, double y, double width, double height) {
        ScriptObject* object = player.newScriptObject(0);
        const std::pair<const char*, double> members[] = { { "x", x }, { "y", y }, { "width", width }, { "height", height } };
        for (const auto& [name, value] : members)
            object->setVariableByName(name, player.number(value), 0);
        return player.object(object);
    };
    stageCall(player, 101, { rectangle(10, 20, 100, 50) });
    ScriptObject* read = stageCall(player, 100).getObject();
    // Stops the test here if no object came back, as the member reads below need one.
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(player.member(read, "xMin").getNumber(), 10);
    // The right edge is x + width = 10 + 100 = 110, and the bottom edge is y + height = 20 + 50 =
    // 70.
    EXPECT_EQ(player.member(read, "xMax").getNumber(), 110);
    EXPECT_EQ(player.member(read, "yMax").getNumber(), 70);
    // A negative width reads back as none; so does something that is no rectangle.
    stageCall(player, 101, { rectangle(10, 20, -5, 50) });
    EXPECT_EQ(stageCall(player, 100).getType(), kTypeNull);
    // A valid rectangle goes in first, so the null read afterwards shows that the number 3 cleared
    // it.
    stageCall(player, 101, { rectangle(0, 0, 5, 5) });
    stageCall(player, 101, { player.number(3) });
    EXPECT_EQ(stageCall(player, 100).getType(), kTypeNull);
    // Nothing changes while the stage is full screen.
    stageCall(player, 101, { rectangle(0, 0, 5, 5) });
    // The rectangle must be set before this switch. The number 3 would otherwise clear it, as
    // above, so getting an object back shows that the setter was ignored.
    player.stage.fullScreen = true;
    stageCall(player, 101, { player.number(3) });
    EXPECT_EQ(stageCall(player, 100).getType(), kTypeObject);
}
