#pragma once

// The zero-terminated message peer of the XML socket tests (xml_socket_peer.py, beside this file),
// for the scenarios named one after another: started by the constructor, which reads its port, and
// killed when the test ends.

#include "host_ios/net/tests/PeerProcess.h"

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


} // namespace player::testing
