#include "LegacyTestPlayer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace legacytest;

namespace {

int g_valueOfResult = 0;

void valueOfNative(NativeCallInfo& call)
{
    call.result.initInt(g_valueOfResult, call.player);
}

void toStringReturnsFive(NativeCallInfo& call)
{
    call.result.initInt(5, call.player);
}

} // namespace

TEST(LegacyConversions, TextToNumberByContentVersion)
{
    struct Case {
        int version;
        const char* text;
        double expected; // NaN compares by isnan
    };
    const double nan = std::nan("");
    const Case cases[] = {
        { 6, "0x1A", 26 },
        { 6, "0x1G", nan },
        { 5, "0x1A", 0 }, // the legacy decimal parse reads the leading 0
        { 6, "-0x10", -16 },
        { 6, "017", 15 },
        { 6, "019", 19 },
        { 6, "12abc", nan },
        { 5, "12abc", 12 },
        { 6, " 1.5e2", 150 },
        { 6, "", nan },
    };
    for (const Case& c : cases) {
        TestPlayer player(c.version);
        double value = player.toNumber(player.string(c.text));
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(value)) << c.version << " " << c.text;
        else
            EXPECT_EQ(value, c.expected) << c.version << " " << c.text;
    }
}

TEST(LegacyConversions, UndefinedToNumberAndText)
{
    TestPlayer six(6);
    EXPECT_EQ(six.toNumber(ScriptAtom()), 0);
    EXPECT_EQ(six.text(ScriptAtom()), "");
    TestPlayer seven(7);
    EXPECT_TRUE(std::isnan(seven.toNumber(ScriptAtom())));
    EXPECT_EQ(seven.text(ScriptAtom()), "undefined");
    EXPECT_TRUE(std::isnan(six.toNumberSlow(ScriptAtom(), true)));
}

TEST(LegacyConversions, BooleansByVersion)
{
    struct Case {
        int version;
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        { 6, "0", false },
        { 7, "0", true },
        { 6, "abc", false },
        { 7, "abc", true },
        { 7, "", false },
        { 6, "2", true },
    };
    for (const Case& c : cases) {
        TestPlayer player(c.version);
        EXPECT_EQ(player.toBoolean(player.string(c.text)), c.expected) << c.version << " " << c.text;
    }
    TestPlayer player;
    EXPECT_FALSE(player.toBoolean(player.number(std::nan(""))));
    EXPECT_TRUE(player.toBoolean(player.object(player.newScriptObject(0))));
    EXPECT_FALSE(player.toBoolean(ScriptAtom { kNullWord }));
}

TEST(LegacyConversions, Equality)
{
    TestPlayer player;
    ScriptAtom one;
    one.initInt(1, &player);
    ScriptAtom zero;
    zero.initInt(0, &player);
    struct Case {
        ScriptAtom a;
        ScriptAtom b;
        bool equal;
        const char* what;
    };
    ScriptObject* object = player.newScriptObject(0);
    const Case cases[] = {
        { ScriptAtom { kTrueWord }, one, true, "true == 1" },
        { player.string("1"), one, true, "'1' == 1" },
        { ScriptAtom { kNullWord }, zero, false, "null == 0" },
        { ScriptAtom { kNullWord }, ScriptAtom(), true, "null == undefined" },
        { player.string("abc"), player.name("abc"), true, "string == name" },
        { player.number(0.5), player.number(0.5), true, "two boxes of 0.5" },
        { player.number(std::nan("")), player.number(std::nan("")), false, "NaN == NaN" },
        { player.object(object), player.object(object), true, "same object" },
        { player.object(object), player.object(player.newScriptObject(0)), false, "other object" },
        { ScriptAtom { kFalseWord }, player.string("0"), true, "false == '0'" },
        { ScriptAtom { kTrueWord }, player.string("x"), false, "true == 'x'" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(player.valuesEqual(c.a, c.b), c.equal) << c.what;

    // An object converts through valueOf.
    ScriptObject* withValueOf = player.newScriptObject(0);
    withValueOf->setVariableByName("valueOf", player.object(player.newNativeFunction(valueOfNative, 0)), 0);
    g_valueOfResult = 1;
    EXPECT_TRUE(player.valuesEqual(player.object(withValueOf), one));
    EXPECT_EQ(player.toNumber(player.object(withValueOf)), 1);
    EXPECT_EQ(player.operandStack().depth(), 0u);
}

TEST(LegacyConversions, ObjectsToText)
{
    TestPlayer player;
    ScriptObject* object = player.newScriptObject(0);
    EXPECT_EQ(player.text(player.object(object)), "[type Object]");
    object->setVariableByName("toString", player.object(player.newNativeFunction(toStringReturnsFive, 0)), 0);
    EXPECT_EQ(player.text(player.object(object)), "[type Object]");
    ScriptObject* function = player.newNativeFunction(toStringReturnsFive, 0);
    EXPECT_EQ(player.text(player.object(function)), "[type Function]");
    EXPECT_EQ(player.text(player.number(0.1 + 0.2)), "0.3");
    EXPECT_EQ(player.text(ScriptAtom { kTrueWord }), "true");
    player.m_slashSyntax = true;
    EXPECT_EQ(player.text(ScriptAtom { kTrueWord }), "1");
}

TEST(LegacyConversions, QueuedMethodsLeaveTheCallersStackAlone)
{
    TestPlayer player;
    ScriptObject* object = player.newScriptObject(0);
    object->setVariableByName("valueOf", player.object(player.newScriptFunction()), 0);
    ScriptAtom callerValue;
    callerValue.initInt(77, &player);
    player.operandStack().push(callerValue);
    EXPECT_TRUE(std::isnan(player.toNumber(player.object(object))));
    ASSERT_EQ(player.operandStack().depth(), 1u);
    EXPECT_EQ(player.operandStack().pop().getNumber(), 77);
}

TEST(LegacyConversions, CheckedConversionsWarn)
{
    TestPlayer player;
    ScriptObject* array = player.newScriptArray(0);
    EXPECT_EQ(player.toNumberChecked(player.object(array), false), 0);
    EXPECT_NE(player.console().find("primitive type - number."), std::string::npos);
    EXPECT_EQ(player.toStringRepChecked(player.object(array)).length(), 0);
    EXPECT_NE(player.console().find("primitive type - string."), std::string::npos);
}

TEST(LegacyConversions, StringRepsFollowTheVersionEncoding)
{
    TestPlayer player(6);
    ScriptAtom text = player.string("abc");
    EXPECT_EQ(player.toStringRep(text).rep(), text.getStringRep());
    player.setContentVersion(5);
    foundation::GlimtString16 legacyForm = player.toStringRep(text);
    EXPECT_NE(legacyForm.rep(), text.getStringRep());
    EXPECT_TRUE(legacyForm.rep()->isLegacyEncoding());
    player.setContentVersion(6);
    EXPECT_EQ(player.toStringRep(player.number(12)).length(), 2);
    EXPECT_EQ(player.toInteger(player.number(4294967301.0)), 5);
    EXPECT_EQ(player.toInteger(player.number(-1.9)), -1);
}
