/*
 * Opens one font file in both libraries through Fixture, then times matching pairs of functions on
 * the same UTF-16 text. The font, text, feature list and justifier rules are prepared before
 * compareWithReference starts, while each timed call creates, fills and destroys its own buffer,
 * so buffer set-up counts on both sides. The returned indexes and counts go to DoNotOptimize to
 * keep the work alive; they are not compared with each other.
 */
#include "bench/foundation/ReferenceRatio.h"
#include "text/fonts/engine/FontSource.h"
#include "text/fonts/engine/SfntFont.h"
#include "text/fonts/layout/GlyphBuffer.h"
#include "text/fonts/layout/LineLayout.h"
#include "text/fonts/layout/ParagraphAnalysis.h"
#include "text/fonts/layout/OpenTypeFeatures.h"
#include "text/fonts/layout/ParagraphShaping.h"
#include "text/fonts/layout/ScriptRuns.h"
#include "text/fonts/layout/TextSegmentation.h"
#include "text/fonts/layout/UnicodeProperties.h"

#include <fstream>
#include <hb.h>
#include <iterator>
#include <string>
#include <vector>

// Paragraphs shaped by the layout engine (cluster, word and script analysis, glyph mapping,
// GSUB, advances, GPOS) and by HarfBuzz on the same font and text in one loop, with HarfBuzz's
// features limited to those the engine applies; "vs_reference" is our time over HarfBuzz's.
// Line layout: the engine prepares a paragraph (bidi and segmentation, break classes, shaping)
// and breaks and justifies it into lines; the reference shapes it with HarfBuzz and breaks it
// greedily at spaces over HarfBuzz's advances, HarfBuzz having no line breaker of its own.

using namespace fontengine;

namespace {

const char* dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

const char16_t* latinParagraph = u"The office staff affirmed that the fjord was difficult to reach. AVATAR, Today, "
                                 u"Wave and Yours: kerning pairs appear in every line of ordinary text, and ligatures "
                                 u"such as fi, fl and ffi appear in many words of a paragraph like this one.";
const char16_t* arabicParagraph = u"\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 "
                                  u"\u0644\u0627 \u0633\u0644\u0627\u0645 \u0643\u062a\u0628 \u0627\u0644\u0643\u062a\u0627\u0628 "
                                  u"\u0641\u064a \u0627\u0644\u0645\u062f\u0631\u0633\u0629 \u0648\u0627\u0644\u0628\u064a\u062a "
                                  u"\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645";

std::vector<uint8_t> readFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Fixture {
    // Backs both libraries: the memory source gets this pointer and the read-only blob refers to
    // it without a copy. The vector must not be resized while they are open; as a member it is
    // freed after the destructor body has released them.
    std::vector<uint8_t> bytes;
    FontSource* source { nullptr };
    SfntFont* font { nullptr };
    hb_blob_t* blob { nullptr };
    hb_face_t* face { nullptr };
    hb_font_t* hbFont { nullptr };

    explicit Fixture(const char* path)
        : bytes(readFile(path))
    {
        EngineStatus status = 0;
        source = memorySourceCreate(plainEngineAllocator(), &status, bytes.data(), bytes.size(), 0, nullptr);
        font = source ? sfntOpen(plainEngineAllocator(), &status, source, 0) : nullptr;
        if (bytes.empty())
            return;
        blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        face = hb_face_create(blob, 0);
        hbFont = hb_font_create(face);
    }
    // Releases users before what they use: HarfBuzz's font, face and blob in that order, then the
    // engine's font before its source. HarfBuzz's destroy functions accept the nulls left by an
    // empty file.
    ~Fixture()
    {
        hb_font_destroy(hbFont);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
        sfntClose(font);
        if (source)
            source->destroy();
    }
    // A non-null hbFont tells only that the file had bytes: HarfBuzz hands back an empty object,
    // not null, when creation fails.
    bool ready() const { return font && hbFont; }
};

int32_t shapeWithEngine(SfntFont* font, const std::u16string& text, bool rightToLeft)
{
    EngineStatus status = 0;
    GlyphBuffer* buffer = GlyphBuffer::create(plainEngineAllocator(), &status, rightToLeft ? 1 : 0);
    buffer->appendText(reinterpret_cast<const uint16_t*>(text.data()), 0, int32_t(text.size()), utf16NextCodePoint, 0);
    // The raw size equals the units per em, the number a new HarfBuzz font also takes as its
    // default scale.
    int32_t size = sfntGetUnitsPerEm(font);
    for (int32_t i = 0; i < buffer->count(); ++i) {
        buffer->setFont(i, font);
        buffer->record(i).fontSize = size;
        // Levels are set by hand because each paragraph runs in one direction: odd is right to
        // left, even is left to right.
        buffer->setBidiLevel(i, rightToLeft ? 1 : 0);
    }
    markGraphemeClusters(buffer, 0, buffer->count());
    markWordStarts(buffer, 0, buffer->count());
    assignScriptRuns(buffer, 0, buffer->count());
    markKerningPairs(buffer, 0, buffer->count());
    int32_t end = shapeParagraph(buffer, 0, buffer->count(), nullptr, 0);
    GlyphBuffer::destroy(buffer);
    return end;
}

unsigned shapeWithHarfBuzz(hb_font_t* font, const std::u16string& text, const std::vector<hb_feature_t>& features)
{
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), 0, int(text.size()));
    // Derives script and direction from the text itself, so Arabic is shaped right to left without
    // a flag like the one shapeWithEngine takes.
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, features.data(), unsigned(features.size()));
    unsigned count = hb_buffer_get_length(buffer);
    hb_buffer_destroy(buffer);
    return count;
}

// Turns each "-tag" string into a feature of value 0 over the whole buffer; "-calt" switches calt
// off. The Latin list has 18 entries, the Arabic one 17.
std::vector<hb_feature_t> featuresOff(bool arabic)
{
    std::vector<hb_feature_t> features;
    for (const char* tag : { "-calt", "-rclt", "-dist", "-abvm", "-blwm", "-rvrn", "-ltra", "-ltrm", "-rtla", "-rtlm", "-frac",
             "-numr", "-dnom", "-stch", "-fin2", "-fin3", "-med2", "-curs" }) {
        // Cursive attachment stays on for Arabic, where it can shift joined glyphs.
        if (arabic && std::string(tag) == "-curs")
            continue;
        hb_feature_t feature;
        if (hb_feature_from_string(tag, -1, &feature))
            features.push_back(feature);
    }
    return features;
}

void shapeParagraphs(benchmark::State& state, const char16_t* paragraph, bool rightToLeft)
{
    Fixture fixture(dejaVu);
    if (!fixture.ready()) {
        state.SkipWithError("font not installed");
        return;
    }
    std::u16string text(paragraph);
    std::vector<hb_feature_t> features = featuresOff(rightToLeft);
    compareWithReference(
        state, [&] { benchmark::DoNotOptimize(shapeWithEngine(fixture.font, text, rightToLeft)); },
        [&] { benchmark::DoNotOptimize(shapeWithHarfBuzz(fixture.hbFont, text, features)); });
    state.counters["paragraphs_per_second"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

int32_t layoutWithEngine(SfntFont* font, JustifierRules* rules, const std::u16string& text, Fixed21_11 width)
{
    EngineStatus status = 0;
    GlyphBuffer* buffer = GlyphBuffer::create(plainEngineAllocator(), &status, 0);
    buffer->appendText(reinterpret_cast<const uint16_t*>(text.data()), 0, int32_t(text.size()), utf16NextCodePoint, 0);
    for (int32_t i = 0; i < buffer->count(); ++i) {
        buffer->setFont(i, font);
        // 12 px in 21.11 fixed point, 12 * 2048 = 24576, the same scale as the width argument.
        buffer->record(i).fontSize = 12 * 2048;
    }
    analyzeParagraph(buffer, 0, buffer->count());
    classifyLineBreaks(buffer, 0, buffer->count(), rules);
    int32_t end = shapeParagraph(buffer, 0, buffer->count(), nullptr, 0);
    int32_t lines = 0;
    // Each line starts where the last one ended. The counter rises only after a line that moved
    // forward, since the break skips the increment.
    for (int32_t start = 0; start < end; ++lines) {
        LineResult line {};
        breakLine(buffer, start, end, width, true, rules, &line);
        // Without this test a result that does not advance would repeat the same start for ever.
        if (line.lineEnd <= start)
            break;
        start = line.lineEnd;
    }
    GlyphBuffer::destroy(buffer);
    return lines;
}

// Breaks greedily in one pass: advances add up until a glyph passes the width, then the line is
// cut at its last space. With a width of 100, a word and its space reaching 70 and the next word
// reaching 110, lines goes up by one and lineWidth becomes 40, the part carried over. Empty text
// gives one line.
int32_t layoutWithHarfBuzz(hb_font_t* font, const std::u16string& text, const std::vector<hb_feature_t>& features, int32_t width)
{
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), 0, int(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, features.data(), unsigned(features.size()));
    unsigned count = 0;
    hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    int32_t lines = 1;
    int32_t lineWidth = 0;
    // -1 means the current line has no space to break at; a word wider than the line then runs
    // over instead of being split.
    int32_t widthAtSpace = -1;
    for (unsigned i = 0; i < count; ++i) {
        lineWidth += positions[i].x_advance;
        // hb_buffer_add_utf16 numbers clusters by UTF-16 index, so a glyph leads back to its
        // character even after ligatures have reduced the glyph count.
        if (text[infos[i].cluster] == u' ') {
            // The space's own advance is included, so it stays with the line before the break, and
            // a space past the width causes no break itself.
            widthAtSpace = lineWidth;
            continue;
        }
        if (lineWidth > width && widthAtSpace >= 0) {
            ++lines;
            lineWidth -= widthAtSpace;
            widthAtSpace = -1;
        }
    }
    hb_buffer_destroy(buffer);
    return lines;
}

void layoutLines(benchmark::State& state)
{
    Fixture fixture(dejaVu);
    if (!fixture.ready()) {
        state.SkipWithError("font not installed");
        return;
    }
    std::u16string text;
    for (int k = 0; k < 4; ++k)
        text += latinParagraph;
    EngineStatus status = 0;
    // One rules object serves all iterations; classifyLineBreaks and breakLine both receive it, so
    // it is destroyed only after the comparison returns.
    JustifierRules* rules = SpaceJustifierRules::create(plainEngineAllocator(), &status, languageFromTag("en", 2));
    rules->setLineJustification(AllButLast);
    std::vector<hb_feature_t> features = featuresOff(false);
    // 200 px lines at 12 px: HarfBuzz's advances are in font units.
    int32_t unitsPerEm = sfntGetUnitsPerEm(fixture.font);
    // Both widths are 200 px: 200 * 2048 = 409600 in 21.11, and 200 * unitsPerEm / 12 in font
    // units, which is 34133 for an em of 2048.
    compareWithReference(
        state, [&] { benchmark::DoNotOptimize(layoutWithEngine(fixture.font, rules, text, 200 * 2048)); },
        [&] { benchmark::DoNotOptimize(layoutWithHarfBuzz(fixture.hbFont, text, features, 200 * unitsPerEm / 12)); });
    state.counters["paragraphs_per_second"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    rules->destroy();
}

void shapeLatinParagraph(benchmark::State& state) { shapeParagraphs(state, latinParagraph, false); }
void shapeArabicParagraph(benchmark::State& state) { shapeParagraphs(state, arabicParagraph, true); }

} // namespace

BENCHMARK(shapeLatinParagraph);
BENCHMARK(shapeArabicParagraph);
BENCHMARK(layoutLines);
