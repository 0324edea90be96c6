// The text engine inside a movie: its program lays lines out in the movie's compact fonts (an
// OpenType file with CFF outlines) and in device fonts, and traces the lines' dumps, which are
// compared with reviewed files that Python's XML parser reads back (data/check_text_line_dumps.py).

#include "player/tests/ScriptPlayerTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace player::testing {
namespace {

#include "player/tests/data/EmbeddedCffLines.inc"

// The text-engine movie and its program.
class TextEngineMovie : public MovieProgramTest {
protected:
    void SetUp() override { loadProgram(GLIMT_PLAYER_TEXT_ENGINE_BLOCK, "player_text_engine"); }
    std::vector<std::string> run(const char* function) { return runIn("glimt.textengine", function); }
};

// The dumps a function traced: the trace gives a text line by line, and each dump starts with
// its XML declaration and ends with a line break.
std::vector<std::string> dumpsOf(const std::vector<std::string>& traced)
{
    std::vector<std::string> dumps;
    for (const std::string& line : traced) {
        if (line.rfind("<?xml", 0) == 0 || dumps.empty())
            dumps.emplace_back();
        if (!line.empty())
            dumps.back() += line + "\n";
    }
    return dumps;
}

// The value of an attribute in a tag of a dump, as written (escaped).
std::string attributeOf(const std::string& tag, const std::string& name)
{
    size_t at = tag.find(" " + name + "='");
    if (at == std::string::npos)
        return {};
    at += name.size() + 3;
    return tag.substr(at, tag.find('\'', at) - at);
}

// Every tag of a dump with that name.
std::vector<std::string> tagsOf(const std::string& dump, const std::string& name)
{
    std::vector<std::string> tags;
    for (size_t at = dump.find("<" + name + " "); at != std::string::npos; at = dump.find("<" + name + " ", at + 1))
        tags.push_back(dump.substr(at, dump.find("/>", at) - at));
    return tags;
}

std::string readDumpFile(const std::string& name)
{
    std::ifstream in(std::string(GLIMT_PLAYER_TEST_DIR) + "/data/dumps/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A traced dump equals its reviewed file; GLIMT_WRITE_TEXT_DUMPS names a folder the dumps are
// written into for review instead.
void expectDumpFile(const std::string& dump, const std::string& name)
{
    if (const char* folder = std::getenv("GLIMT_WRITE_TEXT_DUMPS")) {
        std::ofstream(std::string(folder) + "/" + name, std::ios::binary) << dump;
        return;
    }
    EXPECT_EQ(dump, readDumpFile(name)) << name;
}

// A line in the movie's compact font has the glyphs and pen positions HarfBuzz gives the same
// text in the same font file, and its dump names the font as the movie does (escaped), in the
// style the movie gave it. A list whose first entry names nothing finds the font by the second;
// a style the movie lacks falls back to the one it has; the file's own family name and a device
// lookup of the movie's name find nothing, and the line falls back to the missing-glyph font.
TEST_F(TextEngineMovie, LinesInTheMoviesCompactFontMatchHarfBuzz)
{
    std::vector<std::string> dumps = dumpsOf(run("embeddedLines"));
    ASSERT_EQ(dumps.size(), 5u);
    const char* escapedName = "Lab &amp; &lt;&quot;CFF&quot;&gt; &apos;Sans&apos;";
    struct Row {
        size_t dump;
        const EmbeddedCffLineRow& line;
        const char* fontName;
        const char* italic;
    };
    const Row rows[] = {
        { 0, kEmbeddedCffLines[0], escapedName, "n" },
        { 1, kEmbeddedCffLines[1], escapedName, "n" },
        { 2, kEmbeddedCffLines[1], "Lab Italic", "y" },
    };
    for (const Row& row : rows) {
        const std::string& dump = dumps[row.dump];
        std::vector<std::string> glyphs = tagsOf(dump, "glyph");
        ASSERT_EQ(glyphs.size(), row.line.glyphs.size()) << dump;
        for (size_t k = 0; k < glyphs.size(); ++k) {
            EXPECT_EQ(attributeOf(glyphs[k], "isEmbedded"), "y") << glyphs[k];
            EXPECT_EQ(attributeOf(glyphs[k], "fontName"), row.fontName) << glyphs[k];
            EXPECT_EQ(attributeOf(glyphs[k], "isBold"), "n") << glyphs[k];
            EXPECT_EQ(attributeOf(glyphs[k], "isItalic"), row.italic) << glyphs[k];
            EXPECT_EQ(std::stoi(attributeOf(glyphs[k], "gid")), row.line.glyphs[k]) << "dump " << row.dump << ", glyph " << k;
            EXPECT_NEAR(std::lround(std::stod(attributeOf(glyphs[k], "x")) * 2048), row.line.xs[k], 2)
                << "dump " << row.dump << ", glyph " << k;
        }
        std::vector<std::string> clusters = tagsOf(dump, "cluster");
        ASSERT_FALSE(clusters.empty());
        EXPECT_NEAR(std::lround(std::stod(attributeOf(clusters.back(), "xRight")) * 2048), row.line.width, 2) << dump;
    }
    for (size_t fallen : { size_t(3), size_t(4) }) {
        std::vector<std::string> glyphs = tagsOf(dumps[fallen], "glyph");
        ASSERT_EQ(glyphs.size(), 5u) << dumps[fallen];
        for (const std::string& glyph : glyphs)
            EXPECT_EQ(attributeOf(glyph, "fontName"), "Builtin-Notdef") << glyph;
    }
    expectDumpFile(dumps[0], "embedded_cff_line.xml");
}

// The movie's font measures as the DejaVu Sans it was made from where the file copied its
// numbers (underline, strikethrough, line gap), and its em box is its own; a name nothing has
// measures with the missing-glyph font.
TEST_F(TextEngineMovie, CompactFontMetricsComeFromItsFile)
{
    std::vector<std::string> traced = run("embeddedMetrics");
    ASSERT_EQ(traced.size(), 3u);
    auto numbers = [](const std::string& line) {
        std::vector<double> values;
        std::istringstream in(line);
        for (double value; in >> value;)
            values.push_back(value);
        return values;
    };
    std::vector<double> embedded = numbers(traced[0]), device = numbers(traced[1]), missing = numbers(traced[2]);
    ASSERT_EQ(embedded.size(), 6u) << traced[0];
    ASSERT_EQ(device.size(), 6u) << traced[1];
    ASSERT_EQ(missing.size(), 6u) << traced[2];
    for (size_t k = 0; k < 5; ++k)
        EXPECT_DOUBLE_EQ(embedded[k], device[k]) << "value " << k << ": " << traced[0] << " / " << traced[1];
    EXPECT_GT(embedded[5], 0);
    EXPECT_NE(missing, embedded);
}

// A line's inline graphic is an element of its dump, with the index of its holder among the
// line's children, and -1 once a script took the holder away.
TEST_F(TextEngineMovie, DumpsListInlineGraphics)
{
    std::vector<std::string> dumps = dumpsOf(run("graphicDumps"));
    ASSERT_EQ(dumps.size(), 2u);
    std::vector<std::string> shown = tagsOf(dumps[0], "graphic"), taken = tagsOf(dumps[1], "graphic");
    ASSERT_EQ(shown.size(), 1u) << dumps[0];
    ASSERT_EQ(taken.size(), 1u) << dumps[1];
    EXPECT_EQ(attributeOf(shown[0], "child"), "0");
    EXPECT_EQ(attributeOf(taken[0], "child"), "-1");
    EXPECT_EQ(attributeOf(shown[0], "x"), attributeOf(taken[0], "x"));
    EXPECT_GT(std::stod(attributeOf(shown[0], "x")), 0);
    expectDumpFile(dumps[0], "graphic_line.xml");
}

} // namespace
} // namespace player::testing
