// A movie written as a new user would write it: a source naming JPEG XR files made by the
// reference encoder (JxrEncApp), one with an alpha plane, and a compressed texture (a ZRP file
// whose level is a JPEG XR image), turned into a movie by the movie writer and played headless.
// On a black stage each shows the reference decoder's (JxrDecApp) pixels, premultiplied, exactly.
#include "codecs/image/jxr/JxrPixelFormat.h"
#include "codecs/image/jxr/tests/JxrTestSupport.h"
#include "codecs/image/texture/tests/ZRPTestFiles.h"
#include "movie/display/HeadlessMoviePlayer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using movie::HeadlessMoviePlayer;

namespace {

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The reference decoder's RGB pixels of a JPEG XR file as 0xRRGGBB words; empty on failure.
std::vector<uint32_t> referencePixels(const std::string& base, int& width, int& height)
{
    int channels = 0;
    std::vector<uint8_t> rgb;
    if (!jxrtest::referenceDecode(base, "9", width, height, channels, rgb) || channels != 3)
        return {};
    std::vector<uint32_t> pixels;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        pixels.push_back(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
    return pixels;
}

// A 32-bit bitmap file (rows bottom-up) of a colour ramp whose alpha grows to the right, to 255
// in the last column.
void writeBgraBitmap(const std::string& path, int width, int height)
{
    std::ofstream out(path, std::ios::binary);
    int size = width * height * 4;
    auto word = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.put(char(v >> (8 * i))); };
    auto half = [&](uint16_t v) { out.put(char(v)); out.put(char(v >> 8)); };
    out.put('B');
    out.put('M');
    word(uint32_t(54 + size)); half(0); half(0); word(54);
    word(40); word(uint32_t(width)); word(uint32_t(height)); half(1); half(32); word(0); word(uint32_t(size));
    word(2835); word(2835); word(0); word(0);
    for (int i = 0; i < width * height; ++i) {
        int x = i % width;
        out.put(char(40 + 5 * x)); out.put(char(120 + (i / width) * 4)); out.put(char(220 - 3 * x));
        out.put(char(x + 1 == width ? 255 : x * 8));
    }
}

// The reference decoder's 32-bit pixels of a JPEG XR file with alpha, premultiplied as the
// bitmaps keep them, as 0xRRGGBB words over black; empty on failure.
std::vector<uint32_t> referencePremultiplied(const std::string& base, int width, int height)
{
    std::string decode = "JxrDecApp -i " + base + ".jxr -o " + base + "_out.bmp -c 22 >/dev/null 2>&1";
    if (std::system(decode.c_str()) != 0)
        return {};
    std::vector<uint8_t> bmp = jxrtest::readFile(base + "_out.bmp");
    if (bmp.size() < 54 + size_t(width) * height * 4)
        return {};
    uint32_t offset = bmp[10] | bmp[11] << 8 | bmp[12] << 16 | uint32_t(bmp[13]) << 24;
    auto premultiply = [](int a, int v) { return uint32_t((a * v + ((a * v) >> 8) + 1) >> 8); };
    std::vector<uint32_t> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &bmp[offset + (size_t(height - 1 - y) * width + x) * 4];
            pixels.push_back(premultiply(p[3], p[2]) << 16 | premultiply(p[3], p[1]) << 8 | premultiply(p[3], p[0]));
        }
    }
    return pixels;
}

} // namespace

TEST(JpegXrMovie, JpegXrAndTextureCharactersShowTheReferencePixelsPremultiplied)
{
    if (!jxrtest::haveTools())
        GTEST_SKIP() << "JxrEncApp and JxrDecApp (package libjxr-tools) are not installed";
    std::string folder = jxrtest::tempFolder();
    // The JPEG XR character: every band, one level of overlap filtering, a size that is no
    // multiple of the macroblock.
    const int width = 45, height = 38;
    jxrtest::writePnm(folder + "/picture.pnm", width, height, 3, jxrtest::drawPicture(width, height, 3, 23));
    std::string encode = "JxrEncApp -i " + folder + "/picture.pnm -o " + folder + "/character.jxr -c 9 -q 6 -l 1 -d 3 >/dev/null 2>&1";
    ASSERT_EQ(std::system(encode.c_str()), 0);
    int characterWidth = 0, characterHeight = 0;
    std::vector<uint32_t> character = referencePixels(folder + "/character", characterWidth, characterHeight);
    ASSERT_EQ(characterWidth, width);
    ASSERT_EQ(characterHeight, height);
    // The texture: a 32 x 16 level held as a JPEG XR image with every band and overlap filtering.
    std::vector<uint8_t> section = glimt::texture::testing::patternJxr(32, 16, glimt::jxr::JxrPixelFormat24bppBGR,
        glimt::jxr::JxrBD8, 1, {});
    ASSERT_FALSE(section.empty());
    writeBytes(folder + "/level.jxr", section);
    writeBytes(folder + "/texture.zrp", glimt::texture::testing::zrpFile(0, 5, 4, { section }));
    int textureWidth = 0, textureHeight = 0;
    std::vector<uint32_t> texture = referencePixels(folder + "/level", textureWidth, textureHeight);
    ASSERT_EQ(textureWidth, 32);
    ASSERT_EQ(textureHeight, 16);
    // A JPEG XR character with an interleaved alpha plane, every band and overlap filtering.
    writeBgraBitmap(folder + "/translucent.bmp", 32, 16);
    std::string encodeAlpha = "JxrEncApp -i " + folder + "/translucent.bmp -o " + folder + "/translucent.jxr -c 22 -a 3 -q 4 -l 1 >/dev/null 2>&1";
    ASSERT_EQ(std::system(encodeAlpha.c_str()), 0);
    std::vector<uint32_t> translucent = referencePremultiplied(folder + "/translucent", 32, 16);
    ASSERT_EQ(translucent.size(), size_t(32 * 16));

    // The characters at their own size on whole pixels: the JPEG XR one at (2, 3), the texture
    // at (60, 5) (its sheet keeps half its height below the level for the smaller levels), the
    // one with alpha at (60, 40).
    std::ofstream(folder + "/characters.mvs") << "movie version=10 width=100 height=64 rate=24\n"
                                                 "background #000000\n"
                                                 "bitmap 1 jpegxr file=character.jxr\n"
                                                 "bitmap 2 texture file=texture.zrp\n"
                                                 "bitmap 3 jpegxr file=translucent.jxr\n"
                                                 "place 1 depth=1 translate=40,60\n"
                                                 "place 2 depth=2 translate=1200,100\n"
                                                 "place 3 depth=3 translate=1200,800\n"
                                                 "frame\n";
    std::string write = std::string("PYTHONPATH=") + GLIMT_MOVIE_TOOL_DIR + " PYTHONDONTWRITEBYTECODE=1 " + GLIMT_MOVIE_PYTHON
        + " -m moviewriter make " + folder + "/characters.mvs -o " + folder + "/characters.zkt";
    ASSERT_EQ(std::system(write.c_str()), 0) << write;

    HeadlessMoviePlayer player({});
    std::string error;
    ASSERT_TRUE(player.loadFile(folder + "/characters.zkt", &error)) << error;
    player.playFrame();
    std::vector<uint8_t> rgba = player.display().rgba();
    ASSERT_EQ(rgba.size(), size_t(100 * 64 * 4));
    auto stageAt = [&](int x, int y) {
        const uint8_t* p = &rgba[(size_t(y) * 100 + size_t(x)) * 4];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    struct Placed {
        const char* name;
        const std::vector<uint32_t>& pixels;
        int x, y, width, height;
    };
    const Placed placed[] = {
        { "JPEG XR", character, 2, 3, width, height },
        { "texture", texture, 60, 5, 32, 16 },
        { "JPEG XR with alpha", translucent, 60, 40, 32, 16 },
    };
    for (const Placed& p : placed) {
        int mismatches = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                mismatches += stageAt(p.x + x, p.y + y) != p.pixels[size_t(y) * p.width + x];
        EXPECT_EQ(mismatches, 0) << p.name;
        // The stage around it stays black.
        EXPECT_EQ(stageAt(p.x - 1, p.y), 0u) << p.name;
        EXPECT_EQ(stageAt(p.x + p.width, p.y + p.height - 1), 0u) << p.name;
    }
}
