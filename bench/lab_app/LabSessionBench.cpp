// The laboratory played as the launcher plays it, headless at 1024 x 768: the recorded first
// session (scripts/lab-session.input: a beaker, water, copper sulfate and sodium hydroxide,
// which react), then the bench with the reaction's products warming and settling, frame after
// frame. Over the frames after the session's last input, the frame's time is split into its
// parts, in milliseconds a frame: scripts (enterFrame listeners, timers, frame scripts), the
// display list (stepping the timelines), drawing and presenting; fps counts whole frames a
// second, and heap_growth_kb is what the heap grew over those frames, each end measured after a
// full collection. On the last
// frame the stage is drawn whole by the software renderer and by cairo from the same display
// tree (bench/display/CairoDisplayTree.h): glimt_over_cairo is the renderer's time over cairo's.
// The goals: 60 frames a second on two cores (taskset -c 0,1), no heap growth, and the renderer
// within 1.5 times cairo.

#include "bench/display/CairoDisplayTree.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "host_ios/app/launcher/Launcher.h"
#include "host_ios/runtime/CanvasFramePresenter.h"
#include "host_ios/runtime/QORRuntime.h"
#include "movie/display/DisplayCanvasRenderer.h"
#include "movie/display/DisplayPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The session's last input is at frame 520; by 560 the pour's tweens are over.
constexpr int kMeasuredFrom = 560;
constexpr int kMeasuredFrames = 600;
constexpr int kDrawings = 20;
constexpr size_t kPageBytes = 4096;

class SessionObserver final : public hostios::LaunchObserver {
public:
    void frameDone(int frame, hostios::PlayerRuntime&, runtime::CanvasFramePresenter& presenter) override
    {
        player::CorePlayer* player = runtime::QORRuntime::instance().player();
        if (!player)
            return;
        // The heap is measured after a full collection, so that garbage not yet collected does
        // not count as growth.
        auto collectedPages = [] {
            if (player::PlayerAvmCore* core = runtime::QORRuntime::instance().scriptCore())
                core->gc()->collect();
            return grumel::GCHeap::instance()->allocatedPages();
        };
        if (frame == kMeasuredFrom) {
            pagesBefore = collectedPages();
            before = player->statistics();
            renderBefore = presenter.renderNanoseconds();
            presentBefore = presenter.presentNanoseconds();
            start = std::chrono::steady_clock::now();
        }
        if (frame != kMeasuredFrom + kMeasuredFrames)
            return;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const player::CorePlayer::Statistics& after = player->statistics();
        scriptNanoseconds = after.scriptNanoseconds - before.scriptNanoseconds;
        timelineNanoseconds = after.timelineNanoseconds - before.timelineNanoseconds;
        renderNanoseconds = presenter.renderNanoseconds() - renderBefore;
        presentNanoseconds = presenter.presentNanoseconds() - presentBefore;
        heapGrowthBytes = double(collectedPages()) * kPageBytes - double(pagesBefore) * kPageBytes;
        measured = true;
        compareWithCairo(*player, presenter);
    }

    // The same stage drawn whole by the renderer and by cairo, each kDrawings times.
    void compareWithCairo(player::CorePlayer& player, runtime::CanvasFramePresenter& presenter)
    {
        movie::DisplayCanvasRenderer* renderer = presenter.canvas();
        std::vector<movie::DisplayPlayer*> displays = player.displayPlayers();
        if (!renderer || displays.empty())
            return;
        auto timed = [](auto&& draw) {
            auto begin = std::chrono::steady_clock::now();
            for (int i = 0; i < kDrawings; ++i)
                draw();
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        };
        rendererSeconds = timed([&] {
            renderer->invalidateAll();
            renderer->render();
        });
        movie::DisplayPlayer& display = *displays.front();
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1024, 768);
        std::map<const movie::SCharacter*, cairo_surface_t*> bitmaps;
        // Twips to sixteenths of a pixel: the reader gives whole units.
        foundation::MATRIX stage {};
        stage.setScaleFloat(0.8f, 0.8f);
        cairoSeconds = timed([&] {
            cairo_t* cr = cairo_create(surface);
            cairo_set_source_rgb(cr, 0x0a / 255.0, 0x15 / 255.0, 0x22 / 255.0);
            cairo_paint(cr);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_scale(cr, 1 / 16.0, 1 / 16.0);
            movie::cairopeer::drawTree(cr, *display.mainDisplayList().root(), stage, bitmaps, display.bitmaps());
            cairo_destroy(cr);
            cairo_surface_flush(surface);
        });
        for (auto& entry : bitmaps)
            cairo_surface_destroy(entry.second);
        cairo_surface_destroy(surface);
    }

    player::CorePlayer::Statistics before {};
    uint64_t renderBefore { 0 }, presentBefore { 0 };
    size_t pagesBefore { 0 };
    std::chrono::steady_clock::time_point start;
    bool measured { false };
    double seconds { 0 };
    uint64_t scriptNanoseconds { 0 }, timelineNanoseconds { 0 }, renderNanoseconds { 0 }, presentNanoseconds { 0 };
    double heapGrowthBytes { 0 };
    double rendererSeconds { 0 }, cairoSeconds { 0 };
};

void BM_LabSessionFrames(benchmark::State& state)
{
    SessionObserver observer;
    for (auto _ : state) {
        char pattern[] = "/tmp/glimt-lab-bench-XXXXXX";
        const char* root = mkdtemp(pattern);
        if (!root) {
            state.SkipWithError("no folder for the laboratory's storage");
            return;
        }
        hostios::LaunchOptions options;
        options.bundle = GLIMT_LAB_BUNDLE;
        options.headless = true;
        options.frames = kMeasuredFrom + kMeasuredFrames + 1;
        options.input = GLIMT_LAB_SESSION;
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
        if (status != 0 || !observer.measured) {
            state.SkipWithError("the laboratory did not play the session");
            return;
        }
    }
    auto perFrame = [&](uint64_t nanoseconds) { return double(nanoseconds) * 1e-6 / kMeasuredFrames; };
    state.counters["script_ms"] = perFrame(observer.scriptNanoseconds);
    state.counters["display_list_ms"] = perFrame(observer.timelineNanoseconds);
    state.counters["render_ms"] = perFrame(observer.renderNanoseconds);
    state.counters["present_ms"] = perFrame(observer.presentNanoseconds);
    state.counters["fps"] = kMeasuredFrames / observer.seconds;
    state.counters["heap_growth_kb"] = observer.heapGrowthBytes / 1024;
    if (observer.cairoSeconds > 0)
        state.counters["glimt_over_cairo"] = observer.rendererSeconds / observer.cairoSeconds;
}
BENCHMARK(BM_LabSessionFrames)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace
