#include "platform/video/VideoViewController.h"

#include "platform/video/tests/ReferenceFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using platform::video::CTVideoViewController;
using platform::video::VideoFrame;
using platform::video::fixtures::largestDifference;
using platform::video::VideoViewPlane;

namespace {

// The plane's side of the player: every report, in order, as a line.
class RecordingPlane : public VideoViewPlane {
public:
    void sendStatus(const char* code, const char* level) override { log.push_back(std::string(code) + " " + level); }
    void onPlayStarted() override { log.push_back("started"); }
    void reportAvailability(bool available) override { log.push_back(available ? "available" : "unavailable"); }
    void setVideoSize(int width, int height) override
    {
        log.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
    }
    void reportVideoSize() override { log.push_back("size reported"); }
    void reportStopped() override { log.push_back("stopped"); }
    void showFrame(const VideoFrame& frame) override
    {
        log.push_back("frame " + std::to_string(int(frame.time * 10 + 0.5)));
        shown = frame;
    }
    bool reportsBufferFullOnKeepUp() override { return fullOnKeepUp; }

    // The lines logged since the last call.
    std::vector<std::string> take()
    {
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }

    std::vector<std::string> log;
    VideoFrame shown;
    bool fullOnKeepUp { false };
};

// An H.264 movie made by the ffmpeg program: its test pattern, 64 x 48, ten frames at ten a
// second (1 s); the reference frames are the same program's decoding to raw BGRA.
class StageVideoPlayer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = std::filesystem::temp_directory_path() / ("glimt-stage-player-" + std::to_string(getpid()));
        std::filesystem::create_directories(s_folder);
        std::string movie = s_folder + "/clip.mp4";
        std::string command = "timeout 120 ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10 -frames:v 10 "
                              "-c:v libx264 -pix_fmt yuv420p "
            + movie + " && timeout 120 ffmpeg -v error -y -i " + movie + " -f rawvideo -pix_fmt bgra " + movie + ".bgra"
            + " && timeout 120 ffmpeg -v error -y -i " + movie + " -c copy -f hls -hls_time 0.5 -hls_list_size 0 " + s_folder
            + "/clip.M3U8";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(s_folder); }
    static std::string clip() { return s_folder + "/clip.mp4"; }
    static std::vector<uint8_t> referenceFrame(int index) { return platform::video::fixtures::referenceFrame(clip(), index); }

    void SetUp() override { controller.setStageView(&plane); }
    // The main loop turns once, `seconds` later.
    std::vector<std::string> turnAfter(double seconds)
    {
        now += seconds;
        controller.runLoopTurn();
        return plane.take();
    }

    static inline std::string s_folder;
    double now { 100 };
    RecordingPlane plane;
    CTVideoViewController controller { [this] { return now; } };
};

using Lines = std::vector<std::string>;

// A play reports nothing before the loop turns; then the size, the first frame on the layer (the
// layer's readiness starts playback), the start and a full buffer; the frames come at their
// times, as ffmpeg decodes them; the end empties the buffer and stops.
TEST_F(StageVideoPlayer, APlayToItsEnd)
{
    controller.initAndPlayMovie(clip());
    EXPECT_EQ(plane.take(), Lines { "size 0x0" }) << "the stop before the play";
    EXPECT_EQ(controller.playState(), CTVideoViewController::Stopped);
    EXPECT_EQ(turnAfter(0), (Lines { "size 64x48", "size reported", "frame 0", "started", "NetStream.Buffer.Full status" }));
    EXPECT_EQ(controller.playState(), CTVideoViewController::Playing);
    EXPECT_DOUBLE_EQ(controller.duration(), 1.0);
    EXPECT_LE(largestDifference(plane.shown.bgra, referenceFrame(0)), 2);
    EXPECT_GT(controller.getBytesTotal(), 0);

    // Frames already late are passed over: the newest one due shows.
    EXPECT_EQ(turnAfter(0.35), Lines { "frame 3" });
    EXPECT_LE(largestDifference(plane.shown.bgra, referenceFrame(3)), 2);
    EXPECT_EQ(turnAfter(0.01), Lines {});
    EXPECT_NEAR(controller.getTime(), 0.36, 1e-9);
    EXPECT_EQ(turnAfter(1), (Lines { "frame 9", "NetStream.Buffer.Empty status", "stopped" }));
    EXPECT_LE(largestDifference(plane.shown.bgra, referenceFrame(9)), 2);
    EXPECT_EQ(controller.playState(), CTVideoViewController::Stopped);
    EXPECT_FALSE(controller.isPlayerRunning());
    EXPECT_EQ(turnAfter(1), Lines {});
}

// Seeks within the movie move the play head (a paused player stays paused); a time at or past
// the end, or any seek before the player exists, is refused.
TEST_F(StageVideoPlayer, SeeksBeforeTheEndOnly)
{
    EXPECT_FALSE(controller.seek(0.5)) << "no player yet";
    controller.initAndPlayMovie(clip());
    EXPECT_FALSE(controller.seek(0.5)) << "the asset still loads";
    turnAfter(0);
    struct Case {
        double time;
        bool accepted;
    };
    const Case cases[] = { { 0.5, true }, { 0.0, true }, { 0.95, true }, { 1.0, false }, { 7.5, false }, { -2, true } };
    for (const Case& c : cases) {
        double before = controller.getTime();
        EXPECT_EQ(controller.seek(c.time), c.accepted) << c.time;
        EXPECT_DOUBLE_EQ(controller.getTime(), c.accepted ? std::max(c.time, 0.0) : before) << c.time;
    }
    controller.seek(0.5);
    EXPECT_EQ(turnAfter(0), Lines { "frame 5" });
    controller.pause(true);
    EXPECT_EQ(controller.playState(), CTVideoViewController::Paused);
    EXPECT_TRUE(controller.seek(0.2));
    EXPECT_EQ(turnAfter(0.5), Lines {}) << "paused: the time stands";
    EXPECT_DOUBLE_EQ(controller.getTime(), 0.2);
    controller.pause(false);
    EXPECT_EQ(turnAfter(0.15), Lines { "frame 3" });

    // After the end a seek plays again.
    EXPECT_EQ(turnAfter(2).back(), "stopped");
    EXPECT_TRUE(controller.seek(0.4));
    EXPECT_EQ(turnAfter(0), Lines { "frame 4" });
}

// "NetStream.Buffer.Full" comes once whichever the content's choice: when the buffer is full,
// after the metadata, or when the item is likely to keep up, after the start; the other of
// the two observations stays silent.
TEST_F(StageVideoPlayer, BufferFullOnceByTheContentsChoice)
{
    struct Case {
        bool onKeepUp;
        Lines expected;
    };
    const Case cases[] = {
        { false, { "size 64x48", "size reported", "frame 0", "started", "NetStream.Buffer.Full status" } },
        { true, { "size 64x48", "size reported", "frame 0", "started", "NetStream.Buffer.Full status" } },
    };
    for (const Case& c : cases) {
        plane.fullOnKeepUp = c.onKeepUp;
        controller.initAndPlayMovie(clip());
        plane.take();
        EXPECT_EQ(turnAfter(0), c.expected) << c.onKeepUp;
        EXPECT_EQ(turnAfter(0.15), Lines { "frame 1" }) << c.onKeepUp;
    }
}

// An HLS playlist (its name's ending in capitals) plays its segments as the movie does.
TEST_F(StageVideoPlayer, APlaylistPlaysItsSegments)
{
    controller.initAndPlayMovie(s_folder + "/clip.M3U8");
    plane.take();
    EXPECT_EQ(turnAfter(0), (Lines { "size 64x48", "size reported", "frame 0", "started", "NetStream.Buffer.Full status" }));
    EXPECT_LE(largestDifference(plane.shown.bgra, referenceFrame(0)), 2);
    EXPECT_EQ(turnAfter(0.75), Lines { "frame 7" });
    EXPECT_LE(largestDifference(plane.shown.bgra, referenceFrame(7)), 2);
}

// A movie that cannot be opened fails its item: unavailable, "NetStream.Play.Failed", and the
// player stops; a later play works.
TEST_F(StageVideoPlayer, AMissingMovieFailsItsItem)
{
    controller.initAndPlayMovie(s_folder + "/missing.mp4");
    plane.take();
    EXPECT_EQ(turnAfter(0), (Lines { "unavailable", "NetStream.Play.Failed error", "size 0x0" }));
    EXPECT_EQ(controller.playState(), CTVideoViewController::Stopped);
    EXPECT_EQ(turnAfter(1), Lines {});
    controller.initAndPlayMovie(clip());
    plane.take();
    EXPECT_EQ(turnAfter(0)[3], "started");
}

// A stop while the asset loads keeps it from becoming the player's item; stopping twice is
// harmless.
TEST_F(StageVideoPlayer, AStopWhileTheAssetLoadsStartsNothing)
{
    controller.initAndPlayMovie(clip());
    controller.stop();
    controller.stop();
    plane.take();
    EXPECT_EQ(turnAfter(0), Lines {});
    EXPECT_FALSE(controller.hasPlayer());
    EXPECT_DOUBLE_EQ(controller.getTime(), 0);
}

} // namespace
