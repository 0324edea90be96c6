// The main movie in the headless player: the document's first frame sets up the stage and builds
// nothing yet; the last builds the laboratory and starts it, through the welcome tutorial on a
// first launch.

#include "LabBench.h"
#include "app/Interface/model/Tutorial.h"
#include "foundation/tests/TestSupport.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/exec/debugger/ScriptDebugger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace player::testing {
namespace {

// Names the methods the scripts enter, as a debugger sees them: compiled ones too. A compiled
// method called through the atom interface is told of twice in a row (as the native call and as
// the compiled body): one entry is kept.
class MethodEntries : public pondrak::ScriptDebugger {
public:
    using ScriptDebugger::ScriptDebugger;
    void suspend() override { }
    void onMethodEntryHook(pondrak::MethodEnv* env) override
    {
        if (env == m_last)
            return;
        m_last = env;
        names.push_back(env->method()->buildName());
    }
    // The entered methods of the list, in the order they were entered.
    std::vector<std::string> of(std::initializer_list<std::string> wanted) const
    {
        std::vector<std::string> found;
        for (const std::string& name : names) {
            for (const std::string& one : wanted) {
                if (name.size() >= one.size() && name.compare(name.size() - one.size(), one.size(), one) == 0)
                    found.push_back(one);
            }
        }
        return found;
    }
    std::vector<std::string> names;

private:
    pondrak::MethodEnv* m_last { nullptr };
};

class LabMainTimeline : public LabModelScripts {
protected:
    const char* movieName() const override { return "main"; }

    Atom document() { return timeline()->toAtom(); }
    Atom stage() { return get(document(), "stage"); }
    Atom welcome() { return get(document(), "iWc"); }
    double welcomeFrame() { return number(welcome(), "currentFrame"); }

    // A tap of one finger, pressed and lifted at the same point.
    void tap(double x, double y)
    {
        fingerTouch(input::kTouchBegin, 1, x, y);
        fingerTouch(input::kTouchEnd, 1, x, y);
    }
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

// The document starts the controller, then restores the settings and the atmosphere and makes the
// dropper tool; on a first launch the welcome starts the controller later, on its frame 42.
TEST_F(LabMainTimeline, StartUpCallsTheControllerInOrder)
{
    const std::initializer_list<std::string> startUp = { "iPan/iStart", "iPan/d_loadConfig", "iPan/d_loadAtm",
        "iPan/pCreateDropper" };
    for (bool firstLaunch : { true, false }) {
        if (!firstLaunch)
            restart();
        MethodEntries entries(core);
        entries.attach();
        frames(115);
        entries.detach();
        std::vector<std::string> expected(startUp.begin() + (firstLaunch ? 1 : 0), startUp.end());
        EXPECT_EQ(entries.of(startUp), expected) << (firstLaunch ? "first launch" : "later launch");
    }
}

// Only the two landscape orientations are accepted: the stage's listener refuses the others.
TEST_F(LabMainTimeline, OrientationsTheStageRefuses)
{
    frames(1);
    struct Case {
        const char* after;
        bool refused;
    };
    for (const Case& c : { Case { "rotatedLeft", false }, Case { "rotatedRight", false }, Case { "default", true },
             Case { "upsideDown", true }, Case { "unknown", true }, Case { "", true } }) {
        EXPECT_EQ(input->dispatchOrientation(true, "rotatedLeft", c.after), c.refused) << c.after;
        // The same event made by a script and handed to the document's listener. Script objects
        // the test holds are kept only while it runs inside the player (the collector scans the
        // stack below the player's entry).
        inPlayer([&] {
            Atom event = construct("glimt.events.StageOrientationEvent",
                { str("orientationChanging"), pondrak::falseAtom, pondrak::trueAtom, str("rotatedLeft"), str(c.after) });
            call(document(), "orientationChangeListener", { event });
            EXPECT_EQ(call(event, "isDefaultPrevented") == pondrak::trueAtom, c.refused) << c.after;
        });
    }
}

// The first launch: the welcome waits on its first frame for a tap; the tap gives one haptic
// impact and plays the introduction, which starts the controller on frame 42 and waits there for
// the next tap. Later taps give no more impacts.
TEST_F(LabMainTimeline, TheWelcomeTapStartsTheController)
{
    HapticLog haptics;
    haptics.install(foundation::processTempPath("welcome_haptics.log"));
    restart();
    frames(115);
    Atom controller = get(document(), "pPan");
    frames(3);
    EXPECT_EQ(welcomeFrame(), 1);
    EXPECT_EQ(number(controller, "alpha"), 0);
    tap(700, 600);
    EXPECT_EQ(haptics.performed(), std::vector<std::string> { "tap" });
    frames(lab::tutorial::kStartFrame - 2);
    EXPECT_EQ(welcomeFrame(), lab::tutorial::kStartFrame - 1);
    EXPECT_EQ(number(controller, "alpha"), 0) << "started before frame 42";
    frames(1);
    EXPECT_EQ(welcomeFrame(), lab::tutorial::kStartFrame);
    frames(10);
    EXPECT_EQ(welcomeFrame(), lab::tutorial::kStartFrame) << "the clip waits on frame 42";
    EXPECT_GT(number(controller, "alpha"), 0) << "the controller fades in once started";

    // The tap after the start shows the first step, where the clip waits for its action.
    tap(700, 600);
    EXPECT_TRUE(haptics.performed().empty());
    frames(lab::tutorial::kSteps[1].frame - lab::tutorial::kStartFrame + 5);
    EXPECT_EQ(welcomeFrame(), lab::tutorial::kSteps[1].frame);
    tap(700, 600);
    frames(3);
    EXPECT_EQ(welcomeFrame(), lab::tutorial::kSteps[1].frame) << "a tap does not move a step on";
    haptics.remove();
}

} // namespace
} // namespace player::testing
