// The welcome tutorial tried as a new user would on a first launch of the main movie: every step
// moved on by the action it teaches, done with the finger where the step's card points.

#include "LabScripts.h"
#include "app/Interface/model/Tutorial.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace player::testing {
namespace {

struct Point {
    double x, y;
};

class WelcomeTutorial : public LabModelScripts {
protected:
    const char* movieName() const override { return "main"; }

    Atom document() { return timeline()->toAtom(); }
    Atom welcome() { return get(document(), "iWc"); }
    int welcomeFrame() { return int(number(welcome(), "currentFrame")); }

    // Plays frames until the clip stands on the frame (at most the frames between it and the
    // frame it left, and a few); whether it got there.
    bool reach(int frame)
    {
        for (int played = 0; played < lab::tutorial::kLastFrame && welcomeFrame() != frame; ++played)
            frames(1);
        return welcomeFrame() == frame;
    }
    // Where a point of an object's own space stands on the stage.
    Point at(Atom object, double x, double y)
    {
        Point found {};
        inPlayer([&] {
            Atom global = call(object, "localToGlobal", { construct("glimt.geom.Point", { num(x), num(y) }) });
            found = { number(global, "x"), number(global, "y") };
        });
        return found;
    }
    // An icon-bar button pulled down.
    void pull(Atom button)
    {
        Point p = at(button, 0, 0);
        stroke(p, { { p.x, p.y + 60 }, { p.x, p.y + 140 }, { p.x, p.y + 240 } });
    }
    void tap(Point p)
    {
        fingerDown(p.x, p.y);
        fingerUp(p.x, p.y);
    }
    // A press, the finger moved through the points a frame apart, and the release at the last.
    void stroke(Point from, std::initializer_list<Point> through)
    {
        fingerDown(from.x, from.y);
        Point last = from;
        for (Point p : through) {
            frames(1);
            fingerMove(p.x, p.y);
            last = p;
        }
        frames(1);
        fingerUp(last.x, last.y);
    }
};

TEST_F(WelcomeTutorial, RunsToItsEndByTheTaughtActions)
{
    frames(115);
    Atom pan = get(document(), "pPan");
    auto control = [&](std::initializer_list<const char*> path) {
        Atom object = pan;
        for (const char* name : path)
            object = get(object, name);
        return object;
    };
    auto bottle = [&] { return call(control({ "iCreator", "ele" }), "getChildAt", { num(0) }); };
    auto beaker = [&] { return entry(get(get(document(), "myLab"), "iBox"), "id1"); };
    // A bottle carried from the shelf over the beaker and let go there.
    auto pour = [&] {
        Point from = at(bottle(), 0, -30), below = at(bottle(), 0, 40), over = at(beaker(), 0, -120);
        stroke(from, { { from.x, (from.y + below.y) / 2 }, below, { (below.x + over.x) / 2, over.y }, over });
    };
    struct Step {
        int frame;
        std::function<void()> action;
    };
    const Step steps[] = {
        { 1, [&] { tap({ 512, 384 }); } },
        { 42, [&] { tap({ 512, 384 }); } },
        { 100, [&] { pull(control({ "btnSet", "btnEquip" })); } },
        // The beaker taken off the strip and carried to the bench.
        { 159, [&] {
             Atom item = control({ "iCreator", "iSet", "btnBeaker" });
             Point p = at(item, 0, -40);
             stroke(p, { at(item, 0, -30), at(item, 0, -20), { 300, 400 }, { 400, 450 } });
         } },
        // The bench tapped away from the beaker.
        { 176, [&] { tap({ 800, 650 }); } },
        { 213, [&] { pull(control({ "btnSet", "btnSub" })); } },
        // The liquids' tab, then a liquid poured into the beaker.
        { 257, [&] {
             tap(at(control({ "iCreator", "iTS", "go3" }), 0, 18));
             frames(2);
             pour();
         } },
        { 322, [&] { tap(at(control({ "iCreator", "iTS", "go2" }), 0, 18)); } },
        { 363, pour },
        { 427, [&] { tap(at(control({ "bset", "pLabel" }), 0, 0)); } },
        { 436, [&] { tap(at(control({ "iMenu", "pClose" }), 0, 0)); } },
        { 454, [&] {
             EXPECT_EQ(number(get(document(), "myLab"), "iDvNum"), 1) << "the beaker stands on the bench";
             tap(at(control({ "bset", "pRefresh" }), 0, 0));
         } },
        { 463, [&] { tap(at(control({ "iMenu", "btnReset" }), 0, 0)); } },
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(reach(step.frame)) << "stands on " << welcomeFrame() << ", not on the step " << step.frame;
        frames(1);
        ASSERT_EQ(welcomeFrame(), step.frame) << "the clip waits on its step";
        step.action();
        frames(2);
        ASSERT_NE(welcomeFrame(), step.frame) << "the action of the step " << step.frame << " moved it on";
    }
    // The clip leaves the display in the frame it reaches its last.
    ASSERT_TRUE(reach(lab::tutorial::kLastFrame));
    EXPECT_TRUE(pondrak::isNullOrUndefined(get(welcome(), "parent"))) << "the clip left the display";
    // The reset page cleared the bench.
    EXPECT_EQ(number(get(document(), "myLab"), "iDvNum"), 0);
}

} // namespace
} // namespace player::testing
