#include "CollectorFixture.h"

#include <string>
#include <vector>

namespace grumel::testing {
namespace {

using RootsTest = CollectorTest;

// A native object whose fields the collector scans because it derives from GCRoot.
class NativeHolder : public GCRoot {
public:
    explicit NativeHolder(GC* gc)
        : GCRoot(gc)
    {
    }
    uint64_t padding[10] {};
    void* held[3] {};
};

TEST_F(RootsTest, ANativeObjectDerivedFromGCRootKeepsItsFieldsAlive)
{
    auto* holder = new NativeHolder(gc.get());
    EXPECT_GE(holder->storedSize(), sizeof(NativeHolder));
    for (int i = 0; i < 3; i++)
        holder->held[i] = newNode(gc.get(), 10 + i);
    clearStackBelow();
    gc->collect(false, true);
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(holdsLiveObject(gc.get(), holder->held[i], 0, 10 + i)) << i;
    void* formerlyHeld = holder->held[1];
    delete holder;
    gc->collect(false, true);
    EXPECT_FALSE(holdsLiveObject(gc.get(), formerlyHeld, 0, 11));
}

TEST_F(RootsTest, ScratchMemoryIsScannedUntilReleased)
{
    GC::ScratchMark outer, inner;
    auto** small = static_cast<void**>(gc->scratchAlloc(16, outer));
    auto** big = static_cast<void**>(gc->scratchAlloc(5000, inner));
    small[0] = newNode(gc.get(), 1);
    big[600] = newNode(gc.get(), 2);
    void* second = big[600];
    clearStackBelow();
    gc->collect(false, true);
    EXPECT_TRUE(holdsLiveObject(gc.get(), small[0], 0, 1));
    EXPECT_TRUE(holdsLiveObject(gc.get(), second, 0, 2));
    gc->scratchReleaseTo(inner);
    gc->collect(false, true);
    EXPECT_TRUE(holdsLiveObject(gc.get(), small[0], 0, 1));
    EXPECT_FALSE(holdsLiveObject(gc.get(), second, 0, 2));
    gc->scratchReleaseTo(outer);
}

// Frames pushed and popped across the ends of the scratch area's segments, as a recursion of
// interpreter frames does, each keeping its own mark inside itself: what a live frame holds
// stays alive, what a released frame held dies (a released segment waits as a spare, scanned as
// empty), and a release by a mark that lies in the released memory reads it first.
TEST_F(RootsTest, ScratchFramesAcrossSegmentEndsKeepWhatLiveFramesHold)
{
    struct Frame {
        GC::ScratchMark mark;
        void* held;
    };
    constexpr int kFrames = 200;
    constexpr size_t kFrameBytes = 1000;
    Frame* frames[kFrames];
    for (int round = 0; round < 2; round++) {
        for (int i = 0; i < kFrames; i++) {
            GC::ScratchMark mark;
            frames[i] = static_cast<Frame*>(gc->scratchAlloc(kFrameBytes, mark));
            frames[i]->mark = mark;
            frames[i]->held = newNode(gc.get(), uint64_t(i));
        }
        // Kept inverted, so that the scan of this frame does not hold them.
        uintptr_t released[kFrames];
        for (int i = kFrames - 1; i >= kFrames / 2; i--) {
            released[i] = ~reinterpret_cast<uintptr_t>(frames[i]->held);
            gc->scratchReleaseTo(frames[i]->mark);
        }
        clearStackBelow();
        gc->collect(false, true);
        for (int i = 0; i < kFrames / 2; i++)
            EXPECT_TRUE(holdsLiveObject(gc.get(), frames[i]->held, 0, uint64_t(i))) << round << " " << i;
        for (int i = kFrames / 2; i < kFrames; i++)
            EXPECT_FALSE(holdsLiveObject(gc.get(), reinterpret_cast<void*>(~released[i]), 0, uint64_t(i)))
                << round << " " << i;
        gc->scratchReleaseTo(frames[0]->mark);
    }
}

// Stores a new node in the slot from a frame of its own, which clearStackBelow then clears: the
// test's frame keeps no copy of the address.
[[gnu::noinline]] void placeNode(GC* gc, void** slot, uint64_t id)
{
    *slot = newNode(gc, id);
}

// A rooted stack is scanned from its start up to the top its owner moves, and no further: what
// lies above the top was released, and a top moved up again covers what it reaches.
TEST_F(RootsTest, RootedStackIsScannedUpToItsTop)
{
    char* top = nullptr;
    auto** stack = static_cast<void**>(gc->allocRootedStack(4096, &top));
    top = reinterpret_cast<char*>(stack);
    placeNode(gc.get(), stack, 1);
    placeNode(gc.get(), stack + 100, 2);
    // Kept inverted, so that the scan of this frame does not hold it.
    uintptr_t above = ~reinterpret_cast<uintptr_t>(stack[100]);
    top = reinterpret_cast<char*>(stack + 1);
    clearStackBelow();
    gc->collect(false, true);
    EXPECT_TRUE(holdsLiveObject(gc.get(), stack[0], 0, 1));
    EXPECT_FALSE(holdsLiveObject(gc.get(), reinterpret_cast<void*>(~above), 0, 2));

    placeNode(gc.get(), stack + 100, 3);
    top = reinterpret_cast<char*>(stack + 101);
    clearStackBelow();
    gc->collect(false, true);
    EXPECT_TRUE(holdsLiveObject(gc.get(), stack[0], 0, 1));
    EXPECT_TRUE(holdsLiveObject(gc.get(), stack[100], 0, 3));
    gc->freeRootedMemory(stack);
}

TEST_F(RootsTest, WeakReferencesAreSharedAndClearedWhenTheReferentDies)
{
    uint64_t* node = newNode(gc.get(), 1);
    GCWeakRef* weak = gc->getWeakRef(node);
    EXPECT_EQ(gc->getWeakRef(node), weak);
    EXPECT_EQ(weak->get(), node);
    EXPECT_TRUE(objectBitsOf(node) & BitHasWeakRef);
    auto** keep = static_cast<GCWeakRef**>(gc->allocRootedMemory(sizeof(void*)));
    *keep = weak;
    node = nullptr;
    clearStackBelow();
    gc->collect(false, true);
    EXPECT_EQ((*keep)->get(), nullptr);
    gc->freeRootedMemory(keep);
}

TEST_F(RootsTest, WeakReferencesOfDeadObjectsAreClearedBeforeAnyDestructor)
{
    static GCWeakRef* s_weakToOther;
    static bool s_clearedInDestructor;
    class Checking : public GCFinalizedObject {
    public:
        ~Checking() override { s_clearedInDestructor = s_weakToOther->get() == nullptr; }
    };
    auto** keep = static_cast<GCWeakRef**>(gc->allocRootedMemory(sizeof(void*)));
    new (gc.get()) Checking(); // Small: finalized before the large object below.
    void* other = gc->alloc(5000, AllocPointers | AllocFinalized);
    *keep = s_weakToOther = gc->getWeakRef(other);
    other = nullptr;
    s_clearedInDestructor = false;
    clearStackBelow();
    gc->collect(false, true);
    EXPECT_TRUE(s_clearedInDestructor);
    gc->freeRootedMemory(keep);
}

TEST_F(RootsTest, AWeakReferenceReadBeforeTheSweepKeepsItsReferent)
{
    class Reading : public GCObserver {
    public:
        using GCObserver::GCObserver;
        void beforeSweep() override
        {
            if (weak)
                seen = weak->get();
        }
        GCWeakRef* weak { nullptr };
        void* seen { nullptr };
    };
    Reading observer(gc.get());
    auto** keep = static_cast<GCWeakRef**>(gc->allocRootedMemory(sizeof(void*)));
    uint64_t* node = newNode(gc.get(), 42);
    *keep = observer.weak = gc->getWeakRef(node);
    node = nullptr;
    clearStackBelow();
    gc->collect(false, true);
    ASSERT_NE(observer.seen, nullptr);
    EXPECT_TRUE(holdsLiveObject(gc.get(), observer.seen, 0, 42));
    observer.weak = nullptr;
    observer.seen = nullptr;
    gc->collect(false, true);
    EXPECT_EQ((*keep)->get(), nullptr);
    gc->freeRootedMemory(keep);
}

TEST_F(RootsTest, TheWeakReferenceOfAnObjectDyingInTheSweepIsTheEmptyOne)
{
    static GC* s_gc;
    static void* s_dying;
    static GCWeakRef* s_weak;
    class Asking : public GCFinalizedObject {
    public:
        ~Asking() override { s_weak = s_gc->getWeakRef(s_dying); }
    };
    s_gc = gc.get();
    s_dying = gc->alloc(5000, AllocPointers);
    new (gc.get()) Asking();
    s_weak = nullptr;
    clearStackBelow();
    gc->collect(false, true);
    EXPECT_EQ(s_weak, gc->emptyWeakRef());
    EXPECT_EQ(s_weak->get(), nullptr);
}

TEST_F(RootsTest, ObserversHearOfEverySweepInListOrder)
{
    class Recording : public GCObserver {
    public:
        Recording(GC* gc, std::string& log, char name)
            : GCObserver(gc)
            , m_log(log)
            , m_name(name)
        {
        }
        void beforeSweep() override { m_log += std::string("b") + m_name; }
        void afterSweep() override { m_log += std::string("a") + m_name; }

    private:
        std::string& m_log;
        char m_name;
    };
    std::string log;
    Recording first(gc.get(), log, '1');
    Recording second(gc.get(), log, '2');
    gc->collect(false, true);
    EXPECT_EQ(log, "b2b1a2a1");
}

TEST(GCHashtableTest, GrowsWhenThreeQuartersAreUsed)
{
    GCHashtable table;
    std::vector<uint64_t> keys(40);
    for (int i = 0; i < 12; i++)
        table.put(&keys[i], &keys[i]);
    EXPECT_EQ(table.capacity(), 16u);
    table.put(&keys[12], &keys[12]);
    EXPECT_EQ(table.capacity(), 32u);
    for (int i = 0; i < 13; i++)
        EXPECT_EQ(table.get(&keys[i]), &keys[i]);
    // Removing most entries shrinks it when allowed.
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(table.remove(&keys[i], true), &keys[i]);
    EXPECT_EQ(table.capacity(), 16u);
    EXPECT_EQ(table.get(&keys[12]), &keys[12]);
    EXPECT_EQ(table.remove(&keys[30], true), nullptr);
}

TEST(GCHashtableTest, DeletedSlotsAreReused)
{
    GCHashtable table;
    std::vector<uint64_t> keys(8);
    for (int round = 0; round < 100; round++) {
        table.put(&keys[round % 8], &keys[0]);
        table.remove(&keys[round % 8], false);
    }
    EXPECT_EQ(table.capacity(), 16u);
    EXPECT_EQ(table.liveCount(), 0u);
}

} // namespace
} // namespace grumel::testing

namespace grumel::testing {
namespace {

// An exactly traced root that hides its reference from any scan.
class HidingRoot : public GCRoot {
public:
    explicit HidingRoot(GC* gc)
        : GCRoot(gc, Extent::ExactTracer)
    {
    }
    bool gcTrace(GC* gc, size_t cursor) override
    {
        gc->markPointer(reinterpret_cast<void*>(hidden ^ kMask));
        return false;
    }
    static constexpr uintptr_t kMask = 0x3333333333333333;
    uintptr_t hidden { 0 };
};

TEST_F(RootsTest, AnExactRootMarksWhatItsTracerNames)
{
    auto* root = new HidingRoot(gc.get());
    EXPECT_TRUE(root->isExactlyTraced());
    root->hidden = reinterpret_cast<uintptr_t>(newNode(gc.get(), 9)) ^ HidingRoot::kMask;
    clearStackBelow();
    gc->collect(false, true);
    EXPECT_TRUE(holdsLiveObject(gc.get(), reinterpret_cast<void*>(root->hidden ^ HidingRoot::kMask), 0, 9));
    delete root;
}

} // namespace
} // namespace grumel::testing
