#include "vm/exec/interpreter/InterpreterTrace.h"

#include "vm/core/AvmCore.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/PrintWriter.h"
#include "vm/exec/OpcodeInfo.h"
#include "vm/exec/interpreter/CodeReading.h"

#include <string_view>

namespace pondrak {

namespace {

// The operand stack shows its top values only; deeper ones are counted.
constexpr int64_t kShownStackValues = 21;

void writeMethodName(PrintWriter& out, const MethodInfo* method)
{
    std::string_view name = method->pool()->stringAt(method->nameIndex);
    for (char c : name)
        out.writeChar(c);
}

void writeAtoms(PrintWriter& out, const Atom* atoms, int64_t count)
{
    for (int64_t i = 0; i < count; ++i) {
        if (i > 0)
            out.writeChar(' ');
        out.writeAtom(atoms[i]);
    }
}

bool isBranch(uint8_t opcode)
{
    return (opcode >= OP_ifnlt && opcode <= OP_ifstrictne);
}

// The instruction at pc: its name and operands, branch operands as absolute offsets.
// FIXME: the core's instruction formatter, which prints constants and names from the pool,
// takes over once it exists.
void writeInstruction(PrintWriter& out, const uint8_t* codeStart, const uint8_t* pc)
{
    const uint8_t opcode = *pc++;
    out.writeCString(opcodeInfo[opcode].name);
    if (isBranch(opcode)) {
        int32_t offset = readS24(pc);
        out.writeChar(' ').writeInt64(pc + offset - codeStart);
        return;
    }
    switch (opcode) {
    case OP_lookupswitch: {
        const uint8_t* base = pc - 1;
        out.writeCString(" default:").writeInt64(base + readS24(pc) - codeStart);
        uint32_t maxCase = readU30(pc);
        out.writeCString(" maxcase:").writeInt64(maxCase);
        for (uint32_t i = 0; i <= maxCase; ++i)
            out.writeChar(' ').writeInt64(base + readS24(pc) - codeStart);
        return;
    }
    case OP_pushbyte:
        out.writeChar(' ').writeInt64(int8_t(*pc));
        return;
    case OP_getscopeobject:
        out.writeChar(' ').writeInt64(*pc);
        return;
    case OP_debug:
        out.writeChar(' ').writeInt64(*pc++);
        out.writeChar(' ').writeInt64(readU30(pc));
        out.writeChar(' ').writeInt64(*pc++);
        out.writeChar(' ').writeInt64(readU30(pc));
        return;
    default:
        for (int i = 0; i < opcodeInfo[opcode].operandCount; ++i)
            out.writeChar(' ').writeInt64(readU30(pc));
        return;
    }
}

} // namespace

void traceEntry(AvmCore* core, const MethodInfo* method)
{
    PrintWriter& out = core->console();
    out.writeCString("interp ");
    writeMethodName(out, method);
    out.writeChar('\n');
}

void traceExit(AvmCore* core, const MethodInfo* method)
{
    PrintWriter& out = core->console();
    out.writeCString("exit ");
    writeMethodName(out, method);
    out.writeChar('\n');
}

void traceInstruction(AvmCore* core, const MethodInfo*, const uint8_t* codeStart, const uint8_t* pc, const Atom* locals,
    uint32_t localCount, int64_t stackDepth, const Atom* stackBase, int32_t scopeDepth, const Atom* scopes)
{
    PrintWriter& out = core->console();
    out.writeCString("                          [");
    writeAtoms(out, locals, localCount);
    out.writeCString("] {");
    writeAtoms(out, scopes, scopeDepth);
    out.writeCString("} (");
    int64_t first = 0;
    if (stackDepth > kShownStackValues) {
        first = stackDepth - kShownStackValues;
        out.writeCString("...").writeInt64(first).writeCString(": ");
    }
    writeAtoms(out, stackBase + first, stackDepth - first);
    out.writeCString(")\n  ");
    // FIXME: the source position ("[file:line] ") once a debugger keeps call-stack nodes.
    out.writeInt64(pc - codeStart).writeChar(':');
    writeInstruction(out, codeStart, pc);
    out.writeChar('\n');
}

} // namespace pondrak
