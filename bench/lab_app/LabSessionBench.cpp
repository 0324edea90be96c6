// The laboratory played as the launcher plays it, headless at 1024 x 768: the recorded first
// session (scripts/lab-session.input: a beaker, water, copper sulfate and sodium hydroxide,
// which react), then the bench with the reaction's products warming and settling, frame after
// frame. Over the frames after the session's last input, the frame's time is split into its
// parts (LabRun.h). On the last frame the stage is drawn whole by the software renderer, and by
// cairo from what that pass painted (bench/display/CairoRasterPicture.h: the same outlines
// and fills):
// glimt_over_cairo is the renderer's CPU time over cairo's, render_cpu_ms and cairo_cpu_ms a
// drawing's.
// The goals: 60 frames a second on two cores (taskset -c 0,1), no heap growth, and the renderer
// within 1.5 times cairo.

#include "bench/display/CairoRasterPicture.h"
#include "bench/lab_app/LabRun.h"
#include "movie/display/DisplayCanvasRenderer.h"
#include "movie/display/DisplayPlayer.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <vector>

namespace {

// The session's last input is at frame 520; by 560 the pour's tweens are over.
constexpr int kMeasuredFrom = 560;
constexpr int kMeasuredFrames = 600;
constexpr int kDrawings = 10;
constexpr int kRounds = 5;

class SessionObserver final : public hostios::LaunchObserver {
public:
    void frameDone(int frame, hostios::PlayerRuntime&, runtime::CanvasFramePresenter& presenter) override
    {
        player::CorePlayer* player = runtime::QORRuntime::instance().player();
        if (!player)
            return;
        if (frame == kMeasuredFrom)
            split.begin(presenter);
        if (frame != kMeasuredFrom + kMeasuredFrames)
            return;
        split.end(presenter, kMeasuredFrames);
        compareWithCairo(*player, presenter);
    }

    // The same stage drawn whole by the renderer and by cairo at the same size: the same
    // outlines and fills, 4 x 4 samples a pixel (the renderer's factor 4, cairo's fast
    // antialiasing), in rounds of kDrawings each, alternating. Both draw on this thread (the
    // launcher's renderer has no band workers), so the thread's CPU time is theirs alone; the
    // fastest round of each is the one least disturbed by the machine's other work.
    void compareWithCairo(player::CorePlayer& player, runtime::CanvasFramePresenter& presenter)
    {
        movie::DisplayCanvasRenderer* renderer = presenter.canvas();
        std::vector<movie::DisplayPlayer*> displays = player.displayPlayers();
        if (!renderer || displays.empty())
            return;
        const int32_t width = renderer->width(), height = renderer->height();
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        // The stage painted whole once, and that pass read back for cairo.
        renderer->invalidateAll();
        renderer->render();
        glimt::render::CRaster& raster = renderer->renderer().surface().raster();
        movie::cairopeer::CairoPicture picture;
        movie::cairopeer::recordRaster(raster, picture);
        const double toPixels = 1.0 / raster.antialiasFactor();
        auto drawWithCairo = [&] {
            cairo_t* cr = cairo_create(surface);
            cairo_set_antialias(cr, CAIRO_ANTIALIAS_FAST);
            cairo_scale(cr, toPixels, toPixels);
            picture.replay(cr);
            cairo_destroy(cr);
            cairo_surface_flush(surface);
        };
        auto drawWithRenderer = [&] {
            renderer->invalidateAll();
            renderer->render();
        };
        auto fastestRound = [](double& fastest, auto&& draw) {
            double begin = threadCpuSeconds();
            for (int i = 0; i < kDrawings; ++i)
                draw();
            fastest = std::min(fastest, (threadCpuSeconds() - begin) / kDrawings);
        };
        rendererSeconds = cairoSeconds = 1e9;
        for (int round = 0; round < kRounds; ++round) {
            fastestRound(rendererSeconds, drawWithRenderer);
            fastestRound(cairoSeconds, drawWithCairo);
        }
        cairo_surface_destroy(surface);
    }

    static double threadCpuSeconds()
    {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }

    labbench::FrameSplit split;
    double rendererSeconds { 0 }, cairoSeconds { 0 };
};

void BM_LabSessionFrames(benchmark::State& state)
{
    SessionObserver observer;
    for (auto _ : state) {
        int status = labbench::playLaboratory(kMeasuredFrom + kMeasuredFrames + 1, GLIMT_LAB_SESSION, observer);
        if (status != 0 || !observer.split.measured()) {
            state.SkipWithError("the laboratory did not play the session");
            return;
        }
    }
    observer.split.report(state);
    if (observer.cairoSeconds > 0 && observer.cairoSeconds < 1e9) {
        state.counters["render_cpu_ms"] = observer.rendererSeconds * 1e3;
        state.counters["cairo_cpu_ms"] = observer.cairoSeconds * 1e3;
        state.counters["glimt_over_cairo"] = observer.rendererSeconds / observer.cairoSeconds;
    }
}
BENCHMARK(BM_LabSessionFrames)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace
