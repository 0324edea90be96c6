/*
 * Turns a finger's height into a dose reading with its sound, colour and label, and sets letters
 * round a circle. Everything is a pure function, so nothing is kept between calls.
 * curvedTextLayout takes its step from curvedTextSpan and places each letter through curvedLetter,
 * so a caller that advances the angle itself gets the same positions.
 */
#include "app/Interface/model/Components.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace lab {

TapReading tapReading(double rise)
{
    TapReading reading;
    double amount = rise > 0 ? rise / kTapTravel * kTapMaxAmount : 0;
    // Uses the amount before the cap: a rise of 216 gives 60, so the bar stands at 216 while the
    // reported amount is 50.
    reading.barHeight = amount / kTapMaxAmount * kTapTravel;
    reading.amount = amount > kTapMaxAmount ? kTapMaxAmount : amount;
    return reading;
}

TapSound tapSound(double amount) { return amount < 10 ? TapSound::Short : TapSound::Long; }

std::optional<uint32_t> tapNameColour(double state)
{
    if (state == 1)
        return 0xFFFFFF;
    if (state == 2)
        return 0x0099FF;
    if (state == 3)
        return 0x999999;
    if (state == 4)
        return 0xFF00FF;
    return std::nullopt;
}

std::string tapAmountText(double amount, const std::string& temperature)
{
    // The script language's rounding: halves go up, toward positive infinity.
    double rounded = std::floor(amount + 0.5);
    char digits[32];
    // The value is already whole here; %.0f given 12.5 directly would print 12, not 13.
    std::snprintf(digits, sizeof digits, "%.0f", rounded);
    return std::string(digits) + " " + temperature;
}

bool tapSkipsType(const std::string& type) { return type == "SteelStand" || type == "Dropper" || type == "Heater"; }

double curvedTextSpan(double startAngle, double endAngle) { return std::abs(startAngle) + std::abs(endAngle); }

CurvedLetter curvedLetter(double runningAngle, double step, double radius, const std::string& direction)
{
    CurvedLetter letter;
    double theta = step + runningAngle;
    if (direction == "down") {
        letter.flipped = true;
        // Turned before the point is computed, so the letter also moves to the opposite side: 90
        // becomes -90, and at radius 100 x goes from 100 to -100.
        theta -= 180;
    }
    double phi = (theta - 90) / 180 * std::numbers::pi;
    letter.x = std::trunc(radius * std::cos(phi));
    letter.y = std::trunc(radius * std::sin(phi));
    letter.rotation = theta;
    return letter;
}

std::vector<CurvedLetter> curvedTextLayout(
    size_t count, double radius, double startAngle, double endAngle, const std::string& direction)
{
    std::vector<CurvedLetter> letters;
    if (count == 0)
        return letters;
    // From -60 to 60 with four letters the step is 30, giving -30, 0, 30 and 60.
    double step = curvedTextSpan(startAngle, endAngle) / double(count);
    double angle = startAngle;
    for (size_t i = 0; i < count; ++i) {
        letters.push_back(curvedLetter(angle, step, radius, direction));
        angle += step;
    }
    return letters;
}

} // namespace lab
