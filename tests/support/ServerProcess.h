#pragma once

#include <csignal>
#include <cstdio>
#include <string>

#include <signal.h>

namespace glimt::testing {

// A server that a test or a benchmark starts through the shell as a child process: what it
// prints is read line by line (its port, its process id), and at the end it is ended by its
// process id, when it told one, and reaped.
class ServerProcess {
public:
    explicit ServerProcess(const std::string& command)
        : m_pipe(popen(command.c_str(), "r"))
    {
    }
    ~ServerProcess()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGTERM);
        if (m_pipe)
            pclose(m_pipe);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // The next line the server printed; false when it printed nothing more.
    bool readLine(std::string& line)
    {
        char buffer[256] = {};
        if (!m_pipe || !std::fgets(buffer, sizeof buffer, m_pipe))
            return false;
        line = buffer;
        return true;
    }
    // The port of a server whose first line is "PORT PID"; 0 when it printed no such line.
    int readPortAndProcessId()
    {
        std::string line;
        int port = 0;
        if (readLine(line))
            std::sscanf(line.c_str(), "%d %d", &port, &m_pid);
        return port;
    }
    void setProcessId(int pid) { m_pid = pid; }

private:
    FILE* m_pipe;
    int m_pid { 0 };
};

} // namespace glimt::testing
