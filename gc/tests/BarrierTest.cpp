#include "CollectorFixture.h"

namespace grumel::testing {
namespace {

using BarrierTest = CollectorTest;

// A rooted container is blackened by a slice; then a new (white) object is stored in it
// and the stack forgets it. Only the barrier can keep the new object alive.
bool survivesStoreIntoBlackContainer(GC* gc, bool withBarrier)
{
    uint64_t* slots[1] = { newNode(gc, 1) };
    uint64_t** root = slots;
    GCRoot rootRange(gc, slots, sizeof(slots));
    gc->startIncrementalMark();
    for (int i = 0; i < 1000 && !(objectBitsOf(*root) & BitMarked); i++)
        gc->incrementalMarkSlice();
    EXPECT_TRUE(objectBitsOf(*root) & BitMarked);
    uint64_t* white = newNode(gc, 2);
    EXPECT_EQ(objectBitsOf(white) & 3, 0);
    if (withBarrier)
        GC::writeBarrier(gc, *root, &(*root)[1], white);
    else
        (*root)[1] = reinterpret_cast<uintptr_t>(white);
    white = nullptr;
    clearStackBelow();
    gc->finishIncrementalMark(false, true);
    gc->finishLazySweep();
    return holdsLiveObject(gc, reinterpret_cast<void*>((*root)[1]), 0, 2);
}

TEST_F(BarrierTest, AWhiteObjectStoredIntoABlackOneSurvivesTheCollection)
{
    EXPECT_TRUE(survivesStoreIntoBlackContainer(gc.get(), true));
    // The same store without the barrier loses the object: the test shows the fault.
    EXPECT_FALSE(survivesStoreIntoBlackContainer(gc.get(), false));
}

TEST_F(BarrierTest, SlotBarriersFindTheContainer)
{
    uint64_t* slots[1] = { static_cast<uint64_t*>(gc->alloc(20000, AllocPointers | AllocZeroed)) };
    uint64_t** root = slots;
    GCRoot rootRange(gc.get(), slots, sizeof(slots));
    gc->startIncrementalMark();
    for (int i = 0; i < 1000 && (!(objectBitsOf(*root) & BitMarked) || largeHeaderOf(*root)->largeFlags); i++)
        gc->incrementalMarkSlice();
    ASSERT_TRUE(objectBitsOf(*root) & BitMarked);
    uint64_t* white = newNode(gc.get(), 3);
    GC::writeBarrierSlot(&(*root)[2400], white); // In a continuation page.
    EXPECT_TRUE(objectBitsOf(*root) & BitQueued);
    white = nullptr;
    clearStackBelow();
    gc->finishIncrementalMark(false, true);
    EXPECT_TRUE(holdsLiveObject(gc.get(), reinterpret_cast<void*>((*root)[2400]), 0, 3));
}

TEST_F(BarrierTest, StoresIntoWhiteOrGreyContainersQueueNothing)
{
    uint64_t* white = newNode(gc.get(), 1);
    uint64_t* value = newNode(gc.get(), 2);
    gc->startIncrementalMark();
    GC::writeBarrier(gc.get(), white, &white[1], value);
    EXPECT_EQ(objectBitsOf(white) & 3, 0);
    objectBitsOf(white) |= BitQueued;
    GC::writeBarrier(gc.get(), white, &white[2], value);
    EXPECT_EQ(objectBitsOf(white) & 3, BitQueued);
    objectBitsOf(white) &= uint8_t(~BitQueued);
    gc->finishIncrementalMark(false, true);
}

TEST_F(BarrierTest, AStoreDuringTheSweepRemarksWithoutQueueing)
{
    static GC* s_gc;
    static uint64_t* s_live;
    static uint8_t s_bitsAfterStore;
    class Storing : public GCFinalizedObject {
    public:
        ~Storing() override
        {
            GC::writeBarrier(s_gc, s_live, &s_live[1], s_live);
            s_bitsAfterStore = objectBitsOf(s_live) & 3;
        }
    };
    s_gc = gc.get();
    auto* root = static_cast<uint64_t**>(gc->allocRootedMemory(sizeof(void*)));
    *root = s_live = static_cast<uint64_t*>(gc->alloc(3000, AllocPointers | AllocZeroed)); // Swept after the finalizer.
    new (gc.get()) Storing();
    clearStackBelow();
    s_bitsAfterStore = 0xff;
    gc->collect(false, true);
    EXPECT_EQ(s_bitsAfterStore, BitMarked);
    gc->freeRootedMemory(root);
}

TEST_F(BarrierTest, CountedStoresKeepTheCountWord)
{
    auto* holder = new (gc.get()) CountedNode(1);
    auto* value = new (gc.get()) CountedNode(2);
    EXPECT_TRUE(value->isInZeroCountTable());
    GC::writeBarrierRC(gc.get(), holder, &holder->slots[0], reinterpret_cast<uintptr_t>(value));
    EXPECT_EQ(value->refCount(), 1u);
    EXPECT_FALSE(value->isInZeroCountTable());

    // Storing the value the slot already holds leaves the count as it was.
    GC::writeBarrierRC(gc.get(), holder, &holder->slots[0], reinterpret_cast<uintptr_t>(value));
    EXPECT_EQ(value->refCount(), 1u);
    EXPECT_FALSE(value->isInZeroCountTable());

    // Clearing the slot drops the count to zero and enters the value in the table.
    GC::clearRCSlot(&holder->slots[0]);
    EXPECT_EQ(value->refCount(), 0u);
    EXPECT_TRUE(value->isInZeroCountTable());

    // A value in the table that is stored again leaves it.
    GC::writeBarrierRC(gc.get(), holder, &holder->slots[1], reinterpret_cast<uintptr_t>(value) | 1);
    EXPECT_EQ(value->refCount(), 1u);
    EXPECT_FALSE(value->isInZeroCountTable());
    EXPECT_EQ(holder->slots[1], reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(value) | 1));

    // A small tagged scalar is stored and cleared without counting.
    GC::writeBarrierRC(gc.get(), holder, &holder->slots[2], 6);
    EXPECT_EQ(holder->slots[2], reinterpret_cast<void*>(6));
    GC::clearRCSlot(&holder->slots[2]);
    EXPECT_EQ(holder->slots[2], nullptr);
    EXPECT_EQ(value->refCount(), 1u);

    // Plain objects have no count word; counting barriers leave them alone.
    uint64_t* plain = newNode(gc.get(), 0x1234);
    GC::writeBarrierRC(gc.get(), holder, &holder->slots[3], reinterpret_cast<uintptr_t>(plain));
    GC::clearRCSlot(&holder->slots[3]);
    EXPECT_EQ(plain[1], 0u);
}

TEST_F(BarrierTest, ACountThatReaches255BecomesSticky)
{
    auto* value = new (gc.get()) CountedNode(1);
    // The holders have no count of their own: rooted memory keeps them from the reap, which
    // would otherwise destroy them and take back their counts of the value.
    constexpr int kHolders = 254;
    auto** holders = static_cast<CountedNode**>(gc->allocRootedMemory(kHolders * sizeof(CountedNode*)));
    for (int i = 0; i < kHolders; i++) {
        holders[i] = new (gc.get()) CountedNode(100 + i);
        GC::writeBarrierRC(gc.get(), holders[i], &holders[i]->slots[0], reinterpret_cast<uintptr_t>(value));
    }
    EXPECT_TRUE(value->isSticky());
    for (int i = 0; i < kHolders; i++)
        GC::clearRCSlot(&holders[i]->slots[0]);
    EXPECT_TRUE(value->isSticky());
    EXPECT_FALSE(value->isInZeroCountTable());
    EXPECT_EQ(value->composite() & 0xFF, 0xFFu);
    gc->freeRootedMemory(holders);
}

TEST_F(BarrierTest, MovingAndReversingPointersKeepsMarkingCorrect)
{
    auto* root = static_cast<uint64_t**>(gc->allocRootedMemory(sizeof(void*)));
    constexpr size_t kWords = 1000;
    auto* array = static_cast<uint64_t*>(gc->alloc(kWords * 8, AllocPointers | AllocZeroed));
    *root = array;
    for (size_t i = 0; i < 10; i++)
        array[i] = reinterpret_cast<uintptr_t>(newNode(gc.get(), i + 1));
    GC::movePointersWithBarrier(gc.get(), array, 900 * 8, 0, 10, true);
    for (size_t i = 0; i < 10; i++) {
        EXPECT_EQ(array[i], 0u);
        EXPECT_NE(array[900 + i], 0u);
    }
    GC::reversePointersWithBarrier(gc.get(), array, 900 * 8, 10);
    EXPECT_EQ(reinterpret_cast<uint64_t*>(array[900])[0], 10u);
    GC::movePointersWithBarrier(gc.get(), array, 0, 900 * 8, 10, true);
    EXPECT_EQ(reinterpret_cast<uint64_t*>(array[0])[0], 10u);
    for (size_t i = 900; i < 910; i++)
        EXPECT_EQ(array[i], 0u);
    clearStackBelow();
    gc->collect(false, true);
    for (size_t i = 0; i < 10; i++)
        EXPECT_TRUE(holdsLiveObject(gc.get(), reinterpret_cast<void*>(array[i]), 0, 10 - i));
    gc->freeRootedMemory(root);
}

} // namespace
} // namespace grumel::testing

namespace grumel::testing {
namespace {

class Owner : public RCObject {
public:
    explicit Owner(CountedNode* child) { m_child = child; }
    CountedNode* child() const { return m_child; }
    void setChild(CountedNode* child) { m_child = child; }

private:
    GCMember<CountedNode> m_child;
};

TEST_F(BarrierTest, MembersCountTheirTargetsAndReleaseThemWhenDestroyed)
{
    auto* first = new (gc.get()) CountedNode(1);
    auto* second = new (gc.get()) CountedNode(2);
    auto* owner = new (gc.get()) Owner(first);
    EXPECT_EQ(first->refCount(), 1u);
    owner->setChild(second);
    EXPECT_EQ(first->refCount(), 0u);
    EXPECT_TRUE(first->isInZeroCountTable());
    EXPECT_EQ(second->refCount(), 1u);
    delete owner;
    EXPECT_EQ(second->refCount(), 0u);
    EXPECT_TRUE(second->isInZeroCountTable());
}

} // namespace
} // namespace grumel::testing
