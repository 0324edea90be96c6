/*
 * Checks the bitmap size limits, the bounded thread list, the shared gradient ramps and the
 * routing of warnings, then which natives a worker's player refuses. The first four tests need no
 * player: a counting thread, a ramp builder and a recording host take the calls and are inspected
 * afterwards. The last test creates two players, the second with the first as its parent, and
 * compares the reports of the same natives run on each.
 */
#include "player/core/PlayerResources.h"

#include <gtest/gtest.h>

#include <map>

namespace player {
namespace {

TEST(PlayerResources, BitmapSizeLimitsByContentVersion)
{
    struct Case {
        int version;
        int64_t width;
        int64_t height;
        bool allowed;
    };
    // The area is limited as well as each side: 8191 x 2048 is 16,775,168 pixels and passes at
    // version 10, while 4096 x 4096 is 16,777,216 and fails at 11. Version 13 accepts that size,
    // but not 65536 x 8192, which is 536,870,912 pixels. A negative side is refused.
    static const Case cases[] = {
        { 9, 2880, 2880, true },
        { 9, 2881, 1, false },
        { 10, 8191, 2048, true },
        { 11, 4096, 4096, false },
        { 11, 8192, 1, false },
        { 13, 4096, 4096, true },
        { 13, 107374182, 1, true },
        { 13, 107374183, 1, false },
        { 13, 65536, 8192, false },
        { 13, -1, 10, false },
        { 9, 10, -1, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(isBitmapSizeAllowed(c.version, c.width, c.height), c.allowed)
            << c.version << " " << c.width << "x" << c.height;
    EXPECT_EQ(maxBitmapWidth(9), 2880);
    EXPECT_EQ(maxBitmapHeight(12), 8192);
    EXPECT_EQ(maxBitmapWidth(13), 107374182);
}

class CountingThread : public ListedThread {
public:
    explicit CountingThread(uint64_t id)
        : m_id(id)
    {
    }
    uint64_t threadId() const override { return m_id; }
    void markForSuspend() override { ++suspends; }
    void resume() override { ++resumes; }
    int suspends { 0 };
    int resumes { 0 };

private:
    uint64_t m_id;
};

TEST(PlayerResources, ThreadListHoldsThirtyTwoThreads)
{
    // The list is given plain pointers, so this vector owns the threads. It is declared first and
    // therefore destroyed after the list.
    std::vector<std::unique_ptr<CountingThread>> threads;
    ThreadList list;
    // Ids are the index plus one. The 33rd add finds the list full and is dropped without an
    // error, so id 33 is not in it.
    for (uint64_t id = 1; id <= 33; ++id) {
        threads.push_back(std::make_unique<CountingThread>(id));
        list.add(threads.back().get());
    }
    EXPECT_EQ(list.count(), 32u);
    EXPECT_TRUE(list.containsThread(32));
    EXPECT_FALSE(list.containsThread(33));
    list.remove(threads[0].get());
    // This thread never got into the list, so removing it changes nothing: the count goes from 32
    // to 31, not 30.
    list.remove(threads[32].get());
    EXPECT_EQ(list.count(), 31u);
    EXPECT_FALSE(list.containsThread(1));
    list.markAllForSuspend();
    list.resumeAll();
    EXPECT_EQ(threads[0]->suspends, 0);
    EXPECT_EQ(threads[1]->suspends, 1);
    EXPECT_EQ(threads[31]->resumes, 1);
    EXPECT_EQ(threads[32]->resumes, 0);
}

TEST(PlayerResources, GradientRampsAreSharedByKey)
{
    int built = 0;
    // The builder runs only when no ramp fits the key, so three acquires with two distinct keys
    // leave the count at 2.
    GradientRampCache cache([&built](const GradientKey& key, std::array<uint32_t, 256>& colors) {
        ++built;
        colors.fill(key.stops.front().color);
    });
    GradientKey key { { { 0, 0xFF0000FF }, { 255, 0xFFFF0000 } }, 0x10 };
    GradientKey sameLowBits = key;
    // 0x10 and 0x20 differ only above the two lowest bits, and such keys share one ramp.
    sameLowBits.spreadAndInterpolation = 0x20;
    GradientKey otherRatio = key;
    otherRatio.stops[1].ratio = 128;
    GradientRamp* first = cache.acquire(key);
    GradientRamp* second = cache.acquire(sameLowBits);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->referenceCount, 2);
    EXPECT_EQ(first->colors[17], 0xFF0000FFu);
    GradientRamp* third = cache.acquire(otherRatio);
    EXPECT_NE(third, first);
    EXPECT_EQ(built, 2);
    // first and second are the same ramp with two references, so it takes both releases to drop
    // it. Neither pointer may be used after the second one.
    cache.release(first);
    cache.release(second);
    EXPECT_EQ(cache.size(), 1u);
    cache.release(third);
    EXPECT_EQ(cache.size(), 0u);
    // In 32 bits 0x10 << 30 is 0, so only the two lowest bits of that field could count. The rest
    // is 0x08000000 for two stops, combined with 0x00FF00FF from the colors, which gives
    // 0x08FF00FF.
    EXPECT_EQ(key.hash(), ((2u << 26) + (0x10u << 30)) | ((0xFF0000FFu ^ 0xFFFF0000u) & 0x3FFFFFFFu));
}

class RecordingWarnings : public WarningHost {
public:
    bool debuggerConnected() const override { return debugger; }
    bool warningsEnabled() const override { return enabled; }
    std::string localizedString(int32_t id) const override
    {
        auto found = texts.find(id);
        return found == texts.end() ? std::string() : found->second;
    }
    void writeStandardError(const std::string& line) override { out.push_back("stderr " + line); }
    void appendPolicyFileLog(const std::string& line) override { out.push_back("policy " + line); }
    void debuggerTrace(const std::string& line) override { out.push_back("debugger " + line); }

    bool debugger { false };
    bool enabled { false };
    std::map<int32_t, std::string> texts { { 57, "Info: " }, { 58, "Warning: " }, { 59, "Error: " },
        { 100, "%s failed at %d%%" } };
    std::vector<std::string> out;
};

TEST(PlayerResources, WarningsGoWhereTheirKindAndSwitchesSay)
{
    RecordingWarnings host;
    reportWarning(host, 2, 100, false, { "load", "50" });
    EXPECT_TRUE(host.out.empty());
    host.enabled = true;
    reportWarning(host, 2, 100, false, { "load", "50" });
    reportWarning(host, 1, 100, false, { "load", "50" });
    reportWarning(host, 0, 100, false, { "load", "50" });
    // Only one argument is given for a text with two places: the number comes out as nothing and
    // "%%" as "%", hence "policy failed at %".
    reportWarning(host, 0, 100, true, { "policy" });
    host.debugger = true;
    host.enabled = false;
    reportWarning(host, 3, 100, false, { "x", "1" });
    // No text has the id 101, so the host returns an empty string and no line is written, not even
    // the prefix.
    reportWarning(host, 3, 101, false, {});
    EXPECT_EQ(host.out,
        (std::vector<std::string> { "stderr Warning: load failed at 50%\n", "policy Info: policy failed at %\n",
            "debugger Error: x failed at 1%\n" }));
}

} // namespace
} // namespace player

#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerToplevel.h"
#include "player/tests/PlayerTestSupport.h"
#include "vm/library/ScriptFields.h"

namespace player::testing {
namespace {

// A worker's player refuses main-player natives with IllegalOperationError 3731; the main
// player runs them.
TEST(PlayerResources, WorkersRefuseMainPlayerOperations)
{
    Sandbox sandbox;
    GlobalsOwner owner;
    TestPlatform platform;
    CorePlayer* main = createCTPlayer(owner.globals, nullptr, nullptr, platform);
    ASSERT_NE(main, nullptr);
    pondrak::embed::Report failure;
    PlayerAvmCore* mainCore = PlayerAvmCore::create(*main, true, failure);
    ASSERT_NE(mainCore, nullptr) << failure.message;
    EXPECT_TRUE(mainCore->runNative([&] { throwIfWorker(*mainCore); }).completed());

    CorePlayer* worker = createCTPlayer(owner.globals, nullptr, main, platform);
    ASSERT_NE(worker, nullptr);
    PlayerAvmCore* workerCore = PlayerAvmCore::create(*worker, true, failure);
    ASSERT_NE(workerCore, nullptr) << failure.message;
    pondrak::embed::Report refused = workerCore->runNative([&] { throwIfWorker(*workerCore); });
    EXPECT_FALSE(refused.completed());
    EXPECT_EQ(refused.errorNumber, 3731);
    EXPECT_NE(refused.message.find("IllegalOperationError"), std::string::npos) << refused.message;
    // Print jobs are the main player's.
    auto newPrintJob = [](PlayerAvmCore* core) {
        // Lookup and construction both run inside runNative, so an error thrown by either comes
        // back in the report. argv[0] is the receiver and is not counted in the 0 arguments.
        return core->runNative([core] {
            pondrak::Atom cls = PlayerToplevel(*core).getDefinition(
                core->systemDomainEnv(), core->internStringLatin1("glimt.printing.PrintJob"), 1065);
            pondrak::Atom argv[] = { cls };
            pondrak::objectOf(cls)->construct(0, argv);
        });
    };
    EXPECT_TRUE(newPrintJob(mainCore).completed());
    EXPECT_EQ(newPrintJob(workerCore).errorNumber, 3731);
    // The worker was created with main as its parent, so it goes first.
    destroyCTPlayer(worker);
    destroyCTPlayer(main);
}

} // namespace
} // namespace player::testing
