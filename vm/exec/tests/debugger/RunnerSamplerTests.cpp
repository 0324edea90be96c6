// The sampler as the runner's -samples drives it: attached to the engine's core when the core
// is made, sampling allocations from the first one, and summarised after the run; and the
// interval timer that flags the samples.

#include "abc/runnerlib.h"
#include "abc/vmexec_sampled.h"
#include "vm/core/AvmCore.h"
#include "vm/core/MethodInfo.h"
#include "vm/embed/Embedding.h"
#include "vm/exec/debugger/SampleSummary.h"
#include "vm/exec/debugger/Sampler.h"
#include "vm/exec/execution/ExecutionManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <time.h>

using namespace pondrak;

namespace {

// The sampler the core hook makes, as the runner makes it; one test at a time.
Sampler* s_sampler;
size_t s_bufferSize;

void attachSampler(AvmCore* core)
{
    s_sampler = new Sampler(core);
    s_sampler->setBufferSize(s_bufferSize);
    s_sampler->setSampleAllocations(true);
    s_sampler->startSampling();
}

const char* const kProgramPackage = "glimt.programs";

class RunnerSampler : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_bufferSize = size_t(32) << 20;
        ExecutionManager::setCoreHook(&attachSampler);
    }
    void TearDown() override
    {
        engine.reset();
        ExecutionManager::setCoreHook(nullptr);
        delete s_sampler;
        s_sampler = nullptr;
    }

    // Loads the sampled program beside the runner's library and runs its entry script.
    void start()
    {
        embed::Report report;
        embed::EngineOptions options;
        options.scriptTimeLimitMillis = 0;
        engine = embed::Engine::create(options, { GLIMT_LIBRARY_BLOCK(runnerlib) }, report);
        ASSERT_TRUE(engine) << report.message;
        ASSERT_TRUE(s_sampler);
        const CompiledAbcDescriptor& block = vmexec_sampled::descriptor;
        ASSERT_TRUE(engine->load(block.abcData, block.abcLength, program).completed());
        ASSERT_TRUE(engine->runEntryScript(program).completed());
    }

    void call(const char* function)
    {
        embed::Report report = engine->callFunction(program, kProgramPackage, function);
        ASSERT_TRUE(report.completed()) << function << ": " << report.message << report.stackTrace;
        EXPECT_EQ(report.result, "1");
    }

    std::unique_ptr<embed::Engine> engine;
    embed::ProgramId program { 0 };
};

const SampleSummary::Function* findFunction(const SampleSummary& summary, const std::string& name)
{
    for (const SampleSummary::Function& function : summary.functions) {
        if (function.name == name || function.name.ends_with("::" + name))
            return &function;
    }
    return nullptr;
}

// Seconds of the calling thread's processor time.
double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Stack samples by their innermost function (its name's end after "::"), leaving out the
// samples of a burst past its second: one safe point writes a sample for each millisecond
// since the last one, stamped exactly 1 ms apart, and a burst longer than two is time the
// thread did not run (the machine gave the processor to other work), which it would charge to
// whichever function was running then.
std::map<std::string, uint32_t> runningSamples(const Sampler& sampler)
{
    std::map<std::string, uint32_t> counts;
    int32_t count = 0;
    const uint8_t* cursor = sampler.getSamples(count);
    std::string previous;
    uint64_t previousTime = 0;
    int32_t burst = 0;
    for (int32_t i = 0; i < count && cursor; ++i) {
        Sampler::Sample sample;
        sampler.readSample(cursor, sample);
        if (sample.kind != Sampler::kStackSample || sample.depth == 0)
            continue;
        Sampler::Frame leaf = sample.frame(0);
        if (uintptr_t(leaf.method) <= 1)
            continue;
        std::string name = sampledMethodName(leaf.method);
        name = name.substr(name.rfind("::") == std::string::npos ? 0 : name.rfind("::") + 2);
        burst = name == previous && sample.time - previousTime == 1000 ? burst + 1 : 1;
        previous = name;
        previousTime = sample.time;
        if (burst <= 2)
            ++counts[name];
    }
    return counts;
}

TEST_F(RunnerSampler, SamplesNameTheHotFunctionsInProportion)
{
    start();
    // A run that the machine held up for much of its time says little: the share is checked
    // on one that had the processor for at least three quarters of it, and whose timer thread
    // ran often enough for 40 samples of the two functions.
    bool undisturbed = false;
    std::map<std::string, uint32_t> running;
    double processorShare = 0;
    for (int attempt = 0; attempt < 4 && !undisturbed; ++attempt) {
        s_sampler->clearSamples();
        auto wallStart = std::chrono::steady_clock::now();
        double processorStart = threadSeconds();
        call("main");
        std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallStart;
        running = runningSamples(*s_sampler);
        processorShare = (threadSeconds() - processorStart) / wall.count();
        undisturbed = processorShare >= 0.75 && running["hot"] + running["warm"] >= 40;
    }
    if (!undisturbed) {
        GTEST_SKIP() << "the machine is too busy: the last run had the processor " << processorShare * 100
                     << "% of its time and " << running["hot"] + running["warm"] << " samples";
    }
    SampleSummary summary = SampleSummary::of(*s_sampler);
    const SampleSummary::Function* hot = findFunction(summary, "hot");
    const SampleSummary::Function* warm = findFunction(summary, "warm");
    ASSERT_TRUE(hot && warm) << summary.format(20);
    // hot spins three times as long as warm: 75% of their samples. A sample lands on whichever
    // function runs when the millisecond flag is seen, so the share is held within 12 points.
    const uint32_t hotSamples = running["hot"];
    const uint32_t warmSamples = running["warm"];
    double share = double(hotSamples) / double(hotSamples + warmSamples);
    EXPECT_NEAR(share, 0.75, 0.12) << hotSamples << " hot, " << warmSamples << " warm\n" << summary.format(20);
    // The two spin between them nearly all the run: work is on every stack that names them.
    const SampleSummary::Function* work = findFunction(summary, "work");
    ASSERT_TRUE(work);
    EXPECT_GE(work->totalSamples, hot->selfSamples + warm->selfSamples);
    EXPECT_EQ(summary.functions.front().name, hot->name) << summary.format(20);
}

TEST_F(RunnerSampler, EveryAllocationHasItsTypeAndItsFreeAfterACollection)
{
    start();
    call("main");
    call("collect");
    SampleSummary summary = SampleSummary::of(*s_sampler);
    const SampleSummary::TypeAllocations* particles = summary.allocationsOf("glimt.programs::Particle");
    const SampleSummary::TypeAllocations* sparks = summary.allocationsOf("glimt.programs::Spark");
    ASSERT_TRUE(particles && sparks) << summary.format(40);
    EXPECT_EQ(particles->count, 300u);
    EXPECT_EQ(sparks->count, 100u);
    EXPECT_EQ(particles->freed, particles->count) << summary.format(40);
    EXPECT_EQ(sparks->freed, sparks->count) << summary.format(40);
    EXPECT_GT(particles->bytes, 0u);
    EXPECT_EQ(summary.unmatchedDeallocations, 0u);
    // Strings are typed too, with the tag of a string.
    ASSERT_TRUE(summary.allocationsOf("String")) << summary.format(40);

    // Each object's record holds the stack of its allocation site; its object pointer was
    // cleared when the object was freed.
    int32_t count = 0;
    const uint8_t* cursor = s_sampler->getSamples(count);
    int32_t sited = 0;
    for (int32_t i = 0; i < count; ++i) {
        Sampler::Sample sample;
        s_sampler->readSample(cursor, sample);
        if (sample.kind != Sampler::kNewObjectWithType || sampledTypeName(sample.typeWord) != "glimt.programs::Particle")
            continue;
        ASSERT_GE(sample.depth, 1u);
        Sampler::Frame site = sample.frame(0);
        ASSERT_NE(uintptr_t(site.method), 0u);
        ASSERT_NE(uintptr_t(site.method), 1u);
        EXPECT_TRUE(sampledMethodName(site.method).ends_with("makeParticles"));
        EXPECT_EQ(sample.object, nullptr);
        ++sited;
    }
    EXPECT_EQ(sited, 300);
}

TEST_F(RunnerSampler, AFullBufferStopsAndAFreshStartWritesFromTheBeginning)
{
    s_bufferSize = 64 << 10;
    start();
    call("main");
    int32_t count = -1;
    EXPECT_EQ(s_sampler->getSamples(count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(s_sampler->isSampling());
    const uint64_t generation = s_sampler->generation();
    EXPECT_GE(generation, 1u);

    // Started again, the sampler has a new buffer and writes from its start; the records of
    // the collection read back one after another up to the write cursor.
    s_sampler->startSampling();
    ASSERT_TRUE(s_sampler->isSampling());
    call("collect");
    const uint8_t* start = s_sampler->getSamples(count);
    ASSERT_TRUE(start);
    ASSERT_GT(count, 0);
    const uint8_t* cursor = start;
    for (int32_t i = 0; i < count; ++i) {
        Sampler::Sample sample;
        s_sampler->readSample(cursor, sample);
        EXPECT_TRUE(sample.kind == Sampler::kStackSample || sample.kind == Sampler::kNewObject
            || sample.kind == Sampler::kNewObjectWithType || sample.kind == Sampler::kDeallocation)
            << std::hex << sample.kind;
    }
    EXPECT_EQ(cursor, s_sampler->bufferEnd());
    s_sampler->clearSamples();
    EXPECT_EQ(s_sampler->bufferEnd(), start);
    EXPECT_GT(s_sampler->generation(), generation);
}

TEST_F(RunnerSampler, TheTimerFlagsSamplesWhileAScriptRuns)
{
    start();
    call("collect");
    s_sampler->clearSamples();
    call("main");
    SampleSummary summary = SampleSummary::of(*s_sampler);
    EXPECT_GT(summary.stackSamples, 0u);
    s_sampler->stopSampling();
    EXPECT_FALSE(s_sampler->isSampling());
}

} // namespace
