/*
 * Checks how native slots are counted and how the counts are held against the limits of a profile.
 * Programs are written as text, assembled, validated, summarised and then accounted, in that
 * order, since accounting relies on a program having passed validation. The limit tests go through
 * accountPair, which takes a vertex and a fragment program together and returns the recorded
 * error, while SlotCosts drives the emitter directly to read its counts.
 */
#include "gpu3d/qeln/NativeShaderEmitter.h"
#include "gpu3d/qeln/tests/QelnTestSupport.h"

#include <gtest/gtest.h>

using namespace glimt::gpu3d;
using namespace glimt::gpu3d::testing;

namespace {

QelnCheck accountPair(bool constrained, const std::string& vertexCode, const std::string& fragmentCode,
    uint32_t version = 1)
{
    std::vector<uint8_t> vertex = qelnVertex(vertexCode, version);
    std::vector<uint8_t> fragment = qelnFragment(fragmentCode, version);
    // The level must admit the version and match the profile: version 4 goes to level 5, and
    // otherwise the constrained profile is level 0 and the baseline level 1.
    int level = version == 4 ? 5 : constrained ? 0 : 1;
    EXPECT_TRUE(validateForTest(vertex, level).passed) << validateForTest(vertex, level).message;
    EXPECT_TRUE(validateForTest(fragment, level).passed) << validateForTest(fragment, level).message;
    QelnProgramSummary vertexSummary;
    QelnProgramSummary fragmentSummary;
    summarizeQelnProgram(vertex.data(), vertex.size(), vertexSummary);
    summarizeQelnProgram(fragment.data(), fragment.size(), fragmentSummary);
    RecordingThrower thrower;
    QelnValidationContext context(&thrower, "vertex");
    // Deferring keeps a failed limit recorded in the context, so its id and message can still be
    // read after the check; without a failure the id stays 0.
    context.setDeferred(true);
    bool passed = checkNativeProgramPair(constrained, vertex.data(), vertex.size(), vertexSummary, fragment.data(),
        fragment.size(), fragmentSummary, context);
    return { passed, context.error().id, context.message() };
}

// The line has to bring its own newline, because the copies are joined as they are and callers
// append the last instruction straight after them.
std::string repeated(const std::string& line, int count)
{
    std::string code;
    for (int i = 0; i < count; ++i)
        code += line;
    return code;
}

} // namespace

TEST(NativeShaderEmitter, LimitsOfTheBaselineProfiles)
{
    struct Case {
        const char* name;
        bool constrained;
        std::string fragment;
        int32_t id;
        const char* message;
    };
    // The first read takes its coordinates from a varying and the four in the loop take theirs
    // from the previous result, so five reads hold four dependent ones.
    std::string dependent = "tex ft0, v0, fs0 <2d,linear>\n";
    for (int i = 1; i <= 4; ++i)
        dependent += "tex ft" + std::to_string(i) + ", ft" + std::to_string(i - 1) + ", fs0 <2d,linear>\n";
    // One link shorter: four reads, three of them dependent, which is exactly the supported count.
    std::string threeDependent = "tex ft0, v0, fs0 <2d,linear>\n";
    for (int i = 1; i <= 3; ++i)
        threeDependent += "tex ft" + std::to_string(i) + ", ft" + std::to_string(i - 1) + ", fs0 <2d,linear>\n";
    // The 96 moves and the move to oc make 97, one over the constrained limit, and the same text
    // passes for the baseline. A null message leaves the wording unchecked, so the case with 33
    // reads compares just the id and the result.
    const Case cases[] = {
        { "97 instructions, constrained", true, repeated("mov ft0, v0\n", 96) + "mov oc, ft0", 3715,
            "Too many instructions used in native shader. Detected 97 but can only support 96 for fragment program." },
        { "97 instructions, baseline", false, repeated("mov ft0, v0\n", 96) + "mov oc, ft0", 0, nullptr },
        { "four dependent reads", true, dependent + "mov oc, ft4", 3721,
            "Too many indirect texture reads in native shader. Detected 4 but can only support 3 for fragment "
            "program." },
        { "three dependent reads", true, threeDependent + "mov oc, ft3", 0, nullptr },
        { "texture slots", true, repeated("tex ft0, v0, fs0 <2d,linear>\n", 33) + "mov oc, ft0", 3717, nullptr },
    };
    for (const Case& c : cases) {
        QelnCheck check = accountPair(c.constrained, "mov op, va0\nmov v0, va0", c.fragment);
        EXPECT_EQ(check.id, c.id) << c.name << ": " << check.message;
        EXPECT_EQ(check.passed, c.id == 0) << c.name;
        if (c.message) {
            EXPECT_EQ(check.message, c.message) << c.name;
        }
    }
}

TEST(NativeShaderEmitter, SlotCosts)
{
    struct Case {
        const char* code;
        uint32_t arithmetic;
        uint32_t texture;
    };
    // Costs depend on the components written: narrowing sin to x keeps the fixed 4 but pays the 9
    // once, so with two moves it takes 15 slots instead of 41.
    const Case cases[] = {
        { "sin ft0, v0\nmov oc, ft0", 41, 0 }, // 4 + 4 x (sincos 8 + mov 1), then the move out.
        { "sin ft0.x, v0\nmov ft0.yzw, v0\nmov oc, ft0", 4 + 9 + 2, 0 },
        { "tex ft0, v0, fs0 <2d,linear>\nmov oc, ft0", 1, 1 },
        { "kil v0.x\nmov oc, v0", 2, 2 }, // The kill moves its operand to scratch first.
        { "mov ft1, v0\npow ft0, ft1.x, fc0.y\nmov oc, ft0", 1 + 3 + 1, 0 },
        { "pow ft0, v0.x, v1.x\nmov oc, ft0", 1 + 4 * 3 + 1, 0 }, // Two varyings: moved, then one pow a component.
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> program = qelnFragment(c.code);
        // Fatal on purpose: the summary and the emitter read the program without checks of their
        // own.
        ASSERT_TRUE(validateForTest(program, 1).passed) << c.code;
        QelnProgramSummary summary;
        summarizeQelnProgram(program.data(), program.size(), summary);
        NativeShaderEmitter emitter(false);
        ASSERT_TRUE(emitter.emitProgram(QelnProgramType::Fragment, program.data(), program.size(), summary)) << c.code;
        EXPECT_EQ(emitter.counts().arithmeticSlots, c.arithmetic) << c.code;
        EXPECT_EQ(emitter.counts().textureSlots, c.texture) << c.code;
    }
}

TEST(NativeShaderEmitter, ProgramsWithoutANativeFormAreNotAccounted)
{
    // The fragment program has 121 instructions, which VertexLimitsComeFirst shows being refused,
    // so a pass here means the tld in the vertex program kept the pair out of the accounting.
    QelnCheck check = accountPair(true, "tld vt0, va0, vs0 <2d,linear,special=4>\nmov op, vt0\nmov v0, va0",
        repeated("mov ft0, v0\n", 120) + "mov oc, ft0", 4);
    EXPECT_TRUE(check.passed) << check.message;
}

TEST(NativeShaderEmitter, VertexLimitsComeFirst)
{
    // Both programs exceed their limits, 263 against 256 and 121 against 96, and the vertex error
    // is the one reported.
    std::string vertex = repeated("m44 vt0, va0, vc0\n", 65) + "mov op, vt0\nmov v0, va0";
    QelnCheck check = accountPair(true, vertex, repeated("mov ft0, v0\n", 120) + "mov oc, ft0");
    EXPECT_EQ(check.id, 3715);
    EXPECT_EQ(check.message,
        "Too many instructions used in native shader. Detected 263 but can only support 256 for vertex program.");
    // With five m44 fewer the vertex program fits, so the unchanged fragment program is now
    // refused.
    check = accountPair(true, repeated("m44 vt0, va0, vc0\n", 60) + "mov op, vt0\nmov v0, va0",
        repeated("mov ft0, v0\n", 120) + "mov oc, ft0");
    EXPECT_EQ(check.message,
        "Too many instructions used in native shader. Detected 121 but can only support 96 for fragment program.");
}
