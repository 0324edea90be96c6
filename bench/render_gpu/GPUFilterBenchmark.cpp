// The filters of a cached surface run in GL (GPUFilterChain over the cache's texture, then the
// texture read back into the cache's pixels, as GPUDrawingContext::filterSurface does) against
// the processor's filters over the same pixels (applyFilterStage on one thread), in the same
// run: BM_GLFilter and BM_ProcessorFilter, one argument per filter, over a cache of 512 x 384
// with the chain's margins. Both filter in place frame after frame. On a machine without a GPU,
// GL is llvmpipe, which runs on the processor's cores (several threads of its own). The shader
// filter's program (the interpreter's shading program: coordinates scaled, the input sampled
// smoothed, colour scaled) runs through the CPU interpreter against its GLSL translation.
#include "bitmap/Canvas.h"
#include "bitmap/tests/ShaderAssembler.h"
#include "platform/gl/PlatformGLContext.h"
#include "render/gpu/GLStateRecord.h"
#include "render/gpu/GPUFilterChain.h"
#include "render/software/BitmapFilterImpl.h"
#include "render/software/SurfaceFilters.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace glimt::render;

namespace {

constexpr int32_t kFilterBenchWidth = 512;
constexpr int32_t kFilterBenchHeight = 384;

struct FilterBenchCase {
    const char* name;
    FilterRecord record;
};

// A case's position is the benchmark argument, so both DenseRange(0, 7) registrations must match
// the eight entries pushed here. A new case needs a wider range, and reordering changes what an
// argument measures.
std::vector<FilterBenchCase> filterBenchCases()
{
    std::vector<FilterBenchCase> cases;
    FilterRecord matrix;
    matrix.kind = FilterKind::ColorMatrix;
    // Four rows of five, for red, green, blue and alpha: four channel weights, then an offset.
    matrix.matrix = { 0.393f, 0.769f, 0.189f, 0, 12, 0.349f, 0.686f, 0.168f, 0, -8, 0.272f, 0.534f, 0.131f, 0, 0, 0,
        0, 0, 0.9f, 10 };
    cases.push_back({ "colour matrix", matrix });
    FilterRecord blur;
    blur.kind = FilterKind::Blur;
    blur.blurX = blur.blurY = 8;
    blur.passes = 2;
    cases.push_back({ "blur 8, quality 2", blur });
    FilterRecord shadow;
    shadow.kind = FilterKind::DropShadow;
    shadow.colour = 0xC0102030;
    shadow.blurX = shadow.blurY = 6;
    cases.push_back({ "drop shadow 6", shadow });
    FilterRecord bevel;
    bevel.kind = FilterKind::Bevel;
    bevel.colour = 0xFFFFFFFF;
    bevel.shadowColour = 0xFF000000;
    bevel.blurX = bevel.blurY = 4;
    cases.push_back({ "bevel 4", bevel });
    FilterRecord sharpen;
    sharpen.kind = FilterKind::Convolution;
    sharpen.matrixX = sharpen.matrixY = 3;
    // The weights sum to 5 - 4 = 1, so flat areas keep their brightness while edges are sharpened.
    sharpen.kernel = { 0, -1, 0, -1, 5, -1, 0, -1, 0 };
    cases.push_back({ "convolution 3 x 3", sharpen });
    FilterRecord mean;
    mean.kind = FilterKind::Convolution;
    mean.matrixX = mean.matrixY = 5;
    mean.kernel.assign(25, 1.0f);
    mean.divisor = 25;
    cases.push_back({ "convolution 5 x 5", mean });
    FilterRecord displace;
    displace.kind = FilterKind::DisplacementMap;
    auto map = std::make_shared<glimt::bitmap::MemoryCanvas>(
        nullptr, kFilterBenchWidth, kFilterBenchHeight, glimt::bitmap::kCanvasFormatOpaque32);
    if (map->lock(nullptr)) {
        for (int32_t y = 0; y < kFilterBenchHeight; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(map->getBits() + size_t(y) * size_t(map->getRowBytes()));
            // Red and green carry the two displacement components chosen below, each wrapping at
            // 256, and blue stays 0. At x = 10, y = 20, red is 30 * 7 = 210 and green is 30 + 100
            // = 130.
            for (int32_t x = 0; x < kFilterBenchWidth; ++x)
                row[x] = 0xFF000000u | uint32_t((x + y) * 7 % 256) << 16 | uint32_t((x * 3 + y * 5) % 256) << 8;
        }
        map->unlock(0);
    }
    displace.displacement.map = map;
    displace.displacement.componentX = kChannelRed;
    displace.displacement.componentY = kChannelGreen;
    displace.displacement.scaleX = 12;
    displace.displacement.scaleY = 9.5f;
    displace.displacement.mode = DisplacementMode::Clamp;
    cases.push_back({ "displacement map", displace });
    FilterRecord shader;
    shader.kind = FilterKind::Shader;
    shader.program = glimt::bitmap::testing::shadingProgram().program();
    shader.extension = { 2, 2, 2, 2 };
    cases.push_back({ "shader", shader });
    return cases;
}

// A cache laid out for the filter: the input inside the chain's margins, holding translucent
// noise over a gradient; the stage the filter runs over.
struct FilterBenchCache {
    std::unique_ptr<BitmapFilterImpl> filter;
    // These point at the object owned by filter. Moving the cache keeps them valid, because the
    // object itself stays where it is on the heap.
    std::vector<SurfaceFilter*> filters;
    foundation::SRECT input;
    std::vector<foundation::SRECT> stages;
    int32_t width { 0 };
    int32_t height { 0 };
    std::vector<uint32_t> words;
};

FilterBenchCache filterBenchCache(const FilterRecord& record)
{
    FilterBenchCache cache;
    cache.filter = BitmapFilterImpl::fromRecord(record);
    cache.filters = { cache.filter.get() };
    // The reach has to come first: it fixes the margins and so the cache's size, from which the
    // input rectangle and then the stage rectangles are derived.
    const FilterChainReach reach = filterChainReach(cache.filters, kFilterBenchWidth, kFilterBenchHeight, {});
    cache.width = int32_t(kFilterBenchWidth + reach.left + reach.right);
    cache.height = int32_t(kFilterBenchHeight + reach.top + reach.bottom);
    cache.input = filterChainInput(cache.filters, cache.width, cache.height, {});
    cache.stages = filterChainStages(cache.filters, cache.input, {});
    cache.words.assign(size_t(cache.width) * size_t(cache.height), 0);
    uint32_t seed = 99;
    for (int32_t y = cache.input.ymin; y < cache.input.ymax; ++y) {
        for (int32_t x = cache.input.xmin; x < cache.input.xmax; ++x) {
            seed = seed * 1103515245u + 12345u;
            // Alpha is 128 to 255 and no colour exceeds it, as premultiplied pixels require: x is
            // below the width, y below the height, and green's remainder is at most alpha. With
            // alpha 200, an x halfway across gives red 100.
            uint32_t alpha = 128 + (seed >> 25);
            uint32_t red = uint32_t(x) * alpha / uint32_t(cache.width), green = (seed >> 8) % (alpha + 1);
            uint32_t blue = uint32_t(y) * alpha / uint32_t(cache.height);
            cache.words[size_t(y) * size_t(cache.width) + size_t(x)] = alpha << 24 | red << 16 | green << 8 | blue;
        }
    }
    return cache;
}

void reportFilterBench(benchmark::State& state, const char* name, const FilterBenchCache& cache)
{
    state.SetLabel(name);
    // The rate counts the whole cache, margins included, not just 512 x 384. Multiplying as double
    // from the start avoids integer overflow, and kIsRate divides by the measured time.
    state.counters["Mpx/s"] = benchmark::Counter(double(state.iterations()) * cache.width * cache.height / 1e6,
        benchmark::Counter::kIsRate);
}

} // namespace

void BM_ProcessorFilter(benchmark::State& state)
{
    const std::vector<FilterBenchCase> cases = filterBenchCases();
    const FilterBenchCase& c = cases[size_t(state.range(0))];
    FilterBenchCache cache = filterBenchCache(c.record);
    for (auto _ : state) {
        // Each iteration starts again from the cache's input rectangle, but the words are not
        // restored, so from the second iteration on the filter works on its own earlier output.
        foundation::SRECT input = cache.input;
        for (size_t i = 0; i < cache.stages.size(); ++i) {
            applyFilterStage(*cache.filters[i], reinterpret_cast<uint8_t*>(cache.words.data()), cache.width * 4,
                cache.width, cache.height, input, cache.stages[i], {}, nullptr);
            input = cache.stages[i];
        }
        benchmark::DoNotOptimize(cache.words.data());
    }
    reportFilterBench(state, c.name, cache);
}
BENCHMARK(BM_ProcessorFilter)->DenseRange(0, 7)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_GLFilter(benchmark::State& state)
{
    const std::vector<FilterBenchCase> cases = filterBenchCases();
    const FilterBenchCase& c = cases[size_t(state.range(0))];
    FilterBenchCache cache = filterBenchCache(c.record);
    std::string reason;
    std::unique_ptr<glimt::platform::PlatformGLContext> gl = glimt::platform::createHeadlessGLContext(reason, 3);
    // The order of the tests matters: a null context stops here before it is dereferenced, and the
    // context must be current before the GL calls below.
    if (!gl || gl->glesMajorVersion() < 3 || !gl->makeCurrent()) {
        state.SkipWithError(("no GL ES 3: " + reason).c_str());
        return;
    }
    if (!GPUFilterChain::runsInGL(cache.filters, cache.stages.size())) {
        state.SkipWithError("GL does not run this filter");
        return;
    }
    GLStateRecord record;
    // The chain and this function share one record of the GL bindings. Locals are destroyed in
    // reverse order, so the chain goes first and the GL context outlives both it and the record.
    GPUFilterChain chain(record);
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glGenFramebuffers(1, &framebuffer);
    record.bindTexture(0, texture);
    // GL's default minifying filter needs mipmaps; with only level 0 uploaded, the texture would
    // be incomplete and could not be sampled properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, cache.width, cache.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
        cache.words.data());
    for (auto _ : state) {
        // The same texture is read back below and filtered again by the next iteration. On failure
        // the loop is left, not the function, so the deletions at the end still run.
        if (!chain.run(texture, cache.width, cache.height, cache.filters, cache.input, cache.stages, {}, reason)) {
            state.SkipWithError(reason.c_str());
            break;
        }
        // The filtered cache read back, as the drawing context reads it.
        record.bindFramebuffer(framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        // Reading into client memory returns only once the drawing is done, so the measured time
        // includes GL's work.
        glReadPixels(0, 0, cache.width, cache.height, GL_RGBA, GL_UNSIGNED_BYTE, cache.words.data());
        record.bindFramebuffer(0);
        benchmark::DoNotOptimize(cache.words.data());
    }
    // GL may hand out deleted names again, so the record drops them first and cannot take a new
    // object for one it still believes bound.
    record.forgetTexture(texture);
    record.forgetFramebuffer(framebuffer);
    glDeleteTextures(1, &texture);
    glDeleteFramebuffers(1, &framebuffer);
    reportFilterBench(state, c.name, cache);
}
// Real time is used because GL's work runs on the GPU or on llvmpipe's threads, outside this
// thread's CPU time.
BENCHMARK(BM_GLFilter)->DenseRange(0, 7)->UseRealTime()->Unit(benchmark::kMillisecond);
