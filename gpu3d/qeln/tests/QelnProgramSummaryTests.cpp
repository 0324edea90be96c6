/*
 * Checks what is recorded about a program's use of registers, samplers and features, and the rules
 * for joining a vertex program to a fragment program. summaryOf() validates bytes and reduces them
 * to a summary, and link() feeds two such summaries to the linkage check and returns its verdict,
 * error id and message. Register use is held as component masks with x in bit 0, so 0x03 means x
 * and y and 0x0F means all four.
 */
#include "gpu3d/qeln/QelnProgramSummary.h"
#include "gpu3d/qeln/tests/QelnTestSupport.h"

#include <gtest/gtest.h>

using namespace glimt::gpu3d;
using namespace glimt::gpu3d::testing;

namespace {

// The streamed message is evaluated only when the expectation fails, so the second validation does
// not run for a valid program.
QelnProgramSummary summaryOf(const std::vector<uint8_t>& program)
{
    EXPECT_TRUE(validateForTest(program).passed) << validateForTest(program).message;
    QelnProgramSummary summary;
    summarizeQelnProgram(program.data(), program.size(), summary);
    return summary;
}

// The linkage check takes the fragment summary first, the reverse of this function's own
// parameters. The context is set to deferred before the check, and the error is read back from it
// afterwards.
QelnCheck link(const std::vector<uint8_t>& vertex, const std::vector<uint8_t>& fragment)
{
    QelnProgramSummary v = summaryOf(vertex);
    QelnProgramSummary f = summaryOf(fragment);
    RecordingThrower thrower;
    QelnValidationContext context(&thrower, "vertex");
    context.setDeferred(true);
    bool passed = checkQelnLinkage(f, v, context);
    return { passed, context.error().id, context.message() };
}

} // namespace

// The mask of a read depends on the components written: mul writes only xy, so va2.xyyy counts as
// x and y, 0x03. An indirect read could reach any constant, so all are marked as fully used and
// form one range of 250 from 0.
TEST(QelnProgramSummary, RecordsRegistersReadAndWritten)
{
    QelnProgramSummary s = summaryOf(qelnVertex("m44 op, va0, vc4\n"
                                                "mul vt1.xy, va2.xyyy, vc[va1.z+8].x\n"
                                                "mov v0, va1\n"
                                                "mov v1, vt1.xyxy",
        1));
    EXPECT_EQ(s.programType, 0);
    EXPECT_EQ(s.version, 1u);
    EXPECT_EQ(s.tokenCount, 4u);
    EXPECT_EQ(s.attributes[0], 0x0F);
    EXPECT_EQ(s.attributes[1], 0x0F) << "the index component joins the attribute's full read";
    EXPECT_EQ(s.attributes[2], 0x03);
    EXPECT_EQ(s.temporaries[1], 0x03);
    EXPECT_EQ(s.outputs[0], 0x0F);
    EXPECT_EQ(s.varyings[0], 0x0F);
    EXPECT_EQ(s.varyingCount, 2u);
    EXPECT_TRUE(s.indirect);
    // ASSERT stops at the first wrong constant instead of reporting every one.
    for (unsigned c = 0; c < kQelnMaxConstants; ++c)
        ASSERT_EQ(s.constants[c], 0x0F) << c;
    ASSERT_EQ(s.constantRangeCount, 1u);
    EXPECT_EQ(s.constantRanges[0].first, 0);
    EXPECT_EQ(s.constantRanges[0].count, 250);
}

// Each instruction is there for a field: sin for sineCosine, ddx for derivative, sge and kil for
// killOrCompare. Sampler slots go by register number, so fs3 fills slot 3 and leaves slot 0
// unused.
TEST(QelnProgramSummary, FlagsSamplersAndCounts)
{
    QelnProgramSummary s = summaryOf(qelnFragment("tex ft0, v0, fs3 <2d,linear,repeat>\n"
                                                  "sin ft1, ft0\n"
                                                  "ddx ft2, v0\n"
                                                  "sge ft3, ft1, ft2\n"
                                                  "kil ft3.x\n"
                                                  "add oc, ft3, fc1",
        2));
    EXPECT_EQ(s.textureCount, 1u);
    EXPECT_EQ(s.killCount, 1u);
    EXPECT_TRUE(s.sineCosine);
    EXPECT_TRUE(s.derivative);
    EXPECT_TRUE(s.killOrCompare);
    EXPECT_TRUE(s.samplerInUse(s.fragmentSamplers[3]));
    EXPECT_FALSE(s.samplerInUse(s.fragmentSamplers[0]));
    EXPECT_EQ(QelnSamplerField::decode(s.fragmentSamplers[3]).wrap, 1);
    EXPECT_EQ(s.varyings[0], 0x0F);
    EXPECT_EQ(s.constants[1], 0x0F);
    ASSERT_EQ(s.constantRangeCount, 1u);
    EXPECT_EQ(s.constantRanges[0].first, 1);
    EXPECT_EQ(s.constantRanges[0].count, 1);
}

// Nine single constants, 0, 3, 6 and so on up to 24, are two registers apart and cannot merge, yet
// the summary holds eight ranges.
TEST(QelnProgramSummary, NinthConstantRunWidensTheLast)
{
    std::string code;
    for (int run = 0; run < 9; ++run)
        code += "add vt0, va0, vc" + std::to_string(run * 3) + "\n";
    code += "mov op, vt0";
    QelnProgramSummary s = summaryOf(qelnVertex(code));
    ASSERT_EQ(s.constantRangeCount, 8u);
    for (unsigned i = 0; i < 7; ++i) {
        EXPECT_EQ(s.constantRanges[i].first, i * 3);
        EXPECT_EQ(s.constantRanges[i].count, 1);
    }
    // The last range starts at 21 and is stretched to reach 24, so it also covers 22 and 23, which
    // the program never reads.
    EXPECT_EQ(s.constantRanges[7].first, 21);
    EXPECT_EQ(s.constantRanges[7].count, 4) << "runs 8 and 9 and the gap between them";
}

// A component counts as conditional only if no write outside a conditional covers it. For v0, xy
// is written outside and zw inside, which leaves 0x0C.
TEST(QelnProgramSummary, VaryingsWrittenInConditionals)
{
    QelnProgramSummary s = summaryOf(qelnVertex("mov op, va0\n"
                                                "mov v0.xy, va0\n"
                                                "ife va0.x, va1.x\n"
                                                "mov v0.zw, va0\n"
                                                "mov v1, va0\n"
                                                "eif\n"
                                                "mov v2, va0\n"
                                                "ife va0.x, va1.x\n"
                                                "mov v2.x, va1\n"
                                                "eif",
        2));
    EXPECT_EQ(s.varyings[0], 0x0F);
    EXPECT_EQ(s.conditionalVaryings[0], 0x0C) << "z and w come only through the conditional";
    EXPECT_EQ(s.varyings[1], 0x0F);
    EXPECT_EQ(s.conditionalVaryings[1], 0x0F);
    EXPECT_EQ(s.varyings[2], 0x0F);
    EXPECT_EQ(s.conditionalVaryings[2], 0) << "every component is also written outside";
}

TEST(QelnProgramSummary, LinkageRules)
{
    struct Case {
        const char* name;
        const char* vertex;
        const char* fragment;
        uint32_t fragmentVersion;
        // 0 marks a pair that must link; any other value is the expected error id.
        int32_t id;
        // Null leaves the message uncompared, so only the id is checked.
        const char* message;
    };
    // A varying must be written in full even when the fragment program ignores it, as v1.xyz
    // shows. Writes inside a conditional count towards the four components. The consecutive
    // outputs row has mismatched versions on purpose: getting 3757 and not 3775 shows that its
    // outputs raised no gap error.
    const Case cases[] = {
        { "a matching pair", "m44 op, va0, vc0\nmov v0, va1", "mov oc, v0", 1, 0, "" },
        { "varying read but not written", "mov op, va0", "mov oc, v3", 1, 3632,
            "QELN linkage: Varying 3 is read in the fragment shader but not written to by the vertex shader." },
        { "varying partly written", "mov op, va0\nmov v1.xyz, va0", "mov oc, fc0", 1, 3633,
            "QELN linkage: Varying 1 is only partially written to. Must write all four components." },
        { "varying completed in a conditional",
            "mov op, va0\nmov v0.xy, va0\nife va0.x, va1.x\nmov v0.zw, va1\neif", "mov oc, v0", 2, 0, "" },
        { "vertex output partly written", "mov op.xyz, va0", "mov oc, fc0", 1, 3635,
            "QELN linkage: Vertex output needs to write to all components." },
        { "outputs with a gap", "mov op, va0", "mov oc, fc0\nmov oc2, fc1", 2, 3775, nullptr },
        { "consecutive outputs", "mov op, va0", "mov oc, fc0\nmov oc1, fc1", 2, 3757, nullptr },
        { "versions differ", "mov op, va0", "mov oc, fc0", 2, 3757,
            "QELN validation failed: Vertex and fragment program need to have the same version." },
    };
    for (const Case& c : cases) {
        // The vertex program follows the fragment program's version, except in rows expecting
        // 3757, where it stays at 1 to create the mismatch.
        uint32_t vertexVersion = c.fragmentVersion == 2 && c.id != 3757 ? 2 : 1;
        QelnCheck check = link(qelnVertex(c.vertex, vertexVersion), qelnFragment(c.fragment, c.fragmentVersion));
        EXPECT_EQ(check.passed, c.id == 0) << c.name;
        EXPECT_EQ(check.id, c.id) << c.name << ": " << check.message;
        if (c.message) {
            EXPECT_EQ(check.message, c.message) << c.name;
        }
    }
    QelnProgramSummary vertex = summaryOf(qelnVertex("mov op, va0"));
    // A vertex summary is passed in the fragment's place, which must be refused with its own id.
    QelnCheck swapped = [&] {
        RecordingThrower thrower;
        QelnValidationContext context(&thrower, "vertex");
        context.setDeferred(true);
        bool passed = checkQelnLinkage(vertex, vertex, context);
        return QelnCheck { passed, context.error().id, context.message() };
    }();
    EXPECT_EQ(swapped.id, 3630);
}
