// The controller adding a substance to a vessel in the headless player: the controller made
// without its start-up (its vessel creation kept by kind), a real bench, world and report, a
// stand-in sound player "Sounder" keeping the labels it plays, and the haptic extension in its
// test mode, which logs its calls. Substances of the kinds the data files lack (solutions, a
// liquid without density) are records added to the database for the test.

#include "LabBench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using pondrak::nullObjectAtom;

class AddChem : public LabBench {
protected:
    // The create menu's movie: its document holds the world.
    const char* movieName() const override { return "lab_menu"; }
    void SetUp() override
    {
        haptic.install(sandbox.bundle() + "/pour-haptics.log");
        LabBench::SetUp();
        inPlayer([&] {
            build();
            Atom main = timeline()->toAtom();
            set(main, "myLab", lab);
            set(main, "myDomain", domain);
            set(main, "myDb", get(domain, "cDbs"));
            sounder = construct("lab.test.SounderProbe", {});
            call(main, "addChild", { sounder });
            // On the display list, so that the collector keeps it between the test's steps.
            controller = bareController("lab.test.AddChemPan");
            call(main, "addChild", { controller });
            set(controller, "iStage", main);
            set(controller, "created", make("Array", {}));
            tapper = make("Object", {});
            set(controller, "iTapper", tapper);
            addRecords();
        });
    }
    void TearDown() override
    {
        LabBench::TearDown();
        haptic.remove();
    }

    // Records of the kinds the data files lack: a solution of hydrochloric acid that makes HCl,
    // sulphuric acid as a solution, a liquid whose density is 0, and one whose name names no
    // substance of the database.
    void addRecords()
    {
        auto record = [&](const std::string& name, const std::string& type, const std::string& matter,
                          const std::string& liquidDensity, const std::string& mp, const std::string& bp) {
            std::vector<std::string> cells = { name, type, "Acid", "1", "", matter, name, "1.2", liquidDensity, "0.002",
                "36.461", "72", mp, bp, "4.18", "0xFFFFFF", "0.5", "0xFFFFFF", "0.3", "0xFFFFFF", "0.05", "0xFFFFFF",
                "0.05" };
            cells.resize(35);
            call(get(domain, "cDbs"), "cAddChem", { array(cells), num(0) });
        };
        record("HCl(aq)", "Solution", "HCl", "1.19", "-114.2", "-85.05");
        record("H2SO4", "Solution", "H2SO4", "1.83", "10.31", "337");
        record("Oil0", "Inorganic", "Oil0", "0", "-50", "300");
        record("Brine", "Inorganic", "Salt water", "1.1", "-20", "105");
    }
    // The bottle in the dragger: a plain object with the fields AddChem reads.
    void holding(const std::string& name, double state)
    {
        Atom bottle = make("Object", {});
        set(bottle, "iNm", str(name));
        set(bottle, "iSt", num(state));
        set(bottle, "pos", str(""));
        set(tapper, "e", bottle);
    }
    Atom contentsOf(Atom vessel) { return get(get(vessel, "cDv"), "cMt"); }
    // The contents' portions but the vessel's air (its oxygen) as "name mass" lines, sorted.
    std::vector<std::string> portions(Atom vessel)
    {
        std::vector<std::string> out;
        call(contentsOf(vessel), "cAddSubAll");
        Atom stack = get(contentsOf(vessel), "cStack");
        for (uint32_t i = 0; i < uint32_t(number(stack, "length")); ++i) {
            Atom portion = pondrak::atomToScriptObject(stack)->getUintProperty(i);
            std::string name = textOf(get(portion, "cName"));
            if (name != "O2")
                out.push_back(name + " " + lab::numberText(number(portion, "cMass")));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> labels()
    {
        std::vector<std::string> out;
        Atom kept = get(sounder, "labels");
        for (uint32_t i = 0; i < uint32_t(number(kept, "length")); ++i)
            out.push_back(textOf(pondrak::atomToScriptObject(kept)->getUintProperty(i)));
        call(kept, "splice", { num(0) });
        return out;
    }
    std::vector<std::string> taps() { return haptic.performed(); }
    size_t reportSteps(const std::string& text)
    {
        std::string report = reportText();
        size_t count = 0;
        for (size_t at = report.find(text); at != std::string::npos; at = report.find(text, at + 1))
            ++count;
        return count;
    }

    Atom controller { nullObjectAtom };
    Atom tapper { nullObjectAtom };
    Atom sounder { nullObjectAtom };
    HapticLog haptic;
};

// Each addition: the new portion (with a solution's water first), the state's sound, one tap,
// one report step naming the amount.
TEST_F(AddChem, APlainSubstanceJoinsTheVesselWithItsSoundTapAndReportStep)
{
    struct Case {
        const char* bottle;
        double state, amount;
        std::vector<std::string> portions;
        const char* text;
        std::vector<std::string> sounds;
    };
    const std::vector<Case> cases = {
        { "NaCl", 1, 3, { "NaCl 3" }, "3g", { "Solid" } },
        { "H2O", 2, 4, { "H2O 4" }, "4ml", { "Liquid" } },
        { "H2", 3, 7, { "H2 7" }, "7g", {} },
        // A solution brings f x the amount of water, before the solute.
        { "HCl(aq)", 3, 10, { "H2O 1", "HCl 10" }, "10g", {} },
        { "H2SO4", 2, 10, { "H2O 9", "H2SO4 10" }, "5.46448087431694ml", { "Liquid" } },
        // A liquid without density shows its grams, not Infinity millilitres.
        { "Oil0", 2, 4, { "Oil0 4" }, "4g", { "Liquid" } },
        // A record whose matter name names no substance makes matter of the bottle's own name.
        { "Brine", 2, 5, { "Brine 5" }, "4.545454545454545ml", { "Liquid" } },
    };
    for (const Case& c : cases) {
        Atom beaker = nullObjectAtom;
        inPlayer([&] {
            beaker = item("iDevice", "Beaker1", 400, 500);
            holding(c.bottle, c.state);
            taps();
            labels();
            call(controller, "AddChem", { beaker, num(c.amount) });
            EXPECT_EQ(portions(beaker), c.portions) << c.bottle;
            EXPECT_EQ(labels(), c.sounds) << c.bottle;
            EXPECT_EQ(taps(), std::vector<std::string> { "tap" }) << c.bottle;
            EXPECT_EQ(reportSteps(c.text), 1u) << c.bottle << ": " << reportText();
        });
    }
}

// A solution poured onto water already in the vessel still brings its own water.
TEST_F(AddChem, ASolutionBringsItsWaterIntoAWetVesselToo)
{
    inPlayer([&] {
        Atom beaker = item("iDevice", "Beaker1", 400, 500);
        add(domain, contentsOf(beaker), "H2O", 50, 25, 1);
        holding("H2SO4", 2);
        call(controller, "AddChem", { beaker, num(10) });
        std::vector<std::string> found = portions(beaker);
        EXPECT_NE(std::find(found.begin(), found.end(), "H2O 59"), found.end()) << ::testing::PrintToString(found);
    });
}

// A prepared mixture: the controller creates the bottle's vessel, which the bench then holds as
// its current object, and the bottle's own components fill it; a component without an amount is
// left out. No sound or report step of its own, one tap.
TEST_F(AddChem, AMixtureFillsTheVesselItBringsFromTheBottlesOwnLists)
{
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> amounts;
        std::vector<std::string> portions;
    };
    const std::vector<Case> cases = {
        { { "H2O", "NaCl" }, { "90", "10" }, { "H2O 90", "NaCl 10" } },
        { { "H2O", "NaCl" }, { "90" }, { "H2O 90" } },
        { {}, {}, {} },
    };
    for (const Case& c : cases) {
        inPlayer([&] {
            Atom beaker = item("iDevice", "Beaker1", 400, 500);
            set(lab, "iObject", beaker);
            holding("Brine", 2);
            Atom bottle = get(tapper, "e");
            set(bottle, "pos", str("Beaker1"));
            set(bottle, "mix", array(c.names));
            Atom amounts = make("Array", {});
            for (const std::string& each : c.amounts)
                call(amounts, "push", { num(std::stod(each)) });
            set(bottle, "mixr", amounts);
            taps();
            labels();
            call(controller, "AddChem", { beaker, num(33) });
            EXPECT_EQ(textOf(call(get(controller, "created"), "join")), "Beaker1");
            call(get(controller, "created"), "splice", { num(0) });
            EXPECT_EQ(portions(beaker), c.portions);
            EXPECT_TRUE(labels().empty());
            EXPECT_EQ(taps(), std::vector<std::string> { "tap" });
        });
    }
}

// The typical action: water, sodium hydroxide and hydrogen chloride poured into a beaker; the
// world notices the reaction, sodium chloride forms and the water warms.
TEST_F(AddChem, AcidAndBaseReactInTheBeaker)
{
    Atom beaker = nullObjectAtom;
    double before = 0;
    inPlayer([&] {
        beaker = item("iDevice", "Beaker1", 400, 500);
        for (auto [bottle, state, amount] :
            { std::tuple { "H2O", 2.0, 100.0 }, std::tuple { "NaOH", 1.0, 2.0 }, std::tuple { "HCl", 3.0, 1.8 } }) {
            holding(bottle, state);
            call(controller, "AddChem", { beaker, num(amount) });
        }
        call(contentsOf(beaker), "cAddSubAll");
        before = core->atomToNumber(call(contentsOf(beaker), "cGetTemp"));
        set(timeline()->toAtom(), "domain", domain);
    });
    frames(60);
    inPlayer([&] {
        std::vector<std::string> found = portions(beaker);
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const std::string& p) { return p.rfind("NaCl ", 0) == 0; }))
            << ::testing::PrintToString(found);
        EXPECT_GT(core->atomToNumber(call(contentsOf(beaker), "cGetTemp")), before);
        EXPECT_EQ(textOf(get(domain, "cFmlBoxId")), "HCl_NaOH");
    });
}

} // namespace
} // namespace player::testing
