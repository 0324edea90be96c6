#include "LabFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace lab {
namespace {

using testing::add;

class Physics : public ::testing::Test {
protected:
    Physics() { testing::installPhysics(db); }
    ChemicalDatabase db;
    Domain domain { db };
    Group group { domain };
};

// The scenarios of physics_model.py, run step by step and compared with its table.
TEST_F(Physics, MatchesTheReferenceModel)
{
    struct Portion {
        const char* name;
        double mass, temp;
        bool dissolved;
    };
    struct Scenario {
        const char* name;
        std::vector<Portion> portions;
        int steps, every;
        double heatTarget; // NaN: no heating; else heated from below
        bool showMol;
    };
    const Scenario scenarios[] = {
        { "exchange", { { "H2O", 100, 80, false }, { "Oil", 50, 20, false } }, 60, 20, NAN, false },
        { "heat", { { "H2O", 1000, 20, false } }, 30, 10, 80, false },
        { "boil", { { "H2O", 1000, 95, false } }, 40, 10, 300, false },
        { "melt", { { "Wax", 1000, 20, false } }, 40, 10, 200, false },
        { "dissolve", { { "H2O", 100, 25, false }, { "Salt", 50, 25, false } }, 3, 1, NAN, false },
        { "acid", { { "H2O", 100, 25, false }, { "Acid", 0.3646, 25, true } }, 2, 1, NAN, true },
        { "base", { { "H2O", 100, 25, false }, { "Base", 1.703, 25, true } }, 2, 1, NAN, true },
    };
    std::istringstream expected(testing::readFile(std::string(GLIMT_LAB_TEST_DIR) + "/physics_expected.txt"));
    for (const Scenario& s : scenarios) {
        Domain d(db);
        Group g(d);
        for (const Portion& p : s.portions)
            add(d, g, p.name, p.mass, p.temp, double(s.portions.size()), p.dissolved);
        for (int step = 1; step <= s.steps; ++step) {
            if (!std::isnan(s.heatTarget))
                g.cHeat(s.heatTarget, g.cGetMaxDepth());
            g.cExist();
            if (step % s.every)
                continue;
            std::string line;
            ASSERT_TRUE(std::getline(expected, line)) << s.name;
            std::istringstream words(line);
            std::string name, stepText, ph;
            words >> name >> stepText >> ph;
            ASSERT_EQ(name, s.name);
            ASSERT_EQ(std::stoi(stepText), step);
            EXPECT_NEAR(g.cGetpH(), std::stod(ph.substr(3)), 1e-7) << line;
            size_t index = 0;
            for (std::string cell; words >> cell; ++index) {
                ASSERT_LT(index, g.cG().size()) << line;
                const Matter* m = g.cG()[index];
                std::string label = cell.substr(0, cell.find(':'));
                EXPECT_EQ(m->cAllReturn(), label) << line;
                std::string values = cell.substr(cell.find(':') + 1);
                double mass = std::stod(values.substr(0, values.find(',')));
                double second = std::stod(values.substr(values.find(',') + 1));
                EXPECT_NEAR(m->cMass, mass, 1e-6 * std::max(1.0, std::fabs(mass))) << line;
                EXPECT_NEAR(s.showMol ? m->cMol : m->cTemp, second, 1e-6 * std::max(1.0, std::fabs(second))) << line;
            }
            EXPECT_EQ(index, g.cG().size()) << line;
        }
    }
}

TEST_F(Physics, HeatExchangeConservesEnergy)
{
    // The portion that gives heat cools by what the other gains.
    Matter* hot = add(domain, group, "H2O", 2, 90, 0);
    Matter* cold = add(domain, group, "Oil", 1.5, 10, 1);
    group.cExist();
    for (int i = 0; i < 200; ++i) {
        double before = hot->cMass * hot->cH_C * hot->cTemp + cold->cMass * cold->cH_C * cold->cTemp;
        group.cExist();
        double after = hot->cMass * hot->cH_C * hot->cTemp + cold->cMass * cold->cH_C * cold->cTemp;
        ASSERT_NEAR(before, after, 1e-6) << "step " << i;
    }
    EXPECT_NEAR(hot->cTemp, cold->cTemp, 1e-3);
}

TEST_F(Physics, AFlowThatWouldCrossTheTemperaturesStopsAtEquilibrium)
{
    // The colder portion's flow is tested against the other's temperature after it gave the
    // heat: the full flow would take the oil to 100 and the water down to 78.5.
    domain.cSpeed = 1.5;
    Matter* oil = add(domain, group, "Oil", 1, 10, 0);
    Matter* water = add(domain, group, "H2O", 3.75, 90, 1);
    group.cAddSubAll();
    group.cExist();
    ASSERT_EQ(group.stack().front(), oil);
    EXPECT_LE(oil->cTemp, water->cTemp);
    EXPECT_NEAR(oil->cTemp, (2.0 * 10 + 3.75 * 4.18 * 90) / (2 + 3.75 * 4.18), 1e-9);
}

TEST_F(Physics, StackDepthsAndSurface)
{
    add(domain, group, "O2", 0.1, 25, 0);
    add(domain, group, "Oil", 10, 25, 1);
    add(domain, group, "H2O", 10, 25, 2);
    add(domain, group, "Rock", 10, 25, 3);
    add(domain, group, "Sand", 10, 25, 4);
    group.cAddSubAll();
    std::vector<double> depths;
    for (Matter* m : group.stack())
        depths.push_back(m->cDepth);
    EXPECT_EQ(depths, (std::vector<double> { 0, 1, 2, 3, 3 }));
    EXPECT_TRUE(group.stack()[1]->cIsSurf);
    EXPECT_FALSE(group.stack()[2]->cIsSurf);
    EXPECT_EQ(group.cGetMaxDepth(), 3);
    EXPECT_EQ(group.cGetNumberDepth(3), 2);

    // Salt dissolved in a new water that stands below it lies in that water's layer from the
    // first pass on, not in the gas layer above: an over-full vessel spills its top layer.
    Group poured(domain);
    add(domain, poured, "O2", 0.1, 25, 0);
    Matter* salt = add(domain, poured, "Salt", 1, 25, 1, true);
    Matter* pouredWater = add(domain, poured, "H2O", 10, 25, 2);
    poured.cAddSubAll();
    EXPECT_EQ(pouredWater->cDepth, 1);
    EXPECT_EQ(salt->cDepth, 1);
    EXPECT_EQ(poured.cGetNumberDepth(0), 1);

    // An insertion at a negative position is dropped; past the end appends.
    Matter* lost = domain.portion(domain.cCreatMatter("Sand", 1, 25));
    group.cAddSub(lost, -1);
    group.cAddSub(domain.portion(domain.cCreatMatter("Rock", 1, 25)), 99);
    // Positions beyond any whole number the machine holds append too (and NaN is dropped).
    group.cAddSub(domain.portion(domain.cCreatMatter("Gravel", 1, 25)), 1e300);
    group.cAddSub(domain.portion(domain.cCreatMatter("Pebble", 1, 25)), HUGE_VAL);
    group.cAddSub(domain.portion(domain.cCreatMatter("Dust", 1, 25)), std::nan(""));
    group.cAddSubAll();
    EXPECT_EQ(group.stack().size(), 8u);
}

TEST_F(Physics, MergeKeepsTheSerialThatSortsFirstAsText)
{
    for (int i = 0; i < 9; ++i)
        domain.cCreatMatter("Sand", 1, 25);
    Matter* nine = add(domain, group, "H2O", 10, 20, 0);
    Matter* ten = add(domain, group, "H2O", 30, 60, 1);
    ASSERT_EQ(nine->cSign, "9");
    ASSERT_EQ(ten->cSign, "10");
    group.cAddSubAll();
    ASSERT_EQ(group.stack().size(), 1u);
    EXPECT_EQ(group.stack()[0], ten);
    EXPECT_EQ(ten->cMass, 40);
    EXPECT_EQ(ten->cTemp, 40); // the plain average
    EXPECT_FALSE(nine->cLife);
}

TEST_F(Physics, DissolvingToSaturationAndBack)
{
    Matter* water = add(domain, group, "H2O", 100, 25, 0);
    Matter* salt = add(domain, group, "Salt", 100, 25, 1);
    group.cExist();
    group.cExist();
    EXPECT_NEAR(salt->cMass, 100 - (36 - 0.001), 1e-9);
    // Twice the water: up to the same amount again dissolves in the next step.
    water->cMass = 200;
    group.cExist();
    EXPECT_NEAR(salt->cMass, 100 - (72 - 0.001), 1e-9);
    // Half of the water gone: the excess comes out of solution at the water's place.
    water->cMass = 100;
    group.cExist();
    double dissolved = 0, solid = 0;
    for (Matter* m : group.stack()) {
        if (m->cName == "Salt")
            (m->cState == kDissolved ? dissolved : solid) += m->cMass;
    }
    EXPECT_NEAR(dissolved, 36, 0.01);
    EXPECT_NEAR(dissolved + solid, 100, 1e-6);

    // While pouring, nothing dissolves.
    Domain d(db);
    Group pouring(d);
    add(d, pouring, "H2O", 100, 25, 0);
    Matter* rest = add(d, pouring, "Salt", 5, 25, 1);
    pouring.cIsPour = true;
    pouring.cExist();
    pouring.cExist();
    EXPECT_EQ(rest->cMass, 5);
}

TEST_F(Physics, AcidityAndLabels)
{
    add(domain, group, "H2O", 1000, 25, 0);
    Matter* base = add(domain, group, "Base", 1.703, 25, 1, true);
    group.cExist();
    // A weak base with c times its constant 1e-6 gives 11.
    base->cMol = 0.1;
    EXPECT_NEAR(group.cGetpH(), 11, 1e-9);
    base->cKOH = 0;
    EXPECT_EQ(group.cGetpH(), 7);

    Group empty(domain);
    Matter* light = add(domain, empty, "Sand", 0.05, 25, 0);
    empty.cExist();
    EXPECT_EQ(empty.cShow(0, "cMass"), "<0.1");
    EXPECT_EQ(empty.cShow(0, "cMol"), "-");
    EXPECT_EQ(empty.cShow(0, "cTemp"), "25");
    light->cTemp = 21.25;
    EXPECT_EQ(empty.cShow(0, "cTemp"), "21.3");
    EXPECT_EQ(empty.cShow(0, "cMolar"), "\u22480");
    EXPECT_FALSE(empty.cShow(5, "cMass").has_value());
}

TEST_F(Physics, PortionLifeAndFlows)
{
    Matter* liquid = add(domain, group, "H2O", 5e-06, 25, 0);
    Matter* gas = add(domain, group, "O2", 5e-06, 25, 1);
    group.cExist();
    EXPECT_TRUE(liquid->cLife);
    group.cExist();
    EXPECT_FALSE(liquid->cLife);
    EXPECT_EQ(domain.portion(liquid->key()), nullptr);
    EXPECT_TRUE(gas->cLife);

    Matter* m = domain.portion(domain.cCreatMatter("H2O", 10, 25));
    m->cFlow(-2, "cVol");
    EXPECT_EQ(m->cMass, 12);
    m->cFlow(50, "cVol");
    EXPECT_EQ(m->cMass, 0);
    EXPECT_EQ(m->cAllReturn(), "H2O_2");
    m->cBeBubble(0.0004);
    EXPECT_DOUBLE_EQ(m->cBubbleT, 0.4);
    m->cBeBubble(0.01);
    EXPECT_EQ(m->cBubbleT, 1);
    m->cBeBubble(NAN);
    EXPECT_EQ(m->cBubbleT, 1);

    // Heating toward a target never passes it.
    Matter* hot = domain.portion(domain.cCreatMatter("H2O", 0.5, 90));
    hot->cPreFlow((25 - hot->cTemp) * 0.1, "cHeat", nullptr, 25);
    EXPECT_EQ(hot->cTemp, 25);
    // Any other field by name, then the state follows the temperature.
    hot->cFlow(150, "cTemp");
    EXPECT_EQ(hot->cState, kGas);
    hot->cFlow(7, "anything");
    EXPECT_EQ(*hot->field("anything"), 7);
}

TEST_F(Physics, BoilingAtTheTopKeepsItsVapour)
{
    Matter* water = add(domain, group, "H2O", 1000, 99, 0);
    group.cExist();
    ASSERT_EQ(water->cNumber, 0);
    water->cPreFlow(50, "cHeat", nullptr, 300);
    group.cExist();
    group.cExist();
    double total = 0;
    bool vapour = false;
    for (Matter* m : group.stack()) {
        total += m->cMass;
        vapour = vapour || m->cState == kGas;
    }
    EXPECT_TRUE(vapour);
    EXPECT_NEAR(total, 1000, 1e-9);
    EXPECT_EQ(group.stack()[0]->cState, kGas);
}

} // namespace
} // namespace lab
