#pragma once

// Benchmarks that compare with a peer (Node.js, Python) run it as a child process in the same
// run and read the first line it prints: its timings and results.

#include <cstdio>
#include <optional>
#include <string>

namespace glimt::bench {

// The first line the command prints, or nothing when it cannot start, prints nothing or fails.
inline std::optional<std::string> peerOutputLine(const std::string& command)
{
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return std::nullopt;
    char output[256] = {};
    bool read = std::fgets(output, sizeof output, pipe) != nullptr;
    if (pclose(pipe) != 0 || !read)
        return std::nullopt;
    return std::string(output);
}

} // namespace glimt::bench
