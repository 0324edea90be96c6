/*
 * Checks the string natives, called by method number on a string, against a table of expected
 * results and against rules that vary with the content version. Rows are built before any player
 * exists, so they describe their arguments, and the fixture makes script values from them just
 * before the call. It then renders the result as one string, which lets numbers, texts and arrays
 * share one expected column. The last test also goes through the String class on the global object
 * to cover wrapper objects.
 */
#include "legacy/natives/NativeTable.h"

#include "LegacyTestPlayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace legacytest;

namespace {

// An argument of a generated row, made into a value once the player exists.
struct Arg {
    // Tells which field counts: numberValue serves numbers and also booleans, as 1.0 or 0.0, and
    // textValue serves Text alone.
    enum Kind { Undefined, Number, Boolean, Text } kind;
    double numberValue;
    const char* textValue;
    static Arg undefined() { return { Undefined, 0, nullptr }; }
    static Arg number(double x) { return { Number, x, nullptr }; }
    static Arg boolean(bool b) { return { Boolean, b ? 1.0 : 0.0, nullptr }; }
    // Keeps the pointer without copying the characters, so the text must outlive the row; string
    // literals do.
    static Arg text(const char* t) { return { Text, 0, t }; }
};

struct StringCase {
    const char* subject;
    int64_t methodId;
    std::vector<Arg> args;
    const char* expected;
};

// The included rows fill the fields by position: subject, method number, arguments, expected text.
const StringCase kNodeCases[] = {
#include "data/StringCases.inc"
};

struct StringFixture : ::testing::Test {
    TestPlayer player { 8 };
    StringFixture() { player.installPrimitiveClasses(); }

    ScriptAtom value(const Arg& arg)
    {
        switch (arg.kind) {
        case Arg::Number:
            return player.number(arg.numberValue);
        // The braces give b its own scope. Without them the later case labels would jump past its
        // initialization, which does not compile.
        case Arg::Boolean: {
            ScriptAtom b;
            b.initBoolean(arg.numberValue != 0);
            return b;
        }
        case Arg::Text:
            return player.string(arg.textValue);
        default:
            return ScriptAtom();
        }
    }
    // The result as text; an array as "[n]" and its elements joined by "|".
    std::string run(const char* subject, int64_t id, const std::vector<Arg>& args)
    {
        std::vector<ScriptAtom> values;
        for (const Arg& arg : args)
            values.push_back(value(arg));
        ScriptAtom result = player.invoke(stringNatives, id, player.string(subject), values);
        ScriptObject* array = result.getObject();
        // Anything but an array is compared as plain text, including objects of other kinds.
        if (!array || array->kind != kKindArray)
            return player.text(result);
        // The count keeps an empty array, "[0]", apart from an array holding one empty string,
        // "[1]".
        std::string text = "[" + std::to_string(array->getLength()) + "]";
        for (int32_t i = 0; i < array->getLength(); ++i) {
            ScriptAtom element;
            array->getElement(i, &element);
            text += (i ? "|" : "") + player.text(element);
        }
        return text;
    }
};

} // namespace

using LegacyStringNatives = StringFixture;

TEST_F(LegacyStringNatives, MethodsMatchNodeForNewerContent)
{
    for (const StringCase& c : kNodeCases)
        EXPECT_EQ(run(c.subject, c.methodId, c.args), c.expected) << c.subject << " method " << c.methodId;
}

TEST_F(LegacyStringNatives, RulesOfTheLegacyEngine)
{
    struct Case {
        int version;
        const char* subject;
        int64_t methodId;
        std::vector<Arg> args;
        const char* expected;
    };
    // Searching "banana" from 10, past its length of 6, gives -1 even for an empty text. In
    // version 5, method 12 without a separator splits at commas, so "a,b" gives two elements,
    // while an empty separator leaves "abc" whole. Method 6 treats the two ends differently there:
    // index 7 in "xyz" gives 0, index -1 gives NaN.
    const Case cases[] = {
        { 8, "abcdef", 11, { Arg::number(9), Arg::number(2) }, "" }, // a start past the end empties the range
        { 8, "banana", 8, { Arg::text(""), Arg::number(10) }, "-1" },
        { 8, "a,b", 12, { Arg::text(","), Arg::number(-1) }, "[0]" },
        { 8, "abc", 10, {}, "undefined" },
        { 8, "abc", 8, {}, "undefined" },
        { 5, "a--b", 12, { Arg::text("--") }, "[1]a--b" }, // only one-unit separators match below version 6
        { 5, "a,b", 12, {}, "[2]a|b" },
        { 5, "abc", 12, {}, "[1]abc" },
        { 5, "abc", 12, { Arg::text("") }, "[1]abc" },
        { 5, "", 6, { Arg::number(0) }, "0" },
        { 5, "xyz", 6, { Arg::number(7) }, "0" },
        { 5, "xyz", 6, { Arg::number(-1) }, "NaN" },
    };
    for (const Case& c : cases) {
        // Both versions are set for each row because the rows share one player and would otherwise
        // inherit the version of the row before.
        player.setContentVersion(c.version);
        player.setRootContentVersion(c.version);
        EXPECT_EQ(run(c.subject, c.methodId, c.args), c.expected) << c.version << " " << c.subject << " " << c.methodId;
    }
}

TEST_F(LegacyStringNatives, ConstructorAndFromCharCode)
{
    ScriptObject* global = player.global();
    // The final true asks for construction, which yields a wrapper object. The later call without
    // it converts 1.5 to text.
    ScriptObject* wrapper = player.callMember(global, "String", { player.string("hello") }, true).getObject();
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->kind, kKindString);
    EXPECT_EQ(player.member(wrapper, "length").getNumber(), 5);
    EXPECT_EQ(player.text(player.callMember(wrapper, "valueOf", {})), "hello");
    EXPECT_EQ(player.text(player.callMember(wrapper, "charAt", { player.number(1) })), "e");
    EXPECT_EQ(player.text(player.object(wrapper)), "hello");
    EXPECT_EQ(player.text(player.callMember(global, "String", { player.number(1.5) })), "1.5");
    ScriptAtom plain;
    plain.initNewObject(&player);
    // A plain object is no string wrapper, so method 2 gives undefined instead of converting it.
    EXPECT_EQ(player.invoke(stringNatives, 2, plain).getType(), kTypeUndefined);

    ScriptAtom none;
    // 0x263A does not fit in one byte, so the middle unit shows whether codes keep their full 16
    // bits.
    ScriptAtom text = player.invoke(stringNatives, 14, none, { player.number(72), player.number(0x263A), player.number(105) });
    foundation::StringRep16* rep = text.getStringRep();
    ASSERT_NE(rep, nullptr);
    ASSERT_EQ(rep->length(), 3);
    EXPECT_EQ(rep->getBuffer()[1], 0x263A);
    player.setContentVersion(5);
    EXPECT_EQ(player.text(player.invoke(stringNatives, 14, none, { player.number(65), player.number(66) })), "AB");
}
