// The microphone core: the format table of codecs and rates, the setters' clamps, the gain and
// activity of captured blocks against numpy's table, silence and activity on a fake clock, the
// packets of each codec decoded again (G.711 and Speex also by ffmpeg, Speex with a voice from
// espeak-ng too), the synthetic microphone's samples through the capture
// thread, a recording device that is not there, and the process's list cleared while an instance
// captures.

#include "media/capture/CoreMicrophone.h"
#include "media/capture/DeviceMicrophone.h"
#include "media/capture/MicrophoneDevices.h"
#include "media/capture/SyntheticMicrophone.h"
#include "media/sound/G711.h"
#include "media/sound/Nellymoser.h"

#include <gtest/gtest.h>

#include <speex/speex.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace core_microphone_test {

using media::CoreMicrophone;
using media::MicrophoneInstance;
using media::MicrophonePacket;
using media::SyntheticMicrophone;

// A core the test itself owns, lent to instances it outlives.
std::shared_ptr<CoreMicrophone> lent(CoreMicrophone& core)
{
    return std::shared_ptr<CoreMicrophone>(std::shared_ptr<CoreMicrophone>(), &core);
}

// Hands out blocks of the tone (or of silence while quiet is set), whenever asked.
class FakeInput final : public media::PlatformMicrophoneInput {
public:
    bool open(int32_t sampleRate, int32_t blockSamples) override
    {
        ++opens;
        if (refuseRate == sampleRate)
            return false;
        rate = sampleRate;
        block = blockSamples;
        return true;
    }
    void close() override { ++closes; }
    bool read(int16_t* destination) override
    {
        if (lost)
            return false;
        for (int32_t i = 0; i < block; ++i) {
            int64_t n = produced + i;
            if (!recording.empty())
                destination[i] = n < int64_t(recording.size()) ? recording[size_t(n)] : 0;
            else
                destination[i] = quiet ? 0 : SyntheticMicrophone::toneSample(n, rate);
        }
        produced += block;
        return true;
    }
    // A block as read, for driving captureBlock without the thread.
    std::vector<int16_t> next()
    {
        std::vector<int16_t> samples(static_cast<size_t>(block));
        read(samples.data());
        return samples;
    }

    int32_t rate { 0 };
    int32_t block { 0 };
    int64_t produced { 0 };
    // Played instead of the tone when set, then silence.
    std::vector<int16_t> recording;
    bool quiet { false };
    int32_t refuseRate { -1 };
    std::atomic<bool> lost { false };
    bool isLost() const override { return lost; }
    int32_t opens { 0 };
    int32_t closes { 0 };
};

struct Fixture {
    int32_t now { 5000 };
    CoreMicrophone core { 0, "Fake", 50, false, [this] { return now; } };
    FakeInput* input { nullptr };
    std::vector<MicrophonePacket> packets;

    Fixture()
    {
        auto fake = std::make_unique<FakeInput>();
        input = fake.get();
        core.attachInput(std::move(fake));
        core.setThreadEnabled(false);
    }
    // Opens the input at the pending format and listens for packets as a consumer of the kind.
    std::unique_ptr<MicrophoneInstance> listen(media::MicrophoneConsumer kind = media::MicrophoneConsumer::Stream)
    {
        auto instance = std::make_unique<MicrophoneInstance>(lent(core));
        instance->addConsumer(kind, [this](const MicrophonePacket& packet) { packets.push_back(packet); });
        EXPECT_TRUE(core.openInput());
        return instance;
    }
    void capture(int32_t blocks, int32_t stepMs)
    {
        for (int32_t i = 0; i < blocks; ++i) {
            std::vector<int16_t> samples = input->next();
            core.captureBlock(samples.data());
            now += stepMs;
        }
    }
};

// The power of one frequency in the samples from the first given on.
double tonePower(const std::vector<int16_t>& samples, size_t from, double hz, double rate)
{
    double re = 0, im = 0;
    for (size_t i = from; i < samples.size(); ++i) {
        re += samples[i] * std::cos(2 * M_PI * hz * double(i) / rate);
        im += samples[i] * std::sin(2 * M_PI * hz * double(i) / rate);
    }
    return re * re + im * im;
}

// Codec and rate asked for: the rate kept, the packet format byte and the block's samples.
TEST(CoreMicrophone, FormatTable)
{
    struct Case {
        const char* codec;
        int32_t rate;
        int32_t keptRate;
        int32_t formatByte;
        int32_t samplesPerBlock;
    };
    const Case cases[] = {
        { "nellymoser", 1, 5, 0x62, 256 },
        { "nellymoser", 5, 5, 0x62, 256 },
        { "nellymoser", 8, 8, 0x52, 256 },
        { "nellymoser", 9, 11, 0x66, 512 },
        { "nellymoser", 12, 16, 0x42, 768 },
        { "nellymoser", 22, 22, 0x6A, 1024 },
        { "nellymoser", 30, 44, 0x6E, 2048 },
        { "speex", 8, 16, 0xB2, 640 },
        { "speex", 11, 16, 0xB6, 640 },
        { "speex", 16, 16, 0xB2, 640 },
        { "speex", 22, 16, 0xBA, 640 },
        { "speex", 44, 16, 0xBE, 640 },
        { "PCMA", 44, 8, 0x72, 160 },
        { "pcmu", 5, 8, 0x82, 160 },
    };
    for (const Case& c : cases) {
        Fixture f;
        EXPECT_EQ(f.core.setCodec(c.codec), 0) << c.codec;
        f.core.setRate(c.rate);
        EXPECT_EQ(f.core.rate(), c.keptRate) << c.codec << " " << c.rate;
        EXPECT_EQ(f.core.pendingFormatByte(), c.formatByte) << c.codec << " " << c.rate;
        ASSERT_TRUE(f.core.openInput());
        EXPECT_EQ(f.core.formatByte(), c.formatByte) << c.codec << " " << c.rate;
        EXPECT_EQ(f.core.samplesPerBlock(), c.samplesPerBlock) << c.codec << " " << c.rate;
        EXPECT_EQ(f.input->block, c.samplesPerBlock) << c.codec << " " << c.rate;
        EXPECT_EQ(f.core.pendingFormatByte(), -1);
    }
}

TEST(CoreMicrophone, SettersClampAndFollowTheCodec)
{
    Fixture f;
    // A new core: Nellymoser at 8 kHz, two frames a packet, gain from the setting.
    EXPECT_EQ(f.core.codec(), "nellymoser");
    EXPECT_EQ(f.core.rate(), 8);
    EXPECT_EQ(f.core.pendingFormatByte(), 0x52);
    EXPECT_EQ(f.core.gain(), 50);
    EXPECT_EQ(f.core.gainFactor(), 1.0f);
    EXPECT_EQ(f.core.activityLevel(), -1);
    EXPECT_EQ(f.core.setCodec("mp3"), 1);
    EXPECT_EQ(f.core.codec(), "nellymoser");
    // Speex and G.711 settings are ignored under Nellymoser.
    f.core.setFramesPerPacket(5);
    f.core.setEncodeQuality(9);
    f.core.setNoiseSuppressionLevel(-10);
    f.core.setEnableVAD(false);
    EXPECT_EQ(f.core.framesPerPacket(), 2);
    EXPECT_EQ(f.core.encodeQuality(), 6);
    EXPECT_EQ(f.core.noiseSuppressionLevel(), -30);
    EXPECT_TRUE(f.core.enableVAD());
    EXPECT_EQ(f.core.setCodec("Speex"), 0);
    f.core.setRate(44);
    EXPECT_EQ(f.core.pendingFormatByte(), 0xBE);
    f.core.setFramesPerPacket(20);
    EXPECT_EQ(f.core.framesPerPacket(), 8);
    EXPECT_EQ(f.core.pendingFormatByte(), 0xB2);
    f.core.setEncodeQuality(-3);
    EXPECT_EQ(f.core.encodeQuality(), 0);
    f.core.setNoiseSuppressionLevel(5);
    EXPECT_EQ(f.core.noiseSuppressionLevel(), 0);
    f.core.setEnableVAD(false);
    EXPECT_FALSE(f.core.enableVAD());

    struct Gain {
        double asked;
        double gain;
        float factor;
    };
    for (const Gain& g : { Gain { 0.0005, 0, 0 }, Gain { 100, 100, 10 }, Gain { 150, 100, 10 }, Gain { 0, 0, 0 },
             Gain { 50, 50, 1 }, Gain { NAN, 0, 0 } }) {
        f.core.setGain(g.asked);
        EXPECT_EQ(f.core.gain(), g.gain) << g.asked;
        EXPECT_FLOAT_EQ(f.core.gainFactor(), g.factor) << g.asked;
    }
    struct Silence {
        double level;
        int32_t timeout;
        double keptLevel;
        int32_t keptTimeout;
    };
    for (const Silence& s : { Silence { 150, -1, 100, 2000 }, Silence { -4, -7, 0, 0 }, Silence { 30, 500, 30, 500 } }) {
        f.core.setSilenceLevel(s.level, s.timeout);
        EXPECT_EQ(f.core.silenceLevel(), s.keptLevel);
        EXPECT_EQ(f.core.silenceTimeout(), s.keptTimeout);
    }
    // The player's setting applies until a script chooses.
    f.core.setUseEchoSuppression(true, false);
    EXPECT_TRUE(f.core.useEchoSuppression());
    f.core.setUseEchoSuppression(false, true);
    f.core.setUseEchoSuppression(true, false);
    EXPECT_FALSE(f.core.useEchoSuppression());
}

// The first block of the tone after the gain, and its activity level, as numpy computes them.
TEST(CoreMicrophone, GainAndActivityMatchNumpy)
{
    struct Case {
        int32_t rate;
        double gain;
        int32_t first[24];
        int32_t level;
    };
    const Case cases[] = {
#include "MicrophoneTables.inc"
    };
    for (const Case& c : cases) {
        Fixture f;
        f.core.setRate(c.rate / 1000);
        f.core.setGain(c.gain);
        auto instance = f.listen();
        ASSERT_EQ(f.input->rate, c.rate);
        std::vector<int16_t> samples = f.input->next();
        f.core.captureBlock(samples.data());
        for (int i = 0; i < 24; ++i)
            EXPECT_EQ(samples[size_t(i)], c.first[i]) << c.rate << " gain " << c.gain << " sample " << i;
        EXPECT_EQ(f.core.activityLevel(), c.level) << c.rate << " gain " << c.gain;
    }
}

// Echo suppression halves the input while the speaker plays (the activity is measured before
// the halving); without suppression, or with the speaker quiet, the input is whole.
TEST(CoreMicrophone, EchoSuppressionHalvesWhileTheSpeakerPlays)
{
    struct Case {
        bool suppression;
        bool playing;
        int16_t peak;
    };
    for (const Case& c : { Case { true, true, 4096 }, Case { true, false, 8192 }, Case { false, true, 8192 } }) {
        Fixture f;
        f.core.setUseEchoSuppression(c.suppression, true);
        f.core.setSpeakerPlaying(c.playing);
        auto instance = f.listen();
        std::vector<int16_t> samples = f.input->next();
        f.core.captureBlock(samples.data());
        EXPECT_EQ(samples[2], c.peak) << c.suppression << c.playing;
        EXPECT_EQ(samples[6], -c.peak) << c.suppression << c.playing;
        EXPECT_EQ(f.core.activityLevel(), 30) << c.suppression << c.playing;
    }
}

// Sound starts at once; silence is reported once the level stayed below the threshold for the
// timeout, with an empty packet that tells streams that sound paused.
TEST(CoreMicrophone, SilenceAndActivityOnAFakeClock)
{
    Fixture f;
    f.core.setCodec("pcmu");
    f.core.setSilenceLevel(10, 1000);
    auto instance = f.listen();
    EXPECT_TRUE(f.core.isSilent());
    f.capture(1, 20);
    EXPECT_FALSE(f.core.isSilent());
    EXPECT_TRUE(instance->takeActivityChanged());
    EXPECT_FALSE(instance->takeActivityChanged());
    ASSERT_EQ(f.packets.size(), 1u);
    f.input->quiet = true;
    // Quiet blocks before the timeout are still sent as sound.
    f.capture(50, 20);
    EXPECT_FALSE(f.core.isSilent());
    EXPECT_FALSE(instance->takeActivityChanged());
    EXPECT_EQ(f.packets.size(), 51u);
    f.capture(1, 20);
    EXPECT_TRUE(f.core.isSilent());
    EXPECT_TRUE(instance->takeActivityChanged());
    ASSERT_EQ(f.packets.size(), 52u);
    EXPECT_TRUE(f.packets.back().payload.empty());
    EXPECT_EQ(f.core.activityLevel(), 0);
    // Silent blocks send nothing; sound again starts the media clock from the timer.
    f.capture(10, 20);
    EXPECT_EQ(f.packets.size(), 52u);
    f.input->quiet = false;
    int32_t resumed = f.now;
    f.capture(1, 20);
    EXPECT_TRUE(instance->takeActivityChanged());
    EXPECT_EQ(f.packets.back().time, resumed);

    // With level 0 every block is sound.
    Fixture g;
    g.core.setCodec("pcma");
    g.core.setSilenceLevel(0, 0);
    auto other = g.listen(media::MicrophoneConsumer::Viewer);
    g.input->quiet = true;
    g.capture(20, 100);
    EXPECT_FALSE(g.core.isSilent());
    EXPECT_EQ(g.packets.size(), 20u);
}

// Blocks of sound follow each other on the media clock by their sample count, even when the
// timer is late or jitters, and restart from the timer when it runs ahead.
TEST(CoreMicrophone, MediaClockFollowsTheSamples)
{
    Fixture f;
    f.core.setCodec("pcma");
    auto instance = f.listen();
    f.now = 1000;
    f.capture(1, 0);
    f.capture(1, 0);
    f.capture(1, 0);
    ASSERT_EQ(f.packets.size(), 3u);
    EXPECT_EQ(f.packets[0].time, 1000);
    EXPECT_EQ(f.packets[1].time, 1020);
    EXPECT_EQ(f.packets[2].time, 1040);
    f.now = 5000;
    f.capture(1, 0);
    EXPECT_EQ(f.packets[3].time, 5000);
}

// A codec that changes while sound goes on (and with it the rate the samples are counted at)
// keeps the blocks following each other: the first block at the new rate comes one block after
// the last at the old, not where the old count would reach at the new rate.
TEST(CoreMicrophone, MediaClockGoesOnWhenTheCodecChangesItsRate)
{
    Fixture f;
    f.core.setCodec("speex");
    auto instance = f.listen();
    f.now = 1000;
    f.capture(10, 0);
    ASSERT_EQ(f.packets.size(), 10u);
    int32_t speexBlock = f.packets[1].time - f.packets[0].time;
    ASSERT_GT(speexBlock, 0);
    int32_t lastSpeex = f.packets.back().time;
    f.core.setCodec("pcma");
    ASSERT_TRUE(f.core.openInput());
    f.capture(3, 0);
    ASSERT_EQ(f.packets.size(), 13u);
    EXPECT_EQ(f.packets[10].time, lastSpeex + speexBlock);
    EXPECT_EQ(f.packets[11].time, f.packets[10].time + 20);
    EXPECT_EQ(f.packets[12].time, f.packets[10].time + 40);
}

// Each codec's packet: the format byte, then the encoded block, which decodes back to the tone.
TEST(CoreMicrophone, PacketsOfEachCodecDecodeToTheTone)
{
    // G.711: 2 frames of 80 samples, 161 bytes.
    for (const char* codec : { "pcma", "pcmu" }) {
        Fixture f;
        f.core.setCodec(codec);
        auto instance = f.listen();
        std::vector<int16_t> block = f.input->next();
        std::vector<int16_t> sent = block;
        f.core.captureBlock(block.data());
        ASSERT_EQ(f.packets.size(), 1u);
        const std::vector<uint8_t>& payload = f.packets[0].payload;
        ASSERT_EQ(payload.size(), 161u) << codec;
        bool alaw = codec[3] == 'a';
        EXPECT_EQ(payload[0], alaw ? 0x72 : 0x82);
        for (size_t i = 0; i < 160; ++i) {
            int16_t decoded = alaw ? glimt::sound::alawDecode(payload[1 + i]) : glimt::sound::mulawDecode(payload[1 + i]);
            EXPECT_NEAR(decoded, sent[i], 260) << codec << " " << i;
        }
    }

    // Nellymoser at 8 kHz: one 64-byte packet for 256 samples; the decoder gives the tone back.
    {
        Fixture f;
        auto instance = f.listen(media::MicrophoneConsumer::Viewer);
        std::vector<int16_t> sent;
        for (int i = 0; i < 4; ++i) {
            std::vector<int16_t> block = f.input->next();
            sent.insert(sent.end(), block.begin(), block.end());
            f.core.captureBlock(block.data());
        }
        ASSERT_EQ(f.packets.size(), 4u);
        glimt::sound::NellymoserHandle* decoder = nullptr;
        ASSERT_EQ(glimt::sound::nellyCreateDecoder(&decoder), 0);
        std::vector<int16_t> decoded;
        for (MicrophonePacket& packet : f.packets) {
            ASSERT_EQ(packet.payload.size(), 65u);
            EXPECT_EQ(packet.payload[0], 0x52);
            int16_t pcm[256];
            glimt::sound::NellymoserFrame frame;
            frame.pcm = pcm;
            frame.coded = packet.payload.data() + 1;
            frame.codedSize = 64;
            ASSERT_EQ(glimt::sound::nellyDecode(decoder, &frame, 1), 0);
            decoded.insert(decoded.end(), pcm, pcm + 256);
        }
        glimt::sound::nellyDestroyDecoder(&decoder);
        // A speech codec does not keep the waveform of a tone, but its frequency dominates.
        EXPECT_GT(tonePower(decoded, 256, 1000, 8000), 100 * tonePower(decoded, 256, 2500, 8000));
    }

    // Speex at 16 kHz: 2 frames of 320 samples in one packet; decoded, the tone's 1000 Hz is there.
    {
        Fixture f;
        f.core.setCodec("speex");
        auto instance = f.listen();
        for (int i = 0; i < 6; ++i)
            f.capture(1, 40);
        ASSERT_EQ(f.packets.size(), 6u);
        void* decoder = speex_decoder_init(&speex_wb_mode);
        SpeexBits bits;
        speex_bits_init(&bits);
        std::vector<int16_t> decoded;
        for (MicrophonePacket& packet : f.packets) {
            EXPECT_EQ(packet.payload[0], 0xB2);
            ASSERT_GT(packet.payload.size(), 20u);
            speex_bits_read_from(&bits, reinterpret_cast<char*>(packet.payload.data() + 1), int(packet.payload.size() - 1));
            for (int frame = 0; frame < 2; ++frame) {
                int16_t pcm[320];
                ASSERT_EQ(speex_decode_int(decoder, &bits, pcm), 0);
                decoded.insert(decoded.end(), pcm, pcm + 320);
            }
        }
        speex_bits_destroy(&bits);
        speex_decoder_destroy(decoder);
        ASSERT_EQ(decoded.size(), 6u * 640);
        EXPECT_GT(tonePower(decoded, 2560, 1000, 16000), 100 * tonePower(decoded, 2560, 3000, 16000));
    }
}

// Two streams and a viewer on one instance each hear every packet; one leaving takes nothing
// from the others (before, a second stream took the one sink over, and the first one's leaving
// silenced it). One consumer of a kind counts 1, more count 2.
TEST(CoreMicrophone, EveryConsumerHearsEveryPacketAndLeavesTheOthersAlone)
{
    using media::MicrophoneConsumer;
    Fixture f;
    f.core.setCodec("pcmu");
    MicrophoneInstance instance(lent(f.core));
    ASSERT_TRUE(f.core.openInput());
    std::vector<int> heard(3, 0);
    uint64_t first = instance.addConsumer(MicrophoneConsumer::Stream, [&](const MicrophonePacket&) { ++heard[0]; });
    uint64_t second = instance.addConsumer(MicrophoneConsumer::Stream, [&](const MicrophonePacket&) { ++heard[1]; });
    uint64_t viewer = instance.addConsumer(MicrophoneConsumer::Viewer, [&](const MicrophonePacket&) { ++heard[2]; });
    EXPECT_EQ(instance.consumerCount(), 3);
    f.capture(2, 20);
    EXPECT_EQ(heard, (std::vector<int> { 2, 2, 2 }));
    instance.removeConsumer(first);
    EXPECT_EQ(instance.consumerCount(), 2);
    f.capture(1, 20);
    EXPECT_EQ(heard, (std::vector<int> { 2, 3, 3 }));
    // Removing twice changes nothing.
    instance.removeConsumer(first);
    instance.removeConsumer(viewer);
    EXPECT_EQ(instance.consumerCount(), 1);
    f.capture(1, 20);
    EXPECT_EQ(heard, (std::vector<int> { 2, 4, 3 }));
    instance.removeConsumer(second);
    EXPECT_EQ(instance.consumerCount(), 0);
    f.capture(1, 20);
    EXPECT_EQ(heard, (std::vector<int> { 2, 4, 3 }));
}

// Consumers come and go on the main thread while the capture thread hands packets out: capture
// runs while one is left, a removed sink is never called again, and the one that stays hears the
// synthetic microphone all along.
TEST(CoreMicrophone, ConsumersComeAndGoWhileTheThreadSends)
{
    using media::MicrophoneConsumer;
    CoreMicrophone core(0, "Synthetic", 50, false);
    core.setCodec("pcma");
    core.attachInput(std::make_unique<SyntheticMicrophone>());
    MicrophoneInstance instance(lent(core));
    std::atomic<int> kept { 0 };
    uint64_t staying = instance.addConsumer(MicrophoneConsumer::Stream, [&](const MicrophonePacket&) { ++kept; });
    EXPECT_TRUE(core.isCapturing());
    for (int round = 0; round < 20; ++round) {
        auto calls = std::make_shared<std::atomic<int>>(0);
        auto removed = std::make_shared<std::atomic<bool>>(false);
        auto misplaced = std::make_shared<std::atomic<bool>>(false);
        uint64_t passing = instance.addConsumer(round % 2 ? MicrophoneConsumer::Viewer : MicrophoneConsumer::Stream,
            [calls, removed, misplaced](const MicrophonePacket&) {
                if (*removed)
                    *misplaced = true;
                ++*calls;
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        instance.removeConsumer(passing);
        *removed = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_FALSE(*misplaced) << round;
        EXPECT_TRUE(core.isCapturing());
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (kept < 20 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(kept.load(), 20);
    instance.removeConsumer(staying);
    EXPECT_FALSE(core.isCapturing());
}

// Samples wait for the main thread up to the backlog limit; blocks beyond it are lost, but
// still counted, so that the next event's position tells the gap.
TEST(CoreMicrophone, SampleBacklogIsBounded)
{
    Fixture f;
    f.core.setRate(44);
    auto instance = f.listen();
    instance->setWantsSampleData(true);
    int32_t block = f.input->block;
    ASSERT_EQ(block, 2048);
    int32_t fits = int32_t(CoreMicrophone::kMaxSampleDataBytes / 2 / uint32_t(block));
    f.capture(fits + 3, 46);
    std::vector<int16_t> samples;
    int64_t total = 0;
    ASSERT_TRUE(f.core.takeSampleData(samples, total));
    EXPECT_EQ(samples.size(), size_t(fits) * size_t(block));
    EXPECT_EQ(total, int64_t(fits + 3) * block);
    EXPECT_FALSE(f.core.takeSampleData(samples, total));
    f.capture(1, 46);
    ASSERT_TRUE(f.core.takeSampleData(samples, total));
    EXPECT_EQ(samples.size(), size_t(block));
    EXPECT_EQ(total, int64_t(fits + 4) * block);
    // The first sample of the block after the gap is the tone at its place.
    EXPECT_EQ(samples[1], SyntheticMicrophone::toneSample(total - block + 1, 44100));
}

// A recording device that goes away ends capture: the thread stops and the level reads -1.
TEST(CoreMicrophone, VanishedInputEndsCapture)
{
    CoreMicrophone core(0, "Fake", 50, false);
    auto fake = std::make_unique<FakeInput>();
    FakeInput* input = fake.get();
    core.attachInput(std::move(fake));
    auto instance = std::make_unique<MicrophoneInstance>(lent(core));
    instance->addConsumer(media::MicrophoneConsumer::Stream, {});
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (core.activityLevel() < 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(core.activityLevel(), 30);
    input->lost = true;
    while (core.isCapturing() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(core.isCapturing());
    EXPECT_EQ(core.activityLevel(), -1);
    EXPECT_EQ(input->closes, 1);
    EXPECT_TRUE(core.lost());
    EXPECT_TRUE(core.isUnavailable());
    // A lost input is not opened again: a rescan gives the device a new core.
    input->lost = false;
    instance->addConsumer(media::MicrophoneConsumer::Viewer, {});
    EXPECT_FALSE(core.isCapturing());
    EXPECT_EQ(input->opens, 1);
}

// Writes packets as the audio messages of a stream file, the container ffmpeg reads them from.
void writeMicrophoneStreamFile(const std::string& path, const std::vector<MicrophonePacket>& packets)
{
    std::ofstream out(path, std::ios::binary);
    const uint8_t header[] = { 'F', 'L', 'V', 1, 0x04, 0, 0, 0, 9, 0, 0, 0, 0 };
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    for (const MicrophonePacket& packet : packets) {
        uint32_t size = uint32_t(packet.payload.size());
        uint32_t time = uint32_t(packet.time);
        const uint8_t tag[] = { 8, uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size), uint8_t(time >> 16), uint8_t(time >> 8),
            uint8_t(time), uint8_t(time >> 24), 0, 0, 0 };
        out.write(reinterpret_cast<const char*>(tag), sizeof tag);
        out.write(reinterpret_cast<const char*>(packet.payload.data()), std::streamsize(size));
        uint32_t total = size + 11;
        const uint8_t trailer[] = { uint8_t(total >> 24), uint8_t(total >> 16), uint8_t(total >> 8), uint8_t(total) };
        out.write(reinterpret_cast<const char*>(trailer), sizeof trailer);
    }
}

// Runs a command that writes 16-bit samples into a file and answers them; false when the
// command fails (the tool is missing or refuses).
bool readSamplesFrom(const std::string& command, const std::string& output, std::vector<int16_t>& samples)
{
    int status = std::system(command.c_str());
    std::ifstream in(output, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(output.c_str());
    if (status != 0)
        return false;
    samples.resize(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return true;
}

// ffmpeg's decoding of a stream file of microphone packets at 16 kHz through the decoder named.
bool decodeSpeexWithFfmpeg(const std::string& decoder, const std::vector<MicrophonePacket>& packets, std::vector<int16_t>& samples)
{
    std::string base = ::testing::TempDir() + "microphone_speex_" + std::to_string(::getpid());
    writeMicrophoneStreamFile(base + ".str", packets);
    bool decoded = readSamplesFrom("ffmpeg -v error -y -c:a " + decoder + " -i " + base + ".str -f s16le -ac 1 -ar 16000 " + base + ".s16",
        base + ".s16", samples);
    std::remove((base + ".str").c_str());
    return decoded;
}

double rootMeanSquare(const int16_t* samples, size_t count)
{
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return count ? std::sqrt(sum / double(count)) : 0;
}

// Pearson's correlation of two series of the same length.
double correlationOf(const std::vector<double>& x, const std::vector<double>& y)
{
    double meanX = 0, meanY = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        meanX += x[i] / double(x.size());
        meanY += y[i] / double(y.size());
    }
    double covariance = 0, varianceX = 0, varianceY = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        covariance += (x[i] - meanX) * (y[i] - meanY);
        varianceX += (x[i] - meanX) * (x[i] - meanX);
        varianceY += (y[i] - meanY) * (y[i] - meanY);
    }
    return covariance / std::sqrt(varianceX * varianceY);
}

// The G.711 packets' bytes as ffmpeg decodes them: the same samples our decoders give, and the
// tone within the companding's error.
TEST(CoreMicrophone, FfmpegDecodesTheG711Packets)
{
    for (const char* codec : { "pcma", "pcmu" }) {
        Fixture f;
        f.core.setCodec(codec);
        auto instance = f.listen();
        std::vector<int16_t> sent;
        for (int i = 0; i < 25; ++i) {
            std::vector<int16_t> block = f.input->next();
            sent.insert(sent.end(), block.begin(), block.end());
            f.core.captureBlock(block.data());
            f.now += 20;
        }
        ASSERT_EQ(f.packets.size(), 25u);
        std::string base = ::testing::TempDir() + "microphone_" + codec + "_" + std::to_string(::getpid());
        std::vector<uint8_t> coded;
        {
            std::ofstream out(base + ".raw", std::ios::binary);
            for (const MicrophonePacket& packet : f.packets) {
                out.write(reinterpret_cast<const char*>(packet.payload.data() + 1), std::streamsize(packet.payload.size() - 1));
                coded.insert(coded.end(), packet.payload.begin() + 1, packet.payload.end());
            }
        }
        std::string format = codec[3] == 'a' ? "alaw" : "mulaw";
        std::vector<int16_t> decoded;
        bool ran = readSamplesFrom("ffmpeg -v quiet -y -f " + format + " -ar 8000 -ac 1 -i " + base + ".raw -f s16le " + base + ".s16",
            base + ".s16", decoded);
        std::remove((base + ".raw").c_str());
        if (!ran)
            GTEST_SKIP() << "ffmpeg is missing";
        ASSERT_EQ(decoded.size(), sent.size()) << codec;
        for (size_t i = 0; i < sent.size(); ++i) {
            int16_t theirs = decoded[i];
            int16_t ours = codec[3] == 'a' ? glimt::sound::alawDecode(coded[i]) : glimt::sound::mulawDecode(coded[i]);
            ASSERT_EQ(theirs, ours) << codec << " " << i;
            EXPECT_NEAR(theirs, sent[i], 260) << codec << " " << i;
        }
    }
}

// Two seconds of the tone in Speex packets of one, two and eight frames, decoded by ffmpeg through
// libspeex (which reads every frame of a packet) and through its own decoder (which reads the first
// frame of each, so only packets of one frame): the tone, at the level it was sent, all along.
// The noise suppressor and voice detection are off: both take a steady tone for noise.
TEST(CoreMicrophone, FfmpegDecodesTheSpeexPacketsToTheTone)
{
    struct Case {
        const char* decoder;
        int32_t framesPerPacket;
    };
    const Case cases[] = { { "libspeex", 1 }, { "libspeex", 2 }, { "libspeex", 8 }, { "speex", 1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.decoder) + " with " + std::to_string(c.framesPerPacket) + " frames a packet");
        Fixture f;
        f.core.setCodec("speex");
        f.core.setFramesPerPacket(c.framesPerPacket);
        f.core.setNoiseSuppressionLevel(0);
        f.core.setEnableVAD(false);
        auto instance = f.listen();
        int32_t packetSamples = 320 * c.framesPerPacket;
        int32_t packets = 32000 / packetSamples;
        f.capture(packets, packetSamples / 16);
        ASSERT_EQ(f.packets.size(), size_t(packets));
        std::vector<int16_t> decoded;
        if (!decodeSpeexWithFfmpeg(c.decoder, f.packets, decoded))
            GTEST_SKIP() << "ffmpeg cannot decode Speex through " << c.decoder;
        ASSERT_EQ(decoded.size(), size_t(packets * packetSamples));
        // Each quarter second after the first: the tone dominates, as loud as it was sent.
        double sentLevel = SyntheticMicrophone::kToneAmplitude / std::sqrt(2.0);
        for (size_t from = 4000; from + 4000 <= decoded.size(); from += 4000) {
            std::vector<int16_t> part(decoded.begin() + std::ptrdiff_t(from), decoded.begin() + std::ptrdiff_t(from + 4000));
            EXPECT_GT(tonePower(part, 0, 1000, 16000), 100 * tonePower(part, 0, 3000, 16000)) << "at " << from;
            EXPECT_NEAR(rootMeanSquare(part.data(), part.size()), sentLevel, sentLevel / 5) << "at " << from;
        }
    }
}

// At the default settings (noise suppression -30 dB, voice detection on) a voice comes through
// Speex and ffmpeg with its syllables, while a steady tone is taken for noise and fades: by 1.5 s
// more than 30 dB down. The voice is espeak-ng's, at 16 kHz through sox.
TEST(CoreMicrophone, SpeexDefaultsKeepAVoiceAndFadeASteadyTone)
{
    std::string base = ::testing::TempDir() + "microphone_voice_" + std::to_string(::getpid());
    std::vector<int16_t> voice;
    if (!readSamplesFrom("espeak-ng -w " + base + ".wav 'The copper sulfate turns blue when water is added to the beaker' && sox "
                + base + ".wav -r 16000 -c 1 -b 16 -e signed " + base + ".raw && rm -f " + base + ".wav",
            base + ".raw", voice))
        GTEST_SKIP() << "espeak-ng or sox is missing";
    ASSERT_GT(voice.size(), 32000u);

    auto speexAtDefaults = [](std::vector<int16_t> recording, size_t samples) {
        Fixture f;
        f.core.setCodec("speex");
        f.input->recording = std::move(recording);
        auto instance = f.listen();
        f.core.setSilenceLevel(0, -1);
        f.capture(int32_t(samples / 640), 40);
        return f.packets;
    };

    std::vector<int16_t> decoded;
    size_t voiceSamples = voice.size() / 640 * 640;
    if (!decodeSpeexWithFfmpeg("libspeex", speexAtDefaults(voice, voiceSamples), decoded))
        GTEST_SKIP() << "ffmpeg cannot decode Speex through libspeex";
    ASSERT_EQ(decoded.size(), voiceSamples);
    // The loudness of each 20 ms, in dB, sent and heard a little later (the noise suppressor's
    // overlapping windows hold the sound back by a frame, the codec by its look-ahead): at the
    // delay that matches best, the same shape, and that delay below 50 ms.
    double best = -1;
    int32_t bestDelay = 0;
    for (int32_t delay = 0; delay <= 1600; delay += 80) {
        std::vector<double> sent, heard;
        for (size_t from = 0; from + 320 + size_t(delay) <= voiceSamples; from += 320) {
            sent.push_back(20 * std::log10(1 + rootMeanSquare(voice.data() + from, 320)));
            heard.push_back(20 * std::log10(1 + rootMeanSquare(decoded.data() + from + size_t(delay), 320)));
        }
        double correlation = correlationOf(sent, heard);
        if (correlation > best) {
            best = correlation;
            bestDelay = delay;
        }
    }
    EXPECT_GT(best, 0.9);
    EXPECT_LT(bestDelay, 800);
    EXPECT_NEAR(rootMeanSquare(decoded.data(), decoded.size()), rootMeanSquare(voice.data(), voiceSamples),
        rootMeanSquare(voice.data(), voiceSamples) / 2);

    ASSERT_TRUE(decodeSpeexWithFfmpeg("libspeex", speexAtDefaults({}, 32000), decoded));
    ASSERT_EQ(decoded.size(), 32000u);
    double start = rootMeanSquare(decoded.data() + 1600, 1600);
    double later = rootMeanSquare(decoded.data() + 24000, 8000);
    EXPECT_GT(start, 500);
    EXPECT_LT(later, start / 31.6);
}

// A format the input refuses falls back to the last that worked.
TEST(CoreMicrophone, RefusedFormatFallsBack)
{
    Fixture f;
    f.input->refuseRate = 22050;
    f.core.setRate(11);
    ASSERT_TRUE(f.core.openInput());
    f.core.setRate(22);
    ASSERT_TRUE(f.core.openInput());
    EXPECT_EQ(f.input->rate, 11025);
    EXPECT_EQ(f.core.formatByte(), 0x66);
}

// The capture thread runs while sample data is wanted: the buffered samples are the tone after
// the gain, each at its place in the count of captured samples.
TEST(CoreMicrophone, SyntheticMicrophoneSamplesThroughTheThread)
{
    CoreMicrophone core(0, "Synthetic microphone", 50, false);
    core.attachInput(std::make_unique<SyntheticMicrophone>());
    core.setRate(11);
    core.setSilenceLevel(0, -1);
    auto instance = std::make_unique<MicrophoneInstance>(lent(core));
    EXPECT_FALSE(core.isCapturing());
    instance->setWantsSampleData(true);
    EXPECT_TRUE(core.isCapturing());
    std::vector<int16_t> all;
    int64_t total = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (all.size() < 2048 && std::chrono::steady_clock::now() < until) {
        std::vector<int16_t> samples;
        if (core.takeSampleData(samples, total))
            all.insert(all.end(), samples.begin(), samples.end());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(all.size(), 2048u);
    EXPECT_EQ(total, int64_t(all.size()));
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], SyntheticMicrophone::toneSample(int64_t(i), 11025)) << i;
    EXPECT_EQ(core.activityLevel(), 31);
    instance->setWantsSampleData(false);
    EXPECT_FALSE(core.isCapturing());
    EXPECT_EQ(core.activityLevel(), -1);
}

// Without a recording device the input does not open and capture ends at once.
TEST(CoreMicrophone, MissingRecordingDeviceFailsCleanly)
{
    const char* old = std::getenv("SDL_AUDIODRIVER");
    std::string saved = old ? old : "";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    CoreMicrophone core(0, "None", 50, false);
    core.attachInput(std::make_unique<media::DeviceMicrophone>("no such device"));
    EXPECT_FALSE(core.openInput());
    auto instance = std::make_unique<MicrophoneInstance>(lent(core));
    instance->addConsumer(media::MicrophoneConsumer::Stream, {});
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (core.isCapturing() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(core.isCapturing());
    EXPECT_EQ(core.activityLevel(), -1);
    instance.reset();
    if (old)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}

// Clearing the process's microphones while an instance captures from one: the capture thread
// stops and the input closes before clear returns; the instance's core stays valid (index -1,
// settings kept, no more samples, never capturing again) until the instance goes, and a new
// scan makes a new microphone.
TEST(CoreMicrophone, ClearingTheDevicesStopsACapturingMicrophoneItsInstanceStillHolds)
{
    media::MicrophoneDevices& devices = media::MicrophoneDevices::instance();
    devices.clear();
    devices.scan(true);
    auto instance = std::make_unique<MicrophoneInstance>(devices.find(0));
    CoreMicrophone& held = instance->core();
    std::weak_ptr<CoreMicrophone> watch = devices.find(0);
    instance->setWantsSampleData(true);
    std::vector<int16_t> samples;
    int64_t total = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!held.takeSampleData(samples, total) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GT(total, 0);

    devices.clear();
    EXPECT_TRUE(held.retired());
    EXPECT_FALSE(held.isCapturing());
    EXPECT_EQ(held.index(), -1);
    EXPECT_EQ(held.name(), "Synthetic microphone");
    EXPECT_EQ(held.activityLevel(), -1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(held.takeSampleData(samples, total));
    held.setGain(70);
    EXPECT_EQ(held.gain(), 70);
    instance->setWantsSampleData(false);
    instance->setWantsSampleData(true);
    instance->addConsumer(media::MicrophoneConsumer::Stream, {});
    instance->addConsumer(media::MicrophoneConsumer::Viewer, {});
    EXPECT_FALSE(held.isCapturing());
    EXPECT_EQ(devices.count(), 0);
    EXPECT_EQ(devices.find(0), nullptr);

    devices.scan(true);
    std::shared_ptr<CoreMicrophone> fresh = devices.find(0);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh.get(), &held);
    EXPECT_EQ(fresh->index(), 0);
    fresh.reset();
    EXPECT_FALSE(watch.expired());
    instance.reset();
    EXPECT_TRUE(watch.expired());
    devices.clear();
}

// A rescan matches microphones by their name: one found again keeps its core (settings,
// instances and capture) under its new index, one gone stops for good and leaves the list while
// its instance still holds it, one new gets a core of its own.
TEST(MicrophoneDevices, RescanKeepsTheMicrophonesFoundAgain)
{
    media::MicrophoneDevices& devices = media::MicrophoneDevices::instance();
    std::vector<std::string> present { "Headset", "Webcam microphone" };
    devices.clear();
    devices.setEnumerator([&] {
        std::vector<media::MicrophoneDevice> found;
        for (const std::string& name : present)
            found.push_back({ name, [] { return std::make_unique<SyntheticMicrophone>(); } });
        return found;
    });
    devices.scan(false);
    ASSERT_EQ(devices.count(), 2);
    std::shared_ptr<CoreMicrophone> headset = devices.find(0);
    std::shared_ptr<CoreMicrophone> webcam = devices.find(1);
    webcam->setGain(70);
    MicrophoneInstance instance(webcam);
    std::atomic<int> heard { 0 };
    instance.addConsumer(media::MicrophoneConsumer::Stream, [&](const MicrophonePacket&) { ++heard; });
    EXPECT_TRUE(webcam->isCapturing());

    present = { "Webcam microphone", "USB microphone" };
    devices.rescan(false);
    EXPECT_EQ(devices.names(), (std::vector<std::string> { "Webcam microphone", "USB microphone" }));
    EXPECT_EQ(devices.find(0), webcam);
    EXPECT_EQ(webcam->index(), 0);
    EXPECT_EQ(webcam->gain(), 70);
    EXPECT_TRUE(webcam->isCapturing());
    EXPECT_EQ(headset->index(), -1);
    EXPECT_TRUE(headset->retired());
    ASSERT_TRUE(devices.find(1));
    EXPECT_EQ(devices.find(1)->index(), 1);
    int32_t before = heard;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (heard < before + 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GE(heard.load(), before + 3);

    present = {};
    devices.rescan(false);
    EXPECT_EQ(devices.count(), 0);
    EXPECT_EQ(webcam->index(), -1);
    EXPECT_FALSE(webcam->isCapturing());
    EXPECT_EQ(webcam->gain(), 70);
    devices.setEnumerator({});
    devices.clear();
}

} // namespace core_microphone_test
