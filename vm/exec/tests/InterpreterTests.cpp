#include "vm/exec/interpreter/Interpreter.h"

#include "abc/vmexec_interp_basics.h"
#include "abc/vmexec_interp_edges.h"
#include "abc/vmexec_interp_objects.h"
#include "abc/vmexec_interp_typed.h"
#include "gc/EnterFrame.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/ScopeChain.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/OpcodeInfo.h"
#include "vm/exec/execution/ExecutionManager.h"
#include "vm/exec/execution/MethodEnvOperations.h"
#include "vm/exec/interpreter/AtomArithmetic.h"
#include "vm/exec/interpreter/InterpreterTrace.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/loading/CompiledAbcBinder.h"
#include "vm/exec/loading/Domain.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/exec/tests/ArithmeticTable.h"
#include "vm/exec/tests/Guarded.h"
#include "vm/exec/tests/InterpreterFixture.h"
#include "vm/exec/types/TraitsResolver.h"
#include "vm/core/VTable.h"
#include "vm/exec/verifier/CodeWriter.h"
#include "vm/exec/verifier/PoolVerifierEnvironment.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace pondrak;

namespace {

// Errors reach the test as their number, thrown as an integer atom.
class InterpreterNumberThrowingToplevel : public Toplevel {
public:
    explicit InterpreterNumberThrowingToplevel(AvmCore* core)
        : Toplevel(core)
    {
    }
    [[noreturn]] void throwErrorOfClass(BuiltinClassId, int32_t errorId, String*, String*, String*) override
    {
        core()->throwAtom((Atom(errorId) << 3) | kIntptrType);
    }
};

class Interpreter : public pondrak::testing::InterpreterCoreTest {
protected:
    void SetUp() override
    {
        InterpreterCoreTest::SetUp();
        toplevel = std::make_unique<InterpreterNumberThrowingToplevel>(core);
        for (const CompiledAbcDescriptor* block : { &vmexec_interp_basics::descriptor, &vmexec_interp_edges::descriptor,
                 &vmexec_interp_typed::descriptor, &vmexec_interp_objects::descriptor }) {
            loaders.push_back(std::make_unique<LoaderCore>());
            LoaderCore& loader = *loaders.back();
            CompiledAbcBinder binder(&loader, nullptr, &descriptor, 0, 0);
            AbcLoadResult result
                = parseAbcBlock(&loader, block->abcData, block->abcLength, loader.builtinDomain(), &binder, 0);
            ASSERT_FALSE(result.fault.has_value());
            pools.push_back(result.pool);
        }
    }

    MethodInfo* method(const char* name)
    {
        for (PoolObject* pool : pools) {
            for (auto& method : pool->methods) {
                if (pool->stringAt(method->nameIndex) == name)
                    return method.get();
            }
        }
        ADD_FAILURE() << name;
        return nullptr;
    }

    // Calls the method with the given arguments; an exception comes back in `thrown`.
    Atom call(const char* name, std::vector<Atom> arguments)
    {
        CallEnvironment scope = environment(method(name));
        return callEnvironment(scope.env.get(), std::move(arguments), Entry::Interpreter);
    }

    // Runs the environment's method in the interpreter, or enters it through its invoker.
    enum class Entry { Interpreter, Invoker };
    Atom callEnvironment(MethodEnv* env, std::vector<Atom> arguments, Entry entry)
    {
        arguments.insert(arguments.begin(), nullObjectAtom);
        int32_t argc = int32_t(arguments.size() - 1);
        return test::runGuarded(core, thrown, [&] {
            return entry == Entry::Interpreter ? interpretMethod(core, env, argc, arguments.data())
                                               : env->invoke(argc, arguments.data());
        });
    }

    // The method bound to a scope chain that holds the outer scopes.
    struct CallEnvironment {
        std::unique_ptr<VTable> table;
        std::unique_ptr<ScopeChain> scope;
        std::unique_ptr<MethodEnv> env;
    };
    // outerType types every outer entry, as the verifier sees the chain.
    CallEnvironment environment(MethodInfo* method, Traits* outerType = nullptr, AbcEnv* abcEnv = nullptr)
    {
        CallEnvironment made;
        made.table = std::make_unique<VTable>(method->declarer(), nullptr, toplevel.get());
        std::vector<ScopeTypeChain::Entry> entries(outerScopes.size(), ScopeTypeChain::Entry { outerType, false });
        auto types = ScopeTypeChain::create(method->declarer(), nullptr, entries, nullptr, nullptr);
        made.scope = std::make_unique<ScopeChain>(made.table.get(), abcEnv, types, nullptr, nullptr);
        for (size_t i = 0; i < outerScopes.size(); ++i)
            made.scope->setValue(int32_t(i), outerScopes[i]);
        made.env = std::make_unique<MethodEnv>(
            method, toplevelOfScope(made.scope.get()), codeContextOfScope(made.scope.get()), made.scope.get());
        installEntries(made.env.get());
        return made;
    }

    Atom str(const char* text) { return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text))->toAtom(); }
    static Atom integer(int64_t value) { return (Atom(value) << 3) | kIntptrType; }

    std::vector<std::unique_ptr<LoaderCore>> loaders;
    CompiledAbcDescriptor descriptor {};
    std::vector<PoolObject*> pools;
    std::vector<Atom> outerScopes;
    std::unique_ptr<InterpreterNumberThrowingToplevel> toplevel;
    Atom thrown { 0 };
};

} // namespace

TEST_F(Interpreter, LoopsWithBackwardBranches)
{
    EXPECT_EQ(call("sumTo", { integer(100) }), integer(5050));
    EXPECT_EQ(call("sumTo", { integer(0) }), integer(0));
    EXPECT_EQ(textOf(call("sumTo", { doubleAtom(2.5) })), "4.5");
    // Node's answers for the same loop (bench/vmexec/loop.js).
    EXPECT_EQ(textOf(call("mixLoop", { integer(10) })), "135");
    EXPECT_EQ(textOf(call("mixLoop", { integer(1000000) })), "18");
}

TEST_F(Interpreter, MissingOptionalArgumentsTakeTheirDefaults)
{
    EXPECT_EQ(call("identity", { integer(1) }), integer(7));
    EXPECT_EQ(call("identity", { integer(1), integer(2) }), integer(2));
    // An argument beyond the declared parameters does not reach the locals.
    EXPECT_EQ(call("identity", { integer(1), integer(2), integer(3) }), integer(2));
}

TEST_F(Interpreter, ResultsAreCoercedToTheDeclaredType)
{
    EXPECT_EQ(call("asInt", { doubleAtom(3.75) }), integer(3));
    EXPECT_EQ(call("asInt", { str("12") }), integer(12));
    EXPECT_EQ(textOf(call("asString", { integer(5) })), "5");
    EXPECT_EQ(call("asString", { undefinedAtom }), nullStringAtom);
}

TEST_F(Interpreter, ExceptionsLeaveOrLandInHandlers)
{
    call("thrower", { integer(9) });
    EXPECT_EQ(thrown, integer(9));
    EXPECT_EQ(core->currentMethodFrame(), nullptr);
    EXPECT_EQ(textOf(call("catcher", { str("x") })), "caught x");
    EXPECT_EQ(thrown, 0u);
    EXPECT_EQ(core->currentMethodFrame(), nullptr);
}

TEST_F(Interpreter, LookupSwitchTakesCasesAndDefault)
{
    struct Case {
        Atom index;
        const char* expected;
    };
    const Case cases[] = {
        { integer(0), "zero" },
        { integer(1), "one" },
        { integer(2), "other" },
        { integer(-1), "other" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(textOf(call("select", { c.index })), c.expected) << c.expected;
}

TEST_F(Interpreter, BackwardBranchesHandleInterrupts)
{
    for (const char* name : { "spin", "spinBySwitch" }) {
        std::thread watchdog([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            core->setInterrupt(AvmCore::ScriptTimeout);
        });
        call(name, {});
        watchdog.join();
        EXPECT_EQ(textOf(thrown), textOf(core->getErrorMessage(1502)->toAtom())) << name;
    }
    EXPECT_EQ(core->deliveredInterrupts.size(), 2u);
}

// The memory instructions address the domain memory of the method's block environment, in the
// machine's little-endian order; an access past the window raises RangeError 1506.
TEST_F(Interpreter, DomainMemoryInstructionsStayInsideTheWindow)
{
    PoolObject* pool = method("memoryInt")->pool();
    AbcEnv abcEnv(pool, nullptr);
    DomainEnv domainEnv(pool->domain, nullptr, toplevel.get());
    abcEnv.setDomainEnv(&domainEnv);
    DomainMemory& memory = domainEnv.memory;
    auto run = [&](const char* name, Atom address, Atom value) {
        CallEnvironment scope = environment(method(name), nullptr, &abcEnv);
        thrown = 0;
        return callEnvironment(scope.env.get(), { address, value }, Entry::Interpreter);
    };
    EXPECT_EQ(run("memoryInt", integer(1020), integer(-2)), integer(-2));
    EXPECT_EQ(memory.base()[1020], 0xFE);
    EXPECT_EQ(memory.base()[1023], 0xFF);
    EXPECT_EQ(core->atomToNumber(run("memoryDouble", integer(1016), core->doubleToAtom(-2.5))), -2.5);
    EXPECT_EQ(core->atomToNumber(run("memoryFloat", integer(0), core->doubleToAtom(0.1))), double(0.1f));
    // 0x80FF: li8 255, li16 33023, sign-extended byte -1.
    EXPECT_EQ(run("memoryBytes", integer(8), integer(0x80FF)), integer(255 + 33023 - 1));

    struct Case {
        const char* name;
        int64_t address;
    };
    const Case outside[] = { { "memoryInt", 1021 }, { "memoryDouble", 1017 }, { "memoryFloat", -4 },
        { "memoryBytes", 1023 } };
    for (const Case& c : outside) {
        run(c.name, integer(c.address), integer(1));
        EXPECT_EQ(thrown, integer(1506)) << c.name << " " << c.address;
    }
    // Without a domain environment nothing can be addressed.
    thrown = 0;
    call("memoryInt", { integer(0), integer(1) });
    EXPECT_EQ(thrown, integer(1506));

    // Natives (casi32) address the memory of the script method that called them.
    EXPECT_EQ(callersDomainMemory(core), nullptr);
    CallEnvironment caller = environment(method("memoryInt"), nullptr, &abcEnv);
    MethodFrame frame { core->currentMethodFrame(), reinterpret_cast<uintptr_t>(caller.env.get()), nullptr };
    core->setCurrentMethodFrame(&frame);
    EXPECT_EQ(callersDomainMemory(core), &memory);
    EXPECT_EQ(callersMethodEnv(core), caller.env.get());
    core->setCurrentMethodFrame(frame.next);
}

TEST_F(Interpreter, BranchesAndOperandsAtTheirEdges)
{
    EXPECT_EQ(call("shortOperand", {}), integer(-32768));
    Atom nan = core->nanAtom();
    EXPECT_EQ(call("notLessThan", { nan, integer(1) }), integer(1));
    EXPECT_EQ(call("lessThan", { nan, integer(1) }), integer(0));
    EXPECT_EQ(call("notLessThan", { integer(2), integer(1) }), integer(1));
    EXPECT_EQ(call("lessThan", { str("10"), str("9") }), integer(1));
}

// The loop's own arithmetic (its integer paths and the unboxed runs) gives what ECMAScript
// gives on the edge values of the arithmetic table: the same number, -0 as -0, and an integer
// atom for every int32 result other than -0.
TEST_F(Interpreter, ArithmeticInstructionsAgreeWithEcmaScriptOnEdgeValues)
{
    namespace table = pondrak::testing::arithmetic;
    auto box = [&](const table::Value& value) {
        return value.kind == 'i' ? integer(int64_t(value.number)) : doubleAtom(value.number);
    };
    int checked = 0;
    for (const table::Case& c : table::binaryCases) {
        std::string op = c.op;
        if (op != "add" && op != "subtract" && op != "multiply" && op != "divide" && op != "modulo")
            continue;
        const table::Value& a = table::values[c.a];
        const table::Value& b = table::values[c.b];
        std::string text = op + " " + std::to_string(a.number) + a.kind + " " + std::to_string(b.number) + b.kind;
        Atom result = call((op + "Values").c_str(), { box(a), box(b) });
        table::expectNumber(core, c, result, text);
        ++checked;
    }
    EXPECT_GT(checked, 0);

    // A run of arithmetic kept unboxed ends in the atom the steps one by one would make.
    EXPECT_EQ(call("multiplyAddRun", { integer(6), integer(7) }), integer(6 * 7 + 6 - 3));
    Atom negativeZero = call("multiplyAddRun", { integer(0), integer(-5) });
    ASSERT_TRUE(interp::isIntAtom(negativeZero)); // -0 + 0 - 3
    EXPECT_EQ(negativeZero, integer(-3));
    Atom wide = call("multiplyAddRun", { integer(65536), integer(65536) });
    EXPECT_EQ(core->atomToNumber(wide), 4294967296.0 + 65536 - 3);
}

TEST_F(Interpreter, ScopeStackAndGlobalScope)
{
    EXPECT_EQ(call("globalScopeAfterPush", { integer(5) }), integer(5));
    call("pushScopeOf", { nullObjectAtom });
    EXPECT_EQ(thrown, integer(1009));
    call("pushScopeOf", { undefinedAtom });
    EXPECT_EQ(thrown, integer(1010));
    // With an outer chain the global scope stays its first entry.
    outerScopes = { integer(8), integer(9) };
    EXPECT_EQ(call("globalScopeAfterPush", { integer(5) }), integer(8));
    EXPECT_EQ(call("outerScope", {}), integer(8));
}

TEST_F(Interpreter, OpcodesWithoutTheirObjectModelRaiseNotImplemented)
{
    call("makeArray", {});
    EXPECT_EQ(thrown, integer(1001));
}

TEST_F(Interpreter, PropertyReadsOfValuesWithoutTypesFail)
{
    // No String class in this toplevel: the string's prototype chain cannot be had.
    call("readProperty", { str("abc") });
    EXPECT_EQ(thrown, integer(1069));
    call("readProperty", { nullObjectAtom });
    EXPECT_EQ(thrown, integer(1009));
    call("readProperty", { undefinedAtom });
    EXPECT_EQ(thrown, integer(1010));
}

TEST_F(Interpreter, CallsOfValuesThatAreNoFunctionsRaiseTheirErrors)
{
    struct Case {
        const char* method;
        Atom value;
        int32_t error;
    };
    const Case cases[] = {
        { "callValue", integer(5), 1006 },
        { "callValue", nullObjectAtom, 1006 },
        { "callValue", undefinedAtom, 1006 },
        { "callValue", str("f"), 1006 },
        { "constructValue", integer(5), 1007 },
        { "constructValue", nullObjectAtom, 1007 },
        { "applyTypeTo", trueAtom, 1127 },
        { "applyTypeTo", nullObjectAtom, 1127 },
    };
    for (const Case& c : cases) {
        call(c.method, { c.value });
        EXPECT_EQ(thrown, integer(c.error)) << c.method << " " << textOf(c.value);
    }
}

TEST_F(Interpreter, ObjectOpcodesRaiseTheirErrorsOnValuesThatDoNotFit)
{
    struct Case {
        const char* method;
        std::vector<Atom> arguments;
        int32_t error;
    };
    const Case cases[] = {
        { "readQualified", { integer(1), str("not a namespace"), str("x") }, 1080 },
        { "readQualified", { integer(1), undefinedAtom, str("x") }, 1080 },
        { "asTypeLate", { integer(1), nullObjectAtom }, 1009 },
        { "asTypeLate", { integer(1), undefinedAtom }, 1010 },
        { "asTypeLate", { integer(1), integer(3) }, 1041 },
        { "isTypeLate", { integer(1), str("Number") }, 1041 },
        { "instanceOf", { integer(1), integer(3) }, 1040 },
        { "instanceOf", { integer(1), nullObjectAtom }, 1040 },
        { "hasName", { str("x"), nullObjectAtom }, 1009 },
        { "hasName", { str("x"), undefinedAtom }, 1010 },
        { "callMethodOf", { nullObjectAtom }, 1009 },
        { "callMethodOf", { undefinedAtom }, 1010 },
        { "constructSuperOf", { nullObjectAtom }, 1009 },
    };
    for (const Case& c : cases) {
        call(c.method, c.arguments);
        EXPECT_EQ(thrown, integer(c.error)) << c.method << " " << textOf(c.arguments.back());
    }
}

TEST_F(Interpreter, EnumerationOfNullOrUndefinedEndsAtOnce)
{
    // hasnext2 answers false and leaves null and 0 in its locals.
    EXPECT_EQ(textOf(call("stepEnumeration", { nullObjectAtom, integer(3) })), "false null 0");
    EXPECT_EQ(textOf(call("stepEnumeration", { undefinedAtom, integer(0) })), "false null 0");
    // A negative index ends the walk without touching the locals.
    EXPECT_EQ(textOf(call("stepEnumeration", { nullObjectAtom, integer(-1) })), "false null -1");
    EXPECT_EQ(call("nextIndexOf", { nullObjectAtom, integer(1) }), integer(0));
    EXPECT_EQ(call("nextIndexOf", { undefinedAtom, doubleAtom(2.5) }), integer(0));
}

TEST_F(Interpreter, LargeFramesLiveInTheScratchAreaOnBothWaysOut)
{
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(call("largeFrame", { falseAtom }), integer(42));
        call("largeFrame", { trueAtom });
        ASSERT_EQ(thrown, integer(42));
    }
    EXPECT_EQ(textOf(call("largeFrameCatch", { str("x") })), "x!");

    // A normal return gives the frame back at once.
    MethodEnv env(method("largeFrame"), toplevel.get(), nullptr);
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::CatchAll);
    ASSERT_EQ(setjmp(frame.jumpBuffer), 0);
    grumel::GC::ScratchMark before;
    gc->scratchAlloc(0, before);
    Atom argv[] = { nullObjectAtom, falseAtom };
    EXPECT_EQ(interpretMethod(core, &env, 1, argv), integer(42));
    grumel::GC::ScratchMark after;
    gc->scratchAlloc(0, after);
    EXPECT_EQ(before.top, after.top);
    frame.endTry();
}

TEST_F(Interpreter, HandlersCatchWhatTheirRangeThrows)
{
    EXPECT_EQ(textOf(call("rethrow", { str("x") })), "outer inner x");
}

namespace {

class CapturedText : public OutputStream {
public:
    void write(const char* text) override { captured += text; }
    void writeN(const char* bytes, size_t count) override { captured.append(bytes, count); }
    std::string captured;
};

} // namespace

TEST_F(Interpreter, TraceShowsFrameAndInstructionBeforeEachStep)
{
    CapturedText out;
    core->setConsoleStream(&out);
    core->setVerboseFlags(AvmCore::VerboseInterp);
    call("lessThan", { integer(1), integer(2) });
    core->setVerboseFlags(0);
    core->setConsoleStream(nullptr);
    const std::string frame = "                          [null 1 2] {} (";
    EXPECT_EQ(out.captured,
        "interp lessThan\n" + frame + ")\n  0:getlocal1\n" + frame + "1)\n  1:getlocal2\n" + frame
            + "1 2)\n  2:iflt 9\n" + frame + ")\n  9:pushbyte 1\n" + frame + "1)\n  11:returnvalue\nexit lessThan\n");

    // More than 21 operands: the deepest are counted, the top 21 shown.
    std::vector<Atom> stack;
    for (int i = 0; i < 22; ++i)
        stack.push_back(integer(i));
    const uint8_t code[] = { OP_nop };
    out.captured.clear();
    core->setConsoleStream(&out);
    traceInstruction(core, nullptr, code, code + 1, code, nullptr, 0, 22, stack.data(), 0, nullptr);
    core->setConsoleStream(nullptr);
    EXPECT_EQ(out.captured.substr(0, 36), "                          [] {} (...");
    EXPECT_NE(out.captured.find("(...1: 1 2 3"), std::string::npos) << out.captured;
    EXPECT_NE(out.captured.find(" 21)\n  0:nop\n"), std::string::npos) << out.captured;
}

TEST_F(Interpreter, XmlTextEscapes)
{
    EXPECT_EQ(textOf(call("escapeAttribute", { str("a<\"b\">&") })), "a&lt;&quot;b&quot;>&amp;");
    EXPECT_EQ(textOf(call("escapeElement", { str("a<b>&") })), "a&lt;b&gt;&amp;");
    EXPECT_EQ(textOf(call("escapeElement", { integer(5) })), "5");
    EXPECT_EQ(textOf(call("defaultNamespaceText", { str("http://late") })), "x");
    EXPECT_EQ(thrown, 0u);
}

// The interpreter relies on the verifier: every program it runs here passes it.
TEST_F(Interpreter, TestProgramsPassTheVerifier)
{
    for (PoolObject* pool : { pools[0], pools[1] }) {
        std::optional<AbcFault> unresolved = resolveBlockTypes(pool);
        ASSERT_FALSE(unresolved.has_value()) << unresolved->errorId << " " << unresolved->name;
        ScopeChainStore scopes;
        for (auto& method : pool->methods) {
            if (!method->hasBody())
                continue;
            uintptr_t outer[1] = { reinterpret_cast<uintptr_t>(pool->scripts[0]) };
            VerifierScopeChain scope { 1, 1, method->declarer(), outer };
            NullCodeWriter writer;
            std::optional<AbcFault> fault = verifyLoadedMethod(method.get(), &scope, scopes, &writer);
            EXPECT_FALSE(fault.has_value())
                << pool->stringAt(method->nameIndex) << " " << fault->errorId << " " << fault->name;
        }
    }
}

TEST_F(Interpreter, MethodEnvironmentsEnterOnTheRunningCore)
{
    // The host's entry into the runtime names the collector, and through it the core.
    grumel::EnterFrame entry;
    entry.setCurrentGC(gc.get());
    ASSERT_EQ(AvmCore::getActiveCore(), core);
    MethodEnv env(method("sumTo"), toplevel.get(), nullptr);
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::CatchAll);
    ASSERT_EQ(setjmp(frame.jumpBuffer), 0);
    Atom argv[] = { nullObjectAtom, integer(10) };
    EXPECT_EQ(interpretMethod(&env, 1, argv), integer(55));
    frame.endTry();
}

TEST_F(Interpreter, ResolvedHandlerTablesTestTheExceptionType)
{
    // The handler of catcher covers its throw at offset 1 and lands at offset 4.
    MethodInfo* catcher = method("catcher");
    Traits otherType(nullptr, nullptr, nullptr, BUILTIN_none);
    ExceptionHandler typed[] = { { &otherType, 0, 2, 4 } };
    ExceptionHandlerTable typedTable { 1, typed };
    catcher->setHandlerTable(&typedTable);
    call("catcher", { integer(3) });
    EXPECT_EQ(thrown, integer(3));

    ExceptionHandler any[] = { { &otherType, 0, 2, 4 }, { nullptr, 0, 2, 4 } };
    ExceptionHandlerTable anyTable { 2, any };
    catcher->setHandlerTable(&anyTable);
    EXPECT_EQ(textOf(call("catcher", { integer(3) })), "caught 3");
    catcher->setHandlerTable(nullptr);
}

namespace {

Atom nativeArgumentCount(MethodEnv*, int32_t argc, Atom*)
{
    return (Atom(argc) << 3) | kIntptrType;
}

Atom compiledAnswer(Atom, MethodEnv*)
{
    return (Atom(42) << 3) | kIntptrType;
}

} // namespace

TEST_F(Interpreter, EnvironmentsBindOnFirstCallAndCheckArgumentCounts)
{
    // Calls through the environment's invoke entry; an error comes back in thrown.
    auto invoke = [&](MethodEnv* env, std::vector<Atom> arguments) {
        return callEnvironment(env, std::move(arguments), Entry::Invoker);
    };

    // A bytecode method is verified on its first call and bound to an interpreter invoker.
    // A package function runs in its script's scope.
    outerScopes = { nullObjectAtom };
    CallEnvironment scoped = environment(method("identity"), method("identity")->declarer());
    MethodEnv& interpreted = *scoped.env;
    EXPECT_EQ(interpreted.method()->invoker(), verifyThenInvoke);
    EXPECT_EQ(invoke(&interpreted, { integer(1) }), integer(7));
    EXPECT_EQ(interpreted.method()->invoker(), invokeInterpreted);
    EXPECT_EQ(invoke(&interpreted, { integer(1), integer(2) }), integer(2));

    // A native method runs its thunk; a compiled one its compiled function.
    NativeMethodRecord record { nullptr, 0, nativeArgumentCount, 0 };
    MethodInfo nativeMethod(-1, pools[0], 0, methodflag::kNative, &record);
    MethodEnv native(&nativeMethod, toplevel.get(), nullptr);
    installEntries(&native);
    EXPECT_EQ(invoke(&native, {}), integer(0));
    EXPECT_EQ(nativeMethod.invoker(), invokeNativeWithAtoms);

    MethodInfo compiledMethod(-1, pools[0], 0, methodflag::kNative | methodflag::kCompiled, nullptr);
    compiledMethod.setCompiled(castProc<CompiledMethodProc>(compiledAnswer), CompiledInvoker::Generic);
    MethodEnv compiled(&compiledMethod, toplevel.get(), nullptr);
    installEntries(&compiled);
    EXPECT_EQ(invoke(&compiled, {}), integer(42));
    EXPECT_EQ(compiled.entry(), enterCompiled);

    // Too few or too many arguments raise ArgumentError 1063 on every kind of body.
    struct Case {
        MethodEnv* env;
        size_t argumentCount;
    };
    const Case refused[] = { { &interpreted, 0 }, { &interpreted, 3 }, { &native, 1 }, { &compiled, 2 } };
    for (const Case& c : refused) {
        invoke(c.env, std::vector<Atom>(c.argumentCount, integer(1)));
        EXPECT_EQ(thrown, integer(1063)) << c.env->method()->buildName() << " " << c.argumentCount;
    }
}
