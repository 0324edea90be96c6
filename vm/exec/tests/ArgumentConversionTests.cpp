/*
 * Checks the conversions between atoms and the 64-bit slots that native code uses for arguments,
 * receivers and results. Going in, an atom is coerced to the parameter's type and unboxed, or
 * refused; the interpreter's variant coerces too but leaves an atom. Going out, a slot is boxed
 * again by its declared type. What a slot holds depends on that type: an integer, the bits of a
 * double, a bare pointer, or an atom for Object and untyped values.
 */
#include "vm/exec/tests/ExecCoreFixture.h"

#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/exec/execution/ArgumentConversion.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace pondrak::test {
namespace {

// Copies the bits instead of casting, since a cast would convert the integer to a number and give
// a different value.
double slotDouble(uint64_t slot)
{
    double value;
    std::memcpy(&value, &slot, sizeof(value));
    return value;
}

uint64_t bitsOf(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

class ArgumentConversionTest : public ExecCoreTest {
protected:
    void SetUp() override
    {
        // Must come first, because type() below relies on what the base fixture sets up.
        ExecCoreTest::SetUp();
        qname = type("QName", nullptr, BUILTIN_qName);
        qnameChild = type("MyQName", qname);
    }

    uint64_t unbox(Atom value, Traits* t, bool expectAccepted = true)
    {
        // Starts with a value that no test expects, so a slot left unwritten can't pass for 0, 1
        // or null. After a refusal the callers ignore the returned slot.
        uint64_t slot = 0xDEAD;
        EXPECT_EQ(coerceAndUnboxArgument(core, value, t, slot), expectAccepted);
        return slot;
    }

    Traits *qname, *qnameChild;
};

TEST_F(ArgumentConversionTest, ArgumentsTakeTheNativeFormOfTheirParameter)
{
    Atom big = core->doubleToAtom(2147483648.0);
    // 2147483648 is 2^31 and wraps to -2^31. The slot is compared zero-extended, as 0x80000000,
    // not with the sign spread over the upper half.
    EXPECT_EQ(unbox(big, intType), uint64_t(uint32_t(INT32_MIN))) << "int wraps modulo 2^32";
    EXPECT_EQ(unbox(AvmCore::intToAtom(-1), uintType), 4294967295u);
    EXPECT_EQ(unbox(undefinedAtom, intType), 0u);
    EXPECT_EQ(unbox(nullObjectAtom, booleanType), 0u);
    EXPECT_EQ(unbox(string("x"), booleanType), 1u);
    // NaN is unequal to itself, so an equality check would fail even on the right result.
    EXPECT_TRUE(std::isnan(slotDouble(unbox(undefinedAtom, numberType))));
    EXPECT_EQ(slotDouble(unbox(nullObjectAtom, numberType)), 0.0);
    EXPECT_EQ(slotDouble(unbox(string("2.5"), numberType)), 2.5);
    EXPECT_EQ(unbox(undefinedAtom, stringType), 0u) << "the null string";
    EXPECT_EQ(unbox(nullObjectAtom, stringType), 0u);
    auto* five = reinterpret_cast<String*>(unbox(AvmCore::intToAtom(5), stringType));
    ASSERT_NE(five, nullptr);
    EXPECT_TRUE(five->equalsLatin1("5"));
    // An Object parameter can't hold undefined, which becomes null, while the untyped and any
    // parameters below keep it.
    EXPECT_EQ(unbox(undefinedAtom, objectType), uint64_t(nullObjectAtom));
    EXPECT_EQ(unbox(trueAtom, objectType), uint64_t(trueAtom));
    EXPECT_EQ(unbox(undefinedAtom, nullptr), uint64_t(undefinedAtom)) << "no type: the atom";
    EXPECT_EQ(unbox(undefinedAtom, anyType), uint64_t(undefinedAtom));
    Namespace* ns = core->publicNamespace();
    EXPECT_EQ(unbox(ns->toAtom(), namespaceType), reinterpret_cast<uintptr_t>(ns));
    unbox(string("urn:x"), namespaceType, false);
}

TEST_F(ArgumentConversionTest, ClassParametersCheckTheObjectsType)
{
    Atom aCircle = instance(circle);
    Atom aShape = instance(shape);
    // The slot holds the object's address without the kind bits of the atom, hence atomPointer on
    // the expected side.
    EXPECT_EQ(unbox(aCircle, shape), reinterpret_cast<uintptr_t>(atomPointer(aCircle))) << "a subclass is accepted";
    unbox(aShape, circle, false);
    unbox(string("s"), shape, false);
    unbox(AvmCore::intToAtom(1), shape, false);
    EXPECT_EQ(unbox(nullObjectAtom, shape), 0u);
    EXPECT_EQ(unbox(undefinedAtom, shape), 0u);
    EXPECT_NE(unbox(instance(qname), qname), 0u);
    unbox(instance(qnameChild), qname, false); // QName parameters take only QName itself
    EXPECT_EQ(unbox(undefinedAtom, voidType), 0u);
    unbox(AvmCore::intToAtom(1), voidType, false);
}

TEST_F(ArgumentConversionTest, InterpreterCoercionKeepsFittingAtoms)
{
    struct Case {
        Atom value;
        Traits* type;
        // Usable as a mark because no accepted case in the table has 0 as its result atom.
        Atom result; // 0: refused
    };
    Atom aCircle = instance(circle);
    Atom qnameChildObject = instance(qnameChild);
    Atom half = core->doubleToAtom(0.5);
    Atom text = string("7");
    // The int rows wrap modulo 2^32: -2147483649 plus 4294967296 is 2147483647, or INT32_MAX.
    // Number rows keep an atom that already is a number, whether integer or double, and turn true
    // into 1.
    const Case cases[] = {
        { core->doubleToAtom(2147483648.0), intType, AvmCore::intToAtom(INT32_MIN) },
        { core->int64ToAtom(2147483648), intType, AvmCore::intToAtom(INT32_MIN) },
        { core->int64ToAtom(-2147483649), intType, AvmCore::intToAtom(INT32_MAX) },
        { AvmCore::intToAtom(INT32_MIN), intType, AvmCore::intToAtom(INT32_MIN) },
        { AvmCore::intToAtom(INT32_MAX), intType, AvmCore::intToAtom(INT32_MAX) },
        { AvmCore::intToAtom(-1), uintType, AvmCore::uintToAtom(4294967295u) },
        { AvmCore::uintToAtom(4294967295u), uintType, AvmCore::uintToAtom(4294967295u) },
        { text, intType, AvmCore::intToAtom(7) },
        { half, numberType, half },
        { AvmCore::intToAtom(3), numberType, AvmCore::intToAtom(3) },
        { trueAtom, numberType, AvmCore::intToAtom(1) },
        { AvmCore::intToAtom(0), booleanType, falseAtom },
        { undefinedAtom, objectType, nullObjectAtom },
        { undefinedAtom, stringType, nullStringAtom },
        { text, stringType, text },
        { nullObjectAtom, voidType, undefinedAtom },
        { text, voidType, 0 },
        { undefinedAtom, shape, nullObjectAtom },
        { aCircle, shape, aCircle },
        { text, shape, 0 },
        { qnameChildObject, qname, qnameChildObject }, // coercion takes subtypes of every class
        { text, nullptr, text },
    };
    for (const Case& c : cases) {
        // The coercion rewrites its argument in place, so it works on a copy and the messages can
        // still print the input.
        Atom value = c.value;
        bool accepted = coerceArgumentAtom(core, value, c.type);
        EXPECT_EQ(accepted, c.result != 0) << std::hex << c.value;
        if (accepted) {
            EXPECT_EQ(value, c.result) << std::hex << c.value;
        }
    }
}

TEST_F(ArgumentConversionTest, ReceiversAndResultsConvert)
{
    EXPECT_EQ(unboxReceiver(AvmCore::intToAtom(-3), intType), uint64_t(uint32_t(-3)));
    // Truncates toward zero: -3.7 gives -3, where rounding down would give -4.
    EXPECT_EQ(unboxReceiver(core->doubleToAtom(-3.7), intType), uint64_t(uint32_t(-3)));
    EXPECT_EQ(slotDouble(unboxReceiver(AvmCore::intToAtom(4), numberType)), 4.0);
    EXPECT_EQ(unboxReceiver(trueAtom, booleanType), 1u);
    Atom aShape = instance(shape);
    EXPECT_EQ(unboxReceiver(aShape, shape), reinterpret_cast<uintptr_t>(atomPointer(aShape)));
    EXPECT_EQ(unboxReceiver(aShape, objectType), uint64_t(aShape));

    EXPECT_EQ(boxNativeResult(core, nullptr, undefinedAtom), undefinedAtom);
    // Any nonzero slot counts as true, so the result must be trueAtom and not an atom built from
    // the 2.
    EXPECT_EQ(boxNativeResult(core, booleanType, 2), trueAtom);
    EXPECT_EQ(boxNativeResult(core, booleanType, 0), falseAtom);
    // The slot holds 4294967291, which has to be read as a signed 32-bit value to give -5 again;
    // the uint row below keeps its large value.
    EXPECT_EQ(boxNativeResult(core, intType, uint32_t(-5)), AvmCore::intToAtom(-5));
    EXPECT_EQ(boxNativeResult(core, uintType, 4294967295u), AvmCore::uintToAtom(4294967295u));
    // A whole double comes back as an integer atom.
    EXPECT_EQ(boxNativeResult(core, numberType, bitsOf(3.0)), AvmCore::intToAtom(3));
    // A zero slot boxes to the null of its declared type: the null string here, the null object
    // for a class.
    EXPECT_EQ(boxNativeResult(core, stringType, 0), nullStringAtom);
    EXPECT_EQ(boxNativeResult(core, shape, 0), nullObjectAtom);
    EXPECT_EQ(boxNativeResult(core, shape, reinterpret_cast<uintptr_t>(atomPointer(aShape))), aShape);
    Namespace* ns = core->publicNamespace();
    EXPECT_EQ(boxNativeResult(core, namespaceType, reinterpret_cast<uintptr_t>(ns)), ns->toAtom());
    // An integer atom has no sign for zero, so minus zero must stay a double.
    Atom minusZero = boxNativeNumberResult(core, -0.0);
    EXPECT_EQ(atomKind(minusZero), kDoubleType);
}

} // namespace
} // namespace pondrak::test
