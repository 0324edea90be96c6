#include "api/display/Capabilities.h"
#include "movie/ScriptPlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/core/PlayerTelemetry.h"
#include "player/core/PlayerURLStreamSource.h"
#include "player/view/View.h"
#include "player/tests/PlayerTestSupport.h"
#include "player/tests/RecordingPlayerTelemetry.h"
#include "player/tests/ScriptPlayerTest.h"
#include "vm/core/String.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace player::testing {
namespace {

// A player whose telemetry is a recording, made for one test; the test destroys the player.
struct RecordedPlayer {
    RecordedPlayer()
    {
        if (player)
            player->setTelemetry(&telemetry);
    }
    Sandbox sandbox;
    GlobalsOwner owner;
    TestPlatform platform;
    RecordingPlayerTelemetry telemetry;
    CorePlayer* player { createCTPlayer(owner.globals, nullptr, nullptr, platform) };
};

// Spans are recorded only while a session records; a span with a value takes it when it opens
// or reads it through its pointer as it closes.
TEST(PlayerTelemetry, SpansRecordWhileActiveWithTheirValues)
{
    RecordingPlayerTelemetry telemetry;
    {
        TelemetrySpan outer(&telemetry, ".outer");
        int64_t count = 1;
        {
            TelemetryMetricSpan given(&telemetry, ".given", 7);
            TelemetryMetricSpan read(&telemetry, ".read", &count);
            count = 42;
        }
        EXPECT_TRUE(telemetry.hasOpenSpan());
    }
    EXPECT_FALSE(telemetry.hasOpenSpan());
    telemetry.active = false;
    {
        TelemetrySpan off(&telemetry, ".off");
        TelemetryMetricSpan offValue(&telemetry, ".offValue", 3);
        TelemetrySpan none(nullptr, ".none");
    }
    EXPECT_EQ(telemetry.lines,
        (std::vector<std::string> { "span .read 1 = 42", "span .given 3 = 7", "span .outer 5" }));
}

// Each tick flushes under ".tlm.doplay", marks ".enter" when no span is open and closes ".exit"
// at its end; the script core samples through the player's telemetry from its creation until
// the player shuts down, and its queued frame scripts run under ".as.actions".
TEST(PlayerTelemetry, TheTickAndTheScriptCoreReport)
{
    RecordedPlayer recorded;
    CorePlayer* player = recorded.player;
    ASSERT_NE(player, nullptr);
    RecordingPlayerTelemetry& telemetry = recorded.telemetry;
    player->doPlay(false);
    EXPECT_EQ(telemetry.lines, (std::vector<std::string> { "tick", "span .tlm.doplay 1", "marker .enter", "span .exit 1" }));

    telemetry.lines.clear();
    telemetry.active = false;
    player->doPlay(false);
    EXPECT_TRUE(telemetry.lines.empty());
    telemetry.active = true;

    pondrak::embed::Report failure;
    PlayerAvmCore* core = PlayerAvmCore::create(*player, false, failure);
    ASSERT_NE(core, nullptr) << failure.message;
    EXPECT_EQ(core->playerTelemetry(), &telemetry);
    EXPECT_EQ(telemetry.lines, (std::vector<std::string> { "attach core" }));
    telemetry.lines.clear();
    core->runQueuedFrameScripts();
    ASSERT_FALSE(telemetry.lines.empty());
    EXPECT_EQ(telemetry.lines.back().rfind("span .as.actions", 0), 0u) << telemetry.lines.back();
    telemetry.lines.clear();
    destroyCTPlayer(player);
    EXPECT_EQ(telemetry.lines, (std::vector<std::string> { "detach core" }));
}

// The root movie's start tells the profiler what plays (its name, rate, script engine, size and
// content version) and the frame timer's period; each frame then reports the root timeline's frame,
// and the script core's event dispatchers run under their spans.
TEST(PlayerTelemetry, TheRootMovieAndItsFramesReport)
{
    RecordedPlayer recorded;
    CorePlayer* player = recorded.player;
    ASSERT_NE(player, nullptr);
    RecordingPlayerTelemetry& telemetry = recorded.telemetry;
    TestPlatform& platform = recorded.platform;
    pondrak::embed::Report failure;
    PlayerAvmCore* core = PlayerAvmCore::create(*player, false, failure);
    ASSERT_NE(core, nullptr) << failure.message;
    std::vector<uint8_t> bytes = readMovie("basic_none");
    ASSERT_FALSE(bytes.empty());
    player->setMovieUrl("file:///movies/basic_none.zkt");
    ASSERT_FALSE(telemetry.lines.empty());
    EXPECT_EQ(telemetry.lines.back(), "text .network.loadmovie file:///movies/basic_none.zkt");

    movie::PlayerContext context {};
    context.player = player;
    movie::ScriptPlayer movie(&context);
    movie.setRoot(true);
    telemetry.lines.clear();
    loadMovie(movie, bytes);
    ASSERT_TRUE(player->isPlaying());
    auto has = [&](const std::string& line) {
        return std::find(telemetry.lines.begin(), telemetry.lines.end(), line) != telemetry.lines.end();
    };
    // 24 frames a second: 41.667 ms a frame, a timer period of 200 frames' worth of microseconds.
    const std::vector<std::string> start { "marker .zkt.start", "text .zkt.name basic_none.zkt", "uint .zkt.rate 41667",
        "int .zkt.vm 3", "int .zkt.width " + std::to_string(player->contentWidth()),
        "int .zkt.height " + std::to_string(player->contentHeight()),
        "int .zkt.playerversion " + std::to_string(player->contentVersion()), "text .zkt.displayname " };
    for (const std::string& line : start)
        EXPECT_TRUE(has(line)) << line;
    EXPECT_TRUE(has("uint .starttimer 8333"));
    // The player announced itself before any movie existed: the root movie's content version and
    // the platform's capabilities for that version come with its start.
    int32_t version = int32_t(movie.calcVersion());
    EXPECT_TRUE(has("int .player.scriptplayerversion " + std::to_string(version)));
    auto capabilities = std::find_if(telemetry.lines.begin(), telemetry.lines.end(),
        [](const std::string& line) { return line.rfind("text .platform.capabilities ", 0) == 0; });
    ASSERT_NE(capabilities, telemetry.lines.end());
    EXPECT_EQ(capabilities->rfind(std::string("text .platform.capabilities &M=") + api::display::manufacturerFor(version) + "&R=", 0), 0u)
        << *capabilities;
    EXPECT_NE(capabilities->find("&OS="), std::string::npos) << *capabilities;
    auto first = std::find(telemetry.lines.begin(), telemetry.lines.end(), start.front());
    ASSERT_GE(std::distance(first, telemetry.lines.end()), std::ptrdiff_t(start.size()));
    EXPECT_TRUE(std::equal(start.begin(), start.end(), first)) << "the start's records come together, in order";

    player->addTimeline(&movie);
    telemetry.lines.clear();
    for (int i = 1; i <= 2; ++i) {
        platform.setTime(1000 + i * 42);
        player->doPlay(true);
    }
    EXPECT_TRUE(has("int .zkt.frame 0"));
    EXPECT_TRUE(has("int .zkt.frame 1"));
    auto spans = [&](const char* name) {
        return std::count_if(telemetry.lines.begin(), telemetry.lines.end(),
            [&](const std::string& line) { return line.rfind(std::string("span ") + name + " ", 0) == 0; });
    };
    EXPECT_EQ(spans(".player.enterframe"), 2);
    EXPECT_EQ(spans(".player.exitframe"), 2);
    EXPECT_EQ(spans(".player.framelabel"), 2);

    // Nothing is reported while no session records.
    telemetry.active = false;
    telemetry.lines.clear();
    platform.setTime(1000 + 3 * 42);
    player->doPlay(true);
    EXPECT_TRUE(telemetry.lines.empty());
    player->removeTimeline(&movie);
    destroyCTPlayer(player);
}

// Each line of the scripts' trace output goes to the platform's trace output and, while a
// session records, to the profiler as the text metric ".trace".
TEST(PlayerTelemetry, TraceLinesReachTheProfiler)
{
    RecordedPlayer recorded;
    CorePlayer* player = recorded.player;
    ASSERT_NE(player, nullptr);
    RecordingPlayerTelemetry& telemetry = recorded.telemetry;
    pondrak::embed::Report failure;
    PlayerAvmCore* core = PlayerAvmCore::create(*player, false, failure);
    ASSERT_NE(core, nullptr) << failure.message;
    telemetry.lines.clear();
    recorded.platform.traceLines.clear();
    core->traceLine("first line");
    telemetry.active = false;
    core->traceLine("second line");
    EXPECT_EQ(telemetry.lines, (std::vector<std::string> { "text .trace first line" }));
    EXPECT_EQ(recorded.platform.traceLines, (std::vector<std::string> { "first line", "second line" }));
    destroyCTPlayer(player);
}

// A thrown value reaches the profiler as ".as.exception" while a session records: an object by
// its type, anything else by its text, each followed by a line feed and the script stack.
TEST(PlayerTelemetry, ThrownValuesReachTheProfiler)
{
    RecordedPlayer recorded;
    CorePlayer* player = recorded.player;
    ASSERT_NE(player, nullptr);
    RecordingPlayerTelemetry& telemetry = recorded.telemetry;
    pondrak::embed::Report failure;
    PlayerAvmCore* core = PlayerAvmCore::create(*player, false, failure);
    ASSERT_NE(core, nullptr) << failure.message;
    // The uncaught error is traced as well: only the thrown values' records are kept.
    auto thrown = [&](const std::function<void()>& body) {
        telemetry.lines.clear();
        pondrak::embed::Report report = core->runNative(body);
        EXPECT_FALSE(report.completed());
        std::vector<std::string> records;
        for (const std::string& line : telemetry.lines) {
            if (line.rfind("text .as.exception ", 0) == 0)
                records.push_back(line);
        }
        return records;
    };
    EXPECT_EQ(thrown([&] { core->throwAtom(core->internStringLatin1("out of beakers")->toAtom()); }),
        (std::vector<std::string> { "text .as.exception out of beakers\n" }));
    EXPECT_EQ(thrown([&] { core->throwError(1009); }), (std::vector<std::string> { "text .as.exception Error\n" }));
    telemetry.active = false;
    EXPECT_TRUE(thrown([&] { core->throwError(1009); }).empty());
    destroyCTPlayer(player);
}

// A URL stream that starts is reported with the time, its URL and its operation's id, only while
// a session records.
TEST(PlayerTelemetry, StartingStreamsReportTheirRequests)
{
    RecordedPlayer recorded;
    CorePlayer* player = recorded.player;
    ASSERT_NE(player, nullptr);
    RecordingPlayerTelemetry& telemetry = recorded.telemetry;
    RegistryURLStreamSource source(*player, nullptr);
    telemetry.lines.clear();
    source.reportRequestStart("http://127.0.0.1/data.txt", 12);
    telemetry.active = false;
    source.reportRequestStart("http://127.0.0.1/other.txt", 13);
    EXPECT_EQ(telemetry.lines,
        (std::vector<std::string> {
            "marker .network.request.time", "text .network.requesturl http://127.0.0.1/data.txt", "uint .network.request.id 12" }));
    destroyCTPlayer(player);
}

} // namespace
} // namespace player::testing
