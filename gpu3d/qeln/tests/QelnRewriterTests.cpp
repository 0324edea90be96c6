/*
 * Checks the rewriter, which replaces instructions with equivalent sequences chosen by a set of
 * bits. rewrite() validates and summarises a program, runs the rewriter and disassembles the
 * outcome, so expected results are readable text. In that text st registers are scratch, and lit0
 * supplies constants, x being 0 and y being 1. An empty result means there is no new program,
 * either because nothing changed or because the rewrite failed, so the return value has to be
 * checked as well.
 */
#include "gpu3d/qeln/QelnRewriter.h"
#include "gpu3d/qeln/tests/QelnTestSupport.h"

#include <gtest/gtest.h>

using namespace glimt::gpu3d;
using namespace glimt::gpu3d::testing;

namespace {

struct Rewritten {
    bool succeeded;
    bool changed;
    std::string text;
};

// Turns the listed rewrites into one bit set; their order in the list is lost.
Rewritten rewrite(const std::vector<uint8_t>& program, std::initializer_list<QelnRewrite> bits)
{
    QelnCheck check = validateForTest(program);
    EXPECT_TRUE(check.passed) << check.message;
    uint64_t set = 0;
    for (QelnRewrite bit : bits)
        set |= qelnRewriteBit(bit);
    QelnProgramSummary summary;
    summarizeQelnProgram(program.data(), program.size(), summary);
    std::vector<uint8_t> result;
    bool succeeded = rewriteQelnProgram(program.data(), program.size(), set, result, summary);
    // With an empty result the original program is disassembled, so text is filled in either way.
    // A failed rewrite would show that same text, which is why succeeded is kept separately.
    return { succeeded, !result.empty(), qelnTestDisassemble(result.empty() ? program : result) };
}

} // namespace

// The bits are on, but the program has no matrix or divide and its operands use plain swizzles, so
// no copy is produced.
TEST(QelnRewriter, ProgramsWithNothingToRewriteStayAsTheyAre)
{
    Rewritten r = rewrite(qelnFragment("mul ft0, v0, fc0\nmov oc, ft0"),
        { QelnRewriteExpandMatrices, QelnRewriteExpandDivide, QelnRewriteNativeSwizzles });
    EXPECT_TRUE(r.succeeded);
    EXPECT_FALSE(r.changed);
}

TEST(QelnRewriter, RewritesByTable)
{
    struct Case {
        const char* name;
        QelnProgramType type;
        uint32_t version;
        const char* code;
        // The list only refers to its elements, which live as long as the cases array that it is
        // initialised in. Copying a row out of this function would leave it dangling.
        std::initializer_list<QelnRewrite> bits;
        const char* expected;
    };
    const QelnProgramType V = QelnProgramType::Vertex;
    const QelnProgramType F = QelnProgramType::Fragment;
    // Several rows rest on arithmetic. Square root is rsq of rcp: 4 gives 0.25 and then 2.
    // Normalise scales by rsq of the dot product: (3, 4, 0) gives 25, then 0.2, then (0.6, 0.8,
    // 0). Equality is the minimum of two sge results: for 2 and 3 they are 0 and 1, so 0.
    // Scalarise follows the swizzle, so x and z of v0.yxwz read y and w. In the last row the
    // output move has already taken st0, so the divide must use st1.
    const Case cases[] = {
        { "matrix rows into dot products", V, 1, "m44 op, va0, vc0", { QelnRewriteExpandMatrices },
            "dp4 st0.x, va0, vc0\ndp4 st0.y, va0, vc1\ndp4 st0.z, va0, vc2\ndp4 st0.w, va0, vc3\nmov op, st0\n" },
        { "a 3x3 matrix reads z for w", V, 1, "m33 vt0.xyz, va0, vc4\nmov op, vt0.xyzz",
            { QelnRewriteExpandMatrices },
            "dp3 st0.x, va0.xyzz, vc4.xyzz\ndp3 st0.y, va0.xyzz, vc5.xyzz\ndp3 st0.z, va0.xyzz, vc6.xyzz\n"
            "mov vt0.xyz, st0.xyzz\nmov op, vt0.xyzz\n" },
        { "indirect matrix rows advance the offset", V, 1, "m44 op, va0, vc[va1.x+4]", { QelnRewriteExpandMatrices },
            "dp4 st0.x, va0, vc[va1.x+4]\ndp4 st0.y, va0, vc[va1.x+5]\ndp4 st0.z, va0, vc[va1.x+6]\n"
            "dp4 st0.w, va0, vc[va1.x+7]\nmov op, st0\n" },
        { "only partial matrices", V, 1, "m44 vt0.xy, va0, vc0\nm44 op, va0, vc0",
            { QelnRewriteExpandPartialMatrices },
            "dp4 st0.x, va0, vc0\ndp4 st0.y, va0, vc1\ndp4 st0.z, va0, vc2\ndp4 st0.w, va0, vc3\nmov vt0.xy, st0\n"
            "m44 op, va0, vc0\n" },
        { "normalise", F, 1, "nrm ft0.xyz, v0\nmov ft0.w, v0\nmov oc, ft0", { QelnRewriteExpandNormalise },
            "dp3 st0.x, v0.xyzz, v0.xyzz\nrsq st0.x, st0.xxxx\nmul ft0.xyz, st0.xxxx, v0\nmov ft0.w, v0\nmov oc, ft0\n" },
        { "divide", F, 1, "div ft0, v0, v1\nmov oc, ft0", { QelnRewriteExpandDivide },
            "rcp st0, v1\nmul ft0, v0, st0\nmov oc, ft0\n" },
        { "saturate", F, 1, "sat ft0, v0\nmov oc, ft0", { QelnRewriteExpandSaturate },
            "mov st0, lit0.yyyy\nmin st0, v0, st0\nmax ft0, st0, lit0.xxxx\nmov oc, ft0\n" },
        { "square root", F, 1, "sqt ft0.xy, v0\nmov ft0.zw, v0\nmov oc, ft0", { QelnRewriteExpandSquareRoot },
            "rcp st0.xy, v0\nrsq ft0.xy, st0\nmov ft0.zw, v0\nmov oc, ft0\n" },
        { "negate", F, 1, "neg ft0, v0\nmov oc, ft0", { QelnRewriteNegateBySubtraction },
            "sub ft0, lit0.xxxx, v0\nmov oc, ft0\n" },
        { "kill", F, 1, "kil v0.y\nmov oc, v0", { QelnRewriteKillViaScratch },
            "mov st0, v0.yyyy\nkil st0.xxxx\nmov oc, v0\n" },
        { "two varyings", F, 1, "add ft0, v0, v1\nmov oc, ft0", { QelnRewriteOneVaryingSource },
            "mov st0, v0\nadd ft0, st0, v1\nmov oc, ft0\n" },
        { "outputs only by move", F, 1, "add oc, v0, fc0", { QelnRewriteOutputsOnlyByMove },
            "add st0, v0, fc0\nmov oc, st0\n" },
        { "scalarise", F, 1, "rcp ft0.xz, v0.yxwz\nmov ft0.yw, v0\nmov oc, ft0", { QelnRewriteScalarise },
            "rcp ft0.x, v0.yyyy\nrcp ft0.z, v0.wwww\nmov ft0.yw, v0\nmov oc, ft0\n" },
        { "comparisons by minimum", F, 1, "seq ft0, v0, v1\nmov oc, ft0", { QelnRewriteComparisonsByMinMax },
            "sge st0, v0, v1\nsge st1, v1, v0\nmin ft0, st0, st1\nmov oc, ft0\n" },
        { "address register loaded once", V, 1, "mov vt0, vc[va1.z+8]\nadd vt0, vt0, vc[va1.z]\nmov op, vt0",
            { QelnRewriteLoadAddressRegister },
            "mov a0.x, va1.zzzz\nmov vt0, vc[a0.x+8]\nadd vt0, vt0, vc[a0.x]\nmov op, vt0\n" },
        { "native swizzles through scratch", F, 1, "add ft0.xy, v0.yxzw, v1\nmov ft0.zw, v0\nmov oc, ft0",
            { QelnRewriteNativeSwizzles },
            "mov st0.x, v0.yyyy\nmov st0.y, v0.xxxx\nadd ft0.xy, st0, v1\nmov ft0.zw, v0\nmov oc, ft0\n" },
        { "native swizzles restricted", F, 1, "add ft0.x, v0.xzyw, v1\nmov ft0.yzw, v0\nmov oc, ft0",
            { QelnRewriteNativeSwizzles }, "add ft0.x, v0.xxxx, v1.xxxx\nmov ft0.yzw, v0\nmov oc, ft0\n" },
        { "opaque alpha", F, 1, "tex ft0, v0, fs0 <2d,linear,format=1>\nmov oc, ft0", { QelnRewriteOpaqueAlpha },
            "tex st0, v0, fs0 <format=1,special=8>\nmov st0.w, lit0.yyyy\nmov ft0, st0\nmov oc, ft0\n" },
        { "one-channel formats zero green and blue", F, 1, "tex ft0, v0, fs0 <2d,linear,format=4>\nmov oc, ft0",
            { QelnRewriteOneTwoChannelFormats },
            "tex ft0, v0, fs0 <format=4,special=8>\nmov ft0.yz, lit0.xxxx\nmov oc, ft0\n" },
        { "texture coordinates", F, 1, "tex ft0, v0.yxzw, fs0 <2d>\nmov oc, ft0",
            { QelnRewriteTextureCoordinatesViaScratch }, "mov st0, v0.yxzw\ntex ft0, st0, fs0\nmov oc, ft0\n" },
        { "depth from one component", F, 2, "add od.x, v0, v1\nmov oc, v0", { QelnRewriteDepthFromOneComponent },
            "add st0.x, v0, v1\nmov od.x, st0.xxxx\nmov oc, v0\n" },
        { "a second pass with the next scratch", V, 1, "div op, va0, va1",
            { QelnRewriteOutputsOnlyByMove, QelnRewriteExpandDivide },
            "rcp st1, va1\nmul st0, va0, st1\nmov op, st0\n" },
    };
    for (const Case& c : cases) {
        // The table is compared as text, so register numbering and instruction order are part of
        // what is tested.
        Rewritten r = rewrite(QelnAssembler(c.type, c.version).code(c.code).bytes(), c.bits);
        EXPECT_TRUE(r.succeeded) << c.name;
        EXPECT_EQ(r.text, c.expected) << c.name;
    }
}

// The set of bits is 0, yet a move is added: v0 is given zero at the start so that it has a value
// when the conditional is not taken. The summary is updated along with the program, and v0 no
// longer counts as written only conditionally.
TEST(QelnRewriter, VaryingsWrittenOnlyInConditionalsStartAtZero)
{
    std::vector<uint8_t> program = qelnVertex("mov op, va0\nife va0.x, va1.x\nmov v0, va1\neif", 2);
    QelnProgramSummary summary;
    summarizeQelnProgram(program.data(), program.size(), summary);
    std::vector<uint8_t> result;
    ASSERT_TRUE(rewriteQelnProgram(program.data(), program.size(), 0, result, summary));
    EXPECT_EQ(qelnTestDisassemble(result), "mov v0, lit0.xxxx\nmov op, va0\nife va0.xxxx, va1.xxxx\nmov v0, va1\neif\n");
    EXPECT_EQ(summary.conditionalVaryings[0], 0);
}

// The same divide succeeds in the table above, where the last argument is left out. With 26 there,
// the one scratch register it needs cannot be had, and the failure must leave the result empty.
TEST(QelnRewriter, RunsOutOfScratchRegisters)
{
    std::vector<uint8_t> program = qelnFragment("div ft0, v0, v1\nmov oc, ft0");
    QelnProgramSummary summary;
    summarizeQelnProgram(program.data(), program.size(), summary);
    std::vector<uint8_t> result;
    EXPECT_FALSE(rewriteQelnProgram(program.data(), program.size(), qelnRewriteBit(QelnRewriteExpandDivide), result,
        summary, 26));
    EXPECT_TRUE(result.empty());
}

// A swizzle packs two bits per component, x lowest, so 0xE4 is xyzw and 0xE1 is yxzw. Restricting
// looks only at components in the mask and may change the others freely.
TEST(QelnRewriter, NativeSwizzles)
{
    struct Case {
        uint8_t mask;
        uint8_t swizzle;
        uint8_t restricted;
    };
    // 0x78 is xzwy; with only x in the mask it becomes 0x00, xxxx. A single component is
    // replicated even if the input is already native, as 0x1B with mask y shows. If no native
    // swizzle fits, the input comes back unchanged.
    const Case cases[] = {
        { 0x0F, 0xE4, 0xE4 },
        { 0x03, 0xE1, 0xE1 }, // yxzw keeps no native swizzle with y, x first.
        { 0x01, 0x78, 0x00 }, // Only x matters: xxxx.
        { 0x07, 0xC9, 0xC9 },
        { 0x02, 0x1B, 0xAA }, // wzyx reads z at y: zzzz.
    };
    // The casts print numbers; a uint8_t would be streamed as a character.
    for (const Case& c : cases)
        EXPECT_EQ(restrictQelnSwizzle(c.mask, c.swizzle), c.restricted) << int(c.mask) << " " << int(c.swizzle);
    for (uint8_t native : { 0x00, 0x55, 0xAA, 0xFF, 0xE4, 0xC9, 0xD2, 0x1B })
        EXPECT_TRUE(isQelnNativeSwizzle(native));
    // So a restricted swizzle can still be one that is not native, as in the second row above.
    EXPECT_FALSE(isQelnNativeSwizzle(0xE1));
}
