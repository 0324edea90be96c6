// A 1024 x 1024 bitmap filled shrunk by 5.3 into a 193 x 193 canvas with smoothing, through
// its mip levels or from the full-size pixels, with and without the high-quality minifying
// sampler (which averages every texel a pixel covers), against cairo drawing the same image
// scaled with its good (box-filtered) and bilinear filters. The levels are built by the first
// paint and reused, as they are between frames.
#include "bench/render_software/BenchmarkBitmaps.h"
#include "bitmap/Canvas.h"
#include "bitmap/SBitmapCore.h"
#include "render/software/CRaster.h"
#include "render/software/EdgeBuilder.h"
#include "render/software/RColor.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <random>
#include <vector>

using namespace glimt::render;

namespace {

constexpr int32_t kSource = 1024;
constexpr double kShrink = 5.3;
constexpr int32_t kTarget = 193;

std::vector<uint32_t> sourcePixels()
{
    return glimt::bench::randomOpaquePixels(kSource, kSource, 5);
}

void BM_MinifiedBitmapFill(benchmark::State& state)
{
    bool levels = state.range(0) != 0;
    bool highQuality = state.range(1) != 0;
    std::vector<uint32_t> pixels = sourcePixels();
    glimt::bitmap::SBitmapCore core;
    glimt::bench::fillBitmap(core, pixels, kSource, kSource, levels);
    foundation::MATRIX inverse {};
    int32_t step = static_cast<int32_t>(kShrink * 65536);
    inverse.fixed = { step, 0, 0, step };
    inverse.format = foundation::MATRIX::fixedFormat;
    glimt::bitmap::MemoryCanvas canvas(nullptr, kTarget, kTarget, 2);
    CRaster raster;
    RColor fill;
    fill.setBitmap(nullptr, &core, {}, inverse, kBitmapClipped, true);
    EdgeBuilder builder(&fill, kNonZero);
    foundation::SPOINT corners[4] = { { 0, 0 }, { kTarget, 0 }, { kTarget, kTarget }, { 0, kTarget } };
    builder.addPolygon(corners, 4);
    for (auto _ : state) {
        raster.attach(&canvas, nullptr, 1);
        raster.setQualityFlags(CRaster::kQualitySmoothing | (highQuality ? CRaster::kQualityHighMinification : 0));
        raster.beginPaint();
        raster.addEdges(builder.list(&fill));
        raster.paint();
        fill.freeCache();
    }
    state.SetLabel(std::string(levels ? "mip levels" : "full size") + (highQuality ? ", box sampler" : ", bilinear"));
}
BENCHMARK(BM_MinifiedBitmapFill)->ArgsProduct({ { 0, 1 }, { 0, 1 } })->Unit(benchmark::kMicrosecond);

void BM_CairoMinifiedBitmapFill(benchmark::State& state)
{
    bool good = state.range(0) != 0;
    std::vector<uint32_t> pixels = sourcePixels();
    cairo_surface_t* image = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
        CAIRO_FORMAT_ARGB32, kSource, kSource, kSource * 4);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kTarget, kTarget);
    for (auto _ : state) {
        glimt::bench::cairoScaledPaint(
            target, image, 1 / kShrink, 1 / kShrink, good ? CAIRO_FILTER_GOOD : CAIRO_FILTER_BILINEAR);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
    }
    cairo_surface_destroy(target);
    cairo_surface_destroy(image);
    state.SetLabel(good ? "cairo good (box)" : "cairo bilinear");
}
BENCHMARK(BM_CairoMinifiedBitmapFill)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
