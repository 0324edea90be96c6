#pragma once

// The text form of one instruction, with its operands resolved against the constant pool, as
// the verbose traces of the verifier and the interpreter write it; and the decoder of one
// instruction's operands that the printer, the traces and the debugger's source scan share.

#include <cstdint>

namespace pondrak {

class AvmCore;
class PoolObject;
class PrintWriter;

// The operands of one instruction. Branches (opcodes 12 to 27, lookupswitch among them) take
// operand 1 as an s24; debug takes its kind byte in `kind`, the string index as operand 1,
// the register byte as operand 2 and the extra u30 as operand 3; pushbyte and getscopeobject
// take their byte as operand 1. Every other operand is a u30.
struct DecodedInstruction {
    uint8_t opcode { 0 };
    int32_t operandCount { 0 };
    uint32_t operand1 { 0 };
    uint32_t operand2 { 0 };
    uint32_t operand3 { 0 };
    uint8_t kind { 0 };
    // The byte after the opcode.
    uint8_t nextByte { 0 };
};

// Reads one instruction at pc and advances pc past its operands (lookupswitch's case table is
// not read: its length depends on the case count). Nothing is read at or beyond end: false
// when the instruction does not fit, pc then unspecified between the two.
bool decodeInstruction(const uint8_t*& pc, const uint8_t* end, DecodedInstruction& out);

// The length in bytes of the instruction at pc, case table included, or 0 when the byte is
// no instruction, the instruction does not fit before end or its case count is absurd.
uint32_t instructionLength(const uint8_t* pc, const uint8_t* end);

// Writes the instruction at `start` (code offset `offset`) with its operands: branch
// targets as code offsets, pool constants and names by their values. Nothing past codeEnd
// is read.
void printInstruction(
    AvmCore* core, PrintWriter& writer, const uint8_t* start, const uint8_t* codeEnd, int32_t offset, PoolObject* pool);

// The multiname constant `index` in the writer's multiname form, or "invalid multiname index"
// and the index for 0 or an index past the pool's multinames.
void printMultinameIndex(AvmCore* core, PrintWriter& writer, uint32_t index, PoolObject* pool);

} // namespace pondrak
