#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lab {

// --- The tap measure: a floating gauge whose amount the finger sets by its height above it.

// The longest bar and the largest amount: 180 pixels of finger travel give 50.
constexpr double kTapTravel = 180;
constexpr double kTapMaxAmount = 50;

struct TapReading {
    double amount = 0;    // 0 to 50
    double barHeight = 0; // the gauge's bar; it follows the finger past the top
};
// The reading with the finger `rise` pixels above the widget's origin (its y minus the stage's
// pointer y): none at or below the origin, or when the rise is not a number.
TapReading tapReading(double rise);
// The sound of a dose: the short one under 10, the longer one from 10.
enum class TapSound { Short, Long };
TapSound tapSound(double amount);
// The label's colour by the substance's state code (1 white, 2 blue, 3 grey, 4 magenta);
// other codes leave the colour unset.
std::optional<uint32_t> tapNameColour(double state);
// The label beside the bench temperature: the amount rounded as the script language rounds
// (halves up), a space and the temperature's text.
std::string tapAmountText(double amount, const std::string& temperature);
// The types the gauge never doses.
bool tapSkipsType(const std::string& type);

// --- Curved text: one character field per letter, laid along a circle.

// Angles are degrees clockwise from the top of the circle (the display's y axis points down).
struct CurvedLetter {
    double x = 0, y = 0;   // the letter's clip, before the holder is moved
    double rotation = 0;   // the clip's rotation in degrees
    bool flipped = false;  // mirrored vertically (scaleY -1) to read along the bottom
};
// The angle the text spans: the magnitudes of the start and end angles added.
double curvedTextSpan(double startAngle, double endAngle);
// One letter a step past the running angle: "down" turns it by 180 and flips it; any other
// direction is "up". The position is the integer part (toward zero) of the circle's point.
CurvedLetter curvedLetter(double runningAngle, double step, double radius, const std::string& direction);
// The layout of `count` letters: each a step of span / count further round, the first one
// step past the start. "down" turns each letter by 180 and flips it; any other direction is
// "up". Positions are the integer parts (toward zero) of the circle's points.
std::vector<CurvedLetter> curvedTextLayout(
    size_t count, double radius, double startAngle, double endAngle, const std::string& direction);

} // namespace lab
