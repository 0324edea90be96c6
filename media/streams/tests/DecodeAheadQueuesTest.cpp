// The decode-ahead queues: arrival order per kind, a kind whose times jump back starting over,
// late disposable video frames passed over, and nothing kept while play awaits its answer.

#include "media/streams/DecodeAheadQueues.h"

#include <gtest/gtest.h>

#include <vector>

// Named: the test files of the library are compiled together in one batch.
namespace decode_ahead_test {

using media::DecodeAheadQueues;
using netconn::MediaKind;
using netconn::MediaTag;

// Stands in for the playing engine. The queues consult it after construction, so a test can change
// accepts or move timer forward between calls; each test declares it before the queues so that it
// outlives them.
struct FakeEngine final : media::DecodeAheadEngine {
    bool acceptsMedia() override { return accepts; }
    int32_t timerMs() override { return timer; }
    bool accepts { true };
    int32_t timer { 500 };
};

// Builds a message with a one-byte payload. Type 8 lands in the audio queue, 9 in the video queue
// and 18 in Other. For video the high four bits of first give the frame type: 1 key, 2 inter, 3
// disposable, so 0x32 is a disposable frame.
std::unique_ptr<MediaTag> message(uint8_t type, uint32_t time, uint8_t first)
{
    auto tag = std::make_unique<MediaTag>(1);
    tag->reserve(1);
    tag->data()[0] = first;
    tag->setType(type);
    tag->setTimestamp(time);
    return tag;
}

std::vector<uint32_t> drain(DecodeAheadQueues& queues, MediaKind kind, uint32_t now)
{
    std::vector<uint32_t> times;
    // Ends at the first null, so messages later than now stay queued and are missing from the
    // result.
    while (auto due = queues.takeDue(kind, now))
        times.push_back(due->timestamp());
    return times;
}

TEST(DecodeAheadQueues, VideoPassesOverLateDisposableFrames)
{
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, uint8_t>> frames;
        uint32_t now;
        std::vector<uint32_t> taken;
    };
    // A late disposable frame is passed over only if a later frame is also due: at 200 the frame
    // at 180 displaces those at 100 and 140, but one at 300 is not due yet, so 140 still comes
    // out.
    const Case cases[] = {
        { "two late disposable frames before an inter frame", { { 100, 0x32 }, { 140, 0x32 }, { 180, 0x22 } }, 200,
            { 180 } },
        { "a single disposable frame", { { 100, 0x32 } }, 200, { 100 } },
        { "disposable frames, the last due one kept", { { 100, 0x32 }, { 140, 0x32 }, { 300, 0x22 } }, 200, { 140 } },
        { "key and inter frames all come", { { 100, 0x12 }, { 140, 0x22 }, { 180, 0x22 } }, 200, { 100, 140, 180 } },
        { "nothing due yet", { { 300, 0x12 } }, 200, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeEngine engine;
        DecodeAheadQueues queues(engine);
        for (auto [time, first] : c.frames)
            queues.queue(message(9, time, first));
        EXPECT_EQ(drain(queues, MediaKind::Video, c.now), c.taken);
    }
}

TEST(DecodeAheadQueues, TimesJumpingBackStartTheKindOver)
{
    FakeEngine engine;
    DecodeAheadQueues queues(engine);
    queues.queue(message(8, 1000, 0x2E));
    queues.queue(message(9, 1000, 0x12));
    queues.queue(message(8, 900, 0x2E));
    // At 5000 the sound at 1000 would be due too; its absence shows that the jump back to 900
    // discarded it, while the video queue is untouched.
    EXPECT_EQ(drain(queues, MediaKind::Audio, 5000), std::vector<uint32_t> { 900 });
    EXPECT_EQ(drain(queues, MediaKind::Video, 5000), std::vector<uint32_t> { 1000 });
}

TEST(DecodeAheadQueues, MeasuresAndArrivals)
{
    FakeEngine engine;
    DecodeAheadQueues queues(engine);
    EXPECT_EQ(queues.length(), 0u);
    EXPECT_EQ(queues.sinceLastArrival(), 0u);
    queues.queue(message(18, 40, 2));
    // A lone message spans no time but counts as 1, which tells it from an empty queue.
    EXPECT_EQ(queues.length(), 1u);
    EXPECT_EQ(queues.queuedDuration(MediaKind::Other), 1u);
    queues.queue(message(8, 100, 0x2E));
    queues.queue(message(8, 260, 0x2E));
    // The length spans all kinds, from 40 to 260, while the audio alone spans 100 to 260.
    EXPECT_EQ(queues.length(), 220u);
    EXPECT_EQ(queues.queuedDuration(MediaKind::Audio), 160u);
    EXPECT_EQ(queues.queuedBytes(MediaKind::Audio), 2u);
    engine.timer += 75;
    EXPECT_EQ(queues.sinceLastArrival(), 75u);
    queues.clear();
    EXPECT_EQ(queues.length(), 0u);
    EXPECT_EQ(queues.sinceLastArrival(), 0u);

    // While play awaits its answer nothing is kept.
    engine.accepts = false;
    queues.queue(message(8, 300, 0x2E));
    EXPECT_EQ(queues.length(), 0u);
}

} // namespace decode_ahead_test
