#pragma once

// The zero-terminated message peer of the XML socket tests (xml_socket_peer.py, beside this file),
// for the scenarios named one after another: started by the constructor, which reads its port, and
// killed when the test ends.

#include "host_ios/net/tests/PeerProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace player::testing {

class MessagePeer {
public:
    explicit MessagePeer(const std::string& scenarios)
        : m_process(command(scenarios), "")
        , port(m_process.port())
    {
    }

private:
    static std::vector<std::string> command(const std::string& scenarios)
    {
        std::vector<std::string> argv { GLIMT_TEST_PYTHON, std::string(GLIMT_PLAYER_TEST_DIR) + "/xml_socket_peer.py" };
        std::istringstream names(scenarios);
        for (std::string name; names >> name;)
            argv.push_back(name);
        return argv;
    }

    PeerProcess m_process;

public:
    const int port;
};

// A loopback port that nothing listens on: bound by the system, then let go.
inline int closedLoopbackPort()
{
    int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(descriptor, reinterpret_cast<sockaddr*>(&address), length) == 0
        && getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(descriptor);
    return port;
}

} // namespace player::testing
