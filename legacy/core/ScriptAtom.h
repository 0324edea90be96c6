#pragma once

#include <cstdint>
#include <limits>

namespace foundation {
class GlimtString16;
class StringRep16;
}

namespace legacy {

// The NaN of the engine's number values.
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class CorePlayer;
class ScriptObject;
class ScriptObjectHandle;
class ScriptThread;

// Tags of the low three bits of a value word.
enum : uint64_t {
    kTagInteger = 0,
    kTagDouble = 1,
    kTagSpecial = 2,
    kTagClip = 3,
    kTagString = 4,
    kTagName = 5,
    kTagObject = 6,
    kTagNamedValue = 7,
};

// Type codes of ScriptAtom::getType.
enum AtomType : int {
    kTypeInteger = 0,
    kTypeDouble = 1,
    kTypeUndefined = 2,
    kTypeClip = 3,
    kTypeString = 4,
    kTypeName = 5,
    kTypeObject = 6,
    kTypeNull = 10,
    kTypeBoolean = 18,
};

constexpr uint64_t kUndefinedWord = 2;
constexpr uint64_t kNullWord = 10;
constexpr uint64_t kFalseWord = 18;
constexpr uint64_t kTrueWord = 50;
constexpr int32_t kMinAtomInteger = -268435456;
constexpr int32_t kMaxAtomInteger = 268435455;

// A reference-counted object of the legacy heap. Objects live on the player's plain allocator: a count
// that drops to zero enters the player's zero-count table, whose objects the player frees at its next
// reap when the count is still zero and no value stack holds them (CorePlayer::reapZeroCount); a
// saturated count is sticky.
class CountedObject {
public:
    explicit CountedObject(CorePlayer* player)
        : m_player(player)
    {
    }
    virtual ~CountedObject() = default;
    CountedObject(const CountedObject&) = delete;
    CountedObject& operator=(const CountedObject&) = delete;

    void addRef();
    void release();
    uint32_t refCount() const { return m_count; }
    CorePlayer* player() const { return m_player; }
    // Set while the object sits in the player's zero-count table, so that it is entered once.
    bool inZeroCountTable { false };
    // Set during a reap on the objects the value stacks and the queued calls hold: the reap leaves them.
    bool pinned { false };
    // The object's place in the player's list of heap objects, so that a reap takes it out at once.
    uint32_t heapSlot { 0 };

private:
    uint32_t m_count { 0 };
    CorePlayer* m_player;
};

// One value of the legacy language in a tagged 64-bit word. Plain atoms (stack temporaries, arguments)
// do not count their references; RCScriptAtom does.
class ScriptAtom {
public:
    uint64_t word { kUndefinedWord };

    uint64_t tag() const { return word & 7; }
    void* pointer() const { return reinterpret_cast<void*>(word & ~uint64_t(7)); }
    // The word itself, or the inner value's word of a named value.
    uint64_t innerWord() const;
    int getType() const;
    bool isNumber() const { return getType() <= kTypeDouble; }
    bool isString() const { return getType() == kTypeString || getType() == kTypeName; }
    bool isUndefinedOrNull() const
    {
        int type = getType();
        return type == kTypeUndefined || type == kTypeNull;
    }
    bool isTrue() const { return innerWord() > 31; }
    double getNumber() const;
    ScriptObject* getObject() const;

    void initCopy(const ScriptAtom& source) { word = source.word; }
    void initInt(int64_t n, CorePlayer* player);
    void initNumber(CorePlayer* player, double x);
    void initBoolean(bool b) { word = b ? kTrueWord : kFalseWord; }
    void initString(CorePlayer* player, const char* text, int version);
    void initStringRep(const foundation::GlimtString16& holder);
    void initName(foundation::StringRep16* rep) { word = reinterpret_cast<uint64_t>(rep) | kTagName; }
    void initChars(CorePlayer* player, const char* text, int version);
    void initObject(ScriptObject* object);
    void initClip(ScriptThread* timeline);
    void initNewObject(CorePlayer* player);
    void initNewArray(CorePlayer* player);

    void setUndefined();
    void setNull();
    void setString(CorePlayer* player, const char* text, int version);
    void setStringRep(const foundation::GlimtString16& holder);
    void setChars(CorePlayer* player, const char* text, int version);
    void setNumber(CorePlayer* player, double x);
    void setInt(int64_t n, CorePlayer* player);
    void setBoolean(bool b);
    void setObject(ScriptObject* object);
    void setNewObject(CorePlayer* player);
    void setNewArray(CorePlayer* player);
    void assign(const ScriptAtom& other);

    foundation::StringRep16* getStringRep() const;
    bool isNonEmptyName() const;
    // New 8-bit texts the caller frees with systemFree (never null).
    char* copyText() const;
    char* copyUTF8() const;
    ScriptThread* toScriptThread() const;
    void attachName(CorePlayer* player, const ScriptAtom& name);
    ScriptAtom getAttachedName() const;
    uint32_t toUint32Value(CorePlayer* player) const;
};

// A value stored inside a heap object: stores count references of objects and named values and skip
// unchanged values. The legacy heap is a plain allocator without incremental marking, so stores need
// no barrier.
class RCScriptAtom : public ScriptAtom {
public:
    RCScriptAtom() = default;
    RCScriptAtom(const RCScriptAtom&) = delete;
    RCScriptAtom& operator=(const RCScriptAtom&) = delete;
    ~RCScriptAtom() { set(ScriptAtom()); }

    void set(const ScriptAtom& value);
    // Stores the word, releasing the old value and counting the new one, even when they look alike.
    void store(uint64_t newWord);
    // Moves the raw word out of the field, leaving undefined, without counting (table compaction).
    uint64_t takeWord()
    {
        uint64_t taken = word;
        word = kUndefinedWord;
        return taken;
    }
    void attachNameCounted(CorePlayer* player, const ScriptAtom& name);
};

// A counted value that a native record outside the heap objects keeps (a call's responder): copies
// count too, so the record may sit in any container.
class HeldScriptAtom : public RCScriptAtom {
public:
    HeldScriptAtom() = default;
    explicit HeldScriptAtom(const ScriptAtom& value) { set(value); }
    HeldScriptAtom(const HeldScriptAtom& other)
        : RCScriptAtom()
    {
        set(other);
    }
    HeldScriptAtom& operator=(const HeldScriptAtom& other)
    {
        set(other);
        return *this;
    }
};

// A value paired with the interned name of the text-field variable bound to it.
class ScriptNamedValue : public CountedObject {
public:
    explicit ScriptNamedValue(CorePlayer* player)
        : CountedObject(player)
    {
    }
    ~ScriptNamedValue() override
    {
        value.set(ScriptAtom());
        name.set(ScriptAtom());
    }

    RCScriptAtom name;
    RCScriptAtom value;
};

// Reference counting of a word with tag 6 or 7.
void addAtomReference(uint64_t word);
void dropAtomReference(uint64_t word);

} // namespace legacy
