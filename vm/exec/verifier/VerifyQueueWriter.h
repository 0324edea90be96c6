#pragma once

// The writer that the execution manager's verify-all mode puts in front of its chain: it queues
// the types and methods that a verified body creates, so that nested functions, classes and
// activations are verified too.

#include "vm/exec/verifier/CodeWriter.h"

#include <cstdint>

namespace pondrak {

class PoolObject;

// The execution manager's work lists, as the writer uses them.
class VerificationQueue {
public:
    // A type already queued is not added again; interfaces are never queued.
    virtual void queueTraitsForVerification(Traits* type) = 0;
    virtual Traits* instanceTypeOf(Traits* classType) = 0;
    // The method at an index of the pool, or null when there is none.
    virtual MethodInfo* methodOfPool(PoolObject* pool, uint32_t index) = 0;
    virtual bool isVerifiedOrQueued(MethodInfo* method) = 0;
    // Flags the method queued and appends it to the method work list.
    virtual void queueMethod(MethodInfo* method) = 0;

protected:
    ~VerificationQueue() = default;
};

class VerifyQueueWriter final : public CodeWriter {
public:
    // The pool is that of the method being verified.
    VerifyQueueWriter(CodeWriter* next, PoolObject* pool, VerificationQueue& queue)
        : CodeWriter(next)
        , m_pool(pool)
        , m_queue(queue)
    {
    }

    void emit(FrameState* state, const uint8_t* pc, uint8_t opcode, Traits* type) override;
    void emitOp1(FrameState* state, const uint8_t* pc, uint8_t opcode, uint32_t operand, Traits* type) override;

private:
    PoolObject* m_pool;
    VerificationQueue& m_queue;
};

} // namespace pondrak
