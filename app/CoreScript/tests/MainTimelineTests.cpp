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

} // namespace
} // namespace player::testing
