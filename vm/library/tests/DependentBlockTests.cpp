// loadDependentAbcs: the blocks that a loaded block's descriptor depends on are loaded into the
// toplevel, a block's own dependencies before it, each once per core, and prepared to run there.

#include "vm/library/tests/LibraryTestCore.h"

#include "abc/vmlibrary_dependent_base.h"
#include "abc/vmlibrary_dependent_middle.h"
#include "abc/vmlibrary_dependent_top.h"
#include "tests/support/EnteredCore.h"
#include "vm/core/PoolObject.h"
#include "vm/exec/CompiledAbc.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/loading/Domain.h"
#include "vm/exec/types/TraitsResolver.h"

#include <gtest/gtest.h>

#include <memory>

namespace pondrak::test {
namespace {

class DependentBlockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        core = world.core;
        ASSERT_FALSE(core->initBuiltinPool().has_value());
        ASSERT_EQ(errorNumberOf(core, [&] { toplevel = core->initToplevel(BuiltinInitialization::Run); }), 0);
        ASSERT_NE(toplevel, nullptr);
        domainEnv = toplevel->tables().domainEnv.get();
    }

    // Loads the top block of the chain into the builtin domain and prepares it.
    void loadTop()
    {
        binder = std::make_unique<CompiledAbcBinder>(&core->loader(), nullptr, &vmlibrary_dependent_top::descriptor, 0, 0);
        const CompiledAbcDescriptor& top = vmlibrary_dependent_top::descriptor;
        AbcLoadResult loaded = parseAbcBlock(
            &core->loader(), top.abcData, size_t(top.abcLength), domainEnv->domain(), binder.get(), 0);
        ASSERT_FALSE(loaded.fault.has_value()) << loaded.fault->describe();
        std::optional<AbcFault> fault = resolveBlockTypes(loaded.pool);
        ASSERT_FALSE(fault.has_value()) << fault->describe();
        fault = toplevel->prepareBlock(loaded.pool, domainEnv, abcEnv, scripts);
        ASSERT_FALSE(fault.has_value()) << fault->describe();
    }

    EnteredCore<TestLibraryCore> world;
    TestLibraryCore* core { nullptr };
    LibraryToplevel* toplevel { nullptr };
    DomainEnv* domainEnv { nullptr };
    std::unique_ptr<CompiledAbcBinder> binder;
    std::unique_ptr<AbcEnv> abcEnv;
    ScriptEnvironments scripts;
};

TEST_F(DependentBlockTest, DependenciesLoadBeforeTheirDependentsOncePerCore)
{
    loadTop();
    LoaderCore& loader = core->loader();
    size_t before = loader.pools.size();
    EXPECT_EQ(loader.loadedPool(&vmlibrary_dependent_middle::descriptor), nullptr);
    ASSERT_FALSE(core->loadDependentAbcs(toplevel, domainEnv).has_value());
    // The middle block extends a class of the base block, which therefore comes first.
    PoolObject* middle = loader.loadedPool(&vmlibrary_dependent_middle::descriptor);
    PoolObject* base = loader.loadedPool(&vmlibrary_dependent_base::descriptor);
    ASSERT_NE(middle, nullptr);
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(loader.pools.size(), before + 2);
    EXPECT_EQ(loader.pools[before], base);
    EXPECT_EQ(loader.pools[before + 1], middle);
    // Their scripts run in the toplevel: the domain answers the script environment that defines
    // each class.
    for (PoolObject* pool : { middle, base }) {
        ASSERT_FALSE(pool->instances.empty());
        EXPECT_NE(loader.domainMgr().findScriptEnv(abcEnv.get(), pool->instances[0]->qualifiedName), nullptr);
    }
    // A second walk finds everything loaded.
    ASSERT_FALSE(core->loadDependentAbcs(toplevel, domainEnv).has_value());
    EXPECT_EQ(loader.pools.size(), before + 2);
}

} // namespace
} // namespace pondrak::test
