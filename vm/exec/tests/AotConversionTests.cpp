/*
 * Checks the aot helpers that convert, box, compare and type-test values, mostly by running tables
 * of edge cases against results written out by hand. The conversion tests pass null as the first
 * argument of many helpers, so those inputs must be handled without it. The operator tests use the
 * member fixture instead, whose frame lets a helper raise an error that thrownBy turns into its
 * number. String results are compared by their text through textOf, except where a null pointer is
 * itself the expected answer.
 */
#include "vm/exec/tests/ExecCoreFixture.h"

#include "vm/core/MethodInfo.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/exec/execution/AotConversions.h"

#include <cmath>
#include <limits>

namespace pondrak::test {
namespace {

using AotConversionTest = ExecCoreTest;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A null string gives an empty text, so an unexpected null fails the comparison instead of
// crashing, but cannot be told from an empty string. Each character is narrowed to char, which
// suits the ASCII texts expected here.
std::string textOf(String* string)
{
    std::string text;
    for (int32_t i = 0; string && i < string->length(); i++)
        text.push_back(char(string->charAt(i)));
    return text;
}

TEST_F(AotConversionTest, DoubleConversionsTruncateSaturateAndWrap)
{
    struct Case {
        double value;
        int32_t boolean;
        int32_t int32; // ToInt32, modulo 2^32
        uint32_t uint32; // truncated and saturated
    };
    // The integer columns part outside their ranges. 4294967301 wraps to 5 as int32 but saturates
    // to 4294967295 as uint32; -2147483649 plus 2^32 is 2147483647, hence INT32_MAX, while uint32
    // stops at 0. Infinity has no remainder and gives int32 0, yet saturates as uint32. 1e-300
    // truncates to 0 but is still true, so the boolean must not be derived from the integer.
    static const Case cases[] = {
        { 0.0, 0, 0, 0 },
        { -0.0, 0, 0, 0 },
        { kNaN, 0, 0, 0 },
        { 1.9, 1, 1, 1 },
        { -1.9, 1, -1, 0 },
        { 4294967296.0 + 5, 1, 5, 4294967295u },
        { 2147483648.0, 1, INT32_MIN, 2147483648u },
        { -2147483649.0, 1, INT32_MAX, 0 },
        { kInfinity, 1, 0, 4294967295u },
        { -kInfinity, 1, 0, 0 },
        { 1e-300, 1, 0, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(aotDoubleToBoolean(c.value), c.boolean) << c.value;
        EXPECT_EQ(aotDoubleToInt32(c.value), c.int32) << c.value;
        EXPECT_EQ(aotDoubleToUint32(c.value), c.uint32) << c.value;
    }
}

TEST_F(AotConversionTest, NumberAtomsReadAsIntUintAndDouble)
{
    // 3e10 lies beyond both integer ranges. Reading a number atom saturates, giving INT32_MAX,
    // where wrapping modulo 2^32 as aotDoubleToInt32 does would give -64771072.
    Atom big = core->doubleToAtom(3e10);
    Atom negative = core->doubleToAtom(-2.5);
    EXPECT_EQ(aotNumberAtomToInt(nullObjectAtom), 0);
    EXPECT_EQ(aotNumberAtomToInt(AvmCore::intToAtom(-7)), -7);
    EXPECT_EQ(aotNumberAtomToInt(big), INT32_MAX);
    // Truncation goes toward zero: -2.5 reads as -2, not -3.
    EXPECT_EQ(aotNumberAtomToInt(negative), -2);
    EXPECT_EQ(aotNumberAtomToUint(AvmCore::uintToAtom(4000000000u)), 4000000000u);
    EXPECT_EQ(aotNumberAtomToUint(big), 4294967295u);
    EXPECT_EQ(aotNumberAtomToUint(negative), 0u);
    EXPECT_EQ(aotNumberAtomToDouble(AvmCore::intToAtom(12)), 12.0);
    EXPECT_EQ(aotNumberAtomToDouble(negative), -2.5);
}

TEST_F(AotConversionTest, BoxingKeepsMinusZeroADouble)
{
    // An int atom has no sign for zero, so boxing -0.0 as one would lose it. The sign is tested
    // with signbit because -0.0 == 0.0 holds and a plain comparison would miss the loss.
    Atom minusZero = aotBoxDouble(core, -0.0);
    EXPECT_EQ(atomKind(minusZero), kDoubleType);
    EXPECT_TRUE(std::signbit(AvmCore::atomToDouble(minusZero)));
    EXPECT_EQ(aotBoxDouble(core, 3.0), AvmCore::intToAtom(3));
    // 2147483648 is a whole number but one above INT32_MAX, so it stays a double, unlike 3.0
    // above.
    EXPECT_EQ(atomKind(aotBoxDouble(core, 2147483648.0)), kDoubleType);
    EXPECT_EQ(atomKind(aotBoxDouble(core, 0.5)), kDoubleType);
    EXPECT_EQ(aotUintToAtom(nullptr, 4294967295u), AvmCore::uintToAtom(4294967295u));
    EXPECT_EQ(aotNumberAtomToUint(aotUintToAtom(nullptr, 4294967295u)), 4294967295u);
}

TEST_F(AotConversionTest, AtomConversionsOfEveryKind)
{
    Atom text = string("12");
    EXPECT_EQ(aotToNumber(nullptr, text), 12.0);
    EXPECT_TRUE(std::isnan(aotToNumber(nullptr, undefinedAtom)));
    EXPECT_EQ(aotToNumber(nullptr, nullObjectAtom), 0.0);
    // Unlike the number atom reads, this conversion wraps: 4294967295 minus 2^32 is -1, and the
    // next line goes the other way.
    EXPECT_EQ(aotToInt32(nullptr, core->doubleToAtom(4294967295.0)), -1);
    EXPECT_EQ(aotToUint32(nullptr, AvmCore::intToAtom(-1)), 4294967295u);
    EXPECT_EQ(aotToBoolean(nullptr, string("")), 0);
    EXPECT_EQ(aotToBoolean(nullptr, text), 1);
    EXPECT_EQ(aotToBoolean(nullptr, trueAtom), 1);
    EXPECT_EQ(aotToPrimitive(nullptr, text), text);
    EXPECT_EQ(aotUndefinedToNull(undefinedAtom), nullObjectAtom);
    EXPECT_EQ(aotUndefinedToNull(text), text);
    EXPECT_EQ(aotAtomIsTrue(trueAtom), 1);
    // aotAtomIsTrue tests for the true atom itself and converts nothing, so the int 1 is not true
    // here although aotToBoolean would accept it.
    EXPECT_EQ(aotAtomIsTrue(AvmCore::intToAtom(1)), 0);
    EXPECT_EQ(aotAtomToPointer(text), atomPointer(text));
}

TEST_F(AotConversionTest, StringsOfValues)
{
    // Coercion keeps null and undefined as a null string, while conversion below spells them out
    // as "null" and "undefined".
    EXPECT_EQ(aotCoerceString(nullptr, nullObjectAtom), nullptr);
    EXPECT_EQ(aotCoerceString(nullptr, undefinedAtom), nullptr);
    EXPECT_EQ(textOf(aotCoerceString(nullptr, AvmCore::intToAtom(5))), "5");
    EXPECT_EQ(textOf(aotConvertString(nullptr, nullObjectAtom)), "null");
    EXPECT_EQ(textOf(aotConvertString(nullptr, undefinedAtom)), "undefined");
    EXPECT_EQ(textOf(aotConvertString(nullptr, falseAtom)), "false");
    // A null string pointer joins as the text "null" on either side, rather than as nothing.
    EXPECT_EQ(textOf(aotConcatStrings(nullptr, core->newStringLatin1("a"), nullptr)), "anull");
    EXPECT_EQ(textOf(aotConcatStrings(nullptr, nullptr, core->newStringLatin1("b"))), "nullb");
    // The two strings are created separately, so equality has to come from their characters and
    // not from their addresses.
    EXPECT_TRUE(aotStringEquals(core->newStringLatin1("xy"), core->newStringLatin1("xy")));
    EXPECT_FALSE(aotStringEquals(core->newStringLatin1("xy"), nullptr));
    EXPECT_TRUE(aotStringEquals(nullptr, nullptr));

    struct Case {
        Atom value;
        const char* type;
    };
    // Null reports "object" and undefined its own name, so the two need separate handling; int and
    // double atoms both report "number".
    const Case cases[] = {
        { undefinedAtom, "undefined" },
        { nullObjectAtom, "object" },
        { trueAtom, "boolean" },
        { AvmCore::intToAtom(1), "number" },
        { core->doubleToAtom(0.5), "number" },
        { string("s"), "string" },
        { core->publicNamespace()->toAtom(), "object" },
        { instance(type("Thing")), "object" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(textOf(aotTypeOf(nullptr, c.value)), c.type);
}

TEST_F(AotConversionTest, ComparisonsAreFalseAgainstNaN)
{
    Atom nan = core->doubleToAtom(kNaN);
    Atom one = AvmCore::intToAtom(1);
    Atom two = core->doubleToAtom(2.5);
    EXPECT_TRUE(aotLessEquals(one, two));
    EXPECT_TRUE(aotLessEquals(one, one));
    EXPECT_FALSE(aotLessEquals(two, one));
    EXPECT_TRUE(aotGreaterEquals(two, one));
    EXPECT_FALSE(aotGreaterEquals(one, two));
    // Each order is tried, also with NaN on both sides. A helper that computed a <= b as "not b <
    // a" would fail here, since every ordering against NaN is false and its negation true.
    for (Atom other : { one, nan }) {
        EXPECT_FALSE(aotLessEquals(nan, other));
        EXPECT_FALSE(aotLessEquals(other, nan));
        EXPECT_FALSE(aotGreaterEquals(nan, other));
        EXPECT_FALSE(aotGreaterEquals(other, nan));
    }
    // Both operands are the same atom, so a shortcut that calls identical atoms equal would give
    // the wrong answer.
    EXPECT_FALSE(aotEquals(nullptr, nan, nan));
    EXPECT_FALSE(aotStrictEquals(nan, nan));
    EXPECT_TRUE(aotEquals(nullptr, string("1"), one));
    EXPECT_FALSE(aotStrictEquals(string("1"), one));
    EXPECT_TRUE(aotEquals(nullptr, nullObjectAtom, undefinedAtom));
    // Strict equality refuses to convert the string "1" but still compares numbers by value,
    // however 1.0 is stored.
    EXPECT_TRUE(aotStrictEquals(core->doubleToAtom(1.0), one));
}

using AotOperatorTest = AotMemberTest;

TEST_F(AotOperatorTest, LateTypeTestsNeedAClassAndTestItsInstanceType)
{
    Traits* shapeClass = type("Shape$");
    // The type test goes from the class object to its type and from there to the instance type, so
    // this link makes the object stand for shape.
    shapeClass->setInstanceTraits(shape);
    Atom shapeClassObject = (new (gc) TestClassObject(shapeClass, undefinedAtom, nullptr))->toAtom();
    Atom aCircle = instance(circle);
    Atom aShape = instance(shape);

    struct Case {
        Atom value;
        bool is;
    };
    // The class object is no instance of its own class: its type is Shape$, not shape or a type
    // derived from it. Null matches no class either, and so the as form gives null for it as for
    // any failed test.
    const Case cases[] = {
        { aCircle, true },
        { aShape, true },
        { instance(objectType), false },
        { nullObjectAtom, false },
        { undefinedAtom, false },
        { AvmCore::intToAtom(1), false },
        { shapeClassObject, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(aotIsTypeLate(&frame, c.value, shapeClassObject), c.is) << c.value;
        EXPECT_EQ(aotAsTypeLate(&frame, c.value, shapeClassObject), c.is ? c.value : nullObjectAtom) << c.value;
    }

    // The right-hand side must be a class object.
    for (Atom notAClass : { aShape, nullObjectAtom, undefinedAtom, string("Shape"), AvmCore::intToAtom(3) }) {
        // The left value is a circle, which would pass against the proper class, so the error can
        // only come from the right operand.
        EXPECT_EQ(thrownBy(core, [&] { aotIsTypeLate(&frame, aCircle, notAClass); }), AvmCore::intToAtom(1041));
        EXPECT_EQ(thrownBy(core, [&] { aotAsTypeLate(&frame, aCircle, notAClass); }), AvmCore::intToAtom(1041));
        EXPECT_EQ(toplevel->errorClass, BuiltinClassId::TypeError);
    }
}

// An object that has exactly one property, "here".
class OnePropertyObject : public testing::TestObject {
public:
    using TestObject::TestObject;
    bool hasAtomProperty(Atom name) override
    {
        // The kind is checked before the pointer is read as a String, since a name atom may hold
        // another kind of value.
        return atomKind(name) == kStringType && static_cast<String*>(atomPointer(name))->equalsLatin1("here");
    }
};

TEST_F(AotOperatorTest, InInstanceOfAndXmlStringsOfOtherValues)
{
    Atom object = (new (gc) OnePropertyObject(shape, undefinedAtom, nullptr))->toAtom();
    EXPECT_TRUE(aotIn(&frame, string("here"), object));
    EXPECT_FALSE(aotIn(&frame, string("there"), object));
    EXPECT_EQ(thrownBy(core, [&] { aotIn(&frame, string("here"), nullObjectAtom); }), AvmCore::intToAtom(1009));
    for (Atom notAType : { AvmCore::intToAtom(3), nullObjectAtom, string("Shape") })
        EXPECT_EQ(thrownBy(core, [&] { aotInstanceOf(&frame, object, notAType); }), AvmCore::intToAtom(1040));

    struct Case {
        Atom value;
        const char* text;
    };
    // The ampersand of the input is escaped once, and those of the inserted entities are not
    // escaped again: "<" gives "&lt;", not "&amp;lt;". Surrounding spaces survive, and null and
    // undefined become their names.
    const Case cases[] = {
        { string("a<b&c>d"), "a&lt;b&amp;c&gt;d" },
        { string("  kept  "), "  kept  " },
        { AvmCore::intToAtom(12), "12" },
        { nullObjectAtom, "null" },
        { undefinedAtom, "undefined" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(textOf(aotToXMLString(&frame, c.value)), c.text) << c.text;
    Namespace* ns = core->publicNamespace();
    EXPECT_EQ(aotCoerceNamespacePointer(env.get(), ns->toAtom()), ns);
    // Undefined and null both give a null pointer instead of an error, so a caller has to expect
    // one.
    EXPECT_EQ(aotCoerceNamespacePointer(env.get(), undefinedAtom), nullptr);
    EXPECT_EQ(aotCoerceNamespacePointer(env.get(), nullObjectAtom), nullptr);
    // XML and XMLList values print their markup: the E4X tests check it with the XML classes.
}

} // namespace
} // namespace pondrak::test
