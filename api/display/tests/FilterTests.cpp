/*
 * Exercises the script filter classes from three sides: what their accessors store and refuse,
 * what a display object's node keeps and draws, and what BitmapData's applyFilter writes. Fixture
 * tests build script objects inside a run or runClean body; runClean takes work that has to
 * finish, while run hands back a Report telling whether it finished and with what message. One
 * test uses no fixture and drives writeFilterList and readFilterList on plain records. Drawing
 * tests keep one order: load a HeadlessStage, take the root from keptStage, place a square in a
 * holder, set its filters, render, then read pixels.
 */
#include "api/display/tests/ApiDisplayTestSupport.h"
#include "api/display/BitmapDataObject.h"
#include "api/display/BitmapFilterObject.h"
#include "api/display/tests/HeadlessStage.h"

#include "gc/GC.h"
#include "player/globals/BackgroundWork.h"
#include "render/software/FilterList.h"
#include "render/software/SurfaceFilters.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Exception.h"
#include "vm/library/Array/ArrayNatives.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <functional>
#include <string>
#include <vector>

namespace api::display::testing {
namespace {

// Sets a property; true when the set threw (the exception is dropped).
[[gnu::noinline]] bool setThrows(pondrak::Toplevel* toplevel, Atom object, pondrak::String* name, Atom value)
{
    // setjmp returns 0 when called directly, so the set runs; a throw jumps back to the same call
    // with a non-zero result and control lands on beginCatch. The frame has to be closed by endTry
    // on the path that returns normally. No local is changed after setjmp, so none is left
    // indeterminate by the jump, and keeping the function out of line holds that true whatever the
    // calling test does with its own locals.
    pondrak::ExceptionFrame frame;
    frame.beginTry(toplevel->core(), pondrak::ExceptionFrame::CatchAllQuietly);
    if (setjmp(frame.jumpBuffer) == 0) {
        toplevel->setPublicProperty(object, name, value);
        frame.endTry();
        return false;
    }
    frame.beginCatch();
    return true;
}

// Shorthand for building and reading script objects. The tests use construct and array inside a
// run or runClean body, or in lambdas called from one, so that a script error raised while an
// object is made ends up in that run's report.
class ApiDisplayFilters : public ApiDisplayTest {
protected:
    movie::SObject* node(ScriptObject* object) { return events().displayNodes().nodeOf(object); }
    Atom number(double value) { return core->doubleToAtom(value); }
    double numberOf(Atom value) { return core->atomToNumber(value); }
    // What a new filter of the class reads back for the property after the number is set.
    double readBack(ApiClass cls, const char* property, double value)
    {
        ScriptObject* filter = make(cls);
        set(filter, property, number(value));
        return numberOf(get(filter, property));
    }
    ScriptObject* construct(ApiClass cls, std::initializer_list<Atom> arguments)
    {
        // Slot 0 is the receiver and the arguments start at slot 1, so at most eleven fit; the
        // "shadow alone" case passes exactly eleven. The count handed to construct leaves the
        // receiver out, and the class sees an argument that was not given as absent, which is how
        // the tests reach the defaults.
        Atom argv[12] = { pondrak::nullObjectAtom };
        std::copy(arguments.begin(), arguments.end(), argv + 1);
        return objectOfAtom(events().apiClass(cls)->construct(int32_t(arguments.size()), argv));
    }
    // A new script Array of the values.
    ScriptObject* array(std::initializer_list<Atom> values)
    {
        // The Array is made empty and filled by append, because a script Array constructor given a
        // single number takes it as a length: array({ number(2) }) has to hold the one value 2,
        // not two empty slots.
        pondrak::ClassClosure* arrayClass = toplevel()->builtinClass(pondrak::BuiltinClassId::Array);
        Atom argv[] = { pondrak::nullObjectAtom };
        auto* made = static_cast<pondrak::ArrayObject*>(objectOfAtom(arrayClass->construct(0, argv)));
        for (Atom value : values)
            made->append(value);
        return made;
    }
    std::string numbersOf(Atom list)
    {
        // Joins the elements with single spaces so that a whole list compares as one text, and an
        // empty list gives an empty text. The %g format keeps six significant digits: 127 / 255
        // becomes 0.498039, so lists that differ only beyond that compare equal. Checks that need
        // more precision read the numbers one at a time.
        ScriptObject* values = objectOfAtom(list);
        std::string text;
        int32_t length = core->atomToInt32(get(values, "length"));
        for (int32_t i = 0; i < length; ++i) {
            char one[32];
            std::snprintf(one, sizeof one, "%s%g", i ? " " : "", numberOf(values->getUintProperty(uint32_t(i))));
            text += one;
        }
        return text;
    }
};

// Each filter class's own number beside the byte a node's filter list carries for it: the
// two gradient filters swap places between the two numberings.
TEST_F(ApiDisplayFilters, ScriptKindsAndListBytesOfEveryClass)
{
    using glimt::render::FilterKind;
    // One row ties a script class to its two kind numbers and its native class, so a row mixed up
    // in any of the three columns is caught by its own expectation.
    struct Case {
        ApiClass cls;
        ScriptFilterKind scriptKind;
        FilterKind listByte;
        // Whether the object is of the class's own native class.
        bool (*isOwnObject)(ScriptObject*);
    };
    // The null pointer passed in only lets the compiler deduce T. The unary plus turns the inner
    // lambda, which captures nothing, into a plain function pointer that fits the table's field.
    // The dynamic_cast also accepts classes derived from T.
    auto is = []<class T>(T*) { return +[](ScriptObject* o) { return dynamic_cast<T*>(o) != nullptr; }; };
    const Case cases[] = {
        { ApiClass::DropShadowFilter, ScriptFilterKind::DropShadow, FilterKind::DropShadow,
            is((DropShadowFilterObject*)nullptr) },
        { ApiClass::BlurFilter, ScriptFilterKind::Blur, FilterKind::Blur, is((BlurFilterObject*)nullptr) },
        { ApiClass::GlowFilter, ScriptFilterKind::Glow, FilterKind::Glow, is((GlowFilterObject*)nullptr) },
        { ApiClass::BevelFilter, ScriptFilterKind::Bevel, FilterKind::Bevel, is((BevelFilterObject*)nullptr) },
        { ApiClass::GradientBevelFilter, ScriptFilterKind::GradientBevel, FilterKind::GradientBevel,
            is((GradientBevelFilterObject*)nullptr) },
        { ApiClass::ConvolutionFilter, ScriptFilterKind::Convolution, FilterKind::Convolution,
            is((ConvolutionFilterObject*)nullptr) },
        { ApiClass::ColorMatrixFilter, ScriptFilterKind::ColorMatrix, FilterKind::ColorMatrix,
            is((ColorMatrixFilterObject*)nullptr) },
        { ApiClass::GradientGlowFilter, ScriptFilterKind::GradientGlow, FilterKind::GradientGlow,
            is((GradientGlowFilterObject*)nullptr) },
        { ApiClass::DisplacementMapFilter, ScriptFilterKind::DisplacementMap, FilterKind::DisplacementMap,
            is((DisplacementMapFilterObject*)nullptr) },
        { ApiClass::ShaderFilter, ScriptFilterKind::Shader, FilterKind::Shader, is((ShaderFilterObject*)nullptr) },
    };
    runClean([&] {
        for (const Case& c : cases) {
            ScriptObject* made = make(c.cls);
            // The cast is asserted before the object is used as a filter. An ASSERT returns only
            // from the enclosing function, here the lambda, so the remaining rows are skipped
            // while the literal checks after runClean still run.
            auto* filter = dynamic_cast<BitmapFilterObject*>(made);
            ASSERT_NE(filter, nullptr) << int(c.cls);
            EXPECT_TRUE(c.isOwnObject(made)) << int(c.cls);
            EXPECT_EQ(filter->getFilterKind(), int(c.scriptKind)) << int(c.cls);
            EXPECT_EQ(int(filter->getFilter()->movieType()), int(c.listByte)) << int(c.cls);
        }
        // A plain BitmapFilter holds no filter.
        auto* plain = dynamic_cast<BitmapFilterObject*>(make(ApiClass::BitmapFilter));
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(plain->getFilter(), nullptr);
        // With no filter to ask, the object itself answers -1 for the kind.
        EXPECT_EQ(plain->getFilterKind(), -1);
    });
    // The numbers themselves, as the two tables give them.
    EXPECT_EQ(int(ScriptFilterKind::GradientBevel), 4);
    // The loop above compares against the enumerators and would follow a renumbering of either
    // table unnoticed. The literals pin the swap: gradient bevel is 4 to a script and 7 in a list,
    // gradient glow 7 to a script and 4 in a list.
    EXPECT_EQ(int(FilterKind::GradientBevel), 7);
    EXPECT_EQ(int(ScriptFilterKind::GradientGlow), 7);
    EXPECT_EQ(int(FilterKind::GradientGlow), 4);
}

// The rules of the accessors: clamps, units and read-backs.
TEST_F(ApiDisplayFilters, AccessorsConvertAndClamp)
{
    // The read is a function, not a value, so the filter is created and set inside runClean rather
    // than while the table is being built.
    struct Case {
        const char* what;
        std::function<double()> read;
        double expected;
    };
    // Each call makes a new filter. The width 300 is cut to 255, the height -5 raised to 0 and the
    // quality 20 cut to 15, so one construction shows both ends of the blur range and the quality
    // limit.
    auto blur = [&] { return construct(ApiClass::BlurFilter, { number(300), number(-5), number(20) }); };
    // The expected numbers show how values are stored. An angle is taken modulo a full turn: 405 -
    // 360 = 45. An alpha is a byte with its fraction cut off: 0.5 x 255 = 127.5 is kept as 127 and
    // reads back as 127 / 255. A strength is counted in 256ths: 1.5 is 384 of them and returns
    // exactly.
    const Case cases[] = {
        { "blurX above 255", [&] { return numberOf(get(blur(), "blurX")); }, 255 },
        { "negative blurY", [&] { return numberOf(get(blur(), "blurY")); }, 0 },
        { "quality above 15", [&] { return numberOf(get(blur(), "quality")); }, 15 },
        { "angle 405", [&] { return readBack(ApiClass::DropShadowFilter, "angle", 405); }, 45 },
        { "alpha above 1", [&] { return readBack(ApiClass::GlowFilter, "alpha", 2); }, 1 },
        { "alpha one half", [&] { return readBack(ApiClass::GlowFilter, "alpha", 0.5); }, 127 / 255.0 },
        { "strength above 255", [&] { return readBack(ApiClass::GlowFilter, "strength", 300); }, 255 },
        { "strength in steps of 1/256", [&] { return readBack(ApiClass::GlowFilter, "strength", 1.5); }, 1.5 },
        { "glow colour default", [&] { return numberOf(get(make(ApiClass::GlowFilter), "color")); }, 0xFF0000 },
        { "colour keeps its alpha",
            [&] {
                // The alpha is set first, then a colour whose top byte is 0x12. That byte has to
                // be dropped instead of replacing the alpha, which stays at 0.2 x 255 = 51.
                ScriptObject* shadow = make(ApiClass::DropShadowFilter);
                set(shadow, "alpha", number(0.2));
                set(shadow, "color", number(0x12345678));
                // The colour is a whole number and the alpha lies below 1, so their sum carries
                // both results in the one double that a case returns.
                return numberOf(get(shadow, "color")) + numberOf(get(shadow, "alpha"));
            },
            0x345678 + 51 / 255.0 },
        { "hideObject",
            [&] {
                ScriptObject* shadow = make(ApiClass::DropShadowFilter);
                set(shadow, "hideObject", pondrak::trueAtom);
                return get(shadow, "hideObject") == pondrak::trueAtom ? 1.0 : 0.0;
            },
            1 },
    };
    // The tolerance covers the division by 255 in the alpha cases; the whole numbers would have to
    // be far off by comparison to fail.
    for (const Case& c : cases)
        runClean([&] { EXPECT_NEAR(c.read(), c.expected, 1e-9) << c.what; });

    runClean([&] {
        ScriptObject* bevel = make(ApiClass::BevelFilter);
        EXPECT_EQ(string(get(bevel, "type")), "inner");
        set(bevel, "type", textAtom("outer"));
        EXPECT_EQ(string(get(bevel, "type")), "outer");
        set(bevel, "type", textAtom("sideways"));
        // An unknown type is not refused and does not leave the previous "outer" in place: it
        // reads back as "full". A displacement map's mode behaves differently and refuses an
        // unknown word.
        EXPECT_EQ(string(get(bevel, "type")), "full");

        ScriptObject* matrix = make(ApiClass::ColorMatrixFilter);
        // A new colour matrix is the identity of four rows by five columns. The ones stand at
        // indexes 0, 6, 12 and 18, and the fifth number of each row is an offset added to the
        // channel.
        EXPECT_EQ(numbersOf(get(matrix, "matrix")), "1 0 0 0 0 0 1 0 0 0 0 0 1 0 0 0 0 0 1 0");
        set(matrix, "matrix", array({ number(1), number(2) })->toAtom());
        // A short array replaces the whole matrix and the rest becomes zero. The 1 of the identity
        // at index 6 has to be gone, not kept from before.
        EXPECT_EQ(numbersOf(get(matrix, "matrix")), "1 2 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");

        // An element whose conversion throws (neither valueOf nor toString can be called):
        // the set fails, the matrix stays, and the next set is taken.
        pondrak::ClassClosure* objectClass = toplevel()->builtinClass(pondrak::BuiltinClassId::Object);
        Atom none[] = { pondrak::nullObjectAtom };
        ScriptObject* unconvertible = objectOfAtom(objectClass->construct(0, none));
        set(unconvertible, "valueOf", number(1));
        set(unconvertible, "toString", number(1));
        // The 9 converts without trouble before the second element throws. A setter that stored
        // values as it converted them would leave that 9 in the matrix, so the conversion has to
        // be finished before the first value is stored.
        EXPECT_TRUE(setThrows(toplevel(), matrix->toAtom(), text("matrix"),
            array({ number(9), unconvertible->toAtom() })->toAtom()));
        EXPECT_EQ(numbersOf(get(matrix, "matrix")), "1 2 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");
        set(matrix, "matrix", array({ number(3) })->toAtom());
        EXPECT_EQ(numbersOf(get(matrix, "matrix")), "3 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");
        // The kernel is cut to 1 x 1 so that a single element fills it, and that element is the
        // one that throws. The set after it shows that a failed conversion leaves the filter able
        // to accept a new matrix.
        ScriptObject* convolution = make(ApiClass::ConvolutionFilter);
        set(convolution, "matrixX", number(1));
        set(convolution, "matrixY", number(1));
        EXPECT_TRUE(setThrows(toplevel(), convolution->toAtom(), text("matrix"),
            array({ unconvertible->toAtom() })->toAtom()));
        set(convolution, "matrix", array({ number(4) })->toAtom());
        EXPECT_EQ(numbersOf(get(convolution, "matrix")), "4");

        // A clone is a new object with the same settings.
        ScriptObject* shadow = construct(ApiClass::DropShadowFilter, { number(7), number(90) });
        // The values 7 and 90 are passed to the constructor so that the copy is checked against
        // given settings. Identity is compared first, because a clone that returned the same
        // object would pass the checks on the settings.
        ScriptObject* copy = objectOfAtom(call(shadow, "clone"));
        EXPECT_NE(copy, shadow);
        EXPECT_EQ(numberOf(get(copy, "distance")), 7);
        EXPECT_NEAR(numberOf(get(copy, "angle")), 90, 1e-9);
    });
    // A case is work that must throw. Its error is searched for as a part of the report's message,
    // so the wording around the number is free to differ.
    struct Refusal {
        const char* what;
        std::function<void()> work;
        const char* error;
    };
    const Refusal refused[] = {
        { "null bevel type", [&] { set(make(ApiClass::BevelFilter), "type", pondrak::nullStringAtom); },
            "Error #2007" },
        { "null matrix", [&] { set(make(ApiClass::ColorMatrixFilter), "matrix", pondrak::nullObjectAtom); },
            "Error #2007" },
    };
    for (const Refusal& c : refused) {
        Report report = run(c.work);
        // A case that runs to its end is the failure here. The check comes first because the
        // message is only of interest once the work is known to have thrown.
        ASSERT_FALSE(report.completed()) << c.what;
        EXPECT_NE(report.message.find(c.error), std::string::npos) << c.what << ": " << report.message;
    }
}

// The convolution, displacement and gradient filters: their accessors, the refusals their
// setters make, and ShaderFilter's, whose shader must have bytecode and whose extensions cannot
// be negative; without a program (the player compiles none) it is refused where it is used.
TEST_F(ApiDisplayFilters, NewFilterClassesConvertAndRefuse)
{
    runClean([&] {
        // Three columns and two rows make six values, but four are given, so the last two read as
        // zeros.
        ScriptObject* convolution = construct(ApiClass::ConvolutionFilter,
            { number(3), number(2), array({ number(1), number(2), number(3), number(4) })->toAtom(), number(2) });
        EXPECT_EQ(numbersOf(get(convolution, "matrix")), "1 2 3 4 0 0");
        // Storage only grows: a smaller kernel keeps every value, a larger one adds zeros.
        set(convolution, "matrixX", number(1.9));
        // The width 1.9 is cut to 1, not rounded to 2. The kernel is now 1 x 2 and uses two
        // values, yet all six still read back.
        EXPECT_EQ(numberOf(get(convolution, "matrixX")), 1);
        EXPECT_EQ(numbersOf(get(convolution, "matrix")), "1 2 3 4 0 0");
        set(convolution, "matrixY", number(40));
        // A kernel side stops at 15. Resizing leaves the other settings alone, so the divisor
        // given at construction is still 2.
        EXPECT_EQ(numberOf(get(convolution, "matrixY")), 15);
        EXPECT_EQ(numberOf(get(convolution, "divisor")), 2);
        set(convolution, "alpha", number(0.5));
        set(convolution, "color", number(0xFF123456));
        // The top byte 0xFF of the colour has to be ignored. If it reached the alpha, the alpha
        // set just before would read 1 instead of 127 / 255.
        EXPECT_EQ(numberOf(get(convolution, "color")), 0x123456);
        EXPECT_NEAR(numberOf(get(convolution, "alpha")), 127 / 255.0, 1e-9);

        ScriptObject* map = construct(ApiClass::BitmapData, { pondrak::AvmCore::intToAtom(4),
                                                              pondrak::AvmCore::intToAtom(3) });
        // The values are picked to meet the conversions: the map point has fractions, one of them
        // negative, the first scale lies above the limit, and the second has a fraction and a sign
        // that must both survive.
        ScriptObject* displacement = construct(ApiClass::DisplacementMapFilter,
            { map->toAtom(), construct(ApiClass::Point, { number(2.7), number(-1.2) })->toAtom(), number(1),
                number(4), number(70000), number(-3.5), textAtom("clamp") });
        ScriptObject* point = objectOfAtom(get(displacement, "mapPoint"));
        // The point's coordinates are cut towards zero: 2.7 gives 2 and -1.2 gives -1, where
        // rounding down would give -2.
        EXPECT_EQ(numberOf(get(point, "x")), 2);
        EXPECT_EQ(numberOf(get(point, "y")), -1);
        EXPECT_EQ(numberOf(get(displacement, "scaleX")), 65535);
        EXPECT_EQ(numberOf(get(displacement, "scaleY")), -3.5);
        EXPECT_EQ(string(get(displacement, "mode")), "clamp");
        // The map reads back as a new bitmap over the same pixels.
        ScriptObject* shown = objectOfAtom(get(displacement, "mapBitmap"));
        // A new object alone would not show whether the pixels are shared. The pixel is therefore
        // written through the original after the getter has run: a copy taken at the get would
        // still hold the old colour.
        EXPECT_NE(shown, map);
        call(map, "setPixel32", { pondrak::AvmCore::intToAtom(1), pondrak::AvmCore::intToAtom(1),
                                    core->uintToAtom(0xFF10A0F0) });
        EXPECT_EQ(uint32_t(numberOf(call(shown, "getPixel32",
                      { pondrak::AvmCore::intToAtom(1), pondrak::AvmCore::intToAtom(1) }))),
            0xFF10A0F0u);

        // Three colours set three stops, while only two alphas are given and two of the three
        // ratios lie outside 0 to 255. One construction thus covers the missing alpha and both
        // ratio limits.
        ScriptObject* glow = construct(ApiClass::GradientGlowFilter,
            { number(2), number(0),
                array({ number(0x1234), number(0x00FF00), number(0x0000FF) })->toAtom(),
                array({ number(0.5), number(2) })->toAtom(),
                array({ number(-4), number(128), number(300) })->toAtom() });
        // The colours come back as decimal text: 0x1234 is 4660, 0x00FF00 is 65280 and 0x0000FF is
        // 255.
        EXPECT_EQ(numbersOf(get(glow, "colors")), "4660 65280 255");
        // Alphas past the array's end are 1; ratios clamp to 0..255.
        EXPECT_EQ(numbersOf(get(glow, "alphas")), numbersOf(array({ number(127 / 255.0), number(1), number(1) })->toAtom()));
        EXPECT_EQ(numbersOf(get(glow, "ratios")), "0 128 255");
        EXPECT_EQ(string(get(glow, "type")), "inner");
        // Fewer colours drop the stops beyond them.
        set(glow, "colors", array({ number(0x1000FFFF) })->toAtom());
        // One colour is left, so one stop is left, and it is the first: ratio 0 stays while 128
        // and 255 go.
        EXPECT_EQ(numbersOf(get(glow, "ratios")), "0");
        ScriptObject* bevel = make(ApiClass::GradientBevelFilter);
        set(bevel, "type", textAtom("full"));
        EXPECT_EQ(string(get(bevel, "type")), "full");
        // A gradient bevel made without arguments has no stops, so its colour list is empty and
        // numbersOf yields an empty text.
        EXPECT_EQ(numbersOf(get(bevel, "colors")), "");

        // Clones keep the kind and the settings.
        ScriptObject* copy = objectOfAtom(call(glow, "clone"));
        EXPECT_TRUE(events().isInstanceOf(copy, ApiClass::GradientGlowFilter));
        // The last colour set was 0x1000FFFF. Its top byte is dropped, which leaves 0xFFFF, or
        // 65535 in decimal.
        EXPECT_EQ(numbersOf(get(copy, "colors")), "65535");
    });
    struct Refusal {
        const char* what;
        std::function<void()> work;
        const char* error;
    };
    // The error tells the reasons apart: 2007 for null, 2005 for a map of another class, 2008 for
    // an unknown mode, 2006 for a number out of range and 2171 for a shader that cannot be used. A
    // setter that tests in another order can report a different number for the same value.
    const Refusal refused[] = {
        { "null convolution matrix",
            [&] { set(make(ApiClass::ConvolutionFilter), "matrix", pondrak::nullObjectAtom); }, "Error #2007" },
        { "null map", [&] { set(make(ApiClass::DisplacementMapFilter), "mapBitmap", pondrak::nullObjectAtom); },
            "Error #2007" },
        { "a map that is not a bitmap",
            [&] { set(make(ApiClass::DisplacementMapFilter), "mapBitmap", make(ApiClass::Point)->toAtom()); },
            "Error #2005" },
        { "a disposed map",
            [&] {
                ScriptObject* map = construct(ApiClass::BitmapData,
                    { pondrak::AvmCore::intToAtom(2), pondrak::AvmCore::intToAtom(2) });
                // A disposed bitmap still has the right class but no pixels, so it gets past the
                // class check and is refused as an invalid bitmap with 2015.
                call(map, "dispose");
                set(make(ApiClass::DisplacementMapFilter), "mapBitmap", map->toAtom());
            },
            "Error #2015" },
        { "null map point",
            [&] { set(make(ApiClass::DisplacementMapFilter), "mapPoint", pondrak::nullObjectAtom); },
            "Error #2007" },
        { "unknown mode", [&] { set(make(ApiClass::DisplacementMapFilter), "mode", textAtom("mirror")); },
            "Error #2008" },
        { "null mode", [&] { set(make(ApiClass::DisplacementMapFilter), "mode", pondrak::nullStringAtom); },
            "Error #2007" },
        { "null colors", [&] { set(make(ApiClass::GradientGlowFilter), "colors", pondrak::nullObjectAtom); },
            "Error #2007" },
        { "null alphas", [&] { set(make(ApiClass::GradientBevelFilter), "alphas", pondrak::nullObjectAtom); },
            "Error #2007" },
        { "null ratios", [&] { set(make(ApiClass::GradientBevelFilter), "ratios", pondrak::nullObjectAtom); },
            "Error #2007" },
        { "null shader", [&] { set(make(ApiClass::ShaderFilter), "shader", pondrak::nullObjectAtom); }, "Error #2007" },
        { "not a shader", [&] { set(make(ApiClass::ShaderFilter), "shader", make(ApiClass::BlurFilter)->toAtom()); },
            "Error #2171" },
        { "negative extension", [&] { set(make(ApiClass::ShaderFilter), "topExtension", number(-1)); }, "Error #2006" },
        { "shader filter without a shader in a list",
            [&] { set(make(ApiClass::Sprite, "holder"), "filters", array({ make(ApiClass::ShaderFilter)->toAtom() })->toAtom()); },
            "Error #2171" },
    };
    for (const Refusal& c : refused) {
        Report report = run(c.work);
        ASSERT_FALSE(report.completed()) << c.what;
        EXPECT_NE(report.message.find(c.error), std::string::npos) << c.what << ": " << report.message;
    }
}

// The list's bytes carry every setting the accessors keep.
TEST(ApiDisplayFilterList, BytesRoundTripAndRefuseShortLists)
{
    using glimt::render::FilterKind;
    using glimt::render::FilterRecord;
    // Each record sets only some fields and leaves the others at their defaults. Apart from the
    // angle, which is compared with a tolerance, the values are ones that return unchanged, such
    // as 2.5, -3 and the strength 65280, which is 255 x 256.
    std::vector<FilterRecord> filters(5);
    filters[0].kind = FilterKind::DropShadow;
    filters[0].colour = 0x80123456;
    filters[0].blurX = 2.5;
    filters[0].angle = 1.25;
    filters[0].distance = -3;
    filters[0].strength = 65280;
    filters[0].passes = 3;
    filters[0].knockout = true;
    filters[0].compositeSource = false;
    filters[1].kind = FilterKind::Blur;
    filters[1].blurY = 255;
    filters[1].passes = 15;
    filters[2].kind = FilterKind::Bevel;
    filters[2].shadowColour = 0x11223344;
    filters[2].onTop = true;
    filters[3].kind = FilterKind::ColorMatrix;
    filters[3].matrix[7] = -0.5f;
    filters[4].kind = FilterKind::Convolution;
    // The kernel must hold matrixX x matrixY values, here 2 x 1 = 2, because the reader can only
    // tell from the two sides how many numbers follow.
    filters[4].matrixX = 2;
    filters[4].matrixY = 1;
    filters[4].kernel = { 1.5f, -2 };
    filters[4].preserveAlpha = false;
    std::vector<uint8_t> bytes = glimt::render::writeFilterList(filters);
    std::vector<FilterRecord> read;
    ASSERT_TRUE(glimt::render::readFilterList(bytes.data(), bytes.size(), read));
    ASSERT_EQ(read.size(), 5u);
    EXPECT_EQ(read[0].colour, 0x80123456u);
    EXPECT_EQ(read[0].blurX, 2.5);
    EXPECT_NEAR(read[0].angle, 1.25, 1e-4);
    EXPECT_EQ(read[0].distance, -3);
    EXPECT_EQ(read[0].strength, 65280);
    EXPECT_EQ(read[0].passes, 3);
    EXPECT_TRUE(read[0].knockout);
    EXPECT_FALSE(read[0].compositeSource);
    EXPECT_EQ(read[1].blurY, 255);
    EXPECT_EQ(read[1].passes, 15);
    EXPECT_EQ(read[2].shadowColour, 0x11223344u);
    // A bevel record holds the highlight colour, then the shadow colour: each reads as the
    // colour of a glow record made of the same four bytes.
    {
        // A round trip alone would pass if the reader and the writer both swapped the two colours.
        // The glow record has just one colour, so it shows what the same four bytes mean, and the
        // test needs no byte order of its own.
        const std::vector<uint8_t> colours[2] = { { 0x11, 0x22, 0x33, 0x44 }, { 0x55, 0x66, 0x77, 0x88 } };
        // A list starts with its count, and a record with its kind byte. The bevel here is 1 + 1 +
        // 8 colour bytes + 19 zeros = 29 bytes, and the glow below is 1 + 1 + 4 + 11 = 17.
        std::vector<uint8_t> bevel = { 1, uint8_t(FilterKind::Bevel) };
        bevel.insert(bevel.end(), colours[0].begin(), colours[0].end());
        bevel.insert(bevel.end(), colours[1].begin(), colours[1].end());
        bevel.resize(bevel.size() + 19, 0);
        std::vector<FilterRecord> bevels;
        ASSERT_TRUE(glimt::render::readFilterList(bevel.data(), bevel.size(), bevels));
        for (int i = 0; i < 2; ++i) {
            std::vector<uint8_t> glow = { 1, uint8_t(FilterKind::Glow) };
            glow.insert(glow.end(), colours[i].begin(), colours[i].end());
            glow.resize(glow.size() + 11, 0);
            std::vector<FilterRecord> glows;
            ASSERT_TRUE(glimt::render::readFilterList(glow.data(), glow.size(), glows));
            EXPECT_EQ(i == 0 ? bevels[0].colour : bevels[0].shadowColour, glows[0].colour) << i;
        }
        // Writing the record again must give the same 29 bytes, which holds the writer to the same
        // colour order as the reader.
        EXPECT_EQ(glimt::render::writeFilterList(bevels), bevel);
    }
    EXPECT_TRUE(read[2].onTop);
    EXPECT_EQ(read[3].matrix[7], -0.5f);
    EXPECT_EQ(read[4].kernel, (std::vector<float> { 1.5f, -2 }));
    EXPECT_FALSE(read[4].preserveAlpha);
    // A cut inside a record is refused, keeping the filters read before it and the cut one;
    // a cut between records ends the list there (its count claims more than the data holds).
    std::vector<size_t> ends;
    // ends[0] is the length of an empty list and ends[k] the length once k records are written, so
    // a cut equal to one of them falls between records.
    for (size_t k = 0; k <= filters.size(); ++k)
        ends.push_back(glimt::render::writeFilterList({ filters.begin(), filters.begin() + k }).size());
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        std::vector<FilterRecord> partial;
        // Counts the records that lie wholly before the cut; the empty list's length is left out
        // because it stands for no record. For a cut one byte past ends[1], one record is whole
        // and the cut is no boundary, so the read must fail and yield 1 + 1 = 2 filters.
        size_t whole = std::count_if(ends.begin() + 1, ends.end(), [&](size_t end) { return end <= cut; });
        bool boundary = std::find(ends.begin(), ends.end(), cut) != ends.end();
        EXPECT_EQ(glimt::render::readFilterList(bytes.data(), cut, partial), boundary) << cut;
        // A cut of 0 leaves not even the count, so the read fails without starting a record and
        // there is no cut filter to add. The full length is not part of the loop, since it was
        // read above.
        EXPECT_EQ(partial.size(), cut == 0 || boundary ? whole : whole + 1) << cut;
    }
    // A kind byte with no record is skipped alone and still counts: of three, the second
    // unknown, two filters are read from exactly the bytes of their records and the two kinds.
    std::vector<uint8_t> blurBytes = glimt::render::writeFilterList({ filters[1] });
    std::vector<uint8_t> matrixBytes = glimt::render::writeFilterList({ filters[3] });
    // The pieces are count 3, a blur record, the lone kind byte 9, a matrix record and one stray
    // byte. Each piece taken from a written list drops its first byte, which is that list's own
    // count.
    std::vector<uint8_t> mixed = { 3 };
    mixed.insert(mixed.end(), blurBytes.begin() + 1, blurBytes.end());
    mixed.push_back(9);
    mixed.insert(mixed.end(), matrixBytes.begin() + 1, matrixBytes.end());
    // This byte lies behind the list. A reader that did not count the unknown kind as one of the
    // three would go on and take it for another kind.
    mixed.push_back(0xEE);
    std::vector<FilterRecord> skipped;
    size_t consumed = 0;
    ASSERT_TRUE(glimt::render::readFilterList(mixed.data(), mixed.size(), skipped, &consumed));
    ASSERT_EQ(skipped.size(), 2u);
    EXPECT_EQ(skipped[0].kind, FilterKind::Blur);
    EXPECT_EQ(skipped[1].kind, FilterKind::ColorMatrix);
    // Everything except the stray byte is consumed, so a caller can continue right behind the list
    // with whatever follows it.
    EXPECT_EQ(consumed, mixed.size() - 1);
    // A list made only of an unknown kind is still well formed: the read succeeds and gives no
    // filters.
    const uint8_t unknown[] = { 1, 9 };
    std::vector<FilterRecord> none;
    EXPECT_TRUE(glimt::render::readFilterList(unknown, sizeof unknown, none));
    EXPECT_TRUE(none.empty());
    // A count of 0 ends the list at once, so just the count byte is consumed and the byte after it
    // is not looked at.
    const uint8_t empty[] = { 0, 0xEE };
    EXPECT_TRUE(glimt::render::readFilterList(empty, sizeof empty, none, &consumed));
    EXPECT_EQ(consumed, 1u);
}

// Sets filters through the script property and checks the pixels that are drawn. The probes expect
// the square, placed at 10, 10, to cover columns and rows 10 to 14 on a white stage, so 12, 12 is
// its middle and 9 and 15 are the first pixels outside it.
TEST_F(ApiDisplayFilters, FiltersReachTheNodeAndAreDrawn)
{
    HeadlessStage stage(events());
    ASSERT_TRUE(stage.loaded());
    // The root is used by several separate runs, so it needs a reference of its own between them;
    // the decrementRef at the end of the test gives that reference back.
    ScriptObject* root = keptStage();
    struct Probe {
        int32_t x, y;
        const char* colour;
    };
    // The filters come from a function so that they are made inside the run of their own case,
    // after the holder has been placed.
    struct Case {
        const char* what;
        std::function<ScriptObject*()> filters;
        std::vector<Probe> probes;
    };
    const char* red = "e02020";
    const char* white = "ffffff";
    const Case cases[] = {
        { "none", [&] { return array({}); }, { { 12, 12, red }, { 9, 12, white } } },
        { "red and blue swapped",
            [&] {
                // Written as rows of five, the first row takes its value from blue, the second
                // from green, the third from red and the fourth from alpha. The square e02020
                // therefore turns into 2020e0, while the white stage around it is not part of the
                // filter's input.
                ScriptObject* swap = array({ number(0), number(0), number(1), number(0), number(0), number(0),
                    number(1), number(0), number(0), number(0), number(1), number(0), number(0), number(0), number(0),
                    number(0), number(0), number(0), number(1), number(0) });
                return array({ construct(ApiClass::ColorMatrixFilter, { swap->toAtom() })->toAtom() });
            },
            { { 12, 12, "2020e0" }, { 16, 12, white } } },
        { "hard shadow to the right",
            [&] {
                // With no blur the shadow is the square moved by 4 to columns 14 to 18: 17 is blue
                // and 20 is white again. Angle 0 moves it only to the right, so the pixel below
                // the square at 12, 16 stays white.
                return array({ construct(ApiClass::DropShadowFilter,
                    { number(4), number(0), number(0x0000FF), number(1), number(0), number(0) })
                                   ->toAtom() });
            },
            { { 12, 12, red }, { 17, 12, "0000ff" }, { 20, 12, white }, { 12, 16, white } } },
        { "shadow alone",
            [&] {
                // The last argument hides the object, so the middle of the square is white. At 90
                // degrees the shadow moves down by 4 to rows 14 to 18, which is why 12, 17 is
                // green.
                return array({ construct(ApiClass::DropShadowFilter,
                    { number(4), number(90), number(0x00FF00), number(1), number(0), number(0), number(1), number(1),
                        pondrak::falseAtom, pondrak::falseAtom, pondrak::trueAtom })
                                   ->toAtom() });
            },
            { { 12, 12, white }, { 12, 17, "00ff00" } } },
        // A unit distance at 45 degrees moves the bevel 0.71 pixel along each axis: the corners
        // take most, not all, of the highlight and the shadow.
        { "hard inner bevel",
            [&] {
                // The shadow corner keeps the square's colour only where neither axis covers it,
                // about 0.29 x 0.29 = 0.084 of the pixel. Red 224 x 0.084 gives 18, or 0x12, and
                // 32 x 0.084 gives 2, which makes 120202.
                return array({ construct(ApiClass::BevelFilter,
                    { number(1), number(45), number(0xFFFFFF), number(1), number(0x000000), number(1), number(0),
                        number(0) })
                                   ->toAtom() });
            },
            { { 10, 10, "fdeded" }, { 14, 14, "120202" }, { 12, 12, red }, { 16, 16, white } } },
        { "convolution halving the colours",
            [&] {
                // The single kernel value halves each channel: 0xE0 becomes 0x70 and 0x20 becomes
                // 0x10. The stage beside the square stays white, since the filter works on the
                // holder alone.
                return array({ construct(ApiClass::ConvolutionFilter,
                    { number(1), number(1), array({ number(0.5) })->toAtom() })
                                   ->toAtom() });
            },
            { { 12, 12, "701010" }, { 9, 12, white } } },
        { "displacement showing its colour past the edge",
            [&] {
                // Red is 255 all over the map, so each pixel reads from 4 x (255 - 128) / 256 =
                // 1.98 pixels to its right. Column 12 still reads red at 13.98, but column 14
                // reads at 15.98, past the square, and takes the substitute colour.
                ScriptObject* map = construct(ApiClass::BitmapData,
                    { pondrak::AvmCore::intToAtom(5), pondrak::AvmCore::intToAtom(5), pondrak::falseAtom,
                        core->uintToAtom(0xFFFF0000) });
                return array({ construct(ApiClass::DisplacementMapFilter,
                    { map->toAtom(), construct(ApiClass::Point, {})->toAtom(), number(1), number(1), number(4),
                        number(0), textAtom("color"), number(0x0000FF), number(1) })
                                   ->toAtom() });
            },
            // The colour also fills the margin of the largest move (4 x 127 / 256: one pixel).
            { { 12, 12, red }, { 14, 12, "0000ff" }, { 15, 12, "0000ff" }, { 9, 12, "0000ff" }, { 16, 12, white },
                { 8, 12, white } } },
        { "gradient glow moved to the right",
            [&] {
                // Both stops are the same green and only the alpha climbs from 0 to 1, so full
                // coverage gives plain green. The outer type leaves the square itself red, and the
                // offset of 4 shows the glow on its right.
                return array({ construct(ApiClass::GradientGlowFilter,
                    { number(4), number(0), array({ number(0x00FF00), number(0x00FF00) })->toAtom(),
                        array({ number(0), number(1) })->toAtom(), array({ number(0), number(255) })->toAtom(),
                        number(0), number(0), number(1), number(1), textAtom("outer") })
                                   ->toAtom() });
            },
            { { 12, 12, red }, { 17, 12, "00ff00" }, { 20, 12, white } } },
    };
    for (const Case& c : cases) {
        runClean([&] {
            ScriptObject* holder = make(ApiClass::Sprite, "holder");
            call(root, "addChild", { holder->toAtom() });
            // The square goes onto the node directly, because a new Sprite has nothing to draw and
            // the filters would have no input.
            ASSERT_TRUE(stage.placeSquare(node(holder)));
            set(holder, "x", number(10));
            set(holder, "y", number(10));
            set(holder, "filters", c.filters()->toAtom());
            stage.render();
            for (const Probe& probe : c.probes)
                EXPECT_EQ(stage.pixelText(probe.x, probe.y), probe.colour)
                    << c.what << " at " << probe.x << "," << probe.y;
            // The holder is removed so that the next case starts from an empty stage and its
            // probes do not see this square.
            call(root, "removeChildren");
        });
    }

    // A blur spreads the square's edge outwards and softens it inside.
    runClean([&] {
        ScriptObject* holder = make(ApiClass::Sprite, "holder");
        call(root, "addChild", { holder->toAtom() });
        ASSERT_TRUE(stage.placeSquare(node(holder)));
        set(holder, "x", number(10));
        set(holder, "y", number(10));
        set(holder, "filters",
            array({ construct(ApiClass::BlurFilter, { number(4), number(4), number(1) })->toAtom() })->toAtom());
        stage.render();
        // Only differences are checked here, not exact shades: the first pixel outside has taken
        // some red, and the first one inside has lost some. Column 2 lies beyond the blur's reach
        // and must stay white.
        EXPECT_NE(stage.pixelText(9, 12), white);
        EXPECT_NE(stage.pixelText(10, 12), red);
        EXPECT_EQ(stage.pixelText(2, 12), white);
        // The filters read back as fresh objects with the settings given.
        Atom list = get(holder, "filters");
        EXPECT_EQ(core->atomToInt32(get(objectOfAtom(list), "length")), 1);
        ScriptObject* blur = objectOfAtom(objectOfAtom(list)->getUintProperty(0));
        EXPECT_TRUE(events().isInstanceOf(blur, ApiClass::BlurFilter));
        EXPECT_EQ(numberOf(get(blur, "blurX")), 4);
        set(holder, "filters", pondrak::nullObjectAtom);
        // Null clears the list. Pixel 9 was tinted by the blur in the render before, so white here
        // also shows that the change of filters made the node draw anew.
        stage.render();
        EXPECT_EQ(stage.pixelText(9, 12), white);
        call(root, "removeChildren");
    });

    // An element that is not a filter is refused after the ones before it are kept.
    ScriptObject* holder = nullptr;
    Report report = run([&] {
        holder = make(ApiClass::Sprite, "holder");
        // The run ends by a throw and the holder is on no stage, so an explicit reference keeps it
        // alive until the next run has read its filters. It is declared outside the lambda for the
        // same reason.
        grumel::GC::incrementRef(reinterpret_cast<uintptr_t>(holder));
        set(holder, "filters",
            array({ make(ApiClass::BlurFilter)->toAtom(), make(ApiClass::Point)->toAtom() })->toAtom());
    });
    ASSERT_FALSE(report.completed());
    EXPECT_NE(report.message.find("Error #2005"), std::string::npos) << report.message;
    // The length of 1 is the blur that came before the Point: the setter works element by element
    // and does not take back the ones already accepted.
    runClean([&] { EXPECT_EQ(core->atomToInt32(get(objectOfAtom(get(holder, "filters")), "length")), 1); });
    grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(holder));
    grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(root));
}

// A display object's filters copy in and out: the node keeps copies of the filters given
// (a later change to one leaves the node's list alone), and every read makes new objects whose
// filters equal the ones given, in order, with the same bounds. The node keeps its list as a
// place record's bytes, whose 16.16 angles in radians would round most angles: these filters
// use angle 0.
TEST_F(ApiDisplayFilters, FiltersGetterAndSetterCopy)
{
    HeadlessStage stage(events());
    ASSERT_TRUE(stage.loaded());
    ScriptObject* root = keptStage();
    runClean([&] {
        ScriptObject* holder = make(ApiClass::Sprite, "holder");
        call(root, "addChild", { holder->toAtom() });
        ScriptObject* shadow = construct(ApiClass::DropShadowFilter, { number(6), number(0) });
        ScriptObject* glow = construct(ApiClass::GradientGlowFilter, { number(3), number(0) });
        set(glow, "colors", array({ number(0xFF0000), number(0x00FF00) })->toAtom());
        set(glow, "alphas", array({ number(1), number(0.5) })->toAtom());
        set(glow, "ratios", array({ number(0), number(255) })->toAtom());
        ScriptObject* blur = construct(ApiClass::BlurFilter, { number(2.5), number(9), number(2) });
        ScriptObject* matrix = construct(ApiClass::ColorMatrixFilter, {});
        // Kept in the order in which the filters are assigned, because the read-back below pairs
        // objects by index.
        std::vector<ScriptObject*> given = { shadow, glow, blur, matrix };
        set(holder, "filters", array({ shadow->toAtom(), glow->toAtom(), blur->toAtom(), matrix->toAtom() })->toAtom());

        // Holds clones, not the filters themselves, so that the later change of the given blur
        // does not reach the list it is compared with.
        glimt::render::FilterList expected;
        for (ScriptObject* filter : given)
            expected.append(static_cast<BitmapFilterObject*>(filter)->getFilter()->clone());
        auto readBack = [&] {
            glimt::render::FilterList list;
            ScriptObject* read = objectOfAtom(get(holder, "filters"));
            int32_t length = core->atomToInt32(get(read, "length"));
            for (int32_t i = 0; i < length; ++i) {
                auto* filter = static_cast<BitmapFilterObject*>(objectOfAtom(read->getUintProperty(uint32_t(i))));
                // Each read has to make new objects. Handing out the given one would make the
                // list's equality below meaningless, since a filter would be compared with its own
                // clone.
                EXPECT_NE(filter, static_cast<BitmapFilterObject*>(given[size_t(i)]));
                list.append(filter->getFilter()->clone());
            }
            return list;
        };
        glimt::render::FilterList first = readBack();
        EXPECT_EQ(first.count(), 4);
        EXPECT_TRUE(first.equals(expected));
        // Steps through both lists together and stops at the end of the shorter one. Equality as a
        // whole is settled above; this loop only names the filter that differs.
        for (auto *f = first.head(), *e = expected.head(); f && e; f = f->next(), e = e->next())
            EXPECT_TRUE(f->equals(*e)) << e->className();
        foundation::SRECT a, b;
        // Both lists start from the same rectangles, so a differing edge can only come from
        // settings that affect the filters' reach, such as blur, distance and angle.
        ASSERT_TRUE(first.computeBounds({ 0, 50, 0, 50 }, { 0, 50, 0, 50 }, a, 1, {}));
        ASSERT_TRUE(expected.computeBounds({ 0, 50, 0, 50 }, { 0, 50, 0, 50 }, b, 1, {}));
        EXPECT_EQ(a.xmin, b.xmin);
        EXPECT_EQ(a.xmax, b.xmax);
        EXPECT_EQ(a.ymin, b.ymin);
        EXPECT_EQ(a.ymax, b.ymax);
        // Changing a filter given, or one read back, changes neither the node's list nor the other.
        set(blur, "blurX", number(40));
        // The element at index 0 is the drop shadow, given with distance 6. Setting 90 on the
        // object read back must show neither in a further read nor in the shadow the script still
        // holds.
        ScriptObject* read = objectOfAtom(get(holder, "filters"));
        set(objectOfAtom(read->getUintProperty(0)), "distance", number(90));
        EXPECT_TRUE(readBack().equals(expected));
        EXPECT_EQ(numberOf(get(shadow, "distance")), 6);
        call(root, "removeChildren");
    });
    grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(root));
}

// A node keeps the filters a script gives it as they are: every setting of every kind that
// can be in a node's list reads back from the node exactly as the given filter reads it,
// numbers with no fixed-point or single-precision form (45 degrees, blurs of 2.3) unrounded.
TEST_F(ApiDisplayFilters, EveryKindReadsBackFromTheNodeExactlyAsSet)
{
    HeadlessStage stage(events());
    ASSERT_TRUE(stage.loaded());
    ScriptObject* root = keptStage();
    struct Setting {
        const char* property;
        double value;
        // The filter stores the value as given (doubles); otherwise it reads back as the
        // given filter reads it (a byte of alpha, a float).
        bool exact;
    };
    struct Case {
        ApiClass kind;
        std::vector<Setting> settings;
    };
    // Properties not listed keep their defaults. The values marked as not exact go through a
    // narrower form in the filter itself: alpha 0.3, for example, is held as a byte.
    const Case cases[] = {
        { ApiClass::DropShadowFilter,
            { { "angle", 45, true }, { "distance", 4.3, true }, { "blurX", 2.3, true }, { "blurY", 7.77, true },
                { "alpha", 0.3, false }, { "strength", 1.7, false }, { "color", 0x123456, true },
                { "quality", 3, true } } },
        { ApiClass::BlurFilter, { { "blurX", 1.1, true }, { "blurY", 254.9, true }, { "quality", 2, true } } },
        { ApiClass::GlowFilter,
            { { "blurX", 5.5, true }, { "blurY", 0.1, true }, { "strength", 0.9, false }, { "alpha", 0.5, false },
                { "color", 0xABCDEF, true } } },
        { ApiClass::BevelFilter,
            { { "angle", 33.3, true }, { "distance", -2.2, true }, { "highlightAlpha", 0.4, false },
                { "shadowColor", 0x102030, true }, { "blurY", 3.01, true } } },
        { ApiClass::GradientGlowFilter, { { "angle", 60, true }, { "distance", 1.1, true }, { "blurX", 9.9, true } } },
        { ApiClass::GradientBevelFilter,
            { { "angle", 120.5, true }, { "distance", 7.1, true }, { "strength", 2.2, false } } },
        { ApiClass::ConvolutionFilter,
            { { "matrixX", 3, true }, { "matrixY", 2, true }, { "divisor", 0.3, false }, { "bias", 0.7, false } } },
        { ApiClass::ColorMatrixFilter, {} },
        { ApiClass::DisplacementMapFilter,
            { { "scaleX", 1.3, false }, { "scaleY", -2.7, false }, { "componentX", 4, true },
                { "alpha", 0.6, false } } },
    };
    runClean([&] {
        ScriptObject* holder = make(ApiClass::Sprite, "holder");
        call(root, "addChild", { holder->toAtom() });
        // One holder serves all the kinds: each assignment replaces the list before it, so the
        // list read back has one element again.
        for (const Case& c : cases) {
            ScriptObject* given = construct(c.kind, {});
            for (const Setting& setting : c.settings)
                set(given, setting.property, number(setting.value));
            // The matrix is an array and does not fit the table of numbers, so it is set here: the
            // twenty values 0.1 to 2.0, most of which have no exact binary form.
            if (c.kind == ApiClass::ColorMatrixFilter) {
                auto* matrix = static_cast<pondrak::ArrayObject*>(array({}));
                for (int i = 0; i < 20; ++i)
                    matrix->append(number(0.1 * (i + 1)));
                set(given, "matrix", matrix->toAtom());
            }
            set(holder, "filters", array({ given->toAtom() })->toAtom());
            ScriptObject* list = objectOfAtom(get(holder, "filters"));
            ASSERT_EQ(core->atomToInt32(get(list, "length")), 1);
            ScriptObject* read = objectOfAtom(list->getUintProperty(0));
            const char* name = static_cast<BitmapFilterObject*>(given)->getFilter()->className();
            // Compares the native filters as a whole, which also covers what the table does not
            // list, such as the matrix and the defaults.
            EXPECT_TRUE(static_cast<BitmapFilterObject*>(read)->getFilter()->equals(
                *static_cast<BitmapFilterObject*>(given)->getFilter()))
                << name;
            for (const Setting& setting : c.settings) {
                double back = numberOf(get(read, setting.property));
                EXPECT_EQ(back, numberOf(get(given, setting.property))) << name << " " << setting.property;
                // Comparing the two filters cannot show a rounding made by the setter itself,
                // since both would carry it. For values stored as doubles the number is therefore
                // also compared with the one written in the table.
                if (setting.exact)
                    EXPECT_EQ(back, setting.value) << name << " " << setting.property;
            }
        }
        call(root, "removeChildren");
    });
    grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(root));
}

// Filters run over bitmap data: the output lands where the source rectangle goes, grown by
// the filter's reach.
TEST_F(ApiDisplayFilters, BitmapDataRunsFilters)
{
    runClean([&] {
        auto bitmap = [&](uint32_t colour) {
            return construct(ApiClass::BitmapData,
                { pondrak::AvmCore::intToAtom(10), pondrak::AvmCore::intToAtom(10), pondrak::trueAtom,
                    core->uintToAtom(colour) });
        };
        auto rect = [&](double x, double y, double w, double h) {
            return construct(ApiClass::Rectangle, { number(x), number(y), number(w), number(h) })->toAtom();
        };
        // An opaque pixel is above the signed 32-bit range, so the result is read as a double and
        // then turned into an unsigned number.
        auto pixel = [&](ScriptObject* data, int x, int y) {
            return uint32_t(
                numberOf(call(data, "getPixel32", { pondrak::AvmCore::intToAtom(x), pondrak::AvmCore::intToAtom(y) })));
        };
        // The source is transparent except for an opaque blue square over columns and rows 3 to 6.
        // The positions probed below are worked out from these bounds.
        ScriptObject* source = bitmap(0);
        call(source, "fillRect", { rect(3, 3, 4, 4), core->uintToAtom(0xFF0000FF) });
        ScriptObject* swap = array({ number(0), number(0), number(1), number(0), number(0), number(0), number(1),
            number(0), number(0), number(0), number(1), number(0), number(0), number(0), number(0), number(0),
            number(0), number(0), number(1), number(0) });
        // Starts opaque green, so a pixel the filter did not write would be told apart from one it
        // wrote as transparent.
        ScriptObject* target = bitmap(0xFF00FF00);
        call(target, "applyFilter",
            { source->toAtom(), rect(0, 0, 10, 10), construct(ApiClass::Point, {})->toAtom(),
                construct(ApiClass::ColorMatrixFilter, { swap->toAtom() })->toAtom() });
        EXPECT_EQ(pixel(target, 4, 4), 0xFFFF0000u);
        // The output replaces the pixels it covers, transparent ones included.
        EXPECT_EQ(pixel(target, 1, 1), 0u);

        // A 3 x 3 box convolution of the straight channels spreads the square into the pixels
        // next to it; transparent pixels count as transparent black, so the edge darkens as it
        // fades (4 of 9 blue: blue and alpha 113; 1 of 9: 28, read back un-premultiplied as 27).
        ScriptObject* box = construct(ApiClass::ConvolutionFilter,
            { number(3), number(3), array({ number(1), number(1), number(1), number(1), number(1), number(1),
                                        number(1), number(1), number(1) })->toAtom(),
                number(9), number(0), pondrak::falseAtom });
        // The window reaches one pixel each way. Around 5, 5 it lies fully inside the square.
        // Around the corner 3, 3 it holds 4 of 9 blue pixels, 255 x 4 / 9 = 113 or 0x71, around 2,
        // 2 just one, 28 or 0x1C, and around 1, 1 none.
        ScriptObject* boxed = bitmap(0);
        call(boxed, "applyFilter",
            { source->toAtom(), rect(0, 0, 10, 10), construct(ApiClass::Point, {})->toAtom(), box->toAtom() });
        EXPECT_EQ(pixel(boxed, 5, 5), 0xFF0000FFu);
        EXPECT_EQ(pixel(boxed, 3, 3), 0x71000071u);
        EXPECT_EQ(pixel(boxed, 2, 2), 0x1C00001Bu);
        EXPECT_EQ(pixel(boxed, 1, 1), 0u);
        // A map all red moves every pixel 4 to the right's value, wrapping round: 127 x
        // trunc(8.06640625 x 256) / 256 = 1024 / 256 pixels, no fraction to mix.
        ScriptObject* map = bitmap(0xFFFF0000);
        ScriptObject* moved = bitmap(0);
        call(moved, "applyFilter",
            { source->toAtom(), rect(0, 0, 10, 10), construct(ApiClass::Point, {})->toAtom(),
                construct(ApiClass::DisplacementMapFilter,
                    { map->toAtom(), construct(ApiClass::Point, {})->toAtom(), number(1), number(1), number(8.06640625),
                        number(0) })
                    ->toAtom() });
        // Column 0 reads column 4 and column 2 reads column 6, both within the square. Column 5
        // reads column 9, which is transparent.
        EXPECT_EQ(pixel(moved, 0, 5), 0xFF0000FFu);
        EXPECT_EQ(pixel(moved, 2, 5), 0xFF0000FFu);
        EXPECT_EQ(pixel(moved, 5, 5), 0u);

        ScriptObject* blur = construct(ApiClass::BlurFilter, { number(4), number(4), number(1) });
        ScriptObject* grown = objectOfAtom(call(source, "generateFilterRect", { rect(0, 0, 10, 10), blur->toAtom() }));
        // A blur of 4 reaches 2 pixels on each side, so the rectangle starts at 0 - 2 and is 10 +
        // 2 + 2 = 14 wide.
        EXPECT_EQ(numberOf(get(grown, "x")), -2);
        EXPECT_EQ(numberOf(get(grown, "width")), 14);
        ScriptObject* blurred = bitmap(0);
        call(blurred, "applyFilter",
            { source->toAtom(), rect(0, 0, 10, 10), construct(ApiClass::Point, {})->toAtom(), blur->toAtom() });
        // Column 2 is just outside the square and gains some alpha; column 3 is its first column
        // and loses some. At 5, 5 the row covers columns 3 to 7 with weights 0.5, 1, 1, 1 and 0.5.
        // Column 7 is empty, so 3.5 of 4 remain, which is the 7/8 below.
        EXPECT_GT(pixel(blurred, 2, 5) >> 24, 0u);
        EXPECT_LT(pixel(blurred, 3, 5) >> 24, 255u);
        // A blur of 4 weighs five pixels, the two ends at half weight: an inner pixel of the 4 x 4
        // square keeps (7/8)^2 of its alpha.
        EXPECT_EQ(pixel(blurred, 5, 5), 0xC30000FEu);
    });
    Report report = run([&] {
        ScriptObject* data
            = construct(ApiClass::BitmapData, { pondrak::AvmCore::intToAtom(2), pondrak::AvmCore::intToAtom(2) });
        // The rectangle is empty as well, and an output without width is refused elsewhere with
        // 2015. The answer 2007 shows that the null filter is noticed first.
        call(data, "applyFilter",
            { data->toAtom(), construct(ApiClass::Rectangle, {})->toAtom(), construct(ApiClass::Point, {})->toAtom(),
                pondrak::nullObjectAtom });
    });
    ASSERT_FALSE(report.completed());
    EXPECT_NE(report.message.find("Error #2007"), std::string::npos) << report.message;
}

// applyFilter cuts the output's rows into bands over the player's idle background workers
// (every filter but the blur above 4,000 pixels, the displacement map always): the pixels are
// those the calling thread alone makes with the pool switched off.
TEST_F(ApiDisplayFilters, ApplyFilterOverThePlayersWorkersMatchesOneThread)
{
    ::player::BackgroundWorkManager* pool = owner.globals.backgroundWork();
    // With fewer than two workers there would be nothing to compare: both passes could run on a
    // single thread.
    if (!pool || pool->workerCount() < 2)
        GTEST_SKIP() << "this machine gives the player no background workers";
    const bool wasDisabled = pool->isDisabled();
    runClean([&] {
        auto bitmap = [&](int32_t width, int32_t height) {
            return construct(ApiClass::BitmapData,
                { pondrak::AvmCore::intToAtom(width), pondrak::AvmCore::intToAtom(height), pondrak::trueAtom,
                    core->uintToAtom(0) });
        };
        auto rect = [&](double x, double y, double w, double h) {
            return construct(ApiClass::Rectangle, { number(x), number(y), number(w), number(h) })->toAtom();
        };
        auto point = [&](double x, double y) { return construct(ApiClass::Point, { number(x), number(y) })->toAtom(); };
        auto numbers = [&](std::initializer_list<double> values) {
            auto* made = static_cast<pondrak::ArrayObject*>(array({}));
            for (double value : values)
                made->append(number(value));
            return made->toAtom();
        };
        ScriptObject* source = bitmap(120, 90);
        // The fixed seed makes the noise the same in each run of the test. It is drawn once and
        // each filter reads it twice, so a difference between two outputs can only come from the
        // filtering.
        call(source, "noise", { pondrak::AvmCore::intToAtom(7), number(0), number(255), number(15), pondrak::falseAtom });
        call(source, "fillRect", { rect(30, 20, 50, 40), core->uintToAtom(0xFF3080C0) });
        struct Case {
            const char* what;
            ScriptObject* filter;
            int32_t width;
        };
        // Outputs of 120 x 90 = 10,800 pixels lie above the limit for splitting. The last case has
        // only 6 x 90 = 540 and is there because a displacement map is split at any size.
        const Case cases[] = {
            { "drop shadow",
                construct(ApiClass::DropShadowFilter,
                    { number(5), number(30), number(0x102030), number(0.8), number(6), number(4), number(1), number(2) }),
                120 },
            { "inner bevel", construct(ApiClass::BevelFilter, {}), 120 },
            { "glow", construct(ApiClass::GlowFilter, { number(0xFF0000), number(1), number(9), number(9) }), 120 },
            { "convolution",
                construct(ApiClass::ConvolutionFilter,
                    { number(3), number(3), numbers({ 1, 2, 1, 0, 3, 0, -1, 2, 1 }), number(7), number(4) }),
                120 },
            { "colour matrix",
                construct(ApiClass::ColorMatrixFilter,
                    { numbers({ 0.5, 0.5, 0, 0, 10, 0, 1, 0.25, 0, 0, 0, 0, 1, 0, -20, 0, 0, 0, 0.9, 0 }) }),
                120 },
            { "displacement map",
                construct(ApiClass::DisplacementMapFilter,
                    { source->toAtom(), point(3, 2), number(1), number(2), number(12.5), number(-7) }),
                120 },
            { "displacement map of a few pixels",
                construct(ApiClass::DisplacementMapFilter,
                    { source->toAtom(), point(0, 0), number(4), number(8), number(3), number(3) }),
                6 },
        };
        for (const Case& c : cases) {
            ScriptObject* results[2];
            // The first pass runs with the pool switched on and the second with it off. Each
            // writes into a new transparent bitmap, so nothing of one pass can show in the other.
            for (int alone = 0; alone < 2; ++alone) {
                pool->setDisabled(alone == 1);
                results[alone] = bitmap(c.width, 90);
                call(results[alone], "applyFilter",
                    { source->toAtom(), rect(0, 0, c.width, 90), point(0, 0), c.filter->toAtom() });
            }
            pool->setDisabled(wasDisabled);
            auto* banded = dynamic_cast<BitmapDataObject*>(results[0]);
            auto* single = dynamic_cast<BitmapDataObject*>(results[1]);
            ASSERT_TRUE(banded && single) << c.what;
            EXPECT_TRUE(banded->samePixels(*single)) << c.what;
            // Two outputs that were both left empty would be equal too. A pixel from the middle
            // has to be set, which shows that the filter wrote something.
            EXPECT_NE(banded->getPixel32(c.width / 2, 45), 0u) << c.what;
        }
    });
    // Restores the pool's state once more for the case that a throw ended the run between
    // switching the pool and restoring it in the loop; later tests share the setting.
    pool->setDisabled(wasDisabled);
}

// applyFilter's refusals: bounds or their placement that leave 32 bits, and an output larger
// than a bitmap may be, are an invalid bitmap (2015); an output that misses the receiver is an
// operation the filter cannot perform (2077). A filter of a bitmap onto itself is applied.
TEST_F(ApiDisplayFilters, ApplyFilterRefusals)
{
    auto bitmap = [&] {
        return construct(ApiClass::BitmapData,
            { pondrak::AvmCore::intToAtom(10), pondrak::AvmCore::intToAtom(10), pondrak::trueAtom,
                core->uintToAtom(0x80402010) });
    };
    auto rect = [&](double x, double y, double w, double h) {
        return construct(ApiClass::Rectangle, { number(x), number(y), number(w), number(h) })->toAtom();
    };
    auto point = [&](double x, double y) { return construct(ApiClass::Point, { number(x), number(y) })->toAtom(); };
    auto blur = [&] { return construct(ApiClass::BlurFilter, { number(4), number(4), number(1) })->toAtom(); };
    struct Refusal {
        const char* what;
        std::function<void()> work;
        const char* error;
    };
    // The numbers sit just past each limit. At 40 the blurred output starts at column 38, well
    // beyond a receiver 10 wide. At 2147483646 the right edge would be 12 further on, above
    // 2147483647. The output without width uses a colour matrix, which adds no margin, so 0 stays
    // 0.
    const Refusal refused[] = {
        { "output beside the receiver",
            [&] {
                call(bitmap(), "applyFilter", { bitmap()->toAtom(), rect(0, 0, 10, 10), point(40, 0), blur() });
            },
            "Error #2077" },
        { "placement past 32 bits",
            [&] {
                call(bitmap(), "applyFilter", { bitmap()->toAtom(), rect(0, 0, 10, 10), point(2147483646, 0), blur() });
            },
            "Error #2015" },
        { "output of no width",
            [&] {
                call(bitmap(), "applyFilter",
                    { bitmap()->toAtom(), rect(0, 0, 0, 10), point(0, 0),
                        construct(ApiClass::ColorMatrixFilter, {})->toAtom() });
            },
            "Error #2015" },
    };
    for (const Refusal& c : refused) {
        Report report = run(c.work);
        ASSERT_FALSE(report.completed()) << c.what;
        EXPECT_NE(report.message.find(c.error), std::string::npos) << c.what << ": " << report.message;
    }
    runClean([&] {
        // A blur of an even bitmap onto itself leaves it as it was, the edges repeating outward.
        ScriptObject* data = bitmap();
        call(data, "applyFilter", { data->toAtom(), rect(0, 0, 10, 10), point(0, 0), blur() });
        // The diagonal runs from one corner to the opposite one and so meets edges as well as the
        // inside. The reference is a pixel of a new bitmap, not the colour constant, since a
        // half-transparent colour may read back slightly changed after premultiplying.
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(uint32_t(numberOf(call(
                          data, "getPixel32", { pondrak::AvmCore::intToAtom(i), pondrak::AvmCore::intToAtom(9 - i) }))),
                uint32_t(numberOf(
                    call(bitmap(), "getPixel32", { pondrak::AvmCore::intToAtom(0), pondrak::AvmCore::intToAtom(0) }))));
        }
    });
}

// Each filter class's clone: a new filter of the same class whose every setting reads as the
// original's, after the original was given settings other than its defaults; changing the
// clone leaves the original as it was.
TEST_F(ApiDisplayFilters, EachClassClonesItsSettings)
{
    // A setting: a number, a Boolean, a string, an array of numbers, or a 4 x 3 bitmap.
    struct Setting {
        // The kind decides which of the fields below is used; a Bitmap or a Point needs none,
        // because its value is made where it is set.
        enum Kind { Number, Boolean, Text, Numbers, Bitmap, Point } kind;
        const char* name;
        double number { 0 };
        const char* text { nullptr };
        std::vector<double> numbers {};
    };
    // The helpers fill a Setting by position, so they depend on the order of its fields. A Boolean
    // travels as 1 or 0 in the number and is turned back into a script Boolean when it is set.
    auto n = [](const char* name, double value) { return Setting { Setting::Number, name, value }; };
    auto b = [](const char* name, bool value) { return Setting { Setting::Boolean, name, value ? 1.0 : 0.0 }; };
    auto t = [](const char* name, const char* value) { return Setting { Setting::Text, name, 0, value }; };
    auto list = [](const char* name, std::vector<double> values) {
        return Setting { Setting::Numbers, name, 0, nullptr, std::move(values) };
    };
    struct Case {
        ApiClass cls;
        std::vector<Setting> settings;
    };
    const std::vector<double> colorMatrix = { 0.5, 0, 0, 0, 10, 0, 0.5, 0, 0, 20, 0, 0, 0.5, 0, 30, 0, 0, 0, 1, 0 };
    // Settings are applied in the order listed, and some depend on it: a kernel's sides come
    // before its matrix, and the colours come before the alphas and ratios, because the number of
    // colours sets the number of stops.
    const Case cases[] = {
        { ApiClass::BlurFilter, { n("blurX", 7), n("blurY", 3), n("quality", 2) } },
        { ApiClass::DropShadowFilter,
            { n("distance", 7), n("angle", 90), n("color", 0x336699), n("alpha", 0.5), n("blurX", 6), n("blurY", 5),
                n("strength", 2), n("quality", 3), b("inner", true), b("knockout", true), b("hideObject", true) } },
        { ApiClass::GlowFilter,
            { n("color", 0x00FF00), n("alpha", 0.25), n("blurX", 9), n("blurY", 8), n("strength", 3), n("quality", 2),
                b("inner", true), b("knockout", true) } },
        { ApiClass::BevelFilter,
            { n("distance", 3), n("angle", 30), n("highlightColor", 0xFFEE00), n("highlightAlpha", 0.75),
                n("shadowColor", 0x112233), n("shadowAlpha", 0.5), n("blurX", 2), n("blurY", 10), n("strength", 4),
                n("quality", 3), t("type", "outer"), b("knockout", true) } },
        { ApiClass::ColorMatrixFilter, { list("matrix", colorMatrix) } },
        { ApiClass::ConvolutionFilter,
            { n("matrixX", 2), n("matrixY", 2), list("matrix", { 1, 2, 3, 4 }), n("divisor", 3), n("bias", 1),
                b("preserveAlpha", false), b("clamp", false), n("color", 0xABCDEF), n("alpha", 0.5) } },
        { ApiClass::DisplacementMapFilter,
            { Setting { Setting::Bitmap, "mapBitmap" }, Setting { Setting::Point, "mapPoint" }, n("componentX", 1),
                n("componentY", 4), n("scaleX", 3), n("scaleY", -2), t("mode", "color"), n("color", 0x102030),
                n("alpha", 0.5) } },
        { ApiClass::GradientGlowFilter,
            { n("distance", 5), n("angle", 60), list("colors", { 0xFF0000, 0x0000FF }), list("alphas", { 1, 0.5 }),
                list("ratios", { 0, 255 }), n("blurX", 3), n("blurY", 6), n("strength", 2), n("quality", 2),
                t("type", "full"), b("knockout", true) } },
        { ApiClass::GradientBevelFilter,
            { n("distance", 2), n("angle", 135), list("colors", { 0xFFFFFF, 0x808080, 0 }),
                list("alphas", { 1, 0, 1 }), list("ratios", { 0, 128, 255 }), n("blurX", 7), n("blurY", 7),
                n("strength", 0.5), n("quality", 1), t("type", "outer"), b("knockout", true) } },
    };
    for (const Case& c : cases) {
        // Differences are gathered as text outside the run, so they outlive a throw, and one
        // message lists each setting of the class that did not match.
        std::string failures;
        Report report = run([&] {
            ScriptObject* filter = make(c.cls);
            for (const Setting& setting : c.settings) {
                Atom value = pondrak::undefinedAtom;
                switch (setting.kind) {
                case Setting::Number:
                    value = number(setting.number);
                    break;
                case Setting::Boolean:
                    value = setting.number ? pondrak::trueAtom : pondrak::falseAtom;
                    break;
                case Setting::Text:
                    value = textAtom(setting.text);
                    break;
                case Setting::Numbers: {
                    ScriptObject* values = array({});
                    for (double v : setting.numbers)
                        call(values, "push", { number(v) });
                    value = values->toAtom();
                    break;
                }
                case Setting::Bitmap:
                    // The size 4 x 3 is what the comparison looks at, with two different sides so
                    // that swapped dimensions would show.
                    value = construct(ApiClass::BitmapData,
                        { pondrak::AvmCore::intToAtom(4), pondrak::AvmCore::intToAtom(3) })->toAtom();
                    break;
                case Setting::Point:
                    value = construct(ApiClass::Point, { number(2), number(-1) })->toAtom();
                    break;
                }
                set(filter, setting.name, value);
            }
            ScriptObject* copy = objectOfAtom(call(filter, "clone"));
            // The null test has to come first, since the later ones would use the object.
            // Returning the filter itself would pass each comparison of settings, so it is ruled
            // out here.
            if (!copy || copy == filter || !events().isInstanceOf(copy, c.cls)) {
                failures = "the clone is not a new filter of the class";
                return;
            }
            for (const Setting& setting : c.settings) {
                // A bitmap reads back as a new object each time: its size stands for it.
                auto shown = [&](ScriptObject* of) {
                    Atom value = get(of, setting.name);
                    if (setting.kind == Setting::Bitmap)
                        return string(get(objectOfAtom(value), "width")) + "x" + string(get(objectOfAtom(value), "height"));
                    // Script conversion to a string gives arrays and points a comparable text as
                    // well: the ratios 0 and 255 become "0,255".
                    return string(value);
                };
                if (shown(copy) != shown(filter))
                    failures += std::string(setting.name) + " is " + shown(copy) + " not " + shown(filter) + "; ";
            }
            // The clone is a filter of its own.
            const Setting& first = c.settings.front();
            std::string before = string(get(filter, first.name));
            // Only a number can be changed by adding 1, as in distance 7 to 8. The colour matrix
            // and displacement map cases start with another kind of setting, so for them the
            // original is just read twice.
            if (first.kind == Setting::Number)
                set(copy, first.name, number(first.number + 1));
            if (string(get(filter, first.name)) != before)
                failures += "changing the clone changed the original; ";
        });
        // Both checks use EXPECT, so a class that fails does not keep the classes after it from
        // being tested.
        EXPECT_TRUE(report.completed()) << int(c.cls) << ": " << report.message;
        EXPECT_TRUE(failures.empty()) << int(c.cls) << ": " << failures;
    }
}

} // namespace
} // namespace api::display::testing
