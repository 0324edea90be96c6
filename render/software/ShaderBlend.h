#pragma once

#include "bitmap/ShaderInterpreter.h"
#include "render/software/Blend.h"

#include <memory>
#include <mutex>
#include <vector>

namespace glimt::render {

// The shader blend mode's program: for each pixel it reads what lies below (texture 1) and
// what is drawn over it (texture 2), both premultiplied, at the output pixel, and writes the
// blended pixel (texture 0). Spans run in groups of four pixels, then the 1 to 3 left over;
// each span takes an idle interpreter of its own, so band rasters blend at once.
class ShaderBlend final : public BlendShader {
public:
    explicit ShaderBlend(std::shared_ptr<const bitmap::ShaderProgram> program);
    ~ShaderBlend() override;

    SpanPixel blend(SpanPixel source, SpanPixel destination) override;
    void blendSpan(const SpanPixel* source, SpanPixel* destination, int n, bool singleColour) override;

private:
    std::shared_ptr<const bitmap::ShaderProgram> m_program;
    std::mutex m_idleLock;
    std::vector<std::unique_ptr<bitmap::ShaderInterpreter>> m_idle;
};

} // namespace glimt::render
