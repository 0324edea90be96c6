// The glyph buffer: appending text, substitutions that split, merge and move records, and the
// cluster entries that tie records to their characters.

#include "text/fonts/layout/OpenTypeFeatures.h"
#include "text/fonts/layout/UnicodeProperties.h"
#include "text/fonts/tests/LayoutTestSupport.h"

#include <gtest/gtest.h>

using namespace fontengine;
using namespace fontengine::testing;

namespace {

// Masks off the flag bits that share word0 with the character index. i may equal count(), because
// a buffer has one more cluster entry than records; that closing entry holds the index just past
// the text.
uint32_t glyphIndexAt(const GlyphBuffer* buffer, int32_t i)
{
    return buffer->cluster(i).word0 & ClusterIndexMask;
}

TEST(FontsGlyphBuffer, AppendTextNumbersCodePointsByUnits)
{
    EngineStatus status = 0;
    BufferPointer buffer(GlyphBuffer::create(plainEngineAllocator(), &status, 0));
    const uint16_t text[] = { 'a', 'b', 0xD83D, 0xDE00, 'c' };
    // The last argument is the character index given to the first unit appended, so the two
    // records get 10 and 11 and the closing entry gets 12.
    buffer->appendText(text, 0, 2, utf16NextCodePoint, 10);
    ASSERT_EQ(buffer->count(), 2);
    EXPECT_EQ(buffer->glyph(1), 'b');
    EXPECT_EQ(buffer->cluster(0).word0, 10u | ClusterCharacterBoundary);
    EXPECT_EQ(buffer->cluster(2).word0, 12u | ClusterCharacterBoundary);
    EXPECT_EQ(buffer->cluster(1).word1, kNewClusterWord1);
    // A surrogate pair is one record and advances the index by two.
    buffer->appendText(text, 2, 5, utf16NextCodePoint, 12);
    // Three units were appended but they make two records, so the count goes from 2 to 4.
    ASSERT_EQ(buffer->count(), 4);
    EXPECT_EQ(buffer->glyph(2), 0x1F600);
    EXPECT_EQ(glyphIndexAt(buffer.get(), 3), 14u);
    // The pair took 12 and 13, so 'c' sits at 14 and the closing entry moves on to 15.
    EXPECT_EQ(glyphIndexAt(buffer.get(), 4), 15u);
    EXPECT_EQ(buffer->record(0).fontSize, 2048);
    EXPECT_EQ(buffer->record(0).flags2, 0x000FF003u);
    // An unpaired surrogate refuses the whole append.
    const uint16_t bad[] = { 'x', 0xDC00 };
    // The valid 'x' before the lone surrogate is not kept either: the count stays at 4.
    buffer->appendText(bad, 0, 2, utf16NextCodePoint, 15);
    EXPECT_EQ(buffer->status(), 0x02291D03);
    EXPECT_EQ(buffer->count(), 4);
}

// Appending one character at a time grows the arrays geometrically: a long paragraph made of
// many short runs is not copied once per run.
TEST(FontsGlyphBuffer, GrowsGeometrically)
{
    EngineStatus status = 0;
    BufferPointer buffer(GlyphBuffer::create(plainEngineAllocator(), &status, 0));
    const uint16_t letter[] = { 'a' };
    int32_t growths = 0;
    for (int32_t i = 0; i < 10000; ++i) {
        int32_t before = buffer->capacity();
        buffer->appendText(letter, 0, 1, utf16NextCodePoint, i);
        // Adds one for a call that changed the capacity and nothing otherwise.
        growths += buffer->capacity() != before;
    }
    EXPECT_EQ(buffer->count(), 10000);
    EXPECT_EQ(buffer->status(), 0);
    // The bound separates growth by a factor from growth by a step. Doubling from one record
    // passes 10000 after 14 growths, while steps of 100 records would take about 100.
    EXPECT_LT(growths, 40);
}

TEST(FontsGlyphBuffer, ReplaceGlyphInsertsCharacterlessRecords)
{
    BufferPointer buffer = makeBuffer(u"abc");
    const int32_t one[] = { 7 };
    buffer->replaceGlyph(1, one, 1);
    EXPECT_EQ(buffer->count(), 3);
    EXPECT_EQ(buffer->glyph(1), 7);
    // Gives record 1 a placement before the split, so that the inserted records have something to
    // inherit.
    buffer->setXPlacement(1, 5);
    const int32_t three[] = { 7, 8, 9 };
    // One record becomes three, so the count goes from 3 to 5 and 'c' moves from position 2 to 4.
    buffer->replaceGlyph(1, three, 3);
    ASSERT_EQ(buffer->count(), 5);
    EXPECT_EQ(buffer->glyph(3), 9);
    EXPECT_EQ(buffer->glyph(4), 'c');
    // An inserted record has neither a character index nor a boundary flag in its entry, which
    // shows that it stands for no character of its own.
    EXPECT_EQ(buffer->cluster(2).word0, 0u);
    EXPECT_EQ(buffer->cluster(2).word1, 0xFu | (1u << ClusterBreakShift) | (1u << ClusterKerningShift));
    // 'c' keeps character index 2 although its record is now at position 4: entries travel with
    // their records and are not renumbered.
    EXPECT_EQ(glyphIndexAt(buffer.get(), 4), 2u);
    EXPECT_EQ(glyphIndexAt(buffer.get(), 5), 3u);
    // The copies carry private copies of the split record's attributes.
    EXPECT_EQ(buffer->attrs(2).xPlacement, 5);
    EXPECT_NE(&buffer->attrs(2), &buffer->attrs(1));
}

TEST(FontsGlyphBuffer, LigateRecordsSwallowedClusterStarts)
{
    BufferPointer buffer = makeBuffer(u"abcde");
    // The loop runs to count() inclusive so that the closing entry is marked as well.
    for (int32_t i = 0; i <= buffer->count(); ++i)
        buffer->cluster(i).word0 |= ClusterStart;
    // The end is exclusive: records 2, 3 and 4 ('c', 'd', 'e') become one, which leaves 5 - 3 + 1
    // = 3.
    buffer->ligate(2, 5, 99);
    ASSERT_EQ(buffer->count(), 3);
    EXPECT_EQ(buffer->glyph(2), 99);
    EXPECT_EQ(glyphIndexAt(buffer.get(), 2), 2u);
    EXPECT_EQ(glyphIndexAt(buffer.get(), 3), 5u);
    // Three clusters were merged but two are recorded, because the start of 'c' stays on the
    // ligature's own entry.
    ASSERT_EQ(buffer->componentCountOf(2), 2);
    // The entries of 'd' and 'e' are found two integers apart, at 2 and 4. They are stored signed,
    // hence the casts before masking.
    const int32_t* table = buffer->components(2);
    EXPECT_EQ(uint32_t(table[2]) & ClusterIndexMask, 3u);
    EXPECT_EQ(uint32_t(table[4]) & ClusterIndexMask, 4u);
    EXPECT_EQ(table[1], 1);
}

TEST(FontsGlyphBuffer, LigateListKeepsRecordsBetween)
{
    BufferPointer buffer = makeBuffer(u"fxfyi");
    const int32_t listed[] = { 0, 2, 4 };
    // Records 0, 2 and 4 form the ligature, which takes the place of the first one listed; 'x' and
    // 'y' close up behind it.
    buffer->ligateList(listed, 3, 50);
    ASSERT_EQ(buffer->count(), 3);
    EXPECT_EQ(buffer->glyph(0), 50);
    EXPECT_EQ(buffer->glyph(1), 'x');
    EXPECT_EQ(buffer->glyph(2), 'y');
    EXPECT_EQ(glyphIndexAt(buffer.get(), 1), 1u);
    // 'y' still points at character 3, so the index steps from 1 to 3 over the second 'f', which
    // went into the ligature.
    EXPECT_EQ(glyphIndexAt(buffer.get(), 2), 3u);
    EXPECT_EQ(glyphIndexAt(buffer.get(), 3), 5u);
}

TEST(FontsGlyphBuffer, DeleteAndMove)
{
    BufferPointer buffer = makeBuffer(u"abcd");
    buffer->deleteGlyph(0);
    ASSERT_EQ(buffer->count(), 3);
    EXPECT_EQ(buffer->glyph(0), 'b');
    // The first entry keeps the buffer's first character index.
    EXPECT_EQ(glyphIndexAt(buffer.get(), 0), 0u);
    // With entry 0 held at index 0 and the next at 2, the record of 'b' now covers the deleted
    // character as well as its own.
    EXPECT_EQ(glyphIndexAt(buffer.get(), 1), 2u);

    BufferPointer moved = makeBuffer(u"abcd");
    // A destination equal to the end of the moved range changes nothing.
    moved->moveGlyphs(1, 2, 2);
    EXPECT_EQ(moved->glyph(1), 'b');
    moved->moveGlyphs(3, 4, 1);
    EXPECT_EQ(std::u16string({ char16_t(moved->glyph(0)), char16_t(moved->glyph(1)), char16_t(moved->glyph(2)), char16_t(moved->glyph(3)) }), u"adbc");
    // The destination is counted before the range is taken out: moving records 0 and 1 of "adbc"
    // to 4 puts them at the end and gives "bcad".
    moved->moveGlyphs(0, 2, 4);
    EXPECT_EQ(std::u16string({ char16_t(moved->glyph(0)), char16_t(moved->glyph(1)), char16_t(moved->glyph(2)), char16_t(moved->glyph(3)) }), u"bcad");
    EXPECT_EQ(glyphIndexAt(moved.get(), 0), 0u);
}

TEST(FontsGlyphBuffer, AttributesAreCopiedOnWrite)
{
    BufferPointer buffer = makeBuffer(u"ab");
    EXPECT_EQ(&buffer->attrs(0), &GlyphBuffer::defaultAttrs());
    // Storing the value a record already has must not allocate, so the record still points at the
    // shared defaults. The tests compare addresses to see this.
    buffer->setXPlacement(0, 0);
    EXPECT_EQ(&buffer->attrs(0), &GlyphBuffer::defaultAttrs());
    // The advance lives in the record itself, so changing it alone needs no private attributes.
    buffer->addPlacement(0, 0, 0, 10, 0);
    EXPECT_EQ(&buffer->attrs(0), &GlyphBuffer::defaultAttrs());
    EXPECT_EQ(buffer->record(0).advance, 10);
    buffer->record(0).flags2 |= Flag2AdvanceFromMetrics;
    // The vertical placement forces a private copy, and the call clears the metrics flag even
    // though its advance change is 0.
    buffer->addPlacement(0, 0, 3, 0, 0);
    EXPECT_EQ(buffer->attrs(0).yPlacement, 3);
    EXPECT_FALSE(buffer->record(0).flags2 & Flag2AdvanceFromMetrics);
    EXPECT_EQ(&buffer->attrs(1), &GlyphBuffer::defaultAttrs());
    // A tracking of zero does not count as tracking for the buffer.
    buffer->setTrackingLeft(1, 0);
    EXPECT_FALSE(buffer->hasTracking());
    buffer->setTrackingLeft(1, 100);
    buffer->setTrackingLeft(1, 100);
    EXPECT_TRUE(buffer->hasTracking());
}

TEST(FontsGlyphBuffer, BidiLevelReadsParagraphDirectionWhenAsked)
{
    BufferPointer buffer = makeBuffer(u"a");
    buffer->setBidiLevel(0, 4);
    EXPECT_EQ(buffer->bidiLevelOf(0), 4u);
    // With both flags set the stored level 4 is passed over and the paragraph's right-to-left
    // direction gives level 1.
    buffer->record(0).flags |= FlagParagraphRightToLeft | FlagReadParagraphDirection;
    EXPECT_EQ(buffer->bidiLevelOf(0), 1u);
}

// Reads glyphs back as text, which works while they still hold code points, before shaping. A
// value above 0xFFFF would be cut to 16 bits.
std::u16string glyphText(const GlyphBuffer* buffer)
{
    std::u16string text;
    for (int32_t i = 0; i < buffer->count(); ++i)
        text += char16_t(buffer->glyph(i));
    return text;
}

TEST(FontsGlyphBuffer, SubstituteAndRestoreRanges)
{
    BufferPointer buffer = makeBuffer(u"hyphenation");
    BufferPointer form = makeBuffer(u"hy-");
    std::vector<ClusterEntry> before;
    for (int32_t i = 0; i <= buffer->count(); ++i)
        before.push_back(buffer->cluster(i));
    // "hyp" becomes "hy-": the same length; then "hen" becomes "hy-" plus nothing (shorter).
    EXPECT_EQ(buffer->substituteRange(0, 3, form.get(), 0, 3), 0);
    EXPECT_EQ(glyphText(buffer.get()), u"hy-henation");
    EXPECT_EQ(buffer->lastSaved(), 0);
    BufferPointer shortForm = makeBuffer(u"x");
    // Positions 3 to 6 are counted in the buffer as the first substitution left it. Three records
    // become one, and the result is the change in length, -2.
    EXPECT_EQ(buffer->substituteRange(3, 6, shortForm.get(), 0, 1), -2);
    EXPECT_EQ(glyphText(buffer.get()), u"hy-xation");
    // The start of the latest substitution is reported; -1 below means that none is left to
    // restore.
    EXPECT_EQ(buffer->lastSaved(), 3);
    EXPECT_EQ(buffer->restoreAll(0), 2);
    EXPECT_EQ(glyphText(buffer.get()), u"hyphenation");
    EXPECT_EQ(buffer->lastSaved(), -1);
    // Stops the test before the loop if the lengths differ, since the loop indexes the saved
    // entries by the buffer's count.
    ASSERT_EQ(buffer->count() + 1, int32_t(before.size()));
    for (int32_t i = 0; i <= buffer->count(); ++i)
        EXPECT_EQ(buffer->cluster(i).word0, before[size_t(i)].word0) << i;
}

TEST(FontsGlyphBuffer, GroupsAndBoundaries)
{
    BufferPointer buffer = makeBuffer(u"ab cd ef");
    for (int32_t i = 0; i <= buffer->count(); ++i) {
        buffer->cluster(i).word0 |= ClusterStart;
        if (i == 0 || i == 3 || i == 6)
            buffer->cluster(i).word0 |= ClusterWordStart;
    }
    buffer->setXPlacement(3, 9);
    // Records 3 and 4 become one, so 8 records become 7. The group record takes over the placement
    // set on its first record.
    buffer->makeGroup(3, 5);
    ASSERT_EQ(buffer->count(), 7);
    ASSERT_TRUE(buffer->group(3));
    EXPECT_EQ(glyphText(buffer->group(3)), u"cd");
    EXPECT_EQ(buffer->attrs(3).xPlacement, 9);
    EXPECT_EQ(buffer->cluster(4).word0 & ClusterIndexMask, 5u);
    // Boundaries come from the group's own entries in place of the group record.
    EXPECT_EQ(buffer->collectBoundaries(nullptr, 0), 9);
    EXPECT_EQ(buffer->nextBoundary(0, false), 1);
    EXPECT_EQ(buffer->nextBoundary(0, true), 3);
    // Positions are character indices, not record positions: 4 is the 'd' inside the group, and
    // the next word starts at character 6.
    EXPECT_EQ(buffer->nextBoundary(4, true), 6);
    EXPECT_EQ(buffer->previousBoundary(5, true), 3);
    EXPECT_EQ(buffer->previousBoundary(0, false), -1);
    // Character 8 is the closing entry, so nothing follows it.
    EXPECT_EQ(buffer->nextBoundary(8, false), -1);

    BufferPointer single = makeBuffer(u"a");
    single->cluster(0).word0 |= ClusterStart;
    // The closing entry was not marked as a cluster start here, so there is no boundary after 0.
    EXPECT_EQ(single->nextBoundary(0, false), -1);
}

TEST(FontsGlyphBuffer, TypographicCaseConversion)
{
    auto caseCodes = [](const GlyphBuffer* buffer) {
        std::string codes;
        // Turns the three bits from bit 2 of flags2 into one digit for each record, so that a
        // whole buffer's case codes compare as a string.
        for (int32_t i = 0; i < buffer->count(); ++i)
            codes += char('0' + ((buffer->record(i).flags2 >> 2) & 7));
        return codes;
    };
    BufferPointer upper = makeBuffer(u"Stra\u00dfe");
    // The sharp s becomes two records, so six grow to seven and the returned 7 takes in the added
    // one.
    EXPECT_EQ(applyTypographicCase(upper.get(), 0, upper->count(), CaseUppercase), 7);
    EXPECT_EQ(glyphText(upper.get()), u"STRASSE");
    EXPECT_EQ(caseCodes(upper.get()), "2222222");
    BufferPointer small = makeBuffer(u"Ab1");
    applyTypographicCase(small.get(), 0, small->count(), CaseCapsAndSmallCaps);
    EXPECT_EQ(glyphText(small.get()), u"AB1");
    // 'A' is already a capital and '1' has no case, so both keep 0; 'b' becomes a capital marked
    // with code 3.
    EXPECT_EQ(caseCodes(small.get()), "030");
    BufferPointer turkish = makeBuffer(u"iI");
    for (int32_t i = 0; i < turkish->count(); ++i)
        turkish->record(i).payload = const_cast<LanguageEntry*>(languageFromTag("tr", 2));
    // The language comes from each record's payload: in Turkish 'i' gains a dotted capital and 'I'
    // a dotless small letter. The two ranges are kept apart so that the second call does not lower
    // the first result again.
    applyTypographicCase(turkish.get(), 0, 1, CaseUppercase);
    applyTypographicCase(turkish.get(), 1, 2, CaseLowercase);
    EXPECT_EQ(glyphText(turkish.get()), u"\u0130\u0131");
}

} // namespace
