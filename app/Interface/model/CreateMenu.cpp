/*
 * Works out the create menu's motion and holds the tables that tie its buttons to the items they
 * make. During a pull, pullStep takes the button's row from pullRow and bends the distance through
 * pulledMenuY; closing and strip coasting are stepped frame by frame, with the caller feeding each
 * result back in until done. A strip button's handler names a factory, and the factory's type
 * names a creation row, so those strings must agree across the tables. No function here changes
 * shared state.
 */
#include "app/Interface/model/CreateMenu.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lab {

PullRow pullRow(MenuPull pull, double screenFactor)
{
    switch (pull) {
    case MenuPull::Equipment:
        return { "btnEquip", 200, -200, 2, 120, 80, 0.23, "doblack1" };
    case MenuPull::Substances:
        return { "btnSub", 150, -150, 3, 120, 80, 0.23, "doblack2" };
    case MenuPull::Tools:
        break;
    }
    // Tools is the row that grows with the screen: at factor 1.4 its offset is 84 and its handle
    // limit -210. The cap stays at 100 because pullStep scales the menu's y after the cap.
    return { "btnSave", 60 * screenFactor, -150 * screenFactor, 4, 100, 60 * screenFactor, 0.2, "doblack1" };
}

double pulledMenuY(double d, double yCap)
{
    // Up to 80 the menu moves one for one with the distance; past it the pull stiffens, so 160
    // gives about 110.7.
    if (d < 80)
        return d;
    // At d = 80 the curve gives atan(1) / pi * 300 + 5 = 80, so the menu does not jump.
    double k = std::atan((d - 80) / 80 + 1) / std::numbers::pi * 300 + 80 - 75;
    // A cap of 120 takes hold at a distance of about 208, a cap of 100 at about 123.
    return k < yCap ? k : yCap;
}

PullStep pullStep(MenuPull pull, double pressY, double pointerY, double screenFactor)
{
    PullRow row = pullRow(pull, screenFactor);
    // An equipment press at 10 with the finger now at 250 gives 240 - 200 = 40, so the menu is at
    // 40, the bar's alpha is 20 / 260 and the handle is at 240.
    double d = pointerY - pressY - row.offset;
    PullStep step {};
    // Adding the offset back gives the finger's plain travel, so the handle stays under the finger
    // while the menu lags behind it.
    step.handleY = d > row.handleLimit ? d + row.offset : 0;
    double alpha = (60 - d) / 260;
    // Alpha passes 1 once d is below -200; the bar is then left as it is.
    step.dimsBar = !(alpha > 1);
    step.barAlpha = alpha;
    step.menuY = pulledMenuY(d, row.yCap);
    if (pull == MenuPull::Tools)
        step.menuY *= screenFactor;
    return step;
}

SlideStep slideOutStep(double y)
{
    if (y > kMenuClosedY)
        return { y + (y - kMenuSlideTarget) * -kMenuSlideShare, false };
    return { kMenuClosedY, true };
}

double clampStripX(double x)
{
    return std::clamp(x, kStripLeftmostX, kStripRightmostX);
}

CoastStep stripCoastStep(double x, double speed)
{
    // Written as a negation so that a speed that is not a number also stops the coast.
    if (!(std::abs(speed) > kStripStopSpeed))
        return { clampStripX(x), 0, true };
    x += speed;
    // x has already moved by the old speed. The extra 1 takes a constant 1/30 off besides the
    // proportional part, so slow strips still stop: 9 becomes about 8.67, and -9 mirrors it.
    speed = speed > 0 ? speed + (speed + 1) / -30 : speed + (speed - 1) / -30;
    return { clampStripX(x), speed, false };
}

namespace {

// The tube and the lid have drag handlers and no row in kFactories; the other fifteen handlers
// each name one.
const ButtonHandler kStripButtons[] = {
    { "btnBeaker", "cCreateBeaker1" },
    { "btnBeaker2", "cCreateBeaker2" },
    { "btnCF", "cCreateAwl" },
    { "btnCF2", "cCreateAwl2" },
    { "btnGC", "cCreateGasBottle" },
    { "btnFlask", "cCreateBoiler" },
    { "btnFlask2", "cCreateBoiler2" },
    { "btnTesttube", "cCreateTT" },
    { "btnWatch", "cCreateWatch" },
    { "btnBowl", "cCreateBowl" },
    { "btnFunnel", "cCreateFunnel" },
    { "btnAl", "cCreateHeater1" },
    { "btnTube", "cDragTube" },
    { "btnAb", "cCreateHeater2" },
    { "btnTripod", "cCreateTripod" },
    { "btnSs", "cCreateSteelStand" },
    { "btnLid", "cDragLid" },
};

const ButtonHandler kToolButtons[] = {
    { "btnMa", "d_ign" },
    { "btnFr", "d_frz" },
    { "btnpH", "d_ph" },
    { "btnGl", "d_gr" },
    { "btnTh", "d_dt" },
    { "btnBu", "d_dr" },
};

// In the order pCreate tests them; the first row whose type matches is taken.
const CreationType kCreationTypes[] = {
    { "cDevice", true, true, "cDevice", nullptr, "iDevice", PointerFrom::Controller, Carry::WithEvent, true },
    { "cStructure", true, false, "cStructure", nullptr, "iStructure", PointerFrom::Stage, Carry::WithoutArgument, true },
    { "cTripod", true, false, "cTripod", nullptr, "iTripod", PointerFrom::Stage, Carry::WithoutArgument, true },
    { "cDropper", false, true, "cDevice", "Dropper", "iDropper", PointerFrom::Stage, Carry::WithoutArgument, false },
    { "cSpoon", false, true, "cDevice", "Spoon", "iSpoon", PointerFrom::Stage, Carry::WithoutArgument, false },
    { "cHeater1", true, false, "cHeater", "Heater", "iHeater1", PointerFrom::Stage, Carry::WithoutArgument, true },
    { "cHeater2", true, false, "cHeater", "Heater", "iHeater2", PointerFrom::Stage, Carry::WithoutArgument, true },
    { "cTube", true, false, "cTube", nullptr, "iTube", PointerFrom::Stage, Carry::Link, false },
};

const Factory kFactories[] = {
    { "cCreateBeaker1", "btnBeaker", "Beaker1", "cDevice", true, "Beaker", 159 },
    { "cCreateBeaker2", "btnBeaker2", "Beaker2", "cDevice", true, "Beaker2", 0 },
    { "cCreateAwl", "btnCF", "Awl", "cDevice", true, "Awl", 0 },
    { "cCreateAwl2", "btnCF2", "Awl2", "cDevice", true, "Awl2", 0 },
    { "cCreateGasBottle", "btnGC", "GasBottle", "cDevice", true, "GB", 0 },
    { "cCreateBoiler", "btnFlask", "Boiler", "cDevice", true, "Boiler", 0 },
    { "cCreateBoiler2", "btnFlask2", "Boiler2", "cDevice", true, "Boiler2", 0 },
    { "cCreateTT", "btnTesttube", "TT", "cDevice", true, "TT", 0 },
    { "cCreateWatch", "btnWatch", "Watch", "cDevice", true, "Watch", 0 },
    { "cCreateBowl", "btnBowl", "Bowl", "cDevice", true, "Bowl", 0 },
    { "cCreateFunnel", "btnFunnel", "Funnel", "cDevice", true, "Funnel", 0 },
    { "cCreateHeater1", "btnAl", "Heater", "cHeater1", false, "Heater", 0 },
    { "cCreateHeater2", "btnAb", "Heater", "cHeater2", false, "Ab", 0 },
    { "cCreateTripod", "btnTripod", "Tripod", "cTripod", false, "Tripod", 0 },
    { "cCreateSteelStand", "btnSs", "SteelStand", "cStructure", false, "Ss", 0 },
};

// The row of a table whose key field equals the name, or null.
template <typename Row, size_t N> const Row* rowNamed(const Row (&table)[N], const char* Row::*key, std::string_view name)
{
    // The key is compared as text, so it must be a column that is never null; fixedKind would not
    // do.
    for (const Row& row : table) {
        if (name == row.*key)
            return &row;
    }
    return nullptr;
}

bool passedOverInName(const std::string& name)
{
    return name == "O2" || name == "H2O" || name == "N2";
}

} // namespace

std::span<const ButtonHandler> stripButtons()
{
    return kStripButtons;
}

std::span<const ButtonHandler> toolButtons()
{
    return kToolButtons;
}

std::span<const CreationType> creationTypes()
{
    return kCreationTypes;
}

const CreationType* creationType(std::string_view type)
{
    return rowNamed(kCreationTypes, &CreationType::type, type);
}

std::string modelKind(const CreationType& row, const std::string& kind)
{
    return row.fixedKind ? row.fixedKind : kind;
}

std::span<const Factory> factories()
{
    return kFactories;
}

const Factory* factoryNamed(std::string_view name)
{
    return rowNamed(kFactories, &Factory::name, name);
}

std::string contentsName(const std::vector<std::string>& components)
{
    if (components.empty())
        return {};
    if (components.size() == 1)
        return components[0];
    std::string result;
    std::string previous;
    int taken = 0;
    for (const std::string& name : components) {
        // Skipped names do not touch previous, so NaCl, H2O, NaCl still counts as a repeat and
        // gives "NaCl ".
        if (passedOverInName(name))
            continue;
        if (name != previous)
            result += name;
        previous = name;
        // The second counted component ends the loop even when it was a repeat and added nothing.
        // H2O, NaCl, HCl gives "NaCl HCl".
        if (taken == 1)
            break;
        ++taken;
        result += ' ';
    }
    // Still empty only if every component was passed over; index 1 exists because shorter lists
    // returned earlier.
    return result.empty() ? components[1] : result;
}

} // namespace lab
