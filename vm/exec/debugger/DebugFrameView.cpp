/*
 * Answers a debugger's questions about one call from its call-stack entry and, for values, from
 * the registers the execution hooks keep for that entry. Register 0 holds the receiver, the
 * parameters follow, then the locals, and readers and setters share that layout. Names and source
 * records come from the debugger's tables instead. The view holds plain pointers and owns nothing,
 * so it is usable only while the call's entry and the debugger exist.
 */
#include "vm/exec/debugger/DebugFrameView.h"

#include "vm/core/CallStack.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/ScopeChain.h"
#include "vm/exec/debugger/ExecutionHooks.h"
#include "vm/exec/debugger/ScriptDebugger.h"
#include "vm/exec/execution/ExecutionManager.h"

namespace pondrak {

DebugFrameView::DebugFrameView(ScriptDebugger* debugger, CallStackNode* node, int32_t frameNumber)
    : m_debugger(debugger)
    , m_node(node)
    , m_frameNumber(frameNumber)
{
}

const FrameRegisters* DebugFrameView::registers() const
{
    if (!m_node->info)
        return nullptr;
    // Looked up anew on each use: the hooks keep these records in a vector that changes as calls
    // come and go, so the pointer must not be stored.
    return ExecutionManager::of(m_debugger->core())->hooks().registersOf(m_node);
}

int32_t DebugFrameView::parameterCount() const
{
    return m_node->info ? m_node->info->parameterCount() : 0;
}

// The line is stored even when the result is false. It can be -1, the mark a return into this call
// leaves in its entry.
bool DebugFrameView::sourceLocation(DebugSourceRecord*& source, int32_t& line) const
{
    source = nullptr;
    if (m_node->info && m_node->sourceFile) {
        if (DebugAbcRecord* file = m_debugger->fileOf(m_node->info->pool()))
            source = file->sourceNamed(m_node->sourceFile);
    }
    line = m_node->line;
    return source && line > 0;
}

bool DebugFrameView::thisValue(Atom& value) const
{
    const FrameRegisters* frame = registers();
    if (!frame || frame->count == 0) {
        value = undefinedAtom;
        return false;
    }
    value = frame->registers[0];
    return true;
}

bool DebugFrameView::arguments(std::vector<Atom>& values) const
{
    values.clear();
    const FrameRegisters* frame = registers();
    if (!frame)
        return false;
    // With 2 parameters and 5 registers this reads registers 1 and 2, and locals reads 3 and 4. A
    // call without parameters gives an empty list and still true.
    for (uint32_t i = 1; i <= uint32_t(parameterCount()) && i < frame->count; ++i)
        values.push_back(frame->registers[i]);
    return true;
}

bool DebugFrameView::locals(std::vector<Atom>& values) const
{
    values.clear();
    const FrameRegisters* frame = registers();
    if (!frame)
        return false;
    for (uint32_t i = uint32_t(parameterCount()) + 1; i < frame->count; ++i)
        values.push_back(frame->registers[i]);
    return true;
}

bool DebugFrameView::setArgument(int32_t index, Atom value)
{
    const FrameRegisters* frame = registers();
    if (!frame || index < 0 || index >= parameterCount() || uint32_t(index) + 1 >= frame->count)
        return false;
    // The record is const but the registers it points at are not, so this changes the running call
    // itself.
    frame->registers[index + 1] = value;
    return true;
}

bool DebugFrameView::setLocal(int32_t index, Atom value)
{
    const FrameRegisters* frame = registers();
    if (!frame || index < 0)
        return false;
    // With 2 parameters, local 1 is register 2 + 1 + 1 = 4.
    uint32_t reg = uint32_t(parameterCount()) + 1 + uint32_t(index);
    if (reg >= frame->count)
        return false;
    // The arguments or rest array the call made lives in the first local.
    if (index == 0 && m_node->info->hasFlag(methodflag::kNeedArguments | methodflag::kNeedRest))
        return false;
    frame->registers[reg] = value;
    return true;
}

bool DebugFrameView::methodName(std::string& name) const
{
    if (!m_node->info)
        return false;
    name = m_node->info->buildName();
    return true;
}

bool DebugFrameView::scopeChain(std::vector<Atom>& values) const
{
    values.clear();
    const ScopeChain* scope = m_node->env ? m_node->env->scope() : nullptr;
    if (!scope)
        return false;
    values.assign(scope->values(), scope->values() + scope->size());
    return true;
}

// Needs the debug tables but no registers, so a name can be found where the value can't.
bool DebugFrameView::registerName(uint32_t reg, std::string& name) const
{
    MethodDebugInfo* info = m_node->info ? m_debugger->debugInfoOf(m_node->info) : nullptr;
    if (!info || reg >= info->registerNames.size() || !info->registerNames[reg])
        return false;
    name = utf8Text(info->registerNames[reg]);
    return true;
}

bool DebugFrameView::argumentName(int32_t index, std::string& name) const
{
    return index >= 0 && index < parameterCount() && registerName(uint32_t(index) + 1, name);
}

bool DebugFrameView::localName(int32_t index, std::string& name) const
{
    return index >= 0 && registerName(uint32_t(parameterCount()) + 1 + uint32_t(index), name);
}

} // namespace pondrak
