/*
 * Checks the helpers behind script errors: filling placeholders in a message, joining name and
 * message, and throwing an error of a given class. The throwing cases run under the fixture's
 * raised, which reports the class number and text of what was thrown. A last test pins the value
 * of a set of describeType flags.
 */
#include "NativesFixture.h"

#include "vm/core/String.h"
#include "vm/library/DescribeType/DescribeTypeFlags.h"
#include "vm/library/Errors/ErrorScript.h"

#include <vector>

namespace pondrak::testing {
namespace {

using ErrorScriptTest = NativesTest;

TEST_F(ErrorScriptTest, PlaceholdersTakeTheRestArgumentsOneToSix)
{
    // Six kinds of value, so the table also covers how each one turns into text.
    std::vector<Atom> six
        = { AvmCore::intToAtom(1), strAtom("two"), nullObjectAtom, undefinedAtom, core->doubleToAtom(1.5), trueAtom };
    struct Case {
        const char* text;
        int32_t restCount;
        const char* expected;
    };
    // With a count of 1, %2 becomes empty and leaves two spaces in "a 1 b  c". The digits 0, 7, 8
    // and 9 disappear with their percent sign, while a percent sign followed by a space or by the
    // end stays.
    const Case cases[] = {
        { "no placeholders", 6, "no placeholders" },
        { "%1 %2 %3 %4 %5 %6", 6, "1 two null undefined 1.5 true" },
        { "%2%1", 2, "two1" },
        { "a %1 b %2 c", 1, "a 1 b  c" },
        { "%0%7%8%9", 6, "" },
        { "%%1", 6, "%1" },
        { "100% done, %", 6, "100% done, %" },
        { "%1%", 6, "1%" },
        { "", 6, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(utf8(replaceErrorPlaceholders(core, str(c.text), six.data(), c.restCount)), c.expected);
    }
}

TEST_F(ErrorScriptTest, ToStringJoinsNameAndMessageUnlessTheMessageIsEmpty)
{
    struct Case {
        Atom name;
        Atom message;
        const char* expected;
    };
    // Only an empty string drops the separator. Null and undefined messages are not empty: they
    // print as words.
    const Case cases[] = {
        { strAtom("Error"), strAtom("x"), "Error: x" },
        { strAtom("Error"), strAtom(""), "Error" },
        { strAtom("Error"), nullObjectAtom, "Error: null" },
        { strAtom("Error"), undefinedAtom, "Error: undefined" },
        { strAtom("N"), strAtom(""), "N" },
        { AvmCore::intToAtom(1), AvmCore::intToAtom(2), "1: 2" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8(errorToString(core, c.name, c.message)), c.expected);
    // A missing name with an empty message gives the null string.
    EXPECT_EQ(errorToString(core, undefinedAtom, strAtom("")), nullptr);
    EXPECT_EQ(errorToString(core, nullObjectAtom, strAtom("")), nullptr);
}

TEST_F(ErrorScriptTest, ThrowErrorFillsTheMessageAndThrowsAnInstanceOfTheType)
{
    // Fetched through builtinClass so that its traits enter the toplevel's table; classOf knows
    // only classes found there and gives -1 for others.
    ClassClosure* rangeError = toplevel->builtinClass(BuiltinClassId::RangeError);
    Atom rest[2] = { AvmCore::intToAtom(7), AvmCore::intToAtom(3) };

    // No debugger is attached yet, so the message is the number alone and the two arguments leave
    // no mark.
    RaisedError plain = raised([&] { throwErrorOfType(toplevel.get(), rangeError, 1125, rest, 2); });
    EXPECT_EQ(plain.classId, int32_t(BuiltinClassId::RangeError));
    EXPECT_EQ(plain.message, "Error #1125");

    attachDebugger();
    RaisedError full = raised([&] { throwErrorOfType(toplevel.get(), rangeError, 1125, rest, 2); });
    EXPECT_EQ(full.classId, int32_t(BuiltinClassId::RangeError));
    EXPECT_EQ(full.message, "Error #1125: The index 7 is out of range 3.");
    // A count of 1 hides the 3, although it is still in the array, so the text ends in "range ."
    // with nothing filled in.
    RaisedError short_ = raised([&] { throwErrorOfType(toplevel.get(), rangeError, 1125, rest, 1); });
    EXPECT_EQ(short_.message, "Error #1125: The index 7 is out of range .");

    // Without a class the call raises a TypeError with its own number, 1007, and the requested
    // 1125 does not appear.
    RaisedError noType = raised([&] { throwErrorOfType(toplevel.get(), nullptr, 1125, rest, 2); });
    EXPECT_EQ(noType.classId, int32_t(BuiltinClassId::TypeError));
    EXPECT_EQ(noType.message, "Error #1007: Instantiation attempted on a non-constructor.");
}

TEST(DescribeTypeFlags, PlayerFlagsAreEveryFlagButInstanceTraits)
{
    // 1535 is 0x5FF: bits 0 to 8 and bit 10 are set and bit 9 is clear.
    EXPECT_EQ(describetype::GLIMT10_FLAGS, 1535u);
    EXPECT_EQ(describetype::GLIMT10_FLAGS & describetype::USE_ITRAITS, 0u);
}

} // namespace
} // namespace pondrak::testing
