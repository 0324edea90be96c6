#include "LoaderFixture.h"

#include "vm/core/MethodInfo.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/loading/ToplevelBootstrap.h"
#include "vm/exec/types/VTable.h"

namespace pondrak::test {
namespace {

void compiledStub()
{
}

// The base block stands in for the core library: the first block a core parses, with
// Object and Class.
TEST(Bootstrap, ObjectAndClassAreWiredByHand)
{
    auto library = makeTestBlock("Base", 1);
    compileAllMethods(*library, compiledStub, 21);
    LoaderCore core;
    CompiledAbcBinder binder(&core, nullptr, &library->descriptor, 0, 0);
    PoolObject* builtin = binder.parseLibrary(core.builtinDomain());

    ToplevelTables tables;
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

TEST(Bootstrap, LaterBlocksGetScriptEnvironmentsOnTheSameObjectTable)
{
    auto library = makeTestBlock("Base", 1);
    auto app = makeTestBlock("Dispatch", 2);
    LoaderCore core;
    PoolObject* builtin = loadThroughStub(core, *library, core.builtinDomain()).pool;
    ASSERT_NE(builtin, nullptr);
    ToplevelTables tables;
    ASSERT_FALSE(bootstrapToplevel(&core, builtin, nullptr, tables).has_value());

    AbcLoadResult loaded = loadThroughStub(core, *app, core.builtinDomain());
    ASSERT_FALSE(loaded.fault.has_value());
    AbcEnv appEnv(loaded.pool, nullptr);
    ScriptEnvironments scripts;
    ASSERT_FALSE(prepareActionPool(&appEnv, tables.objectInstances.get(), nullptr, scripts).has_value());
    ASSERT_EQ(scripts.scripts.size(), loaded.pool->scripts.size());
    EXPECT_EQ(scripts.entryPoint, scripts.scripts.front());
    EXPECT_EQ(scripts.entryPoint->method(), loaded.pool->scripts.back()->init);
    EXPECT_EQ(scripts.tables.front()->base(), tables.objectInstances.get());
}

} // namespace
} // namespace pondrak::test
