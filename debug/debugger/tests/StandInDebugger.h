#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace debugger::testing {

// fake_debugger.py run by the Python interpreter in one of its modes (none: the small legacy
// movie; "player"; "tagged"; "debuginfo"; "vm"): the port it listens on, then the lines it
// printed.
class StandInDebugger {
public:
    StandInDebugger(const std::string& python, const std::string& script, const std::string& mode = std::string())
    {
        std::string command = python + " " + script + (mode.empty() ? std::string() : " " + mode);
        m_pipe = popen(command.c_str(), "r");
        char line[64];
        if (m_pipe && fgets(line, sizeof line, m_pipe))
            m_port = atoi(line);
    }
    ~StandInDebugger()
    {
        if (m_pipe)
            pclose(m_pipe);
    }
    StandInDebugger(const StandInDebugger&) = delete;
    StandInDebugger& operator=(const StandInDebugger&) = delete;

    int port() const { return m_port; }
    // Everything it printed after the port, up to its end.
    std::vector<std::string> lines()
    {
        std::vector<std::string> lines;
        char line[512];
        while (m_pipe && fgets(line, sizeof line, m_pipe)) {
            std::string text(line);
            if (!text.empty() && text.back() == '\n')
                text.pop_back();
            lines.push_back(text);
        }
        return lines;
    }

private:
    FILE* m_pipe { nullptr };
    int m_port { 0 };
};

} // namespace debugger::testing
