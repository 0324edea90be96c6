#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {

class AvmCore;
class MethodInfo;

// The interpreter's diagnostic text on the core's console, written while the "interp"
// verbose flag is on: a line at entry, the frame and the instruction before each
// instruction, and a line at exit.
void traceEntry(AvmCore* core, const MethodInfo* method);
void traceExit(AvmCore* core, const MethodInfo* method);
// Without a method only the instruction's name is written.
void traceInstruction(AvmCore* core, const MethodInfo* method, const uint8_t* codeStart, const uint8_t* codeEnd,
    const uint8_t* pc, const Atom* locals, uint32_t localCount, int64_t stackDepth, const Atom* stackBase, int32_t scopeDepth,
    const Atom* scopes);

} // namespace pondrak
