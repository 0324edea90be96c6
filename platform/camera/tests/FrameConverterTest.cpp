// The conversion of camera frames to BGRA against ffmpeg's: a test picture ffmpeg wrote as YUYV,
// UYVY and MJPEG, each turned to BGRA here (the packed 4:2:2 frames by the camera layer's own
// conversion, MJPEG by libv4lconvert) and by ffmpeg, compared by the signal to noise of their
// colours (45.0 dB measured for YUYV: rounding apart; 24.5 dB for MJPEG: libv4lconvert's
// YUV coefficients leave saturated colours up to about 15 levels from ffmpeg's, and its JPEG
// decoder upsamples chroma its own way at colour edges); frames cut short or broken are refused
// and leave the output alone; the packed frames' pixels converted the same wherever they stand in
// a row (groups of eight at a time, the rest one pair at a time).

#include "platform/camera/VideoCaptureDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace frame_converter_test {

using platform::camera::FrameConverter;
using platform::camera::VideoCaptureFormat;

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;

std::vector<uint8_t> readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs ffmpeg with the arguments; false when it fails or is missing.
bool ffmpeg(const std::string& arguments)
{
    return std::system(("ffmpeg -v error -y " + arguments).c_str()) == 0;
}

// Signal to noise of the blue, green and red of two BGRA pictures, in dB.
double colourSnr(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& theirs)
{
    double signal = 0, noise = 0;
    for (size_t i = 0; i + 3 < theirs.size() && i + 3 < ours.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c) {
            double difference = double(ours[i + c]) - double(theirs[i + c]);
            signal += double(theirs[i + c]) * theirs[i + c];
            noise += difference * difference;
        }
    }
    return noise == 0 ? 99 : 10 * std::log10(signal / noise);
}

class FrameConversion : public ::testing::Test {
protected:
    void SetUp() override
    {
        base = ::testing::TempDir() + "camera_frames_" + std::to_string(::getpid());
        std::string picture = "-f lavfi -i testsrc2=size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) + ":rate=1 -frames:v 1 ";
        if (!ffmpeg(picture + "-pix_fmt yuyv422 -f rawvideo " + base + ".yuyv")
            || !ffmpeg("-f rawvideo -pix_fmt yuyv422 -s " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + " -i " + base
                + ".yuyv -pix_fmt bgra -f rawvideo " + base + ".yuyv.bgra")
            || !ffmpeg(picture + "-pix_fmt uyvy422 -f rawvideo " + base + ".uyvy")
            || !ffmpeg("-f rawvideo -pix_fmt uyvy422 -s " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + " -i " + base
                + ".uyvy -pix_fmt bgra -f rawvideo " + base + ".uyvy.bgra")
            || !ffmpeg(picture + "-c:v mjpeg -q:v 3 -f mjpeg " + base + ".mjpeg")
            || !ffmpeg("-f mjpeg -i " + base + ".mjpeg -pix_fmt bgra -f rawvideo " + base + ".mjpeg.bgra"))
            GTEST_SKIP() << "ffmpeg is missing";
    }
    void TearDown() override
    {
        for (const char* suffix : { ".yuyv", ".yuyv.bgra", ".uyvy", ".uyvy.bgra", ".mjpeg", ".mjpeg.bgra" })
            std::remove((base + suffix).c_str());
    }
    std::string base;
};

TEST_F(FrameConversion, YuyvAndMjpegFramesMatchFfmpegs)
{
    struct Case {
        const char* name;
        uint32_t pixelFormat;
        double floor;
    };
    const Case cases[] = {
        { "yuyv", platform::camera::kPixelFormatYUYV, 42 },
        { "uyvy", platform::camera::fourCC('U', 'Y', 'V', 'Y'), 42 },
        { "mjpeg", platform::camera::kPixelFormatMJPEG, 23 },
    };
    FrameConverter converter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> frame = readWhole(base + "." + c.name);
        std::vector<uint8_t> theirs = readWhole(base + "." + c.name + ".bgra");
        ASSERT_EQ(theirs.size(), size_t(kWidth) * kHeight * 4);
        std::vector<uint8_t> ours(theirs.size(), 0);
        ASSERT_TRUE(converter.convert({ c.pixelFormat, kWidth, kHeight, 30 }, frame.data(), frame.size(), ours.data()));
        double quality = colourSnr(ours, theirs);
        EXPECT_GE(quality, c.floor);
        for (size_t i = 3; i < ours.size(); i += 4)
            ASSERT_EQ(ours[i], 0xFF) << i;
    }
}

// A row of 18 pixels is converted eight at a time up to its 16th pixel and one pair at a time
// after it: the same pairs rotated through every place of the row convert to the same pixels,
// for every byte value in each place of a pair, in both byte orders.
TEST(PackedFrameConversion, EveryPairConvertsTheSameInEveryPlaceOfARow)
{
    constexpr int32_t kRowPixels = 18;
    constexpr size_t kPairs = kRowPixels / 2;
    FrameConverter converter;
    for (uint32_t pixelFormat : { platform::camera::kPixelFormatYUYV, platform::camera::fourCC('U', 'Y', 'V', 'Y') }) {
        // Rows of pairs whose four bytes each run through every value.
        const int32_t rows = int32_t((256 + kPairs - 1) / kPairs);
        std::vector<uint8_t> frame(size_t(rows) * kPairs * 4);
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = uint8_t((i / 4) * (i % 4 * 2 + 1) + i % 4 * 61);
        std::vector<uint8_t> reference(frame.size() * 2);
        ASSERT_TRUE(converter.convert({ pixelFormat, kRowPixels, rows, 30 }, frame.data(), frame.size(), reference.data()));
        for (size_t shift = 1; shift < kPairs; ++shift) {
            std::vector<uint8_t> rotated(frame.size());
            for (int32_t row = 0; row < rows; ++row) {
                for (size_t pair = 0; pair < kPairs; ++pair) {
                    const uint8_t* from = frame.data() + (size_t(row) * kPairs + pair) * 4;
                    std::copy(from, from + 4, rotated.data() + (size_t(row) * kPairs + (pair + shift) % kPairs) * 4);
                }
            }
            std::vector<uint8_t> converted(reference.size());
            ASSERT_TRUE(converter.convert({ pixelFormat, kRowPixels, rows, 30 }, rotated.data(), rotated.size(), converted.data()));
            for (int32_t row = 0; row < rows; ++row) {
                for (size_t pair = 0; pair < kPairs; ++pair) {
                    const uint8_t* want = reference.data() + (size_t(row) * kPairs + pair) * 8;
                    const uint8_t* got = converted.data() + (size_t(row) * kPairs + (pair + shift) % kPairs) * 8;
                    ASSERT_TRUE(std::equal(want, want + 8, got)) << "row " << row << " pair " << pair << " shifted " << shift;
                }
            }
        }
    }
}

TEST_F(FrameConversion, CutAndBrokenFramesAreRefused)
{
    FrameConverter converter;
    std::vector<uint8_t> yuyv = readWhole(base + ".yuyv");
    std::vector<uint8_t> mjpeg = readWhole(base + ".mjpeg");
    std::vector<uint8_t> noise(4096);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t(i * 131 + 7);
    struct Case {
        const char* what;
        VideoCaptureFormat format;
        const uint8_t* bytes;
        size_t length;
    };
    const Case cases[] = {
        { "a YUYV frame one byte short", { platform::camera::kPixelFormatYUYV, kWidth, kHeight, 30 }, yuyv.data(), yuyv.size() - 1 },
        { "bytes that are no JPEG", { platform::camera::kPixelFormatMJPEG, kWidth, kHeight, 30 }, noise.data(), noise.size() },
        { "a JPEG cut to its first bytes", { platform::camera::kPixelFormatMJPEG, kWidth, kHeight, 30 }, mjpeg.data(), 64 },
        { "a size beyond any camera", { platform::camera::kPixelFormatYUYV, 100000, 2, 30 }, yuyv.data(), yuyv.size() },
        { "a format not converted", { platform::camera::fourCC('H', '2', '6', '4'), kWidth, kHeight, 30 }, yuyv.data(), yuyv.size() },
        { "no bytes", { platform::camera::kPixelFormatYUYV, kWidth, kHeight, 30 }, nullptr, 0 },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4, 0x5A);
        EXPECT_FALSE(converter.convert(c.format, c.bytes, c.length, out.data())) << c.what;
        EXPECT_EQ(out[0], 0x5A) << c.what;
    }
}

} // namespace frame_converter_test
