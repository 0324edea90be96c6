#include "movie/SCharacter.h"
#include "movie/ScriptPlayer.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayPlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/tests/PlayerTestSupport.h"
#include "player/tests/ScriptPlayerTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace player::testing {
namespace {

// The fonts movie and its program.
class FontScripts : public MovieProgramTest {
protected:
    void SetUp() override { loadProgram(GLIMT_PLAYER_FONTS_BLOCK, "player_fonts"); }
    std::vector<std::string> run(const char* function) { return runIn("glimt.fonts", function); }
};

std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ';');)
        parts.push_back(part);
    return parts;
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The movie's named fonts with layout are listed by name without regard to case; a font
// without layout is not. Registering a font adds it once however often it is registered.
TEST_F(FontScripts, EnumerateListsNamedFontsAndRegisteredOnesOnce)
{
    EXPECT_EQ(run("listEmbedded"),
        (std::vector<std::string> {
            "Alpha regular embedded;beta boldItalic embedded;Delta regular embedded;Embedded Sans regular embeddedCFF" }));
    run("registerAlpha");
    run("registerAlpha");
    EXPECT_EQ(run("listEmbedded"),
        (std::vector<std::string> {
            "Alpha regular embedded;Alpha regular embedded;beta boldItalic embedded;Delta regular embedded;"
            "Embedded Sans regular embeddedCFF" }));
}

// Device fonts join as regular device fonts, DejaVu among them, none hidden, all in order.
TEST_F(FontScripts, EnumerateWithDeviceFontsAddsTheFamilies)
{
    std::vector<std::string> lines = run("listAll");
    ASSERT_EQ(lines.size(), 1u);
    std::vector<std::string> fonts = split(lines[0]);
    EXPECT_NE(std::find(fonts.begin(), fonts.end(), "DejaVu Sans regular device"), fonts.end()) << lines[0];
    EXPECT_NE(std::find(fonts.begin(), fonts.end(), "beta boldItalic embedded"), fonts.end());
    for (size_t i = 0; i < fonts.size(); ++i) {
        EXPECT_NE(fonts[i].front(), '.') << fonts[i];
        if (i)
            EXPECT_LE(lower(fonts[i - 1]).substr(0, lower(fonts[i - 1]).find(' ')),
                lower(fonts[i]).substr(0, lower(fonts[i]).find(' ')));
    }
}

// What fonts bound to classes answer: the name and style from the font's record, glyphs from
// its code table (8-bit codes never hold a unit above 255; wide codes do); a font without
// layout has its style but no name, as has a first-version font, whose codes (wide here) are
// in its information tag; a class bound to nothing answers null and false.
TEST_F(FontScripts, ClassesDescribeTheirFonts)
{
    EXPECT_EQ(run("describeClasses"),
        (std::vector<std::string> {
            "Alpha regular embedded true",
            "Alpha regular embedded false",
            "Alpha regular embedded true",
            "Alpha regular embedded false",
            "beta boldItalic embedded true",
            "beta boldItalic embedded false",
            "null bold embedded true",
            "null regular embedded true",
            "null regular embedded false",
            "null null null false",
        }));
}

// Classic fields take the classic fonts of the exact name and style (no style, or one not in the
// list, is regular); the text engine takes the compact fonts whose font file opens.
TEST_F(FontScripts, FontCompatibilityFollowsTheTableAndTheExactStyle)
{
    EXPECT_EQ(run("compatibility"),
        (std::vector<std::string> {
            "true true false true false true false false false false",
            "true false false false false",
        }));
}

// A compact font answers from its font file's character map (the file has "Helo wrd" and the
// space, not "z" nor U+4E2D); one without a file has no glyphs but for the empty text.
TEST_F(FontScripts, CompactFontsAnswerFromTheirFontFiles)
{
    EXPECT_EQ(run("describeCompact"),
        (std::vector<std::string> {
            "Embedded Sans regular embeddedCFF true",
            "Embedded Sans regular embeddedCFF false",
            "Embedded Sans regular embeddedCFF true",
            "Embedded Sans regular embeddedCFF false",
            "null bold embeddedCFF false",
            "null bold embeddedCFF true",
        }));
}

// A name record or code table that does not fit whole in the font's data is not read: no
// name, and no glyphs.
TEST_F(FontScripts, CutShortRecordsAreNotRead)
{
    movie::SCharacter* alpha = movie.findCharacter(1);
    ASSERT_NE(alpha, nullptr);
    int32_t codes = alpha->codeTableOffset();
    ASSERT_GT(codes, 0);
    struct Case {
        const char* what;
        int32_t dataLength;
        int32_t nameRecordLength;
        const char* facts;
    };
    const int32_t whole = alpha->dataLength;
    const int32_t record = alpha->typeData.glyphDataLength;
    const Case cases[] = {
        { "whole", whole, record, "Alpha regular embedded true" },
        { "one code short", codes + 1, record, "Alpha regular embedded false" },
        { "name short", whole, 2 + 5, "null regular embedded true" },
    };
    for (const Case& c : cases) {
        alpha->dataLength = c.dataLength;
        alpha->typeData.glyphDataLength = c.nameRecordLength;
        EXPECT_EQ(run("alphaFacts"), std::vector<std::string> { c.facts }) << c.what;
    }
    alpha->dataLength = whole;
    alpha->typeData.glyphDataLength = record;
}

// A listed font has no class of its own: its glyphs come from the movie's font of its key, in
// the compact table for a compact font.
TEST_F(FontScripts, ListedFontsFindTheirGlyphsByKey)
{
    EXPECT_EQ(run("describeListed"),
        (std::vector<std::string> {
            "Alpha regular embedded true", "Embedded Sans regular embeddedCFF true", "Delta regular embedded true" }));
}

// Null arguments, a class bound to a shape or to nothing, and a font class whose objects are
// not Fonts.
TEST_F(FontScripts, ArgumentErrors)
{
    EXPECT_EQ(run("checkErrors"), (std::vector<std::string> { "errors 2007 1508 1508 1034 2007" }));
}

// The player-wide settings: only "on" and "default" are known anti-alias names, only levels
// 3, 4 and 7 are taken, and the display mode is always "crt".
TEST_F(FontScripts, RendererSettingsMapAndIgnore)
{
    EXPECT_EQ(run("changeRenderer"),
        (std::vector<std::string> { "default 4 crt", "off 4 crt", "on 7 crt", "default 3 crt" }));
    EXPECT_EQ(movie.antiAliasOverride(), 999);
    EXPECT_EQ(movie.maxLevel(), 3);
}

// A new level redraws the main movie; the same level again does not.
TEST_F(FontScripts, ANewMaxLevelRedrawsOnce)
{
    movie::DisplayList& list = display.mainDisplayList();
    for (bool redrawn : { true, false }) {
        list.clearChanged();
        run("maxLevelSeven");
        EXPECT_EQ(list.isChanged(), redrawn);
    }
    list.clearChanged();
    run("setTables");
    EXPECT_TRUE(list.isChanged());
}

// Tables go to the calling movie by font name and style; a table with an element that is not
// a CSMSettings stores nothing, and the font keeps its records.
TEST_F(FontScripts, AntiAliasingTablesAreStoredPerFontAndStyle)
{
    run("setTables");
    EXPECT_EQ(run("checkRendererErrors"), (std::vector<std::string> { "errors 2007 2007 2007 2007 2005" }));
    struct Expected {
        const char* name;
        int32_t style;
        std::vector<std::vector<float>> records;
    };
    const Expected expected[] = {
        { "Alpha", 1, { { 12, 1, 0.5f, -0.5f, 1, 0, 0 }, { 24, 1, 1, -1, 1, 0, 0 } } },
        { "Alpha", 0, {} },
    };
    const auto& tables = movie.csmTables();
    ASSERT_EQ(tables.size(), std::size(expected));
    for (size_t i = 0; i < tables.size(); ++i) {
        EXPECT_EQ(tables[i].fontName, expected[i].name);
        EXPECT_EQ(tables[i].style, expected[i].style);
        std::vector<std::vector<float>> records;
        for (const auto& r : tables[i].records)
            records.push_back({ r.fontSize, float(r.lightColor), r.insideCutoff, r.outsideCutoff, r.scale, r.offset,
                float(r.reserved) });
        EXPECT_EQ(records, expected[i].records) << tables[i].fontName;
    }
}

} // namespace
} // namespace player::testing
