// The display list's hot paths: a frame's worth of place, move and remove operations on one
// parent (10,000 of each, nanoseconds of CPU time per operation), and hit tests of 10,000 random points
// against a tree of 5,000 buttons (the goal: a whole hit test under 1 ms), flat under the root
// and grouped in sprites, against pixman's banded regions (through cairo) answering whether
// the same points lie in the union of the same squares.
#include "movie/ScriptPlayer.h"
#include "movie/display/DisplayPlayer.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace movie;

std::vector<uint8_t> readMovie(const char* name)
{
    std::ifstream file(std::string(GLIMT_MOVIE_DIR) + "/" + name + ".zkt", std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

// The button movie loaded without a display list: only its characters are used.
struct Characters {
    PlayerContext context {};
    ScriptPlayer movie { &context };
    std::vector<uint8_t> bytes { readMovie("display_buttons_v10") };

    Characters()
    {
        movie.setRoot(true);
        movie.dataArrived(bytes.data(), static_cast<int32_t>(bytes.size()), true);
        movie.dataEnded();
        movie.streamComplete(true);
    }
};

PlaceRecord recordFor(SCharacter* character, int32_t depth, int32_t x, int32_t y, double scale = 1)
{
    PlaceRecord record {};
    record.flags = PlaceRecord::characterFlag | PlaceRecord::matrixFlag;
    record.character = character;
    record.depth = depth;
    record.matrix.setTranslation(x, y);
    if (scale != 1) {
        record.matrix.setA(scale);
        record.matrix.setD(scale);
    }
    record.colorTransform = ColorTransform::identity();
    return record;
}

// The calling thread's CPU time: the counters stay meaningful on a loaded machine.
struct ThreadClock {
    static double now()
    {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1e9 + t.tv_nsec;
    }
};

double nanosecondsSince(double start)
{
    return ThreadClock::now() - start;
}

// One frame's worth of work: 10,000 nodes placed, each moved, each removed; the counters give
// the nanoseconds of one operation of each kind.
void PlaceMoveRemove(benchmark::State& state)
{
    Characters characters;
    DisplayPlayer player(nullptr, nullptr);
    SObject* root = player.mainDisplayList().root();
    SCharacter* shape = characters.movie.findCharacter(3);
    constexpr int32_t count = 10000;
    double placing = 0, moving = 0, removing = 0;
    for (auto _ : state) {
        double start = ThreadClock::now();
        for (int32_t depth = 1; depth <= count; depth++)
            player.placeObject(root, recordFor(shape, depth, depth, 0), {}, nullptr);
        placing += nanosecondsSince(start);
        start = ThreadClock::now();
        PlaceRecord move = recordFor(nullptr, 0, 0, 0);
        move.flags = PlaceRecord::moveFlag | PlaceRecord::matrixFlag;
        for (int32_t depth = 1; depth <= count; depth++) {
            move.depth = depth;
            move.matrix.tx = depth * 2;
            player.moveObject(root, move);
        }
        moving += nanosecondsSince(start);
        start = ThreadClock::now();
        for (int32_t depth = 1; depth <= count; depth++)
            player.removeObjectAtDepth(root, depth, nullptr);
        player.collectNodes();
        removing += nanosecondsSince(start);
    }
    double operations = double(state.iterations()) * count;
    state.counters["place ns"] = placing / operations;
    state.counters["move ns"] = moving / operations;
    state.counters["remove ns"] = removing / operations;
    state.SetItemsProcessed(state.iterations() * count * 3);
}
BENCHMARK(PlaceMoveRemove)->Unit(benchmark::kMillisecond);

constexpr int32_t kButtons = 5000;
constexpr int32_t kPoints = 10000;
// Squares of 12.5 pixels (250 twips) on a 15-pixel grid, 100 to a row: the tree spans 30,000 x
// 15,000 twips, inside the 16-bit coordinates the edges of version-10 content are clamped to.
constexpr int32_t kPitch = 300, kSide = 250, kPerRow = 100;

std::vector<foundation::SPOINT> randomPoints()
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> x(0, kPitch * kPerRow), y(0, kPitch * (kButtons / kPerRow));
    std::vector<foundation::SPOINT> points;
    for (int i = 0; i < kPoints; i++)
        points.push_back({ x(random), y(random) });
    return points;
}

// 5,000 buttons (a square for every state) scaled to half their size: directly under the root (Grouping::Flat), or one
// sprite per row of 100 (Grouping::Rows), the sprite placed at the row's origin.
enum class Grouping { Flat, Rows };

struct ButtonTree {
    Characters characters;
    DisplayPlayer player { nullptr, nullptr };
    DisplayList& list { player.mainDisplayList() };

    explicit ButtonTree(Grouping grouping)
    {
        list.setCanvasSize(4000, 2000);
        SObject* root = list.root();
        SCharacter* button = characters.movie.findCharacter(11);
        // A sprite that shows a square of its own at its origin (at depth 1).
        SCharacter* sprite = characters.movie.findCharacter(30);
        SObject* parent = root;
        for (int32_t i = 0; i < kButtons; i++) {
            int32_t column = i % kPerRow, row = i / kPerRow;
            if (grouping == Grouping::Flat) {
                player.placeObject(root, recordFor(button, i + 1, column * kPitch, row * kPitch, 0.5), {}, nullptr);
                continue;
            }
            if (!column)
                parent = player.placeObject(root, recordFor(sprite, row + 1, 0, row * kPitch), {}, nullptr);
            player.placeObject(parent, recordFor(button, column + 2, column * kPitch, 0, 0.5), {}, nullptr);
        }
    }
};

// Every iteration asks about all 10,000 points; the counters give one question's CPU time and
// the share of points that found something.
template<typename Test> void askAllPoints(benchmark::State& state, Test test)
{
    std::vector<foundation::SPOINT> points = randomPoints();
    size_t hits = 0;
    double testing = 0;
    for (auto _ : state) {
        double start = ThreadClock::now();
        for (const foundation::SPOINT& point : points)
            hits += test(point);
        benchmark::DoNotOptimize(hits);
        testing += nanosecondsSince(start);
    }
    double tests = double(state.iterations()) * kPoints;
    state.counters["ns per hit test"] = testing / tests;
    state.counters["hit share"] = double(hits) / tests;
    state.SetItemsProcessed(state.iterations() * kPoints);
}

// Each point is a full walk of the tree: the list's one-point cache never answers, as
// consecutive points differ.
void HitTestTree(benchmark::State& state, Grouping grouping)
{
    ButtonTree tree(grouping);
    askAllPoints(state, [&](foundation::SPOINT point) { return tree.list.hitTestPoint(point, 0) != nullptr; });
}
BENCHMARK_CAPTURE(HitTestTree, Flat, Grouping::Flat)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HitTestTree, Rows, Grouping::Rows)->Unit(benchmark::kMillisecond);

// The peer: the same squares as one pixman region (banded rectangles), asked for the same
// points. It answers whether a point is in the union, not which node, and has no proximity.
void HitTestRegionPeer(benchmark::State& state)
{
    cairo_region_t* region = cairo_region_create();
    for (int32_t i = 0; i < kButtons; i++) {
        cairo_rectangle_int_t square { (i % kPerRow) * kPitch, (i / kPerRow) * kPitch, kSide, kSide };
        cairo_region_union_rectangle(region, &square);
    }
    askAllPoints(state, [&](foundation::SPOINT point) { return cairo_region_contains_point(region, point.x, point.y) != 0; });
    cairo_region_destroy(region);
}
BENCHMARK(HitTestRegionPeer)->Unit(benchmark::kMillisecond);

} // namespace
