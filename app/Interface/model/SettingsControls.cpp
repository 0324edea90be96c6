/*
 * Holds the arithmetic and lookup tables behind a settings panel: knob glides, number values,
 * atmospheres, time speeds, temperatures and languages. The functions keep no state between calls;
 * a caller feeds each glide step's x back in until it reports arrival. The tables are constant and
 * searched in order, and their references and pointers stay valid until the program exits.
 */
#include "app/Interface/model/SettingsControls.h"

#include "app/Interface/model/Motion.h"

#include <algorithm>

namespace lab {

ToggleKnob::Step ToggleKnob::stepTowards(bool on, double x)
{
    // The offsets of 4 beyond each end keep every step at least one unit long.
    if (on) {
        // From 0 the first step is 62 * 0.25 = 15.5; from 57 it is 1.25, which would overshoot 58,
        // so the knob snaps there and arrives.
        double distance = (kOn + 4 - x) * 0.25;
        if (x + distance > kOn)
            return { kOn, true };
        return { x + distance, false };
    }
    double distance = (x + 4) * 0.25;
    if (x - distance < kOff)
        return { kOff, true };
    return { x - distance, false };
}

double NumberSliderValue::dragged(double valueAtPress, double yAtPress, double yNow) const
{
    // Starts from the value at the press rather than the current one, so repeated moves do not add
    // up errors. With a range of 0 to 100, 30 pixels up adds 10.
    double candidate = valueAtPress + roundHalfUp(yAtPress - yNow) / kDragSpan * (max - min);
    if (max <= candidate)
        return max;
    if (min >= candidate)
        return min;
    return candidate;
}

double NumberSliderValue::stepped(bool up) const
{
    if (up ? !(value < max) : !(min < value))
        return value;
    // Not std::clamp: a range set upside down must not be undefined behaviour.
    return std::min(std::max(up ? value + step : value - step, min), max);
}

std::optional<double> NumberSliderValue::shown() const
{
    // The steps are compared exactly, so a step computed with a rounding error matches none of
    // them. Only the returned number is rounded: 2.34 at step 0.1 shows 2.3 while value stays
    // 2.34.
    if (step == 1)
        return roundHalfUp(value);
    if (step == 0.1)
        return roundHalfUp(value * 10) / 10;
    if (step == 0.01)
        return roundHalfUp(value * 100) / 100;
    return std::nullopt;
}

// Gases and fractions pair up by position, so the two lists of a row must keep the same length and
// order.
const std::vector<Atmosphere>& atmospheres()
{
    // Basic air's carbon dioxide is a hundredth, so that its three gases make up the whole.
    static const std::vector<Atmosphere> table = {
        { 1, "btnPure", { "O2" }, { 1 }, "Pure Oxygen", "纯氧" },
        { 2, "btnProtective", { "N2" }, { 1 }, "Protective Gas", "保护气" },
        { 3, "btnBasic", { "O2", "N2", "CO2" }, { 0.21, 0.78, 0.01 }, "Basic Air", "基本空气" },
        { 4, "btnNatural", { "O2", "N2", "Ar", "CO2", "Ne", "He" }, { 0.2, 0.78, 0.009, 0.0004, 0.00002, 0.000005 },
            "Natural Air", "自然空气" },
        { 5, "btnH2", { "H2" }, { 1 }, "Hydrogen", "氢气" },
        { 6, "btnCl2", { "Cl2" }, { 1 }, "Chlorine", "氯气" },
        { 7, "btnCO2", { "CO2" }, { 1 }, "Carbon dioxide", "二氧化碳" },
    };
    return table;
}

const Atmosphere* atmosphereNumbered(double number)
{
    for (const Atmosphere& each : atmospheres()) {
        // A fractional number such as 2.5 equals no row and ends in null, as does NaN.
        if (each.number == number)
            return &each;
    }
    return nullptr;
}

std::string atmosphereLabel(double number, const std::string& language)
{
    const Atmosphere* found = atmosphereNumbered(number);
    if (!found)
        return {};
    // Only the exact code "zh" selects Chinese; "tw" gets the English label.
    return language == "zh" ? found->chinese : found->english;
}

// The row order matters: speedMarkFrame derives its frame from the position, so inserting a speed
// shifts the frames after it.
const std::vector<TimeSpeed>& timeSpeeds()
{
    static const std::vector<TimeSpeed> table = {
        { 0, "btn0" },
        { 0.5, "btn05" },
        { 1, "btn1" },
        { 2, "btn2" },
        { 4, "btn4" },
    };
    return table;
}

int speedMarkFrame(double speed)
{
    const std::vector<TimeSpeed>& speeds = timeSpeeds();
    for (size_t i = 0; i < speeds.size(); ++i) {
        // Speed 0.5 sits at index 1 and gives frame 2; the fallback below is the same frame as
        // speed 0.
        if (speeds[i].speed == speed)
            return int(i) + 1;
    }
    return 1;
}

unsigned speedTextColor(double speed)
{
    return speed == 0 ? 0xFF0000 : 0xFFFFFF;
}

double wholeCelsius(double sliderValue)
{
    return roundHalfUp(sliderValue);
}

double wholeKelvin(double sliderValue)
{
    // 25.5 gives 299 here and 26 in wholeCelsius, so the two readings stay 273 apart.
    return roundHalfUp(sliderValue + 273);
}

namespace {

struct LanguageButton {
    const char* button;
    const char* code;
};

// Serves both the lookup by name and the list of buttons, so a new row reaches both, and its place
// here sets its place in the list.
const LanguageButton kLanguageButtons[] = {
    { "btnen", "en" },
    { "btnszh", "zh" },
    { "btnfzh", "tw" },
    { "btnja", "jp" },
    { "btnru", "ru" },
    { "btnth", "th" },
    { "btnfr", "fr" },
    { "btndu", "du" },
    { "btnko", "ko" },
    { "btnpo", "po" },
    { "btnsp", "sp" },
    { "btnge", "ge" },
    { "btnno", "no" },
    { "btnit", "it" },
    { "btnsw", "sw" },
};

} // namespace

const char* languageOfButton(const std::string& buttonName)
{
    for (const LanguageButton& each : kLanguageButtons) {
        if (buttonName == each.button)
            return each.code;
    }
    return nullptr;
}

const std::vector<const char*>& languageButtons()
{
    static const std::vector<const char*> names = [] {
        std::vector<const char*> all;
        for (const LanguageButton& each : kLanguageButtons)
            all.push_back(each.button);
        return all;
    }();
    return names;
}

} // namespace lab
