/*
 * Checks how FlowBarrierSet holds receiving flows at a numbered barrier and lets them go once
 * enough joins have come. Each test opens two flows over a simulated link, joins them to barriers,
 * then looks at their receive order and at how many messages get through. The fixture's open must
 * succeed before a test touches a flow.
 */
#include "net/peer/adapter/FlowBarrierSet.h"
#include "net/peer/tests/EngineTestLink.h"

#include <gtest/gtest.h>

namespace peer {
namespace {

using testing::LinkEndpoint;
using testing::TestLink;

// Two flows from a to b, each with one message waiting in b's buffer order; b's flows as offered.
struct BarrierFixture {
    TestLink link;
    LinkEndpoint a { link, 1000, 1 };
    LinkEndpoint b { link, 1001, 2 };
    std::vector<RefPtr<SendFlow>> senders;

    // The receive order is set before any flow opens, so both flows are offered to b with it.
    explicit BarrierFixture(ReceiveOrder order)
    {
        b.receiveOrder = order;
        link.setDelay(10, 0);
    }
    // Valid only after open. Index i is the order of offering, which the tests take to match
    // senders[i].
    RecvFlow* flow(size_t i) { return b.offered[i].get(); }
    // Writes one message on each sending flow and runs the link until both flows are offered
    // to b.
    void open()
    {
        for (uint64_t number = 1; number <= 2; ++number) {
            senders.push_back(a.openFlow(b, number));
            ASSERT_TRUE(senders.back());
            ASSERT_TRUE(link.runUntil([&] { return senders.back()->isWritable(); }, 30000));
        }
        for (auto& sender : senders)
            sender->write(reinterpret_cast<const uint8_t*>("m"), 1, nullptr);
        ASSERT_TRUE(link.runUntil([&] { return b.offered.size() == 2 && b.messages.size() == 2; }, 10000));
        // Drops the two opening messages, so that the tests count from zero.
        b.messages.clear();
    }
    // Returns how many messages b got from either flow while the link ran for 2000, far longer
    // than its delay of 10; 0 therefore means held, not late.
    size_t deliverAfterWrite(size_t i)
    {
        size_t before = b.messages.size();
        senders[i]->write(reinterpret_cast<const uint8_t*>("n"), 1, nullptr);
        link.runFor(2000);
        return b.messages.size() - before;
    }
};

TEST(FlowBarrierSet, HoldsEachFlowUntilTheBarrierHasItsCountThenReleasesAll)
{
    BarrierFixture fixture(ReceiveOrder::InSequence);
    ASSERT_NO_FATAL_FAILURE(fixture.open());
    RefPtr<FlowBarrierSet> barriers = makeRef<FlowBarrierSet>();
    ASSERT_TRUE(barriers->join(fixture.flow(0), 7, 2));
    EXPECT_EQ(fixture.flow(0)->receiveOrder(), ReceiveOrder::Held);
    EXPECT_TRUE(barriers->hasBarrier(7));
    // Held: nothing of the first flow is delivered; the second still delivers.
    EXPECT_EQ(fixture.deliverAfterWrite(0), 0u);
    EXPECT_EQ(fixture.deliverAfterWrite(1), 1u);
    // A later announcement with another count does not change the stored count of 2.
    ASSERT_TRUE(barriers->join(fixture.flow(1), 7, 5));
    // This is the second join of the 2 first announced, so the barrier is complete and gone. Had
    // the 5 replaced the 2, three more joins would be needed.
    EXPECT_FALSE(barriers->hasBarrier(7));
    EXPECT_EQ(fixture.flow(0)->receiveOrder(), ReceiveOrder::InSequence);
    EXPECT_EQ(fixture.flow(1)->receiveOrder(), ReceiveOrder::InSequence);
    // The release needs the link to run before it shows: one message came from the second flow
    // earlier, and the held one makes two.
    fixture.link.runFor(100);
    // The held message arrives on release.
    ASSERT_EQ(fixture.b.messages.size(), 2u);
    EXPECT_EQ(fixture.b.messages.back().bytes, std::vector<uint8_t>({ 'n' }));
}

// The count is of joins, not of distinct flows. At the second join the flow is already Held, so
// the order to restore must be the one saved at the first; saving it again would leave the flow
// held for good.
TEST(FlowBarrierSet, TwoJoinsOfOneFlowCountTwiceAndEndInItsFirstOrder)
{
    BarrierFixture fixture(ReceiveOrder::InSequence);
    ASSERT_NO_FATAL_FAILURE(fixture.open());
    RefPtr<FlowBarrierSet> barriers = makeRef<FlowBarrierSet>();
    ASSERT_TRUE(barriers->join(fixture.flow(0), 3, 2));
    ASSERT_TRUE(barriers->join(fixture.flow(0), 3, 2));
    EXPECT_FALSE(barriers->hasBarrier(3));
    EXPECT_EQ(fixture.flow(0)->receiveOrder(), ReceiveOrder::InSequence);
}

TEST(FlowBarrierSet, AFlowDeliveringAsArrivedIsNeverHeld)
{
    BarrierFixture fixture(ReceiveOrder::AsArrived);
    ASSERT_NO_FATAL_FAILURE(fixture.open());
    RefPtr<FlowBarrierSet> barriers = makeRef<FlowBarrierSet>();
    // The join succeeds and counts, though the flow's order is left alone.
    ASSERT_TRUE(barriers->join(fixture.flow(0), 1, 2));
    EXPECT_EQ(fixture.flow(0)->receiveOrder(), ReceiveOrder::AsArrived);
    EXPECT_EQ(fixture.deliverAfterWrite(0), 1u);
    ASSERT_TRUE(barriers->join(fixture.flow(1), 1, 2));
    EXPECT_EQ(fixture.flow(0)->receiveOrder(), ReceiveOrder::AsArrived);
}

// Two barriers of 3 get one join each, so neither can fill; only the end of the inner scope, which
// drops the set's reference, can free the flows.
TEST(FlowBarrierSet, DestroyingTheSetReleasesEveryHeldFlow)
{
    BarrierFixture fixture(ReceiveOrder::InSequence);
    ASSERT_NO_FATAL_FAILURE(fixture.open());
    {
        RefPtr<FlowBarrierSet> barriers = makeRef<FlowBarrierSet>();
        ASSERT_TRUE(barriers->join(fixture.flow(0), 1, 3));
        ASSERT_TRUE(barriers->join(fixture.flow(1), 2, 3));
        EXPECT_EQ(fixture.deliverAfterWrite(0), 0u);
    }
    EXPECT_EQ(fixture.flow(0)->receiveOrder(), ReceiveOrder::InSequence);
    EXPECT_EQ(fixture.flow(1)->receiveOrder(), ReceiveOrder::InSequence);
    fixture.link.runFor(100);
    // Only the first flow was written to after open, so its one held message is all that arrives.
    EXPECT_EQ(fixture.b.messages.size(), 1u);
}

} // namespace
} // namespace peer
