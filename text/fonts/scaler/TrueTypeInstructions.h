#pragma once

#include <cstdint>

namespace fontengine {

// The TrueType instructions by name (TrueTypeInstructions.def): TT_SVTCA_0 is 0x00. An unscoped
// enumeration, so that the interpreter compares and switches on the opcode byte it reads.
enum TTOpcode : uint8_t {
#define GLIMT_TT_INSTRUCTION(opcode, name) TT_##name = opcode,
#include "text/fonts/scaler/TrueTypeInstructions.def"
#undef GLIMT_TT_INSTRUCTION
};

} // namespace fontengine
