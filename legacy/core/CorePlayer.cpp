/*
 * Keeps the names, values and heap objects of a legacy script player and carries out its method
 * calls. Text becomes a name through an open-addressed intern table, so that equal names can share
 * one body and be compared by pointer. New objects go into one heap list; a reap frees those that
 * nothing counts or holds, and the destructor empties and frees the rest. A call takes its
 * arguments from the operand stack, then runs a native function at once or activates a script
 * function. Network and capture services are built on first request or with their transport, and
 * the pump methods drive those that exist.
 */
#include "legacy/core/CorePlayer.h"

#include "foundation/text/LegacyText.h"
#include "gc/SystemAlloc.h"
#include "legacy/core/ActionContext.h"
#include "legacy/core/ClipObjects.h"
#include "shared/numbertext/NumberText.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/runtime/CaptureDevices.h"
#include "legacy/runtime/ExternalInterface.h"
#include "legacy/runtime/LocalConnection.h"
#include "legacy/runtime/NetConnection.h"
#include "legacy/runtime/RemoteSharedObject.h"
#include "legacy/runtime/URLLoadQueue.h"
#include "legacy/runtime/XMLSocket.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace legacy {

namespace {

// Has to be a power of two: positions in the table are taken with a mask of capacity - 1, and
// growth only doubles the capacity.
constexpr uint32_t kInitialInternCapacity = 1024;
// Doubling from 1024, the largest capacity that passes this bound is 268435456; the next doubling
// gives 536870912 and aborts.
constexpr uint32_t kMaxInternCapacity = 536870911;
constexpr uint32_t kInitialIntNameCache = 100;
constexpr int32_t kMaxCachedIntName = 999999;
constexpr uint32_t kMaxDeferredArguments = 500;

// A function of the legacy language: its calls queue the body instead of running it.
class ScriptFunctionObject : public ScriptObject {
public:
    explicit ScriptFunctionObject(CorePlayer* player)
        : ScriptObject(player, 4)
    {
    }
    bool isFunction() const override { return true; }

    ScriptFunctionDefinition definition;
};

// The position in this table is the event's index, so entries must not be moved. The empty string
// at index 17 holds a place without a name and keeps onConstruct at 18; both lookups skip it.
const char* const kClipEventNames[] = { "onLoad", "onEnterFrame", "onUnload", "onMouseMove", "onMouseDown",
    "onMouseUp", "onKeyDown", "onKeyUp", "onData", "onInitialize", "onPress", "onRelease", "onReleaseOutside",
    "onRollOver", "onRollOut", "onDragOver", "onDragOut", "", "onConstruct", "onChanged", "onScroller",
    "onLoadStart", "onLoadComplete", "onLoadError", "onLoadProgress", "onLoadInit" };

// A decimal integer name: optional white space and sign, then only decimal digits.
bool strictDecimal(const uint16_t* units, int32_t count, int32_t* out)
{
    // The limit keeps 64 characters and the terminator inside the 66-byte buffer. Longer text is
    // simply not treated as an integer.
    if (count > 64)
        return false;
    char text[66];
    for (int32_t i = 0; i < count; ++i) {
        // A zero unit would end the C string early, so that "12", a zero unit and "x" would pass
        // as 12. Units above 127 would be changed by the narrowing to char.
        if (units[i] > 127 || !units[i])
            return false;
        text[i] = static_cast<char>(units[i]);
    }
    text[count] = 0;
    return parseIntRadix(text, out, 10, true);
}

// Releases everything a heap object holds, leaving it to be freed.
void emptyHeapObject(CountedObject* object)
{
    if (auto* scriptObject = dynamic_cast<ScriptObject*>(object)) {
        scriptObject->clear();
        scriptObject->releaseReferences();
    } else if (auto* named = dynamic_cast<ScriptNamedValue*>(object)) {
        named->value.set(ScriptAtom());
        named->name.set(ScriptAtom());
    }
}

} // namespace

CorePlayer::CorePlayer()
{
    rebuildInternTable(kInitialInternCapacity);
    m_intNameCacheSize = kInitialIntNameCache;
    m_intNameCache = static_cast<foundation::StringRep16**>(
        grumel::systemAlloc(sizeof(foundation::StringRep16*) * m_intNameCacheSize, grumel::kSystemAllocZero));
}

CorePlayer::~CorePlayer()
{
    // Callbacks, queued contexts and captured scopes hold objects: they go while every object is still
    // whole.
    m_externalInterface.reset();
    m_urlQueue.reset();
    m_xmlSockets.reset();
    m_netConnections.reset();
    setLocalConnectionHost(nullptr);
    m_actionQueue.clear();
    for (CountedObject* object : m_heapObjects) {
        if (auto* function = dynamic_cast<ScriptFunctionObject*>(object))
            function->definition.scope.reset();
    }
    // Everything is emptied before anything is freed, so that no release reaches a freed object.
    for (CountedObject* object : m_heapObjects)
        emptyHeapObject(object);
    for (CountedObject* object : m_heapObjects)
        delete object;
    // Handles are separate from the heap list and are freed after the objects they were made for.
    for (ScriptObjectHandle* handle : m_handles)
        delete handle;
    for (double* boxed : m_boxedDoubles)
        delete boxed;
    // Bodies live inside blocks that are also listed in m_blocks, so only their destructors run
    // here. The memory is released once, by the loop below.
    for (foundation::StringRep16* body : m_bodies)
        body->~StringRep16();
    for (void* block : m_blocks)
        grumel::systemFree(block);
    grumel::systemFree(m_internSlots);
    grumel::systemFree(m_intNameCache);
}

// Most accesses are of the running code's own objects: the numbers compare before anything is
// asked of the player. Nothing to protect comes with a null object.
bool CorePlayer::canAccessObject(ScriptObject* object, bool) const
{
    if (!object)
        return true;
    int current = currentSecurityDomain();
    return object->securityDomain == current || securityDomainMayAccess(current, object->securityDomain);
}

// Saves the current domain before switching to the object's own. With a null object the current
// domain stays in force.
SecurityContextScopeForObject::SecurityContextScopeForObject(CorePlayer& player, const ScriptObject* object)
    : m_player(player)
    , m_saved(player.currentSecurityDomain())
{
    if (object)
        player.setCurrentSecurityDomain(object->securityDomain);
}

ScriptThread* CorePlayer::levelTimeline(int32_t level) const
{
    for (const auto& entry : m_levels) {
        if (entry.first == level)
            return entry.second;
    }
    return nullptr;
}

// Gives the timelines in the order in which their levels were first set, not by level number.
// Levels whose timeline was set to null are left out.
std::vector<ScriptThread*> CorePlayer::levelTimelines() const
{
    std::vector<ScriptThread*> timelines;
    for (const auto& entry : m_levels) {
        if (entry.second)
            timelines.push_back(entry.second);
    }
    return timelines;
}

// Keeps one entry for each level number. Setting null keeps the entry with no timeline, which
// levelTimeline reports just like a level that was never set.
void CorePlayer::setLevel(int32_t level, ScriptThread* timeline)
{
    for (auto& entry : m_levels) {
        if (entry.first == level) {
            entry.second = timeline;
            return;
        }
    }
    m_levels.emplace_back(level, timeline);
}

// Returns zeroed memory that the caller must construct a StringRep16 in: the block is listed as a
// body straight away, and the player's destructor runs the body's destructor on it.
void* CorePlayer::allocateBody(size_t size)
{
    void* block = grumel::systemAlloc(size, grumel::kSystemAllocZero);
    m_blocks.push_back(block);
    m_bodies.push_back(static_cast<foundation::StringRep16*>(block));
    return block;
}

// The units are not zeroed, so the caller has to fill them. The block belongs to the player and is
// freed in its destructor, so callers must not free it.
uint16_t* CorePlayer::allocateUnits(size_t count)
{
    void* block = grumel::systemAlloc(count * sizeof(uint16_t));
    m_blocks.push_back(block);
    return static_cast<uint16_t*>(block);
}

foundation::StringRep16* CorePlayer::emptyBody()
{
    if (!m_emptyBody)
        m_emptyBody = foundation::StringRep16::create(this, nullptr, 0, false);
    return m_emptyBody;
}

// The body passed in is only read. The result is the body held by the intern table, which may be a
// different one with the same text.
foundation::StringRep16* CorePlayer::internName(foundation::StringRep16* body)
{
    return internRep(body).getStringRep();
}

// Intern table.

void CorePlayer::rebuildInternTable(uint32_t capacity)
{
    if (capacity > kMaxInternCapacity)
        std::abort(); // More names than the runtime's size bound allows.
    uint64_t* old = m_internSlots;
    uint32_t oldCapacity = m_internCapacity;
    m_internSlots = static_cast<uint64_t*>(grumel::systemAlloc(sizeof(uint64_t) * capacity, grumel::kSystemAllocZero));
    m_internCapacity = capacity;
    m_internDeleted = 0;
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        // A slot is 0 when free and 1 when deleted; a larger value is a body pointer whose low
        // three bits carry those of the name's first unit.
        if (old[i] <= 1)
            continue;
        auto* rep = reinterpret_cast<foundation::StringRep16*>(old[i] & ~uint64_t(7));
        // Hashes are not stored, so each one is worked out again from the text. The probe steps
        // must match those of findInternSlot, or moved names would no longer be found.
        int32_t hash = nameHash(rep->getBuffer(), rep->length());
        uint32_t position = static_cast<uint32_t>(hash) & (capacity - 1);
        for (uint32_t step = 7; m_internSlots[position]; ++step)
            position = (position + step) & (capacity - 1);
        m_internSlots[position] = old[i];
    }
    grumel::systemFree(old);
}

// Returns the slot of a matching name, or else the slot where it should be entered: the first
// deleted one on the probe path if there was one, otherwise the free one that ended the search.
// The pointer holds only until the next rebuild.
uint64_t* CorePlayer::findInternSlot(const uint16_t* units, int32_t count, int32_t hash)
{
    // Rebuilds once the table would be more than four fifths full, counting deleted slots. At
    // capacity 1024 that happens with 819 slots used, as 819 * 5 + 5 = 4100 exceeds 4096. The
    // capacity doubles only if more than half of it is live names; otherwise a rebuild at the same
    // size clears out enough deleted marks.
    if (uint64_t(m_internCapacity) * 4 < (uint64_t(m_internLive) + m_internDeleted) * 5 + 5)
        rebuildInternTable(m_internCapacity < uint64_t(m_internLive) * 2 ? m_internCapacity * 2 : m_internCapacity);
    uint32_t mask = m_internCapacity - 1;
    uint32_t position = static_cast<uint32_t>(hash) & mask;
    // Bodies must be aligned to 8 bytes for these bits to be free. Comparing them first rejects
    // most other names without reading their bodies.
    uint64_t lowBits = count ? (units[0] & 7) : 0;
    bool legacy = calcContentVersion() < 6;
    uint64_t* firstDeleted = nullptr;
    // The step grows by one each time, giving offsets 0, 7, 15, 24 and so on. In a table whose
    // size is a power of two this reaches every slot in the end, and the load limit above
    // guarantees a free one, so the loop ends.
    for (uint32_t step = 7;; ++step) {
        uint64_t& slot = m_internSlots[position];
        if (slot == 0)
            return firstDeleted ? firstDeleted : &slot;
        if (slot == 1) {
            if (!firstDeleted)
                firstDeleted = &slot;
        } else if ((slot & 7) == lowBits) {
            auto* rep = reinterpret_cast<foundation::StringRep16*>(slot & ~uint64_t(7));
            if (!count && !rep->length())
                return &slot;
            // Equal units are enough when the encoding flag matches that of the running content.
            // When the flags differ, compareChars decides whether the text is the same.
            if (rep->length() == count && !std::memcmp(rep->getBuffer(), units, sizeof(uint16_t) * count)
                && (rep->isLegacyEncoding() == legacy || !rep->compareChars(units, legacy)))
                return &slot;
        }
        position = (position + step) & mask;
    }
}

ScriptAtom CorePlayer::internRep(foundation::StringRep16* rep)
{
    return internUnits(rep->getBuffer(), rep->length());
}

// Looks the text up first and makes a body only when no match is found. The units are read and not
// kept as the key, so a caller may pass a temporary buffer.
ScriptAtom CorePlayer::internUnits(const uint16_t* units, int32_t count)
{
    ScriptAtom atom;
    int32_t hash = nameHash(units, count);
    uint64_t* slot = findInternSlot(units, count, hash);
    if (*slot > 1) {
        atom.initName(reinterpret_cast<foundation::StringRep16*>(*slot & ~uint64_t(7)));
        return atom;
    }
    foundation::StringRep16* rep = count ? foundation::StringRep16::create(this, units, static_cast<uint32_t>(count), calcContentVersion() < 6)
                             : emptyBody();
    // Reusing a deleted slot moves it from the deleted count to the live count, so the load seen
    // by findInternSlot does not change.
    if (*slot == 1)
        --m_internDeleted;
    *slot = reinterpret_cast<uint64_t>(rep) | (count ? (units[0] & 7) : 0);
    ++m_internLive;
    // Done once when the name is made, so later uses of a name such as "42" as an index need not
    // parse its text again.
    attachIntegerValue(rep);
    // Interning the lower-case form may rebuild the table; the slot pointer is not used past here.
    rep->getLowerCase();
    atom.initName(rep);
    return atom;
}

void CorePlayer::attachIntegerValue(foundation::StringRep16* rep)
{
    int32_t value = 0;
    if (!strictDecimal(rep->getBuffer(), rep->length(), &value))
        return;
    auto* stored = static_cast<int32_t*>(grumel::systemAlloc(sizeof(int32_t)));
    *stored = value;
    rep->setNumericValue(stored);
}

ScriptAtom CorePlayer::internForVersion(const char* text, int version)
{
    if (!text || !*text)
        return internUnits(nullptr, 0);
    // The units are looked up without making a body: most names are interned already, and a
    // body made for each lookup would live as long as the player.
    uint16_t scratch[256];
    uint32_t count = 0;
    uint16_t* units = foundation::GlimtString16::unitsOfChars(text, version, scratch, 256, &count);
    ScriptAtom atom = internUnits(units, int32_t(count));
    if (units != scratch)
        grumel::systemFree(units);
    return atom;
}

// Small non-negative integers are answered from a cache of bodies indexed by value; negative ones
// are interned on each call.
ScriptAtom CorePlayer::intToName(int32_t i)
{
    auto internDecimal = [this](int32_t n) {
        char* text = intToStringRadix(n, 10);
        ScriptAtom name = internForVersion(text, 10);
        grumel::systemFree(text);
        return name;
    };
    if (i < 0)
        return internDecimal(i);
    uint32_t index = static_cast<uint32_t>(i);
    // The cache grows by a quarter at a time, and only when that is enough for the index. From 100
    // entries, 110 grows it to 125, while 130 is interned directly and leaves it as it is. One
    // large index therefore does not allocate a large cache.
    if (index >= m_intNameCacheSize) {
        uint32_t grown = m_intNameCacheSize * 5 / 4;
        if (i > kMaxCachedIntName || index >= grown)
            return internDecimal(i);
        auto* cache = static_cast<foundation::StringRep16**>(grumel::systemAlloc(sizeof(foundation::StringRep16*) * grown, grumel::kSystemAllocZero));
        std::memcpy(cache, m_intNameCache, sizeof(foundation::StringRep16*) * m_intNameCacheSize);
        grumel::systemFree(m_intNameCache);
        m_intNameCache = cache;
        m_intNameCacheSize = grown;
    }
    // Null marks an entry not yet filled, which is why the cache is allocated zeroed both at the
    // start and when it grows.
    if (!m_intNameCache[index])
        m_intNameCache[index] = internDecimal(i).getStringRep();
    ScriptAtom name;
    name.initName(m_intNameCache[index]);
    return name;
}

foundation::StringRep16* CorePlayer::lengthName()
{
    if (!m_lengthName)
        m_lengthName = intern("length").getStringRep();
    return m_lengthName;
}

foundation::StringRep16* CorePlayer::protoName()
{
    if (!m_protoName)
        m_protoName = intern("__proto__").getStringRep();
    return m_protoName;
}

ScriptAtom CorePlayer::numberToName(double x)
{
    char* text = numberToString(x);
    ScriptAtom name = internForVersion(text, 10);
    grumel::systemFree(text);
    return name;
}

// Integers and doubles take separate paths so that small integers can use the cache. Undefined
// depends on the root content version: the text "undefined" from version 7, the empty name before
// it.
ScriptAtom CorePlayer::toName(const ScriptAtom& value)
{
    switch (value.getType()) {
    case kTypeInteger:
        return intToName(static_cast<int32_t>(value.getNumber()));
    case kTypeDouble:
        return numberToName(value.getNumber());
    case kTypeUndefined:
        return intern(rootContentVersion() >= 7 ? "undefined" : "");
    case kTypeString:
        return internRep(value.getStringRep());
    case kTypeName: {
        ScriptAtom name;
        // The value is a name already, so its word is taken over without a lookup.
        name.word = value.innerWord();
        return name;
    }
    case kTypeNull:
        return intern("null");
    case kTypeBoolean:
        return intern(value.isTrue() ? "true" : "false");
    default: {
        char* text = toCString(value);
        ScriptAtom name = intern(text);
        grumel::systemFree(text);
        return name;
    }
    }
}

const char* CorePlayer::clipEventName(int32_t index)
{
    constexpr int32_t count = static_cast<int32_t>(sizeof kClipEventNames / sizeof kClipEventNames[0]);
    if (index < 0 || index >= count || !*kClipEventNames[index])
        return nullptr;
    return kClipEventNames[index];
}

// Ignores case by comparing lower-case bodies, so "ONLOAD" gives 0. Comparing pointers works
// because lower-case forms are interned too. A null, very short or unknown name gives -1.
int32_t CorePlayer::clipEventNameIndex(foundation::StringRep16* name)
{
    if (!name || name->length() < 3)
        return -1;
    foundation::StringRep16* lower = name->getLowerCase();
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof kClipEventNames / sizeof kClipEventNames[0]); ++i) {
        if (!*kClipEventNames[i])
            continue;
        if (intern(kClipEventNames[i]).getStringRep()->getLowerCase() == lower)
            return i;
    }
    return -1;
}

// Values and objects.

ScriptAtom CorePlayer::newNumberAtom(double x)
{
    ScriptAtom atom;
    // The range is checked before the cast because converting a double outside int32_t is
    // undefined. NaN fails both comparisons and ends up boxed.
    if (x >= -2147483648.0 && x < 2147483648.0) {
        int32_t truncated = static_cast<int32_t>(x);
        if (static_cast<double>(truncated) == x && truncated >= kMinAtomInteger && truncated <= kMaxAtomInteger) {
            atom.word = static_cast<uint64_t>(static_cast<int64_t>(truncated)) << 3;
            return atom;
        }
    }
    auto* boxed = new double(x);
    m_boxedDoubles.push_back(boxed);
    atom.word = reinterpret_cast<uint64_t>(boxed) | kTagDouble;
    return atom;
}

// heapSlot must equal the object's position in m_heapObjects, since freeHeapObject uses it to take
// the object out without a search.
void CorePlayer::adoptCounted(CountedObject* object, bool enterTable)
{
    object->heapSlot = static_cast<uint32_t>(m_heapObjects.size());
    m_heapObjects.push_back(object);
    if (enterTable)
        enterZeroCount(object);
}

void CorePlayer::adoptObject(ScriptObject* object)
{
    // A new object has no counted holder yet. From content version 9 it enters the zero-count
    // table at once, so one that is never stored can be reaped; for older content this call leaves
    // it out.
    adoptCounted(object, calcContentVersion() >= 9);
}

namespace {

// Whether a reap may free the object once nothing counts it. Clip objects belong to their timelines;
// native records hold objects with native data or a native function, and those of the other builtin
// kinds, by plain pointers.
bool reapable(CountedObject* object)
{
    auto* scriptObject = dynamic_cast<ScriptObject*>(object);
    if (!scriptObject)
        return true;
    if (scriptObject->kind != kKindObject && scriptObject->kind != kKindArray)
        return false;
    if (dynamic_cast<ScriptClipObject*>(scriptObject))
        return false;
    const ScriptObjectExtension* extension = scriptObject->extension();
    return !extension || (!extension->nativeData && !extension->nativeFunction && !extension->finalizer);
}

void pinWord(uint64_t word, bool pinned)
{
    uint64_t tag = word & 7;
    if ((tag == kTagObject || tag == kTagNamedValue) && (word & ~uint64_t(7)))
        reinterpret_cast<CountedObject*>(word & ~uint64_t(7))->pinned = pinned;
}

} // namespace

// Marks what the operand stacks and queued action blocks refer to, since an object with a zero
// count may still be in use there. The pin is a flag and not a count, so the clearing pass must
// see the same stacks and queue as the setting pass.
void CorePlayer::pinHeldValues(bool pinned)
{
    for (const GlimtScriptStack& stack : m_stacks) {
        for (uint32_t i = 0; i < stack.depth(); ++i)
            pinWord(stack.at(i).word, pinned);
    }
    for (const QueuedActionBlock& block : m_actionQueue) {
        if (block.function)
            block.function->pinned = pinned;
        pinWord(block.thisValue.word, pinned);
    }
}

void CorePlayer::freeHeapObject(CountedObject* object)
{
    // Emptying the object releases what it holds: those whose count drops to zero enter the table.
    emptyHeapObject(object);
    // The last object moves into the gap and takes over the slot number, so removal costs the same
    // at any heap size. When the object is itself the last, the assignments change nothing and
    // pop_back removes it.
    CountedObject* last = m_heapObjects.back();
    m_heapObjects[object->heapSlot] = last;
    last->heapSlot = object->heapSlot;
    m_heapObjects.pop_back();
    delete object;
}

// Frees uncounted objects and returns how many went. If A holds the only reference to B, freeing A
// drops B to zero, B enters the table and a later pass frees it, giving 2. Objects whose counts
// stay above zero, such as those that refer to each other, are not touched.
size_t CorePlayer::reapZeroCount()
{
    // Running contexts and native calls can hold objects in places the pins do not cover, so a
    // reap waits until none is active. m_reaping stops a nested reap from starting.
    if (m_reaping || m_nativeDepth > 0 || !m_contextStack.empty())
        return 0;
    m_reaping = true;
    pinHeldValues(true);
    size_t freed = 0;
    std::vector<CountedObject*> batch;
    std::vector<CountedObject*> kept;
    while (!m_zeroCount.empty()) {
        // Swapping first means that objects entered while others are freed go into m_zeroCount,
        // not into the vector being walked.
        batch.swap(m_zeroCount);
        for (CountedObject* object : batch) {
            if (object->refCount() != 0) {
                object->inZeroCountTable = false;
            } else if (!reapable(object)) {
                // It stays until teardown; a later drop to zero enters it again.
                object->inZeroCountTable = false;
            } else if (object->pinned) {
                // Its inZeroCountTable flag stays set, because it goes back into the table after
                // the loop. Putting it back at once would keep the loop running forever.
                kept.push_back(object);
            } else {
                object->inZeroCountTable = false;
                freeHeapObject(object);
                ++freed;
            }
        }
        batch.clear();
    }
    // A held object waits in the table for a reap after its holder let go of it.
    m_zeroCount.swap(kept);
    pinHeldValues(false);
    m_reaping = false;
    return freed;
}

// The object takes the security domain current at its creation. For native functions made through
// here, callMethod later switches to that domain while they run.
ScriptObject* CorePlayer::newScriptObject(uint32_t capacity)
{
    auto* object = new ScriptObject(this, capacity);
    object->securityDomain = currentSecurityDomain();
    adoptObject(object);
    return object;
}

ScriptObject* CorePlayer::newScriptArray(uint32_t capacity)
{
    ScriptObject* array = newScriptObject(capacity + 3);
    array->kind = kKindArray;
    array->useElementVector();
    array->setLength(0, true);
    applyGlobalClassByName(array, "Array", false);
    return array;
}

// The method id travels in the native data pointer, and callMethod turns it back into an integer
// for the callback. Having a native function also makes the object unreapable, so it lives until
// the player is destroyed.
ScriptObject* CorePlayer::newNativeFunction(void (*callback)(NativeCallInfo&), int64_t methodId)
{
    ScriptObject* function = newScriptObject(0);
    function->setNativeFunction(callback);
    function->setNativeData(reinterpret_cast<void*>(static_cast<intptr_t>(methodId)));
    return function;
}

ScriptObject* CorePlayer::newScriptFunction()
{
    auto* function = new ScriptFunctionObject(this);
    adoptObject(function);
    return function;
}

ScriptObject* CorePlayer::newScriptFunction(const ScriptFunctionDefinition& definition)
{
    auto* function = new ScriptFunctionObject(this);
    function->definition = definition;
    adoptObject(function);
    return function;
}

// Null when the object is not a script function. The pointer leads into the object itself, so it
// must not be used once that object is freed.
const ScriptFunctionDefinition* CorePlayer::functionDefinition(ScriptObject* object)
{
    auto* function = dynamic_cast<ScriptFunctionObject*>(object);
    return function ? &function->definition : nullptr;
}

ScriptNamedValue* CorePlayer::newNamedValue()
{
    auto* named = new ScriptNamedValue(this);
    adoptCounted(named, true);
    return named;
}

ScriptObjectHandle* CorePlayer::newHandle(ScriptObject* object)
{
    auto* handle = new ScriptObjectHandle(object);
    m_handles.push_back(handle);
    return handle;
}

// Calls.

bool CorePlayer::callMethodByName(ScriptObject* thisObject, const char* name, int32_t argc)
{
    return callMethod(thisObject, nullptr, intern(name), argc, false, nullptr);
}

// Runs the call and always leaves the stack without its arguments. With 5 values and argc 2 the
// base is 3: a native function leaves its result as the fourth value, which is popped and
// returned. If nothing lies above the base, the result is undefined.
ScriptAtom CorePlayer::callMethodForResult(ScriptObject* thisObject, const ScriptAtom& name, int32_t argc,
    bool construct, ScriptObject* function)
{
    GlimtScriptStack& stack = operandStack();
    uint32_t depthBefore = stack.depth() >= static_cast<uint32_t>(argc) ? stack.depth() - static_cast<uint32_t>(argc) : 0;
    // callMethod returns true when a script function was activated, and endScriptCall must then
    // close that call.
    if (callMethod(thisObject, nullptr, name, argc, construct, function))
        endScriptCall();
    // A method written in the legacy language is queued and pushes nothing; only what the call
    // pushed is its result, so the caller's values stay on the stack.
    ScriptAtom result = stack.depth() > depthBefore ? stack.pop() : ScriptAtom();
    stack.popMany(stack.depth() > depthBefore ? stack.depth() - depthBefore : 0);
    return result;
}

// Returns true only when a script function was activated. False covers a finished native call and
// a failed lookup, both of which replace the arguments with one result, and the two abort exits,
// which leave the stack as it was. An explicit function wins over a name; a name is looked up on
// thisObject, or else from the target timeline; without either, thisObject is itself the callee.
bool CorePlayer::callMethod(ScriptObject* thisObject, ScriptThread* target, const ScriptAtom& name, int32_t argc,
    bool construct, ScriptObject* function, CallKind)
{
    if (m_scriptAbort)
        return false;
    GlimtScriptStack& stack = operandStack();
    auto failCall = [&]() {
        stack.popMany(argc > 0 ? static_cast<uint32_t>(argc) : 0);
        stack.push(ScriptAtom());
        return false;
    };

    ScriptAtom functionAtom;
    ScriptAtom thisAtom;
    // How far up this object's prototype chain the method was found; a legacy method's super object
    // starts there.
    int prototypeSteps = 0;
    if (function) {
        functionAtom.initObject(function);
        thisAtom.initObject(thisObject);
    } else if (name.isNonEmptyName() && thisObject) {
        thisAtom.initObject(thisObject);
        ScriptObject* owner = nullptr;
        if (!getMember(thisObject, name.getStringRep(), &functionAtom, kMemberOwner, &owner))
            return failCall();
        // Counts the links from the object to the method's owner: 0 if the object holds the method
        // itself, 2 if its prototype's prototype does. The depth limit ends the walk when the
        // chain loops.
        for (ScriptObject* step = thisObject; owner && step && step != owner && prototypeSteps < kMaxPrototypeDepth;
             step = step->getPrototype())
            ++prototypeSteps;
    } else if (name.isNonEmptyName() && target) {
        ScriptObject* owner = nullptr;
        if (!getVariableByPath(timelineObject(target), name, &functionAtom, &owner))
            return failCall();
        thisAtom.initObject(owner);
    } else if (thisObject) {
        functionAtom.initObject(thisObject);
    }

    // Queued calls give their context up once queued, so only contexts that are really running and
    // native calls count towards the limit.
    if (static_cast<int32_t>(m_contextStack.size()) >= recursionLimit() || m_nativeDepth >= recursionLimit()) {
        sendDebuggerEvent(kDebuggerEventRecursion);
        // Makes further callMethod calls return at once, so the whole script unwinds instead of
        // going on past the failed call.
        m_scriptAbort = true;
        return false;
    }
    ScriptObject* callee = functionAtom.getObject();
    if (!callee)
        return failCall();

    // Constructing through a name makes the new object here and replaces the this value found
    // above. With an explicit function the caller's thisObject is used as the object under
    // construction.
    if (construct && !function) {
        ScriptObject* created = newScriptObject(0);
        ScriptAtom prototype;
        if (getMember(callee, intern("prototype").getStringRep(), &prototype))
            created->setVariable(intern("__proto__").getStringRep(), prototype, kVarDontEnum | kVarDontDelete);
        ScriptAtom constructor;
        constructor.initObject(callee);
        created->setVariable(intern("__constructor__").getStringRep(), constructor, 0x0081);
        if (calcContentVersion() < 7)
            created->setVariable(intern("constructor").getStringRep(), constructor, 0x0101);
        thisAtom.initObject(created);
    }

    uint32_t n = argc > 0 ? static_cast<uint32_t>(argc) : 0;
    // The caller may state more arguments than the stack holds; only those present are passed on.
    if (n > stack.depth())
        n = stack.depth();

    ScriptObjectExtension* ext = callee->extension();
    if (ext && ext->nativeFunction) {
        ScriptAtom local[kMaxDeferredArguments];
        ScriptAtom* args = n <= kMaxDeferredArguments ? local : new ScriptAtom[n];
        // args[0] is the value that was on top of the stack, so callers push their arguments last
        // to first.
        for (uint32_t i = 0; i < n; ++i)
            args[i] = stack.pop();
        NativeCallInfo call { this, nullptr, static_cast<int32_t>(n), args, construct, ScriptAtom(), thisAtom,
            static_cast<int64_t>(reinterpret_cast<intptr_t>(ext->nativeData)), 0, callee };
        // The arguments have left the stack and can no longer be pinned there. The raised depth
        // holds off reaping until the native function returns, and counts towards the recursion
        // limit.
        ++m_nativeDepth;
        {
            // A function runs in the security context it was made in.
            SecurityContextScopeForObject context(*this, callee);
            ext->nativeFunction(call);
        }
        --m_nativeDepth;
        // A constructor may replace the value it constructs (the Object constructor given an object).
        stack.push(construct ? call.thisValue : call.result);
        if (args != local)
            delete[] args;
        return false;
    }
    if (callee->isFunction()) {
        activateUserFunction(callee, function ? nullptr : thisObject, thisAtom, target, n, construct, prototypeSteps);
        return true;
    }
    // The callee is an object but not callable, so the arguments are dropped and undefined stands
    // as the result.
    stack.popMany(n);
    stack.push(ScriptAtom());
    return false;
}

void CorePlayer::setScriptTimerPaused(bool paused)
{
    if (paused == m_scriptTimerPaused)
        return;
    m_scriptTimerPaused = paused;
    pauseScriptTimeoutClock(paused);
}

// Waits may nest. Only the outermost one stops the clock, and each needs a matching
// endPlatformWait.
void CorePlayer::beginPlatformWait()
{
    if (m_platformWaits++ == 0)
        pauseScriptTimeoutClock(true);
}

void CorePlayer::endPlatformWait()
{
    // An end without a begin is ignored and cannot take the count below zero. After two begins the
    // first end leaves 1 and returns; the second goes on to restart the clocks.
    if (m_platformWaits == 0 || --m_platformWaits > 0)
        return;
    restartFrameClock();
    // A timer paused by the flag stays paused.
    if (!m_scriptTimerPaused)
        pauseScriptTimeoutClock(false);
}

void CorePlayer::showAlertFromAnyThread(const char* title, const char* text, int)
{
    platformAlert(title ? title : "", text ? text : "");
}

ExternalInterfaceState& CorePlayer::externalInterfaceState()
{
    if (!m_externalInterface)
        m_externalInterface = std::make_unique<ExternalInterfaceState>();
    return *m_externalInterface;
}

// Records the error and also reports it as uncaught. The name must not be null, since a
// std::string is built from it.
void CorePlayer::raiseNotImplemented(const char* name)
{
    constexpr int kNotImplementedError = 1001;
    m_raisedErrors.push_back(RaisedError { kNotImplementedError, name });
    std::string message = "Error #1001: not implemented: " + std::string(name) + "\n";
    reportUncaughtError(message.c_str());
}

// The state must not be zero, because the shifts would then give zero for good. From a state of 1
// the next state is 270369 and the result 135184; results range from 0 to 2147483647.
uint32_t CorePlayer::fastRandom()
{
    // A 32-bit xorshift generator; its top 31 bits are the result.
    uint32_t x = m_randomState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    m_randomState = x;
    return x >> 1;
}

// Makes the timeline's script object on first use and returns the same one afterwards. Its
// security domain comes from the timeline, not from the code that happens to ask.
ScriptObject* CorePlayer::timelineObject(ScriptThread* timeline)
{
    if (!timeline)
        return nullptr;
    if (!timeline->legacyObject) {
        auto* clip = new ScriptClipObject(timeline, this);
        clip->securityDomain = timelineSecurityDomain(timeline);
        adoptObject(clip);
        // Stored before the class is bound, so that asking for this timeline's object during the
        // binding finds it instead of making a second one.
        timeline->legacyObject = clip;
        if (m_bindsClipClasses && !m_buildingGlobal)
            bindClipClass(timeline);
    }
    return timeline->legacyObject;
}


bool CorePlayer::queueURLRequest(const URLLoadRequest& request)
{
    return m_urlQueue && m_urlQueue->enqueue(request);
}

void CorePlayer::setURLTransport(URLLoadTransport* transport)
{
    // The queue is built around one transport, so it goes before the transport changes. With a
    // null transport no queue is made, and requests and permission questions return false.
    m_urlQueue.reset();
    m_urlTransport = transport;
    if (transport)
        m_urlQueue = std::make_unique<URLLoadQueue>(*this, *transport);
}

bool CorePlayer::askURLPermission(ScriptObject& object, const std::string& url)
{
    if (!m_urlQueue)
        return false;
    m_urlQueue->askPermission(object, url);
    return true;
}

bool CorePlayer::runSecurityCommand(SecurityCommand command, const std::vector<std::string>& arguments)
{
    if (!m_urlTransport) {
        raiseNotImplemented("Security");
        return false;
    }
    return m_urlTransport->securityCommand(command, arguments);
}

void CorePlayer::processURLRequests()
{
    if (m_urlQueue)
        m_urlQueue->process();
}

void CorePlayer::urlFrameDone()
{
    if (m_urlQueue)
        m_urlQueue->frameDone();
}

void CorePlayer::setXMLSocketTransport(XMLSocketTransport* transport)
{
    // The next call of xmlSockets builds a new service; until then pumping does nothing.
    m_xmlSockets.reset();
    m_xmlSocketTransport = transport;
}

CaptureObjectList& CorePlayer::captureObjects()
{
    if (!m_captureObjects)
        m_captureObjects = std::make_unique<CaptureObjectList>();
    return *m_captureObjects;
}

NetConnectionList& CorePlayer::netConnections()
{
    if (!m_netConnections)
        m_netConnections = std::make_unique<NetConnectionList>();
    return *m_netConnections;
}

// Pumping never creates the lists, so content that uses neither feature costs two null checks
// here.
void CorePlayer::pumpNetConnections()
{
    if (m_netConnections)
        m_netConnections->pumpAll();
    if (m_remoteSharedObjects)
        m_remoteSharedObjects->serviceAll(double(playerTimeMs()));
}

RemoteSharedObjectList& CorePlayer::remoteSharedObjects()
{
    if (!m_remoteSharedObjects)
        m_remoteSharedObjects = std::make_unique<RemoteSharedObjectList>();
    return *m_remoteSharedObjects;
}

XMLSocketService& CorePlayer::xmlSockets()
{
    if (!m_xmlSockets)
        m_xmlSockets = std::make_unique<XMLSocketService>(*this);
    return *m_xmlSockets;
}

void CorePlayer::pumpXMLSockets()
{
    if (m_xmlSockets)
        m_xmlSockets->pump();
}

void CorePlayer::setLocalConnectionHost(LocalConnectionHost* host)
{
    // Managers are built with a reference to their host, so they are dropped before it is replaced
    // and made again on demand.
    for (auto& manager : m_localConnections)
        manager.reset();
    m_localConnectionHost = host;
}

// Slot 1 holds the per-user manager and slot 0 the other. Returns null if there is none yet and
// either create is false or no host is set, so callers must check the result.
LocalConnectionManager* CorePlayer::localConnections(bool perUser, bool create)
{
    std::unique_ptr<LocalConnectionManager>& manager = m_localConnections[perUser ? 1 : 0];
    if (!manager && create && m_localConnectionHost)
        manager = std::make_unique<LocalConnectionManager>(*this, *m_localConnectionHost, perUser);
    return manager.get();
}

void CorePlayer::pumpLocalConnections()
{
    for (auto& manager : m_localConnections) {
        if (manager)
            manager->pump();
    }
}

// The steady clock does not jump when the system time is changed. Its starting point is arbitrary,
// so only differences between two readings have a meaning.
int64_t CorePlayer::playerTimeMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace legacy
