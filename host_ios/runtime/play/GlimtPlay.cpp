// glimt_play: loads a movie file through the runtime host and runs a number of frames headless,
// exiting with the status the host gives (0 when every frame ran; see runtime::PlayStatus).
// Every failure is named on the error output with the movie's file.
//
//   glimt_play [-frames N] [-size WxH] [-workers N] [-block file.abc]... movie.zkt   (--help tells more)
//
// A block given with -block is compiled into this run as the program its stub (file.stub
// beside it) names: script movies carry stubs in place of their bytecode. With -size every
// frame is also drawn by the software renderer at WxH pixels (the stage stretched over them;
// -workers band workers help paint) and turned into a window's RGBA pixels, and the run ends
// with where a frame's time went: scripts, the display list, drawing and presenting.

#include "gc/GCHeap.h"
#include "host_ios/runtime/CanvasFramePresenter.h"
#include "host_ios/runtime/MoviePlayback.h"
#include "host_ios/runtime/QORRuntime.h"
#include "platform/PlatformTime.h"
#include "platform/RegularFile.h"
#include "player/core/CorePlayer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char* const kUsage = "usage: glimt_play [-frames N] [-size WxH] [-workers N] [-block file.abc]... movie.zkt\n";

const char* const kHelp
    = "Plays a movie through the runtime host without a screen and reports how many frames ran.\n"
      "\n"
      "  movie.zkt          the movie file to play\n"
      "  -frames N          how many frames to run, 0 to 1000000 (default 1)\n"
      "  -size WxH          also draw every frame at WxH pixels and present it, then report where a\n"
      "                     frame's time went: scripts, the display list, drawing and presenting\n"
      "  -workers N         band workers that help paint each drawn frame, 0 to 15 (default 0)\n"
      "  -block file.abc    a compiled program for the movie's stub (file.stub beside it); may repeat\n"
      "  --help             this text\n"
      "\n"
      "Exit status: 0 every frame ran; 1 the movie or a block cannot be read; 2 its version is too new;\n"
      "3 it did not load; 4 the player stopped it; 5 the runtime could not start; 64 bad arguments.\n";

int refuse(const std::string& message)
{
    std::fprintf(stderr, "glimt_play: %s\n%s", message.c_str(), kUsage);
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
    runtime::CanvasFramePresenter::Options drawing;
    bool draws = false;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            std::printf("%s%s", kUsage, kHelp);
            return 0;
        }
        if (word == "-frames" || word == "--frames") {
            if (i + 1 >= argc)
                return refuse(word + " needs a value");
            char* end = nullptr;
            const char* text = argv[++i];
            long value = std::strtol(text, &end, 10);
            if (!*text || *end || value < 0 || value > 1000000)
                return refuse(std::string("-frames takes a whole number from 0 to 1000000, not ") + text);
            frames = static_cast<int32_t>(value);
        } else if (word == "-size" || word == "--size") {
            if (i + 1 >= argc)
                return refuse(word + " needs a value");
            const char* text = argv[++i];
            if (!movie::parseCanvasSize(text, drawing.canvas.width, drawing.canvas.height))
                return refuse(std::string("-size takes WxH in pixels, not ") + text);
            draws = true;
        } else if (word == "-workers" || word == "--workers") {
            if (i + 1 >= argc)
                return refuse(word + " needs a value");
            char* end = nullptr;
            const char* text = argv[++i];
            long value = std::strtol(text, &end, 10);
            if (!*text || *end || value < 0 || value > 15)
                return refuse(std::string("-workers takes a whole number from 0 to 15, not ") + text);
            drawing.canvas.bandWorkers = static_cast<int>(value);
        } else if (word == "-block" || word == "--block") {
            if (i + 1 >= argc)
                return refuse(word + " needs a value");
            blocks.emplace_back(argv[++i]);
        } else if (word.size() > 1 && word[0] == '-') {
            return refuse("unknown option " + word);
        } else if (!moviePath.empty()) {
            return refuse("one movie at a time: " + word);
        } else {
            moviePath = word;
        }
    }
    if (moviePath.empty())
        return refuse("no movie given");

    platform::initTimerBase();
    std::error_code ignored;
    if (std::filesystem::is_directory(moviePath, ignored)) {
        std::fprintf(stderr, "glimt_play: %s: a folder, not a movie file\n", moviePath.c_str());
        return static_cast<int>(runtime::PlayStatus::CannotRead);
    }
    // Only a regular file is read: a FIFO or a device would be waited on or read without end.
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
        runtime::CanvasFramePresenter presenter(drawing);
        presenter.setFrameSink([](const uint8_t*, int, int) { });
        if (draws)
            playback.setPresenter(&presenter);
        runtime::PlayStatus result = runtime::PlayStatus::NoRuntime;
        bool blocksRead = true;
        bool loaded = false;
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
            loaded = result == runtime::PlayStatus::Completed;
            if (loaded)
                result = playback.runFrames(frames);
        } else {
            result = runtime::PlayStatus::CannotRead;
        }
        // A block that cannot be read was named above: the movie itself was never tried.
        if (result != runtime::PlayStatus::Completed && blocksRead)
            std::fprintf(stderr, "glimt_play: %s: %s\n", moviePath.c_str(), playback.describe(result).c_str());
        // A movie that never loaded played nothing worth counting.
        if (loaded)
            std::printf("glimt_play: %d frames in %d ticks\n",
                host.player() ? host.player()->statistics().framesPlayed : 0, playback.ticks());
        const player::CorePlayer* corePlayer = host.player();
        if (draws && corePlayer && corePlayer->statistics().framesPlayed > 0 && presenter.framesPresented() > 0) {
            const player::CorePlayer::Statistics& statistics = corePlayer->statistics();
            double perPlayed = 1e-6 / statistics.framesPlayed;
            double perDrawn = 1e-6 / presenter.framesPresented();
            std::printf("glimt_play: a %dx%d frame took %.3f ms of scripts, %.3f ms of the display list, "
                        "%.3f ms drawing and %.3f ms presenting\n",
                presenter.canvas()->width(), presenter.canvas()->height(), statistics.scriptNanoseconds * perPlayed,
                statistics.timelineNanoseconds * perPlayed, presenter.renderNanoseconds() * perDrawn,
                presenter.presentNanoseconds() * perDrawn);
        }
        playback.setPresenter(nullptr);
        status = playback.exitStatus(result);
    }
    runtime::QORRuntime::terminate();
    return status;
}
