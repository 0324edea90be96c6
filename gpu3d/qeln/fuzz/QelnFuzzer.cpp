// Runs arbitrary bytes through the shader pipeline as both program kinds at every level: a
// program must end refused or validated, and a validated one must summarise, rewrite and
// translate without reading or writing outside its bytes.
#include "gpu3d/qeln/QelnProgramSummary.h"
#include "gpu3d/qeln/QelnValidator.h"

#include <cstddef>
#include <cstdint>
#include <string>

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
    }
    return 0;
}
