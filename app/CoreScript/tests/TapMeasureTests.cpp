// The tap measure in the headless player, on a bench with a beaker and a steel stand: carried
// and placed, then measuring by the finger's height above it (the amount and the bench
// temperature in its label), and dosing on the second lift into the vessel under it only.

#include "LabBench.h"

#include <gtest/gtest.h>

#include <string>

namespace player::testing {
namespace {

class TapMeasure : public LabBench {
protected:
    Atom label(Atom tap, int index) { return call(tap, "getChildAt", { num(double(index)) }); }
    double portionMass(Atom vessel, const std::string& name)
    {
        Atom contents = get(get(vessel, "cDv"), "cMt");
        call(contents, "cAddSubAll");
        Atom stack = get(contents, "cStack");
        double mass = 0;
        for (uint32_t i = 0; i < uint32_t(number(stack, "length")); ++i) {
            Atom portion = pondrak::atomToScriptObject(stack)->getUintProperty(i);
            if (textOf(get(portion, "cName")) == name)
                mass += number(portion, "cMass");
        }
        return mass;
    }
};

TEST_F(TapMeasure, CarriedPlacedMeasuredAndDosedIntoTheVesselUnderIt)
{
    struct Case {
        const char* what;
        double x;      // where the gauge is placed
        double rise;   // the finger's height above it while measuring
        double amount; // what the beaker receives
    };
    const Case cases[] = {
        { "over the beaker", 400, 36, 10 },
        { "over the beaker, higher than the gauge", 400, 400, 50 },
        { "over the stand only", 700, 90, 0 },
        { "below its origin", 400, -30, 0 },
    };
    for (const Case& c : cases) {
        Atom beaker = pondrak::nullObjectAtom;
        Atom tap = pondrak::nullObjectAtom;
        inPlayer([&] {
            build();
            beaker = item("iDevice", "Beaker1", 400, 560);
            item("iStructure", "SteelStand", 700, 560);
            tap = construct("iTap", { lab });
            call(timeline()->toAtom(), "addChild", { tap });
            EXPECT_EQ(get(tap, "visible"), pondrak::falseAtom) << c.what;
            EXPECT_EQ(number(get(get(tap, "TB"), "TV"), "height"), 0) << c.what;
            call(tap, "iDragTap1", { str("NaCl"), num(1), str("s") });
            EXPECT_EQ(get(tap, "visible"), pondrak::trueAtom) << c.what;
            EXPECT_EQ(textOf(get(label(tap, 2), "text")), "NaCl") << c.what;
        });
        // Carried to its place and lifted: placed.
        view->mouseMove(int32_t(c.x), 520);
        inPlayer([&] {
            call(tap, "iStopTap", { pondrak::nullObjectAtom });
            call(tap, "iDoTap", { pondrak::nullObjectAtom });
        });
        view->mouseMove(int32_t(c.x), int32_t(520 - c.rise));
        inPlayer([&] {
            call(tap, "iProg");
            double bar = c.rise > 0 ? c.rise : 0;
            EXPECT_NEAR(number(get(get(tap, "TB"), "TV"), "height"), bar, 0.05) << c.what;
            std::string shown = textOf(get(label(tap, 3), "text"));
            std::string temperature = textOf(get(domain, "sTemp"));
            double expected = c.rise > 180 ? 50 : c.rise > 0 ? c.rise / 180 * 50 : 0;
            EXPECT_EQ(shown, std::to_string(int(expected + 0.5)) + " " + temperature) << c.what;
            double before = portionMass(beaker, "NaCl");
            call(tap, "iStopTap", { pondrak::nullObjectAtom });
            EXPECT_NEAR(portionMass(beaker, "NaCl") - before, c.amount, 1e-9) << c.what;
            EXPECT_EQ(get(tap, "visible"), pondrak::falseAtom) << c.what;
            EXPECT_EQ(number(get(get(tap, "TB"), "TV"), "height"), 0) << c.what;
            EXPECT_EQ(textOf(get(label(tap, 3), "text")), "") << c.what;
        });
    }
}

} // namespace
} // namespace player::testing
