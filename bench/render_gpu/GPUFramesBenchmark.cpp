// Frames per second of the display list's render movies (shapes; gradients; bitmaps and
// strokes), scaled 8 times (512 x 384) and drawn whole every frame: by the software renderer
// (BM_SoftwareFrames) and through GL ES (BM_GPUFrames, GPUDrawingContext in place of the raster,
// waiting for GL to finish each frame), in the same run. On a machine without a GPU GL is
// llvmpipe, which draws on the processor's cores.
#include "movie/display/HeadlessMoviePlayer.h"
#include "platform/gl/PlatformGLContext.h"
#include "render/gpu/GPUDrawingContext.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kGPUBenchScenes[] = { "display_render_shapes", "display_render_gradients",
    "display_render_bitmap_and_strokes" };

std::unique_ptr<movie::HeadlessMoviePlayer> loadGPUBenchScene(int64_t index)
{
    std::ifstream file(std::string(GLIMT_MOVIE_DIR) + "/" + kGPUBenchScenes[index] + ".zkt", std::ios::binary);
    std::vector<uint8_t> bytes { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    movie::HeadlessMoviePlayer::Options options;
    options.scale = 8;
    auto player = std::make_unique<movie::HeadlessMoviePlayer>(options);
    if (!player->load(std::move(bytes)))
        return nullptr;
    player->playFrame();
    return player;
}

void reportGPUBenchFps(benchmark::State& state, int64_t frames)
{
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.SetLabel(kGPUBenchScenes[state.range(0)]);
}

} // namespace

void BM_SoftwareFrames(benchmark::State& state)
{
    auto player = loadGPUBenchScene(state.range(0));
    if (!player) {
        state.SkipWithError("the movie does not load");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        player->invalidateAll();
        player->render();
        ++frames;
    }
    reportGPUBenchFps(state, frames);
}
BENCHMARK(BM_SoftwareFrames)->DenseRange(0, 2)->UseRealTime();

void BM_GPUFrames(benchmark::State& state)
{
    auto player = loadGPUBenchScene(state.range(0));
    std::string reason;
    std::unique_ptr<glimt::platform::PlatformGLContext> gl = glimt::platform::createHeadlessGLContext(reason, 3);
    std::unique_ptr<glimt::render::GPUDrawingContext> context
        = gl ? glimt::render::GPUDrawingContext::create(*gl, reason) : nullptr;
    if (!player || !context || !context->makeOwnTarget(player->width(), player->height())) {
        state.SkipWithError(("no GL drawing: " + reason).c_str());
        return;
    }
    player->renderer().setRasterPainter(context.get());
    int64_t frames = 0;
    for (auto _ : state) {
        player->invalidateAll();
        player->render();
        context->endFrame();
        context->finish();
        ++frames;
    }
    if (context->counts().passesRefused)
        state.SkipWithError(("passes went to the software renderer: " + context->lastRefusal()).c_str());
    reportGPUBenchFps(state, frames);
}
BENCHMARK(BM_GPUFrames)->DenseRange(0, 2)->UseRealTime();
