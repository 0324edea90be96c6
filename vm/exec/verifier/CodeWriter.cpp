/*
 * Passes each report one step down the chain, so a derived writer overrides just the operations it
 * handles and calls the base version to let later writers see them. The link is not tested for
 * null: a writer that uses these bodies needs a next writer, and the chain must end in one that
 * overrides them all, as NullCodeWriter does.
 */
#include "vm/exec/verifier/CodeWriter.h"

namespace pondrak {

void CodeWriter::emit(FrameState* state, const uint8_t* pc, uint8_t opcode, Traits* type)
{
    m_next->emit(state, pc, opcode, type);
}

void CodeWriter::emitOp1(FrameState* state, const uint8_t* pc, uint8_t opcode, uint32_t operand, Traits* type)
{
    m_next->emitOp1(state, pc, opcode, operand, type);
}

void CodeWriter::emitOp2(
    FrameState* state, const uint8_t* pc, uint8_t opcode, uint32_t operand1, uint32_t operand2, Traits* type)
{
    m_next->emitOp2(state, pc, opcode, operand1, operand2, type);
}

void CodeWriter::emitCall(FrameState* state, const uint8_t* pc, uint8_t opcode, MethodInfo* method, int32_t dispatchId,
    uint32_t argc, Traits* type)
{
    m_next->emitCall(state, pc, opcode, method, dispatchId, argc, type);
}

void CodeWriter::emitNip(FrameState* state, const uint8_t* pc, uint32_t count)
{
    m_next->emitNip(state, pc, count);
}

void CodeWriter::emitNullCheck(FrameState* state, int32_t index)
{
    m_next->emitNullCheck(state, index);
}

intptr_t CodeWriter::emitCoerce(FrameState* state, int32_t index, Traits* type)
{
    // The result comes back up from the writers behind; when they merely forward, it is the 0 of
    // NullCodeWriter.
    return m_next->emitCoerce(state, index, type);
}

void CodeWriter::reservedOperation1()
{
    m_next->reservedOperation1();
}

void CodeWriter::reservedOperation2()
{
    m_next->reservedOperation2();
}

void CodeWriter::beginMethod(FrameState* state, const uint8_t* codeStart, VerifierQueries* verifier)
{
    m_next->beginMethod(state, codeStart, verifier);
}

void CodeWriter::endMethod(FrameState* state)
{
    m_next->endMethod(state);
}

void CodeWriter::beginBlock(FrameState* state)
{
    m_next->beginBlock(state);
}

void CodeWriter::instructionDone(FrameState* state, const uint8_t* pc, uint8_t opcode)
{
    m_next->instructionDone(state, pc, opcode);
}

void CodeWriter::beforeInstruction(FrameState* state, const uint8_t* pc)
{
    m_next->beforeInstruction(state, pc);
}

// Only forwards: neither this nor the base destructor deletes m_next, so the links do not own each
// other.
void CodeWriter::cleanup()
{
    m_next->cleanup();
}

} // namespace pondrak
