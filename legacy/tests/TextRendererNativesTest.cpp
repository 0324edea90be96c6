// Classes 2150 and 2151 (text rendering settings) over stand-in movie settings: argument counts and
// kinds, object arguments converted, the calling timeline's movie for the override, tables read
// from arrays, and the "not built" error of a player that draws no text.
#include "LegacyTestPlayer.h"

#include "legacy/natives/NativeTable.h"
#include "legacy/runtime/TextRenderSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace legacytest;

namespace {

// The settings of one movie, recording what reaches them; the level follows the movie's rule
// (3, 4 or 7, a change counted as a redraw).
struct RecordingSettings : TextRenderSettings {
    int32_t antiAliasOverride() const override { return overrideValue; }
    void setAntiAliasOverride(int32_t value) override { overrideValue = value; }
    int32_t maxLevel() const override { return level; }
    void setMaxLevel(int32_t value) override
    {
        requestedLevels.push_back(value);
        if ((value == 3 || value == 4 || value == 7) && value != level) {
            level = value;
            ++redraws;
        }
    }
    void setLegacyTable(const std::string& fontName, int32_t style, const std::vector<TextRenderTableEntry>& entries) override
    {
        tables[{ fontName, style }] = entries;
    }

    int32_t overrideValue { kOverrideDefault };
    int32_t level { 4 };
    int redraws { 0 };
    std::vector<int32_t> requestedLevels;
    std::map<std::pair<std::string, int32_t>, std::vector<TextRenderTableEntry>> tables;
};

// A player whose root movie and one loaded clip's movie each have their settings.
class TextSettingsPlayer : public TestPlayer {
public:
    TextSettingsPlayer()
        : TestPlayer(8)
    {
        installPrimitiveClasses();
        loadedClip = addLevel(0)->addChild("loaded");
    }
    TextRenderSettings* textRenderSettings(ScriptThread* timeline) override
    {
        if (!drawsText)
            return nullptr;
        return timeline == loadedClip ? &clipSettings : &rootSettings;
    }
    void useGrayscaleTextOutput() override { ++grayscaleRequests; }

    bool drawsText { true };
    RecordingSettings rootSettings;
    RecordingSettings clipSettings;
    TestClip* loadedClip { nullptr };
    int grayscaleRequests { 0 };
};

struct TextRendererNatives : ::testing::Test {
    TextSettingsPlayer player;

    ScriptAtom call(int64_t methodId, std::vector<ScriptAtom> args, ScriptThread* target = nullptr)
    {
        NativeCallInfo info { &player, target, static_cast<int32_t>(args.size()), args.data(), false, ScriptAtom(),
            ScriptAtom(), methodId, 0, nullptr };
        textRendererNatives(info);
        return info.result;
    }
    std::string describe(const ScriptAtom& value)
    {
        if (value.getType() == kTypeUndefined)
            return "undefined";
        return player.text(value);
    }
    // A wrapper object of the primitive, as `new String(x)` or `new Number(x)` makes it.
    ScriptAtom wrapper(const char* className, const ScriptAtom& primitive)
    {
        return player.callMember(player.global(), className, { primitive }, true);
    }
    ScriptObject* arrayOf(const std::vector<ScriptAtom>& values)
    {
        ScriptObject* array = player.newScriptArray(0);
        for (const ScriptAtom& value : values)
            array->pushElement(value, 0);
        return array;
    }
    ScriptAtom settingsObject(std::vector<std::pair<const char*, ScriptAtom>> members)
    {
        ScriptObject* object = player.newScriptObject(0);
        for (const auto& [name, value] : members)
            object->setVariableByName(name, value, 0);
        return player.object(object);
    }
};

} // namespace

// Both class numbers reach the one handler.
TEST(TextRendererNativeRows, BothClassNumbersShareTheHandler)
{
    for (uint32_t classNumber : { 2150u, 2151u })
        EXPECT_EQ(kNativeClassTable[findNativeClassRow(classNumber)].handler, textRendererNatives) << classNumber;
}

// Method 3 converts an object to text first; only "on" and "default" are names, anything else turns
// the override off; without an argument nothing changes. Method 2 reads the setting back.
TEST_F(TextRendererNatives, AntiAliasTypeNamesAndConversions)
{
    struct Case {
        const char* label;
        std::vector<ScriptAtom> args;
        int32_t stored;
        const char* readBack;
    };
    const Case cases[] = {
        { "on", { player.string("on") }, 1, "on" },
        { "no argument", {}, 1, "on" },
        { "default", { player.string("default") }, 999, "default" },
        { "off", { player.string("off") }, 0, "off" },
        { "names are case-sensitive", { player.string("ON") }, 0, "off" },
        { "String object", { wrapper("String", player.string("on")) }, 1, "on" },
        { "plain object", { player.object(player.newScriptObject(0)) }, 0, "off" },
        { "extra arguments", { player.string("default"), player.string("on") }, 999, "default" },
        { "number", { player.number(1) }, 0, "off" },
        { "undefined", { ScriptAtom() }, 0, "off" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(call(3, c.args)), "undefined") << c.label;
        EXPECT_EQ(player.rootSettings.overrideValue, c.stored) << c.label;
        EXPECT_EQ(describe(call(2, {})), c.readBack) << c.label;
    }
    EXPECT_TRUE(player.raisedErrors().empty());
}

// The override goes to the calling timeline's movie; the player's own movie, which the getter
// reads, keeps its setting.
TEST_F(TextRendererNatives, AntiAliasTypeIsStoredOnTheCallingTimelinesMovie)
{
    call(3, { player.string("on") }, player.loadedClip);
    EXPECT_EQ(player.clipSettings.overrideValue, 1);
    EXPECT_EQ(player.rootSettings.overrideValue, 999);
    EXPECT_EQ(describe(call(2, {}, player.loadedClip)), "default");
}

// Method 5 converts an object to a number and truncates it; values no unsigned integer holds name
// no level; the movie takes 3, 4 or 7 only. Method 4 reads the level back as a number.
TEST_F(TextRendererNatives, MaxLevelConversionsAndTheLevelRule)
{
    struct Case {
        const char* label;
        std::vector<ScriptAtom> args;
        std::vector<int32_t> requested;
        int32_t level;
    };
    const Case cases[] = {
        { "7", { player.number(7) }, { 7 }, 7 },
        { "5 keeps the level", { player.number(5) }, { 5 }, 7 },
        { "3.9 truncated", { player.number(3.9) }, { 3 }, 3 },
        { "Number object", { wrapper("Number", player.number(4)) }, { 4 }, 4 },
        { "numeric text", { player.string("7") }, { 7 }, 7 },
        { "no argument", {}, {}, 7 },
        { "negative", { player.number(-4) }, {}, 7 },
        { "NaN", { player.number(std::nan("")) }, {}, 7 },
        { "past 32 bits", { player.number(4294967299.0) }, {}, 7 },
        { "large", { player.number(3e9) }, { 2147483647 }, 7 },
    };
    for (const Case& c : cases) {
        player.rootSettings.requestedLevels.clear();
        EXPECT_EQ(describe(call(5, c.args)), "undefined") << c.label;
        EXPECT_EQ(player.rootSettings.requestedLevels, c.requested) << c.label;
        ScriptAtom level = call(4, {});
        ASSERT_TRUE(level.isNumber()) << c.label;
        EXPECT_EQ(level.getNumber(), c.level) << c.label;
    }
    EXPECT_EQ(player.rootSettings.redraws, 4);
    EXPECT_TRUE(player.clipSettings.requestedLevels.empty());
    EXPECT_TRUE(player.raisedErrors().empty());
}

// Methods 0 and 1 need three strings and an object; the style is the index of its name, the colour
// class light only for "light". Other calls change nothing and raise nothing.
TEST_F(TextRendererNatives, TableArgumentsAndStyles)
{
    ScriptAtom table = player.object(arrayOf({ settingsObject({ { "fontSize", player.number(12) } }) }));
    struct Case {
        const char* label;
        int64_t method;
        std::vector<ScriptAtom> args;
        bool stored;
        int32_t style;
        int32_t colorType;
    };
    const Case cases[] = {
        { "normal dark", 0, { player.string("Face"), player.string("normal"), player.string("dark"), table }, true, 0, 0 },
        { "bold light", 1, { player.string("Face"), player.string("bold"), player.string("light"), table }, true, 1, 1 },
        { "italic", 0, { player.string("Face"), player.string("italic"), player.string("x"), table }, true, 2, 0 },
        { "bolditalic", 0, { player.string("Face"), player.string("bolditalic"), player.string("light"), table }, true, 3, 1 },
        { "unknown style is regular", 0, { player.string("Face"), player.string("boldItalic"), player.string("Light"), table },
            true, 0, 0 },
        { "three arguments", 0, { player.string("Face"), player.string("bold"), player.string("light") }, false, 0, 0 },
        { "number as font name", 0, { player.number(1), player.string("bold"), player.string("light"), table }, false, 0, 0 },
        { "String object as style", 0, { player.string("Face"), wrapper("String", player.string("bold")), player.string("light"), table },
            false, 0, 0 },
        { "table not an object", 0, { player.string("Face"), player.string("bold"), player.string("light"), player.string("t") },
            false, 0, 0 },
        { "null table", 0, { player.string("Face"), player.string("bold"), player.string("light"), ScriptAtom { kNullWord } },
            false, 0, 0 },
    };
    for (const Case& c : cases) {
        player.rootSettings.tables.clear();
        EXPECT_EQ(describe(call(c.method, c.args)), "undefined") << c.label;
        if (!c.stored) {
            EXPECT_TRUE(player.rootSettings.tables.empty()) << c.label;
            continue;
        }
        ASSERT_EQ(player.rootSettings.tables.size(), 1u) << c.label;
        const auto& [key, entries] = *player.rootSettings.tables.begin();
        EXPECT_EQ(key.first, "Face") << c.label;
        EXPECT_EQ(key.second, c.style) << c.label;
        ASSERT_EQ(entries.size(), 1u) << c.label;
        EXPECT_EQ(entries[0].colorType, c.colorType) << c.label;
    }
    EXPECT_TRUE(player.raisedErrors().empty());
}

// Each element that is an object gives an entry: the default entry with the element's numbers in
// place (members holding anything else ignored); other elements are skipped. An object that is no
// array gives an empty table, and a length far beyond the elements present is not walked.
TEST_F(TextRendererNatives, TableEntriesFromTheElements)
{
    ScriptObject* array = arrayOf({
        settingsObject({ { "fontSize", player.number(12) }, { "insideCutoff", player.number(0.25) },
            { "outsideCutoff", player.number(-0.75) } }),
        player.number(5),
        settingsObject({ { "fontSize", player.string("20") }, { "insideCutoff", player.number(1) } }),
        ScriptAtom { kNullWord },
        settingsObject({}),
    });
    array->setLength(2147483647, true);
    call(0, { player.string("Face"), player.string("normal"), player.string("light"), player.object(array) });
    const std::vector<TextRenderTableEntry>& entries = player.rootSettings.tables.at({ "Face", 0 });
    struct Expected {
        float fontSize;
        float insideCutoff;
        float outsideCutoff;
    };
    const Expected expected[] = { { 12, 0.25f, -0.75f }, { 16, 1, -0.56f }, { 16, 0.5f, -0.56f } };
    ASSERT_EQ(entries.size(), 3u);
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].fontSize, expected[i].fontSize) << i;
        EXPECT_EQ(entries[i].insideCutoff, expected[i].insideCutoff) << i;
        EXPECT_EQ(entries[i].outsideCutoff, expected[i].outsideCutoff) << i;
        EXPECT_EQ(entries[i].colorType, 1) << i;
    }

    call(0, { player.string("Face"), player.string("normal"), player.string("light"), player.object(player.newScriptObject(0)) });
    EXPECT_TRUE(player.rootSettings.tables.at({ "Face", 0 }).empty());
}

// The display mode reads "crt" whatever happened; setting it takes exactly one string and asks for
// grayscale output. Other method numbers do nothing.
TEST_F(TextRendererNatives, DisplayModeAndOtherMethods)
{
    struct Case {
        const char* label;
        std::vector<ScriptAtom> args;
        int requests;
    };
    const Case cases[] = {
        { "one string", { player.string("lcd") }, 1 },
        { "no argument", {}, 0 },
        { "two strings", { player.string("lcd"), player.string("crt") }, 0 },
        { "number", { player.number(1) }, 0 },
        { "String object", { wrapper("String", player.string("lcd")) }, 0 },
    };
    for (const Case& c : cases) {
        player.grayscaleRequests = 0;
        EXPECT_EQ(describe(call(11, c.args)), "undefined") << c.label;
        EXPECT_EQ(player.grayscaleRequests, c.requests) << c.label;
        EXPECT_EQ(describe(call(10, {})), "crt") << c.label;
    }
    for (int64_t method : { 6, 7, 9, 12, 100, -1 })
        EXPECT_EQ(describe(call(method, { player.string("on") })), "undefined") << method;
    EXPECT_EQ(player.rootSettings.overrideValue, 999);
    EXPECT_TRUE(player.raisedErrors().empty());
}

// A player that draws no text raises error 1001 naming the class for what needs a movie's settings;
// the display mode still answers, and calls with unusable arguments still change nothing.
TEST_F(TextRendererNatives, WithoutTextSettingsTheClassIsNotBuilt)
{
    player.drawsText = false;
    ScriptAtom table = player.object(arrayOf({}));
    struct Case {
        int64_t method;
        std::vector<ScriptAtom> args;
        bool raises;
    };
    const Case cases[] = {
        { 0, { player.string("Face"), player.string("bold"), player.string("light"), table }, true },
        { 0, { player.string("Face") }, false },
        { 2, {}, true },
        { 3, { player.string("on") }, true },
        { 3, {}, false },
        { 4, {}, true },
        { 5, { player.number(7) }, true },
        { 10, {}, false },
        { 11, { player.string("lcd") }, false },
        { 8, {}, false },
    };
    for (const Case& c : cases) {
        size_t before = player.raisedErrors().size();
        EXPECT_EQ(describe(call(c.method, c.args)), c.method == 10 ? "crt" : "undefined") << c.method;
        ASSERT_EQ(player.raisedErrors().size(), before + (c.raises ? 1 : 0)) << c.method;
        if (!c.raises)
            continue;
        EXPECT_EQ(player.raisedErrors().back().number, 1001);
        EXPECT_EQ(player.raisedErrors().back().name, "TextRenderer");
    }
}
