// A movie written as a new user would write it: a source naming a JPEG XR file made by the
// reference encoder (JxrEncApp) and a compressed texture (a ZRP file whose level is a JPEG XR
// image), turned into a movie by the movie writer and played headless. The stage shows the
// reference decoder's (JxrDecApp) pixels of both, exactly.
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

} // namespace

TEST(JpegXrMovie, JpegXrAndTextureCharactersShowTheReferencePixels)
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

    // Both characters at their own size on whole pixels: the JPEG XR one at (2, 3), the
    // texture at (60, 5).
    std::ofstream(folder + "/characters.mvs") << "movie version=10 width=100 height=50 rate=24\n"
                                                 "background #ffffff\n"
                                                 "bitmap 1 jpegxr file=character.jxr\n"
                                                 "bitmap 2 texture file=texture.zrp\n"
                                                 "place 1 depth=1 translate=40,60\n"
                                                 "place 2 depth=2 translate=1200,100\n"
                                                 "frame\n";
    std::string write = std::string("PYTHONPATH=") + GLIMT_MOVIE_TOOL_DIR + " PYTHONDONTWRITEBYTECODE=1 " + GLIMT_MOVIE_PYTHON
        + " -m moviewriter make " + folder + "/characters.mvs -o " + folder + "/characters.zkt";
    ASSERT_EQ(std::system(write.c_str()), 0) << write;

    HeadlessMoviePlayer player({});
    std::string error;
    ASSERT_TRUE(player.loadFile(folder + "/characters.zkt", &error)) << error;
    player.playFrame();
    std::vector<uint8_t> rgba = player.display().rgba();
    ASSERT_EQ(rgba.size(), size_t(100 * 50 * 4));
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
    };
    for (const Placed& p : placed) {
        int mismatches = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                mismatches += stageAt(p.x + x, p.y + y) != p.pixels[size_t(y) * p.width + x];
        EXPECT_EQ(mismatches, 0) << p.name;
        // The stage around it stays white.
        EXPECT_EQ(stageAt(p.x - 1, p.y), 0xFFFFFFu) << p.name;
        EXPECT_EQ(stageAt(p.x + p.width, p.y + p.height - 1), 0xFFFFFFu) << p.name;
    }
}
