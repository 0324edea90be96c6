// The blur and the drop shadow over a 1024 x 1024 picture (one megapixel, so milliseconds are
// milliseconds per megapixel) at blurs of 2 to 64 and qualities 1 to 3, on one thread,
// against OpenCV doing the same passes on one thread in a child process in the same run
// (opencv_filters.py: box filters of the blur's width, and for the shadow the alpha plane's
// passes, a bilinear move and the object drawn over it). Each side reports its fastest of
// five rounds; glimt_over_opencv below 1 means ours is faster. The drop shadow in bands over
// 1, 2, 4 and 8 workers reports its speed-up over one thread.
#include "../PeerProcess.h"
#include "bench/render_software/BenchmarkBitmaps.h"
#include "render/software/BandWorkerPool.h"
#include "render/software/SurfaceFilters.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace glimt::render;

namespace {

constexpr int32_t kSide = 1024;
constexpr int kRounds = 5;

// Opaque discs of random colours on a transparent ground, one per 4,000 pixels, as the peer
// draws them.
const std::vector<uint32_t>& picture()
{
    static const std::vector<uint32_t> pixels = glimt::bench::discPixels(kSide, kSide, kSide * kSide / 4000, 8, 59, 255, 11);
    return pixels;
}

// The fastest of kRounds runs of the filter over a fresh copy of the picture, in milliseconds.
double fastestMilliseconds(SurfaceFilter& filter, glimt::bitmap::BandWorkers* workers)
{
    double fastest = 1e300;
    std::vector<uint32_t> pixels;
    for (int round = 0; round < kRounds; ++round) {
        pixels = picture();
        auto start = std::chrono::steady_clock::now();
        filter.applyInBands(reinterpret_cast<uint8_t*>(pixels.data()), kSide * 4, kSide, kSide, workers);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        fastest = std::min(fastest, ms);
        benchmark::DoNotOptimize(pixels.data());
    }
    return fastest;
}

FilterRecord recordOf(FilterKind kind, double blur, int32_t quality)
{
    FilterRecord record;
    record.kind = kind;
    record.blurX = record.blurY = blur;
    record.passes = quality;
    // The peer's move: 4 pixels at 45 degrees, 2.83 right and down.
    record.distance = 4;
    record.angle = 0.7853981633974483;
    record.colour = 0xFF000000;
    return record;
}

void compareWithOpenCV(benchmark::State& state, FilterKind kind, const char* peerKind)
{
    double blur = double(state.range(0));
    int32_t quality = int32_t(state.range(1));
    std::unique_ptr<SurfaceFilter> filter = makeSurfaceFilter(recordOf(kind, blur, quality));
    double ours = 0;
    for (auto _ : state)
        ours = fastestMilliseconds(*filter, nullptr);
    state.counters["glimt_ms_per_mp"] = ours;
    std::optional<std::string> peer = glimt::bench::peerOutputLine(std::string(GLIMT_BENCH_PYTHON) + " "
        + GLIMT_BENCH_OPENCV_FILTERS + " " + peerKind + " " + std::to_string(kSide) + " " + std::to_string(kSide) + " "
        + std::to_string(blur) + " " + std::to_string(quality) + " " + std::to_string(kRounds));
    if (!peer) {
        state.SkipWithError("the OpenCV peer did not run (python3-opencv missing?)");
        return;
    }
    double opencv = std::atof(peer->c_str());
    state.counters["opencv_ms_per_mp"] = opencv;
    state.counters["glimt_over_opencv"] = opencv > 0 ? ours / opencv : 0;
}

void BM_BlurAgainstOpenCV(benchmark::State& state)
{
    compareWithOpenCV(state, FilterKind::Blur, "blur");
}
BENCHMARK(BM_BlurAgainstOpenCV)
    ->ArgsProduct({ { 2, 4, 16, 64 }, { 1, 2, 3 } })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_DropShadowAgainstOpenCV(benchmark::State& state)
{
    compareWithOpenCV(state, FilterKind::DropShadow, "shadow");
}
BENCHMARK(BM_DropShadowAgainstOpenCV)
    ->ArgsProduct({ { 2, 4, 16, 64 }, { 1, 2, 3 } })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The drop shadow of blur 8, quality 2 over 0 (the calling thread alone) to 8 workers.
void BM_DropShadowWorkers(benchmark::State& state)
{
    int workerCount = int(state.range(0));
    std::unique_ptr<SurfaceFilter> filter = makeSurfaceFilter(recordOf(FilterKind::DropShadow, 8, 2));
    BandWorkerPool pool(std::max(workerCount, 1));
    double alone = 0, banded = 0;
    for (auto _ : state) {
        alone = fastestMilliseconds(*filter, nullptr);
        banded = workerCount ? fastestMilliseconds(*filter, &pool) : alone;
    }
    state.counters["ms"] = banded;
    state.counters["speed_up"] = banded > 0 ? alone / banded : 0;
}
BENCHMARK(BM_DropShadowWorkers)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
