#pragma once

#include "legacy/core/NameTables.h"
#include "legacy/core/ScriptAtom.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace foundation {
class StringRep16;
}

namespace legacy {

struct NativeCallInfo;
using NativeFunction = void (*)(NativeCallInfo& call);
using NativeFinalizer = void (*)(ScriptObject* object, void* nativeData);

// Variable flags, and the store options of ScriptObject::setVariable that share their numbering.
enum VariableFlag : uint32_t {
    kVarDontEnum = 0x0001,
    kVarDontDelete = 0x0002,
    kVarReadOnly = 0x0004,
    kVarLocal = 0x0020,
    kStoreForce = 0x0040,
    kVarVersion6 = 0x0080,
    kVarVersion5Only = 0x0100,
    kStoreSkipInheritedSetter = 0x0200,
    kVarVersion7 = 0x0400,
    kVarHasProperty = 0x0800,
    kVarVersion8 = 0x1000,
    kVarVersion9 = 0x2000,
    kVarVersion10 = 0x4000,
};

// Builtin classes an object implements (ScriptObject::kind).
enum ObjectKind : uint8_t {
    kKindObject = 0,
    // An XMLSocket with a socket; one waiting for the server's permission is kKindXMLSocketPending.
    kKindXMLSocket = 1,
    kKindTextField = 2,
    kKindButton = 3,
    kKindNumber = 4,
    kKindBoolean = 5,
    kKindString = 6,
    kKindArray = 7,
    // Dates convert to a primitive through toString first.
    kKindStringHint = 8,
    kKindDate = 8,
    // A Sound: its native data is a SoundNativeData.
    kKindSound = 9,
    kKindXMLDocument = 10,
    kKindXMLNode = 11,
    // A Camera and a Microphone: their native data is the player's capture device record.
    kKindCamera = 12,
    kKindMicrophone = 13,
    kKindConnection = 15,
    // A NetStream: its stream is found through its connection (NetConnectionList::findStream).
    kKindNetStream = 16,
    kKindVideo = 17,
    kKindTextFormat = 18,
    kKindStyleSheet = 23,
    kKindLoadVars = 25,
    kKindTextSnapshot = 26,
    kKindBitmapData = 27,
    kKindDropShadowFilter = 28,
    kKindBlurFilter = 29,
    kKindGlowFilter = 30,
    kKindBevelFilter = 31,
    kKindGradientGlowFilter = 32,
    kKindGradientBevelFilter = 33,
    kKindConvolutionFilter = 34,
    kKindColorMatrixFilter = 35,
    kKindDisplacementMapFilter = 36,
    kKindColorTransform = 37,
    kKindTransform = 38,
    // A SharedObject: its native data is a SharedObjectNativeData; its "data" property is of
    // kind kKindSharedObjectData.
    kKindSharedObject = 19,
    kKindSharedObjectData = 20,
    kKindXMLSocketPending = 40,
    // A FileReference: its native data is its file reference's record.
    kKindFileReference = 45,
    // A LocalConnection: its native data is the connection's record.
    kKindLocalConnection = 46,
};

// Prototype walks stop here: a longer chain is a runaway (debugger event 3, script abort).
constexpr int kMaxPrototypeDepth = 256;
// Nested setter or watch calls of one property record beyond this store without a call.
constexpr int kMaxPropertyDepth = 64;
constexpr int kDebuggerEventRecursion = 1;
constexpr int kDebuggerEventPrototypeChain = 3;

struct ScriptVariableInfo {
    foundation::StringRep16* name { nullptr };
    uint8_t marks { 0 };
    uint16_t flags { 0 };
};

// One slot of an object's variable table or element vector. The name word holds the interned name, or
// (bit 2) a ScriptVariableInfo, with flags 1 and 2 in its two low bits; zero marks a free or deleted slot.
// The sequence numbers the entries of one object in the order they were made: an element kept in the
// element vector enumerates among the table's entries where the table would have appended it.
struct ScriptVariable {
    RCScriptAtom value;
    uint32_t debugIds { 0 };
    uint32_t sequence { 0 };
    uintptr_t nameWord { 0 };

    ScriptVariable() = default;
    ~ScriptVariable() { release(); }
    ScriptVariable(const ScriptVariable&) = delete;
    ScriptVariable& operator=(const ScriptVariable&) = delete;

    ScriptVariableInfo* info() const
    {
        return (nameWord & 4) ? reinterpret_cast<ScriptVariableInfo*>(nameWord & ~uintptr_t(7)) : nullptr;
    }
    foundation::StringRep16* getName() const;
    bool isLive() const { return getName() != nullptr; }
    uint32_t getFlags() const;
    void addFlags(uint32_t flags);
    void clearFlags(uint32_t flags);
    uint8_t getMarks() const;
    void setMarks(uint8_t marks);
    void setName(foundation::StringRep16* name);
    // Moves slot source (name, flags, value) into this free slot without counting; source becomes free.
    void takeFrom(ScriptVariable& source);
    void release();
};

// The getter, setter and watch of one name of an object.
struct ScriptPropertyRecord {
    RCScriptAtom watch;
    RCScriptAtom userData;
    RCScriptAtom getter;
    RCScriptAtom setter;
    uint8_t depth { 0 };
    uint8_t busy { 0 };

    // Drops the watch; true when no getter remains.
    bool clearWatch();
};

class ScriptPropertyTable {
public:
    ScriptPropertyTable()
        : m_table(16)
    {
    }
    ~ScriptPropertyTable();
    ScriptAtomHashTable& table() { return m_table; }
    ScriptPropertyRecord* find(foundation::StringRep16* name, CaseRule rule) const;
    void remove(foundation::StringRep16* name, CaseRule rule);

private:
    ScriptAtomHashTable m_table;
};

struct ScriptObjectExtension {
    ScriptPropertyTable* propertyTable { nullptr };
    RCScriptAtom cachedName;
    ScriptObjectHandle* handle { nullptr };
    ScriptObjectHandle* secondHandle { nullptr };
    void* nativeData { nullptr };
    double nativeNumber { 0 };
    int32_t serialId { -1 };
    char* nativeString { nullptr };
    NativeFunction nativeFunction { nullptr };
    NativeFinalizer finalizer { nullptr };
};

// How splice, shift and unshift move the elements after a replaced range (start, count) that takes
// inserted values: the elements of [sourceBegin, sourceEnd) move by delta, the far end first when they
// move up, and the indexes of [vacatedBegin, vacatedEnd) that the moves leave behind below the new
// length are deleted. The moves stop at the last element present: a length a script set far beyond
// the elements adds no walk, and the holes past the last element stay holes.
struct ElementMoves {
    int32_t start { 0 };
    int32_t inserted { 0 };
    int32_t delta { 0 };
    int32_t newLength { 0 };
    int32_t sourceBegin { 0 };
    int32_t sourceEnd { 0 };
    int32_t vacatedBegin { 0 };
    int32_t vacatedEnd { 0 };

    // 0 <= start <= length, 0 <= count <= length - start, present as ScriptObject::presentLength.
    static ElementMoves plan(int32_t start, int32_t count, int32_t inserted, int32_t length, int32_t present);
};

// An object of the legacy language: an insertion-ordered table of named variables, a prototype, the
// builtin class it implements and an extension record for native data, handles and property records.
// An Array keeps its elements (the variables named by their index, "7" but not "07") in an element
// vector beside the table, slot i holding the entry of index i: lookups, stores and deletes of an index
// find its slot directly, and the natives move elements without rebuilding the table. The entries are
// the table's own (value, flags, name), so every caller sees the same variables, and their sequence
// numbers keep the enumeration order the table alone would give. An index far beyond the others moves
// every element back into the table for good.
class ScriptObject : public CountedObject {
public:
    ScriptObject(CorePlayer* player, uint32_t initialCapacity);
    ~ScriptObject() override;

    virtual bool isFunction() const { return m_extension && m_extension->nativeFunction; }
    virtual ScriptThread* getTimeline() const { return nullptr; }

    // Lookup of own variables (no prototype walk); each answers the entry or null.
    ScriptVariable* findVariable(foundation::StringRep16* name, CaseRule rule);
    ScriptVariable* findVariableCaseSensitive(foundation::StringRep16* name);
    ScriptVariable* lookupVariable(foundation::StringRep16* name);
    ScriptVariable* findVariableByName(const char* name);
    ScriptVariable* findLength();

    ScriptVariable* setVariable(foundation::StringRep16* name, const ScriptAtom& value, uint32_t flags);
    ScriptVariable* setVariable(const ScriptAtom& name, const ScriptAtom& value, uint32_t flags);
    ScriptVariable* setVariableByName(const char* name, const ScriptAtom& value, uint32_t flags);
    ScriptVariable* setVariableDontEnumDontDelete(foundation::StringRep16* name, const ScriptAtom& value, uint32_t flags);
    bool deleteVariable(foundation::StringRep16* name);

    int32_t getLength();
    uint32_t getLengthUint();
    // One past the highest index variable below the length: the elements a walk must visit, however
    // large a script has set the length.
    int32_t presentLength();
    void setLength(int32_t n, bool create);
    bool getElement(int32_t i, ScriptAtom* out);
    void setElement(int32_t i, const ScriptAtom& value);
    void pushElement(const ScriptAtom& value, uint32_t flags);
    bool popElement(ScriptAtom* out);
    void moveElement(int32_t from, int32_t to);
    void shiftElements(int32_t n);
    // Replaces the count elements from start (0 <= start <= length, count <= length - start) by the
    // inserted values, the elements after the range moving by the difference, and sets the length: the
    // table ends as moveElement and setElement would leave it, built in one pass. False, with nothing
    // changed, when a store of that walk could run script code or be refused (property records on the
    // object or its prototypes, an element that cannot be deleted, a clip, no access): the caller then
    // walks the elements itself.
    bool replaceElements(int32_t start, int32_t count, const ScriptAtom* items, int32_t inserted);
    // The moves of a plan one element at a time (moveElement, then the vacated indexes deleted): the way
    // that runs every setter and watch the stores meet.
    void walkElementMoves(const ElementMoves& moves);
    // Appends the values as pushElement does one by one, setting the length once at the end when no store
    // can run script code (else through pushElement). Answers the length after.
    int32_t appendElements(const ScriptAtom* values, int32_t count);
    // Appends the elements [begin, end) of another array, undefined where missing, as appendElements would
    // append the values readElements gives, copying slot to slot. -1, with nothing changed, when either
    // array is not in that state (this one as for appendElements' one pass, the source without the vector).
    int32_t appendElementsOf(ScriptObject* source, int32_t begin, int32_t end);
    // The values of elements [begin, end) as getElement reads them (undefined where missing) onto out.
    void readElements(int32_t begin, int32_t end, std::vector<ScriptAtom>& out);
    // Keeps the elements in the element vector from now on; nothing when the table already holds one.
    void useElementVector();
    bool usesElementVector() const { return m_usesElementVector; }
    // Makes room for count elements at once, so that a copy of a known size grows the vector once. The
    // caller stores that many elements: a count beyond them would hold memory for holes.
    void reserveElements(int32_t count);
    // Slots of the element vector: one past the highest index it has held since it last shrank.
    uint32_t elementSlots() const { return m_elementSlots; }
    // Whether element stores on this array run only the table's own upkeep: no getter, setter or watch
    // of the object or an inherited one can fire, the store is allowed, and no clip or activation adds
    // its own bookkeeping.
    bool storesRunNoScript();

    ScriptObject* getPrototype();
    ScriptAtom findName(const ScriptAtom& value);
    bool canAttachNativeData() const;
    void clear();
    // Drops the prototype and link references: the last step before the player frees the object.
    void releaseReferences();

    // Properties and watch points.
    bool addProperty(foundation::StringRep16* name, const ScriptAtom& getter, const ScriptAtom& setter, uint32_t flags);
    bool addNativeProperty(foundation::StringRep16* name, NativeFunction callback, int64_t getterId, int64_t setterId,
        uint32_t flags);
    bool watch(foundation::StringRep16* name, const ScriptAtom& callback, const ScriptAtom& userData, CaseRule rule);
    bool unwatch(foundation::StringRep16* name);
    ScriptPropertyRecord* findPropertyRecord(foundation::StringRep16* name);
    void notifyWatch(ScriptPropertyRecord* record, ScriptVariable* entry, foundation::StringRep16* name, ScriptAtom* value,
        bool isNew);
    void notifyWatchOfEntry(foundation::StringRep16* name, ScriptAtom* value, bool isNew);
    void removeWatchOnDelete(foundation::StringRep16* name);

    // Extension fields; a setter that finds the value already there writes nothing.
    ScriptObjectExtension* extension() const { return m_extension; }
    ScriptObjectExtension* ensureExtension();
    void setNativeFunction(NativeFunction function);
    void setNativeData(void* data);
    void setNativeDataFinalizer(NativeFinalizer finalizer);
    ScriptObjectHandle* getHandle();
    void* nativeData() const { return m_extension ? m_extension->nativeData : nullptr; }

    RCScriptAtom link;
    // The name under which the object is stored in _global or the class registry, and the class name
    // computed for it on first request (CorePlayer::className).
    RCScriptAtom globalName;
    RCScriptAtom className;
    // The object this one was defined in; class names are qualified through it. Not counted: whoever
    // sets it keeps the owner counted elsewhere.
    ScriptObject* owner { nullptr };
    uint8_t flags { 0 };
    uint8_t kind { kKindObject };
    uint8_t isActivation { 0 };
    uint32_t eventMask { 0 };
    int securityDomain { 0 };

    uint32_t used() const { return m_used; }
    uint32_t capacity() const { return m_capacity; }
    bool hasIndex() const { return m_index != nullptr; }
    bool isCleared() const { return m_cleared; }
    ScriptVariable* table() const { return m_table; }
    ScriptObject* prototypeField() const { return m_prototype; }

private:
    friend class ScriptVariableIterator;

    CaseRule rootRule() const;
    // lookupVariable of a name that only the table keeps, answered from the slot where it was found last
    // while that slot still holds the name. A caller that has just been allowed the strict access
    // (storesRunNoScript) says so, and that slot answers without asking again.
    ScriptVariable* lookupCachedEntry(foundation::StringRep16* name, uint32_t& slot, bool accessAllowed = false);
    ScriptVariable* createEntry(foundation::StringRep16* name, uint32_t flags);
    uint32_t takeSequence();
    void renumberSequences();
    // The slot of an element name in the element vector (null when the name is no element's or lies
    // beyond the slots); the slot may be free.
    ScriptVariable* elementSlot(foundation::StringRep16* name) const;
    bool isElementEntry(const ScriptVariable* entry) const
    {
        return entry >= m_elements && entry < m_elements + m_elementCapacity;
    }
    // The slot of element index i < m_elementSlots. The vector's free slots form one gap: after the slot
    // of index m_gapStart - 1 (at the end when m_gapStart is UINT32_MAX), so the slots after it sit past
    // the gap.
    ScriptVariable* slotAt(uint32_t i) const
    {
        return &m_elements[i < m_gapStart ? i : i + (m_elementCapacity - m_elementSlots)];
    }
    // The live element of index i answering to its interned name, or null.
    ScriptVariable* liveElement(uint32_t index, foundation::StringRep16* name);
    // Moves the gap to index to (the slots between move across it), or to the end.
    void moveGap(uint32_t to);
    void closeGap();
    // The creation sequence of element i: a run's when one covers it, else the slot's own.
    uint32_t sequenceOf(uint32_t index) const;
    void clearSequenceRuns(uint32_t begin, uint32_t end);
    // Closes the gap, writes the runs' sequences and the names of moved slots into the slots: after it every
    // slot carries its own name and sequence, as the code that makes, grows or walks slots expects.
    void settleElements();
    // Whether every slot holds a live element without flags or an info record: only then may a splice leave
    // the slots where they are (the element walk would make a moved hole an undefined element).
    bool elementsArePlain();
    // replaceElements over the gap: the slots after the range do not move. False, with nothing changed, when
    // the array is not in that state.
    bool spliceAtGap(const ElementMoves& moves, const ScriptAtom* items);
    // The slot for index i, the vector grown to hold it; null when i lies too far beyond the elements
    // (the elements then move into the table).
    ScriptVariable* reserveElement(uint32_t index);
    // Whether a store at index would leave the vector mostly holes: the elements then move into the table.
    bool isSparseIndex(uint32_t index) const;
    void growElements(uint64_t capacity);
    void freeElements();
    // Frees the element vector and keeps every element in the table from now on.
    void dropElementVector();
    void moveElementsToTable();
    void trimElementSlots();
    // appendElements onto the end of the element vector in one pass, answering the new length; -1, with
    // nothing changed, when the array is not in that state.
    int32_t appendToElementVector(const ScriptAtom* values, int32_t count);
    // The length entry when count values can go onto the end of the element vector in one pass (an integer
    // length that ends the slots, stores that run no script), the gap closed; else null.
    ScriptVariable* lengthEndingSlots(int64_t count);
    // Makes count new slots after the last one, slot i holding the value of word wordAt(i), and sets the
    // length.
    template <typename WordAt>
    int32_t appendSlots(ScriptVariable* lengthEntry, uint32_t count, WordAt wordAt);
    // Appends copies of count slots of another array, each live with a plain name, and sets the length.
    int32_t copyPlainSlots(ScriptVariable* lengthEntry, const ScriptVariable* run, uint32_t count);
    // Sets the length entry to the slots after an append, answering it.
    int32_t setAppendedLength(ScriptVariable* lengthEntry);
    // Whether no element of [begin, end) is undeletable or has a property record.
    bool elementsAreMovable(int32_t begin, int32_t end);
    void replaceVectorElements(const ElementMoves& moves, const ScriptAtom* items);
    bool replaceTableElements(const ElementMoves& moves, int32_t spanEnd, const ScriptAtom* items);
    // Deletes the elements of indexes [begin, end) that exist, visiting only those.
    void deleteElementRange(int32_t begin, int32_t end);
    void makeRoomForEntry();
    void rebuildIndex();
    ScriptPropertyRecord* findInheritedPropertyRecord(foundation::StringRep16* name);
    bool runPropertyRecord(ScriptPropertyRecord* record, ScriptVariable*& entry, foundation::StringRep16* name,
        ScriptAtom* value, bool isNew, bool inherited);
    void setPrototypeFromValue(const ScriptAtom& value);
    void callSetter(ScriptPropertyRecord* record, const ScriptAtom& value);

    ScriptObject* m_prototype { nullptr };
    ScriptVariable* m_table { nullptr };
    ScriptVariable* m_lastHit { nullptr };
    ScriptVariableIndex* m_index { nullptr };
    uint32_t m_used { 0 };
    uint32_t m_capacity { 0 };
    bool m_cleared { false };
    bool m_usesElementVector { false };
    ScriptVariable* m_elements { nullptr };
    uint32_t m_elementSlots { 0 };
    uint32_t m_elementCapacity { 0 };
    uint32_t m_gapStart { UINT32_MAX };
    // Elements from this index on may carry the name and sequence of the index they had before a splice:
    // the true ones are their index's name and sequenceOf.
    uint32_t m_staleFrom { UINT32_MAX };
    // Counts moves of slots inside the vector, so that a caller holding a slot across a call can tell.
    uint32_t m_elementLayout { 0 };
    // Counts the times the element vector grew, which may leave it where it was.
    uint32_t m_elementGrowths { 0 };
    // Whether a slot may hold a counted value or an info record. False while every slot was made by the
    // appends that look at each word they store (appendSlots, copyPlainSlots) and none was handed out or
    // stored into otherwise: the vector is then freed without reading its slots.
    bool m_elementsMayHoldReferences { false };
    // The sequences of elements that splices moved, as runs over their indexes: sequence = anchor + step * index.
    struct SequenceRun {
        uint32_t begin;
        uint32_t end;
        int64_t anchor;
        int32_t step;
    };
    std::vector<SequenceRun> m_sequenceRuns;
    // The count of element flag stores when every element was last found plain, and whether a hole may
    // have appeared among the slots since.
    uint64_t m_plainElementsStamp { 0 };
    bool m_elementHoles { false };
    uint32_t m_nextSequence { 0 };
    // The table slots where findLength and getPrototype last found the length and __proto__ entries.
    uint32_t m_lengthSlot { UINT32_MAX };
    uint32_t m_protoSlot { UINT32_MAX };
    // Table entries made so far, and that count when getPrototype last found no __proto__ entry: while
    // no entry has been made since, there is none (the walks of prototype chains end on such objects).
    uint32_t m_tableEntriesMade { 0 };
    uint32_t m_protoAbsentAt { UINT32_MAX };
    // The count of unmovable flag stores when the element vector was last found free of them.
    uint64_t m_movableElementsStamp { 0 };
    ScriptObjectExtension* m_extension { nullptr };
};

// The value of a Number wrapper (kind 4): its native data is an allocated double.
inline bool wrappedNumber(const ScriptObject* object, double* out)
{
    if (!object || object->kind != kKindNumber || !object->nativeData())
        return false;
    *out = *static_cast<const double*>(object->nativeData());
    return true;
}

// Walks the live variables of an object in table order, forward or backward: the table's slots merged
// with the elements of the element vector by sequence. Stops once the object's table or element vector
// is replaced or grows.
class ScriptVariableIterator {
public:
    enum class Direction { Forward, Reverse };
    ScriptVariableIterator(ScriptObject* object, Direction direction);
    ScriptVariable* next();

private:
    struct ElementOrder {
        uint32_t sequence;
        uint32_t index;
    };

    ScriptVariable* nextTableEntry();
    ScriptVariable* nextElement();

    int64_t m_position;
    int64_t m_end;
    int m_step;
    ScriptVariable* m_startTable;
    ScriptVariable* m_startElements;
    uint32_t m_startGrowths;
    ScriptObject* m_object;
    // The live elements when the walk began, in walk order.
    std::vector<ElementOrder> m_elements;
    size_t m_nextElement { 0 };
};

} // namespace legacy
