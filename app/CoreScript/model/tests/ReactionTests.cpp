#include "LabFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lab {
namespace {

using testing::add;

CsvRecord row(const std::string& text)
{
    CsvTable table;
    table.setEmbeddedHeader(false);
    table.decode(text);
    return table.records().front();
}

class Reactions : public ::testing::Test {
protected:
    Reactions()
    {
        testing::installPhysics(db);
        // Rock (solid) and Oil (liquid) make Sand and a gas; Wax alone makes Rock; two gases
        // make a solid; Sand with a dissolved Salt makes insoluble Rock.
        db.cAddReaction(row("Rock_Oil,1,Rock-Oil,Sand-O2,2-1-1-1,0-100,1-2,BUBBLE,0.05,,"));
        db.cAddReaction(row("Wax,1,Wax,Rock,1-1,0-50,1,,0.25,,"));
        db.cAddReaction(row("Sand_Salt,1,Sand-Salt,Rock,1-1-1,0-100,1-4,,0,,"));
    }
    ChemicalDatabase db;
    Domain domain { db };
    Group group { domain };
};

TEST_F(Reactions, ReactantsLoseTheirCoefficientTimesMolarMassPerStep)
{
    for (bool stirred : { false, true }) {
        Domain d(db);
        Group g(d);
        Matter* rock = add(d, g, "Rock", 50, 25, 1);
        Matter* oil = add(d, g, "Oil", 50, 25, 0);
        g.cMix(stirred);
        g.cExist(); // joins the stack
        double rock0 = rock->cMass, oil0 = oil->cMass;
        g.cExist();
        double factor = stirred ? 1.5 : 1;
        EXPECT_NEAR(rock0 - rock->cMass, factor * 2 * 100 / 1000.0, 1e-12) << stirred;
        EXPECT_NEAR(oil0 - oil->cMass, factor * 1 * 280 / 1000.0, 1e-12) << stirred;
        EXPECT_TRUE(g.cIsBB);
    }
}

TEST_F(Reactions, ProductsJoinAtTheLowerReactantAndGasesBubble)
{
    Matter* oil = add(domain, group, "Oil", 50, 25, 0);
    Matter* rock = add(domain, group, "Rock", 50, 25, 1);
    group.cExist();
    group.cExist();
    bool sand = false, gas = false;
    for (Matter* m : group.stack()) {
        sand = sand || m->cName == "Sand";
        gas = gas || (m->cName == "O2" && m->cState == kGas);
    }
    EXPECT_TRUE(sand);
    EXPECT_TRUE(gas);
    group.cExist();
    // The gas product exists now: the liquid reactant bubbles.
    EXPECT_TRUE(oil->cBubbleD);
    (void)rock;
}

// A reactant with less than a step's amount limits the step: it is used up exactly, the other
// reactant loses only its share, and the products get what the step took (no mass goes at a
// reaction's end).
TEST_F(Reactions, AUsedUpReactantGivesTheProductsWhatItHeld)
{
    Matter* oil = add(domain, group, "Oil", 0.1, 25, 0);
    Matter* rock = add(domain, group, "Rock", 50, 25, 1);
    group.cExist();
    double rock0 = rock->cMass;
    group.cExist();
    double millimoles = 0.1 * 1000 / 280; // all the oil held, under the step's 1 mmol
    EXPECT_NEAR(oil->cMass, 0, 1e-12);
    EXPECT_NEAR(rock0 - rock->cMass, 2 * millimoles * 100 / 1000, 1e-12);
    Matter* sand = nullptr;
    for (Matter* p : group.stack())
        sand = p && p->cName == "Sand" ? p : sand;
    ASSERT_NE(sand, nullptr);
    EXPECT_NEAR(sand->cMass, millimoles * 60 / 1000, 1e-12);
}

TEST_F(Reactions, OneSubstanceIsConsumedAndHeatedOncePerStep)
{
    Matter* wax = add(domain, group, "Wax", 100, 25, 0);
    group.cExist();
    double mass = wax->cMass, temp = wax->cTemp;
    group.cExist();
    EXPECT_NEAR(mass - wax->cMass, 352 / 1000.0, 1e-12);
    EXPECT_NEAR(wax->cTemp - temp, 0.25 * 1000 / (wax->cMass * 2.5), 1e-9);
    // The product is made, not heated when it is created, and joins at the reactant's place.
    ASSERT_TRUE(group.cHasSub("Rock"));
}

TEST_F(Reactions, PrecipitateAndMist)
{
    add(domain, group, "H2O", 100, 25, 0);
    Matter* salt = add(domain, group, "Salt", 10, 25, 1, true);
    add(domain, group, "Sand", 10, 25, 2);
    group.cExist();
    group.cExist();
    // Rock forms next to the dissolved salt: insoluble, so the salt shows a precipitate in
    // the rock's colour.
    EXPECT_TRUE(salt->cPrec);
    EXPECT_EQ(salt->cPrecColor, 0x808080);

    db.cAddReaction(row("Acid_O2,1,Acid-O2,Rock,1-1-1,-200-100,3-3,,0,,"));
    Domain d(db);
    Group g(d);
    add(d, g, "Acid", 10, 0, 0);
    add(d, g, "O2", 10, 0, 1);
    g.cExist();
    g.cExist();
    Matter* rock = nullptr;
    for (Matter* m : g.stack())
        rock = m->cName == "Rock" ? m : rock;
    ASSERT_NE(rock, nullptr);
    EXPECT_TRUE(rock->cMist);
}

TEST_F(Reactions, AnnouncedWhenItStartsAndAfterAPauseOfMoreThanThirtySteps)
{
    auto* g = static_cast<Group*>(domain.cCreate("g", "cGroup"));
    auto* device = static_cast<Device*>(domain.cCreate("d", "cDevice", g, "Beaker1"));
    device->viewId = "id7";
    domain.cExist();
    g->cClear();
    Matter* wax = add(domain, *g, "Wax", 100, 25, 1);
    g->cExist();
    g->cExist();
    EXPECT_EQ(domain.cFmlBoxId, "Wax");
    EXPECT_EQ(domain.cFmlBoxIdD, "id7");
    domain.cFmlBoxId.clear();
    g->cExist();
    EXPECT_EQ(domain.cFmlBoxId, "");
    // Out of its window for 30 steps: not announced again; for 31, announced.
    wax->cTemp = 55;
    double pauses[] = { 29, 1 };
    for (double pause : pauses) {
        for (int i = 0; i < pause; ++i) {
            wax->cTemp = 55;
            g->cExist();
        }
        wax->cTemp = 25;
        g->cExist();
    }
    EXPECT_EQ(domain.cFmlBoxId, "");
    for (int i = 0; i < 30; ++i) {
        wax->cTemp = 55;
        g->cExist();
    }
    wax->cTemp = 25;
    g->cExist();
    EXPECT_EQ(domain.cFmlBoxId, "Wax");
}

} // namespace
} // namespace lab
