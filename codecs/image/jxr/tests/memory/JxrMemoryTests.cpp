// How much memory a JPEG XR decode holds at its peak. This binary counts every allocation made
// through operator new (the codec's vectors), so it stands apart from the other codec tests.
#include "codecs/image/jxr/JxrContainer.h"
#include "codecs/image/jxr/JxrImage.h"
#include "codecs/image/jxr/tests/JxrTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

std::atomic<size_t> liveBytes { 0 };
std::atomic<size_t> peakBytes { 0 };

// Each block carries its size in front of it, so that delete can count it back.
constexpr size_t header = 16;

void* countedAllocate(size_t size)
{
    auto* memory = static_cast<unsigned char*>(std::malloc(size + header));
    if (!memory)
        return nullptr;
    *reinterpret_cast<size_t*>(memory) = size;
    size_t now = liveBytes.fetch_add(size) + size;
    size_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) { }
    return memory + header;
}

void countedRelease(void* pointer)
{
    if (!pointer)
        return;
    auto* memory = static_cast<unsigned char*>(pointer) - header;
    liveBytes.fetch_sub(*reinterpret_cast<size_t*>(memory));
    std::free(memory);
}

} // namespace

void* operator new(size_t size)
{
    if (void* p = countedAllocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return countedAllocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return countedAllocate(size); }
void operator delete(void* p) noexcept { countedRelease(p); }
void operator delete[](void* p) noexcept { countedRelease(p); }
void operator delete(void* p, size_t) noexcept { countedRelease(p); }
void operator delete[](void* p, size_t) noexcept { countedRelease(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { countedRelease(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { countedRelease(p); }

using namespace glimt::jxr;
using namespace jxrtest;

namespace {

struct Output {
    int width;
    int height;
    std::vector<uint8_t>* samples;
};

void storeBlock(JxrImage* image, int32_t mbx, int32_t mby, const int32_t* block)
{
    auto* output = static_cast<Output*>(image->userData());
    for (int py = 0; py < 16 && mby * 16 + py < output->height; ++py)
        for (int px = 0; px < 16 && mbx * 16 + px < output->width; ++px)
            for (int c = 0; c < 3; ++c)
                (*output->samples)[((size_t(mby) * 16 + py) * output->width + size_t(mbx) * 16 + px) * 3 + c] = uint8_t(block[(py * 16 + px) * 3 + c]);
}

// Decodes an RGB file into `samples` (sized before) and returns the most memory the decode held
// beyond what was live when it started, or 0 when it failed.
size_t decodePeak(const std::vector<uint8_t>& file, int width, int height, std::vector<uint8_t>& samples)
{
    size_t before = liveBytes.load();
    peakBytes.store(before);
    JxrContainer* container = JxrContainer::create();
    int32_t result = container->read(file.data(), file.size());
    if (!result) {
        Output output { width, height, &samples };
        JxrImage* image = JxrImage::create();
        image->setContainerInfo(container->pixelFormat(0), width, height, false, 0, 0, false);
        image->setUserData(&output);
        image->setOutputCallback(storeBlock);
        uint32_t offset = container->imageOffset(0), count = container->imageByteCount(0);
        result = offset < file.size() && count <= file.size() - offset ? image->decode(file.data() + offset, count, 0) : -4;
        JxrImage::destroy(image);
    }
    JxrContainer::destroy(container);
    return result ? 0 : peakBytes.load() - before;
}

// Encodes a 4000-wide picture of `height` rows with the reference encoder, decodes it with ours
// and returns the peak; the samples must be the reference decoder's.
size_t decodedPeak(const std::string& name, int height, const std::string& options)
{
    constexpr int width = 4000;
    std::string base = tempFolder() + "/" + name;
    writePnm(base + ".pnm", width, height, 3, drawPicture(width, height, 3, height));
    std::string encode = "JxrEncApp -i " + base + ".pnm -o " + base + ".jxr -c 9 " + options + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(encode.c_str()), 0) << encode;
    std::vector<uint8_t> file = readFile(base + ".jxr");
    std::vector<uint8_t> samples(size_t(width) * height * 3);
    size_t peak = decodePeak(file, width, height, samples);
    EXPECT_GT(peak, 0u) << "the decode failed";
    int refWidth = 0, refHeight = 0, channels = 0;
    std::vector<uint8_t> expected;
    EXPECT_TRUE(referenceDecode(base, "9", refWidth, refHeight, channels, expected));
    EXPECT_EQ(expected.size(), samples.size());
    size_t mismatches = 0;
    for (size_t i = 0; i < expected.size() && i < samples.size(); ++i)
        mismatches += expected[i] != samples[i];
    EXPECT_EQ(mismatches, 0u);
    return peak;
}

} // namespace

// A decode holds a few macroblock rows (with several tile columns, a tile row), in spatial order
// and in frequency order with an index table: a tall picture with every band and overlap
// filtering needs no more than a short one of the same width, far from the whole image's
// coefficients (about 150 MB for 4000 x 3000 in three channels), and gives the reference
// decoder's samples.
TEST(JxrMemory, DecodeHoldsAFewRowsWhateverTheHeight)
{
    if (!haveTools())
        GTEST_SKIP() << "JxrEncApp and JxrDecApp (package libjxr-tools) are not installed";
    struct Case {
        const char* name;
        int shortHeight, tallHeight;
        const char* options;
        const char* shortTiles = "";
        const char* tallTiles = "";
    };
    const Case cases[] = {
        { "overlap1_444", 240, 3000, "-f -l 1 -d 3 -q 24" },
        // Frequency order (the reference encoder's default): the band packets of a tile read
        // side by side.
        { "frequency_overlap1_444", 240, 640, "-l 1 -d 3 -q 8" },
        { "overlap2_420", 240, 640, "-f -l 2 -d 1 -q 20" },
        { "tiles_overlap1_422", 256, 640, "-f -l 1 -d 2 -q 12 -V 100 150", " -H 8 8", " -H 8 8 8 8 8" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t shortPeak = decodedPeak(std::string(c.name) + "_short", c.shortHeight, std::string(c.options) + c.shortTiles);
        size_t tallPeak = decodedPeak(std::string(c.name) + "_tall", c.tallHeight, std::string(c.options) + c.tallTiles);
        EXPECT_LE(tallPeak, shortPeak + 64 * 1024) << "the held memory grows with the height";
        EXPECT_LT(tallPeak, size_t(16) << 20);
    }
}

namespace {

struct Source {
    int width;
    int height;
    std::vector<uint8_t> pixels;
};

void deliverBlock(JxrImage* image, int32_t mbx, int32_t mby, int32_t* samples)
{
    auto* source = static_cast<Source*>(image->userData());
    for (int py = 0; py < 16; ++py) {
        for (int px = 0; px < 16; ++px) {
            int x = std::min(mbx * 16 + px, source->width - 1), y = std::min(mby * 16 + py, source->height - 1);
            for (int c = 0; c < 3; ++c)
                samples[(py * 16 + px) * 3 + c] = source->pixels[(size_t(y) * source->width + x) * 3 + c];
        }
    }
}

struct EncodeOptions {
    int internalFormat;
    int overlap;
    bool frequency;
    int tileColumns;
};

// Encodes a 4000-wide picture of `height` rows with every band and returns the most memory the
// encode held beyond what was live when it started (0 when it failed), and the codestream's
// length.
size_t encodePeak(int height, const EncodeOptions& options, size_t& codestreamBytes)
{
    // Smooth ramps: the codestream stays small beside the rows the encoder holds.
    Source source { 4000, height, std::vector<uint8_t>(size_t(4000) * height * 3) };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < source.width; ++x)
            for (int c = 0; c < 3; ++c)
                source.pixels[(size_t(y) * source.width + x) * 3 + c] = uint8_t(x / 20 + y / 8 + c * 40);
    size_t before = liveBytes.load();
    peakBytes.store(before);
    uint8_t margins[5] = {};
    JxrImage* image = JxrImage::createForEncoding(uint32_t(source.width), uint32_t(height), margins);
    image->setInternalColorFormat(options.internalFormat, 3);
    image->setOutputColorFormat(JxrRGB);
    image->setOutputBitDepth(JxrBD8);
    image->setBandsPresent(0);
    image->setUniformQP(40);
    image->setOverlapMode(options.overlap);
    image->setFrequencyMode(options.frequency ? 1 : 0);
    image->setTileColumnCount(options.tileColumns);
    image->setInputCallback(deliverBlock);
    image->setUserData(&source);
    JxrContainer* container = JxrContainer::create();
    container->startFile();
    container->beginImage();
    container->setPixelFormat(0);
    container->setImageSize(uint32_t(source.width), uint32_t(height));
    container->writeDirectory();
    int32_t result = image->encode(container);
    codestreamBytes = size_t(container->stream().size());
    JxrImage::destroy(image);
    JxrContainer::destroy(container);
    return result ? 0 : peakBytes.load() - before;
}

} // namespace

// An encode holds a few macroblock rows of samples and coefficients per channel and the packets
// of the tile row being coded (their bytes and the codestream's come from malloc and are not
// counted here): a tall picture needs no more than a short one of the same width, far from the
// whole picture's samples (about 180 MB for 4000 x 960 in three channels).
TEST(JxrMemory, EncodeHoldsAFewRowsWhateverTheHeight)
{
    struct Case {
        const char* name;
        EncodeOptions options;
    };
    const Case cases[] = {
        { "overlap1_444_spatial", { 3, 1, false, 1 } },
        { "overlap2_420_frequency", { 1, 2, true, 1 } },
        { "overlap2_422_tiles", { 2, 2, false, 3 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t shortBytes = 0, tallBytes = 0;
        size_t shortPeak = encodePeak(160, c.options, shortBytes);
        size_t tallPeak = encodePeak(960, c.options, tallBytes);
        ASSERT_GT(shortPeak, 0u) << "the encode failed";
        ASSERT_GT(tallPeak, 0u) << "the encode failed";
        // The packets grow by doubling: at most twice the codestream.
        EXPECT_LE(tallPeak, shortPeak + 2 * tallBytes + 64 * 1024) << "the held memory grows with the height";
        EXPECT_LT(tallPeak, 2 * tallBytes + (size_t(12) << 20));
    }
}
