// Fuzzes the TrueType interpreter: the input is a font program (after its 16-bit length) and a
// glyph program, run over a small glyph zone and twilight zone, at two sizes and in both the
// full and the fractional-axis mode.

#include "text/fonts/scaler/TrueTypeInterpreter.h"

#include <vector>

using namespace fontengine;

namespace {

struct Zone {
    std::vector<int32_t> x, y, ox, oy, ux, uy;
    std::vector<uint8_t> onCurve, touched, contourFlags;
    std::vector<int32_t> starts, ends;
    // Holds raw pointers into the vectors above, so those must not be resized afterwards, and a
    // copied Zone would still point at the vectors of the first.
    TTZone zone {};
    Zone(uint32_t points, uint32_t contours)
        : x(points), y(points), ox(points), oy(points), ux(points), uy(points), onCurve(points, 1), touched(points)
        , contourFlags(contours), starts(contours), ends(contours)
    {
        for (uint32_t i = 0; i < points; ++i) {
            // Coordinates depend on the index alone, so an input replays identically. Point 27
            // gets ux 999 % 900 = 99 and uy 1431 % 700 = 31, then scaled values of 80 and 25.
            ux[i] = int32_t(i * 37 % 900);
            uy[i] = int32_t(i * 53 % 700);
            x[i] = ox[i] = ux[i] * 13 / 16;
            y[i] = oy[i] = uy[i] * 13 / 16;
        }
        uint32_t perContour = points / contours;
        for (uint32_t c = 0; c < contours; ++c) {
            starts[c] = int32_t(c * perContour);
            // With 28 points in 3 contours, they span 0 to 8, 9 to 17 and 18 to 19, leaving points
            // 20 to 27 outside any contour. With 8 points in 1, the unsigned 8 - 9 wraps and
            // converts to -1, so the contour is empty.
            ends[c] = int32_t(c + 1 == contours ? points - 9 : (c + 1) * perContour - 1);
        }
        zone = TTZone { x.data(), y.data(), ox.data(), oy.data(), ux.data(), uy.data(), onCurve.data(), touched.data(),
            starts.data(), ends.data(), contourFlags.data(), int32_t(contours), points };
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The big-endian length is clamped to the bytes that follow. With a size of 100 and a length
    // of 0x0100, the font program takes 98 bytes and the glyph program is empty.
    size_t fontLength = std::min<size_t>((size_t(data[0]) << 8) | data[1], size - 2);
    const uint8_t* fontProgram = data + 2;
    const uint8_t* glyphProgram = fontProgram + fontLength;
    size_t glyphLength = size - 2 - fontLength;

    std::vector<int32_t> stack(256), storage(64), cvt(64);
    std::vector<TTDefinition> functions(64), instructions(8);
    AxisScale scale;
    TTGlobalState global {};
    global.stack = stack.data();
    global.stackSize = uint32_t(stack.size());
    global.storage = storage.data();
    global.storageCount = uint32_t(storage.size());
    global.cvt = cvt.data();
    global.cvtCount = uint32_t(cvt.size());
    global.functionDefs = functions.data();
    global.functionDefCount = uint32_t(functions.size());
    global.instructionDefs = instructions.data();
    global.instructionDefCapacity = uint32_t(instructions.size());
    // All three point at one scale, so scale.setup reaches them together at each size.
    global.xScale = global.yScale = global.majorScale = &scale;
    global.fontProgram = fontProgram;
    global.fontProgramLength = uint32_t(fontLength);
    global.maxContours = 4;
    global.jumpBudget = 10000;
    global.callDepthBudget = 100;
    // A smaller instruction budget than the engine's keeps each input fast; the limit itself
    // is what is exercised.
    global.instructionBudget = 200000;
    for (TTDefinition& definition : functions)
        definition = TTDefinition { 0, 0, 2, 0 };
    global.defaultSettings = global.currentSettings = TTGraphicsSettings::defaults();

    for (int sizeIndex = 0; sizeIndex < 2; ++sizeIndex) {
        // These are 16.16 values, 12 on the first pass and 26.5 on the second; the rounding below
        // makes them 12 and 27.
        Fixed16_16 ppem = sizeIndex ? 0x1A8000 : 0x0C0000;
        scale.setup(ppem, 2048);
        global.ppem = uint16_t((ppem + 0x8000) >> 16);
        global.pointSize = 72;
        global.squareScale = sizeIndex == 0;
        global.xRatio = 0x10000;
        global.yRatio = sizeIndex ? 0xC000 : 0x10000;
        // The font program runs again at each size and makes its definitions anew, so the earlier
        // ones are dropped first.
        global.instructionDefCount = 0;
        for (TTDefinition& definition : functions)
            definition = TTDefinition { 0, 0, 2, 0 };
        // The zones are new for each size, but the font program and both glyph runs share them, so
        // the mode 7 run starts from the points as the mode 0 run left them.
        Zone twilight(8, 1);
        Zone glyph(28, 3);
        global.programKind = TTFontProgram;
        TTRunRequest fontRequest { 0, 0, 1, 1 };
        {
            TTExecContext context(global, twilight.zone, glyph.zone, fontRequest);
            context.run(fontProgram, uint32_t(fontLength));
        }
        for (uint32_t mode : { 0u, 7u }) {
            global.programKind = TTGlyphProgram;
            // Settings changed by the previous run would otherwise carry into this one.
            global.currentSettings = global.defaultSettings;
            global.useScaledUnhinted = mode == 7;
            TTRunRequest request { mode, 0, int16_t(mode == 7 ? 8 : 1), 1 };
            TTExecContext context(global, twilight.zone, glyph.zone, request);
            context.run(glyphProgram, uint32_t(glyphLength));
        }
    }
    return 0;
}
