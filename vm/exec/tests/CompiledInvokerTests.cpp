/*
 * Calls plain C++ functions through the compiled-method invoker and checks what arrives and what
 * comes back. A test describes a signature in a CompiledCallShape and gives the receiver and
 * arguments as atoms to call(), which has invokeCompiledWithAtoms convert them and enter the
 * function. The functions return a value computed from their parameters or record them in the
 * shared seen object. Entries pass through void*, so the compiler cannot check them: shape and
 * function must agree on the kinds and order of parameters.
 */
#include "vm/exec/tests/ExecCoreFixture.h"

#include "vm/core/MethodInfo.h"
#include "vm/core/String.h"
#include "vm/exec/execution/CompiledInvoker.h"

#include <cmath>
#include <vector>

namespace pondrak::test {
namespace {

// Compiled methods as the block compiler declares them: the receiver, the declared
// parameters in machine form, the collected array with its count, the environment last.
struct InvokerSeen {
    std::vector<Atom> atoms;
    std::vector<double> numbers;
    // Sixty-four bits wide, so that a negative int and the largest uint, 4294967295, both keep
    // their value.
    std::vector<int64_t> integers;
    MethodEnv* env { nullptr };
};
// Global because the called functions have no parameter for a test object. A call overwrites just
// the fields its function sets, so older values remain after a refused call unless the test clears
// them.
InvokerSeen seen;

// add(a:int, b:Number = 2):Number
double compiledAdd(Atom, int32_t a, double b, MethodEnv* env)
{
    seen.env = env;
    return a + b;
}

// every(i:int, u:uint, n:Number, b:Boolean, s:String, shape:Shape, any:*):* on a Shape.
Atom compiledEvery(ScriptObject* self, int32_t i, uint32_t u, double n, bool b, String* s, ScriptObject* shape,
    Atom any, MethodEnv* env)
{
    seen.atoms = { self->toAtom(), shape ? shape->toAtom() : nullObjectAtom, any };
    seen.integers = { i, u, b };
    seen.numbers = { n };
    seen.env = env;
    return s ? s->toAtom() : nullStringAtom;
}

// Enough parameters of both kinds to leave the registers: ten ints and ten Numbers,
// interleaved.
double compiledMany(Atom, int32_t a1, double d1, int32_t a2, double d2, int32_t a3, double d3, int32_t a4, double d4,
    int32_t a5, double d5, int32_t a6, double d6, int32_t a7, double d7, int32_t a8, double d8, int32_t a9, double d9,
    int32_t a10, double d10, MethodEnv*)
{
    int32_t ints[] = { a1, a2, a3, a4, a5, a6, a7, a8, a9, a10 };
    double doubles[] = { d1, d2, d3, d4, d5, d6, d7, d8, d9, d10 };
    double sum = 0;
    // Weighting by position makes values that change places change the sum: -3 and -2 as the first
    // two ints give -3 * 1 + -2 * 2 = -7, but -8 when swapped.
    for (int i = 0; i < 10; i++)
        sum += ints[i] * (i + 1) + doubles[i] * 100 * (i + 1);
    return sum;
}

// flags(b1..b8:Boolean):int: the receiver and five flags fill the general registers, the
// rest and the environment go on the stack.
int32_t compiledFlags(Atom, bool b1, bool b2, bool b3, bool b4, bool b5, bool b6, bool b7, bool b8, MethodEnv* env)
{
    bool flags[] = { b1, b2, b3, b4, b5, b6, b7, b8 };
    int32_t mask = 0;
    // Bit i holds flag i + 1, so 0xA5 means that b1, b3, b6 and b8 arrived true.
    for (int i = 0; i < 8; i++)
        mask |= flags[i] << i;
    seen.env = env;
    return mask;
}

// rest(a:int, ...rest):uint answers the rest count and records the collected atoms.
uint32_t compiledRest(Atom, int32_t a, Atom* rest, uint32_t count, MethodEnv*)
{
    seen.integers = { a };
    seen.atoms.assign(rest, rest + count);
    return count;
}

// uses(a):Boolean uses arguments; it records them and answers whether there were any.
bool compiledArguments(Atom, Atom, Atom* arguments, uint32_t count, MethodEnv*)
{
    // The array begins with the receiver, which count leaves out: with three supplied arguments,
    // four atoms are copied.
    seen.atoms.assign(arguments, arguments + count + 1);
    return count > 0;
}

// negative():int answers -1, which comes back in the low half of the result register.
int32_t compiledNegative(Atom, MethodEnv*)
{
    return -1;
}

class CompiledInvokerTest : public ExecCoreTest {
protected:
    void SetUp() override
    {
        ExecCoreTest::SetUp();
        seen = InvokerSeen();
    }

    Atom call(const CompiledCallShape& callShape, void* entry, std::vector<Atom> argv, int32_t expectedError = 0)
    {
        Atom result = 0;
        // argv[0] is the receiver, so the argument count is one less than the size, and argv must
        // not be empty.
        InvocationFault fault = invokeCompiledWithAtoms(
            core, callShape, castProc<CompiledMethodProc>(entry), env(), int32_t(argv.size()) - 1, argv.data(), result);
        EXPECT_EQ(fault.errorId, expectedError);
        return result;
    }
    // An address to compare with seen.env; the functions above store or ignore it and do not
    // dereference it.
    MethodEnv* env() { return reinterpret_cast<MethodEnv*>(&envStandIn); }

    int envStandIn { 0 };
};

TEST_F(CompiledInvokerTest, MissingOptionalTakesItsDefaultAsADouble)
{
    Traits* types[] = { intType, numberType };
    // Holds an entry for the one optional parameter, b, not for a. The int atom 2 has to become
    // the double 2.0 before the call.
    Atom defaults[] = { AvmCore::intToAtom(2) };
    CompiledCallShape add { { nullptr, types, 2, 1, false, numberType }, defaults, Collection::None };
    Atom result = call(add, reinterpret_cast<void*>(&compiledAdd), { nullObjectAtom, AvmCore::intToAtom(40) });
    // The function returns the double 42.0, yet the result equals an int atom: a Number with an
    // integral value is boxed as an int here.
    EXPECT_EQ(result, AvmCore::intToAtom(42));
    EXPECT_EQ(seen.env, env());
    result = call(add, reinterpret_cast<void*>(&compiledAdd),
        { nullObjectAtom, core->doubleToAtom(0.5), core->doubleToAtom(0.25) });
    EXPECT_EQ(AvmCore::atomToDouble(result), 0.25) << "0.5 as int is 0";
}

TEST_F(CompiledInvokerTest, EveryArgumentKindArrivesInItsMachineForm)
{
    Traits* types[] = { intType, uintType, numberType, booleanType, stringType, shape, anyType };
    CompiledCallShape every { { shape, types, 7, 0, false, anyType }, nullptr, Collection::None };
    Atom self = instance(shape);
    Atom aCircle = instance(circle);
    // Several arguments differ in kind from their parameters to force a conversion: "-5" becomes
    // the int -5, the int -1 the uint 4294967295, 0 false, and 12 the String "12".
    Atom result = call(every, reinterpret_cast<void*>(&compiledEvery),
        { self, string("-5"), AvmCore::intToAtom(-1), string("2.5"), AvmCore::intToAtom(0), AvmCore::intToAtom(12),
            aCircle, undefinedAtom });
    EXPECT_EQ(seen.atoms, (std::vector<Atom> { self, aCircle, undefinedAtom }));
    EXPECT_EQ(seen.integers, (std::vector<int64_t> { -5, 4294967295, 0 }));
    EXPECT_EQ(seen.numbers, std::vector<double> { 2.5 });
    ASSERT_EQ(atomKind(result), kStringType);
    EXPECT_TRUE(static_cast<String*>(atomPointer(result))->equalsLatin1("12"));

    // null for the String and the class parameter; true for the Boolean.
    result = call(every, reinterpret_cast<void*>(&compiledEvery),
        { self, AvmCore::intToAtom(1), AvmCore::intToAtom(2), AvmCore::intToAtom(3), string("x"), nullObjectAtom,
            undefinedAtom, trueAtom });
    EXPECT_EQ(result, nullStringAtom);
    EXPECT_EQ(seen.atoms[1], nullObjectAtom);
    EXPECT_EQ(seen.integers[2], 1);

    // A Shape parameter refuses a string: TypeError 1034, and the method is not entered.
    seen = InvokerSeen();
    // compiledEvery stores three atoms when entered, so with seen just cleared, an empty vector
    // afterwards proves that the conversion failed before the call.
    call(every, reinterpret_cast<void*>(&compiledEvery),
        { self, AvmCore::intToAtom(1), AvmCore::intToAtom(2), AvmCore::intToAtom(3), trueAtom, nullObjectAtom,
            string("not a shape"), undefinedAtom },
        1034);
    EXPECT_TRUE(seen.atoms.empty());
}

TEST_F(CompiledInvokerTest, ArgumentsBeyondTheRegistersGoOnTheStack)
{
    std::vector<Traits*> types;
    std::vector<Atom> argv { nullObjectAtom };
    double expected = 0;
    // The ints run from -3 to 6 and the Numbers from 0.25 to 9.25. With compiledMany's weights
    // they add 165 and 34375, so 34540 is expected. Quarters are exact in binary, which allows an
    // exact comparison.
    for (int i = 0; i < 10; i++) {
        types.push_back(intType);
        types.push_back(numberType);
        argv.push_back(AvmCore::intToAtom(i - 3));
        argv.push_back(core->doubleToAtom(i + 0.25));
        expected += (i - 3) * (i + 1) + (i + 0.25) * 100 * (i + 1);
    }
    // types.data() is taken after the loop, because push_back may move the vector's storage.
    CompiledCallShape many { { nullptr, types.data(), 20, 0, false, numberType }, nullptr, Collection::None };
    Atom result = call(many, reinterpret_cast<void*>(&compiledMany), argv);
    EXPECT_EQ(core->atomToNumber(result), expected);
}

TEST_F(CompiledInvokerTest, ShapesComeFromResolvedSignaturesAndFlags)
{
    MethodSignature signature;
    signature.returnType = numberType;
    signature.parameterTypes = { intType, numberType };
    signature.parameterCount = 2;
    signature.optionalCount = 1;
    Atom defaults[] = { core->doubleToAtom(0.5) };
    CompiledCallShape add { nativeCallShapeOf(signature), defaults, Collection::None };
    // Two parameters less one optional leave one required, so the next call may omit b and gets 1
    // + 0.5 = 1.5.
    EXPECT_EQ(add.native.requiredCount(), 1);
    Atom result = call(add, reinterpret_cast<void*>(&compiledAdd), { nullObjectAtom, AvmCore::intToAtom(1) });
    EXPECT_EQ(AvmCore::atomToDouble(result), 1.5);
    call(add, reinterpret_cast<void*>(&compiledAdd), { nullObjectAtom, AvmCore::intToAtom(1), trueAtom, trueAtom },
        1063);

    struct Case {
        uint64_t flags;
        Collection collection;
    };
    static const Case cases[] = {
        { 0, Collection::None },
        { methodflag::kNeedRest, Collection::Rest },
        { methodflag::kNeedArguments, Collection::Arguments },
        { methodflag::kCompiledNeedsArguments, Collection::Arguments },
        { methodflag::kIgnoreRest, Collection::None },
    };
    for (const Case& c : cases) {
        MethodInfo method(-1, nullptr, 0, c.flags, nullptr);
        EXPECT_EQ(collectionOf(method), c.collection) << c.flags;
    }
}

TEST_F(CompiledInvokerTest, StackArgumentsOfEveryWidth)
{
    std::vector<Traits*> types(8, booleanType);
    CompiledCallShape flags { { nullptr, types.data(), 8, 0, false, intType }, nullptr, Collection::None };
    // 0xA5 and 0x5A are complements, so between them each flag arrives both true and false. 0x80
    // sets b8 alone, the last flag before the environment; checking the environment too shows that
    // the narrow flags did not shift what follows them.
    for (int32_t mask : { 0x00, 0xA5, 0x5A, 0xFF, 0x80 }) {
        std::vector<Atom> argv { nullObjectAtom };
        for (int i = 0; i < 8; i++)
            argv.push_back((mask >> i) & 1 ? trueAtom : falseAtom);
        EXPECT_EQ(call(flags, reinterpret_cast<void*>(&compiledFlags), argv), AvmCore::intToAtom(mask));
        EXPECT_EQ(seen.env, env());
    }
}

TEST_F(CompiledInvokerTest, RestCollectsTheExtraArguments)
{
    Traits* types[] = { intType };
    // Accepting extra arguments lifts the upper limit on the count but not the lower one: the last
    // call omits the required int and still gets 1063.
    CompiledCallShape rest { { nullptr, types, 1, 0, true, uintType }, nullptr, Collection::Rest };
    Atom result = call(rest, reinterpret_cast<void*>(&compiledRest), { nullObjectAtom, AvmCore::intToAtom(7) });
    EXPECT_EQ(result, AvmCore::intToAtom(0)) << "no extra arguments: an empty copy";
    EXPECT_TRUE(seen.atoms.empty());
    Atom text = string("t");
    result = call(
        rest, reinterpret_cast<void*>(&compiledRest), { nullObjectAtom, AvmCore::intToAtom(7), text, undefinedAtom });
    EXPECT_EQ(result, AvmCore::intToAtom(2));
    EXPECT_EQ(seen.integers, std::vector<int64_t> { 7 });
    EXPECT_EQ(seen.atoms, (std::vector<Atom> { text, undefinedAtom }));
    call(rest, reinterpret_cast<void*>(&compiledRest), { nullObjectAtom }, 1063);
}

TEST_F(CompiledInvokerTest, ArgumentsHoldTheReceiverAndEverySuppliedValue)
{
    Traits* types[] = { anyType };
    CompiledCallShape uses { { nullptr, types, 1, 0, true, booleanType }, nullptr, Collection::Arguments };
    Atom self = instance(shape);
    // Unlike a rest array, this one repeats the value given to the declared parameter: 1 is passed
    // as the parameter and again right after self.
    Atom result = call(uses, reinterpret_cast<void*>(&compiledArguments),
        { self, AvmCore::intToAtom(1), trueAtom, AvmCore::intToAtom(3) });
    EXPECT_EQ(result, trueAtom);
    EXPECT_EQ(seen.atoms, (std::vector<Atom> { self, AvmCore::intToAtom(1), trueAtom, AvmCore::intToAtom(3) }));
}

TEST_F(CompiledInvokerTest, ArgumentCountIsChecked)
{
    Traits* types[] = { intType, numberType };
    Atom defaults[] = { AvmCore::intToAtom(2) };
    CompiledCallShape add { { nullptr, types, 2, 1, false, numberType }, defaults, Collection::None };
    std::vector<Atom> three { nullObjectAtom, AvmCore::intToAtom(1), AvmCore::intToAtom(2), AvmCore::intToAtom(3) };
    // One argument is the minimum and two the maximum, so none and three both fail.
    call(add, reinterpret_cast<void*>(&compiledAdd), { nullObjectAtom }, 1063);
    call(add, reinterpret_cast<void*>(&compiledAdd), three, 1063);
    // A closure with untyped parameters ignores extra arguments.
    CompiledCallShape closure = add;
    closure.native.acceptsExtraArguments = true;
    // The 3 is the sum 1 + 2; the third argument is dropped.
    EXPECT_EQ(call(closure, reinterpret_cast<void*>(&compiledAdd), three), AvmCore::intToAtom(3));
}

TEST_F(CompiledInvokerTest, NarrowResultsAreReadFromTheLowBits)
{
    CompiledCallShape negative { { nullptr, nullptr, 0, 0, false, intType }, nullptr, Collection::None };
    EXPECT_EQ(call(negative, reinterpret_cast<void*>(&compiledNegative), { nullObjectAtom }), AvmCore::intToAtom(-1));
    CompiledCallShape asUint = negative;
    // A function returning int32_t defines just the low 32 bits of a 64-bit result register, and
    // the rest may hold anything. The same bits, 0xFFFFFFFF, are -1 as int and 4294967295 as uint,
    // so the shape's return type decides how they are read.
    asUint.native.returnType = uintType;
    EXPECT_EQ(
        call(asUint, reinterpret_cast<void*>(&compiledNegative), { nullObjectAtom }), AvmCore::uintToAtom(4294967295u));
}

} // namespace
} // namespace pondrak::test
