// The settings panel's controls: the toggle switch's glide, the number slider's drags, steps and
// shown value, and the panel's tables of atmospheres, speeds and languages.

#include "app/Interface/model/SettingsControls.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace lab {
namespace {

// Each glide frame by frame until it arrives; the rows are printed by toggle_knob_table.py.
TEST(ToggleKnob, GlidesArriveAtTheirEndFrameByFrame)
{
    // The position in xs[i] is where the knob stands after frame i + 1, so the length of xs is
    // also the number of frames the glide takes.
    struct Case {
        double start;
        bool on;
        std::vector<double> xs;
    };
    // The rows fit a knob that covers, each frame, a quarter of the way to a point 4 beyond its
    // end: from 0 towards 58 that is (62 - 0) / 4 = 15.5, then (62 - 15.5) / 4 = 11.625 more,
    // giving 27.125. Aiming beyond the end lets the knob arrive after a few frames instead of
    // creeping up on it; the last step is cut back to 58 or 0.
    const Case cases[] = {
        { 0, true,
            { 15.5, 27.125, 35.84375, 42.3828125, 47.287109375, 50.96533203125, 53.7239990234375, 55.792999267578125,
                57.344749450683594, 58.0 } },
        { 58, false,
            { 42.5, 30.875, 22.15625, 15.6171875, 10.712890625, 7.03466796875, 4.2760009765625, 2.207000732421875,
                0.6552505493164062, 0.0 } },
        { 29, true,
            { 37.25, 43.4375, 48.078125, 51.55859375, 54.1689453125, 56.126708984375, 57.59503173828125, 58.0 } },
        { 28.9, false,
            { 20.674999999999997, 14.506249999999998, 9.8796875, 6.4097656249999995, 3.80732421875, 1.8554931640624999,
                0.39161987304687496, 0.0 } },
        { 60, true, { 58.0 } },
    };
    for (const Case& c : cases) {
        double x = c.start;
        for (size_t frame = 0; frame < c.xs.size(); ++frame) {
            ToggleKnob::Step step = ToggleKnob::stepTowards(c.on, x);
            // The comparison is exact, down to values like 20.674999999999997, so even a
            // regrouping of the arithmetic in the step can fail here.
            EXPECT_EQ(step.x, c.xs[frame]) << c.start << " frame " << frame + 1;
            // Arrival is reported in the last frame and in no earlier one. The knob starting at
            // 60, already beyond its end, arrives in its first frame.
            EXPECT_EQ(step.arrived, frame + 1 == c.xs.size()) << c.start << " frame " << frame + 1;
            // The computed position, not the one from the table, goes into the next frame, so an
            // error carries on into the frames after it.
            x = step.x;
        }
    }
}

TEST(ToggleKnob, AReleasedKnobGlidesToTheNearerEnd)
{
    struct Case {
        double x;
        bool on;
    };
    // The middle, 29 of 58, belongs to the on side. Positions outside the travel go to the end
    // they lie beyond.
    const Case cases[] = { { 0, false }, { 28.9, false }, { 29, true }, { 60, true }, { -3, false } };
    for (const Case& c : cases)
        EXPECT_EQ(ToggleKnob::glidesOn(c.x), c.on) << c.x;
    EXPECT_EQ(ToggleKnob::restingX(true), 58);
    EXPECT_EQ(ToggleKnob::restingX(false), 0);
}

// The temperature slider's range, -90 to 200: 300 pixels of travel cover the range; a tap steps
// by one and never leaves the range.
TEST(NumberSliderValue, DragsFollowThePointerWithinTheRange)
{
    struct Case {
        double atPress, yAtPress, yNow, value;
    };
    // The travel is rounded to whole pixels, scaled by 290 / 300 and added to the value at the
    // press, then clamped: 150 pixels up add 145 to 25 and give 170, while 150 down would give
    // -120 and stop at -90. Screen y grows downwards, so a smaller yNow raises the value.
    const Case cases[] = {
        { 25, 100, -50, 170 }, // 150 up: half the range
        { 25, 100, 250, -90 }, // far down: the bottom
        { 25, 100, -400, 200 }, // far up: the top
        { 25, 100, 100, 25 }, // a move without travel
        { 25, 100, 99.6, 25 }, // less than half a pixel rounds to none
        { 25, 100, 99.5, 25 + 290.0 / 300 }, // half a pixel rounds up
        { 199.5, 0, 0, 199.5 }, // not snapped to the step
    };
    // The slider's own value is 0 here, yet the results start from atPress: a drag is measured
    // from the value at the press, not from the current one.
    NumberSliderValue slider { -90, 200, 0, 1 };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(slider.dragged(c.atPress, c.yAtPress, c.yNow), c.value) << c.atPress << " " << c.yNow;
}

TEST(NumberSliderValue, StepsStayWithinTheRange)
{
    struct Case {
        double value;
        bool up;
        double stepped;
    };
    // Only the bound in the direction of the step matters: at 250 a step up changes nothing, while
    // a step down reaches 249 and is then clamped to 200.
    const Case cases[] = {
        { 25, true, 26 },
        { 25, false, 24 },
        { 200, true, 200 },
        { 199.5, true, 200 }, // clamped: a step never carries the value past the top
        { -89.5, false, -90 },
        { -90, false, -90 },
        { 250, true, 250 }, // already beyond: left alone
        { 250, false, 200 }, // stepped back into the range
    };
    for (const Case& c : cases) {
        NumberSliderValue slider { -90, 200, c.value, 1 };
        EXPECT_EQ(slider.stepped(c.up), c.stepped) << c.value << (c.up ? " up" : " down");
    }
}

TEST(NumberSliderValue, TheStepChoosesThePrecisionShown)
{
    struct Case {
        double value, step;
        std::optional<double> shown;
    };
    // Steps of 1, 0.1 and 0.01 show none, one and two decimals; another step, such as 0.5 or 2,
    // has no rounded value to show and gives nullopt. Halves go towards the larger number, so
    // -36.5 becomes -36, where std::round would give -37.
    const Case cases[] = {
        { 36.6, 1, 37 },
        { 36.5, 1, 37 }, // halves up
        { -36.5, 1, -36 },
        { 36.66, 0.1, 36.7 },
        { 36.666, 0.01, 36.67 },
        { 36.6, 0.5, std::nullopt },
        { 36.6, 2, std::nullopt },
    };
    for (const Case& c : cases) {
        NumberSliderValue slider { -90, 200, c.value, c.step };
        EXPECT_EQ(slider.shown(), c.shown) << c.value << " by " << c.step;
    }
}

TEST(SettingsPanelTables, EachAtmosphereMakesUpAWhole)
{
    for (const Atmosphere& each : atmospheres()) {
        // Gases and fractions are parallel lists, matched by index, so their lengths must agree.
        ASSERT_EQ(each.gases.size(), each.fractions.size()) << each.english;
        // Addresses are compared, so the lookup has to return a pointer into the very table that
        // atmospheres() hands out, not into a copy.
        EXPECT_EQ(atmosphereNumbered(each.number), &each);
    }
    const Atmosphere* basic = atmosphereNumbered(3);
    ASSERT_NE(basic, nullptr);
    // A tolerance is needed because decimal fractions such as 0.21 have no exact binary form.
    EXPECT_NEAR(std::accumulate(basic->fractions.begin(), basic->fractions.end(), 0.0), 1, 1e-12);
    EXPECT_EQ(basic->fractions, (std::vector<double> { 0.21, 0.78, 0.01 }));
    // Numbers without an atmosphere give null. The number is a double and is not truncated, so 2.5
    // does not find atmosphere 2.
    EXPECT_EQ(atmosphereNumbered(0), nullptr);
    EXPECT_EQ(atmosphereNumbered(8), nullptr);
    EXPECT_EQ(atmosphereNumbered(2.5), nullptr);
}

TEST(SettingsPanelTables, AtmosphereLabelsAreChineseOnlyForZh)
{
    struct Case {
        double number;
        const char* language;
        std::string label;
    };
    // Traditional Chinese ("tw") gets the English label too, and a number without an atmosphere
    // gives an empty label instead of failing.
    const Case cases[] = {
        { 1, "en", "Pure Oxygen" },
        { 3, "zh", "基本空气" },
        { 3, "tw", "Basic Air" },
        { 4, "jp", "Natural Air" },
        { 7, "zh", "二氧化碳" },
        { 9, "en", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(atmosphereLabel(c.number, c.language), c.label) << c.number << " " << c.language;
}

TEST(SettingsPanelTables, SpeedsTemperaturesAndLanguages)
{
    struct SpeedCase {
        double speed;
        int frame;
        unsigned color;
    };
    // Frame and colour are chosen separately: speed 3 has no mark of its own and falls back to
    // frame 1, the frame of speed 0, but its text stays white because only 0 is red.
    const SpeedCase speeds[] = {
        { 0, 1, 0xFF0000 }, { 0.5, 2, 0xFFFFFF }, { 1, 3, 0xFFFFFF }, { 2, 4, 0xFFFFFF }, { 4, 5, 0xFFFFFF },
        { 3, 1, 0xFFFFFF },
    };
    for (const SpeedCase& c : speeds) {
        EXPECT_EQ(speedMarkFrame(c.speed), c.frame) << c.speed;
        EXPECT_EQ(speedTextColor(c.speed), c.color) << c.speed;
    }

    struct TemperatureCase {
        double slider, celsius, kelvin;
    };
    // Kelvin is the rounded Celsius value plus 273, not 273.15: 36.6 becomes 37 and then 310.
    // Halves round up here as well, so -0.5 gives 0.
    const TemperatureCase temperatures[] = {
        { 36.6, 37, 310 }, { 25, 25, 298 }, { -90, -90, 183 }, { -0.5, 0, 273 }, { 199.5, 200, 473 },
    };
    for (const TemperatureCase& c : temperatures) {
        EXPECT_EQ(wholeCelsius(c.slider), c.celsius) << c.slider;
        EXPECT_EQ(wholeKelvin(c.slider), c.kelvin) << c.slider;
    }

    struct LanguageCase {
        const char* button;
        const char* code;
    };
    const LanguageCase languages[] = {
        { "btnen", "en" }, { "btnszh", "zh" }, { "btnfzh", "tw" }, { "btnja", "jp" }, { "btndu", "du" },
        { "btnsw", "sw" }, { "btnBack3", nullptr }, { "", nullptr },
    };
    for (const LanguageCase& c : languages) {
        const char* code = languageOfButton(c.button);
        // Both sides become strings because the codes are C strings, whose pointers say nothing
        // about equal text; null is turned into "" first, as std::string must not be built from a
        // null pointer.
        EXPECT_EQ(code ? std::string(code) : "", c.code ? std::string(c.code) : "") << c.button;
    }
    EXPECT_EQ(languageButtons().size(), 15u);
}

} // namespace
} // namespace lab
