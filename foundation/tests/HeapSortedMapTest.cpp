#include "foundation/containers/HeapSortedMap.h"

#include "TestSupport.h"
#include "gc/GCEnterScope.h"
#include "vm/core/ListImpl.h"
#include "vm/core/RandomBlock.h"

#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace foundation {

namespace {

using grumel::GC;

// A plain function holds the journal because a static inside the TestList template would exist
// once per element type, and the order between keys and values would be lost.
std::vector<std::string>& journal()
{
    static std::vector<std::string> entries;
    return entries;
}

// A list with the interface of the runtime's lists, recording its life in the journal.
template <typename T> class TestList {
public:
    TestList(GC*, uint32_t capacity, const T*)
    {
        // The flag is cleared before the throw, so one request fails one construction. A list that
        // fails writes no journal entry, and its destructor does not run because the constructor
        // never finished.
        if (s_failNextConstruction) {
            s_failNextConstruction = false;
            throw std::runtime_error("no memory for the list");
        }
        m_entries.reserve(capacity);
        journal().push_back(std::string("built ") + s_name);
    }
    ~TestList() { journal().push_back(std::string("destroyed ") + s_name); }

    uint32_t length() const { return static_cast<uint32_t>(m_entries.size()); }
    uint32_t capacity() const { return static_cast<uint32_t>(m_entries.capacity()); }
    T get(uint32_t index) const { return m_entries[index]; }
    void set(uint32_t index, T entry) { m_entries[index] = entry; }
    void insert(uint32_t index, T entry, uint32_t count) { m_entries.insert(m_entries.begin() + index, count, entry); }
    T removeAt(uint32_t index)
    {
        T entry = m_entries[index];
        m_entries.erase(m_entries.begin() + index);
        return entry;
    }
    const T* entries() const { return m_entries.data(); }

    // Each instantiation has its own copy of these two statics, so the key list and the value list
    // can be named, and made to fail, separately.
    static inline const char* s_name = "";
    static inline bool s_failNextConstruction = false;

private:
    std::vector<T> m_entries;
};

struct TouchPointState {
    int phase;
};

using KeyList = TestList<int32_t>;
using ValueList = TestList<TouchPointState*>;
using TouchMap = HeapSortedMap<KeyList, ValueList>;

class HeapSortedMapTest : public HeapTest {
protected:
    void SetUp() override
    {
        HeapTest::SetUp();
        KeyList::s_name = "keys";
        ValueList::s_name = "values";
        journal().clear();
        // The collector has to exist before the scope that enters it; TearDown releases the two in
        // the reverse order.
        gc = std::make_unique<GC>(grumel::GCHeap::instance());
        scope = std::make_unique<grumel::GCEnterScope>(gc.get());
    }
    void TearDown() override
    {
        scope.reset();
        gc.reset();
        HeapTest::TearDown();
    }

    std::unique_ptr<GC> gc;
    std::unique_ptr<grumel::GCEnterScope> scope;
};

TEST_F(HeapSortedMapTest, KeysStayAscendingAndABeginForAKnownIdReplacesItsState)
{
    TouchPointState states[6] {};
    TouchMap* map = TouchMap::create(gc.get(), 64);
    EXPECT_EQ(map->keys().capacity(), 64u);
    const int32_t ids[] = { 5, 1, 9, 3, -2 };
    for (int i = 0; i < 5; ++i)
        map->put(ids[i], &states[i]);
    // Id 5 is already present, so the count stays 5 and the value changes from states[0] to
    // states[5].
    map->put(5, &states[5]);

    const int32_t sorted[] = { -2, 1, 3, 5, 9 };
    ASSERT_EQ(map->count(), 5u);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(map->keyAt(i), sorted[i]) << i;
    EXPECT_EQ(map->get(5), &states[5]);
    EXPECT_EQ(map->get(-2), &states[4]);
    EXPECT_EQ(map->get(4), nullptr);
    delete map;
}

TEST_F(HeapSortedMapTest, LookupAnswersTheIndexOrTheComplementOfTheInsertionIndex)
{
    TouchPointState state {};
    TouchMap* map = TouchMap::create(gc.get(), 8);
    EXPECT_EQ(map->find(7), ~0);
    for (int32_t id : { 10, 20, 30 })
        map->put(id, &state);
    struct Case {
        int32_t key;
        int32_t found;
    };
    // A miss gives the complement of the insertion index, which is negative even for index 0 and
    // so cannot be taken for a hit. For example, 15 belongs between 10 at index 0 and 20 at index
    // 1, so its insertion index is 1 and the result is ~1, or -2. The two extreme keys would
    // expose a comparison done by subtraction, which overflows.
    static const Case cases[] = {
        { 10, 0 },
        { 20, 1 },
        { 30, 2 },
        { 5, ~0 },
        { 15, ~1 },
        { 25, ~2 },
        { 35, ~3 },
        { INT32_MIN, ~0 },
        { INT32_MAX, ~3 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(map->find(c.key), c.found) << c.key;
    delete map;
}

TEST_F(HeapSortedMapTest, RemovingKeepsBothListsParallel)
{
    TouchPointState states[4] {};
    TouchMap* map = TouchMap::create(gc.get(), 64);
    for (int32_t id = 0; id < 4; ++id)
        map->put(id, &states[id]);
    EXPECT_TRUE(map->remove(1));
    EXPECT_FALSE(map->remove(1));
    EXPECT_FALSE(map->remove(42));
    ASSERT_EQ(map->count(), 3u);
    // The key doubles as the index of its state. After 1 is removed, index 1 holds key 2 and must
    // hold &states[2]; a value list that had not shifted along would still show &states[1].
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(map->valueAt(i), &states[map->keyAt(i)]) << i;
    EXPECT_EQ(map->values().length(), 3u);
    delete map;
}

TEST_F(HeapSortedMapTest, DestroysTheValuesBeforeTheKeys)
{
    delete TouchMap::create(gc.get(), 64);
    EXPECT_EQ(
        journal(), (std::vector<std::string> { "built keys", "built values", "destroyed values", "destroyed keys" }));
}

TEST_F(HeapSortedMapTest, KeysAreDestroyedWhenTheValuesCannotBeBuilt)
{
    // The key list is already built when the value list throws, so create has to destroy the keys
    // before the exception leaves it.
    ValueList::s_failNextConstruction = true;
    EXPECT_THROW(TouchMap::create(gc.get(), 64), std::runtime_error);
    EXPECT_EQ(journal(), (std::vector<std::string> { "built keys", "destroyed keys" }));
}

// A touch state as the player keeps it: a managed object that only the map refers to.
class ManagedTouchState : public grumel::GCObject {
public:
    explicit ManagedTouchState(int32_t id)
        : id(id)
    {
    }
    int32_t id;
};

using PlayerTouchMap = HeapSortedMap<pondrak::DataList<int32_t>, pondrak::GCList<ManagedTouchState>>;

TEST_F(HeapSortedMapTest, ThePlayersListsGrowPastTheirCapacityAndKeepTheStatesAlive)
{
    pondrak::initializeProcessRandomBlock();
    PlayerTouchMap* map = PlayerTouchMap::create(gc.get(), 64);
    std::vector<int32_t> ids(200);
    // Gives 200 distinct ids from -300 to 1093, so negative keys take part and no put replaces an
    // earlier one.
    for (int32_t i = 0; i < 200; ++i)
        ids[i] = i * 7 - 300;
    std::shuffle(ids.begin(), ids.end(), std::mt19937(12345));
    for (int32_t id : ids)
        map->put(id, new (gc.get()) ManagedTouchState(id));
    // Indices 0, 3, ... 198 make 67 removals, which leaves the 133 entries expected below.
    for (int32_t i = 0; i < 200; i += 3)
        EXPECT_TRUE(map->remove(ids[i]));

    // A value the map failed to keep reachable could be reclaimed here, and the id comparison
    // below would then read a dead object.
    gc->collect();
    std::sort(ids.begin(), ids.end());
    ASSERT_EQ(map->count(), 200u - 67u);
    for (uint32_t i = 0; i + 1 < map->count(); ++i)
        ASSERT_LT(map->keyAt(i), map->keyAt(i + 1)) << i;
    for (uint32_t i = 0; i < map->count(); ++i)
        ASSERT_EQ(map->valueAt(i)->id, map->keyAt(i)) << i;
    delete map;
}

} // namespace

} // namespace foundation
