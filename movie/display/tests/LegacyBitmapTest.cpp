// The legacy engine's BitmapData natives over the display's pixel data: each operation made through
// the natives changes the pixels as the same operation made on the pixel data directly (the way the
// newer script class makes it); clips are drawn into bitmaps as the stage shows them; attached bitmaps
// are drawn on the stage; a displacement filter's map shares the bitmap's pixels; applyFilter spreads
// its rows over the band workers the player lends.
#include "LegacyStageEngine.h"

#include "legacy/natives/ClipSupport.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/tests/LegacyTestPlayer.h"
#include "movie/display/BitmapDrawing.h"
#include "movie/display/BitmapPixels.h"
#include "movie/display/HeadlessMoviePlayer.h"
#include "movie/display/LegacyBitmapData.h"
#include "movie/display/LegacyDisplayBridge.h"
#include "movie/display/SObject.h"
#include "render/software/BandWorkerPool.h"
#include "render/software/SurfaceFilters.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace legacy;

// Method ids handed to bitmapDataNatives as NativeCallInfo::methodId, so each value must equal the
// number that native dispatches on. Id 0 is missing because the constructor takes it, through
// construct().
enum : int64_t { kFill = 3, kCopy = 4, kFilter = 5, kScroll = 6, kThreshold = 7, kDraw = 8, kDissolve = 9,
    kGetPixel32 = 10, kSetPixel32 = 11, kFlood = 12, kPerlin = 14, kColorTransform = 15, kPalette = 17, kMerge = 18,
    kNoise = 19, kChannel = 20, kClone = 21, kDispose = 22, kCompare = 24 };

// The legacy engine over the played stage fixture, with glimt.display.BitmapData installed as content
// installs it.
struct LegacyBitmapTest : ::testing::Test, movie::testing::LegacyStageEngine {
    // Leaves the engine without glimt when the fixture movie did not load, which is why each test
    // asserts loaded before anything else. Otherwise the class comes from the engine's own
    // ASconstructor, called with 1100 and 0, and is hung on two plain objects that stand for the
    // packages.
    LegacyBitmapTest()
    {
        if (!loaded)
            return;
        ScriptObject* global = engine->getGlobalObject(true);
        ScriptAtom asConstructor;
        engine->getMemberByName(global, "ASconstructor", &asConstructor);
        // Arguments go on the operand stack last first: i is 1 and then 0, so 0 is pushed before
        // 1100 and the first argument ends on top. The test i-- > 0 lets the unsigned counter stop
        // after 0.
        for (size_t i = 2; i-- > 0;)
            engine->operandStack().push(i == 0 ? n(1100) : n(0));
        ScriptAtom bitmapClass = engine->callMethodForResult(global, ScriptAtom(), 2, false, asConstructor.getObject());
        ScriptObject* display = engine->newScriptObject(0);
        display->setVariableByName("BitmapData", bitmapClass, 0);
        ScriptObject* package = engine->newScriptObject(0);
        package->setVariableByName("display", object(display), 0);
        global->setVariableByName("glimt", object(package), 0);
    }

    ScriptAtom n(double x) { return engine->newNumberAtom(x); }
    ScriptAtom s(const char* text)
    {
        ScriptAtom atom;
        atom.initString(engine.get(), text, engine->calcContentVersion());
        return atom;
    }
    ScriptAtom b(bool value)
    {
        ScriptAtom atom;
        atom.initBoolean(value);
        return atom;
    }
    ScriptAtom object(ScriptObject* o)
    {
        ScriptAtom atom;
        atom.initObject(o);
        return atom;
    }
    ScriptAtom clip(ScriptThread* timeline)
    {
        engine->timelineObject(timeline);
        ScriptAtom atom;
        atom.initClip(timeline);
        return atom;
    }
    // Calls a native directly, without running script. args is taken by value because info points
    // into it, so the vector has to live until the handler returns. A constructing call gives back
    // thisValue, the object the native set up, and any other call gives back result.
    ScriptAtom invoke(NativeFunction handler, int64_t methodId, const ScriptAtom& self, std::vector<ScriptAtom> args,
        bool construct = false)
    {
        NativeCallInfo info { engine.get(), engine->rootClip(), static_cast<int32_t>(args.size()), args.data(),
            construct, ScriptAtom(), self, methodId, 0, nullptr };
        handler(info);
        return construct ? info.thisValue : info.result;
    }
    ScriptAtom construct(NativeFunction handler, std::vector<ScriptAtom> args)
    {
        return invoke(handler, 0, object(engine->newScriptObject(0)), std::move(args), true);
    }
    // The fill passes through int32_t, so 0xFF000000 reaches the constructor as the negative
    // number -16777216. Other calls in the tests pass colours such as 0x80336699 as large positive
    // numbers, so both forms of a 32-bit colour are used.
    ScriptAtom make(int32_t width, int32_t height, bool transparent, uint32_t fill)
    {
        return construct(bitmapDataNatives, { n(width), n(height), b(transparent), n(static_cast<int32_t>(fill)) });
    }
    ScriptAtom call(const ScriptAtom& bitmap, int64_t methodId, std::vector<ScriptAtom> args = {})
    {
        return invoke(bitmapDataNatives, methodId, bitmap, std::move(args));
    }
    // filterNatives takes the class number as a second parameter and so does not fit invoke(),
    // which expects a handler of one parameter. The call info is filled here in the same way, as a
    // constructing call on a fresh object.
    ScriptAtom filter(uint32_t classNumber, std::vector<ScriptAtom> args)
    {
        ScriptAtom self = object(engine->newScriptObject(0));
        NativeCallInfo info { engine.get(), engine->rootClip(), static_cast<int32_t>(args.size()), args.data(), true,
            ScriptAtom(), self, 0, 0, nullptr };
        filterNatives(info, classNumber);
        return info.thisValue;
    }
    // A plain object with the four members stands in for a Rectangle, so no geometry class has to
    // be installed. point() and matrix() do the same for their types.
    ScriptAtom rect(double x, double y, double w, double h)
    {
        ScriptObject* o = engine->newScriptObject(0);
        o->setVariableByName("x", n(x), 0);
        o->setVariableByName("y", n(y), 0);
        o->setVariableByName("width", n(w), 0);
        o->setVariableByName("height", n(h), 0);
        return object(o);
    }
    ScriptAtom point(double x, double y)
    {
        ScriptObject* o = engine->newScriptObject(0);
        o->setVariableByName("x", n(x), 0);
        o->setVariableByName("y", n(y), 0);
        return object(o);
    }
    ScriptAtom matrix(double a, double b, double c, double d, double tx, double ty)
    {
        ScriptObject* o = engine->newScriptObject(0);
        const std::pair<const char*, double> members[] = { { "a", a }, { "b", b }, { "c", c }, { "d", d },
            { "tx", tx }, { "ty", ty } };
        for (const auto& [name, value] : members)
            o->setVariableByName(name, n(value), 0);
        return object(o);
    }
    ScriptAtom array(const std::vector<double>& values)
    {
        ScriptObject* a = engine->newScriptArray(0);
        for (size_t i = 0; i < values.size(); ++i)
            a->setElement(static_cast<int32_t>(i), n(values[i]));
        return object(a);
    }
    // Gives the bitmap's own pixel data, not a copy, so a comparison made after a native call sees
    // what that call wrote. The atom must hold a bitmap object that has pixel data.
    movie::BitmapPixelData& pixelsOf(const ScriptAtom& bitmap)
    {
        movie::LegacyBitmapData* data = movie::LegacyBitmapData::of(bitmapOfScriptObject(bitmap.getObject()));
        EXPECT_NE(data, nullptr);
        return data->pixels();
    }
    // The C string belongs to the caller: it is copied into result first and then released with
    // systemFree, which matches how the engine allocates it.
    std::string text(const ScriptAtom& value)
    {
        char* raw = engine->toCString(value);
        std::string result = raw;
        grumel::systemFree(raw);
        return result;
    }
    // The stage pixel as 0xRRGGBB.
    uint32_t stagePixel(int32_t x, int32_t y)
    {
        std::vector<uint8_t> rgba = movieHost.display().rgba();
        size_t i = (static_cast<size_t>(y) * static_cast<size_t>(movieHost.width()) + static_cast<size_t>(x)) * 4;
        return uint32_t(rgba[i]) << 16 | uint32_t(rgba[i + 1]) << 8 | rgba[i + 2];
    }
    // Joins number and name into one string for each error, so a failed comparison with the empty
    // list prints which errors were raised.
    std::vector<std::string> errorNames() const
    {
        std::vector<std::string> names;
        for (const auto& error : engine->raisedErrors())
            names.push_back(std::to_string(error.number) + " " + error.name);
        return names;
    }

};

// A colour transform of 8.8 multipliers and offsets, red, green, blue, alpha each.
glimt::render::ColorTransform colorTransform(int16_t redMultiplier, int16_t greenMultiplier, int16_t blueMultiplier,
    int16_t alphaMultiplier, int16_t redOffset, int16_t greenOffset, int16_t blueOffset, int16_t alphaOffset)
{
    // The fields are not in the order of the parameters: the flags come first, then alpha, red,
    // green and blue, each as a multiplier followed by its offset. Multipliers count in 256ths, so
    // 128 is 0.5 and 512 is 2.
    glimt::render::ColorTransform transform { 0, alphaMultiplier, alphaOffset, redMultiplier, redOffset, greenMultiplier,
        greenOffset, blueMultiplier, blueOffset };
    // The flags were given as 0 above and are worked out here from the multipliers and offsets, so
    // this has to follow the filling of the fields.
    transform.calcFlags();
    return transform;
}

// The first pixel where two bitmaps differ, as "x,y stored a / stored b", or "" when they agree.
std::string firstDifference(const movie::BitmapPixelData& a, const movie::BitmapPixelData& b)
{
    // The loops walk the size of a and read b at the same coordinates, so unequal sizes have to be
    // turned away first.
    if (a.width() != b.width() || a.height() != b.height())
        return "sizes differ";
    for (int32_t y = 0; y < a.height(); ++y) {
        for (int32_t x = 0; x < a.width(); ++x) {
            if (*a.pixelAt(x, y) != *b.pixelAt(x, y)) {
                char text[64];
                // The longest text is two 11-character integers, two 8-digit values and five
                // separators, 43 characters and a terminator, so 64 bytes are enough.
                std::snprintf(text, sizeof text, "%d,%d %08x / %08x", x, y, *a.pixelAt(x, y), *b.pixelAt(x, y));
                return text;
            }
        }
    }
    return "";
}

// Runs a table of operations twice, once through the natives and once on the pixel data, from
// equal starting pixels. Since both paths share the pixel code, what is really under test is how
// the natives read their arguments, fill in those left out and choose the value they return.
TEST_F(LegacyBitmapTest, NativesChangeThePixelsAsTheNewerClassDoes)
{
    ASSERT_TRUE(loaded);
    using Pixels = movie::BitmapPixelData;
    struct Case {
        const char* name;
        // Through the natives, on the legacy target and source; the result as text.
        std::function<std::string(const ScriptAtom& target, const ScriptAtom& source)> natives;
        // Directly on copies of them, as the newer class calls the pixel data.
        std::function<void(Pixels& target, Pixels& source)> direct;
        // Text the native's return value must have. Null leaves the value unchecked, and then the
        // case compares pixels alone.
        const char* result;
    };
    // Entry i holds (255 - i) << 8, so a red of 0 maps to 0xFF00 and a red of 255 to 0. The
    // inverted red therefore lands in the green byte, which shows that a table entry is a whole
    // colour value and not a single channel.
    std::vector<double> redTable(256);
    for (int i = 0; i < 256; ++i)
        redTable[static_cast<size_t>(i)] = static_cast<double>((255 - i) << 8);
    // Direct rectangles are written left, right, top, bottom, so rect(2, 3, 5, 4) becomes { 2, 7,
    // 3, 7 }. Some cases pin down what the natives do to their arguments: floodFill premultiplies
    // the colour before the pixel data gets it, and noise with a low of 200 and a high of 100 must
    // act as 200 to 200.
    const Case cases[] = {
        { "fillRect",
            [&](auto& t, auto&) { return text(call(t, kFill, { rect(2, 3, 5, 4), n(0x80336699) })); },
            [](Pixels& t, Pixels&) { t.fillRect({ 2, 7, 3, 7 }, 0x80336699); }, "0" },
        { "setPixel32",
            [&](auto& t, auto&) { return text(call(t, kSetPixel32, { n(4), n(5), n(0x40FF8000) })); },
            [](Pixels& t, Pixels&) { t.setPixel32(4, 5, 0x40FF8000); }, "0" },
        { "copyPixels",
            [&](auto& t, auto& src) { return text(call(t, kCopy, { src, rect(1, 1, 8, 6), point(4, 5) })); },
            [](Pixels& t, Pixels& src) { t.copyPixels(src, { 1, 9, 1, 7 }, { 4, 5 }, nullptr, { 0, 0 }, false); }, "0" },
        { "copyPixels with an alpha bitmap",
            [&](auto& t, auto& src) {
                // The alpha bitmap, its point and the merge flag are optional trailing arguments.
                // The plain copyPixels case leaves them out and is matched by a null alpha bitmap
                // and false.
                return text(call(t, kCopy, { src, rect(0, 0, 10, 10), point(3, 1), src, point(2, 2), b(true) }));
            },
            [](Pixels& t, Pixels& src) { t.copyPixels(src, { 0, 10, 0, 10 }, { 3, 1 }, &src, { 2, 2 }, true); }, "0" },
        { "copyPixels onto itself, overlapping",
            [&](auto& t, auto&) { return text(call(t, kCopy, { t, rect(0, 0, 10, 8), point(2, 2) })); },
            [](Pixels& t, Pixels&) { t.copyPixels(t, { 0, 10, 0, 8 }, { 2, 2 }, nullptr, { 0, 0 }, false); }, "0" },
        { "scroll",
            [&](auto& t, auto&) { return text(call(t, kScroll, { n(3), n(-2) })); },
            [](Pixels& t, Pixels&) { t.scroll(3, -2); }, "0" },
        { "threshold",
            [&](auto& t, auto& src) {
                // The operation arrives as the string ">" and has to be turned into
                // ThresholdOperation::Greater. The three numbers after it keep the same order on
                // both paths: threshold, colour, mask.
                return text(call(t, kThreshold,
                    { src, rect(0, 0, 16, 12), point(0, 0), s(">"), n(0x80000000), n(0xFF00FF00), n(0xFF000000), b(true) }));
            },
            [](Pixels& t, Pixels& src) {
                t.threshold(src, { 0, 16, 0, 12 }, { 0, 0 }, movie::ThresholdOperation::Greater, 0x80000000, 0xFF00FF00,
                    0xFF000000, true);
            },
            nullptr },
        { "pixelDissolve",
            [&](auto& t, auto& src) {
                // The seed 5 is the same on both paths, so the same 40 pixels should be picked.
                // The number returned is left unchecked.
                return text(call(t, kDissolve, { src, rect(0, 0, 16, 12), point(0, 0), n(5), n(40), n(0) }));
            },
            [](Pixels& t, Pixels& src) { t.pixelDissolve(src, { 0, 16, 0, 12 }, { 0, 0 }, 5, 40, 0); }, nullptr },
        { "paletteMap with only a red table",
            [&](auto& t, auto& src) {
                // One table is passed and the three after it are left out, which must reach the
                // pixel data as null tables.
                return text(call(t, kPalette, { src, rect(0, 0, 16, 12), point(0, 0), array(redTable) }));
            },
            [&](Pixels& t, Pixels& src) {
                std::vector<int32_t> red(redTable.begin(), redTable.end());
                const int32_t* const tables[4] = { red.data(), nullptr, nullptr, nullptr };
                t.paletteMap(src, { 0, 16, 0, 12 }, { 0, 0 }, tables);
            },
            "-1" },
        { "merge",
            [&](auto& t, auto& src) {
                // A 16 by 12 rectangle placed at (1, 1) runs one column and one row past the
                // target, so this case also covers cutting the area to the target's edges.
                return text(call(t, kMerge, { src, rect(0, 0, 16, 12), point(1, 1), n(128), n(64), n(32), n(200) }));
            },
            [](Pixels& t, Pixels& src) {
                const uint32_t multipliers[4] = { 128, 64, 32, 200 };
                t.merge(src, { 0, 16, 0, 12 }, { 1, 1 }, multipliers);
            },
            "-1" },
        { "copyChannel red to alpha",
            [&](auto& t, auto& src) { return text(call(t, kChannel, { src, rect(0, 0, 16, 12), point(0, 0), n(1), n(8) })); },
            [](Pixels& t, Pixels& src) { t.copyChannel(src, { 0, 16, 0, 12 }, { 0, 0 }, 1, 8); }, "-1" },
        { "floodFill",
            [&](auto& t, auto&) { return text(call(t, kFlood, { n(0), n(0), n(0x80FF0000) })); },
            [](Pixels& t, Pixels&) { t.floodFill(0, 0, movie::premultiplyColor(0x80FF0000)); }, nullptr },
        { "noise",
            [&](auto& t, auto&) { return text(call(t, kNoise, { n(11), n(200), n(100), n(5), b(false) })); },
            [](Pixels& t, Pixels&) { t.noise(11, 200, 200, 5, false); }, "0" },
        { "perlinNoise",
            [&](auto& t, auto&) {
                return text(call(t, kPerlin, { n(8), n(6), n(2), n(9), b(false), b(true), n(7), b(false) }));
            },
            [](Pixels& t, Pixels&) {
                // The native call names no octave offsets, so it has to behave as if zeros were
                // given for both axes. One array serves for both arguments.
                const double offsets[3] = { 0, 0, 0 };
                t.perlinNoise(8, 6, 2, 9, false, true, 7, false, offsets, offsets);
            },
            "0" },
        { "colorTransform",
            [&](auto& t, auto&) {
                ScriptAtom transform = construct(colorTransformNatives, { n(0.5), n(1), n(2), n(1), n(10), n(-20), n(0), n(0) });
                return text(call(t, kColorTransform, { rect(1, 1, 9, 7), transform }));
            },
            [](Pixels& t, Pixels&) {
                // The script's multipliers 0.5, 1, 2 and 1 become 128, 256, 512 and 256, while the
                // offsets pass unchanged. rect(1, 1, 9, 7) ends at 10 across and 8 down.
                t.applyColorTransform({ 1, 10, 1, 8 }, colorTransform(128, 256, 512, 256, 10, -20, 0, 0));
            },
            "-1" },
        { "applyFilter blur",
            [&](auto& t, auto& src) {
                return text(call(t, kFilter, { src, rect(2, 2, 8, 6), point(1, 1), filter(1102, { n(3), n(2), n(1) }) }));
            },
            [](Pixels& t, Pixels& src) {
                // Built by hand to equal what the blur class makes of its arguments 3, 2 and 1:
                // the two blur sizes and then the number of passes.
                glimt::render::FilterRecord record;
                record.kind = glimt::render::FilterKind::Blur;
                record.blurX = 3;
                record.blurY = 2;
                record.passes = 1;
                t.applyFilter(src, { 2, 10, 2, 8 }, { 1, 1 }, *glimt::render::makeSurfaceFilter(record), {});
            },
            "0" },
        { "applyFilter displacement with a map bitmap",
            [&](auto& t, auto& src) {
                ScriptAtom displacement
                    = filter(1111, { src, point(1, 0), n(1), n(2), n(6), n(-4), s("clamp"), n(0), n(0) });
                // The target is its own source here, so the filter is also compared when it reads
                // and writes the same bitmap.
                return text(call(t, kFilter, { t, rect(0, 0, 16, 12), point(0, 0), displacement }));
            },
            [](Pixels& t, Pixels& src) {
                glimt::render::FilterRecord record;
                record.kind = glimt::render::FilterKind::DisplacementMap;
                // The record shares the source's canvas instead of copying it, as the native
                // filter does with its map. The later check of the source shows that filtering
                // leaves the map's pixels alone.
                record.displacement.map = src.sharedCanvas();
                record.displacement.mapPointX = 1;
                record.displacement.componentX = 1;
                record.displacement.componentY = 2;
                record.displacement.scaleX = 6;
                record.displacement.scaleY = -4;
                record.displacement.mode = glimt::render::DisplacementMode::Clamp;
                record.displacement.color = 0;
                t.applyFilter(t, { 0, 16, 0, 12 }, { 0, 0 }, *glimt::render::makeSurfaceFilter(record), {});
            },
            "0" },
        { "draw a bitmap scaled, tinted and clipped",
            [&](auto& t, auto& src) {
                ScriptAtom transform = construct(colorTransformNatives, { n(1), n(0.5), n(1), n(1), n(0), n(0), n(40), n(0) });
                return text(call(t, kDraw, { src, matrix(1.5, 0, 0, 0.75, 20, 40), transform, s("multiply"), rect(1, 1, 12, 9),
                    b(true) }));
            },
            [](Pixels& t, Pixels& src) {
                movie::DrawPlacement placement;
                placement.matrix.setIdentity(nullptr);
                placement.matrix.convertToFloat();
                placement.matrix.setA(1.5);
                placement.matrix.setD(0.75);
                // The placement counts 20 units to a pixel, so the script matrix's 20 and 40 are
                // written as 400 and 800.
                placement.matrix.tx = 400;
                placement.matrix.ty = 800;
                placement.colorTransform = colorTransform(256, 128, 256, 256, 0, 0, 40, 0);
                // Numeric form of the mode that the native path names with the string "multiply".
                placement.blendMode = 3;
                placement.clip = { 1, 13, 1, 10 };
                placement.smoothing = true;
                movie::drawBitmapInto(t, src, placement);
            },
            "0" },
    };
    for (const Case& c : cases) {
        // A transparent target and an opaque source, both of noise, the same through both paths.
        ScriptAtom target = make(16, 12, true, 0x00000000);
        ScriptAtom source = make(16, 12, false, 0xFF000000);
        // Fixed seeds make the noise the same on every run. Channel mask 15 includes alpha (8),
        // which gives the target varied transparency, while the source's mask 7 leaves alpha out.
        call(target, kNoise, { n(3), n(0), n(255), n(15), b(false) });
        call(source, kNoise, { n(4), n(0), n(255), n(7), b(false) });
        movie::BitmapPixelData directTarget;
        movie::BitmapPixelData directSource;
        // Copies have to be taken after the noise and before the native runs. Taken later, they
        // would already hold the change and the direct call would apply it twice.
        ASSERT_TRUE(directTarget.copyFrom(pixelsOf(target)));
        ASSERT_TRUE(directSource.copyFrom(pixelsOf(source)));
        std::string result = c.natives(target, source);
        c.direct(directTarget, directSource);
        if (c.result)
            EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(firstDifference(pixelsOf(target), directTarget), "") << c.name;
        // Catches an operation that writes into its source, which the comparison of the targets
        // alone would miss.
        EXPECT_EQ(firstDifference(pixelsOf(source), directSource), "") << c.name;
    }
    // Errors gather in the engine over the whole loop, so one check at the end covers all the
    // cases.
    EXPECT_EQ(errorNames(), std::vector<std::string> {});
}

// Compares the draw native with the renderer in two ways: the whole root clip pixel by pixel
// against the stage, then one attached clip against probe points worked out by hand.
TEST_F(LegacyBitmapTest, AClipDrawnIntoABitmapLooksAsTheStageShowsIt)
{
    ASSERT_TRUE(loaded);
    // The stage pixels read in this test come from this render, as it is the test's one call to
    // render.
    movieHost.render();
    // The root clip drawn whole, then an attached blue square drawn alone, moved 5 pixels down and
    // tinted red.
    ScriptAtom whole = make(100, 100, false, 0xFFFFFFFF);
    EXPECT_EQ(text(call(whole, kDraw, { clip(engine->rootClip()) })), "0");
    std::vector<uint8_t> stage = movieHost.display().rgba();
    int32_t differing = 0;
    for (int32_t y = 0; y < 100; ++y) {
        for (int32_t x = 0; x < 100; ++x) {
            // Four bytes to a pixel, rows of 100: the pixel at (95, 5) starts at byte (5 * 100 +
            // 95) * 4 = 2380.
            size_t i = (static_cast<size_t>(y) * 100 + static_cast<size_t>(x)) * 4;
            uint32_t shown = uint32_t(stage[i]) << 16 | uint32_t(stage[i + 1]) << 8 | stage[i + 2];
            // A mismatch adds 1. Alpha is masked off because the stage value is put together
            // without it.
            differing += (pixelsOf(whole).getPixel32(x, y) & 0xFFFFFF) != shown;
        }
    }
    EXPECT_EQ(differing, 0);
    // Proves that the stage really shows something, since two blank pictures would also have no
    // differing pixels.
    EXPECT_EQ(stagePixel(95, 5), 0x0000FFu);

    ScriptAtom tile = invoke(clipNatives, 0, clip(engine->rootClip()), { s("Tile"), s("tile"), n(5) });
    ASSERT_EQ(tile.getType(), kTypeClip);
    ScriptThread* square = tile.toScriptThread();
    // Moves the attached clip 50 pixels right on the stage, so that the probes below can tell
    // whether draw wrongly takes the clip's own position into account.
    engine->setPropertyByIndex(square, 0, n(50));
    ScriptAtom alone = make(20, 20, true, 0);
    // Zero colour multipliers wipe out the clip's own colour and the red offset of 255 replaces
    // it, so blue 0x0000FF becomes 0xFF0000. The alpha multiplier of 1 keeps the square's
    // coverage.
    ScriptAtom red = construct(colorTransformNatives, { n(0), n(0), n(0), n(1), n(255), n(0), n(0), n(0) });
    EXPECT_EQ(text(call(alone, kDraw, { clip(square), matrix(1, 0, 0, 1, 0, 5), red })), "0");
    struct Probe {
        int32_t x;
        int32_t y;
        uint32_t argb;
    };
    // The clip's own placement (50 pixels right) is left out: it covers 0..10 across and 5..15 down.
    const Probe probes[] = { { 0, 5, 0xFFFF0000 }, { 9, 14, 0xFFFF0000 }, { 5, 4, 0 }, { 10, 10, 0 }, { 5, 15, 0 } };
    // The first two probes are opposite corners of the square, and the others lie one pixel above,
    // right of and below it. Had the clip's own position been used, the square would start at 50,
    // beyond the 20-pixel bitmap, and the corners would read 0.
    for (const Probe& p : probes)
        EXPECT_EQ(pixelsOf(alone).getPixel32(p.x, p.y), p.argb) << p.x << "," << p.y;

    // What is neither a bitmap nor a clip is refused with -2.
    EXPECT_EQ(text(call(alone, kDraw, { s("nowhere") })), "-2");
    // Also shows that the refused draw above reports itself by its return value and raises no
    // script error.
    EXPECT_EQ(errorNames(), std::vector<std::string> {});
}

// Follows one attached bitmap through three renders: as attached, after a fill and after dispose.
// It is attached once, so the later pictures depend on the display reading the bitmap's current
// state.
TEST_F(LegacyBitmapTest, AnAttachedBitmapIsDrawnOnTheStageAndFollowsItsPixels)
{
    ASSERT_TRUE(loaded);
    ScriptAtom bitmap = make(10, 10, false, 0xFFFF0000);
    ScriptAtom root = clip(engine->rootClip());
    constexpr int64_t kAttachBitmap = 25;
    invoke(clipNatives, kAttachBitmap, root, { bitmap, n(7) });
    // Script depths are shifted by 0x4000 on the display list, so script depth 7 is found at
    // 16391.
    movie::SObject* node = movie::asSObject(movieHost.movie()->rootObject())->childAtDepth(0x4000 + 7);
    ASSERT_NE(node, nullptr);
    movieHost.render();
    EXPECT_EQ(stagePixel(5, 5), 0xFF0000u);
    // The bitmap is 10 pixels wide, so x = 12 lies beside it and shows the white stage.
    EXPECT_EQ(stagePixel(12, 5), 0xFFFFFFu);

    // Pixels changed by the natives show at the next frame; a disposed bitmap shows nothing.
    call(bitmap, kFill, { rect(0, 0, 5, 10), n(0xFF00FF00) });
    movieHost.render();
    EXPECT_EQ(stagePixel(2, 5), 0x00FF00u);
    // The fill covered the left five columns, so the right half must still be red. This tells a
    // partial update from a redraw in one colour.
    EXPECT_EQ(stagePixel(7, 5), 0xFF0000u);
    call(bitmap, kDispose);
    movieHost.render();
    EXPECT_EQ(stagePixel(7, 5), 0xFFFFFFu);
    EXPECT_EQ(errorNames(), std::vector<std::string> {});
}

TEST_F(LegacyBitmapTest, ADisplacementFiltersMapSharesTheBitmapsPixels)
{
    ASSERT_TRUE(loaded);
    ScriptAtom map = make(4, 4, true, 0xFF808080);
    ScriptAtom displacement = filter(1111, { map, point(0, 0), n(1), n(1), n(2), n(2), s("wrap"), n(0), n(0) });
    ASSERT_NE(displacement.getObject(), nullptr);
    constexpr int64_t kGetMapBitmap = 1;
    constexpr int64_t kSetMapBitmap = 2;
    // The lambda captures nothing, so it converts to a NativeFunction, and it supplies the class
    // number that filterNatives needs as its second argument.
    ScriptAtom readBack = invoke([](NativeCallInfo& info) { filterNatives(info, 1111); }, kGetMapBitmap, displacement, {});
    ASSERT_NE(readBack.getObject(), nullptr);
    EXPECT_EQ(text(call(readBack, 100)), "4");
    // A change through the map read back is a change of the map itself.
    call(readBack, kSetPixel32, { n(1), n(2), n(0xFF102030) });
    // getPixel32 gives a signed number, here -15720400, and the cast brings it back to 0xFF102030
    // for the comparison.
    EXPECT_EQ(static_cast<uint32_t>(engine->toInteger(call(map, kGetPixel32, { n(1), n(2) }))), 0xFF102030u);

    // Anything but a bitmap with pixels leaves the map as it was.
    invoke([](NativeCallInfo& info) { filterNatives(info, 1111); }, kSetMapBitmap, displacement, { n(3) });
    ScriptAtom still = invoke([](NativeCallInfo& info) { filterNatives(info, 1111); }, kGetMapBitmap, displacement, {});
    // Finding the pixel written earlier shows that the refused value 3 neither cleared nor
    // replaced the map. The expected number is cast to int32_t because the native's result is
    // signed.
    EXPECT_EQ(text(call(still, kGetPixel32, { n(1), n(2) })), text(n(static_cast<int32_t>(0xFF102030))));
    // A filter without a map reads undefined.
    ScriptAtom empty = filter(1111, {});
    EXPECT_EQ(invoke([](NativeCallInfo& info) { filterNatives(info, 1111); }, kGetMapBitmap, empty, {}).getType(),
        kTypeUndefined);
    EXPECT_EQ(errorNames(), std::vector<std::string> {});
}

// The band workers a player lends, here a pool of threads: the runs are counted, and the bands
// that went to the pool's threads.
class PoolFilterBands final : public FilterBandHost, public glimt::bitmap::BandWorkers {
public:
    explicit PoolFilterBands(int workers)
        : m_pool(workers)
    {
    }
    // Offers itself, not the pool, as the workers, so that acquire and run pass through the
    // counters here. The wait at the end keeps a band from still running once the filter call has
    // returned and its pixels may be read.
    void runFilter(const std::function<void(const glimt::render::FilterRouteContext&)>& run) override
    {
        ++runs;
        glimt::render::FilterRouteContext routes;
        routes.multiCore = true;
        routes.idleWorkers = m_pool.workerCount();
        routes.workers = this;
        run(routes);
        waitAll();
    }
    // Remembers how many workers were granted, since run() judges by that number whether a band
    // goes to a lent worker.
    int acquire(int maximum) override { return m_acquired = m_pool.acquire(maximum); }
    void run(int worker, std::function<void()> band) override
    {
        // With three workers acquired, bands for workers 0, 1 and 2 count and one for worker 3
        // does not. The band is passed on to the pool either way.
        bandsLent += worker < m_acquired ? 1 : 0;
        m_pool.run(worker, std::move(band));
    }
    void waitAll() override
    {
        m_pool.waitAll();
        // The loan ends with the wait, so a band run before the next acquire is not counted.
        m_acquired = 0;
    }
    int runs { 0 };
    // Grows over all runs and is not reset, so a caller compares it with an earlier reading.
    int bandsLent { 0 };

private:
    glimt::render::BandWorkerPool m_pool;
    int m_acquired { 0 };
};

// applyFilter asks the player's band host for its workers, and the rows cut into bands over them
// give the pixels one thread gives; without a host the filter runs on the calling thread.
TEST_F(LegacyBitmapTest, ApplyFilterOverThePlayersBandsMatchesOneThread)
{
    ASSERT_TRUE(loaded);
    ScriptAtom source = make(160, 120, true, 0);
    call(source, kNoise, { n(7), n(0), n(255), n(15), b(false) });
    // An opaque block from 40 to 110 across and 30 to 80 down gives the filters firm edges amid
    // the noise. It also contains (80, 60), the pixel probed at the end of each case.
    call(source, kFill, { rect(40, 30, 70, 50), n(static_cast<int32_t>(0xFF3080C0)) });
    struct Case {
        const char* what;
        ScriptAtom filter;
    };
    const Case cases[] = {
        { "drop shadow", filter(1101, { n(5), n(30), n(0x102030), n(0.8), n(6), n(4), n(1), n(2) }) },
        { "inner glow", filter(1103, { n(0xFF0000), n(1), n(9), n(9), n(2), n(1), b(true), b(false) }) },
        { "convolution",
            filter(1109, { n(3), n(3), array({ 1, 2, 1, 0, 3, 0, -1, 2, 1 }), n(7), n(4) }) },
        { "colour matrix",
            filter(1110, { array({ 0.5, 0.5, 0, 0, 10, 0, 1, 0.25, 0, 0, 0, 0, 1, 0, -20, 0, 0, 0, 0.9, 0 }) }) },
        { "displacement map", filter(1111, { source, point(3, 2), n(1), n(2), n(12.5), n(-7), s("clamp"), n(0), n(0) }) },
        { "blur", filter(1102, { n(7), n(5), n(3) }) },
    };
    PoolFilterBands bands(4);
    int lentBefore = 0;
    for (const Case& c : cases) {
        ASSERT_NE(c.filter.getObject(), nullptr) << c.what;
        ScriptAtom results[2];
        // Pass 0 runs without a host and gives the reference picture; pass 1 lends the pool. Each
        // pass filters into a new transparent bitmap, so nothing is left over from the other.
        for (int lent = 0; lent < 2; ++lent) {
            engine->setFilterBandHost(lent ? &bands : nullptr);
            results[lent] = make(160, 120, true, 0);
            EXPECT_EQ(text(call(results[lent], kFilter, { source, rect(0, 0, 160, 120), point(0, 0), c.filter })), "0")
                << c.what;
        }
        // The engine belongs to the fixture and outlives the local bands object, so its pointer is
        // taken back before the test ends.
        engine->setFilterBandHost(nullptr);
        EXPECT_EQ(firstDifference(pixelsOf(results[1]), pixelsOf(results[0])), "") << c.what;
        // The blur chooses its route by the idle workers and never splits its rows.
        EXPECT_EQ(bands.bandsLent > lentBefore, std::string(c.what) != "blur") << c.what;
        // Moves the mark up to the running total, so the next case is judged by its own bands.
        lentBefore = bands.bandsLent;
        // Rules out agreement between two empty pictures.
        EXPECT_NE(*pixelsOf(results[1]).pixelAt(80, 60), 0u) << c.what;
    }
    // The host is asked once for each case, the blur included, even though the blur lends out no
    // bands.
    EXPECT_EQ(bands.runs, int(std::size(cases)));
    EXPECT_EQ(errorNames(), std::vector<std::string> {});
}

} // namespace
