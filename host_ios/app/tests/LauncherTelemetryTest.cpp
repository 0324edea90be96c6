#include "host_ios/app/tests/LaunchProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A movie written by the movie writer allows detailed telemetry; its program sends a metric and
// registers a command. Played with "--telemetry", the stand-in profiler sees the metric, sends
// the command and reads the program's answer from the same stream.
TEST(LauncherTelemetry, AMovieSendsAMetricAndAnswersTheProfilersCommand)
{
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("glimt-launcher-telemetry-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string bundle = (folder / "Telemetry.app").string();
    std::string makeBundle = std::string(GLIMT_TEST_PYTHON) + " " + GLIMT_BUNDLE_SCRIPT + " " + GLIMT_TELEMETRY_MOVIE + " " + bundle;
    ASSERT_EQ(std::system(makeBundle.c_str()), 0) << makeBundle;

    std::string peerCommand = std::string(GLIMT_TEST_PYTHON) + " " + GLIMT_SOURCE_ROOT + "/debug/telemetry/tests/profiler_peer.py movie";
    FILE* peer = popen(peerCommand.c_str(), "r");
    ASSERT_NE(peer, nullptr);
    char line[8192];
    ASSERT_NE(fgets(line, sizeof line, peer), nullptr);
    int port = atoi(line);
    ASSERT_GT(port, 0);

    LaunchResult run = launch(bundle + " --headless --real-time --frames 150 --block " + GLIMT_TELEMETRY_BLOCK + " --root "
            + (folder / "root").string() + " --telemetry 127.0.0.1:" + std::to_string(port),
        120);
    std::vector<std::string> seen;
    while (fgets(line, sizeof line, peer))
        seen.push_back(line);
    EXPECT_EQ(pclose(peer), 0) << run.output;
    std::filesystem::remove_all(folder);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("telemetry handler registered"), std::string::npos) << run.output;

    auto found = [&](const std::vector<std::string>& fragments) {
        for (const std::string& record : seen) {
            bool all = true;
            for (const std::string& fragment : fragments)
                all = all && record.find(fragment) != std::string::npos;
            if (all)
                return true;
        }
        return false;
    };
    std::string all;
    for (const std::string& record : seen)
        all += record;
    EXPECT_TRUE(found({ "\"name\":\"custom\"", "\"a\":1" })) << all;
    EXPECT_TRUE(found({ "\"$class\":\".response\"", "\"id\":1", "\"x\"" })) << all;
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "done\n");
}

} // namespace
