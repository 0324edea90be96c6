// Decoding and encoding a 4000 x 3000 picture with our JPEG XR codec against the reference
// tools (JxrDecApp, JxrEncApp) run as processes in the same loop: every band, one level of
// overlap filtering, 4:4:4; and the decode and the encode of a four-tile-row version on four
// threads.
#include "bench/foundation/ReferenceRatio.h"
#include "codecs/image/jxr/JxrContainer.h"
#include "codecs/image/jxr/JxrImage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace glimt::jxr;

namespace {

// In macroblocks of 16 the picture is 250 wide and 187.5 high, so 188 rows, the last with only 8
// rows of pixels. The four tile rows of 47 in the encoder commands add up to these 188, so change
// them together with the height.
constexpr int pictureWidth = 4000;
constexpr int pictureHeight = 3000;

// The input files that all benchmarks here share, in a temporary folder that this object owns.
// ready becomes true only at the end of the constructor, so each early return leaves it false and
// the benchmarks skip.
struct Fixture {
    std::string folder;
    std::vector<uint8_t> picture;
    std::vector<uint8_t> file;
    // The same picture in four tile rows, for decoding on threads, one tile row each.
    std::vector<uint8_t> tiledFile;
    bool ready { false };

    Fixture()
    {
        if (std::system("command -v JxrEncApp >/dev/null 2>&1 && command -v JxrDecApp >/dev/null 2>&1") != 0)
            return;
        // A writable array, because mkdtemp() replaces the X characters in place.
        char pattern[] = "/tmp/jxrbenchXXXXXX";
        if (!mkdtemp(pattern))
            return;
        // Set as soon as the folder exists, so the destructor removes it even when a later step
        // fails.
        folder = pattern;
        picture.resize(size_t(pictureWidth) * pictureHeight * 3);
        for (int y = 0; y < pictureHeight; ++y)
            for (int x = 0; x < pictureWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    picture[(size_t(y) * pictureWidth + x) * 3 + c] = uint8_t((x * (c + 1) + y * (3 - c)) / 16 + (x * y) % 5);
        {
            // The inner scope closes the stream, so the whole picture is on disk before JxrEncApp
            // reads it.
            std::ofstream out(folder + "/in.pnm", std::ios::binary);
            out << "P6\n" << pictureWidth << " " << pictureHeight << "\n255\n";
            out.write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size()));
        }
        if (std::system(("JxrEncApp -i " + folder + "/in.pnm -o " + folder + "/in.jxr -c 9 -l 1 -d 3 -q 8 >/dev/null 2>&1").c_str()) != 0)
            return;
        if (std::system(("JxrEncApp -i " + folder + "/in.pnm -o " + folder + "/tiled.jxr -c 9 -l 1 -d 3 -q 8 -H 47 47 47 47 >/dev/null 2>&1").c_str()) != 0)
            return;
        std::ifstream in(folder + "/in.jxr", std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), {});
        std::ifstream tiled(folder + "/tiled.jxr", std::ios::binary);
        tiledFile.assign(std::istreambuf_iterator<char>(tiled), {});
        // A file that could not be opened reads as empty, so this also covers missing output.
        ready = !file.empty() && !tiledFile.empty();
    }
    ~Fixture()
    {
        // The test for an empty name keeps the command from running when no folder was made.
        if (!folder.empty())
            std::system(("rm -rf " + folder).c_str());
    }
};

Fixture& fixture()
{
    // Built on first use, so the encoder processes run once for all benchmarks, and removed when
    // the program ends.
    static Fixture instance;
    return instance;
}

// The decoder's output callback, one call per macroblock. block holds 16 x 16 pixels of three
// interleaved values, also at the picture's edges, where only the part inside is copied: for mby =
// 187, 3000 - 2992 = 8 rows. It touches only its own macroblock's pixels, so threads that decode
// different tile rows can share the buffer without a lock.
void storeBlock(JxrImage* image, int32_t mbx, int32_t mby, const int32_t* block)
{
    auto* pixels = static_cast<uint8_t*>(image->userData());
    int rows = std::min(16, pictureHeight - mby * 16);
    int values = std::min(16, pictureWidth - mbx * 16) * 3;
    for (int py = 0; py < rows; ++py) {
        // For mbx = 1, mby = 1 and py = 0 the offset is (16 * 4000 + 16) * 3 = 192,048 bytes.
        uint8_t* row = pixels + ((size_t(mby) * 16 + size_t(py)) * pictureWidth + size_t(mbx) * 16) * 3;
        // The step is always 48 values, however many of them lie inside the picture.
        const int32_t* samples = block + py * 16 * 3;
        if (values == 48) {
            // A whole row of the macroblock: a count the compiler knows, in vectors.
            for (int i = 0; i < 48; ++i)
                row[i] = uint8_t(samples[i]);
            continue;
        }
        for (int i = 0; i < values; ++i)
            row[i] = uint8_t(samples[i]);
    }
}

// The encoder's input callback, the reverse of storeBlock(). It must fill all 16 x 16 pixels,
// since the encoder codes whole macroblocks.
void loadBlock(JxrImage* image, int32_t mbx, int32_t mby, int32_t* samples)
{
    auto* pixels = static_cast<const uint8_t*>(image->userData());
    // Whole pixels of the picture, the last row and column repeated past its edges.
    int inside = std::min(16, pictureWidth - mbx * 16) * 3;
    for (int py = 0; py < 16; ++py) {
        // In the last macroblock row y stops at 2999, so rows 8 to 15 repeat the picture's last
        // row.
        int y = std::min(mby * 16 + py, pictureHeight - 1);
        const uint8_t* row = pixels + (size_t(y) * pictureWidth + size_t(mbx) * 16) * 3;
        int32_t* out = samples + py * 16 * 3;
        if (inside == 48) {
            for (int i = 0; i < 48; ++i)
                out[i] = row[i];
            continue;
        }
        for (int i = 0; i < inside; ++i)
            out[i] = row[i];
        for (int i = inside; i < 16 * 3; ++i)
            out[i] = out[i - 3];
    }
}

// Decodes the whole file, or one tile row when tileRow is given. Each call makes its own container
// and image, so concurrent calls share only the file, which they read, and the pixel buffer.
void decodeOurs(const std::vector<uint8_t>& file, std::vector<uint8_t>& pixels, int32_t tileRow = -1)
{
    JxrContainer* container = JxrContainer::create();
    // Must come first: the pixel format, offset and byte count used below are all taken from the
    // container it has read.
    container->read(file.data(), file.size());
    JxrImage* image = JxrImage::create();
    image->setContainerInfo(container->pixelFormat(0), pictureWidth, pictureHeight, false, 0, 0, false);
    // storeBlock() gets its destination from here, so the buffer must hold width * height * 3
    // bytes.
    image->setUserData(pixels.data());
    image->setOutputCallback(storeBlock);
    image->setTileRowSelection(tileRow);
    int32_t result = image->decode(file.data() + container->imageOffset(0), container->imageByteCount(0), 0);
    benchmark::DoNotOptimize(result);
    JxrImage::destroy(image);
    JxrContainer::destroy(container);
}

// Encodes the picture with the settings of the JxrEncApp commands; the number of threads matters
// only for how the tile rows are shared out.
void encodeOurs(std::vector<uint8_t>& picture, int32_t tileRows = 1, int32_t threads = 1)
{
    uint8_t margins[5] = {};
    JxrImage* image = JxrImage::createForEncoding(pictureWidth, pictureHeight, margins);
    image->setInternalColorFormat(3, 3);
    image->setOutputColorFormat(JxrRGB);
    image->setOutputBitDepth(JxrBD8);
    image->setBandsPresent(0);
    // The quantiser 8 and overlap mode 1 are the -q 8 and -l 1 of the reference commands. Change
    // both sides together, or the two encoders no longer do the same work.
    image->setUniformQP(8);
    image->setOverlapMode(1);
    image->setTileRowCount(tileRows);
    image->setEncoderThreadCount(threads);
    image->setInputCallback(loadBlock);
    image->setUserData(picture.data());
    JxrContainer* container = JxrContainer::create();
    // The container is filled in order: start, image, format and size, directory, then the coded
    // data. finish() runs only when encode() returned 0.
    container->startFile();
    container->beginImage();
    container->setPixelFormat(0);
    container->setImageSize(pictureWidth, pictureHeight);
    container->writeDirectory();
    int32_t result = image->encode(container);
    if (result == 0)
        result = container->finish();
    benchmark::DoNotOptimize(result);
    JxrImage::destroy(image);
    JxrContainer::destroy(container);
}

void BM_JxrDecodeVsJxrDecApp(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("JxrEncApp and JxrDecApp (package libjxr-tools) are not installed");
        return;
    }
    // Allocated once outside the comparison, so our time does not include it.
    std::vector<uint8_t> pixels(f.picture.size());
    // The reference time includes starting the process, reading the file and writing the decoded
    // picture.
    std::string reference = "JxrDecApp -i " + f.folder + "/in.jxr -o " + f.folder + "/out.pnm -c 9 >/dev/null 2>&1";
    compareWithReference(state, [&] { decodeOurs(f.file, pixels); }, [&] { benchmark::DoNotOptimize(std::system(reference.c_str())); });
}
BENCHMARK(BM_JxrDecodeVsJxrDecApp)->Unit(benchmark::kMillisecond)->Iterations(5);

// The tiled file decoded whole on one thread (the argument 1), or its four tile rows at the
// same time, one thread each (4, as the background workers decode tile rows), against
// JxrDecApp decoding the same file.
void BM_JxrTileRowsOnThreadsVsJxrDecApp(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("JxrEncApp and JxrDecApp (package libjxr-tools) are not installed");
        return;
    }
    std::vector<uint8_t> pixels(f.picture.size());
    std::string reference = "JxrDecApp -i " + f.folder + "/tiled.jxr -o " + f.folder + "/tiled.pnm -c 9 >/dev/null 2>&1";
    bool threaded = state.range(0) > 1;
    compareWithReference(state, [&] {
        if (!threaded) {
            decodeOurs(f.tiledFile, pixels);
            return;
        }
        // The threads are started and joined inside the measured work, so their cost counts
        // against the gain.
        std::vector<std::thread> rows;
        for (int32_t row = 0; row < 4; ++row)
            rows.emplace_back([&, row] { decodeOurs(f.tiledFile, pixels, row); });
        for (std::thread& thread : rows)
            thread.join();
    }, [&] { benchmark::DoNotOptimize(std::system(reference.c_str())); });
}
// Real time, because the default is the CPU time of the main thread, which mostly waits here while
// the others decode.
BENCHMARK(BM_JxrTileRowsOnThreadsVsJxrDecApp)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_JxrEncodeVsJxrEncApp(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("JxrEncApp and JxrDecApp (package libjxr-tools) are not installed");
        return;
    }
    // Writes to a name of its own, so the in.jxr that the decode benchmark reads stays as the
    // fixture made it.
    std::string reference = "JxrEncApp -i " + f.folder + "/in.pnm -o " + f.folder + "/again.jxr -c 9 -l 1 -d 3 -q 8 >/dev/null 2>&1";
    compareWithReference(state, [&] { encodeOurs(f.picture); }, [&] { benchmark::DoNotOptimize(std::system(reference.c_str())); });
}
BENCHMARK(BM_JxrEncodeVsJxrEncApp)->Unit(benchmark::kMillisecond)->Iterations(5);

// Four tile rows coded on one thread (the argument 1), on two (2, what a two-core machine gives)
// or on four (4) against JxrEncApp writing the same tiles: ours_ms of the runs gives the threads'
// gain in wall time.
void BM_JxrEncodeTileRowsOnThreadsVsJxrEncApp(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("JxrEncApp and JxrDecApp (package libjxr-tools) are not installed");
        return;
    }
    std::string reference = "JxrEncApp -i " + f.folder + "/in.pnm -o " + f.folder + "/again_tiled.jxr -c 9 -l 1 -d 3 -q 8 -H 47 47 47 47 >/dev/null 2>&1";
    int32_t threads = int32_t(state.range(0));
    // Always four tile rows, so every thread count does the same coding and only its distribution
    // changes.
    compareWithReference(state, [&] { encodeOurs(f.picture, 4, threads); }, [&] { benchmark::DoNotOptimize(std::system(reference.c_str())); });
}
BENCHMARK(BM_JxrEncodeTileRowsOnThreadsVsJxrEncApp)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace
