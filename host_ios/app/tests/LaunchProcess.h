#pragma once

#include "render/software/HeadlessDisplay.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <sys/wait.h>

// Runs the launcher with arguments (a shell command line) and collects what it prints.
struct LaunchResult {
    int status;
    std::string output; // standard output and error together
};

// With a time limit, a launcher still running after that many seconds is ended (status 124).
inline LaunchResult launch(const std::string& arguments, int timeLimitSeconds = 0)
{
    std::string limit = timeLimitSeconds > 0 ? "timeout -k 10 " + std::to_string(timeLimitSeconds) + " " : "";
    std::string command = limit + GLIMT_APP_LAUNCHER + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    LaunchResult run { -1, {} };
    char buffer[4096];
    size_t n;
    while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, n);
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
