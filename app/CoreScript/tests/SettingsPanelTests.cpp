// The settings panel in the headless player: the panel's art on a stand-in of the lab menu's
// settings page, over a world and a controller (made without its start-up) whose store is the
// local shared object "Alembra_save40". Touches go through the view as a finger's would: the
// switches glide frame by frame, the temperature slider steps and drags, the pages' buttons
// write the world and the store.

#include "FrameCompare.h"
#include "LabScripts.h"
#include "app/Interface/model/SettingsControls.h"
#include "movie/display/DisplayCanvasRenderer.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace player::testing {
namespace {

using pondrak::falseAtom;
using pondrak::nullObjectAtom;
using pondrak::trueAtom;

// A start the slider keeps from the case before.
constexpr double kKeep = std::numeric_limits<double>::quiet_NaN();

class SettingsPanel : public LabModelScripts {
protected:
    const char* movieName() const override { return "lab_settings_panel"; }
    void SetUp() override
    {
        LabModelScripts::SetUp();
        inPlayer([&] {
            Atom main = timeline()->toAtom();
            domain = make("cDomain", { main, num(0) });
            Atom lab = make("iLab", { domain });
            call(main, "addChild", { lab });
            set(main, "myLab", lab);
            set(main, "myDomain", domain);
            pan = bareController("iPan");
            set(pan, "name", str("pPan"));
            set(pan, "iStage", main);
            set(pan, "ConfigSo", call(definition("glimt.net.SharedObject"), "getLocal", { str("Alembra_save40") }));
            call(get(pan, "ConfigSo"), "clear");
            set(main, "pPan", pan);
            call(main, "addChild", { pan });
        });
    }
    // The settings page with the panel, added to the stage at its middle; its first frame's
    // script shows the world's settings.
    void openPanel()
    {
        inPlayer([&] {
            page = construct("lab.test.PanelPage", {});
            set(page, "x", num(512));
            set(page, "y", num(384));
            call(timeline()->toAtom(), "addChild", { page });
        });
        frames(1);
    }
    Atom panel() { return get(page, "movSet"); }
    Atom data() { return get(get(pan, "ConfigSo"), "data"); }
    // A page of the panel, its frame's script run.
    void showFrame(double frame)
    {
        inPlayer([&] { call(panel(), "gotoAndStop", { num(frame) }); });
        frames(1);
    }
    // The middle of a display object on the stage, in whole pixels.
    std::pair<int32_t, int32_t> centreOf(Atom object)
    {
        std::pair<int32_t, int32_t> at;
        inPlayer([&] {
            Atom bounds = call(object, "getBounds", { get(object, "stage") });
            at = { int32_t(number(bounds, "x") + number(bounds, "width") / 2),
                int32_t(number(bounds, "y") + number(bounds, "height") / 2) };
        });
        return at;
    }
    void tap(std::pair<int32_t, int32_t> at)
    {
        view->mouseMove(at.first, at.second);
        view->mouseDown(at.first, at.second, 1);
        view->mouseUp(at.first, at.second, 1);
        frames(1);
    }
    void tapChild(const char* name)
    {
        Atom child = pondrak::undefinedAtom;
        inPlayer([&] { child = get(panel(), name); });
        tap(centreOf(child));
    }
    // A press, a move of dy pixels (and dx across), and the release.
    void drag(std::pair<int32_t, int32_t> from, int32_t dx, int32_t dy)
    {
        view->mouseMove(from.first, from.second);
        view->mouseDown(from.first, from.second, 1);
        frames(1);
        view->mouseMove(from.first + dx, from.second + dy);
        frames(1);
        view->mouseUp(from.first + dx, from.second + dy, 1);
    }
    // Every text field under the object hidden, however deep.
    void hideTexts(Atom object)
    {
        for (int i = 0; i < int(number(object, "numChildren")); ++i) {
            Atom child = call(object, "getChildAt", { num(i) });
            std::string kind = textOf(child);
            if (kind == "[object TextField]")
                set(child, "visible", falseAtom);
            else if (kind != "[object Shape]" && kind != "[object SimpleButton]")
                hideTexts(child);
        }
    }
    std::string joined(Atom array) { return textOf(call(array, "join", { str(",") })); }
    std::string textIn(Atom owner, const char* field) { return textOf(get(get(owner, field), "text")); }

    Atom domain { nullObjectAtom };
    Atom pan { nullObjectAtom };
    Atom page { nullObjectAtom };
};

// A tap on an off switch slides the knob to the on end in ten frames, as the glide's model
// counts them; the switch turns on when the knob arrives, and the world and the store follow.
TEST_F(SettingsPanel, ATapSlidesTheSwitchOnInTenFrames)
{
    inPlayer([&] { set(domain, "sExp", falseAtom); });
    openPanel();
    Atom toggle = nullObjectAtom;
    inPlayer([&] {
        toggle = get(panel(), "sExp");
        EXPECT_EQ(get(toggle, "selected"), falseAtom);
        EXPECT_EQ(number(get(toggle, "movBall"), "x"), 0);
    });
    tap(centreOf(get(toggle, "movBall")));
    // The tap's frame took the first step. The knob's place is kept in twentieths of a pixel, so
    // each step is checked from where the last one left it.
    double x = 0;
    for (int frame = 1; frame <= 10; ++frame) {
        double expected = lab::ToggleKnob::stepTowards(true, x).x;
        if (frame == 1)
            EXPECT_EQ(expected, 15.5);
        inPlayer([&] {
            x = number(get(toggle, "movBall"), "x");
            EXPECT_NEAR(x, expected, 0.05) << "frame " << frame;
            EXPECT_EQ(number(get(toggle, "movBoard"), "x"), number(get(toggle, "movBall"), "x")) << "frame " << frame;
            EXPECT_EQ(get(toggle, "selected"), frame == 10 ? trueAtom : falseAtom) << "frame " << frame;
        });
        if (frame < 10)
            frames(1);
    }
    inPlayer([&] {
        EXPECT_EQ(number(get(toggle, "movBall"), "x"), 58);
        EXPECT_EQ(get(domain, "sExp"), trueAtom);
        EXPECT_EQ(get(data(), "sExp"), trueAtom);
    });
}

// A knob dragged and let go glides to the nearer end; the sound switch writes the world's sound
// and the store at rest.
TEST_F(SettingsPanel, ADraggedKnobGlidesToTheNearerEnd)
{
    struct Case {
        int32_t dx;
        Atom on;
    };
    const Case cases[] = { { 28, falseAtom }, { 29, trueAtom }, { 90, trueAtom } };
    inPlayer([&] { set(domain, "sSound", falseAtom); });
    openPanel();
    for (const Case& c : cases) {
        Atom toggle = nullObjectAtom;
        inPlayer([&] {
            toggle = get(panel(), "sSound");
            set(toggle, "selected", falseAtom);
        });
        drag(centreOf(get(toggle, "movBall")), c.dx, 0);
        inPlayer([&] { EXPECT_EQ(number(get(toggle, "movBall"), "x"), std::min(c.dx, 60)) << c.dx; });
        frames(9);
        inPlayer([&] {
            EXPECT_EQ(number(get(toggle, "movBall"), "x"), c.on == trueAtom ? 58 : 0) << c.dx;
            EXPECT_EQ(get(toggle, "selected"), c.on) << c.dx;
            EXPECT_EQ(get(domain, "sSound"), c.on) << c.dx;
            EXPECT_EQ(get(data(), "sSound"), c.on) << c.dx;
        });
    }
}

// The temperature page: the slider shows the world's temperature; taps step it by one, within
// the range; a drag of 150 pixels up covers half the range; a value is stored whole, with its
// kelvin 273 above.
TEST_F(SettingsPanel, TheTemperatureSliderWritesTheWorldAndTheStore)
{
    openPanel();
    showFrame(11);
    Atom slider = nullObjectAtom;
    inPlayer([&] {
        slider = get(panel(), "iNTemp");
        EXPECT_EQ(number(slider, "N"), 25);
        EXPECT_EQ(textIn(slider, "txtN"), "25");
        EXPECT_EQ(textIn(panel(), "txtK"), "298");
    });
    struct Case {
        const char* what;
        double start; // NaN: where the last case left it
        const char* button;
        int32_t dy;
        double value, stored, kelvin;
    };
    const Case cases[] = {
        { "a tap up", kKeep, "btnUp", 0, 26, 26, 299 },
        { "a tap down", kKeep, "btnDown", 0, 25, 25, 298 },
        { "a drag 150 up", kKeep, "btnUp", -150, 170, 170, 443 },
        { "a drag beyond the top", kKeep, "btnDown", -400, 200, 200, 473 },
        { "a tap up at the top", 200, "btnUp", 0, 200, 200, 473 },
        { "a tap up half a degree below the top", 199.5, "btnUp", 0, 200, 200, 473 },
        { "a tap down half a degree above the bottom", -89.5, "btnDown", 0, -90, -90, 183 },
        { "a drag beyond the bottom", kKeep, "btnUp", 400, -90, -90, 183 },
    };
    for (const Case& c : cases) {
        if (c.start == c.start)
            inPlayer([&] { call(slider, "Set", { num(c.start) }); });
        std::pair<int32_t, int32_t> at = centreOf(get(slider, c.button));
        if (c.dy == 0)
            tap(at);
        else
            drag(at, 0, c.dy);
        inPlayer([&] {
            EXPECT_EQ(number(slider, "N"), c.value) << c.what;
            EXPECT_EQ(number(domain, "sTemp"), c.stored) << c.what;
            EXPECT_EQ(number(data(), "sTemp"), c.stored) << c.what;
            EXPECT_EQ(textIn(panel(), "txtK"), std::to_string(int(c.kelvin))) << c.what;
        });
    }
    // A value between whole degrees is stored rounded, and so is its kelvin.
    inPlayer([&] {
        call(slider, "Set", { num(36.6) });
        EXPECT_EQ(number(domain, "sTemp"), 37);
        EXPECT_EQ(textIn(panel(), "txtK"), "310");
        EXPECT_EQ(textIn(slider, "txtN"), "37");
        call(slider, "SetScale", { num(0), num(1), num(0.5) });
        call(slider, "Set", { num(0.25) });
        EXPECT_EQ(textIn(slider, "txtN"), "37") << "a step of 0.5 shows nothing new";
    });
}

// The atmosphere and speed pages: each button writes the world and the store and moves the
// selection mark; basic air's gases make up the whole.
TEST_F(SettingsPanel, AtmosphereAndSpeedButtonsWriteTheWorldAndTheStore)
{
    openPanel();
    showFrame(30);
    inPlayer([&] { EXPECT_EQ(number(get(panel(), "Sel"), "currentFrame"), 1); });
    struct AtmosphereCase {
        const char* button;
        double number;
        const char* gases;
        const char* fractions;
    };
    const AtmosphereCase atmospheres[] = {
        { "btnBasic", 3, "O2,N2,CO2", "0.21,0.78,0.01" },
        { "btnCl2", 6, "Cl2", "1" },
        { "btnNatural", 4, "O2,N2,Ar,CO2,Ne,He", "0.2,0.78,0.009,0.0004,0.00002,0.000005" },
    };
    for (const AtmosphereCase& c : atmospheres) {
        tapChild(c.button);
        inPlayer([&] {
            EXPECT_EQ(number(domain, "sAtmN"), c.number) << c.button;
            EXPECT_EQ(joined(get(domain, "sAtm")), c.gases) << c.button;
            EXPECT_EQ(joined(get(domain, "sAtmPct")), c.fractions) << c.button;
            EXPECT_EQ(number(get(panel(), "Sel"), "currentFrame"), c.number) << c.button;
            EXPECT_EQ(number(data(), "sAtmN"), c.number) << c.button;
            EXPECT_EQ(joined(get(data(), "sAtm")), c.gases) << c.button;
        });
    }
    showFrame(49);
    struct SpeedCase {
        const char* button;
        double speed;
        double mark;
    };
    const SpeedCase speeds[] = { { "btn05", 0.5, 2 }, { "btn4", 4, 5 }, { "btn0", 0, 1 } };
    for (const SpeedCase& c : speeds) {
        tapChild(c.button);
        inPlayer([&] {
            EXPECT_EQ(number(domain, "cSpeed"), c.speed) << c.button;
            EXPECT_EQ(number(data(), "cSpeed"), c.speed) << c.button;
            EXPECT_EQ(number(get(panel(), "Sel"), "currentFrame"), c.mark) << c.button;
        });
    }
    inPlayer([&] {
        call(panel(), "Goto", { num(3) });
        EXPECT_EQ(number(get(panel(), "Sel"), "currentFrame"), 1) << "a speed of none of the five";
    });
}

// The main page shows the world's temperature, atmosphere (Chinese only for "zh") and speed
// (red when time stands still); a sub-page's button opens it and the backdrop, and its back
// button returns to the main page with the new values.
TEST_F(SettingsPanel, TheMainPageShowsTheSettings)
{
    struct Case {
        const char* language;
        double atmosphere, speed, temperature;
        const char* gasText;
        const char* speedText;
        double speedColour;
    };
    const Case cases[] = {
        { "en", 1, 1, 25, "Pure Oxygen", "1x", 0xFFFFFF },
        { "zh", 3, 0, -90, "基本空气", "0x", 0xFF0000 },
        { "jp", 7, 0.5, 200, "Carbon dioxide", "0.5x", 0xFFFFFF },
        { "tw", 4, 2, 37, "Natural Air", "2x", 0xFFFFFF },
    };
    openPanel();
    for (const Case& c : cases) {
        inPlayer([&] {
            set(get(global->toAtom(), "iLoc"), "LG", str(c.language));
            set(domain, "sAtmN", num(c.atmosphere));
            set(domain, "cSpeed", num(c.speed));
            set(domain, "sTemp", num(c.temperature));
            call(panel(), "gotoAndStop", { num(2) });
        });
        showFrame(1);
        inPlayer([&] {
            EXPECT_EQ(textIn(panel(), "txtGas"), c.gasText) << c.language;
            EXPECT_EQ(textIn(panel(), "txtSpeed"), c.speedText) << c.language;
            EXPECT_EQ(number(get(panel(), "txtSpeed"), "textColor"), c.speedColour) << c.language;
            EXPECT_EQ(textIn(panel(), "txtTemp"), std::to_string(int(c.temperature))) << c.language;
            EXPECT_EQ(number(panel(), "t"), c.atmosphere) << c.language;
        });
    }
    inPlayer([&] { set(get(global->toAtom(), "iLoc"), "LG", str("en")); });
}

// A sub-page's button opens it and the backdrop behind the panel; its back button closes both,
// and the main page comes back with the new values.
TEST_F(SettingsPanel, ASubPageOpensAndClosesBackToTheMainPage)
{
    openPanel();
    tapChild("btnSpeed");
    inPlayer([&] {
        EXPECT_EQ(textOf(get(panel(), "currentLabel")), "speed");
        // Played from 2, a frame ago.
        EXPECT_EQ(number(get(page, "Board"), "currentFrame"), 3);
    });
    frames(9);
    inPlayer([&] {
        EXPECT_EQ(number(panel(), "currentFrame"), 49);
        EXPECT_EQ(number(get(page, "Board"), "currentFrame"), 5) << "the backdrop rests under the page";
    });
    tapChild("btn4");
    tapChild("btnBack");
    inPlayer([&] { EXPECT_EQ(number(get(page, "Board"), "currentFrame"), 7); });
    frames(9);
    inPlayer([&] {
        EXPECT_EQ(number(panel(), "currentFrame"), 1);
        EXPECT_EQ(textIn(panel(), "txtSpeed"), "4x");
        EXPECT_EQ(number(get(page, "Board"), "currentFrame"), 1) << "the backdrop rests hidden again";
    });
}

// The jump back to the main page makes its buttons and switches again, with the text fields and
// clips inside them: taps reach the new ones, each page opens and closes again, and a switch
// still slides.
TEST_F(SettingsPanel, TheRebuiltMainPageTakesTaps)
{
    struct Case {
        const char* button;
        const char* label;
        double pageFrame;
    };
    const Case cases[] = {
        { "btnSpeed", "speed", 49 },
        { "btnTemp", "temp", 11 },
        { "btnGas", "gas", 30 },
        { "btnSpeed", "speed", 49 },
    };
    openPanel();
    for (const Case& c : cases) {
        tapChild(c.button);
        frames(9);
        inPlayer([&] {
            EXPECT_EQ(textOf(get(panel(), "currentLabel")), c.label) << c.button;
            EXPECT_EQ(number(panel(), "currentFrame"), c.pageFrame) << c.button;
        });
        tapChild("btnBack");
        frames(9);
        inPlayer([&] { EXPECT_EQ(number(panel(), "currentFrame"), 1) << c.button; });
    }
    Atom toggle = nullObjectAtom;
    inPlayer([&] {
        set(domain, "sSound", falseAtom);
        toggle = get(panel(), "sSound");
        set(toggle, "selected", falseAtom);
        EXPECT_NE(get(toggle, "movBall"), nullObjectAtom) << "the knob inside the new switch has its clip";
    });
    tap(centreOf(get(toggle, "movBall")));
    frames(9);
    inPlayer([&] {
        EXPECT_EQ(number(get(toggle, "movBall"), "x"), 58);
        EXPECT_EQ(get(domain, "sSound"), trueAtom);
    });
}

// The report and share buttons open their screens and close the menu; a language button sets the
// interface's language and closes the menu; the user guide opens nothing while no host is set.
TEST_F(SettingsPanel, ButtonsThatLeadOnCloseTheMenu)
{
    openPanel();
    Atom menu = nullObjectAtom;
    inPlayer([&] {
        menu = construct("lab.test.SettingsMenu", {});
        set(pan, "iMenu", menu);
    });
    // The menu fades out over ten frames and one more closes it.
    auto expectMenuClosing = [&](const char* what) {
        frames(1);
        inPlayer([&] { EXPECT_LT(number(menu, "alpha"), 1) << what; });
        frames(11);
        inPlayer([&] {
            EXPECT_EQ(number(menu, "alpha"), 1) << what;
            EXPECT_EQ(call(pan, "hasEventListener", { str("enterFrame") }), falseAtom) << what;
        });
    };
    tapChild("btnReport");
    expectMenuClosing("btnReport");
    tapChild("btnShare");
    expectMenuClosing("btnShare");
    inPlayer([&] {
        EXPECT_EQ(number(timeline()->toAtom(), "reports"), 1);
        EXPECT_EQ(number(timeline()->toAtom(), "shares"), 1);
    });
    tapChild("btnUserguide");
    EXPECT_TRUE(wasTraced("No user guide address is set"));
    showFrame(106);
    struct Case {
        const char* button;
        const char* language;
    };
    const Case cases[] = { { "btnszh", "zh" }, { "btnfzh", "tw" }, { "btnge", "ge" }, { "btnen", "en" } };
    for (const Case& c : cases) {
        tapChild(c.button);
        inPlayer([&] { EXPECT_EQ(textOf(get(get(global->toAtom(), "iLoc"), "LG")), c.language) << c.button; });
        expectMenuClosing(c.button);
    }
}

// The open panel's main page as make_settings_panel_frame.py draws it from the art source: both
// switches on, the texts hidden (cairo draws none).
TEST_F(SettingsPanel, TheOpenPanelIsDrawnAsTheArtSourceShowsIt)
{
    // The renderer and cairo antialias the edges apart: about 50 dB. Buttons left on their
    // pressed look fall to about 22 dB.
    constexpr double kPsnrFloor = 40;
    constexpr int kCropX = 192, kCropY = 164;
    movie::DisplayCanvasRenderer renderer(display, {});
    renderer.attach(movie.frameRect(), movie.calcVersion());
    openPanel();
    // The buttons come to rest on their first frame within their three.
    frames(3);
    inPlayer([&] {
        EXPECT_EQ(number(get(get(panel(), "sSound"), "movBall"), "x"), 58);
        EXPECT_EQ(number(get(get(panel(), "sExp"), "movBall"), "x"), 58);
        hideTexts(panel());
    });
    renderer.invalidateAll();
    renderer.render();
    std::vector<uint8_t> frame = renderer.display().rgba();
    ASSERT_EQ(frame.size(), size_t(1024 * 768 * 4));
    expectFrameLikeReference(
        frame, GLIMT_LAB_SCRIPT_TEST_DIR, "settings_panel_frame_reference.png", kCropX, kCropY, kPsnrFloor);
}

} // namespace
} // namespace player::testing
