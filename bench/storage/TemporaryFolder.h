#pragma once

// A folder of its own under /tmp for one benchmark, removed with everything in it at the end.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace glimt::bench {

struct TemporaryFolder {
    TemporaryFolder()
    {
        char pattern[] = "/tmp/glimt-bench-XXXXXX";
        path = ::mkdtemp(pattern) ? pattern : "/tmp";
    }
    ~TemporaryFolder()
    {
        if (path != "/tmp") {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    std::string path;
};

} // namespace glimt::bench
