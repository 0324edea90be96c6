// A drawing redrawn every frame: 2,000 small shapes (circles of eight quadratic arcs and
// outlined squares, a third translucent) drawn through a drawing command list that is cleared
// and filled again, then the render pass over the 1024 x 768 stage at antialias factor 4;
// against cairo drawing the same shapes into its image surface each frame. BM_GraphicsRatio
// reports glimt_over_cairo: the drawing-and-render time divided by cairo's.
#include "bench/render_software/BenchmarkShapes.h"
#include "render/software/DisplayRenderer.h"
#include "render/software/HeadlessDisplay.h"
#include "render/software/ShapeNode.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

using namespace glimt::render;
using namespace glimt::bench;

namespace {

// Positions and sizes are in stage pixels, with radius meaning half the side for a square. Alpha
// runs from 0 to 1 and each renderer rescales it: 0.6 becomes 60 in beginFill and stays 0.6 for
// cairo.
struct SmallShape {
    double x, y, radius;
    uint32_t rgb;
    double alpha;
    bool circle;
};

// Built on the first call and then shared, so both renderers walk the same shapes in the same
// order. The fixed seed repeats them from run to run.
const std::vector<SmallShape>& smallShapes()
{
    static const std::vector<SmallShape> all = [] {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> x(10, kWidth - 10), y(10, kHeight - 10), radius(3, 12);
        std::uniform_int_distribution<uint32_t> colour(0, 0xFFFFFF);
        std::vector<SmallShape> out;
        // The two remainders are independent, so all four mixes occur: shape 0 is a translucent
        // circle, 1 an opaque square, 2 an opaque circle and 3 a translucent square. Of the 2,000,
        // 667 are translucent.
        for (int i = 0; i < 2000; ++i)
            out.push_back({ x(random), y(random), radius(random), colour(random), i % 3 == 0 ? 0.6 : 1.0, i % 2 == 0 });
        return out;
    }();
    return all;
}

// Where a shape is in a frame: each drifts a little every frame.
void placeOf(const SmallShape& s, int frame, double& x, double& y)
{
    // The offset is taken from the stored centre, not from the previous frame, so it stays within
    // 6 pixels on each axis however long the run. Radius and x act as phases, which keeps the
    // shapes from moving in step; a full swing takes about 63 frames.
    x = s.x + 6 * std::sin(frame * 0.1 + s.radius);
    y = s.y + 6 * std::cos(frame * 0.1 + s.x);
}

// The constructor gives the renderer the addresses of the display and root members, so a scene has
// to stay where it was built: a copy's renderer would still point into the original. All the
// shapes go into the command list of one child node.
struct GlimtGraphics {
    GlimtGraphics()
        : display(kWidth, kHeight, 2)
        , renderer(kFactor)
    {
        node = root.addChild();
        renderer.setTargetWindow(&display);
        renderer.setRoot(&root);
    }
    void frame(int number)
    {
        glimt::render::GraphicsCommandList& g = node->graphics();
        // Without this, every frame would add another 2,000 shapes to those already listed and the
        // cost would climb with the iteration count.
        g.clear();
        // Pixels become twentieths of a pixel, rounded to the nearest: 10.26 gives 205.2, stored
        // as 205.
        auto t = [](double pixels) { return static_cast<int32_t>(std::lrint(pixels * 20)); };
        // A quadratic arc's control point lies where the tangents at its ends meet. For a 45
        // degree arc that is radius / cos(22.5 degrees), about 1.082 times the radius. With radius
        // 10 the control point is 10.82 out and the curve's middle is about 10.03 out, so the
        // circle is off by only 0.03 pixels.
        const double k = 1.0 / std::cos(3.14159265358979 / 8);
        for (const SmallShape& s : smallShapes()) {
            double x, y;
            placeOf(s, number, x, y);
            g.beginFill(s.rgb, false, static_cast<int32_t>(s.alpha * 100));
            if (s.circle) {
                g.moveTo(t(x + s.radius), t(y));
                for (int i = 0; i < 8; ++i) {
                    // The path already stands at angle a0, so only the middle and the end are
                    // passed on. The last arc ends at a full turn, back at the moveTo point.
                    double a0 = i * 3.14159265358979 / 4, a1 = (i + 1) * 3.14159265358979 / 4, middle = (a0 + a1) / 2;
                    g.curveTo(t(x + s.radius * k * std::cos(middle)), t(y + s.radius * k * std::sin(middle)),
                        t(x + s.radius * std::cos(a1)), t(y + s.radius * std::sin(a1)));
                }
            } else {
                g.lineStyle(1, 0, false, 0, 768, 100);
                // Four lines follow, the last returning to the first corner, so the outline has
                // its fourth side as well as the fill.
                g.moveTo(t(x - s.radius), t(y - s.radius));
                g.lineTo(t(x + s.radius), t(y - s.radius));
                g.lineTo(t(x + s.radius), t(y + s.radius));
                g.lineTo(t(x - s.radius), t(y + s.radius));
                g.lineTo(t(x - s.radius), t(y - s.radius));
                // Replaces the square's line style before the next shape, since cairo's side
                // strokes squares only.
                g.lineStyle(0, 0, true, 0, 768, 100);
            }
            g.endFill();
        }
        renderer.render();
    }

    HeadlessDisplay display;
    DisplayRenderer renderer;
    ShapeNode root;
    ShapeNode* node;
};

// Owns the surface and frees it once, so it must not be copied. The surface lasts for the whole
// run, while the drawing context is made anew in each frame.
struct CairoGraphics {
    CairoGraphics()
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight))
    {
    }
    ~CairoGraphics() { cairo_surface_destroy(surface); }
    void frame(int number)
    {
        cairo_t* cr = cairo_create(surface);
        // Opaque white covers the previous frame, whose shapes stood in slightly different places.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_line_width(cr, 1);
        for (const SmallShape& s : smallShapes()) {
            double x, y;
            placeOf(s, number, x, y);
            cairo_set_source_rgba(
                cr, ((s.rgb >> 16) & 0xFF) / 255.0, ((s.rgb >> 8) & 0xFF) / 255.0, (s.rgb & 0xFF) / 255.0, s.alpha);
            if (s.circle) {
                // cairo_arc draws a line from the current point if there is one; a new sub-path
                // rules that out.
                cairo_new_sub_path(cr);
                cairo_arc(cr, x, y, s.radius, 0, 6.283185307179586);
                cairo_fill(cr);
                continue;
            }
            cairo_rectangle(cr, x - s.radius, y - s.radius, 2 * s.radius, 2 * s.radius);
            // Keeps the rectangle's path for the stroke, which a plain fill would have discarded.
            // The outline is then opaque black even when the square is translucent.
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_stroke(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }

    cairo_surface_t* surface;
};

void BM_GraphicsRedraw2000(benchmark::State& state)
{
    GlimtGraphics scene;
    int frame = 0;
    for (auto _ : state)
        scene.frame(frame++);
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GraphicsRedraw2000)->Unit(benchmark::kMillisecond);

void BM_CairoGraphicsRedraw2000(benchmark::State& state)
{
    CairoGraphics scene;
    int frame = 0;
    for (auto _ : state)
        scene.frame(frame++);
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CairoGraphicsRedraw2000)->Unit(benchmark::kMillisecond);

void BM_GraphicsRatio(benchmark::State& state)
{
    GlimtGraphics glimt;
    CairoGraphics cairo;
    double glimtSeconds = 0, cairoSeconds = 0;
    int frame = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        glimt.frame(frame);
        auto middle = std::chrono::steady_clock::now();
        cairo.frame(frame);
        auto end = std::chrono::steady_clock::now();
        // Advanced only after both have drawn, so each pair of timings covers shapes in identical
        // places.
        ++frame;
        glimtSeconds += std::chrono::duration<double>(middle - start).count();
        cairoSeconds += std::chrono::duration<double>(end - middle).count();
    }
    state.counters["glimt_over_cairo"] = cairoSeconds > 0 ? glimtSeconds / cairoSeconds : 0;
}
BENCHMARK(BM_GraphicsRatio)->Unit(benchmark::kMillisecond);

} // namespace
