/*
 * Calls the global-function, Math, Number, Boolean, conversion and string-case natives through a
 * test player and checks their results. Many checks pick a native by table and id with invoke,
 * giving the this value and the arguments; the wrapper tests go through the global constructors
 * with callMember, as a script would. Each test gets its own player of content version 8 with the
 * primitive classes installed. Several expected values differ from ECMAScript on purpose, so
 * aligning a native with the standard breaks them.
 */
#include "legacy/natives/NativeTable.h"

#include "LegacyTestPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace legacytest;

namespace {

// NaN compares unequal to itself, so an expected NaN is tested by kind rather than by value. The
// ASSERT leaves just this helper when the atom is no number, which keeps getNumber from running on
// it; the calling test goes on with its next check. The label names the failing case, since
// failures are reported at these shared lines.
void expectNumber(const ScriptAtom& value, double expected, const std::string& label)
{
    ASSERT_TRUE(value.isNumber()) << label;
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(value.getNumber())) << label;
    else
        EXPECT_DOUBLE_EQ(value.getNumber(), expected) << label;
}

// The player member is built before the constructor body runs, so the classes are in place before
// a test looks up Number or Boolean on the global object.
struct PrimitiveFixture : ::testing::Test {
    TestPlayer player { 8 };
    PrimitiveFixture() { player.installPrimitiveClasses(); }
    ScriptObject* global() { return player.global(); }
};

} // namespace

using LegacyPrimitiveNatives = PrimitiveFixture;

TEST_F(LegacyPrimitiveNatives, ParseIntParseFloatAndMathMatchNode)
{
    ScriptAtom none;
// The included list expands inside this test body, so the macros can use its player and none. A
// negative radix stands for an omitted argument, while 0 is still passed to the native.
#define PARSE_INT_CASE(text, radix, expected)                                                                        \
    expectNumber(player.invoke(globalFunctionNatives, 2, none,                                                       \
                     (radix) < 0 ? std::vector<ScriptAtom> { player.string(text) }                                    \
                                 : std::vector<ScriptAtom> { player.string(text), player.number(radix) }),          \
        expected, std::string("parseInt ") + (text));
#define PARSE_FLOAT_CASE(text, expected)                                                                             \
    expectNumber(player.invoke(globalFunctionNatives, 3, none, { player.string(text) }), expected,                  \
        std::string("parseFloat ") + (text));
// A count of 1 passes a alone; with another count both a and b are passed, so a row for a single
// argument has to say 1.
#define MATH_CASE(id, count, a, b, expected)                                                                         \
    expectNumber(player.invoke(mathNatives, id, none,                                                                \
                     (count) == 1 ? std::vector<ScriptAtom> { player.number(a) }                                      \
                                  : std::vector<ScriptAtom> { player.number(a), player.number(b) }),                \
        expected, "Math id " #id);
#include "data/PrimitiveCases.inc"
#undef PARSE_INT_CASE
#undef PARSE_FLOAT_CASE
#undef MATH_CASE
}

TEST_F(LegacyPrimitiveNatives, LegacyRulesThatDifferFromECMAScript)
{
    ScriptAtom none;
    struct IntCase {
        const char* text;
        int radix;
        double expected;
    };
    // A radix of -1 passes no radix at all. Then "017" reads as 1 * 8 + 7 = 15.
    const IntCase parseIntCases[] = {
        { "017", -1, 15 },   // a leading zero and octal digits only: radix 8
        { "019", -1, 19 },   // a non-octal digit: radix 10
        { "0x10", 10, 10 },  // a given radix still skips the hex prefix
        { "-0x1F", -1, kNaN }, // the prefix is found past the sign but the skip counts from the start
    };
    for (const IntCase& c : parseIntCases) {
        std::vector<ScriptAtom> args { player.string(c.text) };
        if (c.radix > 0)
            args.push_back(player.number(c.radix));
        expectNumber(player.invoke(globalFunctionNatives, 2, none, args), c.expected, c.text);
    }
    // ECMAScript's parseFloat accepts this word; here it is no number.
    expectNumber(player.invoke(globalFunctionNatives, 3, none, { player.string("Infinity") }), kNaN, "Infinity");
    // Without arguments the results are the infinities from which a search would start, as in
    // ECMAScript. A single argument gives NaN, where ECMAScript would return the 4.
    expectNumber(player.invoke(mathNatives, 1, none, {}), HUGE_VAL, "min()");
    expectNumber(player.invoke(mathNatives, 2, none, {}), -HUGE_VAL, "max()");
    expectNumber(player.invoke(mathNatives, 1, none, { player.number(4) }), kNaN, "min(4)");
    // The input is the largest double below 0.5. Adding 0.5 to it rounds to exactly 1, so the
    // expected 1 is what floor(x + 0.5) yields, although the nearest integer is 0.
    expectNumber(player.invoke(mathNatives, 10, none, { player.number(0.49999999999999994) }), 1, "round");
    // These two answer with boolean atoms, so the raw word is compared. Text that is no number
    // makes 18 true, and infinity makes 19 false.
    EXPECT_EQ(player.invoke(mathNatives, 18, none, { player.string("x") }).word, kTrueWord);
    EXPECT_EQ(player.invoke(mathNatives, 19, none, { player.number(HUGE_VAL) }).word, kFalseWord);
    expectNumber(player.invoke(mathNatives, 40, none, { player.number(1) }), kNaN, "unknown id");
    // The range is half open: 0 may occur, 1 may not. The ASSERT ends the test at the first bad
    // draw.
    for (int i = 0; i < 2000; ++i) {
        double r = player.invoke(mathNatives, 11, none).getNumber();
        ASSERT_TRUE(r >= 0 && r < 1) << r;
    }

    // Escaping works on UTF-8 bytes, so é gives two escapes, C3 and A9.
    EXPECT_EQ(player.text(player.invoke(globalFunctionNatives, 0, none, { player.string("a b+c@é") })),
        "a%20b%2Bc%40%C3%A9");
    // Unescaping turns a plus into a space, and the "%4" at the end stays as it is because its
    // second hex digit is absent.
    EXPECT_EQ(player.text(player.invoke(globalFunctionNatives, 1, none, { player.string("a%20b+c%4") })), "a b c%4");
    EXPECT_EQ(player.text(player.invoke(globalFunctionNatives, 5, none, { player.string("<a href=\"x\">'&'</a>") })),
        "&lt;a href=&quot;x&quot;&gt;&apos;&amp;&apos;&lt;/a&gt;");
    EXPECT_EQ(player.invoke(globalFunctionNatives, 0, none).getType(), kTypeUndefined);
}

TEST_F(LegacyPrimitiveNatives, NumberWrapper)
{
    // The final true asks for construction, as new does in a script.
    ScriptObject* wrapper = player.callMember(global(), "Number", {}, true).getObject();
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->kind, kKindNumber);
    EXPECT_EQ(player.callMember(wrapper, "valueOf", {}).getNumber(), 0);

    ScriptObject* fraction = player.callMember(global(), "Number", { player.number(255.9) }, true).getObject();
    struct Case {
        std::vector<ScriptAtom> radix;
        const char* expected;
    };
    // Radix 16 and 2 print just the integer part, 255. Radix 1 and 37 lie outside 2 to 36 and act
    // as if none was given, so the fraction stays.
    const Case cases[] = {
        { { player.number(16) }, "ff" },
        { { player.number(2) }, "11111111" },
        { { player.number(1) }, "255.9" },
        { { player.number(37) }, "255.9" },
        { { player.number(10) }, "255.9" },
        { {}, "255.9" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(player.text(player.callMember(fraction, "toString", c.radix)), c.expected);
    // -1e20 is far below the 32-bit range. The expected text is -2^31 in hex, so the value is
    // clamped before its digits are made.
    ScriptObject* negative = player.callMember(global(), "Number", { player.number(-1e20) }, true).getObject();
    EXPECT_EQ(player.text(player.callMember(negative, "toString", { player.number(16) })), "-80000000");

    // Called as a function it converts; without an argument it gives 0.
    EXPECT_EQ(player.callMember(global(), "Number", {}).getNumber(), 0);
    EXPECT_EQ(player.callMember(global(), "Number", { player.string("0x1A") }).getNumber(), 26);
    // Object arguments are reduced to numbers, and the strict coercion reads the wrapper's double.
    EXPECT_EQ(player.toNumberChecked(player.object(fraction), false), 255.9);
    // valueOf on an object that is no Number does nothing.
    ScriptAtom plain;
    plain.initNewObject(&player);
    EXPECT_EQ(player.invoke(numberNatives, 0, plain).getType(), kTypeUndefined);
}

TEST_F(LegacyPrimitiveNatives, BooleanWrapperAndConversions)
{
    ScriptAtom none;
    // A plain call without an argument gives undefined, while construction without one, further
    // down, wraps false.
    EXPECT_EQ(player.invoke(booleanNatives, 2, none).getType(), kTypeUndefined);
    EXPECT_EQ(player.invoke(booleanNatives, 2, none, { player.number(0) }).word, kFalseWord);
    ScriptObject* truth = player.callMember(global(), "Boolean", { player.string("x") }, true).getObject();
    ASSERT_NE(truth, nullptr);
    EXPECT_EQ(truth->kind, kKindBoolean);
    EXPECT_EQ(player.callMember(truth, "valueOf", {}).word, kTrueWord);
    EXPECT_EQ(player.text(player.callMember(truth, "toString", {})), "true");
    ScriptObject* falsity = player.callMember(global(), "Boolean", {}, true).getObject();
    EXPECT_EQ(player.text(player.callMember(falsity, "toString", {})), "false");

    // Class 3: exactly one argument for 0-3; 4 prints the this value in a radix.
    EXPECT_EQ(player.text(player.invoke(conversionNatives, 0, none, { player.number(1.5) })), "1.5");
    EXPECT_EQ(player.invoke(conversionNatives, 1, none, { player.string(" 12") }).getNumber(), 12);
    // The strict parse of newer content refuses trailing white space.
    EXPECT_TRUE(std::isnan(player.invoke(conversionNatives, 1, none, { player.string(" 12 ") }).getNumber()));
    EXPECT_EQ(player.invoke(conversionNatives, 2, none, { player.string("") }).word, kFalseWord);
    EXPECT_EQ(player.invoke(conversionNatives, 1, none, { player.number(1), player.number(2) }).getType(),
        kTypeUndefined);
    ScriptObject* boxed = player.invoke(conversionNatives, 3, none, { player.string("abc") }).getObject();
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(boxed->kind, kKindString);
    EXPECT_EQ(player.text(player.invoke(conversionNatives, 4, player.number(255), { player.number(16) })), "ff");
    // Radix 16 drops the fraction and leaves 0; radix 10 keeps it.
    EXPECT_EQ(player.text(player.invoke(conversionNatives, 4, player.number(0.5), { player.number(16) })), "0");
    EXPECT_EQ(player.text(player.invoke(conversionNatives, 4, player.number(0.5), { player.number(10) })), "0.5");
}

TEST_F(LegacyPrimitiveNatives, CaseConversionChangesOnlyAsciiLetters)
{
    struct Case {
        int version;
        int64_t id;
        const char* text;
        const char* expected;
    };
    // The escaped bytes are é and É in UTF-8 and must come through unchanged. A letter placed
    // right after a hex escape must not be a hex digit, or the compiler reads it as part of the
    // escape.
    const Case cases[] = {
        { 6, 0, "abc\xC3\xA9z", "ABC\xC3\xA9Z" },
        { 6, 1, "ABC\xC3\x89Z", "abc\xC3\x89z" },
        { 8, 0, "mIxEd 123", "MIXED 123" },
        { 5, 0, "abc", "ABC" },
    };
    for (const Case& c : cases) {
        player.setContentVersion(c.version);
        EXPECT_EQ(player.text(player.invoke(stringCaseNatives, c.id, player.string(c.text))), c.expected) << c.text;
    }
}

TEST_F(LegacyPrimitiveNatives, WrappingKeepsTheBoundName)
{
    ScriptAtom value = player.number(5);
    value.attachName(&player, player.name("field"));
    ScriptAtom wrapper;
    // The wrapper is a new object atom, yet it must carry the name attached to the number it was
    // made from. Undefined has no wrapper, so that conversion reports false.
    ASSERT_TRUE(player.toWrapperObject(value, &wrapper));
    EXPECT_EQ(wrapper.getObject()->kind, kKindNumber);
    EXPECT_EQ(wrapper.getAttachedName().getStringRep(), player.rep("field"));
    ScriptAtom undefinedValue;
    EXPECT_FALSE(player.toWrapperObject(undefinedValue, &wrapper));
    EXPECT_EQ(player.toScriptObject(player.string("s"))->kind, kKindString);
}
