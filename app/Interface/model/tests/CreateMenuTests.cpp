/*
 * Checks the rules of the create menu: pulling it down by one of three buttons, sliding it shut,
 * coasting its strip of buttons, and the tables that turn a button into a new object. The motion
 * functions hold no state: each takes the current position or speed and returns the next, so the
 * tests feed results back in a loop, as a frame handler would. The table tests follow the names
 * from strip button to factory to creation type, since a mismatch between those strings would not
 * show at compile time. Expected motion values are worked out apart from the code under test.
 */
#include "app/Interface/model/CreateMenu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace lab {
namespace {

// Rows from create_menu_pull_table.py (Python's math.atan): button, screen factor, the finger's
// travel since the press, then the handle's y, whether the icon bar is dimmed, its alpha and the
// menu's y.
struct PullCase {
    MenuPull pull;
    double screenFactor;
    double travel;
    double handleY;
    bool dimsBar;
    double barAlpha;
    double menuY;
};
// The line value d is travel minus 200, 150 or 60 for the three buttons, the last multiplied by
// the screen factor. Up to 80 the menu's y is d; past it the curve takes over, up to a cap of 120,
// or 100 for Tools. The Tools result is then scaled: at factor 1.4 and travel 60, d is 60 - 84 =
// -24 and y is -33.6. The alpha is (60 - d) / 260, not held to 0..1, and the bar is dimmed once it
// is 1 or less. Only Tools lets the handle rise above its start, and at travel -300 even that
// handle is back at 0.
const PullCase kPullCases[] = {
    { MenuPull::Equipment, 1.0, -300.0, 0, false, 2.1538461538461537, -500 },
    { MenuPull::Equipment, 1.0, -100.0, 0, false, 1.3846153846153846, -300 },
    { MenuPull::Equipment, 1.0, -1.0, 0, false, 1.0038461538461538, -201 },
    { MenuPull::Equipment, 1.0, 0.0, 0, true, 1, -200 },
    { MenuPull::Equipment, 1.0, 1.0, 1, true, 0.99615384615384617, -199 },
    { MenuPull::Equipment, 1.0, 60.0, 60, true, 0.76923076923076927, -140 },
    { MenuPull::Equipment, 1.0, 150.0, 150, true, 0.42307692307692307, -50 },
    { MenuPull::Equipment, 1.0, 200.0, 200, true, 0.23076923076923078, 0 },
    { MenuPull::Equipment, 1.0, 279.0, 279, true, -0.073076923076923081, 79 },
    { MenuPull::Equipment, 1.0, 280.0, 280, true, -0.076923076923076927, 80 },
    { MenuPull::Equipment, 1.0, 281.0, 281, true, -0.080769230769230774, 80.593116384369807 },
    { MenuPull::Equipment, 1.0, 330.0, 330, true, -0.26923076923076922, 102.32082958958517 },
    { MenuPull::Equipment, 1.0, 400.0, 400, true, -0.53846153846153844, 118.66431752274698 },
    { MenuPull::Equipment, 1.0, 600.0, 600, true, -1.3076923076923077, 120 },
    { MenuPull::Equipment, 1.0, 5000.0, 5000, true, -18.23076923076923, 120 },
    { MenuPull::Substances, 1.0, -300.0, 0, false, 1.9615384615384615, -450 },
    { MenuPull::Substances, 1.0, -100.0, 0, false, 1.1923076923076923, -250 },
    { MenuPull::Substances, 1.0, -1.0, 0, true, 0.81153846153846154, -151 },
    { MenuPull::Substances, 1.0, 0.0, 0, true, 0.80769230769230771, -150 },
    { MenuPull::Substances, 1.0, 1.0, 1, true, 0.80384615384615388, -149 },
    { MenuPull::Substances, 1.0, 60.0, 60, true, 0.57692307692307687, -90 },
    { MenuPull::Substances, 1.0, 150.0, 150, true, 0.23076923076923078, 0 },
    { MenuPull::Substances, 1.0, 200.0, 200, true, 0.038461538461538464, 50 },
    { MenuPull::Substances, 1.0, 279.0, 279, true, -0.26538461538461539, 101.99111845833841 },
    { MenuPull::Substances, 1.0, 280.0, 280, true, -0.26923076923076922, 102.32082958958517 },
    { MenuPull::Substances, 1.0, 281.0, 281, true, -0.27307692307692305, 102.64688198314002 },
    { MenuPull::Substances, 1.0, 330.0, 330, true, -0.46153846153846156, 115.06251837570306 },
    { MenuPull::Substances, 1.0, 400.0, 400, true, -0.73076923076923073, 120 },
    { MenuPull::Substances, 1.0, 600.0, 600, true, -1.5, 120 },
    { MenuPull::Substances, 1.0, 5000.0, 5000, true, -18.423076923076923, 120 },
    { MenuPull::Tools, 1.0, -300.0, 0, false, 1.6153846153846154, -360 },
    { MenuPull::Tools, 1.0, -100.0, 0, true, 0.84615384615384615, -160 },
    { MenuPull::Tools, 1.0, -1.0, -1, true, 0.4653846153846154, -61 },
    { MenuPull::Tools, 1.0, 0.0, 0, true, 0.46153846153846156, -60 },
    { MenuPull::Tools, 1.0, 1.0, 1, true, 0.45769230769230768, -59 },
    { MenuPull::Tools, 1.0, 60.0, 60, true, 0.23076923076923078, 0 },
    { MenuPull::Tools, 1.0, 150.0, 150, true, -0.11538461538461539, 85.610767772382985 },
    { MenuPull::Tools, 1.0, 200.0, 200, true, -0.30769230769230771, 100 },
    { MenuPull::Tools, 1.0, 279.0, 279, true, -0.61153846153846159, 100 },
    { MenuPull::Tools, 1.0, 280.0, 280, true, -0.61538461538461542, 100 },
    { MenuPull::Tools, 1.0, 281.0, 281, true, -0.61923076923076925, 100 },
    { MenuPull::Tools, 1.0, 330.0, 330, true, -0.80769230769230771, 100 },
    { MenuPull::Tools, 1.0, 400.0, 400, true, -1.0769230769230769, 100 },
    { MenuPull::Tools, 1.0, 600.0, 600, true, -1.8461538461538463, 100 },
    { MenuPull::Tools, 1.0, 5000.0, 5000, true, -18.76923076923077, 100 },
    { MenuPull::Tools, 1.4, -300.0, 0, false, 1.7076923076923076, -537.59999999999991 },
    { MenuPull::Tools, 1.4, -100.0, -100, true, 0.93846153846153846, -257.59999999999997 },
    { MenuPull::Tools, 1.4, -1.0, -1, true, 0.55769230769230771, -118.99999999999999 },
    { MenuPull::Tools, 1.4, 0.0, 0, true, 0.55384615384615388, -117.59999999999999 },
    { MenuPull::Tools, 1.4, 1.0, 1, true, 0.55000000000000004, -116.19999999999999 },
    { MenuPull::Tools, 1.4, 60.0, 60, true, 0.32307692307692309, -33.599999999999994 },
    { MenuPull::Tools, 1.4, 150.0, 150, true, -0.023076923076923078, 92.399999999999991 },
    { MenuPull::Tools, 1.4, 200.0, 200, true, -0.2153846153846154, 136.2846597291435 },
    { MenuPull::Tools, 1.4, 279.0, 279, true, -0.51923076923076927, 140 },
    { MenuPull::Tools, 1.4, 280.0, 280, true, -0.52307692307692311, 140 },
    { MenuPull::Tools, 1.4, 281.0, 281, true, -0.52692307692307694, 140 },
    { MenuPull::Tools, 1.4, 330.0, 330, true, -0.7153846153846154, 140 },
    { MenuPull::Tools, 1.4, 400.0, 400, true, -0.98461538461538467, 140 },
    { MenuPull::Tools, 1.4, 600.0, 600, true, -1.7538461538461538, 140 },
    { MenuPull::Tools, 1.4, 5000.0, 5000, true, -18.676923076923078, 140 },
};

TEST(CreateMenu, PullFollowsTheFingerThenTheArctangentUpToTheCap)
{
    for (const PullCase& c : kPullCases) {
        // The press is at 100 rather than 0, so a step that used the finger's position instead of
        // its travel would fail.
        PullStep step = pullStep(c.pull, 100, 100 + c.travel, c.screenFactor);
        std::string row = std::to_string(int(c.pull)) + " r " + std::to_string(c.screenFactor) + " travel "
            + std::to_string(c.travel);
        EXPECT_DOUBLE_EQ(step.handleY, c.handleY) << row;
        EXPECT_EQ(step.dimsBar, c.dimsBar) << row;
        EXPECT_DOUBLE_EQ(step.barAlpha, c.barAlpha) << row;
        // The tolerance is absolute because menu y can pass through the arctangent, where two
        // maths libraries may differ in the last digits.
        EXPECT_NEAR(step.menuY, c.menuY, 1e-9) << row;
    }
}

// The curve joins the finger's line without a jump and never passes its cap, however far the
// finger goes.
TEST(CreateMenu, TheCurveIsContinuousAndCapped)
{
    // At 80 the line and the curve must agree, or the menu would jump as the finger crosses over.
    // The curve adds 5/3 of the degrees by which atan(d / 80) exceeds 45: d = 130 gives 58.39
    // degrees, so 80 + 22.32 = 102.32.
    EXPECT_DOUBLE_EQ(pulledMenuY(80, 120), 80);
    EXPECT_NEAR(pulledMenuY(80 - 1e-9, 120), 80, 1e-6);
    // A cap of 1000 is out of reach, which lays the bare curve open to the checks below.
    double previous = pulledMenuY(80, 1000);
    for (double d = 81; d < 100000; d *= 1.5) {
        double y = pulledMenuY(d, 1000);
        EXPECT_GT(y, previous) << d;
        // The arctangent stays under 90 degrees, so the curve can add at most 45 x 5/3 = 75 to 80.
        EXPECT_LT(y, 155) << d;
        EXPECT_LE(pulledMenuY(d, 120), 120) << d;
        previous = y;
    }
}

TEST(CreateMenu, PullRowsOpenTheirPages)
{
    struct Case {
        MenuPull pull;
        double screenFactor;
        const char* button;
        int page;
        double openY;
        double openSeconds;
        const char* deskHandler;
    };
    // Only the Tools row scales its open position, 60 x 1.4 = 84; the other two stay at 80 with
    // the same factor.
    const Case cases[] = {
        { MenuPull::Equipment, 1.4, "btnEquip", 2, 80, 0.23, "doblack1" },
        { MenuPull::Substances, 1.4, "btnSub", 3, 80, 0.23, "doblack2" },
        { MenuPull::Tools, 1, "btnSave", 4, 60, 0.2, "doblack1" },
        { MenuPull::Tools, 1.4, "btnSave", 4, 84, 0.2, "doblack1" },
    };
    for (const Case& c : cases) {
        PullRow row = pullRow(c.pull, c.screenFactor);
        EXPECT_STREQ(row.button, c.button);
        EXPECT_EQ(row.page, c.page) << c.button;
        EXPECT_DOUBLE_EQ(row.openY, c.openY) << c.button;
        EXPECT_DOUBLE_EQ(row.openSeconds, c.openSeconds) << c.button;
        EXPECT_STREQ(row.deskHandler, c.deskHandler) << c.button;
    }
}

// From its open position the menu is back at -200 on the eighth frame, and stays there.
TEST(CreateMenu, SlideOutTakesEightFramesFromTheOpenPosition)
{
    struct Case {
        double from;
        int frames;
    };
    // Whether the slide is over is judged by the y a step is given, not the one it produces. From
    // 80 the distance to -207 shrinks by 0.55 a frame and the seventh step leaves about -202.6;
    // the eighth sees a value past -200, sets it to -200 and ends. A start at or beyond -200
    // therefore needs one frame, and -199 needs two.
    const Case cases[] = { { 80, 8 }, { 120, 8 }, { 84, 8 }, { -199, 2 }, { -200, 1 }, { -350, 1 } };
    for (const Case& c : cases) {
        double y = c.from;
        int frames = 0;
        // The limit of 100 turns a slide that never ends into a failed count instead of a hang.
        // The step that reports done is counted too.
        for (bool done = false; !done && frames < 100; ++frames) {
            SlideStep step = slideOutStep(y);
            y = step.y;
            done = step.done;
        }
        EXPECT_EQ(frames, c.frames) << c.from;
        EXPECT_DOUBLE_EQ(y, kMenuClosedY) << c.from;
    }
    // The first steps from 80: 45 % of the way to -207 each frame.
    EXPECT_DOUBLE_EQ(slideOutStep(80).y, 80 - 0.45 * 287);
    // This step lands at -202.875, past the closed position, yet is not the last: it started short
    // of -200. Aiming at -207 is what lets the slide pass -200 at all, as shrinking steps toward
    // -200 itself would only creep closer.
    EXPECT_FALSE(slideOutStep(-199.5).done);
}

TEST(CreateMenu, TheStripCoastsToRestWithinItsRange)
{
    struct Case {
        double x;
        double speed;
        double nextX;
        double nextSpeed;
        bool done;
    };
    // A step moves by the whole speed, then takes (|speed| + 1) / 30 off it: 10 loses 11/30 and
    // -20 loses 21/30. A speed as small as 0.3 ends the coast without moving. The position is held
    // between -1037 and -487, but hitting an end does not stop the coast: from -490 at 10 the
    // strip stands at -487 and the speed goes on falling.
    const Case cases[] = {
        { -600, 10, -590, 10 - 11.0 / 30, false },
        { -600, -10, -610, -10 + 11.0 / 30, false },
        { -600, 0.3, -600, 0, true },
        { -600, -0.3, -600, 0, true },
        { -490, 10, -487, 10 - 11.0 / 30, false },
        { -1030, -20, -1037, -20 + 21.0 / 30, false },
        { -2000, 0, -1037, 0, true },
    };
    for (const Case& c : cases) {
        CoastStep step = stripCoastStep(c.x, c.speed);
        EXPECT_DOUBLE_EQ(step.x, c.nextX) << c.x << " " << c.speed;
        EXPECT_DOUBLE_EQ(step.speed, c.nextSpeed) << c.x << " " << c.speed;
        EXPECT_EQ(step.done, c.done) << c.x << " " << c.speed;
    }
    // A flick comes to rest.
    CoastStep step { -700, 40, false };
    int frames = 0;
    // The count limit keeps a coast that never settles from hanging the test; the check after the
    // loop then fails.
    while (!step.done && frames++ < 1000)
        step = stripCoastStep(step.x, step.speed);
    EXPECT_TRUE(step.done);
    // From -700 the right end is 213 away, and the first six steps at this speed would cover about
    // 220, so the strip must be stopped by the limit and rest exactly on it.
    EXPECT_DOUBLE_EQ(step.x, kStripRightmostX);
}

// Every factory sits on a button of the strip bound to it, and its type is one pCreate knows;
// only the devices hand the touch on, and only they are carried with it.
TEST(CreateMenu, FactoriesMatchTheStripAndTheTypes)
{
    std::set<std::string> buttons;
    // The insert fails on a name already present, so two strip entries for one button are reported
    // by name.
    for (const ButtonHandler& b : stripButtons())
        EXPECT_TRUE(buttons.insert(b.button).second) << b.button;
    EXPECT_EQ(buttons.size(), stripButtons().size());
    for (const Factory& f : factories()) {
        bool bound = false;
        for (const ButtonHandler& b : stripButtons())
            bound |= std::string(b.button) == f.button && std::string(b.handler) == f.name;
        EXPECT_TRUE(bound) << f.name;
        const CreationType* type = creationType(f.type);
        // The checks below read through this pointer, so a missing type has to end the test here.
        ASSERT_NE(type, nullptr) << f.name;
        EXPECT_EQ(f.passesEvent, type->carry == Carry::WithEvent) << f.name;
        EXPECT_TRUE(type->reported) << f.name;
        // Addresses are compared, so the lookup must return the entry of the shared table and not
        // a copy.
        EXPECT_EQ(factoryNamed(f.name), &f);
    }
    // A name without a factory gives null, which callers have to check before reading a field.
    EXPECT_EQ(factoryNamed("cDragTube"), nullptr);
    EXPECT_EQ(factoryNamed("cCreateBeaker1")->welcomeFrame, 159);
}

TEST(CreateMenu, CreationTypesAndTheirModelKinds)
{
    struct Case {
        const char* type;
        const char* kind;
        const char* modelClass;
        const char* modelKind;
        const char* viewKind;
        bool group;
        bool sound;
        bool reported;
        PointerFrom position;
        Carry carry;
    };
    // The second column is the kind asked for and the fourth the kind the model gets. A dropper
    // asked for as "Beaker1" still becomes "Dropper", and a "Lamp" from cHeater1 becomes "Heater",
    // so those types ignore the request. Dropper and spoon also share the model class cDevice and
    // differ from it by kind and view.
    const Case cases[] = {
        { "cDevice", "Beaker1", "cDevice", "Beaker1", "iDevice", true, true, true, PointerFrom::Controller, Carry::WithEvent },
        { "cStructure", "SteelStand", "cStructure", "SteelStand", "iStructure", false, true, true, PointerFrom::Stage, Carry::WithoutArgument },
        { "cTripod", "Tripod", "cTripod", "Tripod", "iTripod", false, true, true, PointerFrom::Stage, Carry::WithoutArgument },
        { "cDropper", "Beaker1", "cDevice", "Dropper", "iDropper", true, false, false, PointerFrom::Stage, Carry::WithoutArgument },
        { "cSpoon", "x", "cDevice", "Spoon", "iSpoon", true, false, false, PointerFrom::Stage, Carry::WithoutArgument },
        { "cHeater1", "Lamp", "cHeater", "Heater", "iHeater1", false, true, true, PointerFrom::Stage, Carry::WithoutArgument },
        { "cHeater2", "Heater", "cHeater", "Heater", "iHeater2", false, true, true, PointerFrom::Stage, Carry::WithoutArgument },
        { "cTube", "Tube", "cTube", "Tube", "iTube", false, true, false, PointerFrom::Stage, Carry::Link },
    };
    for (const Case& c : cases) {
        const CreationType* row = creationType(c.type);
        ASSERT_NE(row, nullptr) << c.type;
        EXPECT_STREQ(row->modelClass, c.modelClass) << c.type;
        EXPECT_EQ(modelKind(*row, c.kind), c.modelKind) << c.type;
        EXPECT_STREQ(row->viewKind, c.viewKind) << c.type;
        EXPECT_EQ(row->group, c.group) << c.type;
        EXPECT_EQ(row->pickUpSound, c.sound) << c.type;
        EXPECT_EQ(row->reported, c.reported) << c.type;
        EXPECT_EQ(row->position, c.position) << c.type;
        EXPECT_EQ(row->carry, c.carry) << c.type;
    }
    // The lookup is exact and case-sensitive. A view kind such as "iDevice" or a model class such
    // as "cHeater" is not a creation type, even though both appear in the table's other columns.
    for (const char* unknown : { "", "cdevice", "iDevice", "cHeater", "cGroup" })
        EXPECT_EQ(creationType(unknown), nullptr) << unknown;
}

TEST(CreateMenu, ContentsName)
{
    struct Case {
        std::vector<std::string> components;
        const char* name;
    };
    // A single component is named as it is. In a mixture H2O, O2 and N2 are passed over and the
    // first two of the rest are joined by a space. The second is left blank if it is missing or
    // repeats the first, but the space stays: HCl, HCl, NaOH gives "HCl " and NaOH is not reached.
    // If only gases and water are present, the last gas is the name.
    const Case cases[] = {
        { {}, "" },
        { { "H2O" }, "H2O" },
        { { "NaCl" }, "NaCl" },
        { { "NaCl", "H2O" }, "NaCl " },
        { { "H2O", "NaCl" }, "NaCl " },
        { { "H2O", "HCl", "NaOH" }, "HCl NaOH" },
        { { "HCl", "HCl", "NaOH" }, "HCl " },
        { { "O2", "N2" }, "N2" },
        { { "O2", "N2", "H2O" }, "N2" },
        { { "HCl", "O2", "NaOH", "CuSO4" }, "HCl NaOH" },
        { { "O2", "HCl", "N2", "HCl" }, "HCl " },
    };
    for (const Case& c : cases) {
        // The joined list serves only the failure message.
        std::string joined;
        for (const std::string& each : c.components)
            joined += each + ",";
        EXPECT_EQ(contentsName(c.components), c.name) << joined;
    }
}

} // namespace
} // namespace lab
