#pragma once

// Hand assembly of shader programs for tests: records appended one by one, the header written
// last with the record count, little-endian as a program is stored.

#include "bitmap/ShaderProgram.h"

#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

namespace glimt::bitmap::testing {

class ShaderAssembler {
public:
    explicit ShaderAssembler(uint32_t registers, uint8_t flag = 0)
    {
        m_records.push_back({ uint8_t(ShaderOp::Header), flag, 0, 0, 0, 0, registers, 0 });
    }

    ShaderAssembler& op(ShaderOp code, uint32_t target, uint32_t source = 0, uint32_t operand = 0, uint32_t extra = 0)
    {
        return raw({ uint8_t(code), 0, 0, 0, target, source, operand, extra });
    }
    ShaderAssembler& raw(const ShaderRecord& record)
    {
        m_records.push_back(record);
        return *this;
    }
    ShaderAssembler& constant(uint32_t reg, float value) { return constantBits(reg, std::bit_cast<uint32_t>(value)); }
    ShaderAssembler& constantBits(uint32_t reg, uint32_t bits) { return op(ShaderOp::Constant, reg, 0, 0, bits); }
    // Four registers from `target` get red, green, blue, alpha of the slot at (x, y) registers.
    ShaderAssembler& sample(uint32_t target, uint32_t x, uint32_t y, uint8_t slot, bool linear, uint8_t mask = 0xF)
    {
        return raw({ uint8_t(ShaderOp::Sample), uint8_t(linear), mask, slot, target, x, y, 0 });
    }
    ShaderAssembler& coordinate(ShaderOp axis, uint32_t target, uint8_t slot)
    {
        return raw({ uint8_t(axis), 0, 0, slot, target, 0, 0, 0 });
    }
    ShaderAssembler& output(uint32_t target, uint8_t mask = 0xF)
    {
        return raw({ uint8_t(ShaderOp::Output), 0, mask, 0, target, 0, 0, 0 });
    }
    ShaderAssembler& branch(uint32_t condition, uint32_t depth = 8) { return op(ShaderOp::If, condition, depth); }
    ShaderAssembler& otherwise() { return op(ShaderOp::Else, 0); }
    ShaderAssembler& endBranch() { return op(ShaderOp::EndIf, 0); }
    ShaderAssembler& nextGroup() { return op(ShaderOp::NextGroup, 0); }

    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> out;
        for (size_t i = 0; i < m_records.size(); ++i) {
            ShaderRecord r = m_records[i];
            if (i == 0)
                r.target = uint32_t(m_records.size());
            out.insert(out.end(), { r.op, r.b1, r.b2, r.b3 });
            for (uint32_t word : { r.target, r.source, r.operand, r.extra })
                out.insert(out.end(), { uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24) });
        }
        return out;
    }
    std::shared_ptr<const ShaderProgram> program(int outputChannels = 4, ShaderProgramFault* fault = nullptr) const
    {
        std::vector<uint8_t> data = bytes();
        return ShaderProgram::fromBytes(data.data(), data.size(), outputChannels, fault);
    }

private:
    std::vector<ShaderRecord> m_records;
};

// A shading program: each output pixel's coordinates times (0.8, 0.9) sample texture 1
// linearly; red, green and blue times 1.25 (the interpreter's tests and its benchmark).
inline ShaderAssembler shadingProgram()
{
    ShaderAssembler program(9);
    program.coordinate(ShaderOp::CoordinateX, 0, 0)
        .coordinate(ShaderOp::CoordinateY, 1, 0)
        .constant(2, 0.8f)
        .constant(3, 0.9f)
        .constant(8, 1.25f)
        .op(ShaderOp::Multiply, 0, 2, 0)
        .op(ShaderOp::Multiply, 1, 3, 1)
        .sample(4, 0, 1, 1, true);
    for (uint32_t c = 4; c < 7; ++c)
        program.op(ShaderOp::Multiply, c, 8, c);
    return std::move(program.output(4).nextGroup());
}

} // namespace glimt::bitmap::testing
