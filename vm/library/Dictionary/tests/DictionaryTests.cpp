// Dictionary: keys by identity, names converted as on every dynamic object, and weak keys
// that let their entries go once a collection frees the key objects.

#include "vm/library/Serialization/tests/ScriptEngine.h"
#include "vm/library/Serialization/tests/SerializationFixture.h"

#include "gc/GC.h"
#include "vm/library/Dictionary/DictionaryNatives.h"

namespace pondrak::test {
namespace {

class DictionaryTest : public SerializationFixture {
public:
    DictionaryObject* newDictionary(bool weakKeys)
    {
        auto* made
            = static_cast<DictionaryObject*>(toplevel->builtinClass(BuiltinClassId::Dictionary)->constructObject());
        made->init(weakKeys);
        return made;
    }
    // Keys made here leave no pointer on the test's own frame.
    __attribute__((noinline)) void addKeys(DictionaryObject* dictionary, ArrayObject* keep, int count)
    {
        for (int i = 0; i < count; ++i) {
            ScriptObject* key = newObject();
            dictionary->setAtomProperty(key->toAtom(), AvmCore::intToAtom(i));
            if (i % 2 == 0)
                keep->setUintProperty(keep->get_length(), key->toAtom());
        }
    }
    __attribute__((noinline)) void scrubStack()
    {
        volatile char area[16384];
        for (size_t i = 0; i < sizeof area; ++i)
            area[i] = 0;
    }
    int32_t countEntries(DictionaryObject* dictionary)
    {
        int32_t count = 0;
        for (int32_t i = dictionary->nextNameIndex(0); i > 0; i = dictionary->nextNameIndex(i)) {
            if (dictionary->nextName(i) != undefinedAtom)
                ++count;
        }
        return count;
    }
};

TEST_F(DictionaryTest, ObjectKeysAreIdentitiesAndOtherKeysAreNames)
{
    DictionaryObject* dictionary = newDictionary(false);
    ScriptObject* first = newObject();
    ScriptObject* second = newObject();
    dictionary->setAtomProperty(first->toAtom(), str("one"));
    dictionary->setAtomProperty(second->toAtom(), str("two"));
    dictionary->setAtomProperty(first->toAtom(), str("first again"));
    EXPECT_EQ(text(dictionary->getAtomProperty(first->toAtom())), "first again");
    EXPECT_EQ(text(dictionary->getAtomProperty(second->toAtom())), "two");
    // The String "5" and the integer 5 are one entry; an object whose String is "5" is another.
    dictionary->setAtomProperty(name("5"), str("five"));
    EXPECT_EQ(text(dictionary->getAtomProperty(AvmCore::intToAtom(5))), "five");
    ScriptObject* five = newObject();
    five->setAtomProperty(name("toString"), str("5"));
    EXPECT_FALSE(dictionary->hasAtomProperty(five->toAtom()));
    EXPECT_TRUE(dictionary->hasAtomProperty(AvmCore::intToAtom(5)));
    EXPECT_EQ(countEntries(dictionary), 3);
    // Deleting an object key answers true, also for an object that is no key.
    EXPECT_TRUE(dictionary->deleteAtomProperty(first->toAtom()));
    EXPECT_TRUE(dictionary->deleteAtomProperty(five->toAtom()));
    EXPECT_FALSE(dictionary->hasAtomProperty(first->toAtom()));
    EXPECT_EQ(countEntries(dictionary), 2);
    // Enumeration gives the object keys as themselves.
    bool sawSecond = false;
    for (int32_t i = dictionary->nextNameIndex(0); i > 0; i = dictionary->nextNameIndex(i))
        sawSecond |= dictionary->nextName(i) == second->toAtom();
    EXPECT_TRUE(sawSecond);
    EXPECT_FALSE(dictionary->hasWeakKeys());
}

TEST_F(DictionaryTest, WeakKeysLoseTheirEntriesAfterACollectionAndStrongOnesStay)
{
    DictionaryObject* weak = newDictionary(true);
    DictionaryObject* strong = newDictionary(false);
    ArrayObject* keep = newArray();
    addKeys(weak, keep, 16);
    addKeys(strong, newArray(), 16);
    scrubStack();
    core->gc()->collect(true, true);
    EXPECT_TRUE(weak->hasWeakKeys());
    // The kept half of the weak keys stays, found and enumerated; the strong table keeps all.
    EXPECT_EQ(countEntries(weak), 8);
    EXPECT_EQ(countEntries(strong), 16);
    for (uint32_t i = 0; i < keep->get_length(); ++i)
        EXPECT_EQ(weak->getAtomProperty(keep->getUintProperty(i)), AvmCore::intToAtom(int32_t(2 * i)));
}

TEST_F(DictionaryTest, UnregisteredAliasesReadBackAsPlainObjects)
{
    // One sealed member "a" under the alias "zz", which no class is registered for.
    Atom read = decode(hex("0A 13 05 7A 7A 03 61 04 01"));
    ASSERT_TRUE(isObjectAtom(read));
    EXPECT_EQ(objectOf(read)->traits(), toplevel->builtinClass(BuiltinClassId::Object)->instanceTraits());
    EXPECT_EQ(get(read, "a"), AvmCore::intToAtom(1));
}

class DictionaryScriptTest : public ScriptEngineTest { };

TEST_F(DictionaryScriptTest, OperatorsKeyByIdentity)
{
    embed::Report report = call("dictionaryOperators");
    ASSERT_TRUE(report.completed()) << report.message;
    EXPECT_EQ(report.result, "object five true 2 undefined");
}

} // namespace
} // namespace pondrak::test
