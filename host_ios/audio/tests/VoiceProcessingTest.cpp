#include "host_ios/audio/CTVoiceProcessing.h"
#include "host_ios/audio/tests/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace hostios;

namespace {

TEST(VoiceProcessing, FormatsCodecRatesAndTheChoiceOfClass)
{
    struct FormatCase {
        int code;
        int channels, bits, bytesPerFrame, rate, codec;
    };
    const FormatCase formats[] = {
        { 0x00, 1, 8, 1, 5512, 0 },
        { 0x03, 2, 16, 4, 5512, 0 },
        { 0x0E, 1, 16, 2, 44100, 0 },
        { 0x0B, 2, 16, 4, 22050, 0 },
        { 0xB6, 1, 16, 2, 11025, 11 },
    };
    for (const FormatCase& c : formats) {
        VoiceSoundFormat format(c.code);
        EXPECT_EQ(format.channels(), c.channels) << c.code;
        EXPECT_EQ(format.bitsPerSample(), c.bits) << c.code;
        EXPECT_EQ(format.bytesPerFrame(), c.bytesPerFrame) << c.code;
        EXPECT_EQ(format.sampleRate(), c.rate) << c.code;
        EXPECT_EQ(format.codec(), c.codec) << c.code;
    }
    struct RateCase {
        int codec, speexSetting, rate;
    };
    const RateCase rates[] = { { 4, 0, 16000 }, { 5, 0, 8000 }, { 7, 0, 8000 }, { 8, 0, 8000 }, { 11, 8, 8000 },
        { 11, 9, 16000 }, { 0, 0, 22050 }, { 3, 0, 22050 } };
    for (const RateCase& c : rates)
        EXPECT_EQ(microphoneCodecRate(VoiceSoundFormat((c.codec << 4) | 0x0A), c.speexSetting), c.rate) << c.codec;
    EXPECT_TRUE(usesVoiceProcessing(true, 21));
    EXPECT_FALSE(usesVoiceProcessing(true, 20));
    EXPECT_FALSE(usesVoiceProcessing(false, 30));
}

struct FakeStream final : VoiceOutputStream {
    explicit FakeStream(int code)
        : code(code)
    {
    }
    VoiceSoundFormat format() const override { return VoiceSoundFormat(code); }
    size_t decodeInto(std::vector<uint8_t>& buffer) override
    {
        ++decodes;
        size_t made = std::min(decoded, buffer.size());
        std::fill(buffer.begin(), buffer.begin() + made, uint8_t(7));
        return made;
    }
    void returnBuffer(std::vector<uint8_t> buffer) override { returned.push_back(buffer.empty() ? 0 : buffer[0]); }
    int code;
    size_t decoded { 0 };
    int decodes { 0 };
    std::vector<int> returned;
};

// A paused output plays exact silence; a Speex stream pulls from its decoder (silence when it
// gave nothing); an uncompressed stream plays its queued buffers in order, each handed back,
// and silence when none is queued.
TEST(VoiceProcessing, TheOutputPlaysSilencePulledOrQueuedSound)
{
    FakeStream speex(0xB6);
    CTVoiceProcessingOutput pulled(speex, 0);
    pulled.pause();
    EXPECT_EQ(pulled.render(300), std::vector<uint8_t>(300, 0));
    EXPECT_EQ(speex.decodes, 0);
    pulled.resume();
    EXPECT_EQ(pulled.render(300), std::vector<uint8_t>(300, 0));
    speex.decoded = 100;
    EXPECT_EQ(pulled.render(300), std::vector<uint8_t>(100, 7));
    EXPECT_EQ(speex.decodes, 2);

    FakeStream plain(0x0F);
    CTVoiceProcessingOutput queued(plain, 256);
    queued.enqueue(std::vector<uint8_t>(8, 1));
    queued.enqueue(std::vector<uint8_t>(8, 2));
    EXPECT_EQ(queued.render(8), std::vector<uint8_t>(8, 1));
    EXPECT_EQ(queued.render(8), std::vector<uint8_t>(8, 2));
    EXPECT_EQ(queued.render(8), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(plain.returned, (std::vector<int> { 1, 2 }));
    EXPECT_EQ(plain.decodes, 0);
    queued.enqueue(std::vector<uint8_t>(8, 3));
    queued.pause();
    queued.flush();
    EXPECT_FALSE(queued.isPaused());
    EXPECT_EQ(plain.returned, (std::vector<int> { 1, 2, 3 }));

    FakeStream bytes(0x04); // 8-bit mono: its silence is the middle value
    CTVoiceProcessingOutput eightBit(bytes, 0);
    EXPECT_EQ(eightBit.render(4), std::vector<uint8_t>(4, 0x80));
}


// A read of 640 bytes at a rate ratio of 3 waits until 3 × 640 + 128 bytes are queued; what it
// gives is the captured tone at the codec's rate; drained nodes are reused by length.
TEST(VoiceProcessing, TheInputReadsAtTheCodecRateOnceEnoughIsCaptured)
{
    VoiceSoundFormat format(0x5A); // 16-bit mono, codec 5
    CTVoiceProcessingInput input(24000, format, microphoneCodecRate(format, 0));
    EXPECT_DOUBLE_EQ(input.rateRatio(), 3);
    EXPECT_FALSE(input.open(641, CTVoiceProcessingInput::Capture::Fed)); // not whole frames
    ASSERT_TRUE(input.open(640, CTVoiceProcessingInput::Capture::Fed));
    int sleeps = 0;
    input.setSleep([&](int milliseconds) { sleeps += milliseconds; });

    std::vector<uint8_t> out;
    size_t frame = 0;
    auto capture = [&](size_t frames) {
        std::vector<uint8_t> cycle = hostios::testing::toneBytes(24000, 1, 500, frames, frame);
        frame += frames;
        input.captured(cycle.data(), cycle.size());
    };
    capture(1023); // 2046 bytes: one frame short
    EXPECT_FALSE(input.read(out));
    EXPECT_EQ(sleeps, 1);
    capture(1);
    ASSERT_TRUE(input.read(out));
    EXPECT_EQ(out.size(), 640u);
    EXPECT_EQ(sleeps, 1);

    // Enough for more reads: the tone comes out at 8000 a second, 500 Hz, its level kept.
    for (int i = 0; i < 8; ++i)
        capture(1024);
    std::vector<int16_t> tone;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(input.read(out)) << i;
        const auto* samples = reinterpret_cast<const int16_t*>(out.data());
        tone.insert(tone.end(), samples, samples + out.size() / 2);
    }
    int crossings = 0;
    double energy = 0;
    for (size_t i = 1; i < tone.size(); ++i) {
        crossings += (tone[i - 1] < 0) != (tone[i] < 0);
        energy += double(tone[i]) * tone[i];
    }
    // 1280 samples at 8000 a second hold 80 periods of 500 Hz: 160 crossings.
    EXPECT_NEAR(crossings, 160, 3);
    EXPECT_NEAR(std::sqrt(energy / double(tone.size())), 12000 / std::sqrt(2.0), 400);
    EXPECT_GE(input.freeNodes(), 1u);
    size_t reused = input.freeNodes();
    capture(1024);
    EXPECT_EQ(input.freeNodes(), reused - 1);

    input.close();
    EXPECT_FALSE(input.read(out));
    capture(10);
    EXPECT_EQ(input.bytesAvailable(), 0u);
}

} // namespace
