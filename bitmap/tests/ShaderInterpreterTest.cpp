/*
 * Runs small assembled shader programs through the interpreter and compares registers or output
 * memory with expected values. The expectations come either from a text table loaded once and
 * shared by several tests, or from cases written beside the test. A typical test builds a program,
 * fills a texture table with slot 0 as the target and slot 1 as the input, creates an interpreter,
 * runs it and then reads the result. Textures point at arrays owned by the test, so those arrays
 * have to outlive the run. The last tests cover the loading checks on programs and the copying of
 * state between band instances.
 */
#include "bitmap/ShaderInterpreter.h"
#include "bitmap/tests/ShaderAssembler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace glimt::bitmap {
namespace {

using testing::ShaderAssembler;
using testing::shadingProgram;

// shader_table.txt comes from make_shader_table.py (numpy in single precision).
struct ShaderTable {
    // One operation to check. The operand, source and result are 32-bit register patterns, so
    // integers, floats and NaNs all travel unchanged. A negative ulps asks for identical bits;
    // zero or more is the allowed float distance.
    struct OpRow {
        std::string name;
        uint32_t operand, source, result;
        int ulps;
    };
    // One texture read to check: x and y are the bit patterns of float coordinates, and rgba holds
    // the expected bits of the four registers in the order red, green, blue, alpha.
    struct SampleRow {
        bool linear;
        uint32_t x, y;
        uint32_t rgba[4];
    };
    std::vector<OpRow> ops;
    std::vector<SampleRow> samples;
    // Both pictures are stored as four bytes a pixel without row padding, which is why the tests
    // use 4 * width as the stride.
    int imageWidth { 0 }, imageHeight { 0 };
    std::vector<uint8_t> image;
    int shadeWidth { 0 }, shadeHeight { 0 };
    std::vector<uint8_t> shade;
};

// Parses the table on the first call and returns the same object afterwards. A file that cannot be
// opened leaves the vectors empty rather than failing here, so tests that loop over rows first
// assert that there are some; otherwise they would pass without checking anything.
const ShaderTable& table()
{
    static const ShaderTable loaded = [] {
        ShaderTable t;
        std::ifstream in(GLIMT_BITMAP_TEST_DIR "/shader_table.txt");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string kind;
            words >> kind;
            if (kind == "op") {
                ShaderTable::OpRow row;
                words >> row.name >> row.operand >> row.source >> row.result >> row.ulps;
                t.ops.push_back(row);
            } else if (kind == "sample") {
                ShaderTable::SampleRow row;
                // Read through an int because the row stores a bool, and stream extraction into a
                // bool fails for numbers other than 0 and 1.
                int linear;
                words >> linear >> row.x >> row.y >> row.rgba[0] >> row.rgba[1] >> row.rgba[2] >> row.rgba[3];
                row.linear = linear;
                t.samples.push_back(row);
            } else {
                // A line that is neither "op" nor "sample" is taken as a picture: width, height,
                // then its bytes up to the end of the line. The word "image" selects the input
                // picture and any other word the expected shaded one.
                int w, h, value;
                words >> w >> h;
                std::vector<uint8_t>& bytes = kind == "image" ? t.image : t.shade;
                (kind == "image" ? t.imageWidth : t.shadeWidth) = w;
                (kind == "image" ? t.imageHeight : t.shadeHeight) = h;
                // The values go through an int because extracting into a uint8_t reads a single
                // character: "255" would give the code of '2'.
                while (words >> value)
                    bytes.push_back(uint8_t(value));
            }
        }
        return t;
    }();
    return loaded;
}

// Builds the map from operation name to enumerator by expanding the operation list with a local
// macro, so an operation added to the list is found here without further edits. Callers look names
// up with at(), which throws if the table names an operation the list lacks.
std::map<std::string, ShaderOp> opsByName()
{
    return {
#define GLIMT_SHADER_OP(code, name, kind) { #name, ShaderOp::name },
#include "bitmap/ShaderOps.def"
#undef GLIMT_SHADER_OP
    };
}

// Distance in units in the last place; NaNs are equal to each other.
int64_t ulpDistance(uint32_t a, uint32_t b)
{
    float fa = std::bit_cast<float>(a), fb = std::bit_cast<float>(b);
    // NaNs are settled before the integer comparison, because their bit patterns would give a
    // meaningless distance. A NaN against a number returns the largest value, which exceeds any
    // int tolerance.
    if (std::isnan(fa) || std::isnan(fb))
        return std::isnan(fa) && std::isnan(fb) ? 0 : INT64_MAX;
    // Float bits are sign and magnitude, so negative patterns are mapped to negative integers to
    // make neighbouring floats neighbouring numbers. Both zeros map to 0, and 0x80000001 maps to
    // -1, so it lies 2 away from 0x00000001. The 64-bit type keeps the later subtraction from
    // overflowing.
    auto ordered = [](uint32_t v) { return v & 0x80000000 ? -int64_t(v & 0x7FFFFFFF) : int64_t(v); };
    return std::llabs(ordered(a) - ordered(b));
}

// Describes caller-owned pixels as a texture. The stride is in bytes, so one pixel of four floats
// needs 16, and width and height are narrowed to 16 bits, so they have to stay within 32767.
ShaderTexture texture(ShaderPixelKind kind, int width, int height, uint32_t channels, uint32_t stride, void* pixels)
{
    return { int16_t(width), int16_t(height), ShaderTexture::formatWord(kind, channels, stride), static_cast<uint8_t*>(pixels) };
}

TEST(ShaderInterpreter, OperationsMatchNumpy)
{
    const auto byName = opsByName();
    ASSERT_FALSE(table().ops.empty());
    for (const auto& row : table().ops) {
        // r0 is the source, r1 the operand and r2 the target, which holds a marker before.
        auto program = ShaderAssembler(3)
                           .constantBits(0, row.source)
                           .constantBits(1, row.operand)
                           .constantBits(2, 0x12345678)
                           .op(byName.at(row.name), 2, 0, 1)
                           .nextGroup()
                           .program();
        ASSERT_TRUE(program) << row.name;
        ShaderTextureTable textures {};
        // A fresh interpreter for each row keeps register contents from one operation out of the
        // next.
        auto interpreter = createShaderInterpreters(nullptr, program, textures, false);
        interpreter->run(1, 1, 1);
        uint32_t result = interpreter->registerBits(2, 0);
        // The two comparisons differ even at a tolerance of 0: the exact one tells +0 from -0 and
        // one NaN pattern from another, while the distance treats those pairs as equal.
        if (row.ulps < 0)
            EXPECT_EQ(result, row.result) << row.name << " " << row.operand << " " << row.source;
        else
            EXPECT_LE(ulpDistance(result, row.result), row.ulps)
                << row.name << " " << std::bit_cast<float>(row.operand) << " " << std::bit_cast<float>(row.source)
                << " gave " << std::bit_cast<float>(result) << " not " << std::bit_cast<float>(row.result);
    }
}

TEST(ShaderInterpreter, SelectAndPowerUseTheirOwnOperands)
{
    // Select takes the operand when the source is exactly 1, the extra register otherwise.
    struct Case { uint32_t condition; uint32_t expected; };
    // The condition 2 separates a test for exactly 1 from a test for non-zero, which would wrongly
    // choose 111.
    for (const Case& c : { Case { 1, 111 }, Case { 0, 222 }, Case { 2, 222 } }) {
        auto program = ShaderAssembler(4)
                           .constantBits(0, c.condition)
                           .constantBits(1, 111)
                           .constantBits(3, 222)
                           .op(ShaderOp::Select, 2, 0, 1, 3)
                           .nextGroup()
                           .program();
        auto interpreter = createShaderInterpreters(nullptr, program, {}, false);
        interpreter->run(1, 1, 1);
        EXPECT_EQ(interpreter->registerBits(2, 0), c.expected) << c.condition;
    }
    // The host's power function decides special values (the script's gives NaN for 1 ** NaN).
    ShaderHost host { [](double, double) { return 42.0; } };
    auto program = ShaderAssembler(3).constant(0, 2).constant(1, 3).op(ShaderOp::Power, 2, 0, 1).nextGroup().program();
    // The host is passed by address. It is declared before the interpreter and so is destroyed
    // after it.
    auto interpreter = createShaderInterpreters(&host, program, {}, false);
    interpreter->run(1, 1, 1);
    // 2 to the power 3 would be 8, so 42 can only come from the host's function; its double result
    // is stored in the register as a float.
    EXPECT_EQ(std::bit_cast<float>(interpreter->registerBits(2, 0)), 42.0f);
}

TEST(ShaderInterpreter, SamplingMatchesNumpy)
{
    const ShaderTable& t = table();
    // The texture takes a writable pointer while the shared table is const, so the test works on
    // its own copy.
    std::vector<uint8_t> image = t.image;
    float scratch[4] {};
    ShaderTextureTable textures {};
    // The program has no output step, so slot 0 only needs some valid target; the results are read
    // from registers.
    textures[0] = texture(ShaderPixelKind::Floats, 1, 1, 4, 16, scratch);
    textures[1] = texture(ShaderPixelKind::Bytes, t.imageWidth, t.imageHeight, 4, 4 * t.imageWidth, image.data());
    ASSERT_FALSE(t.samples.empty());
    for (const auto& row : t.samples) {
        // The sample takes its coordinates from r0 and r1, reads slot 1 and fills r4 to r7, which
        // the loop below compares bit for bit, without any tolerance.
        auto program = ShaderAssembler(8)
                           .constantBits(0, row.x)
                           .constantBits(1, row.y)
                           .sample(4, 0, 1, 1, row.linear)
                           .nextGroup()
                           .program();
        auto interpreter = createShaderInterpreters(nullptr, program, textures, false);
        interpreter->run(1, 1, 1);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(interpreter->registerBits(4 + c, 0), row.rgba[c])
                << (row.linear ? "linear " : "nearest ") << std::bit_cast<float>(row.x) << ","
                << std::bit_cast<float>(row.y) << " component " << c;
    }
}

// Each output pixel samples the picture linearly at (0.8 x, 0.9 y) of its centre and writes the
// colour times 1.25: coordinates, arithmetic, sampling and the byte output over a run of groups of
// four and a last group of three.
TEST(ShaderInterpreter, ShadesAPictureAsNumpyDoes)
{
    const ShaderTable& t = table();
    std::vector<uint8_t> image = t.image;
    // The 0xEE fill makes a pixel that was never written show up as a difference. Widening to
    // size_t first keeps the size product out of int arithmetic.
    std::vector<uint8_t> out(size_t(t.shadeWidth) * t.shadeHeight * 4, 0xEE);
    ShaderTextureTable textures {};
    textures[0] = texture(ShaderPixelKind::Bytes, t.shadeWidth, t.shadeHeight, 4, 4 * t.shadeWidth, out.data());
    textures[1] = texture(ShaderPixelKind::Bytes, t.imageWidth, t.imageHeight, 4, 4 * t.imageWidth, image.data());
    auto interpreter = createShaderInterpreters(nullptr, shadingProgram().program(), textures, false);
    std::atomic<int32_t> rows { 0 };
    // The counter is handed over by address and has to outlive the run. It ends at one count for
    // each row, not for each pixel or group.
    interpreter->setProgressCounter(&rows);
    interpreter->runPlaced(0, 0, t.shadeWidth, t.shadeHeight);
    EXPECT_EQ(out, t.shade);
    EXPECT_EQ(rows.load(), t.shadeHeight);
}

TEST(ShaderInterpreter, CancelledRunWritesNothing)
{
    const ShaderTable& t = table();
    std::vector<uint8_t> image = t.image;
    // 4 x 4 pixels of four bytes give the 64 bytes, all marked so that a single write would be
    // noticed.
    std::vector<uint8_t> out(64, 0xEE);
    ShaderTextureTable textures {};
    textures[0] = texture(ShaderPixelKind::Bytes, 4, 4, 4, 16, out.data());
    textures[1] = texture(ShaderPixelKind::Bytes, t.imageWidth, t.imageHeight, 4, 4 * t.imageWidth, image.data());
    auto interpreter = createShaderInterpreters(nullptr, shadingProgram().program(), textures, false);
    // The flag is already set when the run starts, so the interpreter has to look at it before
    // shading the first row, not only between rows.
    std::atomic<uint8_t> cancelled { 1 };
    std::atomic<int32_t> rows { 0 };
    interpreter->setCancelFlag(&cancelled);
    interpreter->setProgressCounter(&rows);
    interpreter->runPlaced(0, 0, 4, 4);
    EXPECT_EQ(out, std::vector<uint8_t>(64, 0xEE));
    // Rows skipped because of the flag are not counted as progress by the interpreter.
    EXPECT_EQ(rows.load(), 0);
}

TEST(ShaderInterpreter, OutputLimitsColourToAlphaAndFillsMissingComponents)
{
    struct Case {
        float r, g, b, a;
        // Bit 0x8 stands for red, 0x4 for green, 0x2 for blue and 0x1 for alpha: 0xE leaves out
        // alpha and 0x9 keeps only red and alpha.
        uint8_t mask;
        uint8_t bgra[4];
        // What r3 holds after the output. A mask without alpha writes 1 into the register, while a
        // clamped alpha leaves it alone: 7 is written as byte 255 but stays 7 in r3.
        float alphaAfter;
    };
    const float nan = std::nanf("");
    // Expected bytes are in blue, green, red, alpha order. In the first case red 0.8 is cut to the
    // alpha 0.5, and 0.5 * 255 = 127.5 rounds up to 128. In the last, a NaN alpha counts as 0,
    // which pulls the full colours down to 0 too.
    const Case cases[] = {
        { 0.8f, 0, 0, 0.5f, 0xF, { 0, 0, 128, 128 }, 0.5f }, // colour limited to alpha
        { 0.2f, 0.4f, 0.6f, 0.3f, 0xE, { 153, 102, 51, 255 }, 1.0f }, // no alpha: opaque, register set
        { 0.2f, 0.4f, 0.6f, 1.0f, 0x9, { 0, 0, 51, 255 }, 1.0f }, // green and blue left out
        { -1.0f, nan, 2.0f, 7.0f, 0xF, { 255, 0, 0, 255 }, 7.0f }, // clamped; NaN is 0
        { 1.0f, 1.0f, 1.0f, nan, 0xF, { 0, 0, 0, 0 }, nan },
    };
    for (const Case& c : cases) {
        auto program = ShaderAssembler(4)
                           .constant(0, c.r)
                           .constant(1, c.g)
                           .constant(2, c.b)
                           .constant(3, c.a)
                           .output(0, c.mask)
                           .nextGroup()
                           .program();
        uint8_t out[16];
        std::memset(out, 0xEE, sizeof out);
        ShaderTextureTable textures {};
        textures[0] = texture(ShaderPixelKind::Bytes, 4, 1, 4, 16, out);
        auto interpreter = createShaderInterpreters(nullptr, program, textures, false);
        // Three pixels are run into a row with room for four, so the last four bytes have to keep
        // their 0xEE marker.
        interpreter->run(3, 1, 3);
        for (int lane = 0; lane < 3; ++lane)
            EXPECT_EQ(std::vector<uint8_t>(out + 4 * lane, out + 4 * lane + 4), std::vector<uint8_t>(c.bgra, c.bgra + 4))
                << c.r << " " << c.a << " mask " << int(c.mask) << " lane " << lane;
        // A group of three writes three pixels.
        EXPECT_EQ(std::vector<uint8_t>(out + 12, out + 16), std::vector<uint8_t>(4, 0xEE));
        float alphaAfter = std::bit_cast<float>(interpreter->registerBits(3, 0));
        // NaN never compares equal to itself, so the NaN case needs its own test.
        EXPECT_TRUE(alphaAfter == c.alphaAfter || (std::isnan(alphaAfter) && std::isnan(c.alphaAfter)));
    }
}

TEST(ShaderInterpreter, FloatOutputAndBufferInputFollowPixelOrder)
{
    // A 3 x 2 buffer of two floats a pixel in, one float a pixel out: red + green.
    std::vector<float> in = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
    std::vector<float> out(6, -1);
    ShaderTextureTable textures {};
    // Strides count bytes: three pixels of one float are 12, and below, three pixels of two floats
    // are 24.
    textures[0] = texture(ShaderPixelKind::Floats, 3, 2, 1, 12, out.data());
    textures[1] = texture(ShaderPixelKind::Floats, 3, 2, 2, 24, in.data());
    // The mask 0xC loads only red and green, into r4 and r5, and the output mask 0x8 writes just
    // r4. The argument of program is the channel count of the float target, here 1.
    auto program = ShaderAssembler(8)
                       .sample(4, 0, 0, 1, false, 0xC)
                       .op(ShaderOp::Add, 4, 5, 4)
                       .output(4, 0x8)
                       .nextGroup()
                       .program(1);
    auto interpreter = createShaderInterpreters(nullptr, program, textures, false);
    // Has to be set before the run. As a buffer, the slot is read by pixel position: the sample
    // names r0 for both coordinates, yet the program never sets r0.
    interpreter->slot(1).flags = ShaderSlotState::Buffer;
    interpreter->runPlaced(0, 0, 3, 2);
    // The first row gives 1 + 2, 3 + 4 and 5 + 6; the second starts at 7 + 8 = 15, which shows
    // that the input moves on by its own stride.
    EXPECT_EQ(out, (std::vector<float> { 3, 7, 11, 15, 19, 23 }));
}

// Lanes run one at a time between an outermost if and its end, so each pixel takes its own
// branch; nested branches inside an inactive one stay inactive.
TEST(ShaderInterpreter, BranchesSerialiseLanes)
{
    // red: 1 where x < 2; else 0.25 where x < 5, else 0.5. Green is 1 inside the else.
    auto program = ShaderAssembler(16)
                       .coordinate(ShaderOp::CoordinateX, 0, 0)
                       .constant(1, 2)
                       .constant(2, 5)
                       .constant(10, 1)
                       .constant(11, 0.25f)
                       .constant(12, 0.5f)
                       .constant(13, 0)
                       .op(ShaderOp::Move, 5, 13) // green
                       .op(ShaderOp::Move, 6, 13) // blue
                       .op(ShaderOp::Move, 7, 10) // alpha
                       .op(ShaderOp::FloatLess, 3, 1, 0) // x < 2
                       .branch(3)
                       .op(ShaderOp::Move, 4, 10)
                       .otherwise()
                       .op(ShaderOp::Move, 5, 10)
                       .op(ShaderOp::FloatLess, 3, 2, 0) // x < 5
                       .branch(3)
                       .op(ShaderOp::Move, 4, 11)
                       .otherwise()
                       .op(ShaderOp::Move, 4, 12)
                       .endBranch()
                       .endBranch()
                       .output(4)
                       .nextGroup()
                       .program();
    // In an operation the target comes first, then the source, then the operand, and FloatLess
    // tests operand < source. That is why x < 2 is written with the constant's register before the
    // coordinate's.
    ASSERT_TRUE(program);
    // Seven pixels make one full group of four and a last group of three, and both changes of
    // branch, at x = 2 and x = 5, are crossed.
    const int width = 7;
    std::vector<uint8_t> out(width * 2 * 4, 0xEE);
    ShaderTextureTable textures {};
    textures[0] = texture(ShaderPixelKind::Bytes, width, 2, 4, width * 4, out.data());
    auto interpreter = createShaderInterpreters(nullptr, program, textures, false);
    interpreter->runPlaced(0, 0, width, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &out[(y * width + x) * 4];
            // Coordinates are pixel centres, so x = 1 compares as 1.5 < 2 and x = 2 as 2.5. The
            // byte for 0.25 is 63.75 rounded to 64, and for 0.5 it is 127.5 rounded to 128.
            uint8_t red = x < 2 ? 255 : (x < 5 ? 64 : 128);
            // Green is set only in the outer else. A pixel with x < 2 that wrongly entered the
            // nested branches would lose its red of 255 as well.
            uint8_t green = x < 2 ? 0 : 255;
            EXPECT_EQ(p[2], red) << x << "," << y;
            EXPECT_EQ(p[1], green) << x << "," << y;
            EXPECT_EQ(p[3], 255) << x << "," << y;
        }
    }
}

TEST(ShaderInterpreter, FullConditionStackOrBadSlotAbandonsTheRow)
{
    struct Case { const char* name; ShaderAssembler program; };
    // A depth of 0 leaves the branch nowhere to keep its condition. Slot 5 has no texture set in
    // this test, and slot 200 lies far beyond the slots filled here.
    const Case cases[] = {
        { "no room for a condition", std::move(ShaderAssembler(8).constant(0, 1).branch(0, 0).endBranch().output(4).nextGroup()) },
        { "sampling slot 5", std::move(ShaderAssembler(8).sample(4, 0, 0, 5, false).output(4).nextGroup()) },
        { "sampling slot 200", std::move(ShaderAssembler(8).sample(4, 0, 0, 200, false).output(4).nextGroup()) },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out(32, 0xEE);
        ShaderTextureTable textures {};
        textures[0] = texture(ShaderPixelKind::Bytes, 4, 2, 4, 16, out.data());
        auto program = c.program.program();
        // These programs pass the loading checks; the failure appears only while they run, so the
        // interpreter itself has to stop.
        ASSERT_TRUE(program) << c.name;
        auto interpreter = createShaderInterpreters(nullptr, program, textures, false);
        interpreter->runPlaced(0, 0, 4, 2);
        // The output step follows the failing one, so untouched bytes in both rows show that it
        // was not reached in either.
        EXPECT_EQ(out, std::vector<uint8_t>(32, 0xEE)) << c.name;
    }
}

TEST(ShaderInterpreter, NearestSampleClampsToTheEdge)
{
    // Sampling at x = -3 reads column 0, beyond the right edge the last column.
    uint8_t image[8] = { 10, 20, 30, 255, 40, 50, 60, 255 };
    float scratch[4];
    ShaderTextureTable textures {};
    textures[0] = texture(ShaderPixelKind::Floats, 1, 1, 4, 16, scratch);
    textures[1] = texture(ShaderPixelKind::Bytes, 2, 1, 4, 8, image);
    // Nearest takes the pixel that contains the coordinate and does not round: 0.9 still lies in
    // column 0, 1.1 in column 1. Red is the third byte of a pixel, hence 30 and 60.
    for (auto [x, red] : { std::pair { -3.0f, 30 }, std::pair { 0.9f, 30 }, std::pair { 1.1f, 60 }, std::pair { 50.0f, 60 } }) {
        auto program = ShaderAssembler(8).constant(0, x).constant(1, 0.5f).sample(4, 0, 1, 1, false, 0x8).nextGroup().program();
        auto interpreter = createShaderInterpreters(nullptr, program, textures, false);
        interpreter->run(1, 1, 1);
        // The expected value multiplies by a rounded 1/255 because the comparison is exact, and
        // dividing by 255 can differ in the last bit.
        EXPECT_EQ(std::bit_cast<float>(interpreter->registerBits(4, 0)), float(red) * (1.0f / 255.0f)) << x;
    }
}

TEST(ShaderProgram, RefusesRecordsItCannotRunSafely)
{
    struct Case {
        const char* name;
        ShaderAssembler program;
        ShaderProgramFault fault;
    };
    // A file of n registers allows indices 0 to n - 1. Groups are checked to their last register:
    // an output from r1 needs r4, which a file of four lacks. The group starting at 0xFFFFFFFE
    // would wrap round to 1 in 32 bits, so comparing only the wrapped end would let it through.
    // The final case shows that a raw record with 0xFFFF in two fields can still load.
    const Case cases[] = {
        { "binary operand past the file", std::move(ShaderAssembler(4).op(ShaderOp::Add, 0, 1, 4).nextGroup()), ShaderProgramFault::RegisterOutOfRange },
        { "unary target past the file", std::move(ShaderAssembler(4).op(ShaderOp::Sine, 4, 0).nextGroup()), ShaderProgramFault::RegisterOutOfRange },
        { "select's extra register", std::move(ShaderAssembler(4).op(ShaderOp::Select, 0, 1, 2, 9).nextGroup()), ShaderProgramFault::RegisterOutOfRange },
        { "output group of four from r1", std::move(ShaderAssembler(4).output(1).nextGroup()), ShaderProgramFault::RegisterOutOfRange },
        { "sample group wrapping round", std::move(ShaderAssembler(4).sample(0xFFFFFFFE, 0, 0, 1, false).nextGroup()), ShaderProgramFault::RegisterOutOfRange },
        { "constant past the file", std::move(ShaderAssembler(2).constant(2, 1).nextGroup()), ShaderProgramFault::RegisterOutOfRange },
        { "coordinate of slot 16", std::move(ShaderAssembler(4).coordinate(ShaderOp::CoordinateX, 0, 16).nextGroup()), ShaderProgramFault::SlotOutOfRange },
        { "deep condition stack", std::move(ShaderAssembler(4).branch(0, kShaderMaxConditionDepth + 1).endBranch().nextGroup()), ShaderProgramFault::ConditionTooDeep },
        { "no next group", std::move(ShaderAssembler(4).op(ShaderOp::Add, 0, 1, 2)), ShaderProgramFault::NoNextGroup },
        { "huge register file", std::move(ShaderAssembler(kShaderMaxRegisters + 1).nextGroup()), ShaderProgramFault::TooManyRegisters },
        { "sound program", std::move(ShaderAssembler(4).op(ShaderOp::Add, 0, 1, 3).raw({ 100, 0, 0, 0, 0xFFFF, 0xFFFF, 0, 0 }).nextGroup()), ShaderProgramFault::None },
    };
    for (const Case& c : cases) {
        // Starting from None keeps the comparison valid whether or not a successful load writes
        // the fault.
        ShaderProgramFault fault = ShaderProgramFault::None;
        auto program = c.program.program(4, &fault);
        EXPECT_EQ(fault, c.fault) << c.name;
        EXPECT_EQ(bool(program), c.fault == ShaderProgramFault::None) << c.name;
    }

    std::vector<uint8_t> bytes = ShaderAssembler(4).nextGroup().bytes();
    ShaderProgramFault fault;
    // One byte short of the assembled size is enough for the data to be refused as truncated.
    EXPECT_FALSE(ShaderProgram::fromBytes(bytes.data(), bytes.size() - 1, 4, &fault));
    EXPECT_EQ(fault, ShaderProgramFault::Truncated);
    // This makes the record count huge. The buffer is far too short for it as well, yet the fault
    // reported is the count, not truncation.
    bytes[4] = 0xFF, bytes[5] = 0xFF, bytes[6] = 0xFF, bytes[7] = 0x7F;
    EXPECT_FALSE(ShaderProgram::fromBytes(bytes.data(), bytes.size(), 4, &fault));
    EXPECT_EQ(fault, ShaderProgramFault::TooManyRecords);
    // A first record that is not a header is an empty program: it runs and does nothing.
    bytes[0] = 0;
    // The huge count is still in the bytes, so the header check has to come before the count is
    // judged.
    auto empty = ShaderProgram::fromBytes(bytes.data(), bytes.size(), 4, &fault);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
    uint8_t out[4] = { 1, 2, 3, 4 };
    ShaderTextureTable textures {};
    textures[0] = texture(ShaderPixelKind::Bytes, 1, 1, 4, 4, out);
    createShaderInterpreters(nullptr, empty, textures, false)->run(1, 1, 1);
    EXPECT_EQ(out[0], 1);
}

TEST(ShaderInterpreter, BandInstancesTakeTheFirstOnesState)
{
    uint8_t pixels[4] {};
    ShaderTextureTable textures {};
    textures[0] = texture(ShaderPixelKind::Bytes, 1, 1, 4, 4, pixels);
    auto program = ShaderAssembler(4).nextGroup().program();
    // The last argument asks for the band instances: indices 0 to 15 are then valid and 16 gives
    // null. Without it, as for single below, index 1 already gives null.
    auto first = createShaderInterpreters(nullptr, program, textures, true);
    first->slot(1).offsetX = 7;
    // Index 0 is the first interpreter itself, so nothing needs copying.
    EXPECT_EQ(copyShaderInterpreterState(first.get(), 0), first.get());
    // The offset was changed before this call, and the copy carries it over. The result is a plain
    // pointer that the test does not free and uses only while first is alive.
    ShaderInterpreter* band = copyShaderInterpreterState(first.get(), 15);
    ASSERT_TRUE(band);
    EXPECT_NE(band, first.get());
    EXPECT_EQ(band->slot(1).offsetX, 7);
    // Only the pointer to the pixels is copied, so the bands share one target.
    EXPECT_EQ(band->texture(0).pixels, pixels);
    EXPECT_EQ(copyShaderInterpreterState(first.get(), 16), nullptr);
    auto single = createShaderInterpreters(nullptr, program, textures, false);
    EXPECT_EQ(copyShaderInterpreterState(single.get(), 1), nullptr);
}

} // namespace
} // namespace glimt::bitmap
