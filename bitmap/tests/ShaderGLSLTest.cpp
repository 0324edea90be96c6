/*
 * Checks which shader programs can be turned into GL shading code and which are refused, without
 * needing a GL context. A table pairs hand-assembled programs with the expected refusal text or
 * the texture slots they sample. One loop then loads each program, asks it for its translation and
 * compares the outcome.
 */
#include "bitmap/ShaderGLSL.h"
#include "bitmap/tests/ShaderAssembler.h"

#include <gtest/gtest.h>

#include <string>

namespace glimt::bitmap {
namespace {

using testing::ShaderAssembler;

// What the translation decides for each program, without GL: the programs whose pixels depend
// on nothing but their own coordinates and inputs are translated (with the slots they sample);
// the others stay with the interpreter, saying why.
TEST(ShaderGLSL, TranslatesWhatRunsPixelByPixelAndRefusesTheRest)
{
    // Gives every case a fresh 16-register program whose registers 0 and 1 already hold the output
    // pixel's x and y. Other registers start unwritten, which the "is read before" cases depend
    // on.
    auto body = [] {
        ShaderAssembler p(16);
        p.coordinate(ShaderOp::CoordinateX, 0, 0).coordinate(ShaderOp::CoordinateY, 1, 0);
        return p;
    };
    struct Case {
        const char* name;
        ShaderAssembler program;
        const char* refusal; // empty: translated
        // Bit n stands for texture slot n, so 1 << 2 means slot 2 alone. It is compared only for
        // translated programs; the 0 in refused rows is a filler.
        uint16_t sampledSlots;
    };
    // Several rows work as pairs. Constant register 5 is accepted while the body only reads it,
    // but refused once Move writes it after Add has read it. In the nested branches both the if
    // and the else side write register 3, so the sample after them has a value on either path. A
    // sample with component mask 0 fetches nothing, yet its slot 3 is still reported.
    const Case cases[] = {
        { "shading", testing::shadingProgram(), "", 1 << 1 },
        { "a constant register the body never writes", body().constant(5, 0.25f).op(ShaderOp::Add, 2, 5, 0).output(0).nextGroup(),
            "", 0 },
        { "branches written both ways, nested", body()
                                                    .op(ShaderOp::FloatLess, 2, 0, 1)
                                                    .branch(2, 2)
                                                    .op(ShaderOp::Move, 3, 0)
                                                    .branch(2, 2)
                                                    .op(ShaderOp::Add, 3, 3, 1)
                                                    .endBranch()
                                                    .otherwise()
                                                    .op(ShaderOp::Move, 3, 1)
                                                    .endBranch()
                                                    .sample(4, 3, 3, 2, true)
                                                    .output(4)
                                                    .nextGroup(),
            "", 1 << 2 },
        { "a sample with no components reads nothing", body().sample(4, 0, 1, 3, false, 0).output(0).nextGroup(), "",
            1 << 3 },
        { "the arc tangent", body().op(ShaderOp::ArcTangent2, 2, 0, 1).output(0).nextGroup(), "has no exact GL form", 0 },
        { "the exponential", body().op(ShaderOp::Exponential, 2, 0).output(0).nextGroup(), "has no exact GL form", 0 },
        { "a constant the body overwrites after reading it",
            body().constant(5, 1.0f).op(ShaderOp::Add, 2, 5, 0).op(ShaderOp::Move, 5, 2).output(0).nextGroup(),
            "register 5 is read before", 0 },
        { "clear if false keeps an unwritten target", body().op(ShaderOp::ClearIfFalse, 6, 0).output(4).nextGroup(),
            "register 6 is read before", 0 },
        { "a branch with two elses",
            body().op(ShaderOp::FloatLess, 2, 0, 1).branch(2).otherwise().otherwise().endBranch().output(0).nextGroup(),
            "two elses", 0 },
        { "an end if without an if", body().endBranch().output(0).nextGroup(), "has no if", 0 },
        { "a branch never closed", body().op(ShaderOp::FloatLess, 2, 0, 1).branch(2).output(0).nextGroup(),
            "inside a branch", 0 },
        { "the next group inside a branch",
            body().op(ShaderOp::FloatLess, 2, 0, 1).branch(2).nextGroup().endBranch().output(0).nextGroup(),
            "next group is reached inside a branch", 0 },
        { "no output", body().nextGroup(), "exactly one output", 0 },
        { "a sample of the output", body().sample(4, 0, 1, 0, false).output(4).nextGroup(), "texture slot 0", 0 },
        { "a second next group", body().output(0).nextGroup().nextGroup(), "follows the advance", 0 },
    };
    for (const Case& c : cases) {
        auto program = c.program.program();
        // Refused programs must load too: being untranslatable is no loading fault, since the
        // interpreter can still run them.
        ASSERT_TRUE(program) << c.name;
        const ShaderGLSL& glsl = program->glsl();
        // Comparing addresses shows that the second call returns the stored translation instead of
        // building another.
        EXPECT_EQ(&glsl, &program->glsl()) << c.name << ": translated once";
        if (*c.refusal) {
            EXPECT_FALSE(glsl.translated()) << c.name;
            // Looks for a fragment, so the full message may name more, and prints the actual
            // reason when the fragment is absent.
            EXPECT_NE(glsl.refusal.find(c.refusal), std::string::npos) << c.name << ": " << glsl.refusal;
            // The slots and function text below are expected only from a successful translation.
            continue;
        }
        EXPECT_TRUE(glsl.translated()) << c.name << ": " << glsl.refusal;
        EXPECT_EQ(glsl.sampledSlots, c.sampledSlots) << c.name;
        EXPECT_NE(glsl.function.find("uint shadeProgram()"), std::string::npos) << c.name;
    }
}

} // namespace
} // namespace glimt::bitmap
