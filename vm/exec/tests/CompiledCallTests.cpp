// Compiled methods end to end: the block of tests/compiled/Calls.gs is loaded with its
// compiled entries, and the methods below, written as the block compiler's output would be,
// are called through their environments' invokers, which the execution manager binds to the
// compiled invoker on the first call. They call each other the same way, link their method
// frames, and the ones with handlers arm an exception frame and ask for the handler as
// compiled code does.

#include "vm/exec/tests/ExecCoreFixture.h"

#include "abc/vmexec_compiled_calls.h"
#include "vm/core/Exception.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Multiname.h"
#include "vm/core/PoolObject.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/execution/AotCalls.h"
#include "vm/exec/execution/AotObjects.h"
#include "vm/exec/execution/ExceptionHandling.h"
#include "vm/exec/execution/ExecutionManager.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/loading/CompiledAbcBinder.h"
#include "vm/exec/loading/Domain.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/exec/types/TraitsResolver.h"
#include "vm/core/VTable.h"
#include "vm/exec/types/VTableResolution.h"

#include <cmath>
#include <csetjmp>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace pondrak::test {
namespace {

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
    std::deque<MethodEnv> envs;
    // The names compiled code calls by: its pool's precomputed multinames.
    Multiname relay;
    Multiname cleanup;
    Multiname wide;
    // The interface method IArea/area.
    MethodInfo* interfaceArea { nullptr };
    Traits* failure { nullptr };
    Traits* fatal { nullptr };
    Traits* other { nullptr };
    Atom receiver { 0 };
    // Resources the cleanup handlers must release on every way out.
    int32_t openResources { 0 };
    Seen seen;
};
CallsWorld* running = nullptr;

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
    // Room for the type's slots, as the class's instance maker gives.
    void* memory = ScriptObject::allocInstance(running->core->gc(), traits, sizeof(testing::TestObject));
    return (new (memory) testing::TestObject(traits, undefinedAtom, nullptr))->toAtom();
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
enum ThrowKind : int32_t {
    ThrowFatal = 0,
    ThrowOther = 1,
    ThrowNumber = 2,
    ThrowFromWide = 3,
    // relay calls relay with one argument short: the invoker raises the count error.
    ThrowArgumentCount = 4,
};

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
GLIMT_EMPTY_INITIALIZER(glimt_aottest_IArea_cinit, ClassClosure*)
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
GLIMT_EMPTY_INITIALIZER(glimt_aottest_Defaults_cinit, ClassClosure*)
GLIMT_EMPTY_INITIALIZER(glimt_aottest_MoreDefaults_cinit, ClassClosure*)
GLIMT_EMPTY_INITIALIZER(glimt_aottest_Calls_iinit, ScriptObject*)
GLIMT_EMPTY_INITIALIZER(glimt_aottest_Calls_cinit, ClassClosure*)
GLIMT_EMPTY_INITIALIZER(Calls_script_init, ScriptObject*)
#undef GLIMT_EMPTY_INITIALIZER

// The constructors of the classes with slot defaults keep the receiver they were given.
Atom glimt_aottest_Defaults_iinit(ScriptObject* receiver, MethodEnv* env)
{
    running->seen.atoms = { receiver->toAtom() };
    running->seen.env = env;
    return undefinedAtom;
}
Atom glimt_aottest_MoreDefaults_iinit(ScriptObject* receiver, MethodEnv* env)
{
    return glimt_aottest_Defaults_iinit(receiver, env);
}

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
        aotCallProperty(&frame, &running->relay, 3, argv);
        running->seen.events.push_back("relay returned");
    } else if (kind == test::ThrowFatal) {
        aotThrowValue(&frame, test::newInstance(running->fatal));
    } else if (kind == test::ThrowOther) {
        aotThrowValue(&frame, test::newInstance(running->other));
    } else if (kind == test::ThrowNumber) {
        aotThrowValue(&frame, AvmCore::intToAtom(7));
    } else if (kind == test::ThrowArgumentCount) {
        Atom argv[] = { receiver->toAtom(), AvmCore::intToAtom(0) };
        aotCallProperty(&frame, &running->relay, 2, argv);
    } else if (kind == test::ThrowFromWide) {
        // 600 arguments: the argument area lives in the collector's scratch area when wide
        // throws.
        Atom argv[601];
        argv[0] = receiver->toAtom();
        for (int32_t i = 1; i <= 600; i++)
            argv[i] = AvmCore::intToAtom(i);
        aotCallProperty(&frame, &running->wide, 601, argv);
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
    aotCallProperty(&frame, &running->relay, 3, argv);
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
    static_assert(pool::CATCH_TYPE < 0x80, "the handler table writes the type index in one byte");
    static const uint8_t handlers[] = { GLIMT_HANDLER(0, 1, pool::CATCH_VARIABLE, pool::CATCH_TYPE) };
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
        // The handler's scope object, which holds the catch variable.
        Atom scope = aotNewCatchObject(&frame, aotCatchScopeTraits(env, handlers));
        static_cast<ScriptObject*>(atomPointer(scope))->coerceAndSetSlotAtom(0, value);
        running->seen.atoms = { value, scope };
        running->seen.events.push_back("caught");
        result = running->core->newStringLatin1("caught");
    } else {
        position = 0;
        Atom argv[] = { receiver->toAtom(), AvmCore::intToAtom(depth), AvmCore::intToAtom(kind) };
        aotCallProperty(&frame, &running->cleanup, 3, argv);
        position = 1;
        result = running->core->newStringLatin1("returned");
    }
    exceptionFrame.endTry();
    leaveFrame(frame);
    return result;
}

// return s.area(), called through the interface method table and the native entry.
double glimt_aottest_Calls_areaOf(ScriptObject*, ScriptObject* s, MethodEnv* env)
{
    MethodFrame frame;
    enterFrame(frame, env);
    MethodEnv* area = aotResolveInterfaceMethod(&frame, running->interfaceArea, s);
    uint64_t arguments[] = { reinterpret_cast<uintptr_t>(s) };
    double result = castProc<NativeNumberMethodProc>(area->entry())(area, 0, reinterpret_cast<Atom*>(arguments));
    leaveFrame(frame);
    return result;
}

// return { a: a, b: b }
Atom glimt_aottest_Calls_makeObject(ScriptObject*, Atom a, Atom b, MethodEnv* env)
{
    MethodFrame frame;
    enterFrame(frame, env);
    AvmCore* core = running->core;
    Atom values[] = { core->internStringLatin1("a")->toAtom(), a, core->internStringLatin1("b")->toAtom(), b };
    Atom object = aotNewObject(&frame, 4, values);
    leaveFrame(frame);
    return object;
}

// return [a]
Atom glimt_aottest_Calls_makeArray(ScriptObject*, Atom a, MethodEnv* env)
{
    MethodFrame frame;
    enterFrame(frame, env);
    Atom values[] = { a };
    Atom array = aotNewArray(&frame, 1, values);
    leaveFrame(frame);
    return array;
}

} // namespace pondrak::vmexec_compiled_calls

namespace pondrak::test {
namespace {

namespace calls = vmexec_compiled_calls;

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
            MethodEnv& env = calls.envs.emplace_back(method.get(), toplevel.get(), nullptr);
            ExecutionManager::of(core)->initMethodEnv(&env);
        }
        // A dispatch table for every class, registered with the toplevel, through which
        // receivers find their methods.
        abcEnv = std::make_unique<AbcEnv>(pool, nullptr);
        for (Traits* traits : pool->instances) {
            auto found = tables.find(traits->base());
            VTable* base = found == tables.end() ? nullptr : found->second.get();
            auto& table = tables[traits] = std::make_unique<VTable>(traits, base, toplevel.get());
            resolveVTable(table.get(), abcEnv.get());
            toplevel->registerVTable(table.get(), traits);
        }
        calls.interfaceArea = type("IArea")->traits[0].method;
        ASSERT_NE(calls.interfaceArea, nullptr);
        Namespace* publicNamespace = core->findPublicNamespace();
        calls.relay = Multiname(publicNamespace, core->internStringLatin1("relay"));
        calls.cleanup = Multiname(publicNamespace, core->internStringLatin1("cleanup"));
        calls.wide = Multiname(publicNamespace, core->internStringLatin1("wide"));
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
    MethodEnv* env(const char* name)
    {
        for (MethodEnv& env : calls.envs) {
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
        thrown = thrownBy(core, [&] { result = method->invoke(int32_t(arguments.size()) - 1, arguments.data()); });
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
    std::unique_ptr<AbcEnv> abcEnv;
    std::map<Traits*, std::unique_ptr<VTable>> tables;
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

TEST_F(CompiledCallTest, ACompiledConstructorStartsFromItsSlotsDeclaredDefaults)
{
    // Each slot's value once the constructor ran, by name; "extra" only on the subclass.
    auto slots = [&](const char* className) {
        Atom receiver = newInstance(type(className));
        Atom argv[] = { receiver };
        MethodEnv* constructor = env(className);
        thrown = thrownBy(core, [&] { constructor->invoke(0, argv); });
        EXPECT_EQ(thrown, 0u);
        EXPECT_EQ(calls.seen.atoms, std::vector<Atom> { receiver });
        std::map<std::string, std::string> values;
        auto* object = static_cast<ScriptObject*>(atomPointer(receiver));
        for (Traits* traits = type(className); traits && traits->pool() == pool; traits = traits->base()) {
            for (const TraitRecord& trait : traits->traits) {
                if (trait.kind != TraitKind::Slot)
                    continue;
                Atom value = object->getSlotAtom(traits->findOwnBinding(trait.name).index());
                values[std::string(trait.name.name)] = value == 0 ? "(none)" : text(value);
            }
        }
        return values;
    };
    std::map<std::string, std::string> expected { { "label", "unnamed" }, { "count", "7" }, { "ratio", "0.5" },
        { "on", "true" }, { "any", "any" }, { "none", "undefined" }, { "empty", "null" }, { "unset", "NaN" },
        { "unsetAny", "undefined" } };
    EXPECT_EQ(slots("Defaults"), expected);
    // The subclass's constructor gives its own slots their defaults; the base's come from the
    // base constructor, which this one does not call.
    std::map<std::string, std::string> more = slots("MoreDefaults");
    EXPECT_EQ(more["extra"], "9");
    EXPECT_EQ(more["label"], "null");
}

TEST_F(CompiledCallTest, NumberResultsComeBackAsDoublesThroughTheNativeEntry)
{
    // The native entry of a method declared to return Number answers the double itself;
    // the invoker boxes it.
    MethodEnv* defaults = env("Calls/defaults");
    uint64_t area[] = { uint64_t(calls.receiver), uint64_t(uint32_t(40)) };
    double result = NAN;
    thrown = thrownBy(core, [&] {
        result = castProc<NativeNumberMethodProc>(defaults->entry())(defaults, 1, reinterpret_cast<Atom*>(area));
    });
    ASSERT_EQ(thrown, 0u);
    EXPECT_EQ(result, 42.5);
    // A second call goes straight to the bound entry.
    result = castProc<NativeNumberMethodProc>(defaults->entry())(defaults, 1, reinterpret_cast<Atom*>(area));
    EXPECT_EQ(result, 42.5);
    EXPECT_EQ(core->atomToNumber(call("Calls/defaults", { integer(40) })), 42.5);
}

TEST_F(CompiledCallTest, InterfaceCallsReachEachClassesImplementation)
{
    EXPECT_EQ(core->atomToNumber(call("Calls/areaOf", { newInstance(type("Circle")) })), M_PI);
    EXPECT_EQ(core->atomToNumber(call("Calls/areaOf", { newInstance(type("Shape")) })), 1);
    call("Calls/areaOf", { nullObjectAtom });
    EXPECT_EQ(thrown, integer(1009));
    // A receiver that does not implement the interface is refused by the invoker.
    call("Calls/areaOf", { newInstance(type("Other")) });
    EXPECT_EQ(thrown, integer(1034));
    EXPECT_EQ(core->currentMethodFrame(), nullptr);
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
            continue;
        }
        EXPECT_TRUE(calls.seen.atoms.empty()) << "the method must not be entered: " << c.method;
        EXPECT_EQ(toplevel->errorClass, c.error == 1063 ? BuiltinClassId::ArgumentError : BuiltinClassId::TypeError);
    }

    // The count error names the method, the required count and the count supplied.
    call("Calls/defaults", {});
    EXPECT_EQ(text(toplevel->arguments[0]->toAtom()), "glimt.aottest::Calls/defaults");
    EXPECT_EQ(text(toplevel->arguments[1]->toAtom()), "1");
    EXPECT_EQ(text(toplevel->arguments[2]->toAtom()), "0");
}

// A method with a thunk that collects no arguments object is called straight from the atoms
// into its thunk's cells; every call gives what the general path through the native argument
// area gives: the same result, the same values seen, the same error.
TEST_F(CompiledCallTest, DirectCallsAgreeWithTheGeneralPath)
{
    Atom aCircle = newInstance(type("Circle"));
    struct Case {
        const char* method;
        std::vector<Atom> arguments;
    };
    const Case cases[] = {
        { "Calls/every", { string("-5"), integer(-1), string("2.5"), integer(0), integer(12), aCircle, undefinedAtom } },
        { "Calls/every",
            { number(2147483648.0), number(-1.5), integer(3), string("x"), undefinedAtom, nullObjectAtom, trueAtom } },
        { "Calls/every", { integer(1), integer(1), integer(1), trueAtom, nullObjectAtom, integer(4), undefinedAtom } },
        { "Calls/defaults", { integer(40) } },
        { "Calls/defaults", { integer(1), integer(2), nullObjectAtom, falseAtom } },
        { "Calls/defaults", {} },
        { "Calls/rest", { integer(1) } },
        { "Calls/rest", { number(7.5), string("a"), trueAtom, nullObjectAtom } },
        { "Calls/rest", {} },
        { "Calls/loose", { integer(1), integer(2), integer(3) } },
        { "Calls/loose", { integer(1) } },
        { "Calls/circle", { aCircle } },
        { "Calls/circle", { string("circle") } },
        { "Calls/args", { string("x"), number(2.75), nullObjectAtom } },
    };
    auto print = [&](Atom value) { return value ? text(value) : std::string("(none)"); };
    for (const Case& c : cases) {
        std::vector<Atom> direct = c.arguments;
        direct.insert(direct.begin(), calls.receiver);
        std::vector<Atom> general = direct;
        MethodEnv* method = env(c.method);
        calls.seen = Seen();
        Atom directResult = 0;
        Atom directThrown
            = thrownBy(core, [&] { directResult = method->invoke(int32_t(direct.size()) - 1, direct.data()); });
        Seen directSeen = calls.seen;
        calls.seen = Seen();
        Atom generalResult = 0;
        Atom generalThrown = thrownBy(
            core, [&] { generalResult = invokeNativeWithAtoms(method, int32_t(general.size()) - 1, general.data()); });
        std::string label = std::string(c.method) + " with " + std::to_string(c.arguments.size());
        EXPECT_EQ(print(directResult), print(generalResult)) << label;
        EXPECT_EQ(directThrown, generalThrown) << label;
        EXPECT_EQ(directSeen.atoms, calls.seen.atoms) << label;
        EXPECT_EQ(directSeen.integers, calls.seen.integers) << label;
        EXPECT_EQ(directSeen.numbers.size(), calls.seen.numbers.size()) << label;
        // Only the arguments object keeps the general path.
        MethodInvoker expected = std::string(c.method) == "Calls/args" ? invokeNativeWithAtoms : invokeCompiledDirectly;
        EXPECT_EQ(method->method()->invoker(), expected) << label;
    }
    EXPECT_EQ(core->currentMethodFrame(), nullptr);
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
        ASSERT_EQ(calls.seen.atoms.size(), 2u);
        EXPECT_TRUE(core->isOfType(calls.seen.atoms[0], calls.fatal));
        // The catch scope: an object of a type of its own whose one slot holds the value.
        ASSERT_EQ(atomKind(calls.seen.atoms[1]), kObjectType);
        auto* scope = static_cast<ScriptObject*>(atomPointer(calls.seen.atoms[1]));
        EXPECT_EQ(scope->traits()->kind(), TraitsKind::Catch);
        EXPECT_EQ(scope->getSlotAtom(0), calls.seen.atoms[0]);
        // The cleanup ran once, before the handler, and no frame between the throw and the
        // catch went on running.
        EXPECT_EQ(calls.seen.events, (std::vector<std::string> { "cleanup after throw", "caught" })) << depth;
        EXPECT_EQ(calls.openResources, 0);
        EXPECT_EQ(core->currentMethodFrame(), nullptr);
        EXPECT_EQ(core->exceptionFrame(), nullptr);
    }
    EXPECT_EQ(scratchTop(), scratch);
}

TEST_F(CompiledCallTest, CatchScopeTypesHoldTheVariableOfTheCatchType)
{
    MethodEnv* guard = env("Calls/guard");
    const uint8_t withVariable[]
        = { GLIMT_HANDLER(0, 1, vmexec_compiled_calls::pool::CATCH_VARIABLE, vmexec_compiled_calls::pool::CATCH_TYPE) };
    const uint8_t without[] = { GLIMT_HANDLER(0, 1, 0, vmexec_compiled_calls::pool::CATCH_TYPE) };
    Traits* scope = aotCatchScopeTraits(guard, withVariable);
    EXPECT_EQ(aotCatchScopeTraits(guard, withVariable), scope) << "made once";
    EXPECT_EQ(scope->kind(), TraitsKind::Catch);
    EXPECT_TRUE(scope->isFinal);
    EXPECT_EQ(scope->findBinding({ "e", {} }).kind(), BindingKind::Var);
    EXPECT_EQ(scope->slotDeclaredType(0), calls.failure);
    EXPECT_EQ(aotCatchScopeTraits(guard, without), loader.objectType);
}

TEST_F(CompiledCallTest, ExceptionOfAnotherTypePassesTheHandlerAfterCleanup)
{
    for (ThrowKind kind : { ThrowOther, ThrowNumber, ThrowArgumentCount }) {
        calls.seen = Seen();
        call("Calls/guard", { integer(3), integer(kind) });
        if (kind == ThrowOther)
            EXPECT_TRUE(core->isOfType(thrown, calls.other));
        else
            EXPECT_EQ(thrown, integer(kind == ThrowNumber ? 7 : 1063));
        EXPECT_EQ(calls.seen.events, std::vector<std::string> { "cleanup after throw" }) << kind;
        EXPECT_EQ(calls.openResources, 0);
        EXPECT_EQ(core->currentMethodFrame(), nullptr);
        EXPECT_EQ(core->exceptionFrame(), nullptr);
        EXPECT_EQ(core->callStackTop(), nullptr);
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

TEST_F(CompiledCallTest, CompiledCodeMakesObjectsFromNameValuePairs)
{
    Atom object = call("Calls/makeObject", { integer(1), string("two") });
    ASSERT_EQ(thrown, 0u);
    auto* made = static_cast<ScriptObject*>(atomPointer(object));
    EXPECT_EQ(made->getAtomProperty(core->internStringLatin1("a")->toAtom()), integer(1));
    EXPECT_EQ(text(made->getAtomProperty(core->internStringLatin1("b")->toAtom())), "two");
    EXPECT_EQ(core->currentMethodFrame(), nullptr);

    // Arrays are not built yet: the call raises Error 1001 naming Array.
    call("Calls/makeArray", { integer(1) });
    EXPECT_EQ(thrown, integer(1001));
    EXPECT_EQ(toplevel->errorClass, BuiltinClassId::Error);
    EXPECT_EQ(text(toplevel->arguments[0]->toAtom()), "Array");
    EXPECT_EQ(core->currentMethodFrame(), nullptr);
}

} // namespace
} // namespace pondrak::test
