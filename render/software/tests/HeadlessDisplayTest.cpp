#include "render/software/tests/RenderTestNodes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace glimt::render;
using namespace glimt::render::testing;

TEST(HeadlessDisplay, FramesRoundTripThroughPng)
{
    for (uint32_t format : { 1u, 2u }) {
        RenderFixture f(33, 17, 4, format);
        f.renderer.setTransparent(format == 2);
        f.root.addChild()->ellipse(2, 1, 30, 16, 0x80FF4020);
        f.root.addChild(2)->rect(0, 0, 8, 8, 0xFF102030);
        f.renderer.render();
        std::string folder = ::testing::TempDir();
        std::string error;
        std::string path = f.display.writeFramePng(folder, 7, &error);
        ASSERT_FALSE(path.empty()) << error;
        EXPECT_NE(path.find("frame-00007.png"), std::string::npos);
        std::vector<uint8_t> pixels;
        int32_t width = 0, height = 0;
        ASSERT_TRUE(readRgbaPng(path, pixels, width, height, &error)) << error;
        EXPECT_EQ(width, 33);
        EXPECT_EQ(height, 17);
        EXPECT_TRUE(pixels == f.display.rgba()) << "format " << format;
        // Straight colour in the file: the opaque square keeps its channels.
        EXPECT_EQ(pixels[0], 0x10);
        EXPECT_EQ(pixels[1], 0x20);
        EXPECT_EQ(pixels[2], 0x30);
        EXPECT_EQ(pixels[3], 0xFF);
        std::remove(path.c_str());
    }
}

TEST(HeadlessDisplay, UnwritableAndUnreadableFilesAreReported)
{
    RenderFixture f(4, 4, 1);
    f.renderer.render();
    std::string error;
    EXPECT_TRUE(f.display.writeFramePng("/nonexistent-folder", 1, &error).empty());
    EXPECT_NE(error.find("cannot open"), std::string::npos);
    std::string path = ::testing::TempDir() + "not-a-png.png";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("plainly not a PNG file", file);
    std::fclose(file);
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0;
    EXPECT_FALSE(readRgbaPng(path, pixels, width, height, &error));
    EXPECT_FALSE(error.empty());
    std::remove(path.c_str());
}
