// The legacy NetStream (class 2101) on legacy NetConnections: a stream of nginx's recorded
// application played through the chunk layer (the server's id asked for on the first command,
// the play held until then; statuses, script data and media reaching the object and the media
// player; close), a stream name the server does not have, and what needs a peer, publishing or
// a media player raising 1001.
#include "ClipTestTree.h"

#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/NetConnection.h"
#include "legacy/runtime/NetStream.h"
#include "net/connections/rtmp/MediaTag.h"
#include "net/connections/tests/RtmpServer.h"
#include "net/peer/adapter/tests/RtmfpTestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace legacytest;

namespace {

enum : int64_t { kNcConnect = 0, kNcClose = 1, kNcInitialise = 200 };
enum : int64_t { kNsClose = 0, kNsAttachAudio = 1, kNsSend = 3, kNsSetBufferTime = 4, kNsResult = 201, kNsCall = 202,
    kNsConstruct = 203, kNsTime = 300, kNsBufferTime = 302, kNsBytesLoaded = 305, kNsFarID = 340, kNsNearNonce = 341,
    kNsFarNonce = 342, kNsInfo = 343, kNsAttach = 345, kNsStep = 453 };

class StreamMovieHost : public NetConnectionHost {
public:
    std::string movieURL() const override { return "http://example.com/lab/movie.zkt"; }
    bool mayConnect(const std::string&) override { return true; }
};

// What the stream's handlers heard: the handler and the info's code, or its first argument's
// "width" for onMetaData.
std::vector<std::string> g_streamHeard;

void hearStreamEvent(NativeCallInfo& call)
{
    static const char* const kNames[] = { "onStatus", "onMetaData", "connection" };
    std::string line = kNames[call.methodId];
    ScriptObject* info = call.argc ? call.args[0].getObject() : nullptr;
    ScriptAtom value;
    if (info && call.player->getMemberByName(info, call.methodId == 1 ? "width" : "code", &value))
        line += " " + textOfValue(call.player, value);
    g_streamHeard.push_back(line);
}

// A media player that records what the stream hands it and passes script data straight back.
class RecordingMedia : public NetStreamMedia {
public:
    explicit RecordingMedia(NetStreamMediaEvents& events)
        : m_events(events)
    {
    }
    void playFromServer(uint32_t startMs, const std::string& name) override { plays.push_back(name + "@" + std::to_string(startMs)); }
    bool playFile(const std::string& url) override
    {
        plays.push_back("file " + url);
        m_events.mediaStatus("NetStream.Play.StreamNotFound", "error", url);
        return url.rfind("http:", 0) != 0;
    }
    void receiveMessage(std::unique_ptr<netconn::MediaTag> message) override
    {
        if (message->type() == uint8_t(netconn::MessageType::Amf0Data)) {
            m_events.mediaData(message->data(), message->dataSize());
            return;
        }
        ++(message->type() == uint8_t(netconn::MessageType::Audio) ? audio : video);
        newestMs = std::max(newestMs, message->timestamp());
    }
    void restartAt(uint32_t) override { }
    void endOfServerData() override { ++ends; }
    void pause(bool) override { }
    void seek(int32_t) override { }
    void setBufferTime(double seconds) override { bufferTime = seconds; }
    void close() override { ++closes; }
    double time() override { return newestMs / 1000.0; }
    uint32_t bufferLengthMs() override { return 0; }
    double currentFps() override { return 0; }
    double bytesLoaded() override { return 0; }
    double bytesTotal() override { return 0; }
    void step() override { ++steps; }
    int64_t stepInBuffer(int32_t frames) override
    {
        stepsAsked.push_back(frames);
        return stepTarget;
    }
    bool statistics(StreamStatistics& out) override
    {
        if (figures)
            out = *figures;
        return figures != nullptr;
    }

    std::vector<std::string> plays;
    int audio { 0 };
    int video { 0 };
    uint32_t newestMs { 0 };
    int ends { 0 };
    int closes { 0 };
    int steps { 0 };
    double bufferTime { -1 };
    std::vector<int32_t> stepsAsked;
    int64_t stepTarget { -1 };
    const StreamStatistics* figures { nullptr };

private:
    NetStreamMediaEvents& m_events;
};

class RecordingMediaHost : public NetStreamMediaHost {
public:
    std::unique_ptr<NetStreamMedia> createMedia(NetStreamMediaEvents& events) override
    {
        auto media = std::make_unique<RecordingMedia>(events);
        made.push_back(media.get());
        return media;
    }
    std::vector<RecordingMedia*> made;
};

struct LegacyNetStream : ::testing::Test {
    LegacyNetStream()
    {
        player.setNetConnectionHost(&host);
        g_streamHeard.clear();
    }
    ~LegacyNetStream() override
    {
        player.setNetStreamMediaHost(nullptr);
        player.setNetConnectionHost(nullptr);
    }

    ScriptObject* connection(const ScriptAtom& url)
    {
        ScriptObject* made = player.newScriptObject(0);
        player.invoke(netConnectionNatives, kNcInitialise, ScriptAtom(), { player.object(made) });
        made->setVariableByName("onStatus", player.object(player.newNativeFunction(hearStreamEvent, 2)), 0);
        player.invoke(netConnectionNatives, kNcConnect, player.object(made), { url });
        return made;
    }
    ScriptObject* stream(ScriptObject* connection, const ScriptAtom& peerID = ScriptAtom())
    {
        ScriptObject* made = player.newScriptObject(0);
        made->setVariableByName("onStatus", player.object(player.newNativeFunction(hearStreamEvent, 0)), 0);
        made->setVariableByName("onMetaData", player.object(player.newNativeFunction(hearStreamEvent, 1)), 0);
        player.invoke(netStreamNatives, kNsConstruct, player.object(made), { player.object(made), player.object(connection), peerID });
        return made;
    }
    ScriptAtom call(ScriptObject* self, int64_t method, std::vector<ScriptAtom> args = {})
    {
        return player.invoke(netStreamNatives, method, player.object(self), std::move(args));
    }
    void command(ScriptObject* self, const char* name, std::vector<ScriptAtom> args)
    {
        ScriptAtom null;
        null.setNull();
        args.insert(args.begin(), { player.object(self), player.string(name), null });
        call(self, kNsCall, std::move(args));
    }
    bool heard(const std::string& line) const { return std::find(g_streamHeard.begin(), g_streamHeard.end(), line) != g_streamHeard.end(); }
    // Runs the network step until the condition holds (or 20 s passed).
    bool stepUntil(const std::function<bool()>& done)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < until) {
            player.pumpNetConnections();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    // The URL of nginx's recorded application holding ffmpeg's clip "recorded.mp4"; empty, with
    // the reason, when nginx or ffmpeg is missing or the server does not start.
    std::string recordedApplication(netconn::testing::RtmpServer& server)
    {
        if (!netconn::testing::RtmpServer::isInstalled()) {
            skipReason = "nginx with its RTMP module is not installed";
            return {};
        }
        EXPECT_TRUE(server.start()) << server.error();
        if (!server.writeTestClip("recorded.mp4")) {
            skipReason = "ffmpeg could not make the recorded stream";
            return {};
        }
        return "rtmp://127.0.0.1:" + std::to_string(server.port()) + "/vod";
    }

    TestPlayer player;
    StreamMovieHost host;
    std::string skipReason;
};

// nginx's recorded application plays a 4 s clip made by ffmpeg (H.264 at 160x120 and AAC). The
// play is held until the server named the stream; then the object hears "NetStream.Play.Reset"
// "NetStream.Play.Start", its onMetaData the clip's width, and the media player gets the play
// and the clip's audio and video up to its end, whose "NetStream.Play.Stop" it follows; close
// lets the stream go. Without a media player a second stream keeps the time of the newest
// media. A name the server lacks is "NetStream.Play.StreamNotFound". (nginx gives every stream
// of a connection the id 1, so each is closed before the next plays.)
TEST_F(LegacyNetStream, PlaysARecordedStreamOfNginx)
{
    netconn::testing::RtmpServer server;
    std::string url = recordedApplication(server);
    if (url.empty())
        GTEST_SKIP() << skipReason;
    RecordingMediaHost media;
    player.setNetStreamMediaHost(&media);
    ScriptObject* nc = connection(player.string(url.c_str()));
    ScriptObject* ns = stream(nc);
    EXPECT_EQ(ns->kind, kKindNetStream);
    ASSERT_EQ(media.made.size(), 1u);
    call(ns, kNsSetBufferTime, { player.number(1.5) });
    EXPECT_EQ(player.toNumber(call(ns, kNsBufferTime)), 1.5);
    EXPECT_EQ(media.made[0]->bufferTime, 1.5);
    // Sent before the connect is answered: held by the connection, then by the stream.
    command(ns, "play", { player.string("recorded.mp4"), player.number(0) });
    EXPECT_EQ(media.made[0]->plays, std::vector<std::string> { "recorded.mp4@0" });
    ASSERT_TRUE(stepUntil([&] { return heard("onStatus NetStream.Play.Start") && heard("onMetaData 160"); }))
        << ::testing::PrintToString(g_streamHeard) << server.log();
    EXPECT_EQ(g_streamHeard[0], "connection NetConnection.Connect.Success");
    ASSERT_TRUE(stepUntil([&] { return media.made[0]->ends > 0; })) << ::testing::PrintToString(g_streamHeard);
    EXPECT_TRUE(heard("onStatus NetStream.Play.Stop"));
    EXPECT_GT(media.made[0]->audio, 100);
    EXPECT_GE(media.made[0]->video, 90);
    EXPECT_GE(player.toNumber(call(ns, kNsTime)), 3.5);
    EXPECT_GT(media.made[0]->steps, 0);
    call(ns, kNsClose);
    EXPECT_EQ(media.made[0]->closes, 1);
    EXPECT_EQ(player.netConnections().findStream(*ns), nullptr);
    EXPECT_EQ(call(ns, kNsTime).getType(), kTypeUndefined);

    // Without a media player the stream still plays: its time is the newest media's.
    player.setNetStreamMediaHost(nullptr);
    g_streamHeard.clear();
    ScriptObject* bare = stream(nc);
    command(bare, "play", { player.string("recorded.mp4"), player.number(0) });
    ASSERT_TRUE(stepUntil([&] { return player.toNumber(call(bare, kNsTime)) >= 3.5; })) << ::testing::PrintToString(g_streamHeard);
    EXPECT_TRUE(heard("onMetaData 160"));
    EXPECT_GT(player.toNumber(call(bare, kNsBytesLoaded)), 10000);
    call(bare, kNsClose);

    g_streamHeard.clear();
    ScriptObject* missing = stream(nc);
    command(missing, "play", { player.string("absent.mp4"), player.number(0) });
    ASSERT_TRUE(stepUntil([&] { return heard("onStatus NetStream.Play.StreamNotFound"); })) << ::testing::PrintToString(g_streamHeard);

    player.invoke(netConnectionNatives, kNcClose, player.object(nc), {});
    player.pumpNetConnections();
    EXPECT_TRUE(player.raisedErrors().empty());
}

// What a stream cannot do here: a peer's stream, the settings of the buffer beyond its time and,
// without a media player, local files of a null connection raise 1001 naming them; a null
// connection's stream publishes nothing, so attaching to it detaches. A refused stream id ends the held commands with "NetStream.Play.Failed".
// Objects that are no streams, and streams of no connection, do nothing.
TEST_F(LegacyNetStream, WhatIsNotBuiltOrRefusedIsReported)
{
    ScriptAtom null;
    null.setNull();
    ScriptObject* local = connection(null);
    ScriptObject* peer = stream(local, player.string("peer-one"));
    EXPECT_EQ(peer->kind, kKindObject);
    ScriptObject* ns = stream(local, player.string("connectToVDR"));
    EXPECT_EQ(ns->kind, kKindNetStream);
    command(ns, "play", { player.string("clip.mp4") });
    call(ns, kNsAttachAudio, { null });
    call(ns, kNsAttachAudio, { player.object(player.newScriptObject(0)) });
    // A server's stream has no far ID or nonces: they read empty.
    for (int64_t method : { kNsFarID, kNsNearNonce, kNsFarNonce }) {
        ScriptAtom text = call(ns, method);
        EXPECT_EQ(text.getType(), kTypeString) << method;
        EXPECT_EQ(textOfValue(&player, text), "") << method;
    }
    std::vector<std::string> names;
    for (const auto& error : player.raisedErrors()) {
        EXPECT_EQ(error.number, 1001);
        names.push_back(error.name);
    }
    EXPECT_EQ(names, (std::vector<std::string> { "NetStream (peer-to-peer)", "NetStream (local files)" }));

    // A server that will not make the stream: the play held for it fails.
    RecordingMediaHost media;
    player.setNetStreamMediaHost(&media);
    ScriptObject* served = connection(player.string("rtmp://127.0.0.1:9/app"));
    ScriptObject* refused = stream(served);
    NetStream* record = player.netConnections().findStream(*refused);
    ASSERT_NE(record, nullptr);
    command(refused, "play", { player.string("clip") });
    call(refused, kNsResult, { player.object(refused), player.number(0) });
    EXPECT_TRUE(heard("onStatus NetStream.Play.Failed"));
    // A null connection's stream plays local files through the media player.
    ScriptObject* file = stream(local);
    command(file, "play", { player.string("clips/intro.mp4") });
    ASSERT_EQ(media.made.size(), 2u);
    EXPECT_EQ(media.made[1]->plays, std::vector<std::string> { "file clips/intro.mp4" });
    EXPECT_TRUE(heard("onStatus NetStream.Play.StreamNotFound"));
    size_t before = player.raisedErrors().size();
    command(file, "play", { player.string("http://example.com/clip.mp4") });
    ASSERT_EQ(player.raisedErrors().size(), before + 1);
    EXPECT_EQ(player.raisedErrors().back().name, "NetStream.play (downloads)");

    size_t errors = player.raisedErrors().size();
    ScriptObject* plain = player.newScriptObject(0);
    EXPECT_EQ(call(plain, kNsTime).getType(), kTypeUndefined);
    call(plain, kNsSend, { player.string("onCue") });
    ScriptObject* orphan = stream(plain);
    EXPECT_EQ(orphan->kind, kKindObject);
    EXPECT_EQ(player.raisedErrors().size(), errors);
}

// info is a new object of what the media player measured (1001 from one that measures nothing);
// step hands the media player the frames of its fourth argument (an object's number), the step
// needing four arguments and a server's stream; attach moves a stream only between connected
// connections, so from a null connection it stays where it is.
TEST_F(LegacyNetStream, InfoStepAndAttachReachTheMediaAndTheConnections)
{
    RecordingMediaHost media;
    player.setNetStreamMediaHost(&media);
    ScriptAtom null;
    null.setNull();
    ScriptObject* served = connection(player.string("rtmp://127.0.0.1:9/app"));
    ScriptObject* ns = stream(served);
    ASSERT_EQ(media.made.size(), 1u);
    RecordingMedia& played = *media.made[0];

    call(ns, kNsInfo);
    ASSERT_EQ(player.raisedErrors().size(), 1u);
    EXPECT_EQ(player.raisedErrors()[0].name, "NetStream.info");
    StreamStatistics figures;
    figures.byteCount = 48000;
    figures.videoBytesPerSecond = 12000.5;
    figures.audioBufferLength = 1.25;
    figures.droppedFrames = 3;
    played.figures = &figures;
    ScriptObject* info = call(ns, kNsInfo).getObject();
    ASSERT_NE(info, nullptr);
    struct Field {
        const char* name;
        const char* value;
    };
    const Field fields[] = { { "byteCount", "48000" }, { "videoBytesPerSecond", "12000.5" }, { "audioBufferLength", "1.25" },
        { "droppedFrames", "3" }, { "currentBytesPerSecond", "0" }, { "SRTT", "0" }, { "audioLossRate", "0" }, { "videoLossRate", "0" } };
    for (const Field& f : fields)
        EXPECT_EQ(player.text(player.member(info, f.name)), f.value) << f.name;
    EXPECT_NE(call(ns, kNsInfo).getObject(), info);

    ScriptObject* frames = player.newScriptObject(0);
    frames->setVariableByName("valueOf", player.object(player.newNativeFunction([](NativeCallInfo& c) { c.result.initInt(-2, c.player); }, 0)), 0);
    call(ns, kNsStep, { player.number(5) });
    call(ns, kNsStep, { null, null, null, player.number(4) });
    call(ns, kNsStep, { null, null, null, player.object(frames) });
    EXPECT_EQ(played.stepsAsked, (std::vector<int32_t> { 4, -2 }));

    ScriptObject* local = connection(null);
    ScriptObject* file = stream(local);
    call(file, kNsStep, { null, null, null, player.number(1) });
    EXPECT_EQ(media.made[1]->stepsAsked.size(), 0u);
    NetStream* record = player.netConnections().findStream(*file);
    ASSERT_NE(record, nullptr);
    NetConnection* before = &record->connection();
    call(file, kNsAttach, { player.object(file), player.object(served) });
    call(file, kNsAttach, { player.object(file), player.object(player.newScriptObject(0)) });
    EXPECT_EQ(player.netConnections().findStream(*file), record);
    EXPECT_EQ(&record->connection(), before);
    EXPECT_EQ(player.raisedErrors().size(), 1u);
}

// attach moves a stream between two connections to nginx's recorded application: once the first
// is closed the stream, now the second's, asks that server for an id and plays from it.
TEST_F(LegacyNetStream, AttachMovesAStreamToAnotherConnection)
{
    netconn::testing::RtmpServer server;
    std::string url = recordedApplication(server);
    if (url.empty())
        GTEST_SKIP() << skipReason;
    RecordingMediaHost media;
    player.setNetStreamMediaHost(&media);
    ScriptObject* first = connection(player.string(url.c_str()));
    ScriptObject* second = connection(player.string(url.c_str()));
    ASSERT_TRUE(stepUntil([&] { return std::count(g_streamHeard.begin(), g_streamHeard.end(), "connection NetConnection.Connect.Success") == 2; }))
        << ::testing::PrintToString(g_streamHeard) << server.log();
    ScriptObject* ns = stream(first);
    NetStream* record = player.netConnections().findStream(*ns);
    ASSERT_NE(record, nullptr);
    call(ns, kNsAttach, { player.object(ns), player.object(second) });
    EXPECT_EQ(player.netConnections().findStream(*ns), record);
    EXPECT_EQ(&record->connection(), player.netConnections().find(*second));
    player.invoke(netConnectionNatives, kNcClose, player.object(first), {});
    player.pumpNetConnections();
    command(ns, "play", { player.string("recorded.mp4"), player.number(0) });
    ASSERT_TRUE(stepUntil([&] { return heard("onStatus NetStream.Play.Start") && media.made[0]->video > 10; }))
        << ::testing::PrintToString(g_streamHeard) << server.log();
    EXPECT_EQ(player.netConnections().findStream(*ns), record);
    call(ns, kNsClose);
    player.invoke(netConnectionNatives, kNcClose, player.object(second), {});
    player.pumpNetConnections();
    EXPECT_TRUE(player.raisedErrors().empty());
}

// On a connection to peers a peer's ID (64 hexadecimal digits, in any case) makes a stream that
// plays that peer, whose far ID is the ID in lower case, "directConnections" a stream that
// publishes to peers and a group specifier a stream over that group (neither with a far ID); a
// connection without a server makes no server's stream, and a text that is no peer ID makes no
// stream.
TEST_F(LegacyNetStream, StreamsOfAPeerToPeerConnectionFollowTheirPeerID)
{
    ScriptObject* peers = connection(player.string("rtmfp:"));
    ASSERT_TRUE(stepUntil([&] { return heard("connection NetConnection.Connect.Success"); }));
    std::string upper;
    for (int i = 0; i < 32; ++i)
        upper += "A9";
    std::string lower = upper;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    struct Case {
        std::string peerID;
        bool made;
        const char* error;
    };
    const Case cases[] = {
        { "directConnections", true, nullptr },
        { "G:0100010203", true, nullptr },
        // Without a server nobody makes a server's stream.
        { "connectToVDR", false, "NetStream of an RTMFP connection to a server" },
        { "peer-one", false, nullptr },
        { upper.substr(1), false, nullptr },
        { upper.substr(1) + "g", false, nullptr },
        { upper, true, nullptr },
    };
    ScriptObject* playsPeer = nullptr;
    ScriptObject* publisher = nullptr;
    for (const Case& c : cases) {
        size_t errors = player.raisedErrors().size();
        ScriptObject* made = stream(peers, player.string(c.peerID.c_str()));
        EXPECT_EQ(made->kind, c.made ? kKindNetStream : kKindObject) << c.peerID;
        ASSERT_EQ(player.raisedErrors().size() - errors, c.error ? 1u : 0u) << c.peerID;
        if (c.error) {
            EXPECT_EQ(player.raisedErrors().back().number, 1001) << c.peerID;
            EXPECT_EQ(player.raisedErrors().back().name, c.error) << c.peerID;
        }
        if (c.made)
            EXPECT_EQ(textOfValue(&player, call(made, kNsFarID)), c.peerID == upper ? lower : std::string());
        if (c.peerID == upper)
            playsPeer = made;
        if (c.peerID == "directConnections")
            publisher = made;
    }
    // As they close, the stream that plays a peer hears its stop, and the one that publishes to
    // peers that its name is unpublished.
    ASSERT_TRUE(playsPeer && publisher);
    command(publisher, "publish", { player.string("cam") });
    ASSERT_TRUE(heard("onStatus NetStream.Publish.Start"));
    const std::pair<ScriptObject*, const char*> closes[] = { { playsPeer, "onStatus NetStream.Play.Stop" },
        { publisher, "onStatus NetStream.Unpublish.Success" } };
    for (const auto& [closing, status] : closes) {
        EXPECT_FALSE(heard(status));
        call(closing, kNsClose);
        EXPECT_TRUE(heard(status));
    }
    // Without an argument a stream of a connection to peers would be a server's.
    size_t errors = player.raisedErrors().size();
    EXPECT_EQ(stream(peers)->kind, kKindObject);
    ASSERT_EQ(player.raisedErrors().size(), errors + 1);
    player.invoke(netConnectionNatives, kNcClose, player.object(peers), {});
    player.pumpNetConnections();
}

// A stream of an "rtmfp:" connection through a server is the server's stream: the play waits
// for "createStream" to name its id and then goes on a flow of the stream's own, with the
// buffer length; what the server sends back on the flow it opens in return reaches the object
// (statuses, script data) and the media player (sound and pictures). Publishing sends the
// stream's data on its flows; closing sends "closeStream" there and "deleteStream" on the
// connection's flow. A name the server lacks is not found, and a refused id fails the play.
TEST_F(LegacyNetStream, AServersStreamsOverRtmfpPlayAndPublishOnTheirOwnFlows)
{
    using Server = peer::testing::RtmfpTestServer;
    Server server;
    netconn::BigEndianBuffer metadata;
    netconn::Amf0Output out(metadata);
    out.string("onMetaData");
    out.beginObject();
    out.name("width");
    out.number(160);
    out.endObject();
    std::vector<Server::StreamMessage> recording = { { 18, 0, std::vector<uint8_t>(metadata.data(), metadata.data() + metadata.position()) } };
    for (uint32_t i = 0; i < 5; ++i) {
        recording.push_back({ 8, i * 100, { 0x2e, 1, 2, 3 } });
        recording.push_back({ 9, i * 100, { uint8_t(i ? 0x22 : 0x12), 0, 0, 0 } });
    }
    server.addRecording("rec", recording);
    RecordingMediaHost media;
    player.setNetStreamMediaHost(&media);
    ScriptObject* nc = connection(player.string(server.url().c_str()));
    ASSERT_TRUE(stepUntil([&] { return heard("connection NetConnection.Connect.Success"); }));
    ScriptObject* ns = stream(nc);
    ASSERT_EQ(ns->kind, kKindNetStream);
    ASSERT_EQ(media.made.size(), 1u);
    call(ns, kNsSetBufferTime, { player.number(0.5) });
    command(ns, "play", { player.string("rec") });
    ASSERT_TRUE(stepUntil([&] { return heard("onStatus NetStream.Play.Stop") && media.made[0]->video == 5; }))
        << ::testing::PrintToString(g_streamHeard);
    EXPECT_TRUE(heard("onStatus NetStream.Play.Reset"));
    EXPECT_TRUE(heard("onStatus NetStream.Play.Start"));
    EXPECT_TRUE(heard("onMetaData 160"));
    EXPECT_EQ(media.made[0]->audio, 5);
    EXPECT_EQ(media.made[0]->newestMs, 400u);
    std::vector<Server::Client> clients = server.clients();
    ASSERT_EQ(clients.size(), 1u);
    ASSERT_EQ(clients[0].streams.count(1), 1u);
    ASSERT_FALSE(clients[0].streams.at(1).sent.empty());
    EXPECT_EQ(clients[0].streams.at(1).sent[0].body, (std::vector<uint8_t> { 0, 3, 0, 0, 0, 1, 0, 0, 1, 244 }));
    EXPECT_EQ(clients[0].received.back().name, "play");
    EXPECT_EQ(clients[0].received.back().streamId, 1u);

    ScriptObject* publisher = stream(nc);
    command(publisher, "publish", { player.string("live") });
    ASSERT_TRUE(stepUntil([&] { return heard("onStatus NetStream.Publish.Start"); })) << ::testing::PrintToString(g_streamHeard);
    ScriptObject* cue = player.newScriptObject(0);
    cue->setVariableByName("at", player.number(3), 0);
    call(publisher, kNsSend, { player.string("onCue"), player.object(cue) });
    EXPECT_TRUE(server.waitForClients([](const std::vector<Server::Client>& now) {
        auto found = now[0].streams.find(2);
        return found != now[0].streams.end() && !found->second.sent.empty() && found->second.sent.back().type == 18;
    }));

    call(ns, kNsClose);
    EXPECT_TRUE(server.waitForClients([](const std::vector<Server::Client>& now) {
        bool closed = false, deleted = false;
        for (const Server::Command& command : now[0].received) {
            closed = closed || (command.name == "closeStream" && command.streamId == 1);
            deleted = deleted || (command.name == "deleteStream" && command.streamId == 0 && !command.arguments.empty() && command.arguments.back().number == 1);
        }
        return closed && deleted;
    }));

    g_streamHeard.clear();
    ScriptObject* missing = stream(nc);
    command(missing, "play", { player.string("absent") });
    ASSERT_TRUE(stepUntil([&] { return heard("onStatus NetStream.Play.StreamNotFound"); })) << ::testing::PrintToString(g_streamHeard);
    server.setStreamAnswer(Server::StreamAnswer::Fail);
    ScriptObject* refused = stream(nc);
    command(refused, "play", { player.string("rec") });
    ASSERT_TRUE(stepUntil([&] { return heard("onStatus NetStream.Play.Failed"); })) << ::testing::PrintToString(g_streamHeard);

    // The server's end ends the connection; its streams stay quiet.
    server.closeClient(0);
    ASSERT_TRUE(stepUntil([&] { return heard("connection NetConnection.Connect.Closed"); })) << ::testing::PrintToString(g_streamHeard);
    call(publisher, kNsClose);
    player.pumpNetConnections();
    EXPECT_TRUE(player.raisedErrors().empty());
}

} // namespace
