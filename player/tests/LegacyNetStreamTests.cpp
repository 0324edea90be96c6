// The legacy NetStream's media through the player (`LegacyNetStreamMedia`): a stream of nginx's
// recorded application (a clip ffmpeg made) reaches the media streams' engine, which fills its
// buffer ("NetStream.Buffer.Full" from the engine, not the server), hands the clip's metadata to
// the object's onMetaData at its time and runs the stream's clock.

#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/NetConnection.h"
#include "legacy/runtime/NetStream.h"
#include "net/connections/tests/RtmpServer.h"
#include "player/script/LegacyNetConnectionHost.h"
#include "player/script/LegacyNetStreamMedia.h"
#include "player/security/SecurityContext.h"
#include "player/tests/LegacyTestValues.h"
#include "player/tests/ScriptPlayerTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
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
    ASSERT_TRUE(stepUntil([&] { return engine->toNumber(call(legacy::netStreamNatives, 300, ns, {})) > 1; }));
    call(legacy::netStreamNatives, 0, ns, {});
    EXPECT_TRUE(engine->raisedErrors().empty());
}

} // namespace
} // namespace player::testing
