// Video textures: a NetStream's pictures shown in a Context3D's video texture, drawn over the
// back buffer and read back, against ffmpeg's own decoding of the same stream.
#include "gpu3d/gles/GLESContext3D.h"
#include "media/capture/CameraDevices.h"
#include "media/capture/SyntheticCamera.h"
#include "player/library/net/NetStreamObject.h"
#include "player/library/net/NetStreamPlayback.h"
#include "player/tests/CameraPermission.h"
#include "player/tests/Stage3DTestSupport.h"
#include "player/tests/StreamPlaying.h"

#include "movie/ScriptPlayer.h"
#include "tests/support/RootedValues.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <thread>

namespace player::testing {
namespace {

using api::display::ApiClass;

// The Spark stream made by ffmpeg for the media streams' tests, and ffmpeg's RGB pictures of it.
const std::string kTextureStreamFile = std::string(GLIMT_STREAM_FIXTURES) + "/stream_spark_mp3.qbz";
const std::string kTextureStreamPictures = std::string(GLIMT_STREAM_FIXTURES) + "/stream_spark_mp3.rgb";
constexpr int32_t kTexturePictureWidth = 320;
constexpr int32_t kTexturePictureHeight = 240;

class VideoTexture3DTest : public Stage3DTest {
protected:
    void SetUp() override
    {
        Stage3DTest::SetUp();
        player->setContentVersion(30);
        // A root movie gives the stream's play its security context.
        movieContext.player = player;
        movieContext.bytecode = core;
        rootMovie = std::make_unique<movie::ScriptPlayer>(&movieContext);
        rootMovie->setRoot(true);
        rootMovie->setRequestUrl("app:/video.zkt");
        player->addTimeline(rootMovie.get());
        keptAtoms = std::make_unique<pondrak::testing::RootedValues<Atom>>(core->gc());
    }
    void TearDown() override
    {
        keptAtoms.reset();
        player->removeTimeline(rootMovie.get());
        Stage3DTest::TearDown();
        rootMovie.reset();
    }
    // Kept across script entries: the stream, once closed, and the textures are held by
    // nothing else the collector sees.
    Atom keep(Atom object)
    {
        keptAtoms->push_back(object);
        return object;
    }
    Atom construct(ApiClass kind, std::initializer_list<Atom> arguments)
    {
        std::vector<Atom> argv { pondrak::nullObjectAtom };
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return core->events().apiClass(kind)->construct(int32_t(arguments.size()), argv.data());
    }
    NetStreamPlayback& playback()
    {
        return *static_cast<NetStreamObject*>(api::display::objectOfAtom(stream))->playback();
    }
    bool playUntilPicture(uint32_t pictures)
    {
        return playStreamUntil(playback(), platform, *core, [&] { return pictureShown(playback(), pictures); });
    }
    // A stream on a connection without a server and a texture heard by "onStage3DEvent" that
    // shows it, before the stream plays the Spark file.
    bool startStream()
    {
        const std::string url = "file://" + kTextureStreamFile;
        pondrak::embed::Report started = run([&](Calls& call, Atom stage) {
            Atom context = call.get(stage, "context3D");
            Atom connection = keep(construct(ApiClass::NetConnection, {}));
            call(connection, "connect", pondrak::nullObjectAtom);
            stream = keep(construct(ApiClass::NetStream, { connection }));
            texture = keep(newTexture(call, context));
            call(texture, "attachNetStream", stream);
            EXPECT_EQ(call.get(texture, "videoWidth"), call.integer(0));
            call(stream, "play", call.text(url.c_str()));
        });
        EXPECT_TRUE(started.completed()) << started.message;
        return started.completed();
    }
    Atom newTexture(Calls& call, Atom context)
    {
        Atom made = call(context, "createVideoTexture");
        core->events().addListener(api::display::objectOfAtom(made), core->internStringLatin1("textureReady"),
            scripts.function(core, "onStage3DEvent"), false, 0, false);
        return made;
    }
    // The texture drawn over a back buffer of the picture's size, texel for pixel, read back as
    // RGB rows.
    std::vector<uint8_t> drawnPicture()
    {
        std::vector<uint32_t> pixels;
        pondrak::embed::Report drawn = run([&](Calls& call, Atom stage) {
            Atom context = call.get(stage, "context3D");
            drawTexturedQuad(call, context, texture, false, kTexturePictureWidth, kTexturePictureHeight);
            Atom bitmap = call.bitmap(kTexturePictureWidth, kTexturePictureHeight);
            call(context, "drawToBitmapData", bitmap);
            readPixels(bitmap, pixels);
        });
        EXPECT_TRUE(drawn.completed()) << drawn.message;
        std::vector<uint8_t> rgb;
        for (uint32_t pixel : pixels) {
            rgb.push_back(uint8_t(pixel >> 16));
            rgb.push_back(uint8_t(pixel >> 8));
            rgb.push_back(uint8_t(pixel));
        }
        return rgb;
    }
    static std::vector<uint8_t> ffmpegPicture(size_t n)
    {
        const size_t bytes = size_t(kTexturePictureWidth) * kTexturePictureHeight * 3;
        std::vector<uint8_t> picture(bytes);
        std::ifstream file(kTextureStreamPictures, std::ios::binary);
        file.seekg(std::streamoff(n * bytes));
        if (!file.read(reinterpret_cast<char*>(picture.data()), std::streamsize(bytes)))
            return {};
        return picture;
    }
    static double psnrOf(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        if (a.size() != b.size() || a.empty())
            return 0;
        double sum = 0;
        for (size_t i = 0; i < a.size(); ++i)
            sum += double(a[i] - b[i]) * double(a[i] - b[i]);
        return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
    }

    movie::PlayerContext movieContext {};
    std::unique_ptr<movie::ScriptPlayer> rootMovie;
    std::unique_ptr<pondrak::testing::RootedValues<Atom>> keptAtoms;
    Atom stream { pondrak::nullObjectAtom };
    Atom texture { pondrak::nullObjectAtom };
};

// The stream's pictures reach the texture as they are due: each announced by "textureReady" at
// the next idle step (the first after "renderState"), the texture taking the picture's size, and
// drawn as ffmpeg decodes them.
TEST_F(VideoTexture3DTest, StreamPicturesShowAsFfmpegDecodesThem)
{
    std::string reason;
    if (!makeContext(reason))
        GTEST_SKIP() << "no context: " << reason;
    std::string before = scripts.text(core, "stage3DEvents");
    ASSERT_TRUE(startStream());
    EXPECT_EQ(playback().frameConsumers().size(), 1u);
    // The stream's frame sink draws for the texture; the texture hears once how the pictures
    // are made (Spark: in software), with the first picture.
    EXPECT_TRUE(playback().engine().frameSink().isTextureMode());
    // The texture takes its pictures in memory: it offers no GPU frame source, nor does the view.
    EXPECT_EQ(playback().engine().frameSink().gpuFrameSource(media::kGpuRendererKind, media::kAnyCodec), nullptr);
    scripts.listen(core, api::display::objectOfAtom(texture), "renderState", "onStageVideoRenderState");

    for (uint32_t wanted : { 1u, 17u }) {
        ASSERT_TRUE(playUntilPicture(wanted)) << wanted;
        // The idle step may show the next picture due as well: the texture holds the last one.
        player->idle(false);
        size_t shown = playback().shownPictureNumber();
        EXPECT_NE(scripts.text(core, "stage3DEvents").find("textureReady", before.size()), std::string::npos);
        before = scripts.text(core, "stage3DEvents");
        EXPECT_EQ(platform.traceLines, std::vector<std::string> { "renderState software BT.601" });
        ASSERT_TRUE(run([&](Calls& call, Atom) {
            EXPECT_EQ(call.get(texture, "videoWidth"), call.integer(kTexturePictureWidth));
            EXPECT_EQ(call.get(texture, "videoHeight"), call.integer(kTexturePictureHeight));
        }).completed());
        // ffmpeg's conversion and ours differ by rounding: about 49 dB when written.
        EXPECT_GT(psnrOf(drawnPicture(), ffmpegPicture(shown)), 42.0) << "picture " << shown;
    }
    // The pictures' planes were converted in GL, with the decoder's table.
    if (auto* gles = dynamic_cast<glimt::gpu3d::GLESContext3D*>(stage3D->context()->engine())) {
        ASSERT_NE(gles->videoFrameUploader(), nullptr);
        EXPECT_GE(gles->videoFrameUploader()->framesUploaded(), 2u);
    }
}

// A closed stream's decoders are gone: with no Video to keep it on show, its last picture goes
// too. The texture showing it holds it no more (it draws black, keeping the picture's size) and
// announces nothing more, and a texture attached after the close takes nothing (its size stays
// 0, no "textureReady").
TEST_F(VideoTexture3DTest, AClosedStreamsLastPictureIsNotTaken)
{
    std::string reason;
    if (!makeContext(reason))
        GTEST_SKIP() << "no context: " << reason;
    ASSERT_TRUE(startStream());
    ASSERT_TRUE(playUntilPicture(2));
    player->idle(false);
    size_t shown = playback().shownPictureNumber();
    ASSERT_GT(psnrOf(drawnPicture(), ffmpegPicture(shown)), 42.0) << "picture " << shown;
    ASSERT_TRUE(run([&](Calls& call, Atom stage) {
        call(stream, "close");
        EXPECT_EQ(call.get(texture, "videoWidth"), call.integer(kTexturePictureWidth));
        EXPECT_EQ(call.get(texture, "videoHeight"), call.integer(kTexturePictureHeight));
        Atom later = newTexture(call, call.get(stage, "context3D"));
        call(later, "attachNetStream", stream);
        EXPECT_EQ(call.get(later, "videoWidth"), call.integer(0));
    }).completed());
    // On no Video, the close let the last picture go.
    EXPECT_EQ(playback().shownPicture(), nullptr);
    std::vector<uint8_t> drawn = drawnPicture();
    ASSERT_FALSE(drawn.empty());
    EXPECT_TRUE(std::all_of(drawn.begin(), drawn.end(), [](uint8_t value) { return value == 0; }));
    std::string before = scripts.text(core, "stage3DEvents");
    for (int tick = 0; tick < 3; ++tick) {
        core->serviceNetStreams();
        player->idle(false);
    }
    EXPECT_EQ(scripts.text(core, "stage3DEvents").find("textureReady", before.size()), std::string::npos);
}

// A StageVideo attached to the stream after the texture takes the stream from it: the texture
// lets the stream go (it leaves the stream's displays and announces no further picture) and
// keeps its size; attaching the stream to the texture again takes the stream back.
TEST_F(VideoTexture3DTest, AStageVideoAttachedLaterTakesTheStreamFromTheTexture)
{
    std::string reason;
    if (!makeContext(reason))
        GTEST_SKIP() << "no context: " << reason;
    ASSERT_TRUE(startStream());
    ASSERT_TRUE(playUntilPicture(2));
    player->idle(false);
    const size_t lastTaken = playback().shownPictureNumber();
    Atom stageVideo { pondrak::nullObjectAtom };
    pondrak::embed::Report attached = run([&](Calls& call, Atom) {
        Atom argv[] = { pondrak::nullObjectAtom };
        Atom stage = core->playerClass(PlayerClass::Stage)->construct(0, argv);
        stageVideo = keep(call.get(call.get(stage, "stageVideos"), "0"));
        call(stageVideo, "attachNetStream", stream);
    });
    ASSERT_TRUE(attached.completed()) << attached.message;
    EXPECT_FALSE(playback().engine().frameSink().isTextureMode());
    EXPECT_EQ(playback().frameConsumers().size(), 1u);
    std::string before = scripts.text(core, "stage3DEvents");
    ASSERT_TRUE(playUntilPicture(uint32_t(playback().shownPictureNumber()) + 3));
    player->idle(false);
    EXPECT_EQ(scripts.text(core, "stage3DEvents").find("textureReady", before.size()), std::string::npos);
    ASSERT_TRUE(run([&](Calls& call, Atom) {
        EXPECT_EQ(call.get(texture, "videoWidth"), call.integer(kTexturePictureWidth));
    }).completed());
    // Displaced, it keeps the last picture it took.
    EXPECT_GT(psnrOf(drawnPicture(), ffmpegPicture(lastTaken)), 42.0) << "picture " << lastTaken;
    ASSERT_TRUE(run([&](Calls& call, Atom) { call(texture, "attachNetStream", stream); }).completed());
    EXPECT_TRUE(playback().engine().frameSink().isTextureMode());
    EXPECT_EQ(playback().frameConsumers().size(), 1u);
    ASSERT_TRUE(playUntilPicture(uint32_t(playback().shownPictureNumber()) + 3));
    player->idle(false);
    EXPECT_NE(scripts.text(core, "stage3DEvents").find("textureReady", before.size()), std::string::npos);
}

// A texture attached to a stream a Video shows takes the stream from it: the Video forgets the
// stream (its videoWidth is 0), and the texture alone shows the pictures from then on, as ffmpeg
// decodes them.
TEST_F(VideoTexture3DTest, ATextureTakesTheStreamFromTheVideoShowingIt)
{
    std::string reason;
    if (!makeContext(reason))
        GTEST_SKIP() << "no context: " << reason;
    const std::string url = "file://" + kTextureStreamFile;
    Atom video { pondrak::nullObjectAtom };
    pondrak::embed::Report started = run([&](Calls& call, Atom) {
        Atom connection = keep(construct(ApiClass::NetConnection, {}));
        call(connection, "connect", pondrak::nullObjectAtom);
        stream = keep(construct(ApiClass::NetStream, { connection }));
        video = keep(construct(ApiClass::Video, {}));
        call(video, "attachNetStream", stream);
        call(stream, "play", call.text(url.c_str()));
    });
    ASSERT_TRUE(started.completed()) << started.message;
    ASSERT_TRUE(playUntilPicture(2));
    pondrak::embed::Report attached = run([&](Calls& call, Atom stage) {
        EXPECT_EQ(call.get(video, "videoWidth"), call.integer(kTexturePictureWidth));
        texture = keep(newTexture(call, call.get(stage, "context3D")));
        call(texture, "attachNetStream", stream);
        EXPECT_EQ(call.get(video, "videoWidth"), call.integer(0));
    });
    ASSERT_TRUE(attached.completed()) << attached.message;
    EXPECT_EQ(playback().frameConsumers().size(), 1u);
    EXPECT_TRUE(playback().engine().frameSink().isTextureMode());
    std::string before = scripts.text(core, "stage3DEvents");
    ASSERT_TRUE(playUntilPicture(uint32_t(playback().shownPictureNumber()) + 3));
    player->idle(false);
    EXPECT_NE(scripts.text(core, "stage3DEvents").find("textureReady", before.size()), std::string::npos);
    // Decoding restarted for the texture, and the pictures' numbers go on counting across the
    // restart: the picture on show is the file's of its time (25 a second).
    size_t shown = size_t(playback().shownPictureMs() / 40);
    EXPECT_GT(psnrOf(drawnPicture(), ffmpegPicture(shown)), 42.0) << "picture " << shown;
    ASSERT_TRUE(run([&](Calls& call, Atom) { call(stream, "close"); }).completed());
}

// The texture's render state names the decoder that makes its pictures only to a movie of the
// vendor's domain.
TEST_F(VideoTexture3DTest, TheRenderStateNamesTheDecoderToAVendorMovie)
{
    std::string reason;
    if (!makeContext(reason))
        GTEST_SKIP() << "no context: " << reason;
    const struct Case {
        const char* movieUrl;
        const char* heard;
    } cases[] = {
        { "https://www.example.net/lab.zkt", "renderState software null" },
        { "https://www.example.com/lab.zkt", "renderState software Software,Sorenson,Sorenson,," },
    };
    player->setVendorDomain("example.com");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movieUrl);
        player->setMovieUrl(c.movieUrl);
        platform.traceLines.clear();
        ASSERT_TRUE(startStream());
        scripts.listen(core, api::display::objectOfAtom(texture), "renderState", "onTextureRenderState");
        ASSERT_TRUE(playUntilPicture(2));
        player->idle(false);
        EXPECT_EQ(platform.traceLines, std::vector<std::string> { c.heard });
        ASSERT_TRUE(run([&](Calls& call, Atom) { call(stream, "close"); }).completed());
    }
}

// A texture that lets its stream go, attached to null or to another stream, holds no picture:
// it draws black, announces nothing more and keeps the size of its last picture.
TEST_F(VideoTexture3DTest, ATextureThatLetsItsStreamGoHoldsNoPicture)
{
    std::string reason;
    if (!makeContext(reason))
        GTEST_SKIP() << "no context: " << reason;
    const struct Case {
        const char* what;
        bool toNull;
    } cases[] = { { "attached to null", true }, { "attached to another stream", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(startStream());
        ASSERT_TRUE(playUntilPicture(2));
        player->idle(false);
        size_t shown = playback().shownPictureNumber();
        ASSERT_GT(psnrOf(drawnPicture(), ffmpegPicture(shown)), 42.0) << "picture " << shown;
        ASSERT_TRUE(run([&](Calls& call, Atom) {
            Atom other = pondrak::nullObjectAtom;
            if (!c.toNull) {
                Atom connection = keep(construct(ApiClass::NetConnection, {}));
                call(connection, "connect", pondrak::nullObjectAtom);
                other = keep(construct(ApiClass::NetStream, { connection }));
            }
            call(texture, "attachNetStream", other);
            EXPECT_EQ(call.get(texture, "videoWidth"), call.integer(kTexturePictureWidth));
        }).completed());
        std::vector<uint8_t> drawn = drawnPicture();
        ASSERT_FALSE(drawn.empty());
        EXPECT_TRUE(std::all_of(drawn.begin(), drawn.end(), [](uint8_t value) { return value == 0; }));
        std::string before = scripts.text(core, "stage3DEvents");
        ASSERT_TRUE(playUntilPicture(uint32_t(playback().shownPictureNumber()) + 3));
        player->idle(false);
        EXPECT_EQ(scripts.text(core, "stage3DEvents").find("textureReady", before.size()), std::string::npos);
        ASSERT_TRUE(run([&](Calls& call, Atom) { call(stream, "close"); }).completed());
    }
}

// What attachNetStream and attachCamera take: a NetStream or a Camera, or null (which
// detaches); another object is TypeError 1034. A fifth video texture of one context is Error
// 3691.
TEST_F(VideoTexture3DTest, SourcesAndLimitsAreChecked)
{
    std::string reason;
    if (!makeContext(reason))
        GTEST_SKIP() << "no context: " << reason;
    struct Case {
        const char* what;
        int32_t error;
        std::function<void(Calls&, Atom context)> work;
    };
    const Case cases[] = {
        { "null detaches", 0, [&](Calls& call, Atom context) {
             call(call(context, "createVideoTexture"), "attachNetStream", pondrak::nullObjectAtom);
         } },
        { "a bitmap is no stream", 1034, [&](Calls& call, Atom context) {
             call(call(context, "createVideoTexture"), "attachNetStream", call.bitmap(2, 2));
         } },
        { "a bitmap is no camera", 1034, [&](Calls& call, Atom context) {
             call(call(context, "createVideoTexture"), "attachCamera", call.bitmap(2, 2));
         } },
        { "five textures", 3691, [&](Calls& call, Atom context) {
             for (int i = 0; i < 5; ++i)
                 call(context, "createVideoTexture");
         } },
    };
    // The cases share one context: three video textures are made before the last case.
    for (const Case& c : cases) {
        pondrak::embed::Report report = run([&](Calls& call, Atom stage) { c.work(call, call.get(stage, "context3D")); });
        EXPECT_EQ(report.errorNumber, c.error) << c.what << ": " << report.message;
    }
}

// A camera's frames reach the texture as it captures them, announced by "textureReady", the
// texture taking the frame's size and drawn pixel for pixel as the synthetic camera paints its
// pattern. Attaching needs the camera's permission; once the texture lets go, it holds no frame,
// nothing shows the camera and its capture stops.
TEST_F(VideoTexture3DTest, CameraFramesShowAsTheCameraPaintsThem)
{
    std::string reason;
    if (!makeContext(reason))
        GTEST_SKIP() << "no context: " << reason;
    media::CameraDevices& devices = media::CameraDevices::instance();
    devices.clear();
    devices.scan(true);
    CameraPermission permission;
    DevicePermissions::install(&permission);
    Atom camera = pondrak::nullObjectAtom;
    auto attach = [&](Atom source) {
        return run([&](Calls& call, Atom) { call(texture, "attachCamera", source); });
    };
    pondrak::embed::Report made = run([&](Calls& call, Atom stage) {
        Atom context = call.get(stage, "context3D");
        texture = keep(call(context, "createVideoTexture"));
        core->events().addListener(api::display::objectOfAtom(texture), core->internStringLatin1("textureReady"),
            scripts.function(core, "onStage3DEvent"), false, 0, false);
        Atom cameraClass = core->events().apiClass(ApiClass::Camera)->toAtom();
        camera = keep(call(cameraClass, "getCamera"));
        call(camera, "setMode", call.integer(kTexturePictureWidth), call.integer(kTexturePictureHeight),
            core->doubleToAtom(30));
    });
    ASSERT_TRUE(made.completed()) << made.message;
    EXPECT_EQ(attach(camera).errorNumber, 3800);
    permission.answer = "granted";
    std::string before = scripts.text(core, "stage3DEvents");
    ASSERT_TRUE(attach(camera).completed());
    ASSERT_TRUE(attach(camera).completed());

    media::CoreCamera& capture = *devices.find("0");
    auto* synthetic = static_cast<media::SyntheticCamera*>(capture.platform());
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int32_t width = 0;
    while (std::chrono::steady_clock::now() < until && width == 0) {
        core->serviceCameras();
        ASSERT_TRUE(run([&](Calls& call, Atom) { width = core->atomToInt32(call.get(texture, "videoWidth")); }).completed());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(width, kTexturePictureWidth);
    player->idle(false);
    EXPECT_NE(scripts.text(core, "stage3DEvents").find("textureReady", before.size()), std::string::npos);
    // The frame drawn is one the camera painted since capture started.
    std::vector<uint8_t> drawn = drawnPicture();
    std::vector<uint8_t> pattern(size_t(kTexturePictureWidth) * kTexturePictureHeight * 4);
    double best = 0;
    for (uint64_t n = synthetic->frameNumber(); n > 0 && best < 99; --n) {
        media::SyntheticCamera::drawPattern(n, pattern.data(), kTexturePictureWidth, kTexturePictureHeight);
        std::vector<uint8_t> rgb;
        for (size_t i = 0; i < pattern.size(); i += 4)
            rgb.insert(rgb.end(), { pattern[i + 2], pattern[i + 1], pattern[i] });
        best = std::max(best, psnrOf(drawn, rgb));
    }
    EXPECT_GT(best, 50.0);

    // Let go, the texture holds no frame: it draws black and keeps the frame's size.
    ASSERT_TRUE(attach(pondrak::nullObjectAtom).completed());
    drawn = drawnPicture();
    ASSERT_FALSE(drawn.empty());
    EXPECT_TRUE(std::all_of(drawn.begin(), drawn.end(), [](uint8_t value) { return value == 0; }));
    ASSERT_TRUE(run([&](Calls& call, Atom) { width = core->atomToInt32(call.get(texture, "videoWidth")); }).completed());
    EXPECT_EQ(width, kTexturePictureWidth);
    core->serviceCameras();
    EXPECT_FALSE(capture.isCapturing());
    DevicePermissions::install(nullptr);
    devices.clear();
}

} // namespace
} // namespace player::testing
