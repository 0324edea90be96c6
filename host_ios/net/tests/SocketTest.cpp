#include "host_ios/net/DatagramSocket.h"
#include "host_ios/net/ServerSocketObject.h"
#include "host_ios/net/SocketStream.h"
#include "host_ios/net/tests/PeerProcess.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <thread>

using namespace hostios;

namespace {

struct ManualQueue : urlstream::PlayerMessageQueue {
    std::mutex lock;
    std::deque<std::function<void()>> tasks;
    void post(std::function<void()> task) override
    {
        std::lock_guard<std::mutex> guard(lock);
        tasks.push_back(std::move(task));
    }
    // Runs tasks until the predicate holds, for at most five seconds.
    bool runUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 500 && !done(); ++i) {
            std::function<void()> task;
            {
                std::lock_guard<std::mutex> guard(lock);
                if (!tasks.empty()) {
                    task = std::move(tasks.front());
                    tasks.pop_front();
                }
            }
            if (task)
                task();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
};

struct Events : ServerSocketEvents {
    int closes { 0 };
    std::vector<int> connections;
    bool shuttingDown { false };
    void closeEvent() override { ++closes; }
    void connectEvent(int fd) override { connections.push_back(fd); }
    bool isPlayerShuttingDown() const override { return shuttingDown; }
    ~Events() override
    {
        for (int fd : connections)
            close(fd);
    }
};

// A Python peer that connects to the port and sends "hi".
void pythonClient(int port, const char* host = "127.0.0.1")
{
    std::string code = "import socket,sys; s=socket.create_connection(('" + std::string(host) + "', "
        + std::to_string(port) + ")); s.sendall(b'hi'); print('PORT 1', flush=True); s.recv(1)";
    PeerProcess client({ GLIMT_TEST_PYTHON, "-c", code }, "PORT ");
    EXPECT_EQ(client.port(), 1);
}

struct Resolved {
    addrinfo* list { nullptr };
    Resolved(const char* host, int port, int family = AF_UNSPEC)
    {
        addrinfo hints {};
        hints.ai_family = family;
        hints.ai_socktype = SOCK_DGRAM;
        hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
        getaddrinfo(host, std::to_string(port).c_str(), &hints, &list);
    }
    ~Resolved() { freeaddrinfo(list); }
};

} // namespace

TEST(ServerSocket, BindListenAcceptAndClose)
{
    ManualQueue queue;
    Events events;
    ServerSocketObject server(queue, events);
    EXPECT_EQ(server.internalListen(5).number, 2002) << "listening before binding";
    EXPECT_FALSE(server.internalBind(0, ""));
    EXPECT_TRUE(server.internalBound());
    EXPECT_EQ(server.localAddress().value_or(""), "0.0.0.0");
    int port = server.localPort();
    EXPECT_GT(port, 0);
    EXPECT_EQ(server.internalBind(0, "").number, 2002) << "binding twice";
    EXPECT_EQ(server.internalListen(-1).number, 2006);
    EXPECT_FALSE(server.internalListen(0));
    EXPECT_EQ(server.systemBacklog(), 128);
    EXPECT_TRUE(server.internalListening());

    pythonClient(port);
    ASSERT_TRUE(queue.runUntil([&] { return !events.connections.empty(); }));
    char buffer[2];
    EXPECT_EQ(recv(events.connections[0], buffer, 2, MSG_WAITALL), 2);
    EXPECT_EQ(std::string(buffer, 2), "hi");

    EXPECT_FALSE(server.internalClose());
    EXPECT_EQ(events.closes, 0) << "closing by script sends no close event";
    EXPECT_EQ(server.internalBind(0, "").number, 2002) << "a closed socket cannot bind again";
    EXPECT_EQ(server.internalClose().number, 2002);
    EXPECT_FALSE(server.localAddress());
    EXPECT_EQ(server.localPort(), 0);
}

TEST(ServerSocket, BindErrorsAndBacklogs)
{
    ManualQueue queue;
    Events events;
    struct Case {
        int port;
        const char* address;
        SocketError::Kind kind;
        int number;
    };
    const Case cases[] = {
        { 65536, "", SocketError::Kind::RangeError, 2003 },
        { -1, "", SocketError::Kind::RangeError, 2003 },
        { 0, "localhost", SocketError::Kind::ArgumentError, 2004 },
        { 0, "not an address", SocketError::Kind::ArgumentError, 2004 },
        { 0, "192.0.2.1", SocketError::Kind::IOError, 2002 }, // not an address of this machine
        { 0, "127.0.0.1", SocketError::Kind::None, 0 },
        { 0, "::1", SocketError::Kind::None, 0 },
    };
    for (const Case& c : cases) {
        ServerSocketObject server(queue, events);
        SocketError error = server.internalBind(c.port, c.address);
        EXPECT_EQ(error.kind, c.kind) << c.port << " " << c.address;
        EXPECT_EQ(error.number, c.number) << c.port << " " << c.address;
    }
    for (int backlog : { 0, 1, 5, 128 }) {
        ServerSocketObject server(queue, events);
        ASSERT_FALSE(server.internalBind(0, "::1"));
        EXPECT_EQ(server.localAddress().value_or(""), "::1");
        EXPECT_FALSE(server.internalListen(backlog));
        EXPECT_EQ(server.systemBacklog(), backlog ? backlog : 128);
        pythonClient(server.localPort(), "::1");
        EXPECT_TRUE(queue.runUntil([&] { return !events.connections.empty(); })) << backlog;
        for (int fd : events.connections)
            close(fd);
        events.connections.clear();
    }
    EXPECT_EQ(ServerSocketObject::checkConstruction(false).number, 3205);
    EXPECT_FALSE(ServerSocketObject::checkConstruction(true));
    EXPECT_FALSE(ServerSocketObject::isSupported(30));
    EXPECT_TRUE(ServerSocketObject::isSupported(31));
}

TEST(ServerSocket, EndOfObjectSendsTheCloseEvent)
{
    ManualQueue queue;
    Events events;
    {
        ServerSocketObject server(queue, events);
        server.internalBind(0, "127.0.0.1");
        server.internalListen(1);
    }
    EXPECT_EQ(events.closes, 1);
    Events shuttingDown;
    shuttingDown.shuttingDown = true;
    {
        ServerSocketObject server(queue, shuttingDown);
        server.internalBind(0, "127.0.0.1");
    }
    EXPECT_EQ(shuttingDown.closes, 0);
}

TEST(DatagramSocket, BindReceiveSendAndLimits)
{
    DatagramSocket socket;
    Resolved any("127.0.0.1", 0, AF_INET);
    ASSERT_TRUE(socket.bind(any.list));
    EXPECT_FALSE(socket.bind(any.list)) << "a second bind fails";
    std::string address;
    int port;
    socket.localAddress(address, port);
    EXPECT_EQ(address, "127.0.0.1");
    ASSERT_GT(port, 0);

    char buffer[65536];
    DatagramSocket::Datagram datagram;
    // A wait of none returns at once: well within a second, whatever stalls a loaded machine
    // gives the test's thread.
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(socket.receive(buffer, sizeof buffer, datagram, 0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(datagram.size, 0u);

    // A Python peer sends one datagram and waits for the answer.
    std::string code = "import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(('127.0.0.1', 0)); "
                       "print('PORT', s.getsockname()[1], flush=True); s.sendto(b'ping', ('127.0.0.1', "
        + std::to_string(port) + ")); d, a = s.recvfrom(100); print('GOT', d.decode(), flush=True)";
    PeerProcess peer({ GLIMT_TEST_PYTHON, "-c", code }, "PORT ");
    ASSERT_GT(peer.port(), 0);
    // A wait of more than a second is taken whole.
    ASSERT_TRUE(socket.receive(buffer, sizeof buffer, datagram, 1500));
    EXPECT_EQ(std::string(buffer, datagram.size), "ping");
    EXPECT_EQ(datagram.sourceAddress, "127.0.0.1");
    EXPECT_EQ(datagram.sourcePort, peer.port());
    EXPECT_EQ(datagram.localPort, port);

    Resolved target("127.0.0.1", peer.port());
    EXPECT_EQ(socket.send("pong", 4, target.list), DatagramSocket::Sent);
    std::string tooLong(70000, 'x');
    EXPECT_EQ(socket.send(tooLong.data(), tooLong.size(), target.list), DatagramSocket::MessageTooLong);
    EXPECT_EQ(socket.send("x", 1, nullptr), DatagramSocket::SendFailed) << "not connected";
    ASSERT_TRUE(socket.connect(target.list));
    socket.remoteAddress(address, port);
    EXPECT_EQ(port, peer.port());
    EXPECT_TRUE(socket.close());
    EXPECT_EQ(socket.send("x", 1, target.list), DatagramSocket::SendFailed);
    EXPECT_FALSE(socket.receive(buffer, sizeof buffer, datagram, 0));
}

TEST(DatagramSocket, TakenIPv4PortFallsToIPv6Only)
{
    DatagramSocket first;
    Resolved v4("0.0.0.0", 0, AF_INET);
    ASSERT_TRUE(first.bind(v4.list));
    std::string address;
    int port;
    first.localAddress(address, port);

    // Both families at the same port: the IPv4 entry is taken, the IPv6 one binds, and only
    // because it takes IPv6 traffic alone.
    Resolved v4again("0.0.0.0", port, AF_INET);
    Resolved v6("::", port, AF_INET6);
    addrinfo* last = v4again.list;
    while (last->ai_next)
        last = last->ai_next;
    last->ai_next = v6.list;
    DatagramSocket second;
    EXPECT_TRUE(second.bind(v4again.list));
    last->ai_next = nullptr;
    second.localAddress(address, port);
    EXPECT_EQ(address, "::");
    int v6only = 0;
    socklen_t length = sizeof v6only;
    getsockopt(second.descriptor(), IPPROTO_IPV6, IPV6_V6ONLY, &v6only, &length);
    EXPECT_EQ(v6only, 1);
}

TEST(SocketStream, PlainAndTLSAgainstLoopbackPeers)
{
    SocketStream stream;
    char buffer[64];
    EXPECT_EQ(stream.read(buffer, sizeof buffer), -1) << "a read before connect";
    EXPECT_EQ(stream.write("x", 1), -1);

    std::string echo = "import socket; l=socket.socket(); l.bind(('127.0.0.1', 0)); l.listen(1); "
                       "print('PORT', l.getsockname()[1], flush=True); c, a = l.accept(); "
                       "c.sendall(c.recv(100).upper()); c.close()";
    PeerProcess peer({ GLIMT_TEST_PYTHON, "-c", echo }, "PORT ");
    ASSERT_TRUE(stream.connect("127.0.0.1", peer.port()));
    EXPECT_EQ(stream.read(buffer, sizeof buffer), 0) << "nothing there yet";
    EXPECT_EQ(stream.write("hello", 5), 5);
    std::string received;
    int n;
    while ((n = stream.read(buffer, sizeof buffer)) >= 0)
        received.append(buffer, n);
    EXPECT_EQ(received, "HELLO");
    EXPECT_EQ(stream.read(buffer, sizeof buffer), -1) << "the peer closed";
    EXPECT_TRUE(stream.close());
    EXPECT_TRUE(stream.close());
    EXPECT_EQ(stream.write("x", 1), -1);
    EXPECT_EQ(stream.connectTLS("127.0.0.1", 1), 0) << "a refused connection";

    std::string folder = std::filesystem::temp_directory_path() / ("glimt-stream-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    ASSERT_EQ(std::system(("sh " + testSourceFolder() + "/make_certificates.sh " + folder).c_str()), 0);
    for (const char* name : { "good", "unknownca" }) {
        PeerProcess server({ "openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", std::string(name) + ".pem",
                               "-key", std::string(name) + ".key", "-rev", "-naccept", "1" },
            "ACCEPT 127.0.0.1:", folder);
        SocketStream secure;
        secure.setTrustedCertificatesFile(folder + "/ca.pem");
        int result = secure.connectTLS("127.0.0.1", server.port());
        if (std::string(name) == "unknownca") {
            EXPECT_EQ(result, 0);
            continue;
        }
        ASSERT_EQ(result, SocketStream::kSecured);
        EXPECT_EQ(secure.write("abc\n", 4), 4);
        std::string reversed;
        for (int i = 0; i < 200 && reversed.find("cba") == std::string::npos; ++i) {
            int got = secure.read(buffer, sizeof buffer);
            if (got < 0)
                break;
            reversed.append(buffer, got);
        }
        EXPECT_NE(reversed.find("cba"), std::string::npos) << reversed;
    }
    std::filesystem::remove_all(folder);
}
