// The laboratory played as the launcher plays it, headless at 1024 x 768: the recorded first
// session (scripts/lab-session.input: a beaker, water, copper sulfate and sodium hydroxide,
// which react), then the bench with the reaction's products warming and settling, frame after
// frame. Over the frames after the session's last input, the frame's time is split into its
// parts (LabRun.h). On the last frame the stage is drawn whole by the software renderer and by
// cairo from the same display tree (bench/display/CairoDisplayTree.h): glimt_over_cairo is the
// renderer's time over cairo's.
// The goals: 60 frames a second on two cores (taskset -c 0,1), no heap growth, and the renderer
// within 1.5 times cairo.

#include "bench/display/CairoDisplayTree.h"
#include "bench/lab_app/LabRun.h"
#include "movie/display/DisplayCanvasRenderer.h"
#include "movie/display/DisplayPlayer.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <vector>

namespace {

// The session's last input is at frame 520; by 560 the pour's tweens are over.
constexpr int kMeasuredFrom = 560;
constexpr int kMeasuredFrames = 600;
constexpr int kDrawings = 20;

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
    if (observer.cairoSeconds > 0)
        state.counters["glimt_over_cairo"] = observer.rendererSeconds / observer.cairoSeconds;
}
BENCHMARK(BM_LabSessionFrames)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace
