#pragma once

// Display shader programs as GLSL ES 3.20 text, for renderers that run them in GL with the CPU
// interpreter's results. The interpreter runs a program's body once per group of up to four
// pixels, lane by lane; a program whose every pixel depends on nothing but its own coordinates
// and inputs is the same computation done once per fragment. The text keeps the interpreter's
// arithmetic bit for bit: registers are 32-bit words, floats are computed with the operations
// IEEE single precision gives (zeros keep their sign, division by zero gives infinities, no
// multiply and add fused), and sampling uses the interpreter's 8.8 fixed-point positions,
// edges and channel pairs. GL flushes subnormal floats to zero; that is the one way the words
// can differ.
//
// What the text cannot do exactly stays with the interpreter: the transcendental operations
// (GL computes them to its own precision), programs whose pixels share state (a register read
// before the body writes it, writes in a branch that run once per lane, a second output or next
// group), and programs the interpreter would abandon rows of.

#include "bitmap/ShaderProgram.h"

#include <cstdint>
#include <string>

namespace glimt::bitmap {

struct ShaderGLSL {
    // The function `uint shadeProgram()`, which answers the output pixel as a word 0xAARRGGBB
    // (the byte output of the interpreter), empty when the program stays with the interpreter.
    std::string function;
    // Why the program stays with the interpreter.
    std::string refusal;
    // Bit i set: the program samples texture slot i (always 1 to 15), as a byte image.
    uint16_t sampledSlots { 0 };

    bool translated() const { return !function.empty(); }
};

// Translates a checked program; decided once per program (ShaderProgram::glsl caches it).
ShaderGLSL translateShaderToGLSL(const ShaderProgram& program);

// What the generated function calls, after the caller's precision statements: the exact
// arithmetic, sampling and output. The caller defines, for the slots it provides as byte images
// and for the output's coordinates:
//   uint shaderSlotWord(int slot, int x, int y)   the pixel 0xAARRGGBB at (x, y), within the size
//   ivec2 shaderSlotSize(int slot)                 the image's width and height (both above 0)
//   vec2 shaderSlotOffset(int slot)                the slot's sample offset
//   uint shaderCoordinate(int slot, int axis)      the float bits of the slot's x (axis 0) or y
extern const char* const kShaderGLSLFunctions;

} // namespace glimt::bitmap
