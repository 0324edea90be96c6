// The TrueType interpreter on small hand-written programs: results, limits and error codes.

#include "text/fonts/scaler/TrueTypeInterpreter.h"

#include <gtest/gtest.h>
#include <vector>

using namespace fontengine;

namespace {

class Interpreter {
public:
    explicit Interpreter(uint32_t cvtCount = 100)
        : m_stack(64)
        , m_storage(16)
        , m_cvt(cvtCount)
        , m_functions(4, TTDefinition { 0, 0, 2, 0 })
        , m_instructions(2)
    {
        m_scale.setup(20 << 16, 1000);
        global.stack = m_stack.data();
        global.stackSize = uint32_t(m_stack.size());
        global.storage = m_storage.data();
        global.storageCount = uint32_t(m_storage.size());
        global.cvt = m_cvt.data();
        global.cvtCount = cvtCount;
        global.ppem = 20;
        global.pointSize = 72;
        global.defaultSettings = global.currentSettings = TTGraphicsSettings::defaults();
        global.functionDefs = m_functions.data();
        global.functionDefCount = uint32_t(m_functions.size());
        global.instructionDefs = m_instructions.data();
        global.instructionDefCapacity = uint32_t(m_instructions.size());
        global.xScale = global.yScale = global.majorScale = &m_scale;
        global.xRatio = global.yRatio = 0x10000;
        global.squareScale = true;
        global.maxContours = 4;
        global.jumpBudget = 10000;
        global.callDepthBudget = 100;
        global.instructionBudget = 10000000;
        // A glyph zone of four points in one contour, and a twilight zone of two.
        glyph = makeZone(m_glyph, 4);
        twilight = makeZone(m_twilight, 2);
    }

    uint32_t run(const std::vector<uint8_t>& program, TTProgramKind kind = TTGlyphProgram, uint32_t mode = 0)
    {
        global.programKind = kind;
        if (kind == TTFontProgram) {
            m_fontProgram = program;
            global.fontProgram = m_fontProgram.data();
            global.fontProgramLength = uint32_t(m_fontProgram.size());
        }
        TTRunRequest request { mode, 0, int16_t(mode == 7 ? 8 : 1), 1 };
        TTExecContext context(global, twilight, glyph, request);
        const std::vector<uint8_t>& bytes = kind == TTFontProgram ? m_fontProgram : program;
        m_last = context.run(bytes.data(), uint32_t(bytes.size()));
        return m_last;
    }

    TTGlobalState global {};
    TTZone glyph {};
    TTZone twilight {};
    std::vector<int32_t> m_stack;

private:
    struct ZoneArrays {
        int32_t x[8], y[8], ox[8], oy[8], ux[8], uy[8];
        uint8_t onCurve[8], touched[8];
        int32_t contourStart[1], contourEnd[1];
        uint8_t contourFlags[1];
    };
    TTZone makeZone(ZoneArrays& a, uint32_t count)
    {
        for (uint32_t i = 0; i < 8; ++i) {
            a.x[i] = a.ox[i] = int32_t(i) * 64 + 10;
            a.y[i] = a.oy[i] = int32_t(i) * 32;
            a.ux[i] = int32_t(i) * 160;
            a.uy[i] = int32_t(i) * 80;
            a.onCurve[i] = 1;
            a.touched[i] = 0;
        }
        a.contourStart[0] = 0;
        a.contourEnd[0] = int32_t(count) - 1;
        return TTZone { a.x, a.y, a.ox, a.oy, a.ux, a.uy, a.onCurve, a.touched, a.contourStart, a.contourEnd, a.contourFlags, 1, count };
    }

    std::vector<int32_t> m_storage;
    std::vector<int32_t> m_cvt;
    std::vector<TTDefinition> m_functions;
    std::vector<TTDefinition> m_instructions;
    std::vector<uint8_t> m_fontProgram;
    AxisScale m_scale;
    ZoneArrays m_glyph {}, m_twilight {};
    uint32_t m_last { 0 };
};

// The value on top of the stack after the program, read through storage: the program's result
// is written to storage 0 by appending PUSHB 0, SWAP, WS.
int32_t result(Interpreter& in, std::vector<uint8_t> program)
{
    program.insert(program.end(), { 0xB0, 0x00, 0x23, 0x42 });
    EXPECT_EQ(in.run(program), 0u);
    return in.global.storage[0];
}

} // namespace

TEST(FontsTrueTypeInterpreter, ArithmeticResults)
{
    struct Case {
        std::vector<uint8_t> program;
        int32_t expected;
    };
    const Case cases[] = {
        { { 0xB1, 64, 3, 0x62 }, 1365 }, // DIV 1.0 by 3/64: (64 * 64) / 3
        { { 0xB1, 1, 3, 0x62 }, 21 }, // DIV 1 by 3: (1 * 64) / 3
        { { 0xB1, 32, 32, 0x63 }, 16 }, // MUL 32 by 32
        { { 0xB0, 1, 0x88 }, 37 }, // GETINFO version
        { { 0xB0, 0x20, 0x68 }, 64 }, // ROUND 0x20 to the grid
        { { 0xB8, 0xFF, 0xE0, 0x68 }, -64 }, // ROUND -0x20
        { { 0xB2, 1, 2, 3, 0x8A }, 1 }, // ROLL: the third value comes to the top
        { { 0xB3, 5, 6, 7, 2, 0x26 }, 6 }, // MINDEX 2 moves the second value below up
        { { 0xB3, 5, 6, 7, 3, 0x25 }, 5 }, // CINDEX 3 copies the third
        { { 0xB0, 0x60, 0x56 }, 0 }, // ODD of 1.5 (rounds to 2)
        { { 0xB0, 0x60, 0x57 }, 1 }, // EVEN of 1.5
        { { 0xB1, 7, 3, 0x8C }, 3 }, // MIN
    };
    for (const Case& c : cases) {
        Interpreter in;
        EXPECT_EQ(result(in, c.program), c.expected);
    }
}

TEST(FontsTrueTypeInterpreter, ErrorsStopTheRun)
{
    struct Case {
        std::vector<uint8_t> program;
        TTProgramKind kind;
        uint32_t error;
    };
    const Case cases[] = {
        { { 0xB1, 64, 0, 0x62 }, TTGlyphProgram, TTDivideByZero },
        { { 0xB8, 0xFF, 0xFD, 0x1C }, TTGlyphProgram, TTJumpBudget }, // PUSHW -3, JMPR forever
        { { 0xB0, 0, 0x58, 0xB0, 1 }, TTGlyphProgram, TTMissingEif }, // IF false without EIF
        { { 0xB0, 0, 0x2C, 0xB0, 1 }, TTFontProgram, TTMissingEndf }, // FDEF without ENDF
        { { 0xB0, 3, 0x2B }, TTGlyphProgram, TTUndefined }, // CALL of a function never defined
        { { 0xB0, 9, 0x2B }, TTGlyphProgram, TTFunctionRange },
        { { 0xB0, 1, 0x23 }, TTGlyphProgram, TTStackUnderflow }, // SWAP with one value
        { { 0x40, 3, 1, 2 }, TTGlyphProgram, TTPushPastEnd }, // NPUSHB 3 with two bytes
        { { 0xB0, 1, 0x20 }, TTFontProgram, TTNotInFontProgram }, // DUP at the font program's top level
        { { 0xB8, 0x01, 0x2C, 0x45 }, TTGlyphProgram, TTCvtRange }, // RCVT 300 of 100 entries
        { { 0xB0, 0, 0x2C }, TTGlyphProgram, TTFdefInGlyph },
        { { 0xB0, 9, 0x2E }, TTGlyphProgram, TTPointRange }, // MDAP of a point outside the zone
        { { 0xB0, 2, 0x16 }, TTGlyphProgram, TTZoneRange },
        { { 0x2D }, TTGlyphProgram, TTInvalidOpcode }, // ENDF outside a definition
        { { 0xB0, 20, 0x43 }, TTGlyphProgram, TTStorageRange },
        { { 0x28 }, TTControlValueProgram, TTAdvanceOutsideGlyph },
        { { 0xB0, 0, 0x30 }, TTFontProgram, TTNotInFontProgram },
    };
    for (const Case& c : cases) {
        Interpreter in;
        EXPECT_EQ(in.run(c.program, c.kind), c.error) << std::hex << int(c.program.back());
    }
}

TEST(FontsTrueTypeInterpreter, BudgetsBoundCallsAndInstructions)
{
    // A function that calls itself: the call at depth 100 fails.
    Interpreter recursion;
    ASSERT_EQ(recursion.run({ 0xB0, 0, 0x2C, 0xB0, 0, 0x2B, 0x2D }, TTFontProgram), 0u);
    EXPECT_EQ(recursion.run({ 0xB0, 0, 0x2B }), TTCallDepth);

    // Ten million instructions through LOOPCALL of a two-instruction body.
    Interpreter budget;
    ASSERT_EQ(budget.run({ 0xB0, 0, 0x2C, 0xB0, 1, 0x21, 0x2D }, TTFontProgram), 0u);
    EXPECT_EQ(budget.run({ 0xB9, 0x4E, 0x20, 0x7D, 0x00, 0x63, 0xB0, 0x00, 0x2A }), TTInstructionBudget);

    // An error inside a function ends the whole run and marks the glyph program failed.
    Interpreter failing;
    ASSERT_EQ(failing.run({ 0xB0, 0, 0x2C, 0xB1, 1, 0, 0x62, 0x2D }, TTFontProgram), 0u);
    failing.global.programKind = TTGlyphProgram;
    TTRunRequest request { 0, 0, 1, 1 };
    TTExecContext context(failing.global, failing.twilight, failing.glyph, request);
    const uint8_t program[] = { 0xB0, 0, 0x2B, 0xB0, 7, 0x20 };
    EXPECT_EQ(context.run(program, sizeof(program)), TTDivideByZero);
    EXPECT_TRUE(context.resultFlags() & TTGlyphProgramFailed);
}

TEST(FontsTrueTypeInterpreter, ReadingTheCvtPastItsEnd)
{
    Interpreter in;
    in.global.cvt[99] = 640;
    EXPECT_EQ(result(in, { 0xB0, 99, 0x45 }), 640);
    EXPECT_EQ(result(in, { 0xB0, 100, 0x45 }), 0); // at the count: reads 0
    EXPECT_EQ(result(in, { 0xB0, 200, 0x45 }), 0); // beyond, below 256: reads 0
}

TEST(FontsTrueTypeInterpreter, Rounding)
{
    struct Case {
        std::vector<uint8_t> setup;
        int32_t value;
        int32_t expected;
    };
    const Case cases[] = {
        { { 0x19 }, -1, -32 }, // RTHG
        { { 0x19 }, 0, 32 },
        { { 0xB0, 0x71, 0x76 }, 1, 48 }, // SROUND period 64, phase 48, threshold -24
        { { 0xB0, 0x48, 0x76 }, 95, 64 }, // SROUND period 64, phase 0, threshold 32
        { { 0xB0, 0x48, 0x76 }, 96, 128 },
        { { 0x7C }, 1, 64 }, // RUTG
        { { 0x7D }, 63, 0 }, // RDTG
        { { 0x3D }, 40, 32 }, // RTDG
    };
    for (const Case& c : cases) {
        Interpreter in;
        std::vector<uint8_t> program = c.setup;
        program.insert(program.end(), { 0xB8, uint8_t(uint16_t(c.value) >> 8), uint8_t(c.value), 0x68 });
        EXPECT_EQ(result(in, program), c.expected) << c.value;
    }
}

TEST(FontsTrueTypeInterpreter, FractionalAxisRoundsToSixteenthsAlongX)
{
    // In the fractional-axis mode with x oversampled, x rounds to 1/16 pixel, y to whole pixels.
    Interpreter in;
    std::vector<uint8_t> alongX = { 0x01, 0xB0, 0x23, 0x68, 0xB0, 0x00, 0x23, 0x42 };
    EXPECT_EQ(in.run(alongX, TTGlyphProgram, 7), 0u);
    EXPECT_EQ(in.global.storage[0], 0x24);
    std::vector<uint8_t> alongY = { 0x00, 0xB0, 0x23, 0x68, 0xB0, 0x00, 0x23, 0x42 };
    EXPECT_EQ(in.run(alongY, TTGlyphProgram, 7), 0u);
    EXPECT_EQ(in.global.storage[0], 64);
}

TEST(FontsTrueTypeInterpreter, VectorsFromCoincidentPoints)
{
    // SPVTL between a point and itself gives the x axis, rotated the y axis; GPV reads them.
    Interpreter in;
    EXPECT_EQ(in.run({ 0xB1, 1, 1, 0x06, 0x0C, 0xB0, 0, 0x23, 0x42, 0xB0, 1, 0x23, 0x42 }), 0u);
    EXPECT_EQ(in.global.storage[0], 0);
    EXPECT_EQ(in.global.storage[1], 0x4000);
    EXPECT_EQ(in.run({ 0xB1, 1, 1, 0x07, 0x0C, 0xB0, 0, 0x23, 0x42, 0xB0, 1, 0x23, 0x42 }), 0u);
    EXPECT_EQ(in.global.storage[0], 0x4000);
    EXPECT_EQ(in.global.storage[1], 0);
}

TEST(FontsTrueTypeInterpreter, PointMoves)
{
    // MDAP[0] moves nothing but touches; MDAP[1] rounds along x.
    Interpreter in;
    ASSERT_EQ(in.run({ 0x01, 0xB0, 1, 0x2E }), 0u);
    EXPECT_EQ(in.glyph.x[1], 74);
    EXPECT_EQ(in.glyph.touched[1], 1);
    ASSERT_EQ(in.run({ 0x01, 0xB0, 1, 0x2F }), 0u);
    EXPECT_EQ(in.glyph.x[1], 64);

    // IUP with a single touched point shifts the contour's other points by its displacement.
    Interpreter shift;
    ASSERT_EQ(shift.run({ 0x01, 0xB0, 2, 0x2F, 0x31 }), 0u);
    EXPECT_EQ(shift.glyph.x[2], 128);
    EXPECT_EQ(shift.glyph.x[0], 10 - 10);
    EXPECT_EQ(shift.glyph.x[3], 202 - 10);

    // DELTAP1 at 20 ppem with base 9: argument 0xB7 (size 20, step -1) moves by -8.
    Interpreter delta;
    ASSERT_EQ(delta.run({ 0x01, 0xB2, 0xB7, 1, 1, 0x5D }), 0u);
    EXPECT_EQ(delta.glyph.x[1], 74 - 8);
    // Nothing happens at another size's argument.
    ASSERT_EQ(delta.run({ 0x01, 0xB2, 0xC7, 2, 1, 0x5D }), 0u);
    EXPECT_EQ(delta.glyph.x[2], 138);

    // MIRP with the round bit: CVT 70, unhinted distance 64, cut-in 68: 70 rounds to 64.
    Interpreter mirp;
    mirp.global.cvt[5] = 70;
    mirp.glyph.ox[1] = mirp.glyph.ox[0] + 64;
    ASSERT_EQ(mirp.run({ 0x01, 0xB0, 0, 0x10, 0xB1, 1, 5, 0xE4 }), 0u);
    EXPECT_EQ(mirp.glyph.x[1], mirp.glyph.x[0] + 64);
    // With an unhinted distance of 200 the CVT is cut: 200 rounds to 192.
    Interpreter cut;
    cut.global.cvt[5] = 70;
    cut.glyph.ox[1] = cut.glyph.ox[0] + 200;
    ASSERT_EQ(cut.run({ 0x01, 0xB0, 0, 0x10, 0xB1, 1, 5, 0xE4 }), 0u);
    EXPECT_EQ(cut.glyph.x[1], cut.glyph.x[0] + 192);

    // FLIPRGON with high below low changes nothing and fails nothing.
    Interpreter flip;
    flip.glyph.onCurve[1] = 0;
    EXPECT_EQ(flip.run({ 0xB1, 2, 1, 0x81 }), 0u);
    EXPECT_EQ(flip.glyph.onCurve[1], 0);
}
