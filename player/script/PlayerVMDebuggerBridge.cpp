#include "player/script/PlayerVMDebuggerBridge.h"

#include "debug/debugger/DataRecorder.h"
#include "debug/debugger/DebugInfo.h"
#include "debug/debugger/DebugValue.h"
#include "debug/debugger/PlayerDebugger.h"
#include "gc/GC.h"
#include "player/script/DebuggerGlue.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerDebuggerGlue.h"
#include "vm/core/Exception.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/debugger/DebugFrameView.h"
#include "vm/exec/debugger/DebugSources.h"
#include "vm/library/Errors/ErrorNatives.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace player {

using pondrak::Atom;

namespace {

pondrak::ScriptObject* scriptObjectOf(Atom value)
{
    return pondrak::isObjectAtom(value) ? pondrak::atomToScriptObject(value) : nullptr;
}

// The identifier a stack record gives a frame's receiver in script-VM code: the debugger reads
// receivers through the frame's variables.
constexpr uint64_t kScriptVMThis = 1;

} // namespace

PlayerVMDebuggerBridge::PlayerVMDebuggerBridge(PlayerAvmCore& core, debugger::PlayerDebugger& debugger, uint64_t movie)
    : m_core(core)
    , m_debugger(debugger)
    , m_movie(movie)
{
}

PlayerVMDebuggerBridge::~PlayerVMDebuggerBridge()
{
    if (m_glue) {
        m_glue->setActive(false);
        m_glue->setStopHandler(nullptr);
        m_glue->setFileHandler(nullptr);
        m_glue->setExceptionHandler(nullptr);
    }
    m_core.setPassAllExceptionsToDebugger(false);
}

uint32_t PlayerVMDebuggerBridge::moduleOf(const pondrak::DebugSourceRecord* source) const
{
    auto found = m_modules.find(source);
    return found == m_modules.end() ? 0 : found->second;
}

pondrak::DebugSourceRecord* PlayerVMDebuggerBridge::sourceOf(uint32_t module) const
{
    auto found = m_sources.find(module);
    return found == m_sources.end() ? nullptr : found->second;
}

bool PlayerVMDebuggerBridge::enableDebugging(bool enabled)
{
    bool previous = m_enabled;
    if (enabled && !m_glue) {
        // The VM's debugger is attached from here on: until then the interpreter runs
        // without its hooks.
        m_glue = m_core.createDebugger();
        if (!m_glue)
            return previous;
        m_glue->setStopHandler([this](PlayerDebuggerGlue& glue) { stopped(glue); });
        m_glue->setFileHandler([this](pondrak::DebugAbcRecord& file) { announce(file); });
        m_glue->setExceptionHandler(
            [this](pondrak::Exception* exception, bool willBeCaught) { return reportException(exception, willBeCaught); });
        for (int32_t i = 0; i < m_glue->fileCount(); ++i)
            announce(*m_glue->fileAt(i));
    }
    m_enabled = enabled && m_glue;
    if (m_glue)
        m_glue->setActive(m_enabled);
    return previous;
}

void PlayerVMDebuggerBridge::announce(pondrak::DebugAbcRecord& file)
{
    std::vector<std::string> names;
    std::vector<pondrak::DebugSourceRecord*> sources;
    for (int32_t i = 0; i < file.sourceCount(); ++i) {
        pondrak::DebugSourceRecord* source = file.sourceAt(i);
        if (m_modules.count(source))
            continue;
        names.push_back(source->key());
        sources.push_back(source);
    }
    if (names.empty())
        return;
    std::vector<uint32_t> modules = m_debugger.addVMScripts(m_movie, names);
    for (size_t i = 0; i < sources.size() && i < modules.size(); ++i) {
        m_modules[sources[i]] = modules[i];
        m_sources[modules[i]] = sources[i];
    }
}

void PlayerVMDebuggerBridge::stopped(PlayerDebuggerGlue& glue)
{
    // Code a debugger request runs (a call, a getter) runs through without stopping.
    if (!m_debugger.isActive() || m_debugger.isEvaluating())
        return;
    std::vector<debugger::StackFrame> frames;
    debugger::BreakReason reason = debugger::BreakReason::StepFinished;
    int32_t count = glue.frameCount();
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<pondrak::DebugFrameView> frame = glue.frameAt(i);
        if (!frame)
            break;
        pondrak::DebugSourceRecord* source = nullptr;
        int32_t line = 0;
        debugger::StackFrame record;
        record.thisId = kScriptVMThis;
        if (frame->sourceLocation(source, line)) {
            record.location = { moduleOf(source), line <= 0 ? 0 : uint32_t(line) };
            if (i == 0 && source->hasBreakpoint(line))
                reason = debugger::BreakReason::Breakpoint;
            else if (i == 0 && glue.watchpointHit())
                reason = debugger::BreakReason::Watchpoint;
        }
        frames.push_back(record);
    }
    // A script's own request to stop reads as a breakpoint in its code.
    if (glue.stopRequestedByScript())
        reason = debugger::BreakReason::Breakpoint;
    // The stopped script's time limit does not run while the debugger holds it; it starts
    // again when the script goes on.
    bool timed = m_core.isScriptTimeoutArmed();
    if (timed)
        m_core.disarmScriptTimeout();
    m_debugger.vmStopped(m_movie, frames, reason);
    if (timed)
        m_core.armScriptTimeout();
}

bool PlayerVMDebuggerBridge::reportException(pondrak::Exception* exception, bool willBeCaught)
{
    // What a debugger request throws comes back as its answer.
    if (!m_debugger.isActive() || !m_debugger.isConnected() || m_debugger.isEvaluating())
        return false;
    Atom thrown = exception->atom;
    pondrak::ScriptObject* object = scriptObjectOf(thrown);
    // The text is read like any value the debugger asks for: what reading throws is shown instead.
    DebuggerEvaluator::Result text = m_glue->evaluator().evaluate(DebuggerEvaluator::Kind::Read, [&] {
        Atom shown = thrown;
        if (object)
            shown = m_core.toplevel()->getPublicProperty(thrown, m_core.internStringLatin1("message"));
        return m_core.atomToString(shown)->toAtom();
    });
    std::string message = text.threw ? text.thrownText : pondrak::utf8Text(static_cast<pondrak::String*>(pondrak::atomPointer(text.value)));
    if (auto* error = dynamic_cast<pondrak::ErrorObject*>(object); error && error->stackTrace()) {
        std::string trace;
        m_core.runNative([&] { trace = pondrak::utf8Text(error->stackTraceText()); });
        if (!trace.empty())
            message += "\n" + trace;
    }
    if (object)
        return m_debugger.reportException(message, nullptr);
    MemberRecordWriter writer;
    m_glue->writeValue(writer, 0, "exception", thrown, 0);
    debugger::DataRecorder data;
    data.putU8(willBeCaught ? 1 : 0);
    data.putBytes(writer.bytes().data(), writer.bytes().size());
    return m_debugger.reportException(message, &data);
}

template <typename Work> void PlayerVMDebuggerBridge::answer(debugger::DataRecorder& out, Work work)
{
    if (!m_glue)
        return;
    MemberRecordWriter writer;
    m_core.runNative([&] { work(writer); });
    out.putBytes(writer.bytes().data(), writer.bytes().size());
}

Atom PlayerVMDebuggerBridge::valueOf(const debugger::DebugValueText& value)
{
    if (debugger::equalsIgnoringCase(value.typeName, "object")) {
        Atom id = Atom(std::strtoull(value.text.c_str(), nullptr, 10));
        return m_glue && m_glue->objectTable().find(id) ? id : pondrak::nullObjectAtom;
    }
    debugger::DebugValue parsed = debugger::parseValue(value.text, value.typeName);
    switch (parsed.type) {
    case debugger::ValueTypeCode::Number:
        return m_core.doubleToAtom(parsed.number);
    case debugger::ValueTypeCode::Boolean:
        return parsed.boolean ? pondrak::trueAtom : pondrak::falseAtom;
    case debugger::ValueTypeCode::String:
        return m_core.newStringUTF8(reinterpret_cast<const uint8_t*>(parsed.text.data()), int32_t(parsed.text.size()))
            ->toAtom();
    case debugger::ValueTypeCode::Null:
        return pondrak::nullObjectAtom;
    default:
        return pondrak::undefinedAtom;
    }
}

void PlayerVMDebuggerBridge::getVariable(debugger::DataRecorder& out, uint64_t id, const std::string& name, uint32_t flags)
{
    answer(out, [&](MemberRecordWriter& writer) { m_glue->getMember(Atom(id), name, flags, writer); });
}

void PlayerVMDebuggerBridge::getFrame(debugger::DataRecorder& out, uint32_t depth)
{
    debugger::DataRecorder frame;
    answer(frame, [&](MemberRecordWriter& writer) { m_glue->describeFrame(int32_t(depth), writer); });
    // A frame past the stack is answered by -1 alone.
    if (frame.length() < 8 || (frame.data()[0] == 0xFF && frame.data()[1] == 0xFF && frame.data()[2] == 0xFF && frame.data()[3] == 0xFF)) {
        out.putU32(uint32_t(-1));
        return;
    }
    out.putBytes(frame.data(), size_t(frame.length()));
}

void PlayerVMDebuggerBridge::setVariable(uint64_t id, const std::string& name, const debugger::DebugValueText& value)
{
    if (!m_glue)
        return;
    m_core.runNative([&] { m_glue->setMember(Atom(id), name, valueOf(value)); });
}

std::optional<debugger::WatchWords> PlayerVMDebuggerBridge::setWatch(
    uint64_t id, const std::string& name, debugger::WatchWords words, bool remove)
{
    pondrak::ScriptObject* object = m_glue ? m_glue->objectTable().find(Atom(id)) : nullptr;
    if (!object)
        return std::nullopt;
    uint32_t kind = remove ? DebuggerWatchList::kRemove : uint32_t(words.first) << 1;
    DebuggerWatchList::WatchResult result = m_glue->setWatch(object, name, kind, 0);
    if (result != DebuggerWatchList::WatchResult::Set && result != DebuggerWatchList::WatchResult::Removed)
        return std::nullopt;
    auto key = std::make_pair(Atom(id), name);
    debugger::WatchWords previous = m_watchWords.count(key) ? m_watchWords[key] : debugger::WatchWords();
    if (remove)
        m_watchWords.erase(key);
    else
        m_watchWords[key] = words;
    return previous;
}

void PlayerVMDebuggerBridge::callFunction(debugger::DataRecorder& out, uint32_t flags,
    const debugger::DebugValueText& receiver, const std::string& name, const std::vector<debugger::DebugValueText>& arguments)
{
    std::vector<Atom> values(arguments.size());
    answer(out, [&](MemberRecordWriter& writer) {
        Atom object = valueOf(receiver);
        if (!scriptObjectOf(object))
            object = 0;
        // The values made here are held in scratch memory the collector scans until the call
        // has copied them: a vector's memory is not looked at.
        grumel::GC::ScratchMark mark {};
        size_t count = arguments.size();
        auto* held = static_cast<Atom*>(m_core.gc()->scratchAlloc(std::max<size_t>(count, 1) * sizeof(Atom), mark));
        std::fill(held, held + count, pondrak::undefinedAtom);
        for (size_t i = 0; i < count; ++i)
            held[i] = valueOf(arguments[i]);
        std::copy(held, held + count, values.begin());
        m_glue->callFunction(object, name, values, flags, writer);
        m_core.gc()->scratchReleaseTo(mark);
    });
}

void PlayerVMDebuggerBridge::evaluateOperator(
    debugger::DataRecorder& out, uint32_t op, const debugger::DebugValueText& left, const debugger::DebugValueText& right)
{
    answer(out, [&](MemberRecordWriter& writer) { m_glue->evaluateOperator(op, valueOf(left), valueOf(right), writer); });
}

void PlayerVMDebuggerBridge::describeFunctions(debugger::DataRecorder& out, uint32_t module, int32_t line)
{
    pondrak::DebugSourceRecord* source = sourceOf(module);
    std::vector<pondrak::MethodInfo*> methods;
    for (int32_t i = 0; source && m_glue && i < source->functionCount(); ++i) {
        pondrak::MethodDebugInfo* info = m_glue->debugInfoOf(source->functionAt(i));
        if (info && (line <= 0 || info->firstLine == line))
            methods.push_back(source->functionAt(i));
    }
    out.putU32(uint32_t(methods.size()));
    for (pondrak::MethodInfo* method : methods) {
        const pondrak::MethodDebugInfo* info = m_glue->debugInfoOf(method);
        out.putU32(uint32_t(info->firstOffset));
        out.putU32(uint32_t(info->firstLine));
        out.putU32(uint32_t(info->lastLine));
        out.putString(method->buildName());
    }
}

bool PlayerVMDebuggerBridge::setBreakpoint(uint32_t module, uint32_t line)
{
    pondrak::DebugSourceRecord* source = sourceOf(module);
    return source && m_glue && m_glue->setBreakpoint(source, int32_t(line));
}

bool PlayerVMDebuggerBridge::clearBreakpoint(uint32_t module, uint32_t line)
{
    pondrak::DebugSourceRecord* source = sourceOf(module);
    return source && m_glue && m_glue->clearBreakpoint(source, int32_t(line));
}

void PlayerVMDebuggerBridge::step(debugger::VMStep step)
{
    if (!m_glue)
        return;
    switch (step) {
    case debugger::VMStep::Into:
        m_glue->stepInto();
        return;
    case debugger::VMStep::Over:
        m_glue->stepOver();
        return;
    case debugger::VMStep::Out:
        m_glue->stepOut();
        return;
    case debugger::VMStep::ResumeStepping:
        m_glue->restoreStepState();
        return;
    case debugger::VMStep::Continue:
        // A stop clears the step request it completed: the script runs to the next breakpoint.
        return;
    }
}

void PlayerVMDebuggerBridge::breakNow()
{
    // A step into from outside any call stops at the first line that runs.
    if (m_glue)
        m_glue->stepInto();
}

void PlayerVMDebuggerBridge::setReportCaughtExceptions(bool report)
{
    m_reportCaught = report;
    m_core.setPassAllExceptionsToDebugger(report);
}

void PlayerVMDebuggerBridge::setTraceLevel(int32_t level)
{
    m_traceLevel = level;
    if (m_glue)
        m_glue->setConsoleTraceLevel(level);
}

void PlayerVMDebuggerBridge::setEvaluationTimeout(bool setter, uint32_t milliseconds)
{
    if (m_glue)
        m_glue->evaluator().setOption(setter ? "setter_timeout" : "getter_timeout", milliseconds);
}

uint32_t PlayerVMDebuggerBridge::evaluationTimeout(bool setter)
{
    if (!m_glue)
        return 0;
    return setter ? m_glue->evaluator().setterTimeout() : m_glue->evaluator().getterTimeout();
}

void PlayerVMDebuggerBridge::setVerbose(bool verbose)
{
    // All of the core's verbose categories, or none.
    m_core.setVerboseFlags(verbose ? ~0u : 0u);
}

bool PlayerVMDebuggerBridge::isVerbose()
{
    return m_core.verboseFlags() != 0;
}

} // namespace player
