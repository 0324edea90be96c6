// A stream file of Sorenson Spark video made by ffmpeg, played through the net stream engine
// frame by frame: the pictures decoded from the messages that came due match ffmpeg's decoding
// of the same pictures.

#include "Mp4TestSupport.h"

#include "gc/GCHeap.h"
#include "media/streams/NetStreamEngine.h"
#include "media/streams/StreamVideoDecoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace video_decoder_test {

using namespace mp4test;
using netconn::MediaTag;

// Stands in for the player around the engine: time moves when the test advances clock, URLs
// resolve to local files, and the video that comes due is decoded on the spot, so that the test
// can compare pictures after play has ended.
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
        // The URL serves as the path unchanged, so a fixture path can be passed straight to
        // play().
        return { media::ReaderSource::Kind::LocalFile, url, url };
    }
    bool loadAllowed(const std::string&) override { return true; }
    void seekPoint(double, double) override { }
    // Each decoded picture's luma and chroma, as ffmpeg writes them.
    void mediaDue(std::unique_ptr<MediaTag> message) override
    {
        // A message the decoder refuses adds no picture, so the size of pictures is the number of
        // successful decodes.
        if (!decoder.decode(*message))
            return;
        glimt::video::VideoPlanes planes;
        int32_t yStride = 0;
        int32_t uvStride = 0;
        ASSERT_TRUE(decoder.planes(planes, yStride, uvStride));
        int32_t w = decoder.width();
        int32_t h = decoder.height();
        std::vector<uint8_t> picture;
        // Rows are copied one at a time because the stride may exceed the width; the padding would
        // shift all bytes after it against the reference.
        for (int32_t y = 0; y < h; ++y)
            picture.insert(picture.end(), planes.y + y * yStride, planes.y + y * yStride + w);
        // Chroma is halved in both directions, rounding up for odd sizes. At 320x240 this adds two
        // planes of 160x120, which with the 76800 luma bytes makes 115200 per picture.
        for (const uint8_t* plane : { planes.u, planes.v })
            for (int32_t y = 0; y < (h + 1) / 2; ++y)
                picture.insert(picture.end(), plane + y * uvStride, plane + y * uvStride + (w + 1) / 2);
        pictures.push_back(std::move(picture));
    }

    uint32_t clock { 1000 };
    std::vector<std::string> statuses;
    media::StreamVideoDecoder decoder;
    std::vector<std::vector<uint8_t>> pictures;
};

// Peak signal-to-noise ratio in decibels for 8-bit samples; n must not be 0. A mean squared error
// of 1 gives about 48.1, and the test's limit of 45 allows about 2.06. Identical data returns 99,
// which avoids dividing by zero.
double psnr(const uint8_t* a, const uint8_t* b, size_t n)
{
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += double(int(a[i]) - int(b[i])) * double(int(a[i]) - int(b[i]));
    if (sum == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

class StreamVideoDecoding : public ::testing::Test {
protected:
    void SetUp() override
    {
        grumel::GCHeapConfig config;
        config.initialSize = 256;
        grumel::GCHeap::enterLockInit();
        grumel::GCHeap::init(config);
    }
    void TearDown() override
    {
        if (grumel::GCHeap::instance())
            grumel::GCHeap::destroy();
    }
};

TEST_F(StreamVideoDecoding, PlayedSparkPicturesMatchFfmpegs)
{
    std::vector<uint8_t> reference = readFile(fixture("stream_spark_mp3.yuv"));
    const size_t pictureBytes = 320 * 240 * 3 / 2;
    // A remainder would mean that the reference has another picture size or was cut short.
    ASSERT_EQ(reference.size() % pictureBytes, 0u);
    size_t count = reference.size() / pictureBytes;
    ASSERT_GE(count, 40u);

    // Declared outside the block so that it outlives the engine, which was given a reference to
    // it.
    DecodingHost host;
    {
        media::NetStreamEngine engine(host);
        ASSERT_TRUE(engine.play(fixture("stream_spark_mp3.qbz")));
        // The bound ends the test if the stop status never comes: 3000 steps of 40 ms are 120
        // seconds of stream time, while the sleeps take about 15 seconds of real time.
        for (int frame = 0; frame < 3000; ++frame) {
            if (std::find(host.statuses.begin(), host.statuses.end(), "NetStream.Play.Stop") != host.statuses.end())
                break;
            host.clock += 40;
            engine.frameStep();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Has to stop the test on a mismatch, because the loop below indexes pictures up to count - 1.
    ASSERT_EQ(host.pictures.size(), count);
    EXPECT_EQ(host.decoder.width(), 320);
    EXPECT_EQ(host.decoder.height(), 240);
    // The decoders differ by a rounding step at most here and there.
    for (size_t n : { size_t(0), size_t(1), size_t(13), count / 2, count - 1 }) {
        double quality = psnr(host.pictures[n].data(), reference.data() + n * pictureBytes, pictureBytes);
        EXPECT_GT(quality, 45.0) << "picture " << n;
    }
}

TEST_F(StreamVideoDecoding, WhatIsNotDecodedHere)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
    };
    // The first byte holds the frame type in its high four bits and the codec in its low four:
    // 0x17 is a key frame of codec 7, 0x12 a key frame of codec 2, 0x52 an information frame of
    // codec 2.
    const Case cases[] = {
        { "an AVC frame", { 0x17, 1, 0, 0, 0, 1, 2, 3 } },
        { "a Spark information frame", { 0x52, 0 } },
        { "a broken Spark picture", { 0x12, 0xFF, 0xFF, 0xFF } },
        { "an empty message", { 0x12 } },
    };
    for (const Case& c : cases) {
        // A new decoder per case, so planes() has no earlier picture to return.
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
}

} // namespace video_decoder_test
