// The effect clips in the headless player, over the art of the test movie (the effect clips'
// symbols): each copy's start frame, scale, tilt and transparency from the script's Math.random,
// whose draws the test predicts from the generator's own state; the loops and stops at their
// frames; the tool dots and the igniter's effects following the controller's tool positions and
// the finger.

#include "LabScripts.h"

#include "app/Interface/model/EffectLooks.h"
#include "vm/core/MathUtils.h"
#include "vm/library/Math/MathNatives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using pondrak::falseAtom;
using pondrak::nullObjectAtom;
using pondrak::trueAtom;

class LabEffectClips : public LabModelScripts {
protected:
    // The draws Math.random will give next, from a copy of its generator.
    struct Draws {
        pondrak::TRandomFast state;
        double next() { return pondrak::MathUtils::randomDouble(&state); }
    };
    Draws upcomingDraws()
    {
        auto* math = static_cast<pondrak::MathClass*>(core->toplevel()->builtinClass(pondrak::BuiltinClassId::Math));
        return { math->randomState() };
    }
    // A clip of the class, made as a timeline places it; on the stage when asked, kept on the
    // timeline's list of clips so that it outlives the frame.
    Atom clip(const std::string& cls, bool onStage)
    {
        Atom made = construct(("Alembra_doc." + cls).c_str(), {});
        if (onStage)
            call(timeline()->toAtom(), "addChild", { made });
        call(kept(), "push", { made });
        return made;
    }
    // The clips made, in order, on a list the timeline keeps (its field for the tests' objects).
    void SetUp() override
    {
        LabModelScripts::SetUp();
        inPlayer([&] { set(timeline()->toAtom(), "faded", make("Array", {})); });
    }
    Atom kept() { return get(timeline()->toAtom(), "faded"); }
    Atom keptClip(int index) { return get(kept(), std::to_string(index).c_str()); }
    // The controller's tool positions, as the effects read them through the root.
    void toolsAt(Atom igniterX, Atom igniterY, Atom freezerX, Atom freezerY)
    {
        Atom pan = make("Object", {});
        set(pan, "iIgnTX", igniterX);
        set(pan, "iIgnTY", igniterY);
        set(pan, "iFrzTX", freezerX);
        set(pan, "iFrzTY", freezerY);
        set(timeline()->toAtom(), "pPan", pan);
    }
    double frame(Atom clip) { return number(clip, "currentFrame"); }
};

// Display properties keep scales and angles to a few decimals and transparency in 256ths.
constexpr double kScaleTolerance = 1e-4;
constexpr double kAngleTolerance = 1e-2;
constexpr double kAlphaTolerance = 1 / 256.0;

// Every copy draws its look in its first frame's script, in the order the script sets it.
TEST_F(LabEffectClips, EachCopyDrawsItsLookFromTheScriptsRandomSequence)
{
    struct Look {
        const char* cls;
        std::function<void(Atom, Draws&)> expect;
    };
    auto smoke = [&](Atom c, Draws& d) {
        double start = lab::randomFrame(d.next(), 35, 1);
        EXPECT_EQ(frame(c), start);
        EXPECT_NEAR(number(c, "scaleX"), lab::smokeWidth(d.next()), kScaleTolerance);
    };
    auto dot = [&](double tilt) {
        return [&, tilt](Atom c, Draws& d) {
            EXPECT_EQ(frame(c), lab::randomFrame(d.next(), 10, 1));
            EXPECT_NEAR(number(c, "rotation"), lab::centredDraw(d.next(), tilt), kAngleTolerance);
        };
    };
    const Look looks[] = {
        { "Smoke_115", smoke },
        { "Smoke2_116", smoke },
        { "SmokeFlame_166", smoke },
        { "SmokeStar_117",
            [&](Atom c, Draws& d) {
                EXPECT_EQ(frame(c), lab::randomFrame(d.next(), 35, 1));
                double width = lab::starWidth(d.next());
                EXPECT_NEAR(number(c, "scaleX"), width, kScaleTolerance);
                EXPECT_NEAR(number(c, "scaleY"), number(c, "scaleX") * 1.5, kScaleTolerance);
                EXPECT_NEAR(number(c, "alpha"), lab::starAlpha(d.next()), kAlphaTolerance);
            } },
        { "WaterExp_118",
            [&](Atom c, Draws& d) {
                double width = lab::burstWidth(d.next());
                EXPECT_NEAR(number(c, "scaleX"), width, kScaleTolerance);
                EXPECT_NEAR(number(c, "scaleY"), std::abs(width), kScaleTolerance);
                EXPECT_EQ(frame(c), lab::randomFrame(d.next(), 9, 1));
            } },
        { "PrecipitationBall_332",
            [&](Atom c, Draws& d) {
                EXPECT_EQ(frame(c), 1);
                EXPECT_NEAR(number(c, "rotation"), lab::centredDraw(d.next(), 20), kAngleTolerance);
                double width = lab::smokeWidth(d.next());
                EXPECT_NEAR(number(c, "scaleX"), width, kScaleTolerance);
                EXPECT_NEAR(number(c, "scaleY"), number(c, "scaleX") * lab::precipitateAspect(d.next()), kScaleTolerance);
            } },
        { "iFlameDot_163", dot(5) },
        { "iFlameDotExt_164", dot(5) },
        { "iFreezeDot_174", dot(30) },
        { "泡泡2_329",
            [&](Atom c, Draws& d) {
                // A draw of 0 asks for frame 0, which the player takes as frame 1.
                EXPECT_EQ(frame(c), std::max(1.0, lab::randomFrame(d.next(), 10, 0)));
                EXPECT_NEAR(number(c, "rotation"), lab::centredDraw(d.next(), 30), kAngleTolerance);
            } },
        // No draw: the mist rests hidden, the growing foam and the bubble start on frame 1.
        { "Mist_321",
            [&](Atom c, Draws&) {
                EXPECT_EQ(frame(c), 1);
                EXPECT_EQ(get(c, "visible"), falseAtom);
            } },
        { "Elephant_119", [&](Atom c, Draws&) { EXPECT_EQ(frame(c), 1); } },
        { "泡泡_328", [&](Atom c, Draws&) { EXPECT_EQ(frame(c), 1); } },
    };
    inPlayer([&] {
        Draws draws = upcomingDraws();
        for (const Look& look : looks) {
            SCOPED_TRACE(look.cls);
            look.expect(clip(look.cls, false), draws);
        }
        // Nothing else drew: the next draw is the one predicted.
        double drawn = core->atomToNumber(call(definition("Math"), "random"));
        EXPECT_EQ(drawn, draws.next());
    });
}

// Played on the stage into their last scripted frame, the clips loop back or stop there.
TEST_F(LabEffectClips, ClipsLoopTheirTailsOrStopAtTheirLastFrame)
{
    struct Case {
        const char* cls;
        double from;
        int frames;
        double at;
    };
    const Case cases[] = {
        { "Smoke_115", 77, 1, 35 },
        { "Smoke2_116", 66, 1, 35 },
        { "SmokeFlame_166", 77, 1, 35 },
        { "MoreIgnEffect_167", 12, 1, 5 },
        { "iFlameDot_163", 18, 1, 10 },
        { "iFreezeDot_174", 18, 1, 10 },
        { "WaterExp_118", 26, 3, 27 },
        { "PrecipitationBall_332", 370, 3, 371 },
        { "Elephant_119", 236, 3, 237 },
        { "iFlameDotExt_164", 40, 3, 41 },
    };
    inPlayer([&] {
        toolsAt(num(300), num(400), num(200), num(100));
        for (const Case& c : cases)
            call(clip(c.cls, true), "gotoAndPlay", { num(c.from) });
    });
    frames(1);
    inPlayer([&] {
        for (size_t i = 0; i < std::size(cases); ++i) {
            if (cases[i].frames == 1)
                EXPECT_EQ(frame(keptClip(int(i))), cases[i].at) << cases[i].cls;
        }
    });
    frames(2);
    inPlayer([&] {
        for (size_t i = 0; i < std::size(cases); ++i) {
            if (cases[i].frames == 3)
                EXPECT_EQ(frame(keptClip(int(i))), cases[i].at) << cases[i].cls;
        }
    });
}

// The star plays round from its last frame to its first, whose script gives it a new look.
TEST_F(LabEffectClips, TheStarTakesANewLookOnEveryPass)
{
    Draws draws {};
    inPlayer([&] {
        call(clip("SmokeStar_117", true), "gotoAndPlay", { num(40) });
        draws = upcomingDraws();
    });
    frames(1);
    inPlayer([&] {
        Atom star = keptClip(0);
        EXPECT_EQ(frame(star), lab::randomFrame(draws.next(), 35, 1));
        EXPECT_NEAR(number(star, "scaleX"), lab::starWidth(draws.next()), kScaleTolerance);
        EXPECT_NEAR(number(star, "alpha"), lab::starAlpha(draws.next()), kAlphaTolerance);
    });
}

// The vessel's effect clip: the flame repeats frames 15 to 31 from a random frame of its loop
// and never goes on to its fade by itself; the smoke rolls on from 64 without a draw.
TEST_F(LabEffectClips, TheVesselsFlameLoopsFromARandomFrameAndItsSmokeFromSixtyFour)
{
    Draws draws {};
    inPlayer([&] {
        call(kept(), "push", { make("iGlow_113", {}) });
        Atom glow = keptClip(0);
        call(timeline()->toAtom(), "addChild", { glow });
        call(glow, "gotoAndPlay", { num(30) });
        draws = upcomingDraws();
    });
    frames(2);
    inPlayer([&] {
        Atom glow = keptClip(0);
        double from = lab::randomFrame(draws.next(), 14, 15);
        EXPECT_GE(from, 15);
        EXPECT_LE(from, 29);
        EXPECT_EQ(frame(glow), from + 1);
        call(glow, "gotoAndPlay", { num(120) });
        draws = upcomingDraws();
    });
    frames(2);
    inPlayer([&] {
        EXPECT_EQ(frame(keptClip(0)), 65);
        double drawn = core->atomToNumber(call(definition("Math"), "random"));
        EXPECT_EQ(drawn, draws.next()) << "the smoke's loop draws nothing";
    });
}

// The mist returns to rest after frame 60, hidden on frame 1; started again while playing it
// restarts from frame 2.
TEST_F(LabEffectClips, TheMistReturnsToRestByItself)
{
    inPlayer([&] {
        Atom mist = clip("Mist_321", true);
        call(mist, "gotoAndPlay", { num(2) });
        set(mist, "visible", trueAtom);
    });
    frames(3);
    inPlayer([&] {
        Atom mist = keptClip(0);
        EXPECT_EQ(frame(mist), 5);
        call(mist, "gotoAndPlay", { num(2) });
        EXPECT_EQ(frame(mist), 2);
        call(mist, "gotoAndPlay", { num(59) });
    });
    frames(1);
    inPlayer([&] {
        Atom mist = keptClip(0);
        EXPECT_EQ(frame(mist), 1);
        EXPECT_EQ(get(mist, "visible"), falseAtom);
    });
    frames(1);
    inPlayer([&] { EXPECT_EQ(frame(keptClip(0)), 1) << "at rest"; });
}

// The igniter's effects sit 35 above its touch point and the freezer's dot 40 below its own; off
// the stage the igniter's keep their authored place. The freezer's 40 is appended to a text.
TEST_F(LabEffectClips, ToolDotsFollowTheControllersToolPositions)
{
    inPlayer([&] {
        toolsAt(num(300), num(400), num(200), num(100));
        for (const char* cls : { "SmokeFlame_166", "MoreIgnEffect_167", "iFlameDot_163" }) {
            SCOPED_TRACE(cls);
            Atom away = clip(cls, false);
            call(away, cls == std::string("iFlameDot_163") ? "frame10" : "frame1");
            EXPECT_EQ(number(away, "x"), 0);
            EXPECT_EQ(number(away, "y"), 0);
            Atom shown = clip(cls, true);
            call(shown, cls == std::string("iFlameDot_163") ? "frame10" : "frame1");
            EXPECT_EQ(number(shown, "x"), 300);
            EXPECT_EQ(number(shown, "y"), 365);
        }
        struct Case {
            Atom top;
            double y;
        };
        const Case freezer[] = { { num(100), 140 }, { str("100"), 10040 } };
        for (const Case& c : freezer) {
            toolsAt(num(300), num(400), num(200), c.top);
            Atom dot = clip("iFreezeDot_174", true);
            call(dot, "frame10");
            EXPECT_EQ(number(dot, "x"), 200);
            EXPECT_EQ(number(dot, "y"), c.y);
        }
    });
    // The first cycle after a smoke is added follows the igniter.
    inPlayer([&] {
        toolsAt(num(500), num(600), num(0), num(0));
        call(keptClip(1), "gotoAndPlay", { num(77) });
    });
    frames(1);
    inPlayer([&] {
        EXPECT_EQ(number(keptClip(1), "x"), 500);
        EXPECT_EQ(number(keptClip(1), "y"), 565);
        EXPECT_EQ(number(keptClip(0), "x"), 0) << "the copy off the stage stays";
    });
}

// The blast and the dying flame jump to the finger; the blast then hands the igniter back to
// its lit frame, and without a movie clip for a parent it is the null reference.
TEST_F(LabEffectClips, TheBlastFollowsTheFingerAndHandsBackToTheLitIgniter)
{
    view->mouseMove(200, 300);
    inPlayer([&] {
        for (const char* cls : { "iFlameDotBlast_165", "iFlameDotExt_164" }) {
            Atom dot = clip(cls, true);
            call(dot, cls == std::string("iFlameDotBlast_165") ? "frame1" : "frame11");
            EXPECT_EQ(number(dot, "x"), 200) << cls;
            EXPECT_EQ(number(dot, "y"), 265) << cls;
        }
        // Any clip of several frames stands in for the igniter.
        Atom igniter = clip("Elephant_119", true);
        call(igniter, "gotoAndStop", { num(4) });
        Atom blast = clip("iFlameDotBlast_165", false);
        call(igniter, "addChild", { blast });
        call(blast, "frame7");
        EXPECT_EQ(frame(igniter), 2);

        for (bool withParent : { false, true }) {
            Atom orphan = clip("iFlameDotBlast_165", false);
            if (withParent)
                call(construct("glimt.display.Sprite", {}), "addChild", { orphan });
            pondrak::embed::Report report = core->runNative([&] {
                Atom argv[1] = { orphan };
                core->toplevel()->callFunction(get(orphan, "frame7"), 0, argv);
            });
            EXPECT_FALSE(report.completed()) << withParent;
            EXPECT_NE(report.message.find("1009"), std::string::npos) << report.message;
        }
    });
}

// The bubbles: every pass through frame 15 skips ahead 0 to 10 frames; the rising bubble at frame
// 30 off the stage comes to rest on frame 1.
TEST_F(LabEffectClips, BubblesSkipAheadAndRestOffTheStage)
{
    inPlayer([&] {
        Atom bubble = clip("泡泡_328", true);
        Draws draws = upcomingDraws();
        // The frame's own script runs as the clip arrives there, and once more when called.
        call(bubble, "gotoAndStop", { num(15) });
        draws.next();
        // A draw that lands on frame 15 itself runs the frame's script once more: the test
        // takes Math.random's draws past those, so that one jump is seen.
        for (Draws ahead = draws; lab::randomFrame(ahead.next(), 10, 15) == 15; ahead = draws) {
            call(definition("Math"), "random");
            draws.next();
        }
        call(bubble, "frame15");
        EXPECT_EQ(frame(bubble), lab::randomFrame(draws.next(), 10, 15));

        // Off the stage, frame 30 sends the bubble back to frame 1, whose script gives it a new
        // start among the first frames; it never plays on past 30.
        Atom rising = clip("泡泡2_329", false);
        call(rising, "gotoAndStop", { num(30) });
        EXPECT_LE(frame(rising), 10);
        call(rising, "frame30");
        EXPECT_LE(frame(rising), 10);
    });
}

} // namespace
} // namespace player::testing
