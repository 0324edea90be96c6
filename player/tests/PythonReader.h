#pragma once

// The independent readers the player's tests check files with are Python scripts beside them.

#include <cstdio>
#include <string>

namespace player::testing {

// The first line a Python script beside the tests prints for its arguments; empty when it
// fails.
inline std::string pythonFirstLine(const std::string& script, const std::string& arguments)
{
    std::string command = std::string(GLIMT_TEST_PYTHON) + " " + script + " " + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof(buffer), pipe))
        output += buffer;
    if (!pipe || pclose(pipe) != 0)
        return {};
    return output.substr(0, output.find('\n'));
}

} // namespace player::testing
