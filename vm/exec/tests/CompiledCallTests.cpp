// Compiled methods end to end: the block of tests/compiled/Calls.gs is loaded with its
// compiled entries, and the methods below, written as the block compiler's output would be,
// are entered through the compiled invoker. They call each other through it too, link their
// method frames, and the ones with handlers arm an exception frame and ask for the handler
// as compiled code does.

#include "ExecCoreFixture.h"

#include "abc/vmexec_compiled_calls.h"
#include "vm/core/Exception.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/execution/CompiledInvoker.h"
#include "vm/exec/execution/ExceptionHandling.h"
#include "vm/exec/loading/CompiledAbcBinder.h"
#include "vm/exec/loading/Domain.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/exec/types/Traits.h"

#include <cmath>
#include <csetjmp>
#include <deque>
#include <string>
#include <vector>

namespace pondrak::test {
namespace {

// A method environment with the call shape of its method's resolved signature.
class CompiledEnv : public MethodEnv {
public:
    CompiledEnv(MethodInfo* method, Toplevel* toplevel)
        : MethodEnv(method, toplevel, nullptr)
    {
    }
    CompiledCallShape shape {};
    std::vector<Atom> defaults;
};

// What the compiled methods saw and did.
struct Seen {
    std::vector<Atom> atoms;
    std::vector<int64_t> integers;
    std::vector<double> numbers;
    std::vector<std::string> events;
    MethodEnv* env { nullptr };
};

// The loaded block and what its compiled methods reach: the core, the toplevel, the
// environments by method name and the types they throw and catch.
struct CallsWorld {
    AvmCore* core { nullptr };
    NumberThrowingToplevel* toplevel { nullptr };
    std::deque<CompiledEnv> envs;
    CompiledEnv* relay { nullptr };
    CompiledEnv* cleanup { nullptr };
    CompiledEnv* wide { nullptr };
    Traits* failure { nullptr };
    Traits* fatal { nullptr };
    Traits* other { nullptr };
    Atom receiver { 0 };
    // Resources the cleanup handlers must release on every way out.
    int32_t openResources { 0 };
    Seen seen;
};
CallsWorld* running = nullptr;

// Calls a method through the compiled invoker as compiled code calls another method; an
// argument fault raises its error. Keeps nothing with a destructor on the stack, since
// exceptions pass through it.
Atom invoke(MethodEnv* env, int32_t argc, Atom* argv)
{
    auto* compiled = static_cast<CompiledEnv*>(env);
    Atom result = undefinedAtom;
    InvocationFault fault = invokeCompiledWithAtoms(
        running->core, compiled->shape, compiled->method()->compiledEntry(), env, argc, argv, result);
    Toplevel* toplevel = running->toplevel;
    if (fault.errorId == kCheckTypeFailedError)
        toplevel->throwTypeError(fault.errorId);
    if (fault.errorId)
        toplevel->throwArgumentError(fault.errorId, AvmCore::methodNameOf(env->method()),
            running->core->intToString(compiled->shape.native.requiredCount()), running->core->intToString(argc));
    return result;
}

// Linking and unlinking the method frame, as every compiled method does.
void enterFrame(MethodFrame& frame, MethodEnv* env)
{
    frame.next = running->core->currentMethodFrame();
    frame.envOrCodeContext = reinterpret_cast<uintptr_t>(env);
    running->core->setCurrentMethodFrame(&frame);
}
void leaveFrame(MethodFrame& frame)
{
    running->core->setCurrentMethodFrame(frame.next);
}

Atom newInstance(Traits* traits)
{
    return (new (running->core->gc()) testing::TestObject(traits, undefinedAtom, nullptr))->toAtom();
}

// A handler table as the compiler lays it out: from, to and the catch variable's name as
// 32-bit words, then the type's multiname index as a u30 (one byte here).
constexpr uint8_t handlerRecord(int32_t word, int byte)
{
    return uint8_t(uint32_t(word) >> (8 * byte));
}
#define GLIMT_HANDLER(from, to, name, type)                                                                            \
    ::pondrak::test::handlerRecord(from, 0), ::pondrak::test::handlerRecord(from, 1),                                  \
        ::pondrak::test::handlerRecord(from, 2), ::pondrak::test::handlerRecord(from, 3),                              \
        ::pondrak::test::handlerRecord(to, 0), ::pondrak::test::handlerRecord(to, 1),                                  \
        ::pondrak::test::handlerRecord(to, 2), ::pondrak::test::handlerRecord(to, 3),                                  \
        ::pondrak::test::handlerRecord(name, 0), ::pondrak::test::handlerRecord(name, 1),                              \
        ::pondrak::test::handlerRecord(name, 2), ::pondrak::test::handlerRecord(name, 3), uint8_t(type)

// What relay throws at the bottom of the chain.
enum ThrowKind : int32_t { ThrowFatal = 0, ThrowOther = 1, ThrowNumber = 2, ThrowFromWide = 3 };

} // namespace
} // namespace pondrak::test

namespace pondrak::vmexec_compiled_calls {

using test::enterFrame;
using test::leaveFrame;
using test::running;

// Initializers of the stand-in classes and the script: nothing to do.
#define GLIMT_EMPTY_INITIALIZER(name, Receiver)                                                                        \
    Atom name(Receiver, MethodEnv*)                                                                                    \
    {                                                                                                                  \
        return undefinedAtom;                                                                                          \
    }
GLIMT_EMPTY_INITIALIZER(Object_iinit, Atom)
GLIMT_EMPTY_INITIALIZER(Object_cinit, ClassClosure*)
GLIMT_EMPTY_INITIALIZER(Class_iinit, ScriptObject*)
GLIMT_EMPTY_INITIALIZER(Class_cinit, ClassClosure*)
GLIMT_EMPTY_INITIALIZER(Boolean_iinit, bool)
GLIMT_EMPTY_INITIALIZER(Boolean_cinit, ClassClosure*)
GLIMT_EMPTY_INITIALIZER(Number_iinit, double)
GLIMT_EMPTY_INITIALIZER(Number_cinit, ClassClosure*)
GLIMT_EMPTY_INITIALIZER(int_iinit, int32_t)
GLIMT_EMPTY_INITIALIZER(int_cinit, ClassClosure*)
GLIMT_EMPTY_INITIALIZER(uint_iinit, uint32_t)
GLIMT_EMPTY_INITIALIZER(uint_cinit, ClassClosure*)
GLIMT_EMPTY_INITIALIZER(String_iinit, String*)
GLIMT_EMPTY_INITIALIZER(String_cinit, ClassClosure*)
GLIMT_EMPTY_INITIALIZER(glimt_aottest_Shape_iinit, ScriptObject*)
GLIMT_EMPTY_INITIALIZER(glimt_aottest_Shape_cinit, ClassClosure*)
GLIMT_EMPTY_INITIALIZER(glimt_aottest_Circle_iinit, ScriptObject*)
GLIMT_EMPTY_INITIALIZER(glimt_aottest_Circle_cinit, ClassClosure*)
GLIMT_EMPTY_INITIALIZER(glimt_aottest_Failure_iinit, ScriptObject*)
GLIMT_EMPTY_INITIALIZER(glimt_aottest_Failure_cinit, ClassClosure*)
GLIMT_EMPTY_INITIALIZER(glimt_aottest_Fatal_iinit, ScriptObject*)
GLIMT_EMPTY_INITIALIZER(glimt_aottest_Fatal_cinit, ClassClosure*)
GLIMT_EMPTY_INITIALIZER(glimt_aottest_Other_iinit, ScriptObject*)
GLIMT_EMPTY_INITIALIZER(glimt_aottest_Other_cinit, ClassClosure*)
GLIMT_EMPTY_INITIALIZER(glimt_aottest_Calls_iinit, ScriptObject*)
GLIMT_EMPTY_INITIALIZER(glimt_aottest_Calls_cinit, ClassClosure*)
GLIMT_EMPTY_INITIALIZER(Calls_script_init, ScriptObject*)
#undef GLIMT_EMPTY_INITIALIZER

double glimt_aottest_Shape_area(ScriptObject*, MethodEnv*)
{
    return 1;
}
double glimt_aottest_Circle_area(ScriptObject*, MethodEnv*)
{
    return M_PI;
}

String* glimt_aottest_Calls_every(ScriptObject* receiver, int32_t i, uint32_t u, double n, bool b, String* s,
    ScriptObject* shape, Atom any, MethodEnv* env)
{
    running->seen.atoms = { receiver->toAtom(), shape ? shape->toAtom() : nullObjectAtom, any };
    running->seen.integers = { i, u, b };
    running->seen.numbers = { n };
    running->seen.env = env;
    return s;
}

double glimt_aottest_Calls_defaults(
    ScriptObject*, int32_t a, double b, String* s, bool flag, uint32_t u, double n, Atom any, MethodEnv*)
{
    running->seen.atoms = { s ? s->toAtom() : nullStringAtom, any };
    running->seen.integers = { a, flag, u };
    running->seen.numbers = { b, n };
    return a + b;
}

uint32_t glimt_aottest_Calls_rest(ScriptObject*, int32_t first, Atom* rest, uint32_t restCount, MethodEnv*)
{
    running->seen.integers = { first };
    running->seen.atoms.assign(rest, rest + restCount);
    return restCount;
}

int32_t glimt_aottest_Calls_args(ScriptObject*, Atom a, int32_t b, Atom* arguments, uint32_t count, MethodEnv*)
{
    running->seen.atoms.assign(arguments, arguments + count + 1);
    running->seen.atoms.push_back(a);
    running->seen.integers = { b };
    return int32_t(count);
}

Atom glimt_aottest_Calls_loose(ScriptObject*, Atom a, Atom b, MethodEnv*)
{
    running->seen.atoms = { a, b };
    return a;
}

ScriptObject* glimt_aottest_Calls_circle(ScriptObject*, ScriptObject* c, MethodEnv*)
{
    return c;
}

uint32_t glimt_aottest_Calls_flags(
    ScriptObject*, bool a, bool b, bool c, bool d, bool e, bool f, bool g, bool h, bool i, MethodEnv*)
{
    bool flags[] = { a, b, c, d, e, f, g, h, i };
    uint32_t mask = 0;
    for (int bit = 0; bit < 9; bit++)
        mask |= uint32_t(flags[bit]) << bit;
    return mask;
}

// The bottom of the chain: relay(0, kind) throws, other depths call relay(depth - 1).
int32_t glimt_aottest_Calls_relay(ScriptObject* receiver, int32_t depth, int32_t kind, MethodEnv* env)
{
    MethodFrame frame;
    enterFrame(frame, env);
    if (depth > 0) {
        Atom argv[] = { receiver->toAtom(), AvmCore::intToAtom(depth - 1), AvmCore::intToAtom(kind) };
        invoke(running->relay, 2, argv);
        running->seen.events.push_back("relay returned");
    } else if (kind == test::ThrowFatal) {
        aotThrowValue(&frame, test::newInstance(running->fatal));
    } else if (kind == test::ThrowOther) {
        aotThrowValue(&frame, test::newInstance(running->other));
    } else if (kind == test::ThrowNumber) {
        aotThrowValue(&frame, AvmCore::intToAtom(7));
    } else if (kind == test::ThrowFromWide) {
        // 600 arguments: the argument area lives in the collector's scratch area when wide
        // throws.
        Atom argv[601];
        argv[0] = receiver->toAtom();
        for (int32_t i = 1; i <= 600; i++)
            argv[i] = AvmCore::intToAtom(i);
        invoke(running->wide, 600, argv);
    }
    leaveFrame(frame);
    return depth;
}

int32_t glimt_aottest_Calls_wide(ScriptObject*, Atom*, uint32_t restCount, MethodEnv* env)
{
    MethodFrame frame;
    enterFrame(frame, env);
    running->seen.integers = { restCount };
    aotThrowValue(&frame, test::newInstance(running->fatal));
}

// try { relay(depth, kind) } finally { release }: one catch-all handler over region 0 that
// releases the resource and throws the value again.
int32_t glimt_aottest_Calls_cleanup(ScriptObject* receiver, int32_t depth, int32_t kind, MethodEnv* env)
{
    static const uint8_t handlers[] = { GLIMT_HANDLER(0, 1, 0, 0) };
    static Traits* const types[] = { nullptr };
    MethodFrame frame;
    enterFrame(frame, env);
    volatile int32_t position = -1;
    running->openResources++;
    ExceptionFrame exceptionFrame;
    exceptionFrame.beginTry(running->core, ExceptionFrame::ScriptHandlers);
    if (setjmp(exceptionFrame.jumpBuffer)) {
        Atom value = 0;
        aotFindExceptionHandler(env, &exceptionFrame, position, 1, handlers, types, &value);
        running->openResources--;
        running->seen.events.push_back("cleanup after throw");
        // The handler's code lies outside every try region: the throw lands in this frame
        // once more, finds no handler there and goes on to the caller's.
        position = 1;
        aotThrowValue(&frame, value);
    }
    position = 0;
    Atom argv[] = { receiver->toAtom(), AvmCore::intToAtom(depth), AvmCore::intToAtom(kind) };
    invoke(running->relay, 2, argv);
    position = 1;
    running->openResources--;
    running->seen.events.push_back("cleanup");
    exceptionFrame.endTry();
    leaveFrame(frame);
    return 0;
}

// try { cleanup(depth, kind) } catch (e:Failure) { return "caught" }: a Failure (a Fatal
// too) is caught; anything else goes on to the caller.
String* glimt_aottest_Calls_guard(ScriptObject* receiver, int32_t depth, int32_t kind, MethodEnv* env)
{
    static const uint8_t handlers[] = { GLIMT_HANDLER(0, 1, 1, 1) };
    Traits* const types[] = { running->failure };
    MethodFrame frame;
    enterFrame(frame, env);
    volatile int32_t position = -1;
    ExceptionFrame exceptionFrame;
    exceptionFrame.beginTry(running->core, ExceptionFrame::ScriptHandlers);
    String* result;
    if (setjmp(exceptionFrame.jumpBuffer)) {
        Atom value = 0;
        aotFindExceptionHandler(env, &exceptionFrame, position, 1, handlers, types, &value);
        running->seen.atoms = { value };
        running->seen.events.push_back("caught");
        result = running->core->newStringLatin1("caught");
    } else {
        position = 0;
        Atom argv[] = { receiver->toAtom(), AvmCore::intToAtom(depth), AvmCore::intToAtom(kind) };
        invoke(running->cleanup, 2, argv);
        position = 1;
        result = running->core->newStringLatin1("returned");
    }
    exceptionFrame.endTry();
    leaveFrame(frame);
    return result;
}

} // namespace pondrak::vmexec_compiled_calls

namespace pondrak::test {
namespace {

namespace calls = vmexec_compiled_calls;

// The default value of an optional parameter as the pool gives it.
Atom constantAtom(AvmCore* core, PoolObject* pool, const OptionalValue& value)
{
    switch (value.kind) {
    case constkind::kInt:
        return AvmCore::intToAtom(pool->ints[value.index]);
    case constkind::kUint:
        return AvmCore::uintToAtom(pool->uints[value.index]);
    case constkind::kDouble:
        return core->doubleToAtom(pool->doubles[value.index]);
    case constkind::kUtf8: {
        std::string_view text = pool->stringAt(value.index);
        return core->internStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()))->toAtom();
    }
    case constkind::kTrue:
        return trueAtom;
    case constkind::kFalse:
        return falseAtom;
    case constkind::kNull:
        return nullObjectAtom;
    default:
        return undefinedAtom;
    }
}

class CompiledCallTest : public ExecCoreTest {
protected:
    void SetUp() override
    {
        ExecCoreTest::SetUp();
        toplevel = std::make_unique<NumberThrowingToplevel>(core);
        CompiledAbcBinder binder(
            &loader, nullptr, &calls::descriptor, calls::nativeMethodCount, calls::nativeClassCount);
        pool = binder.parseLibrary(loader.builtinDomain());
        ASSERT_NE(pool, nullptr);
        ASSERT_FALSE(resolveBlockTypes(pool).has_value());

        calls.core = core;
        calls.toplevel = toplevel.get();
        for (auto& method : pool->methods) {
            if (!method->compiledEntry())
                continue;
            const MethodSignature* signature = method->resolveSignature();
            CompiledEnv& env = calls.envs.emplace_back(method.get(), toplevel.get());
            for (const OptionalValue& value : method->optionalValues)
                env.defaults.push_back(constantAtom(core, pool, value));
            env.shape = { nativeCallShapeOf(*signature), env.defaults.data(), collectionOf(*method) };
        }
        calls.relay = env("Calls/relay");
        calls.cleanup = env("Calls/cleanup");
        calls.wide = env("Calls/wide");
        calls.failure = type("Failure");
        calls.fatal = type("Fatal");
        calls.other = type("Other");
        running = &calls;
        calls.receiver = newInstance(type("Calls"));
    }
    void TearDown() override
    {
        running = nullptr;
        ExecCoreTest::TearDown();
    }

    // By their names in the block's package: "Calls/every"; "Shape".
    CompiledEnv* env(const char* name)
    {
        for (CompiledEnv& env : calls.envs) {
            if (env.method()->buildName() == std::string("glimt.aottest::") + name)
                return &env;
        }
        ADD_FAILURE() << name;
        return nullptr;
    }
    Traits* type(const char* name)
    {
        for (Traits* traits : pool->instances) {
            if (traits->qualifiedName.name == name)
                return traits;
        }
        ADD_FAILURE() << name;
        return nullptr;
    }

    // Calls a method of Calls on the block's receiver under a catch-all frame; what was
    // thrown comes back in `thrown`.
    Atom call(const char* name, std::vector<Atom> arguments)
    {
        arguments.insert(arguments.begin(), calls.receiver);
        MethodEnv* method = env(name);
        Atom result = undefinedAtom;
        thrown = thrownBy(core, [&] { result = invoke(method, int32_t(arguments.size()) - 1, arguments.data()); });
        return result;
    }

    std::string text(Atom atom)
    {
        StackUTF8String copy(core->atomToString(atom));
        return std::string(copy.c_str(), size_t(copy.length()));
    }
    static Atom integer(int64_t value) { return AvmCore::intToAtom(value); }
    Atom number(double value) { return core->doubleToAtom(value); }

    // The top of the collector's scratch area, as the next allocation there would start.
    char* scratchTop()
    {
        grumel::GC::ScratchMark mark { nullptr, nullptr };
        gc->scratchAlloc(8, mark);
        gc->scratchReleaseTo(mark);
        return mark.top;
    }

    LoaderCore loader;
    PoolObject* pool { nullptr };
    std::unique_ptr<NumberThrowingToplevel> toplevel;
    CallsWorld calls;
    Atom thrown { 0 };
};

TEST_F(CompiledCallTest, EveryArgumentKindArrivesConvertedToItsMachineForm)
{
    Atom aCircle = newInstance(type("Circle"));
    Atom result = call(
        "Calls/every", { string("-5"), integer(-1), string("2.5"), integer(0), integer(12), aCircle, undefinedAtom });
    ASSERT_EQ(thrown, 0u);
    EXPECT_EQ(text(result), "12");
    EXPECT_EQ(calls.seen.atoms, (std::vector<Atom> { calls.receiver, aCircle, undefinedAtom }));
    EXPECT_EQ(calls.seen.integers, (std::vector<int64_t> { -5, 4294967295, 0 }));
    EXPECT_EQ(calls.seen.numbers, std::vector<double> { 2.5 });
    EXPECT_EQ(calls.seen.env, env("Calls/every"));

    // null and undefined for the String and the class parameter; doubles for the integers.
    result = call("Calls/every",
        { number(2147483648.0), number(-1.5), integer(3), string("x"), undefinedAtom, nullObjectAtom, trueAtom });
    EXPECT_EQ(result, nullStringAtom);
    EXPECT_EQ(calls.seen.atoms[1], nullObjectAtom);
    EXPECT_EQ(calls.seen.integers, (std::vector<int64_t> { -2147483648, 4294967295, 1 }));
    EXPECT_EQ(calls.seen.numbers, std::vector<double> { 3 });
}

TEST_F(CompiledCallTest, MissingOptionalParametersTakeTheirDefaults)
{
    Atom result = call("Calls/defaults", { integer(40) });
    ASSERT_EQ(thrown, 0u);
    EXPECT_EQ(core->atomToNumber(result), 42.5);
    EXPECT_EQ(text(calls.seen.atoms[0]), "dflt");
    EXPECT_EQ(calls.seen.atoms[1], undefinedAtom);
    EXPECT_EQ(calls.seen.integers, (std::vector<int64_t> { 40, 1, 4000000000 }));
    EXPECT_TRUE(std::isnan(calls.seen.numbers[1]));

    // Supplied values win over defaults; the ones after them still default.
    result = call("Calls/defaults", { integer(1), integer(2), nullObjectAtom, falseAtom });
    EXPECT_EQ(result, integer(3));
    EXPECT_EQ(calls.seen.atoms[0], nullStringAtom);
    EXPECT_EQ(calls.seen.integers, (std::vector<int64_t> { 1, 0, 4000000000 }));
}

TEST_F(CompiledCallTest, RestAndArgumentsCollectTheirValues)
{
    EXPECT_EQ(call("Calls/rest", { integer(1) }), integer(0));
    EXPECT_TRUE(calls.seen.atoms.empty());
    EXPECT_EQ(call("Calls/rest", { integer(1), string("a"), trueAtom }), integer(2));
    ASSERT_EQ(calls.seen.atoms.size(), 2u);
    EXPECT_EQ(text(calls.seen.atoms[0]), "a");
    EXPECT_EQ(calls.seen.atoms[1], trueAtom);

    // arguments: the receiver, every supplied value boxed, extra ones too; the count leaves
    // out the receiver.
    EXPECT_EQ(call("Calls/args", { string("x"), number(2.75), nullObjectAtom }), integer(3));
    ASSERT_EQ(calls.seen.atoms.size(), 5u);
    EXPECT_EQ(calls.seen.atoms[0], calls.receiver);
    EXPECT_EQ(text(calls.seen.atoms[1]), "x");
    EXPECT_EQ(calls.seen.atoms[2], integer(2)) << "the int parameter is collected as converted";
    EXPECT_EQ(calls.seen.atoms[3], nullObjectAtom);
    EXPECT_EQ(calls.seen.integers, std::vector<int64_t> { 2 });
}

TEST_F(CompiledCallTest, ArgumentCountsAndTypesAreChecked)
{
    struct Case {
        const char* method;
        std::vector<Atom> arguments;
        int32_t error; // 0: the call succeeds
    };
    Atom aShape = newInstance(type("Shape"));
    Atom aCircle = newInstance(type("Circle"));
    const Case cases[] = {
        { "Calls/every", {}, 1063 },
        { "Calls/every", { integer(1), integer(1), integer(1), trueAtom, nullObjectAtom, nullObjectAtom }, 1063 },
        { "Calls/every",
            { integer(1), integer(1), integer(1), trueAtom, nullObjectAtom, nullObjectAtom, nullObjectAtom,
                nullObjectAtom },
            1063 },
        { "Calls/defaults", {}, 1063 },
        { "Calls/defaults",
            { integer(1), integer(1), nullObjectAtom, trueAtom, integer(1), integer(1), integer(1), integer(1) },
            1063 },
        { "Calls/rest", {}, 1063 },
        // Untyped parameters with the ignore-rest flag drop extra values.
        { "Calls/loose", { integer(1), integer(2), integer(3) }, 0 },
        { "Calls/loose", { integer(1) }, 1063 },
        // A Circle parameter takes a Circle or null, not its base or a primitive.
        { "Calls/circle", { aCircle }, 0 },
        { "Calls/circle", { nullObjectAtom }, 0 },
        { "Calls/circle", { aShape }, 1034 },
        { "Calls/circle", { string("circle") }, 1034 },
        { "Calls/every", { integer(1), integer(1), integer(1), trueAtom, nullObjectAtom, integer(4), undefinedAtom },
            1034 },
    };
    for (const Case& c : cases) {
        calls.seen = Seen();
        Atom result = call(c.method, c.arguments);
        EXPECT_EQ(thrown, c.error ? integer(c.error) : 0) << c.method << " with " << c.arguments.size();
        if (!c.error) {
            EXPECT_EQ(result, c.arguments[0]) << c.method;
        } else {
            EXPECT_TRUE(calls.seen.atoms.empty()) << "the method must not be entered: " << c.method;
        }
    }
}

TEST_F(CompiledCallTest, BooleansBeyondTheRegistersArriveIntact)
{
    std::vector<Atom> flags;
    for (int bit = 0; bit < 9; bit++)
        flags.push_back(bit % 3 == 0 ? trueAtom : integer(bit % 2 ? 0 : 5));
    // Bits 0, 3, 6 (true), 2, 4, 8 (5 is true): 0b101011101.
    EXPECT_EQ(call("Calls/flags", flags), integer(0x15D));
}

TEST_F(CompiledCallTest, ExceptionFromDeepFramesIsCaughtByTypeAfterCleanup)
{
    char* scratch = scratchTop();
    for (int32_t depth : { 0, 1, 4 }) {
        calls.seen = Seen();
        Atom result = call("Calls/guard", { integer(depth), integer(ThrowFatal) });
        ASSERT_EQ(thrown, 0u) << depth;
        EXPECT_EQ(text(result), "caught");
        ASSERT_EQ(calls.seen.atoms.size(), 1u);
        EXPECT_TRUE(core->isOfType(calls.seen.atoms[0], calls.fatal));
        // The cleanup ran once, before the handler, and no frame between the throw and the
        // catch went on running.
        EXPECT_EQ(calls.seen.events, (std::vector<std::string> { "cleanup after throw", "caught" })) << depth;
        EXPECT_EQ(calls.openResources, 0);
        EXPECT_EQ(core->currentMethodFrame(), nullptr);
        EXPECT_EQ(core->exceptionFrame(), nullptr);
    }
    EXPECT_EQ(scratchTop(), scratch);
}

TEST_F(CompiledCallTest, ExceptionOfAnotherTypePassesTheHandlerAfterCleanup)
{
    for (ThrowKind kind : { ThrowOther, ThrowNumber }) {
        calls.seen = Seen();
        call("Calls/guard", { integer(3), integer(kind) });
        if (kind == ThrowOther)
            EXPECT_TRUE(core->isOfType(thrown, calls.other));
        else
            EXPECT_EQ(thrown, integer(7));
        EXPECT_EQ(calls.seen.events, std::vector<std::string> { "cleanup after throw" }) << kind;
        EXPECT_EQ(calls.openResources, 0);
        EXPECT_EQ(core->currentMethodFrame(), nullptr);
        EXPECT_EQ(core->exceptionFrame(), nullptr);
    }
}

TEST_F(CompiledCallTest, ScratchArgumentAreasAreReleasedByTheLanding)
{
    char* scratch = scratchTop();
    Atom result = call("Calls/guard", { integer(2), integer(ThrowFromWide) });
    EXPECT_EQ(text(result), "caught");
    EXPECT_EQ(calls.seen.integers, std::vector<int64_t> { 600 }) << "wide was entered with its 600 values";
    EXPECT_EQ(scratchTop(), scratch);
    EXPECT_EQ(calls.openResources, 0);

    // Without a throw the frames return in order and the handlers stay unused.
    calls.seen = Seen();
    EXPECT_EQ(text(call("Calls/guard", { integer(2), integer(-1) })), "returned");
}

} // namespace
} // namespace pondrak::test
