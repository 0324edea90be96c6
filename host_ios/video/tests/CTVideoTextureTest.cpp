#include "host_ios/video/CTVideoTexture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace hostios;

namespace {

struct RecordedStream final : VideoStreamReports {
    std::vector<std::string> events;
    void sendStatus(const std::string& code, const std::string& level) override { events.push_back(code + " " + level); }
    void setVideoSize(int width, int height) override
    {
        events.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
    }
    void markPlayStarted() override { events.push_back("started"); }
    void markFrameDelivered() override { ++frames; }
    std::vector<std::string> take() { return std::exchange(events, {}); }
    int frames { 0 };
};

// The application's files live in a folder of the test; its movies are made by the ffmpeg
// program (its test pattern, ten frames at ten a second, stored losslessly), and the frames a
// texture shows are compared with that program's own decoding of them.
class VideoTexture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = std::filesystem::temp_directory_path() / ("glimt-texture-" + std::to_string(getpid()));
        std::filesystem::create_directories(s_folder + "/app");
        make("movie.mkv", "64x48");
        make("small.mkv", "32x24");
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(s_folder); }
    static void make(const std::string& name, const std::string& size)
    {
        std::string movie = s_folder + "/app/" + name;
        std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=" + size + ":rate=10 -frames:v 10 "
            + "-c:v ffv1 -pix_fmt bgr0 " + movie + " && ffmpeg -v error -y -i " + movie + " -f rawvideo -pix_fmt bgra "
            + s_folder + "/" + name + ".bgra";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    static std::vector<uint8_t> reference(const std::string& name, int index, size_t frameBytes = 64 * 48 * 4)
    {
        std::ifstream in(s_folder + "/" + name + ".bgra", std::ios::binary);
        std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), {});
        if (all.size() < (index + 1) * frameBytes)
            return {};
        return std::vector<uint8_t>(all.begin() + index * frameBytes, all.begin() + (index + 1) * frameBytes);
    }

    CTVideoTexture makeTexture()
    {
        return CTVideoTexture(
            [](const std::string& url) -> std::optional<std::string> {
                for (const char* scheme : { "app:/", "app-storage:/" }) {
                    if (url.rfind(scheme, 0) == 0)
                        return s_folder + "/app/" + url.substr(std::string(scheme).size());
                }
                return std::nullopt;
            },
            [this] { return now; }, &stream);
    }

    static inline std::string s_folder;
    double now { 100 };
    RecordedStream stream;
};

// An application URL in capitals after spaces plays its file: the size and the start are
// reported, the first frame is the movie's first, a frame already shown is not shown again,
// and frames that came due meanwhile are passed over for the newest one.
TEST_F(VideoTexture, ApplicationMoviesPlayFrameByFrame)
{
    CTVideoTexture texture = makeTexture();
    bool newFrame = true;
    EXPECT_FALSE(texture.updateFrame(newFrame));
    EXPECT_FALSE(texture.isReady());
    texture.playURL("  APP:/movie.mkv");
    EXPECT_TRUE(texture.onSystemPath());
    EXPECT_TRUE(texture.isPlaying());
    EXPECT_EQ(stream.take(), (std::vector<std::string> { "size 64x48", "started", "NetStream.Play.Start status" }));
    EXPECT_EQ(texture.width(), 64);
    EXPECT_NEAR(texture.duration(), 1.0, 0.05);
    EXPECT_EQ(texture.bytesTotal(), int64_t(std::filesystem::file_size(s_folder + "/app/movie.mkv")));

    ASSERT_TRUE(texture.updateFrame(newFrame));
    EXPECT_TRUE(newFrame);
    EXPECT_EQ(texture.textureImage(), reference("movie.mkv", 0));
    CTVideoTexture::Binding first = texture.bindTexture();
    EXPECT_EQ(first.target, CTVideoTexture::kTexture2D);
    EXPECT_NE(first.name, 0u);
    EXPECT_EQ(stream.frames, 1);

    // No new frame is due at the same time: the texture keeps its image.
    texture.updateFrame(newFrame);
    EXPECT_FALSE(texture.controller()->isTexValid());

    now += 0.35;
    ASSERT_TRUE(texture.updateFrame(newFrame));
    EXPECT_TRUE(newFrame);
    EXPECT_EQ(texture.textureImage(), reference("movie.mkv", 3));
    EXPECT_NE(texture.bindTexture().name, first.name);
    EXPECT_EQ(texture.frameWidth(), 64);
}

// Seeking inside the movie notifies and plays on from there; a time past the end is invalid;
// a paused texture's time stands still; the end of the movie reports the stop.
TEST_F(VideoTexture, SeekPauseAndTheEnd)
{
    CTVideoTexture texture = makeTexture();
    texture.playURL("app:/movie.mkv");
    stream.take();
    texture.seek(1500);
    EXPECT_EQ(stream.take(), (std::vector<std::string> { "NetStream.Seek.InvalidTime error" }));
    texture.seek(500);
    EXPECT_EQ(stream.take(), (std::vector<std::string> { "NetStream.Seek.Notify status" }));
    EXPECT_DOUBLE_EQ(texture.time(), 0.5);
    bool newFrame = false;
    ASSERT_TRUE(texture.updateFrame(newFrame));
    EXPECT_EQ(texture.textureImage(), reference("movie.mkv", 5));

    texture.pause(true);
    now += 10;
    EXPECT_DOUBLE_EQ(texture.time(), 0.5);
    EXPECT_EQ(texture.controller()->playState(), CTVideoTextureController::Paused);
    texture.pause(false);
    now += 1;
    for (int i = 0; i < 3; ++i)
        texture.updateFrame(newFrame);
    EXPECT_EQ(texture.textureImage(), reference("movie.mkv", 9));
    EXPECT_EQ(stream.take(), (std::vector<std::string> { "NetStream.Play.Stop status" }));
    EXPECT_EQ(texture.controller()->playState(), CTVideoTextureController::Stopped);
}

// URLs that name no movie end in the player's URL error, with no playback: a missing
// application file, a URL of another scheme, a relative path.
TEST_F(VideoTexture, UnmappableURLsEndInTheURLError)
{
    for (const char* url : { "app-storage:/missing.mkv", "app:/", "javascript:play()", "movie.mkv", "   " }) {
        CTVideoTexture texture = makeTexture();
        texture.playURL(url);
        EXPECT_EQ(stream.take(), (std::vector<std::string> { "NetStream.Play.Failed error" })) << url;
        EXPECT_FALSE(texture.isPlaying()) << url;
        bool newFrame = true;
        EXPECT_FALSE(texture.updateFrame(newFrame)) << url;
        EXPECT_FALSE(newFrame) << url;
    }
    // A file that is no movie fails in the player.
    std::ofstream(s_folder + "/app/text.mkv") << "not a movie\n";
    CTVideoTexture texture = makeTexture();
    texture.playURL("app:/text.mkv");
    EXPECT_EQ(stream.take(), (std::vector<std::string> { "NetStream.Play.Failed error" }));
    EXPECT_EQ(texture.controller()->playState(), CTVideoTextureController::Stopped);
}

// Stopping reports the stop and leaves the system path; a movie of another size replaces the
// texture and its size.
TEST_F(VideoTexture, StopAndANewSize)
{
    CTVideoTexture texture = makeTexture();
    texture.playURL("app:/movie.mkv");
    bool newFrame = false;
    ASSERT_TRUE(texture.updateFrame(newFrame));
    stream.take();
    texture.stopURL();
    EXPECT_EQ(stream.take(), (std::vector<std::string> { "NetStream.Play.Stop status" }));
    EXPECT_FALSE(texture.onSystemPath());
    EXPECT_EQ(texture.bindTexture().name, 0u);

    texture.playURL("app:/small.mkv");
    ASSERT_TRUE(texture.updateFrame(newFrame));
    EXPECT_EQ(texture.frameWidth(), 32);
    EXPECT_EQ(texture.frameHeight(), 24);
    EXPECT_EQ(texture.textureImage(), reference("small.mkv", 0, 32 * 24 * 4));
}

} // namespace
