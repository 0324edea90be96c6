// A stream file of Sorenson Spark video and MP3 sound, and an MP4 file of H.264 video (with
// B-frames) and AAC sound, both made by ffmpeg, played through the net stream engine and its
// pipeline frame by frame: the pictures the stream shows and the sound of the messages its
// pipeline took match ffmpeg's decoding of the same file; what the decoders do not take; broken
// AVC messages fail the play.

#include "FeederTestSupport.h"
#include "Mp4TestSupport.h"

#include "foundation/tests/TestSupport.h"
#include "media/streams/DecodedFrameConsumers.h"
#include "media/streams/MessageQueue.h"
#include "media/streams/NetStreamEngine.h"
#include "media/streams/StreamAudioDecoder.h"
#include "media/streams/StreamVideoDecoder.h"
#include "media/streams/VideoDecoderFactory.h"
#include "media/sound/G711.h"

#include <gtest/gtest.h>
#include <speex/speex.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <thread>

namespace stream_decoders_test {

using namespace mp4test;
using netconn::MediaTag;

// Keeps each picture the stream shows as ffmpeg writes it: planes as luma and chroma rows, 32-bit
// pixels as 24-bit B, G, R rows.
struct PictureKeeper final : media::DecodedFrameConsumer {
    void pictureShown(const glimt::video::VideoCodecHandle& handle) override
    {
        std::vector<uint8_t> picture;
        if (handle.argb) {
            for (int32_t y = 0; y < handle.height; ++y) {
                const uint8_t* row = handle.argb + ptrdiff_t(y) * handle.argbStride;
                for (int32_t x = 0; x < handle.width; ++x)
                    picture.insert(picture.end(), row + 4 * x, row + 4 * x + 3);
            }
            pictures.push_back(std::move(picture));
            return;
        }
        glimt::video::VideoPlanes planes;
        int32_t yStride = 0;
        int32_t uvStride = 0;
        int32_t aStride = 0;
        handle.getPlanes(planes, yStride, uvStride, aStride);
        ASSERT_NE(planes.y, nullptr);
        int32_t w = handle.width;
        int32_t h = handle.height;
        for (int32_t y = 0; y < h; ++y)
            picture.insert(picture.end(), planes.y + y * yStride, planes.y + y * yStride + w);
        for (const uint8_t* plane : { planes.u, planes.v })
            for (int32_t y = 0; y < (h + 1) / 2; ++y)
                picture.insert(picture.end(), plane + y * uvStride, plane + y * uvStride + (w + 1) / 2);
        pictures.push_back(std::move(picture));
    }

    std::vector<std::vector<uint8_t>> pictures;
};

// A stream decoding through its own pipeline (with the test's decoder table when given): the
// pictures it showed with their times, what its video decoder was at the end, the video messages
// the pipeline took, and the sound the pipeline took decoded by a decoder of the test (the
// pipeline's sound output would bring it to the mixer's rate and channels, and the comparisons
// are with the decoded sound itself).
struct DecodingHost final : LocalFileHost {
    DecodingHost() = default;
    explicit DecodingHost(const media::VideoDecoderFactory& factory, media::VideoDecoderChoice choice = {})
        : factory(&factory)
        , choice(choice)
    {
    }
    const std::vector<std::vector<uint8_t>>& pictures() const { return keeper->pictures; }

    const media::VideoDecoderFactory* factory { &media::VideoDecoderFactory::standard() };
    media::VideoDecoderChoice choice;
    std::shared_ptr<PictureKeeper> keeper { std::make_shared<PictureKeeper>() };
    std::vector<int64_t> pictureTimes;
    int32_t width { 0 };
    int32_t height { 0 };
    std::string avcDescription;
    int32_t avcDecoderIndex { -1 };
    // The pipeline's codec description at the end; "(none)" when it had none.
    std::string codecDescription;
    std::vector<std::vector<uint8_t>> videoMessages;
    std::vector<uint32_t> videoTimes;
    media::StreamAudioDecoder audio;
    std::vector<int16_t> samples;
};

double psnr(const uint8_t* a, const uint8_t* b, size_t n)
{
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += double(int(a[i]) - int(b[i])) * double(int(a[i]) - int(b[i]));
    if (sum == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

class StreamDecoding : public foundation::HeapFixture {
protected:
    // Plays the file to its end, 10 ms a frame, each step showing the picture due once the
    // feeder has handed on the video due soon and the video thread has decoded what it was
    // handed, so that each picture shows in its turn however loaded the machine is; the bound
    // only keeps a broken stream from hanging the test.
    static void play(DecodingHost& host, const std::string& path = fixture("stream_spark_mp3.qbz"))
    {
        media::NetStreamEngine engine(host, *host.factory);
        engine.setUseHardwareDecoder(!host.choice.skipHardware);
        engine.setRefuseBroadcom(host.choice.refuseBroadcom);
        feedertest::RecordingPipeline recorder(*engine.pipeline());
        engine.dataFeeder().setPipeline(&recorder);
        media::DecodedFrameConsumers consumers;
        consumers.add(host.keeper);
        media::StreamVideoOutput& video = engine.pipeline()->video();
        ASSERT_TRUE(engine.play(path));
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!host.stopped()) {
            bool shown = false;
            ASSERT_TRUE(stepShowingTheDuePicture(engine, host, consumers, deadline, shown));
            if (shown)
                host.pictureTimes.push_back(video.shownTimeMs());
        }
        host.width = video.width();
        host.height = video.height();
        host.avcDescription = video.avcDescription();
        host.avcDecoderIndex = video.avcDecoderIndex();
        std::string description;
        host.codecDescription = engine.pipeline()->getCodecDescription(description) ? description : "(none)";
        host.audio.setAacPriming(engine.aacPrimingMicroseconds());
        engine.close();
        for (const feedertest::RecordingPipeline::Taken& taken : recorder.taken()) {
            if (taken.type != media::MediaSample::kAudio && taken.type != media::MediaSample::kVideo)
                continue;
            auto message = std::make_unique<MediaTag>(uint32_t(taken.payload.size()));
            if (!taken.payload.empty())
                message->append(taken.payload.data(), uint32_t(taken.payload.size()));
            message->setTimestamp(taken.timeMs);
            if (taken.type == media::MediaSample::kVideo) {
                host.videoMessages.push_back(taken.payload);
                host.videoTimes.push_back(taken.timeMs);
                continue;
            }
            message->setType(netconn::MessageType::Audio);
            host.audio.decode(*message);
            std::vector<int16_t> decoded = host.audio.takeSamples();
            host.samples.insert(host.samples.end(), decoded.begin(), decoded.end());
        }
        host.audio.finish();
        std::vector<int16_t> decoded = host.audio.takeSamples();
        host.samples.insert(host.samples.end(), decoded.begin(), decoded.end());
    }

    void SetUp() override { createHeap(); }
};

TEST_F(StreamDecoding, PlayedSparkPicturesMatchFfmpegs)
{
    std::vector<uint8_t> reference = readFile(fixture("stream_spark_mp3.yuv"));
    const size_t pictureBytes = 320 * 240 * 3 / 2;
    ASSERT_EQ(reference.size() % pictureBytes, 0u);
    size_t count = reference.size() / pictureBytes;
    ASSERT_GE(count, 40u);

    DecodingHost host;
    play(host);
    ASSERT_EQ(host.pictures().size(), count);
    EXPECT_EQ(host.width, 320);
    EXPECT_EQ(host.height, 240);
    EXPECT_EQ(host.codecDescription, "Software,Sorenson,Sorenson,,");
    // The decoders differ by a rounding step at most here and there.
    for (size_t n : { size_t(0), size_t(1), size_t(13), count / 2, count - 1 }) {
        double quality = psnr(host.pictures()[n].data(), reference.data() + n * pictureBytes, pictureBytes);
        EXPECT_GT(quality, 45.0) << "picture " << n;
    }
}

// Signal to noise of the decoded sound against the reference from sample `from` on (`count`
// samples, all when 0), the decoded sound shifted by lag.
double snr(const std::vector<int16_t>& got, const std::vector<int16_t>& wanted, int lag, size_t from, size_t count)
{
    double signal = 0;
    double noise = 0;
    size_t end = count ? std::min(wanted.size(), from + count) : wanted.size();
    for (size_t i = from; i < end; ++i) {
        int64_t j = int64_t(i) + lag;
        if (j < 0 || size_t(j) >= got.size())
            continue;
        double d = double(got[size_t(j)]) - double(wanted[i]);
        signal += double(wanted[i]) * double(wanted[i]);
        noise += d * d;
    }
    return noise == 0 ? 99.0 : 10 * std::log10(signal / noise);
}

// The two decoders may start a frame's delay apart: the lag that fits a stretch best is the one
// the whole sound is measured at.
double bestSnr(const std::vector<int16_t>& got, const std::vector<int16_t>& wanted, int maxLag)
{
    int bestLag = 0;
    double best = -1e9;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double value = snr(got, wanted, lag, 8192, 2048);
        if (value > best) {
            best = value;
            bestLag = lag;
        }
    }
    return snr(got, wanted, bestLag, 2048, wanted.size() - 4096);
}

// ffmpeg's 16-bit samples of a fixture's sound.
std::vector<int16_t> referenceSound(const std::string& name)
{
    std::vector<uint8_t> bytes = readFile(fixture(name));
    std::vector<int16_t> wanted(bytes.size() / 2);
    for (size_t i = 0; i < wanted.size(); ++i)
        wanted[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return wanted;
}

// The first channel of the sound the host decoded.
std::vector<int16_t> firstChannel(const DecodingHost& host)
{
    std::vector<int16_t> first;
    size_t step = size_t(std::max(host.audio.channels(), 1));
    for (size_t i = 0; i < host.samples.size(); i += step)
        first.push_back(host.samples[i]);
    return first;
}

TEST_F(StreamDecoding, PlayedMp3SoundMatchesFfmpegs)
{
    std::vector<int16_t> wanted = referenceSound("stream_spark_mp3.pcm");
    ASSERT_GT(wanted.size(), 44100u);

    DecodingHost host;
    play(host);
    EXPECT_EQ(host.audio.sampleRate(), 44100);
    ASSERT_GT(host.audio.channels(), 0);
    std::vector<int16_t> first = firstChannel(host);
    // The whole sound, give or take the decoders' delays.
    EXPECT_NEAR(double(first.size()), double(wanted.size()), 2 * 1152);
    EXPECT_GT(bestSnr(first, wanted, 1200), 40.0);
}

// The MP4 file's H.264 pictures come out in presentation order, however the B-frames were
// stored, and the end of the sequence gives up the pictures the decoder held back: every
// picture ffmpeg shows, and as ffmpeg decodes it. Its AAC sound is ffmpeg's, at the rate and
// channel count of its configuration.
TEST_F(StreamDecoding, PlayedAvcAndAacMatchFfmpegs)
{
    std::vector<uint8_t> reference = readFile(fixture("avc_aac_small.yuv"));
    const size_t pictureBytes = 64 * 48 * 3 / 2;
    ASSERT_EQ(reference.size() % pictureBytes, 0u);
    size_t count = reference.size() / pictureBytes;
    ASSERT_GE(count, 30u);
    std::vector<int16_t> wanted = referenceSound("avc_aac_small.pcm");
    ASSERT_GT(wanted.size(), 44100u);

    DecodingHost host;
    play(host, fixture("avc_aac_small.mp4"));
    EXPECT_EQ(std::count(host.statuses.begin(), host.statuses.end(), "NetStream.Play.Failed"), 0);
    ASSERT_EQ(host.pictures().size(), count);
    EXPECT_EQ(host.width, 64);
    EXPECT_EQ(host.height, 48);
    EXPECT_EQ(host.avcDescription, "Platform,H.264,libavcodec,,");
    EXPECT_EQ(host.codecDescription, host.avcDescription);
    for (size_t n = 0; n < count; ++n) {
        double quality = psnr(host.pictures()[n].data(), reference.data() + n * pictureBytes, pictureBytes);
        EXPECT_GT(quality, 40.0) << "picture " << n;
    }
    // The messages came in decoding order, which is not the order shown; the pictures are 40 ms
    // apart in presentation time.
    std::vector<int64_t> stored;
    for (size_t n = 0; n < host.videoMessages.size(); ++n) {
        const std::vector<uint8_t>& m = host.videoMessages[n];
        if (m.size() > 5 && m[1] == 1)
            stored.push_back(int64_t(host.videoTimes[n]) + (m[2] << 16 | m[3] << 8 | m[4]));
    }
    EXPECT_EQ(stored.size(), count);
    EXPECT_FALSE(std::is_sorted(stored.begin(), stored.end()));
    for (size_t n = 1; n < count; ++n)
        EXPECT_EQ(host.pictureTimes[n] - host.pictureTimes[n - 1], 40) << "picture " << n;

    EXPECT_EQ(host.audio.sampleRate(), 44100);
    EXPECT_EQ(host.audio.channels(), 1);
    std::vector<int16_t> first = firstChannel(host);
    // The file's edit passes over the encoder's priming frame, as ffmpeg does: the sound starts
    // where ffmpeg's does, and goes on over the last frame's padding, which ffmpeg cuts.
    EXPECT_GE(first.size(), wanted.size());
    EXPECT_LE(first.size(), wanted.size() + 1024);
    EXPECT_GT(snr(first, wanted, 0, 0, wanted.size()), 40.0);
}

// The speech formats a microphone publishes, in stream files ffmpeg wrote: each decodes at its
// rate, in mono, to the whole sound, and matches ffmpeg's decoding (G.711 sample for sample,
// Speex through the same libspeex, Nellymoser by another decoder: 68-76 dB measured).
TEST_F(StreamDecoding, PlayedSpeechMatchesFfmpegs)
{
    struct Case {
        const char* name;
        int32_t rate;
        double floor;
    };
    const Case cases[] = {
        { "speech_nelly8k", 8000, 55 },
        { "speech_nelly16k", 16000, 55 },
        { "speech_nelly22k", 22050, 55 },
        { "speech_alaw", 8000, 99 },
        { "speech_mulaw", 8000, 99 },
        { "speech_speex", 16000, 90 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> wanted = referenceSound(std::string(c.name) + ".pcm");
        ASSERT_GT(wanted.size(), size_t(c.rate));
        DecodingHost host;
        play(host, fixture(std::string(c.name) + ".qbz"));
        EXPECT_EQ(host.audio.sampleRate(), c.rate);
        EXPECT_EQ(host.audio.channels(), 1);
        EXPECT_NEAR(double(host.samples.size()), double(wanted.size()), 320);
        double quality = bestSnr(host.samples, wanted, 400);
        EXPECT_GE(quality, c.floor);
    }
}

// Screen video in both versions, from stream files ffmpeg wrote (key frames every five pictures,
// the picture's edges cutting its last blocks): every picture, composed from the blocks that
// changed, is ffmpeg's decoding pixel for pixel, but that version 2's 15-bit colours keep the
// low three bits of each component clear, where ffmpeg repeats the top bits there.
TEST_F(StreamDecoding, PlayedScreenVideoMatchesFfmpegs)
{
    struct Case {
        const char* name;
        bool fifteenBitColours;
    };
    for (const Case& c : { Case { "screen_v1", false }, Case { "screen_v2", true } }) {
        const char* name = c.name;
        SCOPED_TRACE(name);
        std::vector<uint8_t> reference = readFile(fixture(std::string(name) + ".bgr"));
        const size_t pictureBytes = 100 * 70 * 3;
        ASSERT_EQ(reference.size() % pictureBytes, 0u);
        size_t count = reference.size() / pictureBytes;
        ASSERT_GE(count, 15u);
        DecodingHost host;
        play(host, fixture(std::string(name) + ".qbz"));
        ASSERT_EQ(host.pictures().size(), count);
        EXPECT_EQ(host.width, 100);
        EXPECT_EQ(host.height, 70);
        // Screen video's decoder has no description to report.
        EXPECT_EQ(host.codecDescription, "(none)");
        for (size_t n = 0; n < count; ++n) {
            ASSERT_EQ(host.pictures()[n].size(), pictureBytes);
            size_t differing = 0;
            for (size_t i = 0; i < pictureBytes; ++i) {
                uint8_t wanted = reference[n * pictureBytes + i];
                uint8_t got = host.pictures()[n][i];
                differing += got != wanted && !(c.fifteenBitColours && got == (wanted & 0xF8));
            }
            EXPECT_EQ(differing, 0u) << "picture " << n;
        }
    }
}

// Uncompressed and ADPCM sound in stream files ffmpeg wrote: each message decodes at the rate
// and channels of its format byte, sample for sample as ffmpeg decodes the same file (8-bit
// samples unsigned, 16-bit ones in the machine's order under format 0 as under format 3; ADPCM
// messages each with their own code size and blocks).
TEST_F(StreamDecoding, PlayedPcmAndAdpcmMatchFfmpegsExactly)
{
    struct Case {
        const char* name;
        int32_t rate;
        int32_t channels;
    };
    const Case cases[] = {
        { "sound_adpcm11k", 11025, 1 },
        { "sound_adpcm44k_stereo", 44100, 2 },
        { "sound_pcm8_22k", 22050, 1 },
        { "sound_pcm16_44k_stereo", 44100, 2 },
        { "sound_pcm16_machine_5k", 5512, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> wanted = referenceSound(std::string(c.name) + ".pcm");
        ASSERT_GT(wanted.size(), size_t(c.rate * c.channels));
        DecodingHost host;
        play(host, fixture(std::string(c.name) + ".qbz"));
        EXPECT_EQ(host.audio.sampleRate(), c.rate);
        EXPECT_EQ(host.audio.channels(), c.channels);
        ASSERT_EQ(host.samples.size(), wanted.size());
        size_t differing = 0;
        for (size_t i = 0; i < wanted.size(); ++i)
            differing += host.samples[i] != wanted[i];
        EXPECT_EQ(differing, 0u);
    }
}

// ADPCM and uncompressed messages that are cut, empty or claim more than they hold decode what
// is whole in them and nothing past their end.
TEST_F(StreamDecoding, CutPcmAndAdpcmMessagesDecodeWhatTheyHold)
{
    auto message = [](std::vector<uint8_t> payload) {
        auto tag = std::make_unique<MediaTag>(uint32_t(payload.size()));
        tag->reserve(uint32_t(payload.size()));
        std::copy(payload.begin(), payload.end(), tag->data());
        tag->setType(netconn::MessageType::Audio);
        return tag;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
        size_t samples;
    };
    // 0x1E: ADPCM, 44 kHz, 16-bit, mono; 0x1F the same in stereo; 0x3F 16-bit stereo PCM.
    const Case cases[] = {
        { "ADPCM: the format byte alone", { 0x1E }, 0 },
        { "ADPCM: a code size and part of a block header", { 0x1E, 0x80, 0x00 }, 0 },
        // 2 + 22 bits: the header's sample, then 4-bit codes (the top bits 10: 4 bits).
        { "ADPCM: a header and two codes", { 0x1E, 0x80, 0x00, 0x00, 0x12 }, 3 },
        { "ADPCM stereo: one channel's header only", { 0x1F, 0x00, 0x00, 0x00 }, 0 },
        { "PCM: an odd byte after a frame", { 0x3F, 1, 2, 3, 4, 5 }, 2 },
        { "PCM: less than a frame", { 0x3F, 1, 2, 3 }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        media::StreamAudioDecoder decoder;
        EXPECT_TRUE(decoder.decode(*message(c.payload)));
        EXPECT_EQ(decoder.takeSamples().size(), c.samples);
    }
}

// AVC messages the decoder cannot take: the message decodes nothing, the failure is reported
// once, and the stream's video decodes nothing more until a new play.
TEST_F(StreamDecoding, BrokenAvcMessagesFailTheVideo)
{
    DecodingHost played;
    play(played, fixture("avc_aac_small.mp4"));
    ASSERT_GE(played.videoMessages.size(), 3u);
    const std::vector<uint8_t>& config = played.videoMessages[0];
    const std::vector<uint8_t>& key = played.videoMessages[1];
    ASSERT_EQ(config[1], 0);
    ASSERT_EQ(key[0], 0x17);
    ASSERT_EQ(key[1], 1);

    std::vector<uint8_t> pastTheEnd = key;
    pastTheEnd[5] = 0;
    pastTheEnd[6] = 0xFF;
    pastTheEnd[7] = 0xFF;
    pastTheEnd[8] = 0xFF;
    std::vector<uint8_t> cut(key.begin(), key.begin() + ptrdiff_t(key.size() / 2));
    // The last third of the picture's slice data turned to noise.
    std::vector<uint8_t> noise = key;
    uint32_t state = 12345;
    for (size_t i = noise.size() - noise.size() / 3; i < noise.size(); ++i) {
        state = state * 1103515245u + 12345u;
        noise[i] = uint8_t(state >> 16);
    }
    std::vector<uint8_t> otherVersion = config;
    otherVersion[5] = 2;
    std::vector<uint8_t> emptyRecord(config.begin(), config.begin() + 5);
    struct Case {
        const char* what;
        bool configured;
        std::vector<uint8_t> payload;
    };
    const Case cases[] = {
        { "a unit's length past the message's end", true, pastTheEnd },
        { "a message cut inside a unit", true, cut },
        { "a header cut short", true, { 0x17, 1, 0 } },
        { "slice data of noise", true, noise },
        { "a configuration record of another version", false, otherVersion },
        { "a configuration header without a record", false, emptyRecord },
    };
    auto message = [](const std::vector<uint8_t>& payload, uint32_t time) {
        auto tag = std::make_unique<MediaTag>(uint32_t(payload.size()));
        tag->reserve(uint32_t(payload.size()));
        std::copy(payload.begin(), payload.end(), tag->data());
        tag->setType(netconn::MessageType::Video);
        tag->setTimestamp(time);
        return tag;
    };
    for (const Case& c : cases) {
        media::StreamVideoDecoder decoder;
        if (c.configured)
            EXPECT_FALSE(decoder.decode(*message(config, 0))) << c.what;
        EXPECT_FALSE(decoder.takeFailure()) << c.what;
        EXPECT_FALSE(decoder.decode(*message(c.payload, 0))) << c.what;
        EXPECT_TRUE(decoder.takeFailure()) << c.what;
        EXPECT_FALSE(decoder.takeFailure()) << c.what;
        EXPECT_FALSE(decoder.decode(*message(config, 40))) << c.what;
        EXPECT_FALSE(decoder.decode(*message(key, 40))) << c.what;
        EXPECT_FALSE(decoder.nextPicture()) << c.what;
        EXPECT_EQ(decoder.picturesDecoded(), 0u) << c.what;

        // A new play starts a new decoder, and the same frames whole decode; the end of the
        // sequence gives up a picture held back.
        decoder.restart();
        EXPECT_FALSE(decoder.decode(*message(config, 0))) << c.what;
        bool shown = decoder.decode(*message(key, 0)) || decoder.decode(*message({ 0x17, 2, 0, 0, 0 }, 0));
        EXPECT_TRUE(shown) << c.what;
        EXPECT_FALSE(decoder.takeFailure()) << c.what;
    }
}

// The walk along the decoder table: a decoder that refuses a message hands over to the next
// entry for AVC, which gets the configuration in force, then the refused message, and the
// pictures are ffmpeg's all the same; hardware entries passed over when asked, and a
// "Broadcom" decoder let go when asked; with no entry left the video fails.
TEST_F(StreamDecoding, AFailingAvcDecoderHandsOverToTheNextEntryOfTheTable)
{
    std::vector<uint8_t> reference = readFile(fixture("avc_aac_small.yuv"));
    const size_t pictureBytes = 64 * 48 * 3 / 2;
    size_t count = reference.size() / pictureBytes;
    ASSERT_GE(count, 30u);

    struct Case {
        const char* what;
        int refuseAt; // the first entry's refused decode (0: none)
        const char* firstDescription;
        media::VideoDecoderChoice choice;
        bool secondEntry;
        bool played;
        bool everyPicture; // else from the second key frame (12) on
        const char* firstLog; // the log's start
        int32_t indexAtEnd;
    };
    const Case cases[] = {
        { "the first picture refused", 1, "Hardware,test", {}, true, true, true, "Hardware,test configure|Hardware,test decode|Software,test configure|Software,test decode", 2 },
        { "an inter picture refused", 7, "Hardware,test", {}, true, true, false, nullptr, 2 },
        { "no entry after the failing one", 3, "Hardware,test", {}, false, false, false, nullptr, -1 },
        { "hardware passed over", 0, "Hardware,test", { true, false }, true, true, true, "Software,test configure|Software,test decode", 2 },
        { "a Broadcom decoder let go", 0, "Hardware,Broadcom VideoCore", { false, true }, true, true, true, "Software,test configure|Software,test decode", 2 },
        { "a Broadcom decoder kept", 0, "Hardware,Broadcom VideoCore", {}, true, true, true, "Hardware,Broadcom VideoCore configure", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> log;
        std::vector<media::VideoDecoderEntry> entries;
        entries.push_back({ 7, media::VideoDecoderKind::Hardware, [&] {
                               return std::make_unique<RefusingAvcDecoder>(c.refuseAt, c.firstDescription, log);
                           } });
        // An entry for another codec is never asked.
        entries.push_back({ 2, media::VideoDecoderKind::Software, [&]() -> std::unique_ptr<media::HardwareVideoDecoder> {
                               ADD_FAILURE() << "the Spark entry was asked";
                               return nullptr;
                           } });
        if (c.secondEntry)
            entries.push_back({ 7, media::VideoDecoderKind::Software, [&] {
                                   return std::make_unique<RefusingAvcDecoder>(0, "Software,test", log);
                               } });
        media::VideoDecoderFactory factory(std::move(entries));
        DecodingHost host(factory, c.choice);
        play(host, fixture("avc_aac_small.mp4"));
        bool failed = std::count(host.statuses.begin(), host.statuses.end(), "NetStream.Play.Failed") > 0;
        EXPECT_EQ(failed, !c.played);
        EXPECT_EQ(host.avcDecoderIndex, c.indexAtEnd);
        if (c.firstLog) {
            std::string start;
            for (const std::string& entry : log)
                start += (start.empty() ? "" : "|") + entry;
            EXPECT_EQ(start.substr(0, std::string(c.firstLog).size()), c.firstLog);
        }
        if (!c.played)
            continue;
        // Each picture shown is ffmpeg's of its time (40 ms apart from 0): every one, or after an
        // inter picture was refused at least those from the next key frame on (decoding that
        // restarts from the replay buffer shows those before it too).
        std::set<int64_t> shown(host.pictureTimes.begin(), host.pictureTimes.end());
        for (int64_t n = c.everyPicture ? 0 : 12; n < int64_t(count); ++n)
            EXPECT_TRUE(shown.count(n * 40)) << "no picture at " << n * 40;
        for (size_t i = 0; i < host.pictures().size(); ++i) {
            size_t n = size_t(host.pictureTimes[i] / 40);
            ASSERT_LT(n, count);
            EXPECT_GT(psnr(host.pictures()[i].data(), reference.data() + n * pictureBytes, pictureBytes), 40.0) << "picture " << n;
        }
    }
}

// A file whose second video sample has a unit running past its end: the play fails with the
// stream closed, and nothing crashes.
TEST_F(StreamDecoding, BrokenAvcSampleFailsThePlay)
{
    std::vector<uint8_t> file = readFile(fixture("avc_aac_small.mp4"));
    std::vector<Packet> list = packets("avc_aac_small");
    auto video = std::find_if(list.begin(), list.end(), [](const Packet& p) { return p.stream == 0 && !p.key; });
    ASSERT_NE(video, list.end());
    ASSERT_LT(size_t(video->pos + 4), file.size());
    for (int i = 0; i < 4; ++i)
        file[size_t(video->pos) + size_t(i)] = 0x7F;
    std::string path = foundation::processTempPath("avc_broken_sample.mp4");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }

    DecodingHost host;
    play(host, path);
    auto failed = std::find(host.statuses.begin(), host.statuses.end(), "NetStream.Play.Failed");
    ASSERT_NE(failed, host.statuses.end());
    ASSERT_NE(failed + 1, host.statuses.end());
    EXPECT_EQ(failed[1], "NetStream.Play.Stop");
    EXPECT_LE(host.pictures().size(), 1u);
    std::remove(path.c_str());
}

// An AVC configuration sent again with the same bytes before each key frame (as a live encoder
// may send it) changes nothing: every picture of the file comes out, at the same times and in the
// same order, as when it was sent once; the pictures the decoder holds back for reordering are
// not lost to it. A configuration with other bytes still starts the decoder again.
TEST_F(StreamDecoding, ARepeatedAvcConfigurationLosesNoPicture)
{
    std::vector<std::unique_ptr<MediaTag>> messages = messagesOf("avc_numbered.mp4", netconn::MediaKind::Video);
    ASSERT_GT(messages.size(), 38u);
    ASSERT_EQ(messages[0]->payloadU8(1), media::kAvcSequenceHeader);
    auto picturesOf = [&](const MediaTag* repeated) {
        media::StreamVideoDecoder decoder;
        std::vector<int64_t> times;
        for (size_t i = 0; i < messages.size(); ++i) {
            if (repeated && i > 1 && media::isRestartableKeyFrame(*messages[i]))
                decoder.decode(*repeated);
            if (decoder.decode(*messages[i])) {
                do
                    times.push_back(decoder.pictureTime());
                while (decoder.nextPicture());
            }
        }
        return times;
    };
    std::vector<int64_t> once = picturesOf(nullptr);
    EXPECT_EQ(once.size(), 38u);
    EXPECT_EQ(picturesOf(messages[0].get()), once);
    // Another configuration (the same record with an extra byte the decoder ignores) is a new
    // start: what the decoder held back for reordering goes.
    std::unique_ptr<MediaTag> other(messages[0]->copy(nullptr));
    uint8_t extra = 0;
    other->append(&extra, 1);
    EXPECT_LT(picturesOf(other.get()).size(), once.size());
}

TEST_F(StreamDecoding, WhatIsNotDecodedHere)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
    };
    const Case cases[] = {
        { "an AVC frame before its configuration", { 0x17, 1, 0, 0, 0, 1, 2, 3 } },
        { "a Spark information frame", { 0x52, 0 } },
        { "a broken Spark picture", { 0x12, 0xFF, 0xFF, 0xFF } },
        { "an empty message", { 0x12 } },
        // VP6 is not decoded here: its adjustment byte and alpha offset are never read.
        { "a VP6 picture", { 0x14, 0x48, 0x00, 0x01 } },
        { "a VP6 picture with alpha whose offset points past its end", { 0x15, 0x00, 0xFF, 0xFF, 0xFF, 0x00 } },
    };
    for (const Case& c : cases) {
        media::StreamVideoDecoder decoder;
        MediaTag message(uint32_t(c.payload.size()));
        message.reserve(uint32_t(c.payload.size()));
        std::copy(c.payload.begin(), c.payload.end(), message.data());
        message.setType(netconn::MessageType::Video);
        EXPECT_FALSE(decoder.decode(message)) << c.what;
        glimt::video::VideoPlanes planes;
        int32_t yStride = 0;
        int32_t uvStride = 0;
        EXPECT_FALSE(decoder.planes(planes, yStride, uvStride)) << c.what;
    }
    // A Spark key frame decodes; the same bytes with frame type 0 in their first byte are
    // refused before any of them is read as a picture.
    std::vector<std::unique_ptr<MediaTag>> spark = messagesOf("stream_spark_mp3.qbz", netconn::MediaKind::Video);
    ASSERT_FALSE(spark.empty());
    ASSERT_EQ(spark[0]->data()[0], 0x12);
    EXPECT_TRUE(media::StreamVideoDecoder().decode(*spark[0]));
    spark[0]->data()[0] = 0x02;
    EXPECT_FALSE(media::StreamVideoDecoder().decode(*spark[0]));
    spark[0]->data()[0] = 0x12;
    // A key frame whose header names 65535 x 65535 (more than a bitmap holds) is refused without
    // its planes being made, and the key frames around it still decode.
    const std::vector<uint8_t> huge = { 0x12, 0x00, 0x00, 0x80, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0x80, 0, 0, 0, 0 };
    MediaTag hugeMessage(uint32_t(huge.size()));
    hugeMessage.reserve(uint32_t(huge.size()));
    std::copy(huge.begin(), huge.end(), hugeMessage.data());
    hugeMessage.setType(netconn::MessageType::Video);
    media::StreamVideoDecoder sized;
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(sized.decode(hugeMessage)) << round;
        EXPECT_TRUE(sized.decode(*spark[0])) << round;
    }

    // Sound: the reserved format 9 and the device-specific 15 are not decoded here; AAC frames without a configuration are taken and
    // thrown away; bytes that are no MP3, a cut Nellymoser packet and a Speex packet of nothing
    // decode to nothing.
    struct SoundCase {
        const char* what;
        std::vector<uint8_t> payload;
        bool taken;
    };
    const SoundCase sounds[] = {
        { "AAC before its configuration", { 0xAF, 1, 0x21, 0x10 }, true },
        { "an AAC configuration of no known object", { 0xAF, 0, 0xF8 }, true },
        { "the reserved format", { 0x9E, 1, 2, 3 }, false },
        { "the device-specific format", { 0xFE, 1, 2, 3 }, false },
        { "a cut Nellymoser packet", { 0x6E, 1, 2, 3 }, true },
        { "a Speex packet of nothing", { 0xB2 }, true },
        { "bytes that are no MP3", { 0x2E, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, true },
    };
    for (const SoundCase& c : sounds) {
        media::StreamAudioDecoder audio;
        MediaTag message(uint32_t(c.payload.size()));
        message.reserve(uint32_t(c.payload.size()));
        std::copy(c.payload.begin(), c.payload.end(), message.data());
        message.setType(netconn::MessageType::Audio);
        EXPECT_EQ(audio.decode(message), c.taken) << c.what;
        audio.finish();
        EXPECT_TRUE(audio.takeSamples().empty()) << c.what;
    }
}

// A speech message: the format byte, then the coded bytes.
std::unique_ptr<MediaTag> speechMessage(uint8_t formatByte, const std::vector<uint8_t>& coded, uint32_t timeMs)
{
    auto message = std::make_unique<MediaTag>(uint32_t(coded.size() + 1));
    message->append(&formatByte, 1);
    message->append(coded.data(), uint32_t(coded.size()));
    message->setType(netconn::MessageType::Audio);
    message->setTimestamp(timeMs);
    return message;
}

// A tone of the given frequency at the given rate, from sample `from` on.
std::vector<int16_t> toneAt(double hz, int32_t rate, size_t from, size_t count)
{
    std::vector<int16_t> tone(count);
    for (size_t i = 0; i < count; ++i)
        tone[i] = int16_t(std::lround(8000 * std::sin(2 * M_PI * hz * double(from + i) / rate)));
    return tone;
}

// Speex packets of two 20 ms frames of a tone, coded by libspeex in its narrowband (8 kHz) or
// wideband (16 kHz) mode.
std::vector<std::vector<uint8_t>> speexPackets(const SpeexMode* mode, double hz, int packets)
{
    void* encoder = speex_encoder_init(mode);
    int rate = 0;
    int frameSize = 0;
    speex_encoder_ctl(encoder, SPEEX_GET_SAMPLING_RATE, &rate);
    speex_encoder_ctl(encoder, SPEEX_GET_FRAME_SIZE, &frameSize);
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<std::vector<uint8_t>> coded;
    for (int p = 0; p < packets; ++p) {
        speex_bits_reset(&bits);
        for (int f = 0; f < 2; ++f) {
            std::vector<int16_t> frame = toneAt(hz, rate, size_t(2 * p + f) * size_t(frameSize), size_t(frameSize));
            speex_encode_int(encoder, frame.data(), &bits);
        }
        std::vector<uint8_t> bytes(size_t(speex_bits_nbytes(&bits)));
        speex_bits_write(&bits, reinterpret_cast<char*>(bytes.data()), int(bytes.size()));
        coded.push_back(std::move(bytes));
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(encoder);
    return coded;
}

// The power of one frequency in the samples (Goertzel), from sample `from` on.
double powerAt(const std::vector<int16_t>& samples, size_t from, double hz, int32_t rate)
{
    double coefficient = 2 * std::cos(2 * M_PI * hz / rate);
    double s1 = 0;
    double s2 = 0;
    for (size_t i = from; i < samples.size(); ++i) {
        double s0 = samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// Speex in a stream is heard at 16 kHz whatever the rate bits of its format byte say (a
// microphone sends its rate there): the same packets decode to the same sound under each, and
// packets coded in the narrowband mode (8 kHz) are heard at their pitch and length, the wideband
// decoder filling the upper band with nothing.
TEST_F(StreamDecoding, SpeexIsHeardAt16KHzWhateverItsRateBitsSay)
{
    struct Case {
        const char* what;
        const SpeexMode* mode;
    };
    const Case cases[] = { { "narrowband", &speex_nb_mode }, { "wideband", &speex_wb_mode } };
    const int packets = 25;
    const double hz = 700;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<uint8_t>> coded = speexPackets(c.mode, hz, packets);
        std::vector<int16_t> first;
        for (uint8_t formatByte : { 0xB2, 0xB6, 0xBA, 0xBE, 0xB0, 0xB3 }) {
            SCOPED_TRACE(int(formatByte));
            media::StreamAudioDecoder audio;
            std::vector<int16_t> heard;
            for (int p = 0; p < packets; ++p) {
                ASSERT_TRUE(audio.decode(*speechMessage(formatByte, coded[size_t(p)], uint32_t(40 * p))));
                EXPECT_EQ(audio.sampleRate(), 16000);
                EXPECT_EQ(audio.channels(), 1);
                std::vector<int16_t> samples = audio.takeSamples();
                // Two 20 ms frames at 16 kHz.
                ASSERT_EQ(samples.size(), 640u) << p;
                heard.insert(heard.end(), samples.begin(), samples.end());
            }
            if (first.empty())
                first = heard;
            EXPECT_EQ(heard, first);
        }
        // The tone's pitch is heard at 16 kHz: its power stands far above that of half and
        // twice its frequency, where a rate taken wrongly would put it.
        double tone = powerAt(first, 3200, hz, 16000);
        EXPECT_GT(tone, 100 * powerAt(first, 3200, hz / 2, 16000));
        EXPECT_GT(tone, 100 * powerAt(first, 3200, hz * 2, 16000));
    }
}

// A lost speech packet made up by the decoder (`conceal`): nothing before anything was heard,
// nor for formats without concealment; after G.711 or Speex packets, sound of at least the time
// lost (G.711 in whole 10 ms frames, Speex as asked) that is not silence. G.711 with concealment
// on is the sound of the packets held back by 30 samples, whatever their sizes, and nothing is
// lost at the end.
TEST_F(StreamDecoding, LostSpeechIsMadeUpFromWhatWasHeard)
{
    struct Case {
        const char* what;
        uint8_t formatByte;
        int32_t asked;
        size_t made;
    };
    const Case cases[] = {
        { "A-law", 0x72, 160, 160 },
        { "mu-law", 0x82, 100, 160 },
        { "Speex", 0xB2, 320, 320 },
        { "Speex, less than a frame", 0xB2, 100, 100 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        media::StreamAudioDecoder audio;
        audio.setLossConcealment(true);
        EXPECT_FALSE(audio.conceal(c.asked));
        std::vector<std::vector<uint8_t>> coded;
        if (c.formatByte >> 4 == glimt::sound::kFormatSpeex) {
            coded = speexPackets(&speex_wb_mode, 440, 10);
        } else {
            std::vector<int16_t> tone = toneAt(440, 8000, 0, 160 * 10);
            for (int p = 0; p < 10; ++p) {
                std::vector<uint8_t> bytes;
                for (int i = 0; i < 160; ++i) {
                    int16_t sample = tone[size_t(160 * p + i)];
                    bytes.push_back(c.formatByte == 0x72 ? glimt::sound::alawEncode(sample) : glimt::sound::mulawEncode(sample));
                }
                coded.push_back(std::move(bytes));
            }
        }
        for (size_t p = 0; p < coded.size(); ++p)
            ASSERT_TRUE(audio.decode(*speechMessage(c.formatByte, coded[p], uint32_t(20 * p))));
        audio.takeSamples();
        ASSERT_TRUE(audio.conceal(c.asked));
        std::vector<int16_t> made = audio.takeSamples();
        ASSERT_EQ(made.size(), c.made);
        double power = 0;
        for (int16_t sample : made)
            power += double(sample) * sample;
        EXPECT_GT(power / double(made.size()), 1000.0 * 1000.0);
    }

    // Formats without concealment.
    for (uint8_t formatByte : { uint8_t(0x52), uint8_t(0x2E) }) {
        media::StreamAudioDecoder audio;
        audio.setLossConcealment(true);
        audio.decode(*speechMessage(formatByte, std::vector<uint8_t>(64, 0x55), 0));
        audio.takeSamples();
        EXPECT_FALSE(audio.conceal(160)) << int(formatByte);
    }

    // Packets of any size, with and without concealment: the same samples, 30 later.
    std::vector<uint8_t> codes;
    for (int i = 0; i < 1000; ++i)
        codes.push_back(glimt::sound::mulawEncode(int16_t(std::lround(6000 * std::sin(i * 0.37)))));
    std::vector<int16_t> plain;
    std::vector<int16_t> kept;
    for (bool conceals : { false, true }) {
        media::StreamAudioDecoder audio;
        audio.setLossConcealment(conceals);
        size_t at = 0;
        for (size_t size : { 161, 37, 80, 1, 300, 200, 221 }) {
            std::vector<uint8_t> packet(codes.begin() + ptrdiff_t(at), codes.begin() + ptrdiff_t(at + size));
            ASSERT_TRUE(audio.decode(*speechMessage(0x82, packet, 0)));
            at += size;
        }
        ASSERT_EQ(at, codes.size());
        audio.finish();
        (conceals ? kept : plain) = audio.takeSamples();
    }
    ASSERT_EQ(plain.size(), codes.size());
    ASSERT_EQ(kept.size(), plain.size() + size_t(glimt::sound::G711Concealment::kDelay));
    // Sound of another format after G.711: what G.711 held back, at its rate, is not given out
    // with it (its caller takes it with `finish` before the change).
    {
        media::StreamAudioDecoder audio;
        audio.setLossConcealment(true);
        ASSERT_TRUE(audio.decode(*speechMessage(0x82, std::vector<uint8_t>(codes.begin(), codes.begin() + 161), 0)));
        EXPECT_EQ(audio.takeSamples().size(), 160u);
        ASSERT_TRUE(audio.decode(*speechMessage(0xB2, speexPackets(&speex_wb_mode, 440, 1)[0], 20)));
        audio.finish();
        EXPECT_EQ(audio.takeSamples().size(), 640u);
        EXPECT_EQ(audio.sampleRate(), 16000);
    }
    EXPECT_TRUE(std::all_of(kept.begin(), kept.begin() + glimt::sound::G711Concealment::kDelay, [](int16_t s) { return s == 0; }));
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), kept.begin() + glimt::sound::G711Concealment::kDelay));
}

} // namespace stream_decoders_test
