/*
 * Checks the pure calculations behind the tap, its labels and text laid round a circle, with no
 * stage or drawing involved. Each test walks a table of inputs and expected results and streams
 * the input into the failure message, so a failing row can be found. The tables put values on both
 * sides of each threshold and add zero, negative, empty or NaN input where the function must still
 * give a defined answer.
 */
#include "app/Interface/model/Components.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace lab {
namespace {

constexpr double kComponentsNaN = std::numeric_limits<double>::quiet_NaN();

// The finger's rise above the gauge: the amount, and the bar that keeps following the finger
// past the top while the amount stays at 50.
TEST(Components, TapAmountFollowsTheFingersRise)
{
    struct Case {
        double rise, amount, bar;
    };
    // The amount is rise x 50 / 180, so 36 gives 10 and 90 gives 25. At 360 the amount is held at
    // 50 while the bar still reads 360. A negative or NaN rise gives 0 for both.
    const Case cases[] = {
        { 180, 50, 180 },
        { 36, 10, 36 },
        { 90, 25, 90 },
        { 0, 0, 0 },
        { -40, 0, 0 },
        { 360, 50, 360 },
        { kComponentsNaN, 0, 0 },
    };
    for (const Case& c : cases) {
        TapReading reading = tapReading(c.rise);
        EXPECT_NEAR(reading.amount, c.amount, 1e-12) << c.rise;
        EXPECT_NEAR(reading.barHeight, c.bar, 1e-12) << c.rise;
    }
}

TEST(Components, TapSoundNameColourAndLabel)
{
    struct SoundCase {
        double amount;
        TapSound sound;
    };
    // The sound changes at exactly 10: 9.99 is still short.
    for (const SoundCase& c : { SoundCase { 0, TapSound::Short }, SoundCase { 9.99, TapSound::Short },
             SoundCase { 10, TapSound::Long }, SoundCase { 50, TapSound::Long } })
        EXPECT_EQ(tapSound(c.amount), c.sound) << c.amount;

    struct ColourCase {
        double state;
        std::optional<uint32_t> colour;
    };
    // Only the states 1 to 4 have a colour; the others, NaN included, give an empty optional.
    for (const ColourCase& c : { ColourCase { 1, 0xFFFFFF }, ColourCase { 2, 0x0099FF }, ColourCase { 3, 0x999999 },
             ColourCase { 4, 0xFF00FF }, ColourCase { 0, std::nullopt }, ColourCase { 5, std::nullopt },
             ColourCase { kComponentsNaN, std::nullopt } })
        EXPECT_EQ(tapNameColour(c.state), c.colour) << c.state;

    struct TextCase {
        double amount;
        const char* temperature;
        const char* text;
    };
    // The amount is rounded to a whole number with halves going up, 12.5 to 13 and 12.49 to 12,
    // while the temperature text is passed through unchanged.
    for (const TextCase& c : { TextCase { 0, "25", "0 25" }, TextCase { 12.5, "25", "13 25" },
             TextCase { 12.49, "-3.5", "12 -3.5" }, TextCase { 50, "100", "50 100" } })
        EXPECT_EQ(tapAmountText(c.amount, c.temperature), c.text) << c.amount;

    for (const char* type : { "SteelStand", "Dropper", "Heater" })
        EXPECT_TRUE(tapSkipsType(type)) << type;
    for (const char* type : { "Beaker1", "TT", "Tripod", "" })
        EXPECT_FALSE(tapSkipsType(type)) << type;
}

// The letters round the circle; the rows come from curved_text_table.py.
TEST(Components, CurvedTextLaysLettersAlongTheCircle)
{
    struct Letter {
        double x, y, rotation;
        bool flipped;
    };
    struct Case {
        size_t count;
        double radius, start, end;
        const char* direction;
        std::vector<Letter> letters;
    };
    // Letter i stands at start + (i + 1) x span / count, so three letters over 180 degrees from 90
    // stand at 150, 210 and 270. Then x is radius x sin and y is -radius x cos, cut toward zero:
    // 129.9 becomes 129. "down" negates both and turns the letter by -180; an unknown direction
    // acts as "up".
    const Case cases[] = {
        { 4, 100, 0, 360, "up", { { 100, 0, 90, false }, { 0, 100, 180, false }, { -100, 0, 270, false }, { 0, -100, 360, false } } },
        { 4, 100, 0, 360, "down", { { -100, 0, -90, true }, { 0, -100, 0, true }, { 100, 0, 90, true }, { 0, 100, 180, true } } },
        { 3, 200, 90, 90, "up", { { 100, 173, 150, false }, { -99, 173, 210, false }, { -200, 0, 270, false } } },
        { 5, 150, -60, 60, "up", { { -88, -121, -36, false }, { -31, -146, -12, false }, { 31, -146, 12, false }, { 88, -121, 36, false }, { 129, -74, 60, false } } },
        { 2, 80, 30, 120, "down", { { -77, -20, -75, true }, { 0, -80, 0, true } } },
        { 3, 200, 0, 360, "sideways", { { 173, 99, 120, false }, { -173, 99, 240, false }, { 0, -200, 360, false } } },
        { 1, 57.5, 10, 0, "up", { { 19, -54, 20, false } } },
    };
    for (const Case& c : cases) {
        std::vector<CurvedLetter> letters = curvedTextLayout(c.count, c.radius, c.start, c.end, c.direction);
        // A wrong count must stop the test here, as the loop below indexes the expected letters by
        // the actual size.
        ASSERT_EQ(letters.size(), c.letters.size()) << c.count;
        for (size_t i = 0; i < letters.size(); ++i) {
            std::string row = std::to_string(c.count) + " letters " + c.direction + " #" + std::to_string(i);
            EXPECT_EQ(letters[i].x, c.letters[i].x) << row;
            EXPECT_EQ(letters[i].y, c.letters[i].y) << row;
            EXPECT_NEAR(letters[i].rotation, c.letters[i].rotation, 1e-9) << row;
            EXPECT_EQ(letters[i].flipped, c.letters[i].flipped) << row;
        }
    }
    // Whole numbers: 100 x cos 90 degrees is 0, not a tiny fraction.
    EXPECT_EQ(curvedTextLayout(4, 100, 0, 360, "up")[0].y, 0);
    // The span adds the sizes of the two angles, so 90 and 90 make 180, not 0.
    EXPECT_EQ(curvedTextSpan(90, 90), 180);
    EXPECT_EQ(curvedTextSpan(-30, 30), 60);
    EXPECT_TRUE(curvedTextLayout(0, 100, 0, 360, "up").empty());
}

} // namespace
} // namespace lab
