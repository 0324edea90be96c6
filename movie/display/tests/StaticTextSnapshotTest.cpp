#include "movie/display/StaticTextGlyphs.h"
#include "movie/display/StaticTextSnapshot.h"

#include "DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace movie::testing {

namespace {

// One glyph cell of static_text_cells.txt (make_static_text.py --cells), stage twips.
struct Cell {
    int version;
    int index;
    std::string character;
    double left, right, top, bottom;
};

std::vector<Cell> readCells()
{
    std::vector<Cell> cells;
    std::ifstream table("static_text_cells.txt");
    for (std::string line; std::getline(table, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        Cell cell;
        fields >> cell.version >> cell.index >> cell.character >> cell.left >> cell.right >> cell.top >> cell.bottom;
        cells.push_back(cell);
    }
    return cells;
}

// The fixture's rows: "Hello world" in a version-3 font (text at depth 1), a version-2 font
// (depth 2) and a version-1 font (depth 3), placed on the root.
constexpr int32_t kRowLength = 11;
const std::map<int, int32_t> kDepthOfVersion = { { 3, 1 }, { 2, 2 } };

double centreX(const Cell& cell)
{
    return (cell.left + cell.right) / 2;
}

double centreY(const Cell& cell)
{
    return (cell.top + cell.bottom) / 2;
}

} // namespace

// Each glyph's cell, mapped into the root's twips, lies where FreeType's metrics of DejaVu put
// it; a version-1 font has no layout table and so no cells.
TEST(StaticTextGlyphs, CellsLieWhereTheFontsPlaceTheGlyphs)
{
    DisplayMovie loaded("display_static_text");
    std::vector<Cell> cells = readCells();
    ASSERT_EQ(cells.size(), 2u * kRowLength);
    for (const auto& [version, depth] : kDepthOfVersion) {
        SObject* node = loaded.root()->childAtDepth(depth);
        ASSERT_NE(node, nullptr);
        std::vector<foundation::SRECT> mapped;
        EXPECT_TRUE(forEachStaticTextGlyph(*node, nullptr, [&](const StaticTextGlyph& glyph) {
            foundation::SRECT cell;
            EXPECT_TRUE(staticGlyphCell(*glyph.font, glyph.glyphIndex, cell));
            const double* m = glyph.matrix.m;
            mapped.push_back({ int32_t(m[0] * cell.xmin + m[4]), int32_t(m[0] * cell.xmax + m[4]), int32_t(m[3] * cell.ymin + m[5]),
                int32_t(m[3] * cell.ymax + m[5]) });
            return true;
        }));
        ASSERT_EQ(mapped.size(), size_t(kRowLength)) << version;
        for (const Cell& cell : cells) {
            if (cell.version != version)
                continue;
            const foundation::SRECT& got = mapped[size_t(cell.index)];
            std::string what = std::to_string(version) + " " + cell.character;
            EXPECT_NEAR(got.xmin, cell.left, 1) << what;
            EXPECT_NEAR(got.xmax, cell.right, 1) << what;
            EXPECT_NEAR(got.ymin, cell.top, 1) << what;
            EXPECT_NEAR(got.ymax, cell.bottom, 1) << what;
        }
    }
    SObject* firstVersion = loaded.root()->childAtDepth(3);
    ASSERT_NE(firstVersion, nullptr);
    int visited = 0;
    EXPECT_TRUE(forEachStaticTextGlyph(*firstVersion, nullptr, [&](const StaticTextGlyph& glyph) {
        foundation::SRECT cell;
        EXPECT_FALSE(staticGlyphCell(*glyph.font, glyph.glyphIndex, cell));
        ++visited;
        return true;
    }));
    EXPECT_EQ(visited, kRowLength);
}

// Ranges are inclusive and clamped to the text; an end below the start gives the start's glyph.
TEST(StaticTextGlyphs, TextOfARange)
{
    DisplayMovie loaded("display_static_text");
    SObject* node = loaded.root()->childAtDepth(2);
    ASSERT_NE(node, nullptr);
    struct Case {
        uint32_t start, end;
        const char16_t* text;
    };
    const Case cases[] = {
        { 0, UINT32_MAX, u"Hello world" },
        { 2, 4, u"llo" },
        { 10, 30, u"d" },
        { 40, 50, u"d" },
        { 5, 2, u" " },
    };
    for (const Case& c : cases) {
        std::u16string text;
        EXPECT_TRUE(staticTextOf(*node, c.start, c.end, u"\n", text)) << c.start;
        EXPECT_EQ(text, c.text) << c.start << " " << c.end;
    }
    // A node that shows no static text has none.
    std::u16string text = u"x";
    EXPECT_FALSE(staticTextOf(*loaded.root(), 0, 5, nullptr, text));
    EXPECT_TRUE(text.empty());
}

// The version-1 row's font has no code table: its text cannot be read, and so no snapshot of
// the rows can be made while it is there.
TEST(StaticTextSnapshot, UnreadableTextsRefuseTheSnapshot)
{
    DisplayMovie loaded("display_static_text");
    EXPECT_EQ(StaticTextSnapshot::create(*loaded.root(), nullptr, SnapshotLookup::ByDepth), nullptr);
    std::u16string text;
    EXPECT_FALSE(staticTextOf(*loaded.root()->childAtDepth(3), 0, 5, nullptr, text));
}

// The two rows whose fonts have code tables.
class StaticTextSnapshotTest : public ::testing::Test {
protected:
    DisplayMovie loaded { "display_static_text_rows" };
    std::vector<Cell> cells { readCells() };

    // The cells table is read from the test's folder, where CTest runs it.
    void SetUp() override { ASSERT_FALSE(cells.empty()) << "static_text_cells.txt was not found in the working folder"; }

    SObject& row(int32_t depth) { return *loaded.root()->childAtDepth(depth); }
    const std::vector<uint8_t>& flags(int32_t depth) { return row(depth).aux().textSelection->selected; }
    const Cell& cell(int version, int index)
    {
        for (const Cell& c : cells) {
            if (c.version == version && c.index == index)
                return c;
        }
        ADD_FAILURE() << "no cell " << version << " " << index;
        static const Cell none {};
        return none;
    }
};

// The rows read into one text; searching, reading and selecting address it by position.
TEST_F(StaticTextSnapshotTest, ReadsSearchesAndSelectsTheTextsOfAContainer)
{
    std::unique_ptr<StaticTextSnapshot> snapshot = StaticTextSnapshot::create(*loaded.root(), nullptr, SnapshotLookup::ByDepth);
    ASSERT_NE(snapshot, nullptr);
    ASSERT_EQ(snapshot->charCount(), 2 * kRowLength);
    EXPECT_EQ(snapshot->text(6, 13, false), u"worldHel");
    EXPECT_EQ(snapshot->text(9, 12, true), u"ld\nHe");
    EXPECT_EQ(snapshot->findText(0, u"WORLD", false), 6);
    EXPECT_EQ(snapshot->findText(0, u"WORLD", true), -1);
    EXPECT_EQ(snapshot->findText(7, u"world", true), 17);
    EXPECT_EQ(snapshot->findText(18, u"world", true), -1);
    EXPECT_EQ(snapshot->findText(-1, u"H", true), -1);

    snapshot->setSelected(9, 12, true);
    EXPECT_TRUE(snapshot->isSelected(12, 20));
    EXPECT_FALSE(snapshot->isSelected(13, 20));
    EXPECT_EQ(snapshot->selectedText(false), u"ldHe");
    EXPECT_EQ(snapshot->selectedText(true), u"ld\nHe");
    EXPECT_EQ(flags(1), (std::vector<uint8_t> { 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1 }));
    EXPECT_EQ(flags(2)[1], 1);
    // Positions beyond the text clamp to its last glyph; a negative start starts at 0.
    snapshot->setSelected(40, 50, true);
    EXPECT_EQ(flags(2).back(), 1);
    snapshot->setSelected(-5, 0, true);
    EXPECT_EQ(flags(1).front(), 1);
    snapshot->setSelectColor(0xFF0000FF);
    EXPECT_EQ(uint32_t(row(2).aux().textSelection->color), 0xFF0000FFu);

    // A snapshot gone clears the highlights it made.
    snapshot.reset();
    EXPECT_EQ(row(1).aux().textSelection, nullptr);
    EXPECT_EQ(row(2).aux().textSelection, nullptr);
}

// A point inside a cell hits that glyph; outside every cell, the nearest glyph within the
// distance, or none.
TEST_F(StaticTextSnapshotTest, HitTestsFindTheGlyphUnderOrNearThePoint)
{
    std::unique_ptr<StaticTextSnapshot> snapshot = StaticTextSnapshot::create(*loaded.root(), nullptr, SnapshotLookup::ByDepth);
    ASSERT_NE(snapshot, nullptr);
    const Cell& w = cell(2, 6);
    EXPECT_EQ(snapshot->hitTestTextNearPos(centreX(w) / 20, centreY(w) / 20, 0), kRowLength + 6);
    const Cell& h = cell(3, 0);
    EXPECT_EQ(snapshot->hitTestTextNearPos(h.left / 20 + 0.5, h.top / 20 + 0.5, 0), 0);
    // Left of the first row's "H", 2 pixels from its cell and 11 from its centre.
    double x = h.left / 20 - 2, y = centreY(h) / 20;
    EXPECT_EQ(snapshot->hitTestTextNearPos(x, y, 0), -1);
    EXPECT_EQ(snapshot->hitTestTextNearPos(x, y, 5), -1);
    EXPECT_EQ(snapshot->hitTestTextNearPos(x, y, 30), 0);
    EXPECT_EQ(snapshot->hitTestTextNearPos(x, y, 1e9), 0);
}

// Run information gives each glyph's font, colour, height, matrix per 1024 units of em, pen and
// the corners of its cell, in pixels.
TEST_F(StaticTextSnapshotTest, RunInformationPlacesEachGlyph)
{
    std::unique_ptr<StaticTextSnapshot> snapshot = StaticTextSnapshot::create(*loaded.root(), nullptr, SnapshotLookup::ByDepth);
    ASSERT_NE(snapshot, nullptr);
    snapshot->setSelected(1, 2, true);
    std::vector<legacy::TextRunInfo> runs;
    ASSERT_TRUE(snapshot->textRunInfo(0, kRowLength + 1, &runs));
    ASSERT_EQ(runs.size(), size_t(kRowLength + 2));
    const legacy::TextRunInfo& first = runs[0];
    EXPECT_TRUE(first.hasFont);
    EXPECT_EQ(first.font, "Shape Sans 3");
    EXPECT_EQ(first.color, 0xFF000000u);
    EXPECT_EQ(first.height, 24);
    EXPECT_DOUBLE_EQ(first.a, 1024.0 / 20480);
    EXPECT_DOUBLE_EQ(first.d, 1024.0 / 20480);
    EXPECT_EQ(first.b, 0);
    EXPECT_EQ(first.tx, 10);
    EXPECT_EQ(first.ty, 29);
    EXPECT_FALSE(first.selected);
    EXPECT_TRUE(runs[1].selected);
    ASSERT_TRUE(first.hasCell);
    const Cell& h = cell(3, 0);
    const double corners[8] = { h.left, h.bottom, h.right, h.bottom, h.right, h.top, h.left, h.top };
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(first.corners[i], corners[i] / 20, 0.05) << i;
    const legacy::TextRunInfo& second = runs[kRowLength + 1];
    EXPECT_EQ(second.font, "Shape Sans 2");
    EXPECT_EQ(second.indexInRun, 1);
    EXPECT_DOUBLE_EQ(second.a, 1);
    EXPECT_NEAR(second.corners[0], cell(2, 1).left / 20, 0.05);
}

// Positions follow the texts' tab order while the text keeps child order.
TEST_F(StaticTextSnapshotTest, PositionsFollowTheTabOrder)
{
    row(1).ensureAuxiliaryData().tabIndex = 2;
    row(2).ensureAuxiliaryData().tabIndex = 1;
    std::unique_ptr<StaticTextSnapshot> snapshot = StaticTextSnapshot::create(*loaded.root(), nullptr, SnapshotLookup::ByDepth);
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->text(0, 4, false), u"Hello");
    snapshot->setSelected(0, 0, true);
    EXPECT_EQ(row(1).aux().textSelection, nullptr);
    EXPECT_EQ(row(2).aux().textSelection->selected.front(), 1);
    const Cell& h = cell(3, 0);
    EXPECT_EQ(snapshot->hitTestTextNearPos(centreX(h) / 20, centreY(h) / 20, 0), kRowLength);
}

} // namespace movie::testing
