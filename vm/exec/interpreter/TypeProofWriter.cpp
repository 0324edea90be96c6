/*
 * Gathers type facts about one method while its body is verified. beforeInstruction looks at the
 * operand types while they are still on the stack, instructionDone turns that finding into a fact
 * once the same instruction is through, and endMethod copies the facts into the method's
 * InterpretedMethod record. Every hook also forwards to the CodeWriter base, and beginMethod
 * clears the facts so that they describe a single pass.
 */
#include "vm/exec/interpreter/TypeProofWriter.h"

#include "vm/core/MethodInfo.h"
#include "vm/core/Traits.h"
#include "vm/exec/OpcodeInfo.h"
#include "vm/exec/interpreter/CodeReading.h"
#include "vm/exec/interpreter/InterpretedMethod.h"
#include "vm/exec/verifier/FrameState.h"

namespace pondrak {

namespace {

bool isIntType(const Traits* type)
{
    return type && type->builtinType() == BUILTIN_int;
}

bool isPropertyCall(uint8_t opcode)
{
    return opcode == OP_callproperty || opcode == OP_callproplex || opcode == OP_callpropvoid;
}

} // namespace

TypeProofWriter::TypeProofWriter(MethodInfo* method)
    : CodeWriter(&m_end)
    , m_method(method)
{
    const MethodSignature* signature = method->signature();
    m_returnsInt = signature && isIntType(signature->returnType);
}

void TypeProofWriter::beginMethod(FrameState* state, const uint8_t* codeStart, VerifierQueries* verifier)
{
    m_codeStart = codeStart;
    m_everyReturnProven = true;
    m_calls.clear();
    CodeWriter::beginMethod(state, codeStart, verifier);
}

void TypeProofWriter::beforeInstruction(FrameState* state, const uint8_t* pc)
{
    m_pendingAt = nullptr;
    uint8_t opcode = *pc;
    if (opcode == OP_returnvalue) {
        m_pendingAt = pc;
        m_pendingReturnProven = state->stackDepth > 0 && isIntType(state->stackTop().traits);
    } else if (opcode == OP_returnvoid) {
        // An int method that returns undefined has it coerced to 0.
        m_pendingAt = pc;
        m_pendingReturnProven = false;
    } else if (isPropertyCall(opcode)) {
        m_pendingAt = pc;
        m_pendingIntsFromTop = 0;
        // Bit depth - 1 stands for the entry at that depth. With receiver, int, String on the
        // stack, the String on top leaves bit 0 clear and the int sets bit 1.
        for (int32_t depth = 1; depth <= 32 && depth <= state->stackDepth; ++depth) {
            if (isIntType(state->peek(depth).traits))
                m_pendingIntsFromTop |= uint64_t(1) << (depth - 1);
        }
    }
    CodeWriter::beforeInstruction(state, pc);
}

void TypeProofWriter::instructionDone(FrameState* state, const uint8_t* pc, uint8_t opcode)
{
    if (pc == m_pendingAt) {
        m_pendingAt = nullptr;
        if (opcode == OP_returnvalue || opcode == OP_returnvoid) {
            m_everyReturnProven = m_everyReturnProven && m_pendingReturnProven;
        } else {
            // The verifier has read the operands: the name's index, then the argument count.
            const uint8_t* operands = pc + 1;
            readU30(operands);
            uint32_t argc = readU30(operands);
            uint32_t ints = 0;
            // Argument k lies argc - k entries below the top. A call site keeps the first eight.
            for (uint32_t k = 1; k <= argc && k <= 8; ++k) {
                // For arguments int, int, String the stack mask is binary 110. Argument 1 reads
                // bit 2, argument 2 bit 1 and argument 3 bit 0, so the order turns round and ints
                // becomes binary 011.
                if (m_pendingIntsFromTop >> (argc - k) & 1)
                    ints |= 1u << (k - 1);
            }
            if (argc <= 32 && ints)
                m_calls.push_back({ uint32_t(pc - m_codeStart), ints });
        }
    }
    CodeWriter::instructionDone(state, pc, opcode);
}

void TypeProofWriter::endMethod(FrameState* state)
{
    CodeWriter::endMethod(state);
    InterpretedMethod* record = InterpretedMethod::of(m_method);
    // The flag starts out true, so an int method in which no return was verified, such as one that
    // just throws, counts as proven.
    record->setResultProven(m_returnsInt && m_everyReturnProven);
    for (const CallProof& proof : m_calls) {
        // An offset without a site is passed over. The mask fits a byte because it covers eight
        // arguments at most.
        if (PropertySite* site = record->site(proof.offset))
            site->provenIntArguments = uint8_t(proof.intArguments);
    }
}

} // namespace pondrak
