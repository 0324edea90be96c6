// The play buffer with a fake engine and clock: which messages it keeps, how it measures what is
// buffered, its buffering state, and the status events of its notification step in their order
// and spacing.

#include "media/streams/PlayBuffer.h"

#include "foundation/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

// Named: the test files of the library are compiled together in one batch.
namespace play_buffer_test {

using media::PlayBuffer;
using netconn::MediaKind;
using netconn::MediaTag;

struct FakeEngine final : media::PlayBufferEngine {
    uint32_t now() override { return clock; }
    bool hasProgressiveReader() override { return reader; }
    bool sendPending() override { return pending; }
    void setSendPending(bool value) override { pending = value; }
    bool inBufferSeek() override { return bufferSeek; }
    bool foundSomethingToPlay() override { return playing; }
    int64_t playHeadMs() override { return playHead; }
    int32_t lastAudioMs() override { return lastAudio; }
    int32_t lastVideoMs() override { return lastVideo; }
    bool audioOutputFailed() override { return false; }
    bool canDecodeSoundFormat(int32_t format) override { return format != 15; }
    bool zeroBufferTime() override { return false; }
    bool isPaused() override { return false; }
    int32_t contentVersion() override { return 20; }
    uint32_t nextRebufferFloor() override { return 0; }
    uint32_t engineBufferTimeMs() override { return 0; }
    void setEngineBufferTime(uint32_t) override { }
    void pauseForRebuffer() override { }
    void setTimeDirty() override { }
    void bufferFilled() override { ++fills; }
    void keepAvcConfig(std::unique_ptr<MediaTag>) override { }
    void releaseSoundChannel() override { }
    void notifyBufferStatus(const char* code, const char*, const std::string& description) override
    {
        events.push_back(description.empty() ? code : std::string(code) + " " + description);
    }
    bool dataGenerationMode() override { return false; }
    void setPlayState(bool, bool) override { }

    std::vector<std::string> take()
    {
        std::vector<std::string> taken;
        taken.swap(events);
        return taken;
    }

    uint32_t clock { 1000 };
    bool reader { true };
    bool pending { false };
    bool bufferSeek { false };
    bool playing { false };
    int64_t playHead { -1 };
    int32_t lastAudio { 0 };
    int32_t lastVideo { 0 };
    int fills { 0 };
    std::vector<std::string> events;
};

std::unique_ptr<MediaTag> message(uint8_t type, uint32_t time, std::vector<uint8_t> payload)
{
    auto tag = std::make_unique<MediaTag>(uint32_t(payload.size()));
    tag->reserve(uint32_t(payload.size()));
    std::copy(payload.begin(), payload.end(), tag->data());
    tag->setType(type);
    tag->setTimestamp(time);
    return tag;
}

std::unique_ptr<MediaTag> audio(uint32_t time)
{
    return message(8, time, { 0x2F, 1, 2 });
}

std::unique_ptr<MediaTag> keyFrame(uint32_t time)
{
    return message(9, time, { 0x12, 9 });
}

std::unique_ptr<MediaTag> interFrame(uint32_t time)
{
    return message(9, time, { 0x22, 9 });
}

struct Fixture {
    Fixture()
        : buffer(engine)
    {
        buffer.setBufferTime(1000);
    }
    // The notification step after the clock moved on.
    std::vector<std::string> step(uint32_t elapsed = 100)
    {
        engine.clock += elapsed;
        buffer.notifyStep();
        return engine.take();
    }
    FakeEngine engine;
    PlayBuffer buffer;
};

TEST(PlayBuffer, FillingReportsFullAndRunningDryThenReportsEmpty)
{
    Fixture f;
    // Running dry before anything was full reports nothing.
    f.buffer.runDry();
    EXPECT_TRUE(f.step().empty());

    for (uint32_t t = 0; t < 1000; t += 100)
        f.buffer.queue(audio(t), false);
    EXPECT_TRUE(f.buffer.isBuffering());
    f.buffer.queue(audio(1000), false);
    EXPECT_FALSE(f.buffer.isBuffering());
    EXPECT_EQ(f.engine.fills, 1);
    EXPECT_EQ(f.step(), std::vector<std::string> { "NetStream.Buffer.Full" });

    f.buffer.runDry();
    EXPECT_TRUE(f.buffer.isBuffering());
    EXPECT_EQ(f.step(), std::vector<std::string> { "NetStream.Buffer.Empty" });
}

TEST(PlayBuffer, EmptyAndFullGoOutInTheOrderTheyHappened)
{
    struct Case {
        bool dryFirst;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        { true, { "NetStream.Buffer.Empty", "NetStream.Buffer.Full" } },
        { false, { "NetStream.Buffer.Full", "NetStream.Buffer.Empty" } },
    };
    for (const Case& c : cases) {
        Fixture f;
        f.buffer.queue(audio(0), false);
        f.buffer.queue(audio(1000), false);
        EXPECT_EQ(f.step(), std::vector<std::string> { "NetStream.Buffer.Full" });
        f.engine.clock += 10;
        f.buffer.runDry();
        if (!c.dryFirst) {
            EXPECT_EQ(f.step(), std::vector<std::string> { "NetStream.Buffer.Empty" });
        }
        f.engine.clock += 10;
        f.buffer.queue(audio(1500), false);
        if (!c.dryFirst) {
            f.engine.clock += 10;
            f.buffer.runDry();
        }
        EXPECT_EQ(f.step(), c.events) << c.dryFirst;
    }
}

TEST(PlayBuffer, NotificationsAreAtLeastAHundredMillisecondsApart)
{
    Fixture f;
    f.step();
    f.buffer.markStepNotify();
    EXPECT_TRUE(f.step(50).empty());
    EXPECT_EQ(f.step(50), (std::vector<std::string> { "NetStream.Step.Notify", "NetStream.Play.Start" }));
}

TEST(PlayBuffer, NotificationStepOrder)
{
    Fixture f;
    f.step();
    f.buffer.markPauseNotify(false);
    f.buffer.markPauseNotify(true);
    f.buffer.markSeekNotify(2500);
    f.buffer.setStopReached();
    EXPECT_EQ(f.step(), (std::vector<std::string> { "NetStream.Pause.Notify", "NetStream.Unpause.Notify",
                            "NetStream.Seek.Notify Seeking 2500;client-inBufferSeek", "NetStream.Play.Start",
                            "NetStream.Play.Stop", "NetStream.Buffer.Flush" }));
    // A stop waits for a start to go with.
    f.buffer.setStopReached();
    EXPECT_TRUE(f.step().empty());
}

TEST(PlayBuffer, WhatIsKept)
{
    struct Case {
        const char* what;
        bool reader;
        bool bufferSeek;
        std::vector<std::unique_ptr<MediaTag>> (*messages)();
        size_t audioKept;
        size_t videoKept;
    };
    const Case cases[] = {
        { "inter frames wait for a key frame", true, false,
            [] {
                std::vector<std::unique_ptr<MediaTag>> list;
                list.push_back(interFrame(0));
                list.push_back(message(9, 10, { 0x52, 0 }));
                list.push_back(keyFrame(40));
                list.push_back(interFrame(80));
                return list;
            },
            0, 3 },
        { "a sound the engine cannot decode", true, false,
            [] {
                std::vector<std::unique_ptr<MediaTag>> list;
                list.push_back(message(8, 0, { 0xF0, 1 }));
                list.push_back(message(8, 20, {}));
                list.push_back(audio(40));
                return list;
            },
            2, 0 },
        { "duplicates with in-buffer seeking", false, true,
            [] {
                std::vector<std::unique_ptr<MediaTag>> list;
                list.push_back(audio(0));
                list.push_back(audio(0));
                list.push_back(audio(40));
                list.push_back(audio(20));
                return list;
            },
            2, 0 },
        { "duplicates without it", false, false,
            [] {
                std::vector<std::unique_ptr<MediaTag>> list;
                list.push_back(audio(0));
                list.push_back(audio(0));
                list.push_back(audio(40));
                list.push_back(audio(20));
                return list;
            },
            4, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.engine.reader = c.reader;
        f.engine.bufferSeek = c.bufferSeek;
        for (auto& m : c.messages())
            f.buffer.queue(std::move(m), false);
        size_t audioKept = 0;
        while (f.buffer.take(MediaKind::Audio))
            ++audioKept;
        size_t videoKept = 0;
        while (f.buffer.take(MediaKind::Video))
            ++videoKept;
        EXPECT_EQ(audioKept, c.audioKept);
        EXPECT_EQ(videoKept, c.videoKept);
    }
}

TEST(PlayBuffer, NothingIsKeptWithoutABufferTime)
{
    Fixture f;
    f.buffer.setBufferTime(0);
    f.buffer.queue(audio(0), false);
    EXPECT_FALSE(f.buffer.hasQueued(MediaKind::Audio));
    f.buffer.queue(audio(0), true);
    EXPECT_TRUE(f.buffer.hasQueued(MediaKind::Audio));
}

TEST(PlayBuffer, EmptyAudioEndsBufferingUnlessAProgressivePauseHolds)
{
    for (bool progressivePause : { false, true }) {
        Fixture f;
        f.buffer.setProgressivePause(progressivePause);
        f.buffer.queue(audio(0), false);
        f.buffer.queue(audio(50), false);
        f.buffer.queue(message(8, 60, {}), false);
        EXPECT_EQ(f.buffer.isBuffering(), progressivePause);
    }
}

// A pipeline that takes a number of samples, then refuses.
struct CountingPipeline final : media::DecoderPipeline {
    Capabilities capabilities() override { return { { 2, 2048 }, { 0x20, 2048 } }; }
    bool queueSample(const std::shared_ptr<media::MediaSample>& sample) override
    {
        if (room == 0)
            return false;
        --room;
        taken.push_back(std::string(sample->isAudio() ? "a" : "v") + std::to_string(sample->timeMs));
        return true;
    }
    bool reconfigureVideo(uint32_t) override { return true; }
    void seek(int32_t) override { }
    void drain() override { }
    bool drained() override { return false; }
    int room { 0 };
    std::vector<std::string> taken;
};

class PlayBufferFeeding : public foundation::HeapFixture {
protected:
    void SetUp() override { createHeap(); }
};

// The data feeder reads the play buffer itself: the heads in time order, sound first at equal
// times, until the pipeline refuses; the refused message goes back to the head of its queue and
// no longer counts as played, so the played bytes are those the pipeline took.
TEST_F(PlayBufferFeeding, TheFeederTakesWhatThePipelineAcceptsAndPutsTheRestBack)
{
    Fixture f;
    for (uint32_t time : { 0, 40, 80, 120 }) {
        f.buffer.queue(audio(time), false);
        f.buffer.queue(time == 0 ? keyFrame(time) : interFrame(time), false);
    }
    CountingPipeline pipeline;
    pipeline.room = 5;
    media::DataFeeder feeder(f.buffer, &pipeline);
    media::FeederState& s = feeder.state();
    s.videoCodec = s.videoCodecId = 2;
    s.audioFormatByte = 0x2F;
    s.audioFormat = 0x20;
    s.replayMode = false;
    feeder.runPass();
    EXPECT_EQ(pipeline.taken, (std::vector<std::string> { "a0", "v0", "a40", "v40", "a80" }));
    media::FeederQueues& queues = f.buffer;
    queues.lockQueues();
    ASSERT_NE(queues.head(MediaKind::Video), nullptr);
    EXPECT_EQ(queues.head(MediaKind::Video)->timestamp(), 80u);
    ASSERT_NE(queues.afterHead(MediaKind::Video), nullptr);
    EXPECT_EQ(queues.afterHead(MediaKind::Video)->timestamp(), 120u);
    EXPECT_EQ(queues.head(MediaKind::Audio)->timestamp(), 120u);
    EXPECT_EQ(queues.afterHead(MediaKind::Audio), nullptr);
    queues.unlockQueues();
    // Three bytes a sound message, two a picture: the five taken.
    EXPECT_EQ(f.buffer.arrivals().played.total(), 3u * 3 + 2 * 2);

    pipeline.room = 10;
    feeder.runPass();
    EXPECT_EQ(pipeline.taken.size(), 8u);
    EXPECT_FALSE(f.buffer.hasQueued(MediaKind::Audio));
    EXPECT_FALSE(f.buffer.hasQueued(MediaKind::Video));
    EXPECT_EQ(f.buffer.arrivals().played.total(), 4u * 3 + 4 * 2);
}

// An engine that checks, at every call the buffer makes into it, that the buffer's lock is free:
// another thread must get through one of the buffer's locked calls while the call is under way.
// The engine takes its decode lock in these calls, and the decode lock comes before the buffer's.
struct LockProbingEngine final : media::PlayBufferEngine {
    // The first call found under the lock ends the probing: each costs the whole wait.
    void probe(const char* call)
    {
        if (!buffer || !lockedCalls.empty())
            return;
        std::promise<void> through;
        std::future<void> done = through.get_future();
        std::thread other([this, &through] {
            buffer->hasQueued(MediaKind::Audio);
            through.set_value();
        });
        if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
            lockedCalls.push_back(call);
        other.join();
    }
    uint32_t now() override { return probe("now"), clock; }
    bool hasProgressiveReader() override { return probe("hasProgressiveReader"), false; }
    bool sendPending() override { return probe("sendPending"), false; }
    void setSendPending(bool) override { probe("setSendPending"); }
    bool inBufferSeek() override { return probe("inBufferSeek"), false; }
    bool foundSomethingToPlay() override { return probe("foundSomethingToPlay"), true; }
    int64_t playHeadMs() override { return probe("playHeadMs"), 0; }
    int32_t lastAudioMs() override { return probe("lastAudioMs"), 0; }
    int32_t lastVideoMs() override { return probe("lastVideoMs"), 0; }
    bool audioOutputFailed() override { return probe("audioOutputFailed"), false; }
    bool canDecodeSoundFormat(int32_t) override { return probe("canDecodeSoundFormat"), true; }
    bool zeroBufferTime() override { return probe("zeroBufferTime"), false; }
    bool isPaused() override { return probe("isPaused"), false; }
    int32_t contentVersion() override { return probe("contentVersion"), 14; }
    uint32_t nextRebufferFloor() override { return probe("nextRebufferFloor"), 2000; }
    uint32_t engineBufferTimeMs() override { return probe("engineBufferTimeMs"), 1000; }
    void setEngineBufferTime(uint32_t ms) override
    {
        probe("setEngineBufferTime");
        buffer->setBufferTime(ms);
    }
    void pauseForRebuffer() override { probe("pauseForRebuffer"), ++rebufferPauses; }
    void setTimeDirty() override { probe("setTimeDirty"); }
    void bufferFilled() override { probe("bufferFilled"), ++fills; }
    void keepAvcConfig(std::unique_ptr<MediaTag>) override { probe("keepAvcConfig"), ++avcConfigsKept; }
    void releaseSoundChannel() override { probe("releaseSoundChannel"); }
    void notifyBufferStatus(const char*, const char*, const std::string&) override { probe("notifyBufferStatus"); }
    bool dataGenerationMode() override { return probe("dataGenerationMode"), false; }
    void setPlayState(bool, bool) override { probe("setPlayState"); }

    PlayBuffer* buffer { nullptr };
    uint32_t clock { 1000 };
    int fills { 0 };
    int rebufferPauses { 0 };
    int avcConfigsKept { 0 };
    std::vector<std::string> lockedCalls;
};

// Filling, measuring, running dry, taking, resetting (keeping an AVC configuration for old
// content) and the notification step each reach the engine with the buffer's lock let go.
TEST(PlayBuffer, TheEngineIsCalledWithTheBufferUnlocked)
{
    LockProbingEngine engine;
    PlayBuffer buffer(engine);
    engine.buffer = &buffer;
    buffer.setBufferTime(1000);
    buffer.queue(message(9, 0, { 0x17, 0, 0, 0, 0, 1 }), false);
    for (uint32_t t = 0; t <= 1000; t += 250) {
        buffer.queue(audio(t), false);
        buffer.queue(t == 0 ? keyFrame(t) : interFrame(t), false);
    }
    EXPECT_EQ(engine.fills, 1);
    EXPECT_GT(buffer.bufferedLength(true), 0u);
    buffer.take(MediaKind::Audio);
    buffer.runDry();
    EXPECT_EQ(engine.rebufferPauses, 1);
    EXPECT_EQ(buffer.bufferTimeMs(), 2000u);
    buffer.testFull();
    engine.clock += 200;
    buffer.notifyStep();
    buffer.reset(false, true);
    buffer.reset(false, false);
    EXPECT_EQ(engine.avcConfigsKept, 1);
    EXPECT_EQ(engine.lockedCalls, std::vector<std::string> {});
}

TEST(PlayBuffer, MeasuresQueuesAndThePlayHead)
{
    Fixture f;
    EXPECT_EQ(f.buffer.queuedDuration(MediaKind::Video), 0u);
    EXPECT_EQ(f.buffer.bufferedLength(false), 0u);
    f.buffer.queue(message(9, 1, { 0x52, 0 }), false);
    EXPECT_EQ(f.buffer.queuedDuration(MediaKind::Video), 1u);
    f.buffer.queue(keyFrame(200), false);
    f.buffer.queue(keyFrame(700), false);
    // The start marker at time 1 is passed over.
    EXPECT_EQ(f.buffer.queuedDuration(MediaKind::Video), 500u);
    EXPECT_EQ(f.buffer.bufferedLength(false), 699u);
    EXPECT_EQ(f.buffer.newestTime(), 700u);

    // With the play head behind the queues, it counts from the play head; decoded times past
    // the newest message count as buffered up to them.
    f.engine.playing = true;
    f.engine.playHead = 0;
    EXPECT_EQ(f.buffer.bufferedLength(true), 700u);
    f.engine.lastVideo = 900;
    EXPECT_EQ(f.buffer.bufferedLength(true), 900u);

    while (f.buffer.take(MediaKind::Video)) { }
    f.engine.playHead = 950;
    EXPECT_EQ(f.buffer.bufferedLength(true), 0u);
    f.engine.playHead = 800;
    EXPECT_EQ(f.buffer.bufferedLength(true), 100u);
}

// Plays what is queued up to a time as the engine does, the earliest message first (data, then
// sound, then video at the same time): each message taken is kept.
void playUpTo(Fixture& f, uint32_t timeMs, uint32_t keepMs)
{
    for (;;) {
        MediaKind due = MediaKind::Other;
        uint32_t dueTime = PlayBuffer::kNone;
        for (MediaKind kind : { MediaKind::Other, MediaKind::Audio, MediaKind::Video }) {
            uint32_t time = f.buffer.headTime(kind);
            if (time != PlayBuffer::kNone && time <= timeMs && (dueTime == PlayBuffer::kNone || time < dueTime)) {
                dueTime = time;
                due = kind;
            }
        }
        if (dueTime == PlayBuffer::kNone)
            return;
        std::unique_ptr<MediaTag> taken = f.buffer.take(due);
        f.buffer.keepPlayed(*taken, keepMs);
    }
}

// The next messages of a queue, played (and kept), one line a message: its time and first
// payload bytes.
std::vector<std::string> describeQueue(PlayBuffer& buffer, MediaKind kind, size_t count)
{
    std::vector<std::string> lines;
    for (size_t i = 0; i < count; ++i) {
        std::unique_ptr<MediaTag> taken = buffer.take(kind);
        if (!taken)
            break;
        buffer.keepPlayed(*taken, 1000);
        std::string line = std::to_string(taken->timestamp());
        for (uint32_t b = 0; b < std::min<uint32_t>(taken->dataSize(), 5); ++b)
            line += " " + std::to_string(taken->data()[b]);
        lines.push_back(line);
    }
    return lines;
}

// With 3 s of played media to keep and key frames every 2 s, between 3 and 5 s of played video
// stays (from a key frame), and sound with it.
TEST(PlayBuffer, PlayedMediaIsKeptFromTheKeyFrameBeforeBufferTimeMax)
{
    Fixture f;
    f.engine.reader = false;
    f.engine.bufferSeek = true;
    f.buffer.setBufferTime(60000);
    for (uint32_t t = 0; t <= 20000; t += 100) {
        f.buffer.queue(t % 2000 == 0 ? keyFrame(t) : interFrame(t), false);
        f.buffer.queue(audio(t), false);
    }
    for (uint32_t t = 0; t <= 20000; t += 100) {
        playUpTo(f, t, 3000);
        uint32_t held = f.buffer.backBufferLength(-1);
        EXPECT_EQ(f.buffer.oldestPlayedTime() % 2000, 0u) << t;
        if (t >= 5000) {
            EXPECT_GE(held, 3000u) << t;
            EXPECT_LE(held, 5000u) << t;
        }
    }
    // The play head within what is held measures to it.
    EXPECT_EQ(f.buffer.backBufferLength(18500), 2500u);
    EXPECT_EQ(f.buffer.backQueueCount(), 41u);
}

// An AVC and AAC stream played to 6 s with 1 s kept: a seek to 4.5 s restarts video at the key
// frame of 4 s behind a copy of the configuration trimmed long before (its composition offset
// cleared), sound at 4.5 s behind an empty message and the AAC configuration, data behind the
// metadata; what lies before goes back to the played media. Targets outside are refused.
TEST(PlayBuffer, ASeekInsideRestartsAtTheKeyFrameWithTheConfigurationsInForce)
{
    Fixture f;
    f.engine.reader = false;
    f.engine.bufferSeek = true;
    f.buffer.setBufferTime(60000);
    f.buffer.queue(message(18, 0, { 2, 0, 10, 'o', 'n', 'M', 'e', 't', 'a', 'D', 'a', 't', 'a', 3 }), false);
    f.buffer.queue(message(9, 0, { 0x17, 0, 0, 0, 7, 1, 2 }), false);
    f.buffer.queue(message(8, 0, { 0xAF, 0, 0x12, 0x10 }), false);
    for (uint32_t t = 0; t <= 8000; t += 100) {
        // Key frames every second, presented 100 ms after their time.
        f.buffer.queue(message(9, t, { uint8_t(t % 1000 ? 0x27 : 0x17), 1, 0, 0, 100, 9 }), false);
        f.buffer.queue(message(8, t, { 0xAF, 1, 5 }), false);
    }
    playUpTo(f, 6000, 1000);
    EXPECT_EQ(f.buffer.oldestPlayedTime(), 4000u);
    EXPECT_FALSE(f.buffer.seekInBuffer(3900, true));
    EXPECT_FALSE(f.buffer.seekInBuffer(8100, true));
    ASSERT_TRUE(f.buffer.seekInBuffer(4500, true));
    EXPECT_EQ(describeQueue(f.buffer, MediaKind::Video, 3),
        (std::vector<std::string> { "4000 23 0 0 0 0", "4000 23 1 0 0 100", "4100 39 1 0 0 100" }));
    EXPECT_EQ(describeQueue(f.buffer, MediaKind::Audio, 3),
        (std::vector<std::string> { "4500", "4500 175 0 18 16", "4500 175 1 5" }));
    EXPECT_EQ(describeQueue(f.buffer, MediaKind::Other, 1), (std::vector<std::string> { "4500 2 0 10 111 110" }));
    // Played on from there, a seek back finds the configuration and key frame played again.
    playUpTo(f, 4700, 1000);
    ASSERT_TRUE(f.buffer.seekInBuffer(4050, true));
    EXPECT_EQ(describeQueue(f.buffer, MediaKind::Video, 2), (std::vector<std::string> { "4000 23 0 0 0 0", "4000 23 1 0 0 100" }));
}

// Steps count pictures in display order, played or queued, from the one shown: H.264 with
// B-frames whose composition offsets put them out of decoding order.
TEST(PlayBuffer, StepTargetsFollowTheDisplayOrder)
{
    Fixture f;
    f.engine.reader = false;
    f.engine.bufferSeek = true;
    f.buffer.setBufferTime(60000);
    f.buffer.queue(message(9, 0, { 0x17, 0, 0, 0, 0, 1 }), false);
    // {time, composition offset}: presented at 40, 160, 80, 120, 280, 200, 240.
    const std::pair<uint32_t, uint8_t> pictures[] = { { 0, 40 }, { 40, 120 }, { 80, 0 }, { 120, 0 }, { 160, 120 }, { 200, 0 },
        { 240, 0 } };
    for (const auto& [time, offset] : pictures)
        f.buffer.queue(message(9, time, { uint8_t(time ? 0x27 : 0x17), 1, 0, 0, offset, 9 }), false);
    playUpTo(f, 80, 5000);
    struct Case {
        int64_t head;
        int32_t frames;
        int64_t target;
    };
    const Case cases[] = {
        { 80, 1, 120 },
        { 80, 3, 200 },
        { 80, 5, 280 },
        { 80, 6, -1 },
        { 80, -1, 40 },
        { 80, -2, -1 },
        { 160, -3, 40 },
        { 280, 1, -1 },
        { 80, 0, -1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.buffer.stepTarget(c.frames, c.head), c.target) << c.head << " " << c.frames;
}

// A switch at 500 ms: every queue loses what it holds from there on; AVC video then ends in an
// end of sequence at the switch when asked (a key frame, packet kind 2), other video does not,
// and sound queued after the cut waits for the new media's sound as stale sound does.
TEST(PlayBuffer, ACutAtASwitchDropsWhatFollowsAndEndsAvcVideo)
{
    struct Case {
        const char* what;
        uint8_t videoFirstByte;
        bool endMarker;
        std::vector<std::string> video;
    };
    const Case cases[] = {
        { "AVC with its end", 0x27, true, { "400 39 1 0 0 0", "500 23 2 0 0 0" } },
        { "AVC without", 0x27, false, { "400 39 1 0 0 0" } },
        { "Spark with its end asked", 0x22, true, { "400 34 1 0 0 0" } },
    };
    for (const Case& c : cases) {
        Fixture f;
        f.engine.reader = false;
        f.buffer.setBufferTime(60000);
        for (uint32_t t = 300; t <= 800; t += 100) {
            f.buffer.queue(message(9, t, { uint8_t(t == 300 ? (c.videoFirstByte & 0xF) | 0x10 : c.videoFirstByte), 1, 0, 0, 0 }), false);
            f.buffer.queue(audio(t), false);
            f.buffer.queue(message(18, t, { 2, 0, 1, 'x' }), false);
        }
        f.buffer.cutAt(500, c.endMarker);
        std::unique_ptr<MediaTag> first = f.buffer.take(MediaKind::Video);
        ASSERT_TRUE(first) << c.what;
        EXPECT_EQ(first->timestamp(), 300u) << c.what;
        EXPECT_EQ(describeQueue(f.buffer, MediaKind::Video, 10), c.video) << c.what;
        EXPECT_EQ(describeQueue(f.buffer, MediaKind::Audio, 10), (std::vector<std::string> { "300 47 1 2", "400 47 1 2" }))
            << c.what;
        EXPECT_EQ(describeQueue(f.buffer, MediaKind::Other, 10), (std::vector<std::string> { "300 2 0 1 120", "400 2 0 1 120" }))
            << c.what;
        // Sound older than what played is stale after the cut, until the new media's comes.
        f.engine.lastAudio = 480;
        f.buffer.queue(audio(450), false);
        EXPECT_FALSE(f.buffer.hasQueued(MediaKind::Audio)) << c.what;
        f.buffer.queue(audio(500), false);
        EXPECT_TRUE(f.buffer.hasQueued(MediaKind::Audio)) << c.what;
    }
}

} // namespace play_buffer_test
