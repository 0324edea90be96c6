#include "EngineFlowPair.h"
#include "net/peer/engine/Session.h"

#include <gtest/gtest.h>

namespace peer {
namespace {

using testing::FlowPair;
using testing::LinkEndpoint;
using testing::patterned;
using testing::TestLink;

constexpr uint64_t kIdleLimit = 3600000;
constexpr uint32_t kIdleProbePeriod = 5000;
// Far beyond the instance's idle limit, so that no session keepalive speaks during a test.
constexpr uint32_t kDistantKeepalive = 4 * 3600000;

// One endpoint with a flow to each of two others. The first end last wrote to both: to the
// second other end 2 ms after the first, so the session to the first other end has the earliest
// sending activity. The others answered last, so the first end is the quietest of the three.
struct QuietTrio {
    QuietTrio()
        : link(5)
        , a(link, 4000, 21)
        , b(link, 4001, 22)
        , c(link, 4002, 23)
    {
        for (LinkEndpoint* endpoint : { &a, &b, &c })
            endpoint->instance().setKeepalivePeriod(kDistantKeepalive);
        toB = a.openFlow(b);
        toC = a.openFlow(c);
        link.capture = true;
    }
    bool settle()
    {
        if (!toB || !toC || !link.runUntil([&] { return toB->isWritable() && toC->isWritable(); }, 30000))
            return false;
        // A first message opens the flows at the far ends, which keeps their sessions in use.
        std::vector<uint8_t> message = patterned(100, 1);
        toB->write(message.data(), uint32_t(message.size()), nullptr);
        toC->write(message.data(), uint32_t(message.size()), nullptr);
        if (!link.runUntil([&] { return b.messages.size() == 1 && c.messages.size() == 1; }, 1000))
            return false;
        // Half an hour in, a last exchange: the idle probe that the instance set up when it was
        // made has to move to an hour after it.
        link.runFor(kIdleLimit / 2);
        toC->write(message.data(), uint32_t(message.size()), nullptr);
        link.runFor(2);
        toB->write(message.data(), uint32_t(message.size()), nullptr);
        if (!link.runUntil([&] { return b.messages.size() == 2 && c.messages.size() == 2; }, 1000))
            return false;
        link.runFor(5000);
        return b.offered.size() == 1 && c.offered.size() == 1;
    }
    Session* session(SendFlow* flow) { return flow->session(); }
    // The time of the first end's last datagram, and whether it sent one.
    bool lastSentByA(uint64_t* time) const
    {
        for (auto it = link.captured.rbegin(); it != link.captured.rend(); ++it) {
            if (it->from->equals(&a.address())) {
                *time = it->time;
                return true;
            }
        }
        return false;
    }
    // The datagrams of the first end captured at or after the time.
    std::vector<const TestLink::Captured*> sentByASince(uint64_t time) const
    {
        std::vector<const TestLink::Captured*> sent;
        for (const TestLink::Captured& datagram : link.captured) {
            if (datagram.time >= time && datagram.from->equals(&a.address()))
                sent.push_back(&datagram);
        }
        return sent;
    }
    TestLink link;
    LinkEndpoint a;
    LinkEndpoint b;
    LinkEndpoint c;
    RefPtr<SendFlow> toB;
    RefPtr<SendFlow> toC;
};

// After an hour without any transmission the instance pings the session whose last sending
// activity is the earliest: exactly an hour after its last datagram, not an hour after it was
// made, and nothing before.
TEST(EngineSession, AnHourWithoutTransmissionProbesTheQuietestSession)
{
    QuietTrio trio;
    ASSERT_TRUE(trio.settle());
    uint64_t last = 0;
    ASSERT_TRUE(trio.lastSentByA(&last));
    ASSERT_TRUE(timeBefore(trio.session(trio.toC.get())->lastSendTime(), trio.session(trio.toB.get())->lastSendTime()));
    trio.link.captured.clear();
    ASSERT_TRUE(trio.link.runUntil([&] { return !trio.link.captured.empty(); }, 2 * kIdleLimit));
    ASSERT_EQ(trio.link.captured.front().time, last + kIdleLimit);
    ASSERT_TRUE(trio.link.captured.front().from->equals(&trio.a.address()));
    trio.link.runFor(100);
    // One datagram, to the first other end, which answers it at once; the second other end hears
    // nothing. (Its chunks are not read here: the far end's cipher takes each sequence number once.)
    std::vector<const TestLink::Captured*> sent = trio.sentByASince(last + kIdleLimit);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0]->to->equals(&trio.c.address()));
    ASSERT_EQ(trio.link.captured.size(), 2u);
    EXPECT_TRUE(trio.link.captured[1].from->equals(&trio.c.address()));
    EXPECT_EQ(trio.link.captured[1].time, last + kIdleLimit + 10);
    EXPECT_FALSE(trio.session(trio.toC.get())->isUnackedClockRunning());
    EXPECT_EQ(trio.a.instance().dropCounts().undecryptable, 0u);
}

// While nothing the instance queues goes out, the probe comes again every 5 s, each time to the
// quietest session not already waiting for an answer; once the pings go out and are answered,
// the next probe is an hour after that.
TEST(EngineSession, WhileNothingGoesOutTheIdleProbeRepeatsEveryFiveSeconds)
{
    QuietTrio trio;
    ASSERT_TRUE(trio.settle());
    uint64_t last = 0;
    ASSERT_TRUE(trio.lastSentByA(&last));
    Session* toB = trio.session(trio.toB.get());
    Session* toC = trio.session(trio.toC.get());
    trio.link.runFor(last + kIdleLimit - 1 - trio.link.now());
    trio.a.holdTransmit = true;
    struct Step {
        uint64_t at;
        bool cWaits;
        bool bWaits;
    };
    const Step steps[] = {
        { last + kIdleLimit - 1, false, false },
        { last + kIdleLimit, true, false },
        { last + kIdleLimit + kIdleProbePeriod - 1, true, false },
        { last + kIdleLimit + kIdleProbePeriod, true, true },
        { last + kIdleLimit + 2 * kIdleProbePeriod + 1, true, true },
    };
    for (const Step& step : steps) {
        trio.link.runFor(step.at - trio.link.now());
        EXPECT_EQ(toC->isUnackedClockRunning(), step.cWaits) << step.at - last;
        EXPECT_EQ(toB->isUnackedClockRunning(), step.bWaits) << step.at - last;
    }
    // Let the pings out: both other ends answer, and the instance is quiet for another hour.
    trio.a.holdTransmit = false;
    uint64_t released = trio.link.now();
    trio.link.runFor(1000);
    EXPECT_FALSE(toC->isUnackedClockRunning());
    EXPECT_FALSE(toB->isUnackedClockRunning());
    EXPECT_EQ(toB->state(), Session::Open);
    EXPECT_EQ(toC->state(), Session::Open);
    uint64_t flushed = 0;
    ASSERT_TRUE(trio.lastSentByA(&flushed));
    EXPECT_LT(flushed, released + 1000);
    trio.link.runFor(flushed + kIdleLimit - 1 - trio.link.now());
    EXPECT_TRUE(trio.sentByASince(flushed + 1).empty());
}

// The round-trip estimate of a session, measured on one path, starts again from the first
// sample taken after the session moves to a new far address or a new interface: that sample
// sets it outright instead of being averaged into the old one, so a few samples of the new path
// give its round trip. A path that only gets slower keeps averaging, for many samples.
TEST(EngineSession, MovingToANewPathRestartsTheRoundTripEstimate)
{
    enum class Move { None, FarAddress, NearInterface };
    struct Case {
        const char* what;
        Move move;
        bool restarts;
    };
    const Case cases[] = {
        { "the same path, slower", Move::None, false },
        { "the far end at a new address", Move::FarAddress, true },
        { "the near end on a new interface", Move::NearInterface, true },
    };
    for (const Case& c : cases) {
        FlowPair pair;
        ASSERT_TRUE(pair.open()) << c.what;
        for (uint32_t i = 0; i < 8; ++i)
            ASSERT_TRUE(pair.send({ patterned(2000, i) })) << c.what;
        Session* session = pair.flow->session();
        uint32_t shortPath = session->srtt();
        EXPECT_LT(shortPath, 60u) << c.what;
        // The new path takes 600 ms there and back.
        pair.link.setDelay(300, 0);
        pair.link.runFor(1100);
        int32_t oldInterface = session->interfaceKey();
        int32_t newInterface = oldInterface;
        if (c.move == Move::FarAddress)
            pair.b.alias = testing::loopbackAddress(4801);
        if (c.move == Move::NearInterface)
            newInterface = pair.a.moveToNewInterface(RelayInterface);
        // The far end's acknowledgement comes from the new path; the session probes it, moves
        // when the answer comes, and tells its flows.
        ASSERT_TRUE(pair.send({ patterned(100, 9) })) << c.what;
        if (c.move != Move::None)
            ASSERT_TRUE(pair.link.runUntil([&] { return pair.a.addressChanges == 1; }, 5000)) << c.what;
        EXPECT_EQ(session->interfaceKey(), newInterface) << c.what;
        // More samples from the new path.
        uint64_t sentBefore = pair.a.sentByKind[RelayInterface];
        ASSERT_TRUE(pair.send({ patterned(3000, 10), patterned(3000, 11) })) << c.what;
        pair.link.runFor(1000);
        if (c.restarts) {
            EXPECT_GE(session->srtt(), 590u) << c.what;
            EXPECT_LE(session->srtt(), 640u) << c.what;
        } else {
            EXPECT_LT(session->srtt(), 560u) << c.what;
        }
        // Data goes out on the session's interface only.
        EXPECT_EQ(pair.a.sentByKind[RelayInterface] > sentBefore, c.move == Move::NearInterface) << c.what;
    }
}

} // namespace
} // namespace peer
