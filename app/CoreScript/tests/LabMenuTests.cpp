// The lab menu and the label button in the headless player: the controller (made without its
// start-up) on the document with the corner panel and the laboratory's lab menu under its own
// class, placed as the controller lays them out (the menu 50 pixels left of the corner panel at
// the stage's top), and the user's pointer injected as the launcher's input replay gives it. A
// short press on the label button opens the label page, a hold opens the quick pick; the label
// page's buttons store the kind chosen; every page closes by fading out.

#include "LabBench.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace player::testing {
namespace {

using pondrak::falseAtom;
using pondrak::nullObjectAtom;
using pondrak::trueAtom;

struct Point {
    double x, y;
};
// The label button on the corner panel, the label page's buttons (80 pixels apart around the
// stage's middle, kinds 0 to 5) and the quick pick's column under the label button.
constexpr Point kLabelButton { 800, 45 };
constexpr double kCornerX = 800, kCornerY = 45;
Point labelPageButton(int kind) { return { 312.0 + 80 * kind, 384 }; }
constexpr Point kQuickPickMass { 750, 120 }, kQuickPickVolume { 750, 195 }, kQuickPickMolarity { 750, 270 },
    kQuickPickTemperature { 750, 345 }, kQuickPickAmount { 750, 420 };
constexpr Point kBesideEverything { 100, 700 };
// The close button, on the board's top right corner.
constexpr Point kCloseButton { 832, 164 };
const char* const kQuickPickNames[] = { "lMass", "lVolume", "lMol", "lTemp", "lMolarity" };

class LabMenu : public LabBench {
protected:
    const char* movieName() const override { return "lab_labmenu"; }
    void SetUp() override
    {
        LabBench::SetUp();
        inPlayer([&] {
            Atom main = timeline()->toAtom();
            welcome = construct("lab.test.Welcome", {});
            set(welcome, "name", str("iWc"));
            set(main, "iWc", welcome);
            call(main, "addChild", { welcome });
            pan = bareController("iPan");
            set(pan, "name", str("pPan"));
            set(pan, "iStage", main);
            set(pan, "d_labeltime", num(0));
            set(pan, "LabelType", num(0));
            set(pan, "ConfigSo", call(definition("glimt.net.SharedObject"), "getLocal", { str("Alembra_save40") }));
            Atom corner = construct("lab.test.Corner", {});
            set(corner, "x", num(kCornerX));
            set(corner, "y", num(kCornerY));
            set(pan, "bset", corner);
            call(pan, "addChild", { corner });
            menu = construct("Alembra_doc.iMenu_265", {});
            set(menu, "x", num(kCornerX - 50));
            set(pan, "iMenu", menu);
            call(pan, "addChild", { menu });
            call(main, "addChild", { pan });
            set(main, "pPan", pan);
            // The label button as the controller's start-up binds it.
            call(get(corner, "pLabel"), "addEventListener", { str("mouseDown"), get(pan, "d_label") });
        });
    }

    void down(Point p)
    {
        view->mouseMove(int32_t(p.x), int32_t(p.y));
        view->mouseDown(int32_t(p.x), int32_t(p.y), 1);
    }
    void move(Point p) { view->mouseMove(int32_t(p.x), int32_t(p.y)); }
    void up(Point p) { view->mouseUp(int32_t(p.x), int32_t(p.y), 1); }
    void tap(Point p)
    {
        down(p);
        up(p);
    }
    // A press on the label button held for the frames given, lifted where the finger went.
    void holdLabelButton(int heldFrames, Point liftedAt)
    {
        down(kLabelButton);
        move(liftedAt);
        frames(heldFrames);
        up(liftedAt);
    }
    // Frames until the menu's fade has ended, at most the limit given.
    int framesToClose(int limit)
    {
        for (int played = 1; played <= limit; ++played) {
            frames(1);
            bool closing = false;
            inPlayer([&] { closing = listens(pan, "enterFrame"); });
            if (!closing)
                return played;
        }
        return limit + 1;
    }
    bool listens(Atom target, const char* type) { return call(target, "hasEventListener", { str(type) }) == trueAtom; }
    std::string page() { return textOf(get(menu, "currentLabel")); }
    double frameOf(Atom clip) { return number(clip, "currentFrame"); }
    double badge() { return frameOf(get(get(pan, "bset"), "iconLabel")); }
    Atom stored(const char* key) { return get(get(get(pan, "ConfigSo"), "data"), key); }

    Atom pan { nullObjectAtom };
    Atom menu { nullObjectAtom };
    Atom welcome { nullObjectAtom };
};

// Released before the 30th frame the label button opens the label page, which closes on its
// close button; from the 30th frame on the quick pick shows and the release hides the labels.
// Each press counts from 0 again.
TEST_F(LabMenu, LabelButtonShortPressOpensThePageAndAHoldTheQuickPick)
{
    struct Case {
        int heldFrames;
        bool labelPage;
    };
    const Case cases[] = { { 29, true }, { 30, false }, { 5, true }, { 31, false }, { 29, true } };
    for (const Case& c : cases) {
        inPlayer([&] {
            call(menu, "gotoAndStop", { num(1) });
            set(pan, "iShowLabel", trueAtom);
            set(pan, "LabelType", num(2));
            call(get(get(pan, "bset"), "iconLabel"), "gotoAndStop", { num(3) });
        });
        holdLabelButton(c.heldFrames, kBesideEverything);
        frames(1);
        inPlayer([&] {
            EXPECT_EQ(number(pan, "d_labeltime"), 0) << c.heldFrames;
            EXPECT_FALSE(listens(pan, "enterFrame")) << c.heldFrames;
            EXPECT_FALSE(listens(get(pan, "stage"), "mouseUp")) << c.heldFrames;
            if (c.labelPage) {
                EXPECT_EQ(page(), "Label") << c.heldFrames;
                EXPECT_TRUE(listens(get(menu, "pClose"), "mouseDown")) << c.heldFrames;
                // The page leaves the labels as they were until a kind is chosen.
                EXPECT_EQ(get(pan, "iShowLabel"), trueAtom) << c.heldFrames;
                EXPECT_EQ(number(pan, "LabelType"), 2) << c.heldFrames;
                EXPECT_EQ(badge(), 3) << c.heldFrames;
            } else {
                EXPECT_EQ(frameOf(menu), 1) << c.heldFrames;
                EXPECT_EQ(get(pan, "iShowLabel"), falseAtom) << c.heldFrames;
                EXPECT_EQ(number(pan, "LabelType"), 0) << c.heldFrames;
                EXPECT_EQ(badge(), 1) << c.heldFrames;
            }
        });
    }
}

// While the quick pick is held the kind under the finger is lit and the labels show it; over no
// item the labels show with no quantity. Letting go stores nothing.
TEST_F(LabMenu, QuickPickFollowsTheFinger)
{
    struct Case {
        const char* where;
        Point at;
        const char* lit; // null: no item is hit
        double kind;
    };
    const Case cases[] = {
        { "mass", kQuickPickMass, "lMass", 1 },
        { "volume", kQuickPickVolume, "lVolume", 2 },
        { "molarity", kQuickPickMolarity, "lMol", 3 },
        { "temperature", kQuickPickTemperature, "lTemp", 4 },
        { "amount", kQuickPickAmount, "lMolarity", 5 },
        { "no item", kBesideEverything, nullptr, 0 },
    };
    for (const Case& c : cases) {
        down(kLabelButton);
        frames(30);
        move(c.at);
        frames(1);
        inPlayer([&] {
            EXPECT_EQ(page(), "Label2") << c.where;
            EXPECT_EQ(get(pan, "iShowLabel"), trueAtom) << c.where;
            EXPECT_EQ(number(pan, "LabelType"), c.kind) << c.where;
            EXPECT_EQ(badge(), c.kind + 1) << c.where;
            for (const char* item : kQuickPickNames) {
                double expected = c.lit && std::string(c.lit) == item ? 2 : 1;
                EXPECT_EQ(frameOf(get(menu, item)), expected) << c.where << " " << item;
            }
        });
        up(c.at);
        frames(1);
        inPlayer([&] {
            EXPECT_EQ(frameOf(menu), 1) << c.where;
            EXPECT_EQ(get(pan, "iShowLabel"), falseAtom) << c.where;
            EXPECT_EQ(number(pan, "LabelType"), 0) << c.where;
            EXPECT_EQ(badge(), 1) << c.where;
            EXPECT_TRUE(pondrak::isNullOrUndefined(stored("LabelType"))) << c.where;
        });
    }
}

// Each button of the label page chooses its kind: the labels show exactly when it is not 0, the
// store keeps it, and the page's mark and the corner badge move to its frame. Closing the menu
// and opening the page again shows the mark where it was left.
TEST_F(LabMenu, LabelPageStoresTheKindChosen)
{
    holdLabelButton(2, kLabelButton);
    frames(1);
    for (int kind : { 3, 0, 1, 2, 4, 5, 4 }) {
        tap(labelPageButton(kind));
        frames(1);
        inPlayer([&] {
            EXPECT_EQ(get(pan, "iShowLabel"), kind != 0 ? trueAtom : falseAtom) << kind;
            EXPECT_EQ(number(pan, "LabelType"), kind) << kind;
            EXPECT_EQ(stored("iShowLabel"), kind != 0 ? trueAtom : falseAtom) << kind;
            EXPECT_EQ(number(get(get(pan, "ConfigSo"), "data"), "LabelType"), kind) << kind;
            EXPECT_EQ(frameOf(get(menu, "Sel")), kind + 1) << kind;
            EXPECT_EQ(badge(), kind + 1) << kind;
        });
    }
    tap(kCloseButton);
    EXPECT_LE(framesToClose(20), 20);
    holdLabelButton(2, kLabelButton);
    frames(1);
    inPlayer([&] {
        EXPECT_EQ(page(), "Label");
        EXPECT_EQ(frameOf(get(menu, "Sel")), 5);
    });
}

// The menu fades out by 0.1 a frame as its alpha reads back, then rests closed and opaque with
// no listener left; a second call during the fade and a closed menu fade the same.
TEST_F(LabMenu, ClosingFadesTheMenuOutOnce)
{
    struct Case {
        const char* what;
        const char* page; // null: closed
        int calls;
    };
    const Case cases[] = {
        { "settings page", "StSet1", 1 },
        { "closed twice in a row", "Reset", 2 },
        { "already closed", nullptr, 1 },
    };
    for (const Case& c : cases) {
        std::vector<double> alphas;
        inPlayer([&] {
            call(menu, "gotoAndStop", { c.page ? str(c.page) : num(1) });
            for (int i = 0; i < c.calls; ++i)
                call(pan, "d_quit", { num(0) });
        });
        int played = 0;
        for (bool closing = true; closing && played < 20; ++played) {
            frames(1);
            inPlayer([&] {
                closing = listens(pan, "enterFrame");
                alphas.push_back(number(menu, "alpha"));
            });
        }
        ASSERT_GE(alphas.size(), 2u) << c.what;
        EXPECT_NEAR(alphas.front(), 0.9, 0.01) << c.what;
        for (size_t i = 1; i + 1 < alphas.size(); ++i)
            EXPECT_NEAR(alphas[i - 1] - alphas[i], 0.1, 0.01) << c.what << " frame " << i;
        EXPECT_LE(alphas[alphas.size() - 2], 0) << c.what;
        EXPECT_EQ(alphas.back(), 1) << c.what;
        EXPECT_GE(played, 11) << c.what;
        EXPECT_LE(played, 12) << c.what;
        inPlayer([&] { EXPECT_EQ(frameOf(menu), 1) << c.what; });
    }
}

// The welcome tutorial goes on from the step the menu teaches, and only from there.
TEST_F(LabMenu, TheWelcomeGoesOnOnlyFromItsStep)
{
    struct Case {
        const char* action;
        double frame;
        bool goesOn;
    };
    const Case cases[] = {
        { "label page", 427, true },
        { "label page", 436, false },
        { "closing", 436, true },
        { "closing", 427, false },
    };
    for (const Case& c : cases) {
        inPlayer([&] { call(welcome, "gotoAndStop", { num(c.frame) }); });
        if (std::string(c.action) == "label page")
            holdLabelButton(1, kLabelButton);
        else
            inPlayer([&] { call(pan, "d_quit", { num(0) }); });
        frames(1);
        inPlayer([&] {
            EXPECT_EQ(frameOf(welcome), c.goesOn ? c.frame + 1 : c.frame) << c.action << " " << c.frame;
            call(welcome, "stop");
        });
        framesToClose(20);
    }
}

// The settings page holds the settings panel over the world's values and its backdrop; its close
// button fades the menu shut like every other page's.
TEST_F(LabMenu, SettingsPageHoldsThePanelAndClosesOnItsButton)
{
    inPlayer([&] {
        Atom main = timeline()->toAtom();
        set(main, "myDomain", make("cDomain", { main, num(0) }));
        call(pan, "d_stset", { nullObjectAtom });
    });
    frames(1);
    inPlayer([&] {
        EXPECT_EQ(page(), "StSet1");
        Atom argv[2] = { nullObjectAtom, get(menu, "movSet") };
        EXPECT_EQ(textOf(core->toplevel()->callFunction(definition("pondrak.getQualifiedClassName"), 1, argv)),
            "Alembra_doc::movSetting_268");
    });
    // The panel's sub-pages play the backdrop from frame 2, which rests on 5, and from 6, which
    // wraps back to rest on 1.
    struct Step {
        double from;
        double restsOn;
    };
    for (Step step : { Step { 2, 5 }, Step { 6, 1 } }) {
        inPlayer([&] { call(get(menu, "Board"), "gotoAndPlay", { num(step.from) }); });
        frames(6);
        inPlayer([&] { EXPECT_EQ(frameOf(get(menu, "Board")), step.restsOn) << step.from; });
    }
    tap(kCloseButton);
    EXPECT_LE(framesToClose(20), 12);
    inPlayer([&] {
        EXPECT_EQ(frameOf(menu), 1);
        EXPECT_EQ(number(menu, "alpha"), 1);
    });
}

// The reset page's button closes the menu before it clears the bench.
TEST_F(LabMenu, ResetClosesTheMenuBeforeClearingTheBench)
{
    inPlayer([&] { call(menu, "gotoAndStop", { str("Reset") }); });
    frames(1);
    inPlayer([&] {
        Atom probe = construct("lab.test.ResetProbe", {});
        set(timeline()->toAtom(), "pPan", probe);
        call(get(menu, "btnReset"), "dispatchEvent", { construct("glimt.events.MouseEvent", { str("click") }) });
        EXPECT_EQ(textOf(call(get(probe, "calls"), "join", { str(",") })), "d_quit,d_ac");
    });
}

// The relays nothing in the laboratory calls: the atmosphere page closes on its return button, and
// the magnifier switch turns the bench's magnifier on.
TEST_F(LabMenu, AtmospherePageAndMagnifierSwitch)
{
    inPlayer([&] {
        Atom main = timeline()->toAtom();
        set(main, "myDomain", make("cDomain", { main, num(0) }));
        Atom bench = construct("Object", {});
        set(main, "myLab", bench);
        call(pan, "d_magn", { num(0) });
        EXPECT_EQ(get(bench, "iUseMagn"), trueAtom);
        call(pan, "d_atmset", { num(0) });
        EXPECT_EQ(page(), "AtmSet");
        EXPECT_TRUE(listens(get(menu, "pReturn"), "mouseDown"));
        call(get(menu, "pReturn"), "dispatchEvent", { construct("glimt.events.MouseEvent", { str("mouseDown") }) });
    });
    EXPECT_LE(framesToClose(20), 12);
    inPlayer([&] { EXPECT_EQ(frameOf(menu), 1); });
}

// The atmosphere page shows the world's switches; a tap on a switch writes it into the world and
// the store, and a tap on a preset's button lists its gases with their percentages and shows its
// temperature.
TEST_F(LabMenu, TheAtmospherePageSwitchesAndPresetsTakeTaps)
{
    Atom domain = nullObjectAtom;
    inPlayer([&] {
        Atom main = timeline()->toAtom();
        domain = make("cDomain", { main, num(0) });
        set(main, "myDomain", domain);
        // The bench as far as storing the atmosphere reads it: its lab report.
        Atom bench = construct("Object", {});
        set(bench, "myReport", make("iReport", { domain, bench }));
        set(main, "myLab", bench);
        set(domain, "sExp", falseAtom);
        set(domain, "sFml", trueAtom);
        call(get(pan, "ConfigSo"), "clear");
        call(pan, "d_atmset", { num(0) });
    });
    frames(1);
    inPlayer([&] {
        EXPECT_EQ(get(get(menu, "sExp"), "selected"), falseAtom);
        EXPECT_EQ(get(get(menu, "sFml"), "selected"), trueAtom);
    });
    auto centreOf = [&](Atom object) {
        Point at {};
        inPlayer([&] {
            Atom bounds = call(object, "getBounds", { get(object, "stage") });
            at = { number(bounds, "x") + number(bounds, "width") / 2, number(bounds, "y") + number(bounds, "height") / 2 };
        });
        return at;
    };
    struct Case {
        const char* button;
        std::vector<std::string> lines;
        const char* temperature;
    };
    const Case cases[] = {
        { "btnIdeal", { "N2  100" }, "25" },
        { "btnSs2", { "N2  78", "O2  22" }, "0" },
        { "btnDft2", { "N2  78", "O2  21", "CO2  0.03", "He  0.94", "H2O  0.02" }, "25" },
        { "btnPo", { "O2  100" }, "25" },
    };
    for (const Case& c : cases) {
        tap(centreOf(get(menu, c.button)));
        frames(1);
        inPlayer([&] {
            Atom list = get(menu, "sAtm");
            ASSERT_EQ(number(list, "numChildren"), double(c.lines.size())) << c.button;
            for (size_t i = 0; i < c.lines.size(); ++i) {
                EXPECT_EQ(textOf(call(list, "lineText", { num(double(i)) })), c.lines[i]) << c.button;
                EXPECT_EQ(textOf(get(call(list, "getChildAt", { num(double(i)) }), "text")), c.lines[i]) << c.button;
            }
            EXPECT_EQ(textOf(get(get(menu, "txtTemp"), "text")), c.temperature) << c.button;
            EXPECT_EQ(stored("sHasAtm"), trueAtom) << c.button;
        });
    }
    tap(centreOf(get(get(menu, "sExp"), "movBall")));
    frames(10);
    inPlayer([&] {
        EXPECT_EQ(get(get(menu, "sExp"), "selected"), trueAtom);
        EXPECT_EQ(get(domain, "sExp"), trueAtom);
        EXPECT_EQ(stored("sExp"), trueAtom);
        EXPECT_EQ(get(domain, "sFml"), trueAtom) << "the other switches keep the world's";
        EXPECT_EQ(stored("sFml"), trueAtom);
    });
}

// Off the document the menu's label page has no controller to reach: the null reference, and the
// menu stays as it was.
TEST_F(LabMenu, OffTheDocumentTheMenuReachesNoController)
{
    inPlayer([&] {
        Atom lone = construct("Alembra_doc.iMenu_265", {});
        pondrak::embed::Report report = core->runNative([&] {
            Atom argv[2] = { lone, num(2) };
            core->toplevel()->callFunction(get(lone, "SetLabel"), 1, argv);
        });
        EXPECT_FALSE(report.completed());
        EXPECT_NE(report.message.find("1009"), std::string::npos) << report.message;
        EXPECT_EQ(number(pan, "LabelType"), 0);
    });
}

} // namespace
} // namespace player::testing
