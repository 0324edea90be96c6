/*
 * Times loading whole movies from memory, with or without reading their shapes, against bare zlib
 * inflation of one of the same files. The fixture is read before the timed loop, so disk access
 * stays out of the figures. Rates count the length declared in the movie's header, not its
 * compressed size, so loads and floor compare directly.
 */
#include "movie/fuzz/FuzzSupport.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened gives an empty vector, which the callers' size check turns into a
// skipped benchmark.
std::vector<uint8_t> readMovie(const char* name)
{
    std::ifstream file(std::string(GLIMT_MOVIE_DIR) + "/" + name + ".zkt", std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

uint32_t declaredLength(const std::vector<uint8_t>& movie)
{
    // Little-endian, and needs at least 8 bytes: 00 00 10 00 gives 0x100000, or 1048576. The cast
    // keeps a top byte of 0x80 or more out of an int's sign bit.
    return movie[4] | movie[5] << 8 | movie[6] << 16 | static_cast<uint32_t>(movie[7]) << 24;
}

// Loads the movie in 64 KB blocks as a network load would deliver it, then plays every frame
// and reads every shape: the decompression, frame counting, tag dispatch and shape records.
void loadAndParse(benchmark::State& state, const char* name, bool readShapes)
{
    const std::vector<uint8_t> bytes = readMovie(name);
    if (bytes.size() < 8) {
        state.SkipWithError("fixture movie missing");
        return;
    }
    for (auto _ : state) {
        movie::fuzz::NullPlayer player;
        movie::PlayerContext context = player.context();
        movie::ScriptPlayer movie(&context);
        movie.setRoot(true);
        for (size_t pos = 0; pos < bytes.size(); pos += 65536) {
            // The last block may be shorter: 150000 bytes go as 65536, 65536 and 18928.
            size_t n = std::min<size_t>(65536, bytes.size() - pos);
            movie.dataArrived(bytes.data() + pos, static_cast<int32_t>(n), pos == 0);
        }
        movie.dataEnded();
        movie.streamComplete(true);
        movie.gotoFrame(movie.frameCount() - 1, false);
        if (readShapes)
            movie::fuzz::readShapes(movie);
        benchmark::DoNotOptimize(movie.currentFrame());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * declaredLength(bytes));
}

void BM_LoadZlibMovie(benchmark::State& state)
{
    loadAndParse(state, "large_zlib", false);
}
BENCHMARK(BM_LoadZlibMovie)->Unit(benchmark::kMillisecond);

void BM_LoadZlibMovieAndShapes(benchmark::State& state)
{
    loadAndParse(state, "large_zlib", true);
}
BENCHMARK(BM_LoadZlibMovieAndShapes)->Unit(benchmark::kMillisecond);

void BM_LoadLzmaMovie(benchmark::State& state)
{
    loadAndParse(state, "large_lzma", false);
}
BENCHMARK(BM_LoadLzmaMovie)->Unit(benchmark::kMillisecond);

// The floor: zlib's inflate of the same compressed body, alone, into one buffer.
void BM_InflateFloor(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = readMovie("large_zlib");
    if (bytes.size() < 8) {
        state.SkipWithError("fixture movie missing");
        return;
    }
    std::vector<uint8_t> out(declaredLength(bytes));
    for (auto _ : state) {
        // uncompress reads the buffer's capacity from length and overwrites it with the size
        // produced, so each round sets it again.
        uLongf length = static_cast<uLongf>(out.size());
        int result = uncompress(out.data(), &length, bytes.data() + 8, static_cast<uLong>(bytes.size() - 8));
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * declaredLength(bytes));
}
BENCHMARK(BM_InflateFloor)->Unit(benchmark::kMillisecond);

} // namespace
