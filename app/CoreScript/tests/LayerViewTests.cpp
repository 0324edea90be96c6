// A vessel's substance layers, the tags of its contents and the small widgets in the headless
// player: the look of each state, the growth after a pour, the tilted glass, the dissolved
// colour, flames, the tags' stacking, names and colours, the press-feedback button, the
// localised text clip and the options strip; a solution drawn by the software renderer against
// cairo drawing the same art (make_bench_frame.py).

#include "FrameCompare.h"
#include "LabBench.h"

#include "movie/display/DisplayCanvasRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace player::testing {
namespace {

class LayerViews : public LabBench {
protected:
    // A scan of the vessel's layers, as its update step makes one every few frames.
    void scan(Atom vessel)
    {
        set(vessel, "iCircle", num(0));
        call(vessel, "iProg");
    }
    Atom viewOf(Atom vessel, Atom portion)
    {
        return entry(get(vessel, "iBox"), textOf(call(portion, "cSignReturn")));
    }
    Atom piece(Atom view, const char* name) { return get(get(get(view, "Sub"), "SubMuch"), name); }
    double height(Atom view) { return core->atomToNumber(call(view, "iGetHt", { num(2) })); }
    bool defined(const char* name)
    {
        pondrak::embed::Report found = core->runNative([&] {
            PlayerToplevel(*core).getDefinition(core->movieDomain(movie), core->internStringLatin1(name), 1065);
        });
        return found.completed();
    }
    double colourAlpha(Atom view) { return number(get(get(view, "Sub"), "SubColor"), "alpha"); }
};

// Each state has its look: the frame, and the colour's tint and alpha.
TEST_F(LayerViews, EachStateShowsItsLook)
{
    enum class Alpha { First, LiquidPair, None, Faint, Solution };
    struct Case {
        const char* substance;
        bool dissolved;
        double state, frame;
        Alpha alpha;
    };
    const Case cases[] = {
        { "S", false, 1, 2, Alpha::First },
        { "Br2", false, 2, 3, Alpha::LiquidPair }, // the second alpha, the first when the second is 1
        { "H2", false, 3, 4, Alpha::None },        // a white gas is not tinted
        { "Cl2", false, 3, 4, Alpha::Faint },      // a coloured gas shows its colour faintly
        { "NaCl", true, 4, 3, Alpha::Solution },   // paler by its concentration
    };
    inPlayer([&] {
        build();
        for (const Case& c : cases) {
            Atom beaker = item("iDevice", "Beaker1", 400, 500);
            Atom group = get(get(beaker, "cDv"), "cMt");
            if (c.dissolved)
                add(domain, group, "H2O", 100, 25, 1);
            Atom portion = add(domain, group, c.substance, 5, 25, 1, c.dissolved);
            call(domain, "cExist");
            scan(beaker);
            ASSERT_EQ(number(portion, "cState"), c.state) << c.substance;
            Atom view = viewOf(beaker, portion);
            ASSERT_TRUE(pondrak::isObjectAtom(view)) << c.substance;
            EXPECT_EQ(number(view, "currentFrame"), c.frame) << c.substance;
            EXPECT_EQ(number(view, "iPreState"), c.state) << c.substance;
            double first = number(portion, "cAlp"), second = number(portion, "cAlp2");
            double expected = c.alpha == Alpha::First ? first
                : c.alpha == Alpha::LiquidPair        ? (second == 1 ? first : second)
                : c.alpha == Alpha::None              ? 0
                : c.alpha == Alpha::Faint             ? 0.2
                                                      : number(portion, "cAlp4") * (5 / 100.0) / (number(portion, "cSolu") / 100);
            EXPECT_NEAR(colourAlpha(view), expected, 1 / 128.0) << c.substance;
            EXPECT_TRUE(flag(view, "cacheAsBitmap")) << c.substance;
            EXPECT_EQ(number(view, "iWdth"), 94.55) << c.substance;
        }
    });
}

// A new portion grows from nothing: each frame its shown volume moves 30 % of the way to its
// volume plus 5, the body drawn as that volume's share of the beaker's 250 mL, 85 high when
// full; then it stands at its volume.
TEST_F(LayerViews, ANewLayerGrowsFrameByFrame)
{
    // 100 mL of water: shown volumes 31.5, 53.55, 68.985, ... 100.76, then 100.
    const std::vector<double> heights = { 11, 18, 23, 27, 30, 31, 33, 34, 34, 34, 34 };
    Atom beaker = pondrak::nullObjectAtom, view = pondrak::nullObjectAtom;
    inPlayer([&] {
        build();
        beaker = item("iDevice", "Beaker1", 400, 500);
        // Added as new, as the controller adds what it pours.
        Atom key = call(domain, "cCreatMatter", { str("H2O"), num(100), num(25) });
        Atom water = entry(get(domain, "cCore"), textOf(key));
        call(get(get(beaker, "cDv"), "cMt"), "cAddSub", { water, num(1), pondrak::trueAtom });
        call(domain, "cExist");
        EXPECT_TRUE(flag(water, "cNew"));
        scan(beaker);
        view = viewOf(beaker, water);
        EXPECT_EQ(height(view), 0) << "the first refresh shows nothing of a new portion";
        EXPECT_FALSE(flag(water, "cNew"));
    });
    for (size_t frame = 0; frame < heights.size(); ++frame) {
        frames(1);
        inPlayer([&] { EXPECT_EQ(height(view), heights[frame]) << "frame " << frame + 1; });
    }
    inPlayer([&] {
        // Standing: a rise of 10 mL jumps, one of more than 10 grows again from what was shown.
        Atom water = get(view, "cM");
        for (const char* amount : { "cMass", "cVol" })
            set(water, amount, num(110));
        call(view, "iRefresh");
        EXPECT_EQ(height(view), 37);
        for (const char* amount : { "cMass", "cVol" })
            set(water, amount, num(150));
        call(view, "iRefresh");
        EXPECT_EQ(height(view), 37) << "the growth starts from the volume shown";
    });
    frames(12);
    inPlayer([&] { EXPECT_EQ(height(view), 51); });
}

// The body is as wide as the vessel's inside and widens with the glass's tilt; the surface line
// lies on the middle piece.
TEST_F(LayerViews, TheBodyWidensWithTheTiltedGlass)
{
    struct Case {
        const char* type;
        double rotation, width;
    };
    const Case cases[] = {
        { "Beaker1", 0, 94.55 },
        { "Beaker1", -45, 94.55 / std::cos(M_PI / 4) },
        { "Beaker1", -60, 189.1 },
        { "Beaker1", -80, 189.1 },
        { "TT", 0, 40 },
        { "TT", -30, 40 / std::cos(M_PI / 6) },
    };
    inPlayer([&] {
        build();
        for (const Case& c : cases) {
            Atom vessel = item("iDevice", c.type, 400, 500);
            Atom water = add(domain, get(get(vessel, "cDv"), "cMt"), "H2O", 5, 25, 1);
            call(domain, "cExist");
            scan(vessel);
            Atom view = viewOf(vessel, water);
            set(get(get(vessel, "iD"), "Device_1"), "rotation", num(c.rotation));
            call(view, "iRefresh");
            // Widths are kept in twips.
            for (const char* name : { "bac1", "bac2", "bac3" })
                EXPECT_NEAR(number(piece(view, name), "width"), c.width, 0.05) << c.type << " " << c.rotation << " " << name;
            Atom surface = get(get(view, "Sub"), "SubSurface");
            double middle = number(piece(view, "bac1"), "height");
            bool tube = std::string(c.type) == "TT";
            EXPECT_NEAR(number(surface, "y"), tube ? -14 - middle : -middle, 0.05) << c.type;
            if (tube)
                EXPECT_EQ(number(surface, "scaleX"), 0.3);
            else
                EXPECT_NEAR(number(surface, "width"), number(piece(view, "bac2"), "width"), 0.05) << c.rotation;
            EXPECT_NEAR(number(piece(view, "bac2"), "y"), number(piece(view, "bac1"), "y") - middle, 0.05) << c.type;
        }
    });
}

// A dissolved substance colours the water by its concentration against its solubility.
TEST_F(LayerViews, ADissolvedColourDeepensToSaturation)
{
    struct Case {
        double salt; // grams of copper sulfate in 100 g of water: it saturates at 32
    };
    const Case cases[] = { { 8 }, { 16 }, { 32 }, { 40 } };
    inPlayer([&] {
        build();
        for (const Case& c : cases) {
            Atom beaker = item("iDevice", "Beaker1", 400, 500);
            Atom group = get(get(beaker, "cDv"), "cMt");
            Atom water = add(domain, group, "H2O", 100, 25, 1);
            Atom salt = add(domain, group, "CuSO4", c.salt, 25, 1, true);
            call(domain, "cExist");
            scan(beaker);
            Atom view = viewOf(beaker, salt);
            ASSERT_TRUE(pondrak::isObjectAtom(view)) << c.salt;
            ASSERT_EQ(number(salt, "cState"), 4);
            double share = number(salt, "cVol") / number(water, "cVol");
            double saturated = number(salt, "cSolu") / 100, full = number(salt, "cAlp4");
            EXPECT_NEAR(colourAlpha(view), share < saturated ? full * share / saturated : full, 1 / 128.0) << c.salt;
        }
    });
}

// A raised ignition lights one flame over the layer while the bench shows flames; raised again
// it replaces the flame; when the fire ends the flame goes.
TEST_F(LayerViews, OneFlameBurnsAtATime)
{
    inPlayer([&] {
        build();
        Atom beaker = item("iDevice", "Beaker1", 400, 500);
        Atom sulfur = add(domain, get(get(beaker, "cDv"), "cMt"), "S", 20, 25, 1);
        call(domain, "cExist");
        scan(beaker);
        Atom view = viewOf(beaker, sulfur);
        ASSERT_EQ(number(sulfur, "cState"), 1);
        Atom settings = get(lab, "cDm");
        // The view's children: its look and the flame, if one burns.
        auto flames = [&] { return int(number(view, "numChildren")) - 1; };
        struct Step {
            bool shown, raised;
            int flames;
            bool burning, lowered;
        };
        const Step steps[] = {
            { false, true, 0, false, false }, // the bench hides flames: the flag stays raised
            { true, true, 1, true, true },
            { true, true, 1, true, true },    // raised again: the new flame replaces the old
            { true, false, 0, false, true },  // the fire ended
        };
        // The flame's particles are a library symbol's class; without it a burning flame raises
        // error 1001 naming it on its step.
        bool particles = defined("iFireInd");
        for (const Step& s : steps) {
            set(settings, "sIgn", s.shown ? pondrak::trueAtom : pondrak::falseAtom);
            set(sulfur, "cIsIgn", s.raised ? pondrak::trueAtom : pondrak::falseAtom);
            bool burning = flames() > 0;
            pondrak::embed::Report refreshed = core->runNative([&] {
                Atom argv[1] = { view };
                pondrak::atomToScriptObject(get(view, "iRefresh"))->call(0, argv);
            });
            if (burning && !particles) {
                EXPECT_NE(refreshed.message.find("1001"), std::string::npos) << refreshed.message;
                EXPECT_NE(refreshed.message.find("iFireInd"), std::string::npos) << refreshed.message;
                return;
            }
            ASSERT_TRUE(refreshed.completed()) << refreshed.message;
            EXPECT_EQ(flames(), s.flames) << s.shown << s.raised;
            EXPECT_EQ(flag(view, "iIsIgn"), s.burning) << s.shown << s.raised;
            EXPECT_EQ(flag(sulfur, "cIsIgn"), s.raised && !s.lowered);
            EXPECT_EQ(textOf(get(beaker, "iEffect")), s.burning ? "Glow" : "") << s.shown << s.raised;
        }
        Atom fire = get(view, "iF");
        pondrak::embed::Report stepped = core->runNative([&] {
            for (int i = 0; i < 40; ++i)
                pondrak::atomToScriptObject(get(fire, "iProg"))->call(0, &fire);
        });
        if (particles) {
            EXPECT_TRUE(stepped.completed()) << stepped.message;
            EXPECT_EQ(number(fire, "numChildren"), 30);
        } else {
            EXPECT_NE(stepped.message.find("1001"), std::string::npos) << stepped.message;
            EXPECT_NE(stepped.message.find("iFireInd"), std::string::npos) << stepped.message;
        }
    });
}

// With labels on, a container shows one tag per layer with mass, stacked upward from its
// origin with the highest layer lowest; the tag names the layer with subscript digits, shows the
// chosen quantity and takes the state's colour. Off, or on anything but a container, no tags.
TEST_F(LayerViews, TagsStackOnContainersWhileLabelsAreOn)
{
    inPlayer([&] {
        build();
        Atom beaker = item("iDevice", "Beaker1", 400, 500);
        Atom group = get(get(beaker, "cDv"), "cMt");
        add(domain, group, "S", 10, 25, 1);
        add(domain, group, "H2O", 50, 25, 1);
        add(domain, group, "CH3COOC2H5", 20, 25, 1);
        call(domain, "cExist");
        Atom label = get(beaker, "iLb");
        Atom holder = call(label, "getChildAt", { num(1) });
        set(pan, "LabelType", num(2));
        call(label, "iProg");
        EXPECT_FALSE(flag(holder, "visible")) << "labels off";
        set(pan, "iShowLabel", pondrak::trueAtom);
        set(beaker, "iGenr", str("Structure"));
        call(label, "iProg");
        EXPECT_FALSE(flag(holder, "visible")) << "only containers show tags";
        set(beaker, "iGenr", str("Container"));
        call(label, "iProg");
        call(label, "iProg");
        EXPECT_TRUE(flag(holder, "visible"));
        EXPECT_FALSE(flag(get(label, "Board"), "visible"));
        Atom stack = get(group, "cStack");
        int layers = int(number(stack, "length"));
        ASSERT_EQ(number(holder, "numChildren"), layers);
        double sum = 0;
        for (int i = layers - 1; i >= 0; --i) {
            Atom tag = call(holder, "getChildAt", { num(layers - 1 - i) });
            EXPECT_EQ(number(tag, "ids"), i);
            EXPECT_NEAR(number(tag, "y"), -sum, 0.05) << "layer " << i;
            sum += number(tag, "height") - 5;
            Atom name = get(tag, "txtName");
            std::string shown = textOf(get(name, "text"));
            std::string expected = textOf(call(group, "cShow", { num(i), str("cRName") }));
            EXPECT_EQ(shown.size() >= expected.size(), true) << shown;
            EXPECT_EQ(shown.find_first_of("0123456789"), std::string::npos) << "digits are subscript: " << shown;
            double characters = number(get(name, "text"), "length");
            EXPECT_EQ(number(get(name, "defaultTextFormat"), "size"), characters < 10 ? 15 : 11) << shown;
            EXPECT_EQ(textOf(get(get(tag, "txtL1"), "text")), textOf(call(group, "cShow", { num(i), str("cVol") })));
            double state = core->atomToNumber(call(group, "cShow", { num(i), str("cState") }));
            const char* colours[] = { "sCol1", "sCol2", "sCol3", "sCol4" };
            EXPECT_EQ(number(name, "textColor"), number(domain, colours[int(state) - 1])) << shown;
        }
        // The last layer's mass turned negative: its tag goes in the same pass.
        set(call(stack, "pop"), "cMass", num(-1));
        call(label, "iProg");
        EXPECT_EQ(number(holder, "numChildren"), layers - 1);
        set(pan, "iShowLabel", pondrak::falseAtom);
        call(label, "iProg");
        EXPECT_FALSE(flag(holder, "visible"));
    });
}

// A press shows the pressed frame; a release anywhere plays the release animation, and a press
// during it shows the pressed frame again.
TEST_F(LayerViews, TheButtonLooksPressedUntilReleasedAnywhere)
{
    inPlayer([&] {
        build();
        Atom button = make("iBtnCo", {});
        call(timeline()->toAtom(), "addChild", { button });
        Atom stage = get(button, "stage");
        auto mouse = [&](Atom target, const char* type) {
            call(target, "dispatchEvent", { construct("glimt.events.MouseEvent", { str(type) }) });
        };
        EXPECT_EQ(number(button, "currentFrame"), 1);
        mouse(button, "mouseDown");
        EXPECT_EQ(number(button, "currentFrame"), 2);
        mouse(stage, "mouseUp");
        EXPECT_EQ(number(button, "currentFrame"), 3);
        mouse(button, "mouseDown");
        EXPECT_EQ(number(button, "currentFrame"), 2);
    });
}

// A localised text shows the frame of the laboratory's language, the first when it has none.
TEST_F(LayerViews, LocalisedTextsShowTheFrameOfTheLanguage)
{
    struct Case {
        const char* language;
        double frame;
    };
    const Case cases[] = { { "en", 1 }, { "zh", 2 }, { "fr", 3 }, { "xx", 1 } };
    inPlayer([&] {
        build();
        for (const Case& c : cases) {
            set(get(global->toAtom(), "iLoc"), "LG", str(c.language));
            Atom text = make("iLS", {});
            EXPECT_EQ(number(text, "currentFrame"), c.frame) << c.language;
        }
        set(get(global->toAtom(), "iLoc"), "LG", str("en"));
    });
}

// The options strip sits at the bottom right; its label switch is the controller's, lit while on.
TEST_F(LayerViews, TheOptionsStripSwitchesTheLabels)
{
    inPlayer([&] {
        build();
        // The document: the controller is its child "pPan", the bench its "myLab".
        Atom document = timeline()->toAtom();
        set(document, "myLab", lab);
        Atom strip = make("iOut", { document });
        EXPECT_EQ(number(strip, "x"), 916);
        EXPECT_EQ(number(strip, "y"), 716);
        Atom toggle = get(strip, "pShowLabel");
        EXPECT_EQ(number(toggle, "alpha"), 0);
        for (bool on : { true, false, true }) {
            call(toggle, "dispatchEvent", { construct("glimt.events.MouseEvent", { str("mouseDown") }) });
            EXPECT_EQ(flag(pan, "iShowLabel"), on);
            EXPECT_EQ(number(toggle, "alpha"), on ? 1 : 0);
        }
        bool shown = flag(lab, "iShowDevice");
        call(strip, "show_Device", { pondrak::nullObjectAtom });
        EXPECT_EQ(flag(lab, "iShowDevice"), !shown);
    });
}

// The scene of make_bench_frame.py's solution_frame_reference.png: a beaker of 100 g of water
// with 16 g of copper sulfate dissolved in it, once the solution's colour has faded in.
TEST_F(LayerViews, ASolutionIsDrawnAsTheArtSourceShowsIt)
{
    // The renderer and cairo antialias edges apart; without the dissolved colour the picture
    // falls to about 28 dB.
    constexpr double kPsnrFloor = 33;
    constexpr int kCropX = 392, kCropY = 300;
    movie::DisplayCanvasRenderer renderer(display, {});
    renderer.attach(movie.frameRect(), movie.calcVersion());
    Atom beaker = pondrak::nullObjectAtom, salt = pondrak::nullObjectAtom;
    inPlayer([&] {
        build();
        beaker = item("iDevice", "Beaker1", 512, 537);
        Atom group = get(get(beaker, "cDv"), "cMt");
        add(domain, group, "H2O", 100, 25, 1);
        salt = add(domain, group, "CuSO4", 16, 25, 1, true);
        call(domain, "cExist");
        for (int i = 0; i < 2; ++i)
            scan(beaker);
    });
    // A dissolved colour fades in by 0.006 a frame (alphas are kept in 256ths, so by one of
    // them); its last steps are taken here without playing the frames.
    frames(10);
    inPlayer([&] {
        scan(beaker);
        call(beaker, "ref", { num(537) });
        Atom view = viewOf(beaker, salt);
        ASSERT_EQ(number(view, "currentFrame"), 3);
        EXPECT_NEAR(number(get(view, "Sub"), "alpha"), 10 / 256.0, 1 / 512.0);
        for (int step = 0; step < 300 && number(get(view, "Sub"), "alpha") != 1; ++step)
            call(view, "Colorchange", { pondrak::nullObjectAtom });
        EXPECT_EQ(number(get(view, "Sub"), "alpha"), 1);
        EXPECT_EQ(height(view), 34);
        // 16 g in 100 mL of water against a solubility of 32 %: paler than saturated. The
        // reference is drawn with 0.353; the portion's volume follows the dissolved density the
        // database holds, which earlier tests of the same process can leave changed, so the
        // colour is checked against the portion's own fields and the picture by its PSNR.
        Atom water = call(get(get(beaker, "cDv"), "cMt"), "cGetWater");
        double share = number(salt, "cVol") / number(water, "cVol");
        double saturated = number(salt, "cSolu") / 100;
        EXPECT_NEAR(colourAlpha(view), number(salt, "cAlp4") * share / saturated, 1 / 256.0);
        EXPECT_LT(colourAlpha(view), number(salt, "cAlp4"));
        EXPECT_EQ(number(salt, "cSoluColor"), 0x1E90FF);
        EXPECT_FALSE(flag(get(get(view, "Sub"), "SubSurface"), "visible"));
    });
    renderer.invalidateAll();
    renderer.render();
    std::vector<uint8_t> frame = renderer.display().rgba();
    ASSERT_EQ(frame.size(), size_t(1024 * 768 * 4));
    expectFrameLikeReference(frame, GLIMT_LAB_SCRIPT_TEST_DIR, "solution_frame_reference.png", kCropX, kCropY, kPsnrFloor);
}

} // namespace
} // namespace player::testing
