/*
 * Checks the hash table that maps a name and namespace to a value, and the per-class binding
 * records built on top of it. The table tests cover API versions, ambiguous namespace sets, growth
 * and a comparison with a standard map. The record tests chain records from derived to base class,
 * look names up along the chain, and check inherited slots and methods as well as the bit maps
 * that describe pointer slots. A lookup that finds nothing gives 0, which is why the stored values
 * are nonzero.
 */
#include "tests/support/CoreFixture.h"
#include "tests/support/RootedValues.h"

#include "gc/GCRoot.h"
#include "vm/core/Multiname.h"
#include "vm/core/MultinameTable.h"
#include "vm/core/Namespace.h"
#include "vm/core/Traits.h"

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

namespace pondrak::testing {
namespace {

// API version indices here belong to the core's series 0, so that they are stored as given.
class MultinameTableTest : public CoreTest {
protected:
    // Interning gives one object for the same URI, kind and version, so the tests can ask for a
    // namespace again and compare pointers.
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
    // An entry is visible to lookups of its own version or a newer one: stored at 3, it is found
    // from 4 and 3 but not from 1.
    EXPECT_EQ(table->get(x, pkg("p", 4)), 10u);
    EXPECT_EQ(table->get(x, pkg("p", 3)), 10u);
    EXPECT_EQ(table->get(x, pkg("p", 1)), 0u);
    EXPECT_EQ(table->get(x, pkg("q", 4)), 0u);
    EXPECT_EQ(table->get(interned("y"), pkg("p", 4)), 0u);

    // A newer version of the same URI finds and replaces the older entry...
    table->put(x, pkg("p", 6), 20);
    EXPECT_EQ(table->count(), 1);
    // The replaced entry keeps its older version. Had it moved to 6, this lookup from version 3
    // would give 0.
    EXPECT_EQ(table->get(x, pkg("p", 3)), 20u);
    // ...while an older one does not see the newer entry and adds its own.
    MultinameTable* other = MultinameTable::create(gc.get(), 8);
    other->put(x, pkg("p", 6), 1);
    other->put(x, pkg("p", 3), 2);
    EXPECT_EQ(other->count(), 2);
    // From version 4 just the entry stored at 3 is visible. From version 8 both are, so the next
    // check accepts either value.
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
    // next() gives a position counted from 1 and returns 0 at the end, hence at(i - 1). Both
    // entries must carry the flag, including the one stored before the second namespace arrived.
    for (int32_t i = table->next(0); i; i = table->next(i))
        flagged += table->at(i - 1).hasSeveralNamespaces();
    EXPECT_EQ(flagged, 2);

    // Both members match with different values, so the result is the shared ambiguous entry. It
    // and the entry for no match are recognised by address, not by their contents.
    EXPECT_EQ(table->getMulti(x, setOf({ a, b })), &MultinameTable::kAmbiguousEntry);
    EXPECT_EQ(table->getMulti(x, setOf({ b }))->value, 2u);
    EXPECT_EQ(table->getMulti(x, setOf({ pkg("c") })), &MultinameTable::kNoneEntry);
    EXPECT_EQ(table->getMulti(interned("z"), setOf({ a })), &MultinameTable::kNoneEntry);

    MultinameTable* same = MultinameTable::create(gc.get(), 8);
    same->put(x, a, 7);
    same->put(x, b, 7);
    // The set lists the namespaces in the opposite order to the puts, and both lead to the value
    // 7.
    const MultinameTable::Entry* found = same->getMulti(x, setOf({ b, a }));
    EXPECT_EQ(found->value, 7u) << "equal values are no ambiguity";

    Multiname viaSet(setOf({ b }), x);
    Namespace* where = nullptr;
    EXPECT_EQ(table->getMultiname(viaSet, where), 2u);
    EXPECT_EQ(where, b);
    Multiname single(a, x, true);
    // The variable still holds b from the lookup before, so the next check shows that it is
    // written again.
    EXPECT_EQ(table->getMultiname(single, where), 1u);
    EXPECT_EQ(where, a);
    // Without a namespace to choose by, either entry is a valid answer, but the reported namespace
    // must be one of the two.
    EXPECT_NE(table->getByNameOnly(x, where), 0u);
    EXPECT_TRUE(where == a || where == b);
}

TEST_F(MultinameTableTest, PrivateNamespacesOfOneUriNeverConflict)
{
    MultinameTable* table = MultinameTable::create(gc.get(), 8);
    String* x = interned("x");
    // These are created directly and not interned, so two separate objects share one URI and kind.
    // Each is a namespace of its own, and lookups must tell them apart by identity.
    Namespace* first = Namespace::create(gc.get(), nullStringAtom, interned("priv"), Namespace::Private, 0);
    Namespace* second = Namespace::create(gc.get(), nullStringAtom, interned("priv"), Namespace::Private, 0);
    table->put(x, first, 1);
    table->put(x, second, 2);
    EXPECT_EQ(table->count(), 2);
    for (int32_t i = table->next(0); i; i = table->next(i))
        EXPECT_FALSE(table->at(i - 1).hasSeveralNamespaces());
    EXPECT_EQ(table->get(x, first), 1u);
    EXPECT_EQ(table->get(x, second), 2u);
    // The values differ, yet the set lookup returns 1 and not the ambiguous entry.
    EXPECT_EQ(table->getMulti(x, setOf({ first, second }))->value, 1u);
}

TEST_F(MultinameTableTest, GrowsBeforeEightyPercentLoad)
{
    MultinameTable* table = MultinameTable::create(gc.get(), 8);
    Namespace* ns = pkg("g");
    // Six entries in eight places are a load of 75 percent and still fit. A seventh would make
    // 87.5 percent, so that put doubles the capacity to 16 and the entries have to be found again
    // in the larger table.
    for (int i = 0; i < 6; i++)
        table->put(interned(("n" + std::to_string(i)).c_str()), ns, uintptr_t(i + 1));
    EXPECT_EQ(table->capacity(), 8);
    table->put(interned("n6"), ns, 7);
    EXPECT_EQ(table->capacity(), 16);
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(table->get(interned(("n" + std::to_string(i)).c_str()), ns), uintptr_t(i + 1));
    // A requested capacity of 3 is rounded up to 4.
    EXPECT_EQ(MultinameTable::create(gc.get(), 3)->capacity(), 4);
    // A table without places must still answer lookups and iteration, and has to allocate on its
    // first put.
    MultinameTable* empty = MultinameTable::create(gc.get(), 0);
    EXPECT_EQ(empty->capacity(), 0);
    EXPECT_EQ(empty->get(interned("n0"), ns), 0u);
    EXPECT_EQ(empty->next(0), 0);
    empty->put(interned("n0"), ns, 5);
    EXPECT_EQ(empty->get(interned("n0"), ns), 5u);
}

TEST_F(MultinameTableTest, AgreesWithAMapOverRandomNames)
{
    // Starting with two places makes the table grow repeatedly while the up to 1500 pairs of name
    // and namespace are filled in.
    MultinameTable* table = MultinameTable::create(gc.get(), 2);
    RootedValues<String*> names(gc.get(), 300);
    RootedValues<Namespace*> spaces(gc.get(), 5);
    for (int i = 0; i < 300; i++)
        names.push_back(interned(("name" + std::to_string(i)).c_str()));
    for (int i = 0; i < 5; i++)
        spaces.push_back(pkg(("urn:" + std::to_string(i)).c_str()));
    std::unordered_map<uint64_t, uintptr_t> model;
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int step = 0; step < 4000; step++) {
        size_t n = random() % names.size();
        size_t s = random() % spaces.size();
        // The namespace number stays below 16, so each pair has its own key: name 2 with namespace
        // 3 gives 35.
        uint64_t key = n * 16 + s;
        if (random() % 3) {
            // Setting the lowest bit keeps the value from being 0, which would look like a missing
            // entry.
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
    // The derived table has no x, so the search goes on to the base. For y it stops at the derived
    // entry 0x33, which hides the base's 0x22.
    EXPECT_EQ(TraitsBindings::findBinding(&derived, x, ns), 0x11u);
    EXPECT_EQ(TraitsBindings::findBinding(&derived, y, ns), 0x33u);
    EXPECT_EQ(TraitsBindings::findBinding(&derived, interned("z"), ns), 0u);
    // At this point no table has an entry for "other", so the extra member of the set changes
    // nothing.
    EXPECT_EQ(TraitsBindings::findBindingMulti(&derived, x, setOf({ pkg("other"), ns })), 0x11u);
    // Any namespace: the derived class's own name first, then the base's.
    derivedTable->put(x, pkg("other"), 0x44);
    EXPECT_EQ(TraitsBindings::findAnyNamespace(&derived, x), 0x44u);
    EXPECT_EQ(TraitsBindings::findAnyNamespace(&base, x), 0x11u);
    EXPECT_EQ(TraitsBindings::findAnyNamespace(&derived, interned("z")), 0u);

    // The same name and namespace are bound to 0x11 in the base, so it is the attribute flag alone
    // that makes this lookup fail and leaves the declarer null.
    Multiname attribute(ns, x, true);
    attribute.setAttribute(true);
    Traits* declarer = nullptr;
    EXPECT_EQ(TraitsBindings::findBindingAndDeclarer(&derived, attribute, declarer), 0u);
    EXPECT_EQ(declarer, nullptr);
}

// Slot words as the records hold them: the byte offset divided by 4 above the kind.
uint32_t slotWord(uint32_t offset, uint8_t kind)
{
    // Offset 40 gives 10 << 4, which is 160, with the kind in the low four bits. The offset must
    // be a multiple of 4, since the division drops any remainder, and the kind must stay below 16.
    return (offset / 4) << 4 | kind;
}

TEST_F(MultinameTableTest, SubclassRecordsStartWithTheirBaseEntries)
{
    Traits baseType(nullptr, nullptr, nullptr, BUILTIN_none);
    Traits derivedType(nullptr, nullptr, &baseType, BUILTIN_none);
    // These addresses are just distinct values for the comparisons below; the test never reads
    // through them.
    auto* methodA = reinterpret_cast<MethodInfo*>(uintptr_t(0xA0));
    auto* methodB = reinterpret_cast<MethodInfo*>(uintptr_t(0xB0));
    TraitsBindings* base = TraitsBindings::create(gc.get(), &baseType, nullptr, nullptr, 2, 1, true);
    // The root covers the local variable itself, so the base record stays reachable while further
    // records are allocated.
    grumel::GCRoot baseRoot(gc.get(), &base, sizeof(base));
    base->slots()[0] = { nullptr, slotWord(32, Traits::SlotAtom) };
    base->slots()[1] = { &baseType, slotWord(40, Traits::SlotInt) };
    base->methods()[0] = methodA;

    // The counts are totals with the inherited entries included: two base slots and one own slot,
    // one base method and one own method.
    TraitsBindings* derived = TraitsBindings::create(gc.get(), &derivedType, base, nullptr, 3, 2, true);
    EXPECT_EQ(derived->slotCount(), 3u);
    EXPECT_EQ(derived->methodCount(), 2u);
    EXPECT_EQ(derived->base(), base);
    EXPECT_EQ(derived->owner(), &derivedType);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(derived->slots()[i].type, base->slots()[i].type) << i;
        EXPECT_EQ(derived->slots()[i].offsetAndKind, base->slots()[i].offsetAndKind) << i;
    }
    EXPECT_EQ(derived->methods()[0], methodA);
    // The class's own entries start empty, for the builder to fill.
    EXPECT_EQ(derived->slots()[2].offsetAndKind, 0u);
    EXPECT_EQ(derived->methods()[1], nullptr);
    derived->methods()[1] = methodB;
    EXPECT_EQ(derived->methods()[1], methodB);

    // Without arrays the record holds only its counts, and tracing it touches nothing more.
    TraitsBindings* bare = TraitsBindings::create(gc.get(), &derivedType, base, nullptr, 3, 2, false);
    EXPECT_FALSE(bare->hasArrays());
    EXPECT_FALSE(bare->gcTrace(gc.get(), 0));
    gc->collect(false);
}

TEST_F(MultinameTableTest, SlotPointerMapsMarkTheOwnPointerSlots)
{
    struct Case {
        const char* what;
        std::vector<TraitsBindings::SlotEntry> slots;
        // Own slots are the last ones in the record. In the "inherited pointer" case the atom at
        // 24 comes before the single own slot and so leaves no bit.
        uint32_t ownSlots;
        uint32_t instanceSize;
        // Bit 0 says that the map is held in the value itself. A slot's bit is (offset - start) /
        // 4 + 2, so an object at 48 sets bit 6 and a namespace at 40 sets bit 4.
        uintptr_t expected;
    };
    constexpr uint32_t start = 32;
    const Case cases[] = {
        { "numbers only",
            { { nullptr, slotWord(32, Traits::SlotInt) }, { nullptr, slotWord(36, Traits::SlotUint) },
                { nullptr, slotWord(40, Traits::SlotBoolean) }, { nullptr, slotWord(48, Traits::SlotDouble) } },
            4, 56, 1 },
        { "an atom and an object",
            { { nullptr, slotWord(32, Traits::SlotAtom) }, { nullptr, slotWord(40, Traits::SlotInt) },
                { nullptr, slotWord(48, Traits::SlotObject) } },
            3, 56, 1 | 2 | (1u << 2) | (1u << 6) },
        { "strings and namespaces",
            { { nullptr, slotWord(32, Traits::SlotString) }, { nullptr, slotWord(40, Traits::SlotNamespace) } }, 2, 48,
            1 | 2 | (1u << 2) | (1u << 4) },
        // The inherited slot is the base's to describe.
        { "inherited pointer",
            { { nullptr, slotWord(24, Traits::SlotAtom) }, { nullptr, slotWord(32, Traits::SlotInt) } }, 1, 40, 1 },
    };
    for (const Case& c : cases) {
        auto count = uint32_t(c.slots.size());
        TraitsBindings* record = TraitsBindings::create(gc.get(), nullptr, nullptr, nullptr, count, 0, true);
        std::copy(c.slots.begin(), c.slots.end(), record->slots());
        EXPECT_EQ(TraitsBindings::buildSlotPointerMap(record, gc.get(), c.ownSlots, c.instanceSize, start), c.expected)
            << c.what;
    }

    // A map of 64 bits or more lives in words of its own, the first without the inline bit.
    TraitsBindings* wide = TraitsBindings::create(gc.get(), nullptr, nullptr, nullptr, 1, 0, true);
    // The slot's bit is 70 + 2 = 72, one that a 64-bit word cannot hold. It becomes bit 8 of the
    // second word.
    wide->slots()[0] = { nullptr, slotWord(start + 4 * 70, Traits::SlotObject) };
    uintptr_t map = TraitsBindings::buildSlotPointerMap(wide, gc.get(), 1, start + 4 * 72, start);
    // This must stop the test on failure: with bit 0 set the value would be a map and not an
    // address, and the reads below would go through it.
    ASSERT_EQ(map & 1, 0u);
    const auto* words = reinterpret_cast<const uint64_t*>(map);
    EXPECT_EQ(words[0], 2u);
    EXPECT_EQ(words[1], uint64_t(1) << (72 - 64));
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
    TraitsBindings* base = nullptr;
    for (Traits* t : classes) {
        // Each class gets a protected namespace with a URI of its own, so the same member is
        // stored under a different namespace at each level.
        Namespace* prot = core->internNamespace(
            core->newNamespace(interned((utf8(t->name()) + "$protected").c_str()), Namespace::Protected, 0));
        t->setProtectedNamespace(prot);
        MultinameTable* table = MultinameTable::create(gc.get(), 4);
        table->put(m, prot, 0x41);
        if (t != &a)
            table->put(n, prot, 0x42);
        // The previous class's record becomes the base of this one, so after the loop the variable
        // holds C's record with B's and A's behind it.
        base = TraitsBindings::create(gc.get(), t, base, table, 0, 0, false);
        t->setTraitsBindings(base);
    }
    Traits* declarer = nullptr;
    // C's own table already has the binding, but the declarer is found further down the chain, by
    // asking each base under its own protected namespace. A has m, so A is reported; n is missing
    // there, so the answer for it is B.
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
    // For a public namespace the declarer is the owner of the record that holds the binding. It
    // still named B from the last lookup and must now change to C.
    EXPECT_EQ(TraitsBindings::findBindingAndDeclarer(&derived, Multiname(ns, m, true), declarer), 0x7u);
    EXPECT_EQ(declarer, &c);
}

} // namespace
} // namespace pondrak::testing
