#include "foundation/tests/TestSupport.h"
#include "host_ios/audio/CTVoiceProcessing.h"
#include "host_ios/audio/VoiceUnit.h"
#include "host_ios/audio/tests/AudioTestSupport.h"
#include "host_ios/runtime/VoiceStreamOutput.h"
#include "media/capture/EnhancedMicrophone.h"
#include "media/sound/SoundFormat.h"
#include "media/sound/tests/MixerTestSupport.h"
#include "media/streams/NetStreamSound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

namespace {

using hostios::VoiceUnit;
using namespace hostios::testing;

constexpr int kRate = 22050;
// A tenth of a second a message.
constexpr int kMessageFrames = 2205;

// Uncompressed 16-bit mono at 22 050 Hz: the tenth of a second `index` of a 1 kHz tone.
std::unique_ptr<netconn::MediaTag> toneMessage(int index)
{
    std::vector<uint8_t> payload { uint8_t(glimt::sound::kFormatPcmLittle << 4 | 2 << 2 | 2) };
    std::vector<uint8_t> tone = toneBytes(kRate, 1, 1000, kMessageFrames, size_t(index) * kMessageFrames);
    payload.insert(payload.end(), tone.begin(), tone.end());
    auto tag = std::make_unique<netconn::MediaTag>(uint32_t(payload.size()));
    tag->append(payload.data(), uint32_t(payload.size()));
    tag->setType(netconn::MessageType::Audio);
    tag->setTimestamp(uint32_t(index * 100));
    return tag;
}

// The enhanced microphone's mode for the test's life, the host's voice output installed.
class VoiceStreamOutputTest : public foundation::HeapFixture {
protected:
    void SetUp() override
    {
        createHeap();
        runtime::VoiceStreamOutput::install();
    }
    void TearDown() override
    {
        media::EnhancedMicrophoneManager::instance().setEnhanced(false);
        media::StreamVoiceOutputs::install({}, {});
        foundation::HeapFixture::TearDown();
    }
    // Hands on the tone's messages as the stream takes them, servicing it, until the condition
    // holds (five seconds at most).
    bool feedUntil(media::NetStreamSound& sound, const std::function<bool()>& condition)
    {
        return waitFor([&] {
            while (sound.queuedBlocks() < 32 && sound.push(*toneMessage(m_next)))
                ++m_next;
            sound.waitUntilDecoded(1000);
            sound.service();
            return condition();
        });
    }

    int m_next { 0 };
};

// With the enhanced microphone on, a stream's tone plays through the voice unit (converted to
// its 16 kHz, pitch and level kept) and not on the mixer; when the mode goes off, the stream's
// next service takes it back to the mixer and the unit's playback closes.
TEST_F(VoiceStreamOutputTest, AStreamsSoundPlaysThroughTheVoiceUnitWhileTheEnhancedMicrophoneIsOn)
{
    DiskAudioDriver disk(4);
    media::EnhancedMicrophoneManager::instance().setEnhanced(true);
    glimt::sound::testing::SinkMixer mixer;
    glimt::sound::testing::TestPlayer player;
    media::NetStreamSound sound(mixer, &player, 11);
    sound.setApiLevel(25);
    ASSERT_TRUE(feedUntil(sound, [&] { return sound.started(); }));
    if (!sound.playsThroughVoice())
        GTEST_SKIP() << "no voice unit device";
    EXPECT_TRUE(VoiceUnit::shared().isPlaying());
    ASSERT_TRUE(feedUntil(sound, [&] { return disk.playedBytes() >= 2 * 16000 * 2; }));
    mixer.pump(4);
    for (uint8_t byte : mixer.sink)
        ASSERT_EQ(byte, 0) << "nothing of the stream on the mixer";

    media::EnhancedMicrophoneManager::instance().setEnhanced(false);
    sound.service();
    EXPECT_FALSE(sound.playsThroughVoice());
    EXPECT_FALSE(VoiceUnit::shared().isPlaying()) << "the stream's output was the unit's last";
    std::vector<int16_t> played = disk.playedSamples();
    size_t start = 0;
    while (start < played.size() && played[start] == 0)
        ++start;
    ASSERT_GE(played.size(), start + 16000);
    ToneMeasure voice = measureTone(played.data() + start + 4000, 8000);
    EXPECT_NEAR(voice.crossings, 1000, 10);
    EXPECT_NEAR(voice.rms, 12000 / std::sqrt(2.0), 600);

    size_t mixedBefore = mixer.sink.size() / 2;
    ASSERT_TRUE(feedUntil(sound, [&] {
        mixer.pump(1);
        return mixer.sink.size() / 2 >= mixedBefore + 4 * 44100;
    }));
    std::vector<int16_t> mixed = mixer.samples16();
    // The mixer's 44.1 kHz stereo, left channel, past its first buffers.
    ToneMeasure back = measureTone(mixed.data() + mixedBefore + 2 * 8192, 44100, 2);
    EXPECT_NEAR(back.crossings, 1000, 10);
    EXPECT_NEAR(back.rms, 12000 / std::sqrt(2.0), 600);
}

// The enhanced microphone hears the echo of a stream's 1 kHz tone. With the stream on the voice
// unit the microphone records what the unit played, a fixed time later, and the echo canceller,
// which has it for its far end, takes most of it out. With the stream on the mixer (an API
// level of 20) the microphone hears the same tone but the canceller has no far end, and the
// echo passes at its level.
TEST_F(VoiceStreamOutputTest, TheEchoOfAStreamOnTheVoiceUnitIsTakenOutOfTheEnhancedMicrophone)
{
    double level[2] = { 0, 0 };
    for (int32_t apiLevel : { 20, 25 }) {
        DiskAudioDriver disk(4);
        std::optional<DiskEcho> room;
        if (apiLevel > 20) {
            // Four of the canceller's frames, well within its tail.
            room.emplace(disk, 4 * VoiceUnit::kFramesPerCallback);
        } else {
            std::vector<uint8_t> echoBytes = toneBytes(VoiceUnit::kSampleRate, 1, 1000, 4 * VoiceUnit::kSampleRate, 0);
            std::vector<int16_t> echo(echoBytes.size() / 2);
            std::memcpy(echo.data(), echoBytes.data(), echoBytes.size());
            disk.setRecording(echo);
        }
        media::EnhancedMicrophoneManager::instance().setEnhanced(true);
        hostios::CTVoiceProcessingInput input(VoiceUnit::kSampleRate, hostios::VoiceSoundFormat(2), VoiceUnit::kSampleRate);
        input.setSleep([](int) { });
        // The microphone keeps up with the speaker whose echo it records: the canceller then
        // finds each played frame waiting for the recorded one that holds its echo.
        if (room)
            disk.setDelay(0);
        if (!input.open(640))
            GTEST_SKIP() << input.openError();
        disk.setDelay(4);
        glimt::sound::testing::SinkMixer mixer;
        glimt::sound::testing::TestPlayer player;
        media::NetStreamSound sound(mixer, &player, 11);
        sound.setApiLevel(apiLevel);
        m_next = 0;
        std::vector<int16_t> heard;
        std::vector<uint8_t> block;
        // Once the stream plays on the unit, the room hears what the unit plays: an output after
        // the stream's adds nothing and passes on the mix.
        bool tapped = false;
        bool enough = feedUntil(sound, [&] {
            mixer.pump(1);
            if (room && !tapped && sound.playsThroughVoice()) {
                std::string error;
                tapped = VoiceUnit::shared().addOutput(&*room, [&](int16_t* mono, size_t frames) { room->hear(mono, frames); }, error);
            }
            while (heard.size() < size_t(3 * VoiceUnit::kSampleRate) && input.read(block)) {
                const int16_t* samples = reinterpret_cast<const int16_t*>(block.data());
                heard.insert(heard.end(), samples, samples + block.size() / 2);
            }
            return heard.size() >= size_t(3 * VoiceUnit::kSampleRate);
        });
        if (tapped)
            VoiceUnit::shared().removeOutput(&*room);
        if (room)
            room->stop();
        input.close();
        ASSERT_TRUE(enough) << heard.size();
        EXPECT_EQ(sound.playsThroughVoice(), apiLevel > 20);
        // The last second: the canceller has settled.
        level[apiLevel > 20] = measureTone(heard.data() + 2 * VoiceUnit::kSampleRate, VoiceUnit::kSampleRate).rms;
    }
    EXPECT_GT(level[0], 12000 / std::sqrt(2.0) / 2) << "the echo passes without a far end";
    EXPECT_LT(level[1], level[0] / 4) << "the stream's echo is taken out";
}

} // namespace
