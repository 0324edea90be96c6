// Rate conversion of a stream's sound to the mixer's 44.1 kHz (48 kHz stereo and 16 kHz mono,
// one second each, in blocks of 1024 frames as a stream's decoded messages come) against
// libswresample converting the same samples in the same blocks, at its default filter and at
// one as long as ours (kZeroCrossings a side at the input's rate, Kaiser beta 9.5, cut-off 95 %).
#include "media/sound/SampleRateConverter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using glimt::sound::SampleRateConverter;

// Each benchmark builds its second of sound before the timing, then feeds it in blocks to one
// converter that is kept for the whole run and drained at the end of every iteration. The
// arguments are the input rate, the channel count and, for libswresample, the filter length. Both
// count input frames rather than output frames, which keeps their rates comparable.
constexpr int32_t kBlock = 1024;

std::vector<int16_t> tone(int32_t rate, int32_t channels)
{
    std::vector<int16_t> samples(size_t(rate) * size_t(channels));
    for (size_t i = 0; i < samples.size(); ++i) {
        // Samples are interleaved, and the integer division gives all channels of a frame the same
        // time: in stereo, samples 0 and 1 are both frame 0 and samples 2 and 3 frame 1. The peak
        // is 12000 + 6000 = 18000, well inside 16 bits.
        double t = double(i / size_t(channels)) / rate;
        samples[i] = int16_t(std::lround(12000 * std::sin(2 * M_PI * 1000 * t) + 6000 * std::sin(2 * M_PI * 5000 * t)));
    }
    return samples;
}

void BM_ResampleOwn(benchmark::State& state)
{
    int32_t rate = int32_t(state.range(0));
    int32_t channels = int32_t(state.range(1));
    std::vector<int16_t> input = tone(rate, channels);
    SampleRateConverter converter(channels, rate, 44100);
    std::vector<int16_t> output;
    // One second of input makes about 44100 frames; the 4096 more leave room for the tail. clear()
    // keeps the capacity, so appending within this room does not reallocate during the timing.
    output.reserve(size_t(44100 + 4096) * size_t(channels));
    int64_t frames = 0;
    for (auto _ : state) {
        output.clear();
        // The last block is shorter: 48000 frames are 46 blocks of 1024 and one of 896, and 16000
        // are 15 blocks and one of 640.
        for (int32_t at = 0; at < rate; at += kBlock)
            converter.convert(input.data() + size_t(at) * size_t(channels), std::min(kBlock, rate - at), output);
        converter.finish(output);
        benchmark::DoNotOptimize(output.data());
        frames += rate;
    }
    state.counters["input frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ResampleOwn)->Args({ 48000, 2 })->Args({ 16000, 1 });

// filterSize 0: libswresample's default filter (32 taps, cut-off 97 %).
void BM_ResampleSwresample(benchmark::State& state)
{
    int32_t rate = int32_t(state.range(0));
    int32_t channels = int32_t(state.range(1));
    int64_t filterSize = state.range(2);
    std::vector<int16_t> input = tone(rate, channels);
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    SwrContext* context = nullptr;
    if (swr_alloc_set_opts2(&context, &layout, AV_SAMPLE_FMT_S16, 44100, &layout, AV_SAMPLE_FMT_S16, rate, 0, nullptr) < 0) {
        state.SkipWithError("swr_alloc_set_opts2 failed");
        return;
    }
    // The options take effect in swr_init, so they have to be set before it. A filter size of 0
    // leaves them all alone.
    if (filterSize) {
        double cutoff = 0.95;
        av_opt_set_int(context, "filter_size", filterSize, 0);
        av_opt_set_double(context, "cutoff", cutoff, 0);
        av_opt_set_int(context, "filter_type", SWR_FILTER_TYPE_KAISER, 0);
        av_opt_set_int(context, "kaiser_beta", 9, 0);
    }
    if (swr_init(context) < 0) {
        state.SkipWithError("swr_init failed");
        swr_free(&context);
        return;
    }
    std::vector<int16_t> output(size_t(44100 + 8192) * size_t(channels));
    int64_t frames = 0;
    for (auto _ : state) {
        // Counts frames, not samples: the output pointer moves on by written times the channels,
        // while the room passed to swr_convert shrinks by the same number of frames.
        int32_t written = 0;
        for (int32_t at = 0; at < rate; at += kBlock) {
            const uint8_t* in[] = { reinterpret_cast<const uint8_t*>(input.data() + size_t(at) * size_t(channels)) };
            uint8_t* out[] = { reinterpret_cast<uint8_t*>(output.data() + size_t(written) * size_t(channels)) };
            int made = swr_convert(context, out, 44100 + 8192 - written, in, std::min(kBlock, rate - at));
            // A negative result is an error code and must not move the output position back.
            written += std::max(made, 0);
        }
        uint8_t* out[] = { reinterpret_cast<uint8_t*>(output.data() + size_t(written) * size_t(channels)) };
        // Null input tells libswresample that the sound has ended, and it hands out the frames its
        // filter still held back.
        written += std::max(swr_convert(context, out, 44100 + 8192 - written, nullptr, 0), 0);
        benchmark::DoNotOptimize(output.data());
        frames += rate;
    }
    state.counters["input frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    swr_free(&context);
}
// The third argument counts taps over both sides of the filter, hence twice kZeroCrossings.
BENCHMARK(BM_ResampleSwresample)
    ->Args({ 48000, 2, 0 })
    ->Args({ 16000, 1, 0 })
    ->Args({ 48000, 2, 2 * SampleRateConverter::kZeroCrossings })
    ->Args({ 16000, 1, 2 * SampleRateConverter::kZeroCrossings });

} // namespace
