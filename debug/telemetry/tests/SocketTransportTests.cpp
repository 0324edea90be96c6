/*
 * Runs a telemetry session over a real loopback socket against a Python peer in a process of its
 * own. The fixture supplies the player services and the heap that the connect threads need, and
 * `pollUntil` drives the transport from the test's thread. What the peer received comes back as
 * printed lines, which can be checked only after `finish` has collected them. Sessions and
 * transports are therefore closed first, then the peer is read, and the connections are purged
 * before the heap goes away.
 */
#include "debug/telemetry/SocketTransport.h"
#include "debug/telemetry/tests/Amf3TestSupport.h"

#include "foundation/net/NetworkASync.h"
#include "foundation/net/PlatformSocket.h"
#include "foundation/net/SocketPlayerServices.h"
#include "gc/GCHeap.h"
#include "tests/support/LoopbackPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <netinet/in.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace telemetry {
namespace {

// Services for one stand-in player whose connections register with a registry of the test's
// own, installed for the object's life.
class PlayerServices : public foundation::ASyncPlayerServices, public foundation::SocketPlayerServices {
public:
    // Both registrations are process-wide, so a second object alive at the same time would replace
    // this one, and destroying either would clear them.
    PlayerServices()
    {
        foundation::ASyncPlayerServices::install(this);
        foundation::SocketPlayerServices::install(this);
    }
    ~PlayerServices()
    {
        foundation::ASyncPlayerServices::install(nullptr);
        foundation::SocketPlayerServices::install(nullptr);
    }
    // A pointer that stands for the player; nothing reads through it.
    CorePlayer* player() { return reinterpret_cast<CorePlayer*>(&m_tag); }
    // The message belongs to this method once handed over. It is dropped undelivered, so a test
    // sees progress only by polling.
    void enqueueASyncMessage(CorePlayer*, foundation::NetworkASyncMessageImpl* message) override { delete message; }
    void flushASyncMessages(CorePlayer*) override { }
    bool isBeingDestroyed(CorePlayer*) override { return false; }
    bool isTerminating(CorePlayer*) override { return false; }
    double clockMillis(CorePlayer*) override { return 0; }
    foundation::ASyncManager* asyncManager(CorePlayer*) override { return &manager; }
    int calcContentVersion(CorePlayer*) override { return 44; }
    int lowestContentVersion(CorePlayer*) override { return 44; }
    bool isNetworkBusy(CorePlayer*) override { return false; }

    // Frees the connections the transports let go, once their connect threads are over.
    bool purgeAll()
    {
        // Up to 2500 rounds with 2 ms pauses, about five seconds at least before giving up. A
        // connection whose thread is still running survives a purge, hence the retries.
        for (int i = 0; i < 2500; ++i) {
            manager.purge(nullptr);
            if (!foundation::ASyncManager::Iterator(manager, nullptr).next())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    foundation::ASyncManager manager;

private:
    int m_tag { 0 };
};

// profiler_peer.py, beside this test: its port, then the lines it printed.
class ProfilerPeer {
public:
    // Blocks until the peer prints its first line, the port. If the start fails or the line is no
    // number, the port stays 0, which the tests check before connecting. The script is named
    // without a directory, so it must be in the working directory.
    explicit ProfilerPeer(const char* mode)
    {
        std::string command = testing::pythonCommand(std::string("profiler_peer.py ") + mode);
        m_pipe = popen(command.c_str(), "r");
        char line[64];
        if (m_pipe && fgets(line, sizeof line, m_pipe))
            m_port = atoi(line);
    }
    ~ProfilerPeer()
    {
        // Reached with an open pipe when a failed assertion left the test before `finish`; the
        // process still has to be waited for.
        if (m_pipe)
            finish();
    }
    int port() const { return m_port; }
    // Waits for the peer; its exit status and the lines it printed.
    int finish()
    {
        char line[8192];
        // Reads until the peer closes its output, so this blocks while the peer is still waiting
        // for the session. A line beyond 8191 characters would be stored in pieces.
        while (fgets(line, sizeof line, m_pipe)) {
            std::string text(line);
            if (!text.empty() && text.back() == '\n')
                text.pop_back();
            lines.push_back(text);
        }
        int status = pclose(m_pipe);
        // Cleared so that the destructor does not close the pipe a second time.
        m_pipe = nullptr;
        return status;
    }
    // Looks within single lines, and finds nothing before `finish` has filled them.
    bool saw(const std::string& fragment) const
    {
        for (const std::string& line : lines) {
            if (line.find(fragment) != std::string::npos)
                return true;
        }
        return false;
    }
    std::vector<std::string> lines;

private:
    FILE* m_pipe { nullptr };
    int m_port { 0 };
};

class SocketTransportTest : public ::testing::Test {
protected:
    // Worker threads run only while a heap exists.
    void SetUp() override
    {
        grumel::GCHeapConfig config;
        config.initialSize = 256;
        // The lock has to be ready before the heap is initialised.
        grumel::GCHeap::enterLockInit();
        grumel::GCHeap::init(config);
    }
    void TearDown() override
    {
        // Connect threads may still be running here, so they must be over before the heap is
        // destroyed.
        EXPECT_TRUE(services.purgeAll());
        if (grumel::GCHeap::instance())
            grumel::GCHeap::destroy();
    }
    // Polls until the condition holds; false after ten seconds.
    static bool pollUntil(SocketTransport& transport, const std::function<bool()>& done)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The condition is tested before the deadline and before any poll, so one that already
        // holds succeeds at once.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            transport.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // As a member it is built before `SetUp` and destroyed after `TearDown`, so the services
    // outlast the heap.
    PlayerServices services;
};

TEST_F(SocketTransportTest, AProfilerSplitsItsRequestsAndSeesTheAnswers)
{
    ProfilerPeer peer("commands");
    ASSERT_GT(peer.port(), 0);
    {
        SocketTransport transport(services.player(), "127.0.0.1", peer.port());
        // Session and transport refer to each other: the session gets the transport when built,
        // and the transport learns of the session by `bindSession`, before `start`. Declared
        // second, the session is destroyed first.
        Telemetry session(&transport);
        transport.bindSession(&session);
        session.start();
        // The opening records go out now rather than at the first second's tick.
        session.flush();
        ASSERT_TRUE(pollUntil(transport, [&] { return transport.isConnected(); }));
        // Waits for the effects of the peer's requests. Writing the metrics earlier could send
        // ".rend.paintbits" before the filter has been changed.
        ASSERT_TRUE(pollUntil(transport, [&] {
            return session.getBufferLength() == 256 && !session.isMetricEnabled(".rend.x", FilterMode::Uncached);
        }));
        session.writeBoolMetric(".rend.paintbits", true);
        // The enabled metric follows the disabled one, so its arrival proves that the other was
        // filtered and not merely lost with the connection.
        session.writeBoolMetric(".after", true);
        // The profiler closes once it has seen everything; the session stops with it.
        ASSERT_TRUE(pollUntil(transport, [&] { return !session.isActive(); }));
        EXPECT_FALSE(transport.isConnected());
        EXPECT_EQ(transport.takeTransmitTime(), 0u);
    }
    EXPECT_EQ(peer.finish(), 0);
    EXPECT_TRUE(peer.saw(R"("$class":".value","name":".tlm.version","value":"3,2")"));
    EXPECT_TRUE(peer.saw(R"({"$class":".response","error":null,"id":1,"result":true})"));
    EXPECT_TRUE(peer.saw(R"({"$class":".response","error":null,"id":2,"result":true})"));
    // An unknown method is still answered under its own id, with an error and a null result, and
    // does not end the exchange.
    EXPECT_TRUE(peer.saw(R"({"$class":".response","error":{"$class":".error","code":-2,"data":null,"message":"Invalid method"},"id":3,"result":null})"));
    EXPECT_FALSE(peer.saw(".rend.paintbits"));
    EXPECT_TRUE(peer.saw(R"("name":".after")"));
    EXPECT_EQ(peer.lines.back(), "done");
}

TEST_F(SocketTransportTest, RecordsWrittenBeforeALateAcceptArriveInOrder)
{
    ProfilerPeer peer("late");
    ASSERT_GT(peer.port(), 0);
    {
        SocketTransport transport(services.player(), "127.0.0.1", peer.port());
        Telemetry session(&transport);
        transport.bindSession(&session);
        session.start();
        // Written with no wait for the connection, so the transport has to hold the records until
        // the peer accepts.
        session.writeBoolMetric(".after", true);
        session.flush();
        ASSERT_TRUE(pollUntil(transport, [&] { return !session.isActive(); }));
    }
    EXPECT_EQ(peer.finish(), 0);
    // Guards the indexing below. The port line was consumed by the constructor, so index 0 is the
    // first line after it.
    ASSERT_GE(peer.lines.size(), 5u);
    EXPECT_NE(peer.lines[0].find(".tlm.version"), std::string::npos);
    EXPECT_NE(peer.lines[3].find(".after"), std::string::npos);
}

TEST_F(SocketTransportTest, ARefusedConnectStopsTheSession)
{
    glimt::testing::RefusingLoopbackPort refusing;
    ASSERT_NE(refusing.port(), 0);
    SocketTransport transport(services.player(), "127.0.0.1", refusing.port());
    Telemetry session(&transport);
    transport.bindSession(&session);
    session.start();
    // `start` does not wait for the connect to finish; the refusal shows up only through polling.
    EXPECT_TRUE(session.isActive());
    ASSERT_TRUE(pollUntil(transport, [&] { return !session.isActive(); }));
    EXPECT_FALSE(transport.isConnected());
    // Without a connection nothing is kept or timed.
    transport.send(reinterpret_cast<const uint8_t*>("x"), 1);
    EXPECT_EQ(transport.takeTransmitTime(), 0u);
    // The byte just sent must not appear in the memory count.
    EXPECT_EQ(transport.memoryUsed(), sizeof(SocketTransport) + 9);
}

} // namespace
} // namespace telemetry
