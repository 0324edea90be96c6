#include "platform/video/VideoFileDecoder.h"

#include "platform/video/tests/ReferenceFrames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

using platform::video::VideoFileDecoder;
using platform::video::VideoFrame;
using platform::video::fixtures::largestDifference;

namespace {

// Movies made by the ffmpeg program for the test: its test pattern, 64 x 48, ten frames at ten
// a second; the reference frames are the same program's decoding to raw BGRA.
class VideoFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = std::filesystem::temp_directory_path() / ("glimt-video-" + std::to_string(getpid()));
        std::filesystem::create_directories(s_folder);
        make("lossless.mkv", "-c:v ffv1 -pix_fmt bgr0");
        make("lossy.mp4", "-c:v mpeg4 -pix_fmt yuv420p -g 4");
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(s_folder); }

    static void make(const std::string& name, const std::string& codec)
    {
        std::string movie = s_folder + "/" + name;
        std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10 -frames:v 10 " + codec + " "
            + movie + " && ffmpeg -v error -y -i " + movie + " -f rawvideo -pix_fmt bgra " + movie + ".bgra";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    static std::string path(const std::string& name) { return s_folder + "/" + name; }
    static std::vector<uint8_t> referenceFrame(const std::string& name, int index)
    {
        return platform::video::fixtures::referenceFrame(path(name), index);
    }

    static inline std::string s_folder;
};

// Each frame equals the ffmpeg program's own decoding of it: exactly for the lossless movie,
// within rounding for the YUV one; the frames come in order with their times.
TEST_F(VideoFiles, FramesEqualTheReferenceDecoding)
{
    struct Case {
        const char* name;
        int tolerance;
    };
    for (const Case& c : { Case { "lossless.mkv", 0 }, Case { "lossy.mp4", 2 } }) {
        std::string error;
        std::unique_ptr<VideoFileDecoder> decoder = VideoFileDecoder::open(path(c.name), error);
        ASSERT_TRUE(decoder) << error;
        EXPECT_EQ(decoder->width(), 64);
        EXPECT_EQ(decoder->height(), 48);
        EXPECT_NEAR(decoder->duration(), 1.0, 0.05) << c.name;
        EXPECT_EQ(decoder->bytesTotal(), int64_t(std::filesystem::file_size(path(c.name))));
        VideoFrame frame;
        int count = 0;
        while (decoder->nextFrame(frame)) {
            EXPECT_NEAR(frame.time, count * 0.1, 0.001) << c.name << " frame " << count;
            EXPECT_LE(largestDifference(frame.bgra, referenceFrame(c.name, count)), c.tolerance)
                << c.name << " frame " << count;
            ++count;
        }
        EXPECT_EQ(count, 10) << c.name;
        EXPECT_TRUE(decoder->error().empty()) << decoder->error();
    }
}

// A seek plays on from the frame at the time, whatever key frames the movie has.
TEST_F(VideoFiles, SeekPlaysOnFromTheFrameAtTheTime)
{
    for (const char* name : { "lossless.mkv", "lossy.mp4" }) {
        std::string error;
        std::unique_ptr<VideoFileDecoder> decoder = VideoFileDecoder::open(path(name), error);
        ASSERT_TRUE(decoder) << error;
        VideoFrame frame;
        ASSERT_TRUE(decoder->nextFrame(frame));
        ASSERT_TRUE(decoder->seek(0.5)) << name;
        ASSERT_TRUE(decoder->nextFrame(frame)) << name;
        EXPECT_NEAR(frame.time, 0.5, 0.001) << name;
        EXPECT_LE(largestDifference(frame.bgra, referenceFrame(name, 5)), 2) << name;
        ASSERT_TRUE(decoder->seek(0)) << name;
        ASSERT_TRUE(decoder->nextFrame(frame)) << name;
        EXPECT_NEAR(frame.time, 0, 0.001) << name;
    }
}

// What is not a playable movie is refused with a message, never played: a missing file, text,
// a movie without video, and locations of protocols other than the file's.
TEST_F(VideoFiles, BadLocationsAreRefused)
{
    std::ofstream(path("text.mp4")) << "not a movie at all\n";
    std::string audio = path("audio.wav");
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=duration=0.2 " + audio).c_str()), 0);
    const std::string cases[] = {
        path("missing.mp4"),
        path("text.mp4"),
        audio,
        "concat:" + path("lossless.mkv") + "|" + path("lossless.mkv"),
        "subfile,,start,0,end,0,,:" + path("lossless.mkv"),
    };
    for (const std::string& location : cases) {
        std::string error;
        EXPECT_FALSE(VideoFileDecoder::open(location, error)) << location;
        EXPECT_FALSE(error.empty()) << location;
    }
    std::string error;
    EXPECT_TRUE(VideoFileDecoder::open("file://" + path("lossless.mkv"), error)) << error;
}

} // namespace
