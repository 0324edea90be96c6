#include "net/connections/rtmp/MediaTag.h"
#include "net/connections/rtmp/NetEventQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace netconn {
namespace {

TEST(MediaTag, HeaderFieldsKeepTheirBytes)
{
    MediaTag tag(0);
    tag.setType(MessageType::Video);
    tag.setTimestamp(0x12345678);
    tag.setDataSize(0x01ABCDEF);
    tag.setStreamId(0x01020304);
    const uint8_t expected[MediaTag::kHeaderSize] = { 9, 0xAB, 0xCD, 0xEF, 0x34, 0x56, 0x78, 0x12, 0x02, 0x03, 0x04 };
    EXPECT_EQ(std::memcmp(tag.headerBytes(), expected, sizeof expected), 0);
    EXPECT_EQ(tag.timestamp(), 0x12345678u);
    EXPECT_EQ(tag.dataSize(), 0xABCDEFu) << "24-bit fields drop the higher bits";
    EXPECT_EQ(tag.streamId(), 0x020304u);

    ASSERT_NE(tag.data(), nullptr);
    EXPECT_EQ(tag.capacity(), 0u);
    const uint8_t zeros[4] = {};
    EXPECT_EQ(std::memcmp(tag.data(), zeros, 4), 0) << "four zero bytes follow every payload";
}

TEST(MediaTag, GrowsAppendsAndCopies)
{
    MediaTag tag(4);
    const uint8_t ten[10] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    ASSERT_TRUE(tag.append(ten, 10));
    EXPECT_EQ(tag.capacity(), 10u) << "append grows to exactly what it needs";
    ASSERT_TRUE(tag.append(ten, 2));
    EXPECT_EQ(tag.capacity(), 12u);
    EXPECT_EQ(tag.dataSize(), 12u);
    tag.setType(MessageType::Audio);

    MediaTag target(4);
    ASSERT_EQ(tag.copy(&target), &target);
    EXPECT_EQ(target.capacity(), 12u);
    EXPECT_EQ(std::memcmp(target.data(), tag.data(), 12), 0);
    EXPECT_EQ(std::memcmp(target.headerBytes(), tag.headerBytes(), MediaTag::kHeaderSize), 0);

    MediaTag* fresh = tag.copy(nullptr);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->dataSize(), 12u);
    delete fresh;

    ASSERT_TRUE(tag.reserve(3));
    EXPECT_EQ(tag.capacity(), 12u) << "reserve never shrinks";
    EXPECT_EQ(tag.dataSize(), 3u);
}

TEST(MediaTag, KindAndCodecFollowTheType)
{
    struct Case {
        uint8_t type;
        uint8_t firstByte;
        MediaKind kind;
        int32_t codec;
    };
    const Case cases[] = {
        { 8, 0x2F, MediaKind::Audio, 2 },
        { 0x28, 0xAF, MediaKind::Audio, 10 },
        { 9, 0x17, MediaKind::Video, 7 },
        { 0x29, 0x22, MediaKind::Video, 2 },
        { 23, 0x17, MediaKind::Type23, -1 },
        { 20, 0x02, MediaKind::Other, -1 },
        { 18, 0x02, MediaKind::Other, -1 },
    };
    for (const Case& c : cases) {
        MediaTag tag(1);
        tag.setType(c.type);
        tag.append(&c.firstByte, 1);
        EXPECT_EQ(tag.kind(), c.kind) << int(c.type);
        EXPECT_EQ(tag.codecId(), c.codec) << int(c.type);
    }
}

TEST(MediaTag, PayloadWordsPastTheSizeReadZero)
{
    MediaTag tag(8);
    const uint8_t bytes[] = { 0, 0, 0x10, 0 };
    tag.append(bytes, 4);
    EXPECT_EQ(tag.payloadU32(0), 4096u);
    EXPECT_EQ(tag.payloadU32(2), 0x10000000u);
    EXPECT_EQ(tag.payloadU8(4), 0);
}

TEST(MediaTag, LiveCapacityStaysExactAcrossThreads)
{
    int64_t before = MediaTag::liveCapacity();
    auto churn = [] {
        for (int i = 0; i < 2000; ++i) {
            MediaTag tag(100);
            tag.grow(300);
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(churn);
    MediaTag kept(50);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(MediaTag::liveCapacity(), before + 50);
}

TEST(NetEventQueue, PopsInOrderAndEmptiesCleanly)
{
    NetEventQueue queue;
    auto* first = new NetEventRecord;
    first->code.assignCString("NetConnection.Connect.Success");
    auto* second = new NetEventRecord;
    second->payload = static_cast<uint8_t*>(std::malloc(16));
    second->payloadLength = 16;
    queue.push(first);
    queue.push(second);
    NetEventRecord* popped = queue.pop();
    EXPECT_EQ(popped, first);
    delete popped;
    popped = queue.pop();
    EXPECT_EQ(popped, second);
    EXPECT_EQ(queue.pop(), nullptr);
    queue.push(popped);
    EXPECT_EQ(queue.pop(), popped) << "a push after emptying sets head and tail again";
    queue.push(popped);
    queue.clear();
    EXPECT_EQ(queue.pop(), nullptr) << "clearing frees the records and the payload they still hold";
}


// The network threads push while the player's thread pops: every record arrives once, each
// thread's records in the order it pushed them.
TEST(NetEventQueue, RecordsPushedOnOtherThreadsArriveOnceAndInOrder)
{
    constexpr uint32_t kThreads = 2;
    constexpr uint32_t kRecords = 2000;
    NetEventQueue queue;
    std::atomic<uint32_t> finished { 0 };
    std::vector<std::thread> pushers;
    for (uint32_t t = 0; t < kThreads; ++t) {
        pushers.emplace_back([&, t] {
            for (uint32_t i = 0; i < kRecords; ++i) {
                auto* record = new NetEventRecord;
                record->kind = t << 16 | i;
                queue.push(record);
            }
            finished.fetch_add(1);
        });
    }
    std::vector<uint32_t> next(kThreads, 0);
    uint32_t received = 0;
    bool inOrder = true;
    // Ends once every pusher has finished and the queue is empty, however many records came.
    for (;;) {
        bool allPushed = finished.load() == kThreads;
        NetEventRecord* record = queue.pop();
        if (!record) {
            if (allPushed)
                break;
            std::this_thread::yield();
            continue;
        }
        uint32_t thread = record->kind >> 16;
        if (thread >= kThreads || (record->kind & 0xFFFF) != next[thread])
            inOrder = false;
        else
            ++next[thread];
        ++received;
        delete record;
    }
    for (std::thread& pusher : pushers)
        pusher.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(received, kThreads * kRecords);
}

} // namespace
} // namespace netconn
