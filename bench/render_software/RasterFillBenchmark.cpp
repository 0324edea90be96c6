// Fills the same 1,000 translucent and opaque polygons into a 1024 x 768 premultiplied
// canvas with the rasteriser (antialias factor 4) and with cairo's image surface (its
// default antialiasing, non-zero rule). BM_FillRatio times both in one run and reports
// glimt_over_cairo: the rasteriser's time divided by cairo's.
#include "bench/render_software/BenchmarkShapes.h"
#include "bitmap/Canvas.h"
#include "render/software/CRaster.h"
#include "render/software/EdgeBuilder.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

using namespace glimt::render;
using namespace glimt::bench;

namespace {

struct GlimtScene {
    GlimtScene()
        : canvas(nullptr, kWidth, kHeight, 2)
    {
        for (const Shape& s : shapes()) {
            auto fill = std::make_unique<RColor>();
            fill->setSolid(nullptr, s.red, s.green, s.blue, s.alpha);
            auto builder = std::make_unique<EdgeBuilder>(fill.get(), kNonZero);
            std::vector<foundation::SPOINT> points;
            for (auto [px, py] : s.points)
                points.push_back({ static_cast<int32_t>(px * kFactor), static_cast<int32_t>(py * kFactor) });
            builder->addPolygon(points.data(), points.size());
            fills.push_back(std::move(fill));
            builders.push_back(std::move(builder));
        }
    }
    void paint()
    {
        raster.attach(&canvas, nullptr, kFactor);
        raster.beginPaint();
        raster.addBackground(0xFFFFFF, false);
        for (size_t i = 0; i < fills.size(); ++i)
            raster.addEdges(builders[i]->list(fills[i].get()));
        raster.paint();
    }

    glimt::bitmap::MemoryCanvas canvas;
    CRaster raster;
    std::vector<std::unique_ptr<RColor>> fills;
    std::vector<std::unique_ptr<EdgeBuilder>> builders;
};

struct CairoScene {
    CairoScene()
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight))
    {
    }
    ~CairoScene() { cairo_surface_destroy(surface); }
    void paint()
    {
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        for (const Shape& s : shapes()) {
            cairo_move_to(cr, s.points[0].first, s.points[0].second);
            for (size_t k = 1; k < s.points.size(); ++k)
                cairo_line_to(cr, s.points[k].first, s.points[k].second);
            cairo_close_path(cr);
            cairo_set_source_rgba(cr, s.red / 255.0, s.green / 255.0, s.blue / 255.0, s.alpha / 255.0);
            cairo_fill(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }

    cairo_surface_t* surface;
};

void BM_GlimtFill1000(benchmark::State& state)
{
    GlimtScene scene;
    for (auto _ : state)
        scene.paint();
}
BENCHMARK(BM_GlimtFill1000)->Unit(benchmark::kMillisecond);

void BM_CairoFill1000(benchmark::State& state)
{
    CairoScene scene;
    for (auto _ : state)
        scene.paint();
}
BENCHMARK(BM_CairoFill1000)->Unit(benchmark::kMillisecond);

void BM_FillRatio(benchmark::State& state)
{
    GlimtScene glimt;
    CairoScene cairo;
    double glimtSeconds = 0, cairoSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        glimt.paint();
        auto middle = std::chrono::steady_clock::now();
        cairo.paint();
        auto end = std::chrono::steady_clock::now();
        glimtSeconds += std::chrono::duration<double>(middle - start).count();
        cairoSeconds += std::chrono::duration<double>(end - middle).count();
    }
    state.counters["glimt_over_cairo"] = cairoSeconds > 0 ? glimtSeconds / cairoSeconds : 0;
}
BENCHMARK(BM_FillRatio)->Unit(benchmark::kMillisecond);

} // namespace
