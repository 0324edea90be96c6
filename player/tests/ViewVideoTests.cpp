/*
 * Feeds small hand-made inputs to the video view's free functions and compares exact results, with
 * no player or screen involved. The geometry tests build one matrix and pass it with viewports
 * either straight to the mapping or to the plane update, whose effects show in a recording target.
 * The plane test depends on order: its second update reuses the entries the first one has already
 * numbered. The pixel tests write into buffers filled beforehand, so bytes left alone can be told
 * from bytes written.
 */
#include "player/view/ViewVideo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace player {
namespace {

foundation::MATRIX deviceMatrix(double scale, int32_t tx, int32_t ty)
{
    // setComponents takes the translation first, then the four matrix terms; the zeros leave out
    // rotation and skew, so both axes scale alike.
    foundation::MATRIX m;
    m.setComponents(tx, ty, scale, 0, 0, scale);
    return m;
}

// The device matrix maps twips: a scale of 1/20 shows stage pixels one to one.
TEST(PlayerViewVideo, ViewportsMapToRoundedDeviceRectangles)
{
    foundation::MATRIX m = deviceMatrix(0.1, 10, 20); // two device pixels per stage pixel
    // The viewport gives left, top, right, bottom: 320.2 * 2 + 10 = 650.4 rounds to 650, and 240 *
    // 2 + 20 = 500.
    foundation::SRECT rect = viewportToDeviceRect(m, { 0, 0, 320.2, 240 }, true);
    EXPECT_EQ(rect.xmin, 10);
    EXPECT_EQ(rect.xmax, 650);
    EXPECT_EQ(rect.ymin, 20);
    EXPECT_EQ(rect.ymax, 500);
    // Equal left and right edges leave no width, and a false last argument empties even a viewport
    // that has an area.
    EXPECT_TRUE(viewportToDeviceRect(m, { 5, 5, 5, 100 }, true).isEmpty());
    EXPECT_TRUE(viewportToDeviceRect(m, { 0, 0, 10, 10 }, false).isEmpty());
}

class RecordingPlanes : public VideoPlaneTarget {
public:
    bool attach(size_t entry, size_t k) override
    {
        log += "attach " + std::to_string(entry) + "@" + std::to_string(k) + "; ";
        return hardware;
    }
    void detach(size_t k) override { log += "detach " + std::to_string(k) + "; "; }
    bool hardware { true };
    std::string log;
};

// Planes attach by depth, equal depths in list order; without hardware planes the front one
// goes through the software path; indexes beyond the planes are detached.
TEST(PlayerViewVideo, PlanesAttachByDepthInAStableOrder)
{
    foundation::MATRIX m = deviceMatrix(0.05, 0, 0);
    std::vector<StageVideoEntry> entries(4);
    entries[0].depth = 2;
    entries[1].depth = 1;
    entries[2].depth = 2;
    entries[3].depth = 0;
    for (auto& entry : entries) {
        entry.hasPlane = true;
        entry.viewport = { 0, 0, 10, 10 };
    }
    entries[3].hasPlane = false;
    RecordingPlanes planes;
    StageVideoUpdate update = updateStageVideoPlanes(entries, m, planes, false, 4);
    EXPECT_EQ(planes.log, "attach 1@0; attach 0@1; attach 2@2; detach 3; ");
    EXPECT_EQ(update.firstVideoPlane, -1);
    EXPECT_EQ(entries[2].orderIndex, 2);
    // The expected count is 4 although the log shows three attach calls, so it must not be read as
    // the number of planes attached.
    EXPECT_EQ(update.attachedCount, 4u);

    planes.log.clear();
    // With true, neither attach nor detach may be called; the software plane is entry 1, the
    // lowest depth among the entries that have a plane.
    update = updateStageVideoPlanes(entries, m, planes, true, 3);
    EXPECT_EQ(planes.log, "");
    EXPECT_EQ(update.firstVideoPlane, 1);
}

TEST(PlayerViewVideo, YuvTablesByColourMatrix)
{
    EXPECT_EQ(chooseYuvMatrix(1.8556, false), YuvMatrix::BT709);
    // With the flag set the coefficient is expected scaled by 255/224, so about 2.1124 selects
    // BT709 while a plain 1.8556 falls to BT601.
    EXPECT_EQ(chooseYuvMatrix(1.8556 * 255 / 224, true), YuvMatrix::BT709);
    EXPECT_EQ(chooseYuvMatrix(1.8556, true), YuvMatrix::BT601);
    EXPECT_EQ(chooseYuvMatrix(1.826, false), YuvMatrix::SMPTE240M);
    EXPECT_EQ(chooseYuvMatrix(1.772, false), YuvMatrix::BT601);
}

TEST(PlayerViewVideo, RowCopiesAndTheClearedMarker)
{
    const uint8_t rgb[] = { 1, 2, 3, 4, 5, 6 };
    uint8_t out[8];
    // The filler shows that widening three bytes to four leaves each fourth byte of the output
    // untouched.
    std::memset(out, 0xEE, sizeof out);
    copyVideoRows(out, 8, rgb, 6, 2, 1, true);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t> { 1, 2, 3, 0xEE, 4, 5, 6, 0xEE }));
    const uint8_t rgba[] = { 9, 8, 7, 6 };
    copyVideoRows(out, 8, rgba, 4, 1, 1, false);
    EXPECT_EQ(out[3], 6);

    std::vector<uint8_t> pixels(16 * 6 * 4, 0);
    markClearedPlane(pixels.data(), 16 * 4, 16, 6);
    auto pixel
        = [&](int x, int y) { return std::vector<uint8_t>(&pixels[(y * 16 + x) * 4], &pixels[(y * 16 + x) * 4 + 4]); };
    std::vector<uint8_t> marker { 0xFF, 0, 0, 0xFF };
    EXPECT_EQ(pixel(1, 1), marker);
    EXPECT_EQ(pixel(4, 4), marker);
    EXPECT_EQ(pixel(11, 2), marker);
    EXPECT_EQ(pixel(14, 3), marker);
    EXPECT_NE(pixel(0, 1), marker);
    EXPECT_NE(pixel(5, 1), marker);
    EXPECT_NE(pixel(1, 0), marker);
    EXPECT_NE(pixel(1, 5), marker);
}

// The shown part of a frame at its edge cases: an odd margin still lets pan 1 reach the far edge
// (and pan 0 keeps the nearer whole pixel), a frame smaller than the zoom keeps one pixel, and a
// value the setters would refuse shows the whole frame (zoom) or the centre (pan).
TEST(PlayerViewVideo, TheRegionAPanAndZoomShow)
{
    struct Case {
        int32_t width, height;
        StageVideoPoint pan, zoom;
        foundation::SRECT part;
    };
    const double nan = std::nan("");
    // Parts are listed xmin, xmax, ymin, ymax. Width 33 at zoom 2 shows 16 pixels and leaves a
    // margin of 17: pan 1 starts at 17, pan 0 at 8 (from 8.5), pan -1 at 0. Only a frame with
    // pixels keeps at least one, so width 0 stays 0 to 0.
    const Case cases[] = {
        { 33, 19, { 1, 1 }, { 2, 2 }, { 17, 33, 10, 19 } },
        { 33, 19, { 0, 0 }, { 2, 2 }, { 8, 24, 5, 14 } },
        { 33, 19, { -1, -1 }, { 2, 2 }, { 0, 16, 0, 9 } },
        { 10, 3, { 1, -1 }, { 16, 16 }, { 9, 10, 0, 1 } },
        { 32, 18, { 0, 0.5 }, { 16, 1 }, { 15, 17, 0, 18 } },
        { 32, 18, { nan, 3 }, { 0.5, nan }, { 0, 32, 0, 18 } },
        { 32, 18, { 5, nan }, { 4, 2 }, { 12, 20, 4, 13 } },
        { 0, 18, { 0, 0 }, { 2, 2 }, { 0, 0, 4, 13 } },
    };
    for (const Case& c : cases) {
        foundation::SRECT part = videoSourceRect(c.width, c.height, c.pan, c.zoom);
        EXPECT_EQ(part, c.part) << c.width << "x" << c.height << " pan " << c.pan.x << ", " << c.pan.y << " zoom "
                                << c.zoom.x << ", " << c.zoom.y;
    }
}

TEST(PlayerViewVideo, ButtonStateNames)
{
    struct Case {
        int32_t state;
        bool flag;
        const char* name;
    };
    // The flag decides only state 16 here: "_up" when true, "_over" when false.
    const Case cases[] = { { 10, false, "_down" }, { 15, false, "_down" }, { 11, false, "_over" },
        { 13, false, "_over" }, { 12, false, "_up" }, { 14, false, "_up" }, { 16, true, "_up" }, { 16, false, "_over" },
        { 17, true, nullptr }, { 0, false, nullptr } };
    for (const Case& c : cases) {
        const char* name = buttonStateName(c.state, c.flag);
        // A null name is replaced before the comparison because a std::string cannot be built from
        // a null pointer.
        EXPECT_EQ(name ? std::string(name) : "null", c.name ? std::string(c.name) : "null") << c.state;
    }
    EXPECT_TRUE(isButtonStateCode(18));
    EXPECT_FALSE(isButtonStateCode(17));
    EXPECT_FALSE(isButtonStateCode(-1));
}

} // namespace
} // namespace player
