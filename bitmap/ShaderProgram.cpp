/*
 * Turns stored instruction records into checked programs and holds the process-wide hook through
 * which bytecode gets compiled. ShaderProgram::fromBytes takes the counts from the header record,
 * copies the records and has checkBody hold each body record against those counts before the
 * program is handed out as const. The operand kinds that steer those checks come from
 * ShaderOps.def by way of shaderOperandsOf. GLSL text is made from the finished program only when
 * it is first asked for.
 */
#include "bitmap/ShaderProgram.h"

#include "bitmap/ShaderGLSL.h"

#include <algorithm>
#include <atomic>

namespace glimt::bitmap {

namespace {

// Built byte by byte, so neither alignment nor host byte order matters. Each byte is widened to
// unsigned before its shift, which keeps a top byte of 0x80 or more out of a sign bit.
uint32_t recordWord(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

ShaderRecord readRecord(const uint8_t* p)
{
    return { p[0], p[1], p[2], p[3], recordWord(p + 4), recordWord(p + 8), recordWord(p + 12), recordWord(p + 16) };
}

// The registers a record reads or writes, the first of a group of four counting as four.
bool registersInRange(const ShaderRecord& record, uint64_t count)
{
    // The sum is taken in 64 bits, so register 0xFFFFFFFF with a span of 4 cannot wrap round to 3
    // and pass. With 8 registers a group of four may start at 4 but not at 5.
    auto below = [count](uint64_t reg, uint64_t span = 1) { return reg + span <= count; };
    switch (shaderOperandsOf(record.op)) {
    case ShaderOperands::None:
        return true;
    case ShaderOperands::Unary:
        return below(record.target) && below(record.source);
    case ShaderOperands::Binary:
        return below(record.target) && below(record.source) && below(record.operand);
    case ShaderOperands::Select:
        return below(record.target) && below(record.source) && below(record.operand) && below(record.extra);
    case ShaderOperands::Constant:
    case ShaderOperands::Coord:
    case ShaderOperands::If:
        return below(record.target);
    case ShaderOperands::Sample:
        return below(record.target, 4) && below(record.source) && below(record.operand);
    case ShaderOperands::Output:
        return below(record.target, 4);
    }
    return true;
}

ShaderProgramFault checkBody(const std::vector<ShaderRecord>& records, uint32_t registerCount)
{
    bool advances = false;
    // Record 0 is the header, whose fields are counts and not registers.
    for (size_t i = 1; i < records.size(); ++i) {
        const ShaderRecord& record = records[i];
        if (!registersInRange(record, registerCount))
            return ShaderProgramFault::RegisterOutOfRange;
        ShaderOperands operands = shaderOperandsOf(record.op);
        if (operands == ShaderOperands::Coord && record.b3 >= kShaderTextureSlots)
            return ShaderProgramFault::SlotOutOfRange;
        // The source of an if is its stack depth, so registersInRange leaves it alone and it gets
        // its own limit here.
        if (operands == ShaderOperands::If && record.source > kShaderMaxConditionDepth)
            return ShaderProgramFault::ConditionTooDeep;
        advances |= record.op == uint8_t(ShaderOp::NextGroup);
    }
    // A header that counts only itself gives the loop nothing to visit and is refused here.
    return advances ? ShaderProgramFault::None : ShaderProgramFault::NoNextGroup;
}

} // namespace

namespace {
std::atomic<ShaderCompiler> s_compiler { nullptr };
}

ShaderCompiler installShaderCompiler(ShaderCompiler compiler)
{
    return s_compiler.exchange(compiler);
}

std::shared_ptr<const ShaderProgram> compileShaderProgram(const uint8_t* byteCode, size_t length, int mode, int precision)
{
    // Loaded once into a local, so another thread installing null between the test and the call
    // cannot make this call null.
    ShaderCompiler compiler = s_compiler.load();
    return compiler ? compiler(byteCode, length, mode, precision) : nullptr;
}

ShaderOperands shaderOperandsOf(uint8_t op)
{
    // Each entry of ShaderOps.def becomes one case. A code not listed there falls through to None,
    // and its fields are then not checked as registers.
    switch (op) {
#define GLIMT_SHADER_OP(code, name, kind) \
    case code: \
        return ShaderOperands::kind;
#include "bitmap/ShaderOps.def"
#undef GLIMT_SHADER_OP
    }
    return ShaderOperands::None;
}

std::shared_ptr<const ShaderProgram> ShaderProgram::fromBytes(const uint8_t* bytes, size_t length,
    int outputChannels, ShaderProgramFault* fault)
{
    auto refuse = [fault](ShaderProgramFault why) -> std::shared_ptr<const ShaderProgram> {
        if (fault)
            *fault = why;
        return nullptr;
    };
    if (fault)
        *fault = ShaderProgramFault::None;
    auto program = std::make_shared<ShaderProgram>();
    // Set ahead of the early returns, so an empty program carries its channel count too.
    program->m_outputChannels = std::clamp(outputChannels, 1, 4);
    // The length is tested first, so bytes[0] is not read from an array shorter than one record.
    if (length < kShaderRecordBytes || bytes[0] != uint8_t(ShaderOp::Header))
        return program;

    ShaderRecord header = readRecord(bytes);
    if (header.target == 0)
        return program;
    if (header.target > kShaderMaxRecords)
        return refuse(ShaderProgramFault::TooManyRecords);
    // Dividing avoids an overflowing product and drops a partial last record: 50 bytes hold 2
    // records, so a count of 3 is Truncated.
    if (header.target > length / kShaderRecordBytes)
        return refuse(ShaderProgramFault::Truncated);
    if (header.operand > kShaderMaxRegisters)
        return refuse(ShaderProgramFault::TooManyRegisters);

    // The count includes the header. It has been held against the length by now, so the
    // reservation cannot outgrow the input.
    program->m_records.reserve(header.target);
    for (uint32_t i = 0; i < header.target; ++i)
        program->m_records.push_back(readRecord(bytes + size_t(i) * kShaderRecordBytes));
    program->m_registerCount = header.operand;
    program->m_flag = header.b1;
    if (ShaderProgramFault why = checkBody(program->m_records, program->m_registerCount); why != ShaderProgramFault::None)
        return refuse(why);
    return program;
}

const ShaderGLSL& ShaderProgram::glsl() const
{
    // Threads that arrive during the first translation wait for it and then share its result. The
    // reference returned stays valid as long as the program does.
    std::call_once(m_glslOnce, [this] { m_glsl = std::make_shared<const ShaderGLSL>(translateShaderToGLSL(*this)); });
    return *m_glsl;
}

} // namespace glimt::bitmap
