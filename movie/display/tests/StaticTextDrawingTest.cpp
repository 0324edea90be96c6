/*
 * Draws one static text repeatedly, each time with a single change to its bytes, length, font or
 * node, and judges the result by the return value, the number of edges and whether the host is
 * terminating. The unchanged text is drawn first and its edge count is the baseline for later
 * cases, so the order of the table matters.
 */
#include "movie/display/StaticTextDrawing.h"

#include "DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace movie::testing {

namespace {

// Walks the linked list of edges. The count is only compared between cases, so no exact number is
// fixed.
size_t edgeCount(glimt::render::NodeDrawing& drawing)
{
    size_t count = 0;
    for (glimt::render::REdge* edge = drawing.list().edges; edge; edge = edge->next)
        ++count;
    return count;
}

} // namespace

// The first row of the fixture: "Hello world" in a version-3 font of glyph shapes (font 10),
// text 20 at depth 1. Each case loads the movie, changes the text's bytes, the font or the node,
// and draws.
TEST(StaticTextDrawing, MalformedTextsStopAndMarkThePlayerTerminating)
{
    // Nothing means that the draw returns false without terminating. Fewer and More are measured
    // against Whole. For Stopped only the terminating state is checked, not the return value or
    // the edges.
    enum class Outcome { Whole, Nothing, Fewer, More, Stopped };
    using Change = std::function<void(std::vector<uint8_t>& bytes, int32_t& length, SCharacter& font, SObject& node)>;
    struct Case {
        const char* what;
        Change change;
        Outcome outcome;
    };
    // The matrix is one byte (identity), then the glyph and advance bit counts, the record's
    // flags and its font id.
    const Case cases[] = {
        { "as written", [](std::vector<uint8_t>&, int32_t&, SCharacter&, SObject&) {}, Outcome::Whole },
        { "glyph bit count above 32", [](std::vector<uint8_t>& bytes, int32_t&, SCharacter&, SObject&) { bytes[1] = 33; },
            Outcome::Stopped },
        { "advance bit count above 32", [](std::vector<uint8_t>& bytes, int32_t&, SCharacter&, SObject&) { bytes[2] = 40; },
            Outcome::Stopped },
        { "glyph entries cut short", [](std::vector<uint8_t>&, int32_t& length, SCharacter&, SObject&) { length = 20; },
            Outcome::Stopped },
        { "record cut short", [](std::vector<uint8_t>&, int32_t& length, SCharacter&, SObject&) { length = 6; },
            Outcome::Stopped },
        { "an unknown font skips the glyphs", [](std::vector<uint8_t>& bytes, int32_t&, SCharacter&, SObject&) { bytes[4] = 0x7F; },
            Outcome::Nothing },
        { "glyphs past the font's count advance without drawing",
            [](std::vector<uint8_t>&, int32_t&, SCharacter& font, SObject&) { font.typeData.glyphCount = 2; }, Outcome::Fewer },
        { "glyph offsets past the font's data",
            [](std::vector<uint8_t>&, int32_t&, SCharacter& font, SObject&) { font.dataLength = 24; }, Outcome::Stopped },
        { "selected glyphs are highlighted",
            [](std::vector<uint8_t>&, int32_t&, SCharacter&, SObject& node) {
                // Eleven is the length of "Hello world", so entries 0 and 6 are the "H" and the
                // "w". A failed assertion leaves only this lambda, and the case would go on to
                // draw.
                ASSERT_TRUE(node.ensureTextSelection(11));
                node.aux().textSelection->selected[0] = 1;
                node.aux().textSelection->selected[6] = 1;
            },
            Outcome::More },
    };

    glimt::render::DrawRequest request { {}, ColorTransform::identity(), 4 };
    request.matrix.setIdentity();
    size_t wholeEdges = 0;
    for (const Case& c : cases) {
        // Loaded anew for each case, because a change may alter the font character or the node.
        DisplayMovie loaded("display_static_text");
        SObject* node = loaded.root()->childAtDepth(1);
        ASSERT_NE(node, nullptr);
        const SCharacter& text = *loaded.character(20);
        // The text has eight distinct characters, counting the space, so lowering the count to 2
        // puts six glyphs out of range.
        ASSERT_EQ(loaded.character(10)->typeData.glyphCount, 8);
        // A copy, so that the edits leave the movie's own data alone. A shortened length does not
        // shrink this buffer; the drawing has to stop at the length it is given.
        std::vector<uint8_t> bytes(text.data, text.data + text.dataLength);
        int32_t length = text.dataLength;
        c.change(bytes, length, *loaded.character(10), *node);
        SCharacter changed;
        changed.type = CharacterType::Text;
        changed.tagCode = text.tagCode;
        changed.owner = text.owner;
        changed.bounds = text.bounds;
        changed.data = bytes.data();
        changed.dataLength = length;
        glimt::render::NodeDrawing drawing;
        std::unique_ptr<glimt::bitmap::SBitmapCore> pixels;
        bool drew = drawStaticText(*node, changed, request, drawing, pixels);
        size_t edges = edgeCount(drawing);

        EXPECT_EQ(loaded.host.isTerminating(), c.outcome == Outcome::Stopped) << c.what;
        if (c.outcome != Outcome::Stopped)
            EXPECT_EQ(drew, c.outcome != Outcome::Nothing) << c.what;
        if (c.outcome == Outcome::Whole)
            wholeEdges = edges;
        if (c.outcome == Outcome::Fewer)
            EXPECT_LT(edges, wholeEdges) << c.what;
        if (c.outcome == Outcome::More)
            EXPECT_GT(edges, wholeEdges) << c.what;
    }
}

} // namespace movie::testing
