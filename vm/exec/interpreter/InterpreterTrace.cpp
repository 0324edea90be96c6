/*
 * Writes the interpreter's trace lines to the core's console. The entry and exit lines carry the
 * method's name, and the instruction trace prints the frame as locals in [ ], scopes in { } and
 * operand stack in ( ), then the instruction on a line of its own. The functions hold no state and
 * only read the frame, through pointers the caller passes in.
 */
#include "vm/exec/interpreter/InterpreterTrace.h"

#include "vm/core/AvmCore.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/PrintWriter.h"
#include "vm/exec/InstructionPrinter.h"
#include "vm/exec/OpcodeInfo.h"

#include <string_view>

namespace pondrak {

namespace {

// The operand stack shows its top values only; deeper ones are counted.
constexpr int64_t kShownStackValues = 21;

void writeTracedMethodName(PrintWriter& out, const MethodInfo* method)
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

} // namespace

void traceEntry(AvmCore* core, const MethodInfo* method)
{
    PrintWriter& out = core->console();
    out.writeCString("interp ");
    writeTracedMethodName(out, method);
    out.writeChar('\n');
}

void traceExit(AvmCore* core, const MethodInfo* method)
{
    PrintWriter& out = core->console();
    out.writeCString("exit ");
    writeTracedMethodName(out, method);
    out.writeChar('\n');
}

void traceInstruction(AvmCore* core, const MethodInfo* method, const uint8_t* codeStart, const uint8_t* codeEnd,
    const uint8_t* pc, const Atom* locals,
    uint32_t localCount, int64_t stackDepth, const Atom* stackBase, int32_t scopeDepth, const Atom* scopes)
{
    PrintWriter& out = core->console();
    out.writeCString("                          [");
    writeAtoms(out, locals, localCount);
    out.writeCString("] {");
    writeAtoms(out, scopes, scopeDepth);
    out.writeCString("} (");
    // Values print from the bottom up, so a deep stack loses its oldest ones. With 25 values,
    // first is 4: "...4: " is written, then values 4 to 24. With 21 or fewer, first stays 0 and
    // all are shown.
    int64_t first = 0;
    if (stackDepth > kShownStackValues) {
        first = stackDepth - kShownStackValues;
        out.writeCString("...").writeInt64(first).writeCString(": ");
    }
    writeAtoms(out, stackBase + first, stackDepth - first);
    out.writeCString(")\n  ");
    // FIXME: the source position ("[file:line] ") once a debugger keeps call-stack nodes.
    out.writeInt64(pc - codeStart).writeChar(':');
    // Printing operands needs the method's pool. The offset pc - codeStart matches the number
    // written before the colon.
    if (method)
        printInstruction(core, out, pc, codeEnd, int32_t(pc - codeStart), method->pool());
    else
        out.writeCString(opcodeInfo[*pc].name);
    out.writeChar('\n');
}

} // namespace pondrak
