// The main movie in the headless player: the document's first frame sets up the stage and builds
// nothing yet.

#include "LabScripts.h"

#include <gtest/gtest.h>

#include <string>

namespace player::testing {
namespace {

class LabMainTimeline : public LabModelScripts {
protected:
    const char* movieName() const override { return "main"; }

    Atom document() { return timeline()->toAtom(); }
    Atom stage() { return get(document(), "stage"); }
};

// The first frame makes the localisation object and sets the stage's scaling only on a screen
// whose interface scale is not 1.
TEST_F(LabMainTimeline, FirstFrameSetsUpTheStage)
{
    std::string defaultScaleMode = textOf(get(stage(), "scaleMode"));
    frames(1);
    EXPECT_FALSE(pondrak::isNullOrUndefined(get(document(), "lc")));
    Atom windowClass = get(global->toAtom(), "Window");
    double res = core->atomToNumber(call(windowClass, "getRes"));
    if (res == 1) {
        EXPECT_EQ(textOf(get(stage(), "scaleMode")), defaultScaleMode);
    } else {
        EXPECT_EQ(textOf(get(stage(), "scaleMode")), "showAll");
        EXPECT_EQ(textOf(get(stage(), "align")), "T");
    }
    // Nothing is built before the last frame.
    EXPECT_EQ(get(document(), "Life"), pondrak::falseAtom);
    EXPECT_TRUE(pondrak::isNullOrUndefined(get(document(), "pPan")));
}

// A first launch: the last frame builds the laboratory, shows the welcome above everything at the
// stage's centre with the controller not yet started, and writes pass = 1 at once; the dropper
// tool's group and device are g0 and d0. The next launch starts the controller at once: the
// welcome is not shown and the panel fades in.
TEST_F(LabMainTimeline, FirstAndLaterLaunches)
{
    frames(115);
    Atom doc = document();
    ASSERT_EQ(get(doc, "Life"), pondrak::trueAtom);
    Atom welcome = get(doc, "iWc");
    Atom children = get(doc, "numChildren");
    EXPECT_EQ(call(doc, "getChildAt", { num(core->atomToNumber(children) - 1) }), welcome);
    EXPECT_EQ(number(welcome, "x"), 512);
    EXPECT_EQ(number(welcome, "y"), 384);
    EXPECT_EQ(number(get(get(doc, "wso"), "data"), "pass"), 1);
    Atom controller = get(doc, "pPan");
    EXPECT_EQ(number(controller, "alpha"), 0);
    EXPECT_EQ(number(controller, "num"), 1);
    Atom box = get(get(doc, "myDomain"), "cBox");
    EXPECT_FALSE(pondrak::isNullOrUndefined(entry(box, "g0")));
    EXPECT_FALSE(pondrak::isNullOrUndefined(entry(box, "d0")));
    frames(10);
    EXPECT_EQ(number(controller, "alpha"), 0) << "started without the welcome";

    restart();
    frames(115);
    doc = document();
    controller = get(doc, "pPan");
    EXPECT_TRUE(pondrak::isNullOrUndefined(get(get(doc, "iWc"), "parent")));
    frames(8);
    EXPECT_EQ(number(controller, "alpha"), 1);
    EXPECT_EQ(number(get(get(controller, "bset"), "pRefresh"), "alpha"), 1);
    EXPECT_EQ(number(controller, "num"), 1);
}

} // namespace
} // namespace player::testing
