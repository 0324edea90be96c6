// Pouring from the shelf in the headless player: the pour dragger and the amount indicator made
// from their library symbols, a shelf bottle, a bench with real vessels, and the test program's
// stand-in controller, whose AddChem traces the target and the mass it is handed. The pointer
// is moved through the view as the launcher's input replay moves it.

#include "LabBench.h"

#include "app/CoreScript/model/ChemicalDatabase.h"
#include "app/Interface/model/PourAmount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace player::testing {
namespace {

using pondrak::falseAtom;
using pondrak::nullObjectAtom;
using pondrak::trueAtom;

class Pour : public LabBench {
protected:
    void SetUp() override
    {
        LabBench::SetUp();
        inPlayer([&] {
            build();
            Atom main = timeline()->toAtom();
            set(main, "myLab", lab);
            set(main, "myDb", database());
            amounts = make("iAms", {});
            set(pan, "Ams", amounts);
            call(pan, "addChild", { amounts });
            call(amounts, "iClose");
            dragger = make("iDragger", {});
            call(pan, "addChild", { dragger });
            set(pan, "iTap", falseAtom);
            set(pan, "isSnap", falseAtom);
            set(pan, "AddChem", definition("trace"));
        });
    }
    Atom database() { return get(domain, "cDbs"); }
    Atom main() { return timeline()->toAtom(); }

    // A shelf bottle of the substance at (100, 300), tinted 0x3366cc at 0.5 with pattern 2.
    Atom bottle(const char* cls, const std::string& key, double state)
    {
        Atom made = shelfBottle(cls, key, state, lab, pan, 2, key, std::string(cls) == "iElement4" ? num(0) : falseAtom);
        set(made, "x", num(100));
        set(made, "y", num(300));
        call(main(), "addChild", { made });
        return made;
    }
    // The controller's take-out: the dragger under the finger with the bottle, dragging.
    void takeOut(Atom element)
    {
        // The finger is down: it pressed the bottle on the shelf.
        view->mouseMove(900, 60);
        view->mouseDown(900, 60, 1);
        set(dragger, "x", num(100));
        set(dragger, "y", num(320));
        call(dragger, "iSet", { element, database() });
        set(pan, "iTap", trueAtom);
        call(dragger, "iDrag");
    }
    Atom vessel(const std::string& type, double x, double y)
    {
        Atom made = item("iDevice", type, x, y);
        call(made, "iProg");
        return made;
    }
    void pointer(double x, double y)
    {
        view->mouseMove(int32_t(x), int32_t(y));
        frames(1);
    }
    void release(double x, double y)
    {
        view->mouseUp(int32_t(x), int32_t(y), 1);
        frames(1);
    }
    Atom preview(Atom target) { return get(get(target, "iD"), "PreSub"); }
    std::string shown(const char* line, const char* field)
    {
        return textOf(get(get(get(get(amounts, "txtGroup"), line), field), "text"));
    }
    bool visible(Atom object) { return get(object, "visible") == trueAtom; }
    double lines(const std::string& text)
    {
        return double(std::count(platform.traceLines.begin(), platform.traceLines.end(), text));
    }
    // What the dragger computes for a finger at y over the target, from the plain model.
    lab::PourReading expected(Atom target, Atom element, double fingerY)
    {
        double height = number(get(get(target, "iD"), "Device_3"), "height");
        double capacity = number(get(target, "cDv"), "cVol");
        double amount = lab::preciseAmount(lab::pourSliderValue(lab::fingerRaise(number(target, "y"), fingerY), height));
        Atom name = get(element, "iNm");
        double density = core->atomToNumber(call(database(), "cLoad", { name, str("cDensity") }));
        double molarMass = core->atomToNumber(call(database(), "cLoad", { name, str("mm") }));
        return lab::pourReading(number(element, "iSt"), amount,
            { height, capacity, textOf(get(target, "iType")) == "Watch" }, density, molarMass);
    }

    Atom amounts { nullObjectAtom };
    Atom dragger { nullObjectAtom };
};

// The bubble follows the vessel's total volume to one decimal, each iMag keeps it for 91 frames.
TEST_F(Pour, TheIndicatorShowsTheVolumeFor91FramesAfterEachNews)
{
    Atom beaker = nullObjectAtom;
    inPlayer([&] {
        beaker = vessel("Beaker1", 400, 500);
        Atom contents = get(get(beaker, "cDv"), "cMt");
        add(domain, contents, "H2O", 12.25, 25, 1);
        call(contents, "cAddSubAll");
        call(domain, "cExist");
        call(amounts, "iSet", { beaker });
        call(amounts, "iStart", { num(2) });
        call(amounts, "iMag");
    });
    EXPECT_EQ(number(amounts, "x"), 400);
    EXPECT_EQ(number(amounts, "iN"), 2);
    EXPECT_EQ(number(amounts, "currentFrame"), 2);
    frames(1);
    inPlayer([&] {
        double volume = core->atomToNumber(call(get(get(beaker, "cDv"), "cMt"), "cGetTotalMVol"));
        EXPECT_GT(volume, 0);
        EXPECT_EQ(textOf(get(get(amounts, "txtAmount"), "text")), lab::numberText(lab::shownVolume(volume)));
        EXPECT_EQ(textOf(get(get(amounts, "txtAmount1"), "text")), "mL");
        EXPECT_EQ(number(amounts, "y"), number(beaker, "y") - number(beaker, "iHt"));
    });
    frames(89);
    EXPECT_TRUE(visible(amounts)) << "90 frames after iMag";
    // News restarts the count.
    inPlayer([&] { call(amounts, "iMag"); });
    frames(90);
    EXPECT_TRUE(visible(amounts));
    frames(1);
    EXPECT_FALSE(visible(amounts)) << "the 91st frame closes it";
    EXPECT_EQ(number(amounts, "iN"), 0);
    // Closed, it no longer updates.
    inPlayer([&] { set(get(amounts, "txtAmount"), "text", str("kept")); });
    frames(2);
    EXPECT_EQ(textOf(get(get(amounts, "txtAmount"), "text")), "kept");

    // iStart without iMag shows the look with whatever it had; iClose hides and resets iN.
    inPlayer([&] { call(amounts, "iStart", { num(1) }); });
    EXPECT_TRUE(visible(amounts));
    EXPECT_EQ(number(amounts, "currentFrame"), 1);
    EXPECT_EQ(number(amounts, "iN"), 1);
    inPlayer([&] { call(amounts, "iClose"); });
    EXPECT_FALSE(visible(amounts));
    EXPECT_EQ(number(amounts, "iN"), 0);
}

// iSet chooses the pose's segment and the look, writes the label and tints the sample.
TEST_F(Pour, EachStateHasItsSegmentLookAndLabel)
{
    struct Case {
        const char* cls;
        const char* key;
        double state;
        double frame;
        const char* look;     // null: none
        const char* labelIn;  // the label's field, a child path in the look
        const char* labelIn2;
    };
    const Case cases[] = {
        { "iElement1", "NaCl", 1, 2, "iInner1", "movText", "txtName" },
        { "iElement2", "H2O", 2, 17, "iInner2", "txtName", nullptr },
        { "iElement3", "O2", 3, 32, "iInner3", "txtName", nullptr },
        { "iElement1", "NaCl", 0, 47, nullptr, nullptr, nullptr },
    };
    for (const Case& c : cases) {
        inPlayer([&] {
            Atom element = bottle(c.cls, c.key, c.state);
            takeOut(element);
            EXPECT_EQ(number(dragger, "currentFrame"), c.frame) << c.key;
            EXPECT_TRUE(visible(dragger));
            EXPECT_FALSE(visible(element)) << "the shelf's bottle is in the dragger";
            EXPECT_EQ(get(dragger, "mouseEnabled"), falseAtom);
            if (c.look) {
                Atom look = get(dragger, c.look);
                EXPECT_EQ(number(look, "currentFrame"), c.state) << c.key;
                Atom sample = get(look, "PsCol");
                EXPECT_EQ(number(get(get(get(sample, "iColorPan"), "transform"), "colorTransform"), "color"), 0x3366cc) << c.key;
                EXPECT_EQ(number(sample, "alpha"), 0.5) << c.key;
                Atom field = get(look, c.labelIn);
                if (c.labelIn2)
                    field = get(field, c.labelIn2);
                std::string label = textOf(get(field, "text"));
                EXPECT_NE(label.find(c.key[0]), std::string::npos) << c.key << ": " << label;
            }
            call(dragger, "iStopDrag");
            EXPECT_FALSE(visible(dragger));
            EXPECT_TRUE(visible(element));
            EXPECT_EQ(get(pan, "iTap"), falseAtom);
            call(main(), "removeChild", { element });
        });
    }
}

// Over a beaker the dragger stands tilted beside it, the preview and the bubble open, and the
// finger's height sets the amount; the release pours the mass shown.
TEST_F(Pour, TheFingersHeightSetsTheAmountAndTheReleasePoursIt)
{
    struct Case {
        const char* cls;
        const char* key;
        double state;
        const char* vesselType;
    };
    const Case cases[] = {
        { "iElement2", "H2O", 2, "Beaker1" },
        { "iElement1", "NaCl", 1, "Beaker1" },
        { "iElement2", "H2O", 2, "Watch" },
        { "iElement1", "NaCl", 1, "Watch" },
    };
    for (const Case& c : cases) {
        Atom element = nullObjectAtom, beaker = nullObjectAtom;
        inPlayer([&] {
            beaker = vessel(c.vesselType, 400, 500);
            element = bottle(c.cls, c.key, c.state);
            takeOut(element);
        });
        pointer(400, 480);
        EXPECT_EQ(get(dragger, "iHasObj"), beaker) << c.key << " " << c.vesselType;
        EXPECT_EQ(number(dragger, "x"), 460);
        EXPECT_EQ(number(dragger, "y"), 430);
        EXPECT_TRUE(visible(preview(beaker)));
        EXPECT_EQ(number(preview(beaker), "currentFrame"), c.state + 1);
        EXPECT_TRUE(visible(amounts));
        EXPECT_EQ(number(amounts, "iN"), 1);
        frames(4);
        EXPECT_EQ(number(dragger, "currentFrame"), lab::pourSegmentStart(c.state) + lab::kPourWaitOffset)
            << "the tilt waits on its third frame";

        for (double fingerY : { 490.0, 460.0, 420.0, 380.0 }) {
            pointer(400, fingerY);
            lab::PourReading want {};
            inPlayer([&] { want = expected(beaker, element, fingerY); });
            std::string row = std::string(c.key) + " in " + c.vesselType + " at " + std::to_string(fingerY);
            EXPECT_EQ(shown("txt1", "txtAmount"), lab::numberText(want.amount)) << row;
            EXPECT_EQ(shown("txt1", "txtAmount1"), want.unit) << row;
            EXPECT_EQ(shown("txt2", "txtAmount2"), lab::numberText(want.moles)) << row;
            EXPECT_EQ(shown("txt2", "txtAmount3"), "mol") << row;
            EXPECT_EQ(number(amounts, "y"), fingerY) << row;
            Atom much = get(preview(beaker), "SubMuch");
            EXPECT_NEAR(number(get(much, "bac1"), "height"), want.previewHeight, 0.05) << row;
            EXPECT_NEAR(number(get(preview(beaker), "SubSurface"), "y"), -want.previewHeight, 0.05) << row;
            if (std::string(c.vesselType) == "Watch")
                EXPECT_EQ(shown("txt1", "txtAmount"), c.state == 2 ? "0.5" : lab::numberText(want.amount)) << row;
        }
        lab::PourReading last {};
        inPlayer([&] { last = expected(beaker, element, 380); });
        platform.traceLines.clear();
        release(400, 380);
        EXPECT_EQ(lines("[object iDevice] " + lab::numberText(last.mass)), 1) << c.key << " " << c.vesselType;
        EXPECT_EQ(get(pan, "iTap"), falseAtom);
        EXPECT_TRUE(visible(element));
        EXPECT_FALSE(visible(preview(beaker)));
        EXPECT_FALSE(visible(amounts));
        Atom stream = get(dragger, c.state == 2 ? "Fluid" : "Powder");
        EXPECT_TRUE(visible(stream));
        EXPECT_NEAR(number(stream, "alpha"), c.state == 2 ? 0.3 : 0.5, 0.01); // kept in 256ths
        EXPECT_EQ(number(get(get(stream, "transform"), "colorTransform"), "color"), 0x3366cc);
        EXPECT_TRUE(visible(dragger)) << "the pour plays";
        frames(12);
        EXPECT_FALSE(visible(dragger)) << "the segment ends hidden";
        EXPECT_EQ(number(dragger, "currentFrame"), lab::pourSegmentStart(c.state) + lab::kPourEndOffset);
        inPlayer([&] {
            call(main(), "removeChild", { element });
            call(beaker, "iDelete");
        });
    }
}

// Releasing away from any vessel pours nothing; moving from one vessel to another closes the
// first one's preview; leaving a vessel lets the dragger follow the finger again.
TEST_F(Pour, LeavingAndChangingTargets)
{
    Atom first = nullObjectAtom, second = nullObjectAtom, element = nullObjectAtom;
    inPlayer([&] {
        first = vessel("Beaker1", 300, 500);
        second = vessel("Beaker1", 700, 500);
        element = bottle("iElement2", "H2O", 2);
        takeOut(element);
    });
    pointer(300, 480);
    EXPECT_EQ(get(dragger, "iHasObj"), first);
    pointer(700, 480);
    EXPECT_EQ(get(dragger, "iHasObj"), second);
    EXPECT_FALSE(visible(preview(first)));
    EXPECT_TRUE(visible(preview(second)));
    EXPECT_TRUE(visible(amounts));
    EXPECT_EQ(number(amounts, "x"), 700);
    pointer(520, 200);
    EXPECT_EQ(get(dragger, "iHasObj"), nullObjectAtom);
    EXPECT_FALSE(visible(preview(second)));
    EXPECT_FALSE(visible(amounts));
    EXPECT_EQ(number(dragger, "currentFrame"), lab::pourSegmentStart(2)) << "upright again";
    platform.traceLines.clear();
    release(520, 200);
    EXPECT_TRUE(std::none_of(platform.traceLines.begin(), platform.traceLines.end(),
        [](const std::string& line) { return line.rfind("[object iDevice]", 0) == 0; }))
        << "nothing is poured off a vessel";
    EXPECT_FALSE(visible(dragger));
    EXPECT_TRUE(visible(element));
    EXPECT_EQ(get(pan, "iTap"), falseAtom);
    // Without the controller's tap mode the dragger does not move into a pose.
    pointer(300, 480);
    EXPECT_EQ(get(dragger, "iHasObj"), nullObjectAtom);
}

// Snap mode: moves recompute the amount through tdo only; snap switched off mid-pose drops the
// target where the dragger stands. A zoomed vessel keeps the last height.
TEST_F(Pour, SnapModeAndZoom)
{
    Atom beaker = nullObjectAtom, element = nullObjectAtom;
    inPlayer([&] {
        beaker = vessel("Beaker1", 400, 500);
        element = bottle("iElement2", "H2O", 2);
        takeOut(element);
        set(pan, "isSnap", trueAtom);
    });
    pointer(400, 480);
    EXPECT_EQ(get(dragger, "iHasObj"), beaker);
    EXPECT_EQ(get(dragger, "iHasSnap"), falseAtom) << "the pose itself is iGo's";
    pointer(400, 440);
    EXPECT_EQ(get(dragger, "iHasSnap"), trueAtom);
    EXPECT_EQ(number(dragger, "iHt"), 75);
    inPlayer([&] { set(pan, "isSnap", falseAtom); });
    pointer(400, 430);
    EXPECT_EQ(get(dragger, "iHasObj"), nullObjectAtom) << "dropped without moving";
    EXPECT_EQ(number(dragger, "x"), 460);
    EXPECT_EQ(get(dragger, "iHasSnap"), falseAtom);

    // Back over the vessel: the first move poses, the next reads the height.
    pointer(400, 461);
    EXPECT_EQ(get(dragger, "iHasObj"), beaker);
    pointer(400, 460);
    EXPECT_EQ(number(dragger, "iHt"), 55);
    inPlayer([&] { set(beaker, "iZoomed", trueAtom); });
    pointer(400, 420);
    EXPECT_EQ(number(dragger, "iHt"), 55) << "a zoomed vessel keeps the last height";
    inPlayer([&] { call(dragger, "iSetAms"); });
    EXPECT_EQ(number(amounts, "y"), 420);
    inPlayer([&] { set(beaker, "iZoomed", falseAtom); });
    release(400, 420);
}

} // namespace
} // namespace player::testing
