/*
 * Watches the instructions that create activations, classes and functions, queues their types and
 * methods for verification, and hands each instruction on unchanged to the base writer.
 */
#include "vm/exec/verifier/VerifyQueueWriter.h"

#include "vm/exec/OpcodeInfo.h"

namespace pondrak {

void VerifyQueueWriter::emit(FrameState* state, const uint8_t* pc, uint8_t opcode, Traits* type)
{
    if (opcode == OP_newactivation && type)
        m_queue.queueTraitsForVerification(type);
    CodeWriter::emit(state, pc, opcode, type);
}

void VerifyQueueWriter::emitOp1(FrameState* state, const uint8_t* pc, uint8_t opcode, uint32_t operand, Traits* type)
{
    if (opcode == OP_newclass && type) {
        m_queue.queueTraitsForVerification(type);
        if (Traits* instance = m_queue.instanceTypeOf(type))
            m_queue.queueTraitsForVerification(instance);
    } else if (opcode == OP_newfunction) {
        MethodInfo* method = m_queue.methodOfPool(m_pool, operand);
        // The check keeps a function whose body creates itself, or one created in several places,
        // from being queued twice.
        if (method && !m_queue.isVerifiedOrQueued(method))
            m_queue.queueMethod(method);
        if (type)
            m_queue.queueTraitsForVerification(type);
    }
    CodeWriter::emitOp1(state, pc, opcode, operand, type);
}

} // namespace pondrak
