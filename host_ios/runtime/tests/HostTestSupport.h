/*
 * Gives the runtime tests a fixture and file readers. SetUp makes a fresh temporary folder, roots
 * the platform sandbox there and starts the page heap; a test then writes its application files
 * and launches the runtime over that folder. TearDown ends the runtime before the heap check and
 * deletes the folder last.
 */
#pragma once

#include "gc/GCHeap.h"
#include "host_ios/runtime/QORRuntime.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace runtime::testing {

// A file that can't be opened yields an empty vector, with no error raised.
inline std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<uint8_t> readMovie(const char* name)
{
    return readFile(std::string(GLIMT_MOVIE_DIR) + "/" + name + ".zkt");
}

// A sandbox folder for the configuration files and the application directory, and a page heap
// of the test's own; the runtime destroys the heap when it is torn down.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, since mkdtemp replaces the six X's in place.
        char pattern[] = "/tmp/glimt-host-XXXXXX";
        m_root = mkdtemp(pattern);
        PlatformSandbox::setRoot(m_root);
        std::filesystem::create_directories(applicationDirectory());
        grumel::GCHeap::enterLockInit();
        grumel::GCHeap::init(grumel::GCHeapConfig());
    }
    void TearDown() override
    {
        QORRuntime::terminate();
        // Destroys only a heap that terminate left behind, so it is never destroyed twice.
        if (grumel::GCHeap::instance())
            grumel::GCHeap::destroy();
        PlatformSandbox::setRoot("");
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    std::string applicationDirectory() const { return m_root + "/app"; }
    void writeApplicationFile(const std::string& name, const std::string& bytes) const
    {
        // The name may hold subfolders: "a/b.txt" first creates "a" under the application
        // directory.
        std::filesystem::path path = applicationDirectory() + "/" + name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    // The runtime launched over the application directory.
    QORRuntime& launchRuntime()
    {
        QORRuntime& runtime = QORRuntime::instance();
        std::string directory = applicationDirectory();
        // Widens byte by byte, which is right only while the path is ASCII, as this one is.
        std::u16string units(directory.begin(), directory.end());
        runtime.launch(units.c_str(), units.c_str(), false, false, nullptr, nullptr);
        return runtime;
    }

private:
    std::string m_root;
};

} // namespace runtime::testing
