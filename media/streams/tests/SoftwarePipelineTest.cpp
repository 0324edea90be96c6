// The data feeder's thread feeding the stream's real decoders through `SoftwarePipeline`: an
// ffmpeg-made H.264 and AAC file (its pictures telling their number by their brightness) queued
// as the reader makes its messages, the feeder handing them over on its own thread while the
// test's thread plays the main thread's part (the sound serviced and the mixer pumped, the
// picture due presented at a play head of its own). The picture on show at each step is the one
// due by ffprobe's presentation times; a seek restarts decoding at the feeder's restart point
// with nothing of the old position shown; a sound that ends early leaves the video playing alone.

#include "FeederTestSupport.h"
#include "Mp4TestSupport.h"

#include "foundation/tests/TestSupport.h"
#include "media/sound/tests/MixerTestSupport.h"
#include "media/streams/DataFeeder.h"
#include "media/streams/MessageQueue.h"
#include "media/streams/SoftwarePipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace software_pipeline_test {

using namespace mp4test;
using glimt::video::VideoCodecHandle;
using media::DataFeeder;
using media::FeederState;
using media::SoftwarePipeline;
using netconn::MediaKind;
using netconn::MediaTag;

// Keeps the number each picture shown tells: its luma is 20 + 5 N plus a pattern of mean 3.5.
struct NumberRecorder final : media::DecodedFrameConsumer {
    void pictureShown(const VideoCodecHandle& picture) override
    {
        double sum = 0;
        for (int32_t y = 0; y < picture.height; ++y) {
            for (int32_t x = 0; x < picture.width; ++x)
                sum += picture.planes.y[y * picture.lumaStride + x];
        }
        numbers.push_back(std::lround((sum / double(picture.width * picture.height) - 23.5) / 5));
    }
    std::vector<long> numbers;
};

class FedPipeline : public foundation::HeapFixture {
protected:
    void SetUp() override
    {
        createHeap();
        pipelineOwner = std::make_unique<SoftwarePipeline>(
            feeder.decodeLock(), [this] { return std::make_unique<media::NetStreamSound>(mixer, &player, 12); });
        for (const Packet& p : packets("avc_numbered")) {
            if (p.stream == 0)
                presentationMs.push_back(p.shownPts * 1000 / 12800);
        }
        std::sort(presentationMs.begin(), presentationMs.end());
        audio = messagesOf("avc_numbered.mp4", MediaKind::Audio);
        video = messagesOf("avc_numbered.mp4", MediaKind::Video);
        ASSERT_FALSE(audio.empty());
        ASSERT_FALSE(video.empty());
        consumers.add(recorder);
        feeder.setPipeline(&pipeline());
        std::lock_guard<foundation::PlatformCriticalSection> guard(feeder.decodeLock());
        FeederState& s = feeder.state();
        s.videoCodec = s.videoCodecId = media::StreamVideoDecoder::kAvcCodec;
        s.audioFormatByte = audio.front()->payloadU8(0);
        s.audioFormat = s.audioFormatByte & 0xF0;
        s.progressive = s.progressiveReader = true;
        s.replayMode = false;
        pipeline().setDecodeAhead(300);
    }
    void TearDown() override
    {
        feeder.stop();
        pipelineOwner.reset();
    }

    // The messages of a kind from the first whose time is at or after fromMs (video: from the
    // key frame at or before it) to untilMs, into the queues, as the reader's seek gives them:
    // behind the configuration in force, at the time of the first message.
    void queueFrom(MediaKind kind, uint32_t fromMs, uint32_t untilMs = UINT32_MAX)
    {
        std::vector<std::unique_ptr<MediaTag>>& messages = kind == MediaKind::Audio ? audio : video;
        size_t first = 0;
        for (size_t i = 0; i < messages.size(); ++i) {
            if (kind == MediaKind::Video && messages[i]->timestamp() <= fromMs && media::isRestartableKeyFrame(*messages[i]))
                first = i;
            if (kind == MediaKind::Audio && messages[i]->timestamp() < fromMs)
                first = i + 1;
        }
        if (first > 0 && first < messages.size()) {
            auto configuration = std::unique_ptr<MediaTag>(messages[0]->copy(nullptr));
            configuration->setTimestamp(messages[first]->timestamp());
            queues.add(std::move(configuration));
        }
        for (size_t i = first; i < messages.size() && messages[i]->timestamp() < untilMs; ++i)
            queues.add(std::unique_ptr<MediaTag>(messages[i]->copy(nullptr)));
    }

    // The picture due at a time: the last one half-way to which the time has come.
    long dueIndex(int64_t timeMs) const
    {
        long index = 0;
        for (size_t k = 1; k < presentationMs.size(); ++k) {
            if (timeMs >= (presentationMs[k - 1] + presentationMs[k]) / 2)
                index = long(k);
        }
        return index;
    }

    // One step of the main thread at the play head: the decode state told the time, the sound
    // serviced and heard, the picture due presented. The feeder and the decoders run on their
    // own threads, so the step waits (bounded) until the picture due is on show.
    void stepTo(int64_t playHeadMs)
    {
        {
            std::lock_guard<foundation::PlatformCriticalSection> guard(feeder.decodeLock());
            feeder.state().streamTimeMs = playHeadMs;
            feeder.state().currentTimeMs = int32_t(playHeadMs);
        }
        feeder.wake();
        long due = dueIndex(playHeadMs);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            pipeline().service();
            pumpSound(playHeadMs);
            if (restartChosen())
                pipeline().video().present(playHeadMs, consumers);
            if ((!recorder->numbers.empty() && recorder->numbers.back() == due) || std::chrono::steady_clock::now() > deadline)
                return;
            pipeline().video().waitUntilDecoded(2);
        }
    }

    // No picture is taken while the feeder has yet to choose where decoding restarts after a
    // seek: until then the pictures waiting are the old position's.
    bool restartChosen()
    {
        std::lock_guard<foundation::PlatformCriticalSection> guard(feeder.decodeLock());
        return !feeder.state().timeDirty || feeder.state().pauseTimeMs >= 0;
    }

    // The mixer plays the sound up to the play head, as a sound output heard in real time does
    // (a buffer at a time, bounded).
    void pumpSound(int64_t playHeadMs)
    {
        std::lock_guard<foundation::PlatformCriticalSection> guard(feeder.decodeLock());
        media::NetStreamSound* sound = pipeline().sound();
        int64_t heardMs = -1;
        for (int buffers = 0; buffers < 64 && sound && sound->started(); ++buffers) {
            if (sound->playingTimeMs(heardMs) && heardMs >= playHeadMs)
                return;
            mixer.pump(1);
        }
    }

    glimt::sound::testing::SinkMixer mixer;
    glimt::sound::testing::TestPlayer player;
    feedertest::Queues queues;
    DataFeeder feeder { queues, nullptr };
    // Made once the heap exists: the video output's thread starts with it, and a thread started
    // before there is a heap is refused entry and never decodes.
    std::unique_ptr<SoftwarePipeline> pipelineOwner;
    SoftwarePipeline& pipeline() { return *pipelineOwner; }
    media::DecodedFrameConsumers consumers;
    std::shared_ptr<NumberRecorder> recorder { std::make_shared<NumberRecorder>() };
    std::vector<int64_t> presentationMs;
    std::vector<std::unique_ptr<MediaTag>> audio;
    std::vector<std::unique_ptr<MediaTag>> video;
};

// The feeder thread hands the file to the decoders as far as they take it; each step shows the
// picture due. A seek at 600 ms to 1000 ms: the feeder restarts at the sound's head of the new
// position and tells the pipeline, which lets go of the old position's pictures and sound; the
// pictures from the key frame before the target on show in their turn, none of the old ones.
TEST_F(FedPipeline, TheFeederThreadFeedsTheDecodersAndASeekRestartsThem)
{
    ASSERT_EQ(presentationMs.size(), 38u);
    queueFrom(MediaKind::Audio, 0);
    queueFrom(MediaKind::Video, 0);
    feeder.start();
    for (int64_t t = 0; t <= 600; t += 20) {
        stepTo(t);
        ASSERT_FALSE(recorder->numbers.empty()) << t;
        ASSERT_EQ(recorder->numbers.back(), dueIndex(t)) << "at " << t << " ms";
        // The pipeline's refusal holds the feeder back: at the start the frame list and 300 ms
        // of messages hold less than the file's video, the rest waits in the play buffer.
        if (t == 0)
            EXPECT_GT(queues.size(MediaKind::Video), 0u);
    }
    {
        std::lock_guard<foundation::PlatformCriticalSection> guard(feeder.decodeLock());
        queues.clear();
        queueFrom(MediaKind::Audio, 1000);
        queueFrom(MediaKind::Video, 1000);
        FeederState& s = feeder.state();
        s.timeDirty = true;
        s.pauseTimeMs = -1;
        s.seekTargetMs = 1000;
        s.seekPending = true;
    }
    size_t shownBeforeSeek = recorder->numbers.size();
    for (int64_t t = 1000; t <= 1400; t += 20) {
        stepTo(t);
        ASSERT_EQ(recorder->numbers.back(), dueIndex(t)) << "at " << t << " ms";
    }
    {
        std::lock_guard<foundation::PlatformCriticalSection> guard(feeder.decodeLock());
        const FeederState& s = feeder.state();
        EXPECT_FALSE(s.seekPending);
        // The restart point is the first sound of the new position.
        EXPECT_GE(s.pauseTimeMs, 1000);
        EXPECT_LT(s.pauseTimeMs, 1100);
    }
    // From the seek on, only pictures of the new position (the key frame before the target at
    // 960 ms is picture 24).
    for (size_t i = shownBeforeSeek; i < recorder->numbers.size(); ++i)
        EXPECT_GE(recorder->numbers[i], 24) << "picture " << i;
}

// The sound stops at 500 ms while the video goes on: once the play head is more than 100 ms past
// the last sound and the pipeline refuses video, the feeder plays the video alone (no sound
// format, re-anchoring at the play head), and the pictures go on to the last. The switch needs
// a picture refused after the last sound was taken: on a machine so loaded that the sound output
// decodes far behind the play head, the feeder may hand over all the video before the last sound
// is taken, and then no switch is needed. The switch is required only when the sound ran out with
// at least half the video still queued, more than the pipeline holds ahead.
TEST_F(FedPipeline, TheVideoGoesOnAloneWhenTheSoundEnds)
{
    queueFrom(MediaKind::Audio, 0, 500);
    queueFrom(MediaKind::Video, 0);
    // The pipeline's default: the sound is all taken well before the play head passes it, the
    // video still refused then.
    pipeline().setDecodeAhead(SoftwarePipeline::kDefaultDecodeAheadMs);
    feeder.start();
    bool alone = false;
    bool soundRanOutBeforeVideo = false;
    for (int64_t t = 0; t <= presentationMs.back(); t += 20) {
        stepTo(t);
        ASSERT_EQ(recorder->numbers.back(), dueIndex(t)) << "at " << t << " ms";
        std::lock_guard<foundation::PlatformCriticalSection> guard(feeder.decodeLock());
        if (queues.size(MediaKind::Audio) == 0 && queues.size(MediaKind::Video) * 2 >= video.size())
            soundRanOutBeforeVideo = true;
        FeederState& s = feeder.state();
        if (!alone && s.audioFormat == FeederState::kNoFormat) {
            alone = true;
            EXPECT_TRUE(s.timeDirty);
            EXPECT_LT(s.lastAudioMs, 500);
            // The main thread's re-anchoring, as the engine does it.
            s.timeDirty = false;
            s.pauseTimeMs = -1;
        }
    }
    if (soundRanOutBeforeVideo)
        EXPECT_TRUE(alone);
    EXPECT_EQ(recorder->numbers.back(), long(presentationMs.size()) - 1);
}

// All the data has come (the play buffer drains): once both queues are empty the feeder asks the
// pipeline to drain; the pipeline counts as drained when the video thread has decoded
// everything and the sound output has played out what it was given. The last picture shows.
TEST_F(FedPipeline, TheEndOfTheDataDrainsTheDecoders)
{
    queueFrom(MediaKind::Audio, 0);
    queueFrom(MediaKind::Video, 0);
    queues.draining = true;
    feeder.start();
    for (int64_t t = 0; t <= presentationMs.back(); t += 40)
        stepTo(t);
    EXPECT_EQ(recorder->numbers.back(), long(presentationMs.size()) - 1);
    bool drained = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The clock runs on past the last picture while the sound plays out.
    for (int64_t t = presentationMs.back(); !drained && std::chrono::steady_clock::now() < deadline; t += 20) {
        stepTo(t);
        std::lock_guard<foundation::PlatformCriticalSection> guard(feeder.decodeLock());
        drained = feeder.state().drainRequested && pipeline().drained();
    }
    EXPECT_TRUE(drained);
    std::lock_guard<foundation::PlatformCriticalSection> guard(feeder.decodeLock());
    EXPECT_EQ(queues.size(MediaKind::Audio) + queues.size(MediaKind::Video), 0u);
    EXPECT_EQ(pipeline().waitingSoundSamples(), 0u);
}

} // namespace software_pipeline_test
