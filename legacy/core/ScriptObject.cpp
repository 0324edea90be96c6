#include "legacy/core/ScriptObject.h"

#include "foundation/text/GlimtString16.h"
#include "gc/SystemAlloc.h"
#include "legacy/core/ClipObjects.h"
#include "legacy/core/CorePlayer.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace legacy {

namespace {

constexpr uint32_t kMaxTableEntries = 178956971;
// Flags kept in the name word; the others need an info record.
constexpr uint32_t kNameWordFlags = 0x0003;

ScriptVariable* allocateTable(uint32_t capacity)
{
    if (capacity > kMaxTableEntries)
        std::abort(); // Beyond any table a script can build; the runtime stops as for any size overflow.
    auto* table = static_cast<ScriptVariable*>(grumel::systemAlloc(sizeof(ScriptVariable) * capacity));
    for (uint32_t i = 0; i < capacity; ++i)
        new (&table[i]) ScriptVariable();
    return table;
}

void freeTable(ScriptVariable* table, uint32_t capacity)
{
    if (!table)
        return;
    for (uint32_t i = 0; i < capacity; ++i)
        table[i].~ScriptVariable();
    grumel::systemFree(table);
}

bool startsWith(foundation::StringRep16* name, char c)
{
    return name->length() > 0 && name->getBuffer()[0] == c;
}

bool equalsAscii(foundation::StringRep16* name, const char* text, CaseRule rule)
{
    const uint16_t* units = name->getBuffer();
    int32_t length = name->length();
    for (int32_t i = 0; i < length; ++i, ++text) {
        if (!*text)
            return false;
        uint16_t a = units[i];
        uint16_t b = static_cast<uint8_t>(*text);
        if (rule == CaseRule::Insensitive) {
            if (a >= 'A' && a <= 'Z')
                a = static_cast<uint16_t>(a + 32);
            if (b >= 'A' && b <= 'Z')
                b = static_cast<uint16_t>(b + 32);
        }
        if (a != b)
            return false;
    }
    return !*text;
}

// The decimal prefix of a name for array upkeep of older content: white space, a sign, then at
// least one digit.
bool decimalPrefix(foundation::StringRep16* name, int32_t* out)
{
    const uint16_t* units = name->getBuffer();
    int32_t length = name->length();
    int32_t i = 0;
    while (i < length && (units[i] == '\t' || units[i] == '\n' || units[i] == '\r' || units[i] == ' '))
        ++i;
    bool negative = false;
    if (i < length && (units[i] == '-' || units[i] == '+'))
        negative = units[i++] == '-';
    if (i >= length || units[i] < '0' || units[i] > '9')
        return false;
    uint32_t value = 0;
    for (; i < length && units[i] >= '0' && units[i] <= '9'; ++i)
        value = value * 10 + (units[i] - '0');
    *out = static_cast<int32_t>(negative ? 0u - value : value);
    return true;
}

// Whether a name with an integer is that integer's own name, as CorePlayer::intToName makes it: "7",
// not "07", "+7" or " 7", which carry the same integer.
bool isElementName(foundation::StringRep16* name)
{
    const uint16_t* units = name->getBuffer();
    int32_t length = name->length();
    if (length == 0 || (length > 1 && units[0] == '0'))
        return false;
    for (int32_t i = 0; i < length; ++i) {
        if (units[i] < '0' || units[i] > '9')
            return false;
    }
    return true;
}

// The index of an element name: the name an index has from CorePlayer::intToName.
bool elementIndexOf(foundation::StringRep16* name, uint32_t* index)
{
    const int32_t* value = name->numericValue();
    if (!value || *value < 0 || !isElementName(name))
        return false;
    *index = static_cast<uint32_t>(*value);
    return true;
}

// The element vector grows to an index this far past its live elements; an index beyond is a sparse
// array, whose elements the table keeps.
constexpr uint32_t kElementVectorSlack = 4096;

// Element vectors are allocated unconstructed: a slot is constructed when the slots first reach it
// (ScriptObject::reserveElement), so that each slot is written once while it is hot.
ScriptVariable* allocateElements(uint32_t capacity)
{
    if (capacity > kMaxTableEntries)
        std::abort(); // As for the table: beyond any array a script can build.
    return static_cast<ScriptVariable*>(grumel::systemAlloc(sizeof(ScriptVariable) * capacity));
}

// Makes a live entry plain: the name alone, no flags or info record, as a new entry is.
void makePlain(ScriptVariable& entry, foundation::StringRep16* name)
{
    if (ScriptVariableInfo* record = entry.info())
        delete record;
    entry.nameWord = reinterpret_cast<uintptr_t>(name);
}

inline bool isCountedWord(uint64_t word)
{
    return (word & 7) == kTagObject || (word & 7) == kTagNamedValue;
}

inline ScriptAtom atomOfWord(uint64_t word)
{
    ScriptAtom atom;
    atom.word = word;
    return atom;
}

// Stores a value in a slot that holds undefined, as RCScriptAtom::set would: only a named value needs
// set's comparison of the inner values.
inline void storeInNewSlot(ScriptVariable& slot, const ScriptAtom& value)
{
    if (value.tag() == kTagNamedValue) {
        slot.value.set(value);
        return;
    }
    if (value.tag() == kTagObject)
        addAtomReference(value.word);
    slot.value.word = value.word;
}

// Makes the slot of an appended element at a place past the last slot, holding the value of a word;
// whether that value is counted.
inline bool makeAppendedSlot(ScriptVariable* place, uint32_t sequence, foundation::StringRep16* name, uint64_t word)
{
    ScriptVariable* slot = new (place) ScriptVariable();
    slot->sequence = sequence;
    slot->nameWord = reinterpret_cast<uintptr_t>(name);
    if (!isCountedWord(word)) {
        slot->value.word = word;
        return false;
    }
    storeInNewSlot(*slot, atomOfWord(word));
    return true;
}

// The flags that keep an element from being moved in one pass (ScriptObject::replaceElements).
constexpr uint32_t kUnmovableFlags = kVarDontDelete | kVarHasProperty;

// Counts the stores of those flags on variables whose names carry an integer (every element's name
// does). An array that found none among its elements need not look again while the count stands. It
// starts at 1: a stamp of 0 matches no count.
std::atomic<uint64_t> s_unmovableFlagStores { 1 };

// Counts the stores of any flag (or info record) on variables whose names carry an integer: an array
// that found every element plain need not look again while the count stands (ScriptObject::spliceAtGap).
std::atomic<uint64_t> s_elementFlagStores { 1 };

// Sequence runs an array keeps before it writes them into the slots.
constexpr size_t kMaxSequenceRuns = 8;

#ifdef NDEBUG
constexpr bool kCheckElementReferences = false;
#else
// Builds with checks read the slots of a vector said to hold no references when it is freed, and stop at
// one that does.
constexpr bool kCheckElementReferences = true;
#endif

bool isUnmovable(const ScriptVariable& entry)
{
    // Most slots are plain: a name and no flag bits.
    if (!(entry.nameWord & 7))
        return false;
    return entry.isLive() && (entry.getFlags() & kUnmovableFlags);
}

// Holds a counted reference so that a callback cannot free the object under the caller; tells
// whether the object was cleared meanwhile.
class ObjectGuard {
public:
    explicit ObjectGuard(ScriptObject* object)
        : m_object(object)
    {
        m_object->addRef();
    }
    ~ObjectGuard() { m_object->release(); }
    bool died() const { return m_object->isCleared(); }

private:
    ScriptObject* m_object;
};

} // namespace

foundation::StringRep16* ScriptVariable::getName() const
{
    if (ScriptVariableInfo* record = info())
        return record->name;
    return reinterpret_cast<foundation::StringRep16*>(nameWord & ~uintptr_t(7));
}

uint32_t ScriptVariable::getFlags() const
{
    uint32_t flags = static_cast<uint32_t>(nameWord & kNameWordFlags);
    if (ScriptVariableInfo* record = info())
        flags |= record->flags;
    return flags;
}

void ScriptVariable::addFlags(uint32_t flags)
{
    if (flags) {
        foundation::StringRep16* name = getName();
        if (name && name->numericValue()) {
            s_elementFlagStores.fetch_add(1, std::memory_order_relaxed);
            if (flags & kUnmovableFlags)
                s_unmovableFlagStores.fetch_add(1, std::memory_order_relaxed);
        }
    }
    nameWord |= flags & kNameWordFlags;
    uint32_t rest = flags & ~kNameWordFlags & 0xFFFF;
    if (!rest)
        return;
    ScriptVariableInfo* record = info();
    if (!record) {
        record = new ScriptVariableInfo();
        record->name = getName();
        nameWord = reinterpret_cast<uintptr_t>(record) | (nameWord & kNameWordFlags) | 4;
    }
    record->flags = static_cast<uint16_t>(record->flags | rest);
}

void ScriptVariable::clearFlags(uint32_t flags)
{
    nameWord &= ~uintptr_t(flags & kNameWordFlags);
    if (ScriptVariableInfo* record = info())
        record->flags = static_cast<uint16_t>(record->flags & ~flags);
}

uint8_t ScriptVariable::getMarks() const
{
    ScriptVariableInfo* record = info();
    return record ? record->marks : 0;
}

void ScriptVariable::setMarks(uint8_t marks)
{
    if (!info())
        addFlags(0x10000); // Makes the info record without adding a flag.
    if (ScriptVariableInfo* record = info())
        record->marks = marks;
}

void ScriptVariable::setName(foundation::StringRep16* name)
{
    if (ScriptVariableInfo* record = info()) {
        record->name = name;
        return;
    }
    nameWord = reinterpret_cast<uintptr_t>(name) | (nameWord & kNameWordFlags);
}

void ScriptVariable::takeFrom(ScriptVariable& source)
{
    value.word = source.value.takeWord();
    debugIds = source.debugIds;
    sequence = source.sequence;
    nameWord = source.nameWord;
    source.nameWord = 0;
    source.debugIds = 0;
}

void ScriptVariable::release()
{
    value.set(ScriptAtom());
    delete info();
    nameWord = 0;
    debugIds = 0;
}

bool ScriptPropertyRecord::clearWatch()
{
    watch.set(ScriptAtom());
    userData.set(ScriptAtom());
    return getter.getType() == kTypeUndefined;
}

ScriptPropertyTable::~ScriptPropertyTable()
{
    m_table.forEachValue([](foundation::StringRep16*, void* value) { delete static_cast<ScriptPropertyRecord*>(value); });
}

ScriptPropertyRecord* ScriptPropertyTable::find(foundation::StringRep16* name, CaseRule rule) const
{
    void* value = nullptr;
    if (!m_table.lookup(name, &value, rule))
        return nullptr;
    return static_cast<ScriptPropertyRecord*>(value);
}

void ScriptPropertyTable::remove(foundation::StringRep16* name, CaseRule rule)
{
    delete find(name, rule);
    m_table.remove(name, rule);
}

ScriptObject::ScriptObject(CorePlayer* player, uint32_t initialCapacity)
    : CountedObject(player)
{
    m_capacity = initialCapacity < 5 ? 4 : initialCapacity;
    m_table = allocateTable(m_capacity);
    m_lastHit = m_table;
    if (m_capacity >= 8 && !(player && player->terminating()))
        m_index = new ScriptVariableIndex(16);
}

ScriptObject::~ScriptObject()
{
    clear();
    releaseReferences();
}

void ScriptObject::releaseReferences()
{
    if (m_prototype) {
        ScriptObject* prototype = m_prototype;
        m_prototype = nullptr;
        prototype->release();
    }
    link.set(ScriptAtom());
    globalName.set(ScriptAtom());
    className.set(ScriptAtom());
    owner = nullptr;
}

CaseRule ScriptObject::rootRule() const
{
    return player() ? player()->rootCaseRule() : CaseRule::Sensitive;
}

ScriptVariable* ScriptObject::findVariable(foundation::StringRep16* name, CaseRule rule)
{
    if (player() && !player()->canAccessObject(this, true))
        return nullptr;
    if (!m_table || !name)
        return nullptr;
    uint32_t element = 0;
    if (m_usesElementVector && elementIndexOf(name, &element))
        return liveElement(element, name);
    if (m_lastHit && m_lastHit->getName() == name)
        return m_lastHit;
    if (m_index) {
        uint32_t entry = m_index->find(m_table, name, rule);
        return entry == ScriptVariableIndex::kEmpty ? nullptr : &m_table[entry];
    }
    for (uint32_t i = 0; i < m_used; ++i) {
        if (m_table[i].isLive() && namesMatch(m_table[i].getName(), name, rule))
            return &m_table[i];
    }
    return nullptr;
}

ScriptVariable* ScriptObject::findVariableCaseSensitive(foundation::StringRep16* name)
{
    if (!m_table || !name)
        return nullptr;
    uint32_t element = 0;
    if (m_usesElementVector && elementIndexOf(name, &element))
        return liveElement(element, name);
    if (m_lastHit && m_lastHit->getName() == name)
        return m_lastHit;
    ScriptVariable* found = nullptr;
    if (m_index) {
        uint32_t entry = m_index->find(m_table, name, CaseRule::Sensitive);
        found = entry == ScriptVariableIndex::kEmpty ? nullptr : &m_table[entry];
    } else {
        for (uint32_t i = 0; i < m_used && !found; ++i) {
            if (m_table[i].getName() == name)
                found = &m_table[i];
        }
    }
    if (found)
        m_lastHit = found;
    return found;
}

ScriptVariable* ScriptObject::liveElement(uint32_t index, foundation::StringRep16* name)
{
    ScriptVariable* slot = index < m_elementSlots ? slotAt(index) : nullptr;
    if (!slot || !slot->isLive())
        return nullptr;
    // A slot a splice moved answers to its new index: its name is brought up to date when it is handed out.
    if (index >= m_staleFrom && slot->getName() != name)
        slot->setName(name);
    // Whoever has the slot may store anything in it.
    m_elementsMayHoldReferences = true;
    return slot;
}

ScriptVariable* ScriptObject::lookupVariable(foundation::StringRep16* name)
{
    return findVariable(name, rootRule());
}

ScriptVariable* ScriptObject::findVariableByName(const char* name)
{
    if (!player())
        return nullptr;
    return lookupVariable(player()->intern(name).getStringRep());
}

ScriptVariable* ScriptObject::findLength()
{
    if (!player())
        return nullptr;
    return lookupCachedEntry(player()->lengthName(), m_lengthSlot);
}

ScriptVariable* ScriptObject::lookupCachedEntry(foundation::StringRep16* name, uint32_t& slot, bool accessAllowed)
{
    // Case-insensitive content may hold the name under other cases: only the full lookup decides.
    if (rootRule() != CaseRule::Sensitive)
        return lookupVariable(name);
    if (slot < m_used && m_table[slot].getName() == name && (accessAllowed || player()->canAccessObject(this, true)))
        return &m_table[slot];
    ScriptVariable* entry = findVariable(name, CaseRule::Sensitive);
    if (entry && !isElementEntry(entry))
        slot = static_cast<uint32_t>(entry - m_table);
    return entry;
}

void ScriptObject::makeRoomForEntry()
{
    uint32_t live = 0;
    for (uint32_t i = 0; i < m_used; ++i)
        live += m_table[i].isLive() ? 1 : 0;
    bool holesRemoved = live != m_used;
    if (uint64_t(live) * 4 >= uint64_t(m_capacity) * 3) {
        uint32_t capacity = m_capacity * 2;
        ScriptVariable* table = allocateTable(capacity);
        uint32_t next = 0;
        for (uint32_t i = 0; i < m_used; ++i) {
            if (m_table[i].isLive())
                table[next++].takeFrom(m_table[i]);
        }
        freeTable(m_table, m_capacity);
        m_table = table;
        m_capacity = capacity;
    } else {
        uint32_t next = 0;
        for (uint32_t i = 0; i < m_used; ++i) {
            if (!m_table[i].isLive())
                continue;
            if (i != next)
                m_table[next].takeFrom(m_table[i]);
            ++next;
        }
    }
    m_lastHit = m_table;
    m_used = live;
    if (m_index && holesRemoved)
        rebuildIndex();
}

void ScriptObject::rebuildIndex()
{
    m_index->clear();
    for (uint32_t i = 0; i < m_used; ++i) {
        if (m_table[i].isLive())
            m_index->insert(m_table, i, CaseRule::Sensitive);
    }
}

ScriptVariable* ScriptObject::createEntry(foundation::StringRep16* name, uint32_t flags)
{
    uint32_t element = 0;
    if (m_usesElementVector && elementIndexOf(name, &element)) {
        if (ScriptVariable* slot = reserveElement(element)) {
            slot->sequence = takeSequence();
            slot->nameWord = reinterpret_cast<uintptr_t>(name);
            slot->addFlags(flags & ~kStoreForce & ~kStoreSkipInheritedSetter);
            if (m_extension && m_extension->propertyTable && m_extension->propertyTable->find(name, rootRule()))
                slot->addFlags(kVarHasProperty);
            return slot;
        }
    }
    if (m_used == m_capacity)
        makeRoomForEntry();
    if (++m_tableEntriesMade == UINT32_MAX) {
        m_tableEntriesMade = 0;
        m_protoAbsentAt = UINT32_MAX;
    }
    uint32_t slot = m_used;
    ScriptVariable& entry = m_table[slot];
    entry.sequence = takeSequence();
    entry.nameWord = reinterpret_cast<uintptr_t>(name);
    entry.addFlags(flags & ~kStoreForce & ~kStoreSkipInheritedSetter);
    ++m_used;
    if (m_index) {
        m_index->insert(m_table, slot, CaseRule::Sensitive);
    } else if (m_used >= 9 && !(player() && player()->terminating())) {
        m_index = new ScriptVariableIndex(16);
        rebuildIndex();
    }
    if (m_extension && m_extension->propertyTable && m_extension->propertyTable->find(name, rootRule()))
        entry.addFlags(kVarHasProperty);
    return &entry;
}

uint32_t ScriptObject::takeSequence()
{
    if (m_nextSequence == UINT32_MAX)
        renumberSequences();
    return m_nextSequence++;
}

void ScriptObject::renumberSequences()
{
    settleElements();
    std::vector<ScriptVariable*> entries;
    for (uint32_t i = 0; i < m_used; ++i) {
        if (m_table[i].isLive())
            entries.push_back(&m_table[i]);
    }
    for (uint32_t i = 0; i < m_elementSlots; ++i) {
        if (m_elements[i].isLive())
            entries.push_back(&m_elements[i]);
    }
    std::stable_sort(entries.begin(), entries.end(),
        [](const ScriptVariable* a, const ScriptVariable* b) { return a->sequence < b->sequence; });
    uint32_t next = 0;
    for (ScriptVariable* entry : entries)
        entry->sequence = next++;
    m_nextSequence = next;
}

void ScriptObject::useElementVector()
{
    if (m_usesElementVector || m_cleared)
        return;
    uint32_t element = 0;
    for (uint32_t i = 0; i < m_used; ++i) {
        foundation::StringRep16* name = m_table[i].getName();
        if (name && elementIndexOf(name, &element))
            return;
    }
    m_usesElementVector = true;
}

ScriptVariable* ScriptObject::reserveElement(uint32_t index)
{
    // A new entry takes its own sequence and the slots may grow: the runs and the gap go first.
    settleElements();
    if (index < m_elementSlots) {
        m_elementsMayHoldReferences = true;
        return &m_elements[index];
    }
    if (index >= m_elementCapacity) {
        if (isSparseIndex(index)) {
            moveElementsToTable();
            return nullptr;
        }
        growElements(std::max<uint64_t>({ uint64_t(index) + 1, uint64_t(m_elementCapacity) * 2, 8 }));
    }
    // Slots past the old end were never constructed, or were let go of and hold nothing.
    if (index > m_elementSlots)
        m_elementHoles = true;
    for (uint32_t i = m_elementSlots; i <= index; ++i)
        new (&m_elements[i]) ScriptVariable();
    m_elementSlots = index + 1;
    m_elementsMayHoldReferences = true;
    return &m_elements[index];
}

bool ScriptObject::isSparseIndex(uint32_t index) const
{
    // A store just past the last slot keeps the vector as dense as it was; others are measured
    // against the live elements.
    if (index == m_elementSlots)
        return false;
    uint32_t live = 0;
    for (uint32_t i = 0; i < m_elementSlots; ++i)
        live += slotAt(i)->isLive() ? 1 : 0;
    return uint64_t(index) > uint64_t(live) * 2 + kElementVectorSlack;
}

void ScriptObject::growElements(uint64_t capacity)
{
    closeGap();
    uint32_t newCapacity = static_cast<uint32_t>(std::min<uint64_t>(capacity, kMaxTableEntries));
    // A slot holds words only (a value, counters, a name or info pointer), nothing that points back into
    // the vector: the slots move as bytes. A vector mostly full grows through the allocator's resize,
    // which keeps it where it lies when it can and moves a large one by remapping its pages, without
    // copying; one mostly empty is copied slot by slot, so that its free slots are not copied too.
    if (m_elements && uint64_t(m_elementSlots) * 2 >= m_elementCapacity) {
        m_elements = static_cast<ScriptVariable*>(grumel::systemRealloc(m_elements, sizeof(ScriptVariable) * newCapacity));
    } else {
        ScriptVariable* elements = allocateElements(newCapacity);
        if (m_elementSlots)
            std::memcpy(static_cast<void*>(elements), m_elements, sizeof(ScriptVariable) * m_elementSlots);
        grumel::systemFree(m_elements);
        m_elements = elements;
    }
    m_elementCapacity = newCapacity;
    // A walk that began before ends here, as it would had the vector moved.
    ++m_elementGrowths;
}

void ScriptObject::freeElements()
{
    // Only the slots below m_elementSlots can hold anything.
    if (!m_elements)
        return;
    // The memory goes with the vector: a slot only lets go of its counted value and its info record,
    // which is all its destructor would do that matters. The slots lie in two runs, before the gap and
    // after it. A vector whose slots hold neither goes without a read of them: a large copy a frame made
    // and dropped costs no second pass over memory it has left behind in the caches.
    if (m_elementsMayHoldReferences || kCheckElementReferences) {
        const bool mayHold = m_elementsMayHoldReferences;
        auto letGo = [mayHold](ScriptVariable* slot, ScriptVariable* end) {
            for (; slot < end; ++slot) {
                uint64_t word = slot->value.word;
                bool counted = (word & 7) == kTagObject || (word & 7) == kTagNamedValue;
                if (!mayHold && (counted || (slot->nameWord & 4)))
                    std::abort();
                if (counted)
                    dropAtomReference(word);
                if (slot->nameWord & 4)
                    delete slot->info();
            }
        };
        uint32_t beforeGap = std::min(m_gapStart, m_elementSlots);
        letGo(m_elements, m_elements + beforeGap);
        ScriptVariable* pastGap = m_elements + (m_elementCapacity - m_elementSlots);
        letGo(pastGap + beforeGap, pastGap + m_elementSlots);
    }
    grumel::systemFree(m_elements);
    m_elements = nullptr;
    m_elementsMayHoldReferences = false;
    m_gapStart = UINT32_MAX;
    m_staleFrom = UINT32_MAX;
    m_sequenceRuns.clear();
}

void ScriptObject::dropElementVector()
{
    freeElements();
    m_elementSlots = 0;
    m_elementCapacity = 0;
    m_usesElementVector = false;
}

void ScriptObject::reserveElements(int32_t count)
{
    if (!m_usesElementVector || count <= 0 || uint32_t(count) <= m_elementCapacity || m_cleared)
        return;
    settleElements();
    growElements(uint32_t(count));
}

void ScriptObject::trimElementSlots()
{
    if (m_elementSlots == 0 || slotAt(m_elementSlots - 1)->isLive())
        return;
    // Fewer slots would move the slots after a gap: it closes first.
    closeGap();
    while (m_elementSlots > 0 && !m_elements[m_elementSlots - 1].isLive())
        --m_elementSlots;
}

void ScriptObject::moveGap(uint32_t to)
{
    uint32_t from = std::min(m_gapStart, m_elementSlots);
    uint32_t gap = m_elementCapacity - m_elementSlots;
    if (gap && to < from)
        std::memmove(static_cast<void*>(&m_elements[to + gap]), &m_elements[to], sizeof(ScriptVariable) * (from - to));
    else if (gap && to > from)
        std::memmove(static_cast<void*>(&m_elements[from]), &m_elements[from + gap], sizeof(ScriptVariable) * (to - from));
    if (gap && to != from)
        ++m_elementLayout;
    m_gapStart = to;
}

void ScriptObject::closeGap()
{
    if (m_gapStart == UINT32_MAX)
        return;
    moveGap(m_elementSlots);
    m_gapStart = UINT32_MAX;
}

uint32_t ScriptObject::sequenceOf(uint32_t index) const
{
    for (const SequenceRun& run : m_sequenceRuns) {
        if (index >= run.begin && index < run.end)
            return static_cast<uint32_t>(run.anchor + int64_t(run.step) * index);
    }
    return slotAt(index)->sequence;
}

void ScriptObject::clearSequenceRuns(uint32_t begin, uint32_t end)
{
    std::vector<SequenceRun> kept;
    for (const SequenceRun& run : m_sequenceRuns) {
        if (run.end <= begin || run.begin >= end) {
            kept.push_back(run);
            continue;
        }
        // The run's formula holds for every index, so its pieces keep it.
        if (run.begin < begin)
            kept.push_back(SequenceRun { run.begin, begin, run.anchor, run.step });
        if (run.end > end)
            kept.push_back(SequenceRun { end, run.end, run.anchor, run.step });
    }
    m_sequenceRuns.swap(kept);
}

void ScriptObject::settleElements()
{
    if (m_gapStart == UINT32_MAX && m_staleFrom == UINT32_MAX)
        return;
    closeGap();
    CorePlayer* corePlayer = player();
    for (uint32_t i = m_staleFrom; i < m_elementSlots; ++i) {
        ScriptVariable& slot = m_elements[i];
        if (!slot.isLive())
            continue;
        slot.sequence = sequenceOf(i);
        foundation::StringRep16* name = corePlayer ? corePlayer->indexName(int32_t(i)) : nullptr;
        if (name && slot.getName() != name)
            slot.setName(name);
    }
    m_sequenceRuns.clear();
    m_staleFrom = UINT32_MAX;
}

bool ScriptObject::elementsArePlain()
{
    uint64_t stores = s_elementFlagStores.load(std::memory_order_relaxed);
    if (m_plainElementsStamp == stores && !m_elementHoles)
        return true;
    for (uint32_t i = 0; i < m_elementSlots; ++i) {
        const ScriptVariable* slot = slotAt(i);
        if ((slot->nameWord & 7) || !slot->nameWord)
            return false;
    }
    m_plainElementsStamp = stores;
    m_elementHoles = false;
    return true;
}

bool ScriptObject::spliceAtGap(const ElementMoves& moves, const ScriptAtom* items)
{
    CorePlayer* corePlayer = player();
    uint32_t start = uint32_t(moves.start);
    uint32_t count = uint32_t(moves.sourceBegin - moves.start);
    uint32_t inserted = uint32_t(moves.inserted);
    uint32_t slots = m_elementSlots;
    // Only a range inside the slots, whose moves (if any) are exactly the slots after it.
    if (!corePlayer || uint64_t(start) + count > slots || (moves.delta && uint32_t(moves.sourceEnd) != slots))
        return false;
    if (!count && !inserted) {
        setLength(moves.newLength, false);
        return true;
    }
    uint32_t moved = moves.delta ? slots - start - count : 0;
    if (uint64_t(m_nextSequence) + moved + inserted >= UINT32_MAX || !elementsArePlain())
        return false;
    if (m_sequenceRuns.size() + 2 > kMaxSequenceRuns)
        settleElements();
    // The removed slots join the gap, the inserted ones are made at its start: the slots after the range
    // stay where they are, their new indexes, names and sequences following from their place.
    moveGap(start + count);
    for (uint32_t i = start; i < start + count; ++i)
        m_elements[i].release();
    m_gapStart = start;
    m_elementSlots -= count;
    if (inserted > m_elementCapacity - m_elementSlots) {
        closeGap();
        growElements(std::max<uint64_t>({ uint64_t(m_elementSlots) + inserted, uint64_t(m_elementCapacity) * 2, 8 }));
        moveGap(start);
    }
    for (uint32_t i = 0; i < inserted; ++i) {
        ScriptVariable* slot = new (&m_elements[start + i]) ScriptVariable();
        slot->nameWord = reinterpret_cast<uintptr_t>(corePlayer->indexName(int32_t(start + i)));
        storeInNewSlot(*slot, items[i]);
    }
    if (inserted)
        m_elementsMayHoldReferences = true;
    m_gapStart = start + inserted;
    m_elementSlots += inserted;
    if (m_gapStart == m_elementSlots)
        m_gapStart = UINT32_MAX;
    // The sequences the element walk would give: the moved slots in the order of its moves (up from the
    // lowest target when they move down, down from the highest when they move up), then the inserted ones.
    uint32_t sequence = m_nextSequence;
    if (moves.delta) {
        clearSequenceRuns(start, UINT32_MAX);
        uint32_t begin = start + inserted;
        uint32_t end = begin + moved;
        if (moved && moves.delta < 0)
            m_sequenceRuns.push_back(SequenceRun { begin, end, int64_t(sequence) - begin, 1 });
        else if (moved)
            m_sequenceRuns.push_back(SequenceRun { begin, end, int64_t(sequence) + end - 1, -1 });
    } else {
        clearSequenceRuns(start, start + inserted);
    }
    sequence += moved;
    if (inserted)
        m_sequenceRuns.push_back(SequenceRun { start, start + inserted, int64_t(sequence) - start, 1 });
    m_nextSequence = sequence + inserted;
    m_staleFrom = std::min(m_staleFrom, start);
    trimElementSlots();
    setLength(moves.newLength, false);
    return true;
}

void ScriptObject::moveElementsToTable()
{
    settleElements();
    std::vector<ScriptVariable*> elements;
    for (uint32_t i = 0; i < m_elementSlots; ++i) {
        if (m_elements[i].isLive())
            elements.push_back(&m_elements[i]);
    }
    std::stable_sort(elements.begin(), elements.end(),
        [](const ScriptVariable* a, const ScriptVariable* b) { return a->sequence < b->sequence; });
    uint32_t live = static_cast<uint32_t>(elements.size());
    for (uint32_t i = 0; i < m_used; ++i)
        live += m_table[i].isLive() ? 1 : 0;
    uint32_t capacity = m_capacity;
    while (uint64_t(live) * 4 >= uint64_t(capacity) * 3)
        capacity *= 2;
    // The table's entries are in sequence order already: the two runs merge into one table.
    ScriptVariable* table = allocateTable(capacity);
    uint32_t next = 0;
    size_t element = 0;
    for (uint32_t i = 0; i < m_used; ++i) {
        if (!m_table[i].isLive())
            continue;
        while (element < elements.size() && elements[element]->sequence < m_table[i].sequence)
            table[next++].takeFrom(*elements[element++]);
        table[next++].takeFrom(m_table[i]);
    }
    while (element < elements.size())
        table[next++].takeFrom(*elements[element++]);
    freeTable(m_table, m_capacity);
    dropElementVector();
    m_table = table;
    m_capacity = capacity;
    m_used = next;
    m_lastHit = m_table;
    if (!m_index && m_used >= 9 && !(player() && player()->terminating()))
        m_index = new ScriptVariableIndex(16);
    if (m_index)
        rebuildIndex();
}

ScriptPropertyRecord* ScriptObject::findInheritedPropertyRecord(foundation::StringRep16* name)
{
    CorePlayer* corePlayer = player();
    int version = corePlayer->calcContentVersion();
    ScriptObject* prototype = getPrototype();
    for (int depth = 0; prototype; ++depth, prototype = prototype->getPrototype()) {
        if (depth >= kMaxPrototypeDepth) {
            corePlayer->sendDebuggerEvent(kDebuggerEventPrototypeChain);
            corePlayer->setScriptAborted(true);
            return nullptr;
        }
        if (!(prototype->flags & 1))
            continue;
        ScriptVariable* entry = prototype->lookupVariable(name);
        ScriptPropertyRecord* record = prototype->findPropertyRecord(name);
        if (!entry || !record || record->getter.getType() == kTypeUndefined)
            continue;
        if (!entry->info() || version >= 8 || !(entry->getFlags() & kVarVersion8))
            return record;
    }
    return nullptr;
}

ScriptVariable* ScriptObject::setVariable(const ScriptAtom& name, const ScriptAtom& value, uint32_t flags)
{
    if (name.tag() != kTagName)
        return nullptr;
    return setVariable(name.getStringRep(), value, flags);
}

ScriptVariable* ScriptObject::setVariable(foundation::StringRep16* name, const ScriptAtom& value, uint32_t flags)
{
    CorePlayer* corePlayer = player();
    if (!corePlayer || !name || !name->length() || m_cleared || !corePlayer->canAccessObject(this, true))
        return nullptr;
    ObjectGuard guard(this);
    int version = corePlayer->calcContentVersion();
    CaseRule rule = rootRule();

    if (kind == kKindArray) {
        const int32_t* cached = name->numericValue();
        int32_t prefix = 0;
        if (cached) {
            if (*cached >= getLength())
                setLength(*cached + 1, true);
        } else if (equalsAscii(name, "length", rule)) {
            setLength(corePlayer->toInteger(value), false);
        } else if (version <= 6 && decimalPrefix(name, &prefix)) {
            if (prefix >= getLength())
                setLength(prefix + 1, true);
        }
        if (guard.died())
            return nullptr;
    }

    ScriptVariable* entry = rule == CaseRule::Sensitive ? findVariableCaseSensitive(name)
                                                        : findVariable(name, CaseRule::Insensitive);
    bool isNew = false;
    ScriptPropertyRecord* inherited = nullptr;
    if (entry) {
        if ((entry->getFlags() & kVarReadOnly) && !(flags & kStoreForce))
            return nullptr;
    } else {
        if (!(flags & kStoreSkipInheritedSetter))
            inherited = findInheritedPropertyRecord(name);
        if (!inherited) {
            entry = createEntry(name, flags);
            isNew = true;
        }
    }

    ScriptAtom stored = value;
    if (inherited || (entry->getFlags() & kVarHasProperty)) {
        ScriptPropertyRecord* record = inherited ? inherited : findPropertyRecord(name);
        if (!record) {
            corePlayer->setTerminating();
            return nullptr;
        }
        if (!runPropertyRecord(record, entry, name, &stored, isNew, inherited != nullptr))
            return nullptr;
        if (inherited)
            return nullptr;
    }

    uint32_t entryFlags = entry->getFlags();
    uint32_t clearMask = 0;
    if (version <= 5)
        clearMask |= (kVarVersion6 | kVarVersion7) & ~flags;
    if (version <= 7)
        clearMask |= kVarVersion8 & ~flags;
    if (version <= 8)
        clearMask |= kVarVersion9 & ~flags;
    if (version <= 9)
        clearMask |= kVarVersion10 & ~flags;
    if (entryFlags & clearMask)
        entry->clearFlags(clearMask);

    // The bound-variable name of the old value moves to the new one.
    ScriptAtom boundName = entry->value.getAttachedName();
    entry->value.set(stored);
    if (boundName.tag() == kTagName)
        entry->value.attachNameCounted(corePlayer, boundName);
    entry->clearFlags(kVarVersion5Only);

    if (startsWith(name, '_')) {
        if (equalsAscii(name, "__proto__", rule))
            setPrototypeFromValue(stored);
        else if (equalsAscii(name, "__resolve", rule) && stored.getType() == kTypeObject)
            this->flags |= 4;
    } else if (name->length() > 2 && startsWith(name, 'o') && name->getBuffer()[1] == 'n') {
        int32_t index = corePlayer->clipEventNameIndex(name);
        if (index >= 0) {
            corePlayer->setClipEventsInUse();
            eventMask |= 1u << index;
        }
    }
    if (isActivation)
        entry->addFlags(kVarLocal);
    return entry;
}

void ScriptObject::setPrototypeFromValue(const ScriptAtom& value)
{
    ScriptObject* object = value.getObject();
    if (object)
        object->addRef();
    ScriptObject* old = m_prototype;
    m_prototype = object;
    if (old)
        old->release();
    if (!object || player()->clipEventsInUse())
        return;
    ScriptObject* walk = object;
    for (int depth = 0; walk && depth < kMaxPrototypeDepth; ++depth, walk = walk->m_prototype) {
        if (walk->eventMask) {
            player()->setClipEventsInUse();
            return;
        }
    }
}

bool ScriptObject::runPropertyRecord(ScriptPropertyRecord* record, ScriptVariable*& entry, foundation::StringRep16* name,
    ScriptAtom* value, bool isNew, bool inherited)
{
    CorePlayer* corePlayer = player();
    int version = corePlayer->calcContentVersion();
    if (entry && !inherited) {
        uint32_t entryFlags = entry->getFlags();
        bool dissolve = (version < 8 && (entryFlags & kVarVersion8)) || (version <= 8 && (entryFlags & kVarVersion9))
            || (version < 10 && (entryFlags & kVarVersion10));
        if (dissolve) {
            record->getter.set(ScriptAtom());
            record->setter.set(ScriptAtom());
            entry->clearFlags(kVarHasProperty);
        }
    }
    ScriptVariable* oldTable = m_table;
    ScriptVariable* oldElements = m_elements;
    uint32_t oldLayout = m_elementLayout;
    ObjectGuard guard(this);
    notifyWatch(record, inherited ? nullptr : entry, name, value, isNew);
    if (guard.died())
        return false;
    if (!record->busy && record->depth <= kMaxPropertyDepth && corePlayer->toScriptObject(record->setter))
        callSetter(record, *value);
    if (guard.died())
        return false;
    if (!inherited && (m_table != oldTable || m_elements != oldElements || m_elementLayout != oldLayout)) {
        entry = findVariable(name, rootRule());
        if (!entry)
            return false;
    }
    if (!inherited && !entry->isLive())
        return false;
    return true;
}

void ScriptObject::callSetter(ScriptPropertyRecord* record, const ScriptAtom& value)
{
    CorePlayer* corePlayer = player();
    ScriptObject* setter = corePlayer->toScriptObject(record->setter);
    bool counted = corePlayer->calcContentVersion() >= 7;
    corePlayer->operandStack().push(value);
    if (counted)
        ++record->depth;
    else
        record->busy = 1;
    ScriptAtom noName;
    if (corePlayer->callMethod(this, nullptr, noName, 1, false, setter))
        corePlayer->endScriptCall();
    if (counted)
        --record->depth;
    else
        record->busy = 0;
    corePlayer->operandStack().pop();
}

bool ScriptObject::deleteVariable(foundation::StringRep16* name)
{
    ScriptVariable* entry = lookupVariable(name);
    if (!entry || (entry->getFlags() & kVarDontDelete))
        return false;
    foundation::StringRep16* entryName = entry->getName();
    bool resolveObject = entry->value.getType() == kTypeObject;
    bool element = isElementEntry(entry);
    if (m_index && !element)
        m_index->remove(m_table, entryName, CaseRule::Sensitive);
    entry->release();
    if (element) {
        trimElementSlots();
        m_elementHoles = true;
    }
    if (player()) {
        int32_t index = player()->clipEventNameIndex(entryName);
        if (index >= 0)
            eventMask &= ~(1u << index);
    }
    if (resolveObject && equalsAscii(entryName, "__resolve", rootRule()))
        flags &= static_cast<uint8_t>(~4);
    removeWatchOnDelete(entryName);
    return true;
}

ScriptVariable* ScriptObject::setVariableByName(const char* name, const ScriptAtom& value, uint32_t flags)
{
    if (!player())
        return nullptr;
    return setVariable(player()->intern(name).getStringRep(), value, flags);
}

ScriptVariable* ScriptObject::setVariableDontEnumDontDelete(foundation::StringRep16* name, const ScriptAtom& value, uint32_t flags)
{
    return setVariable(name, value, flags | kVarDontEnum | kVarDontDelete);
}

int32_t ScriptObject::getLength()
{
    ScriptVariable* entry = findLength();
    if (!entry)
        return 0;
    ScriptAtom value = entry->value;
    return player()->toInteger(value);
}

uint32_t ScriptObject::getLengthUint()
{
    ScriptVariable* entry = findLength();
    if (!entry)
        return 0;
    ScriptAtom value = entry->value;
    return value.toUint32Value(player());
}

int32_t ScriptObject::presentLength()
{
    int32_t length = getLength();
    int32_t end = 0;
    for (uint32_t i = std::min<uint32_t>(m_elementSlots, length > 0 ? uint32_t(length) : 0); i > 0; --i) {
        if (slotAt(i - 1)->isLive()) {
            end = static_cast<int32_t>(i);
            break;
        }
    }
    for (uint32_t i = 0; i < m_used && end < length; ++i) {
        foundation::StringRep16* name = m_table[i].getName();
        const int32_t* index = name ? name->numericValue() : nullptr;
        if (index && *index >= end && *index < length)
            end = *index + 1;
    }
    return end;
}

void ScriptObject::deleteElementRange(int32_t begin, int32_t end)
{
    CorePlayer* corePlayer = player();
    if (begin < 0)
        begin = 0;
    if (begin >= end)
        return;
    // A range no longer than the variables is walked by index; a longer one (a length a script set far
    // beyond the elements) visits the elements that exist instead.
    if (uint64_t(end) - uint64_t(begin) <= uint64_t(m_used) + m_elementSlots) {
        for (int32_t i = begin; i < end; ++i)
            deleteVariable(corePlayer->intToName(i).getStringRep());
        return;
    }
    std::vector<foundation::StringRep16*> names;
    for (uint32_t i = static_cast<uint32_t>(begin); i < std::min<uint32_t>(m_elementSlots, uint32_t(end)); ++i) {
        if (slotAt(i)->isLive())
            names.push_back(corePlayer->indexName(int32_t(i)));
    }
    uint32_t element = 0;
    for (uint32_t i = 0; i < m_used; ++i) {
        foundation::StringRep16* name = m_table[i].getName();
        if (name && elementIndexOf(name, &element) && element >= uint32_t(begin) && element < uint32_t(end))
            names.push_back(name);
    }
    for (foundation::StringRep16* name : names)
        deleteVariable(name);
}

void ScriptObject::setLength(int32_t n, bool create)
{
    CorePlayer* corePlayer = player();
    if (!corePlayer)
        return;
    foundation::StringRep16* lengthName = corePlayer->lengthName();
    ScriptVariable* entry = lookupVariable(lengthName);
    ScriptAtom newValue;
    newValue.initInt(n, corePlayer);
    if (!entry) {
        if (create)
            setVariable(lengthName, newValue, kVarDontEnum | kVarDontDelete | kStoreSkipInheritedSetter);
        return;
    }
    int32_t old = 0;
    if (entry->value.getType() == kTypeInteger)
        old = static_cast<int32_t>(entry->value.getNumber());
    else if (entry->value.getType() == kTypeDouble)
        old = corePlayer->toInteger(entry->value);
    ObjectGuard guard(this);
    bool wasClip = getTimeline() != nullptr;
    ScriptAtom watched = newValue;
    notifyWatchOfEntry(lengthName, &watched, false);
    // A watch that removed the object, or the clip it stands for, fails the store: nothing is left to
    // resize.
    if (guard.died() || (wasClip && !getTimeline()))
        return;
    if (old == n)
        return;
    if (kind == kKindArray)
        deleteElementRange(n, old);
    entry = lookupVariable(lengthName);
    if (entry)
        entry->value.set(newValue);
}

bool ScriptObject::getElement(int32_t i, ScriptAtom* out)
{
    if (i < 0 || i >= getLength())
        return false;
    ScriptVariable* entry = findVariableCaseSensitive(player()->intToName(i).getStringRep());
    out->word = entry ? entry->value.word : kUndefinedWord;
    return true;
}

void ScriptObject::setElement(int32_t i, const ScriptAtom& value)
{
    foundation::StringRep16* name = player()->intToName(i).getStringRep();
    deleteVariable(name);
    setVariable(name, value, 0);
}

void ScriptObject::pushElement(const ScriptAtom& value, uint32_t flags)
{
    int32_t length = getLength();
    setVariable(player()->intToName(length).getStringRep(), value, flags);
    if (kind != kKindArray)
        setLength(length + 1, true);
}

int32_t ScriptObject::appendElements(const ScriptAtom* values, int32_t count)
{
    int32_t appended = count > 0 ? appendToElementVector(values, count) : -1;
    if (appended >= 0)
        return appended;
    int32_t length = getLength();
    if (count <= 0)
        return length;
    if (!storesRunNoScript() || !findLength() || length < 0 || int64_t(length) + count > INT32_MAX) {
        for (int32_t i = 0; i < count; ++i)
            pushElement(values[i], 0);
        return getLength();
    }
    CorePlayer* corePlayer = player();
    for (int32_t i = 0; i < count; ++i) {
        int32_t index = length + i;
        ScriptVariable* slot = m_usesElementVector ? reserveElement(static_cast<uint32_t>(index)) : nullptr;
        if (slot && !slot->isLive()) {
            slot->sequence = takeSequence();
            slot->nameWord = reinterpret_cast<uintptr_t>(corePlayer->intToName(index).getStringRep());
            slot->value.set(values[i]);
            continue;
        }
        foundation::StringRep16* name = corePlayer->intToName(index).getStringRep();
        // An entry the length left behind (one that could not be deleted) takes the store its own way.
        if (findVariableCaseSensitive(name)) {
            setVariable(name, values[i], 0);
            continue;
        }
        createEntry(name, 0)->value.set(values[i]);
    }
    setLength(length + count, false);
    return getLength();
}

inline ScriptVariable* ScriptObject::lengthEndingSlots(int64_t count)
{
    // Only the common case: an integer length that ends the slots, so every new index lands in a fresh
    // slot past the last one and no entry of the table can carry it.
    // The stores' checks come first: they ask for the strict access, which the length's lookup then need
    // not ask again. The length is read as the integer its word holds: a boxed number or a value bound to a
    // text field takes the general way.
    if (!m_usesElementVector || (m_extension && m_extension->propertyTable) || !storesRunNoScript())
        return nullptr;
    ScriptVariable* lengthEntry = lookupCachedEntry(player()->lengthName(), m_lengthSlot, true);
    if (!lengthEntry || lengthEntry->value.tag() != kTagInteger)
        return nullptr;
    int64_t length = static_cast<int64_t>(lengthEntry->value.word) >> 3;
    if (length != int64_t(m_elementSlots) || length + count > INT32_MAX)
        return nullptr;
    // New slots go past the last one with their own names and sequences: slots a splice or a copy left
    // with the names and sequences of other indexes stay so, only the gap closes. A run recorded for
    // indexes past the slots (whose elements have gone since) must not give the new ones its sequences.
    closeGap();
    for (const SequenceRun& run : m_sequenceRuns) {
        if (run.end > m_elementSlots) {
            clearSequenceRuns(m_elementSlots, UINT32_MAX);
            break;
        }
    }
    return lengthEntry;
}

template <typename WordAt>
int32_t ScriptObject::appendSlots(ScriptVariable* lengthEntry, uint32_t count, WordAt wordAt)
{
    uint32_t end = m_elementSlots + count;
    if (end > m_elementCapacity)
        growElements(std::max<uint64_t>({ end, uint64_t(m_elementCapacity) * 2, 8 }));
    if (uint64_t(m_nextSequence) + count >= UINT32_MAX)
        renumberSequences();
    CorePlayer* corePlayer = player();
    // Locals, so that the stores through the slots do not make the loop read the members again.
    ScriptVariable* const slots = m_elements + m_elementSlots;
    const uint32_t first = m_elementSlots;
    const uint32_t sequence = m_nextSequence;
    bool counted = false;
    auto makeSlot = [&](uint32_t i, foundation::StringRep16* name) {
        counted |= makeAppendedSlot(&slots[i], sequence + i, name, wordAt(i));
    };
    for (uint32_t i = 0; i < count;) {
        // The names come from the player's cache of index names, read once for each run of names it
        // holds: it moves only when a name missing from it is made, here after the run.
        uint32_t cached = 0;
        foundation::StringRep16* const* const names = corePlayer->intNameCache(&cached);
        const uint32_t runEnd = cached > first ? std::min(count, cached - first) : 0;
        for (; i < runEnd && names[first + i]; ++i)
            makeSlot(i, names[first + i]);
        if (i < count) {
            makeSlot(i, corePlayer->indexName(int32_t(first + i)));
            ++i;
        }
    }
    m_nextSequence = sequence + count;
    m_elementSlots = end;
    m_elementsMayHoldReferences |= counted;
    return setAppendedLength(lengthEntry);
}

int32_t ScriptObject::setAppendedLength(ScriptVariable* lengthEntry)
{
    // No watch or setter can see the length (the stores run no script), and it only grows: the entry
    // takes the new value as setLength would store it. The table did not change, so the entry stands. An
    // integer word replacing an integer word counts nothing.
    uint32_t end = m_elementSlots;
    if (end <= uint32_t(kMaxAtomInteger)) {
        lengthEntry->value.word = uint64_t(end) << 3;
        return int32_t(end);
    }
    ScriptAtom newLength;
    newLength.initInt(int32_t(end), player());
    lengthEntry->value.set(newLength);
    return int32_t(end);
}

int32_t ScriptObject::copyPlainSlots(ScriptVariable* lengthEntry, const ScriptVariable* run, uint32_t count)
{
    uint32_t first = m_elementSlots;
    uint32_t end = first + count;
    if (m_sequenceRuns.size() + 1 > kMaxSequenceRuns)
        settleElements();
    if (uint64_t(m_nextSequence) + count >= UINT32_MAX)
        renumberSequences();
    if (end > m_elementCapacity)
        growElements(std::max<uint64_t>({ end, uint64_t(m_elementCapacity) * 2, 8 }));
    // The slots come over in one pass, value and name: the names are those of their old indexes and their
    // sequences come from the run recorded here, as after a splice: the true names are handed out with
    // them, and settleElements writes both once a change needs them.
    ScriptVariable* const slots = m_elements + first;
    bool counted = false;
    // Both words are read before the slot is made, so that each word of the slot is written once. A plain
    // slot's name word is its name, and it carries no info record: only a counted value makes the copy hold
    // references.
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t word = run[i].value.word;
        auto* name = reinterpret_cast<foundation::StringRep16*>(run[i].nameWord);
        counted |= makeAppendedSlot(&slots[i], 0, name, word);
    }
    m_elementsMayHoldReferences |= counted;
    m_sequenceRuns.push_back(SequenceRun { first, end, int64_t(m_nextSequence) - first, 1 });
    m_nextSequence += count;
    m_staleFrom = std::min(m_staleFrom, first);
    m_elementSlots = end;
    return setAppendedLength(lengthEntry);
}

int32_t ScriptObject::appendToElementVector(const ScriptAtom* values, int32_t count)
{
    ScriptVariable* lengthEntry = lengthEndingSlots(count);
    if (!lengthEntry)
        return -1;
    if (count == 1 && m_elementSlots < m_elementCapacity && m_nextSequence < UINT32_MAX - 1) {
        // A push of one value into room the vector has, the most common append.
        uint32_t index = m_elementSlots;
        m_elementsMayHoldReferences |= makeAppendedSlot(&m_elements[index], m_nextSequence, player()->indexName(int32_t(index)),
            values[0].word);
        ++m_nextSequence;
        m_elementSlots = index + 1;
        return setAppendedLength(lengthEntry);
    }
    return appendSlots(lengthEntry, uint32_t(count), [values](uint32_t i) { return values[i].word; });
}

int32_t ScriptObject::appendElementsOf(ScriptObject* source, int32_t begin, int32_t end)
{
    if (!source || source == this || !source->m_usesElementVector || begin < 0 || end <= begin)
        return -1;
    ScriptVariable* lengthEntry = lengthEndingSlots(int64_t(end) - begin);
    if (!lengthEntry)
        return -1;
    // Indexes past the source's slots or its length read undefined, as getElement reads them. The slots
    // below the source's gap and those after it are read through one base each.
    uint32_t readable = uint32_t(std::min<int64_t>({ end, source->m_elementSlots, std::max(source->getLength(), 0) }));
    const ScriptVariable* belowGap = source->m_elements;
    const ScriptVariable* pastGap = source->m_elements + (source->m_elementCapacity - source->m_elementSlots);
    uint32_t gapStart = source->m_gapStart;
    // A hole reads undefined. Most slots carry a plain name, live when it is set.
    auto wordOf = [](const ScriptVariable& slot) {
        bool live = slot.nameWord && (!(slot.nameWord & 4) || slot.isLive());
        return live ? slot.value.word : kUndefinedWord;
    };
    if (uint32_t(end) <= readable && uint32_t(end) <= gapStart) {
        // The usual case: every index read lies in the run before the gap.
        const ScriptVariable* const run = belowGap + begin;
        if (source->elementsArePlain())
            return copyPlainSlots(lengthEntry, run, uint32_t(end - begin));
        return appendSlots(lengthEntry, uint32_t(end - begin), [run, wordOf](uint32_t i) { return wordOf(run[i]); });
    }
    return appendSlots(lengthEntry, uint32_t(end - begin), [=](uint32_t i) {
        uint32_t index = uint32_t(begin) + i;
        if (index >= readable)
            return kUndefinedWord;
        return wordOf((index < gapStart ? belowGap : pastGap)[index]);
    });
}

bool ScriptObject::popElement(ScriptAtom* out)
{
    int32_t length = getLength();
    if (length <= 0)
        return false;
    foundation::StringRep16* name = player()->intToName(length - 1).getStringRep();
    ScriptVariable* entry = findVariableCaseSensitive(name);
    out->word = entry ? entry->value.word : kUndefinedWord;
    if (out->tag() == kTagObject || out->tag() == kTagNamedValue)
        out->word = out->innerWord(); // The slot's reference goes away with the delete below.
    deleteVariable(name);
    if (kind == kKindArray)
        setLength(length - 1, false);
    return true;
}

void ScriptObject::moveElement(int32_t from, int32_t to)
{
    CorePlayer* corePlayer = player();
    ScriptVariable* source = findVariableCaseSensitive(corePlayer->intToName(from).getStringRep());
    RCScriptAtom value;
    if (source)
        value.set(source->value);
    foundation::StringRep16* toName = corePlayer->intToName(to).getStringRep();
    deleteVariable(toName);
    setVariable(toName, value, 0);
}

void ScriptObject::shiftElements(int32_t n)
{
    if (!player() || !player()->canAccessObject(this, false) || n == 0)
        return;
    int32_t length = getLength();
    if (length <= 0)
        return;
    if (n > 0) {
        if (int64_t(length) + n > INT32_MAX)
            return;
        walkElementMoves(ElementMoves::plan(0, 0, n, length, presentLength()));
        for (int32_t i = 0; i < n; ++i)
            setElement(i, ScriptAtom());
        if (kind == kKindArray)
            setLength(length + n, false);
        return;
    }
    int32_t count = -n < length ? -n : length;
    walkElementMoves(ElementMoves::plan(0, count, 0, length, presentLength()));
    if (kind == kKindArray)
        setLength(length - count, false);
}

void ScriptObject::readElements(int32_t begin, int32_t end, std::vector<ScriptAtom>& out)
{
    int32_t length = getLength();
    if (end > begin)
        out.reserve(out.size() + size_t(end - begin));
    if (m_usesElementVector) {
        for (int32_t i = begin; i < end; ++i) {
            const ScriptVariable* slot = i >= 0 && i < length && uint32_t(i) < m_elementSlots ? slotAt(uint32_t(i)) : nullptr;
            out.push_back(slot && slot->isLive() ? static_cast<const ScriptAtom&>(slot->value) : ScriptAtom());
        }
        return;
    }
    for (int32_t i = begin; i < end; ++i) {
        ScriptVariable* entry = i >= 0 && i < length ? findVariableCaseSensitive(player()->intToName(i).getStringRep()) : nullptr;
        out.push_back(entry ? static_cast<const ScriptAtom&>(entry->value) : ScriptAtom());
    }
}

bool ScriptObject::storesRunNoScript()
{
    CorePlayer* corePlayer = player();
    if (!corePlayer || m_cleared || kind != kKindArray || isActivation || (flags & 1) || getTimeline()
        || corePlayer->terminating() || !corePlayer->canAccessObject(this, true) || !corePlayer->canAccessObject(this, false))
        return false;
    // An inherited setter of an index name would take a store that finds no own entry.
    ScriptObject* prototype = getPrototype();
    for (int depth = 0; prototype; ++depth, prototype = prototype->getPrototype()) {
        if (depth >= kMaxPrototypeDepth || (prototype->flags & 1))
            return false;
    }
    return true;
}

ElementMoves ElementMoves::plan(int32_t start, int32_t count, int32_t inserted, int32_t length, int32_t present)
{
    ElementMoves moves;
    moves.start = start;
    moves.inserted = inserted;
    moves.delta = inserted - count;
    moves.newLength = length + moves.delta;
    moves.sourceBegin = start + count;
    moves.sourceEnd = moves.delta ? std::max(present, moves.sourceBegin) : moves.sourceBegin;
    moves.vacatedBegin = std::max(moves.sourceEnd + moves.delta, start + inserted);
    moves.vacatedEnd = std::min(moves.sourceEnd, moves.newLength);
    return moves;
}

void ScriptObject::walkElementMoves(const ElementMoves& moves)
{
    if (moves.delta < 0) {
        for (int32_t j = moves.sourceBegin; j < moves.sourceEnd; ++j)
            moveElement(j, j + moves.delta);
    } else if (moves.delta > 0) {
        for (int32_t j = moves.sourceEnd - 1; j >= moves.sourceBegin; --j)
            moveElement(j, j + moves.delta);
    }
    deleteElementRange(moves.vacatedBegin, moves.vacatedEnd);
}

bool ScriptObject::replaceElements(int32_t start, int32_t count, const ScriptAtom* items, int32_t inserted)
{
    if (!storesRunNoScript() || !findLength())
        return false;
    int32_t length = getLength();
    if (length < 0 || start < 0 || count < 0 || inserted < 0 || start > length || count > length - start)
        return false;
    if (int64_t(length) + inserted - count > INT32_MAX || int64_t(start) + inserted > INT32_MAX)
        return false;
    ElementMoves moves = ElementMoves::plan(start, count, inserted, length, presentLength());
    // Every index from start to the end of the moves is stored again or deleted; without moves only the
    // inserted indexes are stored.
    int32_t spanEnd = std::max({ moves.sourceEnd, moves.sourceEnd + moves.delta, start + inserted });
    if (m_usesElementVector) {
        if (spliceAtGap(moves, items))
            return true;
        settleElements();
        if (!elementsAreMovable(start, spanEnd))
            return false;
        int32_t storedEnd = std::max(moves.sourceEnd + moves.delta, start + inserted);
        if (storedEnd <= 0 || storedEnd <= int32_t(m_elementSlots) || reserveElement(uint32_t(storedEnd - 1))) {
            replaceVectorElements(moves, items);
            return true;
        }
        // The elements moved into the table: the table's way follows.
    }
    return replaceTableElements(moves, spanEnd, items);
}

bool ScriptObject::elementsAreMovable(int32_t begin, int32_t end)
{
    uint64_t stores = s_unmovableFlagStores.load(std::memory_order_relaxed);
    if (m_movableElementsStamp == stores)
        return true;
    // The whole vector is looked at once: found clean, it needs no look until a flag is stored again.
    bool clean = true;
    for (uint32_t i = 0; i < m_elementSlots && clean; ++i)
        clean = !isUnmovable(m_elements[i]);
    if (clean) {
        m_movableElementsStamp = stores;
        return true;
    }
    for (int32_t i = begin; i < std::min<int64_t>(end, m_elementSlots); ++i) {
        if (isUnmovable(m_elements[i]))
            return false;
    }
    return true;
}

void ScriptObject::replaceVectorElements(const ElementMoves& moves, const ScriptAtom* items)
{
    CorePlayer* corePlayer = player();
    uint32_t stores = uint32_t(moves.sourceEnd - moves.sourceBegin) + uint32_t(moves.inserted);
    m_elementsMayHoldReferences = true;
    if (uint64_t(m_nextSequence) + stores >= UINT32_MAX)
        renumberSequences();
    // Each store makes a plain entry with the next sequence, as the element walk's delete and store do.
    auto store = [&](int32_t index) -> ScriptVariable& {
        ScriptVariable& slot = m_elements[index];
        makePlain(slot, slot.isLive() ? slot.getName() : corePlayer->intToName(index).getStringRep());
        slot.sequence = m_nextSequence++;
        return slot;
    };
    // A moved value passes its reference on: the source keeps an undefined value until it is stored
    // again or let go of below.
    auto move = [&](int32_t target) {
        // A source past the slots is a hole (the last element present may be a table name such as "07").
        uint32_t from = static_cast<uint32_t>(target - moves.delta);
        uint64_t word = from < m_elementSlots && m_elements[from].isLive() ? m_elements[from].value.takeWord() : kUndefinedWord;
        ScriptVariable& slot = m_elements[target];
        uint64_t old = slot.value.word;
        slot.value.word = word;
        // Most targets held a value that moved on already (undefined) or a number: only counted words
        // need the call.
        if (isCountedWord(old))
            dropAtomReference(old);
        // A live plain slot already carries its index's name: only its sequence changes.
        if (slot.nameWord & 7 || !slot.nameWord)
            makePlain(slot, slot.isLive() ? slot.getName() : corePlayer->intToName(target).getStringRep());
        slot.sequence = m_nextSequence++;
    };
    if (moves.delta < 0) {
        for (int32_t target = moves.sourceBegin + moves.delta; target < moves.sourceEnd + moves.delta; ++target)
            move(target);
    } else if (moves.delta > 0) {
        for (int32_t target = moves.sourceEnd + moves.delta - 1; target >= moves.sourceBegin + moves.delta; --target)
            move(target);
    }
    for (int32_t i = 0; i < moves.inserted; ++i)
        store(moves.start + i).value.set(items[i]);
    for (int32_t i = moves.vacatedBegin; i < std::min<int64_t>(moves.sourceEnd, m_elementSlots); ++i)
        m_elements[i].release();
    trimElementSlots();
    setLength(moves.newLength, false);
}

bool ScriptObject::replaceTableElements(const ElementMoves& moves, int32_t spanEnd, const ScriptAtom* items)
{
    CorePlayer* corePlayer = player();
    int32_t start = moves.start;
    // Past the last element of the table and the last store nothing is replaced.
    int32_t highest = 0;
    uint32_t element = 0;
    for (uint32_t i = 0; i < m_used; ++i) {
        foundation::StringRep16* name = m_table[i].getName();
        if (name && elementIndexOf(name, &element) && element < uint32_t(INT32_MAX))
            highest = std::max(highest, int32_t(element) + 1);
    }
    int32_t end = std::max(std::min(spanEnd, std::max(highest, moves.sourceEnd + moves.delta)), start + moves.inserted);
    end = std::max(end, start);
    if (uint32_t(end - start) > kMaxTableEntries)
        return false;
    uint32_t span = static_cast<uint32_t>(end - start);
    constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
    std::vector<uint32_t> slots(span, kNoSlot);
    // The element names found in the table: a store to an index that had an element reuses its name
    // instead of interning the index's text again.
    std::vector<foundation::StringRep16*> names(span, nullptr);
    auto spanPosition = [&](foundation::StringRep16* name) -> int64_t {
        const int32_t* index = name->numericValue();
        if (!index || *index < start || *index >= end || !isElementName(name))
            return -1;
        return *index - start;
    };
    uint32_t live = 0;
    uint32_t replaced = 0;
    for (uint32_t i = 0; i < m_used; ++i) {
        foundation::StringRep16* name = m_table[i].getName();
        if (!name)
            continue;
        ++live;
        int64_t position = spanPosition(name);
        if (position < 0)
            continue;
        if (m_table[i].getFlags() & (kVarDontDelete | kVarHasProperty))
            return false;
        slots[position] = i;
        names[position] = name;
        ++replaced;
    }

    uint32_t stored = uint32_t(moves.sourceEnd - moves.sourceBegin) + uint32_t(moves.inserted);
    if (uint64_t(m_nextSequence) + stored >= UINT32_MAX)
        renumberSequences();
    uint32_t total = live - replaced + stored;
    uint32_t capacity = m_capacity;
    while (uint64_t(total) * 4 >= uint64_t(capacity) * 3)
        capacity *= 2;
    ScriptVariable* table = allocateTable(capacity);
    uint32_t next = 0;
    for (uint32_t i = 0; i < m_used; ++i) {
        foundation::StringRep16* name = m_table[i].getName();
        if (!name)
            continue;
        int64_t position = spanPosition(name);
        if (position >= 0 && slots[position] == i)
            continue;
        table[next++].takeFrom(m_table[i]);
    }
    // The stores come in the order the element walk makes them, each appending a new plain entry:
    // the moved elements (from the far end when they move up), then the inserted values.
    auto store = [&](int32_t index, const ScriptAtom& value) {
        foundation::StringRep16* name = names[static_cast<uint32_t>(index - start)];
        ScriptVariable& entry = table[next++];
        entry.nameWord = reinterpret_cast<uintptr_t>(name ? name : corePlayer->intToName(index).getStringRep());
        entry.sequence = m_nextSequence++;
        entry.value.set(value);
    };
    auto movedValue = [&](int32_t target) {
        // A source past the last element name is a hole (the last element present may be a name such
        // as "07").
        uint32_t position = static_cast<uint32_t>(target - moves.delta - start);
        if (position >= span)
            return ScriptAtom();
        uint32_t slot = slots[position];
        return slot == kNoSlot ? ScriptAtom() : static_cast<const ScriptAtom&>(m_table[slot].value);
    };
    int32_t moveBegin = moves.sourceBegin + moves.delta;
    int32_t moveEnd = moves.sourceEnd + moves.delta;
    if (moves.delta < 0) {
        for (int32_t target = moveBegin; target < moveEnd; ++target)
            store(target, movedValue(target));
    } else if (moves.delta > 0) {
        for (int32_t target = moveEnd - 1; target >= moveBegin; --target)
            store(target, movedValue(target));
    }
    for (int32_t i = 0; i < moves.inserted; ++i)
        store(start + i, items[i]);

    // The replaced entries release their values only now: a moved value is counted by its new entry
    // first.
    freeTable(m_table, m_capacity);
    m_table = table;
    m_capacity = capacity;
    m_used = next;
    m_lastHit = m_table;
    if (!m_index && m_used >= 9)
        m_index = new ScriptVariableIndex(16);
    if (m_index)
        rebuildIndex();
    setLength(moves.newLength, false);
    return true;
}

ScriptObject* ScriptObject::getPrototype()
{
    if (!player())
        return m_prototype;
    bool sensitive = rootRule() == CaseRule::Sensitive;
    if (sensitive && m_protoAbsentAt == m_tableEntriesMade)
        return nullptr;
    ScriptVariable* entry = lookupCachedEntry(player()->protoName(), m_protoSlot);
    if (!entry) {
        // A refused access is no answer about the table.
        if (sensitive && player()->canAccessObject(this, true))
            m_protoAbsentAt = m_tableEntriesMade;
        return nullptr;
    }
    ScriptObject* prototype = entry->value.getObject();
    if (!prototype)
        return nullptr;
    uint32_t entryFlags = entry->getFlags();
    if (!(entryFlags & 0x7480))
        return prototype;
    int version = player()->calcContentVersion();
    bool visible = version >= 10 || (version == 6 && !(entryFlags & kVarVersion7))
        || (version == 7 && !(entryFlags & kVarVersion8)) || (version == 8 && !(entryFlags & kVarVersion9))
        || (version == 9 && !(entryFlags & kVarVersion10));
    return visible ? prototype : nullptr;
}

ScriptAtom ScriptObject::findName(const ScriptAtom& value)
{
    ScriptVariableIterator walk(this, ScriptVariableIterator::Direction::Forward);
    while (ScriptVariable* entry = walk.next()) {
        if (entry->value.innerWord() == value.innerWord()) {
            ScriptAtom name;
            name.initName(entry->getName());
            return name;
        }
    }
    return ScriptAtom();
}

bool ScriptObject::canAttachNativeData() const
{
    return kind == kKindObject && !(m_extension && (m_extension->nativeData || m_extension->finalizer))
        && !getTimeline();
}

void ScriptObject::clear()
{
    if (m_cleared)
        return;
    m_cleared = true;
    if (m_extension && m_extension->finalizer) {
        NativeFinalizer finalizer = m_extension->finalizer;
        finalizer(this, m_extension->nativeData);
        m_extension->finalizer = nullptr;
    }
    if (m_extension) {
        if (m_extension->handle)
            m_extension->handle->detachReferent();
        if (m_extension->secondHandle)
            m_extension->secondHandle->detachReferent();
        grumel::systemFree(m_extension->nativeString);
        delete m_extension->propertyTable;
        delete m_extension;
        m_extension = nullptr;
    }
    isActivation = 0;
    freeTable(m_table, m_capacity);
    dropElementVector();
    m_table = nullptr;
    m_lastHit = nullptr;
    m_used = 0;
    m_capacity = 0;
    delete m_index;
    m_index = nullptr;
    flags = 0;
    kind = 0;
    eventMask = 0;
}

ScriptObjectExtension* ScriptObject::ensureExtension()
{
    if (!m_extension)
        m_extension = new ScriptObjectExtension();
    return m_extension;
}

void ScriptObject::setNativeFunction(NativeFunction function)
{
    if ((m_extension ? m_extension->nativeFunction : nullptr) == function)
        return;
    ensureExtension()->nativeFunction = function;
}

void ScriptObject::setNativeData(void* data)
{
    if (nativeData() == data)
        return;
    ensureExtension()->nativeData = data;
}

void ScriptObject::setNativeDataFinalizer(NativeFinalizer finalizer)
{
    if ((m_extension ? m_extension->finalizer : nullptr) == finalizer)
        return;
    ensureExtension()->finalizer = finalizer;
}

ScriptObjectHandle* ScriptObject::getHandle()
{
    if (m_extension && m_extension->handle)
        return m_extension->handle;
    ScriptObjectHandle* handle = player()->newHandle(this);
    ensureExtension()->handle = handle;
    return handle;
}

ScriptVariableIterator::ScriptVariableIterator(ScriptObject* object, Direction direction)
    : m_object(object)
{
    m_startTable = object->m_table;
    m_startElements = object->m_elements;
    m_startGrowths = object->m_elementGrowths;
    int64_t capacity = object->m_capacity;
    if (direction == Direction::Forward) {
        m_position = 0;
        m_end = capacity;
        m_step = 1;
    } else {
        m_position = capacity - 1;
        m_end = -1;
        m_step = -1;
    }
    for (uint32_t i = 0; i < object->m_elementSlots; ++i) {
        if (object->slotAt(i)->isLive())
            m_elements.push_back(ElementOrder { object->sequenceOf(i), i });
    }
    std::sort(m_elements.begin(), m_elements.end(), [direction](const ElementOrder& a, const ElementOrder& b) {
        return direction == Direction::Forward ? a.sequence < b.sequence : a.sequence > b.sequence;
    });
}

ScriptVariable* ScriptVariableIterator::nextTableEntry()
{
    while (m_position != m_end && !m_startTable[m_position].isLive())
        m_position += m_step;
    return m_position != m_end ? &m_startTable[m_position] : nullptr;
}

ScriptVariable* ScriptVariableIterator::nextElement()
{
    // An element deleted since the walk began is passed over, and so is one made again at its index.
    while (m_nextElement < m_elements.size()) {
        const ElementOrder& order = m_elements[m_nextElement];
        ScriptVariable* slot = order.index < m_object->m_elementSlots ? m_object->slotAt(order.index) : nullptr;
        if (slot && slot->isLive() && m_object->sequenceOf(order.index) == order.sequence) {
            CorePlayer* player = m_object->player();
            if (order.index >= m_object->m_staleFrom && player)
                slot->setName(player->indexName(int32_t(order.index)));
            m_object->m_elementsMayHoldReferences = true;
            return slot;
        }
        ++m_nextElement;
    }
    return nullptr;
}

ScriptVariable* ScriptVariableIterator::next()
{
    if (m_object->m_table != m_startTable || m_object->m_elements != m_startElements
        || m_object->m_elementGrowths != m_startGrowths)
        return nullptr;
    ScriptVariable* entry = nextTableEntry();
    ScriptVariable* element = nextElement();
    uint32_t sequence = element ? m_elements[m_nextElement].sequence : 0;
    bool takeElement = element && (!entry || (m_step > 0 ? sequence < entry->sequence : sequence > entry->sequence));
    if (takeElement) {
        ++m_nextElement;
        return element;
    }
    if (entry)
        m_position += m_step;
    return entry;
}

} // namespace legacy
