/*
 * Checks the math natives against tables of expected results and against rules the tables do not
 * cover. Results are mostly compared as bit patterns, through bitsOf, because zeros of different
 * sign compare equal as doubles. Further tests count argument conversions, switch a compatibility
 * flag for the two-argument forms, and check the errors raised when Math is called or constructed.
 */
#include "NativesFixture.h"
#include "NumberNativeTables.h"

#include "vm/library/Math/MathNatives.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace pondrak::testing {
namespace {

using UnaryFunction = double (*)(double);

// Maps the function names used in the tables to the natives. An unknown name gives null, which the
// caller has to check before calling.
UnaryFunction unaryFunction(const char* name)
{
    struct Entry {
        const char* name;
        UnaryFunction function;
    };
    static const Entry entries[] = {
        { "abs", MathFunctions::abs },
        { "ceil", MathFunctions::ceil },
        { "floor", MathFunctions::floor },
        { "sqrt", MathFunctions::sqrt },
        { "round", MathFunctions::round },
    };
    for (const Entry& entry : entries) {
        if (!std::strcmp(entry.name, name))
            return entry.function;
    }
    return nullptr;
}

// The bits of x, with every NaN as the one quiet NaN: NaN payloads are not compared.
uint64_t bitsOf(double x)
{
    // As bits, -0.0 and 0.0 differ, and two NaNs are equal once both have become this one pattern;
    // with == both comparisons would go the other way.
    return std::isnan(x) ? 0x7FF8000000000000ull : std::bit_cast<uint64_t>(x);
}

// A script object that counts how often it is converted to a number.
class CountingObject : public ScriptObject {
public:
    CountingObject(Traits* traits, String* text)
        : ScriptObject(traits)
        , m_text(text)
    {
    }
    // Each conversion to a primitive passes through here, so the counter shows whether a native
    // looked at this argument. The fixed -7 makes the result easy to recognise.
    Atom defaultValue() override
    {
        conversions++;
        return AvmCore::intToAtom(-7);
    }
    String* toString() override { return m_text; }

    int conversions { 0 };

private:
    String* m_text;
};

using MathNativesTest = NativesTest;

TEST_F(MathNativesTest, ExactFunctionsAgreeWithNode)
{
    for (const UnaryCase& c : kUnaryCases) {
        UnaryFunction function = unaryFunction(c.function);
        // Stops the test at a name the lookup does not know, before the null pointer would be
        // called.
        ASSERT_NE(function, nullptr) << c.function;
        EXPECT_EQ(bitsOf(function(fromBits(c.bits))), bitsOf(fromBits(c.expected)))
            << c.function << "(" << fromBits(c.bits) << ")";
    }
    for (const BinaryCase& c : kPowCases) {
        EXPECT_EQ(bitsOf(MathFunctions::pow(fromBits(c.x), fromBits(c.y))), bitsOf(fromBits(c.expected)))
            << "pow(" << fromBits(c.x) << ", " << fromBits(c.y) << ")";
    }
}

TEST_F(MathNativesTest, RoundIsFloorOfXPlusOneHalf)
{
    for (const UnaryDifference& d : kUnaryDifferences) {
        const UnaryCase& c = d.unary;
        // The expected bits are compared as they stand in the table, without bitsOf, so a NaN
        // there has to be the quiet pattern that bitsOf produces.
        EXPECT_EQ(bitsOf(unaryFunction(c.function)(fromBits(c.bits))), c.expected)
            << c.function << "(" << fromBits(c.bits) << "): " << d.reason;
    }
    // 2.5 plus one half is 3.0, and its floor is 3.0.
    EXPECT_EQ(bitsOf(MathFunctions::round(2.5)), bitsOf(3.0));
}

TEST_F(MathNativesTest, MinAndMaxAgreeWithNode)
{
    // Positive infinity is the neutral start for a minimum: with no arguments it is the result,
    // and any smaller number replaces it.
    const double infinity = std::numeric_limits<double>::infinity();
    MathClass& math = toplevel->math;
    for (const MinMaxCase& c : kMinMaxCases) {
        // The declared defaults of the first two parameters; the rest as atoms.
        double x = c.count > 0 ? fromBits(c.arguments[0]) : infinity;
        double y = c.count > 1 ? fromBits(c.arguments[1]) : infinity;
        // Two slots limit a table row to four arguments. For a count of 3, restCount is 1 and
        // rest[0] takes arguments[2].
        Atom rest[2];
        int32_t restCount = c.count > 2 ? c.count - 2 : 0;
        for (int32_t i = 0; i < restCount; i++)
            rest[i] = core->doubleToAtom(fromBits(c.arguments[2 + i]));
        EXPECT_EQ(bitsOf(math.min(x, y, rest, restCount)), bitsOf(fromBits(c.min)))
            << "min of " << c.count << " starting " << x;
        // Arguments that were given keep their value; only absent ones change to negative
        // infinity, the neutral start for a maximum.
        x = c.count > 0 ? x : -infinity;
        y = c.count > 1 ? y : -infinity;
        EXPECT_EQ(bitsOf(math.max(x, y, rest, restCount)), bitsOf(fromBits(c.max)))
            << "max of " << c.count << " starting " << x;
    }
}

TEST_F(MathNativesTest, MinAndMaxStopConvertingAtTheFirstNaN)
{
    MathClass& math = toplevel->math;
    auto* counted = new (gc.get()) CountingObject(&objectTraits, str("counted"));
    // The NaN stands before the counted object, so a native that converted the whole list first
    // would raise the counter.
    Atom afterNaN[2] = { core->nanAtom(), counted->toAtom() };
    EXPECT_TRUE(std::isnan(math.min(1, 2, afterNaN, 2)));
    EXPECT_TRUE(std::isnan(math.max(1, 2, afterNaN, 2)));
    EXPECT_EQ(counted->conversions, 0);

    // A NaN among the first two returns before any rest argument is looked at.
    Atom only[1] = { counted->toAtom() };
    EXPECT_TRUE(std::isnan(math.min(1, std::nan(""), only, 1)));
    EXPECT_EQ(counted->conversions, 0);

    // With no NaN in the way the object is converted once per call: -7 is below 1 and 2, and above
    // -10 and -20, and the counter reaches 2.
    EXPECT_EQ(math.min(1, 2, only, 1), -7);
    EXPECT_EQ(math.max(-10, -20, only, 1), -7);
    EXPECT_EQ(counted->conversions, 2);
}

TEST_F(MathNativesTest, TwoArgumentFormsOrderZerosBySignForCurrentContent)
{
    // The test relies on the fixture running with this flag set; with it clear, the expected zeros
    // below would not hold.
    ASSERT_TRUE(core->currentCompatibilityFlags() & kCompatibilityMinMaxSignedZero);
    MathClass& math = toplevel->math;
    struct Case {
        double x, y;
        double min, max;
    };
    // The two zeros appear in both orders, so an answer that depended on position would fail one
    // of the rows.
    const Case cases[] = {
        { -0.0, 0.0, -0.0, 0.0 },
        { 0.0, -0.0, -0.0, 0.0 },
        { 1, 2, 1, 2 },
        { 2, 1, 1, 2 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bitsOf(math._min(c.x, c.y)), bitsOf(c.min)) << c.x << ", " << c.y;
        EXPECT_EQ(bitsOf(math._max(c.x, c.y)), bitsOf(c.max)) << c.x << ", " << c.y;
    }
    EXPECT_TRUE(std::isnan(math._min(std::nan(""), 1)));
    EXPECT_TRUE(std::isnan(math._max(1, std::nan(""))));
}

TEST_F(MathNativesTest, TwoArgumentFormsGiveTheSecondZeroForOlderContent)
{
    MathClass& math = toplevel->math;
    // Clears the one flag for the rest of the test; the destructor restores the earlier frame.
    ContentScope content(core, CompatibilityFlags::kAllBits & ~kCompatibilityMinMaxSignedZero);
    // In these operand orders the two rules disagree: by sign the minimum would be -0.0 and the
    // maximum 0.0, but here the second operand comes back.
    EXPECT_EQ(bitsOf(math._min(-0.0, 0.0)), bitsOf(0.0));
    EXPECT_EQ(bitsOf(math._max(0.0, -0.0)), bitsOf(-0.0));
    // Math.min and Math.max order zeros by sign for all content.
    EXPECT_EQ(bitsOf(math.min(0.0, -0.0, nullptr, 0)), bitsOf(-0.0));
    EXPECT_EQ(bitsOf(math.max(-0.0, 0.0, nullptr, 0)), bitsOf(0.0));
}

TEST_F(MathNativesTest, MathIsNeitherAFunctionNorAConstructor)
{
    // Needed for the full text; without a debugger the messages would hold only their numbers.
    attachDebugger();
    MathClass& math = toplevel->math;
    // The array has one slot although the count passed is 0: slot 0 is not counted as an argument.
    Atom argv[1] = { nullObjectAtom };
    RaisedError called = raised([&] { math.call(0, argv); });
    EXPECT_EQ(called.classId, int32_t(BuiltinClassId::TypeError));
    EXPECT_EQ(called.message, "Error #1075: Math is not a function.");
    RaisedError constructed = raised([&] { math.construct(0, argv); });
    EXPECT_EQ(constructed.classId, int32_t(BuiltinClassId::TypeError));
    EXPECT_EQ(constructed.message, "Error #1076: Math is not a constructor.");
}

TEST_F(MathNativesTest, RandomValuesLieInTheUnitInterval)
{
    MathClass& math = toplevel->math;
    // Evenly spread values average one half, so a thousand of them sum to about 500 with a
    // standard deviation near 9. The limits of 400 and 600 are about eleven deviations away, so
    // chance alone practically never fails the test.
    double sum = 0;
    for (int i = 0; i < 1000; i++) {
        double value = math.random();
        // Zero is allowed and one is not. An assertion, unlike an expectation, ends the test at
        // the first value out of range.
        ASSERT_GE(value, 0.0);
        ASSERT_LT(value, 1.0);
        sum += value;
    }
    // Far from a bias check: a generator stuck on one value fails it.
    EXPECT_GT(sum, 400.0);
    EXPECT_LT(sum, 600.0);
}

} // namespace
} // namespace pondrak::testing
