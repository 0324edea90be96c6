// The pour dragger's amount from the finger's height, its reading by state, the addition's
// amount text, sound and solution water, and the amount indicator's volume. The rows of the
// tables marked so come from pour_amount_table.js, computed with the script language's own
// rounding and number text (Node.js).

#include "app/Interface/model/PourAmount.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace lab {
namespace {

TEST(PourAmount, SegmentsAndPoses)
{
    struct Case {
        double pose, start;
    };
    const Case cases[] = { { 0, 47 }, { 1, 2 }, { 2, 17 }, { 3, 32 }, { 4, 47 } };
    for (const Case& c : cases) {
        EXPECT_EQ(pourSegmentStart(c.pose), c.start) << c.pose;
        // Every segment waits, pours and hides inside the timeline.
        EXPECT_LE(pourSegmentStart(c.pose) + kPourEndOffset, kPourFrames) << c.pose;
    }
    EXPECT_EQ(pourPose(2, true), 4);
    EXPECT_EQ(pourPose(0, true), 4);
    EXPECT_EQ(pourPose(3, false), 3);
    EXPECT_EQ(pourPose(0, false), 0);
}

// Rows from pour_amount_table.js: each seam of the slider's scale is continuous, and values
// below 0 or past 190 fall to x - 150.
TEST(PourAmount, SliderValueToAmount)
{
    struct Case {
        double slider, amount;
    };
    const Case cases[] = {
        { -20, -170 }, { -1, -151 }, { 0, 0 }, { 1, 0.1 }, { 55, 5.5 }, { 99, 9.9 }, { 100, 10 }, { 102, 10 },
        { 103, 11 }, { 149, 20 }, { 150, 20 }, { 151, 21 }, { 160, 25 }, { 189, 40 }, { 190, 40 }, { 250, 100 },
        { 400, 250 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(preciseAmount(c.slider), c.amount) << c.slider;
}

// Rows from pour_amount_table.js: at or below the level 15 under the vessel's origin the slider
// reads 0; four fifths of the vessel's height above it reads 250, an amount of 100.
TEST(PourAmount, FingerHeightToAmount)
{
    struct Case {
        double vesselY, fingerY, height, slider, amount;
    };
    const Case cases[] = {
        { 400, 415, 120, 0, 0 },
        { 400, 500, 120, 0, 0 },
        { 400, 319, 120, 250, 100 },
        { 400, 319.5, 120, 249, 99 },
        { 400, 319.6, 120, 248, 98 },
        { 400, 319, 100, 300, 150 },
        { 400, 319, 60, 500, 350 },
        { 400, 300, 80, 449, 299 },
        { 400, 250, 120, 430, 280 },
        { 400, 404, 120, 29, 2.9 },
    };
    for (const Case& c : cases) {
        double slider = pourSliderValue(fingerRaise(c.vesselY, c.fingerY), c.height);
        EXPECT_EQ(slider, c.slider) << c.fingerY << " over " << c.height;
        EXPECT_EQ(preciseAmount(slider), c.amount) << c.fingerY << " over " << c.height;
    }
}

// Rows from pour_amount_table.js.
TEST(PourAmount, ReadingByState)
{
    struct Case {
        double state, amount, height, capacity;
        bool watch;
        double density, molarMass;
        double shown;
        const char* unit;
        bool showsMoles;
        double moles, mass, preview;
        bool layout;
    };
    const Case cases[] = {
        // A substance without a state: grams, no moles, the preview as high as the raw amount.
        { 0, 12, 120, 250, false, 1, 18, 12, "g", false, 0, 12, 12, false },
        { 0, 0, 120, 250, false, 1, 18, 0.1, "g", false, 0, 0.1, 0, false },
        { 0, -3, 120, 250, false, 1, 18, 0.1, "g", false, 0, 0.1, -3, false },
        // A solid by mass; into a watch glass the mass of half a millilitre.
        { 1, 20, 120, 250, false, 2.16, 58.5, 20, "g", true, 0.3, 20, 3.5555555555555554, true },
        { 1, 0, 120, 250, false, 2.16, 58.5, 0.1, "g", true, 0, 0.1, 0.017777777777777778, true },
        { 1, 20, 60, 25, true, 2.16, 58.5, 1.08, "g", true, 0, 1.08, 0.96, true },
        // Liquids, gases and organic substances by volume; a watch glass takes half a millilitre.
        { 2, 36.5, 120, 250, false, 1.19, 36.5, 36.5, "mL", true, 1.2, 43.434999999999995, 14.015999999999998, true },
        { 2, 0, 120, 250, false, 1.19, 36.5, 0.1, "mL", true, 0, 0.119, 0.038400000000000004, true },
        { 2, 36.5, 60, 25, true, 1.19, 36.5, 0.5, "mL", true, 0, 0.595, 0.96, false },
        { 3, 5, 120, 100, false, 0.0013, 32, 5, "mL", true, 0, 0.0065, 4.800000000000001, true },
        { 4, 40, 120, 250, false, 0.79, 46, 40, "mL", true, 0.7, 31.6, 15.36, true },
        // Any other code is measured by mass.
        { 5, 3, 120, 250, false, 1.5, 100, 3, "g", true, 0, 3, 0.768, true },
    };
    for (const Case& c : cases) {
        PourReading r = pourReading(c.state, c.amount, { c.height, c.capacity, c.watch }, c.density, c.molarMass);
        std::string row = std::to_string(c.state) + " " + std::to_string(c.amount) + (c.watch ? " watch" : "");
        EXPECT_EQ(r.amount, c.shown) << row;
        EXPECT_STREQ(r.unit, c.unit) << row;
        EXPECT_EQ(r.showsMoles, c.showsMoles) << row;
        if (c.showsMoles)
            EXPECT_EQ(r.moles, c.moles) << row;
        EXPECT_DOUBLE_EQ(r.mass, c.mass) << row;
        EXPECT_DOUBLE_EQ(r.previewHeight, c.preview) << row;
        EXPECT_EQ(r.layoutSwitches, c.layout) << row;
    }
}

TEST(PourAmount, DisplayLayoutTurnsOnlyAcrossTen)
{
    struct Case {
        double amount, backsFrame;
        bool turns;
    };
    const Case cases[] = {
        { 10.5, 6, true }, { 10.5, 1, false }, { 10, 1, true }, { 10, 6, false }, { 0.1, 1, true },
        { 40, 3, false }, // mid-animation: left to finish
    };
    for (const Case& c : cases)
        EXPECT_EQ(amountLayoutTurns(c.amount, c.backsFrame), c.turns) << c.amount << " on " << c.backsFrame;
}

// Sulphuric acid brings nine tenths of its amount as water, every other solution a tenth.
TEST(PourAmount, SolutionWater)
{
    struct Case {
        const char* name;
        double amount, water;
    };
    const Case cases[] = {
        { "H2SO4", 10, 9 }, { "HCl", 10, 1 }, { "NaOH", 25, 2.5 }, { "h2so4", 10, 1 }, { "", 4, 0.4 },
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(solutionWater(c.name, c.amount), c.water) << c.name;
}

// Texts from pour_amount_table.js; a liquid without a positive density keeps its grams rather
// than showing Infinity or NaN millilitres.
TEST(PourAmount, AdditionTextAndSound)
{
    struct Case {
        double state, amount, density;
        const char* text;
        const char* sound;
    };
    const Case cases[] = {
        { 1, 3, 2.16, "3g", "Solid" },
        { 1, 2.5, 1, "2.5g", "Solid" },
        { 2, 4, 0.8, "5ml", "Liquid" },
        { 2, 10, 1, "10ml", "Liquid" },
        { 2, 1, 3, "0.3333333333333333ml", "Liquid" },
        { 3, 7, 0.001, "7g", nullptr },
        { 4, 0.1, 1, "0.1g", nullptr },
        { 0, 10, 1, "10g", nullptr },
        { 2, 4, 0, "4g", "Liquid" },
        { 2, 4, -1, "4g", "Liquid" },
        { 2, 4, NAN, "4g", "Liquid" },
    };
    for (const Case& c : cases) {
        AdditionNote note = additionNote(c.state, c.amount, c.density);
        EXPECT_EQ(note.text, c.text) << c.state << " " << c.amount << " " << c.density;
        if (c.sound)
            EXPECT_STREQ(note.sound, c.sound);
        else
            EXPECT_EQ(note.sound, nullptr);
    }
}

// Rows from pour_amount_table.js.
TEST(PourAmount, IndicatorVolumeToOneDecimal)
{
    struct Case {
        double volume, shown;
    };
    const Case cases[] = {
        { 12.25, 12.3 }, { 12, 12 }, { 0.04, 0 }, { 0.05, 0.1 }, { 99.95, 100 }, { 250.123, 250.1 }, { 0, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(shownVolume(c.volume), c.shown) << c.volume;
}

} // namespace
} // namespace lab
