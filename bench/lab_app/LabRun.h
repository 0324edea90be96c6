#pragma once

// What the laboratory's benchmarks share: the application played as the launcher plays it,
// headless at 1024 x 768 over a fresh storage folder, and the frame's time over a run of frames
// split into its parts, in milliseconds a frame: scripts (enterFrame listeners, timers, frame
// scripts), the display list (stepping the timelines), drawing and presenting; fps counts whole
// frames a second, and heap_growth_kb is what the heap grew over those frames, each end measured
// after a full collection.

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "host_ios/app/launcher/Launcher.h"
#include "host_ios/runtime/CanvasFramePresenter.h"
#include "host_ios/runtime/QORRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace labbench {

constexpr size_t kPageBytes = 4096;

// The frame time's parts between begin() and end(), both called from a frame's end.
class FrameSplit {
public:
    void begin(runtime::CanvasFramePresenter& presenter)
    {
        player::CorePlayer* player = runtime::QORRuntime::instance().player();
        m_pagesBefore = collectedPages();
        m_before = player->statistics();
        m_renderBefore = presenter.renderNanoseconds();
        m_presentBefore = presenter.presentNanoseconds();
        m_start = std::chrono::steady_clock::now();
    }
    void end(runtime::CanvasFramePresenter& presenter, int frames)
    {
        player::CorePlayer* player = runtime::QORRuntime::instance().player();
        m_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        const player::CorePlayer::Statistics& after = player->statistics();
        m_scriptNanoseconds = after.scriptNanoseconds - m_before.scriptNanoseconds;
        m_timelineNanoseconds = after.timelineNanoseconds - m_before.timelineNanoseconds;
        m_renderNanoseconds = presenter.renderNanoseconds() - m_renderBefore;
        m_presentNanoseconds = presenter.presentNanoseconds() - m_presentBefore;
        m_heapGrowthBytes = double(collectedPages()) * kPageBytes - double(m_pagesBefore) * kPageBytes;
        m_frames = frames;
    }
    bool measured() const { return m_frames > 0; }
    void report(benchmark::State& state) const
    {
        auto perFrame = [&](uint64_t nanoseconds) { return double(nanoseconds) * 1e-6 / m_frames; };
        state.counters["script_ms"] = perFrame(m_scriptNanoseconds);
        state.counters["display_list_ms"] = perFrame(m_timelineNanoseconds);
        state.counters["render_ms"] = perFrame(m_renderNanoseconds);
        state.counters["present_ms"] = perFrame(m_presentNanoseconds);
        state.counters["fps"] = m_frames / m_seconds;
        state.counters["heap_growth_kb"] = m_heapGrowthBytes / 1024;
    }

private:
    // The heap is measured after a full collection swept to its end, so that garbage not yet
    // collected does not count as growth: a collection leaves the blocks that hold live and dead
    // objects for allocation to sweep, and their pages would count until then.
    static size_t collectedPages()
    {
        grumel::GCHeapConfig& config = grumel::GCHeap::instance()->config();
        bool eager = std::exchange(config.eagerSweeping, true);
        if (player::PlayerAvmCore* core = runtime::QORRuntime::instance().scriptCore())
            core->gc()->collect();
        config.eagerSweeping = eager;
        return grumel::GCHeap::instance()->allocatedPages();
    }

    player::CorePlayer::Statistics m_before {};
    uint64_t m_renderBefore { 0 }, m_presentBefore { 0 };
    size_t m_pagesBefore { 0 };
    std::chrono::steady_clock::time_point m_start;
    double m_seconds { 0 };
    int m_frames { 0 };
    uint64_t m_scriptNanoseconds { 0 }, m_timelineNanoseconds { 0 }, m_renderNanoseconds { 0 }, m_presentNanoseconds { 0 };
    double m_heapGrowthBytes { 0 };
};

// Plays the laboratory's bundle headless for the frames, with the recorded input, over a fresh
// storage folder (removed afterwards); the launcher's exit status, or -1 without a folder.
inline int playLaboratory(int frames, const char* input, hostios::LaunchObserver& observer)
{
    char pattern[] = "/tmp/glimt-lab-bench-XXXXXX";
    const char* root = mkdtemp(pattern);
    if (!root)
        return -1;
    hostios::LaunchOptions options;
    options.bundle = GLIMT_LAB_BUNDLE;
    options.headless = true;
    options.frames = frames;
    options.input = input;
    options.root = root;
    // The laboratory traces every save of the bench: the benchmark's output keeps to its table.
    std::fflush(stdout);
    int kept = dup(STDOUT_FILENO);
    int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0)
        dup2(quiet, STDOUT_FILENO);
    int status = hostios::runApplication(options, { "bench_lab_app" }, &observer);
    std::fflush(stdout);
    if (kept >= 0)
        dup2(kept, STDOUT_FILENO);
    for (int fd : { quiet, kept })
        if (fd >= 0)
            close(fd);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return status;
}

} // namespace labbench
