// The shader interpreter on one thread running a shading program over a 1024 x 1024 output
// (each pixel centre scaled by (0.8, 0.9) samples a picture linearly; red, green and blue
// times 1.25), against numpy evaluating the same program over float32 arrays in a child
// process in the same run (numpy_shader.py). Both report the fastest of five rounds, as
// pixels per second; glimt_over_numpy above 1 means the interpreter is faster.
#include "../PeerProcess.h"
#include "bitmap/ShaderInterpreter.h"
#include "bitmap/tests/ShaderAssembler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace glimt::bitmap;

namespace {

constexpr int32_t kSide = 1024;
constexpr int kRounds = 5;

void BM_InterpreterAgainstNumpy(benchmark::State& state)
{
    // A premultiplied picture of random pixels (colour at most alpha).
    std::vector<uint8_t> image(size_t(kSide) * kSide * 4);
    std::mt19937 random(5);
    for (size_t i = 0; i < image.size(); i += 4) {
        uint8_t alpha = uint8_t(random());
        for (size_t c = 0; c < 3; ++c)
            image[i + c] = uint8_t(std::min<uint32_t>(random() & 0xFF, alpha));
        image[i + 3] = alpha;
    }
    std::vector<uint8_t> out(image.size());
    ShaderTextureTable textures {};
    textures[0] = { int16_t(kSide), int16_t(kSide), ShaderTexture::formatWord(ShaderPixelKind::Bytes, 4, kSide * 4),
        out.data() };
    textures[1] = { int16_t(kSide), int16_t(kSide), ShaderTexture::formatWord(ShaderPixelKind::Bytes, 4, kSide * 4),
        image.data() };
    std::shared_ptr<const ShaderProgram> program = testing::shadingProgram().program();
    if (!program) {
        state.SkipWithError("the program was refused");
        return;
    }
    double fastest = 1e300;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            auto interpreter = createShaderInterpreters(nullptr, program, textures, false);
            auto start = std::chrono::steady_clock::now();
            interpreter->runPlaced(0, 0, kSide, kSide);
            fastest = std::min(
                fastest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            benchmark::DoNotOptimize(out.data());
        }
    }
    double pixels = double(kSide) * kSide;
    state.counters["glimt_pixels_per_s"] = pixels / (fastest / 1000);
    std::optional<std::string> peer = glimt::bench::peerOutputLine(std::string(GLIMT_BENCH_PYTHON) + " "
        + GLIMT_BENCH_NUMPY_SHADER + " " + std::to_string(kSide) + " " + std::to_string(kSide) + " "
        + std::to_string(kRounds));
    if (!peer) {
        state.SkipWithError("the numpy peer did not run");
        return;
    }
    double numpy = std::atof(peer->c_str());
    state.counters["numpy_pixels_per_s"] = numpy > 0 ? pixels / (numpy / 1000) : 0;
    state.counters["glimt_over_numpy"] = fastest > 0 ? numpy / fastest : 0;
}
BENCHMARK(BM_InterpreterAgainstNumpy)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
