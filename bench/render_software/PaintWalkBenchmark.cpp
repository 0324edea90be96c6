// The whole render pass over a display tree of the same 1,000 polygons (one node each)
// on a 1024 x 768 stage at antialias factor 4: every frame invalidates the stage, so the
// calc walk, the update walk and a full paint run. The argument is the number of band
// workers beside the calling thread (0 paints in one band); bands_per_second and the
// speed-up over one band are reported by BM_BandSpeedUp, which times 0 and N workers in
// the same run.
#include "bench/render_software/BenchmarkShapes.h"
#include "render/software/BandWorkerPool.h"
#include "render/software/DisplayRenderer.h"
#include "render/software/HeadlessDisplay.h"
#include "render/software/ShapeNode.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace glimt::render;
using namespace glimt::bench;

namespace {

struct WalkScene {
    explicit WalkScene(int workers)
        : display(kWidth, kHeight, 2)
        , renderer(kFactor)
        , pool(workers)
    {
        for (const Shape& s : shapes()) {
            std::vector<foundation::SPOINT> points;
            for (auto [x, y] : s.points)
                points.push_back({ static_cast<int32_t>(x * 20), static_cast<int32_t>(y * 20) });
            uint32_t argb = uint32_t(s.alpha) << 24 | uint32_t(s.red) << 16 | uint32_t(s.green) << 8 | s.blue;
            root.addChild()->polygon(points, argb);
        }
        renderer.setTargetWindow(&display);
        renderer.setRoot(&root);
        if (workers > 0)
            renderer.setBandWorkers(&pool, static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency())));
    }
    void frame()
    {
        renderer.invalidateAll();
        renderer.render();
    }

    HeadlessDisplay display;
    DisplayRenderer renderer;
    ShapeNode root;
    BandWorkerPool pool;
};

void BM_PaintWalk1000(benchmark::State& state)
{
    WalkScene scene(static_cast<int>(state.range(0)));
    for (auto _ : state)
        scene.frame();
    state.counters["bands"] = scene.renderer.surface().raster().lastBandCount() + 1;
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PaintWalk1000)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// One band against N workers in the same run: speed_up is the one-band time over the
// banded time.
void BM_BandSpeedUp(benchmark::State& state)
{
    WalkScene single(0);
    WalkScene banded(static_cast<int>(state.range(0)));
    double singleSeconds = 0, bandedSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        single.frame();
        auto middle = std::chrono::steady_clock::now();
        banded.frame();
        auto end = std::chrono::steady_clock::now();
        singleSeconds += std::chrono::duration<double>(middle - start).count();
        bandedSeconds += std::chrono::duration<double>(end - middle).count();
    }
    state.counters["speed_up"] = bandedSeconds > 0 ? singleSeconds / bandedSeconds : 0;
}
BENCHMARK(BM_BandSpeedUp)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
