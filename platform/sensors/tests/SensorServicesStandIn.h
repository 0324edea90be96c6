#pragma once

// The stand-in accelerometer and location services of sensor_services.py on a private bus of
// their own, driven by commands over a pipe; each command's answer comes once it took effect.

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace platform::sensors::testing {

class SensorServicesStandIn {
public:
    SensorServicesStandIn()
    {
        int toChild[2];
        int fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            close(toChild[1]);
            close(fromChild[0]);
            execl(GLIMT_SENSOR_TEST_PYTHON, GLIMT_SENSOR_TEST_PYTHON, GLIMT_SENSOR_SERVICES_SCRIPT, nullptr);
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        m_commands = fdopen(toChild[1], "w");
        m_answers = fdopen(fromChild[0], "r");
        std::string ready = readLine();
        if (ready.rfind("READY ", 0) == 0)
            m_address = ready.substr(6);
    }
    ~SensorServicesStandIn()
    {
        if (m_commands) {
            std::fputs("quit\n", m_commands);
            std::fclose(m_commands);
        }
        if (m_answers)
            std::fclose(m_answers);
        if (m_pid > 0) {
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }
    SensorServicesStandIn(const SensorServicesStandIn&) = delete;
    SensorServicesStandIn& operator=(const SensorServicesStandIn&) = delete;

    // The private bus's address; empty when the services did not start.
    const std::string& address() const { return m_address; }

    // Sends a command and answers what follows "done" in its answer.
    std::string command(const std::string& line)
    {
        if (!m_commands)
            return "no services";
        std::fputs((line + "\n").c_str(), m_commands);
        std::fflush(m_commands);
        std::string answer = readLine();
        return answer.rfind("done", 0) == 0 ? (answer.size() > 5 ? answer.substr(5) : "") : "failed: " + answer;
    }

private:
    std::string readLine()
    {
        char buffer[512];
        if (!m_answers || !std::fgets(buffer, sizeof buffer, m_answers))
            return std::string();
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        return line;
    }

    pid_t m_pid { -1 };
    FILE* m_commands { nullptr };
    FILE* m_answers { nullptr };
    std::string m_address;
};

// Runs `step` until `done` answers true, for at most five seconds (signals cross two
// processes and the bus); answers whether it came.
inline bool settle(const std::function<void()>& step, const std::function<bool()>& done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        step();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    step();
    return done();
}

} // namespace platform::sensors::testing
