// The display list's hot paths: a frame's worth of place, move and remove operations on one
// parent, and hit tests of random points against a large tree of buttons (the goal: a whole
// hit test under 1 ms).
#include "movie/ScriptPlayer.h"
#include "movie/display/DisplayPlayer.h"

#include <benchmark/benchmark.h>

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

PlaceRecord recordFor(SCharacter* character, int32_t depth, int32_t x, int32_t y)
{
    PlaceRecord record {};
    record.flags = PlaceRecord::characterFlag | PlaceRecord::matrixFlag;
    record.character = character;
    record.depth = depth;
    record.matrix.setTranslation(x, y);
    record.colorTransform = ColorTransform::identity();
    return record;
}

void PlaceMoveRemove(benchmark::State& state)
{
    Characters characters;
    DisplayPlayer player(nullptr, nullptr);
    SObject* root = player.mainDisplayList().root();
    SCharacter* shape = characters.movie.findCharacter(3);
    constexpr int32_t count = 10000;
    for (auto _ : state) {
        for (int32_t depth = 1; depth <= count; depth++)
            player.placeObject(root, recordFor(shape, depth, depth, 0), {}, nullptr);
        PlaceRecord move = recordFor(nullptr, 0, 0, 0);
        move.flags = PlaceRecord::moveFlag | PlaceRecord::matrixFlag;
        for (int32_t depth = 1; depth <= count; depth++) {
            move.depth = depth;
            move.matrix.tx = depth * 2;
            player.moveObject(root, move);
        }
        for (int32_t depth = 1; depth <= count; depth++)
            player.removeObjectAtDepth(root, depth, nullptr);
        player.collectNodes();
    }
    state.SetItemsProcessed(state.iterations() * count * 3);
}
BENCHMARK(PlaceMoveRemove)->Unit(benchmark::kMillisecond);

void HitTestButtons(benchmark::State& state)
{
    Characters characters;
    DisplayPlayer player(nullptr, nullptr);
    DisplayList& list = player.mainDisplayList();
    list.setCanvasSize(4000, 2000);
    SObject* root = list.root();
    SCharacter* button = characters.movie.findCharacter(11);
    // 5000 buttons of 25 pixels on a 30-pixel grid, each showing its up state.
    for (int32_t i = 0; i < 5000; i++)
        player.placeObject(root, recordFor(button, i + 1, (i % 100) * 600, (i / 100) * 600), {}, nullptr);
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> x(0, 60000), y(0, 30000);
    std::vector<foundation::SPOINT> points;
    for (int i = 0; i < 10000; i++)
        points.push_back({ x(random), y(random) });
    size_t next = 0;
    size_t hits = 0;
    for (auto _ : state) {
        const foundation::SPOINT& point = points[next++ % points.size()];
        hits += list.hitTestPoint(point, 0) != nullptr;
    }
    state.counters["hit share"] = double(hits) / state.iterations();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HitTestButtons)->Unit(benchmark::kMicrosecond);

} // namespace
