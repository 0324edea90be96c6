/*
 * Feeds the QELN validator small programs and checks the verdict, the error id and, for some, the
 * exact message. Most tests are tables: a loop builds each program, validates it in a fresh
 * context and prints the row's name or code on a mismatch, so one bad row does not stop the rest.
 * Version, level and the internal flag decide which limits and rules apply, so an expected id
 * holds only together with those values. An expected id of 0 stands for a program that passes.
 */
#include "gpu3d/qeln/QelnValidator.h"
#include "gpu3d/qeln/tests/QelnTestSupport.h"

#include <gtest/gtest.h>

using namespace glimt::gpu3d;
using namespace glimt::gpu3d::testing;

namespace {

// Builds the seven header bytes by hand, so that a test can give each one a bad value. The version
// is stored low byte first: 5 becomes 05 00 00 00. The type lands in byte 6, where validateForTest
// looks for it.
std::vector<uint8_t> header(uint8_t magic, uint32_t version, uint8_t tag, uint8_t type)
{
    return { magic, uint8_t(version), uint8_t(version >> 8), uint8_t(version >> 16), uint8_t(version >> 24), tag,
        type };
}

// Appends one valid token, so that the header is the only thing left to fail. The assembler writes
// a header of its own, which is skipped here; left in, it would be read as the start of the token.
// Both bytes() calls must refer to the same vector, as their iterators form one range.
std::vector<uint8_t> withMovToken(std::vector<uint8_t> bytes)
{
    QelnAssembler tail(QelnProgramType::Fragment);
    tail.code("mov oc, fc0");
    bytes.insert(bytes.end(), tail.bytes().begin() + kQelnHeaderSize, tail.bytes().end());
    return bytes;
}

} // namespace

// Rows with a bad header field change just that field and keep a good token behind it. A version
// also needs a high enough level: 2 is refused at level 1, 3 at level 3 and 4 at level 4, each
// with 3725, while 4 passes at level 5.
TEST(QelnValidator, HeaderRulesInOrder)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> program;
        int level;
        int32_t id;
        // Null where the id alone is checked.
        const char* message;
    };
    // A seven-byte header and one 24-byte token make 31 bytes, so dropping the last one leaves 30,
    // one short of the smallest program.
    std::vector<uint8_t> thirtyBytes = withMovToken(header(0xA0, 1, 0xA1, 1));
    thirtyBytes.pop_back();
    std::vector<uint8_t> trailing = withMovToken(header(0xA0, 1, 0xA1, 1));
    // 23 more bytes are one short of a second token. The 54 bytes therefore still hold one token,
    // and the filler, which would make a bad opcode, must not be read as another.
    trailing.resize(trailing.size() + 23, 0xEE);
    const Case cases[] = {
        { "thirty bytes", thirtyBytes, 5, 3615,
            "QELN validation failed: Program size below minimum length for fragment program." },
        { "one token", withMovToken(header(0xA0, 1, 0xA1, 1)), 5, 0, "" },
        { "a tail shorter than a token is ignored", trailing, 5, 0, "" },
        { "magic", withMovToken(header(0xA1, 1, 0xA1, 1)), 5, 3616, nullptr },
        { "version above 4", withMovToken(header(0xA0, 5, 0xA1, 1)), 5, 3617,
            "QELN validation failed: Bad QELN version for fragment program. Current version is 4." },
        { "type tag", withMovToken(header(0xA0, 1, 0xA0, 1)), 5, 3618, nullptr },
        { "program type", withMovToken(header(0xA0, 1, 0xA1, 2)), 5, 3619, nullptr },
        { "version 2 below standard", withMovToken(header(0xA0, 2, 0xA1, 1)), 1, 3725,
            "The requested QELN version (2) is not valid under the Context3D profile. For example QELN version 2 "
            "requires standard profile." },
        { "version 3 below level 4", withMovToken(header(0xA0, 3, 0xA1, 1)), 3, 3725, nullptr },
        { "version 4 below level 5", withMovToken(header(0xA0, 4, 0xA1, 1)), 4, 3725, nullptr },
        { "version 4 at level 5", withMovToken(header(0xA0, 4, 0xA1, 1)), 5, 0, "" },
        { "version 0 takes the level's row", withMovToken(header(0xA0, 0, 0xA1, 1)), 0, 0, "" },
    };
    for (const Case& c : cases) {
        QelnCheck check = validateForTest(c.program, c.level);
        // Verdict and id are checked apart, so a program refused without an error, or passed with
        // one, fails its row.
        EXPECT_EQ(check.passed, c.id == 0) << c.name;
        EXPECT_EQ(check.id, c.id) << c.name;
        // Comparing a std::string with a null pointer is undefined, so rows without a text must
        // skip this.
        if (c.message) {
            EXPECT_EQ(check.message, c.message) << c.name;
        }
    }
    RecordingThrower thrower;
    QelnValidationContext context(&thrower, "vertex");
    // A null pointer is refused even with a plausible length of 40, and no error is recorded, so
    // the return value is the only sign of it.
    EXPECT_FALSE(validateQelnProgram(nullptr, 40, false, 5, context));
    EXPECT_FALSE(context.hasError());
}

// Runs one line of assembly or a few against the rules for opcodes, registers, samplers and
// conditionals. Passing rows matter as much as failing ones, because neighbours often mark a limit
// from both sides: ft7 is refused at level 0 and accepted at level 1.
TEST(QelnValidator, TokenAndOperandRules)
{
    struct Case {
        const char* name;
        QelnProgramType type;
        uint32_t version;
        // Chooses the register limits together with the version: va8 is out of bounds for version
        // 1 at level 1, while va15 is accepted for version 3 at level 4.
        int level;
        // One instruction per line; the first line is token 1 in the messages.
        const char* code;
        int32_t id;
        const char* message;
    };
    const QelnProgramType F = QelnProgramType::Fragment;
    const QelnProgramType V = QelnProgramType::Vertex;
    // A row may break a later rule too, as one error is reported: the ife of a constant is never
    // closed, yet gives 3625 and not 3739. Temporaries are tracked by component: after a write to
    // ft0.xy, reading ft0.xyxy passes, ft0.xyzz gives 3648, and a register with nothing written
    // gives 3647. Inside a conditional, tex may take its coordinates from a varying but not from a
    // temporary. Two uses of one sampler must agree on the filter, though their special flags may
    // differ.
    const Case cases[] = {
        { "move a constant to the colour", F, 1, 5, "mov oc, fc0", 0, nullptr },
        { "sgn is not implemented", F, 1, 5, "sgn ft0, fc0\nmov oc, ft0", 3621,
            "QELN validation failed: Invalid opcode, sgn is not implemented in this version at token 1 of fragment "
            "program." },
        { "ted is not implemented", F, 1, 5, "ted ft0, fc0", 3621, nullptr },
        { "kil in a vertex program", V, 1, 5, "kil va0.x", 3622,
            "QELN validation failed: Opcode kil only allowed in fragment programs at token 1 of vertex program." },
        { "ddx needs version 2", F, 1, 5, "ddx ft0, v0", 3726, nullptr },
        { "ddx at version 2", F, 2, 5, "ddx ft0, v0\nmov oc, ft0", 0, nullptr },
        { "rcp of a constant", F, 1, 5, "rcp ft0, fc0", 3625,
            "QELN validation failed: Bad QELN source operands. Both are constants (this must be precomputed) at "
            "token 1 of fragment program." },
        { "add of two constants", F, 1, 5, "add ft0, fc0, fc1", 3625, nullptr },
        { "ife of a constant", F, 2, 5, "ife fc0.x, v0.x", 3625, nullptr },
        { "m44 swizzles its matrix", V, 1, 5, "m44 op, va0, vc0.yxzw", 3689, nullptr },
        { "m44 into the position", V, 1, 5, "m44 op, va0, vc0", 0, nullptr },
        { "two indirect reads are two constants", V, 1, 5, "add vt0, vc[va0.x+1], vc[va1.y]", 3625, nullptr },
        { "constant condition", F, 2, 5, "ife v0.x, v0.x\nmov ft0, v0\neif", 3758, nullptr },
        { "nesting overflow", F, 2, 5,
            "ife v0.x, v1.x\nife v0.x, v1.x\nife v0.x, v1.x\nife v0.x, v1.x\nife v0.x, v1.x", 3624, nullptr },
        { "else without if", F, 2, 5, "els", 3752, nullptr },
        { "second else", F, 2, 5, "ife v0.x, v1.x\nmov ft0, v0\nels\nmov ft0, v0\nels", 3752, nullptr },
        { "end without if", F, 2, 5, "eif", 3623, nullptr },
        { "empty branch", F, 2, 5, "ife v0.x, v1.x\neif", 3748, nullptr },
        { "open at the end", F, 2, 5, "ife v0.x, v1.x\nmov ft0, v0", 3739,
            "QELN validation failed: Open conditional block at end of fragment program." },
        { "kil of a written temporary", F, 1, 5, "mov ft0, v0\nkil ft0.x", 0, nullptr },
        { "nrm into xy", F, 1, 5, "nrm ft0.xy, v0", 3628, nullptr },
        { "nrm into xyzw", F, 1, 5, "nrm ft0, v0", 3628,
            "QELN validation failed: The destination operand for the nrm instruction must mask w (use .xyz or less) "
            "at token 1 of fragment program." },
        { "nrm into xyz", F, 1, 5, "nrm ft0.xyz, v0\nmov ft0.w, v0\nmov oc, ft0", 0, nullptr },
        { "colour written twice", F, 1, 5, "mov oc, v0\nmov oc, v1", 3744, nullptr },
        { "position written twice", V, 1, 5, "mov op, va0\nmov op, va1", 0, nullptr },
        { "colour under a mask", F, 1, 5, "mov oc.xyz, v0", 3701, nullptr },
        { "output inside a conditional", F, 2, 5, "ife v0.x, v1.x\nmov oc, v0\neif", 3751, nullptr },
        { "depth with mask xy", F, 2, 5, "mov od.xy, v0", 3756, nullptr },
        { "depth in a vertex program", V, 2, 5, "mov od.x, va0", 3750, nullptr },
        { "depth out of bounds at level 2", F, 2, 2, "mov od.x, v0", 3749, nullptr },
        { "write an attribute", V, 1, 5, "mov va0, va1", 3651,
            "QELN validation failed: Attribute registers can not be written to for destination operand at token 1 "
            "of vertex program." },
        { "write a constant", V, 1, 5, "mov vc0, va1", 3652, nullptr },
        { "write a varying in a fragment program", F, 1, 5, "mov v0, v1", 3650, nullptr },
        { "write the instance id", V, 3, 5, "mov iid, va0", 3786, nullptr },
        { "a one-component mask", F, 1, 5, "mov ft0.x, v0", 0, nullptr },
        { "scratch in a script's program", F, 1, 5, "mov st0, v0", 3654, nullptr },
        { "read an unwritten temporary", F, 1, 5, "mov oc, ft0", 3647,
            "QELN validation failed: Temporary register read without being written to for source operand 1 at "
            "token 1 of fragment program." },
        { "read an unwritten component", F, 1, 5, "mov ft0.xy, v0\nmov oc, ft0.xyzz", 3648, nullptr },
        { "read written components", F, 1, 5, "mov ft0.xy, v0\nadd ft1, ft0.xyxy, v0\nmov oc, ft1", 0, nullptr },
        { "read an output", F, 1, 5, "mov oc, v0\nmov ft0, oc", 3646, nullptr },
        { "read a varying in a vertex program", V, 1, 5, "mov op, v0", 3644, nullptr },
        { "read an attribute in a fragment program", F, 1, 5, "mov oc, va0", 3645, nullptr },
        { "instance id in a fragment program", F, 3, 5, "mov oc, iid", 3788, nullptr },
        { "kil with a vector swizzle", F, 1, 5, "kil v0.xy", 3703, nullptr },
        { "indirect read in a fragment program", F, 1, 5, "mov oc, fc[ft0.x]", 3639, nullptr },
        { "indirect read of an attribute", V, 1, 5, "mov op, va[va0.x]", 3640, nullptr },
        { "indirect read by an unwritten temporary", V, 1, 5, "mov op, vc[vt0.x+2]", 3647, nullptr },
        { "indirect read by the instance id at version 1", V, 1, 5, "mov op, vc[iid.x]", 3789, nullptr },
        { "indirect read by the instance id at version 3", V, 3, 5, "mov op, vc[iid.x]", 0, nullptr },
        { "indirect read by a varying", V, 1, 5, "mov op, vc[v0.x]", 3642, nullptr },
        { "indirect texture coordinates", V, 4, 5, "tld vt0, vc[va0.x], vs0 <2d,nearest,special=4>", 3641, nullptr },
        { "attribute out of bounds", V, 1, 1, "mov op, va8", 3658, nullptr },
        { "attribute 15 at level 4", V, 3, 4, "mov op, va15", 0, nullptr },
        { "constant out of bounds", F, 1, 1, "mov oc, fc28", 3659, nullptr },
        { "temporary out of bounds at level 0", F, 1, 0, "mov ft7, v0", 3661, nullptr },
        { "temporary 7 at level 1", F, 1, 1, "mov ft7, v0\nmov oc, ft7", 0, nullptr },
        { "second colour output at level 2", F, 2, 2, "mov oc1, v0", 3660, nullptr },
        { "second position", V, 1, 5, "mov op1, va0", 3660, nullptr },
        { "varying out of bounds", V, 2, 2, "mov v8, va0", 3657, nullptr },
        { "sampler out of bounds", F, 1, 1, "tex ft0, v0, fs8 <2d>", 3656, nullptr },
        { "a literal in a script's program", F, 1, 5, "mov oc, lit0", 3654, nullptr },
        { "texture from a constant register", F, 1, 5, "tex ft0, v0, fc0", 3693, nullptr },
        { "sampler as first operand", F, 1, 5, "mov ft0, fs0 <2d>", 3638, nullptr },
        { "sampler in a vertex program", V, 1, 4, "mov vt0, vs0 <2d>", 3637, nullptr },
        { "cube that repeats", F, 1, 5, "tex ft0, v0, fs0 <cube,repeat>", 3662, nullptr },
        { "dimension 2", F, 1, 5, "tex ft0, v0, fs0 <dim=2>", 3664,
            "QELN validation failed: Unknown sampler dimension 2 for source operand 2 at token 1 of fragment "
            "program." },
        { "filter 6", F, 1, 5, "tex ft0, v0, fs0 <filter=6>", 3665, nullptr },
        { "mipmap 3", F, 1, 5, "tex ft0, v0, fs0 <mip=3>", 3666, nullptr },
        { "wrap 4", F, 1, 5, "tex ft0, v0, fs0 <wrap=4>", 3667, nullptr },
        { "special flag 1", F, 1, 5, "tex ft0, v0, fs0 <special=1>", 3668, nullptr },
        { "special flag 4", F, 1, 5, "tex ft0, v0, fs0 <special=4>\nmov oc, ft0", 0, nullptr },
        { "anisotropic vertex sampler", V, 4, 5, "tld vt0, va0, vs0 <filter=2>", 3804, nullptr },
        { "computed coordinates in a conditional", F, 2, 5,
            "mov ft1, v0\nife v0.x, v1.x\ntex ft0, ft1, fs0 <2d>\neif", 3741, nullptr },
        { "interpolated coordinates in a conditional", F, 2, 5,
            "ife v0.x, v1.x\ntex ft0, v0, fs0 <2d>\neif\nmov oc, v0", 0, nullptr },
        { "derivative in a conditional", F, 2, 5, "ife v0.x, v1.x\nddx ft0, v0\neif", 3742, nullptr },
        { "tld in a fragment program", F, 4, 5, "tld ft0, v0, fs0 <2d>", 3803, nullptr },
        { "tld at version 3", V, 3, 5, "tld vt0, va0, vs0 <2d,linear,special=4>", 3805, nullptr },
        { "tld at version 4", V, 4, 5, "tld vt0, va0, vs0 <2d,linear,special=4>\nmov op, vt0", 0, nullptr },
        { "sampler uses that differ in special flags", F, 1, 5,
            "tex ft0, v0, fs0 <2d,linear>\ntex ft1, v0, fs0 <2d,linear,special=4>\nadd oc, ft0, ft1", 0, nullptr },
        { "sampler uses that differ in filter", F, 1, 5,
            "tex ft0, v0, fs0 <2d,linear>\ntex ft1, v0, fs0 <2d,nearest>", 3696, nullptr },
        { "unused operand with bits", F, 1, 5, "mov oc, v0, v1", 3636, nullptr },
    };
    for (const Case& c : cases) {
        // The assembler is used directly because the row picks the program type, which
        // qelnFragment and qelnVertex fix.
        std::vector<uint8_t> program = QelnAssembler(c.type, c.version).code(c.code).bytes();
        QelnCheck check = validateForTest(program, c.level);
        // Printing the validator's message shows which rule answered in place of the expected one.
        EXPECT_EQ(check.passed, c.id == 0) << c.name << ": " << check.message;
        EXPECT_EQ(check.id, c.id) << c.name << ": " << check.message;
        if (c.message) {
            EXPECT_EQ(check.message, c.message) << c.name;
        }
    }
}

// Operands are encoded from their fields, so bad values reach the validator without passing
// through assembly text. Every row expects an error, so the id is checked and the verdict is not.
TEST(QelnValidator, RawFieldRules)
{
    struct Case {
        const char* name;
        QelnToken token;
        int32_t id;
        const char* message;
    };
    // A plain read of varying 0. Each copy below changes one field, so that field alone accounts
    // for the error.
    QelnSource v0 { 0, 0, kQelnIdentitySwizzle, QelnVarying, 0, 0, 0, false };
    QelnSource reserved = v0;
    reserved.reserved = 1;
    QelnSource directWithOffset = v0;
    // An offset belongs to an indirect read such as vc[va0.x+1]; on a direct read it gives 3643.
    directWithOffset.offset = 3;
    QelnSource v0x = v0;
    // kil refuses a vector swizzle with 3703, so its source reads x alone and leaves the
    // destination as the fault.
    v0x.swizzle = 0;
    QelnSource typeEight = v0;
    typeEight.type = 8;
    QelnDestination oc { 0, kQelnFullMask, QelnOutput };
    // 0x1F sets a fifth bit, where a mask has only the four for x, y, z and w.
    QelnDestination wideMask { 0, 0x1F, QelnTemporary };
    QelnDestination typeFifty { 0, kQelnFullMask, 50 };
    // Opcode 39 is kil, which takes no destination, so a register there gives 3627. The last
    // member of each token is the second source and stays 0, because bits in an unused operand are
    // an error of their own, 3636.
    const Case cases[] = {
        { "opcode 47", { 47, oc.encode(), v0.encode(), 0 }, 3620,
            "QELN validation failed: Invalid opcode, value out of range: 47 at token 1 of fragment program." },
        { "reserved source bits", { 0, oc.encode(), reserved.encode(), 0 }, 3654, nullptr },
        { "direct read with an offset", { 0, oc.encode(), directWithOffset.encode(), 0 }, 3643, nullptr },
        { "mask above 15", { 0, wideMask.encode(), v0.encode(), 0 }, 3654, nullptr },
        { "destination type 50", { 0, typeFifty.encode(), v0.encode(), 0 }, 3655, nullptr },
        { "kil with a destination", { 39, oc.encode(), v0x.encode(), 0 }, 3627, nullptr },
        { "source type 8", { 0, oc.encode(), typeEight.encode(), 0 }, 3655, nullptr },
        { "zero write mask", { 0, QelnDestination { 0, 0, QelnTemporary }.encode(), v0.encode(), 0 }, 3653, nullptr },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> program = QelnAssembler(QelnProgramType::Fragment).token(c.token).bytes();
        QelnCheck check = validateForTest(program);
        EXPECT_EQ(check.id, c.id) << c.name << ": " << check.message;
        if (c.message) {
            EXPECT_EQ(check.message, c.message) << c.name;
        }
    }
}

// Runs the same 202 tokens, 201 from the loop and a final move, under different limits. Version 1
// refuses them at level 1 and at level 5, while version 2 at level 2 uses row 2, which has room
// for them. Marked internal, the version 1 program passes at the very level where the script's is
// refused.
TEST(QelnValidator, TokenLimitCountsScriptProgramsOnly)
{
    std::string code;
    for (int i = 0; i < 201; ++i)
        code += "mov ft0, v0\n";
    code += "mov oc, ft0\n";
    std::vector<uint8_t> program = qelnFragment(code);
    QelnCheck check = validateForTest(program, 1);
    EXPECT_EQ(check.id, 3629);
    // The message says 201 although the program holds 202 tokens, so the number is not the
    // program's length.
    EXPECT_EQ(check.message, "QELN validation failed: Too many tokens (201) for fragment program.");
    EXPECT_TRUE(validateForTest(program, 1, true).passed);
    EXPECT_EQ(validateForTest(program, 5).id, 3629) << "version 1 stays on row 1 at any level above 0";
    EXPECT_TRUE(validateForTest(qelnFragment(code, 2), 2).passed);
}

// Validates each program twice, as a script's and as internal. The rows cover a computation on
// constants alone, a scratch register, a literal, and a read of components that were never
// written.
TEST(QelnValidator, InternalProgramsAreRelaxed)
{
    struct Case {
        const char* code;
        // Expected verdict for a script's program; the next field is the one for an internal
        // program.
        bool external;
        bool internal;
    };
    const Case cases[] = {
        { "rcp ft0, fc0\nmov oc, ft0", false, true },
        { "mov st0, v0\nmov oc, st0", false, true },
        { "mov ft0, lit0.y\nmov oc, ft0", false, true },
        { "mov ft0.x, v0\nmov oc, ft0", false, true },
    };
    for (const Case& c : cases) {
        // Both runs get the same bytes and level, so the internal flag alone makes the difference.
        std::vector<uint8_t> program = qelnFragment(c.code);
        EXPECT_EQ(validateForTest(program, 5, false).passed, c.external) << c.code;
        EXPECT_EQ(validateForTest(program, 5, true).passed, c.internal) << c.code;
    }
}

// After eif a component counts as written only if both ways through the conditional wrote it. A
// read of a register with no such component gives 3647, and one that misses just some of them
// gives 3648.
TEST(QelnValidator, BranchesDecideWhatIsWritten)
{
    struct Case {
        const char* code;
        int32_t id;
    };
    // In the fourth row one branch writes x and y and the other all four, so only xy survive the
    // eif and reading ft0 whole gives 3648. Without els, as in the third row, the skipped path
    // writes nothing, hence 3647. The els branch starts from what was written before the ife, not
    // from the first branch: the last row therefore fails, while in the fifth both ways write ft1
    // and ft0 was ready before the ife.
    const Case cases[] = {
        { "ife v0.x, v1.x\nmov ft0, v0\nels\nmov ft1, v0\neif\nmov oc, ft0", 3647 },
        { "ife v0.x, v1.x\nmov ft0, v0\nels\nmov ft0, v1\neif\nmov oc, ft0", 0 },
        { "ife v0.x, v1.x\nmov ft0, v0\neif\nmov oc, ft0", 3647 },
        { "ife v0.x, v1.x\nmov ft0.xy, v0\nels\nmov ft0, v1\neif\nmov oc, ft0", 3648 },
        { "mov ft0, v0\nife v0.x, v1.x\nmov ft1, ft0\nels\nmov ft1, v0\neif\nmov oc, ft1", 0 },
        { "ife v0.x, v1.x\nmov ft0, v0\nels\nmov ft1, ft0\neif", 3647 },
    };
    for (const Case& c : cases) {
        QelnCheck check = validateForTest(qelnFragment(c.code, 2));
        EXPECT_EQ(check.id, c.id) << c.code << ": " << check.message;
    }
}

// Gives one failing program to three contexts, to show when an error reaches the thrower: during
// validation, on raise(), or not at all.
TEST(QelnValidator, ErrorsRaiseAtOnceUnlessDeferred)
{
    std::vector<uint8_t> program = qelnFragment("rcp ft0, fc0");
    RecordingThrower thrower;
    QelnValidationContext context(&thrower, "fragment");
    EXPECT_FALSE(validateQelnProgram(program.data(), program.size(), false, 5, context));
    // Not deferred, the context has already called the thrower by the time the validator returns.
    EXPECT_EQ(thrower.thrownId, 3625);

    RecordingThrower deferredThrower;
    QelnValidationContext deferred(&deferredThrower, "fragment");
    deferred.setDeferred(true);
    EXPECT_FALSE(validateQelnProgram(program.data(), program.size(), false, 5, deferred));
    // 0 is the starting value of thrownId, so the thrower has not been called; the error waits in
    // the context until raise().
    EXPECT_EQ(deferredThrower.thrownId, 0);
    deferred.raise();
    EXPECT_EQ(deferredThrower.thrownId, 3625);
    EXPECT_EQ(deferredThrower.thrownMessage, deferred.message());

    // With no thrower the program is still refused, but an undeferred context keeps no error.
    // Callers must go by the return value here, since hasError() is false for a bad program too.
    QelnValidationContext silent(nullptr, "fragment");
    EXPECT_FALSE(validateQelnProgram(program.data(), program.size(), false, 5, silent));
    EXPECT_FALSE(silent.hasError());
}

// A profile maps to a level, and a version with a level maps to a row of limits; both steps are
// fixed here by value.
TEST(QelnValidator, ProfilesMapToLevelsAndRows)
{
    // Indexed by profile; profiles 1 and 2 share level 1, so from there on the level is one behind
    // the profile.
    const int levels[] = { 0, 1, 1, 2, 3, 4, 5 };
    for (int profile = 0; profile < 7; ++profile)
        EXPECT_EQ(qelnLevelForProfile(profile), levels[profile]) << profile;
    // 9 lies outside the seven profiles and falls back to level 1, not to the lowest or the
    // highest.
    EXPECT_EQ(qelnLevelForProfile(9), 1);
    struct Case {
        uint32_t version;
        int level;
        int row;
    };
    // Row and level are different numbers. At level 5, version 1 stays on row 1 and version 2 on
    // row 3, while version 3 gets row 5. Version 0 takes its row from the level, so level 4 gives
    // row 4.
    const Case rows[] = { { 1, 0, 0 }, { 1, 5, 1 }, { 2, 5, 3 }, { 2, 2, 2 }, { 0, 4, 4 }, { 3, 5, 5 } };
    for (const Case& c : rows)
        EXPECT_EQ(qelnLimitsRow(c.version, c.level), c.row) << c.version << " " << c.level;
}

// Two rules cover the same pair of operands. In a script's program two indirect reads count as two
// constants and give 3625; internal programs are excused from that rule, and so reach the one on
// indirect pairs, 3626.
TEST(QelnValidator, BothIndirectReachesInternalConditionalsOnly)
{
    // This has to be a vertex program, as a fragment program may not read indirectly at all
    // (3639).
    std::vector<uint8_t> program = qelnVertex("ife vc[va0.x].x, vc[va1.y].x\nmov vt0, va0\neif\nmov op, va0", 2);
    QelnCheck external = validateForTest(program);
    EXPECT_EQ(external.id, 3625);
    QelnCheck internal = validateForTest(program, 5, true);
    EXPECT_EQ(internal.id, 3626);
    EXPECT_EQ(internal.message,
        "QELN validation failed: Opcode ife, both operands are indirect reads at token 1 of vertex program.");
}
