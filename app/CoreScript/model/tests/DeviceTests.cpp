#include "LabFixtures.h"

#include <gtest/gtest.h>

namespace lab {
namespace {

using testing::add;

class Devices : public ::testing::Test {
protected:
    Devices() { testing::installPhysics(db); }

    Device& vessel(const std::string& name, const std::string& type)
    {
        auto* group = static_cast<Group*>(domain.cCreate("g" + name, "cGroup"));
        return *static_cast<Device*>(domain.cCreate("d" + name, "cDevice", group, type));
    }
    double gasMass(const Group& g)
    {
        double mass = 0;
        for (Matter* m : g.stack())
            mass += m->cState == kGas ? m->cMass : 0;
        return mass;
    }

    ChemicalDatabase db;
    Domain domain { db };
};

TEST_F(Devices, AtmosphereFillsAnEmptyVessel)
{
    domain.sAtm = { "O2", "Oil" };
    domain.sAtmPct = { 0.25, 0.75 };
    Device& beaker = vessel("1", "Beaker1");
    EXPECT_EQ(beaker.cVol, 250);
    EXPECT_EQ(beaker.cMaxTemp, 900);
    domain.cExist();
    // One portion per gas, each its share of the capacity as volume.
    ASSERT_EQ(beaker.cMt->stack().size(), 2u);
    double o2 = 0;
    for (Matter* m : beaker.cMt->stack())
        o2 += m->cName == "O2" ? m->cMass : 0;
    EXPECT_NEAR(o2, 250 * 0.25 * 0.001429, 1e-12);

    // A watch glass holds 20 more than its table capacity as air.
    domain.sAtm = { "O2" };
    domain.sAtmPct = { 1 };
    Device& watch = vessel("2", "Watch");
    domain.cExist();
    EXPECT_NEAR(watch.cMt->stack()[0]->cMass, (12 + 20) * 0.001429, 1e-12);
}

TEST_F(Devices, RefillSpillAndLids)
{
    Device& open = vessel("1", "Beaker1");
    Device& closed = vessel("2", "Beaker1");
    closed.cLid = true;
    Matter* water = add(domain, *open.cMt, "H2O", 200, 25, 1);
    Matter* water2 = add(domain, *closed.cMt, "H2O", 200, 25, 1);
    for (int i = 0; i < 3; ++i)
        domain.cExist();
    double airOpen = gasMass(*open.cMt);
    double airClosed = gasMass(*closed.cMt);
    // Pouring out half: the open vessel takes air in at its next step, the closed one does not.
    water->cMass = 100;
    water2->cMass = 100;
    for (int i = 0; i < 2; ++i)
        domain.cExist();
    EXPECT_GT(gasMass(*open.cMt), airOpen);
    EXPECT_NEAR(gasMass(*closed.cMt), airClosed, 1e-9);

    // Overfilled by 30 with a top layer of 60: half of every top-layer portion spills.
    Device& full = vessel("3", "Beaker1");
    domain.cExist();
    full.cMt->cClear();
    Matter* oil = add(domain, *full.cMt, "Oil", 48, 25, 0);   // 60 in volume at density 0.8
    add(domain, *full.cMt, "Rock", 330, 25, 1);               // 220 at the default 1.5
    full.cIsLeak = true; // no spill while the view pours
    full.cMt->cExist();
    EXPECT_NEAR(full.cMt->cGetTotalVol(), 280, 1e-9);
    full.cIsLeak = false;
    full.cExist();
    EXPECT_NEAR(oil->cMass, 24, 1e-9);

    // A dropper never spills by itself.
    Device& dropper = vessel("4", "Dropper");
    Matter* drop = add(domain, *dropper.cMt, "H2O", 20, 25, 1);
    for (int i = 0; i < 3; ++i)
        domain.cExist();
    EXPECT_EQ(drop->cMass, 20);
}

TEST_F(Devices, HeatFromBelowCoolingAndBursting)
{
    // Closed and emptied of air: the water is the only layer.
    Device& beaker = vessel("1", "Beaker1");
    beaker.cLid = true;
    domain.cExist();
    beaker.cMt->cClear();
    Matter* water = add(domain, *beaker.cMt, "H2O", 1000, 90, 0);
    domain.cExist();
    // One layer only: it is not drawn toward the lab's temperature.
    for (int i = 0; i < 5; ++i)
        domain.cExist();
    EXPECT_NEAR(water->cTemp, 90, 1e-6);
    beaker.cHeat(95);
    EXPECT_GT(water->cTemp, 90);

    Device& boiler = vessel("2", "Boiler");
    domain.cExist();
    Matter* rock = add(domain, *boiler.cMt, "Sand", 100, 25, 1);
    domain.cExist();
    rock->cTemp = 1690;
    domain.cExist();
    EXPECT_TRUE(boiler.cMt->cIsExp);
    boiler.cMt->cIsExp = false;
    rock->cTemp = 25;
    domain.cExist();
    EXPECT_TRUE(boiler.cMt->cIsExp); // the highest temperature ever seen counts
}

TEST_F(Devices, UnlimitedLabAndLinks)
{
    Domain unlimited(db, 1);
    auto* g1 = static_cast<Group*>(unlimited.cCreate("g1", "cGroup"));
    auto* saver = static_cast<Device*>(unlimited.cCreate("d1", "cDevice", g1, "Saver"));
    auto* g2 = static_cast<Group*>(unlimited.cCreate("g2", "cGroup"));
    auto* beaker = static_cast<Device*>(unlimited.cCreate("d2", "cDevice", g2, "Beaker1"));
    EXPECT_EQ(saver->cVol, 200);
    EXPECT_EQ(beaker->cVol, 9999999);
    EXPECT_EQ(beaker->cMaxTemp, 9999999);
    EXPECT_EQ(unlimited.cCreate("x", "cTripod")->cKind, "cTripod");
    EXPECT_EQ(unlimited.cCreate("y", "nothing"), nullptr);
    EXPECT_EQ(unlimited.model("y"), nullptr);

    Device& a = vessel("a", "TT");
    Device& b = vessel("b", "TT");
    Device& c = vessel("c", "TT");
    EXPECT_EQ(a.cLink(&b), 0u);
    EXPECT_EQ(a.cLink(&c), 1u);
    EXPECT_TRUE(a.cHasLink(&c));
    a.cDisLink(0);
    EXPECT_EQ(a.links(), (std::vector<Device*> { &c }));
    a.cLink(&b);
    a.cDisLink(NAN);
    EXPECT_EQ(a.links(), (std::vector<Device*> { &c }));
}

TEST_F(Devices, GasPassedAlongALinkMixesAtTheMassWeightedTemperature)
{
    Device& source = vessel("1", "TT");
    Device& target = vessel("2", "TT");
    domain.cExist();
    source.cLink(&target);
    // The source fills with a lot of cold gas: what it passes on cools the warm receiver.
    Matter* receiver = target.cMt->stack()[0];
    receiver->cTemp = 80;
    double receiverMass = receiver->cMass;
    add(domain, *source.cMt, "O2", 0.5, -50, 0);
    source.cMt->cExist();
    ASSERT_EQ(source.cMt->stack().size(), 1u);
    double passedTemp = source.cMt->stack()[0]->cTemp;
    ASSERT_LT(passedTemp, 0);
    double before = gasMass(*source.cMt) + gasMass(*target.cMt);
    source.cExist();
    double gained = receiver->cMass - receiverMass;
    ASSERT_GT(gained, 0);
    EXPECT_LT(receiver->cTemp, 80);
    EXPECT_NEAR(receiver->cTemp, (80 * receiverMass + passedTemp * gained) / (receiverMass + gained), 1e-6);
    EXPECT_NEAR(gasMass(*source.cMt) + gasMass(*target.cMt), before, 1e-9);
}

} // namespace
} // namespace lab

namespace lab {
namespace {

// Portions made every step (air drawn in, salt dissolving, vapour) are freed once dead and
// held by nothing: a long run keeps a bounded number.
TEST(DomainMemory, DeadPortionsAreReclaimed)
{
    ChemicalDatabase db;
    testing::installPhysics(db);
    Domain domain(db);
    auto* group = static_cast<Group*>(domain.cCreate("g", "cGroup"));
    auto* beaker = static_cast<Device*>(domain.cCreate("d", "cDevice", group, "Beaker1"));
    domain.cExist();
    testing::add(domain, *group, "H2O", 100, 95, 9);
    testing::add(domain, *group, "Salt", 100, 25, 9);
    size_t most = 0;
    for (int step = 0; step < 2000; ++step) {
        beaker->cHeat(150);
        domain.cExist();
        most = std::max(most, domain.portionCount());
    }
    EXPECT_GT(domain.cCoreN, 500);
    EXPECT_LT(most, 200u);
    for (Matter* m : group->stack())
        EXPECT_EQ(domain.portion(m->key()), m);
}

} // namespace
} // namespace lab
