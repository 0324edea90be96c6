/*
 * Passes call entries, exits, lines and file changes on to the attached debugger and sampler, and
 * keeps the register records frame views read. Attaching or detaching switches the hooks on or off
 * in the execution manager. Entry pushes a record and a normal exit pops it, while records left by
 * exceptions are dropped at the next entry.
 */
#include "vm/exec/debugger/ExecutionHooks.h"

#include "vm/core/AvmCore.h"
#include "vm/core/CallStack.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/PoolObject.h"
#include "vm/exec/debugger/Sampler.h"
#include "vm/exec/debugger/ScriptDebugger.h"
#include "vm/exec/execution/ExecutionManager.h"
#include "vm/exec/interpreter/PoolNames.h"

#include <cstdint>
#include <new>

namespace pondrak {

ExecutionHooks::ExecutionHooks(AvmCore* core)
    : m_core(core)
{
}

ExecutionHooks::~ExecutionHooks()
{
    // Both hold a pointer to the core, so they are told before it goes.
    if (m_debugger)
        m_debugger->coreDestroyed();
    if (m_sampler)
        m_sampler->coreDestroyed();
}

void ExecutionHooks::setDebugger(ScriptDebugger* debugger)
{
    m_debugger = debugger;
    updateActive();
}

void ExecutionHooks::setSampler(Sampler* sampler)
{
    m_sampler = sampler;
    m_samplePending = sampler ? &sampler->samplePendingFlag() : nullptr;
    updateActive();
}

void ExecutionHooks::updateActive()
{
    // With nothing attached, exits are no longer reported, so the records would go stale.
    if (!m_debugger && !m_sampler)
        m_frames.clear();
    if (auto* manager = static_cast<ExecutionManager*>(m_core->execMgr()))
        manager->setHooksActive(m_debugger || m_sampler);
}

void ExecutionHooks::enterMethod(MethodEnv* env, CallStackNode* node, Atom* registers, uint32_t registerCount)
{
    if (node) {
        // If calls at depths 2 and 3 were left by an exception caught at depth 1, the next call at
        // depth 2 drops both records before adding its own.
        while (!m_frames.empty() && m_frames.back().depth >= node->depth)
            m_frames.pop_back();
        if (registers)
            m_frames.push_back({ node, node->depth, registers, registerCount });
    }
    ++m_invocationCounts[env->method()];
    if (m_sampler)
        m_sampler->takePendingSample();
    if (m_debugger)
        m_debugger->onMethodEntry(env);
}

CallStackNode* ExecutionHooks::enterNativeMethod(MethodEnv* env, void* nodeStorage)
{
    // Built in place, so the storage must be large enough and aligned for a CallStackNode and must
    // outlive the call.
    auto* node = new (nodeStorage) CallStackNode(m_core, env);
    enterMethod(env, node, nullptr, 0);
    return node;
}

void ExecutionHooks::exitMethod(CallStackNode* node)
{
    if (m_sampler)
        m_sampler->takePendingSample();
    if (!node)
        return;
    if (!m_frames.empty() && m_frames.back().node == node)
        m_frames.pop_back();
    // Unlinks the entry first, so that the top read below is the caller.
    node->exit();
    // A return into a caller that is on a line: the caller's line is reported again, marked
    // as a return by the -1 in its entry.
    CallStackNode* caller = m_core->callStackTop();
    if (!m_debugger || !caller || caller->line <= 0)
        return;
    int32_t line = caller->line;
    caller->line = -1;
    m_debugger->onLine(line);
}

void ExecutionHooks::debugLine(uint32_t line)
{
    if (m_debugger && line <= uint32_t(INT32_MAX))
        m_debugger->onLine(int32_t(line));
}

void ExecutionHooks::debugFile(PoolObject* pool, uint32_t stringIndex)
{
    if (m_debugger && stringIndex < pool->stringCount())
        m_debugger->onFileChange(PoolNames::of(m_core, pool)->string(stringIndex));
}

void ExecutionHooks::takePendingSample()
{
    if (m_sampler)
        m_sampler->takePendingSample();
}

uint64_t ExecutionHooks::invocationCount(const MethodInfo* method) const
{
    auto found = m_invocationCounts.find(method);
    return found == m_invocationCounts.end() ? 0 : found->second;
}

const FrameRegisters* ExecutionHooks::registersOf(const CallStackNode* node) const
{
    for (auto it = m_frames.rbegin(); it != m_frames.rend(); ++it) {
        // The depth is compared too, because an entry's storage can be reused by a later call
        // while an old record still names it. The result points into m_frames and holds only until
        // the next entry or exit.
        if (it->node == node && it->depth == node->depth)
            return &*it;
    }
    return nullptr;
}

} // namespace pondrak
