// Runs arbitrary bytes through the shader pipeline at every level: a program must end refused
// or validated, and a validated one must summarise, rewrite, be accounted natively and translate
// without reading or writing outside its bytes.
#include "gpu3d/qeln/NativeShaderEmitter.h"
#include "gpu3d/qeln/QelnGlslTranslator.h"
#include "gpu3d/qeln/QelnProgramSummary.h"
#include "gpu3d/qeln/QelnRewriter.h"
#include "gpu3d/qeln/QelnValidator.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

class SilentThrower : public glimt::gpu3d::QelnErrorThrower {
public:
    void throwQelnError(int32_t, const std::string&) override { }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace glimt::gpu3d;
    SilentThrower thrower;
    for (int level = 0; level <= kQelnHighestLevel; ++level) {
        QelnValidationContext context(&thrower, "fragment");
        context.setDeferred(true);
        if (!validateQelnProgram(data, size, level == 5 && size % 2, level, context)) {
            (void)context.message();
            continue;
        }
        QelnProgramSummary summary;
        summarizeQelnProgram(data, size, summary);
        // Every rewrite at once, as no caller asks, reaches the most combinations.
        std::vector<uint8_t> rewritten;
        QelnProgramSummary rewriteSummary = summary;
        (void)rewriteQelnProgram(data, size, ~uint64_t(0), rewritten, rewriteSummary);
        GlslStage stage = size > 6 && data[6] == 1 ? GlslStage::Fragment : GlslStage::Vertex;
        QelnProgramSummary accounted = summary;
        NativeShaderEmitter emitter(level == 0);
        if (emitter.emitProgram(QelnProgramType(stage), data, size, accounted))
            (void)checkNativeShaderLimits(emitter.counts(), emitter.limits(), context, stage == GlslStage::Vertex);
        QelnGlslOptions options;
        options.glslVersion = 2 + level % 2;
        options.separateAlpha = level & 2;
        QelnGlslProgramText text;
        (void)translateQelnToGlsl(text, stage, data, size, summary, options);
    }
    return 0;
}
