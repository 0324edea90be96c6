// The lab bench in the headless player: iLab with its apparatus views made from the library's
// symbols, on the timeline beside a stand-in controller ("pPan" of the test program), its hit
// tests and depth order, the heaters' heat, the vessels' layers, the supports' links, and a
// bench drawn by the software renderer against the same art drawn by cairo.

#include "FrameCompare.h"
#include "LabBench.h"

#include "movie/display/DisplayCanvasRenderer.h"
#include "render/software/HeadlessDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace player::testing {
namespace {

// The renderer and cairo antialias edges differently and round gradients and alpha apart (the
// frame matches at about 39 dB); the picture without its bottom layer falls to about 24.
constexpr double kFramePsnrFloor = 33;

// The views take their symbols' children, names and counters; the bench counts what stands on
// it and shows the controller's refresh button while anything does.
TEST_F(LabBench, ViewsAreMadeFromTheirSymbolsAndCounted)
{
    inPlayer([&] {
        build();
        Atom refresh = get(get(pan, "bset"), "pRefresh");
        Atom small1 = item("iDevice", "Beaker2", 300, 500);
        Atom small2 = item("iDevice", "Beaker2", 400, 500);
        Atom tube = item("iDevice", "TT", 500, 500);
        Atom lamp = item("iHeater1", "Heater", 600, 600);
        Atom burner = item("iHeater2", "Heater", 700, 600);
        Atom tripod = item("iTripod", "Tripod", 800, 600);
        Atom stand = item("iStructure", "SteelStand", 200, 650);
        struct Case {
            Atom view;
            const char* uid;
            const char* genre;
        };
        const Case cases[] = {
            { small1, "Beaker(100mL)1", "Container" },
            { small2, "Beaker(100mL)2", "Container" },
            { tube, "Test tube1", "Container" },
            { lamp, "Alcohol lamp1", "Heater" },
            { burner, "Busen burner2", "Heater" },
            { tripod, "Tripod1", "Structure" },
            { stand, "Steel stand1", "Structure" },
        };
        for (const Case& c : cases) {
            EXPECT_EQ(textOf(get(c.view, "iUID")), c.uid);
            EXPECT_EQ(textOf(get(c.view, "iGenr")), c.genre) << c.uid;
            EXPECT_TRUE(flag(c.view, "iLife")) << c.uid;
        }
        EXPECT_EQ(number(lab, "iDvNum"), 7);
        EXPECT_TRUE(flag(refresh, "visible"));
        // The vessel's children by name, its frames by type.
        Atom body = get(small1, "iD");
        EXPECT_EQ(textOf(get(get(body, "Device_1"), "currentLabel")), "Beaker2");
        EXPECT_EQ(textOf(get(get(small1, "iShadow"), "currentLabel")), "Beaker2");
        EXPECT_EQ(number(get(tube, "iHitObj"), "currentFrame"), 2);
        EXPECT_TRUE(flag(tube, "isSmall"));
        EXPECT_FALSE(flag(tube, "isLeging"));
        EXPECT_EQ(get(get(small1, "iCtn"), "parent"), get(body, "iSubInst"));
        EXPECT_EQ(number(lamp, "MaxCap"), 500);
        EXPECT_EQ(number(burner, "MaxCap"), 1000);
        EXPECT_EQ(number(get(burner, "iD"), "currentFrame"), 3);
        EXPECT_EQ(number(get(tripod, "Device_1"), "currentFrame"), 1);
        EXPECT_EQ(get(get(stand, "iSr"), "parent"), get(stand, "Device_1"));

        call(small2, "iDelete", { pondrak::falseAtom });
        call(burner, "iDelete", { pondrak::trueAtom });
        EXPECT_EQ(number(lab, "iDvNum"), 5);
        EXPECT_FALSE(flag(small2, "iLife"));
        EXPECT_EQ(get(small2, "parent"), pondrak::nullObjectAtom);
        EXPECT_NE(reportText().find("Beaker(100mL)2"), std::string::npos);
        call(lab, "iClear", { num(2) });
        EXPECT_EQ(number(lab, "iDvNum"), 0);
        EXPECT_FALSE(flag(refresh, "visible"));
        EXPECT_EQ(number(pan, "cleared"), 1);
    });
}

// Which vessel, support or support position lies under a dropped vessel: the first in the
// bench's order among overlapping containers, none under a lid or for a vessel carrying a tube
// end, none at a tripod's foot or for a funnel or test tube on its top, the ring of a stand.
TEST_F(LabBench, HitTestsFindTheItemUnderAVessel)
{
    inPlayer([&] {
        build();
        Atom first = item("iDevice", "Beaker1", 300, 500);
        double s = number(first, "scaleX");
        Atom second = item("iDevice", "Beaker1", 330, 500);
        Atom tripod = item("iTripod", "Tripod", 600, 600);
        Atom stand = item("iStructure", "SteelStand", 850, 700);
        Atom ring = get(stand, "iSr");
        Atom moving = item("iDevice", "Beaker1", 0, 0);
        Atom funnel = item("iDevice", "Funnel", 0, 0);
        Atom tube = item("iDevice", "TT", 0, 0);
        // The ring's vessel place on the stage: the ring at (-90, -200) in the stand's art,
        // its touch area from -10 to 160 to the right of the rod.
        double ringX = 850 + s * (-90 + 60), ringY = 700 + s * -200;
        struct Case {
            const char* what;
            Atom dropped;
            double x, y;
            bool lidOnFirst, carriesTube;
            Atom expected;
        };
        const Case cases[] = {
            { "over both beakers", moving, 315, 450, false, false, first },
            { "the first beaker closed", moving, 315, 450, true, false, second },
            { "carrying a tube end", moving, 315, 450, false, true, pondrak::nullObjectAtom },
            { "over nothing", moving, 100, 200, false, false, pondrak::nullObjectAtom },
            { "at the tripod's foot", moving, 600, 600, false, false, pondrak::nullObjectAtom },
            { "on the tripod's top", moving, 600, 600 - 60 * s, false, false, get(tripod, "iSr") },
            { "a funnel on the tripod's top", funnel, 600, 600 - 60 * s, false, false, pondrak::nullObjectAtom },
            { "a test tube on the tripod's top", tube, 600, 600 - 60 * s, false, false, pondrak::nullObjectAtom },
            { "a test tube in the stand's ring", tube, ringX, ringY + 60 * s, false, false, ring },
        };
        for (const Case& c : cases) {
            set(c.dropped, "x", num(c.x));
            set(c.dropped, "y", num(c.y));
            set(first, "iIsLid", c.lidOnFirst ? pondrak::trueAtom : pondrak::falseAtom);
            set(c.dropped, "iIsTube", c.carriesTube ? pondrak::trueAtom : pondrak::falseAtom);
            EXPECT_EQ(call(lab, "iHitDev", { c.dropped }), c.expected) << c.what;
        }
        set(first, "iIsLid", pondrak::falseAtom);
        set(tube, "iIsTube", pondrak::falseAtom);

        // The tools ask for the container at a point: the first alive one, not one pouring.
        EXPECT_EQ(call(lab, "iHitToolPoint", { num(315), num(450) }), first);
        set(first, "iPouring", pondrak::trueAtom);
        EXPECT_EQ(call(lab, "iHitToolPoint", { num(315), num(450) }), second);
        set(first, "iPouring", pondrak::falseAtom);
        EXPECT_EQ(call(lab, "iHitToolPointHeat", { num(315), num(450) }), first);
        EXPECT_EQ(call(lab, "iHitToolPoint", { num(20), num(20) }), pondrak::nullObjectAtom);
    });
}

// Heaters and tripods find each other both ways; a heater already under a tripod is taken by
// no second one; a cap puts out only a lit heater.
TEST_F(LabBench, HeatersTripodsAndCapsFindEachOther)
{
    inPlayer([&] {
        build();
        Atom lamp = item("iHeater1", "Heater", 400, 600);
        Atom tripod = item("iTripod", "Tripod", 410, 610);
        Atom other = item("iTripod", "Tripod", 405, 605);
        Atom found = call(lab, "iHitTripod", { tripod });
        EXPECT_EQ(number(found, "isHit"), 2);
        EXPECT_EQ(get(found, "byObj"), lamp);
        EXPECT_EQ(call(lab, "iHitForHeater", { lamp }), tripod);
        call(lab, "iLink", { tripod, lamp, num(0) });
        double r = core->atomToNumber(call(get(global->toAtom(), "Window"), "getRes"));
        EXPECT_EQ(number(tripod, "x"), 400);
        EXPECT_EQ(number(tripod, "y"), 600 + 25 * r);
        EXPECT_EQ(textOf(get(lamp, "iLinked")), "Tripod");
        EXPECT_FALSE(flag(lamp, "iIsLink"));
        EXPECT_TRUE(flag(tripod, "iIsLink"));
        EXPECT_EQ(number(get(tripod, "Device_1"), "currentFrame"), 2);
        EXPECT_NE(reportText().find("Tripod1"), std::string::npos);
        EXPECT_EQ(number(call(lab, "iHitTripod", { other }), "isHit"), 0) << "the lamp is under a tripod already";

        Atom cap = make("Object", {});
        set(cap, "x", num(400));
        set(cap, "y", num(600));
        call(lab, "iCreate", { str("cap"), str("iHeaterCap"), cap });
        Atom capView = entry(get(lab, "iBox"), "cap");
        EXPECT_EQ(number(capView, "x"), 480);
        EXPECT_EQ(number(capView, "y"), 620);
        set(capView, "x", num(400));
        EXPECT_FALSE(call(lab, "iHitHeater", { capView }) == pondrak::trueAtom) << "the lamp is not lit";
        call(lamp, "iDoIgn", { pondrak::trueAtom });
        EXPECT_TRUE(call(lab, "iHitHeater", { capView }) == pondrak::trueAtom);
        EXPECT_FALSE(flag(lamp, "iIsIgn"));
        EXPECT_NE(reportText().find("Alcohol lamp1"), std::string::npos);
    });
}

// A lit heater passes its vessel each frame the flame temperature falling off with the height
// between them; an unlit one passes nothing, and lighting a lit one changes nothing.
TEST_F(LabBench, LitHeatersHeatTheirVesselByTheHeightBetween)
{
    inPlayer([&] {
        build();
        struct Case {
            const char* kind;
            double heaterY, vesselY, heat;
        };
        const Case cases[] = {
            { "iHeater1", 600, 437, 500 },
            { "iHeater1", 600, 264, 184 },
            { "iHeater1", 700, -63, 0 },
            { "iHeater2", 600, 337, 717 },
        };
        for (const Case& c : cases) {
            Atom heater = item(c.kind, "Heater", 500, c.heaterY);
            Atom probe = construct("lab.test.HeatProbe", {});
            Atom vessel = make("Object", {});
            set(vessel, "y", num(c.vesselY));
            set(vessel, "cDv", probe);
            set(heater, "leakToObj", vessel);
            call(heater, "iProg");
            EXPECT_EQ(number(get(probe, "heats"), "length"), 0) << "unlit";
            call(heater, "iDoIgn", { pondrak::trueAtom });
            call(heater, "iDoIgn", { pondrak::trueAtom });
            call(heater, "iProg");
            call(heater, "iProg");
            Atom heats = get(probe, "heats");
            ASSERT_EQ(number(heats, "length"), 2) << c.kind << " " << c.vesselY;
            EXPECT_EQ(core->atomToNumber(pondrak::atomToScriptObject(heats)->getUintProperty(0)), c.heat)
                << c.kind << " " << c.vesselY;
            EXPECT_EQ(number(get(heater, "iD"), "currentFrame"), std::string(c.kind) == "iHeater1" ? 2 : 4);
        }
        std::string text = reportText();
        size_t lines = 0;
        for (size_t at = text.find("Light up"); at != std::string::npos; at = text.find("Light up", at + 1))
            ++lines;
        EXPECT_EQ(lines, 4u) << text;
    });
}

// Nearer items over farther ones: free items and what stands under a tripod by height, then
// what stands on a support.
TEST_F(LabBench, DepthOrderPutsNearerItemsAndSupportedOnesOnTop)
{
    inPlayer([&] {
        build();
        Atom tripod = item("iTripod", "Tripod", 600, 600);
        Atom onTop = item("iDevice", "Beaker1", 0, 0);
        Atom low = item("iDevice", "Beaker1", 300, 500);
        Atom high = item("iDevice", "Beaker1", 330, 480);
        Atom lamp = item("iHeater1", "Heater", 100, 700);
        call(lab, "iLink", { tripod, lamp, num(1) });
        call(lab, "iLink", { tripod, onTop, num(2) });
        EXPECT_EQ(get(lamp, "leakToObj"), onTop);
        EXPECT_TRUE(flag(onTop, "iIsLink"));
        EXPECT_EQ(number(lamp, "x"), 600);
        std::vector<Atom> expected = { high, low, lamp, tripod, onTop };
        EXPECT_EQ(layerOrder(), expected);
        set(high, "y", num(650));
        call(lab, "iSortDepth");
        expected = { low, lamp, tripod, high, onTop };
        EXPECT_EQ(layerOrder(), expected);
        // Lifting the vessel leaves the lamp without a target.
        call(tripod, "iDisLink", { onTop });
        EXPECT_EQ(get(lamp, "leakToObj"), pondrak::nullObjectAtom);
    });
}

// The layer stack from the bottom up: chalk on the floor, water on the chalk and the dissolved
// salt at the water's level; only the layers that stand count toward the height. A portion
// gets its view at the scan that first meets it and its place one scan later; a scan that
// finds no water leaves the salt at the floor.
TEST_F(LabBench, LayerStackKeepsADissolvedSaltAtTheWaterLevel)
{
    inPlayer([&] {
        build();
        Atom beaker = item("iDevice", "Beaker1", 400, 500);
        Atom group = get(get(beaker, "cDv"), "cMt");
        Atom chalk = add(domain, group, "CaCO3", 20, 25, 1);
        Atom water = add(domain, group, "H2O", 100, 25, 1);
        Atom salt = add(domain, group, "NaCl", 5, 25, 1, true);
        Atom box = get(beaker, "iBox");
        auto viewOf = [&](Atom portion) { return entry(box, textOf(call(portion, "cSignReturn"))); };
        // A scan after a step of the model (which adds the air the beaker holds), or of what the
        // model holds as it stands.
        auto scan = [&](bool step = true) {
            if (step)
                call(domain, "cExist");
            set(beaker, "iCircle", num(0));
            call(beaker, "iProg");
        };
        ASSERT_EQ(number(salt, "cState"), 4);
        ASSERT_EQ(number(water, "cState"), 2);
        scan();
        for (Atom portion : { chalk, water, salt })
            ASSERT_TRUE(pondrak::isObjectAtom(viewOf(portion))) << textOf(get(portion, "cName")) << " has no view";
        EXPECT_EQ(number(beaker, "iHt"), 0) << "new views are placed from the next scan on";
        scan();
        Atom chalkView = viewOf(chalk), waterView = viewOf(water), saltView = viewOf(salt);
        double chalkHeight = core->atomToNumber(call(chalkView, "iGetHt", { num(2) }));
        double waterHeight = core->atomToNumber(call(waterView, "iGetHt", { num(2) }));
        EXPECT_GT(chalkHeight, 0);
        EXPECT_GT(waterHeight, 0);
        EXPECT_EQ(number(chalkView, "y"), 0);
        // Display positions are kept in twips, 0.05 pixels.
        EXPECT_NEAR(number(waterView, "y"), -chalkHeight, 0.05);
        EXPECT_EQ(number(saltView, "y"), number(waterView, "y")) << "the salt colours the water";
        EXPECT_TRUE(flag(beaker, "iHasWater"));
        EXPECT_EQ(number(beaker, "iWater"), number(waterView, "y"));
        EXPECT_NEAR(number(beaker, "iHt"), chalkHeight + waterHeight, 1e-9) << "the salt adds no height";
        Atom layers = get(beaker, "iCtn");
        EXPECT_EQ(call(layers, "getChildAt", { num(0) }), chalkView) << "the bottom layer first";
        EXPECT_EQ(call(layers, "getChildAt", { num(1) }), waterView);

        // The water gone (the model not stepped, so the salt stays dissolved): the scan that
        // meets it last ends its view; the next finds no water, which the scan after shows by
        // the salt at the floor.
        call(water, "cDie");
        scan(false);
        EXPECT_EQ(entry(box, textOf(call(water, "cSignReturn"))), pondrak::nullObjectAtom)
            << "an ended view's key keeps null";
        EXPECT_EQ(get(waterView, "parent"), pondrak::nullObjectAtom);
        scan(false);
        EXPECT_FALSE(flag(beaker, "iHasWater"));
        EXPECT_EQ(number(beaker, "iWater"), 0);
        EXPECT_EQ(entry(box, textOf(call(water, "cSignReturn"))), pondrak::nullObjectAtom) << "no new view";
        ASSERT_EQ(number(salt, "cState"), 4);
        scan(false);
        EXPECT_EQ(number(saltView, "y"), 0) << "no water in the last scan";
    });
}

// The bench in depth: a vessel's size, darkening, focus and contents' alpha follow the height
// it stands at, sharp from y 274 down to 644.5 and blurred above and below.
TEST_F(LabBench, DepthLookFollowsTheHeightOnTheScreen)
{
    inPlayer([&] {
        build();
        Atom beaker = item("iDevice", "Beaker1", 512, 500);
        Atom body = get(beaker, "iD");
        struct Case {
            double y, scale, blur, contentsAlpha;
        };
        const Case cases[] = {
            { 274, 0.7, 0, 1 },
            { 250, 0.7 - 24.0 / 494 * 0.4, 24.0 / 494 * 0.4 * 4, 0.7 - 24.0 / 494 * 0.4 },
            { 644.5, 1, 0, 1 },
            { 768, 1.1, 0.5, 1 },
        };
        // Display alphas and colour multipliers are kept in 256ths.
        constexpr double kStep = 1.0 / 256;
        for (const Case& c : cases) {
            set(beaker, "y", num(c.y));
            call(beaker, "ref", { num(c.y) });
            EXPECT_NEAR(number(body, "scaleX"), c.scale, 1e-9) << c.y;
            EXPECT_NEAR(number(get(beaker, "iShadow"), "scaleY"), c.scale, 1e-9) << c.y;
            EXPECT_NEAR(number(beaker, "iValue"), c.scale, 1e-12) << c.y;
            EXPECT_NEAR(number(get(body, "Blurs"), "alpha"), c.blur, kStep) << c.y;
            EXPECT_NEAR(number(get(body, "Device_1"), "alpha"), 1 - c.blur, kStep) << c.y;
            EXPECT_NEAR(number(get(body, "Device_2"), "alpha"), 1 - c.blur, kStep) << c.y;
            EXPECT_NEAR(number(get(body, "iSubInst"), "alpha"), c.contentsAlpha, kStep) << c.y;
            double darkening = c.scale < 0.9 ? c.scale - 0.9 : 0;
            Atom colour = get(get(body, "transform"), "colorTransform");
            EXPECT_NEAR(number(colour, "redMultiplier"), 1 + darkening, kStep) << c.y;
            EXPECT_EQ(number(colour, "redOffset"), 0) << c.y;
        }
    });
}

// What a stand's ring holds: a test tube is clamped tilted with its clamp part shown and the
// ring on its clamp frame, a funnel shows its part upright, a beaker only stands; lifting each
// puts it back as it was. A lit burner at the base heats what the ring holds.
TEST_F(LabBench, TheStandsRingHoldsATestTubeTilted)
{
    inPlayer([&] {
        build();
        Atom stand = item("iStructure", "SteelStand", 500, 650);
        Atom ring = get(stand, "iSr");
        Atom burner = item("iHeater2", "Heater", 0, 0);
        call(lab, "iLink", { stand, burner, num(1) });
        double r = core->atomToNumber(call(get(global->toAtom(), "Window"), "getRes"));
        double scale = number(get(stand, "Device_1"), "scaleX");
        struct Case {
            const char* type;
            double rotation;
            bool part;
            int ringFrame;
            double dx, dy;
        };
        const Case cases[] = {
            { "TT", 30, true, 2, 79, 73 },
            { "Funnel", 0, true, 1, 100 + 8 / r, 32 },
            { "Beaker1", 0, false, 1, 100, 0 },
        };
        for (const Case& c : cases) {
            Atom held = item("iDevice", c.type, 0, 0);
            Atom part = get(get(get(held, "iD"), "Device_1"), "Str");
            call(lab, "iLink", { stand, held, num(2) });
            EXPECT_EQ(get(held, "iLink"), stand) << c.type;
            EXPECT_TRUE(flag(held, "iIsLink")) << c.type;
            EXPECT_EQ(number(get(held, "iD"), "rotation"), c.rotation) << c.type;
            if (pondrak::isObjectAtom(part))
                EXPECT_EQ(flag(part, "visible"), c.part) << c.type;
            else
                EXPECT_FALSE(c.part) << c.type << " has no clamp part";
            EXPECT_EQ(number(ring, "currentFrame"), c.ringFrame) << c.type;
            EXPECT_NEAR(number(held, "x"), 500 + scale * r * (-90 + c.dx), 1e-9) << c.type;
            EXPECT_NEAR(number(held, "y"), 650 + scale * r * (-200 + c.dy), 1e-9) << c.type;
            EXPECT_EQ(get(burner, "leakToObj"), held) << c.type;
            EXPECT_TRUE(call(stand, "iScanLink", { burner, num(1) }) == pondrak::trueAtom) << c.type;

            call(stand, "iDisLink", { held });
            set(held, "iLink", pondrak::nullObjectAtom);
            set(held, "iIsLink", pondrak::falseAtom);
            EXPECT_EQ(number(get(held, "iD"), "rotation"), 0) << c.type;
            if (pondrak::isObjectAtom(part))
                EXPECT_FALSE(flag(part, "visible")) << c.type;
            EXPECT_EQ(get(burner, "leakToObj"), pondrak::nullObjectAtom) << c.type;
            EXPECT_FALSE(call(stand, "iScanLink", { burner, num(1) }) == pondrak::trueAtom) << c.type;
            call(held, "iDelete", { pondrak::trueAtom });
        }
    });
}

// Deleting a stand deletes what it holds: the burner at its base and the beaker in its ring
// leave the bench, each with its own line in the report; the stand's and the beaker's models
// leave the domain.
TEST_F(LabBench, DeletingAStandDeletesWhatItHolds)
{
    inPlayer([&] {
        build();
        Atom stand = item("iStructure", "SteelStand", 500, 650);
        Atom burner = item("iHeater2", "Heater", 0, 0);
        Atom beaker = item("iDevice", "Beaker1", 0, 0);
        Atom free = item("iDevice", "Beaker2", 200, 500);
        call(lab, "iLink", { stand, burner, num(1) });
        call(lab, "iLink", { stand, beaker, num(2) });
        std::string beakerModel = textOf(get(get(beaker, "cDv"), "cName"));
        std::string contents = textOf(get(get(get(beaker, "cDv"), "cMt"), "cName"));
        std::string standModel = textOf(get(get(stand, "cDv"), "cName"));
        EXPECT_EQ(number(lab, "iDvNum"), 4);
        std::string before = reportText();

        call(stand, "iDelete");
        EXPECT_EQ(number(lab, "iDvNum"), 1);
        for (Atom gone : { stand, burner, beaker }) {
            EXPECT_FALSE(flag(gone, "iLife")) << textOf(get(gone, "iUID"));
            EXPECT_EQ(get(gone, "parent"), pondrak::nullObjectAtom) << textOf(get(gone, "iUID"));
        }
        EXPECT_TRUE(flag(free, "iLife"));
        EXPECT_EQ(get(free, "parent"), get(lab, "iDeviceBox"));
        Atom models = get(domain, "cBox");
        for (const std::string& name : { beakerModel, contents, standModel })
            EXPECT_FALSE(pondrak::isObjectAtom(entry(models, name))) << name << " is still in the model";
        std::string added = reportText().substr(before.size());
        for (const char* uid : { "Steel stand1", "Busen burner1", "Beaker(250mL)1" }) {
            size_t at = added.find(uid);
            EXPECT_NE(at, std::string::npos) << uid << " in\n" << added;
            EXPECT_EQ(added.find(uid, at + 1), std::string::npos) << uid << " twice in\n" << added;
        }
        size_t lines = 0;
        for (size_t at = added.find("Remove "); at != std::string::npos; at = added.find("Remove ", at + 1))
            ++lines;
        EXPECT_EQ(lines, 3u) << added;
    });
}

// The scene of make_bench_frame.py: a lit burner and a 250 mL beaker over it with a layer of
// sulfur under a layer of water, drawn by the software renderer from the stage, against cairo
// drawing the same art source (bench_frame_reference.png, the stage's part around the scene).
TEST_F(LabBench, ABeakerOverALitBurnerIsDrawnAsTheArtSourceShowsIt)
{
    struct Layer {
        const char* substance;
        double mass;
        uint32_t colour;
        double alpha, height;
        bool surface;
    };
    // The layers from the bottom up, as make_bench_frame.py draws them: the body's middle piece
    // is the volume's share of the 250 mL drawn 85 high (sulfur 60 / 2.07 mL, water 80 mL).
    const Layer layers[] = {
        { "S", 60, 0xF2E600, 1, 10, true },
        { "H2O", 80, 0xCCE6FF, 0.3, 27, true },
    };
    constexpr int kCropX = 392, kCropY = 300;
    movie::DisplayCanvasRenderer renderer(display, {});
    renderer.attach(movie.frameRect(), movie.calcVersion());
    Atom beaker = pondrak::nullObjectAtom, burner = pondrak::nullObjectAtom;
    auto scan = [&] {
        set(beaker, "iCircle", num(0));
        call(beaker, "iProg");
    };
    inPlayer([&] {
        build();
        beaker = item("iDevice", "Beaker1", 512, 537);
        burner = item("iHeater2", "Heater", 512, 700);
        Atom group = get(get(beaker, "cDv"), "cMt");
        for (const Layer& layer : layers)
            add(domain, group, layer.substance, layer.mass, 25, 1);
        call(domain, "cExist");
        for (int i = 0; i < 2; ++i)
            scan();
        call(burner, "iDoIgn", { pondrak::trueAtom });
    });
    // The new layers grow to their volume and fade in over the frames.
    frames(40);
    inPlayer([&] {
        scan();
        call(beaker, "ref", { num(537) });
        call(burner, "ref", { num(700) });
        call(lab, "iSortDepth");
        Atom stack = get(beaker, "iCtn");
        // Over the two layers the air the model adds, a gas that draws nothing.
        ASSERT_EQ(number(stack, "numChildren"), 3);
        Atom air = call(stack, "getChildAt", { num(2) });
        EXPECT_EQ(core->atomToNumber(call(air, "iGetHt", { num(2) })), 0);
        EXPECT_EQ(number(get(get(air, "Sub"), "SubColor"), "alpha"), 0);
        // What the script takes the views to show: items at the screen's base scale, the lit
        // burner's frame, both at the depth of their height, neither darkened nor blurred.
        EXPECT_EQ(number(beaker, "scaleX"), 1.6);
        EXPECT_EQ(number(burner, "scaleX"), 1.6);
        EXPECT_EQ(number(get(burner, "iD"), "currentFrame"), 4);
        EXPECT_NEAR(number(get(beaker, "iD"), "scaleX"), (537 - 274) / 494.0 * 0.4 + 0.7, 1e-12);
        EXPECT_NEAR(number(get(burner, "iD"), "scaleX"), (700 - 274) / 494.0 * 0.4 + 0.7, 1e-12);
        EXPECT_EQ(number(get(get(beaker, "iD"), "Blurs"), "alpha"), 0);
        for (int i = 0; i < 2; ++i) {
            Atom view = call(stack, "getChildAt", { num(i) });
            Atom portion = get(view, "cM");
            Atom body = get(view, "Sub");
            EXPECT_EQ(core->atomToNumber(call(view, "iGetHt", { num(2) })), layers[i].height) << layers[i].substance;
            EXPECT_EQ(number(portion, "cColor"), layers[i].colour) << layers[i].substance;
            EXPECT_NEAR(number(get(body, "SubColor"), "alpha"), layers[i].alpha, 1 / 256.0) << layers[i].substance;
            EXPECT_EQ(number(body, "alpha"), 1) << layers[i].substance;
            EXPECT_EQ(flag(get(body, "SubSurface"), "visible"), layers[i].surface) << layers[i].substance;
            EXPECT_EQ(number(view, "currentFrame"), number(portion, "cState") + 1) << layers[i].substance;
        }
    });
    renderer.invalidateAll();
    renderer.render();
    std::vector<uint8_t> frame = renderer.display().rgba();
    ASSERT_EQ(frame.size(), size_t(1024 * 768 * 4));

    expectFrameLikeReference(frame, GLIMT_LAB_SCRIPT_TEST_DIR, "bench_frame_reference.png", kCropX, kCropY, kFramePsnrFloor);
}

} // namespace
} // namespace player::testing
