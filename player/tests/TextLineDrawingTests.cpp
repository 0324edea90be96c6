// Text-engine lines on the stage: lines a script makes and adds to the display list are drawn by
// the render pass in their element formats' font, size, colour and alpha, where they were placed.

#include "api/display/DisplayNodes.h"
#include "gc/GC.h"
#include "movie/display/HeadlessMoviePlayer.h"
#include "player/tests/ScriptCallTest.h"
#include "tests/support/GreyPictures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using api::display::ApiClass;
using pondrak::Atom;
using pondrak::nullObjectAtom;

// A white 400 x 100 stage played headless, whose display list the script objects' nodes live in.
class TextLineDrawing : public ScriptCallTest {
protected:
    void SetUp() override
    {
        ScriptCallTest::SetUp();
        movie::HeadlessMoviePlayer::Options options;
        headless = std::make_unique<movie::HeadlessMoviePlayer>(options);
        std::string error;
        ASSERT_TRUE(headless->loadFile(std::string(GLIMT_MOVIE_DIR) + "/player_text_lines.zkt", &error)) << error;
        headless->playFrame();
        core->events().displayNodes().usePlayer(&headless->displayPlayer());
        ASSERT_EQ(errorOf([&] {
            stage = make(ApiClass::Stage, {});
            grumel::GC::incrementRef(uintptr_t(api::display::objectOfAtom(stage)));
        }),
            0)
            << lastMessage;
    }
    void TearDown() override
    {
        grumel::GC::decrementRef(uintptr_t(api::display::objectOfAtom(stage)));
        core->events().displayNodes().usePlayer(nullptr);
        headless.reset();
        ScriptCallTest::TearDown();
    }

    Atom numberAtom(double value) { return core->doubleToAtom(value); }
    Atom format(double size, uint32_t colour, double alpha)
    {
        Atom description = make(ApiClass::FontDescription, { text("DejaVu Sans") });
        Atom made = make(ApiClass::ElementFormat, { description, numberAtom(size) });
        set(made, "color", core->uintToAtom(colour));
        set(made, "alpha", numberAtom(alpha));
        return made;
    }
    // A line of the text on the stage with its baseline's start at (x, y).
    Atom placedLine(const char* value, double size, double x, double y, uint32_t colour = 0, double alpha = 1)
    {
        Atom block = make(ApiClass::TextBlock, { make(ApiClass::TextElement, { text(value), format(size, colour, alpha) }) });
        Atom line = call(block, "createTextLine", { nullObjectAtom, numberAtom(1000) });
        call(stage, "addChild", { line });
        set(line, "x", numberAtom(x));
        set(line, "y", numberAtom(y));
        return line;
    }
    // The green channel of each pixel of the last render: the grey of black text on white.
    std::vector<uint8_t> renderGrey()
    {
        headless->invalidateAll();
        headless->render();
        rgba = headless->display().rgba();
        std::vector<uint8_t> grey(rgba.size() / 4);
        for (size_t i = 0; i < grey.size(); ++i)
            grey[i] = rgba[i * 4 + 1];
        return grey;
    }
    // A pixel of the last render: red, green, blue and alpha.
    std::array<int, 4> pixel(int32_t x, int32_t y) const
    {
        size_t at = (size_t(y) * size_t(headless->width()) + size_t(x)) * 4;
        return { rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3] };
    }

    std::unique_ptr<movie::HeadlessMoviePlayer> headless;
    std::vector<uint8_t> rgba;
    Atom stage { nullObjectAtom };
};

// The binary greyscale picture the reference script writes.
std::vector<uint8_t> readReference(int32_t& width, int32_t& height)
{
    return glimt::testing::readGreyPicture(std::string(GLIMT_PLAYER_TEST_DIR) + "/data/text_line_reference.pgm", width, height);
}

// Two lines from createTextLine, placed by script, against the same texts shaped by HarfBuzz
// and rasterised by FreeType (data/make_text_line_reference.py): each line's ink box within a
// pixel of the reference's, and the whole picture close to it.
TEST_F(TextLineDrawing, LinesMatchTheReferenceWhereTheyArePlaced)
{
    int32_t width = 0, height = 0;
    std::vector<uint8_t> reference = readReference(width, height);
    ASSERT_FALSE(reference.empty());
    ASSERT_EQ(width, headless->width());
    ASSERT_EQ(height, headless->height());
    ASSERT_EQ(errorOf([&] {
        placedLine("Hello, wide world", 24, 10, 36);
        placedLine("Typography: AVA", 18, 20, 80);
    }),
        0)
        << lastMessage;
    std::vector<uint8_t> drawn = renderGrey();
    ASSERT_EQ(drawn.size(), reference.size());
    struct Band {
        int32_t top, bottom;
    };
    for (Band band : { Band { 0, 50 }, Band { 50, 100 } }) {
        std::array<int32_t, 4> ours = glimt::testing::darkBox(drawn, width, band.top, band.bottom);
        std::array<int32_t, 4> theirs = glimt::testing::darkBox(reference, width, band.top, band.bottom);
        ASSERT_GE(theirs[2], 0);
        for (int side = 0; side < 4; ++side)
            EXPECT_NEAR(ours[size_t(side)], theirs[size_t(side)], 1) << "rows from " << band.top << ", side " << side;
    }
    EXPECT_GT(glimt::testing::peakSignalToNoise(drawn, reference), 26.0);
}

// The element format's colour and alpha reach the pixels; a line taken off the stage or made
// again without text leaves nothing.
TEST_F(TextLineDrawing, ColourAlphaAndRemoval)
{
    Atom line = nullObjectAtom;
    ASSERT_EQ(errorOf([&] { line = placedLine("IIII", 40, 10, 60, 0xFF0000, 0.5); }), 0) << lastMessage;
    renderGrey();
    // The strongest pixel of the line: full coverage at half alpha over white.
    std::array<int, 4> strongest { 255, 255, 255, 255 };
    for (int32_t y = 20; y < 70; ++y) {
        for (int32_t x = 0; x < 120; ++x) {
            std::array<int, 4> p = pixel(x, y);
            if (p[1] < strongest[1])
                strongest = p;
        }
    }
    EXPECT_EQ(strongest[0], 255);
    EXPECT_NEAR(strongest[1], 128, 6);
    EXPECT_NEAR(strongest[2], 128, 6);
    ASSERT_EQ(errorOf([&] { call(stage, "removeChild", { line }); }), 0) << lastMessage;
    std::vector<uint8_t> empty = renderGrey();
    EXPECT_EQ(glimt::testing::darkBox(empty, headless->width(), 0, headless->height())[2], -1);
}

// A line in a size far beyond the stage draws the part of its glyph on the stage; one in a size
// the fixed point holds only at its limit (a million pixels: the glyph starts far right of the
// stage) draws nothing and does no harm; a frame after either without it is white again.
TEST_F(TextLineDrawing, HugeSizesDrawTheirPartOnTheStage)
{
    for (double size : { 2000.0, 1e12 }) {
        Atom line = nullObjectAtom;
        ASSERT_EQ(errorOf([&] {
            Atom block = make(ApiClass::TextBlock, { make(ApiClass::TextElement, { text("Iy"), format(size, 0, 1) }) });
            // Wider than any line: the line takes its first glyph all the same.
            line = call(block, "createTextLine", { nullObjectAtom, numberAtom(1000), numberAtom(0), pondrak::trueAtom });
            call(stage, "addChild", { line });
            set(line, "x", numberAtom(-50));
            set(line, "y", numberAtom(90));
        }),
            0)
            << size << ": " << lastMessage;
        std::vector<uint8_t> drawn = renderGrey();
        EXPECT_EQ(glimt::testing::darkBox(drawn, headless->width(), 0, headless->height())[2] != -1, size < 1e4) << size;
        ASSERT_EQ(errorOf([&] { call(stage, "removeChild", { line }); }), 0) << lastMessage;
        std::vector<uint8_t> empty = renderGrey();
        EXPECT_EQ(glimt::testing::darkBox(empty, headless->width(), 0, headless->height())[2], -1) << size;
    }
}

// A line's display properties and child list live in slots of the display classes; setting them
// leaves the line's own state (its block, validity, width and atoms) as it was.
TEST_F(TextLineDrawing, DisplayPropertiesLeaveTheLineIntact)
{
    std::vector<std::string> before, after;
    ASSERT_EQ(errorOf([&] {
        Atom block = make(ApiClass::TextBlock, { make(ApiClass::TextElement, { text("ab cd"), format(12, 0, 1) }) });
        Atom line = call(block, "createTextLine", { nullObjectAtom, numberAtom(1000) });
        auto state = [&] {
            return std::vector<std::string> { get(line, "textBlock") == block ? "own block" : "other block", string(get(line, "validity")),
                string(get(line, "rawTextLength")), string(get(line, "atomCount")), string(get(line, "textWidth")),
                string(get(line, "numChildren")) };
        };
        before = state();
        call(stage, "addChild", { line });
        for (const char* property : { "x", "y", "scaleX", "scaleY", "rotation", "alpha" })
            set(line, property, numberAtom(0.5));
        set(line, "name", text("a line"));
        set(line, "visible", pondrak::falseAtom);
        call(line, "addChild", { make(ApiClass::Sprite, {}) });
        call(line, "removeChildAt", { core->intToAtom(0) });
        after = state();
    }),
        0)
        << lastMessage;
    EXPECT_EQ(before, (std::vector<std::string> { "own block", "valid", "5", "5", before[4], "0" }));
    EXPECT_EQ(after, before);
}

// An inline graphic is drawn where its atom is: a 20 x 30 red square between "ab" and "cd",
// standing on the baseline, in its format's alpha; the text keeps its own ink on both sides.
TEST_F(TextLineDrawing, InlineGraphicIsDrawnInItsAtom)
{
    double atomLeft = 0, atomRight = 0;
    ASSERT_EQ(errorOf([&] {
        Atom sprite = make(ApiClass::Sprite, {});
        Atom graphics = get(sprite, "graphics");
        call(graphics, "beginFill", { core->uintToAtom(0xFF0000) });
        call(graphics, "drawRect", { numberAtom(0), numberAtom(0), numberAtom(20), numberAtom(30) });
        call(graphics, "endFill");
        Atom parts[] = { make(ApiClass::TextElement, { text("ab"), format(24, 0, 1) }),
            make(ApiClass::GraphicElement, { sprite, numberAtom(20), numberAtom(30), format(24, 0, 0.5) }),
            make(ApiClass::TextElement, { text("cd"), format(24, 0, 1) }) };
        Atom block = make(ApiClass::TextBlock, { make(ApiClass::GroupElement, { vectorOf(ApiClass::ContentElement, { parts[0], parts[1], parts[2] }) }) });
        Atom line = call(block, "createTextLine", { nullObjectAtom, numberAtom(1000) });
        Atom bounds = call(line, "getAtomBounds", { core->intToAtom(2) });
        atomLeft = 10 + number(get(bounds, "x"));
        atomRight = atomLeft + number(get(bounds, "width"));
        call(stage, "addChild", { line });
        set(line, "x", numberAtom(10));
        set(line, "y", numberAtom(60));
    }),
        0)
        << lastMessage;
    std::vector<uint8_t> grey = renderGrey();
    int32_t width = headless->width();
    EXPECT_NEAR(atomRight - atomLeft, 20, 1e-9);
    // Inside the square: red at half alpha over white.
    for (int32_t y = 31; y < 59; y += 3) {
        for (double x = atomLeft + 1; x < atomRight - 1; x += 3) {
            std::array<int, 4> p = pixel(int32_t(x), y);
            EXPECT_EQ(p[0], 255) << x << "," << y;
            EXPECT_NEAR(p[1], 128, 2) << x << "," << y;
            EXPECT_NEAR(p[2], 128, 2) << x << "," << y;
        }
    }
    // Its edges: white just above it and just below the baseline under it.
    int32_t middle = int32_t((atomLeft + atomRight) / 2);
    EXPECT_EQ(pixel(middle, 28)[1], 255);
    EXPECT_EQ(pixel(middle, 61)[1], 255);
    // The text on both sides, dark, outside the square.
    int32_t darkLeft = 0, darkRight = 0, darkInside = 0;
    for (int32_t y = 30; y < 66; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (grey[size_t(y) * size_t(width) + size_t(x)] >= 100)
                continue;
            if (x + 1 <= atomLeft)
                ++darkLeft;
            else if (x >= atomRight)
                ++darkRight;
            else
                ++darkInside;
        }
    }
    EXPECT_GT(darkLeft, 20);
    EXPECT_GT(darkRight, 20);
    EXPECT_EQ(darkInside, 0);
}

// A rotated element is drawn turned: "IIII" at 40 pixels turned a quarter has the ink box of
// the unturned text with width and height swapped.
TEST_F(TextLineDrawing, RotatedElementIsDrawnTurned)
{
    auto inkOf = [&](const char* rotation) {
        std::array<int32_t, 4> box {};
        EXPECT_EQ(errorOf([&] {
            Atom element = make(ApiClass::TextElement, { text("IIII"), format(40, 0, 1) });
            set(element, "textRotation", text(rotation));
            Atom line = call(make(ApiClass::TextBlock, { element }), "createTextLine", { nullObjectAtom, numberAtom(1000) });
            call(stage, "addChild", { line });
            set(line, "x", numberAtom(150));
            set(line, "y", numberAtom(60));
            std::vector<uint8_t> grey = renderGrey();
            box = glimt::testing::darkBox(grey, headless->width(), 0, headless->height());
            call(stage, "removeChild", { line });
        }),
            0)
            << lastMessage;
        return box;
    };
    std::array<int32_t, 4> upright = inkOf("rotate0");
    std::array<int32_t, 4> turned = inkOf("rotate90");
    ASSERT_GE(upright[2], 0);
    ASSERT_GE(turned[2], 0);
    int32_t width = upright[2] - upright[0], height = upright[3] - upright[1];
    EXPECT_GT(width, height);
    EXPECT_NEAR(turned[2] - turned[0], height, 2);
    EXPECT_NEAR(turned[3] - turned[1], width, 2);
}

} // namespace
} // namespace player::testing
