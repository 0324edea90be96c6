/*
 * Implements an ordered set as a skip list, and maps as sets of key/value entries on top of it.
 * Lookups, insertions and removals by key go through search(), which also notes the predecessors
 * that insert() and unlink() need for relinking. A generator owned by the set draws the height of
 * new nodes. The set retains an item on insertion and releases it on removal, after its own links
 * and size are up to date. Maps reuse all of this by overriding keyOf() and makeEntry(), and small
 * adapters turn item visits into entry or number visits.
 */
#include "net/peer/support/SortedSet.h"

#include "foundation/memory/CodecAllocation.h"
#include "net/peer/support/IndexList.h"

#include <cstddef>
#include <cstdlib>

namespace peer {

bool pointerLess(const void* a, const void* b)
{
    // C++ leaves the order of unrelated pointers under < unspecified, so the addresses are
    // compared as integers.
    return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
}

bool pointerEqual(const void* a, const void* b)
{
    return a == b;
}

LevelRandom::LevelRandom()
{
    setSeed(reinterpret_cast<uintptr_t>(&m_state));
}

void LevelRandom::setSeed(uint64_t value)
{
    // Carta's steps assume a state below the modulus; 0 is the generator's fixed point.
    m_state = value % kModulus;
    if (!m_state)
        m_state = 1;
}

uint32_t LevelRandom::draw()
{
    // The product 16807 * state is split at bit 16. Bits of hi from 15 up stand for multiples of
    // 2^31, which is 1 modulo 2^31 - 1, so they are added at the bottom. State 131072 gives hi =
    // 33614, lo = 846 * 65536 = 55443456, and plus 1 makes 55443457. The sum stays below twice the
    // modulus, so one subtraction is enough.
    uint64_t lo = 16807 * (m_state & 0xFFFF);
    uint64_t hi = 16807 * (m_state >> 16);
    lo += (hi & 0x7FFF) << 16;
    lo += hi >> 15;
    if (lo > kModulus)
        lo -= kModulus;
    m_state = lo;
    return uint32_t(lo);
}

// A node with a variable number of links: forward is allocated with level + 1 entries, so a node
// of level 2 has three. The head's links are read before anything sets them, so the allocation has
// to come back zeroed.
struct SortedSet::Node {
    void* item;
    int level;
    Node* forward[1];

    static Node* make(void* item, int level)
    {
        Node* node = static_cast<Node*>(cryptoCalloc(1, offsetof(Node, forward) + sizeof(Node*) * size_t(level + 1)));
        if (node) {
            node->item = item;
            node->level = level;
        }
        return node;
    }
};

SortedSet::SortedSet(LessFunction less, EqualFunction equal, RetainFunction retain, ReleaseFunction release)
    : SortedSet(less && equal ? new SortedComparator(less, equal) : nullptr, false, retain, release)
{
    // The comparator made here has only the set's reference.
    m_holdsComparator = true;
}

SortedSet::SortedSet(SortedComparator* comparator, bool retainComparator, RetainFunction retain, ReleaseFunction release)
    : m_comparator(comparator)
    , m_holdsComparator(retainComparator)
    , m_retain(retain)
    , m_release(release)
    , m_head(Node::make(nullptr, kLevels - 1))
{
    if (!m_comparator || !m_head)
        std::abort();
    if (m_holdsComparator)
        RefCounted::retain(m_comparator);
}

SortedSet::~SortedSet()
{
    clear();
    cryptoFree(m_head);
    if (m_holdsComparator)
        RefCounted::release(m_comparator);
}

// Fills predecessors for levels 0 to m_topLevel only, each with the last node ordered strictly
// before the key. Two keys have the same order when neither is less. When the walk passes such
// ties that are not equal, predecessors[0] moves behind them and advanced is set.
SortedSet::Node* SortedSet::search(const void* key, Node** predecessors, bool* advanced) const
{
    Node* x = m_head;
    for (int level = m_topLevel; level >= 0; --level) {
        while (x->forward[level] && m_comparator->less(keyOf(x->forward[level]->item), key))
            x = x->forward[level];
        predecessors[level] = x;
    }
    *advanced = false;
    Node* node = x->forward[0];
    // Items of the same order as the key follow; the first equal one is the answer.
    while (node && !m_comparator->less(key, keyOf(node->item))) {
        if (m_comparator->equal(keyOf(node->item), key))
            return node;
        predecessors[0] = node;
        *advanced = true;
        node = node->forward[0];
    }
    return nullptr;
}

int SortedSet::drawLevel()
{
    int level = 0;
    // Each further level has a chance of about one in three, so about a ninth of the draws reach
    // level 2. The cap keeps the level within the head's links.
    while (m_levels.draw() < LevelRandom::max() / 3 && level < kLevels - 1)
        ++level;
    return level;
}

bool SortedSet::insert(void* item)
{
    Node* predecessors[kLevels];
    bool advanced;
    const void* key = keyOf(item);
    Node* found = search(key, predecessors, &advanced);
    if (found && m_replaceOnEqual) {
        // Retained before the old item is released, in case both are the same object with a single
        // reference.
        m_retain(item);
        void* old = found->item;
        found->item = item;
        m_release(old);
        return true;
    }
    // Behind items of the same order a new node stays on level 0, so ties keep their order.
    int level = advanced ? 0 : drawLevel();
    // The list grows by at most one level at a time. search() filled no predecessor for the new
    // level, where only the head can precede the node.
    if (level > m_topLevel) {
        level = m_topLevel + 1;
        predecessors[level] = m_head;
    }
    Node* node = Node::make(item, level);
    if (!node)
        return false;
    if (level > m_topLevel)
        m_topLevel = level;
    m_retain(item);
    for (int i = 0; i <= level; ++i) {
        node->forward[i] = predecessors[i]->forward[i];
        predecessors[i]->forward[i] = node;
    }
    ++m_size;
    return true;
}

void* SortedSet::find(const void* key) const
{
    Node* predecessors[kLevels];
    bool advanced;
    Node* found = search(key, predecessors, &advanced);
    return found ? found->item : nullptr;
}

// The predecessors found on the way to the node's order may stand before other items of that
// order on a level; each level walks on to the node itself.
void SortedSet::unlink(Node* node, Node** predecessors)
{
    for (int level = 0; level <= node->level; ++level) {
        Node* x = predecessors[level];
        while (x->forward[level] && x->forward[level] != node)
            x = x->forward[level];
        if (x->forward[level] == node)
            x->forward[level] = node->forward[level];
    }
    void* item = node->item;
    cryptoFree(node);
    --m_size;
    while (m_topLevel > 0 && !m_head->forward[m_topLevel])
        --m_topLevel;
    // Comes last because it may destroy the item and run code that uses the set, whose links, size
    // and top level are settled by now.
    m_release(item);
}

bool SortedSet::remove(const void* key)
{
    Node* predecessors[kLevels];
    bool advanced;
    Node* found = search(key, predecessors, &advanced);
    if (!found)
        return false;
    unlink(found, predecessors);
    return true;
}

// search() stops at the first equal item, which may be another object, so the ties are compared by
// address here. The item's key must still order as it did at insertion.
bool SortedSet::removeItem(void* item)
{
    Node* predecessors[kLevels];
    const void* key = keyOf(item);
    Node* x = m_head;
    for (int level = m_topLevel; level >= 0; --level) {
        while (x->forward[level] && m_comparator->less(keyOf(x->forward[level]->item), key))
            x = x->forward[level];
        predecessors[level] = x;
    }
    for (Node* node = x->forward[0]; node && !m_comparator->less(key, keyOf(node->item)); node = node->forward[0]) {
        if (node->item == item) {
            unlink(node, predecessors);
            return true;
        }
    }
    return false;
}

void* SortedSet::first() const
{
    return m_head->forward[0] ? m_head->forward[0]->item : nullptr;
}

bool SortedSet::removeFirst()
{
    Node* node = m_head->forward[0];
    if (!node)
        return false;
    // The first node is first on every level it has, so the head is its predecessor on all of
    // them.
    Node* predecessors[kLevels];
    for (int level = 0; level < kLevels; ++level)
        predecessors[level] = m_head;
    unlink(node, predecessors);
    return true;
}

void SortedSet::clear()
{
    Node* node = m_head->forward[0];
    // The chain is cut off before any item is released, so a release that calls back finds an
    // empty set.
    for (int level = 0; level < kLevels; ++level)
        m_head->forward[level] = nullptr;
    m_size = 0;
    m_topLevel = 0;
    while (node) {
        Node* next = node->forward[0];
        void* item = node->item;
        cryptoFree(node);
        m_release(item);
        node = next;
    }
}

bool SortedSet::forEach(VisitFunction visit, void* userData)
{
    IndexList snapshot;
    if (!copyTo(&snapshot))
        return false;
    // All items are retained before the first visit, since that visit may remove later ones from
    // the set. After a stop, the loop below goes on only to release them.
    for (int32_t handle = snapshot.next(IndexList::kHead); handle > 0; handle = snapshot.next(handle))
        m_retain(snapshot.itemAt(handle));
    bool going = true;
    for (int32_t handle = snapshot.next(IndexList::kHead); handle > 0; handle = snapshot.next(handle)) {
        if (going)
            going = visit(snapshot.itemAt(handle), userData);
        m_release(snapshot.itemAt(handle));
    }
    return going;
}

bool SortedSet::forEachDirect(VisitFunction visit, void* userData) const
{
    bool going = true;
    for (Node* node = m_head->forward[0]; node && going; node = node->forward[0])
        going = visit(node->item, userData);
    return going;
}

bool SortedSet::copyTo(IndexList* list) const
{
    if (!list)
        return false;
    for (Node* node = m_head->forward[0]; node; node = node->forward[0]) {
        if (list->append(node->item) < 0)
            return false;
    }
    return true;
}

bool SortedSet::addAll(SortedSet* other)
{
    if (!other)
        return false;
    if (other == this)
        return true;
    IndexList snapshot;
    return other->copyTo(&snapshot) && insertAll(&snapshot);
}

bool SortedSet::insertAll(const IndexList* list)
{
    if (!list)
        return false;
    for (int32_t handle = list->next(IndexList::kHead); handle > 0; handle = list->next(handle)) {
        if (!insert(list->itemAt(handle)))
            return false;
    }
    return true;
}

MapEntry::MapEntry(RefCounted* key, RefCounted* value)
    : m_key(key)
    , m_value(value)
{
    RefCounted::retain(m_key);
    RefCounted::retain(m_value);
}

MapEntry::MapEntry(RefCounted* value)
    : m_value(value)
{
    RefCounted::retain(m_value);
}

MapEntry::~MapEntry()
{
    RefCounted::release(m_key);
    RefCounted::release(m_value);
}

SortedMap::SortedMap(LessFunction less, EqualFunction equal)
    : UniqueSortedSet(less, equal)
{
}

MapEntry* SortedMap::makeEntry(const void* key, RefCounted* value)
{
    return new MapEntry(static_cast<RefCounted*>(const_cast<void*>(key)), value);
}

RefCounted* SortedMap::get(const void* key) const
{
    void* entry = find(key);
    return entry ? static_cast<MapEntry*>(static_cast<RefCounted*>(entry))->value() : nullptr;
}

bool SortedMap::put(RefCounted* value, const void* key)
{
    MapEntry* entry = makeEntry(key, value);
    bool inserted = insert(static_cast<RefCounted*>(entry));
    // insert() took its own reference, so this gives up the creator's: the count goes 1, 2, 1. If
    // the insertion failed it goes from 1 to 0, and the entry is destroyed along with its hold on
    // key and value.
    RefCounted::release(entry);
    return inserted;
}

namespace {

// Carries a typed visitor through the void pointer of forEach(). It lives on the caller's stack,
// which is enough because the walk ends before the caller returns.
struct EntryVisit {
    SortedMap::VisitEntryFunction visit;
    void* userData;

    static bool step(void* item, void* self)
    {
        EntryVisit* walk = static_cast<EntryVisit*>(self);
        MapEntry* entry = static_cast<MapEntry*>(static_cast<RefCounted*>(item));
        return walk->visit(entry->key(), entry->value(), walk->userData);
    }
};

struct NumberVisit {
    U64Map::VisitNumberFunction visit;
    void* userData;

    static bool step(const void* key, RefCounted* value, void* self)
    {
        NumberVisit* walk = static_cast<NumberVisit*>(self);
        return walk->visit(*static_cast<const uint64_t*>(key), value, walk->userData);
    }
};

bool numberLess(const void* a, const void* b)
{
    return *static_cast<const uint64_t*>(a) < *static_cast<const uint64_t*>(b);
}

bool numberEqual(const void* a, const void* b)
{
    return *static_cast<const uint64_t*>(a) == *static_cast<const uint64_t*>(b);
}

// Stores the number inline and hands out its address as the key, so the key lives as long as the
// entry. The copy is needed because put() passes the address of its own parameter, which is gone
// after the call.
class U64MapEntry : public MapEntry {
public:
    U64MapEntry(uint64_t number, RefCounted* value)
        : MapEntry(value)
        , m_number(number)
    {
    }
    const void* key() const override { return &m_number; }

private:
    uint64_t m_number;
};

} // namespace

bool SortedMap::forEachEntry(VisitEntryFunction visit, void* userData)
{
    EntryVisit walk { visit, userData };
    return forEach(EntryVisit::step, &walk);
}

bool SortedMap::forEachEntryDirect(VisitEntryFunction visit, void* userData) const
{
    EntryVisit walk { visit, userData };
    return forEachDirect(EntryVisit::step, &walk);
}

U64Map::U64Map()
    : SortedMap(numberLess, numberEqual)
{
}

MapEntry* U64Map::makeEntry(const void* key, RefCounted* value)
{
    return new U64MapEntry(*static_cast<const uint64_t*>(key), value);
}

bool U64Map::forEachNumber(VisitNumberFunction visit, void* userData)
{
    NumberVisit walk { visit, userData };
    // Two adapters are stacked: forEach() calls EntryVisit::step, which calls NumberVisit::step,
    // which reads the number and calls visit.
    return forEachEntry(NumberVisit::step, &walk);
}

bool U64Map::forEachNumberDirect(VisitNumberFunction visit, void* userData) const
{
    NumberVisit walk { visit, userData };
    return forEachEntryDirect(NumberVisit::step, &walk);
}

} // namespace peer
