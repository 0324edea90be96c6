// The hand-held instruments in the headless player: the controller (made without its start-up,
// its closing of the create menu counted) with the library's instrument clips and its dropper,
// over a real bench and world; fingers injected as the launcher's input replay gives them, each
// with its own touch id. A finger takes an instrument up by pressing its pad.

#include "LabBench.h"

#include "player/input/TouchDispatcher.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>

namespace player::testing {
// Named, so that its helpers stay apart from those of the other test files batched with it.
namespace instrument_tests {

using pondrak::falseAtom;
using pondrak::nullObjectAtom;
using pondrak::trueAtom;

struct Point {
    double x, y;
};

// The pads, one per instrument, along the top of the stage, and the two beakers on the bench.
struct Pad {
    const char* start;
    Point at;
};
constexpr Pad kFreezerPad { "d_frz", { 100, 40 } };
constexpr Pad kIgniterPad { "d_ign", { 200, 40 } };
constexpr Pad kPhPad { "d_ph", { 300, 40 } };
constexpr Pad kThermometerPad { "d_dt", { 400, 40 } };
constexpr Pad kRodPad { "d_gr", { 500, 40 } };
constexpr Pad kDropperPad { "d_dr", { 600, 40 } };
constexpr Point kLeftBeaker { 300, 600 };
constexpr Point kRightBeaker { 700, 600 };
constexpr Point kDesk { 500, 300 };

constexpr uint32_t kFirstFinger = 1, kSecondFinger = 2, kStranger = 3;

class Instruments : public LabBench {
protected:
    const char* movieName() const override { return "lab_tools"; }
    void SetUp() override
    {
        LabBench::SetUp();
        inPlayer([&] {
            domain = labWithData();
            Atom main = timeline()->toAtom();
            lab = make("iLab", { domain });
            call(main, "addChild", { lab });
            set(main, "myLab", lab);
            set(main, "myDomain", domain);
            pan = bareController("lab.test.ToolPan");
            set(pan, "name", str("pPan"));
            // The document's member the effect clips of the instruments find the controller by.
            set(main, "pPan", pan);
            set(pan, "iStage", main);
            set(pan, "num", num(0));
            set(pan, "iRolling", construct("Object", {}));
            // The corner panel's refresh button, which the bench shows while it holds items.
            Atom corner = construct("lab.test.ToolPad", {});
            set(corner, "pRefresh", construct("lab.test.ToolPad", {}));
            set(pan, "bset", corner);
            for (auto [field, cls] : { std::pair { "iFlm", "iFlame" }, std::pair { "iFrz", "iFreeze" },
                     std::pair { "iGr", "iGlassRod" }, std::pair { "iDt", "iDTMeter" } }) {
                Atom clip = make(cls, {});
                set(pan, field, clip);
                call(pan, "addChild", { clip });
            }
            set(get(pan, "iGr"), "visible", falseAtom);
            set(get(pan, "iDt"), "visible", falseAtom);
            Atom panel = make("ipHPanel", {});
            call(panel, "stop");
            set(pan, "ipH", panel);
            Atom menu = construct("lab.test.ToolMenu", {});
            call(menu, "gotoAndStop", { num(5) });
            set(pan, "iMenu", menu);
            call(pan, "addChild", { menu });
            call(main, "addChild", { pan });
            call(pan, "pCreateDropper");
            for (const Pad* pad : { &kFreezerPad, &kIgniterPad, &kPhPad, &kThermometerPad, &kRodPad, &kDropperPad }) {
                Atom made = construct("lab.test.ToolPad", {});
                set(made, "x", num(pad->at.x));
                set(made, "y", num(pad->at.y));
                call(made, "addEventListener", { str("touchBegin"), get(pan, pad->start) });
                call(main, "addChild", { made });
            }
            set(definition("glimt.ui.Multitouch"), "inputMode", str("touchPoint"));
            left = item("iDevice", "Beaker1", kLeftBeaker.x, kLeftBeaker.y);
            right = item("iDevice", "Beaker1", kRightBeaker.x, kRightBeaker.y);
        });
    }
    void TearDown() override
    {
        // FIXME: the freezer's frost dot, made when the freezer's clip enters its spraying frame,
        // runs its first frames' scripts as it is made, before it is on the display list; from a
        // random start of 10 or more it looks the controller up through a null root and traces
        // the null-reference error. The dot finds the freezer on its next loop.
        const std::string dotBeforeItsParent = "TypeError: Error #1009: Cannot access a property or method of a null object reference.";
        for (const std::string& line : platform.traceLines)
            if (line.find("Error") != std::string::npos && line != dotBeforeItsParent)
                ADD_FAILURE() << line;
        LabBench::TearDown();
    }

    void touch(uint32_t finger, uint8_t phase, Point p)
    {
        input::TouchEventData data;
        data.timestamp = uint64_t(m_now);
        data.touchPointID = finger;
        data.isPrimaryTouchPoint = finger == kFirstFinger;
        data.x = float(p.x);
        data.y = float(p.y);
        data.phase = phase;
        view->touch(data);
    }
    void begin(uint32_t finger, const Pad& pad) { touch(finger, input::kTouchBegin, pad.at); }
    void move(uint32_t finger, Point p) { touch(finger, input::kTouchMove, p); }
    void end(uint32_t finger, Point p) { touch(finger, input::kTouchEnd, p); }

    // A point inside a beaker's glass, and the lowest point of its glass the bench finds at the
    // beaker's x.
    Point inside(Point beaker) { return { beaker.x, beaker.y - 40 }; }
    double glassBottom(Point beaker)
    {
        double last = -1;
        for (double y = beaker.y - 200; y <= beaker.y + 60; y += 1) {
            Atom hit = call(lab, "iHitToolPointHeat", { num(beaker.x), num(y) });
            if (!pondrak::isNullOrUndefined(hit))
                last = y;
        }
        return last;
    }

    double frameOf(Atom clip) { return number(clip, "currentFrame"); }
    Atom clip(const char* field) { return get(pan, field); }
    bool markShown(const char* mark) { return flag(get(clip("iMenu"), mark), "visible"); }
    bool listens(Atom target, const char* type) { return call(target, "hasEventListener", { str(type) }) == trueAtom; }
    Atom stage() { return get(pan, "stage"); }
    int reportLines(const std::string& word)
    {
        std::string text = reportText();
        int count = 0;
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
            ++count;
        return count;
    }

    // The bench's freezer and flame sounds replaced by ones whose plays give channels, so that
    // the streams' transforms can be read.
    void channelSounds()
    {
        Atom sounds = get(lab, "mSd");
        for (const char* key : { "inmFreeze", "inmFlame" })
            set(sounds, key, construct("lab.test.ToolSound", {}));
    }
    Atom streamTransform(const char* field) { return get(get(pan, field), "soundTransform"); }
    // Water in a beaker's contents, at 25 degrees, settled into its stack by one step of the world.
    void pourWater(const char* group)
    {
        add(domain, entry(get(domain, "cBox"), group), "H2O", 50, 25, 1);
        call(domain, "cExist");
    }
    bool mixing(Atom beaker) { return flag(get(get(beaker, "cDv"), "cMt"), "cIsMix"); }

    Atom left { nullObjectAtom };
    Atom right { nullObjectAtom };
};

TEST_F(Instruments, FreezerAndIgniterAreHiddenUntilTakenUp)
{
    inPlayer([&] {
        EXPECT_EQ(frameOf(clip("iFlm")), 1);
        EXPECT_EQ(frameOf(clip("iFrz")), 1);
        // Nothing is drawn on the idle frame: the clips have no children there.
        EXPECT_EQ(number(clip("iFlm"), "numChildren"), 0);
        EXPECT_EQ(number(clip("iFrz"), "numChildren"), 0);
        begin(kFirstFinger, kFreezerPad);
        EXPECT_EQ(frameOf(clip("iFrz")), 2);
        EXPECT_GT(number(clip("iFrz"), "numChildren"), 0);
        EXPECT_TRUE(markShown("mFrz"));
        EXPECT_EQ(number(pan, "closes"), 1);
        end(kFirstFinger, kFreezerPad.at);
        EXPECT_EQ(frameOf(clip("iFrz")), 1);
        EXPECT_FALSE(markShown("mFrz"));
    });
}

// Two fingers hold the freezer and the igniter at once; a third touch that owns neither moves and
// ends without changing anything, and each instrument ends only with its own finger.
TEST_F(Instruments, TwoFingersHoldTwoInstrumentsAndOtherTouchesChangeNothing)
{
    inPlayer([&] {
        begin(kFirstFinger, kFreezerPad);
        begin(kSecondFinger, kIgniterPad);
        EXPECT_EQ(number(pan, "iFRZTID"), kFirstFinger);
        EXPECT_EQ(number(pan, "iIGNTID"), kSecondFinger);
        // The bench knows one of the two at a time; both uses go on.
        EXPECT_TRUE(flag(lab, "iIgn"));
        EXPECT_EQ(frameOf(clip("iFrz")), 2);
        EXPECT_EQ(frameOf(clip("iFlm")), 2);

        move(kFirstFinger, { 0, 300 });
        move(kSecondFinger, { 1024, 320 });
        EXPECT_EQ(number(pan, "iFrzTX"), 0);
        EXPECT_EQ(number(pan, "iIgnTX"), 1024);

        move(kStranger, { 512, 500 });
        end(kStranger, { 512, 500 });
        EXPECT_EQ(number(pan, "iFrzTX"), 0);
        EXPECT_EQ(number(pan, "iFrzTY"), 300);
        EXPECT_EQ(number(pan, "iIgnTX"), 1024);
        EXPECT_EQ(number(pan, "iIgnTY"), 320);
        EXPECT_EQ(number(pan, "iFRZTID"), kFirstFinger);
        EXPECT_EQ(number(pan, "iIGNTID"), kSecondFinger);
        EXPECT_TRUE(flag(lab, "iIgn"));

        end(kSecondFinger, { 1024, 320 });
        EXPECT_FALSE(flag(lab, "iIgn"));
        EXPECT_EQ(frameOf(clip("iFlm")), 1);
        EXPECT_EQ(number(pan, "iIGNTID"), 0);
        EXPECT_EQ(number(pan, "iFRZTID"), kFirstFinger);
        EXPECT_EQ(frameOf(clip("iFrz")), 2);
        EXPECT_TRUE(listens(stage(), "touchMove"));
        end(kFirstFinger, { 0, 300 });
        EXPECT_FALSE(flag(lab, "iFrz"));
        EXPECT_FALSE(listens(stage(), "touchMove"));
        EXPECT_FALSE(listens(stage(), "touchEnd"));
        EXPECT_FALSE(listens(pan, "enterFrame"));
    });
}

// Each row: an instrument, its touch field and its flag on the bench. A touch that does not own
// it moves and ends over a beaker without changing anything; its own touch's end releases it.
TEST_F(Instruments, OnlyTheOwningTouchMovesOrReleasesAnInstrument)
{
    struct Case {
        const Pad* pad;
        const char* touchField;
        const char* benchFlag;
    };
    const Case cases[] = {
        { &kFreezerPad, "iFRZTID", "iFrz" },
        { &kIgniterPad, "iIGNTID", "iIgn" },
        { &kPhPad, "iPHTID", "ipH" },
        { &kThermometerPad, "iDTTID", "iDt" },
        { &kRodPad, "iGRTID", "iGr" },
        { &kDropperPad, "iDRTID", "iDr" },
    };
    inPlayer([&] {
        for (const Case& c : cases) {
            begin(kFirstFinger, *c.pad);
            move(kFirstFinger, kDesk);
            std::string reportBefore = reportText();
            move(kStranger, inside(kLeftBeaker));
            end(kStranger, inside(kLeftBeaker));
            frames(1);
            EXPECT_EQ(number(pan, c.touchField), kFirstFinger) << c.pad->start;
            EXPECT_TRUE(flag(lab, c.benchFlag)) << c.pad->start;
            EXPECT_TRUE(listens(stage(), "touchEnd")) << c.pad->start;
            EXPECT_EQ(reportText(), reportBefore) << c.pad->start;
            for (const char* contact : { "iFrzing", "iIgning", "iPhing", "iDting", "iGring", "iDring" })
                EXPECT_FALSE(flag(pan, contact)) << c.pad->start << " " << contact;
            end(kFirstFinger, kDesk);
            EXPECT_EQ(number(pan, c.touchField), 0) << c.pad->start;
            EXPECT_FALSE(flag(lab, c.benchFlag)) << c.pad->start;
            EXPECT_FALSE(listens(stage(), "touchEnd")) << c.pad->start;
            EXPECT_FALSE(listens(pan, "enterFrame")) << c.pad->start;
        }
    });
}

// Each row: the finger's x and the pan of the freezer's and the flame's sound.
TEST_F(Instruments, FreezerAndIgniterSoundsPanWithTheFinger)
{
    struct Case {
        double x, pan;
    };
    const Case cases[] = { { 0, -1 }, { 512, 0 }, { 1024, 1 } };
    inPlayer([&] {
        channelSounds();
        begin(kFirstFinger, kFreezerPad);
        begin(kSecondFinger, kIgniterPad);
        for (const Case& c : cases) {
            move(kFirstFinger, { c.x, 300 });
            move(kSecondFinger, { c.x, 320 });
            // The mixer keeps a pan as its two channels' volumes: it reads back a little inside
            // the ends.
            EXPECT_NEAR(number(streamTransform("mFreezeStream"), "pan"), c.pan, 0.015) << c.x;
            EXPECT_NEAR(number(streamTransform("mFlameStream"), "pan"), c.pan, 0.015) << c.x;
        }
        EXPECT_DOUBLE_EQ(number(streamTransform("mFreezeStream"), "volume"), 1);
        EXPECT_NEAR(number(streamTransform("mFlameStream"), "volume"), 0.6, 1e-9);
        end(kFirstFinger, { 0, 300 });
        end(kSecondFinger, { 0, 320 });
    });
}

// The panel opens to frame 7, measures over a beaker of water and reads it at frame 20: pH 7's
// colour on the bar and both pointers at -62.1, the pointers fading in a tenth a frame; over a
// dry beaker it shows the error frame and goes back to 7 when it leaves; one step for the whole
// contact, however many beakers it passes straight over.
TEST_F(Instruments, PhPanelReadsTheBeakerUnderIt)
{
    inPlayer([&] {
        pourWater("g1");
        Atom panel = clip("ipH");
        begin(kFirstFinger, kPhPad);
        frames(8);
        EXPECT_EQ(frameOf(panel), 7);
        move(kFirstFinger, inside(kLeftBeaker));
        frames(14);
        EXPECT_EQ(frameOf(panel), 20);
        frames(1);
        EXPECT_EQ(reportLines("Test the pH value"), 1);
        Atom colour = get(get(get(panel, "movColor"), "transform"), "colorTransform");
        EXPECT_EQ(uint32_t(number(colour, "color")), 0xCAE700u);
        EXPECT_NEAR(number(get(panel, "movPointer"), "x"), -62.1, 0.05);
        EXPECT_NEAR(number(get(panel, "movPointer2"), "x"), -62.1, 0.05);
        double faded = number(get(panel, "movPointer"), "alpha");
        EXPECT_GT(faded, 0);
        frames(1);
        EXPECT_NEAR(number(get(panel, "movPointer"), "alpha"), faded + 0.1, 0.01);
        frames(10);
        EXPECT_GE(number(get(panel, "movPointer"), "alpha"), 0.8 - 0.01);
        EXPECT_LT(number(get(panel, "movPointer"), "alpha"), 0.9 + 0.01);

        move(kFirstFinger, inside(kRightBeaker));
        frames(1);
        EXPECT_EQ(number(panel, "currentFrame"), 20);
        EXPECT_EQ(reportLines("Test the pH value"), 1);
        move(kFirstFinger, kDesk);
        frames(1);
        EXPECT_EQ(frameOf(panel), 7);
        move(kFirstFinger, inside(kRightBeaker));
        frames(1);
        EXPECT_EQ(textOf(get(panel, "currentLabel")), "error");
        EXPECT_EQ(reportLines("Test the pH value"), 2);
        move(kFirstFinger, kDesk);
        frames(1);
        EXPECT_EQ(frameOf(panel), 7);
        end(kFirstFinger, kDesk);
        EXPECT_EQ(frameOf(panel), 1);
        EXPECT_EQ(number(panel, "x"), 0);
        EXPECT_FALSE(listens(pan, "enterFrame"));
    });
}

// The thermometer shows its reading only over a beaker, refreshed every frame.
TEST_F(Instruments, ThermometerShowsTheTemperatureOverABeaker)
{
    inPlayer([&] {
        pourWater("g1");
        Atom meter = clip("iDt");
        begin(kSecondFinger, kThermometerPad);
        EXPECT_TRUE(flag(meter, "visible"));
        EXPECT_TRUE(flag(lab, "iDt"));
        EXPECT_TRUE(markShown("mDt"));
        frames(1);
        EXPECT_FALSE(flag(get(meter, "Value"), "visible"));
        move(kSecondFinger, inside(kLeftBeaker));
        frames(2);
        EXPECT_TRUE(flag(get(meter, "Value"), "visible"));
        // The reading to a tenth of a degree, as the vessel's temperature rounds halves up.
        double temperature = core->atomToNumber(call(left, "iGetTemp"));
        EXPECT_EQ(textOf(get(get(get(meter, "Value"), "txtVal"), "text")), textOf(num(std::floor(temperature * 10 + 0.5) / 10)));
        EXPECT_EQ(reportLines("Test the temperature"), 1);
        move(kSecondFinger, kDesk);
        frames(1);
        EXPECT_FALSE(flag(get(meter, "Value"), "visible"));
        end(kSecondFinger, kDesk);
        EXPECT_FALSE(flag(meter, "visible"));
        EXPECT_FALSE(flag(lab, "iDt"));
        EXPECT_FALSE(markShown("mDt"));
    });
}

// A freezer held over a beaker for several frames cools it every frame and records one step;
// leaving and coming back is a new contact.
TEST_F(Instruments, OneReportStepPerContact)
{
    inPlayer([&] {
        begin(kFirstFinger, kFreezerPad);
        move(kFirstFinger, inside(kLeftBeaker));
        frames(3);
        EXPECT_EQ(reportLines("Freeze"), 1);
        EXPECT_TRUE(flag(pan, "iFrzing"));
        EXPECT_EQ(get(pan, "FrzObj"), left);
        // Straight onto the other beaker: still one contact.
        move(kFirstFinger, inside(kRightBeaker));
        frames(2);
        EXPECT_EQ(reportLines("Freeze"), 1);
        EXPECT_EQ(get(pan, "FrzObj"), right);
        move(kFirstFinger, kDesk);
        frames(1);
        EXPECT_FALSE(flag(pan, "iFrzing"));
        move(kFirstFinger, inside(kLeftBeaker));
        frames(1);
        EXPECT_EQ(reportLines("Freeze"), 2);
        end(kFirstFinger, inside(kLeftBeaker));
    });
}

// The flame burns 20 above the finger: a finger just below the glass lights the beaker.
TEST_F(Instruments, IgniterHitsTwentyAboveTheFinger)
{
    inPlayer([&] {
        double bottom = glassBottom(kLeftBeaker);
        ASSERT_GT(bottom, 0);
        Point below { kLeftBeaker.x, bottom + 10 };
        EXPECT_TRUE(pondrak::isNullOrUndefined(call(lab, "iHitToolPointHeat", { num(below.x), num(below.y) })));
        begin(kSecondFinger, kIgniterPad);
        move(kSecondFinger, below);
        frames(1);
        EXPECT_EQ(get(pan, "IgnObj"), left);
        EXPECT_EQ(reportLines("Burn"), 1);
        move(kSecondFinger, { kLeftBeaker.x, bottom + 25 });
        frames(1);
        EXPECT_FALSE(flag(pan, "iIgning"));
        end(kSecondFinger, kDesk);
    });
}

// The vessel's reports: the flame out leaves the clip on frame 3 with the use going on, leaving
// the vessel lights it again; a blast shows frame 4 only while lit.
TEST_F(Instruments, FlameOutAndBlastFromTheVessel)
{
    inPlayer([&] {
        begin(kSecondFinger, kIgniterPad);
        call(pan, "iStopIgn");
        EXPECT_EQ(frameOf(clip("iFlm")), 3);
        EXPECT_FALSE(flag(lab, "iIgn"));
        EXPECT_FALSE(markShown("mIgn"));
        EXPECT_TRUE(listens(stage(), "touchEnd"));
        EXPECT_EQ(number(pan, "iIGNTID"), kSecondFinger);
        call(pan, "iBlastIgn");
        EXPECT_EQ(frameOf(clip("iFlm")), 3);
        move(kSecondFinger, inside(kLeftBeaker));
        frames(1);
        set(left, "iBlasted", trueAtom);
        move(kSecondFinger, kDesk);
        frames(1);
        EXPECT_EQ(frameOf(clip("iFlm")), 2);
        EXPECT_FALSE(flag(left, "iBlasted"));
        call(pan, "iBlastIgn");
        EXPECT_EQ(frameOf(clip("iFlm")), 4);
        end(kSecondFinger, kDesk);
        EXPECT_EQ(frameOf(clip("iFlm")), 1);
        EXPECT_FALSE(listens(stage(), "touchEnd"));
    });
}

// Releasing the pH panel leaves an igniter held by another finger lit.
TEST_F(Instruments, ReleasingThePhPanelLeavesTheIgniterAlone)
{
    inPlayer([&] {
        begin(kSecondFinger, kIgniterPad);
        begin(kFirstFinger, kPhPad);
        EXPECT_EQ(call(pan, "contains", { clip("ipH") }), trueAtom);
        EXPECT_TRUE(markShown("mPh"));
        end(kFirstFinger, kPhPad.at);
        EXPECT_EQ(frameOf(clip("iFlm")), 2);
        EXPECT_TRUE(flag(lab, "iIgn"));
        EXPECT_EQ(frameOf(clip("ipH")), 1);
        EXPECT_EQ(call(pan, "contains", { clip("ipH") }), falseAtom);
        EXPECT_FALSE(flag(lab, "ipH"));
        end(kSecondFinger, kDesk);
    });
}

// The rod parks 150 above the beaker, leans a quarter of the finger's distance from the beaker's
// x, records one step, and goes back to the finger straight when it leaves.
TEST_F(Instruments, RodParksLeansAndIsGivenBack)
{
    inPlayer([&] {
        begin(kFirstFinger, kRodPad);
        Atom rod = clip("iGr");
        EXPECT_TRUE(flag(rod, "visible"));
        Point over { kLeftBeaker.x + 40, kLeftBeaker.y - 90 };
        move(kFirstFinger, over);
        EXPECT_EQ(reportLines("Mix the substances"), 1);
        EXPECT_TRUE(flag(pan, "iGring"));
        EXPECT_EQ(number(rod, "y"), kLeftBeaker.y - 150);
        EXPECT_NEAR(number(get(rod, "Rod"), "rotation"), 10, 0.05);
        EXPECT_NEAR(number(get(rod, "GrShadow"), "rotation"), -10, 0.05);
        EXPECT_TRUE(flag(get(rod, "Rotation"), "visible"));
        EXPECT_FALSE(mixing(left));
        // Each move compares the angle the move before it left with the one kept at the last
        // change: mixing follows the changes one move behind.
        move(kFirstFinger, { kLeftBeaker.x - 40, kLeftBeaker.y - 90 });
        EXPECT_EQ(reportLines("Mix the substances"), 1);
        EXPECT_NEAR(number(get(rod, "Rod"), "rotation"), -10, 0.05);
        EXPECT_TRUE(mixing(left));
        move(kFirstFinger, { kLeftBeaker.x - 40, kLeftBeaker.y - 90 });
        EXPECT_TRUE(mixing(left));
        move(kFirstFinger, { kLeftBeaker.x - 40, kLeftBeaker.y - 90 });
        EXPECT_FALSE(mixing(left));
        move(kFirstFinger, { kLeftBeaker.x + 20, kLeftBeaker.y - 90 });
        move(kFirstFinger, { kLeftBeaker.x + 20, kLeftBeaker.y - 90 });
        EXPECT_TRUE(mixing(left));
        move(kFirstFinger, kDesk);
        EXPECT_FALSE(flag(pan, "iGring"));
        EXPECT_FALSE(mixing(left));
        EXPECT_EQ(number(get(rod, "Rod"), "rotation"), 0);
        EXPECT_FALSE(flag(get(rod, "Rotation"), "visible"));
        end(kFirstFinger, kDesk);
        EXPECT_FALSE(flag(rod, "visible"));
        EXPECT_FALSE(listens(stage(), "touchMove"));
    });
}

// The dropper: hidden until the first move, parked 40 right of and 150 above the beaker, given
// back 100 below the finger when empty; its release clears its contact, so the next use parks on
// the first beaker it meets; an explosion's forced release ends it for its own touch.
TEST_F(Instruments, DropperParksAndItsReleasesClearTheContact)
{
    inPlayer([&] {
        Atom dropper = clip("iDr");
        begin(kFirstFinger, kDropperPad);
        EXPECT_FALSE(flag(dropper, "visible"));
        EXPECT_TRUE(flag(lab, "iDr"));
        move(kFirstFinger, { kLeftBeaker.x, kLeftBeaker.y - 140 });
        EXPECT_TRUE(flag(dropper, "visible"));
        EXPECT_TRUE(flag(pan, "iDring"));
        EXPECT_EQ(number(dropper, "x"), kLeftBeaker.x + 40);
        EXPECT_EQ(number(dropper, "y"), kLeftBeaker.y - 150);
        move(kFirstFinger, kDesk);
        EXPECT_FALSE(flag(pan, "iDring"));
        EXPECT_EQ(number(dropper, "x"), kDesk.x - 22);
        EXPECT_EQ(number(dropper, "y"), kDesk.y + 100);
        EXPECT_FALSE(flag(get(dropper, "iAction"), "visible"));
        move(kFirstFinger, { kLeftBeaker.x, kLeftBeaker.y - 140 });
        EXPECT_TRUE(flag(pan, "iDring"));
        // Holding a take-up it hangs lower, its liquid shown.
        set(dropper, "isSucked", trueAtom);
        move(kFirstFinger, kDesk);
        EXPECT_EQ(number(dropper, "y"), kDesk.y + 190);
        EXPECT_EQ(frameOf(get(dropper, "iAction")), 17);
        EXPECT_TRUE(flag(get(dropper, "iAction"), "visible"));
        set(dropper, "isSucked", falseAtom);
        move(kFirstFinger, { kLeftBeaker.x, kLeftBeaker.y - 140 });
        EXPECT_TRUE(flag(pan, "iDring"));
        end(kFirstFinger, { kLeftBeaker.x, kLeftBeaker.y - 140 });
        EXPECT_FALSE(flag(pan, "iDring"));
        EXPECT_FALSE(flag(dropper, "visible"));
        EXPECT_FALSE(flag(lab, "iDr"));

        begin(kSecondFinger, kDropperPad);
        move(kSecondFinger, { kRightBeaker.x, kRightBeaker.y - 140 });
        EXPECT_TRUE(flag(pan, "iDring"));
        EXPECT_EQ(number(dropper, "x"), kRightBeaker.x + 40);
        // An explosion on the bench lets the dropper go.
        call(pan, "iStopByExp");
        EXPECT_EQ(number(pan, "iDRTID"), 0);
        EXPECT_FALSE(flag(pan, "iDring"));
        EXPECT_FALSE(flag(dropper, "visible"));
        EXPECT_FALSE(flag(lab, "iDr"));
        EXPECT_FALSE(listens(stage(), "touchMove"));
        EXPECT_FALSE(listens(stage(), "touchEnd"));
    });
}

} // namespace instrument_tests
} // namespace player::testing
