#pragma once

#include "foundation/net/NetworkASync.h"
#include "foundation/net/PlatformSocket.h"
#include "foundation/net/SocketPlayerServices.h"

#include <cstdio>
#include <string>
#include <vector>

namespace foundation {

// Starts foundation/tests/socket_peer.py and reads the port it listens on. The
// peer serves one client and ends by itself; the destructor waits for it.
class PythonSocketPeer {
public:
    PythonSocketPeer(const char* mode, int family);
    ~PythonSocketPeer();
    PythonSocketPeer(const PythonSocketPeer&) = delete;
    PythonSocketPeer& operator=(const PythonSocketPeer&) = delete;

    bool isRunning() const { return m_port > 0; }
    int port() const { return m_port; }
    // Why the peer could not start, for a skip message.
    const std::string& problem() const { return m_problem; }
    // Waits for the peer to end; its exit status (0 when it served its client).
    int finish();

private:
    FILE* m_pipe { nullptr };
    int m_port { 0 };
    std::string m_problem;
};

// Player services for one stand-in player whose answers the tests set; installed
// for the object's life.
class TestPlayerServices : public ASyncPlayerServices, public SocketPlayerServices {
public:
    TestPlayerServices();
    ~TestPlayerServices();
    TestPlayerServices(const TestPlayerServices&) = delete;
    TestPlayerServices& operator=(const TestPlayerServices&) = delete;

    // A pointer that stands for the player; nothing reads through it.
    CorePlayer* player() { return reinterpret_cast<CorePlayer*>(&m_playerTag); }

    void enqueueASyncMessage(CorePlayer*, NetworkASyncMessageImpl* message) override { delete message; }
    void flushASyncMessages(CorePlayer*) override { }
    bool isBeingDestroyed(CorePlayer*) override { return beingDestroyed; }
    bool isTerminating(CorePlayer*) override { return terminating; }
    double clockMillis(CorePlayer*) override { return 0; }
    ASyncManager* asyncManager(CorePlayer*) override { return manager; }
    int calcContentVersion(CorePlayer*) override { return contentVersion; }
    int lowestContentVersion(CorePlayer*) override { return lowestVersion; }
    bool isNetworkBusy(CorePlayer*) override { return busy; }

    int contentVersion { 44 };
    int lowestVersion { 44 };
    bool busy { false };
    bool beingDestroyed { false };
    bool terminating { false };
    // Null: operations of the player register nowhere.
    ASyncManager* manager { nullptr };

private:
    int m_playerTag { 0 };
};

// The loopback address of AF_INET or AF_INET6 with a port.
SocketAddress loopbackAddress(int family, unsigned port);

// True when the machine can bind a socket of the family to its loopback address.
bool hasLoopback(int family);
// AF_INET and AF_INET6, each where the machine has its loopback address.
std::vector<int> loopbackFamilies();
// "127.0.0.1", or "::1" ("[::1]" bracketed, as in a URL).
const char* loopbackHost(int family, bool bracketed = false);

} // namespace foundation
