#pragma once

// The VM's side of script debugging, the base of a host's debugger: it keeps the source
// tables of the bytecode files it sees, follows execution line by line, decides when
// execution stops (a completed step, a breakpoint, a watchpoint) and then calls suspend,
// writes execution traces, and offers views of the frames of the call stack.
//
// The core has no debugger unless its host attaches one (attach); no script can. While one
// is attached error messages carry their texts and every call keeps an entry on the core's
// call stack.

#include "gc/GCRoot.h"
#include "vm/core/AvmCore.h"
#include "vm/exec/debugger/DebugSources.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace pondrak {

class DebugFrameView;
class MethodEnv;
class MethodInfo;
class PoolObject;
class ScriptObject;

struct StepRequest {
    bool stepping { false };
    int32_t depthLimit { -1 }; // -1: none
    int32_t startingDepth { -1 }; // -1: none
};

class ScriptDebugger : public Debugger {
public:
    // Trace levels: 0 off; 1 method entries; 2 with their arguments; 3 method entries and
    // lines; 4 method entries with arguments, and lines.
    explicit ScriptDebugger(AvmCore* core, int32_t consoleTraceLevel = 0);
    virtual ~ScriptDebugger();
    ScriptDebugger(const ScriptDebugger&) = delete;
    ScriptDebugger& operator=(const ScriptDebugger&) = delete;

    // Makes this the core's debugger and lets executing code report to it; detach undoes both.
    void attach();
    void detach();
    // Told by the core's execution hooks when the core is destroyed first.
    void coreDestroyed();
    AvmCore* core() const { return m_core; }

    // What the derived debugger supplies.
    // Execution stops here until the derived debugger returns.
    virtual void suspend() = 0;
    virtual bool shouldStopOnException(Exception*, bool /*willBeCaught*/) { return false; }
    virtual void onMethodEntryHook(MethodEnv*) { }
    virtual bool watchpointHit() { return false; }
    // Builds the source tables of a bytecode file once; a derived debugger announces the file
    // afterwards.
    virtual void registerBytecode(PoolObject* pool);

    bool filterException(Exception* exception, bool willBeCaught) override
    {
        return shouldStopOnException(exception, willBeCaught);
    }

    // Step requests, armed while execution is suspended.
    void stepInto();
    void stepOver();
    void stepOut();
    void restoreStepState() { m_stepRequest = m_savedStepRequest; }
    const StepRequest& stepRequest() const { return m_stepRequest; }

    // What executing code reports.
    void onLine(int32_t line);
    void onFileChange(String* sourceName);
    void onMethodEntry(MethodEnv* env);

    // Traces on the core's console and through the script trace function.
    void setConsoleTraceLevel(int32_t level) { m_consoleTraceLevel = level; }
    int32_t consoleTraceLevel() const { return m_consoleTraceLevel; }
    // The function is called with file, line, method name and arguments text; null removes it.
    void setTraceFunction(ScriptObject* function, int32_t level);
    ScriptObject* traceFunction() const { return m_traceFunction[0]; }
    void traceMethodEntry(MethodInfo* method, bool leaveOutArguments);
    void traceLineChange(int32_t line);

    // Frames, from the innermost (0) outward; null past the stack.
    std::unique_ptr<DebugFrameView> frameAt(int32_t n);
    // The number of call-stack entries, counting at most kFrameCountLimit.
    int32_t frameCount() const;
    static constexpr int32_t kFrameCountLimit = 500;

    // Source tables.
    int32_t fileCount() const { return int32_t(m_files.size()); }
    DebugAbcRecord* fileAt(int32_t i) const;
    DebugAbcRecord* fileOf(const PoolObject* pool) const;
    bool setBreakpoint(DebugSourceRecord* source, int32_t line) { return source->setBreakpoint(line); }
    bool clearBreakpoint(DebugSourceRecord* source, int32_t line) { return source->clearBreakpoint(line); }
    // What the tables know of a method; null for a method of no registered file.
    MethodDebugInfo* debugInfoOf(const MethodInfo* method);

private:
    // Reads the debug instructions of one body; false when the scan stopped early.
    bool scanMethodBody(DebugAbcRecord* record, PoolObject* pool, MethodInfo* method);
    void formatArguments(PrintWriter& writer);
    void invokeTraceFunction(int32_t line);
    void writeElapsed(PrintWriter& writer) const;

    AvmCore* m_core;
    int32_t m_consoleTraceLevel;
    int32_t m_functionTraceLevel { 0 };
    // Held through a root: the debugger lives outside the collected heap.
    ScriptObject* m_traceFunction[1] {};
    bool m_inTrace { false };
    uint64_t m_traceStartTime;
    // Made with the first trace function; let go with the core.
    std::unique_ptr<grumel::GCRoot> m_traceRoot;
    StepRequest m_stepRequest;
    StepRequest m_savedStepRequest;
    std::vector<std::unique_ptr<DebugAbcRecord>> m_files;
    std::unordered_map<const PoolObject*, int32_t> m_poolIndex;
    std::unordered_map<const MethodInfo*, MethodDebugInfo> m_methodInfo;
    bool m_attached { false };
};

} // namespace pondrak
