#pragma once

#include "tests/support/ServerProcess.h"

#include <string>

namespace player::testing {

// A socket policy server of the player's tests (socket_policy_server.py): started with its arguments, it
// prints its port and process id; ended and reaped at the end.
class PolicyTestServer {
public:
    explicit PolicyTestServer(const std::string& arguments)
        : m_process("exec " + std::string(GLIMT_TEST_PYTHON) + " " + GLIMT_PLAYER_TEST_DIR + "/socket_policy_server.py " + arguments)
        , port(m_process.readPortAndProcessId())
    {
    }

private:
    glimt::testing::ServerProcess m_process;

public:
    int port { 0 };
};

} // namespace player::testing
