#pragma once

// Compiled display shader programs: a flat list of 20-byte instruction records that the CPU
// interpreter (ShaderInterpreter.h) runs over pixels. A program is checked once when it is made
// from its records, so the interpreter never reads a register, slot or record it does not have.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace glimt::bitmap {

struct ShaderGLSL;

enum class ShaderOp : uint8_t {
#define GLIMT_SHADER_OP(code, name, kind) name = code,
#include "bitmap/ShaderOps.def"
#undef GLIMT_SHADER_OP
};

// Which fields of a record name registers (see ShaderOps.def).
enum class ShaderOperands : uint8_t { None, Unary, Binary, Select, Constant, Sample, Coord, Output, If };

// The operands of an op code; codes without an operation have none.
ShaderOperands shaderOperandsOf(uint8_t op);

// One instruction as it is stored: little-endian, 20 bytes.
struct ShaderRecord {
    uint8_t op;
    uint8_t b1;
    uint8_t b2;
    uint8_t b3;
    uint32_t target;
    uint32_t source;
    uint32_t operand;
    uint32_t extra;
};
static_assert(sizeof(ShaderRecord) == 20);

constexpr size_t kShaderRecordBytes = 20;
constexpr uint32_t kShaderMaxRecords = 214748364;
constexpr int kShaderTextureSlots = 16;
// Deeper nesting than this is refused: the condition stack is allocated at the first if with
// the capacity the program names.
constexpr uint32_t kShaderMaxConditionDepth = 4096;
// The register file is allocated per interpreter instance (17 for a banded fill); a larger
// file is refused rather than attempted.
constexpr uint32_t kShaderMaxRegisters = 1u << 20;

// Why a record array was refused as a program.
enum class ShaderProgramFault {
    None,
    Truncated, // the header counts more records than the array holds
    TooManyRecords, // above kShaderMaxRecords
    TooManyRegisters, // above kShaderMaxRegisters
    RegisterOutOfRange, // a record names a register at or above the header's count
    SlotOutOfRange, // a coordinate record names a texture slot of 16 or more
    ConditionTooDeep, // an if asks for a condition stack above kShaderMaxConditionDepth
    NoNextGroup, // the body never advances to the next group of pixels, so a row never ends
};

class ShaderProgram {
public:
    // Reads a record array. A first record that is not a header gives an empty program, which
    // runs nothing. Answers null, with the reason in `fault` when given, for an array the
    // interpreter cannot run safely. `outputChannels` (1 to 4) is the number of channels the
    // program writes, which byte array and vector targets of shader jobs are sized by.
    static std::shared_ptr<const ShaderProgram> fromBytes(const uint8_t* bytes, size_t length, int outputChannels,
        ShaderProgramFault* fault = nullptr);

    bool isEmpty() const { return m_records.empty(); }
    const std::vector<ShaderRecord>& records() const { return m_records; }
    uint32_t registerCount() const { return m_registerCount; }
    uint8_t flag() const { return m_flag; }
    int outputChannels() const { return m_outputChannels; }
    // The program as GLSL text for renderers that run it in GL, or why it stays with the
    // interpreter (ShaderGLSL.h); translated on the first call, from any thread.
    const ShaderGLSL& glsl() const;

private:
    std::vector<ShaderRecord> m_records;
    uint32_t m_registerCount { 0 };
    uint8_t m_flag { 0 };
    int m_outputChannels { 4 };
    mutable std::once_flag m_glslOnce;
    mutable std::shared_ptr<const ShaderGLSL> m_glsl;
};

// Turning a shader's bytecode into a program. The player has no compiler for shader bytecode, so
// this answers none unless a compiler was installed; tests install one that reads the bytes as
// hand-assembled records. `mode` is 1 for jobs and the shader filter, 0 for blend shaders;
// `precision` 0 full, 1 fast.
using ShaderCompiler = std::shared_ptr<const ShaderProgram> (*)(const uint8_t* byteCode, size_t length, int mode,
    int precision);
// Installs `compiler` (null for none) and answers the one it replaces.
ShaderCompiler installShaderCompiler(ShaderCompiler compiler);
std::shared_ptr<const ShaderProgram> compileShaderProgram(const uint8_t* byteCode, size_t length, int mode, int precision);

} // namespace glimt::bitmap
