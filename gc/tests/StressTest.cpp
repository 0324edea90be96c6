// Random object graphs mutated while incremental marking runs in slices, checked
// against a shadow model of what is reachable.

#include "CollectorFixture.h"

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace grumel::testing {
namespace {

// Plain and Large are raw allocations with no destructor, so collectAndCheck judges their death by
// looking for the id at the old address. Finalized and Counted leave their id in finalizedIds when
// destroyed, and that record is the evidence instead.
enum class Kind { Plain, Finalized, Counted, Large };
constexpr int kSlots = 4;
constexpr int kRootSlots = 48;
constexpr int kWeakSlots = 64;

// The model's record of one object. Its slots hold indices into m_objects, with -1 for null, so
// the expected graph can be walked without touching collected memory. The two offsets are bytes
// from address, because the node classes lay out their id and slots differently from the raw
// allocations. A null address means the object was already checked as dead.
struct Shadow {
    void* address;
    Kind kind;
    uint64_t id;
    size_t idOffset;
    size_t slotOffset;
    int slots[kSlots];
    GCWeakRef* weakRef;
};

class GraphStress {
public:
    // Ids start at (seed << 32) + 1, so graphs built from different seeds in the same collector
    // never share an id: seed 2 begins at 0x200000001.
    GraphStress(GC* gc, uint32_t seed)
        : m_gc(gc)
        , m_random(seed)
        , m_nextId(uint64_t(seed) << 32)
    {
        // The slots must be null before the root is registered over them, and setOrdinaryRoot
        // would otherwise decrement whatever garbage it found there.
        std::memset(m_ordinarySlots, 0, sizeof(m_ordinarySlots));
        m_ordinaryRoot = new GCRoot(gc, m_ordinarySlots, sizeof(m_ordinarySlots));
        m_rootedSlots = static_cast<void**>(gc->allocRootedMemory(kRootSlots * sizeof(void*)));
        // takeWeakRef takes a null entry for a free one, so this block has to start out zeroed.
        m_weakSlots = static_cast<GCWeakRef**>(gc->allocRootedMemory(kWeakSlots * sizeof(void*)));
        // -1 stands for an empty slot; 0 would name the first object created.
        for (int& index : m_ordinaryIndex)
            index = -1;
        for (int& index : m_rootedIndex)
            index = -1;
    }
    ~GraphStress()
    {
        // Clearing through setOrdinaryRoot gives back the counts the root slots hold, which
        // deleting the root alone would not do.
        for (int slot = 0; slot < kRootSlots; slot++)
            setOrdinaryRoot(slot, -1);
        delete m_ordinaryRoot;
        m_gc->freeRootedMemory(m_rootedSlots);
        m_gc->freeRootedMemory(m_weakSlots);
    }

    // Of ten equally likely draws, three store a new object, three link an existing one, and one
    // each clears, takes a weak reference, frees explicitly or drives marking. Mutations therefore
    // usually fall between two marking slices.
    void step()
    {
        switch (m_random() % 10) {
        case 0:
        case 1:
        case 2:
            storeNew();
            break;
        case 3:
        case 4:
        case 5:
            storeExisting();
            break;
        case 6:
            clearSomething();
            break;
        case 7:
            takeWeakRef();
            break;
        case 8:
            allocateAndFree();
            break;
        case 9:
            driveMarking();
            break;
        }
    }

    // Collects twice (the first finishes a collection in progress) and compares the
    // heap with the model.
    void collectAndCheck()
    {
        // Earlier steps leave object addresses in dead stack frames, and the scan would keep those
        // objects alive. The second collection is needed because one already under way may have
        // marked objects that became unreachable since; only a cycle begun after the last mutation
        // can match the model exactly.
        clearStackBelow();
        m_gc->collect(false, true);
        m_gc->collect(false, true);
        std::vector<bool> reachable = reachableSet();
        for (size_t i = 0; i < m_objects.size(); i++) {
            Shadow& object = m_objects[i];
            // Retired in an earlier check; its memory may belong to another object by now.
            if (!object.address)
                continue;
            if (reachable[i]) {
                ASSERT_TRUE(holdsLiveObject(m_gc, object.address, object.idOffset, object.id)) << "lost " << object.id;
                ASSERT_EQ(finalizedIds().count(object.id), 0u)
                    << "finalized while reachable " << object.id << " kind " << int(object.kind);
                for (int s = 0; s < kSlots; s++) {
                    // Whatever a reachable object points to is reachable too, so the target's
                    // address has not been nulled by this loop.
                    void* expected = object.slots[s] < 0 ? nullptr : m_objects[object.slots[s]].address;
                    ASSERT_EQ(slotOf(object, s), expected) << object.id << " slot " << s;
                }
                if (object.weakRef) {
                    ASSERT_EQ(object.weakRef->get(), object.address);
                }
                continue;
            }
            if (object.kind == Kind::Finalized || object.kind == Kind::Counted)
                ASSERT_EQ(finalizedIds().count(object.id), 1u) << "not finalized " << object.id;
            else
                ASSERT_FALSE(holdsLiveObject(m_gc, object.address, object.idOffset, object.id)) << "kept " << object.id;
            if (object.weakRef) {
                ASSERT_EQ(object.weakRef->get(), nullptr) << "weak reference not cleared " << object.id;
            }
            // The entry is retired but not erased, since erasing would shift the indices that
            // other entries and the roots use.
            object.address = nullptr;
        }
        // Slots of dead objects no longer count; forget the weak references they had.
        for (int w = 0; w < kWeakSlots; w++) {
            // This waits until the loop above is done, because the loop reads the weak references
            // of dead objects and this array is what keeps them readable. Each entry dropped is
            // free for takeWeakRef again.
            if (m_weakSlots[w] && !m_weakSlots[w]->get())
                m_weakSlots[w] = nullptr;
        }
        m_checks++;
    }

    size_t objectCount() const { return m_objects.size(); }
    int checks() const { return m_checks; }

private:
    // Slot 2 of a Plain object, for example, lies at byte 8 + 2 * 8 = 24.
    void*& slotOf(Shadow& object, int slot)
    {
        return *reinterpret_cast<void**>(static_cast<char*>(object.address) + object.slotOffset + slot * sizeof(void*));
    }

    // Returns the index of the new object. No root leads to it yet, so the caller has to store it.
    int create()
    {
        Shadow object {};
        object.id = ++m_nextId;
        for (int& slot : object.slots)
            slot = -1;
        switch (m_random() % 4) {
        case 0: {
            // 40 bytes: the id in the first word, then four slots from byte 8. The memory is
            // zeroed so that the slots agree with the model's -1.
            auto* node = static_cast<uint64_t*>(m_gc->alloc(8 + kSlots * 8, AllocPointers | AllocZeroed));
            node[0] = object.id;
            object = { node, Kind::Plain, object.id, 0, 8, { -1, -1, -1, -1 }, nullptr };
            break;
        }
        case 1: {
            auto* node = new (m_gc) FinalizedNode(object.id);
            object = { node, Kind::Finalized, object.id, offsetOfId(node), offsetOfSlots(node, node->slots),
                { -1, -1, -1, -1 }, nullptr };
            break;
        }
        case 2: {
            auto* node = new (m_gc) CountedNode(object.id);
            object = { node, Kind::Counted, object.id, offsetOfId(node), offsetOfSlots(node, node->slots),
                { -1, -1, -1, -1 }, nullptr };
            break;
        }
        case 3: {
            // 2000 to 21999 bytes, of which only the first 40 are used; the rest stays zero.
            size_t size = 2000 + m_random() % 20000;
            auto* node = static_cast<uint64_t*>(m_gc->alloc(size, AllocPointers | AllocZeroed));
            node[0] = object.id;
            object = { node, Kind::Large, object.id, 0, 8, { -1, -1, -1, -1 }, nullptr };
            break;
        }
        }
        m_objects.push_back(object);
        return int(m_objects.size() - 1);
    }

    // Finds the id by comparing 8-byte words, skipping the first. The search has no end of its
    // own, so the node must store its id as a uint64_t at a multiple of 8.
    template <typename Node> static size_t offsetOfId(Node* node)
    {
        uint64_t id = node->id();
        for (size_t offset = 8;; offset += 8) {
            uint64_t stored;
            std::memcpy(&stored, reinterpret_cast<char*>(node) + offset, 8);
            if (stored == id)
                return offset;
        }
    }
    template <typename Node> static size_t offsetOfSlots(Node* node, void** slots)
    {
        return size_t(reinterpret_cast<char*>(slots) - reinterpret_cast<char*>(node));
    }

    // A random live object reachable from the roots, or -1.
    int randomReachable()
    {
        // Only reachable objects may be picked: an unreachable one may already be freed, which
        // would leave its recorded address dangling.
        std::vector<bool> reachable = reachableSet();
        std::vector<int> candidates;
        for (size_t i = 0; i < m_objects.size(); i++) {
            if (reachable[i])
                candidates.push_back(int(i));
        }
        if (candidates.empty())
            return -1;
        return candidates[m_random() % candidates.size()];
    }

    // Walks the model from both root arrays. An index is marked when pushed, so it enters the list
    // at most once and cycles end. Weak slots are left out, as they must keep nothing alive.
    std::vector<bool> reachableSet() const
    {
        std::vector<bool> reachable(m_objects.size(), false);
        std::vector<int> work;
        for (int slot = 0; slot < kRootSlots; slot++) {
            for (int index : { m_ordinaryIndex[slot], m_rootedIndex[slot] }) {
                if (index >= 0 && !reachable[index]) {
                    reachable[index] = true;
                    work.push_back(index);
                }
            }
        }
        while (!work.empty()) {
            int index = work.back();
            work.pop_back();
            for (int target : m_objects[index].slots) {
                if (target >= 0 && !reachable[target]) {
                    reachable[target] = true;
                    work.push_back(target);
                }
            }
        }
        return reachable;
    }

    // Stores into managed objects go through the barriers; the model follows.
    void setSlot(int container, int slot, int target)
    {
        // The container must be live, since its memory is written. One barrier is given the
        // container and the other only the slot's address; choosing at random holds both to the
        // same model.
        Shadow& object = m_objects[container];
        void* value = target < 0 ? nullptr : m_objects[target].address;
        void** address = &slotOf(object, slot);
        if (m_random() % 2)
            GC::writeBarrierRC(m_gc, object.address, address, reinterpret_cast<uintptr_t>(value));
        else
            GC::writeBarrierRCSlot(address, reinterpret_cast<uintptr_t>(value));
        object.slots[slot] = target;
    }

    // The ordinary root counts its references by hand, as native owners of counted
    // objects do; the rooted memory is pinned during reaps instead.
    void setOrdinaryRoot(int slot, int target)
    {
        // The new value is counted before the old one is released. If a slot is given the object
        // it already holds, a count of 1 goes to 2 and back, never through 0.
        void* value = target < 0 ? nullptr : m_objects[target].address;
        void* old = m_ordinarySlots[slot];
        if (value)
            GC::incrementRef(reinterpret_cast<uintptr_t>(value));
        m_ordinarySlots[slot] = value;
        m_ordinaryIndex[slot] = target;
        if (old)
            GC::decrementRef(reinterpret_cast<uintptr_t>(old));
    }

    void setRootedMemory(int slot, int target)
    {
        // A plain store, with neither barrier nor count.
        m_rootedSlots[slot] = target < 0 ? nullptr : m_objects[target].address;
        m_rootedIndex[slot] = target;
    }

    void storeSomewhere(int target)
    {
        // Two times in three a reachable container is tried. While nothing is reachable this falls
        // through to a root slot, so the first object always lands in one.
        int container = m_random() % 3 ? randomReachable() : -1;
        if (container >= 0) {
            setSlot(container, int(m_random() % kSlots), target);
            return;
        }
        int slot = int(m_random() % kRootSlots);
        if (m_random() % 2)
            setOrdinaryRoot(slot, target);
        else
            setRootedMemory(slot, target);
    }

    void storeNew() { storeSomewhere(create()); }

    // Creates sharing and cycles, self-references included, and may store an object into a
    // container that marking has already passed.
    void storeExisting()
    {
        int target = randomReachable();
        if (target >= 0)
            storeSomewhere(target);
    }

    // Emptying one slot can cut off a whole subgraph; if the slot was empty already, nothing
    // changes.
    void clearSomething()
    {
        int container = randomReachable();
        if (container >= 0 && m_random() % 2) {
            setSlot(container, int(m_random() % kSlots), -1);
            return;
        }
        int slot = int(m_random() % kRootSlots);
        if (m_random() % 2)
            setOrdinaryRoot(slot, -1);
        else
            setRootedMemory(slot, -1);
    }

    void takeWeakRef()
    {
        int target = randomReachable();
        if (target < 0)
            return;
        Shadow& object = m_objects[target];
        // Asking again for the same object must give the same weak reference. When all 64 entries
        // are taken, the model records nothing and a later call may try again.
        GCWeakRef* weakRef = m_gc->getWeakRef(object.address);
        if (object.weakRef) {
            ASSERT_EQ(object.weakRef, weakRef);
            return;
        }
        // The model reads a weak reference only while the rooted array holds it.
        for (int w = 0; w < kWeakSlots; w++) {
            if (!m_weakSlots[w]) {
                m_weakSlots[w] = weakRef;
                object.weakRef = weakRef;
                return;
            }
        }
    }

    // The object never enters the model; it exercises explicit freeing, possibly in the middle of
    // marking.
    void allocateAndFree()
    {
        void* object = m_gc->alloc(m_random() % 2 ? 48 : 5000, AllocPointers | AllocZeroed);
        GC::freeObject(object);
    }

    void driveMarking()
    {
        if (!m_gc->isMarking())
            m_gc->startIncrementalMark();
        else if (m_random() % 8 == 0)
            m_gc->finishIncrementalMark(true, true);
        else
            m_gc->incrementalMarkSlice();
    }

    GC* m_gc;
    std::mt19937 m_random;
    // Only ever appended to, so an index stays valid for the whole run.
    std::vector<Shadow> m_objects;
    uint64_t m_nextId;
    // m_ordinaryRoot scans this array in place, so the object must not be moved or copied. Each
    // entry is the address of the object that m_ordinaryIndex names in the same position.
    void* m_ordinarySlots[kRootSlots];
    int m_ordinaryIndex[kRootSlots];
    GCRoot* m_ordinaryRoot;
    void** m_rootedSlots;
    int m_rootedIndex[kRootSlots];
    GCWeakRef** m_weakSlots;
    int m_checks { 0 };
};

void runStress(GC* gc, uint32_t seed, std::chrono::milliseconds budget)
{
    GraphStress stress(gc, seed);
    auto deadline = std::chrono::steady_clock::now() + budget;
    int steps = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        stress.step();
        // A failed ASSERT returns only from the function it stands in, so the loop has to look for
        // the failure itself.
        if (::testing::Test::HasFatalFailure())
            return;
        if (++steps % 400 == 0) {
            stress.collectAndCheck();
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
    // Ensures at least one check, even when the budget ends before 400 steps.
    stress.collectAndCheck();
    EXPECT_GT(stress.checks(), 0);
    ::testing::Test::RecordProperty("objects", int(stress.objectCount()));
    ::testing::Test::RecordProperty("collections", int(gc->collectionCount()));
}

using StressTest = CollectorTest;

TEST_F(StressTest, RandomGraphsKeepExactlyTheReachableObjects)
{
    for (uint32_t seed : { 1u, 2u, 3u }) {
        SCOPED_TRACE(seed);
        runStress(gc.get(), seed, std::chrono::milliseconds(700));
        if (HasFatalFailure())
            return;
    }
}

TEST_F(StressTest, RandomGraphsWithMarkStacksThatCannotGrow)
{
    gc->limitMarkStacks(1);
    runStress(gc.get(), 11, std::chrono::milliseconds(1000));
}

TEST_F(StressTest, RandomGraphsInAGreedyCollector)
{
    CollectorSettings settings;
    settings.mode = CollectorGreedy;
    // The collector is made first because GraphStress keeps the pointer it is given.
    makeCollector(settings);
    runStress(gc.get(), 21, std::chrono::milliseconds(500));
}

// Not inlined, so that its temporaries lie in a frame clearStackBelow can clear, leaving the
// caller's array as the only holder. Even entries are FinalizedNode, odd ones CountedNode, with
// ids 1000 to 1063.
__attribute__((noinline)) void makeStackOnlyObjects(GC* gc, void** out, int count)
{
    for (int i = 0; i < count; i++) {
        if (i % 2)
            out[i] = new (gc) CountedNode(1000 + i);
        else
            out[i] = new (gc) FinalizedNode(1000 + i);
    }
}

TEST_F(StressTest, ObjectsHeldOnlyByTheStackSurviveCollectionsAndReaps)
{
    constexpr int kCount = 64;
    // The elements are volatile so that the nulls stored later, which nothing reads, are really
    // written; otherwise the compiler could drop them and the old addresses would stay on the
    // stack.
    void* volatile held[kCount];
    makeStackOnlyObjects(gc.get(), const_cast<void**>(held), kCount);
    clearStackBelow();
    for (int round = 0; round < 3; round++) {
        // Nothing has raised the count of the odd entries, so only the addresses on the stack keep
        // them from being reaped.
        gc->zeroCountTable().reap(true);
        gc->collect(true, true);
    }
    for (int i = 0; i < kCount; i++)
        EXPECT_EQ(finalizedIds().count(1000 + i), 0u) << i;
    for (int i = 0; i < kCount; i++)
        held[i] = nullptr;
    clearStackBelow();
    gc->collect(false, true);
    for (int i = 0; i < kCount; i++)
        EXPECT_EQ(finalizedIds().count(1000 + i), 1u) << i;
}

} // namespace
} // namespace grumel::testing
