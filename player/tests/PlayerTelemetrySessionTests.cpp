/*
 * Tests the telemetry that a player writes: how memory figures become metrics, which records a
 * session emits, how it answers a profiler's commands, and what scripts can send through it. Most
 * tests use a fixture that joins a player without telemetry of its own to a session over a fake
 * transport and clock. A test changes the player, calls update or a write method, flushes the
 * session and decodes the bytes sent. Reading consumes those bytes, so many tests first read once
 * to drop the opening records. The final test replaces the fakes with a configuration file, a real
 * connection and a separate profiler process.
 */
#include "player/core/PlayerTelemetrySession.h"

#include "api/display/BitmapDataObject.h"
#include "api/display/EventSystem.h"
#include "bitmap/BitmapCache.h"
#include "debug/telemetry/tests/TelemetryTestSupport.h"
#include "foundation/hash/Sha256.h"
#include "foundation/net/NetworkBuffers.h"
#include "gc/GC.h"
#include "gc/GCRootedMember.h"
#include "player/core/CorePlayer.h"
#include "player/core/CreatePlayer.h"
#include "player/globals/CTGlobals.h"
#include "movie/ScriptPlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/tests/PlayerTestSupport.h"
#include "player/tests/TestScripts.h"
#include "vm/core/StackString.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace player::testing {
namespace {

using telemetry::Amf3Value;
using telemetry::testing::FakeClock;
using telemetry::testing::FakeTransport;
using telemetry::testing::ProfilerSide;
using telemetry::testing::StreamReader;

// An unknown name is reported as a failure, but the test goes on with index 0, so a further
// mismatch for that name may follow from the first.
size_t metricIndex(const char* name)
{
    for (size_t i = 0; i < kMemoryMetrics.size(); ++i) {
        if (std::string(kMemoryMetrics[i].name) == name)
            return i;
    }
    ADD_FAILURE() << name;
    return 0;
}

// Kilobyte figures from byte counts: rounding, the bitmap categories, what network memory
// leaves out.
TEST(MemoryMetrics, ValuesFromTheFigures)
{
    struct Case {
        const char* what;
        MemoryFigures figures;
        std::vector<std::pair<const char*, uint32_t>> expected;
    };
    // Entry 0 of bitmapBytes holds the sum over the categories, so each figure is added twice: to
    // its own category and to the total. A test that filled only the category would leave the
    // totals at 0.
    auto bitmaps = [](std::initializer_list<std::pair<uint32_t, uint32_t>> categories) {
        MemoryFigures figures;
        for (auto [category, bytes] : categories) {
            figures.bitmapBytes[category] += bytes;
            figures.bitmapBytes[0] += bytes;
        }
        return figures;
    };
    MemoryFigures heap;
    // A page counts as 4 KB, so 10, 7 and 3 pages become 40, 28 and 12. The collector's used bytes
    // are cut rather than rounded: 1023 bytes give 0.
    heap.heapCommittedPages = 10;
    heap.heapUsedPages = 7;
    heap.managedPages = 3;
    heap.managedUsedBytes = 1023;
    heap.byteArrayBytes = 2048;
    MemoryFigures overhead;
    // Each part is rounded to the nearest kilobyte before adding: 511 bytes give 0 and 512 give 1,
    // so the overhead is 1.
    overhead.sessionBytes = 511;
    overhead.samplerBytes = 512;
    MemoryFigures network;
    network.sharedNetworkBytes = 10 * 1024;
    network.transportBytes = 4 * 1024;
    // Stream bytes drop their fraction, so 2047 bytes count as 1 KB. With 10 KB shared and 4 KB of
    // them the telemetry connection's own, ".mem.network" is 1 + 10 - 4 = 7.
    network.streamBytes = 2047;
    MemoryFigures lessShared = network;
    // Here 10 - 11 would be negative. The shared part stops at 0 instead of wrapping around in the
    // unsigned result, and only the stream's 1 KB is left.
    lessShared.transportBytes = 11 * 1024;
    // Script memory (category 15) is part of entry 0 but not of ".mem.bitmap". In the case with
    // many categories entry 0 is 9216 bytes; without the 2048 of script memory 7168 are left, so
    // the bitmap metric is 7, the script metric 2 and the total 9.
    const Case cases[] = {
        { "nothing at all", MemoryFigures(), { { ".mem.total", 0 }, { ".mem.bitmap", 0 }, { ".mem.script", 0 } } },
        { "heap pages and collector bytes", heap,
            { { ".mem.total", 40 }, { ".mem.used", 28 }, { ".mem.managed", 12 }, { ".mem.managed.used", 0 }, { ".mem.bytearray", 2 } } },
        { "511 bytes round down, 512 up", bitmaps({ { 3, 511 }, { 12, 512 } }),
            { { ".mem.bitmap", 1 }, { ".mem.bitmap.data", 0 }, { ".mem.bitmap.cache", 1 } } },
        { "script memory alone leaves both at 0", bitmaps({ { 15, 4096 } }), { { ".mem.bitmap", 0 }, { ".mem.script", 0 }, { ".mem.total", 0 } } },
        { "category 7 counts only in the totals", bitmaps({ { 7, 2048 } }),
            { { ".mem.bitmap", 2 }, { ".mem.total", 2 }, { ".mem.bitmap.image", 0 }, { ".mem.bitmap.filter", 0 } } },
        { "categories summed by name", bitmaps({ { 1, 1024 }, { 2, 1024 }, { 4, 1024 }, { 5, 1024 }, { 10, 1024 }, { 11, 1024 }, { 17, 1024 }, { 15, 2048 } }),
            { { ".mem.bitmap", 7 }, { ".mem.bitmap.image", 3 }, { ".mem.bitmap.filter", 2 }, { ".mem.bitmap.display", 1 },
                { ".mem.bitmap.source", 1 }, { ".mem.script", 2 }, { ".mem.total", 9 } } },
        { "telemetry overhead rounded per part", overhead, { { ".mem.telemetry.overhead", 1 }, { ".mem.total", 1 } } },
        { "network without the telemetry connection's share", network, { { ".mem.network", 1 + 10 - 4 }, { ".mem.network.shared", 10 } } },
        { "a connection share above the shared buffers", lessShared, { { ".mem.network", 1 } } },
    };
    for (const Case& test : cases) {
        std::array<uint32_t, 17> values = memoryMetricValues(test.figures);
        for (auto [name, value] : test.expected)
            EXPECT_EQ(values[metricIndex(name)], value) << test.what << ": " << name;
    }
}

TEST(MemoryMetrics, CategoryNames)
{
    // Categories without a metric of their own give an empty string and not a null pointer, which
    // EXPECT_STREQ tells apart. 18 lies past the last named category and has to be answered the
    // same way.
    const std::pair<uint32_t, const char*> names[] = {
        { 0, "" }, { 1, ".mem.bitmap.image" }, { 2, ".mem.bitmap.image" }, { 3, ".mem.bitmap.data" }, { 4, ".mem.bitmap.image" },
        { 5, ".mem.bitmap.filter" }, { 6, ".mem.bitmap.filter" }, { 7, "" }, { 8, "" }, { 9, "" }, { 10, ".mem.bitmap.filter" },
        { 11, ".mem.bitmap.display" }, { 12, ".mem.bitmap.cache" }, { 13, "" }, { 14, "" }, { 15, ".mem.script" }, { 16, "" },
        { 17, ".mem.bitmap.source" }, { 18, "" },
    };
    for (auto [category, name] : names)
        EXPECT_STREQ(memoryCategoryName(category), name) << category;
}

// A player made without telemetry configured, with a session of the test's own over a fake
// connection and clock.
class PlayerTelemetrySessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder must be set before the player is created, since creation is when the
        // configuration is looked for. This one does not exist, so the player gets no connection,
        // as checked below.
        setPlayerTelemetryConfigFolder(sandbox.root() + "/no-config");
        player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
        ASSERT_NE(player, nullptr);
        ASSERT_EQ(player->telemetryConnection(), nullptr);
        session = std::make_unique<telemetry::Telemetry>(&transport, clock);
        session->start();
    }
    void TearDown() override
    {
        // The sides go first because they hold references to the session and the player.
        sides.clear();
        session.reset();
        destroyCTPlayer(player);
        setPlayerTelemetryConfigFolder("");
    }
    // The vector owns the sides through pointers, so a returned reference stays valid when a later
    // call makes the vector grow.
    PlayerTelemetrySession& makeSide(const telemetry::TelemetrySettings& settings = telemetry::TelemetrySettings())
    {
        sides.push_back(std::make_unique<PlayerTelemetrySession>(*player, *session, settings));
        return *sides.back();
    }
    // Every metric written so far as "name=value" (text values as they are, others as JSON-ish).
    std::vector<std::string> metrics()
    {
        // Records wait in the session until a flush, so without this the transport could lack the
        // latest ones.
        session->flush();
        std::vector<std::string> lines;
        for (const Amf3Value& record : reader.read(transport.sent)) {
            const Amf3Value* name = telemetry::testing::memberOf(record, "name");
            const Amf3Value* value = telemetry::testing::memberOf(record, "value");
            if (!name || name->type() != telemetry::kAmf3String)
                continue;
            // A number adds nothing to the line: a metric ".gpu.x" with the value 5 is listed as
            // ".gpu.x". Tests that need the number use writtenValues.
            std::string line = name->asText();
            if (value && value->type() == telemetry::kAmf3String)
                line += "=" + value->asText();
            else if (value && value->type() == telemetry::kAmf3True)
                line += "=true";
            lines.push_back(line);
        }
        // The next call then returns newer records only. metrics and writtenValues share these
        // bytes, so what one has read the other no longer sees.
        transport.sent.clear();
        return lines;
    }
    // The value each metric was last written with, from all the records written since the
    // last read (a metric not written again keeps its earlier value).
    const std::map<std::string, double>& writtenValues()
    {
        session->flush();
        for (const Amf3Value& record : reader.read(transport.sent)) {
            const Amf3Value* name = telemetry::testing::memberOf(record, "name");
            const Amf3Value* value = telemetry::testing::memberOf(record, "value");
            if (!name || name->type() != telemetry::kAmf3String || !value)
                continue;
            // AMF3 integers have 29 bits and larger numbers travel as doubles, so the same metric
            // can arrive in either form.
            if (value->type() == telemetry::kAmf3Integer)
                lastWritten[name->asText()] = value->asInt();
            else if (value->type() == telemetry::kAmf3Double)
                lastWritten[name->asText()] = value->asDouble();
        }
        transport.sent.clear();
        return lastWritten;
    }
    static bool contains(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    Sandbox sandbox;
    GlobalsOwner owner;
    TestPlatform platform;
    CorePlayer* player { nullptr };
    FakeTransport transport;
    FakeClock clock;
    std::unique_ptr<telemetry::Telemetry> session;
    std::vector<std::unique_ptr<PlayerTelemetrySession>> sides;
    StreamReader reader;
    // Kept between calls, because a metric that did not change is not sent again and its earlier
    // value still holds.
    std::map<std::string, double> lastWritten;
};

TEST_F(PlayerTelemetrySessionTest, OpeningRecordsAnnounceThePlayerAndItsCategories)
{
    telemetry::TelemetrySettings settings;
    // Asking for the sampler does not turn it on: the records checked below call it unavailable
    // and then disabled. The display objects are announced as enabled and the processor category
    // as started.
    settings.samplerEnabled = true;
    settings.displayObjectCapture = true;
    settings.cpuCapture = true;
    PlayerTelemetrySession& side = makeSide(settings);
    std::vector<std::string> lines = metrics();
    // A missing line gets the position past the end, which would satisfy a "less than" on its
    // right side. The presence checks therefore come before the order checks.
    auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    for (const char* line : { ".player.version=33,1,1,345", ".player.qorversion=33.1.1.345", ".player.type=Qor", ".player.debugger",
             ".player.global.date", ".player.instance", ".platform.cpucount", ".tlm.category.unavailable=sampler", ".tlm.category.start=cpu",
             ".tlm.category.disable=3D", ".tlm.category.disable=sampler", ".tlm.category.enable=displayobjects",
             ".tlm.category.disable=alloctraces", ".tlm.category.disable=allalloctraces" })
        EXPECT_TRUE(contains(lines, line)) << line;
    EXPECT_FALSE(contains(lines, ".player.root"));
    EXPECT_LT(at(".player.version=33,1,1,345"), at(".platform.cpucount"));
    EXPECT_LT(at(".tlm.category.unavailable=sampler"), at(".tlm.category.disable=sampler"));
    EXPECT_EQ(player->gc()->telemetry() != nullptr, true);
    // The settings alone do not turn custom metrics on; that takes startDetailedMetrics.
    EXPECT_FALSE(side.customMetricsOn());

    // A second player's side takes the next instance number; as a worker of the first it names
    // the primordial player's instance.
    player->setTelemetry(&side);
    CorePlayer* worker = createCTPlayer(owner.globals, nullptr, player, platform);
    ASSERT_NE(worker, nullptr);
    {
        PlayerTelemetrySession second(*worker, *session, telemetry::TelemetrySettings());
        EXPECT_EQ(second.instance(), side.instance() + 1);
        EXPECT_TRUE(contains(metrics(), ".player.root"));
    }
    destroyCTPlayer(worker);
    // TearDown destroys the side before the player, so the player must not keep a pointer to it.
    player->setTelemetry(nullptr);
}

TEST_F(PlayerTelemetrySessionTest, DetailedMetricsCheckThePassword)
{
    telemetry::TelemetrySettings settings;
    settings.password = "secret";
    settings.stage3DCapture = true;
    settings.allGCAllocationTraces = true;
    PlayerTelemetrySession& side = makeSide(settings);
    // Drops the opening records, so that the comparisons below can name the complete output.
    metrics();

    std::array<uint8_t, 32> wrong = foundation::Sha256::digest("", 0);
    // The settings hold the password as text, while the caller passes the 32 bytes of a SHA-256
    // digest. A digest that does not match writes one error record and starts no category.
    side.startDetailedMetrics(wrong.data());
    EXPECT_EQ(metrics(), (std::vector<std::string> { ".tlm.detailedMetrics.error=Wrong password" }));
    EXPECT_FALSE(side.customMetricsOn());
    EXPECT_FALSE(side.isCategoryOn("3D"));

    std::array<uint8_t, 32> right = foundation::Sha256::digest("secret", 6);
    side.startDetailedMetrics(right.data());
    // Custom metrics start first, then the categories that the settings allow, and the record for
    // the start as a whole comes last. Display objects were not asked for in the settings, so they
    // stay off.
    EXPECT_EQ(metrics(), (std::vector<std::string> { ".tlm.category.start=customMetrics", ".tlm.category.start=3D",
                             ".tlm.category.start=allalloctraces", ".tlm.detailedMetrics.start=true" }));
    EXPECT_TRUE(side.customMetricsOn());
    EXPECT_TRUE(side.isCategoryOn("3D"));
    EXPECT_FALSE(side.isCategoryOn("displayobjects"));
}

TEST_F(PlayerTelemetrySessionTest, DetailedMetricsWithoutADigestOrAnEmptyPassword)
{
    PlayerTelemetrySession& side = makeSide();
    // The settings name no password here, and then a call without any digest is accepted.
    side.startDetailedMetrics(nullptr);
    EXPECT_TRUE(side.customMetricsOn());

    // The first side already has its custom metrics on, so the second way of starting them needs a
    // side of its own.
    PlayerTelemetrySession& other = makeSide();
    std::array<uint8_t, 32> empty = foundation::Sha256::digest("", 0);
    other.startDetailedMetrics(empty.data());
    EXPECT_TRUE(other.customMetricsOn());
}

TEST_F(PlayerTelemetrySessionTest, MetricsAreWrittenOnlyWhenChanged)
{
    PlayerTelemetrySession& side = makeSide();
    metrics();
    // The remembered value starts at 0, so writing 0 sends nothing. Then 5 is sent, the repeated 5
    // is not, and 6 is sent again, which makes two records from four calls.
    side.writeChangedMetric(30, ".gpu.x", 0);
    side.writeChangedMetric(30, ".gpu.x", 5);
    side.writeChangedMetric(30, ".gpu.x", 5);
    side.writeChangedMetric(30, ".gpu.x", 6);
    EXPECT_EQ(metrics(), (std::vector<std::string> { ".gpu.x", ".gpu.x" }));

    // The first update wrote the heap's figures; an update with nothing changed in the heap
    // writes no memory metric again.
    side.update();
    side.update();
    // Numeric metrics are listed by name alone, so finding the bare name is enough to show that it
    // was written again.
    for (const std::string& line : metrics())
        EXPECT_NE(line, ".mem.managed") << "written again unchanged";
}

// ".mem.network.shared" is the process's network buffers; ".mem.network" adds the player's
// media streams; the streams of another player count in ".mem.otherinstances" instead.
TEST_F(PlayerTelemetrySessionTest, NetworkMemoryFromTheBuffersAndTheStreams)
{
    PlayerTelemetrySession& side = makeSide();
    // Worked out anew at each check, because the buffers belong to the process and not to this
    // player. The two byte counts are added before rounding, as the metric does.
    auto sharedKB = [] { return double(roundedKilobytes(foundation::networkBufferBytes() + foundation::netMessageBufferBytes())); };
    side.update();
    std::map<std::string, double> values = writtenValues();
    double idleShared = sharedKB();
    EXPECT_EQ(values[".mem.network.shared"], idleShared);
    EXPECT_EQ(values[".mem.network"], idleShared);

    CorePlayer* worker = createCTPlayer(owner.globals, nullptr, player, platform);
    ASSERT_NE(worker, nullptr);
    // Taken after the worker exists, so that whatever it holds from the start is part of the base
    // and only the stream's 8 KB show up as growth.
    double othersBefore = CTGlobals::otherPlayersMemoryKB(player);
    {
        // A share counts its bytes from set until it is destroyed. The end of this scope therefore
        // gives everything back, and the update after it must show the earlier figures.
        foundation::NetworkBufferShare socketBytes;
        socketBytes.set(10 * 1024);
        foundation::NetworkBufferShare messageBytes(foundation::NetworkBufferKind::Message);
        messageBytes.set(2 * 1024);
        StreamMemoryShare stream(player->streamMemory());
        // 4095 bytes, which count as 3 KB and not as 4.
        stream.set(3 * 1024 + 1023);
        StreamMemoryShare otherStream(worker->streamMemory());
        otherStream.set(8 * 1024);
        side.update();
        values = writtenValues();
        EXPECT_EQ(values[".mem.network.shared"], sharedKB());
        // 12 is the 10 KB of the socket share plus the 2 KB of the message share. The check is a
        // lower bound, since other buffers of the process may have grown meanwhile.
        EXPECT_GE(values[".mem.network.shared"], idleShared + 12);
        // A stream's kilobytes drop the fraction.
        EXPECT_EQ(values[".mem.network"], sharedKB() + 3);
        EXPECT_EQ(values[".mem.otherinstances"], othersBefore + 8);
    }
    side.update();
    values = writtenValues();
    EXPECT_EQ(values[".mem.network.shared"], sharedKB());
    EXPECT_EQ(values[".mem.network"], sharedKB());
    EXPECT_EQ(values[".mem.otherinstances"], othersBefore);
    destroyCTPlayer(worker);
}

// ".mem.bitmap" and its categories come from the player's bitmap memory: a script BitmapData's
// pixels (".mem.bitmap.data", until disposed), the items of the player's bitmap cache (a cached
// surface) and of a display's cache joined to the player with what it held already (a filter's
// surface), each taken out as it goes. A worker's bitmaps count in ".mem.otherinstances".
TEST_F(PlayerTelemetrySessionTest, BitmapMemoryFromBitmapDataAndTheCaches)
{
    using glimt::bitmap::CanvasAccountingItem;
    PlayerTelemetrySession& side = makeSide();
    pondrak::embed::Report failure;
    PlayerAvmCore* core = PlayerAvmCore::create(*player, false, failure);
    ASSERT_NE(core, nullptr) << failure.message;
    CorePlayer* worker = createCTPlayer(owner.globals, nullptr, player, platform);
    ASSERT_NE(worker, nullptr);
    side.update();
    // A metric still 0 was never written.
    auto valueIn = [](const std::map<std::string, double>& values, const char* name) {
        auto found = values.find(name);
        return found == values.end() ? 0.0 : found->second;
    };
    std::map<std::string, double> before = writtenValues();
    // Growth is measured from the figures in "before", not from the previous call, so the expected
    // values below add up over the test. The update comes first because metrics are only worked
    // out there.
    auto grown = [&](const char* name) {
        side.update();
        return valueIn(writtenValues(), name) - valueIn(before, name);
    };

    // Roots the BitmapData so that no collection can free it and its pixels before the test
    // disposes it.
    grumel::GCRootedMember<pondrak::ScriptObject> kept(core->gc());
    pondrak::embed::Report made = core->runNative([&] {
        // The first atom is the receiver and is not counted, so the 2 arguments are the width and
        // the height.
        pondrak::Atom argv[] = { pondrak::nullObjectAtom, core->intToAtom(256), core->intToAtom(128) };
        kept = api::display::objectOfAtom(core->events().apiClass(api::display::ApiClass::BitmapData)->construct(2, argv));
    });
    ASSERT_TRUE(made.completed()) << made.message;
    // 256 x 128 pixels of 4 bytes are 131,072 bytes, that is 128 KB, counted in category 3.
    EXPECT_EQ(player->bitmapMemory()[3], 256u * 128 * 4);
    EXPECT_EQ(grown(".mem.bitmap.data"), 128);
    EXPECT_EQ(grown(".mem.bitmap"), 128);
    {
        // Declared before the items that refer to it, so it is destroyed after them.
        glimt::bitmap::BitmapCache displayCache;
        CanvasAccountingItem filtered(&displayCache, 5, 16 * 1024);
        filtered.addToCache();
        CanvasAccountingItem cached(&player->bitmapCache(), 12, 8 * 1024);
        cached.addToCache();
        // The display's cache is not joined to the player yet, so the 16 KB it holds are missing
        // from the player's figures.
        EXPECT_EQ(grown(".mem.bitmap.filter"), 0);
        // Joining hands over what the cache already holds, not just what is added later: the
        // filter metric goes from 0 to 16.
        displayCache.setMemoryCounts(player->bitmapMemoryCounts());
        EXPECT_EQ(grown(".mem.bitmap.cache"), 8);
        EXPECT_EQ(grown(".mem.bitmap.filter"), 16);
        EXPECT_EQ(grown(".mem.bitmap"), 128 + 8 + 16);

        // The worker's 32 KB must not show up in this player's bitmap metrics; they belong to the
        // other instances.
        CanvasAccountingItem workerBitmap(&worker->bitmapCache(), 1, 32 * 1024);
        workerBitmap.addToCache();
        EXPECT_EQ(grown(".mem.otherinstances"), 32);
    }
    // The items were destroyed with the scope and took their bytes out of the counts. The
    // BitmapData's 128 KB are still there.
    EXPECT_EQ(grown(".mem.bitmap.cache"), 0);
    EXPECT_EQ(grown(".mem.bitmap.filter"), 0);
    EXPECT_EQ(grown(".mem.otherinstances"), 0);
    // The object is still rooted here, so it is dispose itself that gives the pixels back, not a
    // collection.
    pondrak::embed::Report disposed = core->runNative([&] { static_cast<api::display::BitmapDataObject*>(kept.get())->dispose(); });
    ASSERT_TRUE(disposed.completed()) << disposed.message;
    EXPECT_EQ(player->bitmapMemory()[3], 0u);
    EXPECT_EQ(grown(".mem.bitmap.data"), 0);
    EXPECT_EQ(grown(".mem.bitmap"), 0);
    destroyCTPlayer(worker);
}

TEST_F(PlayerTelemetrySessionTest, CpuLoadAtMostEveryHundredMilliseconds)
{
    telemetry::TelemetrySettings settings;
    settings.cpuCapture = true;
    PlayerTelemetrySession& side = makeSide(settings);
    metrics();
    // Each count also consumes the records, so the second check sees only what was written after
    // the first.
    auto cpuLines = [&] {
        std::vector<std::string> lines = metrics();
        return std::count(lines.begin(), lines.end(), ".player.cpu");
    };
    // The two steps make exactly 100,000 microseconds, which is not enough for a processor record.
    // The 2 microseconds added later pass the limit, and the update 1000 microseconds after that
    // is too early for another one.
    clock.microseconds += 50000;
    side.update();
    clock.microseconds += 50000;
    side.update();
    EXPECT_EQ(cpuLines(), 0);
    // Work the processor so that the load differs from the last value written.
    auto busyUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(3);
    while (std::chrono::steady_clock::now() < busyUntil) { }
    clock.microseconds += 2;
    side.update();
    clock.microseconds += 1000;
    side.update();
    EXPECT_EQ(cpuLines(), 1);
}

TEST_F(PlayerTelemetrySessionTest, CommandsAddressedToThePlayer)
{
    makeSide();
    metrics();
    ProfilerSide profiler;
    // Cleared first, so that a set flag afterwards can only come from the command.
    player->gc()->policy().fullCollectionRequested = false;
    transport.receive(profiler.requestBytes(".player.gc", {}, Amf3Value::integer(1)));
    transport.receive(profiler.requestBytes(".snapshot.get", {}, Amf3Value::integer(2)));
    transport.receive(profiler.requestBytes(".displayList.get", {}, Amf3Value::integer(3)));
    // Received requests wait until this call; transport.receive alone does not carry them out.
    session->processCommands();
    EXPECT_TRUE(player->gc()->policy().fullCollectionRequested);
    session->flush();
    std::vector<int32_t> refused;
    for (const Amf3Value& record : reader.read(transport.sent)) {
        if (telemetry::testing::classOf(record) != ".response")
            continue;
        const Amf3Value* error = telemetry::testing::memberOf(record, "error");
        // Every response must carry an error, and the ids collected are 2 and 3 only. So the
        // collection request with id 1 gets no response at all, while the two methods the player
        // does not offer are refused by id.
        ASSERT_NE(error, nullptr);
        const Amf3Value* message = telemetry::testing::memberOf(*error, "message");
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->asText(), "Invalid method");
        refused.push_back(telemetry::testing::memberOf(record, "id")->asInt());
    }
    EXPECT_EQ(refused, (std::vector<int32_t> { 2, 3 }));
}

// A package function of the test scripts called in a script entry: what it returns as text.
std::string runScript(PlayerAvmCore* core, PlayerTestScripts& scripts, const char* name)
{
    // Copied out while the native call is still running, since the script string belongs to the
    // collector and its UTF-8 form lives only in that block. The text stays empty when the
    // function returns null or throws; a throw also fails the test.
    std::string text;
    pondrak::embed::Report report = core->runNative([&] {
        pondrak::Atom receiver[1] = { pondrak::undefinedAtom };
        pondrak::Atom result = core->toplevel()->callScriptFunction(scripts.function(core, name), 0, receiver);
        if (pondrak::String* string = core->atomToStringOrNull(result)) {
            pondrak::StackUTF8String utf8(string);
            text.assign(utf8.c_str(), size_t(utf8.length()));
        }
    });
    EXPECT_TRUE(report.completed()) << name << ": " << report.message;
    return text;
}

// The answers of the requests by id: "result <type>" or "error <code> <message>".
std::map<int32_t, std::string> answersOf(const std::vector<Amf3Value>& records)
{
    std::map<int32_t, std::string> answers;
    for (const Amf3Value& record : records) {
        if (telemetry::testing::classOf(record) != ".response")
            continue;
        int32_t id = telemetry::testing::memberOf(record, "id")->asInt();
        const Amf3Value* error = telemetry::testing::memberOf(record, "error");
        // Both a missing error and a null one mean success. Only the type of the result is kept,
        // so a returned array becomes "result " followed by the AMF3 array marker.
        if (error && error->type() != telemetry::kAmf3Null) {
            answers[id] = "error " + std::to_string(telemetry::testing::memberOf(*error, "code")->asInt()) + " "
                + telemetry::testing::memberOf(*error, "message")->asText();
        } else {
            answers[id] = "result " + std::to_string(telemetry::testing::memberOf(record, "result")->type());
        }
    }
    return answers;
}

TEST_F(PlayerTelemetrySessionTest, ScriptsSendMetricsAndAnswerCommands)
{
    PlayerTelemetrySession& side = makeSide();
    player->setTelemetry(&side);
    pondrak::embed::Report failure;
    PlayerAvmCore* core = PlayerAvmCore::create(*player, false, failure);
    ASSERT_NE(core, nullptr) << failure.message;
    PlayerTestScripts scripts;
    scripts.load(core);
    // The registering code acts for the root movie.
    movie::PlayerContext context {};
    // The context is zeroed above and only the player and the core are filled in. The movie keeps
    // working with this local, so the movie has to leave the player's timelines before the test
    // returns.
    context.player = player;
    context.bytecode = core;
    movie::ScriptPlayer movie(&context);
    movie.setRoot(true);
    player->addTimeline(&movie);
    metrics();

    // Before the movie starts detailed metrics nothing is sent and no name is refused; commands
    // are refused whatever handler there is.
    EXPECT_EQ(runScript(core, scripts, "sendDottedMetric"), "no error");
    EXPECT_EQ(runScript(core, scripts, "sendTelemetryMetrics"), "false");
    // Four registrations, of which the second is refused. The others are kept although detailed
    // metrics are off, and they take effect once those start.
    EXPECT_EQ(runScript(core, scripts, "registerTelemetryHandlers"), "true,false,true,true");
    EXPECT_TRUE(metrics().empty());
    ProfilerSide profiler;
    auto pump = [&](std::vector<std::pair<std::string, int32_t>> requests) {
        // Every request carries the same two arguments, 5 and "x"; just the method and the id
        // differ.
        for (const auto& [method, id] : requests)
            transport.receive(profiler.requestBytes(method, { Amf3Value::integer(5), Amf3Value::text("x") }, Amf3Value::integer(id)));
        // Handlers are script functions, so the commands are processed inside a native entry of
        // the core.
        EXPECT_TRUE(core->runNative([&] { session->processCommands(); }).completed());
        session->flush();
        std::map<int32_t, std::string> answers = answersOf(reader.read(transport.sent));
        transport.sent.clear();
        return answers;
    };
    // The handler for "echo" is registered by now, but before detailed metrics start the answer is
    // the same as for an unknown method.
    EXPECT_EQ(pump({ { "echo", 1 } }), (std::map<int32_t, std::string> { { 1, "error -2 Invalid method" } }));

    side.startDetailedMetrics(nullptr);
    metrics();
    // A span from the marker 0 lasts as long as the session has run.
    clock.microseconds += 1000;
    EXPECT_EQ(runScript(core, scripts, "sendTelemetryMetrics"), "false");
    std::vector<std::string> lines = metrics();
    EXPECT_TRUE(contains(lines, ".tlm.custom.metric.time"));
    EXPECT_TRUE(contains(lines, "custom"));
    EXPECT_TRUE(contains(lines, "customSpan"));
    EXPECT_TRUE(contains(lines, ".sampler.calldepth"));
    // The same call gave "no error" before detailed metrics started. Names are only checked once
    // metrics are really sent, and then this one is refused with 2004.
    EXPECT_EQ(runScript(core, scripts, "sendDottedMetric"), "2004");

    std::string arrayResult = "result " + std::to_string(telemetry::kAmf3Array);
    // Covers the four outcomes: a returned value, an error thrown with its own id and message (77,
    // "bad"), something thrown that yields no such details (-1), and a name without a handler
    // (-2).
    EXPECT_EQ(pump({ { "echo", 1 }, { "fail", 2 }, { "throwText", 3 }, { "nothing", 4 } }),
        (std::map<int32_t, std::string> {
            { 1, arrayResult }, { 2, "error 77 bad" }, { 3, "error -1 Unknown error" }, { 4, "error -2 Invalid method" } }));

    // An unregistered name is answered as one without a handler.
    EXPECT_EQ(runScript(core, scripts, "unregisterTelemetryEcho"), "true");
    EXPECT_EQ(pump({ { "echo", 5 } }), (std::map<int32_t, std::string> { { 5, "error -2 Invalid method" } }));
    // The movie and the side are both about to be destroyed, so the player has to let go of them
    // here.
    player->removeTimeline(&movie);
    player->setTelemetry(nullptr);
}

// A core made for a player whose settings allow allocation traces traces once detailed metrics
// start: the object a script method makes arrives with its class, its stack and the method's name.
TEST_F(PlayerTelemetrySessionTest, ScriptObjectsAreTracedWithTheirStacks)
{
    telemetry::TelemetrySettings settings;
    settings.scriptObjectAllocationTraces = true;
    PlayerTelemetrySession& side = makeSide(settings);
    // Must come before the core is created, because the core looks at the player's telemetry
    // settings to decide whether it can trace.
    player->setTelemetry(&side);
    pondrak::embed::Report failure;
    PlayerAvmCore* core = PlayerAvmCore::create(*player, false, failure);
    ASSERT_NE(core, nullptr) << failure.message;
    PlayerTestScripts scripts;
    scripts.load(core);
    side.startDetailedMetrics(nullptr);
    metrics();
    EXPECT_EQ(runScript(core, scripts, "sendTelemetryMetrics"), "false");
    // The traces are read only after an update and a flush; the script call by itself does not
    // promise that they have been sent.
    side.update();
    session->flush();
    bool objectFromTheMethod = false;
    std::string methodNames;
    for (const Amf3Value& record : reader.read(transport.sent)) {
        const Amf3Value* name = telemetry::testing::memberOf(record, "name");
        const Amf3Value* value = telemetry::testing::memberOf(record, "value");
        if (!name || !value)
            continue;
        // Method names arrive as raw bytes and may be spread over several records, so they are
        // joined before the search.
        if (name->asText() == ".sampler.methodNameMap") {
            auto* bytes = static_cast<telemetry::Amf3ByteArray*>(value->asObject());
            methodNames.append(reinterpret_cast<const char*>(bytes->data()), bytes->length());
        }
        if (name->asText() != ".memory.newObject")
            continue;
        const Amf3Value* type = telemetry::testing::memberOf(*value, "type");
        const Amf3Value* stack = telemetry::testing::memberOf(*value, "stackid");
        // One plain object with a stack id above 0 is enough. Other objects are traced as well, so
        // the test does not count them.
        if (type->asText() == "[object Object]" && stack->asInt() > 0)
            objectFromTheMethod = true;
    }
    transport.sent.clear();
    EXPECT_TRUE(objectFromTheMethod);
    EXPECT_NE(methodNames.find("sendTelemetryMetrics"), std::string::npos) << methodNames;

    // The core goes: the tracer leaves the collector and the telemetry.
    PlayerAvmCore::destroy(core);
    EXPECT_EQ(player->gc()->allocationSampler(), nullptr);
    // Run once more without a core: an update must not reach for the tracer that has gone.
    side.update();
    player->setTelemetry(nullptr);
}

TEST(TelemetryRegions, BoundsInPixelsOfTheSurface)
{
    using Bounds = std::array<int32_t, 4>;
    // Bounds are xmin, xmax, ymin, ymax. The offset is added before dividing by the scale: (0 +
    // 120) / 20 = 6 and (400 + 120) / 20 = 26. Division cuts toward zero, so -30 gives -1 and -19
    // gives 0. A scale of 0 gives all zeros instead of a division by zero.
    const struct {
        Bounds bounds;
        int32_t dx, dy, scale;
        Bounds expected;
    } cases[] = {
        { { 0, 400, 20, 60 }, 0, 0, 20, { 0, 20, 1, 3 } },
        { { 0, 400, 20, 60 }, 120, 40, 20, { 6, 26, 3, 5 } },
        { { -30, 39, -19, 19 }, 0, 0, 20, { -1, 1, 0, 0 } },
        { { 0, 400, 20, 60 }, 0, 0, 0, { 0, 0, 0, 0 } },
    };
    for (const auto& test : cases)
        EXPECT_EQ(regionPixels(test.bounds, test.dx, test.dy, test.scale), test.expected);
}

TEST_F(PlayerTelemetrySessionTest, RegionSpansOfNestedSurfacesAndEmptyUpdates)
{
    PlayerTelemetrySession& side = makeSide();
    metrics();
    auto regions = [&] {
        session->flush();
        std::vector<std::string> found;
        for (const Amf3Value& record : reader.read(transport.sent)) {
            const Amf3Value* value = telemetry::testing::memberOf(record, "value");
            // Keeps only records whose value is a region; other spans and metrics in the same
            // bytes are passed over.
            if (!value || telemetry::testing::classOf(*value) != ".region")
                continue;
            std::string line = telemetry::testing::memberOf(record, "name")->asText();
            for (const char* member : { "xmin", "xmax", "ymin", "ymax" })
                line += " " + std::to_string(telemetry::testing::memberOf(*value, member)->asInt());
            const Amf3Value* name = telemetry::testing::memberOf(*value, "name");
            line += " " + (name->type() == telemetry::kAmf3String ? name->asText() : std::string("null"));
            line += telemetry::testing::memberOf(*value, "modified")->type() == telemetry::kAmf3True ? " modified" : "";
            found.push_back(line);
        }
        transport.sent.clear();
        return found;
    };
    std::string clip = "clip";
    const std::array<int32_t, 4> bounds { 0, 400, 20, 60 };
    // Minimum above maximum on both axes, the form of a region to which nothing was added.
    const std::array<int32_t, 4> empty { 0x7ffffff, -0x7ffffff, 0x7ffffff, -0x7ffffff };
    side.pushSurfaceOffset(100, 0);
    // Offsets add up over nested surfaces: 100 + 20 and 0 + 40 give 120 and 40, so the first span
    // reads 6 26 3 5. After the pop only 100 and 0 are left and the second reads 5 25 1 3.
    side.pushSurfaceOffset(20, 40);
    side.writeRegionSpan(".rend.update.surface", 10, bounds, 20, &clip, nullptr, true);
    side.popSurfaceOffset();
    side.writeRegionSpan(".rend.update.surface", 20, bounds, 20, nullptr, nullptr, false);
    // One offset is still pushed here. Ending the report clears it, which is why the next span
    // reads 0 20 1 3 without any shift.
    side.endRegionReport();
    side.writeRegionSpan(".rend.update.object.text", 30, bounds, 20, nullptr, nullptr, false);
    EXPECT_EQ(regions(), (std::vector<std::string> { ".rend.update.surface 6 26 3 5 clip modified", ".rend.update.surface 5 25 1 3 null",
                             ".rend.update.object.text 0 20 1 3 null" }));

    // An empty update inside a span that already wrote a region is written as zeros; without an
    // earlier region nothing is.
    side.writeRegionSpan(".rend.update.object.clipbracket", 30, empty, 20, nullptr, nullptr, false);
    side.writeRegionSpan(".rend.update.object.clipbracket", 40, empty, 20, nullptr, nullptr, false);
    EXPECT_EQ(regions(), (std::vector<std::string> { ".rend.update.object.clipbracket 0 0 0 0 null" }));

    // Ids start at 1 and rise by one with each call, so the first BitmapData does not get 0.
    EXPECT_EQ(side.nextBitmapDataId(), 1);
    EXPECT_EQ(side.nextBitmapDataId(), 2);
}

// profiler_peer.py (beside the telemetry tests) as the profiler of a player that found
// "telemetry.cfg" in its configuration folder.
TEST(PlayerTelemetryConfigured, APlayerStreamsToTheProfilerItsFileNames)
{
    std::string peerScript = std::string(GLIMT_PLAYER_TEST_DIR) + "/../../debug/telemetry/tests/profiler_peer.py";
    FILE* peer = popen(telemetry::testing::pythonCommand(peerScript + " gc").c_str(), "r");
    ASSERT_NE(peer, nullptr);
    char line[8192];
    // The peer's first line is its port. Waiting for it also makes sure the peer is running before
    // the player is created. Text that is not a number becomes 0 in atoi and stops the test below.
    ASSERT_NE(fgets(line, sizeof line, peer), nullptr);
    int port = atoi(line);
    ASSERT_GT(port, 0);

    Sandbox sandbox;
    std::string folder = sandbox.root() + "/config";
    std::filesystem::create_directories(folder);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the player looks for it.
    std::ofstream(folder + "/telemetry.cfg") << "TelemetryAddress=127.0.0.1:" << port << "\nCPUCapture=true\n";
    setPlayerTelemetryConfigFolder(folder);
    {
        GlobalsOwner owner;
        TestPlatform platform;
        CorePlayer* player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
        ASSERT_NE(player, nullptr);
        PlayerTelemetryConnection* connection = player->telemetryConnection();
        ASSERT_NE(connection, nullptr);
        // The player uses the side owned by its connection, so nothing has to be attached with
        // setTelemetry here.
        EXPECT_EQ(player->telemetry(), connection->player.get());
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The requested collection may already have run when the tick ends.
        grumel::GC* gc = player->gc();
        // The flag is cleared before the count is taken. Either a newly set flag or a higher count
        // then shows that the peer's request arrived, even if a tick both received it and ran the
        // collection.
        gc->policy().fullCollectionRequested = false;
        uint32_t collections = gc->collectionCount();
        auto collectionAsked = [&] { return gc->policy().fullCollectionRequested || gc->collectionCount() > collections; };
        // The request arrives over a real connection at an unknown moment, so the player is ticked
        // until it shows, for 10 seconds at most. A timeout fails the check after the loop instead
        // of hanging.
        while (!collectionAsked() && std::chrono::steady_clock::now() < deadline) {
            player->doPlay(false);
            connection->session->flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(collectionAsked());
        // Time for the snapshot's answer to go out, then the closing marker.
        for (int i = 0; i < 20; ++i) {
            player->doPlay(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The marker must be the last record. Flushing the session moves it to the transport, and
        // flushing the transport sends it out, so both are needed in this order before the player
        // goes.
        player->telemetry()->writeMarker(".after");
        connection->session->flush();
        connection->transport->flush();
        destroyCTPlayer(player);
    }
    setPlayerTelemetryConfigFolder("");
    std::vector<std::string> lines;
    // Reads until the peer closes its output. The player is destroyed by then, so the peer is not
    // left waiting for more data from it.
    while (fgets(line, sizeof line, peer))
        lines.push_back(line);
    // pclose waits for the peer and returns its exit status, so a failure inside the script fails
    // this test too.
    EXPECT_EQ(pclose(peer), 0);
    auto saw = [&](const std::string& fragment) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& text) { return text.find(fragment) != std::string::npos; });
    };
    EXPECT_TRUE(saw("\"name\":\".player.version\"")) << lines.size();
    EXPECT_TRUE(saw("\"name\":\".mem.total\""));
    EXPECT_TRUE(saw("\"name\":\".tlm.category.start\",\"value\":\"cpu\"") || saw("\"value\":\"cpu\""));
    // The peer's snapshot request is one the player refuses, and this text shows that the refusal
    // got back to it.
    EXPECT_TRUE(saw("Invalid method"));
    EXPECT_TRUE(saw("done"));
}

} // namespace
} // namespace player::testing
