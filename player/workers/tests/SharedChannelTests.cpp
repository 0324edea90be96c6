#include "player/workers/SharedChannel.h"

#include "vm/threads/Isolate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace player {
namespace {

using pondrak::FixedHeapRef;
using pondrak::TransferRecord;
using Outcome = SharedChannel::SendOutcome;

struct Number : TransferRecord {
    explicit Number(int v) : value(v) { }
    int value;
};

int take(SharedChannel& channel, bool block = false)
{
    TransferRecord* record = channel.receive(block, nullptr);
    if (!record)
        return -1;
    int value = static_cast<Number*>(record)->value;
    delete record;
    return value;
}

template <typename Condition> bool eventually(Condition condition)
{
    for (int i = 0; i < 2000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Long enough for a sender that should block to have returned if it did not.
void settle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

struct Recorder : ChannelListener {
    explicit Recorder(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) { }
    void channelStateChanged(ChannelState state) override { log.push_back(name + " " + channelStateName(state)); }
    void channelMessageArrived() override { log.push_back(name + " message"); }
    std::string name;
    std::vector<std::string>& log;
};

TEST(PlayerSharedChannel, ANonBlockingReceiveOnAnEmptyChannelAnswersAtOnce)
{
    FixedHeapRef<SharedChannel> channel = SharedChannel::create(1, 2);
    EXPECT_EQ(channel->senderId(), 1);
    EXPECT_EQ(channel->receiverId(), 2);
    EXPECT_FALSE(channel->messageAvailable());
    EXPECT_EQ(take(*channel.get()), -1);
    // Ids come from one process-wide counter.
    EXPECT_GT(SharedChannel::create(0, 0)->id(), channel->id());
}

// The default limit never blocks; messages come out in sending order.
TEST(PlayerSharedChannel, WithoutALimitSendsNeverBlock)
{
    FixedHeapRef<SharedChannel> channel = SharedChannel::create(1, 2);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(channel->send(new Number(i), -1, nullptr), Outcome::Delivered);
    EXPECT_EQ(channel->queueLength(), 100);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(take(*channel.get()), i);
}

// A limit of 2 blocks the third send while two messages are queued; a limit of 0 returns only
// once the receiver took the message.
TEST(PlayerSharedChannel, QueueLimitsBlockTheSender)
{
    for (int limit : { 2, 0 }) {
        SCOPED_TRACE(limit);
        FixedHeapRef<SharedChannel> channel = SharedChannel::create(1, 2);
        if (limit == 2) {
            ASSERT_EQ(channel->send(new Number(0), limit, nullptr), Outcome::Delivered);
            ASSERT_EQ(channel->send(new Number(1), limit, nullptr), Outcome::Delivered);
        }
        std::atomic<int> outcome { -1 };
        std::thread sender([&] { outcome = int(channel->send(new Number(7), limit, nullptr)); });
        settle();
        EXPECT_EQ(outcome.load(), -1);
        if (limit == 2) {
            EXPECT_EQ(take(*channel.get()), 0);
            ASSERT_TRUE(eventually([&] { return outcome.load() != -1; }));
            EXPECT_EQ(channel->queueLength(), 2);
        } else {
            ASSERT_TRUE(eventually([&] { return channel->messageAvailable(); }));
            settle();
            EXPECT_EQ(outcome.load(), -1);
            EXPECT_EQ(take(*channel.get()), 7);
            ASSERT_TRUE(eventually([&] { return outcome.load() != -1; }));
        }
        sender.join();
        EXPECT_EQ(outcome.load(), int(Outcome::Delivered));
    }
}

// Closing with two queued messages: closing, both still arrive, then closed with a state
// notice; nothing more is taken. An empty channel closes at once.
TEST(PlayerSharedChannel, ClosingDrainsTheQueueThenCloses)
{
    std::vector<std::string> log;
    Recorder first("first", log), second("second", log);
    FixedHeapRef<SharedChannel> channel = SharedChannel::create(1, 2);
    channel->addListener(&first);
    channel->addListener(&second);
    channel->send(new Number(1), -1, nullptr);
    channel->send(new Number(2), -1, nullptr);
    channel->close();
    EXPECT_EQ(channel->state(), ChannelState::Closing);
    auto* refused = new Number(3);
    EXPECT_EQ(channel->send(refused, -1, nullptr), Outcome::NotSent);
    delete refused;
    EXPECT_EQ(take(*channel.get()), 1);
    EXPECT_EQ(channel->state(), ChannelState::Closing);
    EXPECT_EQ(take(*channel.get()), 2);
    EXPECT_EQ(channel->state(), ChannelState::Closed);
    // Last registered first.
    EXPECT_EQ(log, (std::vector<std::string> { "second message", "first message", "second message", "first message", "second closing", "first closing",
                       "second closed", "first closed" }));
    channel->removeListener(&second);
    channel->removeListener(&first);

    FixedHeapRef<SharedChannel> empty = SharedChannel::create(1, 2);
    empty->close();
    EXPECT_EQ(empty->state(), ChannelState::Closed);
    empty->close();
    EXPECT_EQ(empty->state(), ChannelState::Closed);
}

// A blocked receiver and a sender waiting for delivery are both released by a close.
TEST(PlayerSharedChannel, ACloseReleasesBlockedWorkers)
{
    FixedHeapRef<SharedChannel> receiving = SharedChannel::create(1, 2);
    std::atomic<int> received { -2 };
    std::thread receiver([&] { received = take(*receiving.get(), true); });
    settle();
    EXPECT_EQ(received.load(), -2);
    receiving->close();
    receiver.join();
    EXPECT_EQ(received.load(), -1);
    // A receive that starts blocking after the close answers at once.
    EXPECT_EQ(take(*receiving.get(), true), -1);

    FixedHeapRef<SharedChannel> sending = SharedChannel::create(1, 2);
    std::atomic<int> outcome { -1 };
    std::thread sender([&] { outcome = int(sending->send(new Number(5), 0, nullptr)); });
    ASSERT_TRUE(eventually([&] { return sending->messageAvailable(); }));
    sending->close();
    sender.join();
    EXPECT_EQ(outcome.load(), int(Outcome::NotDelivered));
    EXPECT_EQ(sending->state(), ChannelState::Closing);
}

// A worker being terminated leaves its wait: its blocked receive answers nothing and its
// blocked send counts as not sent.
TEST(PlayerSharedChannel, TerminationInterruptsBlockedWaits)
{
    FixedHeapRef<pondrak::Aggregate> aggregate(new pondrak::Aggregate);
    FixedHeapRef<pondrak::Isolate> primordial = aggregate->newIsolate(nullptr);
    FixedHeapRef<pondrak::Isolate> worker = aggregate->newIsolate(primordial.get());
    FixedHeapRef<SharedChannel> channel = SharedChannel::create(primordial->id(), worker->id());
    channel->send(new Number(1), -1, nullptr);

    std::atomic<int> outcome { -1 };
    std::atomic<bool> receivedNothing { false };
    std::thread blocked([&] {
        auto* refused = new Number(2);
        outcome = int(channel->send(refused, 1, worker.get()));
        delete refused;
        FixedHeapRef<SharedChannel> empty = SharedChannel::create(0, 0);
        receivedNothing = empty->receive(true, worker.get()) == nullptr;
    });
    settle();
    EXPECT_EQ(outcome.load(), -1);
    worker->markInterrupted();
    worker->wakeWaiters();
    blocked.join();
    EXPECT_EQ(outcome.load(), int(Outcome::NotSent));
    EXPECT_TRUE(receivedNothing.load());
    EXPECT_EQ(channel->queueLength(), 1);
    // Neither isolate ever ran: ending both lets the aggregate let go of them.
    aggregate->setIsolateState(worker.get(), pondrak::IsolateState::Terminated);
    aggregate->setIsolateState(primordial.get(), pondrak::IsolateState::Terminated);
    aggregate->waitForIsolates();
}

} // namespace
} // namespace player
