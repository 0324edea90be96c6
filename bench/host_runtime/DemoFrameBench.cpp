// The demo movie with its program (a wheel that a script draws once and then turns, rolls and
// fades on every frame) played by the runtime host one tick at a time, every frame drawn by
// the software renderer and turned into a window's RGBA pixels, as the launcher plays it. The
// frame's time is split into its parts, in milliseconds a frame: scripts (enterFrame
// listeners, timers, frame scripts), the display list (stepping the timelines), drawing and
// presenting; fps counts whole frames a second. Arguments: canvas width and height, and band
// workers. The goal is 60 frames a second at 1024 x 768 on two cores.

#include "gc/GCHeap.h"
#include "host_ios/runtime/CanvasFramePresenter.h"
#include "host_ios/runtime/MoviePlayback.h"
#include "host_ios/runtime/QORRuntime.h"
#include "platform/FileSystem.h"
#include "platform/PlatformTime.h"
#include "player/core/CorePlayer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A launched runtime playing the scripted demo into a presenter of the given canvas, in a
// sandbox folder of its own; torn down with its heap when it goes.
class ScriptedDemo {
public:
    ScriptedDemo(int32_t width, int32_t height, int workers)
    {
        char pattern[] = "/tmp/glimt-frame-bench-XXXXXX";
        m_root = mkdtemp(pattern);
        PlatformSandbox::setRoot(m_root);
        platform::initTimerBase();
        grumel::GCHeap::enterLockInit();
        grumel::GCHeap::init(grumel::GCHeapConfig());
        runtime::QORRuntime& host = runtime::QORRuntime::instance();
        std::string directory = std::filesystem::path(GLIMT_DEMO_SCRIPTED_MOVIE).parent_path().string();
        std::u16string units(directory.begin(), directory.end());
        host.launch(units.c_str(), units.c_str(), false, false, nullptr, nullptr);
        runtime::CanvasFramePresenter::Options options;
        options.canvas.width = width;
        options.canvas.height = height;
        options.canvas.bandWorkers = workers;
        m_presenter = std::make_unique<runtime::CanvasFramePresenter>(options);
        m_presenter->setFrameSink([](const uint8_t*, int, int) { });
        m_playback = std::make_unique<runtime::MoviePlayback>(host);
        m_playback->setPresenter(m_presenter.get());
        std::string stubPath = std::filesystem::path(GLIMT_DEMO_SCRIPTED_BLOCK).replace_extension(".stub").string();
        if (!host.bootstrapFailure().empty()
            || !m_playback->registerCompiledBlock(readFile(stubPath), readFile(GLIMT_DEMO_SCRIPTED_BLOCK)))
            return;
        m_ready = m_playback->load("app:/demo_scripted.zkt", readFile(GLIMT_DEMO_SCRIPTED_MOVIE))
            == runtime::PlayStatus::Completed;
    }
    ~ScriptedDemo()
    {
        m_playback->setPresenter(nullptr);
        m_presenter.reset();
        m_playback.reset();
        runtime::QORRuntime::terminate();
        if (grumel::GCHeap::instance())
            grumel::GCHeap::destroy();
        PlatformSandbox::setRoot("");
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    bool ready() const { return m_ready; }
    bool playFrame() { return m_playback->runFrames(1) == runtime::PlayStatus::Completed; }
    const player::CorePlayer::Statistics& statistics() const { return runtime::QORRuntime::instance().player()->statistics(); }
    const runtime::CanvasFramePresenter& presenter() const { return *m_presenter; }

private:
    std::string m_root;
    std::unique_ptr<runtime::CanvasFramePresenter> m_presenter;
    std::unique_ptr<runtime::MoviePlayback> m_playback;
    bool m_ready { false };
};

void BM_ScriptedDemoFrame(benchmark::State& state)
{
    ScriptedDemo demo(int32_t(state.range(0)), int32_t(state.range(1)), int(state.range(2)));
    // The first frames draw the wheel and fill the caches; they are left out.
    for (int i = 0; demo.ready() && i < 5; ++i)
        demo.playFrame();
    if (!demo.ready()) {
        state.SkipWithError("the scripted demo does not play");
        return;
    }
    player::CorePlayer::Statistics before = demo.statistics();
    uint64_t renderBefore = demo.presenter().renderNanoseconds();
    uint64_t presentBefore = demo.presenter().presentNanoseconds();
    int64_t frames = 0;
    for (auto _ : state) {
        if (!demo.playFrame()) {
            state.SkipWithError("the player stopped");
            return;
        }
        ++frames;
    }
    const player::CorePlayer::Statistics& after = demo.statistics();
    auto perFrame = [&](uint64_t nanoseconds) { return frames ? double(nanoseconds) * 1e-6 / double(frames) : 0.0; };
    state.counters["script_ms"] = perFrame(after.scriptNanoseconds - before.scriptNanoseconds);
    state.counters["display_list_ms"] = perFrame(after.timelineNanoseconds - before.timelineNanoseconds);
    state.counters["render_ms"] = perFrame(demo.presenter().renderNanoseconds() - renderBefore);
    state.counters["present_ms"] = perFrame(demo.presenter().presentNanoseconds() - presentBefore);
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScriptedDemoFrame)
    ->ArgNames({ "width", "height", "workers" })
    ->Args({ 480, 320, 0 })
    ->Args({ 480, 320, 1 })
    ->Args({ 1024, 768, 0 })
    ->Args({ 1024, 768, 1 })
    ->Args({ 1024, 768, 3 })
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
