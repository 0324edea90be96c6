/*
 * Checks how a Bitmap object exposes its data and how that data appears on a rendered stage.
 * Script objects are built through the library classes, placed under a shared root, rendered
 * headlessly and probed pixel by pixel. The rendering test is a table: each case sets up and
 * changes bitmaps, then a common loop renders, compares the probes and empties the root for the
 * next case. The root must be made before anything is shown, and it is released in the teardown.
 */
#include "api/display/tests/ApiDisplayTestSupport.h"
#include "api/display/tests/HeadlessStage.h"

#include "gc/GC.h"
#include "movie/display/SObject.h"

#include <functional>

namespace api::display::testing {
namespace {

// Bitmaps on the stage, drawn from their BitmapData's pixels by the render pass.
class ApiDisplayBitmaps : public ApiDisplayTest {
protected:
    // The stage the bitmaps are shown on, made once the nodes' display player is chosen and
    // kept across runs.
    void makeRoot()
    {
        root = keptStage();
    }
    void TearDown() override
    {
        // Gives back the reference that keeps the stage across runs, while the base fixture is
        // still set up. The root is null in a test that never called makeRoot.
        if (root)
            grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(root));
        ApiDisplayTest::TearDown();
    }
    // Leads from a script object to its display node, so a test can compare native bounds with
    // script properties.
    movie::SObject* node(ScriptObject* object) { return events().displayNodes().nodeOf(object); }
    Atom number(double value) { return core->doubleToAtom(value); }
    ScriptObject* construct(ApiClass cls, std::initializer_list<Atom> arguments)
    {
        // Slot 0 is the null receiver, leaving room for at most seven arguments; the copy below
        // does not check the count.
        Atom argv[8] = { pondrak::nullObjectAtom };
        std::copy(arguments.begin(), arguments.end(), argv + 1);
        return objectOfAtom(events().apiClass(cls)->construct(int32_t(arguments.size()), argv));
    }
    ScriptObject* bitmapData(int32_t width, int32_t height, bool transparent, uint32_t colour)
    {
        return construct(ApiClass::BitmapData,
            { pondrak::AvmCore::intToAtom(width), pondrak::AvmCore::intToAtom(height),
                transparent ? pondrak::trueAtom : pondrak::falseAtom, core->uintToAtom(colour) });
    }
    // A Bitmap of the data on the stage at (x, y).
    ScriptObject* shown(ScriptObject* data, double x, double y)
    {
        // Only the data is passed, so snapping and smoothing keep their defaults until a case sets
        // them.
        ScriptObject* bitmap = construct(ApiClass::Bitmap, { data->toAtom() });
        // Needs makeRoot to have run, as the root is null before that.
        call(root, "addChild", { bitmap->toAtom() });
        set(bitmap, "x", number(x));
        set(bitmap, "y", number(y));
        return bitmap;
    }
    void setPixel32(ScriptObject* data, int32_t x, int32_t y, uint32_t colour)
    {
        // Goes through the script method, so the change takes the same path as one made by a
        // running movie.
        call(data, "setPixel32",
            { pondrak::AvmCore::intToAtom(x), pondrak::AvmCore::intToAtom(y), core->uintToAtom(colour) });
    }

    ScriptObject* root { nullptr };
};

TEST_F(ApiDisplayBitmaps, NewBitmapIsEmptyWithDefaults)
{
    runClean([&] {
        ScriptObject* bitmap = make(ApiClass::Bitmap);
        EXPECT_EQ(get(bitmap, "bitmapData"), pondrak::nullObjectAtom);
        EXPECT_EQ(string(get(bitmap, "pixelSnapping")), "auto");
        EXPECT_EQ(get(bitmap, "smoothing"), pondrak::falseAtom);
        // A failed ASSERT here leaves the lambda, not the test, so the cases below it would still
        // run.
        ASSERT_NE(node(bitmap), nullptr);
        EXPECT_TRUE(node(bitmap)->getLocalBounds(false).isEmpty());
        EXPECT_EQ(core->atomToNumber(get(bitmap, "width")), 0);

        // 100 x 50 pixels are 2000 x 1000 twips.
        ScriptObject* data = bitmapData(100, 50, true, 0xFF00FF00);
        set(bitmap, "bitmapData", data->toAtom());
        // Compares atoms, so the getter must return the very object that was set, not an equal
        // copy.
        EXPECT_EQ(get(bitmap, "bitmapData"), data->toAtom());
        foundation::SRECT bounds = node(bitmap)->getLocalBounds(false);
        EXPECT_EQ(bounds.xmax - bounds.xmin, 2000);
        EXPECT_EQ(bounds.ymax - bounds.ymin, 1000);
        EXPECT_EQ(core->atomToNumber(get(bitmap, "width")), 100);

        set(bitmap, "pixelSnapping", textAtom("never"));
        EXPECT_EQ(string(get(bitmap, "pixelSnapping")), "never");
        set(bitmap, "smoothing", pondrak::trueAtom);
        EXPECT_EQ(get(bitmap, "smoothing"), pondrak::trueAtom);
    });
    struct Case {
        const char* what;
        const char* value;
        const char* error;
    };
    // Matching is case-sensitive: "auto" is the default, yet "Auto" is refused. A null pointer in
    // the value column stands for a null string, which has an error of its own.
    const Case refused[] = {
        { "capitalised", "Auto", "Error #2008" },
        { "unknown", "sometimes", "Error #2008" },
        { "null", nullptr, "Error #2007" },
    };
    for (const Case& c : refused) {
        Report report = run([&] {
            ScriptObject* bitmap = make(ApiClass::Bitmap);
            set(bitmap, "pixelSnapping", c.value ? textAtom(c.value) : pondrak::nullStringAtom);
        });
        ASSERT_FALSE(report.completed()) << c.what;
        EXPECT_NE(report.message.find(c.error), std::string::npos) << c.what << ": " << report.message;
    }
}

// Each row shows bitmaps, changes them by script and reads pixels of the render.
TEST_F(ApiDisplayBitmaps, PixelsAreDrawnAndRedrawnAfterEveryChange)
{
    // The headless stage comes first because the root may be made only once the display player is
    // chosen.
    HeadlessStage stage(events());
    ASSERT_TRUE(stage.loaded());
    makeRoot();
    // A stage position and the colour expected there, as six lowercase hex digits without alpha.
    struct Probe {
        int32_t x, y;
        const char* colour;
    };
    // The work runs first, then one more render, then the probes; a case that renders inside its
    // work therefore checks a redraw and not a first drawing.
    struct Case {
        const char* what;
        std::function<void()> work;
        std::vector<Probe> probes;
    };
    // Declared outside the table because the lambdas capture them by reference; each case assigns
    // its own objects before using them.
    ScriptObject* data = nullptr;
    ScriptObject* first = nullptr;
    // What the stage shows where nothing is drawn, used by the probes just outside a bitmap.
    const char* white = "ffffff";
    const Case cases[] = {
        { "shown where placed",
            [&] {
                // Four pixels placed at 10 cover 10 to 13, so the probes at 14 and 9 lie just past
                // either edge.
                data = bitmapData(4, 4, true, 0xFF0000FF);
                first = shown(data, 10, 10);
            },
            { { 10, 10, "0000ff" }, { 13, 13, "0000ff" }, { 14, 13, white }, { 9, 10, white } } },
        { "a pixel set after showing is drawn",
            [&] {
                data = bitmapData(4, 4, true, 0xFF0000FF);
                first = shown(data, 10, 10);
                // Without this render the pixel would be set before anything was drawn, and the
                // case would pass even if later changes were never picked up.
                stage.render();
                setPixel32(data, 1, 2, 0xFF00FF00);
            },
            { { 11, 12, "00ff00" }, { 10, 12, "0000ff" } } },
        { "two bitmaps of one data both change",
            [&] {
                data = bitmapData(2, 2, false, 0xFF000000);
                first = shown(data, 0, 0);
                // The second bitmap shares the same data object, so one fillRect must reach both
                // places.
                shown(data, 20, 20);
                stage.render();
                call(data, "fillRect",
                    { construct(ApiClass::Rectangle, { number(0), number(0), number(2), number(2) })->toAtom(),
                        core->uintToAtom(0xFFFF0000) });
            },
            { { 1, 1, "ff0000" }, { 21, 21, "ff0000" }, { 22, 22, white } } },
        { "half transparent over white",
            [&] {
                // Alpha 0x80 leaves 127/255 of the white behind: red stays at 255, while green and
                // blue become 127, or 7f.
                data = bitmapData(2, 2, true, 0x80FF0000);
                first = shown(data, 0, 0);
            },
            { { 0, 0, "ff7f7f" } } },
        { "disposed shows nothing",
            [&] {
                data = bitmapData(4, 4, true, 0xFF0000FF);
                first = shown(data, 10, 10);
                // Draws the blue square first, so the white probe shows that disposal removes
                // something already drawn.
                stage.render();
                call(data, "dispose");
            },
            { { 11, 11, white } } },
        { "replaced data",
            [&] {
                // The old data is 4 x 4 and the new 2 x 2, so (12, 12) was blue in the first
                // render and must turn white. Green at (10, 10) would mean the old data still
                // reached the bitmap.
                data = bitmapData(4, 4, true, 0xFF0000FF);
                first = shown(data, 10, 10);
                stage.render();
                set(first, "bitmapData", bitmapData(2, 2, true, 0xFFFF0000)->toAtom());
                // The data shown before no longer reaches the bitmap.
                setPixel32(data, 0, 0, 0xFF00FF00);
            },
            { { 10, 10, "ff0000" }, { 11, 11, "ff0000" }, { 12, 12, white } } },
        { "scaled up without smoothing",
            [&] {
                // Each source pixel becomes a 4 x 4 block with a hard edge between columns 3 and
                // 4; blending would tint the probes on either side of it.
                data = bitmapData(2, 1, true, 0xFF0000FF);
                setPixel32(data, 1, 0, 0xFFFF0000);
                first = shown(data, 0, 0);
                set(first, "scaleX", number(4));
                set(first, "scaleY", number(4));
            },
            { { 1, 1, "0000ff" }, { 3, 3, "0000ff" }, { 4, 1, "ff0000" }, { 7, 3, "ff0000" }, { 8, 1, white } } },
        // Each block's middle 2 x 2 is white: a sample between the middle texels would be white.
        { "shrunk by 4 with smoothing: each 4 x 4 block's mean",
            [&] {
                data = bitmapData(8, 8, true, 0xFF000000);
                for (int32_t y = 0; y < 8; ++y) {
                    for (int32_t x = 0; x < 8; ++x) {
                        // Picks 4 of the 16 pixels in each block, so the mean is 255 * 4 / 16 =
                        // 63.75, read back as 3f.
                        if ((x % 4 == 1 || x % 4 == 2) && (y % 4 == 1 || y % 4 == 2))
                            setPixel32(data, x, y, 0xFFFFFFFF);
                    }
                }
                first = shown(data, 0, 0);
                set(first, "smoothing", pondrak::trueAtom);
                set(first, "scaleX", number(0.25));
                set(first, "scaleY", number(0.25));
            },
            { { 0, 0, "3f3f3f" }, { 1, 1, "3f3f3f" }, { 2, 0, white } } },
        { "shrunk, then changed: the smaller levels follow",
            [&] {
                data = bitmapData(8, 8, true, 0xFF000000);
                first = shown(data, 0, 0);
                set(first, "smoothing", pondrak::trueAtom);
                set(first, "scaleX", number(0.25));
                set(first, "scaleY", number(0.25));
                // Renders the black bitmap at reduced size before the fill, so that smaller levels
                // left over from this render would show black at (0, 0).
                stage.render();
                // Fills the left four of eight columns. At a quarter of the size that is column 0,
                // so (0, 1) turns red and (1, 1) stays black.
                call(data, "fillRect",
                    { construct(ApiClass::Rectangle, { number(0), number(0), number(4), number(8) })->toAtom(),
                        core->uintToAtom(0xFFFF0000) });
            },
            { { 0, 0, "ff0000" }, { 0, 1, "ff0000" }, { 1, 1, "000000" } } },
        { "locked changes are drawn once unlocked",
            [&] {
                data = bitmapData(2, 2, true, 0xFF0000FF);
                first = shown(data, 0, 0);
                stage.render();
                // The write falls between lock and unlock, with no render until after the unlock;
                // the probe at (1, 1) confirms that the untouched pixels stay blue.
                call(data, "lock");
                setPixel32(data, 0, 0, 0xFFFF0000);
                call(data, "unlock");
            },
            { { 0, 0, "ff0000" }, { 1, 1, "0000ff" } } },
    };
    for (const Case& c : cases) {
        // Each case has a run of its own, so a script error is reported for that case and the loop
        // goes on to the next.
        runClean([&] {
            c.work();
            stage.render();
            for (const Probe& probe : c.probes)
                EXPECT_EQ(stage.pixelText(probe.x, probe.y), probe.colour)
                    << c.what << " at " << probe.x << "," << probe.y;
            // Empties the root so that this case's bitmaps do not cover the next one's probes. The
            // checks above are EXPECT, not ASSERT, so a wrong colour does not skip this step.
            call(root, "removeChildren");
        });
    }
}

} // namespace
} // namespace api::display::testing
