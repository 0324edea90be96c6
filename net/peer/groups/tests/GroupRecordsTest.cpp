#include "net/peer/groups/GroupSupportRecords.h"
#include "net/peer/groups/IndexSet.h"
#include "net/peer/support/ByteBuffer.h"
#include "net/peer/support/RangeSet.h"
#include "net/peer/tests/EngineFlowPair.h"
#include "net/peer/tests/PeerTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace peer {
namespace {

std::vector<uint8_t> bytesOf(const ByteBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.length());
}

std::vector<std::pair<uint64_t, uint64_t>> rangesOf(const RangeSet& set)
{
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    set.forEachRange(
        [](uint64_t first, uint64_t last, void* out) {
            static_cast<std::vector<std::pair<uint64_t, uint64_t>>*>(out)->push_back({ first, last });
            return true;
        },
        &ranges);
    return ranges;
}

// Whole sets and single changes as replication messages write them, and read back.
TEST(IndexSet, WritesAndReadsRangesWithGaps)
{
    using Ranges = std::vector<std::pair<uint64_t, uint64_t>>;
    struct Case {
        const char* what;
        Ranges ranges;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        { "{1..3, 7, 10..12}", { { 1, 3 }, { 7, 7 }, { 10, 12 } }, { 1, 2, 2, 0, 1, 2 } },
        { "one index", { { 5, 5 } }, { 5, 0 } },
        { "adjacent but apart by one", { { 0, 0 }, { 2, 2 } }, { 0, 0, 0, 0 } },
        { "large numbers", { { 300, 301 }, { 1000, 1000 } }, { 0x82, 0x2c, 1, 0x85, 0x39, 0 } },
        { "empty", {}, {} },
    };
    for (const Case& c : cases) {
        RefPtr<RangeSet> set = makeRef<RangeSet>();
        for (auto [first, last] : c.ranges)
            set->add(first, last);
        RefPtr<ByteBuffer> out = makeRef<ByteBuffer>();
        ASSERT_TRUE(appendIndexSet(*set, out.get())) << c.what;
        EXPECT_EQ(bytesOf(*out), c.bytes) << c.what;
        RefPtr<RangeSet> back = makeRef<RangeSet>();
        ASSERT_TRUE(readIndexSet(out->data(), out->data() + out->length(), back.get())) << c.what;
        EXPECT_EQ(rangesOf(*back), c.ranges) << c.what;
    }
    // A change names its first index, and the span when there is more than one.
    struct Change {
        uint64_t first;
        uint64_t last;
        std::vector<uint8_t> bytes;
        Ranges read;
    };
    const Change changes[] = {
        { 9, 9, { 9 }, { { 9, 9 } } },
        { 4, 6, { 4, 2 }, { { 4, 6 } } },
    };
    for (const Change& c : changes) {
        RefPtr<ByteBuffer> out = makeRef<ByteBuffer>();
        ASSERT_TRUE(appendIndexChange(c.first, c.last, out.get()));
        EXPECT_EQ(bytesOf(*out), c.bytes);
        RefPtr<RangeSet> back = makeRef<RangeSet>();
        ASSERT_TRUE(readIndexSet(out->data(), out->data() + out->length(), back.get()));
        EXPECT_EQ(rangesOf(*back), c.read);
    }
    RefPtr<ByteBuffer> out = makeRef<ByteBuffer>();
    EXPECT_FALSE(appendIndexChange(6, 4, out.get()));
    // A range without its length, a number cut short, and an index past 64 bits are refused.
    const std::vector<uint8_t> bad[] = {
        { 1, 2, 2 },
        { 1, 0x81 },
        { 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f, 5 },
        { 1, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f, 0 },
    };
    for (const std::vector<uint8_t>& bytes : bad) {
        RefPtr<RangeSet> back = makeRef<RangeSet>();
        EXPECT_FALSE(readIndexSet(bytes.data(), bytes.data() + bytes.size(), back.get())) << bytes.size();
    }
}

// A relay record's opener: makes the record's return flow on the session of a live flow pair, and
// counts how often it was asked and whether the relay was closed.
class RelayHost : public StreamRelayHost {
public:
    explicit RelayHost(testing::FlowPair& pair)
        : m_pair(pair)
    {
    }
    bool openReturnFlow(StreamFlowRecord* record) override
    {
        ++opens;
        if (refuse)
            return false;
        RefPtr<SendFlow> flow = m_pair.b.openFlow(m_pair.a, 7);
        record->setReturnFlow(flow.get());
        return bool(flow);
    }
    void closeRelay(StreamFlowRecord*) override { ++closes; }

    int opens { 0 };
    int closes { 0 };
    bool refuse { false };

private:
    testing::FlowPair& m_pair;
};

// A fresh record has no return flow and zero counts; the fragment notice opens the return flow
// once and writes "-" and the number; the record lets its host close the relay when it goes.
TEST(StreamFlowRecord, SendsFragmentNoticesOnOneReturnFlow)
{
    testing::FlowPair pair;
    ASSERT_TRUE(pair.open());
    ASSERT_TRUE(pair.send({ testing::patterned(10, 0) }));
    RelayHost host(pair);
    RefPtr<testing::Probe> stream = makeRef<testing::Probe>();
    {
        RefPtr<StreamFlowRecord> record = makeRef<StreamFlowRecord>(&host, stream.get(), pair.b.offered[0].get());
        EXPECT_EQ(record->returnFlow(), nullptr);
        EXPECT_EQ(record->highestFragment + record->fragmentsReceived + record->bytesReceived + record->dataMessagesReceived
                + record->dataBytesReceived,
            0u);
        EXPECT_EQ(stream->references(), 2);
        host.refuse = true;
        EXPECT_FALSE(record->sendFragmentNotice(1));
        host.refuse = false;
        ASSERT_TRUE(record->sendFragmentNotice(300));
        ASSERT_TRUE(record->sendFragmentNotice(5));
        EXPECT_EQ(host.opens, 2);
        ASSERT_TRUE(pair.link.runUntil([&] { return pair.a.messages.size() == 2; }, 5000));
        EXPECT_EQ(pair.a.messages[0].bytes, std::vector<uint8_t>({ 0x2d, 0x82, 0x2c }));
        EXPECT_EQ(pair.a.messages[1].bytes, std::vector<uint8_t>({ 0x2d, 0x05 }));
        record->returnFlow()->close();
    }
    EXPECT_EQ(host.closes, 1);
    EXPECT_EQ(stream->references(), 1);
}

TEST(GroupRecords, MemberKeysAndMeters)
{
    RefPtr<MemberKey> key = makeRef<MemberKey>();
    EXPECT_EQ(key->groupAddressText().length(), 0u);
    EXPECT_EQ(key->peerIdText().length(), 0u);
    RefPtr<GroupFlowMeter> meter = makeRef<GroupFlowMeter>(1000);
    EXPECT_EQ(meter->window(), 5000u);
    meter->count(1200, 1500);
    meter->count(800, 2000);
    EXPECT_EQ(meter->fragments, 2u);
    EXPECT_EQ(meter->bytes, 2000u);
    EXPECT_GT(meter->rate(2000), 0.0);
}

} // namespace
} // namespace peer
