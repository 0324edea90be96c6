#include "CollectionsFixture.h"
#include "StringFixture.h"

#include "vm/core/AtomValueList.h"

#include <vector>

namespace pondrak::testing {
namespace {

using AtomValueListTest = StringTest;

std::vector<Atom> contents(const AtomValueList& list)
{
    return std::vector<Atom>(list.entries(), list.entries() + list.length());
}

TEST_F(AtomValueListTest, OpenedAndClearedEntries)
{
    const Atom initial[] = { intAtom(1), intAtom(2), intAtom(3) };
    AtomValueList list(gc.get(), 3, initial);
    list.resize(6);
    EXPECT_EQ(contents(list),
        (std::vector<Atom> { intAtom(1), intAtom(2), intAtom(3), nullObjectAtom, nullObjectAtom, nullObjectAtom }));
    list.resize(2);
    list.splice(1, 2, 0, nullptr);
    EXPECT_EQ(contents(list), (std::vector<Atom> { intAtom(1), 0, 0, intAtom(2) }));
    list.insertArray(4, initial, 2);
    list.insertArray(0, nullptr, 1);
    EXPECT_EQ(contents(list), (std::vector<Atom> { 0, intAtom(1), 0, 0, intAtom(2), intAtom(1), intAtom(2) }));
    list.reverse();
    EXPECT_EQ(list.get(0), intAtom(2));
    EXPECT_EQ(list.get(6), 0u);
}

TEST_F(AtomValueListTest, StringEntriesHoldCounts)
{
    String* text = String::createLatin1(core.get(), "entry");
    uint32_t before = text->refCount();
    Atom atom = text->toAtom();
    AtomValueList list(gc.get(), 0);
    list.add(atom);
    list.insert(0, atom, 2);
    EXPECT_EQ(text->refCount(), before + 3);
    EXPECT_EQ(list.removeAt(0), atom);
    EXPECT_EQ(text->refCount(), before + 2);
    list.set(0, intAtom(5));
    EXPECT_EQ(text->refCount(), before + 1);
    list.splice(0, 1, 2, &atom);
    EXPECT_EQ(contents(list), std::vector<Atom> { atom });
    EXPECT_EQ(text->refCount(), before + 1);

    AtomValueList copy(gc.get(), 0);
    for (int i = 0; i < 5; i++)
        copy.addAll(list);
    EXPECT_EQ(text->refCount(), before + 6);
    // The entry that no longer fits leaves the list with its count.
    copy.setCapacity(1);
    EXPECT_EQ(copy.length(), 4u);
    EXPECT_EQ(text->refCount(), before + 5);
    copy.clear();
    list.destroy();
    EXPECT_EQ(text->refCount(), before);
}

// Releasing a run passes over stretches of numbers whole: counted entries among them, at
// either end of a stretch or alone in a long list, still give their counts back, whichever
// way the list lets them go.
TEST_F(AtomValueListTest, CountsAmongNumbersAreReleased)
{
    String* text = String::createLatin1(core.get(), "among numbers");
    uint32_t before = text->refCount();
    for (uint32_t length : { 1u, 31u, 32u, 33u, 64u, 100u, 1000u }) {
        for (uint32_t at : { 0u, length / 2, length - 1 }) {
            for (int release = 0; release < 3; release++) {
                AtomValueList list(gc.get(), 0);
                for (uint32_t i = 0; i < length; i++)
                    list.add(i == at ? text->toAtom() : intAtom(int32_t(i)));
                ASSERT_EQ(text->refCount(), before + 1) << length << " " << at;
                if (release == 0)
                    list.destroy();
                else if (release == 1)
                    list.clear();
                else
                    list.resize(at);
                EXPECT_EQ(text->refCount(), before) << length << " " << at << " " << release;
                if (release == 2)
                    EXPECT_EQ(list.entries()[at], nullObjectAtom) << length << " " << at;
            }
        }
    }
}

// The branch-free test of a count agrees with the plain one for every tag, with pointer parts
// of 0 (the null atoms), small, large and all ones, and finds a counted atom at any place of
// a whole stretch or a shorter run among atoms that hold none: any of them, or numbers,
// booleans and undefined alone (which a whole stretch tells apart by their common tag bit).
TEST(CountedAtomTest, TheBranchFreeTestAgreesWithThePlainOne)
{
    const uint64_t pointerParts[] = { 0, 1, 0x1234, uint64_t(1) << 44, (~uint64_t(0)) >> 3 };
    std::vector<Atom> uncounted;
    for (Atom tag = 0; tag < 8; tag++) {
        for (uint64_t part : pointerParts) {
            Atom atom = Atom(part << 3) | tag;
            EXPECT_EQ(countedAtomBit(atom) != 0, isCountedAtom(atom)) << std::hex << atom;
            if (!isCountedAtom(atom))
                uncounted.push_back(atom);
        }
    }
    std::vector<Atom> numbers;
    for (Atom atom : uncounted) {
        if (atom & 4)
            numbers.push_back(atom);
    }
    const Atom counted = Atom(0x5000) | kStringType;
    for (const std::vector<Atom>* fill : { &uncounted, &numbers }) {
        for (size_t length : { size_t(1), size_t(7), kAtomReleaseStretch }) {
            std::vector<Atom> run(length);
            for (size_t i = 0; i < length; i++)
                run[i] = (*fill)[i % fill->size()];
            EXPECT_FALSE(anyCountedAtom(run.data(), length)) << length;
            for (size_t at = 0; at < length; at++) {
                Atom kept = run[at];
                run[at] = counted;
                EXPECT_TRUE(anyCountedAtom(run.data(), length)) << length << " " << at;
                run[at] = kept;
            }
        }
    }
}

TEST_F(AtomValueListTest, EntriesSurviveCollections)
{
    AtomValueList list(gc.get(), 0);
    RootRange root(gc.get(), list);
    for (int i = 0; i < 700; i++)
        list.add(String::createLatin1(core.get(), std::to_string(i).c_str())->toAtom());
    gc->collect(false, true);
    ASSERT_EQ(list.length(), 700u);
    for (uint32_t i = 0; i < 700; i += 99)
        EXPECT_EQ(textOf(static_cast<String*>(atomPointer(list.get(i)))), std::to_string(i));
}

} // namespace
} // namespace pondrak::testing
