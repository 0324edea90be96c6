// The number ruler's graduations, glide and snap, and the scroller's drag, release and spring,
// frame by frame.

#include "app/Interface/model/NumberRuler.h"
#include "app/Interface/model/ScrollerMotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

namespace lab {
namespace {

TEST(NumberRuler, ValuesAreGraduationsOf34Point3RoundedHalvesUp)
{
    struct Case {
        double x;
        double value;
    };
    const Case cases[] = {
        { 0, 0 },
        { -102.9, 3 },
        { -17.15, 1 }, // half a unit goes up
        { -17.14, 0 },
        { -51.45, 2 },
        { -34.3 * 12 + 17.2, 11 },
        { 10, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberRuler::valueAt(c.x), c.value) << c.x;
    EXPECT_DOUBLE_EQ(NumberRuler::positionOf(3), -102.9);
}

TEST(NumberRuler, OnlyAFastStepAfterMoreThanFourMovesFlicks)
{
    struct Case {
        double lastStep;
        uint32_t moves;
        bool flick;
    };
    const Case cases[] = {
        { 5, 5, true },
        { -3.5, 9, true },
        { 40, 4, false },
        { 3, 10, false },
        { -3, 10, false },
        { 0, 0, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberRuler::isFlick(c.lastStep, c.moves), c.flick) << c.lastStep << " " << c.moves;
}

// Each release, frame by frame until it settles or rests on a limit: the frames taken and where
// the bar ends. The bar is 500 units wide, so it travels from -475 to 0.
TEST(NumberRuler, ReleasedBarsGlideThenEaseOntoAGraduation)
{
    struct Case {
        const char* what;
        double x, glide;
        int frames; // frames until the last (Settled or AtLimit)
        NumberRuler::Frame last;
        double endX;
    };
    const double sixSevenths = 6.0 / 7.0;
    const Case cases[] = {
        { "0.4 from a graduation stays", -102.5, 0, 1, NumberRuler::Frame::Settled, -102.5 },
        { "0.5 away eases by sevenths", -102.4, 0, 3, NumberRuler::Frame::Settled,
            -102.9 + 0.5 * sixSevenths * sixSevenths },
        { "eases from the other side", -103.4, 0, 3, NumberRuler::Frame::Settled,
            -102.9 - 0.5 * sixSevenths * sixSevenths },
        // 2.0, 1.9, ... 0.4: 17 glide frames and 20.4 units, to -79.6; then it eases onto -68.6
        // from 11 units away: (6/7)^n * 11 <= 0.4 after 22 frames.
        { "a glide of 2 per frame", -100, 2, 17 + 22 + 1, NumberRuler::Frame::Settled,
            -68.6 - 11 * std::pow(sixSevenths, 22) },
        { "beyond the right limit", 3, 0, 1, NumberRuler::Frame::AtLimit, 0 },
        { "a glide past the left limit", -470, -6, 2, NumberRuler::Frame::AtLimit, -475 },
    };
    for (const Case& c : cases) {
        NumberRuler bar { c.x, 500, c.glide };
        NumberRuler::Frame frame = NumberRuler::Frame::Moving;
        int frames = 0;
        while (frame == NumberRuler::Frame::Moving && frames < 1000) {
            frame = bar.step();
            ++frames;
        }
        EXPECT_EQ(frames, c.frames) << c.what;
        EXPECT_EQ(frame, c.last) << c.what;
        EXPECT_NEAR(bar.x, c.endX, 1e-9) << c.what;
    }
}

// The glide's steps: each 0.1 less than the one before while the speed is above 0.3.
TEST(NumberRuler, AGlideSlowsByATenthEachFrame)
{
    NumberRuler bar { -200, 500, 2 };
    double before = bar.x;
    for (double expected = 2.0; expected > 0.3 + 1e-9; expected -= 0.1) {
        EXPECT_EQ(bar.step(), NumberRuler::Frame::Moving);
        EXPECT_NEAR(bar.x - before, expected, 1e-9);
        before = bar.x;
    }
    EXPECT_LE(std::fabs(bar.glide), 0.3 + 1e-9);
}

// The scroller of three pages 100 units wide in a box 300 wide: it moves from 0 (first page)
// to -200 (last).
class Scroller : public ::testing::Test {
protected:
    void SetUp() override { motion.setBounds(300, 300, 0, 0); }
    ScrollerMotion motion;
};

TEST_F(Scroller, BoundsAndPagesFollowTheBox)
{
    EXPECT_EQ(motion.rightBound(), 0);
    EXPECT_EQ(motion.leftBound(), -200);
    EXPECT_EQ(motion.sectionWidth(), 100);
    struct Case {
        double x;
        int32_t page;
    };
    for (const Case& c : { Case { 0, 0 }, Case { -200, 2 }, Case { -149, 1 }, Case { -150, 2 }, Case { 30, 0 } })
        EXPECT_EQ(motion.pageAt(c.x), c.page) << c.x;

    // A box wider than the content's last page never lets the left end pass the right one; the
    // left padding moves both.
    ScrollerMotion narrow;
    narrow.setBounds(300, 50, 0, 0);
    EXPECT_EQ(narrow.leftBound(), 0);
    ScrollerMotion padded;
    padded.setBounds(300, 300, 10, 5);
    EXPECT_EQ(padded.rightBound(), 10);
    EXPECT_EQ(padded.leftBound(), 100 - 300 - 5 + 10);
}

TEST_F(Scroller, DragsAreDampedBeyondTheEnds)
{
    struct Case {
        double initX, mouseX, initMouseX;
        double x;
    };
    const Case cases[] = {
        { -50, 130, 100, -20 },
        { 0, 130, 100, 10 },   // 30 beyond the right end shows 10
        { -200, 70, 100, -210 },
        { -100, 100, 100, -100 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(motion.dragged(c.initX, c.mouseX, c.initMouseX), c.x) << c.initX << " " << c.mouseX;
}

TEST_F(Scroller, FingerSpeedComesFromTheLastTwoSamples)
{
    std::deque<double> samples;
    ScrollerMotion::addSample(samples, 100);
    EXPECT_EQ(ScrollerMotion::fingerSpeed(samples), 0); // one sample: a release in the first frame
    ScrollerMotion::addSample(samples, 80);
    ScrollerMotion::addSample(samples, 105);
    EXPECT_EQ(samples.size(), ScrollerMotion::kSampleSize);
    EXPECT_EQ(ScrollerMotion::fingerSpeed(samples), 20); // 25 x 0.8
    ScrollerMotion::addSample(samples, 104);
    EXPECT_EQ(ScrollerMotion::fingerSpeed(samples), -1); // -0.8 rounds to -1
}

TEST_F(Scroller, ReleasesSettleOnAPageAtMostOneAway)
{
    using Kind = ScrollerMotion::Settle::Kind;
    struct Case {
        double x, speed;
        Kind kind;
        double target, frames;
    };
    const Case cases[] = {
        { -40, 0, Kind::Tween, 0, 9 },
        { -60, 0, Kind::Tween, -100, 9 },
        // Projected to 160: boundary 200, brought back to 0; |round(40 / 20 x 2)| + 1 = 5, raised
        // to 6.
        { -40, 20, Kind::Tween, 0, 6 },
        { -40, -20, Kind::Tween, -100, 7 },
        // Projected to -12: the nearest boundary is 0 and |round(10 / -2 x 2)| + 1 = 11.
        { -10, -2, Kind::Tween, 0, 11 },
        { 0, 0, Kind::Rest, 0, 0 },
        { -200, 0, Kind::Rest, 0, 0 },
        { 30, 0, Kind::Spring, 0, 0 },
        { -230, 5, Kind::Spring, 0, 0 },
    };
    for (const Case& c : cases) {
        ScrollerMotion::Settle settle = motion.settle(c.x, c.speed);
        EXPECT_EQ(settle.kind, c.kind) << c.x << " " << c.speed;
        if (c.kind != Kind::Tween)
            continue;
        EXPECT_EQ(settle.target, c.target) << c.x << " " << c.speed;
        EXPECT_EQ(settle.frames, c.frames) << c.x << " " << c.speed;
    }
}

// Beyond an end the spring pulls the content back until it no longer moves outwards; then it
// bounces onto the end. Inside the ends the speed dies by one per frame.
TEST_F(Scroller, TheSpringPullsBackFromBeyondAnEnd)
{
    struct Case {
        double x, speed;
        std::vector<double> xs; // x after each frame until the bounce
        double bounceTarget;
    };
    const Case cases[] = {
        { 30, 0, { 30 }, 0 },
        // Speed 8 - 5 = 3, still outwards; then 3 - 13 = -10, and it bounces.
        { 5, 8, { 13, 16 }, 0 },
        { -210, -4, { -214 }, -200 },
    };
    for (const Case& c : cases) {
        double x = c.x, speed = c.speed, target = 0;
        std::vector<double> xs;
        bool bounced = false;
        while (!bounced && xs.size() < 50) {
            bounced = motion.freeMotionFrame(x, speed, target);
            xs.push_back(x);
        }
        EXPECT_EQ(xs, c.xs) << c.x;
        EXPECT_TRUE(bounced) << c.x;
        EXPECT_EQ(target, c.bounceTarget) << c.x;
    }
    double x = -100, speed = 3, target = 0;
    for (double expected : { -97.0, -95.0, -94.0, -94.0 }) {
        EXPECT_FALSE(motion.freeMotionFrame(x, speed, target));
        EXPECT_EQ(x, expected);
    }
    EXPECT_EQ(speed, 0);
}

// A content only a few units wide has pages so narrow that stepping page by page towards the
// finger's projection would take millions of steps; the target is still at most one away.
TEST(ScrollerMotionLimits, ATinyPageSettlesAtOnce)
{
    ScrollerMotion motion;
    motion.setBounds(3e-6, 1e-6, 0, 0);
    ScrollerMotion::Settle settle = motion.settle(0, 4000);
    EXPECT_LE(std::fabs(settle.target), motion.sectionWidth() * 1.000001);
}

} // namespace
} // namespace lab
