// A vessel under the user's hand in the headless player: touches injected through the view as
// the launcher's input replay injects them, frames played with the vessels' frame update, and
// the stand-in controller of the test program counting what it is asked for. The drag starts a
// frame after the touch, lifts past 10 pixels, highlights the vessel below, stirs when shaken,
// and ends in a pour, a stand or the desk; the lid and tube tools act when the finger lifts; a
// long hold opens the magnified view.

#include "LabBench.h"

#include "player/input/TouchDispatcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using pondrak::falseAtom;
using pondrak::nullObjectAtom;
using pondrak::trueAtom;

class VesselTouch : public LabBench {
protected:
    const char* controllerClass() const override { return "lab.test.HandPan"; }
    void SetUp() override
    {
        LabBench::SetUp();
        inPlayer([&] {
            build();
            set(pan, "bench", lab);
            set(definition("glimt.ui.Multitouch"), "inputMode", str("touchPoint"));
        });
    }

    // A vessel on the bench, stepped by the frames from now on.
    Atom vessel(const std::string& type, double x, double y)
    {
        Atom made = item("iDevice", type, x, y);
        stepped.push_back(made);
        call(made, "iProg");
        return made;
    }
    // One touch record as the host reports it, in stage pixels.
    void touch(uint8_t phase, int32_t id, double x, double y)
    {
        input::TouchEventData data;
        data.timestamp = uint64_t(m_now);
        data.touchPointID = id;
        data.isPrimaryTouchPoint = id == 1;
        data.x = float(x);
        data.y = float(y);
        data.phase = phase;
        view->touch(data);
    }
    void down(int32_t id, double x, double y) { touch(input::kTouchBegin, id, x, y); }
    void move(int32_t id, double x, double y) { touch(input::kTouchMove, id, x, y); }
    void up(int32_t id, double x, double y) { touch(input::kTouchEnd, id, x, y); }
    // Frames of the movie, each followed by the bench's update of the stepped vessels.
    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            m_now += 34;
            platform.setTime(m_now);
            player->doPlay(true);
            inPlayer([&] {
                for (Atom v : stepped) {
                    if (flag(v, "iLife") && get(v, "parent") != nullObjectAtom)
                        call(v, "iProg");
                }
            });
        }
    }
    // A touch event as the controller hands one to a vessel it made from the menu.
    Atom touchEvent(const char* type, int32_t id, double x, double y)
    {
        Atom event = construct("glimt.events.TouchEvent", { str(type), trueAtom, falseAtom, num(id), falseAtom });
        set(event, "localX", num(x));
        set(event, "localY", num(y));
        return event;
    }
    double bodyY(Atom v) { return number(get(v, "iD"), "y"); }
    // A vessel put down on the bench before: no longer new, its body at its rest offset.
    Atom standing(Atom v)
    {
        set(v, "iFirst", falseAtom);
        set(v, "isLeging", falseAtom);
        call(v, "iProg");
        return v;
    }
    double counted(const char* name) { return number(pan, name); }
    // How often the amount display was closed: its calls are kept by name.
    double amountCloses()
    {
        Atom calls = get(pan, "calls");
        double closes = 0;
        for (uint32_t i = 0; i < uint32_t(number(calls, "length")); ++i)
            closes += textOf(pondrak::atomToScriptObject(calls)->getUintProperty(i)) == "Ams.iClose";
        return closes;
    }
    Atom selected() { return get(lab, "iSelected"); }
    // Whether an error of the player's log names the text.
    bool logged(const std::string& part) const
    {
        for (const std::string& line : platform.traceLines) {
            if (line.find(part) != std::string::npos)
                return true;
        }
        return false;
    }

    std::vector<Atom> stepped;
    int32_t m_now { 1000 };
};

// The drag begins one frame after the touch: a touch that ends in its own frame or before any
// move of more than 10 pixels is a tap, which selects the vessel unless a tool is in hand.
TEST_F(VesselTouch, ATapSelectsTheVesselUnlessAToolIsInHand)
{
    Atom beaker = nullObjectAtom;
    inPlayer([&] { beaker = standing(vessel("Beaker1", 400, 500)); });
    struct Case {
        const char* what;
        int heldFrames;
        const char* tool; // a tool mode of the bench switched on, or none
        bool selects;
        bool dragStarted;
    };
    const Case cases[] = {
        { "released in the frame of the touch", 0, nullptr, true, false },
        { "held a frame, not moved", 1, nullptr, true, true },
        { "with the ignition tool", 1, "iIgn", false, true },
        { "with the freezing tool", 0, "iFrz", false, false },
        { "with the pH tool", 1, "ipH", false, true },
        { "with the tube tool", 1, "iIsTube", false, true },
        { "with the glass rod", 1, "iGr", false, true },
    };
    for (const Case& c : cases) {
        inPlayer([&] {
            set(lab, "iDrag", falseAtom);
            if (c.tool)
                set(lab, c.tool, trueAtom);
        });
        down(1, 400, 450);
        frames(c.heldFrames);
        inPlayer([&] { EXPECT_EQ(flag(lab, "iDrag"), c.dragStarted) << c.what; });
        move(1, 405, 450);
        up(1, 405, 450);
        inPlayer([&] {
            EXPECT_EQ(selected() == beaker, c.selects) << c.what;
            EXPECT_FALSE(flag(beaker, "iMove")) << c.what;
            EXPECT_EQ(number(beaker, "iTID"), 0) << c.what;
            set(beaker, "x", num(400));
            if (c.tool)
                set(lab, c.tool, falseAtom);
            call(lab, "cancelAll");
        });
    }
}

// A move of exactly 10 pixels from where the drag began leaves the vessel standing; 10.1 lifts
// it: the creator panel and the amount display close, the body rises 10 pixels above its rest
// offset and the vessel follows the finger. Let go, it settles back with the put-down sound.
TEST_F(VesselTouch, AMoveOfMoreThanTenPixelsLiftsTheVessel)
{
    struct Case {
        double dx, dy;
        bool lifts;
    };
    const Case cases[] = {
        { 10, 0, false },
        { 6, 8, false },
        { 10.1, 0, true },
        { 0, -10.1, true },
    };
    for (const Case& c : cases) {
        Atom beaker = nullObjectAtom, sound = nullObjectAtom;
        double rest = 0, closes = 0, black = counted("black1");
        inPlayer([&] {
            beaker = standing(vessel("Beaker1", 400, 500));
            set(get(pan, "iCreator"), "frame", num(2));
            rest = number(beaker, "Zaxy");
            sound = get(beaker, "mDrop");
            closes = amountCloses();
        });
        down(1, 400, 450);
        frames(1);
        move(1, 400 + c.dx, 450 + c.dy);
        frames(5);
        inPlayer([&] {
            std::string what = std::to_string(c.dx) + "," + std::to_string(c.dy);
            EXPECT_EQ(flag(beaker, "iMove"), c.lifts) << what;
            EXPECT_EQ(counted("black1") - black, c.lifts ? 1 : 0) << what;
            EXPECT_EQ(amountCloses() - closes, c.lifts ? 1 : 0) << what;
            EXPECT_EQ(bodyY(beaker), c.lifts ? rest - 10 : rest) << what;
            EXPECT_EQ(flag(beaker, "isLeging"), c.lifts) << what;
            // The drag moves the vessel by whole pixels.
            EXPECT_NEAR(number(beaker, "x"), 400 + c.dx, 0.15) << what << ": the vessel follows the finger";
        });
        up(1, 400 + c.dx, 450 + c.dy);
        frames(5);
        inPlayer([&] {
            std::string what = std::to_string(c.dx) + "," + std::to_string(c.dy);
            EXPECT_EQ(bodyY(beaker), rest) << what;
            EXPECT_FALSE(flag(beaker, "isLeging")) << what;
            EXPECT_FALSE(flag(lab, "iDrag") && c.lifts) << what;
            EXPECT_EQ(get(beaker, "mDrop") != sound, c.lifts) << what << ": the put-down sound";
            call(beaker, "iDelete", { trueAtom });
        });
        stepped.clear();
    }
    inPlayer([&] { set(get(pan, "iCreator"), "frame", num(1)); });
}

// The test tube and the funnel are carried without rising and put down without a sound; a
// vessel hanging on a stand is freed by the lift.
TEST_F(VesselTouch, TestTubesAndFunnelsNeverLift)
{
    struct Case {
        const char* type;
        bool rises;
    };
    const Case cases[] = { { "TT", false }, { "Funnel", false }, { "Beaker2", true }, { "Boiler", true } };
    for (const Case& c : cases) {
        Atom v = nullObjectAtom, sound = nullObjectAtom;
        double before = 0;
        inPlayer([&] {
            v = standing(vessel(c.type, 400, 500));
            before = bodyY(v);
            sound = get(v, "mDrop");
        });
        down(1, 400, 480);
        frames(1);
        move(1, 440, 480);
        frames(6);
        inPlayer([&] {
            EXPECT_TRUE(flag(v, "iMove")) << c.type;
            EXPECT_EQ(bodyY(v) < before, c.rises) << c.type;
        });
        up(1, 440, 480);
        frames(6);
        inPlayer([&] {
            EXPECT_EQ(bodyY(v), before) << c.type;
            EXPECT_EQ(get(v, "mDrop") != sound, c.rises) << c.type << ": the put-down sound";
            call(v, "iDelete", { trueAtom });
        });
        stepped.clear();
    }
}

// A vessel the controller made from the menu is carried from the start: its first move closes
// neither the creator panel nor the amount display; let go above y 300 (over the menu) it goes
// again with the delete sound and no report line, from 300 down it stays, stops being new and
// settles from its construction offset onto its rest offset with the put-down sound.
TEST_F(VesselTouch, ANewVesselLetGoOverTheMenuGoesAgain)
{
    struct Case {
        double y;
        bool stays;
    };
    const Case cases[] = { { 299, false }, { 300, true }, { 520, true } };
    for (const Case& c : cases) {
        Atom v = nullObjectAtom, sound = nullObjectAtom;
        double closes = 0, resets = counted("resets"), black = counted("black2");
        std::string report;
        down(2, 600, 200);
        inPlayer([&] {
            v = vessel("Beaker2", 600, 200);
            set(get(pan, "iCreator"), "frame", num(3));
            EXPECT_TRUE(flag(v, "iFirst"));
            EXPECT_EQ(bodyY(v), -10) << "the construction offset";
            sound = get(v, "mDrop");
            closes = amountCloses();
            report = reportText();
            call(v, "iDrag", { touchEvent("touchBegin", 2, 600, 200) });
            EXPECT_TRUE(flag(v, "iMove"));
        });
        move(2, 600, c.y);
        frames(1);
        inPlayer([&] {
            EXPECT_NEAR(number(v, "y"), c.y, 0.05);
            EXPECT_EQ(counted("black2"), black) << c.y;
            EXPECT_EQ(amountCloses(), closes) << c.y;
        });
        up(2, 600, c.y);
        frames(5);
        inPlayer([&] {
            EXPECT_EQ(counted("resets") - resets, 1) << c.y;
            EXPECT_EQ(flag(v, "iLife") && get(v, "parent") != nullObjectAtom, c.stays) << c.y;
            EXPECT_EQ(reportText(), report) << c.y;
            EXPECT_FALSE(flag(v, "iFirst") != !c.stays && c.stays) << c.y;
            EXPECT_FALSE(flag(lab, "iDrag") && c.stays) << c.y;
            if (c.stays) {
                EXPECT_FALSE(flag(v, "iFirst")) << c.y;
                EXPECT_NE(get(v, "mDrop"), sound) << c.y << ": the put-down sound";
                EXPECT_EQ(bodyY(v), number(v, "Zaxy")) << c.y;
                call(v, "iDelete", { trueAtom });
            }
            set(get(pan, "iCreator"), "frame", num(1));
        });
        stepped.clear();
    }
}

// Shaking: frames in which the carried vessel moves more than 10 pixels across or down count;
// the fourth in a row stirs the contents, one calm frame stops it at once.
TEST_F(VesselTouch, ShakingStirsFromTheFourthFastFrame)
{
    struct Case {
        const char* what;
        std::vector<double> steps; // the vessel's x movement in each frame
        std::vector<bool> stirring; // the contents stirred after each frame
    };
    const Case cases[] = {
        { "three fast frames", { 11, -11, 11 }, { false, false, false } },
        { "four fast frames", { 11, -11, 11, -11 }, { false, false, false, true } },
        { "ten pixels is calm", { 11, -11, 10, 11, -11, 11 }, { false, false, false, false, false, false } },
        { "a calm frame stops it", { 11, -11, 11, -11, 11, 2, 11 }, { false, false, false, true, true, false, false } },
    };
    for (const Case& c : cases) {
        inPlayer([&] {
            Atom v = vessel("Beaker1", 400, 500);
            Atom contents = get(get(v, "cDv"), "cMt");
            // Carried, standing still so far.
            set(v, "pastx", num(400));
            set(v, "pasty", num(500));
            set(v, "iMove", trueAtom);
            call(v, "iProg");
            double x = 400;
            for (size_t i = 0; i < c.steps.size(); ++i) {
                x += c.steps[i];
                set(v, "x", num(x));
                call(v, "iProg");
                EXPECT_EQ(flag(contents, "cIsMix"), c.stirring[i]) << c.what << " frame " << i + 1;
            }
            set(v, "iMove", falseAtom);
            call(v, "iDelete", { trueAtom });
        });
        stepped.clear();
    }
}

// Let go over a stand's ring or a tripod's top, a vessel hangs there: only a small vessel on a
// tripod keeps its shadow. Over a vessel that was not ready it is only put down.
TEST_F(VesselTouch, DroppedOnAStandOrTripodTheVesselHangsThere)
{
    Atom tripod = nullObjectAtom, stand = nullObjectAtom;
    double s = 0;
    inPlayer([&] {
        tripod = item("iTripod", "Tripod", 300, 650);
        stand = item("iStructure", "SteelStand", 750, 700);
        s = number(tripod, "scaleX");
    });
    struct Case {
        const char* what;
        const char* type;
        double x, y;    // where it is let go
        bool onTripod; // else on the stand's ring
        bool shadow;
    };
    double ringX = 750 + s * (-90 + 60), ringY = 700 + s * -200;
    const Case cases[] = {
        { "a small beaker on the tripod", "Watch", 300, 650 - 60 * s, true, true },
        { "a flask on the tripod", "Boiler", 300, 650 - 60 * s, true, false },
        { "a test tube in the ring", "TT", ringX, ringY + 60 * s, false, false },
    };
    for (const Case& c : cases) {
        Atom v = nullObjectAtom;
        inPlayer([&] {
            v = standing(vessel(c.type, 520, 500));
        });
        down(1, 520, 480);
        frames(1);
        move(1, c.x, c.y - 20);
        frames(1);
        up(1, c.x, c.y - 20);
        frames(1);
        inPlayer([&] {
            EXPECT_EQ(get(v, "iLink"), c.onTripod ? tripod : stand) << c.what;
            EXPECT_TRUE(flag(v, "iIsLink")) << c.what;
            EXPECT_EQ(flag(get(v, "iShadow"), "visible"), c.shadow) << c.what;
        });
        // Lifted again, it is freed and shows its shadow.
        double hungX = 0, hungY = 0;
        inPlayer([&] {
            hungX = number(v, "x");
            hungY = number(v, "y");
        });
        down(1, hungX, hungY - 20);
        frames(1);
        move(1, 520, 480);
        frames(1);
        inPlayer([&] {
            EXPECT_FALSE(flag(v, "iIsLink")) << c.what;
            EXPECT_EQ(get(v, "iLink"), nullObjectAtom) << c.what;
            EXPECT_TRUE(flag(get(v, "iShadow"), "visible")) << c.what;
        });
        up(1, 520, 480);
        frames(1);
        inPlayer([&] { call(v, "iDelete", { trueAtom }); });
        stepped.clear();
    }
}

// The gesture of pouring: a beaker of water carried over another highlights it as the pour
// target on the fifth frame; let go over the ready target, it moves to its pouring position
// beside and above it instead of settling; its slider pulled tilts it and water moves into the
// target, written once in the report. Picking up the target puts the pouring vessel down.
TEST_F(VesselTouch, ABeakerCarriedOverAnotherHighlightsItAndPoursIntoIt)
{
    Atom source = nullObjectAtom, target = nullObjectAtom, sound = nullObjectAtom;
    std::string report;
    inPlayer([&] {
        target = standing(vessel("Beaker1", 300, 520));
        source = standing(vessel("Beaker1", 650, 520));
        add(domain, get(get(source, "cDv"), "cMt"), "H2O", 60, 25, 1);
        call(domain, "cExist");
        sound = get(source, "mDrop");
        report = reportText();
    });
    down(1, 650, 480);
    frames(1);
    move(1, 310, 440);
    frames(4);
    inPlayer([&] {
        EXPECT_TRUE(flag(source, "iMove"));
        EXPECT_EQ(get(source, "iPotObj"), target);
        EXPECT_FALSE(flag(target, "iReadytoPour")) << "four frames over the target";
    });
    frames(1);
    inPlayer([&] {
        EXPECT_TRUE(flag(target, "iReadytoPour")) << "the fifth frame";
        EXPECT_GE(number(get(get(target, "iD"), "iRTP"), "currentFrame"), 2);
    });
    up(1, 310, 440);
    frames(12);
    inPlayer([&] {
        EXPECT_TRUE(flag(source, "iPouring"));
        EXPECT_EQ(get(source, "leakToObj"), target);
        EXPECT_EQ(get(target, "leakMeObj"), source);
        EXPECT_EQ(get(source, "iPotObj"), target) << "the target is kept while pouring";
        EXPECT_FALSE(flag(target, "iReadytoPour"));
        EXPECT_EQ(number(get(get(target, "iD"), "iRTP"), "currentFrame"), 1);
        EXPECT_EQ(number(source, "x"), 380);
        EXPECT_EQ(number(source, "y"), 525);
        EXPECT_TRUE(flag(get(source, "iPour"), "visible"));
        EXPECT_EQ(get(source, "mDrop"), sound) << "a pouring vessel is not put down";
        EXPECT_FALSE(flag(lab, "iDrag"));
    });
    // The slider pulled to its end with a second finger tilts the vessel past 80 degrees.
    double sliderX = 0, sliderY = 0, pull = 0;
    inPlayer([&] {
        Atom slider = get(get(source, "iPour"), "btnPour");
        Atom at = call(slider, "localToGlobal", { construct("glimt.geom.Point", { num(0), num(0) }) });
        sliderX = number(at, "x");
        sliderY = number(at, "y");
        pull = 109 * number(source, "scaleY");
    });
    down(2, sliderX, sliderY);
    for (int step = 1; step <= 4; ++step) {
        move(2, sliderX, sliderY - pull * step / 4);
        frames(1);
    }
    frames(5);
    double poured = 0;
    inPlayer([&] {
        EXPECT_LT(number(get(get(source, "iD"), "Device_1"), "rotation"), -80);
        // What a pour adds to the target's contents joins them at the model's next step.
        call(domain, "cExist");
        Atom portions = call(get(get(target, "cDv"), "cMt"), "cG");
        for (uint32_t i = 0; i < uint32_t(number(portions, "length")); ++i) {
            Atom portion = pondrak::atomToScriptObject(portions)->getUintProperty(i);
            if (textOf(get(portion, "cName")) == "H2O")
                poured += number(portion, "cMass");
        }
        EXPECT_GT(poured, 0) << "water moved into the target";
        std::string added = reportText().substr(report.size());
        size_t first = added.find("Pour substances from");
        EXPECT_NE(first, std::string::npos) << added;
        EXPECT_EQ(added.find("Pour substances from", first + 1), std::string::npos) << "one line:\n" << added;
    });
    up(2, sliderX, sliderY - pull);
    frames(12);
    // The target picked up: the vessel pouring into it is put down.
    down(1, 300, 480);
    frames(1);
    inPlayer([&] {
        EXPECT_FALSE(flag(get(source, "iPour"), "visible"));
        EXPECT_EQ(get(source, "leakToObj"), nullObjectAtom);
        EXPECT_EQ(get(target, "leakMeObj"), nullObjectAtom);
    });
    up(1, 300, 480);
    frames(15);
    inPlayer([&] {
        EXPECT_FALSE(flag(source, "iPouring")) << "its body is down";
        EXPECT_EQ(number(get(source, "iD"), "y"), 0);
    });
}

// The whole gesture: a beaker of water carried over another and let go there stands in its
// pouring position; a finger pulls its slider to full tilt and water runs into the target every
// frame, written once in the report; let go, the slider swings back and the pour ends.
TEST_F(VesselTouch, ABeakerTiltedOverAnotherPoursIntoIt)
{
    Atom source = nullObjectAtom, target = nullObjectAtom, water = nullObjectAtom;
    std::string before;
    inPlayer([&] {
        target = standing(vessel("Beaker1", 300, 520));
        source = standing(vessel("Beaker1", 650, 520));
        water = add(domain, get(get(source, "cDv"), "cMt"), "H2O", 100, 25, 1);
        call(domain, "cExist");
        // The amount display the pour shows on the target.
        set(pan, "Ams", construct("lab.test.PourAmount", { make("Array", {}) }));
        before = reportText();
    });
    down(1, 650, 480);
    frames(1);
    move(1, 310, 440);
    frames(5);
    up(1, 310, 440);
    frames(12);
    double held = 0;
    inPlayer([&] {
        ASSERT_TRUE(flag(get(source, "iPour"), "visible"));
        held = number(water, "cMass");
    });
    // The slider's button on the stage: the control stands 90 pixels right of the vessel and 30
    // above it, in the vessel's scale of 1.6.
    double buttonX = 380 + 1.6 * 90, buttonY = 525 - 1.6 * 30;
    down(2, buttonX, buttonY);
    frames(1);
    move(2, buttonX, buttonY - 1.6 * 120);
    frames(3);
    inPlayer([&] {
        EXPECT_EQ(number(get(get(source, "iPour"), "btnPour"), "y"), -109);
        EXPECT_NEAR(number(get(get(source, "iD"), "Device_1"), "rotation"), -119.9, 0.05);
        EXPECT_LT(number(water, "cMass"), held - 2 * 0.798 * number(water, "cDensity") + 1e-9) << "water runs every frame";
        EXPECT_TRUE(flag(source, "iIsLeak"));
        std::string added = reportText().substr(before.size());
        size_t lines = 0;
        for (size_t at = added.find("Pour substances from "); at != std::string::npos; at = added.find("Pour substances from ", at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << added;
        EXPECT_NE(added.find(textOf(get(target, "iUID"))), std::string::npos) << added;
    });
    up(2, buttonX, buttonY - 1.6 * 120);
    frames(12);
    inPlayer([&] {
        EXPECT_EQ(number(get(get(source, "iPour"), "btnPour"), "y"), 0);
        EXPECT_EQ(number(get(get(source, "iD"), "Device_1"), "rotation"), 0);
        EXPECT_FALSE(flag(source, "iIsLeak"));
        held = number(water, "cMass");
    });
    frames(2);
    inPlayer([&] { EXPECT_EQ(number(water, "cMass"), held) << "upright, it pours no more"; });
}

// Over a vessel that is not ready yet the carried one is put down beside it, and the target's
// highlight goes; over a stand it hangs, over nothing it stands.
TEST_F(VesselTouch, LetGoBeforeTheTargetIsReadyTheVesselIsPutDown)
{
    Atom source = nullObjectAtom, target = nullObjectAtom, sound = nullObjectAtom;
    inPlayer([&] {
        target = standing(vessel("Beaker1", 300, 520));
        source = standing(vessel("Beaker1", 650, 520));
        sound = get(source, "mDrop");
    });
    down(1, 650, 480);
    frames(1);
    move(1, 310, 440);
    frames(2);
    up(1, 310, 440);
    frames(6);
    inPlayer([&] {
        EXPECT_FALSE(flag(source, "iPouring"));
        EXPECT_EQ(get(source, "iPotObj"), nullObjectAtom);
        EXPECT_FALSE(flag(target, "iReadytoPour"));
        EXPECT_EQ(number(target, "glimttime"), -5) << "the highlight's delay is stopped";
        EXPECT_NE(get(source, "mDrop"), sound);
        EXPECT_EQ(number(get(source, "iD"), "y"), number(source, "Zaxy"));
    });
}

// A second finger moving far and lifting neither lifts nor drops the vessel the first holds.
TEST_F(VesselTouch, TouchesOfAnotherFingerAreIgnored)
{
    Atom beaker = nullObjectAtom;
    inPlayer([&] { beaker = standing(vessel("Beaker1", 400, 500)); });
    down(1, 400, 450);
    frames(1);
    down(2, 800, 300);
    move(2, 700, 200);
    frames(1);
    inPlayer([&] {
        EXPECT_FALSE(flag(beaker, "iMove")) << "the other finger's move";
        EXPECT_EQ(number(beaker, "iTID"), 1);
    });
    move(1, 430, 450);
    up(2, 700, 200);
    frames(1);
    inPlayer([&] {
        EXPECT_TRUE(flag(beaker, "iMove")) << "the other finger's lift";
        EXPECT_TRUE(flag(lab, "iDrag"));
    });
    up(1, 430, 450);
    frames(1);
    inPlayer([&] {
        EXPECT_FALSE(flag(beaker, "iMove"));
        EXPECT_FALSE(flag(lab, "iDrag"));
    });
}

// A handler handed no event ends at the null reference before anything changes.
TEST_F(VesselTouch, HandlersWithoutAnEventChangeNothing)
{
    for (const char* handler : { "iTouchBegin", "iDrag", "iTouchMove", "iTouchEnd", "iStopDrag" }) {
        inPlayer([&] {
            Atom v = standing(vessel("Beaker1", 500, 520));
            pondrak::embed::Report ended = core->runNative([&] {
                Atom argv[] = { v, nullObjectAtom };
                core->toplevel()->callFunction(get(v, handler), 1, argv);
            });
            EXPECT_NE(ended.message.find("1009"), std::string::npos) << handler << ": " << ended.message;
            EXPECT_FALSE(flag(v, "iMove")) << handler;
            EXPECT_EQ(number(v, "iTID"), 0) << handler;
            EXPECT_FALSE(flag(lab, "iDrag")) << handler;
            call(v, "iDelete", { trueAtom });
        });
        stepped.clear();
    }
}

// The pour goes to the highlighted vessel, which is told who pours into it, even when the item
// under the vessel at the very end is another one (here a stand's base).
TEST_F(VesselTouch, ThePourTargetLearnsItsSourceWhateverIsUnderTheFinger)
{
    inPlayer([&] {
        Atom stand = item("iStructure", "SteelStand", 800, 700);
        Atom target = standing(vessel("Beaker1", 300, 520));
        Atom source = standing(vessel("Beaker2", 800, 700));
        ASSERT_EQ(call(lab, "iHitDev", { source }), stand);
        set(source, "iPotObj", target);
        set(target, "iReadytoPour", trueAtom);
        call(source, "iTestHit", { trueAtom });
        EXPECT_EQ(get(source, "leakToObj"), target);
        EXPECT_EQ(get(target, "leakMeObj"), source);
        EXPECT_TRUE(flag(source, "iPouring"));
        EXPECT_FALSE(flag(source, "iIsLink")) << "it pours rather than hangs";
    });
}

// Tools act when the finger lifts from a vessel: a pending tube is completed on a second vessel
// not yet linked to the first, the tube tool starts a tube on this one, the lid tool puts the
// lid on; the tube steps run before the lid's, each by its own flag.
TEST_F(VesselTouch, ToolsActWhenTheFingerLifts)
{
    Atom first = nullObjectAtom, second = nullObjectAtom, tube = nullObjectAtom;
    inPlayer([&] {
        first = vessel("Beaker1", 300, 520);
        second = vessel("Awl", 600, 520);
        tube = construct("lab.test.TubeProbe", {});
        set(lab, "iTheLink", tube);
    });
    struct Case {
        const char* what;
        Atom* on;
        double pendingLink; // the bench's iDoLink before the lift
        bool tubeTool, lidTool;
        Atom* linkedSecond;     // the tube's second vessel after the lift
        double linkAfter;       // iDoLink after
        bool newTube, lidOn;
    };
    const Case cases[] = {
        { "the tube tool starts a tube", &first, 0, true, false, nullptr, 1, true, false },
        { "a pending tube is not completed on its own first vessel", &first, 2, false, false, nullptr, 2, false, false },
        { "the pending tube is completed on a second vessel", &second, 2, false, false, &second, 0, false, false },
        { "a pending tube and the lid tool", &second, 2, false, true, &second, 0, false, true },
        { "the lid tool alone", &first, 0, false, true, nullptr, 0, false, true },
    };
    for (const Case& c : cases) {
        double tubes = counted("tubes");
        Atom v = *c.on;
        inPlayer([&] {
            set(tube, "second", nullObjectAtom);
            set(lab, "iDoLink1", first);
            set(lab, "iDoLink", num(c.pendingLink));
            set(lab, "iIsTube", c.tubeTool ? trueAtom : falseAtom);
            set(lab, "iIsLid", c.lidTool ? trueAtom : falseAtom);
            set(get(v, "movLeak"), "alpha", num(0.5));
            set(lab, "iSelected", v);
            call(v, "MouseRelease", { nullObjectAtom });
            EXPECT_EQ(get(tube, "second"), c.linkedSecond ? *c.linkedSecond : nullObjectAtom) << c.what;
            EXPECT_EQ(number(lab, "iDoLink"), c.linkAfter) << c.what;
            EXPECT_EQ(counted("tubes") - tubes, c.newTube ? 1 : 0) << c.what;
            if (c.newTube)
                EXPECT_EQ(get(tube, "first"), v) << c.what;
            EXPECT_EQ(flag(v, "iIsCap"), c.lidOn) << c.what;
            EXPECT_EQ(flag(get(get(get(v, "iD"), "Device_2"), "iLid"), "visible"), c.lidOn) << c.what;
            EXPECT_FALSE(flag(lab, "iIsTube") || flag(lab, "iIsLid")) << c.what << ": the tool is used up";
            bool used = c.tubeTool || c.lidTool;
            EXPECT_EQ(number(get(v, "movLeak"), "alpha"), used ? 1 : 0.5) << c.what;
            EXPECT_EQ(selected() == nullObjectAtom, used) << c.what;
            if (c.lidOn)
                call(v, "iLidUpHide", { nullObjectAtom });
        });
    }
    inPlayer([&] {
        std::string text = reportText();
        EXPECT_NE(text.find("Connect"), std::string::npos) << text;
        EXPECT_NE(text.find("Add lid to"), std::string::npos) << text;
    });
}

// The lid shows the type's frame; its delete button takes it off again, a gas bottle's plate
// has none and stays on until the vessel goes.
TEST_F(VesselTouch, ALidComesOffByItsDeleteButton)
{
    struct Case {
        const char* type;
        bool hasButton;
    };
    const Case cases[] = { { "Beaker1", true }, { "TT", true }, { "GasBottle", false } };
    for (const Case& c : cases) {
        Atom v = nullObjectAtom;
        inPlayer([&] {
            v = vessel(c.type, 500, 520);
            call(v, "iLidUp");
            Atom lid = get(get(get(v, "iD"), "Device_2"), "iLid");
            EXPECT_EQ(textOf(get(lid, "currentLabel")), c.type);
            EXPECT_TRUE(flag(lid, "visible")) << c.type;
            EXPECT_TRUE(flag(v, "iIsLid") && flag(v, "iIsCap")) << c.type;
            Atom button = call(lid, "getChildByName", { str("btnDelete") });
            EXPECT_EQ(button != nullObjectAtom, c.hasButton) << c.type;
            if (button != nullObjectAtom) {
                call(button, "dispatchEvent", { construct("glimt.events.MouseEvent", { str("mouseDown") }) });
                EXPECT_FALSE(flag(lid, "visible")) << c.type;
                EXPECT_EQ(number(lid, "currentFrame"), 1) << c.type;
                EXPECT_FALSE(flag(v, "iIsLid") || flag(v, "iIsCap")) << c.type;
            }
            call(v, "iDelete", { trueAtom });
        });
        stepped.clear();
    }
}

// Stopper bookkeeping on a vessel with its lid on: each tube end attached counts, shows the
// stopper and takes the lid's place; each end taken off uncounts down to 0; the vessel is open
// after any end comes off, while the stopper shows as long as an end stays.
TEST_F(VesselTouch, TubeEndsCountTheStopper)
{
    struct Case {
        std::vector<bool> calls;
        double ends;
        bool closed, stopper, lidKept;
    };
    const Case cases[] = {
        { { false }, 0, false, false, true },
        { { true }, 1, true, true, false },
        { { true, true, false }, 1, false, true, false },
        { { true, false }, 0, false, false, false },
        { { true, false, false }, 0, false, false, false },
    };
    for (const Case& c : cases) {
        inPlayer([&] {
            Atom v = vessel("Boiler", 500, 520);
            call(v, "iLidUp");
            for (bool on : c.calls)
                call(v, "iSetLid", { on ? trueAtom : falseAtom });
            Atom glass = get(get(v, "iD"), "Device_2");
            EXPECT_EQ(number(v, "iLidNum"), c.ends);
            EXPECT_EQ(flag(v, "iIsLid"), c.closed);
            EXPECT_EQ(flag(v, "iIsTube"), c.closed);
            EXPECT_EQ(flag(get(glass, "iCap"), "visible"), c.stopper);
            EXPECT_EQ(flag(v, "iIsCap"), c.lidKept);
            EXPECT_EQ(flag(get(glass, "iLid"), "visible"), c.lidKept);
            call(v, "iDelete", { trueAtom });
        });
        stepped.clear();
    }
}

// In the controller's tap mode a hold of 46 frames opens the magnified view, 45 do not; the
// finger lifted closes it. Out of tap mode a hold opens nothing.
TEST_F(VesselTouch, AHoldOfFortySixFramesOpensTheMagnifiedView)
{
    struct Case {
        bool tapMode;
        int frames;
        bool opens;
    };
    const Case cases[] = { { true, 45, false }, { true, 46, true }, { false, 60, false } };
    Atom v = nullObjectAtom;
    inPlayer([&] { v = vessel("Beaker1", 500, 520); });
    for (const Case& c : cases) {
        double zooms = counted("zooms"), closes = counted("disZooms");
        down(3, 500, 470);
        inPlayer([&] {
            set(pan, "iTap", c.tapMode ? trueAtom : falseAtom);
            call(v, "iTouchOver", { touchEvent("touchBegin", 3, 500, 470) });
        });
        frames(c.frames);
        inPlayer([&] {
            EXPECT_EQ(flag(v, "iZoomed"), c.opens) << c.frames;
            EXPECT_EQ(counted("zooms") - zooms, c.opens ? 1 : 0) << c.frames;
            EXPECT_EQ(number(get(v, "iHitObj2"), "currentFrame"), c.opens ? 2 : 1) << c.frames;
            if (c.opens)
                EXPECT_EQ(get(pan, "zoomed"), v);
        });
        up(3, 500, 470);
        inPlayer([&] {
            EXPECT_FALSE(flag(v, "iZoomed")) << c.frames;
            EXPECT_EQ(number(get(v, "iHitObj2"), "currentFrame"), 1) << c.frames;
            // Both of the lift's listeners close the controller's view once the hold was seen.
            EXPECT_EQ(counted("disZooms") - closes, c.tapMode ? (c.opens ? 2 : 1) : 0) << c.frames;
            call(lab, "cancelAll");
        });
        frames(1);
    }
    // Closed from outside, the view goes with its highlight.
    down(3, 500, 470);
    inPlayer([&] {
        set(pan, "iTap", trueAtom);
        call(v, "iTouchOver", { touchEvent("touchBegin", 3, 500, 470) });
    });
    frames(46);
    inPlayer([&] {
        ASSERT_TRUE(flag(v, "iZoomed"));
        call(v, "iZoomOverEnd");
        EXPECT_FALSE(flag(v, "iZoomed"));
        EXPECT_EQ(number(get(v, "iHitObj2"), "currentFrame"), 1);
    });
    up(3, 500, 470);
}

} // namespace
} // namespace player::testing
