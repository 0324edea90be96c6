// Timeline shapes read back as graphics data: their outlines chained into fills, strokes and
// paths, drawn again through a drawing command list, and rendered against the shape itself.
#include "api/display/DisplayNodes.h"
#include "api/display/tests/ApiDisplayTestSupport.h"
#include "api/display/tests/HeadlessStage.h"
#include "gc/GC.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace api::display::testing {
namespace {

class ApiGraphicsReadBack : public ApiDisplayTest {
protected:
    movie::SObject* node(ScriptObject* object) { return events().displayNodes().nodeOf(object); }
    ScriptObject* graphicsOf(ScriptObject* owner) { return objectOfAtom(get(owner, "graphics")); }
    Atom number(double value) { return core->doubleToAtom(value); }

    // The graphics data as words: "solid", "gradient", "bitmap", "stroke:<thickness>",
    // "path", "end" (an end fill or an empty stroke).
    std::string kinds(ScriptObject* data)
    {
        std::string out;
        uint32_t length = uint32_t(core->atomToInt32(get(data, "length")));
        for (uint32_t i = 0; i < length; ++i) {
            ScriptObject* item = objectOfAtom(data->getUintProperty(i));
            std::string word = "?";
            if (events().isInstanceOf(item, ApiClass::GraphicsSolidFill))
                word = "solid";
            else if (events().isInstanceOf(item, ApiClass::GraphicsGradientFill))
                word = "gradient";
            else if (events().isInstanceOf(item, ApiClass::GraphicsBitmapFill))
                word = "bitmap";
            else if (events().isInstanceOf(item, ApiClass::GraphicsPath))
                word = "path";
            else if (events().isInstanceOf(item, ApiClass::GraphicsEndFill))
                word = "end";
            else if (events().isInstanceOf(item, ApiClass::GraphicsStroke)) {
                double thickness = core->atomToNumber(get(item, "thickness"));
                word = std::isnan(thickness) ? "end" : "stroke:" + std::to_string(int(thickness));
            }
            out += (out.empty() ? "" : " ") + word;
        }
        return out;
    }
};

// The largest difference of one channel between two frames, and where it is.
struct FrameDifference {
    int largest { 0 };
    size_t pixel { 0 };
};

FrameDifference compareFrames(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    FrameDifference difference;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        int d = std::abs(int(a[i]) - int(b[i]));
        if (d > difference.largest)
            difference = { d, i / 4 };
    }
    return difference;
}

// Each row places a library shape under a sprite, renders it, reads the sprite's graphics
// data (its child's outlines), draws that data into a second sprite at the same place and
// renders that instead: the frames must agree within the row's tolerance (0: pixel-equal).
TEST_F(ApiGraphicsReadBack, TimelineShapesDrawAgainFromTheirGraphicsData)
{
    HeadlessStage stage(events(), GLIMT_APIDISPLAY_OUTLINE_MOVIE, 4);
    ASSERT_TRUE(stage.loaded());
    struct Case {
        const char* what;
        uint16_t character;
        const char* kinds;
        int tolerance;
        uint16_t ratio { 0 };
    };
    const Case cases[] = {
        { "solid fill with lines and a curve", 10, "solid path end", 0 },
        { "reflected linear gradient", 11, "gradient path end", 0 },
        // Gradient alphas too: the stop of alpha 0xC0 comes back as 0xBF.
        { "radial gradient with a focal point", 12, "gradient path end", 1 },
        { "repeating unsmoothed bitmap", 13, "bitmap path end", 0 },
        { "clipped smoothed rotated bitmap", 14, "bitmap path end", 0 },
        { "round strokes read back as strokes", 15, "solid path end stroke:4 path end stroke:1 path end", 0 },
        { "mitred and square-capped strokes read back as outlines", 16,
            "solid path end solid path end solid path end", 0 },
        { "two fills on one edge", 17, "solid path end solid path end", 0 },
        { "a square with a hole", 18, "solid path end", 0 },
        // The drawing interface keeps alphas as percentages: 0xC0 comes back as 75%.
        { "translucent fill over another", 19, "solid path end solid path end", 2 },
        // The stroke's width is mixed too: 60 twips a third of the way, 80 two thirds.
        { "morph shape a third of the way", 22, "solid path end stroke:3 path end", 0, 21845 },
        { "morph shape two thirds of the way", 22, "solid path end stroke:4 path end", 0, 43690 },
    };
    ScriptObject* root = keptStage();
    for (const Case& c : cases) {
        runClean([&] {
            ScriptObject* holder = make(ApiClass::Sprite, "holder");
            call(root, "addChild", { holder->toAtom() });
            ASSERT_TRUE(stage.placeCharacter(node(holder), c.character)) << c.what;
            node(holder)->firstChild()->setRatio(c.ratio);
            set(holder, "x", number(9.5));
            set(holder, "y", number(6.25));
            stage.render();
            std::vector<uint8_t> original = stage.rgba();

            ScriptObject* data = objectOfAtom(call(graphicsOf(holder), "readGraphicsData"));
            ASSERT_NE(data, nullptr) << c.what;
            EXPECT_EQ(kinds(data), c.kinds) << c.what;
            ScriptObject* copy = make(ApiClass::Sprite, "copy");
            call(root, "addChild", { copy->toAtom() });
            call(graphicsOf(copy), "drawGraphicsData", { data->toAtom() });
            set(copy, "x", number(9.5));
            set(copy, "y", number(6.25));
            set(holder, "visible", pondrak::falseAtom);
            stage.render();
            std::vector<uint8_t> redrawn = stage.rgba();

            // A blank frame would agree with a blank frame: the shape must show.
            set(copy, "visible", pondrak::falseAtom);
            stage.render();
            EXPECT_GT(compareFrames(original, stage.rgba()).largest, 100) << c.what << ": nothing was drawn";
            FrameDifference difference = compareFrames(original, redrawn);
            EXPECT_LE(difference.largest, c.tolerance)
                << c.what << " at pixel " << difference.pixel % 80 << "," << difference.pixel / 80;
            call(root, "removeChildren");
        });
    }
    grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(root));
}

// The data read are in the reader's coordinates: the child's matrix is applied, and a shape
// read without recursion from its parent gives nothing.
TEST_F(ApiGraphicsReadBack, OutlinesAreReadInTheReadersCoordinates)
{
    HeadlessStage stage(events(), GLIMT_APIDISPLAY_OUTLINE_MOVIE, 4);
    ASSERT_TRUE(stage.loaded());
    runClean([&] {
        ScriptObject* holder = make(ApiClass::Sprite, "holder");
        ASSERT_TRUE(stage.placeCharacter(node(holder), 18));
        EXPECT_EQ(kinds(objectOfAtom(call(graphicsOf(holder), "readGraphicsData", { pondrak::falseAtom }))), "");
        ScriptObject* data = objectOfAtom(call(graphicsOf(holder), "readGraphicsData"));
        ASSERT_EQ(kinds(data), "solid path end");
        ScriptObject* path = objectOfAtom(data->getUintProperty(1));
        EXPECT_EQ(string(get(path, "winding")), "evenOdd");
        ScriptObject* commands = objectOfAtom(get(path, "commands"));
        ScriptObject* points = objectOfAtom(get(path, "data"));
        // The frame and its hole: two subpaths of a move and four lines.
        ASSERT_EQ(core->atomToInt32(get(commands, "length")), 10);
        EXPECT_EQ(core->atomToInt32(commands->getUintProperty(0)), 1);
        EXPECT_EQ(core->atomToInt32(commands->getUintProperty(5)), 1);
        EXPECT_EQ(core->atomToNumber(points->getUintProperty(0)), 2.0);
        EXPECT_EQ(core->atomToNumber(points->getUintProperty(10)), 15.0);
        ScriptObject* fill = objectOfAtom(data->getUintProperty(0));
        EXPECT_EQ(core->atomToNumber(get(fill, "color")), double(0x202020));
        EXPECT_EQ(core->atomToNumber(get(fill, "alpha")), 1.0);

        // The shape moved by its matrix within the holder.
        movie::SObject* shape = node(holder)->firstChild();
        ASSERT_NE(shape, nullptr);
        foundation::MATRIX moved;
        moved.setIdentity();
        moved.setComponents(200, -100, 2.0, 0, 0, 1.0);
        shape->setMatrix(moved);
        ScriptObject* movedData = objectOfAtom(call(graphicsOf(holder), "readGraphicsData"));
        ScriptObject* movedPoints = objectOfAtom(get(objectOfAtom(movedData->getUintProperty(1)), "data"));
        EXPECT_EQ(core->atomToNumber(movedPoints->getUintProperty(0)), 14.0);
        EXPECT_EQ(core->atomToNumber(movedPoints->getUintProperty(1)), -3.0);
    });
}

} // namespace
} // namespace api::display::testing
