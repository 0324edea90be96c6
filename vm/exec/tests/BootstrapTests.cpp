/*
 * Bootstraps a core from the base block and checks that the tables, scopes and method environments
 * made for Object and Class refer to one another as they should, then loads a second block on top.
 * The order is fixed: parse the library, bootstrap the toplevel, then prepare a later block's
 * scripts over Object's instance table, and register script environments with the domain manager
 * before looking them up by name. The fixture repeats the first two steps for its tests, which
 * load the second block once into the builtin domain and once into a child domain.
 */
#include "LoaderFixture.h"

#include "vm/core/MethodInfo.h"
#include "vm/core/ScopeChain.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/loading/Domain.h"
#include "vm/exec/loading/ToplevelBootstrap.h"
#include "vm/core/VTable.h"

namespace pondrak::test {
namespace {

// An empty body to serve as the compiled code of the library's methods. The test compares method
// environments and flags and does not call through them itself.
void compiledStub()
{
}

// The base block stands in for the core library: the first block a core parses, with
// Object and Class.
TEST(Bootstrap, ObjectAndClassAreWiredByHand)
{
    auto library = makeTestBlock("Base", 1);
    // The stubs go into the block before the binder is given its descriptor. The entry point
    // checked at the end is method 20, so a count of 21 just reaches it.
    compileAllMethods(*library, compiledStub, 21);
    LoaderCore core;
    CompiledAbcBinder binder(&core, nullptr, &library->descriptor, 0, 0);
    PoolObject* builtin = binder.parseLibrary(core.builtinDomain());

    ToplevelTables tables;
    // The result is an optional fault, so an empty one means success. The checks below dereference
    // the tables it fills, hence the fatal assertion.
    ASSERT_FALSE(bootstrapToplevel(&core, builtin, nullptr, tables).has_value());
    EXPECT_EQ(tables.objectInstances->traits(), core.objectType);
    EXPECT_EQ(tables.objectInstances->base(), nullptr);
    EXPECT_EQ(tables.classInstances->traits(), core.classType);
    EXPECT_EQ(tables.classInstances->base(), tables.objectInstances.get());
    // Both class objects are instances of Class, and make instances of their own types.
    EXPECT_EQ(tables.objectClass->base(), tables.classInstances.get());
    EXPECT_EQ(tables.objectClass->instanceTable(), tables.objectInstances.get());
    EXPECT_EQ(tables.classClass->base(), tables.classInstances.get());
    EXPECT_EQ(tables.classClass->instanceTable(), tables.classInstances.get());
    EXPECT_EQ(tables.objectClass->traits()->qualifiedName.name, "Object$");
    for (VTable* table : { tables.objectInstances.get(), tables.classInstances.get(), tables.objectClass.get(),
             tables.classClass.get() })
        EXPECT_TRUE(table->isResolved());
    // Scopes: the script, then Object's class object, then Class's.
    EXPECT_EQ(tables.objectClass->scope()->size(), 1);
    EXPECT_EQ(tables.objectClass->scope()->scopeTypes()->entry(0).traits, builtin->scripts.back());
    // A class object's own scope stops short of itself, while the scope of its instances has it as
    // the innermost entry: sizes 1 and 2 for Object, 2 and 3 for Class.
    EXPECT_EQ(tables.objectInstances->scope()->size(), 2);
    EXPECT_EQ(tables.objectInstances->scope()->scopeTypes()->entry(1).traits, tables.objectClass->traits());
    EXPECT_EQ(tables.classClass->scope()->size(), 2);
    const ScopeTypeChain* classScope = tables.classInstances->scope()->scopeTypes();
    ASSERT_EQ(classScope->size(), 3);
    EXPECT_EQ(classScope->entry(2).traits, tables.classClass->traits());
    EXPECT_EQ(classScope->owner(), core.classType);

    // Initializers: Object's constructor and class initializer, entered once in the block.
    EXPECT_EQ(tables.objectInstances->init()->method(), builtin->methods[0].get());
    EXPECT_EQ(tables.objectClass->init()->method(), builtin->methods[1].get());
    EXPECT_EQ(tables.abcEnv->methodEnv(1), tables.objectClass->init());

    // The entry point is the block's last script, on Object's instance table.
    ASSERT_NE(tables.scripts.entryPoint, nullptr);
    EXPECT_EQ(tables.scripts.entryPoint->method(), builtin->scripts.back()->init);
    EXPECT_EQ(tables.scripts.tables[0]->base(), tables.objectInstances.get());
    EXPECT_EQ(tables.abcEnv->methodEnv(20), tables.scripts.entryPoint);
    EXPECT_TRUE(tables.scripts.entryPoint->method()->hasFlag(methodflag::kCompiled));
}

// A toplevel over the base block, with the dispatch block at hand.
class BootstrappedTest : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so the tests can use the
    // pool and the tables without checking them again.
    void SetUp() override
    {
        builtin = loadThroughStub(core, *library, core.builtinDomain()).pool;
        ASSERT_NE(builtin, nullptr);
        ASSERT_FALSE(bootstrapToplevel(&core, builtin, nullptr, tables).has_value());
    }

    // Members are destroyed in reverse order: the tables go first, then the core, and the blocks
    // last, after what was loaded from them.
    std::unique_ptr<TestBlock> library = makeTestBlock("Base", 1);
    std::unique_ptr<TestBlock> app = makeTestBlock("Dispatch", 2);
    LoaderCore core;
    PoolObject* builtin { nullptr };
    ToplevelTables tables;
};

TEST_F(BootstrappedTest, LaterBlocksGetScriptEnvironmentsOnTheSameObjectTable)
{

    AbcLoadResult loaded = loadThroughStub(core, *app, core.builtinDomain());
    ASSERT_FALSE(loaded.fault.has_value());
    AbcEnv appEnv(loaded.pool, nullptr);
    ScriptEnvironments scripts;
    ASSERT_FALSE(prepareActionPool(&appEnv, tables.objectInstances.get(), nullptr, scripts).has_value());
    ASSERT_EQ(scripts.scripts.size(), loaded.pool->scripts.size());
    // The first environment belongs to the block's last script, so an index into these
    // environments is not an index into the pool's scripts.
    EXPECT_EQ(scripts.entryPoint, scripts.scripts.front());
    EXPECT_EQ(scripts.entryPoint->method(), loaded.pool->scripts.back()->init);
    EXPECT_EQ(scripts.tables.front()->base(), tables.objectInstances.get());
}

TEST_F(BootstrappedTest, ScriptEnvironmentsAreFoundThroughTheDomainEnvironments)
{
    DomainEnv builtinEnv(core.builtinDomain(), nullptr, nullptr);
    tables.abcEnv->setDomainEnv(&builtinEnv);
    core.domainMgr().registerScriptEnvs(tables.abcEnv.get(), tables.scripts.scripts);

    Domain* child = core.newDomain(core.builtinDomain());
    AbcLoadResult loaded = loadThroughStub(core, *app, child);
    ASSERT_FALSE(loaded.fault.has_value());
    // The second argument links the child to the builtin environment. The lookup of Shape below
    // climbs this link.
    DomainEnv childEnv(child, &builtinEnv, nullptr);
    AbcEnv appEnv(loaded.pool, nullptr);
    appEnv.setDomainEnv(&childEnv);
    ScriptEnvironments scripts;
    ASSERT_FALSE(prepareActionPool(&appEnv, tables.objectInstances.get(), nullptr, scripts).has_value());
    core.domainMgr().registerScriptEnvs(&appEnv, scripts.scripts);

    // A name of the child block: its own script.
    EXPECT_EQ(core.domainMgr().findScriptEnv(&appEnv, { "Wide", {} }), scripts.entryPoint);
    // A name of the base domain: the builtin script, found up the chain and remembered.
    EXPECT_EQ(childEnv.scriptEnvs.count(tables.scripts.entryPoint->method()), 0u);
    // The lookup itself adds the entry to the child's map, so the zero count has to be read before
    // it. The key is the script initializer's method, not the name asked for.
    EXPECT_EQ(core.domainMgr().findScriptEnv(&appEnv, { "Shape", {} }), tables.scripts.entryPoint);
    EXPECT_EQ(childEnv.scriptEnvs.at(tables.scripts.entryPoint->method()), tables.scripts.entryPoint);
    // A name that no domain in the chain defines gives null, not an error.
    EXPECT_EQ(core.domainMgr().findScriptEnv(&appEnv, { "Nothing", {} }), nullptr);
}

} // namespace
} // namespace pondrak::test
