/*
 * Checks how script objects store, find, enumerate and release their dynamic properties, and how
 * their declared slots convert what is stored in them. The fixture lays out several types by hand,
 * places instances in collector memory and installs a toplevel whose errors arrive as C++
 * exceptions, so a test can compare error ids and texts. Tests on memory follow values through
 * weak references while the zero-count reap or a collection runs. Instances come from two sources:
 * the fixture's make(), whose dynamic table is a separate block, and the core's createPlain(),
 * whose first table lies inside the object's block.
 */
#include "tests/support/CoreFixture.h"

#include "gc/GCRoot.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/PlainObject.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace pondrak::testing {
namespace {

// The error's texts are copied when it is thrown: the exception lives in memory the collector
// does not see, and the strings the thrower made would be freed before the catch reads them.
struct ThrownError {
    // The only part thrownError() looks at; the two texts serve the tests that check what an error
    // names.
    int32_t id;
    std::string name; // "(none)" for none
    std::string type;
};

// Turns the toplevel's throws into C++ exceptions the tests can catch.
class ThrowingToplevel : public Toplevel {
public:
    ThrowingToplevel()
        : Toplevel(nullptr)
    {
    }
    // Must leave by an exception, since it is declared noreturn. The error class and the last
    // string are dropped, so tests tell errors apart by id, name and type alone.
    [[noreturn]] void throwErrorOfClass(BuiltinClassId, int32_t errorId, String* name, String* type, String*) override
    {
        throw ThrownError { errorId, textOrNone(name), textOrNone(type) };
    }

private:
    // Gives a missing string a text of its own, so that an absent name can be told from an empty
    // one.
    static std::string textOrNone(String* text) { return text ? CoreTest::utf8(text) : "(none)"; }
};

// Inside this namespace the unqualified name means this class; the core's class of the same name
// has to be written pondrak::PlainObject. It adds no fields, so its size is the native part after
// which the slots begin.
class PlainObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    Atom defaultValue() override { return undefinedAtom; }
    String* toString() override { return nullptr; }
};

// Runs the body and returns the id of the error it threw, or 0 when it finished normally, so an
// expected error that never comes shows up as a mismatch. Other exception types pass through to
// the test framework.
template <typename Body> int32_t thrownError(Body body)
{
    try {
        body();
    } catch (const ThrownError& error) {
        return error.id;
    }
    return 0;
}

// Byte offsets of the declared slots after the native part of a plain object.
constexpr uint32_t kSlotArea = (sizeof(PlainObject) + 7) & ~7u;

// Each value is the index of a slot in the words and types lists of SetUp(), so all three must
// keep the same order.
enum TestSlot : uint32_t { IntSlot, UintSlot, BooleanSlot, StringSlot, ShapeSlot, TypedAtomSlot, AtomSlot, NumberSlot };

uint32_t objectSlotWord(uint32_t offset, uint8_t kind)
{
    // The kind shares the word with the offset. The slot area starts at a multiple of 8 and the
    // offsets used are multiples of 4, so the shift leaves four low bits free: a total offset of
    // 64 becomes 256, and a kind up to 15 fits beneath it. An offset that is not a multiple of 4
    // could mix with the kind's bits.
    return (kSlotArea + offset) << 2 | kind;
}

// Holds the types and the toplevel as members, so they outlive each test's body. Every object made
// from one of these types points back to it.
class ScriptObjectTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        // The toplevel is set for the thread, not for one object; property errors raised in a test
        // reach ThrowingToplevel through it.
        AvmCore::setThreadToplevel(&toplevel);
        dynamicTraits.addFlags(traitsflag::kDynamic);
        // The table sits at kSlotArea, directly after the native part, and 16 bytes are set aside
        // for it. The sealed type below ends at kSlotArea and has 0 for the table offset, as it
        // has no table.
        dynamicTraits.setInstanceLayout({}, {}, kSlotArea + 16, kSlotArea);
        sealedTraits.setInstanceLayout({}, {}, kSlotArea, 0);
        // Four-byte values may lie side by side, at 0 and 4, while pointers, atoms and the double
        // start at multiples of 8. The boolean at 8 is therefore followed by a gap up to 16. The
        // double at 48 ends at 56, the size added to kSlotArea below.
        std::vector<uint32_t> words = {
            objectSlotWord(0, Traits::SlotInt),
            objectSlotWord(4, Traits::SlotUint),
            objectSlotWord(8, Traits::SlotBoolean),
            objectSlotWord(16, Traits::SlotString),
            objectSlotWord(24, Traits::SlotObject),
            objectSlotWord(32, Traits::SlotAtom),
            objectSlotWord(40, Traits::SlotAtom),
            objectSlotWord(48, Traits::SlotDouble),
        };
        // Runs parallel to the words; null means that no class is declared. Two atom slots differ
        // only here: the one typed with objectTraits turns undefined into null, the untyped one
        // keeps it.
        std::vector<Traits*> types
            = { nullptr, nullptr, nullptr, nullptr, &shapeTraits, &objectTraits, nullptr, nullptr };
        typedTraits.setInstanceLayout(words, types, kSlotArea + 56, 0);
    }
    void TearDown() override
    {
        // Cleared before the fixture is destroyed, or the thread would keep a pointer to a
        // toplevel that is gone.
        AvmCore::setThreadToplevel(nullptr);
        CoreTest::TearDown();
    }

    // Makes an instance in two steps: the collector provides memory for the native part plus what
    // the type's layout adds, then the constructor runs in that memory. The delegate is the
    // prototype, null for none.
    PlainObject* make(Traits* traits, ScriptObject* delegate = nullptr)
    {
        void* memory = ScriptObject::allocInstance(gc.get(), traits, sizeof(PlainObject));
        return new (memory) PlainObject(traits, delegate);
    }
    // Property keys have to be interned strings, so tests build them here; strAtom() serves for
    // values and for names that must stay unknown.
    Atom name(const char* text) { return interned(text)->toAtom(); }
    // Lists the properties as "name=value" in the object's own order. Index 0 asks for the first
    // entry, and a returned 0 means there are no more, so an empty or sealed object gives an empty
    // list.
    std::vector<std::string> enumerate(ScriptObject* object)
    {
        std::vector<std::string> names;
        for (int32_t i = object->nextNameIndex(0); i; i = object->nextNameIndex(i))
            names.push_back(text(object->nextName(i)) + "=" + text(object->nextValue(i)));
        return names;
    }

    Atom keyName(int32_t i) { return name(("k" + std::to_string(i)).c_str()); }
    // A new string stored as property k<i>, made in a frame of its own that has left the stack
    // when the collector looks at it; the string's weak reference.
    __attribute__((noinline)) grumel::GCWeakRef* storeFreshValue(ScriptObject* object, int32_t i)
    {
        String* value = String::createLatin1(core, ("value " + std::to_string(i)).c_str());
        object->setAtomProperty(keyName(i), value->toAtom());
        // Taken while the string is still held by the local above. The weak reference does not
        // keep it alive, so it later shows whether the table did.
        return gc->getWeakRef(value);
    }

    ThrowingToplevel toplevel;
    Traits dynamicTraits { nullptr, nullptr, &objectTraits, BUILTIN_none };
    Traits sealedTraits { nullptr, nullptr, &objectTraits, BUILTIN_none };
    Traits shapeTraits { nullptr, nullptr, &objectTraits, BUILTIN_none };
    // Derives from shapeTraits, which is what lets a circle be stored in the slot typed as a
    // shape. Its initializer takes the address of the member declared before it.
    Traits circleTraits { nullptr, nullptr, &shapeTraits, BUILTIN_none };
    Traits typedTraits { nullptr, nullptr, &objectTraits, BUILTIN_none };
};

TEST_F(ScriptObjectTest, DynamicPropertiesAreSetReadTestedAndDeleted)
{
    PlainObject* object = make(&dynamicTraits);
    EXPECT_EQ(object->getAtomProperty(name("x")), undefinedAtom);
    EXPECT_FALSE(object->hasAtomProperty(name("x")));

    object->setAtomProperty(name("x"), AvmCore::intToAtom(1));
    // The second write replaces the first value instead of adding an entry.
    object->setAtomProperty(name("x"), AvmCore::intToAtom(2));
    EXPECT_EQ(object->getAtomProperty(name("x")), AvmCore::intToAtom(2));
    EXPECT_TRUE(object->hasAtomProperty(name("x")));

    // The string 5 and the index 5 name one entry; 05 is a string of its own.
    object->setAtomProperty(name("5"), AvmCore::intToAtom(50));
    EXPECT_EQ(object->getUintProperty(5), AvmCore::intToAtom(50));
    EXPECT_TRUE(object->hasUintProperty(5));
    EXPECT_EQ(object->getAtomProperty(name("05")), undefinedAtom);
    object->setAtomProperty(name("05"), AvmCore::intToAtom(5));
    EXPECT_EQ(object->getAtomProperty(name("5")), AvmCore::intToAtom(50));

    // A name never interned cannot be a key.
    EXPECT_FALSE(object->hasAtomProperty(strAtom("neverInternedName")));
    EXPECT_FALSE(object->hasAtomProperty(nullStringAtom));

    EXPECT_TRUE(object->deleteAtomProperty(name("x")));
    // Deleting an absent property of a dynamic object still answers true; false is the answer of a
    // sealed object or of a name that cannot reach a dynamic property.
    EXPECT_TRUE(object->deleteAtomProperty(name("x")));
    EXPECT_FALSE(object->hasAtomProperty(name("x")));
    EXPECT_EQ(object->getAtomProperty(name("x")), undefinedAtom);
    EXPECT_TRUE(object->delUintProperty(5));
    EXPECT_FALSE(object->hasAtomProperty(name("5")));
}

TEST_F(ScriptObjectTest, EnumerationGivesIndexesFirstAndSkipsDontEnum)
{
    PlainObject* object = make(&dynamicTraits);
    EXPECT_EQ(object->nextNameIndex(0), 0);
    object->setAtomProperty(name("b"), AvmCore::intToAtom(1));
    object->setAtomProperty(name("hidden"), AvmCore::intToAtom(2));
    object->setUintProperty(3, AvmCore::intToAtom(3));
    // Hiding affects enumeration alone: the property can still be found and read, as the checks
    // below show.
    object->setAtomPropertyIsEnumerable(name("hidden"), false);

    EXPECT_TRUE(object->hasAtomProperty(name("hidden")));
    EXPECT_FALSE(object->getAtomPropertyIsEnumerable(name("hidden")));
    EXPECT_TRUE(object->getAtomPropertyIsEnumerable(name("b")));
    EXPECT_EQ(object->getAtomProperty(name("hidden")), AvmCore::intToAtom(2));
    // The index 3 was stored last and yet comes first, since indexes are listed ahead of string
    // keys.
    EXPECT_EQ(enumerate(object), (std::vector<std::string> { "3=3", "b=1" }));
    // Replacing the value keeps the one entry.
    object->setAtomProperty(name("hidden"), AvmCore::intToAtom(2));
    EXPECT_EQ(enumerate(object), (std::vector<std::string> { "3=3", "b=1" }));

    object->setAtomPropertyIsEnumerable(name("hidden"), true);
    std::vector<std::string> names = enumerate(object);
    // Only the index has a fixed place here. The two string keys are compared as a set, so the
    // test does not depend on their order.
    EXPECT_EQ(names.front(), "3=3");
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string> { "3=3", "b=1", "hidden=2" }));
}

TEST_F(ScriptObjectTest, SealedObjectsRefuseNewPropertiesAndEnumerateNothing)
{
    PlainObject* object = make(&sealedTraits);
    // On a sealed object a failed read or write throws, while deletes, membership tests and
    // enumeration answer false, 0, null or undefined without an error.
    EXPECT_EQ(thrownError([&] { object->getAtomProperty(name("x")); }), kReadSealedError);
    EXPECT_EQ(thrownError([&] { object->setAtomProperty(name("x"), trueAtom); }), kWriteSealedError);
    EXPECT_EQ(thrownError([&] { object->setUintProperty(2, trueAtom); }), kWriteSealedError);
    EXPECT_EQ(thrownError([&] { object->setAtomPropertyIsEnumerable(name("x"), false); }), kWriteSealedError);
    EXPECT_FALSE(object->deleteAtomProperty(name("x")));
    EXPECT_FALSE(object->delUintProperty(2));
    EXPECT_FALSE(object->hasAtomProperty(name("x")));
    EXPECT_FALSE(object->hasUintProperty(2));
    EXPECT_FALSE(object->getAtomPropertyIsEnumerable(name("x")));
    EXPECT_EQ(object->nextNameIndex(0), 0);
    EXPECT_EQ(object->nextName(1), nullStringAtom);
    EXPECT_EQ(object->nextValue(1), undefinedAtom);
}

TEST_F(ScriptObjectTest, ReadsFollowThePrototypeChain)
{
    PlainObject* root = make(&dynamicTraits);
    root->setAtomProperty(name("x"), AvmCore::intToAtom(1));
    root->setUintProperty(4, AvmCore::intToAtom(4));
    // The sealed object in the middle has neither x nor 4, and a lookup has to pass through it to
    // reach the root without raising the sealed error.
    PlainObject* sealedLink = make(&sealedTraits, root);
    PlainObject* child = make(&dynamicTraits, sealedLink);
    PlainObject* sealedChild = make(&sealedTraits, child);

    EXPECT_EQ(child->getAtomProperty(name("x")), AvmCore::intToAtom(1));
    EXPECT_EQ(child->getUintProperty(4), AvmCore::intToAtom(4));
    // Tests and writes stay on the object itself.
    EXPECT_FALSE(child->hasAtomProperty(name("x")));
    // Creates an x on the child that hides the root's: the child now reads 9 while the root keeps
    // 1.
    child->setAtomProperty(name("x"), AvmCore::intToAtom(9));
    EXPECT_EQ(child->getAtomProperty(name("x")), AvmCore::intToAtom(9));
    EXPECT_EQ(root->getAtomProperty(name("x")), AvmCore::intToAtom(1));

    EXPECT_EQ(sealedChild->getAtomProperty(name("x")), AvmCore::intToAtom(9));
    EXPECT_EQ(sealedChild->getUintProperty(4), AvmCore::intToAtom(4));
    // The object on which the read began decides what a miss does. sealedChild throws although
    // dynamic objects follow it in the chain, and child gives undefined although a sealed one
    // follows it.
    EXPECT_EQ(thrownError([&] { sealedChild->getAtomProperty(name("missing")); }), kReadSealedError);
    EXPECT_EQ(child->getAtomProperty(name("missing")), undefinedAtom);
}

TEST_F(ScriptObjectTest, PropertiesAndPrototypesSurviveCollections)
{
    // The prototype is kept in no variable here, so the child's delegate link has to keep it
    // alive.
    PlainObject* child = make(&dynamicTraits, make(&dynamicTraits));
    child->getDelegate()->setAtomProperty(name("inherited"), strAtom("from the prototype"));
    // Forty entries are far more than a small table holds, so the collections below meet a table
    // that has grown. Its values are strings such as "117" for index 39.
    for (uint32_t i = 0; i < 40; ++i)
        child->setUintProperty(i, core->intToString(int32_t(i) * 3)->toAtom());
    gc->collect(true, true);
    gc->collect(true, true);
    EXPECT_EQ(text(child->getAtomProperty(name("inherited"))), "from the prototype");
    for (uint32_t i = 0; i < 40; ++i)
        EXPECT_EQ(text(child->getUintProperty(i)), std::to_string(i * 3));
    // The type's size covers the object's own block; the property table must be counted on top of
    // it.
    EXPECT_GT(child->bytesUsed(), dynamicTraits.totalSize());
}

// An object made as a plain object that the zero-count reap finds dead gives back its dynamic
// table in the same reap: what only the table held is reaped with it (down a chain of such
// objects) instead of waiting for a full collection, and a value counted elsewhere too loses
// only the table's count.
// The holder's table lies in its own block, in a small container or in a large one.
TEST_F(ScriptObjectTest, AReapedPlainObjectReleasesWhatOnlyItsTableHeld)
{
    // The three counts select the three places for the holder's table, and the check on
    // isEmbedded() confirms that 0 alone leaves it in the object's block.
    for (uint32_t extraProperties : { 0u, 8u, 40u }) {
        auto made = [this] { return pondrak::PlainObject::createPlain(gc.get(), &dynamicTraits, nullptr); };
        ScriptObject* holder = made();
        ScriptObject* member = made();
        ScriptObject* inner = made();
        ScriptObject* kept = made();
        // A count from a holder outside this reap.
        kept->incrementRef();
        // The holder's table has the only count on member, and member's table the only one on
        // inner. Nothing counts the holder, so the reap starts there and works down the chain.
        member->setAtomProperty(name("inner"), inner->toAtom());
        holder->setAtomProperty(name("member"), member->toAtom());
        holder->setAtomProperty(name("kept"), kept->toAtom());
        // Two pairs fit the room in the holder's block. A removed pair among the others
        // holds no count.
        if (extraProperties) {
            holder->setUintProperty(3, strAtom("text"));
            // Stores one pair more than wanted, because index 10 is deleted again. With 8 extra
            // properties, nine are written at 10 to 18 and eight remain.
            for (uint32_t i = 0; i <= extraProperties; ++i)
                holder->setUintProperty(10 + i, kept->toAtom());
            holder->delUintProperty(10);
        }
        EXPECT_EQ(holder->getDynamicTable()->isEmbedded(), extraProperties == 0) << extraProperties;
        // One count is the test's own, one belongs to the "kept" property, and the rest to the
        // indexes still present: 10 when there are 8 extra properties. A count left behind by the
        // deleted pair would make it 11.
        EXPECT_EQ(kept->refCount(), 2u + extraProperties);
        // Weak references must be taken before the reap. Afterwards holder, member and inner point
        // to reclaimed objects, and only these references may be asked about them.
        grumel::GCWeakRef* gone[] = { gc->getWeakRef(holder), gc->getWeakRef(member), gc->getWeakRef(inner) };
        grumel::GCWeakRef* stays = gc->getWeakRef(kept);
        gc->zeroCountTable().reap(false);
        for (grumel::GCWeakRef* ref : gone)
            EXPECT_EQ(ref->get(), nullptr) << extraProperties;
        ASSERT_EQ(stays->get(), kept);
        EXPECT_EQ(kept->refCount(), 1u) << extraProperties;
        // Gives back the test's own count, the last one left, so that the object can be reclaimed
        // too.
        kept->decrementRef();
    }
}

// A plain object keeps its first table in its own block. Filled, emptied in part and filled
// again past that room, it answers and enumerates as an object whose table was a block of its
// own from the start: the same pairs in the same order after every step.
TEST_F(ScriptObjectTest, APlainObjectsFirstTableInItsOwnBlockActsAsATableOfItsOwn)
{
    ScriptObject* plain = pondrak::PlainObject::createPlain(gc.get(), &dynamicTraits, nullptr);
    // Made by the fixture, so its table is a separate block from the first property on; it serves
    // as the reference for the order of enumeration.
    PlainObject* separate = make(&dynamicTraits);
    plain->setAtomProperty(name("a"), strAtom("first"));
    separate->setAtomProperty(name("a"), strAtom("first"));
    EXPECT_TRUE(plain->getDynamicTable()->isEmbedded());
    EXPECT_FALSE(separate->getDynamicTable()->isEmbedded());
    struct Step {
        const char* name;
        const char* value; // null: the property is deleted
    };
    // Mixes names, indexes and a deletion. Starting from a alone, the steps end with eight pairs,
    // well past the two that fit in the object's block, and a is removed early and added again
    // last, so a reused or moved entry would show in the order.
    static const Step steps[] = {
        { "b", "second" }, { "7", "seven" }, { "a", nullptr }, { "c", "third" },
        { "d", "fourth" }, { "e", "fifth" }, { "2", "two" }, { "f", "sixth" }, { "a", "again" },
    };
    for (const Step& step : steps) {
        // Both elements need the same static type for the braced list to be deduced, hence the
        // cast.
        for (ScriptObject* object : { plain, static_cast<ScriptObject*>(separate) }) {
            if (step.value)
                object->setAtomProperty(name(step.name), strAtom(step.value));
            else
                object->deleteAtomProperty(name(step.name));
        }
        // Compared after every step, so a difference is reported at the step that caused it,
        // including the one at which the table leaves the object's block.
        EXPECT_EQ(enumerate(plain), enumerate(separate)) << step.name;
    }
    EXPECT_FALSE(plain->getDynamicTable()->isEmbedded());
    gc->collect(true, true);
    EXPECT_EQ(enumerate(plain), enumerate(separate));
    EXPECT_EQ(text(plain->getAtomProperty(name("a"))), "again");
}

// What only a table in its object's block holds is marked with the object: values stored while
// an incremental collection marks, after the object was marked, survive it and the next one.
TEST_F(ScriptObjectTest, ValuesOfATableInItsObjectsBlockSurviveCollections)
{
    ScriptObject* plain = pondrak::PlainObject::createPlain(gc.get(), &dynamicTraits, nullptr);
    // A count keeps it from the zero-count reap, the root from the collections.
    plain->incrementRef();
    // Registers the local variable itself as the root's memory range, so the collector finds the
    // object through the pointer stored there.
    grumel::GCRoot root(gc.get(), &plain, sizeof(plain));
    grumel::GCWeakRef* values[2];
    // One value is stored before marking starts and one after the slices. The first must be found
    // when the object is marked, the second although the object has already been visited; moving
    // either store would lose one of the two cases.
    values[0] = storeFreshValue(plain, 0);
    gc->startIncrementalMark();
    for (int slice = 0; slice < 8; slice++)
        gc->incrementalMarkSlice();
    values[1] = storeFreshValue(plain, 1);
    // With two pairs the table must still be in the object's block, or the test would be about a
    // separate table.
    ASSERT_TRUE(plain->getDynamicTable()->isEmbedded());
    // The collection that ends the marking sees no stack: the table alone holds the values.
    gc->collect(false, true);
    for (grumel::GCWeakRef* value : values)
        EXPECT_NE(value->get(), nullptr);
    gc->collect(true, true);
    // Reading the texts back shows that the strings are intact, beyond their weak references still
    // being set.
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_EQ(text(plain->getAtomProperty(keyName(i))), "value " + std::to_string(i));
    plain->decrementRef();
}

// A native instance whose type does not count its fields, as a native function's need not:
// one field lies where the type puts the table. It derives from the core's plain object, as the
// native replacer functions do, but is not made as one.
class FieldAtTableOffset : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;
    // Nonzero, so that a reap which took these words for a table would have something to act on.
    uintptr_t field { 0x5801fa001 };
};

// Only an object made as a plain object or an Array gives back its table when reaped: the reap
// of any other object leaves the words at its type's table offset alone, whatever they hold.
TEST_F(ScriptObjectTest, AReapedNativeInstanceLeavesWhatLiesAtTheTableOffset)
{
    void* memory = ScriptObject::allocInstance(gc.get(), &dynamicTraits, sizeof(FieldAtTableOffset));
    auto* object = new (memory) FieldAtTableOffset(&dynamicTraits);
    // The test has a point only if the field really lies at the table offset. kSlotArea is
    // computed from the test's own class, so this also catches a difference in size from the
    // core's class.
    ASSERT_EQ(reinterpret_cast<char*>(&object->field) - static_cast<char*>(memory), ptrdiff_t(kSlotArea));
    grumel::GCWeakRef* ref = gc->getWeakRef(object);
    gc->zeroCountTable().reap(false);
    EXPECT_EQ(ref->get(), nullptr);
}

TEST_F(ScriptObjectTest, DictionariesKeepTheirPropertiesInAHeapTable)
{
    Traits dictionaryTraits { nullptr, nullptr, &objectTraits, BUILTIN_none };
    dictionaryTraits.addFlags(traitsflag::kDynamic | traitsflag::kDictionary);
    // A dictionary's layout sets aside 8 bytes at the table offset, where the other dynamic type
    // has 16, since its table lives elsewhere on the heap.
    dictionaryTraits.setInstanceLayout({}, {}, kSlotArea + 8, kSlotArea);
    PlainObject* dictionary = make(&dictionaryTraits);
    // Asked before anything has been stored: membership and enumeration must work on a dictionary
    // that is still empty.
    EXPECT_FALSE(dictionary->hasAtomProperty(name("k")));
    EXPECT_EQ(dictionary->nextNameIndex(0), 0);
    dictionary->setAtomProperty(name("k"), strAtom("value"));
    dictionary->setUintProperty(2, trueAtom);
    gc->collect(true, true);
    EXPECT_EQ(text(dictionary->getAtomProperty(name("k"))), "value");
    EXPECT_EQ(enumerate(dictionary), (std::vector<std::string> { "2=true", "k=value" }));
    EXPECT_TRUE(dictionary->deleteAtomProperty(name("k")));
    EXPECT_EQ(dictionary->getAtomProperty(name("k")), undefinedAtom);
    EXPECT_GT(dictionary->bytesUsed(), dictionaryTraits.totalSize());
}

TEST_F(ScriptObjectTest, LargeIndexesAreKeyedByTheirDecimalString)
{
    PlainObject* object = make(&dynamicTraits);
    String* found = nullptr;
    // A miss on an index never seen does not intern its decimal string.
    EXPECT_EQ(object->getUintProperty(4294967295u), undefinedAtom);
    // Must come before the first write below, which needs this very string as its key.
    EXPECT_FALSE(core->findInternedUint(4294967295u, found));
    EXPECT_FALSE(object->hasUintProperty(4294967294u));

    object->setUintProperty(4294967295u, AvmCore::intToAtom(7));
    // Written by index and read by name: both lead to the one entry under "4294967295".
    EXPECT_EQ(object->getAtomProperty(name("4294967295")), AvmCore::intToAtom(7));
    EXPECT_EQ(object->getUintProperty(4294967295u), AvmCore::intToAtom(7));
    EXPECT_TRUE(object->hasUintProperty(4294967295u));
    EXPECT_TRUE(object->delUintProperty(4294967295u));
    EXPECT_FALSE(object->hasUintProperty(4294967295u));

    // The first index keyed by string.
    object->setUintProperty(1u << 28, trueAtom);
    EXPECT_EQ(object->getAtomProperty(name("268435456")), trueAtom);
}

TEST_F(ScriptObjectTest, MultinamesReachDynamicPropertiesOnlyThroughPublicNames)
{
    PlainObject* object = make(&dynamicTraits);
    Namespace* publicNs = core->findPublicNamespace();
    Namespace* privateNs = Namespace::create(gc.get(), undefinedAtom, interned("p"), Namespace::Private, 0);
    Multiname publicName(publicNs, interned("x"));
    Multiname privateName(privateNs, interned("x"));
    // A set holding a single namespace still counts as a set: the failed read reports a different
    // error from the one for a plain private name.
    Multiname privateSet(NamespaceSet::createSingle(gc.get(), privateNs), interned("x"));
    Multiname attribute(publicNs, interned("x"));
    // The attribute flag alone makes the name unfit for dynamic properties, although its namespace
    // is public and x exists at this point. The delete answers false, while the write throws.
    attribute.setAttribute(true);

    object->setMultinameProperty(publicName, AvmCore::intToAtom(3));
    EXPECT_EQ(object->getAtomProperty(name("x")), AvmCore::intToAtom(3));
    EXPECT_EQ(object->getMultinameProperty(publicName), AvmCore::intToAtom(3));
    EXPECT_TRUE(object->hasMultinameProperty(publicName));
    EXPECT_FALSE(object->hasMultinameProperty(privateName));
    EXPECT_FALSE(object->deleteMultinameProperty(attribute));
    EXPECT_EQ(thrownError([&] { object->getMultinameProperty(privateName); }), kReadSealedError);
    EXPECT_EQ(thrownError([&] { object->getMultinameProperty(privateSet); }), kReadSealedNsError);
    EXPECT_EQ(thrownError([&] { object->setMultinameProperty(attribute, trueAtom); }), kWriteSealedError);
    EXPECT_TRUE(object->deleteMultinameProperty(publicName));
    EXPECT_FALSE(object->hasMultinameProperty(publicName));

    PlainObject* sealed = make(&sealedTraits);
    EXPECT_EQ(thrownError([&] { sealed->setMultinameProperty(publicName, trueAtom); }), kWriteSealedError);
}

TEST_F(ScriptObjectTest, PropertyErrorsNameThePropertyAndTheType)
{
    // Handed to the fixture's list, which owns the type beyond the end of this test's body.
    traits.push_back(std::make_unique<Traits>(nullptr, nullptr, &objectTraits, BUILTIN_none));
    Traits* sealedType = traits.back().get();
    sealedType->qualifiedName = { "Sealed", { NamespaceKind(Namespace::Public), "glimt.test" } };
    sealedType->setInstanceLayout({}, {}, kSlotArea, 0);
    PlainObject* sealed = make(sealedType);
    PlainObject* dynamic = make(&dynamicTraits);
    Namespace* privateNs = Namespace::create(gc.get(), undefinedAtom, interned("p"), Namespace::Private, 0);
    Multiname publicName(core->findPublicNamespace(), interned("x"));
    Multiname privateName(privateNs, interned("x"));
    Multiname privateSet(NamespaceSet::createSingle(gc.get(), privateNs), interned("x"));
    std::string sealedName = utf8(core->traitsToErrorString(sealedType));
    std::string dynamicName = utf8(core->traitsToErrorString(&dynamicTraits));
    // Checked first because the expected texts in the table are built from it; the qualified name
    // joins the namespace and the class name with a dot.
    ASSERT_EQ(sealedName, "glimt.test.Sealed");
    struct Case {
        const char* what;
        std::function<void()> body;
        int32_t error;
        const char* name;
        std::string type;
    };
    // The bodies capture by reference and run only in the loop below, while the names and objects
    // they use are still in scope. An index is reported as its decimal text, so index 2 appears as
    // "2".
    const Case cases[] = {
        { "sealed read", [&] { sealed->getAtomProperty(name("x")); }, kReadSealedError, "x", sealedName },
        { "sealed write", [&] { sealed->setAtomProperty(name("x"), trueAtom); }, kWriteSealedError, "x", sealedName },
        { "sealed index write", [&] { sealed->setUintProperty(2, trueAtom); }, kWriteSealedError, "2", sealedName },
        { "sealed enumerability", [&] { sealed->setAtomPropertyIsEnumerable(name("x"), false); }, kWriteSealedError,
            "x", sealedName },
        { "sealed multiname write", [&] { sealed->setMultinameProperty(publicName, trueAtom); }, kWriteSealedError,
            "x", sealedName },
        { "private read", [&] { dynamic->getMultinameProperty(privateName); }, kReadSealedError, "x", dynamicName },
        { "private set read", [&] { dynamic->getMultinameProperty(privateSet); }, kReadSealedNsError, "x",
            dynamicName },
        // The descendants operator names the type alone.
        { "descendants", [&] { sealed->getDescendants(publicName); }, kDescendantsNotSupportedError, "glimt.test.Sealed",
            "(none)" },
    };
    for (const Case& c : cases) {
        try {
            c.body();
            // Reached only if the body returned. The failure is recorded and the loop goes on, so
            // one run reports every case that is wrong.
            ADD_FAILURE() << c.what << ": nothing thrown";
        } catch (const ThrownError& error) {
            EXPECT_EQ(error.id, c.error) << c.what;
            EXPECT_EQ(error.name, c.name) << c.what;
            EXPECT_EQ(error.type, c.type) << c.what;
        }
    }
}

TEST_F(ScriptObjectTest, PlainObjectsCannotBeCalledOrConstructed)
{
    PlainObject* object = make(&dynamicTraits);
    object->setAtomProperty(name("notAFunction"), AvmCore::intToAtom(1));
    Atom argv[1] = { nullObjectAtom };
    Multiname member(core->findPublicNamespace(), interned("notAFunction"));
    EXPECT_EQ(thrownError([&] { object->call(0, argv); }), kCallOfNonFunctionError);
    EXPECT_EQ(thrownError([&] { object->construct(0, argv); }), kConstructOfNonFunctionError);
    // The property exists and holds a number, so the lookup succeeds and the error comes from
    // calling the value.
    EXPECT_EQ(thrownError([&] { object->callProperty(member, 0, argv); }), kCallOfNonFunctionError);
    EXPECT_EQ(thrownError([&] { object->applyTypeArgs(0, argv); }), kTypeAppOfNonParamTypeError);
    EXPECT_EQ(thrownError([&] { object->getDescendants(member); }), kDescendantsNotSupportedError);
}

TEST_F(ScriptObjectTest, CallErrorsNameWhatWasCalled)
{
    PlainObject* object = make(&dynamicTraits);
    object->setAtomProperty(name("notAFunction"), AvmCore::intToAtom(1));
    Atom argv[1] = { nullObjectAtom };
    // Like thrownError(), but keeps the name. Both returns have to be of type std::string for the
    // lambda's return type to be deduced.
    auto nameInError = [&](auto body) {
        try {
            body();
        } catch (const ThrownError& error) {
            return error.name;
        }
        return std::string("(no error)");
    };
    Multiname present(core->findPublicNamespace(), interned("notAFunction"));
    Multiname absent(core->findPublicNamespace(), interned("missing"));
    EXPECT_EQ(nameInError([&] { object->callProperty(present, 0, argv); }), "notAFunction");
    // A missing property reads as undefined on a dynamic object, and the failed call still names
    // the property. A direct call has no property to name and reports "value".
    EXPECT_EQ(nameInError([&] { object->callProperty(absent, 0, argv); }), "missing");
    EXPECT_EQ(nameInError([&] { object->call(0, argv); }), "value");
}

TEST_F(ScriptObjectTest, PlainObjectsFormatWithTheirClassName)
{
    Traits named { interned("Shape"), nullptr, &objectTraits, BUILTIN_none };
    PlainObject* object = make(&named);
    EXPECT_EQ(utf8(object->formatObjectString()), "[object Shape]");
    // The queries for a more specific kind of object answer null on a plain one instead of
    // throwing.
    EXPECT_EQ(object->asBoundMethod(), nullptr);
    EXPECT_EQ(object->asArray(), nullptr);
    EXPECT_EQ(object->asClassObject(), nullptr);
    EXPECT_EQ(object->callEnvironment(), nullptr);
    EXPECT_EQ(object->codeContextOfFunction(), nullptr);
}

TEST_F(ScriptObjectTest, SlotStoresCoerceToTheDeclaredType)
{
    PlainObject* object = make(&typedTraits);
    PlainObject* circle = make(&circleTraits);
    struct Case {
        TestSlot slot;
        Atom value;
        const char* read;
    };
    // Integer slots drop the fraction and wrap modulo 2^32: -3.7 becomes -3, 4294967297 is 2^32 +
    // 1 and becomes 1, and -1 stored as unsigned reads 4294967295. The cases share one object and
    // run in order, so the last one for each slot decides what the checks after the loop find.
    const Case cases[] = {
        { IntSlot, strAtom("12"), "12" },
        { IntSlot, core->doubleToAtom(-3.7), "-3" },
        { IntSlot, core->doubleToAtom(4294967297.0), "1" },
        { UintSlot, AvmCore::intToAtom(-1), "4294967295" },
        { UintSlot, strAtom("7"), "7" },
        { BooleanSlot, strAtom("x"), "true" },
        { BooleanSlot, strAtom(""), "false" },
        { BooleanSlot, core->doubleToAtom(0.5), "true" },
        { NumberSlot, strAtom("1.5"), "1.5" },
        { NumberSlot, undefinedAtom, "NaN" },
        { NumberSlot, trueAtom, "1" },
        { StringSlot, AvmCore::intToAtom(42), "42" },
        { StringSlot, undefinedAtom, "null" },
        { StringSlot, falseAtom, "false" },
        { ShapeSlot, circle->toAtom(), "circle" },
        { ShapeSlot, undefinedAtom, "null" },
        { TypedAtomSlot, undefinedAtom, "null" },
        { TypedAtomSlot, AvmCore::intToAtom(5), "5" },
        { AtomSlot, undefinedAtom, "undefined" },
        { AtomSlot, strAtom("s"), "s" },
    };
    for (const Case& c : cases) {
        object->coerceAndSetSlotAtom(c.slot, c.value);
        Atom read = object->getSlotAtom(c.slot);
        // The circle is recognized by identity, since a text could not show that the very same
        // object came back.
        std::string shown = read == circle->toAtom() ? "circle" : text(read);
        EXPECT_EQ(shown, c.read) << "slot " << c.slot << " expecting " << c.read;
    }
    // The slot holds 7 from its last case, and an unsigned value this small reads back as an
    // integer atom, not as a double.
    EXPECT_EQ(atomKind(object->getSlotAtom(UintSlot)), uintptr_t(kIntptrType));
    EXPECT_EQ(object->slotObject(ShapeSlot), nullptr);
    object->coerceAndSetSlotAtom(ShapeSlot, circle->toAtom());
    EXPECT_EQ(object->slotObject(ShapeSlot), circle);
    // Asking a slot that does not hold objects for its object gives null.
    EXPECT_EQ(object->slotObject(IntSlot), nullptr);

    // A value of another type leaves the slot as it was.
    PlainObject* unrelated = make(&sealedTraits);
    // Two ways to fail the shape type: a string, and an object whose type does not derive from it.
    // The conversion has to fail before the slot is written, as the circle stored above must still
    // be there afterwards.
    EXPECT_EQ(thrownError([&] { object->coerceAndSetSlotAtom(ShapeSlot, strAtom("circle")); }), kCheckTypeFailedError);
    EXPECT_EQ(
        thrownError([&] { object->coerceAndSetSlotAtom(ShapeSlot, unrelated->toAtom()); }), kCheckTypeFailedError);
    EXPECT_EQ(object->slotObject(ShapeSlot), circle);
}

} // namespace
} // namespace pondrak::testing
