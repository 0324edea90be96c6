/*
 * Drives the bitmap natives directly through a fixture and checks what scripts would get back:
 * result codes, pixel values and new objects. Each call carries a numeric method selector and a
 * script object as self, and the natives either refuse the arguments or pass them on to a bitmap
 * that writes a line to the player's log. Tests therefore read two things, the returned value and
 * the log, and the log tells whether and with which converted arguments the engine was reached.
 * Taking the log also empties it, so the order of calls and log checks matters.
 */
#include "ClipTestTree.h"
#include "PixelBitmap.h"

#include "legacy/natives/ClipSupport.h"
#include "legacy/runtime/BitmapDataImpl.h"
#include "render/software/SurfaceFilters.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace legacytest;

namespace {

struct BitmapDataNatives : ::testing::Test {
    // The selector travels in the call record and picks the operation, so these numbers have to
    // match the ones the native function switches on. The four properties are read through the
    // same path as the methods, with selectors from 100 up.
    enum : int64_t { kGetPixel = 1, kSetPixel = 2, kFill = 3, kCopy = 4, kFilter = 5, kScroll = 6, kThreshold = 7,
        kDraw = 8, kDissolve = 9, kGetPixel32 = 10, kSetPixel32 = 11, kFlood = 12, kColorBounds = 13, kPerlin = 14,
        kColorTransform = 15, kHitTest = 16, kPalette = 17, kMerge = 18, kNoise = 19, kChannel = 20, kClone = 21,
        kDispose = 22, kFilterRect = 23, kCompare = 24, kWidth = 100, kHeight = 102, kRectangle = 104,
        kTransparent = 106 };

    BitmapPlayer player;
    // Declared after the player, so it is destroyed first, while the player still exists.
    TreeClip root { "", nullptr, 0 };

    // Natives that answer with a rectangle need a constructor at glimt.geom.Rectangle. The one
    // installed here keeps its arguments, so a test can read a result such as "0,0,7,8" without a
    // real rectangle class.
    BitmapDataNatives()
    {
        player.setLevel(0, &root);
        ScriptObject* geom = player.newScriptObject(0);
        geom->setVariableByName("Rectangle", player.object(player.newNativeFunction(ClipTreeFixture::keepArguments, 0)), 0);
        ScriptObject* package = player.newScriptObject(0);
        package->setVariableByName("geom", player.object(geom), 0);
        player.global()->setVariableByName("glimt", player.object(package), 0);
    }
    // Runs before either member is destroyed, so the clips let go of their script objects while
    // the player that made them is still alive.
    ~BitmapDataNatives() override { root.detachObjects(); }

    ScriptAtom n(double x) { return player.number(x); }
    ScriptAtom s(const char* text) { return player.string(text); }
    // A new BitmapData object, or undefined.
    ScriptAtom make(std::vector<ScriptAtom> args)
    {
        return player.invoke(bitmapDataNatives, 0, player.object(player.newScriptObject(0)), std::move(args), true);
    }
    // Fills in the call record by hand, going round name lookup and the operand stack. The
    // arguments are taken by value because the record holds only a pointer to them, which has to
    // stay valid until the native returns. A native that sets no result leaves the undefined value
    // the record starts with.
    ScriptAtom call(const ScriptAtom& self, int64_t method, std::vector<ScriptAtom> args = {})
    {
        NativeCallInfo info { &player, &root, static_cast<int32_t>(args.size()), args.data(), false, ScriptAtom(), self,
            method, 0, nullptr };
        bitmapDataNatives(info);
        return info.result;
    }
    std::string text(const ScriptAtom& value) { return player.text(value); }
    std::string arguments(const ScriptAtom& made) { return constructorArguments(player, made); }
    ScriptAtom rect(double x, double y, double w, double h)
    {
        ScriptObject* o = player.newScriptObject(0);
        o->setVariableByName("x", n(x), 0);
        o->setVariableByName("y", n(y), 0);
        o->setVariableByName("width", n(w), 0);
        o->setVariableByName("height", n(h), 0);
        return player.object(o);
    }
    ScriptAtom point(double x, double y)
    {
        ScriptObject* o = player.newScriptObject(0);
        o->setVariableByName("x", n(x), 0);
        o->setVariableByName("y", n(y), 0);
        return player.object(o);
    }
    ScriptAtom array(std::vector<double> values)
    {
        ScriptObject* a = player.newScriptArray(0);
        for (size_t i = 0; i < values.size(); ++i)
            a->setElement(static_cast<int32_t>(i), n(values[i]));
        return player.object(a);
    }
    std::vector<std::string> errorNames() const
    {
        std::vector<std::string> names;
        for (const auto& error : player.raisedErrors())
            names.push_back(std::to_string(error.number) + " " + error.name);
        return names;
    }
    // Empties the log as it reads it, so each check sees just the calls made since the previous
    // one.
    std::string takeLog()
    {
        std::string log = player.log;
        player.log.clear();
        return log;
    }
};

TEST_F(BitmapDataNatives, ConstructorArgumentsAndRefusals)
{
    struct Case {
        std::vector<ScriptAtom> args;
        const char* made; // width,height,transparent or "undefined"
    };
    // Sizes are cut to whole numbers and strings are converted: 3.9 and "2" give 3 by 2. One
    // argument alone, a zero width or a width of 101 gives undefined instead of an object.
    const Case cases[] = {
        { { n(10) }, "undefined" },
        { { n(10), n(5) }, "10,5,true" },
        { { n(3.9), s("2"), player.boolean(false), n(0) }, "3,2,false" },
        { { n(0), n(5) }, "undefined" },
        { { n(101), n(5) }, "undefined" },
    };
    for (const Case& c : cases) {
        ScriptAtom bitmap = make(c.args);
        // The properties can be read only from an object; a refused construction prints as
        // "undefined" and is compared in the same column.
        std::string made = bitmap.getObject()
            ? text(call(bitmap, kWidth)) + "," + text(call(bitmap, kHeight)) + "," + text(call(bitmap, kTransparent))
            : text(bitmap);
        EXPECT_EQ(made, c.made);
    }
    // A transparent bitmap starts filled with white; an opaque one with black when asked.
    EXPECT_EQ(text(call(make({ n(2), n(2) }), kGetPixel32, { n(0), n(0) })), "-1");
    // Colours come back as signed 32-bit numbers. The fill colour 0 has no alpha, but an opaque
    // bitmap stores 0xFF000000, which reads as -16777216; white, 0xFFFFFFFF, reads as -1.
    EXPECT_EQ(text(call(make({ n(2), n(2), player.boolean(false), n(0) }), kGetPixel32, { n(1), n(1) })), "-16777216");
    // One change for each bitmap made so far: two from the table and the two just above. The
    // refused sizes add none, and this check has to stay ahead of the next construction.
    EXPECT_EQ(player.displayChanges, 4);
    EXPECT_EQ(arguments(call(make({ n(7), n(8) }), kRectangle)), "0,0,7,8");
    EXPECT_TRUE(player.raisedErrors().empty());

    // With the engine off the constructor still returns an object, but a plain one with no bitmap
    // behind it, and raises error 1001. The list was checked to be empty just before, so entry 0
    // belongs to this call.
    player.engine = false;
    EXPECT_EQ(make({ n(10), n(5) }).getObject()->kind, kKindObject);
    ASSERT_EQ(player.raisedErrors().size(), 1u);
    EXPECT_EQ(player.raisedErrors()[0].number, 1001);
    EXPECT_EQ(player.raisedErrors()[0].name, "BitmapData");
}

TEST_F(BitmapDataNatives, PixelsFillAndColourForms)
{
    ScriptAtom opaque = make({ n(4), n(4), player.boolean(false), n(0) });
    ScriptAtom clear = make({ n(4), n(4), player.boolean(true), n(0) });
    // The rectangle covers columns and rows 1 to 2. So (1,2) takes the new colour, with alpha
    // raised from 00 to ff because the bitmap is opaque, while (0,0) keeps its black.
    EXPECT_EQ(text(call(opaque, kFill, { rect(1, 1, 2, 2), n(0x00123456) })), "0");
    // The number may be negative, and converting a negative double straight to an unsigned type is
    // undefined in C++. Going through int32_t first keeps the bit pattern for the hex text.
    EXPECT_EQ(hexText(static_cast<uint32_t>(static_cast<int32_t>(player.toNumber(call(opaque, kGetPixel32, { n(1), n(2) }))))), "ff123456");
    EXPECT_EQ(text(call(opaque, kGetPixel32, { n(0), n(0) })), "-16777216");
    EXPECT_EQ(text(call(clear, kFill, { rect(0, 0, 4, 4), n(0x80FF0000) })), "0");
    // A transparent bitmap stores colours multiplied by their alpha: for 0x80FF0000, red becomes
    // 255 * 128 / 255 = 128, or 0x80. Reading gives this stored form, not the colour passed in.
    EXPECT_EQ(hexText(static_cast<uint32_t>(static_cast<int32_t>(player.toNumber(call(clear, kGetPixel32, { n(3), n(3) }))))), "80800000");
    // The same pixel without its alpha byte: 0x80800000 becomes 0x800000.
    EXPECT_EQ(text(call(clear, kGetPixel, { n(3), n(3) })), std::to_string(0x800000));
    EXPECT_EQ(text(call(clear, kSetPixel32, { n(0), n(0), n(0xFF00FF00) })), "0");
    // This setter's colour has no alpha byte. The pixel reads back with alpha ff, which the 32-bit
    // write just before had given it.
    EXPECT_EQ(text(call(clear, kSetPixel, { n(0), n(0), n(0x0000FF) })), "0");
    EXPECT_EQ(hexText(static_cast<uint32_t>(static_cast<int32_t>(player.toNumber(call(clear, kGetPixel32, { n(0), n(0) }))))), "ff0000ff");
    // Flood fill and colour bounds take the stored form of their colour.
    EXPECT_EQ(text(call(clear, kFlood, { n(0), n(0), n(0x80FF0000) })), "1");
    // A start point outside the bitmap answers 0, yet the log below holds two flood entries, so
    // the native passes the point on and the bitmap itself turns it down.
    EXPECT_EQ(text(call(clear, kFlood, { n(-1), n(0), n(0x80FF0000) })), "0");
    // The mask goes through unchanged while the colour is multiplied by its alpha. The rectangle
    // 1,2,3,4 would end at row 6 of a bitmap 4 high, so it checks only that the bitmap's answer
    // reaches the Rectangle constructor in order.
    EXPECT_EQ(arguments(call(clear, kColorBounds, { n(0xFFFFFFFF), n(0x80FF0000), player.boolean(false) })), "1,2,3,4");
    EXPECT_EQ(takeLog(), "flood 80800000;flood 80800000;bounds ffffffff 80800000;");
}

TEST_F(BitmapDataNatives, ResultCodes)
{
    ScriptAtom bitmap = make({ n(10), n(10) });
    ScriptAtom other = make({ n(10), n(10) });
    ScriptAtom disposed = make({ n(10), n(10) });
    // Has to happen before the cases run. The script object outlives its pixels, which lets a
    // disposed bitmap be told from an object that never was one: copy answers -3 for the first and
    // -2 for the second.
    call(disposed, kDispose);
    ScriptAtom narrow = make({ n(9), n(10) });
    ScriptAtom short_ = make({ n(10), n(9) });
    ScriptAtom plain = player.object(player.newScriptObject(0));
    struct Case {
        int64_t method;
        std::vector<ScriptAtom> args;
        const char* result;
    };
    // The codes have no shared meaning across methods. For copy, -3 is a disposed source and -4 a
    // bad rectangle; for compare, -3 is a different width and -4 a different height, and a
    // disposed bitmap counts as no bitmap, -2.
    const Case cases[] = {
        { kCopy, { plain, rect(0, 0, 2, 2), point(1, 1) }, "-2" },
        { kCopy, { s("nothing"), rect(0, 0, 2, 2), point(1, 1) }, "-2" },
        { kCopy, { disposed, rect(0, 0, 2, 2), point(1, 1) }, "-3" },
        { kCopy, { other, n(4), point(1, 1) }, "-4" },
        { kCopy, { other, rect(0, 0, 2, 2), point(1, 1) }, "0" },
        { kCopy, { other, rect(0, 0, 2, 2) }, "-1" },
        { kFilter, { other, rect(0, 0, 2, 2), point(0, 0), plain }, "-5" },
        { kFilter, { plain, rect(0, 0, 2, 2), point(0, 0), plain }, "-2" },
        { kFilterRect, { rect(0, 0, 2, 2), plain }, "-2" },
        { kFilterRect, { n(1), plain }, "-1" },
        { kCompare, { other }, "0" },
        { kCompare, { narrow }, "-3" },
        { kCompare, { short_ }, "-4" },
        { kCompare, { plain }, "-2" },
        { kCompare, { disposed }, "-2" },
        { kColorTransform, { n(1) }, "-2" },
        { kColorTransform, { rect(0, 0, 2, 2), plain }, "-3" },
        { kColorTransform, { rect(0, 0, 2, 2) }, "-1" },
        { kHitTest, { n(1), n(0), point(1, 1) }, "-2" },
        { kHitTest, { point(0, 0), n(0), n(3) }, "-3" },
        { kHitTest, { point(0, 0), n(0), other, n(3) }, "-4" },
        { kHitTest, { point(0, 0), n(0), other, point(5, 5) }, "false" },
        { kHitTest, { point(0, 0), n(300), rect(0, 0, 1, 1) }, "true" },
        { kMerge, { other, rect(0, 0, 2, 2), point(0, 0), n(1), n(1) }, "-1" },
        { kDraw, {}, "-1" },
        { kDraw, { plain }, "-2" },
        { kDraw, { disposed }, "-3" },
        { kDraw, { other, n(1) }, "-4" },
        { kScroll, { n(1) }, "-1" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(call(bitmap, c.method, c.args)), c.result) << c.method << " " << c.args.size();
    // Refused calls leave no entry, so the log shows which cases got through to the bitmap. The
    // last entry also shows the alpha threshold of 300 cut to 255.
    EXPECT_EQ(takeLog(), "copy 0,0 to 1,1;transform 256 0;hit bitmap 0 5 1;hit rect 255;");
    // A copy onto itself that needs a temporary surface it cannot have fails with -4.
    static_cast<PixelBitmap*>(bitmapOfScriptObject(bitmap.getObject()))->allowTemporary = false;
    // Source columns 0 to 3 and target columns 1 to 4 overlap, and the same holds for the rows, so
    // the copy cannot read and write in place. The switch stays off for this bitmap, so cases that
    // need a temporary surface belong before it.
    EXPECT_EQ(text(call(bitmap, kCopy, { bitmap, rect(0, 0, 4, 4), point(1, 1) })), "-4");
}

TEST_F(BitmapDataNatives, DisposedBitmapsAnswerMinusOne)
{
    ScriptAtom bitmap = make({ n(4), n(4) });
    ScriptAtom other = make({ n(4), n(4) });
    EXPECT_EQ(text(call(bitmap, kDispose)), "-1");
    const int64_t methods[] = { kGetPixel, kSetPixel, kFill, kCopy, kScroll, kThreshold, kGetPixel32, kFlood, kNoise,
        kClone, kDispose, kCompare, kWidth, kRectangle, kTransparent, kColorTransform, kHitTest };
    // -1 is also the answer to missing arguments. Seven are passed, in the order threshold takes
    // them, so that a short list is not what produces the -1.
    std::vector<ScriptAtom> args { other, rect(0, 0, 1, 1), point(0, 0), s("<"), n(0), n(0), n(0) };
    for (int64_t method : methods)
        EXPECT_EQ(text(call(bitmap, method, args)), "-1") << method;
    // The disposed check comes before any work on pixels: none of the calls left an entry.
    EXPECT_EQ(takeLog(), "");
}

TEST_F(BitmapDataNatives, EngineCallsTakeClampedArguments)
{
    ScriptAtom bitmap = make({ n(10), n(10) });
    ScriptAtom source = make({ n(10), n(10) });
    ScriptAtom rgb = make({ n(10), n(10), player.boolean(false), n(0) });
    ScriptAtom area = rect(0, 0, 5, 5);
    ScriptAtom origin = point(2, 3);
    // The version is part of the case because the natives treat colours differently by content
    // version.
    struct Case {
        int version;
        ScriptAtom self;
        int64_t method;
        std::vector<ScriptAtom> args;
        const char* result;
        const char* log;
    };
    // From the threshold cases: at version 10 the colour 0x80FF0000 arrives as 80800000, at
    // version 8 unchanged. Out-of-range numbers are clamped: noise raises a high of 100 to its low
    // of 200, merge turns 300 into 256 and -5 into 0, perlin cuts 40 octaves to 30. Left-out
    // arguments get defaults, such as mask ffffffff or channels 7. Palette, merge and channel
    // answer -1 even when they succeed, so only the log separates success from refusal there.
    const Case cases[] = {
        { 10, bitmap, kThreshold, { source, area, origin, s("=<"), n(0x10), n(0x80FF0000) }, "7",
            "threshold 0 10 80800000 ffffffff;" },
        { 8, bitmap, kThreshold, { source, area, origin, s(">="), n(1), n(0x80FF0000), n(0xFF), player.boolean(true) }, "7",
            "threshold 5 1 80ff0000 ff copy;" },
        { 10, bitmap, kDissolve, { source, area, origin, n(5), n(20) }, "25", "dissolve 5 20 0;" },
        { 10, bitmap, kNoise, { n(3), n(200), n(100) }, "0", "noise 3 200 200 7;" },
        { 10, bitmap, kNoise, { n(3), n(-4), n(400), n(1), player.boolean(true) }, "0", "noise 3 0 255 1 grey;" },
        { 10, bitmap, kPalette, { source, area, origin, array({ 0, 9 }) }, "-1", "palette 9 - - -;" },
        { 10, bitmap, kPalette, { source, area, origin, n(1), array({ 0, -1 }), ScriptAtom(), array({}) }, "-1",
            "palette - -1 - 0;" },
        { 10, bitmap, kMerge, { source, area, origin, n(300), n(-5), n(128) }, "-1", "merge 256 0 128 256;" },
        { 10, bitmap, kChannel, { source, area, origin, n(1), n(8) }, "-1", "channel 1 8;" },
        { 10, bitmap, kPerlin, { n(10), n(20), n(40), n(6), player.boolean(true), player.boolean(false) }, "0",
            "perlin 10,20 30 6 stitch 7 0/0 0/0 0/0;" },
        { 10, bitmap, kPerlin, { n(10), n(20), n(2), n(6), player.boolean(false), player.boolean(true), n(3),
            player.boolean(true), point(4, 5) }, "0", "perlin 10,20 2 6 fractal 3 grey 4/5 4/5;" },
        { 10, bitmap, kScroll, { n(-2), n(3) }, "0", "scroll -2,3;" },
        { 10, rgb, kCopy, { source, area, origin, source, point(1, 1), player.boolean(true) }, "0",
            "copy 0,0 to 2,3 alpha merge;" },
        { 10, rgb, kCopy, { source, area, origin, rgb, point(1, 1) }, "0", "copy 0,0 to 2,3;" },
        { 10, bitmap, kHitTest, { point(0, 0), n(-3), point(1, 1) }, "true", "hit point 0;" },
    };
    for (const Case& c : cases) {
        // Set on the shared player and not restored, so the last case's version, 10, also holds
        // for the call after the loop.
        player.setContentVersion(c.version);
        EXPECT_EQ(text(call(c.self, c.method, c.args)), c.result) << c.log;
        EXPECT_EQ(takeLog(), c.log);
    }
    // An entry that is not a point counts as 0/0 and does not shift the ones after it. With two
    // octaves the third point is not used, so the log ends with "1/2 0/0".
    ScriptObject* offsets = player.newScriptArray(0);
    offsets->setElement(0, point(1, 2));
    offsets->setElement(1, n(4));
    offsets->setElement(2, point(7, 8));
    call(bitmap, kPerlin, { n(0), n(0), n(2), n(1), player.boolean(false), player.boolean(false), n(7),
        player.boolean(false), player.object(offsets) });
    EXPECT_EQ(takeLog(), "perlin 0,0 2 1 7 1/2 0/0;");
}

TEST_F(BitmapDataNatives, FiltersRunThroughTheEngine)
{
    ScriptAtom bitmap = make({ n(10), n(10) });
    ScriptAtom source = make({ n(10), n(10) });
    ScriptAtom blur = player.invoke(filterClassNative<1102>, 0, player.object(player.newScriptObject(0)), { n(4), n(4), n(1) }, true);
    ASSERT_NE(blur.getObject(), nullptr);
    EXPECT_EQ(text(call(bitmap, kFilter, { source, rect(0, 0, 5, 5), point(2, 0), blur })), "0");
    // Unlike the argument codes, -6 comes back after the filter was tried: the log below has an
    // entry for the width of 200 too.
    EXPECT_EQ(text(call(bitmap, kFilter, { source, rect(0, 0, 200, 5), point(2, 0), blur })), "-6");
    EXPECT_EQ(takeLog(), "filter 1 5 to 2;filter 1 200 to 2;");
    // The filter's reach grows the rectangle; what lies outside the bitmap is cut first.
    ScriptAtom grown = call(bitmap, kFilterRect, { rect(-5, 2, 20, 3), blur });
    // Nothing of this rectangle lies inside the 10 by 10 bitmap, so the result is empty and the
    // reach is not added.
    ScriptAtom none = call(bitmap, kFilterRect, { rect(20, 20, 5, 5), blur });
    EXPECT_EQ(arguments(none), "0,0,0,0");
    // From here on this local hides the fixture's text() function, so no later line in the test
    // can call it.
    std::string text = arguments(grown);
    // std::stoi throws on an empty string, so the test has to stop here if no rectangle was made.
    ASSERT_FALSE(text.empty());
    // Cutting -5,2,20,3 to the bitmap leaves 0,2,10,3. The left edge starts at 0, so its new value
    // is the reach negated. A reach of 2 would give -2,0,14,7.
    int reach = -std::stoi(text.substr(0, text.find(',')));
    // Without this a filter that grows nothing would pass the next check with 0,2,10,3.
    EXPECT_GT(reach, 0);
    EXPECT_EQ(text, std::to_string(-reach) + "," + std::to_string(2 - reach) + "," + std::to_string(10 + 2 * reach) + ","
        + std::to_string(3 + 2 * reach));
}

TEST_F(BitmapDataNatives, DrawBitmapsAndClips)
{
    ScriptAtom bitmap = make({ n(10), n(10) });
    ScriptAtom source = make({ n(4), n(4) });
    ScriptObject* matrix = player.newScriptObject(0);
    // Only the first entry names std::pair; the element type is deduced from it and the other
    // braces convert to it.
    for (auto [name, value] : { std::pair { "a", 2.0 }, { "b", 0.0 }, { "c", 0.0 }, { "d", 2.0 }, { "tx", 3.0 }, { "ty", 0.0 } })
        matrix->setVariableByName(name, n(value), 0);
    ScriptObject* tint = player.newScriptObject(0);
    player.invoke(colorTransformNatives, 0, player.object(tint), { n(0.5), n(1), n(1), n(1), n(0), n(0), n(0), n(0) }, true);
    struct Case {
        std::vector<ScriptAtom> args;
        const char* log;
    };
    // The translation is passed in twentieths of a pixel, so tx 3 becomes 60, and a multiplier of
    // 0.5 becomes 128 out of 256. Arguments of the wrong type fall back to defaults in the last
    // case: no tint, and the whole bitmap as clip. Blend names are case-sensitive, so "Multiply"
    // gives the normal mode 1, not 3.
    const Case cases[] = {
        { { source }, "draw 4 a=1 tx=0 red=256 blend=1 clip=10;" },
        { { source, player.object(matrix), player.object(tint), s("multiply"), rect(0, 0, 5, 5), player.boolean(true) },
            "draw 4 a=2 tx=60 red=128 blend=3 clip=5 smooth;" },
        { { source, player.object(matrix), n(3), s("Multiply"), n(1) }, "draw 4 a=2 tx=60 red=256 blend=1 clip=10;" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(call(bitmap, kDraw, c.args)), "0");
        EXPECT_EQ(takeLog(), c.log);
    }
    // Rendering a clip into a bitmap needs the renderer.
    TreeClip* clip = root.add("clip", 0x4001);
    // A string is resolved as a clip path. The call answers 0 even though the missing renderer is
    // reported, so the error list is the only sign of it.
    EXPECT_EQ(text(call(bitmap, kDraw, { s("clip") })), "0");
    EXPECT_EQ(errorNames(), std::vector<std::string> { "1001 BitmapData.draw" });
    (void)clip;
}

TEST_F(BitmapDataNatives, BitmapsOfExportedSymbols)
{
    ScriptAtom classObject;
    // Built as a class object because loadBitmap, selector 40 here, is called on the class and
    // takes the prototype of the new bitmap from it.
    player.makeNativeFunction(1100, 0, true, &classObject);
    ScriptObject* prototype = player.member(classObject.getObject(), "prototype").getObject();
    EXPECT_EQ(call(classObject, 40, { s("Logo") }).getType(), kTypeUndefined);
    EXPECT_EQ(errorNames(), std::vector<std::string> { "1001 BitmapData.loadBitmap" });
    // Until this is set the lookup raises error 1001. Afterwards the known name gives a 6 by 3
    // bitmap.
    root.exportsSymbols = true;
    ScriptAtom logo = call(classObject, 40, { s("Logo") });
    ASSERT_NE(logo.getObject(), nullptr);
    EXPECT_EQ(logo.getObject()->getPrototype(), prototype);
    EXPECT_EQ(text(call(logo, kWidth)) + "x" + text(call(logo, kHeight)), "6x3");
    EXPECT_EQ(call(classObject, 40, { s("Missing") }).getType(), kTypeUndefined);
    // Not on an instance.
    EXPECT_EQ(call(logo, 40, { s("Logo") }).getType(), kTypeUndefined);
}

TEST_F(BitmapDataNatives, CloneAndCompareMakeBitmapObjects)
{
    ScriptObject* prototype = player.newScriptObject(0);
    ScriptObject* self = player.newScriptObject(0);
    self->setVariableByName("__proto__", player.object(prototype), 0);
    // Constructed by hand because make() supplies an object of its own, and this test needs one
    // with a known prototype to see whether the clone gets it too.
    ScriptAtom bitmap = player.invoke(bitmapDataNatives, 0, player.object(self), { n(3), n(3) }, true);
    // A fresh bitmap is white all over, so one green pixel shows that the clone copied the
    // contents and not just the size.
    call(bitmap, kSetPixel32, { n(1), n(1), n(0xFF00FF00) });
    ScriptAtom copy = call(bitmap, kClone);
    ASSERT_NE(copy.getObject(), nullptr);
    EXPECT_EQ(copy.getObject()->getPrototype(), prototype);
    EXPECT_EQ(text(call(copy, kGetPixel32, { n(1), n(1) })), text(call(bitmap, kGetPixel32, { n(1), n(1) })));
    EXPECT_EQ(text(call(bitmap, kCompare, { copy })), "0");
    call(copy, kSetPixel32, { n(0), n(0), n(0) });
    // Equal bitmaps compare as the number 0, differing ones as a new bitmap of the same size.
    // Getting an object here also shows that clone and original have separate pixels, since a
    // shared surface would still compare equal.
    ScriptAtom difference = call(bitmap, kCompare, { copy });
    ASSERT_NE(difference.getObject(), nullptr);
    EXPECT_EQ(text(call(difference, kWidth)), "3");
    EXPECT_EQ(text(call(difference, kTransparent)), "true");
}

} // namespace
