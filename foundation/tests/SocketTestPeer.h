#pragma once

#include "foundation/PlatformSocket.h"
#include "foundation/SocketPlayer.h"

#include <cstdio>
#include <string>
#include <vector>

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

// A player whose facts the tests set.
class TestSocketPlayer : public SocketPlayer {
public:
    CorePlayer* corePlayer() override { return nullptr; }
    int calcContentVersion() const override { return contentVersion; }
    int lowestContentVersion() const override { return lowestVersion; }
    bool isNetworkBusy() const override { return busy; }
    bool isBeingDestroyed() const override { return beingDestroyed; }
    bool isTerminating() const override { return terminating; }

    int contentVersion { 44 };
    int lowestVersion { 44 };
    bool busy { false };
    bool beingDestroyed { false };
    bool terminating { false };
};

// The loopback address of AF_INET or AF_INET6 with a port.
SocketAddress loopbackAddress(int family, unsigned port);

// True when the machine can bind a socket of the family to its loopback address.
bool hasLoopback(int family);
// AF_INET and AF_INET6, each where the machine has its loopback address.
std::vector<int> loopbackFamilies();
// "127.0.0.1", or "::1" ("[::1]" bracketed, as in a URL).
const char* loopbackHost(int family, bool bracketed = false);
