// Fills the same 1,000 translucent and opaque polygons into a 1024 x 768 premultiplied
// canvas with the rasteriser (antialias factor 4) and with cairo's image surface (its
// default antialiasing, non-zero rule). BM_FillRatio times both in one run and reports
// glimt_over_cairo: the rasteriser's time divided by cairo's.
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

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kFactor = 4;

// Corners are in canvas pixels and unrounded, so each renderer applies its own precision. The
// colour channels are not premultiplied by alpha.
struct Shape {
    std::vector<std::pair<double, double>> points;
    uint8_t red, green, blue, alpha;
};

const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> all = [] {
        std::mt19937 random(42);
        std::uniform_real_distribution<double> x(0, kWidth), y(0, kHeight), size(5, 80);
        std::uniform_int_distribution<int> channel(0, 255), corners(3, 7);
        std::vector<Shape> out;
        for (int i = 0; i < 1000; ++i) {
            Shape s;
            double cx = x(random), cy = y(random), r = size(random);
            int n = corners(random);
            for (int k = 0; k < n; ++k) {
                // Corners are evenly spaced on an ellipse 0.7 as tall as it is wide, turned 0.3
                // radians further for each shape. With i = 0, n = 4 and r = 10, the first two are
                // (cx + 10, cy) and (cx, cy + 7). Centres may lie right at the canvas edge, so
                // some polygons reach outside and have to be clipped.
                double angle = 6.283185307 * k / n + 0.3 * i;
                s.points.push_back({ cx + r * std::cos(angle), cy + r * 0.7 * std::sin(angle) });
            }
            s.red = static_cast<uint8_t>(channel(random));
            s.green = static_cast<uint8_t>(channel(random));
            s.blue = static_cast<uint8_t>(channel(random));
            // 334 of the 1,000 shapes get alpha 160, about 0.63, and so must be blended with what
            // is beneath them.
            s.alpha = i % 3 == 0 ? 160 : 255;
            out.push_back(s);
        }
        return out;
    }();
    return all;
}

// Colours and edge builders are prepared once here, so paint() leaves polygon setup out of the
// timing. fills[i] belongs to builders[i], which was given its raw pointer; holding both through
// unique_ptr keeps those addresses valid while the vectors grow.
struct GlimtScene {
    GlimtScene()
        : canvas(nullptr, kWidth, kHeight, 2)
    {
        for (const Shape& s : shapes()) {
            auto fill = std::make_unique<RColor>();
            fill->setSolid(nullptr, s.red, s.green, s.blue, s.alpha);
            auto builder = std::make_unique<EdgeBuilder>(fill.get(), kNonZero);
            std::vector<foundation::SPOINT> points;
            // Coordinates go onto the antialiasing grid, four steps to a pixel, and are cut
            // towards zero: 10.3 gives 41.2, stored as 41, or 10.25 pixels. The factor must equal
            // the one passed to attach(), or the shapes would come out at the wrong size.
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
        // The background goes in before the shapes, and the shapes follow in index order, the
        // order cairo uses, so overlapping translucent ones stack alike.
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

// Owns its surface, so it must not be copied. Only the surface persists between paints; context
// and paths are rebuilt each time.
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
            // Reading the first point needs no check, because every shape has at least three
            // corners. The loop therefore starts at the second, and closing the path adds the
            // final side.
            cairo_move_to(cr, s.points[0].first, s.points[0].second);
            for (size_t k = 1; k < s.points.size(); ++k)
                cairo_line_to(cr, s.points[k].first, s.points[k].second);
            cairo_close_path(cr);
            cairo_set_source_rgba(cr, s.red / 255.0, s.green / 255.0, s.blue / 255.0, s.alpha / 255.0);
            cairo_fill(cr);
        }
        cairo_destroy(cr);
        // Completes any pending drawing on the surface before the clock is read.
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
    // Below 1 the rasteriser is the faster: 6 ms against 8 ms gives 0.75. With no time recorded
    // for cairo the counter is 0 instead of a division by zero.
    state.counters["glimt_over_cairo"] = cairoSeconds > 0 ? glimtSeconds / cairoSeconds : 0;
}
BENCHMARK(BM_FillRatio)->Unit(benchmark::kMillisecond);

} // namespace
