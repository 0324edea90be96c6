#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/runtime/LegacySound.h"
#include "media/sound/Mp3.h"
#include "media/sound/SoundDecoder.h"
#include "media/sound/SoundMix.h"
#include "movie/MovieWriter.h"
#include "movie/ScriptPlayer.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/LegacyDisplayBridge.h"
#include "player/globals/CTGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerSound.h"
#include "player/tests/PlayerTestSupport.h"
#include "player/tests/ScriptPlayerTest.h"
#include "player/tests/SinkSoundMix.h"
#include "player/tests/SoundMovies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace player::testing {
namespace {

using ClockedSinkMix = SinkSoundMix;

constexpr int16_t kEventSoundLevel = 10000;

// A movie at 25 frames per second whose timeline streams 16-bit mono 44.1 kHz sound: frame f
// carries a block of kBlockSamples samples of the value (f + 1) × 100. Its dictionary holds an
// event sound (kEventSoundId) of a second at kEventSoundLevel.
std::vector<uint8_t> streamingMovie(int frames)
{
    movie::MovieWriter writer;
    beginSoundMovie(writer, kFrameRate, frames);
    const uint8_t format = uint8_t(glimt::sound::makeFormatFlags(glimt::sound::kFormatPcmLittle, 3, true, false));
    writer.beginTag(14, true);
    writer.putU32(0);
    writer.putU16(kEventSoundId);
    writer.putByte(format);
    writer.putU32(44100);
    for (int i = 0; i < 44100; ++i)
        writer.putU16(uint16_t(kEventSoundLevel));
    writer.finishTag();
    writer.beginTag(45, false);
    writer.putByte(format & 0x0F);
    writer.putByte(format);
    writer.putU16(kBlockSamples);
    writer.finishTag();
    for (int f = 0; f < frames; ++f) {
        writer.beginTag(19, true);
        writer.putU32(0);
        for (int i = 0; i < kBlockSamples; ++i)
            writer.putU16(uint32_t((f + 1) * 100));
        writer.finishTag();
        writer.beginTag(1, false);
        writer.finishTag();
    }
    return endSoundMovie(writer);
}

// A movie at 25 frames per second whose timeline streams 4-bit stereo ADPCM at 44.1 kHz: frame f
// carries the fixture's packet f (each after its 16-bit little-endian length in blocks), then
// ten frames follow without sound.
std::vector<uint8_t> adpcmStreamMovie(const std::vector<uint8_t>& blocks)
{
    movie::MovieWriter writer;
    std::vector<std::pair<size_t, size_t>> packets;
    for (size_t at = 0; at + 2 <= blocks.size();) {
        size_t length = size_t(blocks[at] | blocks[at + 1] << 8);
        packets.emplace_back(at + 2, std::min(length, blocks.size() - at - 2));
        at += 2 + length;
    }
    const int frames = int(packets.size()) + 10;
    beginSoundMovie(writer, kFrameRate, frames);
    const uint8_t format = uint8_t(glimt::sound::makeFormatFlags(glimt::sound::kFormatAdpcm, 3, true, true));
    writer.beginTag(45, false);
    writer.putByte(format & 0x0F);
    writer.putByte(format);
    writer.putU16(kBlockSamples);
    writer.finishTag();
    for (int f = 0; f < frames; ++f) {
        if (size_t(f) < packets.size()) {
            writer.beginTag(19, true);
            writer.putU32(0);
            writer.putBytes(blocks.data() + packets[size_t(f)].first, packets[size_t(f)].second);
            writer.finishTag();
        }
        writer.beginTag(1, false);
        writer.finishTag();
    }
    return endSoundMovie(writer);
}

// A movie at 25 frames per second whose timeline streams Nellymoser (format 6) at 44.1 kHz: each
// frame's block holds the 64-byte packets (256 samples each) that start before the frame ends,
// then ten frames follow without sound.
std::vector<uint8_t> nellymoserStreamMovie(const std::vector<uint8_t>& packets)
{
    movie::MovieWriter writer;
    const size_t count = packets.size() / 64;
    const int frames = int(count * 256 / kBlockSamples) + 11;
    beginSoundMovie(writer, kFrameRate, frames);
    const uint8_t format = uint8_t(glimt::sound::makeFormatFlags(glimt::sound::kFormatNelly, 3, true, false));
    writer.beginTag(45, false);
    writer.putByte(format & 0x0F);
    writer.putByte(format);
    writer.putU16(kBlockSamples);
    writer.finishTag();
    size_t next = 0;
    for (int f = 0; f < frames; ++f) {
        size_t first = next;
        while (next < count && next * 256 < size_t(f + 1) * kBlockSamples)
            ++next;
        if (next > first) {
            writer.beginTag(19, true);
            writer.putU32(0);
            writer.putBytes(packets.data() + first * 64, (next - first) * 64);
            writer.finishTag();
        }
        writer.beginTag(1, false);
        writer.finishTag();
    }
    return endSoundMovie(writer);
}

class PlayerStreamSound : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestPlatform* clock = &platform;
        CTGlobals::setSoundMixFactory([this, clock](std::recursive_mutex& lock) -> std::unique_ptr<glimt::sound::SoundMix> {
            auto made = std::make_unique<ClockedSinkMix>(lock, [clock] { return clock->time(); });
            mix = made.get();
            return made;
        });
        player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
        ASSERT_NE(player, nullptr);
        context.player = player;
        context.displayList = &display;
        context.actions = &display;
        context.sound = &player->sound();
        movie.setRoot(true);
    }
    void TearDown() override
    {
        if (player) {
            player->removeTimeline(&movie);
            // The movie outlives the player here: its timeline must not reach the player's
            // sound glue once it is gone.
            context.sound = nullptr;
            destroyCTPlayer(player);
        }
        CTGlobals::setSoundMixFactory({});
    }
    void start(int frames) { startMovie(streamingMovie(frames)); }
    void startMovie(std::vector<uint8_t> made)
    {
        bytes = std::move(made);
        loadMovie(movie, bytes);
        player->addTimeline(&movie);
    }
    // Plays the sound in real time from the clock's start: the buffers of 1024 frames that are
    // due by then, then one tick.
    void tickAt(int32_t time)
    {
        platform.setTime(time);
        while (mix && double(mix->frames() + 1024) <= (time - m_startTime) * 44.1)
            mix->pump();
        player->doPlay(true);
    }

    Sandbox sandbox;
    GlobalsOwner owner;
    TestPlatform platform;
    CorePlayer* player { nullptr };
    ClockedSinkMix* mix { nullptr };
    movie::PlayerContext context {};
    movie::DisplayPlayer display { nullptr, &context };
    movie::ScriptPlayer movie { &context };
    std::vector<uint8_t> bytes;
    int32_t m_startTime { 1000 };
};

// Every block reaches the output once and in order, though the audio side never reads the
// movie: the timeline's read-ahead queued the blocks on the player's thread.
TEST_F(PlayerStreamSound, EveryBlockPlaysOnceInOrder)
{
    start(30);
    ASSERT_NE(mix, nullptr);
    for (int32_t t = m_startTime; t <= m_startTime + 1300; t += 10)
        tickAt(t);
    ASSERT_GE(mix->frames(), size_t(25 * kBlockSamples));
    // The first buffer fades in; from the second on each frame holds its block's value.
    for (size_t frame = 1024; frame < size_t(25 * kBlockSamples); ++frame) {
        int16_t expected = int16_t((frame / kBlockSamples + 1) * 100);
        ASSERT_EQ(mix->sink[frame * 2], expected) << "frame " << frame;
        ASSERT_EQ(mix->sink[frame * 2 + 1], expected) << "frame " << frame;
    }
}

// An event sound of a timeline that streams MP3 starts on its tag's frame (within the mixer's
// buffering, 70 ms), though the stream's read-ahead passes the tag more than a second earlier,
// and plays as ffmpeg decodes it, resampled to 44.1 kHz, in both halves of the output.
TEST_F(PlayerStreamSound, AnEventSoundInAStreamingTimelineStartsOnItsFrame)
{
    std::vector<uint8_t> mp3 = soundFixture("mp3_22050_1.mp3");
    std::vector<uint8_t> adpcm = soundFixture("adpcm_tone22.adpcm");
    std::vector<int16_t> adpcmReference = samplesOf(soundFixture("adpcm_tone22_at44.s16"));
    if (mp3.empty() || adpcm.empty() || adpcmReference.empty())
        GTEST_SKIP() << "no ffmpeg when the sound fixtures were made";
    startMovie(codedSoundMovie(mp3, adpcm, kEventSoundFrame + 30));
    ASSERT_NE(mix, nullptr);
    for (int32_t t = m_startTime; t <= m_startTime + (kEventSoundFrame + 25) * 40; t += 10)
        tickAt(t);
    ASSERT_GE(mix->frames(), size_t(kEventSoundFrame) * kBlockSamples + adpcmReference.size() + 4096);

    // The first buffer of a sound fades in: the comparison starts one buffer in.
    std::vector<int16_t> reference(adpcmReference.begin() + 2048, adpcmReference.end() - 2048);
    int64_t expected = int64_t(kEventSoundFrame) * kBlockSamples + 2048;
    Placement placed = placeIn(mix->sink, reference, expected, 5000);
    EXPECT_GT(placed.snr, 30.0);
    EXPECT_LE(std::abs(placed.offset - expected), 3 * 1024);
    for (size_t i = 0; i < reference.size(); ++i)
        ASSERT_EQ(mix->sink[(size_t(placed.offset) + i) * 2], mix->sink[(size_t(placed.offset) + i) * 2 + 1]);
}

// A timeline's MP3 stream plays as one continuous stream over every block, as ffmpeg decodes
// the same MP3 resampled to 44.1 kHz: nothing lost where one block ends and the next begins
// (the last frame of a block waits for the next block's bytes, and the frames' shared bit
// reservoir carries over), nothing lost at the start and the last frame played at the end.
TEST_F(PlayerStreamSound, AnMp3StreamPlaysWholeAsFfmpegDecodesIt)
{
    std::vector<uint8_t> mp3 = soundFixture("mp3_22050_1.mp3");
    std::vector<int16_t> mp3Reference = samplesOf(soundFixture("mp3_22050_1_at44.s16"));
    if (mp3.empty() || mp3Reference.empty())
        GTEST_SKIP() << "no ffmpeg when the sound fixtures were made";
    int frames = int(mp3Reference.size() / kBlockSamples) + 10;
    startMovie(codedSoundMovie(mp3, {}, frames, -1));
    ASSERT_NE(mix, nullptr);
    for (int32_t t = m_startTime; t <= m_startTime + frames * 40 + 400; t += 10)
        tickAt(t);
    ASSERT_GE(mix->frames(), mp3Reference.size() + 4096);

    // The first buffer fades in: the comparison starts one buffer in and runs to the end.
    std::vector<int16_t> reference(mp3Reference.begin() + 2048, mp3Reference.end());
    Placement placed = placeIn(mix->sink, reference, 2048, 64);
    EXPECT_GT(placed.snr, 30.0);
    EXPECT_LE(std::abs(placed.offset - 2048), 2);
    // Each stretch of 100 ms on its own, so that one damaged block cannot hide in the average.
    WorstStretch worst = worstStretchOf(mix->sink, reference, placed.offset);
    EXPECT_GT(worst.snr, 25.0) << "at " << worst.at;
}

// An MP3 loaded as a stream (speech on the left and noise on the right, 6 s at a variable rate,
// whose frames lean on the bit reservoir), its bytes arriving at about three times its bit rate
// into the movie the player makes of them: the stream starts a buffer time after the first frame
// came and plays every frame once, back to back, as ffmpeg decodes the file, in both halves and
// in every 100 ms, to its last frame; then it has played out.
TEST_F(PlayerStreamSound, AnMp3LoadedAsAStreamPlaysWholeAsFfmpegDecodesIt)
{
    std::vector<uint8_t> mp3 = soundFixture("mp3_44100_speech.mp3");
    std::vector<int16_t> reference = samplesOf(soundFixture("mp3_44100_speech.s16"));
    if (mp3.empty() || reference.empty())
        GTEST_SKIP() << "no ffmpeg when the sound fixtures were made";
    // The player plays a root movie without sound meanwhile.
    movie::MovieWriter writer;
    beginSoundMovie(writer, kFrameRate, 400);
    for (int f = 0; f < 400; ++f) {
        writer.beginTag(1, false);
        writer.finishTag();
    }
    startMovie(endSoundMovie(writer));
    ASSERT_NE(player->sound().mixer(), nullptr);
    ASSERT_NE(mix, nullptr);
    movie::PlayerContext soundContext = context;
    soundContext.displayList = nullptr;
    soundContext.actions = nullptr;
    movie::ScriptPlayer loaded(&soundContext);
    loaded.setLoadFlags(movie::ScriptPlayer::streamingSoundLoadFlag);
    const double seconds = double(reference.size() / 2) / 44100;
    const size_t perTick = size_t(double(mp3.size()) / seconds * 3 / 100);
    size_t sent = 0;
    int32_t firstFrame = -1;
    int32_t t = m_startTime;
    for (; t <= m_startTime + int32_t(seconds * 1000) + 3000; t += 10) {
        if (sent < mp3.size()) {
            size_t arrival = std::min(perTick, mp3.size() - sent);
            loaded.dataArrived(mp3.data() + sent, int32_t(arrival), sent == 0);
            sent += arrival;
            if (sent == mp3.size()) {
                loaded.dataEnded();
                loaded.streamComplete(true);
            }
        }
        if (firstFrame < 0 && loaded.streamedSoundFrames() > 0)
            firstFrame = t;
        const movie::SoundStreamState* state = loaded.soundStream();
        if (!state || !state->channelActive)
            loaded.advance(1);
        tickAt(t);
        if (player->sound().streamPlayedOut(loaded))
            break;
    }
    EXPECT_TRUE(player->sound().streamPlayedOut(loaded));
    loaded.stop();
    ASSERT_GE(firstFrame, 0);
    std::vector<int16_t> halves[2];
    for (size_t i = 0; i + 1 < reference.size(); i += 2) {
        halves[0].push_back(reference[i]);
        halves[1].push_back(reference[i + 1]);
    }
    // The stream reads on a buffer time after its first frame came; its first buffer fades in.
    int64_t expected = int64_t(firstFrame - m_startTime + player->sound().streamBufferTime()) * 441 / 10 + 2048;
    std::vector<int16_t> left(halves[0].begin() + 2048, halves[0].end());
    Placement placed = placeIn(mix->sink, left, expected, 4410);
    ASSERT_GE(placed.offset, 0) << "expected at " << expected << " of " << mix->frames();
    for (int half = 0; half < 2; ++half) {
        std::vector<int16_t> body(halves[half].begin() + 2048, halves[half].end());
        EXPECT_GT(snrAt(mix->sink, body, placed.offset, body.size(), half), 30.0) << "half " << half;
        WorstStretch worst = worstStretchOf(mix->sink, body, placed.offset, half);
        EXPECT_GT(worst.snr, 25.0) << "half " << half << " at " << worst.at;
    }
}

// A timeline's ADPCM stream: every block is a packet of its own (code size and headers), which
// the decoder starts afresh. The blocks play back to back as ffmpeg decodes the same packets,
// sample for sample in both halves from the second buffer (the first fades in) to the end:
// nothing lost, repeated or left over where one block ends and the next begins.
TEST_F(PlayerStreamSound, AnAdpcmStreamPlaysEveryBlockAsFfmpegDecodesIt)
{
    std::vector<uint8_t> blocks = soundFixture("adpcm_stream44.blocks");
    std::vector<int16_t> reference = samplesOf(soundFixture("adpcm_stream44.s16"));
    if (blocks.empty() || reference.empty())
        GTEST_SKIP() << "no ffmpeg when the sound fixtures were made";
    startMovie(adpcmStreamMovie(blocks));
    ASSERT_NE(mix, nullptr);
    const size_t frames = reference.size() / 2;
    ASSERT_EQ(frames, size_t(50 * kBlockSamples));
    for (int32_t t = m_startTime; t <= m_startTime + 60 * 40 + 400; t += 10)
        tickAt(t);
    ASSERT_GE(mix->frames(), frames + 4096);
    size_t differing = 0;
    size_t firstDiffering = frames;
    for (size_t frame = 1024; frame < frames; ++frame) {
        for (size_t half = 0; half < 2; ++half) {
            if (mix->sink[frame * 2 + half] != reference[frame * 2 + half]) {
                ++differing;
                firstDiffering = std::min(firstDiffering, frame);
            }
        }
    }
    EXPECT_EQ(differing, 0u) << "first at frame " << firstDiffering << " (block " << firstDiffering / kBlockSamples << ")";
    // The stream's end is silence.
    for (size_t frame = frames; frame < frames + 2048; ++frame)
        ASSERT_EQ(mix->sink[frame * 2], 0) << "frame " << frame;
}

// A timeline's Nellymoser stream, each block the whole packets that start in its frame (six or
// seven): the speech decoder's overlap carries from block to block, so the stream plays as one
// decoder gives the packets back to back, in both halves and in every 100 ms (within the few
// steps of the noise-filled bins, whose sign follows the millisecond clock), and that sound is
// ffmpeg's decoding of ffmpeg's packets.
TEST_F(PlayerStreamSound, ANellymoserStreamPlaysAsItsPacketsDecodeBackToBack)
{
    std::vector<uint8_t> packets = soundFixture("nelly_ffmpeg.nelly");
    std::vector<uint8_t> decodedByFfmpeg = soundFixture("nelly_ffmpeg_decoded.f32");
    if (packets.empty() || decodedByFfmpeg.empty())
        GTEST_SKIP() << "no ffmpeg when the sound fixtures were made";
    const size_t frames = packets.size() / 64 * 256;
    glimt::sound::SoundDescriptor whole;
    whole.formatFlags = glimt::sound::makeFormatFlags(glimt::sound::kFormatNelly, 3, true, false);
    whole.samples = packets.data();
    whole.dataLength = uint32_t(packets.size());
    whole.sampleCount = int32_t(frames);
    std::unique_ptr<glimt::sound::SoundDecoder> decoder = glimt::sound::createSoundDecoder(glimt::sound::kFormatNelly << 4);
    decoder->start(&whole, true, false);
    std::vector<int16_t> expected(frames);
    ASSERT_EQ(decoder->decode(expected.data(), int32_t(frames)), int32_t(frames));
    std::vector<int16_t> reference(frames);
    ASSERT_EQ(decodedByFfmpeg.size(), frames * 4);
    for (size_t i = 0; i < frames; ++i) {
        float sample;
        std::memcpy(&sample, decodedByFfmpeg.data() + i * 4, 4);
        reference[i] = int16_t(std::clamp(std::lround(sample * 32768), -32768L, 32767L));
    }

    startMovie(nellymoserStreamMovie(packets));
    ASSERT_NE(mix, nullptr);
    for (int32_t t = m_startTime; t <= m_startTime + int32_t(frames / kBlockSamples + 11) * 40 + 400; t += 10)
        tickAt(t);
    ASSERT_GE(mix->frames(), frames + 2048);
    // The comparison starts at the second buffer (the first fades in).
    std::vector<int16_t> backToBack(expected.begin() + 1024, expected.end());
    WorstStretch worst = worstStretchOf(mix->sink, backToBack, 1024);
    EXPECT_GT(worst.snr, 50.0) << "the 100 ms from " << worst.at + 1024;
    EXPECT_GT(worstStretchOf(mix->sink, backToBack, 1024, 1).snr, 50.0);
    std::vector<int16_t> heard(reference.begin() + 1024, reference.end());
    EXPECT_GT(snrAt(mix->sink, heard, 1024, heard.size()), 25.0);
}

// A timeline's MP3 stream in blocks of whole MP3 frames: the MP3 (ffmpeg's) at each of the three
// rates, mono and stereo, at several frame rates (samples per frame not whole at 12 fps), with
// the head's latency, seek values in every block (negative ones too) and blocks of no samples
// where no MP3 frame starts in a frame (11 kHz); and speech beside pink noise at a variable
// bitrate, whose frames differ in size and draw on the bit reservoir across blocks. The whole
// played stream is ffmpeg's decoding resampled to 44.1 kHz, without the latency's samples, in
// both halves of the output, each 100 ms stretch on its own too; it begins where the movie does,
// and the timeline follows it. The floor is lower at 11 kHz, where the mixer's doubling by
// midpoints meets the 1250 Hz tone of the right half.
struct Mp3StreamCase {
    const char* fixture;
    bool byFrameStart;
    int latency;
    int frameRate;
    double floor;
};

class PlayerMp3StreamLayouts : public PlayerStreamSound, public ::testing::WithParamInterface<Mp3StreamCase> { };

TEST_P(PlayerMp3StreamLayouts, PlayWholeAsFfmpegDecodesThem)
{
    const Mp3StreamCase& c = GetParam();
    std::vector<uint8_t> mp3 = soundFixture(std::string(c.fixture) + ".mp3");
    glimt::sound::Mp3FrameHeader first {};
    mp3FramesOf(mp3, &first);
    std::string referenceName = std::string(c.fixture) + (first.sampleRate == 44100 ? ".s16" : "_at44.s16");
    std::vector<int16_t> reference = samplesOf(soundFixture(referenceName));
    if (mp3.empty() || reference.empty())
        GTEST_SKIP() << "no ffmpeg when the sound fixtures were made";
    ASSERT_GT(first.sampleRate, 0);
    const size_t channels = size_t(first.channels);
    Mp3StreamLayout layout;
    layout.byFrameStart = c.byFrameStart;
    layout.latency = c.latency;
    layout.frameRate = c.frameRate;
    const size_t referenceFrames = reference.size() / channels;
    int frames = int(referenceFrames * size_t(c.frameRate) / 44100) + 10;
    startMovie(mp3StreamMovie(mp3, {}, frames, -1, layout));
    ASSERT_NE(mix, nullptr);
    // The timeline keeps in step with its sound until it reaches its last frames (then loops).
    bool nearTheEnd = false;
    for (int32_t t = m_startTime; t <= m_startTime + frames * 1000 / c.frameRate + 400; t += 10) {
        tickAt(t);
        nearTheEnd = nearTheEnd || movie.currentFrame() >= frames - 3;
        double soundFrame = double(mix->frames()) * c.frameRate / 44100;
        if (!nearTheEnd)
            ASSERT_LE(std::abs(movie.currentFrame() - soundFrame), 2.0) << "at " << t - m_startTime << " ms";
    }

    // The latency's samples are not heard; the first buffer fades in, so the comparison starts
    // one buffer in and runs to the end.
    size_t from = size_t(c.latency) * size_t(44100 / first.sampleRate) + 2048;
    ASSERT_GE(mix->frames(), referenceFrames - from + 2048 + 4096);
    std::vector<int16_t> halves[2];
    for (size_t i = from; i < referenceFrames; ++i) {
        halves[0].push_back(reference[i * channels]);
        halves[1].push_back(reference[i * channels + channels - 1]);
    }
    Placement placed = placeIn(mix->sink, halves[0], 2048, 2048);
    EXPECT_LE(std::abs(placed.offset - 2048), 3);
    for (int half = 0; half < 2; ++half) {
        SCOPED_TRACE(half == 0 ? "left" : "right");
        const std::vector<int16_t>& expected = halves[half];
        EXPECT_GT(snrAt(mix->sink, expected, placed.offset, expected.size(), half), c.floor);
        WorstStretch worst = worstStretchOf(mix->sink, expected, placed.offset, half);
        EXPECT_GT(worst.snr, c.floor - 5) << "at " << worst.at;
    }
}

INSTANTIATE_TEST_SUITE_P(Sounds, PlayerMp3StreamLayouts,
    ::testing::Values(Mp3StreamCase { "mp3_22050_1", false, 0, 25, 35 }, Mp3StreamCase { "mp3_22050_1", true, 0, 25, 35 },
        Mp3StreamCase { "mp3_22050_1", true, 1105, 25, 35 }, Mp3StreamCase { "mp3_22050_1", true, 576, 12, 35 },
        Mp3StreamCase { "mp3_44100_2", false, 0, 25, 35 }, Mp3StreamCase { "mp3_44100_2", true, 1105, 24, 35 },
        Mp3StreamCase { "mp3_11025_2", true, 0, 25, 25 }, Mp3StreamCase { "mp3_11025_2", true, 529, 12, 25 },
        Mp3StreamCase { "mp3_44100_1", true, 0, 30, 35 }, Mp3StreamCase { "mp3_44100_speech", false, 0, 25, 35 },
        Mp3StreamCase { "mp3_44100_speech", true, 1105, 24, 35 }),
    [](const ::testing::TestParamInfo<Mp3StreamCase>& info) {
        const Mp3StreamCase& c = info.param;
        std::string layout = c.byFrameStart ? "_seek_values_latency" + std::to_string(c.latency) : "_whole_blocks";
        return std::string(c.fixture) + layout + "_at" + std::to_string(c.frameRate) + "fps";
    });

// An MP3 event sound that a start-sound tag loops three times plays its passes back to back as
// ffmpeg decodes the MP3, each without the latency its definition names: a pass that kept the
// latency's samples, lost a frame or restarted late would break the stretch across the seam.
TEST_F(PlayerStreamSound, AnMp3EventSoundLoopsWithoutGaps)
{
    constexpr int kLatency = 1105;
    constexpr int kLoops = 3;
    std::vector<uint8_t> mp3 = soundFixture("mp3_44100_2.mp3");
    std::vector<int16_t> reference = samplesOf(soundFixture("mp3_44100_2.s16"));
    if (mp3.empty() || reference.empty())
        GTEST_SKIP() << "no ffmpeg when the sound fixtures were made";
    glimt::sound::Mp3FrameHeader first {};
    std::vector<std::pair<size_t, size_t>> mp3Frames = mp3FramesOf(mp3, &first);
    ASSERT_EQ(first.channels, 2);
    ASSERT_EQ(first.sampleRate, 44100);
    size_t from = mp3Frames.front().first;
    size_t to = mp3Frames.back().first + mp3Frames.back().second;
    size_t decoded = mp3Frames.size() * size_t(first.samplesPerFrame);
    ASSERT_EQ(decoded * 2, reference.size());

    movie::MovieWriter writer;
    beginSoundMovie(writer, kFrameRate, 200);
    writer.beginTag(14, true);
    writer.putU32(0);
    writer.putU16(kEventSoundId);
    writer.putByte(uint8_t(glimt::sound::makeFormatFlags(glimt::sound::kFormatMp3, 3, true, true)));
    writer.putU32(uint32_t(decoded - kLatency));
    writer.putU16(kLatency);
    writer.putBytes(mp3.data() + from, to - from);
    writer.finishTag();
    // Sound info: a loop count only.
    writer.beginTag(15, false);
    writer.putU16(kEventSoundId);
    writer.putByte(4);
    writer.putU16(kLoops);
    writer.finishTag();
    for (int f = 0; f < 200; ++f) {
        writer.beginTag(1, false);
        writer.finishTag();
    }
    startMovie(endSoundMovie(writer));

    std::vector<int16_t> halves[2];
    for (int pass = 0; pass < kLoops; ++pass) {
        for (size_t i = kLatency; i < decoded; ++i) {
            halves[0].push_back(reference[i * 2]);
            halves[1].push_back(reference[i * 2 + 1]);
        }
    }
    for (int32_t t = m_startTime; !mix || mix->frames() < halves[0].size() + 8192; t += 10)
        tickAt(t);
    // The first buffer fades in: the comparison starts one buffer in.
    for (std::vector<int16_t>& half : halves)
        half.erase(half.begin(), half.begin() + 2048);
    Placement placed = placeIn(mix->sink, halves[0], 2048, 2048);
    EXPECT_EQ(placed.offset, 2048);
    for (int half = 0; half < 2; ++half) {
        SCOPED_TRACE(half == 0 ? "left" : "right");
        for (size_t at = 0; at + 2205 <= halves[half].size(); at += 2205) {
            std::vector<int16_t> stretch(halves[half].begin() + std::ptrdiff_t(at), halves[half].begin() + std::ptrdiff_t(at + 2205));
            EXPECT_GT(snrAt(mix->sink, stretch, placed.offset + int64_t(at), stretch.size(), half), 60.0) << "at " << at;
        }
    }
}

// The timeline follows its sound: in step while both run, and when the sound has run ahead
// (ticks came late), the next tick plays the frames it is behind at once.
TEST_F(PlayerStreamSound, TheTimelineFollowsItsSoundAndCatchesUp)
{
    start(60);
    ASSERT_NE(mix, nullptr);
    int32_t t = m_startTime;
    for (; t <= m_startTime + 600; t += 10) {
        tickAt(t);
        int32_t soundFrame = int32_t(mix->frames() / kBlockSamples);
        ASSERT_LE(std::abs(movie.currentFrame() - soundFrame), 2) << "at " << t << " ms";
    }
    EXPECT_EQ(player->soundSyncTimeline(), &movie);
    // Half a second of sound plays while no tick comes.
    int32_t before = movie.currentFrame();
    t += 500;
    while (double(mix->frames() + 1024) <= (t - m_startTime) * 44.1)
        mix->pump();
    platform.setTime(t);
    player->doPlay(true);
    int32_t soundFrame = int32_t(mix->frames() / kBlockSamples);
    EXPECT_GE(movie.currentFrame(), before + 10);
    EXPECT_LE(std::abs(movie.currentFrame() - soundFrame), 2);
}

// A jump stops the stream; the first block the timeline plays after it starts the stream again
// from that frame's position in the sound.
TEST_F(PlayerStreamSound, AJumpRestartsTheStreamAtTheNewFrame)
{
    start(60);
    ASSERT_NE(mix, nullptr);
    int32_t t = m_startTime;
    for (; t <= m_startTime + 200; t += 10)
        tickAt(t);
    // As a script's gotoAndPlay: stop, seek, play on.
    movie.seekFrame(30);
    movie.play(false);
    for (int i = 0; i < 30; ++i, t += 10)
        tickAt(t);
    int32_t block = mix->sink.back() / 100 - 1;
    EXPECT_GE(block, 30);
    EXPECT_LE(std::abs(block - movie.currentFrame()), 2);
}

// Button sounds play under the buttons' transform, other event sounds without it; the global
// transform applies to both.
TEST_F(PlayerStreamSound, ButtonSoundsFollowTheButtonTransform)
{
    struct Case {
        bool button;
        int32_t buttonVolume;
        int32_t globalVolume;
        int16_t expected;
    };
    const Case cases[] = {
        { true, 50, 100, kEventSoundLevel / 2 },
        { false, 50, 100, kEventSoundLevel },
        { true, 50, 50, kEventSoundLevel / 4 },
        { true, 100, 100, kEventSoundLevel },
    };
    // A movie without frames: only its dictionary is used.
    bytes = streamingMovie(0);
    loadMovie(movie, bytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "button " << c.button << ", volume " << c.buttonVolume << ", global "
                                        << c.globalVolume);
        movie::SCharacter* sound = movie.findCharacter(kEventSoundId);
        ASSERT_NE(sound, nullptr);
        PlayerSound& glue = player->sound();
        glimt::sound::SoundXform buttons;
        buttons.volume = c.buttonVolume;
        glue.setButtonTransform(buttons);
        glimt::sound::SoundXform global;
        global.volume = c.globalVolume;
        glue.setGlobalTransform(global);
        if (c.button)
            glue.startButtonSound(movie, *sound, nullptr);
        else
            glue.startSound(movie, *sound, nullptr);
        ASSERT_NE(mix, nullptr);
        size_t first = mix->frames();
        // The second buffer: past any start-up.
        mix->pump();
        mix->pump();
        EXPECT_EQ(mix->sink[(first + 1500) * 2], c.expected);
        EXPECT_EQ(mix->sink[(first + 1500) * 2 + 1], c.expected);
        glue.stopAll();
        mix->purgeStopped();
    }
}

// Event sounds of a timeline play under the timeline's sound transform (Sprite.soundTransform)
// and the global one; a new transform reaches a sound that plays already.
TEST_F(PlayerStreamSound, TimelineSoundsFollowTheTimelinesTransform)
{
    bytes = streamingMovie(0);
    loadMovie(movie, bytes);
    movie::SCharacter* sound = movie.findCharacter(kEventSoundId);
    ASSERT_NE(sound, nullptr);
    PlayerSound& glue = player->sound();
    glimt::sound::SoundXform global;
    global.volume = 50;
    glue.setGlobalTransform(global);
    movie.getSoundStream().transform = { 50, 100, 0, 0, 100 };
    glue.startSound(movie, *sound, nullptr);
    ASSERT_NE(mix, nullptr);
    auto levelAfterTwoBuffers = [&] {
        size_t first = mix->frames();
        mix->pump();
        mix->pump();
        return mix->sink[(first + 1500) * 2];
    };
    EXPECT_EQ(levelAfterTwoBuffers(), kEventSoundLevel / 4);
    movie.getSoundStream().transform = { 20, 100, 0, 0, 100 };
    glue.refreshTimelineTransforms();
    EXPECT_EQ(levelAfterTwoBuffers(), kEventSoundLevel / 10);
    EXPECT_EQ(PlayerSound::timelineTransform(movie).volume, 20);
    glue.stopAll();
    mix->purgeStopped();
}

// The legacy Sound objects that heard "onSoundComplete", in order.
std::vector<legacy::ScriptObject*> g_soundsCompleted;

void hearSoundComplete(legacy::NativeCallInfo& call)
{
    g_soundsCompleted.push_back(call.thisValue.getObject());
}

// Sounds of a movie of the older script language played by legacy Sound objects: the library's
// "Tone" (a tenth of a second of 16-bit mono 44.1 kHz PCM) and a whole loaded MP3.
class PlayerLegacySoundCompletion : public PlayerStreamSound {
protected:
    enum : int64_t { kStop = 6, kAttachSound = 7, kStart = 8, kConstructor = 17 };
    static constexpr int32_t kToneSamples = 4410;

    void SetUp() override
    {
        PlayerStreamSound::SetUp();
        g_soundsCompleted.clear();
        movie::MovieWriter writer;
        beginSoundMovie(writer, kFrameRate, 200);
        writer.beginTag(14, true);
        writer.putU32(0);
        writer.putU16(kEventSoundId);
        writer.putByte(uint8_t(glimt::sound::makeFormatFlags(glimt::sound::kFormatPcmLittle, 3, true, false)));
        writer.putU32(kToneSamples);
        for (int32_t i = 0; i < kToneSamples; ++i)
            writer.putU16(uint16_t(kEventSoundLevel));
        writer.finishTag();
        writer.beginTag(56, false);
        writer.putU16(1);
        writer.putU16(kEventSoundId);
        const char name[] = "Tone";
        writer.putBytes(reinterpret_cast<const uint8_t*>(name), sizeof name);
        writer.finishTag();
        for (int f = 0; f < 200; ++f) {
            writer.beginTag(1, false);
            writer.finishTag();
        }
        startMovie(endSoundMovie(writer));
        player->startRootMovie(movie);
        engine = player->legacyEngine();
        ASSERT_NE(engine, nullptr);
    }
    // A Sound object of the root timeline that hears "onSoundComplete".
    legacy::ScriptObject* newSound()
    {
        legacy::ScriptObject* self = engine->newScriptObject(0);
        call(self, kConstructor, {}, true);
        legacy::ScriptAtom handler;
        handler.initObject(engine->newNativeFunction(hearSoundComplete, 0));
        self->setVariableByName("onSoundComplete", handler, 0);
        return self;
    }
    legacy::ScriptAtom call(legacy::ScriptObject* self, int64_t method, std::vector<legacy::ScriptAtom> args, bool construct = false)
    {
        legacy::ScriptAtom thisValue;
        thisValue.initObject(self);
        legacy::NativeCallInfo info { engine, engine->rootClip(), int32_t(args.size()), args.data(), construct, legacy::ScriptAtom(),
            thisValue, method, 0, nullptr };
        legacy::soundNatives(info);
        return info.result;
    }
    legacy::ScriptAtom value(const char* text)
    {
        legacy::ScriptAtom atom;
        atom.initString(engine, text, 10);
        return atom;
    }
    legacy::ScriptAtom value(double number)
    {
        legacy::ScriptAtom atom;
        atom.initNumber(engine, number);
        return atom;
    }
    // Plays on from the clock's time until the frames have been mixed and a second more has
    // passed; the frames mixed when the first completion was heard (0 when none was).
    size_t playFor(size_t frames)
    {
        size_t heardAt = 0;
        int32_t until = -1;
        for (int32_t deadline = m_now + 60000; (until < 0 || m_now <= until) && m_now < deadline; m_now += 10) {
            tickAt(m_now);
            if (!heardAt && !g_soundsCompleted.empty())
                heardAt = mix->frames();
            if (until < 0 && mix->frames() >= frames)
                until = m_now + 1000;
        }
        return heardAt;
    }

    movie::LegacyMoviePlayer* engine { nullptr };
    // The clock, which only moves on.
    int32_t m_now { m_startTime };
};

// A library sound a Sound object started tells the object once it has played its last loop,
// after its last sample was mixed; a stopped one tells it nothing.
TEST_F(PlayerLegacySoundCompletion, ALibrarySoundTellsItsSoundObjectOncePerPlay)
{
    struct Case {
        const char* label;
        int32_t loops;
        bool stopped;
    };
    const Case cases[] = {
        { "once", 0, false },
        { "looped", 3, false },
        { "stopped", 2, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        g_soundsCompleted.clear();
        legacy::ScriptObject* sound = newSound();
        call(sound, kAttachSound, { value("Tone") });
        ASSERT_NE(player->sound().mixer(), nullptr);
        size_t start = mix->frames();
        call(sound, kStart, { value(0.0), value(double(c.loops)) });
        if (c.stopped) {
            mix->pump();
            call(sound, kStop, {});
        }
        size_t played = size_t(kToneSamples) * size_t(std::max(c.loops, 1));
        size_t heardAt = playFor(start + played);
        if (c.stopped) {
            EXPECT_TRUE(g_soundsCompleted.empty());
            continue;
        }
        ASSERT_EQ(g_soundsCompleted, std::vector<legacy::ScriptObject*> { sound });
        EXPECT_GE(heardAt, start + played);
    }
}

// A sound loaded whole tells the object that loaded it, unless a later load has taken over.
TEST_F(PlayerLegacySoundCompletion, AWholeLoadedSoundTellsItsSoundObjectOnce)
{
    std::vector<uint8_t> mp3 = soundFixture("mp3_44100_2.mp3");
    if (mp3.empty())
        GTEST_SKIP() << "no ffmpeg when the sound fixtures were made";
    for (bool takenOver : { false, true }) {
        SCOPED_TRACE(takenOver ? "taken over" : "its own");
        g_soundsCompleted.clear();
        legacy::ScriptObject* sound = newSound();
        legacy::SoundNativeData* data = legacy::soundDataOf(sound);
        ASSERT_NE(data, nullptr);
        const int32_t loadedId = takenOver ? 21 : 20;
        legacy::LoadedSound* loaded = engine->soundHost()->createLoadedSound(loadedId, false, *sound);
        loaded->append(mp3.data(), mp3.size());
        ASSERT_TRUE(loaded->finish());
        data->soundId = 1;
        data->loadedId = loadedId;
        call(sound, kStart, {});
        ASSERT_NE(mix, nullptr);
        size_t played = size_t(loaded->durationMs() * 44.1);
        if (takenOver)
            data->loadedId = loadedId + 100;
        size_t heardAt = playFor(mix->frames() + played);
        if (takenOver) {
            EXPECT_TRUE(g_soundsCompleted.empty());
            continue;
        }
        ASSERT_EQ(g_soundsCompleted, std::vector<legacy::ScriptObject*> { sound });
        EXPECT_GE(heardAt, played);
    }
}

} // namespace
} // namespace player::testing
