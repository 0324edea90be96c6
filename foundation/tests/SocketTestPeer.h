#pragma once

#include "foundation/PlatformSocket.h"

#include <cstdio>
#include <string>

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

// The loopback address of AF_INET or AF_INET6 with a port.
SocketAddress loopbackAddress(int family, unsigned port);

// True when the machine can bind a socket of the family to its loopback address.
bool hasLoopback(int family);
