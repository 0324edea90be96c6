#include "NativesFixture.h"
#include "NumberNativeTables.h"

#include "vm/library/Number/NumberNatives.h"

#include <bit>
#include <cmath>
#include <limits>

namespace pondrak::testing {
namespace {

class NumberNativesTest : public NativesTest {
protected:
    std::string radixText(double value, int32_t radix) { return utf8(number()._numberToString(value, radix)); }
    NumberClass& number()
    {
        if (!m_number)
            m_number = toplevel->kept(new (core->gc()) NumberClass(toplevel.get()));
        return *m_number;
    }

private:
    NumberClass* m_number { nullptr };
};

TEST_F(NumberNativesTest, RadixPrintingAgreesWithNodeOnIntegralValues)
{
    for (const RadixCase& c : kRadixCases)
        EXPECT_EQ(radixText(fromBits(c.bits), c.radix), c.expected) << fromBits(c.bits) << " radix " << c.radix;
}

TEST_F(NumberNativesTest, RadixPrintingKeepsOnlyTheIntegralPart)
{
    for (const RadixDifference& d : kRadixDifferences) {
        const RadixCase& c = d.radix;
        EXPECT_EQ(radixText(fromBits(c.bits), c.radix), c.expected)
            << fromBits(c.bits) << " radix " << c.radix << ": " << d.reason;
    }
}

TEST_F(NumberNativesTest, RadixOutsideTwoToThirtySixRaisesRangeError1003)
{
    attachDebugger();
    NumberClass& numberClass = number();
    for (int32_t radix : { 1, 37, 0, -16 }) {
        RaisedError error = raised([&] { numberClass._numberToString(5, radix); });
        ASSERT_TRUE(error.raised) << radix;
        EXPECT_EQ(error.classId, int32_t(BuiltinClassId::RangeError));
        EXPECT_EQ(error.message,
            "Error #1003: The radix argument must be between 2 and 36; got " + std::to_string(radix) + ".");
    }
    // The radix is tested only for finite values.
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(radixText(std::nan(""), 37), "NaN");
    EXPECT_EQ(radixText(infinity, 1), "Infinity");
    EXPECT_EQ(radixText(-infinity, 37), "-Infinity");
}

TEST_F(NumberNativesTest, FixedPrecisionAndExponentialFormsAgreeWithNode)
{
    for (const FormatCase& c : kFormatCases) {
        EXPECT_EQ(utf8(number()._convert(fromBits(c.bits), c.precision, c.mode)), c.expected)
            << fromBits(c.bits) << " mode " << c.mode << " digits " << c.precision;
    }
}

TEST_F(NumberNativesTest, DigitCountsOutsideTheirRangeRaiseRangeError1002)
{
    NumberClass& numberClass = number();
    for (const RangeCase& c : kRangeCases) {
        RaisedError error = raised([&] { numberClass._convert(1.5, c.precision, c.mode); });
        EXPECT_EQ(error.raised, !c.accepted) << "mode " << c.mode << " digits " << c.precision;
        if (error.raised) {
            EXPECT_EQ(error.classId, int32_t(BuiltinClassId::RangeError));
            EXPECT_EQ(error.message, "Error #1002");
        }
    }
    // The message has no places for its arguments; they are passed all the same.
    attachDebugger();
    RaisedError error = raised([&] { numberClass._convert(1.5, 22, kFormatPrecision); });
    EXPECT_EQ(error.message,
        "Error #1002: Number.toPrecision has a range of 1 to 21. Number.toFixed and Number.toExponential have "
        "a range of 0 to 20. Specified value is not within expected range.");
}

TEST_F(NumberNativesTest, SmallestValueIsTheSmallestSubnormal)
{
    EXPECT_EQ(NumberClass::_minValue(), 5e-324);
}

TEST_F(NumberNativesTest, CallingOrConstructingGivesPrimitives)
{
    NumberClass& numberClass = *toplevel->kept(new (core->gc()) NumberClass(toplevel.get()));
    IntClass& intClass = *toplevel->kept(new (core->gc()) IntClass(toplevel.get()));
    UIntClass& uintClass = *toplevel->kept(new (core->gc()) UIntClass(toplevel.get()));
    const double nan = std::nan("");
    struct Case {
        const char* what;
        ClassClosure* classObject;
        bool hasArgument;
        Atom argument;
        double expected;
    };
    const Case cases[] = {
        { "Number()", &numberClass, false, 0, 0 },
        { "int()", &intClass, false, 0, 0 },
        { "uint()", &uintClass, false, 0, 0 },
        { "Number(undefined)", &numberClass, true, undefinedAtom, nan },
        { "Number(null)", &numberClass, true, nullObjectAtom, 0 },
        { "Number(true)", &numberClass, true, trueAtom, 1 },
        { "Number(\" 12.5 \")", &numberClass, true, strAtom(" 12.5 "), 12.5 },
        { "Number(object valued 7)", &numberClass, true, object(AvmCore::intToAtom(7)), 7 },
        { "int(-1.5)", &intClass, true, core->doubleToAtom(-1.5), -1 },
        { "int(2^32 + 5)", &intClass, true, core->doubleToAtom(4294967301.0), 5 },
        { "int(\"0x10\")", &intClass, true, strAtom("0x10"), 16 },
        { "int(NaN)", &intClass, true, core->nanAtom(), 0 },
        { "uint(-1)", &uintClass, true, AvmCore::intToAtom(-1), 4294967295.0 },
        { "uint(2^31)", &uintClass, true, core->doubleToAtom(2147483648.0), 2147483648.0 },
        { "uint(undefined)", &uintClass, true, undefinedAtom, 0 },
    };
    for (const Case& c : cases) {
        Atom argv[2] = { nullObjectAtom, c.argument };
        Atom result = c.classObject->construct(c.hasArgument ? 1 : 0, argv);
        uintptr_t kind = atomKind(result);
        ASSERT_TRUE(kind == kIntptrType || kind == kDoubleType) << c.what;
        double value = core->atomToNumber(result);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(value)) << c.what;
        else
            EXPECT_EQ(value, c.expected) << c.what;
    }
    // new Number(5) is the primitive 5 itself, and calling is constructing.
    Atom five[2] = { nullObjectAtom, AvmCore::intToAtom(5) };
    EXPECT_EQ(numberClass.construct(1, five), AvmCore::intToAtom(5));
    EXPECT_EQ(numberClass.call(1, five), AvmCore::intToAtom(5));
    EXPECT_EQ(uintClass.call(1, five), AvmCore::intToAtom(5));
}

TEST_F(NumberNativesTest, NumberRandomDrawsFromTheMathSequence)
{
    TRandomFast expected = toplevel->math.randomState();
    for (int i = 0; i < 4; i++) {
        double drawn = number().random();
        EXPECT_EQ(drawn, MathUtils::randomDouble(&expected));
        EXPECT_GE(drawn, 0.0);
        EXPECT_LT(drawn, 1.0);
    }
    EXPECT_NE(toplevel->math.random(), number().random()) << "both advance one shared state";
}

} // namespace
} // namespace pondrak::testing
