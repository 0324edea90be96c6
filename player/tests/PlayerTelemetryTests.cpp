#include "movie/ScriptPlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/core/PlayerTelemetry.h"
#include "player/view/View.h"
#include "player/tests/PlayerTestSupport.h"
#include "player/tests/ScriptPlayerTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace player::testing {
namespace {

// Telemetry that writes what it is told as lines, with a clock that counts calls.
class RecordingTelemetry final : public PlayerTelemetry {
public:
    bool isActive() const override { return active; }
    uint64_t openSpan() override
    {
        ++openSpans;
        return ++clock;
    }
    bool hasOpenSpan() const override { return openSpans > 0; }
    void closeSpan(const char* name, uint64_t start) override
    {
        close();
        lines.push_back(std::string("span ") + name + " " + std::to_string(++clock - start));
    }
    void closeSpanWithValue(const char* name, uint64_t start, int64_t value) override
    {
        close();
        lines.push_back(std::string("span ") + name + " " + std::to_string(++clock - start) + " = "
            + std::to_string(value));
    }
    void writeMetric(const char* name, double value) override
    {
        lines.push_back(std::string("metric ") + name + " " + std::to_string(int(value)));
    }
    void writeMarker(const char* name) override { lines.push_back(std::string("marker ") + name); }
    void writeIntMetric(const char* name, int32_t value) override
    {
        lines.push_back(std::string("int ") + name + " " + std::to_string(value));
    }
    void writeUintMetric(const char* name, uint32_t value) override
    {
        lines.push_back(std::string("uint ") + name + " " + std::to_string(value));
    }
    void writeTextMetric(const char* name, const std::string& value) override
    {
        lines.push_back(std::string("text ") + name + " " + value);
    }
    void tick() override { lines.push_back("tick"); }
    void attachCore() override { lines.push_back("attach core"); }
    void detachCore() override { lines.push_back("detach core"); }

    bool active { true };
    uint64_t clock { 0 };
    int openSpans { 0 };
    std::vector<std::string> lines;

private:
    // The count never goes below none open.
    void close() { openSpans = openSpans > 0 ? openSpans - 1 : 0; }
};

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
    RecordingTelemetry telemetry;
    CorePlayer* player { createCTPlayer(owner.globals, nullptr, nullptr, platform) };
};

// Spans are recorded only while a session records; a span with a value takes it when it opens
// or reads it through its pointer as it closes.
TEST(PlayerTelemetry, SpansRecordWhileActiveWithTheirValues)
{
    RecordingTelemetry telemetry;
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
    RecordingTelemetry& telemetry = recorded.telemetry;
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
    RecordingTelemetry& telemetry = recorded.telemetry;
    TestPlatform& platform = recorded.platform;
    pondrak::embed::Report failure;
    PlayerAvmCore* core = PlayerAvmCore::create(*player, false, failure);
    ASSERT_NE(core, nullptr) << failure.message;
    std::vector<uint8_t> bytes = readMovie("basic_none");
    ASSERT_FALSE(bytes.empty());
    player->setMovieUrl("file:///movies/basic_none.zkt");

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

} // namespace
} // namespace player::testing
