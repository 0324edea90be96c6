/*
 * Plays script sound objects into a mix that keeps its output in memory, then compares that output
 * with expected samples. The fixture installs the mix through a global factory, and script objects
 * are built and called inside run, which enters the script core. Outside the entries, pump moves
 * buffers of interleaved stereo samples into the sink, startDeferred does the player's idle step
 * and runSoundCompletions handles channels that have ended. Tests without a channel check
 * transforms, load errors, extract and the spectrum function by their results alone.
 */
#include "api/display/EventSystem.h"
#include "gc/GCRootedMember.h"
#include "media/sound/SoundMix.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerSound.h"
#include "player/globals/CTGlobals.h"
#include "player/library/media/SoundObjects.h"
#include "player/tests/ScriptPlayerTest.h"
#include "player/tests/SinkSoundMix.h"
#include "player/tests/TestScripts.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace player::testing {
namespace {

using api::display::ApiClass;
using pondrak::Atom;
using pondrak::ScriptObject;

using SinkMix = SinkSoundMix;

// Borrowed pointer: the mix belongs to whoever called the factory. It is null until the factory
// has run, and TearDown clears it again.
SinkMix* s_mix = nullptr;

class PlayerSoundObjects : public ScriptPlayerTest {
protected:
    void SetUp() override
    {
        // The factory has to be in place before the base SetUp, so that a mix made there or later
        // is a sink the test can read.
        CTGlobals::setSoundMixFactory([](std::recursive_mutex& lock) -> std::unique_ptr<glimt::sound::SoundMix> {
            auto made = std::make_unique<SinkMix>(lock);
            // Taken before the return moves ownership out. The move leaves the object at its
            // address, so the pointer stays good while the mix lives.
            s_mix = made.get();
            return made;
        });
        ScriptPlayerTest::SetUp();
    }
    void TearDown() override
    {
        // The base goes first, while the factory and s_mix still stand. The factory is global
        // state, so leaving it set would hand sink mixes to later suites in the same process.
        ScriptPlayerTest::TearDown();
        CTGlobals::setSoundMixFactory({});
        s_mix = nullptr;
    }

    ScriptObject* construct(ApiClass id)
    {
        // The first slot of argv is the receiver and is not counted, hence a count of 0 with an
        // array of one.
        Atom argv[] = { pondrak::nullObjectAtom };
        return api::display::objectOfAtom(core->events().apiClass(id)->construct(0, argv));
    }
    // Builds a script object, so it must be called inside run. Stereo input is interleaved, left
    // first, so a vector of 6000 values makes 3000 frames.
    pondrak::ByteArrayObject* shortsOf(const std::vector<int16_t>& samples)
    {
        auto* bytes = static_cast<pondrak::ByteArrayObject*>(
            core->toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray)->constructObject());
        for (int16_t s : samples)
            bytes->writeShort(s);
        // Writing leaves the position at the end; without the rewind a reader starting at the
        // position would find no bytes.
        bytes->set_position(0);
        return bytes;
    }
    PlayerTestScripts scripts;
    // Runs work as a script entry; false when it threw, with the error number in thrown.
    bool run(const std::function<void()>& work)
    {
        // A fatal gtest assertion inside work returns from the lambda without throwing, so run
        // still gives true and the failure is recorded by gtest alone.
        return core->runNative(work).status == pondrak::embed::Status::Completed;
    }
};

TEST_F(PlayerSoundObjects, TransformsConvertByTruncatingPercentages)
{
    ASSERT_TRUE(run([&] {
        auto* transform = static_cast<SoundTransformObject*>(construct(ApiClass::SoundTransform));
        EXPECT_EQ(transform->get_volume(), 1);
        EXPECT_EQ(transform->get_leftToLeft(), 1);
        EXPECT_EQ(transform->get_rightToRight(), 1);
        transform->set_volume(0.555);
        // 0.555 becomes 55.5 percent and is cut to 55, so the round trip below comes back as 0.55.
        EXPECT_EQ(transform->toSoundXform().volume, 55);
        transform->setFromSoundXform(transform->toSoundXform());
        EXPECT_DOUBLE_EQ(transform->get_volume(), 0.55);
        transform->set_volume(0.29);
        // 0.29 * 100 is slightly below 29 in double arithmetic, so truncation gives 28 where
        // rounding would give 29.
        EXPECT_EQ(transform->toSoundXform().volume, 28);
    }));
}

TEST_F(PlayerSoundObjects, PcmPlaysThroughAChannelAndCompletesOnce)
{
    // 3000 frames of a stereo ramp at 44.1 kHz: the import delays them by 31 frames.
    std::vector<int16_t> input;
    // The ramps end at 20993 and -14995, inside the int16_t range. Their different slopes make
    // swapped channels or a shift by one frame show up.
    for (int i = 0; i < 3000; ++i) {
        input.push_back(int16_t(i * 7));
        input.push_back(int16_t(-i * 5));
    }
    SoundChannelObject* channel = nullptr;
    ASSERT_TRUE(run([&] {
        auto* sound = static_cast<SoundObject*>(construct(ApiClass::Sound));
        pondrak::ByteArrayObject* bytes = shortsOf(input);
        sound->loadPCMFromByteArray(bytes->toAtom(), 3000, core->internStringLatin1("short"), true, 44100);
        EXPECT_EQ(sound->descriptor().sampleCount, 3000);
        EXPECT_NEAR(sound->get_length(), 3000 / 44.1, 1e-9);
        channel = sound->play(0, 0, nullptr);
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->get_leftPeak(), 0);
    }));
    ASSERT_NE(s_mix, nullptr);
    s_mix->pump(4);
    // Two values make a frame, so this guarantees 3100 frames and covers the look at frame 3050
    // below.
    ASSERT_GE(s_mix->sink.size(), 2u * 3100);
    for (int k = 0; k < 31; ++k)
        ASSERT_EQ(s_mix->sink[2 * size_t(k)], 0) << k;
    // Output frame 31 is input frame 0, and output frame 2999 is input frame 2968. The sound keeps
    // its count of 3000, so the last 31 input frames are not compared.
    for (int k = 31; k < 3000; ++k) {
        ASSERT_EQ(s_mix->sink[2 * size_t(k)], input[2 * size_t(k - 31)]) << k;
        ASSERT_EQ(s_mix->sink[2 * size_t(k) + 1], input[2 * size_t(k - 31) + 1]) << k;
    }
    EXPECT_EQ(s_mix->sink[2 * 3050], 0);
    // The three buffers that have played hold the whole sound.
    ASSERT_TRUE(run([&] { EXPECT_NEAR(channel->get_position(), 3000 / 44.1, 1e-6); }));
    // Two calls in a row must be accepted and leave the mix without channels.
    player->runSoundCompletions();
    player->runSoundCompletions();
    EXPECT_FALSE(s_mix->hasChannels());
}

TEST_F(PlayerSoundObjects, TheGlobalTransformAndStopSilenceChannels)
{
    std::vector<int16_t> input(2 * 20000, 12000);
    SoundChannelObject* channel = nullptr;
    ASSERT_TRUE(run([&] {
        auto* sound = static_cast<SoundObject*>(construct(ApiClass::Sound));
        sound->loadPCMFromByteArray(shortsOf(input)->toAtom(), 20000, core->internStringLatin1("short"), true, 44100);
        auto* transform = static_cast<SoundTransformObject*>(construct(ApiClass::SoundTransform));
        transform->set_volume(0.5);
        channel = sound->play(0, 0, transform);
        ASSERT_NE(channel, nullptr);
    }));
    s_mix->pump(2);
    // Frame 1500 lies well past the import delay, and 12000 at 50 percent is 6000.
    EXPECT_EQ(s_mix->sink[2 * 1500], 6000);
    player->sound().setGlobalTransform({ 0, 100, 0, 0, 100 });
    // Drops what was played before the global transform changed; those samples are not silent and
    // would fail the loop.
    s_mix->sink.clear();
    s_mix->pump(1);
    for (int16_t s : s_mix->sink)
        ASSERT_EQ(s, 0);
    player->sound().setGlobalTransform({});
    ASSERT_TRUE(run([&] { channel->stop(); }));
    EXPECT_FALSE(s_mix->hasChannels());
}

// A Sound without data plays what its "sampleData" listener writes: 0.5 and -0.25 become
// 16384 and -8192. A listener that keeps writing 2048 frames or more keeps the sound going; a
// shorter event is the last, and a malformed one (more than 8192 frames, a lone float) ends
// the sound at once with RangeError 2004 reported as uncaught.
TEST_F(PlayerSoundObjects, GeneratedSoundsPlayWhatTheirListenersWrite)
{
    // frames is handed to the script as sampleFrames; heard is how many frames from the start must
    // carry the listener's values before silence.
    struct Case {
        int32_t frames;
        int32_t heard;
    };
    // Larger than any frame index reached here, and also the mark for cases whose channel must
    // still be playing at the end.
    const int32_t kForever = INT32_MAX;
    const Case cases[] = {
        { 2048, kForever },
        { 8192, kForever },
        { 2047, 2047 },
        { 8193, 0 },
        { -1, 0 },
        { 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        // Set before the scripts are loaded, and anew for every case.
        scripts.set(core, "sampleFrames", pondrak::AvmCore::intToAtom(c.frames));
        SoundObject* sound = nullptr;
        SoundChannelObject* channel = nullptr;
        scripts.load(core);
        ASSERT_TRUE(run([&] {
            // The playing channel keeps itself and its Sound alive after this entry.
            sound = static_cast<SoundObject*>(construct(ApiClass::Sound));
            // The listener must be there before play: a Sound with neither data nor listener
            // throws, as the bad input test shows.
            core->events().addListener(
                sound, core->internStringLatin1("sampleData"), scripts.function(core, "onSampleData"), false, 0, false);
            // The loop count must have no effect here: the 2047 frames of the short case are heard
            // once and not repeated.
            channel = sound->play(0, 3, nullptr);
            ASSERT_NE(channel, nullptr);
            EXPECT_TRUE(sound->isGenerated());
            EXPECT_EQ(sound->get_length(), 0);
        }));
        ASSERT_NE(s_mix, nullptr);
        // Removes the previous case's output, so index 0 is the first frame of this channel.
        s_mix->sink.clear();
        // Twenty buffers, with the player's idle step (which sends more events) between them.
        for (int step = 0; step < 20; ++step) {
            s_mix->pump(1);
            s_mix->startDeferred(&player->sound());
        }
        size_t frames = s_mix->sink.size() / 2;
        ASSERT_GE(frames, 20u * 1024);
        for (size_t k = 0; k < frames; ++k) {
            // With heard at 2047, frames 0 to 2046 are loud and frame 2047 is silent. Generated
            // sound has no 31 frame delay, unlike imported PCM.
            bool heard = int64_t(k) < c.heard;
            ASSERT_EQ(s_mix->sink[2 * k], heard ? 16384 : 0) << k;
            ASSERT_EQ(s_mix->sink[2 * k + 1], heard ? -8192 : 0) << k;
        }
        player->runSoundCompletions();
        EXPECT_EQ(s_mix->hasChannels(), c.heard == kForever);
        // Stopping must also be accepted on a channel that has already ended. For the endless
        // cases it empties the mix before the next round.
        ASSERT_TRUE(run([&] { channel->stop(); }));
        EXPECT_FALSE(s_mix->hasChannels());
    }
}

TEST_F(PlayerSoundObjects, BadInputGivesTheScriptErrors)
{
    struct Case {
        const char* what;
        std::function<void(SoundObject*)> call;
    };
    // 64 shorts are 128 bytes, or 32 stereo frames. The vector lives outside the entries because a
    // throw skips the destructors of the frames it leaves.
    std::vector<int16_t> input(64, 1);
    const Case cases[] = {
        { "play without data", [&](SoundObject* sound) { sound->play(0, 0, nullptr); } },
        { "rate above 96 kHz",
            [&](SoundObject* sound) {
                // 16 frames fit the bytes and the format is known, so the rate alone can be
                // refused; half a hertz over the limit is enough.
                sound->loadPCMFromByteArray(
                    shortsOf(input)->toAtom(), 16, core->internStringLatin1("short"), true, 96000.5);
            } },
        { "unknown format",
            [&](SoundObject* sound) {
                sound->loadPCMFromByteArray(
                    shortsOf(input)->toAtom(), 16, core->internStringLatin1("int"), true, 44100);
            } },
        { "too few bytes",
            [&](SoundObject* sound) {
                // 33 stereo frames need 132 bytes, one frame more than the 128 there are.
                sound->loadPCMFromByteArray(
                    shortsOf(input)->toAtom(), 33, core->internStringLatin1("short"), true, 44100);
            } },
        { "no bytes", [&](SoundObject* sound) { sound->loadCompressedDataFromByteArray(pondrak::nullObjectAtom, 4); } },
        { "no stream to close", [&](SoundObject* sound) { sound->close(); } },
    };
    for (const Case& c : cases) {
        // A new Sound per case keeps one failed call from influencing the next. Just the throw is
        // checked, not its error number.
        bool returned = run([&] {
            auto* sound = static_cast<SoundObject*>(construct(ApiClass::Sound));
            c.call(sound);
        });
        EXPECT_FALSE(returned) << c.what;
    }
}

// More than 1800 seconds of samples: content of version 21 gets ArgumentError 3767, and from
// then on older content's asks return without changing the sound, as asks beyond the older limit
// always did.
TEST_F(PlayerSoundObjects, LongSamplesAreRefusedByContentVersion)
{
    std::vector<int16_t> input(2 * 100, 500);
    struct Step {
        int32_t version;
        double seconds;
        int32_t error;
    };
    // The order matters: the third step returns quietly because the second has already been
    // refused. The last step passes the length limit and fails on the bytes instead, as 1799
    // seconds ask for 79335900 frames and the array holds 100.
    const Step steps[] = {
        { 20, 3100, 0 },
        { 21, 1801, 3767 },
        { 20, 2000, 0 },
        { 21, 1799, 2084 },
    };
    SoundObject* sound = nullptr;
    // Held by the test: objects made in an entry live only within it.
    std::unique_ptr<grumel::GCRootedMember<SoundObject>> held;
    ASSERT_TRUE(run([&] {
        sound = static_cast<SoundObject*>(construct(ApiClass::Sound));
        // Rooted in the same entry that makes the Sound. The root is a local of the test body, so
        // it is released before TearDown.
        held = std::make_unique<grumel::GCRootedMember<SoundObject>>(grumel::collectorOf(sound));
        *held = sound;
        // These 100 frames are the baseline: every later step, whether it throws or returns, must
        // leave the count at 100.
        sound->loadPCMFromByteArray(shortsOf(input)->toAtom(), 100, core->internStringLatin1("short"), true, 44100);
    }));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.seconds);
        player->setContentVersion(step.version);
        // Calls the core directly because the error number is needed; 0 stands for a call that
        // returned.
        pondrak::embed::Report report = core->runNative([&] {
            // A few bytes only: the length limit is looked at before the bytes are.
            sound->loadPCMFromByteArray(shortsOf(input)->toAtom(), uint32_t(step.seconds * 44100),
                core->internStringLatin1("short"), true, 44100);
        });
        EXPECT_EQ(report.errorNumber, step.error);
        EXPECT_EQ(sound->descriptor().sampleCount, 100);
    }
    player->setContentVersion(10);
}

// extract from position -1 goes on where the last call stopped: two calls give what one call
// of both lengths gives.
TEST_F(PlayerSoundObjects, ExtractContinuesWhereItStopped)
{
    std::vector<int16_t> input;
    for (int i = 0; i < 3000; ++i) {
        input.push_back(int16_t(i * 9));
        input.push_back(int16_t(-i * 4));
    }
    ASSERT_TRUE(run([&] {
        auto* sound = static_cast<SoundObject*>(construct(ApiClass::Sound));
        sound->loadPCMFromByteArray(shortsOf(input)->toAtom(), 3000, core->internStringLatin1("short"), true, 44100);
        auto* whole = shortsOf({});
        auto* pieces = shortsOf({});
        EXPECT_EQ(sound->extract(whole->toAtom(), 2000, 0), 2000);
        EXPECT_EQ(sound->extract(pieces->toAtom(), 1200, 0), 1200);
        EXPECT_EQ(sound->extract(pieces->toAtom(), 800, -1), 800);
        // 2000 of the 3000 frames are already taken, so asking for 5000 returns the 1000 that
        // remain.
        EXPECT_EQ(sound->extract(pieces->toAtom(), 5000, -1), 1000);
        // A frame is two floats of 4 bytes: 16000 bytes in whole and 24000 in pieces, which shows
        // that extract appends.
        ASSERT_EQ(pieces->get_length(), whole->get_length() + 1000 * 8);
        EXPECT_EQ(std::memcmp(pieces->store().data(), whole->store().data(), whole->get_length()), 0);
        // Frame 100 of the sound is input frame 69, as floats of full scale 1.
        whole->set_position(100 * 8);
        EXPECT_FLOAT_EQ(float(whole->readFloat()), float(69 * 9) / 32768);
        EXPECT_FLOAT_EQ(float(whole->readFloat()), float(-69 * 4) / 32768);
    }));
}

TEST_F(PlayerSoundObjects, SpectrumMatchesNumpy)
{
    std::ifstream reference(std::string(GLIMT_PLAYER_TEST_DIR) + "/sound/spectrum_reference.txt");
    ASSERT_TRUE(reference.good());
    int16_t left[512];
    int16_t right[512];
    for (int n = 0; n < 512; ++n) {
        // The peaks, 8000 on the left and at most 7000 on the right, stay within int16_t.
        left[n] = int16_t(std::lround(8000 * std::sin(2 * M_PI * 1000 * n / 44100)));
        right[n] = int16_t(
            std::lround(5000 * std::cos(2 * M_PI * 3000 * n / 44100) + 2000 * std::sin(2 * M_PI * 500 * n / 44100)));
    }
    std::string line;
    int lines = 0;
    // Each reference line holds the fft flag, the stretch factor and then 512 expected values.
    while (std::getline(reference, line)) {
        std::istringstream fields(line);
        int fft = 0;
        int stretch = 0;
        fields >> fft >> stretch;
        float values[512];
        soundSpectrum(left, right, fft != 0, stretch, values);
        for (int i = 0; i < 512; ++i) {
            double expected = 0;
            fields >> expected;
            // Single precision butterflies against double precision: a small error in the log.
            ASSERT_NEAR(values[i], expected, 2e-3) << "fft " << fft << " stretch " << stretch << " value " << i;
        }
        ++lines;
    }
    // Without this count an empty or shortened reference file would pass, since the loop would
    // compare too little.
    EXPECT_EQ(lines, 5);
    // Silence transforms to zeros.
    int16_t silent[512] = {};
    float values[512];
    // Exact zeros are required, so the logarithm of an empty spectrum must not come through as
    // infinity or NaN.
    soundSpectrum(silent, silent, true, 0, values);
    for (float v : values)
        ASSERT_EQ(v, 0.0f);
}

} // namespace
} // namespace player::testing
