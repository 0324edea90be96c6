#pragma once

// The bytecode verifier: checks one method body by abstract interpretation, in a type-check
// pass that finds the state at the start of every block and an emit pass that hands each
// reachable instruction, with the types it has proved, to a chain of code writers.

#include "vm/core/ErrorCodes.h"
#include "vm/exec/verifier/CodeWriter.h"
#include "vm/exec/verifier/FrameState.h"
#include "vm/exec/verifier/VerifierEnvironment.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pondrak {

// The start addresses of the blocks in ascending order, each with its state.
class BlockStateMap {
public:
    BlockStateMap();
    ~BlockStateMap();
    BlockStateMap(const BlockStateMap&) = delete;
    BlockStateMap& operator=(const BlockStateMap&) = delete;

    // Binary search: the index of pc, or the insertion point with found false.
    int32_t find(const uint8_t* pc, bool* found) const;
    FrameState* at(const uint8_t* pc) const;
    void insert(const uint8_t* pc, FrameState* state);
    int32_t count() const { return static_cast<int32_t>(m_addresses.size()); }
    const uint8_t* addressAt(int32_t i) const { return m_addresses[i]; }
    FrameState* stateAt(int32_t i) const { return m_states[i]; }

private:
    std::vector<const uint8_t*> m_addresses;
    std::vector<FrameState*> m_states;
};

// Whether the figures of a body make a frame the VM can hold: each below 2^30 and all of them
// together below 2^27 values. Bodies beyond are corrupt (VerifyError 1107), for the verifier
// and for whatever reads the figures before it.
bool frameFiguresFit(int64_t maxStack, int64_t localCount, int64_t scopeDepth);

class Verifier final : public VerifierQueries {
public:
    // A second try is the diagnostic re-run of a failed verification: it traces everything.
    explicit Verifier(VerifierEnvironment& environment, bool secondTry = false);
    ~Verifier() override;
    Verifier(const Verifier&) = delete;
    Verifier& operator=(const Verifier&) = delete;

    // Both passes; returns normally or raises a VerifyError through the environment.
    void verify(CodeWriter* writer);

    [[noreturn]] void fail(
        int32_t number, const std::string& a1 = {}, const std::string& a2 = {}, const std::string& a3 = {});

    const uint8_t* tryStart() const override { return m_tryStart; }
    const uint8_t* tryEnd() const override { return m_tryEnd; }
    bool hasBlockAt(const uint8_t* pc) const override;
    int32_t blockCount() const override { return m_blockStates ? m_blockStates->count() : 0; }
    bool handlersReachable() const override { return m_handlersReachable; }
    FrameState* blockStateAt(const uint8_t* pc) const override;

    // Helpers of the instruction rules.
    void requireStack(int64_t pop, int64_t push);
    void requireRegister(int64_t reg);
    void noteBranchTarget(const uint8_t* from, const uint8_t* to, bool exceptionEdge);
    bool mergeInto(FrameState* target);
    Traits* commonType(Traits* a, Traits* b) const;

private:
    struct Operands {
        uint32_t a;
        uint32_t b;
        int32_t offset; // branch offset, or the 8-bit operand
        const uint8_t* next;
    };

    const uint8_t* readBodyHeader(const uint8_t* p);
    uint32_t readU30(const uint8_t*& p, const uint8_t* end);
    void checkFrameLimits();
    void readHandlerTable();
    void buildEntryState();
    void loadBlock(FrameState* blockState);
    const uint8_t* verifyBlock(const uint8_t* start);
    Operands readOperands(const uint8_t* pc, uint8_t opcode);
    void followExceptionEdges(const uint8_t* pc);
    static void runDiagnostic(void* failedVerifier);

    // Trace output.
    std::string valueText(const FrameEntry& entry) const;
    void traceState(const std::string& prefix, const FrameState* state);
    void traceScopeChain(const char* name, const VerifierScopeChain* chain);
    void traceInstruction(const uint8_t* pc, uint8_t opcode, const Operands& ops);
    std::string blockLabel(const uint8_t* pc) const;
    void queueState(FrameState* target);
    FrameState* newState();
    // Applies the instruction's rule; returns true when it ends the block.
    bool applyRule(const uint8_t* pc, uint8_t opcode, const Operands& ops);
    // The rules of one family of instructions: each checks its operands and stack, hands the
    // instruction to the writers and updates the state; true when it ends its block.
    bool applyControlRule(const uint8_t* pc, uint8_t op, const Operands& ops);
    bool applyStackRule(const uint8_t* pc, uint8_t op, const Operands& ops);
    bool applyScopeRule(const uint8_t* pc, uint8_t op, const Operands& ops);
    bool applyPropertyRule(const uint8_t* pc, uint8_t op, const Operands& ops);
    bool applyCallRule(const uint8_t* pc, uint8_t op, const Operands& ops);
    bool applyTypeRule(const uint8_t* pc, uint8_t op, const Operands& ops);
    bool applyArithmeticRule(const uint8_t* pc, uint8_t op, const Operands& ops);
    bool applyMemoryRule(const uint8_t* pc, uint8_t op, const Operands& ops);
    [[noreturn]] void failIllegalOpcode(const uint8_t* pc, uint8_t op);
    // The index of the top of the operand stack in the frame.
    int32_t topIndex() const;

    // Rules shared by several instructions, and the early-binding resolutions.
    void coerce(int32_t index, Traits* type);
    void nullCheck(int32_t index);
    void requireExactType(int32_t index, Traits* type);
    VerifierMultiname requireMultiname(uint32_t index);
    Traits* resolveTypeName(uint32_t index);
    const uint8_t* branchTarget(const uint8_t* base, int32_t offset);
    void requireConstant(VerifierConstantKind kind, uint32_t index);
    void requireMethodIndex(uint32_t index);
    int32_t runtimeParts(const VerifierMultiname& name) const;
    void checkRuntimeNameParts(const VerifierMultiname& name, int32_t receiverDepth);
    void checkAttributeName(const VerifierMultiname& name, uint32_t index);
    bool isMachineType(Traits* type) const;
    bool isValueType(Traits* type) const;
    bool isNumericType(Traits* type) const;
    void pushValue(Traits* type);
    Traits* superType(int32_t receiverIndex);
    Traits* bindingType(Traits* type, VerifierBinding binding);
    void coerceCallArguments(MethodInfo* callee, uint32_t argc);
    bool acceptsArgumentCount(const VerifierSignature& signature, uint32_t argc) const;
    void requireSlotAccess(Traits* type);
    Traits* slotType(Traits* type, int64_t slot);
    Traits* globalScopeType(bool* notNull);
    Traits* typedVectorElement(Traits* receiverType, const VerifierMultiname& name, Traits* indexType);
    void emitFindProperty(const uint8_t* pc, uint8_t opcode, uint32_t index);
    void emitGetProperty(const uint8_t* pc, uint32_t index, int32_t n);
    void emitSetProperty(const uint8_t* pc, uint8_t opcode, uint32_t index);
    void emitCallProperty(const uint8_t* pc, uint8_t opcode, uint32_t index, uint32_t argc);
    bool emitCallMethodBinding(
        const uint8_t* pc, uint8_t opcode, Traits* type, VerifierBinding binding, uint32_t index, uint32_t argc);
    bool emitCallSlotConversion(
        const uint8_t* pc, uint8_t opcode, Traits* type, VerifierBinding binding, uint32_t argc);
    MethodInfo* specialVariant(Traits* type, uint32_t multinameIndex, uint32_t argc, MethodInfo* method);

    VerifierEnvironment& m_env;
    const VerifierBuiltinTypes& m_types;
    const uint8_t* m_codeStart { nullptr };
    int32_t m_codeLength { 0 };
    const uint8_t* m_codeEnd { nullptr };
    const uint8_t* m_tryStart { nullptr };
    const uint8_t* m_tryEnd { nullptr };
    const VerifierSignature& m_signature;
    CodeWriter* m_writer { nullptr };
    FrameState* m_worklist { nullptr };
    BlockStateMap* m_blockStates { nullptr };
    FrameState* m_state { nullptr };
    bool m_emitPass { false };
    bool m_handlersReachable { false };
    bool m_verbose { false };
    bool m_secondTry { false };
    const VerifierHandler* m_handlers { nullptr };
    int32_t m_handlerCount { 0 };
    std::vector<VerifierHandler> m_readHandlers;
};

} // namespace pondrak
