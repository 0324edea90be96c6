// The pseudo-frames of the call stack that a sampler sees while a toplevel and its classes are
// made: present only when a sampler is attached and the name was interned, and gone once the
// work ends, normally or by an error.

#include "vm/library/tests/LibraryTestCore.h"

#include "gc/AllocationSampler.h"
#include "tests/support/EnteredCore.h"
#include "vm/core/CallStack.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace pondrak::test {
namespace {

// Counts the allocations made under each pseudo-frame, by the name of the innermost one.
class RecordingSampler final : public grumel::AllocationSampler {
public:
    explicit RecordingSampler(AvmCore* core)
        : m_core(core)
    {
    }
    void recordAllocation(const void*, size_t) override
    {
        for (CallStackNode* node = m_core->callStackTop(); node; node = node->next) {
            if (node->fakeName) {
                ++allocationsUnder[utf8(node->fakeName)];
                return;
            }
        }
    }
    void recordDeallocation(const void*, size_t) override { }
    std::map<std::string, int> allocationsUnder;

private:
    AvmCore* m_core;
};

class PseudoFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        core = world.core;
        ASSERT_FALSE(core->initBuiltinPool().has_value());
    }
    void TearDown() override
    {
        world.gc->setAllocationSampler(nullptr);
        // Attaching a sampler made every allocation of the process ask for one; the other
        // tests run as they would without it.
        grumel::setCollectorSamplerQuery(nullptr);
    }

    EnteredCore<TestLibraryCore> world;
    TestLibraryCore* core { nullptr };
    SilentDebugger debugger;
};

TEST_F(PseudoFrameTest, TheToplevelsClassesAreMadeUnderNewclass)
{
    RecordingSampler sampler(core);
    world.gc->setAllocationSampler(&sampler);
    core->internStringLatin1("[newclass]");
    ASSERT_EQ(errorNumberOf(core, [&] { core->initToplevel(BuiltinInitialization::Run); }), 0);
    EXPECT_GT(sampler.allocationsUnder["[newclass]"], 0);
    EXPECT_EQ(core->callStackTop(), nullptr);
}

TEST_F(PseudoFrameTest, NoEntryWithoutASamplerOrWithoutTheInternedName)
{
    // The name is not interned: the sampler sees no entry.
    RecordingSampler sampler(core);
    world.gc->setAllocationSampler(&sampler);
    EXPECT_EQ(CallStackNode::findFakeFrameName(core, "[never-interned-frame]"), nullptr);
    PseudoFrame unnamed(core, "[never-interned-frame]");
    EXPECT_EQ(core->callStackTop(), nullptr);
    unnamed.leave();
    // Interned, but no sampler.
    world.gc->setAllocationSampler(nullptr);
    core->internStringLatin1("[newclass]");
    EXPECT_EQ(CallStackNode::findFakeFrameName(core, "[newclass]"), nullptr);
}

TEST_F(PseudoFrameTest, AnErrorLeavesNoEntryBehind)
{
    RecordingSampler sampler(core);
    world.gc->setAllocationSampler(&sampler);
    String* name = core->internStringLatin1("[newclass]");
    EXPECT_EQ(CallStackNode::findFakeFrameName(core, "[newclass]"), name);
    core->setDebugger(&debugger);
    // Raised from under the entry, caught by the frame armed before it: the chain is as it was.
    int32_t error = errorNumberOf(core, [&] {
        PseudoFrame making(core, "[newclass]");
        EXPECT_EQ(core->callStackTop()->fakeName, name);
        core->throwAtom(undefinedAtom);
    });
    EXPECT_EQ(error, -1);
    EXPECT_EQ(core->callStackTop(), nullptr);
    core->setDebugger(nullptr);
}

} // namespace
} // namespace pondrak::test
