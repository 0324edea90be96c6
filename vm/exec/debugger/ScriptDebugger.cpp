/*
 * Entry, file and line reports from executing code meet here the tables built from the bytecode's
 * debug instructions. A method entry registers its pool if that is new, a file report stores the
 * source name on the top call-stack node, and a line report uses both to look up breakpoints, so
 * they have to come first. Line reports also compare the node's depth with the armed step request
 * and call suspend on a match. Tracing shares the same entry and line reports but runs under one
 * flag, because a script trace function produces reports of its own.
 */
#include "vm/exec/debugger/ScriptDebugger.h"

#include "vm/core/CallStack.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/exec/InstructionPrinter.h"
#include "vm/exec/OpcodeInfo.h"
#include "vm/exec/debugger/DebugFrameView.h"
#include "vm/exec/debugger/ExecutionHooks.h"
#include "vm/exec/execution/ExecutionManager.h"
#include "vm/exec/interpreter/CodeReading.h"
#include "vm/exec/interpreter/PoolNames.h"

#include <chrono>
#include <csetjmp>

namespace pondrak {

namespace {

uint64_t wallClockMillis()
{
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// Sets a flag for the duration of a scope.
class FlagScope {
public:
    // The destructor stores false instead of the earlier value, so a nested scope would clear the
    // flag early; both trace methods test the flag before opening one.
    explicit FlagScope(bool& flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~FlagScope() { m_flag = false; }

private:
    bool& m_flag;
};

int32_t currentDepth(AvmCore* core)
{
    CallStackNode* top = core->callStackTop();
    return top ? top->depth : 0;
}

// A bounded u30 of the body header.
bool readHeaderU30(const uint8_t*& p, const uint8_t* end, uint32_t& value)
{
    const uint8_t* start = p;
    for (int i = 0; i < 5; ++i) {
        if (start + i >= end)
            return false;
        if (!(start[i] & 0x80))
            break;
    }
    value = readU30(p);
    return true;
}

} // namespace

ScriptDebugger::ScriptDebugger(AvmCore* core, int32_t consoleTraceLevel)
    : m_core(core)
    , m_consoleTraceLevel(consoleTraceLevel)
    , m_traceStartTime(wallClockMillis())
{
}

ScriptDebugger::~ScriptDebugger()
{
    // Does nothing after coreDestroyed, which cleared m_attached along with the core pointer that
    // detach would use.
    detach();
    m_consoleTraceLevel = 0;
    m_functionTraceLevel = 0;
    FlagScope tracing(m_inTrace);
    m_traceFunction[0] = nullptr;
    m_traceRoot.reset();
}

void ScriptDebugger::attach()
{
    if (m_attached)
        return;
    m_core->setDebugger(this);
    ExecutionManager::of(m_core)->hooks().setDebugger(this);
    m_attached = true;
}

// The root goes while the collector it was made with can still be reached; m_core is null from
// here on, so nothing that uses the core may be called afterwards.
void ScriptDebugger::coreDestroyed()
{
    m_attached = false;
    m_traceFunction[0] = nullptr;
    m_traceRoot.reset();
    m_core = nullptr;
}

void ScriptDebugger::detach()
{
    if (!m_attached)
        return;
    if (m_core->debugger() == this)
        m_core->setDebugger(nullptr);
    ExecutionManager::of(m_core)->hooks().setDebugger(nullptr);
    m_attached = false;
}

void ScriptDebugger::stepInto()
{
    // With no depth limit the next new line stops, in a callee as well as in this method.
    m_stepRequest = { true, -1, currentDepth(m_core) };
}

void ScriptDebugger::stepOver()
{
    int32_t depth = currentDepth(m_core);
    // Armed at depth 3, lines of callees at depth 4 exceed the limit and run on; a new line at
    // depth 3 stops, and so does arriving at depth 2 when the method ends.
    m_stepRequest = { true, depth, depth };
}

void ScriptDebugger::stepOut()
{
    int32_t depth = currentDepth(m_core);
    // Armed at depth 3 the limit is 2, so further lines of the current method pass and the first
    // line report in its caller stops.
    m_stepRequest = { true, depth - 1, depth };
}

void ScriptDebugger::onLine(int32_t line)
{
    CallStackNode* node = m_core->callStackTop();
    if (!node)
        return;
    int32_t previous = node->line;
    node->line = line;
    // Repeated reports of one line count once, so a loop written on a single line neither traces
    // nor stops again on each pass.
    if (previous == line && previous != -1)
        return;
    // A stored line of -1 is taken as coming back into this frame. Such a report is not traced and
    // tests neither breakpoints nor watchpoints; it can stop only for a step begun at a greater
    // depth.
    const bool returned = previous == -1;
    if (!returned)
        traceLineChange(line);
    const int32_t depth = node->depth;
    bool stop = false;
    if (m_stepRequest.stepping) {
        if (m_stepRequest.startingDepth != -1 && depth < m_stepRequest.startingDepth)
            stop = true;
        else if (returned)
            return;
        else
            stop = m_stepRequest.depthLimit == -1 || depth <= m_stepRequest.depthLimit;
    }
    // The lookup needs the source name left by onFileChange and a registered pool; without either
    // the line has no breakpoint.
    if (!stop && !returned && node->info
        && node->info->hasFlag(methodflag::kAbcBody | methodflag::kCompiled) && node->sourceFile) {
        if (DebugAbcRecord* file = fileOf(node->info->pool())) {
            DebugSourceRecord* source = file->sourceNamed(node->sourceFile);
            stop = source && source->hasBreakpoint(line);
        }
    }
    // The derived debugger's watchpoint test is reached only when neither a step nor a breakpoint
    // has decided to stop.
    if (!stop && !returned)
        stop = watchpointHit();
    if (!stop)
        return;
    // The request is cleared before suspend, so a step lasts for one stop unless suspend arms
    // another or calls restoreStepState to resume the interrupted one. The older saved request is
    // put back afterwards because script run during suspend can stop here again and overwrite it.
    StepRequest saved = m_savedStepRequest;
    m_savedStepRequest = m_stepRequest;
    m_stepRequest = {};
    suspend();
    m_savedStepRequest = saved;
}

void ScriptDebugger::onFileChange(String* sourceName)
{
    if (CallStackNode* node = m_core->callStackTop())
        node->sourceFile = sourceName;
}

void ScriptDebugger::onMethodEntry(MethodEnv* env)
{
    MethodInfo* method = env->method();
    // A file is registered when the first of its methods runs under the debugger.
    if (PoolObject* pool = method->pool(); pool && !m_poolIndex.count(pool))
        registerBytecode(pool);
    traceMethodEntry(method, false);
    // Native methods without compiled code are traced but do not reach the derived debugger's
    // hook.
    if (method->hasFlag(methodflag::kNative) && !method->hasFlag(methodflag::kCompiled))
        return;
    onMethodEntryHook(env);
}

void ScriptDebugger::setTraceFunction(ScriptObject* function, int32_t level)
{
    FlagScope tracing(m_inTrace);
    // The root covers the one-element array, not a particular function, so it is made once and
    // later changes just store into the slot.
    if (!m_traceRoot)
        m_traceRoot = std::make_unique<grumel::GCRoot>(m_core->gc(), m_traceFunction, sizeof m_traceFunction);
    m_traceFunction[0] = function;
    m_functionTraceLevel = function ? level : 0;
}

void ScriptDebugger::writeElapsed(PrintWriter& writer) const
{
    // The 32-bit difference wraps to 0 after 2^32 milliseconds, about 49.7 days.
    writer.writeUint(uint32_t(wallClockMillis() - m_traceStartTime));
}

void ScriptDebugger::traceMethodEntry(MethodInfo* method, bool leaveOutArguments)
{
    if (m_inTrace || !method)
        return;
    FlagScope tracing(m_inTrace);
    if (m_traceFunction[0] && m_functionTraceLevel > 0)
        invokeTraceFunction(0);
    if (m_consoleTraceLevel <= 0)
        return;
    PrintWriter& out = m_core->console();
    writeElapsed(out);
    out.writeCString(" AVMINF: MTHD ");
    std::string name = method->buildName();
    out.writeCString(name.empty() ? "<unknown>" : name.c_str());
    out.writeCString(" (");
    if (!leaveOutArguments && m_core->callStackTop() && (m_consoleTraceLevel == 2 || m_consoleTraceLevel == 4))
        formatArguments(out);
    out.writeCString(")\n");
}

void ScriptDebugger::traceLineChange(int32_t line)
{
    if (m_inTrace)
        return;
    FlagScope tracing(m_inTrace);
    if (m_traceFunction[0] && m_functionTraceLevel > 2)
        invokeTraceFunction(line);
    if (m_consoleTraceLevel <= 2)
        return;
    PrintWriter& out = m_core->console();
    writeElapsed(out);
    out.writeCString(" AVMINF: LINE ").writeCString("   ").writeInt(line);
    CallStackNode* node = m_core->callStackTop();
    if (node && node->sourceFile)
        out.writeCString("\t\t ").writeString(node->sourceFile).writeChar('\n');
    else
        out.writeCString("\t\t ??? \n");
}

void ScriptDebugger::formatArguments(PrintWriter& writer)
{
    std::unique_ptr<DebugFrameView> frame = frameAt(0);
    std::vector<Atom> values;
    if (!frame || !frame->arguments(values))
        return;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i)
            writer.writeChar(',');
        writer.writeAtom(values[i]);
    }
}

void ScriptDebugger::invokeTraceFunction(int32_t line)
{
    CallStackNode* node = m_core->callStackTop();
    if (!node || !node->env)
        return;
    String* empty = m_core->newStringLatin1("");
    String* file = node->sourceFile ? node->sourceFile : empty;
    std::string methodName = node->info ? node->info->buildName() : std::string();
    String* name = m_core->newStringUTF8(reinterpret_cast<const uint8_t*>(methodName.data()), int32_t(methodName.size()));
    String* arguments = empty;
    if (line == 0 && (m_functionTraceLevel == 2 || m_functionTraceLevel == 4)) {
        StringBuilder builder(m_core);
        formatArguments(builder);
        arguments = builder.toString();
    }
    // The first slot is the receiver, here the function itself, which the argument count of 4
    // leaves out.
    Atom argv[5] = { m_traceFunction[0]->toAtom(), file->toAtom(), AvmCore::intToAtom(line), name->toAtom(),
        arguments->toAtom() };
    // An exception of the trace function is dropped: tracing never disturbs the traced code.
    ExceptionFrame frame;
    frame.beginTry(m_core, ExceptionFrame::CatchAll);
    // A throw in the trace function lands here by longjmp, below the caller's flag scope, so the
    // caller returns normally and the flag is cleared.
    if (setjmp(frame.jumpBuffer)) {
        frame.beginCatch();
        return;
    }
    m_traceFunction[0]->call(4, argv);
    frame.endTry();
}

std::unique_ptr<DebugFrameView> ScriptDebugger::frameAt(int32_t n)
{
    if (n < 0)
        return nullptr;
    CallStackNode* node = m_core->callStackTop();
    for (int32_t i = 0; node && i < n; ++i)
        node = node->next;
    if (!node)
        return nullptr;
    return std::make_unique<DebugFrameView>(this, node, n);
}

int32_t ScriptDebugger::frameCount() const
{
    int32_t count = 0;
    // The limit bounds the walk on deep recursion: a stack of 2000 entries reports 500.
    for (CallStackNode* node = m_core->callStackTop(); node && count < kFrameCountLimit; node = node->next)
        ++count;
    return count;
}

DebugAbcRecord* ScriptDebugger::fileAt(int32_t i) const
{
    return i >= 0 && i < fileCount() ? m_files[size_t(i)].get() : nullptr;
}

DebugAbcRecord* ScriptDebugger::fileOf(const PoolObject* pool) const
{
    auto found = m_poolIndex.find(pool);
    return found == m_poolIndex.end() ? nullptr : m_files[size_t(found->second)].get();
}

MethodDebugInfo* ScriptDebugger::debugInfoOf(const MethodInfo* method)
{
    auto found = m_methodInfo.find(method);
    // Pointers to elements of an unordered_map survive rehashing, so the result stays usable as
    // more files are registered.
    return found == m_methodInfo.end() ? nullptr : &found->second;
}

void ScriptDebugger::registerBytecode(PoolObject* pool)
{
    if (m_poolIndex.count(pool))
        return;
    auto record = std::make_unique<DebugAbcRecord>(int32_t(pool->abcLength()));
    for (auto& method : pool->methods) {
        if (method->hasFlag(methodflag::kAbcBody) && method->hasBody())
            scanMethodBody(record.get(), pool, method.get());
    }
    // The index is the position the record is about to take, 1 for the second file. Records are
    // held by pointer, so their addresses, which each method's info keeps, do not change when the
    // vector grows.
    m_poolIndex[pool] = int32_t(m_files.size());
    m_files.push_back(std::move(record));
}

// The entry in m_methodInfo is made before any check, and lines and names gathered before a
// malformed instruction are kept; registerBytecode ignores the result and goes on with the next
// method.
bool ScriptDebugger::scanMethodBody(DebugAbcRecord* record, PoolObject* pool, MethodInfo* method)
{
    const uint8_t* base = pool->abcStart();
    const uint8_t* end = base + pool->abcLength();
    MethodDebugInfo& info = m_methodInfo[method];
    info.file = record;
    if (method->bodyPosition >= pool->abcLength())
        return false;
    const uint8_t* p = base + method->bodyPosition;
    uint32_t figures[4];
    for (uint32_t& figure : figures) {
        if (!readHeaderU30(p, end, figure))
            return false;
    }
    // Registers are named only below the local count, whose names the table has room for.
    info.localCount = figures[1];
    uint32_t codeLength = 0;
    if (!readHeaderU30(p, end, codeLength))
        return false;
    if (codeLength == 0)
        return true;
    // Comparing lengths first keeps codeEnd from being formed beyond the file.
    if (codeLength > uint64_t(end - p))
        return false;
    const uint8_t* codeEnd = p + codeLength;
    PoolNames* names = PoolNames::of(m_core, pool);
    DebugSourceRecord* source = nullptr;
    while (p < codeEnd) {
        uint32_t length = instructionLength(p, codeEnd);
        if (length == 0)
            return false;
        // Decoding advances a copy, since p must still mark the instruction's start for the line
        // offset and for the step by its length.
        const uint8_t* operands = p;
        DecodedInstruction in;
        decodeInstruction(operands, codeEnd, in);
        switch (in.opcode) {
        // The first name given to a register stays. With a local count of 3, registers 0 to 2 can
        // be named and an index of 3 is skipped.
        case OP_debug:
            // Kind 1 names a register.
            if (in.kind == 1 && in.operand1 < pool->stringCount() && in.operand2 < info.localCount) {
                if (info.registerNames.size() < info.localCount)
                    info.registerNames.resize(info.localCount, nullptr);
                if (!info.registerNames[in.operand2])
                    info.registerNames[in.operand2] = names->string(in.operand1);
            }
            break;
        // A line needs a preceding file instruction in the same body to belong to a source. Its
        // offset counts from the start of the bytecode file, not of the method's code.
        case OP_debugline:
            if (source && in.operand1 <= uint32_t(INT32_MAX))
                source->addLine(int32_t(in.operand1), method, info, int32_t(p - base));
            break;
        case OP_debugfile:
            if (in.operand1 < pool->stringCount()) {
                String* name = names->string(in.operand1);
                std::string key(pool->stringAt(in.operand1));
                // A name already seen, in this body or an earlier one of the file, returns to its
                // existing source, so lines from many methods collect in one table.
                source = record->sourceNamed(key);
                if (!source)
                    source = record->addSource(std::make_unique<DebugSourceRecord>(name, std::move(key)));
            }
            break;
        default:
            break;
        }
        p += length;
    }
    return true;
}

} // namespace pondrak
