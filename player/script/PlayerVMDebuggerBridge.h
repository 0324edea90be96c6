#pragma once

// The script VM's side of a player's debugging session: what the remote debugger asks of
// script-VM code (values, frames, breakpoints by source file and line, steps, exceptions) is
// answered by the player's VM debugger, and what that debugger meets (a new source file, a
// stop, a thrown exception) is reported through the player's debugger.

#include "debug/debugger/DebuggerHost.h"
#include "debug/debugger/VMDebuggerBridge.h"
#include "vm/core/Atom.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

namespace debugger {
class PlayerDebugger;
}

namespace pondrak {
class DebugAbcRecord;
class DebugSourceRecord;
struct Exception;
}

namespace player {

class MemberRecordWriter;
class PlayerAvmCore;
class PlayerDebuggerGlue;

class PlayerVMDebuggerBridge final : public debugger::VMDebuggerBridge {
public:
    // The script units of the VM's code are announced as those of the movie of the key.
    PlayerVMDebuggerBridge(PlayerAvmCore& core, debugger::PlayerDebugger& debugger, uint64_t movie);
    ~PlayerVMDebuggerBridge() override;
    PlayerVMDebuggerBridge(const PlayerVMDebuggerBridge&) = delete;
    PlayerVMDebuggerBridge& operator=(const PlayerVMDebuggerBridge&) = delete;

    // The module identifier of a source file (0 for one not announced) and the way back.
    uint32_t moduleOf(const pondrak::DebugSourceRecord* source) const;
    pondrak::DebugSourceRecord* sourceOf(uint32_t module) const;

    // debugger::VMDebuggerBridge
    bool enableDebugging(bool enabled) override;
    void getVariable(debugger::DataRecorder& out, uint64_t id, const std::string& name, uint32_t flags) override;
    void getFrame(debugger::DataRecorder& out, uint32_t depth) override;
    void setVariable(uint64_t id, const std::string& name, const debugger::DebugValueText& value) override;
    std::optional<debugger::WatchWords> setWatch(
        uint64_t id, const std::string& name, debugger::WatchWords words, bool remove) override;
    void callFunction(debugger::DataRecorder& out, uint32_t flags, const debugger::DebugValueText& receiver,
        const std::string& name, const std::vector<debugger::DebugValueText>& arguments) override;
    void evaluateOperator(debugger::DataRecorder& out, uint32_t op, const debugger::DebugValueText& left,
        const debugger::DebugValueText& right) override;
    void describeFunctions(debugger::DataRecorder& out, uint32_t module, int32_t line) override;
    bool setBreakpoint(uint32_t module, uint32_t line) override;
    bool clearBreakpoint(uint32_t module, uint32_t line) override;
    void step(debugger::VMStep step) override;
    void breakNow() override;
    void setReportCaughtExceptions(bool report) override;
    bool reportsCaughtExceptions() override { return m_reportCaught; }
    void setTraceLevel(int32_t level) override;
    int32_t traceLevel() override { return m_traceLevel; }
    void setEvaluationTimeout(bool setter, uint32_t milliseconds) override;
    uint32_t evaluationTimeout(bool setter) override;
    void setVerbose(bool verbose) override;
    bool isVerbose() override;

private:
    void announce(pondrak::DebugAbcRecord& file);
    void stopped(PlayerDebuggerGlue& glue);
    bool reportException(pondrak::Exception* exception, bool willBeCaught);
    // A value the debugger sent; an object only when it was sent during this stop, else null.
    pondrak::Atom valueOf(const debugger::DebugValueText& value);
    // Runs the glue's work as a script entry and copies the records it wrote behind out.
    template <typename Work> void answer(debugger::DataRecorder& out, Work work);

    PlayerAvmCore& m_core;
    debugger::PlayerDebugger& m_debugger;
    uint64_t m_movie;
    PlayerDebuggerGlue* m_glue { nullptr };
    bool m_enabled { false };
    bool m_reportCaught { false };
    int32_t m_traceLevel { 0 };
    std::unordered_map<const pondrak::DebugSourceRecord*, uint32_t> m_modules;
    std::map<uint32_t, pondrak::DebugSourceRecord*> m_sources;
    // The watch words the debugger set, by object and member name.
    std::map<std::pair<pondrak::Atom, std::string>, debugger::WatchWords> m_watchWords;
};

} // namespace player
