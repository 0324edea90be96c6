/*
 * Packs a script value into one 64-bit word, with a tag in the low three bits and an integer,
 * constant or pointer above it. The type, number, object and text readers go through innerWord, so
 * a value bound to a name reads like the value itself. The init functions overwrite the word
 * without touching counts, while the set functions drop the old word's reference first. Counted
 * fields go through store, which takes the new reference before it drops the old one.
 */
#include "legacy/core/ScriptAtom.h"

#include "foundation/text/GlimtString16.h"
#include "gc/SystemAlloc.h"
#include "legacy/core/ClipObjects.h"
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"

#include <cmath>
#include <cstring>

namespace legacy {

void CountedObject::addRef()
{
    if (m_count != UINT32_MAX)
        ++m_count;
}

void CountedObject::release()
{
    // A release at zero does nothing; a decrement there would wrap to UINT32_MAX and make the
    // object permanent.
    if (m_count == UINT32_MAX || m_count == 0)
        return;
    // Reaching zero frees nothing here. The object is only entered in the table, so a later addRef
    // can still bring it back into use.
    if (--m_count == 0 && m_player && !inZeroCountTable)
        m_player->enterZeroCount(this);
}

void addAtomReference(uint64_t word)
{
    uint64_t tag = word & 7;
    if ((tag == kTagObject || tag == kTagNamedValue) && (word & ~uint64_t(7)))
        reinterpret_cast<CountedObject*>(word & ~uint64_t(7))->addRef();
}

void dropAtomReference(uint64_t word)
{
    uint64_t tag = word & 7;
    if (tag != kTagObject && tag != kTagNamedValue)
        return;
    auto* object = reinterpret_cast<CountedObject*>(word & ~uint64_t(7));
    if (object)
        object->release();
}

// Unwraps one level. A named-value word with a null pointer comes back unchanged, and getType then
// reads it as undefined.
uint64_t ScriptAtom::innerWord() const
{
    if (tag() != kTagNamedValue || !pointer())
        return word;
    return static_cast<ScriptNamedValue*>(reinterpret_cast<CountedObject*>(pointer()))->value.word;
}

int ScriptAtom::getType() const
{
    uint64_t inner = innerWord();
    // Five bits tell the special values apart: undefined is 2 and null is 10, while false (18) and
    // true (50, and 50 & 31 = 18) both give kTypeBoolean.
    if ((inner & 7) == kTagSpecial)
        return static_cast<int>(inner & 31);
    if ((inner & 7) == kTagNamedValue) // A named value never holds another one; read it as undefined.
        return kTypeUndefined;
    return static_cast<int>(inner & 7);
}

double ScriptAtom::getNumber() const
{
    uint64_t inner = innerWord();
    // The signed shift restores negatives: -3 is stored as -24, and -24 >> 3 is -3.
    if ((inner & 7) == kTagInteger)
        return static_cast<double>(static_cast<int64_t>(inner) >> 3);
    if ((inner & 7) == kTagDouble) {
        auto* boxed = reinterpret_cast<const double*>(inner & ~uint64_t(7));
        return boxed ? *boxed : 0;
    }
    return 0;
}

ScriptObject* ScriptAtom::getObject() const
{
    uint64_t inner = innerWord();
    if ((inner & 7) != kTagObject)
        return nullptr;
    return static_cast<ScriptObject*>(reinterpret_cast<CountedObject*>(inner & ~uint64_t(7)));
}

void ScriptAtom::initInt(int64_t n, CorePlayer* player)
{
    // Integers outside this range become number atoms: 268435455 is stored in the word, 268435456
    // goes through newNumberAtom.
    if (n >= kMinAtomInteger && n <= kMaxAtomInteger) {
        word = static_cast<uint64_t>(n) << 3;
        return;
    }
    word = player->newNumberAtom(static_cast<double>(n)).word;
}

void ScriptAtom::initNumber(CorePlayer* player, double x)
{
    word = player->newNumberAtom(x).word;
}

void ScriptAtom::initString(CorePlayer* player, const char* text, int version)
{
    initStringRep(foundation::GlimtString16::GlimtString16FromChars(player, text, version));
}

void ScriptAtom::initStringRep(const foundation::GlimtString16& holder)
{
    // The tag is ORed into the pointer, so the rep's address must have its low three bits clear.
    // Words with this tag are not reference counted.
    word = reinterpret_cast<uint64_t>(holder.rep()) | kTagString;
}

void ScriptAtom::initChars(CorePlayer* player, const char* text, int version)
{
    // The word keeps what it held, which is undefined for a fresh atom or when called from
    // setChars.
    if (!text && version < 6)
        return;
    initString(player, text, version);
}

void ScriptAtom::initObject(ScriptObject* object)
{
    // Set first, so that a null object or a refused access leaves undefined.
    word = kUndefinedWord;
    if (!object)
        return;
    if (object->player() && !object->player()->canAccessObject(object, false))
        return;
    if (ScriptThread* timeline = object->getTimeline()) {
        initClip(timeline);
        return;
    }
    // The address stored is that of the CountedObject base, because readers and the counting
    // functions cast the bits back to that type.
    word = reinterpret_cast<uint64_t>(static_cast<CountedObject*>(object)) | kTagObject;
}

void ScriptAtom::initClip(ScriptThread* timeline)
{
    if (!timeline || !timeline->legacyObject) {
        word = kUndefinedWord;
        return;
    }
    word = reinterpret_cast<uint64_t>(timeline->legacyObject->getHandle()) | kTagClip;
}

void ScriptAtom::initNewObject(CorePlayer* player)
{
    initObject(player->newScriptObject(0));
}

void ScriptAtom::initNewArray(CorePlayer* player)
{
    initObject(player->newScriptArray(0));
}

// Use this, and the setters built on it, only where the atom owns a counted reference. On an
// uncounted object word it would take away a reference that belongs to another holder.
void ScriptAtom::setUndefined()
{
    dropAtomReference(word);
    word = kUndefinedWord;
}

void ScriptAtom::setNull()
{
    setUndefined();
    word = kNullWord;
}

void ScriptAtom::setString(CorePlayer* player, const char* text, int version)
{
    setUndefined();
    initString(player, text, version);
}

void ScriptAtom::setStringRep(const foundation::GlimtString16& holder)
{
    setUndefined();
    initStringRep(holder);
}

void ScriptAtom::setChars(CorePlayer* player, const char* text, int version)
{
    setUndefined();
    initChars(player, text, version);
}

void ScriptAtom::setNumber(CorePlayer* player, double x)
{
    setUndefined();
    initNumber(player, x);
}

void ScriptAtom::setInt(int64_t n, CorePlayer* player)
{
    setUndefined();
    initInt(n, player);
}

void ScriptAtom::setBoolean(bool b)
{
    setUndefined();
    initBoolean(b);
}

void ScriptAtom::setObject(ScriptObject* object)
{
    setUndefined();
    initObject(object);
    // Only an object word holds a counted reference; a refused or clip object takes none.
    addAtomReference(word);
}

void ScriptAtom::setNewObject(CorePlayer* player)
{
    setObject(player->newScriptObject(0));
}

void ScriptAtom::setNewArray(CorePlayer* player)
{
    setObject(player->newScriptArray(0));
}

void ScriptAtom::assign(const ScriptAtom& other)
{
    if (this == &other)
        return;
    // Adding first keeps an object that both atoms share from touching zero: a count of 1 goes to
    // 2 and back to 1.
    addAtomReference(other.word);
    dropAtomReference(word);
    word = other.word;
}

foundation::StringRep16* ScriptAtom::getStringRep() const
{
    uint64_t inner = innerWord();
    uint64_t innerTag = inner & 7;
    if (innerTag != kTagString && innerTag != kTagName)
        return nullptr;
    return reinterpret_cast<foundation::StringRep16*>(inner & ~uint64_t(7));
}

bool ScriptAtom::isNonEmptyName() const
{
    // The type test must come first, since getStringRep returns null for a value that is not text.
    return getType() == kTypeName && getStringRep()->length() > 0;
}

namespace {

char* emptyText()
{
    return static_cast<char*>(grumel::systemAlloc(1, grumel::kSystemAllocZero));
}

} // namespace

char* ScriptAtom::copyText() const
{
    foundation::StringRep16* rep = getStringRep();
    if (!rep)
        return emptyText();
    char* text = rep->isLegacyEncoding() ? rep->newCString() : rep->newUTF8();
    return text ? text : emptyText();
}

char* ScriptAtom::copyUTF8() const
{
    foundation::StringRep16* rep = getStringRep();
    char* text = rep ? rep->newUTF8() : nullptr;
    return text ? text : emptyText();
}

// A clip word holds a handle, which is resolved on each call; the result is null once it no longer
// resolves to an object.
ScriptThread* ScriptAtom::toScriptThread() const
{
    uint64_t inner = innerWord();
    if ((inner & 7) == kTagClip) {
        auto* handle = reinterpret_cast<ScriptObjectHandle*>(inner & ~uint64_t(7));
        ScriptObject* object = handle ? handle->resolve(ScriptObjectHandle::Check::Apply) : nullptr;
        return object ? object->getTimeline() : nullptr;
    }
    if (ScriptObject* object = getObject())
        return object->getTimeline();
    return nullptr;
}

// Changes the word without counting the new one or dropping the old, so a counted field must use
// attachNameCounted.
void ScriptAtom::attachName(CorePlayer* player, const ScriptAtom& name)
{
    if (name.tag() == kTagName) {
        ScriptNamedValue* named = player->newNamedValue();
        ScriptAtom inner;
        // Wrapping the inner value means that renaming a bound value replaces its wrapper instead
        // of nesting a second one.
        inner.word = innerWord();
        named->value.set(inner);
        named->name.set(name);
        word = reinterpret_cast<uint64_t>(static_cast<CountedObject*>(named)) | kTagNamedValue;
        return;
    }
    // Any other kind of name removes the binding and leaves the bare value.
    if (tag() == kTagNamedValue)
        word = innerWord();
}

ScriptAtom ScriptAtom::getAttachedName() const
{
    if (tag() != kTagNamedValue || !pointer())
        return ScriptAtom();
    ScriptAtom name;
    name.word = static_cast<ScriptNamedValue*>(reinterpret_cast<CountedObject*>(pointer()))->name.word;
    return name;
}

uint32_t ScriptAtom::toUint32Value(CorePlayer* player) const
{
    uint64_t inner = innerWord();
    if ((inner & 7) == kTagInteger)
        return static_cast<uint32_t>(static_cast<int64_t>(inner) >> 3);
    double x = player->toNumber(*this);
    if (std::isnan(x) || std::isinf(x))
        return 0;
    double magnitude = std::floor(std::fabs(x));
    // Reduces modulo 2^32: 4294967301.7 gives 5, and -1.5 gives 4294967295. A remainder of zero is
    // not subtracted, as 4294967296 would not fit the result.
    double reduced = std::fmod(magnitude, 4294967296.0);
    if (x < 0 && reduced != 0)
        reduced = 4294967296.0 - reduced;
    return static_cast<uint32_t>(reduced);
}

void RCScriptAtom::set(const ScriptAtom& value)
{
    // Comparing inner values lets a field keep its attached name when an equal word is stored: a
    // named 5 set to a plain 5 stays named. Doubles compare by box address, not by number.
    if (innerWord() == value.innerWord())
        return;
    store(value.word);
}

void RCScriptAtom::store(uint64_t newWord)
{
    // The new reference comes first because dropping the old word may release a wrapper that holds
    // the same object, as when a name is removed.
    addAtomReference(newWord);
    uint64_t old = word;
    word = newWord;
    dropAtomReference(old);
}

void RCScriptAtom::attachNameCounted(CorePlayer* player, const ScriptAtom& name)
{
    // Works on an uncounted copy, so the field still holds its old word when store swaps the
    // references.
    ScriptAtom result;
    result.word = word;
    result.attachName(player, name);
    if (result.word != word)
        store(result.word);
}

} // namespace legacy
