// The data feeder against queues and a decoder pipeline of the test: where decoding restarts
// after a seek, audio and video interleaved by time until the pipeline refuses, a stream whose
// sound ended going on with its video alone, the command frames of a client-side seek, format
// changes, the jump over a long gap in a file's video, and the thread feeding what arrives while
// the test's thread queues it.

#include "media/streams/DataFeeder.h"

#include "FeederTestSupport.h"

#include "foundation/tests/TestSupport.h"
#include "media/streams/MessageQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace data_feeder_test {

using media::DataFeeder;
using media::DecoderPipeline;
using media::FeederState;
using media::MediaSample;
using netconn::MediaKind;
using netconn::MediaTag;

constexpr uint32_t kMp3 = 0x2E;
constexpr uint32_t kAac = 0xAF;

using feedertest::tagOf;

std::unique_ptr<MediaTag> mp3At(uint32_t timeMs)
{
    return tagOf(MediaKind::Audio, timeMs, { uint8_t(kMp3), 1, 2, 3 });
}

// A Sorenson Spark picture: 'K' key, 'P' inter, 'D' disposable.
std::unique_ptr<MediaTag> sparkAt(uint32_t timeMs, char kind = 'P')
{
    uint8_t type = kind == 'K' ? 1 : kind == 'D' ? 3 : 2;
    return tagOf(MediaKind::Video, timeMs, { uint8_t(type << 4 | 2), 0, 0, 0 });
}

// A video command frame of a client-side seek.
std::unique_ptr<MediaTag> commandAt(uint32_t timeMs, uint8_t command)
{
    return tagOf(MediaKind::Video, timeMs, { uint8_t(media::kInfoFrameType << 4 | 2), command });
}

std::unique_ptr<MediaTag> avcConfigAt(uint32_t timeMs, uint8_t profile)
{
    return tagOf(MediaKind::Video, timeMs, { 0x17, media::kAvcSequenceHeader, 0, 0, 0, 1, profile, 0, 30 });
}

std::unique_ptr<MediaTag> avcPictureAt(uint32_t timeMs, bool key)
{
    return tagOf(MediaKind::Video, timeMs, { uint8_t(key ? 0x17 : 0x27), media::kAvcNalUnits, 0, 0, 0, 0, 0, 0, 1 });
}

using feedertest::Queues;

// A pipeline that takes samples while each kind's queue spans less than decodeAheadMs, as the
// software pipeline does, and records what it was given.
class Pipeline final : public DecoderPipeline {
public:
    Capabilities capabilities() override { return capabilitiesGiven; }
    bool queueSample(const std::shared_ptr<MediaSample>& sample) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        bool audio = sample->isAudio() || sample->type == MediaSample::kAudioFormatChange;
        std::vector<uint32_t>& times = audio ? audioTimes : videoTimes;
        if (decodeAheadMs && !times.empty() && times.back() - times.front() >= decodeAheadMs)
            return false;
        if (sample->type != MediaSample::kVideoFormatChange)
            times.push_back(sample->timeMs);
        taken.push_back(describe(*sample));
        return true;
    }
    bool reconfigureVideo(uint32_t codec) override
    {
        reconfigured.push_back(codec);
        return true;
    }
    void seek(int32_t timeMs) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        seeks.push_back(timeMs);
        audioTimes.clear();
        videoTimes.clear();
    }
    void drain() override { ++drains; }
    bool drained() override { return false; }

    // The decoders used up what they held.
    void consume()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        audioTimes.clear();
        videoTimes.clear();
    }
    std::vector<std::string> takenSoFar()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return taken;
    }

    static std::string describe(const MediaSample& sample)
    {
        const char* kind = sample.type == MediaSample::kAudio ? "a"
            : sample.type == MediaSample::kAudioGap           ? "gap"
            : sample.type == MediaSample::kVideo              ? "v"
            : sample.type == MediaSample::kAudioFormatChange  ? "audioformat"
            : sample.type == MediaSample::kVideoFormatChange  ? "videoformat"
                                                              : "data";
        return std::string(kind) + std::to_string(sample.timeMs);
    }

    Capabilities capabilitiesGiven { { 4, 5, 2, 2048, 3, 6, 7 }, { 32, 224, 160, 96, 80, 64, 176, 16, 112, 128, 0, 48, 2048 } };
    uint32_t decodeAheadMs { 0 };
    std::vector<std::string> taken;
    std::vector<uint32_t> audioTimes;
    std::vector<uint32_t> videoTimes;
    std::vector<int32_t> seeks;
    std::vector<uint32_t> reconfigured;
    int drains { 0 };

private:
    std::mutex m_lock;
};

class Feeder : public foundation::HeapFixture {
protected:
    // A playing MP3 and Spark stream whose formats are set up; a heap for the feeder's thread.
    void SetUp() override
    {
        createHeap();
        FeederState& s = feeder.state();
        s.videoCodec = s.videoCodecId = 2;
        s.audioFormatByte = kMp3;
        s.audioFormat = kMp3 & 0xF0;
        s.replayMode = false;
    }
    void seekTo(int32_t targetMs)
    {
        FeederState& s = feeder.state();
        s.timeDirty = true;
        s.pauseTimeMs = -1;
        s.seekTargetMs = targetMs;
        s.seekPending = true;
    }

    Queues queues;
    Pipeline pipeline;
    DataFeeder feeder { queues, &pipeline };
};

// After a seek decoding restarts at the sound, or, when the video starts earlier (and not
// before the target), 500 ms before the sound but not before the video: a gap marker stands
// for the sound until it starts.
TEST_F(Feeder, ASeekRestartsHalfASecondBeforeTheSoundWhenTheVideoStartsEarlier)
{
    struct Case {
        const char* what;
        int32_t videoMs;
        int32_t audioMs;
        int32_t targetMs;
        int32_t restartMs;
        bool midStream;
    };
    const Case cases[] = {
        { "video 800 ms before the sound", 1000, 1800, 1000, 1300, true },
        { "video 300 ms before the sound", 1500, 1800, 1000, 1500, true },
        { "video with the sound", 1800, 1800, 1000, 1800, false },
        { "video before the target", 900, 1800, 1000, 1800, false },
        { "no video", -1, 1800, 1000, 1800, false },
    };
    for (const Case& c : cases) {
        Queues q;
        Pipeline p;
        DataFeeder f(q, &p);
        FeederState& s = f.state();
        s.videoCodec = s.videoCodecId = 2;
        s.audioFormatByte = kMp3;
        s.audioFormat = kMp3 & 0xF0;
        s.timeDirty = true;
        s.seekTargetMs = c.targetMs;
        s.seekPending = true;
        if (c.videoMs >= 0)
            q.add(sparkAt(uint32_t(c.videoMs), 'K'));
        q.add(mp3At(uint32_t(c.audioMs)));
        f.runPass();
        EXPECT_EQ(s.pauseTimeMs, c.restartMs) << c.what;
        ASSERT_EQ(p.seeks.size(), 1u) << c.what;
        EXPECT_EQ(p.seeks[0], c.restartMs) << c.what;
        EXPECT_FALSE(s.seekPending) << c.what;
        EXPECT_EQ(s.startedMidStream, c.midStream) << c.what;
        ASSERT_FALSE(p.taken.empty()) << c.what;
        if (c.midStream)
            EXPECT_EQ(p.taken[0], "gap" + std::to_string(c.restartMs)) << c.what;
    }
}

// Without sound the restart is the seek target, or the video's own time for a file whose
// decoder does not seek by itself; with nothing queued nothing is chosen.
TEST_F(Feeder, WithoutSoundTheRestartIsTheTargetOrTheVideoHead)
{
    struct Case {
        const char* what;
        bool progressive;
        bool decoderSeeks;
        bool video;
        int32_t restartMs;
    };
    const Case cases[] = {
        { "a server's stream", false, false, true, 1000 },
        { "a file", true, false, true, 1040 },
        { "a file whose decoder seeks", true, true, true, 1000 },
        { "nothing queued", false, false, false, -1 },
    };
    for (const Case& c : cases) {
        Queues q;
        Pipeline p;
        DataFeeder f(q, &p);
        FeederState& s = f.state();
        s.videoCodec = s.videoCodecId = 2;
        s.progressive = c.progressive;
        s.decoderSeeks = c.decoderSeeks;
        s.timeDirty = true;
        s.seekTargetMs = 1000;
        if (c.video)
            q.add(sparkAt(1040, 'K'));
        f.runPass();
        EXPECT_EQ(s.pauseTimeMs, c.restartMs) << c.what;
    }
}

// Audio and video go in time order, the sound first at equal times, until the pipeline refuses
// both; what it refused stays queued, in order, for the next pass.
TEST_F(Feeder, AudioAndVideoInterleaveByTimeUntilThePipelineRefuses)
{
    pipeline.decodeAheadMs = 80;
    for (uint32_t t = 0; t <= 400; t += 40)
        queues.add(sparkAt(t, t == 0 ? 'K' : 'P'));
    for (uint32_t t = 0; t <= 400; t += 26)
        queues.add(mp3At(t));
    feeder.runPass();
    const std::vector<std::string> expected = { "a0", "v0", "a26", "v40", "a52", "a78", "v80", "a104" };
    EXPECT_EQ(pipeline.taken, expected);
    EXPECT_EQ(queues.head(MediaKind::Audio)->timestamp(), 130u);
    EXPECT_EQ(queues.head(MediaKind::Video)->timestamp(), 120u);
    EXPECT_EQ(feeder.state().lastAudioMs, 130);
    EXPECT_EQ(feeder.state().lastVideoMs, 120);
    // The decoders used what they had: the next pass goes on where this one stopped.
    pipeline.consume();
    feeder.runPass();
    EXPECT_EQ(pipeline.taken[expected.size()], "v120");
    EXPECT_EQ(pipeline.taken[expected.size() + 1], "a130");
}

// A stream whose sound has ended while its video goes on plays its video alone from the play
// head once the last sound lies behind it, not while the sound handed on is still ahead.
TEST_F(Feeder, VideoGoesOnAloneWhenTheSoundEnds)
{
    struct Case {
        const char* what;
        int32_t lastAudioMs;
        int64_t streamTimeMs;
        bool midStream;
        bool alone;
        // The pipeline takes every picture: none is refused behind the sound's end.
        bool everyPictureTaken;
    };
    const Case cases[] = {
        { "the sound 200 ms behind the play head", 1000, 1200, false, true, false },
        { "the sound 50 ms behind", 1000, 1050, false, true, false },
        { "the sound 150 ms ahead of the play head", 1150, 1000, false, false, false },
        { "the sound past the refused picture", 1200, 1300, false, false, false },
        { "a mid-stream start", 1000, 1200, true, false, false },
        { "every picture taken, the sound 200 ms behind", 1000, 1200, false, true, true },
        { "every picture taken, the sound ahead of the play head", 1150, 1000, false, false, true },
        { "every picture taken, the sound past the last picture", 2100, 2200, false, false, true },
    };
    for (const Case& c : cases) {
        Queues q;
        Pipeline p;
        p.decodeAheadMs = c.everyPictureTaken ? 0 : 100;
        DataFeeder f(q, &p);
        FeederState& s = f.state();
        s.videoCodec = s.videoCodecId = 2;
        s.audioFormatByte = kMp3;
        s.audioFormat = kMp3 & 0xF0;
        s.lastAudioMs = c.lastAudioMs;
        s.streamTimeMs = c.streamTimeMs;
        s.startedMidStream = c.midStream;
        for (uint32_t t = 1000; t <= 2000; t += 40)
            q.add(sparkAt(t, t == 1000 ? 'K' : 'P'));
        f.runPass();
        if (c.everyPictureTaken)
            EXPECT_EQ(q.size(MediaKind::Video), 0u) << c.what;
        EXPECT_EQ(s.audioFormat == FeederState::kNoFormat, c.alone) << c.what;
        EXPECT_EQ(s.timeDirty, c.alone) << c.what;
        if (c.alone) {
            EXPECT_EQ(s.pauseTimeMs, int32_t(c.streamTimeMs)) << c.what;
            EXPECT_EQ(s.audioFormatByte, FeederState::kNoFormat) << c.what;
        }
    }
}

// A command frame that starts a client-side seek waits for the message after it; then it is
// consumed, not decoded, the pipeline restarts just after it and the pictures of the seek are
// moved a millisecond back (forward before a command that ends it).
TEST_F(Feeder, CommandFramesOfAClientSideSeek)
{
    // The sound handed on lies ahead: the refusal of the command frame is no end of the sound.
    feeder.state().awaitFirstFrame = true;
    feeder.state().lastAudioMs = 600;
    feeder.state().streamTimeMs = 600;
    queues.add(commandAt(500, 0));
    feeder.runPass();
    EXPECT_TRUE(pipeline.taken.empty());
    EXPECT_EQ(queues.size(MediaKind::Video), 1u);

    queues.add(sparkAt(520, 'K'));
    queues.add(sparkAt(560));
    queues.add(commandAt(600, 1));
    queues.add(sparkAt(640));
    queues.add(mp3At(2000));
    feeder.runPass();
    // Each command restarts the pipeline while the first picture is awaited; the one that ends
    // the seek puts the key frame kept again at the stream's time, before the next picture.
    EXPECT_EQ(pipeline.seeks, std::vector<int32_t>({ 501, 601 }));
    const std::vector<std::string> expected = { "v519", "v561", "v600", "v640", "a2000" };
    EXPECT_EQ(pipeline.taken, expected);
    EXPECT_FALSE(feeder.state().skipToKeyframe);
}

TEST_F(Feeder, UnknownCommandsAreDroppedAndACommandWithoutNextTagStays)
{
    struct Case {
        uint8_t command;
        bool stays;
    };
    const Case cases[] = { { 0, true }, { 2, true }, { 1, false }, { 3, false }, { 4, false }, { 200, false } };
    for (const Case& c : cases) {
        Queues q;
        Pipeline p;
        DataFeeder f(q, &p);
        f.state().videoCodec = f.state().videoCodecId = 2;
        q.add(commandAt(500, c.command));
        f.runPass();
        EXPECT_EQ(q.size(MediaKind::Video), c.stays ? 1u : 0u) << int(c.command);
        EXPECT_TRUE(p.taken.empty()) << int(c.command);
    }
}

// Two AVC configurations with the same bytes change nothing; one with other bytes reconfigures
// the pipeline, a video format change sample going first; a codec the pipeline cannot take
// rebuilds the decoders.
TEST_F(Feeder, FormatChangesOfTheVideo)
{
    FeederState& s = feeder.state();
    s.videoCodec = s.videoCodecId = media::kAvcCodecId;
    s.audioFormat = s.audioFormatByte = FeederState::kNoFormat;
    queues.add(avcConfigAt(0, 66));
    queues.add(avcPictureAt(0, true));
    queues.add(avcConfigAt(40, 66));
    queues.add(avcPictureAt(40, false));
    feeder.runPass();
    // The first configuration is new to the feeder: it goes behind a format change sample.
    EXPECT_EQ(pipeline.taken, std::vector<std::string>({ "videoformat0", "v0", "v0", "v40", "v40" }));
    EXPECT_EQ(pipeline.reconfigured.size(), 1u);
    ASSERT_TRUE(feeder.avcConfigSample());

    queues.add(avcConfigAt(80, 77));
    queues.add(avcPictureAt(80, true));
    feeder.runPass();
    EXPECT_EQ(pipeline.reconfigured.size(), 2u);
    EXPECT_EQ(pipeline.taken.size(), 8u);
    EXPECT_EQ(pipeline.taken[5], "videoformat0");
    EXPECT_EQ(feeder.avcConfigSample()->tag->payloadU8(6), 77);
    EXPECT_FALSE(s.formatChanged);

    // VP6 is not among the codecs this pipeline takes: the decoders must be rebuilt.
    pipeline.capabilitiesGiven.videoCodecs = { 2, 7 };
    queues.add(tagOf(MediaKind::Video, 120, { 0x14, 0, 0, 0 }));
    feeder.runPass();
    EXPECT_TRUE(s.formatChanged);
    EXPECT_EQ(queues.size(MediaKind::Video), 1u);
    // Nothing more is handed on until the restart.
    feeder.runPass();
    EXPECT_EQ(pipeline.taken.size(), 8u);
}

TEST_F(Feeder, ASoundFormatChangeGoesBeforeTheNewSound)
{
    FeederState& s = feeder.state();
    s.soundChannelOpen = true;
    queues.add(mp3At(0));
    queues.add(tagOf(MediaKind::Audio, 26, { uint8_t(kAac), 1, 0x21 }));
    feeder.runPass();
    EXPECT_EQ(pipeline.taken, std::vector<std::string>({ "a0", "audioformat26", "a26" }));
    EXPECT_EQ(s.audioFormatByte, kAac);
    EXPECT_EQ(s.audioFormat, 0xA0u);
}

// A file's video without sound whose next picture lies more than 10 s ahead of the play head
// moves the play head there once the play head has reached the last picture before the gap (the
// picture after it waits until then); 9 s ahead it does not. While the clock is to restart (the
// stream starts or buffers again) the picture after the gap waits too, whichever pass meets it
// first, and the jump is taken once the clock runs; the pictures after it follow the jump in the
// same pass.
TEST_F(Feeder, AFilesVideoJumpsOverAGapOfMoreThanTenSeconds)
{
    // The clock at a pass: restarting from a time (-1: running), and the play head.
    struct Clock {
        int32_t restartMs;
        int32_t playHeadMs;
    };
    struct Case {
        const char* what;
        uint32_t gap;
        std::vector<Clock> passes;
        bool jumps;
    };
    const Case cases[] = {
        { "at the last picture", 12000, { { -1, 1000 } }, true },
        { "before the last picture", 12000, { { -1, 400 }, { -1, 1000 } }, true },
        { "while the stream starts", 12000, { { 0, 0 }, { -1, 0 }, { -1, 1000 } }, true },
        { "while the buffer refills at the gap", 12000, { { 1000, 1000 }, { -1, 1000 } }, true },
        { "9 s", 9000, { { -1, 1000 } }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Queues q;
        Pipeline p;
        DataFeeder f(q, &p);
        FeederState& s = f.state();
        s.videoCodec = s.videoCodecId = 2;
        s.progressive = s.progressiveReader = true;
        const uint32_t after = 1000 + c.gap;
        q.add(sparkAt(1000, 'K'));
        q.add(sparkAt(after, 'K'));
        q.add(sparkAt(after + 40));
        for (size_t pass = 0; pass < c.passes.size(); ++pass) {
            const Clock& clock = c.passes[pass];
            s.timeDirty = clock.restartMs >= 0;
            s.pauseTimeMs = clock.restartMs;
            s.currentTimeMs = clock.playHeadMs;
            f.runPass();
            if (pass + 1 < c.passes.size()) {
                // Not yet: the picture after the gap waits behind the last one before it.
                EXPECT_EQ(p.videoTimes, std::vector<uint32_t> { 1000 }) << "pass " << pass;
            }
        }
        EXPECT_EQ(s.timeDirty, c.jumps);
        if (c.jumps)
            EXPECT_EQ(s.pauseTimeMs, int32_t(after));
        EXPECT_EQ(p.videoTimes, (std::vector<uint32_t> { 1000, after, after + 40 }));
    }
}

// Once all media arrived and the queues ran out the pipeline is told to drain, once.
TEST_F(Feeder, TheEndOfTheDataDrainsThePipelineOnce)
{
    FeederState& s = feeder.state();
    s.progressive = true;
    queues.draining = true;
    queues.add(sparkAt(0, 'K'));
    queues.add(mp3At(0));
    feeder.runPass();
    feeder.runPass();
    EXPECT_EQ(pipeline.drains, 1);
    EXPECT_TRUE(s.drainRequested);
}

// The replay mode keeps what the pipeline took; without it the last key frame is kept.
TEST_F(Feeder, TheReplayBufferOrTheKeyFrameKeepsWhatWasTaken)
{
    queues.add(sparkAt(0, 'K'));
    queues.add(sparkAt(40));
    feeder.runPass();
    ASSERT_TRUE(feeder.keyframeSample());
    EXPECT_EQ(feeder.keyframeSample()->timeMs, 0u);
    EXPECT_TRUE(feeder.replayBuffer().empty());

    Queues q;
    Pipeline p;
    DataFeeder replaying(q, &p);
    replaying.state().videoCodec = replaying.state().videoCodecId = 2;
    q.add(sparkAt(0, 'K'));
    q.add(sparkAt(40));
    replaying.runPass();
    EXPECT_FALSE(replaying.keyframeSample());
    EXPECT_EQ(replaying.replayBuffer().video().size(), 2u);
    EXPECT_EQ(replaying.replayBuffer().keyFramePositions(), std::vector<uint32_t>({ 0 }));
}

// A rebuilt decoder restarts from the replay buffer: trimmed to the play head (the sound before
// the last sample at or before it, the first group of pictures once the second key frame is
// reached), the pipeline sought to its first sample, then the AAC configuration at that time,
// the pictures from the key frame and the sound go in front of what was pending, and the next
// pass hands them on before anything queued. Nothing restarts without replay mode or when the
// pictures held are of another codec than the stream's (the buffer is then emptied).
TEST_F(Feeder, ARebuiltDecoderRestartsFromTheReplayBuffer)
{
    struct Case {
        const char* what;
        uint32_t playHeadMs;
        bool replayMode;
        uint32_t codecAtRestart;
        bool restarted;
        const char* requeued; // the samples pending after the restart, by kind and time
    };
    const Case cases[] = {
        { "inside the first group", 100, true, 2, true, "a100 v0 v40 v80 v120 v160 a100 a150" },
        { "past the second key frame", 130, true, 2, true, "a100 v120 v160 a100 a150" },
        { "the sound's last sample", 150, true, 2, true, "a150 v120 v160 a150" },
        { "without replay mode", 100, false, 2, false, "" },
        { "another codec now", 100, true, 7, false, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Queues q;
        Pipeline p;
        DataFeeder f(q, &p);
        FeederState& s = f.state();
        s.videoCodec = s.videoCodecId = 2;
        s.audioFormatByte = kAac;
        s.audioFormat = kAac & 0xF0;
        s.replayMode = c.replayMode;
        q.add(tagOf(MediaKind::Audio, 0, { uint8_t(kAac), 0, 0x12, 0x10 }));
        for (uint32_t time : { 0u, 50u, 100u, 150u })
            q.add(tagOf(MediaKind::Audio, time, { uint8_t(kAac), 1, 0x21 }));
        for (uint32_t time : { 0u, 40u, 80u, 120u, 160u })
            q.add(sparkAt(time, time % 120 == 0 ? 'K' : 'P'));
        f.runPass();
        ASSERT_EQ(p.taken.size(), 10u);
        s.videoCodec = c.codecAtRestart;
        q.add(sparkAt(200));
        {
            q.lockQueues();
            EXPECT_EQ(f.restartFromReplay(c.playHeadMs), c.restarted);
            q.unlockQueues();
        }
        std::string pending;
        for (const std::shared_ptr<MediaSample>& sample : f.pendingSamples())
            pending += (pending.empty() ? "" : " ") + Pipeline::describe(*sample);
        EXPECT_EQ(pending, c.requeued);
        if (!c.restarted) {
            EXPECT_TRUE(p.seeks.empty());
            EXPECT_TRUE(f.replayBuffer().empty());
            continue;
        }
        ASSERT_EQ(p.seeks.size(), 1u);
        EXPECT_EQ(p.seeks[0], int32_t(f.pendingSamples().front()->timeMs));
        EXPECT_EQ(s.pauseTimeMs, p.seeks[0]);
        EXPECT_TRUE(s.timeDirty);
        // The first sample goes back as the sound decoder's configuration.
        EXPECT_EQ(f.pendingSamples().front()->frameClass, MediaSample::kConfiguration);
        // The next pass hands on the samples held first (sound, then pictures), then what is
        // queued.
        p.taken.clear();
        f.runPass();
        ASSERT_FALSE(p.taken.empty());
        EXPECT_EQ(p.taken.back(), "v200");
        EXPECT_TRUE(f.pendingSamples().empty());
    }
}

// The thread: media queued by another thread while the feeder runs reaches the pipeline in
// order, each kind's whole stream; stop ends it.
TEST_F(Feeder, TheThreadFeedsWhatArrivesUntilStopped)
{
    feeder.start();
    EXPECT_TRUE(feeder.isRunning());
    for (uint32_t t = 0; t < 2000; t += 40) {
        // The picture and the sound of one time arrive together: a pass between the two would
        // find only the picture and start decoding there behind a gap marker of its own.
        queues.lockQueues();
        queues.add(sparkAt(t, t % 1000 == 0 ? 'K' : 'P'));
        queues.add(mp3At(t));
        queues.unlockQueues();
        if (t % 400 == 0)
            feeder.wake();
    }
    bool allTaken = false;
    for (int tries = 0; tries < 2000 && !allTaken; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        allTaken = pipeline.takenSoFar().size() == 100;
    }
    feeder.stop();
    EXPECT_FALSE(feeder.isRunning());
    std::vector<std::string> taken = pipeline.takenSoFar();
    ASSERT_EQ(taken.size(), 100u);
    uint32_t nextAudio = 0;
    uint32_t nextVideo = 0;
    for (const std::string& sample : taken) {
        uint32_t& next = sample[0] == 'a' ? nextAudio : nextVideo;
        EXPECT_EQ(sample.substr(1), std::to_string(next));
        next += 40;
    }
}

} // namespace data_feeder_test
