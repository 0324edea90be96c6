// The bench's save code in the headless player: a bench built from a code writes the same code
// again, a saved bench comes back after the player restarts over the same storage, a code that
// does not read builds nothing, and parts of the bench that are not built yet are named.

#include "LabScripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace player::testing {
namespace {

// The made-up bench of the save code's own tests: a beaker with two portions, a lit lamp, a tube
// from id1 to id4 (whose record comes after it), a closed empty beaker.
const std::string kBeaker = "id1_400_520_iDevice_Beaker1_cDevice_false_H2O~100~25~1^NaCl~5.85~25~2^_Beaker(250mL)1*";
const std::string kLamp = "id2_700_560_iHeater1_Heater_cHeater_true__Alcohol lamp1*";
const std::string kTube = "id3_520_430_iTube_Tube_cTube_id1_id4__Tube1*";
const std::string kClosed = "id4_650_520_iDevice_Beaker2_cDevice_true__Beaker(100mL)1*";
const std::string kConditions = "$$0$25$1$1$1";

class LabSave : public LabModelScripts {
protected:
    // The domain with its data, the controller (its item count set) and the bench.
    void build()
    {
        domain = labWithData();
        Atom main = timeline()->toAtom();
        pan = construct("lab.test.Pan", {});
        set(pan, "num", num(4));
        call(main, "addChild", { pan });
        lab = make("iLab", { domain });
        call(main, "addChild", { lab });
    }
    // Calls a method of the bench; how the call ended.
    pondrak::embed::Report run(const char* method, std::initializer_list<Atom> arguments = {})
    {
        return core->runNative([&] {
            Atom argv[4] = { lab };
            int32_t argc = 0;
            for (Atom a : arguments)
                argv[++argc] = a;
            core->toplevel()->callFunction(get(lab, method), argc, argv);
        });
    }
    // A restore ends whole, or at error 1001 naming a method of the vessels' touch, pouring or
    // lid, which other parts of the bench provide: the items are all made by then.
    void expectBuiltOrNamed(const pondrak::embed::Report& report, std::vector<std::string> unbuilt)
    {
        if (report.completed())
            return;
        EXPECT_NE(report.message.find("1001"), std::string::npos) << report.message;
        bool named = false;
        for (const std::string& method : unbuilt)
            named = named || report.message.find(method) != std::string::npos;
        EXPECT_TRUE(named) << report.message;
    }
    // The pending portions of every restored vessel go into its contents, as the contents' next
    // step would put them.
    void settleContents()
    {
        for (const char* name : { "Gid1", "Gid4", "Gid5" }) {
            Atom group = entry(get(domain, "cBox"), name);
            if (!pondrak::isNullOrUndefined(group))
                call(group, "cAddSubAll");
        }
    }
    std::vector<std::string> itemNames()
    {
        std::vector<std::string> names;
        Atom box = get(lab, "iBox");
        for (const char* name : { "id1", "id2", "id3", "id4", "id5", "id6", "id7" }) {
            if (!pondrak::isNullOrUndefined(entry(box, name)))
                names.push_back(name);
        }
        return names;
    }
    std::string code() { return textOf(call(lab, "iCode")); }

    Atom domain { pondrak::nullObjectAtom };
    Atom pan { pondrak::nullObjectAtom };
    Atom lab { pondrak::nullObjectAtom };
};

TEST_F(LabSave, AmountsAreRoundedByTheBench)
{
    inPlayer([&] {
        build();
        struct Case {
            double in, out;
        };
        for (const Case& c : { Case { 5.8549, 5.85 }, Case { 0.004, 0.004 }, Case { -10.555, -10.55 } })
            EXPECT_EQ(core->atomToNumber(call(lab, "iRound", { num(c.in) })), c.out) << c.in;
    });
}

// The made-up bench without its tube and lid (not built yet) is made again item by item and
// written byte for byte, but for the layer numbers, which the contents count from 0 when no air
// lies over the water.
TEST_F(LabSave, TheExampleBenchIsBuiltAndWrittenAgain)
{
    inPlayer([&] {
        build();
        const std::string open = "id4_650_520_iDevice_Beaker2_cDevice_false__Beaker(100mL)1*";
        expectBuiltOrNamed(run("iLoadMain", { str(kBeaker + kLamp + open + kConditions) }), { "iDevice.iTestHit", "iDevice.iSetDown" });
        EXPECT_EQ(itemNames(), (std::vector<std::string> { "id1", "id2", "id4" }));
        settleContents();
        std::string renumbered = kBeaker;
        renumbered.replace(renumbered.find("~1^"), 3, "~0^");
        renumbered.replace(renumbered.find("~2^"), 3, "~1^");
        EXPECT_EQ(code(), renumbered + kLamp + open + kConditions);
        Atom lamp = entry(get(lab, "iBox"), "id2");
        EXPECT_EQ(get(lamp, "iIsIgn"), pondrak::trueAtom);
        EXPECT_EQ(number(domain, "sTemp"), 25);
        EXPECT_EQ(get(domain, "sExp"), pondrak::trueAtom);
    });
}

TEST_F(LabSave, TheExampleWithItsTubeMakesTheTubeInTheFirstPass)
{
    inPlayer([&] {
        build();
        pondrak::embed::Report report = run("iLoadMain", { str(kBeaker + kLamp + kTube + kClosed + kConditions) });
        expectBuiltOrNamed(report, { "iTube", "iDevice.iLidUp", "iDevice.iTestHit", "iDevice.iSetDown" });
        std::vector<std::string> names = itemNames();
        ASSERT_GE(names.size(), 2u);
        EXPECT_EQ(names[0], "id1");
        EXPECT_EQ(names[1], "id2");
    });
}

// Saved, the player restarted over the same storage, restored: the same bench, the same item
// count, the same desk colour.
TEST_F(LabSave, ASavedBenchComesBackAfterARestart)
{
    std::string saved;
    const std::string bench = "id1_300_520_iDevice_Beaker1_cDevice_false_H2O~100~25~1^_Beaker(250mL)1*"
                              "id2_700_560_iHeater1_Heater_cHeater_true__Alcohol lamp1*"
                              "id4_820_600_iHeater2_Heater_cHeater_false__Busen burner1*"
                              "id5_150_650_iStructure_SteelStand_cStructure__Steel stand1*"
                              "id6_500_650_iTripod_Tripod_cTripod__Tripod1*"
                              "$$0$30$0.8$2$0";
    inPlayer([&] {
        build();
        expectBuiltOrNamed(run("iLoadMain", { str(bench) }), { "iDevice.iTestHit", "iDevice.iSetDown" });
        settleContents();
        saved = code();
        set(pan, "num", num(7));
        Atom colour = get(get(get(lab, "iDsk"), "Bmp"), "deskColor");
        set(colour, "x", num(-321));
        call(lab, "iStore");
    });
    // Display identifiers are counted afresh; the rest is the code built.
    EXPECT_EQ(saved.substr(saved.find("*id2")), bench.substr(bench.find("*id2")).replace(bench.find("burner1") - bench.find("*id2") + 6, 1, "2"));
    restart();
    inPlayer([&] {
        build();
        EXPECT_TRUE(itemNames().empty());
        expectBuiltOrNamed(run("iLoad"), { "iDevice.iTestHit", "iDevice.iSetDown" });
        settleContents();
        EXPECT_EQ(code(), saved);
        EXPECT_EQ(number(pan, "num"), 7);
        EXPECT_EQ(number(get(get(get(lab, "iDsk"), "Bmp"), "deskColor"), "x"), -321);
        EXPECT_EQ(number(domain, "sAtmN"), 0.8);
    });
}

// A code that does not read is traced with its reason and builds nothing: the bench, the
// conditions and the controller's count stay as they were.
TEST_F(LabSave, ACodeThatDoesNotReadBuildsNothing)
{
    const std::string tail = "$$0$25$1$1$1";
    const std::string bad[] = {
        "",
        "garbage",
        "id1_1_2_iDevice_Beaker1_cDevice_false_H2O~NaN~25~1^_B1*" + tail,
        "id1_1_2_iRocket_R_cR__R1*" + tail,
        "id1_300_520_iTripod_Tripod_cTripod__T1*id1_1_2_iTripod_Tripod_cTripod__T1*" + tail,
        "id1_300_520_iTripod_Tripod_cTripod__T1*$$0$25$1$Infinity$1",
        // A vessel type the device table does not know, after a tripod that would read.
        "id1_300_520_iTripod_Tripod_cTripod__T1*id2_1_2_iDevice_Cauldron_cDevice_false__B1*" + tail,
    };
    inPlayer([&] {
        build();
        for (const std::string& code : bad) {
            platform.traceLines.clear();
            EXPECT_TRUE(run("iLoadMain", { str(code) }).completed()) << code;
            EXPECT_TRUE(itemNames().empty()) << code;
            EXPECT_EQ(number(domain, "cSpeed"), 1) << code;
            ASSERT_FALSE(platform.traceLines.empty()) << code;
            EXPECT_EQ(platform.traceLines.back().rfind("The laboratory could not be built (", 0), 0u) << platform.traceLines.back();
        }
        // The same from the store: the controller keeps its count.
        Atom data = get(get(lab, "LabSo"), "data");
        set(data, "main", str("id1_NaN_2_iTripod_Tripod_cTripod__T1*" + tail));
        set(data, "Num", num(99));
        platform.traceLines.clear();
        EXPECT_TRUE(run("iLoad").completed());
        EXPECT_TRUE(itemNames().empty());
        EXPECT_EQ(number(pan, "num"), 4);
        ASSERT_FALSE(platform.traceLines.empty());
        EXPECT_NE(platform.traceLines.back().find("the x \"NaN\""), std::string::npos) << platform.traceLines.back();
        set(data, "main", str("id1_1_2_iDevice_Cauldron_cDevice_false__B1*" + tail));
        platform.traceLines.clear();
        EXPECT_TRUE(run("iLoad").completed());
        EXPECT_TRUE(itemNames().empty());
        ASSERT_FALSE(platform.traceLines.empty());
        EXPECT_NE(platform.traceLines.back().find("unknown vessel type \"Cauldron\""), std::string::npos) << platform.traceLines.back();
        // No saved bench: nothing happens.
        set(data, "main", pondrak::nullObjectAtom);
        EXPECT_TRUE(run("iLoad").completed());
        EXPECT_TRUE(itemNames().empty());
    });
}

// An empty bench is its conditions alone; a tube waiting for its second vessel is not kept.
TEST_F(LabSave, AnEmptyBenchIsItsConditions)
{
    inPlayer([&] {
        build();
        set(domain, "sExp", pondrak::falseAtom);
        EXPECT_EQ(code(), "$$0$" + textOf(get(domain, "sTemp")) + "$" + textOf(get(domain, "sAtmN")) + "$"
                + textOf(get(domain, "cSpeed")) + "$0");
    });
}

// Without a cloud-lab server, or with one not reached over HTTPS, no shared lab is fetched.
TEST_F(LabSave, SharedLabsNeedAnHttpsServer)
{
    inPlayer([&] {
        build();
        Atom cloud = get(global->toAtom(), "cCloudLab");
        struct Case {
            const char* address;
            const char* message;
        };
        const Case cases[] = {
            { "", "No cloud-lab server is set" },
            { "http://127.0.0.1:1", "The cloud-lab server is not an HTTPS address: http://127.0.0.1:1" },
        };
        for (const Case& c : cases) {
            set(cloud, "serverAddress", str(c.address));
            platform.traceLines.clear();
            EXPECT_TRUE(run("iLoadViewer", { str("0A1B") }).completed());
            EXPECT_EQ(platform.traceLines, (std::vector<std::string> { c.message }));
        }
    });
}

} // namespace
} // namespace player::testing
