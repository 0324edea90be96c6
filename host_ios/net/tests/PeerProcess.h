#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// A loopback peer process of a test (a Python server, openssl s_server): started with its
// output on a pipe, its port read from the first output line that holds the marker, and
// killed when the test ends.
class PeerProcess {
public:
    // marker: the text before the port ("PORT ", "ACCEPT 127.0.0.1:").
    PeerProcess(const std::vector<std::string>& argv, const std::string& marker, const std::string& directory = {})
    {
        // The arguments are laid out before the fork: the child of a process with other threads
        // may not allocate (another thread may have held the allocator's lock as it forked).
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            setpgid(0, 0);
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
            if (!directory.empty() && chdir(directory.c_str()) != 0)
                _exit(127);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(fds[1]);
        m_output = fdopen(fds[0], "r");
        char line[512];
        while (m_output && std::fgets(line, sizeof line, m_output)) {
            const char* found = std::strstr(line, marker.c_str());
            if (found) {
                m_port = std::atoi(found + marker.size());
                break;
            }
        }
    }

    ~PeerProcess()
    {
        if (m_pid > 0) {
            kill(-m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_output)
            std::fclose(m_output);
    }

    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    int port() const { return m_port; }

private:
    pid_t m_pid { -1 };
    FILE* m_output { nullptr };
    int m_port { 0 };
};

#ifdef GLIMT_NET_TEST_DIR
// The folder of the test sources, where the peer scripts are.
inline std::string testSourceFolder() { return GLIMT_NET_TEST_DIR; }
#endif
