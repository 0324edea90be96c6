// The surface filters over a 512 x 384 premultiplied picture, each run timed beside a peer
// in the same loop and reported as glimt_over_peer:
// - convolutions (3 x 3 and 5 x 5, edges repeated) against pixman's convolution filter,
//   which samples the same kernel while compositing the picture into another image;
// - the displacement map against a plain reference loop over the same buffers (no library
//   offers a displacement filter), so the ratio is the cost of the filter's rules;
// - gradient glows and bevels against the plain glow and bevel of the same blur (no library
//   offers them either): the ratio is what the gradient adds.
#include "bench/render_software/BenchmarkBitmaps.h"
#include "render/software/SurfaceFilters.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

using namespace glimt::render;

namespace {

constexpr int32_t kWidth = 512;
constexpr int32_t kHeight = 384;

// Soft-edged discs of random colours on a transparent ground.
const std::vector<uint32_t>& picture()
{
    static const std::vector<uint32_t> pixels = glimt::bench::discPixels(kWidth, kHeight, 60, 8, 40, 128, 11);
    return pixels;
}

double secondsOf(const std::function<void()>& work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs ours and the peer once per iteration and reports the ratio of their times.
void timeAgainst(benchmark::State& state, const std::function<void()>& ours, const std::function<void()>& peer)
{
    double oursSeconds = 0, peerSeconds = 0;
    for (auto _ : state) {
        oursSeconds += secondsOf(ours);
        peerSeconds += secondsOf(peer);
    }
    state.counters["glimt_over_peer"] = peerSeconds > 0 ? oursSeconds / peerSeconds : 0;
    state.counters["glimt_ms"] = 1000 * oursSeconds / double(std::max<int64_t>(1, state.iterations()));
}

void runFilter(const FilterRecord& record, std::vector<uint32_t>& pixels)
{
    pixels = picture();
    makeSurfaceFilter(record)->apply(reinterpret_cast<uint8_t*>(pixels.data()), kWidth * 4, kWidth, kHeight);
    benchmark::DoNotOptimize(pixels.data());
}

void BM_ConvolutionAgainstPixman(benchmark::State& state)
{
    int32_t side = int32_t(state.range(0));
    FilterRecord f;
    f.kind = FilterKind::Convolution;
    f.matrixX = f.matrixY = side;
    f.kernel.assign(size_t(side * side), 1.0f);
    f.kernel[size_t(side * side / 2)] = 4;
    f.divisor = float(side * side + 3);
    f.preserveAlpha = false;
    std::vector<uint32_t> ours;

    std::vector<uint32_t> source = picture(), target(source.size());
    pixman_image_t* from = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, source.data(), kWidth * 4);
    pixman_image_t* to = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, target.data(), kWidth * 4);
    std::vector<pixman_fixed_t> parameters { pixman_int_to_fixed(side), pixman_int_to_fixed(side) };
    for (float weight : f.kernel)
        parameters.push_back(pixman_double_to_fixed(weight / f.divisor));
    pixman_image_set_filter(from, PIXMAN_FILTER_CONVOLUTION, parameters.data(), int(parameters.size()));
    pixman_image_set_repeat(from, PIXMAN_REPEAT_PAD);
    timeAgainst(
        state, [&] { runFilter(f, ours); },
        [&] {
            pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
            benchmark::DoNotOptimize(target.data());
        });
    pixman_image_unref(from);
    pixman_image_unref(to);
}
BENCHMARK(BM_ConvolutionAgainstPixman)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_DisplacementAgainstReferenceLoop(benchmark::State& state)
{
    // A map of smooth ramps as large as the picture: every pixel moves by up to 16 pixels.
    auto map = std::make_shared<glimt::bitmap::MemoryCanvas>(nullptr, kWidth, kHeight, 2);
    map->lock(nullptr);
    for (int32_t y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(map->getBits() + size_t(y) * size_t(map->getRowBytes()));
        for (int32_t x = 0; x < kWidth; ++x)
            row[x] = 0xFF000000u | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8;
    }
    map->unlock(0);
    FilterRecord f;
    f.kind = FilterKind::DisplacementMap;
    f.displacement.map = map;
    f.displacement.componentX = kChannelRed;
    f.displacement.componentY = kChannelGreen;
    f.displacement.scaleX = f.displacement.scaleY = 32;
    f.displacement.mode = DisplacementMode::Wrap;
    std::vector<uint32_t> ours, reference(picture().size());
    timeAgainst(
        state, [&] { runFilter(f, ours); },
        [&] {
            // The same moves read straight from the opaque map, without modes or edge rules.
            const std::vector<uint32_t>& source = picture();
            map->lock(nullptr);
            for (int32_t y = 0; y < kHeight; ++y) {
                auto* row = reinterpret_cast<const uint32_t*>(map->getBits() + size_t(y) * size_t(map->getRowBytes()));
                for (int32_t x = 0; x < kWidth; ++x) {
                    int32_t dx = (int32_t((row[x] >> 16) & 0xFF) - 128) * 32 / 256;
                    int32_t dy = (int32_t((row[x] >> 8) & 0xFF) - 128) * 32 / 256;
                    int32_t fx = (x + dx + kWidth) % kWidth, fy = (y + dy + kHeight) % kHeight;
                    reference[size_t(y) * kWidth + size_t(x)] = source[size_t(fy) * kWidth + size_t(fx)];
                }
            }
            map->unlock(0);
            benchmark::DoNotOptimize(reference.data());
        });
}
BENCHMARK(BM_DisplacementAgainstReferenceLoop)->Unit(benchmark::kMillisecond);

void BM_GradientAgainstPlain(benchmark::State& state)
{
    bool bevel = state.range(0) != 0;
    FilterRecord plain;
    plain.kind = bevel ? FilterKind::Bevel : FilterKind::Glow;
    plain.blurX = plain.blurY = 6;
    plain.passes = 2;
    plain.strength = 512;
    plain.distance = bevel ? 4 : 0;
    FilterRecord gradient = plain;
    gradient.kind = bevel ? FilterKind::GradientBevel : FilterKind::GradientGlow;
    gradient.ratios = { 0, 128, 255 };
    gradient.gradientColours = { 0xFF000080, 0x00FFFFFF, 0xFFFFFF00 };
    std::vector<uint32_t> ours, peer;
    timeAgainst(state, [&] { runFilter(gradient, ours); }, [&] { runFilter(plain, peer); });
}
BENCHMARK(BM_GradientAgainstPlain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
