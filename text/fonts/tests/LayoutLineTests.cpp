// Line measure, the space justifier's rules and line breaking: elastic widths and their
// distribution, breaks of shaped text in DejaVu Sans against widths summed from the advances,
// justified lines that fill their width exactly.

#include "text/fonts/layout/LineLayout.h"
#include "text/fonts/layout/ParagraphAnalysis.h"
#include "text/fonts/layout/ParagraphShaping.h"
#include "text/fonts/layout/TextSegmentation.h"
#include "text/fonts/layout/UnicodeProperties.h"
#include "text/fonts/tests/LayoutTestSupport.h"

#include <gtest/gtest.h>

using namespace fontengine;
using namespace fontengine::testing;

namespace {

struct MeasureDeleter {
    void operator()(LineMeasure* measure) const { LineMeasure::destroy(measure); }
};
using MeasurePointer = std::unique_ptr<LineMeasure, MeasureDeleter>;

MeasurePointer newMeasure()
{
    EngineStatus status = 0;
    return MeasurePointer(LineMeasure::create(plainEngineAllocator(), &status));
}

constexpr ElasticSpec kOrdinarySpace { 0, 1536, 2048, 3072, 0, 0 };
constexpr ElasticSpec kFixedSpace { 1, 2048, 2048, 2048, 1, 1 };

TEST(FontsLineMeasure, DistributionAndBadness)
{
    EngineStatus status = 0;
    MeasurePointer measure = newMeasure();
    measure->addWidth(100 * 2048);
    // A space of base 10 px: 10 px wide, stretching by 5 px and shrinking by 2.5 px on level 0.
    measure->addSpec(kOrdinarySpace, 10 * 2048, &status);
    EXPECT_EQ(measure->width(), 110 * 2048);

    Distribution same = measure->distribute(110 * 2048);
    EXPECT_EQ(same.reached, 110 * 2048);
    EXPECT_EQ(same.position, 0);

    // The axis position is kept in 1/2048 of a level, so evaluated widths may be a few units off.
    Distribution wider = measure->distribute(112 * 2048);
    EXPECT_EQ(wider.reached, 112 * 2048);
    EXPECT_NEAR(LineMeasure::evaluate(kOrdinarySpace, 10 * 2048, wider), 12 * 2048, 16);

    Distribution narrower = measure->distribute(109 * 2048);
    EXPECT_LT(narrower.position, 0);
    EXPECT_NEAR(LineMeasure::evaluate(kOrdinarySpace, 10 * 2048, narrower), 9 * 2048, 16);

    // The shrink (2.5 px) runs out: wider than asked, and too wide to judge.
    int32_t level = 0, position = 0;
    EXPECT_EQ(measure->distribute(100 * 2048).reached, 107 * 2048 + 1024);
    measure->badness(100 * 2048, &level, &position);
    EXPECT_EQ(level, kNoLevel);
    EXPECT_EQ(position, kNoLevel);
    EXPECT_FALSE(measure->fitsAfterDistribution(100 * 2048));
    EXPECT_TRUE(measure->fitsAfterDistribution(108 * 2048));

    // Without a spread level the stretch runs out and the line stays narrower than asked.
    MeasurePointer unspread = newMeasure();
    unspread->addWidth(100 * 2048);
    unspread->addSpec({ 0, 1536, 2048, 3072, 0, -1 }, 10 * 2048, &status);
    EXPECT_EQ(unspread->distribute(120 * 2048).reached, 115 * 2048);
    unspread->badness(120 * 2048, &level, &position);
    EXPECT_EQ(level, kNoLevel);
    EXPECT_EQ(position, 5 * 2048);
    // With one, the spread takes the rest.
    EXPECT_EQ(measure->distribute(120 * 2048).reached, 120 * 2048);
    EXPECT_EQ(status, 0);
}

TEST(FontsLineMeasure, SpreadAndInelasticSpecs)
{
    EngineStatus status = 0;
    MeasurePointer measure = newMeasure();
    // Fixed spaces neither stretch nor shrink: only the spread widens them.
    measure->addSpec(kFixedSpace, 10 * 2048, &status);
    measure->addSpec(kFixedSpace, 10 * 2048, &status);
    EXPECT_EQ(measure->stretchList(), nullptr);
    EXPECT_EQ(measure->shrinkList(), nullptr);
    Distribution spread = measure->distribute(30 * 2048);
    EXPECT_TRUE(spread.spreadUsed);
    EXPECT_EQ(spread.reached, 30 * 2048);
    EXPECT_EQ(LineMeasure::evaluate(kFixedSpace, 10 * 2048, spread), 15 * 2048);
    int32_t level = 0, position = 0;
    measure->badness(30 * 2048, &level, &position);
    EXPECT_EQ(level, 2);

    // Copies are independent.
    MeasurePointer copy(measure->copy(&status));
    copy->addWidth(2048);
    EXPECT_EQ(copy->width(), measure->width() + 2048);
    copy->assign(*measure, &status);
    EXPECT_EQ(copy->width(), measure->width());
    EXPECT_EQ(status, 0);
}

// More levels than a measure holds segments of its own: the list goes on in allocated
// segments, and a measure emptied and filled again, or assigned, gives the same widths.
TEST(FontsLineMeasure, ManyLevelsGoOnPastTheOwnSegments)
{
    EngineStatus status = 0;
    LineMeasure measure(plainEngineAllocator());
    auto fill = [&](LineMeasure& target) {
        target.addWidth(100 * 2048);
        // Level L stretches by L + 1 px on a base of 1 px.
        for (int32_t level = 0; level < 20; ++level)
            target.addSpec({ -1, 2048, 2048, 2048 * (level + 2), level, -1 }, 2048, &status);
    };
    fill(measure);
    int32_t segments = 0;
    for (const LineMeasure::Segment* segment = measure.stretchList(); segment; segment = segment->next)
        ++segments;
    EXPECT_EQ(segments, 20);
    // The natural width is 100 px and 1 px for each spacing entry. Levels 0 to 4 give 1 + 2 + 3 + 4 + 5 px;
    // half of level 5 gives 3 more.
    EXPECT_EQ(measure.width(), 120 * 2048);
    Distribution wider = measure.distribute(138 * 2048);
    EXPECT_EQ(wider.reached, 138 * 2048);
    EXPECT_EQ(wider.position, 5 * 2048 + 1024);
    // All twenty levels give 210 px; the rest is not reached.
    EXPECT_EQ(measure.distribute(400 * 2048).reached, 330 * 2048);

    LineMeasure copy(plainEngineAllocator());
    copy.assign(measure, &status);
    EXPECT_EQ(copy.distribute(138 * 2048).position, wider.position);
    measure.reset();
    EXPECT_EQ(measure.stretchList(), nullptr);
    fill(measure);
    EXPECT_EQ(measure.distribute(138 * 2048).position, wider.position);
    copy.reset();
    copy.assign(measure, &status);
    EXPECT_EQ(copy.distribute(400 * 2048).reached, 330 * 2048);
    EXPECT_EQ(status, 0);
}

struct RulesDeleter {
    void operator()(JustifierRules* rules) const { rules->destroy(); }
};
using RulesPointer = std::unique_ptr<JustifierRules, RulesDeleter>;

RulesPointer spaceRules(const char* locale, int32_t justification)
{
    EngineStatus status = 0;
    JustifierRules* rules = SpaceJustifierRules::create(plainEngineAllocator(), &status, languageFromTag(locale, strlen(locale)));
    rules->setLineJustification(justification);
    return RulesPointer(rules);
}

TEST(FontsJustifierRules, FrenchSpacesBeforeHighPunctuation)
{
    RulesPointer rules = spaceRules("fr", Unjustified);
    BufferPointer buffer = makeBuffer(u"oui ! non : \u00ab a");
    markGraphemeClusters(buffer.get(), 0, buffer->count());
    classifyLineBreaks(buffer.get(), 0, buffer->count(), rules.get());
    EXPECT_EQ(justificationClass(buffer.get(), 3), 7u);
    EXPECT_EQ(justificationClass(buffer.get(), 9), 6u);
    EXPECT_EQ(justificationClass(buffer.get(), 13), 6u);
    EXPECT_EQ(justificationClass(buffer.get(), 5), 5u);
    // No break between the space and the punctuation after it.
    EXPECT_EQ((buffer->cluster(4).word1 & ClusterBreakMask) >> ClusterBreakShift, 1u);
    RulesPointer english = spaceRules("en", Unjustified);
    markGraphemeClusters(buffer.get(), 0, buffer->count());
    english->assignBreakClasses(buffer.get(), 0, buffer->count());
    EXPECT_EQ(justificationClass(buffer.get(), 3), 5u);
    // A space with a combining mark is an ordinary cluster.
    BufferPointer marked = makeBuffer(u"a \u0301b");
    markGraphemeClusters(marked.get(), 0, marked->count());
    english->assignBreakClasses(marked.get(), 0, marked->count());
    EXPECT_EQ(justificationClass(marked.get(), 1), 0u);
    EXPECT_FALSE(english->hangsAtLineEnd(0));
    EXPECT_TRUE(english->hangsAtLineEnd(5));
}

TEST(FontsJustifierRules, EastAsianClassesAndPunctuation)
{
    EngineStatus status = 0;
    JustifierRules* created = EastAsianJustifierRules::create(plainEngineAllocator(), &status, languageFromTag("ja", 2));
    RulesPointer rules(created);
    struct Case {
        uint32_t codePoint;
        bool vertical;
        uint32_t value;
    };
    // Legacy spacing is in use (the host asks for it): the en dash is 37 horizontally.
    const Case cases[] = { { 0x300C, false, 5 }, { 0xFE41, true, 5 }, { 0xFE41, false, 30 }, { 0x3001, false, 11 },
        { 0x3042, false, 28 }, { 0x30A2, false, 29 }, { 'A', false, 37 }, { 'A', true, 30 }, { '5', false, 36 }, { 0x3000, false, 24 },
        { 0x0020, false, 38 }, { 0x2013, false, 37 }, { 0x2013, true, 30 }, { 0x4E00, false, 30 } };
    for (const Case& c : cases)
        EXPECT_EQ(EastAsianJustifierRules::characterClass(c.codePoint, c.vertical, true), c.value) << std::hex << c.codePoint;
    EXPECT_EQ(EastAsianJustifierRules::characterClass(0x2013, false, false), 17u);
    EXPECT_EQ(rules->punctuationWidthClass(0x300C, false), 0u);
    EXPECT_EQ(rules->punctuationWidthClass(0xFE41, true), 0u);
    EXPECT_EQ(rules->punctuationWidthClass(0x3001, false), 2u);
    EXPECT_EQ(rules->punctuationWidthClass(0xFF1A, true), 3u);
    EXPECT_EQ(rules->punctuationWidthClass('a', false), 3u);
    EXPECT_TRUE(rules->hangsAtLineEnd(38));
    EXPECT_TRUE(rules->hangsAtLineEnd(24));
    EXPECT_FALSE(rules->hangsAtLineEnd(37));
    // A space with a combining mark is an ordinary cluster of class 37.
    BufferPointer buffer = makeBuffer(u" \u0301\u3001");
    markGraphemeClusters(buffer.get(), 0, buffer->count());
    rules->assignBreakClasses(buffer.get(), 0, buffer->count());
    EXPECT_EQ(justificationClass(buffer.get(), 0), 37u);
    EXPECT_EQ(justificationClass(buffer.get(), 2), 11u);
    // Legacy spacing: after an ideographic comma (group 5) before a kana (group 14), spec 6 after it.
    const ElasticSpec* after = rules->pairSpec(11, 28, 0);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->optimum, 1024);
    // Between kana the gap may stretch by a whole em; control characters get no gap.
    ASSERT_TRUE(rules->pairSpec(28, 28, 0));
    EXPECT_EQ(rules->pairSpec(28, 28, 0)->maximum, 2048);
    EXPECT_EQ(rules->pairSpec(0, 0, 0), nullptr);
}

const char16_t* kParagraph = u"The quick brown fox jumps over the lazy dog while the five boxing wizards jump quickly "
                             u"and a wizard's job is to vex chumps quickly in fog.";

// The paragraph analysed, shaped at 12 px in DejaVu Sans and classified with the rules.
BufferPointer preparedParagraph(OpenedFont& font, const JustifierRules* rules)
{
    BufferPointer buffer = makeBuffer(kParagraph);
    for (int32_t i = 0; i < buffer->count(); ++i) {
        buffer->setFont(i, font.font);
        buffer->record(i).fontSize = 12 * 2048;
    }
    analyzeParagraph(buffer.get(), 0, buffer->count());
    classifyLineBreaks(buffer.get(), 0, buffer->count(), rules);
    int32_t end = shapeParagraph(buffer.get(), 0, buffer->count(), nullptr, 0);
    EXPECT_EQ(end, buffer->count());
    return buffer;
}

BufferPointer shapedLineFor(OpenedFont& font, const std::u16string& text)
{
    BufferPointer buffer = makeBuffer(text);
    for (int32_t i = 0; i < buffer->count(); ++i) {
        buffer->setFont(i, font.font);
        buffer->record(i).fontSize = 20 * 2048;
    }
    analyzeParagraph(buffer.get(), 0, buffer->count());
    shapeParagraph(buffer.get(), 0, buffer->count(), nullptr, 0);
    return buffer;
}

// Greedy breaks computed from the advances alone: words and their trailing spaces.
std::vector<int32_t> expectedBreaks(const GlyphBuffer* buffer, Fixed21_11 width)
{
    std::vector<int32_t> ends;
    int32_t lineStart = 0;
    int32_t lastFit = -1;
    Fixed21_11 lineWidth = 0;
    Fixed21_11 widthAtLastFit = 0;
    for (int32_t i = 0; i < buffer->count(); ++i) {
        bool space = buffer->glyph(i) == buffer->glyph(3);
        if (!space) {
            lineWidth += buffer->record(i).advance;
            if (lineWidth > width && lastFit > lineStart) {
                ends.push_back(lastFit);
                lineStart = lastFit;
                lineWidth -= widthAtLastFit;
                lastFit = -1;
            }
            continue;
        }
        lastFit = i + 1;
        widthAtLastFit = lineWidth + buffer->record(i).advance;
        lineWidth += buffer->record(i).advance;
    }
    ends.push_back(buffer->count());
    return ends;
}

TEST(FontsLineLayout, BreaksAgreeWithSummedAdvances)
{
    GLIMT_REQUIRE_FONT(dejaVuSansPath);
    OpenedFont font(readFile(dejaVuSansPath));
    RulesPointer rules = spaceRules("en", Unjustified);
    BufferPointer buffer = preparedParagraph(font, rules.get());
    for (Fixed21_11 width : { 150 * 2048, 233 * 2048, 400 * 2048 }) {
        std::vector<int32_t> ends;
        int32_t start = 0;
        while (start < buffer->count()) {
            LineResult line {};
            breakLine(buffer.get(), start, buffer->count(), width, true, rules.get(), &line);
            ASSERT_GT(line.lineEnd, start);
            // The natural width is the sum of the advances up to the content end, within the width.
            Fixed21_11 sum = 0;
            for (int32_t i = start; i < line.contentEnd; ++i)
                sum += buffer->record(i).advance;
            EXPECT_EQ(line.naturalWidth, sum);
            EXPECT_LE(line.naturalWidth, width);
            EXPECT_EQ(measureLine(buffer.get(), start, line.contentEnd), line.naturalWidth);
            ends.push_back(line.lineEnd);
            start = line.lineEnd;
        }
        EXPECT_EQ(ends, expectedBreaks(buffer.get(), width)) << width / 2048;
    }
}

TEST(FontsLineLayout, JustifiedLinesFillTheirWidth)
{
    GLIMT_REQUIRE_FONT(dejaVuSansPath);
    OpenedFont font(readFile(dejaVuSansPath));
    for (int32_t justification : { AllButLast, AllIncludingLast }) {
        RulesPointer rules = spaceRules("en", justification);
        BufferPointer buffer = preparedParagraph(font, rules.get());
        Fixed21_11 width = 200 * 2048;
        int32_t start = 0;
        while (start < buffer->count()) {
            LineResult line {};
            breakLine(buffer.get(), start, buffer->count(), width, true, rules.get(), &line);
            bool last = line.lineEnd == buffer->count();
            Fixed21_11 measured = measureLine(buffer.get(), start, line.contentEnd);
            if (last && justification == AllButLast) {
                EXPECT_EQ(measured, line.naturalWidth);
            } else {
                // Rounding of each space's share leaves at most a unit per space.
                EXPECT_NEAR(measured, width, 32) << start;
                EXPECT_EQ(line.justifiedWidth, width);
            }
            start = line.lineEnd;
        }
    }
}

TEST(FontsLineLayout, LetterGapsJustifyLinesWithoutSpaces)
{
    GLIMT_REQUIRE_FONT(dejaVuSansPath);
    OpenedFont font(readFile(dejaVuSansPath));
    // Thai rules let the gaps between letters stretch; in other locales a line without spaces
    // spreads over its letter gaps once their stretch (none) is used up.
    for (const char* locale : { "th", "en" }) {
        RulesPointer rules = spaceRules(locale, AllIncludingLast);
        BufferPointer buffer = shapedLineFor(font, u"abcdefghij");
        classifyLineBreaks(buffer.get(), 0, buffer->count(), rules.get());
        LineResult line {};
        breakLine(buffer.get(), 0, buffer->count(), 300 * 2048, true, rules.get(), &line);
        // Each gap's share is rounded: a few units per gap.
        EXPECT_NEAR(measureLine(buffer.get(), 0, line.contentEnd), 300 * 2048, 256) << locale;
        EXPECT_GT(buffer->record(0).justificationExtra, 0) << locale;
        EXPECT_EQ(line.justifiedWidth, 300 * 2048) << locale;
    }
    // Tracking is measured and written as extra space on its side of each cluster.
    RulesPointer rules = spaceRules("en", Unjustified);
    BufferPointer tracked = shapedLineFor(font, u"abc");
    classifyLineBreaks(tracked.get(), 0, tracked->count(), rules.get());
    for (int32_t i = 0; i < tracked->count(); ++i)
        tracked->setTrackingRight(i, 1024);
    LineResult line {};
    breakLine(tracked.get(), 0, tracked->count(), 300 * 2048, true, rules.get(), &line);
    Fixed21_11 advances = tracked->record(0).advance + tracked->record(1).advance + tracked->record(2).advance;
    // Half the 20 px size after each letter that has a neighbour on its right.
    EXPECT_EQ(line.naturalWidth, advances + 2 * 10 * 2048);
    EXPECT_EQ(measureLine(tracked.get(), 0, line.contentEnd), line.naturalWidth);
}

TEST(FontsLineLayout, GroupsAreLaidOutAsLinesOfTheirOwn)
{
    GLIMT_REQUIRE_FONT(dejaVuSansPath);
    OpenedFont font(readFile(dejaVuSansPath));
    RulesPointer rules = spaceRules("en", AllIncludingLast);
    BufferPointer buffer = makeBuffer(u"ab cd");
    for (int32_t i = 0; i < buffer->count(); ++i) {
        buffer->setFont(i, font.font);
        buffer->record(i).fontSize = 12 * 2048;
    }
    buffer->makeGroup(3, 5);
    analyzeParagraph(buffer.get(), 0, buffer->count());
    classifyLineBreaks(buffer.get(), 0, buffer->count(), rules.get());
    shapeParagraph(buffer.get(), 0, buffer->count(), nullptr, 0);
    GlyphBuffer* group = buffer->group(3);
    ASSERT_TRUE(group);
    // The group's advance is the width of its records.
    EXPECT_EQ(buffer->record(3).advance, group->record(0).advance + group->record(1).advance);
    LineResult line {};
    breakLine(buffer.get(), 0, buffer->count(), 200 * 2048, true, rules.get(), &line);
    EXPECT_EQ(line.lineEnd, 4);
    EXPECT_EQ(buffer->status(), 0);
    EXPECT_TRUE(group->cluster(1).word1 & ClusterLineEnd);
    // The group's own line is not justified, and the rules keep their justification.
    EXPECT_EQ(measureLine(group, 0, 2), buffer->record(3).advance);
    EXPECT_EQ(rules->lineJustification(), AllIncludingLast);
}

// Offers one hyphenation point: the whole word replaced by its hyphenated form, shaped alike.
struct OneHyphenation {
    SoftHyphenProvider base;
    OpenedFont* font;
    JustifierRules* rules;
    int calls;
    int released;
};

TEST(FontsLineLayout, SoftHyphenationReplacesAnEmergencyOrLooserLine)
{
    GLIMT_REQUIRE_FONT(dejaVuSansPath);
    OpenedFont font(readFile(dejaVuSansPath));
    RulesPointer rules = spaceRules("en", Unjustified);
    OneHyphenation provider {};
    provider.font = &font;
    provider.rules = rules.get();
    provider.base.beginWords = [](SoftHyphenProvider*, EngineStatus*, int32_t, int32_t) -> void* { return reinterpret_cast<void*>(1); };
    provider.base.hasNext = [](SoftHyphenProvider* self, void*) { return reinterpret_cast<OneHyphenation*>(self)->calls == 0; };
    provider.base.advance = [](SoftHyphenProvider* self, void*) { ++reinterpret_cast<OneHyphenation*>(self)->calls; };
    provider.base.currentForm = [](SoftHyphenProvider* self, void*, EngineStatus*, int32_t* first, int32_t* count) -> GlyphBuffer* {
        auto* p = reinterpret_cast<OneHyphenation*>(self);
        BufferPointer form = makeBuffer(u"hy-phenation");
        for (int32_t i = 0; i < form->count(); ++i) {
            form->setFont(i, p->font->font);
            form->record(i).fontSize = 20 * 2048;
        }
        analyzeParagraph(form.get(), 0, form->count());
        classifyLineBreaks(form.get(), 0, form->count(), p->rules);
        shapeParagraph(form.get(), 0, form->count(), nullptr, 0);
        *first = 0;
        *count = form->count();
        return form.release();
    };
    provider.base.releaseForm = [](SoftHyphenProvider* self, GlyphBuffer* form) {
        ++reinterpret_cast<OneHyphenation*>(self)->released;
        GlyphBuffer::destroy(form);
    };
    provider.base.endWords = [](SoftHyphenProvider*, EngineStatus*, void*) {};

    BufferPointer buffer = makeBuffer(u"aaa hyphenation");
    for (int32_t i = 0; i < buffer->count(); ++i) {
        buffer->setFont(i, font.font);
        buffer->record(i).fontSize = 20 * 2048;
    }
    analyzeParagraph(buffer.get(), 0, buffer->count());
    classifyLineBreaks(buffer.get(), 0, buffer->count(), rules.get());
    shapeParagraph(buffer.get(), 0, buffer->count(), nullptr, 0);
    Fixed21_11 upToHyphen = 0;
    for (int32_t i = 0; i < 6; ++i)
        upToHyphen += buffer->record(i).advance;
    // Room for "aaa hy-" but not for the whole word.
    Fixed21_11 width = upToHyphen + 20 * 2048;
    int32_t count = buffer->count();
    LineResult line {};
    int32_t end = breakLine(buffer.get(), 0, count, width, true, rules.get(), &line, nullptr, nullptr, &provider.base);
    EXPECT_EQ(end, count + 1);
    EXPECT_EQ(line.hyphenated, 1);
    EXPECT_EQ(line.lineEnd, 7);
    EXPECT_EQ(provider.released, 1);
    EXPECT_EQ(buffer->count(), count + 1);
    // The next call from the same start puts the word back first.
    provider.calls = 1;
    end = breakLine(buffer.get(), 0, buffer->count(), width, true, rules.get(), &line, nullptr, nullptr, &provider.base);
    EXPECT_EQ(buffer->count(), count);
    EXPECT_EQ(end, count);
    EXPECT_EQ(line.hyphenated, 0);
    EXPECT_EQ(line.lineEnd, 4);
}

TEST(FontsLineLayout, EdgeLines)
{
    GLIMT_REQUIRE_FONT(dejaVuSansPath);
    OpenedFont font(readFile(dejaVuSansPath));
    RulesPointer rules = spaceRules("en", Unjustified);
    BufferPointer buffer = preparedParagraph(font, rules.get());
    LineResult line {};
    breakLine(buffer.get(), 5, 5, 100 * 2048, true, rules.get(), &line);
    EXPECT_EQ(line.lineEnd, 5);
    // A first word wider than the width: alone when asked to fit it, else an emergency break
    // at the last character that fits, or nothing.
    breakLine(buffer.get(), 0, buffer->count(), 2048, false, rules.get(), &line);
    EXPECT_EQ(line.lineEnd, 0);
    breakLine(buffer.get(), 0, buffer->count(), 2048, true, rules.get(), &line);
    EXPECT_EQ(line.lineEnd, 1);
    breakLine(buffer.get(), 0, buffer->count(), 20 * 2048, true, rules.get(), &line);
    EXPECT_EQ(line.lineEnd, 2);
    // Trailing spaces hang: in the line, not in its width.
    breakLine(buffer.get(), 0, buffer->count(), 60 * 2048, true, rules.get(), &line);
    EXPECT_EQ(line.contentEnd, 9);
    EXPECT_EQ(line.lineEnd, 10);
    EXPECT_TRUE(buffer->cluster(9).word1 & ClusterLineEnd);
}

struct FixedTabStops {
    TabStops base;
    Fixed21_11 position;
    int32_t alignment;
};

bool findFixedStop(TabStops* self, Fixed21_11 measured, TabStop* out)
{
    auto* stops = reinterpret_cast<FixedTabStops*>(self);
    if (measured >= stops->position)
        return false;
    static const uint16_t point[] = { '.' };
    *out = { stops->position, stops->alignment, point, 1 };
    return true;
}

struct PointMatcher {
    DecimalMatcher base;
    const std::u16string* text;
};

TEST(FontsLineLayout, TabStopsAlignTheTextAfterThem)
{
    GLIMT_REQUIRE_FONT(dejaVuSansPath);
    OpenedFont font(readFile(dejaVuSansPath));
    RulesPointer rules = spaceRules("en", Unjustified);
    struct Case {
        int32_t alignment;
        const char16_t* text;
    };
    const Case cases[] = { { TabStart, u"a\t12.5" }, { TabCenter, u"a\t12.5" }, { TabEnd, u"a\t12.5" }, { TabDecimal, u"a\t12.5" } };
    for (const Case& c : cases) {
        std::u16string text(c.text);
        BufferPointer buffer = makeBuffer(text);
        for (int32_t i = 0; i < buffer->count(); ++i) {
            buffer->setFont(i, font.font);
            buffer->record(i).fontSize = 12 * 2048;
        }
        analyzeParagraph(buffer.get(), 0, buffer->count());
        classifyLineBreaks(buffer.get(), 0, buffer->count(), rules.get());
        shapeParagraph(buffer.get(), 0, buffer->count(), nullptr, 0);
        Fixed21_11 digits = buffer->record(2).advance + buffer->record(3).advance;
        Fixed21_11 point = buffer->record(4).advance;
        Fixed21_11 after = buffer->record(5).advance;
        FixedTabStops stops { { findFixedStop, nullptr }, 100 * 2048, c.alignment };
        PointMatcher matcher { { [](DecimalMatcher* self, const uint16_t* token, int32_t, int32_t index) {
                                    const std::u16string& t = *reinterpret_cast<PointMatcher*>(self)->text;
                                    return size_t(index) < t.size() && t[size_t(index)] == token[0];
                                } },
            &text };
        LineResult line {};
        breakLine(buffer.get(), 0, buffer->count(), 400 * 2048, true, rules.get(), &line, &stops.base, &matcher.base);
        EXPECT_EQ(line.tabFlag, 1);
        // Where the text after the tab starts, by alignment.
        Fixed21_11 start = measureLine(buffer.get(), 0, 2);
        Fixed21_11 expected = 100 * 2048;
        if (c.alignment == TabCenter)
            expected -= (digits + point + after) / 2;
        else if (c.alignment == TabEnd)
            expected -= digits + point + after;
        else if (c.alignment == TabDecimal)
            expected -= digits + point / 2;
        EXPECT_NEAR(start, expected, 4) << c.alignment;
    }
}

TEST(FontsLineLayout, BaselinesAndRotatedBoxes)
{
    GLIMT_REQUIRE_FONT(dejaVuSansPath);
    OpenedFont font(readFile(dejaVuSansPath));
    EngineStatus status = 0;
    int32_t table[6];
    computeBaselineTable(&status, font.font, 20 * 2048, BaselineRoman, false, table);
    EXPECT_EQ(table[BaselineRoman], 0);
    int32_t ascender = 0, descender = 0, gap = 0;
    sfntGetLineMetrics(font.font, &ascender, &descender, &gap);
    EXPECT_EQ(table[BaselineRomanAscent], fixed11MulDiv(sfntGetBaseline(&status, font.font, BaselineRomanAscent, false), 20 * 2048,
                                               sfntGetUnitsPerEm(font.font)));
    BufferPointer buffer = shapedLineFor(font, u"ab");
    buffer->privateAttrs(1);
    buffer->record(1).attrs->alignmentBaseline = BaselineRomanAscent;
    buffer->record(1).attrs->baselineShift = -2048;
    alignBaselines(buffer.get(), 0, 2, table);
    EXPECT_EQ(buffer->attrs(0).verticalOffset, 0);
    EXPECT_EQ(buffer->attrs(1).verticalOffset, table[BaselineRomanAscent] - 2048);

    struct Case {
        uint32_t rotation;
        int32_t box[4];
    };
    const Case cases[] = { { 0, { 1, 2, 3, 4 } }, { 1, { -3, -4, 2, 1 } }, { 2, { -2, -1, -4, -3 } }, { 3, { 4, 3, -1, -2 } } };
    for (const Case& c : cases) {
        int32_t left = 1, right = 2, top = 3, bottom = 4;
        rotateBox(c.rotation, &left, &right, &top, &bottom);
        EXPECT_EQ(std::vector<int32_t>({ left, right, top, bottom }), std::vector<int32_t>(c.box, c.box + 4)) << c.rotation;
    }
    EXPECT_EQ(quarterTurnSum(3, 2), 1u);

    // An inline graphic 30 by 20 pixels takes its width as advance, or its height when turned.
    for (uint32_t rotation : { 0u, 1u }) {
        BufferPointer graphic = makeBuffer(u"\uFDEF");
        graphic->setKind(0, KindGraphic);
        auto* box = engineAllocArray<int32_t>(plainEngineAllocator(), 4);
        box[1] = 30 * 2048;
        box[3] = -20 * 2048;
        graphic->record(0).payload = box;
        graphic->record(0).flags |= rotation << FlagRotationShift;
        shapeParagraph(graphic.get(), 0, 1, nullptr, 0);
        EXPECT_EQ(graphic->record(0).advance, (rotation ? 20 : 30) * 2048) << rotation;
        EXPECT_EQ(graphic->attrs(0).xPlacement, 0);
    }
}

} // namespace
