/*
 * Checks the natives that parse CSS text into selector objects, map font family lists and turn
 * colour text into numbers, and those that construct and update a style sheet. The parsed object
 * tree is flattened into one line, so a table row can compare selectors, members and their order
 * at once. Text that the parser rejects comes back as null, which differs from an object without
 * selectors.
 */
#include "LegacyTestPlayer.h"

#include "legacy/natives/NativeTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace legacytest;

namespace {

struct StyleSheetNatives : ::testing::Test {
    TestPlayer player { 8 };

    ScriptAtom run(int64_t method, const char* text)
    {
        return player.invoke(styleSheetNatives, method, ScriptAtom(), { player.string(text) });
    }
    // Selectors and their members in order: "p{fontSize=12px;color=#FF0000 }".
    std::string describe(const ScriptAtom& parsed)
    {
        ScriptObject* result = parsed.getObject();
        // A rejected style sheet prints as "null" here, while an object without selectors falls
        // through and prints as an empty string.
        if (!result)
            return player.text(parsed);
        std::string text;
        ScriptVariableIterator selectors(result, ScriptVariableIterator::Direction::Forward);
        while (ScriptVariable* selector = selectors.next()) {
            char* name = selector->getName()->newUTF8();
            text += std::string(name ? name : "") + "{";
            // newUTF8 hands over a buffer that the caller must free, so this waits until the name
            // has been copied into text.
            grumel::systemFree(name);
            ScriptVariableIterator members(selector->value.getObject(), ScriptVariableIterator::Direction::Forward);
            bool first = true;
            while (ScriptVariable* member = members.next()) {
                char* memberName = member->getName()->newUTF8();
                text += std::string(first ? "" : ";") + memberName + "=" + player.text(member->value);
                grumel::systemFree(memberName);
                first = false;
            }
            text += "}";
        }
        return text;
    }
};

TEST_F(StyleSheetNatives, CSSRulesIntoSelectorObjects)
{
    // A selector list gives its members to each selector, and a repeated selector replaces the
    // earlier rule: after the two "p" rules only b is left. A hyphen is dropped and the next
    // letter raised, but one at the end of a name stays. Version 7 rejects an empty rule and a
    // comment inside a rule, which version 8 accepts. An unclosed comment gives an empty result,
    // an unclosed rule null.
    struct Case {
        int version;
        const char* css;
        const char* parsed;
    };
    // A value that ends at the closing brace keeps its trailing spaces.
    const Case cases[] = {
        { 8, "p { font-size: 12px; color: #FF0000 }", "p{fontSize=12px;color=#FF0000 }" },
        { 8, "h1, h2 { margin-left: 4 }", "h1{marginLeft=4 }h2{marginLeft=4 }" },
        { 8, "p { }", "p{}" },
        { 7, "p { }", "null" },
        { 8, "p { color red; }", "null" },
        { 8, "p { a: 1 } /* note */ q { b: 2 }", "p{a=1 }q{b=2 }" },
        { 8, "p { /* inside */ a: 1 }", "p{a=1 }" },
        { 7, "p { /* inside */ a: 1 }", "null" },
        { 8, "p { a: 1;} p { b: 2;}", "p{b=2}" },
        { 8, "p { text-decoration-: x\n}", "p{textDecoration-=x}" },
        { 8, "", "" },
        { 8, "p", "null" },
        { 8, "p { a: 1", "null" },
        { 8, "p { a:", "null" },
        { 8, "/* open", "" },
    };
    for (const Case& c : cases) {
        player.setContentVersion(c.version);
        EXPECT_EQ(describe(run(101, c.css)), c.parsed) << c.version << " " << c.css;
    }
    // A missing argument gives null, unlike the empty text in the table, which gives an object.
    EXPECT_EQ(player.invoke(styleSheetNatives, 101, ScriptAtom()).getType(), kTypeNull);
}

TEST_F(StyleSheetNatives, FontFamiliesAndColours)
{
    // Generic names match in any letter case, so "MONO" becomes "_typewriter". Quotes are removed,
    // and stray text after a closing quote ends the list, which drops "b" from the third row.
    // Empty entries vanish along with leading spaces, but the trailing space in "a " stays.
    const std::pair<const char*, const char*> families[] = {
        { "Book, sans-serif, \"Plain Face\", MONO", "Book,_sans,Plain Face,_typewriter" },
        { "Serif", "_serif" },
        { "\"A\" x, b", "A" },
        { " , ,a ", "a " },
        { "", "" },
    };
    for (const auto& [text, mapped] : families)
        EXPECT_EQ(player.text(run(102, text)), mapped) << text;
    // A colour needs "#" and exactly six hex digits: "#00ff00" is 255 * 256 = 65280. Five or seven
    // digits, a missing "#" or the letter g give null.
    const std::pair<const char*, const char*> colours[] = {
        { "#00ff00", "65280" }, { "#FFFFFF", "16777215" }, { "#00ff0", "null" }, { "#00ff001", "null" },
        { "00ff00", "null" }, { "#00fg00", "null" },
    };
    for (const auto& [text, value] : colours)
        EXPECT_EQ(player.text(run(103, text)), value) << text;
}

TEST_F(StyleSheetNatives, ConstructorMarksAndUpdateWithoutLevelsFindsNothing)
{
    ScriptObject* sheet = player.newScriptObject(0);
    // The final true makes this a constructor call, which marks the given object itself.
    player.invoke(styleSheetNatives, 0, player.object(sheet), {}, true);
    EXPECT_EQ(sheet->kind, kKindStyleSheet);
    // No level was added to the player, so the update has nothing to visit and must finish without
    // raising an error.
    player.invoke(styleSheetNatives, 100, player.object(sheet));
    EXPECT_TRUE(player.raisedErrors().empty());
}

} // namespace
