// Wiping up after an explosion and clearing the bench in the headless player: the controller
// (made without its start-up) over a bench with an exploded vessel and a live one; its sponge a
// plain clip at its rest. The wipe passes the pointer's travel to the debris, the sweep carries
// the debris off in eight frames and deletes only it, and the lab menu's reset clears every view.

#include "LabBench.h"

#include <gtest/gtest.h>

namespace player::testing {
namespace {

using pondrak::falseAtom;
using pondrak::nullObjectAtom;
using pondrak::trueAtom;

class LabCleaning : public LabBench {
protected:
    // The create menu's movie: its main timeline holds the welcome animation as iWc.
    const char* movieName() const override { return "lab_menu"; }
    void SetUp() override
    {
        LabBench::SetUp();
        inPlayer([&] {
            domain = labWithData();
            Atom main = timeline()->toAtom();
            lab = make("iLab", { domain });
            call(main, "addChild", { lab });
            set(main, "myLab", lab);
            set(main, "target", lab);
            Atom welcome = construct("lab.test.Welcome", {});
            set(main, "iWc", welcome);
            pan = bareController("iPan");
            set(pan, "name", str("pPan"));
            set(pan, "iStage", main);
            set(pan, "iRolling", construct("Object", {}));
            set(pan, "cleaningx", num(0));
            // What the bench reads of the controller: the corner panel's refresh button, the
            // create menu and the amount display a deleted vessel closes.
            set(pan, "Ams", construct("lab.test.Amount", {}));
            Atom corner = construct("lab.test.Corner", {});
            set(corner, "pRefresh", construct("glimt.display.Sprite", {}));
            set(pan, "bset", corner);
            set(pan, "iCreator", construct("glimt.display.MovieClip", {}));
            Atom sponge = construct("glimt.display.MovieClip", {});
            set(sponge, "x", num(595));
            set(sponge, "y", num(680));
            set(sponge, "visible", falseAtom);
            call(pan, "addChild", { sponge });
            set(pan, "mClean", sponge);
            call(main, "addChild", { pan });
            set(main, "pPan", pan);
            exploded = item("iDevice", "Beaker1", 400, 537);
            live = item("iDevice", "Beaker1", 600, 537);
            set(exploded, "iIsExp", trueAtom);
        });
    }
    // What outlives a frame is found again through the timeline.
    Atom panAgain() { return get(timeline()->toAtom(), "pPan"); }
    Atom benchAgain() { return get(timeline()->toAtom(), "target"); }
    Atom sponge() { return get(panAgain(), "mClean"); }
    Atom benchView(int made) { return entry(get(benchAgain(), "iBox"), "id" + std::to_string(made)); }
    bool onBench(int made) { return pondrak::isObjectAtom(benchView(made)) && flag(benchView(made), "iLife"); }

    Atom exploded { nullObjectAtom };
    Atom live { nullObjectAtom };
};

// The explosion shows the sponge; a press on it and a release without a move start nothing. A
// move passes the pointer's travel to the debris only once the sponge is right of the press.
TEST_F(LabCleaning, TheWipeMovesOnlyTheDebrisAndOnlyToTheRight)
{
    inPlayer([&] {
        call(pan, "doExp", { exploded });
        EXPECT_TRUE(flag(sponge(), "visible"));
        call(pan, "cleandown", { nullObjectAtom });
        double pointer = number(pan, "mouseX");
        EXPECT_EQ(number(pan, "mcleanX"), pointer);
        EXPECT_EQ(number(pan, "minitcleanX"), 595);
        // Not yet right of the press: nothing passes.
        call(pan, "cleanmove", { nullObjectAtom });
        EXPECT_EQ(number(exploded, "x"), 400);
        // The sponge dragged 40 right and the pointer 40 past the last step.
        set(sponge(), "x", num(635));
        set(pan, "mcleanX", num(pointer - 40));
        call(pan, "cleanmove", { nullObjectAtom });
        EXPECT_EQ(number(exploded, "x"), 440);
        EXPECT_EQ(number(live, "x"), 600);
        EXPECT_EQ(number(pan, "mcleanX"), pointer);
        // The release where the last step left the pointer starts no sweep.
        call(pan, "cleanup", { nullObjectAtom });
    });
    frames(2);
    inPlayer([&] {
        EXPECT_EQ(number(panAgain(), "cleaningx"), 0);
        EXPECT_EQ(number(benchView(1), "x"), 440);
        EXPECT_TRUE(flag(sponge(), "visible"));
    });
}

// The whole gesture by the pointer: a press on the sponge and moves that drag it (never left of
// where the press found it, never off its height) and pass their travel to the debris.
TEST_F(LabCleaning, APointerWipeMovesTheDebrisAlongWithTheSponge)
{
    inPlayer([&] {
        Atom graphics = get(sponge(), "graphics");
        call(graphics, "beginFill", { num(0xF0D040) });
        call(graphics, "drawRect", { num(-40), num(-20), num(80), num(40) });
        call(pan, "doExp", { exploded });
    });
    view->mouseMove(600, 680);
    view->mouseDown(600, 680, 1);
    inPlayer([&] {
        EXPECT_EQ(number(panAgain(), "mcleanX"), 600);
        EXPECT_EQ(number(panAgain(), "minitcleanX"), 595);
    });
    struct Move {
        int x, y;
        double sponge, debris;
    };
    const Move moves[] = {
        { 560, 680, 595, 400 }, // left of the press: the sponge stays, nothing passes
        { 640, 600, 635, 440 }, // right and up: the sponge keeps its height
        { 900, 700, 895, 700 },
    };
    for (const Move& m : moves) {
        view->mouseMove(m.x, m.y);
        inPlayer([&] {
            EXPECT_EQ(number(sponge(), "x"), m.sponge) << m.x;
            EXPECT_EQ(number(sponge(), "y"), 680) << m.x;
            EXPECT_EQ(number(benchView(1), "x"), m.debris) << m.x;
            EXPECT_EQ(number(benchView(2), "x"), 600) << m.x;
        });
    }
    // The release finds the pointer where the last step left it: no sweep starts, the sponge
    // stays where it was let go and can be taken again.
    view->mouseUp(900, 700, 1);
    frames(1);
    inPlayer([&] {
        EXPECT_EQ(number(panAgain(), "cleaningx"), 0);
        EXPECT_EQ(number(sponge(), "x"), 895);
        EXPECT_TRUE(flag(sponge(), "visible"));
    });
}

// A release right of the last step starts the sweep: the debris moves by the swept steps (300,
// 240, ...) and is deleted in the eighth frame, at 1248.34176 swept; the live vessel stays where
// it was, and the brush rests hidden at 595 with nothing swept.
TEST_F(LabCleaning, TheSweepCarriesTheDebrisOffInEightFrames)
{
    inPlayer([&] {
        call(pan, "doExp", { exploded });
        set(pan, "mcleanX", num(number(pan, "mouseX") - 1));
        call(pan, "cleanup", { nullObjectAtom });
    });
    frames(1);
    inPlayer([&] {
        EXPECT_EQ(number(panAgain(), "cleaningx"), 300);
        EXPECT_EQ(number(benchView(1), "x"), 700);
        EXPECT_EQ(number(sponge(), "x"), 776);
    });
    frames(6);
    inPlayer([&] {
        EXPECT_EQ(number(panAgain(), "cleaningx"), 1185.4272);
        // Positions are kept in twentieths of a pixel, one rounding a frame.
        EXPECT_NEAR(number(benchView(1), "x"), 400 + 1185.4272, 7 * 0.05);
        EXPECT_TRUE(onBench(1));
    });
    frames(1);
    inPlayer([&] {
        EXPECT_FALSE(onBench(1));
        EXPECT_TRUE(onBench(2));
        EXPECT_EQ(number(benchView(2), "x"), 600);
        EXPECT_EQ(number(panAgain(), "cleaningx"), 0);
        EXPECT_FALSE(flag(sponge(), "visible"));
        EXPECT_EQ(number(sponge(), "x"), 595);
    });
    frames(1);
    inPlayer([&] { EXPECT_EQ(number(panAgain(), "cleaningx"), 0) << "the sweep's listener is gone"; });
}

// The reset deletes the live and the exploded views and parks the brush; a sweep still running
// goes on from nothing swept.
TEST_F(LabCleaning, TheResetClearsEveryViewAndASweepGoesOnFromNothing)
{
    inPlayer([&] {
        call(pan, "doExp", { exploded });
        call(pan, "Clean");
    });
    frames(2);
    inPlayer([&] {
        EXPECT_EQ(number(panAgain(), "cleaningx"), 540);
        call(panAgain(), "d_ac", { nullObjectAtom });
        EXPECT_FALSE(onBench(1));
        EXPECT_FALSE(onBench(2));
        EXPECT_EQ(number(panAgain(), "cleaningx"), 0);
        EXPECT_FALSE(flag(sponge(), "visible"));
        EXPECT_EQ(number(sponge(), "x"), 595);
    });
    frames(1);
    inPlayer([&] { EXPECT_EQ(number(panAgain(), "cleaningx"), 300); });
}

} // namespace
} // namespace player::testing
