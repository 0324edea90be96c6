/*
 * Runs loadDatabase against fixture files and checks both what lands in the database and the order
 * of the work. The callbacks handed over in LoadSteps append to one shared log, so reads,
 * restoring steps and traces can be compared as a single sequence. The log entries carry database
 * counts taken at the moment of the call, which ties each restoring step to the files installed
 * before it.
 */
#include "LabFixtures.h"

#include <gtest/gtest.h>

namespace lab {
namespace {

// The callbacks from steps() capture this, so the recorder must stay alive and in place while they
// are in use.
struct Recorder {
    explicit Recorder(ChemicalDatabase& database)
        : db(&database)
    {
    }
    std::vector<std::string> calls;
    ChemicalDatabase* db;
    std::string folder = std::string(GLIMT_LAB_TEST_DIR) + "/fixtures/load";
    // Compared with the whole path at each read, so it can still be set after steps() was called.
    std::string missing;

    LoadSteps steps()
    {
        LoadSteps s;
        s.read = [this](const std::string& path, std::string& error) -> std::optional<std::string> {
            calls.push_back("read " + path);
            if (path == missing) {
                error = "no such file";
                return std::nullopt;
            }
            // Dropping four characters turns "/CSV/cdb.csv" into "/cdb.csv", which is then looked
            // up under the fixture folder.
            return testing::readFile(folder + path.substr(4));
        };
        // What each restoring step sees tells the order of the installs.
        s.restoreStars = [this] {
            calls.push_back("stars " + std::to_string(db->substances().size()) + " substances, "
                + std::to_string(db->reactions().size()) + " reactions");
        };
        s.restoreLab = [this] { calls.push_back("lab " + std::to_string(db->reactions().size()) + " reactions"); };
        s.trace = [this](const std::string& line) { calls.push_back("trace " + line); };
        return s;
    }
};

TEST(DataLoading, FilesInOrderThenStarsThenReactionsThenTheLab)
{
    ChemicalDatabase db;
    Recorder recorder(db);
    loadDatabase(db, recorder.steps());
    EXPECT_EQ(recorder.calls, (std::vector<std::string> {
                                  "read /CSV/cdb.csv",
                                  "read /CSV/odb.csv",
                                  "stars 3 substances, 0 reactions",
                                  "read /CSV/rdb.csv",
                                  "read /CSV/ordb.csv",
                                  "lab 2 reactions",
                              }));
    // The second substance file overrides the first; its positions count from 0 again.
    EXPECT_EQ(db.substance("B")->mm, 5);
    EXPECT_EQ(*db.substance("B")->rank, 0);
    EXPECT_EQ(*db.substance("C")->rank, 1);
    // The CR LF file reads like the others.
    EXPECT_EQ(db.substance("A")->mp, 10);
    EXPECT_TRUE(db.substance("A")->nm == "A");
}

TEST(DataLoading, AFileThatCannotBeReadIsReportedAndTheRestLoads)
{
    ChemicalDatabase db;
    Recorder recorder(db);
    recorder.missing = DataFiles::kReactions;
    loadDatabase(db, recorder.steps());
    // The six calls of a full load plus one trace; asserted because the indexes below rely on it.
    ASSERT_EQ(recorder.calls.size(), 7u);
    EXPECT_EQ(recorder.calls[3], "read /CSV/rdb.csv");
    EXPECT_EQ(recorder.calls[4], "trace " + dataFileError("/CSV/rdb.csv", "no such file"));
    EXPECT_NE(recorder.calls[4].find("/CSV/rdb.csv"), std::string::npos);
    EXPECT_EQ(recorder.calls[5], "read /CSV/ordb.csv");
    EXPECT_EQ(recorder.calls[6], "lab 1 reactions");
    // A_B is lost with the unreadable file, while C comes from the later one.
    EXPECT_EQ(db.reaction("A_B"), nullptr);
    EXPECT_NE(db.reaction("C"), nullptr);
}

TEST(DataLoading, EmptyAndHeaderOnlyFilesInstallNothing)
{
    ChemicalDatabase db;
    LoadSteps steps;
    // Every path gets the same header line, ended by a lone CR, and the other callbacks stay
    // unset.
    steps.read = [](const std::string&, std::string&) -> std::optional<std::string> { return std::string("nm,tp\r"); };
    loadDatabase(db, steps);
    EXPECT_TRUE(db.substances().empty());
    EXPECT_TRUE(db.reactions().empty());
}

} // namespace
} // namespace lab
