// The lab bench in the headless player: iLab with its apparatus views made from the library's
// symbols, on the timeline beside a stand-in controller ("pPan" of the test program), its hit
// tests and depth order, the heaters' heat, the vessels' layers, the supports' links, and a
// bench drawn by the software renderer against the same art drawn by cairo.

#include "LabScripts.h"

#include "render/software/HeadlessDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace player::testing {
namespace {

class LabBench : public LabModelScripts {
protected:
    // The domain with its data, the controller and the bench, all on the timeline.
    void build()
    {
        domain = labWithData();
        Atom main = timeline()->toAtom();
        pan = construct("lab.test.Pan", {});
        call(main, "addChild", { pan });
        lab = make("iLab", { domain });
        call(main, "addChild", { lab });
    }
    // A bench item: its model made in the domain as the controller makes it, the view by the
    // bench's iCreate, placed at (x, y).
    Atom item(const char* kind, const std::string& type, double x, double y)
    {
        std::string n = std::to_string(count++);
        Atom model = pondrak::nullObjectAtom;
        std::string word = kind;
        if (word == "iDevice") {
            call(domain, "cCreate", { str("g" + n), str("cGroup") });
            call(domain, "cCreate", { str("d" + n), str("cDevice"), entry(get(domain, "cBox"), "g" + n), str(type) });
        } else {
            const char* modelKind = word == "iTripod" ? "cTripod" : word == "iStructure" ? "cStructure" : "cHeater";
            call(domain, "cCreate", { str("d" + n), str(modelKind), pondrak::nullObjectAtom, str(type) });
        }
        model = entry(get(domain, "cBox"), "d" + n);
        call(lab, "iCreate", { str("id" + n), str(kind), model });
        Atom view = entry(get(lab, "iBox"), "id" + n);
        set(view, "x", num(x));
        set(view, "y", num(y));
        return view;
    }
    std::vector<Atom> layerOrder()
    {
        std::vector<Atom> order;
        Atom layer = get(lab, "iDeviceBox");
        for (int i = 0; i < int(number(layer, "numChildren")); ++i)
            order.push_back(call(layer, "getChildAt", { num(i) }));
        return order;
    }
    std::string reportText() { return textOf(call(get(lab, "myReport"), "DoReport")); }
    bool flag(Atom object, const char* name) { return get(object, name) == pondrak::trueAtom; }

    Atom domain { pondrak::nullObjectAtom };
    Atom pan { pondrak::nullObjectAtom };
    Atom lab { pondrak::nullObjectAtom };
    int count { 1 };
};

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

} // namespace
} // namespace player::testing
