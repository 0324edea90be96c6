/*
 * Checks how function objects and method closures choose the receiver, arguments and result of a
 * call, without running any bytecode. Calls end in a fake runtime that logs the environment,
 * receiver and arguments and returns a preset atom, so a test sets the runtime's fields, makes the
 * call, then reads the last log entry. The fixture owns the method data, the runtime and one
 * closure class, which registers itself with the toplevel and must die before it. The later tests
 * turn to closure identity, weak copies and the closure table, and drive the collector directly,
 * so there the roots and counted references decide what survives.
 */
#include "vm/library/tests/NativesFixture.h"

#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "vm/core/String.h"
#include "vm/library/Function/FunctionObject.h"
#include "vm/library/Object/ObjectScript.h"

#include <set>
#include <vector>

namespace pondrak::testing {
namespace {

// An execution manager that records each entry and answers with a chosen result; the
// Arrays are the values listed as such.
class TestFunctionRuntime : public FunctionRuntime {
public:
    struct Entry {
        MethodEnv* env;
        Atom receiver;
        std::vector<Atom> arguments;
    };

    // argv[0] is the receiver and argc counts only what follows it: argc 1 with { r, 1 } logs
    // receiver r and arguments { 1 }. The array therefore needs argc + 1 atoms, even for a call
    // without arguments.
    Atom enter(MethodEnv* env, int32_t argc, Atom* argv) override
    {
        entries.push_back({ env, argv[0], std::vector<Atom>(argv + 1, argv + 1 + argc) });
        return result;
    }
    Atom enterWithArray(MethodEnv* env, Atom receiver, Atom array) override
    {
        // at() throws for an atom that is not listed in arrays, so a caller has to ask isArray
        // first.
        entries.push_back({ env, receiver, arrays.at(array) });
        return result;
    }
    // Being an array is purely a matter of registration here: a plain TestObject counts as one
    // once a test lists its atom in arrays.
    bool isArray(Atom value) override { return arrays.count(value); }
    Atom globalObjectOf(MethodEnv*) override { return globalObject; }
    // Returned unchanged, so the logged receiver is exactly the one the function object settled
    // on.
    Atom coerceToReceiverType(MethodEnv*, Atom receiver) override { return receiver; }
    Atom newInstanceOf(FunctionObject*) override { return newInstance; }
    Atom createEmptyFunction() override { return emptyFunction; }

    std::vector<Entry> entries;
    std::map<Atom, std::vector<Atom>> arrays;
    // With undefined as the default answer, a construct call gives the new instance unless a test
    // sets another result.
    Atom result { undefinedAtom };
    Atom globalObject { nullObjectAtom };
    Atom newInstance { nullObjectAtom };
    Atom emptyFunction { nullObjectAtom };
};

class FunctionNativesTest : public NativesTest {
protected:
    void SetUp() override
    {
        // The base goes first: the objects and the interned name made below need its collector and
        // core.
        NativesTest::SetUp();
        runtime.globalObject = newObject("global");
        runtime.newInstance = newObject("instance");
        // Three entries, which is where the length of 3 expected in LengthAndTextComeFromTheMethod
        // comes from.
        method.parameterTypeIndexes = { 0, 0, 0 };
        namedMethod = std::make_unique<MethodInfo>(nullptr, interned("onClick"), 0);
        namedEnv = std::make_unique<MethodEnv>(namedMethod.get(), nullptr, nullptr);
        closures = std::make_unique<MethodClosureClass>(&functionTraits, toplevel.get(), &runtime);
    }
    void TearDown() override
    {
        // A dying closure class clears the toplevel's pointer to it, so it has to go while the
        // toplevel still exists.
        closures.reset();
        NativesTest::TearDown();
    }
    Atom newObject(const char* text)
    {
        return (new (gc.get()) TestObject(&objectTraits, undefinedAtom, str(text)))->toAtom();
    }
    FunctionObject* newFunction()
    {
        return new (gc.get()) FunctionObject(&functionTraits, toplevel.get(), &runtime, &env);
    }
    // Valid only after at least one call has reached the runtime, since back() on an empty vector
    // is undefined.
    const TestFunctionRuntime::Entry& lastEntry() const { return runtime.entries.back(); }

    Traits functionTraits { nullptr, nullptr, nullptr, BUILTIN_function };
    MethodInfo method { 7, nullptr, 0, 0, nullptr };
    // Holds the address of method, which is therefore declared before it.
    MethodEnv env { &method, nullptr, nullptr };
    // Made once the core exists, as its name is a string.
    std::unique_ptr<MethodInfo> namedMethod;
    std::unique_ptr<MethodEnv> namedEnv;
    TestFunctionRuntime runtime;
    std::unique_ptr<MethodClosureClass> closures;
};

TEST_F(FunctionNativesTest, PlainFunctionsRunNullAndUndefinedReceiversOnTheGlobalObject)
{
    FunctionObject* function = newFunction();
    Atom object = newObject("o");
    struct Case {
        const char* what;
        Atom receiver;
        Atom expected;
    };
    const Case cases[] = {
        { "null", nullObjectAtom, runtime.globalObject },
        { "undefined", undefinedAtom, runtime.globalObject },
        { "an object", object, object },
        { "a number", AvmCore::intToAtom(5), AvmCore::intToAtom(5) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Here argc counts the receiver too: slot 0 is ignored, slot 1 is the receiver and the
        // rest are arguments, so argc 2 leaves the single argument 1.
        Atom argv[3] = { nullObjectAtom, c.receiver, AvmCore::intToAtom(1) };
        function->callWithThisArgument(2, argv);
        EXPECT_EQ(lastEntry().receiver, c.expected);
        EXPECT_EQ(lastEntry().arguments, std::vector<Atom> { AvmCore::intToAtom(1) });
        // invoke takes the receiver in slot 0 and leaves it out of argc, unlike
        // callWithThisArgument, yet both must replace null and undefined in the same way.
        Atom direct[1] = { c.receiver };
        function->invoke(0, direct);
        EXPECT_EQ(lastEntry().receiver, c.expected);
    }
    // call without any argument runs on the global object with no arguments.
    Atom bare[1] = { nullObjectAtom };
    function->callWithThisArgument(0, bare);
    EXPECT_EQ(lastEntry().receiver, runtime.globalObject);
    EXPECT_TRUE(lastEntry().arguments.empty());
}

TEST_F(FunctionNativesTest, ApplySpreadsAnArrayAndRefusesOtherValues)
{
    FunctionObject* function = newFunction();
    Atom array = newObject("array");
    runtime.arrays[array] = { AvmCore::intToAtom(1), AvmCore::intToAtom(2), AvmCore::intToAtom(3) };
    Atom receiver = newObject("r");

    function->apply(receiver, array);
    EXPECT_EQ(lastEntry().receiver, receiver);
    EXPECT_EQ(lastEntry().arguments.size(), 3u);
    for (Atom none : { undefinedAtom, nullObjectAtom }) {
        function->apply(receiver, none);
        EXPECT_TRUE(lastEntry().arguments.empty());
    }

    attachDebugger();
    // Counted before the refused calls, so the final comparison proves that none of them entered
    // the function before raising.
    size_t entered = runtime.entries.size();
    Atom vector = newObject("vector");
    // The vector is an object but is not listed in arrays, so being an object is not enough to be
    // spread.
    for (Atom notArray : { vector, strAtom("1,2"), AvmCore::intToAtom(3) }) {
        RaisedError error = raised([&] { function->apply(receiver, notArray); });
        EXPECT_EQ(error.classId, int32_t(BuiltinClassId::TypeError));
        EXPECT_EQ(error.message, "Error #1116: second argument to Function.prototype.apply must be an array.");
    }
    EXPECT_EQ(runtime.entries.size(), entered);
}

TEST_F(FunctionNativesTest, NewGivesTheResultOnlyWhenItIsAnObjectOrNull)
{
    FunctionObject* function = newFunction();
    Atom other = newObject("other");
    struct Case {
        const char* what;
        Atom result;
        Atom expected;
    };
    const Case cases[] = {
        { "null", nullObjectAtom, nullObjectAtom },
        { "another object", other, other },
        { "undefined", undefinedAtom, runtime.newInstance },
        { "5", AvmCore::intToAtom(5), runtime.newInstance },
        { "a string", strAtom("s"), runtime.newInstance },
        { "true", trueAtom, runtime.newInstance },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        runtime.result = c.result;
        // The undefined in slot 0 is only a placeholder: construct puts the new instance there as
        // the receiver before it enters the function.
        Atom argv[2] = { undefinedAtom, AvmCore::intToAtom(9) };
        EXPECT_EQ(function->construct(1, argv), c.expected);
        EXPECT_EQ(lastEntry().receiver, runtime.newInstance);
    }
}

TEST_F(FunctionNativesTest, LengthAndTextComeFromTheMethod)
{
    FunctionObject* function = newFunction();
    EXPECT_EQ(function->get_length(), 3);
    // The method has no name, so the text is built from the 7 it was made with.
    EXPECT_EQ(utf8(function->formatObjectString()), "[object Function-7]");
    EXPECT_EQ(text(function->toAtom()), "[object Function-7]");
}

TEST_F(FunctionNativesTest, MethodClosuresAlwaysRunOnTheirSavedReceiver)
{
    Atom owner = newObject("owner");
    MethodClosure* closure = closures->create(&env, owner);
    Atom stranger = newObject("stranger");

    // Each way of calling is offered a stranger as receiver, and each must ignore it in favour of
    // the owner saved at creation.
    Atom called[2] = { nullObjectAtom, stranger };
    closure->callWithThisArgument(1, called);
    EXPECT_EQ(lastEntry().receiver, owner);
    closure->apply(stranger, undefinedAtom);
    EXPECT_EQ(lastEntry().receiver, owner);
    Atom direct[1] = { stranger };
    closure->invoke(0, direct);
    EXPECT_EQ(lastEntry().receiver, owner);
    EXPECT_EQ(utf8(closure->formatObjectString()), "[object Function-7]");
}

TEST_F(FunctionNativesTest, ExtractingAMethodTwiceGivesOneClosurePerReceiver)
{
    Atom first = newObject("first");
    Atom second = newObject("second");
    MethodClosure* closure = closures->create(&env, first);
    EXPECT_EQ(closures->create(&env, first), closure);
    MethodClosure* other = closures->create(&env, second);
    EXPECT_NE(other, closure);
    EXPECT_FALSE(MethodClosure::equals(closure, other));
    EXPECT_FALSE(MethodClosure::equals(closure, nullptr));
    // The environment is part of the key as well: the same receiver with another method gives
    // another closure.
    EXPECT_NE(closures->create(namedEnv.get(), first), closure);

    MethodClosure* weak = closure->weakCopy();
    EXPECT_NE(weak, closure);
    EXPECT_TRUE(MethodClosure::equals(closure, weak));
    // Equal closures must hash alike, or a hashed lookup with one could miss the other.
    EXPECT_EQ(MethodClosure::hashCode(closure), MethodClosure::hashCode(weak));
    // The receiver atom loses its low three bits and the environment's address moves up by eight
    // before the two are combined. A receiver of 0x1008 and an environment at 0x2000 give 0x201 |
    // 0x200000 = 0x200201.
    EXPECT_EQ(
        MethodClosure::hashCode(closure), (uint64_t(first) >> 3) | (uint64_t(reinterpret_cast<uintptr_t>(&env)) << 8));
    EXPECT_EQ(weak->weakCopy(), weak);
    // A closure over a primitive receiver is its own weak copy.
    MethodClosure* overNumber = closures->create(&env, AvmCore::intToAtom(4));
    EXPECT_EQ(overNumber->weakCopy(), overNumber);
}

TEST_F(FunctionNativesTest, TheToplevelReadsMethodsThroughItsFirstClosureClass)
{
    MethodClosureFactory* factory = toplevel->methodClosureClass();
    // An ASSERT, because the lines below call through factory and could not go on with a null one.
    ASSERT_EQ(factory, closures.get());
    Atom receiver = newObject("target");
    ScriptObject* bound = factory->createBoundMethod(&env, receiver);
    EXPECT_EQ(factory->createBoundMethod(&env, receiver), bound);
    EXPECT_NE(factory->createBoundMethod(&env, newObject("other")), bound);
    EXPECT_EQ(bound->asBoundMethod(), bound);

    // A second class leaves the toplevel's alone; the first one unregisters when it dies.
    {
        MethodClosureClass second(&functionTraits, toplevel.get(), &runtime);
        EXPECT_EQ(toplevel->methodClosureClass(), closures.get());
    }
    // TearDown resets the same pointer again, which does nothing once it is empty.
    closures.reset();
    EXPECT_EQ(toplevel->methodClosureClass(), nullptr);
}

TEST_F(FunctionNativesTest, AWeakCopyKeepsItsReceiverOnlyWhileTheStrongClosureLives)
{
    MethodClosure* strong = nullptr;
    MethodClosure* weak = nullptr;
    // The roots cover the variables themselves, not their present values, so they can be
    // registered while both are null and still follow later assignments.
    grumel::GCRoot strongRoot(gc.get(), &strong, sizeof(strong));
    grumel::GCRoot weakRoot(gc.get(), &weak, sizeof(weak));
    // The receiver is referenced by the strong closure alone; the collections below do not
    // scan the stack. Counted references stand for a listener list's.
    strong = closures->create(&env, newObject("listener"));
    strong->incrementRef();
    weak = strong->weakCopy();
    weak->incrementRef();
    gc->collect(false);
    gc->collect(false);
    ASSERT_TRUE(weak->isValid());
    EXPECT_EQ(weak->getSavedThis(), strong->getSavedThis());

    // Both holds have to go, the counted reference and the rooted pointer; the count is dropped
    // first because that needs the pointer.
    strong->decrementRef();
    strong = nullptr;
    gc->collect(false);
    gc->collect(false);
    EXPECT_FALSE(weak->isValid());
    // A weak copy whose receiver is gone answers null rather than a stale atom. The copy itself is
    // still alive through its own root and count.
    EXPECT_EQ(weak->getSavedThis(), nullObjectAtom);
    weak->decrementRef();
}

TEST_F(FunctionNativesTest, TheClosureTableIsSizedByTheClosuresAlive)
{
    // One closure kept alive as a listener list keeps it; the collections below do not scan
    // the stack.
    MethodClosure* kept = nullptr;
    grumel::GCRoot keptRoot(gc.get(), &kept, sizeof(kept));
    kept = closures->create(&env, newObject("kept"));
    kept->incrementRef();
    Atom keptReceiver = kept->getSavedThis();
    // Methods extracted from objects that die at once, round after round, as a frame script
    // made for each new clip of an animation does. Each dying object has a twin that lives on,
    // so the dead ones' places are not all taken again by the next round's: the table meets
    // new receivers every round, as a program whose heap holds other objects does.
    constexpr size_t kPerRound = 300;
    constexpr int kRounds = 20;
    std::vector<ScriptObject*> twins;
    // Reserved in full before the root is made: the root keeps the address of the buffer, and a
    // growing vector would move it and leave the root on freed memory. 300 twins in 20 rounds need
    // 6000 places.
    twins.reserve(kPerRound * kRounds);
    grumel::GCRoot twinsRoot(gc.get(), twins.data(), kPerRound * kRounds * sizeof(ScriptObject*));
    // Holds distinct atoms, so a receiver that takes the place of a dead one is not counted twice.
    std::set<Atom> receivers;
    for (int round = 0; round < kRounds; ++round) {
        for (size_t i = 0; i < kPerRound; ++i) {
            Atom receiver = newObject("short-lived");
            receivers.insert(receiver);
            closures->create(&env, receiver);
            twins.push_back(static_cast<ScriptObject*>(atomPointer(newObject("twin"))));
            twins.back()->incrementRef();
        }
        gc->collect(false);
        gc->collect(false);
    }
    // Makes the next check meaningful: with more than 1200 distinct receivers, a table that never
    // dropped an entry would exceed the limit of 4 * 300 = 1200.
    ASSERT_GT(receivers.size(), 4 * kPerRound);
    EXPECT_LE(closures->cachedClosures(), 4 * kPerRound);
    // The live closure kept its entry through the sweeps.
    EXPECT_EQ(closures->create(&env, keptReceiver), kept);
    kept->decrementRef();
    for (ScriptObject* twin : twins)
        twin->decrementRef();
}

TEST_F(FunctionNativesTest, ConstructionErrors)
{
    attachDebugger();
    // Uses the named environment because the expected message quotes the method's name, onClick.
    MethodClosure* closure = closures->create(namedEnv.get(), newObject("o"));
    Atom argv[1] = { undefinedAtom };
    RaisedError onClosure = raised([&] { closure->construct(0, argv); });
    EXPECT_EQ(onClosure.classId, int32_t(BuiltinClassId::TypeError));
    EXPECT_EQ(onClosure.message, "Error #1064: Cannot call method onClick as constructor.");

    runtime.emptyFunction = newObject("empty");
    FunctionClass functionClass(toplevel.get(), &runtime);
    EXPECT_EQ(functionClass.construct(0, argv), runtime.emptyFunction);
    // One argument is already a function body, which is refused, while the call above with none
    // gives the runtime's empty function.
    Atom withBody[2] = { undefinedAtom, strAtom("return 1") };
    RaisedError onBody = raised([&] { functionClass.construct(1, withBody); });
    EXPECT_EQ(onBody.classId, int32_t(BuiltinClassId::EvalError));
    EXPECT_EQ(onBody.message, "Error #1066: The form function('function body') is not supported.");
}

TEST_F(FunctionNativesTest, PrototypeFunctionsOfFunctionAndMethodClosure)
{
    ObjectScript script(toplevel.get());
    EXPECT_EQ(utf8(script.functionToString()), "function Function() {}");

    FunctionObject* function = newFunction();
    Atom receiver = newObject("r");
    Atom array = newObject("array");
    runtime.arrays[array] = { AvmCore::intToAtom(1) };
    script.functionApply(function->toAtom(), receiver, array);
    EXPECT_EQ(lastEntry().receiver, receiver);
    EXPECT_EQ(lastEntry().arguments, std::vector<Atom> { AvmCore::intToAtom(1) });
    // A method closure passes the coercion to Function too, and still leads to the environment it
    // was made from.
    EXPECT_EQ(script.coerceToFunction(closures->create(&env, receiver)->toAtom())->getCallEnvironment(), &env);

    attachDebugger();
    for (Atom notFunction : { receiver, strAtom("f"), AvmCore::intToAtom(1) }) {
        RaisedError error = raised([&] { script.functionApply(notFunction, receiver, undefinedAtom); });
        EXPECT_EQ(error.classId, int32_t(BuiltinClassId::TypeError));
        // The first 45 characters end inside "convert"; with the check of the ending below, this
        // leaves out the middle of the message, which is not compared.
        EXPECT_EQ(error.message.substr(0, 45), "Error #1034: Type Coercion failed: cannot con");
        EXPECT_NE(error.message.find(" to Function."), std::string::npos) << error.message;
    }
    RaisedError onString = raised([&] { script.functionApply(function->toAtom(), receiver, strAtom("1,2")); });
    EXPECT_EQ(onString.message, "Error #1116: second argument to Function.prototype.apply must be an array.");

    EXPECT_EQ(ObjectScript::methodClosurePrototype(), nullObjectAtom);
    RaisedError onWrite = raised([&] { script.setMethodClosurePrototype(receiver); });
    EXPECT_EQ(onWrite.classId, int32_t(BuiltinClassId::ReferenceError));
    EXPECT_EQ(onWrite.message, "Error #1074: Illegal write to read-only property prototype on MethodClosure.");
}

} // namespace
} // namespace pondrak::testing
