// Pictures shown at their presentation time: the frame list's due rule and the video output on
// their own, then an ffmpeg-made H.264 file with B-frames (its pictures 40 ms apart, decoded out
// of order, each telling its number by its brightness) played through the engine's data feeder
// and pipeline frame by frame with a fake clock, the picture on show at each step checked against
// the one due by ffprobe's presentation times; and the same file with its sound through a mixer,
// the clock following the sound heard. Seeks, seeks and steps inside a server stream's buffer,
// format switches, a new picture size reported once on show, and a decoder taking over
// restarting from the replay buffer.

#include "FeederTestSupport.h"
#include "Mp4TestSupport.h"

#include "foundation/tests/TestSupport.h"
#include "media/sound/tests/MixerTestSupport.h"
#include "media/streams/DecodedFrameList.h"
#include "media/streams/DecodePath.h"
#include "media/streams/NetStreamEngine.h"
#include "media/streams/NetStreamSound.h"
#include "media/streams/StreamVideoOutput.h"
#include "media/streams/VideoDecoderFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>

namespace frame_presentation_test {

using namespace mp4test;
using glimt::video::VideoCodecHandle;
using media::DecodedFrameList;
using netconn::MediaTag;

// A 2 x 2 picture whose luma holds the value.
struct TinyPicture {
    explicit TinyPicture(uint8_t value)
        : handle(2, 2)
    {
        std::fill(std::begin(luma), std::end(luma), value);
        handle.planes = { luma, &chroma, &chroma, nullptr };
        handle.lumaStride = 2;
        handle.chromaStride = 1;
    }
    VideoCodecHandle handle;
    uint8_t luma[4] {};
    uint8_t chroma { 128 };
};

// Which picture each take hands out (its luma value, or '-' for none): the due rule, stale
// pictures dropped, pictures inserted out of order, a full list, a reset.
TEST(DecodedFrameList, HandsOutThePictureDueAtEachTime)
{
    struct Step {
        const char* what;
        int64_t time;
        bool force;
        int expected;
    };
    DecodedFrameList list(4);
    // Inserted in decoding order: 0, 120, 40, 80 (B-frames after the picture they precede).
    for (int64_t time : { 0, 120, 40, 80 }) {
        TinyPicture picture { uint8_t(time) };
        list.insert(picture.handle, time);
    }
    const Step steps[] = {
        { "the first is due at its time", 0, false, 0 },
        { "not before half-way to the next", 19, false, -1 },
        { "half-way", 20, false, 40 },
        { "80 is due at 60", 59, false, -1 },
        // 80 and 120 are both due by 125: 80 is dropped as stale.
        { "a later one due too", 125, false, 120 },
        { "nothing left", 1000, false, -1 },
    };
    for (const Step& s : steps) {
        const media::DecodedFrame* frame = list.take(s.time, s.force);
        EXPECT_EQ(frame ? int(frame->picture->planes.y[0]) : -1, s.expected) << s.what;
    }
    EXPECT_EQ(list.droppedFrames(), 1u);

    // A frame at 1000 after one handed out at 960 is due at 980; kEarliest takes the earliest
    // whatever the time; force takes the earliest.
    list.reset();
    for (int64_t time : { 960, 1000, 1040 }) {
        TinyPicture picture { uint8_t(time / 8) };
        list.insert(picture.handle, time);
    }
    EXPECT_EQ(list.take(0, false), nullptr);
    ASSERT_NE(list.take(DecodedFrameList::kEarliest, false), nullptr);
    EXPECT_EQ(list.take(979, false), nullptr);
    const media::DecodedFrame* frame = list.take(980, false);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->timeMs, 1000);
    frame = list.take(0, true);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->timeMs, 1040);
    EXPECT_EQ(frame->picture->planes.y[3], 130);

    // A full list refuses a new picture and keeps those it holds; once one is taken the
    // refused picture goes in, and every picture is handed out in its turn.
    list.reset();
    uint32_t droppedBefore = list.droppedFrames();
    for (int64_t time = 0; time < 4 * 40; time += 40) {
        TinyPicture picture { uint8_t(time) };
        EXPECT_TRUE(list.insert(picture.handle, time)) << time;
    }
    EXPECT_FALSE(list.hasRoom());
    TinyPicture refused { 160 };
    EXPECT_FALSE(list.insert(refused.handle, 160));
    EXPECT_EQ(list.waiting(), 4u);
    frame = list.take(DecodedFrameList::kEarliest, false);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->timeMs, 0);
    EXPECT_TRUE(list.hasRoom());
    EXPECT_TRUE(list.insert(refused.handle, 160));
    for (int64_t time = 40; time <= 160; time += 40) {
        frame = list.take(time, false);
        ASSERT_NE(frame, nullptr) << time;
        EXPECT_EQ(frame->timeMs, time);
        EXPECT_EQ(frame->picture->planes.y[0], uint8_t(time));
    }
    EXPECT_EQ(list.droppedFrames(), droppedBefore);
}

// The records come from the pool given and go back to it: a steady run of pictures, some
// passed over as stale, makes no frame object after the first few; every record is in one place
// at a time (waiting, on show or pooled), so none is given back twice or lost; and a record
// given back is not handed out again with its old picture: each take shows the picture just
// inserted, a take with nothing new due shows nothing, and a reset hands out none of the
// pictures it dropped.
TEST(DecodedFrameList, RecordsComeFromThePoolAndGoBackToIt)
{
    media::DecodedFramePool pool;
    DecodedFrameList list(4);
    list.setPool(&pool);
    auto accounted = [&] { return pool.pooled() + list.waiting() + 1 == pool.frameObjectsMade(); };
    uint64_t madeAfterStart = 0;
    int64_t time = 0;
    for (int round = 0; round < 60; ++round) {
        // Two pictures a round, the first passed over as the second is due too.
        for (int k = 0; k < 2; ++k, time += 40) {
            TinyPicture picture { uint8_t(time / 40) };
            ASSERT_TRUE(list.insert(picture.handle, time));
        }
        const media::DecodedFrame* frame = list.take(time - 40, false);
        ASSERT_NE(frame, nullptr) << round;
        EXPECT_EQ(frame->picture->planes.y[0], uint8_t((time - 40) / 40)) << round;
        EXPECT_EQ(list.take(time - 40, false), nullptr) << round;
        EXPECT_TRUE(accounted()) << round;
        if (round == 2)
            madeAfterStart = pool.frameObjectsMade();
    }
    EXPECT_GT(madeAfterStart, 0u);
    EXPECT_EQ(pool.frameObjectsMade(), madeAfterStart);
    EXPECT_EQ(list.droppedFrames(), 60u);

    for (int k = 0; k < 2; ++k, time += 40) {
        TinyPicture picture { 200 };
        ASSERT_TRUE(list.insert(picture.handle, time));
    }
    list.reset();
    EXPECT_EQ(list.take(DecodedFrameList::kEarliest, false), nullptr);
    EXPECT_TRUE(accounted());
    TinyPicture next { 7 };
    ASSERT_TRUE(list.insert(next.handle, time));
    const media::DecodedFrame* frame = list.take(time, false);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->picture->planes.y[0], 7);
    EXPECT_EQ(pool.frameObjectsMade(), madeAfterStart);

    // A drained pool keeps nothing: the next pictures get new frame objects.
    pool.drain();
    EXPECT_EQ(pool.pooled(), 0u);
    TinyPicture after { 9 };
    ASSERT_TRUE(list.insert(after.handle, time + 40));
    EXPECT_EQ(pool.frameObjectsMade(), madeAfterStart + 1);
}

// A consumer that keeps the luma of each picture shown.
struct LumaRecorder final : media::DecodedFrameConsumer {
    void pictureShown(const VideoCodecHandle& picture) override
    {
        latest.clear();
        for (int32_t y = 0; y < picture.height; ++y)
            latest.insert(latest.end(), picture.planes.y + y * picture.lumaStride,
                picture.planes.y + y * picture.lumaStride + picture.width);
        ++shown;
    }
    std::vector<uint8_t> latest;
    int shown { 0 };
};

// A host whose stream decodes through the engine's data feeder and software pipeline, its sound
// on a mixer of the test.
struct PipelineHost final : LocalFileHost {
    std::unique_ptr<media::NetStreamSound> makeSound() override
    {
        if (!withSound)
            return nullptr;
        ++soundsMade;
        return std::make_unique<media::NetStreamSound>(mixer, &player, 12);
    }
    // Without sound the stream's clock is the connection's.
    bool withSound { true };
    glimt::sound::testing::SinkMixer mixer;
    glimt::sound::testing::TestPlayer player;
    int soundsMade { 0 };
};

// The stream's clock follows its sound (the feeder has not switched it to its video alone).
bool followsSound(media::NetStreamEngine& engine)
{
    std::lock_guard<foundation::PlatformCriticalSection> guard(engine.decodeLock());
    return engine.dataFeeder().state().audioFormat != media::FeederState::kNoFormat;
}

class FramePresentation : public foundation::HeapFixture {
protected:
    void SetUp() override
    {
        // A fixture whose stream is made with it has made the heap first.
        if (!grumel::GCHeap::instance())
            createHeap();
        // ffprobe's presentation times of the video, in ms, in the order shown, with the edit
        // list applied: the encoder's two-picture delay for B-frames taken out, the first at 0.
        for (const Packet& p : packets("avc_numbered")) {
            if (p.stream == 0)
                presentationMs.push_back(p.shownPts * 1000 / 12800);
        }
        std::sort(presentationMs.begin(), presentationMs.end());
    }

    // The picture due at a time: the last one half-way to which the time has come (the first
    // until then).
    size_t dueIndex(int64_t timeMs) const
    {
        size_t index = 0;
        for (size_t k = 1; k < presentationMs.size(); ++k) {
            if (timeMs >= (presentationMs[k - 1] + presentationMs[k]) / 2)
                index = k;
        }
        return index;
    }

    // The number a picture of the fixture tells: its luma is 20 + 5 N plus a pattern of mean 3.5.
    static long pictureNumber(const std::vector<uint8_t>& luma)
    {
        double sum = 0;
        for (uint8_t value : luma)
            sum += value;
        return std::lround((sum / double(luma.size()) - 23.5) / 5);
    }

    void checkShown(const LumaRecorder& recorder, int64_t playHeadMs, int step)
    {
        ASSERT_EQ(recorder.latest.size(), kLumaBytes) << "step " << step;
        EXPECT_EQ(pictureNumber(recorder.latest), long(dueIndex(playHeadMs))) << "step " << step << " at " << playHeadMs << " ms";
    }

    static constexpr size_t kLumaBytes = 64 * 48;
    std::vector<int64_t> presentationMs;
};

// With a fake clock in steps of 10 ms, each step shows the picture whose presentation time is
// nearest the play head; B-frames come out of the decoder late, after the picture that follows
// them in decoding order, and still show in their turn. Shown as decoded, the picture on show
// would run up to two pictures ahead of or behind the one due.
TEST_F(FramePresentation, PicturesShowAtTheirPresentationTime)
{
    ASSERT_EQ(presentationMs.size(), 38u);
    ASSERT_EQ(presentationMs[1] - presentationMs[0], 40);
    PipelineHost host;
    host.withSound = false;
    auto recorder = std::make_shared<LumaRecorder>();
    media::DecodedFrameConsumers consumers;
    consumers.add(recorder);
    media::NetStreamEngine engine(host);
    media::StreamVideoOutput& video = engine.pipeline()->video();
    ASSERT_TRUE(engine.play(fixture("avc_numbered.mp4")));
    int checked = 0;
    // The last picture shows after the end of the data is reported: its presentation time lies
    // past the last message's time.
    int stepsAfterStop = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int step = 0; stepsAfterStop < 30; ++step) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        if (host.stopped())
            ++stepsAfterStop;
        // The clock waits for a reader and a feeder the machine keeps from running.
        bool fed = engine.isBuffering() || engine.dataEnded() || engine.bufferLength() > 400;
        if (fed && engine.videoHandedOn())
            host.clock += 10;
        engine.frameStep();
        // The feeder hands on what the step made due, and the video thread decodes it, before
        // the step presents.
        ASSERT_TRUE(feedertest::awaitFeederPass(engine.dataFeeder()));
        ASSERT_TRUE(video.waitUntilDecoded(10000));
        engine.presentPicture(consumers);
        if (recorder->shown) {
            checkShown(*recorder, engine.presentationTimeMs(), step);
            ++checked;
        }
        if (HasFailure())
            return;
        std::this_thread::yield();
    }
    // Every picture shown once, in order.
    EXPECT_EQ(recorder->shown, 38);
    EXPECT_EQ(video.droppedPictures(), 0u);
    EXPECT_GT(checked, 100);
    // Everything handed on was decoded: nothing counts as the stream's memory any more.
    ASSERT_TRUE(video.waitUntilDecoded(10000));
    EXPECT_EQ(video.waitingBytes(), 0u);
    engine.close();
}

// Decoding that falls behind the play head catches up at a key frame: once a picture shows and
// the play head has moved on to 1000 ms, the messages handed on at once (pictures 4 to 30, key
// frames every 12) are cut back to the key frame at 960 ms (picture 24), so the pictures before
// it are passed over undecoded, counted as dropped, and the picture due shows.
TEST_F(FramePresentation, LateVideoIsCutBackToTheKeyFrameBeforeThePlayHead)
{
    std::vector<std::unique_ptr<MediaTag>> messages = messagesOf("avc_numbered.mp4", netconn::MediaKind::Video);
    ASSERT_GE(messages.size(), 33u);
    ASSERT_EQ(messages[0]->payloadU8(1), media::kAvcSequenceHeader);
    ASSERT_EQ(messages[25]->payloadU8(0) >> 4, media::kKeyFrameType);
    media::StreamVideoOutput video;
    media::DecodedFrameConsumers consumers;
    auto recorder = std::make_shared<LumaRecorder>();
    consumers.add(recorder);
    // The first picture comes out once the decoder has the pictures it reorders.
    for (size_t i = 0; i <= 4; ++i)
        video.decode(std::move(messages[i]));
    ASSERT_TRUE(video.waitUntilDecoded(10000));
    ASSERT_TRUE(video.present(0, consumers));
    EXPECT_EQ(pictureNumber(recorder->latest), 0);
    // The play head moves on (showing what is left of the pictures decoded).
    video.present(1000, consumers);
    std::vector<std::unique_ptr<MediaTag>> late;
    for (size_t i = 5; i <= 31; ++i)
        late.push_back(std::move(messages[i]));
    video.decode(std::move(late));
    ASSERT_TRUE(video.waitUntilDecoded(10000));
    ASSERT_TRUE(video.present(1000, consumers));
    EXPECT_EQ(pictureNumber(recorder->latest), long(dueIndex(1000)));
    // The 20 messages before the key frame (messages 5 to 24) are passed over, counted with the
    // pictures the frame list passed over; decoded, they would be 20 pictures more than the 12
    // of the messages decoded.
    EXPECT_LE(video.picturesDecoded(), 12u);
    EXPECT_GE(video.droppedPictures(), 20u);
}

// Video handed on far ahead of the play head (the whole file at once) fills the frame list and
// the video thread then holds back: no picture is lost for room. Presented in turn afterwards,
// every picture of the file shows, in order, and none counts as dropped.
TEST_F(FramePresentation, AVideoThreadAheadOfThePlayHeadWaitsForRoom)
{
    std::vector<std::unique_ptr<MediaTag>> messages = messagesOf("avc_numbered.mp4", netconn::MediaKind::Video);
    media::StreamVideoOutput video;
    media::DecodedFrameConsumers consumers;
    auto recorder = std::make_shared<LumaRecorder>();
    consumers.add(recorder);
    video.decode(std::move(messages));
    ASSERT_TRUE(video.waitUntilDecoded(10000));
    // The list's records and the picture the decoder holds for the next free one.
    EXPECT_LE(video.picturesDecoded(), media::StreamVideoOutput::kFrameRecords + 1);
    EXPECT_GT(video.waitingBytes(), 0u);
    std::vector<long> shown;
    for (size_t index = 0; index < presentationMs.size(); ++index) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!video.present(presentationMs[index], consumers) && std::chrono::steady_clock::now() < deadline)
            video.waitUntilDecoded(10);
        shown.push_back(recorder->shown ? pictureNumber(recorder->latest) : -1);
    }
    std::vector<long> expected(presentationMs.size());
    for (size_t index = 0; index < expected.size(); ++index)
        expected[index] = long(index);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(video.droppedPictures(), 0u);
    EXPECT_EQ(video.picturesDecoded(), presentationMs.size());
}

// The sound drives the clock: the connection clock crawls (2 ms a step) while the mixer plays a
// buffer of 1024 frames (23 ms) a step, and the play head, and with it the picture shown, follows
// the sound heard.
TEST_F(FramePresentation, TheClockFollowsTheSoundHeard)
{
    PipelineHost host;
    auto recorder = std::make_shared<LumaRecorder>();
    media::DecodedFrameConsumers consumers;
    consumers.add(recorder);
    media::NetStreamEngine engine(host);
    media::StreamVideoOutput& video = engine.pipeline()->video();
    ASSERT_TRUE(engine.play(fixture("avc_numbered.mp4")));
    int followed = 0;
    int64_t lastHeard = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int step = 0; !host.stopped(); ++step) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        // The clock waits for a feeder the machine keeps from running.
        if (engine.videoHandedOn())
            host.clock += engine.isBuffering() || engine.bufferLength() > 400 ? 10 : 2;
        if (media::NetStreamSound* sound = engine.soundOutput())
            ASSERT_TRUE(sound->waitUntilDecoded(10000));
        engine.frameStep();
        ASSERT_TRUE(feedertest::awaitFeederPass(engine.dataFeeder()));
        ASSERT_TRUE(video.waitUntilDecoded(10000));
        engine.presentPicture(consumers);
        media::NetStreamSound* sound = engine.soundOutput();
        int64_t heard = 0;
        // Once the feeder has switched the stream to its video alone (its sound ended within
        // 100 ms of the play head), the clock runs on its own while the tail is still heard.
        if (sound && sound->playingTimeMs(heard) && followsSound(engine)) {
            EXPECT_GE(heard, lastHeard);
            lastHeard = heard;
            // The play head is the sound heard, never behind it by more than a step.
            EXPECT_NEAR(double(engine.presentationTimeMs()), double(heard), 24.0) << "step " << step;
            if (recorder->shown && heard < presentationMs.back()) {
                checkShown(*recorder, engine.presentationTimeMs(), step);
                ++followed;
            }
        }
        if (HasFailure())
            return;
        if (sound && sound->started())
            host.mixer.pump(1);
        std::this_thread::yield();
    }
    // The sound played through most of the pictures.
    EXPECT_GT(followed, 40);
    EXPECT_GT(lastHeard, 1200);
    engine.close();
}

} // namespace frame_presentation_test

namespace frame_presentation_test {

// A seek while the video thread decodes: what was decoded for the old position never shows;
// once the pictures of the new position come, each step shows the one due again.
TEST_F(FramePresentation, ASeekDropsThePicturesOfTheOldPosition)
{
    PipelineHost host;
    host.withSound = false;
    auto recorder = std::make_shared<LumaRecorder>();
    media::DecodedFrameConsumers consumers;
    consumers.add(recorder);
    media::NetStreamEngine engine(host);
    media::StreamVideoOutput& video = engine.pipeline()->video();
    ASSERT_TRUE(engine.play(fixture("avc_numbered.mp4")));
    bool sought = false;
    int shownAtSeek = 0;
    int checked = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int step = 0; !host.stopped(); ++step) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        bool fed = engine.isBuffering() || engine.dataEnded() || engine.bufferLength() > 400;
        if (fed && engine.videoHandedOn())
            host.clock += 10;
        if (!sought && engine.presentationTimeMs() >= 900) {
            // Decoding of what was handed on may still run on the video thread.
            engine.seek(200);
            sought = true;
            shownAtSeek = recorder->shown;
        }
        engine.frameStep();
        if (sought && step % 2) {
            // The feeder hands on from where it restarted, and the video thread decodes it,
            // before the step presents. While the buffer fills again the feeder cannot choose
            // its restart point: only the next steps move the reader's messages in.
            while (engine.isPlaying() && !(engine.isBuffering() && !engine.dataEnded()) && !engine.videoHandedOn()) {
                ASSERT_LT(std::chrono::steady_clock::now(), deadline);
                engine.dataFeeder().wake();
                std::this_thread::yield();
            }
            ASSERT_TRUE(feedertest::awaitFeederPass(engine.dataFeeder()));
            ASSERT_TRUE(video.waitUntilDecoded(10000));
        }
        engine.presentPicture(consumers);
        // The first picture of the new position shows at once (the key frame the seek landed
        // on); from the next on, the one due.
        if (sought && recorder->shown > shownAtSeek) {
            long number = pictureNumber(recorder->latest);
            EXPECT_LE(presentationMs[size_t(number)], engine.presentationTimeMs() + 40) << "step " << step;
            if (recorder->shown > shownAtSeek + 1 && video.waitUntilDecoded(0)) {
                EXPECT_LE(std::abs(number - long(dueIndex(engine.presentationTimeMs()))), 1) << "step " << step;
                ++checked;
            }
        }
        if (HasFailure())
            return;
        std::this_thread::yield();
    }
    EXPECT_TRUE(sought);
    EXPECT_GT(checked, 20) << "shown " << recorder->shown << " at the seek " << shownAtSeek;
    // The messages the seek dropped no longer count as waiting.
    ASSERT_TRUE(video.waitUntilDecoded(10000));
    EXPECT_EQ(video.waitingBytes(), 0u);
    engine.close();
}

// Without a heap the video thread is refused entry and ends at once: the messages handed on are
// not kept waiting for a decoder that never runs, and the failure is reported, so the stream
// fails its play instead of showing nothing.
TEST(StreamVideoOutputWithoutHeap, AVideoThreadRefusedEntryReportsAFailure)
{
    media::StreamVideoOutput video;
    bool failed = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!failed && std::chrono::steady_clock::now() < deadline) {
        auto message = std::make_unique<MediaTag>(4);
        const uint8_t spark[] = { 0x12, 0, 0, 0 };
        message->append(spark, 4);
        message->setType(netconn::MessageType::Video);
        video.decode(std::move(message));
        failed = video.takeFailure();
        if (!failed)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(video.waitingBytes(), 0u);
    EXPECT_EQ(video.picturesDecoded(), 0u);
}

// The engine's feeder hands the file to the pipeline on its own thread while the test plays the
// main thread: each step presents until the picture due at the play head shows (bounded: the
// feeder and the video thread run on their own), which is then the one due by ffprobe's times.
class PipelinePlay : public FramePresentation {
protected:
    void SetUp() override
    {
        FramePresentation::SetUp();
        consumers.add(recorder);
    }
    void TearDown() override
    {
        engine.close();
        FramePresentation::TearDown();
    }

    // The number of the picture on show once the one due at the play head (or a later one)
    // shows; -1 when none does within the bound. While the buffer fills nothing is waited for.
    // Only a picture shown after the first `since` counts: one shown before a seek is of the
    // old position, and the play head must not run on while the new position's first picture
    // is still being decoded. After a restart from the key frame before the play head (a seek,
    // new decoders) the pictures up to the one due may come only with the next steps, which run
    // the clock the restart follows: once a picture has shown, the wait also ends when nothing
    // more shows although the video thread had decoded all it was handed, the feeder then ran
    // a whole pass, and the video thread decoded all that pass handed on.
    long presentDue(int since = 0)
    {
        if (engine.isBuffering() && !engine.dataEnded()) {
            engine.presentPicture(consumers);
            return recorder->shown ? pictureNumber(recorder->latest) : -1;
        }
        long due = long(dueIndex(engine.presentationTimeMs()));
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        media::DataFeeder& feeder = engine.dataFeeder();
        std::optional<uint64_t> passesWhenSettled;
        bool settledAfterAPass = false;
        for (;;) {
            bool presented = engine.presentPicture(consumers);
            // A clock that went back (a seek restarting before its target) leaves a later
            // picture on show until it is due again.
            if (recorder->shown > since && pictureNumber(recorder->latest) >= due)
                return pictureNumber(recorder->latest);
            if (std::chrono::steady_clock::now() > deadline)
                return recorder->shown ? pictureNumber(recorder->latest) : -1;
            if (presented)
                passesWhenSettled.reset();
            else if (settledAfterAPass && recorder->shown > since)
                return pictureNumber(recorder->latest);
            uint64_t passes = feeder.passesRun();
            feeder.wake();
            bool settled = engine.pipeline()->video().waitUntilDecoded(2);
            settledAfterAPass = settled && passesWhenSettled && passes >= *passesWhenSettled + 2;
            if (!settled)
                passesWhenSettled.reset();
            else if (!passesWhenSettled)
                passesWhenSettled = feeder.passesRun();
        }
    }
    // Whether the feeder has handed on the pictures due soon and the video thread has decoded
    // what it was handed (waited for up to 20 ms). A step moves the clock and the sound heard on
    // only then: a video thread a loaded machine starves shows every picture late, rather than
    // the play head passing over pictures as overdue.
    bool videoCaughtUp() { return engine.videoHandedOn() && engine.pipeline()->video().waitUntilDecoded(20); }
    // Steps the play (its clock, the sound heard, the picture due) until done, or a failure, or
    // the deadline: bounded by time, as the reader, the feeder and the decoders run on their own
    // threads.
    void stepPlayUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline)
    {
        while (!done() && !HasFailure() && std::chrono::steady_clock::now() < deadline) {
            bool caughtUp = videoCaughtUp();
            if (caughtUp)
                host.clock += engine.isBuffering() || engine.bufferLength() > 400 ? 10 : 2;
            if (media::NetStreamSound* sound = engine.soundOutput())
                ASSERT_TRUE(sound->waitUntilDecoded(10000));
            engine.frameStep();
            presentDue();
            if (caughtUp)
                hear();
            engine.dataFeeder().wake();
        }
    }
    bool followsSound() { return frame_presentation_test::followsSound(engine); }
    // The mixer plays a buffer (23 ms) once the stream's sound has started.
    void hear()
    {
        media::NetStreamSound* sound = engine.soundOutput();
        if (sound && sound->started())
            host.mixer.pump(1);
    }

    // Before the stream: its video thread starts with it, and a thread the heap does not exist
    // for yet is refused entry (the stream's video then fails).
    bool m_heapMade { (createHeap(), true) };
    PipelineHost host;
    media::NetStreamEngine engine { host };
    media::DecodedFrameConsumers consumers;
    std::shared_ptr<LumaRecorder> recorder { std::make_shared<LumaRecorder>() };
};

// The connection clock crawls (2 ms a step) while the mixer plays 23 ms a step: the play head
// follows the sound heard, and the picture shown at each step is the one due there; every
// picture of the file shows, in order, and the sound is heard to its end.
TEST_F(PipelinePlay, TheFeederHandsTheFileToThePipelineAndThePicturesFollowTheSound)
{
    ASSERT_TRUE(engine.play(fixture("avc_numbered.mp4")));
    std::vector<long> shown;
    int followed = 0;
    int64_t lastHeard = -1;
    for (int step = 0; step < 3000 && !(host.stopped() && engine.presentationTimeMs() >= presentationMs.back()); ++step) {
        host.clock += engine.isBuffering() || engine.bufferLength() > 400 ? 10 : 2;
        // The audio thread decodes what the sound output was given before the step hears it.
        if (media::NetStreamSound* sound = engine.soundOutput())
            ASSERT_TRUE(sound->waitUntilDecoded(10000));
        engine.frameStep();
        long number = presentDue();
        if (number >= 0 && (shown.empty() || shown.back() != number))
            shown.push_back(number);
        int64_t heard = 0;
        media::NetStreamSound* sound = engine.soundOutput();
        if (sound && sound->playingTimeMs(heard)) {
            EXPECT_GE(heard, lastHeard);
            lastHeard = heard;
            // Within 100 ms of its last sound the stream goes on with its video alone (the last
            // picture's message comes after the last sound's): its clock no longer follows the
            // sound.
            if (followsSound())
                EXPECT_NEAR(double(engine.presentationTimeMs()), double(heard), 24.0) << "step " << step;
            if (recorder->shown && heard < presentationMs.back()) {
                checkShown(*recorder, engine.presentationTimeMs(), step);
                ++followed;
            }
        }
        if (HasFailure())
            return;
        hear();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<long> expected(presentationMs.size());
    for (size_t index = 0; index < expected.size(); ++index)
        expected[index] = long(index);
    EXPECT_EQ(shown, expected);
    EXPECT_GT(followed, 40);
    EXPECT_GT(lastHeard, 1200);
    EXPECT_EQ(host.soundsMade, 1);
}

// The player's display changes while the file plays (at picture 18): the decoders are rebuilt (a
// new sound output, the pictures since the key frame before the play head decoded again) and the
// play goes on from what the replay buffer holds, the play head back at its start: no picture is
// lost and none shows out of turn after the restart.
TEST_F(PipelinePlay, ADisplayChangeRebuildsTheDecodersFromTheKeyFrameBeforeThePlayHead)
{
    ASSERT_TRUE(engine.play(fixture("avc_numbered.mp4")));
    std::vector<long> shown;
    long shownAtChange = -1;
    for (int step = 0; step < 3000 && !(host.stopped() && engine.presentationTimeMs() >= presentationMs.back()); ++step) {
        host.clock += engine.isBuffering() || engine.bufferLength() > 400 ? 10 : 2;
        if (media::NetStreamSound* sound = engine.soundOutput())
            ASSERT_TRUE(sound->waitUntilDecoded(10000));
        engine.frameStep();
        long number = presentDue();
        if (number >= 0 && (shown.empty() || shown.back() != number))
            shown.push_back(number);
        if (shownAtChange < 0 && number >= 18) {
            shownAtChange = number;
            // The next step waits for a picture of the new decoders.
            recorder->shown = 0;
            engine.resetFrameSink();
            // The sound output of the old decoders is gone; a new one comes with the sound.
            EXPECT_EQ(engine.soundOutput(), nullptr);
        }
        if (HasFailure())
            return;
        hear();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(shownAtChange, 18);
    EXPECT_TRUE(host.stopped());
    EXPECT_EQ(host.soundsMade, 2);
    // Before the change every picture in turn; after it the play goes on from no earlier than
    // the key frame (pictures 0, 12, 24, 36 are key frames) and reaches the last picture in turn.
    auto change = std::find(shown.begin(), shown.end(), shownAtChange);
    ASSERT_NE(change, shown.end());
    std::vector<long> before(shown.begin(), change + 1);
    std::vector<long> after(change + 1, shown.end());
    std::vector<long> expectedBefore(size_t(shownAtChange) + 1);
    for (size_t index = 0; index < expectedBefore.size(); ++index)
        expectedBefore[index] = long(index);
    EXPECT_EQ(before, expectedBefore);
    ASSERT_FALSE(after.empty());
    long keyFrame = shownAtChange / 12 * 12;
    EXPECT_GE(after.front(), keyFrame);
    EXPECT_LE(after.front(), shownAtChange + 1);
    std::vector<long> expectedAfter;
    for (long number = after.front(); number < long(presentationMs.size()); ++number)
        expectedAfter.push_back(number);
    EXPECT_EQ(after, expectedAfter);
    EXPECT_GT(engine.pipeline()->video().picturesDecoded(), uint32_t(presentationMs.size()));
}

// The decode path follows the display: a playing stream whose display moves onto the stage video
// plane or off it rebuilds its decoders (the sound output of the old ones goes); a Video drawn in
// software attached or detached, or the same display again, keeps them. The play goes on to its
// end.
TEST_F(PipelinePlay, ADisplayMovingOntoOrOffTheStageVideoPlaneRebuildsTheDecoders)
{
    struct Case {
        bool attached;
        uint32_t flags;
        bool rebuilds;
    };
    constexpr uint32_t kStage = media::DecodePathRequest::kStageVideoFlag;
    const Case cases[] = {
        { true, 0, false },
        { true, kStage, true },
        { true, kStage, false },
        { false, 0, true },
        { true, 0, false },
    };
    ASSERT_TRUE(engine.play(fixture("avc_numbered.mp4")));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto stepUntil = [&](const std::function<bool()>& done) { stepPlayUntil(done, deadline); };
    int rebuilds = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attached ? "attached" : "detached") + (c.flags ? " on stage video" : ""));
        stepUntil([&] { return engine.soundOutput() != nullptr; });
        ASSERT_NE(engine.soundOutput(), nullptr);
        ASSERT_TRUE(engine.isPlaying());
        engine.setDisplay(c.attached, c.flags);
        EXPECT_EQ(engine.soundOutput() == nullptr, c.rebuilds);
        rebuilds += c.rebuilds;
    }
    stepUntil([&] { return host.stopped(); });
    EXPECT_TRUE(host.stopped());
    EXPECT_EQ(host.soundsMade, 1 + rebuilds);
}

// A steady play takes its frame records from the frame sink's pool: once the first pictures
// are out, the whole file shows in turn without a new frame object.
TEST_F(PipelinePlay, ASteadyPlayReusesTheFrameSinksRecords)
{
    media::DecodedFramePool& pool = engine.frameSink().framePool();
    ASSERT_TRUE(engine.play(fixture("avc_numbered.mp4")));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    stepPlayUntil([&] { return recorder->shown && pictureNumber(recorder->latest) >= 12; }, deadline);
    ASSERT_GE(pictureNumber(recorder->latest), 12);
    uint64_t made = pool.frameObjectsMade();
    EXPECT_GT(made, 0u);
    EXPECT_LE(made, media::StreamVideoOutput::kFrameRecords + 1);
    stepPlayUntil([&] { return host.stopped() && engine.presentationTimeMs() >= presentationMs.back(); }, deadline);
    ASSERT_TRUE(host.stopped());
    EXPECT_EQ(pictureNumber(recorder->latest), long(presentationMs.size()) - 1);
    EXPECT_EQ(pool.frameObjectsMade(), made);
}

// What a view offers the frame sink: nothing, as on this platform, but the video frame source
// a test gives it; only its identity counts.
struct PlainView final : media::HardwareSurfaceProvider {
    std::shared_ptr<media::GpuFrameSource> videoFrameSource() override { return frameSource; }
    std::shared_ptr<media::GpuFrameSource> frameSource;
    uint32_t surfaceKind() const override { return media::kNoSurfaceKind; }
    std::unique_ptr<media::HardwareSurface> surfaceOfKind(uint32_t) override { return nullptr; }
    media::VideoRenderContext renderContext() const override { return {}; }
    media::GpuVideoRenderer* gpuRenderer() override { return nullptr; }
    std::unique_ptr<media::HardwareSurface> createBitmapSurface(int32_t, int32_t, uint32_t, uint32_t) override
    {
        return nullptr;
    }
};

// A display on another view than the frame sink's capability object drops the pooled frames and
// rebuilds the decoders (the sound output of the old ones goes); the same view again, or none
// named, keeps them. The statuses are those of a play without a move, and after each rebuild the
// pictures go on in turn from no earlier than the key frame before the play head to the last.
TEST_F(PipelinePlay, ADisplayOnAnotherViewDropsThePooledFramesAndRebuildsTheDecoders)
{
    auto mainView = std::make_shared<PlainView>();
    auto otherView = std::make_shared<PlainView>();
    engine.frameSink().setCapabilityObject(mainView);
    struct Case {
        const char* what;
        std::shared_ptr<media::HardwareSurfaceProvider> view;
        bool rebuilds;
    };
    const Case cases[] = {
        { "the same view", mainView, false },
        { "another view", otherView, true },
        { "that view again", otherView, false },
        { "no view named", nullptr, false },
        { "back on the main view", mainView, true },
    };
    ASSERT_TRUE(engine.play(fixture("avc_numbered.mp4")));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<long> shown;
    auto stepUntil = [&](const std::function<bool()>& done) {
        stepPlayUntil(
            [&] {
                if (recorder->shown && (shown.empty() || shown.back() != pictureNumber(recorder->latest)))
                    shown.push_back(pictureNumber(recorder->latest));
                return done();
            },
            deadline);
    };
    int rebuilds = 0;
    long picture = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stepUntil([&] { return engine.soundOutput() != nullptr && !shown.empty() && shown.back() >= picture; });
        ASSERT_NE(engine.soundOutput(), nullptr);
        ASSERT_TRUE(engine.isPlaying());
        long before = shown.back();
        engine.setDisplay(true, 0, nullptr, c.view);
        EXPECT_EQ(engine.soundOutput() == nullptr, c.rebuilds);
        EXPECT_EQ(engine.frameSink().capabilityObject(), c.rebuilds || c.view ? c.view : otherView);
        if (c.rebuilds) {
            ++rebuilds;
            // The pool was emptied: the new decoders' first picture takes a new frame object. It
            // is of the new decoders, from the key frame (every twelfth) on.
            uint64_t made = engine.frameSink().framePool().frameObjectsMade();
            size_t at = shown.size();
            stepUntil([&] { return shown.size() > at; });
            ASSERT_GT(shown.size(), at);
            EXPECT_GT(engine.frameSink().framePool().frameObjectsMade(), made);
            EXPECT_GE(shown[at], before / 12 * 12);
            EXPECT_LE(shown[at], before + 1);
        }
        picture = shown.back() + 4;
    }
    stepUntil([&] { return host.stopped() && engine.presentationTimeMs() >= presentationMs.back(); });
    EXPECT_TRUE(host.stopped());
    EXPECT_EQ(host.soundsMade, 1 + rebuilds);
    EXPECT_EQ(shown.back(), long(presentationMs.size()) - 1);
    // Between the rebuilds every picture in turn.
    for (size_t k = 1; k < shown.size(); ++k) {
        if (shown[k] < shown[k - 1])
            continue;
        EXPECT_EQ(shown[k], shown[k - 1] + 1) << k;
    }
    // One report of the size: the rebuilt decoders' pictures are of the size on show. The size
    // is reported as the first picture is shown, on the decoders' time, so it may come before
    // or after the buffer's first status; the other statuses keep their order.
    std::vector<std::string> others;
    for (const std::string& status : host.statuses) {
        if (status != "NetStream.Video.DimensionChange")
            others.push_back(status);
    }
    EXPECT_EQ(std::count(host.statuses.begin(), host.statuses.end(), "NetStream.Video.DimensionChange"), 1);
    EXPECT_EQ(others,
        (std::vector<std::string> { "NetStream.Play.Start", "NetStream.Buffer.Full", "NetStream.Buffer.Flush",
            "NetStream.Play.Stop" }));
}

// A 3D video texture as the stream sees it: what it is told, in order.
struct TextureRecorder final : media::VideoTextureSink {
    void renderStateChanged(media::VideoRenderState state, uint32_t textureWidth) override
    {
        heard.push_back("state " + std::to_string(int(state)) + " " + std::to_string(textureWidth));
    }
    void frameReady() override { heard.push_back("frame"); }
    void detachSurface() override { heard.push_back("detach"); }
    void setReadable(bool readable) override { readability.push_back(readable); }
    void pictureCleared() override { heard.push_back("clear"); }
    // What was heard since the last call.
    std::vector<std::string> take() { return std::exchange(heard, {}); }
    std::vector<bool> takeReadability() { return std::exchange(readability, {}); }
    std::vector<std::string> heard;
    std::vector<bool> readability;
};

// A GPU frame source that keeps the luma of each picture it takes, as the displays get it.
struct GpuPictures final : media::GpuFrameSource {
    bool takePicture(const VideoCodecHandle& picture) override
    {
        recorder.pictureShown(picture);
        return true;
    }
    LumaRecorder recorder;
};

// A texture of the test that offers its own GPU frame source.
struct TextureWithSource final : media::VideoTextureSink {
    void renderStateChanged(media::VideoRenderState, uint32_t) override { }
    void frameReady() override { }
    void detachSurface() override { }
    void setReadable(bool) override { }
    std::shared_ptr<media::GpuFrameSource> gpuFrameSource() override { return pictures; }
    std::shared_ptr<GpuPictures> pictures { std::make_shared<GpuPictures>() };
};

// The view's video frame source takes each picture shown, the one the displays show; a texture
// in texture mode with a source of its own takes them in its place, and the view's hears of
// none more.
TEST_F(PipelinePlay, TheGpuFrameSourceTakesEachPictureShown)
{
    auto view = std::make_shared<PlainView>();
    auto ofView = std::make_shared<GpuPictures>();
    view->frameSource = ofView;
    engine.frameSink().setCapabilityObject(view);
    auto texture = std::make_shared<TextureWithSource>();
    ASSERT_TRUE(engine.play(fixture("avc_numbered.mp4")));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int mismatches = 0;
    auto stepUntil = [&](GpuPictures& source, long picture) {
        stepPlayUntil(
            [&] {
                // Once the source took a picture, it holds the one on show.
                if (source.recorder.shown && source.recorder.latest != recorder->latest)
                    ++mismatches;
                return recorder->shown && pictureNumber(recorder->latest) >= picture;
            },
            deadline);
    };
    stepUntil(*ofView, 10);
    ASSERT_GE(pictureNumber(recorder->latest), 10);
    EXPECT_EQ(ofView->recorder.shown, recorder->shown);
    EXPECT_EQ(mismatches, 0);

    engine.setDisplay(true, media::DecodePathRequest::kVideoTextureFlag, texture);
    int byView = ofView->recorder.shown;
    int before = recorder->shown;
    stepUntil(*texture->pictures, pictureNumber(recorder->latest) + 10);
    EXPECT_GT(recorder->shown, before);
    EXPECT_EQ(texture->pictures->recorder.shown, recorder->shown - before);
    EXPECT_EQ(ofView->recorder.shown, byView);
    EXPECT_EQ(mismatches, 0);
}

// A texture attached to a playing stream, or detached from it, rebuilds the decoders (the frame
// sink's texture mode changed), as a move onto the stage video plane does; the same texture
// again, or a Video after a Video, keeps them. While attached the texture hears the render state
// once the first picture after the attach shows (with the picture's width), then of
// every picture shown; a change of the display's capabilities lets it go of its surface and
// rebuilds the decoders that drew for it. Detached, it hears nothing more.
TEST_F(PipelinePlay, ATextureAttachedOrDetachedRebuildsTheDecodersAndHearsOfEachPicture)
{
    constexpr uint32_t kStage = media::DecodePathRequest::kStageVideoFlag;
    constexpr uint32_t kTexture = media::DecodePathRequest::kVideoTextureFlag;
    auto texture = std::make_shared<TextureRecorder>();
    auto other = std::make_shared<TextureRecorder>();
    struct Case {
        const char* what;
        uint32_t flags;
        std::shared_ptr<TextureRecorder> texture;
        bool rebuilds;
    };
    const Case cases[] = {
        { "a Video", 0, nullptr, false },
        { "a texture", kTexture, texture, true },
        { "the same texture", kTexture, texture, false },
        { "another texture", kTexture, other, false },
        { "the flag without a texture", kTexture, nullptr, true },
        { "a texture again", kTexture, texture, true },
        { "the stage video plane", kStage, nullptr, true },
        { "a Video again", 0, nullptr, true },
    };
    ASSERT_TRUE(engine.play(fixture("avc_numbered.mp4")));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto stepForPictures = [&](int count) {
        int until = recorder->shown + count;
        stepPlayUntil([&] { return recorder->shown >= until || !engine.isPlaying(); }, deadline);
    };
    auto pictureWidth = [&] { return std::to_string(engine.pipeline()->video().shownPicture()->width); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stepForPictures(2);
        ASSERT_TRUE(engine.isPlaying());
        texture->take();
        other->take();
        engine.setDisplay(true, c.flags, c.texture);
        EXPECT_EQ(engine.soundOutput() == nullptr, c.rebuilds);
        EXPECT_EQ(engine.frameSink().isTextureMode(), c.texture != nullptr);
        int before = recorder->shown;
        stepForPictures(3);
        int shown = recorder->shown - before;
        ASSERT_GT(shown, 0);
        for (const auto& candidate : { texture, other }) {
            std::vector<std::string> heard = candidate->take();
            if (candidate != c.texture) {
                EXPECT_TRUE(heard.empty()) << heard.front();
                continue;
            }
            // Every attach asks for the render state, decoders rebuilt or not: accelerated, as
            // AVC is decoded by the hardware slot of the decoder table.
            std::vector<std::string> expected { "state 2 " + pictureWidth() };
            expected.insert(expected.end(), size_t(shown), "frame");
            EXPECT_EQ(heard, expected);
        }
    }
    // The display's capabilities change while a texture shows the pictures.
    engine.setDisplay(true, kTexture, texture);
    stepForPictures(2);
    texture->take();
    engine.resetFrameSink();
    EXPECT_EQ(engine.soundOutput(), nullptr);
    EXPECT_EQ(texture->take(), std::vector<std::string> { "detach" });
    EXPECT_FALSE(engine.frameSink().producedFrames());
    stepForPictures(1);
    std::vector<std::string> heard = texture->take();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), "state 2 " + pictureWidth());
}

// The texture is readable from the end of the decoders' set-up until they go: a play makes it
// readable, a rebuild clears the flag before the old decoders go and sets it once the new ones
// are set up, a close or a failed play clears it, and a texture that leaves while readable hears
// that it no longer is. The picture a closed stream leaves on show is not readable, nor the one
// on show when new decoders have shown nothing yet.
TEST_F(PipelinePlay, TheTextureIsReadableWhileTheDecodersAreSetUp)
{
    constexpr uint32_t kTexture = media::DecodePathRequest::kVideoTextureFlag;
    auto texture = std::make_shared<TextureRecorder>();
    auto other = std::make_shared<TextureRecorder>();
    using Flags = std::vector<bool>;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto stepForPictures = [&](int count) {
        int until = recorder->shown + count;
        stepPlayUntil([&] { return recorder->shown >= until || !engine.isPlaying(); }, deadline);
    };

    // Attached to an idle stream it hears that it is not readable; the play makes it readable.
    engine.setDisplay(true, kTexture, texture);
    EXPECT_EQ(texture->takeReadability(), Flags { false });
    ASSERT_TRUE(engine.play(fixture("avc_numbered.mp4")));
    EXPECT_EQ(texture->takeReadability(), Flags { true });
    EXPECT_EQ(engine.readablePicture(), nullptr);
    stepForPictures(3);
    ASSERT_TRUE(engine.isPlaying());
    EXPECT_NE(engine.readablePicture(), nullptr);

    // A rebuild: not readable while the decoders go, readable again once set up, and the old
    // decoders' picture on show is not readable until the new ones show one.
    engine.resetFrameSink();
    EXPECT_EQ(texture->takeReadability(), (Flags { false, true }));
    EXPECT_EQ(engine.readablePicture(), nullptr);
    EXPECT_NE(engine.pipeline()->video().shownPicture(), nullptr);
    stepForPictures(1);
    EXPECT_NE(engine.readablePicture(), nullptr);

    // Another texture takes over without a rebuild: the one that leaves hears it is no longer
    // readable, the new one that it is.
    engine.setDisplay(true, kTexture, other);
    EXPECT_EQ(texture->takeReadability(), Flags { false });
    EXPECT_EQ(other->takeReadability(), Flags { true });

    // The close tears the decoders down; with no Video to keep it, the last picture goes too.
    host.onVideo = false;
    engine.close();
    EXPECT_EQ(other->takeReadability(), Flags { false });
    EXPECT_EQ(engine.pipeline()->video().shownPicture(), nullptr);
    EXPECT_FALSE(engine.resetsOnDetach());
    EXPECT_EQ(engine.readablePicture(), nullptr);

    // A play that fails (AVC with software decoders only) ends unreadable.
    engine.setUseHardwareDecoder(false);
    host.statuses.clear();
    ASSERT_TRUE(engine.play(fixture("avc_numbered.mp4")));
    stepPlayUntil([&] { return !engine.isPlaying(); }, deadline);
    EXPECT_NE(std::find(host.statuses.begin(), host.statuses.end(), "NetStream.Play.Failed"), host.statuses.end());
    EXPECT_EQ(other->takeReadability(), (Flags { true, false }));
    EXPECT_FALSE(engine.frameSink().isReadable());
    EXPECT_TRUE(texture->takeReadability().empty());
}

// The texture in texture mode hears that it holds no picture when the stream lets its last
// picture go: at a close with no Video to keep it on show, or, when a Video keeps it, once that
// display leaves the stream; and at the close of a play that fails. A rebuild of the decoders,
// which keeps the picture on show, clears nothing.
TEST_F(PipelinePlay, TheTextureHearsWhenTheLastPictureGoes)
{
    constexpr uint32_t kTexture = media::DecodePathRequest::kVideoTextureFlag;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto stepForPictures = [&](int count) {
        int until = recorder->shown + count;
        stepPlayUntil([&] { return recorder->shown >= until || !engine.isPlaying(); }, deadline);
    };
    auto cleared = [](const std::vector<std::string>& heard) {
        return std::count(heard.begin(), heard.end(), "clear");
    };
    const struct Case {
        const char* what;
        bool onVideo;
    } cases[] = { { "no Video", false }, { "a Video keeping the picture", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto texture = std::make_shared<TextureRecorder>();
        engine.setDisplay(true, kTexture, texture);
        host.onVideo = c.onVideo;
        ASSERT_TRUE(engine.play(fixture("avc_numbered.mp4")));
        stepForPictures(3);
        ASSERT_TRUE(engine.isPlaying());
        engine.resetFrameSink();
        stepForPictures(1);
        EXPECT_EQ(cleared(texture->take()), 0);

        engine.close();
        EXPECT_EQ(cleared(texture->take()), c.onVideo ? 0 : 1);
        EXPECT_EQ(engine.pipeline()->video().shownPicture() != nullptr, c.onVideo);
        engine.displayDetached();
        EXPECT_EQ(cleared(texture->take()), c.onVideo ? 1 : 0);
        EXPECT_EQ(engine.pipeline()->video().shownPicture(), nullptr);
    }

    // A play that fails (AVC with software decoders only) closes the stream.
    auto texture = std::make_shared<TextureRecorder>();
    engine.setDisplay(true, kTexture, texture);
    host.onVideo = false;
    engine.setUseHardwareDecoder(false);
    host.statuses.clear();
    ASSERT_TRUE(engine.play(fixture("avc_numbered.mp4")));
    stepPlayUntil([&] { return !engine.isPlaying(); }, deadline);
    ASSERT_NE(std::find(host.statuses.begin(), host.statuses.end(), "NetStream.Play.Failed"), host.statuses.end());
    EXPECT_EQ(cleared(texture->take()), 1);
}

// A file's stop is reported once its last picture has shown and its sound has been heard to the
// end: the reader has read it all long before, and the pipeline holds the rest until it plays.
TEST_F(PipelinePlay, TheStopComesOnceTheLastPictureShowedAndTheSoundWasHeard)
{
    ASSERT_TRUE(engine.play(fixture("avc_numbered.mp4")));
    long last = long(presentationMs.size()) - 1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int steps = 0;
    while (!host.stopped() && steps < 3000 && !HasFailure()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        bool filling = engine.isBuffering() && !engine.dataEnded();
        host.clock += filling || engine.bufferLength() > 400 ? 10 : 2;
        if (media::NetStreamSound* sound = engine.soundOutput())
            ASSERT_TRUE(sound->waitUntilDecoded(10000));
        engine.frameStep();
        if (host.stopped())
            break;
        presentDue();
        hear();
        if (filling)
            std::this_thread::yield();
        else
            ++steps;
    }
    ASSERT_TRUE(host.stopped());
    ASSERT_TRUE(recorder->shown);
    EXPECT_EQ(pictureNumber(recorder->latest), last) << "at " << engine.presentationTimeMs() << " ms";
    media::NetStreamSound* sound = engine.soundOutput();
    ASSERT_TRUE(sound);
    int64_t heard = 0;
    EXPECT_FALSE(sound->playingTimeMs(heard)) << heard;
    EXPECT_EQ(sound->waitingMs(), 0u);
}

// The script's useHardwareDecoder turned off limits a play to software decoders: the hardware
// slot, the only entry of the decoder table that decodes AVC, is passed over and the AVC file
// fails ("NetStream.Play.Failed", then "NetStream.Play.Stop") without showing a picture, while a
// Spark file still plays; with the setting back on the AVC file plays. A stream drawn through a
// stage video plane asks for the hardware path and, the pipeline having no device decoder,
// decodes in software like any other.
TEST_F(PipelinePlay, SoftwareDecodersOnlyLeaveAvcWithoutADecoder)
{
    struct Case {
        const char* file;
        bool useHardware;
        bool stageVideo;
        bool fails;
    };
    const Case cases[] = {
        { "avc_numbered.mp4", false, false, true },
        { "stream_spark_mp3.qbz", false, false, false },
        { "avc_numbered.mp4", true, true, false },
        { "avc_numbered.mp4", true, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.useHardware ? " with" : " without") + " the hardware decoder"
            + (c.stageVideo ? " on stage video" : ""));
        engine.setUseHardwareDecoder(c.useHardware);
        engine.setDisplay(c.stageVideo, c.stageVideo ? media::DecodePathRequest::kStageVideoFlag : 0);
        host.statuses.clear();
        int shownBefore = recorder->shown;
        ASSERT_TRUE(engine.play(fixture(c.file)));
        EXPECT_EQ(engine.decodeMode(), uint32_t(media::kSoftwareDecoding));
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Bounded by time alone: the reader, the feeder and the video thread run on their own.
        while (engine.isPlaying() && recorder->shown == shownBefore) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            if (videoCaughtUp() && (engine.isBuffering() || engine.bufferLength() > 400))
                host.clock += 10;
            engine.frameStep();
            engine.presentPicture(consumers);
            engine.dataFeeder().wake();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        auto failed = std::find(host.statuses.begin(), host.statuses.end(), "NetStream.Play.Failed");
        if (!c.fails) {
            EXPECT_GT(recorder->shown, shownBefore);
            EXPECT_EQ(failed, host.statuses.end());
            continue;
        }
        EXPECT_FALSE(engine.isPlaying());
        EXPECT_EQ(recorder->shown, shownBefore);
        ASSERT_NE(failed, host.statuses.end());
        ASSERT_NE(failed + 1, host.statuses.end());
        EXPECT_EQ(*(failed + 1), "NetStream.Play.Stop");
    }
}

// A pause holds the stream's sound where it is heard: nothing of it is mixed while paused (the
// part of the block the mixer was reading goes back to the stream's queue), no time is heard,
// and after the resume the sound goes on from where it stopped, none of it lost or heard twice.
TEST_F(PipelinePlay, APauseHoldsTheSoundWhereItIsHeard)
{
    ASSERT_TRUE(engine.play(fixture("avc_numbered.mp4")));
    auto heardTime = [&](int64_t& heard) {
        media::NetStreamSound* sound = engine.soundOutput();
        return sound && sound->playingTimeMs(heard);
    };
    // One step of the play: the clock crawls, the mixer plays a buffer once the sound started.
    auto step = [&] {
        host.clock += engine.isBuffering() ? 10 : 2;
        if (media::NetStreamSound* sound = engine.soundOutput())
            ASSERT_TRUE(sound->waitUntilDecoded(10000));
        engine.frameStep();
        presentDue();
        hear();
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int64_t heard = 0;
    while (!(heardTime(heard) && heard >= 500) && std::chrono::steady_clock::now() < deadline && !HasFailure()) {
        step();
        if (engine.isBuffering())
            std::this_thread::yield();
    }
    ASSERT_GE(heard, 500);
    int64_t heardAtPause = heard;
    engine.pause(true);
    size_t mixedAtPause = host.mixer.sink.size();
    for (int i = 0; i < 20; ++i) {
        host.clock += 23;
        engine.frameStep();
        host.mixer.pump(1);
        int64_t during = 0;
        EXPECT_FALSE(heardTime(during)) << during;
    }
    std::vector<int16_t> mixed = host.mixer.samples16();
    ASSERT_GT(mixed.size(), mixedAtPause / 2);
    EXPECT_TRUE(std::all_of(mixed.begin() + ptrdiff_t(mixedAtPause / 2), mixed.end(), [](int16_t sample) { return sample == 0; }))
        << "sound mixed while paused";
    ASSERT_TRUE(engine.soundOutput());
    EXPECT_TRUE(engine.soundOutput()->isHeld());

    engine.pause(false);
    int64_t resumed = -1;
    for (int steps = 0; steps < 200 && !heardTime(resumed) && !HasFailure(); ++steps)
        step();
    ASSERT_TRUE(heardTime(resumed));
    // The mixer plays 23 ms a buffer: the sound heard goes on within a buffer of where it stood.
    EXPECT_GE(resumed, heardAtPause);
    EXPECT_LE(resumed, heardAtPause + 46);
    EXPECT_FALSE(engine.soundOutput()->isHeld());
}

// A seek while the pipeline holds pictures and sound of the old position: none of them shows,
// the feeder restarts decoding at the new position's heads, and the seek completes once a
// picture at or after its target shows.
// The reader fills the buffer on its own thread, after the play and again after the seek: the
// steps that wait for it (the buffer filling, its data not all in) count only against a bound
// of time, since a loaded machine may keep the reader from running for a while; the others
// play the stream, 10 ms a step, each once the picture due has shown (the picture shown before
// the seek does not count: without sound the clock is the connection's, and it would run on
// while the video thread decodes the new position's first pictures).
TEST_F(PipelinePlay, ASeekRestartsThePipelineWhereTheFeederChooses)
{
    host.withSound = false;
    ASSERT_TRUE(engine.play(fixture("avc_numbered.mp4")));
    bool sought = false;
    int shownAtSeek = 0;
    std::vector<long> afterSeek;
    // The reader reports the end of the data once it is all in the pipeline, long before it
    // plays: the play goes on until the last picture shows.
    long last = long(presentationMs.size()) - 1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int step = 0; step < 3000 && (afterSeek.empty() || afterSeek.back() != last);) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "step " << step << " at " << engine.presentationTimeMs() << " ms";
        bool filling = engine.isBuffering() && !engine.dataEnded();
        host.clock += 10;
        if (!sought && engine.presentationTimeMs() >= 900) {
            engine.seek(200);
            sought = true;
            shownAtSeek = recorder->shown;
        }
        engine.frameStep();
        long number = presentDue(shownAtSeek);
        if (sought && recorder->shown > shownAtSeek && (afterSeek.empty() || afterSeek.back() != number))
            afterSeek.push_back(number);
        if (HasFailure())
            return;
        if (filling)
            std::this_thread::yield();
        else
            ++step;
    }
    std::string heard;
    for (const std::string& status : host.statuses)
        heard += status + " ";
    ASSERT_TRUE(sought) << "at " << engine.presentationTimeMs() << " ms, shown " << recorder->shown << ": " << heard;
    ASSERT_FALSE(afterSeek.empty());
    // The first picture after the seek is the key frame at 0 ms the reader went back to (key
    // frames every 12 pictures), or a later one of the new position: never one from before.
    EXPECT_LE(afterSeek.front(), long(dueIndex(240)));
    EXPECT_TRUE(std::is_sorted(afterSeek.begin(), afterSeek.end()));
    EXPECT_EQ(afterSeek.back(), last);
    auto complete = std::find(host.statuses.begin(), host.statuses.end(), "NetStream.Seek.Complete");
    ASSERT_NE(complete, host.statuses.end());
    EXPECT_EQ(host.descriptions[size_t(complete - host.statuses.begin())], "Seek Complete 200");
}

// The messages of a file as the reader cuts them: what a server sends of it.
struct ServerMessages final : media::MediaMessageSink {
    explicit ServerMessages(const std::string& path) { produceWholeFile(readFile(path), *this, 20); }
    void put(std::unique_ptr<MediaTag> message) override { messages.push_back(std::move(message)); }
    std::vector<std::unique_ptr<MediaTag>> messages;
};

// The size of each picture shown (screen video pictures are 32-bit pixels, without planes).
struct SizeRecorder final : media::DecodedFrameConsumer {
    void pictureShown(const VideoCodecHandle& picture) override { sizes.emplace_back(picture.width, picture.height); }
    std::vector<std::pair<int32_t, int32_t>> sizes;
};

std::string statusesOf(const LocalFileHost& host)
{
    std::string heard;
    for (const std::string& status : host.statuses)
        heard += status + " ";
    return heard;
}

// Plays a file of pictures every 40 ms from 0 with steps as above until its picture at lastMs
// shows; once the buffer is full each step also waits (bounded) until the picture due at the play
// head has shown or the video thread, settled, has nothing more to show for it, so that a video thread kept
// from running on a loaded machine never has the clock run ahead of it. The steps that wait for the reader thread (the buffer filling, its data
// not all in) count only against the deadline. (The stop may come before the last picture shows:
// the reader reports the end once the pipeline has taken it all.) Each picture shown goes to
// onShown.
void playToThePictureAt(int64_t lastMs, media::NetStreamEngine& engine, LocalFileHost& host,
    media::DecodedFrameConsumers& consumers, const std::function<void()>& onShown)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    media::StreamVideoOutput& video = engine.pipeline()->video();
    for (int step = 0; step < 1000 && !(video.shownPicture() && video.shownTimeMs() == lastMs) && engine.isPlaying()
         && !::testing::Test::HasFailure();) {
        bool filling = engine.isBuffering() && !engine.dataEnded();
        bool shown = false;
        ASSERT_TRUE(stepShowingTheDuePicture(engine, host, consumers, deadline, shown)) << "step " << step;
        if (shown)
            onShown();
        // The picture due: the last one half-way to which the play head has come.
        int64_t dueMs = std::min<int64_t>((engine.presentationTimeMs() + 20) / 40 * 40, lastMs);
        while (!filling && engine.isPlaying() && !(video.shownPicture() && video.shownTimeMs() >= dueMs)) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "step " << step << " at " << engine.presentationTimeMs();
            engine.dataFeeder().wake();
            bool settled = video.waitUntilDecoded(2);
            if (engine.presentPicture(consumers))
                onShown();
            else if (settled)
                break;
        }
        if (filling)
            std::this_thread::yield();
        else
            ++step;
    }
}

// A server's stream of video alone whose codec changes in mid-stream: Sorenson Spark at 320x240,
// then the next part's pictures (which start 40 ms after the last Spark picture). Each step shows
// the picture due once the video thread has decoded what it was handed.
class FormatSwitch : public PipelinePlay {
protected:
    void SetUp() override
    {
        PipelinePlay::SetUp();
        host.withSound = false;
        consumers.remove(recorder.get());
        consumers.add(sizes);
        engine.setBufferTime(0.5);
        engine.playFromServer(0);
        ServerMessages spark(fixture("stream_spark_mp3.qbz"));
        for (std::unique_ptr<MediaTag>& message : spark.messages) {
            if (message->kind() != netconn::MediaKind::Video)
                continue;
            ++sparkPictures;
            lastSparkMs = std::max(lastSparkMs, message->timestamp());
            engine.receiveMessage(std::move(message));
        }
    }
    // The second part, its times moved behind the first's.
    void sendAfter(std::vector<std::unique_ptr<MediaTag>> messages)
    {
        for (std::unique_ptr<MediaTag>& message : messages) {
            message->setTimestamp(lastSparkMs + 40 + message->timestamp());
            engine.receiveMessage(std::move(message));
        }
        engine.endOfServerData();
    }
    // Steps until done or the stream left play (bounded by steps and by time). The feeder's
    // thread hands the video on and the video thread decodes it, each on its own: a step waits
    // until the video due soon is handed on (or the feeder holds it back for a format it cannot
    // hand on) and decoded, so that the clock never runs ahead of them.
    void playUntil(const std::function<bool()>& done)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int step = 0; step < 1000 && engine.isPlaying() && !done() && !HasFailure(); ++step) {
            int64_t before = engine.presentationTimeMs();
            bool shown = false;
            ASSERT_TRUE(stepShowingTheDuePicture(engine, host, consumers, deadline, shown)) << "step " << step;
            if (!engine.isPlaying() && failedAtMs < 0)
                failedAtMs = before;
            if (shown)
                shownTimes += std::to_string(engine.pipeline()->video().shownTimeMs()) + "@" + std::to_string(engine.presentationTimeMs()) + " ";
        }
    }
    std::string shownTimes;
    // The play head when the stream left play (-1 while it plays).
    int64_t failedAtMs { -1 };
    bool formatChanged()
    {
        std::lock_guard<foundation::PlatformCriticalSection> guard(engine.decodeLock());
        return engine.dataFeeder().state().formatChanged;
    }
    size_t shownOfSize(int32_t width, int32_t height) const
    {
        return size_t(std::count(sizes->sizes.begin(), sizes->sizes.end(), std::make_pair(width, height)));
    }
    // Ten VP6 pictures (a key frame first), a codec the pipeline does not decode.
    static std::vector<std::unique_ptr<MediaTag>> vp6Pictures()
    {
        std::vector<std::unique_ptr<MediaTag>> vp6;
        for (uint32_t picture = 0; picture < 10; ++picture) {
            std::vector<uint8_t> payload(64, 0x33);
            payload[0] = picture == 0 ? 0x14 : 0x24;
            auto message = std::make_unique<MediaTag>(uint32_t(payload.size()));
            message->append(payload.data(), uint32_t(payload.size()));
            message->setType(netconn::MessageType::Video);
            message->setTimestamp(picture * 40);
            vp6.push_back(std::move(message));
        }
        return vp6;
    }

    std::shared_ptr<SizeRecorder> sizes { std::make_shared<SizeRecorder>() };
    size_t sparkPictures { 0 };
    uint32_t lastSparkMs { 0 };
};

// Screen video at 100x70 follows: the pipeline takes the new codec as it comes (a format change,
// no rebuild), and after every Spark picture each screen picture shows at its own size.
TEST_F(FormatSwitch, AVideoSwitchingCodecAndSizeGoesOnInTheNewFormat)
{
    ServerMessages screen(fixture("screen_v1.qbz"));
    size_t screenPictures = 0;
    int64_t lastScreenMs = 0;
    std::vector<std::unique_ptr<MediaTag>> second;
    for (std::unique_ptr<MediaTag>& message : screen.messages) {
        if (message->kind() == netconn::MediaKind::Video) {
            ++screenPictures;
            lastScreenMs = std::max<int64_t>(lastScreenMs, lastSparkMs + 40 + message->timestamp());
            second.push_back(std::move(message));
        }
    }
    ASSERT_GT(screenPictures, 10u);
    sendAfter(std::move(second));
    media::StreamVideoOutput& video = engine.pipeline()->video();
    playUntil([&] { return video.shownTimeMs() == lastScreenMs; });
    EXPECT_EQ(video.shownTimeMs(), lastScreenMs) << shownTimes;
    EXPECT_TRUE(std::find(host.statuses.begin(), host.statuses.end(), "NetStream.Play.Failed") == host.statuses.end());
    // The Spark pictures, then the screen pictures at their own size, none of the first after
    // the second began.
    auto firstScreen = std::find(sizes->sizes.begin(), sizes->sizes.end(), std::make_pair(100, 70));
    EXPECT_TRUE(std::all_of(sizes->sizes.begin(), firstScreen, [](const auto& size) { return size == std::make_pair(320, 240); }));
    EXPECT_TRUE(std::all_of(firstScreen, sizes->sizes.end(), [](const auto& size) { return size == std::make_pair(100, 70); }));
    EXPECT_GT(shownOfSize(320, 240), sparkPictures / 2);
    EXPECT_GT(shownOfSize(100, 70), screenPictures / 2);
}

// VP6 follows, which the pipeline does not decode: the feeder hands nothing more on, the pipeline
// plays out every Spark picture it holds, and then the decoders are set up again for the formats
// queued: none of them decoded, the play fails ("NetStream.Play.Failed", then
// "NetStream.Play.Stop") instead of standing still for good.
TEST_F(FormatSwitch, AVideoSwitchingToACodecNotDecodedPlaysOutAndFails)
{
    sendAfter(vp6Pictures());
    playUntil([] { return false; });
    EXPECT_FALSE(engine.isPlaying()) << "at " << engine.presentationTimeMs() << ": " << shownTimes;
    auto failed = std::find(host.statuses.begin(), host.statuses.end(), "NetStream.Play.Failed");
    ASSERT_NE(failed, host.statuses.end());
    ASSERT_NE(failed + 1, host.statuses.end());
    EXPECT_EQ(*(failed + 1), "NetStream.Play.Stop");
    // The Spark pictures played out before the play failed (each became due), and nothing else
    // showed.
    EXPECT_GE(failedAtMs, int64_t(lastSparkMs));
    EXPECT_EQ(sizes->sizes.size(), shownOfSize(320, 240));
    EXPECT_GT(shownOfSize(320, 240), sparkPictures / 2);
}

// The same with a host that never asks for the pictures: the steps take them, so the Spark
// pictures play out behind the clock and the play fails, where the video thread would otherwise
// wait for room for good with the feeder stalled behind it.
TEST_F(FormatSwitch, PicturesNobodyTakesPlayOutBeforeACodecNotDecodedFails)
{
    sendAfter(vp6Pictures());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (engine.isPlaying() && !HasFailure()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << "at " << engine.presentationTimeMs() << " ms, " << engine.pipeline()->video().picturesDecoded() << " pictures decoded";
        host.clock += 20;
        engine.frameStep();
        ASSERT_TRUE(feedertest::awaitFeederPass(engine.dataFeeder()));
        ASSERT_TRUE(engine.pipeline()->video().waitUntilDecoded(10000));
    }
    auto failed = std::find(host.statuses.begin(), host.statuses.end(), "NetStream.Play.Failed");
    ASSERT_NE(failed, host.statuses.end());
    ASSERT_NE(failed + 1, host.statuses.end());
    EXPECT_EQ(*(failed + 1), "NetStream.Play.Stop");
    // Every Spark picture was decoded, or passed over by a video thread behind the clock.
    media::StreamVideoOutput& video = engine.pipeline()->video();
    EXPECT_GE(video.picturesDecoded() + video.droppedPictures(), sparkPictures);
    EXPECT_TRUE(sizes->sizes.empty());
}

// A server's stream of the numbered file, all of it sent at once, with in-buffer seeking and
// 600 ms of played media kept: a seek back inside what was played is served from the buffer
// (reported as such, the decoder restarted at the key frame before the target with the AVC
// configuration, trimmed before, put back in front of it), the first picture shown is the one
// due at the target, where the clock stands, however far the video thread got before the step
// (the pictures between the key frame and the target are decoded, never shown), and then every
// picture shown is the one due by ffprobe's times to the end; a seek before the media kept, or
// past what came, is not served.
TEST_F(FramePresentation, ASeekInsideTheBufferRestartsAtTheKeyFrameBeforeIt)
{
    ServerMessages server(fixture("avc_numbered.mp4"));
    ASSERT_GT(server.messages.size(), 38u);
    PipelineHost host;
    host.withSound = false;
    host.clock = 1000;
    auto recorder = std::make_shared<LumaRecorder>();
    media::DecodedFrameConsumers consumers;
    consumers.add(recorder);
    media::NetStreamEngine engine(host);
    media::StreamVideoOutput& video = engine.pipeline()->video();
    engine.setBufferTime(10);
    engine.setBufferTimeMax(0.6);
    engine.setInBufferSeek(true);
    engine.playFromServer(0);
    ASSERT_TRUE(engine.inBufferSeekActive());
    for (std::unique_ptr<MediaTag>& message : server.messages)
        engine.receiveMessage(std::move(message));
    engine.endOfServerData();

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The clock waits for a feeder the machine keeps from running.
    auto step = [&] {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        if (engine.videoHandedOn())
            host.clock += 10;
        engine.frameStep();
        ASSERT_TRUE(feedertest::awaitFeederPass(engine.dataFeeder()));
        ASSERT_TRUE(video.waitUntilDecoded(10000));
        engine.presentPicture(consumers);
    };
    while (engine.presentationTimeMs() < 1300 && !HasFailure())
        step();
    // Key frames every 480 ms: 480 is the last key frame older than 600 ms before the newest
    // picture handed on (the last, 1480: the feeder hands on far ahead of the clock).
    EXPECT_EQ(engine.backBufferLength(), uint32_t(engine.presentationTimeMs() - 480));
    EXPECT_FALSE(engine.seekInBuffer(400));
    EXPECT_FALSE(engine.seekInBuffer(1900));
    host.statuses.clear();
    host.descriptions.clear();
    int shownAtSeek = recorder->shown;
    uint32_t droppedAtSeek = video.droppedPictures();
    ASSERT_TRUE(engine.seekInBuffer(600));
    EXPECT_EQ(engine.presentationTimeMs(), 600);
    int checked = 0;
    bool firstChecked = false;
    for (int n = 0; n < 1000 && !HasFailure(); ++n) {
        if (recorder->shown > shownAtSeek && pictureNumber(recorder->latest) == 37)
            break;
        step();
        if (recorder->shown == shownAtSeek)
            continue;
        long number = pictureNumber(recorder->latest);
        if (!firstChecked) {
            // The picture due at the target, decoded from the key frame at 480.
            EXPECT_EQ(number, long(dueIndex(600)));
            EXPECT_EQ(engine.presentationTimeMs(), 600);
            firstChecked = true;
        }
        checkShown(*recorder, engine.presentationTimeMs(), n);
        ++checked;
    }
    ASSERT_GE(host.statuses.size(), 2u);
    EXPECT_EQ(host.statuses[0], "NetStream.Seek.Notify");
    EXPECT_EQ(host.descriptions[0], "Seeking 600;client-inBufferSeek");
    EXPECT_EQ(host.statuses[1], "NetStream.Play.Start");
    // Complete once the picture at the target shows, reported after the seek's start.
    auto complete = std::find(host.statuses.begin(), host.statuses.end(), "NetStream.Seek.Complete");
    ASSERT_NE(complete, host.statuses.end());
    EXPECT_GT(complete - host.statuses.begin(), 1);
    EXPECT_EQ(host.descriptions[size_t(complete - host.statuses.begin())], "Seek Complete 600");
    EXPECT_GT(checked, 50);
    EXPECT_EQ(pictureNumber(recorder->latest), 37);
    // Only the pictures between the key frame and the target were passed over.
    EXPECT_LE(video.droppedPictures() - droppedAtSeek, 3u);
}

// A server's stream of the numbered file whose host never asks for its pictures (it shows them
// nowhere): with a short buffer time the pipeline holds only 100 ms of video for the video thread,
// whose frame list holds 12 of the 38 pictures, and without a buffer time the stream decodes
// ahead without a limit. Either way the steps take the pictures due, so the video thread always
// has room and every message is handed on and decoded.
TEST_F(FramePresentation, PicturesNobodyTakesLeaveTheStreamDecodingToItsEnd)
{
    struct Case {
        const char* what;
        double bufferSeconds;
    };
    const Case cases[] = { { "a short buffer time", 0.1 }, { "decoding ahead", 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerMessages server(fixture("avc_numbered.mp4"));
        PipelineHost host;
        host.withSound = false;
        media::NetStreamEngine engine(host);
        media::StreamVideoOutput& video = engine.pipeline()->video();
        engine.setBufferTime(c.bufferSeconds);
        engine.playFromServer(0);
        ASSERT_EQ(engine.decodesAhead(), c.bufferSeconds == 0);
        for (std::unique_ptr<MediaTag>& message : server.messages)
            engine.receiveMessage(std::move(message));
        engine.endOfServerData();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto handedOnAndDecoded = [&] {
            return engine.bufferedBytes(netconn::MediaKind::Video) == 0 && engine.pipelineHeldBytes() == 0;
        };
        while (!(handedOnAndDecoded() && engine.presentationTimeMs() > 2000) && !HasFailure()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                << "at " << engine.presentationTimeMs() << " ms, " << engine.bufferedBytes(netconn::MediaKind::Video)
                << " bytes of video queued, " << engine.pipelineHeldBytes() << " held, " << video.picturesDecoded()
                << " pictures decoded";
            host.clock += 20;
            engine.frameStep();
            ASSERT_TRUE(feedertest::awaitFeederPass(engine.dataFeeder()));
            ASSERT_TRUE(video.waitUntilDecoded(10000));
        }
        // The steps took the pictures: none waits in the frame list.
        EXPECT_TRUE(video.playedOut(engine.presentationTimeMs()));
        engine.close();
    }
}

// Steps of a paused server stream, served from its buffer: each shows the picture so many
// pictures after (or before) the one shown, by ffprobe's presentation times, and reports its
// notification, then its completion with the target.
TEST_F(FramePresentation, StepsInsideTheBufferShowTheNextAndEarlierPictures)
{
    ServerMessages server(fixture("avc_numbered.mp4"));
    PipelineHost host;
    host.withSound = false;
    auto recorder = std::make_shared<LumaRecorder>();
    media::DecodedFrameConsumers consumers;
    consumers.add(recorder);
    media::NetStreamEngine engine(host);
    media::StreamVideoOutput& video = engine.pipeline()->video();
    engine.setBufferTime(10);
    engine.setInBufferSeek(true);
    engine.playFromServer(0);
    for (std::unique_ptr<MediaTag>& message : server.messages)
        engine.receiveMessage(std::move(message));
    engine.endOfServerData();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The clock waits for a feeder the machine keeps from running.
    auto step = [&](uint32_t elapsed) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        if (engine.videoHandedOn())
            host.clock += elapsed;
        engine.frameStep();
        ASSERT_TRUE(feedertest::awaitFeederPass(engine.dataFeeder()));
        ASSERT_TRUE(video.waitUntilDecoded(10000));
        engine.presentPicture(consumers);
        std::this_thread::yield();
    };
    while (engine.presentationTimeMs() < 600 && !HasFailure())
        step(10);
    engine.pause(true, false);
    step(10);
    long shown = pictureNumber(recorder->latest);
    struct Case {
        int32_t frames;
        long picture;
    };
    const Case cases[] = { { 1, shown + 1 }, { 2, shown + 3 }, { -3, shown } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        host.statuses.clear();
        host.descriptions.clear();
        int64_t target = engine.stepInBuffer(c.frames);
        ASSERT_EQ(target, presentationMs[size_t(c.picture)]);
        for (int n = 0; n < 100 && pictureNumber(recorder->latest) != c.picture; ++n)
            step(100);
        EXPECT_EQ(pictureNumber(recorder->latest), c.picture);
        for (int n = 0; n < 5; ++n)
            step(100);
        // Paused: the play head stays at the picture stepped to.
        EXPECT_EQ(engine.presentationTimeMs(), target);
        EXPECT_EQ(pictureNumber(recorder->latest), c.picture);
        // A paused stream's buffer reports the flush of its queues.
        EXPECT_EQ(host.statuses, (std::vector<std::string> { "NetStream.Step.Notify", "NetStream.Play.Start",
                                     "NetStream.Buffer.Flush", "NetStream.Step.Complete" }));
        if (host.descriptions.size() == 4)
            EXPECT_EQ(host.descriptions[3], "Step Complete" + std::to_string(target));
    }
    // Before the first picture nothing is held: the step goes to the server.
    EXPECT_EQ(engine.stepInBuffer(-100), -1);
}

// A seek back after the reader had read the whole file plays on from the new place: the end
// reached before it is no end of the play (it stopped at once when the file was read before the
// seek, as on a loaded machine).
TEST_F(FramePresentation, ASeekBackAfterTheWholeFileWasReadPlaysOn)
{
    PipelineHost host;
    host.withSound = false;
    auto recorder = std::make_shared<LumaRecorder>();
    media::DecodedFrameConsumers consumers;
    consumers.add(recorder);
    media::NetStreamEngine engine(host);
    media::StreamVideoOutput& video = engine.pipeline()->video();
    ASSERT_TRUE(engine.play(fixture("avc_numbered.mp4")));
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!engine.dataEnded() && !host.stopped()) {
        ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the reader never reached the end";
        engine.frameStep();
        std::this_thread::yield();
    }
    ASSERT_FALSE(host.stopped());
    engine.seek(200);
    int shownAtSeek = recorder->shown;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!host.stopped() && recorder->shown < shownAtSeek + 10) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        bool fed = engine.isBuffering() || engine.dataEnded() || engine.bufferLength() > 400;
        if (fed && engine.videoHandedOn())
            host.clock += 10;
        engine.frameStep();
        ASSERT_TRUE(feedertest::awaitFeederPass(engine.dataFeeder()));
        ASSERT_TRUE(video.waitUntilDecoded(10000));
        engine.presentPicture(consumers);
        std::this_thread::yield();
    }
    EXPECT_GE(recorder->shown, shownAtSeek + 10) << "pictures after the seek";
    EXPECT_FALSE(host.stopped());
    engine.close();
}

// The clock jumps past the end of the Spark part at once (a loaded machine kept the player from
// running) while the video thread still holds Spark messages and pictures not yet shown: the
// rebuild for the VP6 that follows waits until the video thread has decoded what it was handed
// and the last Spark picture has shown; then the play fails. Rebuilt as soon as the play head
// passed the last Spark message, the pictures the video thread held were lost.
TEST_F(FormatSwitch, TheOldFormatPlaysOutOnAVideoThreadBehindTheClock)
{
    sendAfter(vp6Pictures());
    playUntil([&] { return sizes->sizes.size() >= 2; });
    ASSERT_EQ(sizes->sizes.size(), 2u) << shownTimes;
    // The jump: the picture due shows at once, which moves the video thread's play head on.
    host.clock += lastSparkMs + 10000;
    engine.frameStep();
    engine.presentPicture(consumers);
    // The feeder hands the rest of the Spark part on at once, up to the VP6 it cannot hand on;
    // the next step comes before the video thread's last pictures have shown.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!formatChanged()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        engine.dataFeeder().wake();
        std::this_thread::yield();
    }
    playUntil([] { return false; });
    EXPECT_FALSE(engine.isPlaying());
    // The last Spark picture showed before the play failed (whose close, with no Video to keep
    // it on show, let it go).
    EXPECT_NE(shownTimes.find(std::to_string(lastSparkMs) + "@"), std::string::npos) << shownTimes;
    auto failed = std::find(host.statuses.begin(), host.statuses.end(), "NetStream.Play.Failed");
    ASSERT_NE(failed, host.statuses.end());
    ASSERT_NE(failed + 1, host.statuses.end());
    EXPECT_EQ(*(failed + 1), "NetStream.Play.Stop");
}

// A host that notes, at each "NetStream.Video.DimensionChange", the sizes of the pictures shown
// so far.
struct SizeReportingHost final : LocalFileHost {
    void deliverStatus(const char* code, const char* level, const std::string& description, const std::string& details) override
    {
        LocalFileHost::deliverStatus(code, level, description, details);
        if (std::string(code) == "NetStream.Video.DimensionChange")
            shownAtReport.push_back(sizes->sizes);
    }
    std::shared_ptr<SizeRecorder> sizes { std::make_shared<SizeRecorder>() };
    std::vector<std::vector<std::pair<int32_t, int32_t>>> shownAtReport;
};

// A Spark stream file whose picture size changes in mid-stream (two encodings joined by ffmpeg:
// 320x240, then 160x120 from 600 ms on): "NetStream.Video.DimensionChange" is reported with the
// first picture of the play and again with the first picture of the new size, each in the step
// that puts that picture on show, after it is there; the stream takes the size shown.
TEST_F(FramePresentation, ANewPictureSizeIsReportedOnceItsFirstPictureShows)
{
    std::vector<Packet> list = packets("stream_spark_sizes");
    ASSERT_EQ(list.size(), 30u);
    SizeReportingHost host;
    media::NetStreamEngine engine(host);
    media::DecodedFrameConsumers consumers;
    consumers.add(host.sizes);
    ASSERT_TRUE(engine.play(fixture("stream_spark_sizes.qbz")));
    int64_t lastMs = list.back().shownPts;
    playToThePictureAt(lastMs, engine, host, consumers, [] { });
    ASSERT_EQ(engine.pipeline()->video().shownTimeMs(), lastMs) << statusesOf(host);
    const std::pair<int32_t, int32_t> large { 320, 240 };
    const std::pair<int32_t, int32_t> small { 160, 120 };
    ASSERT_EQ(host.shownAtReport.size(), 2u);
    EXPECT_EQ(host.shownAtReport[0], (std::vector<std::pair<int32_t, int32_t>> { large }));
    const std::vector<std::pair<int32_t, int32_t>>& second = host.shownAtReport[1];
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.back(), small);
    EXPECT_TRUE(std::all_of(second.begin(), second.end() - 1, [&](const auto& size) { return size == large; }));
    EXPECT_EQ(engine.videoWidth(), 160u);
    EXPECT_EQ(engine.videoHeight(), 120u);
    // Most pictures of each part showed.
    EXPECT_GT(std::count(host.sizes->sizes.begin(), host.sizes->sizes.end(), large), 7);
    EXPECT_GT(std::count(host.sizes->sizes.begin(), host.sizes->sizes.end(), small), 7);

    engine.close();
}

// The first AVC decoder of the table refuses an inter picture (the seventh message it decodes,
// picture 5, in decoding order), and the next entry takes over with the configuration only. In
// replay mode the step restarts decoding from the replay buffer (the key frame at 0 and what
// followed it), so that every picture of the file shows; without it the decoder that took over
// waits for the next key frame (picture 12), and the pictures before it never show.
TEST_F(FramePresentation, ADecoderTakingOverRestartsFromTheReplayBuffer)
{
    struct Case {
        const char* what;
        bool replayMode;
    };
    const Case cases[] = { { "replay mode", true }, { "no replay mode", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> log;
        // Counted on the video thread, read by the test's.
        std::atomic<int> takeovers { 0 };
        std::vector<media::VideoDecoderEntry> entries;
        entries.push_back({ media::StreamVideoDecoder::kAvcCodec, media::VideoDecoderKind::Hardware,
            [&] { return std::make_unique<RefusingAvcDecoder>(7, "Hardware,test", log); } });
        entries.push_back({ media::StreamVideoDecoder::kAvcCodec, media::VideoDecoderKind::Software, [&] {
                               ++takeovers;
                               return std::make_unique<RefusingAvcDecoder>(0, "Software,test", log);
                           } });
        media::VideoDecoderFactory factory(std::move(entries));
        LocalFileHost host;
        media::NetStreamEngine engine(host, factory);
        media::DecodedFrameConsumers consumers;
        auto recorder = std::make_shared<LumaRecorder>();
        consumers.add(recorder);
        ASSERT_TRUE(engine.play(fixture("avc_numbered.mp4")));
        if (!c.replayMode) {
            std::lock_guard<foundation::PlatformCriticalSection> guard(engine.decodeLock());
            engine.dataFeeder().state().replayMode = false;
        }
        // The clock stands until the second decoder has taken over (the feeder hands the video on
        // ahead while the buffer fills), so that the pictures from the key frame are due when
        // decoding restarts: on a loaded machine the video thread may get there late.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (takeovers.load() == 0) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            engine.frameStep();
            engine.dataFeeder().wake();
            engine.pipeline()->video().waitUntilDecoded(2);
        }
        std::set<long> shown;
        playToThePictureAt(presentationMs.back(), engine, host, consumers, [&] { shown.insert(pictureNumber(recorder->latest)); });
        ASSERT_EQ(pictureNumber(recorder->latest), long(presentationMs.size()) - 1) << statusesOf(host);
        EXPECT_TRUE(std::find(host.statuses.begin(), host.statuses.end(), "NetStream.Play.Failed") == host.statuses.end());
        // Picture 5 was refused, 6 held back for reordering by the decoder that went.
        for (long number = 5; number < 12; ++number)
            EXPECT_EQ(shown.count(number), c.replayMode ? 1u : 0u) << "picture " << number;
        for (long number = 12; number < long(presentationMs.size()); ++number)
            EXPECT_EQ(shown.count(number), 1u) << "picture " << number;
        engine.close();
    }
}

} // namespace frame_presentation_test
