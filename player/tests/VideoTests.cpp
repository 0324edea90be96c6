// Video display objects on a stage played headless: a stream file ffmpeg made at build time (a
// Sorenson Spark and MP3 file of 2 s, 320 x 240 at 25 frames a second) plays through NetStream
// into two Video objects at once, one at its own size and one twice as large, and an MP4 file
// of H.264 and AAC into one; the rendered stage is checked against ffmpeg's RGB decoding of the
// picture last decoded. The same stream and the synthetic camera on a StageVideo's plane.

#include "api/display/DisplayNodes.h"
#include "bitmap/Canvas.h"
#include "media/capture/CameraDevices.h"
#include "media/capture/MicrophoneDevices.h"
#include "media/capture/SyntheticCamera.h"
#include "media/capture/SyntheticMicrophone.h"
#include "media/streams/DecodePath.h"
#include "movie/ScriptPlayer.h"
#include "movie/display/HeadlessMoviePlayer.h"
#include "movie/display/VideoNode.h"
#include "player/core/DevicePermissions.h"
#include "player/library/media/CameraObject.h"
#include "player/library/media/MicrophoneObject.h"
#include "player/library/net/NetStreamObject.h"
#include "player/library/net/NetStreamPlayback.h"
#include "player/library/video/CTStageVideoView.h"
#include "player/script/PlayerToplevel.h"
#include "player/tests/CameraPermission.h"
#include "player/tests/PlainDisplay.h"
#include "player/tests/RecordingPlayerTelemetry.h"
#include "player/tests/ScriptCallTest.h"
#include "player/tests/StreamPlaying.h"
#include "player/tests/TestScripts.h"
#include "player/tests/VideoPictureChecks.h"
#include "player/view/GLDisplayContext.h"
#include "tests/support/RootedValues.h"
#include "player/library/video/VideoContent.h"
#include "player/view/GLES2VideoSink.h"
#include "player/view/View.h"
#include "player/view/ViewHardwareSurfaces.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace player::testing {
namespace {

using api::display::ApiClass;
using pondrak::Atom;
using pondrak::nullObjectAtom;

// A 960 x 480 dark blue stage played headless, whose display list the script objects' nodes
// live in, and a stream on a connection without a server.
class VideoDisplay : public ScriptCallTest {
protected:
    void SetUp() override
    {
        ScriptCallTest::SetUp();
        player->setContentVersion(30);
        // A root movie gives the stream's play its security context.
        context.player = player;
        context.bytecode = core;
        rootMovie = std::make_unique<movie::ScriptPlayer>(&context);
        rootMovie->setRoot(true);
        rootMovie->setRequestUrl("app:/video.zkt");
        player->addTimeline(rootMovie.get());
        movie::HeadlessMoviePlayer::Options options;
        headless = std::make_unique<movie::HeadlessMoviePlayer>(options);
        std::string error;
        ASSERT_TRUE(headless->loadFile(std::string(GLIMT_MOVIE_DIR) + "/player_video_stage.zkt", &error)) << error;
        headless->playFrame();
        core->events().displayNodes().usePlayer(&headless->displayPlayer());
        keptAtoms = std::make_unique<pondrak::testing::RootedValues<Atom>>(core->gc());
        ASSERT_EQ(errorOf([&] {
            stage = keep(make(ApiClass::Stage, {}));
            connection = keep(make(ApiClass::NetConnection, {}));
            call(connection, "connect", { nullObjectAtom });
            stream = keep(make(ApiClass::NetStream, { connection }));
        }),
            0)
            << lastMessage;
    }
    void TearDown() override
    {
        keptAtoms.reset();
        core->events().displayNodes().usePlayer(nullptr);
        headless.reset();
        player->removeTimeline(rootMovie.get());
        ScriptCallTest::TearDown();
        rootMovie.reset();
    }
    // Kept across script entries, where the collector sees them: a stream that nothing plays,
    // a Video off the stage and a camera are held by nothing else.
    Atom keep(Atom object)
    {
        keptAtoms->push_back(object);
        return object;
    }
    Atom numberAtom(double value) { return core->doubleToAtom(value); }
    // A Video on the stage at (x, y), of the size given (none: the default).
    Atom placedVideo(std::initializer_list<Atom> size, double x, double y)
    {
        Atom video = keep(make(ApiClass::Video, size));
        call(stage, "addChild", { video });
        set(video, "x", numberAtom(x));
        set(video, "y", numberAtom(y));
        return video;
    }
    NetStreamPlayback& playback() { return *static_cast<NetStreamObject*>(api::display::objectOfAtom(stream))->playback(); }
    bool playUntilPicture(uint32_t pictures)
    {
        return playUntil([&] { return pictureShown(playback(), pictures); });
    }
    template <typename Done>
    bool playUntil(Done done)
    {
        return playStreamUntil(playback(), platform, *core, done);
    }
    // The Video and the StageVideo let their stream go, and the Video leaves the stage.
    void letDisplaysGo(Atom video, Atom stageVideo)
    {
        ASSERT_EQ(errorOf([&] {
            call(video, "attachNetStream", { nullObjectAtom });
            call(stageVideo, "attachNetStream", { nullObjectAtom });
            call(stage, "removeChild", { video });
        }),
            0)
            << lastMessage;
    }
    void render()
    {
        headless->invalidateAll();
        headless->render();
        rgba = headless->display().rgba();
    }
    // The render's pixels of the box (x, y, width, height), as 24-bit RGB rows.
    std::vector<uint8_t> renderedBox(int32_t x, int32_t y, int32_t width, int32_t height) const
    {
        std::vector<uint8_t> box(size_t(width) * size_t(height) * 3);
        uint8_t* to = box.data();
        for (int32_t row = y; row < y + height; ++row) {
            for (int32_t column = x; column < x + width; ++column, to += 3)
                std::memcpy(to, rgba.data() + (size_t(row) * size_t(headless->width()) + size_t(column)) * 4, 3);
        }
        return box;
    }

    movie::PlayerContext context {};
    std::unique_ptr<movie::ScriptPlayer> rootMovie;
    std::unique_ptr<movie::HeadlessMoviePlayer> headless;
    std::vector<uint8_t> rgba;
    std::unique_ptr<pondrak::testing::RootedValues<Atom>> keptAtoms;
    Atom stage { nullObjectAtom };
    Atom connection { nullObjectAtom };
    Atom stream { nullObjectAtom };
};

// A Video shows the stream's picture due stretched over its box, as ffmpeg decodes and converts
// it. A second Video attached takes the stream from the first: the first's picture is cleared
// and the second shows the picture on show at once, before the next step; the first forgets the
// stream (its size is its own again) and the second goes on with the pictures due. clear()
// empties the Video until the next picture; detached, the Video's picture is cleared at once
// and stays so while the stream plays on.
TEST_F(VideoDisplay, TheVideoAttachedLastShowsTheStreamAsFfmpegDecodesIt)
{
    Atom large { nullObjectAtom };
    Atom small { nullObjectAtom };
    const std::string url = "file://" + kStreamFile;
    ASSERT_EQ(errorOf([&] {
        large = placedVideo({ pondrak::AvmCore::intToAtom(640), pondrak::AvmCore::intToAtom(480) }, 0, 0);
        small = placedVideo({}, 640, 0);
        // Attached twice: it is told once per picture all the same.
        call(large, "attachNetStream", { stream });
        call(large, "attachNetStream", { stream });
        EXPECT_EQ(number(get(large, "videoWidth")), 0);
        call(stream, "play", { text(url.c_str()) });
    }),
        0)
        << lastMessage;
    EXPECT_EQ(playback().frameConsumers().size(), 1u);
    // Nothing decoded yet: the stage shows through.
    render();
    EXPECT_TRUE(allPixelsAre(renderedBox(0, 0, 960, 480), 0, 0, 0x80));
    for (uint32_t wanted : { 1u, 17u }) {
        ASSERT_TRUE(playUntilPicture(wanted)) << wanted;
        size_t shown = playback().shownPictureNumber();
        render();
        EXPECT_GT(psnr(renderedBox(0, 0, 640, 480), referencePicture(shown, 2)), 42.0) << "picture " << shown;
        EXPECT_TRUE(allPixelsAre(renderedBox(640, 0, 320, 480), 0, 0, 0x80));
    }

    size_t shown = playback().shownPictureNumber();
    ASSERT_EQ(errorOf([&] { call(small, "attachNetStream", { stream }); }), 0) << lastMessage;
    EXPECT_EQ(playback().frameConsumers().size(), 1u);
    render();
    EXPECT_TRUE(allPixelsAre(renderedBox(0, 0, 640, 480), 0, 0, 0x80));
    EXPECT_GT(psnr(renderedBox(640, 0, 320, 240), referencePicture(shown, 1)), 42.0) << "picture " << shown;
    ASSERT_EQ(errorOf([&] {
        EXPECT_EQ(number(get(large, "videoWidth")), 0);
        EXPECT_EQ(number(get(small, "videoWidth")), 320);
        EXPECT_EQ(number(get(small, "videoHeight")), 240);
        EXPECT_EQ(number(get(large, "width")), 640);
        EXPECT_EQ(number(get(large, "height")), 480);
    }),
        0)
        << lastMessage;
    ASSERT_TRUE(playUntilPicture(40));
    shown = playback().shownPictureNumber();
    render();
    EXPECT_GT(psnr(renderedBox(640, 0, 320, 240), referencePicture(shown, 1)), 42.0) << "picture " << shown;
    EXPECT_TRUE(allPixelsAre(renderedBox(0, 0, 640, 480), 0, 0, 0x80));

    // Cleared, the small one shows the next picture due again.
    ASSERT_EQ(errorOf([&] { call(small, "clear"); }), 0) << lastMessage;
    render();
    EXPECT_TRUE(allPixelsAre(renderedBox(640, 0, 320, 240), 0, 0, 0x80));
    ASSERT_TRUE(playUntilPicture(uint32_t(shown) + 3));
    render();
    EXPECT_GT(psnr(renderedBox(640, 0, 320, 240), referencePicture(playback().shownPictureNumber(), 1)), 42.0);

    // Detached, it is cleared at once and the stream plays on without it.
    ASSERT_EQ(errorOf([&] { call(small, "attachNetStream", { nullObjectAtom }); }), 0) << lastMessage;
    EXPECT_EQ(playback().frameConsumers().size(), 0u);
    render();
    EXPECT_TRUE(allPixelsAre(renderedBox(0, 0, 960, 480), 0, 0, 0x80));
    ASSERT_TRUE(playUntilPicture(uint32_t(playback().shownPictureNumber()) + 3));
    render();
    EXPECT_TRUE(allPixelsAre(renderedBox(0, 0, 960, 480), 0, 0, 0x80));
}

// A closed stream keeps its last picture on show for its Video; once that Video lets the stream
// go (detached, or attached elsewhere) the stream resets: the picture goes, and a Video attached
// afterwards shows nothing. Detaching a Video the stream no longer showed, and a close before
// any picture, reset nothing more.
TEST_F(VideoDisplay, DetachingTheVideoOfAClosedStreamResetsIt)
{
    const struct Case {
        const char* what;
        // How the Video lets the stream go: attachNetStream(null), or another stream attached.
        bool toNull;
    } cases[] = { { "detached", true }, { "another stream attached", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Atom video { nullObjectAtom };
        Atom later { nullObjectAtom };
        Atom other { nullObjectAtom };
        ASSERT_EQ(errorOf([&] {
            stream = keep(make(ApiClass::NetStream, { connection }));
            other = keep(make(ApiClass::NetStream, { connection }));
            video = placedVideo({}, 0, 0);
            later = placedVideo({}, 320, 0);
            call(video, "attachNetStream", { stream });
            call(stream, "play", { text(("file://" + kStreamFile).c_str()) });
        }),
            0)
            << lastMessage;
        ASSERT_TRUE(playUntilPicture(3));
        ASSERT_EQ(errorOf([&] { call(stream, "close"); }), 0) << lastMessage;
        EXPECT_TRUE(playback().engine().resetsOnDetach());
        ASSERT_NE(playback().shownPicture(), nullptr);
        render();
        EXPECT_FALSE(allPixelsAre(renderedBox(0, 0, 320, 240), 0, 0, 0x80));

        ASSERT_EQ(errorOf([&] { call(video, "attachNetStream", { c.toNull ? nullObjectAtom : other }); }), 0)
            << lastMessage;
        EXPECT_FALSE(playback().engine().resetsOnDetach());
        EXPECT_EQ(playback().shownPicture(), nullptr);
        ASSERT_EQ(errorOf([&] { call(later, "attachNetStream", { stream }); }), 0) << lastMessage;
        render();
        EXPECT_TRUE(allPixelsAre(renderedBox(0, 0, 640, 240), 0, 0, 0x80));
        ASSERT_EQ(errorOf([&] {
            call(later, "attachNetStream", { nullObjectAtom });
            call(video, "attachNetStream", { nullObjectAtom });
            call(stage, "removeChild", { video });
            call(stage, "removeChild", { later });
        }),
            0)
            << lastMessage;
    }

    // A close with nothing on show keeps nothing to reset.
    ASSERT_EQ(errorOf([&] {
        stream = keep(make(ApiClass::NetStream, { connection }));
        call(placedVideo({}, 0, 0), "attachNetStream", { stream });
        call(stream, "close");
    }),
        0)
        << lastMessage;
    EXPECT_FALSE(playback().engine().resetsOnDetach());
}

// An MP4 file of H.264 video (64 x 48, with B-frames) and AAC sound: the Video shows its
// pictures in presentation order, as ffmpeg decodes and converts them, to the last one, which
// the decoder gives up at the end of the sequence.
TEST_F(VideoDisplay, Mp4AvcPicturesShowAsFfmpegDecodesThem)
{
    const std::string file = std::string(GLIMT_STREAM_FIXTURES) + "/avc_aac_small.mp4";
    const std::string pictures = std::string(GLIMT_STREAM_FIXTURES) + "/avc_aac_small.rgb";
    const std::string url = "file://" + file;
    Atom video { nullObjectAtom };
    ASSERT_EQ(errorOf([&] {
        video = placedVideo({ pondrak::AvmCore::intToAtom(128), pondrak::AvmCore::intToAtom(96) }, 0, 0);
        call(video, "attachNetStream", { stream });
        call(stream, "play", { text(url.c_str()) });
    }),
        0)
        << lastMessage;
    size_t count = 0;
    {
        std::ifstream in(pictures, std::ios::binary | std::ios::ate);
        count = size_t(in.tellg()) / (64 * 48 * 3);
    }
    ASSERT_GE(count, 30u);
    for (uint32_t wanted : { 1u, 12u, uint32_t(count) }) {
        ASSERT_TRUE(playUntilPicture(wanted)) << wanted;
        size_t shown = playback().shownPictureNumber();
        render();
        EXPECT_GT(psnr(renderedBox(0, 0, 128, 96), referencePicture(shown, 2, pictures, 64, 48)), 40.0) << "picture " << shown;
    }
    EXPECT_EQ(playback().picturesDecoded(), count);
    ASSERT_EQ(errorOf([&] {
        EXPECT_EQ(number(get(video, "videoWidth")), 64);
        EXPECT_EQ(number(get(video, "videoHeight")), 48);
    }),
        0)
        << lastMessage;
}

// A Video hears how the pictures of the stream attached to it are rendered, once: when its first
// picture shows ("software" for Sorenson Spark), or at once for a stream already showing one
// ("accelerated" for H.264, which the hardware decoder slot decodes).
TEST_F(VideoDisplay, AVideoHearsTheRenderStateOfItsStreamOnce)
{
    PlayerTestScripts scripts;
    scripts.load(core);
    auto renderStates = [&](const char* status) {
        size_t count = 0;
        for (const std::string& line : platform.traceLines)
            count += line == std::string("renderState ") + status;
        return count;
    };
    RecordingPlayerTelemetry telemetry;
    player->setTelemetry(&telemetry);
    Atom spark { nullObjectAtom };
    ASSERT_EQ(errorOf([&] { spark = placedVideo({}, 0, 0); }), 0) << lastMessage;
    scripts.listen(core, api::display::objectOfAtom(spark), "renderState", "onPermissionStatus");
    ASSERT_EQ(errorOf([&] {
        call(spark, "attachNetStream", { stream });
        call(stream, "play", { text(("file://" + kStreamFile).c_str()) });
    }),
        0)
        << lastMessage;
    EXPECT_EQ(renderStates("software"), 0u);
    ASSERT_TRUE(playUntilPicture(1));
    EXPECT_EQ(renderStates("software"), 1u);
    ASSERT_TRUE(playUntilPicture(5));
    EXPECT_EQ(renderStates("software"), 1u);

    const std::string avc = "file://" + std::string(GLIMT_STREAM_FIXTURES) + "/avc_aac_small.mp4";
    ASSERT_EQ(errorOf([&] { call(stream, "play", { text(avc.c_str()) }); }), 0) << lastMessage;
    // The count of pictures shown goes on across plays: three of the new file.
    uint32_t shownBefore = playback().picturesShown();
    ASSERT_TRUE(playUntil([&] { return playback().picturesShown() >= shownBefore + 3; })) << playback().picturesShown() - shownBefore;
    Atom second { nullObjectAtom };
    ASSERT_EQ(errorOf([&] { second = placedVideo({}, 320, 0); }), 0) << lastMessage;
    scripts.listen(core, api::display::objectOfAtom(second), "renderState", "onPermissionStatus");
    ASSERT_EQ(errorOf([&] { call(second, "attachNetStream", { stream }); }), 0) << lastMessage;
    EXPECT_EQ(renderStates("accelerated"), 1u);
    EXPECT_EQ(renderStates("software"), 1u);
    // The profiler heard each report.
    std::vector<std::string> reported;
    for (const std::string& line : telemetry.lines) {
        if (line.rfind("bool .rend.video", 0) == 0)
            reported.push_back(line);
    }
    EXPECT_EQ(reported, (std::vector<std::string> { "bool .rend.video.hwrender false", "bool .rend.video.hwrender true" }));
    player->setTelemetry(nullptr);
}

// The render state names the decoder that makes the pictures only to a movie of the vendor's
// domain: its description rides on the event (for content newer than version 12) and goes to an
// active profiler as ".rend.video.codec" beside ".rend.video.hwrender", which is written even
// when the decoder has no description (screen video) or the movie may not hear it.
TEST_F(VideoDisplay, ARenderStateNamesItsDecoderToAVendorMovie)
{
    const std::string fixtures = std::string(GLIMT_STREAM_FIXTURES);
    const struct Case {
        const char* what;
        bool vendor;
        int32_t contentVersion;
        std::string file;
        const char* heard;
        std::vector<std::string> profiled;
    } cases[] = {
        { "spark, another domain", false, 30, kStreamFile, "renderState v software null",
            { "bool .rend.video.hwrender false" } },
        { "spark, the vendor's domain", true, 30, kStreamFile, "renderState v software Software,Sorenson,Sorenson,,",
            { "text .rend.video.codec Software,Sorenson,Sorenson,,", "bool .rend.video.hwrender false" } },
        { "spark, content of version 12", true, 12, kStreamFile, "renderState v software null",
            { "text .rend.video.codec Software,Sorenson,Sorenson,,", "bool .rend.video.hwrender false" } },
        { "avc, the vendor's domain", true, 30, fixtures + "/avc_aac_small.mp4",
            "renderState v accelerated Platform,H.264,libavcodec,,",
            { "text .rend.video.codec Platform,H.264,libavcodec,,", "bool .rend.video.hwrender true" } },
        { "screen video, the vendor's domain", true, 30, fixtures + "/screen_v1.qbz", "renderState v software null",
            { "bool .rend.video.hwrender false" } },
    };
    PlayerTestScripts scripts;
    scripts.load(core);
    RecordingPlayerTelemetry telemetry;
    player->setTelemetry(&telemetry);
    player->setVendorDomain("example.com");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player->setContentVersion(c.contentVersion);
        player->setMovieUrl(c.vendor ? "https://www.example.com/lab.zkt" : "https://www.example.net/lab.zkt");
        platform.traceLines.clear();
        telemetry.lines.clear();
        // A stream of its own, which no picture of the case before shows.
        Atom video { nullObjectAtom };
        ASSERT_EQ(errorOf([&] {
            stream = keep(make(ApiClass::NetStream, { connection }));
            video = placedVideo({}, 0, 0);
            set(video, "name", text("v"));
        }),
            0)
            << lastMessage;
        scripts.listen(core, api::display::objectOfAtom(video), "renderState", "onVideoRenderState");
        ASSERT_EQ(errorOf([&] {
            call(video, "attachNetStream", { stream });
            call(stream, "play", { text(("file://" + c.file).c_str()) });
        }),
            0)
            << lastMessage;
        ASSERT_TRUE(playUntilPicture(2));
        EXPECT_EQ(platform.traceLines, std::vector<std::string> { c.heard });
        std::vector<std::string> profiled;
        for (const std::string& line : telemetry.lines) {
            if (line.find(".rend.video") != std::string::npos)
                profiled.push_back(line);
        }
        EXPECT_EQ(profiled, c.profiled);
        ASSERT_EQ(errorOf([&] { call(stream, "close"); }), 0) << lastMessage;
    }
    player->setTelemetry(nullptr);
}

// A StageVideo hears the render state of the stream attached to it once its first picture shows:
// "software" (the view draws its plane) and the picture's colour space (Sorenson Spark's BT.601).
TEST_F(VideoDisplay, AStageVideoHearsTheRenderStateOfItsStream)
{
    PlayerTestScripts scripts;
    scripts.load(core);
    View view(*player, nullptr);
    player->addView(&view);
    Atom stageVideo { nullObjectAtom };
    ASSERT_EQ(errorOf([&] { stageVideo = keep(get(get(stage, "stageVideos"), "0")); }), 0) << lastMessage;
    scripts.listen(core, api::display::objectOfAtom(stageVideo), "renderState", "onStageVideoRenderState");
    ASSERT_EQ(errorOf([&] {
        call(stageVideo, "attachNetStream", { stream });
        call(stream, "play", { text(("file://" + kStreamFile).c_str()) });
    }),
        0)
        << lastMessage;
    EXPECT_TRUE(platform.traceLines.empty());
    ASSERT_TRUE(playUntilPicture(3));
    EXPECT_EQ(platform.traceLines, std::vector<std::string> { "renderState software BT.601" });
    player->removeView(&view);
}

// A 3D video texture as the stream sees it: the pictures it takes and what the stream tells it.
struct StreamTextureProbe final : media::DecodedFrameConsumer, media::VideoTextureSink {
    void pictureShown(const glimt::video::VideoCodecHandle&) override { ++pictures; }
    void renderStateChanged(media::VideoRenderState, uint32_t) override { ++renderStates; }
    void frameReady() override { ++framesReady; }
    void detachSurface() override { }
    void setReadable(bool flag) override { readable = flag; }
    void displaced() override { ++displacements; }
    int pictures { 0 };
    int renderStates { 0 };
    int framesReady { 0 };
    int displacements { 0 };
    bool readable { false };
};

// A display that lets the stream go before its first picture shows hears no render state of
// it: a Video detached, or displaced by another Video (which hears it alone) or by a 3D video
// texture, and a StageVideo detached.
TEST_F(VideoDisplay, ADisplayThatLetTheStreamGoHearsNoRenderStateOfIt)
{
    PlayerTestScripts scripts;
    scripts.load(core);
    View view(*player, nullptr);
    player->addView(&view);
    enum class LetGo { Detached, AnotherVideo, Texture, StageVideoDetached };
    const struct Case {
        const char* what;
        LetGo how;
        size_t heard;
    } cases[] = {
        { "a Video detached", LetGo::Detached, 0 },
        { "another Video attached", LetGo::AnotherVideo, 1 },
        { "a texture attached", LetGo::Texture, 0 },
        { "a StageVideo detached", LetGo::StageVideoDetached, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform.traceLines.clear();
        Atom video { nullObjectAtom };
        Atom other { nullObjectAtom };
        Atom stageVideo { nullObjectAtom };
        auto texture = std::make_shared<StreamTextureProbe>();
        ASSERT_EQ(errorOf([&] {
            stream = keep(make(ApiClass::NetStream, { connection }));
            video = placedVideo({}, 0, 0);
            other = placedVideo({}, 320, 0);
            stageVideo = keep(get(get(stage, "stageVideos"), "0"));
        }),
            0)
            << lastMessage;
        scripts.listen(core, api::display::objectOfAtom(video), "renderState", "onPermissionStatus");
        scripts.listen(core, api::display::objectOfAtom(other), "renderState", "onPermissionStatus");
        scripts.listen(core, api::display::objectOfAtom(stageVideo), "renderState", "onStageVideoRenderState");
        ASSERT_EQ(errorOf([&] {
            bool onStageVideo = c.how == LetGo::StageVideoDetached;
            Atom first = onStageVideo ? stageVideo : video;
            call(first, "attachNetStream", { stream });
            call(stream, "play", { text(("file://" + kStreamFile).c_str()) });
            if (c.how == LetGo::Detached || onStageVideo)
                call(first, "attachNetStream", { nullObjectAtom });
            if (c.how == LetGo::AnotherVideo)
                call(other, "attachNetStream", { stream });
        }),
            0)
            << lastMessage;
        if (c.how == LetGo::Texture)
            playback().showOnVideoTexture(texture, texture);
        ASSERT_EQ(playback().shownPicture(), nullptr);
        ASSERT_TRUE(playUntilPicture(3));
        size_t heard = std::count_if(platform.traceLines.begin(), platform.traceLines.end(),
            [](const std::string& line) { return line.rfind("renderState", 0) == 0; });
        EXPECT_EQ(heard, c.heard);
        ASSERT_EQ(errorOf([&] {
            call(other, "attachNetStream", { nullObjectAtom });
            call(stage, "removeChild", { other });
        }),
            0)
            << lastMessage;
        letDisplaysGo(video, stageVideo);
        ASSERT_EQ(errorOf([&] { call(stream, "close"); }), 0) << lastMessage;
        texture.reset();
        core->serviceNetStreams();
    }
    player->removeView(&view);
}

// Of two StageVideos the one attached last shows the stream: the first is displaced, its plane
// going and its size 0, and hears no render state; the second shows the picture on show at
// once and hears the render state. Attached again, the first takes the stream back.
TEST_F(VideoDisplay, AStageVideoAttachedLaterTakesTheStreamFromAnother)
{
    PlayerTestScripts scripts;
    scripts.load(core);
    View view(*player, nullptr);
    // Two hardware planes, each refusing its StageVideo, which is then drawn in software.
    view.setViewClient(std::make_unique<PlainDisplayClient>(960, 480, 2));
    player->addView(&view);
    view.updateDisplay(false);
    Atom first { nullObjectAtom };
    Atom second { nullObjectAtom };
    ASSERT_EQ(errorOf([&] {
        Atom list = get(stage, "stageVideos");
        ASSERT_EQ(number(get(list, "length")), 2);
        first = keep(get(list, "0"));
        second = keep(get(list, "1"));
    }),
        0)
        << lastMessage;
    scripts.listen(core, api::display::objectOfAtom(first), "renderState", "onStageVideoRenderState");
    scripts.listen(core, api::display::objectOfAtom(second), "renderState", "onStageVideoRenderState");
    auto widthOf = [&](Atom stageVideo) {
        double width = -1;
        EXPECT_EQ(errorOf([&] { width = number(get(stageVideo, "videoWidth")); }), 0) << lastMessage;
        return width;
    };
    auto attach = [&](Atom stageVideo) {
        ASSERT_EQ(errorOf([&] { call(stageVideo, "attachNetStream", { stream }); }), 0) << lastMessage;
    };
    attach(first);
    ASSERT_EQ(errorOf([&] { call(stream, "play", { text(("file://" + kStreamFile).c_str()) }); }), 0) << lastMessage;
    ASSERT_TRUE(playUntilPicture(3));
    EXPECT_EQ(widthOf(first), 320);
    const std::vector<std::string> heard { "renderState software BT.601" };
    EXPECT_EQ(platform.traceLines, heard);

    platform.traceLines.clear();
    attach(second);
    EXPECT_EQ(playback().frameConsumers().size(), 1u);
    EXPECT_EQ(widthOf(second), 320);
    EXPECT_EQ(widthOf(first), 0);
    EXPECT_FALSE(view.stageVideoAt(0)->hasPlane);
    EXPECT_TRUE(view.stageVideoAt(1)->hasPlane);
    EXPECT_EQ(platform.traceLines, heard);
    uint32_t until = playback().picturesShown() + 3;
    ASSERT_TRUE(playUntil([&] { return playback().picturesShown() >= until; }));
    EXPECT_EQ(widthOf(first), 0);
    EXPECT_EQ(platform.traceLines, heard);

    attach(first);
    EXPECT_EQ(playback().frameConsumers().size(), 1u);
    EXPECT_EQ(widthOf(first), 320);
    EXPECT_EQ(widthOf(second), 0);
    EXPECT_FALSE(view.stageVideoAt(1)->hasPlane);
    player->removeView(&view);
}

// A stream on a StageVideo and a 3D video texture: the one attached last shows it and the other
// is displaced, forgetting the stream. A texture attached after the StageVideo puts the frame
// sink in texture mode and hears the render state and each frame ready, while the StageVideo's
// plane goes and it hears no render state; attaching the stream to the StageVideo again (its
// source still recorded) takes the stream back, the texture told it is displaced and shown no
// further picture. A texture that goes away leaves nothing on the stage video path.
TEST_F(VideoDisplay, OfAStageVideoAndATextureTheOneAttachedLastShowsTheStream)
{
    auto intAtom = [](int32_t value) { return pondrak::AvmCore::intToAtom(value); };
    PlayerTestScripts scripts;
    scripts.load(core);
    View view(*player, nullptr);
    player->addView(&view);
    Atom stageVideo { nullObjectAtom };
    ASSERT_EQ(errorOf([&] {
        stageVideo = keep(get(get(stage, "stageVideos"), "0"));
        set(stageVideo, "viewPort", make(ApiClass::Rectangle, { intAtom(0), intAtom(0), intAtom(320), intAtom(240) }));
    }),
        0)
        << lastMessage;
    scripts.listen(core, api::display::objectOfAtom(stageVideo), "renderState", "onStageVideoRenderState");
    auto attachStageVideo = [&] {
        ASSERT_EQ(errorOf([&] { call(stageVideo, "attachNetStream", { stream }); }), 0) << lastMessage;
    };
    auto stageVideoWidth = [&] {
        double width = -1;
        EXPECT_EQ(errorOf([&] { width = number(get(stageVideo, "videoWidth")); }), 0) << lastMessage;
        return width;
    };
    // The picture the view shows on the StageVideo's plane, after the frame's attachment.
    auto planeShows = [&] {
        view.updateStageVideo();
        foundation::SRECT where = foundation::SRECT::empty();
        return view.frontVideoFrame(where) != nullptr;
    };
    const StageVideoEntry& entry = *view.stageVideoAt(0);
    auto texture = std::make_shared<StreamTextureProbe>();
    auto attachTexture = [&] { playback().showOnVideoTexture(texture, texture); };
    const media::FrameSink& sink = playback().engine().frameSink();
    auto playForPictures = [&](uint32_t count) {
        uint32_t until = playback().picturesShown() + count;
        return playUntil([&] { return playback().picturesShown() >= until; });
    };
    const std::vector<std::string> heard { "renderState software BT.601" };

    // The texture attached last, before the play.
    attachStageVideo();
    EXPECT_TRUE(entry.hasPlane);
    attachTexture();
    EXPECT_TRUE(sink.isTextureMode());
    EXPECT_FALSE(sink.renderToStageVideo());
    EXPECT_FALSE(entry.hasPlane);
    EXPECT_EQ(entry.source, nullptr);
    ASSERT_EQ(errorOf([&] { call(stream, "play", { text(("file://" + kStreamFile).c_str()) }); }), 0) << lastMessage;
    ASSERT_TRUE(playForPictures(3));
    EXPECT_TRUE(texture->readable);
    EXPECT_EQ(texture->renderStates, 1);
    EXPECT_EQ(texture->framesReady, texture->pictures);
    EXPECT_GE(texture->pictures, 3);
    EXPECT_TRUE(platform.traceLines.empty());
    EXPECT_EQ(stageVideoWidth(), 0);
    EXPECT_FALSE(planeShows());

    // The StageVideo attached again, last: it shows the picture on show at once.
    attachStageVideo();
    EXPECT_FALSE(sink.isTextureMode());
    EXPECT_TRUE(sink.renderToStageVideo());
    EXPECT_TRUE(entry.hasPlane);
    EXPECT_FALSE(texture->readable);
    EXPECT_EQ(texture->displacements, 1);
    EXPECT_EQ(stageVideoWidth(), 320);
    int pictures = texture->pictures, ready = texture->framesReady;
    ASSERT_TRUE(playForPictures(3));
    EXPECT_EQ(texture->pictures, pictures);
    EXPECT_EQ(texture->framesReady, ready);
    EXPECT_EQ(platform.traceLines, heard);
    EXPECT_TRUE(planeShows());

    // The texture attached again, last: the StageVideo's picture goes.
    attachTexture();
    EXPECT_TRUE(sink.isTextureMode());
    EXPECT_FALSE(entry.hasPlane);
    EXPECT_EQ(stageVideoWidth(), 0);
    EXPECT_FALSE(planeShows());
    ASSERT_TRUE(playForPictures(3));
    EXPECT_TRUE(texture->readable);
    EXPECT_EQ(texture->renderStates, 2);
    EXPECT_EQ(texture->framesReady - ready, texture->pictures - pictures);
    EXPECT_GT(texture->pictures, pictures);
    EXPECT_EQ(platform.traceLines, heard);

    texture.reset();
    core->serviceNetStreams();
    EXPECT_FALSE(sink.isTextureMode());
    EXPECT_FALSE(sink.renderToStageVideo());
    player->removeView(&view);
}

// A Video attached to a stream shown on a StageVideo or a 3D video texture takes the stream
// from it: that display forgets the stream (the StageVideo's plane goes, the texture is told it
// is displaced) and the frame sink leaves its path, while the Video shows the picture on show at
// once. A close with only a StageVideo or a texture on the stream resets it there and then: the
// last picture goes and nothing waits for a display to leave.
TEST_F(VideoDisplay, OnlyAVideoKeepsTheStreamAndItsLastPicture)
{
    View view(*player, nullptr);
    player->addView(&view);
    const struct Case {
        const char* what;
        bool texture;
        bool videoAfter;
    } cases[] = {
        { "a Video after a StageVideo", false, true },
        { "a Video after a texture", true, true },
        { "a StageVideo closed", false, false },
        { "a texture closed", true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Atom stageVideo { nullObjectAtom };
        Atom video { nullObjectAtom };
        auto texture = std::make_shared<StreamTextureProbe>();
        ASSERT_EQ(errorOf([&] {
            stream = keep(make(ApiClass::NetStream, { connection }));
            stageVideo = keep(get(get(stage, "stageVideos"), "0"));
            if (!c.texture)
                call(stageVideo, "attachNetStream", { stream });
            video = placedVideo({}, 0, 0);
        }),
            0)
            << lastMessage;
        if (c.texture)
            playback().showOnVideoTexture(texture, texture);
        ASSERT_EQ(errorOf([&] { call(stream, "play", { text(("file://" + kStreamFile).c_str()) }); }), 0) << lastMessage;
        ASSERT_TRUE(playUntilPicture(3));
        const media::FrameSink& sink = playback().engine().frameSink();
        const StageVideoEntry& entry = *view.stageVideoAt(0);
        if (c.videoAfter) {
            ASSERT_EQ(errorOf([&] { call(video, "attachNetStream", { stream }); }), 0) << lastMessage;
            EXPECT_EQ(playback().frameConsumers().size(), 1u);
            EXPECT_FALSE(sink.isTextureMode());
            EXPECT_FALSE(sink.renderToStageVideo());
            EXPECT_FALSE(entry.hasPlane);
            EXPECT_EQ(texture->displacements, c.texture ? 1 : 0);
            EXPECT_FALSE(texture->readable);
            render();
            EXPECT_FALSE(allPixelsAre(renderedBox(0, 0, 320, 240), 0, 0, 0x80));
            int pictures = texture->pictures;
            uint32_t until = playback().picturesShown() + 3;
            ASSERT_TRUE(playUntil([&] { return playback().picturesShown() >= until; }));
            EXPECT_EQ(texture->pictures, pictures);
        } else {
            ASSERT_NE(playback().shownPicture(), nullptr);
            ASSERT_EQ(errorOf([&] { call(stream, "close"); }), 0) << lastMessage;
            EXPECT_EQ(playback().shownPicture(), nullptr);
            EXPECT_FALSE(playback().engine().resetsOnDetach());
            view.updateStageVideo();
            foundation::SRECT where = foundation::SRECT::empty();
            EXPECT_EQ(view.frontVideoFrame(where), nullptr);
            // A Video attached afterwards has nothing to show.
            ASSERT_EQ(errorOf([&] { call(video, "attachNetStream", { stream }); }), 0) << lastMessage;
            render();
            EXPECT_TRUE(allPixelsAre(renderedBox(0, 0, 320, 240), 0, 0, 0x80));
        }
        letDisplaysGo(video, stageVideo);
        texture.reset();
        core->serviceNetStreams();
    }
    player->removeView(&view);
}

// A 3D video texture attached to a stream a Video shows takes the stream from it, as a Video
// attached last does: the Video's picture is cleared at once and it forgets the stream (its
// videoWidth is 0 and it shows no further picture), a StageVideo on the stream lets it go too,
// and the frame sink draws for the texture alone, which takes every picture from then on. The
// Video attached again takes the stream back from the texture.
TEST_F(VideoDisplay, ATextureAttachedLastTakesTheStreamFromTheVideo)
{
    View view(*player, nullptr);
    player->addView(&view);
    const struct Case {
        const char* what;
        bool stageVideoToo;
    } cases[] = { { "a Video", false }, { "a Video and a StageVideo", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Atom stageVideo { nullObjectAtom };
        Atom video { nullObjectAtom };
        auto texture = std::make_shared<StreamTextureProbe>();
        ASSERT_EQ(errorOf([&] {
            stream = keep(make(ApiClass::NetStream, { connection }));
            stageVideo = keep(get(get(stage, "stageVideos"), "0"));
            video = placedVideo({}, 0, 0);
            call(video, "attachNetStream", { stream });
            if (c.stageVideoToo)
                call(stageVideo, "attachNetStream", { stream });
            call(stream, "play", { text(("file://" + kStreamFile).c_str()) });
        }),
            0)
            << lastMessage;
        ASSERT_TRUE(playUntilPicture(3));
        const media::FrameSink& sink = playback().engine().frameSink();
        const StageVideoEntry& entry = *view.stageVideoAt(0);
        EXPECT_EQ(entry.hasPlane, c.stageVideoToo);
        render();
        ASSERT_FALSE(allPixelsAre(renderedBox(0, 0, 320, 240), 0, 0, 0x80));

        playback().showOnVideoTexture(texture, texture);
        EXPECT_EQ(playback().frameConsumers().size(), 1u);
        EXPECT_TRUE(sink.isTextureMode());
        EXPECT_FALSE(sink.renderToStageVideo());
        EXPECT_FALSE(entry.hasPlane);
        render();
        EXPECT_TRUE(allPixelsAre(renderedBox(0, 0, 320, 240), 0, 0, 0x80));
        ASSERT_EQ(errorOf([&] { EXPECT_EQ(number(get(video, "videoWidth")), 0); }), 0) << lastMessage;
        int pictures = texture->pictures;
        uint32_t until = playback().picturesShown() + 3;
        ASSERT_TRUE(playUntil([&] { return playback().picturesShown() >= until; }));
        EXPECT_GT(texture->pictures, pictures);
        EXPECT_TRUE(texture->readable);
        render();
        EXPECT_TRUE(allPixelsAre(renderedBox(0, 0, 320, 240), 0, 0, 0x80));

        // Attached again, the Video takes the stream back: the texture is displaced.
        ASSERT_EQ(errorOf([&] { call(video, "attachNetStream", { stream }); }), 0) << lastMessage;
        EXPECT_EQ(texture->displacements, 1);
        EXPECT_FALSE(sink.isTextureMode());
        EXPECT_EQ(playback().frameConsumers().size(), 1u);
        render();
        EXPECT_FALSE(allPixelsAre(renderedBox(0, 0, 320, 240), 0, 0, 0x80));
        letDisplaysGo(video, stageVideo);
        ASSERT_EQ(errorOf([&] { call(stream, "close"); }), 0) << lastMessage;
        texture.reset();
        core->serviceNetStreams();
    }
    player->removeView(&view);
}

// A screen video stream file (100 x 70, version 1): the Video shows each picture's 32-bit pixels
// as ffmpeg decodes them.
TEST_F(VideoDisplay, ScreenVideoPicturesShowAsFfmpegDecodesThem)
{
    const std::string file = std::string(GLIMT_STREAM_FIXTURES) + "/screen_v1.qbz";
    std::vector<uint8_t> pictures;
    {
        std::ifstream in(std::string(GLIMT_STREAM_FIXTURES) + "/screen_v1.bgr", std::ios::binary);
        pictures.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t pictureBytes = 100 * 70 * 3;
    ASSERT_GE(pictures.size(), 15 * pictureBytes);
    const std::string url = "file://" + file;
    ASSERT_EQ(errorOf([&] {
        Atom video = placedVideo({ pondrak::AvmCore::intToAtom(100), pondrak::AvmCore::intToAtom(70) }, 0, 0);
        call(video, "attachNetStream", { stream });
        call(stream, "play", { text(url.c_str()) });
    }),
        0)
        << lastMessage;
    for (uint32_t wanted : { 1u, 8u, 15u }) {
        ASSERT_TRUE(playUntilPicture(wanted)) << wanted;
        size_t shown = playback().shownPictureNumber();
        render();
        std::vector<uint8_t> reference(pictures.begin() + ptrdiff_t(shown * pictureBytes),
            pictures.begin() + ptrdiff_t((shown + 1) * pictureBytes));
        for (size_t i = 0; i < reference.size(); i += 3)
            std::swap(reference[i], reference[i + 2]);
        EXPECT_GT(psnr(renderedBox(0, 0, 100, 70), reference), 60.0) << "picture " << shown;
    }
}

// The 24-bit RGB rows of a 32-bit bitmap (bytes B, G, R, A in memory).
std::vector<uint8_t> bitmapRgb(glimt::bitmap::SBitmapCore& bitmap)
{
    std::vector<uint8_t> rgb;
    const uint8_t* bits = bitmap.getBits();
    for (int32_t row = 0; row < bitmap.getHeight(); ++row) {
        const uint8_t* pixel = bits + size_t(row) * size_t(bitmap.rowBytes());
        for (int32_t column = 0; column < bitmap.getWidth(); ++column, pixel += 4)
            rgb.insert(rgb.end(), { pixel[2], pixel[1], pixel[0] });
    }
    return rgb;
}

// The stage's one StageVideo (a view without hardware planes draws it in software) shows the
// stream's pictures as ffmpeg decodes and converts them, then the camera's frames once the
// camera is attached with its permission (refused without it, the stream staying); null
// detaches and the plane goes at the next frame.
TEST_F(VideoDisplay, AStageVideoShowsTheStreamThenTheCameraOnItsPlane)
{
    media::CameraDevices& devices = media::CameraDevices::instance();
    devices.clear();
    devices.scan(true);
    auto* synthetic = static_cast<media::SyntheticCamera*>(devices.find("0")->platform());
    CameraPermission permission;
    DevicePermissions::install(&permission);
    View view(*player, nullptr);
    player->addView(&view);
    Atom stageVideo { nullObjectAtom };
    Atom camera { nullObjectAtom };
    const std::string url = "file://" + kStreamFile;
    auto intAtom = [](int32_t value) { return pondrak::AvmCore::intToAtom(value); };
    ASSERT_EQ(errorOf([&] {
        Atom list = get(stage, "stageVideos");
        ASSERT_EQ(number(get(list, "length")), 1);
        stageVideo = keep(get(list, "0"));
        set(stageVideo, "viewPort", make(ApiClass::Rectangle, { intAtom(10), intAtom(20), intAtom(320), intAtom(240) }));
        // Attached twice: it is told once per picture all the same.
        call(stageVideo, "attachNetStream", { stream });
        call(stageVideo, "attachNetStream", { stream });
        EXPECT_EQ(number(get(stageVideo, "videoWidth")), 0);
        camera = keep(callStatic(ApiClass::Camera, "getCamera"));
        call(camera, "setMode", { intAtom(320), intAtom(240), numberAtom(30) });
        call(stream, "play", { text(url.c_str()) });
    }),
        0)
        << lastMessage;
    EXPECT_EQ(playback().frameConsumers().size(), 1u);
    view.updateStageVideo();
    foundation::SRECT where = foundation::SRECT::empty();
    EXPECT_EQ(view.frontVideoFrame(where), nullptr) << "no picture yet";

    for (uint32_t wanted : { 1u, 17u, 40u }) {
        ASSERT_TRUE(playUntilPicture(wanted)) << wanted;
        size_t shown = playback().shownPictureNumber();
        view.updateStageVideo();
        glimt::bitmap::SBitmapCore* frame = view.frontVideoFrame(where);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(where.xmin, 10);
        EXPECT_EQ(where.xmax, 330);
        EXPECT_EQ(where.ymin, 20);
        EXPECT_EQ(where.ymax, 260);
        EXPECT_GT(psnr(bitmapRgb(*frame), referencePicture(shown, 1)), 42.0) << "picture " << shown;
    }
    ASSERT_EQ(errorOf([&] {
        EXPECT_EQ(number(get(stageVideo, "videoWidth")), 320);
        EXPECT_EQ(number(get(stageVideo, "videoHeight")), 240);
    }),
        0)
        << lastMessage;

    EXPECT_EQ(errorOf([&] { call(stageVideo, "attachCamera", { camera }); }), 3800) << lastMessage;
    EXPECT_EQ(playback().frameConsumers().size(), 1u);
    permission.answer = "granted";
    ASSERT_EQ(errorOf([&] { call(stageVideo, "attachCamera", { camera }); }), 0) << lastMessage;
    EXPECT_EQ(playback().frameConsumers().size(), 0u);
    media::CoreCamera& core320 = *devices.find("0");
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until && !core320.frontStamp()) {
        core->serviceCameras();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    core->serviceCameras();
    ASSERT_TRUE(core320.isCapturing());
    view.updateStageVideo();
    glimt::bitmap::SBitmapCore* frame = view.frontVideoFrame(where);
    ASSERT_NE(frame, nullptr);
    std::vector<uint8_t> shown = bitmapRgb(*frame);
    ASSERT_EQ(shown.size(), size_t(320 * 240 * 3));
    EXPECT_TRUE(showsAPatternFrame(shown, *synthetic));

    // Null detaches: capture stops, and the plane is gone from the next frame.
    ASSERT_EQ(errorOf([&] { call(stageVideo, "attachCamera", { nullObjectAtom }); }), 0) << lastMessage;
    core->serviceCameras();
    EXPECT_FALSE(core320.isCapturing());
    view.updateStageVideo();
    EXPECT_EQ(view.frontVideoFrame(where), nullptr);
    ASSERT_EQ(errorOf([&] { EXPECT_EQ(number(get(stageVideo, "videoWidth")), 0); }), 0) << lastMessage;
    player->removeView(&view);
    DevicePermissions::install(nullptr);
    devices.clear();
}

// An MP4 file on a StageVideo plays through the system player (an application URL of no file is
// not found, and starts nothing): the stream hears the start with
// the StageVideo's render state "accelerated", a full buffer and the movie's size and duration;
// the plane shows the pictures due as ffmpeg decodes them; a seek past the end is refused with
// "NetStream.Seek.InvalidTime", one before it is made; the end stops the stream. Closed, the
// stream plays its files through its own decoders again.
TEST_F(VideoDisplay, AnMp4OnAStageVideoPlaysThroughTheSystemPlayer)
{
    PlayerTestScripts scripts;
    scripts.load(core);
    View view(*player, nullptr);
    player->addView(&view);
    const std::string url = "file://" + std::string(GLIMT_STREAM_FIXTURES) + "/avc_aac_small.mp4";
    const std::string pictures = std::string(GLIMT_STREAM_FIXTURES) + "/avc_aac_small.rgb";
    auto intAtom = [](int32_t value) { return pondrak::AvmCore::intToAtom(value); };
    Atom stageVideo { nullObjectAtom };
    ASSERT_EQ(errorOf([&] {
        stageVideo = keep(get(get(stage, "stageVideos"), "0"));
        set(stageVideo, "viewPort", make(ApiClass::Rectangle, { intAtom(0), intAtom(0), intAtom(64), intAtom(48) }));
        Atom none[] = { nullObjectAtom };
        Atom client = keep(core->toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, none));
        set(client, "onMetaData", scripts.function(core, "onMetaDataCall")->toAtom());
        set(stream, "client", client);
        call(stageVideo, "attachNetStream", { stream });
    }),
        0)
        << lastMessage;
    scripts.listen(core, api::display::objectOfAtom(stageVideo), "renderState", "onStageVideoRenderState");
    scripts.listen(core, api::display::objectOfAtom(stream), "netStatus", "onNetStatus");
    // The lines traced since the last call, each to its first two words; onMetaData's to its
    // width and height (the duration is the container's, its sound's included).
    auto heard = [&] {
        std::vector<std::string> lines;
        for (const std::string& line : platform.traceLines) {
            if (line.rfind("onMetaData ", 0) == 0)
                lines.push_back("onMetaData" + line.substr(line.find(' ', line.find(' ') + 1)));
            else
                lines.push_back(line.substr(0, line.find(' ', line.find(' ') + 1)));
        }
        platform.traceLines.clear();
        return lines;
    };
    auto turn = [&](int32_t ms) {
        platform.setTime(platform.time() + ms);
        core->serviceNetStreams();
    };
    auto planePicture = [&] {
        view.updateStageVideo();
        foundation::SRECT where = foundation::SRECT::empty();
        glimt::bitmap::SBitmapCore* frame = view.frontVideoFrame(where);
        return frame ? bitmapRgb(*frame) : std::vector<uint8_t> {};
    };

    // An application URL (leading spaces, the scheme in capitals) whose file is missing is not
    // found, and starts nothing: stopping the plane then sends nothing either.
    ASSERT_TRUE(playback().startNativePlayback("  APP:/missing.mp4"));
    EXPECT_EQ(heard(), std::vector<std::string> { "NetStream.Play.StreamNotFound error" });
    EXPECT_FALSE(playback().nativePlayer()->isPlaying());
    playback().stopNativePlayback();
    turn(40);
    EXPECT_EQ(heard(), std::vector<std::string> {});

    ASSERT_EQ(errorOf([&] { call(stream, "play", { text(url.c_str()) }); }), 0) << lastMessage;
    ASSERT_NE(playback().nativePlayer(), nullptr);
    EXPECT_EQ(heard(), std::vector<std::string> {}) << "the movie loads first";
    turn(0);
    EXPECT_EQ(heard(), (std::vector<std::string> { "renderState accelerated", "NetStream.Play.Start status",
                           "NetStream.Buffer.Full status", "onMetaData 64 48" }));
    EXPECT_GT(psnr(planePicture(), referencePicture(0, 1, pictures, 64, 48)), 40.0);
    ASSERT_EQ(errorOf([&] {
        EXPECT_EQ(number(get(stageVideo, "videoWidth")), 64);
        EXPECT_EQ(number(get(stageVideo, "videoHeight")), 48);
        EXPECT_GT(number(get(stream, "bytesTotal")), 0);
    }),
        0)
        << lastMessage;

    // The picture due at 0.5 s, as ffmpeg decodes it.
    turn(500);
    EXPECT_GT(psnr(planePicture(), referencePicture(12, 1, pictures, 64, 48)), 40.0);
    ASSERT_EQ(errorOf([&] {
        EXPECT_DOUBLE_EQ(number(get(stream, "time")), 0.5);
        call(stream, "seek", { numberAtom(60) });
        call(stream, "seek", { numberAtom(0.2) });
    }),
        0)
        << lastMessage;
    EXPECT_EQ(heard(), (std::vector<std::string> { "NetStream.Seek.InvalidTime error", "NetStream.Seek.Notify status",
                           "NetStream.SeekStart.Notify status" }));
    turn(0);
    EXPECT_GT(psnr(planePicture(), referencePicture(5, 1, pictures, 64, 48)), 40.0);

    // Paused, the time stands; to the end, the stream stops.
    ASSERT_EQ(errorOf([&] { call(stream, "pause", {}); }), 0) << lastMessage;
    turn(400);
    ASSERT_EQ(errorOf([&] { EXPECT_DOUBLE_EQ(number(get(stream, "time")), 0.2); }), 0) << lastMessage;
    ASSERT_EQ(errorOf([&] { call(stream, "resume", {}); }), 0) << lastMessage;
    EXPECT_EQ(heard(), (std::vector<std::string> { "NetStream.Pause.Notify status", "NetStream.Unpause.Notify status" }));
    turn(2000);
    EXPECT_EQ(heard(), (std::vector<std::string> { "NetStream.Buffer.Empty status", "NetStream.Play.Stop status" }));
    EXPECT_GT(psnr(planePicture(), referencePicture(37, 1, pictures, 64, 48)), 40.0);

    // Closed, the system player goes; the stream's next play of a file it decodes itself is
    // its own again.
    ASSERT_EQ(errorOf([&] {
        call(stream, "close", {});
        call(stream, "play", { text(("file://" + kStreamFile).c_str()) });
    }),
        0)
        << lastMessage;
    EXPECT_EQ(playback().nativePlayer(), nullptr);
    ASSERT_TRUE(playUntilPicture(1));

    // Played again through the system player, and left playing: the player's teardown ends it.
    ASSERT_EQ(errorOf([&] { call(stream, "play", { text(url.c_str()) }); }), 0) << lastMessage;
    turn(40);
    EXPECT_TRUE(playback().nativePlayer() && playback().nativePlayer()->controller().isPlayerRunning());
    player->removeView(&view);
}

namespace {

// A client whose displays present through GL (none where GL is missing), over a 960 x 480 view.
class GLVideoClient : public ViewClient {
public:
    foundation::SRECT displayRect() override { return { 0, 960, 0, 480 }; }
    DisplayContext* createDisplayContext(bool hardware, uint32_t, int32_t width, int32_t height, int32_t, int32_t) override
    {
        std::string reason;
        return hardware ? GLDisplayContext::createHeadless(width, height, reason).release() : nullptr;
    }
};

} // namespace

// In "direct" render mode with a GL display, the StageVideo's stream pictures go into a GPU
// video plane of the display, converted there from the decoder's planes in GL, word for word
// what the software sink shows (the processor's conversion of the same picture), and the
// display composites the plane beneath the stage:
// the frame shows the picture at the StageVideo's place over the background, and nothing is
// read back or drawn by the software renderer. A frame the software renderer draws reads the
// plane back once.
TEST_F(VideoDisplay, AStageVideoInGPUModeShowsThroughItsGLPlane)
{
    View view(*player, nullptr);
    view.setViewClient(std::make_unique<GLVideoClient>());
    view.storeRenderMode(RenderDirect);
    player->addView(&view);
    view.updateDisplay(false);
    auto* display = dynamic_cast<GLDisplayContext*>(view.displayContext());
    if (!display) {
        player->removeView(&view);
        GTEST_SKIP() << "no GL display here";
    }
    Atom stageVideo { nullObjectAtom };
    const std::string url = "file://" + kStreamFile;
    auto intAtom = [](int32_t value) { return pondrak::AvmCore::intToAtom(value); };
    ASSERT_EQ(errorOf([&] {
        stageVideo = keep(get(get(stage, "stageVideos"), "0"));
        set(stageVideo, "viewPort", make(ApiClass::Rectangle, { intAtom(10), intAtom(20), intAtom(320), intAtom(240) }));
        call(stageVideo, "attachNetStream", { stream });
        call(stream, "play", { text(url.c_str()) });
    }),
        0)
        << lastMessage;
    auto* sink = dynamic_cast<GLES2VideoSink*>(view.stageVideoAt(0)->sink);
    ASSERT_NE(sink, nullptr) << "the StageVideo's sink is not the GPU one";

    for (uint32_t wanted : { 1u, 23u }) {
        ASSERT_TRUE(playUntilPicture(wanted)) << wanted;
        const size_t shown = playback().shownPictureNumber();
        view.updateStageVideo();
        foundation::SRECT where = foundation::SRECT::empty(), part = foundation::SRECT::empty();
        GLES2VideoPlane* plane = view.frontVideoPlane(display->shareGroup(), where, part);
        ASSERT_NE(plane, nullptr) << "picture " << shown;
        EXPECT_EQ(where.xmin, 10);
        EXPECT_EQ(where.xmax, 330);
        EXPECT_EQ(where.ymin, 20);
        EXPECT_EQ(where.ymax, 260);
        EXPECT_EQ(part.xmax - part.xmin, kPictureWidth);

        // The software sink's words: the processor's conversion of the picture on show.
        movie::CodecHandleFrame frame(*playback().shownPicture());
        std::vector<uint32_t> converted(size_t(kPictureWidth) * kPictureHeight);
        frame.convertRows(reinterpret_cast<uint8_t*>(converted.data()), kPictureWidth * 4, 0, kPictureHeight);
        std::vector<uint32_t> onPlane;
        ASSERT_TRUE(plane->readPixels(onPlane));
        EXPECT_TRUE(onPlane == converted) << "picture " << shown;
        std::vector<uint8_t> rgb;
        for (uint32_t word : converted)
            rgb.insert(rgb.end(), { uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word) });
        EXPECT_GT(psnr(rgb, referencePicture(shown, 1)), 42.0) << "picture " << shown;

        // Composited beneath a clear stage picture: the picture at its place, the background
        // around it.
        glimt::bitmap::MemoryCanvas clearStage(nullptr, 960, 480, 2);
        GLDisplayContext::VideoPlaneLayer video { plane, where, part };
        ASSERT_TRUE(display->compose(clearStage, 0x203040, view.stage3DLayer(), ViewDisplayList::stagePixelDevice(),
            false, &video));
        std::vector<uint8_t> composed;
        ASSERT_TRUE(display->readPixels(composed));
        ASSERT_EQ(composed.size(), size_t(960) * 480 * 4);
        int wrong = 0;
        for (int32_t y = 0; y < 480; ++y) {
            for (int32_t x = 0; x < 960; ++x) {
                const uint8_t* p = &composed[(size_t(y) * 960 + size_t(x)) * 4];
                const uint32_t got = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                const bool inside = x >= 10 && x < 330 && y >= 20 && y < 260;
                const uint32_t expected = inside
                    ? converted[size_t(y - 20) * kPictureWidth + size_t(x - 10)] & 0xFFFFFFu
                    : 0x203040u;
                wrong += got != expected;
            }
        }
        EXPECT_EQ(wrong, 0) << "picture " << shown;
    }
    EXPECT_EQ(sink->picturesReadBack(), 0u);
    EXPECT_GE(sink->picturesOnPlane(), 2u);
    EXPECT_EQ(sink->picturesConvertedInGL(), sink->picturesOnPlane()) << "a picture was converted by the processor";

    // The software renderer's path reads the plane back, once for the picture.
    foundation::SRECT where = foundation::SRECT::empty();
    glimt::bitmap::SBitmapCore* frame = view.frontVideoFrame(where);
    ASSERT_NE(frame, nullptr);
    EXPECT_GT(psnr(bitmapRgb(*frame), referencePicture(playback().shownPictureNumber(), 1)), 42.0);
    EXPECT_NE(view.frontVideoFrame(where), nullptr);
    EXPECT_EQ(sink->picturesReadBack(), 1u);
    ASSERT_EQ(errorOf([&] { call(stageVideo, "attachNetStream", { nullObjectAtom }); }), 0) << lastMessage;
    player->removeView(&view);
}

// A view whose display list draws the lists of one display player.
class ListOfPlayer final : public ViewDisplayList {
public:
    explicit ListOfPlayer(const movie::DisplayPlayer& display)
        : m_display(display)
    {
    }
    std::vector<foundation::SRECT> takeRepaintRects() override { return {}; }
    void invalidateAll() override { }
    void setTargetDisplay(DisplayContext*) override { }
    void updateStageTransform() override { }
    bool showsDisplayList(const movie::DisplayList& list) const override { return &list.player() == &m_display; }

private:
    const movie::DisplayPlayer& m_display;
};

// The frame sink's capability object is the view that draws the Video's display list, else the
// player's main view. Attached on a view that is not the main one, or moved between that view's
// list and none, the Video has the stream drop its pooled frames and rebuild its decoders, whose
// first picture then takes a new frame object; attached again on the same view it keeps them,
// and the play, past its first pictures, makes no frame object. After each rebuild the pictures
// go on to the last, which the Video shows as ffmpeg decodes it.
TEST_F(VideoDisplay, AVideoOnAnotherViewRebuildsTheStreamsDecoders)
{
    View mainView(*player, nullptr);
    ListOfPlayer drawn(headless->displayPlayer());
    View otherView(*player, &drawn);
    player->addView(&mainView);
    player->addView(&otherView);
    Atom video { nullObjectAtom };
    ASSERT_EQ(errorOf([&] {
        video = placedVideo({}, 0, 0);
        call(video, "attachNetStream", { stream });
        call(stream, "play", { text(("file://" + kStreamFile).c_str()) });
    }),
        0)
        << lastMessage;
    media::FrameSink& sink = playback().engine().frameSink();
    // The picture of the file on show, by its time (25 a second): the numbers of the pictures
    // go on counting across a rebuild.
    auto shownIndex = [&] { return long(playback().engine().pipeline()->video().shownTimeMs() / 40); };
    auto playUntilIndex
        = [&](long index) { return playUntil([&] { return playback().picturesShown() && shownIndex() >= index; }); };
    const media::HardwareSurfaceProvider* onOther = sink.capabilityObject().get();
    ASSERT_NE(onOther, nullptr);
    EXPECT_EQ(static_cast<const ViewHardwareSurfaces*>(onOther)->namedView(), &otherView);

    struct Case {
        const char* what;
        bool onStage;
        bool rebuilds;
    };
    const Case cases[] = {
        { "the same view", true, false },
        { "off the view's list: the main view", false, true },
        { "still off it", false, false },
        { "back on the view's list", true, true },
    };
    long picture = 15;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(playUntilIndex(picture));
        uint64_t made = sink.framePool().frameObjectsMade();
        ASSERT_EQ(errorOf([&] {
            if (!c.onStage && get(video, "parent") != nullObjectAtom)
                call(stage, "removeChild", { video });
            if (c.onStage && get(video, "parent") == nullObjectAtom)
                call(stage, "addChild", { video });
            call(video, "attachNetStream", { nullObjectAtom });
            call(video, "attachNetStream", { stream });
        }),
            0)
            << lastMessage;
        const auto* view = static_cast<const ViewHardwareSurfaces*>(sink.capabilityObject().get());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->namedView(), c.onStage ? &otherView : nullptr);
        if (c.onStage)
            EXPECT_EQ(view, onOther);
        uint32_t shown = playback().picturesShown();
        ASSERT_TRUE(playUntil([&] { return playback().picturesShown() > shown; }));
        EXPECT_EQ(sink.framePool().frameObjectsMade() > made, c.rebuilds);
        picture = shownIndex() + 6;
    }
    ASSERT_TRUE(playUntilIndex(49));
    render();
    EXPECT_GT(psnr(renderedBox(0, 0, 320, 240), referencePicture(size_t(shownIndex()), 1)), 42.0);
    player->removeView(&otherView);
    player->removeView(&mainView);
}

// What the view offers a stream's frame sink: the hardware decoder slot here hands its pictures
// over in memory, so the view reports no surface kind, makes no surfaces and has no render
// context of its own, with a software display or a GL one, and no video frame source; it makes bitmap surfaces when
// asked without the flag that limits them to decoders drawing into them. Drawn through the stage video plane on a GL
// display, the GPU renderer's render context (kind 7) is the display's GL context, and it takes hardware pictures; with
// a software display there is no renderer and no render context.
TEST_F(VideoDisplay, TheViewOffersTheFrameSinkOnlyTheGLRenderersContext)
{
    struct Case {
        const char* what;
        bool gl;
        bool stage;
    };
    const Case cases[] = {
        { "a software display", false, false },
        { "a software display, stage video", false, true },
        { "a GL display", true, false },
        { "a GL display, stage video", true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        View view(*player, nullptr);
        if (c.gl) {
            view.setViewClient(std::make_unique<GLVideoClient>());
            view.storeRenderMode(RenderDirect);
        }
        player->addView(&view);
        view.updateDisplay(false);
        auto* display = dynamic_cast<GLDisplayContext*>(view.displayContext());
        if (c.gl && !display) {
            player->removeView(&view);
            GTEST_SKIP() << "no GL display here";
        }
        media::FrameSink& sink = playback().engine().frameSink();
        playback().engine().setDisplay(true, c.stage ? media::DecodePathRequest::kStageVideoFlag : 0);
        bool renders = c.gl && c.stage;
        media::VideoRenderContext context = sink.renderContext();
        EXPECT_EQ(context.exists(), renders);
        if (renders) {
            EXPECT_EQ(context.kind, media::kGpuRendererKind);
            EXPECT_EQ(context.native, display->sharedGLContext());
        }
        EXPECT_EQ(sink.gpuRenderer() != nullptr, renders);
        EXPECT_EQ(sink.prepareHardwareFrame(320, 240), renders);
        for (uint32_t kind : { media::kBitmapSurfaceKind, media::kGpuRendererKind })
            EXPECT_EQ(sink.surfaceOfKind(kind, 320, 240), nullptr) << kind;
        // No video frame source of the view, for any codec.
        EXPECT_EQ(sink.gpuFrameSource(media::kGpuRendererKind, media::kAnyCodec), nullptr);
        // A bitmap surface only when asked for whatever the decoders draw into.
        EXPECT_EQ(sink.createBitmapSurface(320, 240, 1, media::kBitmapSurfaceIfNativeFlag), nullptr);
        std::unique_ptr<media::HardwareSurface> bitmap = sink.createBitmapSurface(320, 240, 1, 0);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_TRUE(bitmap->prepare(320, 240));
        EXPECT_FALSE(bitmap->prepare(160, 120));
        sink.reset();
        playback().engine().setDisplay(false, 0);
        player->removeView(&view);
        // Without a view nothing is offered.
        EXPECT_FALSE(sink.renderContext().exists());
    }
}

// What the view offers a frame source of embedded video: on a GL display in "direct" mode a
// texture sink of the picture's size that takes a Spark picture in GL (the node's bitmap then
// samples the plane), none for pictures with alpha, and no surface sinks, so that a picture
// with alpha stays with the bitmap (bitmap mode, delivery disabled). A software display offers
// no sinks at all.
TEST_F(VideoDisplay, TheViewsTextureSinksTakeEmbeddedVideoPicturesInGL)
{
    ASSERT_EQ(errorOf([&] { call(stream, "play", { text(("file://" + kStreamFile).c_str()) }); }), 0) << lastMessage;
    ASSERT_TRUE(playUntilPicture(1));
    const glimt::video::VideoCodecHandle* picture = playback().shownPicture();
    ASSERT_NE(picture, nullptr);
    ViewVideoSurfaces offered(*player);
    {
        View software(*player, nullptr);
        player->addView(&software);
        software.updateDisplay(false);
        EXPECT_FALSE(offered.gpuMode());
        EXPECT_EQ(offered.createTextureSink(picture->width, picture->height, movie::kVideoSinkFlags), nullptr);
        movie::VideoSurfaces surfaces;
        EXPECT_FALSE(surfaces.setUp(&offered, true, false, picture->width, picture->height, false, false));
        EXPECT_FALSE(surfaces.bitmapMode());
        player->removeView(&software);
    }
    View view(*player, nullptr);
    view.setViewClient(std::make_unique<GLVideoClient>());
    view.storeRenderMode(RenderDirect);
    player->addView(&view);
    view.updateDisplay(false);
    if (!dynamic_cast<GLDisplayContext*>(view.displayContext())) {
        player->removeView(&view);
        GTEST_SKIP() << "no GL display here";
    }
    EXPECT_TRUE(offered.gpuMode());
    EXPECT_EQ(offered.createSurfaceSink(picture->width, picture->height, movie::kVideoSinkFlags), nullptr);
    EXPECT_EQ(offered.createTextureSink(picture->width, picture->height, movie::kVideoSinkAlphaFlags), nullptr);

    movie::VideoSurfaces surfaces;
    ASSERT_TRUE(surfaces.setUp(&offered, true, false, picture->width, picture->height, false, false));
    ASSERT_NE(surfaces.textureSink(), nullptr);
    EXPECT_EQ(surfaces.surfaceSink(), nullptr);
    glimt::bitmap::SBitmapCore bitmap;
    ASSERT_TRUE(surfaces.deliver(*picture, bitmap));
    EXPECT_NE(bitmap.deferredPixels(), nullptr);
    EXPECT_EQ(bitmap.getWidth(), picture->width);
    EXPECT_EQ(bitmap.getHeight(), picture->height);

    movie::VideoSurfaces withAlpha;
    EXPECT_FALSE(withAlpha.setUp(&offered, true, false, picture->width, picture->height, true, false));
    EXPECT_TRUE(withAlpha.bitmapMode());
    EXPECT_TRUE(withAlpha.deliveryDisabled());
    player->removeView(&view);
}

// In "direct" render mode with a GL display, a Video's stream pictures are converted in GL
// (with the decoder's own table) into a GPU video plane, and the display list's GL drawing
// samples the plane's texture: the Video's bitmap never has the picture made in memory. A Video
// at its own size, then one twice as large and smoothed, which takes the stream from it: the GL
// frame equals the software renderer's frame of the same picture within GL's rounding (at most
// 1 level a channel at its own size, 2 for the smoothed one, whose bilinear weights GL keeps in
// 8 bits), and the one at its own size matches ffmpeg's picture. When the software renderer
// draws the stage, the plane is read back into the bitmap, once a picture.
TEST_F(VideoDisplay, AVideoInGPUModeIsDrawnFromItsGLPlane)
{
    View view(*player, nullptr);
    view.setViewClient(std::make_unique<GLVideoClient>());
    view.storeRenderMode(RenderDirect);
    player->addView(&view);
    view.updateDisplay(false);
    auto* display = dynamic_cast<GLDisplayContext*>(view.displayContext());
    glimt::render::GPUDrawingContext* painter
        = display ? display->displayListPainter(headless->width(), headless->height()) : nullptr;
    if (!painter) {
        player->removeView(&view);
        GTEST_SKIP() << "no GL display list drawing here";
    }
    Atom small { nullObjectAtom };
    Atom large { nullObjectAtom };
    const std::string url = "file://" + kStreamFile;
    ASSERT_EQ(errorOf([&] {
        small = placedVideo({}, 640, 0);
        large = placedVideo({ pondrak::AvmCore::intToAtom(640), pondrak::AvmCore::intToAtom(480) }, 0, 0);
        set(large, "smoothing", pondrak::trueAtom);
        call(small, "attachNetStream", { stream });
        call(stream, "play", { text(url.c_str()) });
    }),
        0)
        << lastMessage;
    auto contentOf = [&](Atom video) {
        movie::SObject* node = core->events().displayNodes().nodeOf(
            static_cast<pondrak::ScriptObject*>(api::display::objectOfAtom(video)));
        return node ? dynamic_cast<VideoContent*>(node->getDisplayObject()->content.get()) : nullptr;
    };
    VideoContent* smallContent = contentOf(small);
    VideoContent* largeContent = contentOf(large);
    ASSERT_TRUE(smallContent && largeContent);
    ASSERT_NE(smallContent->gpuPictures(), nullptr) << "the Video does not take its pictures through GL";

    auto glFrame = [&] {
        headless->renderer().setRasterPainter(painter);
        headless->invalidateAll();
        headless->render();
        painter->endFrame();
        std::vector<uint8_t> frame;
        EXPECT_TRUE(painter->readTarget(frame));
        headless->renderer().setRasterPainter(nullptr);
        return frame;
    };
    const struct Pass {
        Atom video;
        VideoContent* content;
        uint32_t wanted;
        bool ownSize;
    } passes[] = { { small, smallContent, 1, true }, { small, smallContent, 12, true }, { large, largeContent, 23, false } };
    for (const Pass& pass : passes) {
        ASSERT_EQ(errorOf([&] { call(pass.video, "attachNetStream", { stream }); }), 0) << lastMessage;
        ASSERT_TRUE(playUntilPicture(pass.wanted)) << pass.wanted;
        const size_t shown = playback().shownPictureNumber();
        const uint64_t sampled = painter->counts().heldTexturesSampled;
        const uint64_t uploaded = painter->counts().bitmapsUploaded;
        const uint64_t readBefore = pass.content->gpuPictures()->picturesReadBack();
        rgba = glFrame();
        ASSERT_EQ(rgba.size(), size_t(headless->width()) * size_t(headless->height()) * 4);
        EXPECT_EQ(painter->counts().heldTexturesSampled, sampled + 1) << "picture " << shown;
        EXPECT_EQ(painter->counts().bitmapsUploaded, uploaded) << "a picture was sent to GL from memory";
        EXPECT_EQ(pass.content->gpuPictures()->picturesReadBack(), readBefore) << "picture " << shown;
        if (pass.ownSize)
            EXPECT_GT(psnr(renderedBox(640, 0, 320, 240), referencePicture(shown, 1)), 42.0) << "picture " << shown;
        const std::vector<uint8_t> gl = rgba;

        // The software renderer draws the same picture from the bitmap, read back once.
        render();
        EXPECT_EQ(pass.content->gpuPictures()->picturesReadBack(), readBefore + 1);
        render();
        EXPECT_EQ(pass.content->gpuPictures()->picturesReadBack(), readBefore + 1) << "read back again";
        ASSERT_EQ(rgba.size(), gl.size());
        // Channel by channel: the Video at its own size, the one twice as large.
        int widest[2] = { 0, 0 };
        for (size_t i = 0; i < gl.size(); ++i) {
            const size_t x = (i / 4) % size_t(headless->width());
            if (i % 4 != 3)
                widest[x >= 640] = std::max(widest[x >= 640], std::abs(int(gl[i]) - int(rgba[i])));
        }
        EXPECT_LE(widest[1], 1) << "picture " << shown << ": at its own size";
        EXPECT_LE(widest[0], 2) << "picture " << shown << ": twice as large, smoothed";
    }
    EXPECT_GE(smallContent->gpuPictures()->picturesOnPlane(), 2u);
    ASSERT_EQ(errorOf([&] {
        EXPECT_EQ(number(get(large, "videoWidth")), 320);
        EXPECT_EQ(number(get(small, "videoWidth")), 0);
        call(large, "attachNetStream", { nullObjectAtom });
    }),
        0)
        << lastMessage;
    player->removeView(&view);
}

// An embedded Spark stream drawn on a GL display in "direct" render mode: its picture goes to the
// main view's texture sink, converted in GL into a plane of the display, and the display list's
// GL drawing samples the plane, the picture not made in the node's bitmap; the screen video stream
// beside it is composed into its bitmap. The software drawing, from the picture read back,
// shows what the GL drawing shows.
TEST_F(VideoDisplay, AnEmbeddedSparkStreamInGPUModeIsDrawnFromItsGLPlane)
{
    View view(*player, nullptr);
    view.setViewClient(std::make_unique<GLVideoClient>());
    view.storeRenderMode(RenderDirect);
    player->addView(&view);
    view.updateDisplay(false);
    struct Host final : movie::DisplayHost {
        explicit Host(CorePlayer& player)
            : surfaces(player)
        {
        }
        movie::VideoSurfaceDisplay* videoSurfaceDisplay() override { return &surfaces; }
        ViewVideoSurfaces surfaces;
    };
    Host host(*player);
    movie::HeadlessMoviePlayer placed(movie::HeadlessMoviePlayer::Options {});
    std::string error;
    ASSERT_TRUE(placed.loadFile(std::string(GLIMT_MOVIE_DIR) + "/player_placed_video_v13.zkt", &error)) << error;
    auto* display = dynamic_cast<GLDisplayContext*>(view.displayContext());
    glimt::render::GPUDrawingContext* painter
        = display ? display->displayListPainter(placed.width(), placed.height()) : nullptr;
    if (!painter) {
        player->removeView(&view);
        GTEST_SKIP() << "no GL display list drawing here";
    }
    movie::DisplayHost* own = &placed.displayPlayer().host();
    placed.displayPlayer().setHost(&host);
    // The first frame is drawn through GL.
    const uint64_t sampled = painter->counts().heldTexturesSampled;
    placed.renderer().setRasterPainter(painter);
    placed.playFrame();
    painter->endFrame();
    std::vector<uint8_t> gl;
    EXPECT_TRUE(painter->readTarget(gl));
    placed.renderer().setRasterPainter(nullptr);
    EXPECT_EQ(painter->counts().heldTexturesSampled, sampled + 1);

    // The two streams wherever the timeline put them, the Spark one (placed first) found first.
    std::vector<movie::SObject*> streams;
    std::vector<movie::SObject*> pending { placed.displayPlayer().mainDisplayList().root() };
    while (!pending.empty()) {
        movie::SObject* node = pending.back();
        pending.pop_back();
        for (movie::SObject* child = node ? node->firstChild() : nullptr; child; child = child->nextSibling()) {
            if (child->isType(movie::CharacterType::VideoStream))
                streams.push_back(child);
            pending.push_back(child);
        }
    }
    ASSERT_EQ(streams.size(), 2u);
    const glimt::bitmap::SBitmapCore& spark = *streams[0]->videoState()->bitmap;
    const glimt::bitmap::SBitmapCore& screen = *streams[1]->videoState()->bitmap;
    // The Spark picture is not made in memory until something reads it.
    EXPECT_NE(spark.deferredPixels(), nullptr);
    EXPECT_EQ(spark.getWidth(), 176);
    EXPECT_EQ(screen.deferredPixels(), nullptr);
    EXPECT_TRUE(screen.hasPixelMemory());

    placed.invalidateAll();
    placed.render();
    std::vector<uint8_t> software = placed.display().rgba();
    ASSERT_EQ(software.size(), gl.size());
    int widest = 0;
    for (int32_t y = 0; y < 144; ++y) {
        for (int32_t x = 0; x < 176; ++x) {
            for (int channel = 0; channel < 3; ++channel) {
                size_t i = (size_t(y) * size_t(placed.width()) + size_t(x)) * 4 + size_t(channel);
                widest = std::max(widest, std::abs(int(gl[i]) - int(software[i])));
            }
        }
    }
    EXPECT_LE(widest, 1);
    placed.displayPlayer().setHost(own);
    player->removeView(&view);
}

// Sizes and settings as scripts set and read them.
TEST_F(VideoDisplay, SizesAndSettings)
{
    struct SizeCase {
        std::vector<int32_t> arguments;
        int32_t width;
        int32_t height;
        int32_t error;
    };
    const SizeCase sizes[] = {
        { {}, 320, 240, 0 },
        { { 0, 200 }, 320, 240, 0 },
        { { 200, 0 }, 320, 240, 0 },
        { { 64, 48 }, 64, 48, 0 },
        { { -1, 48 }, 0, 0, 2006 },
        { { 200000000, 10 }, 0, 0, 2006 },
    };
    for (const SizeCase& c : sizes) {
        EXPECT_EQ(errorOf([&] {
            Atom video = c.arguments.empty()
                ? make(ApiClass::Video, {})
                : make(ApiClass::Video, { pondrak::AvmCore::intToAtom(c.arguments[0]), pondrak::AvmCore::intToAtom(c.arguments[1]) });
            EXPECT_EQ(number(get(video, "width")), c.width);
            EXPECT_EQ(number(get(video, "height")), c.height);
        }),
            c.error)
            << lastMessage;
    }

    struct SettingCase {
        const char* property;
        Atom value;
        double read;
    };
    ASSERT_EQ(errorOf([&] {
        Atom video = make(ApiClass::Video, {});
        EXPECT_EQ(number(get(video, "deblocking")), 0);
        EXPECT_FALSE(boolean(get(video, "smoothing")));
        const SettingCase settings[] = {
            { "deblocking", pondrak::AvmCore::intToAtom(9), 7 },
            { "deblocking", pondrak::AvmCore::intToAtom(-3), 0 },
            { "deblocking", pondrak::AvmCore::intToAtom(4), 4 },
            { "smoothing", pondrak::trueAtom, 1 },
            { "smoothing", pondrak::falseAtom, 0 },
        };
        for (const SettingCase& c : settings) {
            set(video, c.property, c.value);
            EXPECT_EQ(number(get(video, c.property)), c.read) << c.property;
        }
        // Without a stream there is no picture: clear() does nothing, and the size is 0.
        call(video, "clear");
        EXPECT_EQ(number(get(video, "videoWidth")), 0);
        EXPECT_EQ(number(get(video, "videoHeight")), 0);
    }),
        0)
        << lastMessage;
    // Even detaching a camera needs the camera's permission.
    EXPECT_EQ(errorOf([&] { call(make(ApiClass::Video, {}), "attachCamera", { nullObjectAtom }); }), 3800);
    EXPECT_NE(lastMessage.find("Camera permission"), std::string::npos) << lastMessage;
}

// The synthetic camera on the stage: without it there is no camera; with it getCamera hands out
// one object per way of asking, attaching needs the permission, two Videos show the same frame
// (the one at the camera's size pixel for pixel), and capture stops once nothing shows it.
TEST_F(VideoDisplay, SyntheticCameraFramesInTwoVideos)
{
    media::CameraDevices& devices = media::CameraDevices::instance();
    devices.clear();
    CameraPermission permission;
    DevicePermissions::install(&permission);
    ASSERT_EQ(errorOf([&] {
        EXPECT_EQ(number(get(get(core->events().apiClass(ApiClass::Camera)->toAtom(), "names"), "length")), 0);
        EXPECT_EQ(callStatic(ApiClass::Camera, "getCamera"), nullObjectAtom);
    }),
        0)
        << lastMessage;
    devices.scan(true);
    auto* synthetic = static_cast<media::SyntheticCamera*>(devices.find("0")->platform());
    Atom camera { nullObjectAtom };
    Atom large { nullObjectAtom };
    Atom small { nullObjectAtom };
    ASSERT_EQ(errorOf([&] {
        Atom names = get(core->events().apiClass(ApiClass::Camera)->toAtom(), "names");
        EXPECT_EQ(string(get(names, "0")), "Synthetic camera");
        camera = keep(callStatic(ApiClass::Camera, "getCamera"));
        EXPECT_EQ(callStatic(ApiClass::Camera, "getCamera"), camera);
        Atom byIndex = callStatic(ApiClass::Camera, "getCamera", { text("0") });
        EXPECT_NE(byIndex, camera);
        EXPECT_EQ(callStatic(ApiClass::Camera, "getCamera", { text("0") }), byIndex);
        EXPECT_EQ(callStatic(ApiClass::Camera, "getCamera", { text("7") }), nullObjectAtom);
        EXPECT_EQ(number(get(camera, "width")), 160);
        EXPECT_EQ(number(get(camera, "height")), 120);
        call(camera, "setMode", { pondrak::AvmCore::intToAtom(320), pondrak::AvmCore::intToAtom(240), numberAtom(30) });
        EXPECT_EQ(number(get(camera, "width")), 320);
        EXPECT_EQ(number(get(camera, "fps")), 30);
        large = placedVideo({}, 0, 0);
        small = placedVideo({ pondrak::AvmCore::intToAtom(160), pondrak::AvmCore::intToAtom(120) }, 640, 0);
    }),
        0)
        << lastMessage;
    EXPECT_EQ(errorOf([&] { call(large, "attachCamera", { camera }); }), 3800) << lastMessage;
    EXPECT_EQ(errorOf([&] { call(make(ApiClass::Camera, {}), "setLoopback"); }), 2012);
    permission.answer = "granted";
    ASSERT_EQ(errorOf([&] {
        call(large, "attachCamera", { camera });
        call(large, "attachCamera", { camera });
        call(small, "attachCamera", { camera });
    }),
        0)
        << lastMessage;

    media::CoreCamera& core320 = *devices.find("0");
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        core->serviceCameras();
        if (core320.frontStamp())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(core320.isCapturing());
    ASSERT_NE(core320.frontStamp(), 0u);
    render();
    // The large Video shows one frame of the pattern whole; the small one the same frame.
    std::vector<uint8_t> shown = renderedBox(0, 0, 320, 240);
    EXPECT_TRUE(showsAPatternFrame(shown, *synthetic));
    EXPECT_EQ(renderedBox(640, 0, 1, 1)[0], shown[0]);
    ASSERT_EQ(errorOf([&] {
        EXPECT_EQ(number(get(large, "videoWidth")), 320);
        EXPECT_EQ(number(get(small, "videoHeight")), 240);
        // The front frame into a bitmap: the blue of the pattern rises along the first row.
        Atom bitmap = make(ApiClass::BitmapData, { pondrak::AvmCore::intToAtom(320), pondrak::AvmCore::intToAtom(240) });
        call(camera, "drawToBitmapData", { bitmap });
        EXPECT_EQ(uint32_t(number(call(bitmap, "getPixel", { pondrak::AvmCore::intToAtom(319), pondrak::AvmCore::intToAtom(239) }))) & 0xFFFF, 0xFFFFu);
        call(large, "attachCamera", { nullObjectAtom });
    }),
        0)
        << lastMessage;
    // Capture runs while one Video shows the camera; null detaches whatever source a Video has.
    core->serviceCameras();
    EXPECT_TRUE(core320.isCapturing());
    ASSERT_EQ(errorOf([&] { call(small, "attachNetStream", { nullObjectAtom }); }), 0) << lastMessage;
    core->serviceCameras();
    EXPECT_FALSE(core320.isCapturing());
    DevicePermissions::install(nullptr);
    devices.clear();
}

// With loopback on, a Video shows the camera's frames as its stream carries them: coded and
// decoded again at the camera's quality, near a frame of the pattern but not one, nearer at
// quality 100 than at quality 1; with loopback off, the frame itself.
TEST_F(VideoDisplay, ALoopedBackCameraShowsItsFramesCodedAtItsQuality)
{
    media::CameraDevices& devices = media::CameraDevices::instance();
    devices.clear();
    devices.scan(true);
    CameraPermission permission;
    permission.answer = "granted";
    DevicePermissions::install(&permission);
    auto* synthetic = static_cast<media::SyntheticCamera*>(devices.find("0")->platform());
    media::CoreCamera& capture = *devices.find("0");
    auto intAtom = [](int32_t value) { return pondrak::AvmCore::intToAtom(value); };
    Atom camera { nullObjectAtom };
    Atom video { nullObjectAtom };
    ASSERT_EQ(errorOf([&] {
        camera = keep(callStatic(ApiClass::Camera, "getCamera"));
        call(camera, "setMode", { intAtom(320), intAtom(240), numberAtom(30) });
        video = placedVideo({}, 0, 0);
        call(video, "attachCamera", { camera });
    }),
        0)
        << lastMessage;
    // The Video's box once a new frame was shown.
    auto nextShown = [&] {
        uint64_t stamp = capture.frontStamp();
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            core->serviceCameras();
            if (capture.frontStamp() != stamp)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_NE(capture.frontStamp(), stamp) << "no new frame";
        render();
        return renderedBox(0, 0, 320, 240);
    };
    auto set = [&](bool loopback, int32_t quality) {
        ASSERT_EQ(errorOf([&] {
            call(camera, "setQuality", { intAtom(0), intAtom(quality) });
            call(camera, "setLoopback", { loopback ? pondrak::trueAtom : pondrak::falseAtom });
        }),
            0)
            << lastMessage;
    };
    checkLoopedBackFrames(*synthetic, set, nextShown);
    ASSERT_EQ(errorOf([&] { call(video, "attachCamera", { nullObjectAtom }); }), 0) << lastMessage;
    core->serviceCameras();
    DevicePermissions::install(nullptr);
    devices.clear();
}

// Clearing the process's cameras while a Video shows one: the capture thread stops for good,
// and the script Camera, which still holds its camera, keeps answering (index -1, the settings
// it had, no new frames) through idle steps, a new mode, detaching and a rescan, which hands
// out a new object for the new camera.
TEST_F(VideoDisplay, ClearingTheCamerasWhileOneCapturesStopsItAndKeepsItsObjectUsable)
{
    media::CameraDevices& devices = media::CameraDevices::instance();
    devices.clear();
    devices.scan(true);
    CameraPermission permission;
    permission.answer = "granted";
    DevicePermissions::install(&permission);
    auto* synthetic = static_cast<media::SyntheticCamera*>(devices.find("0")->platform());
    Atom camera { nullObjectAtom };
    Atom video { nullObjectAtom };
    ASSERT_EQ(errorOf([&] {
        camera = keep(callStatic(ApiClass::Camera, "getCamera"));
        video = placedVideo({}, 0, 0);
        call(video, "attachCamera", { camera });
    }),
        0)
        << lastMessage;
    media::CoreCamera& capture = *devices.find("0");
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until && !capture.frontStamp()) {
        core->serviceCameras();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_NE(capture.frontStamp(), 0u);

    devices.clear();
    uint64_t lastFrame = synthetic->frameNumber();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(synthetic->frameNumber(), lastFrame);
    for (int step = 0; step < 5; ++step)
        core->serviceCameras();
    render();
    ASSERT_EQ(errorOf([&] {
        EXPECT_EQ(number(get(camera, "index")), -1);
        EXPECT_EQ(string(get(camera, "name")), "Synthetic camera");
        EXPECT_EQ(number(get(camera, "width")), 160);
        Atom bitmap = make(ApiClass::BitmapData, { pondrak::AvmCore::intToAtom(4), pondrak::AvmCore::intToAtom(4) });
        call(camera, "drawToBitmapData", { bitmap });
        call(camera, "setMode", { pondrak::AvmCore::intToAtom(320), pondrak::AvmCore::intToAtom(240), numberAtom(30) });
        EXPECT_EQ(number(get(camera, "width")), 320);
        EXPECT_EQ(number(get(get(core->events().apiClass(ApiClass::Camera)->toAtom(), "names"), "length")), 0);
        EXPECT_EQ(callStatic(ApiClass::Camera, "getCamera"), nullObjectAtom);
    }),
        0)
        << lastMessage;
    core->serviceCameras();
    EXPECT_EQ(synthetic->frameNumber(), lastFrame);
    ASSERT_EQ(errorOf([&] { call(video, "attachCamera", { nullObjectAtom }); }), 0) << lastMessage;
    core->serviceCameras();

    devices.scan(true);
    ASSERT_EQ(errorOf([&] {
        Atom fresh = callStatic(ApiClass::Camera, "getCamera");
        EXPECT_NE(fresh, nullObjectAtom);
        EXPECT_NE(fresh, camera);
        EXPECT_EQ(number(get(fresh, "index")), 0);
    }),
        0)
        << lastMessage;
    DevicePermissions::install(nullptr);
    devices.clear();
}

// glimt.media.scanHardware enumerates the cameras and microphones again: a camera found again
// (by its name) keeps its object, its settings and its capture under its new index; one gone
// stops for good (index -1) while its object still answers; a new one is handed out; a
// microphone found again keeps its settings under its new index.
TEST_F(VideoDisplay, AHardwareScanKeepsTheDevicesFoundAgain)
{
    media::CameraDevices& cameras = media::CameraDevices::instance();
    media::MicrophoneDevices& microphones = media::MicrophoneDevices::instance();
    std::vector<std::string> presentCameras { "Front camera", "Back camera" };
    std::vector<std::string> presentMicrophones { "Headset", "Webcam microphone" };
    cameras.clear();
    cameras.setEnumerator([&] {
        std::vector<media::CameraDevice> found;
        for (const std::string& name : presentCameras)
            found.push_back({ name, [name](media::CoreCamera& core) { return std::make_unique<media::SyntheticCamera>(core, name); } });
        return found;
    });
    microphones.clear();
    microphones.setEnumerator([&] {
        std::vector<media::MicrophoneDevice> found;
        for (const std::string& name : presentMicrophones)
            found.push_back({ name, [] { return std::make_unique<media::SyntheticMicrophone>(); } });
        return found;
    });
    CameraPermission permission;
    permission.answer = "granted";
    DevicePermissions::install(&permission);
    auto coreOf = [](Atom camera) { return static_cast<CameraObject*>(api::display::objectOfAtom(camera))->camera(); };
    Atom front { nullObjectAtom };
    Atom back { nullObjectAtom };
    Atom webcam { nullObjectAtom };
    ASSERT_EQ(errorOf([&] {
        front = keep(callStatic(ApiClass::Camera, "getCamera"));
        back = keep(callStatic(ApiClass::Camera, "getCamera", { core->internStringLatin1("1")->toAtom() }));
        call(front, "setMode", { pondrak::AvmCore::intToAtom(320), pondrak::AvmCore::intToAtom(240), numberAtom(30) });
        Atom video = placedVideo({}, 0, 0);
        call(video, "attachCamera", { front });
        webcam = keep(callStatic(ApiClass::Microphone, "getMicrophone", { pondrak::AvmCore::intToAtom(1) }));
    }),
        0)
        << lastMessage;
    ASSERT_NE(coreOf(front), coreOf(back));
    media::CoreCamera* frontCore = coreOf(front);
    auto* webcamObject = static_cast<MicrophoneObject*>(api::display::objectOfAtom(webcam));
    webcamObject->instance()->core().setGain(70);
    core->serviceCameras();
    EXPECT_TRUE(frontCore->isCapturing());

    presentCameras = { "USB camera", "Front camera" };
    presentMicrophones = { "Webcam microphone" };
    ASSERT_EQ(errorOf([&] {
        Atom scan = PlayerToplevel(*core).getDefinition(core->systemDomainEnv(), core->internStringLatin1("glimt.media.scanHardware"), 1065);
        Atom none[] = { nullObjectAtom };
        core->toplevel()->callFunction(scan, 0, none);
        EXPECT_EQ(number(get(front, "index")), 1);
        EXPECT_EQ(number(get(front, "width")), 320);
        EXPECT_EQ(string(get(front, "name")), "Front camera");
        EXPECT_EQ(number(get(back, "index")), -1);
        EXPECT_EQ(string(get(back, "name")), "Back camera");
        // Asked for by its new index: the same camera (another object: not the default one).
        Atom again = callStatic(ApiClass::Camera, "getCamera", { core->internStringLatin1("1")->toAtom() });
        EXPECT_EQ(coreOf(again), frontCore);
        // The default camera is now the new one.
        EXPECT_EQ(string(get(callStatic(ApiClass::Camera, "getCamera"), "name")), "USB camera");
        Atom names = get(core->events().apiClass(ApiClass::Camera)->toAtom(), "names");
        EXPECT_EQ(number(get(names, "length")), 2);
    }),
        0)
        << lastMessage;
    core->serviceCameras();
    EXPECT_TRUE(frontCore->isCapturing());
    EXPECT_EQ(webcamObject->instance()->core().index(), 0);
    EXPECT_EQ(webcamObject->instance()->core().gain(), 70);
    EXPECT_EQ(microphones.find(0).get(), &webcamObject->instance()->core());

    DevicePermissions::install(nullptr);
    cameras.setEnumerator({});
    cameras.clear();
    microphones.setEnumerator({});
    microphones.clear();
}

// The synthetic camera's front frame copied into byte arrays (0xAARRGGBB pixels in the array's
// byte order, from its position on) and vectors (from element 0), checked against the pattern;
// and "activity" as the picture's motion reaches the motion level or falls below it.
TEST_F(VideoDisplay, SyntheticCameraCopiesAndActivity)
{
    media::CameraDevices& devices = media::CameraDevices::instance();
    devices.clear();
    devices.scan(true);
    CameraPermission permission;
    DevicePermissions::install(&permission);
    PlayerTestScripts scripts;
    scripts.load(core);
    auto intAtom = [](int32_t value) { return pondrak::AvmCore::intToAtom(value); };
    auto rectangle = [&](double x, double y, double width, double height) {
        return make(ApiClass::Rectangle, { numberAtom(x), numberAtom(y), numberAtom(width), numberAtom(height) });
    };
    auto newBytes = [&] {
        return keep(core->toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray)->constructObject()->toAtom());
    };
    auto uintVector = [&](uint32_t length, bool fixed, uint32_t fill) {
        auto* vectors = static_cast<pondrak::UIntVectorClass*>(core->toplevel()->builtinClass(pondrak::BuiltinClassId::VectorUint));
        pondrak::UIntVectorObject* vector = vectors->newVector(length, false);
        for (uint32_t i = 0; i < length; ++i)
            vector->setUintProperty(i, pondrak::AvmCore::uintToAtom(fill));
        vector->set_fixed(fixed);
        return keep(vector->toAtom());
    };
    Atom camera { nullObjectAtom };
    Atom video { nullObjectAtom };
    Atom bytes { nullObjectAtom };
    ASSERT_EQ(errorOf([&] {
        camera = keep(callStatic(ApiClass::Camera, "getCamera"));
        video = placedVideo({}, 0, 0);
        bytes = newBytes();
    }),
        0)
        << lastMessage;
    EXPECT_EQ(errorOf([&] { call(camera, "copyToByteArray", { rectangle(0, 0, 1, 1), bytes }); }), 3800);
    // The host's answer to a request comes at the next idle step.
    scripts.listen(core, api::display::objectOfAtom(camera), "permissionStatus", "onDescribedEvent");
    ASSERT_EQ(errorOf([&] {
        EXPECT_EQ(string(get(core->events().apiClass(ApiClass::Camera)->toAtom(), "permissionStatus")), "denied");
        call(camera, "requestPermission");
    }),
        0)
        << lastMessage;
    size_t tracedBefore = platform.traceLines.size();
    core->serviceCameras();
    ASSERT_EQ(platform.traceLines.size(), tracedBefore + 1);
    EXPECT_NE(platform.traceLines.back().find("permissionStatus"), std::string::npos) << platform.traceLines.back();
    EXPECT_NE(platform.traceLines.back().find("denied"), std::string::npos) << platform.traceLines.back();
    permission.answer = "granted";
    EXPECT_EQ(errorOf([&] { call(camera, "copyToByteArray", { nullObjectAtom, bytes }); }), 2007);
    EXPECT_NE(lastMessage.find("rect"), std::string::npos) << lastMessage;
    EXPECT_EQ(errorOf([&] { call(camera, "copyToVector", { rectangle(0, 0, 1, 1), nullObjectAtom }); }), 2007);
    EXPECT_NE(lastMessage.find("destination"), std::string::npos) << lastMessage;
    // Before the first frame nothing is copied.
    ASSERT_EQ(errorOf([&] {
        call(camera, "copyToByteArray", { rectangle(0, 0, 4, 4), bytes });
        EXPECT_EQ(number(get(bytes, "length")), 0);
        EXPECT_EQ(number(get(camera, "activityLevel")), -1);
        call(video, "attachCamera", { camera });
    }),
        0)
        << lastMessage;
    scripts.listen(core, api::display::objectOfAtom(camera), "activity", "onDescribedEvent");
    ASSERT_EQ(errorOf([&] { call(camera, "setMotionLevel", { intAtom(0), intAtom(2000) }); }), 0) << lastMessage;
    media::CoreCamera& capture = *devices.find("0");
    auto serviceUntil = [&](const std::function<bool()>& done) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            platform.setTime(platform.time() + 10);
            core->serviceCameras();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    };
    auto traced = [&](const char* part) {
        return std::any_of(platform.traceLines.begin(), platform.traceLines.end(),
            [&](const std::string& line) { return line.find(part) != std::string::npos; });
    };
    // Any motion reaches a motion level of 0: the camera is active from its first measure.
    ASSERT_TRUE(serviceUntil([&] { return capture.frontStamp() != 0 && traced("activating=true"); }))
        << ::testing::PrintToString(platform.traceLines);

    // The whole frame into an empty vector: one frame of the pattern, pixel for pixel.
    constexpr int32_t width = 160;
    constexpr int32_t height = 120;
    std::vector<uint32_t> copied;
    ASSERT_EQ(errorOf([&] {
        EXPECT_GE(number(get(camera, "activityLevel")), 0);
        Atom vector = uintVector(0, false, 0);
        call(camera, "copyToVector", { rectangle(-5, -5, 400, 400), vector });
        auto* values = static_cast<pondrak::UIntVectorObject*>(api::display::objectOfAtom(vector));
        for (uint32_t i = 0; i < values->get_length(); ++i)
            copied.push_back(values->elementAt(i));
    }),
        0)
        << lastMessage;
    ASSERT_EQ(copied.size(), size_t(width * height));
    std::vector<uint8_t> pattern(size_t(width * height * 4));
    auto argbOf = [&](int32_t x, int32_t y) {
        const uint8_t* pixel = pattern.data() + (size_t(y) * width + size_t(x)) * 4;
        return uint32_t(pixel[3]) << 24 | uint32_t(pixel[2]) << 16 | uint32_t(pixel[1]) << 8 | pixel[0];
    };
    bool matched = false;
    auto* synthetic = static_cast<media::SyntheticCamera*>(capture.platform());
    for (uint64_t n = synthetic->frameNumber(); n > 0 && !matched; --n) {
        media::SyntheticCamera::drawPattern(n, pattern.data(), width, height);
        matched = true;
        for (int32_t i = 0; i < width * height && matched; ++i)
            matched = copied[size_t(i)] == argbOf(i % width, i / width);
    }
    ASSERT_TRUE(matched);

    ASSERT_EQ(errorOf([&] {
        // A 2 x 3 area (edges rounded: x 10..12, y 21..24) at position 4 of a big-endian array.
        set(bytes, "position", intAtom(4));
        call(camera, "copyToByteArray", { rectangle(10.4, 20.6, 2, 3), bytes });
        EXPECT_EQ(number(get(bytes, "length")), 28);
        EXPECT_EQ(number(get(bytes, "position")), 28);
        auto& store = static_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(bytes))->store();
        for (int32_t i = 0; i < 6; ++i) {
            uint32_t expected = argbOf(10 + i % 2, 21 + i / 2);
            const uint8_t* at = store.data() + 4 + 4 * i;
            EXPECT_EQ(uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3], expected) << i;
        }
        // Little-endian: each value in the host's order; an area outside the frame copies nothing.
        set(bytes, "endian", text("littleEndian"));
        set(bytes, "position", intAtom(0));
        call(camera, "copyToByteArray", { rectangle(159, 119, 5, 5), bytes });
        EXPECT_EQ(number(get(bytes, "position")), 4);
        uint32_t corner;
        std::memcpy(&corner, store.data(), 4);
        EXPECT_EQ(corner, argbOf(159, 119));
        call(camera, "copyToByteArray", { rectangle(200, 10, 5, 5), bytes });
        call(camera, "copyToByteArray", { rectangle(5, 5, -2, 3), bytes });
        EXPECT_EQ(number(get(bytes, "position")), 4);

        // A longer vector keeps its later elements.
        Atom longer = uintVector(10, false, 7);
        call(camera, "copyToVector", { rectangle(0, 0, 2, 2), longer });
        EXPECT_EQ(number(get(longer, "length")), 10);
        EXPECT_EQ(uint32_t(number(get(longer, "3"))), argbOf(1, 1));
        EXPECT_EQ(number(get(longer, "4")), 7);
    }),
        0)
        << lastMessage;
    // A fixed vector that would have to grow refuses as its length does.
    EXPECT_EQ(errorOf([&] { call(camera, "copyToVector", { rectangle(0, 0, 2, 2), uintVector(2, true, 0) }); }), 1126);

    // Once nothing shows the camera it stops, and an active camera reports inactivity at once.
    EXPECT_FALSE(traced("activating=false"));
    ASSERT_EQ(errorOf([&] { call(video, "attachCamera", { nullObjectAtom }); }), 0) << lastMessage;
    core->serviceCameras();
    EXPECT_FALSE(capture.isCapturing());
    EXPECT_TRUE(traced("activating=false")) << ::testing::PrintToString(platform.traceLines);
    ASSERT_EQ(errorOf([&] { EXPECT_EQ(number(get(camera, "activityLevel")), -1); }), 0);
    DevicePermissions::install(nullptr);
    devices.clear();
}

} // namespace
} // namespace player::testing
