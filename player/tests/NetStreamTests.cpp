// NetConnection and NetStream through the player: a connection without a server, and streams
// on it playing the stream files ffmpeg made for the media streams' tests (a Sorenson Spark and
// MP3 file of 2 s at 25 frames a second), stepped by the player's idle service with the test's
// clock. The statuses reach "netStatus" listeners, the script data the client, the sound the
// process mixer.

#include "abc/playerlib.h"
#include "foundation/tests/TestSupport.h"
#include "gc/GCRootedMember.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerServices.h"
#include "player/globals/CTGlobals.h"
#include "player/library/net/NetConnectionObject.h"
#include "player/library/net/NetStreamObject.h"
#include "player/library/net/NetStreamPlayback.h"
#include "player/tests/PythonReader.h"
#include "player/tests/ScriptCalls.h"
#include "player/tests/ScriptNetworkTest.h"
#include "player/tests/SinkSoundMix.h"
#include "player/tests/TestHTTPServer.h"
#include "player/tests/TestURLStreams.h"
#include "player/view/View.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace player::testing {
namespace {

using api::display::ApiClass;
using pondrak::Atom;

SinkSoundMix* s_streamMix = nullptr;

const std::string kSparkFile = std::string(GLIMT_STREAM_FIXTURES) + "/stream_spark_mp3.qbz";

std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class ScriptNetStreams : public ScriptNetworkTest {
protected:
    explicit ScriptNetStreams(const char* movieURL = "app:/netstream.zkt")
        : ScriptNetworkTest(movieURL)
    {
    }
    void SetUp() override
    {
        CTGlobals::setSoundMixFactory([](std::recursive_mutex& lock) -> std::unique_ptr<glimt::sound::SoundMix> {
            auto made = std::make_unique<SinkSoundMix>(lock);
            s_streamMix = made.get();
            return made;
        });
        ScriptNetworkTest::SetUp();
        player->setContentVersion(30);
    }
    void TearDown() override
    {
        streamKept.reset();
        connectionKept.reset();
        ScriptNetworkTest::TearDown();
        CTGlobals::setSoundMixFactory({});
        s_streamMix = nullptr;
    }

    // Constructs the class with up to two arguments. Nothing with a destructor lives here:
    // the constructors throw.
    Atom construct(ApiClass id, int32_t argc = 0, Atom first = pondrak::nullObjectAtom, Atom second = pondrak::nullObjectAtom)
    {
        Atom argv[] = { pondrak::nullObjectAtom, first, second };
        return core->events().apiClass(id)->construct(argc, argv);
    }
    // A connection whose statuses are traced, kept across script entries.
    NetConnectionObject* connection()
    {
        connectionKept = std::make_unique<grumel::GCRootedMember<NetConnectionObject>>(core->gc());
        EXPECT_EQ(errorOf([&] {
            *connectionKept = static_cast<NetConnectionObject*>(api::display::objectOfAtom(construct(ApiClass::NetConnection)));
        }), 0) << lastMessage;
        scripts.listen(core, connectionKept->get(), "netStatus", "onNetStatus");
        return connectionKept->get();
    }
    // A stream on a new connected connection, its statuses and asynchronous errors traced and
    // its client holding onMetaData.
    NetStreamObject* stream()
    {
        NetConnectionObject* made = connection();
        EXPECT_EQ(errorOf([&] { made->connect(nullptr); }), 0) << lastMessage;
        streamKept = std::make_unique<grumel::GCRootedMember<NetStreamObject>>(core->gc());
        EXPECT_EQ(errorOf([&] {
            *streamKept = static_cast<NetStreamObject*>(
                api::display::objectOfAtom(construct(ApiClass::NetStream, 1, made->toAtom())));
            Atom none[] = { pondrak::nullObjectAtom };
            Atom client = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, none);
            core->toplevel()->setPublicProperty(client, text("onMetaData"), scripts.function(core, "onMetaDataCall")->toAtom());
            streamKept->get()->set_client(client);
        }), 0) << lastMessage;
        scripts.listen(core, streamKept->get(), "netStatus", "onNetStatus");
        scripts.listen(core, streamKept->get(), "asyncError", "onAsyncError");
        platform.traceLines.clear();
        return streamKept->get();
    }
    int32_t play(NetStreamObject* target, Atom name)
    {
        return errorOf([&] { target->play(&name, 1); });
    }
    int32_t playFile(NetStreamObject* target, const std::string& path)
    {
        return errorOf([&] { Atom name = text(("file://" + path).c_str())->toAtom(); target->play(&name, 1); });
    }
    // Player ticks of 40 ms until the condition holds. The clock waits while the reader thread
    // has not caught up, so that a machine that keeps it from running does not starve the play,
    // and while the video thread has not decoded what was handed on: a clock that outruns the
    // decoder (a sanitizer build runs it many times slower than the file's rate) has late
    // pictures passed over, and these tests count every picture. The bound is 3000 ticks or
    // 30 s, whichever ends later: on a loaded machine the threads the clock waits for may be kept
    // from running for longer than 3000 short ticks take.
    bool tickUntil(const std::function<bool()>& done)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (int tick = 0; tick < 3000 || std::chrono::steady_clock::now() < deadline; ++tick) {
            if (done())
                return true;
            media::NetStreamEngine& engine = streamKept->get()->playback()->engine();
            bool decoded = streamKept->get()->playback()->videoDecodedAll();
            if (decoded && (engine.isBuffering() || engine.dataEnded() || engine.bufferLength() > 200))
                platform.setTime(platform.time() + 40);
            core->serviceNetStreams();
            if (urlStreams)
                urlStreams->step(*player);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    // The clip played to its end: its statuses and metadata in order, every picture decoded
    // (on the stream's video thread, which may finish after the stop is reported), the whole
    // file read.
    void expectTheWholeClipPlayed(NetStreamObject* playing)
    {
        ASSERT_TRUE(tickUntil([&] { return traced("NetStream.Play.Stop status undefined"); }));
        // The first picture's size is reported once it shows, which may be before or after the
        // buffer is full (the first picture shows while the buffer fills).
        std::vector<std::string> statuses = lines("NetStream.");
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "NetStream.Video.DimensionChange status undefined"), 1);
        statuses.erase(std::remove(statuses.begin(), statuses.end(), "NetStream.Video.DimensionChange status undefined"), statuses.end());
        EXPECT_EQ(statuses, (std::vector<std::string> { "NetStream.Play.Start status undefined",
                                "NetStream.Buffer.Full status undefined", "NetStream.Buffer.Flush status undefined",
                                "NetStream.Play.Stop status undefined" }));
        EXPECT_EQ(lines("onMetaData"), std::vector<std::string> { "onMetaData 2.025 320 240" });
        EXPECT_TRUE(tickUntil([&] { return playing->playback()->picturesDecoded() >= 50; }));
        EXPECT_EQ(errorOf([&] {
            EXPECT_EQ(playing->playback()->picturesDecoded(), 50u);
            EXPECT_GE(playing->get_time(), 1.9);
            uint32_t size = uint32_t(fileBytes(kSparkFile).size());
            EXPECT_EQ(playing->get_bytesLoaded(), size);
            EXPECT_EQ(playing->get_bytesTotal(), size);
        }), 0);
    }
    // The traced lines that start with the prefix, in order.
    std::vector<std::string> lines(const char* prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& line : platform.traceLines)
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
        return found;
    }

    std::unique_ptr<grumel::GCRootedMember<NetConnectionObject>> connectionKept;
    std::unique_ptr<grumel::GCRootedMember<NetStreamObject>> streamKept;
    // Set by the fixtures whose streams download: stepped with the player.
    TestURLStreams* urlStreams = nullptr;
};

TEST_F(ScriptNetStreams, AConnectionWithoutAServerConnectsDuringTheCall)
{
    NetConnectionObject* made = connection();
    EXPECT_FALSE(made->get_connected());
    // The dispatcher's own variable lies behind the connection's native fields, not over them.
    ASSERT_FALSE(made->traits()->slotOffsetsAndKinds().empty());
    EXPECT_GE((made->traits()->slotOffsetsAndKinds()[0] & ~15u) >> 2, sizeof(NetConnectionObject));
    ASSERT_EQ(errorOf([&] { made->connect(nullptr); }), 0) << lastMessage;
    EXPECT_EQ(platform.traceLines, std::vector<std::string> { "NetConnection.Connect.Success status undefined" });
    EXPECT_TRUE(made->get_connected());
    ASSERT_EQ(errorOf([&] { EXPECT_TRUE(made->get_uri()->equalsLatin1("null")); }), 0);
    // A second connect ends the first connection; close reports once.
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] { made->connect(nullptr); }), 0);
    ASSERT_EQ(errorOf([&] { made->close(); }), 0);
    ASSERT_EQ(errorOf([&] { made->close(); }), 0);
    EXPECT_EQ(platform.traceLines,
        (std::vector<std::string> { "NetConnection.Connect.Closed status undefined", "NetConnection.Connect.Success status undefined",
            "NetConnection.Connect.Closed status undefined" }));
    EXPECT_FALSE(made->get_connected());
}

TEST_F(ScriptNetStreams, ConnectionMembersCheckTheirArguments)
{
    NetConnectionObject* made = connection();
    struct Case {
        const char* what;
        std::function<void()> call;
        int32_t error;
    };
    const Case beforeConnecting[] = {
        { "asfunction command", [&] { made->connect(text("  ASFUNCTION:go")); }, 2157 },
        { "scheme of no connection", [&] { made->connect(text("ftp://example.com/a")); }, 2004 },
        { "RTMFP to a server", [&] { made->connect(text("rtmfp://127.0.0.1:1/app")); }, 0 },
        { "objectEncoding 1", [&] { made->set_objectEncoding(1); }, 2008 },
        { "objectEncoding 0", [&] { made->set_objectEncoding(0); }, 0 },
        { "null proxyType", [&] { made->set_proxyType(nullptr); }, 2007 },
        { "client of a number", [&] { made->set_client(pondrak::AvmCore::intToAtom(3)); }, 2004 },
        { "session member unconnected", [&] { made->get_nearID(); }, 2126 },
        { "peer streams unconnected", [&] { made->get_unconnectedPeerStreams(); }, 2126 },
    };
    for (const Case& c : beforeConnecting)
        EXPECT_EQ(errorOf(c.call), c.error) << c.what << ": " << lastMessage;
    EXPECT_FALSE(made->get_connected());
    EXPECT_EQ(made->get_maxPeerConnections(), 8u);
    ASSERT_EQ(errorOf([&] {
        EXPECT_TRUE(made->get_proxyType()->equalsLatin1("none"));
        EXPECT_EQ(made->get_client(), made->toAtom());
        made->set_client(made->toAtom());
        EXPECT_EQ(made->get_client(), made->toAtom());
    }), 0);

    ASSERT_EQ(errorOf([&] { made->connect(nullptr); }), 0);
    const Case whileConnected[] = {
        { "objectEncoding 3", [&] { made->set_objectEncoding(3); }, 1074 },
        { "peer session member", [&] { made->get_nearID(); }, 1001 },
        { "transport of no server", [&] { EXPECT_TRUE(made->get_protocol()->equalsLatin1("rtmp")); }, 0 },
        { "peer streams", [&] { made->get_unconnectedPeerStreams(); }, 0 },
    };
    for (const Case& c : whileConnected)
        EXPECT_EQ(errorOf(c.call), c.error) << c.what << ": " << lastMessage;
    EXPECT_EQ(made->get_objectEncoding(), 0u);
}

TEST_F(ScriptNetStreams, AStreamNeedsAConnectedConnectionAndItsOwnPeerID)
{
    NetConnectionObject* made = connection();
    struct Case {
        const char* what;
        int32_t argc;
        Atom peerID;
        int32_t error;
    };
    auto id = [&](const char* value) { return text(value)->toAtom(); };
    EXPECT_EQ(errorOf([&] { construct(ApiClass::NetStream, 1, pondrak::nullObjectAtom); }), 2007);
    EXPECT_EQ(errorOf([&] { construct(ApiClass::NetStream, 1, made->toAtom()); }), 2126);
    ASSERT_EQ(errorOf([&] { made->connect(nullptr); }), 0);
    const Case cases[] = {
        { "default", 1, pondrak::nullObjectAtom, 0 },
        { "server stream", 2, id("connectToVDR"), 0 },
        { "null", 2, pondrak::nullObjectAtom, 0 },
        { "group", 2, id("g:0101"), 2129 },
        { "direct connections", 2, id("directConnections"), 2129 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { construct(ApiClass::NetStream, c.argc, made->toAtom(), c.peerID); }), c.error) << c.what << ": " << lastMessage;
}

TEST_F(ScriptNetStreams, AFilePlaysToItsEndWithItsStatusesMetadataPicturesAndSound)
{
    NetStreamObject* playing = stream();
    ASSERT_EQ(playFile(playing, kSparkFile), 0) << lastMessage;
    expectTheWholeClipPlayed(playing);
    // The sound went to the mixer: it plays something other than silence.
    ASSERT_NE(s_streamMix, nullptr);
    s_streamMix->pump(8);
    EXPECT_TRUE(std::any_of(s_streamMix->sink.begin(), s_streamMix->sink.end(), [](int16_t s) { return s > 1000; }));
}

// play2 on a connection without a server plays the options' streamName; options that are no
// object or name no stream change nothing (they would be the server's, and there is none).
TEST_F(ScriptNetStreams, Play2WithoutAServerPlaysTheStreamName)
{
    NetStreamObject* playing = stream();
    auto options = [&](const char* name) {
        Atom none[] = { pondrak::nullObjectAtom };
        Atom made = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, none);
        if (name)
            core->toplevel()->setPublicProperty(made, text("streamName"), text(name)->toAtom());
        return made;
    };
    for (const char* name : { static_cast<const char*>(nullptr), "" }) {
        EXPECT_EQ(errorOf([&] {
            if (name)
                playing->play2(text(name)->toAtom());
            else
                playing->play2(options(nullptr));
        }), 0) << lastMessage;
    }
    EXPECT_TRUE(lines("NetStream.Play.Start").empty());
    const std::string url = "file://" + kSparkFile;
    ASSERT_EQ(errorOf([&] { playing->play2(options(url.c_str())); }), 0) << lastMessage;
    expectTheWholeClipPlayed(playing);
}

// currentFPS follows the pictures shown: 0 until sixteen came, then a rate of the pictures the
// stream shows, at most about the clip's 25 a second (the test's clock waits for the reader, so
// on a loaded machine steps are far apart and the rate falls; the meter's own figures are
// FrameRateMeter's test); a new play starts the count again.
TEST_F(ScriptNetStreams, TheCurrentRateIsThatOfThePicturesShown)
{
    NetStreamObject* playing = stream();
    auto rate = [&] { return pondrak::playerlib::glimt_net_NetStream_get_currentFPS(playing, nullptr); };
    EXPECT_EQ(rate(), 0);
    ASSERT_EQ(playFile(playing, kSparkFile), 0) << lastMessage;
    ASSERT_TRUE(tickUntil([&] { return playing->playback()->picturesShown() >= 4; }));
    EXPECT_EQ(rate(), 0);
    ASSERT_TRUE(tickUntil([&] { return playing->playback()->picturesShown() >= 30; }));
    EXPECT_GT(rate(), 0.0);
    EXPECT_LT(rate(), 50.0);
    ASSERT_EQ(playFile(playing, kSparkFile), 0) << lastMessage;
    EXPECT_EQ(rate(), 0);
}

// The stream's sound plays with the volume and pan a script set, before the sound started or
// while it plays, and keeps them for the next play; null changes nothing, another object is
// TypeError 1034.
TEST_F(ScriptNetStreams, TheSoundTransformSetsTheStreamsVolume)
{
    NetStreamObject* playing = stream();
    auto transform = [&](double volume) {
        Atom argv[] = { pondrak::nullObjectAtom, core->doubleToAtom(volume) };
        return core->events().apiClass(ApiClass::SoundTransform)->construct(1, argv);
    };
    auto volume = [&] {
        return core->atomToNumber(core->toplevel()->getPublicProperty(playing->get_soundTransform(), text("volume")));
    };
    ASSERT_EQ(errorOf([&] {
        EXPECT_EQ(volume(), 1.0);
        playing->set_soundTransform(transform(0));
        playing->set_soundTransform(pondrak::nullObjectAtom);
        EXPECT_EQ(volume(), 0.0);
    }), 0) << lastMessage;
    EXPECT_EQ(errorOf([&] { playing->set_soundTransform(text("loud")->toAtom()); }), 1034);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(playFile(playing, kSparkFile), 0) << lastMessage;
        ASSERT_TRUE(tickUntil([&] { return playing->get_time() > 1.0; }));
        ASSERT_NE(s_streamMix, nullptr);
        s_streamMix->sink.clear();
        s_streamMix->pump(8);
        EXPECT_FALSE(s_streamMix->sink.empty());
        EXPECT_TRUE(std::all_of(s_streamMix->sink.begin(), s_streamMix->sink.end(), [](int16_t s) { return s == 0; }))
            << "round " << round;
    }
    // Turned up while it plays, the sound is heard again.
    ASSERT_EQ(errorOf([&] { playing->set_soundTransform(transform(1)); }), 0) << lastMessage;
    s_streamMix->sink.clear();
    s_streamMix->pump(8);
    EXPECT_TRUE(std::any_of(s_streamMix->sink.begin(), s_streamMix->sink.end(), [](int16_t s) { return s > 1000; }));
}

// The payload bytes of each tag type in a stream file, read from its tag headers: type, three
// bytes of size, timestamp and stream id, the payload, the previous tag's size.
std::map<int, double> streamFilePayloadBytes(const std::vector<uint8_t>& file)
{
    std::map<int, double> bytes;
    size_t at = 9 + 4;
    while (at + 11 <= file.size()) {
        uint32_t size = uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 | file[at + 3];
        bytes[file[at] & 0x1f] += size;
        at += 11 + size + 4;
    }
    return bytes;
}

// info counts what arrived by kind as the file's tags say, carries the file's metadata, URL
// and resource name, and prints its fields in their order.
TEST_F(ScriptNetStreams, InfoCountsWhatTheFileBroughtAndCarriesItsMetadata)
{
    NetStreamObject* playing = stream();
    ASSERT_EQ(playFile(playing, kSparkFile), 0) << lastMessage;
    expectTheWholeClipPlayed(playing);
    std::map<int, double> expected = streamFilePayloadBytes(fileBytes(kSparkFile));
    auto number = [&](Atom info, const char* name) {
        return core->atomToNumber(core->toplevel()->getPublicProperty(info, text(name)));
    };
    EXPECT_EQ(errorOf([&] {
        Atom info = playing->get_info();
        EXPECT_EQ(number(info, "audioByteCount"), expected[8]);
        EXPECT_EQ(number(info, "videoByteCount"), expected[9]);
        EXPECT_EQ(number(info, "dataByteCount"), expected[18]);
        EXPECT_EQ(number(info, "byteCount"), expected[8] + expected[9] + expected[18]);
        EXPECT_GE(number(info, "droppedFrames"), 0);
        EXPECT_EQ(number(info, "SRTT"), 0);
        Atom metaData = core->toplevel()->getPublicProperty(info, text("metaData"));
        EXPECT_EQ(core->atomToNumber(core->toplevel()->getPublicProperty(metaData, text("duration"))), 2.025);
        EXPECT_EQ(core->atomToNumber(core->toplevel()->getPublicProperty(metaData, text("width"))), 320);
        EXPECT_EQ(PlayerAvmCore::utf8(core->atomToString(core->toplevel()->getPublicProperty(info, text("uri")))),
            "file://" + kSparkFile);
        EXPECT_EQ(core->toplevel()->getPublicProperty(info, text("isLive")), pondrak::falseAtom);
        std::string printed = PlayerAvmCore::utf8(core->atomToString(info));
        EXPECT_EQ(printed.rfind("currentBytesPerSecond=", 0), 0u) << printed;
        EXPECT_NE(printed.find(" xmpData=null uri=file://"), std::string::npos) << printed;
        // The file arrived within the clock's first seconds: the peak is at least the rate now.
        EXPECT_GE(number(info, "maxBytesPerSecond"), number(info, "currentBytesPerSecond"));
        EXPECT_GT(number(info, "maxBytesPerSecond"), 0);
        EXPECT_NE(printed.find(" isLive=false"), std::string::npos) << printed;
        EXPECT_EQ(playing->get_multicastInfo(), pondrak::nullObjectAtom);
    }), 0) << lastMessage;
    // A disposed stream has no statistics: 2154.
    EXPECT_EQ(errorOf([&] {
        playing->dispose();
        playing->get_info();
    }), 2154);
}

TEST_F(ScriptNetStreams, PauseSeekAndCloseReportInOrder)
{
    NetStreamObject* playing = stream();
    ASSERT_EQ(playFile(playing, kSparkFile), 0);
    ASSERT_TRUE(tickUntil([&] { return playing->get_time() > 0.3; }));
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] { playing->pause(); }), 0);
    double pausedAt = playing->get_time();
    for (int i = 0; i < 10; ++i) {
        platform.setTime(platform.time() + 40);
        core->serviceNetStreams();
    }
    EXPECT_EQ(playing->get_time(), pausedAt);
    ASSERT_EQ(errorOf([&] { playing->resume(); }), 0);
    ASSERT_EQ(errorOf([&] { playing->seek(1.0); }), 0);
    ASSERT_TRUE(tickUntil([&] { return traced("NetStream.Seek.Complete status Seek Complete 1000"); }));
    std::vector<std::string> seen = lines("NetStream.");
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 3),
        (std::vector<std::string> { "NetStream.Pause.Notify status Pausing", "NetStream.Unpause.Notify status Unpausing",
            "NetStream.SeekStart.Notify status Start Seeking 1000" }));
    EXPECT_NE(std::find(seen.begin(), seen.end(), "NetStream.Seek.Notify status undefined"), seen.end());
    EXPECT_GE(playing->get_time(), 1.0);
    // A negative seek fails; after close the stream is idle and plays no more.
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] { playing->seek(-1); }), 0);
    EXPECT_EQ(lines("NetStream."), std::vector<std::string> { "NetStream.Seek.Failed status undefined" });
    ASSERT_EQ(errorOf([&] { playing->close(); }), 0);
    EXPECT_FALSE(playing->playback()->engine().isPlaying());
    EXPECT_EQ(playing->get_time(), 0);
}

// The player reaches the streams that play through its stream table. Going to the background
// holds a playing stream where it stands, with no status, and coming back lets it run on from
// there; a new render mode rebuilds the decoders of a stream that made pictures (the sound output
// of the old ones goes), and the play still reaches its end.
TEST_F(ScriptNetStreams, TheBackgroundAndANewRenderModeReachAPlayingStream)
{
    CorePlayerServices services(*player);
    player->setServices(&services);
    NetStreamObject* playing = stream();
    media::NetStreamEngine& engine = playing->playback()->engine();
    ASSERT_EQ(playFile(playing, kSparkFile), 0);
    ASSERT_TRUE(tickUntil([&] { return playing->get_time() > 0.3; }));
    platform.traceLines.clear();
    services.pauseForBackground();
    EXPECT_TRUE(engine.isBackgroundSuspended());
    EXPECT_FALSE(engine.isPaused());
    double suspendedAt = playing->get_time();
    for (int i = 0; i < 10; ++i) {
        platform.setTime(platform.time() + 40);
        core->serviceNetStreams();
    }
    EXPECT_EQ(playing->get_time(), suspendedAt);
    services.resumeFromBackground();
    EXPECT_FALSE(engine.isBackgroundSuspended());
    ASSERT_TRUE(tickUntil([&] { return playing->get_time() > suspendedAt + 0.2; }));
    EXPECT_GE(playing->get_time(), suspendedAt);
    EXPECT_TRUE(lines("NetStream.").empty());
    player->setServices(nullptr);

    ASSERT_TRUE(tickUntil([&] { return engine.soundOutput() && playing->playback()->picturesDecoded() > 0; }));
    player->setRenderMode(player->getRenderMode() == RenderCpu ? RenderGpu : RenderCpu);
    EXPECT_EQ(engine.soundOutput(), nullptr);
    ASSERT_TRUE(tickUntil([&] { return traced("NetStream.Play.Stop status undefined"); }));
}

// liveDelay is the span of what waits in the play buffer: the rest of a file read whole, then
// nothing once it played out. receiveAudio, receiveVideo and step go to a server or a peer; a
// stream of a file has none to ask and plays on.
TEST_F(ScriptNetStreams, LiveDelayAndTheRequestsOfAStreamWithoutAServer)
{
    NetStreamObject* playing = stream();
    ASSERT_EQ(playFile(playing, kSparkFile), 0);
    ASSERT_TRUE(tickUntil([&] { return playing->get_time() > 0.3 && playing->get_bytesLoaded() == playing->get_bytesTotal(); }));
    double delay = -1, time = 0;
    ASSERT_EQ(errorOf([&] {
        playing->pause();
        delay = playing->get_liveDelay();
        time = playing->get_time();
    }),
        0)
        << lastMessage;
    // The clip lasts 2.025 s; what waits runs from about the play head to its end.
    EXPECT_GT(delay, 0.5);
    EXPECT_LE(delay, 2.025 - time + 0.1);
    for (const char* member : { "receiveAudio", "receiveVideo", "step" }) {
        EXPECT_EQ(errorOf([&] {
            pondrak::Toplevel* toplevel = core->toplevel();
            Atom argv[] = { playing->toAtom(), std::string(member) == "step" ? pondrak::AvmCore::intToAtom(1) : pondrak::falseAtom };
            toplevel->callFunction(toplevel->getPublicProperty(playing->toAtom(), text(member)), 1, argv);
        }),
            0)
            << member << ": " << lastMessage;
    }
    ASSERT_EQ(errorOf([&] { playing->resume(); }), 0);
    ASSERT_TRUE(tickUntil([&] { return traced("NetStream.Play.Stop status undefined"); }));
    EXPECT_EQ(errorOf([&] { delay = playing->get_liveDelay(); }), 0);
    EXPECT_EQ(delay, 0);
}

// The buffer settings a script sets read back in seconds (a negative or NaN value as 0); a
// paused stream's buffering limit goes back to its default at a close; a stream without a
// server never seeks inside its buffer, whatever inBufferSeek was set to. videoCodec and
// audioCodec tell what the file played: Sorenson Spark (2) and MP3 (2). The stream's flags read
// back as set; the decoder choice is refused (2037) once video reached the decoder.
TEST_F(ScriptNetStreams, BufferSettingsAndCodecsReadBackAsScriptsSetThem)
{
    NetStreamObject* playing = stream();
    pondrak::Toplevel* toplevel = core->toplevel();
    auto read = [&](const char* name) {
        double value = -1;
        EXPECT_EQ(errorOf([&] { value = core->atomToNumber(toplevel->getPublicProperty(playing->toAtom(), text(name))); }), 0)
            << name << ": " << lastMessage;
        return value;
    };
    auto write = [&](const char* name, Atom value) {
        EXPECT_EQ(errorOf([&] { toplevel->setPublicProperty(playing->toAtom(), text(name), value); }), 0)
            << name << ": " << lastMessage;
    };
    struct Default {
        const char* name;
        double value;
    };
    const Default defaults[] = {
        { "maxPauseBufferTime", 600 }, { "bufferTimeMax", 3 }, { "backBufferTime", 0 }, { "backBufferLength", 0 },
        { "inBufferSeek", 0 }, { "videoCodec", 0 }, { "audioCodec", 0 }, { "checkPolicyFile", 0 },
        { "audioReliable", 1 }, { "videoReliable", 1 }, { "dataReliable", 0 }, { "useHardwareDecoder", 1 },
        { "useJitterBuffer", 0 },
    };
    for (const Default& d : defaults)
        EXPECT_EQ(read(d.name), d.value) << d.name;
    struct Setting {
        const char* name;
        double written;
        double read;
    };
    const Setting settings[] = {
        { "bufferTimeMax", 5.5, 5.5 },
        { "bufferTimeMax", -1, 0 },
        { "bufferTimeMax", std::nan(""), 0 },
        { "maxPauseBufferTime", 30, 30 },
        { "backBufferTime", 2, 2 },
        { "inBufferSeek", 1, 0 },
        { "checkPolicyFile", 1, 1 },
        { "audioReliable", 0, 0 },
        { "dataReliable", 1, 1 },
        { "useHardwareDecoder", 0, 0 },
        { "useJitterBuffer", 1, 1 },
    };
    for (const Setting& c : settings) {
        write(c.name, core->doubleToAtom(c.written));
        EXPECT_EQ(read(c.name), c.read) << c.name << " " << c.written;
    }
    EXPECT_TRUE(playing->playback()->engine().inBufferSeekAsked());
    // The stream's plays take software decoders only (the Spark file below plays all the same).
    EXPECT_FALSE(playing->playback()->engine().useHardwareDecoder());
    write("videoStreamSettings", core->doubleToAtom(1));
    EXPECT_EQ(errorOf([&] {
        EXPECT_EQ(toplevel->getPublicProperty(playing->toAtom(), text("videoStreamSettings")), pondrak::nullObjectAtom);
    }),
        0);

    ASSERT_EQ(playFile(playing, kSparkFile), 0);
    ASSERT_TRUE(tickUntil([&] { return playing->get_time() > 0.3; }));
    EXPECT_EQ(read("videoCodec"), 2);
    EXPECT_EQ(read("audioCodec"), 2);
    EXPECT_EQ(errorOf([&] { toplevel->setPublicProperty(playing->toAtom(), text("useHardwareDecoder"), pondrak::trueAtom); }),
        2037);
    EXPECT_EQ(read("useHardwareDecoder"), 0);
    EXPECT_FALSE(playing->playback()->engine().useHardwareDecoder());
    // A progressive stream catches up by its own reader: its backBufferTime stays.
    write("backBufferTime", core->doubleToAtom(7));
    EXPECT_EQ(read("backBufferTime"), 2);
    ASSERT_EQ(errorOf([&] { playing->close(); }), 0) << lastMessage;
    EXPECT_EQ(read("maxPauseBufferTime"), 600);
    EXPECT_EQ(read("bufferTimeMax"), 0);
}

TEST_F(ScriptNetStreams, PlayRefusalsAndAMissingFile)
{
    NetStreamObject* playing = stream();
    EXPECT_EQ(errorOf([&] { playing->play(nullptr, 0); }), 2001);
    EXPECT_EQ(play(playing, text(" asfunction:go")->toAtom()), 2157);
    ASSERT_EQ(playFile(playing, "/nonexistent/clip.qbz"), 0);
    ASSERT_TRUE(tickUntil([&] { return !lines("NetStream.Play.StreamNotFound").empty(); }));
    EXPECT_EQ(lines("NetStream.Play.StreamNotFound").front(), "NetStream.Play.StreamNotFound error undefined");
    // After dispose every member that needs the stream fails.
    ASSERT_EQ(errorOf([&] { playing->dispose(); }), 0);
    EXPECT_EQ(errorOf([&] { playing->get_time(); }), 2154);
    EXPECT_EQ(playFile(playing, kSparkFile), 2154);
}

// preloadEmbeddedData reads the script data at the head of the file (its onMetaData) and no
// media, then the client hears onPlayStatus with NetStream.Play.Complete; the stream then plays on
// from where the reader is. Null options are 2001, options without a name do nothing, a missing
// file is reported as for play.
TEST_F(ScriptNetStreams, APreloadDeliversTheScriptDataAtTheHeadOfTheFileThenCompletes)
{
    NetStreamObject* playing = stream();
    pondrak::Toplevel* toplevel = core->toplevel();
    ASSERT_EQ(errorOf([&] {
        toplevel->setPublicProperty(playing->get_client(), text("onPlayStatus"), scripts.function(core, "onResponderStatusCode")->toAtom());
    }), 0) << lastMessage;
    auto preload = [&](const char* name) {
        return errorOf([&] {
            Atom none[] = { pondrak::nullObjectAtom };
            Atom options = toplevel->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, none);
            if (name)
                toplevel->setPublicProperty(options, text("streamName"), text(name)->toAtom());
            playing->preloadEmbeddedData(options);
        });
    };
    EXPECT_EQ(errorOf([&] { playing->preloadEmbeddedData(pondrak::nullObjectAtom); }), 2001);
    EXPECT_EQ(preload(nullptr), 0) << lastMessage;
    EXPECT_FALSE(playing->playback()->engine().isPlaying());

    ASSERT_EQ(preload(("file://" + kSparkFile).c_str()), 0) << lastMessage;
    EXPECT_TRUE(playing->playback()->engine().isPreloadingMetaData());
    ASSERT_TRUE(tickUntil([&] { return traced("status NetStream.Play.Complete undefined"); })) << platform.traceLines.size();
    EXPECT_EQ(playing->playback()->picturesDecoded(), 0u);
    std::vector<std::string> heard;
    for (const std::string& line : platform.traceLines) {
        if (line.rfind("onMetaData", 0) == 0 || line.rfind("status NetStream.Play.Complete", 0) == 0)
            heard.push_back(line);
    }
    EXPECT_EQ(heard, (std::vector<std::string> { "onMetaData 2.025 320 240", "status NetStream.Play.Complete undefined" }));
    EXPECT_FALSE(playing->playback()->engine().isPreloadingMetaData());

    ASSERT_EQ(preload("file:///nonexistent/clip.qbz"), 0) << lastMessage;
    ASSERT_TRUE(tickUntil([&] { return !lines("NetStream.Play.StreamNotFound").empty(); }));
}

TEST_F(ScriptNetStreams, ClientHandlersThatAreNoFunctionsReportAsyncErrors)
{
    NetStreamObject* playing = stream();
    ASSERT_EQ(errorOf([&] {
        Atom none[] = { pondrak::nullObjectAtom };
        Atom client = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, none);
        core->toplevel()->setPublicProperty(client, text("onMetaData"), pondrak::AvmCore::intToAtom(7));
        playing->set_client(client);
    }), 0);
    ASSERT_EQ(playFile(playing, kSparkFile), 0);
    ASSERT_TRUE(tickUntil([&] { return !lines("asyncError").empty(); }));
    EXPECT_EQ(lines("asyncError").front().rfind("asyncError 2095 ", 0), 0u) << lines("asyncError").front();
    EXPECT_NE(lines("asyncError").front().find("was unable to invoke callback onMetaData"), std::string::npos);
    EXPECT_TRUE(lines("onMetaData").empty());
}

TEST_F(ScriptNetStreams, AppendedBytesPlayWhateverTheirChunks)
{
    NetStreamObject* playing = stream();
    // Appending needs play(null) first; unknown actions are refused.
    std::vector<uint8_t> file = fileBytes(kSparkFile);
    auto append = [&](size_t from, size_t to) {
        return errorOf([&] {
            auto* bytes = static_cast<pondrak::ByteArrayObject*>(
                core->toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray)->constructObject());
            bytes->store().write(file.data() + from, uint32_t(to - from));
            playing->appendBytes(bytes->toAtom());
        });
    };
    EXPECT_EQ(append(0, 100), 2004);
    ASSERT_EQ(play(playing, pondrak::nullObjectAtom), 0);
    EXPECT_EQ(errorOf([&] { playing->appendBytesAction(text("rewind")); }), 2004);
    EXPECT_EQ(errorOf([&] { playing->appendBytes(pondrak::nullObjectAtom); }), 2004);
    ASSERT_EQ(errorOf([&] { playing->appendBytesAction(text("resetBegin")); }), 0);
    for (size_t at = 0; at < file.size(); at += 4099)
        ASSERT_EQ(append(at, std::min(file.size(), at + 4099)), 0) << lastMessage;
    ASSERT_EQ(errorOf([&] { playing->appendBytesAction(text("endSequence")); }), 0);
    ASSERT_TRUE(tickUntil([&] { return playing->playback()->picturesDecoded() >= 50; }));
    EXPECT_EQ(lines("onMetaData"), std::vector<std::string> { "onMetaData 2.025 320 240" });
}

// A file whose last box runs to the end of the file (size 0, made from an MP4 file of ffmpeg by
// stream_files.py beside this test) plays whole: as many pictures as ffprobe reads in it. Files
// whose movie box never comes, and a stream file whose first tag lies past its end, end in the
// status of a broken file, not in silence.
TEST_F(ScriptNetStreams, BoxesToTheEndOfTheFilePlayAndFilesWithoutAMovieEnd)
{
    std::string folder = foundation::processTempPath("netstream_boxes");
    std::filesystem::create_directories(folder);
    std::string frames = pythonFirstLine(std::string(GLIMT_PLAYER_TEST_DIR) + "/stream_files.py",
        "'" + std::string(GLIMT_STREAM_FIXTURES) + "/avc_aac_small.mp4' '" + folder + "'");
    ASSERT_FALSE(frames.empty());
    uint32_t expected = uint32_t(std::stoul(frames));
    NetStreamObject* playing = stream();
    ASSERT_EQ(playFile(playing, folder + "/last_box_to_end.mp4"), 0) << lastMessage;
    ASSERT_TRUE(tickUntil([&] { return traced("NetStream.Play.Stop status undefined"); }))
        << ::testing::PrintToString(platform.traceLines);
    EXPECT_EQ(lines("NetStream.Play.Start").size(), 1u);
    EXPECT_TRUE(tickUntil([&] { return playing->playback()->picturesDecoded() >= expected; }));
    EXPECT_EQ(playing->playback()->picturesDecoded(), expected);

    for (const char* name :
        { "no_movie_past_end.mp4", "no_movie_to_end.mp4", "no_movie_cut.mp4", "far_data_offset.qbz" }) {
        platform.traceLines.clear();
        ASSERT_EQ(playFile(playing, folder + "/" + name), 0) << name;
        EXPECT_TRUE(tickUntil([&] { return !lines("NetStream.Play.FileStructureInvalid").empty(); }))
            << name << ": " << ::testing::PrintToString(platform.traceLines);
        EXPECT_TRUE(lines("NetStream.Play.Start").empty()) << name;
    }
    std::filesystem::remove_all(folder);
}

// Streams of URLs on the network, downloaded from the loader tests' loopback HTTP server
// (tests/loader_http_server.py) through the host's read streams, play while they arrive.
class ScriptNetStreamDownloads : public ScriptNetStreams {
public:
    explicit ScriptNetStreamDownloads(const char* movieURL = "app:/netstream.zkt")
        : ScriptNetStreams(movieURL)
    {
    }
    static void SetUpTestSuite()
    {
        s_server = startTestHTTPServer("/tmp/glimt_netstream_XXXXXX", s_folder);
        if (s_server)
            std::filesystem::copy_file(kSparkFile, *s_folder + "/clip.qbz");
    }
    static void TearDownTestSuite() { stopTestHTTPServer(s_server, s_folder); }
    void SetUp() override
    {
        if (!s_server)
            GTEST_SKIP() << "the loader's HTTP server (python3 with Pillow) is missing";
        ScriptNetStreams::SetUp();
        streams.install(*player);
        urlStreams = &streams;
    }
    void TearDown() override
    {
        if (!s_server)
            return;
        if (streamKept)
            errorOf([&] { streamKept->get()->close(); });
        urlStreams = nullptr;
        streams.remove(*core);
        ScriptNetStreams::TearDown();
    }
    static std::string served(const std::string& path)
    {
        return "http://127.0.0.1:" + std::to_string(s_server->port()) + "/" + path;
    }

    TestURLStreams streams;
    static PeerProcess* s_server;
    static std::string* s_folder;
};

PeerProcess* ScriptNetStreamDownloads::s_server = nullptr;
std::string* ScriptNetStreamDownloads::s_folder = nullptr;

// A file cut short inside a tag plays what it holds and stops, once: it used to wait for the
// rest of the tag for ever.
TEST_F(ScriptNetStreams, AFileCutShortInsideATagStops)
{
    std::vector<uint8_t> bytes = fileBytes(kSparkFile);
    bytes.resize(bytes.size() / 2 + 7);
    std::string path = foundation::processTempPath("netstream_cut.qbz");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    NetStreamObject* playing = stream();
    ASSERT_EQ(playFile(playing, path), 0);
    ASSERT_TRUE(tickUntil([&] { return traced("NetStream.Play.Stop status undefined"); }))
        << ::testing::PrintToString(platform.traceLines);
    EXPECT_TRUE(tickUntil([&] { return playing->playback()->picturesDecoded() >= 20; }));
    EXPECT_LT(playing->playback()->picturesDecoded(), 50u);
    for (int i = 0; i < 20; ++i) {
        platform.setTime(platform.time() + 40);
        core->serviceNetStreams();
    }
    EXPECT_EQ(lines("NetStream.Play.Stop").size(), 1u);
    std::filesystem::remove(path);
}

TEST_F(ScriptNetStreamDownloads, AServedFilePlaysAsTheLocalOneDoes)
{
    NetStreamObject* playing = stream();
    ASSERT_EQ(play(playing, text(served("clip.qbz").c_str())->toAtom()), 0) << lastMessage;
    expectTheWholeClipPlayed(playing);
}

// Drawing a Video that shows a stream: the picture of a file played by URL is readable by the
// code of the application, as any file it loads.
TEST_F(ScriptNetStreamDownloads, ApplicationCodeDrawsTheServedFilesPictures)
{
    NetStreamObject* playing = stream();
    ASSERT_EQ(play(playing, text(served("clip.qbz").c_str())->toAtom()), 0) << lastMessage;
    ASSERT_TRUE(tickUntil([&] { return playing->get_time() > 0.3; }));
    EXPECT_EQ(errorOf([&] { drawVideoShowing(core, playing->toAtom()); }), 0) << lastMessage;
}

// Code of another site (localhost) playing a file of 127.0.0.1 draws its pictures only as the
// file's server grants it in its policy file, which checkPolicyFile asks for at the play:
// without the flag SecurityError 2122, without a grant 2123. Each case has a player of its own
// (a player reads a server's policy file once).
struct StreamDrawCase {
    const char* what;
    const char* policy;
    bool checkPolicyFile;
    int32_t drawError;
};
const char* const kStreamDataGranted = "<cross-domain-policy><allow-access-from domain=\"localhost\"/></cross-domain-policy>";
const StreamDrawCase kStreamDrawCases[] = {
    { "granted but not asked", kStreamDataGranted, false, 2122 },
    { "asked without a policy file", nullptr, true, 2123 },
    { "asked and granted", kStreamDataGranted, true, 0 },
};

class ScriptNetStreamsOfAnotherSite : public ScriptNetStreamDownloads, public ::testing::WithParamInterface<StreamDrawCase> {
public:
    ScriptNetStreamsOfAnotherSite()
        : ScriptNetStreamDownloads(movieURL())
    {
    }
    static const char* movieURL()
    {
        static std::string url;
        url = "http://localhost:" + std::to_string(s_server ? s_server->port() : 80) + "/netstream.zkt";
        return url.c_str();
    }
};

TEST_P(ScriptNetStreamsOfAnotherSite, DrawingTheStreamsPicturesNeedsThePolicyFile)
{
    const StreamDrawCase& c = GetParam();
    std::filesystem::remove(*s_folder + "/crossdomain.xml");
    if (c.policy)
        std::ofstream(*s_folder + "/crossdomain.xml") << c.policy;
    NetStreamObject* playing = stream();
    ASSERT_EQ(errorOf([&] { playing->set_checkPolicyFile(c.checkPolicyFile); }), 0) << lastMessage;
    ASSERT_EQ(play(playing, text(served("clip.qbz").c_str())->toAtom()), 0) << lastMessage;
    ASSERT_TRUE(tickUntil([&] { return playing->get_time() > 0.3; }));
    EXPECT_EQ(errorOf([&] { drawVideoShowing(core, playing->toAtom()); }), c.drawError) << lastMessage;
    if (c.drawError)
        EXPECT_NE(lastMessage.find(served("clip.qbz")), std::string::npos) << lastMessage;
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptNetStreamsOfAnotherSite, ::testing::ValuesIn(kStreamDrawCases),
    [](const ::testing::TestParamInfo<StreamDrawCase>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p) {
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        }
        return name;
    });

// A download that breaks off plays what arrived and stops; one that brings nothing (a missing
// file, a closed port, an HTTP error, a server that never answers) is a stream not found.
// Playing again, or closing, stops the download.
TEST_F(ScriptNetStreamDownloads, BrokenAndMissingDownloads)
{
    NetStreamObject* playing = stream();
    ASSERT_EQ(play(playing, text(served("cut/clip.qbz").c_str())->toAtom()), 0) << lastMessage;
    ASSERT_TRUE(tickUntil([&] { return traced("NetStream.Play.Stop status undefined"); }));
    EXPECT_EQ(lines("NetStream.Play.Start").size(), 1u);
    EXPECT_EQ(errorOf([&] { EXPECT_EQ(playing->get_bytesLoaded(), 1000u); }), 0);
    EXPECT_LT(playing->playback()->picturesDecoded(), 50u);

    // An HTTP error's body is no stream, even one that holds the clip; a server that accepts and
    // never answers ends at the application's idle time-out.
    ASSERT_EQ(errorOf([&] {
        core->toplevel()->setPublicProperty(core->events().apiClass(ApiClass::URLRequestDefaults)->toAtom(),
            text("idleTimeout"), core->doubleToAtom(500));
    }),
        0)
        << lastMessage;
    for (std::string url : { served("missing.qbz"), std::string("http://127.0.0.1:1/clip.qbz"),
             served("status/404/clip.qbz"), served("status/500/clip.qbz"), served("silent") }) {
        platform.traceLines.clear();
        ASSERT_EQ(play(playing, text(url.c_str())->toAtom()), 0) << lastMessage;
        ASSERT_TRUE(tickUntil([&] { return !lines("NetStream.Play.StreamNotFound").empty(); })) << url;
        EXPECT_EQ(lines("NetStream.Play.StreamNotFound").front(), "NetStream.Play.StreamNotFound error undefined");
        EXPECT_TRUE(lines("NetStream.Play.Start").empty()) << url;
        EXPECT_TRUE(lines("NetStream.Play.Stop").empty()) << url;
    }
    ASSERT_EQ(errorOf([&] {
        core->toplevel()->setPublicProperty(core->events().apiClass(ApiClass::URLRequestDefaults)->toAtom(),
            text("idleTimeout"), core->doubleToAtom(0));
    }),
        0)
        << lastMessage;

    platform.traceLines.clear();
    ASSERT_EQ(play(playing, text(served("clip.qbz").c_str())->toAtom()), 0) << lastMessage;
    ASSERT_EQ(play(playing, text(served("clip.qbz").c_str())->toAtom()), 0) << lastMessage;
    ASSERT_TRUE(tickUntil([&] { return playing->get_time() > 0.2; }));
    ASSERT_EQ(errorOf([&] { playing->close(); }), 0);
    for (int i = 0; i < 20; ++i) {
        platform.setTime(platform.time() + 40);
        core->serviceNetStreams();
        streams.step(*player);
    }
    EXPECT_FALSE(playing->playback()->engine().isPlaying());
}

} // namespace
} // namespace player::testing
