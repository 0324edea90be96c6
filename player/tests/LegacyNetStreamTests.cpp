// The legacy NetStream's media through the player (`LegacyNetStreamMedia`): a stream of nginx's
// recorded application (a clip ffmpeg made) reaches the media streams' engine, which fills its
// buffer ("NetStream.Buffer.Full" from the engine, not the server), hands the clip's metadata to
// the object's onMetaData at its time and runs the stream's clock; a stream that publishes the
// player's camera and microphone (`LegacyCaptureHost`) to nginx plays back in ffmpeg.

#include "foundation/tests/TestSupport.h"
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/NetConnection.h"
#include "legacy/runtime/NetStream.h"
#include "media/capture/CameraDevices.h"
#include "media/capture/CoreCamera.h"
#include "media/capture/CoreMicrophone.h"
#include "media/capture/MicrophoneDevices.h"
#include "net/connections/tests/RtmpServer.h"
#include "player/core/DevicePermissions.h"
#include "player/script/LegacyCaptureHost.h"
#include "player/script/LegacyNetConnectionHost.h"
#include "player/script/LegacyNetStreamMedia.h"
#include "player/security/SecurityContext.h"
#include "player/tests/CameraPermission.h"
#include "player/tests/LegacyTestValues.h"
#include "player/tests/PublishedMediaChecks.h"
#include "player/tests/ScriptPlayerTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace player::testing {
namespace {

using legacy::NativeCallInfo;
using legacy::ScriptAtom;
using legacy::ScriptObject;

std::vector<std::string> g_legacyStreamHeard;

void hearLegacyStream(NativeCallInfo& call)
{
    std::string line = call.methodId == 1 ? "onMetaData" : "onStatus";
    ScriptObject* info = call.argc ? call.args[0].getObject() : nullptr;
    ScriptAtom value;
    if (info && call.player->getMemberByName(info, call.methodId == 1 ? "width" : "code", &value))
        line += " " + legacy::textOfValue(call.player, value);
    g_legacyStreamHeard.push_back(line);
}

ScriptAtom streamNumber(legacy::CorePlayer& engine, double value)
{
    ScriptAtom atom;
    atom.initNumber(&engine, value);
    return atom;
}

class StreamEngine final : public legacy::CorePlayer {
public:
    StreamEngine()
    {
        setContentVersion(10);
        setRootContentVersion(10);
    }
};

class PlayerLegacyNetStreams : public ScriptPlayerTest {
public:
    void SetUp() override
    {
        ScriptPlayerTest::SetUp();
        g_legacyStreamHeard.clear();
        SecurityContext& context = core->security().contextForURL("app:/legacy.zkt");
        connections = std::make_unique<LegacyNetConnectionHost>(*core, context);
        media = std::make_unique<LegacyNetStreamMedia>(*core, context);
        engine = std::make_unique<StreamEngine>();
        engine->setNetConnectionHost(connections.get());
        engine->setNetStreamMediaHost(media.get());
    }
    void TearDown() override
    {
        engine.reset();
        media.reset();
        connections.reset();
        ScriptPlayerTest::TearDown();
    }
    ScriptAtom call(legacy::NativeFunction natives, int64_t method, ScriptObject* self, std::vector<ScriptAtom> args)
    {
        NativeCallInfo info { engine.get(), nullptr, int32_t(args.size()), args.data(), false, ScriptAtom(), legacyObject(self),
            method, 0, nullptr };
        natives(info);
        return info.result;
    }
    bool heard(const std::string& line) const
    {
        return std::find(g_legacyStreamHeard.begin(), g_legacyStreamHeard.end(), line) != g_legacyStreamHeard.end();
    }
    // The network step on ticks of 40 ms of the player's clock, until the condition holds or
    // twenty seconds pass.
    bool stepUntil(const std::function<bool()>& done)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < until) {
            platform.setTime(platform.time() + 40);
            engine->pumpNetConnections();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    std::unique_ptr<LegacyNetConnectionHost> connections;
    std::unique_ptr<LegacyNetStreamMedia> media;
    std::unique_ptr<StreamEngine> engine;
};

TEST_F(PlayerLegacyNetStreams, ARecordedStreamFillsTheEnginesBufferAndRunsItsClock)
{
    if (!netconn::testing::RtmpServer::isInstalled())
        GTEST_SKIP() << "nginx with its RTMP module is not installed";
    netconn::testing::RtmpServer server;
    ASSERT_TRUE(server.start()) << server.error();
    if (!server.writeTestClip("recorded.mp4"))
        GTEST_SKIP() << "ffmpeg could not make the recorded stream";
    ScriptObject* nc = engine->newScriptObject(0);
    call(legacy::netConnectionNatives, 200, nullptr, { legacyObject(nc) });
    std::string url = "rtmp://127.0.0.1:" + std::to_string(server.port()) + "/vod";
    call(legacy::netConnectionNatives, 0, nc, { legacyText(*engine, url) });
    ScriptObject* ns = engine->newScriptObject(0);
    ns->setVariableByName("onStatus", legacyObject(engine->newNativeFunction(hearLegacyStream, 0)), 0);
    ns->setVariableByName("onMetaData", legacyObject(engine->newNativeFunction(hearLegacyStream, 1)), 0);
    ScriptAtom none;
    call(legacy::netStreamNatives, 203, ns, { legacyObject(ns), legacyObject(nc), none });
    ASSERT_EQ(ns->kind, legacy::kKindNetStream);
    call(legacy::netStreamNatives, 4, ns, { streamNumber(*engine, 0.5) });
    ScriptAtom null;
    null.setNull();
    call(legacy::netStreamNatives, 202, ns, { legacyObject(ns), legacyText(*engine, "play"), null, legacyText(*engine, "recorded.mp4"),
                                                streamNumber(*engine, 0) });
    ASSERT_TRUE(stepUntil([&] { return heard("onStatus NetStream.Buffer.Full") && heard("onMetaData 160"); }))
        << ::testing::PrintToString(g_legacyStreamHeard) << server.log();
    EXPECT_TRUE(heard("onStatus NetStream.Play.Start"));
    // The figures of the stream's decoding: its pictures are H.264 (7) and its sound AAC (10).
    // The video thread may lag on a busy machine: the clock waits for its first picture.
    auto figure = [&](int64_t method) { return engine->toNumber(call(legacy::netStreamNatives, method, ns, {})); };
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (figure(307) == 0 && std::chrono::steady_clock::now() < until) {
        engine->pumpNetConnections();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_GT(figure(307), 0);
    ASSERT_TRUE(stepUntil([&] { return figure(300) > 1; }));
    EXPECT_EQ(figure(311), 7);
    EXPECT_EQ(figure(313), 10);
    EXPECT_GE(figure(304), 0);
    EXPECT_GE(figure(452), 0);
    // The buffer's settings read back in seconds what was set; what is no time is 0.
    struct Setting {
        int64_t get;
        double set;
        double read;
    };
    const Setting settings[] = { { 400, 90, 90 }, { 400, -3, 0 }, { 450, 2.5, 2.5 }, { 450, std::nan(""), 0 }, { 410, 0, 0 } };
    for (const Setting& c : settings) {
        call(legacy::netStreamNatives, c.get + 1, ns, { streamNumber(*engine, c.set) });
        EXPECT_EQ(figure(c.get), c.read) << c.get << " " << c.set;
    }
    ScriptAtom on;
    on.initBoolean(true);
    call(legacy::netStreamNatives, 6, ns, { on });
    EXPECT_TRUE(engine->toBoolean(call(legacy::netStreamNatives, 5, ns, {})));
    // The numbers taken without effect, and the setter of the read-only properties.
    for (int64_t method : { 308, 309, 310, 312, 344, 1000 })
        EXPECT_EQ(call(legacy::netStreamNatives, method, ns, { streamNumber(*engine, 5) }).getType(), legacy::kTypeUndefined) << method;
    EXPECT_GT(figure(300), 1);
    call(legacy::netStreamNatives, 0, ns, {});
    EXPECT_TRUE(engine->raisedErrors().empty());
}

void inertLegacyClass(NativeCallInfo&) { }

// A file's bytes; empty when it cannot be read.
std::vector<char> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), {});
}

// We publish the synthetic camera and microphone (its 1 kHz tone) through a legacy NetStream to
// nginx's live application, with the metadata our stream sends, then unpublish. ffprobe reads the
// metadata, and ffmpeg plays the live stream back: our Spark pictures show the camera's pattern
// and the sound is the tone. Once detached the devices stop capturing.
TEST_F(PlayerLegacyNetStreams, APublishedCameraAndMicrophonePlayBackInFfmpeg)
{
    if (!netconn::testing::RtmpServer::isInstalled())
        GTEST_SKIP() << "nginx with its RTMP module is not installed";
    if (std::system("ffmpeg -hide_banner -decoders 2>/dev/null | grep -q nellymoser") != 0)
        GTEST_SKIP() << "ffmpeg with the Nellymoser decoder is not installed";
    netconn::testing::RtmpServer server;
    ASSERT_TRUE(server.start()) << server.error();
    GrantedDevices permission;
    DevicePermissions::install(&permission);
    media::CameraDevices::instance().clear();
    media::MicrophoneDevices::instance().clear();
    auto capture = std::make_unique<LegacyCaptureHost>(true, true, [&] { return platform.time(); });
    engine->setCaptureHost(capture.get());
    for (const char* name : { "Camera", "Microphone" }) {
        ScriptObject* classObject = engine->newNativeFunction(inertLegacyClass, 0);
        classObject->setVariableByName("prototype", legacyObject(engine->newScriptObject(0)), 0);
        engine->globalObject()->setVariableByName(name, legacyObject(classObject), 0);
    }
    ScriptObject* camera = call(legacy::cameraNatives, 200, nullptr, {}).getObject();
    ScriptObject* microphone = call(legacy::microphoneNatives, 200, nullptr, {}).getObject();
    ASSERT_TRUE(camera && microphone);
    call(legacy::microphoneNatives, 4, microphone, { legacyText(*engine, "Nellymoser") });

    // The player's clock, which stamps what is published, follows the real one.
    auto started = std::chrono::steady_clock::now();
    int32_t startTime = platform.time();
    auto step = [&] {
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        platform.setTime(startTime + int32_t(elapsed.count()));
        capture->serviceCameras();
        engine->pumpNetConnections();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    auto stepUntilHeard = [&](const std::string& line) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!heard(line) && std::chrono::steady_clock::now() < until)
            step();
        return heard(line);
    };
    std::string url = "rtmp://127.0.0.1:" + std::to_string(server.port()) + "/live";
    ScriptObject* nc = engine->newScriptObject(0);
    call(legacy::netConnectionNatives, 200, nullptr, { legacyObject(nc) });
    call(legacy::netConnectionNatives, 0, nc, { legacyText(*engine, url) });
    ScriptObject* ns = engine->newScriptObject(0);
    ns->setVariableByName("onStatus", legacyObject(engine->newNativeFunction(hearLegacyStream, 0)), 0);
    ScriptAtom none;
    ScriptAtom null;
    null.setNull();
    call(legacy::netStreamNatives, 203, ns, { legacyObject(ns), legacyObject(nc), none });
    // Sending before publishing goes nowhere; so does an object of another kind attached.
    call(legacy::netStreamNatives, 3, ns, { legacyText(*engine, "onNothing") });
    call(legacy::netStreamNatives, 2, ns, { legacyObject(engine->newScriptObject(0)) });
    call(legacy::netStreamNatives, 2, ns, { legacyObject(camera) });
    call(legacy::netStreamNatives, 1, ns, { legacyObject(microphone) });
    call(legacy::netStreamNatives, 202, ns, { legacyObject(ns), legacyText(*engine, "publish"), null, legacyText(*engine, "legacycam"),
                                                legacyText(*engine, "live") });
    ASSERT_TRUE(stepUntilHeard("onStatus NetStream.Publish.Start")) << ::testing::PrintToString(g_legacyStreamHeard) << server.log();

    // The data sent while publishing is the stream's metadata, which ffprobe reads; ffmpeg then
    // plays the live stream while we keep publishing.
    ScriptObject* metadata = engine->newScriptObject(0);
    metadata->setVariableByName("width", streamNumber(*engine, 160), 0);
    call(legacy::netStreamNatives, 3, ns, { legacyText(*engine, "@setDataFrame"), legacyText(*engine, "onMetaData"), legacyObject(metadata) });
    std::string tags = foundation::processTempPath("legacy-published.tags");
    std::string sound = foundation::processTempPath("legacy-published.raw");
    std::string pictures = foundation::processTempPath("legacy-published.yuv");
    // The programs run while the movie keeps publishing.
    auto runWhilePublishing = [&](const std::string& command) {
        int exitCode = -1;
        std::atomic<bool> finished { false };
        std::thread player([&] {
            exitCode = std::system(command.c_str());
            finished = true;
        });
        while (!finished)
            step();
        player.join();
        return exitCode;
    };
    std::string probe = "timeout 30 ffprobe -v error -show_entries format_tags -of default=noprint_wrappers=1 " + url + "/legacycam > " + tags;
    // The metadata reaches nginx at the movie's next steps: a probe that came first sees none and
    // asks again (five times at most).
    std::vector<char> tagBytes;
    for (int attempt = 0; attempt < 5; ++attempt) {
        ASSERT_EQ(runWhilePublishing(probe), 0) << probe << "\n" << server.log();
        tagBytes = fileBytes(tags);
        if (std::string(tagBytes.begin(), tagBytes.end()).find("TAG:displayWidth=") != std::string::npos)
            break;
    }
    // What is published carries the player's clock, which follows the real one: a stall of the
    // capture threads on a loaded machine leaves a gap in the timestamps. ffmpeg counts the sound
    // and the pictures it keeps by their number (a second and a half of sound, and of pictures at
    // 15 a second), so that a gap makes it read longer rather than keep less.
    std::string command = "timeout 30 ffmpeg -hide_banner -loglevel error -y -i " + url + "/legacycam -map 0:a -af asetpts=N/SR/TB -t 1.5 -f s16le -ac 1 -ar 16000 "
        + sound + " -map 0:v -vf setpts=N/15/TB -t 1.5 -fps_mode passthrough -f rawvideo -pix_fmt yuv420p " + pictures;
    ASSERT_EQ(runWhilePublishing(command), 0) << command << "\n" << server.log();
    std::vector<char> soundBytes = fileBytes(sound);
    std::vector<int16_t> samples(soundBytes.size() / 2);
    std::memcpy(samples.data(), soundBytes.data(), samples.size() * 2);
    // A second and a half at 16 kHz, to within a few packets.
    EXPECT_GE(samples.size(), 23000u);
    // Past the decoder's start, the sound is the tone.
    if (samples.size() > 4000)
        samples.erase(samples.begin(), samples.begin() + 4000);
    EXPECT_GT(powerShareAt(samples, 1000, 16000), 0.8);
    std::vector<char> pictureBytes = fileBytes(pictures);
    constexpr size_t kPictureBytes = 160 * 120 * 3 / 2;
    // Pictures come at the rate the loaded machine captures and codes them: a few are enough.
    ASSERT_GE(pictureBytes.size() / kPictureBytes, 3u);
    size_t last = (pictureBytes.size() / kPictureBytes - 1) * kPictureBytes;
    std::vector<uint8_t> luma(pictureBytes.begin() + ptrdiff_t(last), pictureBytes.begin() + ptrdiff_t(last + 160 * 120));
    EXPECT_GT(bestPatternPSNR(luma, 160, 120), 30.0);
    // nginx keeps the fields it knows of the metadata, the width among them.
    EXPECT_NE(std::string(tagBytes.begin(), tagBytes.end()).find("TAG:displayWidth=160"), std::string::npos)
        << std::string(tagBytes.begin(), tagBytes.end());
    std::remove(tags.c_str());
    std::remove(sound.c_str());
    std::remove(pictures.c_str());

    // publish(false) stops publishing (the server hears it as given); detached, the devices stop
    // capturing.
    ScriptAtom no;
    no.initBoolean(false);
    legacy::NetStream* publishing = engine->netConnections().findStream(*ns);
    ASSERT_NE(publishing, nullptr);
    EXPECT_TRUE(publishing->isPublishing());
    call(legacy::netStreamNatives, 202, ns, { legacyObject(ns), legacyText(*engine, "publish"), null, no });
    EXPECT_FALSE(publishing->isPublishing());
    EXPECT_EQ(publishing->publishingStreamId(), 0u);
    call(legacy::netStreamNatives, 1, ns, { null });
    call(legacy::netStreamNatives, 2, ns, {});
    call(legacy::netStreamNatives, 0, ns, {});
    step();
    EXPECT_FALSE(media::CameraDevices::instance().find("0")->isCapturing());
    EXPECT_FALSE(media::MicrophoneDevices::instance().find(0)->isCapturing());
    EXPECT_TRUE(engine->raisedErrors().empty());
    engine.reset();
    capture.reset();
    DevicePermissions::install(nullptr);
    media::CameraDevices::instance().clear();
    media::MicrophoneDevices::instance().clear();
}

} // namespace
} // namespace player::testing
