// A movie's program, as a new user would write it, encodes bitmaps with JPEGXREncoderOptions and
// traces each file; the reference decoder (JxrDecApp) reads the files: exactly the bitmap's
// getPixels at quantization 0, close to them otherwise.

#include "codecs/image/jxr/tests/JxrTestSupport.h"
#include "movie/ScriptPlayer.h"
#include "player/tests/ScriptPlayerTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace player::testing {
namespace {

std::vector<uint8_t> fromHex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

struct Traced {
    std::vector<uint8_t> pixels; // getPixels: alpha, red, green, blue per pixel
    std::vector<uint8_t> file;
};

using JpegXrEncodeMovie = ScriptPlayerTest;

TEST_F(JpegXrEncodeMovie, TheReferenceDecoderReadsWhatTheMoviesProgramEncodes)
{
    if (!jxrtest::haveTools())
        GTEST_SKIP() << "JxrEncApp and JxrDecApp (package libjxr-tools) are not installed";
    registerBlock(core, GLIMT_PLAYER_JPEGXR_ENCODE_BLOCK);
    movie::PlayerContext context {};
    context.player = player;
    context.bytecode = core;
    movie::ScriptPlayer movie(&context);
    movie.setRoot(true);
    loadMovie(movie, readMovie("player_jpegxr_encode"));

    // Each line: the case's name, the bitmap's pixels and the file, in hexadecimal.
    std::map<std::string, Traced> traced;
    for (const std::string& line : platform.traceLines) {
        std::istringstream words(line);
        std::string name, pixels, file;
        words >> name >> pixels >> file;
        traced[name] = { fromHex(pixels), fromHex(file) };
    }
    struct Case {
        const char* name;
        bool transparent;
        double minimumPsnr; // 0: exact
    };
    // The trimmed flexbits of the transparent bitmap are ignored: alpha keeps every bit.
    const Case cases[] = {
        { "q0", false, 0 },
        { "q0_trim8", false, 40 },
        { "q40", false, 31 },
        { "q40_trim8_422", false, 30 },
        { "q40_420", false, 28 },
        { "q0_transparent_trim8", true, 0 },
    };
    const int width = 45, height = 29;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(traced.count(c.name), 1u);
        const Traced& t = traced[c.name];
        ASSERT_EQ(t.pixels.size(), size_t(width) * height * 4);
        ASSERT_GT(t.file.size(), 32u);
        std::string base = jxrtest::tempFolder() + "/movie_" + c.name;
        std::ofstream(base + ".jxr", std::ios::binary).write(reinterpret_cast<const char*>(t.file.data()), std::streamsize(t.file.size()));
        // getPixels in the decoder's channel order: red, green, blue (and alpha).
        int channels = c.transparent ? 4 : 3;
        std::vector<uint8_t> expected;
        for (size_t i = 0; i < t.pixels.size(); i += 4) {
            // Opaque pixels: getPixels gives the stored channels, which the encoder codes.
            ASSERT_EQ(t.pixels[i], 0xFF);
            expected.insert(expected.end(), { t.pixels[i + 1], t.pixels[i + 2], t.pixels[i + 3] });
            if (c.transparent)
                expected.push_back(t.pixels[i]);
        }
        std::vector<uint8_t> decoded;
        if (c.transparent) {
            ASSERT_TRUE(jxrtest::referenceDecodeRgba(base, width, height, decoded));
        } else {
            int w = 0, h = 0, samples = 0;
            ASSERT_TRUE(jxrtest::referenceDecode(base, "9", w, h, samples, decoded));
            ASSERT_EQ(w, width);
            ASSERT_EQ(h, height);
            ASSERT_EQ(samples, channels);
        }
        ASSERT_EQ(decoded.size(), expected.size());
        if (c.minimumPsnr == 0)
            EXPECT_EQ(decoded, expected);
        else
            EXPECT_GE(jxrtest::psnr(expected, decoded), c.minimumPsnr);
    }
}

} // namespace
} // namespace player::testing
