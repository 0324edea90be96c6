#include "StringFixture.h"

#include "gc/GCHeap.h"
#include "gc/GCRoot.h"

#include <cstdio>

#include <cstring>
#include <vector>

namespace pondrak::testing {

namespace {

class StringInternTest : public StringTest {
protected:
    // Interns a fresh text and lets go of it, leaving no pointer on this frame.
    __attribute__((noinline)) uintptr_t internUnreachable(const char* text)
    {
        String* string = core->internString(latin1(text));
        return reinterpret_cast<uintptr_t>(string) ^ kHide;
    }

    __attribute__((noinline)) static void clearStack()
    {
        volatile char buffer[32 * 1024];
        std::memset(const_cast<char*>(buffer), 0, sizeof(buffer));
        asm volatile("" : : "r"(buffer) : "memory");
    }

    void collect()
    {
        clearStack();
        gc->collect();
    }

    // Not inlined: the string pointers it reads must not stay in the test body's frame.
    __attribute__((noinline)) int32_t slotOf(const char* text)
    {
        for (int32_t i = 0; i < core->stringTableSize(); i++) {
            uintptr_t slot = core->stringSlot(i);
            if (slot > StringCore::kDeletedSlot && reinterpret_cast<String*>(slot)->equalsLatin1(text))
                return i;
        }
        return -1;
    }

    // Pointers kept in this form do not look like pointers to the stack scan.
    static constexpr uintptr_t kHide = 0x5A5A5A5A5A5A5A5Aull;
};

} // namespace

TEST_F(StringInternTest, OneInstancePerText)
{
    String* fromLatin1 = core->internStringLatin1("propertyName");
    EXPECT_TRUE(fromLatin1->isInterned());
    EXPECT_TRUE(fromLatin1->isDynamic());
    EXPECT_EQ(core->internStringUTF16(u"propertyName"), fromLatin1);
    EXPECT_EQ(core->internString(latin1("propertyName")), fromLatin1);
    EXPECT_EQ(core->internString(wide(u"propertyName")), fromLatin1);
    EXPECT_EQ(core->internStringUTF8(reinterpret_cast<const uint8_t*>("propertyName"), -1), fromLatin1);
    EXPECT_EQ(core->internString(fromLatin1), fromLatin1);
    EXPECT_EQ(core->internString(nullptr), nullptr);
    EXPECT_EQ(core->findStringUTF8(reinterpret_cast<const uint8_t*>("propertyName"), 12), fromLatin1);
    EXPECT_EQ(core->findStringUTF8(reinterpret_cast<const uint8_t*>("absentName"), 10), nullptr);
    EXPECT_EQ(core->findStringUTF8(reinterpret_cast<const uint8_t*>("bad\xC3"), 4), nullptr);
    EXPECT_EQ(core->internStringUTF8(reinterpret_cast<const uint8_t*>("bad\xC3"), 4, false, true), nullptr);

    String* greek = core->internStringUTF16(u"\u03B1\u03B2\u03B3");
    EXPECT_EQ(core->internStringUTF8(reinterpret_cast<const uint8_t*>("\xCE\xB1\xCE\xB2\xCE\xB3"), -1), greek);
    EXPECT_EQ(core->findStringUTF8(reinterpret_cast<const uint8_t*>("\xCE\xB1\xCE\xB2\xCE\xB3"), 6), greek);

    // Null text is the empty text.
    EXPECT_EQ(core->internStringLatin1(nullptr), core->emptyString());
    EXPECT_EQ(core->internStringUTF16(nullptr), core->emptyString());
    EXPECT_TRUE(core->emptyString()->equalsLatin1(nullptr));
    EXPECT_EQ(latin1("keep")->appendLatin1(nullptr)->length(), 4);

    // The shared strings are the interned ones.
    EXPECT_EQ(core->internStringLatin1("x"), core->cachedChar('x'));
    EXPECT_EQ(core->internStringLatin1(""), core->emptyString());
}

// A pool's names and constants are interned from UTF-8 again at each use: a text already in
// the table is found without making a string, and a lenient text that does not decode strictly
// is made once and found as that string after.
TEST_F(StringInternTest, InterningAnInternedUTF8TextMakesNoString)
{
    struct Case {
        const char* text;
        bool decodesStrictly;
    };
    const Case cases[] = { { "propertyName", true }, { "\xCE\xB1\xCE\xB2\xCE\xB3", true }, { "bad\xC3", false },
        { "\xF8\x88\x80\x80\x80", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto* bytes = reinterpret_cast<const uint8_t*>(c.text);
        String* first = core->internStringUTF8(bytes, -1);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isInterned());
        uint64_t before = gc->totalAllocatedBytes();
        EXPECT_EQ(core->internStringUTF8(bytes, int32_t(strlen(c.text))), first);
        EXPECT_EQ(core->internStringUTF8(bytes, -1, true), first);
        if (c.decodesStrictly)
            EXPECT_EQ(gc->totalAllocatedBytes(), before);
        else
            EXPECT_EQ(core->internStringUTF8(bytes, -1, false, true), nullptr);
    }
}

TEST_F(StringInternTest, LongUTF8LookupUsesScratchMemory)
{
    std::string text(5000, 'q');
    String* interned = core->internStringLatin1(text.c_str());
    EXPECT_EQ(core->findStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size())), interned);
}

TEST_F(StringInternTest, InternedSubstringsDropLargeMasters)
{
    std::string text(100, 'a');
    text.replace(10, 5, "bcdef");
    String* master = latin1(text.c_str());
    String* shortName = core->internSubstring(master, 10, 60);
    EXPECT_TRUE(shortName->isDynamic());
    EXPECT_EQ(shortName->length(), 50);
    String* longName = core->internSubstring(master, 10, 90);
    EXPECT_TRUE(longName->isDependent());
    EXPECT_EQ(core->internSubstring(master, 10, 60), shortName);
    EXPECT_EQ(core->internSubstring(master, 10, 15), core->internStringLatin1("bcdef"));
    EXPECT_EQ(core->internSubstring(master, 0, 100), core->internString(master));
}

TEST_F(StringInternTest, NumericNames)
{
    String* seven = core->internInt(7);
    EXPECT_TRUE(seven->equalsLatin1("7"));
    EXPECT_EQ(core->internStringLatin1("7"), seven);
    EXPECT_EQ(core->internUint(7), seven);
    EXPECT_TRUE(core->internInt(-12)->equalsLatin1("-12"));

    String* found = nullptr;
    EXPECT_TRUE(core->findInternedUint(7, found));
    EXPECT_EQ(found, seven);
    EXPECT_FALSE(core->findInternedUint(4294967295u, found));
    String* large = core->internUint(4294967295u);
    EXPECT_TRUE(large->equalsLatin1("4294967295"));
    EXPECT_TRUE(core->findInternedUint(4294967295u, found));
    EXPECT_EQ(found, large);
    EXPECT_FALSE(core->findInternedUint(12345, found));

    // Lookups of existing names by raw data allocate nothing.
    String* name = core->internStringLatin1("existingName");
    uint64_t allocated = gc->totalAllocatedBytes();
    EXPECT_TRUE(core->findInternedUint(7, found));
    EXPECT_FALSE(core->findInternedUint(123, found));
    EXPECT_EQ(core->internStringLatin1("existingName"), name);
    EXPECT_EQ(core->internStringUTF16(u"existingName"), name);
    EXPECT_EQ(core->internInt(7), seven);
    EXPECT_EQ(gc->totalAllocatedBytes(), allocated);
}

TEST_F(StringInternTest, UnreachableEntriesBecomeDeletedMarkersAfterACollection)
{
    collect();
    int32_t liveBefore = core->stringCount();
    int32_t deletedBefore = core->deletedCount();
    uintptr_t hidden = internUnreachable("shortLivedName");
    int32_t slot = slotOf("shortLivedName");
    ASSERT_GE(slot, 0);
    EXPECT_EQ(core->stringCount(), liveBefore + 1);

    String* kept = core->internStringLatin1("keptName");
    collect();
    EXPECT_EQ(core->stringSlot(slot), StringCore::kDeletedSlot);
    EXPECT_EQ(core->stringCount(), liveBefore + 1);
    EXPECT_EQ(core->deletedCount(), deletedBefore + 1);
    EXPECT_EQ(core->internStringLatin1("keptName"), kept);
    EXPECT_EQ(core->internStringLatin1("x"), core->cachedChar('x'));
    EXPECT_EQ(core->internStringLatin1(""), core->emptyString());

    // The same text again is a new string in the first deleted slot on its path.
    String* again = core->internStringLatin1("shortLivedName");
    EXPECT_EQ(core->stringSlot(slot), reinterpret_cast<uintptr_t>(again));
    EXPECT_EQ(core->deletedCount(), deletedBefore);
    (void)hidden;
}

TEST_F(StringInternTest, GrowsAtEightyPercentCountingDeletedSlots)
{
    ASSERT_EQ(core->stringTableSize(), 1024);
    // The names live in a rooted array, so no collection drops them from the table.
    std::vector<String*> names;
    names.reserve(1024);
    grumel::GCRoot root(gc.get(), names.data(), 1024 * sizeof(String*));
    char text[16];
    // Fill to 818 slots in use: no growth yet.
    for (int i = 0; core->stringCount() + core->deletedCount() < 818; i++) {
        std::snprintf(text, sizeof(text), "name%d", i);
        names.push_back(core->internStringLatin1(text));
    }
    EXPECT_EQ(core->stringTableSize(), 1024);
    names.push_back(core->internStringLatin1("the819th"));
    ASSERT_EQ(core->stringCount() + core->deletedCount(), 819);
    // The next lookup rehashes; more than 512 live strings double the size.
    core->findStringLatin1("probe", 5);
    EXPECT_EQ(core->stringTableSize(), 2048);
    for (String* name : names)
        EXPECT_EQ(core->internString(latin1(textOf(name).c_str())), name);
}

TEST_F(StringInternTest, RehashWithFewLiveStringsOnlyClearsMarkers)
{
    core->rehashStrings(1024);
    int32_t live = core->stringCount();
    EXPECT_EQ(core->deletedCount(), 0);
    EXPECT_EQ(core->stringTableSize(), 1024);
    EXPECT_EQ(core->internStringLatin1("a"), core->cachedChar('a'));
    EXPECT_EQ(core->stringCount(), live);
}

} // namespace pondrak::testing
