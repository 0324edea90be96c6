// Line output: the visual walk of shaped lines (glyph positions, atoms, boundaries) and glyph
// programs that replay the same calls.

#include "text/fonts/layout/LineOutput.h"
#include "text/fonts/layout/ParagraphAnalysis.h"
#include "text/fonts/layout/ParagraphShaping.h"
#include "text/fonts/tests/LayoutTestSupport.h"

#include <gtest/gtest.h>
#include <array>
#include <string>

using namespace fontengine;
using namespace fontengine::testing;

namespace {

// Writes every sink call as a line of text, so that walks and replays can be compared whole.
struct TextSink {
    GlyphSink base;
    std::string calls;
    std::vector<std::pair<int32_t, Fixed21_11>> glyphs;
    std::vector<std::array<int32_t, 5>> atoms;
};

TextSink* textSink(GlyphSink* sink)
{
    return reinterpret_cast<TextSink*>(sink);
}

TextSink makeTextSink(bool withAtoms)
{
    TextSink sink {};
    sink.base.glyph = [](GlyphSink* self, SfntFont*, int32_t glyph, Fixed21_11 size, const void*, Fixed21_11 x, Fixed21_11 y, uint32_t rotation) {
        textSink(self)->calls += "glyph " + std::to_string(glyph) + " " + std::to_string(size) + " " + std::to_string(x) + " "
            + std::to_string(y) + " " + std::to_string(rotation) + "\n";
        textSink(self)->glyphs.push_back({ glyph, x });
    };
    sink.base.boundary = [](GlyphSink* self, int32_t flag) { textSink(self)->calls += "boundary " + std::to_string(flag) + "\n"; };
    if (withAtoms) {
        sink.base.atom = [](GlyphSink* self, Fixed21_11 left, Fixed21_11 centre, Fixed21_11 right, int32_t begin, int32_t end, int32_t wordBegin,
                             int32_t wordEnd, int32_t level) {
            textSink(self)->calls += "atom " + std::to_string(left) + " " + std::to_string(centre) + " " + std::to_string(right) + " "
                + std::to_string(begin) + " " + std::to_string(end) + " " + std::to_string(wordBegin) + std::to_string(wordEnd) + " "
                + std::to_string(level) + "\n";
            textSink(self)->atoms.push_back({ left, right, begin, end, level });
        };
    }
    return sink;
}

BufferPointer shapedLine(SfntFont* font, const std::u16string& text, uint32_t level)
{
    BufferPointer buffer = makeBuffer(text, level);
    for (int32_t i = 0; i < buffer->count(); ++i) {
        buffer->setFont(i, font);
        buffer->record(i).fontSize = 16 * 2048;
    }
    analyzeParagraph(buffer.get(), 0, buffer->count());
    shapeParagraph(buffer.get(), 0, buffer->count(), nullptr, 0);
    return buffer;
}

TEST(FontsLineOutput, LatinAtomsMeetHalfwayAndReplaysMatch)
{
    GLIMT_REQUIRE_FONT(dejaVuSansPath);
    OpenedFont font(readFile(dejaVuSansPath));
    BufferPointer buffer = shapedLine(font.font, u"Wax office", 0);
    TextSink direct = makeTextSink(true);
    walkLine(buffer.get(), 0, buffer->count(), buffer->count(), &direct.base);
    EXPECT_EQ(buffer->status(), 0);
    // Glyphs in order with increasing x; the ffi ligature is one glyph and three atoms.
    ASSERT_EQ(direct.glyphs.size(), size_t(buffer->count()));
    for (size_t k = 1; k < direct.glyphs.size(); ++k)
        EXPECT_GT(direct.glyphs[k].second, direct.glyphs[k - 1].second);
    ASSERT_EQ(direct.atoms.size(), 10u);
    for (size_t k = 0; k < direct.atoms.size(); ++k) {
        EXPECT_EQ(direct.atoms[k][2], int32_t(k));
        EXPECT_EQ(direct.atoms[k][3], int32_t(k + 1));
        if (k) {
            EXPECT_EQ(direct.atoms[k][0], direct.atoms[k - 1][1]);
        }
    }
    EXPECT_NE(direct.calls.find("boundary 1"), std::string::npos);

    GlyphProgram* program = buildGlyphProgram(buffer.get(), 0, buffer->count(), buffer->count(), nullptr);
    ASSERT_TRUE(program);
    TextSink replay = makeTextSink(true);
    runGlyphProgram(program, &replay.base);
    EXPECT_EQ(replay.calls, direct.calls);
    // Without an atom entry the replay draws the glyphs only.
    TextSink glyphsOnly = makeTextSink(false);
    runGlyphProgram(program, &glyphsOnly.base);
    EXPECT_EQ(glyphsOnly.glyphs, direct.glyphs);
    releaseGlyphProgram(program);
}

TEST(FontsLineOutput, RightToLeftTrailingSpacesLieLeftOfTheOrigin)
{
    GLIMT_REQUIRE_FONT(dejaVuSansPath);
    OpenedFont font(readFile(dejaVuSansPath));
    BufferPointer buffer = shapedLine(font.font, u"\u05d0\u05d1 ", kLevelFromText);
    ASSERT_EQ(buffer->count(), 3);
    TextSink sink = makeTextSink(false);
    walkLine(buffer.get(), 0, 2, 3, &sink.base);
    ASSERT_EQ(sink.glyphs.size(), 3u);
    // The space first, left of 0; then bet, then alef on the right.
    EXPECT_EQ(sink.glyphs[0].first, buffer->glyph(2));
    EXPECT_LT(sink.glyphs[0].second, 0);
    EXPECT_EQ(sink.glyphs[1].first, buffer->glyph(1));
    EXPECT_EQ(sink.glyphs[2].first, buffer->glyph(0));
    EXPECT_EQ(sink.glyphs[1].second, 0);
    EXPECT_EQ(buffer->bidiLevelOf(2), 1u);
}

TEST(FontsLineOutput, HighGlyphIdsAndMixedDirections)
{
    GLIMT_REQUIRE_FONT(dejaVuSansPath);
    OpenedFont font(readFile(dejaVuSansPath));
    // Hebrew inside Latin: the Hebrew run is drawn reversed between the Latin words.
    BufferPointer buffer = shapedLine(font.font, u"ab \u05d0\u05d1 cd", 0);
    GlyphProgram* program = buildGlyphProgram(buffer.get(), 0, buffer->count(), buffer->count(), nullptr);
    TextSink sink = makeTextSink(false);
    runGlyphProgram(program, &sink.base);
    ASSERT_EQ(sink.glyphs.size(), 8u);
    EXPECT_EQ(sink.glyphs[3].first, buffer->glyph(4));
    EXPECT_EQ(sink.glyphs[4].first, buffer->glyph(3));
    // Hebrew glyph ids are above 236: they are recorded with their id as an operand.
    bool longForm = false;
    for (uint32_t k = 0; k < program->opcodeCount; ++k)
        longForm |= program->opcodes[k] == 18;
    EXPECT_TRUE(longForm);
    releaseGlyphProgram(program);
}

// A group is one item of the line however many records it holds: its program outgrows the room
// made for the line's items and moves its arrays out of the record. A second holder (the display
// content of a line) keeps the program after the first lets go.
TEST(FontsLineOutput, AProgramThatOutgrowsItsRecordIsSharedByItsHolders)
{
    GLIMT_REQUIRE_FONT(dejaVuSansPath);
    OpenedFont font(readFile(dejaVuSansPath));
    std::u16string text = u"a ";
    for (int k = 0; k < 40; ++k)
        text += u"word ";
    text += u"z";
    BufferPointer buffer = makeBuffer(text);
    for (int32_t i = 0; i < buffer->count(); ++i) {
        buffer->setFont(i, font.font);
        buffer->record(i).fontSize = 12 * 2048;
    }
    buffer->makeGroup(2, buffer->count() - 1);
    analyzeParagraph(buffer.get(), 0, buffer->count());
    shapeParagraph(buffer.get(), 0, buffer->count(), nullptr, 0);
    ASSERT_EQ(buffer->count(), 4);
    TextSink direct = makeTextSink(true);
    walkLine(buffer.get(), 0, buffer->count(), buffer->count(), &direct.base);
    EXPECT_GT(direct.glyphs.size(), 200u);

    GlyphProgram* program = buildGlyphProgram(buffer.get(), 0, buffer->count(), buffer->count(), nullptr);
    ASSERT_TRUE(program);
    EXPECT_EQ(buffer->status(), 0);
    EXPECT_EQ(program->arraysInBlock, 0u);
    const GlyphProgram* shown = retainGlyphProgram(program);
    releaseGlyphProgram(program);
    TextSink replay = makeTextSink(true);
    runGlyphProgram(shown, &replay.base);
    EXPECT_EQ(replay.calls, direct.calls);
    releaseGlyphProgram(shown);
}

} // namespace
