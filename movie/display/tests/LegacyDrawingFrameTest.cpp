// A scene drawn through the legacy engine's drawing natives (fills, parity holes, curves,
// gradients with box matrices, lines with caps and joints), each item in an empty clip of its
// own, against the frame cairo draws for the same scene (make_legacy_drawing_frame.py writes the
// calls, legacy_drawing_calls.txt, and the frame, legacy_drawing_frame.png).
#include "DisplayTestSupport.h"
#include "LegacySceneDrawer.h"
#include "RenderComparison.h"

#include "movie/display/HeadlessMoviePlayer.h"
#include "movie/display/LegacyDisplayBridge.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using movie::testing::SceneDrawer;

TEST(LegacyDrawingFrame, NativesDrawTheSceneAsCairoDoes)
{
    movie::HeadlessMoviePlayer host { movie::HeadlessMoviePlayer::Options {} };
    ASSERT_TRUE(host.load(movie::testing::readMovie("display_legacy_blank")));
    movie::LegacyMoviePlayer* engine = host.startLegacyEngine();
    ASSERT_NE(engine, nullptr);
    SceneDrawer drawer(*engine);
    std::ifstream calls("legacy_drawing_calls.txt");
    ASSERT_TRUE(calls.good());
    int lines = 0;
    for (std::string line; std::getline(calls, line); ++lines)
        ASSERT_TRUE(drawer.play(line)) << line;
    EXPECT_GT(lines, 20);
    EXPECT_TRUE(engine->raisedErrors().empty());
    host.playFrame();

    int32_t width = 0, height = 0;
    std::vector<uint32_t> expected = movie::testing::readPngPixels("legacy_drawing_frame.png", &width, &height);
    ASSERT_EQ(width, host.width());
    ASSERT_EQ(height, host.height());
    std::vector<uint32_t> drawn = movie::testing::rgbPixels(host);
    movie::testing::Comparison comparison = movie::testing::compareByCoverage(drawn, expected, width, height);
    EXPECT_EQ(comparison.badPixels, 0) << comparison.firstBad;
    EXPECT_LT(comparison.meanError, 2.0);

    // A blank stage fails the comparison.
    std::vector<uint32_t> blank(drawn.size(), 0xFFFFFF);
    EXPECT_GT(movie::testing::compareByCoverage(blank, expected, width, height).badPixels, 100);
}

} // namespace
