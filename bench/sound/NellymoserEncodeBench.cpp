// Nellymoser encoding of microphone blocks (a tone with a sweep, 256 samples a packet, what the
// microphone's capture thread encodes) against libavcodec's Nellymoser encoder on the same
// samples, in the same run.
#include "media/sound/Nellymoser.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace glimt::sound;

// Both benchmarks draw their input from the same generator and encode it packet by packet, in
// order, through one encoder that is opened before the timing and lives across all iterations. The
// first hands raw 16-bit samples to the nelly calls, the second sends float frames to libavcodec
// and drains its packets. Each reports input samples per second as "frames/s", so the two counters
// compare directly.
constexpr int kEncodeRate = 8000;
// 125 packets of 256 samples are 32000 samples, and 32000 / 8000 is 4 seconds.
constexpr int kEncodePackets = 125; // four seconds at 8 kHz

// A 1 kHz tone at half scale with a softer sweep, so that no two packets are alike.
std::vector<int16_t> microphoneBlocks()
{
    std::vector<int16_t> samples(size_t(kEncodePackets) * kNellyPacketSamples);
    for (size_t i = 0; i < samples.size(); ++i) {
        double t = double(i) / kEncodeRate;
        // The two amplitudes add up to 0.6 at most, about 19660 after scaling, so the sum stays
        // inside 16 bits. The sweep's phase 200t + 100t² has the slope 200 + 200t, so it climbs
        // from 200 Hz to 1000 Hz over the four seconds.
        double value = 0.4 * std::sin(2 * M_PI * 1000 * t) + 0.2 * std::sin(2 * M_PI * (200 * t + 100 * t * t));
        samples[i] = int16_t(std::lround(value * 32767));
    }
    return samples;
}

void BM_NellymoserEncode(benchmark::State& state)
{
    std::vector<int16_t> samples = microphoneBlocks();
    std::vector<uint8_t> coded(kNellyPacketBytes);
    NellymoserHandle* handle = nullptr;
    if (nellyCreateEncoder(&handle) != kNellyOk) {
        state.SkipWithError("no encoder");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        for (int packet = 0; packet < kEncodePackets; ++packet) {
            NellymoserFrame frame;
            frame.pcm = samples.data() + size_t(packet) * kNellyPacketSamples;
            frame.pcmCount = kNellyPacketSamples;
            // Each packet overwrites the last one's bytes, as only the encoding time matters.
            frame.coded = coded.data();
            frame.codedSize = kNellyPacketBytes;
            if (nellyEncode(handle, &frame) != kNellyOk) {
                state.SkipWithError("encoding failed");
                break;
            }
        }
        benchmark::DoNotOptimize(coded.data());
        frames += int64_t(kEncodePackets) * kNellyPacketSamples;
    }
    nellyDestroyEncoder(&handle);
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NellymoserEncode);

// libavcodec's encoder takes floats; the conversion from the 16-bit samples is done once, out of
// the timing.
void BM_NellymoserEncodeAvcodec(benchmark::State& state)
{
    std::vector<int16_t> samples = microphoneBlocks();
    std::vector<float> floats(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        floats[i] = float(samples[i]) / 32768.0f;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_NELLYMOSER);
    if (!codec) {
        state.SkipWithError("no libavcodec Nellymoser encoder");
        return;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    av_channel_layout_default(&context->ch_layout, 1);
    context->sample_rate = kEncodeRate;
    context->sample_fmt = AV_SAMPLE_FMT_FLT;
    if (avcodec_open2(context, codec, nullptr) != 0) {
        avcodec_free_context(&context);
        state.SkipWithError("libavcodec refused the encoder");
        return;
    }
    AVFrame* frame = av_frame_alloc();
    // The sample count, format and layout must be set before av_frame_get_buffer, which sizes the
    // frame's buffer from them.
    frame->nb_samples = kNellyPacketSamples;
    frame->format = AV_SAMPLE_FMT_FLT;
    av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    int64_t frames = 0;
    int64_t pts = 0;
    for (auto _ : state) {
        for (int block = 0; block < kEncodePackets; ++block) {
            // The encoder may still hold a reference to the buffer of the frame sent before. This
            // call gives the frame a buffer of its own in that case, so that the copy below cannot
            // change samples still in use.
            av_frame_make_writable(frame);
            std::memcpy(frame->data[0], floats.data() + size_t(block) * kNellyPacketSamples,
                sizeof(float) * kNellyPacketSamples);
            // The timestamp runs on from one iteration to the next, because the encoder stays open
            // and expects time to go forward.
            frame->pts = pts;
            pts += kNellyPacketSamples;
            if (avcodec_send_frame(context, frame) == 0) {
                // A sent frame may yield no packet yet, so the loop takes whatever is ready and
                // ends at the first refusal.
                while (avcodec_receive_packet(context, packet) == 0)
                    av_packet_unref(packet);
            }
        }
        frames += int64_t(kEncodePackets) * kNellyPacketSamples;
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NellymoserEncodeAvcodec);

} // namespace
