#include "host_ios/audio/tests/AudioTestSupport.h"
#include "host_ios/runtime/MoviePlayback.h"
#include "host_ios/runtime/ZKTPlayer.h"
#include "host_ios/runtime/tests/HostTestSupport.h"
#include "player/tests/SoundMovies.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace runtime::testing {
namespace {

using HostSoundPlayback = HostTest;
using player::testing::codedSoundMovie;
using player::testing::kBlockSamples;
using player::testing::kEventSoundFrame;
using player::testing::placeIn;
using player::testing::Placement;
using player::testing::samplesOf;
using player::testing::soundFixture;
using player::testing::worstStretchOf;
using player::testing::WorstStretch;

// The first sample at or after from (in frames) whose level passes threshold, or -1.
int64_t firstLoud(const std::vector<int16_t>& samples, int stride, int threshold, size_t from = 0)
{
    for (size_t i = from; i * stride < samples.size(); ++i) {
        if (std::abs(int(samples[i * stride])) > threshold)
            return int64_t(i);
    }
    return -1;
}

// A movie's sounds through the whole host: the runtime's player ticked by the process clock,
// the process mixer on the host's audio queue, and SDL's disk driver writing what the device
// plays into a file, a 1024-frame buffer per 23 ms (about real time, the device a little
// ahead, which the timeline follows). The movie streams an MP3 from its first frame and starts
// an ADPCM event sound on frame kEventSoundFrame; each sound is found in the file as ffmpeg
// decodes it, resampled to 44.1 kHz: the stream whole, the event sound from its frame, each
// above 30 dB over its whole length and in every 100 ms of it.
TEST_F(HostSoundPlayback, AMoviesSoundsReachTheDeviceAsFfmpegDecodesThem)
{
    std::vector<uint8_t> mp3 = soundFixture("mp3_22050_1.mp3");
    std::vector<uint8_t> adpcm = soundFixture("adpcm_tone22.adpcm");
    std::vector<int16_t> mp3Reference = samplesOf(soundFixture("mp3_22050_1_at44.s16"));
    std::vector<int16_t> adpcmReference = samplesOf(soundFixture("adpcm_tone22_at44.s16"));
    if (mp3.empty() || adpcm.empty() || mp3Reference.empty() || adpcmReference.empty())
        GTEST_SKIP() << "no ffmpeg when the sound fixtures were made";
    hostios::testing::DiskAudioDriver disk(1024 * 1000 / 44100);
    QORRuntime& runtime = launchRuntime();
    int frames = kEventSoundFrame + 25;
    {
        MoviePlayback playback(runtime);
        ASSERT_EQ(playback.load("app:/sound.zkt", codedSoundMovie(mp3, adpcm, frames)), PlayStatus::Completed);
        ZKTPlayer* holder = runtime.platformPlayer();
        ASSERT_NE(holder, nullptr);
        // The mixer's due times are on the process clock: the timeline reads its sound's
        // position against the same clock.
        holder->platform().setClock(HostPlatform::Clock::Process);
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(frames * 40 + 1000);
        while (std::chrono::steady_clock::now() < until) {
            holder->timerGlue()->doPlay();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::vector<int16_t> played = disk.playedSamples();
    QORRuntime::terminate();
    if (played.empty())
        GTEST_SKIP() << "SDL has no disk audio driver";

    // The device played silence until the stream began; the stream is found by the tone's
    // onset, then placed exactly. Its first buffer fades in: the comparison starts one buffer
    // in and runs to the stream's end.
    int64_t heard = firstLoud(played, 2, 4000);
    int64_t onset = firstLoud(mp3Reference, 1, 4000);
    ASSERT_GE(heard, 0);
    ASSERT_GE(onset, 2048);
    std::vector<int16_t> stream(mp3Reference.begin() + 2048, mp3Reference.end());
    Placement placedStream = placeIn(played, stream, heard - onset + 2048, 64);
    ASSERT_GE(placedStream.offset, 0);
    EXPECT_GT(placedStream.snr, 30.0);
    WorstStretch streamStretch = worstStretchOf(played, stream, placedStream.offset);
    EXPECT_GT(streamStretch.snr, 30.0) << "the stream's 100 ms from " << streamStretch.at;
    int64_t movieStart = placedStream.offset - 2048;

    // The event sound starts once the timeline, following the stream, reaches its frame: within
    // the output queue's depth (eight buffers of 1024 frames) of where that frame's stream
    // samples lie (and a frame for a late tick). The stream has ended by then: the event sound
    // is the next tone heard.
    std::vector<int16_t> event(adpcmReference.begin() + 2048, adpcmReference.end() - 2048);
    int64_t expected = movieStart + int64_t(kEventSoundFrame) * kBlockSamples + 2048;
    int64_t eventHeard = firstLoud(played, 2, 4000, size_t(placedStream.offset + int64_t(stream.size())));
    int64_t eventOnset = firstLoud(adpcmReference, 1, 4000);
    ASSERT_GE(eventHeard, 0);
    ASSERT_GE(eventOnset, 0);
    // The sound's first buffer fades in: it is heard up to a buffer after its start.
    Placement placedEvent = placeIn(played, event, eventHeard - eventOnset + 2048 - 512, 600);
    EXPECT_GT(placedEvent.snr, 30.0);
    WorstStretch eventStretch = worstStretchOf(played, event, placedEvent.offset);
    EXPECT_GT(eventStretch.snr, 30.0) << "the event sound's 100 ms from " << eventStretch.at;
    EXPECT_GE(placedEvent.offset, expected - kBlockSamples) << "expected at " << expected;
    EXPECT_LE(placedEvent.offset, expected + 8 * 1024 + 2 * kBlockSamples) << "expected at " << expected;
}

} // namespace
} // namespace runtime::testing
