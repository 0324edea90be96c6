#include "app/Interface/model/LabTools.h"
#include "app/Interface/model/tests/TestNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lab {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The mouth of a vessel as the tube sees it; the rows come from tube_geometry_table.py.
TEST(LabTools, TubeEndsSitOnTheVesselsMouths)
{
    struct Case {
        double x, y, artX, artY, artScaleX, artScaleY;
        bool stopper;
        double tubeX, tubeY, r, endX, endY;
    };
    const Case cases[] = {
        { 300, 500, 0, 0, 1, 1, false, 300, 500, 1, 0, -230 },
        { 400, 500, 10, -5, 0.8, 0.8, false, 300, 450, 2, 120, -328.0 },
        { 200, 600, 0, 0, 0.5, 0.7, true, 100, 100, 1.5, 185.5, 353.75 },
        // The mouth's height follows the art's horizontal scale, the stopper's its vertical.
        { 200, 600, 0, 0, 1, 2, false, 200, 600, 1, 0, -230 },
        { 200, 600, 0, 0, 1, 2, true, 200, 600, 1, 114, -180 },
    };
    for (const Case& c : cases) {
        TubeVessel vessel { c.x, c.y, c.artX, c.artY, c.artScaleX, c.artScaleY, c.stopper };
        TubePoint end = tubeEnd(vessel, c.tubeX, c.tubeY, c.r);
        EXPECT_NEAR(end.x, c.endX, 1e-9) << c.x << "," << c.y << " r " << c.r;
        EXPECT_NEAR(end.y, c.endY, 1e-9) << c.x << "," << c.y << " r " << c.r;
    }
}

TEST(LabTools, TubeBodyTurnsTowardsTheFarEnd)
{
    struct Case {
        TubePoint from, to;
        double previous, rotation;
    };
    const Case cases[] = {
        { { 0, 0 }, { 100, -100 }, 7, 45.0 },
        { { 0, 0 }, { 100, 100 }, 7, 135.0 },
        { { 0, 0 }, { -100, 100 }, 7, 225.0 },
        { { 0, 0 }, { -100, -100 }, 7, -45.0 },
        { { 10, 20 }, { 13, -400 }, 7, 0.4092486080349388 },
        // Level and plumb ends, and ends that are not numbers, keep the rotation.
        { { 0, 0 }, { 100, 0 }, 30, 30 },
        { { 0, 0 }, { 0, 100 }, 30, 30 },
        { { 0, 0 }, { kNaN, 100 }, 30, 30 },
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(tubeRotation(c.from, c.to, c.previous), c.rotation, 1e-9)
            << c.to.x << "," << c.to.y << " from " << c.from.x << "," << c.from.y;
    }
    EXPECT_DOUBLE_EQ(tubeLength({ 0, 0 }, { 30, 40 }, 2), 25);
    EXPECT_DOUBLE_EQ(tubeLength({ 5, 5 }, { 5, 5 }, 1), 0);
}

// No transfer takes more than its source holds.
TEST(LabTools, TransfersAreClampedToWhatTheSourceHolds)
{
    struct Case {
        double wanted, held, moved;
    };
    const Case cases[] = {
        { 5, 100, 5 },
        { 5, 2, 2 },
        { 5, 0, 0 },
        { 5, -1, 0 },
        { -3, 10, 0 },
        { kNaN, 10, 0 },
        { 5, kNaN, 0 },
        { kInfinity, 3, 3 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(transferableMass(c.wanted, c.held), c.moved) << c.wanted << " of " << c.held;
}

// The dropper at y 400: the empty bulb follows a touch rising from 430 and takes up at 330 or
// above; the full bulb follows a touch coming down from 360 and releases at 440.5 or below.
TEST(LabTools, DropperSqueezeFollowsTheTouch)
{
    using Action = DropperSqueeze::Action;
    struct Case {
        bool full;
        double stageY;
        Action action;
        int frame;
    };
    const Case cases[] = {
        { false, 400, Action::Frame, 4 },
        { false, 430, Action::Frame, 1 },
        { false, 500, Action::Frame, 1 },
        { false, 334, Action::Frame, 12 },
        { false, 330, Action::TakeUp, 13 },
        { false, 100, Action::TakeUp, 13 },
        { true, 360, Action::Frame, 17 },
        { true, 300, Action::Frame, 17 },
        { true, 437, Action::Frame, 28 },
        { true, 440.5, Action::Release, 28 },
        { false, kNaN, Action::None, 0 },
        { true, kInfinity, Action::None, 0 },
    };
    for (const Case& c : cases) {
        DropperSqueeze squeeze = dropperSqueeze(c.full, 400, c.stageY);
        EXPECT_EQ(squeeze.action, c.action) << (c.full ? "full " : "empty ") << c.stageY;
        EXPECT_EQ(squeeze.frame, c.frame) << (c.full ? "full " : "empty ") << c.stageY;
    }
}

// A turn of the spoon scoops a thirtieth of its angle of each solid, or pours that share of
// everything it holds, never more than all of it.
TEST(LabTools, SpoonTurnScoopsOrPours)
{
    using Action = SpoonTurn::Action;
    struct Case {
        double step, held;
        Action action;
        double amount;
    };
    const Case cases[] = {
        { 15, 0, Action::Scoop, 0.5 },
        { 15, 4.9, Action::Scoop, 0.5 },
        { 15, 5, Action::None, 0 },
        { -15, 1, Action::Pour, 0.5 },
        { -45, 1, Action::Pour, 1 },
        { -15, 0, Action::None, 0 },
        { 0, 1, Action::None, 0 },
        { kNaN, 1, Action::None, 0 },
        { -kInfinity, 1, Action::None, 0 },
        { 15, kNaN, Action::None, 0 },
    };
    for (const Case& c : cases) {
        SpoonTurn turn = spoonTurn(c.step, c.held);
        EXPECT_EQ(turn.action, c.action) << c.step << " holding " << c.held;
        EXPECT_DOUBLE_EQ(turn.amount, c.amount) << c.step << " holding " << c.held;
    }
    struct Angle {
        double current, step, turned;
    };
    const Angle angles[] = {
        { 0, 15, 19.5 },
        { 80, 15, 90 },
        { 0, -100, -30 },
        { 10, kNaN, 10 },
        { kNaN, 15, 0 },
    };
    for (const Angle& a : angles)
        EXPECT_DOUBLE_EQ(spoonArtRotation(a.current, a.step), a.turned) << a.current << " + " << a.step;
}

} // namespace
} // namespace lab
