// JPEG XR files loaded as 32-bit premultiplied bitmaps, compared with the reference decoder.
#include "codecs/image/jxr/JxrImageDecoder.h"
#include "codecs/image/jxr/tests/JxrTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace glimt::jxr;
using namespace jxrtest;

namespace {

// Accepts bitmaps up to 8191 pixels on each side, so the small pictures drawn in this file pass
// the player's size check and a failure of getInfo comes from the file itself. The refusal path is
// tested with Tiny instead.
class AnySize : public ImageLoadPlayer {
public:
    bool isValidBitmapSize(int width, int height) const override { return width <= 8191 && height <= 8191; }
    int contentVersion() const override { return 50; }
};

// Runs JxrEncApp through the shell and reads back the file it wrote. A non-zero exit status gives
// an empty vector, which callers turn into a test failure with ASSERT_FALSE(file.empty()). The
// .jxr stays in the temporary folder under the given name, because the callers hand the same base
// path to the reference decoder afterwards.
std::vector<uint8_t> encodeWithReference(const std::string& name, const std::string& input, const std::string& options)
{
    std::string base = tempFolder() + "/" + name;
    std::string command = "JxrEncApp -i " + input + " -o " + base + ".jxr " + options + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return {};
    return readFile(base + ".jxr");
}

} // namespace

TEST(JxrImageDecoder, GreyAndPaddedImagesLoadOpaque)
{
    if (!haveTools())
        GTEST_SKIP() << "JxrEncApp and JxrDecApp (package libjxr-tools) are not installed";
    std::string input = tempFolder() + "/grey17.pnm";
    writePnm(input, 17, 17, 1, drawPicture(17, 17, 1, 4));
    std::vector<uint8_t> file = encodeWithReference("grey17", input, "-c 2 -s 3 -l 0 -q 1");
    ASSERT_FALSE(file.empty());
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> expected;
    ASSERT_TRUE(referenceDecode(tempFolder() + "/grey17", "2", width, height, channels, expected));

    MemoryBitmap bitmap;
    AnySize player;
    JxrImageDecoder header(file.data(), file.size(), bitmap, player);
    // Starts as true so that the check below proves getInfo wrote the value: a call that left it
    // alone would fail the test.
    bool provisional = true;
    ASSERT_TRUE(header.getInfo(provisional));
    EXPECT_FALSE(provisional);
    EXPECT_FALSE(header.hasAlpha());
    JxrImageDecoder decoder(file.data(), file.size(), bitmap, player);
    ASSERT_TRUE(decoder.getInfo(provisional));
    ASSERT_TRUE(decoder.decode());
    // Seventeen pixels need two macroblocks of 16 across, so the storage is 32 wide while the
    // visible width stays 17.
    EXPECT_EQ(bitmap.m_storageWidth, 32); // written through padded storage
    EXPECT_EQ(bitmap.m_width, 17);
    EXPECT_FALSE(bitmap.m_locked);
    for (int y = 0; y < 17; ++y) {
        for (int x = 0; x < 17; ++x) {
            // A grey sample goes into all three colour channels under an alpha of 255: 0x40 must
            // arrive as 0xFF404040.
            uint32_t grey = expected[size_t(y) * 17 + x];
            ASSERT_EQ(bitmap.at(x, y), 0xFF000000u | grey << 16 | grey << 8 | grey) << x << "," << y;
        }
    }

    // A size the player refuses fails the header pass.
    class Tiny : public ImageLoadPlayer {
        // The picture is 17 wide, so this test of the width answers false and getInfo must fail
        // although the same bytes passed with AnySize.
        bool isValidBitmapSize(int width, int) const override { return width < 10; }
        int contentVersion() const override { return 50; }
    } tiny;
    JxrImageDecoder refused(file.data(), file.size(), bitmap, tiny);
    EXPECT_FALSE(refused.getInfo(provisional));
}

TEST(JxrImageDecoder, SixteenBitSamplesKeepTheirHighByte)
{
    if (!haveTools())
        GTEST_SKIP() << "JxrEncApp and JxrDecApp (package libjxr-tools) are not installed";
    std::string input = tempFolder() + "/grey16.pnm";
    {
        std::ofstream out(input, std::ios::binary);
        out << "P5\n32 16\n65535\n";
        for (int i = 0; i < 32 * 16; ++i) {
            // The largest value is 31 * 2000 + 15 * 37 = 62555, which fits in 16 bits, so the
            // samples never wrap. The row term changes the low byte too, so the high byte has to
            // be picked out of a full 16-bit sample.
            int value = (i % 32) * 2000 + (i / 32) * 37;
            out.put(char(value >> 8));
            out.put(char(value & 255));
        }
    }
    std::vector<uint8_t> file = encodeWithReference("grey16", input, "-c 3 -s 3 -l 0 -q 1");
    ASSERT_FALSE(file.empty());
    std::string base = tempFolder() + "/grey16";
    ASSERT_EQ(std::system(("JxrDecApp -i " + base + ".jxr -o " + base + "_out.pnm -c 3 >/dev/null 2>&1").c_str()), 0);
    std::vector<uint8_t> reference = readFile(base + "_out.pnm");
    ASSERT_GE(reference.size(), size_t(32 * 16 * 2));
    // The samples are the last 1024 bytes of the file, so they are found from the end and the text
    // header in front needs no parsing.
    const uint8_t* samples = reference.data() + reference.size() - 32 * 16 * 2;

    MemoryBitmap bitmap;
    AnySize player;
    JxrImageDecoder decoder(file.data(), file.size(), bitmap, player);
    bool provisional = false;
    ASSERT_TRUE(decoder.getInfo(provisional));
    ASSERT_TRUE(decoder.decode());
    for (int i = 0; i < 32 * 16; ++i) {
        uint32_t high = samples[i * 2 + 1]; // the reference decoder writes 16-bit PNM samples low byte first
        ASSERT_EQ(bitmap.at(i % 32, i / 32) & 0xFF, high) << i;
    }
}

TEST(JxrImageDecoder, AlphaPlanesPremultiplyAlike)
{
    if (!haveTools())
        GTEST_SKIP() << "JxrEncApp and JxrDecApp (package libjxr-tools) are not installed";
    // The alpha plane apart from the image (DC only), and interleaved with it (every band, overlap
    // filtering), also in a picture of one macroblock row; the colours are premultiplied alike,
    // and an opaque pixel keeps its colour.
    struct Case {
        const char* name;
        const char* options;
        // Also the value expected of `provisional` after the header pass.
        bool separate;
        int height;
    };
    const Case cases[] = {
        { "alpha32_separate", "-a 2 -s 3 -l 0 -q 1", true, 32 },
        { "alpha32_interleaved", "-a 3 -l 1 -q 4", false, 32 },
        { "alpha16_interleaved", "-a 3 -l 1 -q 4", false, 16 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int height = c.height;
        // A 32-wide BGRA bitmap file: a colour ramp, alpha growing to the right, to 255 in the
        // last column.
        std::string input = tempFolder() + "/" + c.name + ".bmp";
        {
            // The braces close the stream before the encoder runs; otherwise bytes still buffered
            // could be absent from the file it reads.
            std::ofstream out(input, std::ios::binary);
            const int size = 32 * height * 4;
            auto word = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.put(char(v >> (8 * i))); };
            auto half = [&](uint16_t v) { out.put(char(v)); out.put(char(v >> 8)); };
            out.put('B');
            out.put('M');
            // The pixels start at byte 54, after the 14-byte file header and the 40-byte info
            // header. The positive height in the next line means that rows are stored bottom-up.
            word(54 + size); half(0); half(0); word(54);
            word(40); word(32); word(uint32_t(height)); half(1); half(32); word(0); word(size); word(2835); word(2835); word(0); word(0);
            for (int i = 0; i < 32 * height; ++i) {
                out.put(char(50 + i % 32)); out.put(char(100 + i / 32)); out.put(char(200 - i % 32));
                // Column 30 gets 30 * 8 = 240; column 31 would get 248 and is set to 255 instead,
                // so that one column is fully opaque. Column 0 has alpha 0, which covers the other
                // end.
                out.put(char(i % 32 == 31 ? 255 : (i % 32) * 8));
            }
        }
        std::vector<uint8_t> file = encodeWithReference(c.name, input, std::string("-c 22 ") + c.options);
        ASSERT_FALSE(file.empty());
        std::string base = tempFolder() + "/" + c.name;
        ASSERT_EQ(std::system(("JxrDecApp -i " + base + ".jxr -o " + base + "_out.bmp -c 22 >/dev/null 2>&1").c_str()), 0);
        std::vector<uint8_t> bmp = readFile(base + "_out.bmp");
        ASSERT_GE(bmp.size(), size_t(54 + 32 * height * 4));

        MemoryBitmap bitmap;
        AnySize player;
        JxrImageDecoder header(file.data(), file.size(), bitmap, player);
        bool provisional = false;
        ASSERT_TRUE(header.getInfo(provisional));
        // A separate plane is known from the file's directory alone, before the codestream.
        EXPECT_EQ(provisional, c.separate);
        EXPECT_TRUE(header.hasAlpha());
        JxrImageDecoder decoder(file.data(), file.size(), bitmap, player);
        ASSERT_TRUE(decoder.getInfo(provisional));
        ASSERT_TRUE(decoder.decode());
        EXPECT_TRUE(bitmap.m_hasAlpha);
        // Multiplies by a / 255 without dividing. With a = 255 and v = 200 the product is 51000,
        // 51000 + 199 + 1 = 51200, and the shift gives 200 again, so an opaque pixel is unchanged;
        // with a = 0 the result is 0.
        auto premultiply = [](int a, int v) { return (a * v + ((a * v) >> 8) + 1) >> 8; };
        for (int y = 0; y < height; ++y) {
            // The reference file is bottom-up while the bitmap counts rows from the top, so row 0
            // of the bitmap is compared with the last row stored.
            const uint8_t* row = &bmp[54 + size_t(height - 1 - y) * 32 * 4];
            for (int x = 0; x < 32; ++x) {
                int b = row[x * 4], g = row[x * 4 + 1], r = row[x * 4 + 2], a = row[x * 4 + 3];
                uint32_t expected = uint32_t(a) << 24 | uint32_t(premultiply(a, r)) << 16 | uint32_t(premultiply(a, g)) << 8
                    | uint32_t(premultiply(a, b));
                ASSERT_EQ(bitmap.at(x, y), expected) << x << "," << y;
            }
        }
    }
}

TEST(JxrImageDecoder, SrgbEncoding)
{
    EXPECT_EQ(JxrImageDecoder::srgbEncode8(0), 0);
    EXPECT_EQ(JxrImageDecoder::srgbEncode8(255), 255);
    // Half of the linear range lies well above the middle once encoded: 128 / 255 is about 0.502,
    // the sRGB curve takes it to about 0.737, and 0.737 * 255 rounds to 188.
    EXPECT_EQ(JxrImageDecoder::srgbEncode8(128), 188);
}
