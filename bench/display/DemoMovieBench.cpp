// The demo movie (480 x 320) played and drawn: frames per second of the software renderer,
// repainting only what changed and repainting the whole stage, against cairo drawing the same
// shapes of the same display tree whole. The cairo peer reads every shape node's records
// through the same reader (colour transforms applied) and fills each fill's contours with the
// even-odd rule, strokes each line's runs, and clips by clip layers; blend modes are drawn as
// normal. Each benchmark plays the whole movie in a loop; the counter fps is frames drawn per
// second of one thread.
#include "movie/ShapeRecordReader.h"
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

void setSource(cairo_t* cr, const ShapePaint& paint, std::map<const SCharacter*, cairo_surface_t*>& bitmaps,
    DisplayBitmaps& decoded)
{
    auto channel = [](uint32_t argb, int shift) { return ((argb >> shift) & 0xFF) / 255.0; };
    if (paint.kind == ShapePaint::Kind::Solid) {
        // The reader's solid colours are premultiplied below full alpha.
        double alpha = channel(paint.color, 24);
        double unmultiply = alpha > 0 ? 1 / alpha : 0;
        cairo_set_source_rgba(cr, channel(paint.color, 16) * unmultiply, channel(paint.color, 8) * unmultiply,
            channel(paint.color, 0) * unmultiply, alpha);
        return;
    }
    const double* m = paint.toDevice;
    cairo_matrix_t placement { m[0], m[1], m[2], m[3], m[4], m[5] };
    cairo_pattern_t* pattern = nullptr;
    if (paint.kind == ShapePaint::Kind::Gradient) {
        pattern = paint.fillType == 0x10 ? cairo_pattern_create_linear(-16384, 0, 16384, 0)
                                         : cairo_pattern_create_radial(0, 0, 0, 0, 0, 16384);
        for (int i = 0; i < paint.gradientCount; i++) {
            uint32_t c = paint.colors[i];
            cairo_pattern_add_color_stop_rgba(pattern, paint.ratios[i] / 255.0, channel(c, 16), channel(c, 8), channel(c, 0), channel(c, 24));
        }
    } else {
        cairo_surface_t*& surface = bitmaps[paint.bitmap];
        glimt::bitmap::SBitmapCore* core = paint.bitmap ? decoded.bitmapFor(*paint.bitmap) : nullptr;
        if (!surface && core) {
            surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, core->getWidth(), core->getHeight());
            core->lockBits(false);
            for (int32_t y = 0; y < core->getHeight(); y++) {
                auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface));
                for (int32_t x = 0; x < core->getWidth(); x++) {
                    glimt::bitmap::WidePixel pixel {};
                    core->readPixel(x, y, pixel);
                    row[x] = pixel.toArgb();
                }
            }
            core->unlockBits();
            cairo_surface_mark_dirty(surface);
        }
        if (!surface) {
            cairo_set_source_rgba(cr, 0, 0, 0, 0);
            return;
        }
        pattern = cairo_pattern_create_for_surface(surface);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    }
    cairo_matrix_invert(&placement);
    cairo_pattern_set_matrix(pattern, &placement);
    cairo_set_source(cr, pattern);
    cairo_pattern_destroy(pattern);
}

// Draws a shape node's records under its concatenated matrix (twips to sixteenths of a pixel), or, for a
// clip layer, clips to its fills' outlines.
void drawShape(cairo_t* cr, SObject& node, const foundation::MATRIX& toPixels, std::map<const SCharacter*, cairo_surface_t*>& bitmaps,
    DisplayBitmaps& decoded, bool asClip = false)
{
    const SCharacter* character = node.character();
    ScriptPlayer* movie = character ? character->owner : nullptr;
    if (!movie || !character->data)
        return;
    int32_t start = static_cast<int32_t>(character->data - movie->movieData());
    ShapeRecordReader reader(movie, movie->movieData(), start, start + character->dataLength, toPixels, character->tagCode);
    reader.setColorTransform(node.colorTransform());
    if (!reader.readStyleArrays())
        return;
    // Contours per fill style and runs per line style, in the order the records give them.
    std::map<int, std::vector<std::vector<ShapeEdge>>> fills, lines;
    ShapeEdge edge;
    int lastFill = -1, lastLine = -1;
    for (int flags; (flags = reader.readShapeRecord(edge)) != ShapeRecordReader::endOfShape;) {
        if (flags) {
            if (flags & 1)
                lastFill = lastLine = -1;
            continue;
        }
        if (reader.fill0()) {
            if (lastFill != reader.fill0())
                fills[reader.fill0()].emplace_back();
            fills[reader.fill0()].back().push_back(edge);
        }
        if (reader.lineIndex()) {
            if (lastLine != reader.lineIndex())
                lines[reader.lineIndex()].emplace_back();
            lines[reader.lineIndex()].back().push_back(edge);
        }
        lastFill = reader.fill0();
        lastLine = reader.lineIndex();
    }
    auto path = [&](const std::vector<std::vector<ShapeEdge>>& runs) {
        cairo_new_path(cr);
        for (const std::vector<ShapeEdge>& run : runs) {
            cairo_move_to(cr, run[0].start.x, run[0].start.y);
            double x = run[0].start.x, y = run[0].start.y;
            for (const ShapeEdge& e : run) {
                if (e.isLine) {
                    cairo_line_to(cr, e.anchor.x, e.anchor.y);
                } else {
                    cairo_curve_to(cr, x + 2.0 / 3 * (e.control.x - x), y + 2.0 / 3 * (e.control.y - y),
                        e.anchor.x + 2.0 / 3 * (e.control.x - e.anchor.x), e.anchor.y + 2.0 / 3 * (e.control.y - e.anchor.y),
                        e.anchor.x, e.anchor.y);
                }
                x = e.anchor.x;
                y = e.anchor.y;
            }
        }
    };
    if (asClip) {
        std::vector<std::vector<ShapeEdge>> all;
        for (auto& entry : fills)
            all.insert(all.end(), entry.second.begin(), entry.second.end());
        path(all);
        cairo_clip(cr);
        return;
    }
    for (auto& [index, runs] : fills) {
        path(runs);
        setSource(cr, *reader.fill(index), bitmaps, decoded);
        cairo_fill(cr);
    }
    for (auto& [index, runs] : lines) {
        path(runs);
        const LineStyle& style = *reader.line(index);
        cairo_set_line_width(cr, std::max(16.0, double(style.deviceWidth)));
        setSource(cr, *style.paint, bitmaps, decoded);
        cairo_stroke(cr);
    }
}

// The tree in depth order, clip layers as cairo clips over the siblings they cover.
void drawTree(cairo_t* cr, SObject& parent, const foundation::MATRIX& parentMatrix,
    std::map<const SCharacter*, cairo_surface_t*>& bitmaps, DisplayBitmaps& decoded)
{
    int32_t clipUntil = 0;
    for (SObject* child = parent.firstChild(); child; child = child->nextSibling()) {
        if (clipUntil && child->depth() > clipUntil) {
            cairo_restore(cr);
            clipUntil = 0;
        }
        if (!child->isVisible())
            continue;
        foundation::MATRIX matrix = child->matrix();
        foundation::MATRIX outer = parentMatrix;
        matrix = matrix.concat(outer);
        if (child->clipDepth()) {
            cairo_save(cr);
            drawShape(cr, *child, matrix, bitmaps, decoded, true);
            clipUntil = child->clipDepth();
            continue;
        }
        if (child->isType(CharacterType::Shape))
            drawShape(cr, *child, matrix, bitmaps, decoded);
        drawTree(cr, *child, matrix, bitmaps, decoded);
    }
    if (clipUntil)
        cairo_restore(cr);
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
