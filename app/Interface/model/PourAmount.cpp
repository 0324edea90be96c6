/*
 * Converts a finger's height over a vessel into the amount to pour, and that amount into display
 * text, mass, moles and preview height. The usual path runs from fingerRaise through
 * pourSliderValue and preciseAmount to pourReading. The remaining functions choose the dragger's
 * pose and timeline frame, and describe a finished addition. All of them depend on their arguments
 * alone.
 */
#include "app/Interface/model/PourAmount.h"

#include "app/CoreScript/model/ChemicalDatabase.h"
#include "app/Interface/model/Motion.h"

#include <algorithm>
#include <cmath>

namespace lab {

double pourSegmentStart(double pose)
{
    // Pose 0 shares the segment of pose 4; the formula below would give it -13.
    if (pose == 0)
        return 47;
    return (pose - 1) * 15 + 2;
}

double pourPose(double stateCode, bool organic)
{
    return organic ? 4 : stateCode;
}

double fingerRaise(double vesselY, double fingerY)
{
    return (vesselY + 15) - fingerY;
}

double pourSliderValue(double raise, double vesselHeight)
{
    // A finger below the starting level counts as 0. A raise of 80 at a vessel height of 200 gives
    // 80 / 160 * 250 = 125.
    return roundHalfUp(std::max(raise, 0.0) / (0.8 * vesselHeight) * 250);
}

double preciseAmount(double slider)
{
    // The pieces meet at 10, 20 and 40 for sliders 100, 150 and 190, so changing one constant
    // opens a jump at a seam. Slider 125 gives 15, and 250 gives 100.
    if (slider >= 0 && slider < 100)
        return slider / 10;
    if (slider >= 100 && slider < 150)
        return roundHalfUp(slider / 5) - 10;
    if (slider >= 150 && slider < 190)
        return roundHalfUp(slider * 0.5) - 55;
    return slider - 150;
}

namespace {

double leastPour(double amount)
{
    return amount <= 0 ? kLeastPour : amount;
}

double tenthsOfMole(double mass, double molarMass)
{
    return roundHalfUp(mass / molarMass * 10) / 10;
}

} // namespace

PourReading pourReading(double stateCode, double amount, const PourVessel& vessel, double density, double molarMass)
{
    double fullHeight = 0.8 * vessel.height;
    // Neither density nor molar mass is used for this state, so no moles are shown.
    if (stateCode == 0) {
        double grams = leastPour(amount);
        return { grams, "g", false, 0, grams, amount, false };
    }
    if (stateCode == 2 || stateCode == 3 || stateCode == 4) {
        double volume = leastPour(vessel.watchGlass ? 0.5 : amount);
        double mass = volume * density;
        // With amount 20, density 0.8, molar mass 46, and height and capacity 100, the mass is 16,
        // the moles 0.3 and the preview 80 * 0.2 = 16.
        return { volume, "mL", true, tenthsOfMole(mass, molarMass), mass, fullHeight * (volume / vessel.capacity),
            !vessel.watchGlass };
    }
    double grams = leastPour(vessel.watchGlass ? density * 0.5 : amount);
    // Grams are divided by density first, because the preview compares volume with capacity.
    return { grams, "g", true, tenthsOfMole(grams, molarMass), grams, fullHeight * ((grams / density) / vessel.capacity),
        true };
}

bool amountLayoutTurns(double amount, double backsFrame)
{
    // Exactly 10 goes with the smaller amounts, and a frame other than 1 or 6 never turns.
    return (amount > 10 && backsFrame == 6) || (amount <= 10 && backsFrame == 1);
}

double solutionWaterShare(const std::string& name)
{
    return name == "H2SO4" ? 0.9 : 0.1;
}

double solutionWater(const std::string& name, double amount)
{
    return solutionWaterShare(name) * amount;
}

AdditionNote additionNote(double state, double amount, double density)
{
    if (state == 1)
        return { numberText(amount) + "g", "Solid" };
    if (state == 2) {
        // This keeps zero, negative and NaN densities out of the division below; 40 g at density
        // 0.8 reads as 50.
        if (!(density > 0))
            return { numberText(amount) + "g", "Liquid" };
        return { numberText(amount / density) + "ml", "Liquid" };
    }
    return { numberText(amount) + "g", nullptr };
}

double shownVolume(double millilitres)
{
    return roundHalfUp(millilitres * 10) / 10;
}

} // namespace lab
