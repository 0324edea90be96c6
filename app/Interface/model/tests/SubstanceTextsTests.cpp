/*
 * Checks the texts shown for substances and reactions, and the motion of the formula board,
 * against tables of inputs and expected results. The text functions are called one by one with
 * plain values; only the reaction line chains two, as the chosen condition is passed on to the
 * function that joins the line. The board functions compute one frame at a time and get the
 * current position as an argument, so the tests play the caller: they feed each result into the
 * next call until the step reports that it is done or the board counts as shown.
 */
#include "app/Interface/model/SubstanceTexts.h"
#include "app/Interface/model/tests/TestNumbers.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace lab {
namespace {


// The line reads the formula, then the condition, then the catalyst; the heat test is strictly
// below the start temperature.
TEST(ReactionFormulaLine, ConditionThenCatalystInOrder)
{
    struct Case {
        std::optional<std::string> word;
        double start, lab;
        std::optional<std::string> catalyst;
        const char* line;
    };
    // A known word wins over the temperature: "Shock" is shown although 25 is below 500. Words are
    // matched with their case, so "ignite" adds nothing, and with a start of 0 there is no heating
    // either. A start of kNaN fails the comparison and never asks for heat. The catalyst is added
    // on its own terms, with or without a condition, and its markup is kept.
    const Case cases[] = {
        { std::nullopt, 200, 25, std::nullopt, "A + B = C (Heat)" },
        { std::nullopt, 200, 200, std::nullopt, "A + B = C" },
        { std::nullopt, 200, 200.5, std::nullopt, "A + B = C" },
        { std::nullopt, kNaN, 25, std::nullopt, "A + B = C" },
        { "Ignite", kNaN, 25, std::nullopt, "A + B = C (Ignite)" },
        { "Shock", 500, 25, std::nullopt, "A + B = C (Shock)" },
        { std::nullopt, 300, 25, "MnO<sub>2</sub>", "A + B = C (Heat) (MnO<sub>2</sub>)" },
        { "Ignite", kNaN, 25, "Pt", "A + B = C (Ignite) (Pt)" },
        { std::nullopt, 0, 25, "Pt", "A + B = C (Pt)" },
        { "ignite", 0, 25, std::nullopt, "A + B = C" },
    };
    for (const Case& c : cases) {
        std::string line = formulaLine("A + B = C", reactionCondition(c.word, c.start, c.lab), c.catalyst);
        EXPECT_EQ(line, c.line) << c.word.value_or("-") << " " << c.start << " " << c.lab;
    }
}

TEST(OrganicGroupHeadings, TranslatedByTheInterfaceLanguage)
{
    struct Case {
        const char* tag;
        const char* language;
        const char* shown;
    };
    // The lookup goes by the exact English heading and the program's own language codes, which are
    // not the ISO ones: "sp", "po" and "ge" give Spanish, Portuguese and German, and "sw" gives
    // Swedish. A heading that a language lacks, such as "Cyclic compounds" in "no", stays in
    // English.
    const Case cases[] = {
        { "Alkynes", "zh", "炔烃" },
        { "Carbohydrate", "zh", "糖类" },
        { "Carbohydrate", "tw", "醣類" },
        { "Aldehydes", "jp", "アルデヒド" },
        { "Cyclic compounds", "ko", "고리 화합물" },
        { "Carboxylic acid", "ru", "Карбоновые кислоты" },
        { "Alkenes", "fr", "Alcène" },
        { "Alcohols", "it", "Alcoli" },
        { "Alkanes", "no", "Alkaner" },
        { "Cyclic compounds", "no", "Cyclic compounds" },
        { "Carbohydrate", "no", "Carbohydrate" },
        { "Aldehydes", "sp", "Aldehído" },
        { "Alcohols", "po", "Álcool" },
        { "Carboxylic acid", "ge", "Carbonsäuren" },
        { "Cyclic compounds", "th", "Cyclic compounds" },
        { "Carbohydrate", "th", "คาร์โบไฮเดรต" },
        { "Cyclic compounds", "sw", "Cyclic compounds" },
        { "Carboxylic acid", "sw", "Karboxylsyror" },
        { "Alkenes", "nl", "Alkeen" },
        // English, unknown languages and headings stay as they are.
        { "Alkynes", "en", "Alkynes" },
        { "Alkynes", "xx", "Alkynes" },
        { "Alkynes", "", "Alkynes" },
        { "Metals", "zh", "Metals" },
        { "alkynes", "zh", "alkynes" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(localTag(c.tag, c.language), c.shown) << c.tag << " " << c.language;
}

// Points at 9000 and solubilities at 10000 stand for "none" and "miscible".
TEST(NoteCardFields, PointAndSolubilityThresholds)
{
    struct PointCase {
        double value;
        const char* text;
        const char* shown;
    };
    // The number decides whether the point is shown, but the text given with it is what gets
    // printed, so "-114.1" keeps its written form. The limit itself counts as none: 8999.9 is
    // shown, 9000 is not. kNaN also leaves the field blank.
    const PointCase points[] = {
        { 0, "0", "0°C" },
        { -114.1, "-114.1", "-114.1°C" },
        { 8999.9, "8999.9", "8999.9°C" },
        { 9000, "9000", "" },
        { 12000, "12000", "" },
        { kNaN, "undefined", "" },
    };
    for (const PointCase& c : points)
        EXPECT_EQ(pointText(c.value, c.text), c.shown) << c.text;

    struct SolubilityCase {
        const char* name;
        double value;
        const char* text;
        const char* language;
        std::optional<std::string> shown;
    };
    // Water is settled by its name before the value counts, so it gives "-" even at 10000. Below
    // 10000 the given text is shown in any language. kNaN is not below the limit and gets the word
    // for miscible, unlike a point, which would be left blank. The result is optional, and nullopt
    // is not the same as an empty text.
    const SolubilityCase solubilities[] = {
        { "H2O", 36, "36", "en", "-" },
        { "H2O", 10000, "10000", "fr", "-" },
        { "NaCl", 36, "36", "en", "36" },
        { "NaCl", 9999, "9999", "zh", "9999" },
        { "C2H5OH", 10000, "10000", "en", "miscible" },
        { "C2H5OH", 10000, "10000", "zh", "互溶" },
        { "C2H5OH", 20000, "20000", "fr", std::nullopt },
        { "X", kNaN, "undefined", "en", "miscible" },
    };
    for (const SolubilityCase& c : solubilities)
        EXPECT_EQ(solubilityText(c.name, c.value, c.text, c.language), c.shown) << c.name << " " << c.language;
}

TEST(NoteCardFields, MixtureLinesAndNames)
{
    // Each part ends with a line break, the last one included, so an empty mixture gives an empty
    // text.
    EXPECT_EQ(mixtureText({ { "A", "60" }, { "B", "40" } }), "A 60%\nB 40%\n");
    EXPECT_EQ(mixtureText({}), "");
    struct Case {
        const char* name;
        const char* shown;
    };
    // Underscores are removed, not turned into spaces, and this holds for leading, trailing and
    // doubled ones too.
    const Case names[] = { { "Sodium_chloride", "Sodiumchloride" }, { "_a__b_", "ab" }, { "Water", "Water" }, { "", "" } };
    for (const Case& c : names)
        EXPECT_EQ(withoutUnderscores(c.name), c.shown) << c.name;
}

// From the hidden place the sheet is put at once where it shows; the text eases up by 0.7 of its
// way a frame until it is within a pixel of its rest with its bottom at 64.
TEST(FormulaBoardMotion, ShowingEasesTheTextUp)
{
    const double h = 40;
    // With a height of 40 the text rests at 64 - 40 = 24. It starts at 25 and covers 0.7 of the
    // remaining 1, which brings it to 24.3.
    BoardShowStep step = boardShowStep(kBoardHiddenY, 65 - h, h);
    EXPECT_DOUBLE_EQ(step.sheetY, kBoardShownY);
    // The text a pixel below its rest (where a loaded board leaves it) counts as resting.
    EXPECT_DOUBLE_EQ(step.textY, 65 - h - 0.7);
    EXPECT_TRUE(boardShown(step.sheetY, step.textY, h));

    // A pulled sheet eases up by half its way; a tall text eases 0.7 of its way.
    step = boardShowStep(-100, 60, h);
    EXPECT_DOUBLE_EQ(step.sheetY, -100 - 0.5 * (-100 - kBoardShownY));
    EXPECT_DOUBLE_EQ(step.textY, 60 - 0.7 * (60 - 24));
    EXPECT_FALSE(boardShown(step.sheetY, step.textY, h));
    int frames = 1;
    // The limit of 100 frames turns a motion that never arrives into a failed check below instead
    // of an endless loop.
    while (!boardShown(step.sheetY, step.textY, h) && frames < 100) {
        step = boardShowStep(step.sheetY, step.textY, h);
        ++frames;
    }
    EXPECT_TRUE(boardShown(step.sheetY, step.textY, h));
    // Both end exactly on their places although each step covers only a part of the way, so the
    // stepping has to put them there once they are close.
    EXPECT_DOUBLE_EQ(step.sheetY, kBoardShownY);
    EXPECT_DOUBLE_EQ(step.textY, 24);
}

TEST(FormulaBoardMotion, HidingHalvesTheWayThenRests)
{
    struct Case {
        double from, to;
        bool done;
    };
    // The rows halve the distance to -170.15: from -146.15 the 24 left become 12, giving -158.15.
    // At -169.8 the 0.35 left is still halved, but at -170.0 the 0.15 left is skipped and the
    // sheet is put on its hidden place. A sheet already above that place, at -200, is brought back
    // to it at once.
    const Case cases[] = {
        { kBoardShownY, -146.15, false },
        { -146.15, -158.15, false },
        { -170.0, kBoardHiddenY, true },
        { -169.8, -169.975, false },
        { kBoardHiddenY, kBoardHiddenY, true },
        { -200, kBoardHiddenY, true },
    };
    for (const Case& c : cases) {
        BoardHideStep step = boardHideStep(c.from);
        EXPECT_NEAR(step.sheetY, c.to, 1e-9) << c.from;
        EXPECT_EQ(step.done, c.done) << c.from;
    }
}

// Rows from board_glide_table.py: a flick at 10 slows by a tenth plus 0.1 a frame until 0.3; one
// towards the top the same way with the signs turned; a flick that meets the lowest place stops
// there.
TEST(FormulaBoardMotion, GlideAfterAFlick)
{
    struct Row {
        double y, speed;
        bool done;
    };
    struct Case {
        double y, speed, height;
        std::vector<Row> rows;
    };
    // The sheet moves by the current speed before the speed drops: -150 + 10 = -140, then 10 - 1 -
    // 0.1 = 8.9. A speed of 0.337 still moves it, while 0.204 ends the glide without a move. With
    // a height of 40 the lowest place is -136.15, so the second step, which would reach -131.1,
    // stops there. Upwards the hidden place is the limit: -165 - 10 is cut back to it.
    const Case cases[] = {
        { -150, 10, 200,
            { { -140, 8.9, false }, { -131.1, 7.91, false }, { -123.19, 7.019, false }, { -116.171, 6.2171, false },
                { -109.9539, 5.49539, false }, { -104.45851, 4.845851, false }, { -99.612659, 4.2612659, false },
                { -95.3513931, 3.73513931, false }, { -91.61625379, 3.261625379, false },
                { -88.35462841, 2.835462841, false }, { -85.51916557, 2.451916557, false },
                { -83.06724901, 2.106724901, false }, { -80.96052411, 1.796052411, false },
                { -79.1644717, 1.51644717, false }, { -77.64802453, 1.264802453, false },
                { -76.38322208, 1.038322208, false }, { -75.34489987, 0.834489987, false },
                { -74.51040988, 0.6510409883, false }, { -73.85936889, 0.4859368894, false },
                { -73.373432, 0.3373432005, false }, { -73.0360888, 0.2036088804, false }, { -73.0360888, 0, true } } },
        { -120, -4, 200,
            { { -124, -3.5, false }, { -127.5, -3.05, false }, { -130.55, -2.645, false }, { -133.195, -2.2805, false },
                { -135.4755, -1.95245, false }, { -137.42795, -1.657205, false }, { -139.085155, -1.3914845, false },
                { -140.4766395, -1.15233605, false }, { -141.6289756, -0.937102445, false },
                { -142.566078, -0.7433922005, false }, { -143.3094702, -0.5690529804, false },
                { -143.8785232, -0.4121476824, false }, { -144.2906709, -0.2709329142, false },
                { -144.2906709, 0, true } } },
        { -150, 10, 40, { { -140, 8.9, false }, { -136.15, 0, true } } },
        { -165, -10, 200, { { kBoardHiddenY, 0, true } } },
    };
    for (const Case& c : cases) {
        double y = c.y, speed = c.speed;
        for (size_t i = 0; i < c.rows.size(); ++i) {
            BoardGlideStep step = boardGlideStep(y, speed, c.height);
            // The expected rows are rounded to about eight decimals, hence the tolerance; the next
            // frame goes on from the computed values.
            EXPECT_NEAR(step.sheetY, c.rows[i].y, 1e-6) << c.y << " " << c.speed << " frame " << i;
            EXPECT_NEAR(step.speed, c.rows[i].speed, 1e-6) << c.y << " " << c.speed << " frame " << i;
            EXPECT_EQ(step.done, c.rows[i].done) << c.y << " " << c.speed << " frame " << i;
            y = step.sheetY;
            speed = step.speed;
        }
    }
}

TEST(FormulaBoardMotion, ReleaseSpeedAndBounds)
{
    struct Case {
        double step;
        std::optional<double> glide;
    };
    // As on the shelf, a step of exactly 2 starts no glide, but here that is nullopt instead of 0,
    // and the limit is 10.
    const Case cases[] = {
        { 2, std::nullopt },
        { -2, std::nullopt },
        { 0, std::nullopt },
        { kNaN, std::nullopt },
        { 2.5, 2.5 },
        { -7, -7 },
        { 25, 10 },
        { -40, -10 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(boardGlideSpeed(c.step), c.glide) << c.step;
    // The lowest place is the height less 176.15, so a taller board can be pulled further down. A
    // sheet standing exactly there counts as pulled down; one 0.05 higher does not.
    EXPECT_DOUBLE_EQ(boardLowestY(100), -76.15);
    EXPECT_TRUE(boardPulledDown(-76.15, 100));
    EXPECT_FALSE(boardPulledDown(-76.2, 100));
}

} // namespace
} // namespace lab
