// The Sorenson Spark encoder: its pictures decode in this system's decoder to exactly the
// encoder's own reconstruction, and in ffmpeg's decoder (read from a stream file the test writes)
// within ffmpeg's inverse-transform rounding; the picture syntax, rate control and modes as the
// encoder's edge cases name them.

#include "SparkFixtures.h"
#include "codecs/video/SparkDecoder.h"
#include "codecs/video/SparkEncoder.h"
#include "codecs/video/internal/SparkBlockLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace glimt::video {
namespace {

using testing::DequantReference;

// A moving picture: a gradient background with a textured square that moves diagonally a few
// samples each picture, and a band whose brightness changes.
std::vector<uint8_t> movingPicture(int32_t width, int32_t height, int32_t index)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
            int32_t r = (x * 255) / std::max(width - 1, 1);
            int32_t g = (y * 255) / std::max(height - 1, 1);
            int32_t b = 128 + int32_t(60 * std::sin((x + y) / 9.0));
            int32_t sx = x - 3 * index - width / 5;
            int32_t sy = y - 2 * index - height / 5;
            if (sx >= 0 && sx < width / 3 && sy >= 0 && sy < height / 3) {
                int32_t texture = ((sx / 4 + sy / 4) & 1) ? 230 : 30;
                r = texture;
                g = 255 - texture;
                b = (sx * 7 + sy * 3) & 255;
            }
            if (y > height * 3 / 4)
                r = g = b = (index * 37) & 255;
            p[0] = uint8_t(b);
            p[1] = uint8_t(g);
            p[2] = uint8_t(r);
            p[3] = 255;
        }
    }
    return pixels;
}

SparkSource sourceOf(const std::vector<uint8_t>& pixels, int32_t width, int32_t height)
{
    SparkSource source;
    source.format = SparkSource::formatBgr32;
    source.width = width;
    source.height = height;
    source.rowBytes = width * 4;
    source.pixels = pixels.data();
    return source;
}

// The encoder's reconstruction as planar 4:2:0 of the visible size (chroma rounded up).
std::vector<uint8_t> reconstruction(const SparkEncoder& encoder, int32_t width, int32_t height)
{
    std::vector<uint8_t> picture;
    auto append = [&](const uint8_t* plane, int32_t stride, int32_t w, int32_t h) {
        for (int32_t row = 0; row < h; ++row)
            picture.insert(picture.end(), plane + row * stride, plane + row * stride + w);
    };
    append(encoder.reconstructedY(), encoder.lumaStride(), width, height);
    append(encoder.reconstructedU(), encoder.chromaStride(), (width + 1) / 2, (height + 1) / 2);
    append(encoder.reconstructedV(), encoder.chromaStride(), (width + 1) / 2, (height + 1) / 2);
    return picture;
}

std::vector<uint8_t> decodedPicture(const VideoCodecHandle& handle)
{
    std::vector<uint8_t> picture;
    auto append = [&](const uint8_t* plane, int32_t stride, int32_t w, int32_t h) {
        for (int32_t row = 0; row < h; ++row)
            picture.insert(picture.end(), plane + row * stride, plane + row * stride + w);
    };
    append(handle.planes.y, handle.lumaStride, handle.width, handle.height);
    append(handle.planes.u, handle.chromaStride, (handle.width + 1) / 2, (handle.height + 1) / 2);
    append(handle.planes.v, handle.chromaStride, (handle.width + 1) / 2, (handle.height + 1) / 2);
    return picture;
}

double psnrOf(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t* largest = nullptr)
{
    double squares = 0;
    int32_t most = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        int32_t d = int32_t(a[i]) - int32_t(b[i]);
        squares += double(d) * d;
        most = std::max(most, std::abs(d));
    }
    if (largest)
        *largest = most;
    return squares ? 10 * std::log10(255.0 * 255.0 * double(a.size()) / squares) : 99.0;
}

// The pictures as a stream file of video tags, which ffmpeg reads.
void writeStreamFile(const std::string& path, const std::vector<SparkEncodedPicture>& pictures)
{
    std::ofstream out(path, std::ios::binary);
    const uint8_t header[] = { 'F', 'L', 'V', 1, 1, 0, 0, 0, 9, 0, 0, 0, 0 };
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    uint32_t time = 0;
    for (const SparkEncodedPicture& picture : pictures) {
        uint32_t size = uint32_t(picture.bytes.size()) + 1;
        uint8_t frameType = picture.type == SparkPictureIntra ? 1 : picture.type == SparkPictureInter ? 2 : 3;
        const uint8_t tag[] = { 9, uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size), uint8_t(time >> 16), uint8_t(time >> 8),
            uint8_t(time), uint8_t(time >> 24), 0, 0, 0, uint8_t(frameType << 4 | 2) };
        out.write(reinterpret_cast<const char*>(tag), sizeof tag);
        out.write(reinterpret_cast<const char*>(picture.bytes.data()), std::streamsize(picture.bytes.size()));
        uint32_t previous = size + 11;
        const uint8_t back[] = { uint8_t(previous >> 24), uint8_t(previous >> 16), uint8_t(previous >> 8), uint8_t(previous) };
        out.write(reinterpret_cast<const char*>(back), sizeof back);
        time += 66;
    }
}

// ffmpeg's decoding of a stream file (its integer inverse transform, no deblocking) as planar
// 4:2:0; empty when ffmpeg is missing or fails.
std::vector<uint8_t> ffmpegDecoding(const std::string& path)
{
    std::string command = "timeout 60 ffmpeg -v error -idct int -i " + path + " -fps_mode passthrough -f rawvideo -pix_fmt yuv420p - 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    if (::pclose(pipe) != 0)
        return {};
    return bytes;
}

// Moving pictures at several sizes, budgets and option sets: every picture decodes in this
// system's decoder to exactly what the encoder rebuilt, and ffmpeg decodes the whole stream to the
// same pictures within its rounding; the pictures stay close to the source.
TEST(SparkEncoder, PicturesDecodeToTheEncodersOwnReconstruction)
{
    DequantReference dequant;
    struct Case {
        const char* name;
        int32_t width;
        int32_t height;
        int32_t bytesPerFrame;
        int32_t quality;
        SparkEncoderOptions options;
        int32_t keyInterval;
    };
    SparkEncoderOptions search;
    SparkEncoderOptions camera;
    camera.skipMotionSearch = true;
    camera.interPerDisposableCycle = 1;
    camera.keySeedForKeyPictures = true;
    SparkEncoderOptions deblockedLimited;
    deblockedLimited.deblockingFlag = true;
    deblockedLimited.limitQuantiser = true;
    deblockedLimited.limitQuality = 40;
    const Case cases[] = {
        { "qvga search budget", 320, 240, 2500, 0, search, 12 },
        { "qcif camera budget", 176, 144, 1092, 0, camera, 15 },
        { "odd size quality 80", 33, 17, 0, 80, search, 5 },
        { "wide camera quality 50", 300, 40, 0, 50, camera, 30 },
        { "limited budget", 160, 120, 800, 0, deblockedLimited, 10 },
    };
    for (const Case& c : cases) {
        std::unique_ptr<SparkEncoder> encoder = SparkEncoder::create(c.width, c.height);
        ASSERT_TRUE(encoder) << c.name;
        encoder->setOptions(c.options);
        std::unique_ptr<VideoCodecHandle> decoder = SparkDecoder::create(c.width, c.height);
        ASSERT_TRUE(decoder);
        ASSERT_EQ(SparkDecoder::setOption(*decoder, { SparkOption::kindDeblocking, 1 }), 0u);
        std::vector<SparkEncodedPicture> pictures;
        std::vector<std::vector<uint8_t>> rebuilt;
        for (int32_t index = 0; index < 24; ++index) {
            std::vector<uint8_t> pixels = movingPicture(c.width, c.height, index);
            SparkEncodedPicture picture;
            ASSERT_EQ(encoder->encode(sourceOf(pixels, c.width, c.height), index % c.keyInterval == 0, c.bytesPerFrame, c.quality, picture), 0u)
                << c.name << " picture " << index;
            if (picture.bytes.empty())
                continue;
            ASSERT_EQ(SparkDecoder::decode(*decoder, picture.bytes.data(), int32_t(picture.bytes.size()), nullptr), 0u)
                << c.name << " picture " << index;
            std::vector<uint8_t> own = reconstruction(*encoder, c.width, c.height);
            EXPECT_EQ(decodedPicture(*decoder), own) << c.name << " picture " << index;
            pictures.push_back(std::move(picture));
            rebuilt.push_back(std::move(own));
        }
        ASSERT_GT(pictures.size(), 12u) << c.name;
        std::string path = ::testing::TempDir() + "spark_encoder_" + std::to_string(::getpid()) + ".stream";
        writeStreamFile(path, pictures);
        std::vector<uint8_t> decoded = ffmpegDecoding(path);
        std::remove(path.c_str());
        if (decoded.empty())
            continue;
        size_t pictureBytes = rebuilt[0].size();
        // ffmpeg shows no disposable picture before it holds two references: the one right after
        // the stream's first key picture is not in its output.
        if (pictures[1].type == SparkPictureDisposable)
            rebuilt.erase(rebuilt.begin() + 1);
        ASSERT_EQ(decoded.size(), pictureBytes * rebuilt.size()) << c.name;
        for (size_t i = 0; i < rebuilt.size(); ++i) {
            std::vector<uint8_t> theirs(decoded.begin() + ptrdiff_t(i * pictureBytes), decoded.begin() + ptrdiff_t((i + 1) * pictureBytes));
            int32_t largest = 0;
            double psnr = psnrOf(theirs, rebuilt[i], &largest);
            EXPECT_LE(largest, 3) << c.name << " picture " << i;
            EXPECT_GT(psnr, 50.0) << c.name << " picture " << i;
        }
    }
}

// A picture's header: the size codes, the temporal reference counting modulo 256 and the picture
// types of the disposable cycle.
TEST(SparkEncoder, HeadersCarrySizeReferenceAndType)
{
    DequantReference dequant;
    struct Case {
        int32_t width;
        int32_t height;
        uint32_t sizeCode;
        uint32_t sizeBits;
    };
    const Case cases[] = { { 320, 240, 5, 0 }, { 160, 120, 6, 0 }, { 200, 150, 0, 8 }, { 320, 200, 1, 16 } };
    for (const Case& c : cases) {
        std::unique_ptr<SparkEncoder> encoder = SparkEncoder::create(c.width, c.height);
        ASSERT_TRUE(encoder);
        std::vector<uint8_t> pixels = movingPicture(c.width, c.height, 0);
        SparkEncodedPicture picture;
        ASSERT_EQ(encoder->encode(sourceOf(pixels, c.width, c.height), true, 0, 50, picture), 0u);
        spark::SparkBitstream reader;
        reader.attach(picture.bytes.data(), int32_t(picture.bytes.size()));
        EXPECT_EQ(reader.readBits(22), 33u);
        EXPECT_EQ(reader.readBits(8), 0u);
        EXPECT_EQ(reader.readBits(3), c.sizeCode) << c.width << "x" << c.height;
        if (c.sizeBits) {
            EXPECT_EQ(int32_t(reader.readBits(int(c.sizeBits))), c.width);
            EXPECT_EQ(int32_t(reader.readBits(int(c.sizeBits))), c.height);
        }
        EXPECT_EQ(reader.readBits(2), 0u);
        EXPECT_EQ(reader.readBits(1), 0u);
        EXPECT_EQ(reader.readBits(5), 16u);
    }

    std::unique_ptr<SparkEncoder> encoder = SparkEncoder::create(64, 48);
    SparkEncoderOptions options;
    options.interPerDisposableCycle = 1;
    encoder->setOptions(options);
    std::vector<int32_t> types;
    std::vector<uint32_t> references;
    for (int32_t index = 0; index < 258; ++index) {
        std::vector<uint8_t> pixels = movingPicture(64, 48, index % 7);
        SparkEncodedPicture picture;
        ASSERT_EQ(encoder->encode(sourceOf(pixels, 64, 48), index % 100 == 0, 0, 60, picture), 0u);
        types.push_back(picture.type);
        references.push_back(uint32_t(picture.bytes[2] << 8 | picture.bytes[3]) >> 2 & 0xFF);
    }
    EXPECT_EQ(std::vector<int32_t>(types.begin(), types.begin() + 6), std::vector<int32_t>({ 0, 2, 1, 2, 1, 2 }));
    EXPECT_EQ(types[100], 0);
    EXPECT_EQ(types[101], 2);
    EXPECT_EQ(references[255], 255u);
    EXPECT_EQ(references[256], 0u);
    EXPECT_EQ(references[257], 1u);
}

// Constant quality sets one quantiser for the whole picture: quality 100 gives 1, 50 gives 16,
// 0 gives 31; with a budget the quantiser moves at most 2 from one macroblock to the next.
TEST(SparkEncoder, QualityAndBudgetChooseTheQuantiser)
{
    DequantReference dequant;
    for (auto [quality, quant] : { std::pair { 100, 1 }, std::pair { 50, 16 }, std::pair { 0, 31 }, std::pair { 80, 7 } }) {
        std::unique_ptr<SparkEncoder> encoder = SparkEncoder::create(96, 64);
        for (int32_t index = 0; index < 3; ++index) {
            std::vector<uint8_t> pixels = movingPicture(96, 64, index);
            SparkEncodedPicture picture;
            ASSERT_EQ(encoder->encode(sourceOf(pixels, 96, 64), index == 0, 0, quality, picture), 0u);
            for (int32_t q : encoder->macroblockQuantisers())
                EXPECT_EQ(q, quant) << "quality " << quality;
        }
    }
    // With a budget the inter pictures settle near it, the quantiser moving by at most 2 between
    // neighbouring macroblocks.
    std::unique_ptr<SparkEncoder> encoder = SparkEncoder::create(320, 240);
    const int32_t budget = 3000;
    size_t settled = 0;
    int32_t counted = 0;
    for (int32_t index = 0; index < 30; ++index) {
        std::vector<uint8_t> pixels = movingPicture(320, 240, index);
        SparkEncodedPicture picture;
        ASSERT_EQ(encoder->encode(sourceOf(pixels, 320, 240), index == 0, budget, 0, picture), 0u);
        if (index >= 10) {
            settled += picture.bytes.size();
            ++counted;
        }
        const std::vector<int32_t>& quantisers = encoder->macroblockQuantisers();
        for (size_t i = 1; i < quantisers.size(); ++i)
            EXPECT_LE(std::abs(quantisers[i] - quantisers[i - 1]), 2) << "picture " << index << " macroblock " << i;
    }
    double mean = double(settled) / counted;
    EXPECT_GT(mean, 0.8 * budget);
    EXPECT_LT(mean, 1.2 * budget);
}

// A textured picture that moves by a whole or half sample each picture is predicted through its
// vectors: with the motion search its inter pictures are a fraction of those coded with every
// vector at zero, and they still decode to the encoder's reconstruction.
TEST(SparkEncoder, MotionSearchFollowsAMovingTexture)
{
    DequantReference dequant;
    std::vector<uint8_t> texture(512 * 512);
    uint32_t seed = 7;
    for (uint8_t& value : texture) {
        seed = seed * 1103515245 + 12345;
        value = uint8_t(seed >> 24);
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 513; i + 513 < texture.size(); ++i)
            texture[i] = uint8_t((texture[i - 1] + texture[i + 1] + texture[i - 512] + texture[i + 512]) / 4);
    }
    struct Case {
        int32_t dx;
        int32_t dy;
    };
    for (const Case& c : { Case { 1, 0 }, Case { 3, 1 }, Case { -2, -3 } }) {
        size_t bytes[2] = {};
        for (bool search : { true, false }) {
            std::unique_ptr<SparkEncoder> encoder = SparkEncoder::create(160, 128);
            SparkEncoderOptions options;
            options.skipMotionSearch = !search;
            encoder->setOptions(options);
            std::unique_ptr<VideoCodecHandle> decoder = SparkDecoder::create(160, 128);
            ASSERT_EQ(SparkDecoder::setOption(*decoder, { SparkOption::kindDeblocking, 1 }), 0u);
            for (int32_t index = 0; index < 6; ++index) {
                std::vector<uint8_t> pixels(160 * 128 * 4);
                for (int32_t y = 0; y < 128; ++y) {
                    for (int32_t x = 0; x < 160; ++x) {
                        uint8_t value = texture[size_t(y + 100 + c.dy * index) * 512 + size_t(x + 100 + c.dx * index)];
                        std::memset(pixels.data() + (y * 160 + x) * 4, value, 3);
                    }
                }
                SparkEncodedPicture picture;
                ASSERT_EQ(encoder->encode(sourceOf(pixels, 160, 128), index == 0, 0, 80, picture), 0u);
                ASSERT_EQ(SparkDecoder::decode(*decoder, picture.bytes.data(), int32_t(picture.bytes.size()), nullptr), 0u);
                EXPECT_EQ(decodedPicture(*decoder), reconstruction(*encoder, 160, 128));
                if (index > 0)
                    bytes[search ? 0 : 1] += picture.bytes.size();
            }
        }
        EXPECT_LT(bytes[0] * 3, bytes[1]) << c.dx << "," << c.dy;
    }
}

// A picture that does not change codes every macroblock as not coded (one bit each) after the
// header; a source of another size or format is refused.
TEST(SparkEncoder, AStillPictureCostsABitAMacroblock)
{
    DequantReference dequant;
    std::unique_ptr<SparkEncoder> encoder = SparkEncoder::create(64, 48);
    std::vector<uint8_t> pixels(64 * 48 * 4, 90);
    SparkEncodedPicture picture;
    ASSERT_EQ(encoder->encode(sourceOf(pixels, 64, 48), true, 0, 90, picture), 0u);
    ASSERT_EQ(encoder->encode(sourceOf(pixels, 64, 48), false, 0, 90, picture), 0u);
    // 22 + 8 + 3 + 8 + 8 + 2 + 1 + 5 + 1 header bits, 12 bits of macroblocks, padded to bytes.
    EXPECT_EQ(picture.bytes.size(), size_t((58 + 12 + 7) / 8));
    int32_t score = -1;
    ASSERT_EQ(encoder->encode(sourceOf(pixels, 64, 48), false, 0, 90, picture, &score, 15), 0u);
    EXPECT_EQ(score, 100);

    SparkSource wrong = sourceOf(pixels, 64, 48);
    wrong.format = 7;
    EXPECT_EQ(encoder->encode(wrong, false, 0, 90, picture), 6u);
    SparkSource smaller = sourceOf(pixels, 32, 48);
    EXPECT_EQ(encoder->encode(smaller, false, 0, 90, picture), 6u);
    EXPECT_FALSE(SparkEncoder::create(0, 10));
}

// A capacity leaves 24 bits of room: a picture of N bytes codes within N + 3 bytes and fails with
// error 2 within N + 2 or fewer; the same picture codes again, byte for byte, with room.
TEST(SparkEncoder, APictureBeyondItsCapacityFails)
{
    DequantReference dequant;
    std::vector<uint8_t> pixels = movingPicture(96, 64, 0);
    SparkEncodedPicture unbounded;
    ASSERT_EQ(SparkEncoder::create(96, 64)->encode(sourceOf(pixels, 96, 64), true, 0, 90, unbounded), 0u);
    int32_t size = int32_t(unbounded.bytes.size());
    ASSERT_GT(size, 100);
    struct Case {
        int32_t capacity;
        uint32_t result;
    };
    const Case cases[] = { { size + 3, 0 }, { size + 100, 0 }, { size + 2, 2 }, { size, 2 }, { 10, 2 }, { 1, 2 } };
    for (const Case& c : cases) {
        std::unique_ptr<SparkEncoder> encoder = SparkEncoder::create(96, 64);
        SparkEncodedPicture picture;
        EXPECT_EQ(encoder->encode(sourceOf(pixels, 96, 64), true, 0, 90, picture, nullptr, 15, c.capacity), c.result) << c.capacity;
        if (c.result)
            continue;
        EXPECT_EQ(picture.bytes, unbounded.bytes) << c.capacity;
    }
}

// Each symbol of the coefficient table maps back to its own event; events the table has no word
// for are escaped.
TEST(SparkEncoder, EventsWithoutACodeWordAreEscaped)
{
    for (int32_t symbol = 0; symbol < spark::tcoefEscape; ++symbol) {
        // The decoder's reading of the symbol's code word, then its sign bit.
        std::string code = spark::tcoefCodes().codes[size_t(symbol)];
        std::vector<uint8_t> bytes(8, 0);
        size_t bit = 0;
        for (char c : code + "0")
            bytes[bit / 8] |= uint8_t((c == '1' ? 1 : 0) << (7 - bit % 8)), ++bit;
        uint32_t generation = 0;
        const spark::CodeTrees* trees = spark::acquireCodeTrees(generation);
        spark::SparkBitstream reader;
        reader.attach(bytes.data(), int32_t(bytes.size()));
        spark::CoefficientEvent event = spark::decodeCoefficientEvent(reader, *trees, 1);
        spark::releaseCodeTrees(generation);
        EXPECT_EQ(spark::tcoefSymbolOf(event.last, event.run, event.level), symbol);
    }
    EXPECT_EQ(spark::tcoefSymbolOf(false, 0, 13), -1);
    EXPECT_EQ(spark::tcoefSymbolOf(true, 2, 2), -1);

    // Stripes of black and white at quantiser 1 give levels far past the table's (11-bit
    // escapes), which decode again exactly.
    DequantReference dequant;
    std::unique_ptr<SparkEncoder> encoder = SparkEncoder::create(16, 16);
    std::vector<uint8_t> pixels(16 * 16 * 4);
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            uint8_t value = (x & 4) ? 255 : 0;
            std::memset(pixels.data() + (y * 16 + x) * 4, value, 3);
        }
    }
    SparkEncodedPicture picture;
    ASSERT_EQ(encoder->encode(sourceOf(pixels, 16, 16), true, 0, 100, picture), 0u);
    std::unique_ptr<VideoCodecHandle> decoder = SparkDecoder::create(16, 16);
    ASSERT_EQ(SparkDecoder::decode(*decoder, picture.bytes.data(), int32_t(picture.bytes.size()), nullptr), 0u);
    EXPECT_EQ(decodedPicture(*decoder), reconstruction(*encoder, 16, 16));
}

// The forward transform and the quantiser invert the decoder's dequantisation and inverse
// transform closely: a block through both comes back within the quantiser's step.
TEST(SparkEncoder, TheForwardTransformInvertsTheDecodersTransform)
{
    int32_t samples[64];
    for (int32_t i = 0; i < 64; ++i)
        samples[i] = (i * 37 + (i / 8) * 11) % 256;
    int32_t terms[64];
    spark::forwardTransform(samples, terms);
    uint8_t back[64];
    spark::inverseTransformToPixels(terms, back, 8);
    for (int32_t i = 0; i < 64; ++i)
        EXPECT_LE(std::abs(int32_t(back[i]) - samples[i]), 1) << i;
    const int16_t* quantise = spark::quantisationRow(4);
    EXPECT_EQ(quantise[2048 + 10], 1);
    EXPECT_EQ(quantise[2048 - 10], -1);
    EXPECT_EQ(quantise[2048 + 9], 0);
    EXPECT_EQ(quantise[2048 + 2047], 255);
}

// The transform as the encoder runs it (eight columns at a time where the machine has vector
// instructions) gives exactly the terms of the butterfly passes, for samples and for differences
// up to their extremes: flat, alternating and random blocks.
TEST(SparkEncoder, TheFastForwardTransformMatchesTheButterflies)
{
    std::vector<std::array<int32_t, 64>> blocks;
    for (int32_t value : { 0, 255, -255, 1, -1 }) {
        std::array<int32_t, 64> flat;
        flat.fill(value);
        blocks.push_back(flat);
    }
    for (int32_t pattern = 0; pattern < 4; ++pattern) {
        std::array<int32_t, 64> alternating;
        for (int32_t i = 0; i < 64; ++i) {
            int32_t row = i / 8, column = i % 8;
            bool on = pattern == 0 ? (row + column) % 2 : pattern == 1 ? column % 2 : pattern == 2 ? row < 4 : column < 4;
            alternating[size_t(i)] = on ? 255 : -255;
        }
        blocks.push_back(alternating);
    }
    uint32_t random = 7;
    for (int32_t n = 0; n < 2000; ++n) {
        std::array<int32_t, 64> block;
        for (int32_t& value : block) {
            random = random * 1664525u + 1013904223u;
            value = n % 2 ? int32_t(random >> 24) : int32_t((random >> 16) % 511) - 255;
        }
        blocks.push_back(block);
    }
    for (size_t n = 0; n < blocks.size(); ++n) {
        int32_t fast[64];
        int32_t butterflies[64];
        spark::forwardTransform(blocks[n].data(), fast);
        spark::forwardTransformScalar(blocks[n].data(), butterflies);
        ASSERT_TRUE(std::equal(fast, fast + 64, butterflies)) << "block " << n;
        // The same block as samples, or as differences of samples from a prediction, read
        // straight from the pictures' bytes (a stride apart).
        uint8_t source[8 * 11];
        uint8_t prediction[8 * 13];
        bool differences = false;
        for (int32_t i = 0; i < 64; ++i) {
            int32_t value = blocks[n][size_t(i)];
            differences = differences || value < 0;
            source[(i / 8) * 11 + i % 8] = uint8_t(std::max(value, 0));
            prediction[(i / 8) * 13 + i % 8] = uint8_t(std::max(-value, 0));
        }
        int16_t terms[64];
        spark::forwardTransformPixels(source, 11, differences ? prediction : nullptr, 13, terms);
        ASSERT_TRUE(std::equal(terms, terms + 64, butterflies)) << "block " << n;
    }
}

// A block quantised and dequantised at once (eight terms at a time where the machine has vector
// instructions) gives exactly the per-term tables, for every term (past the clamped range too),
// every level and every quantiser; the mask has a bit for each non-zero level.
TEST(SparkEncoder, BlockQuantisationMatchesTheTables)
{
    for (int32_t quant = 1; quant <= 31; ++quant) {
        const int16_t* quantise = spark::quantisationRow(quant);
        for (int32_t first = -2200; first < 2200; first += 64) {
            int16_t terms[64];
            for (int32_t i = 0; i < 64; ++i)
                terms[i] = int16_t(first + i);
            if (first == -2200)
                terms[5] = -32768, terms[6] = 32767;
            int16_t levels[64];
            uint64_t mask = spark::quantiseBlock(terms, quant, levels);
            for (int32_t i = 0; i < 64; ++i) {
                int16_t expected = quantise[std::clamp<int32_t>(terms[i], -2048, 2047) + 2048];
                ASSERT_EQ(levels[i], expected) << "quant " << quant << " term " << terms[i];
                ASSERT_EQ((mask >> i) & 1, expected ? 1u : 0u) << "quant " << quant << " term " << terms[i];
            }
        }
        const int16_t* dequantise = spark::dequantisationRow(quant);
        for (int32_t first = -1024; first < 1024; first += 64) {
            int16_t levels[64];
            for (int32_t i = 0; i < 64; ++i)
                levels[i] = int16_t(first + i);
            int32_t coefficients[64];
            spark::dequantiseBlock(levels, quant, coefficients);
            for (int32_t i = 0; i < 64; ++i)
                ASSERT_EQ(coefficients[i], dequantise[levels[i] + 1024]) << "quant " << quant << " level " << levels[i];
        }
    }
}

// Pictures of a camera-like scene coded with the given settings: a lit gradient with a textured
// box drifting by whole and half samples and a disc crossing it, over faint noise; a key picture
// every five. Gives the 64-bit FNV-1a hash of every result, coded picture and motion score.
struct CodedScene {
    int32_t width, height;
    bool search;
    int32_t bytesPerFrame;
    int32_t quality;
    uint64_t hash;
};

uint64_t codedSceneHash(const CodedScene& c)
{
    std::unique_ptr<SparkEncoder> encoder = SparkEncoder::create(c.width, c.height);
    SparkEncoderOptions options;
    options.skipMotionSearch = !c.search;
    encoder->setOptions(options);
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](uint64_t value) { hash = (hash ^ value) * 1099511628211ull; };
    uint32_t random = 12345;
    for (int32_t index = 0; index < 10; ++index) {
        std::vector<uint8_t> pixels(size_t(c.width) * size_t(c.height) * 4);
        double boxX = c.width / 4 + 1.5 * index;
        double boxY = c.height / 4 + 0.5 * index;
        for (int32_t y = 0; y < c.height; ++y) {
            for (int32_t x = 0; x < c.width; ++x) {
                random = random * 1664525u + 1013904223u;
                int32_t noise = int32_t(random >> 30) - 1;
                double tx = x - boxX;
                double ty = y - boxY;
                double texture = (tx >= 0 && tx < 64 && ty >= 0 && ty < 48) ? 50 * std::sin(tx / 2.3) * std::cos(ty / 3.1) : 0;
                double dx = x - (c.width - 30 - 3 * index);
                double dy = y - (c.height / 2 + index);
                bool disc = dx * dx + dy * dy < 20 * 20;
                uint8_t* p = pixels.data() + (size_t(y) * size_t(c.width) + size_t(x)) * 4;
                p[0] = uint8_t(std::clamp(int32_t(disc ? 200 - dy : 60 + x * 100 / c.width + texture) + noise, 0, 255));
                p[1] = uint8_t(std::clamp(int32_t(disc ? 40 + dx : 80 + y * 90 / c.height + texture / 2) + noise, 0, 255));
                p[2] = uint8_t(std::clamp(int32_t(disc ? 180 : 120 + (x + y) * 60 / (c.width + c.height) - texture / 3) + noise, 0, 255));
                p[3] = 255;
            }
        }
        SparkSource source;
        source.width = c.width;
        source.height = c.height;
        source.rowBytes = c.width * 4;
        source.pixels = pixels.data();
        SparkEncodedPicture picture;
        int32_t score = -1;
        mix(encoder->encode(source, index % 5 == 0, c.bytesPerFrame, c.quality, picture, &score));
        for (uint8_t byte : picture.bytes)
            mix(byte);
        mix(uint64_t(score + 1));
    }
    return hash;
}

// The search, the modes and the quantiser decide every bit of a picture, and the wide and plain
// paths that compute their costs must decide alike: the hashes of these scenes were taken from
// the encoder as it was before its search was sped up, and any change to what it chooses shows
// here (the pictures' validity is what the other tests check).
TEST(SparkEncoder, TheSearchKeepsItsChoices)
{
    static const CodedScene scenes[] = {
        { 176, 144, true, 0, 80, 0x9b09cce74e4dd10cull },
        { 160, 112, true, 1200, 0, 0x670dc4147dbc0529ull },
        { 176, 144, false, 0, 60, 0xa0f438482fe34895ull },
    };
    for (const CodedScene& scene : scenes)
        EXPECT_EQ(codedSceneHash(scene), scene.hash) << scene.width << "x" << scene.height << " search " << scene.search;
}

// The camera conversion against its formulas worked out here sample by sample: each product of
// the studio-range weights rounded half away from zero, luma from each pixel, chroma from the
// truncated mean of each 2 x 2 pixels, a source of odd size as if its last column and row were
// doubled and the planes past it repeating their last pair of columns and rows. The sizes take
// the wide path's sixteen-pixel steps with and without a tail, both pixel sizes, both row orders
// and rows with padding; the samples are random, all black or white, or saturated colours.
TEST(SparkEncoder, TheCameraConversionFollowsItsFormulas)
{
    struct Case {
        int32_t width, height, planeWidth, planeHeight;
        uint32_t format;
        bool bottomUp;
        int32_t padding;
    };
    static const Case cases[] = {
        { 16, 2, 16, 2, SparkSource::formatBgr32, false, 0 },
        { 64, 6, 64, 16, SparkSource::formatBgr32, true, 0 },
        { 53, 7, 64, 16, SparkSource::formatBgr32, false, 12 },
        { 48, 4, 48, 16, SparkSource::formatBgr24, false, 0 },
        { 37, 9, 48, 16, SparkSource::formatBgr24, true, 5 },
        { 200, 30, 208, 32, SparkSource::formatBgr24, false, 1 },
        { 150, 21, 160, 32, SparkSource::formatBgr32, true, 0 },
    };
    auto product = [](double weight, int32_t value) { return int32_t(std::lround(weight * value)); };
    auto luma = [&](const uint8_t* p) { return ((product(65.738, p[2]) + product(129.057, p[1]) + product(25.064, p[0])) >> 8) + 16; };
    uint32_t random = 7;
    auto next = [&random] {
        random = random * 1664525u + 1013904223u;
        return random >> 24;
    };
    for (const Case& c : cases) {
        for (int32_t fill = 0; fill < 3; ++fill) {
            int32_t bytesPerPixel = c.format == SparkSource::formatBgr24 ? 3 : 4;
            int32_t rowBytes = c.width * bytesPerPixel + c.padding;
            std::vector<uint8_t> pixels(size_t(rowBytes) * size_t(c.height));
            for (uint8_t& sample : pixels)
                sample = uint8_t(fill == 0 ? next() : fill == 1 ? (next() & 1) * 255 : (next() & 3) * 85);
            SparkSource source;
            source.format = c.format;
            source.width = c.width;
            source.height = c.height;
            source.bottomUp = c.bottomUp;
            source.rowBytes = rowBytes;
            source.pixels = pixels.data();
            int32_t chromaWidth = c.planeWidth / 2;
            std::vector<uint8_t> y(size_t(c.planeWidth) * size_t(c.planeHeight));
            std::vector<uint8_t> u(size_t(chromaWidth) * size_t(c.planeHeight / 2));
            std::vector<uint8_t> v(u.size());
            convertBgrToYuv420(source, c.planeWidth, c.planeHeight, y.data(), c.planeWidth, u.data(), v.data(), chromaWidth);

            auto pixelAt = [&](int32_t x, int32_t row) {
                x = std::min(x, c.width - 1);
                row = std::min(row, c.height - 1);
                return pixels.data() + size_t(c.bottomUp ? c.height - 1 - row : row) * size_t(rowBytes) + size_t(x * bytesPerPixel);
            };
            int32_t evenWidth = std::min(c.planeWidth, (c.width + 1) & ~1);
            int32_t evenHeight = std::min(c.planeHeight, (c.height + 1) & ~1);
            auto inside = [](int32_t at, int32_t even) { return at < even ? at : even - 2 + ((at - even) & 1); };
            for (int32_t row = 0; row < c.planeHeight; ++row) {
                for (int32_t x = 0; x < c.planeWidth; ++x) {
                    ASSERT_EQ(y[size_t(row * c.planeWidth + x)], luma(pixelAt(inside(x, evenWidth), inside(row, evenHeight))))
                        << c.width << "x" << c.height << " fill " << fill << " luma " << x << "," << row;
                }
            }
            for (int32_t row = 0; row < c.planeHeight / 2; ++row) {
                for (int32_t x = 0; x < chromaWidth; ++x) {
                    int32_t sx = 2 * std::min(x, evenWidth / 2 - 1);
                    int32_t sy = 2 * std::min(row, evenHeight / 2 - 1);
                    int32_t sum[3] = {};
                    for (int32_t k = 0; k < 4; ++k) {
                        const uint8_t* p = pixelAt(sx + (k & 1), sy + (k >> 1));
                        for (int32_t channel = 0; channel < 3; ++channel)
                            sum[channel] += p[channel];
                    }
                    int32_t b = sum[0] / 4, g = sum[1] / 4, r = sum[2] / 4;
                    int32_t expectedU = ((product(-37.945, r) + product(-74.494, g) + product(112.439, b)) >> 8) ^ 0x80;
                    int32_t expectedV = ((product(112.439, r) + product(-94.154, g) + product(-18.285, b)) >> 8) ^ 0x80;
                    ASSERT_EQ(u[size_t(row * chromaWidth + x)], uint8_t(expectedU)) << c.width << "x" << c.height << " fill " << fill << " u " << x << "," << row;
                    ASSERT_EQ(v[size_t(row * chromaWidth + x)], uint8_t(expectedV)) << c.width << "x" << c.height << " fill " << fill << " v " << x << "," << row;
                }
            }
        }
    }
}

// The encoder leaves a block's transform out when a bound says no level can be non-zero: an
// inter block when a quarter of its differences' absolute sum (plus 2 for the transform's
// rounding) is below two and a half quantiser steps, or when the sum of their squares is within
// zeroTermsEnergy of that threshold; an intra block when the same holds for its samples'
// distances from their rounded mean (its DC term then the sum over 8, rounded). Blocks made to
// come near the bounds, shaped like the transform's patterns (flat, a step, a ramp, a
// checkerboard, stripes, a spike, the transform's own cosines, which meet the sum of squares'
// bound most closely) and random, at every quantiser: wherever a bound holds, the transform and
// quantiser agree.
TEST(SparkEncoder, TheZeroBlockTestsHideNoLevel)
{
    uint32_t random = 5;
    auto next = [&random] {
        random = random * 1664525u + 1013904223u;
        return random >> 24;
    };
    auto shape = [](int32_t kind, int32_t r, int32_t c, int32_t u, int32_t v) {
        switch (kind) {
        case 0: return 0.0;
        case 1: return c < 4 ? 1.0 : -1.0;
        case 2: return double(c - 4 + (r - 4));
        case 3: return (r + c) % 2 ? 1.0 : -1.0;
        case 4: return r % 2 ? 1.0 : -1.0;
        case 5: return c == 0 && r == 0 ? 8.0 : 0.0;
        default: return 2 * std::cos((2 * c + 1) * u * M_PI / 16) * std::cos((2 * r + 1) * v * M_PI / 16);
        }
    };
    int32_t held = 0;
    int32_t heldByEnergyAlone = 0;
    for (int32_t quant = 1; quant <= 31; ++quant) {
        int32_t threshold = 2 * quant + quant / 2;
        int32_t energyBound = spark::zeroTermsEnergy(threshold);
        // The bound comes near what a flat block of differences a allows (its DC term 8a, its
        // energy 64a^2): one far below that would leave most blocks to the transform.
        int32_t flat = (threshold - 1) / 8;
        EXPECT_GE(energyBound, 64 * flat * flat * 9 / 10) << "quant " << quant;
        for (int32_t kind = 0; kind < 8; ++kind) {
            for (int32_t amplitude = 0; amplitude <= 3 * quant; ++amplitude) {
                uint8_t samples[64];
                uint8_t prediction[64];
                int32_t base = 20 + int32_t(next() % 200);
                int32_t u = int32_t(next() % 8);
                int32_t v = int32_t(next() % 8);
                for (int32_t i = 0; i < 64; ++i) {
                    double value = kind == 7 ? base + int32_t(next() % (2 * amplitude + 1)) - amplitude
                                             : base + amplitude * shape(kind, i / 8, i % 8, u, v);
                    samples[i] = uint8_t(std::clamp(int32_t(std::lround(value)), 0, 255));
                    prediction[i] = uint8_t(base);
                }
                int32_t sum = 0;
                int32_t differences = 0;
                int32_t energy = 0;
                for (int32_t i = 0; i < 64; ++i) {
                    sum += samples[i];
                    differences += std::abs(samples[i] - prediction[i]);
                    energy += (samples[i] - prediction[i]) * (samples[i] - prediction[i]);
                }
                int32_t mean = (sum + 32) >> 6;
                int32_t deviation = 0;
                int32_t deviationEnergy = 0;
                for (uint8_t sample : samples) {
                    deviation += std::abs(sample - mean);
                    deviationEnergy += (sample - mean) * (sample - mean);
                }
                alignas(16) int16_t terms[64];
                alignas(16) int16_t levels[64];
                if (deviation / 4 + 2 < threshold || deviationEnergy <= energyBound) {
                    ++held;
                    heldByEnergyAlone += deviation / 4 + 2 >= threshold;
                    spark::forwardTransformPixels(samples, 8, nullptr, 0, terms);
                    ASSERT_EQ(spark::quantiseBlock(terms, quant, levels) & ~uint64_t(1), 0u) << "intra quant " << quant << " kind " << kind << " amplitude " << amplitude;
                    ASSERT_EQ(terms[0], (sum + 4) >> 3) << "intra quant " << quant << " kind " << kind << " amplitude " << amplitude;
                }
                if (differences / 4 + 2 < threshold || energy <= energyBound) {
                    heldByEnergyAlone += differences / 4 + 2 >= threshold;
                    spark::forwardTransformPixels(samples, 8, prediction, 8, terms);
                    ASSERT_EQ(spark::quantiseBlock(terms, quant, levels), 0u) << "inter quant " << quant << " kind " << kind << " amplitude " << amplitude;
                }
            }
        }
    }
    EXPECT_GT(held, 1000);
    EXPECT_GT(heldByEnergyAlone, 100);
}

// The search's costs where the processor computes them with wide vectors (the whole-sample grid
// with its quarters and its lowest allowed corner, also under a limit, and the eight half-sample
// neighbours of a corner from their planes, some left out) are every block's full sum of absolute
// differences: random and extreme samples, grids of every height, strides that are no multiple
// of the vector width.
TEST(SparkEncoder, TheWideSearchCostsAreFullSums)
{
    spark::SearchGrid grid = spark::wideSearchGrid();
    spark::HalfSampleCosts halfSampleCosts = spark::wideHalfSampleCosts();
    if (!grid || !halfSampleCosts)
        GTEST_SKIP() << "no wide vectors on this processor";
    uint32_t random = 99;
    auto next = [&random] {
        random = random * 1664525u + 1013904223u;
        return random >> 24;
    };
    for (int32_t round = 0; round < 40; ++round) {
        int32_t stride = 40 + round % 7;
        int32_t rows = 1 + round % 8;
        std::vector<uint8_t> reference(size_t(stride) * size_t(rows + 16) + 32);
        std::vector<uint8_t> source(size_t(21) * 16);
        for (uint8_t& sample : reference)
            sample = uint8_t(round % 3 == 0 ? (next() & 1) * 255 : next());
        for (uint8_t& sample : source)
            sample = uint8_t(round % 3 == 0 ? (next() & 1) * 255 : next());
        // The sum over rows and columns first .. first + size - 1 of the source block.
        auto partCost = [&](const uint8_t* block, int32_t firstRow, int32_t firstColumn, int32_t size) {
            int32_t sum = 0;
            for (int32_t r = firstRow; r < firstRow + size; ++r) {
                for (int32_t c = firstColumn; c < firstColumn + size; ++c)
                    sum += std::abs(int32_t(source[size_t(r * 21 + c)]) - block[r * stride + c]);
            }
            return sum;
        };
        auto fullCost = [&](const uint8_t* block) { return partCost(block, 0, 0, 16); };
        int32_t costs[64];
        int32_t quarters[256];
        // Some corners left out, in the last rounds all of them.
        uint64_t allowed = round >= 36 ? 0 : ~uint64_t(0);
        for (int32_t k = 0; k < round % 5; ++k)
            allowed &= ~(uint64_t(1) << (next() % 64));
        int32_t lowest = -1;
        int32_t at = grid(source.data(), 21, reference.data(), stride, rows, allowed, INT32_MAX, lowest, costs,
            round % 2 ? nullptr : quarters, 0xFF);
        // The first of the lowest allowed costs in raster order.
        int32_t expectedLowest = INT32_MAX;
        int32_t expectedAt = -1;
        for (int32_t position = 0; position < rows * 8; ++position) {
            int32_t cost = fullCost(reference.data() + (position / 8) * stride + position % 8);
            if ((allowed >> position & 1) && cost < expectedLowest) {
                expectedLowest = cost;
                expectedAt = position;
            }
        }
        ASSERT_EQ(lowest, expectedLowest) << "round " << round;
        if (expectedAt >= 0)
            ASSERT_EQ(at, expectedAt) << "round " << round;
        // Without costs, rows that cannot come below a limit go unfinished: the lowest is sure
        // below the limit, at or above it otherwise; the quarters of the rows asked for stay whole.
        for (int32_t limit : { expectedLowest == INT32_MAX ? 0 : expectedLowest, expectedLowest == INT32_MAX ? 0 : expectedLowest + 1,
                 int32_t(next() * 64) }) {
            uint32_t quarterRows = next();
            int32_t limitedLowest = -1;
            int32_t limitedAt = grid(source.data(), 21, reference.data(), stride, rows, allowed, limit, limitedLowest, nullptr, quarters,
                quarterRows);
            if (expectedLowest < limit) {
                ASSERT_EQ(limitedLowest, expectedLowest) << "round " << round << " limit " << limit;
                ASSERT_EQ(limitedAt, expectedAt) << "round " << round << " limit " << limit;
            } else {
                ASSERT_GE(limitedLowest, limit) << "round " << round << " limit " << limit;
            }
            for (int32_t y = 0; y < rows; ++y) {
                for (int32_t position = y * 8; position < y * 8 + 8 && (quarterRows >> y & 1); ++position) {
                    const uint8_t* corner = reference.data() + y * stride + position % 8;
                    for (int32_t quarter = 0; quarter < 4; ++quarter) {
                        ASSERT_EQ(quarters[position * 4 + quarter], partCost(corner, 8 * (quarter >> 1), 8 * (quarter & 1), 8))
                            << "round " << round << " limit " << limit << " corner " << position;
                    }
                }
            }
        }
        for (int32_t y = 0; y < rows; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                const uint8_t* at = reference.data() + y * stride + x;
                ASSERT_EQ(costs[y * 8 + x], fullCost(at)) << "round " << round << " corner " << x << "," << y;
                for (int32_t quarter = 0; quarter < 4 && round % 2 == 0; ++quarter) {
                    ASSERT_EQ(quarters[(y * 8 + x) * 4 + quarter], partCost(at, 8 * (quarter >> 1), 8 * (quarter & 1), 8))
                        << "round " << round << " corner " << x << "," << y << " quarter " << quarter;
                }
            }
        }
        // Three planes of the reference's size, the neighbours of a corner (cx, cy) at least a
        // row and a column inside them: (-1, -1) in the plane of both at (cx - 1, cy - 1), (0, -1)
        // in the vertical one at (cx, cy - 1), (1, -1) in both at (cx, cy - 1), (-1, 0) and (1, 0)
        // in the horizontal one at (cx - 1, cy) and (cx, cy), (-1, 1), (0, 1), (1, 1) a row down
        // from the first three.
        std::vector<uint8_t> planes[3];
        for (std::vector<uint8_t>& plane : planes) {
            plane.resize(reference.size());
            for (uint8_t& sample : plane)
                sample = uint8_t(round % 3 == 0 ? (next() & 1) * 255 : next());
        }
        int32_t cx = 1 + int32_t(next() % 8);
        int32_t cy = 1 + int32_t(next() % size_t(rows));
        const uint8_t* horizontal = planes[0].data() + cy * stride + cx - 1;
        const uint8_t* vertical = planes[1].data() + (cy - 1) * stride + cx;
        const uint8_t* both = planes[2].data() + (cy - 1) * stride + cx - 1;
        const uint8_t* neighbours[8] = { both, vertical, both + 1, horizontal, horizontal + 1, both + stride, vertical + stride,
            both + stride + 1 };
        uint32_t inside = round % 4 ? 0xFF : next();
        int32_t lowestInside = INT32_MAX;
        for (int32_t n = 0; n < 8; ++n) {
            if (inside >> n & 1)
                lowestInside = std::min(lowestInside, fullCost(neighbours[n]));
        }
        for (int32_t limit : { INT32_MAX, lowestInside, lowestInside == INT32_MAX ? 0 : lowestInside + 1, int32_t(next() * 64) }) {
            halfSampleCosts(source.data(), 21, horizontal, vertical, both, stride, inside, limit, costs);
            for (int32_t n = 0; n < 8; ++n) {
                if (!(inside >> n & 1))
                    continue;
                int32_t full = fullCost(neighbours[n]);
                if (full < limit)
                    ASSERT_EQ(costs[n], full) << "round " << round << " neighbour " << n << " limit " << limit;
                else
                    ASSERT_GE(costs[n], limit) << "round " << round << " neighbour " << n << " limit " << limit;
            }
        }
    }
}

} // namespace
} // namespace glimt::video
