// glimt_play: loads a movie file through the runtime host and runs a number of frames headless,
// exiting with the status the host gives (0 when every frame ran; see runtime::PlayStatus).
//
//   glimt_play [-frames N] [-block file.abc]... movie.zkt
//
// A block given with -block is compiled into this run as the program its stub (file.stub
// beside it) names: script movies carry stubs in place of their bytecode.

#include "gc/GCHeap.h"
#include "host_ios/runtime/MoviePlayback.h"
#include "host_ios/runtime/QORRuntime.h"
#include "platform/PlatformTime.h"
#include "platform/RegularFile.h"
#include "player/CorePlayer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: glimt_play [-frames N] [-block file.abc]... movie.zkt\n");
    return 64;
}

std::u16string toUnits(const std::string& text)
{
    // Paths of this program's arguments are taken byte by byte: the folder is only joined again.
    return std::u16string(text.begin(), text.end());
}

} // namespace

int main(int argc, char** argv)
{
    int32_t frames = 1;
    std::vector<std::string> blocks;
    std::string moviePath;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-frames") && i + 1 < argc) {
            char* end = nullptr;
            long value = std::strtol(argv[++i], &end, 10);
            if (*end || value < 0 || value > 1000000)
                return usage();
            frames = static_cast<int32_t>(value);
        } else if (!std::strcmp(argv[i], "-block") && i + 1 < argc) {
            blocks.emplace_back(argv[++i]);
        } else if (argv[i][0] == '-' || !moviePath.empty()) {
            return usage();
        } else {
            moviePath = argv[i];
        }
    }
    if (moviePath.empty())
        return usage();

    platform::initTimerBase();
    std::vector<uint8_t> bytes;
    std::string readError;
    if (!platform::readRegularFile(moviePath, bytes, readError)) {
        std::fprintf(stderr, "glimt_play: %s: %s (%s)\n", moviePath.c_str(),
            runtime::describePlayStatus(runtime::PlayStatus::CannotRead), readError.c_str());
        return static_cast<int>(runtime::PlayStatus::CannotRead);
    }
    std::filesystem::path path = std::filesystem::absolute(moviePath);

    grumel::GCHeapConfig config;
    grumel::GCHeap::enterLockInit();
    grumel::GCHeap::init(config);
    runtime::QORRuntime& host = runtime::QORRuntime::instance();
    std::u16string directory = toUnits(path.parent_path().string());
    host.launch(directory.c_str(), directory.c_str(), false, false, nullptr, nullptr);
    int status = 0;
    {
        runtime::MoviePlayback playback(host);
        runtime::PlayStatus result = runtime::PlayStatus::NoRuntime;
        bool blocksRead = true;
        for (const std::string& block : blocks) {
            std::vector<uint8_t> code;
            std::vector<uint8_t> stub;
            std::string error;
            std::string stubPath = std::filesystem::path(block).replace_extension(".stub").string();
            if (!platform::readRegularFile(block, code, error) || !platform::readRegularFile(stubPath, stub, error)
                || !playback.registerCompiledBlock(stub, code)) {
                std::fprintf(stderr, "glimt_play: %s: the block or its stub cannot be read\n", block.c_str());
                blocksRead = false;
            }
        }
        if (!host.bootstrapFailure().empty()) {
            std::fprintf(stderr, "glimt_play: %s\n", host.bootstrapFailure().c_str());
        } else if (blocksRead) {
            result = playback.load("app:/" + path.filename().string(), bytes);
            if (result == runtime::PlayStatus::Completed)
                result = playback.runFrames(frames);
        } else {
            result = runtime::PlayStatus::CannotRead;
        }
        if (result != runtime::PlayStatus::Completed)
            std::fprintf(stderr, "glimt_play: %s: %s\n", moviePath.c_str(), runtime::describePlayStatus(result));
        std::printf("glimt_play: %d frames in %d ticks\n",
            host.player() ? host.player()->statistics().framesPlayed : 0, playback.ticks());
        status = playback.exitStatus(result);
    }
    runtime::QORRuntime::terminate();
    return status;
}
