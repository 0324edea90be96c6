// A text field's HTML text end to end, as someone trying classic text would: a bundle of a movie
// whose main timeline's class makes a field and sets its HTML text (a centred paragraph of DejaVu
// Sans at 24 pixels, a bold and an italic word), played headless by the launcher. The frame it
// writes is compared with FreeType's rendering of the same runs, the reference the display's own
// field of that text is held to (movie/display/tests/make_text_field_reference.py): each glyph's
// ink box within a pixel and the whole frame above a PSNR floor, measured here and by
// ImageMagick's compare. A blank frame or another font fails both.

#include "host_ios/app/tests/LaunchProcess.h"
#include "render/software/HeadlessDisplay.h"
#include "tests/support/GreyPictures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

using glimt::testing::darkColumnRuns;
using glimt::testing::peakSignalToNoise;
using glimt::testing::readInkTable;

// The floor the display's field of the same text keeps against this reference.
constexpr double kPsnrFloor = 30.0;

class HtmlFieldEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / ("glimt-html-field-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // The grey picture as a binary PGM file in the test's folder, for ImageMagick.
    std::string writeGrey(const std::string& name, const std::vector<uint8_t>& grey, int32_t width, int32_t height)
    {
        std::string path = folder + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out << "P5\n" << width << " " << height << "\n255\n";
        out.write(reinterpret_cast<const char*>(grey.data()), std::streamsize(grey.size()));
        return path;
    }
    // ImageMagick's PSNR of two pictures in decibels; -1 when compare gave no figure.
    static double imageMagickPsnr(const std::string& a, const std::string& b)
    {
        std::string command = "timeout -k 5 60 compare -metric PSNR " + a + " " + b + " null: 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return -1;
        char buffer[256] = {};
        size_t n = fread(buffer, 1, sizeof(buffer) - 1, pipe);
        pclose(pipe);
        buffer[n] = 0;
        char* end = nullptr;
        double value = std::strtod(buffer, &end);
        if (end == buffer)
            return -1;
        // Equal pictures: "inf".
        return std::isinf(value) ? 99 : value;
    }

    std::string folder;
};

TEST_F(HtmlFieldEndToEnd, TheScriptsHtmlTextMatchesFreeTypesRendering)
{
    LaunchResult run = playBundleHeadless(GLIMT_HTML_FIELD_MOVIE, GLIMT_HTML_FIELD_BLOCK, 2, folder);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("field Hello bold world"), std::string::npos) << run.output;

    int32_t width = 0, height = 0, referenceWidth = 0, referenceHeight = 0;
    std::vector<uint8_t> reference = readInkTable(
        std::string(GLIMT_SOURCE_ROOT) + "/movie/display/tests/text_field_device_reference.txt", referenceWidth, referenceHeight);
    ASSERT_FALSE(reference.empty());
    std::string error;
    std::vector<uint8_t> drawn = readFrameGrey(folder + "/frames/frame-00002.png", width, height, error);
    ASSERT_FALSE(drawn.empty()) << error;
    ASSERT_EQ(width, referenceWidth);
    ASSERT_EQ(height, referenceHeight);

    std::vector<std::array<int32_t, 4>> ours = darkColumnRuns(drawn, width, height);
    std::vector<std::array<int32_t, 4>> theirs = darkColumnRuns(reference, width, height);
    ASSERT_GE(theirs.size(), 8u);
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        for (size_t side = 0; side < 4; ++side)
            EXPECT_NEAR(ours[i][side], theirs[i][side], 1) << "glyph box " << i << ", side " << side;
    }
    double psnr = peakSignalToNoise(drawn, reference);
    EXPECT_GT(psnr, kPsnrFloor);

    if (std::system("command -v compare >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's compare is not installed (imagemagick)";
    std::string ourFile = writeGrey("drawn.pgm", drawn, width, height);
    std::string theirFile = writeGrey("reference.pgm", reference, width, height);
    double measured = imageMagickPsnr(ourFile, theirFile);
    EXPECT_GT(measured, kPsnrFloor);
    EXPECT_NEAR(measured, psnr, 0.5);
    // The measure sees a blank frame for what it is.
    std::string blankFile = writeGrey("blank.pgm", std::vector<uint8_t>(drawn.size(), 255), width, height);
    EXPECT_LT(imageMagickPsnr(blankFile, theirFile), kPsnrFloor);
}

} // namespace
