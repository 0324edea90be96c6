#include "player/tests/PlayerTestSupport.h"
#include "player/workers/PlayerWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <chrono>
#include <thread>
#include <vector>

namespace player::testing {
namespace {

// An operation of a player; the registry deletes it once it is cancelled.
class TestOperation : public foundation::NetworkASync {
public:
    explicit TestOperation(CorePlayer& player)
        : foundation::NetworkASync(player.asyncHandle())
    {
    }
};

struct Delivery {
    int producer;
    int sequence;
};

// Records its delivery; optionally runs a callback inside it.
class RecordingMessage : public ASyncMessage {
public:
    RecordingMessage(std::vector<Delivery>& log, int producer, int sequence, std::function<void()> during = {})
        : m_log(log)
        , m_delivery { producer, sequence }
        , m_during(std::move(during))
    {
    }
    void deliver(foundation::NetworkASync&) override
    {
        m_log.push_back(m_delivery);
        if (m_during)
            m_during();
    }

private:
    std::vector<Delivery>& m_log;
    Delivery m_delivery;
    std::function<void()> m_during;
};

class PlayerMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
        player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
        ASSERT_NE(player, nullptr);
        operation = new TestOperation(*player);
    }
    void TearDown() override { destroyCTPlayer(player); }

    void post(int producer, int sequence, std::function<void()> during = {})
    {
        operation->postMessage(new RecordingMessage(log, producer, sequence, std::move(during)));
    }

    Sandbox sandbox;
    GlobalsOwner owner;
    TestPlatform platform;
    CorePlayer* player { nullptr };
    TestOperation* operation { nullptr };
    std::vector<Delivery> log;
};

TEST_F(PlayerMessages, OnlyTheFirstMessageOfAnEmptyQueueAsksForATurn)
{
    post(0, 0);
    post(0, 1);
    post(0, 2);
    EXPECT_EQ(platform.serviceRequests, 1);
    player->processASyncMessages(1000);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2].sequence, 2);
    post(0, 3);
    EXPECT_EQ(platform.serviceRequests, 2);
}

TEST_F(PlayerMessages, SeveralProducersWhileTheMainThreadDrains)
{
    constexpr int kProducers = 4;
    constexpr int kMessages = 2000;
    std::atomic<int> running { kProducers };
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kMessages; ++i)
                post(p, i);
            --running;
        });
    }
    while (running > 0 || player->queuedMessageCount() > 0)
        player->processASyncMessages(3600000);
    for (std::thread& producer : producers)
        producer.join();
    ASSERT_EQ(log.size(), size_t(kProducers * kMessages));
    std::vector<int> next(kProducers, 0);
    for (const Delivery& delivery : log)
        ASSERT_EQ(delivery.sequence, next[delivery.producer]++) << "producer " << delivery.producer;
    EXPECT_GE(platform.serviceRequests, 1);
}

TEST_F(PlayerMessages, NestedDrainTakesNothingAndLaterPostsJoinTheSameDrain)
{
    size_t deliveredInside = 0;
    post(0, 0, [&] {
        player->processASyncMessages(1000);
        deliveredInside = log.size();
        post(0, 2);
    });
    post(0, 1);
    player->processASyncMessages(1000);
    EXPECT_EQ(deliveredInside, 1u);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].sequence, 1);
    EXPECT_EQ(log[2].sequence, 2);
}

TEST_F(PlayerMessages, BudgetIsComparedBeforeEachMessage)
{
    for (int i = 0; i < 5; ++i)
        post(0, i);
    int requestsBefore = platform.serviceRequests;
    // A clock that stands still: elapsed 0 is within a budget of 0, so all are delivered.
    player->processASyncMessages(0);
    EXPECT_EQ(log.size(), 5u);
    for (int i = 0; i < 5; ++i)
        post(0, 10 + i);
    // A clock that moves: one message, then the drain asks for another turn.
    platform.step = 1;
    requestsBefore = platform.serviceRequests;
    player->processASyncMessages(0);
    EXPECT_EQ(log.size(), 6u);
    EXPECT_EQ(platform.serviceRequests, requestsBefore + 1);
    EXPECT_EQ(player->queuedMessageCount(), 4u);
}

TEST_F(PlayerMessages, MessagesOfGoneOperationsAreDroppedAndServiceWaitsForTheTick)
{
    post(0, 0);
    operation->cancel();
    player->processASyncMessages(1000);
    EXPECT_TRUE(log.empty());
    // Cancelled operations delete what is posted to them.
    post(0, 1);
    EXPECT_EQ(player->queuedMessageCount(), 0u);
}

TEST_F(PlayerMessages, TickDrainsWithinItsEnterFramePhase)
{
    post(0, 0);
    player->setFrameRateValue(60);
    player->doPlay(true);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(PlayerMessages, ShutdownFilterKeepsOnlyLiveOperationsOfOtherPlayers)
{
    CorePlayer* worker = createCTPlayer(owner.globals, nullptr, player, platform);
    ASSERT_NE(worker, nullptr);
    auto* workerOperation = new TestOperation(*worker);
    auto* goneOperation = new TestOperation(*worker);
    post(0, 0);
    workerOperation->postMessage(new RecordingMessage(log, 1, 0), player->asyncHandle());
    goneOperation->postMessage(new RecordingMessage(log, 2, 0), player->asyncHandle());
    goneOperation->cancel();
    post(0, 1);
    player->filterASyncMessagesForShutdown();
    ASSERT_EQ(player->queuedMessageCount(), 1u);
    player->processASyncMessages(1000);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].producer, 1);
    destroyCTPlayer(worker);
}

// Counts the notices that were made and the ones that went, delivered or dropped.
class CountedNotice : public ASyncMessage {
public:
    explicit CountedNotice(std::atomic<int>& alive) : m_alive(alive) { ++m_alive; }
    ~CountedNotice() override { --m_alive; }
    void deliver(foundation::NetworkASync&) override { }

private:
    std::atomic<int>& m_alive;
};

// Other threads post to a target by id while the target's player is made, drained and
// destroyed over and over, as a channel's sender posts to a worker whose player ends. A post
// that found the target before it was cancelled must not reach the player after it went.
TEST(PlayerMessageTeardown, NoticesPostedWhileTheTargetPlayerGoesAreDroppedNeverDelivered)
{
    Sandbox sandbox;
    GlobalsOwner owner;
    TestPlatform platform;
    constexpr int kRounds = 300;
    constexpr int kProducers = 3;
    std::atomic<int64_t> targetId { -1 };
    std::atomic<bool> done { false };
    std::atomic<int> alive { 0 };
    // A player that lives through the test keeps the process registry the posts go through.
    CorePlayer* anchor = createCTPlayer(owner.globals, nullptr, nullptr, platform);
    ASSERT_NE(anchor, nullptr);
    foundation::ASyncManager* manager = anchor->globals().asyncManager();
    ASSERT_NE(manager, nullptr);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&] {
            // A short pause between posts lets the drain find the queue empty: the test
            // clock does not move, so the drain's time budget never ends a round.
            while (!done.load()) {
                PlayerIsolate::postTo(manager, targetId.load(), new CountedNotice(alive));
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        });
    }
    for (int round = 0; round < kRounds; ++round) {
        CorePlayer* player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
        ASSERT_NE(player, nullptr);
        auto* target = new TestOperation(*player);
        targetId = target->id();
        player->processASyncMessages(1000);
        destroyCTPlayer(player);
    }
    done = true;
    for (std::thread& producer : producers)
        producer.join();
    destroyCTPlayer(anchor);
    EXPECT_EQ(alive.load(), 0);
}

} // namespace
} // namespace player::testing
