// Small edge-case and malformed fonts built with fontTools (tests/data/make_fonts.py): each
// gives the engine's answer or its error code.

#include "text/fonts/scaler/GlyphScaler.h"
#include "text/fonts/tests/FontTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

using namespace fontengine;
using namespace fontengine::testing;

namespace {

// Returns the lines of one kind with the kind and its space cut off. A file that cannot be read
// gives an empty list rather than an error, so callers check the number of lines before they loop;
// otherwise a test could pass without comparing anything.
std::vector<std::string> expectationLines(const std::string& kind)
{
    std::ifstream in(fixturePath("expectations.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // The space is part of the prefix, so a kind does not also pick up longer kinds that begin
        // with the same letters.
        if (line.rfind(kind + " ", 0) == 0)
            lines.push_back(line.substr(kind.size() + 1));
    }
    return lines;
}

// Opens a font on first use and keeps it until the program ends, so tests share one instance and
// whatever tables it has loaded. The returned reference stays valid as more fonts are added,
// because the map holds pointers. A font that failed to open is kept as well, with its null font
// and its status.
OpenedFont& fixture(const std::string& name)
{
    static std::map<std::string, std::unique_ptr<OpenedFont>> fonts;
    auto& font = fonts[name];
    if (!font)
        font = std::make_unique<OpenedFont>(readFile(fixturePath(name)));
    return *font;
}

// A scaler with the outline it fills. It does not own the font, which must outlive it; the cached
// fixtures do. The status of opening is kept apart from that of loading, so a test can tell at
// which stage a font was refused.
struct Scaled {
    GlyphScaler* scaler { nullptr };
    GlyphOutline outline {};
    EngineStatus openStatus { 0 };
    Scaled(SfntFont* font, int32_t antialias, int32_t flags)
    {
        scaler = scalerOpen(plainEngineAllocator(), &openStatus, font, plainEngineAllocator(), antialias, flags);
    }
    ~Scaled()
    {
        // The outline's buffer grew through the plain allocator and belongs to the caller, so it
        // is released here and not by closing the scaler.
        scalerClose(scaler);
        std::free(outline.path);
    }
    // Loads at an upright scale in 16.16 pixels per em, 20 by default. The outline is reused from
    // call to call, so the result of an earlier load must be copied with path() before the next
    // one.
    EngineStatus load(uint32_t glyph, Fixed16_16 size = 20 << 16)
    {
        EngineStatus status = 0;
        GlyphTransform transform { size, 0, 0, size, 0, 0 };
        scalerGetOutline(scaler, &status, glyph, transform, outline);
        return status;
    }
    std::vector<int32_t> path() const { return std::vector<int32_t>(outline.path, outline.path + outline.wordCount); }
};

} // namespace

TEST(FontsMalformedFonts, CharacterMapFormatsMapAsFontToolsReadsThem)
{
    std::vector<std::string> lines = expectationLines("map");
    ASSERT_GT(lines.size(), 30u);
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string name;
        uint32_t code, glyph;
        in >> name >> code >> glyph;
        OpenedFont& opened = fixture(name);
        ASSERT_NE(opened.font, nullptr) << name << " status " << std::hex << opened.status;
        EngineStatus status = 0;
        EXPECT_EQ(sfntMapCharacter(&status, opened.font, code), glyph) << name << " code " << std::hex << code;
        EXPECT_EQ(status, 0);
    }
}

TEST(FontsMalformedFonts, VariationSequencesUseDefaultAndOwnGlyphs)
{
    std::vector<std::string> lines = expectationLines("variation");
    // The exact count guards against a fixture that was regenerated with fewer sequences.
    ASSERT_EQ(lines.size(), 5u);
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string name;
        uint32_t code, selector, glyph;
        in >> name >> code >> selector >> glyph;
        OpenedFont& opened = fixture(name);
        ASSERT_NE(opened.font, nullptr);
        EngineStatus status = 0;
        EXPECT_EQ(sfntMapVariation(&status, opened.font, code, selector), glyph) << line;
    }
}

TEST(FontsMalformedFonts, ClassKerningAddsNothingOutsideTheClassTables)
{
    std::vector<std::string> lines = expectationLines("kern");
    ASSERT_GT(lines.size(), 30u);
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string name;
        uint32_t left, right;
        int32_t value;
        in >> name >> left >> right >> value;
        OpenedFont& opened = fixture(name);
        ASSERT_NE(opened.font, nullptr);
        EngineStatus status = 0;
        int32_t x, y;
        // The lines give only a horizontal value, and the vertical one has to be zero throughout.
        // Pairs outside the class tables are expected to give 0 like any unkerned pair, with no
        // error path of their own.
        sfntGetKerning(&status, opened.font, left, right, &x, &y);
        EXPECT_EQ(x, value) << line;
        EXPECT_EQ(y, 0);
    }
}

TEST(FontsMalformedFonts, FontsThatDoNotOpen)
{
    struct Case {
        const char* name;
        int32_t status;
    };
    static const Case cases[] = {
        { "cmap_mac_only.ttf", 0x00CC0607 }, // no usable character map subtable
        { "table_beyond.ttf", 0x00830A07 }, // a table record points outside the file
    };
    for (const Case& c : cases) {
        // Opened directly and not through the cache, since only the status of this one attempt
        // matters.
        OpenedFont opened(readFile(fixturePath(c.name)));
        EXPECT_EQ(opened.font, nullptr) << c.name;
        EXPECT_EQ(opened.status, c.status) << c.name << " gave " << std::hex << opened.status;
    }
}

TEST(FontsMalformedFonts, BadMaxpIsRefused)
{
    Scaled shortTable(fixture("maxp_short.ttf").font, AntialiasGray, 0);
    EXPECT_EQ(shortTable.scaler, nullptr);
    EXPECT_EQ(shortTable.openStatus, 0x03323407);

    // Limits beyond the engine's: the scaler opens, every glyph request fails.
    Scaled huge(fixture("maxp_huge.ttf").font, AntialiasGray, 0);
    // The scaler has to exist here, in contrast to the short table above: the limits are refused
    // only when a glyph is requested, and the failed request leaves the outline empty.
    ASSERT_NE(huge.scaler, nullptr);
    EXPECT_EQ(huge.load(1), 0xCC3407);
    EXPECT_EQ(huge.outline.wordCount, 0u);
}

TEST(FontsMalformedFonts, CompositeLimitsAndLoops)
{
    struct Case {
        const char* name;
        uint32_t glyph;
        int32_t status;
    };
    static const Case cases[] = {
        { "composite_ok.ttf", 11, 0 }, // two components, depth 1
        { "composite_ok.ttf", 10, 0 }, // depth 2 within maxComponentDepth 2
        { "composite_ok.ttf", 9, 0 }, // four components within maxComponentElements 4
        { "composite_deep.ttf", 10, 0x1E9340F }, // depth 2 beyond maxComponentDepth 1
        { "composite_deep.ttf", 11, 0 },
        { "composite_many.ttf", 9, 0x1E9340F }, // four components beyond max(3, 3)
        { "composite_loop.ttf", 8, 0x1E9340F }, // a glyph that contains itself
        { "loca_beyond.ttf", 3, 0x1E9340F }, // a glyph location beyond glyf
        { "loca_beyond.ttf", 1, 0 },
        { "composite_ok.ttf", 12, 0x913403 }, // glyph index equal to numGlyphs
    };
    for (const Case& c : cases) {
        // Limits and loops are found while the glyph is loaded, so the status must be the same
        // with and without hinting.
        for (int32_t flags : { 0, int32_t(ScalerHinting) }) {
            Scaled scaled(fixture(c.name).font, AntialiasGray, flags);
            ASSERT_NE(scaled.scaler, nullptr) << c.name;
            EXPECT_EQ(scaled.load(c.glyph), c.status) << c.name << " glyph " << c.glyph;
            // A failed load must leave no partial path, even when some components were read before
            // the error.
            if (c.status)
                EXPECT_EQ(scaled.outline.wordCount, 0u);
            else
                EXPECT_GT(scaled.outline.wordCount, 0u);
        }
    }
    // The composite's outline is its components', offset.
    Scaled composite(fixture("composite_ok.ttf").font, AntialiasGray, 0);
    // At size 1000 the right edge is expected at 300 + 50 + 180 = 530 pixels, shifted into 16.16.
    // Two moves mean one contour from each of the two components.
    ASSERT_EQ(composite.load(11, 1000 << 16), 0);
    EXPECT_EQ(composite.outline.moveCount, 2u);
    EXPECT_EQ(composite.outline.xMax, (300 + 50 + 180) << 16);
}

TEST(FontsMalformedFonts, RunawayAndFailingProgramsLeaveGlyphsUnhinted)
{
    // Each program stops on its budget or error; the glyph is then drawn without hinting.
    for (const char* name : { "hint_jump_loop.ttf", "hint_budget.ttf", "hint_recursion.ttf", "hint_bad_font_program.ttf" }) {
        // The two scalers share the font and differ only in the hinting flag, so a difference
        // between their paths can come from nothing but the glyph programs.
        Scaled hinted(fixture(name).font, AntialiasMonochrome, ScalerHinting);
        Scaled plain(fixture(name).font, AntialiasMonochrome, 0);
        ASSERT_NE(hinted.scaler, nullptr) << name;
        // An odd size, where the hinted square would snap to whole pixels.
        Fixed16_16 size = 0x13A000;
        // A program that fails is not an error of the load: the status stays 0 and the outline is
        // still delivered.
        EXPECT_EQ(hinted.load(1, size), 0) << name;
        EXPECT_EQ(plain.load(1, size), 0) << name;
        EXPECT_EQ(hinted.path(), plain.path()) << name;
    }
    // A working program moves points to the grid.
    Scaled hinted(fixture("hint_ok.ttf").font, AntialiasMonochrome, ScalerHinting);
    // The counterpart to the loop above: at the same size of 0x13A000, which is 19 + 0xA000/65536
    // = 19.625 pixels, a program that runs to its end must change the path. Without this check the
    // equal paths above could just mean that hinting never takes effect.
    Scaled plain(fixture("hint_ok.ttf").font, AntialiasMonochrome, 0);
    Fixed16_16 size = 0x13A000;
    ASSERT_EQ(hinted.load(1, size), 0);
    ASSERT_EQ(plain.load(1, size), 0);
    EXPECT_NE(hinted.path(), plain.path());
}
