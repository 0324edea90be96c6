/*
 * Checks the interpreter's arithmetic, comparisons and conversions on atoms. The larger part is
 * driven by a table: a case names an operation and indexes its operands, the maps below turn the
 * name into a function, and the result is compared with the expected bits. The remaining tests
 * cover what that route leaves aside, such as the ends of the integer atom range, strings, null
 * and undefined. Throughout, a number may be an integer atom or a double atom, and which of the
 * two comes back is part of what is checked.
 */
#include "vm/exec/interpreter/AtomArithmetic.h"

#include "vm/exec/tests/ArithmeticTable.h"
#include "vm/exec/tests/InterpreterFixture.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>

using namespace pondrak;
using namespace pondrak::interp;

namespace {

using pondrak::testing::arithmetic::binaryCases;
using pondrak::testing::arithmetic::Case;
using pondrak::testing::arithmetic::unaryCases;
using pondrak::testing::arithmetic::Value;
using pondrak::testing::arithmetic::values;

using Binary = std::function<Atom(AvmCore*, Atom, Atom)>;
using Unary = std::function<Atom(AvmCore*, Atom)>;

Binary relation(Relation relation)
{
    // Captures by value, since the returned function outlives this call. The bool is boxed so that
    // comparisons share one signature, and so one map, with the arithmetic.
    return [relation](AvmCore* core, Atom a, Atom b) { return booleanAtom(holds(core, relation, a, b)); };
}

Binary bitOp(BitOp op)
{
    return [op](AvmCore* core, Atom a, Atom b) { return bitwise(core, op, a, b); };
}

// Keys must match the op texts of the table exactly: the tests look them up with at(), which
// throws std::out_of_range for an unknown name. The map is built on the first call and then
// reused.
const std::map<std::string, Binary>& binaryOps()
{
    static const std::map<std::string, Binary> ops = {
        { "add", add },
        { "subtract", subtract },
        { "multiply", multiply },
        { "divide", divide },
        { "modulo", modulo },
        { "lshift", bitOp(BitOp::ShiftLeft) },
        { "rshift", bitOp(BitOp::ShiftRight) },
        { "urshift", bitOp(BitOp::ShiftRightUnsigned) },
        { "bitand", bitOp(BitOp::And) },
        { "bitor", bitOp(BitOp::Or) },
        { "bitxor", bitOp(BitOp::Xor) },
        { "add_i", addInt },
        { "subtract_i", subtractInt },
        { "multiply_i", multiplyInt },
        { "lessthan", relation(Relation::Less) },
        { "lessequals", relation(Relation::LessOrEqual) },
        { "greaterthan", relation(Relation::Greater) },
        { "greaterequals", relation(Relation::GreaterOrEqual) },
        { "equals", [](AvmCore* core, Atom a, Atom b) { return booleanAtom(looselyEqual(core, a, b)); } },
        { "strictequals", [](AvmCore* core, Atom a, Atom b) { return booleanAtom(strictlyEqual(core, a, b)); } },
    };
    return ops;
}

const std::map<std::string, Unary>& unaryOps()
{
    static const std::map<std::string, Unary> ops = {
        { "negate", negate },
        { "increment", [](AvmCore* core, Atom a) { return incrementBy(core, a, 1); } },
        { "decrement", [](AvmCore* core, Atom a) { return incrementBy(core, a, -1); } },
        { "increment_i", [](AvmCore* core, Atom a) { return incrementIntBy(core, a, 1); } },
        { "decrement_i", [](AvmCore* core, Atom a) { return incrementIntBy(core, a, -1); } },
        { "negate_i", negateInt },
        { "bitnot", bitNot },
        { "convert_i", convertToInt },
        { "convert_u", convertToUint },
        { "sxi1", [](AvmCore* core, Atom a) { return signExtend(core, a, 1); } },
        { "sxi8", [](AvmCore* core, Atom a) { return signExtend(core, a, 8); } },
        { "sxi16", [](AvmCore* core, Atom a) { return signExtend(core, a, 16); } },
        { "not", [](AvmCore* core, Atom a) { return booleanAtom(!truth(core, a)); } },
    };
    return ops;
}

class AtomArithmetic : public pondrak::testing::InterpreterCoreTest {
protected:
    Atom box(const Value& value)
    {
        // Follows the recorded kind, not the value, so a whole number marked as a double stays a
        // double atom and the operations also meet operands in that form.
        if (value.kind == 'i')
            return intAtom(int64_t(value.number));
        return doubleAtom(value.number);
    }

    std::string describe(const Case& c)
    {
        std::string text = std::string(c.op) + " " + std::to_string(values[c.a].number) + values[c.a].kind;
        // Read for unary cases as well, so their b has to be a valid index into values too,
        // although the operation ignores it.
        return text + " " + std::to_string(values[c.b].number) + values[c.b].kind;
    }

    void check(const Case& c, Atom result)
    {
        if (c.isBoolean) {
            // Compares the atoms themselves, so a 1 or 0 in place of true or false fails.
            EXPECT_EQ(result, booleanAtom(c.expected != 0)) << describe(c);
            return;
        }
        pondrak::testing::arithmetic::expectNumber(core, c, result, describe(c));
    }
};

} // namespace

TEST_F(AtomArithmetic, BinaryOperationsAgreeWithEcmaScriptOnEdgeValues)
{
    for (const Case& c : binaryCases)
        check(c, binaryOps().at(c.op)(core, box(values[c.a]), box(values[c.b])));
}

TEST_F(AtomArithmetic, UnaryOperationsAgreeWithEcmaScriptOnEdgeValues)
{
    for (const Case& c : unaryCases)
        check(c, unaryOps().at(c.op)(core, box(values[c.a])));
}

TEST_F(AtomArithmetic, IntegerRangeEndsLeaveForDoubles)
{
    // The largest integer atom is 2^53 - 1: one more is 9007199254740992, which must come back as
    // a double instead of wrapping.
    Atom top = intAtom(kMaxIntAtom);
    EXPECT_TRUE(isDoubleAtom(incrementBy(core, top, 1)));
    EXPECT_EQ(core->atomToNumber(incrementBy(core, top, 1)), 9007199254740992.0);
    EXPECT_TRUE(isDoubleAtom(incrementBy(core, intAtom(kMinIntAtom), -1)));
    EXPECT_TRUE(isDoubleAtom(add(core, top, intAtom(1))));
    // The range reaches further down than up, so the negated minimum has no integer atom, while
    // the negated maximum does.
    EXPECT_TRUE(isDoubleAtom(negate(core, intAtom(kMinIntAtom))));
    EXPECT_EQ(negate(core, intAtom(kMaxIntAtom)), intAtom(-kMaxIntAtom));
}

// The sums and differences the dispatch loop computes on the atoms themselves: the integer atom
// of the value inside the range, to its last value at either end, and nothing past it.
TEST_F(AtomArithmetic, SumsAndDifferencesOfIntegerAtomsStopAtTheRange)
{
    struct Row {
        int64_t a;
        int64_t b;
    };
    // Each row is both added and subtracted, so one pair can test both sides of the limit:
    // kMaxIntAtom with itself leaves the range as a sum and gives 0 as a difference. kMaxIntAtom -
    // 1 plus 1 lands exactly on the last value that still fits.
    const Row rows[] = {
        { 0, 0 },
        { 3, -5 },
        { -7, -9 },
        { INT32_MAX, 1 },
        { INT32_MIN, -1 },
        { kMaxIntAtom - 1, 1 },
        { kMaxIntAtom, 1 },
        { kMaxIntAtom, kMaxIntAtom },
        { kMinIntAtom + 1, -1 },
        { kMinIntAtom, -1 },
        { kMinIntAtom, kMinIntAtom },
        { kMaxIntAtom, kMinIntAtom },
        { kMinIntAtom, kMaxIntAtom },
    };
    for (const Row& row : rows) {
        for (bool subtract : { false, true }) {
            // Computed in int64_t, which is wide enough for twice either end of the range, so the
            // expected value itself can't overflow.
            int64_t value = subtract ? row.a - row.b : row.a + row.b;
            bool inRange = value >= kMinIntAtom && value <= kMaxIntAtom;
            // A marker that no sum can produce; finding it again after a failed call proves that
            // the output was left untouched.
            Atom result = nullObjectAtom;
            bool made = subtract ? subtractIntAtoms(intAtom(row.a), intAtom(row.b), result)
                                 : addIntAtoms(intAtom(row.a), intAtom(row.b), result);
            SCOPED_TRACE(std::to_string(row.a) + (subtract ? " - " : " + ") + std::to_string(row.b));
            EXPECT_EQ(made, inRange);
            EXPECT_EQ(result, inRange ? intAtom(value) : nullObjectAtom);
        }
    }
}

TEST_F(AtomArithmetic, Int32AtomsAreIntegerAtomsWithinThirtyTwoBits)
{
    Atom text = core->newStringUTF8(reinterpret_cast<const uint8_t*>("12"))->toAtom();
    struct Row {
        const char* what;
        Atom atom;
        bool int32;
    };
    // The sums just past the int32 ends are made in int64_t, because INT32_MAX + 1 would overflow
    // as an int. The low 32 bits of 2^32 are all zero, so a test that looked at just those would
    // take it for 0.
    const Row rows[] = {
        { "0", intAtom(0), true },
        { "1", intAtom(1), true },
        { "-1", intAtom(-1), true },
        { "2^31 - 1", intAtom(INT32_MAX), true },
        { "-2^31", intAtom(INT32_MIN), true },
        { "2^31", intAtom(int64_t(INT32_MAX) + 1), false },
        { "-2^31 - 1", intAtom(int64_t(INT32_MIN) - 1), false },
        { "2^32", intAtom(int64_t(1) << 32), false },
        { "-2^32", intAtom(-(int64_t(1) << 32)), false },
        { "largest integer atom", intAtom(kMaxIntAtom), false },
        { "smallest integer atom", intAtom(kMinIntAtom), false },
        { "a double", core->doubleToAtom(1.5), false },
        { "a string", text, false },
        { "undefined", undefinedAtom, false },
        { "null", nullObjectAtom, false },
        { "true", trueAtom, false },
        { "false", falseAtom, false },
    };
    for (const Row& row : rows)
        EXPECT_EQ(isInt32Atom(row.atom), row.int32) << row.what;
}

TEST_F(AtomArithmetic, Conversions)
{
    Atom text = core->newStringUTF8(reinterpret_cast<const uint8_t*>("12"))->toAtom();
    // Coercion keeps undefined and null as the null string, whereas the conversion further down
    // spells them out as words.
    EXPECT_EQ(coerceToString(core, undefinedAtom), nullStringAtom);
    EXPECT_EQ(coerceToString(core, nullObjectAtom), nullStringAtom);
    EXPECT_EQ(coerceToString(core, text), text);
    EXPECT_EQ(textOf(convertToString(core, undefinedAtom)), "undefined");
    EXPECT_EQ(textOf(convertToString(core, nullObjectAtom)), "null");
    EXPECT_EQ(textOf(convertToString(core, intAtom(-7))), "-7");
    EXPECT_EQ(convertToNumber(core, text), intAtom(12));
    Atom half = doubleAtom(0.5);
    // The same atom must come back, since a number needs no conversion.
    EXPECT_EQ(convertToNumber(core, half), half);
    // Subtraction turns a string into a number, 12 - 2 = 10, where addition would join the texts.
    EXPECT_EQ(subtract(core, text, intAtom(2)), intAtom(10));
    EXPECT_EQ(convertToUint(core, intAtom(4294967295)), intAtom(4294967295));
    // Wraps modulo 2^32, so 4294967296 becomes 0. As a signed value, 4294967295 becomes -1 on the
    // line below.
    EXPECT_EQ(convertToUint(core, intAtom(4294967296)), intAtom(0));
    EXPECT_EQ(convertToInt(core, intAtom(4294967295)), intAtom(-1));
    EXPECT_FALSE(truth(core, intAtom(0)));
    EXPECT_TRUE(truth(core, intAtom(-1)));
    EXPECT_FALSE(truth(core, nullStringAtom));
    EXPECT_TRUE(truth(core, text));
}

TEST_F(AtomArithmetic, ComparisonsWithStringsGoThroughTheCore)
{
    Atom ten = core->newStringUTF8(reinterpret_cast<const uint8_t*>("10"))->toAtom();
    Atom nine = core->newStringUTF8(reinterpret_cast<const uint8_t*>("9"))->toAtom();
    // Two strings compare by code units, a string and a number as numbers.
    EXPECT_TRUE(holds(core, Relation::Less, ten, nine));
    // As texts, 10 sorts before 9 because the character 1 precedes 9; against the number 9 the
    // string counts as 10, and 10 is not less.
    EXPECT_FALSE(holds(core, Relation::Less, ten, intAtom(9)));
    EXPECT_TRUE(looselyEqual(core, ten, intAtom(10)));
    EXPECT_FALSE(strictlyEqual(core, ten, intAtom(10)));
    // Strict equality refuses to convert a string, but the integer atom 3 and the double atom 3.0
    // are the same number to it.
    EXPECT_TRUE(strictlyEqual(core, intAtom(3), doubleAtom(3.0)));
}

TEST_F(AtomArithmetic, AddConcatenatesWhenEitherSideIsAString)
{
    auto str = [&](const char* text) { return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text))->toAtom(); };
    struct Case {
        Atom a;
        Atom b;
        const char* expected;
    };
    // One string operand is enough to join: the string 1 and the number 2 give 12. Without a
    // string both sides become numbers, so true counts as 1, null as 0 and undefined as NaN. An
    // empty string still makes it a concatenation.
    const Case cases[] = {
        { str("a"), nullObjectAtom, "anull" },
        { nullObjectAtom, str("a"), "nulla" },
        { str("1"), intAtom(2), "12" },
        { doubleAtom(1.5), str("x"), "1.5x" },
        { undefinedAtom, str(""), "undefined" },
        { trueAtom, intAtom(1), "2" },
        { undefinedAtom, intAtom(1), "NaN" },
        { nullObjectAtom, intAtom(1), "1" },
        { intAtom(2147483647), intAtom(1), "2147483648" },
        { intAtom(1), doubleAtom(0.5), "1.5" },
    };
    // Comparing texts lets one table hold both string and number results, but it hides the kind of
    // atom.
    for (const Case& c : cases)
        EXPECT_EQ(textOf(add(core, c.a, c.b)), c.expected) << c.expected;
    // The sum is past int32 yet well inside the integer atom range, so it must not turn into a
    // double.
    EXPECT_TRUE(isIntAtom(add(core, intAtom(2147483647), intAtom(1))));
}
