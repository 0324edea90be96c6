#include "TestSupport.h"
#include "foundation/net/ServerSocket.h"
#include "foundation/net/SocketConnection.h"
#include "foundation/tests/SocketTestPeer.h"
#include "gc/GCHeap.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace foundation {

namespace {

// The player clock the time-out tests move by hand.
std::atomic<int32_t> s_testClock { 1000 };
int32_t testTimer()
{
    return s_testClock.load();
}

// A connection that records what it is told.
class RecordingSocketConnection : public SocketConnection {
public:
    using SocketConnection::SocketConnection;

    void setState(State newState, bool quiet = false) override
    {
        if (newState != state())
            states.push_back(newState);
        SocketConnection::setState(newState, quiet);
    }

    std::vector<int> states;
    std::vector<int> connectResults;
    std::vector<uint32_t> chunks;
    int closedCount { 0 };
    int errorCount { 0 };
    std::string received;

protected:
    void onConnectResult(int result) override { connectResults.push_back(result); }
    void onClosed() override { ++closedCount; }
    void onDataArrived(int error, const uint8_t* bytes, uint32_t length) override
    {
        if (error) {
            ++errorCount;
            return;
        }
        chunks.push_back(length);
        received.append(reinterpret_cast<const char*>(bytes), length);
    }
};

// Worker threads run their procedures only while a heap exists.
class SocketConnectionTest : public HeapTest {
protected:
    // Services the connection until the predicate holds; false after twenty seconds (a loaded
    // machine may take seconds to end a blocked connect).
    template <typename Predicate> static bool serviceUntil(SocketConnection& connection, Predicate done)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            connection.service();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    TestPlayerServices m_services;
};

// A server socket on an ephemeral IPv4 loopback port, listening with the given backlog.
struct LoopbackServer {
    explicit LoopbackServer(int backlog)
    {
        const addrinfo* entry
            = resolvePassiveAddress(holder, "127.0.0.1", 0, AI_NUMERICHOST, AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (entry && server.bind(entry) && !::listen(server.descriptor(), backlog))
            port = server.localPort();
    }
    ~LoopbackServer()
    {
        server.close();
        freeAddressList(holder);
    }

    ResolvedAddressList holder;
    PlatformServerSocket server;
    int port { 0 };
};

int connectedClient(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    SocketAddress target = loopbackAddress(AF_INET, unsigned(port));
    if (connect(fd, static_cast<const sockaddr*>(target.storage()), socklen_t(target.length()))) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

TEST_F(SocketConnectionTest, HostConnectPassesThroughEachStateAndEchoes)
{
    for (int family : loopbackFamilies()) {
        PythonSocketPeer peer("tcp-echo", family);
        if (!peer.isRunning())
            GTEST_SKIP() << peer.problem();
        RecordingSocketConnection connection(m_services.player());
        const char* host = loopbackHost(family, true);
        ASSERT_TRUE(connection.connect(host, peer.port()));
        EXPECT_FALSE(connection.connect(host, peer.port())) << "a second connect is refused";
        ASSERT_TRUE(serviceUntil(connection, [&] { return connection.state() != ConnectionStream::ConnectingToHost; }));
        EXPECT_EQ(connection.states, (std::vector<int> { 1, 2, 3 }));
        EXPECT_EQ(connection.connectResults, std::vector<int> { 0 });
        EXPECT_STREQ(connection.getHost().text(), host);
        EXPECT_EQ(connection.getPort(), peer.port());
        EXPECT_EQ(connection.getPeerAddress().port(), unsigned(peer.port()));
        EXPECT_EQ(connection.getPeerAddress().family(), family);

        GlimtString text;
        unsigned port = 0;
        ASSERT_TRUE(connection.remoteAddressString(text, port));
        EXPECT_STREQ(text.text(), loopbackHost(family));
        EXPECT_EQ(int(port), peer.port());
        EXPECT_EQ(connection.remotePort(), peer.port());
        ASSERT_TRUE(connection.localAddressString(text, port));
        EXPECT_EQ(int(port), connection.localPort());

        connection.writeText("ping over loopback");
        ASSERT_TRUE(serviceUntil(connection, [&] { return connection.received.size() >= 18; }));
        EXPECT_EQ(connection.received, "ping over loopback");
        EXPECT_EQ(connection.bytesSent(), 18u);
        connection.close();
        EXPECT_EQ(peer.finish(), 0);
    }
}

TEST_F(SocketConnectionTest, AddressConnectAndPeerClose)
{
    PythonSocketPeer peer("tcp-close", AF_INET);
    if (!peer.isRunning())
        GTEST_SKIP() << peer.problem();
    RecordingSocketConnection connection(m_services.player());
    SocketAddress address = loopbackAddress(AF_INET, unsigned(peer.port()));
    ASSERT_TRUE(connection.connectAddress(address, "127.0.0.1", peer.port()));
    // The peer closes as soon as it has accepted: the step that delivers the connect
    // may already read the end of the stream.
    ASSERT_EQ(peer.finish(), 0);
    ASSERT_TRUE(serviceUntil(connection, [&] { return connection.state() == ConnectionStream::Closed; }));
    connection.service();
    EXPECT_TRUE(connection.getPeerAddress().equals(address));
    EXPECT_EQ(connection.states, (std::vector<int> { 2, 3, 0 }));
    EXPECT_EQ(connection.connectResults, std::vector<int> { 0 });
    EXPECT_EQ(connection.closedCount, 1);
    EXPECT_TRUE(connection.isCancelled());
    EXPECT_TRUE(connection.received.empty());
}

TEST_F(SocketConnectionTest, RefusedConnectReportsFailure)
{
    int port;
    {
        LoopbackServer closed(1);
        port = closed.port;
    }
    RecordingSocketConnection connection(m_services.player());
    ASSERT_TRUE(connection.connect("127.0.0.1", port));
    ASSERT_TRUE(serviceUntil(connection, [&] { return connection.state() == ConnectionStream::Closed; }));
    EXPECT_EQ(connection.states, (std::vector<int> { 1, 0 }));
    EXPECT_EQ(connection.connectResults, std::vector<int> { 1 });
    EXPECT_EQ(connection.closedCount, 0);
    EXPECT_TRUE(connection.isCancelled());
}

// A listener whose one-place queue is taken leaves further connects waiting for
// an answer that never comes: the connect thread blocks while the player clock,
// moved by hand, runs past the time-out. The rows start the clock at an ordinary
// time and just before the timer wraps.
TEST_F(SocketConnectionTest, ConnectTimesOutOnThePlayerClock)
{
    for (int32_t start : { 1000, 2147483647 - 5000 }) {
        LoopbackServer server(0);
        ASSERT_GT(server.port, 0);
        int queued = connectedClient(server.port);
        ASSERT_NE(queued, -1);

        s_testClock = start;
        auto connection = std::make_unique<RecordingSocketConnection>(m_services.player());
        connection->setTimer(testTimer);
        ASSERT_TRUE(connection->connect("127.0.0.1", server.port));
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!connection->connectStartTime() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(connection->connectStartTime(), start);

        struct Step {
            int64_t elapsed;
            ConnectionStream::State state;
        };
        static const Step steps[] = {
            { 0, ConnectionStream::ConnectingToHost },
            { 14999, ConnectionStream::ConnectingToHost },
            { 15000, ConnectionStream::ConnectingToHost },
            { 15001, ConnectionStream::Closed },
        };
        for (const Step& step : steps) {
            s_testClock = int32_t((int64_t(start) + step.elapsed) % (int64_t(1) << 31));
            connection->service();
            if (connection->state() == ConnectionStream::Connected)
                GTEST_SKIP() << "this machine accepts connects beyond the listen queue";
            EXPECT_EQ(connection->state(), step.state) << "start " << start << ", after " << step.elapsed;
        }
        EXPECT_EQ(connection->connectResults, std::vector<int> { 1 });
        EXPECT_TRUE(connection->isCancelled());

        // Closing the socket woke the blocked thread; its late result changes nothing.
        for (int i = 0; i < 10; ++i) {
            connection->service();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(connection->connectResults, std::vector<int> { 1 });
        EXPECT_EQ(connection->states, (std::vector<int> { 1, 0 }));
        connection.reset();
        close(queued);
    }
}

// Without a heap a worker thread never runs its procedure: the connect must still
// end, as a failure, instead of staying in the connecting state.
TEST_F(SocketConnectionTest, ConnectThreadThatNeverRanReportsFailure)
{
    grumel::GCHeap::destroy();
    LoopbackServer server(4);
    RecordingSocketConnection connection(m_services.player());
    ASSERT_TRUE(connection.connect("127.0.0.1", server.port));
    ASSERT_TRUE(serviceUntil(connection, [&] { return connection.state() == ConnectionStream::Closed; }));
    EXPECT_EQ(connection.connectResults, std::vector<int> { 1 });
    EXPECT_EQ(connection.connectStartTime(), 0);
}

// Shutting a player down aborts its busy operations: a connect blocked on its
// thread gives up, the operation becomes idle again and the failure is reported.
TEST_F(SocketConnectionTest, AbortMakesABlockedConnectGiveUp)
{
    LoopbackServer server(0);
    int queued = connectedClient(server.port);
    RecordingSocketConnection connection(m_services.player());
    ASSERT_TRUE(connection.connect("127.0.0.1", server.port));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!connection.connectStartTime() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    connection.service();
    if (connection.state() == ConnectionStream::Connected)
        GTEST_SKIP() << "this machine accepts connects beyond the listen queue";
    EXPECT_FALSE(connection.isActive()) << "the connect thread holds the operation";
    EXPECT_FALSE(connection.connectAddress(loopbackAddress(AF_INET, unsigned(server.port)), "127.0.0.1", server.port))
        << "the blocked thread still uses the socket";

    connection.abort();
    ASSERT_TRUE(serviceUntil(connection, [&] { return connection.state() == ConnectionStream::Closed; }));
    EXPECT_EQ(connection.connectResults, std::vector<int> { 1 });
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!connection.isActive() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(connection.isFinished());
    close(queued);
}

TEST_F(SocketConnectionTest, DestroyingWhileConnectingEndsTheThread)
{
    LoopbackServer server(0);
    int queued = connectedClient(server.port);
    auto connection = std::make_unique<RecordingSocketConnection>(m_services.player());
    ASSERT_TRUE(connection->connect("127.0.0.1", server.port));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!connection->connectStartTime() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The destructor closes the socket under the blocked connect, which returns.
    connection.reset();
    close(queued);
}

TEST_F(SocketConnectionTest, AcceptedConnectionStartsConnected)
{
    LoopbackServer server(4);
    int client = connectedClient(server.port);
    ASSERT_NE(client, -1);
    RecordingSocketConnection connection(m_services.player(), server.server.accept());
    EXPECT_EQ(connection.state(), ConnectionStream::Connected);
    EXPECT_EQ(connection.localPort(), server.port);

    ASSERT_EQ(write(client, "abc", 3), 3);
    ASSERT_TRUE(serviceUntil(connection, [&] { return connection.received == "abc"; }));
    connection.writeText("xyz");
    connection.service();
    char answer[4] {};
    ASSERT_EQ(read(client, answer, 3), 3);
    EXPECT_STREQ(answer, "xyz");
    EXPECT_TRUE(connection.states.empty());

    close(client);
    ASSERT_TRUE(serviceUntil(connection, [&] { return connection.state() == ConnectionStream::Closed; }));
    EXPECT_EQ(connection.closedCount, 1);
    EXPECT_TRUE(connection.connectResults.empty());
}

TEST_F(SocketConnectionTest, ReadSizeFollowsTheContentVersion)
{
    struct Case {
        int contentVersion;
        uint32_t largestChunk;
    };
    // One send of 5000 bytes arrives in one piece on loopback.
    static const Case cases[] = { { 8, 1024 }, { 9, 5000 } };
    for (const Case& c : cases) {
        m_services.contentVersion = c.contentVersion;
        LoopbackServer server(4);
        int client = connectedClient(server.port);
        RecordingSocketConnection connection(m_services.player(), server.server.accept());
        std::string data(5000, 'd');
        ASSERT_EQ(write(client, data.data(), data.size()), ssize_t(data.size()));
        ASSERT_TRUE(serviceUntil(connection, [&] { return connection.received.size() == data.size(); }));
        EXPECT_EQ(*std::max_element(connection.chunks.begin(), connection.chunks.end()), c.largestChunk)
            << "version " << c.contentVersion;
        close(client);
    }
}

TEST_F(SocketConnectionTest, PumpSkipsBusyCancelledAndDepartingPlayers)
{
    LoopbackServer server(4);
    int client = connectedClient(server.port);
    RecordingSocketConnection connection(m_services.player(), server.server.accept());
    ASSERT_EQ(write(client, "x", 1), 1);

    struct Case {
        bool busy;
        bool beingDestroyed;
        bool terminating;
        NetworkPumpStep step;
        bool serviced;
    };
    static const Case cases[] = {
        { true, false, false, NetworkPumpStep::Continue, false },
        { false, true, false, NetworkPumpStep::EndWalk, false },
        { false, false, true, NetworkPumpStep::EndWalk, false },
        { false, false, false, NetworkPumpStep::Continue, true },
    };
    for (const Case& c : cases) {
        m_services.busy = c.busy;
        m_services.beingDestroyed = c.beingDestroyed;
        m_services.terminating = c.terminating;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(serviceSocketOperation(&connection), c.step);
        EXPECT_EQ(!connection.received.empty(), c.serviced);
    }

    // A cancelled connection is passed over, and so is an operation of another kind
    // or one without a player.
    connection.cancel();
    ASSERT_EQ(write(client, "y", 1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(serviceSocketOperation(&connection), NetworkPumpStep::Continue);
    EXPECT_EQ(connection.received, "x");
    class OtherOperation : public NetworkASync {
    public:
        OtherOperation()
            : NetworkASync(nullptr)
        {
        }
    };
    OtherOperation other;
    EXPECT_EQ(serviceSocketOperation(&other), NetworkPumpStep::Continue);
    RecordingSocketConnection orphan(nullptr);
    EXPECT_EQ(serviceSocketOperation(&orphan), NetworkPumpStep::EndWalk);
    close(client);
}

// The pump walks the player's registry: every live connection of the player gets
// one service step per call.
TEST_F(SocketConnectionTest, PumpServicesEveryConnectionOfThePlayer)
{
    ASyncManager manager;
    m_services.manager = &manager;
    LoopbackServer server(4);
    int clients[2];
    RecordingSocketConnection* connections[2];
    for (int i = 0; i < 2; ++i) {
        clients[i] = connectedClient(server.port);
        // The registry owns the connections and deletes them once finished.
        connections[i] = new RecordingSocketConnection(m_services.player(), server.server.accept());
        ASSERT_EQ(manager.findById(connections[i]->id()), connections[i]);
        ASSERT_EQ(write(clients[i], i ? "b" : "a", 1), 1);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((connections[0]->received.empty() || connections[1]->received.empty())
        && std::chrono::steady_clock::now() < deadline) {
        serviceNetworkOperations(m_services.player());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(connections[0]->received, "a");
    EXPECT_EQ(connections[1]->received, "b");

    // Closed by the peers: the pump takes them to closed and cancelled, and a purge
    // reclaims them.
    for (int fd : clients)
        close(fd);
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((!connections[0]->isCancelled() || !connections[1]->isCancelled())
        && std::chrono::steady_clock::now() < deadline) {
        serviceNetworkOperations(m_services.player());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(connections[0]->closedCount + connections[1]->closedCount, 2);
    int64_t ids[2] = { connections[0]->id(), connections[1]->id() };
    manager.purge(m_services.player());
    EXPECT_EQ(manager.findCancelled(ids[0]), nullptr);
    EXPECT_EQ(manager.findCancelled(ids[1]), nullptr);
    m_services.manager = nullptr;
}

} // namespace foundation
