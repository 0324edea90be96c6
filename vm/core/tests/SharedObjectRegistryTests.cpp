/*
 * Checks that the registry keeps one script wrapper per native, keyed either by the native's
 * address or by an integer id. A lookup returns null until something has been registered under the
 * key; registering hands back the wrapper as an atom, and a second wrapper offered for the same
 * key is ignored.
 */
#include "tests/support/CoreFixture.h"

#include "vm/core/SharedObjectRegistry.h"

namespace pondrak::testing {
namespace {

using SharedObjectRegistryTest = CoreTest;

TEST_F(SharedObjectRegistryTest, OneWrapperPerNative)
{
    SharedObjectRegistry registry(gc.get());
    // Natives are objects, aligned to 8 bytes as the keys assume.
    uint64_t natives[2] = {};
    uint64_t& nativeA = natives[0];
    uint64_t& nativeB = natives[1];
    auto* first = static_cast<ScriptObject*>(atomPointer(object(undefinedAtom)));
    auto* second = static_cast<ScriptObject*>(atomPointer(object(undefinedAtom)));
    EXPECT_EQ(registry.find(&nativeA), nullptr);
    EXPECT_EQ(registry.findOrRegister(&nativeA, first), first->toAtom());
    EXPECT_EQ(registry.findOrRegister(&nativeA, second), first->toAtom()) << "the first wrapper stays";
    EXPECT_EQ(registry.find(&nativeA), first);
    EXPECT_EQ(registry.find(&nativeB), nullptr);

    // The id side registers second before first, the reverse of the address side, so a result of
    // second cannot have come from the entry made for nativeA.
    EXPECT_EQ(registry.findById(7), nullptr);
    EXPECT_EQ(registry.findOrRegisterById(7, second), second->toAtom());
    EXPECT_EQ(registry.findOrRegisterById(7, first), second->toAtom());
    EXPECT_EQ(registry.findById(7), second);
    EXPECT_EQ(registry.findById(-7), nullptr);
    EXPECT_EQ(registry.find(&nativeB), nullptr) << "the two registries do not share keys";
}

} // namespace
} // namespace pondrak::testing
