// Pouring and the vessel's effects in the headless player: the target's highlight, the move to
// the pouring position, the slider, the transfer of portions and its report line, a draining
// funnel; the effect clip's names, explosions, ignition and freezing. The controller is the
// stand-in lab.test.PourPan, which keeps the calls it gets.

#include "FrameCompare.h"
#include "LabScripts.h"

#include "movie/display/DisplayCanvasRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using pondrak::falseAtom;
using pondrak::nullObjectAtom;
using pondrak::trueAtom;

class VesselPour : public LabModelScripts {
protected:
    // The domain with its data, the controller and the bench, all on the timeline.
    void build()
    {
        domain = labWithData();
        Atom main = timeline()->toAtom();
        pan = construct("lab.test.PourPan", {});
        call(main, "addChild", { pan });
        lab = make("iLab", { domain });
        call(main, "addChild", { lab });
        set(main, "target", lab);
    }
    // A vessel of the type, made by the bench as the controller makes it, at (x, y).
    Atom vessel(const std::string& type, double x, double y)
    {
        std::string n = std::to_string(count++);
        call(domain, "cCreate", { str("g" + n), str("cGroup") });
        call(domain, "cCreate", { str("d" + n), str("cDevice"), entry(get(domain, "cBox"), "g" + n), str(type) });
        call(lab, "iCreate", { str("id" + n), str("iDevice"), entry(get(domain, "cBox"), "d" + n) });
        Atom view = entry(get(lab, "iBox"), "id" + n);
        set(view, "x", num(x));
        set(view, "y", num(y));
        return view;
    }
    // What outlives a frame is found again through the timeline: the bench, its views by
    // their order of making, the controller.
    Atom benchAgain() { return get(timeline()->toAtom(), "target"); }
    Atom view(int made) { return entry(get(benchAgain(), "iBox"), "id" + std::to_string(made)); }
    Atom panAgain() { return call(timeline()->toAtom(), "getChildByName", { str("pPan") }); }

    Atom contents(Atom view) { return get(get(view, "cDv"), "cMt"); }
    Atom body(Atom view) { return get(view, "iD"); }
    Atom slider(Atom view) { return get(get(view, "iPour"), "btnPour"); }
    Atom touch(double id)
    {
        Atom event = make("Object", {});
        set(event, "touchPointID", num(id));
        return event;
    }
    // The first portion of the contents with the name, or null.
    Atom portionNamed(Atom group, const std::string& name)
    {
        Atom list = call(group, "cG");
        for (int i = 0; i < int(number(list, "length")); ++i) {
            Atom portion = get(list, std::to_string(i).c_str());
            if (textOf(get(portion, "cName")) == name)
                return portion;
        }
        return nullObjectAtom;
    }
    double massOf(Atom group, const std::string& name)
    {
        Atom portion = portionNamed(group, name);
        return pondrak::isObjectAtom(portion) ? number(portion, "cMass") : 0;
    }
    // A vessel standing in pouring position over the target, its slider at the height given.
    void pourFrom(Atom source, Atom target, double sliderY)
    {
        set(source, "leakToObj", target);
        set(target, "leakMeObj", source);
        set(get(source, "iPour"), "visible", trueAtom);
        set(source, "iPouring", trueAtom);
        set(slider(source), "y", num(sliderY));
        call(source, "iDragPourMove", { touch(0) });
    }
    // One frame of the vessel's own update, past its layer scan.
    void step(Atom view)
    {
        set(view, "iCircle", num(1));
        call(view, "iProg");
    }
    std::string panCalls() { return textOf(call(get(panAgain(), "calls"), "join", { str(",") })); }
    std::string reportText() { return textOf(call(get(benchAgain(), "myReport"), "DoReport")); }
    static size_t occurrences(const std::string& text, const std::string& part)
    {
        size_t found = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++found;
        return found;
    }
    bool flag(Atom object, const char* name) { return get(object, name) == trueAtom; }

    // Plays frames, the clock moving 34 ms a frame.
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            now += 34;
            platform.setTime(now);
            player->doPlay(true);
        }
    }

    Atom domain { nullObjectAtom };
    Atom pan { nullObjectAtom };
    Atom lab { nullObjectAtom };
    int count { 1 };
    int32_t now { 1000 };
};

// Holding a carried vessel over a target for four frames does not make it ready; the fifth
// does, and the highlight plays. Ending the hold puts the highlight back at rest.
TEST_F(VesselPour, TheTargetIsReadyOnTheFifthFrameOfTheHold)
{
    inPlayer([&] {
        build();
        Atom target = vessel("Beaker1", 500, 500);
        call(target, "iGlimt");
        call(target, "iGlimt");
    });
    frames(4);
    inPlayer([&] {
        Atom target = view(1);
        EXPECT_FALSE(flag(target, "iReadytoPour"));
        EXPECT_EQ(number(target, "glimttime"), -1);
        EXPECT_EQ(number(get(body(target), "iRTP"), "currentFrame"), 1);
    });
    frames(1);
    inPlayer([&] {
        Atom target = view(1);
        EXPECT_TRUE(flag(target, "iReadytoPour"));
        EXPECT_EQ(number(target, "glimttime"), -5);
        EXPECT_GE(number(get(body(target), "iRTP"), "currentFrame"), 2);
        // A ready target starts no second count.
        call(target, "iGlimt");
    });
    frames(6);
    inPlayer([&] {
        Atom target = view(1);
        EXPECT_EQ(number(target, "glimttime"), -5);
        EXPECT_GE(number(get(body(target), "iRTP"), "currentFrame"), 2) << "the highlight keeps pulsing";
        call(target, "iStopGlimt");
        EXPECT_FALSE(flag(target, "iReadytoPour"));
        EXPECT_EQ(number(get(body(target), "iRTP"), "currentFrame"), 1);
    });
}

// The carried vessel glides to 80 pixels right of the target and 5 below, its body rises 150
// pixels with the label above it and the slider shows; put down, the body sinks back.
TEST_F(VesselPour, TheVesselMovesToThePouringPositionAndBack)
{
    inPlayer([&] {
        build();
        Atom source = vessel("Beaker1", 300, 560);
        Atom target = vessel("Beaker1", 600, 520);
        call(source, "iMoveTo", { target });
        EXPECT_TRUE(flag(source, "iPouring"));
        EXPECT_EQ(number(source, "iMovetoX"), 680);
        EXPECT_EQ(number(source, "iMovetoY"), 525);
        EXPECT_FALSE(flag(get(source, "iPour"), "visible"));
    });
    frames(12);
    inPlayer([&] {
        Atom source = view(1);
        EXPECT_EQ(number(source, "x"), 680);
        EXPECT_EQ(number(source, "y"), 525);
        EXPECT_EQ(number(body(source), "y"), -150);
        EXPECT_EQ(number(get(source, "iLb"), "y"), -280);
        EXPECT_TRUE(flag(get(source, "iPour"), "visible"));
        call(source, "iPutDown");
        EXPECT_FALSE(flag(get(source, "iPour"), "visible"));
        EXPECT_TRUE(flag(source, "iPouring")) << "until the body is down";
    });
    frames(12);
    inPlayer([&] {
        Atom source = view(1);
        EXPECT_EQ(number(body(source), "y"), 0);
        EXPECT_EQ(number(get(source, "iLb"), "y"), -130);
        EXPECT_FALSE(flag(source, "iPouring"));
        EXPECT_FALSE(flag(source, "iPouringReported"));
        // The quick put-down lands the vessel where its raised body was.
        set(source, "iPouring", trueAtom);
        set(body(source), "y", num(-150));
        call(source, "iPutDownQuick");
        EXPECT_EQ(number(source, "y"), 375);
        EXPECT_EQ(number(body(source), "y"), 0);
        EXPECT_FALSE(flag(source, "iPouring"));
    });
}

// The slider tilts the glass layers by 1.1 degrees a pixel; each frame the tilted vessel moves
// (-80 - r) / 50 volume units of water into the target, nothing above 80 degrees of tilt.
TEST_F(VesselPour, ThePourRateFollowsTheSlider)
{
    inPlayer([&] {
        build();
        struct Case {
            double sliderY, rotation, volume;
        };
        const Case cases[] = {
            { 0, 0, 0 },
            { -72, -79.2, 0 },
            { -73, -80.3, 0.006 },
            { -100, -110, 0.6 },
            { -109, -119.9, 0.798 },
        };
        for (const Case& c : cases) {
            Atom source = vessel("Beaker1", 300, 500);
            Atom target = vessel("Beaker1", 220, 495);
            Atom water = add(domain, contents(source), "H2O", 100, 25, 1);
            call(domain, "cExist");
            double density = number(water, "cDensity"), held = number(water, "cMass");
            pourFrom(source, target, c.sliderY);
            for (const char* layer : { "Device_1", "Device_2", "Device_3", "Blurs" })
                EXPECT_NEAR(number(get(body(source), layer), "rotation"), c.rotation, 0.05) << layer << " " << c.sliderY;
            step(source);
            double moved = c.volume * density;
            EXPECT_NEAR(number(water, "cMass"), held - moved, 1e-9) << c.sliderY;
            // What arrives joins the target's contents at the model's next step.
            call(domain, "cExist");
            EXPECT_NEAR(massOf(contents(target), "H2O"), moved, 1e-9) << c.sliderY;
            EXPECT_EQ(flag(source, "iIsLeak"), c.volume > 0) << c.sliderY;
            if (c.volume > 0) {
                step(source);
                EXPECT_NEAR(number(get(source, "mSt"), "volume"), c.volume * number(source, "iValue"), 1.0 / 128)
                    << "the stream sounds by the rate " << c.sliderY;
            }
        }
    });
}

// One pour is one report line however many frames it lasts; a new pour after the put-down is
// a second line. The amount display is set on the target once.
TEST_F(VesselPour, APourIsReportedOnce)
{
    inPlayer([&] {
        build();
        Atom source = vessel("Beaker1", 300, 500);
        Atom target = vessel("Beaker1", 220, 495);
        add(domain, contents(source), "H2O", 100, 25, 1);
        call(domain, "cExist");
        std::string before = reportText();
        pourFrom(source, target, -109);
        for (int i = 0; i < 3; ++i)
            step(source);
        // The line names both vessels, each in its own colour.
        std::string line = "Pour substances from <font color= '#000000'>" + textOf(get(source, "iUID"))
            + "<font color= '#666666'> to <font color= '#000000'>" + textOf(get(target, "iUID"));
        EXPECT_EQ(occurrences(reportText().substr(before.size()), line), 1u) << reportText();
        EXPECT_EQ(panCalls(), "Ams.iSet,Ams.iStart,Ams.iMag");
        call(source, "iPutDownQuick");
        pourFrom(source, target, -109);
        step(source);
        EXPECT_EQ(occurrences(reportText().substr(before.size()), line), 2u) << reportText();
    });
}

// The same substance in the target takes the poured mass and the mass-weighted mean
// temperature: warm water poured into cold warms it, cold into warm cools it, and a small
// remainder moves whole. Nothing is made or lost.
TEST_F(VesselPour, PouringTheSameSubstanceMixesByMass)
{
    inPlayer([&] {
        build();
        struct Case {
            double sourceMass, sourceTemp, targetMass, targetTemp;
        };
        const Case cases[] = {
            { 100, 80, 50, 20 },
            { 100, 20, 50, 80 },
            { 0.3, 5, 40, 60 },
        };
        for (const Case& c : cases) {
            Atom source = vessel("Beaker1", 300, 500);
            Atom target = vessel("Beaker1", 220, 495);
            Atom poured = add(domain, contents(source), "H2O", c.sourceMass, c.sourceTemp, 1);
            Atom kept = add(domain, contents(target), "H2O", c.targetMass, c.targetTemp, 1);
            // The model's step sets the volumes; the masses and temperatures it leaves are
            // those that mix.
            call(domain, "cExist");
            double sourceMass = number(poured, "cMass"), sourceTemp = number(poured, "cTemp");
            double targetMass = number(kept, "cMass"), targetTemp = number(kept, "cTemp");
            double moved = std::min(0.798 * number(poured, "cDensity"), sourceMass);
            pourFrom(source, target, -109);
            step(source);
            double expected = (targetMass * targetTemp + moved * sourceTemp) / (targetMass + moved);
            EXPECT_NEAR(number(kept, "cTemp"), expected, 1e-9) << c.sourceTemp << " into " << c.targetTemp;
            EXPECT_EQ(number(kept, "cTemp") > targetTemp, sourceTemp > targetTemp) << c.sourceTemp << " into " << c.targetTemp;
            EXPECT_NEAR(number(kept, "cMass"), targetMass + moved, 1e-9) << c.sourceTemp << " into " << c.targetTemp;
            EXPECT_NEAR(number(poured, "cMass"), sourceMass - moved, 1e-9) << c.sourceTemp << " into " << c.targetTemp;
            call(domain, "cExist");
            EXPECT_EQ(massOf(contents(target), "H2O"), number(kept, "cMass")) << "no second water portion";
        }
    });
}

// A funnel standing over a beaker drains 0.2 volume units a frame of its liquids and
// solutions; its solid stays, and its stream shows the state that runs. It writes no report
// line. Over a vessel with its lid on, or into no container, nothing moves.
TEST_F(VesselPour, AFunnelDrainsLiquidsAndSolutionsOnly)
{
    inPlayer([&] {
        build();
        Atom funnel = vessel("Funnel", 300, 400);
        Atom beaker = vessel("Beaker1", 300, 500);
        Atom group = contents(funnel);
        Atom chalk = add(domain, group, "CaCO3", 10, 25, 1);
        Atom water = add(domain, group, "H2O", 50, 25, 1);
        Atom salt = add(domain, group, "NaCl", 5, 25, 1, true);
        call(domain, "cExist");
        double chalkMass = number(chalk, "cMass"), waterMass = number(water, "cMass");
        EXPECT_EQ(number(salt, "cState"), 4);
        set(funnel, "leakToObj", beaker);
        std::string before = reportText();
        step(funnel);
        EXPECT_EQ(number(chalk, "cMass"), chalkMass);
        EXPECT_NEAR(number(water, "cMass"), waterMass - 0.2 * number(water, "cDensity"), 1e-9);
        // The stream shows the state of the last portion that ran.
        double lastState = 0;
        Atom list = call(group, "cG");
        for (int i = 0; i < int(number(list, "length")); ++i) {
            double state = number(get(list, std::to_string(i).c_str()), "cState");
            if (state == 2 || state == 4)
                lastState = state;
        }
        EXPECT_EQ(number(get(body(funnel), "movLeakObj"), "currentFrame"), lastState + 1);
        EXPECT_EQ(reportText(), before);
        step(funnel);
        EXPECT_NEAR(number(get(funnel, "mSt"), "volume"), 0.2 * number(funnel, "iValue"), 1.0 / 128)
            << "the stream sounds by the drain rate";
        call(domain, "cExist");
        EXPECT_NEAR(massOf(contents(beaker), "H2O"), 2 * 0.2 * number(water, "cDensity"), 1e-9);
        EXPECT_GT(massOf(contents(beaker), "NaCl"), 0);
        EXPECT_EQ(massOf(contents(beaker), "CaCO3"), 0);

        double left = number(water, "cMass");
        set(funnel, "iIsLid", trueAtom);
        step(funnel);
        EXPECT_EQ(number(water, "cMass"), left) << "a closed funnel";
        set(funnel, "iIsLid", falseAtom);
        set(beaker, "iGenr", str("Heater"));
        step(funnel);
        EXPECT_EQ(number(water, "cMass"), left) << "no container below";
        // Nothing tilted and nothing draining: the stream ends.
        set(funnel, "leakToObj", nullObjectAtom);
        step(funnel);
        EXPECT_FALSE(flag(funnel, "iIsLeak"));
        EXPECT_EQ(number(get(body(funnel), "movLeakObj"), "currentFrame"), 1);
    });
}

// Bad arguments from a script: a rate that is no positive number moves nothing, and a missing
// target or layer ends the call with a script error.
TEST_F(VesselPour, BadArgumentsMoveNothingAndRaiseScriptErrors)
{
    inPlayer([&] {
        build();
        Atom source = vessel("Beaker1", 300, 500);
        Atom target = vessel("Beaker1", 220, 495);
        Atom water = add(domain, contents(source), "H2O", 100, 25, 1);
        call(domain, "cExist");
        double held = number(water, "cMass");
        set(source, "leakToObj", target);
        for (Atom rate : { num(std::nan("")), num(-1), num(0), str("x"), pondrak::undefinedAtom }) {
            call(source, "iLeakTo", { rate });
            EXPECT_EQ(number(water, "cMass"), held);
        }
        struct Case {
            const char* method;
            Atom first, second;
        };
        const Case cases[] = {
            { "iMoveTo", nullObjectAtom, pondrak::undefinedAtom },
            { "doEffect", nullObjectAtom, str("Glow") },
            { "doEffect", nullObjectAtom, str("Smoke") },
        };
        for (const Case& c : cases) {
            pondrak::embed::Report ended = core->runNative([&] {
                Atom argv[] = { source, c.first, c.second };
                core->toplevel()->callFunction(get(source, c.method), c.second == pondrak::undefinedAtom ? 1 : 2, argv);
            });
            EXPECT_FALSE(ended.completed()) << c.method;
            EXPECT_NE(ended.message.find("TypeError"), std::string::npos) << c.method << ": " << ended.message;
            EXPECT_EQ(textOf(get(source, "iEffect")), "") << c.method << ": nothing shown";
        }
    });
}

// A target that has exploded takes nothing: the source is put down instead.
TEST_F(VesselPour, AnExplodedTargetPutsTheSourceDown)
{
    inPlayer([&] {
        build();
        Atom source = vessel("Beaker1", 300, 500);
        Atom target = vessel("Beaker1", 220, 495);
        Atom water = add(domain, contents(source), "H2O", 100, 25, 1);
        call(domain, "cExist");
        double held = number(water, "cMass");
        pourFrom(source, target, -109);
        set(body(source), "y", num(-150));
        set(target, "iLife", falseAtom);
        step(source);
        EXPECT_EQ(number(water, "cMass"), held);
        EXPECT_FALSE(flag(get(source, "iPour"), "visible"));
    });
    frames(12);
    inPlayer([&] {
        EXPECT_FALSE(flag(view(1), "iPouring"));
        EXPECT_EQ(number(body(view(1)), "y"), 0);
    });
}

// Released from full tilt, the slider swings back: the angle leaves the pouring range after
// the second frame, the slider passes 0 on the tenth and rests on 0 from the eleventh. Only
// the slider's own touch ends the drag.
TEST_F(VesselPour, TheReleasedSliderSpringsBack)
{
    inPlayer([&] {
        build();
        Atom source = vessel("Beaker1", 300, 500);
        set(get(source, "iPour"), "visible", trueAtom);
        call(source, "iDragPour", { touch(7) });
        EXPECT_EQ(number(source, "iPourTID"), 7);
        set(slider(source), "y", num(-109));
        call(source, "iDragPourMove", { touch(3) });
        EXPECT_EQ(number(get(body(source), "Device_1"), "rotation"), 0) << "another touch moves nothing";
        call(source, "iDragPourMove", { touch(7) });
        EXPECT_NEAR(number(get(body(source), "Device_1"), "rotation"), -119.9, 0.05);
        call(source, "iDragPourStop", { touch(3) });
        EXPECT_EQ(number(source, "iPourTID"), 7);
        call(source, "iDragPourStop", { touch(7) });
        EXPECT_EQ(number(source, "iPourTID"), 0);
    });
    std::vector<double> heights, angles;
    for (int frame = 1; frame <= 12; ++frame) {
        frames(1);
        inPlayer([&] {
            heights.push_back(number(slider(view(1)), "y"));
            angles.push_back(number(get(body(view(1)), "Device_1"), "rotation"));
        });
    }
    EXPECT_LT(angles[0], -80);
    EXPECT_GT(angles[1], -80);
    EXPECT_LT(heights[8], 0);
    EXPECT_GT(heights[9], 0);
    EXPECT_EQ(heights[10], 0);
    EXPECT_EQ(heights[11], 0);
    EXPECT_EQ(angles[11], 0);
}

// The effect clip by name: which effect starts over which, the frame it shows and the name
// left. A flame refuses smoke; "Smoke" needs the clip at rest, "Smoke2" does not; ending a
// flame or smoke plays its fade-out, ending anything else only clears the name.
TEST_F(VesselPour, EffectsStartAndEndByName)
{
    inPlayer([&] {
        build();
        struct Case {
            const char* first;
            const char* second;
            const char* shownName;
            double frame; // 0: within the first effect's segment
        };
        const Case cases[] = {
            { "Glow", "Smoke", "Glow", 2 },
            { "Glow", "Smoke2", "Glow", 2 },
            { "E1", "Smoke", "E1", 194 },
            { "Det", "Smoke", "Det", 158 },
            { "Det", "Smoke2", "Smoke2", 142 },
            { "Smoke", "Smoke2", "Smoke2", 142 },
            { "Det", "LDet", "Det", 158 },
            { "Glow", "", "", 32 },
            { "Smoke", "", "", 122 },
            { "E1", "", "", 225 },
            { "E2", "", "", 276 },
            { "Det", "", "", 158 },
            { "Smoke2", "", "", 142 },
            { "Ele", "", "", 332 },
            { "Glow", "Unknown", "Glow", 2 },
        };
        Atom beaker = vessel("Beaker1", 400, 500);
        Atom water = add(domain, contents(beaker), "H2O", 50, 25, 1);
        Atom layer = make("Object", {});
        set(layer, "cM", water);
        Atom clip = get(body(beaker), "iEffect");
        for (const Case& c : cases) {
            call(clip, "gotoAndStop", { num(1) });
            set(beaker, "iEffect", str(""));
            call(beaker, "doEffect", { layer, str(c.first) });
            EXPECT_EQ(textOf(get(beaker, "iEffect")), c.first) << c.first;
            call(beaker, "doEffect", { layer, str(c.second) });
            EXPECT_EQ(textOf(get(beaker, "iEffect")), c.shownName) << c.first << " then '" << c.second << "'";
            EXPECT_EQ(number(clip, "currentFrame"), c.frame) << c.first << " then '" << c.second << "'";
        }
    });
}

// The effect clip's own scripts: the flames and the smoke loop while they burn, every part
// comes back to rest on frame 1 at its end, and the electrolysis frame stands still.
TEST_F(VesselPour, TheEffectClipLoopsAndComesToRest)
{
    struct Case {
        double from;
        int played;
        double lowest, highest;
    };
    const Case cases[] = {
        { 2, 60, 15, 31 },    // the flame flickers on
        { 120, 3, 64, 66 },   // the smoke rolls on from 64
        { 194, 60, 208, 224 }, // the gas flame
        { 32, 15, 1, 1 },     // the flame's fade-out ends at rest
        { 122, 25, 1, 1 },
        { 142, 20, 1, 1 },
        { 158, 40, 1, 1 },
        { 225, 15, 1, 1 },
        { 276, 15, 1, 1 },
        { 288, 50, 1, 1 },
        { 332, 5, 332, 332 }, // the still electrolysis frame
    };
    inPlayer([&] {
        build();
        vessel("Beaker1", 400, 500);
    });
    for (const Case& c : cases) {
        inPlayer([&] { call(get(body(view(1)), "iEffect"), c.from == 332 ? "gotoAndStop" : "gotoAndPlay", { num(c.from) }); });
        frames(c.played);
        inPlayer([&] {
            double frame = number(get(body(view(1)), "iEffect"), "currentFrame");
            EXPECT_GE(frame, c.lowest) << "from " << c.from;
            EXPECT_LE(frame, c.highest) << "from " << c.from;
        });
    }
}

// What each effect sets on the clip: a flame takes the burning substance's colour and an alpha
// by the burning energy, smoke an alpha by the evaporation, the electrolysis frame its sparks'
// scale by the vessel's mouth (narrow ones keep the sparks' size); bubbles start the vessel's boiling effect.
TEST_F(VesselPour, EffectsTintScaleAndStartTheirParts)
{
    inPlayer([&] {
        build();
        Atom beaker = vessel("Beaker1", 400, 500);
        Atom tube = vessel("TT", 600, 500);
        Atom water = add(domain, contents(beaker), "H2O", 50, 25, 1);
        Atom layer = make("Object", {});
        set(layer, "cM", water);
        Atom clip = get(body(beaker), "iEffect");

        set(water, "cIgnCol", num(0x3366FF));
        set(contents(beaker), "cBurnEng", num(4));
        call(beaker, "doEffect", { layer, str("Glow") });
        EXPECT_EQ(number(get(get(clip, "transform"), "colorTransform"), "color"), 0x3366FF);
        EXPECT_NEAR(number(clip, "alpha"), 0.4, 1.0 / 256);
        call(beaker, "doEffect", { layer, str("") });

        struct Smoke {
            double evaporation, alpha;
        };
        for (const Smoke& c : { Smoke { 0.1, 0.4 }, Smoke { 0.6, 2 } }) {
            call(clip, "gotoAndStop", { num(1) });
            set(water, "cEva", num(c.evaporation));
            call(beaker, "doEffect", { layer, str("Smoke") });
            EXPECT_NEAR(number(clip, "alpha"), c.alpha, 1.0 / 256) << c.evaporation;
            EXPECT_EQ(number(get(get(clip, "transform"), "colorTransform"), "redMultiplier"), 1) << "untinted";
            call(beaker, "doEffect", { layer, str("") });
        }

        struct Sparks {
            Atom vessel;
            double scaleX, scaleY;
        };
        for (const Sparks& c : { Sparks { beaker, 2, 1 }, Sparks { tube, 1, 1 } }) {
            call(c.vessel, "doEffect", { nullObjectAtom, str("Ele") });
            Atom effect = get(body(c.vessel), "iEffect");
            EXPECT_EQ(number(effect, "currentFrame"), 332);
            EXPECT_EQ(textOf(get(effect, "currentLabel")), "Ele");
            EXPECT_EQ(number(get(effect, "Ele"), "scaleX"), c.scaleX);
            EXPECT_EQ(number(get(effect, "Ele"), "scaleY"), c.scaleY);
            EXPECT_EQ(number(effect, "alpha"), 1);
        }

        call(beaker, "doEffect", { nullObjectAtom, str("") });
        call(beaker, "doEffect", { nullObjectAtom, str("BB") });
        EXPECT_EQ(textOf(get(beaker, "iEffect")), "BB");
        EXPECT_EQ(number(get(body(beaker), "airBubble"), "numChildren"), 2) << "the boiling effect started";
        call(beaker, "doEffect", { nullObjectAtom, str("BB") });
        EXPECT_EQ(number(get(body(beaker), "airBubble"), "numChildren"), 2) << "not started twice";
    });
}

// Each frame the vessel shows its contents' first raised flag and lowers it, one a frame; a
// group flagged for an explosion shows its other flags while the lab has explosions off.
TEST_F(VesselPour, EffectFlagsShowOneAFrame)
{
    inPlayer([&] {
        build();
        Atom beaker = vessel("Beaker1", 400, 500);
        Atom group = contents(beaker);
        set(domain, "sExp", falseAtom);
        for (const char* raised : { "cIsExp", "cIsBB", "cIsDet" })
            set(group, raised, trueAtom);
        step(beaker);
        EXPECT_EQ(textOf(get(beaker, "iEffect")), "Det");
        EXPECT_FALSE(flag(group, "cIsDet"));
        EXPECT_TRUE(flag(group, "cIsBB"));
        step(beaker);
        EXPECT_EQ(textOf(get(beaker, "iEffect")), "BB");
        EXPECT_FALSE(flag(group, "cIsBB"));
        EXPECT_TRUE(flag(beaker, "iLife"));
        EXPECT_TRUE(flag(group, "cIsExp")) << "left for the model";
    });
}

// An explosion ends the vessel: it leaves the living, hides all but the explosion clip (the
// ordinary one from frame 2, a gas explosion from 15), goes into the report, and the
// controller stops what it did with the vessel and offers the clean-up.
TEST_F(VesselPour, AnExplosionEndsTheVessel)
{
    inPlayer([&] {
        build();
        set(domain, "sExp", trueAtom);
        struct Case {
            const char* flagName;
            double frame;
        };
        for (const Case& c : { Case { "cIsExp", 2 }, Case { "cIsGExp", 15 } }) {
            Atom beaker = vessel("Beaker1", 400, 500);
            set(get(panAgain(), "calls"), "length", num(0));
            set(contents(beaker), c.flagName, trueAtom);
            std::string before = reportText();
            step(beaker);
            EXPECT_FALSE(flag(beaker, "iLife")) << c.flagName;
            EXPECT_TRUE(flag(beaker, "iIsExp")) << c.flagName;
            EXPECT_EQ(number(get(beaker, "iExp"), "currentFrame"), c.frame) << c.flagName;
            for (const char* part : { "iLb", "iD", "iShadow", "movLeak" })
                EXPECT_FALSE(flag(get(beaker, part), "visible")) << part;
            EXPECT_TRUE(flag(get(beaker, "iExp"), "visible"));
            EXPECT_NE(reportText().substr(before.size()).find(textOf(get(beaker, "iUID")) + "<font color= '#666666'> explodes."), std::string::npos)
                << reportText().substr(before.size());
            EXPECT_EQ(panCalls(), "iStopByExp,Ams.iClose,doExp") << c.flagName;
            step(beaker);
            EXPECT_EQ(panCalls(), "iStopByExp,Ams.iClose,doExp") << "an exploded vessel explodes once";
        }
    });
    frames(30);
    inPlayer([&] {
        EXPECT_EQ(number(get(view(1), "iExp"), "currentFrame"), 14) << "the explosion ends on its still frame";
        EXPECT_EQ(number(get(view(2), "iExp"), "currentFrame"), 23);
    });
}

// A flame catches in an open vessel in air at its first portion, in any vessel with oxygen gas,
// and nowhere else; every layer down to the deepest is heated to the ignition temperature.
// Hydrogen blasts once per vessel; the controller's flame goes on when no other gas stops the
// walk, and ends where nothing catches.
TEST_F(VesselPour, IgnitionNeedsAirOrOxygen)
{
    inPlayer([&] {
        build();
        struct Portion {
            const char* name;
            double state;
        };
        struct Case {
            const char* what;
            const char* type;
            double atmosphere;
            std::vector<Portion> portions;
            double depth;
            bool blasted;
            bool fire;
            const char* calls;
            const char* heats;
        };
        const Case cases[] = {
            { "an open watch glass in air", "Watch", 1, { { "NaCl", 1 } }, 0, false, true, "iMoreIgn", "0" },
            { "the same without air", "Watch", 2, { { "NaCl", 1 } }, 0, false, false, "iStopIgn", "" },
            { "a beaker of water", "Beaker1", 1, { { "H2O", 2 } }, 0, false, false, "iStopIgn", "" },
            { "an empty beaker", "Beaker1", 1, {}, 0, false, false, "iStopIgn", "" },
            { "a beaker with oxygen", "Beaker1", 1, { { "H2O", 2 }, { "O2", 3 } }, 2, false, true, "iMoreIgn", "0,1,2" },
            { "oxygen and hydrogen", "Beaker1", 1, { { "O2", 3 }, { "H2", 3 } }, 1, false, true, "iBlastIgn", "0,1" },
            { "hydrogen blasted before", "Beaker1", 1, { { "O2", 3 }, { "H2", 3 } }, 0, true, true, "", "0" },
            { "oxygen and carbon dioxide", "Beaker1", 1, { { "O2", 3 }, { "CO2", 3 }, { "H2", 3 } }, 0, false, true, "", "0" },
        };
        for (const Case& c : cases) {
            Atom vesselView = vessel(c.type, 400, 500);
            Atom probe = construct("lab.test.GroupProbe", {});
            Atom settings = make("Object", {});
            set(settings, "sAtmN", num(c.atmosphere));
            set(settings, "sIgnTemp", num(900));
            set(probe, "cFather", settings);
            set(probe, "depth", num(c.depth));
            for (const Portion& p : c.portions) {
                Atom portion = make("Object", {});
                set(portion, "cName", str(p.name));
                set(portion, "cState", num(p.state));
                call(get(probe, "portions"), "push", { portion });
            }
            Atom model = make("Object", {});
            set(model, "cMt", probe);
            set(vesselView, "cDv", model);
            set(vesselView, "iBlasted", c.blasted ? trueAtom : falseAtom);
            set(get(panAgain(), "calls"), "length", num(0));
            call(vesselView, "iDoIgn", { falseAtom });
            EXPECT_EQ(panCalls(), "") << c.what << ": a flame that is not there";
            call(vesselView, "iDoIgn", { trueAtom });
            EXPECT_EQ(flag(probe, "cFire"), c.fire) << c.what;
            EXPECT_EQ(panCalls(), c.calls) << c.what;
            std::string depths;
            Atom heats = get(probe, "heats");
            for (int i = 0; i < int(number(heats, "length")); ++i) {
                Atom heat = get(heats, std::to_string(i).c_str());
                EXPECT_EQ(number(heat, "0"), 900) << c.what;
                depths += (i ? "," : "") + std::to_string(int(number(heat, "1")));
            }
            EXPECT_EQ(depths, c.heats) << c.what;
            if (std::string(c.calls) == "iBlastIgn") {
                EXPECT_TRUE(flag(vesselView, "iBlasted"));
                set(get(panAgain(), "calls"), "length", num(0));
                call(vesselView, "iDoIgn", { trueAtom });
                EXPECT_EQ(panCalls(), "") << "a second flame skips the gases";
            }
        }
    });
}

// The freezing tool cools every layer of the stack once; an empty stack is left alone.
TEST_F(VesselPour, FreezingCoolsEveryLayer)
{
    inPlayer([&] {
        build();
        for (int layers : { 0, 1, 3 }) {
            Atom vesselView = vessel("Beaker1", 400, 500);
            Atom probe = construct("lab.test.GroupProbe", {});
            Atom settings = make("Object", {});
            set(settings, "sFrzTemp", num(-100));
            set(probe, "cFather", settings);
            for (int i = 0; i < layers; ++i)
                call(get(probe, "cStack"), "push", { make("Object", {}) });
            Atom model = make("Object", {});
            set(model, "cMt", probe);
            set(vesselView, "cDv", model);
            call(vesselView, "iDoFrz", { falseAtom });
            EXPECT_EQ(number(get(probe, "heats"), "length"), 0);
            call(vesselView, "iDoFrz", { trueAtom });
            Atom heats = get(probe, "heats");
            ASSERT_EQ(number(heats, "length"), layers);
            for (int i = 0; i < layers; ++i) {
                EXPECT_EQ(number(get(heats, std::to_string(i).c_str()), "0"), -100);
                EXPECT_EQ(number(get(heats, std::to_string(i).c_str()), "1"), i);
            }
        }
    });
}

// The scene of make_bench_frame.py's second picture: an empty 250 mL beaker exploded on the
// desk, its explosion clip played to frame 7, drawn by the software renderer against cairo
// drawing the same art source (explosion_frame_reference.png).
TEST_F(VesselPour, AnExplosionFrameIsDrawnAsTheArtSourceShowsIt)
{
    // The frame matches at about 49 dB; with the vessel's glass still shown it falls to about 38,
    // and a frame earlier or later to below 20.
    constexpr double kExplosionPsnrFloor = 43;
    constexpr int kCropX = 312, kCropY = 190, kFrame = 7;
    movie::DisplayCanvasRenderer renderer(display, {});
    renderer.attach(movie.frameRect(), movie.calcVersion());
    inPlayer([&] {
        build();
        set(domain, "sExp", trueAtom);
        Atom beaker = vessel("Beaker1", 512, 537);
        set(contents(beaker), "cIsExp", trueAtom);
        step(beaker);
        EXPECT_EQ(number(get(beaker, "iExp"), "currentFrame"), 2);
    });
    frames(kFrame - 2);
    inPlayer([&] {
        ASSERT_EQ(number(get(view(1), "iExp"), "currentFrame"), kFrame);
        EXPECT_EQ(number(view(1), "scaleX"), 1.6);
    });
    renderer.invalidateAll();
    renderer.render();
    std::vector<uint8_t> frame = renderer.display().rgba();
    ASSERT_EQ(frame.size(), size_t(1024 * 768 * 4));
    expectFrameLikeReference(frame, GLIMT_LAB_SCRIPT_TEST_DIR, "explosion_frame_reference.png", kCropX, kCropY, kExplosionPsnrFloor);
}

// The scene of make_bench_frame.py's fourth picture: an empty 250 mL beaker burning, its effect
// clip on the flame's tenth frame, tinted with the burning substance's colour, drawn by the
// software renderer against cairo drawing the same art source (burning_frame_reference.png).
TEST_F(VesselPour, ABurningVesselIsDrawnAsTheArtSourceShowsIt)
{
    // The frame matches at about 40 dB; an untinted (white) flame falls to about 17.
    constexpr double kBurningPsnrFloor = 36;
    constexpr int kCropX = 412, kCropY = 150, kFrame = 10;
    movie::DisplayCanvasRenderer renderer(display, {});
    renderer.attach(movie.frameRect(), movie.calcVersion());
    inPlayer([&] {
        build();
        Atom beaker = vessel("Beaker1", 512, 537);
        // Burning with energy enough for a flame at full strength, in the substance's colour.
        set(contents(beaker), "cBurnEng", num(10));
        Atom portion = make("Object", {});
        set(portion, "cIgnCol", num(0xFF7F00));
        Atom layer = make("Object", {});
        set(layer, "cM", portion);
        call(beaker, "doEffect", { layer, str("Glow") });
        EXPECT_EQ(number(get(body(beaker), "iEffect"), "currentFrame"), 2);
    });
    frames(kFrame - 2);
    inPlayer([&] {
        Atom flame = get(body(view(1)), "iEffect");
        ASSERT_EQ(number(flame, "currentFrame"), kFrame);
        EXPECT_EQ(number(flame, "alpha"), 1);
        // The depth look of a vessel standing at 537, as its update gives it.
        call(view(1), "ref", { num(537) });
    });
    renderer.invalidateAll();
    renderer.render();
    std::vector<uint8_t> frame = renderer.display().rgba();
    ASSERT_EQ(frame.size(), size_t(1024 * 768 * 4));
    expectFrameLikeReference(frame, GLIMT_LAB_SCRIPT_TEST_DIR, "burning_frame_reference.png", kCropX, kCropY, kBurningPsnrFloor);
}

} // namespace
} // namespace player::testing
