/*
 * Drives a registry of asynchronous operations from creation through cancelling to deletion, using
 * fake players and services that count calls. An operation registers itself when constructed,
 * cancel moves it to the cancelled ones, and a purge deletes it once it is cancelled and no longer
 * busy. The fixture installs the services before a test body, since the registry reaches players
 * only through them. Counters of living messages and operations show what was deleted without
 * touching the dead objects. A last test checks that the lock guard releases its section when an
 * exception passes through.
 */
#include "foundation/net/ConnectionStream.h"
#include "foundation/net/NetworkASync.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

namespace foundation {

namespace {

int s_liveMessages = 0;
int s_liveOperations = 0;

class CountedMessage : public NetworkASyncMessageImpl {
public:
    CountedMessage() { ++s_liveMessages; }
    ~CountedMessage() override { --s_liveMessages; }
};

// The state of one player as the registry sees it; the registry holds it as a CorePlayer.
struct FakePlayer {
    // The registry is held by reference, so it has to outlive the player; the fixture owns it and
    // the players are locals of the test bodies.
    explicit FakePlayer(ASyncManager& registry)
        : manager(registry)
    {
    }
    // Queued messages belong to the player, because the services only store the pointer and
    // nothing here delivers them.
    ~FakePlayer()
    {
        for (NetworkASyncMessageImpl* message : queue)
            delete message;
    }
    // The pointer is just a token for the registry. FakeServices::of casts it back, and it must
    // not be used as a real CorePlayer because no such object exists there.
    CorePlayer* handle() { return reinterpret_cast<CorePlayer*>(this); }

    ASyncManager& manager;
    std::vector<NetworkASyncMessageImpl*> queue;
    int flushes { 0 };
    bool beingDestroyed { false };
    double clock { 0 };
    double clockStep { 0 };
};

class FakeServices : public ASyncPlayerServices {
public:
    void enqueueASyncMessage(CorePlayer* player, NetworkASyncMessageImpl* message) override
    {
        of(player).queue.push_back(message);
    }
    void flushASyncMessages(CorePlayer* player) override { ++of(player).flushes; }
    bool isBeingDestroyed(CorePlayer* player) override { return of(player).beingDestroyed; }
    bool isTerminating(CorePlayer*) override { return false; }
    // Every reading first moves the clock on by clockStep. Time therefore passes only when it is
    // asked for, and a step of 0 freezes it.
    double clockMillis(CorePlayer* player) override { return of(player).clock += of(player).clockStep; }
    ASyncManager* asyncManager(CorePlayer* player) override { return &of(player).manager; }

private:
    static FakePlayer& of(CorePlayer* player) { return *reinterpret_cast<FakePlayer*>(player); }
};

class FakeLoad : public ASyncURLStream, public ASyncLoaderLink {
public:
    // A load without a movie offers no loader link, so it cannot be matched to any movie.
    ASyncLoaderLink* loaderLink() override { return movieTarget ? this : nullptr; }
    void shutdown(int reason) override { shutdowns.push_back(reason); }
    ScriptPlayer* movie() override { return movieTarget; }
    bool isLoadComplete() override { return complete; }
    void stop() override { ++stops; }

    ScriptPlayer* movieTarget { nullptr };
    bool complete { false };
    int stops { 0 };
    std::vector<int> shutdowns;
};

class TestOperation : public NetworkASync {
public:
    explicit TestOperation(FakePlayer* player)
        : NetworkASync(player ? player->handle() : nullptr)
    {
        ++s_liveOperations;
    }
    ~TestOperation() override { --s_liveOperations; }

    void onCancel() override { ++cancels; }
    ASyncURLStream* getStream() override { return hasLoad ? &load : nullptr; }
    void abort() override { ++aborts; }
    // Only the remaining time is recorded. Nothing sleeps, so the deadline test runs without real
    // delays.
    void waitIdle(int remainingMs, int totalMs) override { waits.push_back(remainingMs); }
    // The base class flag runs the other way round: an operation counts as busy while it is set
    // inactive.
    void setBusy(bool busy) { setActive(!busy); }

    bool hasLoad { false };
    FakeLoad load;
    int cancels { 0 };
    int aborts { 0 };
    std::vector<int> waits;
};

class TestConnection : public ConnectionStream {
public:
    // Unlike TestOperation, this needs a player that is not null. The stream starts out connected,
    // so it can be closed without a connection attempt.
    explicit TestConnection(FakePlayer* player)
        : ConnectionStream(player->handle(), Connected)
    {
    }

    int closes { 0 };
    int closedNotices { 0 };

protected:
    void onConnectResult(int) override { }
    void onClosed() override { ++closedNotices; }
    int32_t send(const uint8_t*, uint32_t count) override { return int32_t(count); }
    void close() override { ++closes; }
};

// The address serves only as an identity to compare. No object lives there, so it must not be
// dereferenced.
ScriptPlayer* movieAt(uintptr_t address)
{
    return reinterpret_cast<ScriptPlayer*>(address);
}

class ASyncRegistry : public ::testing::Test {
protected:
    void SetUp() override { ASyncPlayerServices::install(&m_services); }
    void TearDown() override { ASyncPlayerServices::install(nullptr); }

    // The registry is destroyed after TearDown has removed the services, and after the players of
    // the test body are gone. The tests leave their operations cancelled and idle by then.
    ASyncManager manager;

private:
    FakeServices m_services;
};

} // namespace

TEST_F(ASyncRegistry, IdsFollowConstructionAcrossPlayers)
{
    FakePlayer first(manager);
    FakePlayer second(manager);
    auto* a = new TestOperation(&first);
    auto* b = new TestOperation(&second);
    auto* c = new TestOperation(&first);
    EXPECT_EQ(a->id(), 1);
    EXPECT_EQ(b->id(), 2);
    EXPECT_EQ(c->id(), 3);

    // Cancelling does not delete: the operation disappears from findById but can still be found
    // among the cancelled ones.
    b->cancel();
    EXPECT_EQ(b->cancels, 1);
    EXPECT_EQ(manager.findById(2), nullptr);
    EXPECT_EQ(manager.findCancelled(2), b);
    EXPECT_EQ(manager.findById(3), c);
    EXPECT_EQ(manager.findCancelled(3), nullptr);
    EXPECT_EQ(manager.findById(9), nullptr);

    std::vector<int64_t> ofFirst;
    {
        // The block ends the iterator's life before the cancels below change the registry. The
        // walk runs from the newest operation to the oldest and skips other players.
        ASyncManager::Iterator iterator(manager, first.handle());
        while (NetworkASync* operation = iterator.next())
            ofFirst.push_back(operation->id());
    }
    EXPECT_EQ(ofFirst, (std::vector<int64_t> { 3, 1 }));

    // The registry deletes what is finished when it goes.
    a->cancel();
    c->cancel();
}

TEST_F(ASyncRegistry, MessagesReachOnlyLiveOperations)
{
    FakePlayer player(manager);
    FakePlayer other(manager);
    auto* operation = new TestOperation(&player);

    operation->postMessage(new CountedMessage);
    ASSERT_EQ(player.queue.size(), 1u);
    EXPECT_EQ(player.queue[0]->asyncId, operation->id());
    // The second argument sends the message to another player's queue instead of the operation's
    // own.
    operation->postMessage(new CountedMessage, other.handle());
    EXPECT_EQ(other.queue.size(), 1u);

    manager.postMessageById(operation, new CountedMessage, nullptr, operation->id());
    EXPECT_EQ(player.queue.size(), 2u);

    // The id is saved while the operation still exists, because the purge below deletes it and
    // leaves the pointer dangling.
    int64_t id = operation->id();
    operation->cancel();
    int live = s_liveMessages;
    // postMessage takes over the message in either case. After a cancel it deletes it, so the
    // count returns to its earlier value.
    operation->postMessage(new CountedMessage);
    EXPECT_EQ(s_liveMessages, live);
    manager.purge(nullptr);
    // The operation is gone: a worker's late result is dropped, never queued.
    manager.postMessageById(operation, new CountedMessage, nullptr, id);
    EXPECT_EQ(s_liveMessages, live);
    EXPECT_EQ(player.queue.size(), 2u);
}

TEST_F(ASyncRegistry, PurgeDeletesFinishedOperationsOfThePlayer)
{
    FakePlayer first(manager);
    FakePlayer second(manager);
    auto* mine = new TestOperation(&first);
    auto* theirs = new TestOperation(&second);
    auto* busy = new TestOperation(&first);
    auto* running = new TestOperation(&first);
    int64_t mineId = mine->id();
    int64_t theirsId = theirs->id();
    mine->cancel();
    theirs->cancel();
    busy->cancel();
    // Cancelled but busy: a purge has to leave it alone, as its work has not ended yet.
    busy->setBusy(true);

    manager.purge(first.handle());
    EXPECT_EQ(manager.findCancelled(mineId), nullptr);
    EXPECT_EQ(manager.findCancelled(theirsId), theirs);
    EXPECT_EQ(manager.findCancelled(busy->id()), busy);
    // A null player means the operations of all players. The busy one survives this purge too and
    // goes only after setBusy(false).
    manager.purge(nullptr);
    EXPECT_EQ(manager.findCancelled(theirsId), nullptr);
    EXPECT_EQ(manager.findCancelled(busy->id()), busy);
    busy->setBusy(false);
    int64_t busyId = busy->id();
    manager.purge(nullptr);
    EXPECT_EQ(manager.findCancelled(busyId), nullptr);
    EXPECT_EQ(manager.findById(running->id()), running);
    running->cancel();
}

TEST_F(ASyncRegistry, OperationsWithoutAPlayerUseTheProcessRegistry)
{
    // With neither a player nor a process registry the id stays 0 and nothing owns the operation,
    // so the test deletes it itself.
    auto* unregistered = new TestOperation(nullptr);
    EXPECT_EQ(unregistered->id(), 0);
    delete unregistered;

    ASyncManager::setProcessManager(&manager);
    auto* registered = new TestOperation(nullptr);
    EXPECT_EQ(manager.findById(registered->id()), registered);
    // The process-wide pointer refers to a fixture member, so it is taken back before the fixture
    // goes. The operation stays registered with manager.
    ASyncManager::setProcessManager(nullptr);
    // Nobody to post to: the message is dropped.
    int live = s_liveMessages;
    registered->postMessage(new CountedMessage);
    EXPECT_EQ(s_liveMessages, live);
    registered->cancel();
}

TEST_F(ASyncRegistry, PurgeShutsDownLoadsOfAPlayerBeingDestroyed)
{
    FakePlayer player(manager);
    auto* operation = new TestOperation(&player);
    operation->hasLoad = true;
    // While the player lives, a purge leaves a running load alone. Once the player is being
    // destroyed, the load is shut down with reason 0, but the operation itself stays until it is
    // cancelled.
    manager.purge(player.handle());
    EXPECT_TRUE(operation->load.shutdowns.empty());
    player.beingDestroyed = true;
    manager.purge(player.handle());
    EXPECT_EQ(operation->load.shutdowns, (std::vector<int> { 0 }));
    operation->cancel();
}

TEST_F(ASyncRegistry, ShutdownStopsIdleOperationsAtOnce)
{
    FakePlayer player(manager);
    FakePlayer other(manager);
    auto* operation = new TestOperation(&player);
    operation->hasLoad = true;
    operation->load.movieTarget = movieAt(0x1000);
    auto* kept = new TestOperation(&other);

    int live = s_liveOperations;
    // Pending messages are flushed once and the idle operation is deleted, so its pointer is dead
    // from here on. The other player's operation is not touched.
    manager.shutdownPlayer(player.handle());
    EXPECT_EQ(player.flushes, 1);
    EXPECT_EQ(s_liveOperations, live - 1);
    EXPECT_EQ(manager.findById(kept->id()), kept);
    kept->cancel();
}

TEST_F(ASyncRegistry, ShutdownWaitsForBusyOperationsUpToItsDeadline)
{
    FakePlayer player(manager);
    // Each clock reading jumps 15 seconds, so the 60 seconds run out after four waits.
    player.clockStep = 15000;
    auto* stuck = new TestOperation(&player);
    stuck->cancel();
    stuck->setBusy(true);
    // No pointer is kept, because shutdownPlayer deletes this idle operation.
    new TestOperation(&player);

    int live = s_liveOperations;
    manager.shutdownPlayer(player.handle());
    EXPECT_EQ(stuck->aborts, 1);
    // The idle operation was stopped, detached and, being finished, purged.
    EXPECT_EQ(s_liveOperations, live - 1);
    // Each pass waits with what is left of the 60 seconds, until nothing is left.
    EXPECT_EQ(stuck->waits, (std::vector<int> { 60000, 45000, 30000, 15000 }));
    // Still busy, so still registered.
    EXPECT_EQ(manager.findCancelled(stuck->id()), stuck);
    // It is already cancelled, so being idle again lets the registry delete it at the end.
    stuck->setBusy(false);
}

TEST_F(ASyncRegistry, UnloadingAMovieStopsItsLoadsAndClosesItsConnections)
{
    FakePlayer player(manager);
    ScriptPlayer* movie = movieAt(0x1000);
    auto* load = new TestOperation(&player);
    load->hasLoad = true;
    load->load.movieTarget = movie;
    auto* connection = new TestConnection(&player);
    // A connection is tied to its movie directly, whereas a load is matched through its loader
    // link. That is why elsewhere has no script player of its own although its load has a movie.
    connection->setScriptPlayer(movie);
    auto* elsewhere = new TestOperation(&player);
    elsewhere->hasLoad = true;
    elsewhere->load.movieTarget = movieAt(0x2000);
    EXPECT_EQ(elsewhere->scriptPlayer(), nullptr);

    // With false only the loads of the movie are stopped; with true its connections are closed and
    // cancelled as well, without a closed notice. A load not yet complete is stopped again on each
    // call.
    manager.stopOperationsOf(movie, false);
    EXPECT_EQ(load->load.stops, 1);
    EXPECT_EQ(connection->closes, 0);
    manager.stopOperationsOf(movie, true);
    EXPECT_EQ(load->load.stops, 2);
    EXPECT_EQ(connection->closes, 1);
    EXPECT_EQ(connection->state(), ConnectionStream::Closed);
    EXPECT_TRUE(connection->isCancelled());
    EXPECT_EQ(connection->closedNotices, 0);
    EXPECT_EQ(elsewhere->load.stops, 0);

    elsewhere->load.complete = true;
    // Finished loads are passed over, so elsewhere keeps 0 stops while the unfinished load reaches
    // 3.
    manager.stopPendingLoads(player.handle());
    EXPECT_EQ(load->load.stops, 3);
    EXPECT_EQ(elsewhere->load.stops, 0);
    manager.cancelAll();
    // A count of 1 shows that the earlier stops did not cancel the operation.
    EXPECT_EQ(load->cancels, 1);
}

TEST(CriticalSectionLocker, ReleasesWhenLeftByAnException)
{
    PlatformCriticalSection section;
    try {
        CriticalSectionLocker locker(section);
        throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {
    }
    bool entered = false;
    // A second thread is needed because a lock that its owner may enter again would let the same
    // thread in even if it were still held. If the guard had not released it, join would never
    // return, so a failure shows as a hang.
    std::thread other([&] {
        CriticalSectionLocker locker(section);
        entered = true;
    });
    other.join();
    EXPECT_TRUE(entered);
    // The section is destroyed by hand, after the join, when no thread can still be using it.
    section.destroyMutex();
}

} // namespace foundation
