// YUV to RGB conversion of a 1280x720 planar 4:2:0 frame (BT.709, limited range) into 32-bit
// pixels: on the calling thread, in bands over the background workers, and by libswscale (the
// peer, one thread, its unscaled converter) in the same run.

#include "player/globals/BackgroundWork.h"
#include "player/globals/CTGlobals.h"
#include "player/view/YuvConversion.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <vector>

namespace player {
namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;

struct BenchFrame {
    // The sample buffer holds 921,600 luma bytes followed by two chroma planes of 230,400 each,
    // hence 3 / 2 bytes a pixel; the output takes 4 bytes a pixel.
    BenchFrame()
        : samples(size_t(kWidth) * kHeight * 3 / 2)
        , pixels(size_t(kWidth) * kHeight * 4)
    {
        // The fixed seed gives each benchmark the same samples. Only the generator's top byte is
        // used, since the low bits of such a generator repeat quickly.
        uint32_t seed = 1;
        for (uint8_t& sample : samples) {
            seed = seed * 1664525u + 1013904223u;
            // The remainder is 0 to 219, so samples stay within 16 to 235, inside the limited
            // range for luma and chroma alike. The first seed becomes 1015568748, whose top byte
            // is 60, giving 76.
            sample = uint8_t(16 + (seed >> 24) % 220);
        }
    }
    const uint8_t* y() const { return samples.data(); }
    const uint8_t* u() const { return y() + size_t(kWidth) * kHeight; }
    const uint8_t* v() const { return u() + size_t(kWidth / 2) * (kHeight / 2); }
    // The result refers to the caller's table and points into samples, so the table and this frame
    // must both outlive it.
    YuvConversion conversion(const YuvConversionTable& table) const
    {
        return { &table, { y(), u(), v(), kWidth, kHeight, kWidth, kWidth / 2 } };
    }

    std::vector<uint8_t> samples;
    std::vector<uint8_t> pixels;
};

void convertOnTheCallingThread(benchmark::State& state)
{
    BenchFrame frame;
    YuvConversionTable table(YuvMatrix::BT709, true);
    YuvConversion conversion = frame.conversion(table);
    for (auto _ : state) {
        convertYuvFrame(nullptr, frame.pixels.data(), kWidth * 4, conversion, 0, kHeight);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(convertOnTheCallingThread)->Unit(benchmark::kMicrosecond);

void convertInBandsOverThePool(benchmark::State& state)
{
    CTGlobals globals;
    globals.setOwnsHeap(true);
    globals.startup();
    {
        // The pool is created after startup(), and the inner scope destroys it before
        // globals.shutdown() runs.
        BackgroundWorkManager pool(BackgroundWorkManager::processorCount());
        BenchFrame frame;
        YuvConversionTable table(YuvMatrix::BT709, true);
        YuvConversion conversion = frame.conversion(table);
        int32_t workers = 0;
        for (auto _ : state) {
            workers = convertYuvFrame(&pool, frame.pixels.data(), kWidth * 4, conversion, 0, kHeight);
            benchmark::DoNotOptimize(frame.pixels.data());
        }
        state.counters["workers"] = workers;
        state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    }
    globals.shutdown();
}
// Wall-clock time is measured, because the calling thread's CPU time would leave out the bands
// converted by the workers.
BENCHMARK(convertInBandsOverThePool)->Unit(benchmark::kMicrosecond)->UseRealTime();

void convertWithSwscale(benchmark::State& state)
{
    BenchFrame frame;
    SwsContext* context = sws_getContext(
        kWidth, kHeight, AV_PIX_FMT_YUV420P, kWidth, kHeight, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
    // Source range 0 is limited and destination range 1 is full. Brightness 0 and 1 << 16, which
    // is 1.0 in 16.16 fixed point, leave brightness, contrast and saturation unchanged. Without
    // this call swscale would use its default matrix instead of BT.709.
    sws_setColorspaceDetails(context, coefficients, 0, coefficients, 1, 0, 1 << 16, 1 << 16);
    const uint8_t* source[3] = { frame.y(), frame.u(), frame.v() };
    const int sourceStrides[3] = { kWidth, kWidth / 2, kWidth / 2 };
    uint8_t* destination[1] = { frame.pixels.data() };
    const int destinationStrides[1] = { kWidth * 4 };
    for (auto _ : state) {
        sws_scale(context, source, sourceStrides, 0, kHeight, destination, destinationStrides);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    sws_freeContext(context);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(convertWithSwscale)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace player
