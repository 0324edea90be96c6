// The OpenType layout engine on small fonts built by data/make_layout_fonts.py: feature and
// lookup selection, the substitution and positioning lookup types, GDEF and BASE, and the
// malformed tables a font from a movie may carry.

#include "text/fonts/engine/OpenTypeLayout.h"
#include "text/fonts/layout/OpenTypeFeatures.h"
#include "text/fonts/tests/LayoutTestSupport.h"

#include <gtest/gtest.h>

using namespace fontengine;
using namespace fontengine::testing;

namespace {

// The parameter is a reference to an array of five chars, so only a literal of four characters
// plus its terminator binds. A tag of the wrong length fails to compile instead of selecting
// nothing at run time, and short tags must be padded with spaces.
constexpr uint32_t tag(const char (&text)[5]) { return makeTag(text[0], text[1], text[2], text[3]); }

// Glyph ids of layout.ttf.
enum : int32_t { gA = 2, gV = 3, ga = 5, gb = 6, gc = 7, gd = 8, gf = 9, gi = 10, gk = 11, gx = 12, gc1 = 13, gc2 = 14, gc3 = 15,
    gm1 = 16, gm2 = 17, gffi = 18, gabc = 19 };

// font() is null when the fixture could not be opened, so each test passes the object through
// REQUIRE_LAYOUT_FONT before it uses the pointer.
struct LayoutFont {
    OpenedFont opened;
    explicit LayoutFont(const char* name)
        : opened(readFile(fixturePath(name)))
    {
    }
    SfntFont* font() const { return opened.font; }
};

// The text mapped to glyphs of the font, every record in the font at one font unit per 1/2048 px.
BufferPointer mapped(SfntFont* font, const std::u16string& text)
{
    // Until the loop reaches a record, its glyph field still holds the character. The character is
    // read and replaced by the glyph id in the same statement, so a second pass over the buffer
    // would look glyph ids up as characters.
    BufferPointer buffer = makeBuffer(text);
    for (int32_t i = 0; i < buffer->count(); ++i) {
        EngineStatus status = 0;
        buffer->setGlyph(i, int32_t(sfntMapCharacter(&status, font, uint32_t(buffer->glyph(i)))));
        buffer->setKind(i, KindGlyph);
        buffer->setFont(i, font);
    }
    return buffer;
}

// Runs the features of one table over the whole buffer and returns the end of the processed range,
// which moves when glyphs merge or multiply: three glyphs that become five return 5. The script
// requested is 'latn' in every test, so fonts without it depend on the DFLT fallback. Errors show
// up in buffer->status(), not in the return value.
int32_t apply(SfntFont* font, GlyphBuffer* buffer, uint32_t table, std::initializer_list<uint32_t> tags,
    uint32_t language = TagDflt, LookupFilter* filter = nullptr)
{
    std::vector<uint32_t> list(tags);
    return sfntApplyFeatures(font, table, makeTag('l', 'a', 't', 'n'), language, list.data(), uint32_t(list.size()), buffer, 0,
        buffer->count(), 0, buffer->count(), filter);
}

std::vector<int32_t> glyphs(const GlyphBuffer* buffer)
{
    std::vector<int32_t> result;
    for (int32_t i = 0; i < buffer->count(); ++i)
        result.push_back(buffer->glyph(i));
    return result;
}

// GTEST_SKIP returns from the enclosing function, so the macro belongs directly in a TEST body and
// not in a helper that returns a value. Inside a loop it ends the whole test, not just the current
// case.
#define REQUIRE_LAYOUT_FONT(f)                                  \
    do {                                                        \
        if (!(f).font())                                        \
            GTEST_SKIP() << "layout fixture fonts not built";   \
    } while (0)

TEST(FontsLayoutSelection, DefaultScriptAndLanguageFallbacks)
{
    LayoutFont f("layout.ttf");
    REQUIRE_LAYOUT_FONT(f);
    // No 'latn' script: the DFLT script's language systems answer. 'locl' exists only for TRK.
    struct Case {
        uint32_t language;
        int32_t expected;
    };
    // TRK has its own language system, whose 'locl' turns i into d. DEU has none and falls to the
    // default one, so it behaves like TagDflt and i stays.
    const Case cases[] = { { TagDflt, gi }, { makeTag('T', 'R', 'K', ' '), gd }, { makeTag('D', 'E', 'U', ' '), gi } };
    for (const Case& c : cases) {
        BufferPointer buffer = mapped(f.font(), u"i");
        apply(f.font(), buffer.get(), TagGSUB, { tag("locl") }, c.language);
        EXPECT_EQ(buffer->glyph(0), c.expected) << std::hex << c.language;
    }
    EngineStatus status = 0;
    // The query reports only what the script list holds. It answers false for 'latn' even though
    // the loop above was served for that same script through DFLT.
    EXPECT_FALSE(sfntHasScript(&status, f.font(), true, makeTag('l', 'a', 't', 'n')));
    EXPECT_TRUE(sfntHasScript(&status, f.font(), true, TagDFLT));
}

TEST(FontsLayoutSelection, LookupsOfSeveralFeaturesRunInLookupOrder)
{
    LayoutFont f("layout-feature-order.ttf");
    REQUIRE_LAYOUT_FONT(f);
    EngineStatus status = 0;
    TableStream* gsub = f.font()->gsubStream;
    // The selection asks for DFLT directly, so the list checked below does not depend on script
    // fallback.
    FeatureSelection* selection = featureSelectionCreate(plainEngineAllocator(), &status, gsub, TagDFLT, TagDflt, false);
    ASSERT_TRUE(selection);
    const uint32_t tags[] = { tag("liga"), tag("ccmp") };
    LookupList* list = lookupListCreate(plainEngineAllocator(), &status, gsub, selection, tags, 2);
    ASSERT_TRUE(list);
    // Lookup 0 is cited by both features and is kept twice, once per feature, which makes three
    // entries out of two distinct lookups. Entries sort by lookup index, then by the position of
    // the feature in the request.
    ASSERT_EQ(list->count, 3u);
    // liga lists lookups 4 and 0, ccmp lookup 0: 0 (liga), 0 (ccmp), 4 (liga).
    EXPECT_EQ(list->lookupIndices[0], 0);
    // A feature position is an index into tags: 0 stands for liga, 1 for ccmp.
    EXPECT_EQ(list->featurePositions[0], 0u);
    EXPECT_EQ(list->lookupIndices[1], 0);
    EXPECT_EQ(list->featurePositions[1], 1u);
    EXPECT_EQ(list->lookupIndices[2], 4);
    EXPECT_EQ(list->featurePositions[2], 0u);
    EXPECT_EQ(status, 0);
    lookupListFree(list);
    featureSelectionFree(selection);
}

// base has to remain the first member: the engine is handed &filter.base, and recordEntries casts
// that address back to the whole object.
struct RecordingFilter {
    LookupFilter base;
    std::vector<int32_t> entryCounts;
};

// Returning 1 lets the lookup go ahead, which is why the test below still expects the ligature
// while the filter records its calls.
int32_t recordEntries(LookupFilter* self, GlyphBuffer*, const int32_t*, int32_t, const uint32_t*, int32_t entryCount)
{
    reinterpret_cast<RecordingFilter*>(self)->entryCounts.push_back(entryCount);
    return 1;
}

TEST(FontsLayoutSelection, LookupOfTwoFeaturesRunsOnceAndItsFilterSeesBoth)
{
    LayoutFont f("layout-feature-order.ttf");
    REQUIRE_LAYOUT_FONT(f);
    BufferPointer buffer = mapped(f.font(), u"ffi");
    RecordingFilter filter { { recordEntries }, {} };
    apply(f.font(), buffer.get(), TagGSUB, { tag("liga"), tag("ccmp") }, TagDflt, &filter.base);
    EXPECT_EQ(glyphs(buffer.get()), std::vector<int32_t>({ gffi }));
    // The two list entries for lookup 0 must reach the filter as one call with an entry count of
    // 2. Two calls of one entry each would mean the lookup ran once per feature.
    ASSERT_EQ(filter.entryCounts.size(), 1u);
    EXPECT_EQ(filter.entryCounts[0], 2);
}

TEST(FontsLayoutSelection, FeatureIndexPastTheListContributesNothing)
{
    LayoutFont f("layout-bad-feature-index.ttf");
    REQUIRE_LAYOUT_FONT(f);
    BufferPointer buffer = mapped(f.font(), u"ffi");
    apply(f.font(), buffer.get(), TagGSUB, { tag("liga") });
    EXPECT_EQ(glyphs(buffer.get()), std::vector<int32_t>({ gffi }));
    // The bad index is dropped silently: the valid part of liga still forms the ligature, and no
    // error is left on the buffer.
    EXPECT_EQ(buffer->status(), 0);
}

TEST(FontsLayoutSubstitution, LigatureOverSkippedMarkRecordsComponents)
{
    LayoutFont f("layout.ttf");
    REQUIRE_LAYOUT_FONT(f);
    BufferPointer buffer = mapped(f.font(), u"ff\u0301i");
    int32_t end = apply(f.font(), buffer.get(), TagGSUB, { tag("liga") });
    // Four glyphs go in (f, f, mark, i) and two remain. The ligature takes the place of the first
    // f, and the skipped mark ends up behind it.
    EXPECT_EQ(end, 2);
    EXPECT_EQ(glyphs(buffer.get()), std::vector<int32_t>({ gffi, gm1 }));
    // The mark follows the second component of a true ligature.
    EXPECT_EQ(buffer->attrs(1).componentIndex, 1);
    // The count covers the matched letters f, f and i, not the mark that stood between them.
    // Component indices start at 0, so index 1 above is the second f.
    EXPECT_EQ(buffer->attrs(0).componentCount, 3);
}

TEST(FontsLayoutSubstitution, MultipleSubstitutionMovesTheEnd)
{
    LayoutFont f("layout.ttf");
    REQUIRE_LAYOUT_FONT(f);
    BufferPointer buffer = mapped(f.font(), u"akb");
    int32_t end = apply(f.font(), buffer.get(), TagGSUB, { tag("ccmp") });
    // k expands to three x glyphs, so the range end moves from 3 to 5. A caller that kept the old
    // end would leave out the last x and b.
    EXPECT_EQ(end, 5);
    EXPECT_EQ(glyphs(buffer.get()), std::vector<int32_t>({ ga, gx, gx, gx, gb }));
    // The inserted glyphs carry no character: word 0 is 0, no break before them.
    EXPECT_EQ(buffer->cluster(2).word0, 0u);
    EXPECT_EQ((buffer->cluster(2).word1 & ClusterBreakMask) >> ClusterBreakShift, 1u);
    // b has moved to position 4 but still refers to character 2 of "akb", so the link back to the
    // text survives the insertion.
    EXPECT_EQ(buffer->cluster(4).word0 & ClusterIndexMask, 2u);
}

TEST(FontsLayoutSubstitution, ChainingBacktrackSkipsIgnoredMarks)
{
    LayoutFont f("layout.ttf");
    REQUIRE_LAYOUT_FONT(f);
    struct Case {
        const char16_t* text;
        std::vector<int32_t> expected;
    };
    // b becomes d only when a comes before it. In the second case the match looks back past the
    // mark, which itself stays in the output; in the third c is the wrong context and b is kept.
    const Case cases[] = {
        { u"ab", { ga, gd } },
        { u"a\u0301b", { ga, gm1, gd } },
        { u"cb", { gc, gb } },
    };
    for (const Case& c : cases) {
        BufferPointer buffer = mapped(f.font(), c.text);
        apply(f.font(), buffer.get(), TagGSUB, { tag("calt") });
        EXPECT_EQ(glyphs(buffer.get()), c.expected);
    }
}

TEST(FontsLayoutSubstitution, ReverseChainingIsRefusedWithoutChange)
{
    LayoutFont f("layout.ttf");
    REQUIRE_LAYOUT_FONT(f);
    BufferPointer buffer = mapped(f.font(), u"ab");
    apply(f.font(), buffer.get(), TagGSUB, { tag("ss01") });
    EXPECT_EQ(glyphs(buffer.get()), std::vector<int32_t>({ ga, gb }));
    // The refusal is reported through the buffer's status while the glyphs stay as they were, so
    // both have to be checked.
    EXPECT_EQ(buffer->status(), 0x081B1404);
}

TEST(FontsLayoutSubstitution, HostileContextLookupsAreContained)
{
    struct Case {
        const char* font;
        EngineStatus status;
    };
    // A lookup that calls itself stops at the nesting limit; a record past its input is refused.
    const Case cases[] = { { "layout-recursive.ttf", 0 }, { "layout-bad-sequence.ttf", 0x05D61407 } };
    for (const Case& c : cases) {
        LayoutFont f(c.font);
        REQUIRE_LAYOUT_FONT(f);
        // Each case gets a new buffer, so a status left by one font cannot show up in the next.
        BufferPointer buffer = mapped(f.font(), u"abab");
        apply(f.font(), buffer.get(), TagGSUB, { tag("calt") });
        EXPECT_EQ(buffer->count(), 4) << c.font;
        // Hitting the nesting limit is not an error and leaves status 0, whereas the bad sequence
        // index leaves a code. In both cases the four glyphs keep their number.
        EXPECT_EQ(buffer->status(), c.status) << c.font;
    }
}

// Shapes in the order the tables need: substitution first, because advances belong to the final
// glyphs; then the nominal advances; then GPOS, which adjusts them. Setting advances after GPOS
// would lose the kerning.
BufferPointer positioned(SfntFont* font, const std::u16string& text, std::initializer_list<uint32_t> gsub,
    std::initializer_list<uint32_t> gpos)
{
    BufferPointer buffer = mapped(font, text);
    // With no GSUB features requested nothing is applied, and the end is simply the glyph count.
    int32_t end = gsub.size() ? apply(font, buffer.get(), TagGSUB, gsub) : buffer->count();
    setGlyphAdvances(buffer.get(), 0, end, font, 0);
    apply(font, buffer.get(), TagGPOS, gpos);
    return buffer;
}

TEST(FontsLayoutPositioning, SingleAndPairAdjustments)
{
    LayoutFont f("layout.ttf");
    REQUIRE_LAYOUT_FONT(f);
    BufferPointer single = positioned(f.font(), u"x", {}, { tag("dist") });
    // Placement shifts where the glyph is drawn, while advance moves the pen for the next one. A
    // single adjustment can set both, so they are checked separately.
    EXPECT_EQ(single->attrs(0).xPlacement, 10);
    EXPECT_EQ(single->record(0).advance, 620);
    // The mark between A and V is ignored by the pair lookup and left alone.
    BufferPointer pair = positioned(f.font(), u"A\u0301V", {}, { tag("kern") });
    EXPECT_EQ(pair->record(0).advance, 520);
    EXPECT_EQ(pair->record(1).advance, 0);
    EXPECT_EQ(pair->record(2).advance, 600);
}

TEST(FontsLayoutPositioning, MarksAttachToBasesAndLigatureComponents)
{
    LayoutFont f("layout.ttf");
    REQUIRE_LAYOUT_FONT(f);
    // Both marks attach to the base (anchor 300, 700), the second not to the first.
    BufferPointer base = positioned(f.font(), u"a\u0301\u0302", {}, { tag("mark") });
    // The offset is counted from the pen, which already stands 600 units past the base's origin:
    // 300 - 600 = -300. Both marks expect the same values, as neither moves the pen.
    for (int32_t i : { 1, 2 }) {
        EXPECT_EQ(base->attrs(i).xPlacement, -300) << i;
        EXPECT_EQ(base->attrs(i).yPlacement, 700) << i;
    }
    // A mark after the third component of the abc ligature takes that component's anchor.
    BufferPointer ligature = positioned(f.font(), u"abc\u0301", { tag("liga") }, { tag("mark") });
    ASSERT_EQ(ligature->count(), 2);
    EXPECT_EQ(ligature->glyph(0), gabc);
    // liga has to run first in the same buffer: it leaves the component index on the mark, and the
    // mark lookup uses it to choose among the ligature's anchors. Index 2 is c.
    EXPECT_EQ(ligature->attrs(1).componentIndex, 2);
    EXPECT_EQ(ligature->attrs(1).xPlacement, 500 - 600);
    EXPECT_EQ(ligature->attrs(1).yPlacement, 650);
}

TEST(FontsLayoutPositioning, CursiveChainInLeftToRightText)
{
    LayoutFont f("layout.ttf");
    REQUIRE_LAYOUT_FONT(f);
    BufferPointer chain = positioned(f.font(), u"123", {}, { tag("curs") });
    EXPECT_EQ(chain->record(0).advance, 500);
    // The middle glyph: exit x - entry x, placed at minus its entry anchor.
    EXPECT_EQ(chain->record(1).advance, 400 - 50);
    EXPECT_EQ(chain->attrs(1).xPlacement, -50);
    EXPECT_EQ(chain->attrs(1).yPlacement, -20);
    // The last glyph has no following glyph to join, so only its placement is checked, not its
    // advance.
    EXPECT_EQ(chain->attrs(2).xPlacement, -20);
    EXPECT_EQ(chain->attrs(2).yPlacement, -30);
}

TEST(FontsLayoutGdefBase, LigatureCaretsAndBaseCoordinates)
{
    LayoutFont f("layout.ttf");
    REQUIRE_LAYOUT_FONT(f);
    EngineStatus status = 0;
    int32_t carets[3] = {};
    // The return value is the number of carets the glyph has, not the number that fit: with room
    // for 2 the answer is still 3. A caller can compare it with its capacity and ask again with a
    // larger array.
    EXPECT_EQ(sfntGetLigatureCarets(&status, f.font(), gffi, carets, 2), 3);
    EXPECT_EQ(carets[0], 0);
    EXPECT_EQ(sfntGetLigatureCarets(&status, f.font(), gffi, carets, 3), 3);
    EXPECT_EQ(carets[2], 600);
    // A glyph without caret data yields 0, which is an ordinary answer and not an error.
    EXPECT_EQ(sfntGetLigatureCarets(&status, f.font(), ga, carets, 3), 0);

    // The test opens this stream itself and must destroy it at the end.
    TableStream* base = f.font()->source->openTableStream(plainEngineAllocator(), &status, 0, makeTag('B', 'A', 'S', 'E'));
    ASSERT_TRUE(base);
    struct Case {
        uint32_t script;
        uint32_t baseline;
        int32_t expected;
    };
    // The records are sorted, DFLT first: a DFLT request takes the first record, an unknown
    // script the DFLT record.
    const uint32_t ideo = makeTag('i', 'd', 'e', 'o');
    const uint32_t romn = makeTag('r', 'o', 'm', 'n');
    // The cyrl case tells the fallback apart from a neighbouring record: it must give -100 as DFLT
    // does, not -120 as latn does.
    const Case cases[] = { { TagDFLT, ideo, -100 }, { makeTag('l', 'a', 't', 'n'), ideo, -120 },
        { makeTag('c', 'y', 'r', 'l'), ideo, -100 }, { makeTag('l', 'a', 't', 'n'), romn, 0 }, { TagDFLT, romn, -10 } };
    for (const Case& c : cases) {
        // Starts at 1, which no case expects, so an output that was never written fails the
        // comparison, even where 0 is expected.
        int32_t value = 1;
        EXPECT_EQ(baseCoordinate(plainEngineAllocator(), &status, base, c.script, c.baseline, 0, &value), 1);
        EXPECT_EQ(value, c.expected) << std::hex << c.script << " " << c.baseline;
    }
    // A baseline the script lacks returns 0 and overwrites the output with 0, while status stays
    // 0: absence is a normal result.
    int32_t value = 1;
    EXPECT_EQ(baseCoordinate(plainEngineAllocator(), &status, base, TagDFLT, makeTag('h', 'a', 'n', 'g'), 0, &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(status, 0);
    tableStreamDestroy(base);
}

} // namespace
