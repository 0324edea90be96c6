// The demo movie (480 x 320) played and drawn: frames per second of the software renderer,
// repainting only what changed and repainting the whole stage, against cairo drawing the same
// shapes of the same display tree whole (CairoDisplayTree.h). Each benchmark plays the whole
// movie in a loop; the counter fps is frames drawn per second of one thread.
#include "bench/display/CairoDisplayTree.h"
#include "movie/display/HeadlessMoviePlayer.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

namespace {

using namespace movie;
using cairopeer::drawTree;

std::vector<uint8_t> readDemo()
{
    std::ifstream file(std::string(GLIMT_MOVIE_DIR) + "/display_demo.zkt", std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

std::unique_ptr<HeadlessMoviePlayer> loadDemo(int workers = 0)
{
    HeadlessMoviePlayer::Options options;
    options.bandWorkers = workers;
    auto player = std::make_unique<HeadlessMoviePlayer>(options);
    player->load(readDemo());
    return player;
}

void reportFps(benchmark::State& state, int64_t frames)
{
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

} // namespace

// Played as a player plays it: each frame repaints what changed.
void BM_DemoMovieDirtyRegions(benchmark::State& state)
{
    auto player = loadDemo(static_cast<int>(state.range(0)));
    int64_t frames = 0;
    for (auto _ : state) {
        player->playFrame();
        frames++;
    }
    reportFps(state, frames);
}
BENCHMARK(BM_DemoMovieDirtyRegions)->Arg(0)->Arg(1)->Arg(3)->UseRealTime();

// Every frame repainted whole, as cairo draws it below.
void BM_DemoMovieFullRepaint(benchmark::State& state)
{
    auto player = loadDemo(static_cast<int>(state.range(0)));
    int64_t frames = 0;
    for (auto _ : state) {
        player->advance();
        player->invalidateAll();
        player->render();
        frames++;
    }
    reportFps(state, frames);
}
BENCHMARK(BM_DemoMovieFullRepaint)->Arg(0)->Arg(1)->Arg(3)->UseRealTime();

// cairo drawing each frame's display tree whole into a 480 x 320 image surface.
void BM_DemoMovieCairo(benchmark::State& state)
{
    auto player = loadDemo();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, player->width(), player->height());
    std::map<const SCharacter*, cairo_surface_t*> bitmaps;
    DisplayBitmaps& decoded = player->displayPlayer().bitmaps();
    // Twips to sixteenths of a pixel: the reader gives whole units.
    foundation::MATRIX stage {};
    stage.setScaleFloat(0.8f, 0.8f);
    int64_t frames = 0;
    for (auto _ : state) {
        player->advance();
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0xF4 / 255.0, 0xF0 / 255.0, 0xE8 / 255.0);
        cairo_paint(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_scale(cr, 1 / 16.0, 1 / 16.0);
        drawTree(cr, *player->displayPlayer().mainDisplayList().root(), stage, bitmaps, decoded);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        frames++;
    }
    reportFps(state, frames);
    for (auto& entry : bitmaps)
        cairo_surface_destroy(entry.second);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_DemoMovieCairo)->UseRealTime();
