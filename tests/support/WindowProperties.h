#pragma once

// What the X server says of a window with a given title, read with x11-utils: xwininfo's
// "Name: value" lines (place, size, map state) and the numbers of its _NET_WM_ICON property
// (width, height, then one ARGB word a pixel). For the tests on a private display
// (PrivateDisplay.h).

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace glimt::testing {

inline std::string commandOutput(const std::string& command)
{
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        out.append(buffer, n);
    return out;
}

// Runs a desktop tool (xdotool, wmctrl, the x11-utils) for at most the given time and answers
// its exit status (124 when it ran out of time): a window manager or server that stops
// answering fails the test instead of stalling it. A tool that outlives the signal to end
// (a signal the test's own starter may have set to be ignored) is killed five seconds later.
inline int runTool(const std::string& command, int seconds = 20)
{
    return std::system(("timeout -k 5 " + std::to_string(seconds) + " " + command).c_str());
}

inline std::string toolOutput(const std::string& command, int seconds = 20)
{
    return commandOutput("timeout -k 5 " + std::to_string(seconds) + " " + command);
}

// Empty when no window has the title.
inline std::map<std::string, std::string> windowInfo(const std::string& title)
{
    std::map<std::string, std::string> info;
    std::string out = toolOutput("xwininfo -name '" + title + "' 2>&1");
    if (out.find("xwininfo: error:") != std::string::npos)
        return info;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        size_t colon = line.find(':');
        size_t start = line.find_first_not_of(' ');
        if (colon == std::string::npos || start >= colon)
            continue;
        std::string value = line.substr(colon + 1);
        size_t first = value.find_first_not_of(" \t");
        value.erase(0, first == std::string::npos ? value.size() : first);
        info[line.substr(start, colon - start)] = value;
    }
    return info;
}

inline std::vector<unsigned long> windowIcon(const std::string& title)
{
    std::vector<unsigned long> values;
    std::string out = toolOutput("xprop -name '" + title + "' -f _NET_WM_ICON 32c ' $0+' _NET_WM_ICON 2>&1");
    size_t start = out.find(' ');
    if (start == std::string::npos)
        return values;
    std::istringstream numbers(out.substr(start));
    std::string word;
    while (numbers >> word) {
        if (!word.empty() && word.back() == ',')
            word.pop_back();
        char* end = nullptr;
        unsigned long value = std::strtoul(word.c_str(), &end, 0);
        if (!word.empty() && end && *end == 0)
            values.push_back(value);
    }
    return values;
}

} // namespace glimt::testing
