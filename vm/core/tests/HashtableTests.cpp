#include "CollectionsFixture.h"
#include "StringFixture.h"

#include "gc/GCRoot.h"
#include "tests/support/RootedValues.h"
#include "vm/core/AvmCore.h"
#include "vm/core/HeapHashtable.h"
#include "vm/core/ListImpl.h"

#include <map>
#include <random>
#include <set>
#include <vector>

namespace pondrak::testing {
namespace {

class HashtableTest : public StringTest {
protected:
    void SetUp() override
    {
        StringTest::SetUp();
        tableRoot = std::make_unique<RootRange>(gc.get(), table);
        table.initialize(gc.get(), 2);
    }
    void TearDown() override
    {
        table.destroy();
        tableRoot.reset();
        StringTest::TearDown();
    }
    Atom name(const char* text) { return core->internStringLatin1(text)->toAtom(); }
    // The keys of a full enumeration, in order.
    std::vector<Atom> enumerate(InlineHashtable& t)
    {
        std::vector<Atom> keys;
        for (int32_t i = t.next(0); i; i = t.next(i))
            keys.push_back(t.keyAt(i));
        return keys;
    }
    void collect() { gc->collect(false, true); }

    InlineHashtable table;
    std::unique_ptr<RootRange> tableRoot;
};

TEST_F(HashtableTest, EmptyTableEnumeratesNothing)
{
    EXPECT_EQ(table.next(0), 0);
    EXPECT_EQ(table.keyAt(1), nullStringAtom);
    EXPECT_EQ(table.valueAt(1), undefinedAtom);
    EXPECT_EQ(table.get(name("absent")), undefinedAtom);
    EXPECT_EQ(table.remove(name("absent")), undefinedAtom);
}

// A table filled by adding another's pairs in the other's enumeration order may list two keys
// whose probe paths meet the other way round; one that copies the other's slots lists them as
// the other does. Key sets are tried until one shows the first case.
TEST_F(HashtableTest, ACopyOfTheSlotsEnumeratesAsItsSource)
{
    bool reordered = false;
    for (int set = 0; set < 200 && !reordered; ++set) {
        InlineHashtable source;
        InlineHashtable added;
        InlineHashtable copied;
        RootRange roots[] = { { gc.get(), source }, { gc.get(), added }, { gc.get(), copied } };
        source.initialize(gc.get(), 4);
        for (int i = 0; i < 3; ++i)
            source.add(name(("key" + std::to_string(set) + "." + std::to_string(i)).c_str()), AvmCore::intToAtom(i));
        std::vector<Atom> order = enumerate(source);
        added.initialize(gc.get(), 4);
        for (Atom key : order)
            added.add(key, source.get(key));
        copied.initialize(gc.get(), int32_t(source.capacity() / 2));
        ASSERT_TRUE(copied.copySlotsOf(source));
        EXPECT_EQ(enumerate(copied), order);
        EXPECT_EQ(copied.size(), source.size());
        for (Atom key : order)
            EXPECT_EQ(copied.get(key), source.get(key));
        reordered = enumerate(added) != order;
        for (InlineHashtable* t : { &source, &added, &copied })
            t->destroy();
    }
    EXPECT_TRUE(reordered) << "no key set placed two keys the other way round";
    // A table that has pairs, or another capacity, is left as it is.
    table.add(name("held"), trueAtom);
    InlineHashtable other;
    RootRange otherRoot(gc.get(), other);
    other.initialize(gc.get(), 64);
    EXPECT_FALSE(table.copySlotsOf(other));
    EXPECT_FALSE(other.copySlotsOf(table));
    EXPECT_EQ(table.get(name("held")), trueAtom);
    other.destroy();
}

TEST_F(HashtableTest, GrowsAtEightyPercentOfItsPairs)
{
    struct Step {
        int insertions;
        uint32_t capacity;
    };
    // Four slots grow at the first insertion, eight at the third, sixteen at the sixth.
    static const Step steps[] = { { 0, 4 }, { 1, 8 }, { 2, 8 }, { 3, 16 }, { 5, 16 }, { 6, 32 } };
    int inserted = 0;
    for (const Step& step : steps) {
        for (; inserted < step.insertions; inserted++)
            table.add(intAtom(inserted * 7), intAtom(inserted));
        EXPECT_EQ(table.capacity(), step.capacity) << step.insertions;
    }
}

// A table made at the size adds would grow it to, and filled with addDistinct, holds what the
// adds hold with the pairs in the same order: with no growth between them whatever the keys,
// and across growth when every key starts at a pair of its own. The sizes come from adding.
TEST_F(HashtableTest, TablesMadeAtTheirFinalSizeMatchTheAdds)
{
    RootedValues<Atom> keys(gc.get(), 40);
    for (int i = 0; i < 40; i++)
        keys.push_back(i % 3 ? name(("k" + std::to_string(i * 11)).c_str()) : intAtom(i * 5));
    for (uint32_t initial : { 2u, 4u }) {
        for (uint32_t count = 0; count <= keys.size(); count++) {
            InlineHashtable added;
            RootRange addedRoot(gc.get(), added);
            added.initialize(gc.get(), int32_t(initial));
            for (uint32_t i = 0; i < count; i++)
                added.add(keys[i], intAtom(i));
            uint32_t pairs = InlineHashtable::pairsAfterAdds(initial, count);
            ASSERT_EQ(pairs, added.capacity() / 2) << initial << " " << count;
            std::set<uint32_t> starts;
            for (uint32_t i = 0; i < count; i++)
                starts.insert(added.firstPairOf(keys[i], pairs));
            if (pairs != std::max(initial, 2u) && starts.size() != count) {
                added.destroy();
                continue;
            }
            InlineHashtable filled;
            RootRange filledRoot(gc.get(), filled);
            filled.initialize(gc.get(), int32_t(pairs));
            for (uint32_t i = 0; i < count; i++)
                filled.addDistinct(keys[i], intAtom(i));
            EXPECT_EQ(filled.capacity(), added.capacity()) << initial << " " << count;
            EXPECT_EQ(enumerate(filled), enumerate(added)) << initial << " " << count;
            for (uint32_t i = 0; i < count; i++)
                EXPECT_EQ(filled.get(keys[i]), intAtom(i));
            filled.destroy();
            added.destroy();
        }
    }
}

TEST_F(HashtableTest, InsertReplaceAndRemove)
{
    Atom a = name("alpha");
    Atom b = name("beta");
    EXPECT_TRUE(table.put(a, intAtom(1)));
    table.add(b, trueAtom);
    EXPECT_FALSE(table.put(a, intAtom(2)));
    EXPECT_EQ(table.get(a), intAtom(2));
    EXPECT_EQ(table.get(b), trueAtom);
    EXPECT_EQ(table.size(), 2);
    EXPECT_EQ(table.remove(a), intAtom(2));
    EXPECT_FALSE(table.contains(a));
    EXPECT_EQ(table.get(a), undefinedAtom);
    EXPECT_TRUE(table.contains(b));
    // Removal leaves a marker: the count of pairs since the last rebuild stays.
    EXPECT_EQ(table.size(), 2);
    EXPECT_TRUE(table.hasDeletedItems());
    table.add(a, intAtom(3));
    EXPECT_EQ(table.get(a), intAtom(3));
    // The slot markers are refused as keys.
    EXPECT_FALSE(table.put(0, intAtom(4)));
    EXPECT_FALSE(table.put(undefinedAtom, intAtom(4)));
    EXPECT_EQ(enumerate(table).size(), 2u);
}

TEST_F(HashtableTest, RebuildAfterRemovalsKeepsTheCapacity)
{
    for (int i = 0; i < 5; i++)
        table.add(intAtom(i), intAtom(i));
    uint32_t capacity = table.capacity();
    ASSERT_EQ(capacity, 16u);
    for (int i = 0; i < 4; i++)
        table.remove(intAtom(i));
    // The sixth insertion reaches the limit: with removed pairs present the slots are
    // rebuilt at the same size, holding only the live pairs.
    table.add(intAtom(100), intAtom(100));
    EXPECT_EQ(table.capacity(), capacity);
    EXPECT_EQ(table.size(), 2);
    EXPECT_FALSE(table.hasDeletedItems());
    EXPECT_EQ(table.get(intAtom(4)), intAtom(4));
    EXPECT_EQ(table.get(intAtom(100)), intAtom(100));
}

TEST_F(HashtableTest, IntegerKeysEnumerateFirst)
{
    Atom b = name("b");
    Atom a = name("a");
    table.add(b, intAtom(1));
    table.add(intAtom(1), intAtom(2));
    table.add(a, intAtom(3));
    table.add(intAtom(-5), intAtom(4));
    std::vector<Atom> keys = enumerate(table);
    ASSERT_EQ(keys.size(), 4u);
    std::set<Atom> integers(keys.begin(), keys.begin() + 2);
    EXPECT_EQ(integers, (std::set<Atom> { intAtom(1), intAtom(-5) }));
    std::set<Atom> names(keys.begin() + 2, keys.end());
    EXPECT_EQ(names, (std::set<Atom> { a, b }));
    for (int32_t i = 1; i <= 4; i++)
        EXPECT_EQ(table.get(table.keyAt(i)), table.valueAt(i));
}

TEST_F(HashtableTest, RemovingTheReturnedPairContinuesTheWalk)
{
    for (int i = 0; i < 20; i++)
        table.add(i % 2 ? intAtom(i) : name(std::to_string(i).c_str()), intAtom(i));
    std::vector<Atom> all = enumerate(table);
    ASSERT_EQ(all.size(), 20u);
    std::vector<Atom> visited;
    for (int32_t i = table.next(0); i; i = table.next(i)) {
        visited.push_back(table.keyAt(i));
        if (visited.size() % 3 == 0)
            table.removeByIndex(i);
    }
    EXPECT_EQ(visited, all);
    EXPECT_EQ(enumerate(table).size(), 20u - 20u / 3);
}

TEST_F(HashtableTest, GrowthDuringAWalkKeepsTheCache)
{
    for (int i = 0; i < 6; i++)
        table.add(name(("k" + std::to_string(i)).c_str()), intAtom(i));
    int32_t index = table.next(0);
    ASSERT_NE(index, 0);
    uint32_t before = table.capacity();
    for (int i = 0; i < 40; i++)
        table.add(intAtom(1000 + i), intAtom(i));
    ASSERT_GT(table.capacity(), before);
    // The walk goes on from the same slot position of the new layout and ends.
    int steps = 0;
    while ((index = table.next(index)) && steps < 1000)
        steps++;
    EXPECT_LT(steps, 1000);
}

// The walk by slot lists what the walk by index lists, in the same order, with the values:
// integer and string keys mixed, some removed, some not enumerable.
// Adding another table's listed pairs with values of one's own holds what adds of those pairs in
// enumeration order hold, in the same order and at the same capacity, whatever the source's own
// layout (removed pairs, keys marked DontEnum, keys whose probe paths met) and across growth;
// pairs given no value are left out.
TEST_F(HashtableTest, AddingTheListedPairsMatchesAddsInEnumerationOrder)
{
    struct Case {
        int keys;
        int removed; // every removed-th key is removed again (0: none)
        int hidden; // every hidden-th key is marked DontEnum (0: none)
        int skipped; // every skipped-th listed pair is given no value (0: none)
    };
    static const Case cases[] = {
        { 1, 0, 0, 0 }, { 2, 0, 0, 0 }, { 3, 0, 0, 0 }, { 2, 0, 0, 2 }, { 4, 3, 0, 0 },
        { 5, 0, 2, 0 }, { 9, 4, 3, 2 }, { 12, 0, 0, 0 }, { 30, 5, 7, 3 },
    };
    RootedValues<Atom> keys(gc.get(), 40);
    for (int set = 0; set < 20; ++set) {
        for (const Case& c : cases) {
            keys.clear();
            for (int i = 0; i < c.keys; i++)
                keys.push_back(i % 3 == 2 ? intAtom(set * 31 + i * 5) : name(("s" + std::to_string(set) + "k" + std::to_string(i)).c_str()));
            InlineHashtable source;
            InlineHashtable added;
            InlineHashtable filled;
            RootRange roots[] = { { gc.get(), source }, { gc.get(), added }, { gc.get(), filled } };
            for (InlineHashtable* t : { &source, &added, &filled }) {
                t->setDontEnumSupport();
                t->initialize(gc.get(), 4);
            }
            for (int i = 0; i < c.keys; i++)
                source.add(keys[i], intAtom(i));
            for (int i = 0; i < c.keys; i++) {
                if (c.removed && i % c.removed == 1)
                    source.remove(keys[i]);
                else if (c.hidden && i % c.hidden == 1)
                    source.setEnumerable(keys[i], false);
            }
            // The values by the source's slots: each listed pair's value plus 100, or none.
            std::vector<Atom> values(source.capacity() / 2, 0);
            int listed = 0;
            for (int32_t i = source.next(0); i; i = source.next(i)) {
                bool skip = c.skipped && listed++ % c.skipped == 0;
                Atom value = skip ? 0 : intAtom(atomGetIntptr(source.valueAt(i)) + 100);
                values[source.slotOf(source.keyAt(i)) / 2] = value;
                if (value)
                    added.add(source.keyAt(i), value);
            }
            filled.addListedPairs(source, values.data());
            std::string label = std::to_string(set) + "/" + std::to_string(c.keys);
            EXPECT_EQ(filled.capacity(), added.capacity()) << label;
            EXPECT_EQ(filled.size(), added.size()) << label;
            EXPECT_EQ(enumerate(filled), enumerate(added)) << label;
            for (Atom key : enumerate(added))
                EXPECT_EQ(filled.get(key), added.get(key)) << label;
            for (InlineHashtable* t : { &source, &added, &filled })
                t->destroy();
        }
    }
}

// The pairs added from another table's listing hold counts of their own on their keys and
// values: with the source gone and nothing else counting them, they outlive a reap. Both a table
// that takes the pairs without growing and one that grows on the way.
TEST_F(HashtableTest, AddedListedPairsHoldTheirKeysAndValues)
{
    for (int32_t capacity : { 2, 16 }) {
        InlineHashtable filled;
        RootRange root(gc.get(), filled);
        filled.initialize(gc.get(), capacity);
        {
            InlineHashtable source;
            RootRange sourceRoot(gc.get(), source);
            source.initialize(gc.get(), 4);
            for (int i = 0; i < 3; i++)
                source.add(latin1(("key" + std::to_string(i)).c_str())->toAtom(), intAtom(i));
            // The values are held in rooted memory until they are added, and only by the table after.
            RootedValues<Atom> values(gc.get(), source.capacity() / 2);
            for (uint32_t pair = 0; pair < source.capacity() / 2; pair++)
                values.push_back(0);
            for (int32_t i = source.next(0); i; i = source.next(i)) {
                std::string text = "value" + textOf(static_cast<String*>(atomPointer(source.keyAt(i)))).substr(3);
                values[source.slotOf(source.keyAt(i)) / 2] = latin1(text.c_str())->toAtom();
            }
            filled.addListedPairs(source, values.data());
            for (uint32_t pair = 0; pair < source.capacity() / 2; pair++)
                values[pair] = 0;
            source.destroy();
        }
        // Nothing but the filled table counts the strings now; the reap does not look at the stack.
        gc->zeroCountTable().reap(false);
        std::map<std::string, std::string> members;
        for (int32_t i = filled.next(0); i; i = filled.next(i))
            members[textOf(static_cast<String*>(atomPointer(filled.keyAt(i))))] = textOf(static_cast<String*>(atomPointer(filled.valueAt(i))));
        std::map<std::string, std::string> expected { { "key0", "value0" }, { "key1", "value1" }, { "key2", "value2" } };
        EXPECT_EQ(members, expected) << capacity;
        filled.destroy();
    }
}

TEST_F(HashtableTest, WalkBySlotListsWhatTheIndexWalkLists)
{
    InlineHashtable marked;
    RootRange root(gc.get(), marked);
    marked.setDontEnumSupport();
    marked.initialize(gc.get(), 2);
    for (InlineHashtable* t : { &table, &marked }) {
        uint32_t cursor = 0;
        Atom key;
        Atom value;
        EXPECT_EQ(t->nextPair(cursor, key, value), t->size() > 0);
        for (int i = 0; i < 60; i++)
            t->add(i % 3 ? name(("n" + std::to_string(i)).c_str()) : intAtom(i * 7 % 50), intAtom(i));
        t->remove(name("n4"));
        t->remove(intAtom(21));
        t->setEnumerable(name("n5"), false);
        t->setEnumerable(intAtom(42), false);
        std::vector<std::pair<Atom, Atom>> byIndex;
        for (int32_t i = t->next(0); i; i = t->next(i))
            byIndex.emplace_back(t->keyAt(i), t->valueAt(i));
        std::vector<std::pair<Atom, Atom>> bySlot;
        for (cursor = 0; t->nextPair(cursor, key, value);)
            bySlot.emplace_back(key, value);
        EXPECT_EQ(bySlot, byIndex);
        EXPECT_FALSE(t->nextPair(cursor, key, value));
    }
    marked.destroy();
}

// A table that grows part way through the walk is walked on from the same slot position of
// the new layout, and the walk ends.
TEST_F(HashtableTest, WalkBySlotEndsWhenTheTableGrows)
{
    for (int i = 0; i < 6; i++)
        table.add(name(("k" + std::to_string(i)).c_str()), intAtom(i));
    uint32_t cursor = 0;
    Atom key;
    Atom value;
    ASSERT_TRUE(table.nextPair(cursor, key, value));
    uint32_t before = table.capacity();
    for (int i = 0; i < 40; i++)
        table.add(intAtom(1000 + i), intAtom(i));
    ASSERT_GT(table.capacity(), before);
    int steps = 0;
    while (table.nextPair(cursor, key, value) && steps < 1000)
        steps++;
    EXPECT_LT(steps, 1000);
}

TEST_F(HashtableTest, DontEnumKeysAreFoundButNotListed)
{
    InlineHashtable marked;
    RootRange root(gc.get(), marked);
    marked.setDontEnumSupport();
    marked.initialize(gc.get(), 2);
    Atom hidden = name("hidden");
    Atom shown = name("shown");
    marked.add(hidden, intAtom(1));
    marked.add(shown, intAtom(2));
    marked.add(intAtom(7), intAtom(3));
    marked.setEnumerable(hidden, false);
    marked.setEnumerable(intAtom(7), false);
    EXPECT_EQ(marked.get(hidden), undefinedAtom);
    EXPECT_TRUE(marked.contains(hidden));
    EXPECT_FALSE(marked.isEnumerable(hidden));
    EXPECT_TRUE(marked.isEnumerable(shown));
    EXPECT_EQ(enumerate(marked), std::vector<Atom> { shown });
    // Replacing the value keeps the mark.
    marked.put(hidden, intAtom(9));
    EXPECT_FALSE(marked.isEnumerable(hidden));
    // A collection traces the marked keys without taking them for pointers.
    marked.add(name("more"), intAtom(4));
    collect();
    EXPECT_TRUE(marked.contains(intAtom(7)));
    marked.setEnumerable(hidden, true);
    EXPECT_EQ(marked.get(hidden), intAtom(9));
    EXPECT_EQ(marked.remove(intAtom(7)), intAtom(3));
    marked.destroy();

    // Without support the call does nothing.
    table.add(hidden, intAtom(1));
    table.setEnumerable(hidden, false);
    EXPECT_TRUE(table.isEnumerable(hidden));
    EXPECT_EQ(table.get(hidden), intAtom(1));
}

using HashtableDeathTest = HashtableTest;

TEST_F(HashtableDeathTest, TablesOfMoreThanTwoToTheTwentyEighthPairsAreTooLarge)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            logToStderr();
            InlineHashtable huge;
            huge.initialize(gc.get(), (1 << 28) + 1);
        },
        "Implementation limit exceeded");
}

// Random edits against std::map, with full enumerations along the way.
TEST_F(HashtableTest, EditsMatchAMapModel)
{
    std::mt19937 random(99);
    std::map<Atom, Atom> model;
    RootedValues<Atom> names(gc.get(), 64);
    for (int i = 0; i < 64; i++)
        names.push_back(name(("n" + std::to_string(i)).c_str()));
    for (int step = 0; step < 5000; step++) {
        Atom key = random() % 2 ? intAtom(int64_t(random() % 200) - 100) : names[random() % names.size()];
        Atom value = intAtom(step);
        if (random() % 3) {
            table.add(key, value);
            model[key] = value;
        } else {
            Atom expected = model.count(key) ? model[key] : undefinedAtom;
            ASSERT_EQ(table.remove(key), expected);
            model.erase(key);
        }
        if (step % 500 == 0) {
            std::vector<Atom> keys = enumerate(table);
            ASSERT_EQ(std::set<Atom>(keys.begin(), keys.end()).size(), model.size());
            ASSERT_EQ(keys.size(), model.size());
        }
    }
    for (const auto& [key, value] : model)
        ASSERT_EQ(table.get(key), value);
}

TEST_F(HashtableTest, StoredStringsHoldACount)
{
    String* text = String::createLatin1(core.get(), "counted text");
    uint32_t before = text->refCount();
    table.add(intAtom(1), text->toAtom());
    table.add(text->toAtom(), intAtom(2));
    EXPECT_EQ(text->refCount(), before + 2);
    table.remove(intAtom(1));
    EXPECT_EQ(text->refCount(), before + 1);
    table.destroy();
    EXPECT_EQ(text->refCount(), before);
    table.initialize(gc.get(), 2);
}

// Tables owned by the collector, kept by the root over a local pointer.
class HeapHashtableTest : public HashtableTest {
protected:
    __attribute__((noinline)) void fillWithCells(HeapHashtable* map, GCList<Cell>& keep, bool weakValues)
    {
        for (int i = 0; i < 12; i++) {
            auto* cell = new (gc.get()) Cell(uint64_t(i));
            Atom atom = reinterpret_cast<Atom>(cell) | kObjectType;
            if (weakValues)
                map->add(intAtom(i), String::createLatin1(core.get(), "value")->toAtom());
            else
                map->add(atom, intAtom(i));
            if (i % 4 == 0)
                keep.add(cell);
        }
    }
};

TEST_F(HeapHashtableTest, PlainTablesKeepTheirEntriesAlive)
{
    HeapHashtable* map = new (gc.get()) HeapHashtable(gc.get());
    RootRange root(gc.get(), map);
    // Enough pairs that the container is traced in several steps.
    for (int i = 0; i < 400; i++)
        map->add(intAtom(i), String::createLatin1(core.get(), std::to_string(i).c_str())->toAtom());
    collect();
    collect();
    for (int i = 0; i < 400; i++) {
        Atom value = map->get(intAtom(i));
        ASSERT_EQ(atomKind(value), kStringType);
        ASSERT_EQ(textOf(static_cast<String*>(atomPointer(value))), std::to_string(i));
    }
    EXPECT_FALSE(map->hasWeakKeys());
    EXPECT_GE(map->bytesUsed(), sizeof(HeapHashtable) + 800 * sizeof(Atom));
}

TEST_F(HeapHashtableTest, WeakKeysDisappearWithTheirObjects)
{
    WeakKeyHeapHashtable* map = new (gc.get()) WeakKeyHeapHashtable(gc.get());
    GCList<Cell> keep(gc.get(), 0);
    RootRange rootMap(gc.get(), map);
    RootRange rootKeep(gc.get(), keep);
    fillWithCells(map, keep, false);
    map->add(falseAtom, intAtom(100));
    map->add(trueAtom, intAtom(101));
    map->add(intAtom(5), intAtom(102));
    collect();
    std::set<Atom> keys;
    for (int32_t i = map->next(0); i; i = map->next(i))
        keys.insert(map->table().keyAt(i));
    EXPECT_EQ(keys.size(), 3u + 3u);
    EXPECT_TRUE(keys.count(falseAtom) && keys.count(trueAtom) && keys.count(intAtom(5)));
    for (uint32_t i = 0; i < keep.length(); i++) {
        Atom atom = reinterpret_cast<Atom>(keep.get(i)) | kObjectType;
        EXPECT_TRUE(map->contains(atom));
        EXPECT_EQ(map->get(atom), intAtom(int64_t(keep.get(i)->id)));
    }
    EXPECT_EQ(map->get(falseAtom), intAtom(100));
    // A key never entered is absent, and asking makes no weak reference for it.
    auto* stranger = new (gc.get()) Cell(99);
    EXPECT_FALSE(map->contains(reinterpret_cast<Atom>(stranger) | kObjectType));
    EXPECT_FALSE(grumel::objectBitsOf(stranger) & grumel::BitHasWeakRef);
}

TEST_F(HeapHashtableTest, WeakValuesReadAsAbsentOnceCollected)
{
    WeakValueHeapHashtable* map = new (gc.get()) WeakValueHeapHashtable(gc.get());
    RootRange rootMap(gc.get(), map);
    String* kept = String::createLatin1(core.get(), "kept");
    RCList<String> keep(gc.get(), 0);
    RootRange rootKeep(gc.get(), keep);
    keep.add(kept);
    map->add(intAtom(1), kept->toAtom());
    map->add(intAtom(2), String::createLatin1(core.get(), "dropped")->toAtom());
    map->add(intAtom(3), intAtom(33));
    collect();
    EXPECT_EQ(map->get(intAtom(1)), kept->toAtom());
    EXPECT_EQ(map->get(intAtom(3)), intAtom(33));
    // The dead value still counts until it is read back; reading removes the pair.
    EXPECT_TRUE(map->contains(intAtom(2)));
    EXPECT_EQ(map->get(intAtom(2)), undefinedAtom);
    EXPECT_FALSE(map->contains(intAtom(2)));
    EXPECT_TRUE(map->hasWeakValues());
}

TEST_F(HeapHashtableTest, WeakDoubleValuesReadBackAsDoubles)
{
    WeakValueHeapHashtable* map = new (gc.get()) WeakValueHeapHashtable(gc.get());
    RootRange rootMap(gc.get(), map);
    auto* cell = static_cast<double*>(gc->alloc(sizeof(double), 0));
    *cell = 2.5;
    Atom number = reinterpret_cast<Atom>(cell) | kDoubleType;
    map->add(intAtom(1), number);
    EXPECT_EQ(map->get(intAtom(1)), number);
}

// Filling a weak table up to its load limit prunes the pairs whose key (or value) died
// and rebuilds the slots at the same size.
TEST_F(HeapHashtableTest, GrowthPrunesDeadReferencesFirst)
{
    for (bool weakValues : { false, true }) {
        HeapHashtable* map = weakValues
            ? static_cast<HeapHashtable*>(new (gc.get()) WeakValueHeapHashtable(gc.get(), 64))
            : new (gc.get()) WeakKeyHeapHashtable(gc.get(), 64);
        GCList<Cell> keep(gc.get(), 0);
        RootRange rootMap(gc.get(), map);
        RootRange rootKeep(gc.get(), keep);
        fillWithCells(map, keep, weakValues);
        collect();
        uint32_t capacity = map->table().capacity();
        int i = 0;
        while (map->table().size() == 12 + i && i < 200)
            map->add(intAtom(1000 + i++), intAtom(0));
        EXPECT_EQ(map->table().capacity(), capacity) << weakValues;
        // Weak keys: the kept cells' pairs survive; weak values: every value was dropped.
        int32_t survivors = weakValues ? 0 : int32_t(keep.length());
        EXPECT_EQ(map->table().size(), survivors + i) << weakValues;
        EXPECT_FALSE(map->table().hasDeletedItems());
    }
}

TEST_F(HeapHashtableTest, HolderTracesItsTable)
{
    InlineHashtableHolder* holder = new (gc.get()) InlineHashtableHolder(gc.get(), 4);
    RootRange root(gc.get(), holder);
    holder->table().add(intAtom(4), String::createLatin1(core.get(), "held")->toAtom());
    collect();
    Atom value = holder->table().get(intAtom(4));
    EXPECT_EQ(textOf(static_cast<String*>(atomPointer(value))), "held");
}

} // namespace
} // namespace pondrak::testing
