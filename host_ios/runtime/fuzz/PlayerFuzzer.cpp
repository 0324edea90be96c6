// Any bytes as the main movie of the runtime host, as glimt_play plays a file: admitted,
// loaded into the root movie, and played for a few frames by the player with its script core,
// timeline objects and display list, then torn down. Nothing read from the movie may crash the
// player, its frames or its teardown.
#include "gc/GCHeap.h"
#include "host_ios/runtime/MoviePlayback.h"
#include "host_ios/runtime/QORRuntime.h"
#include "platform/FileSystem.h"
#include "platform/PlatformTime.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A sandbox of the fuzzer's own for the player's configuration and the application folder.
const std::string& sandbox()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/glimt-player-fuzz-XXXXXX";
        std::string made = mkdtemp(pattern) ? pattern : "/tmp";
        PlatformSandbox::setRoot(made);
        std::filesystem::create_directories(made + "/app");
        return made;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Movies of more frames than this play only this many: enough for a move, a remove and the
    // frame after them.
    constexpr int32_t kFrames = 3;
    static bool started = [] {
        platform::initTimerBase();
        return true;
    }();
    (void)started;
    std::string directory = sandbox() + "/app";
    std::u16string units(directory.begin(), directory.end());
    grumel::GCHeap::enterLockInit();
    grumel::GCHeap::init(grumel::GCHeapConfig());
    runtime::QORRuntime& host = runtime::QORRuntime::instance();
    host.launch(units.c_str(), units.c_str(), false, false, nullptr, nullptr);
    if (host.bootstrapFailure().empty()) {
        runtime::MoviePlayback playback(host);
        if (playback.load("app:/fuzz.zkt", std::vector<uint8_t>(data, data + size)) == runtime::PlayStatus::Completed)
            playback.runFrames(kFrames);
    }
    runtime::QORRuntime::terminate();
    return 0;
}
