#pragma once

#include <string>

namespace lab {

// --- The pour dragger: a bottle carried from the shelf and tilted over a vessel.

// The dragger's timeline holds one 15-frame segment per pose: the bottle tilts over the first
// three frames (and waits on the third), then pours and is put away, hidden on the last.
// Poses 1 to 4 start on frames 2, 17, 32 and 47; pose 0 (a substance without a state) uses the
// organic bottle's segment.
double pourSegmentStart(double pose);
constexpr double kPourWaitOffset = 2;
constexpr double kPourStreamOffset = 3;
constexpr double kPourEndOffset = 14;
constexpr double kPourFrames = 61;
// The pose of a substance: 4 for an organic one, else its state code.
double pourPose(double stateCode, bool organic);

// Where the dragger stands over its target, from the target's origin.
constexpr double kPourPoseDx = 60;
constexpr double kPourPoseDy = -70;

// The finger's height above the level 15 pixels below the vessel's origin.
double fingerRaise(double vesselY, double fingerY);
// The slider value of that height: 250 at four fifths of the vessel's height.
double pourSliderValue(double raise, double vesselHeight);
// The slider value to an amount, finer for small amounts and continuous at the seams.
double preciseAmount(double slider);

// What the amount display shows and what the pour will add, by the substance's state code:
// 0 grams without moles; 2, 3 and 4 millilitres (half a millilitre into a watch glass); 1 and
// any other code grams (the mass of half a millilitre into a watch glass).
struct PourVessel {
    double height;      // the drawn vessel's height
    double capacity;    // mL
    bool watchGlass;
};
struct PourReading {
    double amount;         // the number shown
    const char* unit;      // "g" or "mL"
    bool showsMoles;
    double moles;          // one decimal, when shown
    double mass;           // grams handed to the addition
    double previewHeight;  // the preview layer's height in the vessel
    bool layoutSwitches;   // whether the display's layout follows the amount
};
// The amount is preciseAmount of the finger's slider value.
PourReading pourReading(double stateCode, double amount, const PourVessel& vessel, double density, double molarMass);
// The smallest amount a pour takes: nothing or less becomes a tenth.
constexpr double kLeastPour = 0.1;

// The amount display has a small layout (frame 1) and a wide one (frame 6): the layout turns
// when the amount passes 10 while the display stands on the other one.
bool amountLayoutTurns(double amount, double backsFrame);

// --- Adding a substance to a vessel.

// The water a solution brings: 0.9 of the amount for sulphuric acid, 0.1 for any other.
double solutionWaterShare(const std::string& name);
double solutionWater(const std::string& name, double amount);

// The report's amount text and the sound of an addition, by the new portion's state: a solid
// in grams with the "Solid" sound, a liquid in millilitres with the "Liquid" sound, anything
// else in grams, silently. A liquid without a positive density has no volume to show: its
// amount is shown in grams.
struct AdditionNote {
    std::string text;
    const char* sound;   // null: none
};
AdditionNote additionNote(double state, double amount, double density);

// --- The amount indicator: the total volume above a vessel while something is added.

// The volume to one decimal, halves up.
double shownVolume(double millilitres);
// The indicator closes itself after this many frames without news.
constexpr double kAmountIndicatorFrames = 90;

} // namespace lab
