#include "host_ios/app/tests/LaunchProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A movie written by the movie writer, made a bundle (with the bundle script's flags given) and
// played headless by the launcher, with the input given replayed, while profiler_peer.py (beside
// the telemetry tests), in the given mode, listens as the profiler. The profiler's address comes
// from the extra arguments, or from a "telemetry.cfg" in a configuration folder of the run's own
// holding the given lines and the address.
struct ProfiledLaunch {
    LaunchResult run;
    // The records the profiler decoded, one JSON line each, then "done".
    std::vector<std::string> seen;
    int peerStatus { -1 };

    ProfiledLaunch(const std::string& name, const std::string& movie, const std::string& block, const std::string& mode,
        const std::string* configLines, const std::string& input = std::string(), const std::string& bundleFlags = std::string())
    {
        std::filesystem::path folder = std::filesystem::temp_directory_path() / ("glimt-launcher-" + name + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        std::string bundle = (folder / (name + ".app")).string();
        std::string makeBundle = std::string(GLIMT_TEST_PYTHON) + " " + GLIMT_BUNDLE_SCRIPT + " " + movie + " " + bundle + bundleFlags;
        if (std::system(makeBundle.c_str()) != 0) {
            ADD_FAILURE() << makeBundle;
            return;
        }
        std::string peerCommand = std::string(GLIMT_TEST_PYTHON) + " " + GLIMT_SOURCE_ROOT + "/debug/telemetry/tests/profiler_peer.py " + mode;
        FILE* peer = popen(peerCommand.c_str(), "r");
        if (!peer) {
            ADD_FAILURE() << peerCommand;
            return;
        }
        char line[8192];
        int port = fgets(line, sizeof line, peer) ? atoi(line) : 0;
        EXPECT_GT(port, 0);
        std::string address = "127.0.0.1:" + std::to_string(port);
        std::string flags = " --telemetry " + address;
        if (configLines) {
            std::filesystem::path config = folder / "config";
            std::filesystem::create_directories(config / "glimt");
            std::ofstream(config / "glimt" / "telemetry.cfg") << "TelemetryAddress=" << address << "\n" << *configLines;
            flags = "";
            setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        }
        if (!input.empty()) {
            std::ofstream(folder / "input.txt") << input;
            flags += " --input " + (folder / "input.txt").string();
        }
        run = launch(bundle + " --headless --real-time --frames 150 --block " + block + " --root " + (folder / "root").string() + flags, 120);
        if (configLines)
            unsetenv("XDG_CONFIG_HOME");
        while (fgets(line, sizeof line, peer))
            seen.push_back(line);
        peerStatus = pclose(peer);
        std::filesystem::remove_all(folder);
    }

    // Whether one record holds every fragment.
    bool found(const std::vector<std::string>& fragments) const
    {
        for (const std::string& record : seen) {
            bool all = true;
            for (const std::string& fragment : fragments)
                all = all && record.find(fragment) != std::string::npos;
            if (all)
                return true;
        }
        return false;
    }
    std::string all() const
    {
        std::string text;
        for (const std::string& record : seen)
            text += record;
        return text;
    }
};

// A movie written by the movie writer allows detailed telemetry; its program sends a metric and
// registers a command. Played with "--telemetry", the stand-in profiler sees the movie start and
// its frames and the metric, sends the command and reads the program's answer from the same
// stream.
TEST(LauncherTelemetry, AMovieSendsAMetricAndAnswersTheProfilersCommand)
{
    ProfiledLaunch launched("telemetry", GLIMT_TELEMETRY_MOVIE, GLIMT_TELEMETRY_BLOCK, "movie", nullptr);
    EXPECT_EQ(launched.peerStatus, 0) << launched.run.output;
    EXPECT_EQ(launched.run.status, 0) << launched.run.output;
    EXPECT_NE(launched.run.output.find("telemetry handler registered"), std::string::npos) << launched.run.output;
    EXPECT_TRUE(launched.found({ "\"name\":\"custom\"", "\"a\":1" })) << launched.all();
    EXPECT_TRUE(launched.found({ "\"$class\":\".response\"", "\"id\":1", "\"x\"" })) << launched.all();
    // The movie's start and its frames reached the profiler too.
    for (const char* name : { ".zkt.start", ".zkt.name", ".zkt.rate", ".starttimer", ".zkt.frame", ".player.enterframe" })
        EXPECT_TRUE(launched.found({ std::string("\"name\":\"") + name + "\"" })) << name << "\n" << launched.all();
    ASSERT_FALSE(launched.seen.empty());
    EXPECT_EQ(launched.seen.back(), "done\n");
}

// With display objects captured ("telemetry.cfg"), the renderer reports the cached box it drew
// (20 x 15 pixels at (10, 5), named, changed since nothing was reported before) and the stage it
// painted, and the bitmaps report their creation and the pixels drawing and copying changed.
TEST(LauncherTelemetry, RegionsOfTheRendererAndTheBitmapsReachTheProfiler)
{
    const std::string config = "DisplayObjectCapture=true\n";
    ProfiledLaunch launched("regions", GLIMT_REGIONS_MOVIE, GLIMT_REGIONS_BLOCK, "regions", &config);
    EXPECT_EQ(launched.peerStatus, 0) << launched.run.output << launched.all();
    EXPECT_EQ(launched.run.status, 0) << launched.run.output;
    EXPECT_NE(launched.run.output.find("regions drawn"), std::string::npos) << launched.run.output;
    auto rect = [](int xmin, int xmax, int ymin, int ymax) {
        return std::vector<std::string> { "\"xmax\":" + std::to_string(xmax) + ",", "\"xmin\":" + std::to_string(xmin) + ",",
            "\"ymax\":" + std::to_string(ymax) + ",", "\"ymin\":" + std::to_string(ymin) };
    };
    auto with = [](std::vector<std::string> fragments, std::vector<std::string> more) {
        fragments.insert(fragments.end(), more.begin(), more.end());
        return fragments;
    };
    EXPECT_TRUE(launched.found(with(rect(10, 30, 5, 20),
        { "\"name\":\".rend.update.surface\"", "\"$class\":\".region\"", "\"name\":\"box\"", "\"modified\":true",
            "\"symbolname\":\"glimt.display::MovieClip\"" })))
        << launched.all();
    EXPECT_TRUE(launched.found(with(rect(0, 100, 0, 80), { "\"name\":\".rend.update\"", "\"name\":null" }))) << launched.all();
    EXPECT_TRUE(launched.found(with(rect(0, 40, 0, 30), { "\"name\":\".player.bitmapdata\"", "\"id\":1" }))) << launched.all();
    EXPECT_TRUE(launched.found(with(rect(0, 8, 0, 8), { "\"name\":\".player.bitmapdata\"", "\"id\":2" }))) << launched.all();
    EXPECT_TRUE(launched.found(with(rect(0, 40, 0, 30), { "\"name\":\".rend.bitmapdata.draw\"", "\"id\":1" }))) << launched.all();
    EXPECT_TRUE(launched.found(with(rect(4, 12, 6, 14), { "\"name\":\".rend.bitmapdata.copypixels\"", "\"id\":1" })))
        << launched.all();
}

// The stage input movie, whose listeners trace what they see, played with input replayed into
// its window: the profiler sees the pointer's, the keys' and a gesture's entries timed (the keys
// with their key ids, the gesture with its type), the listeners' trace lines, and the root
// movie's content version and the platform's capabilities for it.
TEST(LauncherTelemetry, InputEntriesAndTraceLinesReachTheProfiler)
{
    const std::string input = "2 down 40 20\n"
                              "2 up 40 20\n"
                              "3 keydown a\n"
                              "3 keyup a\n"
                              "4 touchdown 1 40 40\n"
                              "4 touchdown 2 80 60\n"
                              "4 touchup 1 40 40\n"
                              "4 touchup 2 80 60\n";
    ProfiledLaunch launched("input", GLIMT_STAGE_INPUT_MOVIE, GLIMT_STAGE_INPUT_BLOCK, "input", nullptr, input);
    EXPECT_EQ(launched.peerStatus, 0) << launched.run.output << launched.all();
    EXPECT_EQ(launched.run.status, 0) << launched.run.output;
    EXPECT_TRUE(launched.found({ "\"name\":\".player.mouse.down\"" })) << launched.all();
    EXPECT_TRUE(launched.found({ "\"name\":\".player.mouse.up\"" })) << launched.all();
    EXPECT_TRUE(launched.found({ "\"name\":\".player.key.down\"", "\"value\":97" })) << launched.all();
    EXPECT_TRUE(launched.found({ "\"name\":\".player.key.up\"", "\"value\":97" })) << launched.all();
    EXPECT_TRUE(launched.found({ "\"name\":\".player.gesture\"", "\"value\":\"gestureTwoFingerTap\"" })) << launched.all();
    EXPECT_TRUE(launched.found({ "\"name\":\".trace\"", "\"value\":\"stage listening\"" })) << launched.all();
    EXPECT_TRUE(launched.found({ "\"name\":\".trace\"", "\"value\":\"mouseDown 40 20 true\"" })) << launched.all();
    EXPECT_TRUE(launched.found({ "\"name\":\".player.scriptplayerversion\"", "\"value\":30" })) << launched.all();
    EXPECT_TRUE(launched.found({ "\"name\":\".platform.capabilities\"", "\"value\":\"&M=" })) << launched.all();
    // The root movie's load, by the URL the bundle gives it.
    EXPECT_TRUE(launched.found({ "\"name\":\".network.loadmovie\"", "\"value\":\"app:/demo.zkt\"" })) << launched.all();
}

// The same movie with its window minimised, hidden, shown and restored through the replayed
// input: the player hears each as its life event, and the profiler sees it leave the foreground
// and the screen and come back, in that order.
TEST(LauncherTelemetry, TheWindowsLifeReachesTheProfiler)
{
    const std::string input = "3 minimize\n"
                              "4 hide\n"
                              "6 show\n"
                              "7 restore\n";
    ProfiledLaunch launched("life", GLIMT_STAGE_INPUT_MOVIE, GLIMT_STAGE_INPUT_BLOCK, "life", nullptr, input);
    EXPECT_EQ(launched.peerStatus, 0) << launched.run.output << launched.all();
    EXPECT_EQ(launched.run.status, 0) << launched.run.output;
    std::vector<std::string> order;
    for (const std::string& record : launched.seen) {
        for (const char* name : { ".foreground", ".visible" }) {
            if (record.find(std::string("\"name\":\"") + name + "\"") == std::string::npos)
                continue;
            order.push_back(std::string(name) + (record.find("\"value\":true") != std::string::npos ? " true" : " false"));
        }
    }
    EXPECT_EQ(order, (std::vector<std::string> { ".foreground false", ".visible false", ".visible true", ".foreground true" }))
        << launched.all();
}

// The same movie in "direct" render mode: the profiler hears the display's mode and the GL
// driver the stage is presented through (the renderer the one the launcher names), and the size
// of the view the stage is placed in.
TEST(LauncherTelemetry, TheGLDriverOfTheDisplayReachesTheProfiler)
{
    ProfiledLaunch launched("display", GLIMT_STAGE_INPUT_MOVIE, GLIMT_STAGE_INPUT_BLOCK, "display", nullptr, std::string(),
        " --render-mode direct");
    if (launched.run.output.find("no GL ES display") != std::string::npos)
        GTEST_SKIP() << launched.run.output;
    EXPECT_EQ(launched.peerStatus, 0) << launched.run.output << launched.all();
    EXPECT_EQ(launched.run.status, 0) << launched.run.output;
    const std::string said = "the stage is presented through GL ES (";
    size_t at = launched.run.output.find(said);
    ASSERT_NE(at, std::string::npos) << launched.run.output;
    std::string renderer = launched.run.output.substr(at + said.size());
    renderer = renderer.substr(0, renderer.find(")\n"));
    EXPECT_TRUE(launched.found({ "\"name\":\".rend.display.mode\"", "\"value\":\"direct\"" })) << launched.all();
    EXPECT_TRUE(launched.found({ "\"name\":\".platform.gpu.renderer\"", "\"value\":\"" + renderer + "\"" })) << launched.all();
    EXPECT_TRUE(launched.found({ "\"name\":\".platform.gpu.kind\"", "\"value\":\"OpenGL ES " })) << launched.all();
    for (const char* name : { ".platform.gpu.vendor", ".platform.gpu.version", ".platform.gpu.shadinglanguageversion" })
        EXPECT_TRUE(launched.found({ std::string("\"name\":\"") + name + "\"" })) << name << "\n" << launched.all();
    // The stage placed in the view the display was made for, the size of the movie.
    EXPECT_TRUE(launched.found({ "\"name\":\".player.view.resize\"", "\"xmax\":200,", "\"ymax\":100," })) << launched.all();
}

} // namespace
