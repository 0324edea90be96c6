/*
 * Checks reference-like UTF-16 strings whose bodies come from a host, along with the legacy text
 * conversions and the growing unit buffer beside them. Appending links bodies into a rope, and the
 * first read of the units flattens it. TestHost supplies the memory, the shared empty body and the
 * table of interned names, so several tests compare body pointers instead of text. The version
 * given at creation, 9 or 5 here, decides whether text is treated as Unicode or as legacy code
 * page units, which changes comparison, indexing and conversion to bytes.
 */
#include "foundation/text/GlimtString16.h"
#include "foundation/text/LegacyText.h"
#include "gc/SystemAlloc.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace foundation {

namespace {

// A player stand-in that keeps every body and unit block until the test ends, as a collector would keep
// reachable ones.
class TestHost : public String16Host {
public:
    // Bodies live inside the blocks, so their destructors have to run before any block is freed.
    ~TestHost() override
    {
        for (StringRep16* body : m_bodies)
            body->~StringRep16();
        for (void* block : m_blocks)
            grumel::systemFree(block);
    }

    // The block is listed as a body before anything is constructed in it, so whoever asks for one
    // must construct a StringRep16 there; the destructor above will run on it.
    void* allocateBody(size_t size) override
    {
        void* block = keep(grumel::systemAlloc(size, grumel::kSystemAllocZero));
        m_bodies.push_back(static_cast<StringRep16*>(block));
        return block;
    }
    // The count is in units, not bytes, and unlike for bodies no zero fill is requested.
    uint16_t* allocateUnits(size_t count) override
    {
        return static_cast<uint16_t*>(keep(grumel::systemAlloc(count * sizeof(uint16_t))));
    }
    StringRep16* emptyBody() override
    {
        // Made on first use and then reused, so tests can recognise an empty result by its
        // pointer.
        if (!m_empty)
            m_empty = StringRep16::create(this, nullptr, 0, false);
        return m_empty;
    }
    StringRep16* internName(StringRep16* body) override
    {
        // The body's text must end in a zero unit, since no length is passed. emplace leaves an
        // existing entry alone, so the first body interned for a text is returned for later equal
        // ones.
        std::u16string text(reinterpret_cast<const char16_t*>(body->getBuffer()));
        auto [entry, added] = m_names.emplace(text, body);
        return entry->second;
    }

private:
    void* keep(void* block)
    {
        m_blocks.push_back(block);
        return block;
    }

    // Owns the memory. The bodies and names below only point into it, and keep records each block
    // here.
    std::vector<void*> m_blocks;
    std::vector<StringRep16*> m_bodies;
    std::map<std::u16string, StringRep16*> m_names;
    StringRep16* m_empty { nullptr };
};

class String16 : public testing::Test {
protected:
    // Version 9 decodes the bytes as UTF-8, while version 5 keeps a byte such as 0x8E as the unit
    // 0x8E.
    GlimtString16 utf8(const char* text) { return GlimtString16::GlimtString16FromChars(&host, text, 9); }
    GlimtString16 legacy(const char* text) { return GlimtString16::GlimtString16FromChars(&host, text, 5); }
    GlimtString16 units(const char16_t* text, int version = 9)
    {
        return GlimtString16::GlimtString16FromUTF16(&host, reinterpret_cast<const uint16_t*>(text), version);
    }
    // Takes the length from the string and not from a terminator, so a wrong length would show up
    // in the comparison.
    static std::u16string textOf(const GlimtString16& s)
    {
        return std::u16string(reinterpret_cast<const char16_t*>(s.rep()->getBuffer()), size_t(s.length()));
    }

    // As a fixture member it outlives the strings local to a test body, whose units and bodies it
    // holds.
    TestHost host;
};

TEST_F(String16, RopesFlattenOnFirstRead)
{
    GlimtString16 ab = utf8("ab");
    // The copy starts out with ab's text; the last check shows that neither the append nor the
    // flattening reaches ab.
    GlimtString16 rope = ab;
    rope.append(utf8("cd"));
    EXPECT_EQ(rope.length(), 4);
    EXPECT_FALSE(rope.rep()->isFlat());
    // Reading one unit is enough to flatten the whole rope, whereas length() above left it as it
    // was.
    EXPECT_EQ(rope.charCodeAt(0), 'a');
    EXPECT_TRUE(rope.rep()->isFlat());
    EXPECT_EQ(textOf(rope), u"abcd");
    EXPECT_EQ(textOf(ab), u"ab");
}

TEST_F(String16, ChainedAppendsFlattenAroundAnInnerFlattenedNode)
{
    GlimtString16 s = utf8("one");
    s.append(utf8("-two"));
    // inner holds a node in the middle of the chain that s goes on to build. Reading it flattens
    // that node alone, so the later walk over s meets a flat body where it would otherwise find
    // two halves. tail is a rope too, which gives the right side depth. The lengths add up as 3 +
    // 4 + 6 + 5 + 5 + 1 = 24.
    GlimtString16 inner = s;
    s.append(utf8("-three"));
    EXPECT_EQ(textOf(inner), u"one-two");
    s.append(utf8("-four"));
    GlimtString16 tail = utf8("-five");
    tail.append(utf8("!"));
    s.append(tail);
    EXPECT_EQ(textOf(s), u"one-two-three-four-five!");
    EXPECT_EQ(s.length(), 24);
}

TEST_F(String16, AppendingEmptyStrings)
{
    GlimtString16 empty(&host);
    GlimtString16 word = utf8("word");
    // Appending to an empty string takes over the other body, and appending an empty one keeps the
    // current body, so no rope node is made in either case.
    empty.append(word);
    EXPECT_EQ(empty.rep(), word.rep());
    word.append(GlimtString16(&host));
    EXPECT_EQ(word.rep(), empty.rep());
    EXPECT_EQ(utf8("").rep(), host.emptyBody());
}

TEST_F(String16, LegacyAndUTF16BodiesCompare)
{
    // ASCII text matches across encodings. The legacy byte E9 is a code page value, so it differs
    // from U+00E9 in a version 9 string but equals the same unit in a version 5 one.
    EXPECT_TRUE(legacy("abc").equals(utf8("abc")));
    EXPECT_FALSE(legacy("\xE9").equals(units(u"\u00E9")));
    EXPECT_TRUE(legacy("\xE9").equals(units(u"\u00E9", 5)));
    EXPECT_FALSE(utf8("abc").equals(utf8("abd")));
    EXPECT_FALSE(utf8("abc").equals(GlimtString16(&host)));
    EXPECT_TRUE(GlimtString16(&host).equals(units(u"")));
    // The two null cases have opposite signs: compare gives 1 for a null body, compareChars gives
    // -1 for null units.
    EXPECT_EQ(utf8("a").rep()->compare(nullptr), 1);
    const uint16_t chars[] = { 'a', 'b', 0 };
    EXPECT_EQ(utf8("ab").rep()->compareChars(chars, false), 0);
    EXPECT_EQ(utf8("ab").rep()->compareChars(nullptr, false), -1);
}

TEST_F(String16, CharCodesPastTheEnd)
{
    // Past the end, a legacy string answers 0 and a version 9 string NaN. A negative index gives
    // NaN even for legacy text.
    EXPECT_EQ(legacy("abc").charCodeAt(5), 0);
    EXPECT_TRUE(std::isnan(utf8("abc").charCodeAt(5)));
    EXPECT_TRUE(std::isnan(legacy("abc").charCodeAt(-1)));
    EXPECT_EQ(utf8("\xE2\x82\xAC").charCodeAt(0), 0x20AC);
}

TEST_F(String16, SearchesAndSubstrings)
{
    EXPECT_EQ(utf8("x:y").indexOfChar(':', 0), 1);
    EXPECT_EQ(utf8("abc:").indexOfChar(':', 0), -1);
    EXPECT_EQ(utf8("a:b:c").indexOfChar(':', 2), 1);

    struct Case {
        int32_t start;
        int32_t end;
        const char16_t* expected;
    };
    // The end is exclusive and -1 means up to the end. Other values are clamped: { 1, 9 } stops at
    // 4 and yields "bcd", and { -3, 1 } starts at 0 and yields "a" instead of counting back from
    // the end.
    const Case cases[]
        = { { 2, -1, u"cd" }, { 1, 1, u"" }, { 4, -1, u"" }, { 0, 2, u"ab" }, { 1, 9, u"bcd" }, { -3, 1, u"a" } };
    GlimtString16 abcd = utf8("abcd");
    for (const Case& c : cases)
        EXPECT_EQ(textOf(abcd.substring(c.start, c.end)), c.expected) << c.start << ", " << c.end;
    EXPECT_EQ(abcd.substring(4, -1).rep(), host.emptyBody());

    // Ranges follow the substring rules, and the lengths must agree too: { 0, 2 } covers "ab",
    // which does not equal "abc".
    EXPECT_TRUE(abcd.regionEquals(1, 3, utf8("bc")));
    EXPECT_FALSE(abcd.regionEquals(1, 3, utf8("bd")));
    EXPECT_TRUE(abcd.regionEquals(2, -1, legacy("cd")));
    EXPECT_TRUE(abcd.regionEquals(4, -1, GlimtString16(&host)));
    EXPECT_FALSE(abcd.regionEquals(0, 2, utf8("abc")));

    // The match works both ways: whichever text is shorter must be a prefix of the longer. A byte
    // above ASCII does not match even the unit with the same value.
    EXPECT_TRUE(utf8("http").matchesAsciiPrefix("http://x"));
    EXPECT_TRUE(utf8("http://x").matchesAsciiPrefix("http"));
    EXPECT_FALSE(utf8("ftp").matchesAsciiPrefix("http"));
    EXPECT_FALSE(units(u"\u00E9").matchesAsciiPrefix("\xE9"));
}

TEST_F(String16, CaseMappingAndInternedLowerCase)
{
    // The literal is split because the 'e' would otherwise be read as another hex digit of \x9F.
    // Mapping is one unit to one unit, so the sharp s stays instead of becoming "SS".
    EXPECT_EQ(textOf(utf8("Stra\xC3\x9F"
                          "e \xC3\xA9")
                         .toUpperCase()),
        u"STRA\u00DFE \u00C9");
    GlimtString16 lower = utf8("name");
    EXPECT_EQ(lower.rep()->getLowerCase(), lower.rep());
    GlimtString16 mixed = utf8("NaMe");
    GlimtString16 greek = utf8("\xCE\xA3\xCE\xB1");
    // "NaMe" and "NAME" are separate bodies that lower to the same text, so interning gives them
    // one pointer. That body is its own lower case form.
    StringRep16* interned = mixed.rep()->getLowerCase();
    EXPECT_EQ(interned->lowerCaseCache(), interned);
    EXPECT_EQ(utf8("NAME").rep()->getLowerCase(), interned);
    EXPECT_EQ(textOf(GlimtString16(greek.rep()->getLowerCase())), u"\u03C3\u03B1");
}

TEST_F(String16, LegacyNamesCompareThroughTheirLowerCaseForm)
{
    // The string objects here are temporaries; the raw body pointers stay valid because the host
    // keeps its bodies until the test ends.
    StringRep16* a = utf8("Width").rep();
    StringRep16* b = utf8("WIDTH").rep();
    // Both names are lowered before they are compared, and so is the third one below. "Width" and
    // "WIDTH" then share the interned "width". Passing true asks for a match that respects case,
    // which only the identical body passes here.
    a->getLowerCase();
    b->getLowerCase();
    EXPECT_TRUE(legacyNamesEqual(a, b, false));
    EXPECT_FALSE(legacyNamesEqual(a, b, true));
    EXPECT_TRUE(legacyNamesEqual(a, a, true));
    StringRep16* other = utf8("Height").rep();
    other->getLowerCase();
    EXPECT_FALSE(legacyNamesEqual(a, other, false));
}

TEST_F(String16, CTextsOfLegacyAndUTF16Bodies)
{
    // The same three units are read in two ways. As legacy bytes, 0xE9 is one byte and 0x8140
    // splits into 81 40, high byte first; as UTF-8, 0x8140 is a code point and encodes as E8 85
    // 80. The caller must release each result with systemFree.
    GlimtString16 old
        = GlimtString16::GlimtString16FromUTF16(&host, reinterpret_cast<const uint16_t*>(u"a\u00E9\u8140"), 5);
    char* bytes = old.rep()->newCString();
    EXPECT_STREQ(bytes, "a\xE9\x81\x40");
    grumel::systemFree(bytes);
    char* utf8Text = old.rep()->newUTF8();
    EXPECT_STREQ(utf8Text, "a\xC3\xA9\xE8\x85\x80");
    grumel::systemFree(utf8Text);
    char* modern = utf8("caf\xC3\xA9").rep()->newCString();
    EXPECT_STREQ(modern, "caf\xC3\xA9");
    grumel::systemFree(modern);
    // An empty body yields null, not an empty C string, so callers have to check before using the
    // text.
    EXPECT_EQ(GlimtString16(&host).rep()->newCString(), nullptr);
}

TEST_F(String16, FromCharsDecodesLongAndCutShortText)
{
    // The 302 bytes make 301 units, since the final pair is one character. A sequence cut off at
    // the end, like E2 82 below, is dropped.
    std::string longText(300, 'x');
    longText += "\xC3\xA9";
    EXPECT_EQ(utf8(longText.c_str()).length(), 301);
    EXPECT_EQ(textOf(utf8("ab\xE2\x82")), u"ab");
    EXPECT_TRUE(legacy("\xE9").rep()->isLegacyEncoding());
    EXPECT_EQ(textOf(legacy("\x8E")), u"\x8E");
}

TEST(LegacyText, DoubleByteCodePages)
{
    // In code page 932 the byte 82 leads a pair, so 82 A0 becomes the single unit 0x82A0. The last
    // 82 has no second byte and is left out.
    uint16_t* units = codePageToLegacyUnitsIn(932, "a\x82\xA0z\x82", 0, -1);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(units)), u"a\x82A0z");
    grumel::systemFree(units);
    // The numbers are an offset and a count: skip 'a', take two bytes. Without a double-byte code
    // page each becomes its own unit.
    units = codePageToLegacyUnits("a\x82\xA0", 1, 2);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(units)), u"\x82\xA0");
    grumel::systemFree(units);
    // Starting at 1 for two units skips 'a'. 0x82A0 gives two bytes and 0xE9 one, so the output
    // can be longer than the unit count.
    const uint16_t wide[] = { 'a', 0x82A0, 0xE9, 0 };
    char* bytes = legacyUnitsToBytes(wide, 1, 2);
    EXPECT_STREQ(bytes, "\x82\xA0\xE9");
    grumel::systemFree(bytes);
}

TEST(StringBuffer16, GrowsByDoubling)
{
    // Capacity includes the closing zero, so one place cannot hold 'a' and it doubles to 2, then
    // to 4 for 'b'. Three more units need six places, and the new capacity is the added 3 plus
    // twice the old 4, which is 11.
    StringBuffer16 buffer(1);
    buffer.appendChar('a');
    EXPECT_EQ(buffer.capacity(), 2u);
    buffer.appendChar('b');
    EXPECT_EQ(buffer.capacity(), 4u);
    const uint16_t more[] = { 'c', 'd', 'e' };
    buffer.appendUnits(more, 3);
    EXPECT_EQ(buffer.capacity(), 3u + 8u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer.units())), u"abcde");
    EXPECT_EQ(buffer.units()[buffer.count()], 0);
}

TEST_F(String16, BufferTakesAStringsUnits)
{
    StringBuffer16 buffer(128);
    GlimtString16 rope = utf8("left");
    rope.append(utf8("right"));
    buffer.appendString16(rope);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer.units())), u"leftright");
}

// A text longer than 32 bits can count is refused as too large instead of quietly becoming empty.
TEST(String16DeathTest, OverlongConcatenationStopsTheProcess)
{
    TestHost host;
    std::u16string megabyte(1 << 20, u'x');
    GlimtString16 block
        = GlimtString16::GlimtString16FromUTF16(&host, reinterpret_cast<const uint16_t*>(megabyte.c_str()), 9);
    // The block is 2^20 units, so 2047 of them make 2146435072, still below 2^31. One more reaches
    // 2^31 exactly. The text is never read, so the appends only link nodes and the gigabytes are
    // not copied.
    GlimtString16 text = block;
    for (int i = 1; i < 2047; ++i)
        text.append(block);
    EXPECT_EQ(text.length(), 2047 << 20);
    EXPECT_DEATH(
        {
            vmpiSetLogHook(logToStandardError);
            text.append(block);
            text.append(block);
        },
        "too-large");
}

TEST(String16DeathTest, OversizedBuffersStopTheProcess)
{
    StringBuffer16 buffer(4);
    vmpiSetLogHook(logToStandardError);
    EXPECT_DEATH(buffer.reserve(0x80000000u), "too-large");
    // The source is null, so the size has to be refused before any unit is read.
    EXPECT_DEATH(legacyUnitsToBytes(nullptr, 0, 1 << 30), "too-large");
    vmpiSetLogHook(nullptr);
}

} // namespace

} // namespace foundation
