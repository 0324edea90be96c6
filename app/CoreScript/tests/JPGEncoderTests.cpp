// The laboratory's JPEG encoder class in the headless player: a bitmap's pixels encoded as the
// plain encoder encodes them, at the quality given (50 by default), into a new byte array.

#include "LabScripts.h"
#include "app/Interface/model/JpegEncoder.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include <gtest/gtest.h>

namespace player::testing {
namespace {

class LabJpegEncoder : public LabModelScripts {
protected:
    Atom bitmap(int32_t width, int32_t height, const std::vector<uint32_t>& pixels)
    {
        Atom made = construct("glimt.display.BitmapData", { num(width), num(height), pondrak::falseAtom, num(0) });
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x)
                call(made, "setPixel32", { num(x), num(y), num(pixels[size_t(y * width + x)]) });
        }
        return made;
    }
    std::vector<uint8_t> bytesOf(Atom array)
    {
        auto* bytes = static_cast<pondrak::ByteArrayObject*>(pondrak::atomToScriptObject(array));
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < bytes->get_length(); ++i)
            out.push_back(uint8_t(core->atomToNumber(bytes->getUintProperty(i))));
        return out;
    }
};

TEST_F(LabJpegEncoder, EncodesTheBitmapsPixelsAtItsQuality)
{
    // Opaque pixels: what the bitmap stores is what it was given.
    const std::vector<uint32_t> pixels = { 0xFF102030, 0xFFFFFFFF, 0xFF000000, 0xFFF08040, 0xFF20C0E0, 0xFF808080,
        0xFF7F7F00, 0xFF0000FF, 0xFFFF0000, 0xFF00FF00, 0xFF123456, 0xFFABCDEF };
    struct Case {
        std::vector<Atom> arguments;
        double quality;
    };
    inPlayer([&] {
        const Case cases[] = {
            { {}, 50 },
            { { num(80) }, 80 },
            { { num(0) }, 1 },
            { { num(250) }, 100 },
        };
        Atom image = bitmap(4, 3, pixels);
        for (const Case& c : cases) {
            Atom encoder = c.arguments.empty() ? construct("com.korva.images.JPGEncoder", {}) : construct("com.korva.images.JPGEncoder", { c.arguments[0] });
            Atom file = call(encoder, "encode", { image });
            EXPECT_EQ(bytesOf(file), lab::JpegEncoder(c.quality).encode(pixels.data(), 4, 3)) << c.quality;
            // Each call makes a new array.
            EXPECT_NE(call(encoder, "encode", { image }), file);
        }
        Atom code = construct("com.korva.images.BitString", {});
        EXPECT_EQ(number(code, "len"), 0);
        EXPECT_EQ(number(code, "val"), 0);
    });
}

// A bitmap that was disposed of raises its argument error; none at all the null reference.
TEST_F(LabJpegEncoder, UnusableBitmapsRaiseTheirErrors)
{
    inPlayer([&] {
        Atom encoder = construct("com.korva.images.JPGEncoder", {});
        Atom disposed = bitmap(2, 2, { 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000 });
        call(disposed, "dispose");
        struct Case {
            Atom image;
            int errorNumber;
        };
        for (const Case& c : { Case { disposed, 2015 }, Case { pondrak::nullObjectAtom, 1009 } }) {
            pondrak::embed::Report ended = core->runNative([&] {
                Atom argv[] = { encoder, c.image };
                core->toplevel()->callFunction(get(encoder, "encode"), 1, argv);
            });
            EXPECT_EQ(ended.errorNumber, c.errorNumber) << ended.message;
        }
    });
}

} // namespace
} // namespace player::testing
