#pragma once

// A Python http.server for the tests, on a loopback port of its own choosing, serving a
// folder; it stops with the object (or with the test process).

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace glimt::testing {

// A Python http.server on a port of its own choosing, serving a folder of pages.
class PageServer {
public:
    explicit PageServer(const std::string& folder)
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            dup2(out[1], STDOUT_FILENO);
            // The request log is not the test's output.
            int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDERR_FILENO);
            close(out[0]);
            close(out[1]);
            execl(GLIMT_TEST_PYTHON, GLIMT_TEST_PYTHON, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                "--directory", folder.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        // "Serving HTTP on 127.0.0.1 port N (...) ..."
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        m_output = out[0];
        size_t at = line.find(" port ");
        if (at != std::string::npos)
            m_port = std::atoi(line.c_str() + at + 6);
    }
    ~PageServer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0)
            close(m_output);
    }
    int port() const { return m_port; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + "/" + path; }

private:
    pid_t m_pid { -1 };
    int m_output { -1 };
    int m_port { 0 };
};

} // namespace glimt::testing
