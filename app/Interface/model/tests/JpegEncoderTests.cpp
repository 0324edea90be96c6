// The JPEG encoder's files read back by djpeg and Pillow, its quantisers against those cjpeg
// writes at the same quality, and the shape of its entropy-coded data.

#include "app/Interface/model/JpegEncoder.h"
#include "app/Interface/model/tests/LabPicture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <unistd.h>

namespace lab {
namespace {

struct Segment {
    uint8_t marker;
    std::vector<uint8_t> body; // without the marker and the length
};

// The marker segments before the entropy-coded data, up to and including the scan header.
std::vector<Segment> headerSegments(const std::vector<uint8_t>& file, size_t* dataStart)
{
    std::vector<Segment> segments;
    size_t at = 2;
    while (at + 4 <= file.size() && file[at] == 0xFF) {
        uint8_t marker = file[at + 1];
        size_t length = size_t(file[at + 2]) << 8 | file[at + 3];
        segments.push_back({ marker, std::vector<uint8_t>(file.begin() + long(at + 4), file.begin() + long(at + 2 + length)) });
        at += 2 + length;
        if (marker == 0xDA)
            break;
    }
    *dataStart = at;
    return segments;
}

std::string temporaryPath(const std::string& suffix)
{
    return "/tmp/glimt_lab_jpeg_" + std::to_string(getpid()) + suffix;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}


// The command's standard output, or nothing when it fails.
std::optional<std::string> run(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string output;
    char buffer[4096];
    size_t read = 0;
    while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, read);
    if (pclose(pipe) != 0)
        return std::nullopt;
    return output;
}

bool haveReferences()
{
    return access("/usr/bin/djpeg", X_OK) == 0 && access("/usr/bin/cjpeg", X_OK) == 0
        && std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0;
}

// The image as a binary PPM file.
std::vector<uint8_t> ppmOf(const std::vector<uint32_t>& pixels, int32_t width, int32_t height)
{
    std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<uint8_t> ppm(header.size() + pixels.size() * 3);
    std::memcpy(ppm.data(), header.data(), header.size());
    uint8_t* samples = ppm.data() + header.size();
    for (uint32_t p : pixels) {
        *samples++ = uint8_t(p >> 16);
        *samples++ = uint8_t(p >> 8);
        *samples++ = uint8_t(p);
    }
    return ppm;
}

// For each source and file in turn, each decoder's line: its name, the decoded size and the
// ratio of signal to noise against the source. One reader reads them all.
std::vector<std::string> readBack(const std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>>& pairs)
{
    std::string arguments;
    std::vector<std::string> paths;
    for (size_t i = 0; i < pairs.size(); ++i) {
        for (auto [bytes, suffix] : { std::pair(&pairs[i].first, ".ppm"), std::pair(&pairs[i].second, ".jpg") }) {
            paths.push_back(temporaryPath(std::to_string(i) + suffix));
            writeFile(paths.back(), *bytes);
            arguments += " " + paths.back();
        }
    }
    std::optional<std::string> output
        = run("/usr/bin/python3 " + std::string(GLIMT_LAB_INTERFACE_TEST_DIR) + "/jpeg_readback.py" + arguments);
    for (const std::string& path : paths)
        std::remove(path.c_str());
    std::vector<std::string> lines;
    std::istringstream in(output.value_or(""));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(JpegEncoder, QualityScalesTheExampleTables)
{
    struct Case {
        double quality;
        int32_t scale;
        uint8_t firstLuminance;  // 16 in the example table
        uint8_t lastChrominance; // 99 in the example table
    };
    const Case cases[] = {
        { 50, 100, 16, 99 },
        { 80, 40, 6, 40 },
        { 100, 0, 1, 1 },
        { 150, 0, 1, 1 },
        { 25, 200, 32, 198 },
        { 33.3, 150, 24, 149 },
        { 1, 5000, 255, 255 },
        { 0, 5000, 255, 255 },
        { -7, 5000, 255, 255 },
        { NAN, 0, 1, 1 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JpegEncoder::scaleFactor(c.quality), c.scale) << c.quality;
        JpegEncoder encoder(c.quality);
        EXPECT_EQ(encoder.luminanceQuantisers()[0], c.firstLuminance) << c.quality;
        EXPECT_EQ(encoder.chrominanceQuantisers()[63], c.lastChrominance) << c.quality;
    }
}

// The file's quantisation segment carries what cjpeg writes for the same quality (at 50 the
// example tables themselves), luminance as table 0 and chrominance as table 1.
TEST(JpegEncoder, QuantisersEqualThoseCjpegWrites)
{
    if (!haveReferences())
        GTEST_SKIP() << "djpeg, cjpeg or Pillow missing";
    for (int quality : { 50, 80 }) {
        std::string ppm = temporaryPath(".ppm");
        std::vector<uint8_t> image = { 'P', '6', '\n', '8', ' ', '8', '\n', '2', '5', '5', '\n' };
        image.resize(image.size() + 8 * 8 * 3, 128);
        writeFile(ppm, image);
        std::optional<std::string> reference = run(
            "/usr/bin/cjpeg -baseline -quality " + std::to_string(quality) + " -sample 1x1 " + ppm);
        std::remove(ppm.c_str());
        ASSERT_TRUE(reference) << quality;

        auto tablesOf = [](const std::vector<uint8_t>& file) {
            size_t dataStart = 0;
            std::vector<uint8_t> tables;
            for (const Segment& segment : headerSegments(file, &dataStart)) {
                if (segment.marker == 0xDB)
                    tables.insert(tables.end(), segment.body.begin(), segment.body.end());
            }
            return tables;
        };
        std::vector<uint8_t> expected = tablesOf(std::vector<uint8_t>(reference->begin(), reference->end()));
        std::vector<uint32_t> grey(64, 0xFF808080u);
        std::vector<uint8_t> ours = tablesOf(JpegEncoder(quality).encode(grey.data(), 8, 8));
        ASSERT_EQ(expected.size(), 130u) << quality;
        EXPECT_EQ(ours, expected) << quality;
    }
}

TEST(JpegEncoder, SegmentsComeInOrderAndDataEndsWithTheEndMarker)
{
    std::vector<uint32_t> pixels = testing::labPicture(40, 24);
    std::vector<uint8_t> file = JpegEncoder(80).encode(pixels.data(), 40, 24);
    ASSERT_GT(file.size(), 4u);
    EXPECT_EQ(file[0], 0xFF);
    EXPECT_EQ(file[1], 0xD8);
    size_t dataStart = 0;
    std::vector<Segment> segments = headerSegments(file, &dataStart);
    const uint8_t markers[] = { 0xE0, 0xDB, 0xC0, 0xC4, 0xDA };
    const size_t lengths[] = { 14, 130, 15, 416, 10 };
    ASSERT_EQ(segments.size(), std::size(markers));
    for (size_t i = 0; i < segments.size(); ++i) {
        EXPECT_EQ(segments[i].marker, markers[i]) << i;
        EXPECT_EQ(segments[i].body.size(), lengths[i]) << i;
    }
    EXPECT_EQ(segments[2].body, std::vector<uint8_t>({ 8, 0, 24, 0, 40, 3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1 }));
    EXPECT_EQ(segments[4].body, std::vector<uint8_t>({ 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0 }));

    // Within the entropy-coded data every 0xFF is stuffed; the end marker closes the file.
    ASSERT_GE(file.size(), dataStart + 2);
    EXPECT_EQ(file[file.size() - 2], 0xFF);
    EXPECT_EQ(file[file.size() - 1], 0xD9);
    for (size_t i = dataStart; i + 2 < file.size(); ++i) {
        if (file[i] == 0xFF)
            EXPECT_EQ(file[++i], 0x00) << "at " << i;
    }
}

// The last byte of data is completed with one-bits; data that ends on a byte boundary gets a
// whole byte of them, stuffed. A black pixel at quality 100 codes 32 bits: the luminance DC of
// -1024 (a 9-bit code and 11 bits) and its end of block (4), each chrominance block's zero
// difference and end of block (2 + 2). A white pixel codes 30.
TEST(JpegEncoder, DataIsCompletedWithOneBitsBeforeTheEndMarker)
{
    struct Case {
        uint32_t pixel;
        std::vector<uint8_t> tail; // the bytes before the end marker
    };
    const Case cases[] = {
        { 0xFF000000u, { 0xFF, 0x00 } },
        { 0xFFFFFFFFu, { 0x03 } },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = JpegEncoder(100).encode(&c.pixel, 1, 1);
        ASSERT_GE(file.size(), c.tail.size() + 2);
        std::vector<uint8_t> tail(file.end() - long(c.tail.size() + 2), file.end() - 2);
        EXPECT_EQ(tail[tail.size() - 1] & c.tail.back(), c.tail.back()) << std::hex << c.pixel;
        if (c.tail.size() == 2)
            EXPECT_EQ(tail, c.tail);
    }
}

TEST(JpegEncoder, ImagesNoFrameCanHoldGiveNothing)
{
    uint32_t pixel = 0;
    EXPECT_TRUE(JpegEncoder().encode(&pixel, 0, 1).empty());
    EXPECT_TRUE(JpegEncoder().encode(&pixel, 1, -1).empty());
    EXPECT_TRUE(JpegEncoder().encode(nullptr, 1, 1).empty());
    EXPECT_TRUE(JpegEncoder().encode(&pixel, JpegEncoder::kLargestSide + 1, 1).empty());
}

// Images read back by djpeg and by Pillow with their size and close to their pixels: partial
// blocks at the right and bottom edges, a block whose last coefficient is not zero (a
// one-pixel checkerboard, which no end-of-block code may follow), and the thumbnail.
TEST(JpegEncoder, FilesAreReadBackByDjpegAndPillow)
{
    if (!haveReferences())
        GTEST_SKIP() << "djpeg, cjpeg or Pillow missing";
    struct Case {
        const char* what;
        int32_t width, height;
        double quality;
        bool checkerboard;
        double minimumPsnr;
    };
    const Case cases[] = {
        { "one pixel", 1, 1, 100, false, 45 },
        { "partial blocks", 13, 9, 90, false, 32 },
        { "checkerboard", 16, 8, 100, true, 40 },
        { "thumbnail", 1024, 768, 80, false, 36 },
        { "thumbnail at 50", 1024, 768, 50, false, 33 },
    };
    std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> pairs;
    for (const Case& c : cases) {
        std::vector<uint32_t> pixels = testing::labPicture(c.width, c.height);
        if (c.checkerboard) {
            for (int32_t y = 0; y < c.height; ++y) {
                for (int32_t x = 0; x < c.width; ++x)
                    pixels[size_t(y * c.width + x)] = (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
            }
        }
        pairs.emplace_back(ppmOf(pixels, c.width, c.height), JpegEncoder(c.quality).encode(pixels.data(), c.width, c.height));
    }
    std::vector<std::string> lines = readBack(pairs);
    ASSERT_EQ(lines.size(), 2 * std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i) {
        const Case& c = cases[i / 2];
        std::istringstream fields(lines[i]);
        std::string decoder;
        int32_t width = 0, height = 0;
        double measured = 0;
        fields >> decoder >> width >> height >> measured;
        EXPECT_EQ(width, c.width) << c.what << " " << decoder;
        EXPECT_EQ(height, c.height) << c.what << " " << decoder;
        EXPECT_GE(measured, c.minimumPsnr) << c.what << " " << decoder;
    }
}

} // namespace
} // namespace lab
