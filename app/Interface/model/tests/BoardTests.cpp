/*
 * Checks the control board's pages, buttons and fade, the steel ring's heat readout, and the
 * magnifier's two lenses. Most tests walk a table of cases through functions that keep nothing
 * between calls. The fade tests therefore carry the returned alpha and visibility into the next
 * step themselves, as a caller running the animation must.
 */
#include "app/Interface/model/Board.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace lab {
namespace {

// Flattens a button list into "button>handler" pairs separated by single spaces, so one string
// comparison covers names, handlers, order and count. An empty list gives an empty string.
std::string buttonsOf(const std::vector<BoardButton>& buttons)
{
    std::string text;
    for (const BoardButton& b : buttons)
        text += std::string(text.empty() ? "" : " ") + b.button + ">" + b.handler;
    return text;
}

TEST(ControlBoard, EachKindGetsItsPageAndButtons)
{
    struct Case {
        const char* type;
        const char* page;
        const char* buttons;
    };
    // The page label can differ from the type: Watch and Bowl share the Funnel page. Matching is
    // case-sensitive, so "heater" gets the TT page and not the Heater one.
    const Case cases[] = {
        { "Heater", "Heater", "btnLit>iLit btnClose>iDelete" },
        { "TT", "TT", "" },
        { "SteelStand", "SteelStand", "btnClose>iDelete" },
        { "Tripod", "Tripod", "btnClose>iDelete" },
        { "SteelRing", "SteelRing", "" },
        { "Funnel", "Funnel", "btnClose>iDelete btnClear>iClear" },
        { "Watch", "Funnel", "btnClose>iDelete btnClear>iClear" },
        { "Bowl", "Funnel", "btnClose>iDelete btnClear>iClear" },
        { "Dropper", "Dropper", "btnClose>iDelete" },
        // Every other kind is a vessel.
        { "Beaker1", "TT", "" },
        { "Awl", "TT", "" },
        { "", "TT", "" },
        { "heater", "TT", "" },
    };
    for (const Case& c : cases) {
        BoardPage page = boardPage(c.type);
        EXPECT_EQ(page.label, c.page) << c.type;
        EXPECT_EQ(buttonsOf(page.buttons), c.buttons) << c.type;
    }
}

TEST(ControlBoard, OnlyTheSecondAndTenthFramesBindButtons)
{
    struct Case {
        int frame;
        const char* buttons;
    };
    // The neighbours of frames 2 and 10 are listed to show that they bind nothing. Frame 10 has
    // the buttons of frame 2 except btnStore.
    const Case cases[] = {
        { 1, "" },
        { 2, "btnClear>iClear btnTube>iAddTube btnStore>iStore btnClose>iDelete" },
        { 3, "" },
        { 9, "" },
        { 10, "btnClear>iClear btnTube>iAddTube btnClose>iDelete" },
        { 11, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(buttonsOf(boardFrameButtons(c.frame)), c.buttons) << c.frame;
}

// Rows: frames of a fade from a start, with the alpha, visibility and running state after each.
TEST(ControlBoard, FadesByATenthAFrame)
{
    struct Step {
        double alpha;
        bool visible, running;
    };
    struct Case {
        const char* what;
        double alpha;
        bool shown, visible;
        std::vector<Step> steps;
    };
    // The fade-out is not clamped at zero: 0.25 goes to 0.15, 0.05 and then -0.05, and that last
    // step both hides the board and stops the fade. A fade-in keeps running even at full alpha.
    const Case cases[] = {
        { "fades in from hidden", 0, true, false,
            { { 0.1, true, true }, { 0.2, true, true }, { 0.3, true, true } } },
        { "stays at full once there", 1, true, true, { { 1, true, true }, { 1, true, true } } },
        { "fades out and stops", 0.25, false, true,
            { { 0.15, true, true }, { 0.05, true, true }, { -0.05, false, false } } },
        { "an invisible board at zero stops at once", 0, false, false, { { 0, false, false } } },
        { "shown again during the fade-out", 0.45, true, true, { { 0.55, true, true }, { 0.65, true, true } } },
    };
    for (const Case& c : cases) {
        double alpha = c.alpha;
        bool visible = c.visible;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            BoardFade step = boardFadeStep(alpha, c.shown, visible);
            // Repeated steps of 0.1 are not exact in binary, so alpha is compared with a
            // tolerance; the two flags must match exactly.
            EXPECT_NEAR(step.alpha, c.steps[i].alpha, 1e-9) << c.what << " frame " << i;
            EXPECT_EQ(step.visible, c.steps[i].visible) << c.what << " frame " << i;
            EXPECT_EQ(step.running, c.steps[i].running) << c.what << " frame " << i;
            alpha = step.alpha;
            visible = step.visible;
        }
    }
}

// A full fade-out from full alpha ends within eleven frames (ten tenths and the rounding).
TEST(ControlBoard, AFullFadeOutEnds)
{
    double alpha = 1;
    bool visible = true;
    int frames = 0;
    // The limit of 20 ends the loop even if the fade never reports that it has stopped; the checks
    // below then fail instead of the test hanging.
    for (bool running = true; running && frames < 20; ++frames) {
        BoardFade step = boardFadeStep(alpha, false, visible);
        alpha = step.alpha;
        visible = step.visible;
        running = step.running;
    }
    EXPECT_FALSE(visible);
    EXPECT_GE(frames, 10);
    EXPECT_LE(frames, 11);
}

// The heat table is printed by ring_heat_table.py.
TEST(SteelRing, TheReadoutFallsOffAsAGaussianOfTheHeight)
{
    struct Case {
        double y, maxCap, heat;
    };
    // The peak is at -163, where the heat equals maxCap. Heights 100 to either side, -263 and -63,
    // give the same value: 358 of 500, 573 of 800 or 717 of 1000. Expected heats are whole
    // numbers, so the comparison can be exact.
    const Case cases[] = {
        { -163, 500, 500 }, { -263, 500, 358 }, { -63, 500, 358 }, { -340, 500, 176 }, { -130, 500, 482 },
        { -200, 500, 478 }, { -300, 500, 267 }, { -163, 800, 800 }, { -263, 800, 573 }, { -63, 800, 573 },
        { -340, 800, 282 }, { -130, 800, 771 }, { -200, 800, 764 }, { -300, 800, 428 }, { -163, 1000, 1000 },
        { -263, 1000, 717 }, { -63, 1000, 717 }, { -340, 1000, 352 }, { -130, 1000, 964 }, { -200, 1000, 955 },
        { -300, 1000, 535 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ringHeat(c.y, c.maxCap), c.heat) << c.y << " over " << c.maxCap;
}

TEST(SteelRing, TheReadoutText)
{
    struct Case {
        double y, maxCap;
        const char* text;
    };
    // The text carries the same whole number as the heat table: -340 with a top of 800 reads 282
    // in both.
    const Case cases[] = {
        { -163, 800, "800\u00B0C" },
        { -340, 800, "282\u00B0C" },
        { -163, 0, "0\u00B0C" },
        // A heater without a top temperature reads as the script would print it.
        { -163, std::numeric_limits<double>::quiet_NaN(), "NaN\u00B0C" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ringHeatText(c.y, c.maxCap), c.text) << c.y;
}

TEST(SteelRing, TheReadoutFollowsTheRingAndMovesRightNearTheLeftEdge)
{
    struct Case {
        double standX, standY, ringY, scale;
        RingReadout expected;
    };
    // The readout sits 90 times the scale left of the stand, and 45 below the ring's scaled
    // height. At scale 0.8 that is 500 - 72 = 428 and 650 - 272 + 45 = 423; the 45 itself is not
    // scaled. A stand at 300 keeps this place, while one at 299 moves right by 400 times the
    // scale, from 209 to 609, and switches to background frame 2.
    const Case cases[] = {
        { 500, 650, -200, 1, { 410, 495, 1 } },
        { 500, 650, -340, 0.8, { 428, 423, 1 } },
        { 300, 650, -130, 1, { 210, 565, 1 } },
        { 299, 650, -130, 1, { 609, 565, 2 } },
        { 100, 600, -200, 0.5, { 255, 545, 2 } },
    };
    for (const Case& c : cases) {
        // One scale value serves both scale arguments, so these rows do not tell the two axes
        // apart.
        RingReadout r = ringReadout(c.standX, c.standY, kRingX, c.ringY, c.scale, c.scale);
        EXPECT_DOUBLE_EQ(r.x, c.expected.x) << c.standX << "," << c.ringY;
        EXPECT_DOUBLE_EQ(r.y, c.expected.y) << c.standX << "," << c.ringY;
        EXPECT_EQ(r.backgroundFrame, c.expected.backgroundFrame) << c.standX;
    }
    EXPECT_EQ(kRingBottom, -130);
}

TEST(Magnifier, TheTwoLenses)
{
    struct Case {
        bool adding;
        int open, rest;
        double scale;
        LensMatrix matrix; // of a drawing 100 wide and 150 high
        LensPoint picture; // lens at (300, 200) over a target at (280, 260)
    };
    // The matrix offsets are the width and the height less 20, each times the lens scale: 100 * 2
    // = 200 and 130 * 2 = 260. The picture's shift uses twice the distance between lens and target
    // in both modes, 2 * 20 = 40 across and 2 * -60 = -120 down, even where the lens scale is 4.
    const Case cases[] = {
        { false, 2, 7, 2, { 2, 2, 200, 260 }, { -15 - 40 - 200, -150 - (-120) - 305 } },
        { true, 8, 13, 4, { 4, 4, 400, 520 }, { -400 - 40 - 200, -200 - (-120) - 305 } },
    };
    for (const Case& c : cases) {
        LensMode mode = lensMode(c.adding);
        EXPECT_EQ(mode.openFrame, c.open);
        EXPECT_EQ(mode.restFrame, c.rest);
        EXPECT_EQ(mode.scale, c.scale);
        LensMatrix m = lensMatrix(c.adding, 100, 150);
        EXPECT_DOUBLE_EQ(m.a, c.matrix.a);
        EXPECT_DOUBLE_EQ(m.d, c.matrix.d);
        EXPECT_DOUBLE_EQ(m.tx, c.matrix.tx);
        EXPECT_DOUBLE_EQ(m.ty, c.matrix.ty);
        LensPoint p = lensPicturePlace(c.adding, 300, 200, 280, 260, kLensPictureWidth, kLensPictureHeight);
        EXPECT_DOUBLE_EQ(p.x, c.picture.x) << c.adding;
        EXPECT_DOUBLE_EQ(p.y, c.picture.y) << c.adding;
    }
    // Frames 7 and 13 are the rest frames of the two modes above, so the picture stays hidden
    // while a lens is still opening.
    for (int frame = 1; frame <= 13; ++frame)
        EXPECT_EQ(lensShowsPicture(frame), frame == 7 || frame == 13) << frame;
}

} // namespace
} // namespace lab
