#include "app/Interface/model/VesselHand.h"

#include <gtest/gtest.h>

#include <vector>

namespace lab {
namespace {

TEST(VesselHand, AMoveLiftsPastTenPixels)
{
    struct Case {
        double dx, dy;
        bool lifts;
    };
    const Case cases[] = {
        { 10, 0, false }, { 0, -10, false }, { 6, 8, false }, { 10.1, 0, true }, { -7.1, 7.1, true }, { 0, 0, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(liftsVessel(100, 200, 100 + c.dx, 200 + c.dy), c.lifts) << c.dx << "," << c.dy;
}

TEST(VesselHand, OnlyTheTestTubeAndTheFunnelStayDown)
{
    for (const char* type : { "TT", "Funnel" })
        EXPECT_FALSE(risesWhenCarried(type)) << type;
    for (const char* type : { "Beaker1", "Beaker2", "Awl", "Boiler2", "Watch", "Bowl", "GasBottle" })
        EXPECT_TRUE(risesWhenCarried(type)) << type;
}

TEST(VesselHand, TheMenuEndsAtThreeHundred)
{
    EXPECT_TRUE(isOverMenu(299));
    EXPECT_TRUE(isOverMenu(299.95));
    EXPECT_FALSE(isOverMenu(300));
    EXPECT_FALSE(isOverMenu(768));
}

// Each row: the movement of successive frames and whether stirring is on after each.
TEST(VesselHand, TheFourthShakenFrameInARowStirs)
{
    struct Case {
        const char* what;
        std::vector<double> moves;
        std::vector<bool> stirs;
    };
    const Case cases[] = {
        { "three fast frames", { 11, -11, 11 }, { false, false, false } },
        { "four fast frames", { 11, -11, 11, 11 }, { false, false, false, true } },
        { "exactly ten is calm", { 11, 11, 11, 10, 11 }, { false, false, false, false, false } },
        { "calm stops at once", { 11, 11, 11, 11, 11, 0, 11, 11, 11, 11 },
            { false, false, false, true, true, false, false, false, false, true } },
    };
    for (const Case& c : cases) {
        double count = 0;
        bool stirring = false;
        for (size_t i = 0; i < c.moves.size(); ++i) {
            // Down the screen counts as across does.
            ShakeStep step = i % 2 ? shakeStep(count, 0, c.moves[i]) : shakeStep(count, c.moves[i], 0);
            count = step.mixTime;
            if (step.stops)
                stirring = false;
            if (step.stirs)
                stirring = true;
            EXPECT_EQ(stirring, c.stirs[i]) << c.what << " frame " << i + 1;
            EXPECT_EQ(step.stops, c.moves[i] <= 10 && c.moves[i] >= -10) << c.what << " frame " << i + 1;
        }
    }
}

// The body rises from its rest offset 2 in steps of 3 until it is at or past 10 above it, then
// snaps there; it comes back the same way; a body already past its goal snaps to it.
TEST(VesselHand, TheBodyRisesAndSettlesThreePixelsAFrame)
{
    std::vector<double> up;
    BodyStep step { 2, false };
    while (!(step = raiseStep(step.y, 2)).done)
        up.push_back(step.y);
    EXPECT_EQ(up, (std::vector<double> { -1, -4, -7, -10 }));
    EXPECT_EQ(step.y, -8);
    std::vector<double> down;
    while (!(step = lowerStep(step.y, 2)).done)
        down.push_back(step.y);
    EXPECT_EQ(down, (std::vector<double> { -5, -2, 1, 4 }));
    EXPECT_EQ(step.y, 2);
    EXPECT_EQ(raiseStep(-20, 2).y, -8);
    EXPECT_TRUE(raiseStep(-20, 2).done);
}

TEST(VesselHand, TheFortySixthHeldFrameOpensTheZoom)
{
    EXPECT_FALSE(holdOpensZoom(45));
    EXPECT_TRUE(holdOpensZoom(46));
    EXPECT_FALSE(holdOpensZoom(0));
}

} // namespace
} // namespace lab
