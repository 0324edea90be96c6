/*
 * Builds scope type chains from hand-made types and checks their layout, equality and ownership. A
 * type chain lists the outer chain's entries, then the captured scopes, then the appended type; an
 * extra entry counts in the full size alone. A value chain is laid over such a type chain and
 * begins with the values of the outer value chain.
 */
#include "vm/core/ScopeChain.h"
#include "vm/core/Traits.h"

#include <gtest/gtest.h>

namespace pondrak::testing {
namespace {

TEST(ScopeTypeChain, SizesCountTheOuterCapturedAppendedAndExtraEntries)
{
    Traits script(nullptr, nullptr, nullptr, BUILTIN_none);
    Traits object(nullptr, nullptr, nullptr, BUILTIN_object);
    Traits klass(nullptr, nullptr, nullptr, BUILTIN_class);
    auto outer = ScopeTypeChain::create(&object, nullptr, {}, &script, &klass);
    EXPECT_EQ(outer->size(), 1);
    EXPECT_EQ(outer->fullSize(), 2);
    // The outer chain's extra entry is not carried over.
    auto inner = ScopeTypeChain::create(&klass, outer.get(), { { &object, true } }, &klass, nullptr);
    // One outer entry, one captured scope and one appended type make 3; with no extra entry the
    // full size is 3 as well.
    ASSERT_EQ(inner->size(), 3);
    EXPECT_EQ(inner->fullSize(), 3);
    EXPECT_EQ(inner->entry(0).traits, &script);
    EXPECT_TRUE(inner->entry(1).isWith);
    EXPECT_EQ(inner->entry(2).traits, &klass);

    // The null ends the list, and the last type before it is the extra entry: size() counts script
    // alone, fullSize() script and object.
    Traits* list[] = { &script, &object, nullptr };
    auto fromList = ScopeTypeChain::createFromList(&klass, list);
    EXPECT_EQ(fromList->size(), 1);
    EXPECT_EQ(fromList->fullSize(), 2);
    Traits* empty[] = { nullptr };
    EXPECT_EQ(ScopeTypeChain::createFromList(&klass, empty)->size(), 0);
}

TEST(ScopeTypeChain, ChainsCompareByContent)
{
    Traits a(nullptr, nullptr, nullptr, BUILTIN_none);
    Traits b(nullptr, nullptr, nullptr, BUILTIN_none);
    auto one = ScopeTypeChain::create(&a, nullptr, {}, &b, nullptr);
    auto same = ScopeTypeChain::create(&a, nullptr, {}, &b, nullptr);
    // This chain also holds b alone, but as a with scope, and that must be enough to make it
    // unequal.
    auto withScope = ScopeTypeChain::create(&a, nullptr, { { &b, true } }, nullptr, nullptr);
    EXPECT_TRUE(ScopeTypeChain::equals(one.get(), same.get()));
    EXPECT_FALSE(ScopeTypeChain::equals(one.get(), withScope.get()));
    EXPECT_FALSE(ScopeTypeChain::equals(one.get(), nullptr));
    EXPECT_TRUE(ScopeTypeChain::equals(nullptr, nullptr));
    // Another owner makes another chain; the same owner keeps this one.
    EXPECT_EQ(one->withOwner(&a, one), one);
    auto reowned = one->withOwner(&b, one);
    EXPECT_EQ(reowned->owner(), &b);
    EXPECT_FALSE(ScopeTypeChain::equals(one.get(), reowned.get()));
}

TEST(ScopeChain, TakesTheOuterChainsValuesFirst)
{
    Traits a(nullptr, nullptr, nullptr, BUILTIN_none);
    auto outerTypes = ScopeTypeChain::create(&a, nullptr, {}, &a, nullptr);
    ScopeChain outer(nullptr, nullptr, outerTypes, nullptr, nullptr);
    outer.setValue(0, trueAtom);
    auto innerTypes = ScopeTypeChain::create(&a, outerTypes.get(), {}, &a, nullptr);
    ScopeChain inner(nullptr, nullptr, innerTypes, &outer, nullptr);
    ASSERT_EQ(inner.size(), 2);
    // Entry 0 is the outer chain's; the inner chain's own entry reads as undefined until it is
    // set.
    EXPECT_EQ(inner.value(0), trueAtom);
    EXPECT_EQ(inner.value(1), undefinedAtom);
}

} // namespace
} // namespace pondrak::testing
