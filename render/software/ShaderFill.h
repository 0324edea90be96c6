#pragma once

#include "bitmap/ShaderInterpreter.h"

#include <memory>
#include <vector>

namespace glimt::render {

// What a shader fill runs: the program, its input textures in slots 1 and up (slot 0 is the
// fill's own output, written span by span), and whatever keeps those textures' pixels alive
// while the fill is drawn.
struct ShaderFillInputs {
    std::shared_ptr<const bitmap::ShaderProgram> program;
    bitmap::ShaderTextureTable textures {};
    std::vector<std::shared_ptr<const void>> keepAlive;
};

// Implemented by the counted shaders of shader fill records beside CountedShader: a shader
// without a program draws its fill as nothing.
class ShaderFillSource {
public:
    virtual ShaderFillInputs shaderFillInputs() const = 0;

protected:
    ~ShaderFillSource() = default;
};

} // namespace glimt::render
