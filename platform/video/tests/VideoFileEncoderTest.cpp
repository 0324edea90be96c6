// The movie recorder's files as the ffmpeg programs read them: ffprobe tells the track's codec,
// size, frame count and frame times; ffmpeg decodes the frames to raw BGRA, compared with the
// frames given (H.264 at 4:2:0: near, not equal).

#include "platform/video/VideoFileEncoder.h"
#include "tests/support/WindowProperties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using platform::video::VideoFileEncoder;

namespace {

class MovieFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = std::filesystem::temp_directory_path() / ("glimt-movie-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string path(const std::string& name) const { return m_folder + "/" + name; }


    // Frame n is flat: B, G, R are n * 40, 255 - n * 40 and 128 (away from the range's ends,
    // where the video range clips).
    static std::vector<uint8_t> flatFrame(int n, int width, int height)
    {
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = uint8_t(20 + n * 40);
            pixels[i + 1] = uint8_t(235 - n * 40);
            pixels[i + 2] = 128;
            pixels[i + 3] = 255;
        }
        return pixels;
    }

    // ffmpeg's decoding of the movie to BGRA, frame after frame.
    static std::vector<uint8_t> decoded(const std::string& movie)
    {
        std::string raw = movie + ".bgra";
        std::string command = "timeout -k 5 60 ffmpeg -v error -y -i " + movie + " -fps_mode passthrough -f rawvideo -pix_fmt bgra " + raw;
        if (std::system(command.c_str()) != 0)
            return {};
        std::ifstream in(raw, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
    }

    std::string m_folder;
};

// Six flat frames at irregular times: ffprobe finds one H.264 track of their size with six
// frames at those times, and ffmpeg decodes each to the colours given.
TEST_F(MovieFiles, FramesArriveAsGivenAtTheirTimes)
{
    const double times[] = { 0, 0.033, 0.070, 0.100, 0.250, 0.300 };
    constexpr int kFrames = int(std::size(times));
    std::string movie = path("flat.mp4");
    std::string error;
    std::unique_ptr<VideoFileEncoder> encoder = VideoFileEncoder::create(movie, 64, 48, 30, error);
    ASSERT_TRUE(encoder) << error;
    for (int n = 0; n < kFrames; ++n)
        ASSERT_TRUE(encoder->addFrame(flatFrame(n, 64, 48).data(), times[n])) << encoder->error();
    ASSERT_TRUE(encoder->finish()) << encoder->error();
    EXPECT_EQ(encoder->framesWritten(), kFrames);

    std::string probe = glimt::testing::commandOutput("timeout -k 5 60 ffprobe -v error -count_frames -select_streams v -show_entries "
                               "stream=codec_name,width,height,nb_read_frames,pix_fmt -of default=noprint_wrappers=1 "
        + movie);
    EXPECT_EQ(probe, "codec_name=h264\nwidth=64\nheight=48\npix_fmt=yuv420p\nnb_read_frames=6\n");
    std::istringstream frameTimes(
        glimt::testing::commandOutput("timeout -k 5 60 ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 " + movie));
    for (int n = 0; n < kFrames; ++n) {
        double time = -1;
        frameTimes >> time;
        EXPECT_NEAR(time, times[n], 0.0005) << "frame " << n;
    }
    std::vector<uint8_t> frames = decoded(movie);
    ASSERT_EQ(frames.size(), size_t(kFrames) * 64 * 48 * 4);
    for (int n = 0; n < kFrames; ++n) {
        std::vector<uint8_t> given = flatFrame(n, 64, 48);
        int largest = 0;
        for (size_t i = 0; i < given.size(); ++i)
            largest = std::max(largest, std::abs(int(given[i]) - int(frames[size_t(n) * given.size() + i])));
        EXPECT_LE(largest, 4) << "frame " << n;
    }
}

// Frames given at or before the previous one's millisecond follow it by a millisecond, so
// that the movie's times always increase; an odd-sized frame makes the even size below it.
TEST_F(MovieFiles, TimesIncreaseAndOddSizesShrinkToEven)
{
    std::string movie = path("odd.mp4");
    std::string error;
    std::unique_ptr<VideoFileEncoder> encoder = VideoFileEncoder::create(movie, 33, 25, 30, error);
    ASSERT_TRUE(encoder) << error;
    EXPECT_EQ(encoder->width(), 32);
    EXPECT_EQ(encoder->height(), 24);
    for (double time : { 0.5, 0.5, 0.2, 0.6 })
        ASSERT_TRUE(encoder->addFrame(flatFrame(1, 33, 25).data(), time)) << encoder->error();
    ASSERT_TRUE(encoder->finish()) << encoder->error();
    EXPECT_FALSE(encoder->addFrame(flatFrame(1, 33, 25).data(), 1));
    EXPECT_EQ(glimt::testing::commandOutput("timeout -k 5 60 ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=p=0 " + movie),
        "32,24\n");
    EXPECT_EQ(glimt::testing::commandOutput("timeout -k 5 60 ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 " + movie),
        "0.500000\n0.501000\n0.502000\n0.600000\n");
}

// What cannot make a movie is refused with a message, and no file is left: sizes without a
// 2 x 2 frame or beyond the largest side, and a folder that is not there.
TEST_F(MovieFiles, ImpossibleMoviesAreRefused)
{
    struct Case {
        const char* name;
        int width;
        int height;
        std::string path;
    };
    const Case cases[] = {
        { "no width", 0, 48, path("a.mp4") },
        { "one pixel high", 64, 1, path("b.mp4") },
        { "negative", -64, 48, path("c.mp4") },
        { "too wide", 20000, 48, path("d.mp4") },
        { "missing folder", 64, 48, path("missing/e.mp4") },
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(VideoFileEncoder::create(c.path, c.width, c.height, 30, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_FALSE(std::filesystem::exists(c.path)) << c.name;
    }
}

} // namespace
