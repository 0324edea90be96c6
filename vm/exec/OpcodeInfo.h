#pragma once

// The opcode enum and the table of every opcode byte (operand count, may-throw flag, nominal
// stack effect, name, family), both expanded from Opcodes.def. The parser's trace, the verifier, the
// instruction formatter and the interpreter all read the table.

#include <array>
#include <cstdint>

namespace pondrak {

enum Opcode : uint8_t {
#define GLIMT_OPCODE(number, name, operands, stack, throws, kind, family) OP_##name = number,
#include "vm/exec/Opcodes.def"
#undef GLIMT_OPCODE
};

// What an instruction works on; the verifier and the interpreter keep one function per family.
enum class OpcodeFamily : uint8_t { Control, Stack, Scope, Property, Call, Type, Arithmetic, Memory };

struct OpcodeInfo {
    // Operands that follow the opcode; -1 marks an opcode that may not appear in input.
    int8_t operandCount;
    bool canThrow;
    // Nominal change of the operand stack, not counting the argument counts of calls.
    int8_t stackEffect;
    // The name, or the number in upper-case hexadecimal ("0x3F") for an unnamed opcode.
    const char* name;
    OpcodeFamily family;
};

extern const std::array<OpcodeInfo, 256> opcodeInfo;

inline bool isIllegalInputOpcode(uint8_t opcode)
{
    return opcodeInfo[opcode].operandCount < 0;
}

} // namespace pondrak
