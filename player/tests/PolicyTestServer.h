#pragma once

#include <csignal>
#include <cstdio>
#include <string>

#include <signal.h>

namespace player::testing {

// A socket policy server of the player's tests (socket_policy_server.py): started with its arguments, it
// prints its port and process id; ended and reaped at the end.
class PolicyTestServer {
public:
    explicit PolicyTestServer(const std::string& arguments)
    {
        std::string command = "exec " + std::string(GLIMT_TEST_PYTHON) + " " + GLIMT_PLAYER_TEST_DIR + "/socket_policy_server.py " + arguments;
        m_pipe = popen(command.c_str(), "r");
        char line[64] = {};
        if (m_pipe && std::fgets(line, sizeof line, m_pipe))
            std::sscanf(line, "%d %d", &port, &m_pid);
    }
    ~PolicyTestServer()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGTERM);
        if (m_pipe)
            pclose(m_pipe);
    }
    int port { 0 };

private:
    FILE* m_pipe { nullptr };
    int m_pid { 0 };
};

} // namespace player::testing
