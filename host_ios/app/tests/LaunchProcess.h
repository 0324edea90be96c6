#pragma once

#include "render/software/HeadlessDisplay.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

// Runs the launcher with arguments (a shell command line) and collects what it prints.
struct LaunchResult {
    int status;
    std::string output; // standard output and error together
};

// What a launcher running on another thread has printed so far (its script's traces reach the
// pipe as they are made), for the test to wait on while the run goes on.
class LaunchOutput {
public:
    void clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_text.clear();
    }
    void append(const char* bytes, size_t count)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_text.append(bytes, count);
    }
    // Where the text first stands at or after the offset, or std::string::npos.
    size_t find(const std::string& text, size_t from = 0) const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_text.find(text, from);
    }
    bool contains(const std::string& text) const { return find(text) != std::string::npos; }

private:
    mutable std::mutex m_lock;
    std::string m_text;
};

// With a time limit, a launcher still running after that many seconds is ended (status 124).
// What it prints is read as it comes, and also handed to live when given. The tests read the
// application's traces and the host's report of its events (--trace) unless asUser, where the
// run prints what a user's does.
inline LaunchResult launch(const std::string& arguments, int timeLimitSeconds = 0, LaunchOutput* live = nullptr, bool asUser = false)
{
    std::string limit = timeLimitSeconds > 0 ? "timeout -k 10 " + std::to_string(timeLimitSeconds) + " " : "";
    std::string command = limit + GLIMT_APP_LAUNCHER + (asUser ? " " : " --trace ") + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    LaunchResult run { -1, {} };
    char buffer[4096];
    while (pipe) {
        ssize_t n = ::read(fileno(pipe), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        run.output.append(buffer, size_t(n));
        if (live)
            live->append(buffer, size_t(n));
    }
    int status = pipe ? pclose(pipe) : -1;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Writes a bundle of the movie into the folder and plays it headless with the compiled block
// for the given frames, each written as a PNG file into the folder's "frames"; a bundle that
// could not be written is status -2.
inline LaunchResult playBundleHeadless(const std::string& movie, const std::string& block, int frames, const std::string& folder)
{
    std::string bundle = folder + "/Movie.app";
    std::string command = std::string(GLIMT_TEST_PYTHON) + " " + GLIMT_BUNDLE_SCRIPT + " " + movie + " " + bundle;
    if (std::system(command.c_str()) != 0)
        return { -2, "could not write the bundle: " + command };
    return launch(bundle + " --headless --block " + block + " --frames " + std::to_string(frames) + " --frames-to " + folder
            + "/frames --root " + folder,
        300);
}

// The green channel of a frame the launcher wrote (the grey of black text on white); empty with
// the reason in error when the file cannot be read.
inline std::vector<uint8_t> readFrameGrey(const std::string& path, int32_t& width, int32_t& height, std::string& error)
{
    std::vector<uint8_t> rgba;
    if (!glimt::render::readRgbaPng(path, rgba, width, height, &error))
        return {};
    std::vector<uint8_t> grey(rgba.size() / 4);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = rgba[i * 4 + 1];
    return grey;
}
