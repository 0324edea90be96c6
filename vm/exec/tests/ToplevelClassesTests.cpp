/*
 * Bootstraps a toplevel over a small base block and checks the resulting class objects,
 * prototypes, scopes and class lookup. The fixture loads the block, bootstraps without running
 * initializers and keeps a copy of the object pointers for its tests. The initialization tests use
 * RecordingBootstrap instead, which swaps the methods' invokers for one that logs names to
 * s_events. In both, the methods get code first, then the block is loaded, and the bootstrap comes
 * last. The event list is shared by these tests and has to be cleared before each use.
 */
#include "LoaderFixture.h"
#include "tests/support/EnteredCore.h"

#include "tests/support/CoreFixture.h"
#include "vm/core/BuiltinClassTable.h"
#include "vm/core/BuiltinTraits.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/ScopeChain.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/execution/ScriptEnv.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/loading/Domain.h"
#include "vm/exec/loading/ToplevelBootstrap.h"
#include "vm/core/VTable.h"

#include <optional>

namespace pondrak::test {
namespace {

// An empty body is enough: the tests either run no initializer or replace the invokers before the
// bootstrap.
void classesCompiledStub()
{
}

// The UTF-8 copy lives only in this function, so its bytes are moved into a std::string before it
// goes. Passing the length keeps embedded zero characters.
std::string text(String* string)
{
    StackUTF8String copy(string);
    return std::string(copy.c_str(), size_t(copy.length()));
}

// A toplevel over the base block, which stands in for the core library: its Object and Class
// get class objects, its entry point a global object. No initializer runs.
class ToplevelClassesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        compileAllMethods(*library, classesCompiledStub, 21);
        builtin = loadThroughStub(loader, *library, loader.builtinDomain()).pool;
        // A fatal failure in SetUp makes the framework skip the test body, so the tests can use
        // the pool without checking it again.
        ASSERT_NE(builtin, nullptr);
        toplevel = std::make_unique<Toplevel>(world.core);
        // Fills tables and answers a fault only on failure, so an empty optional means success.
        ASSERT_FALSE(bootstrapToplevel(&loader, builtin, toplevel.get(), tables, nullptr, BuiltinInitialization::None)
                         .has_value());
        // Copied after the bootstrap, which is what fills the pointers.
        objects = tables.objects;
    }
    // Releases the toplevel before the other members. Left to reverse declaration order, tables
    // would be destroyed while the toplevel still existed.
    void TearDown() override { toplevel.reset(); }

    ScriptObject* objectPrototype() const { return objects.objectClass->prototypePtr(); }
    ScriptObject* classPrototype() const { return objects.classClass->prototypePtr(); }

    // Declared first and so destroyed last: the core outlives the loader, the tables and the
    // toplevel that use it.
    EnteredCore<testing::TestAvmCore> world;
    std::unique_ptr<TestBlock> library = makeTestBlock("Base", 1);
    LoaderCore loader;
    PoolObject* builtin { nullptr };
    std::unique_ptr<Toplevel> toplevel;
    ToplevelTables tables;
    ToplevelTables::Objects objects;
};

TEST_F(ToplevelClassesTest, ObjectAndClassAreClassObjectsOverTheirTables)
{
    ASSERT_NE(objects.objectClass, nullptr);
    ASSERT_NE(objects.classClass, nullptr);
    // Each class object sits on the class table that the bootstrap built, and describes its
    // instances by the loader's type.
    EXPECT_EQ(objects.objectClass->vtable(), tables.objectClass.get());
    EXPECT_EQ(objects.classClass->vtable(), tables.classClass.get());
    EXPECT_EQ(objects.objectClass->instanceTraits(), loader.objectType);
    EXPECT_EQ(objects.classClass->instanceTraits(), loader.classType);
    EXPECT_EQ(text(objects.objectClass->formatObjectString()), "[class Object]");
    EXPECT_EQ(text(objects.classClass->formatObjectString()), "[class Class]");

    // The toplevel answers both from its class table.
    EXPECT_EQ(toplevel->builtinClass(BuiltinClassId::Object), objects.objectClass);
    EXPECT_EQ(toplevel->builtinClass(BuiltinClassId::Class), objects.classClass);
    EXPECT_EQ(Toplevel::prototypeOf(objects.objectClass), objectPrototype());
}

TEST_F(ToplevelClassesTest, PrototypeChainsEndAtObjectsPrototype)
{
    ASSERT_NE(objectPrototype(), nullptr);
    ASSERT_NE(classPrototype(), nullptr);
    // Object's prototype has no delegate, which ends every lookup along a chain; Class's prototype
    // is one step above that end.
    EXPECT_EQ(objectPrototype()->getDelegate(), nullptr);
    EXPECT_EQ(classPrototype()->getDelegate(), objectPrototype());
    // Class objects are instances of Class.
    EXPECT_EQ(objects.objectClass->getDelegate(), classPrototype());
    EXPECT_EQ(objects.classClass->getDelegate(), classPrototype());
    ASSERT_NE(objects.global, nullptr);
    EXPECT_EQ(objects.global->getDelegate(), objectPrototype());
    // The entry point is the last script of the block, so the global has that script's type.
    EXPECT_EQ(objects.global->traits(), builtin->scripts.back());

    // Each prototype names its class as its constructor, hidden from enumeration.
    Atom constructor = world.core->strings().constructor->toAtom();
    for (ClassClosure* cls : { objects.objectClass, objects.classClass }) {
        ScriptObject* prototype = cls->prototypePtr();
        EXPECT_EQ(prototype->getAtomProperty(constructor), cls->toAtom());
        EXPECT_FALSE(prototype->getAtomPropertyIsEnumerable(constructor));
        // Index 0 asks for the first enumerable name and the answer 0 means there is none, so the
        // hidden constructor is the only thing the bootstrap may have put there.
        EXPECT_EQ(prototype->nextNameIndex(0), 0);
    }
    // Instances of Object made through the class find the prototype.
    ScriptObject* made = objects.objectClass->newInstance();
    EXPECT_EQ(made->getDelegate(), objectPrototype());
    EXPECT_EQ(made->traits(), loader.objectType);
}

TEST_F(ToplevelClassesTest, TheGlobalAndTheClassObjectsFillTheScopes)
{
    Atom global = objects.global->toAtom();
    struct Case {
        ScopeChain* scope;
        std::vector<Atom> values;
    };
    // A class object's scope holds the global and the class objects of its bases; the scope for
    // its instances adds the class itself. Class extends Object, so its instance scope has three
    // values: the global, Object and Class.
    const Case cases[] = {
        { tables.objectClassScope.get(), { global } },
        { tables.objectScope.get(), { global, objects.objectClass->toAtom() } },
        { tables.classClassScope.get(), { global, objects.objectClass->toAtom() } },
        { tables.classScope.get(), { global, objects.objectClass->toAtom(), objects.classClass->toAtom() } },
    };
    for (const Case& c : cases) {
        // Stops on a size mismatch, because the loop below indexes the expected values by the
        // chain's size.
        ASSERT_EQ(c.scope->size(), int32_t(c.values.size()));
        for (int32_t i = 0; i < c.scope->size(); ++i)
            EXPECT_EQ(c.scope->value(i), c.values[size_t(i)]) << i;
    }
    // The entry point owns the global without having run.
    ScriptEnv* entry = tables.scripts.entryPoint->asScriptEnv();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->global(), objects.global);
    EXPECT_EQ(objects.builtinClasses->env(), tables.scripts.entryPoint);
}

TEST_F(ToplevelClassesTest, BuiltinClassesResolveThroughTheDefiningScriptsGlobal)
{
    // What the entry point's initializer does for Shape: make its class object in Object's
    // scope and bind it in the global.
    const uint32_t shapeIndex = 4;
    // Instance types and class types share one index, so 4 finds Shape in both lists, and the same
    // number serves as its BuiltinClassId further down.
    Traits* shapeType = builtin->instances[shapeIndex];
    ASSERT_EQ(shapeType->qualifiedName.name, "Shape");
    // Shape's instance table builds on Object's instance table, while its class table builds on
    // Class's, since the class object is itself an instance of Class.
    VTable shapes(shapeType, tables.objectInstances.get(), toplevel.get());
    VTable shapeClassTable(builtin->classes[shapeIndex], tables.classInstances.get(), toplevel.get());
    // The instance table and the scope are set before the class object is made, so that it is
    // created over a complete class table.
    shapeClassTable.setInstanceTable(&shapes);
    shapeClassTable.setScope(tables.objectScope.get());
    ClassClosure* shapeClass = ClassClosure::createClassClosure(&shapeClassTable);
    EXPECT_EQ(shapeClass->createInstanceProc(), &ClassClosure::createScriptObjectProc);
    EXPECT_EQ(shapeClass->prototypePtr()->getDelegate(), objectPrototype());

    Binding binding = objects.global->traits()->findBinding(shapeType->qualifiedName);
    ASSERT_EQ(binding.kind(), BindingKind::Const);
    // Writes through the slot index taken from the binding, which puts the class object where a
    // later lookup by name will find it.
    objects.global->coerceAndSetSlotAtom(binding.index(), shapeClass->toAtom());

    BuiltinClassId shapeId = BuiltinClassId(shapeIndex);
    // lookup only reports classes already registered, so it answers null here. getClass finds
    // Shape through the global and registers it, after which lookup and the toplevel give the same
    // object.
    EXPECT_EQ(objects.builtinClasses->lookup(shapeId), nullptr);
    EXPECT_EQ(objects.builtinClasses->getClass(shapeId), shapeClass);
    EXPECT_EQ(objects.builtinClasses->lookup(shapeId), shapeClass);
    EXPECT_EQ(toplevel->builtinClass(shapeId), shapeClass);
    // Object was registered by the bootstrap itself, and bound into the global.
    ClassClosure* objectClass = objects.builtinClasses->lookup(BuiltinClassId::Object);
    ASSERT_NE(objectClass, nullptr);
    EXPECT_EQ(resolveBuiltinClass(tables.scripts.entryPoint, BuiltinClassId::Object), objectClass);
}

TEST_F(ToplevelClassesTest, BuiltinTypesComeFromTheBuiltinBlock)
{
    BuiltinTraits traits;
    fillBuiltinTraits(traits, &loader, builtin);
    EXPECT_EQ(traits.objectTraits, loader.objectType);
    EXPECT_EQ(traits.classTraits, loader.classType);
    EXPECT_EQ(traits.numberTraits, loader.numberType);
    // The class types must be those of the tables the bootstrap made, not second copies.
    EXPECT_EQ(traits.objectClassTraits, tables.objectClass->traits());
    EXPECT_EQ(traits.classClassTraits, tables.classClass->traits());
    EXPECT_EQ(traits.numberClassTraits, builtin->classes[2]);
    EXPECT_EQ(traits.voidTraits, loader.voidType());
    ASSERT_NE(traits.nullTraits, nullptr);
    EXPECT_EQ(traits.nullTraits->builtinType(), BUILTIN_null);
    EXPECT_EQ(traits.nullTraits->qualifiedName.name, "null");
    // The block defines no String, Array or XML.
    EXPECT_EQ(traits.stringTraits, nullptr);
    EXPECT_EQ(traits.arrayTraits, nullptr);
    EXPECT_EQ(traits.xmlTraits, nullptr);
    // Goes from a type number to its traits and back, which would expose an entry stored under the
    // wrong number.
    for (uint8_t type : { BUILTIN_object, BUILTIN_class, BUILTIN_number, BUILTIN_null, BUILTIN_void })
        EXPECT_EQ(traits.forBuiltinType(type)->builtinType(), type) << int(type);
    // The untyped * has no traits, and null stands for it.
    EXPECT_EQ(traits.forBuiltinType(BUILTIN_any), nullptr);
}

// The initializers that ran, in order, by name.
std::vector<std::string> s_events;

// Logs the method's name instead of running its body, so a run initializer leaves an event but has
// no effect on the global.
Atom recordingInvoker(MethodEnv* env, int32_t, Atom*)
{
    s_events.push_back(env->method()->buildName());
    return undefinedAtom;
}

// A toplevel bootstrapped over the base block whose methods all run the recording invoker.
struct RecordingBootstrap {
    explicit RecordingBootstrap(BuiltinInitialization initialization, bool verifyOnly = false)
    {
        compileAllMethods(*library, classesCompiledStub, 21);
        loader.verifyOnly = verifyOnly;
        builtin = loadThroughStub(loader, *library, loader.builtinDomain()).pool;
        // Leaves fault empty, just as success does, so a test must check builtin before it looks
        // at fault.
        if (!builtin)
            return;
        // Done between loading and the bootstrap; any later, and the initializers would already
        // have run with their old invokers.
        for (auto& method : builtin->methods)
            method->setInvoker(recordingInvoker);
        // The list is a global that outlives this object, so names from an earlier bootstrap must
        // go first.
        s_events.clear();
        fault = bootstrapToplevel(&loader, builtin, &toplevel, tables, nullptr, initialization);
    }

    EnteredCore<testing::TestAvmCore> world;
    std::unique_ptr<TestBlock> library = makeTestBlock("Base", 1);
    LoaderCore loader;
    PoolObject* builtin { nullptr };
    // Built from world.core, which requires world to be declared above it.
    Toplevel toplevel { world.core };
    ToplevelTables tables;
    std::optional<AbcFault> fault;
};

// Object's and Class's class initializers, then the entry point's, each once; nothing in
// verify-only mode.
TEST(ToplevelInitialization, InitializersRunInOrderOrLateOrNotAtAll)
{
    struct Case {
        BuiltinInitialization initialization;
        bool verifyOnly;
        std::vector<std::string> events;
    };
    // Run and Late give the same order here, None runs nothing, and verify-only wins over Run.
    const Case cases[] = {
        { BuiltinInitialization::Run, false, { "Object$cinit", "Class$cinit", "global$init" } },
        { BuiltinInitialization::Late, false, { "Object$cinit", "Class$cinit", "global$init" } },
        { BuiltinInitialization::None, false, {} },
        { BuiltinInitialization::Run, true, {} },
    };
    for (const Case& c : cases) {
        // Each case gets its own core, loader and block, so that a class initialized in one case
        // cannot count as done in the next.
        RecordingBootstrap world(c.initialization, c.verifyOnly);
        ASSERT_NE(world.builtin, nullptr);
        ASSERT_FALSE(world.fault.has_value());
        EXPECT_EQ(s_events, c.events) << int(c.initialization);
        // The block has no Error class to make; the table answers none for it.
        EXPECT_EQ(world.tables.objects.builtinClasses->getClass(BuiltinClassId::Error), nullptr);
    }
}

// A class whose defining script has not run yet: asking for it runs the script's initializer,
// once, however often the class is asked for.
TEST(ToplevelInitialization, AskingForAClassRunsItsScriptOnce)
{
    RecordingBootstrap world(BuiltinInitialization::None);
    ASSERT_NE(world.builtin, nullptr);
    ASSERT_FALSE(world.fault.has_value());
    ToplevelTables& tables = world.tables;
    // A script without a global counts as not yet run, so taking the global away makes the next
    // class request run it.
    tables.scripts.entryPoint->asScriptEnv()->setGlobal(nullptr);

    s_events.clear();
    const auto shapeId = BuiltinClassId(4);
    // The recording initializer binds nothing, so the class stays unresolved.
    EXPECT_EQ(tables.objects.builtinClasses->getClass(shapeId), nullptr);
    // The first request gave the script a global again, so this one finds it already run and adds
    // no second event.
    EXPECT_EQ(tables.objects.builtinClasses->getClass(shapeId), nullptr);
    EXPECT_EQ(s_events, std::vector<std::string> { "global$init" });
    ScriptObject* global = tables.scripts.entryPoint->asScriptEnv()->global();
    // The request has made a new global, and the line below checks that it delegates to Object's
    // prototype as the bootstrapped one does.
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->getDelegate(), tables.objects.objectClass->prototypePtr());
}

} // namespace
} // namespace pondrak::test
