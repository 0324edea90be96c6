#include "LabFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lab {
namespace {

using testing::add;
using testing::needsWater;
using testing::temperatureFor;

class RepositoryData : public ::testing::Test {
protected:
    RepositoryData() { testing::installFolder(db, GLIMT_LAB_CSV_DIR); }
    ChemicalDatabase db;
};

TEST_F(RepositoryData, HoldTheNamesTheModelPresumes)
{
    for (const char* name : { "H2O", "O2", "H2", "CO2" })
        EXPECT_NE(db.substance(name), nullptr) << name;
    EXPECT_GE(db.substances().size(), 80u);
    EXPECT_GE(db.reactions().size(), 60u);
}

// Every reaction of the files, with its reactants in a vessel inside its window (ignited
// or shaken when it asks for that), makes every one of its products within a few steps.
TEST_F(RepositoryData, EveryReactionRunsInTheModel)
{
    for (const ReactionRecord* r : db.reactions()) {
        double t = temperatureFor(db, *r);
        ASSERT_FALSE(std::isnan(t)) << r->nm << ": no temperature fits its window and states";
        Domain domain(db);
        Group group(domain);
        for (size_t i = 0; i < r->cA.size(); ++i) {
            bool dissolved = cellNumber(r->cS[i]) == double(kDissolved);
            add(domain, group, r->cA[i], 20, t, double(i), dissolved);
        }
        if (r->cata)
            add(domain, group, r->cata->front(), 1, t, double(r->cA.size()));
        if (needsWater(*r))
            add(domain, group, "H2O", 100, t, 0);
        group.cMix(r->condition == Condition::Shock);
        group.cExist(); // the portions join the stack
        std::vector<std::string> missing = r->cP;
        for (int step = 0; step < 5 && !missing.empty(); ++step) {
            group.cFire = r->condition == Condition::Ignite;
            for (Matter* m : group.stack())
                m->cTemp = t; // held in the window, as a vessel on a heater would be
            group.cExist();
            std::erase_if(missing, [&](const std::string& p) { return group.cHasSub(p); });
        }
        std::string names;
        for (const std::string& m : missing)
            names += " " + m;
        EXPECT_TRUE(missing.empty()) << r->nm << " at " << t << " did not make" << names;
    }
}

// Mixing 50 ml of 1 mol/l hydrochloric acid with 50 ml of 1 mol/l sodium hydroxide warms the
// solution by about 6.8 degrees (57.3 kJ/mol of water formed, about 4.18 J per gram and
// degree); the model lands within a stated band of that rise.
TEST_F(RepositoryData, NeutralisationWarmsWithinABandOfTheRealRise)
{
    Domain domain(db);
    Group group(domain);
    add(domain, group, "H2O", 100, 25, 0);
    add(domain, group, "HCl", 50 * 36.461 / 1000, 25, 1, true);
    add(domain, group, "NaOH", 50 * 39.997 / 1000, 25, 2, true);
    for (int step = 0; step < 300; ++step)
        group.cExist();
    EXPECT_FALSE(group.cHasSub("HCl") && group.cHasSub("NaOH"));
    double rise = group.cGetWater()->cTemp - 25;
    double real = 57.3 * 0.05 * 1000 / (100 * 4.18);
    EXPECT_NEAR(rise, real, 0.35 * real) << "rise " << rise << " against " << real;
}

// The build writes the data files into the application folder with CR record ends: each copy
// holds no LF and decodes to the same header and records as the file kept in the repository.
TEST(ApplicationDataFiles, DecodeToTheRecordsOfTheRepositoryFiles)
{
    for (const char* name : { "cdb.csv", "odb.csv", "rdb.csv", "ordb.csv" }) {
        std::string source = testing::readFile(std::string(GLIMT_LAB_CSV_DIR) + "/" + name);
        std::string copy = testing::readFile(std::string(GLIMT_LAB_APP_FOLDER) + "/CSV/" + name);
        ASSERT_FALSE(copy.empty()) << name << " is missing from the application folder";
        EXPECT_EQ(copy.find('\n'), std::string::npos) << name;
        EXPECT_EQ(copy.back(), '\r') << name;
        CsvTable kept;
        kept.decode(source);
        CsvTable written;
        written.decode(copy);
        ASSERT_TRUE(kept.dataHasValues()) << name;
        EXPECT_EQ(written.header(), kept.header()) << name;
        EXPECT_EQ(written.records(), kept.records()) << name;
    }
}

} // namespace
} // namespace lab
