#include "media/sound/SoundMix.h"
#include "media/sound/internal/ChannelPipeline.h"
#include "media/sound/tests/MixerTestSupport.h"
#include "media/sound/tests/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace glimt::sound {
namespace {

using testing::ConstantSound;
using testing::SinkMixer;
using testing::soxStat;
using testing::TestPlayer;

constexpr uint32_t kStereo16At44 = makeFormatFlags(kFormatPcmLittle, 3, true, true);

// A channel the test holds one reference to; the mixer takes its own while it plays.
struct Channel {
    Channel(SoundPlayer* player, SoundDescriptor& descriptor)
        : channel(new CSoundChannel(player, nullptr))
    {
        channel->setDescriptor(&descriptor);
    }
    ~Channel() { channel->release(); }
    CSoundChannel* operator->() { return channel; }
    CSoundChannel& operator*() { return *channel; }
    CSoundChannel* channel;
};

class ScriptHook final : public SoundChannelScript { };

TEST(SoundMix, SaturatesAndSumsSixteenBitChannels)
{
    SinkMixer mixer;
    TestPlayer player;
    ConstantSound loud(kStereo16At44, 4096, 30000);
    ConstantSound quiet(kStereo16At44, 4096, -1000);
    Channel a(&player, loud.descriptor);
    Channel b(&player, loud.descriptor);
    ASSERT_TRUE(mixer.startChannel(*a, 10));
    ASSERT_TRUE(mixer.startChannel(*b, 10));
    mixer.pump(1);
    std::vector<int16_t> two = mixer.samples16();
    ASSERT_EQ(two.size(), 2048u);
    for (int16_t s : two)
        ASSERT_EQ(s, 32767);
    EXPECT_NEAR(soxStat(two).maximumAmplitude, 32767.0 / 32768, 1e-4);
    // Three and more go through the accumulator: 30000 + 30000 - 1000 still saturates, one
    // quiet channel alone is copied.
    Channel c(&player, quiet.descriptor);
    ASSERT_TRUE(mixer.startChannel(*c, 10));
    mixer.sink.clear();
    mixer.pump(1);
    for (int16_t s : mixer.samples16())
        ASSERT_EQ(s, 32767);
    mixer.stopSound(&loud.descriptor);
    mixer.sink.clear();
    mixer.pump(1);
    for (int16_t s : mixer.samples16())
        ASSERT_EQ(s, -1000);
    mixer.stopAll();
}

TEST(SoundMix, EightBitOutputMixesAroundTheMiddle)
{
    SinkMixer mixer(makeFormatFlags(0, 3, false, true), 2048);
    TestPlayer player;
    uint32_t flags = makeFormatFlags(kFormatPcmLittle, 3, false, true);
    ConstantSound silence(flags, 4096, 128);
    ConstantSound high(flags, 4096, 200);
    Channel a(&player, silence.descriptor);
    Channel b(&player, silence.descriptor);
    Channel c(&player, silence.descriptor);
    for (Channel* channel : { &a, &b, &c })
        ASSERT_TRUE(mixer.startChannel(**channel, 10));
    mixer.pump(1);
    ASSERT_EQ(mixer.sink.size(), 2048u);
    for (uint8_t s : mixer.sink)
        ASSERT_EQ(s, 128);
    Channel d(&player, high.descriptor);
    Channel e(&player, high.descriptor);
    ASSERT_TRUE(mixer.startChannel(*d, 10));
    ASSERT_TRUE(mixer.startChannel(*e, 10));
    mixer.sink.clear();
    mixer.pump(1);
    for (uint8_t s : mixer.sink)
        ASSERT_EQ(s, 255);
    mixer.stopAll();
}

TEST(SoundMix, NoChannelIsSilenceAndClearsTheCapture)
{
    SinkMixer mixer;
    TestPlayer player;
    ConstantSound sound(kStereo16At44, 1024, 500);
    ScriptHook script;
    Channel channel(&player, sound.descriptor);
    channel->setScript(&script);
    ASSERT_TRUE(mixer.startChannel(*channel, 10));
    EXPECT_TRUE(mixer.captureEnabled());
    mixer.pump(1);
    int16_t left[512];
    int16_t right[512];
    mixer.readCapture(left, right);
    EXPECT_EQ(left[0], 500);
    EXPECT_EQ(right[511], 500);
    mixer.pump(1);
    mixer.purgeStopped();
    EXPECT_FALSE(mixer.hasChannels());
    mixer.sink.clear();
    mixer.pump(1);
    for (int16_t s : mixer.samples16())
        ASSERT_EQ(s, 0);
    mixer.readCapture(left, right);
    EXPECT_EQ(left[0], 0);
    EXPECT_EQ(mixer.captureContexts()[0], nullptr);
    mixer.stopAll();
}

TEST(SoundMix, AdmitsThirtyTwoChannelsAndEightOldOnes)
{
    SinkMixer mixer;
    TestPlayer player;
    ConstantSound sound(kStereo16At44, 100000, 1);
    std::vector<std::unique_ptr<Channel>> channels;
    for (int i = 0; i < 33; ++i) {
        channels.push_back(std::make_unique<Channel>(&player, sound.descriptor));
        EXPECT_EQ(mixer.startChannel(**channels.back(), 10), i < 32) << i;
    }
    mixer.stopAll();
    channels.clear();
    // Content of version 7 refuses a ninth channel of versions below 8; version 8 comes in.
    for (int i = 0; i < 9; ++i) {
        channels.push_back(std::make_unique<Channel>(&player, sound.descriptor));
        EXPECT_EQ(mixer.startChannel(**channels.back(), 7), i < 8) << i;
    }
    channels.push_back(std::make_unique<Channel>(&player, sound.descriptor));
    EXPECT_TRUE(mixer.startChannel(**channels.back(), 8));
    mixer.stopAll();
    mixer.stopAll();
}

TEST(SoundMix, EnvelopeFadesInAcrossBuffers)
{
    SinkMixer mixer;
    TestPlayer player;
    ConstantSound sound(kStereo16At44, 88200, 16384);
    Channel channel(&player, sound.descriptor);
    SoundEnvelopePoint points[2] = { { 0, 0, 32768 }, { 44100, 32768, 0 } };
    channel->setEnvelope(points, 2);
    ASSERT_TRUE(mixer.startChannel(*channel, 10));
    mixer.pump(50);
    std::vector<int16_t> out = mixer.samples16();
    // The left ramps up and the right down over one second, buffer boundaries included.
    for (int frame = 0; frame < 44100; frame += 331) {
        double expectedLeft = 16384.0 * frame / 44100;
        double expectedRight = 16384.0 * (44100 - frame) / 44100;
        EXPECT_NEAR(out[2 * size_t(frame)], expectedLeft, 2) << frame;
        EXPECT_NEAR(out[2 * size_t(frame) + 1], expectedRight, 2) << frame;
    }
    // Past the last point the levels stay.
    EXPECT_EQ(out[2 * 45000], 16384);
    EXPECT_EQ(out[2 * 45000 + 1], 0);
    mixer.stopAll();
    mixer.stopAll();
}

TEST(SoundMix, TransformsPanAndGlobalVolume)
{
    SinkMixer mixer;
    TestPlayer player;
    ConstantSound sound(kStereo16At44, 44100, 10000);
    Channel channel(&player, sound.descriptor);
    // Everything to the left at half volume.
    channel->setTransform({ 50, 100, 100, 0, 0 });
    ASSERT_TRUE(mixer.startChannel(*channel, 10));
    mixer.pump(2);
    std::vector<int16_t> out = mixer.samples16();
    EXPECT_EQ(out[0], 10000);
    EXPECT_EQ(out[1], 0);
    // The global transform's volume 0 silences every channel.
    player.global.volume = 0;
    mixer.sink.clear();
    mixer.pump(2);
    testing::SoxStat stat = soxStat(mixer.samples16());
    EXPECT_EQ(stat.maximumAmplitude, 0);
    EXPECT_EQ(stat.minimumAmplitude, 0);
    mixer.stopAll();
    mixer.stopAll();
}

TEST(SoundMix, CompletesAScriptChannelOnce)
{
    SinkMixer mixer;
    TestPlayer player;
    ConstantSound sound(kStereo16At44, 3000, 7);
    ScriptHook script;
    Channel channel(&player, sound.descriptor);
    channel->setScript(&script);
    channel->setLoops(2);
    ASSERT_TRUE(mixer.startChannel(*channel, 10));
    mixer.pump(10);
    mixer.purgeStopped();
    mixer.pump(3);
    mixer.purgeStopped();
    EXPECT_EQ(player.completions, 1);
    std::vector<int16_t> out = mixer.samples16();
    // Two passes of 3000 frames, then silence.
    EXPECT_EQ(out[2 * 5999], 7);
    EXPECT_EQ(out[2 * 6000], 0);
    mixer.stopAll();
}

TEST(SoundMix, UpsamplesWithMidpointsThatContinueAcrossBuffers)
{
    SinkMixer mixer;
    TestPlayer player;
    // An 11025 Hz mono 8-bit ramp of 4 a sample, so that its quarter steps are whole bytes.
    uint32_t flags = makeFormatFlags(kFormatPcmLittle, 1, false, false);
    ConstantSound sound(flags, 1000, 0);
    for (size_t i = 0; i < sound.data.size(); ++i)
        sound.data[i] = uint8_t(((i + 7) * 4) & 0xFF);
    Channel channel(&player, sound.descriptor);
    ASSERT_TRUE(mixer.startChannel(*channel, 10));
    mixer.pump(3);
    std::vector<int16_t> out = mixer.samples16();
    // Four output frames a source sample, each a quarter step (1 byte, 256 in 16 bits) higher,
    // also across the buffers' boundaries (every 256 source samples); the ramp wraps every 64.
    int checked = 0;
    for (int frame = 8; frame < 3 * 1024; ++frame) {
        if (((frame - 1) / 4 + 7) % 64 == 63 || (frame / 4 + 7) % 64 == 0)
            continue;
        ASSERT_EQ(out[2 * size_t(frame)] - out[2 * size_t(frame - 1)], 256) << frame;
        ASSERT_EQ(out[2 * size_t(frame) + 1], out[2 * size_t(frame)]);
        ++checked;
    }
    EXPECT_GT(checked, 2900);
    mixer.stopAll();
}

class TestSource final : public SoundChannelSource {
public:
    bool pull(CSoundChannel& channel) override
    {
        ++calls;
        if (blocks == 0)
            return false;
        --blocks;
        if (makeAvailable)
            channel.availableSamples = makeAvailable;
        return true;
    }
    int calls { 0 };
    int blocks { 0 };
    int32_t makeAvailable { 0 };
};

TEST(SoundMix, StreamingChannelsPlaySilenceForEmptyBlocks)
{
    SinkMixer mixer;
    TestPlayer player;
    ConstantSound sound(kStereo16At44, 256, 9000);
    TestSource source;
    source.blocks = 1000;
    Channel channel(&player, sound.descriptor);
    channel->setSource(&source);
    ASSERT_TRUE(mixer.startChannel(*channel, 10));
    // Each callback that makes nothing available plays one block of silence.
    mixer.pump(1);
    EXPECT_EQ(source.calls, 4);
    for (int16_t s : mixer.samples16())
        ASSERT_EQ(s, 0);
    // Samples that the decoder never delivers end the buffer in silence once patience runs out.
    ConstantSound empty(kStereo16At44, 0, 0);
    empty.descriptor.sampleCount = 256;
    TestSource starving;
    starving.blocks = 1000;
    starving.makeAvailable = 100;
    Channel starved(&player, empty.descriptor);
    starved->setSource(&starving);
    ASSERT_TRUE(mixer.startChannel(*starved, 10));
    mixer.pump(1);
    EXPECT_LT(starving.calls, 40);
    mixer.stopAll();
    mixer.stopAll();
}

// An ADPCM sound cut short (its count more than its data holds) plays silence after its data, in
// every buffer: not the samples its working memory kept from the buffer before.
TEST(SoundMix, ASoundCutShortEndsInSilence)
{
    std::vector<uint8_t> data = testing::readFixture("adpcm_4_1.adpcm");
    ASSERT_FALSE(data.empty());
    data.resize(data.size() / 2);
    SoundDescriptor descriptor;
    descriptor.formatFlags = makeFormatFlags(kFormatAdpcm, 3, true, false);
    descriptor.samples = data.data();
    descriptor.dataLength = uint32_t(data.size());
    descriptor.sampleCount = 9000;
    SinkMixer mixer;
    TestPlayer player;
    Channel channel(&player, descriptor);
    ASSERT_TRUE(mixer.startChannel(*channel, 10));
    mixer.pump(9);
    std::vector<int16_t> played = mixer.samples16();
    ASSERT_EQ(played.size(), 9u * 2048);
    // 4-bit codes: two frames a byte, less the block headers.
    const size_t held = data.size() * 2 - 8;
    ASSERT_NE(played[(held - 100) * 2], 0);
    auto heard = std::find_if(played.begin() + std::ptrdiff_t(held * 2), played.end(), [](int16_t s) { return s != 0; });
    EXPECT_EQ(heard - played.begin(), std::ptrdiff_t(played.size()));
}

TEST(SoundMix, AChannelWithoutADecoderIsRefusedOrPurged)
{
    SinkMixer mixer;
    TestPlayer player;
    ConstantSound sound(makeFormatFlags(9, 3, true, true), 1000, 1);
    Channel channel(&player, sound.descriptor);
    EXPECT_FALSE(mixer.startChannel(*channel, 10));
    // Deferred, it is ended at the first preparation instead of waiting for ever.
    Channel deferred(&player, sound.descriptor);
    deferred->setDeferred(true);
    ASSERT_TRUE(mixer.startChannel(*deferred, 10));
    mixer.startDeferred(&player);
    EXPECT_FALSE(mixer.hasChannels());
    mixer.stopAll();
}

TEST(SoundXform, ComposesAndSaturates)
{
    SoundXform half { 50, 100, 0, 0, 100 };
    SoundXform swap { 100, 0, 100, 100, 0 };
    SoundXform composed = SoundXform::concat(half, swap);
    EXPECT_EQ(composed, (SoundXform { 50, 0, 100, 100, 0 }));
    int16_t frame[2] = { 30000, 30000 };
    SoundXform both { 100, 100, 100, 100, 100 };
    both.apply(frame, 1, true);
    EXPECT_EQ(frame[0], 32767);
    int16_t negative[2] = { -30000, -30000 };
    both.apply(negative, 1, true);
    EXPECT_EQ(negative[1], -32768);
    int16_t untouched[2] = { 123, -456 };
    SoundXform {}.apply(untouched, 1, true);
    EXPECT_EQ(untouched[0], 123);
    EXPECT_EQ(untouched[1], -456);
}

TEST(SoundEnvelope, APointInsideTheBufferEndsTheRampThere)
{
    int16_t samples[16];
    std::fill(std::begin(samples), std::end(samples), int16_t(1000));
    // Mono at 44.1 kHz: full level until sample 8, then down to 0 at sample 16.
    SoundEnvelopePoint points[3] = { { 0, 32768, 32768 }, { 8, 32768, 32768 }, { 16, 0, 0 } };
    applySoundEnvelope(makeFormatFlags(0, 3, true, false), samples, 16, 0, 3, points);
    EXPECT_EQ(samples[7], 1000);
    EXPECT_EQ(samples[8], 1000);
    EXPECT_EQ(samples[12], 500);
    // A first point inside the buffer holds its levels over the whole buffer.
    std::fill(std::begin(samples), std::end(samples), int16_t(1000));
    SoundEnvelopePoint late[2] = { { 4, 16384, 16384 }, { 100, 32768, 32768 } };
    applySoundEnvelope(makeFormatFlags(0, 3, true, false), samples, 16, 0, 2, late);
    EXPECT_EQ(samples[0], 500);
    EXPECT_EQ(samples[15], 500);
}

} // namespace
} // namespace glimt::sound
