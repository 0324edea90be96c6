#include "media/sound/SoundMix.h"
#include "movie/MovieWriter.h"
#include "movie/ScriptPlayer.h"
#include "movie/display/DisplayPlayer.h"
#include "player/globals/CTGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerSound.h"
#include "player/tests/PlayerTestSupport.h"
#include "player/tests/ScriptPlayerTest.h"
#include "player/tests/SinkSoundMix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace player::testing {
namespace {

using ClockedSinkMix = SinkSoundMix;

constexpr int kFrameRate = 25;
constexpr int kBlockSamples = 44100 / kFrameRate;

constexpr uint16_t kEventSoundId = 7;
constexpr int16_t kEventSoundLevel = 10000;

// A movie at 25 frames per second whose timeline streams 16-bit mono 44.1 kHz sound: frame f
// carries a block of kBlockSamples samples of the value (f + 1) × 100. Its dictionary holds an
// event sound (kEventSoundId) of a second at kEventSoundLevel.
std::vector<uint8_t> streamingMovie(int frames)
{
    movie::MovieWriter writer;
    const uint8_t signature[] = { 'F', 'T', 'K' };
    writer.putBytes(signature, sizeof signature);
    writer.putByte(10);
    writer.putU32(0);
    writer.putRect(foundation::SRECT { 0, 2000, 0, 2000 });
    writer.putU16(kFrameRate << 8);
    writer.putU16(uint32_t(frames));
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
    writer.beginTag(0, false);
    writer.finishTag();
    writer.patchU32(4, uint32_t(writer.length()));
    return std::vector<uint8_t>(writer.data(), writer.data() + writer.length());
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
    void start(int frames)
    {
        bytes = streamingMovie(frames);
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

} // namespace
} // namespace player::testing
