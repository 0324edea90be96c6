// A net stream on a "null" connection playing files made by ffmpeg, frame by frame with a fake
// clock: the status events in their order, the script data at its time, pause, seek, the buffer
// time floor, and a close asked for inside a status handler.

#include "FeederTestSupport.h"
#include "Mp4TestSupport.h"

#include "foundation/tests/TestSupport.h"
#include "media/sound/tests/MixerTestSupport.h"
#include "media/streams/NetStreamEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <functional>
#include <fstream>
#include <map>
#include <thread>

#include <unistd.h>

// Named: the test files of the library are compiled together in one batch.
namespace engine_test {

using namespace mp4test;
using media::NetStreamEngine;
using netconn::MediaTag;

struct FakeHost final : media::NetStreamHost {
    uint32_t now() override { return clock; }
    int32_t contentVersion() override { return version; }
    bool hasScriptObject() override { return false; }
    void deliverStatus(const char* code, const char* level, const std::string& description,
        const std::string& details) override
    {
        std::string line = std::string(code) + " " + level;
        if (!description.empty())
            line += " '" + description + "'";
        if (!details.empty())
            line += " " + details;
        events.push_back(line);
        if (onStatus)
            onStatus(code);
    }
    void deliverData(const uint8_t* payload, uint32_t length, uint32_t timestamp) override
    {
        std::string name = length > 3
            ? std::string(reinterpret_cast<const char*>(payload) + 3, std::min<uint32_t>(payload[2], length - 3))
            : "";
        events.push_back("data " + name + " @" + std::to_string(timestamp));
    }
    void dropMetaData() override { ++metaDataDrops; }
    media::ReaderSource resolveSource(const std::string& url) override
    {
        media::ReaderSource source;
        source.url = url;
        source.kind = download ? media::ReaderSource::Kind::Download : media::ReaderSource::Kind::LocalFile;
        source.path = url;
        return source;
    }
    bool loadAllowed(const std::string&) override { return true; }
    // The stream's sound on the test's mixer when asked for; else the sound is passed over and
    // the clock is the connection's.
    std::unique_ptr<media::NetStreamSound> makeSound() override
    {
        if (!withSound)
            return nullptr;
        return std::make_unique<media::NetStreamSound>(mixer, &player, 12);
    }

    void seekPoint(double seconds, double position) override
    {
        seekPoints.push_back(std::to_string(seconds) + " " + std::to_string(int64_t(position)));
    }

    // Read by a data feeder's thread too.
    std::atomic<uint32_t> clock { 5000 };
    std::vector<std::string> seekPoints;
    int32_t version { 12 };
    std::vector<std::string> events;
    std::function<void(const std::string&)> onStatus;
    int metaDataDrops { 0 };
    bool withSound { false };
    // The URL played is a download whose bytes the test feeds (feedDownload).
    bool download { false };
    glimt::sound::testing::SinkMixer mixer;
    glimt::sound::testing::TestPlayer player;
};

// Counts the pictures the stream shows.
struct ShownCounter final : media::DecodedFrameConsumer {
    void pictureShown(const glimt::video::VideoCodecHandle&) override { ++shown; }
    int shown { 0 };
};

class NetStreamEngineTest : public foundation::HeapFixture {
protected:
    void SetUp() override
    {
        createHeap();
        consumers.add(counter);
        makeEngine();
    }
    void TearDown() override
    {
        engine.reset();
        HeapFixture::TearDown();
    }

    // A new stream, whose feeder hands its media to the stream's own pipeline through the
    // recorder.
    void makeEngine()
    {
        engine.reset();
        engine = std::make_unique<NetStreamEngine>(host);
        recorder = std::make_unique<feedertest::RecordingPipeline>(*engine->pipeline());
        engine->dataFeeder().setPipeline(recorder.get());
    }

    // Frames of 40 ms until the condition holds, each showing the picture due; the bound only
    // keeps a broken stream from hanging the test.
    bool runUntil(const std::function<bool()>& done, uint32_t frameMs = 40)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline) {
            if (done())
                return true;
            // The clock waits for a reader and a feeder the machine keeps from running: a stream
            // that runs dry is another test.
            bool fed = engine->isBuffering() || engine->dataEnded() || engine->bufferLength() > 200;
            if (fed && engine->videoHandedOn())
                host.clock += frameMs;
            engine->frameStep();
            // The feeder sees where the play head went before the clock moves again.
            if (!feedertest::awaitFeederPass(engine->dataFeeder()))
                return false;
            engine->presentPicture(consumers);
        }
        return done();
    }
    bool seen(const std::string& event)
    {
        return std::find(host.events.begin(), host.events.end(), event) != host.events.end();
    }

    // The statuses but the size of the pictures shown, which comes with the first picture
    // (whenever that shows among the buffer's statuses).
    std::vector<std::string> statuses()
    {
        std::vector<std::string> list;
        for (const std::string& e : host.events)
            if (e.rfind("data ", 0) != 0 && e != kDimensionChange)
                list.push_back(e);
        return list;
    }
    static constexpr const char* kDimensionChange = "NetStream.Video.DimensionChange status";
    // Steps without moving the clock until the feeder has chosen where decoding starts and the
    // stream's clock runs from there.
    void awaitTheClock()
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            {
                std::lock_guard<foundation::PlatformCriticalSection> guard(engine->decodeLock());
                if (!engine->dataFeeder().state().timeDirty)
                    return;
            }
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            engine->dataFeeder().wake();
            engine->frameStep();
            std::this_thread::yield();
        }
    }
    std::vector<std::string> dataEvents()
    {
        std::vector<std::string> list;
        for (const std::string& e : host.events)
            if (e.rfind("data ", 0) == 0)
                list.push_back(e);
        return list;
    }

    FakeHost host;
    media::DecodedFrameConsumers consumers;
    std::shared_ptr<ShownCounter> counter { std::make_shared<ShownCounter>() };
    // Declared before the stream, whose feeder hands it samples until the stream goes.
    std::unique_ptr<feedertest::RecordingPipeline> recorder;
    std::unique_ptr<NetStreamEngine> engine;
};

TEST_F(NetStreamEngineTest, PlaysAFileToItsEnd)
{
    ASSERT_TRUE(engine->play(fixture("avc_aac.mp4")));
    EXPECT_EQ(engine->bufferTimeMs(), NetStreamEngine::kMinProgressiveBufferMs);
    ASSERT_TRUE(runUntil([&] { return seen("NetStream.Play.Stop status"); }));
    // The buffer's events go out at most every 100 ms, so the metadata may come before or after
    // the buffer's fill is reported.
    EXPECT_EQ(statuses(), (std::vector<std::string> { "NetStream.Play.Start status", "NetStream.Buffer.Full status",
                              "NetStream.Buffer.Flush status", "NetStream.Play.Stop status" }));
    EXPECT_EQ(dataEvents(), std::vector<std::string> { "data onMetaData @0" });
    // Every frame of the file went to the pipeline in time order, at its time, and the pictures
    // showed.
    std::vector<uint32_t> wanted;
    for (const Packet& p : packets("avc_aac"))
        if (p.stream == 0)
            wanted.push_back(uint32_t(std::llround(double(p.dts) * 1000 / 12800)));
    std::sort(wanted.begin(), wanted.end());
    std::vector<uint32_t> videoTimes = recorder->videoTimes();
    EXPECT_TRUE(std::is_sorted(videoTimes.begin(), videoTimes.end()));
    EXPECT_TRUE(std::includes(videoTimes.begin(), videoTimes.end(), wanted.begin(), wanted.end()));
    EXPECT_GT(counter->shown, 0);
    EXPECT_EQ(std::count(host.events.begin(), host.events.end(), kDimensionChange), 1);
    EXPECT_FALSE(engine->rawMetaData().empty());
    EXPECT_GE(engine->time(), 1.9);
}

TEST_F(NetStreamEngineTest, PauseStopsTheClockAndResumeGoesOn)
{
    ASSERT_TRUE(engine->play(fixture("avc_aac.mp4")));
    ASSERT_TRUE(runUntil([&] { return engine->time() > 0.4; }));
    host.events.clear();
    engine->pause(true);
    double pausedAt = engine->time();
    // The picture due where the stream paused shows once the video thread has decoded it; no
    // other shows while paused.
    engine->frameStep();
    ASSERT_TRUE(engine->pipeline()->video().waitUntilDecoded(10000));
    engine->presentPicture(consumers);
    int shownBefore = counter->shown;
    int frames = 0;
    runUntil([&] { return ++frames > 25; });
    EXPECT_EQ(engine->time(), pausedAt);
    EXPECT_EQ(counter->shown, shownBefore);
    engine->pause(false);
    ASSERT_TRUE(runUntil([&] { return engine->time() > pausedAt + 0.2; }));
    EXPECT_EQ(statuses(), (std::vector<std::string> { "NetStream.Pause.Notify status 'Pausing'",
                               "NetStream.Unpause.Notify status 'Unpausing'" }));
}

TEST_F(NetStreamEngineTest, SeekReportsItsStartNotifyAndCompletion)
{
    host.version = 12;
    ASSERT_TRUE(engine->play(fixture("avc_aac.mp4")));
    ASSERT_TRUE(runUntil([&] { return engine->time() > 0.2; }));
    host.events.clear();
    engine->seek(1000);
    // The seek dropped what the feeder had not handed on; it hands on from the new position.
    recorder->clear();
    ASSERT_TRUE(runUntil([&] { return seen("NetStream.Seek.Complete status 'Seek Complete 1000'"); }));
    std::vector<std::string> list = statuses();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front(), "NetStream.SeekStart.Notify status 'Start Seeking 1000'");
    auto notify = std::find(list.begin(), list.end(), "NetStream.Seek.Notify status");
    EXPECT_NE(notify, list.end());
    EXPECT_LT(notify - list.begin(), std::ptrdiff_t(list.size()) - 1);
    // An MP4 file's seek lands on the key frame before the target, its configuration first.
    std::vector<uint32_t> videoTimes = recorder->videoTimes();
    ASSERT_FALSE(videoTimes.empty());
    EXPECT_EQ(videoTimes.front(), 960u);
    EXPECT_GE(engine->time(), 1.0);
}

// The stream plays, seeks and pauses on the main thread while the data feeder's thread works on
// the same play buffer and decode state (the decode lock, then the buffer's): neither holds the
// other up for good, and every message the pipeline refused (its decode-ahead time reached) the
// feeder put back, so the stream hands on every picture of the file from the seek on, in order,
// none twice, to its end.
TEST_F(NetStreamEngineTest, TheFeederThreadSharesTheQueuesAndTheClockWithThePlay)
{
    ASSERT_TRUE(engine->play(fixture("avc_aac.mp4")));
    ASSERT_TRUE(runUntil([&] { return engine->time() > 0.3; }));
    engine->seek(1000);
    recorder->clear();
    ASSERT_TRUE(runUntil([&] { return seen("NetStream.Seek.Complete status 'Seek Complete 1000'"); }));
    engine->pause(true);
    int frames = 0;
    runUntil([&] { return ++frames > 10; });
    engine->pause(false);
    ASSERT_TRUE(runUntil([&] { return seen("NetStream.Play.Stop status"); }));
    std::vector<uint32_t> videoTimes = recorder->videoTimes();
    std::vector<uint32_t> wanted;
    for (const Packet& p : packets("avc_aac"))
        if (p.stream == 0 && std::llround(double(p.dts) * 1000 / 12800) >= 960)
            wanted.push_back(uint32_t(std::llround(double(p.dts) * 1000 / 12800)));
    std::sort(wanted.begin(), wanted.end());
    ASSERT_FALSE(videoTimes.empty());
    // The seek lands on the key frame at 960 ms, its configuration first.
    EXPECT_EQ(videoTimes.front(), 960u);
    std::vector<uint32_t> pictures(videoTimes.begin() + 1, videoTimes.end());
    EXPECT_TRUE(std::is_sorted(pictures.begin(), pictures.end()));
    EXPECT_EQ(std::adjacent_find(pictures.begin(), pictures.end()), pictures.end()) << "a picture handed on twice";
    EXPECT_TRUE(std::includes(pictures.begin(), pictures.end(), wanted.begin(), wanted.end())) << "a picture lost";
}

// A server's sound that arrives faster than it is heard waits in the play buffer and the
// pipeline up to the backlog's ceiling beyond the buffer time; past it, arriving sound is dropped
// (never queued) until the wait would be back at the backlog's target, and speech is taken all
// the same. Nothing is heard here, so the wait never falls.
// The feeder's thread moves the sound from the play buffer to the pipeline meanwhile: what waits
// is counted once, wherever a pass has put it.
TEST_F(NetStreamEngineTest, AServersSoundBeyondTheCeilingIsDroppedAsItArrives)
{
    constexpr uint32_t kStepMs = 20;
    constexpr uint32_t kBytes = 32;
    engine->setBufferTime(1.0);
    engine->playFromServer(0);
    auto soundAt = [&](uint32_t timeMs, uint8_t formatByte) {
        auto message = std::make_unique<MediaTag>(kBytes);
        std::vector<uint8_t> payload(kBytes, 0x55);
        payload[0] = formatByte;
        message->append(payload.data(), kBytes);
        message->setType(netconn::MessageType::Audio);
        message->setTimestamp(timeMs);
        return message;
    };
    auto keptMessages = [&] { return engine->arrivals().audio.total() / kBytes; };
    uint64_t atStart = keptMessages();
    // MP3 at 44 kHz: 1100 messages, 22 s of sound.
    uint32_t time = 0;
    for (int i = 0; i < 1100; ++i, time += kStepMs) {
        engine->receiveMessage(soundAt(time, 0x2F));
        ASSERT_LE(engine->soundWaitingMs(), 1000 + media::StreamAudioBacklog::kCeilingMs + 2 * kStepMs) << "message " << i;
    }
    uint64_t kept = keptMessages() - atStart;
    // The buffer time and the ceiling's worth, then the skips (each over 6 s of sound) keep at
    // most a message each.
    EXPECT_GE(kept, (1000 + media::StreamAudioBacklog::kCeilingMs) / kStepMs - 2);
    EXPECT_LE(kept, (1000 + media::StreamAudioBacklog::kCeilingMs) / kStepMs + 6);
    // Once the skip under way has run out, G.711 speech arriving at the ceiling is taken.
    for (int guard = 0; guard < 2000 && engine->audioBacklog().skipRemainingMs() > 0; ++guard, time += kStepMs)
        engine->receiveMessage(soundAt(time, 0x2F));
    ASSERT_LE(engine->audioBacklog().skipRemainingMs(), 0);
    uint64_t beforeSpeech = keptMessages();
    for (int i = 0; i < 5; ++i, time += kStepMs)
        engine->receiveMessage(soundAt(time, 0x72));
    EXPECT_EQ(keptMessages() - beforeSpeech, 5u);
}

// A restart asked of the server (a seek it serves, a pause that dropped the buffer) drops what
// still arrives for the old position until the server begins the stream anew (Stream Begin),
// whose next message is where the stream restarts. A Stream Begin that answers a resume asking
// the server to continue where the buffer ends keeps what is buffered.
TEST_F(NetStreamEngineTest, ARestartAskedOfTheServerDropsWhatArrivesUntilItBeginsAnew)
{
    engine->setBufferTime(1.0);
    engine->playFromServer(0);
    auto arrives = [&](uint32_t timeMs) {
        auto message = std::make_unique<MediaTag>(0);
        message->setType(netconn::MessageType::Audio);
        message->setTimestamp(timeMs);
        engine->receiveMessage(std::move(message));
    };
    arrives(5000);
    EXPECT_EQ(engine->newestQueuedMs(), 5000u);
    engine->restartAt(8000, NetStreamEngine::RestartMark::Await);
    EXPECT_TRUE(engine->sendPending());
    EXPECT_EQ(engine->newestQueuedMs(), 8000u);
    arrives(6000);
    EXPECT_EQ(engine->newestQueuedMs(), 8000u) << "the old position's message is dropped";
    engine->streamBegin(true);
    EXPECT_FALSE(engine->sendPending());
    arrives(9000);
    EXPECT_EQ(engine->newestQueuedMs(), 9000u);
    EXPECT_EQ(engine->bufferLength(), 1u) << "the stream restarted at the message";
    EXPECT_DOUBLE_EQ(engine->time(), 9.0);

    engine->setSendPending(true);
    arrives(9500);
    EXPECT_EQ(engine->newestQueuedMs(), 9000u);
    engine->streamBegin(true, true);
    EXPECT_FALSE(engine->sendPending());
    arrives(9600);
    EXPECT_EQ(engine->newestQueuedMs(), 9600u);
    EXPECT_DOUBLE_EQ(engine->time(), 9.0) << "the buffer plays on from where it stood";
}

TEST_F(NetStreamEngineTest, RefusedSeeks)
{
    ASSERT_TRUE(engine->play(fixture("avc_aac.mp4")));
    ASSERT_TRUE(runUntil([&] { return engine->time() > 0.2; }));
    host.events.clear();
    engine->seek(-1);
    EXPECT_EQ(host.events, std::vector<std::string> { "NetStream.Seek.Failed status" });
    // Ten seeks a frame: the eleventh fails.
    host.events.clear();
    for (int i = 0; i < 11; ++i)
        engine->seek(100 * i);
    EXPECT_EQ(std::count(host.events.begin(), host.events.end(), "NetStream.Seek.Failed status"), 1);
    EXPECT_EQ(host.events.back(), "NetStream.Seek.Failed status");
}

TEST_F(NetStreamEngineTest, CloseAskedInAHandlerRunsWhenItReturns)
{
    struct Case {
        int32_t version;
        const char* closeOn;
    };
    // The reader's own event, and one of the play buffer's.
    const Case cases[] = {
        { 11, "NetStream.Play.Start" },
        { 10, "NetStream.Buffer.Flush" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closeOn);
        host.events.clear();
        host.version = c.version;
        bool closed = false;
        host.onStatus = [&](const std::string& code) {
            if (code != c.closeOn)
                return;
            engine->close();
            // Still playing while the handler runs.
            EXPECT_TRUE(engine->isPlaying());
            closed = true;
        };
        ASSERT_TRUE(engine->play(fixture("stream_spark_mp3.qbz")));
        ASSERT_TRUE(runUntil([&] { return closed; }));
        EXPECT_FALSE(engine->isPlaying());
        std::vector<std::string> after = statuses();
        int frames = 0;
        runUntil([&] { return ++frames > 10; });
        EXPECT_EQ(statuses(), after) << "nothing after the close";
        EXPECT_EQ(after.back(), std::string(c.closeOn) + " status");
        host.onStatus = nullptr;
    }
}

TEST_F(NetStreamEngineTest, MissingFileIsNotFoundAndForgetsTheMedia)
{
    ASSERT_TRUE(engine->play("/nonexistent/glimt/none.mp4"));
    ASSERT_TRUE(runUntil([&] { return !host.events.empty(); }));
    EXPECT_EQ(host.events.front(), "NetStream.Play.StreamNotFound error");
    EXPECT_GE(host.metaDataDrops, 1);
    EXPECT_TRUE(engine->resourceName().empty());
}

// The clock follows the sound heard on the stream's mixer, ahead of or behind the connection's
// clock; a sound that stands still stops driving it after a second, and the clock runs on from
// there; once the sound has run dry the clock is the connection's.
TEST_F(NetStreamEngineTest, TheClockFollowsTheSoundHeardUntilItStalls)
{
    host.withSound = true;
    makeEngine();
    ASSERT_TRUE(engine->play(fixture("avc_aac.mp4")));
    // The whole file buffered first, so that the steps below never run the buffer dry; the
    // sound output started, nothing of it heard yet.
    ASSERT_TRUE(runUntil([&] {
        media::NetStreamSound* sound = engine->soundOutput();
        return !engine->isBuffering() && engine->time() > 0 && engine->bufferLength() > 1000 && sound
            && sound->waitUntilDecoded(10000) && sound->started();
    }));
    media::NetStreamSound* sound = engine->soundOutput();
    // The clock ran on the connection's until now: the sound heard catches up with it first.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int64_t heard = -1; !sound->playingTimeMs(heard) || heard != engine->presentationTimeMs();) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        host.mixer.pump(1);
        engine->frameStep();
        ASSERT_TRUE(sound->waitUntilDecoded(10000));
    }
    enum class Want { Heard, Stands, RunsOn };
    struct Step {
        const char* what;
        uint32_t clockStepMs;
        // Buffers of 23 ms the mixer plays before the step (more than the clock ran on by, once
        // it ran on: the play head never goes back).
        int buffers;
        Want want;
    };
    const Step steps[] = {
        { "the sound moves on", 10, 1, Want::Heard },
        { "the sound is ahead", 10, 4, Want::Heard },
        { "the sound stands still", 500, 0, Want::Stands },
        { "still within a second", 490, 0, Want::Stands },
        { "stalled: the connection's clock runs on", 100, 0, Want::RunsOn },
        { "the sound moves again", 10, 6, Want::Heard },
        // Far more than was handed to the mixer: it runs dry.
        { "no sound: the connection's clock", 100, 400, Want::RunsOn },
    };
    double before = engine->time();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        host.clock += s.clockStepMs;
        host.mixer.pump(s.buffers);
        int64_t heard = -1;
        bool hearing = sound->playingTimeMs(heard);
        engine->frameStep();
        switch (s.want) {
        case Want::Heard:
            ASSERT_TRUE(hearing);
            EXPECT_NEAR(engine->time(), double(heard) / 1000, 0.001);
            break;
        case Want::Stands:
            EXPECT_DOUBLE_EQ(engine->time(), before);
            break;
        case Want::RunsOn:
            EXPECT_NEAR(engine->time(), before + s.clockStepMs / 1000.0, 0.001);
            break;
        }
        before = engine->time();
    }
}

TEST_F(NetStreamEngineTest, ProgressiveBufferTimeHasAFloor)
{
    struct Case {
        double before;
        double during;
        uint32_t wanted;
    };
    const Case cases[] = {
        { 5, -1, 5000 },
        { 0.5, -1, 2000 },
        { 0, 0.1, 2000 },
        { 0, 3.25, 3250 },
    };
    for (const Case& c : cases) {
        makeEngine();
        engine->setBufferTime(c.before);
        ASSERT_TRUE(engine->play(fixture("avc_aac.mp4")));
        if (c.during >= 0)
            engine->setBufferTime(c.during);
        EXPECT_EQ(engine->bufferTimeMs(), c.wanted) << c.before << " " << c.during;
    }
}

// A two-byte media message from a server (Spark video of the frame type given by the first byte,
// MP3 sound) at the time.
std::unique_ptr<MediaTag> serverMessage(netconn::MessageType type, uint32_t timeMs, uint8_t first)
{
    auto message = std::make_unique<MediaTag>(2);
    message->reserve(2);
    message->data()[0] = first;
    message->data()[1] = 0;
    message->setType(type);
    message->setTimestamp(timeMs);
    return message;
}

// A server's stream of video alone, backBufferTime 2 s and bufferTime 1 s, kept this far ahead
// of its play head: past 2 s it runs 1 ms fast every 64 ms, past 3 s every 32, past 4 s every 16;
// with sound, or without backBufferTime, it keeps time.
TEST_F(NetStreamEngineTest, AStreamWithoutSoundCatchesUpWhenTooMuchIsBuffered)
{
    struct Case {
        uint32_t queuedMs;
        double backBufferTime;
        bool sound;
        uint32_t interval;
    };
    const Case cases[] = {
        { 1500, 2, false, 0 },
        { 2500, 2, false, 64 },
        { 3500, 2, false, 32 },
        { 4500, 2, false, 16 },
        { 4500, 0, false, 0 },
        { 4500, 2, true, 0 },
    };
    std::vector<std::unique_ptr<MediaTag>> sparkPictures = messagesOf("stream_spark_mp3.qbz", netconn::MediaKind::Video);
    ASSERT_GT(sparkPictures.size(), 10u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queuedMs);
        host.clock = 5000;
        makeEngine();
        engine->setBufferTime(1);
        engine->setBackBufferTime(c.backBufferTime);
        engine->playFromServer(0);
        uint32_t sent = 0;
        // The pictures of a Spark file over and over (its first a key frame), which the
        // stream's video thread decodes, and two-byte MP3 messages, at the time sent.
        size_t picture = 0;
        auto sendAhead = [&] {
            for (; sent <= engine->presentationTimeMs() + c.queuedMs; sent += 40) {
                std::unique_ptr<MediaTag> video(sparkPictures[picture++ % sparkPictures.size()]->copy(nullptr));
                video->setTimestamp(sent);
                engine->receiveMessage(std::move(video));
                if (!c.sound)
                    continue;
                auto sound = std::make_unique<MediaTag>(2);
                const uint8_t payload[] = { 0x2F, 0 };
                sound->append(payload, 2);
                sound->setType(netconn::MessageType::Audio);
                sound->setTimestamp(sent);
                engine->receiveMessage(std::move(sound));
            }
        };
        sendAhead();
        engine->frameStep();
        awaitTheClock();
        ASSERT_TRUE(engine->isPlaying());
        int64_t startTime = engine->presentationTimeMs();
        uint32_t startClock = host.clock;
        for (int step = 0; step < 400; ++step) {
            host.clock += 8;
            sendAhead();
            engine->frameStep();
            ASSERT_TRUE(feedertest::awaitFeederPass(engine->dataFeeder()));
            // The pictures show: the video thread decodes no further ahead than its frame list,
            // and the clock moves on once it has decoded what it was handed.
            ASSERT_TRUE(engine->pipeline()->video().waitUntilDecoded(10000));
            engine->presentPicture(consumers);
            if (step == 0)
                EXPECT_EQ(engine->catchUpIntervalMs(), c.interval);
        }
        int64_t gained = engine->presentationTimeMs() - startTime - int64_t(host.clock - startClock);
        EXPECT_NEAR(double(gained), c.interval ? 3200.0 / c.interval : 0.0, 1.0);
    }
}

// A stream file's video without sound that stops for more than 10 s: once the play head reaches
// the last picture before the gap, it jumps to the next one instead of holding the last over the
// whole gap. A gap of 9 s is played through, and so is a gap in a file with sound.
TEST_F(NetStreamEngineTest, VideoWithoutSoundJumpsOverAGapOfMoreThanTenSeconds)
{
    struct Case {
        const char* what;
        uint32_t gapMs;
        bool sound;
        bool jumps;
    };
    const Case cases[] = {
        { "12 s without sound", 12000, false, true },
        { "9 s without sound", 9000, false, false },
        { "12 s with sound before it", 12000, true, false },
    };
    const std::string path = ::testing::TempDir() + "video_gap_" + std::to_string(::getpid()) + ".qbz";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QbzWriter file(9, c.sound ? 5 : 1);
        const uint32_t lastBefore = 1000;
        const uint32_t firstAfter = lastBefore + c.gapMs;
        for (uint32_t t = 0; t <= lastBefore; t += 40) {
            file.tag(9, t, { uint8_t(t % 400 ? 0x22 : 0x12), 1, 2, 3 });
            if (c.sound)
                file.tag(8, t, { 0x2E, 1, 2, 3 });
        }
        for (uint32_t t = firstAfter; t <= firstAfter + 400; t += 40)
            file.tag(9, t, { uint8_t(t == firstAfter ? 0x12 : 0x22), 1, 2, 3 });
        {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
        }
        host.events.clear();
        makeEngine();
        ASSERT_TRUE(engine->play(path));
        auto lastHandedOn = [&] {
            std::vector<uint32_t> times = recorder->videoTimes();
            return times.empty() ? -1 : int64_t(times.back());
        };
        ASSERT_TRUE(runUntil([&] { return engine->presentationTimeMs() >= lastBefore; }));
        uint32_t before = host.clock;
        ASSERT_TRUE(runUntil([&] { return engine->presentationTimeMs() >= firstAfter; }));
        uint32_t waited = host.clock - before;
        if (c.jumps) {
            EXPECT_LE(waited, 400u);
            EXPECT_GE(engine->presentationTimeMs(), int64_t(firstAfter) - NetStreamEngine::kVideoAheadMs);
        } else {
            EXPECT_GE(waited, c.gapMs - NetStreamEngine::kVideoAheadMs - 80);
        }
        // The pictures after the gap follow at their pace.
        ASSERT_TRUE(runUntil([&] { return seen("NetStream.Play.Stop status"); }));
        EXPECT_EQ(lastHandedOn(), firstAfter + 400);
    }
    std::remove(path.c_str());
}

// The jump over a gap stays when the feeder, in the pass that took it or the next, finds nothing
// more queued and runs the buffer dry before a step restarts the clock there: the clock then
// waits where the jump put it, not where the stream stood before the gap, and the pictures after
// the gap follow at once when the rest arrives. The feeder's passes run on the test's thread,
// so that no step comes between them.
TEST_F(NetStreamEngineTest, AJumpOverAGapStaysWhenTheBufferRunsDryBeforeTheClockRestarts)
{
    const uint32_t lastBefore = 1000;
    const uint32_t firstAfter = 13000;
    QbzWriter file(9, 1);
    for (uint32_t t = 0; t <= lastBefore; t += 40)
        file.tag(9, t, { uint8_t(t % 400 ? 0x22 : 0x12), 1, 2, 3 });
    file.tag(9, firstAfter, { 0x12, 1, 2, 3 });
    const size_t firstPart = file.bytes.size();
    for (uint32_t t = firstAfter + 40; t <= firstAfter + 400; t += 40)
        file.tag(9, t, { 0x22, 1, 2, 3 });
    host.download = true;
    makeEngine();
    ASSERT_TRUE(engine->play("http://media.test/gap.qbz"));
    media::DataFeeder& feeder = engine->dataFeeder();
    feeder.stop();
    ASSERT_TRUE(engine->feedDownload(file.bytes.data(), firstPart, int64_t(file.bytes.size())));
    auto pauseTime = [&] {
        std::lock_guard<foundation::PlatformCriticalSection> guard(engine->decodeLock());
        return feeder.state().timeDirty ? feeder.state().pauseTimeMs : -1;
    };
    auto step = [&](uint32_t frameMs) {
        host.clock += frameMs;
        engine->frameStep();
        feeder.runPass();
        engine->presentPicture(consumers);
    };
    // The reader queues what arrived (the bound keeps a broken reader from hanging the test).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (engine->bufferLength() < firstAfter - lastBefore) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        step(0);
        std::this_thread::yield();
    }
    // The play head reaches the picture before the gap and the feeder jumps, hands on the
    // picture after it, finds nothing more and runs the buffer dry: the clock is to restart at
    // the jump.
    auto handedOn = [&] {
        std::vector<uint32_t> times = recorder->videoTimes();
        return !times.empty() && times.back() == firstAfter;
    };
    for (int frame = 0; !handedOn(); ++frame) {
        ASSERT_LT(frame, 200) << "no jump";
        step(40);
    }
    feeder.runPass();
    EXPECT_TRUE(engine->isBuffering());
    EXPECT_EQ(pauseTime(), int32_t(firstAfter));
    ASSERT_TRUE(engine->feedDownload(file.bytes.data() + firstPart, file.bytes.size() - firstPart, int64_t(file.bytes.size())));
    ASSERT_TRUE(engine->feedDownload(nullptr, 0, int64_t(file.bytes.size())));
    uint32_t before = host.clock;
    for (int frame = 0; engine->presentationTimeMs() < firstAfter + 400; ++frame) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        ASSERT_LT(host.clock - before, 2000u) << "the last picture before the gap held";
        // Without a step of the clock while the reader queues the rest.
        step(engine->isBuffering() ? 0 : 40);
        std::this_thread::yield();
    }
}

TEST_F(NetStreamEngineTest, AppendedBytesPlayLikeTheFile)
{
    std::vector<uint8_t> bytes = readFile(fixture("stream_avc_aac.qbz"));
    engine->playAppended();
    for (size_t at = 0; at < bytes.size(); at += 3001)
        engine->appendBytes(bytes.data() + at, std::min<size_t>(3001, bytes.size() - at));
    engine->appendBytesAction(NetStreamEngine::AppendAction::EndSequence);
    size_t videoPackets = 0;
    for (const Packet& p : packets("stream_avc_aac"))
        videoPackets += p.stream == 0;
    ASSERT_TRUE(runUntil([&] { return recorder->videoTimes().size() >= videoPackets + 1 && engine->time() >= 2.0; }));
    std::vector<uint32_t> videoTimes = recorder->videoTimes();
    std::vector<uint32_t> audioTimes = recorder->audioTimes();
    EXPECT_TRUE(std::is_sorted(videoTimes.begin(), videoTimes.end()));
    // The sound in order; audio is handed on ahead of the clock, so the empty audio message
    // that ends the sequence has come too, at the time of the last tag (a video tag here, earlier
    // than the last sound).
    ASSERT_FALSE(audioTimes.empty());
    EXPECT_TRUE(std::is_sorted(audioTimes.begin(), audioTimes.end() - 1));
    EXPECT_EQ(audioTimes.back(), videoTimes.back());
    EXPECT_EQ(dataEvents(), std::vector<std::string> { "data onMetaData @0" });
    // The script hears a seek point at each key frame once the video began.
    EXPECT_GE(host.seekPoints.size(), 5u);
    EXPECT_NE(std::find(host.seekPoints.begin(), host.seekPoints.end(), std::to_string(1.92) + " 39028"),
        host.seekPoints.end());
}

// Appended bytes count in the stream's buffers as they wait: the bytes of a tag still
// incomplete before it, then each message's payload in the play buffer of its kind until the
// feeder hands it to the pipeline, read straight from the file's tags; a close leaves nothing
// held.
TEST_F(NetStreamEngineTest, AppendedBytesShowInTheBuffers)
{
    std::vector<uint8_t> bytes = readFile(fixture("stream_avc_aac.qbz"));
    ASSERT_GT(bytes.size(), 100u);
    auto bigEndian = [&](size_t at, int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 8 | bytes[at + size_t(i)];
        return value;
    };
    // The payload bytes of each kind of tag: audio (8), video (9), script data (18).
    std::map<uint8_t, uint64_t> payloads;
    for (size_t at = bigEndian(5, 4) + 4; at + 11 <= bytes.size();) {
        uint32_t size = bigEndian(at + 1, 3);
        payloads[bytes[at]] += size;
        at += 11 + size + 4;
    }
    ASSERT_GT(payloads[8], 0u);
    ASSERT_GT(payloads[9], 0u);

    engine->playAppended();
    // The header, the first tag's header and part of its payload.
    size_t firstTag = bigEndian(5, 4) + 4;
    size_t split = firstTag + 11 + 5;
    engine->appendBytes(bytes.data(), split);
    EXPECT_EQ(engine->progressiveBufferBytes(), 5u);
    EXPECT_EQ(engine->heldBytes(), 5u);

    engine->appendBytes(bytes.data() + split, bytes.size() - split);
    using netconn::MediaKind;
    // The feeder's thread moves the media on to the pipeline meanwhile: what waits in the play
    // buffer and what the pipeline took are read together under the decode lock, which each of
    // its passes holds.
    {
        std::lock_guard<foundation::PlatformCriticalSection> guard(engine->decodeLock());
        std::map<uint32_t, uint64_t> handedOn;
        for (const feedertest::RecordingPipeline::Taken& taken : recorder->taken())
            handedOn[taken.type] += taken.payload.size();
        EXPECT_EQ(engine->bufferedBytes(MediaKind::Audio) + handedOn[media::MediaSample::kAudio], payloads[8]);
        EXPECT_EQ(engine->bufferedBytes(MediaKind::Video) + handedOn[media::MediaSample::kVideo], payloads[9]);
        EXPECT_EQ(engine->bufferedBytes(MediaKind::Other), payloads[18]);
        EXPECT_EQ(engine->progressiveBufferBytes(), 0u);
        EXPECT_EQ(engine->heldBytes() + handedOn[media::MediaSample::kAudio] + handedOn[media::MediaSample::kVideo],
            payloads[8] + payloads[9] + payloads[18]);
    }

    engine->close();
    EXPECT_EQ(engine->heldBytes(), 0u);
}

// Without a buffer time a server's stream decodes ahead: its first message goes to the decoders
// at once, what arrives later as it comes, and disposable pictures that arrive behind the play
// head are passed over when more follows. A restart asked of the server drops what arrives until
// the server begins the stream anew. The messages arrive under the decode lock, so that the
// feeder's next pass finds them all queued together, as they would be after a slow pass.
TEST_F(NetStreamEngineTest, AServersStreamWithoutABufferTimeDecodesAhead)
{
    engine->playFromServer(0);
    EXPECT_TRUE(engine->decodesAhead());
    EXPECT_EQ(engine->bufferTimeMs(), 0u);
    engine->receiveMessage(serverMessage(netconn::MessageType::Video, 0, 0x12));
    awaitTheClock();
    ASSERT_TRUE(feedertest::awaitFeederPass(engine->dataFeeder()));
    EXPECT_EQ(recorder->videoTimes(), std::vector<uint32_t> { 0 }) << "nothing waits for a buffer to fill";
    EXPECT_FALSE(seen("NetStream.Buffer.Full status"));

    host.clock += 300;
    engine->frameStep();
    EXPECT_EQ(engine->presentationTimeMs(), 300);
    {
        std::lock_guard<foundation::PlatformCriticalSection> guard(engine->decodeLock());
        for (auto [time, first] : { std::pair<uint32_t, uint8_t> { 40, 0x32 }, { 80, 0x32 }, { 120, 0x22 }, { 160, 0x32 }, { 400, 0x32 } })
            engine->receiveMessage(serverMessage(netconn::MessageType::Video, time, first));
        EXPECT_EQ(engine->bufferLength(), 360u);
        EXPECT_EQ(engine->bufferedBytes(netconn::MediaKind::Video), 10u);
    }
    ASSERT_TRUE(feedertest::awaitFeederPass(engine->dataFeeder()));
    EXPECT_EQ(recorder->videoTimes(), (std::vector<uint32_t> { 0, 120, 400 })) << "late disposable pictures are passed over";
    EXPECT_EQ(engine->bufferLength(), 0u);

    engine->restartAt(8000, NetStreamEngine::RestartMark::Await);
    EXPECT_TRUE(engine->sendPending());
    engine->receiveMessage(serverMessage(netconn::MessageType::Video, 6000, 0x12));
    EXPECT_EQ(engine->bufferLength(), 0u) << "the old position's message is dropped";
    engine->streamBegin(true);
    EXPECT_FALSE(engine->sendPending());
    {
        std::lock_guard<foundation::PlatformCriticalSection> guard(engine->decodeLock());
        engine->receiveMessage(serverMessage(netconn::MessageType::Video, 8000, 0x12));
        engine->receiveMessage(serverMessage(netconn::MessageType::Audio, 8020, 0x2F));
        EXPECT_EQ(engine->bufferLength(), 20u);
    }
    ASSERT_TRUE(feedertest::awaitFeederPass(engine->dataFeeder()));
    EXPECT_EQ(recorder->videoTimes(), (std::vector<uint32_t> { 0, 120, 400, 8000 }));
    EXPECT_EQ(recorder->audioTimes(), std::vector<uint32_t> { 8020 });
    EXPECT_TRUE(engine->decodesAhead());
}

// A paused stream that decodes ahead hands nothing on: what arrives waits in its decode-ahead
// queues, and counts in its figures as the play buffer's would: the buffer length and the live
// delay (the span queued), the sound waiting to be heard (the messages times their step) and the
// video not yet handed on. Once the stream runs again the feeder hands it all on.
TEST_F(NetStreamEngineTest, TheDecodeAheadQueuesCountInTheStreamsFigures)
{
    engine->playFromServer(0);
    ASSERT_TRUE(engine->decodesAhead());
    engine->receiveMessage(serverMessage(netconn::MessageType::Video, 0, 0x12));
    awaitTheClock();
    ASSERT_TRUE(feedertest::awaitFeederPass(engine->dataFeeder()));
    EXPECT_TRUE(engine->videoHandedOn());
    engine->pause(true, false);
    size_t sounds = 0;
    for (uint32_t time = 100; time <= 1000; time += 20) {
        engine->receiveMessage(serverMessage(netconn::MessageType::Audio, time, 0x2F));
        ++sounds;
        if (time % 40 == 20)
            engine->receiveMessage(serverMessage(netconn::MessageType::Video, time, 0x22));
    }
    ASSERT_TRUE(feedertest::awaitFeederPass(engine->dataFeeder()));
    EXPECT_EQ(engine->bufferLength(), 900u);
    EXPECT_EQ(engine->queuedSpanMs(), 900u);
    EXPECT_EQ(engine->soundWaitingMs(), uint32_t(sounds * 20));
    EXPECT_FALSE(engine->videoHandedOn());

    engine->pause(false, false);
    awaitTheClock();
    ASSERT_TRUE(feedertest::awaitFeederPass(engine->dataFeeder()));
    EXPECT_EQ(engine->bufferLength(), 0u);
    EXPECT_TRUE(engine->videoHandedOn());
    EXPECT_EQ(recorder->audioTimes().size(), sounds);
}

// A message of type 23 on a stream that decodes ahead waits in a queue of its own, apart from
// the media and the script data, and leaves it when its time comes: nothing decodes it and no
// handler hears it, and what the stream reports as buffered is the media still to come, never
// the span back to a message of type 23 left behind.
TEST_F(NetStreamEngineTest, AMessageOfType23LeavesTheDecodeAheadQueuesWhenItsTimeComes)
{
    constexpr auto kType23 = netconn::MessageType(23);
    engine->playFromServer(0);
    ASSERT_TRUE(engine->decodesAhead());
    {
        std::lock_guard<foundation::PlatformCriticalSection> guard(engine->decodeLock());
        engine->receiveMessage(serverMessage(netconn::MessageType::Video, 0, 0x12));
        engine->receiveMessage(serverMessage(kType23, 40, 0x02));
        engine->receiveMessage(serverMessage(netconn::MessageType::Video, 80, 0x22));
        EXPECT_EQ(engine->bufferLength(), 80u) << "the message of type 23 is queued with the rest";
    }
    awaitTheClock();
    host.clock += 200;
    engine->frameStep();
    ASSERT_EQ(engine->presentationTimeMs(), 200);
    ASSERT_TRUE(feedertest::awaitFeederPass(engine->dataFeeder()));
    EXPECT_EQ(recorder->videoTimes(), (std::vector<uint32_t> { 0, 80 }));
    EXPECT_EQ(engine->bufferLength(), 0u) << "nothing is left once its time has passed";

    // More media, a long way on: the length is what came, not the distance back to 40.
    {
        std::lock_guard<foundation::PlatformCriticalSection> guard(engine->decodeLock());
        engine->receiveMessage(serverMessage(netconn::MessageType::Video, 8000, 0x12));
        engine->receiveMessage(serverMessage(netconn::MessageType::Video, 8040, 0x22));
        EXPECT_EQ(engine->bufferLength(), 40u);
    }
    EXPECT_TRUE(std::none_of(host.events.begin(), host.events.end(), [](const std::string& line) { return line.rfind("data ", 0) == 0; }))
        << ::testing::PrintToString(host.events);
    EXPECT_TRUE(engine->decodesAhead());
}

// A data message is kept as the stream's metadata when its handler name, read within the
// message, is "onMetaData" (in an AMF3 message after its leading 0 byte); a name whose length
// runs past the message (its buffer holding the rest, as a reused buffer may), or a message too
// short for one, names no handler and is delivered all the same.
TEST_F(NetStreamEngineTest, TheHandlerNameIsReadWithinTheDataMessage)
{
    auto named = [](std::initializer_list<uint8_t> prefix, const std::string& name) {
        std::vector<uint8_t> bytes(prefix);
        bytes.insert(bytes.end(), { 0x02, uint8_t(name.size() >> 8), uint8_t(name.size()) });
        bytes.insert(bytes.end(), name.begin(), name.end());
        return bytes;
    };
    const struct Case {
        const char* what;
        netconn::MessageType type;
        std::vector<uint8_t> bytes;
        // The bytes of the buffer past the message's size.
        uint32_t beyond;
        bool kept;
    } cases[] = {
        { "onMetaData", netconn::MessageType::Amf0Data, named({}, "onMetaData"), 0, true },
        { "in an AMF3 message", netconn::MessageType::Amf3Data, named({ 0 }, "onMetaData"), 0, true },
        { "a name past the message", netconn::MessageType::Amf0Data, named({}, "onMetaData"), 4, false },
        { "no room for a name", netconn::MessageType::Amf0Data, named({}, "onMetaData"), 11, false },
        { "another handler", netconn::MessageType::Amf0Data, named({}, "onCuePoint"), 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.events.clear();
        engine->playFromServer(0);
        engine->receiveMessage(serverMessage(netconn::MessageType::Video, 0, 0x12));
        auto message = std::make_unique<MediaTag>(uint32_t(c.bytes.size()));
        ASSERT_TRUE(message->reserve(uint32_t(c.bytes.size())));
        std::copy(c.bytes.begin(), c.bytes.end(), message->data());
        message->setDataSize(uint32_t(c.bytes.size()) - c.beyond);
        message->setType(c.type);
        message->setTimestamp(0);
        engine->receiveMessage(std::move(message));
        ASSERT_TRUE(runUntil([&] { return !dataEvents().empty(); }));
        EXPECT_EQ(engine->rawMetaData().empty(), !c.kept);
        engine->close();
    }
}

// A buffer time set while a server's stream plays moves what waits into the play buffer, and a
// buffer time of 0 moves it back into the decode-ahead queues: every message stays queued. The
// moves are made under the decode lock, so the feeder's passes see only one queue or the other;
// once it is let go the feeder hands everything on. A recording (Stream Is Recorded) without a
// buffer time buffers as a file does.
TEST_F(NetStreamEngineTest, ABufferTimeMovesWhatWaitsBetweenThePlayBufferAndTheDecodeAheadQueues)
{
    engine->setBufferTime(5);
    engine->playFromServer(0);
    {
        std::lock_guard<foundation::PlatformCriticalSection> guard(engine->decodeLock());
        for (uint32_t time = 0; time <= 960; time += 40) {
            engine->receiveMessage(serverMessage(netconn::MessageType::Video, time, time ? 0x22 : 0x12));
            engine->receiveMessage(serverMessage(netconn::MessageType::Audio, time, 0x2F));
        }
        engine->receiveMessage(serverMessage(netconn::MessageType::Amf0Data, 500, 0x02));
        engine->frameStep();
        ASSERT_TRUE(engine->isBuffering());
        struct Step {
            double bufferTime;
            bool decodesAhead;
        };
        const Step steps[] = { { 5, false }, { 0, true }, { 0, true }, { 3, false }, { 0, true } };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.bufferTime);
            engine->setBufferTime(step.bufferTime);
            EXPECT_EQ(engine->decodesAhead(), step.decodesAhead);
            EXPECT_EQ(engine->bufferedBytes(netconn::MediaKind::Video), 50u);
            EXPECT_EQ(engine->bufferedBytes(netconn::MediaKind::Audio), 50u);
            EXPECT_EQ(engine->bufferedBytes(netconn::MediaKind::Other), 2u);
            EXPECT_EQ(engine->bufferLength(), 960u);
        }
        engine->streamBegin(false);
        EXPECT_FALSE(engine->decodesAhead());
        EXPECT_EQ(engine->bufferTimeMs(), NetStreamEngine::kMinProgressiveBufferMs);
        EXPECT_EQ(engine->bufferedBytes(netconn::MediaKind::Video), 50u);
    }
    ASSERT_TRUE(runUntil([&] { return recorder->videoTimes().size() == 25; }));
    EXPECT_EQ(recorder->videoTimes().front(), 0u);
    EXPECT_EQ(recorder->videoTimes().back(), 960u);
}

} // namespace engine_test
