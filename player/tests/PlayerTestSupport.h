#pragma once

#include "platform/FileSystem.h"
#include "player/globals/CTGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/CreatePlayer.h"
#include "player/core/PlayerPlatform.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>

namespace player::testing {

// A platform whose clock the test sets; each read may advance it by a step, so that the
// time spent inside a tick can be made to pass.
class TestPlatform : public PlayerPlatform {
public:
    int32_t getTimer() override
    {
        int32_t now = now_.load();
        now_ += step;
        return now;
    }
    bool startTimer(int32_t period, int32_t) override
    {
        ++timerStarts;
        lastPeriod = period;
        return true;
    }
    void stopTimer() override { ++timerStops; }
    void requestASyncService(CorePlayer&) override { ++serviceRequests; }
    void platformTrace(const char* text) override { traceLines.push_back(text); }
    void writeStatsLine(const char* line) override { statsLines.push_back(line); }

    void setTime(int32_t time) { now_ = time; }
    int32_t time() const { return now_; }

    std::atomic<int32_t> now_ { 1000 };
    int32_t step { 0 };
    int timerStarts { 0 };
    int timerStops { 0 };
    int32_t lastPeriod { 0 };
    std::atomic<int> serviceRequests { 0 };
    std::vector<std::string> traceLines;
    std::vector<std::string> statsLines;

    // What the device reports, set by the test.
    DeviceFacts deviceFacts() override { return devices; }
    DeviceFacts devices;
    // The lock keys that are on, by key code.
    bool isKeyToggled(uint32_t keyCode) override { return std::find(toggled.begin(), toggled.end(), keyCode) != toggled.end(); }
    std::vector<uint32_t> toggled;
    // The platform's answer for local shared objects of other sites.
    bool allowsCrossSiteLocalStorage() override { return crossSiteLocalStorage; }
    bool crossSiteLocalStorage { false };
    // The error alerts shown, each as its title, " / " and its message.
    void showErrorAlert(const std::string& title, const std::string& message) override { alerts.push_back(title + " / " + message); }
    std::vector<std::string> alerts;
};

// The bytes of a file; empty when it cannot be read. Read in one call of its size: the test
// binaries' own code is unoptimised, where a copy through stream iterators costs several calls
// a byte, and the fixtures read so (compiled blocks, movies) run to a hundred kilobytes and more.
inline std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::streamoff size = in ? std::streamoff(in.tellg()) : 0;
    std::vector<uint8_t> bytes(size_t(std::max<std::streamoff>(size, 0)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(size_t(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

#ifdef GLIMT_PLAYER_TEST_DIR
// The bytes of a fixture kept beside the player's tests, wherever the binary runs from.
inline std::vector<uint8_t> readFixture(const std::string& name)
{
    return readFile(std::string(GLIMT_PLAYER_TEST_DIR) + "/" + name);
}
#endif

// A sandbox whose bundle folder holds the configuration files a test writes.
class Sandbox {
public:
    Sandbox()
    {
        char pattern[] = "/tmp/glimt-player-XXXXXX";
        m_root = mkdtemp(pattern);
        PlatformSandbox::setRoot(m_root);
        std::filesystem::create_directories(bundle());
    }
    ~Sandbox()
    {
        PlatformSandbox::setRoot("");
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    std::string bundle() const { return m_root + "/Glimt.app"; }
    std::string root() const { return m_root; }
    void write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(bundle() + "/" + name, std::ios::binary);
        out << bytes;
    }

private:
    std::string m_root;
};

// One owner of globals that owns the page heap, started and shut down with the fixture.
class GlobalsOwner {
public:
    GlobalsOwner()
    {
        globals.setOwnsHeap(true);
        globals.startup();
    }
    ~GlobalsOwner() { globals.shutdown(); }

    CTGlobals globals;
};

} // namespace player::testing
