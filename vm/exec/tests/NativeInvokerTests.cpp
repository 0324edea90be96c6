/*
 * Calls invokeNativeWithAtoms on small native functions and checks both what reached them and what
 * came back. The natives that answer a value first copy their argument count and argument area
 * into nativeSeen, which the tests read after the call and SetUp clears before each test. One call
 * shape has typed parameters and the other takes any number of extra arguments; between them they
 * exercise conversion, count checks, fault reports and the return of scratch memory, both after a
 * normal return and after a throw.
 */
#include "vm/exec/tests/ExecCoreFixture.h"

#include "vm/core/String.h"
#include "vm/exec/execution/NativeInvoker.h"

#include <csetjmp>
#include <vector>

namespace pondrak::test {
namespace {

// What the last native saw: its argument count and area.
struct NativeSeen {
    // Starts at -1 so that a native that never ran differs from one called with no arguments.
    int32_t argc { -1 };
    std::vector<Atom> area;
    int calls { 0 };
};
NativeSeen nativeSeen;

void record(int32_t argc, const Atom* args, int32_t slots)
{
    nativeSeen.argc = argc;
    // The slots are copied because the area belongs to the call and may be gone when a test looks
    // at it.
    nativeSeen.area.assign(args, args + slots);
    nativeSeen.calls++;
}

// f(a:int, b:Number = 2):Number, as a generated thunk reads it: the default fills a
// missing optional argument.
double addThunk(MethodEnv*, int32_t argc, Atom* args)
{
    // Slot 0 is the receiver and the arguments start at slot 1, hence argc + 1 slots.
    record(argc, args, argc + 1);
    // With argc 1 the area ends at slot 1, so slot 2 may be read only after the count check.
    double b = argc >= 2 ? native::argDouble(args, 2) : 2.0;
    return native::argInt(args, 1) + b;
}

// count(...rest):int answers the number of extra arguments and records them all.
Atom countThunk(MethodEnv*, int32_t argc, Atom* args)
{
    record(argc, args, argc + 1);
    // This is the raw integer and not an atom; the invoker boxes it by the int result type of the
    // shape.
    return Atom(uint32_t(argc));
}

// throwAtom does not return, so the function needs no result.
Atom throwingThunk(MethodEnv*, int32_t, Atom*)
{
    AvmCore::getActiveCore()->throwAtom(AvmCore::intToAtom(77));
}

// An allocation of zero bytes fills the mark with the current top, so equal readings before and
// after a call show that its scratch memory was given back.
char* scratchTop(AvmCore* core)
{
    grumel::GC::ScratchMark mark;
    core->gc()->scratchAlloc(0, mark);
    return mark.top;
}

class NativeInvokerTest : public ExecCoreTest {
protected:
    void SetUp() override
    {
        ExecCoreTest::SetUp();
        nativeSeen = NativeSeen();
        addTypes[0] = intType;
        addTypes[1] = numberType;
        // Two parameters of which one is optional: 2 - 1 leaves one required argument. The type
        // array is a member so that it lives as long as the shape.
        add = { nullptr, addTypes, 2, 1, false, numberType };
        count = { nullptr, nullptr, 0, 0, true, intType };
    }

    Traits* addTypes[2];
    NativeCallShape add {};
    NativeCallShape count {};
};

TEST_F(NativeInvokerTest, ArgumentsArriveInNativeFormAndResultsBoxed)
{
    Atom receiver = instance(shape);
    // The string must arrive as the raw int 40 and the integer atom as the double 2.0, which add
    // up to 42.
    Atom argv[] = { receiver, string("40"), AvmCore::intToAtom(2) };
    Atom result = 0;
    // The count 2 leaves out the receiver, although argv holds three atoms.
    InvocationFault fault
        = invokeNativeWithAtoms(core, add, castProc<NativeMethodProc>(&addThunk), nullptr, 2, argv, result);
    EXPECT_EQ(fault.errorId, 0);
    EXPECT_EQ(result, AvmCore::intToAtom(42)) << "a whole Number result boxes to an integer atom";
    EXPECT_EQ(nativeSeen.area[0], receiver) << "no receiver type: the atom";
    EXPECT_EQ(native::argInt(nativeSeen.area.data(), 1), 40);
    EXPECT_EQ(native::argDouble(nativeSeen.area.data(), 2), 2.0);

    // The optional argument left out: the thunk sees argc 1 and takes its default.
    ASSERT_EQ(
        invokeNativeWithAtoms(core, add, castProc<NativeMethodProc>(&addThunk), nullptr, 1, argv, result).errorId, 0);
    // The default equals the value passed before, so only argc shows that the argument was left
    // out.
    EXPECT_EQ(nativeSeen.argc, 1);
    EXPECT_EQ(result, AvmCore::intToAtom(42));
}

TEST_F(NativeInvokerTest, ArgumentCountsOutsideTheSignatureFail)
{
    Atom argv[] = { nullObjectAtom, AvmCore::intToAtom(1), AvmCore::intToAtom(2), AvmCore::intToAtom(3) };
    Atom result = 0;
    struct Case {
        int32_t argc;
        bool acceptsExtra;
        int32_t errorId;
    };
    // One argument is required and two are declared, so 1 and 2 pass, 0 is too few, and 3 passes
    // only where extras are accepted.
    static const Case cases[] = {
        { 0, false, 1063 },
        { 1, false, 0 },
        { 2, false, 0 },
        { 3, false, 1063 },
        { 3, true, 0 },
    };
    for (const Case& c : cases) {
        NativeCallShape shapeOfCase = add;
        shapeOfCase.acceptsExtraArguments = c.acceptsExtra;
        nativeSeen.calls = 0;
        InvocationFault fault = invokeNativeWithAtoms(
            core, shapeOfCase, castProc<NativeMethodProc>(&addThunk), nullptr, c.argc, argv, result);
        EXPECT_EQ(fault.errorId, c.errorId) << c.argc;
        EXPECT_EQ(nativeSeen.calls, c.errorId ? 0 : 1) << "a refused call never reaches the native";
    }
    EXPECT_EQ(add.requiredCount(), 1);
}

TEST_F(NativeInvokerTest, UnconvertibleArgumentIsReportedByPosition)
{
    Traits* types[] = { intType, shape };
    NativeCallShape typed { nullptr, types, 2, 0, false, nullptr };
    Atom argv[] = { nullObjectAtom, AvmCore::intToAtom(1), string("not a shape") };
    Atom result = 0;
    InvocationFault fault = invokeNativeWithAtoms(core, typed, &countThunk, nullptr, 2, argv, result);
    EXPECT_EQ(fault.errorId, 1034);
    // Positions count from 1 after the receiver, so the string in argv[2] is argument 2.
    EXPECT_EQ(fault.argument, 2);
    EXPECT_EQ(nativeSeen.calls, 0);
    EXPECT_EQ(result, Atom(0));
}

TEST_F(NativeInvokerTest, LargeAreasComeFromScratchAndAreReleased)
{
    for (int32_t argc : { 3, 499, 500, 600 }) { // 8 * (argc + 1) bytes: 600 arguments take 4808
        std::vector<Atom> argv(size_t(argc) + 1);
        argv[0] = nullObjectAtom;
        for (int32_t i = 1; i <= argc; i++)
            argv[size_t(i)] = AvmCore::intToAtom(i);
        char* before = scratchTop(core);
        Atom result = 0;
        ASSERT_EQ(invokeNativeWithAtoms(core, count, &countThunk, nullptr, argc, argv.data(), result).errorId, 0);
        EXPECT_EQ(result, AvmCore::intToAtom(argc));
        EXPECT_EQ(nativeSeen.area, argv) << argc;
        EXPECT_EQ(scratchTop(core), before) << argc;
    }
}

TEST_F(NativeInvokerTest, ThrowFromTheNativeReleasesTheScratchArea)
{
    std::vector<Atom> argv(700, AvmCore::intToAtom(1));
    char* before = scratchTop(core);
    // A plain local changed between setjmp and the jump back has no defined value afterwards;
    // volatile avoids that.
    volatile bool landed = false;
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::CatchAll);
    // The throw comes back here with a nonzero value and takes the else branch, so endTry belongs
    // only to the path without a throw.
    if (setjmp(frame.jumpBuffer) == 0) {
        Atom result = 0;
        invokeNativeWithAtoms(core, count, &throwingThunk, nullptr, 699, argv.data(), result);
        frame.endTry();
    } else {
        frame.beginCatch();
        landed = true;
    }
    EXPECT_TRUE(landed);
    EXPECT_EQ(core->pendingException()->atom, AvmCore::intToAtom(77));
    EXPECT_EQ(scratchTop(core), before);
}

} // namespace
} // namespace pondrak::test
