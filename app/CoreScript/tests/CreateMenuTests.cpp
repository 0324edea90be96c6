// The create menu in the headless player: the controller (made without its start-up, with the
// operations of other areas that the menu calls counted) over a real bench and world, its
// placed children from the menu's test movie, and the user's finger injected as the launcher's
// input replay gives it: a touch and the pointer's press, move and release at the same point.
// The pull follows the finger along the arctangent curve, the release opens the page, the
// strip arms on a move and its buttons create apparatus under the finger.

#include "LabBench.h"

#include "app/Interface/model/CreateMenu.h"
#include "player/extensions/NativeExtensions.h"
#include "player/input/TouchDispatcher.h"
#include "player/library/extensions/ExtensionHost.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/VTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace player::testing {
namespace {

using pondrak::falseAtom;
using pondrak::nullObjectAtom;
using pondrak::trueAtom;

// Positions on the stage: the icon bar's three buttons, and the first two items of the strip
// once the equipment page is open at y 80.
struct Point {
    double x, y;
};
constexpr Point kEquipButton { 100, 40 };
constexpr Point kSubButton { 200, 40 };
constexpr Point kToolButton { 300, 40 };
constexpr Point kBeakerItem { 30, 180 };
constexpr Point kSecondItem { 90, 180 };
constexpr Point kDesk { 600, 600 };

class CreateMenu : public LabBench {
protected:
    const char* movieName() const override { return "lab_menu"; }
    void SetUp() override
    {
        haptic.install(sandbox.bundle() + "/haptics.log");
        LabBench::SetUp();
        buildMenu();
    }
    void buildMenu()
    {
        inPlayer([&] {
            domain = labWithData();
            Atom main = timeline()->toAtom();
            lab = make("iLab", { domain });
            call(main, "addChild", { lab });
            set(main, "myLab", lab);
            set(main, "myDomain", domain);
            welcome = construct("lab.test.Welcome", {});
            set(main, "iWc", welcome);
            call(main, "addChild", { welcome });
            pan = bareController("lab.test.MenuPan");
            set(pan, "name", str("pPan"));
            set(pan, "iStage", main);
            set(pan, "iRolling", construct("Object", {}));
            set(pan, "listings", construct("Array", {}));
            for (const char* name : { "num", "iNewNum", "fade_out_time", "temp_k" })
                set(pan, name, num(0));
            set(pan, "iPhase", num(1));
            set(pan, "iRankTp", num(2));
            // The shelf's search field, as the controller's start-up makes it.
            set(pan, "myTextField", construct("glimt.text.StageText", {}));
            set(pan, "iSexPx", num(-487));
            for (const char* sound : { "msdPickUp", "msdPickUp2" })
                set(pan, sound, construct("lab.test.SoundProbe", {}));
            placeChild("btnSet", construct("lab.test.IconBar", {}));
            placeChild("iCreator", construct("Alembra_doc.movCreator_210", {}));
            placeChild("iBlack", construct("lab.test.Backdrop", {}));
            placeChild("bset", construct("lab.test.Corner", {}));
            placeChild("starts", construct("glimt.display.MovieClip", {}));
            set(get(pan, "iCreator"), "y", num(-200));
            // The icon bar's buttons as the controller's start-up binds them.
            for (auto [button, handler] : { std::pair { "btnEquip", "add_Device" }, std::pair { "btnSub", "add_Sub" },
                     std::pair { "btnSave", "add_Tool" } })
                call(get(bar(), button), "addEventListener", { str("mouseDown"), get(pan, handler) });
            set(get(get(pan, "bset"), "pRefresh"), "alpha", num(1));
            call(main, "addChild", { pan });
            set(definition("glimt.ui.Multitouch"), "inputMode", str("touchPoint"));
        });
    }

    void placeChild(const char* name, Atom child)
    {
        set(pan, name, child);
        call(pan, "addChild", { child });
    }

    // The finger: a touch and the pointer at the same point, as a phone's first finger gives.
    void touch(uint8_t phase, double x, double y)
    {
        input::TouchEventData data;
        data.timestamp = uint64_t(m_now);
        data.touchPointID = 1;
        data.isPrimaryTouchPoint = true;
        data.x = float(x);
        data.y = float(y);
        data.phase = phase;
        view->touch(data);
    }
    void down(Point p)
    {
        touch(input::kTouchBegin, p.x, p.y);
        // The pointer comes to the finger's point before it presses there.
        view->mouseMove(int32_t(p.x), int32_t(p.y));
        view->mouseDown(int32_t(p.x), int32_t(p.y), 1);
    }
    void move(Point p)
    {
        touch(input::kTouchMove, p.x, p.y);
        view->mouseMove(int32_t(p.x), int32_t(p.y));
    }
    void up(Point p)
    {
        touch(input::kTouchEnd, p.x, p.y);
        view->mouseUp(int32_t(p.x), int32_t(p.y), 1);
    }
    // Frames of the movie; the clock moves 34 ms a frame, so the opening tweens (0.2 s and
    // 0.23 s) end within eight.
    void settle() { frames(10); }
    // Opens a page with a press and release on its button.
    void open(Point button)
    {
        down(button);
        up(button);
        settle();
    }

    Atom creator() { return get(pan, "iCreator"); }
    Atom bar() { return get(pan, "btnSet"); }
    Atom strip() { return get(creator(), "iSet"); }
    double frameOf(Atom clip) { return number(clip, "currentFrame"); }
    double plays(const char* sound) { return number(get(pan, sound), "plays"); }
    bool listens(Atom target, const char* type) { return call(target, "hasEventListener", { str(type) }) == trueAtom; }
    std::string className(Atom value)
    {
        Atom argv[2] = { nullObjectAtom, value };
        return textOf(core->toplevel()->callFunction(definition("pondrak.getQualifiedClassName"), 1, argv));
    }
    double screenFactor() { return core->atomToNumber(call(get(global->toAtom(), "Window"), "getRes")); }
    Atom benchView(const std::string& id) { return entry(get(lab, "iBox"), id); }
    Atom model(const std::string& name) { return entry(get(domain, "cBox"), name); }
    int reportLines(const std::string& word)
    {
        std::string text = reportText();
        int count = 0;
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
            ++count;
        return count;
    }
    // Runs a call that may end in a script error: the error's message, or empty.
    std::string failure(Atom object, const char* name, std::initializer_list<Atom> arguments = {})
    {
        pondrak::embed::Report report = core->runNative([&] {
            Atom argv[8] = { object };
            int32_t argc = 0;
            for (Atom a : arguments)
                argv[++argc] = a;
            core->toplevel()->callFunction(get(object, name), argc, argv);
        });
        return report.completed() ? std::string() : report.message;
    }
    // The feedback generators made since the last look, by type ("tap", "click").
    std::vector<std::string> haptics() { return haptic.performed(); }
    Atom touchEvent()
    {
        return construct("glimt.events.TouchEvent", { str("touchMove"), trueAtom, falseAtom, num(1), trueAtom });
    }

    void TearDown() override
    {
        for (const std::string& line : platform.traceLines)
            if (line.find("Error") != std::string::npos)
                ADD_FAILURE() << line;
        LabBench::TearDown();
        haptic.remove();
    }

    Atom welcome { nullObjectAtom };
    HapticLog haptic;
};

// Each row pulls one button's finger down (or up) by a distance from the press and checks the
// handle, the icon bar's dimming and the menu's position against the model's pull.
TEST_F(CreateMenu, APullFollowsTheFingerOnTheCurveUpToTheCap)
{
    struct Case {
        lab::MenuPull pull;
        Point button;
        const char* handle;
        double travel;
    };
    const Case cases[] = {
        { lab::MenuPull::Equipment, kEquipButton, "movEquip", 0 },
        { lab::MenuPull::Equipment, kEquipButton, "movEquip", -30 },
        { lab::MenuPull::Equipment, kEquipButton, "movEquip", 150 },
        { lab::MenuPull::Equipment, kEquipButton, "movEquip", 300 },
        { lab::MenuPull::Equipment, kEquipButton, "movEquip", 600 },
        { lab::MenuPull::Substances, kSubButton, "movSub", 1 },
        { lab::MenuPull::Substances, kSubButton, "movSub2", 250 },
        { lab::MenuPull::Substances, kSubButton, "movSub", 700 },
        { lab::MenuPull::Tools, kToolButton, "movTool", -20 },
        { lab::MenuPull::Tools, kToolButton, "movTool", 100 },
        { lab::MenuPull::Tools, kToolButton, "movTool", 700 },
    };
    for (const Case& c : cases) {
        inPlayer([&] {
            set(bar(), "alpha", num(1));
            set(creator(), "y", num(-200));
        });
        double r = screenFactor();
        down(c.button);
        move({ c.button.x, c.button.y + c.travel });
        lab::PullStep step = lab::pullStep(c.pull, c.button.y, c.button.y + c.travel, r);
        std::string row = std::string(c.handle) + " " + std::to_string(c.travel);
        inPlayer([&] {
            EXPECT_NEAR(number(get(bar(), c.handle), "y"), step.handleY, 0.05) << row;
            EXPECT_NEAR(number(bar(), "alpha"), step.dimsBar ? step.barAlpha : 1, 1.0 / 256) << row;
            EXPECT_NEAR(number(creator(), "y"), step.menuY, 0.05) << row;
        });
        up({ c.button.x, c.button.y + c.travel });
        inPlayer([&] {
            EXPECT_EQ(number(get(bar(), c.handle), "y"), 0) << row;
            // The release's listeners are gone: a move no longer pulls.
            set(creator(), "y", num(-200));
        });
        move({ c.button.x, c.button.y + c.travel + 40 });
        inPlayer([&] { EXPECT_EQ(number(creator(), "y"), -200) << row; });
        settle();
    }
}

// Pressing and releasing without a move opens the page fully: each button's page, open
// position, backdrop and what the release binds.
TEST_F(CreateMenu, AReleaseOpensThePageFully)
{
    struct Case {
        Point button;
        int page;
        bool scaled; // the open y is 60 times the screen factor
        double openY;
        const char* backdrop;
    };
    const Case cases[] = {
        { kEquipButton, 2, false, 80, "Equip" },
        { kSubButton, 3, false, 80, "Sub" },
        { kToolButton, 4, true, 60, nullptr },
    };
    for (const Case& c : cases) {
        restart();
        buildMenu();
        double r = screenFactor();
        haptics();
        down(c.button);
        std::string row = std::to_string(c.page);
        EXPECT_EQ(haptics(), std::vector<std::string> { "click" }) << row;
        inPlayer([&] {
            EXPECT_EQ(frameOf(creator()), c.page) << row;
            EXPECT_EQ(number(pan, "iPhase"), c.page) << row;
            if (c.backdrop)
                EXPECT_EQ(textOf(get(get(pan, "iBlack"), "currentLabel")), c.backdrop) << row;
            Atom corner = get(pan, "bset");
            EXPECT_EQ(get(get(corner, "iconLabel"), "visible"), falseAtom) << row;
            EXPECT_EQ(get(get(corner, "pMenu"), "visible"), falseAtom) << row;
            EXPECT_EQ(number(get(corner, "pRefresh"), "alpha"), 0) << row;
            EXPECT_EQ(get(get(lab, "iFmls"), "visible"), falseAtom) << row;
        });
        up(c.button);
        settle();
        inPlayer([&] {
            EXPECT_NEAR(number(creator(), "y"), c.scaled ? c.openY * r : c.openY, 0.05) << row;
            EXPECT_NEAR(number(bar(), "alpha"), 0, 1.0 / 256) << row;
            // The opening tween's end records the action in the settings store.
            EXPECT_EQ(number(pan, "saves"), 1) << row;
            EXPECT_TRUE(listens(get(lab, "iDsk"), "mouseDown")) << row;
            EXPECT_EQ(get(pan, "crsn"), falseAtom) << row;
        });
    }
    // The last case, the tools page: its six buttons are bound and scaled.
    inPlayer([&] {
        Atom tools = get(creator(), "Tools");
        for (const lab::ButtonHandler& button : lab::toolButtons())
            EXPECT_TRUE(listens(get(tools, button.button), "touchBegin")) << button.button;
        EXPECT_DOUBLE_EQ(number(tools, "scaleX"), screenFactor());
        EXPECT_EQ(plays("msdPickUp2"), 1);
    });
}

TEST_F(CreateMenu, TheEquipmentReleaseBindsTheStripOnce)
{
    open(kEquipButton);
    inPlayer([&] {
        EXPECT_EQ(plays("msdPickUp2"), 1);
        EXPECT_TRUE(listens(strip(), "mouseDown"));
        for (const lab::ButtonHandler& button : lab::stripButtons())
            EXPECT_TRUE(listens(get(strip(), button.button), "touchMove")) << button.button;
        // Another page than the equipment's binds nothing and plays nothing.
        call(pan, "eCD", { num(2) });
        EXPECT_EQ(plays("msdPickUp2"), 1);
    });
}

TEST_F(CreateMenu, TheSubstancesPressListsTheShelf)
{
    down(kSubButton);
    inPlayer([&] {
        Atom listings = get(pan, "listings");
        ASSERT_EQ(number(listings, "length"), 1);
        EXPECT_EQ(core->atomToNumber(pondrak::atomToScriptObject(listings)->getUintProperty(0)), 2);
        EXPECT_EQ(plays("msdPickUp2"), 1);
        EXPECT_EQ(number(pan, "iNewNum"), 0);
    });
    up(kSubButton);
    inPlayer([&] { EXPECT_EQ(number(get(bar(), "movSub"), "alpha"), 0); });
}

// A press while the icon bar is still fading neither changes the page nor shows the backdrop;
// the pull and release still move the menu and bind the desk.
TEST_F(CreateMenu, AnEquipmentPressWhileTheBarFadesOnlyPulls)
{
    inPlayer([&] { set(bar(), "alpha", num(0.5)); });
    haptics();
    down(kEquipButton);
    EXPECT_TRUE(haptics().empty());
    move({ kEquipButton.x, kEquipButton.y + 250 });
    inPlayer([&] {
        EXPECT_EQ(frameOf(creator()), 1);
        EXPECT_EQ(frameOf(get(pan, "iBlack")), 1);
        EXPECT_EQ(number(pan, "iPhase"), 1);
        EXPECT_NEAR(number(creator(), "y"), 50, 0.05);
    });
    up({ kEquipButton.x, kEquipButton.y + 250 });
    settle();
    inPlayer([&] {
        EXPECT_NEAR(number(creator(), "y"), 80, 0.05);
        EXPECT_TRUE(listens(get(lab, "iDsk"), "mouseDown"));
    });
}

// The welcome tutorial goes on only from the frame of the step the press or release teaches.
TEST_F(CreateMenu, TheWelcomeGoesOnOnlyFromItsStep)
{
    struct Case {
        Point button;
        bool release;
        double frame;
        bool goesOn;
    };
    const Case cases[] = {
        { kEquipButton, false, 100, true },
        { kEquipButton, false, 101, false },
        { kEquipButton, true, 116, true },
        { kSubButton, false, 213, true },
        { kSubButton, false, 100, false },
        { kToolButton, false, 100, false },
    };
    for (const Case& c : cases) {
        inPlayer([&] {
            call(welcome, "gotoAndStop", { num(c.frame) });
            set(bar(), "alpha", num(1));
            // The menu of the last case back out of the way.
            set(creator(), "y", num(-200));
            call(creator(), "gotoAndStop", { num(1) });
        });
        down(c.button);
        if (c.release)
            inPlayer([&] { call(welcome, "gotoAndStop", { num(c.frame) }); });
        up(c.button);
        frames(1);
        inPlayer([&] { EXPECT_EQ(frameOf(welcome) != c.frame, c.goesOn) << c.frame; });
        settle();
    }
}

// The strip arms on the first pointer move after a press on it; a release without a move
// leaves it disarmed until the pointer next moves anywhere.
TEST_F(CreateMenu, TheStripArmsOnTheFirstMoveAfterAPress)
{
    open(kEquipButton);
    inPlayer([&] { call(strip(), "dispatchEvent", { construct("glimt.events.MouseEvent", { str("mouseDown") }) }); });
    inPlayer([&] { EXPECT_EQ(get(pan, "seton"), falseAtom); });
    view->mouseMove(500, 500);
    inPlayer([&] { EXPECT_EQ(get(pan, "seton"), trueAtom); });

    inPlayer([&] { call(strip(), "dispatchEvent", { construct("glimt.events.MouseEvent", { str("mouseDown") }) }); });
    view->mouseUp(500, 500, 1);
    inPlayer([&] { EXPECT_EQ(get(pan, "seton"), falseAtom); });
    view->mouseMove(510, 500);
    inPlayer([&] { EXPECT_EQ(get(pan, "seton"), trueAtom); });
}

// Taking a beaker off the strip: the finger pressed on it and moved makes the group, the model
// and the view of the counter's number, hides the beaker's marker, reports the step and carries
// the vessel under the finger; the rest of the same press takes nothing more.
TEST_F(CreateMenu, TakingABeakerCreatesItUnderTheFinger)
{
    open(kEquipButton);
    haptics();
    down(kBeakerItem);
    move({ kBeakerItem.x, kBeakerItem.y + 20 });
    move({ kBeakerItem.x, kBeakerItem.y + 40 });
    EXPECT_EQ(haptics(), std::vector<std::string> { "tap" });
    inPlayer([&] {
        EXPECT_EQ(number(pan, "num"), 1);
        EXPECT_NE(model("g0"), pondrak::undefinedAtom);
        EXPECT_NE(model("d0"), pondrak::undefinedAtom);
        EXPECT_EQ(textOf(get(model("d0"), "cType")), "Beaker1");
        Atom beaker = benchView("id0");
        ASSERT_NE(beaker, pondrak::undefinedAtom);
        EXPECT_EQ(get(get(strip(), "qBeaker"), "visible"), falseAtom);
        EXPECT_EQ(textOf(get(pan, "iPreSet")), "Beaker");
        EXPECT_EQ(plays("msdPickUp"), 1);
        EXPECT_EQ(reportLines("on the table"), 1);
    });
    move({ kSecondItem.x, kBeakerItem.y + 40 });
    move({ 400, 400 });
    frames(2);
    move({ 420, 430 });
    frames(2);
    EXPECT_TRUE(haptics().empty());
    inPlayer([&] {
        EXPECT_EQ(number(pan, "num"), 1);
        Atom beaker = benchView("id0");
        EXPECT_NEAR(number(beaker, "x"), 420, 12);
        EXPECT_GT(number(beaker, "y"), 300);
    });
}

// The fifteen factories, each armed and called with a touch: what it makes, where, and what it
// records. The controller stands off the stage's origin so that the controller's own pointer
// differs from the stage's.
TEST_F(CreateMenu, EachFactoryCreatesItsItem)
{
    struct Case {
        const char* factory;
        const char* modelClass;
        const char* modelKind;
        bool group;
        const char* viewClass;
        bool controllerPointer;
        const char* marker;
    };
    const Case cases[] = {
        { "cCreateBeaker1", "cDevice", "Beaker1", true, "iDevice", true, "qBeaker" },
        { "cCreateBeaker2", "cDevice", "Beaker2", true, "iDevice", true, "qBeaker2" },
        { "cCreateAwl", "cDevice", "Awl", true, "iDevice", true, "qAwl" },
        { "cCreateAwl2", "cDevice", "Awl2", true, "iDevice", true, "qAwl2" },
        { "cCreateGasBottle", "cDevice", "GasBottle", true, "iDevice", true, "qGB" },
        { "cCreateBoiler", "cDevice", "Boiler", true, "iDevice", true, "qBoiler" },
        { "cCreateBoiler2", "cDevice", "Boiler2", true, "iDevice", true, "qBoiler2" },
        { "cCreateTT", "cDevice", "TT", true, "iDevice", true, "qTT" },
        { "cCreateWatch", "cDevice", "Watch", true, "iDevice", true, "qWatch" },
        { "cCreateBowl", "cDevice", "Bowl", true, "iDevice", true, "qBowl" },
        { "cCreateFunnel", "cDevice", "Funnel", true, "iDevice", true, "qFunnel" },
        { "cCreateHeater1", "cHeater", "Heater", false, "iHeater", false, "qHeater" },
        { "cCreateHeater2", "cHeater", "Heater", false, "iHeater", false, "qAb" },
        { "cCreateTripod", "cStructure", "Tripod", false, "iTripod", false, "qTripod" },
        { "cCreateSteelStand", "cStructure", "SteelStand", false, "iStructure", false, "qSs" },
    };
    inPlayer([&] {
        call(creator(), "gotoAndStop", { num(2) });
        set(pan, "x", num(10));
        set(pan, "y", num(5));
    });
    view->mouseMove(300, 400);
    double n = 0;
    for (const Case& c : cases) {
        std::string id = std::to_string(int(n));
        inPlayer([&] {
            set(pan, "seton", trueAtom);
            call(pan, c.factory, { touchEvent() });
            EXPECT_EQ(get(pan, "seton"), falseAtom) << c.factory;
            EXPECT_EQ(number(pan, "num"), n + 1) << c.factory;
            EXPECT_EQ(model("g" + id) != pondrak::undefinedAtom, c.group) << c.factory;
            Atom made = model("d" + id);
            EXPECT_EQ(className(made), c.modelClass) << c.factory;
            EXPECT_EQ(textOf(get(made, "cType")), c.modelKind) << c.factory;
            Atom item = benchView("id" + id);
            EXPECT_EQ(className(item), c.viewClass) << c.factory;
            // The view's position is the pointer's, in the controller's space for vessels.
            EXPECT_EQ(number(item, "x"), c.controllerPointer ? 290 : 300) << c.factory;
            EXPECT_EQ(number(item, "y"), c.controllerPointer ? 395 : 400) << c.factory;
            EXPECT_EQ(get(get(strip(), c.marker), "visible"), falseAtom) << c.factory;
            EXPECT_EQ(textOf(get(pan, "iPreSet")), std::string(c.marker).substr(1)) << c.factory;
            EXPECT_EQ(reportLines("on the table"), n + 1) << c.factory;
            EXPECT_EQ(plays("msdPickUp"), n + 1) << c.factory;
            // Disarmed, the same factory does nothing.
            call(pan, c.factory, { touchEvent() });
            EXPECT_EQ(number(pan, "num"), n + 1) << c.factory;
            // Only the last marker hidden comes back.
            call(pan, "iReset");
            EXPECT_EQ(get(get(strip(), c.marker), "visible"), trueAtom) << c.factory;
            call(pan, "iSet", { str(std::string(c.marker).substr(1)) });
        });
        n += 1;
    }
    inPlayer([&] {
        // Taking a second item before a reset leaves the first marker hidden.
        call(pan, "iReset");
        EXPECT_EQ(get(get(strip(), "qSs"), "visible"), trueAtom);
        EXPECT_EQ(get(get(strip(), "qTripod"), "visible"), falseAtom);
    });
}

// pCreate's other types: the tube is left where the pointer is for the bench to link; the
// spoon is silent and unrecorded; an unknown type makes nothing.
TEST_F(CreateMenu, ToolsTubesAndUnknownTypes)
{
    struct Case {
        const char* kind;
        const char* type;
        bool made;
        const char* modelKind;
        bool sound;
        bool reported;
    };
    const Case cases[] = {
        { "Tube", "cTube", true, "Tube", true, false },
        { "Beaker1", "cSpoon", true, "Spoon", false, false },
        { "Beaker1", "cBeaker", false, nullptr, false, false },
        { "Beaker1", "", false, nullptr, false, false },
    };
    view->mouseMove(300, 400);
    for (const Case& c : cases) {
        haptics();
        inPlayer([&] {
            double n = number(pan, "num");
            double sounds = plays("msdPickUp");
            int lines = reportLines("on the table");
            call(pan, "pCreate", { str(c.kind), str(c.type) });
            EXPECT_EQ(number(pan, "num"), c.made ? n + 1 : n) << c.type;
            EXPECT_EQ(plays("msdPickUp"), c.sound ? sounds + 1 : sounds) << c.type;
            EXPECT_EQ(reportLines("on the table"), c.reported ? lines + 1 : lines) << c.type;
            if (c.made)
                EXPECT_EQ(textOf(get(model("d" + std::to_string(int(n))), "cType")), c.modelKind) << c.type;
        });
        // Every creation, and an unknown type too, taps once.
        EXPECT_EQ(haptics(), std::vector<std::string> { "tap" }) << c.type;
    }
    inPlayer([&] {
        Atom tube = benchView("id0");
        EXPECT_EQ(get(lab, "iTheLink"), tube);
        EXPECT_EQ(number(tube, "x"), 300);
        call(pan, "cCreateTube", { num(0) });
        EXPECT_EQ(core->atomToNumber(get(lab, "iDoLink")), 1);
    });
}

TEST_F(CreateMenu, KindCountersCountFromOneAgainAfterAClear)
{
    inPlayer([&] {
        Atom counts = get(pan, "iRolling");
        struct Step {
            const char* add; // a kind counted, or null for a clear
            const char* kind;
            double count;
        };
        const Step steps[] = {
            { "Beaker1", "Beaker1", 1 },
            { "Beaker1", "Beaker1", 2 },
            { "TT", "TT", 1 },
            { nullptr, "Beaker1", 0 },
            { nullptr, "TT", 0 },
            { "Beaker1", "Beaker1", 1 },
        };
        for (const Step& s : steps) {
            if (s.add)
                call(pan, "iRollingAdd", { str(s.add) });
            else
                call(pan, "iRollingClear");
            EXPECT_EQ(core->atomToNumber(entry(counts, s.kind)), s.count) << (s.add ? s.add : "clear");
        }
    });
}

// The contents name of a vessel from its components in order, over real contents.
TEST_F(CreateMenu, TheContentsNameSkipsAirAndWater)
{
    struct Case {
        std::vector<std::string> substances;
        const char* name;
    };
    const Case cases[] = {
        { { "NaCl" }, "NaCl " },
        { { "HCl", "NaOH" }, "HCl NaOH" },
        { { "H2O", "NaCl" }, "NaCl " },
    };
    double x = 100;
    for (const Case& c : cases) {
        inPlayer([&] {
            Atom vessel = item("iDevice", "Beaker1", x, 500);
            Atom contents = get(get(vessel, "cDv"), "cMt");
            for (const std::string& substance : c.substances)
                add(domain, contents, substance, 1, 25, 1, false);
            // The contents list what they hold once the world has stepped.
            call(domain, "cExist");
            Atom name = call(pan, "iGetName", { vessel });
            EXPECT_EQ(textOf(name), c.name);
        });
        x += 120;
    }
}

TEST_F(CreateMenu, ReportEntriesForAdditions)
{
    inPlayer([&] {
        call(pan, "ReportDevice", { str("Beaker 1") });
        call(pan, "ReportSub", { str("HCl"), num(5), str("Beaker 1"), num(1) });
        EXPECT_EQ(reportLines("Beaker 1<font color = '#666666'> on the table"), 1) << reportText();
        EXPECT_EQ(reportLines("HCl 5"), 1) << reportText();
    });
}

// The shelf's note closes before the shelf: the first desk press only plays the note out.
TEST_F(CreateMenu, TheShelfsNoteClosesFirst)
{
    inPlayer([&] {
        call(creator(), "gotoAndStop", { num(3) });
        Atom note = construct("lab.test.Welcome", {});
        set(creator(), "movNote", note);
        call(note, "gotoAndStop", { num(5) });
        call(get(lab, "iDsk"), "addEventListener", { str("mouseDown"), get(pan, "doblack2") });
        call(pan, "doblack2", { num(0) });
        EXPECT_EQ(frameOf(note), 12);
        EXPECT_TRUE(listens(get(lab, "iDsk"), "mouseDown"));
        EXPECT_EQ(number(get(get(pan, "bset"), "pRefresh"), "alpha"), 1);
    });
}

// A press on the desk behind the open equipment page closes it: the menu slides up over eight
// frames, as the model's slide does, and then stands closed with the icon bar back.
TEST_F(CreateMenu, ADeskPressClosesTheMenuInEightFrames)
{
    open(kEquipButton);
    down(kDesk);
    up(kDesk);
    inPlayer([&] {
        EXPECT_EQ(number(pan, "iPhase"), 1);
        EXPECT_EQ(textOf(get(get(pan, "iBlack"), "currentLabel")), "EquipClose");
        EXPECT_EQ(number(get(get(pan, "bset"), "pRefresh"), "alpha"), 1);
        EXPECT_EQ(get(get(lab, "iFmls"), "visible"), trueAtom);
        EXPECT_FALSE(listens(get(lab, "iDsk"), "mouseDown"));
    });
    double y = 80;
    for (int frame = 1; frame <= 8; ++frame) {
        y = lab::slideOutStep(y).y;
        frames(1);
        inPlayer([&] {
            EXPECT_NEAR(number(creator(), "y"), y, 0.1) << frame;
            EXPECT_EQ(frameOf(creator()), frame < 8 ? 2 : 1) << frame;
        });
    }
    frames(12);
    inPlayer([&] {
        EXPECT_EQ(number(creator(), "y"), -200);
        EXPECT_EQ(number(pan, "shows"), 1);
        // The icon bar has faded back in.
        EXPECT_EQ(number(bar(), "alpha"), 1);
    });
}

// Markers are kept only on the equipment page: on any other frame iSet changes nothing, not even
// the name of the last marker hidden.
TEST_F(CreateMenu, MarkersChangeOnlyOnTheEquipmentPage)
{
    inPlayer([&] {
        for (double frame : { 1, 3, 4 }) {
            call(creator(), "gotoAndStop", { num(frame) });
            call(pan, "iSet", { str("Beaker") });
            EXPECT_TRUE(pondrak::isNullOrUndefined(get(pan, "iPreSet"))) << frame;
            EXPECT_EQ(number(pan, "iSexPx"), -487) << frame;
        }
        // The menu closes between pages.
        call(creator(), "gotoAndStop", { num(1) });
        call(creator(), "gotoAndStop", { num(2) });
        // Nothing hidden yet: showing the last one shows nothing.
        call(pan, "iReset");
        EXPECT_TRUE(pondrak::isNullOrUndefined(get(pan, "iPreSet")));
        set(strip(), "x", num(-700));
        call(pan, "iSet", { str("GB") });
        EXPECT_EQ(get(get(strip(), "qGB"), "visible"), falseAtom);
        EXPECT_EQ(number(pan, "iSexPx"), -700);
        // A set name without a marker is remembered and hides nothing.
        call(pan, "iSet", { str("Nothing") });
        EXPECT_EQ(textOf(get(pan, "iPreSet")), "Nothing");
        call(pan, "iReset");
        EXPECT_EQ(get(get(strip(), "qGB"), "visible"), falseAtom);
    });
}

// Away from the shelf, a desk press with nothing carried leaves the backdrop and its listener.
TEST_F(CreateMenu, TheShelfsDismissalWaitsOffTheShelf)
{
    inPlayer([&] {
        call(creator(), "gotoAndStop", { num(2) });
        call(get(pan, "iBlack"), "gotoAndStop", { num(4) });
        call(get(lab, "iDsk"), "addEventListener", { str("mouseDown"), get(pan, "doblack2") });
        call(pan, "doblack2", { num(0) });
        EXPECT_EQ(frameOf(get(pan, "iBlack")), 4);
        EXPECT_TRUE(listens(get(lab, "iDsk"), "mouseDown"));
        // With a substance carried from the shelf it ends the backdrop.
        set(pan, "iTap", trueAtom);
        call(pan, "doblack2", { num(0) });
        EXPECT_EQ(frameOf(get(pan, "iBlack")), 1);
        EXPECT_FALSE(listens(get(lab, "iDsk"), "mouseDown"));
    });
}

// A shelf bottle of a mixture dragged out makes a group, a vessel of the bottle's kind and its
// view at the pointer, without tap, sound, report entry or marker. The view is then carried
// without a touch, and a vessel's carry needs the touch that holds it: the call ends there with
// the null-reference error, before the portions go in (nothing in the laboratory calls it).
TEST_F(CreateMenu, AMixtureBottleMakesAVesselThatCannotBeCarriedWithoutATouch)
{
    view->mouseMove(300, 400);
    haptics();
    inPlayer([&] {
        call(creator(), "gotoAndStop", { num(3) });
        set(pan, "addedChem", str(""));
        Atom bottle = make("iElement1", { str("Mix"), str("unused"), num(1), lab, pan, num(0x3366cc), num(1),
            num(0.5), str("Mix"), falseAtom });
        set(bottle, "iSt", str("Beaker1"));
        Atom portion = construct("Object", {});
        set(portion, "cName", str("NaCl"));
        set(portion, "cMass", num(2));
        Atom mixture = construct("Array", {});
        call(mixture, "push", { portion });
        set(bottle, "mix", mixture);
        EXPECT_NE(failure(pan, "cCreateM", { bottle }).find("1009"), std::string::npos);
        platform.traceLines.clear();
        EXPECT_NE(model("g0"), pondrak::undefinedAtom);
        EXPECT_EQ(textOf(get(model("d0"), "cType")), "Beaker1");
        Atom vessel = benchView("id0");
        EXPECT_EQ(number(vessel, "x"), 300);
        EXPECT_EQ(number(vessel, "y"), 400);
        EXPECT_EQ(number(pan, "num"), 0);
        EXPECT_EQ(plays("msdPickUp"), 0);
        EXPECT_EQ(reportLines("on the table"), 0);
    });
    EXPECT_TRUE(haptics().empty());
}

// Taking an instrument closes the menu as the desk does, with the pick-up sound.
TEST_F(CreateMenu, TakingAnInstrumentClosesTheMenu)
{
    open(kToolButton);
    inPlayer([&] {
        call(pan, "doCreatetool");
        EXPECT_EQ(number(pan, "iPhase"), 1);
        // The backdrop's closing is cut short by the close, which hides it at once.
        EXPECT_EQ(frameOf(get(pan, "iBlack")), 1);
        EXPECT_FALSE(listens(get(lab, "iDsk"), "mouseDown"));
        EXPECT_EQ(plays("msdPickUp"), 1);
        // A second close while the first slides changes nothing.
        call(pan, "closeCreate");
    });
    frames(12);
    inPlayer([&] {
        EXPECT_EQ(frameOf(creator()), 1);
        EXPECT_EQ(number(creator(), "y"), -200);
        EXPECT_EQ(number(pan, "shows"), 1);
    });
}

// The lid and tube buttons of the strip carry a ghost to a vessel: the press and move on the
// button show the ghost under the finger, raise the bench's flag and close the menu; a second
// move of the same press takes nothing more. Lifted over a vessel, the vessel consumes the flag
// (a lid on it, or a tube started from it); lifted over the desk, nothing is added. Either way
// the ghost is hidden and the flag is down, and the carry itself reports nothing.
TEST_F(CreateMenu, LidsAndTubesAreCarriedFromTheStripOntoVessels)
{
    constexpr Point kTubeItem { 750, 180 };
    constexpr Point kLidItem { 990, 180 };
    constexpr Point kOverVessel { 500, 560 };
    struct Case {
        const char* what;
        Point button;
        const char* ghost;
        const char* flag;
        Point release;
        bool lidOn;
        bool tubeStarted;
    };
    const Case cases[] = {
        { "a lid onto a vessel", kLidItem, "iLid", "iIsLid", kOverVessel, true, false },
        { "a lid onto the desk", kLidItem, "iLid", "iIsLid", kDesk, false, false },
        { "a tube onto a vessel", kTubeItem, "iTube", "iIsTube", kOverVessel, false, true },
        { "a tube onto the desk", kTubeItem, "iTube", "iIsTube", kDesk, false, false },
    };
    Atom vessel = pondrak::nullObjectAtom;
    inPlayer([&] { vessel = item("iDevice", "Beaker1", 500, 600); });
    for (const Case& c : cases) {
        inPlayer([&] {
            // The ghosts as the controller's start-up makes them: hidden, deaf to the pointer.
            for (const char* name : { "iLid", "iTube" }) {
                Atom ghost = construct("glimt.display.MovieClip", {});
                set(ghost, "visible", falseAtom);
                set(ghost, "mouseEnabled", falseAtom);
                set(ghost, "mouseChildren", falseAtom);
                placeChild(name, ghost);
            }
        });
        open(kEquipButton);
        int reported = 0;
        inPlayer([&] { reported = reportLines("on the table") + reportLines("Add lid"); });
        double n = 0;
        inPlayer([&] { n = number(pan, "num"); });
        // The first move arms the strip, the second takes the ghost.
        down(c.button);
        move({ c.button.x, c.button.y + 10 });
        move({ c.button.x, c.button.y + 20 });
        inPlayer([&] {
            Atom ghost = get(pan, c.ghost);
            EXPECT_EQ(get(ghost, "visible"), trueAtom) << c.what;
            EXPECT_TRUE(flag(lab, c.flag)) << c.what;
            EXPECT_EQ(get(pan, "seton"), falseAtom) << c.what;
            EXPECT_EQ(number(pan, "iPhase"), 1) << c.what << ": the menu closes";
            EXPECT_TRUE(listens(get(pan, "stage"), "mouseUp")) << c.what;
        });
        // The ghost follows the finger; a second move of the press starts nothing new.
        move({ c.release.x, c.release.y });
        inPlayer([&] {
            Atom ghost = get(pan, c.ghost);
            EXPECT_NEAR(number(ghost, "x") + number(pan, "x"), c.release.x, 1) << c.what;
            EXPECT_NEAR(number(ghost, "y") + number(pan, "y"), c.release.y, 1) << c.what;
            EXPECT_EQ(number(pan, "num"), n) << c.what;
        });
        up(c.release);
        frames(2);
        inPlayer([&] {
            EXPECT_EQ(get(get(pan, c.ghost), "visible"), falseAtom) << c.what;
            EXPECT_FALSE(flag(lab, "iIsLid") || flag(lab, "iIsTube")) << c.what;
            EXPECT_EQ(flag(vessel, "iIsCap"), c.lidOn) << c.what;
            EXPECT_EQ(number(pan, "num"), c.tubeStarted ? n + 1 : n) << c.what << ": a tube made";
            if (c.tubeStarted)
                EXPECT_EQ(get(lab, "iDoLink1"), vessel) << c.what;
            // The lid's line is the vessel's; the carry adds none of its own.
            EXPECT_EQ(reportLines("on the table") + reportLines("Add lid"), reported + (c.lidOn ? 1 : 0)) << c.what;
            // The release's listener is gone: a later release elsewhere changes nothing.
            set(get(pan, c.ghost), "visible", trueAtom);
        });
        view->mouseUp(20, 700, 1);
        inPlayer([&] {
            EXPECT_EQ(get(get(pan, c.ghost), "visible"), trueAtom) << c.what;
            call(pan, "removeChild", { get(pan, "iLid") });
            call(pan, "removeChild", { get(pan, "iTube") });
            // The vessel opened again for the next row.
            set(vessel, "iIsLid", falseAtom);
            set(vessel, "iIsCap", falseAtom);
        });
        settle();
    }
}

TEST_F(CreateMenu, ClosingAClosedMenuChangesNothing)
{
    inPlayer([&] {
        set(pan, "iPhase", num(3));
        call(pan, "closeCreate");
        EXPECT_EQ(number(pan, "iPhase"), 3);
        EXPECT_FALSE(listens(pan, "enterFrame"));
    });
}

} // namespace
} // namespace player::testing
