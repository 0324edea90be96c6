/*
 * Helpers the decoder tests share for loading files from the GLIMT_IMAGE_FIXTURES directory and
 * comparing decoded pixels with stored ones. A file that cannot be read comes back empty rather
 * than as an error, so a size check has to come before any pixel comparison.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace glimt::codecs::testing {

inline std::string fixturePath(const std::string& name) { return std::string(GLIMT_IMAGE_FIXTURES) + "/" + name; }

inline std::vector<uint8_t> readFixture(const std::string& name)
{
    std::ifstream in(fixturePath(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A NAME.bgra or NAME.idx file: the size, then the bytes.
struct ExpectedImage {
    uint32_t width { 0 };
    uint32_t height { 0 };
    std::vector<uint8_t> bytes;
};

inline ExpectedImage readExpected(const std::string& name)
{
    std::vector<uint8_t> data = readFixture(name);
    ExpectedImage image;
    if (data.size() < 8)
        return image;
    // Both numbers are copied in the host's byte order. With fewer than 8 bytes the image stays 0
    // x 0.
    std::memcpy(&image.width, data.data(), 4);
    std::memcpy(&image.height, data.data() + 4, 4);
    image.bytes.assign(data.begin() + 8, data.end());
    return image;
}

// Names listed in fixtures.txt that start with the prefix set.
inline std::vector<std::string> fixtureNames()
{
    std::ifstream in(fixturePath("fixtures.txt"));
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty())
            names.push_back(line);
    }
    return names;
}

// Index of the first differing pixel, or -1.
inline int64_t firstDifference(const uint8_t* ours, int32_t rowBytes, const ExpectedImage& expected, int bytesPerPixel)
{
    // Our rows lie rowBytes apart, the expected ones are packed. With width 10 and 4 bytes per
    // pixel, a difference at byte 13 of row 2 gives 2 * 10 + 13 / 4 = 23.
    size_t rowLength = static_cast<size_t>(expected.width) * bytesPerPixel;
    for (uint32_t y = 0; y < expected.height; ++y) {
        const uint8_t* a = ours + static_cast<size_t>(y) * rowBytes;
        const uint8_t* b = expected.bytes.data() + y * rowLength;
        for (size_t i = 0; i < rowLength; ++i) {
            if (a[i] != b[i])
                return static_cast<int64_t>(y) * expected.width + static_cast<int64_t>(i / bytesPerPixel);
        }
    }
    return -1;
}

} // namespace glimt::codecs::testing
