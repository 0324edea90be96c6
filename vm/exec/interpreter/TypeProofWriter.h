#pragma once

// The code writer through which the verifier tells the interpreter what it proves of a method's
// values: which arguments of each property call are ints, and whether every return gives a
// value of the declared int result type. The interpreter then skips the checks those values
// would pass anyway (the int parameters' checks on a call in place, the result's coercion).

#include "vm/exec/verifier/CodeWriter.h"

#include <cstdint>
#include <vector>

namespace pondrak {

class TypeProofWriter final : public CodeWriter {
public:
    explicit TypeProofWriter(MethodInfo* method);

    void beginMethod(FrameState* state, const uint8_t* codeStart, VerifierQueries* verifier) override;
    void beforeInstruction(FrameState* state, const uint8_t* pc) override;
    void instructionDone(FrameState* state, const uint8_t* pc, uint8_t opcode) override;
    // Hands what was proven to the method's interpreter record; called once the whole body
    // has been verified, so a refused body leaves the record as it was.
    void endMethod(FrameState* state) override;

private:
    struct CallProof {
        uint32_t offset;
        // Bit k - 1 for argument k (1 to 8) whose type is int.
        uint32_t intArguments;
    };

    NullCodeWriter m_end;
    MethodInfo* m_method;
    const uint8_t* m_codeStart { nullptr };
    bool m_returnsInt { false };
    bool m_everyReturnProven { true };
    std::vector<CallProof> m_calls;
    // What beforeInstruction found, kept only once the instruction has been verified (the
    // verifier also shows an instruction that starts another block with the state of the block
    // before, and verifies it later with the state of every way in).
    // Of a call, whether each of the top entries of the operand stack (the top first) is an
    // int: its argument count is read once the verifier has read its operands.
    const uint8_t* m_pendingAt { nullptr };
    bool m_pendingReturnProven { false };
    uint64_t m_pendingIntsFromTop { 0 };
};

} // namespace pondrak
