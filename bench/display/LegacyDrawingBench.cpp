// Drawing through the legacy engine's drawing natives: a scene of 300 filled stars and ellipses,
// a third of them outlined, drawn into an empty clip by its calls and shown on a 480 x 320 stage,
// against cairo filling and stroking the same paths into an image surface of the same size. Each
// iteration clears the drawing, makes every call again (from the calls read once before the
// loop) and draws the frame; the counter fps is frames per second of one thread.
#include "movie/display/HeadlessMoviePlayer.h"
#include "movie/display/LegacyDisplayBridge.h"
#include "movie/display/tests/LegacySceneDrawer.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kItems = 300;

// The scene's calls, the same every run (a fixed linear congruential sequence).
std::vector<std::string> sceneCalls()
{
    uint32_t seed = 12345;
    auto next = [&seed](double low, double high) {
        seed = seed * 1664525u + 1013904223u;
        return low + (high - low) * double(seed >> 8) / double(1u << 24);
    };
    std::vector<std::string> calls;
    for (int i = 0; i < kItems; ++i) {
        std::ostringstream out;
        double cx = next(20, 460), cy = next(20, 300), radius = next(6, 40);
        uint32_t colour = uint32_t(next(0, 16777215));
        calls.push_back(i % 3 == 0 ? "lineStyle 3 " + std::to_string(colour ^ 0xFFFFFF) + " 100 round round" : "lineStyle");
        calls.push_back("beginFill " + std::to_string(colour) + (i % 2 ? " 60" : " 100"));
        if (i % 2) {
            // An ellipse of eight quadratic curves.
            double rx = radius, ry = radius * 0.6, k = 1 / std::cos(M_PI / 8);
            out << "moveTo " << cx + rx << ' ' << cy;
            calls.push_back(out.str());
            for (int step = 0; step < 8; ++step) {
                double middle = (step + 0.5) * M_PI / 4, end = (step + 1) * M_PI / 4;
                std::ostringstream curve;
                curve << "curveTo " << cx + rx * k * std::cos(middle) << ' ' << cy + ry * k * std::sin(middle) << ' '
                      << cx + rx * std::cos(end) << ' ' << cy + ry * std::sin(end);
                calls.push_back(curve.str());
            }
        } else {
            // A five-pointed star.
            for (int point = 0; point <= 10; ++point) {
                double angle = -M_PI / 2 + (point % 10) * M_PI / 5;
                double r = point % 2 ? radius * 0.45 : radius;
                std::ostringstream line;
                line << (point ? "lineTo " : "moveTo ") << cx + r * std::cos(angle) << ' ' << cy + r * std::sin(angle);
                calls.push_back(line.str());
            }
        }
        calls.push_back("endFill");
    }
    return calls;
}

// The calls read once, outside the timed loops: scripts reach the natives with their arguments
// as values, and cairo is given numbers, so neither side times reading the text.
std::vector<movie::testing::SceneCall> parsedSceneCalls()
{
    std::vector<movie::testing::SceneCall> parsed;
    for (const std::string& line : sceneCalls()) {
        parsed.emplace_back();
        movie::testing::SceneDrawer::parse(line, parsed.back());
    }
    return parsed;
}

std::vector<uint8_t> readStage()
{
    std::ifstream file(std::string(GLIMT_MOVIE_DIR) + "/display_legacy_wide.zkt", std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

void reportFps(benchmark::State& state, int64_t frames)
{
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

// The same calls as cairo paths: fills by parity, then the outline when a line style is set.
class CairoCalls {
public:
    explicit CairoCalls(cairo_t* cr)
        : m_cr(cr)
    {
    }
    void play(const movie::testing::SceneCall& call)
    {
        using movie::testing::SceneCall;
        const std::vector<double>& n = call.numbers;
        if (call.kind == SceneCall::kLineStyle) {
            m_lineWidth = n.empty() ? 0 : n[0];
            m_line = n.size() > 1 ? uint32_t(n[1]) : 0;
            return;
        }
        if (call.kind != SceneCall::kPlain)
            return;
        if (call.method == movie::testing::kBeginFill && n.size() >= 2) {
            m_fill = uint32_t(n[0]);
            m_fillAlpha = n[1];
        } else if (call.method == movie::testing::kMoveTo && n.size() >= 2) {
            cairo_move_to(m_cr, n[0], n[1]);
            m_x = n[0], m_y = n[1];
        } else if (call.method == movie::testing::kLineTo && n.size() >= 2) {
            cairo_line_to(m_cr, n[0], n[1]);
            m_x = n[0], m_y = n[1];
        } else if (call.method == movie::testing::kCurveTo && n.size() >= 4) {
            double a = n[0], b = n[1], c = n[2], d = n[3];
            cairo_curve_to(m_cr, m_x + 2.0 / 3 * (a - m_x), m_y + 2.0 / 3 * (b - m_y), c + 2.0 / 3 * (a - c), d + 2.0 / 3 * (b - d), c, d);
            m_x = c, m_y = d;
        } else if (call.method == movie::testing::kEndFill) {
            cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_EVEN_ODD);
            setColour(m_fill, m_fillAlpha / 100);
            if (m_lineWidth > 0) {
                cairo_fill_preserve(m_cr);
                cairo_set_line_width(m_cr, m_lineWidth);
                cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_ROUND);
                cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_ROUND);
                setColour(m_line, 1);
                cairo_stroke(m_cr);
            } else {
                cairo_fill(m_cr);
            }
        }
    }

private:
    void setColour(uint32_t rgb, double alpha)
    {
        cairo_set_source_rgba(m_cr, (rgb >> 16 & 255) / 255.0, (rgb >> 8 & 255) / 255.0, (rgb & 255) / 255.0, alpha);
    }

    cairo_t* m_cr;
    uint32_t m_fill { 0 };
    double m_fillAlpha { 100 };
    uint32_t m_line { 0 };
    double m_lineWidth { 0 };
    double m_x { 0 };
    double m_y { 0 };
};

} // namespace

// The calls made through the natives on a clip of the legacy engine, then the frame drawn.
void BM_LegacyDrawingNatives(benchmark::State& state)
{
    movie::HeadlessMoviePlayer host { movie::HeadlessMoviePlayer::Options {} };
    if (!host.load(readStage())) {
        state.SkipWithError("the stage movie did not load");
        return;
    }
    movie::LegacyMoviePlayer* engine = host.startLegacyEngine();
    movie::testing::SceneDrawer drawer(*engine);
    drawer.play("clip scene 1");
    std::vector<movie::testing::SceneCall> calls = parsedSceneCalls();
    movie::testing::SceneCall clear;
    movie::testing::SceneDrawer::parse("clear", clear);
    host.playFrame();
    int64_t frames = 0;
    for (auto _ : state) {
        drawer.play(clear);
        for (const movie::testing::SceneCall& call : calls)
            drawer.play(call);
        host.render();
        frames++;
    }
    reportFps(state, frames);
}
BENCHMARK(BM_LegacyDrawingNatives)->UseRealTime();

// cairo filling and stroking the same paths over a white image surface.
void BM_LegacyDrawingCairo(benchmark::State& state)
{
    std::vector<movie::testing::SceneCall> calls = parsedSceneCalls();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 480, 320);
    int64_t frames = 0;
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        CairoCalls painter(cr);
        for (const movie::testing::SceneCall& call : calls)
            painter.play(call);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        frames++;
    }
    cairo_surface_destroy(surface);
    reportFps(state, frames);
}
BENCHMARK(BM_LegacyDrawingCairo)->UseRealTime();
