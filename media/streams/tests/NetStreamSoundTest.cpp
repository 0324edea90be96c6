// A net stream's MP3 and AAC sound through the process mixer: the audio messages of files made
// by ffmpeg handed on as the stream would, mixed into an output that keeps every buffer, and the
// sound heard against ffmpeg's decoding of the same file; sound at rates the mixer has no code
// for against ffmpeg's decoding converted to 44.1 kHz, and its pitch against numpy's spectrum.

#include "Mp4TestSupport.h"

#include "foundation/tests/TestSupport.h"

#include "media/sound/G711.h"
#include "media/sound/SoundFormat.h"
#include "media/sound/tests/MixerTestSupport.h"
#include "media/streams/MediaMessageProducer.h"
#include "media/streams/NetStreamSound.h"
#include "media/streams/StreamVoiceOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>

namespace net_stream_sound_test {

using namespace mp4test;
using netconn::MediaTag;

// Signal to noise of got against wanted from sample `from` to `to`, got shifted by lag.
double snrAt(const std::vector<int16_t>& got, const std::vector<int16_t>& wanted, int lag, size_t from, size_t to)
{
    double signal = 0;
    double noise = 0;
    for (size_t i = from; i < to && i < wanted.size(); ++i) {
        int64_t j = int64_t(i) + lag;
        if (j < 0 || size_t(j) >= got.size())
            continue;
        double d = double(got[size_t(j)]) - double(wanted[i]);
        signal += double(wanted[i]) * double(wanted[i]);
        noise += d * d;
    }
    return noise == 0 ? 99.0 : 10 * std::log10(signal / noise);
}

std::vector<int16_t> readPcm(const std::string& name)
{
    std::vector<uint8_t> bytes = readFile(fixture(name));
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
}

struct Played {
    // The mixer's output, 44.1 kHz stereo.
    std::vector<int16_t> stereo;
    int32_t rate { 0 };
    int32_t channels { 0 };
};

// The file's audio messages handed on while the mixer plays, as the stream would; a full queue
// takes the message later. The blocks are shortened by the catch-up step when one is given.
Played playThroughMixer(const std::string& file, int32_t catchUpStep = 0)
{
    glimt::sound::testing::SinkMixer mixer;
    glimt::sound::testing::TestPlayer player;
    Played played;
    media::NetStreamSound sound(mixer, &player, 11);
    sound.setCatchUpStep(catchUpStep);
    auto messages = audioMessagesOf(file);
    EXPECT_GT(messages.size(), 10u);
    size_t next = 0;
    for (int buffers = 0; buffers < 2000 && (next < messages.size() || sound.queuedBlocks()); ++buffers) {
        // The mixer plays what the audio thread decoded: the test waits for it, as a stream
        // that keeps ahead of its sound would.
        while (next < messages.size() && sound.queuedBlocks() < 8) {
            EXPECT_TRUE(sound.push(*messages[next++])) << next;
            EXPECT_TRUE(sound.waitUntilDecoded(10000));
        }
        mixer.pump(1);
    }
    sound.markEnded();
    EXPECT_TRUE(sound.waitUntilDecoded(10000));
    mixer.pump(8);
    played.stereo = mixer.samples16();
    played.rate = sound.outputRate();
    played.channels = sound.outputChannels();
    return played;
}

std::vector<int16_t> channelOf(const std::vector<int16_t>& interleaved, int channels, int channel)
{
    std::vector<int16_t> out;
    for (size_t i = size_t(channel); i < interleaved.size(); i += size_t(channels))
        out.push_back(interleaved[i]);
    return out;
}

// The lag of got behind wanted at which they agree best, searched over the second 8192.
int bestLagOf(const std::vector<int16_t>& got, const std::vector<int16_t>& wanted)
{
    int bestLag = 0;
    double best = -1e9;
    for (int lag = 0; lag <= 8192; ++lag) {
        double value = snrAt(got, wanted, lag, 8192, 8192 + 2048);
        if (value > best) {
            best = value;
            bestLag = lag;
        }
    }
    return bestLag;
}

// The audio thread runs in an entry frame of the heap, as the player's threads do.
class NetStreamSound : public foundation::HeapFixture {
protected:
    void SetUp() override { createHeap(); }
};

// An MP3 stream file, an MP4 file with AAC sound (mono, its encoder's priming frame heard
// first: ffmpeg passes over it) and an ADPCM stream file in stereo.
TEST_F(NetStreamSound, StreamSoundPlaysThroughTheMixer)
{
    struct Case {
        const char* file;
        const char* reference;
        int channels;
    };
    const Case cases[] = {
        { "stream_spark_mp3.qbz", "stream_spark_mp3.pcm", 1 },
        { "avc_aac_small.mp4", "avc_aac_small.pcm", 1 },
        { "sound_adpcm44k_stereo.qbz", "sound_adpcm44k_stereo.pcm", 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<int16_t> wanted = channelOf(readPcm(c.reference), c.channels, 0);
        std::vector<int16_t> left = channelOf(playThroughMixer(c.file).stereo, 2, 0);
        // The mixer plays the stream's sound whole, at a lag of its buffering.
        ASSERT_GT(left.size(), wanted.size());
        int bestLag = bestLagOf(left, wanted);
        EXPECT_GT(snrAt(left, wanted, bestLag, 1024, wanted.size() - 1024), 40.0) << "lag " << bestLag;
    }
}

// The last sample of the sound that is not silence, plus one.
size_t soundEnd(const std::vector<int16_t>& samples)
{
    size_t end = samples.size();
    while (end > 0 && samples[end - 1] == 0)
        --end;
    return end;
}

// An output that falls behind: with catch-up step 32 the blocks decoded lose one frame in 32
// (stereo ADPCM by the dropper, mono MP3 by the time compressor), so the sound heard lasts 31/32
// of the media; what waits is still counted in the media's time, and a sound left out (the
// stream's ceiling) moves the time heard past it.
TEST_F(NetStreamSound, CaughtUpBlocksKeepTheTimeOfTheMediaTheyStandFor)
{
    for (const char* file : { "sound_adpcm44k_stereo.qbz", "stream_spark_mp3.qbz" }) {
        SCOPED_TRACE(file);
        auto messages = audioMessagesOf(file);
        ASSERT_GT(messages.size(), 10u);
        glimt::sound::testing::SinkMixer mixer;
        glimt::sound::testing::TestPlayer player;
        media::NetStreamSound sound(mixer, &player, 11);
        sound.setCatchUpStep(32);
        // Nothing played yet: what waits is the media pushed, whatever the catching up took.
        for (size_t i = 0; i < 4; ++i)
            ASSERT_TRUE(sound.push(*messages[i]));
        double pushedMs = double(messages[4]->timestamp() - messages[0]->timestamp());
        EXPECT_NEAR(sound.waitingMs(), pushedMs, 30);
        double ratio = double(soundEnd(playThroughMixer(file, 32).stereo)) / double(soundEnd(playThroughMixer(file).stereo));
        EXPECT_NEAR(ratio, 31.0 / 32.0, 0.006);
    }

    // Sound left out: the blocks after it carry their own time, so the time heard jumps.
    auto messages = audioMessagesOf("stream_spark_mp3.qbz");
    glimt::sound::testing::SinkMixer mixer;
    glimt::sound::testing::TestPlayer player;
    media::NetStreamSound sound(mixer, &player, 11);
    for (size_t i = 0; i < 3; ++i)
        ASSERT_TRUE(sound.push(*messages[i]));
    sound.skipped();
    const uint32_t resumedAt = messages[30]->timestamp();
    for (size_t i = 30; i < 34; ++i)
        ASSERT_TRUE(sound.push(*messages[i]));
    ASSERT_TRUE(sound.waitUntilDecoded(10000));
    int64_t heard = -1;
    int64_t latest = -1;
    for (int buffers = 0; buffers < 40; ++buffers) {
        mixer.pump(1);
        if (sound.playingTimeMs(heard))
            latest = std::max(latest, heard);
    }
    EXPECT_GE(latest, int64_t(resumedAt)) << "the heard time stayed before the sound left out";
    EXPECT_LT(latest, int64_t(messages[34]->timestamp()) + 200);
}

// The loudest frequency of 16384 samples from start: Hann window, the peak bin refined by a
// parabola through the log magnitudes around it (as tone_peaks.py does with numpy).
double peakFrequency(const std::vector<int16_t>& samples, size_t start, double rate)
{
    constexpr size_t kSize = 16384;
    std::vector<std::complex<double>> bins(kSize);
    for (size_t i = 0; i < kSize; ++i) {
        double window = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(kSize - 1));
        bins[i] = start + i < samples.size() ? window * samples[start + i] : 0.0;
    }
    // Iterative radix-2 transform.
    for (size_t i = 1, j = 0; i < kSize; ++i) {
        size_t bit = kSize >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(bins[i], bins[j]);
    }
    for (size_t length = 2; length <= kSize; length <<= 1) {
        std::complex<double> step = std::polar(1.0, -2 * M_PI / double(length));
        for (size_t i = 0; i < kSize; i += length) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < length / 2; ++k) {
                std::complex<double> u = bins[i + k];
                std::complex<double> v = bins[i + k + length / 2] * w;
                bins[i + k] = u + v;
                bins[i + k + length / 2] = u - v;
                w *= step;
            }
        }
    }
    size_t peak = 1;
    for (size_t k = 1; k < kSize / 2; ++k) {
        if (std::abs(bins[k]) > std::abs(bins[peak]))
            peak = k;
    }
    double a = std::log(std::abs(bins[peak - 1]));
    double b = std::log(std::abs(bins[peak]));
    double c = std::log(std::abs(bins[peak + 1]));
    return (double(peak) + 0.5 * (a - c) / (a - 2 * b + c)) * rate / double(kSize);
}

// Signal to noise of got against wanted with got read between samples: lag plus a fraction,
// linearly interpolated.
double snrBetween(const std::vector<int16_t>& got, const std::vector<int16_t>& wanted, double lag, size_t from, size_t to)
{
    double signal = 0;
    double noise = 0;
    for (size_t i = from; i < to && i < wanted.size(); ++i) {
        double at = double(i) + lag;
        size_t j = size_t(std::floor(at));
        if (at < 0 || j + 1 >= got.size())
            continue;
        double fraction = at - double(j);
        double value = got[j] + fraction * (got[j + 1] - got[j]);
        double d = value - wanted[i];
        signal += double(wanted[i]) * double(wanted[i]);
        noise += d * d;
    }
    return noise == 0 ? 99.0 : 10 * std::log10(signal / noise);
}

// A 1 kHz tone at 48, 16 and 8 kHz reaches the mixer at 44.1 kHz (AAC in stereo) and is heard
// at 1 kHz, not at the nearest rate code's speed (918.75 Hz for 48 kHz played as 44.1 kHz, 689
// Hz for 16 kHz as 11,025 Hz), and it matches ffmpeg's decoding converted by ffmpeg within a
// floor set by the two decoders and converters.
TEST_F(NetStreamSound, SoundAtOtherRatesReachesTheMixerAtItsRate)
{
    struct Case {
        const char* file;
        int channels;
        double frequency;
    };
    const Case cases[] = {
#include "TonePeaks.inc"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string base(c.file);
        std::vector<int16_t> wanted = readPcm(base.substr(0, base.rfind('.')) + ".pcm44");
        Played played = playThroughMixer(c.file);
        EXPECT_EQ(played.rate, 44100);
        EXPECT_EQ(played.channels, c.channels);
        std::vector<int16_t> left = channelOf(played.stereo, 2, 0);
        std::vector<int16_t> wantedLeft = channelOf(wanted, c.channels, 0);
        ASSERT_GT(left.size(), wantedLeft.size());
        int lag = bestLagOf(left, wantedLeft);
        EXPECT_NEAR(peakFrequency(left, size_t(lag) + 4410, 44100), c.frequency, 0.5);

        // The two conversions need not start at the same instant (ffmpeg passes over the MP3
        // encoder's delay, which is no whole number of samples at 44.1 kHz): the lag is refined
        // to a sixteenth of a sample, over more than a period of the louder tone.
        double best = -1e9;
        double bestLag = lag;
        for (int sixteenths = -64 * 16; sixteenths <= 64 * 16; ++sixteenths) {
            double value = snrBetween(left, wantedLeft, lag + sixteenths / 16.0, 8192, 8192 + 4096);
            if (value > best) {
                best = value;
                bestLag = lag + sixteenths / 16.0;
            }
        }
        for (int channel = 0; channel < c.channels; ++channel) {
            std::vector<int16_t> got = channelOf(played.stereo, 2, channel);
            std::vector<int16_t> reference = channelOf(wanted, c.channels, channel);
            EXPECT_GT(snrBetween(got, reference, bestLag, 2048, reference.size() - 2048), 40.0) << "lag " << bestLag;
        }
    }
}

// A 20 ms G.711 mu-law packet of a 330 Hz tone (no whole number of periods: each packet differs) at 8 kHz: the packet's place in the tone.
std::unique_ptr<MediaTag> speechPacket(int index)
{
    constexpr int kFrames = 160;
    std::vector<uint8_t> payload { uint8_t(glimt::sound::kFormatMulaw << 4 | 0x2) };
    for (int i = 0; i < kFrames; ++i) {
        double t = double(index * kFrames + i) / 8000;
        payload.push_back(glimt::sound::mulawEncode(int16_t(std::lround(9000 * std::sin(2 * M_PI * 330 * t)))));
    }
    auto tag = std::make_unique<MediaTag>(uint32_t(payload.size()));
    tag->append(payload.data(), uint32_t(payload.size()));
    tag->setType(netconn::MessageType::Audio);
    tag->setTimestamp(uint32_t(index * 20));
    return tag;
}

// Speech packets handed on one every 20 ms of the test's time in the given order (-1: a packet
// that never comes), the mixer taking sound at the same pace; the left channel heard.
std::vector<int16_t> playSpeech(const std::vector<int>& order, const std::function<std::unique_ptr<MediaTag>(int)>& packet = speechPacket)
{
    glimt::sound::testing::SinkMixer mixer;
    glimt::sound::testing::TestPlayer player;
    media::NetStreamSound sound(mixer, &player, 11);
    // A mixer buffer of 4096 bytes is 1024 stereo frames at 44.1 kHz.
    const double bufferMs = 1024 * 1000.0 / 44100;
    double pumpedMs = 0;
    for (size_t tick = 0; tick < order.size() + 20; ++tick) {
        if (tick < order.size() && order[tick] >= 0)
            EXPECT_TRUE(sound.push(*packet(order[tick])));
        sound.serviceSpeech();
        while (pumpedMs + bufferMs <= double(tick) * 20) {
            mixer.pump(1);
            pumpedMs += bufferMs;
        }
    }
    sound.markEnded();
    mixer.pump(16);
    return channelOf(mixer.samples16(), 2, 0);
}

// The orders packets are handed on in: as made; every fourth pair from the sixth swapped; one
// packet never coming.
struct SpeechOrders {
    SpeechOrders(int packets, int lostPacket)
    {
        for (int i = 0; i < packets; ++i)
            inOrder.push_back(i);
        swapped = inOrder;
        for (int i = 6; i + 1 < packets; i += 4)
            std::swap(swapped[size_t(i)], swapped[size_t(i + 1)]);
        lost = inOrder;
        lost[size_t(lostPacket)] = -1;
    }
    std::vector<int> inOrder;
    std::vector<int> swapped;
    std::vector<int> lost;
};

// G.711 speech goes through its jitter buffer: packets that arrive one place out of order play
// as they do in order, sample for sample (the buffer's own insertions while it builds its delay
// included). A packet that never comes is made up from the tone before it (the decoder repeats
// its last pitch period, fading): 20 ms heard in its place (the 8 kHz sound brought to 44.1 kHz:
// 882 frames) close to the tone that was lost, and the sound after it is the same as without
// the loss once the cross-fade into the next packet and the converter's reach are past.
TEST_F(NetStreamSound, SpeechPlaysInTheOrderOfItsTimesThroughItsJitterBuffer)
{
    const int packets = 60;
    SpeechOrders orders(packets, 30);
    const std::vector<int>& inOrder = orders.inOrder;
    const std::vector<int>& swapped = orders.swapped;
    const std::vector<int>& lost = orders.lost;

    std::vector<int16_t> reference = playSpeech(inOrder);
    size_t start = 0;
    while (start < reference.size() && reference[start] == 0)
        ++start;
    // Every packet is heard.
    ASSERT_GE(soundEnd(reference) - start, size_t(packets - 1) * 882);
    EXPECT_EQ(playSpeech(swapped), reference);

    std::vector<int16_t> gapped = playSpeech(lost);
    ASSERT_EQ(gapped.size(), reference.size());
    size_t from = 0;
    while (from < reference.size() && gapped[from] == reference[from])
        ++from;
    size_t to = reference.size();
    while (to > from && gapped[to - 1] == reference[to - 1])
        --to;
    ASSERT_GT(to, from);
    // The loss shows from the converter's reach (about 132 frames at 44.1 kHz) before the lost
    // packet to past the 10 ms frame of the next one that fades out of the made-up sound.
    EXPECT_LE(to - from, size_t(882 + 441 + 2 * 140)) << from << " " << to;
    // The made-up sound is the tone: the first half of the lost place close to what was lost,
    // and the whole of it about as loud.
    const size_t reach = 140;
    double lostPower = 0;
    double madePower = 0;
    for (size_t i = from + reach; i < from + reach + 882; ++i) {
        lostPower += double(reference[i]) * reference[i];
        madePower += double(gapped[i]) * gapped[i];
    }
    EXPECT_GT(madePower, 0.5 * lostPower);
    EXPECT_GT(snrBetween(gapped, reference, 0, from + reach, from + reach + 441), 10.0);
}

// Speex speech, coded by ffmpeg through libspeex, through its jitter buffer: packets kept as they
// came and decoded in the order of their times, so that out of order they play exactly as in
// order (a Speex decoder carries each packet's state into the next: decoded as they arrive they
// would not); every packet is heard, and a packet that never comes is silence in its place.
TEST_F(NetStreamSound, SpeexPlaysInTheOrderOfItsTimesThroughItsJitterBuffer)
{
    auto messages = audioMessagesOf("speech_speex.qbz");
    ASSERT_GT(messages.size(), 30u);
    for (size_t i = 1; i < messages.size(); ++i)
        ASSERT_EQ(messages[i]->timestamp() - messages[i - 1]->timestamp(), 20u) << i;
    auto packet = [&](int index) { return std::unique_ptr<MediaTag>(messages[size_t(index)]->copy(nullptr)); };
    const int packets = int(std::min<size_t>(messages.size(), 60));
    SpeechOrders orders(packets, 20);
    const std::vector<int>& inOrder = orders.inOrder;
    const std::vector<int>& swapped = orders.swapped;
    const std::vector<int>& lost = orders.lost;

    std::vector<int16_t> reference = playSpeech(inOrder, packet);
    size_t start = 0;
    while (start < reference.size() && reference[start] == 0)
        ++start;
    ASSERT_GE(soundEnd(reference) - start, size_t(packets - 2) * 882);
    EXPECT_EQ(playSpeech(swapped, packet), reference);

    // The loss: 20 ms (at 44.1 kHz, 882 frames) made up by the Speex decoder from what it heard
    // before, about as loud as what was lost, where silence stood before the decoder concealed;
    // the sound after it decodes from a decoder that missed a packet, so it differs a while.
    std::vector<int16_t> gapped = playSpeech(lost, packet);
    ASSERT_EQ(gapped.size(), reference.size());
    size_t from = 0;
    while (from < reference.size() && gapped[from] == reference[from])
        ++from;
    const size_t reach = 140;
    ASSERT_LT(from + 882, gapped.size());
    double lostPower = 0;
    double madePower = 0;
    for (size_t i = from + reach; i < from + 882; ++i) {
        lostPower += double(reference[i]) * reference[i];
        madePower += double(gapped[i]) * gapped[i];
    }
    EXPECT_GT(madePower, 0.2 * lostPower);
}

// Speech that changes format (G.711 to Speex, as a publisher changing codec): the G.711 packets
// the jitter buffer still holds, and the samples its decoder holds back, are heard before the
// Speex starts: the G.711 part is heard as it is when its packets stop there (and the decoder
// makes up what follows), but for the converter's reach into the sound after it.
TEST_F(NetStreamSound, SpeechChangingFormatLosesNothingAtTheChange)
{
    auto speex = audioMessagesOf("speech_speex.qbz");
    const int g711Packets = 12;
    const int packets = 40;
    ASSERT_GT(speex.size(), size_t(packets));
    auto packet = [&](int index) {
        if (index < g711Packets)
            return speechPacket(index);
        std::unique_ptr<MediaTag> message(speex[size_t(index)]->copy(nullptr));
        message->setTimestamp(uint32_t(index * 20));
        return message;
    };
    std::vector<int> g711Only;
    std::vector<int> changing;
    for (int i = 0; i < packets; ++i) {
        changing.push_back(i);
        g711Only.push_back(i < g711Packets ? i : -1);
    }
    auto startOf = [](const std::vector<int16_t>& samples) {
        size_t start = 0;
        while (start < samples.size() && samples[start] == 0)
            ++start;
        return start;
    };
    std::vector<int16_t> alone = playSpeech(g711Only);
    std::vector<int16_t> heard = playSpeech(changing, packet);
    size_t aloneStart = startOf(alone);
    size_t heardStart = startOf(heard);
    // The packets' 20 ms each, then the first half of the 30 samples the decoder held back (83
    // frames; the lone stream's concealment cross-fades the rest into the period it repeats); the
    // converter reads about 132 frames ahead, and its rounding may differ a unit where one
    // stream's conversion goes on at another rate.
    const size_t g711Length = size_t(g711Packets) * 882 + 83;
    ASSERT_GE(soundEnd(alone), aloneStart + g711Length);
    ASSERT_GE(heard.size(), heardStart + g711Length);
    const size_t reach = 140;
    for (size_t i = 0; i + reach < g711Length; ++i)
        ASSERT_LE(std::abs(heard[heardStart + i] - alone[aloneStart + i]), 2) << i << " of " << g711Length;
}

TEST_F(NetStreamSound, RefusesWhatItCannotDecode)
{
    glimt::sound::testing::SinkMixer mixer;
    glimt::sound::testing::TestPlayer player;
    media::NetStreamSound sound(mixer, &player, 11);
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
        bool taken;
    };
    const Case cases[] = {
        { "the reserved format", { 0x9E, 1, 2, 3 }, false },
        { "an ADPCM block header cut short", { 0x1E, 1, 2 }, true },
        // Taken, but nothing to play: no channel starts.
        { "a cut Nellymoser packet", { 0x6E, 1, 2, 3 }, true },
        { "AAC before its configuration", { 0xAF, 1, 0x21, 0x10 }, true },
        { "bytes that are no MP3 frame", { 0x2E, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, true },
    };
    for (const Case& c : cases) {
        MediaTag message(uint32_t(c.payload.size()));
        message.reserve(uint32_t(c.payload.size()));
        std::copy(c.payload.begin(), c.payload.end(), message.data());
        message.setType(netconn::MessageType::Audio);
        EXPECT_EQ(sound.push(message), c.taken) << c.what;
    }
    sound.markEnded();
    EXPECT_FALSE(sound.started());
}

// The host's voice output as a test sees it: the choice follows a flag, and the output's thread
// is the test reading its source.
struct VoiceRoute {
    struct Output final : media::StreamVoiceOutput {
        Output(VoiceRoute& route, media::StreamVoiceSource& source)
            : route(route)
            , source(source)
        {
        }
        ~Output() override { route.current = nullptr; }
        bool start(std::string& error) override
        {
            if (route.refuse) {
                error = "no device";
                return false;
            }
            route.current = this;
            ++route.started;
            return true;
        }
        VoiceRoute& route;
        media::StreamVoiceSource& source;
    };

    VoiceRoute()
    {
        media::StreamVoiceOutputs::install([this](int32_t apiLevel) { return enhanced && apiLevel > 20; },
            [this](media::StreamVoiceSource& source) { return std::make_unique<Output>(*this, source); });
    }
    ~VoiceRoute() { media::StreamVoiceOutputs::install({}, {}); }
    // Frames the voice output plays next, interleaved.
    std::vector<int16_t> play(size_t frames)
    {
        std::vector<int16_t> out(frames * size_t(current->source.voiceChannels()));
        out.resize(current->source.takeVoiceFrames(out.data(), frames) * size_t(current->source.voiceChannels()));
        return out;
    }

    bool enhanced { false };
    bool refuse { false };
    Output* current { nullptr };
    int started { 0 };
};

// Uncompressed 16-bit stereo at 44.1 kHz whose left samples count up from 1000 (the right ones are
// their negatives): every frame heard tells its place in the stream.
std::unique_ptr<MediaTag> countingMessage(int index, int frames)
{
    std::vector<uint8_t> payload { uint8_t(glimt::sound::kFormatPcmLittle << 4 | 0xF) };
    for (int i = 0; i < frames; ++i) {
        int16_t value = int16_t(1000 + (index * frames + i) % 30000);
        for (int16_t sample : { value, int16_t(-value) }) {
            payload.push_back(uint8_t(sample & 0xFF));
            payload.push_back(uint8_t(uint16_t(sample) >> 8));
        }
    }
    auto tag = std::make_unique<MediaTag>(uint32_t(payload.size()));
    tag->append(payload.data(), uint32_t(payload.size()));
    tag->setType(netconn::MessageType::Audio);
    tag->setTimestamp(uint32_t(int64_t(index) * frames * 1000 / 44100));
    return tag;
}

// The left samples of the frames that sound (silence between outputs left out).
std::vector<int16_t> soundingLeft(const std::vector<int16_t>& stereo)
{
    std::vector<int16_t> out;
    for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
        if (stereo[i] != 0)
            out.push_back(stereo[i]);
    }
    return out;
}

// While the enhanced microphone is on (API level above 20) the stream's sound moves from the
// mixer to the voice output and back when it goes off, each move at the next service, mid-block:
// the mixer takes up after the last frame the voice output played, and the voice output after the
// mixer's channel's played position, nothing heard twice; the time heard keeps the stream's
// across the moves.
TEST_F(NetStreamSound, SoundMovesBetweenTheMixerAndTheVoiceOutputAsTheEnhancedModeChanges)
{
    VoiceRoute route;
    glimt::sound::testing::SinkMixer mixer;
    glimt::sound::testing::TestPlayer player;
    media::NetStreamSound sound(mixer, &player, 11);
    sound.setApiLevel(25);
    constexpr int kFrames = 1500;
    constexpr int kMessages = 12;
    for (int i = 0; i < kMessages; ++i) {
        ASSERT_TRUE(sound.push(*countingMessage(i, kFrames)));
        ASSERT_TRUE(sound.waitUntilDecoded(10000));
    }
    sound.markEnded();
    ASSERT_TRUE(sound.waitUntilDecoded(10000));
    sound.service();
    EXPECT_FALSE(sound.playsThroughVoice());
    mixer.pump(3);
    int64_t timeMs = 0;
    ASSERT_TRUE(sound.playingTimeMs(timeMs));

    route.enhanced = true;
    sound.service();
    ASSERT_TRUE(sound.playsThroughVoice());
    ASSERT_NE(route.current, nullptr);
    EXPECT_EQ(route.current->source.voiceRate(), 44100);
    EXPECT_EQ(route.current->source.voiceChannels(), 2);
    // The buffer the mixer had mixed ahead is still heard; nothing after it.
    mixer.pump(3);
    std::vector<int16_t> first = soundingLeft(mixer.samples16());
    size_t mixedBefore = mixer.sink.size();
    mixer.pump(2);
    EXPECT_EQ(mixer.sink.size(), mixedBefore + 2 * 4096);
    EXPECT_EQ(soundingLeft(mixer.samples16()).size(), first.size()) << "the mixer's channel stopped";
    mixedBefore = mixer.sink.size();
    std::vector<int16_t> voice;
    for (size_t frames : { 700u, 256u, 3000u }) {
        std::vector<int16_t> played = route.play(frames);
        EXPECT_EQ(played.size(), frames * 2);
        voice.insert(voice.end(), played.begin(), played.end());
    }
    int64_t voiceTimeMs = 0;
    ASSERT_TRUE(sound.playingTimeMs(voiceTimeMs));
    EXPECT_NEAR(double(voiceTimeMs), double(first.size() + voice.size() / 2) * 1000 / 44100, 25);
    std::vector<int16_t> voiceLeft = soundingLeft(voice);
    ASSERT_EQ(voiceLeft.size(), voice.size() / 2);
    ASSERT_FALSE(first.empty());
    // The voice output starts with the frame after the last one the mixer mixed.
    EXPECT_EQ(voiceLeft.front(), first.back() + 1) << "nothing lost or heard twice";
    for (size_t i = 1; i < voiceLeft.size(); ++i)
        ASSERT_EQ(voiceLeft[i], voiceLeft[i - 1] + 1) << i;

    route.enhanced = false;
    sound.service();
    EXPECT_FALSE(sound.playsThroughVoice());
    EXPECT_EQ(route.current, nullptr) << "the voice output is gone";
    mixer.pump(40);
    std::vector<int16_t> mixed = mixer.samples16();
    std::vector<int16_t> after(mixed.begin() + ptrdiff_t(mixedBefore / 2), mixed.end());
    // Every frame after the voice output's last, the first ones faded in by the mixer.
    std::vector<int16_t> afterLeft = soundingLeft(after);
    ASSERT_FALSE(afterLeft.empty());
    EXPECT_EQ(afterLeft.back(), 1000 + kFrames * kMessages - 1) << "the stream's last frame";
    EXPECT_NEAR(double(afterLeft.size()), double(afterLeft.back() - voiceLeft.back()), 4) << "the mixer takes up where the voice output stopped";
    for (size_t i = afterLeft.size() - 1000; i < afterLeft.size(); ++i)
        ASSERT_EQ(afterLeft[i], afterLeft[i - 1] + 1) << i;
    EXPECT_EQ(route.started, 1);
}

// What one output heard: the left samples of the stream's counting signal, and for a mixer's
// channel the frames its fade-in altered (its first buffer).
struct Heard {
    std::vector<int16_t> left;
    size_t faded { 0 };
};

// The sound moves to the voice output and back again and again, at points inside blocks, once
// after the mixer's queue ran dry and played silence meanwhile: every frame of the stream is heard
// once, by one output, in its order. The voice output plays all it takes; the mixer's channel
// plays what it mixed before it stopped, its first buffer faded in.
TEST_F(NetStreamSound, NoFrameIsLostOrHeardTwiceAcrossMoves)
{
    VoiceRoute route;
    glimt::sound::testing::SinkMixer mixer;
    glimt::sound::testing::TestPlayer player;
    media::NetStreamSound sound(mixer, &player, 11);
    sound.setApiLevel(25);
    constexpr int kFrames = 1300;
    constexpr int kMessages = 20;
    constexpr int kBufferFrames = 1024;
    int pushed = 0;
    auto push = [&](int count) {
        for (int i = 0; i < count && pushed < kMessages; ++i, ++pushed) {
            ASSERT_TRUE(sound.push(*countingMessage(pushed, kFrames)));
            ASSERT_TRUE(sound.waitUntilDecoded(10000));
        }
    };
    std::vector<Heard> heard;
    // The mixer's buffers from now on, as one output's hearing.
    auto onMixer = [&](int buffers, bool fresh) {
        size_t from = mixer.sink.size() / 4;
        mixer.pump(buffers);
        std::vector<int16_t> mixed = mixer.samples16();
        Heard segment;
        for (size_t frame = from; frame < mixed.size() / 2; ++frame)
            segment.left.push_back(mixed[frame * 2]);
        segment.faded = fresh ? kBufferFrames : 0;
        heard.push_back(segment);
    };
    auto onVoice = [&](std::initializer_list<size_t> reads) {
        Heard segment;
        for (size_t frames : reads) {
            std::vector<int16_t> played = route.play(frames);
            for (size_t i = 0; i < played.size(); i += 2)
                segment.left.push_back(played[i]);
        }
        heard.push_back(segment);
    };

    push(2);
    sound.service();
    ASSERT_FALSE(sound.playsThroughVoice());
    // 2,600 frames queued, 4,096 mixed: the queue runs dry and the channel plays silence.
    onMixer(4, true);
    push(3);
    onMixer(2, false);
    route.enhanced = true;
    sound.service();
    ASSERT_TRUE(sound.playsThroughVoice());
    onVoice({ 500, 77 });
    route.enhanced = false;
    sound.service();
    ASSERT_FALSE(sound.playsThroughVoice());
    push(kMessages);
    onMixer(3, true);
    route.enhanced = true;
    sound.service();
    onVoice({ 2000, 1 });
    route.enhanced = false;
    sound.service();
    onMixer(1, true);
    route.enhanced = true;
    sound.service();
    onVoice({ 4096 });
    route.enhanced = false;
    sound.service();
    sound.markEnded();
    ASSERT_TRUE(sound.waitUntilDecoded(10000));
    onMixer(40, true);

    // Each output takes up with the frame after the last one heard before: a channel's faded
    // first buffer is checked by its place, the rest by its values.
    int32_t next = 1000;
    for (size_t segment = 0; segment < heard.size(); ++segment) {
        const std::vector<int16_t>& left = heard[segment].left;
        size_t sounding = 0;
        for (size_t at = 0; at < left.size(); ++at) {
            if (at < heard[segment].faded) {
                // Faded in from nothing: only the first frames may round to silence.
                ASSERT_TRUE(left[at] != 0 || at < 3) << "segment " << segment << " frame " << at;
            } else if (left[at] == 0) {
                continue; // the dry queue's silence, or the stopped channel's
            } else {
                ASSERT_EQ(left[at], next) << "segment " << segment << " frame " << at;
            }
            ++next;
            ++sounding;
        }
        EXPECT_GT(sounding, 0u) << "segment " << segment;
    }
    EXPECT_EQ(next, 1000 + kFrames * kMessages) << "every frame heard once";
    EXPECT_EQ(route.started, 3);
}

// The voice output is not taken at an API level of 20 or with the mode off; one that cannot
// start leaves the sound on the mixer, and is asked again only after the mode went off and on.
TEST_F(NetStreamSound, SoundStaysOnTheMixerWhenTheVoiceOutputIsNotChosenOrCannotPlay)
{
    struct Case {
        const char* what;
        int32_t apiLevel;
        bool enhanced;
        bool refuse;
    };
    const Case cases[] = {
        { "the mode off", 25, false, false },
        { "an API level of 20", 20, true, false },
        { "a voice unit without a device", 25, true, true },
    };
    for (const Case& c : cases) {
        VoiceRoute route;
        route.enhanced = c.enhanced;
        route.refuse = c.refuse;
        glimt::sound::testing::SinkMixer mixer;
        glimt::sound::testing::TestPlayer player;
        media::NetStreamSound sound(mixer, &player, 11);
        sound.setApiLevel(c.apiLevel);
        ASSERT_TRUE(sound.push(*countingMessage(0, 2048)));
        ASSERT_TRUE(sound.waitUntilDecoded(10000));
        sound.service();
        EXPECT_TRUE(sound.started()) << c.what;
        EXPECT_FALSE(sound.playsThroughVoice()) << c.what;
        mixer.pump(4);
        // The mixer fades the channel in over its first frames.
        EXPECT_NEAR(double(soundingLeft(mixer.samples16()).size()), 2048, 4) << c.what;
        if (!c.refuse)
            continue;
        route.refuse = false;
        sound.service();
        EXPECT_FALSE(sound.playsThroughVoice()) << "not asked again while the mode stays on";
        route.enhanced = false;
        sound.service();
        route.enhanced = true;
        sound.service();
        EXPECT_TRUE(sound.playsThroughVoice()) << "asked again once the mode went off and on";
    }
}

} // namespace net_stream_sound_test
