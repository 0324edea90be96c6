#include "CoreFixture.h"

#include "vm/core/Multiname.h"
#include "vm/core/MultinameTable.h"
#include "vm/core/Namespace.h"

#include <random>
#include <unordered_map>

namespace pondrak::testing {
namespace {

// API version indices here belong to the core's series 0, so that they are stored as given.
class MultinameTableTest : public CoreTest {
protected:
    Namespace* pkg(const char* uri, int32_t index = 0)
    {
        return core->internNamespace(core->newNamespace(interned(uri), Namespace::Public, index));
    }
    NamespaceSet* setOf(std::initializer_list<Namespace*> members)
    {
        NamespaceSet* set = NamespaceSet::create(gc.get(), int32_t(members.size()));
        int32_t i = 0;
        for (Namespace* ns : members)
            set->setNsAt(i++, ns);
        return set;
    }
};

TEST_F(MultinameTableTest, VersionsOfOneUriSeeOlderEntries)
{
    MultinameTable* table = MultinameTable::create(gc.get(), 8);
    String* x = interned("x");
    table->put(x, pkg("p", 3), 10);
    EXPECT_EQ(table->get(x, pkg("p", 4)), 10u);
    EXPECT_EQ(table->get(x, pkg("p", 3)), 10u);
    EXPECT_EQ(table->get(x, pkg("p", 1)), 0u);
    EXPECT_EQ(table->get(x, pkg("q", 4)), 0u);
    EXPECT_EQ(table->get(interned("y"), pkg("p", 4)), 0u);

    // A newer version of the same URI finds and replaces the older entry...
    table->put(x, pkg("p", 6), 20);
    EXPECT_EQ(table->count(), 1);
    EXPECT_EQ(table->get(x, pkg("p", 3)), 20u);
    // ...while an older one does not see the newer entry and adds its own.
    MultinameTable* other = MultinameTable::create(gc.get(), 8);
    other->put(x, pkg("p", 6), 1);
    other->put(x, pkg("p", 3), 2);
    EXPECT_EQ(other->count(), 2);
    EXPECT_EQ(other->get(x, pkg("p", 4)), 2u);
    EXPECT_NE(other->get(x, pkg("p", 8)), 0u);
}

TEST_F(MultinameTableTest, SetLookupsReportAmbiguity)
{
    MultinameTable* table = MultinameTable::create(gc.get(), 8);
    String* x = interned("x");
    Namespace* a = pkg("a");
    Namespace* b = pkg("b");
    table->put(x, a, 1);
    table->put(x, b, 2);
    int32_t flagged = 0;
    for (int32_t i = table->next(0); i; i = table->next(i))
        flagged += table->at(i - 1).hasSeveralNamespaces();
    EXPECT_EQ(flagged, 2);

    EXPECT_EQ(table->getMulti(x, setOf({ a, b })), &MultinameTable::kAmbiguousEntry);
    EXPECT_EQ(table->getMulti(x, setOf({ b }))->value, 2u);
    EXPECT_EQ(table->getMulti(x, setOf({ pkg("c") })), &MultinameTable::kNoneEntry);
    EXPECT_EQ(table->getMulti(interned("z"), setOf({ a })), &MultinameTable::kNoneEntry);

    MultinameTable* same = MultinameTable::create(gc.get(), 8);
    same->put(x, a, 7);
    same->put(x, b, 7);
    const MultinameTable::Entry* found = same->getMulti(x, setOf({ b, a }));
    EXPECT_EQ(found->value, 7u) << "equal values are no ambiguity";

    Multiname viaSet(setOf({ b }), x);
    Namespace* where = nullptr;
    EXPECT_EQ(table->getMultiname(viaSet, where), 2u);
    EXPECT_EQ(where, b);
    Multiname single(a, x, true);
    EXPECT_EQ(table->getMultiname(single, where), 1u);
    EXPECT_EQ(where, a);
    EXPECT_NE(table->getByNameOnly(x, where), 0u);
    EXPECT_TRUE(where == a || where == b);
}

TEST_F(MultinameTableTest, PrivateNamespacesOfOneUriNeverConflict)
{
    MultinameTable* table = MultinameTable::create(gc.get(), 8);
    String* x = interned("x");
    Namespace* first = Namespace::create(gc.get(), nullStringAtom, interned("priv"), Namespace::Private, 0);
    Namespace* second = Namespace::create(gc.get(), nullStringAtom, interned("priv"), Namespace::Private, 0);
    table->put(x, first, 1);
    table->put(x, second, 2);
    EXPECT_EQ(table->count(), 2);
    for (int32_t i = table->next(0); i; i = table->next(i))
        EXPECT_FALSE(table->at(i - 1).hasSeveralNamespaces());
    EXPECT_EQ(table->get(x, first), 1u);
    EXPECT_EQ(table->get(x, second), 2u);
    EXPECT_EQ(table->getMulti(x, setOf({ first, second }))->value, 1u);
}

TEST_F(MultinameTableTest, GrowsBeforeEightyPercentLoad)
{
    MultinameTable* table = MultinameTable::create(gc.get(), 8);
    Namespace* ns = pkg("g");
    for (int i = 0; i < 6; i++)
        table->put(interned(("n" + std::to_string(i)).c_str()), ns, uintptr_t(i + 1));
    EXPECT_EQ(table->capacity(), 8);
    table->put(interned("n6"), ns, 7);
    EXPECT_EQ(table->capacity(), 16);
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(table->get(interned(("n" + std::to_string(i)).c_str()), ns), uintptr_t(i + 1));
    EXPECT_EQ(MultinameTable::create(gc.get(), 3)->capacity(), 4);
    MultinameTable* empty = MultinameTable::create(gc.get(), 0);
    EXPECT_EQ(empty->capacity(), 0);
    EXPECT_EQ(empty->get(interned("n0"), ns), 0u);
    EXPECT_EQ(empty->next(0), 0);
    empty->put(interned("n0"), ns, 5);
    EXPECT_EQ(empty->get(interned("n0"), ns), 5u);
}

TEST_F(MultinameTableTest, AgreesWithAMapOverRandomNames)
{
    MultinameTable* table = MultinameTable::create(gc.get(), 2);
    std::vector<String*> names;
    std::vector<Namespace*> spaces;
    for (int i = 0; i < 300; i++)
        names.push_back(interned(("name" + std::to_string(i)).c_str()));
    for (int i = 0; i < 5; i++)
        spaces.push_back(pkg(("urn:" + std::to_string(i)).c_str()));
    std::unordered_map<uint64_t, uintptr_t> model;
    std::mt19937 random(7);
    for (int step = 0; step < 4000; step++) {
        size_t n = random() % names.size();
        size_t s = random() % spaces.size();
        uint64_t key = n * 16 + s;
        if (random() % 3) {
            uintptr_t value = random() | 1;
            table->put(names[n], spaces[s], value);
            model[key] = value;
        } else {
            auto found = model.find(key);
            ASSERT_EQ(table->get(names[n], spaces[s]), found == model.end() ? 0 : found->second);
        }
    }
    EXPECT_EQ(size_t(table->count()), model.size());
    gc->collect(false);
}

TEST_F(MultinameTableTest, BindingChainsSearchBaseClasses)
{
    Namespace* ns = pkg("c");
    String* x = interned("x");
    String* y = interned("y");
    MultinameTable* baseTable = MultinameTable::create(gc.get(), 4);
    MultinameTable* derivedTable = MultinameTable::create(gc.get(), 4);
    baseTable->put(x, ns, 0x11);
    baseTable->put(y, ns, 0x22);
    derivedTable->put(y, ns, 0x33);
    TraitsBindings base(nullptr, nullptr, baseTable);
    TraitsBindings derived(nullptr, &base, derivedTable);
    EXPECT_EQ(TraitsBindings::findBinding(&derived, x, ns), 0x11u);
    EXPECT_EQ(TraitsBindings::findBinding(&derived, y, ns), 0x33u);
    EXPECT_EQ(TraitsBindings::findBinding(&derived, interned("z"), ns), 0u);
    EXPECT_EQ(TraitsBindings::findBindingMulti(&derived, x, setOf({ pkg("other"), ns })), 0x11u);
    // Any namespace: the derived class's own name first, then the base's.
    derivedTable->put(x, pkg("other"), 0x44);
    EXPECT_EQ(TraitsBindings::findAnyNamespace(&derived, x), 0x44u);
    EXPECT_EQ(TraitsBindings::findAnyNamespace(&base, x), 0x11u);
    EXPECT_EQ(TraitsBindings::findAnyNamespace(&derived, interned("z")), 0u);

    Multiname attribute(ns, x, true);
    attribute.setAttribute(true);
    Traits* declarer = nullptr;
    EXPECT_EQ(TraitsBindings::findBindingAndDeclarer(&derived, attribute, declarer), 0u);
    EXPECT_EQ(declarer, nullptr);
}

TEST_F(MultinameTableTest, ProtectedMembersAreDeclaredByTheMostBasicClass)
{
    // A protected method m declared by A and inherited unchanged by B and C; C overrides
    // nothing, B adds its own member n. Each class's table holds the inherited bindings
    // under its own protected namespace.
    String* m = interned("m");
    String* n = interned("n");
    Traits a(interned("A"), core->publicNamespace(), nullptr, BUILTIN_none);
    Traits b(interned("B"), core->publicNamespace(), &a, BUILTIN_none);
    Traits c(interned("C"), core->publicNamespace(), &b, BUILTIN_none);
    Traits* classes[] = { &a, &b, &c };
    std::vector<std::unique_ptr<TraitsBindings>> bindings;
    TraitsBindings* base = nullptr;
    for (Traits* t : classes) {
        Namespace* prot = core->internNamespace(
            core->newNamespace(interned((utf8(t->name()) + "$protected").c_str()), Namespace::Protected, 0));
        t->setProtectedNamespace(prot);
        MultinameTable* table = MultinameTable::create(gc.get(), 4);
        table->put(m, prot, 0x41);
        if (t != &a)
            table->put(n, prot, 0x42);
        bindings.push_back(std::make_unique<TraitsBindings>(t, base, table));
        base = bindings.back().get();
        t->setTraitsBindings(base);
    }
    Traits* declarer = nullptr;
    EXPECT_EQ(
        TraitsBindings::findBindingAndDeclarer(base, Multiname(c.protectedNamespace(), m, true), declarer), 0x41u);
    EXPECT_EQ(declarer, &a);
    EXPECT_EQ(
        TraitsBindings::findBindingAndDeclarer(base, Multiname(c.protectedNamespace(), n, true), declarer), 0x42u);
    EXPECT_EQ(declarer, &b);

    Namespace* ns = pkg("c");
    MultinameTable* plain = MultinameTable::create(gc.get(), 4);
    plain->put(m, ns, 0x7);
    TraitsBindings derived(&c, base, plain);
    EXPECT_EQ(TraitsBindings::findBindingAndDeclarer(&derived, Multiname(ns, m, true), declarer), 0x7u);
    EXPECT_EQ(declarer, &c);
}

} // namespace
} // namespace pondrak::testing
