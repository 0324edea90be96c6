#include "player/script/PlayerAvmCore.h"
#include "player/core/PlayerTelemetry.h"
#include "player/view/View.h"
#include "player/tests/PlayerTestSupport.h"

#include <gtest/gtest.h>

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
    Sandbox sandbox;
    GlobalsOwner owner;
    TestPlatform platform;
    CorePlayer* player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
    ASSERT_NE(player, nullptr);
    RecordingTelemetry telemetry;
    player->setTelemetry(&telemetry);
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

} // namespace
} // namespace player::testing
