// The core library built into the program: its block loads and binds every method, a core
// bootstraps its first toplevel over it, the natives that exist are reached through the
// binding, and what is not built raises error 1001 naming itself.

#include "LibraryTestCore.h"

#include "abc/corelib.h"
#include "tests/support/EnteredCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Exception.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Traits.h"
#include "vm/core/VTable.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreLibrary.h"
#include "vm/library/Date/DateNatives.h"
#include "vm/library/Errors/ErrorNatives.h"
#include "vm/library/NotImplemented.h"
#include "vm/library/XML/XMLObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <string>
#include <string_view>

namespace pondrak::test {
namespace {

Atom doubleArgument(double value)
{
    Atom atom;
    std::memcpy(&atom, &value, sizeof atom);
    return atom;
}

class CoreLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        core = world.core;
        ASSERT_FALSE(core->initBuiltinPool().has_value());
        pool = core->builtinPool();
        // The library's initializers are not built yet: none runs.
        toplevel = core->initToplevel(BuiltinInitialization::None);
        ASSERT_NE(toplevel, nullptr);
        core->setDebugger(&debugger);
    }
    void TearDown() override { core->setDebugger(nullptr); }

    // The method of the block named `name` whose declaring type is named `owner`.
    MethodInfo* method(std::string_view owner, std::string_view name)
    {
        for (const auto& m : pool->methods) {
            if (m->nameIndex && pool->stringAt(m->nameIndex) == name && m->declarer()
                && m->declarer()->qualifiedName.name == owner)
                return m.get();
        }
        ADD_FAILURE() << "no method " << owner << "/" << name;
        return nullptr;
    }

    // Runs body under an exception frame; the error it raised, or null. Nothing with a
    // destructor may live in body.
    template <typename Body> ErrorObject* raised(Body body)
    {
        ExceptionFrame frame;
        frame.beginTry(core, ExceptionFrame::CatchAll);
        if (setjmp(frame.jumpBuffer) == 0) {
            body();
            frame.endTry();
            return nullptr;
        }
        frame.beginCatch();
        Atom thrown = core->pendingException()->atom;
        if (atomKind(thrown) != kObjectType)
            return nullptr;
        return dynamic_cast<ErrorObject*>(static_cast<ScriptObject*>(atomPointer(thrown)));
    }

    EnteredCore<TestLibraryCore> world;
    TestLibraryCore* core { nullptr };
    PoolObject* pool { nullptr };
    LibraryToplevel* toplevel { nullptr };
    SilentDebugger debugger;
};

TEST_F(CoreLibraryTest, EveryMethodIsBoundToItsNativeOrCompiledEntry)
{
    ASSERT_EQ(pool->methods.size(), corelib::methodCount);
    EXPECT_EQ(pool->classes.size(), corelib::classCount);
    EXPECT_TRUE(pool->isBuiltin());
    int natives = 0, compiled = 0, unbound = 0;
    for (uint32_t i = 0; i < pool->methods.size(); ++i) {
        MethodInfo* m = pool->methods[i].get();
        EXPECT_TRUE(m->hasFlag(methodflag::kBuiltin)) << i;
        if (m->hasFlag(methodflag::kCompiled)) {
            compiled++;
            EXPECT_EQ(m->compiledEntry(), corelib::descriptor.compiledMethods[i]) << i;
            EXPECT_NE(m->compiledEntry(), nullptr) << i;
            // Called through a thunk of its own type, never through a type-erased pointer.
            EXPECT_EQ(m->compiledThunk(), corelib::descriptor.compiledThunks[i]) << i;
            EXPECT_NE(m->compiledThunk(), nullptr) << i;
            // Number is not resolved while the core library itself is read.
            EXPECT_EQ(m->compiledInvoker(), CompiledInvoker::Generic) << i;
        } else if (const NativeMethodRecord* record = m->nativeRecord()) {
            natives++;
            EXPECT_EQ(record->methodId, int32_t(i));
            EXPECT_NE(record->handler, nullptr) << i;
            EXPECT_NE(record->thunk, nullptr) << i;
        } else {
            // Interface methods have neither.
            unbound++;
            EXPECT_FALSE(m->hasBody()) << i;
        }
    }
    EXPECT_EQ(natives, 429);
    EXPECT_EQ(compiled, 630);
    EXPECT_EQ(unbound, 46);

    // The block is parsed once per core.
    EXPECT_EQ(loadCoreLibrary(&core->loader()).pool, pool);
    // The library's packages are the core's versioned ones.
    EXPECT_TRUE(core->isVersionedURI(core->internStringLatin1("glimt.utils")));
    EXPECT_FALSE(core->isVersionedURI(core->internStringLatin1("glimt.display")));
}

TEST_F(CoreLibraryTest, FirstToplevelIsBootstrappedOverTheBuiltinPool)
{
    ToplevelTables& tables = toplevel->tables();
    EXPECT_EQ(tables.objectInstances->traits()->qualifiedName.name, "Object");
    EXPECT_EQ(tables.classInstances->traits()->qualifiedName.name, "Class");
    EXPECT_EQ(tables.objectClass->instanceTable(), tables.objectInstances.get());
    // The entry point is the last script, the top level of the library.
    ASSERT_NE(toplevel->entryPoint(), nullptr);
    EXPECT_EQ(toplevel->entryPoint()->method()->methodIndex(), int32_t(corelib::methodIndex_Builtin_script_init));
    EXPECT_EQ(tables.scripts.scripts.size(), pool->scripts.size());
    EXPECT_EQ(AvmCore::threadToplevel(), static_cast<Toplevel*>(toplevel));
    // Object's and Class's class objects and the top level's global object, wired by hand.
    ToplevelTables::Objects& objects = tables.objects;
    ASSERT_NE(objects.objectClass, nullptr);
    ASSERT_NE(objects.global, nullptr);
    EXPECT_EQ(objects.objectClass->traits(), tables.objectClass->traits());
    EXPECT_EQ(objects.global->getDelegate(), objects.objectClass->prototypePtr());
    EXPECT_EQ(toplevel->builtinClass(BuiltinClassId::Object), objects.objectClass);
}

TEST_F(CoreLibraryTest, BuiltNativesAreReachedThroughTheBinding)
{
    // Math.abs and Math.max through their argument thunks, on the toplevel's Math class.
    MethodInfo* abs = method("Math$", "abs");
    ASSERT_TRUE(abs && abs->nativeRecord());
    MethodEnv absEnv(abs, toplevel, nullptr);
    Atom math = reinterpret_cast<Atom>(toplevel->mathClass());
    Atom absArgs[] = { math, doubleArgument(-2.5) };
    EXPECT_EQ(castProc<NativeNumberMethodProc>(abs->nativeRecord()->thunk)(&absEnv, 1, absArgs), 2.5);

    MethodInfo* max = method("Math$", "max");
    ASSERT_TRUE(max && max->nativeRecord());
    MethodEnv maxEnv(max, toplevel, nullptr);
    Atom maxArgs[] = { math, doubleArgument(1), doubleArgument(7), AvmCore::intToAtom(9), AvmCore::intToAtom(3) };
    EXPECT_EQ(castProc<NativeNumberMethodProc>(max->nativeRecord()->thunk)(&maxEnv, 4, maxArgs), 9);
    // Missing arguments take their declared defaults.
    EXPECT_EQ(castProc<NativeNumberMethodProc>(max->nativeRecord()->thunk)(&maxEnv, 0, maxArgs), -INFINITY);

    // Number's toFixed body over the formatting native, and the prototype's over an int.
    MethodInfo* toFixed = pool->methods[corelib::methodIndex_Number_GS3_toFixed].get();
    MethodEnv toFixedEnv(toFixed, toplevel, nullptr);
    auto gs3ToFixed = reinterpret_cast<String* (*)(double, Atom, MethodEnv*)>(toFixed->compiledEntry());
    EXPECT_EQ(utf8(gs3ToFixed(3.14159, AvmCore::intToAtom(2), &toFixedEnv)), "3.14");
    MethodInfo* prototypeToFixed = pool->methods[corelib::methodIndex_int_closure_toFixed].get();
    auto closureToFixed = reinterpret_cast<String* (*)(Atom, Atom, MethodEnv*)>(prototypeToFixed->compiledEntry());
    EXPECT_EQ(utf8(closureToFixed(AvmCore::intToAtom(7), AvmCore::intToAtom(1), &toFixedEnv)), "7.0");

    // String.indexOf's omitted search string is its declared default, made from the pool.
    MethodInfo* indexOf = method("String", "indexOf");
    ASSERT_TRUE(indexOf && indexOf->nativeRecord());
    MethodEnv indexOfEnv(indexOf, toplevel, nullptr);
    Atom indexOfArgs[] = { reinterpret_cast<Atom>(core->newStringLatin1("x undefined")) };
    EXPECT_EQ(indexOf->nativeRecord()->thunk(&indexOfEnv, 0, indexOfArgs), Atom(2));

    // The formatting native raises its RangeError through the toplevel's error classes.
    ErrorObject* error = raised([&] { gs3ToFixed(1, AvmCore::intToAtom(25), &toFixedEnv); });
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorId(), 1002);
}

TEST_F(CoreLibraryTest, GlobalFunctionsAnswerThroughTheirBinding)
{
    // A native of the global functions, through its thunk.
    MethodInfo* parseInt = nullptr;
    for (const auto& m : pool->methods) {
        if (m->nameIndex && pool->stringAt(m->nameIndex) == "parseInt" && m->nativeRecord())
            parseInt = m.get();
    }
    ASSERT_TRUE(parseInt && parseInt->nativeRecord());
    MethodEnv parseIntEnv(parseInt, toplevel, nullptr);
    Atom parseIntArgs[] = { nullObjectAtom, reinterpret_cast<Atom>(core->newStringLatin1("12")), 16 };
    // parseInt answers a Number: its thunk is called through its own type.
    auto parseIntThunk = reinterpret_cast<double (*)(MethodEnv*, int32_t, Atom*)>(parseInt->nativeRecord()->thunk);
    double parsed = 0;
    ErrorObject* error = raised([&] { parsed = parseIntThunk(&parseIntEnv, 2, parseIntArgs); });
    ASSERT_EQ(error, nullptr);
    EXPECT_EQ(parsed, 18);

    // Boolean's prototype functions need the classes the library's initializers make; the
    // runner's program WrappersAndJson calls them from a script.
}

TEST_F(CoreLibraryTest, NotImplementedNamesWhatIsMissing)
{
    // Every method of the library is built; what a later part of the system adds raises
    // error 1001 naming itself through the same thrower.
    ErrorObject* error = raised([&] { throwNotImplemented("Example.method"); });
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorId(), kNotImplementedError);
    std::string message = utf8(core->atomToString(error->message()));
    EXPECT_NE(message.find("Error #1001"), std::string::npos) << message;
    EXPECT_NE(message.find("Example.method"), std::string::npos) << message;
}

TEST_F(CoreLibraryTest, ThrowErrorReplacesPlaceholdersThroughItsClosure)
{
    // The replacer closure on its own: bound to the Array of throwError's rest arguments, it
    // turns a match of %1 to %6 into the argument and anything else into nothing.
    auto* arrays = static_cast<ArrayClass*>(toplevel->builtinClass(BuiltinClassId::Array));
    ASSERT_NE(arrays, nullptr);
    Atom values[] = { AvmCore::intToAtom(7), core->newStringLatin1("x")->toAtom() };
    ArrayObject* rest = arrays->newArrayOf(values, 2);
    MethodEnv replacerEnv(pool->methods[corelib::methodIndex_Error_closure_replaceArgument].get(), toplevel, nullptr);
    struct Case {
        const char* match;
        Atom receiver;
        const char* expected;
    };
    const Case cases[] = {
        { "%1", rest->toAtom(), "7" },
        { "%2", rest->toAtom(), "x" },
        { "%3", rest->toAtom(), "" },
        { "%0", rest->toAtom(), "" },
        { "%7", rest->toAtom(), "" },
        { "%1", undefinedAtom, "" },
    };
    for (const Case& c : cases) {
        Atom match[3] = { core->newStringLatin1(c.match)->toAtom(), AvmCore::intToAtom(0),
            core->newStringLatin1("text")->toAtom() };
        String* replaced = nullptr;
        ErrorObject* error = raised([&] { replaced = corelib::Error_closure_replaceArgument(c.receiver, match, 3, &replacerEnv); });
        ASSERT_EQ(error, nullptr) << c.match;
        EXPECT_EQ(utf8(replaced), c.expected) << c.match;
    }

    // Error.throwError with a debugger attached: the message's placeholders filled from the
    // rest arguments, the unmatched ones gone.
    auto* errorClass = static_cast<ErrorClass*>(toplevel->builtinClass(BuiltinClassId::Error));
    ClassClosure* rangeError = toplevel->builtinClass(BuiltinClassId::RangeError);
    ASSERT_TRUE(errorClass && rangeError);
    MethodEnv throwEnv(pool->methods[corelib::methodIndex_Error_static_throwError].get(), toplevel, nullptr);
    Atom arguments[] = { AvmCore::intToAtom(7), AvmCore::intToAtom(3) };
    ErrorObject* error
        = raised([&] { corelib::Error_static_throwError(errorClass, rangeError, 1125, arguments, 2, &throwEnv); });
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorId(), 1125);
    EXPECT_EQ(utf8(core->atomToString(error->message())), "Error #1125: The index 7 is out of range 3.");
    error = raised([&] { corelib::Error_static_throwError(errorClass, rangeError, 1125, arguments, 1, &throwEnv); });
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(utf8(core->atomToString(error->message())), "Error #1125: The index 7 is out of range .");
}

TEST_F(CoreLibraryTest, EntryPointRunsThroughTheExecutionManager)
{
    // Entering the top level's initializer through its environment's invoker reaches its
    // compiled body, which runs to its end: the describeType templates are XML elements and
    // the last slot written holds the player's flags.
    ScriptObject* global = toplevel->tables().objects.global;
    Atom argv[1] = { global->toAtom() };
    MethodEnv* entry = toplevel->entryPoint();
    ErrorObject* error = raised([&] { entry->invoke(0, argv); });
    ASSERT_EQ(error, nullptr) << utf8(core->atomToString(error->message()));
    Atom flags = global->getSlotAtom(global->traits()->findAnyNamespace("GLIMT10_FLAGS").index());
    EXPECT_EQ(core->atomToNumber(flags), 1535);
    Atom type = global->getSlotAtom(global->traits()->findAnyNamespace("typeXml").index());
    XMLObject* xml = atomToXML(type);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(utf8(xml->toXMLString()), "<type/>");
}

TEST_F(CoreLibraryTest, NativeClassRecordsMakeScriptClassObjects)
{
    // Date's class object over dispatch tables of its class and instance types, made by the
    // procedure its native class record names. The tables stay unresolved: the class object
    // only records them.
    Traits* classTraits = pool->classes[corelib::classIndex_Date];
    Traits* instanceTraits = pool->instances[corelib::classIndex_Date];
    ToplevelTables& tables = toplevel->tables();
    VTable instances(instanceTraits, tables.objectInstances.get(), toplevel);
    VTable classTable(classTraits, tables.classInstances.get(), toplevel);
    classTable.setInstanceTable(&instances);

    const NativeClassRecord* record = corelib::nativeClasses;
    while (record->classId != -1 && record->classId != int32_t(corelib::classIndex_Date))
        ++record;
    ASSERT_EQ(record->classId, int32_t(corelib::classIndex_Date));
    EXPECT_EQ(classTraits->createClassClosure, record->createClassClosure);
    ClassClosure* date = record->createClassClosure(&classTable);
    ASSERT_NE(date, nullptr);
    EXPECT_NE(dynamic_cast<DateClass*>(date), nullptr);
    EXPECT_EQ(date->traits(), classTraits);
    EXPECT_EQ(date->vtable(), &classTable);
    // Its natives are reached through the binding.
    MethodInfo* parse = method("Date$", "parse");
    ASSERT_TRUE(parse && parse->nativeRecord());
    MethodEnv parseEnv(parse, toplevel, nullptr);
    Atom parseArgs[] = { reinterpret_cast<Atom>(date),
        core->newStringLatin1("Tue Jan 2 00:00:00 2001 UTC")->toAtom() };
    EXPECT_EQ(castProc<NativeNumberMethodProc>(parse->nativeRecord()->thunk)(&parseEnv, 1, parseArgs), 978393600000.0);
}

} // namespace
} // namespace pondrak::test
