// A Video placed by a movie of the older script language, shown through the legacy engine's
// Video natives (class 667) on a stage played headless: the synthetic camera of the player's
// capture devices (`LegacyCaptureHost`) and then a stream file ffmpeg made, played by a NetStream
// of a null connection (`LegacyNetStreamMedia`); the rendered stage is checked against the
// camera's pattern and ffmpeg's RGB decoding of the stream's pictures.

#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/NetConnection.h"
#include "legacy/runtime/NetStream.h"
#include "media/capture/CameraDevices.h"
#include "media/capture/CoreCamera.h"
#include "media/capture/SyntheticCamera.h"
#include "movie/display/HeadlessMoviePlayer.h"
#include "movie/display/LegacyDisplayBridge.h"
#include "movie/display/SObject.h"
#include "player/script/LegacyCaptureHost.h"
#include "player/script/LegacyNetConnectionHost.h"
#include "player/script/LegacyNetStreamMedia.h"
#include "player/core/CorePlayer.h"
#include "player/security/SecurityContext.h"
#include "player/tests/LegacyTestValues.h"
#include "player/tests/ScriptPlayerTest.h"
#include "player/tests/VideoPictureChecks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace player::testing {
namespace {

using legacy::NativeCallInfo;
using legacy::ScriptAtom;
using legacy::ScriptObject;

enum : int64_t { kVideoAttach = 1, kVideoClear = 2, kVideoWidth = 32, kVideoHeight = 34, kVideoSetDeblocking = 39 };
enum : int64_t { kCameraSetMode = 0, kCameraSetQuality = 1, kCameraSetMotionLevel = 3, kCameraSetLoopback = 4, kCameraActivityLevel = 110,
    kCameraCurrentFps = 112, kCameraGet = 200 };

// What the camera's "onActivity" heard, in order.
std::vector<bool> g_activityHeard;

void hearActivity(NativeCallInfo& call)
{
    g_activityHeard.push_back(call.argc >= 1 && call.player->toBoolean(call.args[0]));
}
enum : int64_t { kConnect = 0, kConnectionInit = 200, kStreamCall = 202, kStreamConstruct = 203 };

class LegacyVideo : public ScriptPlayerTest {
public:
    void SetUp() override
    {
        ScriptPlayerTest::SetUp();
        media::CameraDevices::instance().clear();
        stage = std::make_unique<movie::HeadlessMoviePlayer>(movie::HeadlessMoviePlayer::Options {});
        std::string error;
        ASSERT_TRUE(stage->loadFile(std::string(GLIMT_MOVIE_DIR) + "/player_legacy_video_stage.zkt", &error)) << error;
        stage->playFrame();
        engine = std::make_unique<movie::LegacyMoviePlayer>(stage->displayPlayer(), *movie::asSObject(stage->movie()->rootObject()));
        SecurityContext& context = core->security().contextForURL("app:/legacy_video.zkt");
        capture = std::make_unique<LegacyCaptureHost>(true, false, [this] { return platform.time(); });
        connections = std::make_unique<LegacyNetConnectionHost>(*core, context);
        streams = std::make_unique<LegacyNetStreamMedia>(*core, context);
        engine->setCaptureHost(capture.get());
        engine->setNetConnectionHost(connections.get());
        engine->setNetStreamMediaHost(streams.get());
        screen = engine->findTargetFromRoot("screen");
        ASSERT_NE(screen, nullptr);
        // What the Video constructor makes of the placed clip's object.
        engine->timelineObject(screen)->kind = legacy::kKindVideo;
    }
    void TearDown() override
    {
        engine.reset();
        streams.reset();
        connections.reset();
        capture.reset();
        stage.reset();
        media::CameraDevices::instance().clear();
        ScriptPlayerTest::TearDown();
    }
    ScriptAtom call(legacy::NativeFunction natives, int64_t method, const ScriptAtom& self, std::vector<ScriptAtom> args)
    {
        NativeCallInfo info { engine.get(), engine->rootClip(), int32_t(args.size()), args.data(), false, ScriptAtom(), self, method,
            0, nullptr };
        natives(info);
        return info.result;
    }
    ScriptAtom video(int64_t method, std::vector<ScriptAtom> args = {})
    {
        ScriptAtom self;
        self.initClip(screen);
        return call(legacy::videoNatives, method, self, std::move(args));
    }
    ScriptAtom number(double value)
    {
        ScriptAtom atom;
        atom.initNumber(engine.get(), value);
        return atom;
    }
    // The render's pixels of the box (x, y, width, height), as 24-bit RGB rows.
    std::vector<uint8_t> renderedBox(int32_t x, int32_t y, int32_t width, int32_t height)
    {
        stage->invalidateAll();
        stage->render();
        const std::vector<uint8_t>& rgba = stage->display().rgba();
        std::vector<uint8_t> box;
        for (int32_t row = y; row < y + height; ++row) {
            for (int32_t column = x; column < x + width; ++column) {
                const uint8_t* pixel = rgba.data() + (size_t(row) * size_t(stage->width()) + size_t(column)) * 4;
                box.insert(box.end(), pixel, pixel + 3);
            }
        }
        return box;
    }
    // Steps the player's camera and network work on 40 ms ticks until the condition holds or
    // twenty seconds pass.
    bool stepUntil(const std::function<bool()>& done)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < until) {
            platform.setTime(platform.time() + 40);
            capture->serviceCameras();
            engine->pumpNetConnections();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    // The best match of the Video's box among ffmpeg's pictures of the stream.
    double bestStreamPictureMatch()
    {
        std::vector<uint8_t> shown = renderedBox(0, 0, kPictureWidth, kPictureHeight);
        double best = 0;
        for (size_t n = 0;; ++n) {
            std::vector<uint8_t> reference = referencePicture(n, 1);
            if (reference.empty())
                return best;
            best = std::max(best, psnr(shown, reference));
        }
    }

    std::unique_ptr<movie::HeadlessMoviePlayer> stage;
    std::unique_ptr<movie::LegacyMoviePlayer> engine;
    std::unique_ptr<LegacyCaptureHost> capture;
    std::unique_ptr<LegacyNetConnectionHost> connections;
    std::unique_ptr<LegacyNetStreamMedia> streams;
    legacy::ScriptThread* screen { nullptr };
};

// The camera at 320 x 240 fills the Video with one frame of its pattern and captures while the
// Video shows it; the stream then takes its place (the camera stops) and shows its pictures as
// ffmpeg decodes them. Detached, the Video keeps its last picture while the stream plays on;
// clear empties it.
TEST_F(LegacyVideo, ShowsTheCameraThenAStreamAsFfmpegDecodesIt)
{
    EXPECT_TRUE(allPixelsAre(renderedBox(0, 0, 480, 240), 0, 0, 0x80));
    EXPECT_EQ(video(kVideoWidth).getType(), legacy::kTypeUndefined);

    ScriptAtom none;
    ScriptAtom camera = call(legacy::cameraNatives, kCameraGet, none, {});
    ASSERT_NE(camera.getObject(), nullptr);
    call(legacy::cameraNatives, kCameraSetMode, camera, { number(320), number(240), number(30) });
    video(kVideoAttach, { camera });
    video(kVideoAttach, { camera });
    media::CoreCamera& core320 = *media::CameraDevices::instance().find("0");
    auto* synthetic = static_cast<media::SyntheticCamera*>(core320.platform());
    ASSERT_TRUE(stepUntil([&] { return core320.frontStamp() != 0; }));
    capture->serviceCameras();
    EXPECT_TRUE(core320.isCapturing());
    EXPECT_TRUE(showsAPatternFrame(renderedBox(0, 0, 320, 240), *synthetic));
    // Beside the Video the stage is untouched.
    EXPECT_TRUE(allPixelsAre(renderedBox(320, 0, 160, 240), 0, 0, 0x80));
    EXPECT_EQ(legacy::textOfValue(engine.get(), video(kVideoWidth)), "320");
    EXPECT_EQ(legacy::textOfValue(engine.get(), video(kVideoHeight)), "240");

    ScriptAtom null;
    null.setNull();
    ScriptObject* connection = engine->newScriptObject(0);
    call(legacy::netConnectionNatives, kConnectionInit, none, { legacyObject(connection) });
    call(legacy::netConnectionNatives, kConnect, legacyObject(connection), { null });
    ScriptObject* stream = engine->newScriptObject(0);
    call(legacy::netStreamNatives, kStreamConstruct, legacyObject(stream), { legacyObject(stream), legacyObject(connection), none });
    ASSERT_EQ(stream->kind, legacy::kKindNetStream);
    video(kVideoAttach, { legacyObject(stream) });
    call(legacy::netStreamNatives, kStreamCall, legacyObject(stream),
        { legacyObject(stream), legacyText(*engine, "play"), null, legacyText(*engine, "file://" + kStreamFile) });
    // No Video shows the camera now: it stops capturing at the player's next step.
    capture->serviceCameras();
    EXPECT_FALSE(core320.isCapturing());
    ASSERT_TRUE(stepUntil([&] { return bestStreamPictureMatch() > 42.0; }));
    // Some pictures on, the Video still shows one of the stream's as ffmpeg decodes it.
    int32_t start = platform.time();
    ASSERT_TRUE(stepUntil([&] { return platform.time() - start > 400; }));
    EXPECT_GT(bestStreamPictureMatch(), 42.0);
    EXPECT_EQ(legacy::textOfValue(engine.get(), video(kVideoWidth)), "320");

    video(kVideoAttach, { null });
    std::vector<uint8_t> kept = renderedBox(0, 0, 320, 240);
    int32_t detached = platform.time();
    ASSERT_TRUE(stepUntil([&] { return platform.time() - detached > 400; }));
    EXPECT_EQ(renderedBox(0, 0, 320, 240), kept);
    video(kVideoClear);
    EXPECT_TRUE(allPixelsAre(renderedBox(0, 0, 320, 240), 0, 0, 0x80));
    EXPECT_TRUE(engine->raisedErrors().empty());
}

// A legacy stream is one of the player's streams: its suspension holds the stream where it
// stands, its restoration lets it run on, and a new display rebuilds its decoders while its
// pictures keep showing as ffmpeg decodes them.
TEST_F(LegacyVideo, ThePlayersWalksReachALegacyStream)
{
    ScriptAtom none;
    ScriptAtom null;
    null.setNull();
    ScriptObject* connection = engine->newScriptObject(0);
    call(legacy::netConnectionNatives, kConnectionInit, none, { legacyObject(connection) });
    call(legacy::netConnectionNatives, kConnect, legacyObject(connection), { null });
    ScriptObject* stream = engine->newScriptObject(0);
    call(legacy::netStreamNatives, kStreamConstruct, legacyObject(stream), { legacyObject(stream), legacyObject(connection), none });
    video(kVideoAttach, { legacyObject(stream) });
    call(legacy::netStreamNatives, kStreamCall, legacyObject(stream),
        { legacyObject(stream), legacyText(*engine, "play"), null, legacyText(*engine, "file://" + kStreamFile) });
    legacy::NetStream* playing = engine->netConnections().findStream(*stream);
    ASSERT_NE(playing, nullptr);
    ASSERT_TRUE(stepUntil([&] { return playing->time() > 0.3 && bestStreamPictureMatch() > 42.0; }));

    core->corePlayer().suspendNetStreams();
    double suspendedAt = playing->time();
    int32_t start = platform.time();
    ASSERT_TRUE(stepUntil([&] { return platform.time() - start > 400; }));
    EXPECT_EQ(playing->time(), suspendedAt);
    core->corePlayer().restoreNetStreams();
    ASSERT_TRUE(stepUntil([&] { return playing->time() > suspendedAt + 0.2; }));

    core->corePlayer().resetNetStreamVideo();
    double resetAt = playing->time();
    ASSERT_TRUE(stepUntil([&] { return playing->time() > resetAt + 0.2; }));
    EXPECT_GT(bestStreamPictureMatch(), 42.0);
    EXPECT_TRUE(engine->raisedErrors().empty());
}

// The camera's figures while a Video shows it: the frames shown count for currentFps; without an
// "onActivity" the motion is not measured (the level reads -1), with one and a motion level of 0
// the first measure makes it active; once nothing shows the camera, the level is -1 again and
// the object hears at once that the activity stopped.
TEST_F(LegacyVideo, TheCamerasActivityAndFrameRateFollowTheFramesShown)
{
    g_activityHeard.clear();
    ScriptAtom none;
    ScriptAtom camera = call(legacy::cameraNatives, kCameraGet, none, {});
    ASSERT_NE(camera.getObject(), nullptr);
    auto figure = [&](int64_t id) { return engine->toNumber(call(legacy::cameraNatives, id, camera, {})); };
    EXPECT_EQ(figure(kCameraActivityLevel), -1);
    EXPECT_EQ(figure(kCameraCurrentFps), 0);
    call(legacy::cameraNatives, kCameraSetMode, camera, { number(320), number(240), number(30) });
    video(kVideoAttach, { camera });
    media::CoreCamera& core = *media::CameraDevices::instance().find("0");
    auto* synthetic = static_cast<media::SyntheticCamera*>(core.platform());
    uint64_t first = 0;
    ASSERT_TRUE(stepUntil([&] {
        if (!first)
            first = synthetic->frameNumber();
        return first && synthetic->frameNumber() > first + 4 && figure(kCameraCurrentFps) > 0;
    }));
    // A frame at most each 40 ms step.
    EXPECT_LE(figure(kCameraCurrentFps), 25);
    EXPECT_EQ(figure(kCameraActivityLevel), -1);
    EXPECT_TRUE(g_activityHeard.empty());

    ScriptAtom handler;
    handler.initObject(engine->newNativeFunction(hearActivity, 0));
    camera.getObject()->setVariableByName("onActivity", handler, 0);
    call(legacy::cameraNatives, kCameraSetMotionLevel, camera, { number(0), number(2000) });
    ASSERT_TRUE(stepUntil([&] { return !g_activityHeard.empty(); }));
    EXPECT_EQ(g_activityHeard, std::vector<bool> { true });
    EXPECT_GE(figure(kCameraActivityLevel), 0);
    EXPECT_LE(figure(kCameraActivityLevel), 100);

    ScriptAtom null;
    null.setNull();
    video(kVideoAttach, { null });
    capture->serviceCameras();
    EXPECT_FALSE(core.isCapturing());
    EXPECT_EQ(g_activityHeard, (std::vector<bool> { true, false }));
    EXPECT_EQ(figure(kCameraActivityLevel), -1);
    EXPECT_TRUE(engine->raisedErrors().empty());
}

// A camera that loops back its frames measures their motion whether or not its object listens.
TEST_F(LegacyVideo, ALoopedBackCameraMeasuresItsActivity)
{
    ScriptAtom none;
    ScriptAtom camera = call(legacy::cameraNatives, kCameraGet, none, {});
    ASSERT_NE(camera.getObject(), nullptr);
    ScriptAtom yes;
    yes.initBoolean(true);
    call(legacy::cameraNatives, kCameraSetLoopback, camera, { yes });
    video(kVideoAttach, { camera });
    ASSERT_TRUE(stepUntil([&] { return engine->toNumber(call(legacy::cameraNatives, kCameraActivityLevel, camera, {})) >= 0; }));
    EXPECT_TRUE(engine->raisedErrors().empty());
}

// With loopback on, the Video shows the camera's frames as its stream carries them, through the
// coder the script Videos use: near a frame of the pattern but not one, nearer at quality 100
// than at quality 1; with loopback off, the frame itself.
TEST_F(LegacyVideo, ALoopedBackCameraShowsItsFramesCodedAtItsQuality)
{
    ScriptAtom none;
    ScriptAtom camera = call(legacy::cameraNatives, kCameraGet, none, {});
    ASSERT_NE(camera.getObject(), nullptr);
    call(legacy::cameraNatives, kCameraSetMode, camera, { number(320), number(240), number(30) });
    video(kVideoAttach, { camera });
    media::CoreCamera& core = *media::CameraDevices::instance().find("0");
    auto* synthetic = static_cast<media::SyntheticCamera*>(core.platform());
    // The Video's box once a new frame was shown.
    auto nextShown = [&] {
        uint64_t stamp = core.frontStamp();
        EXPECT_TRUE(stepUntil([&] { return core.frontStamp() != stamp; })) << "no new frame";
        return renderedBox(0, 0, 320, 240);
    };
    auto set = [&](bool loopback, int32_t quality) {
        ScriptAtom flag;
        flag.initBoolean(loopback);
        call(legacy::cameraNatives, kCameraSetQuality, camera, { number(0), number(quality) });
        call(legacy::cameraNatives, kCameraSetLoopback, camera, { flag });
    };
    checkLoopedBackFrames(*synthetic, set, nextShown);
    EXPECT_TRUE(engine->raisedErrors().empty());
}

// A placed video clip's object takes the Video class of _global when it is made, as the engine
// over a played movie binds every clip's class: with the class it is a Video object (kind 17, the
// Video properties on its prototype) that the Video natives act on; without one it stays a plain
// clip object that they leave alone.
TEST_F(LegacyVideo, APlacedVideosObjectIsAVideoObjectOfTheGlobalClass)
{
    for (bool withClass : { false, true }) {
        SCOPED_TRACE(withClass ? "with _global.Video" : "without");
        engine.reset();
        engine = std::make_unique<movie::LegacyMoviePlayer>(stage->displayPlayer(), *movie::asSObject(stage->movie()->rootObject()));
        engine->setCaptureHost(capture.get());
        if (withClass)
            engine->globalObject()->setVariableByName("Video", engine->makeNativeClass(legacy::videoNatives, 0, nullptr, nullptr), 0);
        screen = engine->findTargetFromRoot("screen");
        ASSERT_NE(screen, nullptr);
        ScriptObject* object = engine->timelineObject(screen);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->kind, withClass ? legacy::kKindVideo : legacy::kKindObject);
        ScriptAtom width;
        EXPECT_EQ(engine->getMemberByName(object, "width", &width), withClass);
        EXPECT_EQ(screen->displayNode()->videoFlags() & 0xE, 0);
        video(kVideoSetDeblocking, { number(9) });
        EXPECT_EQ(screen->displayNode()->videoFlags() & 0xE, withClass ? 7 << 1 : 0);
        EXPECT_TRUE(engine->raisedErrors().empty());
    }
}

} // namespace
} // namespace player::testing
