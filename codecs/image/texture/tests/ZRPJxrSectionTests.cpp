// ZRP pixel formats whose levels are JPEG XR images, made here with the JPEG XR encoder.
#include "codecs/image/jxr/JxrContainer.h"
#include "codecs/image/jxr/JxrImage.h"
#include "codecs/image/texture/ZRPReader.h"

#include <gtest/gtest.h>

#include <vector>

using namespace glimt;

namespace {

struct Flat {
    int channels;
    int32_t values[4];
    int32_t lowerValues[4] = {}; // for macroblock rows after the first, when lower is set
    bool lower = false;
};

void flatInput(jxr::JxrImage* image, int32_t, int32_t mby, int32_t* samples)
{
    auto* flat = static_cast<Flat*>(image->userData());
    const int32_t* values = flat->lower && mby > 0 ? flat->lowerValues : flat->values;
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < flat->channels; ++c)
            samples[i * flat->channels + c] = values[c];
}

// A JPEG XR file of a flat colour (flat macroblocks survive DC-only coding exactly).
std::vector<uint8_t> flatJxr(uint32_t width, uint32_t height, int pixelFormat, Flat& flat, int bitDepth = jxr::JxrBD8)
{
    uint8_t margins[5] = {};
    jxr::JxrImage* image = jxr::JxrImage::createForEncoding(width, height, margins);
    image->setInternalColorFormat(3, 3);
    image->setOutputColorFormat(jxr::JxrRGB);
    image->setOutputBitDepth(bitDepth);
    image->setBandsPresent(3);
    image->setUniformQP(1);
    image->setAlphaPlane(flat.channels == 4 ? 1 : 0);
    image->setInputCallback(flatInput);
    image->setUserData(&flat);
    jxr::JxrContainer* container = jxr::JxrContainer::create();
    container->startFile();
    container->beginImage();
    container->setPixelFormat(pixelFormat);
    container->setImageSize(width, height);
    container->writeDirectory();
    std::vector<uint8_t> file;
    if (image->encode(container) == 0 && container->finish() == 0)
        file.assign(container->stream().data(), container->stream().data() + container->stream().size());
    jxr::JxrImage::destroy(image);
    jxr::JxrContainer::destroy(container);
    return file;
}

std::vector<uint8_t> zrpWithSection(uint8_t format, const std::vector<uint8_t>& section, uint8_t log2Width = 3,
    uint8_t log2Height = 3)
{
    std::vector<uint8_t> body = { format, log2Width, log2Height, 1 };
    body.push_back(uint8_t(section.size() >> 16));
    body.push_back(uint8_t(section.size() >> 8));
    body.push_back(uint8_t(section.size()));
    body.insert(body.end(), section.begin(), section.end());
    std::vector<uint8_t> file = { 'Z', 'R', 'P', uint8_t(body.size() >> 16), uint8_t(body.size() >> 8), uint8_t(body.size()) };
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

} // namespace

TEST(ZRPReader, JxrLevelsDecodeIntoPixels)
{
    struct Case { uint8_t format; int pixelFormat; Flat flat; uint32_t pixel; };
    const Case cases[] = {
        { 0, jxr::JxrPixelFormat24bppBGR, { 3, { 200, 100, 50 } }, 0xFFC86432u },
        { 1, jxr::JxrPixelFormat32bppBGRA, { 4, { 200, 100, 50, 128 } }, 0x80C86432u },
    };
    for (const Case& c : cases) {
        Flat flat = c.flat;
        std::vector<uint8_t> section = flatJxr(8, 8, c.pixelFormat, flat);
        ASSERT_FALSE(section.empty());
        std::vector<uint8_t> file = zrpWithSection(c.format, section);
        texture::ZRPReader reader(50, file.data(), file.size(), true, 0);
        ASSERT_TRUE(reader.parse(texture::ZRPTargetPixelsFirstFamily)) << int(c.format);
        const auto* pixels = reinterpret_cast<const uint32_t*>(reader.levelData(0, 0));
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(pixels[i], c.pixel) << int(c.format) << " pixel " << i;

        // A section whose image is larger than the level fails.
        std::vector<uint8_t> wide = flatJxr(9, 8, c.pixelFormat, flat);
        std::vector<uint8_t> wideFile = zrpWithSection(c.format, wide);
        texture::ZRPReader refused(50, wideFile.data(), wideFile.size(), true, 0);
        EXPECT_FALSE(refused.parse(texture::ZRPTargetPixelsFirstFamily));
    }
}

// Format 6 keeps 4:4:4:4 pixels with their rows bottom-up: the first decoded row lands last.
TEST(ZRPReader, Format6RowsAreBottomUp)
{
    Flat flat { 4, { 0xF0, 0x80, 0x10, 0xFF }, { 0x20, 0x40, 0x60, 0x80 }, true };
    std::vector<uint8_t> section = flatJxr(16, 32, jxr::JxrPixelFormat32bppBGRA, flat);
    ASSERT_FALSE(section.empty());
    std::vector<uint8_t> file = zrpWithSection(6, section, 4, 5);
    texture::ZRPReader reader(50, file.data(), file.size(), true, 0);
    ASSERT_TRUE(reader.parse(texture::ZRPTargetPixelsFirstFamily));
    EXPECT_EQ(reader.descriptor().flagsAndPixelType, 0x10010u);
    const uint8_t* level = reader.levelData(0, 0);
    auto at = [&](int x, int y) { return uint16_t(level[(y * 16 + x) * 2] | (level[(y * 16 + x) * 2 + 1] << 8)); };
    // c2 << 12 | c1 << 8 | c0 << 4 | alpha, four bits each: upper rows (decoded first) at the end.
    EXPECT_EQ(at(3, 31), 0x18FFu);
    EXPECT_EQ(at(3, 0), 0x6428u);
}

// The DXT endpoint image of a coded level: one 5:6:5 pixel a block, first colours in the upper
// half and second colours in the lower half, merged into word 0 of each block.
TEST(ZRPReader, DxtEndpointImageFillsColourWords)
{
    // A 64 x 64 texture has 16 x 16 DXT blocks: the endpoint image is 16 x 32.
    Flat flat { 3, { 31, 40, 3 }, { 2, 63, 17 }, true };
    std::vector<uint8_t> image = flatJxr(16, 32, jxr::JxrPixelFormat16bppRGB565, flat, jxr::JxrBD565);
    ASSERT_FALSE(image.empty());
    std::vector<uint8_t> sections;
    auto section = [&](const std::vector<uint8_t>& bytes) {
        sections.push_back(uint8_t(bytes.size() >> 16));
        sections.push_back(uint8_t(bytes.size() >> 8));
        sections.push_back(uint8_t(bytes.size()));
        sections.insert(sections.end(), bytes.begin(), bytes.end());
    };
    section({});    // no index plane
    section(image); // endpoint colours
    std::vector<uint8_t> body = { 2, 6, 6, 1 };
    body.insert(body.end(), sections.begin(), sections.end());
    body.insert(body.end(), 6, 0); // empty PVRTC and ETC1 sections follow in a real file; here the data ends
    std::vector<uint8_t> file = { 'Z', 'R', 'P', uint8_t(body.size() >> 16), uint8_t(body.size() >> 8), uint8_t(body.size()) };
    file.insert(file.end(), body.begin(), body.end());
    texture::ZRPReader reader(50, file.data(), file.size(), true, 0);
    ASSERT_TRUE(reader.parse(texture::ZRPTargetDXT));
    const uint8_t* blocks = reader.levelData(0, 0);
    uint32_t expected = uint32_t(3 << 11 | 40 << 5 | 31) | uint32_t(17 << 11 | 63 << 5 | 2) << 16;
    for (int block = 0; block < 256; ++block) {
        const uint8_t* b = blocks + block * 8;
        ASSERT_EQ(uint32_t(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24), expected) << block;
    }
}
