#include "media/streams/StreamAudioBacklog.h"

#include <gtest/gtest.h>

#include <vector>

namespace media {
namespace {

// A stream whose sound arrives in 26 ms messages every 26 ms of the connection's clock, heard
// by an output that plays only half as fast: what waits grows by 13 ms a message. The catch-up
// steps go 128, 64, 32 as it passes 1.2, 2 and 3 times the target (the estimator's least, 120
// ms, with regular arrivals); at 10 s the stream drops what arrives until (ceiling - target) ms
// went (380 messages: the one that met the ceiling and 9,854 ms after it), while the output
// plays on, then takes sound again.
TEST(StreamAudioBacklog, ASlowOutputCatchesUpThenDropsAtTheCeiling)
{
    StreamAudioBacklog backlog;
    const uint32_t duration = 26;
    uint32_t clock = 5000;
    uint32_t waiting = 0;
    std::vector<int32_t> stepsSeen;
    int32_t firstDrop = -1;
    int32_t drops = 0;
    int32_t takenAfterDrops = 0;
    for (int32_t n = 0; n < 1400; ++n) {
        uint32_t timestamp = uint32_t(n) * duration;
        clock += duration;
        StreamAudioBacklog::Admission admission = backlog.admit(timestamp, duration, waiting, clock, false);
        if (admission == StreamAudioBacklog::Admission::Drop) {
            if (firstDrop < 0)
                firstDrop = n;
            ++drops;
        } else {
            if (drops)
                ++takenAfterDrops;
            int32_t step = backlog.catchUpStep(waiting);
            if (stepsSeen.empty() || stepsSeen.back() != step)
                stepsSeen.push_back(step);
            if (drops == 0) {
                // The step follows the wait against the target.
                uint32_t target = backlog.targetMs();
                int32_t expected = waiting * 10 <= target * 12 ? 0 : waiting > 3 * target ? 32 : waiting > 2 * target ? 64 : 128;
                EXPECT_EQ(step, expected) << n << " waiting " << waiting;
            }
            waiting += duration;
        }
        waiting = waiting > duration / 2 ? waiting - duration / 2 : 0;
    }
    EXPECT_EQ(backlog.targetMs(), 120u);
    EXPECT_EQ(stepsSeen, (std::vector<int32_t> { 0, 128, 64, 32 }));
    // The wait reaches 10 s after about 10000 / 13 messages.
    EXPECT_NEAR(firstDrop, 10000 / 13, 3);
    EXPECT_EQ(drops, 380 * ((1400 - firstDrop) / (380 + 385)) + std::min(380, (1400 - firstDrop) % (380 + 385)));
    EXPECT_GT(takenAfterDrops, 0);
}

// Speech is taken at any wait; a skip under way drops it like any other message, counted by its
// own length.
TEST(StreamAudioBacklog, SpeechIsTakenAtTheCeilingAndASkipCountsEachMessage)
{
    StreamAudioBacklog backlog;
    EXPECT_EQ(backlog.admit(0, 20, 20000, 100, true), StreamAudioBacklog::Admission::Take);
    EXPECT_EQ(backlog.admit(20, 40, 10000, 120, false), StreamAudioBacklog::Admission::Drop);
    EXPECT_EQ(backlog.skipRemainingMs(), 10000 - 120 - 40);
    EXPECT_EQ(backlog.admit(60, 9000, 0, 140, false), StreamAudioBacklog::Admission::Drop);
    EXPECT_EQ(backlog.admit(9060, 840, 0, 160, true), StreamAudioBacklog::Admission::Drop);
    EXPECT_EQ(backlog.skipRemainingMs(), 0);
    EXPECT_EQ(backlog.admit(9900, 20, 0, 180, false), StreamAudioBacklog::Admission::Take);
    // Once back at the target the catching up stops.
    EXPECT_EQ(backlog.catchUpStep(200), 128);
    EXPECT_EQ(backlog.catchUpStep(130), 128);
    EXPECT_EQ(backlog.catchUpStep(120), 0);
    EXPECT_EQ(backlog.catchUpStep(130), 0);
    backlog.reset();
    EXPECT_EQ(backlog.skipRemainingMs(), 0);
    // Sound handed ahead on purpose counts in the target: 300 ms ahead, 480 ms wait in all.
    StreamAudioBacklog ahead(300);
    EXPECT_EQ(ahead.targetMs(), 420u);
    EXPECT_EQ(ahead.catchUpStep(480), 0);
    EXPECT_EQ(ahead.catchUpStep(505), 128);
}

} // namespace
} // namespace media
