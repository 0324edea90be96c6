/*
 * Checks strings from creation to garbage collection: which width and storage a new string gets,
 * when an append writes into an existing buffer, which buffer a substring shares, and how text
 * maps to hashes and integers. The fixture's helpers build the strings, and textOf or unitsOf read
 * them back. Content is checked apart from identity: comparing two String pointers asks for the
 * same object, not for equal text. The last tests add collections and a random run against plain
 * texts, where a wrongly shared or freed buffer shows up as changed text.
 */
#include "StringFixture.h"

#include "gc/GCRoot.h"
#include "vm/core/MathUtils.h"
#include "vm/core/StackString.h"

#include <cmath>
#include <cstring>

namespace pondrak::testing {

namespace {

using Str = std::u16string;

} // namespace

TEST_F(StringTest, CreatesFromLatin1InTheNarrowestWidth)
{
    String* text = latin1("h\xE9llo");
    EXPECT_TRUE(text->is8Bit());
    EXPECT_TRUE(text->isDynamic());
    EXPECT_FALSE(text->isSevenBit());
    EXPECT_EQ(unitsOf(text), Str(u"h\u00E9llo"));

    String* widened = String::createLatin1(core.get(), "ab", -1, String::k16Bit);
    EXPECT_TRUE(widened->is16Bit());
    EXPECT_EQ(unitsOf(widened), Str(u"ab"));

    // Static storage keeps the caller's pointer instead of copying, which the pointer comparison
    // below proves. The array must therefore outlive the string.
    static const char literal[] = "constant";
    String* constant = String::createLatin1(core.get(), literal, -1, String::kAutoWidth, String::Storage::Static);
    EXPECT_TRUE(constant->isStatic());
    EXPECT_EQ(constant->latin1Chars(), reinterpret_cast<const uint8_t*>(literal));
}

TEST_F(StringTest, HandsOutTheSharedEmptyAndOneCharacterStrings)
{
    EXPECT_EQ(latin1(""), core->emptyString());
    EXPECT_EQ(String::createLatin1(core.get(), nullptr), core->emptyString());
    EXPECT_EQ(latin1("a"), core->cachedChar('a'));
    EXPECT_EQ(utf16(u"a"), core->cachedChar('a'));
    EXPECT_EQ(utf8("z"), core->cachedChar('z'));
    // One character above ASCII has no shared object: two calls with E9 give two strings.
    EXPECT_NE(latin1("\xE9"), latin1("\xE9"));
    // A 16-bit request makes a string of its own even when empty.
    String* empty16 = String::createUTF16(core.get(), u"", 0, String::k16Bit);
    EXPECT_NE(empty16, core->emptyString());
    EXPECT_EQ(empty16->length(), 0);
}

TEST_F(StringTest, CreatesFromUTF16NarrowingWhenEveryUnitFits)
{
    String* narrow = utf16(u"caf\u00E9");
    EXPECT_TRUE(narrow->is8Bit());
    EXPECT_FALSE(narrow->isSevenBit());
    String* ascii = utf16(u"plain");
    EXPECT_TRUE(ascii->isSevenBit());
    String* greek = utf16(u"\u03B1\u03B2");
    EXPECT_TRUE(greek->is16Bit());
    // A forced 8-bit width fails with null rather than cutting 3B1 down to its low byte.
    EXPECT_EQ(String::createUTF16(core.get(), u"\u03B1", 1, String::k8Bit), nullptr);

    // A high surrogate at the end fails only strict decoding; a lone low surrogate never.
    const char16_t dangling[] = { u'a', 0xD800 };
    EXPECT_EQ(String::createUTF16(
                  core.get(), dangling, 2, String::kAutoWidth, String::Storage::Copy, String::Decoding::Strict),
        nullptr);
    String* kept = String::createUTF16(core.get(), dangling, 2);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->is16Bit());
    EXPECT_EQ(kept->charAt(1), 0xD800u);
    const char16_t lowOnly[] = { 0xDC00, u'a' };
    EXPECT_NE(String::createUTF16(
                  core.get(), lowOnly, 2, String::kAutoWidth, String::Storage::Copy, String::Decoding::Strict),
        nullptr);
    const char16_t terminated[] = { u'x', u'y', 0 };
    EXPECT_EQ(utf16Length(terminated), 2);
    EXPECT_EQ(unitsOf(String::createUTF16(core.get(), terminated)), Str(u"xy"));
}

TEST_F(StringTest, CreatesFromUTF8ChoosingTheWidth)
{
    // One row of UTF-8 input with its outcome. width is what the caller asks for and resultWidth
    // what width() must report, 0 for 8-bit and 1 for 16-bit; resultWidth and units are ignored
    // when created is false.
    struct Case {
        const char* bytes;
        int32_t width;
        bool strict;
        bool created;
        int32_t resultWidth;
        Str units;
    };
    // Worked rows in hex: C3 BF gives (3 << 6) + 3F = FF; F8 90 80 80 has zero lead bits and 10 <<
    // 12 = 10000, which takes a surrogate pair; F4 90 80 80 gives 110000, past the last code
    // point. C0 80 and E0 80 AF spell small values with too many bytes, so they count as invalid.
    const Case cases[] = {
        { "caf\xC3\xA9", String::kAutoWidth, false, true, 0, u"caf\u00E9" },
        // U+00FF needs 16-bit storage on this path.
        { "\xC3\xBF", String::kAutoWidth, false, true, 1, u"\u00FF" },
        { "\xC3\xBF", String::k8Bit, false, false, 0, u"" },
        { "\xC3\xA9", String::k8Bit, false, true, 0, u"\u00E9" },
        { "\xC3\xA9", String::k16Bit, false, true, 1, u"\u00E9" },
        // An encoded surrogate is taken as its unit.
        { "\xED\xA0\x80", String::kAutoWidth, true, true, 1, Str(1, char16_t(0xD800)) },
        { "\xF0\x9F\x98\x80", String::kAutoWidth, true, true, 1, u"\U0001F600" },
        // Invalid bytes become Latin-1 units unless strict.
        { "a\x80z", String::kAutoWidth, false, true, 0, u"a\u0080z" },
        { "a\x80z", String::kAutoWidth, true, false, 0, u"" },
        { "\xC0\x80", String::kAutoWidth, false, true, 0, u"\u00C0\u0080" },
        { "\xE0\x80\xAF", String::kAutoWidth, false, true, 0, u"\u00E0\u0080\u00AF" },
        { "\xC3", String::kAutoWidth, false, true, 0, u"\u00C3" },
        { "\xE2\x82", String::kAutoWidth, false, true, 0, u"\u00E2\u0082" },
        { "\xE2\x82\xAC\xC3", String::kAutoWidth, false, true, 1, u"\u20AC\u00C3" },
        // Leads from 0xF8 count by their low three bits unless strict.
        { "\xF8\x90\x80\x80", String::kAutoWidth, false, true, 1, u"\U00010000" },
        { "\xF8\x90\x80\x80", String::kAutoWidth, true, false, 0, u"" },
        // Beyond U+10FFFF there is no UTF-16 form: the bytes stay Latin-1 units.
        { "\xF4\x90\x80\x80", String::kAutoWidth, false, true, 0, u"\u00F4\u0090\u0080\u0080" },
        { "\xF4\x90\x80\x80", String::kAutoWidth, true, false, 0, u"" },
    };
    for (const Case& c : cases) {
        String* string = String::createUTF8(core.get(), reinterpret_cast<const uint8_t*>(c.bytes), -1, c.width,
            String::Storage::Copy, c.strict ? String::Decoding::Strict : String::Decoding::Lenient);
        ASSERT_EQ(string != nullptr, c.created) << c.bytes;
        if (!string)
            continue;
        EXPECT_EQ(string->width(), c.resultWidth) << c.bytes;
        EXPECT_EQ(unitsOf(string), c.units) << c.bytes;
    }
}

TEST_F(StringTest, StaticUTF8OfAsciiPointsAtTheInput)
{
    // Seven-bit text has the same bytes in UTF-8 and Latin-1, so the input itself can serve as the
    // buffer.
    static const char text[] = "static ascii";
    String* string = String::createUTF8(
        core.get(), reinterpret_cast<const uint8_t*>(text), -1, String::kAutoWidth, String::Storage::Static);
    EXPECT_TRUE(string->isStatic());
    EXPECT_TRUE(string->isSevenBit());
    EXPECT_EQ(string->latin1Chars(), reinterpret_cast<const uint8_t*>(text));
}

TEST_F(StringTest, AppendRunsInPlaceOnlyAtTheUsedEnd)
{
    String* a = latin1("aaaa");
    ASSERT_GT(a->charsLeft(), 0);
    // The b is written at unit 4 of a's buffer. ab becomes a dependent string of 5 units there,
    // while a keeps its length of 4 and so does not see the new unit.
    String* ab = a->appendLatin1("b");
    EXPECT_TRUE(ab->isDependent());
    EXPECT_EQ(ab->getMaster(), a);
    // The used end has moved: a second append to a copies.
    String* ac = a->appendLatin1("c");
    EXPECT_FALSE(ac->isDependent());
    EXPECT_EQ(textOf(ab), "aaaab");
    EXPECT_EQ(textOf(ac), "aaaac");
    EXPECT_EQ(textOf(a), "aaaa");
    // The newest result keeps appending in place.
    String* abd = ab->appendLatin1("d");
    EXPECT_EQ(abd->getMaster(), a);
    EXPECT_EQ(textOf(abd), "aaaabd");
}

TEST_F(StringTest, SuffixSubstringAtTheUsedEndAppendsInPlace)
{
    String* base = latin1("0123456789");
    // Units 6 to 10 end where base's used text ends, so the new units go into base's buffer at 10
    // and 11, and grown reads units 6 to 12.
    String* suffix = base->substring(6, 10);
    String* grown = suffix->appendLatin1("ab");
    EXPECT_EQ(grown->getMaster(), base);
    EXPECT_EQ(textOf(grown), "6789ab");
    // A prefix does not end at the used end: it copies.
    String* prefix = base->substring(0, 3);
    // Writing at unit 3 in place would overwrite the digit 3 that base still reads.
    String* copied = prefix->appendLatin1("x");
    EXPECT_FALSE(copied->isDependent());
    EXPECT_EQ(textOf(copied), "012x");
    EXPECT_EQ(textOf(grown), "6789ab");
}

TEST_F(StringTest, AppendWidensAndNeverWritesIntoStaticText)
{
    String* narrow = latin1("ab");
    // 3A9 does not fit an 8-bit buffer, so the result gets a 16-bit one with a and b widened. The
    // reverse append below widens E9 into the 16-bit text.
    String* mixed = narrow->append(utf16(u"\u03A9"));
    EXPECT_TRUE(mixed->is16Bit());
    EXPECT_EQ(unitsOf(mixed), Str(u"ab\u03A9"));
    String* back = mixed->append(latin1("\xE9"));
    EXPECT_EQ(unitsOf(back), Str(u"ab\u03A9\u00E9"));

    static const char literal[] = "fixed";
    String* constant = String::createLatin1(core.get(), literal, -1, String::kAutoWidth, String::Storage::Static);
    String* longer = constant->appendLatin1("!");
    EXPECT_STREQ(literal, "fixed");
    EXPECT_EQ(textOf(longer), "fixed!");

    // Joining with null or the empty string returns the other operand itself, with no new object.
    EXPECT_EQ(String::concatStrings(nullptr, narrow), narrow);
    EXPECT_EQ(String::concatStrings(core->emptyString(), narrow), narrow);
    EXPECT_EQ(narrow->append(nullptr), narrow);
    EXPECT_EQ(core->emptyString()->appendLatin1("q"), core->cachedChar('q'));
}

TEST_F(StringTest, AppendingInALoopKeepsTheText)
{
    String* text = core->emptyString();
    std::string expected;
    for (int i = 0; i < 3000; i++) {
        // The letters repeat every 26 units, so a dropped or doubled unit shifts the rest and
        // fails the comparison.
        char unit = char('a' + i % 26);
        text = text->appendChars(&unit, 1, String::k8Bit);
        expected.push_back(unit);
    }
    EXPECT_EQ(textOf(text), expected);
    EXPECT_EQ(text->length(), 3000);
}

TEST_F(StringTest, SubstringsShareTheBufferAndUseSharedStrings)
{
    String* text = latin1("hello world");
    EXPECT_EQ(text->substring(0, text->length()), text);
    // Bounds outside the text are clamped first: -5 to 99 becomes 0 to 11, the whole range, which
    // returns the string itself.
    EXPECT_EQ(text->substring(-5, 99), text);
    EXPECT_EQ(text->substring(4, 4), core->emptyString());
    EXPECT_EQ(text->substring(6, 2), core->emptyString());
    EXPECT_EQ(text->substring(4, 5), core->cachedChar('o'));
    String* world = text->substring(6, 11);
    EXPECT_TRUE(world->isDependent());
    EXPECT_EQ(world->getMaster(), text);
    // A substring of a substring resolves to the ultimate master.
    String* orl = world->substring(1, 4);
    // orl covers units 7 to 10 of text, from 6 + 1 to 6 + 4. Pointing straight at text avoids a
    // chain of masters.
    EXPECT_EQ(orl->getMaster(), text);
    EXPECT_EQ(textOf(orl), "orl");

    struct Case {
        int32_t start;
        int32_t length;
        const char* expected;
    };
    // Unlike substring, substr counts negative arguments from the end. 0,-1 ends at 3 - 1 = 2 and
    // gives ab; -2,5 starts at 1 and is cut to the 2 units left; 5,1 starts past the end and gives
    // nothing.
    const Case substrCases[] = { { 0, -1, "ab" }, { 1, 1, "b" }, { -2, 5, "bc" }, { 5, 1, "" }, { 0, 99, "abc" } };
    String* abc = latin1("abc");
    for (const Case& c : substrCases)
        EXPECT_EQ(textOf(abc->substr(c.start, c.length)), c.expected) << c.start << "," << c.length;
    EXPECT_EQ(textOf(abc->slice(-2, 3)), "bc");
    EXPECT_EQ(textOf(abc->slice(2, 1)), "");
}

TEST_F(StringTest, BufferManagementCopiesOutOfLargeMasters)
{
    std::string big(100, 'm');
    String* master = latin1(big.c_str());
    // The copy depends on how much of the master the substring leaves unused: 100 - 59 = 41 units
    // make it copy, 100 - 60 = 40 do not. The 16-bit case turns between 50 - 29 = 21 and 50 - 30 =
    // 20.
    String* shortOne = master->substring(0, 59);
    shortOne->releaseLargeMaster();
    EXPECT_TRUE(shortOne->isDynamic());
    EXPECT_EQ(textOf(shortOne), std::string(59, 'm'));
    String* longOne = master->substring(0, 60);
    longOne->releaseLargeMaster();
    EXPECT_TRUE(longOne->isDependent());

    // For 16-bit strings the slack is 20 units.
    String* wideMaster = wide(Str(50, u'w'));
    String* wideShort = wideMaster->substring(0, 29);
    wideShort->releaseLargeMaster();
    EXPECT_TRUE(wideShort->isDynamic());
    String* wideLong = wideMaster->substring(0, 30);
    wideLong->releaseLargeMaster();
    EXPECT_TRUE(wideLong->isDependent());

    char bytes[32] = "detachable";
    String* constant = String::createLatin1(core.get(), bytes, -1, String::kAutoWidth, String::Storage::Static);
    // The ten letters sit at the start of the array, so a range from byte 20 does not touch them
    // and the string stays static. A range covering them makes the string copy its text.
    constant->detachFromRange(bytes + 20, 5);
    EXPECT_TRUE(constant->isStatic());
    constant->detachFromRange(bytes, sizeof(bytes));
    EXPECT_TRUE(constant->isDynamic());
    bytes[0] = 'X';
    EXPECT_EQ(textOf(constant), "detachable");
}

TEST_F(StringTest, HashesAlikeFromStringsAndRawData)
{
    EXPECT_EQ(core->emptyString()->hashCode(), 0);
    // A one-character hash is the unit itself, 48 for the digit 0. hashUint must agree with the
    // hash of the decimal text: 123 gives 49, then (49 * 16) ^ 50 = 802, then (802 * 16) ^ 51 =
    // 12819.
    EXPECT_EQ(latin1("0")->hashCode(), 48);
    EXPECT_EQ(hashUint(0), 48);
    EXPECT_EQ(hashUint(123), latin1("123")->hashCode());
    EXPECT_EQ(hashUint(4294967295u), latin1("4294967295")->hashCode());
    // Hashing goes over units, not bytes, so the 8-bit and 16-bit forms of one text agree. Both
    // raw calls pass its length, 23 units.
    String* narrow = latin1("caf\xE9 with a longer text");
    String* widened = wide(u"caf\u00E9 with a longer text");
    EXPECT_EQ(narrow->hashCode(), widened->hashCode());
    EXPECT_EQ(narrow->hashCode(), hashLatin1("caf\xE9 with a longer text", 23));
    EXPECT_EQ(widened->hashCode(), hashUTF16(u"caf\u00E9 with a longer text", 23));
    // h = (h >> 28) ^ (h << 4) ^ unit, worked by hand for three units.
    int32_t h = 0;
    // The left shift runs unsigned so that high bits drop out without signed overflow. In hex the
    // steps are 3A9, then 3A90 ^ 61 = 3AF1, then 3AF10 ^ FF = 3AFEF.
    for (char16_t unit : { u'\u03A9', u'a', u'\xFF' })
        h = (h >> 28) ^ int32_t(uint32_t(h) << 4) ^ unit;
    EXPECT_EQ(utf16(u"\u03A9a\u00FF")->hashCode(), h);
}

TEST_F(StringTest, RecognisesArrayIndicesAndIntegerNames)
{
    struct Case {
        const char* text;
        bool index;
        uint32_t value;
        bool integer;
    };
    // Two limits differ: array indices run to 4294967294, one below the 32-bit maximum, while
    // integer atoms stop at 268435455, one below the 28th power of two. The plain decimal form is
    // required, so 01 and 1e3 are refused though they have numeric values.
    const Case cases[] = {
        { "0", true, 0, true },
        { "01", false, 0, false },
        { "", false, 0, false },
        { "268435455", true, 268435455, true },
        { "268435456", true, 268435456, false },
        { "4294967294", true, 4294967294u, false },
        { "4294967295", false, 0, false },
        { "12345678901", false, 0, false },
        { "-1", false, 0, false },
        { "1e3", false, 0, false },
    };
    for (const Case& c : cases) {
        uint32_t value = 0;
        // Texts of two or more characters get two separate strings, asked in opposite order: this
        // one for the index first, forInteger for the integer first. Neither answer may depend on
        // what the other query has cached.
        String* forIndex = latin1(c.text);
        EXPECT_EQ(forIndex->toArrayIndex(value), c.index) << c.text;
        if (c.index) {
            EXPECT_EQ(value, c.value) << c.text;
        }
        EXPECT_EQ(forIndex->toIntegerAtom() != 0, c.integer) << c.text;
        String* forInteger = utf16(std::u16string(c.text, c.text + std::strlen(c.text)));
        Atom atom = forInteger->toIntegerAtom();
        EXPECT_EQ(atom != 0, c.integer) << c.text;
        if (c.integer) {
            // The value sits above three tag bits, so 268435455 becomes 2147483640 plus the tag.
            // The tag is not zero, which keeps the atom of 0 apart from the 0 that means no
            // integer.
            EXPECT_EQ(atom, (Atom(c.value) << 3) | kIntptrType) << c.text;
        }
        // The cached answers agree with the first ones.
        EXPECT_EQ(forInteger->toIntegerAtom(), atom) << c.text;
        EXPECT_EQ(forIndex->toArrayIndex(value), c.index) << c.text;
    }
    String* big = latin1("4294967294");
    uint32_t value;
    // One index query settles both questions: the value is cached as an index, and being above
    // 268435455 it is marked as no integer too.
    ASSERT_TRUE(big->toArrayIndex(value));
    EXPECT_TRUE(big->flags() & String::kNotInteger);
    EXPECT_TRUE(big->flags() & String::kIndexCached);

    // A dependent string answers without caching in its master word.
    String* dependent = latin1("x42x")->substring(1, 3);
    EXPECT_EQ(dependent->toIntegerAtom(), (Atom(42) << 3) | kIntptrType);
    EXPECT_TRUE(dependent->isDependent());
    EXPECT_EQ(textOf(dependent), "42");
}

TEST_F(StringTest, ConvertsToNumberAndCopiesToAnotherCore)
{
    EXPECT_EQ(latin1("  42.5 ")->toNumber(), 42.5);
    EXPECT_TRUE(std::isnan(latin1("4x")->toNumber()));
    // U+2028, the line separator, is skipped as white space; the escape takes four digits, so 1e3
    // follows it.
    EXPECT_EQ(utf16(u"\u20281e3")->toNumber(), 1000);

    TestCore other(gc.get());
    String* copy = utf16(u"\u03A9mega")->copyToCore(&other);
    EXPECT_EQ(unitsOf(copy), Str(u"\u03A9mega"));
    EXPECT_TRUE(copy->is16Bit());
    String* narrowCopy = latin1("narrow")->copyToCore(&other);
    EXPECT_TRUE(narrowCopy->is8Bit());
    EXPECT_EQ(textOf(narrowCopy), "narrow");
    // Both cores use one collector, so the fixture's core is set on it again before other goes out
    // of scope.
    gc->setCore(core.get());
}

TEST_F(StringTest, ReportsItsSizeAndAtom)
{
    String* dynamicString = latin1("sized text");
    // A lower bound, since the buffer may hold spare room beyond the 10 units. The dependent
    // string owns no buffer and counts as the bare object.
    EXPECT_GE(dynamicString->bytesUsed(), sizeof(String) + 10);
    String* dependent = dynamicString->substring(1, 4);
    EXPECT_EQ(dependent->bytesUsed(), sizeof(String));
    EXPECT_EQ(dynamicString->toAtom(), reinterpret_cast<Atom>(dynamicString) | kStringType);
}

} // namespace pondrak::testing

namespace pondrak::testing {

TEST_F(StringTest, StringsAndTheirBuffersSurviveCollections)
{
    String* master = latin1("collected text that stays");
    String* dependent = master->substring(10, 14);
    String* appended = master->appendLatin1(" alive");
    String* wideText = utf16(u"\u03A9 survives");
    for (int i = 0; i < 3; i++) {
        gc->collect();
        // Each round builds a text of 1600 units and drops the earlier versions, so memory freed
        // by mistake is likely to be overwritten before the final checks.
        String* churn = core->emptyString();
        for (int j = 0; j < 200; j++)
            churn = churn->appendLatin1("garbage ");
    }
    EXPECT_EQ(textOf(dependent), "text");
    EXPECT_EQ(textOf(appended), "collected text that stays alive");
    EXPECT_EQ(unitsOf(wideText), u"\u03A9 survives");
    EXPECT_EQ(textOf(master), "collected text that stays");
}

} // namespace pondrak::testing

namespace pondrak::testing {

// A string that the marker has already reached takes a new buffer: the buffer must not
// be swept as garbage at the end of that collection.
TEST_F(StringTest, ABufferTakenDuringMarkingSurvivesTheSweep)
{
    static char bytes[] = "static text that moves into the collector";
    String* holder[2] = {
        String::createLatin1(core.get(), bytes, -1, String::kAutoWidth, String::Storage::Static),
        latin1("a master of some length")->substring(2, 8),
    };
    grumel::GCRoot root(gc.get(), holder, sizeof(holder));
    // Counted references keep the strings out of the zero-count reap.
    holder[0]->incrementRef();
    holder[1]->incrementRef();
    gc->startIncrementalMark();
    ASSERT_TRUE(gc->isMarking());
    // The new buffers are attached only once both strings carry the mark bit; earlier, the marker
    // could still find the buffers through the strings and the test would prove nothing.
    while (!(grumel::objectBitsOf(holder[0]) & grumel::BitMarked)
        || !(grumel::objectBitsOf(holder[1]) & grumel::BitMarked))
        gc->incrementalMarkSlice();
    holder[0]->detachFromRange(bytes, sizeof(bytes));
    holder[1]->copyToOwnBuffer();
    // Without the stack scan only the root keeps the strings, and only they keep the
    // buffers.
    gc->collect(false, true);
    // Fresh strings take up freed cells, so a buffer wrongly swept is likely to read as other
    // text.
    for (int i = 0; i < 2000; i++)
        latin1("overwrite the space of anything freed");
    gc->collect(false, true);
    EXPECT_EQ(textOf(holder[0]), "static text that moves into the collector");
    EXPECT_EQ(textOf(holder[1]), "master");
    holder[0]->decrementRef();
    holder[1]->decrementRef();
}

} // namespace pondrak::testing

namespace pondrak::testing {

// Random chains of appends and substrings over a pool of strings, checked against plain
// UTF-16 texts: in-place appends must never change what another string reads.
TEST_F(StringTest, RandomAppendsAndSubstringsKeepEveryText)
{
    constexpr int kPool = 24;
    String* pool[kPool]; // on the stack, so the collector sees them
    std::u16string model[kPool];
    for (int i = 0; i < kPool; i++) {
        pool[i] = latin1("seed");
        model[i] = u"seed";
    }
    uint32_t state = 12345;
    auto next = [&](uint32_t bound) {
        // Unsigned wrap-around is part of the generator. The low eight bits are dropped because
        // they repeat in short cycles; bound must not be zero.
        state = state * 1103515245 + 12345;
        return (state >> 8) % bound;
    };
    const char16_t pieces[] = { u'x', u'\u00E9', u'\u03A9', u'y', u'z' };
    for (int step = 0; step < 20000; step++) {
        // The three indices may coincide, so a string may be appended to itself or replaced by its
        // own substring. text is a copy, taken before the model changes.
        int target = int(next(kPool));
        int source = int(next(kPool));
        int other = int(next(kPool));
        String* from = pool[source];
        std::u16string text = model[source];
        int32_t length = int32_t(text.size());
        switch (next(4)) {
        case 0: {
            pool[target] = from->append(pool[other]);
            model[target] = text + model[other];
            break;
        }
        case 1: {
            char16_t unit = pieces[next(5)];
            int32_t width = unit > 0xFF ? String::k16Bit : String::k8Bit;
            uint8_t narrow = uint8_t(unit);
            pool[target] = width ? from->appendChars(&unit, 1, width) : from->appendChars(&narrow, 1, width);
            model[target] = text + unit;
            break;
        }
        case 2: {
            // The + 1 lets start and end reach length, so empty and full ranges occur, and it
            // keeps the bound above zero for an empty text.
            int32_t start = int32_t(next(uint32_t(length) + 1));
            int32_t end = start + int32_t(next(uint32_t(length - start) + 1));
            pool[target] = from->substring(start, end);
            model[target] = text.substr(size_t(start), size_t(end - start));
            break;
        }
        default:
            // Keep texts from growing without bound.
            if (length > 64) {
                pool[target] = from->substring(length - 8, length);
                model[target] = text.substr(size_t(length - 8));
            }
            break;
        }
        if (step % 2000 == 1999)
            gc->collect();
        if (step % 500 == 0) {
            for (int i = 0; i < kPool; i++)
                ASSERT_EQ(unitsOf(pool[i]), model[i]) << "step " << step << " string " << i;
        }
    }
    // The last check in the loop is at step 19500, so this one covers the final 499 steps and the
    // last collection.
    for (int i = 0; i < kPool; i++)
        EXPECT_EQ(unitsOf(pool[i]), model[i]) << i;
}

} // namespace pondrak::testing
