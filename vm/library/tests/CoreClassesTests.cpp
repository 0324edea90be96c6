// The first core classes driven through the VM: class objects the toplevel hands out,
// called and constructed; compiled and native methods entered through their environments,
// which bind them on the first call and convert their atom arguments; prototype functions
// read and called late-bound through the toplevel. The expected texts of number formatting
// are the natives' tables, which Node.js answers.

#include "LibraryTestCore.h"

#include "abc/corelib.h"
#include "tests/support/EnteredCore.h"
#include "vm/core/Exception.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/String.h"
#include "vm/core/Traits.h"
#include "vm/exec/execution/ExecutionManager.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/CoreLibrary.h"
#include "vm/library/Errors/ErrorNatives.h"
#include "vm/library/Function/FunctionObject.h"
#include "vm/library/Number/tests/NumberNativeTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace pondrak::test {
namespace {

using testing::fromBits;

// What a call through the VM gave: its value, or the error it raised.
struct Outcome {
    Atom value { undefinedAtom };
    int32_t errorClass { -1 }; // The builtin class number of the error raised, -1 for none.
    int32_t errorId { 0 };
    std::string message;
    bool raised() const { return errorClass >= 0 || !message.empty(); }
};

class CoreClassesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        core = world.core;
        ASSERT_FALSE(core->initBuiltinPool().has_value());
        pool = core->builtinPool();
        toplevel = core->initToplevel(BuiltinInitialization::None);
        ASSERT_NE(toplevel, nullptr);
    }
    void TearDown() override { core->setDebugger(nullptr); }

    void attachDebugger() { core->setDebugger(&debugger); }

    std::string text(Atom value) { return utf8(core->atomToString(value)); }
    Atom str(const char* text) { return core->internConstantStringLatin1(text)->toAtom(); }
    Atom number(double value) { return core->doubleToAtom(value); }
    static Atom integer(int32_t value) { return AvmCore::intToAtom(value); }
    ClassClosure* classOf(BuiltinClassId id) { return toplevel->builtinClass(id); }
    ScriptObject* prototypeOf(BuiltinClassId id) { return classOf(id)->prototypePtr(); }

    // The index of the block's method `name` declared by the type named `owner`.
    uint32_t methodIndex(std::string_view owner, std::string_view name)
    {
        for (uint32_t i = 0; i < pool->methods.size(); ++i) {
            MethodInfo* m = pool->methods[i].get();
            if (m->nameIndex && pool->stringAt(m->nameIndex) == name && m->declarer()
                && m->declarer()->qualifiedName.name == owner)
                return i;
        }
        ADD_FAILURE() << "no method " << owner << "/" << name;
        return 0;
    }

    // Runs body under an exception frame and answers what it gave or raised. Nothing with a
    // destructor may live in body.
    template <typename Body> Outcome outcome(Body body)
    {
        Outcome result;
        ExceptionFrame frame;
        frame.beginTry(core, ExceptionFrame::CatchAll);
        if (setjmp(frame.jumpBuffer) == 0) {
            result.value = body();
            frame.endTry();
            return result;
        }
        frame.beginCatch();
        Atom thrown = core->pendingException()->atom;
        result.message = text(thrown);
        if (atomKind(thrown) == kObjectType) {
            if (auto* error = dynamic_cast<ErrorObject*>(static_cast<ScriptObject*>(atomPointer(thrown)))) {
                result.errorId = error->errorId();
                for (int32_t id = int32_t(BuiltinClassId::Error); id <= int32_t(BuiltinClassId::ArgumentError); ++id) {
                    if (pool->instances[size_t(id)] == error->traits())
                        result.errorClass = id;
                }
            }
        }
        return result;
    }

    // The block's method entered through its environment: argv[0] is the receiver.
    Outcome invoke(uint32_t index, std::vector<Atom> argv)
    {
        MethodEnv* env = toplevel->coreClasses().methodEnv(index);
        int32_t argc = int32_t(argv.size()) - 1;
        Atom* args = argv.data();
        return outcome([&] { return env->invoke(argc, args); });
    }
    // receiver[name](arguments...), the function read and called late-bound.
    Outcome callProperty(Atom receiver, const char* name, std::vector<Atom> arguments)
    {
        std::vector<Atom> argv { receiver };
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        String* key = core->internConstantStringLatin1(name);
        int32_t argc = int32_t(arguments.size());
        Atom* args = argv.data();
        return outcome([&] {
            Atom function = toplevel->getPublicProperty(receiver, key);
            return toplevel->callFunction(function, argc, args);
        });
    }
    // A prototype function applied to any receiver.
    Outcome callOn(ScriptObject* prototype, const char* name, Atom receiver, std::vector<Atom> arguments)
    {
        std::vector<Atom> argv { receiver };
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        Atom function = prototype->getAtomProperty(str(name));
        int32_t argc = int32_t(arguments.size());
        Atom* args = argv.data();
        return outcome([&] { return toplevel->callFunction(function, argc, args); });
    }
    Outcome construct(BuiltinClassId id, std::vector<Atom> arguments, bool asCall = false)
    {
        std::vector<Atom> argv { nullObjectAtom };
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        int32_t argc = int32_t(arguments.size());
        Atom* args = argv.data();
        return outcome([&] {
            ClassClosure* classObject = toplevel->builtinClass(id);
            return asCall ? classObject->call(argc, args) : classObject->construct(argc, args);
        });
    }
    // The names a for..in over the object lists.
    std::vector<std::string> enumerableNames(ScriptObject* object)
    {
        std::vector<std::string> names;
        for (ScriptObject* o = object; o; o = o->getDelegate())
            forEachEnumerableName(o, [&](Atom name) { names.push_back(text(name)); });
        return names;
    }

    EnteredCore<TestLibraryCore> world;
    TestLibraryCore* core { nullptr };
    PoolObject* pool { nullptr };
    LibraryToplevel* toplevel { nullptr };
    SilentDebugger debugger;
};

// Object.

TEST_F(CoreClassesTest, ObjectPrototypeFunctionsAreInstalledAndHidden)
{
    CoreClasses& classes = toplevel->coreClasses();
    ScriptObject* prototype = classes.objectPrototype();
    EXPECT_EQ(prototype->getAtomProperty(str("toString")), prototype->getAtomProperty(str("toLocaleString")));
    ScriptObject* plain = classes.newPlainObject(prototype);
    EXPECT_TRUE(enumerableNames(plain).empty());
    plain->setAtomProperty(str("own"), integer(1));
    EXPECT_EQ(enumerableNames(plain), std::vector<std::string> { "own" });
    // A property added to a prototype later is enumerable until setPropertyIsEnumerable hides it.
    prototype->setAtomProperty(str("later"), integer(2));
    EXPECT_EQ(enumerableNames(plain), (std::vector<std::string> { "own", "later" }));
    Outcome hidden = callProperty(prototype->toAtom(), "setPropertyIsEnumerable", { str("later"), falseAtom });
    EXPECT_FALSE(hidden.raised()) << hidden.message;
    EXPECT_EQ(enumerableNames(plain), std::vector<std::string> { "own" });
}

TEST_F(CoreClassesTest, ObjectMethodsAnswerThroughTheObjectNatives)
{
    attachDebugger();
    CoreClasses& classes = toplevel->coreClasses();
    ScriptObject* holder = classes.newPlainObject(classes.objectPrototype());
    holder->setAtomProperty(str("null"), integer(1));
    holder->setAtomProperty(str("x"), integer(2));
    ScriptObject* child = classes.newPlainObject(holder);
    struct Case {
        const char* what;
        Atom receiver;
        const char* name;
        std::vector<Atom> arguments;
        const char* expected; // The result's text, or the error's message.
    };
    const Case cases[] = {
        { "holder.hasOwnProperty('x')", holder->toAtom(), "hasOwnProperty", { str("x") }, "true" },
        { "child.hasOwnProperty('x')", child->toAtom(), "hasOwnProperty", { str("x") }, "false" },
        // null and undefined both test the name "null".
        { "holder.hasOwnProperty(null)", holder->toAtom(), "hasOwnProperty", { nullObjectAtom }, "true" },
        { "holder.hasOwnProperty()", holder->toAtom(), "hasOwnProperty", {}, "true" },
        { "holder.propertyIsEnumerable('x')", holder->toAtom(), "propertyIsEnumerable", { str("x") }, "true" },
        { "holder.isPrototypeOf(child)", holder->toAtom(), "isPrototypeOf", { child->toAtom() }, "true" },
        { "child.isPrototypeOf(child)", child->toAtom(), "isPrototypeOf", { child->toAtom() }, "false" },
        { "holder.toString()", holder->toAtom(), "toString", {}, "[object Object]" },
        { "holder.valueOf() is holder", holder->toAtom(), "valueOf", {}, "[object Object]" },
        { "(5).setPropertyIsEnumerable('x', false)", integer(5), "setPropertyIsEnumerable", { str("x"), falseAtom },
            "ReferenceError: Error #1056: Cannot create property x on class Object." },
    };
    for (const Case& c : cases) {
        Outcome result = callProperty(c.receiver, c.name, c.arguments);
        EXPECT_EQ(result.raised() ? result.message : text(result.value), c.expected) << c.what;
    }
    // Object.prototype.toString on numbers prints their class, whatever their form.
    ScriptObject* prototype = classes.objectPrototype();
    EXPECT_EQ(text(callOn(prototype, "toString", number(1.5), {}).value), "[object Number]");
    EXPECT_EQ(text(callOn(prototype, "toString", integer(3), {}).value), "[object Number]");
    EXPECT_EQ(text(invoke(corelib::methodIndex_Object_GS3_hasOwnProperty, { holder->toAtom() }).value), "true");
    // A string has its own length, which is not enumerable.
    EXPECT_EQ(
        text(invoke(corelib::methodIndex_Object_GS3_hasOwnProperty, { str("abc"), str("length") }).value), "true");
    EXPECT_EQ(text(invoke(corelib::methodIndex_Object_GS3_propertyIsEnumerable, { str("abc"), str("length") }).value),
        "false");
}

// Function.

TEST_F(CoreClassesTest, EmptyFunctionsAreNewEachTimeAndReturnUndefined)
{
    Outcome first = invoke(corelib::methodIndex_Function_static_private_createEmptyFunction, { nullObjectAtom });
    Outcome second = invoke(corelib::methodIndex_Function_static_private_createEmptyFunction, { nullObjectAtom });
    ASSERT_EQ(atomKind(first.value), kObjectType) << first.message;
    EXPECT_NE(first.value, second.value);
    Atom argv[2] = { nullObjectAtom, integer(1) };
    Outcome called = outcome([&] { return toplevel->callFunction(first.value, 1, argv); });
    EXPECT_EQ(called.value, undefinedAtom) << called.message;
    // new on a function makes an instance linked to the function's prototype.
    Outcome made = outcome([&] { return static_cast<ScriptObject*>(atomPointer(first.value))->construct(0, argv); });
    EXPECT_EQ(atomKind(made.value), kObjectType) << made.message;
    EXPECT_EQ(text(made.value), "[object Object]");
}

TEST_F(CoreClassesTest, FunctionsLeadToFunctionPrototypeAndReadTheirPropertiesLateBound)
{
    CoreClasses& classes = toplevel->coreClasses();
    // The toplevel makes newfunction's functions, and late binding its bound methods.
    EXPECT_EQ(ExecutionManager::of(core)->functionFactory(toplevel), &classes);
    EXPECT_NE(toplevel->methodClosureClass(), nullptr);

    ScriptObject* functionPrototype = classes.functionPrototype();
    EXPECT_EQ(functionPrototype->getDelegate(), classes.objectPrototype());
    Atom argv[2] = { nullObjectAtom, integer(1) };
    Outcome called = outcome([&] { return toplevel->callFunction(functionPrototype->toAtom(), 1, argv); });
    EXPECT_EQ(called.value, undefinedAtom) << called.message;

    FunctionObject* function = classes.newFunction(corelib::methodIndex_Function_closure_emptyFunction);
    EXPECT_EQ(function->getDelegate(), functionPrototype);
    // Function's getters answer through the resolved table of the function type.
    classes.functionVTable();
    Outcome prototype = outcome(
        [&] { return toplevel->getPublicProperty(function->toAtom(), core->internConstantStringLatin1("prototype")); });
    EXPECT_EQ(prototype.value, function->prototypePtr()->toAtom()) << prototype.message;
    Outcome length = outcome(
        [&] { return toplevel->getPublicProperty(function->toAtom(), core->internConstantStringLatin1("length")); });
    EXPECT_EQ(length.value, integer(0)) << length.message;
}

// A function's own fields (its call entry, toplevel, runtime, environment and prototype) lie
// before the table of its dynamic properties: storing many properties on a function, enough to
// grow the table several times, leaves them as they were, and the function still calls.
TEST_F(CoreClassesTest, DynamicPropertiesOfAFunctionLeaveItsOwnFieldsAlone)
{
    CoreClasses& classes = toplevel->coreClasses();
    FunctionObject* function = classes.newFunction(corelib::methodIndex_Function_closure_emptyFunction);
    function->incrementRef();
    Traits* traits = function->traits();
    ASSERT_NE(traits->tableOffset(), 0u);
    EXPECT_GE(traits->tableOffset(), sizeof(FunctionObject));
    EXPECT_GE(traits->totalSize(), traits->tableOffset());
    MethodEnv* env = function->callEnvironment();
    FunctionRuntime* runtime = function->runtime();
    ScriptObject* prototype = function->prototypePtr();
    ScriptObject* delegate = function->getDelegate();
    constexpr int32_t kProperties = 200;
    for (int32_t i = 0; i < kProperties; ++i) {
        String* key = core->internStringLatin1(("p" + std::to_string(i)).c_str());
        function->setAtomProperty(key->toAtom(), integer(i));
    }
    EXPECT_EQ(function->toplevel(), toplevel);
    EXPECT_EQ(function->callEnvironment(), env);
    EXPECT_EQ(function->runtime(), runtime);
    EXPECT_EQ(function->prototypePtr(), prototype);
    EXPECT_EQ(function->getDelegate(), delegate);
    for (int32_t i = 0; i < kProperties; i += 37) {
        String* key = core->internStringLatin1(("p" + std::to_string(i)).c_str());
        EXPECT_EQ(function->getAtomProperty(key->toAtom()), integer(i)) << i;
    }
    Atom argv[1] = { nullObjectAtom };
    Outcome called = outcome([&] { return toplevel->callFunction(function->toAtom(), 0, argv); });
    EXPECT_EQ(called.value, undefinedAtom) << called.message;
    function->decrementRef();
}

TEST_F(CoreClassesTest, FunctionPrototypeCallPassesTheReceiverAndTheArguments)
{
    // Number.prototype.toString.call(255, 16), through Function.prototype.call's body.
    Atom toString = prototypeOf(BuiltinClassId::Number)->getAtomProperty(str("toString"));
    Outcome result = invoke(corelib::methodIndex_Function_closure_call, { toString, integer(255), integer(16) });
    EXPECT_EQ(text(result.value), "ff") << result.message;
    // A receiver that is not a function cannot be called.
    result = invoke(corelib::methodIndex_Function_closure_call, { integer(3), integer(255) });
    EXPECT_EQ(result.errorClass, int32_t(BuiltinClassId::TypeError));
    EXPECT_EQ(result.errorId, 1034);
}

// Number, int and uint.

// The formatting method of Number for a mode of the natives' tables.
uint32_t numberMethodOfMode(int32_t mode)
{
    switch (mode) {
    case 1:
        return corelib::methodIndex_Number_GS3_toFixed;
    case 2:
        return corelib::methodIndex_Number_GS3_toPrecision;
    default:
        return corelib::methodIndex_Number_GS3_toExponential;
    }
}

TEST_F(CoreClassesTest, NumberMethodsThroughTheirEnvironmentsAgreeWithNode)
{
    using testing::kFormatCases;
    using testing::kRadixCases;
    using testing::kRadixDifferences;
    for (const testing::RadixCase& c : kRadixCases) {
        Outcome result
            = invoke(corelib::methodIndex_Number_GS3_toString, { number(fromBits(c.bits)), integer(c.radix) });
        EXPECT_EQ(text(result.value), c.expected) << fromBits(c.bits) << " radix " << c.radix << result.message;
    }
    for (const testing::RadixDifference& d : kRadixDifferences) {
        Outcome result = invoke(
            corelib::methodIndex_Number_GS3_toString, { number(fromBits(d.radix.bits)), integer(d.radix.radix) });
        EXPECT_EQ(text(result.value), d.radix.expected) << d.reason;
    }
    for (const testing::FormatCase& c : kFormatCases) {
        Outcome result = invoke(numberMethodOfMode(c.mode), { number(fromBits(c.bits)), integer(c.precision) });
        EXPECT_EQ(text(result.value), c.expected)
            << fromBits(c.bits) << " mode " << c.mode << " digits " << c.precision << result.message;
    }
    // The radix defaults to 10; the digits argument is converted by int.
    EXPECT_EQ(text(invoke(corelib::methodIndex_Number_GS3_toString, { number(1.5) }).value), "1.5");
    EXPECT_EQ(text(invoke(corelib::methodIndex_Number_GS3_toFixed, { number(3.14159), str("2") }).value), "3.14");
}

TEST_F(CoreClassesTest, NumberRangeErrorsComeThroughTheToplevelsErrorClasses)
{
    for (const testing::RangeCase& c : testing::kRangeCases) {
        Outcome result = invoke(numberMethodOfMode(c.mode), { number(1.5), integer(c.precision) });
        EXPECT_EQ(result.raised(), !c.accepted) << "mode " << c.mode << " digits " << c.precision;
        if (result.raised()) {
            EXPECT_EQ(result.errorClass, int32_t(BuiltinClassId::RangeError));
            EXPECT_EQ(result.errorId, 1002);
        }
    }
    attachDebugger();
    struct Case {
        double value;
        int32_t radix;
        const char* expected; // The text, or the error's message.
    };
    const Case cases[] = {
        { 5, 1, "RangeError: Error #1003: The radix argument must be between 2 and 36; got 1." },
        { 5, 37, "RangeError: Error #1003: The radix argument must be between 2 and 36; got 37." },
        { NAN, 37, "NaN" },
        { -INFINITY, 1, "-Infinity" },
    };
    for (const Case& c : cases) {
        Outcome result = invoke(corelib::methodIndex_Number_GS3_toString, { number(c.value), integer(c.radix) });
        EXPECT_EQ(result.raised() ? result.message : text(result.value), c.expected) << c.value << " " << c.radix;
    }
}

TEST_F(CoreClassesTest, IntAndUintFormatExactlyAsTheEqualNumber)
{
    struct Case {
        uint32_t method;
        Atom receiver;
        Atom argument;
        const char* expected;
    };
    const Case cases[] = {
        { corelib::methodIndex_int_GS3_toString, integer(255), integer(16), "ff" },
        { corelib::methodIndex_int_GS3_toString, integer(-255), integer(16), "-ff" },
        { corelib::methodIndex_int_GS3_toString, integer(-2147483647 - 1), integer(10), "-2147483648" },
        { corelib::methodIndex_int_GS3_toFixed, integer(7), integer(2), "7.00" },
        { corelib::methodIndex_int_GS3_toExponential, integer(12345), integer(2), "1.23e+4" },
        { corelib::methodIndex_int_GS3_toPrecision, integer(12345), nullObjectAtom, "12345" },
        { corelib::methodIndex_uint_GS3_toString, number(4294967295.0), integer(16), "ffffffff" },
        { corelib::methodIndex_uint_GS3_toString, number(4294967295.0), integer(10), "4294967295" },
        { corelib::methodIndex_uint_GS3_toFixed, integer(7), integer(2), "7.00" },
        { corelib::methodIndex_uint_GS3_toPrecision, integer(5), integer(3), "5.00" },
    };
    for (const Case& c : cases) {
        Outcome result = invoke(c.method, { c.receiver, c.argument });
        EXPECT_EQ(text(result.value), c.expected) << pool->methods[c.method]->buildName() << result.message;
    }
    EXPECT_EQ(core->atomToNumber(invoke(corelib::methodIndex_int_GS3_valueOf, { integer(-3) }).value), -3);
    EXPECT_EQ(core->atomToNumber(invoke(corelib::methodIndex_uint_GS3_valueOf, { number(4294967295.0) }).value),
        4294967295.0);
    EXPECT_EQ(invoke(corelib::methodIndex_int_GS3_toFixed, { integer(1), integer(21) }).errorId, 1002);
}

TEST_F(CoreClassesTest, NumericPrototypeFunctionsCheckTheirReceivers)
{
    attachDebugger();
    ScriptObject* numberPrototype = prototypeOf(BuiltinClassId::Number);
    ScriptObject* intPrototype = prototypeOf(BuiltinClassId::Int);
    ScriptObject* uintPrototype = prototypeOf(BuiltinClassId::Uint);
    struct Case {
        const char* what;
        ScriptObject* prototype;
        const char* name;
        Atom receiver;
        std::vector<Atom> arguments;
        std::string expected; // The result's text, or the error's message.
    };
    auto error1004 = [](const char* method) {
        return "TypeError: Error #1004: Method " + std::string(method) + " was invoked on an incompatible object.";
    };
    const Case cases[] = {
        { "Number.prototype.toString on the prototype", numberPrototype, "toString", numberPrototype->toAtom(), {},
            "0" },
        { "Number.prototype.valueOf on the prototype", numberPrototype, "valueOf", numberPrototype->toAtom(), {}, "0" },
        { "(255).toString(16)", numberPrototype, "toString", integer(255), { integer(16) }, "ff" },
        { "(1.5).toLocaleString()", numberPrototype, "toLocaleString", number(1.5), {}, "1.5" },
        { "Number.prototype.toString on a string", numberPrototype, "toString", str("1.5"), {},
            error1004("Number.prototype.toString") },
        { "Number.prototype.valueOf on true", numberPrototype, "valueOf", trueAtom, {},
            error1004("Number.prototype.valueOf") },
        { "Number.prototype.toFixed on \"1.5\"", numberPrototype, "toFixed", str("1.5"), { integer(1) }, "1.5" },
        { "Number.prototype.toFixed on \"x\"", numberPrototype, "toFixed", str("x"), { integer(1) }, "NaN" },
        { "(5).toPrecision(undefined)", numberPrototype, "toPrecision", integer(5), { undefinedAtom }, "5" },
        { "(5).toPrecision(0)", numberPrototype, "toPrecision", integer(5), { integer(0) },
            "RangeError: Error #1002: Number.toPrecision has a range of 1 to 21. Number.toFixed and "
            "Number.toExponential have a range of 0 to 20. Specified value is not within expected range." },
        { "int.prototype.toString on the prototype", intPrototype, "toString", intPrototype->toAtom(), {}, "0" },
        { "int.prototype.toString(16) on 255", intPrototype, "toString", integer(255), { integer(16) }, "ff" },
        { "int.prototype.toString on 1.5", intPrototype, "toString", number(1.5), {},
            error1004("int.prototype.toString") },
        { "int.prototype.valueOf on \"3\"", intPrototype, "valueOf", str("3"), {}, error1004("int.prototype.valueOf") },
        { "int.prototype.toFixed(2) on 7", intPrototype, "toFixed", integer(7), { integer(2) }, "7.00" },
        { "uint.prototype.toString on -1", uintPrototype, "toString", integer(-1), {},
            error1004("uint.prototype.toString") },
        { "uint.prototype.valueOf on the prototype", uintPrototype, "valueOf", uintPrototype->toAtom(), {}, "0" },
        { "uint.prototype.toExponential(1) on 250", uintPrototype, "toExponential", integer(250), { integer(1) },
            "2.5e+2" },
    };
    for (const Case& c : cases) {
        Outcome result = callOn(c.prototype, c.name, c.receiver, c.arguments);
        EXPECT_EQ(result.raised() ? result.message : text(result.value), c.expected) << c.what;
    }
}

TEST_F(CoreClassesTest, PrimitivesReachTheirPrototypeFunctionsLateBound)
{
    struct Case {
        Atom receiver;
        const char* name;
        std::vector<Atom> arguments;
        const char* expected;
    };
    const Case cases[] = {
        { integer(255), "toString", { integer(16) }, "ff" },
        { number(-255.9), "toString", { integer(16) }, "-ff" },
        { number(-0.5), "toString", { integer(2) }, "0" },
        { number(3.14159), "toFixed", { integer(2) }, "3.14" },
        { number(123.456), "toExponential", { integer(2) }, "1.23e+2" },
        { integer(7), "valueOf", {}, "7" },
    };
    for (const Case& c : cases) {
        Outcome result = callProperty(c.receiver, c.name, c.arguments);
        EXPECT_EQ(text(result.value), c.expected) << text(c.receiver) << "." << c.name << result.message;
    }
}

TEST_F(CoreClassesTest, NumericPrototypesShareOneToStringAndEnumerateNothing)
{
    for (BuiltinClassId id : { BuiltinClassId::Number, BuiltinClassId::Int, BuiltinClassId::Uint }) {
        ScriptObject* prototype = prototypeOf(id);
        Atom toString = prototype->getAtomProperty(str("toString"));
        EXPECT_EQ(atomKind(toString), kObjectType);
        EXPECT_EQ(toString, prototype->getAtomProperty(str("toLocaleString"))) << int(id);
        EXPECT_TRUE(enumerableNames(prototype).empty()) << int(id);
        // A property added after the class initializer ran is enumerable.
        prototype->setAtomProperty(str("added"), integer(1));
        EXPECT_EQ(enumerableNames(prototype), std::vector<std::string> { "added" });
    }
}

TEST_F(CoreClassesTest, NumericClassObjectsConvertWhetherCalledOrConstructed)
{
    struct Case {
        const char* what;
        BuiltinClassId id;
        std::vector<Atom> arguments;
        double expected;
    };
    const Case cases[] = {
        { "Number()", BuiltinClassId::Number, {}, 0 },
        { "int()", BuiltinClassId::Int, {}, 0 },
        { "uint()", BuiltinClassId::Uint, {}, 0 },
        { "Number(undefined)", BuiltinClassId::Number, { undefinedAtom }, NAN },
        { "Number(\" 12.5 \")", BuiltinClassId::Number, { str(" 12.5 ") }, 12.5 },
        { "Number(null)", BuiltinClassId::Number, { nullObjectAtom }, 0 },
        { "int(-1.5)", BuiltinClassId::Int, { number(-1.5) }, -1 },
        { "int(2^32 + 5)", BuiltinClassId::Int, { number(4294967301.0) }, 5 },
        { "uint(-1)", BuiltinClassId::Uint, { integer(-1) }, 4294967295.0 },
        { "new Number(5)", BuiltinClassId::Number, { integer(5) }, 5 },
    };
    for (const Case& c : cases) {
        for (bool asCall : { false, true }) {
            Outcome result = construct(c.id, c.arguments, asCall);
            ASSERT_FALSE(result.raised()) << c.what << result.message;
            EXPECT_NE(atomKind(result.value), kObjectType) << c.what << ": primitives are not wrapped";
            double value = core->atomToNumber(result.value);
            if (std::isnan(c.expected))
                EXPECT_TRUE(std::isnan(value)) << c.what;
            else
                EXPECT_EQ(value, c.expected) << c.what << (asCall ? " called" : " constructed");
        }
    }
}

TEST_F(CoreClassesTest, ClassConstantsAreReadLateBoundAndCannotBeAssigned)
{
    struct Case {
        BuiltinClassId id;
        const char* name;
        double expected;
    };
    const Case cases[] = {
        { BuiltinClassId::Math, "PI", 3.141592653589793 },
        { BuiltinClassId::Math, "SQRT1_2", 0.7071067811865476 },
        { BuiltinClassId::Number, "MIN_VALUE", 5e-324 },
        { BuiltinClassId::Number, "MAX_VALUE", 1.7976931348623157e308 },
        { BuiltinClassId::Number, "NEGATIVE_INFINITY", -INFINITY },
        { BuiltinClassId::Int, "MIN_VALUE", -2147483648.0 },
        { BuiltinClassId::Int, "MAX_VALUE", 2147483647 },
        { BuiltinClassId::Uint, "MAX_VALUE", 4294967295.0 },
        { BuiltinClassId::Number, "length", 1 },
        { BuiltinClassId::TypeError, "length", 1 },
    };
    for (const Case& c : cases) {
        Atom value = toplevel->getPublicProperty(classOf(c.id)->toAtom(), core->internConstantStringLatin1(c.name));
        EXPECT_EQ(core->atomToNumber(value), c.expected) << c.name;
    }
    Outcome assigned = outcome([&] {
        toplevel->setPublicProperty(
            classOf(BuiltinClassId::Math)->toAtom(), core->internConstantStringLatin1("PI"), integer(3));
        return undefinedAtom;
    });
    EXPECT_EQ(assigned.errorClass, int32_t(BuiltinClassId::ReferenceError)) << assigned.message;
    EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(
                  classOf(BuiltinClassId::Math)->toAtom(), core->internConstantStringLatin1("PI"))),
        3.141592653589793);
}

// Math.

TEST_F(CoreClassesTest, MathIsNeitherCallableNorConstructible)
{
    attachDebugger();
    Outcome constructed = construct(BuiltinClassId::Math, {});
    EXPECT_EQ(constructed.errorClass, int32_t(BuiltinClassId::TypeError));
    EXPECT_EQ(constructed.message, "TypeError: Error #1076: Math is not a constructor.");
    Outcome called = construct(BuiltinClassId::Math, { integer(1) }, true);
    EXPECT_EQ(called.errorClass, int32_t(BuiltinClassId::TypeError));
    EXPECT_EQ(called.message, "TypeError: Error #1075: Math is not a function.");
}

TEST_F(CoreClassesTest, MathNativesThroughTheirEnvironments)
{
    Atom math = classOf(BuiltinClassId::Math)->toAtom();
    uint32_t min = methodIndex("Math$", "min");
    uint32_t max = methodIndex("Math$", "max");
    for (const testing::MinMaxCase& c : testing::kMinMaxCases) {
        // The boxed numbers stay on this frame, where the collector sees them: the vector the
        // calls take is memory it does not scan.
        Atom numbers[std::size(testing::MinMaxCase {}.arguments) + 1] = { math };
        for (int32_t i = 0; i < c.count; ++i)
            numbers[i + 1] = number(fromBits(c.arguments[i]));
        std::vector<Atom> argv(numbers, numbers + c.count + 1);
        // A NaN travels as a boxed atom, which does not keep its sign and payload.
        auto same = [](double value, uint64_t expected) {
            return std::isnan(fromBits(expected)) ? std::isnan(value) : std::bit_cast<uint64_t>(value) == expected;
        };
        EXPECT_TRUE(same(core->atomToNumber(invoke(min, argv).value), c.min)) << "min of " << c.count;
        EXPECT_TRUE(same(core->atomToNumber(invoke(max, argv).value), c.max)) << "max of " << c.count;
    }
    // Math.min(1, NaN, obj) answers NaN without converting obj: an object whose conversion
    // would fail is never asked.
    ScriptObject* unconvertible = toplevel->coreClasses().newPlainObject(nullptr);
    Outcome result = invoke(min, { math, integer(1), number(NAN), unconvertible->toAtom() });
    EXPECT_FALSE(result.raised()) << result.message;
    EXPECT_TRUE(std::isnan(core->atomToNumber(result.value)));

    struct Case {
        const char* function;
        double argument;
        double expected;
    };
    const Case cases[] = {
        { "round", -0.5, 0 },
        { "round", 2.5, 3 },
        { "abs", -2.5, 2.5 },
        { "floor", -1.5, -2 },
        { "sqrt", 2, 1.4142135623730951 },
    };
    for (const Case& c : cases) {
        double value = core->atomToNumber(invoke(methodIndex("Math$", c.function), { math, number(c.argument) }).value);
        EXPECT_EQ(value, c.expected) << c.function << "(" << c.argument << ")";
        EXPECT_FALSE(std::signbit(value) != std::signbit(c.expected)) << c.function << "(" << c.argument << ")";
    }
    double drawn = core->atomToNumber(invoke(methodIndex("Math$", "random"), { math }).value);
    EXPECT_GE(drawn, 0.0);
    EXPECT_LT(drawn, 1.0);
}

// Error and its subclasses.

TEST_F(CoreClassesTest, ErrorClassesMakeErrorsThatPrintThroughTheErrorPrototype)
{
    struct Case {
        const char* what;
        BuiltinClassId id;
        std::vector<Atom> arguments;
        int32_t errorId;
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        { "new Error(\"x\")", BuiltinClassId::Error, { str("x") }, 0, "Error", "Error: x" },
        { "new Error()", BuiltinClassId::Error, {}, 0, "Error", "Error" },
        { "new Error(null)", BuiltinClassId::Error, { nullObjectAtom }, 0, "Error", "Error: null" },
        { "new Error(\"x\", \"7\")", BuiltinClassId::Error, { str("x"), str("7") }, 7, "Error", "Error: x" },
        { "new TypeError(\"x\", 5)", BuiltinClassId::TypeError, { str("x"), integer(5) }, 5, "TypeError",
            "TypeError: x" },
        { "RangeError(\"r\")", BuiltinClassId::RangeError, { str("r") }, 0, "RangeError", "RangeError: r" },
        { "new ArgumentError(\"a\", 2.9)", BuiltinClassId::ArgumentError, { str("a"), number(2.9) }, 2, "ArgumentError",
            "ArgumentError: a" },
    };
    for (const Case& c : cases) {
        Outcome made = construct(c.id, c.arguments);
        ASSERT_FALSE(made.raised()) << c.what << made.message;
        EXPECT_EQ(text(invoke(corelib::methodIndex_Error_get_errorID, { made.value }).value), std::to_string(c.errorId))
            << c.what;
        EXPECT_EQ(text(toplevel->getPublicProperty(made.value, core->internConstantStringLatin1("name"))), c.name)
            << c.what;
        EXPECT_EQ(text(callProperty(made.value, "toString", {}).value), c.text) << c.what;
    }
}

TEST_F(CoreClassesTest, ErrorConstructorsThroughTheirEnvironments)
{
    auto* error = ErrorObject::create(pool->instances[size_t(BuiltinClassId::TypeError)], core);
    Outcome result = invoke(corelib::methodIndex_TypeError_iinit, { error->toAtom(), str("m"), str("12") });
    ASSERT_FALSE(result.raised()) << result.message;
    EXPECT_EQ(text(error->message()), "m");
    EXPECT_EQ(error->errorId(), 12);
    EXPECT_EQ(text(error->name()), "TypeError");
    // The declared variables are what a script reads by name.
    EXPECT_EQ(text(toplevel->getPublicProperty(error->toAtom(), core->internConstantStringLatin1("message"))), "m");
}

TEST_F(CoreClassesTest, ErrorPrototypeToStringWorksOnAnyObject)
{
    ScriptObject* plain = toplevel->coreClasses().newPlainObject(nullptr);
    plain->setAtomProperty(str("name"), str("N"));
    plain->setAtomProperty(str("message"), str(""));
    EXPECT_EQ(text(callOn(prototypeOf(BuiltinClassId::Error), "toString", plain->toAtom(), {}).value), "N");
    plain->setAtomProperty(str("message"), integer(3));
    EXPECT_EQ(text(callOn(prototypeOf(BuiltinClassId::Error), "toString", plain->toAtom(), {}).value), "N: 3");
}

TEST_F(CoreClassesTest, ErrorPrototypesEnumerateOnlyTheSubclassesNames)
{
    ScriptObject* errorPrototype = prototypeOf(BuiltinClassId::Error);
    EXPECT_NE(dynamic_cast<ErrorObject*>(errorPrototype), nullptr) << "Error.prototype is itself an Error";
    EXPECT_TRUE(enumerableNames(errorPrototype).empty());
    EXPECT_FALSE(errorPrototype->getAtomPropertyIsEnumerable(str("toString")));
    EXPECT_EQ(text(toplevel->getPublicProperty(errorPrototype->toAtom(), core->internConstantStringLatin1("message"))),
        "Error");

    for (BuiltinClassId id : { BuiltinClassId::TypeError, BuiltinClassId::RangeError, BuiltinClassId::URIError }) {
        ScriptObject* prototype = prototypeOf(id);
        EXPECT_EQ(dynamic_cast<ErrorObject*>(prototype), nullptr) << "a plain object";
        EXPECT_EQ(prototype->getDelegate(), errorPrototype);
        EXPECT_EQ(enumerableNames(prototype), std::vector<std::string> { "name" }) << int(id);
    }
    // An error instance lists nothing: message and name are declared variables.
    Outcome made = construct(BuiltinClassId::Error, { str("x") });
    EXPECT_TRUE(enumerableNames(static_cast<ScriptObject*>(atomPointer(made.value))).empty());
}

TEST_F(CoreClassesTest, ThrowErrorFillsThePlaceholdersOfTheMessage)
{
    attachDebugger();
    Atom errorClass = classOf(BuiltinClassId::Error)->toAtom();
    Atom rangeError = classOf(BuiltinClassId::RangeError)->toAtom();
    Outcome result = invoke(corelib::methodIndex_Error_static_throwError,
        { errorClass, rangeError, integer(1125), integer(7), integer(3) });
    EXPECT_EQ(result.errorClass, int32_t(BuiltinClassId::RangeError));
    EXPECT_EQ(result.errorId, 1125);
    EXPECT_EQ(result.message, "RangeError: Error #1125: The index 7 is out of range 3.");
    // With fewer rest arguments the unmatched placeholders vanish.
    result
        = invoke(corelib::methodIndex_Error_static_throwError, { errorClass, rangeError, integer(1125), integer(7) });
    EXPECT_EQ(result.message, "RangeError: Error #1125: The index 7 is out of range .");
    core->setDebugger(nullptr);
    result
        = invoke(corelib::methodIndex_Error_static_throwError, { errorClass, rangeError, integer(1125), integer(7) });
    EXPECT_EQ(result.message, "RangeError: Error #1125");
}

} // namespace
} // namespace pondrak::test
