// Text lines end to end, as someone trying the text engine would: a bundle of a movie whose main
// timeline's class lays a paragraph of Latin, Hebrew and Arabic out in text lines and adds them to
// the stage, with one line in the movie's own compact font, played headless by the launcher. The
// frame it writes is compared with the same lines laid out by Pango, shaped by HarfBuzz and
// rasterised by FreeType (data/make_text_lines_frame.py).

#include "host_ios/app/tests/LaunchProcess.h"
#include "render/software/HeadlessDisplay.h"
#include "tests/support/GreyPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

using glimt::testing::darkBox;
using glimt::testing::peakSignalToNoise;
using glimt::testing::readGreyPicture;

struct ParagraphLineRow {
    int32_t begin;
    int32_t length;
    std::vector<int32_t> glyphs;
    std::vector<int32_t> xs;
};

#include "player/tests/data/ParagraphLines.inc"

class TextLinesEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / ("glimt-text-lines-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string folder;
};

// Each line the script traces begins and ends where Pango breaks the paragraph, and the frame's
// lines (five of the paragraph, one in the compact font) stand where the reference's do: each
// band's ink box within a pixel, and the whole picture close to it.
TEST_F(TextLinesEndToEnd, ParagraphAndCompactFontLinesMatchTheReference)
{
    LaunchResult run = playBundleHeadless(GLIMT_TEXT_LINES_MOVIE, GLIMT_TEXT_LINES_BLOCK, 2, folder);
    ASSERT_EQ(run.status, 0) << run.output;
    std::string frames = folder + "/frames";

    std::ostringstream expectedTrace;
    for (const ParagraphLineRow& row : kParagraphLines)
        expectedTrace << "line " << row.begin << " " << row.length << "\n";
    expectedTrace << "lines " << std::size(kParagraphLines) + 1 << "\n";
    EXPECT_NE(run.output.find(expectedTrace.str()), std::string::npos) << run.output;

    int32_t width = 0, height = 0, referenceWidth = 0, referenceHeight = 0;
    std::vector<uint8_t> reference
        = readGreyPicture(std::string(GLIMT_SOURCE_ROOT) + "/host_ios/app/tests/data/text_lines_frame.pgm", referenceWidth, referenceHeight);
    ASSERT_FALSE(reference.empty());
    std::string error;
    std::vector<uint8_t> drawn = readFrameGrey(frames + "/frame-00002.png", width, height, error);
    ASSERT_FALSE(drawn.empty()) << error;
    ASSERT_EQ(width, referenceWidth);
    ASSERT_EQ(height, referenceHeight);
    if (const char* keep = std::getenv("GLIMT_TEXT_LINES_FRAME"))
        std::filesystem::copy_file(frames + "/frame-00002.png", keep, std::filesystem::copy_options::overwrite_existing);

    // One band a paragraph line (baselines 18 pixels apart from 20), then the compact font's.
    std::vector<std::array<int32_t, 2>> bands;
    for (size_t i = 0; i < std::size(kParagraphLines); ++i)
        bands.push_back({ int32_t(20 + 18 * i - 13), int32_t(20 + 18 * i + 5) });
    bands.push_back({ 120, 170 });
    for (const auto& band : bands) {
        std::array<int32_t, 4> ours = darkBox(drawn, width, band[0], band[1]);
        std::array<int32_t, 4> theirs = darkBox(reference, width, band[0], band[1]);
        ASSERT_GE(theirs[2], 0) << "rows from " << band[0];
        for (size_t side = 0; side < 4; ++side)
            EXPECT_NEAR(ours[side], theirs[side], 1) << "rows from " << band[0] << ", side " << side;
    }
    EXPECT_GT(peakSignalToNoise(drawn, reference), 24.0);
}

} // namespace
