// MP3, ADPCM and Nellymoser decoding against libavcodec's decoders of the same data, and a 32-channel mixer
// fill (mixed rates, envelopes, transforms) against sox mixing the same inputs, which must not
// allocate once every channel has played its first buffer.
#include "bench/CountedAllocations.h"
#include "media/sound/Mp3.h"
#include "media/sound/SoundMix.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace glimt::sound;

// The decoding benchmarks load a fixture once, then decode all of it in every iteration with a
// newly created decoder, so that creation and start are timed on both sides. The libavcodec side
// gets the same bytes already cut into packets, and avcodecDecode() opens, feeds and frees a codec
// context per pass. The mixer benchmark builds 32 looping channels over generated tones, fills one
// buffer as a warm-up, and then counts allocations over the timed fills. The sox benchmark writes
// a second of each tone to files and times a whole sox process mixing them.
std::vector<uint8_t> fixture(const char* name)
{
    std::ifstream in(std::string(GLIMT_SOUND_FIXTURES) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Drops a leading ID3v2 tag, so that decoding starts at the MP3 frames. Data without the tag, or
// shorter than its 10-byte header, comes back unchanged.
std::vector<uint8_t> withoutId3v2(std::vector<uint8_t> file)
{
    if (file.size() < 10 || std::memcmp(file.data(), "ID3", 3) != 0)
        return file;
    // The tag's length is stored in four bytes of seven bits each and leaves out the 10-byte
    // header. The bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so 267 bytes go.
    size_t size = 10 + (size_t(file[6]) << 21 | size_t(file[7]) << 14 | size_t(file[8]) << 7 | file[9]);
    // The length comes from the file itself, so it is held to the file's size; a tag claiming more
    // empties the vector instead of erasing past its end.
    file.erase(file.begin(), file.begin() + long(std::min(size, file.size())));
    return file;
}

// Decodes until the decoder returns zero or less, and returns the frames made. A frame is one
// sample for each channel, so the buffer holds 4096 times the channels.
int64_t decodeAll(SoundDecoder& decoder, int channels)
{
    std::vector<int16_t> buffer(size_t(4096) * size_t(channels));
    int64_t frames = 0;
    for (;;) {
        int32_t got = decoder.decode(buffer.data(), 4096);
        if (got <= 0)
            break;
        frames += got;
        benchmark::DoNotOptimize(buffer.data());
    }
    return frames;
}

void BM_Mp3Decode(benchmark::State& state)
{
    std::vector<uint8_t> data = withoutId3v2(fixture("mp3_44100_2.mp3"));
    SoundDescriptor descriptor;
    descriptor.formatFlags = makeFormatFlags(kFormatMp3, 3, true, true);
    descriptor.samples = data.data();
    descriptor.dataLength = uint32_t(data.size());
    int64_t frames = 0;
    for (auto _ : state) {
        // A decoder that has reached its end gives nothing more, so each iteration makes a new
        // one. The format goes in above the low four bits, where the format flags keep it.
        std::unique_ptr<SoundDecoder> decoder = createSoundDecoder(kFormatMp3 << 4);
        decoder->start(&descriptor, true, false);
        frames += decodeAll(*decoder, 2);
    }
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mp3Decode);

// libavcodec's id of the movies' 2-5 bit ADPCM: the fourteenth of its ADPCM ids, a value its
// stable numbering keeps.
constexpr AVCodecID kMovieAdpcmCodec = AVCodecID(AV_CODEC_ID_ADPCM_IMA_QT + 13);

// libavcodec over the same frames, one packet a frame as its parser would cut them.
int64_t avcodecDecode(AVCodecID id, const std::vector<std::vector<uint8_t>>& packets, int channels, int rate)
{
    // This whole function runs inside the callers' timed loops, so finding and opening the codec
    // counts, like creating our decoder does. If the codec cannot be opened, the result is 0
    // frames.
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    av_channel_layout_default(&context->ch_layout, channels);
    context->sample_rate = rate;
    context->bits_per_coded_sample = 4;
    int64_t frames = 0;
    if (avcodec_open2(context, codec, nullptr) == 0) {
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        for (const std::vector<uint8_t>& data : packets) {
            // av_new_packet adds the zeroed padding that libavcodec's decoders may read past the
            // end of the data. The vectors have no such padding, which is why their bytes are
            // copied.
            av_new_packet(packet, int(data.size()));
            std::memcpy(packet->data, data.data(), data.size());
            if (avcodec_send_packet(context, packet) == 0) {
                // One packet may give no frame or several, so frames are taken until the decoder
                // has none ready. nb_samples counts samples per channel, the same unit as
                // decodeAll's result.
                while (avcodec_receive_frame(context, frame) == 0)
                    frames += frame->nb_samples;
            }
            // Releases the packet's buffer before the next av_new_packet allocates another for the
            // same packet.
            av_packet_unref(packet);
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    avcodec_free_context(&context);
    return frames;
}

// Cuts the stream into one packet per MP3 frame by reading each header and jumping ahead by the
// length it gives. A 417-byte frame at position 0 puts the next header at 417. Bytes that do not
// parse as a header are skipped one at a time until one does.
std::vector<std::vector<uint8_t>> mp3Packets(const std::vector<uint8_t>& data)
{
    std::vector<std::vector<uint8_t>> packets;
    Mp3FrameHeader header;
    size_t position = 0;
    while (position + 4 <= data.size()) {
        // A length of zero or less has to be refused too, as the position would otherwise not move
        // forward and the loop would not end.
        if (!parseMp3FrameHeader(data.data() + position, &header) || header.frameBytes() <= 0) {
            ++position;
            continue;
        }
        // A last frame cut off by the end of the data becomes a shorter packet.
        size_t end = std::min(data.size(), position + size_t(header.frameBytes()));
        packets.emplace_back(data.begin() + long(position), data.begin() + long(end));
        position = end;
    }
    return packets;
}

void BM_Mp3DecodeAvcodec(benchmark::State& state)
{
    // The packets are cut before the timing, so libavcodec is measured on decoding alone, without
    // the search for headers.
    std::vector<std::vector<uint8_t>> packets = mp3Packets(withoutId3v2(fixture("mp3_44100_2.mp3")));
    int64_t frames = 0;
    for (auto _ : state)
        frames += avcodecDecode(AV_CODEC_ID_MP3, packets, 2, 44100);
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mp3DecodeAvcodec);

void BM_AdpcmDecode(benchmark::State& state)
{
    std::vector<uint8_t> data = fixture("adpcm_4_2.adpcm");
    SoundDescriptor descriptor;
    descriptor.formatFlags = makeFormatFlags(kFormatAdpcm, 3, true, true);
    descriptor.samples = data.data();
    descriptor.dataLength = uint32_t(data.size());
    int64_t frames = 0;
    for (auto _ : state) {
        std::unique_ptr<SoundDecoder> decoder = createSoundDecoder(kFormatAdpcm << 4);
        decoder->start(&descriptor, true, false);
        // One call takes up to 9000 stereo frames, hence 18000 samples. The buffer is allocated
        // anew, and so timed, in every iteration.
        std::vector<int16_t> buffer(9000 * 2);
        frames += decoder->decode(buffer.data(), 9000);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AdpcmDecode);

void BM_AdpcmDecodeAvcodec(benchmark::State& state)
{
    // The whole fixture goes in as a single packet.
    std::vector<std::vector<uint8_t>> packets = { fixture("adpcm_4_2.adpcm") };
    int64_t frames = 0;
    for (auto _ : state)
        frames += avcodecDecode(kMovieAdpcmCodec, packets, 2, 44100);
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AdpcmDecodeAvcodec);

// ffmpeg's Nellymoser packets of two tones at 16 kHz (121 packets of 64 bytes), eight times over.
std::vector<uint8_t> nellyPackets()
{
    // The fixture is repeated to lengthen each pass: 8 * 121 packets are 968, which at 256 samples
    // each make 247808 frames, about 15.5 seconds.
    std::vector<uint8_t> once = fixture("nelly_ffmpeg.nelly");
    std::vector<uint8_t> data;
    for (int i = 0; i < 8; ++i)
        data.insert(data.end(), once.begin(), once.end());
    return data;
}

void BM_NellymoserDecode(benchmark::State& state)
{
    std::vector<uint8_t> data = nellyPackets();
    SoundDescriptor descriptor;
    descriptor.formatFlags = makeFormatFlags(kFormatNelly16k, 0, true, false);
    descriptor.samples = data.data();
    descriptor.dataLength = uint32_t(data.size());
    int64_t frames = 0;
    for (auto _ : state) {
        std::unique_ptr<SoundDecoder> decoder = createSoundDecoder(kFormatNelly16k << 4);
        decoder->start(&descriptor, true, false);
        frames += decodeAll(*decoder, 1);
    }
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NellymoserDecode);

// libavcodec takes the packets as its stream-file reader cuts them: one a tag.
void BM_NellymoserDecodeAvcodec(benchmark::State& state)
{
    std::vector<uint8_t> data = nellyPackets();
    std::vector<std::vector<uint8_t>> packets;
    // The condition admits full 64-byte packets only, so a shorter remainder would be left out.
    for (size_t at = 0; at + 64 <= data.size(); at += 64)
        packets.emplace_back(data.begin() + long(at), data.begin() + long(at + 64));
    int64_t frames = 0;
    for (auto _ : state)
        frames += avcodecDecode(AV_CODEC_ID_NELLYMOSER, packets, 1, 16000);
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NellymoserDecodeAvcodec);

// A mixer whose output is dropped.
class NullMix final : public SoundMix {
public:
    NullMix()
        : SoundMix(m_lock)
    {
        // Called in the body, once m_lock and m_open are constructed and virtual calls reach this
        // class's overrides.
        init();
    }
    // The shutdown has to happen here: by the time the base destructor runs, m_lock is gone and
    // the overrides no longer apply.
    ~NullMix() override { destroy(); }
    bool openOutput(uint32_t) override { return m_open = true; }
    void closeOutput() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    // Nothing plays the buffer, so no device reports it as finished; the benchmark calls
    // bufferQueued itself after each fill.
    void submitBuffer(SoundMixBuffer& buffer) override { benchmark::DoNotOptimize(buffer.data); }

private:
    // Recursive, so that a thread already holding it, as the benchmark's fill does, may take it
    // again inside the mixer.
    std::recursive_mutex m_lock;
    bool m_open { false };
};

// Ten seconds of a tone at each of the four rates, mono and stereo, 16-bit.
struct Inputs {
    // Builds 32 inputs whose rate code is i % 4 and which are stereo for odd i. Input 5, for
    // example, has rate code 1 and is stereo.
    Inputs()
    {
        for (int i = 0; i < 32; ++i) {
            int rateCode = i % 4;
            bool stereo = i % 2;
            int rate = sampleRateOfCode(rateCode);
            int frames = rate * 10;
            std::vector<int16_t> samples(size_t(frames) * (stereo ? 2 : 1));
            for (size_t k = 0; k < samples.size(); ++k)
                samples[k] = int16_t(3000 * std::sin(2 * M_PI * (200 + 37 * i) * double(k) / rate));
            data.push_back(std::move(samples));
            SoundDescriptor descriptor;
            descriptor.formatFlags = makeFormatFlags(kFormatPcmLittle, rateCode, true, stereo);
            // The descriptor points into the inner vector's own storage. That storage stays put
            // when the outer vector grows, since the inner vectors are moved, but a copied Inputs
            // would still point into the original.
            descriptor.samples = reinterpret_cast<const uint8_t*>(data.back().data());
            descriptor.dataLength = uint32_t(data.back().size() * 2);
            // sampleCount is in frames, while dataLength above is in bytes: a stereo frame counts
            // once here and as four bytes there.
            descriptor.sampleCount = frames;
            descriptors.push_back(descriptor);
        }
    }
    std::vector<std::vector<int16_t>> data;
    std::vector<SoundDescriptor> descriptors;
};

void BM_MixerFill32Channels(benchmark::State& state)
{
    // Static, because the library may call this function several times to settle the iteration
    // count, and the tones need building only once. The channels keep pointers to its descriptors.
    static Inputs inputs;
    NullMix mixer;
    SoundPlayer player;
    std::vector<CSoundChannel*> channels;
    // The two levels cross over 441000 positions, which is 10 seconds at 44.1 kHz, the length of
    // an input.
    SoundEnvelopePoint envelope[2] = { { 0, 0, 32768 }, { 441000, 32768, 0 } };
    for (int i = 0; i < 32; ++i) {
        auto* channel = new CSoundChannel(&player, nullptr);
        channel->setDescriptor(&inputs.descriptors[size_t(i)]);
        channel->setEnvelope(envelope, 2);
        channel->setTransform({ 80, 70, 30, 30, 70 });
        // A thousand loops of ten seconds keep the channels sounding through a long run; a channel
        // that ended would make the later fills cheaper.
        channel->setLoops(1000);
        mixer.startChannel(*channel, 10);
        channels.push_back(channel);
    }
    // Fills a buffer and at once marks it as queued, under the mixer's lock for both steps.
    auto fill = [&mixer] {
        std::lock_guard<std::recursive_mutex> guard(mixer.lock());
        mixer.fillBuffer(0, false);
        mixer.bufferQueued(0, 0);
    };
    // The first buffer gives each channel its decoder and working memory.
    fill();
    // Read after the warm-up fill, so that its allocations are not counted.
    size_t allocationsBefore = glimt::bench::countedAllocations();
    int64_t frames = 0;
    for (auto _ : state) {
        fill();
        frames += mixer.samplesPerBuffer44();
    }
    // Taken before the counters below are set, since adding them allocates as well.
    size_t allocations = glimt::bench::countedAllocations() - allocationsBefore;
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["allocations"] = double(allocations);
    if (allocations != 0)
        state.SkipWithError("the mixer allocated after its first buffer");
    // The channels are stopped before this function gives up its references to them.
    mixer.stopAll();
    for (CSoundChannel* channel : channels)
        channel->release();
}
BENCHMARK(BM_MixerFill32Channels);

// sox mixing the same 32 inputs (one second each, first resampled to 44.1 kHz stereo outside
// the timing, since sox mixes inputs of one format only): the time of its run per output frame,
// for comparison with the fill above, which also converts.
void BM_SoxMix32Inputs(benchmark::State& state)
{
    static Inputs inputs;
    std::vector<std::string> paths;
    for (int i = 0; i < 32; ++i) {
        std::string raw = "/tmp/glimt-bench-sound-" + std::to_string(i) + ".raw";
        std::string converted = "/tmp/glimt-bench-sound-" + std::to_string(i) + "-44.raw";
        FILE* file = std::fopen(raw.c_str(), "wb");
        const std::vector<int16_t>& samples = inputs.data[size_t(i)];
        // A tenth of the ten-second input is one second, whatever the rate or channel count:
        // 882000 samples of 44.1 kHz stereo become 88200, or 44100 frames.
        std::fwrite(samples.data(), 2, samples.size() / 10, file);
        // Closing writes out what stdio still buffers; sox reads the file by its path right after.
        std::fclose(file);
        // The rate and channel count must follow the same rules in i as Inputs does, because a raw
        // file carries no header to tell them.
        std::string convert = "sox -t raw -e signed -b 16 -r " + std::to_string(sampleRateOfCode(i % 4)) + " -c "
            + std::to_string(i % 2 ? 2 : 1) + " " + raw + " -t raw -r 44100 -c 2 " + converted + " 2>/dev/null";
        if (std::system(convert.c_str()) != 0) {
            state.SkipWithError("sox could not convert the inputs");
            return;
        }
        std::remove(raw.c_str());
        paths.push_back(converted);
    }
    std::string command = "sox -m";
    for (const std::string& path : paths)
        command += " -t raw -e signed -b 16 -r 44100 -c 2 -v 0.8 " + path;
    command += " -t raw /dev/null 2>/dev/null";
    int64_t frames = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        int status = std::system(command.c_str());
        auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The mixing happens in a child process, whose work this process's CPU time would not
        // show, so the wall time of the call is reported through UseManualTime.
        state.SetIterationTime(seconds);
        if (status != 0) {
            state.SkipWithError("sox failed");
            break;
        }
        // The inputs last one second at 44.1 kHz, so each run mixes 44100 frames.
        frames += 44100;
    }
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    for (const std::string& path : paths)
        std::remove(path.c_str());
}
BENCHMARK(BM_SoxMix32Inputs)->UseManualTime()->Iterations(5);

} // namespace
