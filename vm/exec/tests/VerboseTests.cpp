/*
 * Captures the loader's console output and checks which messages each verbose flag brings out. The
 * fixture points the core's console at a writer that appends to a string, and the tests search
 * that string after loading a block or resolving method tables. Flags are set before loading,
 * because messages are printed while the work is done.
 */
#include "CapturedOutput.h"
#include "LoaderFixture.h"

#include "vm/core/PrintWriter.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/core/VTable.h"
#include "vm/exec/types/VTableResolution.h"

#include <string>

namespace pondrak::test {
namespace {

class VerboseTest : public ::testing::Test {
protected:
    void SetUp() override { core.console = &writer; }

    // Finds the text anywhere in the output, so a test does not depend on the messages around it.
    bool printed(const std::string& line) const { return output.text.find(line) != std::string::npos; }

    std::unique_ptr<TestBlock> base = makeTestBlock("Base", 1);
    std::unique_ptr<TestBlock> skipped = makeTestBlock("SkippedSlotId", 2);
    std::unique_ptr<TestBlock> overrideFinal = makeTestBlock("OverrideFinal", 3);
    CapturedOutput output;
    PrintWriter writer { nullptr, &output };
    // Declared after the writer and its output, so the core is destroyed first and its console
    // pointer stays valid throughout its life.
    LoaderCore core;
};

TEST_F(VerboseTest, NothingIsPrintedWithoutTheFlags)
{
    PoolObject* pool = loadThroughStub(core, *base, core.builtinDomain()).pool;
    ASSERT_NE(pool, nullptr);
    AbcEnv abcEnv(pool, nullptr);
    // Resolving a table is covered as well as loading, since both can print when the traits flag
    // is set.
    VTable table(pool->instances[4], nullptr, nullptr);
    resolveVTable(&table, &abcEnv);
    EXPECT_EQ(output.text, "");
}

TEST_F(VerboseTest, ParseOutputShowsTheVersion)
{
    core.verboseFlags = LoaderCore::kVerboseParse;
    ASSERT_FALSE(loadThroughStub(core, *base, core.builtinDomain()).fault.has_value());
    EXPECT_TRUE(printed("major=46 minor=16\n")) << output.text;
}

TEST_F(VerboseTest, TraitsOutputWarnsOfEmptyIdsSkippedSlotsAndSecondEnvironments)
{
    core.verboseFlags = LoaderCore::kVerboseTraits;
    AbcLoadResult result = loadThroughStub(core, *skipped, core.builtinDomain());
    ASSERT_FALSE(result.fault.has_value());
    PoolObject* pool = result.pool;
    EXPECT_TRUE(printed("Resolved Shape\n")) << output.text;
    EXPECT_TRUE(printed("WARNING: slot 3 on Circle not defined by compiler.  Using *\n")) << output.text;

    AbcEnv abcEnv(pool, nullptr);
    VTable object(core.objectType, nullptr, nullptr);
    // The base table is resolved before the one that builds on it.
    resolveVTable(&object, &abcEnv);
    VTable first(pool->instances[4], &object, nullptr);
    resolveVTable(&first, &abcEnv);
    // Shape's getter label has no setter: the setter's id stays empty.
    uint32_t setterId = pool->instances[4]->findBinding({ "label", {} }).index() + 1;
    // A setter's id follows its getter's, which is why the expected id is the getter's index plus
    // 1.
    EXPECT_TRUE(printed("WARNING: empty disp_id " + std::to_string(setterId) + " on Shape\n")) << output.text;
    // One table registers each method once; the message may appear only after a second table over
    // the same type is resolved.
    EXPECT_FALSE(printed("re-register"));
    VTable second(pool->instances[4], &object, nullptr);
    resolveVTable(&second, &abcEnv);
    EXPECT_TRUE(printed("WARNING: tried to re-register global MethodEnv for Shape/area\n")) << output.text;
    // The block keeps the first.
    EXPECT_EQ(abcEnv.methodEnv(11), first.methodEnv(pool->instances[4]->findBinding({ "area", {} }).index()));
}

TEST_F(VerboseTest, IllegalOverridesAreNamed)
{
    core.verboseFlags = LoaderCore::kVerboseTraits;
    // The load itself has to fail; the message names the final method and the class that tried to
    // override it.
    ASSERT_TRUE(loadThroughStub(core, *overrideFinal, core.builtinDomain()).fault.has_value());
    EXPECT_TRUE(printed("illegal override of final Shape/locked() in Circle\n")) << output.text;
}

} // namespace
} // namespace pondrak::test
