/*
 * Pins down how a script value is packed into one tagged word: which numbers are stored inline and
 * which are boxed, how names are attached, and how strings and objects are taken in. Tests that
 * need boxes, strings or objects create a player first and pass it to the setters that ask for
 * one. Several checks compare the raw word or tag as well as the type, because getType looks
 * through an attached name and tag does not.
 */
#include "LegacyTestPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace legacytest;

TEST(LegacyScriptAtom, IntegersFitTwentyNineBitsAndOthersAreBoxed)
{
    TestPlayer player;
    struct Case {
        int64_t value;
        int type;
    };
    // Twenty-nine signed bits reach from -268435456 (minus 2 to the 28th) to 268435455. One step
    // beyond either end is stored as a double.
    const Case cases[] = {
        { 268435455, kTypeInteger },
        { -268435456, kTypeInteger },
        { 268435456, kTypeDouble },
        { -268435457, kTypeDouble },
        { 0, kTypeInteger },
        { INT64_C(1) << 40, kTypeDouble },
    };
    for (const Case& c : cases) {
        ScriptAtom atom;
        atom.initInt(c.value, &player);
        EXPECT_EQ(atom.getType(), c.type) << c.value;
        // The value must survive in both forms; each of these integers is exact as a double.
        EXPECT_EQ(atom.getNumber(), static_cast<double>(c.value)) << c.value;
    }
}

TEST(LegacyScriptAtom, NumbersBecomeIntegersOnlyWhenExact)
{
    TestPlayer player;
    struct Case {
        double value;
        int type;
    };
    // Being whole is not enough: 268435456.0 is exact but outside the inline range, so it stays a
    // double.
    const Case cases[] = {
        { -0.0, kTypeInteger },
        { 0.5, kTypeDouble },
        { std::numeric_limits<double>::quiet_NaN(), kTypeDouble },
        { 268435455.0, kTypeInteger },
        { 268435456.0, kTypeDouble },
        { 4294967296.0 + 5, kTypeDouble }, // truncation to 32 bits would give 5
        { -HUGE_VAL, kTypeDouble },
    };
    for (const Case& c : cases) {
        ScriptAtom atom;
        atom.initNumber(&player, c.value);
        EXPECT_EQ(atom.getType(), c.type) << c.value;
    }
    ScriptAtom negativeZero;
    negativeZero.initNumber(&player, -0.0);
    // Negative zero is stored as the integer 0, whose word is all zeros, so its sign is lost.
    // signbit is needed to see this, since -0.0 and 0.0 compare equal.
    EXPECT_EQ(negativeZero.word, 0u);
    EXPECT_FALSE(std::signbit(negativeZero.getNumber()));
}

TEST(LegacyScriptAtom, SpecialsAndTypeCodes)
{
    // A value that was never assigned is undefined.
    ScriptAtom atom;
    EXPECT_EQ(atom.getType(), kTypeUndefined);
    EXPECT_TRUE(atom.isUndefinedOrNull());
    atom.setNull();
    EXPECT_EQ(atom.word, kNullWord);
    EXPECT_EQ(atom.getType(), kTypeNull);
    atom.setBoolean(true);
    EXPECT_EQ(atom.word, kTrueWord);
    EXPECT_EQ(atom.getType(), kTypeBoolean);
    EXPECT_TRUE(atom.isTrue());
    atom.setBoolean(false);
    EXPECT_EQ(atom.getType(), kTypeBoolean);
    EXPECT_FALSE(atom.isTrue());
    ScriptAtom nullDouble;
    // A double tag with no box behind it must read as 0 and not follow the null address.
    nullDouble.word = kTagDouble;
    EXPECT_EQ(nullDouble.getNumber(), 0);
}

TEST(LegacyScriptAtom, NamedValuesAreLookedThrough)
{
    TestPlayer player;
    ScriptAtom five;
    five.initInt(5, &player);
    // The number is wrapped together with its name: the tag changes, while type and number are
    // still those of the 5 inside.
    five.attachName(&player, player.name("field"));
    EXPECT_EQ(five.tag(), kTagNamedValue);
    EXPECT_EQ(five.getType(), kTypeInteger);
    EXPECT_EQ(five.getNumber(), 5);
    EXPECT_EQ(five.getAttachedName().getStringRep(), player.rep("field"));

    // Storing the same inner value keeps the named value in a counted field.
    RCScriptAtom field;
    field.set(five);
    ScriptAtom plainFive;
    plainFive.initInt(5, &player);
    // The field compares the values beneath the name. 5 equals the 5 it holds, so the named value
    // stays; the 6 below differs and replaces value and name together.
    field.set(plainFive);
    EXPECT_EQ(field.tag(), kTagNamedValue);
    ScriptAtom six;
    six.initInt(6, &player);
    field.set(six);
    EXPECT_EQ(field.tag(), kTagInteger);

    // Attaching a non-name drops the name.
    ScriptAtom notAName;
    notAName.initInt(1, &player);
    five.attachName(&player, notAName);
    EXPECT_EQ(five.tag(), kTagInteger);
    EXPECT_EQ(five.getNumber(), 5);
}

TEST(LegacyScriptAtom, CountedFieldsHoldReferences)
{
    TestPlayer player;
    // A new object starts with a count of 0; only values that hold it raise the count.
    ScriptObject* object = player.newScriptObject(0);
    {
        // The inner block makes the fields' destructors part of the test: b still holds the object
        // at the closing brace, and its end brings the count from 1 to 0.
        RCScriptAtom a;
        RCScriptAtom b;
        a.set(player.object(object));
        b.set(player.object(object));
        EXPECT_EQ(object->refCount(), 2u);
        a.set(ScriptAtom());
        EXPECT_EQ(object->refCount(), 1u);
    }
    // A count of 0 does not destroy the object on the spot; it is read here and held again below.
    EXPECT_EQ(object->refCount(), 0u);
    ScriptAtom plain;
    plain.setObject(object);
    EXPECT_EQ(object->refCount(), 1u);
    plain.setUndefined();
    EXPECT_EQ(object->refCount(), 0u);
}

TEST(LegacyScriptAtom, CharsFollowTheContentVersion)
{
    TestPlayer player;
    ScriptAtom atom;
    // Null characters mean undefined for version 5 but an empty string for version 6.
    atom.setChars(&player, nullptr, 5);
    EXPECT_EQ(atom.getType(), kTypeUndefined);
    atom.setChars(&player, nullptr, 6);
    EXPECT_EQ(atom.getType(), kTypeString);
    EXPECT_EQ(atom.getStringRep()->length(), 0);
    atom.setChars(&player, "h\xC3\xA9", 6);
    // The text is three bytes of UTF-8 but two characters, and length counts characters.
    EXPECT_EQ(atom.getStringRep()->length(), 2);
    // The copy belongs to the caller and is released with systemFree. This holds for the empty
    // text of an undefined value too.
    char* utf8 = atom.copyUTF8();
    EXPECT_STREQ(utf8, "h\xC3\xA9");
    grumel::systemFree(utf8);
    ScriptAtom undefinedText;
    char* empty = undefinedText.copyText();
    EXPECT_STREQ(empty, "");
    grumel::systemFree(empty);
}

TEST(LegacyScriptAtom, ObjectsOfAnotherDomainBecomeUndefined)
{
    TestPlayer player;
    ScriptObject* foreign = player.newScriptObject(0);
    foreign->securityDomain = 1;
    ScriptAtom atom;
    // The refused object is not counted either, so nothing is left to release.
    atom.setObject(foreign);
    EXPECT_EQ(atom.getType(), kTypeUndefined);
    EXPECT_EQ(foreign->refCount(), 0u);
}

TEST(LegacyScriptAtom, ToUint32FollowsTheModuloRule)
{
    TestPlayer player;
    struct Case {
        double value;
        uint32_t expected;
    };
    // The fraction is cut off towards zero before the value wraps modulo 2 to the 32nd: -1.5
    // becomes -1 and then 4294967295, where rounding down would give 4294967294. NaN and infinity
    // give 0.
    const Case cases[] = {
        { -1, 4294967295u },
        { 4294967296.0 + 3, 3 },
        { std::numeric_limits<double>::quiet_NaN(), 0 },
        { HUGE_VAL, 0 },
        { -1.5, 4294967295u },
        { 7.9, 7 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(player.number(c.value).toUint32Value(&player), c.expected) << c.value;
}
