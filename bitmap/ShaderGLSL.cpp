/*
 * Turns a shader program's records into the text of a GLSL function, shadeProgram(), that computes
 * one pixel's 32-bit output word, and holds the GLSL helpers this text calls. Registers become
 * uint variables holding raw bits, so floats go through helpers that settle zero signs and
 * division by zero explicitly where GL would differ from the interpreter. Translation takes two
 * passes: the first notes constants and which registers the body writes, the second emits a line
 * or more per record while tracking what has been assigned on the current path. Whatever cannot be
 * reproduced exactly sets a refusal reason, and the caller then gets that reason in place of a
 * function.
 */
#include "bitmap/ShaderGLSL.h"

#include <bit>
#include <vector>

namespace glimt::bitmap {

// The interpreter scales sampled bytes by the float nearest 1/255.
static_assert(std::bit_cast<uint32_t>(1.0f / 255.0f) == 0x3B808081u);

// The four prototypes at the top have no bodies here, so the shader that includes this text must
// define them. Values travel as uint bit patterns, and precise keeps GL from rearranging the
// arithmetic. Sampling example: at x = 1.5 with offset 0, the linear sampler gets 1.5 x 256 = 384,
// that is column 1 and fraction 128, halfway to column 2; the nearest one adds 0.5 first, gets 512
// and takes column 2.
const char* const kShaderGLSLFunctions = R"(
uint shaderSlotWord(int slot, int x, int y);
ivec2 shaderSlotSize(int slot);
vec2 shaderSlotOffset(int slot);
uint shaderCoordinate(int slot, int axis);

const uint kSign = 0x80000000u;
const uint kNaN = 0xFFC00000u;
const uint kOne = 0x3F800000u;

float asFloat(uint bits)
{
    return uintBitsToFloat(bits);
}

bool isNaNBits(uint bits)
{
    return (bits & 0x7FFFFFFFu) > 0x7F800000u;
}

// A zero result takes the sign IEEE arithmetic gives it, which GL does not keep.
uint signedResult(float result, uint zeroSign)
{
    return result == 0.0 ? zeroSign : floatBitsToUint(result);
}

// Chooses by masks rather than by a select of the compared values, which GL would turn into
// its own minimum or maximum (with other answers for NaN and for zeros of either sign).
uint chosen(bool first, uint a, uint b)
{
    return b ^ ((a ^ b) & (0u - uint(first)));
}

uint opAdd(uint a, uint b)
{
    precise float r = asFloat(a) + asFloat(b);
    return signedResult(r, a & b & kSign);
}

uint opSubtract(uint a, uint b)
{
    precise float r = asFloat(a) - asFloat(b);
    return signedResult(r, a & ~b & kSign);
}

uint opMultiply(uint a, uint b)
{
    precise float r = asFloat(a) * asFloat(b);
    return signedResult(r, (a ^ b) & kSign);
}

// GL answers NaN for any division by zero; IEEE gives a signed infinity unless the dividend is
// zero or NaN.
uint opDivide(uint a, uint b)
{
    if ((b & 0x7FFFFFFFu) == 0u) {
        if (isNaNBits(a))
            return a | 0x00400000u;
        if ((a & 0x7FFFFFFFu) == 0u)
            return kNaN;
        return ((a ^ b) & kSign) | 0x7F800000u;
    }
    precise float r = asFloat(a) / asFloat(b);
    return signedResult(r, (a ^ b) & kSign);
}

uint opMinimum(uint a, uint b)
{
    return chosen(asFloat(a) < asFloat(b), a, b);
}

uint opMaximum(uint a, uint b)
{
    return chosen(asFloat(a) > asFloat(b), a, b);
}

uint opFloor(uint b)
{
    precise float r = floor(asFloat(b));
    return signedResult(r, b & kSign);
}

uint opCeiling(uint b)
{
    precise float r = ceil(asFloat(b));
    return signedResult(r, b & kSign);
}

uint opSquareRoot(uint b)
{
    precise float r = sqrt(asFloat(b));
    return signedResult(r, b & kSign);
}

uint opSign(uint b)
{
    if ((b & 0x7FFFFFFFu) == 0u || isNaNBits(b))
        return 0u;
    return (b & kSign) | kOne;
}

uint opModulo(uint a, uint b)
{
    return opSubtract(a, opMultiply(b, opFloor(opDivide(a, b))));
}

// lrintf: to the nearest integer, ties to even, as a 64-bit integer whose low 32 bits are kept;
// NaN and magnitudes from 2^63 on give 0x8000000000000000, whose low bits are 0.
uint opFloatToInteger(uint b)
{
    float v = asFloat(b);
    if (isNaNBits(b) || abs(v) >= 9223372036854775808.0)
        return 0u;
    precise float r = roundEven(v);
    if (abs(r) < 2147483648.0)
        return uint(int(r));
    uint bits = floatBitsToUint(r);
    int shift = int((bits >> 23) & 255u) - 150;
    uint magnitude = shift >= 32 ? 0u : ((bits & 0x7FFFFFu) | 0x800000u) << uint(shift);
    return (bits & kSign) != 0u ? 0u - magnitude : magnitude;
}

uint opIntegerToFloat(uint b)
{
    return floatBitsToUint(float(int(b)));
}

uint opIntegerDivide(uint a, uint b)
{
    if (b == 0u)
        return 0u;
    if (b == 0xFFFFFFFFu)
        return 0u - a;
    return uint(int(a) / int(b));
}

// A sample position in 8.8 fixed point as the interpreter takes it, lrintf(v x 256) and at
// least 0: the whole part (past any texture from 2^31 on) and the fraction. NaN, negatives and
// magnitudes from 2^63 on (lrintf's 0x8000000000000000) give 0.
uvec2 shaderFixed(uint position)
{
    uint scaled = opMultiply(position, 0x43800000u);
    float v = asFloat(scaled);
    if (isNaNBits(scaled) || !(v > 0.0) || v >= 9223372036854775808.0)
        return uvec2(0u);
    precise float r = roundEven(v);
    if (r >= 2147483648.0)
        return uvec2(0x7FFFFFu, 0u);
    uint fixedPoint = uint(r);
    return uvec2(fixedPoint >> 8, fixedPoint & 255u);
}

uint byteScaled(uint value)
{
    precise float r = float(value) * uintBitsToFloat(0x3B808081u);
    return floatBitsToUint(r);
}

uint byteOver255(uint value)
{
    return opDivide(floatBitsToUint(float(value)), 0x437F0000u);
}

// Red, green, blue and alpha of the pixel whose square holds the position.
uvec4 shaderSampleNearest(int slot, uint x, uint y)
{
    vec2 offset = shaderSlotOffset(slot);
    ivec2 size = shaderSlotSize(slot);
    uvec2 fx = shaderFixed(opAdd(opAdd(x, floatBitsToUint(offset.x)), 0x3F000000u));
    uvec2 fy = shaderFixed(opAdd(opAdd(y, floatBitsToUint(offset.y)), 0x3F000000u));
    uint word = shaderSlotWord(slot, int(min(fx.x, uint(size.x - 1))), int(min(fy.x, uint(size.y - 1))));
    return uvec4(byteScaled((word >> 16) & 255u), byteScaled((word >> 8) & 255u), byteScaled(word & 255u),
        byteScaled(word >> 24));
}

uint lerpPair(uint a, uint b, uint fraction)
{
    return (a + ((((b & 0xFF00FFu) - a) * fraction) >> 8)) & 0xFF00FFu;
}

// Bilinear on 8.8 positions, two channels a word (blue with red, green with alpha), the last
// column and row standing in for their missing neighbours.
uvec4 shaderSampleLinear(int slot, uint x, uint y)
{
    vec2 offset = shaderSlotOffset(slot);
    ivec2 size = shaderSlotSize(slot);
    uvec2 fx = shaderFixed(opAdd(x, floatBitsToUint(offset.x)));
    uvec2 fy = shaderFixed(opAdd(y, floatBitsToUint(offset.y)));
    int ix = int(min(fx.x, uint(size.x - 1))), iy = int(min(fy.x, uint(size.y - 1)));
    int right = ix == size.x - 1 ? ix : ix + 1, down = iy == size.y - 1 ? iy : iy + 1;
    uint w00 = shaderSlotWord(slot, ix, iy), w10 = shaderSlotWord(slot, right, iy);
    uint w01 = shaderSlotWord(slot, ix, down), w11 = shaderSlotWord(slot, right, down);
    uint blueRed = lerpPair(lerpPair(w00 & 0xFF00FFu, w10, fx.y), lerpPair(w01 & 0xFF00FFu, w11, fx.y), fy.y);
    uint greenAlpha = lerpPair(lerpPair((w00 >> 8) & 0xFF00FFu, w10 >> 8, fx.y),
        lerpPair((w01 >> 8) & 0xFF00FFu, w11 >> 8, fx.y), fy.y);
    return uvec4(byteOver255((blueRed >> 16) & 255u), byteOver255(greenAlpha & 255u), byteOver255(blueRed & 255u),
        byteOver255((greenAlpha >> 16) & 255u));
}

// 0 for NaN and everything up to 0, high above it.
uint clampUnit(uint value, uint high)
{
    float v = asFloat(value);
    if (!(v > 0.0))
        return 0u;
    return chosen(v > asFloat(high), high, value);
}

uint outputByte(uint value)
{
    precise float r = asFloat(value) * 255.0;
    return uint(roundEven(r));
}

// The byte output: alpha limited to 0..1, each colour to 0..alpha; components missing from
// the mask (8 red, 4 green, 2 blue, 1 alpha) are 0, a missing alpha opaque.
uint shaderOutputWord(uint red, uint green, uint blue, uint alpha, uint mask)
{
    uint a = (mask & 1u) != 0u ? clampUnit(alpha, kOne) : kOne;
    uint word = outputByte(a) << 24;
    if ((mask & 8u) != 0u)
        word |= outputByte(clampUnit(red, a)) << 16;
    if ((mask & 4u) != 0u)
        word |= outputByte(clampUnit(green, a)) << 8;
    if ((mask & 2u) != 0u)
        word |= outputByte(clampUnit(blue, a));
    return word;
}
)";

namespace {

// Programs beyond these sizes stay with the interpreter: their text would take GL longer to
// build than the interpreter takes to run them.
constexpr size_t kLargestTranslatedBody = 4096;
// Compared with the program's declared register count, whether or not the registers are used,
// because the translator's tables have one entry for each.
constexpr uint32_t kLargestTranslatedRegisterFile = 65536;

// Serves one run: the text, the assignment state and the refusal build up in the members and are
// not reset. The program is held by reference and must outlive the translator.
class Translator {
public:
    // Register numbers from the records index these tables unchecked, so each one, including
    // target + 3 of samples and outputs, must be below registerCount().
    explicit Translator(const ShaderProgram& program)
        : m_program(program)
        , m_written(program.registerCount(), 0)
        , m_assigned(program.registerCount(), 0)
        , m_used(program.registerCount(), 0)
        , m_initial(program.registerCount(), 0)
    {
    }

    // On success the result has the function and the sampled slots; on refusal the function is
    // empty and refusal tells why. Text may already have been emitted when a refusal appears, and
    // it is then dropped with the translator.
    ShaderGLSL run()
    {
        ShaderGLSL result;
        const std::vector<ShaderRecord>& records = m_program.records();
        if (records.empty())
            return refused(result, "the program is empty");
        // The extra 1 stands for record 0, which both passes skip: 4097 records are accepted, 4098
        // are not.
        if (records.size() > kLargestTranslatedBody + 1 || m_program.registerCount() > kLargestTranslatedRegisterFile)
            return refused(result, "the program is too large to translate");
        // Must come before the translation, since read() judges a register by writes that may
        // stand later in the program.
        collectWrites(records);
        for (size_t i = 1; i < records.size() && m_refusal.empty(); ++i)
            translate(records[i]);
        // An if without its end would leave an unbalanced brace in the text.
        if (m_refusal.empty() && !m_conditions.empty())
            m_refusal = "a branch is not closed";
        // Catches none as well as several: translateOutput() counts each output but emits text for
        // the first alone.
        if (m_refusal.empty() && m_outputs != 1)
            m_refusal = "the program does not write exactly one output a group";
        if (!m_refusal.empty())
            return refused(result, m_refusal);
        // The declarations are put together last because the registers in use are known only once
        // the body is translated. A register 5 loaded with the constant 0x3F800000 gives "uint r5
        // = 1065353216u;", and one without a constant starts at 0.
        result.function = "uint shadeProgram()\n{\n";
        for (uint32_t reg = 0; reg < m_used.size(); ++reg) {
            if (m_used[reg])
                result.function += "    uint r" + std::to_string(reg) + " = " + word(m_initial[reg]) + ";\n";
        }
        result.function += "    uint outputWord = 0u;\n" + m_body + "    return outputWord;\n}\n";
        result.sampledSlots = m_sampledSlots;
        return result;
    }

private:
    // The assignment state saved for one open if, so that its end can tell which registers hold a
    // value of this group whichever way was taken. thenBranch is filled at the else and means
    // nothing while hasElse is false.
    struct Condition {
        std::vector<uint8_t> before;
        std::vector<uint8_t> thenBranch;
        bool hasElse { false };
    };

    static ShaderGLSL& refused(ShaderGLSL& result, const std::string& why)
    {
        result.function.clear();
        result.refusal = why;
        return result;
    }

    // The u suffix makes the literal a uint, as the registers are; 0x80000000 becomes 2147483648u,
    // which a signed literal could not hold.
    static std::string word(uint32_t value) { return std::to_string(value) + "u"; }

    // Constants are loaded before every run and written by nothing else; the registers the body
    // writes are known before it is read, so that a read can be told from one of an earlier group.
    void collectWrites(const std::vector<ShaderRecord>& records)
    {
        for (size_t i = 1; i < records.size(); ++i) {
            const ShaderRecord& r = records[i];
            switch (shaderOperandsOf(r.op)) {
            case ShaderOperands::Constant:
                // Not marked as written, so a read of a constant needs no earlier write in the
                // group. When two constants load one register, the later wins.
                m_initial[r.target] = r.extra;
                break;
            case ShaderOperands::Unary:
            case ShaderOperands::Binary:
            case ShaderOperands::Select:
            case ShaderOperands::Coord:
                m_written[r.target] = 1;
                break;
            case ShaderOperands::Sample:
                // Mask bit 8 belongs to the first target register and bit 1 to the fourth: a mask
                // of 0xA marks target and target + 2.
                for (uint32_t j = 0; j < 4; ++j)
                    m_written[r.target + j] |= (r.b2 & (8 >> j)) ? 1 : 0;
                break;
            case ShaderOperands::Output:
                // An output without alpha sets the alpha register to 1, so it counts as a write of
                // target + 3.
                m_written[r.target + 3] |= (r.b2 & 1) ? 0 : 1;
                break;
            default:
                break;
            }
        }
    }

    // A register the body writes must have been written earlier in the same group; otherwise
    // the interpreter would read what the previous group left there.
    std::string read(uint32_t reg)
    {
        // The name is returned even when the read is refused, so callers need no check: run()
        // stops after the record and discards the text. If two reads of one record fail, the later
        // message replaces the earlier.
        if (m_written[reg] && !m_assigned[reg])
            m_refusal = "register " + std::to_string(reg) + " is read before the group writes it";
        m_used[reg] = 1;
        return "r" + std::to_string(reg);
    }

    // Call it only after the reads of the same record. It marks the register assigned, so in r1 =
    // r1 + r2 an earlier call would hide that r1 is read before the group wrote it. Callers
    // therefore keep the read names in locals first, as C++ does not fix the order of calls within
    // one concatenation.
    std::string write(uint32_t reg)
    {
        m_assigned[reg] = 1;
        m_used[reg] = 1;
        return "r" + std::to_string(reg);
    }

    // Indents by the number of open branches: 4 spaces at the top level, 8 inside one if.
    void line(const std::string& text) { m_body += std::string(4 * (m_conditions.size() + 1), ' ') + text + "\n"; }

    // After the next group only records that do nothing may follow: anything else would belong
    // to the next group of pixels.
    bool inGroup(const ShaderRecord& r)
    {
        // The next group record itself passes through here too, so a second advance is refused.
        if (!m_advanced)
            return true;
        m_refusal = "op " + std::to_string(r.op) + " follows the advance to the next group";
        return false;
    }

    void unary(const ShaderRecord& r, const std::string& function)
    {
        std::string source = read(r.source);
        line(write(r.target) + " = " + function + "(" + source + ");");
    }

    // The interpreter's binary operations take r[operand] first: r[target] := r[operand] op r[source].
    void binary(const ShaderRecord& r, const std::string& function)
    {
        std::string operand = read(r.operand), source = read(r.source);
        line(write(r.target) + " = " + function + "(" + operand + ", " + source + ");");
    }

    // Builds the right side from literal pieces around the register names; without an operand,
    // before and between simply join. Step with target 1, operand 2 and source 3 gives "r1 =
    // asFloat(r2) < asFloat(r3) ? 0u : kOne;".
    void expression(const ShaderRecord& r, const std::string& before, const std::string& between,
        const std::string& after, bool usesOperand)
    {
        std::string operand = usesOperand ? read(r.operand) : std::string();
        std::string source = read(r.source);
        line(write(r.target) + " = " + before + operand + between + source + after + ";");
    }

    void translate(const ShaderRecord& r)
    {
        switch (ShaderOp(r.op)) {
        // Constants were taken up by collectWrites() and appear as initial values, so they emit
        // nothing here and may even follow the advance.
        case ShaderOp::Header:
        case ShaderOp::Constant:
            return;
        case ShaderOp::NextGroup:
            if (!inGroup(r))
                return;
            if (!m_conditions.empty()) {
                m_refusal = "the next group is reached inside a branch";
                return;
            }
            // No text is needed: the function shades a single pixel, and GL runs it again for the
            // others.
            m_advanced = true;
            return;
        case ShaderOp::If:
            translateIf(r);
            return;
        case ShaderOp::Else:
        case ShaderOp::EndIf:
            translateBranchEnd(r);
            return;
        case ShaderOp::Sample:
            translateSample(r);
            return;
        case ShaderOp::CoordinateX:
        case ShaderOp::CoordinateY:
            if (!inGroup(r))
                return;
            // b3 is the slot whose coordinate is wanted; axis 0 is x and 1 is y.
            line(write(r.target) + " = shaderCoordinate(" + std::to_string(r.b3) + ", "
                + (r.op == uint8_t(ShaderOp::CoordinateX) ? "0" : "1") + ");");
            return;
        case ShaderOp::Output:
            translateOutput(r);
            return;
        default:
            break;
        }
        // Tested before inGroup() so that codes without an operation stay harmless after the
        // advance instead of causing a refusal.
        ShaderOperands operands = shaderOperandsOf(r.op);
        if (operands != ShaderOperands::Unary && operands != ShaderOperands::Binary
            && operands != ShaderOperands::Select)
            return; // codes without an operation do nothing
        if (!inGroup(r))
            return;
        translateArithmetic(r);
    }

    // Float operations reinterpret the bits with asFloat or a helper, while integer ones work on
    // the uints directly and wrap modulo 2^32. Comparisons give the integers 0 and 1, not floats;
    // Step alone gives 0.0 or 1.0.
    void translateArithmetic(const ShaderRecord& r)
    {
        switch (ShaderOp(r.op)) {
        // Copied as a uint, so a NaN's bits and the sign of a zero survive.
        case ShaderOp::Move: return expression(r, "", "", "", false);
        case ShaderOp::Add: return binary(r, "opAdd");
        case ShaderOp::Subtract: return binary(r, "opSubtract");
        case ShaderOp::Multiply: return binary(r, "opMultiply");
        case ShaderOp::Divide: return binary(r, "opDivide");
        case ShaderOp::Minimum: return binary(r, "opMinimum");
        case ShaderOp::Maximum: return binary(r, "opMaximum");
        case ShaderOp::Modulo: return binary(r, "opModulo");
        case ShaderOp::Step: return expression(r, "asFloat(", ") < asFloat(", ") ? 0u : kOne", true);
        case ShaderOp::Absolute: return expression(r, "", "", " & 0x7FFFFFFFu", false);
        // Goes through opDivide for the zero case: the reciprocal of -0 is 0xFF800000, minus
        // infinity.
        case ShaderOp::Reciprocal: return expression(r, "opDivide(kOne, ", "", ")", false);
        case ShaderOp::Sign: return unary(r, "opSign");
        case ShaderOp::SquareRoot: return unary(r, "opSquareRoot");
        case ShaderOp::ReciprocalSquareRoot: return expression(r, "opDivide(kOne, opSquareRoot(", "", "))", false);
        case ShaderOp::Floor: return unary(r, "opFloor");
        case ShaderOp::Ceiling: return unary(r, "opCeiling");
        // Measured from the floor, so the result for -0.25 is 0.75, not -0.25.
        case ShaderOp::Fraction: {
            std::string source = read(r.source);
            return line(write(r.target) + " = opSubtract(" + source + ", opFloor(" + source + "));");
        }
        // Compares values, not bits: 0 and -0 are equal here but differ under IntegerEqual.
        case ShaderOp::FloatEqual: return expression(r, "uint(asFloat(", ") == asFloat(", "))", true);
        case ShaderOp::FloatNotEqual: return expression(r, "uint(asFloat(", ") != asFloat(", "))", true);
        case ShaderOp::FloatLess: return expression(r, "uint(asFloat(", ") < asFloat(", "))", true);
        case ShaderOp::FloatLessEqual: return expression(r, "uint(asFloat(", ") <= asFloat(", "))", true);
        case ShaderOp::FloatToInteger: return unary(r, "opFloatToInteger");
        case ShaderOp::IntegerAdd: return expression(r, "", " + ", "", true);
        case ShaderOp::IntegerSubtract: return expression(r, "", " - ", "", true);
        case ShaderOp::IntegerMultiply: return expression(r, "", " * ", "", true);
        // The helper answers 0 for a divisor of 0 and negates for -1, which keeps 0x80000000 / -1
        // from overflowing a signed division.
        case ShaderOp::IntegerDivide: return binary(r, "opIntegerDivide");
        case ShaderOp::Not: return expression(r, "~", "", "", false);
        case ShaderOp::Or: return expression(r, "", " | ", "", true);
        case ShaderOp::And: return expression(r, "", " & ", "", true);
        case ShaderOp::ExclusiveOr: return expression(r, "", " ^ ", "", true);
        case ShaderOp::IntegerEqual: return expression(r, "uint(", " == ", ")", true);
        case ShaderOp::IntegerNotEqual: return expression(r, "uint(", " != ", ")", true);
        // The casts make the order signed: 0xFFFFFFFF counts as -1 and is less than 0. Equality
        // needs none.
        case ShaderOp::IntegerLess: return expression(r, "uint(int(", ") < int(", "))", true);
        case ShaderOp::IntegerLessEqual: return expression(r, "uint(int(", ") <= int(", "))", true);
        case ShaderOp::IntegerToFloat: return unary(r, "opIntegerToFloat");
        case ShaderOp::ClearIfFalse: {
            // Keeps the target when the source is not 0: the target is read too.
            std::string source = read(r.source);
            // Called for its check and marking alone; the name it returns is not needed.
            read(r.target);
            return line("if (" + source + " == 0u) " + write(r.target) + " = 0u;");
        }
        // Takes the operand only when the source is exactly 1, so 2 picks the other one, whereas
        // an if accepts anything but 0. Here extra is a register number, not a value, and both
        // choices must have been written.
        case ShaderOp::Select: {
            std::string source = read(r.source), operand = read(r.operand), extra = read(r.extra);
            return line(write(r.target) + " = " + source + " == 1u ? " + operand + " : " + extra + ";");
        }
        default:
            // Power, the trigonometric, exponential and logarithmic operations: GL's own
            // functions are not the C library's to the last bit.
            m_refusal = "op " + std::to_string(r.op) + " has no exact GL form";
            return;
        }
    }

    void translateIf(const ShaderRecord& r)
    {
        if (!inGroup(r))
            return;
        // The condition stack's capacity is the first if's; deeper nesting abandons the row.
        if (!m_capacityKnown) {
            m_capacityKnown = true;
            m_capacity = r.source;
        }
        // With a capacity of 2, two ifs may be open at once and a third inside them is refused; a
        // capacity of 0 refuses the first.
        if (m_conditions.size() >= m_capacity) {
            m_refusal = "branches nest deeper than the condition stack";
            return;
        }
        // An if keeps its condition register in target, where other records name the register they
        // write.
        std::string condition = read(r.target);
        line("if (" + condition + " != 0u) {");
        // Pushed after the line is written, so that the if stands at the outer indent and its body
        // one step deeper.
        m_conditions.push_back({ m_assigned, {}, false });
    }

    void translateBranchEnd(const ShaderRecord& r)
    {
        if (!inGroup(r))
            return;
        if (m_conditions.empty()) {
            m_refusal = "an else or end if has no if";
            return;
        }
        Condition& condition = m_conditions.back();
        if (r.op == uint8_t(ShaderOp::Else)) {
            if (condition.hasElse) {
                m_refusal = "a branch has two elses";
                return;
            }
            condition.hasElse = true;
            condition.thenBranch = m_assigned;
            // The else way starts from what was assigned before the if, since nothing the first
            // way wrote has happened on it.
            m_assigned = condition.before;
            // Added directly because line() would indent the brace as part of the branch's body.
            m_body += std::string(4 * m_conditions.size(), ' ') + "} else {\n";
            return;
        }
        // Written after the branch: what both ways wrote, or what was written before it.
        if (condition.hasElse) {
            // If r4 is written both ways and r5 only in the first, r4 may be read afterwards and
            // r5 may not.
            for (size_t i = 0; i < m_assigned.size(); ++i)
                m_assigned[i] = m_assigned[i] && condition.thenBranch[i];
        } else {
            // The branch may be skipped, so its writes cannot be relied on after it.
            m_assigned = condition.before;
        }
        // Popped before the brace is written so that it lines up with its if. The reference
        // condition is dead from here on.
        m_conditions.pop_back();
        line("}");
    }

    void translateSample(const ShaderRecord& r)
    {
        if (!inGroup(r))
            return;
        // Slot 0 is refused along with numbers past the last slot.
        if (r.b3 == 0 || r.b3 >= kShaderTextureSlots) {
            m_refusal = "a sample reads texture slot " + std::to_string(r.b3);
            return;
        }
        // Bit n stands for slot n, so slot 3 sets 0x0008. It is set even when the mask then stores
        // no component.
        m_sampledSlots |= uint16_t(1u << r.b3);
        std::string x = read(r.source), y = read(r.operand);
        std::string call = std::string(r.b1 & 1 ? "shaderSampleLinear(" : "shaderSampleNearest(")
            + std::to_string(r.b3) + ", " + x + ", " + y + ")";
        if (!(r.b2 & 0xF))
            return;
        // The braces give each sample its own variable, so that several in one function do not
        // clash. Holding all four components before storing also lets the targets overlap the
        // coordinate registers.
        line("{");
        line("    uvec4 sampled = " + call + ";");
        static const char* const lanes[] = { "x", "y", "z", "w" };
        for (uint32_t j = 0; j < 4; ++j) {
            if (r.b2 & (8 >> j))
                line("    " + write(r.target + j) + " = sampled." + lanes[j] + ";");
        }
        line("}");
    }

    void translateOutput(const ShaderRecord& r)
    {
        if (!inGroup(r))
            return;
        // An output in a branch runs once for each lane and writes the whole group each time.
        if (!m_conditions.empty()) {
            m_refusal = "the output is written inside a branch";
            return;
        }
        // A second output emits nothing; the count above 1 makes run() refuse the program at the
        // end.
        if (++m_outputs > 1)
            return;
        // Registers missing from the mask are not read, so they need not have been written. With a
        // mask of 0xE the alpha argument is 0u, which shaderOutputWord ignores, making the pixel
        // opaque.
        std::string components[4];
        for (uint32_t j = 0; j < 4; ++j)
            components[j] = (r.b2 & (8 >> j)) ? read(r.target + j) : std::string("0u");
        line("outputWord = shaderOutputWord(" + components[0] + ", " + components[1] + ", " + components[2] + ", "
            + components[3] + ", " + word(r.b2 & 0xF) + ");");
        // Without alpha the output makes the alpha register 1.
        if (!(r.b2 & 1))
            line(write(r.target + 3) + " = kOne;");
    }

    const ShaderProgram& m_program;
    // Registers the body writes anywhere, fixed by the first pass.
    std::vector<uint8_t> m_written;
    // Registers certainly written by this point of the group; saved, restored and intersected at
    // branches.
    std::vector<uint8_t> m_assigned;
    // Registers named in the text, which run() must declare.
    std::vector<uint8_t> m_used;
    // Starting bits of each register: its constant, or 0.
    std::vector<uint32_t> m_initial;
    std::vector<Condition> m_conditions;
    bool m_capacityKnown { false };
    uint32_t m_capacity { 0 };
    bool m_advanced { false };
    int m_outputs { 0 };
    uint16_t m_sampledSlots { 0 };
    std::string m_body;
    // Empty while the translation can go on; setting it ends the loop in run() after the current
    // record.
    std::string m_refusal;
};

} // namespace

// The returned text calls the helpers of kShaderGLSLFunctions and must be built together with
// them. Callers tell success by an empty refusal.
ShaderGLSL translateShaderToGLSL(const ShaderProgram& program)
{
    return Translator(program).run();
}

} // namespace glimt::bitmap
