#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace debugger {

class DataRecorder;
struct WatchWords;

// A value the debugger sent as a type name and a text ("string", "number", "boolean", "null",
// "object" with an identifier in decimal; anything else is undefined).
struct DebugValueText {
    std::string typeName;
    std::string text;
};

// The step commands of a stop, as the script VM's debugger takes them.
enum class VMStep {
    Into,
    Over,
    Out,
    // The stepping that was in progress before the stop.
    ResumeStepping,
    Continue,
};

// What a player's debugger asks of the script VM's own debugger when the player runs script-VM
// code. The player implements it over its VM; tests fake it. Answers are written into the
// recorder in the layouts of the debugger's messages; identifiers are those the VM side wrote
// into earlier answers, and any other names nothing.
class VMDebuggerBridge {
public:
    virtual ~VMDebuggerBridge() = default;

    // Lets script code stop at breakpoints and steps (true) or run on; the previous state.
    virtual bool enableDebugging(bool enabled) = 0;

    // Answer 30: the variable (identifier 0: a name of the innermost frame) and, with request
    // flag bit 1, its members; bit 0 lets getters run.
    virtual void getVariable(DataRecorder& out, uint64_t id, const std::string& name, uint32_t flags) = 0;
    // Answer 31: the frame's depth, 0 and its variables; -1 alone past the stack.
    virtual void getFrame(DataRecorder& out, uint32_t depth) = 0;
    virtual void setVariable(uint64_t id, const std::string& name, const DebugValueText& value) = 0;
    // The previous watch words when the member could be watched (or its watch removed).
    virtual std::optional<WatchWords> setWatch(uint64_t id, const std::string& name, WatchWords words, bool remove) = 0;
    // Answer 54: the result of calling (bit 0 of flags: constructing with) the function of the
    // name, a member of the object the receiver names or, without one, a name of the frame.
    virtual void callFunction(DataRecorder& out, uint32_t flags, const DebugValueText& receiver,
        const std::string& name, const std::vector<DebugValueText>& arguments) = 0;
    // The body of answer 57 after its request number: the operator's result as a record.
    virtual void evaluateOperator(DataRecorder& out, uint32_t op, const DebugValueText& left, const DebugValueText& right) = 0;

    // Breakpoints by module and line; false when the module has no code on that line.
    virtual bool setBreakpoint(uint32_t module, uint32_t line) = 0;
    virtual bool clearBreakpoint(uint32_t module, uint32_t line) = 0;
    // The body of answer 45 after its module: the count, then per method of the module with
    // code (all of them for a line of 0 or less, else the one whose first line it is) its first
    // code offset, first line and last line as u32 and its name.
    virtual void describeFunctions(DataRecorder& out, uint32_t module, int32_t line) = 0;
    // A step command at a stop, before the stopped script goes on.
    virtual void step(VMStep step) = 0;
    // Stop at the next line that runs.
    virtual void breakNow() = 0;

    // Whether every thrown exception is offered (true), or only those no handler catches.
    virtual void setReportCaughtExceptions(bool report) = 0;
    virtual bool reportsCaughtExceptions() = 0;

    // Options: the trace level of method entries and lines, the time limits of the debugger's
    // reads and writes (milliseconds), the core's verbose output.
    virtual void setTraceLevel(int32_t level) = 0;
    virtual int32_t traceLevel() = 0;
    virtual void setEvaluationTimeout(bool setter, uint32_t milliseconds) = 0;
    virtual uint32_t evaluationTimeout(bool setter) = 0;
    virtual void setVerbose(bool verbose) = 0;
    virtual bool isVerbose() = 0;
};

} // namespace debugger
