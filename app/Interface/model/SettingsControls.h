#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lab {

// The sliding on/off switch: a knob resting at x 0 (off) or 58 (on). Each frame of a glide it
// covers a quarter of the remaining distance plus one unit, so it always arrives: ten frames
// from one end to the other.
struct ToggleKnob {
    static constexpr double kOff = 0;
    static constexpr double kOn = 58;
    // The knob is dragged between x 0 and 60.
    static constexpr double kDragWidth = 60;
    // A knob released at this x or beyond glides on, below it glides off.
    static constexpr double kThreshold = 29;

    struct Step {
        double x;
        bool arrived;
    };

    static double restingX(bool on) { return on ? kOn : kOff; }
    static bool glidesOn(double x) { return x >= kThreshold; }
    // One frame of the glide towards an end; on arrival the knob stands on that end.
    static Step stepTowards(bool on, double x);
};

// The number slider: a value between Min and Max, stepped by a tap on its buttons and dragged
// by pressing a button and moving vertically, 300 pixels covering the whole range.
struct NumberSliderValue {
    static constexpr double kDragSpan = 300;

    double min = 0;
    double max = 100;
    double value = 0;
    double step = 1;

    // The value after a drag from the press (the value then and the pointer's y then) to the
    // pointer's y now: moving up raises it; kept within the range; not snapped to the step.
    double dragged(double valueAtPress, double yAtPress, double yNow) const;
    // The value after a tap on the up or down button: one step, within the range. A value
    // already at or beyond the button's end stays where it is.
    double stepped(bool up) const;
    // The value shown for the step: whole for 1, one decimal for 0.1, two for 0.01; any other
    // step shows nothing new.
    std::optional<double> shown() const;
};

// The settings panel's choices.
struct Atmosphere {
    int number;
    const char* button;
    std::vector<const char*> gases;
    std::vector<double> fractions;
    const char* english;
    const char* chinese;
};

// The seven atmospheres, numbered 1 to 7; each one's fractions add up to its whole.
const std::vector<Atmosphere>& atmospheres();
// The atmosphere of a number, or null for any other number.
const Atmosphere* atmosphereNumbered(double number);
// The label of an atmosphere in the interface's language: Chinese for "zh", else English;
// empty for a number that is none of the seven.
std::string atmosphereLabel(double number, const std::string& language);

// The time speeds 0, 0.5, 1, 2 and 4 with their buttons; the selection mark's frame of a speed,
// 1 for any other value.
struct TimeSpeed {
    double speed;
    const char* button;
};
const std::vector<TimeSpeed>& timeSpeeds();
int speedMarkFrame(double speed);
// The speed's text colour: red when time stands still, else white.
unsigned speedTextColor(double speed);

// The lab temperature a slider value gives, in whole degrees Celsius, and the same in kelvin
// (273 above, both rounded halves up).
double wholeCelsius(double sliderValue);
double wholeKelvin(double sliderValue);

// The language a button of the language page chooses ("btnszh" gives "zh"), or null.
const char* languageOfButton(const std::string& buttonName);
// The fifteen language buttons' names in page order.
const std::vector<const char*>& languageButtons();

} // namespace lab
