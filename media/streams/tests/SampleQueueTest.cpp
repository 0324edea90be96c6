// The video messages waiting for a stream's decoder: what `popDue` hands to the decoder and what
// it passes over when decoding falls behind the play head, by tables of queues.

#include "media/streams/SampleQueue.h"

#include "media/streams/MessageQueue.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace sample_queue_test {

using netconn::MediaTag;

// A queued message in a table: 'K' a Spark key frame, 'P' an inter frame, 'C' an AVC
// configuration, 'A' an AVC key picture and 'B' an AVC inter picture, with its time and, for
// AVC pictures, its composition offset.
struct Entry {
    char kind;
    uint32_t timeMs;
    int32_t offsetMs;
};

std::unique_ptr<MediaTag> messageOf(const Entry& e)
{
    std::vector<uint8_t> payload;
    switch (e.kind) {
    case 'K':
        payload = { 0x12, 0, 0, 0 };
        break;
    case 'P':
        payload = { 0x22, 0, 0, 0 };
        break;
    case 'C':
        payload = { 0x17, media::kAvcSequenceHeader, 0, 0, 0, 1 };
        break;
    default: {
        uint32_t offset = uint32_t(e.offsetMs) & 0xFFFFFF;
        payload = { uint8_t(e.kind == 'A' ? 0x17 : 0x27), media::kAvcNalUnits, uint8_t(offset >> 16), uint8_t(offset >> 8),
            uint8_t(offset), 0, 0, 0, 2 };
    }
    }
    auto message = std::make_unique<MediaTag>(uint32_t(payload.size()));
    message->append(payload.data(), uint32_t(payload.size()));
    message->setType(netconn::MessageType::Video);
    message->setTimestamp(e.timeMs);
    return message;
}

// Spark pictures every 40 ms from 0 to 1200, key frames at 0 and 960.
std::vector<Entry> sparkEvery40()
{
    std::vector<Entry> entries;
    for (uint32_t t = 0; t <= 1200; t += 40)
        entries.push_back({ t == 0 || t == 960 ? 'K' : 'P', t, 0 });
    return entries;
}

TEST(SampleQueue, ADueMessageIsTheLastKeyFrameAtOrBeforeThePlayHead)
{
    struct Case {
        const char* what;
        std::vector<Entry> queue;
        int64_t playHeadMs;
        uint32_t poppedMs;
        uint32_t dropped;
    };
    const Case cases[] = {
        { "late: cut back to the key frame at 960", sparkEvery40(), 1000, 960, 24 },
        { "the play head on a key frame", sparkEvery40(), 960, 960, 24 },
        { "the play head past the queue", sparkEvery40(), 5000, 960, 24 },
        { "late, but no key frame since the oldest", sparkEvery40(), 900, 0, 0 },
        { "nothing late", sparkEvery40(), 0, 0, 0 },
        { "no play head", sparkEvery40(), std::numeric_limits<int64_t>::min(), 0, 0 },
        { "the oldest a key frame before the play head", { { 'P', 0, 0 }, { 'K', 40, 0 }, { 'P', 80, 0 } }, 100, 40, 1 },
        { "a key frame after the play head is not taken",
            { { 'P', 0, 0 }, { 'P', 40, 0 }, { 'K', 200, 0 }, { 'P', 240, 0 } }, 100, 0, 0 },
        { "a configuration stops the walk",
            { { 'K', 0, 0 }, { 'P', 40, 0 }, { 'C', 80, 0 }, { 'A', 80, 0 }, { 'B', 120, 0 } }, 500, 80, 2 },
        { "a configuration at the head goes first", { { 'C', 0, 0 }, { 'A', 0, 0 }, { 'B', 40, 0 } }, 500, 0, 0 },
        { "an AVC key picture presented after the play head is not taken",
            { { 'A', 0, 0 }, { 'B', 40, 0 }, { 'A', 80, 200 }, { 'B', 120, 0 } }, 100, 0, 0 },
        { "an AVC key picture presented before it is",
            { { 'A', 0, 0 }, { 'B', 40, 0 }, { 'A', 80, 0 }, { 'B', 120, 40 } }, 100, 80, 2 },
        { "one message", { { 'P', 0, 0 } }, 1000, 0, 0 },
    };
    for (const Case& c : cases) {
        media::SampleQueue queue;
        uint64_t bytes = 0;
        for (const Entry& e : c.queue) {
            auto message = messageOf(e);
            bytes += message->dataSize();
            queue.append(std::move(message));
        }
        EXPECT_EQ(queue.totalBytes(), bytes) << c.what;
        uint32_t dropped = 0;
        std::unique_ptr<MediaTag> popped = queue.popDue(c.playHeadMs, dropped);
        ASSERT_NE(popped, nullptr) << c.what;
        EXPECT_EQ(popped->timestamp(), c.poppedMs) << c.what;
        EXPECT_EQ(dropped, c.dropped) << c.what;
        EXPECT_EQ(queue.size(), c.queue.size() - c.dropped - 1) << c.what;
        // What is left is what follows the message handed on, its bytes counted.
        uint64_t left = 0;
        for (size_t i = c.dropped + 1; i < c.queue.size(); ++i)
            left += messageOf(c.queue[i])->dataSize();
        EXPECT_EQ(queue.totalBytes(), left) << c.what;
    }
}

TEST(SampleQueue, SpanOldestAndClear)
{
    media::SampleQueue queue;
    uint32_t dropped = 0;
    EXPECT_EQ(queue.popDue(1000, dropped), nullptr);
    EXPECT_EQ(queue.popOldest(), nullptr);
    EXPECT_EQ(queue.span(), 0);
    for (const Entry& e : std::vector<Entry> { { 'C', 0, 0 }, { 'A', 0, 80 }, { 'B', 40, 160 } })
        queue.append(messageOf(e));
    // Presentation times: 0, 80, 200.
    EXPECT_EQ(queue.span(), 200);
    EXPECT_EQ(queue.popOldest()->timestamp(), 0u);
    EXPECT_EQ(queue.span(), 120);
    queue.clear();
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.totalBytes(), 0u);
    EXPECT_EQ(dropped, 0u);
}

} // namespace sample_queue_test
