/*
 * Drives the filter classes through their native handlers, as a script would, and checks what is
 * stored, clamped and read back. The fixture finds a handler by class number and calls it with a
 * method id: 0 or 1000 to construct, an odd id to read a property, and the id after it to write. A
 * test makes a filter, writes through one id, then reads through the other or looks at the native
 * record behind the object. The calls of one test share the fixture's player, so the script errors
 * they raise add up there.
 */
#include "ClipTestTree.h"
#include "PixelBitmap.h"

#include "legacy/natives/FilterNatives.h"
#include "render/software/BitmapFilterImpl.h"
#include "render/software/SurfaceFilters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace legacytest;

namespace {

struct FilterNatives : ClipTreeFixture {
    ScriptAtom n(double x) { return player.number(x); }
    ScriptAtom s(const char* text) { return player.string(text); }
    static NativeFunction handlerOf(uint32_t classNumber)
    {
        // The row index goes straight into the table, so pass only class numbers that have a row
        // there.
        return kNativeClassTable[findNativeClassRow(classNumber)].handler;
    }
    // Calls the handler on a fresh plain object, with the final true standing for a call with new.
    // The result is whatever the handler returned, which is undefined when construction fails, so
    // check getObject() before using it.
    ScriptAtom make(uint32_t classNumber, std::vector<ScriptAtom> args = {}, int64_t constructorId = 0)
    {
        return player.invoke(handlerOf(classNumber), constructorId, player.object(player.newScriptObject(0)),
            std::move(args), true);
    }
    ScriptAtom get(uint32_t classNumber, const ScriptAtom& filter, int64_t getter)
    {
        return player.invoke(handlerOf(classNumber), getter, filter);
    }
    // Callers name a property by its getter id in both directions; the setter is that id plus one,
    // so 5 reads and 6 writes.
    void set(uint32_t classNumber, const ScriptAtom& filter, int64_t getter, const ScriptAtom& value)
    {
        player.invoke(handlerOf(classNumber), getter + 1, filter, { value });
    }
    ScriptAtom array(std::vector<double> values)
    {
        std::vector<ScriptAtom> atoms;
        for (double v : values)
            atoms.push_back(n(v));
        return player.object(arrayOf(atoms));
    }
    // Joins the elements with commas, such as 9,0,0,0. A value that is no object gives an empty
    // string, the same text as an empty array.
    std::string elements(const ScriptAtom& value)
    {
        std::string text;
        ScriptObject* object = value.getObject();
        for (int32_t i = 0; object && i < object->getLength(); ++i) {
            ScriptAtom element;
            object->getElement(i, &element);
            text += (i ? "," : "") + player.text(element);
        }
        return text;
    }
};

TEST_F(FilterNatives, SettersClampWhatTheyStore)
{
    // The value goes in as a script atom and comes back as text, so one table covers numbers,
    // strings and booleans.
    struct Case {
        uint32_t classNumber;
        int64_t getter;
        ScriptAtom value;
        const char* read;
    };
    // Values are limited when written. 3.9 is cut to 3, alpha 0.5 becomes 127 of 255 and reads as
    // 0.498039215686275, 0x1FF00FF loses its top byte and leaves 0xFF00FF = 16711935, and an angle
    // of 400 wraps to 400 - 360 = 40 while -30 keeps its sign. Type names match by exact case: a
    // new bevel reads as inner, so full after INNER shows that an unknown name is stored as full,
    // not ignored.
    const Case cases[] = {
        { 1103, 5, n(20), "15" },
        { 1103, 5, n(-2), "0" },
        { 1103, 5, n(3.9), "3" },
        { 1103, 15, n(300), "255" },
        { 1103, 15, n(0.5), "0.5" },
        { 1103, 15, n(-1), "0" },
        { 1103, 3, n(2), "1" },
        { 1103, 3, n(-1), "0" },
        { 1103, 3, n(0.5), "0.498039215686275" },
        { 1103, 1, n(0x1FF00FF), "16711935" },
        { 1103, 11, n(300), "255" },
        { 1103, 11, s("x"), "0" },
        { 1102, 3, n(12.5), "12.5" },
        { 1101, 3, n(90), "90" },
        { 1101, 3, n(400), "40" },
        { 1101, 3, n(-30), "-30" },
        { 1101, 1, n(-3.5), "-3.5" },
        { 1101, 21, player.boolean(true), "true" },
        { 1101, 21, player.object(player.newScriptObject(0)), "true" },
        { 1107, 23, s("INNER"), "full" },
        { 1107, 23, s("inner"), "inner" },
        { 1107, 23, s("outer"), "outer" },
        { 1107, 23, s("full"), "full" },
        { 1107, 11, n(7), "1" },
        { 1109, 1, n(20), "15" },
        { 1109, 7, n(2.5), "2.5" },
        { 1109, 11, n(0), "false" },
        { 1111, 9, n(1e6), "65535" },
        { 1111, 11, n(-1e6), "-65535" },
        { 1111, 13, s("clamp"), "clamp" },
        { 1111, 13, s("bogus"), "wrap" },
        { 1111, 5, n(4), "4" },
    };
    for (const Case& c : cases) {
        // A new filter for each row keeps one row's value from reaching the next.
        ScriptAtom filter = make(c.classNumber);
        // ASSERT leaves the test at once, so the calls below never run on a missing filter.
        ASSERT_NE(filter.getObject(), nullptr) << c.classNumber;
        set(c.classNumber, filter, c.getter, c.value);
        EXPECT_EQ(player.text(get(c.classNumber, filter, c.getter)), c.read) << c.classNumber << " " << c.getter;
    }
}

TEST_F(FilterNatives, ConstructorsTakeTheirArgumentLists)
{
    ScriptAtom shadow = make(1101, { n(5), n(45), n(0xFF0000), n(0.5), n(2), n(3), n(2), n(3), player.boolean(true),
        ScriptAtom(), player.boolean(true) });
    ASSERT_NE(shadow.getObject(), nullptr);
    EXPECT_EQ(shadow.getObject()->kind, kKindDropShadowFilter);
    // Getter ids do not follow the argument order: arguments five to eight are 2, 3, 2, 3, yet id
    // 9 gives a 3 ahead of the flags, and ids 15, 17 and 19 give 2, 3, 2. The undefined tenth
    // argument reads as false.
    std::string read;
    for (int64_t getter = 1; getter <= 21; getter += 2)
        read += player.text(get(1101, shadow, getter)) + " ";
    EXPECT_EQ(read, "5 45 16711680 0.498039215686275 3 true false 2 3 2 true ");
    ScriptAtom blur = make(1102);
    EXPECT_EQ(player.text(get(1102, blur, 1)) + " " + player.text(get(1102, blur, 3)) + " " + player.text(get(1102, blur, 5)),
        "4 4 1");
    // The gradient class makes glows with id 0 and bevels with id 1000.
    EXPECT_EQ(make(1108, {}, 1000).getObject()->kind, kKindGradientBevelFilter);
    EXPECT_EQ(make(1108).getObject()->kind, kKindGradientGlowFilter);
    // Twenty-one numbers go in and twenty come out: the matrix holds 20, so the trailing 7 is
    // dropped.
    ScriptAtom matrix = make(1110, { array({ 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 9, 7 }) });
    EXPECT_EQ(elements(get(1110, matrix, 1)), "0,1,0,0,0,1,0,0,0,0,0,0,1,0,0,0,0,0,1,9");
    // Without new, or on an object of another class, nothing is made or read.
    ScriptObject* plain = player.newScriptObject(0);
    player.invoke(handlerOf(1102), 0, player.object(plain), {}, false);
    EXPECT_EQ(plain->kind, kKindObject);
    EXPECT_EQ(get(1103, blur, 1).getType(), kTypeUndefined);
    EXPECT_TRUE(player.raisedErrors().empty());
}

// A filter made without arguments has the native filter's settings, as the script classes'
// filters have: a glow sits on its object (no offset) in red, 6 pixels wide at strength 2, and
// a bevel is white over black on the inner side.
TEST_F(FilterNatives, ConstructorsStartFromTheNativeFiltersDefaults)
{
    struct Case {
        uint32_t classNumber;
        int64_t constructorId;
        glimt::render::FilterRecord expected;
    };
    // The gradient class has two rows because its constructor id picks the kind; the flag given to
    // GradientFilterImpl must agree with it, false for id 0 and true for id 1000.
    const Case cases[] = {
        { 1103, 0, glimt::render::GlowFilterImpl().record() },
        { 1107, 0, glimt::render::BevelFilterImpl().record() },
        { 1108, 0, glimt::render::GradientFilterImpl(false).record() },
        { 1108, 1000, glimt::render::GradientFilterImpl(true).record() },
    };
    for (const Case& c : cases) {
        ScriptAtom filter = make(c.classNumber, {}, c.constructorId);
        ASSERT_NE(filter.getObject(), nullptr) << c.classNumber;
        // The native data is untyped, so this cast holds only for filter objects, whose data is a
        // FilterRecord.
        const auto* record = static_cast<const glimt::render::FilterRecord*>(filter.getObject()->nativeData());
        EXPECT_EQ(record->kind, c.expected.kind) << c.classNumber;
        EXPECT_EQ(record->distance, c.expected.distance) << c.classNumber;
        EXPECT_EQ(record->angle, c.expected.angle) << c.classNumber;
        EXPECT_EQ(record->colour, c.expected.colour) << c.classNumber;
        EXPECT_EQ(record->shadowColour, c.expected.shadowColour) << c.classNumber;
        EXPECT_EQ(record->blurX, c.expected.blurX) << c.classNumber;
        EXPECT_EQ(record->strength, c.expected.strength) << c.classNumber;
        EXPECT_EQ(record->inner, c.expected.inner) << c.classNumber;
    }
    // The glow's own numbers, so that the table above cannot agree with a wrong native filter.
    ScriptAtom glow = make(1103);
    const auto* record = static_cast<const glimt::render::FilterRecord*>(glow.getObject()->nativeData());
    EXPECT_EQ(record->distance, 0);
    EXPECT_EQ(player.text(get(1103, glow, 1)), "16711680");
    EXPECT_EQ(player.text(get(1103, glow, 11)), "6");
    EXPECT_EQ(player.text(get(1103, glow, 15)), "2");
    // A bevel reads as the inner type.
    ScriptAtom bevel = make(1107);
    EXPECT_EQ(player.text(get(1107, bevel, 23)), "inner");
}

TEST_F(FilterNatives, ColourKeepsAlphaAndAlphaKeepsColour)
{
    // Alpha goes in first, so the colour write after it has to leave the top byte alone. 0.5 * 255
    // = 127.5 is cut to 127 = 0x7F, which packs with 0x123456 into 0x7F123456.
    ScriptAtom shadow = make(1101);
    set(1101, shadow, 7, n(0.5));
    set(1101, shadow, 5, n(0x123456));
    EXPECT_EQ(player.text(get(1101, shadow, 7)), "0.498039215686275");
    EXPECT_EQ(player.text(get(1101, shadow, 5)), std::to_string(0x123456));
    EXPECT_EQ(filterOfValue(shadow)->colour, 0x7F123456u);
}

TEST_F(FilterNatives, GradientStops)
{
    ScriptAtom glow = make(1108);
    // Twenty colours are more than a gradient takes: 16 stops remain. Each also has a bit above
    // the 24 colour bits, which is dropped, so 0x1000001 reads as 1.
    std::vector<double> twenty;
    for (int i = 0; i < 20; ++i)
        twenty.push_back(0x1000000 + i);
    set(1108, glow, 5, array(twenty));
    EXPECT_EQ(filterOfValue(glow)->gradientColours.size(), 16u);
    EXPECT_EQ(elements(get(1108, glow, 5)).substr(0, 6), "0,1,2,");
    set(1108, glow, 5, array({ 0xFF0000, 0xFF00, 0xFF, 0, 0xFFFFFF }));
    set(1108, glow, 7, array({ 0.5, 2, -1 }));
    // Three alphas on five stops change the first three and leave five stops, the last two reading
    // 1. Here 0.5 is rounded up to 128 of 255, unlike the plain alpha setters, which cut it to
    // 127.
    EXPECT_EQ(elements(get(1108, glow, 7)), "0.501960784313725,1,0,1,1");
    set(1108, glow, 9, array({ 0, 300, -4 }));
    // A shorter ratio list, unlike a shorter alpha list, cuts the gradient: three ratios leave
    // three stops, and the colours and alphas shrink with them.
    EXPECT_EQ(elements(get(1108, glow, 9)), "0,255,0");
    EXPECT_EQ(elements(get(1108, glow, 5)), "16711680,65280,255");
    EXPECT_EQ(elements(get(1108, glow, 7)), "0.501960784313725,1,0");
    // A non-object changes nothing; an empty array leaves no stops.
    set(1108, glow, 5, n(3));
    EXPECT_EQ(filterOfValue(glow)->gradientColours.size(), 3u);
    set(1108, glow, 5, array({}));
    EXPECT_EQ(elements(get(1108, glow, 5)), "");
}

TEST_F(FilterNatives, ConvolutionKernelFollowsItsSize)
{
    // A 3 by 2 kernel has six cells, so the seventh number is dropped. Making it 2 by 2 keeps the
    // first four in list order (1,2,3,4), not the left part of each row (1,2,4,5). A list that is
    // too short is filled up with zeros.
    ScriptAtom convolution = make(1109, { n(3), n(2), array({ 1, 2, 3, 4, 5, 6, 7 }) });
    EXPECT_EQ(elements(get(1109, convolution, 5)), "1,2,3,4,5,6");
    set(1109, convolution, 1, n(2));
    EXPECT_EQ(elements(get(1109, convolution, 5)), "1,2,3,4");
    set(1109, convolution, 5, array({ 9 }));
    EXPECT_EQ(elements(get(1109, convolution, 5)), "9,0,0,0");
}

TEST_F(FilterNatives, ClonesAreIndependent)
{
    ScriptObject* prototype = player.newScriptObject(0);
    ScriptAtom glow = make(1103, { n(0xFF) });
    // The prototype is set by hand so that the test can see the clone take over this very object.
    glow.getObject()->setVariableByName("__proto__", player.object(prototype), 0);
    ScriptAtom copy = player.invoke(handlerOf(1112), 1, glow);
    ASSERT_NE(copy.getObject(), nullptr);
    EXPECT_EQ(copy.getObject()->kind, kKindGlowFilter);
    EXPECT_EQ(copy.getObject()->getPrototype(), prototype);
    set(1103, copy, 1, n(0xAB));
    // 0xAB went into the copy, so the source still reads 0xFF = 255; a shared record would give
    // 171 for both.
    EXPECT_EQ(player.text(get(1103, glow, 1)), "255");
    EXPECT_EQ(player.text(get(1103, copy, 1)), "171");
    EXPECT_EQ(player.invoke(handlerOf(1112), 1, player.object(player.newScriptObject(0))).getType(), kTypeUndefined);
    EXPECT_EQ(player.invoke(handlerOf(1112), 2, glow).getType(), kTypeUndefined);
}

// A map is only ever a bitmap with pixels that its engine shares with the filter; an engine that
// cannot share them reports the map as not built, never a filter without its map.
TEST_F(FilterNatives, MapBitmapsNeedAnEngineThatSharesItsPixels)
{
    ScriptAtom map = make(1111);
    EXPECT_EQ(get(1111, map, 1).getType(), kTypeUndefined);
    // A number is no bitmap, so it is passed over without an error and the filter is still made.
    EXPECT_EQ(make(1111, { n(1) }).getObject()->kind, kKindDisplacementMapFilter);
    EXPECT_EQ(errorNames(), std::vector<std::string> {});
    std::string log;
    ScriptAtom bitmap = player.object(pixelBitmapObject(player, 4, 4, &log));
    EXPECT_EQ(make(1111, { bitmap }).getType(), kTypeUndefined);
    set(1111, map, 1, bitmap);
    EXPECT_EQ(get(1111, map, 1).getType(), kTypeUndefined);
    // One error comes from the constructor, which returns undefined, and one from the setter,
    // which leaves the map unset.
    EXPECT_EQ(errorNames(), (std::vector<std::string> { "1001 DisplacementMapFilter.mapBitmap",
                                "1001 DisplacementMapFilter.mapBitmap" }));
}

} // namespace
