// Mouse-move dispatch through a 1,000-node tree: hit test, over/out chains and the events, in
// microseconds per event, with the ratio of one event to a 60 fps frame (16.7 ms).
#include "player/input/MouseDispatcher.h"
#include "player/input/tests/InputTestTree.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace inputtest;

namespace {

constexpr double kFrameMicroseconds = 1e6 / 60.0;

// Ten branches of ten levels under the stage, each level with nine leaf boxes beside the chain node:
// 1,000 nodes, and a pointer that alternates between the deepest nodes of two branches, so that
// every move rolls ten nodes out and ten over.
struct BenchTree {
    BenchTree()
    {
        for (int branch = 0; branch < 10; ++branch) {
            std::shared_ptr<TreeNode> parent;
            int32_t x = branch * 2000;
            for (int level = 0; level < 10; ++level) {
                for (int leaf = 0; leaf < 9; ++leaf)
                    scene.add("leaf", parent ? parent : nullptr,
                        box(x + 1000, level * 100 + leaf, x + 1010, level * 100 + leaf + 1));
                parent = scene.add("chain", parent, box(x, 0, x + 1000 - level * 10, 1000));
            }
            deepest.push_back(parent);
        }
    }
    TreeScene scene;
    std::vector<std::shared_ptr<TreeNode>> deepest;
};

// A listener with no script listeners: what most moves meet.
class QuietListener : public InputListener {
public:
    bool hasListener(const char*, const InputNode&) const override { return false; }
    bool dispatchPointerEvent(const PointerEventRecord&, bool*) override { return false; }
};

// A listener on every node: each event record is built.
class CountingListener : public InputListener {
public:
    bool dispatchPointerEvent(const PointerEventRecord& event, bool*) override
    {
        benchmark::DoNotOptimize(event.localX);
        ++events;
        return true;
    }
    int64_t events { 0 };
};

template <typename Listener> void mouseMoves(benchmark::State& state)
{
    BenchTree tree;
    TestHost host;
    Listener listener;
    MouseDispatcher mouse(host, listener);
    int64_t moves = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int32_t x = (moves & 1) ? 2000 + 500 : 500;
        benchmark::DoNotOptimize(mouse.dispatchMouseEvent(tree.scene, MouseInput::Move, x, 500, 0));
        ++moves;
    }
    double elapsed = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    double perEvent = moves ? elapsed / static_cast<double>(moves) : 0;
    state.counters["us_per_event"] = perEvent;
    state.counters["frame_ratio"] = perEvent / kFrameMicroseconds;
}

void BM_MouseMoveNoListeners(benchmark::State& state)
{
    mouseMoves<QuietListener>(state);
}
void BM_MouseMoveAllListening(benchmark::State& state)
{
    mouseMoves<CountingListener>(state);
}

} // namespace

BENCHMARK(BM_MouseMoveNoListeners);
BENCHMARK(BM_MouseMoveAllListening);
