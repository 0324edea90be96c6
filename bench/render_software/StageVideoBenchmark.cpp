// A 1280 x 720 video frame stretched over a 1920 x 1080 stage as the render pass draws the
// software stage video (the renderer's underlay, bilinear, beneath an empty stage, the whole
// rectangle repainted every render as it is while a video plays), with 0 or 4 band workers,
// against cairo painting the same image scaled by 1.5 with its bilinear filter.
#include "bench/render_software/BenchmarkBitmaps.h"
#include "render/software/BandWorkerPool.h"
#include "render/software/DisplayRenderer.h"
#include "render/software/HeadlessDisplay.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <memory>
#include <vector>

using namespace glimt::render;

namespace {

constexpr int32_t kFrameWidth = 1280;
constexpr int32_t kFrameHeight = 720;
constexpr int32_t kStageWidth = 1920;
constexpr int32_t kStageHeight = 1080;

// Offers the renderer a single picture covering the whole stage. It keeps only a reference, so the
// bitmap must outlive it.
class FrameUnderlay final : public RenderUnderlay {
public:
    explicit FrameUnderlay(glimt::bitmap::SBitmapCore& frame)
        : m_frame(frame)
    {
    }
    void underlayFrames(std::vector<Frame>& frames) override
    {
        // The rectangle lists both x bounds and then both y bounds, in pixels. Mapping 1280 x 720
        // onto it enlarges each axis by 1.5.
        frames.push_back({ &m_frame, { 0, kStageWidth, 0, kStageHeight } });
    }

private:
    glimt::bitmap::SBitmapCore& m_frame;
};

void BM_StageVideoUnderlay(benchmark::State& state)
{
    int workers = static_cast<int>(state.range(0));
    std::vector<uint32_t> pixels = glimt::bench::randomOpaquePixels(kFrameWidth, kFrameHeight, 11);
    glimt::bitmap::SBitmapCore frame;
    glimt::bench::fillBitmap(frame, pixels, kFrameWidth, kFrameHeight, false);
    HeadlessDisplay display(kStageWidth, kStageHeight);
    DisplayRenderer renderer(4);
    std::unique_ptr<BandWorkerPool> pool;
    // With 0 workers no pool is made and the renderer keeps its default. Otherwise the band count
    // is one more than the workers, leaving a band for the calling thread: 4 workers give 5.
    if (workers > 0) {
        pool = std::make_unique<BandWorkerPool>(workers);
        renderer.setBandWorkers(pool.get(), workers + 1);
    }
    renderer.setTargetWindow(&display);
    // The first rectangle is in twentieths of a pixel, 38400 x 21600, and the second in pixels, so
    // the stage maps one to one onto the display.
    renderer.setStageTransform({ 0, kStageWidth * 20, 0, kStageHeight * 20 }, { 0, kStageWidth, 0, kStageHeight }, 2,
        kExactFit);
    FrameUnderlay underlay(frame);
    renderer.setUnderlay(&underlay);
    // One render runs before the loop, keeping first-time work out of the measurements.
    renderer.render();
    for (auto _ : state) {
        renderer.render();
        renderer.clearPresentRegion();
        benchmark::DoNotOptimize(display.canvas()->getBits());
    }
    // The underlay is declared after the renderer and so is destroyed before it; detaching it here
    // leaves the renderer no dangling pointer.
    renderer.setUnderlay(nullptr);
    state.SetLabel(workers ? "glimt underlay, 4 band workers" : "glimt underlay");
}
// Wall-clock time is used because the main thread's processor time would leave out the band
// workers.
BENCHMARK(BM_StageVideoUnderlay)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CairoScaledFrame(benchmark::State& state)
{
    std::vector<uint32_t> pixels = glimt::bench::randomOpaquePixels(kFrameWidth, kFrameHeight, 11);
    // Cairo reads the vector's memory in place, 5120 bytes to a row, so pixels must stay alive and
    // unresized until the image is destroyed.
    cairo_surface_t* image = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
        CAIRO_FORMAT_ARGB32, kFrameWidth, kFrameHeight, kFrameWidth * 4);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kStageWidth, kStageHeight);
    for (auto _ : state) {
        // The casts matter: integer division would turn 1920 / 1280 into 1 and the frame would not
        // be enlarged.
        glimt::bench::cairoScaledPaint(target, image, double(kStageWidth) / kFrameWidth,
            double(kStageHeight) / kFrameHeight, CAIRO_FILTER_BILINEAR);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
    }
    cairo_surface_destroy(target);
    cairo_surface_destroy(image);
    state.SetLabel("cairo bilinear");
}
BENCHMARK(BM_CairoScaledFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
