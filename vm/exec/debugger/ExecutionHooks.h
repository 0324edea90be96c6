#pragma once

// What executing code tells the debugger and the sampler: method entries and exits, debug
// lines and files, and safe points. The interpreter asks for the core's hooks once per call
// (ExecutionManager::activeHooks); they exist for it only while a debugger or a sampler is
// attached, so that code runs without them at the cost of one predictable branch.

#include "vm/core/Atom.h"

#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace pondrak {

class AvmCore;
class MethodEnv;
class MethodInfo;
class PoolObject;
class Sampler;
class ScriptDebugger;
struct CallStackNode;

// The registers of one interpreted call, as frame views read and write them.
struct FrameRegisters {
    const CallStackNode* node;
    int32_t depth;
    Atom* registers;
    uint32_t count;
};

class ExecutionHooks {
public:
    explicit ExecutionHooks(AvmCore* core);
    // The core is going: the attached debugger and sampler let go of it.
    ~ExecutionHooks();
    ExecutionHooks(const ExecutionHooks&) = delete;
    ExecutionHooks& operator=(const ExecutionHooks&) = delete;

    // Attachment; the hooks are active while either is attached. Null detaches.
    void setDebugger(ScriptDebugger* debugger);
    void setSampler(Sampler* sampler);
    ScriptDebugger* debugger() const { return m_debugger; }
    Sampler* sampler() const { return m_sampler; }

    // A call starts: its call-stack entry is linked and its registers are set. Tells the
    // debugger, takes a pending sample and counts the call.
    void enterMethod(MethodEnv* env, CallStackNode* node, Atom* registers, uint32_t registerCount);
    // A native or compiled call starts: links an entry for it, made in the caller's raw storage
    // (an exception that leaves the call jumps over it; the frame it lands in restores the
    // core's top entry), and tells of it as of an interpreted call without registers.
    CallStackNode* enterNativeMethod(MethodEnv* env, void* nodeStorage);
    // A call returns normally: takes a pending sample and unlinks its entry; a caller whose
    // entry recorded a line is told of the return with that line.
    void exitMethod(CallStackNode* node);
    // A debugline instruction. Lines past int32 are ignored.
    void debugLine(uint32_t line);
    // A debugfile instruction; an index past the pool's strings is ignored.
    void debugFile(PoolObject* pool, uint32_t stringIndex);
    // A safe point of the sampler (taken backward branches): one load unless a sample is due.
    void safePoint()
    {
        if (m_samplePending && m_samplePending->load(std::memory_order_relaxed)) [[unlikely]]
            takePendingSample();
    }

    // The number of calls of the method counted while the hooks were active.
    uint64_t invocationCount(const MethodInfo* method) const;
    // The registers of the call of the entry, or null for an entry that is not an
    // interpreted call on the core's stack.
    const FrameRegisters* registersOf(const CallStackNode* node) const;

private:
    void updateActive();
    void takePendingSample();

    AvmCore* m_core;
    ScriptDebugger* m_debugger { nullptr };
    Sampler* m_sampler { nullptr };
    // The attached sampler's flag, which its timer sets when a sample is due.
    const std::atomic<int32_t>* m_samplePending { nullptr };
    std::unordered_map<const MethodInfo*, uint64_t> m_invocationCounts;
    // Innermost last. An exception that leaves calls leaves their records behind; a new call
    // drops every record at or above its own depth.
    std::vector<FrameRegisters> m_frames;
};

} // namespace pondrak
