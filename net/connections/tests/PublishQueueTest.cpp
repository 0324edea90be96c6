// The publish queue on a clock the test sets: buffer times, the drop rules at 1, 1.5 and 2
// buffer times, the writer's pulls and the Buffer.Full / Buffer.Empty reports.

#include "net/connections/rtmp/MediaTag.h"
#include "net/connections/rtmp/PublishQueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace netconn {
namespace {

struct SetClock final : ConnectionClock {
    int32_t now { 5000 };
    int32_t getTime() override { return now; }
};

// A message of the kind at the time; video carries its frame kind (1 key, 2 inter, 3
// disposable) and Spark's codec number in its first byte.
MediaTag* media(MessageType type, uint32_t time, uint8_t frameKind = 2)
{
    auto* message = new MediaTag(4);
    uint8_t bytes[4] = { uint8_t(type == MessageType::Video ? frameKind << 4 | 2 : 0x62), 1, 2, 3 };
    message->append(bytes, 4);
    message->setType(uint8_t(type));
    message->setTimestamp(time);
    return message;
}

// Pulls every message of the kind; their times, in order.
std::vector<uint32_t> drain(PublishQueue& queue, PublishQueue::Kind kind)
{
    std::vector<uint32_t> times;
    int32_t streamId = 0;
    int32_t time = 0;
    while (MediaTag* message = queue.pull(kind, &streamId, &time)) {
        EXPECT_EQ(streamId, 7);
        EXPECT_EQ(uint32_t(time), message->timestamp());
        times.push_back(message->timestamp());
        delete message;
    }
    return times;
}

std::vector<std::string> texts(const std::vector<const char*>& codes)
{
    return std::vector<std::string>(codes.begin(), codes.end());
}

TEST(PublishQueue, BufferTimesAndAQueueThatIsOff)
{
    SetClock clock;
    PublishQueue queue(clock);
    struct Case {
        uint32_t given;
        uint32_t kept;
    };
    const Case cases[] = { { 0, 0 }, { 1, 500 }, { 100, 500 }, { 500, 500 }, { 501, 501 }, { 3000, 3000 } };
    for (const Case& c : cases) {
        queue.setBufferTime(c.given);
        EXPECT_EQ(queue.bufferTime(), c.kept) << c.given;
    }
    // Off, or not publishing: every message is deleted (the sanitizer checks nothing leaks).
    queue.setStreamId(7);
    queue.setBufferTime(0);
    queue.queue(media(MessageType::Video, 0, 1));
    queue.setBufferTime(1000);
    queue.setStreamId(0);
    queue.queue(media(MessageType::Audio, 0));
    queue.setStreamId(7);
    queue.queue(media(MessageType::Amf0Data, 0));
    EXPECT_EQ(queue.length(), 0u);
    EXPECT_EQ(queue.queuedMessages(PublishQueue::Kind::Audio) + queue.queuedMessages(PublishQueue::Kind::Video), 0u);
}

// Each row queues audio and inter pictures every 100 ms up to the lag, then one more message,
// and shows what is left of each queue.
TEST(PublishQueue, LagPastTheBufferTimeDropsPicturesThenEverything)
{
    struct Case {
        const char* what;
        uint32_t lag;
        MessageType nextType;
        uint8_t nextFrameKind;
        size_t audioLeft;
        size_t videoLeft;
        bool full;
    };
    const Case cases[] = {
        { "within the buffer time", 900, MessageType::Video, 3, 10, 11, false },
        // Past the buffer time a disposable picture goes, others still join.
        { "past it, disposable", 1200, MessageType::Video, 3, 13, 13, true },
        { "past it, inter", 1200, MessageType::Video, 2, 13, 14, true },
        // Past one and a half times, pictures go until a key frame; sound stays.
        { "past 1.5 times, inter", 1600, MessageType::Video, 2, 17, 0, true },
        { "past 1.5 times, key", 1600, MessageType::Video, 1, 17, 1, true },
        { "past 1.5 times, sound", 1600, MessageType::Audio, 0, 18, 0, true },
        // Past twice, everything goes.
        { "past twice, sound", 2100, MessageType::Audio, 0, 1, 0, true },
        { "past twice, key", 2100, MessageType::Video, 1, 0, 1, true },
    };
    for (const Case& c : cases) {
        SetClock clock;
        int wakes = 0;
        PublishQueue queue(clock, [&] { ++wakes; });
        queue.setBufferTime(1000);
        queue.setStreamId(7);
        queue.queue(media(MessageType::Video, 0, 1));
        for (uint32_t time = 0; time <= c.lag; time += 100) {
            queue.queue(media(MessageType::Audio, time));
            if (time > 0)
                queue.queue(media(MessageType::Video, time, 2));
        }
        queue.queue(media(c.nextType, c.lag + 100, c.nextFrameKind));
        EXPECT_EQ(queue.queuedMessages(PublishQueue::Kind::Audio), c.audioLeft) << c.what;
        EXPECT_EQ(queue.queuedMessages(PublishQueue::Kind::Video), c.videoLeft) << c.what;
        clock.now += PublishQueue::kNotifyInterval;
        std::vector<std::string> reported = texts(queue.notifyStep());
        EXPECT_EQ(reported, c.full ? std::vector<std::string> { "NetStream.Buffer.Full" } : std::vector<std::string> {}) << c.what;
        EXPECT_GT(wakes, 0) << c.what;
    }
    // After the video queue was emptied, inter pictures wait for a key frame.
    SetClock clock;
    PublishQueue queue(clock);
    queue.setBufferTime(1000);
    queue.setStreamId(7);
    for (uint32_t time = 0; time <= 1600; time += 100)
        queue.queue(media(MessageType::Audio, time));
    queue.queue(media(MessageType::Video, 1700, 2));
    EXPECT_EQ(drain(queue, PublishQueue::Kind::Video), std::vector<uint32_t> {});
    EXPECT_EQ(drain(queue, PublishQueue::Kind::Audio).size(), 17u);
    queue.queue(media(MessageType::Video, 1800, 2));
    queue.queue(media(MessageType::Video, 1900, 1));
    queue.queue(media(MessageType::Video, 2000, 3));
    EXPECT_EQ(drain(queue, PublishQueue::Kind::Video), (std::vector<uint32_t> { 1900, 2000 }));
}

TEST(PublishQueue, ReportsComeAtMostOnceASecondInTheOrderTheyHappened)
{
    SetClock clock;
    PublishQueue queue(clock);
    queue.setBufferTime(500);
    queue.setStreamId(7);
    // Nothing happened: nothing to say.
    clock.now += 1000;
    EXPECT_TRUE(queue.notifyStep().empty());
    // Filled past the buffer time, then sending caught up: Full, then Empty.
    for (uint32_t time = 0; time <= 700; time += 100)
        queue.queue(media(MessageType::Audio, time));
    clock.now += 10;
    EXPECT_EQ(drain(queue, PublishQueue::Kind::Audio).size(), 8u);
    EXPECT_EQ(queue.length(), 0u);
    // Within a second of the last report, nothing yet.
    clock.now += 500;
    EXPECT_TRUE(queue.notifyStep().empty());
    clock.now += 500;
    EXPECT_EQ(texts(queue.notifyStep()), (std::vector<std::string> { "NetStream.Buffer.Full", "NetStream.Buffer.Empty" }));
    // Ran empty, then filled again: Empty, then Full.
    queue.queue(media(MessageType::Audio, 800));
    clock.now += 10;
    drain(queue, PublishQueue::Kind::Audio);
    clock.now += 10;
    for (uint32_t time = 900; time <= 1600; time += 100)
        queue.queue(media(MessageType::Audio, time));
    clock.now += 1000;
    EXPECT_EQ(texts(queue.notifyStep()), (std::vector<std::string> { "NetStream.Buffer.Empty", "NetStream.Buffer.Full" }));
    clock.now += 1000;
    EXPECT_TRUE(queue.notifyStep().empty());
}

TEST(PublishQueue, LengthSpansBothQueuesAcrossAWrappedClock)
{
    SetClock clock;
    PublishQueue queue(clock);
    queue.setBufferTime(60000);
    queue.setStreamId(7);
    EXPECT_EQ(queue.length(), 0u);
    queue.queue(media(MessageType::Audio, 0xFFFFFF00u));
    EXPECT_EQ(queue.length(), 1u);
    queue.queue(media(MessageType::Video, 0x100, 1));
    EXPECT_EQ(queue.length(), 0x200u);
    EXPECT_EQ(queue.queuedBytes(PublishQueue::Kind::Video), 4u);
    queue.reset();
    EXPECT_EQ(queue.length(), 0u);
}

} // namespace
} // namespace netconn
