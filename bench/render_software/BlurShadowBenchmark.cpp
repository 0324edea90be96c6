// The blur and the drop shadow over a 1024 x 1024 picture (one megapixel, so milliseconds are
// milliseconds per megapixel) at blurs of 2 to 64 and qualities 1 to 3, on one thread,
// against OpenCV doing the same passes on one thread in a child process in the same run
// (opencv_filters.py: box filters of the blur's width, and for the shadow the alpha plane's
// passes, a bilinear move and the object drawn over it). Each side reports its fastest of
// five rounds; glimt_over_opencv below 1 means ours is faster. The drop shadow in bands over
// 1, 2, 4 and 8 workers reports its speed-up over one thread, on a cached node's pixels and,
// with a colour matrix, a convolution and a displacement map, from bitmap data into bitmap
// data (BitmapData.applyFilter's route, which ran on one thread alone before it took bands).
#include "../PeerProcess.h"
#include "bench/render_software/BenchmarkBitmaps.h"
#include "bitmap/Canvas.h"
#include "render/software/BandWorkerPool.h"
#include "render/software/SurfaceFilters.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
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

// A canvas holding the picture.
std::shared_ptr<glimt::bitmap::MemoryCanvas> pictureCanvas()
{
    auto canvas = std::make_shared<glimt::bitmap::MemoryCanvas>(
        nullptr, kSide, kSide, glimt::bitmap::kCanvasFormatPremultiplied32);
    canvas->lock(nullptr);
    for (int32_t y = 0; y < kSide; ++y)
        std::memcpy(canvas->getBits() + ptrdiff_t(canvas->getRowBytes()) * y, &picture()[size_t(y) * kSide], kSide * 4);
    return canvas;
}

// The fastest of kRounds runs of the filter from the picture's canvas into another, the
// source's corner on the other's, in milliseconds.
double fastestCanvasMilliseconds(SurfaceFilter& filter, glimt::bitmap::BandWorkers* workers)
{
    static const std::shared_ptr<glimt::bitmap::MemoryCanvas> source = pictureCanvas();
    glimt::bitmap::MemoryCanvas destination(nullptr, kSide, kSide, glimt::bitmap::kCanvasFormatPremultiplied32);
    const foundation::SRECT whole { 0, kSide, 0, kSide };
    foundation::SRECT output;
    filter.computeBounds(whole, whole, output, 1, {});
    const foundation::SRECT at { 2 * output.xmin, 2 * output.xmin + (output.xmax - output.xmin), 2 * output.ymin,
        2 * output.ymin + (output.ymax - output.ymin) };
    FilterRouteContext context;
    context.workers = workers;
    double fastest = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        filter.applyToCanvas(source.get(), whole, &destination, at, whole, {}, context);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        fastest = std::min(fastest, ms);
    }
    return fastest;
}

// From bitmap data into bitmap data over 0 (the calling thread alone) to 8 workers: the drop
// shadow of blur 8, quality 2 (kind 0), a colour matrix (6), a 5 x 5 convolution (5) and a
// displacement map (8) whose map is the picture.
void BM_FilterOverBitmapDataWorkers(benchmark::State& state)
{
    FilterKind kind = FilterKind(state.range(0));
    int workerCount = int(state.range(1));
    FilterRecord record = recordOf(kind, 8, 2);
    record.matrix = { 0.5f, 0.5f, 0, 0, 10, 0, 1, 0.25f, 0, 0, 0, 0, 1, 0, -20, 0, 0, 0, 0.9f, 0 };
    record.matrixX = record.matrixY = 5;
    record.kernel.assign(25, 1.0f);
    record.divisor = 25;
    record.displacement.map = pictureCanvas();
    record.displacement.componentX = kChannelRed;
    record.displacement.componentY = kChannelGreen;
    record.displacement.scaleX = record.displacement.scaleY = 20;
    std::unique_ptr<SurfaceFilter> filter = makeSurfaceFilter(record);
    BandWorkerPool pool(std::max(workerCount, 1));
    double alone = 0, banded = 0;
    for (auto _ : state) {
        alone = fastestCanvasMilliseconds(*filter, nullptr);
        banded = workerCount ? fastestCanvasMilliseconds(*filter, &pool) : alone;
    }
    state.counters["ms"] = banded;
    state.counters["speed_up"] = banded > 0 ? alone / banded : 0;
}
BENCHMARK(BM_FilterOverBitmapDataWorkers)
    ->ArgsProduct({ { 0, 6, 5, 8 }, { 0, 1, 2, 4, 8 } })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
