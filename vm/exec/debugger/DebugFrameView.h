#pragma once

// A view of one call on the core's call stack for the debugger: where it is, its receiver,
// arguments and locals, which a stopped debugger may also change.

#include "vm/core/Atom.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pondrak {

class DebugSourceRecord;
class ScriptDebugger;
struct CallStackNode;
struct FrameRegisters;

class DebugFrameView {
public:
    DebugFrameView(ScriptDebugger* debugger, CallStackNode* node, int32_t frameNumber);

    int32_t frameNumber() const { return m_frameNumber; }
    // The source record of the call's current file and its line: true when the file is in the
    // debugger's tables and the line is above 0.
    bool sourceLocation(DebugSourceRecord*& source, int32_t& line) const;
    // Register 0; undefined and false for a call whose registers are not known.
    bool thisValue(Atom& value) const;
    // The declared parameters, registers 1 to the parameter count.
    bool arguments(std::vector<Atom>& values) const;
    // The registers after the parameters, up to the method's local count.
    bool locals(std::vector<Atom>& values) const;
    bool setArgument(int32_t index, Atom value);
    // The first local of a method that keeps its arguments or rest array there is refused.
    bool setLocal(int32_t index, Atom value);
    bool methodName(std::string& name) const;
    // The scope objects the call's environment closes over, outermost (the global object)
    // first; false for a call without an environment.
    bool scopeChain(std::vector<Atom>& values) const;
    // The name the debug instructions gave the parameter's register; false without one.
    bool argumentName(int32_t index, std::string& name) const;
    // The same for a local, counted as locals counts it.
    bool localName(int32_t index, std::string& name) const;

private:
    const FrameRegisters* registers() const;
    int32_t parameterCount() const;
    bool registerName(uint32_t reg, std::string& name) const;

    ScriptDebugger* m_debugger;
    CallStackNode* m_node;
    int32_t m_frameNumber;
};

} // namespace pondrak
