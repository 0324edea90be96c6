#include "legacy/core/ScriptObject.h"

#include "foundation/text/GlimtString16.h"
#include "gc/SystemAlloc.h"
#include "legacy/core/ClipObjects.h"
#include "legacy/core/CorePlayer.h"

#include <algorithm>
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
    return lookupVariable(player()->lengthName());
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
    if (m_used == m_capacity)
        makeRoomForEntry();
    uint32_t slot = m_used;
    ScriptVariable& entry = m_table[slot];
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
    ObjectGuard guard(this);
    notifyWatch(record, inherited ? nullptr : entry, name, value, isNew);
    if (guard.died())
        return false;
    if (!record->busy && record->depth <= kMaxPropertyDepth && corePlayer->toScriptObject(record->setter))
        callSetter(record, *value);
    if (guard.died())
        return false;
    if (!inherited && m_table != oldTable) {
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
    if (m_index)
        m_index->remove(m_table, entryName, CaseRule::Sensitive);
    entry->release();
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
    for (uint32_t i = 0; i < m_used && end < length; ++i) {
        foundation::StringRep16* name = m_table[i].getName();
        const int32_t* index = name ? name->numericValue() : nullptr;
        if (index && *index >= end && *index < length)
            end = *index + 1;
    }
    return end;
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
    if (kind == kKindArray) {
        for (int32_t i = n < 0 ? 0 : n; i < old; ++i)
            deleteVariable(corePlayer->intToName(i).getStringRep());
    }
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

void ScriptObject::appendElements(const ScriptAtom* values, int32_t count)
{
    int32_t length = getLength();
    if (count <= 0)
        return;
    if (!storesRunNoScript() || !findLength() || length < 0 || int64_t(length) + count > INT32_MAX) {
        for (int32_t i = 0; i < count; ++i)
            pushElement(values[i], 0);
        return;
    }
    CorePlayer* corePlayer = player();
    for (int32_t i = 0; i < count; ++i) {
        foundation::StringRep16* name = corePlayer->intToName(length + i).getStringRep();
        // An entry the length left behind (one that could not be deleted) takes the store its own way.
        if (findVariableCaseSensitive(name)) {
            setVariable(name, values[i], 0);
            continue;
        }
        createEntry(name, 0)->value.set(values[i]);
    }
    setLength(length + count, false);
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
        for (int32_t k = length - 1; k >= 0; --k)
            moveElement(k, k + n);
        for (int32_t i = 0; i < n; ++i)
            setElement(i, ScriptAtom());
        if (kind == kKindArray)
            setLength(length + n, false);
        return;
    }
    if (-n < length) {
        for (int32_t j = 0; j < length + n; ++j)
            moveElement(j - n, j);
    }
    if (kind == kKindArray)
        setLength(length + n > 0 ? length + n : 0, false);
}

void ScriptObject::readElements(int32_t begin, int32_t end, std::vector<ScriptAtom>& out)
{
    int32_t length = getLength();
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

bool ScriptObject::replaceElements(int32_t start, int32_t count, const ScriptAtom* items, int32_t inserted)
{
    if (!storesRunNoScript() || !findLength())
        return false;
    CorePlayer* corePlayer = player();
    int32_t length = getLength();
    if (length < 0 || start < 0 || count < 0 || inserted < 0 || start > length || count > length - start)
        return false;
    int64_t newLength = int64_t(length) + inserted - count;
    int32_t delta = inserted - count;
    // Without a difference nothing moves and only the inserted indexes are stored; otherwise every
    // index from start on is stored again or, past the new length, deleted.
    int64_t end = delta ? std::max<int64_t>(length, newLength) : int64_t(start) + inserted;
    if (newLength > INT32_MAX || end - start > kMaxTableEntries)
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

    uint32_t stored = static_cast<uint32_t>(delta ? newLength - start : inserted);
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
        entry.value.set(value);
    };
    auto movedValue = [&](int32_t target) {
        uint32_t slot = slots[static_cast<uint32_t>(target - delta - start)];
        return slot == kNoSlot ? ScriptAtom() : static_cast<const ScriptAtom&>(m_table[slot].value);
    };
    int32_t moveBegin = start + inserted;
    int32_t moveEnd = static_cast<int32_t>(newLength);
    if (delta < 0) {
        for (int32_t target = moveBegin; target < moveEnd; ++target)
            store(target, movedValue(target));
    } else if (delta > 0) {
        for (int32_t target = moveEnd - 1; target >= moveBegin; --target)
            store(target, movedValue(target));
    }
    for (int32_t i = 0; i < inserted; ++i)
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
    setLength(static_cast<int32_t>(newLength), false);
    return true;
}

ScriptObject* ScriptObject::getPrototype()
{
    if (!player())
        return m_prototype;
    ScriptVariable* entry = lookupVariable(player()->protoName());
    if (!entry)
        return nullptr;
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
    for (uint32_t i = 0; i < m_used; ++i) {
        if (m_table[i].isLive() && m_table[i].value.innerWord() == value.innerWord()) {
            ScriptAtom name;
            name.initName(m_table[i].getName());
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
}

ScriptVariable* ScriptVariableIterator::next()
{
    while (m_position != m_end) {
        if (m_object->m_table != m_startTable)
            return nullptr;
        ScriptVariable* entry = &m_startTable[m_position];
        m_position += m_step;
        if (entry->isLive())
            return entry;
    }
    return nullptr;
}

} // namespace legacy
