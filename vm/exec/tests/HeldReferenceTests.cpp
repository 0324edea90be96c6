#include "tests/support/CoreFixture.h"

#include "gc/EnterFrame.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/ScopeChain.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/execution/ScriptEnv.h"

namespace pondrak::testing {
namespace {

// Environments and scope chains live outside the collected heap; what they hold must
// survive reaps and collections as long as they hold it, and no longer.

bool& watchedDestroyed()
{
    static bool destroyed = false;
    return destroyed;
}

class Watched : public TestObject {
public:
    using TestObject::TestObject;
    ~Watched() override { watchedDestroyed() = true; }
};

using HeldReferenceTest = CoreTest;

__attribute__((noinline)) Atom makeWatched(grumel::GC* gc, Traits* traits)
{
    watchedDestroyed() = false;
    return (new (gc) Watched(traits, undefinedAtom, nullptr))->toAtom();
}

__attribute__((noinline)) void giveFunction(FunctionEnv& env, grumel::GC* gc, Traits* traits)
{
    env.setFunction(static_cast<ScriptObject*>(atomPointer(makeWatched(gc, traits))));
}

__attribute__((noinline)) void giveScopeValue(ScopeChain& chain, grumel::GC* gc, Traits* traits)
{
    chain.setValue(0, makeWatched(gc, traits));
}

TEST_F(HeldReferenceTest, ScopeChainKeepsItsValuesThroughReapsAndCollections)
{
    grumel::EnterFrame entry;
    entry.setCurrentGC(gc.get());
    auto types = ScopeTypeChain::create(&objectTraits, nullptr, {}, &objectTraits, nullptr);
    auto chain = std::make_unique<ScopeChain>(nullptr, nullptr, types, nullptr, nullptr);
    giveScopeValue(*chain, gc.get(), &objectTraits);
    gc->zeroCountTable().reap(false);
    gc->collect(false, true);
    EXPECT_FALSE(watchedDestroyed());
    // Gone with the chain.
    chain.reset();
    gc->zeroCountTable().reap(false);
    EXPECT_TRUE(watchedDestroyed());
}

TEST_F(HeldReferenceTest, FunctionEnvironmentForgetsItsFunctionOnceCollected)
{
    Toplevel toplevel(core);
    FunctionEnv env(nullptr, &toplevel, nullptr);
    giveFunction(env, gc.get(), &objectTraits);
    EXPECT_NE(env.function(), nullptr);
    gc->collect(false, true);
    EXPECT_TRUE(watchedDestroyed());
    EXPECT_EQ(env.function(), nullptr);
}

} // namespace
} // namespace pondrak::testing
