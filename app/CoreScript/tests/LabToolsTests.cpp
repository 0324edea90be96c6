// The bench's small tools in the headless player: a connecting tube made on one vessel, its
// free end dragged and joined to a second, following both and deleted again; the dropper's
// take-up and release; the spoon's scoop and pour.

#include "LabScripts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace player::testing {
namespace {

class LabTools : public LabModelScripts {
protected:
    // The domain with its data, the stand-in controller and the bench on the timeline.
    void setUpBench()
    {
        domain = labWithData();
        Atom main = timeline()->toAtom();
        // The controller of the vessel's hand, which starts a tube when the tube tool is let go.
        pan = construct("lab.test.HandPan", {});
        call(main, "addChild", { pan });
        lab = make("iLab", { domain });
        call(main, "addChild", { lab });
        set(pan, "bench", lab);
        r = core->atomToNumber(call(get(global->toAtom(), "Window"), "getRes"));
    }
    // A model of the domain by kind ("cDevice" over a new group, or "cTube") and its key.
    Atom model(const char* kind, const std::string& type, std::string& key)
    {
        std::string n = std::to_string(serial++);
        key = "d" + n;
        Atom group = pondrak::nullObjectAtom;
        if (std::string(kind) == "cDevice") {
            call(domain, "cCreate", { str("g" + n), str("cGroup") });
            group = entry(get(domain, "cBox"), "g" + n);
        }
        call(domain, "cCreate", { str(key), str(kind), group, str(type) });
        return entry(get(domain, "cBox"), key);
    }
    // An item of the bench made by its kind, at (x, y).
    Atom onBench(const char* kind, const char* modelKind, const std::string& type, double x, double y)
    {
        std::string key;
        Atom made = model(modelKind, type, key);
        call(lab, "iCreate", { str("i" + key), str(kind), made });
        Atom view = entry(get(lab, "iBox"), "i" + key);
        set(view, "x", num(x));
        set(view, "y", num(y));
        return view;
    }
    Atom vessel(const std::string& type, double x, double y)
    {
        Atom view = onBench("iDevice", "cDevice", type, x, y);
        set(view, "iPans", pan);
        return view;
    }
    Atom contents(Atom view) { return get(get(view, "cDv"), "cMt"); }
    // A portion put into a view's contents and settled there.
    Atom fill(Atom view, const std::string& name, double mass, double temp)
    {
        Atom portion = add(domain, contents(view), name, mass, temp, 1);
        call(contents(view), "cAddSubAll");
        return portion;
    }
    // The mass and temperature of a substance in a view's contents once what joined it has
    // settled; mass 0 when there is none.
    struct Held {
        double mass, temp;
    };
    Held held(Atom view, const std::string& name)
    {
        call(contents(view), "cAddSubAll");
        Held found { 0, NAN };
        Atom stack = get(contents(view), "cStack");
        for (int i = 0; i < int(number(stack, "length")); ++i) {
            Atom m = get(stack, std::to_string(i).c_str());
            if (!pondrak::isNullOrUndefined(m) && textOf(get(m, "cName")) == name)
                found = { found.mass + number(m, "cMass"), number(m, "cTemp") };
        }
        return found;
    }
    // A child's place on the stage.
    std::pair<double, double> onStage(Atom clip)
    {
        Atom point = call(clip, "localToGlobal", { construct("glimt.geom.Point", { num(0), num(0) }) });
        return { number(point, "x"), number(point, "y") };
    }
    // Where the tube's end at a vessel must sit, in the tube's local units.
    std::pair<double, double> mouthOf(Atom tube, Atom view)
    {
        Atom art = get(view, "iD");
        double x = (number(view, "x") - number(tube, "x")) / r + number(art, "x");
        double y = (number(view, "y") - number(tube, "y")) / r - number(art, "scaleX") * 230 + number(art, "y");
        return { x, y };
    }
    bool flag(Atom object, const char* name) { return get(object, name) == pondrak::trueAtom; }
    bool stopperShown(Atom view) { return flag(get(get(get(view, "iD"), "Device_2"), "iCap"), "visible"); }
    bool linked(Atom from, Atom to) { return call(get(from, "cDv"), "cHasLink", { to }) == pondrak::trueAtom; }

    // A tube started on the first vessel as the tube tool leaves it: the bench's new link.
    Atom startTube(Atom first)
    {
        Atom tube = onBench("iTube", "cTube", "Tube", number(first, "x"), number(first, "y") - 100);
        set(lab, "iTheLink", tube);
        set(lab, "iDoLink", num(1));
        set(lab, "iDoLink1", first);
        call(lab, "iInitLink");
        return tube;
    }
    // What a vessel does when the free end is let go over it.
    void joinTube(Atom second)
    {
        set(lab, "iDoLink2", second);
        call(lab, "iCreateLink");
        set(lab, "iDoLink", num(0));
    }
    Atom linkedTube(Atom first, Atom second)
    {
        Atom tube = startTube(first);
        joinTube(second);
        return tube;
    }
    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            m_now += 34;
            platform.setTime(m_now);
            player->doPlay(true);
        }
    }

    Atom domain { pondrak::nullObjectAtom };
    Atom pan { pondrak::nullObjectAtom };
    Atom lab { pondrak::nullObjectAtom };
    double r { 1 };
    int serial { 1 };
    int32_t m_now { 1000 };
};

// The tube tool left on a beaker starts a tube there; the free end, picked up and dragged,
// follows the touch, and let go over a second beaker joins it: both stoppers show, both models
// are linked, and the ends follow the beakers from then on.
TEST_F(LabTools, ATubeJoinsTwoVesselsAndFollowsThem)
{
    Atom tube = pondrak::nullObjectAtom, first = pondrak::nullObjectAtom, second = pondrak::nullObjectAtom;
    std::pair<double, double> grip;
    inPlayer([&] {
        setUpBench();
        first = vessel("Beaker1", 300, 500);
        second = vessel("Beaker1", 650, 520);
        tube = startTube(first);
        EXPECT_EQ(textOf(get(tube, "iUID")), "Tube1");
        EXPECT_TRUE(flag(tube, "visible"));
        EXPECT_TRUE(stopperShown(first));
        EXPECT_EQ(number(first, "iLidNum"), 1);
        // Waiting: the free end rests 100 to the right of the first, 1/r lower.
        auto mouth = mouthOf(tube, first);
        Atom d1 = get(tube, "d1"), d2 = get(tube, "d2");
        EXPECT_NEAR(number(d1, "x"), mouth.first, 0.05);
        EXPECT_NEAR(number(d1, "y"), mouth.second, 0.05);
        EXPECT_NEAR(number(d2, "x"), mouth.first + 100, 0.05);
        EXPECT_NEAR(number(d2, "y"), mouth.second + 1 / r, 0.05);
        EXPECT_TRUE(flag(d2, "visible"));
        EXPECT_NEAR(number(get(tube, "movDes"), "y"), number(d2, "y") + 120 / r, 0.05);
        grip = onStage(get(tube, "y2"));
    });
    view->mouseMove(int32_t(grip.first), int32_t(grip.second));
    view->mouseDown(int32_t(grip.first), int32_t(grip.second), 1);
    frames(1);
    view->mouseMove(640, 300);
    frames(1);
    inPlayer([&] {
        EXPECT_TRUE(flag(tube, "iLinking"));
        EXPECT_EQ(number(lab, "iDoLink"), 2);
        EXPECT_EQ(get(lab, "iTheLink"), tube);
        call(tube, "iProg");
        // The free end hangs 120/r above the touch, the marker at the touch.
        auto marker = onStage(get(tube, "movDes"));
        EXPECT_NEAR(marker.first, 640, 0.2);
        EXPECT_NEAR(marker.second, 300, 0.2);
        joinTube(second);
    });
    view->mouseUp(640, 300, 1);
    frames(1);
    inPlayer([&] {
        EXPECT_EQ(number(lab, "iDoLink"), 0) << "the release did not put the end back";
        EXPECT_EQ(get(tube, "iDv2"), second);
        EXPECT_FALSE(flag(get(tube, "d2"), "visible"));
        EXPECT_TRUE(stopperShown(second));
        EXPECT_TRUE(linked(first, second));
        EXPECT_TRUE(linked(second, first));
        EXPECT_NE(textOf(call(get(lab, "myReport"), "DoReport")).find("Beaker(250mL)2"), std::string::npos);

        struct Case {
            double firstX, firstY, secondX, secondY, glassAlpha;
        };
        const Case cases[] = {
            { 300, 500, 650, 520, 1 },
            { 320, 480, 700, 400, 0.5 },
            { 500, 600, 500, 300, 0.2 },
        };
        for (const Case& c : cases) {
            set(first, "x", num(c.firstX));
            set(first, "y", num(c.firstY));
            set(second, "x", num(c.secondX));
            set(second, "y", num(c.secondY));
            set(get(get(second, "iD"), "Device_1"), "alpha", num(c.glassAlpha));
            call(tube, "iProg");
            auto from = mouthOf(tube, first), to = mouthOf(tube, second);
            Atom d1 = get(tube, "d1"), d2 = get(tube, "d2"), body = get(tube, "d3");
            EXPECT_NEAR(number(d1, "x"), from.first, 0.05) << c.secondX;
            EXPECT_NEAR(number(d2, "x"), to.first, 0.05) << c.secondX;
            EXPECT_NEAR(number(d2, "y"), to.second, 0.05) << c.secondX;
            EXPECT_NEAR(number(get(body, "d"), "height"), std::hypot(to.first - from.first, to.second - from.second), 0.1)
                << c.secondX;
            double alpha = (number(get(get(first, "iD"), "Device_1"), "alpha") + c.glassAlpha) / 2;
            EXPECT_NEAR(number(tube, "alpha"), alpha, 1.0 / 256) << c.secondX;
        }
    });
}

// The whole gesture: the tube tool let go on a beaker starts the tube there, the free end is
// picked up, dragged and let go on a second beaker, which takes it.
TEST_F(LabTools, ATubeIsMadeByTheToolAndDraggedOntoASecondVessel)
{
    Atom tube = pondrak::nullObjectAtom, first = pondrak::nullObjectAtom, second = pondrak::nullObjectAtom;
    std::pair<double, double> onFirst, onSecond, grip;
    inPlayer([&] {
        setUpBench();
        first = vessel("Beaker1", 300, 500);
        second = vessel("TT", 650, 520);
        // The controller's stand-in starts no tube of its own: the bench's new link is ready.
        tube = onBench("iTube", "cTube", "Tube", 300, 400);
        set(lab, "iTheLink", tube);
        set(lab, "iIsTube", pondrak::trueAtom);
        onFirst = onStage(get(get(first, "iD"), "iHitObj"));
        onSecond = onStage(get(get(second, "iD"), "iHitObj"));
    });
    view->mouseMove(int32_t(onFirst.first), int32_t(onFirst.second - 30));
    view->mouseDown(int32_t(onFirst.first), int32_t(onFirst.second - 30), 1);
    view->mouseUp(int32_t(onFirst.first), int32_t(onFirst.second - 30), 1);
    frames(1);
    inPlayer([&] {
        EXPECT_EQ(get(tube, "iDv1"), first);
        EXPECT_EQ(number(lab, "iDoLink"), 1);
        EXPECT_TRUE(stopperShown(first));
        grip = onStage(get(tube, "y2"));
    });
    view->mouseMove(int32_t(grip.first), int32_t(grip.second));
    view->mouseDown(int32_t(grip.first), int32_t(grip.second), 1);
    frames(1);
    for (double step = 0.25; step <= 1; step += 0.25) {
        view->mouseMove(int32_t(grip.first + (onSecond.first - grip.first) * step),
            int32_t(grip.second + (onSecond.second - 15 - grip.second) * step));
        frames(1);
        inPlayer([&] { call(tube, "iProg"); });
    }
    view->mouseUp(int32_t(onSecond.first), int32_t(onSecond.second - 15), 1);
    frames(1);
    inPlayer([&] {
        EXPECT_EQ(get(tube, "iDv2"), second);
        EXPECT_EQ(number(lab, "iDoLink"), 0);
        EXPECT_TRUE(linked(first, second));
        EXPECT_TRUE(stopperShown(second));
        EXPECT_NE(textOf(call(get(lab, "myReport"), "DoReport")).find("Test tube1"), std::string::npos);
    });
}

// A restored tube joins the vessels its entry names; one without a second name waits on its
// first. A closed test tube moves the end onto its stopper.
TEST_F(LabTools, ARestoredTubeLinksTheVesselsItNames)
{
    inPlayer([&] {
        setUpBench();
        struct Case {
            const char* what;
            const char* firstType;
            bool secondNamed, stopper;
        };
        const Case cases[] = {
            { "both named", "Beaker1", true, false },
            { "only the first named", "Beaker1", false, false },
            { "a closed test tube", "TT", true, true },
        };
        for (const Case& c : cases) {
            Atom first = vessel(c.firstType, 300, 500);
            Atom second = vessel("Beaker1", 650, 520);
            Atom tube = onBench("iTube", "cTube", "Tube", 400, 400);
            Atom glass = get(get(first, "iD"), "Device_1");
            if (c.stopper)
                set(get(glass, "Str"), "visible", pondrak::trueAtom);
            set(tube, "iDvNm1", get(first, "iName"));
            if (c.secondNamed)
                set(tube, "iDvNm2", get(second, "iName"));
            call(tube, "iLinkUp");
            call(tube, "iProg");
            EXPECT_EQ(get(tube, "iDv1"), first) << c.what;
            EXPECT_EQ(get(tube, "iDv2"), c.secondNamed ? second : pondrak::nullObjectAtom) << c.what;
            EXPECT_EQ(linked(first, second), c.secondNamed) << c.what;
            EXPECT_EQ(number(second, "iLidNum"), c.secondNamed ? 1 : 0) << c.what;
            EXPECT_EQ(flag(get(tube, "d2"), "visible"), !c.secondNamed) << c.what;
            auto mouth = mouthOf(tube, first);
            Atom art = get(first, "iD");
            double dx = c.stopper ? 114 * number(art, "scaleX") : 0, dy = c.stopper ? 25 * number(art, "scaleY") : 0;
            EXPECT_NEAR(number(get(tube, "d1"), "x"), mouth.first + dx, 0.05) << c.what;
            EXPECT_NEAR(number(get(tube, "d1"), "y"), mouth.second + dy, 0.05) << c.what;
            call(tube, "iDelete", { pondrak::trueAtom });
            EXPECT_EQ(number(first, "iLidNum"), 0) << c.what;
        }
    });
}

// However a linked tube goes, both vessels lose its stopper and both models the link between
// them, and other tubes of the same vessel keep theirs.
TEST_F(LabTools, DeletingATubeReleasesBothStoppers)
{
    struct Case {
        const char* how;
    };
    const Case cases[] = { { "close button" }, { "vessel leaves" }, { "deleted" }, { "cleared" } };
    for (const Case& c : cases) {
        std::string how = c.how;
        Atom first = pondrak::nullObjectAtom, second = pondrak::nullObjectAtom, third = pondrak::nullObjectAtom;
        Atom tube = pondrak::nullObjectAtom, other = pondrak::nullObjectAtom;
        std::pair<double, double> button;
        inPlayer([&] {
            if (pondrak::isNullOrUndefined(lab))
                setUpBench();
            first = vessel("Beaker1", 300, 500);
            second = vessel("Beaker1", 650, 520);
            third = vessel("Awl", 500, 700);
            tube = linkedTube(first, second);
            other = linkedTube(first, third);
            EXPECT_EQ(number(first, "iLidNum"), 2) << c.how;
            call(tube, "iProg");
            call(tube, "iProg");
            button = onStage(get(tube, "btnClose"));
            if (how == "vessel leaves") {
                set(second, "iLife", pondrak::falseAtom);
                call(tube, "iProg");
            } else if (how == "deleted") {
                call(tube, "iDelete", { pondrak::trueAtom });
            } else if (how == "cleared") {
                set(tube, "iIsExp", pondrak::trueAtom);
                call(lab, "iClear", { num(1) });
            }
        });
        if (how == "close button") {
            view->mouseMove(int32_t(button.first), int32_t(button.second));
            view->mouseDown(int32_t(button.first), int32_t(button.second), 1);
            view->mouseUp(int32_t(button.first), int32_t(button.second), 1);
            frames(1);
        }
        inPlayer([&] {
            EXPECT_FALSE(flag(tube, "iLife")) << c.how;
            EXPECT_EQ(get(tube, "parent"), pondrak::nullObjectAtom) << c.how;
            EXPECT_EQ(number(second, "iLidNum"), 0) << c.how;
            EXPECT_FALSE(stopperShown(second)) << c.how;
            EXPECT_FALSE(linked(first, second)) << c.how;
            EXPECT_FALSE(linked(second, first)) << c.how;
            // The first beaker keeps the other tube's stopper and link.
            EXPECT_EQ(number(first, "iLidNum"), 1) << c.how;
            EXPECT_TRUE(stopperShown(first)) << c.how;
            EXPECT_TRUE(linked(first, third)) << c.how;
            EXPECT_TRUE(linked(third, first)) << c.how;
            call(other, "iDelete", { pondrak::trueAtom });
            EXPECT_FALSE(stopperShown(first)) << c.how;
            EXPECT_FALSE(linked(first, third)) << c.how;
            // Deleting again changes nothing.
            call(tube, "iDelete", { pondrak::trueAtom });
            EXPECT_EQ(number(first, "iLidNum"), 0) << c.how;
        });
    }
}

// A waiting tube's free end let go away from any vessel goes back beside the first end; a
// touch elsewhere cancels the tube, leaving the models' links as they were.
TEST_F(LabTools, AWaitingTubeIsCancelledByATouchElsewhere)
{
    Atom first = pondrak::nullObjectAtom, second = pondrak::nullObjectAtom, tube = pondrak::nullObjectAtom;
    std::pair<double, double> grip;
    double restX = 0;
    inPlayer([&] {
        setUpBench();
        first = vessel("Beaker1", 300, 500);
        second = vessel("Beaker1", 650, 520);
        linkedTube(first, second);
        tube = startTube(first);
        restX = number(get(tube, "d2"), "x");
        grip = onStage(get(tube, "y2"));
    });
    view->mouseMove(int32_t(grip.first), int32_t(grip.second));
    view->mouseDown(int32_t(grip.first), int32_t(grip.second), 1);
    frames(1);
    view->mouseMove(900, 200);
    frames(1);
    inPlayer([&] { call(tube, "iProg"); });
    view->mouseUp(900, 200, 1);
    frames(1);
    inPlayer([&] {
        EXPECT_FALSE(flag(tube, "iLinking"));
        EXPECT_EQ(number(lab, "iDoLink"), 0);
        EXPECT_NEAR(number(get(tube, "d2"), "x"), restX, 0.05);
        EXPECT_TRUE(flag(tube, "iLife"));
    });
    view->mouseMove(900, 200);
    view->mouseDown(900, 200, 1);
    view->mouseUp(900, 200, 1);
    frames(1);
    inPlayer([&] {
        EXPECT_FALSE(flag(tube, "iLife"));
        EXPECT_EQ(number(first, "iLidNum"), 1);
        EXPECT_TRUE(linked(first, second));
        EXPECT_TRUE(linked(second, first));
    });
}

// The dropper takes up 5 mL of each liquid and dissolved substance below it and releases 5 mL
// of each it holds, never more than its source holds; what joins matter of its name takes the
// mass-weighted mean temperature.
TEST_F(LabTools, DropperTransfersAreBoundedAndMixByMass)
{
    struct Case {
        const char* what;
        double vesselWater, vesselTemp; // the test tube's water before
        double dropperWater, dropperTemp;  // the dropper's, before
        bool takeUp;
        double movedVolume; // millilitres that move (5 unless a source holds less)
    };
    const Case cases[] = {
        { "a take-up", 100, 25, 0, 0, true, 5 },
        { "a take-up of what little there is", 2, 25, 0, 0, true, 2 },
        { "a second take-up mixes", 100, 80, 5, 20, true, 5 },
        { "a release of cooler water", 100, 80, 5, 20, false, 5 },
        { "a release of warmer water", 100, 20, 5, 80, false, 5 },
        { "a release of what little it holds", 100, 20, 2, 80, false, 2 },
        { "a release of nothing", 100, 20, 0, 80, false, 0 },
    };
    for (const Case& c : cases) {
        inPlayer([&] {
            if (pondrak::isNullOrUndefined(lab))
                setUpBench();
            std::string key;
            Atom tubeModel = model("cDevice", "Dropper", key);
            Atom dropper = make("iDropper", { tubeModel, lab, str("i" + key) });
            call(pan, "addChild", { dropper });
            Atom below = vessel("TT", 400, 600);
            Atom water = fill(below, "H2O", 1, 25);
            double density = number(water, "cDensity");
            set(water, "cMass", num(c.vesselWater * density));
            set(water, "cTemp", num(c.vesselTemp));
            if (c.dropperWater > 0)
                fill(dropper, "H2O", c.dropperWater * density, c.dropperTemp);
            call(dropper, "iStart", { below });
            call(dropper, c.takeUp ? "iTrySuck" : "iTryLeak");
            double moved = c.movedVolume * density;
            Held inVessel = held(below, "H2O"), inDropper = held(dropper, "H2O");
            double vesselAfter = c.vesselWater * density + (c.takeUp ? -moved : moved);
            double dropperAfter = c.dropperWater * density + (c.takeUp ? moved : -moved);
            EXPECT_NEAR(inVessel.mass, vesselAfter, 1e-9) << c.what;
            EXPECT_NEAR(inDropper.mass, dropperAfter, 1e-9) << c.what;
            // The receiver's temperature: the mass-weighted mean of what it held and what came.
            double receivedBefore = c.takeUp ? c.dropperWater * density : c.vesselWater * density;
            double receivedTemp = c.takeUp ? c.dropperTemp : c.vesselTemp;
            double sentTemp = c.takeUp ? c.vesselTemp : c.dropperTemp;
            double mixed = moved == 0 ? receivedTemp
                                      : (receivedBefore * receivedTemp + moved * sentTemp) / (receivedBefore + moved);
            EXPECT_NEAR(c.takeUp ? inDropper.temp : inVessel.temp, receivedBefore == 0 ? sentTemp : mixed, 1e-9)
                << c.what;
            call(dropper, "iStop");
            EXPECT_EQ(get(dropper, "leakToObj"), pondrak::nullObjectAtom);
            call(below, "iDelete", { pondrak::falseAtom });
        });
    }
}

// Solids stay behind and a release over anything but a container moves nothing; the squeeze
// follows only the dropper tool's touch.
TEST_F(LabTools, DropperLeavesSolidsAndAnswersOnlyItsOwnTouch)
{
    inPlayer([&] {
        setUpBench();
        std::string key;
        Atom dropper = make("iDropper", { model("cDevice", "Dropper", key), lab, str("i" + key) });
        call(pan, "addChild", { dropper });
        set(dropper, "y", num(400));
        Atom below = vessel("TT", 400, 600);
        fill(below, "NaCl", 3, 25);
        call(dropper, "iStart", { below });
        call(dropper, "iTrySuck");
        EXPECT_EQ(held(dropper, "NaCl").mass, 0);
        EXPECT_EQ(held(below, "NaCl").mass, 3);

        fill(dropper, "H2O", 5, 25);
        Atom stand = onBench("iStructure", "cStructure", "SteelStand", 700, 650);
        call(dropper, "iStart", { stand });
        call(dropper, "iTryLeak");
        EXPECT_EQ(held(dropper, "H2O").mass, 5);

        set(pan, "iDRTID", num(3));
        struct Case {
            int id;
            double stageY;
            double frame;
        };
        const Case cases[] = {
            { 4, 380, 1 },   // another finger
            { 3, 400, 4 },
            { 3, 334, 12 },
        };
        Atom action = get(dropper, "iAction");
        for (const Case& c : cases) {
            Atom event = make("Object", {});
            set(event, "touchPointID", num(c.id));
            set(event, "stageY", num(c.stageY));
            call(dropper, "ActionMove", { event });
            EXPECT_EQ(number(action, "currentFrame"), c.frame) << c.id << " at " << c.stageY;
        }
    });
}

// A turn of the spoon scoops solids from the container under its tip, never more than there
// is, and pours a share of what it holds, never more than all of it; with nothing under the
// tip the share is spilled.
TEST_F(LabTools, SpoonScoopsAndPoursBoundedAmounts)
{
    struct Case {
        const char* what;
        double salt;          // the beaker's salt before
        double inSpoon;       // the spoon's salt before
        double step;          // the gesture's angle
        bool overBeaker;
        double beakerAfter, spoonAfter;
    };
    const Case cases[] = {
        { "a scoop", 3, 0, 15, true, 2.5, 0.5 },
        { "a scoop of what little there is", 0.2, 0, 15, true, 0, 0.2 },
        { "a pour of half", 0, 1, -15, true, 0.5, 0.5 },
        { "a pour of more than all", 0, 1, -45, true, 1, 0 },
        { "a spill", 0, 1, -15, false, 0, 0.5 },
        { "a scoop over nothing", 0, 0, 15, false, 0, 0 },
    };
    for (const Case& c : cases) {
        inPlayer([&] {
            if (pondrak::isNullOrUndefined(lab))
                setUpBench();
            Atom beaker = vessel("Beaker1", 400, 600);
            if (c.salt > 0)
                fill(beaker, "NaCl", c.salt, 25);
            Atom spoon = onBench("iSpoon", "cDevice", "Spoon", c.overBeaker ? 440 : 900, c.overBeaker ? 550 : 400);
            if (c.inSpoon > 0)
                fill(spoon, "NaCl", c.inSpoon, 25);
            // One step of the domain: the contents' totals the turn reads are counted there.
            call(domain, "cExist");
            Atom event = make("Object", {});
            set(event, "phase", str("update"));
            set(event, "rotation", num(c.step));
            call(spoon, "iRotate", { event });
            EXPECT_NEAR(held(beaker, "NaCl").mass, c.beakerAfter, 1e-9) << c.what;
            EXPECT_NEAR(held(spoon, "NaCl").mass, c.spoonAfter, 1e-9) << c.what;
            EXPECT_NEAR(number(get(spoon, "iD"), "rotation"), c.step > 0 ? 19.5 : c.step * 1.3 < -30 ? -30 : c.step * 1.3, 1e-6)
                << c.what;
            call(beaker, "iDelete", { pondrak::falseAtom });
            call(spoon, "iDelete", { pondrak::trueAtom });
        });
    }
}

// A spoon let go on the desk stays; let go anywhere else it leaves the bench with its model.
TEST_F(LabTools, SpoonLetGoOffTheDeskIsRemoved)
{
    inPlayer([&] {
        setUpBench();
        struct Case {
            double y;
            bool stays;
        };
        const Case cases[] = { { 600, true }, { 200, false } };
        for (const Case& c : cases) {
            Atom spoon = onBench("iSpoon", "cDevice", "Spoon", 500, c.y);
            Atom spoonModel = get(spoon, "cDv");
            call(spoon, "iStopDrag");
            EXPECT_EQ(flag(spoon, "iLife"), c.stays) << c.y;
            EXPECT_EQ(get(spoonModel, "cLife") == pondrak::trueAtom, c.stays) << c.y;
            EXPECT_EQ(get(spoon, "parent") != pondrak::nullObjectAtom, c.stays) << c.y;
        }
    });
}

} // namespace
} // namespace player::testing
