// A stream file of Sorenson Spark video and MP3 sound made by ffmpeg, played through the net
// stream engine frame by frame: the pictures and the sound decoded from the messages that came
// due match ffmpeg's decoding of the same file; what the decoders do not take.

#include "Mp4TestSupport.h"

#include "foundation/tests/TestSupport.h"
#include "media/streams/NetStreamEngine.h"
#include "media/streams/StreamAudioDecoder.h"
#include "media/streams/StreamVideoDecoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace stream_decoders_test {

using namespace mp4test;
using netconn::MediaTag;

struct DecodingHost final : media::NetStreamHost {
    uint32_t now() override { return clock; }
    int32_t contentVersion() override { return 12; }
    bool hasScriptObject() override { return false; }
    void deliverStatus(const char* code, const char*, const std::string&, const std::string&) override
    {
        statuses.push_back(code);
    }
    void deliverData(const uint8_t*, uint32_t, uint32_t) override { }
    void dropMetaData() override { }
    media::ReaderSource resolveSource(const std::string& url) override
    {
        return { media::ReaderSource::Kind::LocalFile, url, url };
    }
    bool loadAllowed(const std::string&) override { return true; }
    void seekPoint(double, double) override { }
    // Each decoded picture's luma and chroma, as ffmpeg writes them.
    void mediaDue(std::unique_ptr<MediaTag> message) override
    {
        if (message->kind() == netconn::MediaKind::Audio) {
            audio.decode(*message);
            std::vector<int16_t> decoded = audio.takeSamples();
            samples.insert(samples.end(), decoded.begin(), decoded.end());
            return;
        }
        if (!decoder.decode(*message))
            return;
        glimt::video::VideoPlanes planes;
        int32_t yStride = 0;
        int32_t uvStride = 0;
        ASSERT_TRUE(decoder.planes(planes, yStride, uvStride));
        int32_t w = decoder.width();
        int32_t h = decoder.height();
        std::vector<uint8_t> picture;
        for (int32_t y = 0; y < h; ++y)
            picture.insert(picture.end(), planes.y + y * yStride, planes.y + y * yStride + w);
        for (const uint8_t* plane : { planes.u, planes.v })
            for (int32_t y = 0; y < (h + 1) / 2; ++y)
                picture.insert(picture.end(), plane + y * uvStride, plane + y * uvStride + (w + 1) / 2);
        pictures.push_back(std::move(picture));
    }

    uint32_t clock { 1000 };
    std::vector<std::string> statuses;
    media::StreamVideoDecoder decoder;
    std::vector<std::vector<uint8_t>> pictures;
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
    // Plays the Spark stream file to its end, frame by frame.
    static void play(DecodingHost& host)
    {
        media::NetStreamEngine engine(host);
        ASSERT_TRUE(engine.play(fixture("stream_spark_mp3.qbz")));
        for (int frame = 0; frame < 3000; ++frame) {
            if (std::find(host.statuses.begin(), host.statuses.end(), "NetStream.Play.Stop") != host.statuses.end())
                break;
            // The clock waits for a reader the machine keeps from running: a stream that runs
            // dry is another test.
            if (engine.isBuffering() || engine.dataEnded() || engine.bufferLength() > 200)
                host.clock += 40;
            engine.frameStep();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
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
    ASSERT_EQ(host.pictures.size(), count);
    EXPECT_EQ(host.decoder.width(), 320);
    EXPECT_EQ(host.decoder.height(), 240);
    // The decoders differ by a rounding step at most here and there.
    for (size_t n : { size_t(0), size_t(1), size_t(13), count / 2, count - 1 }) {
        double quality = psnr(host.pictures[n].data(), reference.data() + n * pictureBytes, pictureBytes);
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

TEST_F(StreamDecoding, PlayedMp3SoundMatchesFfmpegs)
{
    std::vector<uint8_t> bytes = readFile(fixture("stream_spark_mp3.pcm"));
    std::vector<int16_t> wanted(bytes.size() / 2);
    for (size_t i = 0; i < wanted.size(); ++i)
        wanted[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    ASSERT_GT(wanted.size(), 44100u);

    DecodingHost host;
    play(host);
    EXPECT_EQ(host.audio.sampleRate(), 44100);
    ASSERT_GT(host.audio.channels(), 0);
    std::vector<int16_t> first(host.samples.begin(), host.samples.end());
    if (host.audio.channels() == 2) {
        first.clear();
        for (size_t i = 0; i < host.samples.size(); i += 2)
            first.push_back(host.samples[i]);
    }
    // The whole sound, give or take the decoders' delays.
    EXPECT_NEAR(double(first.size()), double(wanted.size()), 2 * 1152);
    EXPECT_GT(bestSnr(first, wanted, 1200), 40.0);
}

TEST_F(StreamDecoding, WhatIsNotDecodedHere)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
    };
    const Case cases[] = {
        { "an AVC frame", { 0x17, 1, 0, 0, 0, 1, 2, 3 } },
        { "a Spark information frame", { 0x52, 0 } },
        { "a broken Spark picture", { 0x12, 0xFF, 0xFF, 0xFF } },
        { "an empty message", { 0x12 } },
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

    // Sound: AAC and Nellymoser are not decoded here; bytes that are no MP3 decode to nothing.
    struct SoundCase {
        const char* what;
        std::vector<uint8_t> payload;
        bool taken;
    };
    const SoundCase sounds[] = {
        { "AAC", { 0xAF, 1, 0x21, 0x10 }, false },
        { "Nellymoser", { 0x6E, 1, 2, 3 }, false },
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

} // namespace stream_decoders_test
