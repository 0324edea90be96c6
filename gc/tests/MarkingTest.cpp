/*
 * Exercises marking: which values count as references, and whether marking reaches everything when
 * its stacks are limited, a root changes midway or a tracer needs several calls. Nodes are
 * allocated, made reachable in one chosen way, and looked up by id after a collection. The first
 * argument of collect and finishIncrementalMark decides whether the stack is scanned; with false,
 * addresses left in locals keep nothing alive.
 */
#include "CollectorFixture.h"

#include <cstring>
#include <vector>

namespace grumel::testing {
namespace {

using MarkingTest = CollectorTest;

// Not inlined, so that the node's start address is handled in a frame that is gone when the caller
// collects. The caller gets start + offset as a plain integer.
__attribute__((noinline)) uintptr_t makeUnreferencedNode(GC* gc, uint64_t id, uintptr_t offset)
{
    return reinterpret_cast<uintptr_t>(newNode(gc, id)) + offset;
}

TEST_F(MarkingTest, AnInteriorReferenceOnTheStackKeepsAnObjectAlive)
{
    // volatile gives the value a real stack slot that lasts until the store of 0 after the check.
    // It holds start + 40, and subtracting 40 gives back the start for the lookup.
    volatile uintptr_t interior = makeUnreferencedNode(gc.get(), 7, 40);
    clearStackBelow();
    gc->collect(true, true);
    EXPECT_TRUE(holdsLiveObject(gc.get(), reinterpret_cast<void*>(interior - 40), 0, 7));
    interior = 0;
}

TEST_F(MarkingTest, WithoutTheStackScanAStackReferenceDoesNotCount)
{
    volatile uintptr_t address = makeUnreferencedNode(gc.get(), 8, 0);
    clearStackBelow();
    gc->collect(false, true);
    EXPECT_FALSE(holdsLiveObject(gc.get(), reinterpret_cast<void*>(address), 0, 8));
}

TEST_F(MarkingTest, ReferencesFromRootsAndObjectsMustPointAtTheStartOrOneWordIn)
{
    struct Case {
        uintptr_t offset;
        bool survives;
    };
    static const Case cases[] = {
        { 0, true }, // the start
        { 1, true }, // the start with a script-value tag
        { 7, true },
        { 8, true }, // one word in
        { 13, true }, // one word in, tagged
        { 16, false }, // further inside
        { 40, false },
    };
    // Each offset is tried once in the root itself and once in word 1 of a holder. The holder is
    // referenced by its exact start, so the target's fate depends on the offset alone: 13 is one
    // word plus tag 5 and keeps it, 16 does not.
    for (bool fromObject : { false, true }) {
        for (const Case& c : cases) {
            auto* root = static_cast<uintptr_t*>(gc->allocRootedMemory(sizeof(uintptr_t)));
            uint64_t* target = newNode(gc.get(), 100 + c.offset);
            uintptr_t reference = reinterpret_cast<uintptr_t>(target) + c.offset;
            if (fromObject) {
                uint64_t* holder = newNode(gc.get(), 1);
                holder[1] = reference;
                *root = reinterpret_cast<uintptr_t>(holder);
            } else {
                *root = reference;
            }
            target = nullptr;
            reference = 0;
            clearStackBelow();
            gc->collect(false, true);
            if (fromObject) {
                // The addresses are read back from the root and the holder because the locals were
                // cleared before the collection. Taking the offset off again gives the target's
                // start.
                auto* holder = reinterpret_cast<uint64_t*>(*root);
                void* object = reinterpret_cast<void*>(holder[1] - c.offset);
                EXPECT_EQ(holdsLiveObject(gc.get(), object, 0, 100 + c.offset), c.survives) << "object " << c.offset;
            } else {
                void* object = reinterpret_cast<void*>(*root - c.offset);
                EXPECT_EQ(holdsLiveObject(gc.get(), object, 0, 100 + c.offset), c.survives) << "root " << c.offset;
            }
            gc->freeRootedMemory(root);
        }
    }
}

// Builds chains deeper than the depth-first budget from a root array, so that marking
// must queue objects.
std::vector<uint64_t*> buildChains(GC* gc, uintptr_t* root, size_t chains, size_t length)
{
    // Nodes are stored chain by chain from the tail up, and each root word gets the last node
    // built, the head. Entry n belongs to chain n / length at position n % length: with length 30,
    // entry 64 is chain 2, position 4, id 2005. Ids stay distinct only while length is at most
    // 1000.
    std::vector<uint64_t*> nodes;
    for (size_t c = 0; c < chains; c++) {
        uint64_t* previous = nullptr;
        for (size_t i = 0; i < length; i++) {
            uint64_t* node = newNode(gc, c * 1000 + i + 1);
            node[1] = reinterpret_cast<uintptr_t>(previous);
            previous = node;
            nodes.push_back(node);
        }
        root[c] = reinterpret_cast<uintptr_t>(previous);
    }
    return nodes;
}

TEST_F(MarkingTest, MarkingCompletesWhenTheMarkStackCannotGrow)
{
    constexpr size_t kChains = 3000;
    constexpr size_t kLength = 30;
    auto* root = static_cast<uintptr_t*>(gc->allocRootedMemory(kChains * sizeof(uintptr_t)));
    std::vector<uint64_t*> nodes = buildChains(gc.get(), root, kChains, kLength);
    // 3000 chains of 30 make 90000 nodes, and each must still be marked although the stacks are
    // held to this limit.
    gc->limitMarkStacks(1);
    gc->collect(false, true);
    for (size_t i = 0; i < nodes.size(); i++)
        ASSERT_TRUE(holdsLiveObject(gc.get(), nodes[i], 0, (i / kLength) * 1000 + i % kLength + 1)) << i;

    // Incrementally, with the barrier stack limited as well.
    gc->startIncrementalMark();
    // Stores the head of each odd chain into the even head before it, c = 0 linking chain 0 to
    // chain 1, with a slice after each store so that barrier work and marking alternate. kChains
    // must be even for root[c + 1] to stay in range.
    for (size_t c = 0; c < kChains; c += 2) {
        uint64_t* head = reinterpret_cast<uint64_t*>(root[c]);
        GC::writeBarrier(gc.get(), head, &head[2], reinterpret_cast<void*>(root[c + 1]));
        gc->incrementalMarkSlice();
    }
    gc->finishIncrementalMark(false, true);
    for (size_t i = 0; i < nodes.size(); i++)
        ASSERT_TRUE(holdsLiveObject(gc.get(), nodes[i], 0, (i / kLength) * 1000 + i % kLength + 1)) << i;
    gc->freeRootedMemory(root);
}

TEST_F(MarkingTest, CollectFromADestructorDoesNothing)
{
    // Static because a local class cannot use the test's automatic variables.
    static GC* s_gc;
    static uint32_t s_countInDestructor;
    class Collecting : public GCFinalizedObject {
    public:
        ~Collecting() override
        {
            uint32_t before = s_gc->collectionCount();
            s_gc->collect(true, true);
            s_countInDestructor = s_gc->collectionCount() - before;
            finalizedIds().insert(1);
        }
    };
    s_gc = gc.get();
    // 99 cannot be mistaken for the expected 0. Together with the id that the destructor inserts,
    // it shows that the destructor really ran.
    s_countInDestructor = 99;
    new (gc.get()) Collecting();
    clearStackBelow();
    gc->collect(false, true);
    EXPECT_EQ(finalizedIds().count(1), 1u);
    EXPECT_EQ(s_countInDestructor, 0u);
}

TEST_F(MarkingTest, ARootDestroyedWhileHalfScannedLeavesNothingBehind)
{
    constexpr size_t kWords = 60000; // Scanned in pieces of 1968 bytes.
    auto* memory = static_cast<uintptr_t*>(std::calloc(kWords, sizeof(uintptr_t)));
    auto* root = new GCRoot(gc.get(), memory, kWords * sizeof(uintptr_t));
    for (size_t i = 0; i < kWords; i += 100)
        memory[i] = reinterpret_cast<uintptr_t>(newNode(gc.get(), i));
    gc->collect(false, true);
    // Nothing allocated since the last slice: the first slice processes one batch only.
    gc->policy().budget = gc->policy().chunk;
    gc->startIncrementalMark();
    // A sentinel that is still set means part of the root waits to be scanned: 480000 bytes make
    // about 244 pieces, more than the first slice handles.
    ASSERT_NE(root->sentinel(), nullptr);
    // The root goes before its memory. If its pending pieces outlived it, finishing the mark would
    // read the freed array.
    delete root;
    std::free(memory);
    gc->finishIncrementalMark(false, true);
    gc->collect(false, true);
}

TEST_F(MarkingTest, ReTargetingARootRemovesItsPendingItems)
{
    constexpr size_t kWords = 60000;
    std::vector<uintptr_t> first(kWords), second(kWords);
    GCRoot root(gc.get(), first.data(), kWords * sizeof(uintptr_t));
    {
        // Keeps the second set of nodes alive while it is being allocated, since root covers only
        // the first array.
        GCRoot keepSecond(gc.get(), second.data(), kWords * sizeof(uintptr_t));
        for (size_t i = 0; i < kWords; i++) {
            first[i] = reinterpret_cast<uintptr_t>(newNode(gc.get(), i));
            second[i] = reinterpret_cast<uintptr_t>(newNode(gc.get(), 100000 + i));
        }
        // Finish the collection the allocations started.
        gc->collect(false, true);
    }
    gc->policy().budget = gc->policy().chunk;
    gc->startIncrementalMark();
    ASSERT_NE(root.sentinel(), nullptr);
    // Switching arrays must drop the pending pieces of the first and still get the second marked
    // in this same cycle, as no other registered root refers to its nodes by now.
    root.set(second.data(), kWords * sizeof(uintptr_t));
    EXPECT_EQ(root.sentinel(), nullptr);
    first.assign(kWords, 0);
    gc->finishIncrementalMark(false, true);
    for (size_t i = 0; i < kWords; i++)
        ASSERT_TRUE(holdsLiveObject(gc.get(), reinterpret_cast<void*>(second[i]), 0, 100000 + i)) << i;
}

// An exactly traced object that hides its references from the conservative scan.
class HidingObject : public GCTraceableObject {
public:
    static constexpr uintptr_t kMask = 0x5555555555555555;
    static constexpr size_t kHidden = 600;

    void hide(size_t index, void* object) { m_hidden[index] = reinterpret_cast<uintptr_t>(object) ^ kMask; }
    void* reveal(size_t index) const { return reinterpret_cast<void*>(m_hidden[index] ^ kMask); }
    // Cursor 4 covers entries 400 to 499 and returns true to ask for another call; cursor 5 ends
    // at 600 and returns false. The stored word is tested, not the revealed one, because an unused
    // entry is 0 and would reveal as kMask.
    bool gcTrace(GC* gc, size_t cursor) override
    {
        // Hundred references per call, so that a large object needs several cursors.
        size_t first = cursor * 100;
        for (size_t i = first; i < first + 100 && i < kHidden; i++) {
            if (m_hidden[i])
                gc->markPointer(reveal(i));
        }
        return first + 100 < kHidden;
    }

private:
    uintptr_t m_hidden[kHidden] {};
};

TEST_F(MarkingTest, ExactTracersAreCalledWithEveryCursor)
{
    auto* root = static_cast<uintptr_t*>(gc->allocRootedMemory(sizeof(uintptr_t)));
    auto* hiding = new (gc.get(), AllocPointers | AllocFinalized | AllocExactTrace) HidingObject();
    ASSERT_TRUE(isLargeObject(hiding));
    for (size_t i = 0; i < HidingObject::kHidden; i++)
        hiding->hide(i, newNode(gc.get(), i + 1));
    *root = reinterpret_cast<uintptr_t>(hiding);
    hiding = nullptr;
    clearStackBelow();
    // The nodes are reachable solely through masked words, so a skipped cursor would lose a
    // hundred of them. Both ways of marking have to make all six calls.
    for (bool incremental : { false, true }) {
        if (incremental) {
            gc->startIncrementalMark();
            while (gc->isMarking() && !gc->policy().allowanceExhausted())
                gc->incrementalMarkSlice(), gc->finishIncrementalMark(false, true);
        } else {
            gc->collect(false, true);
        }
        auto* object = reinterpret_cast<HidingObject*>(*root);
        for (size_t i = 0; i < HidingObject::kHidden; i++)
            ASSERT_TRUE(holdsLiveObject(gc.get(), object->reveal(i), 0, i + 1)) << i;
    }
    gc->freeRootedMemory(root);
}

TEST_F(MarkingTest, AtomsMarkTheirObjectsByTag)
{
    struct Case {
        uintptr_t tag;
        bool marks;
    };
    static const Case cases[]
        = { { 0, false }, { 1, true }, { 2, true }, { 3, true }, { 4, true }, { 5, false }, { 6, false }, { 7, true } };
    for (const Case& c : cases) {
        uint64_t* node = newNode(gc.get(), 1);
        // markAtom is tried while a mark is under way, and finishing it each time gives the next
        // tag a new node and a new cycle.
        gc->startIncrementalMark();
        gc->markAtom(reinterpret_cast<uintptr_t>(node) | c.tag);
        EXPECT_EQ((objectBitsOf(node) & 3) != 0, c.marks) << c.tag;
        gc->finishIncrementalMark(false, true);
    }
}

} // namespace
} // namespace grumel::testing
