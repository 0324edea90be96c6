/*
 * Calls the tokenizer native the way a script would, with a text, an array to fill and a flag for
 * ignoring white space, then checks the returned status and the tokens left in the array. Each
 * token object is flattened to one line of text so that a whole list can be compared with plain
 * strings. A last part covers calls with unsuitable arguments.
 */
#include "LegacyTestPlayer.h"

#include "gc/SystemAlloc.h"
#include "legacy/natives/NativeTable.h"
#include "shared/xml/XMLTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace legacy {
namespace {

using legacytest::TestPlayer;

// A token object's fields as one line: type, value, empty flag, then the attributes.
std::string describe(TestPlayer& player, const ScriptAtom& token)
{
    ScriptObject* object = token.getObject();
    if (!object)
        return "(not an object)";
    auto text = [&](const ScriptAtom& value) {
        char* chars = player.toCString(value);
        std::string out = chars ? chars : "";
        // The characters were copied into out before this, so the buffer toCString returned can go
        // back to the allocator it is released with.
        grumel::systemFree(chars);
        return out;
    };
    std::string out = text(player.member(object, "type")) + " " + text(player.member(object, "value")) + " "
        + text(player.member(object, "empty"));
    ScriptObject* attributes = player.member(object, "attrs").getObject();
    // Every token needs an attrs object, even text: none of the expected lines ends in "(no
    // attrs)", so a token without one fails.
    if (!attributes)
        return out + " (no attrs)";
    ScriptVariableIterator it(attributes, ScriptVariableIterator::Direction::Forward);
    while (ScriptVariable* variable = it.next()) {
        ScriptAtom name;
        name.initName(variable->getName());
        out += " " + text(name) + "=" + text(variable->value);
    }
    return out;
}

TEST(LegacyXMLTokenNatives, TokenList)
{
    struct Case {
        const char* text;
        bool ignoreWhite;
        int32_t result;
        std::vector<std::string> tokens;
    };
    // An end tag is a type 1 token whose value starts with a slash, and comments yield no token.
    // Tokens read before an error stay in the list: "ok<a" returns the error and still delivers
    // "ok". The line for a single space has three spaces in a row, the middle one being the value.
    const Case cases[] = {
        { "<a b=\"1\" c='x &amp; y'>hi</a>", false, 0, { "1 a false c=x & y b=1", "3 hi false", "1 /a false" } },
        { "<br/> <p>", false, 0, { "1 br true", "3   false", "1 p false" } },
        { "<br/> <p>", true, 0, { "1 br true", "1 p false" } },
        { "<![CDATA[x]]><!-- c -->", false, 0, { "6 x false" } },
        { "ok<a", false, kXMLMalformedTag, { "3 ok false" } },
        { "<!-- open", false, kXMLUnterminatedComment, {} },
        { "", false, 0, {} },
    };
    for (const Case& c : cases) {
        TestPlayer player;
        ScriptObject* list = player.newScriptArray(0);
        ScriptAtom result = player.invoke(xmlTokenNatives, 0, ScriptAtom(),
            { player.string(c.text), player.object(list), player.boolean(c.ignoreWhite) });
        EXPECT_EQ(player.toInteger(result), c.result) << c.text;
        // Ends the test when the count is off, because the loop below reads as many elements as
        // are expected.
        ASSERT_EQ(list->getLength(), int32_t(c.tokens.size())) << c.text;
        for (size_t i = 0; i < c.tokens.size(); ++i) {
            ScriptAtom token;
            list->getElement(int32_t(i), &token);
            EXPECT_EQ(describe(player, token), c.tokens[i]) << c.text;
        }
    }
    // Without three arguments or an object to fill, nothing happens.
    TestPlayer player;
    // Undefined differs from the 0 that an empty text returns: the call is turned down before
    // there is any status.
    EXPECT_EQ(player
                  .invoke(xmlTokenNatives, 0, ScriptAtom(),
                      { player.string("<a/>"), player.object(player.newScriptArray(0)) })
                  .getType(),
        kTypeUndefined);
    EXPECT_EQ(player
                  .invoke(xmlTokenNatives, 0, ScriptAtom(),
                      { player.string("<a/>"), player.string("x"), player.boolean(false) })
                  .getType(),
        kTypeUndefined);
}

} // namespace
} // namespace legacy
