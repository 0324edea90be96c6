#include "foundation/tests/TestSupport.h"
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
    std::string path = foundation::processTempPath("not-a-png.png");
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

// A copy kept from frame to frame takes only the present region after each render: the copy
// equals the canvas converted whole, over moves, hides, a colour change and two renders between
// takes, and a byte outside every painted rectangle is never written again.
TEST(HeadlessDisplay, CopiesTakeOnlyWhatTheRendersPainted)
{
    for (uint32_t format : { 1u, 2u }) {
        SCOPED_TRACE(format);
        RenderFixture f(64, 48, 4, format);
        f.renderer.setTransparent(format == 2);
        TestNode* still = f.root.addChild(1);
        still->rect(40, 30, 60, 44, 0xC0102030);
        TestNode* moving = f.root.addChild(2);
        moving->ellipse(0, 0, 12, 9, 0x80FF4020);
        moving->moveTo(3, 4);
        f.renderer.render();
        std::vector<uint8_t> copy;
        foundation::SRECT region[4];
        f.renderer.takePresentRegion(region);
        f.display.rgbaInto(copy);
        ASSERT_EQ(copy, f.display.rgba());

        // The bottom-left corner is painted by none of the changes below.
        const size_t untouched = (size_t(47) * 64 + 0) * 4;
        copy[untouched] ^= 0x5A;
        const uint8_t marked = copy[untouched];
        auto change = [&](int step) {
            switch (step) {
            case 0: moving->moveTo(20, 6); break;
            case 1: moving->setVisible(false); break;
            case 2: moving->setVisible(true); moving->moveTo(30, 20); break;
            case 3: {
                ColorTransform halfRed = ColorTransform::identity();
                halfRed.header = ColorTransform::hasMultipliers;
                halfRed.redMultiplier = 128;
                still->setColourTransform(halfRed);
                break;
            }
            }
        };
        for (int step = 0; step < 4; ++step) {
            change(step);
            f.renderer.render();
            // The second step renders twice before the copy takes what both painted.
            if (step == 1) {
                change(2);
                f.renderer.render();
            }
            int count = f.renderer.takePresentRegion(region);
            EXPECT_GE(count, 1) << step;
            for (int i = 0; i < count; ++i)
                f.display.rgbaAreaInto(copy, region[i]);
            std::vector<uint8_t> whole = f.display.rgba();
            EXPECT_EQ(copy[untouched], marked) << step;
            copy[untouched] = whole[untouched];
            EXPECT_TRUE(copy == whole) << "step " << step;
            copy[untouched] = marked;
        }
    }
}

// An area outside the canvas, or a copy of another size, never writes past the copy: the first
// is cut to nothing, the second is converted whole.
TEST(HeadlessDisplay, AreaCopiesStayInsideTheCanvas)
{
    RenderFixture f(16, 8, 1);
    f.root.addChild()->rect(0, 0, 16, 8, kRed);
    f.renderer.render();
    std::vector<uint8_t> copy;
    f.display.rgbaInto(copy);
    const std::vector<uint8_t> whole = copy;
    const foundation::SRECT outside[] = { { -40, -20, 0, 8 }, { 16, 90, 0, 8 }, { 0, 16, 8, 30 }, { 3, 3, 2, 6 },
        foundation::SRECT::empty() };
    for (const foundation::SRECT& area : outside) {
        f.display.rgbaAreaInto(copy, area);
        EXPECT_EQ(copy, whole);
    }
    f.display.rgbaAreaInto(copy, { -5, 100, -5, 100 });
    EXPECT_EQ(copy, whole);
    std::vector<uint8_t> small(12, 0);
    f.display.rgbaAreaInto(small, { 0, 1, 0, 1 });
    EXPECT_EQ(small, whole);
}
