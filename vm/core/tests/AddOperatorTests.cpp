/*
 * Runs the addition operator in its two forms, opAddFast and opAdd, on the same operands and
 * requires one answer from both. The fixture's add makes that comparison and hands back the opAdd
 * result, which the test then checks against the expected value. Operands are integers, boxed
 * doubles, strings, the special atoms, and objects built with a chosen primitive and text. The XML
 * case also installs a hook for joining lists and takes it out at its end.
 */
#include "tests/support/CoreFixture.h"

#include "vm/core/AddOperator.h"

#include <cmath>
#include <limits>

namespace pondrak::testing {
namespace {

class AddOperatorTest : public CoreTest {
protected:
    // The builtin tag in the traits is what lets the operator take the object for a Date or an XML
    // value. The fixture's list owns the traits, since the object is given a raw pointer.
    Atom typed(uint8_t builtin, Atom primitive, const char* text)
    {
        traits.push_back(std::make_unique<Traits>(interned("T"), core->publicNamespace(), nullptr, builtin));
        return (new (gc.get()) TestObject(traits.back().get(), primitive, str(text)))->toAtom();
    }
    Atom number(double value) { return core->doubleToAtom(value); }
    // Both forms must agree; answers their result.
    Atom add(Atom a, Atom b)
    {
        // The operation runs twice, so a side effect such as the call of the XML hook happens
        // twice as well.
        Atom fast = opAddFast(core, a, b);
        Atom compiled = opAdd(core, a, b);
        EXPECT_TRUE(same(fast, compiled)) << text(fast) << " vs " << text(compiled);
        return compiled;
    }
    // Strings and doubles are compared by content, because two calls may answer separate cells.
    // NaN counts as equal to NaN, and the sign bit keeps -0.0 apart from 0.0, which == would not.
    bool same(Atom x, Atom y)
    {
        if (atomKind(x) != atomKind(y))
            return false;
        if (atomKind(x) == kStringType)
            return text(x) == text(y);
        if (atomKind(x) == kDoubleType) {
            double p = AvmCore::atomToDouble(x);
            double q = AvmCore::atomToDouble(y);
            return (std::isnan(p) && std::isnan(q)) || (p == q && std::signbit(p) == std::signbit(q));
        }
        return x == y;
    }
};

TEST_F(AddOperatorTest, NumbersAddWithoutWrapping)
{
    EXPECT_EQ(add(AvmCore::intToAtom(2147483647), AvmCore::intToAtom(1)), core->int64ToAtom(2147483648));
    EXPECT_EQ(add(AvmCore::intToAtom(-2147483647 - 1), AvmCore::intToAtom(-1)), core->int64ToAtom(-2147483649));
    EXPECT_EQ(add(number(0.5), number(0.5)), AvmCore::intToAtom(1));
    // The largest integer atom. Adding 2 gives 2^53 + 1, which lies halfway between two doubles
    // and rounds to the even one.
    Atom big = core->int64ToAtom((int64_t(1) << 53) - 1);
    Atom beyond = add(big, AvmCore::intToAtom(2));
    EXPECT_EQ(atomKind(beyond), kDoubleType);
    EXPECT_EQ(AvmCore::atomToDouble(beyond), 9007199254740992.0) << "2^53 + 1 rounds to 2^53";
    // An integer atom has no negative zero, so this sum has to stay a double.
    Atom minusZero = add(number(-0.0), number(-0.0));
    ASSERT_EQ(atomKind(minusZero), kDoubleType);
    EXPECT_TRUE(std::signbit(AvmCore::atomToDouble(minusZero)));
    EXPECT_TRUE(std::isnan(AvmCore::atomToDouble(
        add(number(std::numeric_limits<double>::infinity()), number(-std::numeric_limits<double>::infinity())))));
}

TEST_F(AddOperatorTest, StringsConcatenateWithNullAndUndefinedAsWords)
{
    EXPECT_EQ(text(add(strAtom("ab"), nullObjectAtom)), "abnull");
    EXPECT_EQ(text(add(nullObjectAtom, strAtom("ab"))), "nullab");
    EXPECT_EQ(text(add(strAtom("ab"), undefinedAtom)), "abundefined");
    EXPECT_EQ(text(add(undefinedAtom, strAtom("ab"))), "undefinedab");
    EXPECT_EQ(text(add(strAtom("1"), AvmCore::intToAtom(2))), "12");
    EXPECT_EQ(text(add(AvmCore::intToAtom(1), strAtom("2"))), "12");
    EXPECT_EQ(text(add(strAtom(""), strAtom(""))), "");
    EXPECT_EQ(text(add(strAtom("x"), trueAtom)), "xtrue");
}

TEST_F(AddOperatorTest, OtherValuesGoThroughTheirPrimitives)
{
    EXPECT_EQ(add(trueAtom, AvmCore::intToAtom(1)), AvmCore::intToAtom(2));
    EXPECT_EQ(add(trueAtom, trueAtom), AvmCore::intToAtom(2));
    EXPECT_EQ(add(nullObjectAtom, AvmCore::intToAtom(3)), AvmCore::intToAtom(3));
    EXPECT_TRUE(std::isnan(core->atomToNumber(add(undefinedAtom, AvmCore::intToAtom(3)))));
    // The object's primitive decides the operation: the number 40 is added, the string "4" is
    // concatenated.
    EXPECT_EQ(add(object(AvmCore::intToAtom(40)), AvmCore::intToAtom(2)), AvmCore::intToAtom(42));
    EXPECT_EQ(text(add(object(strAtom("4")), AvmCore::intToAtom(2))), "42");
    // A Date concatenates its string even beside a number.
    Atom date = typed(BUILTIN_date, AvmCore::intToAtom(5), "Thu Jan 1");
    EXPECT_EQ(text(add(date, AvmCore::intToAtom(1))), "Thu Jan 11");
    EXPECT_EQ(text(add(AvmCore::intToAtom(1), date)), "1Thu Jan 1");
}

Atom concatenatedXML = 0;
// Answers true, which no string or numeric addition of the operands gives, so the result proves
// that the hook ran.
Atom concatenateForTest(AvmCore*, Atom a, Atom)
{
    concatenatedXML = a;
    return trueAtom;
}

TEST_F(AddOperatorTest, XMLValuesJoinIntoAList)
{
    setXMLListConcatenation(&concatenateForTest);
    Atom xml = typed(BUILTIN_xml, strAtom("a"), "a");
    Atom list = typed(BUILTIN_xmlList, strAtom("b"), "b");
    EXPECT_EQ(add(xml, list), trueAtom);
    EXPECT_EQ(concatenatedXML, xml);
    EXPECT_EQ(text(add(xml, strAtom("c"))), "ac") << "XML beside a string concatenates strings";
    setXMLListConcatenation(nullptr);
}

} // namespace
} // namespace pondrak::testing
