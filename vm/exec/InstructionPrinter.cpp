/*
 * Decodes single bytecode instructions and writes them as text. Decoding goes through bounded
 * readers that check the space left before they touch a byte, and leaves raw operand values in a
 * record. The length calculation and the printer both start from that record and deal with
 * lookupswitch's case table themselves, because the decoder stops in front of it. The printer then
 * looks operands up in the pool, checking indexes first, and turns relative jumps into code
 * offsets.
 */
#include "vm/exec/InstructionPrinter.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Multiname.h"
#include "vm/core/PoolObject.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/Traits.h"
#include "vm/exec/OpcodeInfo.h"
#include "vm/exec/interpreter/CodeReading.h"
#include "vm/exec/interpreter/PoolNames.h"

#include <string>

namespace pondrak {

namespace {

constexpr uint32_t kLongestU30 = 5;

// The range takes in lookupswitch because its default target is also an s24. Its targets count
// from a different base, though, so the printer has to handle it before its general branch case.
bool isBranchOpcode(uint8_t opcode)
{
    return opcode >= OP_ifnlt && opcode <= OP_lookupswitch;
}

// A u30 that must end before end.
bool readU30Within(const uint8_t*& pc, const uint8_t* end, uint32_t& value)
{
    // The length is found before anything is decoded, because readU30 is given no end. For 0x85
    // 0x01 the first byte's high bit asks for another and the second ends the value, giving 133;
    // if end lies between them the result is false and pc has not moved. A fifth byte ends the
    // value whatever its high bit says.
    uint32_t length = 0;
    while (length < kLongestU30) {
        if (pc + length >= end)
            return false;
        if (!(pc[length++] & 0x80) || length == kLongestU30)
            break;
    }
    value = readU30(pc);
    return true;
}

bool readS24Within(const uint8_t*& pc, const uint8_t* end, int32_t& value)
{
    if (end - pc < 3)
        return false;
    value = readS24(pc);
    return true;
}

bool readByteWithin(const uint8_t*& pc, const uint8_t* end, uint32_t& value)
{
    if (pc >= end)
        return false;
    value = *pc++;
    return true;
}

PrintWriter& writeView(PrintWriter& writer, std::string_view text)
{
    return writer.writeBytes(text.data(), text.size());
}

void writeMethodOperand(PrintWriter& writer, PoolObject* pool, uint32_t index)
{
    // A bad index is still shown: 9 in a pool of 4 methods gives " invalid method_id=9".
    // writeMethodName then adds nothing for it.
    if (index >= pool->methods.size())
        writer.writeCString(" invalid");
    writer.writeCString(" method_id=").writeUint(index);
}

void writeMethodName(PrintWriter& writer, PoolObject* pool, uint32_t index)
{
    if (index >= pool->methods.size())
        return;
    std::string name = pool->methodName(index);
    if (name.empty())
        writer.writeCString(" null");
    else
        writeView(writer.writeChar(' '), name);
}

} // namespace

bool decodeInstruction(const uint8_t*& pc, const uint8_t* end, DecodedInstruction& out)
{
    // Clears what an earlier decode left, so operands that are not reached read as 0 even on
    // failure.
    out = DecodedInstruction {};
    if (pc >= end)
        return false;
    out.opcode = *pc++;
    out.nextByte = pc < end ? *pc : 0;
    int32_t remaining = opcodeInfo[out.opcode].operandCount;
    // Opcodes that may not appear in input have count -1 in the table; they decode as a bare
    // opcode and succeed here.
    if (remaining < 0)
        remaining = 0;
    out.operandCount = remaining;
    // The byte operands: debug's kind (counted as an operand of its own), pushbyte's value and
    // getscopeobject's index, which a u30 reading would take for more bytes than it has.
    if (out.opcode == OP_debug) {
        uint32_t kind = 0;
        if (!readByteWithin(pc, end, kind))
            return false;
        out.kind = uint8_t(kind);
        --remaining;
    } else if (out.opcode == OP_pushbyte || out.opcode == OP_getscopeobject) {
        // The byte is kept unsigned; the printer narrows pushbyte's to int8_t, so 0xFF prints as
        // -1.
        return readByteWithin(pc, end, out.operand1);
    }
    if (remaining <= 0)
        return true;
    if (isBranchOpcode(out.opcode)) {
        int32_t offset = 0;
        if (!readS24Within(pc, end, offset))
            return false;
        // The sign survives in the unsigned field: -4 is stored as 0xFFFFFFFC, and readers cast it
        // back to int32_t.
        out.operand1 = uint32_t(offset);
    } else if (!readU30Within(pc, end, out.operand1)) {
        return false;
    }
    if (out.opcode == OP_debug)
        return readByteWithin(pc, end, out.operand2) && readU30Within(pc, end, out.operand3);
    if (remaining >= 2)
        return readU30Within(pc, end, out.operand2);
    return true;
}

uint32_t instructionLength(const uint8_t* pc, const uint8_t* end)
{
    const uint8_t* start = pc;
    // lookupswitch is let through whatever isIllegalInputOpcode says of it.
    if (pc < end && *pc != OP_lookupswitch && isIllegalInputOpcode(*pc))
        return 0;
    DecodedInstruction decoded;
    if (!decodeInstruction(pc, end, decoded))
        return 0;
    if (decoded.opcode == OP_lookupswitch) {
        // The case count is the second operand; a count with bit 30 or 31 set is absurd.
        if (decoded.operand2 & 0xC0000000u)
            return 0;
        // The table holds one target more than the case count, at 3 bytes each. A count of 2 means
        // 9 bytes, so with the opcode, the s24 default and a one-byte count the instruction is 14
        // bytes long.
        uint64_t table = 3 * (uint64_t(decoded.operand2) + 1);
        if (table > uint64_t(end - pc))
            return 0;
        pc += table;
    }
    return uint32_t(pc - start);
}

void printMultinameIndex(AvmCore* core, PrintWriter& writer, uint32_t index, PoolObject* pool)
{
    if (index == 0 || index >= pool->multinameCount()) {
        writer.writeCString("invalid multiname index ").writeUint(index);
        return;
    }
    writer.writeMultiname(PoolNames::of(core, pool)->multiname(index));
}

void printInstruction(
    AvmCore* core, PrintWriter& writer, const uint8_t* start, const uint8_t* codeEnd, int32_t offset, PoolObject* pool)
{
    const uint8_t* pc = start;
    DecodedInstruction in;
    bool complete = decodeInstruction(pc, codeEnd, in);
    const uint8_t opcode = in.opcode;
    // Must be taken before the lookupswitch case moves pc through its table; branch targets below
    // are based on it.
    const int32_t length = int32_t(pc - start);
    // A class index past the pool's classes prints nothing at all.
    if (opcode == OP_newclass && in.operand1 >= pool->classes.size())
        return;
    writer.writeCString(opcodeInfo[opcode].name);
    if (!complete) {
        writer.writeCString(" invalid");
        return;
    }
    switch (opcode) {
    case OP_getsuper:
    case OP_setsuper:
    case OP_findpropstrict:
    case OP_findproperty:
    case OP_finddef:
    case OP_setproperty:
    case OP_getproperty:
    case OP_initproperty:
    case OP_deleteproperty:
    case OP_coerce:
    case OP_astype:
    case OP_istype:
        writer.writeChar(' ');
        printMultinameIndex(core, writer, in.operand1, pool);
        return;
    case OP_callsuper:
    case OP_callproperty:
    case OP_callproplex:
    case OP_callsupervoid:
    case OP_callpropvoid:
        writer.writeChar(' ');
        printMultinameIndex(core, writer, in.operand1, pool);
        writer.writeChar(' ').writeUint(in.operand2);
        return;
    case OP_newclass:
        writer.writeChar(' ').writeTraits(pool->classes[in.operand1]);
        return;
    case OP_lookupswitch: {
        // Switch targets are relative to the opcode's own offset, not to the following
        // instruction: at offset 100 a default of -20 prints 80.
        writer.writeCString(" default:").writeInt64(int64_t(offset) + int32_t(in.operand1));
        uint32_t caseCount = in.operand2 & 0x3FFFFFF;
        writer.writeCString(" maxcase:").writeUint(caseCount);
        // The bound is inclusive to cover the extra target. A huge count cannot run past the code,
        // as the first target that does not fit ends the loop.
        for (uint64_t i = 0; i <= caseCount; ++i) {
            int32_t target = 0;
            if (!readS24Within(pc, codeEnd, target)) {
                writer.writeCString(" invalid");
                return;
            }
            writer.writeChar(' ').writeInt64(int64_t(offset) + target);
        }
        return;
    }
    case OP_pushbyte:
        writer.writeChar(' ').writeInt(int8_t(in.operand1));
        return;
    case OP_pushint:
        // Index 0 is refused along with those past the end, here and for the other constant kinds
        // below.
        if (in.operand1 == 0 || in.operand1 >= pool->ints.size())
            writer.writeCString(" invalid index=").writeUint(in.operand1);
        else
            writer.writeChar(' ').writeInt(pool->ints[in.operand1]);
        return;
    case OP_pushuint:
        if (in.operand1 == 0 || in.operand1 >= pool->uints.size())
            writer.writeCString(" invalid index=").writeUint(in.operand1);
        else
            writer.writeChar(' ').writeDouble(double(pool->uints[in.operand1]));
        return;
    case OP_pushnamespace:
        if (in.operand1 == 0 || in.operand1 >= pool->namespaceCount())
            writer.writeCString(" invalid index=").writeUint(in.operand1);
        else
            writeView(writer.writeChar(' '), pool->namespaceAt(in.operand1).uri);
        return;
    case OP_pushdouble:
        if (in.operand1 == 0 || in.operand1 >= pool->doubles.size())
            writer.writeCString(" invalid_index=").writeUint(in.operand1);
        else
            writer.writeChar(' ').writeDouble(pool->doubles[in.operand1]);
        return;
    case OP_pushstring:
    case OP_debugfile:
        if (in.operand1 == 0 || in.operand1 >= pool->stringCount())
            writer.writeCString(" invalid string index=").writeUint(in.operand1);
        else
            writeView(writer.writeCString(" \""), pool->stringAt(in.operand1)).writeChar('"');
        return;
    case OP_newfunction:
        writeMethodOperand(writer, pool, in.operand1);
        writeMethodName(writer, pool, in.operand1);
        return;
    case OP_callstatic:
        writeMethodOperand(writer, pool, in.operand1);
        writer.writeCString(" argc=").writeUint(in.operand2);
        writeMethodName(writer, pool, in.operand1);
        return;
    default:
        break;
    }
    if (isBranchOpcode(opcode)) {
        // Counted from the end of the instruction: a 4-byte branch at offset 10 with operand 6
        // prints 20. The 64-bit sum keeps extreme offsets from overflowing.
        writer.writeChar(' ').writeInt64(int64_t(offset) + length + int32_t(in.operand1));
        return;
    }
    // Instructions with no operands, or with more than two such as debug, show only their name.
    if (in.operandCount == 1)
        writer.writeChar(' ').writeUint(in.operand1);
    else if (in.operandCount == 2)
        writer.writeChar(' ').writeUint(in.operand1).writeChar(' ').writeUint(in.operand2);
}

} // namespace pondrak
