/*
 * Supplies shader fills with known programs for raster tests. ProgramShader hands a program and an
 * optional picture to the fill, and the two functions below assemble programs whose output changes
 * with the pixel's coordinates, so a pixel computed for the wrong place shows up.
 */
#pragma once

#include "bitmap/tests/ShaderAssembler.h"
#include "render/commands/GraphicsCommandList.h"
#include "render/software/ShaderFill.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace glimt::render::testing {

// A counted shader with a program for shader fill records, and an optional input picture in
// slot 1.
class ProgramShader final : public glimt::render::CountedShader, public glimt::render::ShaderFillSource {
public:
    // A non-empty input needs a non-zero inputWidth, since the picture's height is found by
    // dividing by it.
    ProgramShader(std::shared_ptr<const glimt::bitmap::ShaderProgram> program, std::vector<uint32_t> input = {},
        int16_t inputWidth = 0)
        : m_program(std::move(program))
        , m_input(std::make_shared<std::vector<uint32_t>>(std::move(input)))
        , m_inputWidth(inputWidth)
    {
    }
    // The count only records calls: reaching zero deletes nothing, so whoever created the shader
    // still owns it.
    void retain() override { ++references; }
    void release() override { --references; }
    glimt::render::ShaderFillInputs shaderFillInputs() const override
    {
        glimt::render::ShaderFillInputs inputs;
        inputs.program = m_program;
        if (!m_input->empty()) {
            // Twelve pixels at width 4 give a height of 3 and rows of 16 bytes.
            inputs.textures[1] = { m_inputWidth, int16_t(m_input->size() / size_t(m_inputWidth)),
                glimt::bitmap::ShaderTexture::formatWord(
                    glimt::bitmap::ShaderPixelKind::Bytes, 4, uint32_t(m_inputWidth) * 4),
                reinterpret_cast<uint8_t*>(m_input->data()) };
            // The texture holds a bare pointer into the vector, so the vector travels with it and
            // the pixels outlast this shader.
            inputs.keepAlive.push_back(m_input);
        }
        return inputs;
    }
    int references { 0 };

private:
    std::shared_ptr<const glimt::bitmap::ShaderProgram> m_program;
    std::shared_ptr<std::vector<uint32_t>> m_input;
    int16_t m_inputWidth;
};

// The input (slot 1) one pixel to the right and rowStep rows down of each pixel, red and blue
// swapped: every pixel depends on its coordinates.
inline std::shared_ptr<const glimt::bitmap::ShaderProgram> swappedNeighbour(float rowStep)
{
    using glimt::bitmap::ShaderOp;
    // Register 8 holds red while blue moves from 6 to 4; without it the first move would overwrite
    // a channel.
    glimt::bitmap::testing::ShaderAssembler program(12);
    program.coordinate(ShaderOp::CoordinateX, 0, 0)
        .coordinate(ShaderOp::CoordinateY, 1, 0)
        .constant(2, 1)
        .constant(3, rowStep)
        .op(ShaderOp::Add, 0, 2, 0)
        .op(ShaderOp::Add, 1, 3, 1)
        .sample(4, 0, 1, 1, false)
        .op(ShaderOp::Move, 8, 4)
        .op(ShaderOp::Move, 4, 6)
        .op(ShaderOp::Move, 6, 8);
    return program.output(4).nextGroup().program();
}

// Red from x / 16, green from y / 16, blue 0.5, opaque.
inline std::shared_ptr<const glimt::bitmap::ShaderProgram> coordinateColours()
{
    using glimt::bitmap::ShaderOp;
    // Registers 0 to 3 form the output colour, so the factor 1/16 waits in register 4.
    glimt::bitmap::testing::ShaderAssembler program(8);
    program.coordinate(ShaderOp::CoordinateX, 0, 0)
        .coordinate(ShaderOp::CoordinateY, 1, 0)
        .constant(4, 1.0f / 16)
        .constant(2, 0.5f)
        .constant(3, 1.0f)
        .op(ShaderOp::Multiply, 0, 0, 4)
        .op(ShaderOp::Multiply, 1, 1, 4);
    return program.output(0).nextGroup().program();
}

} // namespace glimt::render::testing
