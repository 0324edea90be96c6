/*
 * Builds bitmaps and geometry records by calling the library classes' constructors, and reads
 * pixels back for tests that use this fixture. The helpers turn C++ values into atoms, make the
 * call and turn the result back into a C++ value or pointer. They rely on the base fixture's core
 * and event objects, and the tests call them inside a run.
 */
#pragma once

#include "api/display/BitmapDataObject.h"
#include "api/display/tests/ApiDisplayTestSupport.h"

#include <initializer_list>
#include <vector>

namespace api::display::testing {

// Bitmaps and geometry records made through the library's classes, and pixels read back
// through getPixel32.
class ApiDisplayBitmapData : public ApiDisplayTest {
protected:
    BitmapDataObject* bitmap(int32_t width, int32_t height, bool transparent = true, uint32_t fill = 0xFFFFFFFF)
    {
        // Slot 0 is the receiver, here null, and is not counted: five atoms are passed as 4
        // arguments.
        Atom argv[] = { pondrak::nullObjectAtom, pondrak::AvmCore::intToAtom(width),
            pondrak::AvmCore::intToAtom(height), transparent ? pondrak::trueAtom : pondrak::falseAtom,
            core->uintToAtom(fill) };
        return static_cast<BitmapDataObject*>(objectOfAtom(events().apiClass(ApiClass::BitmapData)->construct(4, argv)));
    }
    ScriptObject* geometry(ApiClass cls, std::initializer_list<double> values)
    {
        // Room for the receiver and at most four values, as a rectangle needs; a fifth value would
        // write past the array.
        Atom argv[5] = { pondrak::nullObjectAtom };
        int32_t count = 0;
        for (double value : values)
            argv[++count] = core->doubleToAtom(value);
        return objectOfAtom(events().apiClass(cls)->construct(count, argv));
    }
    Atom uintAtom(uint32_t value) { return core->uintToAtom(value); }
    static Atom intAtom(int32_t value) { return pondrak::AvmCore::intToAtom(value); }
    Atom rectAtom(double x, double y, double width, double height)
    {
        return geometry(ApiClass::Rectangle, { x, y, width, height })->toAtom();
    }
    Atom pointAtom(double x, double y) { return geometry(ApiClass::Point, { x, y })->toAtom(); }
    uint32_t pixel32(ScriptObject* bitmap, int32_t x, int32_t y)
    {
        return uint32_t(core->atomToNumber(
            call(bitmap, "getPixel32", { pondrak::AvmCore::intToAtom(x), pondrak::AvmCore::intToAtom(y) })));
    }
    // Every pixel read back through the script interface, row by row.
    std::vector<uint32_t> readBack(BitmapDataObject* bitmap)
    {
        std::vector<uint32_t> pixels;
        // Rows are the outer loop, so pixel (x, y) lands at index y * width + x, the order
        // expected tables must follow.
        for (int32_t y = 0; y < bitmap->height(); ++y) {
            for (int32_t x = 0; x < bitmap->width(); ++x)
                pixels.push_back(pixel32(bitmap, x, y));
        }
        return pixels;
    }
};

} // namespace api::display::testing
