#include "host_ios/audio/CTVoiceProcessing.h"
#include "host_ios/audio/VoiceUnit.h"
#include "host_ios/audio/tests/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>

using namespace hostios;
using namespace hostios::testing;

namespace {

// A stream of queued buffers in a fixed format.
struct QueuedStream final : VoiceOutputStream {
    explicit QueuedStream(int code)
        : code(code)
    {
    }
    VoiceSoundFormat format() const override { return VoiceSoundFormat(code); }
    size_t decodeInto(std::vector<uint8_t>&) override { return 0; }
    void returnBuffer(std::vector<uint8_t>) override
    {
        std::lock_guard<std::mutex> guard(lock);
        ++returned;
    }
    int returnedCount()
    {
        std::lock_guard<std::mutex> guard(lock);
        return returned;
    }
    int code;
    std::mutex lock;
    int returned { 0 };
};

} // namespace

// A stereo stream at 22 050 Hz plays through the voice unit as mono at 16 000 Hz: its 1 kHz tone
// keeps its pitch and level, and every buffer goes back to the stream once played.
TEST(VoiceUnit, OutputPlaysTheStreamConvertedToTheUnitRate)
{
    DiskAudioDriver disk(1);
    QueuedStream stream(0x0B); // 16-bit stereo, 22 050 Hz
    CTVoiceProcessingOutput output(stream, 0);
    for (size_t i = 0; i < 10; ++i)
        output.enqueue(toneBytes(22050, 2, 1000, 2205, i * 2205));
    std::string error;
    if (!output.start(error))
        GTEST_SKIP() << error;
    EXPECT_TRUE(output.start(error)) << "a started output starts at once";
    EXPECT_TRUE(VoiceUnit::shared().isPlaying());
    EXPECT_TRUE(waitFor([&] { return stream.returnedCount() == 10; }));
    EXPECT_TRUE(waitFor([&] { return disk.playedBytes() >= 2 * 16000 * 2; }));
    output.stop();
    EXPECT_FALSE(VoiceUnit::shared().isPlaying()) << "the last output closes the device";

    std::vector<int16_t> played = disk.playedSamples();
    size_t start = 0;
    while (start < played.size() && played[start] == 0)
        ++start;
    ASSERT_GE(played.size(), start + 16000);
    // The middle half second of the tone.
    ToneMeasure tone = measureTone(played.data() + start + 4000, 8000);
    EXPECT_NEAR(tone.crossings, 1000, 10);
    EXPECT_NEAR(tone.rms, 12000 / std::sqrt(2.0), 600);
    // A second of sound, then the silence of an empty queue.
    auto lastSound = std::find_if(played.rbegin(), played.rend(), [](int16_t s) { return std::abs(s) > 64; });
    EXPECT_NEAR(double(played.rend() - lastSound) - double(start), 16000, 200);
}

// The microphone of the voice unit: a recorded 500 Hz tone at the unit's rate is read at the
// codec's 8000 Hz, its pitch and most of its level kept through the echo canceller, whether
// nothing plays or an output plays a tone the recording does not echo.
TEST(VoiceUnit, InputReadsTheRecordingAtTheCodecRate)
{
    for (bool outputPlays : { false, true }) {
        DiskAudioDriver disk(1);
        std::vector<int16_t> recording(2 * VoiceUnit::kSampleRate);
        for (size_t i = 0; i < recording.size(); ++i)
            recording[i] = static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * 500 * double(i) / VoiceUnit::kSampleRate)));
        disk.setRecording(recording);

        QueuedStream stream(0x0A); // 16-bit mono, 22 050 Hz
        CTVoiceProcessingOutput output(stream, 0);
        std::string error;
        if (outputPlays) {
            for (size_t i = 0; i < 20; ++i)
                output.enqueue(toneBytes(22050, 1, 1300, 2205, i * 2205));
            if (!output.start(error))
                GTEST_SKIP() << error;
        }
        VoiceSoundFormat format(0x5A); // 16-bit mono, codec 5
        CTVoiceProcessingInput input(VoiceUnit::kSampleRate, format, microphoneCodecRate(format, 0));
        EXPECT_DOUBLE_EQ(input.rateRatio(), 2);
        if (!input.open(640))
            GTEST_SKIP() << input.openError();
        EXPECT_TRUE(VoiceUnit::shared().isCapturing());
        std::vector<int16_t> read;
        std::vector<uint8_t> out;
        EXPECT_TRUE(waitFor([&] {
            while (input.read(out)) {
                const auto* samples = reinterpret_cast<const int16_t*>(out.data());
                read.insert(read.end(), samples, samples + out.size() / 2);
            }
            return read.size() >= 8000;
        }));
        input.close();
        output.stop();
        EXPECT_FALSE(VoiceUnit::shared().isCapturing());
        ASSERT_GE(read.size(), 8000u) << outputPlays;
        // Half a second from a quarter second in: 250 periods, 500 crossings.
        ToneMeasure tone = measureTone(read.data() + 2000, 4000);
        EXPECT_NEAR(tone.crossings, 500, 10) << outputPlays;
        EXPECT_GT(tone.rms, 0.6 * 12000 / std::sqrt(2.0)) << outputPlays;
    }
}

TEST(VoiceUnit, InputOnTheUnitNeedsTheUnitRate)
{
    VoiceSoundFormat format(0x5A);
    CTVoiceProcessingInput input(44100, format, 8000);
    EXPECT_FALSE(input.open(640));
    EXPECT_FALSE(input.isOpen());
    EXPECT_FALSE(input.openError().empty());
}

// The unit's playback device unplugged mid-play: the frame tick finds it lost and puts the
// default device in its place, the output still attached and playing its tone there; with no
// device to be had the output waits, attached, until a later call finds one.
TEST(VoiceUnit, ALostPlaybackDeviceIsReplacedByTheDefaultOne)
{
    DiskAudioDriver disk(1);
    VanishingDiskOutput vanishing(disk, 16 * 1024);
    VoiceUnit unit;
    std::atomic<uint64_t> frame { 0 };
    int owner = 0;
    std::string error;
    bool added = unit.addOutput(&owner,
        [&](int16_t* mono, size_t frames) {
            std::vector<uint8_t> tone = toneBytes(VoiceUnit::kSampleRate, 1, 500, frames, frame.fetch_add(frames));
            for (size_t i = 0; i < frames; ++i) {
                int16_t sample;
                std::memcpy(&sample, &tone[i * 2], 2);
                mono[i] = static_cast<int16_t>(mono[i] + sample);
            }
        },
        error);
    if (!added)
        GTEST_SKIP() << error;
    EXPECT_TRUE(waitFor([&] { return unit.needsRecovery(); })) << "the device went away";
    EXPECT_GE(vanishing.received(), 16u * 1024);
    vanishing.backToFile();
    {
        AudioDriverOverride none("glimt-no-such-driver");
        EXPECT_FALSE(unit.recoverLostDevices());
        EXPECT_FALSE(unit.isPlaying());
        EXPECT_TRUE(unit.needsRecovery());
        EXPECT_EQ(unit.outputCount(), 1u);
    }
    EXPECT_TRUE(unit.recoverLostDevices());
    EXPECT_FALSE(unit.needsRecovery());
    EXPECT_TRUE(unit.isPlaying());
    EXPECT_TRUE(waitFor([&] { return disk.playedBytes() >= 24000; }));
    unit.removeOutput(&owner);
    EXPECT_FALSE(unit.isPlaying());

    // A quarter of a second of the 500 Hz tone in the new device's file, an eighth of a second
    // after the silence the device played before the resampled stream reached it.
    std::vector<int16_t> played = disk.playedSamples();
    size_t start = 0;
    while (start < played.size() && played[start] == 0)
        ++start;
    start += 2000;
    ASSERT_GE(played.size(), start + 4000) << "leading silence: " << start - 2000 << " samples";
    ToneMeasure tone = measureTone(played.data() + start, 4000);
    EXPECT_NEAR(tone.crossings, 250, 3);
    EXPECT_NEAR(tone.rms, 12000 / std::sqrt(2.0), 600);
}
