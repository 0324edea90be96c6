// NetConnection to RTMP servers through the player: nginx's RTMP module (the fixture of the
// chunk layer's tests) and a Python server that rejects, pings and calls the client
// (net/connections/tests/rtmp_peer.py). Statuses reach a traced "netStatus" listener, call
// results a traced Responder, the server's calls the client's methods; each player tick
// delivers what arrived.

#include "codecs/video/VideoCodecHandle.h"
#include "foundation/tests/TestSupport.h"
#include "gc/GCRootedMember.h"
#include "host_ios/net/tests/PeerProcess.h"
#include "media/capture/CameraDevices.h"
#include "media/capture/MicrophoneDevices.h"
#include "media/capture/SyntheticCamera.h"
#include "media/streams/StreamVideoDecoder.h"
#include "player/core/DevicePermissions.h"
#include "player/tests/CameraPermission.h"
#include "player/tests/PublishedMediaChecks.h"
#include "player/library/media/CameraObject.h"
#include "player/library/media/MicrophoneObject.h"
#include "net/connections/tests/RtmpServer.h"
#include "net/connections/rtmp/ConnectProxy.h"
#include "net/connections/rtmp/MediaTag.h"
#include "net/connections/rtmp/NetConnectionIO.h"
#include "player/library/net/NetConnectionObject.h"
#include "player/library/net/NetStreamObject.h"
#include "player/library/net/NetStreamPlayback.h"
#include "player/library/net/ResponderObject.h"
#include "player/library/net/RtmpConnection.h"
#include "player/script/PlayerAvmCore.h"
#include "player/tests/RecordingPlayerTelemetry.h"
#include "player/tests/ScriptNetworkTest.h"
#include "player/tests/StreamFileTags.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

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
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace player::testing {
namespace {

using api::display::ApiClass;
using pondrak::Atom;

class ScriptServerConnections : public ScriptNetworkTest {
protected:
    ScriptServerConnections()
        : ScriptNetworkTest("app:/netconnection.zkt")
    {
    }
    void SetUp() override
    {
        ScriptNetworkTest::SetUp();
        player->setContentVersion(30);
        useProxy(0);
    }
    void TearDown() override
    {
        RtmpConnection::setTransportOpener(nullptr);
        earlierStreams.clear();
        earlierConnections.clear();
        streamKept.reset();
        responderKept.reset();
        connectionKept.reset();
        ScriptNetworkTest::TearDown();
    }

    // A new connection whose statuses are traced, with a client holding the server's methods.
    NetConnectionObject* connection()
    {
        if (connectionKept)
            earlierConnections.push_back(std::move(connectionKept));
        connectionKept = std::make_unique<grumel::GCRootedMember<NetConnectionObject>>(core->gc());
        EXPECT_EQ(errorOf([&] {
            Atom none[] = { pondrak::nullObjectAtom };
            *connectionKept = static_cast<NetConnectionObject*>(
                api::display::objectOfAtom(core->events().apiClass(ApiClass::NetConnection)->construct(0, none)));
            Atom client = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, none);
            core->toplevel()->setPublicProperty(client, text("serverHello"), scripts.function(core, "onServerHello")->toAtom());
            core->toplevel()->setPublicProperty(client, text("serverAdd"), scripts.function(core, "onServerAdd")->toAtom());
            connectionKept->get()->set_client(client);
        }), 0) << lastMessage;
        scripts.listen(core, connectionKept->get(), "netStatus", "onNetStatus");
        return connectionKept->get();
    }
    // A responder with the traced result function and, when asked, the status function.
    ResponderObject* responder(bool withStatus = true)
    {
        responderKept = std::make_unique<grumel::GCRootedMember<ResponderObject>>(core->gc());
        EXPECT_EQ(errorOf([&] {
            Atom argv[] = { pondrak::nullObjectAtom, scripts.function(core, "onResponderResult")->toAtom(),
                withStatus ? scripts.function(core, "onResponderStatus")->toAtom() : pondrak::nullObjectAtom };
            *responderKept = static_cast<ResponderObject*>(
                api::display::objectOfAtom(core->events().apiClass(ApiClass::Responder)->construct(2, argv)));
        }), 0) << lastMessage;
        return responderKept->get();
    }
    int32_t connect(NetConnectionObject* made, const std::string& url, std::vector<Atom> args = {})
    {
        return errorOf([&] { made->connect(text(url.c_str()), args.data(), uint32_t(args.size())); });
    }
    int32_t call(NetConnectionObject* made, const char* name, ResponderObject* to, std::vector<Atom> args = {})
    {
        return errorOf([&] { made->call(text(name), to, args.data(), uint32_t(args.size())); });
    }
    // Player ticks until the condition holds, or ten seconds pass.
    bool tickUntil(const std::function<bool()>& done)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            core->serviceNetStreams();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    // Player ticks until the line was traced, or ten seconds pass.
    bool tickUntilTraced(const std::string& line)
    {
        return tickUntil([&] { return traced(line); });
    }
    std::string lines() const
    {
        std::string all;
        for (const std::string& line : platform.traceLines)
            all += line + "\n";
        return all;
    }
    static std::string peerScript() { return std::string(GLIMT_RTMP_PEER_DIR) + "/rtmp_peer.py"; }
    // Connections go through the CONNECT proxy on this port of this machine (0: no proxy),
    // whatever the environment's settings.
    static void useProxy(int32_t port)
    {
        RtmpConnection::setTransportOpener([port](const netconn::TransportAttempt& attempt) {
            return netconn::openSocketTransport(attempt, {}, [port](const std::string&, int32_t, bool, netconn::ProxyAddress& proxy) {
                proxy = { "127.0.0.1", port };
                return port > 0;
            });
        });
    }

    // A stream on the connection, its statuses traced and its client holding onMetaData.
    NetStreamObject* stream(NetConnectionObject* on)
    {
        if (streamKept)
            earlierStreams.push_back(std::move(streamKept));
        streamKept = std::make_unique<grumel::GCRootedMember<NetStreamObject>>(core->gc());
        EXPECT_EQ(errorOf([&] {
            Atom argv[] = { pondrak::nullObjectAtom, on->toAtom() };
            *streamKept = static_cast<NetStreamObject*>(
                api::display::objectOfAtom(core->events().apiClass(ApiClass::NetStream)->construct(1, argv)));
            Atom none[] = { pondrak::nullObjectAtom };
            Atom client = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, none);
            core->toplevel()->setPublicProperty(client, text("onMetaData"), scripts.function(core, "onMetaDataCall")->toAtom());
            streamKept->get()->set_client(client);
        }), 0) << lastMessage;
        scripts.listen(core, streamKept->get(), "netStatus", "onNetStatus");
        return streamKept->get();
    }
    // Ticks of 40 ms of the player's clock (the clock waits while the buffer fills, and while the
    // video thread has not decoded what was handed on: a clock that outruns the decoder has late
    // pictures passed over, and these tests count every picture) until the condition holds, or
    // twenty seconds pass; each tick also runs the extra work.
    bool tickStream(const std::function<bool()>& done, const std::function<void()>& alongside = {})
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            if (alongside)
                alongside();
            media::NetStreamEngine& engine = streamKept->get()->playback()->engine();
            bool decoded = streamKept->get()->playback()->videoDecodedAll();
            if (decoded && (engine.isBuffering() || engine.dataEnded() || engine.bufferLength() > 200 || engine.isPaused()))
                platform.setTime(platform.time() + 40);
            core->serviceNetStreams();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    // Whether a traced line starts with the text.
    bool tracedStarting(const std::string& prefix) const
    {
        for (const std::string& line : platform.traceLines) {
            if (line.rfind(prefix, 0) == 0)
                return true;
        }
        return false;
    }

    // A stream with a buffer of a second on a connection to nginx's recorded application, which
    // holds a 4 s clip "recorded.mp4"; the test is skipped without nginx or ffmpeg.
    void openRecordedStream(netconn::testing::RtmpServer& server, NetStreamObject*& playing, uint32_t encoding = 0)
    {
        if (!netconn::testing::RtmpServer::isInstalled())
            GTEST_SKIP() << "nginx with its RTMP module is not installed";
        ASSERT_TRUE(server.start()) << server.error();
        std::string command = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi"
                              " -i sine=frequency=440:sample_rate=44100 -t 4 -c:v libx264 -g 25 -pix_fmt yuv420p -c:a aac "
            + server.mediaFolder() + "/recorded.mp4";
        if (std::system(command.c_str()) != 0)
            GTEST_SKIP() << "ffmpeg could not make the recorded stream";
        NetConnectionObject* made = connection();
        ASSERT_EQ(errorOf([&] { made->set_objectEncoding(encoding); }), 0) << lastMessage;
        ASSERT_EQ(connect(made, "rtmp://127.0.0.1:" + std::to_string(server.port()) + "/vod"), 0) << lastMessage;
        ASSERT_TRUE(tickUntilTraced("NetConnection.Connect.Success status Connection succeeded.")) << lines() << server.log();
        playing = stream(made);
        ASSERT_EQ(errorOf([&] { playing->set_bufferTime(1); }), 0) << lastMessage;
    }

    // The recorded stream played, with in-buffer seeking asked for or not.
    void playRecordedStream(netconn::testing::RtmpServer& server, NetStreamObject*& playing, bool inBufferSeek, uint32_t encoding = 0)
    {
        openRecordedStream(server, playing, encoding);
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(errorOf([&] {
            playing->set_inBufferSeek(inBufferSeek);
            Atom name = text("recorded.mp4")->toAtom();
            playing->play(&name, 1);
        }), 0) << lastMessage;
    }

    std::unique_ptr<grumel::GCRootedMember<NetConnectionObject>> connectionKept;
    std::unique_ptr<grumel::GCRootedMember<ResponderObject>> responderKept;
    std::unique_ptr<grumel::GCRootedMember<NetStreamObject>> streamKept;
    // What a test made before the newest connection and stream, kept until it ends.
    std::vector<std::unique_ptr<grumel::GCRootedMember<NetConnectionObject>>> earlierConnections;
    std::vector<std::unique_ptr<grumel::GCRootedMember<NetStreamObject>>> earlierStreams;
};

// A command the Python server sends on the stream's id (rtmp_peer.py "stream"), and the lines
// the stream's script traces for it; "$" stands for the transaction of a call pending on the
// connection (made with a responder that takes results only). A row without values runs its
// action on the stream instead; its check, when given, runs once the row is done.
struct StreamCommand {
    std::vector<const char*> values;
    std::vector<std::string> traced;
    std::function<void(NetStreamObject&)> action {};
    std::function<void(NetStreamObject&)> check {};
    // Lines the row causes at the stream's own pace (data due at its time), before or after the
    // row's marker: awaited, and left out of the ordered lines.
    std::vector<std::string> awaited {};
};

// The values of a row that sends the stream a status: "{code level description}".
std::vector<const char*> status(const char* written)
{
    return { "20", "onStatus", "0", "null", written };
}

// What the stream of a connection to that server does with each command, in order; the
// answers the server got back on the stream, as it reports them.
class ServerStreamCommands : public ScriptServerConnections {
protected:
    // An information object of a status.
    Atom info(const char* code, const char* level, const char* description)
    {
        Atom none[] = { pondrak::nullObjectAtom };
        Atom made = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, none);
        if (code)
            core->toplevel()->setPublicProperty(made, text("code"), text(code)->toAtom());
        core->toplevel()->setPublicProperty(made, text("level"), text(level)->toAtom());
        if (description)
            core->toplevel()->setPublicProperty(made, text("description"), text(description)->toAtom());
        return made;
    }
    // A value of a row: a number, null, an information object "{code level description}" or
    // "{code level description|details}" (a code of "-" leaves it out), or a string.
    Atom value(const char* written)
    {
        std::string textValue = written;
        if (textValue == "null")
            return pondrak::nullObjectAtom;
        if (textValue.size() > 1 && textValue.front() == '{') {
            char code[64] = {}, level[16] = {}, description[64] = {}, details[64] = {};
            std::sscanf(written, "{%63s %15s %63[^|}]|%63[^}]}", code, level, description, details);
            Atom made = info(std::string(code) == "-" ? nullptr : code, level, description);
            if (details[0])
                core->toplevel()->setPublicProperty(made, text("details"), text(details)->toAtom());
            return made;
        }
        char* end = nullptr;
        double number = std::strtod(written, &end);
        if (end && *end == 0 && end != written)
            return core->doubleToAtom(number);
        return text(written)->toAtom();
    }
    // Runs the rows against a server whose stream plays on a connection of the encoding, with
    // a client of two handlers or none (the stream is then its own client); the server's report
    // of the answers it got ("replies"), or of the buffer lengths it was told ("bufferLengths").
    // What the stream is set to before it plays (its buffer, in-buffer seeking), when given.
    enum class Client { Handlers, Itself };
    using StreamSetting = std::function<void(NetStreamObject&)>;
    std::string run(uint32_t encoding, const std::vector<StreamCommand>& rows, Client client = Client::Handlers,
        const StreamSetting& beforePlay = {}, const char* report = "replies")
    {
        PeerProcess server({ GLIMT_TEST_PYTHON, peerScript(), "stream" }, "PORT ");
        if (server.port() <= 0)
            return "no server";
        NetConnectionObject* made = connection();
        EXPECT_EQ(errorOf([&] { made->set_objectEncoding(encoding); }), 0) << lastMessage;
        EXPECT_EQ(connect(made, "rtmp://127.0.0.1:" + std::to_string(server.port()) + "/app"), 0) << lastMessage;
        if (!tickUntilTraced("NetConnection.Connect.Success status args=0"))
            return "not connected: " + lines();
        NetStreamObject* playing = stream(made);
        EXPECT_EQ(errorOf([&] {
            Atom none[] = { pondrak::nullObjectAtom };
            if (client == Client::Handlers) {
                Atom handlers = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, none);
                core->toplevel()->setPublicProperty(handlers, text("serverHello"), scripts.function(core, "onServerHello")->toAtom());
                core->toplevel()->setPublicProperty(handlers, text("serverAdd"), scripts.function(core, "onServerAdd")->toAtom());
                playing->set_client(handlers);
            }
            if (beforePlay)
                beforePlay(*playing);
            Atom name = text("live")->toAtom();
            playing->play(&name, 1);
        }), 0) << lastMessage;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (playing->serverStreamId() == 0 && std::chrono::steady_clock::now() < deadline) {
            core->serviceNetStreams();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (playing->serverStreamId() != 1)
            return "no stream id";
        for (size_t row = 0; row < rows.size(); ++row) {
            SCOPED_TRACE(row);
            platform.traceLines.clear();
            // Each row is followed by a status of its own: what the row caused comes before it.
            std::string marker = "Marker status " + std::to_string(row);
            std::string markerInfo = "{Marker status " + std::to_string(row) + "}";
            bool pending = std::find_if(rows[row].values.begin(), rows[row].values.end(), [](const char* written) {
                return std::string(written) == "$";
            }) != rows[row].values.end();
            ResponderObject* answering = pending ? responder(false) : nullptr;
            // An action's statuses come at the stream's next status step, a tenth of a second
            // later on the player's clock, before anything the server sends after it.
            if (rows[row].action) {
                EXPECT_EQ(errorOf([&] { rows[row].action(*playing); }), 0) << lastMessage;
                platform.setTime(platform.time() + 200);
                core->serviceNetStreams();
            }
            EXPECT_EQ(errorOf([&] {
                std::vector<Atom> args;
                for (const char* written : rows[row].values)
                    args.push_back(value(written));
                if (!args.empty())
                    made->call(text("inject"), answering, args.data(), uint32_t(args.size()));
                Atom markerArgs[] = { core->doubleToAtom(20), text("onStatus")->toAtom(), core->doubleToAtom(0), pondrak::nullObjectAtom,
                    value(markerInfo.c_str()) };
                made->call(text("inject"), nullptr, markerArgs, 5);
            }), 0) << lastMessage;
            EXPECT_TRUE(tickUntilTraced(marker)) << lines();
            for (const std::string& line : rows[row].awaited)
                EXPECT_TRUE(tickUntilTraced(line)) << lines();
            std::vector<std::string> seen(platform.traceLines.begin(), std::find(platform.traceLines.begin(), platform.traceLines.end(), marker));
            std::erase_if(seen, [&](const std::string& line) {
                return std::find(rows[row].awaited.begin(), rows[row].awaited.end(), line) != rows[row].awaited.end();
            });
            EXPECT_EQ(seen, rows[row].traced);
            if (rows[row].check)
                rows[row].check(*playing);
        }
        platform.traceLines.clear();
        EXPECT_EQ(call(made, report, responder()), 0) << lastMessage;
        if (!tickUntil([&] { return !platform.traceLines.empty(); }))
            return "no replies";
        return platform.traceLines.front();
    }
    // Checks that wait (ten seconds at most) until the stream holds the media of the time,
    // queued or already handed on by its data feeder and kept for seeks inside the buffer; or
    // until the feeder has handed on all of it (its thread runs when it can: under load the next
    // row could come first).
    enum class Held { QueuedOrPlayed, Played };
    std::function<void(NetStreamObject&)> holding(uint32_t ms, Held held, std::function<void(NetStreamObject&)> then = {})
    {
        return [this, ms, held, then](NetStreamObject& stream) {
            media::NetStreamEngine& engine = stream.playback()->engine();
            auto ready = [&] { return engine.newestHeldMs() >= ms && (held == Held::QueuedOrPlayed || engine.newestQueuedMs() < ms); };
            ASSERT_TRUE(tickUntil(ready)) << "the stream holds media up to " << engine.newestHeldMs() << " ms, queued up to "
                                          << engine.newestQueuedMs() << " ms; awaited " << ms;
            if (then)
                then(stream);
        };
    }
};

// On a connection that encodes in AMF3 the stream takes both command kinds; names match
// whatever their case; answers to the connection's pending calls reach their responders, a
// failure without a status handler the stream's listeners; the client's handlers are called by
// name alone and answered when the call carries a transaction, in the stream's framing.
TEST_F(ServerStreamCommands, CommandsOfAStreamOnAnAmf3Connection)
{
    const std::vector<StreamCommand> rows = {
        { { "17", "onStatus", "0", "null", "{NetStream.Custom.One status first}" }, { "NetStream.Custom.One status first" } },
        { { "20", "ONSTATUS", "0", "null", "{NetStream.Custom.Two status second}" }, { "NetStream.Custom.Two status second" } },
        // An AMF3 command whose first byte is not zero.
        { { "-17", "onStatus", "0", "null", "{NetStream.Custom.Three status dropped}" }, {} },
        { { "17", "onStatus", "0", "null", "{- status without a code}" }, { "undefined status without a code" } },
        { { "17", "onStatus", "0", "null", "no object" }, {} },
        { { "17", "serverHello", "0", "null", "hi", "42" }, { "serverHello hi 42" } },
        { { "17", "serverAdd", "9", "null", "2", "3" }, {} },
        { { "17", "noSuchHandler", "10", "null" }, {} },
        // A path never reaches anything but the client.
        { { "17", "a/b", "11", "null" }, {} },
        // The names of a peer's commands are not calls of the client.
        { { "17", "pause", "12", "null" }, {} },
        { { "17", "_RESULT", "$", "null", "answered" }, { "result answered" } },
        { { "17", "_error", "$", "null", "{Call.Failed.Here error refused}" }, { "Call.Failed.Here error refused" } },
        // An answer to no pending call does nothing.
        { { "17", "_result", "999", "null", "lost" }, {} },
        { { "17", "onStatus" }, {} },
    };
    EXPECT_EQ(run(3, rows), "result 17 _result 9 5; 17 _error 10 NetConnection.Call.Failed; 17 _error 11 NetConnection.Call.Failed");
}

// A server's data messages reach the stream's client whichever encoding they come in: AMF0
// data (18), AMF3 data (15: a zero byte, then the values) and the system's own data type (50).
TEST_F(ServerStreamCommands, DataMessagesOfEitherEncodingReachTheClient)
{
    const std::vector<StreamCommand> rows = {
        { { "18", "serverHello", "amf0", "1" }, {}, {}, {}, { "serverHello amf0 1" } },
        { { "15", "serverHello", "amf3", "2" }, {}, {}, {}, { "serverHello amf3 2" } },
        { { "50", "serverHello", "own", "3" }, {}, {}, {}, { "serverHello own 3" } },
    };
    EXPECT_EQ(run(3, rows), "result none");
}

// On a connection that encodes in AMF3 the stream's own commands are AMF3 command messages
// (17): one zero byte, then the AMF0 values.
TEST_F(ServerStreamCommands, AStreamOnAnAmf3ConnectionSendsItsCommandsAsAmf3Commands)
{
    const std::vector<StreamCommand> rows = {
        { {}, {}, [](NetStreamObject& stream) { stream.set_bufferTime(100); } },
        { {}, {}, [](NetStreamObject& stream) { stream.pause(); } },
        { {}, {}, [](NetStreamObject& stream) { stream.resume(); } },
        { {}, { "NetStream.SeekStart.Notify status Start Seeking 3000" }, [](NetStreamObject& stream) { stream.seek(3); } },
    };
    EXPECT_EQ(run(3, rows), "result 17 pause 0 true; 17 pause 0 false; 17 seek 0 3000");
}

// A server's stream that the player suspends in the background asks its server to stop sending
// (once, whatever the player asks again), and to send again when the player comes back; both
// commands carry that the stream is held. A stream the script paused is not suspended.
TEST_F(ServerStreamCommands, ASuspendedStreamStopsAndRestartsItsServersTransmission)
{
    auto background = [this](bool resume) {
        return [this, resume](NetStreamObject&) { core->corePlayer().pauseNetStreams(resume); };
    };
    const std::vector<StreamCommand> rows = {
        { {}, {}, [](NetStreamObject& stream) { stream.set_bufferTime(100); } },
        { {}, {}, background(false), [](NetStreamObject& stream) { EXPECT_TRUE(stream.playback()->engine().isBackgroundSuspended()); } },
        { {}, {}, background(false) },
        { {}, {}, background(true), [](NetStreamObject& stream) { EXPECT_FALSE(stream.playback()->engine().isBackgroundSuspended()); } },
        { {}, {}, [](NetStreamObject& stream) { stream.pause(); } },
        { {}, {}, background(false), [](NetStreamObject& stream) { EXPECT_FALSE(stream.playback()->engine().isBackgroundSuspended()); } },
        { {}, {}, background(true) },
    };
    EXPECT_EQ(run(0, rows), "result 20 stopTransmit 0 true; 20 startTransmit 0 true; 20 pause 0 true");
}

// On an AMF0 connection AMF3 commands are dropped, and answers go as AMF0 commands.
TEST_F(ServerStreamCommands, CommandsOfAStreamOnAnAmf0Connection)
{
    const std::vector<StreamCommand> rows = {
        { { "17", "onStatus", "0", "null", "{NetStream.Custom.One status first}" }, {} },
        { { "17", "serverAdd", "5", "null", "2", "3" }, {} },
        { { "20", "onStatus", "0", "null", "{NetStream.Custom.Two status second}" }, { "NetStream.Custom.Two status second" } },
        { { "20", "SERVERADD", "6", "null", "4", "3" }, {} },
        { { "20", "serverHello", "7", "null", "back", "1" }, { "serverHello back 1" } },
    };
    EXPECT_EQ(run(0, rows), "result 20 _error 6 NetConnection.Call.Failed; 20 _result 7 undefined");
}

// A stream that is its own client: the server's calls never reach the stream's operations
// (those of NetStream and of its bases) and are answered as failed; the stream plays on and its
// statuses still arrive.
TEST_F(ServerStreamCommands, AStreamThatIsItsOwnClientRunsNoneOfItsOperationsForTheServer)
{
    const std::vector<StreamCommand> rows = {
        { { "20", "close", "5", "null" }, {} },
        { { "20", "dispose", "6", "null" }, {} },
        { { "20", "attach", "7", "null", "null" }, {} },
        { { "20", "dispatchEvent", "8", "null", "null" }, {} },
        { { "20", "togglePause", "9", "null" }, {} },
        { { "20", "onStatus", "0", "null", "{NetStream.Custom.Still status playing}" }, { "NetStream.Custom.Still status playing" } },
    };
    EXPECT_EQ(run(0, rows, Client::Itself),
        "result 20 _error 5 NetConnection.Call.Failed; 20 _error 6 NetConnection.Call.Failed; 20 _error 7 NetConnection.Call.Failed; "
        "20 _error 8 NetConnection.Call.Failed; 20 _error 9 NetConnection.Call.Failed");
}

// The server's statuses of its play: a stop before any start (a status or a Stream Begin) is
// passed on but ends nothing; the details of a start or a transition name the resource played; a
// stop after a start means all was sent, and the buffer plays out.
TEST_F(ServerStreamCommands, TheServersPlayStatusesStartAndEndTheStream)
{
    auto resource = [](const char* name) {
        return [name](NetStreamObject& stream) { EXPECT_EQ(stream.playback()->engine().resourceName(), name); };
    };
    auto ended = [](bool expected) {
        return [expected](NetStreamObject& stream) { EXPECT_EQ(stream.playback()->engine().dataEnded(), expected); };
    };
    const std::vector<StreamCommand> rows = {
        { status("{NetStream.Play.Stop status early}"), { "NetStream.Play.Stop status early" }, {}, ended(false) },
        // A Stream Begin starts the play as well; the next one plays on after a stop.
        { { "4", "0", "1" }, {}, {}, ended(false) },
        { status("{NetStream.Play.Stop status begun}"), { "NetStream.Play.Stop status begun" }, {}, ended(true) },
        { { "4", "0", "1" }, {}, {}, ended(false) },
        { status("{NetStream.Play.Start status go|other.mp4}"), { "NetStream.Play.Start status go" }, {}, resource("other.mp4") },
        { status("{NetStream.Play.Transition status switched|third.mp4}"), { "NetStream.Play.Transition status switched" }, {},
            resource("third.mp4") },
        { status("{NetStream.Play.Start status again}"), { "NetStream.Play.Start status again" }, {}, resource("third.mp4") },
        { status("{NetStream.Play.Stop status done}"), { "NetStream.Play.Stop status done" }, {}, ended(true) },
    };
    EXPECT_EQ(run(0, rows), "result none");
}

// Pauses of a recorded stream that buffers (the server sent Stream Is Recorded) are the
// stream's own: it reports them and asks the server to go on sending ("pauseRaw"), to hold once
// its buffer reaches the pause limit ("pause" true) or to continue ("pause" false); the server's
// answers to those pauses are not heard twice, while a pause notice the stream did not ask for
// still arrives.
TEST_F(ServerStreamCommands, ARecordedStreamPausesLocallyAndSwallowsTheServersAnswers)
{
    const std::string pausing = "NetStream.Pause.Notify status undefined";
    const std::string unpausing = "NetStream.Unpause.Notify status undefined";
    const std::vector<StreamCommand> rows = {
        { { "4", "4", "1" }, {}, [](NetStreamObject& stream) { stream.set_bufferTime(1); } },
        { {}, { pausing }, [](NetStreamObject& stream) { stream.pause(); } },
        // The answer to "pauseRaw", then a notice nobody asked for.
        { status("{NetStream.Pause.Notify status answer}"), {} },
        { status("{NetStream.Pause.Notify status unasked}"), { "NetStream.Pause.Notify status unasked" } },
        // Nothing may be buffered while paused: the server is asked to hold.
        { {}, {}, [](NetStreamObject& stream) { stream.set_maxPauseBufferTime(0); } },
        { status("{NetStream.Pause.Notify status held}"), {} },
        { status("{NetStream.Unpause.Notify status answer}"), {} },
        { {}, { unpausing }, [](NetStreamObject& stream) { stream.resume(); } },
        // A resume while playing: the next resume keeps what is buffered and starts the play.
        { {}, { unpausing }, [](NetStreamObject& stream) { stream.resume(); } },
        { {}, { pausing }, [](NetStreamObject& stream) {
            stream.set_maxPauseBufferTime(600);
            stream.pause();
        } },
        { {}, { unpausing, "NetStream.Play.Start status undefined" }, [](NetStreamObject& stream) { stream.resume(); } },
    };
    EXPECT_EQ(run(0, rows), "result 20 pauseRaw 0 true; 20 pause 0 true; 20 pause 0 false; 20 pause 0 false; 20 pauseRaw 0 true; 20 pauseRaw 0 false");
}

// What a stream's play buffer holds and whether it drops what the server sends until the
// server begins the stream anew.
std::function<void(NetStreamObject&)> holds(uint32_t newestMs, bool awaitsServer)
{
    return [newestMs, awaitsServer](NetStreamObject& stream) {
        media::NetStreamEngine& engine = stream.playback()->engine();
        EXPECT_EQ(engine.newestQueuedMs(), newestMs);
        EXPECT_EQ(engine.sendPending(), awaitsServer);
    };
}

// An empty audio message from the server at the time: it marks the stream's timeline without
// a format to decode, so it stays in the buffer until the clock reaches it.
std::vector<const char*> audioAt(const char* ms)
{
    return { "8", ms };
}

// Seeks of a recorded stream with in-buffer seeking: inside what is buffered (forward short of
// the newest message, back to the oldest played) they are served there and the server hears
// "seekRaw"; it is asked to stop sending while far more than the buffer time is buffered (once:
// a second request sends nothing), and to send again when a seek forward leaves less than the
// buffer time. A seek outside asks the server ("seek"): the buffer goes at once, and what the
// server still sends for the old position is dropped until it begins the stream anew.
// The stream buffers and keeps what it plays for such seeks from the start, so that the start
// of its timeline is held whenever its data feeder hands it on; the rows with media wait until
// the stream holds them (the first until its feeder handed them on) before the next row seeks.
TEST_F(ServerStreamCommands, SeeksOfARecordedStreamAreServedFromItsBufferOrAskedOfTheServer)
{
    const std::string seekStart = "NetStream.SeekStart.Notify status Start Seeking ";
    auto seekTo = [](double seconds) { return [seconds](NetStreamObject& stream) { stream.seek(seconds); }; };
    auto servedAt = [&](const char* ms) {
        return std::vector<std::string> { seekStart + ms, std::string("NetStream.Seek.Notify status Seeking ") + ms + ";client-inBufferSeek",
            "NetStream.Play.Start status undefined" };
    };
    auto withFull = [](std::vector<std::string> lines) {
        lines.push_back("NetStream.Buffer.Full status undefined");
        return lines;
    };
    const std::vector<StreamCommand> rows = {
        // The clock never reaches what is buffered: the server's messages lie far ahead.
        { { "4", "4", "1" }, {} },
        { audioAt("4000000"), {}, {}, holding(4000000, Held::Played) },
        { audioAt("8000000"), {}, {}, holding(8000000, Held::QueuedOrPlayed, holds(8000000, false)) },
        // The buffer filled, and moved keeping what it holds.
        { {}, withFull(servedAt("6000000")), seekTo(6000) },
        // Back to a played message: more than three buffer times stay buffered; what the
        // server sends until it follows is dropped.
        { {}, servedAt("2000000"), seekTo(2000), holds(8000000, true) },
        { {}, servedAt("2500000"), seekTo(2500) },
        // Forward, with less than the buffer time left.
        { {}, servedAt("6000000"), seekTo(6000) },
        { {}, { seekStart + "9000000" }, seekTo(9000), holds(9000000, true) },
        { audioAt("9100000"), {}, {}, holds(9000000, true) },
        { { "4", "0", "1" }, {}, {}, holds(9000000, false) },
        { audioAt("9200000"), {}, {}, holds(9200000, false) },
    };
    auto buffering = [](NetStreamObject& stream) {
        stream.set_bufferTime(1000);
        stream.set_inBufferSeek(true);
    };
    EXPECT_EQ(run(0, rows, Client::Handlers, buffering),
        "result 20 seekRaw 0 6000000; 20 seekRaw 0 2000000; 20 stopTransmit 0 false; 20 seekRaw 0 2500000; 20 seekRaw 0 6000000; "
        "20 startTransmit 0 false; 20 seek 0 9000000");
}

// A recorded stream pauses here while the server goes on sending ("pauseRaw" true); its resume
// asks the server to send from the stream's time again ("pauseRaw" false) and drops the buffer.
// Once the pause buffer time is reached the server is asked to hold ("pause" true): what it
// still sends is dropped until it begins the stream anew after the resume ("pause" false). A
// resume while playing asks the server to continue where the buffer ends: its Stream Begin
// keeps the buffer. (The buffer time is longer than what is buffered: nothing plays meanwhile.)
TEST_F(ServerStreamCommands, PausesOfARecordedStreamKeepOrDropItsBuffer)
{
    const std::string pausing = "NetStream.Pause.Notify status undefined";
    const std::string unpausing = "NetStream.Unpause.Notify status undefined";
    const std::string started = "NetStream.Play.Start status undefined";
    auto pause = [](NetStreamObject& stream) { stream.pause(); };
    auto resume = [](NetStreamObject& stream) { stream.resume(); };
    const std::vector<StreamCommand> rows = {
        { { "4", "4", "1" }, {}, [](NetStreamObject& stream) { stream.set_bufferTime(1000); } },
        { audioAt("30000"), {}, {}, holds(30000, false) },
        { {}, { pausing }, pause, holds(30000, false) },
        { {}, { unpausing, started }, resume, holds(0, false) },
        { audioAt("40000"), {}, {}, holds(40000, false) },
        { {}, { pausing }, [](NetStreamObject& stream) {
            stream.set_maxPauseBufferTime(0);
            stream.pause();
        }, holds(40000, true) },
        { audioAt("50000"), {}, {}, holds(40000, true) },
        { {}, { unpausing }, resume, holds(40000, true) },
        { { "4", "0", "1" }, {}, {}, holds(40000, false) },
        // The stream begins again at the server's next message.
        { audioAt("60000"), {}, {}, holds(60000, false) },
        { {}, { unpausing }, resume, holds(60000, true) },
        { audioAt("70000"), {}, {}, holds(60000, true) },
        { { "4", "0", "1" }, {}, {}, holds(60000, false) },
        { audioAt("80000"), {}, {}, holds(80000, false) },
    };
    EXPECT_EQ(run(0, rows),
        "result 20 pauseRaw 0 true; 20 pauseRaw 0 false; 20 pauseRaw 0 true; 20 pause 0 true; 20 pause 0 false; 20 pause 0 false");
}

// play2 "switch" with a negative offset asks the server for the end of what is buffered (at
// most 3 s ahead) and waits for its transition; an offset not after the stream's time fails
// here and sends nothing. "resume" asks the server to continue where the buffer ends.
TEST_F(ServerStreamCommands, Play2SwitchAndResumeOfAServerStream)
{
    auto play2 = [this](const char* transition, double offset) {
        return [this, transition, offset](NetStreamObject& stream) {
            Atom none[] = { pondrak::nullObjectAtom };
            Atom options = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, none);
            core->toplevel()->setPublicProperty(options, text("streamName"), text("next")->toAtom());
            core->toplevel()->setPublicProperty(options, text("transition"), text(transition)->toAtom());
            if (!std::isnan(offset))
                core->toplevel()->setPublicProperty(options, text("offset"), core->doubleToAtom(offset));
            stream.play2(options);
        };
    };
    auto switching = [](bool pending, int64_t offsetMs) {
        return [pending, offsetMs](NetStreamObject& stream) {
            EXPECT_EQ(stream.playback()->engine().transitionPending(), pending);
            EXPECT_EQ(stream.playback()->engine().switchOffsetMs(), offsetMs);
        };
    };
    const std::vector<StreamCommand> rows = {
        // Nothing plays: 2 s are buffered of a buffer time of 10 s.
        { { "4", "4", "1" }, {}, [](NetStreamObject& stream) { stream.set_bufferTime(10); } },
        { audioAt("2000"), {} },
        { {}, {}, play2("switch", -1), switching(true, 2000) },
        { {}, { "NetStream.Play.Failed error Switch offset is earlier than current stream time" }, play2("switch", 0) },
        { status("{NetStream.Play.Transition status switched}"), { "NetStream.Play.Transition status switched" }, {}, switching(false, -1) },
        { {}, {}, play2("switch", NAN), switching(true, -1) },
        { {}, {}, play2("resume", NAN), [](NetStreamObject& stream) { EXPECT_TRUE(stream.playback()->engine().sendPending()); } },
    };
    EXPECT_EQ(run(0, rows), "result 20 play2 0 2; 20 play2 0 null; 20 play2 0 2");
}

// bufferTime tells the server how much to send ahead (Set Buffer Length: the stream's id and
// the time in ms), once when the stream gets its id and then at each change only: setting the
// value the stream has sends nothing. A buffer time of 0 (the stream then decodes ahead) is
// told too.
TEST_F(ServerStreamCommands, BufferTimeTellsTheServerOnlyOfChanges)
{
    auto bufferTime = [](double seconds) { return [seconds](NetStreamObject& stream) { stream.set_bufferTime(seconds); }; };
    const std::vector<StreamCommand> rows = {
        { {}, {}, bufferTime(2) },
        { {}, {}, bufferTime(3) },
        { {}, {}, bufferTime(3) },
        { {}, {}, bufferTime(2.5) },
        { {}, {}, bufferTime(0) },
        { {}, {}, bufferTime(-1) },
    };
    EXPECT_EQ(run(0, rows, Client::Handlers, bufferTime(2), "bufferLengths"), "result 1 2000; 1 3000; 1 2500; 1 0");
}

// A stream without a buffer time decodes ahead: a seek has nothing buffered to be served from and
// goes to the server ("seek"), and what arrives for the old position is dropped until the server
// begins the stream anew; a pause and a resume go to the server as they are. A stream that gets
// no buffer time never tells the server a buffer length.
TEST_F(ServerStreamCommands, AStreamWithoutABufferTimeSeeksAndPausesWithTheServer)
{
    auto awaitsServer = [](bool awaits) {
        return [awaits](NetStreamObject& stream) {
            EXPECT_TRUE(stream.playback()->engine().decodesAhead());
            EXPECT_EQ(stream.playback()->engine().sendPending(), awaits);
        };
    };
    const std::vector<StreamCommand> rows = {
        { {}, { "NetStream.SeekStart.Notify status Start Seeking 3000" }, [](NetStreamObject& stream) { stream.seek(3); },
            awaitsServer(true) },
        { audioAt("1000"), {}, {}, [](NetStreamObject& stream) { EXPECT_EQ(stream.playback()->engine().bufferLength(), 0u); } },
        { { "4", "0", "1" }, {}, {}, awaitsServer(false) },
        { {}, {}, [](NetStreamObject& stream) { stream.pause(); }, awaitsServer(false) },
        { {}, {}, [](NetStreamObject& stream) { stream.resume(); }, awaitsServer(false) },
    };
    EXPECT_EQ(run(0, rows), "result 20 seek 0 3000; 20 pause 0 true; 20 pause 0 false");
    EXPECT_EQ(run(0, {}, Client::Handlers, {}, "bufferLengths"), "result none");
}

// A live stream (no Stream Is Recorded) pauses with the server, whose statuses are the stream's.
// Its pause drops what it buffered, and what the server still sends, until the server begins
// the stream anew; the stream restarts at the server's next message. (The buffer time is
// longer than what is buffered: nothing plays meanwhile.)
TEST_F(ServerStreamCommands, ALiveStreamPausesWithTheServer)
{
    const std::vector<StreamCommand> rows = {
        { {}, {}, [](NetStreamObject& stream) { stream.set_bufferTime(100); } },
        { audioAt("5000"), {}, {}, holds(5000, false) },
        { {}, {}, [](NetStreamObject& stream) { stream.pause(); }, holds(0, true) },
        { status("{NetStream.Pause.Notify status answer}"), { "NetStream.Pause.Notify status answer" } },
        { audioAt("6000"), {}, {}, holds(0, true) },
        { {}, {}, [](NetStreamObject& stream) { stream.resume(); }, holds(0, true) },
        { status("{NetStream.Unpause.Notify status answer}"), { "NetStream.Unpause.Notify status answer" } },
        { { "4", "0", "1" }, {}, {}, holds(0, false) },
        { audioAt("7000"), {}, {}, holds(7000, false) },
    };
    EXPECT_EQ(run(0, rows), "result 20 pause 0 true; 20 pause 0 false");
}

// A server's Set Chunk Size of 0, or of one past 31 bits, is a protocol error: the connection
// fails and never reports success, on whichever chunk stream the server sends it; a size the
// server then keeps to connects, on chunk stream 2 or another.
TEST_F(ScriptServerConnections, AServersChunkSizeOfZeroFailsTheConnection)
{
    struct Case {
        const char* mode;
        bool connects;
    };
    const Case cases[] = { { "chunksize=0", false }, { "chunksize=2147483648", false }, { "chunksize=1", true },
        { "chunksize=0@3", false }, { "chunksize=1@3", true }, { "chunksize=4096@3", true } };
    for (const Case& c : cases) {
        PeerProcess server({ GLIMT_TEST_PYTHON, peerScript(), c.mode }, "PORT ");
        ASSERT_GT(server.port(), 0) << c.mode;
        platform.traceLines.clear();
        NetConnectionObject* made = connection();
        ASSERT_EQ(connect(made, "rtmp://127.0.0.1:" + std::to_string(server.port()) + "/app"), 0) << lastMessage;
        const char* expected
            = c.connects ? "NetConnection.Connect.Success status args=0" : "NetConnection.Connect.Failed";
        EXPECT_TRUE(tickUntil([&] { return tracedStarting(expected); })) << c.mode << ": " << lines();
        EXPECT_EQ(tracedStarting("NetConnection.Connect.Success"), c.connects) << c.mode << ": " << lines();
        EXPECT_EQ(errorOf([&] { made->close(); }), 0);
    }
}

TEST_F(ScriptServerConnections, ALiveStreamFromNginxDecodesEveryPicturePublished)
{
    if (!netconn::testing::RtmpServer::isInstalled())
        GTEST_SKIP() << "nginx with its RTMP module is not installed";
    netconn::testing::RtmpServer server;
    ASSERT_TRUE(server.start()) << server.error();
    NetConnectionObject* made = connection();
    ASSERT_EQ(connect(made, "rtmp://127.0.0.1:" + std::to_string(server.port()) + "/live"), 0) << lastMessage;
    ASSERT_TRUE(tickUntilTraced("NetConnection.Connect.Success status Connection succeeded.")) << lines() << server.log();
    NetStreamObject* playing = stream(made);
    ASSERT_EQ(errorOf([&] { Atom name = text("clip")->toAtom(); playing->play(&name, 1); }), 0) << lastMessage;
    ASSERT_TRUE(tickStream([&] { return tracedStarting("NetStream.Play.Start status"); })) << lines() << server.log();

    // A publisher made of the chunk layer sends the file's messages to the live application.
    std::vector<std::unique_ptr<netconn::MediaTag>> tags = fileTags(std::string(GLIMT_STREAM_FIXTURES) + "/stream_spark_mp3.qbz");
    size_t pictures = 0;
    for (const auto& tag : tags)
        pictures += tag->type() == uint8_t(netconn::MessageType::Video);
    ASSERT_EQ(pictures, 50u);
    auto publisher = std::make_unique<netconn::testing::RtmpTestClient>(server.connectSocket());
    ASSERT_TRUE(publisher->connectTo("live", server.port())) << server.log();
    double publishId = publisher->createStream();
    ASSERT_GT(publishId, 0);
    publisher->sendStreamCommand("publish", "clip", uint32_t(publishId));
    ASSERT_TRUE(publisher->awaitStatus("NetStream.Publish.Start")) << server.log();
    for (std::unique_ptr<netconn::MediaTag>& tag : tags) {
        tag->setStreamId(uint32_t(publishId));
        publisher->sendMedia(tag.release());
    }
    // Once all is sent the publisher goes: the server ends the stream, and its last pictures
    // play out.
    auto publish = [&] {
        if (!publisher)
            return;
        publisher->pump(0);
        if (publisher->outboxEmpty())
            publisher.reset();
    };
    ASSERT_TRUE(tickStream([&] { return playing->playback()->picturesDecoded() >= pictures; }, publish))
        << playing->playback()->picturesDecoded() << " pictures\n" << lines() << server.log();
    EXPECT_EQ(playing->playback()->picturesDecoded(), pictures);
    EXPECT_TRUE(traced("onMetaData 2 320 240")) << lines();
    ASSERT_EQ(errorOf([&] { playing->close(); }), 0) << lastMessage;
}

// Keeps the luma of the last picture a stream decoded.
class LastLuma final : public media::DecodedFrameConsumer {
public:
    void pictureShown(const glimt::video::VideoCodecHandle& picture) override
    {
        glimt::video::VideoPlanes planes;
        int32_t yStride = 0;
        int32_t uvStride = 0;
        int32_t aStride = 0;
        picture.getPlanes(planes, yStride, uvStride, aStride);
        if (!planes.y)
            return;
        width = picture.width;
        height = picture.height;
        luma.resize(size_t(width) * size_t(height));
        for (int32_t y = 0; y < height; ++y)
            std::copy_n(planes.y + size_t(y) * size_t(yStride), width, luma.begin() + ptrdiff_t(y) * width);
    }
    int32_t width { 0 };
    int32_t height { 0 };
    std::vector<uint8_t> luma;
};

// We publish the synthetic camera and a data message to nginx's live application; a second
// connection plays the stream: our Spark pictures decode in this system's decoder and show the
// camera's pattern, and the metadata sent comes back as the player's onMetaData.
TEST_F(ScriptServerConnections, PublishedCameraAndDataReachASecondConnection)
{
    if (!netconn::testing::RtmpServer::isInstalled())
        GTEST_SKIP() << "nginx with its RTMP module is not installed";
    netconn::testing::RtmpServer server;
    ASSERT_TRUE(server.start()) << server.error();
    GrantedSyntheticCamera granted;
    grumel::GCRootedMember<CameraObject> camera(core->gc());
    ASSERT_EQ(errorOf([&] { camera = static_cast<CameraClass*>(core->events().apiClass(ApiClass::Camera))->getCamera(nullptr); }), 0)
        << lastMessage;
    ASSERT_TRUE(camera.get());
    std::string url = "rtmp://127.0.0.1:" + std::to_string(server.port()) + "/live";

    NetConnectionObject* sending = connection();
    ASSERT_EQ(connect(sending, url), 0) << lastMessage;
    ASSERT_TRUE(tickUntilTraced("NetConnection.Connect.Success status Connection succeeded.")) << lines() << server.log();
    NetStreamObject* publishing = stream(sending);
    // Sending before publishing goes nowhere.
    ASSERT_EQ(errorOf([&] {
        publishing->send(text("onNothing"), nullptr, 0);
        publishing->attachCamera(camera->toAtom(), -1);
        publishing->publish(text("cam"), nullptr);
    }), 0) << lastMessage;
    auto step = [&] {
        core->serviceCameras();
        core->serviceNetStreams();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!tracedStarting("NetStream.Publish.Start status") && std::chrono::steady_clock::now() < deadline)
        step();
    ASSERT_TRUE(tracedStarting("NetStream.Publish.Start status")) << lines() << server.log();
    EXPECT_TRUE(publishing->isPublishing());
    ASSERT_EQ(errorOf([&] {
        Atom none[] = { pondrak::nullObjectAtom };
        Atom metadata = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, none);
        core->toplevel()->setPublicProperty(metadata, text("width"), core->doubleToAtom(160));
        core->toplevel()->setPublicProperty(metadata, text("height"), core->doubleToAtom(120));
        Atom args[] = { text("onMetaData")->toAtom(), metadata };
        publishing->send(text("@setDataFrame"), args, 2);
    }), 0) << lastMessage;

    NetConnectionObject* receiving = connection();
    platform.traceLines.clear();
    ASSERT_EQ(connect(receiving, url), 0) << lastMessage;
    ASSERT_TRUE(tickUntilTraced("NetConnection.Connect.Success status Connection succeeded.")) << lines() << server.log();
    NetStreamObject* playing = stream(receiving);
    auto luma = std::make_shared<LastLuma>();
    playing->playback()->frameConsumers().add(luma);
    ASSERT_EQ(errorOf([&] { Atom name = text("cam")->toAtom(); playing->play(&name, 1); }), 0) << lastMessage;
    // The camera's pictures are stamped with the player's clock, which the playing stream goes by
    // too: its buffer keeps the lead it started with, however small, so the clock moves on
    // whenever the decoder has caught up (the stream steps no further otherwise).
    auto capture = [&] {
        core->serviceCameras();
        if (playing->playback()->videoDecodedAll())
            platform.setTime(platform.time() + 10);
    };
    ASSERT_TRUE(tickStream([&] { return playing->playback()->picturesDecoded() >= 20; }, capture))
        << playing->playback()->picturesDecoded() << " pictures\n" << lines() << server.log();
    EXPECT_TRUE(traced("onMetaData 0 160 120")) << lines();
    ASSERT_EQ(luma->width, 160);
    ASSERT_EQ(luma->height, 120);
    EXPECT_GT(bestPatternPSNR(luma->luma, luma->width, luma->height), 30.0);

    // Unpublishing: the server confirms it and ends the player's stream; the camera's pictures
    // stop going out, and capture stops once nothing takes them.
    ASSERT_EQ(errorOf([&] { publishing->publish(nullptr, nullptr); }), 0) << lastMessage;
    EXPECT_FALSE(publishing->isPublishing());
    EXPECT_TRUE(tickStream([&] { return tracedStarting("NetStream.Unpublish.Success status"); }, capture))
        << lines() << server.log();
    ASSERT_EQ(errorOf([&] {
        publishing->attachCamera(pondrak::nullObjectAtom, -1);
        playing->close();
        publishing->close();
    }), 0) << lastMessage;
    core->serviceCameras();
    EXPECT_FALSE(granted.devices().find("0")->isCapturing());
}

// Through a Python CONNECT proxy to nginx: connected over the tunnel ("CONNECT" as the
// connection's proxy type); a proxy that asks for credentials is "NetConnection.Connect.
// ProxyAuthFailed", then the connection fails when nothing else may be tried.
TEST_F(ScriptServerConnections, ConnectsThroughACONNECTProxy)
{
    if (!netconn::testing::RtmpServer::isInstalled())
        GTEST_SKIP() << "nginx with its RTMP module is not installed";
    netconn::testing::RtmpServer server;
    ASSERT_TRUE(server.start()) << server.error();
    std::string url = "rtmp://127.0.0.1:" + std::to_string(server.port()) + "/live";
    std::string log = foundation::processTempPath("player-connect-proxy.log");
    struct Case {
        const char* mode;
        const char* proxyType;
        std::vector<std::string> statuses;
    };
    const Case cases[] = {
        { "tunnel", "CONNECTOnly", { "NetConnection.Connect.Success status Connection succeeded." } },
        // "CONNECT" tries the server directly first: no proxy is asked.
        { "auth", "CONNECT", { "NetConnection.Connect.Success status Connection succeeded." } },
        { "auth", "CONNECTOnly", { "NetConnection.Connect.ProxyAuthFailed error undefined", "NetConnection.Connect.Failed error undefined" } },
    };
    for (const Case& c : cases) {
        PeerProcess proxy({ GLIMT_TEST_PYTHON, std::string(GLIMT_RTMP_PEER_DIR) + "/connect_proxy.py", c.mode, log }, "PORT ");
        ASSERT_GT(proxy.port(), 0);
        useProxy(proxy.port());
        NetConnectionObject* made = connection();
        platform.traceLines.clear();
        ASSERT_EQ(errorOf([&] { made->set_proxyType(text(c.proxyType)); }), 0);
        ASSERT_EQ(connect(made, url), 0) << lastMessage;
        ASSERT_TRUE(tickUntilTraced(c.statuses.back())) << c.mode << "\n" << lines() << server.log();
        EXPECT_EQ(platform.traceLines, c.statuses) << c.mode;
        if (std::string(c.mode) == "tunnel") {
            pondrak::String* type = nullptr;
            ASSERT_EQ(errorOf([&] { type = made->get_connectedProxyType(); }), 0) << lastMessage;
            EXPECT_EQ(PlayerAvmCore::utf8(type), "CONNECT");
        }
        ASSERT_EQ(errorOf([&] { made->close(); }), 0) << lastMessage;
    }
    std::remove(log.c_str());
}

// We publish the synthetic camera and the synthetic microphone (its 1 kHz tone) to nginx with a
// buffer time, so that audio and video go through the publish queue; ffmpeg plays the stream
// back from nginx and decodes our sound in each codec as a 1 kHz tone.
TEST_F(ScriptServerConnections, PublishedMicrophoneThroughTheQueueDecodesInFfmpeg)
{
    if (!netconn::testing::RtmpServer::isInstalled())
        GTEST_SKIP() << "nginx with its RTMP module is not installed";
    if (std::system("ffmpeg -hide_banner -decoders 2>/dev/null | grep -q nellymoser") != 0)
        GTEST_SKIP() << "ffmpeg with the Nellymoser decoder is not installed";
    netconn::testing::RtmpServer server;
    ASSERT_TRUE(server.start()) << server.error();
    GrantedDevices permission;
    DevicePermissions::install(&permission);
    media::CameraDevices& cameras = media::CameraDevices::instance();
    cameras.clear();
    cameras.scan(true);
    media::MicrophoneDevices::instance().clear();
    media::MicrophoneDevices::instance().scan(true);
    grumel::GCRootedMember<CameraObject> camera(core->gc());
    grumel::GCRootedMember<MicrophoneObject> microphone(core->gc());
    ASSERT_EQ(errorOf([&] {
        camera = static_cast<CameraClass*>(core->events().apiClass(ApiClass::Camera))->getCamera(nullptr);
        microphone = static_cast<MicrophoneClass*>(core->events().apiClass(ApiClass::Microphone))->getMicrophone(-1);
    }), 0) << lastMessage;
    ASSERT_TRUE(camera.get() && microphone.get());
    std::string url = "rtmp://127.0.0.1:" + std::to_string(server.port()) + "/live";
    NetConnectionObject* sending = connection();
    ASSERT_EQ(connect(sending, url), 0) << lastMessage;
    ASSERT_TRUE(tickUntilTraced("NetConnection.Connect.Success status Connection succeeded.")) << lines() << server.log();
    // The player's clock, which stamps the pictures, follows the real one.
    auto started = std::chrono::steady_clock::now();
    int32_t startTime = platform.time();
    auto step = [&] {
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        platform.setTime(startTime + int32_t(elapsed.count()));
        core->serviceCameras();
        core->serviceNetStreams();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    struct Case {
        const char* codec;
        const char* name;
    };
    const Case cases[] = { { "Nellymoser", "nelly" }, { "pcmu", "mulaw" } };
    for (const Case& c : cases) {
        NetStreamObject* publishing = stream(sending);
        platform.traceLines.clear();
        ASSERT_EQ(errorOf([&] {
            microphone->set_codec(text(c.codec));
            publishing->set_bufferTime(1);
            publishing->attachCamera(camera->toAtom(), -1);
            publishing->attachAudio(microphone->toAtom());
            publishing->publish(text(c.name), nullptr);
        }), 0) << c.codec << ": " << lastMessage;
        MicrophoneClockSkips skips(*microphone->instance());
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!tracedStarting("NetStream.Publish.Start status") && std::chrono::steady_clock::now() < deadline)
            step();
        ASSERT_TRUE(tracedStarting("NetStream.Publish.Start status")) << c.codec << "\n" << lines() << server.log();
        // ffmpeg plays the live stream while we keep publishing.
        std::string raw = foundation::processTempPath(std::string("published-") + c.name + ".raw");
        std::string command = "timeout 30 ffmpeg -hide_banner -loglevel error -y -i " + url + "/" + c.name
            + " -t 1.5 -vn -f s16le -ac 1 -ar 16000 " + raw;
        int exitCode = -1;
        std::atomic<bool> finished { false };
        std::thread player([&] {
            exitCode = std::system(command.c_str());
            finished = true;
        });
        while (!finished)
            step();
        player.join();
        ASSERT_EQ(exitCode, 0) << c.codec << ": " << command;
        std::ifstream in(raw, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        // ffmpeg takes 1.5 s of the stream's time, all of it sound but what the microphone's clock
        // skipped when its capture ran late, to within a packet (32 ms).
        int64_t skipped = skips.skippedMilliseconds();
        EXPECT_GE(int64_t(samples.size()) + skipped * 16, 24000 - 32 * 16) << c.codec << ": the clock skipped " << skipped << " ms";
        // Past the decoders' start, the sound is the tone.
        if (samples.size() > 4000)
            samples.erase(samples.begin(), samples.begin() + 4000);
        EXPECT_GT(powerShareAt(samples, 1000, 16000), 0.8) << c.codec;
        // The queue keeps up with the capture: on a busy machine it may fall more than its
        // buffer time behind ("NetStream.Buffer.Full"), but then it drains ("Empty") again.
        auto lastBufferStatus = [&] {
            std::string last;
            for (const std::string& line : platform.traceLines) {
                if (line.rfind("NetStream.Buffer.", 0) == 0)
                    last = line;
            }
            return last;
        };
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (lastBufferStatus().rfind("NetStream.Buffer.Full", 0) == 0 && std::chrono::steady_clock::now() < deadline)
            step();
        EXPECT_NE(lastBufferStatus().rfind("NetStream.Buffer.Full", 0), 0u) << c.codec << "\n" << lines();
        ASSERT_EQ(errorOf([&] {
            publishing->attachAudio(pondrak::nullObjectAtom);
            publishing->attachCamera(pondrak::nullObjectAtom, -1);
            publishing->close();
        }), 0) << lastMessage;
        std::remove(raw.c_str());
    }
    // Nothing takes the microphone's sound any more: capture stops.
    EXPECT_FALSE(microphone->instance()->core().isCapturing());
    // A stream collected while its microphone is attached lets go of it too.
    auto forgotten = std::make_unique<grumel::GCRootedMember<NetStreamObject>>(core->gc());
    ASSERT_EQ(errorOf([&] {
        Atom argv[] = { pondrak::nullObjectAtom, sending->toAtom() };
        *forgotten = static_cast<NetStreamObject*>(
            api::display::objectOfAtom(core->events().apiClass(ApiClass::NetStream)->construct(1, argv)));
        forgotten->get()->attachAudio(microphone->toAtom());
    }), 0) << lastMessage;
    for (int i = 0; i < 1000 && !microphone->instance()->core().isCapturing(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(microphone->instance()->core().isCapturing());
    forgotten.reset();
    for (int i = 0; i < 3 && microphone->instance()->core().isCapturing(); ++i)
        player->enter([&] { player->gc()->collect(false, true); });
    EXPECT_FALSE(microphone->instance()->core().isCapturing());
    core->stopMicrophones();
    DevicePermissions::install(nullptr);
    cameras.clear();
    media::MicrophoneDevices::instance().clear();
}

// publish's type reaches the server as given ("record", "append"), "live" without one; nginx
// logs each publish with its type.
TEST_F(ScriptServerConnections, PublishTypesReachTheServer)
{
    if (!netconn::testing::RtmpServer::isInstalled())
        GTEST_SKIP() << "nginx with its RTMP module is not installed";
    netconn::testing::RtmpServer server;
    ASSERT_TRUE(server.start()) << server.error();
    NetConnectionObject* sending = connection();
    ASSERT_EQ(connect(sending, "rtmp://127.0.0.1:" + std::to_string(server.port()) + "/live"), 0) << lastMessage;
    ASSERT_TRUE(tickUntilTraced("NetConnection.Connect.Success status Connection succeeded.")) << lines() << server.log();
    struct Case {
        const char* name;
        const char* type;
        const char* logged;
    };
    const Case cases[] = {
        { "kept", "record", "publish: name='kept' args='' type=record" },
        { "more", "append", "publish: name='more' args='' type=append" },
        { "plain", nullptr, "publish: name='plain' args='' type=live" },
    };
    for (const Case& c : cases) {
        NetStreamObject* publishing = stream(sending);
        platform.traceLines.clear();
        ASSERT_EQ(errorOf([&] { publishing->publish(text(c.name), c.type ? text(c.type) : nullptr); }), 0) << lastMessage;
        ASSERT_TRUE(tickUntilTraced("NetStream.Publish.Start status Start publishing")) << c.name << "\n" << lines() << server.log();
        EXPECT_NE(server.log().find(c.logged), std::string::npos) << c.logged << "\n" << server.log();
        ASSERT_EQ(errorOf([&] { publishing->close(); }), 0) << lastMessage;
    }
}

// A stream of a connection without a server publishes and sends nowhere; attachAudio of what is
// no microphone changes nothing; a disposed stream refuses to publish.
TEST_F(ScriptServerConnections, PublishingWithoutAServer)
{
    NetConnectionObject* made = connection();
    ASSERT_EQ(errorOf([&] { made->connect(nullptr, nullptr, 0); }), 0) << lastMessage;
    NetStreamObject* local = stream(made);
    platform.traceLines.clear();
    struct Case {
        const char* what;
        std::function<void()> work;
        int32_t error;
    };
    const Case cases[] = {
        { "publish", [&] { local->publish(text("cam"), text("record")); }, 0 },
        { "send", [&] { local->send(text("onCaption"), nullptr, 0); }, 0 },
        { "attachAudio(null)", [&] { local->attachAudio(pondrak::nullObjectAtom); }, 0 },
        { "attachAudio(no microphone)", [&] { local->attachAudio(made->toAtom()); }, 0 },
        { "dispose, then publish", [&] { local->dispose(); local->publish(text("cam"), nullptr); }, 2154 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.work), c.error) << c.what << ": " << lastMessage;
    EXPECT_FALSE(local->isPublishing());
    EXPECT_FALSE(tracedStarting("NetStream.")) << lines();
}

// play2 on a stream of nginx's recorded application: a reset plays the name; a switch to an
// offset not after the stream's time fails here and sends nothing; a later one goes to the
// server, which plays the name again.
TEST_F(ScriptServerConnections, Play2TransitionsOfARecordedStream)
{
    netconn::testing::RtmpServer server;
    NetStreamObject* playing = nullptr;
    openRecordedStream(server, playing);
    if (IsSkipped() || HasFatalFailure())
        return;
    // play2 with options of the given members.
    auto play2 = [&](std::vector<std::pair<const char*, Atom>> members) {
        return errorOf([&] {
            Atom none[] = { pondrak::nullObjectAtom };
            Atom options = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, none);
            for (const auto& member : members)
                core->toplevel()->setPublicProperty(options, text(member.first), member.second);
            playing->play2(options);
        });
    };
    Atom name = text("recorded.mp4")->toAtom();
    struct Case {
        const char* transition;
        // Added to the stream's time for the offset, when given.
        double ahead;
        const char* status;
    };
    const Case cases[] = {
        { nullptr, 0, "NetStream.Play.Start status" },
        { "switch", -0.001, "NetStream.Play.Failed error Switch offset is earlier than current stream time" },
        { "switch", 10, "NetStream.Play.Start status" },
    };
    for (const Case& c : cases) {
        platform.traceLines.clear();
        std::vector<std::pair<const char*, Atom>> members { { "streamName", name } };
        if (c.transition)
            members.push_back({ "transition", text(c.transition)->toAtom() });
        if (c.ahead != 0)
            members.push_back({ "offset", core->doubleToAtom(std::max(0.0, playing->get_time() + c.ahead)) });
        ASSERT_EQ(play2(members), 0) << lastMessage;
        EXPECT_TRUE(tickStream([&] { return tracedStarting(c.status); })) << (c.transition ? c.transition : "none") << "\n"
                                                                          << lines() << server.log();
    }
    // The server was asked to switch: nginx took it as a play of the name.
    EXPECT_NE(server.log().find("play2: name='recorded.mp4'"), std::string::npos) << server.log();
    // A stream without a server plays play2's streamName (ScriptNetStreams); options without
    // one would be the server's, and there is none: nothing happens.
    NetConnectionObject* local = connection();
    ASSERT_EQ(errorOf([&] { local->connect(nullptr, nullptr, 0); }), 0) << lastMessage;
    NetStreamObject* offline = stream(local);
    EXPECT_EQ(errorOf([&] { offline->play2(pondrak::nullObjectAtom); }), 0) << lastMessage;
}

// A recorded stream from nginx with in-buffer seeking: a seek back inside the media played is
// served from the buffer (its notification says so, and the server is told "seekRaw", not asked
// to seek), so is a step of the paused stream, and the stream plays on to its end.
TEST_F(ScriptServerConnections, ASeekInsideTheBufferOfARecordedStreamIsServedThere)
{
    netconn::testing::RtmpServer server;
    NetStreamObject* playing = nullptr;
    playRecordedStream(server, playing, true);
    if (IsSkipped() || HasFatalFailure())
        return;
    EXPECT_TRUE(playing->get_inBufferSeek());
    ASSERT_TRUE(tickStream([&] { return playing->get_time() >= 2.0; })) << lines() << server.log();
    EXPECT_GT(playing->get_backBufferLength(), 1.5);
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] { playing->seek(0.5); }), 0) << lastMessage;
    EXPECT_NEAR(playing->get_time(), 0.5, 0.001);
    ASSERT_TRUE(tickStream([&] { return tracedStarting("NetStream.Seek.Notify status Seeking 500;client-inBufferSeek"); }))
        << lines();
    // Paused, a step forward is served from the buffer too.
    ASSERT_TRUE(tickStream([&] { return playing->get_time() >= 1.0; })) << playing->get_time();
    ASSERT_EQ(errorOf([&] { playing->pause(); }), 0) << lastMessage;
    ASSERT_TRUE(tickStream([&] { return tracedStarting("NetStream.Pause.Notify status"); })) << lines();
    double pausedAt = playing->get_time();
    ASSERT_EQ(errorOf([&] { playing->step(5); }), 0) << lastMessage;
    ASSERT_TRUE(tickStream([&] { return tracedStarting("NetStream.Step.Complete status Step Complete"); })) << lines();
    EXPECT_GT(playing->get_time(), pausedAt);
    EXPECT_LT(playing->get_time(), pausedAt + 0.5);
    ASSERT_EQ(errorOf([&] { playing->resume(); }), 0) << lastMessage;
    EXPECT_TRUE(tickStream([&] { return playing->get_time() >= 3.8; })) << playing->get_time();
    // The server did not seek: the buffer's notification is the only one.
    size_t seeks = 0;
    for (const std::string& line : platform.traceLines)
        seeks += line.rfind("NetStream.Seek.Notify", 0) == 0;
    EXPECT_EQ(seeks, 1u) << lines();
}

// A stream moves to a second connection to the server (attach) and plays there once the first
// is closed; nginx's "|RtmpSampleAccess" grant (sound and pictures) reaches the stream, not its
// client. A preload of script data is only for a stream without a server (2037); attach needs a
// connection (2007).
TEST_F(ScriptServerConnections, AStreamAttachedToASecondConnectionPlaysThere)
{
    netconn::testing::RtmpServer server;
    NetStreamObject* playing = nullptr;
    openRecordedStream(server, playing);
    if (IsSkipped() || HasFatalFailure())
        return;
    NetConnectionObject* first = connectionKept->get();
    EXPECT_EQ(errorOf([&] {
        Atom none[] = { pondrak::nullObjectAtom };
        Atom options = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, none);
        core->toplevel()->setPublicProperty(options, text("streamName"), text("recorded.mp4")->toAtom());
        playing->preloadEmbeddedData(options);
    }), 2037);
    EXPECT_EQ(errorOf([&] { playing->attach(nullptr); }), 2007);

    platform.traceLines.clear();
    NetConnectionObject* second = connection();
    ASSERT_EQ(connect(second, "rtmp://127.0.0.1:" + std::to_string(server.port()) + "/vod"), 0) << lastMessage;
    ASSERT_TRUE(tickUntilTraced("NetConnection.Connect.Success status Connection succeeded.")) << lines() << server.log();
    ASSERT_EQ(errorOf([&] { playing->attach(second); }), 0) << lastMessage;
    ASSERT_EQ(errorOf([&] { first->close(); }), 0) << lastMessage;
    ASSERT_EQ(errorOf([&] {
        Atom name = text("recorded.mp4")->toAtom();
        playing->play(&name, 1);
    }), 0) << lastMessage;
    ASSERT_TRUE(tickStream([&] { return tracedStarting("onMetaData 4"); })) << lines() << server.log();
    EXPECT_TRUE(tracedStarting("NetStream.Play.Start status")) << lines();
    EXPECT_TRUE(tickStream([&] { return playing->get_time() >= 1.0; })) << playing->get_time();
    EXPECT_TRUE(playing->videoAccessGranted());
    EXPECT_TRUE(playing->audioAccessGranted());
    EXPECT_FALSE(tracedStarting("asyncError")) << lines();
}

// The profiler times the play of the named stream (".network.rtmp.play" with the name), once:
// pausing and seeking are no plays. The name is the stream's resource name.
TEST_F(ScriptServerConnections, ARecordedStreamFromNginxPausesSeeksAndStops)
{
    RecordingPlayerTelemetry telemetry;
    player->setTelemetry(&telemetry);
    struct TelemetryDetach {
        CorePlayer* player;
        ~TelemetryDetach() { player->setTelemetry(nullptr); }
    } detach { player };
    netconn::testing::RtmpServer server;
    NetStreamObject* playing = nullptr;
    playRecordedStream(server, playing, false);
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(tickStream([&] { return tracedStarting("onMetaData 4"); })) << lines() << server.log();
    EXPECT_TRUE(tracedStarting("NetStream.Play.Start status")) << lines();
    EXPECT_EQ(playing->get_bufferTime(), 1.0);

    ASSERT_EQ(errorOf([&] { playing->pause(); }), 0) << lastMessage;
    ASSERT_TRUE(tickStream([&] { return tracedStarting("NetStream.Pause.Notify status"); })) << lines();
    ASSERT_EQ(errorOf([&] { playing->resume(); }), 0) << lastMessage;
    ASSERT_TRUE(tickStream([&] { return tracedStarting("NetStream.Unpause.Notify status"); })) << lines();
    ASSERT_EQ(errorOf([&] { playing->seek(2); }), 0) << lastMessage;
    ASSERT_TRUE(tickStream([&] { return tracedStarting("NetStream.Seek.Notify status"); })) << lines();
    EXPECT_GE(playing->get_time(), 2.0);
    // The server has sent everything at the stop; the buffer then plays out to the end.
    ASSERT_TRUE(tickStream([&] { return tracedStarting("NetStream.Play.Stop status"); })) << lines();
    EXPECT_TRUE(tickStream([&] { return playing->get_time() >= 3.8; })) << playing->get_time();
    // The server's statuses came once each.
    size_t pauses = 0;
    for (const std::string& line : platform.traceLines)
        pauses += line.rfind("NetStream.Pause.Notify", 0) == 0;
    EXPECT_EQ(pauses, 1u);
    std::vector<std::string> plays;
    for (const std::string& line : telemetry.lines) {
        if (line.rfind("span .network.rtmp.play ", 0) == 0)
            plays.push_back(line.substr(line.find(" = ") + 3));
    }
    EXPECT_EQ(plays, (std::vector<std::string> { "recorded.mp4" }));
    EXPECT_EQ(playing->playback()->engine().resourceName(), "recorded.mp4");
}

// A recorded stream whose buffer time goes to 0 while it plays decodes ahead: what it buffered
// stays queued, and a seek, which has no buffer to be served from, is asked of the server; the
// stream plays on from the new position to the end.
TEST_F(ScriptServerConnections, ARecordedStreamFromNginxWithoutABufferTimeSeeksThroughTheServer)
{
    netconn::testing::RtmpServer server;
    NetStreamObject* playing = nullptr;
    playRecordedStream(server, playing, true);
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(tickStream([&] { return tracedStarting("onMetaData 4"); })) << lines() << server.log();
    media::NetStreamEngine& engine = playing->playback()->engine();
    ASSERT_EQ(errorOf([&] { playing->set_bufferTime(0); }), 0) << lastMessage;
    EXPECT_TRUE(engine.decodesAhead());
    EXPECT_EQ(playing->get_bufferTime(), 0.0);
    EXPECT_FALSE(engine.inBufferSeekActive());
    ASSERT_EQ(errorOf([&] { playing->seek(2); }), 0) << lastMessage;
    EXPECT_TRUE(traced("NetStream.SeekStart.Notify status Start Seeking 2000")) << lines();
    ASSERT_TRUE(tickStream([&] { return tracedStarting("NetStream.Seek.Notify status"); })) << lines() << server.log();
    EXPECT_FALSE(tracedStarting("NetStream.Seek.Notify status Seeking 2000;client-inBufferSeek")) << lines();
    // The server sends the new position from the sound frame at or just before the target.
    EXPECT_GT(playing->get_time(), 1.9);
    EXPECT_TRUE(tickStream([&] { return playing->get_time() >= 3.8; })) << playing->get_time() << lines();
}

// nginx takes the AMF3 commands of a stream on a connection that encodes in AMF3 as it takes
// AMF0 ones: the stream plays, pauses, resumes and seeks, and its close deletes it.
TEST_F(ScriptServerConnections, ARecordedStreamFromNginxTakesTheCommandsOfAnAmf3Connection)
{
    netconn::testing::RtmpServer server;
    NetStreamObject* playing = nullptr;
    playRecordedStream(server, playing, false, 3);
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(tickStream([&] { return tracedStarting("NetStream.Play.Start status"); })) << lines() << server.log();
    ASSERT_EQ(errorOf([&] { playing->pause(); }), 0) << lastMessage;
    ASSERT_TRUE(tickStream([&] { return tracedStarting("NetStream.Pause.Notify status"); })) << lines() << server.log();
    ASSERT_EQ(errorOf([&] { playing->resume(); }), 0) << lastMessage;
    ASSERT_TRUE(tickStream([&] { return tracedStarting("NetStream.Unpause.Notify status"); })) << lines() << server.log();
    ASSERT_EQ(errorOf([&] { playing->seek(2); }), 0) << lastMessage;
    ASSERT_TRUE(tickStream([&] { return tracedStarting("NetStream.Seek.Notify status"); })) << lines() << server.log();
    ASSERT_EQ(errorOf([&] { playing->close(); }), 0) << lastMessage;
}

// The video tags of a recorded stream file: time and whether each is a key frame.
struct RecordedPicture {
    uint32_t time;
    bool keyFrame;
    bool disposable;
};

std::vector<RecordedPicture> recordedPictures(const std::string& path)
{
    std::vector<RecordedPicture> pictures;
    for (const auto& tag : fileTags(path)) {
        if (tag->type() == uint8_t(netconn::MessageType::Video) && tag->dataSize() > 1)
            pictures.push_back({ tag->timestamp(), (tag->data()[0] >> 4) == 1, (tag->data()[0] >> 4) == 3 });
    }
    return pictures;
}

// The pictures of a recording that ffmpeg shows: all but a disposable one right after the first
// key picture, which it does not show before it holds two references.
int32_t picturesFfmpegShows(const std::vector<RecordedPicture>& pictures)
{
    bool skipped = pictures.size() > 1 && pictures[1].disposable;
    return int32_t(pictures.size()) - (skipped ? 1 : 0);
}

// The pictures ffmpeg decodes from a recorded file; -1 when it fails.
int32_t picturesFfmpegDecodes(const std::string& path)
{
    std::string command = "ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 " + path;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char line[64] = {};
    bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    if (pclose(pipe) != 0 || !read)
        return -1;
    return int32_t(std::strtol(line, nullptr, 10));
}

// nginx's "record" application records what we publish: a camera attached with a snapshot time
// of 500 ms sends one key frame each 500 ms of the player's clock, one attached with 0 a single
// picture; nginx tells the publisher it records ("NetStream.Record.Start", ".Stop") and ffmpeg
// decodes every picture recorded. Under "append" a second publish ("append") adds to the first
// one's file.
TEST_F(ScriptServerConnections, RecordingsHoldSnapshotsAndAppendedPublishes)
{
    if (!netconn::testing::RtmpServer::isInstalled())
        GTEST_SKIP() << "nginx with its RTMP module is not installed";
    netconn::testing::RtmpServer server;
    ASSERT_TRUE(server.start()) << server.error();
    GrantedSyntheticCamera granted;
    grumel::GCRootedMember<CameraObject> camera(core->gc());
    ASSERT_EQ(errorOf([&] { camera = static_cast<CameraClass*>(core->events().apiClass(ApiClass::Camera))->getCamera(nullptr); }), 0)
        << lastMessage;
    ASSERT_TRUE(camera.get());
    auto started = std::chrono::steady_clock::now();
    int32_t startTime = platform.time();
    auto step = [&] {
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        platform.setTime(startTime + int32_t(elapsed.count()));
        core->serviceCameras();
        core->serviceNetStreams();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    auto count = [&](const std::string& prefix) {
        size_t found = 0;
        for (const std::string& line : platform.traceLines)
            found += line.rfind(prefix, 0) == 0;
        return found;
    };
    auto stepUntil = [&](const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            step();
        return done();
    };
    auto stepFor = [&](int milliseconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end)
            step();
    };
    std::string base = "rtmp://127.0.0.1:" + std::to_string(server.port());

    // nginx tells a connection of one recording at a time: each stream has a connection.
    NetStreamObject* recordings[2] = {};
    for (NetStreamObject*& made : recordings) {
        NetConnectionObject* recording = connection();
        platform.traceLines.clear();
        ASSERT_EQ(connect(recording, base + "/record"), 0) << lastMessage;
        ASSERT_TRUE(tickUntilTraced("NetConnection.Connect.Success status Connection succeeded.")) << lines() << server.log();
        made = stream(recording);
    }
    NetStreamObject* timed = recordings[0];
    NetStreamObject* single = recordings[1];
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] {
        timed->attachCamera(camera->toAtom(), 500);
        timed->publish(text("timed"), text("record"));
        single->attachCamera(camera->toAtom(), 0);
        single->publish(text("single"), text("record"));
    }), 0) << lastMessage;
    ASSERT_TRUE(stepUntil([&] { return count("NetStream.Record.Start status") == 2; })) << lines() << server.log();
    stepFor(2600);
    ASSERT_EQ(errorOf([&] {
        timed->publish(nullptr, nullptr);
        single->publish(nullptr, nullptr);
    }), 0) << lastMessage;
    ASSERT_TRUE(stepUntil([&] { return count("NetStream.Record.Stop status") == 2; })) << lines() << server.log();

    std::vector<RecordedPicture> pictures = recordedPictures(server.mediaFolder() + "/timed.qbz");
    ASSERT_GE(pictures.size(), 4u) << server.log();
    EXPECT_LE(pictures.size(), 6u);
    for (size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_TRUE(pictures[i].keyFrame) << i;
        if (i > 0)
            EXPECT_GE(pictures[i].time - pictures[i - 1].time, 500u) << i;
    }
    EXPECT_EQ(picturesFfmpegDecodes(server.mediaFolder() + "/timed.qbz"), int32_t(pictures.size()));
    pictures = recordedPictures(server.mediaFolder() + "/single.qbz");
    ASSERT_EQ(pictures.size(), 1u) << server.log();
    EXPECT_TRUE(pictures[0].keyFrame);
    EXPECT_EQ(picturesFfmpegDecodes(server.mediaFolder() + "/single.qbz"), 1);

    // Every picture (-1), first recorded, then appended after a pause.
    NetConnectionObject* appending = connection();
    ASSERT_EQ(connect(appending, base + "/append"), 0) << lastMessage;
    ASSERT_TRUE(tickUntilTraced("NetConnection.Connect.Success status Connection succeeded.")) << lines() << server.log();
    NetStreamObject* kept = stream(appending);
    size_t firstPart = 0;
    const char* types[] = { "record", "append" };
    for (size_t round = 0; round < 2; ++round) {
        platform.traceLines.clear();
        ASSERT_EQ(errorOf([&] {
            if (round == 0)
                kept->attachCamera(camera->toAtom(), -1);
            kept->publish(text("kept"), text(types[round]));
        }), 0) << lastMessage;
        ASSERT_TRUE(stepUntil([&] { return count("NetStream.Record.Start status") == 1; })) << lines() << server.log();
        stepFor(1000);
        ASSERT_EQ(errorOf([&] { kept->publish(nullptr, nullptr); }), 0) << lastMessage;
        ASSERT_TRUE(stepUntil([&] { return count("NetStream.Record.Stop status") == 1; })) << lines() << server.log();
        if (round == 0)
            firstPart = recordedPictures(server.mediaFolder() + "/kept.qbz").size();
    }
    pictures = recordedPictures(server.mediaFolder() + "/kept.qbz");
    EXPECT_GE(firstPart, 8u);
    EXPECT_GE(pictures.size(), firstPart + 8) << "the second publish was not appended";
    ASSERT_FALSE(pictures.empty());
    EXPECT_TRUE(pictures[0].keyFrame);
    EXPECT_TRUE(pictures[firstPart].keyFrame) << "the appended part starts with a key frame";
    for (size_t i = 1; i < pictures.size(); ++i)
        EXPECT_GE(pictures[i].time, pictures[i - 1].time) << i;
    EXPECT_EQ(picturesFfmpegDecodes(server.mediaFolder() + "/kept.qbz"), picturesFfmpegShows(pictures));

    ASSERT_EQ(errorOf([&] {
        timed->attachCamera(pondrak::nullObjectAtom, -1);
        single->attachCamera(pondrak::nullObjectAtom, -1);
        kept->attachCamera(pondrak::nullObjectAtom, -1);
    }), 0) << lastMessage;
    core->serviceCameras();
}

// A transport that reports another address for this end than the loopback one it has.
class ElsewhereTransport final : public netconn::ByteTransport {
public:
    explicit ElsewhereTransport(std::unique_ptr<netconn::ByteTransport> inner)
        : m_inner(std::move(inner))
    {
    }
    int32_t read(uint8_t* buffer, int32_t length) override { return m_inner->read(buffer, length); }
    int32_t write(const uint8_t* bytes, int32_t length) override { return m_inner->write(bytes, length); }
    void close() override { m_inner->close(); }
    std::string localAddress() const override { return "192.0.2.7"; }

private:
    std::unique_ptr<netconn::ByteTransport> m_inner;
};

// A change of the system's network: each connection reports "NetConnection.Connect.NetworkChange".
// One over loopback stays and goes on working; one whose address (here a documentation address
// its transport claims) the machine still has stays, and once the machine no longer has it the
// connection ends with "NetConnection.Connect.Closed".
TEST_F(ScriptServerConnections, NetworkChangesAreReportedAndEndSocketsWhoseAddressWent)
{
    if (!netconn::testing::RtmpServer::isInstalled())
        GTEST_SKIP() << "nginx with its RTMP module is not installed";
    netconn::testing::RtmpServer server;
    ASSERT_TRUE(server.start()) << server.error();
    std::string url = "rtmp://127.0.0.1:" + std::to_string(server.port()) + "/live";
    std::vector<std::string> asked;
    bool present = true;
    RtmpConnection::setLocalAddressCheck([&](const std::string& address) {
        asked.push_back(address);
        return present;
    });
    EXPECT_FALSE(hasNetworkConnections(*core));

    NetConnectionObject* local = connection();
    ASSERT_EQ(connect(local, url), 0) << lastMessage;
    ASSERT_TRUE(tickUntilTraced("NetConnection.Connect.Success status Connection succeeded.")) << lines() << server.log();
    EXPECT_TRUE(hasNetworkConnections(*core));
    platform.traceLines.clear();
    notifyNetConnectionsOfNetworkChange(*core);
    EXPECT_EQ(platform.traceLines, std::vector<std::string> { "NetConnection.Connect.NetworkChange status undefined" });
    EXPECT_TRUE(asked.empty()) << "a loopback address stays without asking";
    ASSERT_EQ(call(local, "createStream", responder()), 0) << lastMessage;
    EXPECT_TRUE(tickUntilTraced("result 1")) << lines();
    EXPECT_TRUE(local->get_connected());

    RtmpConnection::setTransportOpener([](const netconn::TransportAttempt& attempt) {
        netconn::OpenedTransport opened = netconn::openSocketTransport(
            attempt, {}, [](const std::string&, int32_t, bool, netconn::ProxyAddress&) { return false; });
        if (opened.transport)
            opened.transport = std::make_unique<ElsewhereTransport>(std::move(opened.transport));
        return opened;
    });
    NetConnectionObject* elsewhere = connection();
    ASSERT_EQ(connect(elsewhere, url), 0) << lastMessage;
    ASSERT_TRUE(tickUntilTraced("NetConnection.Connect.Success status Connection succeeded.")) << lines() << server.log();
    platform.traceLines.clear();
    notifyNetConnectionsOfNetworkChange(*core);
    EXPECT_EQ(platform.traceLines,
        (std::vector<std::string> { "NetConnection.Connect.NetworkChange status undefined", "NetConnection.Connect.NetworkChange status undefined" }));
    EXPECT_EQ(asked, std::vector<std::string> { "192.0.2.7" });
    for (int i = 0; i < 20; ++i)
        core->serviceNetStreams();
    EXPECT_TRUE(elsewhere->get_connected());

    present = false;
    platform.traceLines.clear();
    notifyNetConnectionsOfNetworkChange(*core);
    EXPECT_TRUE(tickUntilTraced("NetConnection.Connect.Closed status undefined")) << lines();
    EXPECT_FALSE(elsewhere->get_connected());
    EXPECT_TRUE(local->get_connected());
    RtmpConnection::setLocalAddressCheck(nullptr);
}

} // namespace
} // namespace player::testing
