/*
 * Checks how a pair of distance cut-offs is picked from a font's table by text size and colour
 * class, how thickness and sharpness then move it, and how the list of tables is filled and
 * searched. Small tables built in memory keep the expected values easy to work out by hand. The
 * built-in list is checked by its count, a few names and one entry.
 */
#include "text/fields/distance/AntiAliasTables.h"

#include <gtest/gtest.h>

namespace textfields::distance {
namespace {

// Keeps the entries in the order given, which matters where two entries have the same size: the
// tests tell the earlier from the later.
CsmFontTable tableOf(std::initializer_list<CsmTableEntry> entries)
{
    CsmFontTable table;
    table.fontName = "Test";
    table.entries = entries;
    return table;
}

// Sets the raw cut-offs only; the tests read the adjusted ones from what cutoffsFor returns.
CsmTableEntry entry(float size, int32_t colorType, float inside, float outside)
{
    CsmTableEntry e;
    e.fontSize = size;
    e.colorType = colorType;
    e.insideCutoff = inside;
    e.outsideCutoff = outside;
    return e;
}

TEST(AntiAliasTables, CutoffsBracketInterpolateAndAdjust)
{
    // Sizes 20 and 30 each occur twice with different cut-offs, so the result shows which twin was
    // used. At size 15, the 0.4 of size 10 and the 0.6 of the earlier 20 meet at 0.5; the later 20
    // would give 0.55.
    CsmFontTable table = tableOf({ entry(10, 0, 0.4f, -0.4f), entry(20, 0, 0.6f, -0.6f), entry(20, 0, 0.7f, -0.7f),
        entry(30, 0, 0.8f, -0.8f), entry(30, 0, 0.9f, -0.9f) });
    struct Case {
        const char* what;
        float size;
        float thickness, sharpness;
        float inside, outside;
    };
    const Case cases[] = {
        { "below every entry: the smallest above, unchanged", 5, 0, 0, 0.4f, -0.4f },
        { "above every entry: the largest, the later of equals", 50, 0, 0, 0.9f, -0.9f },
        { "between: linear, towards the earlier of equal uppers", 15, 0, 0, 0.5f, -0.5f },
        { "equal sizes: later as lower, earlier as upper", 25, 0, 0, 0.75f, -0.75f },
        { "exactly on an entry", 10, 0, 0, 0.4f, -0.4f },
    };
    for (const Case& c : cases) {
        CsmTableEntry result = cutoffsFor(&table, 0xFF000000u, c.size, c.thickness, c.sharpness);
        EXPECT_NEAR(result.adjustedInside, c.inside, 1e-5) << c.what;
        EXPECT_NEAR(result.adjustedOutside, c.outside, 1e-5) << c.what;
    }
}

TEST(AntiAliasTables, ThicknessAndSharpnessMoveTheCutoffs)
{
    CsmFontTable table = tableOf({ entry(20, 0, 0.5f, -0.5f) });
    struct Case {
        float thickness, sharpness;
        float insideShift, outsideShift;
    };
    // A sharpness of 400 moves both cut-offs 0.4 towards zero, a thickness of 200 lowers both by
    // 0.4, and the two shifts add up. With -200 and -400 the inside moves by 0.4 + 0.4 = 0.8 and
    // the outside by 0.4 - 0.4 = 0.
    const Case cases[] = {
        { 0, 400, -0.4f, 0.4f },
        { 200, 0, -0.4f, -0.4f },
        { 1000, 0, -0.4f, -0.4f }, // clamped like 200
        { -200, -400, 0.8f, 0.0f },
        { 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        CsmTableEntry result = cutoffsFor(&table, 0, 20, c.thickness, c.sharpness);
        // Taking away the entry's own 0.5 leaves the shift; the outside cut-off starts at -0.5, so
        // there 0.5 is added.
        EXPECT_NEAR(result.adjustedInside - 0.5f, c.insideShift, 1e-5) << c.thickness << " " << c.sharpness;
        EXPECT_NEAR(result.adjustedOutside + 0.5f, c.outsideShift, 1e-5) << c.thickness << " " << c.sharpness;
    }
}

TEST(AntiAliasTables, ColourClassAndItsRetry)
{
    struct Case {
        uint32_t color;
        int32_t colorClass;
    };
    // Grey 200 (0xC8) is still dark and grey 201 is light. Full green alone stays dark, while red
    // and green together count as light.
    const Case cases[] = { { 0xFFFFFFFF, 1 }, { 0xFF000000, 0 }, { 0x00A0A0A0, 0 }, { 0x00C8C8C8, 0 }, { 0x00C9C9C9, 1 },
        { 0x00808080, 0 }, { 0x0000FF00, 0 }, { 0x00FFFF00, 1 } };
    for (const Case& c : cases)
        EXPECT_EQ(colorClassOf(c.color), c.colorClass) << std::hex << c.color;

    // White text in a table of dark entries only still finds them.
    CsmFontTable dark = tableOf({ entry(20, 0, 0.3f, -0.3f) });
    // Getting 0.3 and not the default 0.5 shows that the other class was searched.
    EXPECT_NEAR(cutoffsFor(&dark, 0xFFFFFFFF, 20, 0, 0).adjustedInside, 0.3f, 1e-6);
    // Light text picks the light entries where both exist.
    CsmFontTable both = tableOf({ entry(20, 0, 0.3f, -0.3f), entry(20, 1, 0.7f, -0.2f) });
    EXPECT_NEAR(cutoffsFor(&both, 0xFFFFFFFF, 20, 0, 0).adjustedInside, 0.7f, 1e-6);
    // No table or no entries: the default pair.
    CsmFontTable empty = tableOf({});
    for (const CsmFontTable* table : { static_cast<const CsmFontTable*>(nullptr), static_cast<const CsmFontTable*>(&empty) }) {
        CsmTableEntry result = cutoffsFor(table, 0, 33, 0, 0);
        EXPECT_FLOAT_EQ(result.adjustedInside, 0.5f);
        EXPECT_FLOAT_EQ(result.adjustedOutside, -0.56f);
    }
}

TEST(AntiAliasTables, BuiltinListAndLookup)
{
    CsmTableList list;
    list.loadBuiltinTables();
    ASSERT_EQ(list.size(), 49u);
    list.loadBuiltinTables(); // loads only into an empty list
    EXPECT_EQ(list.size(), 49u);
    EXPECT_EQ(list.at(0).fontName, "default");
    EXPECT_EQ(list.at(48).fontName, "Windgdings");

    struct Case {
        const char* name;
        int32_t style;
        const char* foundName;
        int32_t foundStyle;
    };
    const Case cases[] = {
        { "Arial", CsmItalic, "Arial", CsmItalic },
        { "Arial", CsmRegular, "Arial", CsmRegular },
        { "Arial", CsmBold, nullptr, 0 }, // no bold and no bold italic table
        { "Verdana", CsmBold, nullptr, 0 },
        { "verdana", CsmRegular, nullptr, 0 }, // names compare byte for byte
        { "Georgia", CsmItalic, "Georgia", CsmItalic },
    };
    for (const Case& c : cases) {
        const CsmFontTable* found = list.find(c.name, c.style);
        // A null name in the case means that no table may be found, which leaves nothing further
        // to compare.
        if (!c.foundName) {
            EXPECT_EQ(found, nullptr) << c.name << " " << c.style;
            continue;
        }
        ASSERT_NE(found, nullptr) << c.name << " " << c.style;
        EXPECT_EQ(found->fontName, c.foundName);
        EXPECT_EQ(found->style, c.foundStyle);
    }

    // Sizes are loaded in pixels: Arial's 6-point dark entry is at 8 pixels.
    const CsmFontTable* arial = list.find("Arial", CsmRegular);
    ASSERT_NE(arial, nullptr);
    // The conversion is 6 * 4 / 3 = 8.
    EXPECT_NEAR(arial->entries[0].fontSize, 8.0f, 1e-5);
    EXPECT_FLOAT_EQ(arial->entries[0].insideCutoff, 0.436f);
    EXPECT_FLOAT_EQ(arial->entries[0].outsideCutoff, -0.44f);
}

TEST(AntiAliasTables, BoldItalicServesOtherStylesAndTablesResetInPlace)
{
    CsmTableList list;
    list.resetTable("Face", CsmBoldItalic).entries.push_back(entry(12, 0, 0.1f, -0.1f));
    list.resetTable("Face", CsmRegular).entries.push_back(entry(12, 0, 0.2f, -0.2f));
    // Bold has no table of its own here, so bold italic stands in. Regular has one and must get
    // it, although the bold italic table was added first.
    EXPECT_EQ(list.find("Face", CsmBold)->style, CsmBoldItalic);
    EXPECT_EQ(list.find("Face", CsmRegular)->style, CsmRegular);
    // Setting a table again empties the same table rather than adding one.
    CsmFontTable& again = list.resetTable("Face", CsmRegular);
    EXPECT_TRUE(again.entries.empty());
    EXPECT_EQ(list.size(), 2u);
}

} // namespace
} // namespace textfields::distance
