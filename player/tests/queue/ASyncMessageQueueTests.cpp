#include "player/core/ASyncMessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace player {
namespace {

// A message naming its producer and its place in that producer's sequence.
struct NumberedMessage : foundation::NetworkASyncMessageImpl {
    NumberedMessage(int32_t producer, int32_t index)
        : producer(producer)
        , index(index)
    {
    }
    int32_t producer;
    int32_t index;
};

NumberedMessage* numbered(foundation::NetworkASyncMessageImpl* message)
{
    return static_cast<NumberedMessage*>(message);
}

// Only the move from empty to non-empty asks for a turn; a drain stops on an empty queue or a
// spent budget (asking for a later turn when messages are left); a nested drain is refused at
// its first take while the outer one still runs.
TEST(PlayerASyncMessageQueue, TurnsBudgetsAndNestedDrains)
{
    ASyncMessageQueue queue;
    EXPECT_TRUE(queue.push(new NumberedMessage(0, 0)));
    EXPECT_FALSE(queue.push(new NumberedMessage(0, 1)));
    EXPECT_FALSE(queue.push(new NumberedMessage(0, 2)));
    EXPECT_EQ(queue.count(), 3u);
    bool askForTurn = true;
    auto* first = queue.take(true, false, askForTurn);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(numbered(first)->index, 0);
    delete first;
    // A drain started from inside the delivery of the first message is refused.
    EXPECT_EQ(queue.take(true, false, askForTurn), nullptr);
    EXPECT_FALSE(askForTurn);
    // The budget is spent: the drain ends and asks for a later turn.
    EXPECT_EQ(queue.take(false, true, askForTurn), nullptr);
    EXPECT_TRUE(askForTurn);
    // A new drain takes the rest in order and ends on the empty queue without asking.
    std::vector<int32_t> order;
    for (bool firstPass = true;; firstPass = false) {
        auto* message = queue.take(firstPass, false, askForTurn);
        if (!message)
            break;
        order.push_back(numbered(message)->index);
        delete message;
    }
    EXPECT_EQ(order, (std::vector<int32_t> { 1, 2 }));
    EXPECT_FALSE(askForTurn);
    EXPECT_TRUE(queue.push(new NumberedMessage(0, 3)));
    queue.filter([](foundation::NetworkASyncMessageImpl& message) { return numbered(&message)->index != 3; });
    EXPECT_EQ(queue.count(), 0u);
    EXPECT_TRUE(queue.push(new NumberedMessage(0, 4)));
}

// Several producers post while the main thread drains only when asked for a turn: every
// message arrives once, each producer's order holds, and the turns asked for are enough for
// nothing to be left behind. Run under the thread sanitizer in CI.
TEST(PlayerASyncMessageQueue, ProducersPostWhileTheMainThreadDrains)
{
    constexpr int32_t kProducers = 4;
    constexpr int32_t kMessages = 2000;
    ASyncMessageQueue queue;
    std::mutex turnLock;
    std::condition_variable turnAsked;
    int32_t turns = 0;
    std::atomic<int32_t> finished { 0 };
    std::vector<std::thread> producers;
    for (int32_t p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int32_t i = 0; i < kMessages; ++i) {
                if (queue.push(new NumberedMessage(p, i))) {
                    std::lock_guard<std::mutex> guard(turnLock);
                    ++turns;
                    turnAsked.notify_one();
                }
            }
            finished.fetch_add(1);
            std::lock_guard<std::mutex> guard(turnLock);
            turnAsked.notify_one();
        });
    }
    std::vector<int32_t> next(kProducers, 0);
    int32_t received = 0;
    int32_t turnsServed = 0;
    // A message lost (no turn asked for within the bound) or out of its producer's order ends the
    // drains with a failure; the producers are joined all the same.
    auto drainAll = [&] {
        while (received < kProducers * kMessages) {
            {
                std::unique_lock<std::mutex> guard(turnLock);
                ASSERT_TRUE(turnAsked.wait_for(guard, std::chrono::seconds(30), [&] { return turns > turnsServed; }))
                    << received << " messages taken; no turn was asked for the rest";
                ++turnsServed;
            }
            // A small budget: every few messages the drain ends and asks for another turn itself.
            int32_t taken = 0;
            bool askForTurn = false;
            for (bool firstPass = true;; firstPass = false) {
                auto* message = queue.take(firstPass, taken >= 7, askForTurn);
                if (!message)
                    break;
                NumberedMessage* m = numbered(message);
                ASSERT_EQ(m->index, next[size_t(m->producer)]) << "producer " << m->producer;
                ++next[size_t(m->producer)];
                ++received;
                ++taken;
                delete message;
            }
            if (askForTurn) {
                std::lock_guard<std::mutex> guard(turnLock);
                ++turns;
            }
        }
    };
    drainAll();
    for (std::thread& producer : producers)
        producer.join();
    EXPECT_EQ(finished.load(), kProducers);
    EXPECT_EQ(queue.count(), 0u);
    for (int32_t count : next)
        EXPECT_EQ(count, kMessages);
}

} // namespace
} // namespace player
